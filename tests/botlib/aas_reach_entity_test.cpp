// Reachabilities from map entities over generated levels: the jump pad
// launch (rise time and speeds, pads without a target or without time, a
// target below the pad) and the not-team bits of an entity.
#include "botlib/aas_reach_entity.h"
#include "tests/botlib/aas_fixture.h"

#include <cmath>

using bottest::AreaWorld;
using bottest::Fake;

namespace {

const char kWorld[] = "{\n\"classname\" \"worldspawn\"\n}\n";

std::string Entity(const std::string &pairs) { return "{\n" + pairs + "}\n"; }
std::string Pair(const std::string &key, const std::string &value) { return "\"" + key + "\" \"" + value + "\"\n"; }

// A room 256 wide and high with a jump pad trigger (model 1, centre z 8) in
// the middle of its floor, aimed at a target at the given origin.
aasw::Desc PadRoom(const std::string &targetOrigin, const std::string &extra = "") {
    aasw::Desc desc;
    aasw::Box room;
    room.mins = {0, 0, 0};
    room.maxs = {256, 256, 256};
    aasw::Box pad;
    pad.mins = {96, 96, 0};
    pad.maxs = {160, 160, 64};
    pad.contents = AREACONTENTS_JUMPPAD;
    desc.boxes = {room, pad};
    desc.models.push_back({{104, 104, 0}, {152, 152, 16}});
    desc.entities = kWorld +
                    Entity(Pair("classname", "trigger_push") + Pair("model", "*1") + Pair("target", "apex") + extra) +
                    Entity(Pair("classname", "target_position") + Pair("targetname", "apex") +
                           Pair("origin", targetOrigin));
    return desc;
}

}  // namespace

TEST_F(AreaWorld, JumpPadLaunchReachesItsTargetAsApex) {
    struct Case {
        const char *target;
        float vx, vz;
    };
    // Straight up 200: rise time sqrt(0.5); sideways 100 as well: 1.1 times
    // the straight-line speed, whose horizontal part is 100 / time x 1.1.
    const Case cases[] = {{"128 128 208", 0, 565.685f}, {"228 128 208", 155.563f, 565.685f}};
    int n = 0;
    for (const Case &c : cases) {
        ASSERT_EQ(loadLevel("padinfo" + std::to_string(n++), PadRoom(c.target)), 0) << prints();
        Fake().prints.clear();
        vec3_t start, absmins, absmaxs, velocity;
        ASSERT_EQ(AAS_GetJumpPadInfo(2, start, absmins, absmaxs, velocity), 1) << c.target;
        EXPECT_NEAR(velocity[0], c.vx, 0.01f) << c.target;
        EXPECT_NEAR(velocity[1], 0, 0.001f) << c.target;
        EXPECT_NEAR(velocity[2], c.vz, 0.01f) << c.target;
        // Dropped from 64 above the centre (z 8) onto the floor (0.25 short),
        // then raised by 0.125; the box is the model's (the engine pads it by 1).
        EXPECT_FLOAT_EQ(start[0], 128);
        EXPECT_FLOAT_EQ(start[2], 24.375f);
        EXPECT_FLOAT_EQ(absmins[0], 103);
        EXPECT_FLOAT_EQ(absmaxs[2], 17);
        EXPECT_EQ(prints(), "");
        exports->BotLibShutdown();
    }
}

TEST_F(AreaWorld, JumpPadsWithoutTimeOrTargetGiveNoLaunch) {
    struct Case {
        const char *target, *extra, *message;
    };
    const Case cases[] = {
        {"128 128 8", "", "1:trigger_push without time\n"},      // level with the centre
        {"128 128 -100", "", "1:trigger_push without time\n"},   // below it: no root of a negative
        {"228 128 8", "", "1:trigger_push without time\n"},
    };
    int n = 0;
    for (const Case &c : cases) {
        ASSERT_EQ(loadLevel("padtime" + std::to_string(n++), PadRoom(c.target, c.extra)), 0) << prints();
        Fake().prints.clear();
        vec3_t start, absmins, absmaxs, velocity = {7, 7, 7};
        EXPECT_EQ(AAS_GetJumpPadInfo(2, start, absmins, absmaxs, velocity), 0) << c.target;
        EXPECT_EQ(prints(), c.message) << c.target;
        EXPECT_EQ(velocity[2], 7) << c.target;
        exports->BotLibShutdown();
    }
    aasw::Desc desc = PadRoom("128 128 208");
    desc.entities = kWorld + Entity(Pair("classname", "trigger_push") + Pair("model", "*1") + Pair("target", "gone"));
    ASSERT_EQ(loadLevel("padnotarget", desc), 0) << prints();
    Fake().prints.clear();
    vec3_t start, absmins, absmaxs, velocity;
    EXPECT_EQ(AAS_GetJumpPadInfo(2, start, absmins, absmaxs, velocity), 0);
    EXPECT_EQ(prints(), "1:trigger_push without target entity gone\n");
}

TEST_F(AreaWorld, NotTeamBitsComeFromBotNotTeam) {
    aasw::Desc desc = PadRoom("128 128 208");
    const char *values[] = {"1", "2", "3", "0", "x"};
    const int bits[] = {TRAVELTYPE_NOTTEAM1, TRAVELTYPE_NOTTEAM2, 0, 0, 0};
    desc.entities = kWorld;
    for (const char *v : values) desc.entities += Entity(Pair("classname", "info_null") + Pair("bot_notteam", v));
    desc.entities += Entity(Pair("classname", "info_null"));
    ASSERT_EQ(loadLevel("notteam", desc), 0) << prints();
    for (int i = 0; i < 5; i++) EXPECT_EQ(AAS_TravelFlagsForTeam(2 + i), bits[i]) << values[i];
    EXPECT_EQ(AAS_TravelFlagsForTeam(7), 0);
}
