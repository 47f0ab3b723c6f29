// The real binary on generated data: start-up configuration found inside a
// pk3 and executed, the pak-before-directory order and fs_dirbeforepak, and
// configuration written through the home path.
#include "tests/support/leak_check.h"
#include "tests/support/pk3_writer.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane_test {
namespace {

// Runs the server binary on a generated directory tree and judges it by its exit code and the text
// it leaves in the error output. The parameterised cases place mpdefault.cfg loose, inside a pk3
// or both, and the echo line in each copy tells which one was executed. The remaining tests cover
// a start with no default configuration, then exec from a pk3 and writeconfig into the home tree.
struct StartupCase {
    const char *name;
    bool loose;    // a loose mpdefault.cfg beside the pk3
    bool packed;   // mpdefault.cfg inside base/zpak.pk3
    std::vector<std::string> args;
    const char *expectedEcho;
};

void PrintTo(const StartupCase &c, std::ostream *os) { *os << c.name; }

const StartupCase kStartupCases[] = {
    {"PackedOnly", false, true, {}, "default-from-pk3"},
    {"PakBeforeDirectory", true, true, {}, "default-from-pk3"},
    {"DirBeforePak", true, true, {"+set", "fs_dirbeforepak", "1"}, "default-loose"},
};

class FsStartupProcess : public ::testing::TestWithParam<StartupCase> {};

TEST_P(FsStartupProcess, DefaultConfigIsExecutedFromTheFirstSource) {
    const StartupCase &c = GetParam();
    ServerDirs dirs;
    // Any copy that ServerDirs supplies has to go first, or PackedOnly would not be free of loose
    // files.
    dirs.removeBaseFile("mpdefault.cfg");
    if (c.loose) dirs.writeBaseFile("mpdefault.cfg", "echo default-loose\n");
    if (c.packed) {
        // Two members, one stored and one deflated, account for the "2 files in pk3 files" line
        // expected below.
        ASSERT_TRUE(WritePk3(dirs.basePath() + "/base/zpak.pk3",
                             {{"readme.txt", "x", false}, {"mpdefault.cfg", "echo default-from-pk3\n", true}}));
    }

    ProcessResult r = RunServer(dirs, c.args, "quit\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(std::string(c.expectedEcho) + "\n"), std::string::npos) << r.err;
    // Holds for every row because each one sets packed; a row without the pk3 would need another
    // count.
    EXPECT_NE(r.err.find("2 files in pk3 files\n"), std::string::npos) << r.err;
    // Finding the expected echo is not enough, since both copies could have run. For DirBeforePak
    // the pk3's echo must be absent.
    const char *other = std::string(c.expectedEcho) == "default-loose" ? "default-from-pk3\n" : "default-loose\n";
    EXPECT_EQ(r.err.find(other), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Sources, FsStartupProcess, ::testing::ValuesIn(kStartupCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FsProcess, NoDefaultConfigAnywhereEndsStartUp) {
    ServerDirs dirs;
    dirs.removeBaseFile("mpdefault.cfg");
    // The pk3 holds an unrelated cfg, so start-up fails on the missing name and not for want of
    // any pak.
    ASSERT_TRUE(WritePk3(dirs.basePath() + "/base/zpak.pk3", {{"other.cfg", "echo no\n", true}}));
    ChildLeakCheckOff leaking;  // the start-up error exits with the pk3 open (see leak_check.h)
    ProcessResult r = RunServer(dirs, {}, "quit\n");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("Couldn't load mpdefault.cfg"), std::string::npos) << r.err;
}

TEST(FsProcess, ExecReadsPaksAndWriteconfigWritesUnderHome) {
    ServerDirs dirs;
    ASSERT_TRUE(WritePk3(dirs.basePath() + "/base/cfgs.pk3", {{"cfg/extra.cfg", "echo extra-from-pk3\n", true}}));
    ProcessResult r = RunServer(dirs, {}, "exec cfg/extra.cfg\nwriteconfig saved.cfg\nquit\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("extra-from-pk3\n"), std::string::npos) << r.err;
    EXPECT_TRUE(dirs.homeFileExists("saved.cfg"));
}

}  // namespace
}  // namespace corvane_test
