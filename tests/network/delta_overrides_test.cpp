// Field-width override texts: the line syntax, the warnings, restoring the
// saved widths, and what a changed width does to the wire.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/common.h"
#include "filesystem/files.h"
#include "network/msg.h"
#include "tests/support/process.h"

namespace {

// The tests feed override text to MSG_ApplyFieldOverrides, or place files for
// MSG_CheckNETFPSFOverrides to find, and then look at the widths in the field tables and at the
// printed warnings. A false flag selects the entity table and a true one the normal player table.
// Those tables are global and are changed in place, so the base fixture puts the built-in widths
// back around each test. OverrideFiles adds a filesystem over its own directories on top of that.
int Row(const deltaField_s *table, int num, const char *name) {
    for (int i = 0; i < num; i++)
        if (!strcmp(table[i].name, name)) return i;
    return -1;
}

// Row gives -1 for an unknown name and the result is used as an index unchecked, so pass only
// names that are in the table.
int EntityBits(const char *name) { return entityStateFields[Row(entityStateFields, numEntityStateFields, name)].bits; }
int PlayerBits(const char *name) { return playerStateFields[Row(playerStateFields, numPlayerStateFields, name)].bits; }

// Reset relies on an apply restoring the saved widths before it parses: an empty text therefore
// does nothing but restore. Both tables need their own call.
class Overrides : public ::testing::Test {
protected:
    // every test starts and ends with the built-in widths
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        MSG_ApplyFieldOverrides(kfalse, "", 0, "netf_overrides.txt");
        MSG_ApplyFieldOverrides(ktrue, "", 0, "psf_overrides.txt");
    }
    // Applies text and returns what was printed.
    static std::string Apply(kboolean psf, const std::string &text) {
        // Both streams are captured so that a warning is seen whichever one it goes to. Both
        // captures must be ended before the next Apply, since gtest allows one capture per stream
        // at a time.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        MSG_ApplyFieldOverrides(psf, text.data(), static_cast<int>(text.size()),
                                psf ? "psf_overrides.txt" : "netf_overrides.txt");
        std::string out = testing::internal::GetCapturedStdout();
        return out + testing::internal::GetCapturedStderr();
    }
};

// A warning is looked for as a substring, while a null one demands that nothing at all was
// printed.
struct LineCase {
    const char *text;
    const char *row;
    int bits;            // expected width of row afterwards
    const char *warning;  // expected text in the output, or null for none
};

TEST_F(Overrides, LineSyntax) {
    // The name runs up to the comma, so the blank in "origin[0] " belongs to it and no row
    // matches. After the comma, further blanks and commas are skipped before the value. A line
    // starting with a semicolon is passed over even if it holds a comma, and GENTITYNUM_BITS is
    // accepted as a word for 10.
    const LineCase cases[] = {
        {"origin[0],12\n", "origin[0]", 12, nullptr},
        {"origin[0] ,12\n", "origin[0]", 0, "WARNING: Value 'origin[0] ' from netf_overrides.txt is not valid\n"},
        {"weapon,4", "weapon", 4, nullptr},  // last line without a break
        {"weapon,  ,, 5\r\n", "weapon", 5, nullptr},
        {"; a comment, with a comma\nweapon,6\n", "weapon", 6, nullptr},
        {"\r\n\r\nweapon,3\n\n", "weapon", 3, nullptr},
        {"groundEntityNum,GENTITYNUM_BITS\n", "groundEntityNum", 10, nullptr},
        {"modelindex,-20\n", "modelindex", -20, nullptr},
        {"eType,0\n", "eType", 0, nullptr},          // an integer row made a float
        {"eType,abc\n", "eType", 0, nullptr},        // strtol without digits
        {"Weapon,4\n", "weapon", 8, "WARNING: Value 'Weapon' from"},  // case-sensitive
        {"weapon,\n", "weapon", 8, "WARNING: Parsing error for netf_overrides.txt\n"},
        {"weapon 4\n", "weapon", 8, "WARNING: Parsing error for netf_overrides.txt\n"},
        {"weapon,7\nsolid\n", "weapon", 7, "WARNING: Parsing error for netf_overrides.txt\n"},
    };
    for (const auto &c : cases) {
        Reset();
        std::string out = Apply(kfalse, c.text);
        EXPECT_EQ(EntityBits(c.row), c.bits) << c.text;
        if (c.warning) EXPECT_NE(out.find(c.warning), std::string::npos) << c.text << " printed: " << out;
        else EXPECT_EQ(out, "") << c.text;
    }
}

// The line "solid," has no value, and the parser does not borrow one from the next line. It stops
// there, so weapon keeps its new 4 while eType,3 is not reached and eType stays at 8.
TEST_F(Overrides, ParsingErrorEndsTheFileAndKeepsEarlierWidths) {
    std::string out = Apply(kfalse, "weapon,4\nsolid,\neType,3\n");
    EXPECT_EQ(EntityBits("weapon"), 4);
    EXPECT_EQ(EntityBits("eType"), 8);
    EXPECT_NE(out.find("WARNING: Parsing error for netf_overrides.txt\n"), std::string::npos);
}

// Regression: a width the bit writer refuses made the first snapshot fatal.
TEST_F(Overrides, WidthTheWriterRefusesIsIgnoredWithAWarning) {
    // Each text lies just outside or far beyond the accepted range of -31 to 32, where a negative
    // width means a signed field. The row keeps its built-in 8. The two ends of the range are
    // applied below to show that they still pass.
    for (const char *text : {"weapon,33\n", "weapon,-32\n", "weapon,99999999999\n"}) {
        std::string out = Apply(kfalse, text);
        EXPECT_EQ(EntityBits("weapon"), 8) << text;
        EXPECT_NE(out.find("WARNING:"), std::string::npos) << text;
        EXPECT_NE(out.find("netf_overrides.txt"), std::string::npos) << text;
    }
    Apply(kfalse, "weapon,32\nsolid,-31\n");
    EXPECT_EQ(EntityBits("weapon"), 32);
    EXPECT_EQ(EntityBits("solid"), -31);
}

// Overrides do not add up over calls: the second text does not mention weapon, so its 4 is dropped
// and 8 returns.
TEST_F(Overrides, ApplyingAgainStartsFromTheBuiltInWidths) {
    Apply(kfalse, "weapon,4\n");
    Apply(kfalse, "eType,3\n");
    EXPECT_EQ(EntityBits("weapon"), 8);
    EXPECT_EQ(EntityBits("eType"), 3);
}

// The other tables have a weapon row of their own, also 8 bits wide, which makes a change leaking
// into them visible.
TEST_F(Overrides, PlayerFileChangesOnlyTheNormalPlayerTable) {
    Apply(ktrue, "weapon,5\nuserInt1,32\n");
    EXPECT_EQ(PlayerBits("weapon"), 5);
    EXPECT_EQ(PlayerBits("userInt1"), 32);
    EXPECT_EQ(pilotPlayerStateFields[Row(pilotPlayerStateFields, numPilotPlayerStateFields, "weapon")].bits, 8);
    EXPECT_EQ(vehPlayerStateFields[Row(vehPlayerStateFields, numVehPlayerStateFields, "weapon")].bits, 8);
    EXPECT_EQ(EntityBits("weapon"), 8);
}

// A widened user row carries the whole word; at the built-in width 1 only
// its lowest bit travels.
TEST_F(Overrides, WidenedRowCarriesTheWholeValue) {
    std::vector<byte> data(4096);
    for (int widen = 0; widen < 2; widen++) {
        if (widen) Apply(kfalse, "userInt1,32\n");
        entityState_s from{}, to{};
        to.number = 3;
        // The last hex digit 7 is binary 0111, so at width 1 the value arrives as 1. The widths
        // are not part of the message; writer and reader agree here because they share one table,
        // and two separate ends would need the same overrides.
        to.userInt1 = 0x12345677;
        msg_s m;
        MSG_Init(&m, data.data(), static_cast<int>(data.size()));
        MSG_WriteDeltaEntity(&m, &from, &to, kfalse);
        MSG_BeginReading(&m);
        entityState_s got;
        MSG_ReadDeltaEntity(&m, &from, &got, MSG_ReadBits(&m, 10));
        EXPECT_EQ(got.userInt1, widen ? 0x12345677 : 1);
    }
}

// The files themselves, read through the filesystem from ext_data/MP.
class OverrideFiles : public Overrides {
protected:
    corvane_test::ServerDirs dirs;
    void SetUp() override {
        Overrides::SetUp();
        // gtest builds a new fixture object for each test, so the flag is static to run Cvar_Init
        // once for all tests of this class.
        static bool cvarsUp = false;
        if (!cvarsUp) {
            Cvar_Init();
            cvarsUp = true;
        }
        // The paths are set before the filesystem starts so that it opens on this test's
        // directories.
        Cvar_Set("fs_basepath", dirs.basePath().c_str());
        Cvar_Set("fs_homepath", dirs.homePath().c_str());
        FS_InitFilesystem();
    }
    // Runs in the reverse order of SetUp. The shutdown lets the next test start the filesystem
    // again on directories of its own.
    void TearDown() override {
        FS_Shutdown(ktrue);
        Overrides::TearDown();
    }
    static std::string Check(kboolean psf) {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        MSG_CheckNETFPSFOverrides(psf);
        std::string out = testing::internal::GetCapturedStdout();
        return out + testing::internal::GetCapturedStderr();
    }
};

TEST_F(OverrideFiles, BothFilesApplyToTheirTables) {
    dirs.writeBaseFile("ext_data/MP/netf_overrides.txt", "; entity widths\nweapon,4\n");
    dirs.writeBaseFile("ext_data/MP/psf_overrides.txt", "weapon,5\n");
    EXPECT_EQ(Check(kfalse), "");
    EXPECT_EQ(Check(ktrue), "");
    EXPECT_EQ(EntityBits("weapon"), 4);
    EXPECT_EQ(PlayerBits("weapon"), 5);
}

TEST_F(OverrideFiles, FileOf4096BytesIsIgnoredAndEarlierWidthsArePutBack) {
    Apply(kfalse, "weapon,4\n");
    // The text is 9 + 4096 = 4105 bytes long and begins with a valid line. The final width of 8,
    // neither the earlier 4 nor the 6 in the file, shows that the restore happens even though the
    // file is ignored.
    std::string big = "weapon,6\n" + std::string(4096, ';');
    dirs.writeBaseFile("ext_data/MP/netf_overrides.txt", big);
    EXPECT_EQ(Check(kfalse), "WARNING: netf_overrides.txt is >= 4096 bytes and is being ignored\n");
    EXPECT_EQ(EntityBits("weapon"), 8);
}

// A missing file is no error and prints nothing, but it still undoes the earlier override.
TEST_F(OverrideFiles, MissingFilePutsBackSavedWidths) {
    Apply(ktrue, "weapon,5\n");
    EXPECT_EQ(Check(ktrue), "");
    EXPECT_EQ(PlayerBits("weapon"), 8);
}

}  // namespace
