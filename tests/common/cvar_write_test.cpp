// The "seta" lines written for archived cvars, through the filesystem.
#include "tests/common/console_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>


namespace {

corvane_test::FilesystemConsoleEnv *const env = static_cast<corvane_test::FilesystemConsoleEnv *>(
    testing::AddGlobalTestEnvironment(new corvane_test::FilesystemConsoleEnv({"mpdefault.cfg"})));

std::string WriteVariables(std::string *printed) {
    fileHandle_t f = FS_FOpenFileWrite("vars.cfg");
    EXPECT_NE(f, 0);
    testing::internal::CaptureStderr();
    Cvar_WriteVariables(f);
    *printed = testing::internal::GetCapturedStderr();
    FS_FCloseFile(f);
    std::ifstream in(env->tree().Path("base/vars.cfg"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(CvarWrite, ArchivedCvarsInNameOrderWithPendingValues) {
    Cvar_Get("wZeta", "z", CVAR_ARCHIVE);
    Cvar_Get("wAlpha", "a b;c", CVAR_ARCHIVE);
    Cvar_Get("wLatched", "old", CVAR_ARCHIVE | CVAR_LATCH);
    Cvar_User_Set("wLatched", "new");
    Cvar_Get("wPlain", "p", 0);
    // The longest line that fits: name + value + 10 == 1024.
    std::string edge(1024 - 10 - 5, 'e');
    Cvar_Get("wEdge", edge.c_str(), CVAR_ARCHIVE);
    Cvar_Get("wLong", std::string(1024 - 10 - 5 + 1, 'l').c_str(), CVAR_ARCHIVE);

    std::string printed;
    std::string text = WriteVariables(&printed);
    EXPECT_EQ(text,
              "seta wAlpha \"a b;c\"\n"
              "seta wEdge \"" + edge + "\"\n"
              "seta wLatched \"new\"\n"
              "seta wZeta \"z\"\n");
    EXPECT_EQ(printed, "^3WARNING: value of variable \"wLong\" too long to write to file\n");
}

// A value holding a double quote or a line break would, inside its quoted
// "seta" line, end the quotes or the line: the rest would run as commands of
// their own when the configuration is executed at the next start.
TEST(CvarWrite, ValueThatWouldBreakItsLineIsNotWritten) {
    for (const char *value : {"x\";quit;\"", "x\nquit", "x\rquit"}) {
        cvar_s *cv = Cvar_Get("wInjected", "safe", CVAR_ARCHIVE);
        Cvar_Set("wInjected", value);
        std::string printed;
        std::string text = WriteVariables(&printed);
        EXPECT_EQ(text.find("wInjected"), std::string::npos) << text;
        EXPECT_NE(printed.find("^3WARNING: value of variable \"wInjected\" cannot be written"),
                  std::string::npos)
            << printed;
        Cvar_Set(cv->name, "safe");
    }
}

}  // namespace
