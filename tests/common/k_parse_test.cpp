// The script tokenizer and its helpers.
#include "common/common.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using corvane_test::PrintCapture;

namespace {

// Every token until the text ends, "" for each end of line that stops a
// token when line breaks are not allowed.
std::vector<std::string> Tokens(const char *text, kboolean allowLineBreaks) {
    std::vector<std::string> out;
    const char *p = text;
    COM_BeginParseSession("test");
    // COM_ParseExt moves p forward and sets it to null once the text is used up, which ends the
    // loop. The guard stops the test after 100 tokens if p never becomes null. The empty tokens
    // left by the end of the text are dropped below, so a line break at the very end doesn't show
    // in the result.
    for (int guard = 0; p && guard < 100; guard++) out.push_back(COM_ParseExt(&p, allowLineBreaks));
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

}  // namespace

// A comment is recognised only where a token could begin: "a // note" loses its tail, while "a//b"
// stays one word. A byte of 128 or more ends the word before it but may start the next one, hence
// "\xa9z" as a single token.
TEST(ComParseExt, Table) {
    using V = std::vector<std::string>;
    struct Case {
        const char *text;
        kboolean lineBreaks;
        V want;
    } cases[] = {
        {"a\nb", kfalse, V{"a", "", "b"}},
        {"a\nb", ktrue, V{"a", "b"}},
        {"\"two words\" x", ktrue, V{"two words", "x"}},
        {"\"line\nfeed\"", ktrue, V{"line\nfeed"}},
        {"\"unclosed to end", ktrue, V{"unclosed to end"}},
        {"ab\xc3\xa9z", ktrue, V{"ab", "\xc3", "\xa9z"}},  // a byte of 128+ ends a word
        {"a // note\nb", ktrue, V{"a", "b"}},
        {"a /* one\ntwo */ b", kfalse, V{"a", "b"}},  // a block comment is no line break
        {"a /* never closed", ktrue, V{"a"}},
        {"x/y a//b", ktrue, V{"x/y", "a//b"}},
        {"/x", ktrue, V{"/x"}},
    };
    for (const Case &c : cases) EXPECT_EQ(Tokens(c.text, c.lineBreaks), c.want) << c.text;
}

TEST(ComParseExt, LongTokenIsCutAndTheRestSkipped) {
    std::string word(2000, 'w');
    std::string text = word + " next";
    const char *p = text.c_str();
    // A token holds 1023 characters and a terminator. The other 977 are consumed with it,
    // otherwise the next call would return more of the same word instead of "next". The result is
    // copied into a std::string for the comparison.
    EXPECT_EQ(std::string(COM_Parse(&p)), std::string(1023, 'w'));
    EXPECT_STREQ(COM_Parse(&p), "next");
}

TEST(ComParseExt, NullTextGivesEmptyToken) {
    const char *p = nullptr;
    EXPECT_STREQ(COM_Parse(&p), "");
    const char *empty = "   ";
    EXPECT_STREQ(COM_Parse(&empty), "");
    // Blank text counts as finished, so p becomes null just as it does after the last token. Loops
    // such as the one in Tokens rely on this.
    EXPECT_EQ(empty, nullptr);
}

TEST(ComParseExt, CountsLines) {
    const char *p = "a\n\"b\nc\"\nd";
    COM_BeginParseSession("lines");
    COM_Parse(&p);
    EXPECT_EQ(COM_GetCurrentParseLine(), 1);
    COM_Parse(&p);
    EXPECT_EQ(COM_GetCurrentParseLine(), 2);  // the line where the token began
    COM_Parse(&p);
    EXPECT_EQ(COM_GetCurrentParseLine(), 4);
}

TEST(ComParseHelpers, ReportMissingTokensAsWarnings) {
    PrintCapture capture;
    const char *p = "12 1.5\n7";
    int i = 0;
    float f = 0;
    COM_BeginParseSession("cfg");
    // These helpers return true on failure and false on success, the reverse of what a caller
    // might expect.
    EXPECT_FALSE(COM_ParseInt(&p, &i));
    EXPECT_EQ(i, 12);
    EXPECT_FALSE(COM_ParseFloat(&p, &f));
    EXPECT_FLOAT_EQ(f, 1.5f);
    EXPECT_TRUE(COM_ParseInt(&p, &i));  // stops at the line end
    EXPECT_EQ(capture.text(), "WARNING: cfg, line 2: COM_ParseInt: unexpected EOF\n");
}

// Depth 0 means the opening brace is still to be read. The depth goes 1, 2, 1, 0 over the first
// text, and the call returns true at 0 with p just after the last brace. The second text ends at
// depth 1 and gives false.
TEST(SkipBracedSection, Table) {
    const char *p = "{ a { b } c } tail";
    EXPECT_TRUE(SkipBracedSection(&p, 0));
    EXPECT_STREQ(COM_Parse(&p), "tail");
    const char *open = "{ a { b }";
    EXPECT_FALSE(SkipBracedSection(&open, 0));
}

TEST(ComCompress, Table) {
    struct Case {
        const char *in, *want;
    } cases[] = {
        {"a  \t b", "a b"},
        {"a \n\r\n b", "a\nb"},
        {"a // c\nb", "a\nb"},
        {"a /* c */ b", "a b"},
        {"\"x  y\"  z", "\"x  y\" z"},
        {"a /* open", "a"},
        {"  lead", " lead"},  // a pending blank is written before the first kept character
    };
    for (const Case &c : cases) {
        // COM_Compress rewrites its argument in place, so each literal is copied first. The
        // std::string keeps its old size, which is why the check uses c_str and stops at the new
        // terminator.
        std::string buf = c.in;
        int len = COM_Compress(buf.data());
        EXPECT_STREQ(buf.c_str(), c.want) << c.in;
        EXPECT_EQ(len, (int)strlen(c.want));
    }
}

TEST(ParseMatrix, ReadsNestedGroups) {
    const char *p = "( ( 1 2 ) ( 3 4 ) )";
    float m[4] = {};
    // Each inner group is one row and the rows are stored one after the other, so the last number
    // of the second row lands in m[3].
    Parse2DMatrix(&p, 2, 2, m);
    EXPECT_FLOAT_EQ(m[0], 1);
    EXPECT_FLOAT_EQ(m[3], 4);
}

TEST(ParseMatrix, MissingParenthesisIsAnError) {
    const char *p = "1 2 )";
    float m[2];
    try {
        Parse1DMatrix(&p, 2, m);
        FAIL() << "no error raised";
    } catch (int code) {
        EXPECT_EQ(code, ERROR_DROP);
        // The message gives the token found first and the wanted one second. The error is thrown
        // before m is filled, so m is never read.
        EXPECT_STREQ(comState.errorMessage, "MatchToken: 1 != (");
        Com_CatchError(code);
    }
}
