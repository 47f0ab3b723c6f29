// The client stream end to end: the real server on a generated map with the
// test game module, and headless clients over 127.0.0.1.
#include "tests/process/stream_env.h"  // first: its message header pins the entity-number width
#include "tests/gamemodule/gamemodule_protocol.h"
#include "tests/support/pk3_writer.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace stream_env;

namespace {

// Join stops at the gamestate, so the client here still has to send moves before a snapshot shows
// it in the world. Only then is its position taken as the base for the movement check.
TEST(StreamGame, ClientGetsGamestateBecomesActiveAndSeesItsOwnMovement) {
    ServerDirs dirs;
    InstallGame(dirs);
    WriteMap(dirs, "room", kRoom);
    ServerProcess server(dirs, Args({"+map", "room"}));
    ASSERT_TRUE(server.waitForErr("Server: room\n")) << server.errSoFar();

    TestClient c;
    // The ASSERT macros in Join return from Join alone, so a failed join is recorded but this test
    // still runs on to the checks below.
    Join(c, server.port());
    EXPECT_EQ(c.clientNum, 0);
    EXPECT_EQ(c.configstrings[GAMEMODULE_CONFIGSTRING], GAMEMODULE_CONFIGSTRING_TEXT);
    EXPECT_NE(c.serverId, 0);

    ASSERT_TRUE(c.WaitFor([&] {
        c.SendMessage({c.MakeCmd()});
        return ActiveSnapshot(c);
    })) << server.errSoFar();
    const float x0 = c.snap.ps.origin[0];
    // Two forward moves go out per message until the server's own snapshots put the player at
    // least 40 units further along x; from x0 = 0 the wait ends at 40 or more.
    ASSERT_TRUE(c.WaitFor([&] {
        c.SendMessage({c.MakeCmd(10), c.MakeCmd(10)});
        return ActiveSnapshot(c) && c.snap.ps.origin[0] >= x0 + 40;
    })) << "x0 " << x0 << " now " << c.snap.ps.origin[0];
    EXPECT_GE(c.snapshotsRead, 2);
}

TEST(StreamGame, ReliableCommandRunsOnceAndIsAnswered) {
    ActiveGame g;
    ASSERT_TRUE(g.Start()) << g.server->errSoFar();
    TestClient &c = g.c;
    ServerProcess &server = *g.server;
    c.AddReliableCommand(GAMEMODULE_ECHO_COMMAND " hello");
    int answers = 0;
    ASSERT_TRUE(c.WaitFor([&] {
        c.SendMessage({c.MakeCmd()});
        // The count restarts on each pass because serverCommands keeps what was received earlier;
        // adding to the old count would count one answer several times.
        answers = 0;
        for (const std::string &s : c.serverCommands)
            if (s.find("hello") != std::string::npos) answers++;
        return answers > 0 && c.reliableAcknowledge == c.reliableSequence;
    })) << server.errSoFar();
    for (int i = 0; i < 10; i++) {  // the command is sent again until acknowledged, but runs once
        c.SendMessage({c.MakeCmd()});
        c.Poll(20);
    }
    answers = 0;
    for (const std::string &s : c.serverCommands)
        if (s.find("hello") != std::string::npos) answers++;
    EXPECT_EQ(answers, 1);
}

TEST(StreamGame, ReferencedPakDownloadsWholeInBlocks) {
    ServerDirs dirs;
    InstallGame(dirs);
    const std::string bsp = [] {
        std::vector<uint8_t> b = bspw::WriteBsp(bspw::ParseMapDescription(kRoom));
        return std::string(b.begin(), b.end());
    }();
    const std::string pak = dirs.basePath() + "/base/zz_stream.pk3";
    // 2048 * 3 bytes exactly: three full blocks and an empty end block
    ASSERT_TRUE(corvane_test::WritePk3(pak, {{"maps/room.bsp", bsp}, {"pad.txt", ""}}));
    // The pak is written twice. The first, with an empty pad, measures everything but the padding;
    // the second fills the gap. If the first is 2000 bytes, the pad is 4144 and the file comes to
    // 6144.
    struct stat st {};
    stat(pak.c_str(), &st);
    // Keeps the pad length below positive; a larger pak would make the subtraction negative and
    // ask std::string for an enormous size.
    ASSERT_LT(st.st_size, 6144);
    ASSERT_TRUE(corvane_test::WritePk3(pak, {{"maps/room.bsp", bsp}, {"pad.txt", std::string(6144 - st.st_size, 'p')}}));
    stat(pak.c_str(), &st);
    ASSERT_EQ(st.st_size, 6144);

    ServerProcess server(dirs, Args({"+set", "sv_allowDownload", "1", "+map", "room"}));
    ASSERT_TRUE(server.waitForErr("Server: room\n")) << server.errSoFar();
    TestClient c;
    Join(c, server.port());
    c.AddReliableCommand("download base/zz_stream.pk3");
    ASSERT_TRUE(c.WaitFor(
        [&] {
            // Messages without moves are enough to keep the download going. Waiting for an error
            // as well as for the end lets a refusal show up in the checks below instead of as a
            // timeout.
            c.SendMessage({});
            return c.downloadDone || !c.downloadError.empty();
        },
        10000))
        << server.errSoFar();
    EXPECT_EQ(c.downloadError, "");
    EXPECT_EQ(c.downloadSize, 6144);
    EXPECT_EQ(c.downloadBlock, 4);  // blocks 0, 1, 2 and the end block 3
    std::ifstream in(pak, std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string(c.download.begin(), c.download.end()), whole);
}

TEST(StreamGame, UnreferencedFileIsRefused) {
    ServerDirs dirs;
    InstallGame(dirs);
    WriteMap(dirs, "room", kRoom);
    ServerProcess server(dirs, Args({"+set", "sv_allowDownload", "1", "+map", "room"}));
    ASSERT_TRUE(server.waitForErr("Server: room\n")) << server.errSoFar();
    TestClient c;
    Join(c, server.port());
    // The path leaves the game folder but keeps the .pk3 ending. The wait needs an error message
    // sent back to the client, so a server that stayed silent would fail the test too.
    c.AddReliableCommand("download ../../../etc/passwd.pk3");
    ASSERT_TRUE(c.WaitFor([&] {
        c.SendMessage({});
        return !c.downloadError.empty();
    })) << server.errSoFar();
    EXPECT_NE(c.downloadError.find("is not referenced and cannot be downloaded"), std::string::npos);
}

TEST(StreamGame, ReliableCommandOverflowDropsTheClient) {
    ActiveGame g({"+set", "sv_floodProtect", "0"});
    ASSERT_TRUE(g.Start()) << g.server->errSoFar();
    // The client stops acknowledging server commands and asks for 140 answers.
    const int frozen = g.c.serverCommandSequence;
    // Seven batches of 20 make the 140 commands, with flood protection off so that it does not
    // hold them back.
    for (int batch = 0; batch < 7; batch++) {
        for (int i = 0; i < 20; i++) g.c.AddReliableCommand(GAMEMODULE_ECHO_COMMAND " x");
        const int keep = g.c.serverCommandSequence;
        // The old acknowledgement is in place only while the message is written. The real value
        // returns before Poll, so the client goes on reading server commands in order.
        g.c.serverCommandSequence = frozen;
        g.c.SendMessage({});
        g.c.serverCommandSequence = keep;
        g.c.Poll(30);
        g.c.reliableAcknowledge = g.c.reliableSequence;  // send each batch once
    }
    // The overflow must cost only this client its place: the console echo afterwards shows that
    // the server process still runs.
    EXPECT_TRUE(g.server->waitForErr("Server command overflow", 5000)) << g.server->errSoFar();
    EXPECT_NE(g.server->errSoFar().find("===== pending server commands =====\n"), std::string::npos);
    g.server->writeStdin("echo still-running\n");
    EXPECT_TRUE(g.server->waitForErr("still-running"));
}

TEST(StreamGame, LostAndReorderedPacketsAreSurvived) {
    ActiveGame g;
    ASSERT_TRUE(g.Start()) << g.server->errSoFar();
    // lost server packets: the client acknowledges older messages and gets full or older-based deltas
    g.c.dropPacketsIn = 3;
    const float x0 = g.c.snap.ps.origin[0];
    const int before = g.c.snapshotsRead;
    ASSERT_TRUE(g.c.WaitFor([&] {
        g.c.SendMessage({g.c.MakeCmd(5)});
        return g.c.snapshotsRead > before + 3 && g.c.snap.ps.origin[0] > x0;
    })) << g.server->errSoFar();
    // a reordered client packet: the late one is refused by the channel, the game goes on
    g.c.chan->outSequence += 1;
    // If the next sequence was N, this message goes out as N+1 and the counter moves to N+2.
    // Taking off 2 sends the second message as N, and the final +1 brings the counter back to N+2,
    // the first unused number, so later messages are accepted again.
    g.c.SendMessage({g.c.MakeCmd(5)});
    g.c.chan->outSequence -= 2;
    g.c.SendMessage({g.c.MakeCmd(5)});  // older than the one before: dropped
    g.c.chan->outSequence += 1;
    const int after = g.c.snapshotsRead;
    const float x1 = g.c.snap.ps.origin[0];
    ASSERT_TRUE(g.c.WaitFor([&] {
        g.c.SendMessage({g.c.MakeCmd(5)});
        return g.c.snapshotsRead > after + 2 && g.c.snap.ps.origin[0] > x1;
    })) << g.server->errSoFar();
}

}  // namespace
