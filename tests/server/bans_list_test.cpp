// The ban list: superseding and redundant entries, deletion by address and
// by number, the ban file round trip and its loading without a level, and
// the connect test with exceptions.
#include "server/sv_clients.h"
#include "tests/server/core_fixture.h"
#include "tests/support/capture.h"

#include "filesystem/files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

void SetRunning(bool running) { Cvar_Set2("sv_running", running ? "1" : "0", 0, ktrue); }

// Runs console lines and returns what they printed.
std::string Console(const std::vector<std::string> &lines) {
    corvane_test::PrintCapture capture;
    for (const std::string &line : lines) Cmd_ExecuteString(line.c_str());
    return capture.text();
}

std::string Listing() { return Console({"sv_listbans"}); }

void WriteBanFile(const std::string &text) {
    fileHandle_t f = FS_SV_FOpenFileWrite("base/serverbans.dat");
    ASSERT_NE(f, 0);
    FS_Write(text.data(), (int)text.size(), f);
    FS_FCloseFile(f);
}

std::string ReadBanFile() {
    fileHandle_t f;
    int length = FS_SV_FOpenFileRead("base/serverbans.dat", &f);
    if (!f) return "<none>";
    std::string text(length, '\0');
    FS_Read(text.data(), length, f);
    FS_FCloseFile(f);
    return text;
}

class Bans : public ::testing::Test {
protected:
    void SetUp() override {
        svtest::StartServerRuntime();
        Cvar_Set("sv_banFile", "serverbans.dat");
        SetRunning(true);
        Console({"sv_flushbans"});
    }
    void TearDown() override { SetRunning(false); }
};

struct SupersedeCase {
    const char *name;
    std::vector<std::string> commands;
    const char *lastOutput;  // printed by the last command
    const char *listing;     // sv_listbans afterwards
};

const SupersedeCase kSupersede[] = {
    {"wider ban refuses a narrower one",
     {"sv_banaddr 10.0.0.0/8", "sv_banaddr 10.1.2.3"},
     "Error: Ban 10.0.0.0:29070/8 supersedes ban 10.1.2.3:29070/32\n",
     "Ban #1: 10.0.0.0:29070/8\n"},
    {"wider ban removes the narrower one",
     {"sv_banaddr 10.1.2.3", "sv_banaddr 10.0.0.0/8"},
     "Added ban: 10.0.0.0:29070/8\n",
     "Ban #1: 10.0.0.0:29070/8\n"},
    {"exception refused by a narrower ban inside it",
     {"sv_banaddr 10.1.2.0/24", "sv_exceptaddr 10.1.0.0/16"},
     "Error: Exception 10.1.0.0:29070/16 supersedes already existing ban 10.1.2.0:29070/24\n",
     "Ban #1: 10.1.2.0:29070/24\n"},
    {"exception inside a wider ban is added",
     {"sv_banaddr 10.0.0.0/8", "sv_exceptaddr 10.1.2.3"},
     "Added ban exception: 10.1.2.3:29070/32\n",
     "Ban #1: 10.0.0.0:29070/8\nExcept #1: 10.1.2.3:29070/32\n"},
    {"prefix outside 1..32 becomes 32",
     {"sv_banaddr 10.9.9.9/40"},
     "Added ban: 10.9.9.9:29070/32\n",
     "Ban #1: 10.9.9.9:29070/32\n"},
    {"invalid address",
     {"sv_banaddr 300.1.1.1.1"},
     "Error: Invalid address 300.1.1.1.1\n",
     ""},
};

TEST_F(Bans, SupersedingAndRedundantEntries) {
    for (const SupersedeCase &c : kSupersede) {
        SCOPED_TRACE(c.name);
        Console({"sv_flushbans"});
        std::vector<std::string> first(c.commands.begin(), c.commands.end() - 1);
        Console(first);
        EXPECT_EQ(Console({c.commands.back()}), c.lastOutput);
        EXPECT_EQ(Listing(), c.listing);
    }
}

// Numbers count the entries of one kind; a number past them is refused
// (it used to be checked against every entry and silently do nothing).
TEST_F(Bans, DeleteByNumberCountsOnlyItsKind) {
    Console({"sv_banaddr 10.1.0.0/16", "sv_exceptaddr 10.2.0.1", "sv_banaddr 10.3.0.0/16"});
    EXPECT_EQ(Console({"sv_bandel 2"}), "Deleting ban 10.3.0.0:29070/16\n");
    EXPECT_EQ(Console({"sv_exceptdel 2"}), "Error: Invalid ban number given\n");
    EXPECT_EQ(Console({"sv_bandel 0"}), "Error: Invalid ban number given\n");
    EXPECT_EQ(Listing(), "Ban #1: 10.1.0.0:29070/16\nExcept #1: 10.2.0.1:29070/32\n");
}

TEST_F(Bans, DeleteByAddressRemovesNarrowerEntries) {
    Console({"sv_banaddr 10.1.1.1", "sv_banaddr 10.1.2.0/24", "sv_banaddr 10.2.0.0/16"});
    EXPECT_EQ(Console({"sv_bandel 10.1.0.0/16"}),
              "Deleting ban 10.1.1.1:29070/32\nDeleting ban 10.1.2.0:29070/24\n");
    EXPECT_EQ(Listing(), "Ban #1: 10.2.0.0:29070/16\n");
}

TEST_F(Bans, FileRoundTrip) {
    Console({"sv_banaddr 10.1.0.0/16", "sv_exceptaddr 10.1.2.3"});
    EXPECT_EQ(ReadBanFile(), "0 10.1.0.0:29070 16\n1 10.1.2.3:29070 32\n");
    svBanList.count = 0;
    Console({"sv_rehashbans"});
    EXPECT_EQ(Listing(), "Ban #1: 10.1.0.0:29070/16\nExcept #1: 10.1.2.3:29070/32\n");
    Console({"sv_flushbans"});
    EXPECT_EQ(ReadBanFile(), "");
}

TEST_F(Bans, FileLinesParsedByTheirFields) {
    // Flag 1 with prefix 0 is an exception /32; an unparsable address keeps
    // its place; a line without a blank after the address ends the file.
    WriteBanFile("1 10.0.0.1 0\n0 999.999.999.999.9 8\n0 10.5.0.0 16\n0 10.6.0.0\n0 10.7.0.0 8\n");
    Console({"sv_rehashbans"});
    EXPECT_EQ(svBanList.count, 3);
    EXPECT_EQ(svBanList.bans[0].isexception, 1);
    EXPECT_EQ(svBanList.bans[0].subnet, 32);
    EXPECT_EQ(svBanList.bans[1].ip.type, ADDRTYPE_BAD);
    EXPECT_EQ(Listing(), "Ban #1: BAD/" + std::to_string(svBanList.bans[1].subnet) +
                             "\nBan #2: 10.5.0.0:29070/16\nExcept #1: 10.0.0.1:29070/32\n");
}

// Saved bans load while no level runs (the start-up queues the load before
// any level), so the next change does not rewrite the file from nothing.
TEST_F(Bans, RehashWithoutLevelKeepsSavedBans) {
    WriteBanFile("0 10.8.0.0 16\n");
    svBanList.count = 0;
    SetRunning(false);
    EXPECT_EQ(Console({"sv_rehashbans"}), "");
    SetRunning(true);
    Console({"sv_banaddr 10.9.0.1"});
    EXPECT_EQ(ReadBanFile(), "0 10.8.0.0:29070 16\n0 10.9.0.1:29070 32\n");
}

TEST_F(Bans, CommandsRefuseWithoutLevel) {
    SetRunning(false);
    for (const char *cmd : {"sv_listbans", "sv_banaddr 10.0.0.1", "sv_exceptaddr 10.0.0.1",
                            "sv_bandel 1", "sv_exceptdel 1", "sv_flushbans"})
        EXPECT_EQ(Console({cmd}), "Server is not running.\n") << cmd;
}

TEST_F(Bans, ExceptionWinsOverBan) {
    Console({"sv_banaddr 10.0.0.0/8", "sv_exceptaddr 10.1.2.3"});
    netadr_s excepted, banned;
    ASSERT_TRUE(NET_StringToAdr("10.1.2.3:5000", &excepted));
    ASSERT_TRUE(NET_StringToAdr("10.1.2.4:5000", &banned));
    EXPECT_FALSE(SV_IsBanned(&excepted, kfalse));
    EXPECT_TRUE(SV_IsBanned(&excepted, ktrue));
    EXPECT_TRUE(SV_IsBanned(&banned, kfalse));
}

TEST_F(Bans, UsageTexts) {
    EXPECT_EQ(Console({"sv_banaddr"}), "Usage: sv_banaddr (ip[/subnet] | clientnum [subnet])\n");
    EXPECT_EQ(Console({"sv_exceptdel"}), "Usage: sv_exceptdel (ip[/subnet] | num)\n");
}

}  // namespace
