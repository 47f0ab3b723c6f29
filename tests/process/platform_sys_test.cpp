// The platform cvars and command registered at start-up, seen from the
// real binary's console.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <string>

using corvane_test::ProcessResult;
using corvane_test::RunServer;
using corvane_test::ServerDirs;

namespace {

TEST(PlatformCvars, RegisteredWithTheirDefaults) {
    ServerDirs dirs;
    // Each cvar name given as a command prints its value, so the three expected texts must turn up
    // somewhere in the output. For username and in_restart the test asks only that the console
    // does not report them as unknown commands.
    ProcessResult r = RunServer(dirs, {"+arch", "+com_maxfps", "+com_maxfpsMinimized",
                                       "+username", "+in_restart", "+quit"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const char *text : {"linux i386", "125", "50"}) EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
    EXPECT_EQ(r.err.find("Unknown command \"in_restart"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Unknown command \"username"), std::string::npos) << r.err;
}

}  // namespace
