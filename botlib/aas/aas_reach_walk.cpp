// Reachabilities between neighbouring areas that need no jump across a gap:
// swimming through a shared liquid face, walking over a shared ground edge,
// stepping up, barrier jumps, water jumps, walking down or off a ledge, and
// the last stage's drops from the ledges of one area.
#include "botlib/aas/aas_reach_local.h"
#include "botlib/base/lib_local.h"
#include "collision/cm_public.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

const vec3_t kUp = {0, 0, 1};

bool GroundedOrSwim(int areanum) { return AAS_AreaGrounded(areanum) || AAS_AreaSwim(areanum); }

// The crouch penalty of walking from a normal area into a crouch-only one.
float CrouchPenalty(int area1num, int area2num) {
    return AAS_AreaNormalPresence(area1num) && !AAS_AreaNormalPresence(area2num) ? aassettings.rs_startcrouch : 0;
}

// True when one of the first ten areas the line crosses is a cluster portal.
bool CrossesClusterPortal(vec3_t start, vec3_t end) {
    int areas[10];
    const int numareas = AAS_TraceAreas(start, end, areas, nullptr, 10);
    for (int i = 0; i < numareas; i++) {
        if (AAS_AreaClusterPortal(areas[i])) return true;
    }
    return false;
}

// The best pair of facing edges of one kind (ground or water).
struct FacingEdge {
    bool found = false;
    float bestdist = 99999, bestlength = 0;
    int edgenum = 0;
    vec3_t start = {0, 0, 0}, end = {0, 0, 0}, normal = {0, 0, 0};
};

}  // namespace

int AAS_Reachability_Swim(int area1num, int area2num) {
    if (!AAS_AreaSwim(area1num) || !AAS_AreaSwim(area2num) || !AAS_AreaNormalPresence(area2num)) return 0;
    for (int k = 0; k < 3; k++) {
        if (!AAS_AreaBoxesNear(area1num, area2num, k, 10)) return 0;
    }
    const aas_area_s &area1 = aasworld.areas[area1num], &area2 = aasworld.areas[area2num];
    for (int i = 0; i < area1.numfaces; i++) {
        const int face1num = AAS_AreaFaceEntry(area1, i);
        for (int j = 0; j < area2.numfaces; j++) {
            if (std::abs(face1num) != std::abs(AAS_AreaFaceEntry(area2, j))) continue;
            vec3_t start, end;
            AAS_FaceCenter(face1num, start);
            if (!(AAS_PointContents(start) & (CONTENTFLAG_LAVA | CONTENTFLAG_SLIME | CONTENTFLAG_WATER))) continue;
            const aas_plane_s &plane = aasworld.planes[AAS_FaceOfEntry(face1num).planenum ^ (face1num < 0)];
            VectorMA(start, -2, plane.normal, end);
            aas_lreachability_s *r =
                AAS_NewReachability(area1num, area2num, TRAVEL_SWIM, std::abs(face1num), 0, start, end);
            if (!r) return 0;
            r->traveltime = AAS_AreaVolume(area2num) < 800 ? 201 : 1;
            return 1;
        }
    }
    return 0;
}

int AAS_Reachability_EqualFloorHeight(int area1num, int area2num) {
    if (!AAS_AreaGrounded(area1num) || !AAS_AreaGrounded(area2num)) return 0;
    const aas_area_s &area1 = aasworld.areas[area1num], &area2 = aasworld.areas[area2num];
    for (int k = 0; k < 2; k++) {
        if (!AAS_AreaBoxesNear(area1num, area2num, k, 10)) return 0;
    }
    if (area2.mins[2] > area1.maxs[2]) return 0;
    float bestheight = 99999, bestlength = 0;
    int bestedge = 0;
    vec3_t beststart = {0, 0, 0}, bestend = {0, 0, 0};
    for (int i = 0; i < area1.numfaces; i++) {
        const aas_face_s &face1 = AAS_FaceOfEntry(AAS_AreaFaceEntry(area1, i));
        if (!(face1.faceflags & FACE_GROUND)) continue;
        for (int j = 0; j < area2.numfaces; j++) {
            const aas_face_s &face2 = AAS_FaceOfEntry(AAS_AreaFaceEntry(area2, j));
            if (!(face2.faceflags & FACE_GROUND)) continue;
            for (int k = 0; k < face1.numedges; k++) {
                const int e1 = AAS_FaceEdgeEntry(face1, k);
                for (int l = 0; l < face2.numedges; l++) {
                    if (std::abs(e1) != std::abs(AAS_FaceEdgeEntry(face2, l))) continue;
                    const float *a = AAS_EdgeVertex(e1, 0), *b = AAS_EdgeVertex(e1, 1);
                    vec3_t dir, mid, edgevec, normal, start, end;
                    VectorSubtract(b, a, dir);
                    const float length = VectorLength(dir);
                    VectorAdd(a, b, mid);
                    VectorScale(mid, 0.5f, mid);
                    const int side = e1 < 0;
                    VectorSubtract(AAS_EdgeVertex(e1, side), AAS_EdgeVertex(e1, 1 - side), edgevec);
                    CrossProduct(edgevec, aasworld.planes[face2.planenum].normal, normal);
                    VectorNormalize(normal);
                    VectorMA(mid, 5, normal, end);
                    end[2] += 0.125f;
                    VectorMA(mid, 0.1f, normal, start);
                    const float height = DotProduct(start, kUp);
                    if (height < bestheight || (height < bestheight + 1 && length > bestlength)) {
                        bestheight = height;
                        bestlength = length;
                        bestedge = e1;
                        VectorCopy(start, beststart);
                        VectorCopy(end, bestend);
                    }
                }
            }
        }
    }
    if (!bestedge) return 0;
    aas_lreachability_s *r = AAS_NewReachability(area1num, area2num, TRAVEL_WALK, 0, bestedge, beststart, bestend);
    if (!r) return 0;
    r->traveltime = AAS_TravelTime(1 + CrouchPenalty(area1num, area2num));
    return 1;
}

// Measures a source and a target edge in one vertical plane: false when
// they do not overlap, else the height difference (positive when the target
// lies higher), the points it is taken between and the target's length.
static bool MeasureFacingEdges(const float *edge1v1, const float *edge1v2, const float *edge2v1,
                               const float *edge2v2, const vec3_t ort, float ortlen, float *dist, vec3_t start,
                               vec3_t end, float *length) {
    vec3_t v1, v2, v3, v4;
    VectorCopy(edge1v1, v1);
    VectorCopy(edge1v2, v2);
    VectorCopy(edge2v1, v3);
    VectorCopy(edge2v2, v4);
    float x1 = DotProduct(v1, ort) / ortlen, x2 = DotProduct(v2, ort) / ortlen;
    float x3 = DotProduct(v3, ort) / ortlen, x4 = DotProduct(v4, ort) / ortlen;
    float y1 = v1[2], y2 = v2[2], y3 = v3[2], y4 = v4[2];
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
        for (int m = 0; m < 3; m++) std::swap(v1[m], v2[m]);
    }
    if (x3 > x4) {
        std::swap(x3, x4);
        std::swap(y3, y4);
        for (int m = 0; m < 3; m++) std::swap(v3[m], v4[m]);
    }
    if (x2 <= x3 || x4 <= x1) return false;  // no overlap
    // The near points of both ends: p1* at the first, p2* at the
    // second, *a on the source edge and *b on the target edge.
    vec3_t p1a, p1b, p2a, p2b;
    float dist1, dist2;
    if (x1 - 0.5f < x3 && x4 < x2 + 0.5f && x3 - 0.5f < x1 && x2 < x4 + 0.5f) {
        dist1 = y3 - y1;
        dist2 = y4 - y2;
        VectorCopy(v1, p1a);
        VectorCopy(v3, p1b);
        VectorCopy(v2, p2a);
        VectorCopy(v4, p2b);
    } else {
        if (std::fabs(x1 - x3) < 0.1f) {
            dist1 = y3 - y1;
            VectorCopy(v1, p1a);
            VectorCopy(v3, p1b);
        } else if (x1 < x3) {
            const float y = y1 + (x3 - x1) * (y2 - y1) / (x2 - x1);
            dist1 = y3 - y;
            VectorCopy(v3, p1a);
            p1a[2] = y;
            VectorCopy(v3, p1b);
        } else {
            const float y = y3 + (x1 - x3) * (y4 - y3) / (x4 - x3);
            dist1 = y - y1;
            VectorCopy(v1, p1a);
            VectorCopy(v1, p1b);
            p1b[2] = y;
        }
        if (std::fabs(x2 - x4) < 0.1f) {
            dist2 = y4 - y2;
            VectorCopy(v2, p2a);
            VectorCopy(v4, p2b);
        } else if (x2 < x4) {
            const float y = y3 + (x2 - x3) * (y4 - y3) / (x4 - x3);
            dist2 = y - y2;
            VectorCopy(v2, p2a);
            VectorCopy(v2, p2b);
            p2b[2] = y;
        } else {
            const float y = y1 + (x4 - x1) * (y2 - y1) / (x2 - x1);
            dist2 = y4 - y;
            VectorCopy(v4, p2a);
            p2a[2] = y;
            VectorCopy(v4, p2b);
        }
    }
    if (std::fabs(dist1 - dist2) < 1) {
        *dist = dist1;
        VectorMiddle(p1a, p2a, start);
        VectorMiddle(p1b, p2b, end);
    } else if (dist1 < dist2) {
        *dist = dist1;
        VectorCopy(p1a, start);
        VectorCopy(p1b, end);
    } else {
        *dist = dist2;
        VectorCopy(p2a, start);
        VectorCopy(p2b, end);
    }
    *length = VectorDistance(p2b, p1b);
    return true;
}

// A drop deeper than a step: a walk off the ledge when the landing below
// the target edge is clear and in the target area.
static int WalkOffLedgeReachability(int area1num, int area2num, const FacingEdge &ground) {
    const aas_settings_s &s = aassettings;
    const float drop = std::fabs(ground.bestdist);
    if (s.rs_maxfallheight != 0 && drop >= s.rs_maxfallheight) return 0;
    vec3_t end, tracestart, traceend;
    VectorMA(ground.end, 2, ground.normal, end);
    VectorCopy(end, tracestart);
    tracestart[2] = ground.start[2];
    VectorCopy(end, traceend);
    traceend[2] += 4;
    aas_trace_s trace = AAS_TraceClientBBox(tracestart, traceend, PRESENCE_NORMAL, -1);
    if (trace.startsolid || trace.fraction < 1) return 0;
    trace.endpos[2] += 1;
    if (AAS_PointAreaNum(trace.endpos) != area2num || CrossesClusterPortal(tracestart, traceend)) return 0;
    aas_lreachability_s *r =
        AAS_NewReachability(area1num, area2num, TRAVEL_WALKOFFLEDGE, 0, ground.edgenum, ground.start, end);
    if (!r) return 0;
    double time = s.rs_startwalkoffledge + drop * 50.0 / s.phys_gravity;
    if (!AAS_AreaSwim(area2num) && !AAS_AreaJumpPad(area2num)) {
        const float delta = AAS_FallDelta(ground.bestdist);
        if (delta > s.phys_falldelta5) time += s.rs_falldamage5;
        if (delta > s.phys_falldelta10) time += s.rs_falldamage10;
    }
    r->traveltime = AAS_TravelTime(time);
    return 1;
}

// Decides the kind of movement from the candidates, in order: step,
// water jump, barrier jump, walk down; 1 when a record was made.
static int FacingEdgeReachability(int area1num, int area2num, const FacingEdge &ground, const FacingEdge &water) {
    const aas_settings_s &s = aassettings;
    const bool bothnormal = AAS_AreaNormalPresence(area1num) && AAS_AreaNormalPresence(area2num);
    // Start and end of a step, barrier jump or walk down.
    vec3_t groundstart, groundend;
    VectorMA(ground.start, 0.1f, ground.normal, groundstart);
    VectorMA(ground.end, 5, ground.normal, groundend);
    if (ground.found && ground.bestdist >= 0 && ground.bestdist < s.phys_maxstep) {
        aas_lreachability_s *r =
            AAS_NewReachability(area1num, area2num, TRAVEL_WALK, 0, ground.edgenum, groundstart, groundend);
        if (!r) return 0;
        r->traveltime = AAS_TravelTime(CrouchPenalty(area1num, area2num));
        return 1;
    }
    if (water.found) {
        vec3_t testpoint;
        VectorMA(water.end, -2, water.normal, testpoint);
        testpoint[2] -= s.phys_maxwaterjump;
        const int testarea = AAS_PointAreaNum(testpoint);
        if (testarea && AAS_AreaSwim(testarea) && water.bestdist < s.phys_maxwaterjump + 24 && bothnormal) {
            vec3_t end;
            VectorMA(water.end, 15, water.normal, end);
            aas_lreachability_s *r =
                AAS_NewReachability(area1num, area2num, TRAVEL_WATERJUMP, 0, water.edgenum, water.start, end);
            if (!r) return 0;
            r->traveltime = AAS_TravelTime(s.rs_waterjump);
            return 1;
        }
    }
    if (ground.found && ground.bestdist > 0 && ground.bestdist < s.phys_maxbarrier &&
        (!water.found || ground.bestdist - water.bestdist < 16) && bothnormal) {
        aas_lreachability_s *r =
            AAS_NewReachability(area1num, area2num, TRAVEL_BARRIERJUMP, 0, ground.edgenum, groundstart, groundend);
        if (!r) return 0;
        r->traveltime = AAS_TravelTime(s.rs_barrierjump);
        return 1;
    }
    if (!ground.found || ground.bestdist >= 0) return 0;
    if (ground.bestdist > -s.phys_maxstep) {
        aas_lreachability_s *r =
            AAS_NewReachability(area1num, area2num, TRAVEL_WALK, 0, ground.edgenum, groundstart, groundend);
        if (!r) return 0;
        r->traveltime = 1;
        return 1;
    }
    return WalkOffLedgeReachability(area1num, area2num, ground);
}

int AAS_Reachability_Step_Barrier_WaterJump_WalkOffLedge(int area1num, int area2num) {
    if (!GroundedOrSwim(area1num) || !GroundedOrSwim(area2num)) return 0;
    const bool area1swim = AAS_AreaSwim(area1num);
    for (int k = 0; k < 2; k++) {
        if (!AAS_AreaBoxesNear(area1num, area2num, k, 10)) return 0;
    }
    const aas_area_s &area1 = aasworld.areas[area1num], &area2 = aasworld.areas[area2num];
    FacingEdge ground, water;
    for (int i = 0; i < area1.numfaces; i++) {
        const int facenum = AAS_AreaFaceEntry(area1, i);
        const aas_face_s &face1 = AAS_FaceOfEntry(facenum);
        const bool groundface = face1.faceflags & FACE_GROUND;
        if (!groundface) {
            if (!area1swim) continue;
            const aas_plane_s &plane = aasworld.planes[face1.planenum ^ (facenum >= 0)];
            if (DotProduct(plane.normal, kUp) < 0.7f) continue;
        }
        for (int k = 0; k < face1.numedges; k++) {
            const int e1 = AAS_FaceEdgeEntry(face1, k);
            int side = e1 < 0;
            if (!groundface) side = side == (facenum < 0);
            const float *edge1v1 = AAS_EdgeVertex(e1, 1 - side), *edge1v2 = AAS_EdgeVertex(e1, side);
            vec3_t edgevec, normal;
            VectorSubtract(edge1v2, edge1v1, edgevec);
            CrossProduct(edgevec, kUp, normal);
            VectorNormalize(normal);
            const float planedist = DotProduct(normal, edge1v1);
            vec3_t ort;
            CrossProduct(kUp, normal, ort);
            const float ortlen = DotProduct(ort, ort);
            for (int j = 0; j < area2.numfaces; j++) {
                const aas_face_s &face2 = AAS_FaceOfEntry(AAS_AreaFaceEntry(area2, j));
                if (!(face2.faceflags & FACE_GROUND)) continue;
                for (int l = 0; l < face2.numedges; l++) {
                    const int e2 = AAS_FaceEdgeEntry(face2, l);
                    const float *edge2v1 = AAS_EdgeVertex(e2, 0), *edge2v2 = AAS_EdgeVertex(e2, 1);
                    const float d3 = DotProduct(normal, edge2v1) - planedist;
                    const float d4 = DotProduct(normal, edge2v2) - planedist;
                    if (d3 < -0.1f || d3 > 0.1f || d4 < -0.1f || d4 > 0.1f) continue;
                    float dist, length;
                    vec3_t start, end;
                    if (!MeasureFacingEdges(edge1v1, edge1v2, edge2v1, edge2v2, ort, ortlen, &dist, start, end,
                                            &length))
                        continue;
                    FacingEdge &c = groundface ? ground : water;
                    if (dist < c.bestdist || (dist < c.bestdist + 1 && length > c.bestlength)) {
                        c.found = true;
                        c.bestdist = dist;
                        c.bestlength = length;
                        c.edgenum = std::abs(e1);
                        VectorCopy(start, c.start);
                        VectorCopy(end, c.end);
                        VectorCopy(normal, c.normal);
                    }
                }
            }
        }
    }
    return FacingEdgeReachability(area1num, area2num, ground, water);
}

// Whether another area's face on the edge lets a player fall past it: a
// solid ground face there closes the gap.
static bool GapBeyondEdge(int otherarea, int skipface, int edgenum) {
    const aas_area_s &area = aasworld.areas[otherarea];
    for (int i = 0; i < area.numfaces; i++) {
        const int facenum = std::abs(AAS_AreaFaceEntry(area, i));
        if (facenum == skipface) continue;
        const aas_face_s &face = aasworld.faces[facenum];
        for (int k = 0; k < face.numedges; k++) {
            if (std::abs(AAS_FaceEdgeEntry(face, k)) != edgenum) continue;
            return !((face.faceflags & FACE_SOLID) && (face.faceflags & FACE_GROUND));
        }
    }
    return false;
}

void AAS_Reachability_WalkOffLedge(int areanum) {
    if (!AAS_AreaGrounded(areanum) || AAS_AreaSwim(areanum)) return;
    const aas_settings_s &s = aassettings;
    const aas_area_s &area = aasworld.areas[areanum];
    for (int i = 0; i < area.numfaces; i++) {
        const aas_face_s &face1 = AAS_FaceOfEntry(AAS_AreaFaceEntry(area, i));
        if (!(face1.faceflags & FACE_GROUND)) continue;
        for (int k = 0; k < face1.numedges; k++) {
            const int e1 = AAS_FaceEdgeEntry(face1, k);
            for (int j = 0; j < area.numfaces; j++) {
                const int face2num = std::abs(AAS_AreaFaceEntry(area, j));
                const aas_face_s &face2 = aasworld.faces[face2num];
                if (face2.faceflags & FACE_GROUND) continue;
                for (int l = 0; l < face2.numedges; l++) {
                    if (std::abs(AAS_FaceEdgeEntry(face2, l)) != std::abs(e1)) continue;
                    const int otherarea = face2.frontarea == areanum ? face2.backarea : face2.frontarea;
                    if (AAS_AreaGrounded(otherarea) && !GapBeyondEdge(otherarea, face2num, std::abs(e1))) break;
                    const int side = e1 < 0;
                    const float *v1 = AAS_EdgeVertex(e1, side), *v2 = AAS_EdgeVertex(e1, 1 - side);
                    vec3_t edgevec, dir, mid, down;
                    VectorSubtract(v2, v1, edgevec);
                    CrossProduct(aasworld.planes[face1.planenum].normal, edgevec, dir);
                    VectorNormalize(dir);
                    VectorMiddle((float *)v1, (float *)v2, mid);
                    VectorMA(mid, 8, dir, mid);
                    VectorCopy(mid, down);
                    down[2] -= 1000;
                    aas_trace_s trace = AAS_TraceClientBBox(mid, down, PRESENCE_CROUCH, -1);
                    if (trace.startsolid) break;
                    const int reacharea = AAS_PointAreaNum(trace.endpos);
                    if (!reacharea || reacharea == areanum || AAS_ReachabilityExists(areanum, reacharea)) break;
                    if (!GroundedOrSwim(reacharea) || AAS_AreaLava(reacharea) || AAS_AreaSlime(reacharea)) break;
                    if (CrossesClusterPortal(mid, trace.endpos)) break;
                    const float fall = mid[2] - trace.endpos[2];
                    if (s.rs_maxfallheight != 0 && std::fabs(fall) > s.rs_maxfallheight) break;
                    aas_lreachability_s *r =
                        AAS_NewReachability(areanum, reacharea, TRAVEL_WALKOFFLEDGE, 0, e1, mid, trace.endpos);
                    if (!r) break;
                    double time = s.rs_startwalkoffledge + 50.0 * std::fabs(fall) / s.phys_gravity;
                    if (!AAS_AreaSwim(reacharea) && !AAS_AreaJumpPad(reacharea)) {
                        const float delta = AAS_FallDelta(fall);
                        if (delta > s.phys_falldelta5) {
                            time += s.rs_falldamage5;
                        } else if (delta > s.phys_falldelta10) {
                            time += s.rs_falldamage10;
                        }
                    }
                    r->traveltime = AAS_TravelTime(time);
                }
            }
        }
    }
}

int AAS_NearbySolidOrGap(vec3_t start, vec3_t end) {
    vec3_t dir, p;
    VectorSubtract(end, start, dir);
    dir[2] = 0;
    VectorNormalize(dir);
    VectorMA(end, 48, dir, p);
    if (!AAS_PointAreaNum(p)) {
        p[2] += 16;
        if (!AAS_PointAreaNum(p)) return 1;
    }
    VectorMA(end, 64, dir, p);
    const int areanum = AAS_PointAreaNum(p);
    if (areanum && !AAS_AreaGrounded(areanum) && !AAS_AreaSwim(areanum)) return 1;
    return 0;
}
