// Rank tables and the route queries on them: the heap's tie order, next hops
// with and without a rejected neighbour, route costs, connectivity, projected
// nodes, routes around a failed edge, the debug walk's texts, and the
// expansion queue with its step.
#include "navigation/nav_local.h"
#include "tests/navigation/nav_fixture.h"
#include "tests/support/capture.h"

using namespace navtest;
using corvane_test::NavFile;
using corvane_test::WriteNav;

namespace {

struct StarCase {
    int leaves;
    std::vector<int> hubRanks;  // the hub's table: hub, then the leaves in edge order
};

}  // namespace

// Equal costs leave the order to the heap: the hole of a pop goes to the
// right child on ties, and the last record is placed in it.
TEST_F(NavTest, StarsOfEqualLeavesRankInTheHeapsTieOrder) {
    const float dirs[5][3] = {{100, 0, 0}, {0, 100, 0}, {-100, 0, 0}, {0, -100, 0}, {0, 0, 100}};
    const StarCase cases[] = {
        {3, {0, 1, 2, 3}},
        {4, {0, 1, 3, 2, 4}},
        {5, {0, 1, 4, 2, 5, 3}},
    };
    for (const StarCase &c : cases) {
        SCOPED_TRACE(c.leaves);
        navigator.Free();
        Add(0, 0, 0);
        for (int i = 0; i < c.leaves; i++) navigator.HardConnect(0, Add(dirs[i][0], dirs[i][1], dirs[i][2]));
        navigator.CalculatePaths(ktrue);
        EXPECT_EQ(Ranks(0), c.hubRanks);
        navigator.CalculatePaths(ktrue);
        EXPECT_EQ(Ranks(0), c.hubRanks);
    }
}

// Hub 0 with leaves 1, 2, 3 that all reach goal 4, nearest first.
class Hub : public NavTest {
protected:
    void SetUp() override {
        NavTest::SetUp();
        Add(0, 300, 0);
        navigator.HardConnect(0, Add(100, 300, 0));
        navigator.HardConnect(0, Add(0, 400, 0));
        navigator.HardConnect(0, Add(-100, 300, 0));
        Add(150, 400, 0);
        for (int leaf = 1; leaf <= 3; leaf++) navigator.HardConnect(leaf, 4);
        Add(400, 400, 0);  // 5: on its own
        navigator.CalculatePaths(ktrue);
    }
};

TEST_F(Hub, NextHopPassesOverTheRejectedNeighbourAndEveryOneRankedNoBetter) {
    EXPECT_EQ(Ranks(4), (std::vector<int>{3, 1, 2, 4, 0, -1}));  // the hub through leaf 1 before leaf 3
    struct {
        int start, goal, reject, hop;
    } const cases[] = {
        {0, 4, -1, 1}, {0, 4, 1, 2}, {0, 4, 2, 3}, {0, 4, 3, -1}, {0, 4, 5, 1},  // 5 is no neighbour
        {1, 4, -1, 4}, {0, 0, -1, 0}, {0, 5, -1, -1}, {5, 0, -1, -1}, {0, 6, -1, -1}, {-1, 4, -1, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(navigator.GetBestNode(c.start, c.goal, c.reject), c.hop)
            << c.start << " -> " << c.goal << " rejecting " << c.reject;
}

TEST_F(Hub, PathCostConnectivityAndEdgeCost) {
    EXPECT_EQ(navigator.GetPathCost(0, 4), 100 + 111);  // via leaf 1: 100, then (50, 100) rounded down
    EXPECT_EQ(navigator.GetPathCost(4, 4), 0);
    EXPECT_EQ(navigator.GetPathCost(0, 5), NAV_NULL_COST);
    EXPECT_EQ(navigator.GetPathCost(5, 0), NAV_NULL_COST);
    EXPECT_EQ(navigator.GetPathCost(0, 9), NAV_NULL_COST);
    EXPECT_TRUE(navigator.Connected(0, 4));
    EXPECT_TRUE(navigator.Connected(5, 5));
    EXPECT_FALSE(navigator.Connected(0, 5));
    EXPECT_FALSE(navigator.Connected(5, 0));
    EXPECT_FALSE(navigator.Connected(-1, 0));
    const int a = Add(150, 0, 0), behindPillar = Add(260, 0, 0), open = Add(260, 300, 0);
    EXPECT_EQ(navigator.GetEdgeCost(a, behindPillar), NAV_NULL_COST);
    EXPECT_EQ(navigator.GetEdgeCost(0, open), 260);
    EXPECT_EQ(navigator.GetEdgeCost(0, 99), NAV_NULL_COST);
    EXPECT_EQ(navigator.GetEdgeCost(navigator.NodeAt(a), navigator.NodeAt(behindPillar)), NAV_NULL_COST);
    EXPECT_EQ(navigator.GetEdgeCost(navigator.NodeAt(0), navigator.NodeAt(open)), 260);
    EXPECT_EQ(navigator.GetEdgeCost(nullptr, navigator.NodeAt(0)), NAV_NULL_COST);
    EXPECT_EQ(navigator.GetNodeNumEdges(a), 0);  // nothing changes
}

TEST_F(Hub, ProjectedNodeIsTheNeighbourMostAhead) {
    vec3_t up = {0, 300, 50}, aheadOfSecond = {50, 360, 0}, behindFirst = {-10, 200, 0};
    EXPECT_EQ(navigator.GetProjectedNode(up, 0), -1);
    EXPECT_EQ(navigator.GetProjectedNode(aheadOfSecond, 0), 2);
    EXPECT_EQ(navigator.GetProjectedNode(behindFirst, 0), 3);
    EXPECT_EQ(navigator.GetProjectedNode(up, 5), -1);
    EXPECT_EQ(navigator.GetProjectedNode(up, -1), -1);
}

// A failed edge costs NAV_NULL_COST both ways; the alternative route skips
// it while the ranks are stale, and only with d_altRoutes.
TEST_F(NavTest, AlternativeRouteGoesAroundAFailedEdge) {
    Add(0, 300, 0);    // 0
    Add(100, 300, 0);  // 1
    Add(200, 300, 0);  // 2: the goal
    Add(0, 400, 0);    // 3
    Add(200, 400, 0);  // 4
    navigator.HardConnect(0, 1);
    navigator.HardConnect(1, 2);
    navigator.HardConnect(0, 3);
    navigator.HardConnect(3, 4);
    navigator.HardConnect(4, 2);
    navigator.CalculatePaths(ktrue);
    int cost = -1;
    EXPECT_EQ(navigator.GetBestNodeAltRoute(0, 2, &cost, -1), 1);
    EXPECT_EQ(cost, 200);

    navigator.AddFailedEdge(9, 0, 1);
    EXPECT_EQ(Cost(0, 1), NAV_NULL_COST);
    EXPECT_EQ(Cost(1, 0), NAV_NULL_COST);
    for (int n = 0; n < 5; n++) EXPECT_TRUE(Flags(n) & NODE_FLAG_RANKS_STALE);
    EXPECT_EQ(navigator.GetBestNodeAltRoute(0, 2, &cost, -1), 1);  // d_altRoutes off
    EXPECT_EQ(cost, NAV_NULL_COST + 100);
    SetCheat("d_altRoutes", "1");
    EXPECT_EQ(navigator.GetBestNodeAltRoute(0, 2, &cost, -1), 3);
    EXPECT_EQ(cost, 100 + 300);
    EXPECT_EQ(navigator.GetBestNodeAltRoute(0, 2, -1), 3);
    EXPECT_TRUE(navigator.RouteBlocked(0, 1, 2, NAV_NULL_COST));
    EXPECT_FALSE(navigator.RouteBlocked(0, 3, 2, NAV_NULL_COST));
    EXPECT_FALSE(navigator.RouteBlocked(1, 2, 2, 0));
    // The start and goal being one node is a route unless that node's own edge failed.
    cost = -5;
    EXPECT_EQ(navigator.GetBestNodeAltRoute(2, 2, &cost, -1), 2);
    EXPECT_EQ(cost, -5);
    navigator.AddFailedEdge(9, 2, 2);
    EXPECT_EQ(navigator.GetBestNodeAltRoute(2, 2, &cost, -1), -1);

    navigator.CalculatePaths(ktrue);
    EXPECT_FALSE(Flags(0) & NODE_FLAG_RANKS_STALE);
}

// Ranks from a file decide a route walk exactly: a neighbour the goal never
// reached ends it, whatever the other neighbours offer.
TEST_F(NavTest, RouteWalksFollowTheLoadedRanks) {
    NavFile f;
    f.nodes.resize(4);
    f.nodes[0].edges = {{1, 10}, {2, 10}};
    f.nodes[1].edges = {{0, 10}, {3, 10}};
    f.nodes[2].edges = {{0, 10}, {3, 10}};
    f.nodes[3].edges = {{1, 10}, {2, 10}};
    f.RankByHops();
    f.nodes[3].ranks = {3, 1, -1, 0};
    WriteNavFile("ranks", WriteNav(f));
    ASSERT_TRUE(navigator.Load("ranks", 0));
    EXPECT_EQ(navigator.GetPathCost(0, 3), NAV_NULL_COST);
    EXPECT_EQ(navigator.GetPathCost(1, 3), 10);
    EXPECT_TRUE(navigator.Connected(0, 3));
    EXPECT_EQ(navigator.GetBestNode(0, 3, -1), 1);
}

TEST_F(NavTest, ShowPathPrintsOnlyItsTwoMessages) {
    // 0 - 1 and a lone 2; then a goal whose loaded ranks send the walk round 0 and 1.
    NavFile f;
    f.nodes.resize(3);
    f.nodes[0].edges = {{1, 10}};
    f.nodes[1].edges = {{0, 10}};
    f.RankByHops();
    WriteNavFile("show", WriteNav(f));
    ASSERT_TRUE(navigator.Load("show", 0));
    {
        corvane_test::PrintCapture capture;
        navigator.ShowPath(0, 1);
        navigator.ShowPath(0, 0);
        navigator.ShowPath(0, 7);
        EXPECT_EQ(capture.text(), "");
    }
    {
        corvane_test::PrintCapture capture;
        navigator.ShowPath(0, 2);
        EXPECT_EQ(capture.text(), "No connection possible between node 0 and 2\n");
    }
    f.nodes[2].ranks = {1, 2, 0};
    WriteNavFile("show", WriteNav(f));
    ASSERT_TRUE(navigator.Load("show", 0));
    corvane_test::PrintCapture capture;
    navigator.ShowPath(0, 2);
    EXPECT_EQ(capture.text(), "Potential Run-away path!\n");
}

std::vector<int> PopOrder(CPriorityQueue &q) {
    std::vector<int> ids;
    while (!q.Empty()) ids.push_back(q.Pop().ID);
    return ids;
}

// A record whose cost fell moves up to where its new cost belongs, and the
// heap stays ordered; Find names a queued node only.
TEST(NavQueue, FindAndUpdateMoveALoweredRecordUp) {
    struct {
        int node;
        int64_t newCost;
        std::vector<int> order;
    } const cases[] = {
        {1, 10, {1, 4, 3, 2}},   // the last leaf to the root
        {1, 25, {4, 1, 3, 2}},   // half-way up
        {2, 25, {4, 2, 3, 1}},   // below a cheaper parent: it stays
        {4, 20, {4, 3, 2, 1}},   // the root, unchanged
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.node);
        CPriorityQueue q;
        for (int id = 1; id <= 4; id++) q.Push({id, id, 60 - 10 * id});  // costs 50, 40, 30, 20
        EXPECT_EQ(q.Find(9), nullptr);
        CEdge *record = q.Find(c.node);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->ID, c.node);
        record->cost = c.newCost;
        q.Update(record);
        CEdge outside{7, 7, 0};
        q.Update(&outside);
        q.Update(nullptr);
        EXPECT_EQ(PopOrder(q), c.order);
        EXPECT_EQ(q.Find(c.node), nullptr);
    }
}

// One expansion step queues each neighbour not yet visited once, at the
// accumulated cost plus its edge, and marks it; IDs outside the marks are
// passed over.
TEST(NavQueue, AddNodeEdgesQueuesUnvisitedNeighboursAndMarksThem) {
    CNode node;
    node.edges = {{1, 5, 0}, {2, 7, 0}, {3, 9, 0}, {1, 4, 0}, {9, 1, 0}, {-1, 1, 0}};
    struct {
        int firstHop;
        std::vector<std::pair<int, int>> queued;  // (ID, first hop) in pop order
    } const cases[] = {{6, {{1, 6}, {3, 6}}}, {-1, {{1, 1}, {3, 3}}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.firstHop);
        CPriorityQueue q;
        std::vector<uint8_t> visited = {0, 0, 1, 0};
        AddNodeEdges(node, 100, c.firstHop, q, visited);
        EXPECT_EQ(visited, (std::vector<uint8_t>{0, 1, 1, 1}));
        std::vector<std::pair<int, int>> queued;
        std::vector<int64_t> costs;
        while (!q.Empty()) {
            CEdge e = q.Pop();
            queued.push_back({e.ID, e.firstHop});
            costs.push_back(e.cost);
        }
        EXPECT_EQ(queued, c.queued);
        EXPECT_EQ(costs, (std::vector<int64_t>{105, 109}));
    }
}
