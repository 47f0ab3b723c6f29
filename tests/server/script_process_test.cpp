// The real binary running compiled scripts and motion files on the test game
// module's entities: the run notice, a missing script, commands reaching the
// module through the shared block (a set of "now" completing at once), a
// motion file's trajectories and its note track. The module's side is
// tests/gamemodule ("gtest skarn", "gtest welk", "gtest traj").
#include "tests/gamemodule/gamemodule.h"
#include "tests/support/ksb_writer.h"
#include "tests/support/process.h"
#include "tests/support/wlk_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using corvane_test::ServerDirs;
using corvane_test::ServerProcess;

namespace {

std::vector<std::string> Args() {
    return {"+set", "developer", "1", "+set", "net_ip", "127.0.0.1", "+map", "level"};
}

void WriteData(const ServerDirs &dirs) {
    gamemodule::WriteLevel(dirs.basePath() + "/base", "level");
    gamemodule::Install(gamemodule::Variant::Bound, dirs.basePath() + "/base");
}

TEST(ScriptProcess, ScriptsRunOnEntitiesAndReachTheModule) {
    ServerDirs dirs;
    WriteData(dirs);
    dirs.writeBaseFile("scripts/hello.KSB",
                       ksbw::Image("task \"g\"\nset \"health\" \"now\"\nend\ndo \"g\"\nwait \"g\"\n"
                                   "set \"mood\" \"later\"\nset \"from\" get 4 \"known1\"\nprint \"Hello\""));
    ServerProcess server(dirs, Args());
    ASSERT_TRUE(server.waitForErr("G_InitGame")) << server.errSoFar();
    server.writeStdin("gtest skarn init\ngtest skarn ent 5 guard\n");
    ASSERT_TRUE(server.waitForErr("gtest skarn ent 5 1\n")) << server.errSoFar();
    server.writeStdin("gtest skarn run 5 scripts/hello\n");
    ASSERT_TRUE(server.waitForErr("gtest skarn run 1\n")) << server.errSoFar();
    EXPECT_NE(server.errSoFar().find(" Script scripts/hello executed by  \n"), std::string::npos)
        << server.errSoFar();
    // The group's only member finished at once, so the wait ends in the same update.
    ASSERT_TRUE(server.waitForErr("^2INFO: Hello\n")) << server.errSoFar();
    const std::string &err = server.errSoFar();
    EXPECT_NE(err.find("G_Set 1 5 \"health\" \"now\"\n"), std::string::npos) << err;
    EXPECT_NE(err.find("G_Set 3 5 \"mood\" \"later\"\n"), std::string::npos) << err;
    // A string answer of the module's, given back as a value, arrives unchanged.
    EXPECT_NE(err.find("G_Set 4 5 \"from\" \"value of known1\"\n"), std::string::npos) << err;
    EXPECT_NE(err.find("^4DEBUG: guard(5): set( \"mood\", \"later\" ); ["), std::string::npos) << err;
    server.writeStdin("gtest skarn run 5 scripts/missing\n");
    ASSERT_TRUE(server.waitForErr("gtest skarn run 0\n")) << server.errSoFar();
    EXPECT_NE(server.errSoFar().find("^1Could not open file 'scripts/missing.KSB'\n"), std::string::npos);
    server.writeStdin("quit\n");
    EXPECT_EQ(server.wait().exitCode, 0);
}

TEST(ScriptProcess, MotionFilesPlayAndAnnounceTheirNotes) {
    ServerDirs dirs;
    WriteData(dirs);
    wlkw::Frame step = {{1, 2, 3}, {0, 0, 0}, 0, 1};
    dirs.writeBaseFile("scripts/walk.wlk", wlkw::V2(50, {step}, {"left\nfoot"}));
    ServerProcess server(dirs, Args());
    ASSERT_TRUE(server.waitForErr("G_InitGame")) << server.errSoFar();
    server.writeStdin("gtest welk cache walk\ngtest welk cache walk\ngtest welk cache nothing\n");
    ASSERT_TRUE(server.waitForErr("gtest welk cache 0\n")) << server.errSoFar();
    const std::string &err = server.errSoFar();
    EXPECT_NE(err.find("gtest welk cache 1\ngtest welk cache 1\n"), std::string::npos) << err;
    EXPECT_NE(err.find("^1Could not open .WLK file 'nothing'\n"), std::string::npos) << err;
    server.writeStdin("gtest welk play 6 1 0\ngtest traj 6\n");
    ASSERT_TRUE(server.waitForErr("G_Notetrack 6 foot\n")) << server.errSoFar();
    EXPECT_NE(server.errSoFar().find("G_Notetrack 6 left\n"), std::string::npos);
    server.writeStdin("gtest traj 6\n");
    ASSERT_TRUE(server.waitForErr("gtest traj 6 2 20 40 60 1\n")) << server.errSoFar();
    // The file has one frame: the next one due finds none and stops.
    for (int i = 0; i < 50 && server.errSoFar().find("gtest traj 6 0 0 0 0 0\n") == std::string::npos; i++) {
        server.writeStdin("gtest traj 6\n");
        server.waitForErr("gtest traj 6 0 0 0 0 0\n", 100);
    }
    EXPECT_NE(server.errSoFar().find("gtest traj 6 0 0 0 0 0\n"), std::string::npos) << server.errSoFar();
    server.writeStdin("gtest welk purge 6\n");
    ASSERT_TRUE(server.waitForErr("^1Purge failed:  Entity <6> not found\n")) << server.errSoFar();
    server.writeStdin("quit\n");
    EXPECT_EQ(server.wait().exitCode, 0);
}

}  // namespace
