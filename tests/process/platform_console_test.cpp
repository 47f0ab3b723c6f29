// The operator's console on the real binary: piped lines split across writes
// run whole, end of input leaves the server running, and on a terminal a
// line typed with an edit and a Tab completion runs as shown.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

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

class TerminalConsole : public ::testing::Test {
protected:
    void Start(const ServerDirs &dirs) {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            setenv("TERM", "xterm", 1);
            std::string base = dirs.basePath(), home = dirs.homePath();
            execl(CORVANE_SERVER_BINARY, CORVANE_SERVER_BINARY, "+set", "fs_basepath", base.c_str(), "+set",
                  "fs_homepath", home.c_str(), (char *)nullptr);
            _exit(127);
        }
    }

    void TearDown() override {
        if (pid_ > 0) {
            if (waitpid(pid_, &status_, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status_, 0);
            }
            close(master_);
        }
    }

    void Type(const std::string &keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), (ssize_t)keys.size()); }

    bool Expect(const std::string &needle) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            size_t at = output_.find(needle, mark_);
            if (at != std::string::npos) {
                mark_ = at + needle.size();
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            struct pollfd p = {master_, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[4096];
                ssize_t n = read(master_, buf, sizeof(buf));
                if (n <= 0) return false;
                output_.append(buf, (size_t)n);
            }
        }
    }

    int ExitCode() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            char buf[4096];
            while (read(master_, buf, sizeof(buf)) > 0) {}  // keep the terminal drained
            pid_t done = waitpid(pid_, &status_, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                close(master_);
                return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
            }
            usleep(20 * 1000);
        }
        return -2;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    int status_ = 0;
    std::string output_;
    size_t mark_ = 0;
};

TEST_F(TerminalConsole, EditedAndCompletedLineRuns) {
    ServerDirs dirs;
    Start(dirs);
    ASSERT_TRUE(Expect("--- Common Initialization Complete ---")) << output_;
    Type("ech\t");
    ASSERT_TRUE(Expect("echo ")) << output_;
    Type("helxo\x7f\x7flo\n");  // "helxo", two erased, "lo": "echo hello"
    EXPECT_TRUE(Expect("hello")) << output_;
    Type("quit\n");
    EXPECT_EQ(ExitCode(), 0) << output_;
}

}  // namespace
