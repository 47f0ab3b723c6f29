// The game module reads its own text through the precompiler's source
// handles (import slots 254 to 257, legacy calls 578 to 581), bound and as a
// legacy module.
#include "server/sv_game.h"
#include "tests/gamemodule/gamemodule.h"
#include "tests/server/core_fixture.h"
#include "tests/support/botfiles_writer.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace {

// Runs the game module's "gtest pc" command over sample scripts and checks the tokens and errors
// it prints, once for each module variant. The fixture installs the variant and writes the level
// and the samples before it spawns the server, so the files are in place when the module asks for
// them. Run sends one command line through SV_GameCommand and returns only what that command
// printed.
class PrecompilerLevel : public ::testing::TestWithParam<gamemodule::Variant> {
protected:
    void SetUp() override {
        svtest::StartServerRuntime();
        gamemodule::Install(GetParam(), cmtest::BaseDir() + "/base");
        gamemodule::WriteLevel(cmtest::BaseDir() + "/base", "pclevel");
        written = corvane_test::WriteBotFiles(cmtest::BaseDir() + "/base", "", corvane_test::PrecompilerSamples());
        capture.emplace();
        std::string name = "pclevel";
        SV_SpawnServer(name.data(), kfalse, eForceReload_NOTHING);
    }
    void TearDown() override {
        SV_Shutdown("test over");
        capture.reset();
        for (const std::string &p : written) remove(p.c_str());
        // The installed variant outlives the fixture, so the bound one is put back for the tests
        // that follow.
        gamemodule::Install(gamemodule::Variant::Bound, cmtest::BaseDir() + "/base");
    }
    std::string Run(const std::string &line) {
        // Drops earlier output, such as the text of the spawn, so a test can compare the result
        // whole.
        capture->take();
        Cmd_TokenizeString(line.c_str());
        EXPECT_TRUE(SV_GameCommand());
        return capture->take();
    }
    std::vector<std::string> written;
    std::optional<corvane_test::PrintCapture> capture;
};

}  // namespace

TEST_P(PrecompilerLevel, TokensFileAndLineThroughTheHandles) {
    const std::string out = Run("gtest pc menu.txt");
    // After the text of a number comes its integer value: 0x1F gives 31, 1.25 is cut to 1, and
    // 3000000000 wraps in 32 bits to 3000000000 - 4294967296 = -1294967296. A minus sign is a
    // token of its own, so the number after it stays positive. The closing 18 is the count of
    // token lines.
    const char *want =
        "gtest pc handle 1\n"
        "gtest pc token 4 5 0 \"start\"\n"
        "gtest pc token 1 5 0 \"abc\"\n"
        "gtest pc token 3 4104 -1294967296 \"3000000000\"\n"
        "gtest pc token 5 30 0 \"-\"\n"
        "gtest pc token 3 4104 5 \"5\"\n"
        "gtest pc token 3 4352 31 \"0x1F\"\n"
        "gtest pc token 3 2056 1 \"1.25\"\n"
        "gtest pc token 2 3 0 \"'q'\"\n"
        "gtest pc token 4 4 0 \"name\"\n"
        "gtest pc token 4 5 0 \"speed\"\n"
        "gtest pc token 3 12296 160 \"160\"\n"
        "gtest pc token 4 4 0 \"fast\"\n"
        "gtest pc token 4 4 0 \"slow\"\n"  // a true #elif is read after a branch that was read
        "gtest pc token 4 4 0 \"run2\"\n"
        "gtest pc token 1 14 0 \"leftright1+2\"\n"
        "gtest pc token 3 10248 0 \"0.33\"\n"
        "gtest pc token 5 30 0 \"-\"\n"
        "gtest pc token 3 12296 4 \"4\"\n"
        "gtest pc end menu.txt 18\n";
    EXPECT_EQ(out, want);
}

TEST_P(PrecompilerLevel, ErrorsAreReportedWithFileAndLine) {
    const std::string out = Run("gtest pc broken.txt");
    EXPECT_NE(out.find("gtest pc token 4 5 0 \"first\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("file broken.txt, line 4: divide by zero in #if/#elif\n"), std::string::npos) << out;
    EXPECT_NE(out.find("gtest pc end broken.txt 4\n"), std::string::npos) << out;
    // A file that can't be opened gives handle 0; the first source opened in the test above gets
    // 1.
    EXPECT_NE(Run("gtest pc missing.txt").find("gtest pc handle 0\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothModuleKinds, PrecompilerLevel,
                         ::testing::Values(gamemodule::Variant::Bound, gamemodule::Variant::Legacy),
                         [](const ::testing::TestParamInfo<gamemodule::Variant> &info) {
                             return info.param == gamemodule::Variant::Bound ? "Bound" : "Legacy";
                         });
