// Operator commands on a spawned level with the test game module: finding
// players by number and handle, kicks, the status listing, talking to
// players, the toggles, and the texts while no level runs.
#include "server/sv_clients.h"
#include "tests/gamemodule/gamemodule.h"
#include "tests/server/core_fixture.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs operator commands through Cmd_ExecuteString and checks both the text they print and the
// server state they leave behind. Console captures for the length of one command, so its result
// can be compared whole. The Commands fixture spawns a fresh level for each test, and Connect
// fills its slots from 0 upwards by handing connect requests to SV_DirectConnect. The last test
// stays outside the fixture because it needs the runtime started with no level spawned.
std::string Console(const std::string &line) {
    corvane_test::PrintCapture capture;
    Cmd_ExecuteString(line.c_str());
    return capture.text();
}

class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        svtest::StartServerRuntime();
        // Blank master names keep a test from looking up or contacting a master server.
        for (int i = 0; i < MAX_MASTER_SERVERS; i++) Cvar_Set2(svCvars.master[i]->name, "", 0, ktrue);
        gamemodule::WriteLevel(cmtest::BaseDir() + "/base", "cmdlevel");
        Cvar_Set("sv_reconnectlimit", "0");
        char name[] = "cmdlevel";
        SV_SpawnServer(name, kfalse, eForceReload_NOTHING);
    }
    void TearDown() override { SV_Shutdown("test over"); }
    // Hands SV_DirectConnect its request as tokenised command arguments, with the info string
    // quoted so that it stays one argument. The challenge has to be created for the same address
    // the request comes from. Callers give each player a port and kport of its own.
    void Connect(int port, const char *name, int kport) {
        netadr_s from;
        ASSERT_TRUE(NET_StringToAdr(("127.0.0.1:" + std::to_string(port)).c_str(), &from));
        std::string info = std::string("\\name\\") + name + "\\protocol\\26\\kport\\" +
                           std::to_string(kport) + "\\challenge\\" +
                           std::to_string(SV_CreateChallenge(svs.time, from));
        Cmd_TokenizeString(("connect \"" + info + "\"").c_str());
        SV_DirectConnect(from);
    }
};

struct LookupCase {
    const char *line;
    const char *output;
};

// With no player connected, these follow the checks on a slot number in turn: x1 is not a number,
// 99 lies beyond the 8 slots, and 5 is in range but unused.
const LookupCase kLookups[] = {
    {"kicknum", "Usage: kicknum <client number>\n"},
    {"clientkick x1", "Bad slot number: x1\n"},
    {"kicknum 99", "Bad client slot: 99\n"},
    {"kicknum 5", "Client 5 is not active\n"},
    {"kick", "Usage: kick <player name>\nkick all = kick everyone\nkick allbots = kick all bots\n"},
    {"kick nobody", "Player nobody is not on the server\n"},
    {"dumpuser", "Usage: dumpuser <userid>\n"},
    {"svtell 0", "Usage: svtell <client number> <text>\n"},
};

TEST_F(Commands, LookupTexts) {
    for (const LookupCase &c : kLookups) EXPECT_EQ(Console(c.line), c.output) << c.line;
}

// An all-digit handle names a slot when it is used, else a player of that name.
TEST_F(Commands, KickByNumberThenByName) {
    Connect(5000, "3", 1);
    Connect(5001, "^1all", 2);
    Connect(5002, "other", 3);
    Connect(5003, "fourth", 4);
    // Slot 3 must be in use here, or "kick 3" would fall through to the player named "3" in slot
    // 0.
    ASSERT_EQ(svs.clients[3].state, CS_CONNECTED);

    Console("kick 3");
    EXPECT_EQ(svs.clients[3].state, CS_ZOMBIE);
    EXPECT_EQ(svs.clients[0].state, CS_CONNECTED);

    Console("kick all");  // the player named "all" (colour codes removed) goes first
    EXPECT_EQ(svs.clients[1].state, CS_ZOMBIE);
    // Had "all" been taken as everyone, this player would be gone too.
    EXPECT_EQ(svs.clients[2].state, CS_CONNECTED);
}

TEST_F(Commands, StatusListsSlots) {
    Connect(5010, "alice", 11);
    std::string out = Console("status");
    EXPECT_EQ(out.rfind("hostname: ", 0), 0u) << out;
    EXPECT_NE(out.find("version : 1.0.1.0 26\n"), std::string::npos) << out;
    EXPECT_NE(out.find("game    : base\n"), std::string::npos) << out;
    EXPECT_NE(out.find("map     : cmdlevel gametype(0)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("players : 1 humans, 0 bots (8 max)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("uptime  : "), std::string::npos) << out;
    EXPECT_NE(out.find("cl score ping name            address                                 rate \n"
                       "-- ----- ---- --------------- --------------------------------------- -----\n"
                       " 0     0 CON  alice           ^7" + std::string(39 - 14, ' ') +
                       "127.0.0.1:5010  3000\n\n"),
              std::string::npos)
        << out;
}

TEST_F(Commands, SayAndTellEchoOnTheConsole) {
    Connect(5020, "bob", 21);
    // The line feed that ends the chat command is echoed as a backslash and an n, hence the
    // doubled backslash.
    EXPECT_EQ(Console("svsay hello there"), "broadcast: chat \"Server^7\x19: hello there\\n\"\n");
    EXPECT_EQ(Console("svtell 0 psst you"), "tell: svtell to bob^7: psst you\n");
}

TEST_F(Commands, ForceToggleFlipsOneBit) {
    Cvar_Set("g_forcePowerDisable", "0");
    EXPECT_EQ(Console("forcetoggle 3"), "PUSH ^2Enabled^7\n");
    // Power 3 is bit 3 of the mask, so from 0 the value becomes 1 << 3 = 8.
    EXPECT_EQ(Cvar_VariableIntegerValue("g_forcePowerDisable"), 8);
    // The powers end at 17, so 18 is the first bad number. The answer lists them all, with PUSH
    // still marked from the toggle before.
    std::string out = Console("forcetoggle 18");
    EXPECT_NE(out.find(" 3 [X] PUSH\n"), std::string::npos) << out;
    EXPECT_NE(out.find("17 [ ] SABER THROW\nSpecified a power that does not exist.\n"
                       "Example usage: forcetoggle 3\n(toggles PUSH)\n"),
              std::string::npos)
        << out;
}

TEST_F(Commands, MapRestartDelayedOnceThenImmediate) {
    // A restart is ignored when the server id already equals the frame time, so the two are made
    // to differ.
    comState.frameTime = sv.serverId + 1;
    int now = sv.time;
    Console("map_restart");
    // Without an argument the delay is five seconds, and clients learn the restart time from the
    // configstring.
    EXPECT_EQ(sv.restartTime, now + 5000);
    EXPECT_STREQ(sv.configstrings[CS_RESTART_TIME], std::to_string(now + 5000).c_str());
    Console("map_restart 2");  // a pending restart is not replaced
    EXPECT_EQ(sv.restartTime, now + 5000);

    // Clears the pending restart, which would otherwise block the next one.
    sv.restartTime = 0;
    Connect(5030, "erin", 31);
    int before = sv.time;
    Console("map_restart 0");
    // Four frames of 100 ms each make the 400.
    EXPECT_EQ(sv.time, before + 400);  // three settling frames and one more
    EXPECT_EQ(sv.serverId, comState.frameTime);
    EXPECT_EQ(svs.clients[0].state, CS_ACTIVE);  // a connected client enters the world
    // The restart above set the server id to this frame's time, so a second one in the same frame
    // changes nothing and the clock stays put.
    Console("map_restart 0");  // once per frame
    EXPECT_EQ(sv.time, before + 400);
}

TEST(CommandsWithoutLevel, SayTheServerIsNotRunning) {
    svtest::StartServerRuntime();
    // Fails early if a test before this one left its server running.
    ASSERT_EQ(comCvars.sv_running->integer, 0);
    // Lines with and without arguments get the same single text, so the check for a running server
    // has to come before any usage message.
    for (const char *line : {"kick x", "kickbots", "kickall", "kicknum 1", "status", "serverinfo",
                             "systeminfo", "dumpuser 1", "svsay hi", "weapontoggle", "forcetoggle"})
        EXPECT_EQ(Console(line), "Server is not running.\n") << line;
}

}  // namespace
