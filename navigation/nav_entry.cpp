// How a character enters the graph: its failed nodes (kept in the game's
// entity record as node ID + 1, 0 empty), the path-check cache, the nearest
// usable node and the best pair of waypoints between two entities.
#include "navigation/nav_local.h"

#include "common/common.h"
#include "common/k_math.h"

#include <cmath>
#include <cstring>

// ---- failed nodes ----

kboolean CNavigator::NodeFailed(sharedEntity_s *ent, int nodeID) {
    // An ID of -1 would be looked up as 0 and match every empty slot; INT32_MAX would overflow
    // when 1 is added.
    if (!ent || nodeID < 0 || nodeID == INT32_MAX) return kfalse;
    for (int stored : ent->failedNodes)
        if (stored == nodeID + 1) return ktrue;
    return kfalse;
}

void CNavigator::AddFailedNode(sharedEntity_s *ent, int nodeID) {
    if (!ent || nodeID < 0 || nodeID == INT32_MAX || NodeFailed(ent, nodeID)) return;
    int place = 0;
    while (place < MAX_FAILED_NODES && ent->failedNodes[place] != 0) place++;
    // With every slot taken, the first entry is shifted out and the new one goes last.
    if (place == MAX_FAILED_NODES) {
        memmove(&ent->failedNodes[0], &ent->failedNodes[1], sizeof(ent->failedNodes) - sizeof(int32_t));
        place = MAX_FAILED_NODES - 1;
    }
    ent->failedNodes[place] = nodeID + 1;
    // Set only when no recheck is pending, so further failures do not put off one already due.
    if (ent->failedNodesRecheckTime == 0) ent->failedNodesRecheckTime = NAV_Time() + NAV_FAILED_NODE_FIRST_RECHECK;
}

// Before the recheck time: that time. After a recheck: how many remain.
int CNavigator::CheckFailedNodes(sharedEntity_s *ent) {
    if (!ent || m_nodes.empty() || ent->failedNodesRecheckTime == 0) return 0;
    if (!(ent->failedNodesRecheckTime < NAV_Time())) return ent->failedNodesRecheckTime;
    int remaining = 0;
    for (int32_t &stored : ent->failedNodes) {
        if (stored == 0) continue;
        // An entry stays only while the way passes the clip test but fails the body test. A node
        // that no longer exists, a way that fails the clip test and a way clear of bodies all free
        // the slot.
        const CNode *node = Node(stored - 1);
        if (!node || !NAV_ClearPath(ent, node->position, NAV_MASK_CLIPS, ENTITYNUM_NONE) ||
            NAV_ClearPath(ent, node->position, NAV_CONTENTS_BODY, ENTITYNUM_NONE)) {
            stored = 0;
            continue;
        }
        remaining++;
    }
    // Zero when nothing remains, which lets the next AddFailedNode start the timer afresh.
    ent->failedNodesRecheckTime = remaining ? NAV_Time() + NAV_RECHECK_DELAY + K_irand(0, NAV_RECHECK_JITTER) : 0;
    return remaining;
}

// ---- the path-check cache ----
// A table of nodes 0..511 by entity, and the cells set since the last clear,
// so clearing costs what was stored.

static uint8_t checkedNodes[MAX_STORED_WAYPOINTS][MAX_GENTITIES];
// Entity numbers are below MAX_GENTITIES, so dividing a key by it gives back the node and the
// remainder gives the entity.
static std::vector<int> checkedKeys;  // node * MAX_GENTITIES + entity

static bool NAV_Cacheable(int wayPoint, int ent) {
    return wayPoint >= 0 && wayPoint < MAX_STORED_WAYPOINTS && ent >= 0 && ent < MAX_GENTITIES;
}

// Relies on every nonzero cell having its key in the list; a cell set without SetCheckedNode would
// survive the clear.
void CNavigator::ClearCheckedNodes() {
    for (int key : checkedKeys) checkedNodes[key / MAX_GENTITIES][key % MAX_GENTITIES] = 0;
    checkedKeys.clear();
}

// Pairs outside the table read as NAV_CHECK_NONE, so callers simply test them anew each time.
int CNavigator::CheckedNode(int wayPoint, int ent) {
    return NAV_Cacheable(wayPoint, ent) ? checkedNodes[wayPoint][ent] : NAV_CHECK_NONE;
}

void CNavigator::SetCheckedNode(int wayPoint, int ent, unsigned char value) {
    if (!NAV_Cacheable(wayPoint, ent)) return;
    uint8_t &cell = checkedNodes[wayPoint][ent];
    // A key is added only when a cell leaves 0, so changing a stored answer does not lengthen the
    // list.
    if (cell == 0 && value != 0) checkedKeys.push_back(wayPoint * MAX_GENTITIES + ent);
    cell = value;
}

// ---- nodes near a point ----

namespace {

struct nearNode_s {
    unsigned distSquared;  // rounded down
    int ID;
};

// The nodes within 512 units, nearest first (equal distances in ID order),
// at most 16.
struct NearList {
    // The spare slot takes the entry pushed off the end when Offer inserts into a full list; the
    // count is then cut back.
    nearNode_s nodes[NAV_MAX_NEAR_NODES + 1];
    int count = 0;

    // Nodes must be offered in rising ID order for ties to stay in ID order, as a newcomer goes
    // behind equal distances: 9 offered to {4, 9, 16} lands at index 2.
    void Offer(unsigned dist, int id) {
        int at = 0;
        while (at < count && nodes[at].distSquared <= dist) at++;
        if (at == count && count >= NAV_MAX_NEAR_NODES) return;
        memmove(&nodes[at + 1], &nodes[at], (count - at) * sizeof(nearNode_s));
        nodes[at] = {dist, id};
        if (++count > NAV_MAX_NEAR_NODES) count = NAV_MAX_NEAR_NODES;
    }
};

}  // namespace

static NearList NAV_NodesNear(const std::vector<CNode *> &nodes, const vec3_t point) {
    NearList list;
    for (int i = 0; i < (int)nodes.size(); i++) {
        float d = DistanceSquared(point, nodes[i]->position);
        // The range is tested on the float, before the fraction is cut off.
        if (d <= NAV_NEAR_RANGE_SQUARED) list.Offer((unsigned)d, i);
    }
    return list;
}

// Within the node's radius and close enough in height to stand on it.
static bool NAV_AtNode(const CNode *node, unsigned distSquared, const vec3_t origin) {
    // Widened to 64 bits so that squaring a large radius cannot overflow. The limit itself is
    // outside: radius 32 accepts up to 1023.
    return (int64_t)distSquared < (int64_t)node->radius * node->radius &&
           fabsf(node->position[2] - origin[2]) < NAV_NEAR_HEIGHT;
}

// ---- the game's judgements of an entity's way to a point ----

kboolean CNavigator::TestNodePath(sharedEntity_s *ent, int okToHitEntNum, const vec3_t position) {
    return ent && NAV_ClearPath(ent, position, NAV_MASK_SOLID, okToHitEntNum) ? ktrue : kfalse;
}

// Without a ClearLOS service from the game, nothing counts as visible.
kboolean CNavigator::TestNodeLOS(sharedEntity_s *ent, const vec3_t position) {
    if (!ent || !NAV_Services().ClearLOS) return kfalse;
    return NAV_Services().ClearLOS(ent->s.number, position) ? ktrue : kfalse;
}

// ---- entering the graph ----

// From the last node: it when the entity still has a clear path to it, or
// a nearer neighbour it has one to.
int CNavigator::BestFirstNode(sharedEntity_s *ent, int lastID) {
    // An unknown last node gives -1, which sends GetNearestNode on to its wider search.
    const CNode *last = Node(lastID);
    if (!last) return -1;
    const float *origin = ent->r.currentOrigin;
    const int self = ent->s.number;
    int answer = -1;
    float best = NAV_NULL_COST;
    // When this path is blocked, best stays at NAV_NULL_COST, so a neighbour need not be nearer
    // than the last node to be chosen.
    if (TestNodePath(ent, ENTITYNUM_NONE, last->position)) {
        answer = lastID;
        best = DistanceSquared(origin, last->position);
    }
    for (const CNode::edge_s &e : last->edges) {
        const CNode *neighbour = Node(e.ID);
        if (!neighbour || NodeFailed(ent, e.ID)) continue;
        float d = DistanceSquared(origin, neighbour->position);
        // Tested before any trace, so only improvements cost one. With the last node reachable at
        // 10000, a clear neighbour at 6400 wins and a later one at 8100 is skipped.
        if (!(d < best)) continue;
        // Only a cached pass spares the trace; a cached failure is traced again and its answer
        // overwritten.
        if (CheckedNode(e.ID, self) == NAV_CHECK_PASSED) {
            answer = e.ID;
            best = d;
        } else if (TestNodePath(ent, ENTITYNUM_NONE, neighbour->position)) {
            answer = e.ID;
            best = d;
            SetCheckedNode(e.ID, self, NAV_CHECK_PASSED);
        } else {
            SetCheckedNode(e.ID, self, NAV_CHECK_FAILED);
        }
    }
    return answer;
}

int CNavigator::GetNearestNode(sharedEntity_s *ent, int lastID, int flags, int targetID) {
    if (!ent || m_nodes.empty()) return -1;
    // Only without a target is the last node tried first. With one, the nodes near the entity have
    // to be compared by path cost.
    if (targetID == -1) {
        int answer = BestFirstNode(ent, lastID);
        if (answer != -1) return answer;
    }
    const float *origin = ent->r.currentOrigin;
    const int self = ent->s.number;
    const NearList near = NAV_NodesNear(m_nodes, origin);
    int best = -1, bestCost = NAV_NULL_COST;
    for (int i = 0; i < near.count; i++) {
        const int id = near.nodes[i].ID;
        const CNode *node = m_nodes[id];
        if (NodeFailed(ent, id)) continue;
        // Standing at a node settles the search at once, without a trace and even when a target is
        // given.
        if (NAV_AtNode(node, near.nodes[i].distSquared, origin)) return id;
        if (CheckedNode(id, self) == NAV_CHECK_FAILED) continue;
        // Without flag 2 no trace is made, and the node is cached as passed all the same.
        if ((flags & 2) && !TestNodePath(ent, ENTITYNUM_NONE, node->position)) {
            SetCheckedNode(id, self, NAV_CHECK_FAILED);
            continue;
        }
        SetCheckedNode(id, self, NAV_CHECK_PASSED);
        // The list is sorted by distance, so the first usable node is the nearest.
        if (targetID == -1) return id;
        int cost = GetPathCost(id, targetID);
        // Strictly less, so equal costs keep the nearer node, and a cost of NAV_NULL_COST or more
        // is never chosen.
        if (cost < bestCost) {
            best = id;
            bestCost = cost;
        }
    }
    return best;
}

// Whether the entity may start (or end) its route at the node; the answer
// is cached for the entity.
bool CNavigator::EntityCanUseNode(sharedEntity_s *ent, int nodeID, unsigned distSquared, int flags, int okToHitEnt) {
    const int self = ent->s.number;
    // The cache knows only node and entity, so an earlier answer holds even if flags or okToHitEnt
    // differ now. A node that failed since then is not noticed until the cell changes or is
    // cleared.
    switch (CheckedNode(nodeID, self)) {
    case NAV_CHECK_FAILED: return false;
    case NAV_CHECK_PASSED: return true;
    }
    const CNode *node = m_nodes[nodeID];
    bool usable = !NodeFailed(ent, nodeID);
    // An entity standing at the node needs no path test. For others the visibility test comes
    // first and spares the trace when it fails.
    if (usable && (flags & 2) && !NAV_AtNode(node, distSquared, ent->r.currentOrigin))
        usable = NAV_InPVS(ent->r.currentOrigin, node->position) &&
                 TestNodePath(ent, okToHitEnt, node->position);
    SetCheckedNode(nodeID, self, usable ? NAV_CHECK_PASSED : NAV_CHECK_FAILED);
    return usable;
}

// Tries each usable start node with each node near the goal and leaves the cheapest pair in both
// navWaypoint fields. Returns the first step of that route, or -1.
int CNavigator::GetBestPathBetweenEnts(sharedEntity_s *ent, sharedEntity_s *goal, int flags) {
    if (!ent || !goal || m_nodes.empty()) return -1;
    // Reset before the search, so that when no pair is found no waypoint from an earlier call
    // remains.
    ent->navWaypoint = -1;
    goal->navWaypoint = -1;
    const NearList starts = NAV_NodesNear(m_nodes, ent->r.currentOrigin);
    const NearList ends = NAV_NodesNear(m_nodes, goal->r.currentOrigin);
    const bool alt = NAV_AltRoutes();
    // 64 bits, because two int costs are added for each pair.
    int64_t bestCost = NAV_NULL_COST;
    int result = -1;
    for (int i = 0; i < starts.count; i++) {
        const int s = starts.nodes[i].ID;
        if (!EntityCanUseNode(ent, s, starts.nodes[i].distSquared, flags, goal->s.number)) continue;
        // Alternative routes read the ranks, so stale ones are recalculated before this node is
        // used; the end node gets the same below.
        if (alt && (m_nodes[s]->flags & NODE_FLAG_RANKS_STALE)) CalculatePath(s);
        for (int j = 0; j < ends.count; j++) {
            const int t = ends.nodes[j].ID;
            if (alt && (m_nodes[t]->flags & NODE_FLAG_RANKS_STALE)) CalculatePath(t);
            // The straight distances from both entities to their nodes count too, so a short route
            // with a long walk to it can lose.
            int64_t cost = NAV_DistanceCost(Distance(ent->r.currentOrigin, m_nodes[s]->position) +
                                            Distance(goal->r.currentOrigin, m_nodes[t]->position));
            int firstHop = -1;
            if (alt) {
                int routeCost = 0;
                firstHop = GetBestNodeAltRoute(s, t, &routeCost, result);
                cost += routeCost;
            } else {
                cost += GetPathCost(s, t);
            }
            // The cost is compared first, so a pair that cannot win needs no path test for the
            // goal. Ties keep the earlier pair: with the best at 300, 120 + 180 is refused.
            if (cost >= bestCost || !EntityCanUseNode(goal, t, ends.nodes[j].distSquared, flags, ent->s.number)) continue;
            bestCost = cost;
            ent->navWaypoint = s;
            goal->navWaypoint = t;
            if (alt) result = firstHop;
        }
    }
    // Without alternative routes the search compared costs only, so the first step is looked up
    // once, for the winning pair.
    if (!alt && ent->navWaypoint != -1 && goal->navWaypoint != -1)
        result = GetBestNodeAltRoute(ent->navWaypoint, goal->navWaypoint, -1);
    return result;
}
