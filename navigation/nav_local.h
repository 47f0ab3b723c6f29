// Shared inside the navigation library: content masks, entity types, and the
// services with an empty world's answers for slots the server left unfilled.
#pragma once

#include "navigation/navigator.h"

#include <cstdint>
#include <vector>

// Content bits of the masks the graph traces with.
#define NAV_CONTENTS_SOLID 0x1
#define NAV_CONTENTS_MONSTERCLIP 0x20
#define NAV_CONTENTS_BOTCLIP 0x40
#define NAV_CONTENTS_BODY 0x100
#define NAV_CONTENTS_TERRAIN 0x1000

// Edges between waypoints: solid, monster clip, bot clip, terrain.
#define NAV_MASK_WAYPOINT \
    (NAV_CONTENTS_SOLID | NAV_CONTENTS_MONSTERCLIP | NAV_CONTENTS_BOTCLIP | NAV_CONTENTS_TERRAIN)
// The same with bodies: the default box of a failed-edge recheck.
#define NAV_MASK_WAYPOINT_BODIES (NAV_MASK_WAYPOINT | NAV_CONTENTS_BODY)
// Would-be edge costs and the clear-path questions: solid and terrain.
#define NAV_MASK_SOLID (NAV_CONTENTS_SOLID | NAV_CONTENTS_TERRAIN)
// A failed node's recheck: solid and clips, then bodies alone.
#define NAV_MASK_CLIPS (NAV_CONTENTS_SOLID | NAV_CONTENTS_MONSTERCLIP | NAV_CONTENTS_BOTCLIP)

// Entity types (eType) whose own box rechecks the edge they block, unless
// their eFlags carry NAV_BLOCKER_EFLAG_NOBOX.
#define NAV_ET_BLOCKER_A 1
#define NAV_ET_BLOCKER_B 13
#define NAV_BLOCKER_EFLAG_NOBOX 0x2
#define NAV_BLOCKER_MINS_RAISE 18.0f  // added to the blocker box's minimum z

// A failed edge or failed node is tested again after this many ms, plus a
// random 0..NAV_RECHECK_JITTER.
#define NAV_RECHECK_DELAY 1000
#define NAV_RECHECK_JITTER 1000
#define NAV_FAILED_NODE_FIRST_RECHECK 5000

// The waypoint box that tests edges.
constexpr vec3_t wpMins = {-16, -16, -6};
constexpr vec3_t wpMaxs = {16, 16, 32};

void NAV_Trace(trace_s *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs,
               const vec3_t end, int passEntityNum, int contentmask);
bool NAV_InPVS(const vec3_t a, const vec3_t b);
// The game's record of an entity number; null outside 0..1023 or when none.
sharedEntity_s *NAV_Entity(int num);
int NAV_Time(void);
// The game's clear-path answer for the entity's box to a point.
bool NAV_ClearPath(sharedEntity_s *ent, const vec3_t point, int clipmask, int okToHitEnt);
// One of the game's yes-or-no judgements of an entity (exports 34-37).
bool NAV_Ask(int (*judgement)(int), int entityNum);
bool NAV_AltRoutes(void);
bool NAV_Patched(void);

// A distance rounded down to an edge cost; one too large for an int is
// NAV_NULL_COST's far side (INT32_MAX), one that is not a number unusable.
inline int NAV_DistanceCost(float distance) {
    if (distance != distance) return NAV_NULL_COST;
    if (distance >= 2147483648.0f) return INT32_MAX;
    if (distance <= -2147483648.0f) return INT32_MIN;
    return (int)distance;
}

// Adds route costs in 64 bits and saturates at the int range.
inline int NAV_SaturatedCost(int64_t cost) {
    if (cost > INT32_MAX) return INT32_MAX;
    if (cost < INT32_MIN) return INT32_MIN;
    return (int)cost;
}

// ---- the expansion queue of the rank tables (nav_routes.cpp) ----

// A record of the expansion queue.
struct CEdge {
    int ID;        // node reached
    int firstHop;  // the start's neighbour it was reached through
    int64_t cost;  // accumulated cost
};

// A binary min-heap on cost. Its tie-breaking decides the ranks among equal
// costs, so push and pop move records exactly as described at them.
class CPriorityQueue {
public:
    bool Empty() const { return m_heap.empty(); }
    void Clear() { m_heap.clear(); }
    void Push(const CEdge &e);
    CEdge Pop();  // the queue must not be empty
    // The record of a node ID (the first in heap order), null when none.
    // Valid until the next Push, Pop or Clear.
    CEdge *Find(int nodeID);
    // Moves a record found by Find up after its cost decreased; nothing for
    // a pointer that is not into this queue.
    void Update(CEdge *record);

private:
    void SiftUp(int i);
    std::vector<CEdge> m_heap;
};

// One expansion step: for each neighbour of the node not yet visited, a
// record with the accumulated cost plus the edge cost, and the neighbour
// marked visited. firstHop -1 makes each neighbour its own first hop (the
// start's own edges). Neighbours outside visited are passed over.
void AddNodeEdges(const CNode &node, int64_t addDist, int firstHop, CPriorityQueue &queue,
                  std::vector<uint8_t> &visited);
