// Reachabilities from map entities over generated levels: the jump pad
// launch (rise time and speeds, pads without a target or without time, a
// target below the pad), the not-team bits of an entity, and the passes of
// the calculation's last stage run on a prepared calculation: teleporter
// chains and their faults, jump pad flights and air control, elevators and
// bobbing platforms; and a level with every kind computed over the frames,
// rewritten and reloaded.
#include "botlib/aas/aas_reach_entity.h"
#include "botlib/aas/aas_reach_local.h"
#include "tests/botlib/aas_fixture.h"

#include <cmath>
#include <map>

using bottest::AreaWorld;
using bottest::Fake;

namespace {

const char kWorld[] = "{\n\"classname\" \"worldspawn\"\n}\n";

std::string Entity(const std::string &pairs) { return "{\n" + pairs + "}\n"; }
std::string Pair(const std::string &key, const std::string &value) { return "\"" + key + "\" \"" + value + "\"\n"; }

// A room 256 wide and high with a jump pad trigger (model 1, centre z 8) in
// the middle of its floor, aimed at a target at the given origin; a shallow
// ledge (floor 112, 44 deep) beside the room, where a flight towards its wall
// comes down.
aasw::Desc PadRoom(const std::string &targetOrigin, const std::string &extra = "") {
    aasw::Desc desc;
    aasw::Box room, ledge;
    room.mins = {0, 0, 0};
    room.maxs = {256, 256, 256};
    ledge.mins = {256, 0, 112};
    ledge.maxs = {300, 256, 256};
    aasw::Box pad;
    pad.mins = {96, 96, 0};
    pad.maxs = {160, 160, 64};
    pad.contents = AREACONTENTS_JUMPPAD;
    desc.boxes = {room, pad, ledge};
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

namespace {

int NoDebugLine(void) { return 0; }

// A calculation prepared at map load ("forcereachability"), its lists empty,
// for running one pass at a time.
class EntityReach : public AreaWorld {
protected:
    void customise(botlib_import_s *import) override {
        AreaWorld::customise(import);
        import->DebugLineCreate = NoDebugLine;
    }
    void prepare(const aasw::Desc &desc) {
        setVar("forcereachability", "1");
        ASSERT_EQ(loadLevel("entreach" + std::to_string(levels++), desc), 0) << prints();
        ASSERT_NE(aasworld.areareachability, nullptr);
        Fake().prints.clear();
    }
    static int area(float x, float y, float z) {
        vec3_t p = {x, y, z};
        return AAS_PointAreaNum(p);
    }
    // Every record of the lists under construction of one travel type.
    static std::vector<std::pair<int, aas_lreachability_s>> records(int traveltype) {
        std::vector<std::pair<int, aas_lreachability_s>> out;
        for (int a = 0; a < AAS_NumAreas(); a++) {
            for (aas_lreachability_s *r = aasworld.areareachability[a]; r; r = r->next) {
                if ((r->traveltype & TRAVELTYPE_MASK) == traveltype) out.push_back({a, *r});
            }
        }
        return out;
    }
    static int areasWith(int contents) {
        int n = 0;
        for (int a = 1; a < AAS_NumAreas(); a++) n += (aasworld.areasettings[a].contents & contents) != 0;
        return n;
    }
    int levels = 0;
};

// Room A with a teleporter square in its floor under trigger model 1, and
// room B apart from it (solid between) as the destination room.
aasw::Desc TeleportRooms(const std::string &entities) {
    aasw::Desc desc;
    aasw::Box a, pad, b, slime;
    a.mins = {0, 0, 0};
    a.maxs = {256, 256, 256};
    pad.mins = {96, 96, 0};
    pad.maxs = {160, 160, 64};
    pad.contents = AREACONTENTS_TELEPORTER;
    b.mins = {512, 0, 0};
    b.maxs = {768, 256, 256};
    slime.mins = {512, 0, 0};
    slime.maxs = {768, 64, 16};
    slime.liquid = CONTENTFLAG_SLIME;
    desc.boxes = {a, pad, b, slime};
    desc.models.push_back({{104, 104, 0}, {152, 152, 16}});
    desc.models.push_back({{1000, 1000, 1000}, {1010, 1010, 1010}});  // outside every area
    desc.entities = kWorld + entities;
    return desc;
}

std::string Dest(const std::string &name, const std::string &origin) {
    return Entity(Pair("classname", "misc_teleporter_dest") + Pair("targetname", name) + Pair("origin", origin));
}

}  // namespace

TEST_F(EntityReach, ATeleporterChainLinksEveryTeleporterArea) {
    struct Case {
        const char *what;
        std::string entities;
        int notteam;
    };
    const Case cases[] = {
        {"trigger_teleport",
         Entity(Pair("classname", "trigger_teleport") + Pair("model", "*1") + Pair("target", "out")) +
             Dest("out", "640 128 100"),
         0},
        {"through a target_teleporter, not team 1",
         Entity(Pair("classname", "trigger_multiple") + Pair("model", "*1") + Pair("target", "relay") +
                Pair("bot_notteam", "1")) +
             Entity(Pair("classname", "target_teleporter") + Pair("targetname", "relay") + Pair("target", "out")) +
             Dest("out", "640 128 100"),
         TRAVELTYPE_NOTTEAM1},
    };
    for (const Case &c : cases) {
        prepare(TeleportRooms(c.entities));
        AAS_Reachability_Teleport();
        const int dest = area(640, 128, 30);  // the destination dropped to the floor
        ASSERT_NE(dest, 0);
        const auto found = records(TRAVEL_TELEPORT);
        EXPECT_EQ((int)found.size(), areasWith(AREACONTENTS_TELEPORTER)) << c.what;
        for (const auto &r : found) {
            EXPECT_TRUE(AAS_AreaTeleporter(r.first)) << c.what;
            EXPECT_EQ(r.second.areanum, dest) << c.what;
            EXPECT_EQ(r.second.traveltype, TRAVEL_TELEPORT | c.notteam) << c.what;
            EXPECT_EQ(r.second.traveltime, 50) << c.what;
            EXPECT_FLOAT_EQ(r.second.start[0], 128) << c.what;  // the trigger's middle
            EXPECT_FLOAT_EQ(r.second.end[0], 640) << c.what;
            EXPECT_NEAR(r.second.end[2], 24, 0.5f) << c.what;
        }
        exports->BotLibShutdown();
    }
}

TEST_F(EntityReach, ExitPushAndSlimeWarning) {
    // Facing -y (angle -90), the push of 400 carries the arrival over the
    // slime pool: it lands in slime, is warned about and still used.
    prepare(TeleportRooms(Entity(Pair("classname", "trigger_teleport") + Pair("model", "*1") + Pair("target", "out")) +
                          Entity(Pair("classname", "misc_teleporter_dest") + Pair("targetname", "out") +
                                 Pair("origin", "640 100 100") + Pair("angle", "-90"))));
    AAS_Reachability_Teleport();
    EXPECT_EQ(prints(), "1:trigger_teleport model = \"*1\"\n2:teleported into slime or lava at dest out\n");
    const auto found = records(TRAVEL_TELEPORT);
    ASSERT_FALSE(found.empty());
    EXPECT_LT(found[0].second.end[1], 64);  // over the pool
}

TEST_F(EntityReach, EachTeleporterFaultSkipsItsEntity) {
    const std::string model = "1:trigger_teleport model = \"*1\"\n";
    const std::string multiple = "1:trigger_multiple model = \"*1\"\n";
    struct Case {
        std::string entities, prints;
    };
    const Case cases[] = {
        {Entity(Pair("classname", "trigger_teleport") + Pair("model", "*1")),
         model + "3:trigger_teleport at 0 0 0 without target\n"},
        {Entity(Pair("classname", "trigger_multiple") + Pair("model", "*1")),
         multiple + "3:trigger_multiple at 0 0 0 without target\n"},
        {Entity(Pair("classname", "trigger_multiple") + Pair("model", "*1") + Pair("target", "nothing")), multiple},
        {Entity(Pair("classname", "trigger_multiple") + Pair("model", "*1") + Pair("target", "relay")) +
             Entity(Pair("classname", "target_teleporter") + Pair("targetname", "relay")),
         multiple + "3:target_teleporter without target\n"},
        {Entity(Pair("classname", "trigger_teleport") + Pair("model", "*1") + Pair("target", "gone")),
         model + "3:teleporter without misc_teleporter_dest (gone)\n"},
        {Entity(Pair("classname", "trigger_teleport") + Pair("model", "*1") + Pair("target", "out")) +
             Entity(Pair("classname", "info_null") + Pair("targetname", "out")),
         model + "3:teleporter destination (out) without origin\n"},
        {Entity(Pair("classname", "trigger_teleport") + Pair("model", "*1") + Pair("target", "out")) +
             Dest("out", "384 128 100"),  // in the solid between the rooms
         model + "3:teleporter destination (out) in solid\n"},
        {Entity(Pair("classname", "trigger_teleport") + Pair("model", "*2") + Pair("target", "out")) +
             Dest("out", "640 128 100"),
         "1:trigger_teleport model = \"*2\"\n1:trigger_multiple not in any area\n"},
    };
    for (const Case &c : cases) {
        prepare(TeleportRooms(c.entities));
        AAS_Reachability_Teleport();
        EXPECT_EQ(prints(), c.prints) << c.entities;
        EXPECT_TRUE(records(TRAVEL_TELEPORT).empty()) << c.entities;
        EXPECT_EQ(aasworld.numlreachabilities, 0) << c.entities;
        exports->BotLibShutdown();
    }
}

TEST_F(EntityReach, AStraightUpPadGetsAirControlOnly) {
    prepare(PadRoom("128 128 208"));
    AAS_Reachability_JumpPad();
    EXPECT_EQ(prints(), "1:found a trigger_push with velocity 0.000000 0.000000 565.685425\n");
    const auto found = records(TRAVEL_JUMPPAD);
    ASSERT_FALSE(found.empty());
    for (const auto &r : found) {
        EXPECT_TRUE(AAS_AreaJumpPad(r.first));
        EXPECT_FALSE(AAS_AreaJumpPad(r.second.areanum));
        EXPECT_EQ(r.second.traveltime, 300);
        EXPECT_EQ(r.second.facenum, 565);
        EXPECT_LT(r.second.edgenum, 150 * 150 * 2);  // command movement: offset x speed
        EXPECT_GE(r.second.end[2], r.second.start[2]);  // never below the launch point
    }
    // The pad's temporary links were given back.
    for (int i = 0; i < AAS_NumAreas(); i++) EXPECT_EQ(aasworld.arealinkedentities[i], nullptr);
}

TEST_F(EntityReach, ASidewaysPadFliesFreelyWithoutAirControl) {
    prepare(PadRoom("228 128 208", Pair("bot_notteam", "2")));
    AAS_Reachability_JumpPad();
    const auto found = records(TRAVEL_JUMPPAD);
    ASSERT_EQ((int)found.size(), areasWith(AREACONTENTS_JUMPPAD));
    std::map<int, int> targets;
    for (const auto &r : found) {
        EXPECT_TRUE(AAS_AreaJumpPad(r.first));
        targets[r.second.areanum]++;
        EXPECT_EQ(r.second.traveltype, TRAVEL_JUMPPAD | TRAVELTYPE_NOTTEAM2);
        EXPECT_EQ(r.second.traveltime, 250);
        EXPECT_EQ(r.second.facenum, 565);
        EXPECT_EQ(r.second.edgenum, 155);
        EXPECT_GT(r.second.end[0], 200);
    }
    EXPECT_EQ(targets.size(), 1u);  // one landing for every pad area
}

TEST_F(EntityReach, AFlightBackOntoItsOwnPadEndsAfterTwentyPredictions) {
    // 5 sideways over 200 up: the flight comes down on the pad it left, goes
    // on from there twenty times and makes no free-flight record.
    prepare(PadRoom("133 128 208"));
    AAS_Reachability_JumpPad();
    for (const auto &r : records(TRAVEL_JUMPPAD)) EXPECT_NE(r.second.traveltime, 250);
    for (int i = 0; i < AAS_NumAreas(); i++) EXPECT_EQ(aasworld.arealinkedentities[i], nullptr);
}

TEST_F(EntityReach, APadWithoutTimeAddsNothing) {
    prepare(PadRoom("128 128 8"));
    AAS_Reachability_JumpPad();
    EXPECT_EQ(prints(), "1:trigger_push without time\n");
    EXPECT_EQ(aasworld.numlreachabilities, 0);
}

namespace {

// A lower room (floor 0, x 0 to 128) beside a ledge (floor 100, x 128 to 384);
// the platform (model 1, 100 high with the engine's padding) in the lower room.
aasw::Desc PlatLevel(const std::string &keys) {
    aasw::Desc desc;
    aasw::Box low, ledge;
    low.mins = {0, 0, 0};
    low.maxs = {128, 256, 256};
    ledge.mins = {128, 0, 100};
    ledge.maxs = {384, 256, 256};
    desc.boxes = {low, ledge};
    desc.models.push_back({{40, 98, 1}, {100, 158, 99}});
    desc.entities = kWorld + Entity(Pair("classname", "func_plat") + keys);
    return desc;
}

}  // namespace

TEST_F(EntityReach, APlatWithoutKeysRisesItsHeightLessTheLip) {
    prepare(PlatLevel(Pair("model", "*1") + Pair("bot_notteam", "1")));
    AAS_Reachability_Elevator();
    EXPECT_EQ(prints(), "");
    const auto found = records(TRAVEL_ELEVATOR);
    ASSERT_FALSE(found.empty());
    for (const auto &r : found) {
        EXPECT_EQ(r.second.facenum, 1);
        EXPECT_EQ(r.second.edgenum, 92);        // 100 - lip 8
        EXPECT_EQ(r.second.traveltime, 96);     // 50 + 92 x 100 / 200
        EXPECT_EQ(r.second.traveltype, TRAVEL_ELEVATOR | TRAVELTYPE_NOTTEAM1);
        EXPECT_LT(r.second.start[2], 60);       // boarded beside the lowered platform
        EXPECT_GT(r.second.end[2], 120);        // left onto the ledge
        EXPECT_TRUE(AAS_AreaGrounded(r.second.areanum));
    }
}

TEST_F(EntityReach, PlatformFaultsSkipTheirEntity) {
    const std::pair<std::string, std::string> cases[] = {
        {"func_plat", ""},
        {"func_plat", Pair("model", "*0")},
        {"func_bobbing", ""},
        {"func_bobbing", Pair("model", "")},
    };
    const std::string messages[] = {"3:func_plat without model\n", "3:func_plat with invalid model number\n",
                                    "3:func_bobbing without model\n", "3:func_bobbing with invalid model number\n"};
    for (int i = 0; i < 4; i++) {
        aasw::Desc desc = PlatLevel("");
        desc.entities = kWorld + Entity(Pair("classname", cases[i].first) + cases[i].second);
        prepare(desc);
        AAS_Reachability_Elevator();
        AAS_Reachability_FuncBobbing();
        EXPECT_EQ(prints(), messages[i]);
        EXPECT_EQ(aasworld.numlreachabilities, 0);
        exports->BotLibShutdown();
    }
}

namespace {

// A room with a bobbing platform (model 1): riding up and down, its middle
// at z 40; riding sideways, its top level with the floor (in the floor).
aasw::Desc BobLevel(const std::string &spawnflags, bool vertical) {
    aasw::Desc desc;
    aasw::Box room;
    room.mins = {0, 0, 0};
    room.maxs = {512, 256, 256};
    desc.boxes = {room};
    aasw::Box under;  // cuts the floor into areas along the platform's sides
    under.mins = {200, 96, 0};
    under.maxs = {264, 160, 64};
    desc.boxes.push_back(under);
    if (vertical) desc.models.push_back({{201, 97, 33}, {263, 159, 47}});  // 200..264 x 96..160 x 32..48
    else desc.models.push_back({{201, 97, -14}, {263, 159, 0}});          // z -15..1
    desc.entities = kWorld + Entity(Pair("classname", "func_bobbing") + Pair("model", "*1") + spawnflags);
    return desc;
}

}  // namespace

TEST_F(EntityReach, ABobbingPlatformPacksItsRide) {
    struct Case {
        const char *spawnflags;
        int flags;
        std::vector<int> edges;  // the packed rides expected
    };
    const Case cases[] = {
        {"0", 0, {(8 << 16) | 72}},                                      // z 40 - 32 to 40 + 32, one way
        {"1", 1, {(200 << 16) | 264, (264 << 16) | 200}},                // x 232 -/+ 32, both ways
        {"2", 2, {(96 << 16) | 160, (160 << 16) | 96}},                  // y 128 -/+ 32, both ways
    };
    for (const Case &c : cases) {
        prepare(BobLevel(Pair("spawnflags", c.spawnflags), c.flags == 0));
        const int before = aasworld.numlreachabilities;
        AAS_Reachability_FuncBobbing();
        const auto found = records(TRAVEL_FUNCBOB);
        ASSERT_FALSE(found.empty()) << c.spawnflags;
        // Only the records made stay handed out: the temporary ones went back.
        EXPECT_EQ(aasworld.numlreachabilities, before + (int)found.size()) << c.spawnflags;
        std::map<int, int> edges;
        for (const auto &r : found) {
            EXPECT_EQ(r.second.facenum, (c.flags << 16) | 1) << c.spawnflags;
            EXPECT_EQ(r.second.traveltime, 300) << c.spawnflags;
            edges[r.second.edgenum]++;
        }
        EXPECT_EQ(edges.size(), c.edges.size()) << c.spawnflags;
        for (int e : c.edges) EXPECT_GT(edges[e], 0) << c.spawnflags << " " << e;
        exports->BotLibShutdown();
    }
}

namespace {

// One level with every entity and weapon kind, each in its own room (solid
// between them): a straight-up jump pad beside a shallow ledge, a teleporter
// into the pad's room, a plat beside a ledge 100 up with a rocket launcher on
// it, a bobbing platform, and a low ledge whose far wall holds a hook.
aasw::Desc EveryKind() {
    aasw::Desc desc;
    auto box = [&desc](aasw::Vec3 mins, aasw::Vec3 maxs, int contents = 0) {
        aasw::Box b;
        b.mins = mins;
        b.maxs = maxs;
        b.contents = contents;
        desc.boxes.push_back(b);
    };
    box({0, 0, 0}, {256, 256, 256});
    box({256, 0, 112}, {300, 256, 256});
    box({96, 96, 0}, {160, 160, 64}, AREACONTENTS_JUMPPAD);
    box({512, 0, 0}, {768, 256, 256});
    box({608, 96, 0}, {672, 160, 64}, AREACONTENTS_TELEPORTER);
    box({1024, 0, 0}, {1280, 256, 256});
    box({1280, 0, 100}, {1536, 256, 256});
    box({1664, 0, 0}, {2176, 256, 256});
    box({1864, 96, 0}, {1928, 160, 64});
    box({2304, 0, 0}, {2560, 256, 256});
    box({2560, 0, 16}, {2816, 256, 256});
    desc.models.push_back({{104, 104, 0}, {152, 152, 16}});       // *1 the pad's trigger
    desc.models.push_back({{616, 104, 0}, {664, 152, 16}});       // *2 the teleporter's trigger
    desc.models.push_back({{1192, 98, 1}, {1252, 158, 99}});      // *3 the plat
    desc.models.push_back({{1865, 97, 33}, {1927, 159, 47}});     // *4 the bobbing platform
    desc.entities = kWorld +
                    Entity(Pair("classname", "trigger_push") + Pair("model", "*1") + Pair("target", "apex")) +
                    Entity(Pair("classname", "target_position") + Pair("targetname", "apex") +
                           Pair("origin", "128 128 208")) +
                    Entity(Pair("classname", "trigger_teleport") + Pair("model", "*2") + Pair("target", "out")) +
                    Dest("out", "60 200 100") + Entity(Pair("classname", "func_plat") + Pair("model", "*3")) +
                    Entity(Pair("classname", "func_bobbing") + Pair("model", "*4")) +
                    Entity(Pair("classname", "weapon_rocket_launcher") + Pair("origin", "1420 128 130"));
    return desc;
}

int StoredCount(int traveltype) {
    int n = 0;
    for (int i = 1; i < aasworld.reachability.count; i++) {
        n += (aasworld.reachability[i].traveltype & TRAVELTYPE_MASK) == traveltype;
    }
    return n;
}

}  // namespace

TEST_F(EntityReach, ALevelWithoutReachabilitiesGetsEveryKindAndIsRewritten) {
    const aasw::Desc desc = EveryKind();
    setVar("forcereachability", "1");
    setVar("grapplereach", "1");
    const std::string name = "everykind";
    ASSERT_EQ(loadLevel(name, desc), 0) << prints();
    Fake().prints.clear();
    float time = 0;
    for (int frame = 0; frame < 20000 && !AAS_Initialized(); frame++) {
        ASSERT_EQ(exports->BotLibStartFrame(time += 0.05f), 0);
    }
    ASSERT_TRUE(AAS_Initialized());
    const std::string p = prints();
    const std::string sequence[] = {"1:calculating reachability...\n", "1:\r 100.0%",
                                    "1:\nplease wait while storing reachability...\n",
                                    "1:found a trigger_push with velocity 0.000000 0.000000 565.685425\n",
                                    "1:trigger_teleport model = \"*2\"\n", "1:calculating clusters...\n",
                                    "1:maps/" + name + ".aas written successfully\n", "1:AAS initialized.\n"};
    size_t at = 0;
    for (const std::string &s : sequence) {
        const size_t found = p.find(s, at);
        ASSERT_NE(found, std::string::npos) << s;
        at = found;
    }
    const int kinds[] = {TRAVEL_TELEPORT, TRAVEL_JUMPPAD, TRAVEL_ELEVATOR, TRAVEL_FUNCBOB, TRAVEL_ROCKETJUMP,
                         TRAVEL_GRAPPLEHOOK, TRAVEL_WALK};
    int counts[7];
    for (int k = 0; k < 7; k++) {
        counts[k] = StoredCount(kinds[k]);
        EXPECT_GT(counts[k], 0) << kinds[k];
    }
    // The rewritten file holds them: loaded again (nothing forced), the same.
    setVar("forcereachability", "0");
    ASSERT_EQ(exports->BotLibLoadMap(name.c_str()), 0) << prints();
    for (int k = 0; k < 7; k++) EXPECT_EQ(StoredCount(kinds[k]), counts[k]) << kinds[k];
    bool elevator = false;
    for (int a = 1; a < AAS_NumAreas(); a++) {
        const aas_areasettings_s &s = aasworld.areasettings[a];
        for (int i = 0; i < s.numreachableareas; i++) {
            const aas_reachability_s &r = aasworld.reachability[s.firstreachablearea + i];
            if ((r.traveltype & TRAVELTYPE_MASK) != TRAVEL_ELEVATOR) continue;
            elevator = true;
            EXPECT_EQ(r.facenum, 3);
            EXPECT_EQ(r.edgenum, 92);
            EXPECT_EQ(r.traveltime, 96);
            EXPECT_GT(r.end[2], 120);  // onto the ledge
        }
    }
    EXPECT_TRUE(elevator);
}
