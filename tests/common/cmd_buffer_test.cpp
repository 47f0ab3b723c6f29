// The command buffer, line cutting, the tokenizer, the command table and the
// built-in commands.
#include "common/common.h"
#include "tests/common/console_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The initializer runs before main, so the environment is registered before the tests start.
// GoogleTest owns the object from then on, so nothing here may delete it.
testing::Environment *const env = testing::AddGlobalTestEnvironment(new corvane_test::ConsoleEnv);

// Every executed "rec" line, as the tokenizer saw it.
std::vector<std::string> recorded;
// Cmd_Cmd gives the raw line rather than its tokens, so quotes, comments and blanks survive and
// the tests can see exactly where the buffer was cut.
void Rec_f(void) { recorded.push_back(Cmd_Cmd()); }

struct Fixture : testing::Test {
    void SetUp() override {
        // The command table outlives a test. A repeated add keeps the first handler, so
        // registering "rec" before every test leaves Rec_f in place.
        Cmd_AddCommand("rec", Rec_f);
        recorded.clear();
        Cbuf_Init();
    }
};

// GoogleTest allows one stderr capture at a time, so fn must not start its own, and a test must
// finish a capture before calling this or the helpers below.
std::string Capture(void (*fn)(const char *), const char *arg) {
    testing::internal::CaptureStderr();
    fn(arg);
    return testing::internal::GetCapturedStderr();
}

// Goes straight to Cmd_ExecuteString, so the command buffer neither cuts nor delays the line.
std::string RunLine(const char *line) { return Capture(Cmd_ExecuteString, line); }

// Text is added before the capture starts, so the result holds only what execution prints, not a
// message from Cbuf_AddText. There is a single Cbuf_Execute, and an empty text just runs what
// earlier calls queued.
std::string RunBuffer(const std::string &text) {
    Cbuf_AddText(text.c_str());
    testing::internal::CaptureStderr();
    Cbuf_Execute();
    return testing::internal::GetCapturedStderr();
}

using CbufCutting = Fixture;

// Lines end at ";" and line breaks outside quotes and comments; a line feed
// ends a line even inside quotes; a closing "*/" ends the line after the "*".
TEST_F(CbufCutting, CutsLinesAtSeparatorsOutsideQuotesAndComments) {
    struct Case {
        const char *text;
        std::vector<std::string> lines;
    } cases[] = {
        {"rec a;rec b\n", {"rec a", "rec b"}},
        {"rec \"a;rec b\"\n", {"rec \"a;rec b\""}},
        {"rec a // x;rec b\nrec c", {"rec a // x;rec b", "rec c"}},
        {"rec a /* x\n;rec b */rec c\n", {"rec a /* x\n;rec b *", "rec c"}},
        {"rec a\rrec b", {"rec a", "rec b"}},
        {"rec \"a\nrec b\"", {"rec \"a", "rec b\""}},
        {"/*/rec a", {"rec a"}},
        {"rec a;;rec b", {"rec a", "rec b"}},
        {"rec a", {"rec a"}},
        {"rec \"a//b\";rec c", {"rec \"a//b\"", "rec c"}},
    };
    for (const Case &c : cases) {
        recorded.clear();
        Cbuf_Init();
        RunBuffer(c.text);
        EXPECT_EQ(recorded, c.lines) << c.text;
    }
}

// Regression: the tail of a line of 1024 or more characters used to run as a
// command of its own. The line keeps its first 1023 characters and the rest
// up to the real separator is dropped with a warning.
TEST_F(CbufCutting, OverlongLineTailDoesNotRunAsCommand) {
    // 1023 is the longest line kept whole and 1024 the first that loses a character. 1030 cuts the
    // planted command to "rec ta", which would be recorded if the tail ran, and 5000 pads far
    // beyond it.
    for (int length : {1023, 1024, 1030, 5000}) {
        recorded.clear();
        Cbuf_Init();
        std::string line = "rec ";
        line += std::string(1024 - line.size(), 'a');
        line += "rec tail";  // starts at the 1025th character
        line.resize(length, 'b');
        std::string out = RunBuffer(line + ";rec next\n");

        std::vector<std::string> want = {line.substr(0, 1023), "rec next"};
        EXPECT_EQ(recorded, want) << length;
        if (length > 1023)
            EXPECT_NE(out.find("WARNING: command line of"), std::string::npos) << length;
        else
            EXPECT_EQ(out, "") << length;
    }
}

TEST_F(CbufCutting, InsertedTextRunsBeforeTheRest) {
    Cbuf_AddText("rec a\n");
    // The inserted text has no line break, yet it must not merge with "rec a" behind it: the
    // insert has to separate the two.
    Cbuf_InsertText("rec first");
    RunBuffer("rec b\n");
    EXPECT_EQ(recorded, (std::vector<std::string>{"rec first", "rec a", "rec b"}));
}

TEST_F(CbufCutting, OverflowDropsTheWholeText) {
    // This text would fit an empty buffer. With the 9 bytes of "rec kept" and its line break
    // queued, the sum is CMD_BUFFER_SIZE + 4, so both calls must refuse it and leave the queued
    // line alone.
    std::string big(CMD_BUFFER_SIZE - 5, ' ');
    Cbuf_AddText("rec kept\n");
    EXPECT_EQ(Capture(Cbuf_AddText, big.c_str()), "Cbuf_AddText: overflow\n");
    EXPECT_EQ(Capture(Cbuf_InsertText, big.c_str()), "Cbuf_InsertText overflowed\n");
    RunBuffer("");
    EXPECT_EQ(recorded, (std::vector<std::string>{"rec kept"}));
}

TEST_F(CbufCutting, AddTextLeavesNoRoomForTheLastByte) {
    // Append refuses when the text would fill the buffer exactly.
    std::string fill(CMD_BUFFER_SIZE - 1, ' ');
    EXPECT_EQ(Capture(Cbuf_AddText, fill.c_str()), "");
    EXPECT_EQ(Capture(Cbuf_AddText, "x"), "Cbuf_AddText: overflow\n");
    // Drops the blanks, so the nearly full buffer is not left to tests that do not use Fixture.
    Cbuf_Init();
}

TEST_F(CbufCutting, ExecNowBypassesTheBuffer) {
    Cbuf_AddText("rec later\n");
    Cbuf_ExecuteText(EXEC_NOW, "rec now");
    EXPECT_EQ(recorded, (std::vector<std::string>{"rec now"}));
    Cbuf_ExecuteText(EXEC_NOW, "");  // an empty text runs the buffer
    EXPECT_EQ(recorded, (std::vector<std::string>{"rec now", "rec later"}));
    Cbuf_ExecuteText(EXEC_APPEND, "rec b\n");
    // Inserted after "rec b" was appended, but runs ahead of it.
    Cbuf_ExecuteText(EXEC_INSERT, "rec a");
    RunBuffer("");
    EXPECT_EQ(recorded, (std::vector<std::string>{"rec now", "rec later", "rec a", "rec b"}));
}

// EXPECT_EXIT runs the call in a child process and checks its exit code and stderr, so the fatal
// error does not end the test run.
TEST(CbufDeath, BadExecWhenIsFatal) {
    EXPECT_EXIT(Cbuf_ExecuteText(7, "x"), testing::ExitedWithCode(3),
                "Cbuf_ExecuteText: bad exec_when");
}

using CmdWait = Fixture;

// "wait N" defers the rest of the buffer by N frames; a negative or missing
// count means one frame, 0 none.
TEST_F(CmdWait, DefersTheRestByFrames) {
    struct Case {
        const char *wait;
        int frames;  // frames in which "rec after" has not yet run
    } cases[] = {{"wait", 1}, {"wait 3", 3}, {"wait -1", 1}, {"wait 0", 0}, {"wait 1 2", 1}};
    for (const Case &c : cases) {
        recorded.clear();
        Cbuf_Init();
        Cbuf_AddText((std::string(c.wait) + ";rec after\n").c_str());
        int frame = 0;
        // The count includes the call that finally runs "rec after", hence the minus one below:
        // "wait 3" takes four calls, three of them deferred. The limit of 10 turns a wait that
        // never ends into a failure instead of a hang.
        for (; frame < 10 && recorded.empty(); frame++) Cbuf_Execute();
        EXPECT_EQ(frame - 1, c.frames) << c.wait;
    }
}

struct TokenCase {
    const char *text;
    bool ignoreQuotes;
    std::vector<std::string> tokens;
};

// Reads whatever the last tokenize call left, so take the copy before tokenizing anything else.
std::vector<std::string> Tokens() {
    std::vector<std::string> out;
    for (int i = 0; i < Cmd_Argc(); i++) out.push_back(Cmd_Argv(i));
    return out;
}

TEST(CmdTokenize, SplitsTokens) {
    // A closing quote ends its token even without a blank after it. When quotes are ignored they
    // are ordinary characters and no longer shield "//", so the last case stops after a lone
    // quote. Control bytes separate tokens like blanks, while bytes above 127 belong to them.
    TokenCase cases[] = {
        {"a \"b c\"d", false, {"a", "b c", "d"}},
        {"a \"b c\"d", true, {"a", "\"b", "c\"d"}},
        {"a//b c", false, {"a"}},
        {"a /* x */ b", false, {"a", "b"}},
        {"a/*x*/b", false, {"a", "b"}},
        {"/*/ a", false, {"a"}},
        {"a /* unclosed", false, {"a"}},
        {"\"open end", false, {"open end"}},
        {"x \"\" y", false, {"x", "", "y"}},
        {"\"a\"b", false, {"a", "b"}},
        {"a\tb\x01" "c", false, {"a", "b", "c"}},
        {"\xe9t\xe9 b", false, {"\xe9t\xe9", "b"}},
        {"a\\b \\", false, {"a\\b", "\\"}},
        {"  ", false, {}},
        {"a \"//\" b", false, {"a", "//", "b"}},
        {"a \"//\" b", true, {"a", "\""}},
    };
    for (const TokenCase &c : cases) {
        if (c.ignoreQuotes)
            Cmd_TokenizeStringIgnoreQuotes(c.text);
        else
            Cmd_TokenizeString(c.text);
        EXPECT_EQ(Tokens(), c.tokens) << c.text << (c.ignoreQuotes ? " (ignore quotes)" : "");
    }
}

TEST(CmdTokenize, ArgvOutOfRangeIsEmpty) {
    Cmd_TokenizeString("a b");
    EXPECT_STREQ(Cmd_Argv(-1), "");
    EXPECT_STREQ(Cmd_Argv(2), "");
    // A null text is accepted and clears the two tokens of the previous call.
    Cmd_TokenizeString(nullptr);
    EXPECT_EQ(Cmd_Argc(), 0);
}

// Joining loses the quotes and the original spacing, which only Cmd_Cmd keeps. A negative start
// counts as 0, and one past the last token gives an empty string.
TEST(CmdTokenize, ArgsJoinWithSingleBlanks) {
    Cmd_TokenizeString("cmd  one \"two three\"   four");
    EXPECT_STREQ(Cmd_Args(), "one two three four");
    EXPECT_STREQ(Cmd_ArgsFrom(2), "two three four");
    EXPECT_STREQ(Cmd_ArgsFrom(-3), "cmd one two three four");
    EXPECT_STREQ(Cmd_ArgsFrom(9), "");
    EXPECT_STREQ(Cmd_Cmd(), "cmd  one \"two three\"   four");
    char small[8];
    // Eight bytes hold "one two" and its terminator; the rest of the join is cut.
    Cmd_ArgsBuffer(small, sizeof(small));
    EXPECT_STREQ(small, "one two");
}

TEST(CmdTokenize, BoundsTokenCountAndText) {
    std::string many;
    for (int i = 0; i < MAX_STRING_TOKENS + 5; i++) many += "t ";
    Cmd_TokenizeString(many.c_str());
    EXPECT_EQ(Cmd_Argc(), MAX_STRING_TOKENS);

    // The longest text with the most tokens fits the token buffer.
    std::string dense;
    // Letters sit at the even positions, so the 8191 characters that are kept contain 4096
    // one-letter tokens, as many as a text of that length can have.
    for (int i = 0; i < 9000; i++) dense += (i % 2) ? ' ' : 'x';
    Cmd_TokenizeString(dense.c_str());
    EXPECT_EQ(strlen(Cmd_Cmd()), 8191u);
    EXPECT_EQ(Cmd_Argc(), MAX_STRING_TOKENS);

    // One unbroken token meets the text limit instead of the token limit.
    std::string one(9000, 'y');
    Cmd_TokenizeString(one.c_str());
    ASSERT_EQ(Cmd_Argc(), 1);
    EXPECT_EQ(strlen(Cmd_Argv(0)), 8191u);
}

TEST(CmdTokenize, SanitizeCutsAndStripsArguments) {
    Cmd_TokenizeString("name abcdef x;y");
    // The length 4 includes the terminator, so "abcdef" becomes "abc". Token 0 is left alone:
    // "name" would otherwise lose its last letter.
    Cmd_Args_Sanitize(4, ";", "_");
    EXPECT_EQ(Tokens(), (std::vector<std::string>{"name", "abc", "x_y"}));
}

using CmdTable = Fixture;

int oldCalls, newCalls;
void Old_f(void) { oldCalls++; }
void New_f(void) { newCalls++; }

// Names match without regard to case, so the second add is a duplicate: it is refused with a
// message, and the first handler and description stay. A duplicate with a null function is ignored
// silently.
TEST_F(CmdTable, DuplicateKeepsTheFirstHandler) {
    Cmd_AddCommand("dupTest", Old_f, "first");
    testing::internal::CaptureStderr();
    Cmd_AddCommand("DUPTEST", New_f, "second");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cmd_AddCommand: DUPTEST already defined\n");
    testing::internal::CaptureStderr();
    Cmd_AddCommand("duptest", nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    RunLine("DupTest");
    EXPECT_EQ(oldCalls, 1);
    EXPECT_EQ(newCalls, 0);
    EXPECT_STREQ(Cmd_DescriptionString("duptest"), "first");

    // Removal compares names exactly.
    Cmd_RemoveCommand("DUPTEST");
    EXPECT_NE(Cmd_FindCommand("dupTest"), nullptr);
    Cmd_RemoveCommand("dupTest");
    EXPECT_EQ(Cmd_FindCommand("dupTest"), nullptr);
}

std::vector<std::string> names;
// The callback receives only the name, so results gather in a global that the caller must clear
// first.
void CollectName(const char *s) { names.push_back(s); }

// New commands go to the head of the list, so mruB starts in front of mruA; running mruA swaps
// them.
TEST_F(CmdTable, ExecutedCommandMovesToTheHead) {
    Cmd_AddCommand("mruA", Old_f);
    Cmd_AddCommand("mruB", Old_f);
    RunLine("mrua");
    names.clear();
    Cmd_CommandCompletion(CollectName);
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "mruA");
    EXPECT_EQ(names[1], "mruB");
}

TEST_F(CmdTable, UnknownLineIsSilent) {
    EXPECT_EQ(RunLine("no_such_command_or_cvar 1 2"), "");
    EXPECT_EQ(RunLine("// only a comment"), "");
}

TEST_F(CmdTable, ModuleCommandWithoutFunctionFallsThroughToCvar) {
    Cmd_AddCommand("moduleOwned", nullptr);
    Cvar_Get("moduleOwned", "5", 0);
    // With no function to call, the line is treated as a cvar name and prints that variable.
    EXPECT_EQ(RunLine("moduleOwned"),
              "^9Cvar ^7moduleOwned = ^9\"^75^9\"^7, ^7the default\n");
}

// A command with a function counts as a system command and is kept; one registered with null may
// be removed. Unlike Cmd_RemoveCommand, this removal ignores case.
TEST_F(CmdTable, VmRemovalRefusesSystemCommands) {
    Cmd_AddCommand("sysCmd", Old_f);
    Cmd_AddCommand("vmCmd", nullptr);
    testing::internal::CaptureStderr();
    Cmd_VM_RemoveCommand("syscmd", VM_GAME);
    Cmd_VM_RemoveCommand("vmcmd", VM_GAME);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "GameVM tried to remove system command \"syscmd\"");
    EXPECT_NE(Cmd_FindCommand("sysCmd"), nullptr);
    EXPECT_EQ(Cmd_FindCommand("vmCmd"), nullptr);
}

using CmdBuiltins = Fixture;

TEST_F(CmdBuiltins, PrintTexts) {
    Cmd_AddCommand("helpTarget", Old_f, "Does a thing");
    Cmd_AddCommand("helpBare", Old_f);
    struct Case {
        const char *line, *out;
    } cases[] = {
        {"echo  a   \"b  c\"", "a b  c\n"},
        {"help", "usage: help <command or alias>\n"},
        {"help a b", "usage: help <command or alias>\n"},
        {"help HELPTARGET", "^9Cmd ^7helpTarget^2 - Does a thing^7\n"},
        {"help helpBare", "^9Cmd ^7helpBare\n"},
        {"help nothere", "Command nothere does not exist.\n"},
        {"vstr", "vstr <variablename> : execute a variable command\n"},
        {"exec", "exec <filename> : execute a script file\n"},
        {"execq a b", "execq <filename> : execute a script file without notification\n"},
        {"cmdlist helpT*", " helpTarget^2 - Does a thing^7\n\n"},
    };
    for (const Case &c : cases) {
        std::string out = RunLine(c.line);
        // Only the start is compared, because cmdlist goes on to print totals that depend on what
        // else is registered.
        EXPECT_EQ(out.substr(0, strlen(c.out)), c.out) << c.line;
    }
}

TEST_F(CmdBuiltins, CmdlistSortsAndCounts) {
    Cmd_AddCommand("zzListB", Old_f);
    Cmd_AddCommand("ZZLISTa", Old_f, "first");
    std::string out = RunLine("cmdlist zzlist*");
    EXPECT_NE(out.find(" ZZLISTa^2 - first^7\n zzListB\n\n"), std::string::npos) << out;
    // The total itself is left out of the match, as it varies with the registered commands. The
    // matching count appears only when a filter is given.
    EXPECT_NE(out.find(" total commands\n2 matching commands\n"), std::string::npos) << out;
    std::string all = RunLine("cmdlist");
    EXPECT_EQ(all.find("matching"), std::string::npos);
}

TEST_F(CmdBuiltins, VstrRunsTheValueBeforeTheRest) {
    Cvar_Get("vstrScript", "rec one;rec two", 0);
    // The value goes in front of the remaining buffer and is cut at its own ";", so both of its
    // commands run before "rec three". An unknown variable adds nothing, and the rest still runs.
    RunBuffer("vstr vstrScript;rec three\n");
    EXPECT_EQ(recorded, (std::vector<std::string>{"rec one", "rec two", "rec three"}));
    recorded.clear();
    RunBuffer("vstr unknownVstrName;rec four\n");
    EXPECT_EQ(recorded, (std::vector<std::string>{"rec four"}));
}

}  // namespace
