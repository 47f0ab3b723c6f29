// Best reachable areas over a generated room: points in walls or near the
// floor move to the first free point of the search and drop at most 50 units,
// a point starting solid for the box is only raised, a box beyond the search
// falls back to the areas it touches (grounded ones first), and an item in a
// jump pad's flight goes to the pad's largest area.
#include "botlib/aas/aas_bestarea.h"
#include "tests/botlib/aas_fixture.h"

#include <cstring>

using bottest::AreaWorld;
using bottest::Fake;

namespace {

// A room 256 units wide and high; origins lie from 15 to 241 sideways and 24
// to 248 upwards (the top 24 units crouched only).
aasw::Desc Room() {
    aasw::Desc desc;
    aasw::Box room;
    room.mins = {0, 0, 0};
    room.maxs = {256, 256, 256};
    desc.boxes = {room};
    return desc;
}

// The room with a jump pad square in the middle of its floor, its trigger
// (model 1) throwing straight up to a target 200 above the trigger's centre.
aasw::Desc PadRoom(const char *target = "apex") {
    aasw::Desc desc = Room();
    aasw::Box pad;
    pad.mins = {96, 96, 0};
    pad.maxs = {160, 160, 64};
    pad.contents = AREACONTENTS_JUMPPAD;
    desc.boxes.push_back(pad);
    desc.models.push_back({{104, 104, 0}, {152, 152, 16}});
    desc.entities = std::string("{\n\"classname\" \"worldspawn\"\n}\n"
                                "{\n\"classname\" \"trigger_push\"\n\"model\" \"*1\"\n\"target\" \"") +
                    target +
                    "\"\n}\n"
                    "{\n\"classname\" \"target_position\"\n\"targetname\" \"apex\"\n\"origin\" \"128 128 208\"\n}\n";
    return desc;
}

class BestArea : public AreaWorld {
protected:
    int area(float x, float y, float z) {
        vec3_t p = {x, y, z};
        return AAS_PointAreaNum(p);
    }
    int best(float x, float y, float z, vec3_t goal, float half = 15) {
        vec3_t origin = {x, y, z}, mins = {-half, -half, -half}, maxs = {half, half, half};
        return AAS_BestReachableArea(origin, mins, maxs, goal);
    }
};

}  // namespace

TEST_F(BestArea, NoWorldPrintsAndLeavesTheGoal) {
    ASSERT_EQ(exports->BotLibSetup(), 0);
    Fake().prints.clear();
    vec3_t goal = {1, 2, 3};
    EXPECT_EQ(best(128, 128, 100, goal), 0);
    EXPECT_EQ(prints(), "3:AAS_BestReachableArea: aas not loaded\n");
    EXPECT_EQ(goal[0], 1);
    EXPECT_EQ(goal[2], 3);
}

TEST_F(BestArea, PointsMoveToTheFirstFreePointAndDrop) {
    ASSERT_EQ(loadLevel("bestroom", Room()), 0) << prints();
    Fake().prints.clear();
    struct Case {
        const char *what;
        vec3_t point, goal;
    };
    const Case cases[] = {
        // In the room, more than 50 above the lowest origin: 50 straight down.
        {"free, high", {128, 128, 100}, {128, 128, 50}},
        // Less than 50 above it: where the box lands (a trace stops 0.25 short).
        {"free, low", {128, 128, 40}, {128, 128, 24.25f}},
        // 5 units into the wall: the search tries distance 1 (x 6, 10, 14) and
        // then distance 2, where x 18 with y - 8 comes first.
        {"in the wall", {10, 128, 100}, {18, 120, 50}},
        // Below the lowest origin: the whole sideways search fails at heights
        // 0 and 4 (24 is still solid), the origin itself is free 8 up.
        {"under the floor", {128, 128, 20}, {128, 128, 24.25f}},
        // Both: sideways in the wall, upwards under the floor.
        {"in the corner", {10, 10, 20}, {18, 18, 24.25f}},
    };
    for (const Case &c : cases) {
        vec3_t goal;
        vec3_t point;
        VectorCopy(c.point, point);
        const int got = best(point[0], point[1], point[2], goal);
        EXPECT_NEAR(goal[0], c.goal[0], 0.01f) << c.what;
        EXPECT_NEAR(goal[1], c.goal[1], 0.01f) << c.what;
        EXPECT_NEAR(goal[2], c.goal[2], 0.01f) << c.what;
        EXPECT_NE(got, 0) << c.what;
        EXPECT_EQ(got, area(goal[0], goal[1], goal[2])) << c.what;
    }
    EXPECT_EQ(prints(), "");
}

TEST_F(BestArea, StartSolidForTheBoxOnlyRaisesThePoint) {
    ASSERT_EQ(loadLevel("bestroom", Room()), 0) << prints();
    Fake().prints.clear();
    // Just under the highest origin: the point has an area, the point 0.25
    // above it is solid.
    vec3_t goal;
    const int top = area(128, 128, 247.9f);
    ASSERT_NE(top, 0);
    EXPECT_EQ(best(128, 128, 247.9f, goal), top);
    EXPECT_NEAR(goal[2], 248.15f, 0.001f);
    EXPECT_EQ(area(goal[0], goal[1], goal[2]), 0);
}

TEST_F(BestArea, BeyondTheSearchTheTouchedAreasDecide) {
    ASSERT_EQ(loadLevel("bestroom", Room()), 0) << prints();
    Fake().prints.clear();
    const int low = area(128, 128, 100), high = area(128, 128, 236);
    ASSERT_NE(low, 0);
    ASSERT_NE(high, low);
    ASSERT_TRUE(AAS_AreaGrounded(low));
    ASSERT_FALSE(AAS_AreaGrounded(high));
    // 25 units into the wall: no free point within 16, but the box reaches in.
    vec3_t goal;
    EXPECT_EQ(best(-10, 128, 100, goal), low);
    EXPECT_EQ(goal[0], -10);
    EXPECT_EQ(goal[2], 100);
    // Beyond the room's top: the box touches only the crouch area under the
    // ceiling, which has no ground: it is still the answer.
    EXPECT_EQ(best(128, 128, 260, goal), high);
    // A box touching nothing.
    EXPECT_EQ(best(128, 128, 400, goal), 0);

    // The link list itself: a grounded area wins over an earlier one that is
    // not; without one the first non-zero area; an empty list gives 0.
    aas_link_s links[3] = {};
    links[0].areanum = 0;
    links[1].areanum = high;
    links[2].areanum = low;
    links[0].next_area = &links[1];
    links[1].next_area = &links[2];
    EXPECT_EQ(AAS_BestReachableLinkArea(&links[0]), low);
    links[1].next_area = nullptr;
    EXPECT_EQ(AAS_BestReachableLinkArea(&links[0]), high);
    links[0].next_area = nullptr;
    EXPECT_EQ(AAS_BestReachableLinkArea(&links[0]), 0);
    EXPECT_EQ(AAS_BestReachableLinkArea(nullptr), 0);
    EXPECT_EQ(prints(), "");
}

TEST_F(BestArea, AnEntityGetsTheBestOfItsLinks) {
    ASSERT_EQ(loadLevel("bestroom", Room()), 0) << prints();
    Fake().prints.clear();
    bot_entitystate_s state = {};
    state.solid = SOLID_BBOX;
    VectorSet(state.origin, 128, 128, 230);  // the box spans both areas
    VectorSet(state.mins, -15, -15, -15);
    VectorSet(state.maxs, 15, 15, 15);
    ASSERT_EQ(exports->BotLibUpdateEntity(5, &state), 0);
    EXPECT_EQ(AAS_BestReachableEntityArea(5), area(128, 128, 100));
    EXPECT_EQ(AAS_BestReachableEntityArea(6), 0);  // not linked
    EXPECT_EQ(AAS_BestReachableEntityArea(-1), 0);
    EXPECT_EQ(AAS_BestReachableEntityArea(AAS_MaxEntities()), 0);
}

TEST_F(BestArea, AnItemInAPadsFlightGoesToItsLargestArea) {
    ASSERT_EQ(loadLevel("bestpad", PadRoom()), 0) << prints();
    Fake().prints.clear();
    const int largest = area(128, 128, 44);  // the middle cell, 34 x 34 x 24
    ASSERT_TRUE(AAS_AreaJumpPad(largest));
    vec3_t origin = {128, 128, 150}, mins = {-15, -15, -15}, maxs = {15, 15, 15};
    EXPECT_EQ(AAS_BestReachableFromJumpPadArea(origin, mins, maxs), largest);
    vec3_t aside = {220, 220, 150};
    EXPECT_EQ(AAS_BestReachableFromJumpPadArea(aside, mins, maxs), 0);
    EXPECT_EQ(prints(), "");
    // Every temporary link was given back.
    for (int i = 0; i < AAS_NumAreas(); i++) EXPECT_EQ(aasworld.arealinkedentities[i], nullptr);
}

TEST_F(BestArea, PadsWithoutATargetOrPadAreaAreSkipped) {
    ASSERT_EQ(loadLevel("bestpad", PadRoom("nowhere")), 0) << prints();
    Fake().prints.clear();
    vec3_t origin = {128, 128, 150}, mins = {-15, -15, -15}, maxs = {15, 15, 15};
    EXPECT_EQ(AAS_BestReachableFromJumpPadArea(origin, mins, maxs), 0);
    EXPECT_EQ(prints(), "1:trigger_push without target entity nowhere\n");
}

TEST_F(BestArea, APadOutsideEveryPadAreaIsReported) {
    aasw::Desc desc = PadRoom();
    desc.boxes.pop_back();  // the floor carries no pad contents
    ASSERT_EQ(loadLevel("bestpad", desc), 0) << prints();
    Fake().prints.clear();
    vec3_t origin = {128, 128, 150}, mins = {-15, -15, -15}, maxs = {15, 15, 15};
    EXPECT_EQ(AAS_BestReachableFromJumpPadArea(origin, mins, maxs), 0);
    EXPECT_EQ(prints(), "1:trigger_push not in any jump pad area\n");
}
