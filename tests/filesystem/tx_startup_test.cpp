// The real binary loads the string packages of tx_language at start-up; a
// malformed package ends start-up with its message.
#include "tests/support/process.h"
#include "tests/support/str_writer.h"

#include <gtest/gtest.h>

#include <string>

using corvane_test::ProcessResult;
using corvane_test::RunServer;
using corvane_test::ServerDirs;
using corvane_test::StrPackageWriter;

namespace {

const char kComplete[] = "--- Common Initialization Complete ---\n";

std::string Good(const char *language, const char *text) {
    return StrPackageWriter().Reference("VESSI_LYCEON").Text(language, text).EndMarker().Str();
}

std::string Broken() {
    return StrPackageWriter().Reference("VESSI_LYCEON").Text("ENGLISH", "x").Line("BROKEN line").EndMarker().Str();
}

TEST(StringPackageStartup, MalformedLineEndsStartUpWithItsMessage) {
    ServerDirs dirs;
    dirs.writeBaseFile("strings/english/menus.str", Broken());
    ProcessResult r = RunServer(dirs, {"+quit"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("TX_Load(): Couldn't load \"strings/english/menus.str\"!\n\n"
                         "Error: \"Unknown keyword at linestart: \"BROKEN line\"\n\"\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find(kComplete), std::string::npos) << r.err;
}

// Only the chosen language's packages are read: a broken English package
// does not stop a German start-up.
TEST(StringPackageStartup, OnlyTheChosenLanguageIsLoaded) {
    ServerDirs dirs;
    dirs.writeBaseFile("strings/english/menus.str", Broken());
    dirs.writeBaseFile("strings/german/menus.str", Good("GERMAN", "Vessi Lyceon"));
    ProcessResult r = RunServer(dirs, {"+set", "tx_language", "german", "+quit"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(kComplete), std::string::npos) << r.err;
}

TEST(StringPackageStartup, NoStringsDirectoryIsNoError) {
    ServerDirs dirs;
    ProcessResult r = RunServer(dirs, {"+quit"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(kComplete), std::string::npos) << r.err;
}

}  // namespace
