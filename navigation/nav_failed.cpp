// Failed edges: edges found blocked, made unusable in both directions while
// the ranks exist, and tested again after a while. The 32 slots are led to
// through a lookup from start node to slot.
#include "navigation/nav_local.h"

#include "common/common.h"
#include "common/k_math.h"

#include <utility>

static int NAV_NextRecheck(void) {
    return NAV_Time() + NAV_RECHECK_DELAY + K_irand(0, NAV_RECHECK_JITTER);
}

void CNavigator::AddLookup(int startID, int slot) {
    auto range = m_edgeLookup.equal_range(startID);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == slot) return;
    m_edgeLookup.emplace(startID, slot);
}

// Either direction. Every slot the lookup leads to is checked at both ends:
// an entry outlives the slot's edge when the slot is freed and reused.
int CNavigator::EdgeFailed(int startID, int endID) {
    for (const auto &[from, to] : {std::pair{startID, endID}, std::pair{endID, startID}}) {
        auto range = m_edgeLookup.equal_range(from);
        for (auto it = range.first; it != range.second; ++it) {
            const failedEdge_e &slot = m_failedEdges[it->second];
            if (slot.startID != -1 && slot.startID == from && slot.endID == to) return it->second;
        }
    }
    return -1;
}

void CNavigator::AddFailedEdge(int entID, int startID, int endID) {
    if (m_nodes.empty()) return;
    if (NAV_Patched() && startID == endID) return;
    if (entID < 0 || entID >= MAX_GENTITIES) return;
    if (!Node(startID) || !Node(endID)) return;
    int slot = EdgeFailed(startID, endID);
    if (slot != -1) {
        m_failedEdges[slot].entID = entID;
        return;
    }
    for (slot = 0; slot < MAX_FAILED_EDGES && m_failedEdges[slot].startID != -1; slot++) {
    }
    if (slot == MAX_FAILED_EDGES) return;
    m_failedEdges[slot] = {startID, endID, NAV_NextRecheck(), entID};
    AddLookup(startID, slot);
    // Before the ranks exist the edge keeps its cost: nothing would use it.
    if (pathsCalculated) {
        SetEdgeCost(startID, endID, NAV_NULL_COST);
        FlagAllNodes(NODE_FLAG_RANKS_STALE);
    }
}

void CNavigator::ClearFailedEdge(failedEdge_e *failedEdge) {
    if (!failedEdge) return;
    SetEdgeCost(failedEdge->startID, failedEdge->endID, -1);  // nothing when a node is missing
    *failedEdge = {-1, -1, 0, ENTITYNUM_NONE};
}

void CNavigator::ClearAllFailedEdges() {
    for (failedEdge_e &slot : m_failedEdges) ClearFailedEdge(&slot);
}

kboolean CNavigator::CheckFailedEdge(failedEdge_e *failedEdge) {
    if (!failedEdge || failedEdge->startID == -1) return kfalse;
    if (!(failedEdge->checkTime < NAV_Time())) return kfalse;
    CNode *start = Node(failedEdge->startID), *end = Node(failedEdge->endID);
    if (!start || !end) return kfalse;

    // A record handed in by the game may name any number.
    const int blocker = failedEdge->entID >= 0 && failedEdge->entID < MAX_GENTITIES ? failedEdge->entID : ENTITYNUM_NONE;
    vec3_t mins = {-15, -15, -6}, maxs = {15, 15, 40};
    int mask = NAV_MASK_WAYPOINT_BODIES, pass = ENTITYNUM_NONE;
    const sharedEntity_s *ent = NAV_Entity(blocker);
    if (ent && (ent->s.eType == NAV_ET_BLOCKER_B || ent->s.eType == NAV_ET_BLOCKER_A) &&
        !(ent->s.eFlags & NAV_BLOCKER_EFLAG_NOBOX)) {
        VectorCopy(ent->r.mins, mins);
        VectorCopy(ent->r.maxs, maxs);
        mins[2] += NAV_BLOCKER_MINS_RAISE;
        mask = NAV_MASK_WAYPOINT;
        pass = blocker;
    }
    if (mins[2] > maxs[2]) maxs[2] = mins[2];

    if (!NAV_InPVS(start->position, end->position)) return kfalse;
    trace_s tr;
    NAV_Trace(&tr, start->position, mins, maxs, end->position, pass, mask);
    if (tr.startsolid || tr.allsolid) return kfalse;
    if (tr.entityNum == ENTITYNUM_NONE || NAV_Ask(NAV_Services().EntIsUnlockedDoor, tr.entityNum) ||
        tr.entityNum == blocker) {
        ClearFailedEdge(failedEdge);
        return ktrue;
    }
    failedEdge->checkTime = NAV_NextRecheck();
    return kfalse;
}

void CNavigator::CheckAllFailedEdges() {
    if (m_nodes.empty()) return;
    bool cleared = false;
    for (failedEdge_e &slot : m_failedEdges)
        if (CheckFailedEdge(&slot)) cleared = true;
    if (cleared && pathsCalculated) FlagAllNodes(NODE_FLAG_RANKS_STALE);
}

// Recording a failed edge while the ranks exist clears its blockable flag, so
// each such edge is found once until HardConnect sets the flag again.
void CNavigator::CheckBlockedEdges() {
    for (int n = 0; n < (int)m_nodes.size(); n++) {
        // AddFailedEdge may append to this list: walk it by index.
        for (size_t i = 0; i < m_nodes[n]->edges.size(); i++) {
            const CNode::edge_s e = m_nodes[n]->edges[i];
            const CNode *neighbour = Node(e.ID);
            if (!(e.flags & EDGE_FLAG_BLOCKABLE) || !neighbour) continue;
            trace_s tr;
            NAV_Trace(&tr, m_nodes[n]->position, wpMins, wpMaxs, neighbour->position, ENTITYNUM_NONE,
                      NAV_MASK_WAYPOINT);
            const int hit = tr.entityNum;
            if (hit < 0 || hit >= ENTITYNUM_WORLD) continue;
            if (!(tr.fraction < 1.0f || tr.startsolid || tr.allsolid)) continue;
            bool blocks;
            if (NAV_Ask(NAV_Services().EntIsDoor, hit)) blocks = !NAV_Ask(NAV_Services().EntIsUnlockedDoor, hit);
            else
                blocks = NAV_Ask(NAV_Services().EntIsBreakable, hit) ||
                         NAV_Ask(NAV_Services().EntIsRemovableUsable, hit);
            if (blocks) AddFailedEdge(ENTITYNUM_NONE, n, e.ID);
        }
    }
}
