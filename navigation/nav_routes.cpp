// Rank tables and the route queries built on them. No query searches: a
// route is followed hop by hop to the neighbour the goal's table ranks best.
#include "navigation/nav_local.h"

#include "common/common.h"
#include "common/k_math.h"

// Append, then move up while the parent's cost is strictly greater.
void CPriorityQueue::Push(const CEdge &e) {
    m_heap.push_back(e);
    // Among equal costs the new record stays below its parent, because SiftUp stops on a tie.
    SiftUp((int)m_heap.size() - 1);
}

// Take the root; move the hole down to a leaf, at each level into the child
// of smaller cost (the right one on equal costs); place the former last
// record in the hole and move it up.
CEdge CPriorityQueue::Pop() {
    CEdge top = m_heap[0];
    CEdge last = m_heap.back();
    m_heap.pop_back();
    const int size = (int)m_heap.size();
    // The removed record was the only one, so there is no hole to fill.
    if (size == 0) return top;
    int hole = 0;
    for (;;) {
        int left = 2 * hole + 1, right = left + 1;
        if (left >= size) break;
        int child = left;
        // On a tie the right child rises: children both costing 7 send the one at 2 * hole + 2 up.
        // Changing this to a strict test would change ranks.
        if (right < size && m_heap[right].cost <= m_heap[left].cost) child = right;
        m_heap[hole] = m_heap[child];
        hole = child;
    }
    // The hole went down without looking at last, so last may be cheaper than its new parent.
    // Costs 1, 10, 2, 11, 12, 20, 3: popping 1 lifts 2 and then 20, leaving 3 beneath 20; SiftUp
    // swaps them and stops under 2.
    m_heap[hole] = last;
    SiftUp(hole);
    return top;
}

CEdge *CPriorityQueue::Find(int nodeID) {
    for (CEdge &e : m_heap)
        if (e.ID == nodeID) return &e;
    return nullptr;
}

void CPriorityQueue::Update(CEdge *record) {
    if (m_heap.empty() || record < m_heap.data() || record >= m_heap.data() + m_heap.size()) return;
    // Only upward movement is done, so a record whose cost grew would break the heap order.
    SiftUp((int)(record - m_heap.data()));
}

void CPriorityQueue::SiftUp(int i) {
    // The record is held aside while dearer parents shift down, then written once where it
    // belongs.
    CEdge e = m_heap[i];
    while (i > 0) {
        int parent = (i - 1) / 2;
        if (m_heap[parent].cost <= e.cost) break;
        m_heap[i] = m_heap[parent];
        i = parent;
    }
    m_heap[i] = e;
}

void AddNodeEdges(const CNode &node, int64_t addDist, int firstHop, CPriorityQueue &queue,
                  std::vector<uint8_t> &visited) {
    for (const CNode::edge_s &e : node.edges) {
        if (e.ID < 0 || e.ID >= (int)visited.size() || visited[e.ID]) continue;
        visited[e.ID] = 1;
        // The cost is summed in 64 bits, so long chains of int edge costs do not overflow while
        // they are queued.
        queue.Push({e.ID, firstHop == -1 ? e.ID : firstHop, addDist + e.cost});
    }
}

namespace {

// Reused between tables: the queue and the visited marks.
CPriorityQueue queue;
// File-wide scratch state: two CalculatePath runs must not overlap, and each resets both before
// use.
std::vector<uint8_t> visited;

}  // namespace

void CNavigator::CalculatePaths(kboolean skipCombatPoints) {
    // One rank per pair of nodes: 1000 nodes hold 1,000,000 ranks.
    for (CNode *node : m_nodes) node->ranks.assign(m_nodes.size(), -1);
    for (int i = 0; i < (int)m_nodes.size(); i++) CalculatePath(i);
    // Called after the tables are filled, so the callback can already use ranks, but before
    // pathsCalculated is set.
    if (!skipCombatPoints && NAV_Services().FindCombatPointWaypoints) NAV_Services().FindCombatPointWaypoints();
    pathsCalculated = ktrue;
}

// A node is marked when it is first pushed, so each node is queued once, with
// the cost of the first way it was found.
void CNavigator::CalculatePath(int nodeID) {
    CNode *start = Node(nodeID);
    if (!start) return;
    const int count = (int)m_nodes.size();
    start->ranks.assign(count, -1);
    visited.assign(count, 0);
    queue.Clear();
    // Marking the start keeps its neighbours' return edges from queuing it, so its rank stays 0.
    visited[nodeID] = 1;
    start->ranks[nodeID] = 0;
    AddNodeEdges(*start, 0, -1, queue, visited);
    int counter = 1;
    while (!queue.Empty()) {
        CEdge popped = queue.Pop();
        // A rank is the order of popping, not a cost. With edges A-B of 5, A-C of 3 and C-D of 1,
        // A's table gives C 1, D 2 (cost 4) and B 3. Nodes never reached keep -1.
        start->ranks[popped.ID] = counter++;
        AddNodeEdges(*m_nodes[popped.ID], popped.cost, popped.firstHop, queue, visited);
    }
    start->flags &= ~NODE_FLAG_RANKS_STALE;
}

// Reads the goal's table, not the start's: a neighbour with a lower rank there was reached sooner
// from the goal. A direct edge to the goal wins at once, even if it is the rejected one.
int CNavigator::GetBestNode(int startID, int endID, int rejectID) {
    CNode *start = Node(startID), *goal = Node(endID);
    if (!start || !goal) return -1;
    if (startID == endID) return endID;
    if (start->edges.empty()) return -1;
    // The rejected neighbour and every one ranked no better are passed over.
    int threshold = 0;
    // Only ranks above the rejected one stay eligible. If it has rank 4, neighbours at 1 to 4 are
    // skipped and the lowest rank from 5 up is taken, so repeated calls can move on to the next
    // choice.
    if (rejectID != -1 && start->EdgeTo(rejectID)) threshold = goal->Rank(rejectID);
    int best = -1, bestRank = NAV_NULL_COST;
    for (const CNode::edge_s &e : start->edges) {
        if (e.ID == endID) return endID;
        int rank = goal->Rank(e.ID);
        if (rank > threshold && rank < bestRank) {
            best = e.ID;
            bestRank = rank;
        }
    }
    return best;
}

// Ranks at or above this are never stepped to by a route-cost walk.
#define NAV_ROUTE_RANK_LIMIT 131072

// The rank-guided walk's cost from a node to the goal.
int CNavigator::RouteCost(const CNode *start, int startID, int endID) const {
    const CNode *goal = Node(endID);
    if (!start || !goal || start->edges.empty()) return NAV_NULL_COST;
    if (startID == endID) return 0;
    int64_t sum = 0;
    const CNode *current = start;
    for (int hop = 0; hop < NAV_MAX_ROUTE_HOPS; hop++) {
        const CNode::edge_s *next = nullptr;
        int nextRank = NAV_ROUTE_RANK_LIMIT;
        for (const CNode::edge_s &e : current->edges) {
            // An edge to the goal ends the walk as soon as the scan meets it, whatever the ranks
            // of the other neighbours.
            if (e.ID == endID) return NAV_SaturatedCost(sum + e.cost);
            int rank = goal->Rank(e.ID);
            // A neighbour the goal's table never reached voids the route, unless an edge to the
            // goal came earlier in the list.
            if (rank == -1) return NAV_NULL_COST;
            if (rank < nextRank) {
                next = &e;
                nextRank = rank;
            }
        }
        if (!next) return NAV_NULL_COST;
        sum += next->cost;
        current = Node(next->ID);
        if (!current) return NAV_NULL_COST;
        if (next->ID == endID) return NAV_SaturatedCost(sum);
    }
    // The hop limit bounds the loop; a walk that uses it up returns the cost gathered so far.
    return NAV_SaturatedCost(sum);
}

int CNavigator::GetPathCost(int startID, int endID) {
    if (!Node(endID)) return NAV_NULL_COST;
    return RouteCost(Node(startID), startID, endID);
}

int CNavigator::GetEdgeCost(int startID, int endID) { return GetEdgeCost(Node(startID), Node(endID)); }

// Prices an edge that need not exist: it traces a 16-unit cube between the nodes and ignores
// stored edges and their costs. Any obstruction gives NAV_NULL_COST.
int CNavigator::GetEdgeCost(const CNode *a, const CNode *b) {
    if (!a || !b) return NAV_NULL_COST;
    static const vec3_t mins = {-8, -8, -8}, maxs = {8, 8, 8};
    trace_s tr;
    NAV_Trace(&tr, a->position, mins, maxs, b->position, ENTITYNUM_NONE, NAV_MASK_SOLID);
    if (tr.fraction < 1.0f || tr.startsolid || tr.allsolid) return NAV_NULL_COST;
    return NAV_DistanceCost(Distance(a->position, b->position));
}

kboolean CNavigator::Connected(int startID, int endID) {
    CNode *start = Node(startID), *goal = Node(endID);
    if (!start || !goal) return kfalse;
    if (startID == endID) return ktrue;
    // One neighbour in the goal's table is enough, since a rank other than -1 means the expansion
    // from the goal got there.
    for (const CNode::edge_s &e : start->edges)
        if (e.ID == endID || goal->Rank(e.ID) != -1) return ktrue;
    return kfalse;
}

int CNavigator::GetProjectedNode(vec3_t origin, int nodeID) {
    CNode *node = Node(nodeID);
    if (!node || node->edges.empty()) return -1;
    vec3_t toPoint;
    VectorSubtract(origin, node->position, toPoint);
    VectorNormalize(toPoint);
    int best = -1;
    // Both vectors are unit length, so the dot product is the cosine of the angle between them.
    // Starting at 0 rules out edges at 90 degrees or more; edges at 30 and 80 degrees score about
    // 0.87 and 0.17, and the first wins.
    float bestDot = 0;
    for (const CNode::edge_s &e : node->edges) {
        CNode *neighbour = Node(e.ID);
        if (!neighbour) continue;
        vec3_t dir;
        VectorSubtract(neighbour->position, node->position, dir);
        VectorNormalize(dir);
        float dot = DotProduct(dir, toPoint);
        if (dot > bestDot) {
            bestDot = dot;
            best = e.ID;
        }
    }
    return best;
}

int CNavigator::GetBestNodeAltRoute(int startID, int endID, int *pathCost, int rejectID) {
    CNode *start = Node(startID);
    if (m_nodes.empty() || !start || !Node(endID)) return -1;
    const bool alt = NAV_AltRoutes();
    if (startID == endID) {
        if (alt && EdgeFailed(startID, startID) != -1) return -1;
        return startID;
    }
    int discard;
    // Lets the rest of the function write the cost without testing for null.
    if (!pathCost) pathCost = &discard;
    *pathCost = 0;
    if (start->edges.empty()) {
        *pathCost = NAV_NULL_COST;
        return -1;
    }
    int baseline = NAV_NULL_COST;
    // With a rejected neighbour, only neighbours whose onward cost is strictly below the start's
    // own route cost qualify: at a baseline of 300, one costing 300 is skipped. Otherwise the
    // baseline only removes neighbours with no route.
    if (rejectID != -1 && start->EdgeTo(rejectID)) baseline = GetPathCost(startID, endID);
    int best = NAV_NULL_COST, result = -1, resultCost = NAV_NULL_COST;
    for (const CNode::edge_s &e : start->edges) {
        const int neighbourCost = RouteCost(Node(e.ID), e.ID, endID);
        if (neighbourCost >= baseline) continue;
        if (e.ID == endID) {
            if (alt && EdgeFailed(startID, endID) != -1) continue;
            *pathCost = e.cost;
            return endID;
        }
        // Neighbours compete on the cost from them onward; the edge leading to them is added only
        // to the cost reported.
        if (neighbourCost >= best) continue;
        // Runs after the cost tests because RouteBlocked walks the graph, and only when alternate
        // routes are on.
        if (alt && (EdgeFailed(startID, e.ID) != -1 || RouteBlocked(startID, e.ID, endID, baseline)))
            continue;
        best = neighbourCost;
        result = e.ID;
        resultCost = NAV_SaturatedCost((int64_t)e.cost + neighbourCost);
    }
    *pathCost = resultCost;
    return result;
}

int CNavigator::GetBestNodeAltRoute(int startID, int endID, int rejectID) {
    int cost;
    return GetBestNodeAltRoute(startID, endID, &cost, rejectID);
}

// The budget only falls, so the walk ends.
kboolean CNavigator::RouteBlocked(int startID, int testEdgeID, int endID, int rejectRank) {
    if (EdgeFailed(startID, testEdgeID) != -1) return ktrue;
    if (testEdgeID == endID) return kfalse;
    const CNode *goal = Node(endID);
    if (!goal) return ktrue;
    int previous = startID, current = testEdgeID, budget = rejectRank;
    for (;;) {
        const CNode *node = Node(current);
        if (!node) return ktrue;
        int candidate = -1;
        for (const CNode::edge_s &e : node->edges) {
            // Skipping failed edges before the goal test means a failed last edge does not count
            // as arrival.
            if (e.ID == previous || e.ID == startID || EdgeFailed(current, e.ID) != -1) continue;
            if (e.ID == endID) return kfalse;
            int rank = goal->Rank(e.ID);
            // Lowering the budget during the scan leaves the lowest rank as candidate: from 9,
            // neighbours ranked 7, 8 and 3 pick 7, skip 8, then pick 3. The next node must then
            // beat 3.
            if (rank >= 0 && rank < budget) {
                candidate = e.ID;
                budget = rank;
            }
        }
        if (candidate == -1) return ktrue;
        previous = current;
        current = candidate;
    }
}

void CNavigator::ShowNodes() {}
void CNavigator::ShowEdges() {}

void CNavigator::ShowPath(int start, int end) {
    const CNode *goal = Node(end);
    if (!Node(start) || !goal || start == end) return;
    int current = start;
    for (int hops = 0; current != end; hops++) {
        if (hops == NAV_MAX_SHOWPATH_HOPS) {
            Com_Printf("Potential Run-away path!\n");
            return;
        }
        int next = -1, nextRank = INT32_MAX;
        for (const CNode::edge_s &e : Node(current)->edges) {
            // Passing over missing neighbours keeps Node(current) non-null on the next hop.
            if (!Node(e.ID)) continue;
            if (e.ID == end) {
                next = end;
                break;
            }
            int rank = goal->Rank(e.ID);
            if (rank > 0 && rank < nextRank) {
                next = e.ID;
                nextRank = rank;
            }
        }
        if (next == -1) {
            Com_Printf("No connection possible between node %d and %d\n", start, end);
            return;
        }
        current = next;
    }
}
