// Console name completion of edit lines.
#include "tests/common/console_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>


namespace {

// Puts a partly typed line into an edit field, runs Field_AutoComplete and checks the new text,
// the cursor and the list printed to stderr. CompletionEnv starts the console and the filesystem
// once and registers the extra names; Complete then uses a cleared field for each line, so no
// typed text carries over. The expected results depend on the whole set of registered names: a new
// command, cvar or file that shares a tested prefix can turn a single match into several.
void Nop_f(void) {}

// The names completion finds: files, commands and cvars of every kind.
class CompletionEnv : public corvane_test::FilesystemConsoleEnv {
public:
    CompletionEnv() : FilesystemConsoleEnv({"mpdefault.cfg", "autoexec.cfg", "autumn.cfg", "notes.txt"}) {}
    void SetUp() override {
        // The base class starts the command and cvar tables, so it has to run before anything is
        // registered.
        FilesystemConsoleEnv::SetUp();
        Cmd_AddCommand("abcDef", Nop_f);
        // Added after abcDef and equal to it for four letters when case is ignored, so "ab" grows
        // to this name's spelling, ABCd.
        Cmd_AddCommand("ABCdxx", Nop_f, "Second of a pair");
        Cvar_Get("hiddenCompletion", "1", CVAR_HIDDEN);
        Cvar_Get("sv_completionOther", "1", 0);
        // Longer than an edit line can hold, for the case that cuts the completion.
        Cvar_Get(std::string(300, 'q').c_str(), "1", 0);
    }
};
testing::Environment *const env = testing::AddGlobalTestEnvironment(new CompletionEnv);

struct Completed {
    std::string buffer;
    int cursor;
    std::string printed;
};

Completed Complete(const std::string &typed) {
    field_s field;
    Field_Clear(&field);
    K_strncpyz(field.buffer, typed.c_str(), sizeof(field.buffer));
    field.cursor = (int)strlen(field.buffer);
    testing::internal::CaptureStderr();
    Field_AutoComplete(&field);
    return {field.buffer, field.cursor, testing::internal::GetCapturedStderr()};
}

TEST(Completion, CompletesLines) {
    // A single match is completed and followed by a space; several matches are completed only as
    // far as their letters agree.
    struct Case {
        const char *typed, *want;
    } cases[] = {
        {"cvarl", "cvarlist "},
        {"CVARL", "cvarlist "},
        {"set sv_ch", "set sv_cheats "},
        {"set  \"sv_ch", "set  \"sv_cheats "},
        {"echo a;cvarl", "echo a;cvarlist "},
        {"echo a; set sv_ch", "echo a; set sv_cheats "},
        {"/cvarl", "cvarlist "},
        {"\\cvarl", "cvarlist "},
        {"  cvarl", "  cvarlist "},
        {"help cvarl", "help cvarlist "},
        {"help sv_ch", "help sv_ch"},    // commands only
        {"print cvarl", "print cvarl"},  // cvars only
        {"vstr sv_ch", "vstr sv_cheats "},
        {"zzzq", "zzzq"},
        {"hiddenCompl", "hiddenCompl"},
        {"set ", "set "},
        {"cvarlist 1 2", "cvarlist 1 2"},
        {"ab", "ABCd"},  // the case of the first match (the newest command)
    };
    for (const Case &c : cases) {
        Completed got = Complete(c.typed);
        EXPECT_EQ(got.buffer, c.want) << c.typed;
        EXPECT_EQ(got.cursor, (int)got.buffer.size()) << c.typed;
    }
}

TEST(Completion, SeveralMatchesAreListed) {
    Completed got = Complete("cvar");
    EXPECT_EQ(got.buffer, "cvar");
    // Searching backwards from position 0 gives 0 only if the output starts with the echoed line.
    EXPECT_EQ(got.printed.rfind("]cvar\n", 0), 0u) << got.printed;
    for (const char *name : {"cvarlist", "cvar_modified", "cvar_restart", "cvarAdd", "cvarMod"})
        EXPECT_NE(got.printed.find(std::string("^9Cmd   ^7") + name + "\n"), std::string::npos)
            << name;
    EXPECT_NE(got.printed.find("^9Cmd   ^7cvarlist\n^2      Show all cvars^7\n"),
              std::string::npos);
    EXPECT_EQ(got.printed.find("cmdlist"), std::string::npos);

    Completed pair = Complete("ab");
    EXPECT_EQ(pair.printed, "]ABCd\n^9Cmd   ^7ABCdxx\n^2      Second of a pair^7\n"
                            "^9Cmd   ^7abcDef\n");

    Completed cvars = Complete("set sv_");
    EXPECT_NE(cvars.printed.find("^9Cvar  ^7sv_cheats = ^9\"^71^9\"^7\n"
                                 "^2      Allow cheats on server if set to 1^7\n"),
              std::string::npos)
        << cvars.printed;
}

// "exec" and "execq" complete ".cfg" names from the root of the search path.
TEST(Completion, ConfigurationFileNames) {
    struct Case {
        const char *typed, *want;
    } cases[] = {
        {"exec autoe", "exec autoexec.cfg "},
        {"execq mpd", "execq mpdefault.cfg "},
        {"exec au", "exec aut"},
        {"exec notes", "exec notes"},
        {"exec zz", "exec zz"},
    };
    for (const Case &c : cases) EXPECT_EQ(Complete(c.typed).buffer, c.want) << c.typed;

    // The echo shows the line after it was extended, so "aut" appears although "au" was typed.
    EXPECT_EQ(Complete("exec au").printed,
              "]exec aut\n^9File ^7autoexec.cfg\n^9File ^7autumn.cfg\n");
}

TEST(Completion, NoMatchPrintsNothing) {
    EXPECT_EQ(Complete("zzzq").printed, "");
    EXPECT_EQ(Complete("").printed, "");
}

TEST(Completion, CompletionIsCutAtTheBufferEnd) {
    // The 300-letter name does not fit, so the text stops one short of the buffer size, leaving
    // room for the terminator, and no space follows it.
    Completed got = Complete(std::string(250, 'q'));
    EXPECT_EQ(got.buffer, std::string(MAX_EDIT_LINE - 1, 'q'));
    EXPECT_EQ(got.cursor, MAX_EDIT_LINE - 1);
}

}  // namespace
