// Whole-file writes: the target is replaced only by a file whose every write,
// flush and close succeeded; otherwise it keeps its old content and no
// temporary file stays behind.
#include "tests/filesystem/fs_fixture.h"
#include "tests/platform/run_in_child.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using corvane_test::FsTest;

namespace {

const std::string kOld = "old content\n";

// Writes `bytes` of 'x' to base/<name> as a whole file; the close's result.
bool WriteWhole(const char *name, size_t bytes, bool serverPath = false, bool ownerOnly = false) {
    const kboolean secret = ownerOnly ? ktrue : kfalse;
    fileHandle_t f = serverPath ? FS_SV_FOpenFileWriteWhole(name, secret) : FS_FOpenFileWriteWhole(name, secret);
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

int ModeOf(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 07777) : -1;
}

// A rewrite keeps the mode the operator gave the file it replaces (the ban
// file and the configuration were left at 0644 where 0600 was set); a file
// made afresh that may hold a password is readable by its owner only, any
// other gets what the umask allows.
TEST_F(FsTest, WholeWriteKeepsTheModeOfTheFileItReplaces) {
    struct Case {
        const char *name;
        int oldMode;  // -1: no old file
        bool ownerOnly;
        int newMode;
    };
    static const Case cases[] = {
        {"private.cfg", 0600, false, 0600}, {"private2.cfg", 0600, true, 0600}, {"group.cfg", 0640, true, 0640},
        {"open.cfg", 0644, false, 0644},    {"fresh.cfg", -1, true, 0600},      {"plain.cfg", -1, false, 0644},
    };
    Start({});
    const mode_t umaskWas = umask(022);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "home/base/" + std::string(c.name);
        if (c.oldMode >= 0) {
            tree.Write(path, kOld);
            ASSERT_EQ(chmod(tree.Path(path).c_str(), (mode_t)c.oldMode), 0);
        }
        EXPECT_TRUE(WriteWhole(c.name, 100, false, c.ownerOnly));
        EXPECT_EQ(tree.Read(path), std::string(100, 'x'));
        EXPECT_EQ(ModeOf(tree.Path(path)), c.newMode);
    }
    tree.Write("home/bans.dat", kOld);  // the home path itself, as the ban file
    ASSERT_EQ(chmod(tree.Path("home/bans.dat").c_str(), 0600), 0);
    EXPECT_TRUE(WriteWhole("bans.dat", 10, true));
    EXPECT_EQ(ModeOf(tree.Path("home/bans.dat")), 0600);
    umask(umaskWas);
}

// A target that is a symbolic link is written through it: the link stays and
// the file it names (by a relative or absolute path, also one not yet made)
// gets the new content.
TEST_F(FsTest, WholeWriteGoesThroughASymbolicLink) {
    struct Case {
        const char *name;
        bool absolute;
        bool targetExists;
    };
    static const Case cases[] = {{"relative.cfg", false, true}, {"absolute.cfg", true, true}, {"dangling.cfg", false, false}};
    Start({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = "elsewhere/" + std::string(c.name);
        if (c.targetExists) {
            tree.Write(target, kOld);
            ASSERT_EQ(chmod(tree.Path(target).c_str(), 0600), 0);
        }
        const std::string link = "home/base/" + std::string(c.name);
        const std::string pointsAt = c.absolute ? tree.Path(target) : "../../" + target;
        ASSERT_EQ(symlink(pointsAt.c_str(), tree.Path(link).c_str()), 0);
        EXPECT_TRUE(WriteWhole(c.name, 50));
        struct stat st;
        ASSERT_EQ(lstat(tree.Path(link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(tree.Read(target), std::string(50, 'x'));
        if (c.targetExists) {
            EXPECT_EQ(ModeOf(tree.Path(target)), 0600);
        }
        EXPECT_FALSE(tree.Exists(target + ".tmp"));
        EXPECT_FALSE(tree.Exists(link + ".tmp"));
    }
}

}  // namespace
