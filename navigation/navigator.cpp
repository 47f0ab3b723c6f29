// The navigation graph.
#include "navigation/navigator.h"

#include "common/common.h"
#include "common/k_math.h"

#include <cstring>

// Keeps a graph in memory that is built by hand from points and two-way links, and answers
// questions about positions, neighbours and straight-line costs. Node turns an ID into a pointer
// for the other methods, and Free must empty the list before a new graph is built. Route choices
// return -1, Load and Save report failure, and the failed-edge calls keep no state. Separate from
// the graph are the failed nodes stored in each entity and the table of path-check results.
CNavigator navigator;
cvar_s *d_altRoutes;
cvar_s *d_patched;

// Path-check results by node and entity number (0 unknown, 1 failed, 2 passed).
static unsigned char checkedNodes[MAX_STORED_WAYPOINTS][MAX_GENTITIES];

// The cvars are fetched again if either is missing, while the graph is emptied on every call.
void CNavigator::Init() {
    if (!d_altRoutes || !d_patched) {
        d_altRoutes = Cvar_Get("d_altRoutes", "0", CVAR_CHEAT);
        d_patched = Cvar_Get("d_patched", "0", CVAR_CHEAT);
    }
    Free();
}

// An ID is an index into m_nodes; null for one out of range is what the callers test.
CNode *CNavigator::Node(int nodeID) const {
    if (nodeID < 0 || nodeID >= (int)m_nodes.size()) return nullptr;
    return m_nodes[nodeID];
}

void CNavigator::Free() {
    for (CNode *node : m_nodes) delete node;
    m_nodes.clear();
    m_lookup.clear();
}

kboolean CNavigator::Load(const char *, int) {
    // The current graph is dropped even though the call reports failure.
    Free();
    return kfalse;
}

kboolean CNavigator::Save(const char *, int) { return kfalse; }

int CNavigator::AddRawPoint(vec3_t point, int flags, int radius) {
    CNode *node = new CNode;
    VectorCopy(point, node->position);
    node->flags = flags;
    node->radius = radius;
    m_nodes.push_back(node);
    return (int)m_nodes.size() - 1;
}

void CNavigator::CalculatePaths(kboolean) { pathsCalculated = ktrue; }

void CNavigator::HardConnect(int first, int second) {
    CNode *a = Node(first), *b = Node(second);
    if (!a || !b) return;
    // The distance is cut to a whole number: offsets of 30, 40 and 5 measure about 50.2 and cost
    // 50.
    const int cost = (int)Distance(a->position, b->position);
    // Linking the same pair again updates its cost instead of adding a second edge.
    auto link = [cost](CNode *from, int to) {
        for (CNode::edge_t &e : from->edges)
            if (e.ID == to) {
                e.cost = cost;
                return;
            }
        from->edges.push_back({to, cost});
    };
    link(a, second);
    link(b, first);
}

void CNavigator::ShowNodes() {}
void CNavigator::ShowEdges() {}

void CNavigator::ShowPath(int start, int end) {
    if (!Connected(start, end)) Com_Printf("No connection possible between node %d and %d\n", start, end);
}

int CNavigator::GetNearestNode(sharedEntity_s *, int, int, int) { return -1; }
int CNavigator::GetBestNode(int, int, int) { return -1; }

int CNavigator::GetNodePosition(int nodeID, vec3_t out) {
    CNode *node = Node(nodeID);
    if (!node) return 0;
    // The caller must supply out; only the node is checked.
    VectorCopy(node->position, out);
    return 1;
}

int CNavigator::GetNodeNumEdges(int nodeID) {
    CNode *node = Node(nodeID);
    return node ? (int)node->edges.size() : -1;
}

int CNavigator::GetNodeEdge(int nodeID, int edge) {
    CNode *node = Node(nodeID);
    if (!node || edge < 0 || edge >= (int)node->edges.size()) return -1;
    return node->edges[edge].ID;
}

// Only a direct edge counts: nodes joined through a third one give kfalse.
kboolean CNavigator::Connected(int startID, int endID) { return NodesAreNeighbors(startID, endID); }
int CNavigator::GetPathCost(int, int) { return NAV_NULL_COST; }

// No edge is needed; any two existing nodes get their distance as cost.
int CNavigator::GetEdgeCost(int startID, int endID) {
    CNode *a = Node(startID), *b = Node(endID);
    if (!a || !b) return NAV_NULL_COST;
    return (int)Distance(a->position, b->position);
}

int CNavigator::GetProjectedNode(vec3_t, int) { return -1; }

int CNavigator::CheckFailedNodes(sharedEntity_s *ent) {
    int remaining = 0;
    // A slot holding -1 is free, so the result is the number of nodes still recorded.
    for (int n : ent->failedNodes)
        if (n != -1) remaining++;
    return remaining;
}

void CNavigator::AddFailedNode(sharedEntity_s *ent, int nodeID) {
    for (int &n : ent->failedNodes)
        if (n == -1) {
            n = nodeID;
            return;
        }
    // With no free slot the oldest entry drops off the front and the new one goes last: 3, 5, ...,
    // 9 plus 12 becomes 5, ..., 9, 12. The ranges overlap, which is why memmove is used.
    memmove(&ent->failedNodes[0], &ent->failedNodes[1], sizeof(ent->failedNodes) - sizeof(int32_t));
    ent->failedNodes[MAX_FAILED_NODES - 1] = nodeID;
}

kboolean CNavigator::NodeFailed(sharedEntity_s *ent, int nodeID) {
    // Free slots hold -1, so asking about -1 matches one of them.
    for (int n : ent->failedNodes)
        if (n == nodeID) return ktrue;
    return kfalse;
}

kboolean CNavigator::NodesAreNeighbors(int startID, int endID) {
    CNode *node = Node(startID);
    if (!node) return kfalse;
    for (const CNode::edge_t &e : node->edges)
        if (e.ID == endID) return ktrue;
    return kfalse;
}

void CNavigator::ClearFailedEdge(failedEdge_e *) {}
void CNavigator::ClearAllFailedEdges() {}
int CNavigator::EdgeFailed(int, int) { return -1; }
void CNavigator::AddFailedEdge(int, int, int) {}
kboolean CNavigator::CheckFailedEdge(failedEdge_e *) { return kfalse; }
void CNavigator::CheckAllFailedEdges() {}
kboolean CNavigator::RouteBlocked(int, int, int, int) { return kfalse; }
int CNavigator::GetBestNodeAltRoute(int, int, int *, int) { return -1; }
int CNavigator::GetBestNodeAltRoute(int, int, int) { return -1; }
int CNavigator::GetBestPathBetweenEnts(sharedEntity_s *, sharedEntity_s *, int) { return -1; }

int CNavigator::GetNodeRadius(int nodeID) {
    CNode *node = Node(nodeID);
    return node ? node->radius : 0;
}

void CNavigator::CheckBlockedEdges() {}

// Zero is the unknown state, so every pair has to be checked afresh.
void CNavigator::ClearCheckedNodes() { memset(checkedNodes, 0, sizeof(checkedNodes)); }

int CNavigator::CheckedNode(int wayPoint, int ent) {
    // Out-of-range numbers read as unknown, and SetCheckedNode ignores them, so neither call can
    // index outside the table.
    if (wayPoint < 0 || wayPoint >= MAX_STORED_WAYPOINTS || ent < 0 || ent >= MAX_GENTITIES) return 0;
    return checkedNodes[wayPoint][ent];
}

void CNavigator::SetCheckedNode(int wayPoint, int ent, unsigned char value) {
    if (wayPoint < 0 || wayPoint >= MAX_STORED_WAYPOINTS || ent < 0 || ent >= MAX_GENTITIES) return;
    checkedNodes[wayPoint][ent] = value;
}

void CNavigator::FlagAllNodes(int newFlag) {
    // Bits are only added; flags already set on a node stay.
    for (CNode *node : m_nodes) node->flags |= newFlag;
}
