// How a character enters the graph: its failed nodes and their recheck, the
// path-check cache, the nearest usable node and the best path between two
// entities, with the game's clear-path answers scripted.
#include "tests/navigation/nav_fixture.h"

using namespace navtest;

namespace {

sharedEntity_s &Ent(int n, float x, float y, float z) {
    sharedEntity_s &e = Entities()[n];
    VectorSet(e.r.currentOrigin, x, y, z);
    VectorSet(e.r.mins, -15, -15, -24);
    VectorSet(e.r.maxs, 15, 15, 40);
    return e;
}

std::vector<int> Failed(const sharedEntity_s &e) { return std::vector<int>(e.failedNodes, e.failedNodes + 8); }

}  // namespace

TEST_F(NavTest, NineFailedNodesKeepTheLastEightAndScheduleOneRecheck) {
    sharedEntity_s &e = Ent(3, 0, 0, 0);
    for (int n = 0; n < 9; n++) {
        navigator.AddFailedNode(&e, n * 10);
        Clock() += 100;
    }
    EXPECT_EQ(Failed(e), (std::vector<int>{11, 21, 31, 41, 51, 61, 71, 81}));
    EXPECT_EQ(e.failedNodesRecheckTime, 10000 + 5000);
    navigator.AddFailedNode(&e, 30);  // already there
    EXPECT_EQ(Failed(e)[0], 11);
    EXPECT_TRUE(navigator.NodeFailed(&e, 80));
    EXPECT_FALSE(navigator.NodeFailed(&e, 0));
    EXPECT_FALSE(navigator.NodeFailed(&e, -1));
    sharedEntity_s &fresh = Ent(4, 0, 0, 0);
    EXPECT_FALSE(navigator.NodeFailed(&fresh, -1));  // -1 is not an empty place
    navigator.AddFailedNode(&fresh, -1);
    EXPECT_EQ(fresh.failedNodesRecheckTime, 0);
}

// Node 0: no clear path; node 1: clear, and clear of bodies too; node 2:
// clear but a body stands there, so it stays failed; node 9 does not exist.
TEST_F(NavTest, CheckFailedNodesWaitsForItsTimeThenKeepsOnlyNodesABodyBlocks) {
    sharedEntity_s &e = Ent(3, 0, 300, 0);
    EXPECT_EQ(navigator.CheckFailedNodes(&e), 0);  // no nodes
    for (int i = 0; i < 3; i++) Add(100.0f * i, 300, 0);
    EXPECT_EQ(navigator.CheckFailedNodes(&e), 0);  // nothing scheduled
    for (int n : {0, 1, 2, 9}) navigator.AddFailedNode(&e, n);
    EXPECT_EQ(navigator.CheckFailedNodes(&e), 15000);
    Clock() = 15000;
    EXPECT_EQ(navigator.CheckFailedNodes(&e), 15000);
    EXPECT_TRUE(Game().calls.empty());

    Game().clearPath = [](int, const float *p, int mask, int) {
        if (mask == 0x61) return p[0] == 0 ? 0 : 1;
        return p[0] == 100 ? 1 : 0;  // bodies
    };
    Clock() = 15001;
    EXPECT_EQ(navigator.CheckFailedNodes(&e), 1);
    EXPECT_EQ(Failed(e), (std::vector<int>{0, 0, 3, 0, 0, 0, 0, 0}));
    EXPECT_GE(e.failedNodesRecheckTime, 16001);
    EXPECT_LE(e.failedNodesRecheckTime, 17001);
    for (const ExportCall &c : Game().calls) {
        EXPECT_EQ(c.exportNum, 30);
        EXPECT_EQ(c.ent, 3);
        EXPECT_EQ(c.okToHit, ENTITYNUM_NONE);
    }

    Game().clearPath = [](int, const float *, int, int) { return 0; };
    Clock() = 20000;
    EXPECT_EQ(navigator.CheckFailedNodes(&e), 0);
    EXPECT_EQ(e.failedNodesRecheckTime, 0);
    EXPECT_EQ(Failed(e), std::vector<int>(8, 0));
}

TEST_F(NavTest, CheckedNodeCacheCoversNodesBelow512) {
    navigator.SetCheckedNode(3, 7, NAV_CHECK_PASSED);
    navigator.SetCheckedNode(511, 1023, NAV_CHECK_FAILED);
    navigator.SetCheckedNode(600, 7, NAV_CHECK_PASSED);
    navigator.SetCheckedNode(3, 1024, NAV_CHECK_PASSED);
    EXPECT_EQ(navigator.CheckedNode(3, 7), NAV_CHECK_PASSED);
    EXPECT_EQ(navigator.CheckedNode(511, 1023), NAV_CHECK_FAILED);
    EXPECT_EQ(navigator.CheckedNode(600, 7), NAV_CHECK_NONE);
    EXPECT_EQ(navigator.CheckedNode(3, 1024), NAV_CHECK_NONE);
    EXPECT_EQ(navigator.CheckedNode(-1, 7), NAV_CHECK_NONE);
    navigator.SetCheckedNode(3, 7, NAV_CHECK_FAILED);
    EXPECT_EQ(navigator.CheckedNode(3, 7), NAV_CHECK_FAILED);
    CNavigator::ClearCheckedNodes();
    EXPECT_EQ(navigator.CheckedNode(3, 7), NAV_CHECK_NONE);
    EXPECT_EQ(navigator.CheckedNode(511, 1023), NAV_CHECK_NONE);
}

// Nodes 0 (0 300), 1 (100 300) and 2 (0 420) close together, and 3 far
// off at 500 -400, which 1 reaches more cheaply than 2.
class Nearby : public NavTest {
protected:
    void SetUp() override {
        NavTest::SetUp();
        Add(0, 300, 0, 20);
        Add(100, 300, 0, 20);
        Add(0, 420, 0, 20);
        Add(500, -400, 0, 20);
        navigator.HardConnect(0, 1);
        navigator.HardConnect(0, 2);
        navigator.HardConnect(1, 3);
        navigator.HardConnect(2, 3);
        navigator.CalculatePaths(ktrue);
    }
};

TEST_F(Nearby, StandingOnANodeAnswersItWithoutAskingTheGame) {
    sharedEntity_s &e = Ent(3, 95, 300, 10);
    EXPECT_EQ(navigator.GetNearestNode(&e, -1, 2, -1), 1);
    EXPECT_EQ(navigator.GetNearestNode(&e, -1, 2, 3), 1);
    EXPECT_TRUE(Game().calls.empty());
    e.r.currentOrigin[2] = 18;  // too high above it
    Game().clearPath = [](int, const float *, int, int) { return 0; };
    EXPECT_EQ(navigator.GetNearestNode(&e, -1, 2, -1), -1);
}

TEST_F(Nearby, ClearPathFailuresAreCachedAndSkipped) {
    sharedEntity_s &e = Ent(3, 40, 300, 0);
    Game().clearPath = [](int, const float *p, int mask, int okToHit) {
        EXPECT_EQ(mask, 0x1001);
        EXPECT_EQ(okToHit, ENTITYNUM_NONE);
        return p[0] == 0 ? 0 : 1;
    };
    EXPECT_EQ(navigator.GetNearestNode(&e, -1, 2, -1), 1);
    EXPECT_EQ(navigator.CheckedNode(0, 3), NAV_CHECK_FAILED);
    EXPECT_EQ(navigator.CheckedNode(1, 3), NAV_CHECK_PASSED);
    Game().calls.clear();
    EXPECT_EQ(navigator.GetNearestNode(&e, -1, 2, -1), 1);
    EXPECT_EQ(Game().Count(30), 1);  // node 0 was not asked again
    // Without the clear-path flag the nearest node is taken as it is...
    CNavigator::ClearCheckedNodes();
    EXPECT_EQ(navigator.GetNearestNode(&e, -1, 0, -1), 0);
    // ...unless the entity failed it.
    navigator.AddFailedNode(&e, 0);
    EXPECT_EQ(navigator.GetNearestNode(&e, -1, 0, -1), 1);
}

TEST_F(Nearby, WithATargetTheCandidateOfLowestRouteCostWins) {
    sharedEntity_s &e = Ent(3, 20, 360, 0);  // nearest 0, then 2, then 1
    EXPECT_EQ(navigator.GetNearestNode(&e, -1, 0, 3), 1);
    EXPECT_EQ(navigator.GetNearestNode(&e, -1, 0, 99), -1);
}

TEST_F(Nearby, FromTheLastNodeANearerClearNeighbourIsTaken) {
    sharedEntity_s &e = Ent(3, 90, 310, 0);
    EXPECT_EQ(navigator.GetNearestNode(&e, 0, 0, -1), 1);
    EXPECT_EQ(navigator.CheckedNode(1, 3), NAV_CHECK_PASSED);
    Game().clearPath = [](int, const float *p, int, int) { return p[0] == 0 ? 1 : 0; };
    CNavigator::ClearCheckedNodes();
    EXPECT_EQ(navigator.GetNearestNode(&e, 0, 0, -1), 0);
    EXPECT_EQ(navigator.CheckedNode(1, 3), NAV_CHECK_FAILED);
}

// A chain 0 - 1 - 2 - 3, 600 apart: the entity is near 0 alone, the goal
// entity near 3 alone.
class FarChain : public NavTest {
protected:
    void SetUp() override {
        NavTest::SetUp();
        Add(-400, 400, 0);
        Add(-400, -200, 0);
        Add(300, -200, 0);
        Add(300, 400, 0);
        for (int i = 0; i < 3; i++) navigator.HardConnect(i, i + 1);
        navigator.CalculatePaths(ktrue);
        Ent(3, -400, 370, 0);  // outside node 0's radius
        Ent(4, 300, 430, 0);
    }
    sharedEntity_s &e = Entities()[3], &goal = Entities()[4];
};

TEST_F(FarChain, BestPathBetweenEntitiesGivesTheFirstHopAndBothWaypoints) {
    for (const char *alt : {"0", "1"}) {
        SCOPED_TRACE(alt);
        SetCheat("d_altRoutes", alt);
        CNavigator::ClearCheckedNodes();
        EXPECT_EQ(navigator.GetBestPathBetweenEnts(&e, &goal, 0), 1);
        EXPECT_EQ(e.navWaypoint, 0);
        EXPECT_EQ(goal.navWaypoint, 3);
    }
    // The clear-path tests: each entity may hit the other on the way.
    SetCheat("d_altRoutes", "0");
    CNavigator::ClearCheckedNodes();
    Game().clearPath = [](int ent, const float *, int mask, int okToHit) {
        EXPECT_EQ(mask, 0x1001);
        EXPECT_EQ(okToHit, ent == 3 ? 4 : 3);
        return 1;
    };
    EXPECT_EQ(navigator.GetBestPathBetweenEnts(&e, &goal, 2), 1);
    EXPECT_EQ(Game().Count(30), 2);
    EXPECT_EQ(navigator.CheckedNode(0, 3), NAV_CHECK_PASSED);
    EXPECT_EQ(navigator.CheckedNode(3, 4), NAV_CHECK_PASSED);
    // A start the entity cannot reach leaves it no route.
    CNavigator::ClearCheckedNodes();
    Game().clearPath = [](int ent, const float *, int, int) { return ent == 3 ? 0 : 1; };
    EXPECT_EQ(navigator.GetBestPathBetweenEnts(&e, &goal, 2), -1);
    EXPECT_EQ(e.navWaypoint, -1);
    EXPECT_EQ(goal.navWaypoint, -1);
    EXPECT_EQ(navigator.CheckedNode(0, 3), NAV_CHECK_FAILED);

    navigator.Free();
    EXPECT_EQ(navigator.GetBestPathBetweenEnts(&e, &goal, 0), -1);
}

// With d_altRoutes a stale table is recalculated before it is used; a route
// over a failed edge is none.
TEST_F(FarChain, AlternativeRoutesRecalculateStaleTables) {
    SetCheat("d_altRoutes", "1");
    navigator.AddFailedEdge(5, 1, 2);
    EXPECT_EQ(navigator.GetBestPathBetweenEnts(&e, &goal, 0), -1);
    EXPECT_EQ(e.navWaypoint, -1);
    EXPECT_FALSE(Flags(0) & NODE_FLAG_RANKS_STALE);
    EXPECT_FALSE(Flags(3) & NODE_FLAG_RANKS_STALE);
    EXPECT_TRUE(Flags(1) & NODE_FLAG_RANKS_STALE);
    navigator.ClearAllFailedEdges();
    EXPECT_EQ(navigator.GetBestPathBetweenEnts(&e, &goal, 0), 1);
}

// The two judgements go to the game as they are asked: the clear path with
// the entity's box, solid and terrain, and the entity that may be hit; the
// line of sight with the entity and the point. A null entity asks nothing.
TEST_F(NavTest, TestNodePathAndLOSAskTheGameAndPassItsAnswer) {
    sharedEntity_s &e = Ent(3, 0, 300, 0);
    vec3_t point = {40, 300, 8};
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        Game() = FakeGame();
        Game().clearPath = [answer](int, const float *, int, int) { return answer; };
        Game().clearLOS = [answer](int, const float *) { return answer; };
        EXPECT_EQ(navigator.TestNodePath(&e, 7, point), answer ? ktrue : kfalse);
        EXPECT_EQ(navigator.TestNodeLOS(&e, point), answer ? ktrue : kfalse);
        ASSERT_EQ(Game().calls.size(), 2u);
        const ExportCall &path = Game().calls[0], &los = Game().calls[1];
        EXPECT_EQ(path.exportNum, 30);
        EXPECT_EQ(path.ent, 3);
        EXPECT_EQ(path.mask, 0x1001);
        EXPECT_EQ(path.okToHit, 7);
        EXPECT_EQ(los.exportNum, 31);
        EXPECT_EQ(los.ent, 3);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(path.point[k], point[k]);
            EXPECT_EQ(los.point[k], point[k]);
        }
    }
    Game() = FakeGame();
    EXPECT_FALSE(navigator.TestNodePath(nullptr, 7, point));
    EXPECT_FALSE(navigator.TestNodeLOS(nullptr, point));
    EXPECT_TRUE(Game().calls.empty());
}
