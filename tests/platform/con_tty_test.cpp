// The terminal console on a pseudo-terminal: prompt and echo, backspace,
// Tab completion, history with the arrow keys, and the terminal settings
// restored at shutdown.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "common/common.h"
#include "platform/sys_public.h"

namespace {

class PtyConsole : public ::testing::Test {
protected:
    void SetUp() override {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) RunChild();
    }

    void TearDown() override {
        if (pid_ > 0) {
            int status;
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
            close(master_);
        }
    }

    // The child echoes every finished line as "GOT[line]" and stops at "quit".
    [[noreturn]] static void RunChild() {
        stdinIsATTY = ktrue;
        Cmd_AddCommand("status", [] {});
        CON_Init();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            char *s = CON_Input();
            if (!s) {
                usleep(1000);
                continue;
            }
            Com_Printf("GOT[%s]\n", s);
            if (!strcmp(s, "quit")) break;
        }
        CON_Shutdown();
        struct termios tc;
        tcgetattr(STDIN_FILENO, &tc);
        Com_Printf((tc.c_lflag & ICANON) && (tc.c_lflag & ECHO) ? "RESTORED\n" : "STILL RAW\n");
        _exit(0);
    }

    void Type(const std::string &keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), (ssize_t)keys.size()); }

    // Reads until `needle` appears in the output after `mark_`; the mark then
    // moves past it.
    bool Expect(const std::string &needle) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            size_t at = output_.find(needle, mark_);
            if (at != std::string::npos) {
                mark_ = at + needle.size();
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            struct pollfd p = {master_, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[1024];
                ssize_t n = read(master_, buf, sizeof(buf));
                if (n <= 0) return false;
                output_.append(buf, (size_t)n);
            }
        }
    }

    void Arrow(const std::string &keys, const std::string &redraw) {
        Type(keys);
        if (!redraw.empty()) {
            ASSERT_TRUE(Expect(redraw)) << output_;
        }
        usleep(200 * 1000);
    }

    pid_t pid_ = -1;
    int master_ = -1;
    std::string output_;
    size_t mark_ = 0;
};

TEST_F(PtyConsole, EditCompleteAndRunALine) {
    ASSERT_TRUE(Expect("]"));
    Type("stat\t");
    ASSERT_TRUE(Expect("status ")) << output_;
    Type("xy\x7f\x7f\x7f\x7f\x7f");  // "status xy", five erased: "stat"
    Type("us\n");
    EXPECT_TRUE(Expect("GOT[status]")) << output_;
    Type("\x7f\n");  // backspace on an empty line does nothing
    EXPECT_TRUE(Expect("GOT[]")) << output_;
    Type("quit\n");
    EXPECT_TRUE(Expect("GOT[quit]")) << output_;
    EXPECT_TRUE(Expect("RESTORED")) << output_;
}

TEST_F(PtyConsole, HistoryWithArrowKeys) {
    ASSERT_TRUE(Expect("]"));
    Type("one\n");
    ASSERT_TRUE(Expect("GOT[one]"));
    Type("two\n");
    ASSERT_TRUE(Expect("GOT[two]"));
    Type("three\n");
    ASSERT_TRUE(Expect("GOT[three]"));

    // Each arrow discards input typed behind it, right after its redraw: wait
    // for the redraw and let the discard pass before typing on.
    Arrow("\x1b[A", "three");
    Arrow("\x1b[A", "two");
    Arrow("\x1b[A", "one");
    Arrow("\x1b[A", "");  // no older entry: the line stays
    Type("\n");
    ASSERT_TRUE(Expect("GOT[one]")) << output_;

    Arrow("\x1b[A", "one");
    Arrow("\x1b[B", "");  // past the newest: cleared
    Type("quit\n");
    EXPECT_TRUE(Expect("GOT[quit]")) << output_;
}

// A continued process sets the terminal up again and redraws the prompt,
// and still restores the settings found at the first start when it exits
// (not the raw mode it finds on the terminal when continued).
TEST_F(PtyConsole, ContinuedConsoleStillRestoresTheTerminalAtExit) {
    ASSERT_TRUE(Expect("]"));
    Type("one\n");
    ASSERT_TRUE(Expect("GOT[one]"));
    ASSERT_TRUE(Expect("]"));
    kill(pid_, SIGCONT);
    ASSERT_TRUE(Expect("]")) << output_;
    usleep(100 * 1000);
    Type("quit\n");
    EXPECT_TRUE(Expect("GOT[quit]")) << output_;
    EXPECT_TRUE(Expect("RESTORED")) << output_;
}

}  // namespace
