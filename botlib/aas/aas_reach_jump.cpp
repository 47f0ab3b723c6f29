// Jumps (or runs off an edge) across a gap between the ground of two areas,
// checked by predicting the movement, and the ladder connections: ladder to
// ladder, ladder top to ground and ladder bottom to the floor below.
//
// Choices:
// - A closest-edge foot point on a vertical plane keeps the height of the
//   edge's first vertex (the plane gives none).
// - A jump prediction that gives up (too many traces in one frame) counts as
//   an aim point that missed.
#include "botlib/aas/aas_reach_local.h"
#include "botlib/base/lib_local.h"
#include "collision/cm_public.h"

#include <cmath>
#include <cstdlib>

namespace {

const vec3_t kUp = {0, 0, 1};


// The foot of p on the horizontal line through `base` along `dir` (z 0).
void FootOnLine(const float *p, const float *base, const vec3_t dir, vec3_t foot) {
    if (dir[0] != 0) {
        const float a = dir[1] / dir[0];
        const float b = base[1] - a * base[0];
        foot[0] = (DotProduct(p, dir) - (a * dir[0] + b * dir[1])) / dir[0];
        foot[1] = a * foot[0] + b;
    } else {
        foot[0] = base[0];
        foot[1] = p[1];
    }
    foot[2] = 0;
}

// Puts a foot point on a plane; a vertical plane leaves it at `height`.
void OntoPlane(vec3_t foot, const aas_plane_s *plane, float height) {
    if (plane->normal[2] == 0) {
        foot[2] = height;
        return;
    }
    foot[2] = (plane->dist - (plane->normal[0] * foot[0] + plane->normal[1] * foot[1])) / plane->normal[2];
}

// Widens a span of equally good points a..b with p when p lies outside it.
void WidenSpan(const vec3_t p, vec3_t a, vec3_t b) {
    const float d1 = VectorDistance((float *)p, a), d2 = VectorDistance((float *)p, b);
    const float span = VectorDistance(a, b);
    if (d1 > d2) {
        if (d1 > span) VectorCopy(p, b);
    } else if (d2 > span) {
        VectorCopy(p, a);
    }
}

}  // namespace

float AAS_ClosestEdgePoints(vec3_t v1, vec3_t v2, vec3_t v3, vec3_t v4, aas_plane_s *plane1, aas_plane_s *plane2,
                            vec3_t beststart1, vec3_t bestend1, vec3_t beststart2, vec3_t bestend2, float bestdist) {
    vec3_t dir1, dir2, p1, p2, p3, p4;
    VectorSubtract(v2, v1, dir1);
    dir1[2] = 0;
    VectorSubtract(v4, v3, dir2);
    dir2[2] = 0;
    FootOnLine(v1, v3, dir2, p1);
    FootOnLine(v2, v3, dir2, p2);
    FootOnLine(v3, v1, dir1, p3);
    FootOnLine(v4, v1, dir1, p4);
    OntoPlane(p1, plane2, v3[2]);
    OntoPlane(p2, plane2, v3[2]);
    OntoPlane(p3, plane1, v1[2]);
    OntoPlane(p4, plane1, v1[2]);
    struct Candidate {
        float *source, *target, *foot, *edgea, *edgeb;
    } candidates[4] = {
        {v1, p1, p1, v3, v4},
        {v2, p2, p2, v3, v4},
        {p3, v3, p3, v1, v2},
        {p4, v4, p4, v1, v2},
    };
    bool counted = false;
    for (const Candidate &c : candidates) {
        if (!VectorBetweenVectors(c.foot, c.edgea, c.edgeb)) continue;
        counted = true;
        const float dist = VectorDistance(c.source, c.target);
        if (std::fabs(dist - bestdist) < 0.5f) {
            WidenSpan(c.source, beststart1, beststart2);
            WidenSpan(c.target, bestend1, bestend2);
        } else if (dist < bestdist) {
            bestdist = dist;
            VectorCopy(c.source, beststart1);
            VectorCopy(c.source, beststart2);
            VectorCopy(c.target, bestend1);
            VectorCopy(c.target, bestend2);
        }
    }
    if (!counted) {
        float *pairs[4][2] = {{v1, v3}, {v1, v4}, {v2, v3}, {v2, v4}};
        for (auto &pair : pairs) {
            const float dist = VectorDistance(pair[0], pair[1]);
            if (dist < bestdist) {
                bestdist = dist;
                VectorCopy(pair[0], beststart1);
                VectorCopy(pair[0], beststart2);
                VectorCopy(pair[1], bestend1);
                VectorCopy(pair[1], bestend2);
            }
        }
    }
    return bestdist;
}

// No floor within barrier height below the point (unless it is lava, slime
// or too steep to stand on); false too when the point is in solid.
static bool GapBelow(vec3_t point) {
    vec3_t down;
    VectorCopy(point, down);
    down[2] -= 100;
    aas_trace_s trace = AAS_TraceClientBBox(point, down, PRESENCE_NORMAL, -1);
    if (trace.startsolid) return false;
    if (trace.fraction < 1 && DotProduct(aasworld.planes[trace.planenum].normal, kUp) >= 0.7f &&
        !(AAS_PointContents(trace.endpos) & (CONTENTFLAG_LAVA | CONTENTFLAG_SLIME)) &&
        point[2] - trace.endpos[2] <= aassettings.phys_maxbarrier) {
        return false;
    }
    return true;
}

// The closest points of the two areas' ground edges; the distance between
// them, start and end the middles of the two closest pairs found.
static float ClosestGroundEdges(const aas_area_s &area1, const aas_area_s &area2, vec3_t start, vec3_t end) {
    float bestdist = 999999;
    vec3_t start1 = {0, 0, 0}, start2 = {0, 0, 0}, end1 = {0, 0, 0}, end2 = {0, 0, 0};
    for (int i = 0; i < area1.numfaces; i++) {
        const aas_face_s &face1 = AAS_FaceOfEntry(AAS_AreaFaceEntry(area1, i));
        if (!(face1.faceflags & FACE_GROUND)) continue;
        for (int j = 0; j < area2.numfaces; j++) {
            const aas_face_s &face2 = AAS_FaceOfEntry(AAS_AreaFaceEntry(area2, j));
            if (!(face2.faceflags & FACE_GROUND)) continue;
            for (int k = 0; k < face1.numedges; k++) {
                const int e1 = std::abs(AAS_FaceEdgeEntry(face1, k));
                for (int l = 0; l < face2.numedges; l++) {
                    const int e2 = std::abs(AAS_FaceEdgeEntry(face2, l));
                    bestdist = AAS_ClosestEdgePoints(AAS_EdgeVertex(e1, 0), AAS_EdgeVertex(e1, 1), AAS_EdgeVertex(e2, 0),
                                                     AAS_EdgeVertex(e2, 1), &aasworld.planes[face1.planenum],
                                                     &aasworld.planes[face2.planenum], start1, end1, start2, end2,
                                                     bestdist);
                }
            }
        }
    }
    VectorMiddle(start1, start2, start);
    VectorMiddle(end1, end2, end);
    return bestdist;
}

// Whether a jump (or walk off) at the speed, aimed at the end and one unit
// to either side of it, lands in the target area; false also when a
// prediction runs out of frames or ends in slime, lava or a cluster portal.
static bool JumpLands(int area1num, int area2num, const vec3_t start, const vec3_t end, const vec3_t hdir,
                      float speed, int traveltype) {
    const aas_settings_s &s = aassettings;
    vec3_t cmdmove = {0, 0, traveltype == TRAVEL_JUMP ? s.phys_jumpvel : 0};
    vec3_t side;
    CrossProduct(hdir, kUp, side);
    int stopevent = MOVESTOP_HITGROUND | MOVESTOP_ENTERWATER | MOVESTOP_ENTERSLIME | MOVESTOP_ENTERLAVA |
                    MOVESTOP_HITGROUNDDAMAGE;
    if (!AAS_AreaClusterPortal(area1num) && !AAS_AreaClusterPortal(area2num)) {
        stopevent |= MOVESTOP_TOUCHCLUSTERPORTAL;
    }
    for (int aim = 0; aim < 3; aim++) {
        vec3_t target, velocity, from;
        VectorCopy(end, target);
        if (aim == 1) VectorAdd(target, side, target);
        if (aim == 2) VectorSubtract(target, side, target);
        VectorSubtract(target, start, velocity);
        velocity[2] = 0;
        VectorNormalize(velocity);
        VectorScale(velocity, speed, velocity);
        VectorCopy(start, from);
        aas_clientmove_s move;
        if (!AAS_PredictClientMovement(&move, -1, from, PRESENCE_NORMAL, ktrue, velocity, cmdmove, 3, 30, 0.1f,
                                       stopevent, 0, kfalse)) {
            continue;
        }
        if (move.frames > 29) return false;
        if (move.stopevent & (MOVESTOP_ENTERSLIME | MOVESTOP_ENTERLAVA | MOVESTOP_TOUCHCLUSTERPORTAL)) return false;
        vec3_t back;
        VectorMA(move.endpos, -64, hdir, back);
        back[2] += 1;
        int areas[10];
        const int numareas = AAS_TraceAreas(move.endpos, back, areas, nullptr, 10);
        for (int i = 0; i < numareas; i++) {
            if (areas[i] == area2num) return true;
        }
    }
    return false;
}

// The travel time of a jump: a fall when it drops more than it runs, else
// the run at walking speed; plus the fall damage penalty.
static double JumpTravelTime(int area2num, const vec3_t start, const vec3_t end, int traveltype, float hlength) {
    const aas_settings_s &s = aassettings;
    const float height = end[2] - start[2];
    double time;
    if (traveltype == TRAVEL_WALKOFFLEDGE && height > hlength) {
        time = s.rs_startwalkoffledge + height * 50.0 / s.phys_gravity;
    } else {
        time = s.rs_startjump + VectorDistance(start, end) * 240.0 / s.phys_maxwalkvelocity;
    }
    if (!AAS_AreaJumpPad(area2num)) {
        const float delta = AAS_FallDelta(start[2] - end[2]);
        if (delta > s.phys_falldelta5) {
            time += s.rs_falldamage5;
        } else if (delta > s.phys_falldelta10) {
            time += s.rs_falldamage10;
        }
    }
    return time;
}

int AAS_Reachability_Jump(int area1num, int area2num) {
    const aas_settings_s &s = aassettings;
    if (!AAS_AreaGrounded(area1num) || !AAS_AreaGrounded(area2num)) return 0;
    if (!AAS_AreaNormalPresence(area1num) || !AAS_AreaNormalPresence(area2num)) return 0;
    const float maxjumpdistance = 2 * AAS_MaxJumpDistance(s.phys_jumpvel);
    for (int k = 0; k < 2; k++) {
        if (!AAS_AreaBoxesNear(area1num, area2num, k, maxjumpdistance)) return 0;
    }
    const aas_area_s &area1 = aasworld.areas[area1num], &area2 = aasworld.areas[area2num];
    if (area2.mins[2] > area1.maxs[2] + AAS_MaxJumpHeight(s.phys_jumpvel)) return 0;
    vec3_t start, end;
    const float bestdist = ClosestGroundEdges(area1, area2, start, end);
    if (!(bestdist > 4 && bestdist < maxjumpdistance)) return 0;
    int traveltype;
    float speed;
    vec3_t hdir;
    VectorSubtract(end, start, hdir);
    hdir[2] = 0;
    const float hlength = VectorLength(hdir);
    if (bestdist <= 48 && std::fabs(start[2] - end[2]) < 8) {
        speed = 400;
        traveltype = TRAVEL_WALKOFFLEDGE;
    } else if (AAS_HorizontalVelocityForJump(0, start, end, &speed)) {
        speed *= 1.2f;
        traveltype = TRAVEL_WALKOFFLEDGE;
    } else if (AAS_HorizontalVelocityForJump(s.phys_jumpvel, start, end, &speed)) {
        speed *= 1.05f;
        traveltype = TRAVEL_JUMP;
        if (hlength < 10) return 0;
    } else {
        return 0;
    }
    vec3_t dir, point;
    VectorSubtract(end, start, dir);
    VectorNormalize(dir);
    VectorAdd(start, dir, point);
    if (!GapBelow(point)) return 0;
    VectorSubtract(end, dir, point);
    if (!GapBelow(point)) return 0;
    VectorNormalize(hdir);
    if (!JumpLands(area1num, area2num, start, end, hdir, speed, traveltype)) return 0;
    aas_lreachability_s *r = AAS_NewReachability(area1num, area2num, traveltype, 0, 0, start, end);
    if (!r) return 0;
    r->traveltime = AAS_TravelTime(JumpTravelTime(area2num, start, end, traveltype, hlength));
    return 0;
}

// The two records of a ladder connection, there and back; 1 when both were made.
static int LadderPair(int area1num, int area2num, int facenum1, int facenum2, int edgenum, int backtype,
                      const vec3_t start1, const vec3_t end1, const vec3_t start2, const vec3_t end2) {
    aas_lreachability_s *r = AAS_NewReachability(area1num, area2num, TRAVEL_LADDER, facenum1, edgenum, start1, end1);
    if (!r) return 0;
    r->traveltime = 10;
    r = AAS_NewReachability(area2num, area1num, backtype, facenum2, edgenum, start2, end2);
    if (!r) return 0;
    r->traveltime = 10;
    return 1;
}

// True when the area has a vertical ladder face (plane as stored).
static bool HasVerticalLadderFace(int areanum) {
    const aas_area_s &area = aasworld.areas[areanum];
    for (int i = 0; i < area.numfaces; i++) {
        const aas_face_s &face = AAS_FaceOfEntry(AAS_AreaFaceEntry(area, i));
        if ((face.faceflags & FACE_LADDER) && std::fabs(DotProduct(aasworld.planes[face.planenum].normal, kUp)) < 0.1f) {
            return true;
        }
    }
    return false;
}

// The two ladder faces of the areas sharing an edge with the largest
// areas; false when the areas share no ladder edge.
static bool BestSharedLadderFaces(const aas_area_s &area1, const aas_area_s &area2, int *bestface1, int *bestface2,
                                  int *sharededge) {
    float bestarea1 = -9999, bestarea2 = -9999;
    bool found = false;
    for (int i = 0; i < area1.numfaces; i++) {
        const int n1 = AAS_AreaFaceEntry(area1, i);
        aas_face_s *face1 = &aasworld.faces[std::abs(n1)];
        if (!(face1->faceflags & FACE_LADDER)) continue;
        for (int j = 0; j < area2.numfaces; j++) {
            const int n2 = AAS_AreaFaceEntry(area2, j);
            aas_face_s *face2 = &aasworld.faces[std::abs(n2)];
            if (!(face2->faceflags & FACE_LADDER)) continue;
            bool shared = false;
            for (int k = 0; k < face1->numedges && !shared; k++) {
                const int e1 = AAS_FaceEdgeEntry(*face1, k);
                for (int l = 0; l < face2->numedges && !shared; l++) {
                    if (std::abs(AAS_FaceEdgeEntry(*face2, l)) != std::abs(e1)) continue;
                    shared = true;
                    const float facearea1 = AAS_FaceArea(face1), facearea2 = AAS_FaceArea(face2);
                    if (facearea1 > bestarea1 && facearea2 > bestarea2) {
                        bestarea1 = facearea1;
                        bestarea2 = facearea2;
                        *bestface1 = n1;
                        *bestface2 = n2;
                        *sharededge = e1;
                        found = true;
                    }
                }
            }
        }
    }
    return found;
}

// A ladder that ends above no ground face: down the ladder to the floor
// below its lowest edge, and a jump back onto it; 1 when both were made.
static int LadderBottomReachability(int area1num, int bestface1) {
    const float maxjumpheight = AAS_MaxJumpHeight(aassettings.phys_jumpvel);
    const aas_face_s &face1 = AAS_FaceOfEntry(bestface1);
    float lowestz = 99999;
    int lowestedge = 0;
    vec3_t lowestpoint = {0, 0, 0};
    for (int i = 0; i < face1.numedges; i++) {
        const int e = AAS_FaceEdgeEntry(face1, i);
        vec3_t m;
        VectorMiddle(AAS_EdgeVertex(e, 0), AAS_EdgeVertex(e, 1), m);
        if (m[2] < lowestz) {
            lowestz = m[2];
            VectorCopy(m, lowestpoint);
            lowestedge = std::abs(e);
        }
    }
    const float *n = aasworld.planes[face1.planenum].normal;
    vec3_t start, down;
    VectorMA(lowestpoint, 5, n, start);
    VectorCopy(start, down);
    start[2] += 5;
    down[2] -= 100;
    aas_trace_s trace = AAS_TraceClientBBox(start, down, PRESENCE_NORMAL, -1);
    if (trace.startsolid) return 0;  // never a way into solid space
    trace.endpos[2] += 1;
    const int floorarea = AAS_PointAreaNum(trace.endpos);
    if (!floorarea || floorarea == area1num || HasVerticalLadderFace(floorarea)) return 0;
    if (AAS_ReachabilityExists(area1num, floorarea) || AAS_ReachabilityExists(floorarea, area1num)) return 0;
    if (!(start[2] - trace.endpos[2] < maxjumpheight)) return 0;
    vec3_t jumpend;
    VectorMA(lowestpoint, -5, n, jumpend);
    jumpend[2] += 10;
    aas_lreachability_s *r =
        AAS_NewReachability(area1num, floorarea, TRAVEL_LADDER, bestface1, lowestedge, lowestpoint, trace.endpos);
    if (!r) return 0;
    r->traveltime = 10;
    r = AAS_NewReachability(floorarea, area1num, TRAVEL_JUMP, bestface1, lowestedge, trace.endpos, jumpend);
    if (!r) return 0;
    r->traveltime = 10;
    return 1;
}

int AAS_Reachability_Ladder(int area1num, int area2num) {
    if (!AAS_AreaLadder(area1num) || !AAS_AreaLadder(area2num)) return 0;
    const aas_area_s &area1 = aasworld.areas[area1num], &area2 = aasworld.areas[area2num];
    int bestface1 = 0, bestface2 = 0, sharededge = 0;
    if (!BestSharedLadderFaces(area1, area2, &bestface1, &bestface2, &sharededge)) return 0;
    const aas_face_s &face1 = AAS_FaceOfEntry(bestface1), &face2 = AAS_FaceOfEntry(bestface2);
    const int first = sharededge < 0;
    const float *v1 = AAS_EdgeVertex(sharededge, first), *v2 = AAS_EdgeVertex(sharededge, 1 - first);
    vec3_t mid, edgevec, dir, point1, point2;
    VectorMiddle((float *)v1, (float *)v2, mid);
    const float *normal1 = aasworld.planes[face1.planenum ^ (bestface1 < 0)].normal;
    const float *normal2 = aasworld.planes[face2.planenum ^ (bestface2 < 0)].normal;
    VectorSubtract(v2, v1, edgevec);
    CrossProduct(normal1, edgevec, dir);
    VectorNormalize(dir);
    VectorMA(mid, -32, dir, point1);
    VectorMA(mid, 32, dir, point2);
    const bool vertical1 = std::fabs(DotProduct(normal1, kUp)) < 0.1f;
    const bool vertical2 = std::fabs(DotProduct(normal2, kUp)) < 0.1f;
    if (!vertical1) return 0;
    const int edgenum = std::abs(sharededge);
    if (vertical2 && DotProduct(normal1, normal2) > 0.7f && std::fabs(DotProduct(edgevec, kUp)) < 0.7f) {
        vec3_t end1, end2;
        VectorMA(point2, -3, normal1, end1);
        VectorMA(point1, -3, normal1, end2);
        return LadderPair(area1num, area2num, bestface1, bestface2, edgenum, TRAVEL_LADDER, point1, end1, point2,
                          end2);
    }
    if (face2.faceflags & FACE_GROUND) {
        vec3_t end1;
        VectorCopy(point2, end1);
        end1[2] += 16;
        VectorMA(end1, -15, normal1, end1);
        return LadderPair(area1num, area2num, bestface1, bestface2, edgenum, TRAVEL_WALKOFFLEDGE, point1, end1,
                          point2, point1);
    }
    return LadderBottomReachability(area1num, bestface1);
}
