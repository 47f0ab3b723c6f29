// The real binary loading each kind of game module at a level start: the
// bound module initialises and shuts down with the level, a legacy module is
// bound through its numbered entry, and modules that cannot be bound end the
// server with the binding's messages.
#include "tests/gamemodule/gamemodule.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using corvane_test::ServerDirs;
using corvane_test::ServerProcess;
using gamemodule::Variant;

namespace {

std::vector<std::string> LevelArgs() { return {"+set", "net_ip", "127.0.0.1", "+map", "level"}; }

void WriteData(const ServerDirs &dirs, Variant variant) {
    gamemodule::WriteLevel(dirs.basePath() + "/base", "level");
    gamemodule::Install(variant, dirs.basePath() + "/base");
}

TEST(GameProcess, BoundModuleRunsWithTheLevelAndShutsDownWithIt) {
    ServerDirs dirs;
    WriteData(dirs, Variant::Bound);
    ServerProcess server(dirs, LevelArgs());
    ASSERT_TRUE(server.waitForErr("G_InitGame 0 0\n")) << server.errSoFar();
    EXPECT_NE(server.errSoFar().find("VM_Create: zumpgamei386.so succeeded\n"), std::string::npos);
    server.writeStdin("killserver\necho after-kill\n");
    ASSERT_TRUE(server.waitForErr("after-kill")) << server.errSoFar();
    const std::string &err = server.errSoFar();
    EXPECT_LT(err.find("G_Shutdown 0\n"), err.find("after-kill"));
    server.writeStdin("quit\n");
    EXPECT_EQ(server.wait().exitCode, 0);
}

// A console line that names no engine command and no cvar is offered to the
// game module while the level runs, and to nothing once the server is gone.
TEST(GameProcess, UnknownConsoleCommandReachesTheModuleWhileTheLevelRuns) {
    ServerDirs dirs;
    WriteData(dirs, Variant::Bound);
    ServerProcess server(dirs, LevelArgs());
    ASSERT_TRUE(server.waitForErr("G_InitGame 0 0\n")) << server.errSoFar();
    server.writeStdin("gtest\n");
    ASSERT_TRUE(server.waitForErr("gtest ok\n")) << server.errSoFar();
    server.writeStdin("killserver\ngtest\necho after-kill\n");
    ASSERT_TRUE(server.waitForErr("after-kill")) << server.errSoFar();
    const std::string &err = server.errSoFar();
    EXPECT_EQ(err.find("gtest ok\n"), err.rfind("gtest ok\n"));  // only while the level ran
    server.writeStdin("quit\n");
    EXPECT_EQ(server.wait().exitCode, 0);
}

TEST(GameProcess, LegacyOnlyModuleIsBoundThroughItsNumberedEntry) {
    ServerDirs dirs;
    WriteData(dirs, Variant::Legacy);
    ServerProcess server(dirs, LevelArgs());
    ASSERT_TRUE(server.waitForErr("VM_CreateLegacy: zumpgamei386.so succeeded\n"))
        << server.errSoFar();
    const std::string &err = server.errSoFar();
    EXPECT_NE(err.find("VM_Create: zumpgamei386.so failed!\n"), std::string::npos) << err;
    server.writeStdin("echo level-done\n");
    ASSERT_TRUE(server.waitForErr("level-done")) << server.errSoFar();
    server.writeStdin("quit\n");
    EXPECT_EQ(server.wait().exitCode, 0);
}

struct RefusedCase {
    Variant variant;
    const char *message;
};

TEST(GameProcess, ModulesThatCannotBeBoundEndTheServer) {
    const RefusedCase cases[] = {
        {Variant::NullApi, "GetGameAPI failed on zumpgamei386.so"},
        {Variant::NoEntry, "VM_CreateLegacy on game failed"},
    };
    for (const auto &c : cases) {
        ServerDirs dirs;
        WriteData(dirs, c.variant);
        corvane_test::ProcessResult r = corvane_test::RunServer(dirs, LevelArgs());
        EXPECT_EQ(r.exitCode, 3) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(GameProcess, MissingModuleEndsTheServer) {
    ServerDirs dirs;
    gamemodule::WriteLevel(dirs.basePath() + "/base", "level");
    corvane_test::ProcessResult r = corvane_test::RunServer(dirs, LevelArgs());
    EXPECT_EQ(r.exitCode, 3);
    const std::string &err = r.err;
    EXPECT_NE(err.find("VM_Create: zumpgamei386.so failed!\n"), std::string::npos) << err;
    EXPECT_NE(err.find("VM_CreateLegacy: zumpgamei386.so failed!\n"), std::string::npos) << err;
    EXPECT_NE(err.find("VM_CreateLegacy on game failed"), std::string::npos) << err;
}

}  // namespace
