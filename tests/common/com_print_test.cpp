// Printing, redirection and errors raised before `dedicated` exists.
#include "common/common.h"
#include "platform/sys_public.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using corvane_test::PrintCapture;

namespace {
std::vector<std::string> g_pieces;
void Collect(char *text) { g_pieces.push_back(text); }
}  // namespace

TEST(ComRedirect, FlushesBeforeAMessageThatWouldNotFit) {
    static char buffer[1000];
    g_pieces.clear();
    Com_BeginRedirect(buffer, sizeof(buffer), Collect);
    std::string first(900, 'a'), second(200, 'b');
    Com_Printf("%s", first.c_str());
    Com_Printf("%s", second.c_str());
    ASSERT_EQ(g_pieces.size(), 1u);
    EXPECT_EQ(g_pieces[0], first);
    EXPECT_EQ(std::string(buffer), second);
    Com_EndRedirect();
    ASSERT_EQ(g_pieces.size(), 2u);
    EXPECT_EQ(g_pieces[1], second);
}

// A single print longer than the redirect buffer reaches the flush function
// in pieces instead of vanishing.
TEST(ComRedirect, LongPrintPassesInPieces) {
    static char buffer[100];
    g_pieces.clear();
    Com_BeginRedirect(buffer, sizeof(buffer), Collect);
    Com_Printf("head ");
    std::string longText(250, 'x');
    Com_Printf("%s", longText.c_str());
    Com_EndRedirect();
    std::string joined;
    for (const std::string &p : g_pieces) {
        EXPECT_LE(p.size(), 99u);
        joined += p;
    }
    EXPECT_EQ(joined, "head " + longText);
}

TEST(ComRedirect, IncompleteArgumentsChangeNothing) {
    static char buffer[16];
    Com_BeginRedirect(buffer, 0, Collect);
    Com_BeginRedirect(nullptr, 16, Collect);
    Com_BeginRedirect(buffer, 16, nullptr);
    g_pieces.clear();
    Com_EndRedirect();
    EXPECT_TRUE(g_pieces.empty());
}

TEST(ComPrintf, CutsAt4095Characters) {
    PrintCapture capture(8192);
    std::string huge(5000, 'z');
    Com_Printf("%s", huge.c_str());
    EXPECT_EQ(capture.text(), std::string(4095, 'z'));
}

TEST(ComDPrintf, OnlyWithDeveloper) {
    PrintCapture capture;
    comCvars.developer = nullptr;
    Com_DPrintf("hidden\n");
    comCvars.developer = Cvar_Get("developer", "0", CVAR_TEMP);
    Com_DPrintf("hidden\n");
    Cvar_Set("developer", "1");
    Com_DPrintf("shown %d\n", 1);
    EXPECT_EQ(capture.text(), "shown 1\n");
}

TEST(ComError, DropBeforeDedicatedIsThrownAndCaught) {
    PrintCapture capture;
    try {
        Com_Error(ERROR_DROP, "bad %s", "thing");
        FAIL();
    } catch (int code) {
        EXPECT_EQ(code, ERROR_DROP);
        EXPECT_EQ(comState.errorEntered, 1);
        Com_CatchError(code);
    }
    EXPECT_EQ(comState.errorEntered, 0);
    EXPECT_STREQ(Cvar_VariableString("com_errorMessage"), "bad thing");
    EXPECT_EQ(capture.text(), "********************\nERROR: bad thing\n********************\n");
}

TEST(ComError, DisconnectKeepsTheErrorMessageCvar) {
    try {
        Com_Error(ERROR_DROP, "first");
    } catch (int code) {
        Com_CatchError(code);
    }
    try {
        Com_Error(ERROR_DISCONNECT, "second");
    } catch (int code) {
        EXPECT_EQ(code, ERROR_DISCONNECT);
        Com_CatchError(code);
    }
    EXPECT_STREQ(Cvar_VariableString("com_errorMessage"), "first");
}

// Each error within 100 ms of the last: the first four are handled, the fifth is fatal.
TEST(ComError, FifthQuickRepeatIsFatal) {
    EXPECT_EXIT(
        {
            Sys_Milliseconds(false);  // the first two readings fix the clock base
            Sys_Milliseconds(false);
            Sys_Sleep(150);           // well clear of it, so the burst starts afresh
            for (int i = 0; i < 5; i++) {
                try {
                    Com_Error(ERROR_DROP, "burst %d", i);
                } catch (int code) {
                    Com_CatchError(code);
                    fprintf(stderr, "handled %d\n", i);
                }
            }
        },
        ::testing::ExitedWithCode(3), "handled 3\n(.|\n)*burst 4");
}

// The rule itself on a clock the test sets: 99 ms after the last error is a
// quick repeat, 100 and 101 end the burst.
TEST(ComError, QuickRepeatBoundary) {
    struct Case {
        int gap;
        bool counts;
    } cases[] = {{99, true}, {100, false}, {101, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gap);
        int t = 1000000;
        Com_ErrorQuickRepeat(t);
        Com_ErrorQuickRepeat(t += 1000);  // a fresh burst
        // Three quick repeats, then the gap under test: a fourth quick repeat
        // is fatal, a gap of 100 ms or more starts afresh.
        for (int i = 0; i < 3; i++) EXPECT_FALSE(Com_ErrorQuickRepeat(t += 10));
        EXPECT_EQ(bool(Com_ErrorQuickRepeat(t += c.gap)), c.counts);
    }
}

TEST(ComError, DropIsFatalOnceDedicatedExists) {
    EXPECT_EXIT(
        {
            Cvar_Get("dedicated", "2", CVAR_INIT);
            try {
                Com_Error(ERROR_DROP, "now fatal");
            } catch (int) {
                fprintf(stderr, "caught\n");
            }
        },
        ::testing::ExitedWithCode(3), "now fatal\n");
}

TEST(ComError, ErrorDuringErrorIsRecursive) {
    EXPECT_EXIT(
        {
            try {
                Com_Error(ERROR_DROP, "outer");
            } catch (int) {
                Com_Error(ERROR_DROP, "inner");
            }
        },
        ::testing::ExitedWithCode(3), "recursive error after: outer");
}

// A peer's escape sequence, tab or carriage return never reaches the
// operator's terminal, log or remote console: each control character but the
// line feed is printed as '?'.
TEST(ComPrint, ControlCharactersArePrintedAsQuestionMarks) {
    static char buffer[256];
    g_pieces.clear();
    Com_BeginRedirect(buffer, sizeof(buffer), Collect);
    Com_Printf("name %s\n", "\x1b[2J\tbad\rname\x7f");
    Com_EndRedirect();
    ASSERT_EQ(g_pieces.size(), 1u);
    EXPECT_EQ(g_pieces[0], "name ?[2J?bad?name?\n");
}

// The 8-bit controls clear a terminal that honours them as well as ESC does:
// the one-byte CSI and its UTF-8 form are masked byte for byte, while
// well-formed UTF-8 of printable characters (whose continuation bytes lie in
// the same 0x80-0x9F range) and Latin-1 letters pass unchanged.
TEST(ComPrint, EightBitControlsArePrintedAsQuestionMarks) {
    struct Case {
        const char *name, *printed;
    };
    static const Case cases[] = {
        {"a\x9b" "2Jb", "a?2Jb"},
        {"c\xc2\x9b" "2Jd", "c??2Jd"},
        {"\xc2\x80\xc2\x9f\xc2\x85", "??????"},
        {"\x80\x85\x90\x9d\x9f", "?????"},
        {"caf\xc3\xa9 \xc4\x9b \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0", "caf\xc3\xa9 \xc4\x9b \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0"},
        {"Latin-1 \xe9\xff", "Latin-1 \xe9\xff"},
        {"overlong \xe0\x82\x9b" "2J", "overlong \xe0??2J"},
        {"cut \xc2", "cut \xc2"},
        {"cut \xe2\x82", "cut \xe2?"},
    };
    static char buffer[256];
    for (const Case &c : cases) {
        g_pieces.clear();
        Com_BeginRedirect(buffer, sizeof(buffer), Collect);
        Com_Printf("%s\n", c.name);
        Com_EndRedirect();
        ASSERT_EQ(g_pieces.size(), 1u);
        EXPECT_EQ(g_pieces[0], std::string(c.printed) + "\n") << c.name;
    }
}

// Prints that peers cause: at most PEER_PRINTS_PER_SECOND per 1000 ms
// window; the first print of a later window reports how many were dropped.
TEST(ComPeerPrint, LimitedPerWindowAndDropsAreCounted) {
    const int start = 50000;  // far from any window an earlier print opened
    int suppressed = -1;
    for (int i = 0; i < PEER_PRINTS_PER_SECOND; i++) {
        EXPECT_TRUE(Com_PeerPrintAllowed(start + i, &suppressed)) << i;
        EXPECT_EQ(suppressed, 0);
    }
    for (int i = 0; i < 5; i++) EXPECT_FALSE(Com_PeerPrintAllowed(start + 999, &suppressed));
    EXPECT_TRUE(Com_PeerPrintAllowed(start + 1000, &suppressed));
    EXPECT_EQ(suppressed, 5);
    EXPECT_TRUE(Com_PeerPrintAllowed(start + 1001, &suppressed));
    EXPECT_EQ(suppressed, 0);
}
