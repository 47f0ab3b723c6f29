// Failed edges: recording, the slots and their lookup, clearing, the
// recheck with scripted traces, visibility and door answers, and the search
// for edges a door or breakable blocks.
#include "tests/navigation/nav_fixture.h"

using namespace navtest;

namespace {

// The unused state is -1 for both nodes, since 0 is a valid node ID, and ENTITYNUM_NONE for the
// blocker. All four fields are compared, so a slot that was only partly reset does not pass as
// free.
bool SlotFree(const failedEdge_e &s) {
    return s.startID == -1 && s.endID == -1 && s.checkTime == 0 && s.entID == ENTITYNUM_NONE;
}

}  // namespace

// A chain 0 - 1 - 2 - 3 along y = 300, 100 apart.
class Chain : public NavTest {
protected:
    void SetUp() override {
        NavTest::SetUp();
        // Spacing of 100 gives each edge a cost of 100. Ranks are left uncalculated here because
        // some tests need the graph before ranking; the others call CalculatePaths themselves.
        for (int i = 0; i < 4; i++) Add(100.0f * i, 300, 0);
        for (int i = 0; i < 3; i++) navigator.HardConnect(i, i + 1);
    }
};

TEST_F(Chain, AddFailedEdgeIgnoresWhatItCannotRecord) {
    navigator.CalculatePaths(ktrue);
    // Each refused call breaks one rule: a blocker below and at the end of the entity range, then
    // node 4, one past the last of 0 to 3, then node -1.
    navigator.AddFailedEdge(-1, 0, 1);
    navigator.AddFailedEdge(MAX_GENTITIES, 0, 1);
    navigator.AddFailedEdge(5, 0, 4);
    navigator.AddFailedEdge(5, -1, 0);
    SetCheat("d_patched", "1");
    navigator.AddFailedEdge(5, 2, 2);
    for (int s = 0; s < MAX_FAILED_EDGES; s++) EXPECT_TRUE(SlotFree(navigator.FailedEdgeSlot(s)));
    // Ranks exist here, so an accepted failure on 0 - 1 would have raised this cost to
    // NAV_NULL_COST. An unchanged 100 shows that the bad blocker numbers were refused before the
    // edge was touched.
    EXPECT_EQ(Cost(0, 1), 100);
    SetCheat("d_patched", "0");
    navigator.AddFailedEdge(5, 2, 2);  // a node to itself, allowed without d_patched
    EXPECT_EQ(navigator.EdgeFailed(2, 2), 0);
}

TEST_F(Chain, AddFailedEdgeFillsTheFirstFreeSlotAndChangesCostsOnlyOnceRanksExist) {
    navigator.AddFailedEdge(5, 1, 0);
    // This is a reference into the navigator, not a copy, so the checks after the second
    // AddFailedEdge see what that call changed.
    const failedEdge_e &slot = navigator.FailedEdgeSlot(0);
    EXPECT_EQ(slot.startID, 1);
    EXPECT_EQ(slot.endID, 0);
    // The fixture sets the clock to 10000, so the first recheck falls 1000 to 2000 ms after the
    // failure is recorded.
    EXPECT_GE(slot.checkTime, 11000);
    EXPECT_LE(slot.checkTime, 12000);
    EXPECT_EQ(slot.entID, 5);
    EXPECT_EQ(Cost(0, 1), 100);  // no ranks yet: the edge is left alone
    EXPECT_EQ(Flags(0), 0);
    EXPECT_EQ(navigator.EdgeFailed(0, 1), 0);

    // Either direction finds the same slot: only the blocker changes.
    const int time = slot.checkTime;
    navigator.AddFailedEdge(8, 0, 1);
    EXPECT_EQ(slot.entID, 8);
    EXPECT_EQ(slot.checkTime, time);
    EXPECT_EQ(navigator.FailedEdgeSlot(1).startID, -1);

    navigator.CalculatePaths(ktrue);
    navigator.AddFailedEdge(5, 2, 3);
    EXPECT_EQ(navigator.EdgeFailed(3, 2), 1);
    EXPECT_EQ(Cost(2, 3), NAV_NULL_COST);
    EXPECT_EQ(Cost(3, 2), NAV_NULL_COST);
    // The flag reaches nodes 0 and 1 as well, although only edge 2 - 3 failed: a changed cost can
    // alter the ranks of any node whose routes used that edge.
    for (int n = 0; n < 4; n++) EXPECT_EQ(Flags(n), NODE_FLAG_RANKS_STALE);
}

TEST_F(NavTest, ThirtyThirdFailedEdgeIsNotRecorded) {
    // The loop runs to MAX_FAILED_EDGES inclusive because a chain of 32 edges needs 33 nodes. The
    // literals 31 and 32 below rely on that constant being 32.
    for (int i = 0; i <= MAX_FAILED_EDGES; i++) Add(10.0f * i, 300, 0);
    for (int i = 0; i < MAX_FAILED_EDGES; i++) navigator.AddFailedEdge(1, i, i + 1);
    EXPECT_EQ(navigator.EdgeFailed(31, 32), 31);
    Add(400, 300, 0);
    // Both nodes are valid and the edge is new, so the only ground for refusing it is that slots 0
    // to 31 are taken.
    navigator.AddFailedEdge(1, 32, 33);
    EXPECT_EQ(navigator.EdgeFailed(32, 33), -1);
}

// Slots that started zeroed read as a failed edge 0 -> 0; slots kept from
// the last map name nodes of the next one.
TEST_F(NavTest, FailedEdgeSlotsStartFreeAndFreeingTheGraphFreesThem) {
    // Init is never called on this navigator, unlike the fixture's, so the free slots must come
    // from construction alone.
    CNavigator fresh;
    for (int s = 0; s < MAX_FAILED_EDGES; s++) EXPECT_TRUE(SlotFree(fresh.FailedEdgeSlot(s)));
    vec3_t a = {0, 300, 0}, b = {50, 300, 0};
    fresh.AddRawPoint(a, 0, 20);
    fresh.AddRawPoint(b, 0, 20);
    fresh.HardConnect(0, 1);
    fresh.ClearAllFailedEdges();
    // Clearing a failed edge restores its cost through both nodes, and setting a cost appends an
    // edge that is missing. A slot read as 0 -> 0 would therefore show up as an extra edge on node
    // 0.
    EXPECT_EQ(fresh.GetNodeNumEdges(0), 1);

    Add(0, 300, 0);
    Add(0, 400, 0);
    Add(0, 500, 0);
    navigator.AddFailedEdge(4, 1, 2);
    navigator.Free();
    for (int s = 0; s < MAX_FAILED_EDGES; s++) EXPECT_TRUE(SlotFree(navigator.FailedEdgeSlot(s)));
    // The same three IDs are handed out again, so a slot left over from edge 1 - 2 would name
    // valid nodes and pass an ID check.
    Add(0, 300, 0);
    Add(0, 400, 0);
    Add(0, 500, 0);
    // This is far past any check time set at clock 10000, so a leftover slot would be due for its
    // recheck.
    Clock() = 100000;
    navigator.CheckAllFailedEdges();
    navigator.ClearAllFailedEdges();
    // Nothing was connected after Free, so an edge found here could only come from a leftover slot
    // having its cost restored.
    for (int n = 0; n < 3; n++) EXPECT_EQ(navigator.GetNodeNumEdges(n), 0);
    EXPECT_EQ(navigator.EdgeFailed(1, 2), -1);
}

TEST_F(Chain, ClearAllFailedEdgesGivesEveryFailedEdgeItsCostBackBothWays) {
    navigator.CalculatePaths(ktrue);
    navigator.AddFailedEdge(5, 0, 1);
    // Two of the edges are recorded from the higher node to the lower, and the loop below reads
    // costs in both directions, so restoring only the recorded direction would fail.
    navigator.AddFailedEdge(5, 2, 1);
    navigator.AddFailedEdge(5, 3, 2);
    navigator.ClearAllFailedEdges();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(Cost(i, i + 1), 100);
        EXPECT_EQ(Cost(i + 1, i), 100);
        EXPECT_EQ(navigator.EdgeFailed(i, i + 1), -1);
    }
    for (int s = 0; s < MAX_FAILED_EDGES; s++) EXPECT_TRUE(SlotFree(navigator.FailedEdgeSlot(s)));
    navigator.ClearFailedEdge(nullptr);
}

// A lookup entry outlives its slot; the slot, reused for another edge that
// ends at the same node, is not that edge.
TEST_F(Chain, EdgeFailedChecksBothEndsOfAReusedSlot) {
    navigator.AddFailedEdge(5, 1, 2);
    // The accessor returns a const slot, while ClearFailedEdge needs a writable pointer to the
    // navigator's own record to free it.
    failedEdge_e *slot0 = const_cast<failedEdge_e *>(&navigator.FailedEdgeSlot(0));
    navigator.ClearFailedEdge(slot0);
    // Slot 0 is free again and is the first one found, so 3 -> 2 takes the place of 1 -> 2. Both
    // end at node 2, so comparing the end node alone would confuse them.
    navigator.AddFailedEdge(5, 3, 2);
    EXPECT_EQ(navigator.EdgeFailed(3, 2), 0);
    EXPECT_EQ(navigator.EdgeFailed(1, 2), -1);
    EXPECT_EQ(navigator.EdgeFailed(2, 1), -1);
    EXPECT_EQ(navigator.EdgeFailed(-1, -1), -1);  // free slots are no edge
}

namespace {

struct RecheckCase {
    const char *name;
    int checkTimeOffset;  // from the server time
    bool visible;
    trace_s trace;
    std::set<int> unlockedDoors;
    bool cleared;
    bool traced;
};

}  // namespace

// The record is the caller's; clearing it gives the edge its cost back.
TEST_F(Chain, CheckFailedEdgeClearsTheEdgeOnlyWhenTheWayIsFree) {
    const int blocker = 7;
    // The checks run in order: due time, visibility, sweep. The first two cases script a clear
    // sweep that must never be asked for. A start in solid keeps the edge failed even at fraction
    // 1, while hitting an unlocked door or the blocker itself counts as a free way.
    const RecheckCase cases[] = {
        {"not due yet", 0, true, TraceHit(ENTITYNUM_NONE, 1.0f), {}, false, false},
        {"not visible", -1, false, TraceHit(ENTITYNUM_NONE, 1.0f), {}, false, false},
        {"starts in solid", -1, true, TraceHit(ENTITYNUM_NONE, 1.0f, true), {}, false, true},
        {"nothing hit", -1, true, TraceHit(ENTITYNUM_NONE, 1.0f), {}, true, true},
        {"unlocked door hit", -1, true, TraceHit(9), {9}, true, true},
        {"the blocker hit", -1, true, TraceHit(blocker), {}, true, true},
        {"something else hit", -1, true, TraceHit(9), {}, false, true},
        {"the world hit", -1, true, TraceHit(ENTITYNUM_WORLD), {}, false, true},
    };
    navigator.CalculatePaths(ktrue);
    for (const RecheckCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The edge is failed anew for each case, since the end of the loop restores it. With ranks
        // present its cost becomes NAV_NULL_COST, which makes a later return to 100 visible.
        navigator.AddFailedEdge(blocker, 0, 1);
        failedEdge_e record = {0, 1, Clock() + c.checkTimeOffset, blocker};
        ScriptTraces(c.trace);
        corvane_test::FakeNav().visible = c.visible ? ktrue : kfalse;
        Game().unlockedDoors = c.unlockedDoors;
        EXPECT_EQ(navigator.CheckFailedEdge(&record), c.cleared);
        EXPECT_EQ(Sweep().seen.size(), c.traced ? 1u : 0u);
        if (c.cleared) {
            EXPECT_TRUE(SlotFree(record));
            EXPECT_EQ(Cost(0, 1), 100);
            EXPECT_EQ(Cost(1, 0), 100);
        } else if (c.traced && !c.trace.startsolid) {
            // A sweep that hit something else postpones the next attempt by 1000 to 2000 ms.
            EXPECT_GE(record.checkTime, Clock() + 1000);
            EXPECT_LE(record.checkTime, Clock() + 2000);
        } else {
            // An edge that was not due, not visible or started in solid keeps its check time, so a
            // due one is tried again on the next call.
            EXPECT_EQ(record.checkTime, Clock() + c.checkTimeOffset);
        }
        navigator.ClearAllFailedEdges();
    }
}

struct BoxCase {
    const char *name;
    int eType, eFlags, entID;
    float minsZ, maxsZ;
    float sweptMins[3], sweptMaxs[3];
    int mask, pass;
};

TEST_F(Chain, CheckFailedEdgeSweepsTheBlockersOwnBoxOrTheDefaultOne) {
    // The first three cases sweep the blocker's own box with its bottom raised by 18: -20 becomes
    // -2. Raising 20 gives 38, above the top of 30, so the top moves to 38 too and the box never
    // turns inside out. The others fall back to the default box, with another mask and no entity
    // to pass.
    const BoxCase cases[] = {
        {"mover", 13, 0, 7, -20, 30, {-10, -10, -2}, {10, 10, 30}, 0x1061, 7},
        {"type 1", 1, 0, 7, -20, 30, {-10, -10, -2}, {10, 10, 30}, 0x1061, 7},
        {"raised past its top", 1, 0, 7, 20, 30, {-10, -10, 38}, {10, 10, 38}, 0x1061, 7},
        {"flagged 2", 13, 2, 7, -20, 30, {-15, -15, -6}, {15, 15, 40}, 0x1161, ENTITYNUM_NONE},
        {"other type", 4, 0, 7, -20, 30, {-15, -15, -6}, {15, 15, 40}, 0x1161, ENTITYNUM_NONE},
        {"number from the game out of range", 13, 0, 5000, -20, 30, {-15, -15, -6}, {15, 15, 40}, 0x1161,
         ENTITYNUM_NONE},
    };
    for (const BoxCase &c : cases) {
        SCOPED_TRACE(c.name);
        sharedEntity_s &ent = Entities()[7];
        ent.s.eType = c.eType;
        ent.s.eFlags = c.eFlags;
        VectorSet(ent.r.mins, -10, -10, c.minsZ);
        VectorSet(ent.r.maxs, 10, 10, c.maxsZ);
        ScriptTraces(TraceHit(9));
        // The record is due by 1 ms and lives only in this test, so no slot has to be filled
        // first.
        failedEdge_e record = {0, 1, Clock() - 1, c.entID};
        navigator.CheckFailedEdge(&record);
        ASSERT_EQ(Sweep().seen.size(), 1u);
        const ScriptedTrace::Seen &s = Sweep().seen[0];
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(s.mins[k], c.sweptMins[k]);
            EXPECT_EQ(s.maxs[k], c.sweptMaxs[k]);
        }
        EXPECT_EQ(s.mask, c.mask);
        EXPECT_EQ(s.pass, c.pass);
    }
}

TEST_F(Chain, CheckAllFailedEdgesFlagsEveryNodeWhenItClearedOne) {
    navigator.CalculatePaths(ktrue);
    navigator.AddFailedEdge(5, 0, 1);
    navigator.AddFailedEdge(5, 1, 2);
    // AddFailedEdge has already marked the nodes stale. Without this recalculation the last loop
    // would pass even if the recheck flagged nothing.
    for (int n = 0; n < 4; n++) navigator.CalculatePath(n);  // flags cleared again
    ScriptTraces(TraceHit(ENTITYNUM_NONE, 1.0f));
    navigator.CheckAllFailedEdges();  // not due yet
    EXPECT_EQ(Flags(0), 0);
    // The clock becomes 12001, one past the latest check time of 12000, so both edges are due
    // whatever delays they drew.
    Clock() += 2001;
    navigator.CheckAllFailedEdges();
    EXPECT_EQ(Sweep().seen.size(), 2u);
    EXPECT_EQ(navigator.EdgeFailed(0, 1), -1);
    EXPECT_EQ(navigator.EdgeFailed(1, 2), -1);
    for (int n = 0; n < 4; n++) EXPECT_EQ(Flags(n), NODE_FLAG_RANKS_STALE);
}

namespace {

struct BlockerCase {
    const char *name;
    std::set<int> doors, unlocked, breakables, removables;
    bool recorded;
};

}  // namespace

// The door (entity 5) stands on the blockable edge between nodes 0 and 1.
TEST_F(NavTest, CheckBlockedEdgesRecordsEdgesThatLockedDoorsAndBreakablesBlock) {
    const BlockerCase cases[] = {
        {"locked door", {5}, {}, {}, {}, true},
        {"unlocked door", {5}, {5}, {}, {}, false},
        {"breakable", {}, {}, {5}, {}, true},
        {"removable usable", {}, {}, {}, {5}, true},
        {"nothing the game knows", {}, {}, {}, {}, false},
    };
    for (const BlockerCase &c : cases) {
        SCOPED_TRACE(c.name);
        navigator.Free();
        Add(150, 0, 0);
        Add(150, 300, 0);
        // The door must be linked before HardConnect, which sweeps the way when it makes the edge.
        // The line x = 150 from y 0 to 300 crosses the door at y 142 to 158 and so becomes
        // blockable.
        LinkDoor(5);
        navigator.HardConnect(0, 1);
        ASSERT_EQ(EdgeAt(0, 0).flags, EDGE_FLAG_BLOCKABLE);
        navigator.CalculatePaths(ktrue);
        // A new fake game drops the answers scripted for the case before.
        Game() = FakeGame();
        Game().doors = c.doors;
        Game().unlockedDoors = c.unlocked;
        Game().breakables = c.breakables;
        Game().removables = c.removables;
        navigator.CheckBlockedEdges();
        EXPECT_EQ(navigator.EdgeFailed(0, 1) != -1, c.recorded);
        if (c.recorded) {
            // The slot names no blocker even though entity 5 stood in the way.
            EXPECT_EQ(navigator.FailedEdgeSlot(0).entID, ENTITYNUM_NONE);
            EXPECT_EQ(EdgeAt(0, 0).flags, 0);  // found once
            EXPECT_EQ(EdgeAt(1, 0).flags, 0);
        }
        // Free empties the graph but leaves entities linked, so the door is taken out before the
        // next case links it again.
        corvane_test::FakeNav().Unlink(5);
    }
}
