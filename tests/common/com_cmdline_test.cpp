// Command-line splitting into console lines and the start-up variable rules.
#include "common/common.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using corvane_test::PrintCapture;

namespace {

// Feeds command-line text to Com_ParseCommandLine and checks the lines left in comState, then the
// start-up functions that work on those lines. Split copies the text into storage, which the
// caller owns, because the parser gets a writable pointer, and returns the lines as separate
// strings. Com_StartupVariable, Com_SafeMode and Com_AddStartupCommands are not handed the command
// line, so Split has to run before each check of them.
std::vector<std::string> Split(const std::string &text, std::string &storage) {
    storage = text;
    Com_ParseCommandLine(storage.data());
    std::vector<std::string> lines;
    for (int i = 0; i < comState.numConsoleLines; i++) lines.push_back(comState.consoleLines[i]);
    return lines;
}

class StartupLines : public ::testing::Test {
protected:
    void SetUp() override {
        Com_InitZoneMemory();
        Cvar_Init();
        Cbuf_Init();
        Cmd_Init();
    }
    // Kept in the fixture so that the buffer given to the parser lives until the test body has
    // finished with comState.
    std::string storage;
};

}  // namespace

TEST(ComParseCommandLine, Table) {
    using V = std::vector<std::string>;
    std::string many;
    for (int i = 0; i <= 32; i++) many += "+l" + std::to_string(i) + " ";
    // One empty line for the text before the first '+', then l0 to l29, then one line for the
    // rest: 1 + 30 + 1 = 32.
    V manyWant = {""};
    for (int i = 0; i < 30; i++) manyWant.push_back("l" + std::to_string(i) + " ");
    manyWant.push_back("l30 +l31 +l32 ");  // the 33rd "+" stays in the 32nd line

    struct Case {
        std::string text;
        V want;
    } cases[] = {
        {"+set sv_fps 30 +map x ", V{"", "set sv_fps 30 ", "map x "}},
        {"+echo \"a +b\" +quit ", V{"", "echo \"a +b\" ", "quit "}},
        {"a\nb\rc", V{"a", "b", "c"}},
        {"\"open\nquote\"", V{"\"open", "quote\""}},  // line breaks split even inside quotes
        {"", V{""}},
        {"++x", V{"", "", "x"}},
        {many, manyWant},
    };
    for (const Case &c : cases) {
        std::string storage;
        EXPECT_EQ(Split(c.text, storage), c.want) << c.text;
    }
}

TEST_F(StartupLines, StartupVariableAppliesOnlyExactSetLines) {
    // The capital S in +Set keeps t_b from being created, and the word after 3 does not become
    // part of t_c.
    Split("+set t_a 1 +Set t_b 2 +set t_c 3 extra +set t_d 4 ", storage);
    Com_StartupVariable(nullptr);
    EXPECT_STREQ(Cvar_VariableString("t_a"), "1");
    EXPECT_EQ(Cvar_FindVar("t_b"), nullptr);
    EXPECT_STREQ(Cvar_VariableString("t_c"), "3");
}

TEST_F(StartupLines, StartupVariableWithMatch) {
    Split("+set t_a 1 +set t_c 3 ", storage);
    Com_StartupVariable("t_c");
    EXPECT_EQ(Cvar_FindVar("t_a"), nullptr);
    EXPECT_STREQ(Cvar_VariableString("t_c"), "3");
}

TEST_F(StartupLines, SafeModeEmptiesItsLine) {
    Split("+set a 1 +SAFE +quit ", storage);
    EXPECT_TRUE(Com_SafeMode());
    EXPECT_STREQ(comState.consoleLines[2], "");
    Split("+set a 1 +cvar_restart ", storage);
    EXPECT_TRUE(Com_SafeMode());
    Split("+set a 1 +safely ", storage);
    EXPECT_FALSE(Com_SafeMode());
}

TEST_F(StartupLines, AddStartupCommandsTellsWhetherAnyIsNotASet) {
    // SET in capitals still counts as a set here, unlike in Com_StartupVariable.
    Split("+set a 1 +SET b 2 ", storage);
    EXPECT_FALSE(Com_AddStartupCommands());
    Cbuf_Init();
    Split("+set a 1 +echo ran ", storage);
    EXPECT_TRUE(Com_AddStartupCommands());
    PrintCapture capture;
    Cbuf_Execute();
    EXPECT_NE(capture.text().find("ran\n"), std::string::npos) << capture.text();
}
