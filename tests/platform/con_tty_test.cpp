// The terminal console on a pseudo-terminal: prompt and echo, backspace,
// Tab completion, history with the arrow keys, and the terminal settings
// restored at shutdown.
#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "common/common.h"
#include "platform/sys_public.h"
#include "tests/platform/pty_session.h"

namespace {

class PtyConsole : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty_.Start(RunChild)); }

    // The child echoes every finished line as "GOT[line]" and stops at "quit";
    // "partial" prints one line in two pieces.
    static void RunChild() {
        comState.stdinIsATTY = ktrue;
        Cmd_AddCommand("status", [] {});
        CON_Init();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            char *s = CON_Input();
            if (!s) {
                usleep(1000);
                continue;
            }
            if (!strcmp(s, "partial")) {
                Com_Printf("no line feed yet, ");
                Com_Printf("now\n");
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

    void Type(const std::string &keys) { ASSERT_TRUE(pty_.Type(keys)); }
    bool Expect(const std::string &needle) { return pty_.Expect(needle, 10); }

    void Arrow(const std::string &keys, const std::string &redraw) {
        Type(keys);
        if (!redraw.empty()) {
            ASSERT_TRUE(Expect(redraw)) << pty_.output();
        }
        usleep(200 * 1000);
    }

    PtySession pty_;
};

TEST_F(PtyConsole, EditCompleteAndRunALine) {
    ASSERT_TRUE(Expect("]"));
    Type("stat\t");
    ASSERT_TRUE(Expect("status ")) << pty_.output();
    Type("xy\x7f\x7f\x7f\x7f\x7f");  // "status xy", five erased: "stat"
    Type("us\n");
    EXPECT_TRUE(Expect("GOT[status]")) << pty_.output();
    Type("\x7f\n");  // backspace on an empty line does nothing
    EXPECT_TRUE(Expect("GOT[]")) << pty_.output();
    Type("quit\n");
    EXPECT_TRUE(Expect("GOT[quit]")) << pty_.output();
    EXPECT_TRUE(Expect("RESTORED")) << pty_.output();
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
    ASSERT_TRUE(Expect("GOT[one]")) << pty_.output();

    Arrow("\x1b[A", "one");
    Arrow("\x1b[B", "");  // past the newest: cleared
    Type("quit\n");
    EXPECT_TRUE(Expect("GOT[quit]")) << pty_.output();
}

// A print without a final line feed keeps the prompt hidden until a print
// that ends the line.
TEST_F(PtyConsole, PromptStaysHiddenUntilALineEnds) {
    ASSERT_TRUE(Expect("]"));
    Type("partial\n");
    EXPECT_TRUE(Expect("no line feed yet, now\r\n]")) << pty_.output();
    Type("quit\n");
    EXPECT_TRUE(Expect("GOT[quit]")) << pty_.output();
}

// A continued process sets the terminal up again and redraws the prompt,
// and still restores the settings found at the first start when it exits
// (not the raw mode it finds on the terminal when continued).
TEST_F(PtyConsole, ContinuedConsoleStillRestoresTheTerminalAtExit) {
    ASSERT_TRUE(Expect("]"));
    Type("one\n");
    ASSERT_TRUE(Expect("GOT[one]"));
    ASSERT_TRUE(Expect("]"));
    kill(pty_.pid(), SIGCONT);
    ASSERT_TRUE(Expect("]")) << pty_.output();
    usleep(100 * 1000);
    Type("quit\n");
    EXPECT_TRUE(Expect("GOT[quit]")) << pty_.output();
    EXPECT_TRUE(Expect("RESTORED")) << pty_.output();
}

}  // namespace
