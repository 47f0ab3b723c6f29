// The reachability calculation's shared pieces: the per-area reachability
// count (export slot 15), the area predicates, and the geometry and physics
// helpers the reachability tests use.
#include "botlib/aas_world.h"
#include "botlib/lib_local.h"

#include <cmath>
#include <cstdlib>

// Answers questions about the loaded area world by reading aasworld and aassettings, writing to
// neither. The predicates mask one area's flags, contents or presence bits. The geometry builds
// upward: signed edge entries give vertexes, vertexes give face areas, and face areas give an
// area's volume or its ground surface. The fall and jump helpers derive times, heights and
// distances from the gravity setting, which must be above zero. Only the reachability count checks
// its area number; the other area functions index the tables directly, so callers must pass a
// valid one.
int AAS_AreaReachability(int areanum) {
    if (areanum < 0 || areanum >= aasworld.numareas) {
        AAS_Error("AAS_AreaReachability: areanum %d out of range\n", areanum);
        return 0;
    }
    return aasworld.areasettings[areanum].numreachableareas;
}

// An area with no presence bits at all also counts as crouch-only.
int AAS_AreaCrouch(int areanum) { return !(aasworld.areasettings[areanum].presencetype & PRESENCE_NORMAL); }
int AAS_AreaSwim(int areanum) { return (aasworld.areasettings[areanum].areaflags & AREA_LIQUID) ? 1 : 0; }
int AAS_AreaLiquid(int areanum) { return AAS_AreaSwim(areanum); }
// From here on the predicates return the masked bit itself, so test for non-zero and don't compare
// with 1.
int AAS_AreaLava(int areanum) { return aasworld.areasettings[areanum].contents & AREACONTENTS_LAVA; }
int AAS_AreaSlime(int areanum) { return aasworld.areasettings[areanum].contents & AREACONTENTS_SLIME; }
int AAS_AreaGrounded(int areanum) { return aasworld.areasettings[areanum].areaflags & AREA_GROUNDED; }
int AAS_AreaLadder(int areanum) { return aasworld.areasettings[areanum].areaflags & AREA_LADDER; }
int AAS_AreaJumpPad(int areanum) { return aasworld.areasettings[areanum].contents & AREACONTENTS_JUMPPAD; }
int AAS_AreaTeleporter(int areanum) { return aasworld.areasettings[areanum].contents & AREACONTENTS_TELEPORTER; }
int AAS_AreaClusterPortal(int areanum) {
    return aasworld.areasettings[areanum].contents & AREACONTENTS_CLUSTERPORTAL;
}
int AAS_AreaDoNotEnter(int areanum) { return aasworld.areasettings[areanum].contents & AREACONTENTS_DONOTENTER; }

// The vertex an edge index entry starts from in its direction of use.
static const float *EdgeStart(int edgeindexentry) {
    // The sign gives the direction: entry 7 starts at v[0] of edge 7, entry -7 at its v[1].
    // EdgeEnd takes the other vertex.
    const aas_edge_s &edge = aasworld.edges[std::abs(edgeindexentry)];
    return aasworld.vertexes[edge.v[edgeindexentry < 0]];
}
static const float *EdgeEnd(int edgeindexentry) {
    const aas_edge_s &edge = aasworld.edges[std::abs(edgeindexentry)];
    return aasworld.vertexes[edge.v[edgeindexentry >= 0]];
}

float AAS_FaceArea(aas_face_s *face) {
    if (face->numedges < 3) return 0;
    const float *p = EdgeStart(aasworld.edgeindex[face->firstedge]);
    float total = 0;
    // A triangle fan around p. The first and last edges touch p and would only add empty
    // triangles, so a quad uses edges 1 and 2. The sum holds for convex faces.
    for (int i = 1; i < face->numedges - 1; i++) {
        const int e = aasworld.edgeindex[face->firstedge + i];
        const float *a = EdgeStart(e), *b = EdgeEnd(e);
        double d1[3], d2[3];
        for (int k = 0; k < 3; k++) {
            d1[k] = (double)a[k] - p[k];
            d2[k] = (double)b[k] - p[k];
        }
        const double c[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2],
                             d1[0] * d2[1] - d1[1] * d2[0]};
        total += (float)(0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]));
    }
    return total;
}

float AAS_AreaVolume(int areanum) {
    const aas_area_s &area = aasworld.areas[areanum];
    if (area.numfaces < 1) return 0;
    const aas_face_s &first = aasworld.faces[std::abs(aasworld.faceindex[area.firstface])];
    if (first.numedges < 1) return 0;
    const aas_edge_s &edge = aasworld.edges[std::abs(aasworld.edgeindex[first.firstedge])];
    // Any vertex of the area can be the shared tip of the pyramids summed below; faces through it
    // have height 0.
    const float *corner = aasworld.vertexes[edge.v[0]];
    float volume = 0;
    for (int i = 0; i < area.numfaces; i++) {
        aas_face_s *face = &aasworld.faces[std::abs(aasworld.faceindex[area.firstface + i])];
        // Planes lie in opposite pairs, so the XOR picks the one facing out of this area, making d
        // the positive height of the corner behind the face. For a cube of side 2, three faces add
        // 2 * 4 each, and 24 / 3 is 8.
        const int side = face->backarea != areanum;
        const aas_plane_s &plane = aasworld.planes[face->planenum ^ side];
        const float d = -(DotProduct(corner, plane.normal) - plane.dist);
        volume += d * AAS_FaceArea(face);
    }
    return volume / 3;
}

float AAS_AreaGroundFaceArea(int areanum) {
    const aas_area_s &area = aasworld.areas[areanum];
    float total = 0;
    for (int i = 0; i < area.numfaces; i++) {
        aas_face_s *face = &aasworld.faces[std::abs(aasworld.faceindex[area.firstface + i])];
        if (face->faceflags & FACE_GROUND) total += AAS_FaceArea(face);
    }
    return total;
}

void AAS_FaceCenter(int facenum, vec3_t center) {
    const aas_face_s &face = aasworld.faces[std::abs(facenum)];
    VectorClear(center);
    if (face.numedges < 1) return;
    for (int i = 0; i < face.numedges; i++) {
        const aas_edge_s &edge = aasworld.edges[std::abs(aasworld.edgeindex[face.firstedge + i])];
        VectorAdd(center, aasworld.vertexes[edge.v[0]], center);
        VectorAdd(center, aasworld.vertexes[edge.v[1]], center);
    }
    // Each edge added both its ends, so a closed loop counts each vertex twice; hence the half.
    VectorScale(center, 0.5f / face.numedges, center);
}

float VectorDistance(vec3_t v1, vec3_t v2) {
    vec3_t dir;
    VectorSubtract(v2, v1, dir);
    return VectorLength(dir);
}

int VectorBetweenVectors(vec3_t v, vec3_t v1, vec3_t v2) {
    vec3_t dir1, dir2;
    VectorSubtract(v, v1, dir1);
    VectorSubtract(v, v2, dir2);
    // Accepts the whole sphere with v1 to v2 as diameter, not just the segment: between (0,0,0)
    // and (10,0,0), (5,5,0) passes and (5,6,0) fails.
    return DotProduct(dir1, dir2) <= 0;
}

void VectorMiddle(vec3_t v1, vec3_t v2, vec3_t middle) {
    VectorAdd(v1, v2, middle);
    VectorScale(middle, 0.5f, middle);
}

float AAS_FallDelta(float distance) {
    const double g = aassettings.phys_gravity;
    // The result is linear in distance: at gravity 800 a fall of 200 ends at speed 566 and gives
    // 32.
    const double t = std::sqrt(std::fabs((double)distance) * 2 / g);
    const double delta = t * g;
    return (float)(delta * delta * 0.0001);
}

int AAS_FallDamageDistance(void) {
    const double g = aassettings.phys_gravity;
    // The distance at which AAS_FallDelta reaches about 30, cut to an int: 187 at gravity 800.
    const double t = 547.72253 / g;
    return (int)(0.5 * g * t * t);
}

float AAS_MaxJumpHeight(float phys_jumpvel) {
    const float g = aassettings.phys_gravity;
    return 0.5f * g * (phys_jumpvel / g) * (phys_jumpvel / g);
}

float AAS_MaxJumpDistance(float phys_jumpvel) {
    const float g = aassettings.phys_gravity;
    // Time to fall rs_maxjumpfallheight; the rise time phys_jumpvel / g is added, and the whole
    // flight is taken at full horizontal speed.
    const float t = std::sqrt(aassettings.rs_maxjumpfallheight / (0.5f * g));
    return aassettings.phys_maxvelocity * (phys_jumpvel / g + t);
}
