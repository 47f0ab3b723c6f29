// Whole-file writes: the target is replaced only by a file whose every write,
// flush and close succeeded; otherwise it keeps its old content and no
// temporary file stays behind.
#include "tests/filesystem/fs_fixture.h"
#include "tests/platform/run_in_child.h"

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using corvane_test::FsTest;

namespace {

const std::string kOld = "old content\n";

// Writes `bytes` of 'x' to base/<name> as a whole file; the close's result.
bool WriteWhole(const char *name, size_t bytes, bool serverPath = false) {
    fileHandle_t f = serverPath ? FS_SV_FOpenFileWriteWhole(name) : FS_FOpenFileWriteWhole(name);
    if (!f) return false;
    const std::string chunk(512, 'x');
    for (size_t done = 0; done < bytes; done += chunk.size())
        FS_Write(chunk.data(), (int)std::min(chunk.size(), bytes - done), f);
    return FS_FCloseFileWhole(f);
}

TEST_F(FsTest, WholeWriteReplacesTheTargetAndLeavesNoTemporaryFile) {
    Start({});
    tree.Write("home/base/good.cfg", kOld);
    EXPECT_TRUE(WriteWhole("good.cfg", 3000));
    EXPECT_EQ(tree.Read("home/base/good.cfg"), std::string(3000, 'x'));
    EXPECT_FALSE(tree.Exists("home/base/good.cfg.tmp"));

    tree.Write("home/bans.dat", kOld);  // the home path itself, as the ban file
    EXPECT_TRUE(WriteWhole("bans.dat", 10, true));
    EXPECT_EQ(tree.Read("home/bans.dat"), std::string(10, 'x'));
}

// The disk fills while writing: the old file stays.
TEST_F(FsTest, WholeWriteOnAFullDiskKeepsTheOldFile) {
    Start({});
    tree.Write("home/base/full.cfg", kOld);
    ASSERT_EQ(symlink("/dev/full", tree.Path("home/base/full.cfg.tmp").c_str()), 0);
    EXPECT_FALSE(WriteWhole("full.cfg", 20000));
    EXPECT_EQ(tree.Read("home/base/full.cfg"), kOld);
    EXPECT_FALSE(tree.Exists("home/base/full.cfg.tmp"));
}

// Past a file-size limit: the write fails instead of the process being
// killed, and the old file stays.
TEST_F(FsTest, WholeWriteUnderAFileSizeLimitKeepsTheOldFile) {
    Start({});
    tree.Write("home/base/limited.cfg", kOld);
    std::string result = RunInChild([] {
        signal(SIGXFSZ, SIG_IGN);  // as the server sets it
        struct rlimit limit = {4096, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        return std::string(WriteWhole("limited.cfg", 9000) ? "written" : "refused");
    });
    EXPECT_EQ(result, "refused");
    EXPECT_EQ(tree.Read("home/base/limited.cfg"), kOld);
    EXPECT_FALSE(tree.Exists("home/base/limited.cfg.tmp"));
}

TEST_F(FsTest, WholeWriteClosedPlainlyIsAbandoned) {
    Start({});
    tree.Write("home/base/kept.cfg", kOld);
    fileHandle_t f = FS_FOpenFileWriteWhole("kept.cfg");
    ASSERT_NE(f, 0);
    FS_Write("new", 3, f);
    FS_FCloseFile(f);
    EXPECT_EQ(tree.Read("home/base/kept.cfg"), kOld);
    EXPECT_FALSE(tree.Exists("home/base/kept.cfg.tmp"));
}

}  // namespace
