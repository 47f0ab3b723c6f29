// The Unix platform layer: home path, clock, random bytes, directories and
// listings, path comparison, processor affinity, sleeping and the ANSI
// colour printer. Bodies that touch process-wide state run in a child.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/common.h"
#include "platform/sys_public.h"
#include "tests/platform/run_in_child.h"

namespace {

// A fresh directory, removed at the end of the test.
struct TempDir {
    std::string path;
    // mkdtemp writes the final name over the X's in place, so the template has to be a writable
    // array. The path is left empty when no directory could be made.
    TempDir() {
        char tmpl[] = "/tmp/corvane-platform-XXXXXX";
        path = mkdtemp(tmpl) ? tmpl : "";
    }
    // Runs only in the test process: a child from RunInChild leaves through _exit without
    // unwinding, so it cannot remove the directory its parent still uses.
    ~TempDir() { std::filesystem::remove_all(path); }
};

// The temporary stream closes at the end of the statement, so the file is complete when this
// returns.
void Touch(const std::string &path) { std::ofstream(path) << "x"; }

// Directory order is not fixed, so the names are sorted before they are joined. The sort is by
// byte value, which puts "B.CFG" ahead of "a.cfg". A count of zero gives an empty string without
// touching the list.
std::string Joined(char **list, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; i++) names.push_back(list[i]);
    std::sort(names.begin(), names.end());
    std::string s;
    for (auto &n : names) s += n + "|";
    return s;
}

// XDG_DATA_HOME wins over HOME, which gets "/.local/share" appended. The cvar names the last
// directory, and "corvane" stands in when it is empty or was never registered. With neither
// variable set the path is empty.
TEST(HomePath, FromEnvironmentAndHomepathCvar) {
    struct {
        const char *xdg, *home, *homepath, *expected;
    } cases[] = {
        {"/data", "/home/u", "", "/data/corvane"},
        {nullptr, "/home/u", nullptr, "/home/u/.local/share/corvane"},
        {nullptr, "/home/u", "x", "/home/u/.local/share/x"},
        {"/data", nullptr, "x", "/data/x"},
        {nullptr, nullptr, "x", ""},
    };
    for (auto &c : cases) {
        // Every case needs its own process, because the home path is kept once it has been built.
        std::string got = RunInChild([&] {
            // Variables a case leaves out are removed, so that the environment of the test run
            // cannot change the result.
            if (c.xdg) setenv("XDG_DATA_HOME", c.xdg, 1); else unsetenv("XDG_DATA_HOME");
            if (c.home) setenv("HOME", c.home, 1); else unsetenv("HOME");
            if (c.homepath) comCvars.homepath = Cvar_Get("com_homepath", c.homepath, 0);
            return std::string(Sys_DefaultHomePath());
        });
        EXPECT_EQ(got, c.expected) << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
    }
}

TEST(HomePath, FixedByItsFirstBuild) {
    std::string got = RunInChild([] {
        setenv("XDG_DATA_HOME", "/first", 1);
        std::string a = Sys_DefaultHomePath();
        setenv("XDG_DATA_HOME", "/second", 1);
        return a + " " + Sys_DefaultHomePath();
    });
    EXPECT_EQ(got, "/first/corvane /first/corvane");
}

TEST(Clock, CountsFromTheSecondReading) {
    std::string got = RunInChild([] {
        int first = Sys_Milliseconds();
        int second = Sys_Milliseconds();
        usleep(30 * 1000);
        int third = Sys_Milliseconds2();
        int based = Sys_Milliseconds(true);
        // The first reading may be anything from 0 to 999, while the second must be exactly 0.
        // After the 30 ms sleep the third has to be at least 30; the wide upper limit leaves room
        // for a slow machine.
        bool ok = first >= 0 && first < 1000 && second == 0 && third >= 30 && third < 5000 &&
                  based >= third;
        return std::string(ok ? "ok" : "bad ") + std::to_string(first) + " " + std::to_string(second) + " " +
               std::to_string(third);
    });
    // Only the first two characters are compared, since the readings follow them for the failure
    // message.
    EXPECT_EQ(got.substr(0, 2), "ok") << got;
}

// One read of the device returns at most 32 MiB - 1: a request beyond that
// must still be filled entirely, and success means every byte was read.
TEST(RandomBytes, RequestLargerThanOneDeviceReadIsFilled) {
    const int len = 32 * 1024 * 1024 + 4096;
    std::vector<byte> buf(len, 0);
    ASSERT_TRUE(Sys_RandomBytes(buf.data(), len));
    // The buffer began as zeros and its last 4096 bytes lie beyond what one read can deliver.
    // Random data leaving all of them zero is practically impossible, so zeros here mean the tail
    // was never filled.
    EXPECT_FALSE(std::all_of(buf.end() - 4096, buf.end(), [](byte b) { return b == 0; }));
    byte none[1];
    // A length of zero succeeds with nothing to read, while a negative one is refused.
    EXPECT_TRUE(Sys_RandomBytes(none, 0));
    EXPECT_FALSE(Sys_RandomBytes(none, -1));
}

// A device that delivers fewer bytes than asked is a failure, so callers
// fall back instead of using a half-filled buffer. The short device is a
// file bound over /dev/urandom in a private mount namespace.
TEST(RandomBytes, ShortReadIsAFailure) {
    TempDir tmp;
    std::string shortDevice = tmp.path + "/short";
    std::ofstream(shortDevice) << "0123456789";
    std::string got = RunInChild([&] {
        // The order matters: the process first gets its own mount namespace, then marks every
        // mount private so that nothing spreads back to the system, and only then covers the
        // device. Without the rights for this the test is skipped.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(shortDevice.c_str(), "/dev/urandom", nullptr, MS_BIND, nullptr) != 0)
            return std::string("unsupported");
        byte buf[16];
        // The file holds ten bytes, so a request for 16 falls short and one for exactly 10
        // succeeds. The second call can only succeed by reading from the start of the file again.
        std::string r = Sys_RandomBytes(buf, 16) ? "true" : "false";
        r += Sys_RandomBytes(buf, 10) ? " true" : " false";
        return r;
    });
    if (got == "unsupported") GTEST_SKIP() << "needs a private mount namespace";
    EXPECT_EQ(got, "false true");
}

TEST(Directories, MkdirCreatesWithMode0750AndAcceptsExisting) {
    TempDir tmp;
    const std::string &dir = tmp.path;
    std::string sub = dir + "/made";
    // With the mask cleared, the mode seen below is the one Sys_Mkdir asked for; a mask of 077,
    // for instance, would turn 0750 into 0700. It is put back at once because it belongs to the
    // whole test process.
    mode_t old = umask(0);
    EXPECT_TRUE(Sys_Mkdir(sub.c_str()));
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(sub.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    EXPECT_TRUE(Sys_Mkdir(sub.c_str()));
    // Only the last directory of a path is created, so a missing parent is a failure.
    EXPECT_FALSE(Sys_Mkdir((dir + "/missing/deeper").c_str()));
    EXPECT_GT(Sys_FileTime(sub.c_str()), 0);
    EXPECT_EQ(Sys_FileTime((dir + "/none").c_str()), -1);
}

TEST(Directories, ListingsByExtensionDirectoryAndFilter) {
    TempDir tmp;
    const std::string &dir = tmp.path;
    Touch(dir + "/a.cfg");
    Touch(dir + "/B.CFG");
    Touch(dir + "/c.txt");
    Touch(dir + "/cfg");  // shorter than nothing, longer than the extension: no match
    mkdir((dir + "/sub").c_str(), 0755);
    Touch(dir + "/sub/b.cfg");

    int n = -1;
    // The extension is matched without regard to case, and the search does not enter "sub".
    char **list = Sys_ListFiles(dir.c_str(), ".cfg", nullptr, &n, kfalse);
    EXPECT_EQ(Joined(list, n), "B.CFG|a.cfg|");
    Sys_FreeFileList(list);

    // "/" as the extension asks for directories, and "." and ".." are part of the answer.
    list = Sys_ListFiles(dir.c_str(), "/", nullptr, &n, kfalse);
    EXPECT_EQ(Joined(list, n), ".|..|sub|");
    Sys_FreeFileList(list);

    // Without extension or filter the plain files are listed and the directories left out.
    list = Sys_ListFiles(dir.c_str(), nullptr, nullptr, &n, kfalse);
    EXPECT_EQ(Joined(list, n), "B.CFG|a.cfg|c.txt|cfg|");
    Sys_FreeFileList(list);

    // A filter makes the search descend into subdirectories. Names are then relative to the start
    // directory, and those found directly in it carry a leading slash.
    list = Sys_ListFiles(dir.c_str(), nullptr, "*.cfg", &n, kfalse);
    EXPECT_EQ(Joined(list, n), "/B.CFG|/a.cfg|sub/b.cfg|");
    Sys_FreeFileList(list);

    list = Sys_ListFiles((dir + "/absent").c_str(), ".cfg", nullptr, &n, kfalse);
    // n still holds 3 from the previous listing, so the zero shows that the count is written on
    // failure too.
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(n, 0);
    Sys_FreeFileList(nullptr);
}

TEST(Paths, CompareResolvedPathsAndInstallDefaults) {
    TempDir tmp;
    const std::string &dir = tmp.path;
    mkdir((dir + "/x").c_str(), 0755);
    EXPECT_TRUE(Sys_PathCmp((dir + "/x/..").c_str(), dir.c_str()));
    EXPECT_FALSE(Sys_PathCmp((dir + "/x").c_str(), dir.c_str()));
    // A path that cannot be resolved equals nothing, not even itself.
    EXPECT_FALSE(Sys_PathCmp((dir + "/none").c_str(), (dir + "/none").c_str()));

    // The working directory and the stored paths belong to the whole process, so they are changed
    // in a child.
    std::string got = RunInChild([&] {
        if (chdir(dir.c_str()) != 0) return std::string("chdir");
        std::string a = Sys_DefaultInstallPath();  // empty: the working directory
        Sys_SetDefaultInstallPath("/opt/corvane");
        Sys_SetBinaryPath("/opt/corvane/bin");
        return a + " " + Sys_DefaultInstallPath() + " " + Sys_DefaultAppPath() + " " + Sys_Cwd();
    });
    // The working directory is reported with symbolic links resolved, so the expected path must be
    // resolved too. realpath allocates the result, which is freed below.
    char *real = realpath(dir.c_str(), nullptr);
    EXPECT_EQ(got, std::string(real) + " /opt/corvane /opt/corvane/bin " + real);
    free(real);
}

// Returns the processors the child may run on after applying the mask, as in "0,1,". The child
// starts with the mask of its parent, whose own mask stays as it was.
std::string AffinityFor(const char *value) {
    return RunInChild([&] {
        Cvar_Get("com_affinity", value, 0);
        Cvar_Set("com_affinity", value);
        Sys_SetProcessorAffinity();
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(0, sizeof(set), &set);
        std::string s;
        for (int i = 0; i < CPU_SETSIZE; i++)
            if (CPU_ISSET(i, &set)) s += std::to_string(i) + ",";
        return s;
    });
}

TEST(Affinity, HexadecimalMaskFromCvar) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof(allowed), &allowed);
    if (!CPU_ISSET(0, &allowed) || !CPU_ISSET(1, &allowed)) GTEST_SKIP() << "needs processors 0 and 1";
    std::string all;
    for (int i = 0; i < CPU_SETSIZE; i++)
        if (CPU_ISSET(i, &allowed)) all += std::to_string(i) + ",";
    // Bit i of the mask stands for processor i: 3 is binary 11 and selects 0 and 1, 2 is binary 10
    // and selects 1 alone. A mask of 0 leaves the inherited set unchanged.
    EXPECT_EQ(AffinityFor("3"), "0,1,");
    EXPECT_EQ(AffinityFor("2"), "1,");
    EXPECT_EQ(AffinityFor("zz"), "0,");  // not hexadecimal: the first processor
    EXPECT_EQ(AffinityFor("0"), all);
}

TEST(Sleep, TypedInputEndsTheWaitEarly) {
    std::string got = RunInChild([] {
        int fds[2];
        if (pipe(fds) != 0) return std::string("pipe");
        // A pipe takes the place of the keyboard, so the test decides when input arrives. Its
        // write end stays open, since closing it would wake a waiting poll as well.
        dup2(fds[0], STDIN_FILENO);
        comState.stdinIsATTY = ktrue;
        struct timeval a, b;
        gettimeofday(&a, nullptr);
        Sys_Sleep(60);  // nothing typed: the whole wait
        gettimeofday(&b, nullptr);
        long waited = (b.tv_sec - a.tv_sec) * 1000 + (b.tv_usec - a.tv_usec) / 1000;
        if (write(fds[1], "k", 1) != 1) return std::string("write");
        gettimeofday(&a, nullptr);
        Sys_Sleep(5000);
        gettimeofday(&b, nullptr);
        long early = (b.tv_sec - a.tv_sec) * 1000 + (b.tv_usec - a.tv_usec) / 1000;
        // 55 instead of 60 allows for timer rounding. The second wait must end far short of its
        // 5000 ms, because the byte is already in the pipe when it begins.
        return std::string(waited >= 55 && early < 1000 ? "ok" : "bad");
    });
    EXPECT_EQ(got, "ok");
}

std::string ColorPrinted(const std::string &text) {
    return RunInChild([&] {
        char path[] = "/tmp/corvane-color-XXXXXX";
        int fd = mkstemp(path);
        int saved = dup(STDERR_FILENO);
        // Standard error points at the file only during the call and is restored from the saved
        // descriptor. The text is then read through a separate stream, which starts at the
        // beginning of the file.
        dup2(fd, STDERR_FILENO);
        Sys_AnsiColorPrint(text.c_str());
        dup2(saved, STDERR_FILENO);
        std::ifstream in(path, std::ios::binary);
        std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        unlink(path);
        return out;
    });
}

TEST(AnsiColorPrint, CodesBecomeEscapesAndLineFeedsReset) {
    // A caret with a digit becomes a colour escape, ^7 becomes the reset, and a line feed gets a
    // reset in front of it. A caret at the end or before a letter is printed as it stands.
    struct {
        std::string in, out;
    } cases[] = {
        {"^1red^7plain\n", "\033[31mred\033[0mplain\033[0m\n"},
        {"^5c^6m^8o^9g^0k", "\033[36mc\033[35mm\033[33mo\033[30mg\033[30mk"},
        {"no code", "no code"},
        {"a^", "a^"},
        {"^x", "^x"},
        {"\n\n", "\033[0m\n\033[0m\n"},
    };
    for (auto &c : cases) EXPECT_EQ(ColorPrinted(c.in), c.out) << c.in;
    // A run longer than any message is cut to its first 4095 characters.
    EXPECT_EQ(ColorPrinted(std::string(5000, 'x') + "^1y"), std::string(4095, 'x'));
}

}  // namespace
