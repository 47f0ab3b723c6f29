// The bot glue on a spawned level: bot cvars, bot client slots, the bot view
// of reliable commands and snapshots, debug polygons, the waypoint linker
// and the bot library's version handshake.
#include "botlib/base/lib_local.h"
#include "server/sv_bot.h"
#include "tests/collision/cm_rooms.h"
#include "tests/server/core_fixture.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A room map is written to disk, a server is spawned on it, and the tests then call the bot
// functions directly and check what they leave in the server's state. Tests that need a bot take a
// slot from SV_BotAllocateClient first, since the spawn alone gives them none to work on. Debug
// polygons are checked through the Draw callback, which gathers them in a vector shared by the
// tests. The last part asks for the bot library with an import table of its own, on a bare
// filesystem without a level.
class BotGlue : public ::testing::Test {
protected:
    void SetUp() override {
        svtest::StartServerRuntime();
        // The map has to be on disk before the spawn, which finds it by the name "room".
        cmtest::WriteGameFile(cmtest::MapPath("room"),
                              bspw::WriteBsp(bspw::ParseMapDescription(cmtest::kRoom)));
        char name[] = "room";
        SV_SpawnServer(name, kfalse, eForceReload_NOTHING);
    }
    void TearDown() override { SV_Shutdown("test over"); }
};

struct CvarCase {
    const char *name;
    const char *value;
    bool cheat;
};
// The default of 2 for bot_maxdebugpolys agrees with the maxPolys of 2 that the debug polygon test
// asserts before it counts indexes.
const CvarCase kBotCvars[] = {
    {"bot_enable", "1", false},          {"bot_developer", "0", true},   {"bot_maxdebugpolys", "2", false},
    {"bot_groundonly", "1", false},      {"bot_thinktime", "100", true}, {"bot_rocketjump", "1", false},
    {"bot_interbreedchar", "", true},    {"bot_interbreedbots", "10", true},
    {"bot_interbreedcycle", "20", true}, {"bot_minplayers", "0", false},
};

}  // namespace

TEST_F(BotGlue, BotCvarsExistWithTheirDefaultsAndFlags) {
    for (const CvarCase &c : kBotCvars) {
        cvar_s *var = Cvar_FindVar(c.name);
        ASSERT_NE(var, nullptr) << c.name;
        // The reset string holds the default, so the check does not depend on the current value.
        EXPECT_STREQ(var->resetString, c.value) << c.name;
        EXPECT_EQ((Cvar_Flags(c.name) & CVAR_CHEAT) != 0, c.cheat) << c.name;
    }
    EXPECT_NE(botlib_export, nullptr);
}

TEST_F(BotGlue, AllocateTakesFreeSlotsInOrderUntilNoneIsLeft) {
    // Slot 0 is marked as taken, so the first free slot is 1.
    svs.clients[0].state = CS_CONNECTED;
    // An odd time shows below that lastPacketTime was stamped from svs.time.
    svs.time = 1234;
    // With maxclients at 8, say, the loop fills slots 1 to 7 and the call after it finds none,
    // which is answered with -1.
    for (int expected = 1; expected < svCvars.maxclients->integer; expected++) {
        ASSERT_EQ(SV_BotAllocateClient(), expected);
        const client_s *cl = &svs.clients[expected];
        EXPECT_EQ(cl->state, CS_ACTIVE);
        EXPECT_EQ(cl->gentity, SV_GentityNum(expected));
        EXPECT_EQ(cl->gentity->s.number, expected);
        EXPECT_EQ(cl->netchan.peer.type, ADDRTYPE_BOT);
        EXPECT_EQ(cl->rate, 16384);
        EXPECT_EQ(cl->lastPacketTime, 1234);
    }
    EXPECT_EQ(SV_BotAllocateClient(), -1);
}

TEST_F(BotGlue, FreeEmptiesTheSlotAndClearsTheBotFlag) {
    const int slot = SV_BotAllocateClient();
    ASSERT_GE(slot, 0);
    client_s *cl = &svs.clients[slot];
    strcpy(cl->name, "bot");
    // Two flags are set so that the check can tell clearing the bot bit from clearing the whole
    // field.
    cl->gentity->r.svFlags = SERVERFLAG_BOT | SERVERFLAG_BROADCAST;
    SV_BotFreeClient(slot);
    EXPECT_EQ(cl->state, CS_FREE);
    EXPECT_STREQ(cl->name, "");
    EXPECT_EQ(cl->gentity->r.svFlags, SERVERFLAG_BROADCAST);
}

TEST_F(BotGlue, FreeWithABadNumberEndsWithItsMessage) {
    // EXPECT_EXIT runs the call in a child process, so the fatal error ends only that child. Valid
    // numbers are 0 to maxclients - 1, and the two calls sit just outside each end.
    EXPECT_EXIT(SV_BotFreeClient(-1), ::testing::ExitedWithCode(3), "SV_BotFreeClient: bad clientNum: -1");
    EXPECT_EXIT(SV_BotFreeClient(svCvars.maxclients->integer), ::testing::ExitedWithCode(3),
                "SV_BotFreeClient: bad clientNum");
}

TEST_F(BotGlue, ConsoleMessagesComeOnceEachInOrder) {
    client_s *cl = &svs.clients[SV_BotAllocateClient()];
    const char *commands[] = {"print \"one\"", "cs 5 x", "print \"three\""};
    for (const char *c : commands) {
        // The sequence is raised before the store, so a command lies at its own sequence number,
        // masked into the ring. A store before the increment would put each text one place early.
        cl->reliableSequence++;
        K_strncpyz(cl->reliableCommands[cl->reliableSequence & (MAX_RELIABLE_COMMANDS - 1)], c,
                   MAX_STRING_CHARS);
    }
    const int client = (int)(cl - svs.clients);
    char buf[64];
    for (const char *c : commands) {
        ASSERT_TRUE(SV_BotGetConsoleMessage(client, buf, sizeof(buf)));
        EXPECT_STREQ(buf, c);
    }
    // Reading a message is what acknowledges it: three reads bring reliableAcknowledge level with
    // reliableSequence, and that is the empty state.
    EXPECT_FALSE(SV_BotGetConsoleMessage(client, buf, sizeof(buf)));
    EXPECT_EQ(cl->reliableAcknowledge, cl->reliableSequence);
}

TEST_F(BotGlue, SnapshotEntityReadsTheCurrentFrameThroughTheRing) {
    client_s *cl = &svs.clients[SV_BotAllocateClient()];
    clientSnapshot_s *frame = &cl->frames[cl->netchan.outSequence & PACKET_MASK];
    frame->num_entities = 2;
    frame->first_entity = svs.numSnapshotEntities - 1;  // wraps after the first
    // With N entries in the ring, index 0 reads place N - 1 and index 1 reads N, which wraps to
    // place 0. The numbers 40 and 41 tell the two apart.
    svs.snapshotEntities[svs.numSnapshotEntities - 1].number = 40;
    svs.snapshotEntities[0].number = 41;
    const int client = (int)(cl - svs.clients);
    EXPECT_EQ(SV_BotGetSnapshotEntity(client, 0), 40);
    EXPECT_EQ(SV_BotGetSnapshotEntity(client, 1), 41);
    // Index 2 equals num_entities and is the first one past the frame.
    EXPECT_EQ(SV_BotGetSnapshotEntity(client, 2), -1);
    EXPECT_EQ(SV_BotGetSnapshotEntity(client, -1), -1);
}

// A user command for a number outside the client slots is ignored instead
// of being written past svs.clients.
TEST_F(BotGlue, BotUserCommandChecksTheClientNumber) {
    const int slot = SV_BotAllocateClient();
    usercmd_s cmd = {};
    cmd.cmdTime = sv.time + 50;
    // One number below the range, the first above it and one far past it; the valid slot is served
    // afterwards as usual.
    for (int bad : {-1, svCvars.maxclients->integer, 1 << 20}) SV_BotUserCommand(bad, &cmd);
    SV_BotUserCommand(slot, &cmd);
    EXPECT_EQ(svs.clients[slot].lastUsercmd.cmdTime, cmd.cmdTime);
}

// The callback has no argument for a result, so it appends here. Nothing empties the vector by
// itself: clear it before each drawing.
static std::vector<std::vector<float>> drawn;
// Points arrive as a flat run of x, y, z. The colour goes in front, so three points make a record
// of 10 floats.
static void Draw(int color, int numPoints, float *points) {
    std::vector<float> p(points, points + 3 * numPoints);
    p.insert(p.begin(), (float)color);
    drawn.push_back(p);
}

TEST_F(BotGlue, DebugPolygonsHandOutIndexOneOnlyWithTwoRecords) {
    ASSERT_EQ(svBotDebug.maxPolys, 2);
    vec3_t points[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // Index 0 means that no polygon was made, so two records leave only index 1 to hand out and
    // the second create gets 0.
    EXPECT_EQ(BotImport_DebugPolygonCreate(5, 3, points), 1);
    EXPECT_EQ(BotImport_DebugPolygonCreate(6, 3, points), 0);
    drawn.clear();
    BotDrawDebugPolygons(Draw, 0);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], (std::vector<float>{5, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    BotImport_DebugPolygonDelete(1);
    drawn.clear();
    BotDrawDebugPolygons(Draw, 0);
    EXPECT_TRUE(drawn.empty());
    // The delete above gave index 1 back, so it can be handed out again.
    EXPECT_EQ(BotImport_DebugPolygonCreate(6, 3, points), 1);
    BotImport_DebugPolygonDelete(1);
}

// Indexes and point counts from the library or the module never reach past
// the polygon array or a record.
TEST_F(BotGlue, DebugPolygonIndexesAndPointCountsAreChecked) {
    static vec3_t many[MAX_DEBUGPOLY_POINTS + 1];
    EXPECT_EQ(BotImport_DebugPolygonCreate(1, MAX_DEBUGPOLY_POINTS + 1, many), 0);
    EXPECT_EQ(BotImport_DebugPolygonCreate(1, -1, many), 0);
    // Index 0 is reserved and 2 equals maxPolys, so neither may be shown or deleted; the drawing
    // below must stay empty.
    for (int bad : {-1, 0, 2, 1000}) {
        BotImport_DebugPolygonShow(bad, 1, 3, many);
        BotImport_DebugPolygonDelete(bad);
    }
    drawn.clear();
    BotDrawDebugPolygons(Draw, 0);
    EXPECT_TRUE(drawn.empty());
    // Exactly the maximum number of points is still accepted, one more was refused above.
    EXPECT_EQ(BotImport_DebugPolygonCreate(1, MAX_DEBUGPOLY_POINTS, many), 1);
    BotImport_DebugPolygonDelete(1);
}

namespace {
struct WaypointCase {
    float zA, zB;
    int indexGap;  // B's index minus A's
    float dx;
    bool linked;
};
const WaypointCase kWaypoints[] = {
    {40.2f, 40.9f, 6, 64, true},   // same truncated height
    {40.9f, 41.1f, 6, 64, false},  // heights 40 and 41
    {50, 50, 5, 64, false},        // index within 5
    {50, 50, 6, 128, false},       // not nearer than 128
    {50, 50, 6, 127, true},
};
}  // namespace

TEST_F(BotGlue, WaypointsLinkByDistanceHeightIndexAndClearPath) {
    for (const WaypointCase &c : kWaypoints) {
        SCOPED_TRACE("zA " + std::to_string(c.zA) + " zB " + std::to_string(c.zB) + " gap " +
                     std::to_string(c.indexGap) + " dx " + std::to_string(c.dx));
        // A is element 0 and B is element indexGap. The waypoints between them stay zero-filled,
        // and a neighbour count of exactly 1 shows that they were not linked.
        std::vector<wpobject_s> wps(c.indexGap + 1);
        std::vector<wpobject_s *> ptrs;
        for (wpobject_s &w : wps) ptrs.push_back(&w);
        wps.front() = {{-60, -150, c.zA}, 1, 0, {}};
        wps.back() = {{-60 + c.dx, -150, c.zB}, 1, 0, {}};
        // The path calculation writes through these pointers, so the results are read from wps,
        // which must stay alive until then.
        SV_BotWaypointReception((int)ptrs.size(), ptrs.data());
        SV_BotCalculatePaths(0);
        EXPECT_EQ(wps.front().neighbornum, c.linked ? 1 : 0);
        EXPECT_EQ(wps.back().neighbornum, c.linked ? 1 : 0);
        if (c.linked) {
            // A neighbour is stored as its index in the array, here B's.
            EXPECT_EQ(wps.front().neighbors[0].num, c.indexGap);
        }
    }
}

// The module hands in the count; more than the pointer array holds would
// write past it.
TEST_F(BotGlue, WaypointCountAboveTheArrayEndsWithItsMessage) {
    // The null pointer is never reached, because the count is checked first. The 4097 in the
    // message is the limit of 4096 plus one.
    EXPECT_EXIT(SV_BotWaypointReception(MAX_WPARRAY_SIZE + 1, nullptr), ::testing::ExitedWithCode(3),
                "SV_BotWaypointReception: bad count: 4097");
}

// Adapts Z_Malloc to the library's callback, which passes only a size.
static void *ZoneBlock(int size) { return Z_Malloc(size, TAG_BOTLIB, ktrue); }

TEST(BotLibrary, OtherVersionsAreRefusedWithTheirMessage) {
    cmtest::StartFilesystem();
    corvane_test::LevelPrints prints;
    botlib_import_s imports = {};
    imports.Print = corvane_test::LevelPrints::Record;
    imports.GetMemory = ZoneBlock;
    imports.FreeMemory = Z_Free;
    EXPECT_EQ(GetBotLibAPI(1, &imports), nullptr);
    EXPECT_EQ(prints.tagged(), "3:Mismatched BOTLIB_API_VERSION: expected 2, got 1\n");
    botlib_export_s *exports = GetBotLibAPI(BOTLIB_API_VERSION, &imports);
    ASSERT_NE(exports, nullptr);
    char value[16];
    exports->BotLibVarSet((char *)"bot_highlightarea", (char *)"12");
    exports->BotLibVarGet((char *)"bot_highlightarea", value, sizeof(value));
    EXPECT_STREQ(value, "12");
    // The buffer still holds "12", so an empty string proves that an unknown name overwrites it.
    exports->BotLibVarGet((char *)"unknown", value, sizeof(value));
    EXPECT_STREQ(value, "");
    // Frees the library variables, which the set call above created.
    LibVarDeAllocAll();
}

// Model numbers come from the map's entity text: one past the map's inline
// models gets empty bounds and the server goes on.
TEST_F(BotGlue, ModelBoundsOfAModelTheMapLacksAreEmpty) {
    vec3_t mins, maxs, origin;
    // Model 0 is the world and has real bounds, which shows that the query works on this map.
    BotImport().BSPModelMinsMaxsOrigin(0, nullptr, mins, maxs, origin);
    EXPECT_LT(mins[0], maxs[0]);
    // Inline models are numbered from 0, so the count itself is the first number the map lacks.
    for (int modelnum : {-1, CM_NumInlineModels(), 600}) {
        // Filled with ones so that zeros afterwards must have been written by the call.
        VectorSet(mins, 1, 1, 1);
        VectorSet(maxs, 1, 1, 1);
        BotImport().BSPModelMinsMaxsOrigin(modelnum, nullptr, mins, maxs, origin);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(mins[i], 0) << modelnum;
            EXPECT_EQ(maxs[i], 0) << modelnum;
        }
    }
}
