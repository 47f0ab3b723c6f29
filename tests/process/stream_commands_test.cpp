// Reliable client commands and hostile client messages end to end: the real
// server with the test game module, and headless clients over 127.0.0.1.
#include "tests/process/stream_env.h"  // first: its message header pins the entity-number width
#include "tests/gamemodule/gamemodule_protocol.h"
#include "tests/support/pk3_writer.h"

#include <random>
#include <string>
#include <vector>

using namespace stream_env;

namespace {

bool HasCommand(const TestClient &c, const std::string &text) {
    for (const std::string &s : c.serverCommands)
        if (s == text) return true;
    return false;
}

TEST(StreamCommands, DisconnectEndsTheClientAndTheGameIsTold) {
    ActiveGame g;
    ASSERT_TRUE(g.Start()) << g.server->errSoFar();
    g.c.AddReliableCommand("disconnect");
    ASSERT_TRUE(g.c.WaitFor([&] {
        g.c.SendMessage({g.c.MakeCmd()});
        return g.c.disconnected;
    })) << g.server->errSoFar();
    EXPECT_TRUE(HasCommand(g.c, "disconnect \"@@@DISCONNECTED\"")) << g.server->errSoFar();
    EXPECT_TRUE(g.server->waitForErr("G_ClientDisconnect 0")) << g.server->errSoFar();
    EXPECT_TRUE(g.server->waitForErr("broadcast: print \"tester^7 @@@DISCONNECTED\\n\"")) << g.server->errSoFar();
    // another client takes a slot and plays
    TestClient next;
    EXPECT_TRUE(JoinActive(next, g.server->port())) << g.server->errSoFar();
}

// A pure server with the client modules in a pak: a "cp" that names other
// paks drops the client, and the final snapshot carries the reason.
TEST(StreamCommands, FailedPureCheckTellsTheClientWhy) {
    ServerDirs dirs;
    InstallGame(dirs);
    WriteMap(dirs, "room", kRoom);
    ASSERT_TRUE(corvane_test::WritePk3(dirs.basePath() + "/base/zz_client.pk3",
                                       {{"cgamex86.dll", "cgame"}, {"uix86.dll", "ui"}}));
    std::vector<std::string> args = Args({"+set", "sv_pure", "1", "+map", "room"});
    ServerProcess server(dirs, args);
    ASSERT_TRUE(server.waitForErr("Server: room\n")) << server.errSoFar();
    TestClient c;
    Join(c, server.port());
    c.AddReliableCommand("cp 1 2 @ 3 4 5");
    ASSERT_TRUE(c.WaitFor([&] {
        c.SendMessage({});
        return c.disconnected;
    })) << server.errSoFar();
    EXPECT_TRUE(HasCommand(c, "disconnect \"Unpure client detected. Invalid .PK3 files referenced!\""))
        << server.errSoFar();
    server.writeStdin("echo still-running\n");
    EXPECT_TRUE(server.waitForErr("still-running")) << server.errSoFar();
}

// Sequenced packets whose bodies are random, after a right or a random
// channel header and after a right or a random message header: the server
// drops or ignores them and keeps serving.
TEST(StreamCommands, RandomClientMessagesNeverStopTheServer) {
    ActiveGame g;
    ASSERT_TRUE(g.Start()) << g.server->errSoFar();
    TestClient &c = g.c;
    std::mt19937 rng(1221);
    for (int i = 0; i < 400; i++) {
        byte body[MAX_MSGLEN];
        msg_s msg;
        MSG_Init(&msg, body, sizeof(body));
        MSG_Bitstream(&msg);
        if (i % 2) {  // the message header a client would send
            MSG_WriteLong(&msg, c.serverId);
            MSG_WriteLong(&msg, c.incomingSequence);
            MSG_WriteLong(&msg, c.serverCommandSequence);
        }
        const int len = (int)(rng() % 400);
        for (int k = 0; k < len; k++) MSG_WriteByte(&msg, (int)(rng() & 0xFF));
        if (i % 2) {  // scrambled as a client does, so that the header reads back whole
            const std::string keyText = c.serverCommands.empty() ? "" : c.serverCommands.back();
            SV_ScrambleBytes(msg.data, SV_SCRAMBLE_CLIENT_HEADER, msg.usedBytes,
                             c.challenge ^ c.serverId ^ c.incomingSequence, keyText.c_str());
        }
        byte pkt[MAX_MSGLEN + 8];
        uint32_t seq = (uint32_t)c.chan->outSequence++;
        if (i >= 320) seq = rng();  // at the end, any sequence, fragments included
        int kport = i % 7 == 0 ? (int)(rng() & 0xFFFF) : c.kport;
        for (int b = 0; b < 4; b++) pkt[b] = (byte)(seq >> (8 * b));
        pkt[4] = (byte)kport;
        pkt[5] = (byte)(kport >> 8);
        memcpy(pkt + 6, msg.data, msg.usedBytes);
        c.SendRaw(pkt, msg.usedBytes + 6);
        if (i % 20 == 0) c.Poll(5);
    }
    g.server->writeStdin("echo still-running\n");
    ASSERT_TRUE(g.server->waitForErr("still-running")) << g.server->errSoFar();
    // the messages were read, not lost before the reader
    EXPECT_NE(g.server->errSoFar().find("WARNING: bad command byte for client 0\n"), std::string::npos);
    TestClient next;
    EXPECT_TRUE(JoinActive(next, g.server->port())) << g.server->errSoFar();
}

}  // namespace
