// File handles: reading, seeking and telling inside pk3 members and plain
// files, writing and appending under the home path, the refusals, handle
// exhaustion and the checks of caller-supplied handles.
#include "tests/filesystem/fs_fixture.h"
#include "tests/support/leak_check.h"

#include <cstring>

namespace corvane_test {
namespace {

// Bytes whose value tells their position, so a read shows where it started.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    // i * 7 alone repeats every 256 bytes; adding i / 251 shifts later rounds. Byte 0 is 0, but
    // byte 256 is 1792 + 1, which is 1 in its low eight bits.
    for (size_t i = 0; i < n; i++) s[i] = (char)((i * 7 + i / 251) & 0xff);
    return s;
}

const size_t kMemberSize = 200000;  // several 64 KiB skip chunks

// Runs each test twice, with big.bin stored and then deflated in the pk3. The loose copy holds the
// same bytes, so members and plain files can be checked against one string.
class MemberSeekTest : public FsTest, public ::testing::WithParamInterface<bool> {
protected:
    std::string data = Pattern(kMemberSize);
    void SetUp() override {
        FsTest::SetUp();
        // Start comes after the files are written, so the pk3 is already there when the filesystem
        // starts. other.bin goes in first so that big.bin is not the first member of the archive.
        Pk3("install/base/data.pk3", {{"other.bin", "x", false}, {"big.bin", data, GetParam()}});
        tree.Write("install/base/loose.bin", data);
        Start();
    }
};

// The steps form one sequence and cannot be reordered freely: a seek from the current position
// counts from the end of the previous 16-byte read. After the read at 100 the position is 116, so
// -10 leads to 106; that read ends at 122, and 70000 more gives 70122.
struct SeekStep {
    long offset;
    int origin;
    long expectedPos;  // where the next read starts
};

// Each step seeks, checks the position and reads 16 bytes from it.
const SeekStep kSeekSteps[] = {
    {100, FS_SEEK_SET, 100},
    {-10, FS_SEEK_CUR, 106},          // backwards: rewinds and reads forward
    {70000, FS_SEEK_CUR, 70122},      // forward over a whole skip chunk
    {0, FS_SEEK_SET, 0},
    {-16, FS_SEEK_END, (long)kMemberSize - 16},
    {150000, FS_SEEK_SET, 150000},
    {150016, FS_SEEK_SET, 150016},    // the current position: nothing to do
    {-500000, FS_SEEK_CUR, 0},        // clamps at the start
    {-1, FS_SEEK_END, (long)kMemberSize - 1},
};

void ExpectSeeks(fileHandle_t f, const std::string &data, bool zip) {
    for (const SeekStep &step : kSeekSteps) {
        SCOPED_TRACE(testing::Message() << "seek " << step.offset << " origin " << step.origin);
        int r = FS_Seek(f, step.offset, step.origin);
        // A member's seek answers the offset; a plain file's the fseek result.
        EXPECT_EQ(r, zip ? (int)step.offset : 0);
        EXPECT_EQ(FS_FTell(f), step.expectedPos);
        char buf[16];
        // Keeps the read inside the data: the last step stands at 199999, where one byte is left.
        int want = (int)std::min<long>(16, (long)data.size() - step.expectedPos);
        ASSERT_EQ(FS_Read(buf, want, f), want);
        EXPECT_EQ(std::string(buf, want), data.substr(step.expectedPos, want));
    }
}

TEST_P(MemberSeekTest, SeekTellAndReadInsideAMember) {
    fileHandle_t f;
    // The answer is the unpacked length, whether the member is stored or deflated.
    ASSERT_EQ(FS_FOpenFileByMode("big.bin", &f, FS_READ), (int)kMemberSize);
    ASSERT_NE(f, 0);
    ExpectSeeks(f, data, true);
    FS_FCloseFile(f);
}

TEST_P(MemberSeekTest, PlainFilesAnswerLikeMembers) {
    // The same steps on a loose copy: positions and bytes agree, the result
    // is fseek's 0. Seeking beyond the end is left out: only members clamp.
    fileHandle_t f;
    ASSERT_EQ(FS_FOpenFileRead("loose.bin", &f, kfalse), (int)kMemberSize);
    for (const SeekStep &step : kSeekSteps) {
        // Drops the step of -500000 from 150032, which would land before the start of the file.
        // The step after it counts from the end, so leaving this one out shifts nothing.
        if (step.origin == FS_SEEK_CUR && step.offset < -200000) continue;
        EXPECT_EQ(FS_Seek(f, step.offset, step.origin), 0);
        char buf[16];
        long pos = FS_FTell(f);
        int want = (int)std::min<long>(16, (long)data.size() - pos);
        ASSERT_EQ(FS_Read(buf, want, f), want);
        EXPECT_EQ(std::string(buf, want), data.substr(pos, want));
    }
    FS_FCloseFile(f);
}

TEST_P(MemberSeekTest, WholeMemberReadsBackExactly) {
    void *buf;
    ASSERT_EQ(FS_ReadFile("big.bin", &buf), (long)kMemberSize);
    EXPECT_EQ(memcmp(buf, data.data(), kMemberSize), 0);
    // The buffer has one byte more than the reported length, and that byte is zero, so text can be
    // used as a C string.
    EXPECT_EQ(((char *)buf)[kMemberSize], 0);
    FS_FreeFile(buf);
}

TEST_P(MemberSeekTest, TwoPrivateHandlesOnOnePakReadIndependently) {
    fileHandle_t a, b;
    FS_FOpenFileByMode("big.bin", &a, FS_READ);
    FS_FOpenFileByMode("big.bin", &b, FS_READ);
    char x[8], y[8];
    // Handle a is moved before b is read. With a shared position, b would start at 1000 instead of
    // 0, and a would no longer read from 1000.
    FS_Seek(a, 1000, FS_SEEK_SET);
    FS_Read(y, 8, b);
    FS_Read(x, 8, a);
    EXPECT_EQ(std::string(x, 8), data.substr(1000, 8));
    EXPECT_EQ(std::string(y, 8), data.substr(0, 8));
    FS_FCloseFile(a);
    FS_FCloseFile(b);
}

INSTANTIATE_TEST_SUITE_P(StoredAndDeflated, MemberSeekTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Deflated" : "Stored"; });

TEST_F(FsTest, EmptyFileReadsAsLengthZeroWithATerminator) {
    tree.Write("install/base/empty.cfg", "");
    Start();
    void *buf = nullptr;
    ASSERT_EQ(FS_ReadFile("empty.cfg", &buf), 0);
    // An empty file gives length 0 and a real buffer that must be freed, which sets it apart from
    // a missing file with -1.
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(((char *)buf)[0], 0);
    FS_FreeFile(buf);
    // A null buffer pointer asks for the length only, so there is nothing to free.
    EXPECT_EQ(FS_ReadFile("empty.cfg", nullptr), 0);
    EXPECT_EQ(FS_ReadFile("absent.cfg", nullptr), -1);
}

TEST_F(FsTest, WritesAndAppendsLandUnderTheHomeGameDirectory) {
    // With fs_game set to "mod", the game directory for writes is home/mod and not home/base.
    Start({.game = "mod"});
    fileHandle_t f;
    EXPECT_EQ(FS_FOpenFileByMode("logs/a.log", &f, FS_WRITE), 0);  // 0, not a length
    ASSERT_NE(f, 0);
    FS_Printf(f, "one %d\n", 1);
    FS_FCloseFile(f);
    EXPECT_EQ(FS_FOpenFileByMode("logs/a.log", &f, FS_APPEND_SYNC), 0);
    FS_Write("two\n", 4, f);
    EXPECT_EQ(tree.Read("home/mod/logs/a.log"), "one 1\ntwo\n");  // synchronous: already flushed
    FS_FCloseFile(f);

    FS_WriteFile("w.cfg", "abc", 3);
    EXPECT_EQ(tree.Read("home/mod/w.cfg"), "abc");
    EXPECT_TRUE(FS_FileExists("w.cfg"));

    // The FS_SV_ calls take names relative to the home root, without the game directory, so the
    // file lands beside mod and not in it.
    f = FS_SV_FOpenFileWrite("banlist.txt");
    FS_Write("ban", 3, f);
    FS_FCloseFile(f);
    EXPECT_EQ(tree.Read("home/banlist.txt"), "ban");
    EXPECT_FALSE(tree.Exists("install/banlist.txt"));
}

// A full disk is a failed write, not a success: buffered bytes that could
// not be flushed fail the write that finds them lost.
TEST_F(FsTest, WriteToAFullDiskReportsFailure) {
    Start({});
    tree.Mkdir("home/base");
    // /dev/full refuses every write with a "no space" error, so the link makes a full disk without
    // filling one.
    ASSERT_EQ(symlink("/dev/full", tree.Path("home/base/full.log").c_str()), 0);
    for (fsMode_t mode : {FS_WRITE, FS_APPEND_SYNC}) {
        fileHandle_t f;
        FS_FOpenFileByMode("full.log", &f, mode);
        ASSERT_NE(f, 0);
        // Up to 1024 chunks of 1024 bytes make 1 MiB, enough to overflow a stdio buffer. In
        // FS_WRITE mode the first calls may succeed while the bytes are only buffered; the loop
        // stops at the first call that answers anything but 1024.
        const std::string chunk(1024, 'x');
        int calls = 0, result = 0;
        while (calls < 1024 && (result = FS_Write(chunk.data(), (int)chunk.size(), f)) == (int)chunk.size()) calls++;
        EXPECT_EQ(result, 0) << "mode " << mode;
        // The synchronous mode flushes with each write, so the very first call has to fail.
        if (mode == FS_APPEND_SYNC) {
            EXPECT_EQ(calls, 0);
        }
        FS_FCloseFile(f);
    }
}

TEST_F(FsTest, ServerReadsTryHomeThenBaseThenCd) {
    tree.Write("cd/only-cd.txt", "cd");
    tree.Write("install/both.txt", "base");
    tree.Write("cd/both.txt", "cd");
    Start();
    struct Case {
        const char *name;
        const char *expected;
    } cases[] = {{"only-cd.txt", "cd"}, {"both.txt", "base"}, {"nowhere.txt", nullptr}};
    for (const Case &c : cases) {
        fileHandle_t f;
        int len = FS_SV_FOpenFileRead(c.name, &f);
        if (!c.expected) {
            // A miss answers length 0 and not -1, so only the handle tells a missing file from an
            // empty one.
            EXPECT_EQ(f, 0);
            EXPECT_EQ(len, 0);
            continue;
        }
        ASSERT_NE(f, 0) << c.name;
        // Zero-filled, because FS_Read adds no terminator and the comparison below needs one.
        char buf[16] = {};
        ASSERT_EQ(len, (int)strlen(c.expected));
        FS_Read(buf, len, f);
        EXPECT_STREQ(buf, c.expected);
        FS_FCloseFile(f);
    }
}

TEST_F(FsTest, RelativePathsAreNeverOpened) {
    // The targets really exist where the names would lead, so a -1 below means refusal and not a
    // missing file.
    tree.Write("install/secret.txt", "secret");
    tree.Write("install/base/x::y", "colons");
    Start();
    const char *reads[] = {"../secret.txt", "maps/../../secret.txt", "..\\secret.txt", "x::y"};
    for (const char *qpath : reads) {
        // Starts at a nonzero value to show that a refused open resets the handle to 0.
        fileHandle_t f = 7;
        EXPECT_EQ(FS_FOpenFileRead(qpath, &f, kfalse), -1) << qpath;
        EXPECT_EQ(f, 0) << qpath;
        EXPECT_EQ(ReadWhole(qpath), "<missing>") << qpath;
    }
    EXPECT_EQ(FS_FOpenFileWrite("../escaped.txt"), 0);
    EXPECT_EQ(FS_FOpenFileAppend("a/../../escaped.txt"), 0);
    EXPECT_EQ(FS_SV_FOpenFileWrite("../escaped.txt"), 0);
    EXPECT_FALSE(tree.Exists("escaped.txt"));
    EXPECT_FALSE(tree.Exists("home/escaped.txt"));
    // Here 1 is the answer for a refused path.
    EXPECT_EQ(FS_CreatePath(tree.Path("home/a/../b/c").c_str()), 1);
}

// `open` is a plain function pointer, so a lambda without captures fits where the opener's own
// signature does not. `message` is a regular expression matched against the error output of the
// process that ends.
struct RefusedWrite {
    const char *what;
    fileHandle_t (*open)(const char *);
    const char *name;
    const char *message;
};

const RefusedWrite kRefusedWrites[] = {
    {"write pk3", [](const char *n) { return FS_FOpenFileWrite(n); }, "x.pk3",
     "FS_FOpenFileWrite: Not allowed to manipulate '.*x.pk3' due to pk3 extension"},
    {"write so", [](const char *n) { return FS_FOpenFileWrite(n); }, "zumpgame.SO",
     "FS_FOpenFileWrite: Not allowed to manipulate '.*zumpgame.SO' due to SO extension"},
    {"append pk3", FS_FOpenFileAppend, "x.PK3", "FS_FOpenFileAppend: Not allowed to manipulate"},
    {"append so", FS_FOpenFileAppend, "lib/a.so", "FS_FOpenFileAppend: Not allowed to manipulate"},
    {"server write pk3", FS_SV_FOpenFileWrite, "base/z.pk3", "FS_SV_FOpenFileWrite: Not allowed to manipulate"},
    {"mode write so", [](const char *n) { fileHandle_t f; FS_FOpenFileByMode(n, &f, FS_WRITE); return f; },
     "g.so", "FS_FOpenFileWrite: Not allowed to manipulate"},
};

TEST_F(FsTest, PaksAndSharedLibrariesAreNeverWritten) {
    Start();
    for (const RefusedWrite &c : kRefusedWrites) {
        SCOPED_TRACE(c.what);
        // Each refusal ends a child process with code 3; the parent's filesystem is untouched, so
        // the loop can go on. Names such as x.PK3 and zumpgame.SO show that the extension check
        // ignores case.
        EXPECT_EXIT(c.open(c.name), ::testing::ExitedWithCode(3), c.message);
    }
    // The unguarded writer the engine itself uses may write them.
    fileHandle_t f = FS_FOpenFileWrite("own.pk3", kfalse);
    EXPECT_NE(f, 0);
    FS_FCloseFile(f);
}

TEST_F(FsTest, AllHandlesInUseEndsWithNoneFree) {
    tree.Write("install/base/f.txt", "f");
    Start();
    std::vector<fileHandle_t> open;
    // Slot 0 is never handed out, since 0 means "no file", so MAX_FILE_HANDLES - 1 files can be
    // open at once.
    for (int i = 1; i < MAX_FILE_HANDLES; i++) {
        fileHandle_t f;
        ASSERT_EQ(FS_FOpenFileRead("f.txt", &f, kfalse), 1);
        EXPECT_EQ(f, i);  // the first free slot, from 1
        open.push_back(f);
    }
    EXPECT_EXIT(FS_FOpenFileWrite("w.txt"), ::testing::ExitedWithCode(3), "FS_HandleForFile: none free");
    fileHandle_t f;
    EXPECT_EXIT(FS_FOpenFileRead("f.txt", &f, kfalse), ::testing::ExitedWithCode(3), "FS_HandleForFile: none free");
    // Handles count from 1, so element 10 holds handle 11. Once closed, it is the only free slot,
    // and the next open must return it.
    FS_FCloseFile(open[10]);
    ASSERT_EQ(FS_FOpenFileRead("f.txt", &f, kfalse), 1);
    EXPECT_EQ(f, 11);
    open[10] = f;
    for (fileHandle_t h : open) FS_FCloseFile(h);
}

// Regression: handles from the game module and the bot library were used to
// index the slot table unchecked. Every entry point refuses one outside it.
TEST_F(FsTest, HandleOutOfRangeIsRefusedByEveryEntryPoint) {
    Start();
    struct Call {
        const char *name;
        void (*call)(fileHandle_t);
    } calls[] = {
        {"FS_Read", [](fileHandle_t f) { char b[4]; FS_Read(b, 4, f); }},
        {"FS_Write", [](fileHandle_t f) { FS_Write("abcd", 4, f); }},
        {"FS_Printf", [](fileHandle_t f) { FS_Printf(f, "x"); }},
        {"FS_Seek", [](fileHandle_t f) { FS_Seek(f, 0, FS_SEEK_SET); }},
        {"FS_FTell", [](fileHandle_t f) { FS_FTell(f); }},
        {"FS_Flush", [](fileHandle_t f) { FS_Flush(f); }},
        {"FS_ForceFlush", [](fileHandle_t f) { FS_ForceFlush(f); }},
        {"FS_FCloseFile", [](fileHandle_t f) { FS_FCloseFile(f); }},
    };
    // -1 and MAX_FILE_HANDLES lie directly beside the valid range and catch a bound that is off by
    // one; the other two lie far outside.
    for (fileHandle_t bad : {-1, MAX_FILE_HANDLES, 100000, -100000}) {
        for (const Call &c : calls) {
            SCOPED_TRACE(testing::Message() << c.name << " " << bad);
            EXPECT_EXIT(c.call(bad), ::testing::ExitedWithCode(3), "FS_FileForHandle: out of range");
        }
    }
}

// Handle 0 stands for no file, while 5 is in range but unused. Telling, flushing and closing
// accept both, and reading or writing through 0 moves no bytes.
TEST_F(FsTest, HandleZeroAndFreeSlotsAreHarmless) {
    Start();
    char buf[4];
    EXPECT_EQ(FS_Read(buf, 4, 0), 0);
    EXPECT_EQ(FS_Write("abcd", 4, 0), 0);
    EXPECT_EQ(FS_FTell(0), -1);
    EXPECT_EQ(FS_FTell(5), -1);
    FS_Flush(0);
    FS_Flush(5);
    EXPECT_EQ(FS_FCloseFile(0), 0);
    EXPECT_EQ(FS_FCloseFile(5), 0);
    // Not every call is so lenient: reading a free slot and seeking on handle 0 both end the
    // process, with different messages.
    EXPECT_EXIT(FS_Read(buf, 4, 5), ::testing::ExitedWithCode(3), "FS_FileForHandle: NULL");
    EXPECT_EXIT(FS_Seek(0, 0, FS_SEEK_SET), ::testing::ExitedWithCode(3), "FS_FileForHandle: out of range");
}

TEST_F(FsTest, PlainFileOperationsRefuseZipMembers) {
    Pk3("install/base/p.pk3", {{"m.txt", "member", true}});
    Start();
    fileHandle_t f;
    // 6 is the unpacked length of "member".
    ASSERT_EQ(FS_FOpenFileByMode("m.txt", &f, FS_READ), 6);
    // The children die with the archive open (see leak_check.h).
    EXPECT_EXIT(
        {
            corvane_test::SkipLeakCheckInThisProcess();
            FS_Write("x", 1, f);
        },
        ::testing::ExitedWithCode(3), "FS_FileForHandle: can't get FILE on zip file");
    // 7 is none of the three seek origins, and the error must come for a zip member as well.
    EXPECT_EXIT(
        {
            corvane_test::SkipLeakCheckInThisProcess();
            FS_Seek(f, 0, 7);
        },
        ::testing::ExitedWithCode(3), "Bad origin in FS_Seek");
    // Only the children ended, so the handle is still open here; TearDown reports a handle left
    // open as a failure.
    FS_FCloseFile(f);
}

TEST_F(FsTest, ShutdownClosesHandlesOpenedByModeOnly) {
    tree.Write("install/base/f.txt", "f");
    Start();
    fileHandle_t byMode, direct;
    FS_FOpenFileByMode("f.txt", &byMode, FS_READ);
    direct = FS_FOpenFileWrite("log.txt");
    Restart();
    // The slots are inspected directly, because a call such as FS_Read on the closed handle would
    // end the process.
    EXPECT_EQ(fsState.handles[byMode].plain, nullptr);
    EXPECT_NE(fsState.handles[direct].plain, nullptr);  // the console log survives a restart
    FS_FCloseFile(direct);
}

}  // namespace
}  // namespace corvane_test
