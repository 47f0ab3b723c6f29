// Pak checksums, the loaded/referenced/pure list texts, the pure search rules
// and reordering, and the comparison with another side's referenced list.
#include "tests/filesystem/fs_fixture.h"
#include "tests/support/leak_check.h"

#include <cstring>

namespace corvane_test {
namespace {

int32_t BlockChecksum(const std::string &bytes) {
    return (int32_t)Com_BlockChecksum(bytes.data(), (int)bytes.size());
}

std::string Num(int32_t v) { return std::to_string(v) + " "; }

class PureTest : public FsTest {
protected:
    void SetUp() override {
        FsTest::SetUp();
        tree.Write("install/base/mpdefault.cfg", "// defaults\n");
    }
    // First start-up, then a restart with the feed (as a level start does).
    void StartWithFeed(int feed, const Options &o = Options()) {
        SetCvars(o);
        FS_InitFilesystem();
        FS_Restart(feed);
    }
};

TEST_F(PureTest, PakChecksumsAreMd4OfTheMemberCrcsWithAndWithoutTheFeed) {
    std::string big(5000, 'q');
    for (size_t i = 0; i < big.size(); i++) big[i] = (char)(i * 31);
    Pk3("install/base/sums.pk3", {{"a.txt", "hello", false},
                                   {"maps/", "", false},  // a directory: no CRC
                                   {"b.bin", big, true}});
    const int feed = 0x1234abcd;
    StartWithFeed(feed);

    std::string crcs = Le32(Pk3Crc32("hello")) + Le32(Pk3Crc32(big));
    EXPECT_EQ(FS_LoadedPakChecksums(), Num(BlockChecksum(crcs)));
    EXPECT_EQ(FS_LoadedPakPureChecksums(), Num(BlockChecksum(Le32(feed) + crcs)));
    EXPECT_STREQ(FS_LoadedPakNames(), "sums");

    // A new feed changes only the pure checksum.
    FS_Restart(feed + 1);
    EXPECT_EQ(FS_LoadedPakChecksums(), Num(BlockChecksum(crcs)));
    EXPECT_EQ(FS_LoadedPakPureChecksums(), Num(BlockChecksum(Le32(feed + 1) + crcs)));
}

TEST_F(PureTest, PakWithoutCrcsChecksumsZeroBytes) {
    // Empty members (directories, empty files) contribute no CRC.
    Pk3("install/base/none.pk3", {{"maps/", "", false}, {"empty.txt", "", true}});
    StartWithFeed(5);
    // MD4 of no bytes (RFC 1320: 31d6cfe0...e0c089c0), folded by XOR.
    EXPECT_EQ(FS_LoadedPakChecksums(), Num(-956940105));
    EXPECT_EQ(FS_LoadedPakPureChecksums(), Num(BlockChecksum(Le32(5))));
    EXPECT_EQ(ReadWhole("empty.txt"), "");
}

class PureListsTest : public PureTest {
protected:
    int32_t sumA = 0, sumB = 0, sumM = 0, pureA = 0, pureB = 0, pureM = 0, pureX = 0;
    const int feed = 77;
    void SetUp() override {
        PureTest::SetUp();
        Pk3("install/base/a.pk3", {{"maps/a.bsp", "A", false}, {"a.cfg", "A", false}});
        Pk3("install/base/b.pk3", {{"maps/b.bsp", "B", false}, {"cgamex86.dll", "cg", false}});
        Pk3("install/baseX/x.pk3", {{"x.txt", "X", false}});
        Pk3("install/mod/m.pk3", {{"m.txt", "M", false}});
        tree.Write("install/base/loose.cfg", "cfg");
        tree.Write("install/base/maps/loose.bsp", "bsp");
        StartWithFeed(feed, {.game = "mod", .basegame = "baseX"});
        Checksums();
    }
    // Reads each pak's checksums back from the lists (search order m, x, b, a).
    void Checksums() {
        std::vector<int32_t> sums, pures;
        ParseNumbers(FS_LoadedPakChecksums(), sums);
        ParseNumbers(FS_LoadedPakPureChecksums(), pures);
        ASSERT_EQ(sums.size(), 4u);
        ASSERT_STREQ(FS_LoadedPakNames(), "m x b a");
        sumM = sums[0], sumB = sums[2], sumA = sums[3];
        pureM = pures[0], pureX = pures[1], pureB = pures[2], pureA = pures[3];
    }
    static void ParseNumbers(const char *text, std::vector<int32_t> &out) {
        for (const char *p = text; *p;) {
            char *end;
            out.push_back((int32_t)strtol(p, &end, 10));
            ASSERT_EQ(*end, ' ');
            p = end + 1;
        }
    }
    static void Touch(const char *qpath) {
        fileHandle_t f;
        FS_FOpenFileRead(qpath, &f, kfalse);
        ASSERT_NE(f, 0) << qpath;
        FS_FCloseFile(f);
    }
};

TEST_F(PureListsTest, ReferencedListsNameUnreferencedModPaksAndReferencedBasePaks) {
    // Outside "base*" every pak counts; base paks only once referenced.
    EXPECT_STREQ(FS_ReferencedPakNames(), "mod/m");
    EXPECT_EQ(FS_ReferencedPakChecksums(), Num(sumM));
    Touch("a.cfg");  // configuration files make no reference
    EXPECT_STREQ(FS_ReferencedPakNames(), "mod/m");
    Touch("maps/a.bsp");
    Touch("x.txt");
    EXPECT_STREQ(FS_ReferencedPakNames(), "mod/m base/a");  // baseX/x: .txt makes no reference
    EXPECT_EQ(FS_ReferencedPakChecksums(), Num(sumM) + Num(sumA));
}

TEST_F(PureListsTest, AnswerListHasCgameThenUiThenGeneralPaksAndTheFoldedFeed) {
    EXPECT_EQ(FS_ReferencedPakPureChecksums(), "@ " + Num(feed ^ 0));
    Touch("maps/a.bsp");
    EXPECT_EQ(FS_ReferencedPakPureChecksums(), "@ " + Num(pureA) + Num(feed ^ pureA ^ 1));
    Touch("cgamex86.dll");  // cgame and general for b
    EXPECT_EQ(FS_ReferencedPakPureChecksums(),
              Num(pureB) + "@ " + Num(pureB) + Num(pureA) + Num(feed ^ pureB ^ pureA ^ 2));

    FS_ClearPakReferences(PAKREF_UI);  // keeps the other flags
    EXPECT_EQ(FS_ReferencedPakPureChecksums(),
              Num(pureB) + "@ " + Num(pureB) + Num(pureA) + Num(feed ^ pureB ^ pureA ^ 2));
    FS_ClearPakReferences(0);
    EXPECT_EQ(FS_ReferencedPakPureChecksums(), "@ " + Num(feed));
}

TEST_F(PureListsTest, PureListHidesOtherPaksAndLooseFilesButConfigs) {
    FS_PureServerSetLoadedPaks((Num(sumA) + Num(sumM)).c_str(), "a m");
    FS_Restart(feed);
    EXPECT_EQ(ReadWhole("maps/a.bsp"), "A");
    EXPECT_EQ(ReadWhole("maps/b.bsp"), "<missing>");  // b.pk3 is not on the list
    EXPECT_EQ(ReadWhole("loose.cfg"), "cfg");
    EXPECT_EQ(ReadWhole("maps/loose.bsp"), "<missing>");
    int pure = 0;
    EXPECT_EQ(FS_FileIsInPAK("maps/a.bsp", &pure), 1);
    EXPECT_EQ(pure, pureA);
    EXPECT_EQ(FS_FileIsInPAK("maps/b.bsp", nullptr), -1);
    // The listed paks lead the search list in the list's order.
    EXPECT_STREQ(FS_LoadedPakNames(), "a m x b");
    EXPECT_EQ(fsState.reordered, 1);

    // Clearing the list after a reorder restarts into the normal order.
    FS_PureServerSetLoadedPaks("", "");
    EXPECT_STREQ(FS_LoadedPakNames(), "m x b a");
    EXPECT_EQ(ReadWhole("maps/b.bsp"), "B");
    EXPECT_EQ(ReadWhole("maps/loose.bsp"), "bsp");
}

TEST_F(PureListsTest, UnknownChecksumsArePassedOver) {
    FS_PureServerSetLoadedPaks((Num(sumM) + "12345 " + Num(sumB)).c_str(), "");
    FS_Restart(feed);
    EXPECT_STREQ(FS_LoadedPakNames(), "m b x a");
    EXPECT_EQ(ReadWhole("maps/b.bsp"), "B");
    EXPECT_EQ(ReadWhole("maps/a.bsp"), "<missing>");
}

// Regression: clearing the pure list after a reorder restarts the
// filesystem; a restart that finds no "mpdefault.cfg" clears the list itself,
// and while the reorder flag stayed set the two called each other without
// end. Now the restart gives up with its own error.
TEST_F(PureListsTest, MissingDefaultConfigAfterReorderEndsWithAnErrorNotARecursion) {
    FS_PureServerSetLoadedPaks((Num(sumA) + Num(sumM)).c_str(), "a m");
    FS_Restart(feed);
    ASSERT_EQ(fsState.reordered, 1);
    std::remove(tree.Path("install/base/mpdefault.cfg").c_str());
    // The child dies with the archives open (see leak_check.h).
    EXPECT_EXIT(
        {
            corvane_test::SkipLeakCheckInThisProcess();
            FS_Restart(feed);
        },
        ::testing::ExitedWithCode(3), "Couldn't load mpdefault.cfg");
}

TEST_F(PureListsTest, ComparePaksListsWhatTheOtherSideHasAndWeLack) {
    char out[1024] = "untouched";
    EXPECT_FALSE(FS_ComparePaks(out, sizeof(out), kfalse));
    EXPECT_STREQ(out, "untouched");

    tree.Write("home/mod/stale.pk3", "old");
    std::string sums = Num(sumA) + "111 222 333 444 ";
    FS_PureServerSetReferencedPaks(sums.c_str(), "base/a mod/stale mod/fresh base/assets3 ../evil");
    EXPECT_TRUE(FS_ComparePaks(out, sizeof(out), kfalse));
    EXPECT_STREQ(out, "mod/stale.pk3 (local file exists with wrong checksum)\nmod/fresh.pk3\n");

    EXPECT_TRUE(FS_ComparePaks(out, sizeof(out), ktrue));
    EXPECT_STREQ(out, "@mod/stale.pk3@mod/stale.0000006f.pk3@mod/fresh.pk3@mod/fresh.pk3");

    // An entry that would fill the text is dropped whole.
    char small[40];
    EXPECT_TRUE(FS_ComparePaks(small, sizeof(small), ktrue));
    EXPECT_STREQ(small, "@mod/stale.pk3@mod/stale.0000006f.pk3");
}

}  // namespace
}  // namespace corvane_test
