// Zone and hunk memory: tags, markers, static blocks and statistics.
#include "common/common.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using corvane_test::PrintCapture;

namespace {

// Allocations are made under different tags, and the byte counts, printed statistics and fatal
// errors they lead to are checked. The fixture brings up the zone, then cvars and commands, then
// the zone's own variables and commands, which depend on both. That start-up may leave blocks
// behind, so several tests measure against a count taken first. Corruption tests run in a
// death-test child, so the damaged memory and the exit do not reach the other tests.
class Zone : public ::testing::Test {
protected:
    void SetUp() override {
        Com_InitZoneMemory();
        Cvar_Init();
        Cmd_Init();
        Com_InitZoneMemoryVars();
    }
};

}  // namespace

TEST_F(Zone, ZeroSizeIsOneStaticBlock) {
    // Tag and zeroing flag make no difference for size 0: each request gets the same shared block,
    // as does the hunk allocator below.
    void *a = Z_Malloc(0, TAG_GENERAL, ktrue);
    void *b = Z_Malloc(0, TAG_BSP, kfalse);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Z_Size(a), 0);
    int before = Z_MemSize(TAG_GENERAL);
    Z_Free(a);
    // The shared block is not counted under a tag, so freeing it must leave the total unchanged.
    EXPECT_EQ(Z_MemSize(TAG_GENERAL), before);
    EXPECT_EQ(Hunk_Alloc(0, h_low), a);
}

TEST_F(Zone, CopyStringSharesStaticBlocksForEmptyAndDigits) {
    EXPECT_EQ(CopyString(""), CopyString(""));
    EXPECT_EQ(CopyString("7"), CopyString("7"));
    EXPECT_STREQ(CopyString("7"), "7");
    EXPECT_NE(CopyString("3"), CopyString("7"));
    // Strings that need real storage are counted under TAG_SMALL: "42" takes two characters and
    // the terminator, 3 bytes.
    int small = Z_MemSize(TAG_SMALL);
    char *two = CopyString("42");
    EXPECT_EQ(Z_MemSize(TAG_SMALL), small + 3);
    EXPECT_STREQ(two, "42");
    Z_Free(two);
    Z_Free(CopyString(""));  // freeing a static block does nothing
    EXPECT_EQ(Z_MemSize(TAG_SMALL), small);
}

TEST_F(Zone, AccountsPerTag) {
    int before = Z_MemSize(TAG_BSP);
    char *p = (char *)Z_Malloc(100, TAG_BSP, ktrue);
    // ktrue requests zeroed memory.
    for (int i = 0; i < 100; i++) EXPECT_EQ(p[i], 0);
    EXPECT_EQ(Z_MemSize(TAG_BSP), before + 100);
    EXPECT_EQ(Z_Size(p), 100);
    // Retagging moves the 100 bytes from one total to the other while the block stays where it is,
    // so p remains valid and is freed as usual.
    Z_MorphMallocTag(p, TAG_GRIDMESH);
    EXPECT_EQ(Z_MemSize(TAG_BSP), before);
    EXPECT_EQ(Z_MemSize(TAG_GRIDMESH), 100);
    Z_Free(p);
    EXPECT_EQ(Z_MemSize(TAG_GRIDMESH), 0);
}

TEST_F(Zone, TagFreeFreesOnlyThatTag) {
    // The pointers are dropped on purpose, since Z_TagFree finds the blocks by tag alone.
    Z_Malloc(10, TAG_BSP, kfalse);
    Z_Malloc(20, TAG_BSP, kfalse);
    void *keep = Z_Malloc(5, TAG_GENERAL, kfalse);
    Z_TagFree(TAG_BSP);
    EXPECT_EQ(Z_MemSize(TAG_BSP), 0);
    EXPECT_EQ(Z_Size(keep), 5);
    Z_Free(keep);
}

TEST_F(Zone, HunkMarkAndClear) {
    EXPECT_FALSE(Hunk_CheckMark());
    // Allocations before the mark are counted under TAG_HUNK_MARK1, later ones under
    // TAG_HUNK_MARK2. The tag is what lets Hunk_ClearToMark free just the second group.
    Hunk_Alloc(64, h_low);
    EXPECT_EQ(Z_MemSize(TAG_HUNK_MARK1), 64);
    Hunk_SetMark();
    EXPECT_TRUE(Hunk_CheckMark());
    EXPECT_TRUE(Com_TheHunkMarkHasBeenMade());
    Hunk_Alloc(32, h_low);
    EXPECT_EQ(Z_MemSize(TAG_HUNK_MARK2), 32);
    // The remaining amount is a fixed 64 MiB budget minus both groups, 64 + 32 = 96.
    EXPECT_EQ(Hunk_MemoryRemaining(), 0x4000000 - 96);
    Hunk_ClearToMark();
    EXPECT_EQ(Z_MemSize(TAG_HUNK_MARK2), 0);
    EXPECT_EQ(Z_MemSize(TAG_HUNK_MARK1), 64);
    Hunk_Alloc(8, h_low);
    // A full clear empties both groups and also removes the mark.
    Hunk_Clear();
    EXPECT_EQ(Z_MemSize(TAG_HUNK_MARK1), 0);
    EXPECT_EQ(Z_MemSize(TAG_HUNK_MARK2), 0);
    EXPECT_FALSE(Hunk_CheckMark());
}

TEST_F(Zone, TempMemoryHasItsOwnTag) {
    void *t = Hunk_AllocateTempMemory(16);
    EXPECT_EQ(Z_MemSize(TAG_TEMP_HUNKALLOC), 16);
    Hunk_FreeTempMemory(t);
    Hunk_AllocateTempMemory(4);
    // Clearing releases temporary blocks whose pointers were never kept.
    Hunk_ClearTempMemory();
    EXPECT_EQ(Z_MemSize(TAG_TEMP_HUNKALLOC), 0);
}

TEST_F(Zone, MinizipHooksUseTheirTag) {
    void *p = corvane_minizip_malloc(12);
    EXPECT_EQ(Z_MemSize(TAG_MINIZIP), 12);
    corvane_minizip_free(p);
    EXPECT_EQ(Z_MemSize(TAG_MINIZIP), 0);
}

TEST_F(Zone, DetailsListOnlyTagsWithBlocks) {
    Z_Malloc(1000, TAG_BSP, kfalse);
    Z_Malloc(3000, TAG_BSP, kfalse);
    // Capturing starts after the set-up, so the text holds only the command's output.
    PrintCapture capture;
    Cmd_ExecuteString("zone_details");
    std::string out = capture.text();
    // The match includes the column padding. 4000 bytes in 2 blocks average 2000, and they round
    // to 0.00MB.
    EXPECT_NE(out.find("                 BSP      4000 ( 0.00MB) in      2 blocks (     2000 average)\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("GRIDMESH"), std::string::npos);
    EXPECT_NE(out.find("\nThe zone is using "), std::string::npos);
    EXPECT_NE(out.find("The zone peaked at "), std::string::npos);
}

TEST_F(Zone, StatsCountBlocksAndPeak) {
    // Initialising again resets the counters, so blocks made during SetUp do not disturb the exact
    // text expected below.
    Com_InitZoneMemory();
    // The large block is freed before the small one is made, so the peak stays at 1048576 and does
    // not become 1048586.
    void *a = Z_Malloc(1048576, TAG_GENERAL, kfalse);
    Z_Free(a);
    Z_Malloc(10, TAG_GENERAL, kfalse);
    PrintCapture capture;
    Cmd_ExecuteString("zone_stats");
    EXPECT_EQ(capture.text(),
              "\nThe zone is using 10 bytes (0.00MB) in 1 memory blocks\n"
              "The zone peaked at 1048576 bytes (1.00MB)\n");
}

// A byte written past the data is caught when the block is freed.
TEST_F(Zone, OverrunIsReportedAtFree) {
    // p[5] is the first byte after the data, where the tail marker begins. The message is matched
    // as a regular expression, hence the escaped parentheses.
    EXPECT_EXIT(
        {
            char *p = (char *)Z_Malloc(5, TAG_GENERAL, kfalse);
            p[5] = 'x';
            Z_Free(p);
        },
        ::testing::ExitedWithCode(3), "Z_Free\\(\\): Corrupt zone tail!");
}

// With com_validateZone set, the next allocation finds an older block's overrun.
TEST_F(Zone, OverrunIsReportedAtNextAllocationWhenValidating) {
    // The damaged block is never freed here; the walk over existing blocks during the second
    // Z_Malloc reports it. The cvar is set inside the statement, so it changes only in the child.
    EXPECT_EXIT(
        {
            Cvar_Set("com_validateZone", "1");
            char *p = (char *)Z_Malloc(7, TAG_GENERAL, kfalse);
            p[7] = 'x';
            Z_Malloc(1, TAG_GENERAL, kfalse);
        },
        ::testing::ExitedWithCode(3), "Z_Validate\\(\\): Corrupt zone tail!");
}

TEST_F(Zone, BadHeaderIsFatal) {
    // The header value checked by Z_Size sits 20 bytes before the data, so this offset must follow
    // any change to the header layout.
    EXPECT_EXIT(
        {
            char *p = (char *)Z_Malloc(8, TAG_GENERAL, kfalse);
            memset(p - 20, 0, 4);
            Z_Size(p);
        },
        ::testing::ExitedWithCode(3), "Z_Size\\(\\): Not a valid zone header!");
}

// A negative size must not become a tiny block with its tail written before the data.
TEST_F(Zone, NegativeSizeIsFatal) {
    EXPECT_EXIT(Z_Malloc(-8, TAG_GENERAL, kfalse), ::testing::ExitedWithCode(3), "Z_Malloc\\(\\): Negative size -8");
}

// Uses no fixture, so cvar and command blocks cannot add to the exact count: 2 blocks, 30 + 12 =
// 42 bytes.
TEST(ZoneShutdown, FreesWhatIsLeft) {
    Com_InitZoneMemory();
    Z_Malloc(30, TAG_BSP, kfalse);
    Z_Malloc(12, TAG_GENERAL, kfalse);
    PrintCapture capture;
    Com_ShutdownZoneMemory();
    EXPECT_EQ(capture.text(), "Automatically freeing 2 blocks making up 42 bytes\n");
    EXPECT_EQ(Z_MemSize(TAG_BSP), 0);
}
