// The navigation graph driven by the test game module in the real binary,
// through both module kinds' imports: build, rank, query, save and load.
#include "tests/gamemodule/gamemodule.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using corvane_test::ServerDirs;
using corvane_test::ServerProcess;
using gamemodule::Variant;

TEST(NavProcess, ModuleBuildsRanksQueriesSavesAndLoadsAGraph) {
    for (Variant variant : {Variant::Bound, Variant::Legacy}) {
        SCOPED_TRACE(variant == Variant::Bound ? "bound" : "legacy");
        // Each variant gets its own directories, so the second cannot load a graph that the first
        // one saved.
        ServerDirs dirs;
        gamemodule::WriteLevel(dirs.basePath() + "/base", "level");
        gamemodule::Install(variant, dirs.basePath() + "/base");
        ServerProcess server(dirs, {"+set", "net_ip", "127.0.0.1", "+map", "level"});
        // Commands are sent only once the module has reported its start, since it is the module
        // that answers them.
        ASSERT_TRUE(server.waitForErr("G_InitGame")) << server.errSoFar();
        // The chain is the one from the graph tests, three nodes 10 apart. The closing echo marks
        // the end: once it shows up, the replies to the commands before it have been printed.
        server.writeStdin(
            "gtest nav add 0 0 0 0 20\ngtest nav add 10 0 0 0 20\ngtest nav add 20 0 0 0 20\n"
            "gtest nav connect 0 1\ngtest nav connect 1 2\ngtest nav calc\n"
            "gtest nav best 0 2\ngtest nav cost 0 2\ngtest nav save t 1234\n"
            "gtest nav load t 1235\ngtest nav load t 1234\ngtest nav cost 0 2\necho nav-done\n");
        ASSERT_TRUE(server.waitForErr("nav-done")) << server.errSoFar();
        const std::string &err = server.errSoFar();
        for (const char *line : {"gtest nav add 2\n", "G_FindCombatPoints\n", "gtest nav calc 3\n",
                                 "gtest nav best 1\n", "gtest nav cost 20\n", "gtest nav save 1 nodes 3\n",
                                 "gtest nav load 0 nodes 0\n", "gtest nav load 1 nodes 3\n"})
            EXPECT_NE(err.find(line), std::string::npos) << line << err;
        // The combat point request comes before the reply to calc, so the call into the module
        // happens while the ranking call is still running.
        EXPECT_LT(err.find("G_FindCombatPoints\n"), err.find("gtest nav calc 3\n"));
        // The first and last matches differ only if the line was printed twice, once before the
        // save and once after the load.
        EXPECT_LT(err.find("gtest nav cost 20\n"), err.rfind("gtest nav cost 20\n"));  // after the load too

        std::ifstream in(dirs.homePath() + "/base/maps/t.nav", std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The size equals that of the graph test, which had recorded a failed edge: free slots are
        // written out too.
        ASSERT_EQ(bytes.size(), 716u);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16),
                  (std::vector<uint8_t>{0x35, 0x56, 0x4E, 0x5A, 0xD2, 0x04, 0, 0, 3, 0, 0, 0, 0x45, 0x44, 0x4F,
                                        0x4E}));
        server.writeStdin("quit\n");
        EXPECT_EQ(server.wait().exitCode, 0);
    }
}
