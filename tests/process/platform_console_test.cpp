// The operator's console on the real binary: piped lines split across writes
// run whole, end of input leaves the server running, and on a terminal a
// line typed with an edit and a Tab completion runs as shown.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <string>

#include "tests/platform/pty_session.h"

using corvane_test::ProcessResult;
using corvane_test::ServerDirs;
using corvane_test::ServerProcess;

namespace {

// A command split across two writes (two reads on the server side) runs
// whole, with no byte lost at the boundary.
TEST(PipedConsole, LineSplitAcrossWritesRunsWhole) {
    ServerDirs dirs;
    ServerProcess p(dirs, {});
    ASSERT_TRUE(p.waitForErr("--- Common Initialization Complete ---\n"));
    p.writeStdin("echo spl");
    usleep(200 * 1000);
    p.writeStdin("it-line\nech");
    usleep(200 * 1000);
    p.writeStdin("o second\n");
    EXPECT_TRUE(p.waitForErr("split-line\n")) << p.errSoFar();
    EXPECT_TRUE(p.waitForErr("second\n")) << p.errSoFar();
    p.writeStdin("quit\n");
    EXPECT_EQ(p.wait().exitCode, 0);
}

// End of input stops reading; the server keeps running until told to stop.
TEST(PipedConsole, EndOfInputLeavesTheServerRunning) {
    ServerDirs dirs;
    ServerProcess p(dirs, {});
    ASSERT_TRUE(p.waitForErr("--- Common Initialization Complete ---\n"));
    p.writeStdin("echo before-end");  // a last line without its line feed still runs
    p.closeStdin();
    EXPECT_TRUE(p.waitForErr("before-end\n")) << p.errSoFar();
    usleep(300 * 1000);
    p.sendSignal(SIGHUP);  // still running: the signal's shutdown, status 2
    EXPECT_EQ(p.wait().exitCode, 2);
}

TEST(TerminalConsole, EditedAndCompletedLineRuns) {
    ServerDirs dirs;
    std::string base = dirs.basePath(), home = dirs.homePath();
    PtySession pty;
    ASSERT_TRUE(pty.Start([&] {
        setenv("TERM", "xterm", 1);
        execl(CORVANE_SERVER_BINARY, CORVANE_SERVER_BINARY, "+set", "fs_basepath", base.c_str(), "+set",
              "fs_homepath", home.c_str(), (char *)nullptr);
    }));
    ASSERT_TRUE(pty.Expect("--- Common Initialization Complete ---")) << pty.output();
    ASSERT_TRUE(pty.Type("ech\t"));
    ASSERT_TRUE(pty.Expect("echo ")) << pty.output();
    ASSERT_TRUE(pty.Type("helxo\x7f\x7flo\n"));  // "helxo", two erased, "lo": "echo hello"
    EXPECT_TRUE(pty.Expect("hello")) << pty.output();
    ASSERT_TRUE(pty.Type("quit\n"));
    EXPECT_EQ(pty.WaitExit(), 0) << pty.output();
}

}  // namespace
