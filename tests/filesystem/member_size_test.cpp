// pk3 members whose declared sizes lie. A whole-file read allocates the
// declared uncompressed size, so a small archive could make the server
// allocate gigabytes: a member whose sizes cannot be true is refused when
// the archive loads, and one whose data comes up short when it is read.
// Honest members of every size keep reading whole.
#include "tests/filesystem/fs_fixture.h"
#include "tests/support/capture.h"

namespace corvane_test {
namespace {

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = (char)((i * 131 + i / 7) & 0xff);
    return s;
}

struct LyingMember {
    const char *fault;
    Pk3Member member;
    const char *reason;  // in the refusal message
};

Pk3Member Lying(const std::string &data, bool deflate, int64_t size, int64_t stored = Pk3Member::kTrue,
                int method = (int)Pk3Member::kTrue) {
    Pk3Member m{"lie.txt", data, deflate};
    m.declaredSize = size;
    m.declaredStored = stored;
    m.method = method;
    return m;
}

const LyingMember kLyingMembers[] = {
    {"stored member declaring 796 MB in a small archive",
     Lying("hello", false, 796000000, 796000000), "more stored bytes than the archive holds"},
    {"stored member whose two sizes differ", Lying("hello", false, 5000), "sizes that differ for a stored member"},
    {"deflated member declaring past deflate's ratio", Lying(std::string(1000, 'x'), true, 100000000),
     "more bytes than deflate expands its stored bytes to"},
    {"member declaring 4 GB", Lying(std::string(1000, 'x'), true, 0xFFFFFFFFu), "more bytes than a file can have"},
    {"member of a method the reader lacks", Lying("hello", false, Pk3Member::kTrue, Pk3Member::kTrue, 12),
     "a compression method that cannot be read"},
};

void PrintTo(const LyingMember &c, std::ostream *os) { *os << c.fault; }

class LyingMemberTest : public FsTest, public ::testing::WithParamInterface<LyingMember> {};

// Regression (fuzzing): a 755-byte archive declared a 796 MB member and the
// whole-file read allocated that much.
TEST_P(LyingMemberTest, IsRefusedAtLoadWhileTheRestOfTheArchiveReads) {
    const LyingMember &c = GetParam();
    Pk3("install/base/lies.pk3", {{"ok.txt", "honest", true}, c.member});
    PrintCapture capture;
    Start();
    const std::string printed = capture.text();
    EXPECT_NE(printed.find("WARNING: lie.txt in "), std::string::npos) << printed;
    EXPECT_NE(printed.find(std::string("lies.pk3 declares ") + c.reason), std::string::npos) << printed;
    fileHandle_t f = 0;
    EXPECT_EQ(FS_FOpenFileRead("lie.txt", &f, kfalse), -1);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(ReadWhole("lie.txt"), "<missing>");
    EXPECT_EQ(ReadWhole("ok.txt"), "honest");

    // The checksums are of the central directory as a client computes them:
    // the refused member's CRC still counts.
    std::string sums = FS_LoadedPakChecksums();
    Pk3Member honest = c.member;
    honest.declaredSize = honest.declaredStored = Pk3Member::kTrue;
    honest.method = (int)Pk3Member::kTrue;
    Pk3("install/base/lies.pk3", {{"ok.txt", "honest", true}, honest});
    Restart();
    EXPECT_EQ(FS_LoadedPakChecksums(), sums);
}

INSTANTIATE_TEST_SUITE_P(Faults, LyingMemberTest, ::testing::ValuesIn(kLyingMembers),
                         [](const ::testing::TestParamInfo<LyingMember> &info) {
                             std::string name;
                             for (const char *p = info.param.fault; *p; p++)
                                 if (isalnum((unsigned char)*p)) name += *p;
                             return name;
                         });

// A deflated member may declare up to deflate's ratio, so the load cannot
// tell this lie; the read comes up short and is refused, not handed out
// part unread.
TEST_F(FsTest, MemberThatReadsShortOfItsDeclaredSizeIsRefusedWhenRead) {
    Pk3Member m{"short.txt", Pattern(4000), true};
    m.declaredSize = 8000;
    Pk3("install/base/short.pk3", {m});
    Start();
    fileHandle_t f = 0;
    EXPECT_EQ(FS_FOpenFileRead("short.txt", &f, kfalse), 8000);
    FS_FCloseFile(f);
    PrintCapture capture;
    EXPECT_EQ(ReadWhole("short.txt"), "<missing>");
    EXPECT_NE(capture.text().find("short.txt could not be read whole"), std::string::npos) << capture.text();
}

struct HonestMember {
    const char *what;
    std::string data;
    bool deflate;
};

TEST_F(FsTest, HonestMembersOfEverySizeReadWhole) {
    const HonestMember members[] = {
        {"empty stored", "", false},
        {"empty deflated", "", true},
        {"one byte deflated", "x", true},
        {"64 KiB stored", Pattern(65536), false},
        {"3 MB deflated", Pattern(3 << 20), true},
        // zeros deflate at close to the 1032:1 limit
        {"16 MB of zeros deflated", std::string(16 << 20, '\0'), true},
    };
    std::vector<Pk3Member> archive;
    for (size_t i = 0; i < std::size(members); i++)
        archive.push_back({"m" + std::to_string(i), members[i].data, members[i].deflate});
    Pk3("install/base/honest.pk3", archive);
    Start();
    for (size_t i = 0; i < std::size(members); i++) {
        SCOPED_TRACE(members[i].what);
        EXPECT_TRUE(ReadWhole(archive[i].name.c_str()) == members[i].data);
    }
}

}  // namespace
}  // namespace corvane_test
