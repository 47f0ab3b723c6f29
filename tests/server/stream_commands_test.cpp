// The reliable client commands on a spawned level with the test game module:
// command sequences, flood protection, the user-info change window, "cp",
// "disconnect", acknowledgements of download blocks, and client messages
// that are malformed in every way a peer can make them.
#include "network/msg.h"
#include "server/sv_protocol.h"
#include "server/sv_stream.h"
#include "tests/collision/cm_rooms.h"
#include "tests/server/core_fixture.h"
#include "tests/support/capture.h"
#include "tests/support/pk3_writer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using corvane_test::PrintCapture;

// The client's address becomes 192.0.2.7:27960, the "ip" the server gives its user info.
void GiveAddress(client_s *cl) {
    cl->netchan.peer.type = ADDRTYPE_IP;
    cl->netchan.peer.ip[0] = 192;
    cl->netchan.peer.ip[1] = 0;
    cl->netchan.peer.ip[2] = 2;
    cl->netchan.peer.ip[3] = 7;
    cl->netchan.peer.port = htons(27960);
}

constexpr int kLastCommand = 10;  // the client's last reliable command run before each test

class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        svtest::StartServerRuntime();
        // the paks "cp" names: one with the client modules, one more
        ASSERT_TRUE(corvane_test::WritePk3(cmtest::BaseDir() + "/base/zz_client.pk3",
                                           {{"cgamex86.dll", "cgame"}, {"uix86.dll", "ui"}}));
        ASSERT_TRUE(corvane_test::WritePk3(cmtest::BaseDir() + "/base/zz_extra.pk3", {{"extra.txt", "extra"}}));
        Cvar_Set("sv_pure", "0");
        Cvar_Set("sv_floodProtect", "1");
        svtest::SpawnRoom();
        cl = svtest::ActiveClient0();
        cl->lastClientCommand = kLastCommand;
        K_strncpyz(cl->name, "peer", sizeof(cl->name));
        svs.time = 100000;
    }
    void TearDown() override {
        SV_CloseDownload(cl);
        memset(cl, 0, sizeof(*cl));
        SV_Shutdown("test over");
    }

    // A client message after the netchan header, built item by item.
    struct Message {
        byte buf[4096];
        msg_s msg;
        Message(int serverId, int ack, int relAck) {
            MSG_Init(&msg, buf, sizeof(buf));
            MSG_Bitstream(&msg);
            MSG_WriteLong(&msg, serverId);
            MSG_WriteLong(&msg, ack);
            MSG_WriteLong(&msg, relAck);
        }
        Message &Command(int seq, const char *text) {
            MSG_WriteByte(&msg, CLIENTOP_CLIENTCOMMAND);
            MSG_WriteLong(&msg, seq);
            MSG_WriteString(&msg, text);
            return *this;
        }
        Message &Byte(int b) {
            MSG_WriteByte(&msg, b);
            return *this;
        }
        // A move block of commands at these times, keyed as the fixture's acknowledgements say.
        Message &Move(const std::vector<int> &times) {
            MSG_WriteByte(&msg, CLIENTOP_MOVENODELTA);
            MSG_WriteByte(&msg, (int)times.size());
            const int key = SV_UsercmdKey(sv.checksumFeed, 39, SV_AcknowledgedCommand(&svs.clients[0], 195));
            usercmd_s from{};
            for (int t : times) {
                usercmd_s to{};
                to.cmdTime = t;
                MSG_WriteDeltaUsercmdKey(&msg, key, &from, &to);
                from = to;
            }
            return *this;
        }
        msg_s *Read() {
            MSG_BeginReading(&msg);
            return &msg;
        }
    };
    Message Current() { return Message(sv.serverId, 39, 195); }

    // Runs one reliable command as the next in sequence, at svs.time.
    void Run(const char *text) {
        Message m = Current();
        SV_ExecuteClientMessage(cl, m.Command(cl->lastClientCommand + 1, text).Read());
    }

    // How often the game answered a "gecho" whose words hold text.
    int Answers(const char *text) const {
        int n = 0;
        const std::string want = std::string("print \"") + text + "\n\"";
        for (int i = cl->reliableAcknowledge + 1; i <= cl->reliableSequence; i++)
            if (want == cl->reliableCommands[i & (MAX_RELIABLE_COMMANDS - 1)]) n++;
        return n;
    }
    std::string LastServerCommand() const {
        return cl->reliableCommands[cl->reliableSequence & (MAX_RELIABLE_COMMANDS - 1)];
    }

    client_s *cl = nullptr;
};

// ---- command sequences ----

// A command runs once, in order: an old sequence is ignored silently, a gap
// drops the client.
struct SequenceCase {
    const char *name;
    long long seq;  // sent sequence
    bool runs;
    bool drops;
};
class CommandSequence : public Commands, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(CommandSequence, RunsOnlyTheNextCommand) {
    const SequenceCase &c = GetParam();
    Message m = Current();
    m.Command((int)c.seq, "gecho seq");
    m.Command(kLastCommand + 1, "gecho after");  // the next one, unless a gap dropped the client
    SV_ExecuteClientMessage(cl, m.Read());
    EXPECT_EQ(Answers("seq"), c.runs ? 1 : 0);
    EXPECT_EQ(cl->state, c.drops ? CS_ZOMBIE : CS_ACTIVE);
    if (c.drops) {
        EXPECT_EQ(Answers("after"), 0);
        EXPECT_EQ(LastServerCommand(), "disconnect \"Lost reliable commands\"");
        EXPECT_EQ(cl->lastClientCommand, kLastCommand);
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, CommandSequence,
                         ::testing::Values(SequenceCase{"next", kLastCommand + 1, true, false},
                                           SequenceCase{"same", kLastCommand, false, false},
                                           SequenceCase{"older", kLastCommand - 5, false, false},
                                           SequenceCase{"int_min", INT_MIN, false, false},
                                           SequenceCase{"gap", kLastCommand + 2, false, true},
                                           SequenceCase{"int_max", INT_MAX, false, true}),
                         [](const ::testing::TestParamInfo<SequenceCase> &i) { return std::string(i.param.name); });

// ---- flood protection ----

// Two game commands from an active client less than a second apart: the
// second is acknowledged but not run, unless flood protection is off or the
// client is not yet in the world.
struct FloodCase {
    const char *name;
    const char *floodProtect;
    clientState_t state;
    int gapMs;
    bool secondRuns;
};
class FloodProtect : public Commands, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(FloodProtect, SecondGameCommandWithinASecond) {
    const FloodCase &c = GetParam();
    Cvar_Set("sv_floodProtect", c.floodProtect);
    cl->state = c.state;
    Run("gecho first");
    svs.time += c.gapMs;
    Run("gecho second");
    EXPECT_EQ(Answers("first"), 1);
    EXPECT_EQ(Answers("second"), c.secondRuns ? 1 : 0);
    EXPECT_EQ(cl->lastClientCommand, kLastCommand + 2);  // acknowledged either way
}
INSTANTIATE_TEST_SUITE_P(Cases, FloodProtect,
                         ::testing::Values(FloodCase{"at_once", "1", CS_ACTIVE, 0, false},
                                           FloodCase{"within_a_second", "1", CS_ACTIVE, 999, false},
                                           FloodCase{"a_second_later", "1", CS_ACTIVE, 1000, true},
                                           FloodCase{"protection_off", "0", CS_ACTIVE, 0, true},
                                           FloodCase{"not_in_the_world", "1", CS_PRIMED, 0, true}),
                         [](const ::testing::TestParamInfo<FloodCase> &i) { return std::string(i.param.name); });

TEST_F(Commands, ServerCommandsRunInsideTheFloodWindow) {
    Run("gecho first");
    Run("userinfo \\name\\renamed");
    EXPECT_STREQ(cl->name, "renamed");
    cl->pureAuthentic = cl->gotCP = ktrue;
    Run("vdr");
    EXPECT_FALSE(cl->pureAuthentic);
    EXPECT_FALSE(cl->gotCP);
}

// ---- the user-info change window ----

// Three changes within six seconds are taken; the fourth is refused with the
// TOO_MANY_INFO reference and the previous user info stays, so the text the
// client planted (its own "ip") never replaces the server's. An empty change
// counts for nothing; after the window the count starts again.
TEST_F(Commands, UserinfoChangeWindowKeepsThePreviousInfoWhenRefusing) {
    GiveAddress(cl);
    const char *serverIp = "192.0.2.7:27960";
    struct Step {
        int atMs;
        const char *name;  // null: an empty change
        bool taken;
    };
    const Step steps[] = {{0, "a", true},      {1000, "b", true}, {1500, nullptr, false}, {2000, "c", true},
                          {3000, "d", false},  {5999, "e", false}, {6000, "f", true}};
    const int start = svs.time;
    std::string expectedName = "peer";
    for (const Step &s : steps) {
        SCOPED_TRACE(s.atMs);
        svs.time = start + s.atMs;
        const int before = cl->reliableSequence;
        PrintCapture out;
        const std::string text = s.name ? std::string("userinfo \\name\\") + s.name + "\\ip\\6.6.6.6" : "userinfo";
        SV_ExecuteClientCommand(cl, text.c_str(), ktrue);
        if (s.taken) expectedName = s.name;
        EXPECT_STREQ(Info_ValueForKey(cl->userinfo, "name"), expectedName.c_str());
        EXPECT_STREQ(cl->name, expectedName.c_str());
        if (s.name) {
            EXPECT_STREQ(Info_ValueForKey(cl->userinfo, "ip"), serverIp);
        }
        const bool gameTold = out.text().find("G_ClientUserinfoChanged 0") != std::string::npos;
        EXPECT_EQ(gameTold, s.taken);
        const bool refused = s.name && !s.taken;
        EXPECT_EQ(cl->reliableSequence - before, refused ? 1 : 0);
        if (refused) {
            EXPECT_EQ(LastServerCommand(), "print \"@@@TOO_MANY_INFO\n\"\n");
        }
    }
}

// The "ip" the game reads is always the server's: a client's own "ip", in any
// case and even where the user info leaves no room for the server's pair.
TEST_F(Commands, PlantedIpNeverStands) {
    GiveAddress(cl);
    const std::string full = "\\pad\\" + std::string(990, 'p');  // with a planted pair, no room for the server's
    const std::string infos[] = {"\\name\\x\\ip\\6.6.6.6",    "\\IP\\6.6.6.6\\name\\x",
                                 "ip\\6.6.6.6\\iP\\7.7.7.7",      "\\Ip\\6.6.6.6" + full,
                                 "\\name\\x" + full + "\\IP\\6.6.6.6"};
    for (const std::string &info : infos) {
        SCOPED_TRACE(info.substr(0, 40));
        svs.time += 10000;  // outside the change window
        cl->state = CS_ACTIVE;
        SV_ExecuteClientCommand(cl, ("userinfo \"" + info + "\"").c_str(), ktrue);
        ASSERT_EQ(cl->state, CS_ACTIVE);
        EXPECT_STREQ(Info_ValueForKey(cl->userinfo, "ip"), "192.0.2.7:27960");
        EXPECT_EQ(std::string(cl->userinfo).find("6.6.6.6"), std::string::npos);
    }
}

// ---- "disconnect" ----

TEST_F(Commands, DisconnectDropsTheClientAndNothingAfterItRuns) {
    PrintCapture out;
    Message m = Current();
    m.Command(kLastCommand + 1, "disconnect").Command(kLastCommand + 2, "gecho after");
    SV_ExecuteClientMessage(cl, m.Read());
    EXPECT_EQ(cl->state, CS_ZOMBIE);
    EXPECT_EQ(LastServerCommand(), "disconnect \"@@@DISCONNECTED\"");
    EXPECT_EQ(Answers("after"), 0);
    EXPECT_EQ(cl->lastClientCommand, kLastCommand + 1);
    EXPECT_NE(out.text().find("G_ClientDisconnect 0"), std::string::npos);
    EXPECT_EQ(cl->userinfo[0], 0);
}

// ---- "cp" ----

// "cp <cgame pak> <ui pak> @ <client paks...> <encoded>", as a client makes it
// from the server's paks and checksum feed, spoilt as the form says.
enum class CpForm { Right, OtherOrder, PakTwice, UnknownPak, BadEncoding, NoAtWord, AtOnCgame, WrongUi, TooFew };

std::string CpText(CpForm form) {
    int cgame = 0, ui = 0;
    EXPECT_EQ(FS_FileIsInPAK("cgamex86.dll", &cgame), 1);
    EXPECT_EQ(FS_FileIsInPAK("uix86.dll", &ui), 1);
    std::vector<int> sums;
    for (const char *p = FS_LoadedPakPureChecksums(); *p;) {
        char *end;
        sums.push_back((int)strtol(p, &end, 10));
        if (end == p) break;
        p = end;
        while (*p == ' ') p++;
    }
    EXPECT_EQ(sums.size(), 2u);
    std::string cg = std::to_string(cgame), uiw = std::to_string(ui), at = "@";
    switch (form) {
    case CpForm::Right: break;
    case CpForm::OtherOrder: std::swap(sums[0], sums[1]); break;
    case CpForm::PakTwice: sums.push_back(sums[0]); break;
    case CpForm::UnknownPak: sums[1] ^= 0x5555; break;
    case CpForm::NoAtWord: at = "3"; break;
    case CpForm::AtOnCgame: cg = "@" + cg; break;
    case CpForm::WrongUi: uiw = std::to_string(ui + 1); break;
    case CpForm::TooFew: sums.clear(); break;
    case CpForm::BadEncoding: break;
    }
    int encoded = sv.checksumFeed;
    for (int s : sums) encoded ^= s;
    encoded ^= (int)sums.size();
    if (form == CpForm::BadEncoding) encoded ^= 1;
    std::string text = "cp " + cg + " " + uiw + " " + at;
    for (int s : sums) text += " " + std::to_string(s);
    return text + " " + std::to_string(encoded);
}

struct CpCase {
    const char *name;
    CpForm form;
    bool passes;
};
class VerifyPaks : public Commands, public ::testing::WithParamInterface<CpCase> {};

TEST_P(VerifyPaks, ChecksClientPaksAgainstTheServers) {
    Cvar_Set("sv_pure", "1");
    cl->state = CS_PRIMED;
    Run(CpText(GetParam().form).c_str());
    EXPECT_TRUE(cl->gotCP);
    EXPECT_EQ(cl->pureAuthentic != 0, GetParam().passes);
    if (GetParam().passes) {
        EXPECT_EQ(cl->state, CS_PRIMED);
    } else {
        EXPECT_EQ(cl->state, CS_ZOMBIE);
        EXPECT_EQ(LastServerCommand(), "disconnect \"Unpure client detected. Invalid .PK3 files referenced!\"");
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, VerifyPaks,
                         ::testing::Values(CpCase{"right", CpForm::Right, true},
                                           CpCase{"other_order", CpForm::OtherOrder, true},
                                           CpCase{"pak_twice", CpForm::PakTwice, false},
                                           CpCase{"unknown_pak", CpForm::UnknownPak, false},
                                           CpCase{"bad_encoding", CpForm::BadEncoding, false},
                                           CpCase{"no_at_word", CpForm::NoAtWord, false},
                                           CpCase{"at_on_cgame", CpForm::AtOnCgame, false},
                                           CpCase{"wrong_ui", CpForm::WrongUi, false},
                                           CpCase{"too_few", CpForm::TooFew, false}),
                         [](const ::testing::TestParamInfo<CpCase> &i) { return std::string(i.param.name); });

// On a pure server moves wait for "cp": a primed client does not enter the
// world before it, an active one is sent the gamestate again.
TEST_F(Commands, PureServerHoldsMovesUntilCp) {
    Cvar_Set("sv_pure", "1");
    cl->state = CS_PRIMED;
    SV_ExecuteClientMessage(cl, Current().Move({1000}).Read());
    EXPECT_EQ(cl->state, CS_PRIMED);
    Run(CpText(CpForm::Right).c_str());
    SV_ExecuteClientMessage(cl, Current().Move({1000}).Read());
    EXPECT_EQ(cl->state, CS_ACTIVE);

    Run("vdr");
    cl->gamestateMessageNum = -1;
    SV_ExecuteClientMessage(cl, Current().Move({1100}).Read());
    EXPECT_EQ(cl->gamestateMessageNum, cl->netchan.outSequence - 1);  // the gamestate went out
    EXPECT_EQ(cl->lastUsercmd.cmdTime, 1000);                        // and the move did not run
}

TEST_F(Commands, CpIsIgnoredOnAServerThatIsNotPure) {
    Run("cp 1 2 @ 3 4");
    EXPECT_FALSE(cl->gotCP);
    EXPECT_EQ(cl->state, CS_ACTIVE);
}

// ---- acknowledgements of download blocks ----

// Only a block that was queued can be acknowledged: the window slot of a
// block not yet read still holds the length of the block eight before it,
// and taking that as an acknowledgement would move the window past what was
// sent. Another block number is a broken download.
struct NextdlCase {
    const char *name;
    const char *command;
    bool downloading;  // a download name is set
    int currentBlock;  // next block to read; block 8 is next to acknowledge
    int clientBlock;   // expected afterwards
    bool drops;
};
class NextDownload : public Commands, public ::testing::WithParamInterface<NextdlCase> {};

TEST_P(NextDownload, AcknowledgesOnlyQueuedBlocks) {
    const NextdlCase &c = GetParam();
    cl->state = CS_PRIMED;
    for (int i = 0; i < MAX_DOWNLOAD_WINDOW; i++) cl->downloadBlockSize[i] = MAX_DOWNLOAD_BLKSIZE;  // blocks 0..7
    cl->downloadClientBlock = 8;
    cl->downloadCurrentBlock = c.currentBlock;
    cl->downloadXmitBlock = c.currentBlock;
    if (c.downloading) K_strncpyz(cl->downloadName, "base/zz_extra.pk3", sizeof(cl->downloadName));
    Run(c.command);
    EXPECT_EQ(cl->downloadClientBlock, c.clientBlock);
    EXPECT_EQ(cl->state, c.drops ? CS_ZOMBIE : CS_PRIMED);
    if (c.drops) {
        EXPECT_EQ(LastServerCommand(), "disconnect \"broken download\"");
    }
}
INSTANTIATE_TEST_SUITE_P(
    Cases, NextDownload,
    ::testing::Values(NextdlCase{"queued", "nextdl 8", true, 11, 9, false},
                      NextdlCase{"not_yet_queued", "nextdl 8", true, 8, 8, false},
                      NextdlCase{"no_download", "nextdl 8", false, 8, 8, false},
                      NextdlCase{"other_block", "nextdl 9", true, 11, 8, true},
                      NextdlCase{"negative_block", "nextdl -1", true, 11, 8, true}),
    [](const ::testing::TestParamInfo<NextdlCase> &i) { return std::string(i.param.name); });

TEST_F(Commands, NextdlOfTheEndBlockCompletesTheDownload) {
    cl->state = CS_PRIMED;
    K_strncpyz(cl->downloadName, "base/zz_extra.pk3", sizeof(cl->downloadName));
    cl->downloadBlockSize[3] = 0;  // the end block
    cl->downloadClientBlock = 3;
    cl->downloadCurrentBlock = 4;
    Run("nextdl 3");
    EXPECT_EQ(cl->downloadName[0], 0);
    EXPECT_EQ(cl->state, CS_PRIMED);
}

// ---- malformed messages ----

// Each ends the message or drops the client with its text; none reaches an
// error (which would end the process), and nothing after the fault runs.
struct BadCase {
    const char *name;
    std::vector<int> body;  // bytes after the acknowledgements (-1: a "gecho late" command in sequence)
    const char *print;      // console text expected
    bool drops;
};
class BadMessage : public Commands, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadMessage, EndsTheMessageAndTheServerKeepsServing) {
    Message m = Current();
    for (int b : GetParam().body) {
        if (b == -1)
            m.Command(kLastCommand + 1, "gecho late");
        else
            m.Byte(b);
    }
    const usercmd_s before = cl->lastUsercmd;
    PrintCapture out;
    SV_ExecuteClientMessage(cl, m.Read());
    EXPECT_NE(out.text().find(GetParam().print), std::string::npos) << out.text();
    EXPECT_EQ(Answers("late"), 0);
    EXPECT_EQ(cl->lastUsercmd.cmdTime, before.cmdTime);
    EXPECT_EQ(cl->state, GetParam().drops ? CS_ZOMBIE : CS_ACTIVE);
    EXPECT_EQ(sv.state, SERVERSTATE_GAME);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, BadMessage,
    ::testing::Values(BadCase{"bad_opcode", {0x77, -1}, "WARNING: bad command byte for client 0\n", false},
                      BadCase{"opcode_zero", {0, -1}, "WARNING: bad command byte for client 0\n", false},
                      BadCase{"no_commands", {CLIENTOP_MOVE, 0, -1}, "cmdCount < 1\n", false},
                      BadCase{"too_many_commands", {CLIENTOP_MOVENODELTA, 33, -1}, "cmdCount > MAX_PACKET_USERCMDS\n",
                              false},
                      BadCase{"count_255", {CLIENTOP_MOVE, 255}, "cmdCount > MAX_PACKET_USERCMDS\n", false},
                      BadCase{"lost_commands", {CLIENTOP_CLIENTCOMMAND, 12, 0, 0, 0, 'x', 0, -1},
                              "Client peer lost 3 clientCommands\n", true}),
    [](const ::testing::TestParamInfo<BadCase> &i) { return std::string(i.param.name); });

TEST_F(Commands, NegativeMessageAcknowledgeReadsNothingMore) {
    Message m(sv.serverId, -1, 195);
    SV_ExecuteClientMessage(cl, m.Command(kLastCommand + 1, "gecho late").Read());
    EXPECT_EQ(Answers("late"), 0);
    EXPECT_EQ(cl->lastClientCommand, kLastCommand);
}

// Random bodies after a right or a random header, from clients in every
// state that sends messages, on a pure and a non-pure server: the server
// keeps its level and the client is either still there or dropped.
TEST_F(Commands, RandomMessagesNeverStopTheServer) {
    std::mt19937 rng(20261221);
    const clientState_t states[] = {CS_CONNECTED, CS_PRIMED, CS_ACTIVE};
    for (int round = 0; round < 3000; round++) {
        Cvar_Set("sv_pure", round % 7 == 0 ? "1" : "0");
        if (cl->state == CS_ZOMBIE || round % 50 == 0) {
            SV_CloseDownload(cl);
            cl->state = states[round % 3];
            cl->gentity = SV_GentityNum(0);
            cl->reliableAcknowledge = cl->reliableSequence;
            K_strncpyz(cl->userinfo, "\\name\\peer", sizeof(cl->userinfo));
        }
        byte raw[300];
        const int len = (int)(rng() % sizeof(raw));
        for (int i = 0; i < len; i++) raw[i] = (byte)rng();
        msg_s m;
        if (round % 2) {
            // a right header, then random opcodes and data
            Message h(sv.serverId, cl->netchan.outSequence - 1, cl->reliableSequence);
            for (int i = 0; i < len; i++) h.Byte(raw[i]);
            SV_ExecuteClientMessage(cl, h.Read());
        } else {
            MSG_Init(&m, raw, sizeof(raw));
            m.usedBytes = len;
            MSG_BeginReading(&m);
            SV_ExecuteClientMessage(cl, &m);
        }
        svs.time += 37;
        ASSERT_EQ(sv.state, SERVERSTATE_GAME) << round;
        ASSERT_TRUE(cl->state == CS_ZOMBIE || cl->state >= CS_CONNECTED) << round;
        ASSERT_LE(cl->reliableAcknowledge, cl->reliableSequence) << round;
    }
}

}  // namespace
