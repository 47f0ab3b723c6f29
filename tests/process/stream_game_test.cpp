// The client stream end to end: the real server on a generated map with the
// test game module, and headless clients over 127.0.0.1.
#include "tests/support/test_client.h"  // first: its message header pins the entity-number width
#include "server/sv_protocol.h"
#include "tests/gamemodule/gamemodule.h"
#include "tests/gamemodule/gamemodule_protocol.h"
#include "tests/support/bsp_writer.h"
#include "tests/support/pk3_writer.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

using corvane_test::ServerDirs;
using corvane_test::ServerProcess;
using corvane_test::TestClient;

namespace {

const char kRoom[] = R"(
room 0 -256 -256 0 256 256 256 16
entity { "classname" "worldspawn" }
)";

void InstallGame(const ServerDirs &dirs) {
    mkdir((dirs.basePath() + "/base/maps").c_str(), 0755);
    gamemodule::Install(gamemodule::Variant::Bound, dirs.basePath() + "/base");
}

std::vector<std::string> Args(std::vector<std::string> more) {
    std::vector<std::string> args = {"+set", "net_ip", "127.0.0.1", "+set", "sv_pure", "0"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Connects, takes the gamestate and enters the world with a first move.
void Join(TestClient &c, int port) {
    ASSERT_TRUE(c.Connect(port));
    ASSERT_TRUE(c.WaitFor([&] {
        if (!c.gotGamestate) c.SendMessage({});
        return c.gotGamestate;
    }));
}

bool ActiveSnapshot(TestClient &c) {
    return c.snap.valid && !(c.snap.flags & SNAPSHOTFLAG_NOT_ACTIVE) && c.snap.ps.clientNum == c.clientNum;
}

TEST(StreamGame, ClientGetsGamestateBecomesActiveAndSeesItsOwnMovement) {
    ServerDirs dirs;
    InstallGame(dirs);
    bspw::WriteFile(dirs.basePath() + "/base/maps/room.bsp", bspw::WriteBsp(bspw::ParseMapDescription(kRoom)));
    ServerProcess server(dirs, Args({"+map", "room"}));
    ASSERT_TRUE(server.waitForErr("Server: room\n")) << server.errSoFar();

    TestClient c;
    Join(c, server.port());
    EXPECT_EQ(c.clientNum, 0);
    EXPECT_EQ(c.configstrings[GAMEMODULE_CONFIGSTRING], GAMEMODULE_CONFIGSTRING_TEXT);
    EXPECT_NE(c.serverId, 0);

    ASSERT_TRUE(c.WaitFor([&] {
        c.SendMessage({c.MakeCmd()});
        return ActiveSnapshot(c);
    })) << server.errSoFar();
    const float x0 = c.snap.ps.origin[0];
    ASSERT_TRUE(c.WaitFor([&] {
        c.SendMessage({c.MakeCmd(10), c.MakeCmd(10)});
        return ActiveSnapshot(c) && c.snap.ps.origin[0] >= x0 + 40;
    })) << "x0 " << x0 << " now " << c.snap.ps.origin[0];
    EXPECT_GE(c.snapshotsRead, 2);
}

TEST(StreamGame, ReliableCommandRunsOnceAndIsAnswered) {
    ServerDirs dirs;
    InstallGame(dirs);
    bspw::WriteFile(dirs.basePath() + "/base/maps/room.bsp", bspw::WriteBsp(bspw::ParseMapDescription(kRoom)));
    ServerProcess server(dirs, Args({"+map", "room"}));
    ASSERT_TRUE(server.waitForErr("Server: room\n")) << server.errSoFar();
    TestClient c;
    Join(c, server.port());
    ASSERT_TRUE(c.WaitFor([&] {
        c.SendMessage({c.MakeCmd()});
        return ActiveSnapshot(c);
    }));
    c.AddReliableCommand(GAMEMODULE_ECHO_COMMAND " hello");
    int answers = 0;
    ASSERT_TRUE(c.WaitFor([&] {
        c.SendMessage({c.MakeCmd()});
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
    struct stat st {};
    stat(pak.c_str(), &st);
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
    bspw::WriteFile(dirs.basePath() + "/base/maps/room.bsp", bspw::WriteBsp(bspw::ParseMapDescription(kRoom)));
    ServerProcess server(dirs, Args({"+set", "sv_allowDownload", "1", "+map", "room"}));
    ASSERT_TRUE(server.waitForErr("Server: room\n")) << server.errSoFar();
    TestClient c;
    Join(c, server.port());
    c.AddReliableCommand("download ../../../etc/passwd.pk3");
    ASSERT_TRUE(c.WaitFor([&] {
        c.SendMessage({});
        return !c.downloadError.empty();
    })) << server.errSoFar();
    EXPECT_NE(c.downloadError.find("is not referenced and cannot be downloaded"), std::string::npos);
}

}  // namespace
