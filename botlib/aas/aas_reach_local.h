// The reachability calculation's internals: the records under construction,
// their fixed heap and per-area lists, and the passes that fill them. Only
// the calculation's own files include this; everything else reads the stored
// reachabilities of the area world.
//
// Threading: one thread; the heap and lists exist from AAS_InitReachability
// until the last stage of the calculation stores them and frees them.
// Memory: the heap and the list heads are zone blocks of the bot library.
//
// Choices:
// - No record is ever linked from or to area 0 (solid space):
//   AAS_AddReachability refuses such a record, and the tests that find a
//   target area by a trace give up when the trace starts in solid or ends in
//   area 0.
// - A map load while a calculation is under way frees the old heap and lists
//   before preparing again.
#pragma once

#include "botlib/aas/aas_world.h"

#include <cstdlib>

// A reachability under construction: the stored record's fields in the same
// order and widths, then the next record of the source area's list (or of the
// free chain while unused).
struct aas_lreachability_s {
    int areanum;  // target area
    int facenum;  // meaning by travel type, as in the stored record
    int edgenum;
    vec3_t start, end;
    int traveltype;  // TRAVEL_* with the TRAVELTYPE_NOTTEAM* bits
    unsigned short traveltime;
    aas_lreachability_s *next;
};

#define AAS_MAX_REACHABILITYSIZE 65536

// ---- the heap and the lists (aas_reach.cpp) -----------------------------------

void AAS_SetupReachabilityHeap(void);
void AAS_ShutDownReachabilityHeap(void);
// The next free record, not cleared: the caller sets every field. Null when
// none is left; handing out the last one prints "AAS_MAX_REACHABILITYSIZE\n".
aas_lreachability_s *AAS_AllocReachability(void);
// Clears the record and makes it the first free one.
void AAS_FreeReachability(aas_lreachability_s *lreach);
// 1 when the source area's list already holds a record to the target area.
int AAS_ReachabilityExists(int area1num, int area2num);
// Puts the record at the head of the source area's list; 1. Refuses with 0
// (the record is then freed) when the source or target is area 0 or out of
// range.
int AAS_AddReachability(int areanum, aas_lreachability_s *lreach);
// A new record from area1num to area2num at the head of area1num's list,
// travel time 0 (the caller adds it); null when the heap is exhausted or
// either area is 0 or out of range.
aas_lreachability_s *AAS_NewReachability(int area1num, int area2num, int traveltype, int facenum, int edgenum,
                                         const vec3_t start, const vec3_t end);
// A travel time: the sum truncated to an integer, kept to its low 16 bits.
inline unsigned short AAS_TravelTime(double sum) {
    if (!(sum > -9.0e18 && sum < 9.0e18)) return 0;
    return (unsigned short)(uint64_t)(int64_t)sum;
}
// Area boxes within dist of each other along one axis.
inline bool AAS_AreaBoxesNear(int area1num, int area2num, int axis, float dist) {
    const aas_area_s &a1 = aasworld.areas[area1num], &a2 = aasworld.areas[area2num];
    return a1.mins[axis] <= a2.maxs[axis] + dist && a2.mins[axis] - dist <= a1.maxs[axis];
}
// Small readers of the area world the tests share: the face of a signed
// face-index entry, an area's i-th face entry, a face's i-th edge entry, an
// edge's vertex v (0 or 1) of a signed edge number, and the normal presence.
inline const aas_face_s &AAS_FaceOfEntry(int faceindexentry) { return aasworld.faces[std::abs(faceindexentry)]; }
inline int AAS_AreaFaceEntry(const aas_area_s &area, int i) { return aasworld.faceindex[area.firstface + i]; }
inline int AAS_FaceEdgeEntry(const aas_face_s &face, int i) { return aasworld.edgeindex[face.firstedge + i]; }
inline float *AAS_EdgeVertex(int edgenum, int v) { return aasworld.vertexes[aasworld.edges[std::abs(edgenum)].v[v]]; }
inline bool AAS_AreaNormalPresence(int areanum) {
    return aasworld.areasettings[areanum].presencetype & PRESENCE_NORMAL;
}

// Copies every list into the area world's reachability array.
void AAS_StoreReachability(void);

// ---- walking, swimming and ledges (aas_reach_walk.cpp) --------------------------

int AAS_Reachability_Swim(int area1num, int area2num);
int AAS_Reachability_EqualFloorHeight(int area1num, int area2num);
int AAS_Reachability_Step_Barrier_WaterJump_WalkOffLedge(int area1num, int area2num);
void AAS_Reachability_WalkOffLedge(int areanum);
int AAS_NearbySolidOrGap(vec3_t start, vec3_t end);

// ---- jumps and ladders (aas_reach_jump.cpp) ---------------------------------------

int AAS_Reachability_Ladder(int area1num, int area2num);
int AAS_Reachability_Jump(int area1num, int area2num);
// Keeps across calls the shortest distance between edge v1-v2 (on plane1)
// and edge v3-v4 (on plane2) with the span of equally good point pairs:
// beststart1..beststart2 on the first edge, bestend1..bestend2 on the
// second. Returns the new best distance.
float AAS_ClosestEdgePoints(vec3_t v1, vec3_t v2, vec3_t v3, vec3_t v4, aas_plane_s *plane1, aas_plane_s *plane2,
                            vec3_t beststart1, vec3_t bestend1, vec3_t beststart2, vec3_t bestend2, float bestdist);

// ---- entity-based and weapon reachabilities ----------------------------------------

void AAS_Reachability_JumpPad(void);
void AAS_Reachability_Teleport(void);
void AAS_Reachability_Elevator(void);
void AAS_Reachability_FuncBobbing(void);
int AAS_Reachability_Grapple(int area1num, int area2num);     // the calculation ignores the result
int AAS_Reachability_WeaponJump(int area1num, int area2num);  // the calculation ignores the result
// Sets AREA_WEAPONJUMP on the areas worth a weapon jump; called once the
// heap and lists are ready.
void AAS_SetWeaponJumpAreaFlags(void);
