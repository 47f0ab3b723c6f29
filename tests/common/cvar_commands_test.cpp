// The console commands on cvars.
#include "common/common.h"
#include "tests/common/console_env.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Runs console lines through Cmd_ExecuteString and checks both the text printed to stderr and the
// state of the cvars afterwards. The environment starts the console runtime once, before the first
// test, and googletest owns and deletes the object. Cvars therefore stay from one case to the
// next, which is why tables number their names and the other cases use names of their own. RunLine
// is the path into the commands; Cvar_Get and Cvar_Set prepare states such as read-only or latched
// cvars.
testing::Environment *const env = testing::AddGlobalTestEnvironment(new corvane_test::ConsoleEnv);

// Captures stderr only while the line runs, so the result holds that command's output alone.
// Captures cannot be nested, so do not call it inside another one.
std::string RunLine(const std::string &line) {
    testing::internal::CaptureStderr();
    Cmd_ExecuteString(line.c_str());
    return testing::internal::GetCapturedStderr();
}

// Without values, zero in any spelling becomes 1 and a nonzero value becomes 0. With values, the
// one after the current value is taken: b gives c, c wraps round to a, and z, which is not in the
// list, gives a.
TEST(CvarCommands, Toggle) {
    struct Case {
        const char *before;  // null: the cvar does not exist
        const char *args;
        const char *after;
    } cases[] = {
        {nullptr, "", "1"},     {"0", "", "1"},        {"0.0", "", "1"},
        {"2", "", "0"},         {"b", " a b c", "c"},  {"c", " a b c", "a"},
        {"z", " a b c", "a"},   {"a", " a b c", "b"},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string name = "toggled" + std::to_string(n++);
        if (c.before) Cvar_Get(name.c_str(), c.before, 0);
        EXPECT_EQ(RunLine("toggle " + name + c.args), "") << name;
        EXPECT_STREQ(Cvar_VariableString(name.c_str()), c.after) << name << c.args;
    }
    EXPECT_EQ(RunLine("toggle"), "usage: toggle <variable> [value1, value2, ...]\n");
    // A single value leaves nothing to switch between, so at least two are needed.
    EXPECT_EQ(RunLine("toggle toggled0 a"), "toggle: nothing to toggle to\n");
}

TEST(CvarCommands, SetFamilyFlags) {
    struct Case {
        const char *cmd;
        uint32_t flag;
        bool added;
    } cases[] = {
        {"set", 0, false},
        {"seta", CVAR_ARCHIVE, true},
        {"sets", CVAR_SERVERINFO, true},
        {"setu", CVAR_USERINFO, true},
        {"SETA", CVAR_ARCHIVE, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string name = "setFamily" + std::to_string(n++);
        Cvar_Get(name.c_str(), "same", 0);
        // Cleared after the cvar is created, so that a mark found below can only come from the
        // command.
        cvarState.modifiedFlags = 0;
        RunLine(std::string(c.cmd) + " " + name + " same");
        if (c.flag) {
            EXPECT_EQ((Cvar_Flags(name.c_str()) & c.flag) != 0, c.added) << c.cmd;
            // Marked even though the value did not change.
            EXPECT_EQ((cvarState.modifiedFlags & c.flag) != 0, c.added) << c.cmd;
        }
    }
}

TEST(CvarCommands, SetJoinsTheRestAndCreatesUserCvars) {
    EXPECT_EQ(RunLine("set"), "usage: set <variable> <value>\n");
    EXPECT_EQ(RunLine("seta"), "usage: seta <variable> <value>\n");
    // Arguments are joined with one space, which drops the double space before "one", while the
    // two spaces inside the quotes are kept.
    RunLine("set joined  one \"two  three\" four");
    EXPECT_STREQ(Cvar_VariableString("joined"), "one two  three four");
    EXPECT_TRUE(Cvar_Flags("joined") & CVAR_USER_CREATED);
    // With a name alone the command prints the cvar. The value that created a user cvar is also
    // its default, hence "the default".
    EXPECT_EQ(RunLine("set joined"),
              "^9Cvar ^7joined = ^9\"^7one two  three four^9\"^7, ^7the default\n");
    EXPECT_EQ(RunLine("set neverSetName"), "Cvar neverSetName does not exist.\n");
}

// The value is refused but the archive flag is still added, so the two effects of seta are checked
// apart.
TEST(CvarCommands, RefusedSetaStillArchives) {
    Cvar_Get("romForSeta", "1", CVAR_ROM);
    EXPECT_EQ(RunLine("seta romForSeta 2"), "romForSeta is read only.\n");
    EXPECT_TRUE(Cvar_Flags("romForSeta") & CVAR_ARCHIVE);
    EXPECT_STREQ(Cvar_VariableString("romForSeta"), "1");
}

// Whole results are stored without decimals and others with six. An unknown cvar counts as 0, so
// adding 3 gives 3. Modulo works on the integer parts: 7.9 and 2.5 become 7 and 2, leaving 1, and
// 0.5 becomes 0, which is refused like a plain zero. The remainder takes the sign of the first
// operand, and a refused operation leaves the value alone.
TEST(CvarCommands, Arithmetic) {
    struct Case {
        const char *start;  // null: unknown cvar
        const char *cmd;
        const char *arg;
        const char *want;
        const char *out;
    } cases[] = {
        {"5", "cvarAdd", "2.5", "7.500000", ""},
        {nullptr, "cvarAdd", "3", "3", ""},
        {"5", "cvarSub", "7", "-2", ""},
        {"1.5", "cvarMult", "4", "6", ""},
        {"7", "cvarDiv", "2", "3.500000", ""},
        {"7", "cvarDiv", "0", "7", "Cannot divide by zero!\n"},
        {"7", "cvarMod", "3", "1", ""},
        {"-7", "cvarMod", "3", "-1", ""},
        {"7.9", "cvarMod", "2.5", "1", ""},
        {"7", "cvarMod", "0", "7", "Cannot divide by zero!\n"},
        {"7", "cvarMod", "0.5", "7", "Cannot divide by zero!\n"},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string name = "arith" + std::to_string(n++);
        if (c.start) Cvar_Get(name.c_str(), c.start, 0);
        EXPECT_EQ(RunLine(std::string(c.cmd) + " " + name + " " + c.arg), c.out) << c.cmd << c.arg;
        EXPECT_STREQ(Cvar_VariableString(name.c_str()), c.want) << c.cmd << " " << c.arg;
    }
    EXPECT_EQ(RunLine("cvarMult arith0"), "usage: cvarMult <variable> <value>\n");
}

// Regression: the smallest integer modulo -1 trapped; the remainder is 0.
TEST(CvarCommands, CvarModOfSmallestIntByMinusOneDoesNotTrap) {
    // The quotient of this division is one more than the largest int, so the remainder cannot be
    // left to the plain operator.
    Cvar_Get("modEdge", std::to_string(INT_MIN).c_str(), 0);
    EXPECT_EQ(RunLine("cvarMod modEdge -1"), "");
    EXPECT_STREQ(Cvar_VariableString("modEdge"), "0");
}

TEST(CvarCommands, ResetAndUnset) {
    // Created by Cvar_Get, not by a console set, which is why unset refuses it further down.
    Cvar_Get("resettable", "def", 0);
    RunLine("set resettable other");
    RunLine("reset resettable");
    EXPECT_STREQ(Cvar_VariableString("resettable"), "def");
    EXPECT_EQ(RunLine("reset"), "usage: reset <variable>\n");

    RunLine("set userMade 1");
    EXPECT_EQ(RunLine("unset userMade"), "");
    EXPECT_EQ(Cvar_FindVar("userMade"), nullptr);
    EXPECT_EQ(RunLine("unset resettable"), "Error: unset: Variable resettable is not user created.\n");
    EXPECT_EQ(RunLine("unset noSuchOne"), "");
    EXPECT_EQ(RunLine("unset"), "Usage: unset <varname>\n");
}

TEST(CvarCommands, PrintFormats) {
    Cvar_Get("printed", "def", 0, "A description");
    Cvar_Get("printedRom", "r", CVAR_ROM);
    Cvar_Get("printedLatch", "1", CVAR_LATCH);
    // A latched cvar keeps its current value, so the printout below shows 1 as the value and 2 as
    // latched.
    RunLine("set printedLatch 2");
    RunLine("set printed other");
    EXPECT_EQ(RunLine("print printed"),
              "^9Cvar ^7printed = ^9\"^7other^9\"^7, ^7default = ^9\"^7def^9\"^7\nA description\n");
    EXPECT_EQ(RunLine("print printedRom"), "^9Cvar ^7printedRom = ^9\"^7r^9\"^7\n");
    EXPECT_EQ(RunLine("printedLatch"),
              "^9Cvar ^7printedLatch = ^9\"^71^9\"^7, ^7the default\n     latched = ^9\"^72^9\"\n");
    EXPECT_EQ(RunLine("print"), "usage: print <variable>\n");
    EXPECT_EQ(RunLine("print nothingHere"), "Cvar nothingHere does not exist.\n");
}

TEST(CvarCommands, BareNameSetsOrToggles) {
    Cvar_Get("bare", "0", 0);
    RunLine("bare !");
    EXPECT_STREQ(Cvar_VariableString("bare"), "1");
    RunLine("bare !");
    EXPECT_STREQ(Cvar_VariableString("bare"), "0");
    RunLine("BARE two words");
    EXPECT_STREQ(Cvar_VariableString("bare"), "two words");
}

TEST(CvarCommands, CvarlistColumnsAndCounts) {
    Cvar_Get("listZeta", "z", CVAR_ARCHIVE | CVAR_LATCH);
    Cvar_Get("listalpha", "a", CVAR_SERVERINFO | CVAR_ROM);
    RunLine("set listZeta y");
    RunLine("set listUser u");
    std::string out = RunLine("cvarlist list*");
    // Names are sorted without regard to case; in plain byte order listUser and listZeta would
    // come before listalpha. The question mark stands for a user-created cvar.
    EXPECT_NE(out.find("S  R     ^7 listalpha = ^9\"^7a^9\"^7\n"
                       "        ?^7 listUser = ^9\"^7u^9\"^7\n"
                       "     AL  ^7 listZeta = ^9\"^7z^9\"^7, latched = ^9\"^7y^9\"^7\n"
                       "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" total cvars\n"), std::string::npos);
    // After an unset the count and the index count differ.
    RunLine("unset listUser");
    EXPECT_NE(RunLine("cvarlist list*").find(" cvar indexes\n"), std::string::npos);
}

TEST(CvarCommands, CvarModifiedListsChangedCvars) {
    Cvar_Get("modA", "1", 0);
    Cvar_Get("modB", "1", CVAR_LATCH);
    RunLine("set modA 2");
    RunLine("set modB 3");
    std::string out = RunLine("cvar_modified");
    // modB is only latched, yet its pending 3 is listed as the value. The two entries are matched
    // as one string, so no other changed cvar may sort between them.
    EXPECT_NE(out.find("^9Cvar ^7modA = ^9\"^72^9\"^7, ^7default = ^9\"^71^9\"^7\n"
                       "^9Cvar ^7modB = ^9\"^73^9\"^7, ^7default = ^9\"^71^9\"^7\n"),
              std::string::npos)
        << out;
}

TEST(CvarCommands, CvarRestartResetsAndRemoves) {
    Cvar_Get("restartPlain", "d", 0);
    Cvar_Get("restartKeep", "d", CVAR_NORESTART);
    Cvar_Get("restartLatch", "d", CVAR_LATCH);
    RunLine("set restartPlain x");
    RunLine("set restartKeep x");
    // Cvar_Set gets past the latch, so x becomes the current value at once. The restart does not:
    // it leaves x in place and puts the default d in latchedString.
    Cvar_Set("restartLatch", "x");
    RunLine("set restartUser x");
    RunLine("cvar_restart");
    EXPECT_STREQ(Cvar_VariableString("restartPlain"), "d");
    EXPECT_STREQ(Cvar_VariableString("restartKeep"), "x");
    EXPECT_STREQ(Cvar_VariableString("restartLatch"), "x");
    EXPECT_STREQ(Cvar_FindVar("restartLatch")->latchedString, "d");
    EXPECT_EQ(Cvar_FindVar("restartUser"), nullptr);
    EXPECT_NE(Cvar_FindVar("sv_cheats"), nullptr);
}

}  // namespace
