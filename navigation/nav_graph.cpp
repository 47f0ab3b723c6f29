// The graph itself: nodes, two-way edges, building and freeing, the plain
// accessors, and the services table the server fills.
#include "navigation/nav_local.h"

#include "common/common.h"
#include "common/k_math.h"

#include <cstring>

// Builds, edits and frees the navigation graph, and wraps the server callbacks the graph depends
// on. Nodes are heap objects owned through m_nodes; a node's ID is its index there, so IDs hold
// until Free empties the list. Each edge is stored in the nodes at both ends, so building code
// writes them in pairs. The NAV_ functions read one shared services table, and until
// NAV_SetServices fills it they give fixed default answers.
CNavigator navigator;
// Both cvars are null until NAV_CvarInit runs; the readers at the end treat null as off.
static cvar_s *d_altRoutes;
static cvar_s *d_patched;
static navServices_s nav_services;

void NAV_SetServices(const navServices_s &services) { nav_services = services; }
const navServices_s &NAV_Services(void) { return nav_services; }

// The pointer aims into the edges vector, so a SetEdge that appends can invalidate it.
CNode::edge_s *CNode::EdgeTo(int neighbour) {
    for (edge_s &e : edges)
        if (e.ID == neighbour) return &e;
    return nullptr;
}

// An existing edge is overwritten in place, so a node holds at most one edge per neighbour when
// built this way.
void CNode::SetEdge(int neighbour, int cost, uint8_t edgeFlags) {
    if (edge_s *e = EdgeTo(neighbour)) {
        e->cost = cost;
        e->flags = edgeFlags;
        return;
    }
    edges.push_back({neighbour, cost, edgeFlags});
}

// The slots start free: a zeroed slot would read as a failed edge 0 -> 0.
CNavigator::CNavigator() { FreeFailedEdges(); }

CNavigator::~CNavigator() {
    for (CNode *node : m_nodes) delete node;
}

void CNavigator::FreeFailedEdges() {
    for (failedEdge_e &slot : m_failedEdges) slot = {-1, -1, 0, ENTITYNUM_NONE};
}

void NAV_CvarInit(void) {
    d_altRoutes = Cvar_Get("d_altRoutes", "0", CVAR_CHEAT);
    d_patched = Cvar_Get("d_patched", "0", CVAR_CHEAT);
}

void NAV_Free(void) { navigator.Free(); }

void CNavigator::Init() {
    if (!d_altRoutes || !d_patched) NAV_CvarInit();
    Free();
}

// The lookup holds indices into the failed-edge slots, so both are reset together.
void CNavigator::Free() {
    for (CNode *node : m_nodes) delete node;
    m_nodes.clear();
    m_edgeLookup.clear();
    FreeFailedEdges();
}

// The new node has no ranks for the others yet; CalculatePaths has to run once the points and
// edges are in.
int CNavigator::AddRawPoint(vec3_t point, int flags, int radius) {
    CNode *node = new CNode;
    VectorCopy(point, node->position);
    node->flags = flags;
    node->radius = radius;
    m_nodes.push_back(node);
    return (int)m_nodes.size() - 1;
}

// Neither node is checked here, so callers must have validated both IDs.
void CNavigator::SetEdgeBothWays(int a, int b, int cost, uint8_t flags) {
    Node(a)->SetEdge(b, cost, flags);
    Node(b)->SetEdge(a, cost, flags);
}

void CNavigator::SetEdgeCost(int startID, int endID, int cost) {
    CNode *a = Node(startID), *b = Node(endID);
    if (!a || !b) return;
    // A cost of -1 asks for the distance: nodes 30 apart in x and 40 in y get cost 50.
    if (cost == -1) cost = NAV_DistanceCost(Distance(a->position, b->position));
    // Flags of 0 also clear an EDGE_FLAG_BLOCKABLE left by HardConnect.
    SetEdgeBothWays(startID, endID, cost, 0);
}

void CNavigator::HardConnect(int first, int second) {
    CNode *a = Node(first), *b = Node(second);
    if (!a || !b) return;
    trace_s tr;
    NAV_Trace(&tr, a->position, wpMins, wpMaxs, b->position, ENTITYNUM_NONE, NAV_MASK_WAYPOINT);
    const int cost = NAV_DistanceCost(Distance(a->position, b->position));
    // A blocked trace does not prevent the edge; it is still made, but marked as one that can be
    // blocked.
    const bool blocked = tr.fraction != 1.0f || tr.startsolid || tr.allsolid;
    SetEdgeBothWays(first, second, cost, blocked ? EDGE_FLAG_BLOCKABLE : 0);
}

void CNavigator::FlagAllNodes(int newFlag) {
    for (CNode *node : m_nodes) node->flags |= newFlag;
}

int CNavigator::GetNodePosition(int nodeID, vec3_t out) {
    CNode *node = Node(nodeID);
    if (!node) return 0;
    // A null out is allowed, which turns the call into a test that the node exists.
    if (out) VectorCopy(node->position, out);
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

int CNavigator::GetNodeRadius(int nodeID) {
    CNode *node = Node(nodeID);
    return node ? node->radius : 0;
}

kboolean CNavigator::NodesAreNeighbors(int startID, int endID) {
    CNode *node = Node(startID);
    if (!node || startID == endID) return kfalse;
    return node->EdgeTo(endID) ? ktrue : kfalse;
}

// ---- the services, with an empty world's answers for unfilled slots ----

void NAV_Trace(trace_s *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs,
               const vec3_t end, int passEntityNum, int contentmask) {
    if (nav_services.Trace) {
        nav_services.Trace(tr, start, mins, maxs, end, passEntityNum, contentmask);
        return;
    }
    // With no server trace the move reaches its end unobstructed; the zeroed startsolid and
    // allsolid matter because callers test them beside fraction.
    memset(tr, 0, sizeof(*tr));
    tr->fraction = 1.0f;
    tr->entityNum = ENTITYNUM_NONE;
    VectorCopy(end, tr->endpos);
}

bool NAV_InPVS(const vec3_t a, const vec3_t b) {
    return nav_services.InPVS ? nav_services.InPVS(a, b) != 0 : true;
}

sharedEntity_s *NAV_Entity(int num) {
    if (num < 0 || num >= MAX_GENTITIES || !nav_services.GentityNum) return nullptr;
    return nav_services.GentityNum(num);
}

int NAV_Time(void) { return nav_services.Time ? nav_services.Time() : 0; }

bool NAV_ClearPath(sharedEntity_s *ent, const vec3_t point, int clipmask, int okToHitEnt) {
    // Unlike the trace default, a missing callback here means the path is not clear.
    if (!nav_services.ClearPathToPoint) return false;
    vec3_t p;
    VectorCopy(point, p);
    return nav_services.ClearPathToPoint(ent->s.number, ent->r.mins, ent->r.maxs, p, clipmask,
                                         okToHitEnt) != 0;
}

bool NAV_Ask(int (*judgement)(int), int entityNum) { return judgement && judgement(entityNum) != 0; }

bool NAV_AltRoutes(void) { return d_altRoutes && d_altRoutes->integer; }
bool NAV_Patched(void) { return d_patched && d_patched->integer; }
