// The level start, the server frame's fixed steps, pings, time-outs, cvar
// checks, configstrings and user info, on a spawned level of a generated map.
#include "tests/collision/cm_rooms.h"
#include "tests/server/core_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Each test gets its own running level: SetUp spawns the one-room map and TearDown shuts the
// server down, so changes to sv and svs end with the test. Cvars belong to the process and outlive
// it, which is why SetUp sets those the snapshot tests depend on.
class Level : public ::testing::Test {
protected:
    void SetUp() override {
        svtest::StartServerRuntime();
        // Set before the spawn so that they already hold when the level starts. Together they
        // bound a client's snapshot interval to 1000 / 40 = 25 ms up to 1000 / 10 = 100 ms.
        Cvar_Set("sv_snapsMin", "10");
        Cvar_Set("sv_snapsMax", "40");
        svtest::SpawnRoom();
    }
    void TearDown() override { SV_Shutdown("test over"); }
};

TEST_F(Level, SpawnLeavesARunningLevel) {
    EXPECT_EQ(sv.state, SERVERSTATE_GAME);
    EXPECT_EQ(comCvars.sv_running->integer, 1);
    EXPECT_STREQ(svCvars.mapname->string, "room");
    EXPECT_EQ(sv.time, 400);  // three settling frames and one more
    EXPECT_EQ(svs.time, 400);
    EXPECT_EQ(sv.mLocalSubBSPIndex, -1);
    EXPECT_EQ(svs.nextHeartbeatTime, -9999999);
    // Unset configstrings must be non-null too, so code that reads one needs no null check. ASSERT
    // stops at the first null entry and prints its index.
    for (int i = 0; i < MAX_CONFIGSTRINGS; i++) ASSERT_NE(sv.configstrings[i], nullptr) << i;
    EXPECT_NE(std::string(sv.configstrings[CS_SERVERINFO]).find("\\mapname\\room"), std::string::npos);
    EXPECT_NE(std::string(sv.configstrings[CS_SYSTEMINFO]).find("\\sv_serverid\\"), std::string::npos);
}

// There are two clocks: sv.time starts over with the level, while svs.time keeps counting. After
// the second spawn sv.time is 400 again but svs.time is 800. The snapshot flag bit flips between 0
// and 4 at each start, so two successive levels differ in it.
TEST_F(Level, ServerClockRunsOnAcrossLevelStarts) {
    int before = svs.time;
    int snapBit = svs.snapFlagServerBit;
    char name[] = "room";
    SV_SpawnServer(name, kfalse, eForceReload_NOTHING);
    EXPECT_EQ(svs.time, before + 400);
    EXPECT_EQ(sv.time, 400);
    EXPECT_EQ(svs.snapFlagServerBit, snapBit ^ 4);
}

// Game frames run in whole steps of 1000 / sv_fps; the rest waits for the
// next frame, and SV_FrameMsec says how long.
struct StepCase {
    const char *fps;
    int msec;
    int advanced;  // ms the clocks move
    int residual;
    int frameMsec;  // SV_FrameMsec afterwards
};

// At sv_fps 40 a step is 25 ms: 60 ms gives two steps (50), leaves 10, and the next step is 15 ms
// away. With 20 ms no step runs and both clocks stand still. With nothing left over, SV_FrameMsec
// returns a whole step, 25, not 0.
const StepCase kSteps[] = {
    {"40", 60, 50, 10, 15},
    {"40", 20, 0, 20, 5},
    {"30", 100, 99, 1, 32},  // 1000 / 30 is 33 ms
    {"40", 200, 200, 0, 25},
};

TEST_F(Level, FrameRunsWholeGameSteps) {
    for (const StepCase &c : kSteps) {
        SCOPED_TRACE(std::string("sv_fps ") + c.fps + " msec " + std::to_string(c.msec));
        Cvar_Set("sv_fps", c.fps);
        // Rows must not inherit time: the 10 ms left by the first row plus the second row's 20
        // would make 30, enough for a step the table does not expect.
        sv.timeResidual = 0;
        int svsBefore = svs.time, svBefore = sv.time;
        SV_Frame(c.msec);
        EXPECT_EQ(svs.time - svsBefore, c.advanced);
        EXPECT_EQ(sv.time - svBefore, c.advanced);
        EXPECT_EQ(sv.timeResidual, c.residual);
        EXPECT_EQ(SV_FrameMsec(), c.frameMsec);
    }
}

// A rate of zero cannot be divided into 1000 to get a step length, so the cvar itself is rewritten
// to 10, and a frame of 0 ms is enough to do it.
TEST_F(Level, NonPositiveFpsIsCorrected) {
    Cvar_Set("sv_fps", "0");
    SV_Frame(0);
    EXPECT_EQ(svCvars.fps->integer, 10);
}

// The request is used up by the frame that serves it: sv_killserver reads 0 again, so the next
// level is not killed at once. The client slots are released as well. TearDown then calls
// SV_Shutdown on a server that is already down.
TEST_F(Level, KillRequestEndsTheLevel) {
    Cvar_Set("sv_killserver", "1");
    SV_Frame(10);
    EXPECT_EQ(comCvars.sv_running->integer, 0);
    EXPECT_EQ(svCvars.killserver->integer, 0);
    EXPECT_EQ(SV_AllocatedSlots(), 0);
}

// Near the clock's wrap the level ends and the same map is queued again;
// the restarted level's clock starts over.
TEST_F(Level, ClockNearWrapRestartsTheMap) {
    // One past the limit triggers the restart. SV_Frame only stops the server and queues the map
    // command, so nothing runs until Cbuf_Execute. Unlike an ordinary level change, svs.time also
    // starts over, at 400.
    svs.time = SV_TIME_WRAP_LIMIT + 1;
    SV_Frame(1);
    EXPECT_EQ(comCvars.sv_running->integer, 0);
    Cbuf_Execute();
    EXPECT_EQ(comCvars.sv_running->integer, 1);
    EXPECT_EQ(svs.time, 400);
}

TEST_F(Level, DueMapRestartIsQueued) {
    // A restart time equal to the current time already counts as due. The frame sets it back to 0,
    // so the restart is not queued again on the next frame.
    sv.restartTime = sv.time;
    SV_Frame(0);
    EXPECT_EQ(sv.restartTime, 0);
}

TEST_F(Level, HostnameIsSanitised) {
    // The quote, semicolon and backslash each become a dot, because they act as delimiters in
    // command text and info strings. The length stays the same.
    Cvar_Set("sv_hostname", "a\"b;c\\d");
    SV_Frame(0);
    EXPECT_STREQ(svCvars.hostname->string, "a.b.c.d");
}

TEST_F(Level, ServerInfoChangeRefreshesConfigstringZero) {
    Cvar_Set("g_maxForceRank", "5");
    SV_Frame(0);
    EXPECT_NE(std::string(sv.configstrings[CS_SERVERINFO]).find("\\g_maxForceRank\\5"),
              std::string::npos);
}

// ---- clients ----

TEST_F(Level, SilentClientIsDroppedOnTheSixthFramePastTheLimit) {
    client_s *cl = &svs.clients[0];
    cl->state = CS_CONNECTED;
    // One millisecond past the limit; the timeout cvar is in seconds. The frames below pass 0 ms,
    // so svs.time stands still and only the number of frames decides when the client is dropped.
    cl->lastPacketTime = svs.time - 1000 * svCvars.timeout->integer - 1;
    for (int frame = 1; frame <= 5; frame++) {
        SV_Frame(0);
        ASSERT_EQ(cl->state, CS_CONNECTED) << "frame " << frame;
    }
    SV_Frame(0);
    // The slot is free straight away and does not stay a zombie first.
    EXPECT_EQ(cl->state, CS_FREE);
}

TEST_F(Level, ZombieIsFreedAfterZombieTime) {
    client_s *cl = &svs.clients[1];
    cl->state = CS_ZOMBIE;
    // Unlike a silent connected client, a zombie past its time is freed by a single check, with no
    // count of frames.
    cl->lastPacketTime = svs.time - 1000 * svCvars.zombietime->integer - 1;
    SV_CheckTimeouts();
    EXPECT_EQ(cl->state, CS_FREE);
}

// A last packet time later than svs.time would put off the time-out by the difference, here 100
// seconds, so the check pulls it back to the present and leaves the client connected.
TEST_F(Level, ClientClockAheadIsBroughtBack) {
    client_s *cl = &svs.clients[2];
    cl->state = CS_CONNECTED;
    cl->lastPacketTime = svs.time + 100000;
    SV_CheckTimeouts();
    EXPECT_EQ(cl->lastPacketTime, svs.time);
    EXPECT_EQ(cl->state, CS_CONNECTED);
}

struct PingCase {
    const char *name;
    int state;
    bool entity;
    int svFlags;
    int acked[3];  // acknowledge times of frames 0..2 (sent at 100); 0 = not acknowledged
    int ping;
};

// Frames are sent at 100, so acknowledgements at 150 and 200 took 50 and 100 ms, which average to
// 75; the unacknowledged third frame does not count. A round trip of 1000 ms is capped at 999, the
// same value that stands for no measurement. Bots report 0.
const PingCase kPings[] = {
    {"not active", CS_CONNECTED, true, 0, {150, 0, 0}, 999},
    {"no entity", CS_ACTIVE, false, 0, {150, 0, 0}, 999},
    {"bot", CS_ACTIVE, true, 0x8, {0, 0, 0}, 0},
    {"nothing acknowledged", CS_ACTIVE, true, 0, {0, 0, 0}, 999},
    {"mean of the acknowledged", CS_ACTIVE, true, 0, {150, 200, 0}, 75},
    {"a second or more", CS_ACTIVE, true, 0, {1100, 0, 0}, 999},
};

TEST_F(Level, PingsFromAcknowledgedFrames) {
    // These arrays are static because sv still points at them when TearDown runs, after this
    // function has returned.
    static sharedEntity_s ents[MAX_CLIENTS];
    static playerState_s states[MAX_CLIENTS];
    sv.gentities = ents;
    sv.gentitySize = sizeof(sharedEntity_s);
    sv.gameClients = states;
    sv.gameClientSize = sizeof(playerState_s);
    sv.num_entities = MAX_CLIENTS;  // the entity count matches the array handed over
    for (const PingCase &c : kPings) {
        SCOPED_TRACE(c.name);
        client_s *cl = &svs.clients[3];
        // Clears every frame of the slot, not just the three used below, so that times from the
        // previous row cannot enter the mean.
        for (clientSnapshot_s &f : cl->frames) SV_SetFrameTimes(cl, &f, 0, 0);
        cl->state = c.state;
        cl->gentity = c.entity ? &ents[3] : nullptr;
        ents[3].r.svFlags = c.svFlags;
        for (int i = 0; i < 3; i++) {
            SV_SetFrameTimes(cl, &cl->frames[i], 90, 5000);  // replaced below: its sums must go
            SV_SetFrameTimes(cl, &cl->frames[i], 100, c.acked[i]);
        }
        SV_CalcPings();
        EXPECT_EQ(cl->ping, c.ping);
        // The ping is also copied into the player state the game sees, at the index of the
        // client's slot. It is checked just for the rows where an active client with a non-bot
        // entity gets a ping.
        if (c.state == CS_ACTIVE && c.entity && !c.svFlags) {
            EXPECT_EQ(states[3].unsent_524[0], c.ping);
        }
    }
}

// The client wishes for 100 snapshots a second, but the new maximum is 20, so the interval becomes
// 1000 / 20 = 50 ms. The next snapshot time is reset to -1 along with it.
TEST_F(Level, SnapshotRateChangesApplyToEveryClient) {
    client_s *cl = &svs.clients[0];
    cl->wishSnaps = 100;
    cl->snapshotMsec = 0;
    Cvar_Set("sv_snapsMax", "20");
    SV_CheckCvars();
    EXPECT_EQ(cl->snapshotMsec, 50);
    EXPECT_EQ(cl->nextSnapshotTime, -1);
}

// ---- configstrings and user info ----

TEST_F(Level, ConfigstringsStoreCopies) {
    char buffer[8];
    SV_SetConfigstring(100, "a value");
    SV_GetConfigstring(100, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "a value");
    // A null value is stored as an empty string, which keeps the rule that no configstring is
    // null.
    SV_SetConfigstring(100, nullptr);
    SV_GetConfigstring(100, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "");
    SV_SetConfigstring(101, "longer than the buffer");
    SV_GetConfigstring(101, buffer, sizeof(buffer));
    // The buffer holds 8 bytes, so the copy is cut to 7 characters and a terminator.
    EXPECT_STREQ(buffer, "longer ");
}

// For a primed client the change is only marked in csUpdated; SV_UpdateConfigstrings works through
// the marks later and clears them.
TEST_F(Level, ChangedConfigstringWaitsForAPrimedClient) {
    client_s *cl = &svs.clients[4];
    cl->state = CS_PRIMED;
    SV_SetConfigstring(200, "new");
    EXPECT_TRUE(cl->csUpdated[200]);
    SV_UpdateConfigstrings(cl);
    EXPECT_FALSE(cl->csUpdated[200]);
}

TEST_F(Level, ConfigstringChangesWhileLoadingAreNotFlagged) {
    client_s *cl = &svs.clients[4];
    cl->state = CS_PRIMED;
    sv.state = SERVERSTATE_LOADING;
    SV_SetConfigstring(201, "quiet");
    EXPECT_FALSE(cl->csUpdated[201]);
    // Restores the state the level was in, so that TearDown shuts down a running game and not a
    // loading one.
    sv.state = SERVERSTATE_GAME;
}

// EXPECT_DEATH runs each call in a child process, so the fatal error leaves this level intact.
// Configstring indices run from 0 to 1699, and client indices end below the current sv_maxclients,
// not below MAX_CLIENTS. A zero buffer size is an error even with a valid index.
TEST_F(Level, BadConfigstringAndUserinfoArgumentsAreErrors) {
    char buffer[16];
    EXPECT_DEATH(SV_SetConfigstring(MAX_CONFIGSTRINGS, "x"), "SV_SetConfigstring: bad index 1700");
    EXPECT_DEATH(SV_SetConfigstring(-1, "x"), "SV_SetConfigstring: bad index -1");
    EXPECT_DEATH(SV_GetConfigstring(0, buffer, 0), "SV_GetConfigstring: bufferSize == 0");
    EXPECT_DEATH(SV_GetConfigstring(1700, buffer, 16), "SV_GetConfigstring: bad index 1700");
    EXPECT_DEATH(SV_SetUserinfo(svCvars.maxclients->integer, ""), "SV_SetUserinfo: bad index");
    EXPECT_DEATH(SV_GetUserinfo(0, buffer, 0), "SV_GetUserinfo: bufferSize == 0");
    EXPECT_DEATH(SV_GetUserinfo(-1, buffer, 16), "SV_GetUserinfo: bad index -1");
}

TEST_F(Level, SetUserinfoCopiesTheName) {
    SV_SetUserinfo(2, "\\name\\Tess\\rate\\5000");
    char buffer[64];
    SV_GetUserinfo(2, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "\\name\\Tess\\rate\\5000");
    EXPECT_STREQ(svs.clients[2].name, "Tess");
    // SV_SetUserinfo does not apply the rate key; rate and snapshot interval come from
    // SV_UserinfoChanged.
    EXPECT_EQ(svs.clients[2].rate, 0);  // nothing else is derived
}

struct RateCase {
    const char *userinfo;
    const char *address;
    const char *dedicated;
    int rate;
    int snapshotMsec;
};

// The rate is held between 1000 and 90000 and is 3000 when the key is missing. A snaps value of 20
// gives 50 ms, 1 is raised to the minimum of 10 and gives 100 ms, and no snaps key gives 25 ms. A
// client on a private network address gets 99999 whatever it asked for, but only with dedicated at
// 1.
const RateCase kRates[] = {
    {"\\rate\\500", "203.0.113.7", "2", 1000, 25},
    {"\\rate\\100000", "203.0.113.7", "2", 90000, 25},
    {"\\name\\x", "203.0.113.7", "2", 3000, 25},
    {"\\rate\\5000\\snaps\\20", "203.0.113.7", "2", 5000, 50},
    {"\\rate\\5000\\snaps\\1", "203.0.113.7", "2", 5000, 100},  // sv_snapsMin 10
    {"\\rate\\5000", "192.168.1.20", "1", 99999, 25},
    {"\\rate\\5000", "192.168.1.20", "2", 5000, 25},
};

TEST_F(Level, UserinfoChangedDerivesRateSnapshotsAndAddress) {
    for (const RateCase &c : kRates) {
        SCOPED_TRACE(c.userinfo);
        Cvar_Set("dedicated", c.dedicated);
        client_s *cl = &svs.clients[5];
        ASSERT_TRUE(NET_StringToAdr(c.address, &cl->netchan.peer));
        K_strncpyz(cl->userinfo, c.userinfo, sizeof(cl->userinfo));
        // Zeroed so that an interval left by the previous row cannot pass for one derived from
        // this row.
        cl->snapshotMsec = 0;
        SV_UserinfoChanged(cl);
        EXPECT_EQ(cl->rate, c.rate);
        EXPECT_EQ(cl->snapshotMsec, c.snapshotMsec);
        EXPECT_STREQ(Info_ValueForKey(cl->userinfo, "ip"), NET_AdrToString(cl->netchan.peer));
    }
    Cvar_Set("dedicated", "2");
}

TEST_F(Level, LoopbackClientIsLocalhost) {
    client_s *cl = &svs.clients[6];
    cl->netchan.peer.type = ADDRTYPE_LOOPBACK;
    K_strncpyz(cl->userinfo, "\\name\\host", sizeof(cl->userinfo));
    SV_UserinfoChanged(cl);
    EXPECT_STREQ(Info_ValueForKey(cl->userinfo, "ip"), "localhost");
}

}  // namespace

namespace {

// sv_maxclients set before the first level, or changed between levels.
class Slots : public ::testing::Test {
protected:
    // Does not spawn, because each test must choose sv_maxclients before its first level starts.
    void SetUp() override {
        svtest::StartServerRuntime();
        cmtest::WriteGameFile(cmtest::MapPath("room"),
                              bspw::WriteBsp(bspw::ParseMapDescription(cmtest::kRoom)));
    }
    // Shutting down releases the slots, so the next test's first spawn allocates them anew from
    // the restored count of 8.
    void TearDown() override {
        SV_Shutdown("test over");
        Cvar_Set("sv_maxclients", "8");
    }
    static void Spawn() {
        char name[] = "room";
        SV_SpawnServer(name, kfalse, eForceReload_NOTHING);
    }
};

TEST_F(Slots, FirstLevelClampsTheSlotCount) {
    const struct { const char *set; int slots; } cases[] = {{"0", 1}, {"40", 32}, {"5", 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        Cvar_Set("sv_maxclients", c.set);
        Spawn();
        EXPECT_EQ(svCvars.maxclients->integer, c.slots);
        // Checks a lower bound only, since the zone may hand out a block larger than requested.
        EXPECT_EQ(Z_Size(svs.clients) >= (int)sizeof(client_s) * c.slots, true);
        EXPECT_EQ(svs.numSnapshotEntities, c.slots * SNAPSHOT_ENTITIES_DEDICATED);
        // Without this shutdown the next row would change the slot count of a running server
        // instead of starting a first level.
        SV_Shutdown("next");
    }
}

// Two slots are asked for, but the highest connected client sits in slot 5, so the count is raised
// to 5 + 1 = 6. The zombie in slot 2 does not survive, although its index still fits. The slots
// are looked up through svs.clients again after the spawn, since a new count may move the array.
TEST_F(Slots, LoweringBelowAConnectedClientKeepsIt) {
    Cvar_Set("sv_maxclients", "8");
    Spawn();
    svs.clients[5].state = CS_CONNECTED;
    K_strncpyz(svs.clients[5].name, "kept", sizeof(svs.clients[5].name));
    svs.clients[2].state = CS_ZOMBIE;  // not connected: not kept
    Cvar_User_Set("sv_maxclients", "2");
    ASSERT_TRUE(svCvars.maxclients->modified);
    Spawn();
    EXPECT_EQ(svCvars.maxclients->integer, 6);
    EXPECT_EQ(svs.clients[5].state, CS_CONNECTED);
    EXPECT_STREQ(svs.clients[5].name, "kept");
    EXPECT_EQ(svs.clients[2].state, CS_FREE);
}

// Regression: the slots were freed without closing their downloads, so each
// level cycle leaked file handles until none was left.
TEST_F(Slots, ShutdownClosesDownloads) {
    // The slot takes over both the open file and the block allocated below, so SV_Shutdown has to
    // release them and the test does not close f itself.
    Spawn();
    cmtest::WriteGameFile("dl.txt", {'x'});
    fileHandle_t f = 0;
    ASSERT_GT(FS_FOpenFileRead("dl.txt", &f, kfalse), 0);
    svs.clients[0].state = CS_CONNECTED;
    svs.clients[0].download = f;
    svs.clients[0].downloadBlocks[0] = (unsigned char *)Z_Malloc(MAX_DOWNLOAD_BLKSIZE, TAG_DOWNLOAD, ktrue);
    // Measured after the block is allocated, so the total can only fall below it if the shutdown
    // frees download memory.
    int before = Z_MemSize(TAG_DOWNLOAD);
    SV_Shutdown("bye");
    EXPECT_LT(Z_MemSize(TAG_DOWNLOAD), before);
    fileHandle_t again = 0;
    ASSERT_GT(FS_FOpenFileRead("dl.txt", &again, kfalse), 0);
    EXPECT_EQ(again, f);  // the slot was free again
    FS_FCloseFile(again);
}

}  // namespace
