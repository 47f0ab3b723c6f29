// The lexer: token kinds, number kinds and values, escapes, joined strings,
// limits, punctuations and line numbers after compression.
#include "tests/botlib/pc_fixture.h"

namespace {

using pcfix::PcTest;

// Runs short script texts through the lexer and compares the tokens and the captured messages with
// what is expected. Lex loads a text from memory, sets the flags, reads until a read returns 0 and
// frees the script, handing back copies of the tokens that outlive it. The table tests clear the
// captured prints where they check them, so a message belongs to its own row. Tests that need a
// file or a typed read call the library directly and free the script themselves.
struct Tok {
    int type;
    int subtype;
    uint32_t intValue;
    double floatValue;
    std::string text;
};

// Reading stops at the first 0, which stands for the end of the text and for an error alike. A
// caller tells the two apart by the captured prints, and text after an error yields no tokens.
std::vector<Tok> Lex(const std::string &text, int flags = 0, int *lastResult = nullptr) {
    script_s *s = LoadScriptMemory(text.data(), (int)text.size(), "mem");
    SetScriptFlags(s, flags);
    std::vector<Tok> out;
    token_s t;
    int r;
    while ((r = PS_ReadToken(s, &t)) != 0) out.push_back({t.type, t.subtype, t.intValue, (double)t.floatValue, t.text});
    if (lastResult) *lastResult = r;
    FreeScript(s);
    return out;
}

class LexerTest : public PcTest {};

constexpr int DEC = TOKENTYPE_DECIMAL, HEX = TOKENTYPE_HEX, OCT = TOKENTYPE_OCTAL, BIN = TOKENTYPE_BINARY,
              FLT = TOKENTYPE_FLOAT, INT = TOKENTYPE_INTEGER, LNG = TOKENTYPE_LONG, UNS = TOKENTYPE_UNSIGNED;

// A leading 0 makes a number octal even in 0.5, while the 8 in 08 turns it back to decimal. The
// suffixes in 10L and 10ul set bits but are left out of the text; after a fraction the u is not
// taken and becomes a name of its own. Exponents are not read, so 1e5 gives 1 and the name e5. For
// a name the subtype is its length.
TEST_F(LexerTest, NumbersTable) {
    struct Case {
        const char *text;
        std::vector<Tok> tokens;
    } cases[] = {
        {"0x1F", {{3, HEX | INT, 31, 31, "0x1F"}}},
        {"0xz", {{3, HEX | INT, 0, 0, "0x"}, {4, 1, 0, 0, "z"}}},
        {"0", {{3, OCT | INT, 0, 0, "0"}}},
        {"07", {{3, OCT | INT, 7, 7, "07"}}},
        {"0.5", {{3, OCT | FLT, 0, 0.5, "0.5"}}},
        {"08", {{3, DEC | INT, 8, 8, "08"}}},
        {"1.25", {{3, DEC | FLT, 1, 1.25, "1.25"}}},
        {"10L", {{3, DEC | LNG | INT, 10, 10, "10"}}},
        {"10ul", {{3, DEC | INT | UNS | LNG, 10, 10, "10"}}},
        {"1.5u", {{3, DEC | FLT, 1, 1.5, "1.5"}, {4, 1, 0, 0, "u"}}},
        {"5.", {{3, DEC | FLT, 5, 5, "5."}}},
        {"1.2.3", {{3, DEC | FLT, 0, 1.2, "1.2.3"}}},
        {"1e5", {{3, DEC | INT, 1, 1, "1"}, {4, 2, 0, 0, "e5"}}},
        {"0b101", {{3, BIN | INT, 5, 5, "0b101"}}},
        {"3000000000", {{3, DEC | INT, 3000000000u, 3e9, "3000000000"}}},
        {"4294967297", {{3, DEC | INT, 1, 1, "4294967297"}}},  // wraps in 32 bits
    };
    for (const Case &c : cases) {
        auto got = Lex(c.text);
        ASSERT_EQ(got.size(), c.tokens.size()) << c.text;
        for (size_t i = 0; i < got.size(); i++) {
            const Tok &g = got[i], &w = c.tokens[i];
            EXPECT_EQ(g.text, w.text) << c.text;
            EXPECT_EQ(g.type, w.type) << c.text;
            EXPECT_EQ(g.subtype, w.subtype) << c.text;
            // The zeros in the name rows only fill the struct and are not compared.
            if (w.type == TOKENTYPE_NUMBER) {
                EXPECT_EQ(g.intValue, w.intValue) << c.text;
                // The tolerance grows with the value: about 2e-9 for 1.2, but 3 for 3e9.
                EXPECT_NEAR(g.floatValue, w.floatValue, 1e-9 * (1 + w.floatValue)) << c.text;
            }
        }
    }
}

// Digits after a backslash are decimal, so \65 is A, and \x41 is the same character in hex. The
// letter g is the seventh, so \xg gives 7 + 9 = 16, or \x10. Values above 255 are held at 255 with
// a warning, and the token is still returned.
TEST_F(LexerTest, EscapesTable) {
    struct Case {
        const char *text;
        const char *want;
        const char *warning;
    } cases[] = {
        {R"("\65")", "\"A\"", nullptr},
        {R"("\x41")", "\"A\"", nullptr},
        {R"("\xg")", "\"\x10\"", nullptr},  // a letter counts as its place in the alphabet plus 9
        {R"("\400")", "\"\xff\"", "too large value in escape character"},
        {R"("\x99999999999999999999")", "\"\xff\"", "too large value in escape character"},
        {R"("a\n\t\\\"")", "\"a\n\t\\\"\"", nullptr},
    };
    for (const Case &c : cases) {
        pcfix::prints.clear();
        auto got = Lex(c.text);
        ASSERT_EQ(got.size(), 1u) << c.text;
        EXPECT_EQ(got[0].text, c.want) << c.text;
        if (c.warning) {
            ASSERT_EQ(pcfix::prints.size(), 1u);
            EXPECT_EQ(pcfix::prints[0].level, BOTPRINT_WARNING);
            EXPECT_EQ(pcfix::prints[0].text, std::string("file mem, line 1: ") + c.warning + "\n");
        } else {
            EXPECT_TRUE(pcfix::prints.empty()) << pcfix::prints.joined("|");
        }
    }
}

// An unknown escape is reported and dropped; it no longer puts a zero
// character into the token that would cut it short.
TEST_F(LexerTest, UnknownEscapeIsDroppedNotStoredAsZero) {
    // The backslash goes but the q stays, so the text reads aqb.
    auto got = Lex(R"("a\qb")");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "\"aqb\"");
    EXPECT_TRUE(pcfix::prints.contains("unknown escape char"));
}

TEST_F(LexerTest, AdjacentStringsJoinUnlessSwitchedOff) {
    auto joined = Lex("\"a\"  \n \"b\" 'c'");
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(joined[0].text, "\"ab\"");
    // The length of a string includes its two quotes, so "ab" counts 4.
    EXPECT_EQ(joined[0].subtype, 4);
    EXPECT_EQ(joined[1].type, TOKENTYPE_LITERAL);  // a literal does not join a string
    auto apart = Lex("\"a\" \"b\"", SCRIPTFLAG_NOSTRINGCONCAT);
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_EQ(apart[1].text, "\"b\"");
}

// The limit applies to the joined string: 1020 characters pass, whether in one piece or as 1000 +
// 20, and 1021 fail. Names may have 1023 characters. An error gives no partial token and prints
// exactly one message.
TEST_F(LexerTest, StringLimitAndQuotedErrors) {
    int r;
    auto ok = Lex("\"" + std::string(1020, 'x') + "\"", 0, &r);
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0].text.size(), 1022u);
    auto joinedOk = Lex("\"" + std::string(1000, 'x') + "\" \"" + std::string(20, 'y') + "\"");
    ASSERT_EQ(joinedOk.size(), 1u);

    struct Case {
        std::string text;
        const char *message;
    } cases[] = {
        {"\"" + std::string(1021, 'x') + "\"", "string longer than MAX_TOKEN = 1024"},
        {"\"" + std::string(1000, 'x') + "\" \"" + std::string(21, 'y') + "\"", "string longer than MAX_TOKEN = 1024"},
        {"\"abc", "missing trailing quote"},
        {"\"ab\ncd\"", "newline inside string \"ab"},
        {std::string(1024, 'n'), "name longer than MAX_TOKEN = 1024"},
        {"`", "can't read token"},
    };
    for (const Case &c : cases) {
        pcfix::prints.clear();
        auto got = Lex(c.text, 0, &r);
        EXPECT_TRUE(got.empty()) << c.message;
        EXPECT_EQ(r, 0);
        ASSERT_EQ(pcfix::prints.size(), 1u) << c.message;
        EXPECT_EQ(pcfix::prints[0].level, BOTPRINT_ERROR);
        EXPECT_NE(pcfix::prints[0].text.find(c.message), std::string::npos) << pcfix::prints[0].text;
    }
    EXPECT_EQ(Lex(std::string(1023, 'n')).size(), 1u);
}

TEST_F(LexerTest, PunctuationsNamesAndWhiteSpace) {
    // The longest punctuation wins, so >>= is one token and not >> and =. An @ ends the name
    // before it and starts a new one, which splits a@b into a and @b. The byte \xc8 is passed over
    // silently like white space.
    auto got = Lex(">>= >> = a@b @ \xc8 x // to the end");
    std::vector<std::pair<int, std::string>> want = {
        {P_RSHIFT_ASSIGN, ">>="}, {P_RSHIFT, ">>"}, {P_ASSIGN, "="}, {1, "a"}, {2, "@b"}, {1, "@"}, {1, "x"}};
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(got[i].text, want[i].second);
        EXPECT_EQ(got[i].subtype, want[i].first) << got[i].text;
    }
    EXPECT_EQ(got[3].type, TOKENTYPE_NAME);
    EXPECT_EQ(got[4].type, TOKENTYPE_NAME);
    EXPECT_TRUE(pcfix::prints.empty());
    int r = 1;
    EXPECT_TRUE(Lex("", 0, &r).empty());
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(Lex("/* open comment", 0, &r).empty());
    EXPECT_TRUE(pcfix::prints.empty());
}

// Line numbers count the line breaks that survive compression.
TEST_F(LexerTest, ErrorLineCountsCompressedLines) {
    pcfix::files["botfiles/lines.c"] = "one\n\n   \ntwo // comment\nthree `\n";
    PS_SetBaseFolder("botfiles");
    script_s *s = LoadScriptFile("lines.c");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->fileName, "lines.c");
    token_s t;
    int n = 0;
    while (PS_ReadToken(s, &t)) n++;
    EXPECT_EQ(n, 3);
    EXPECT_EQ(pcfix::prints.joined("|"), "file lines.c, line 3: can't read token\n");
    FreeScript(s);
    EXPECT_EQ(LoadScriptFile("missing.c"), nullptr);
    EXPECT_TRUE(pcfix::prints.size() == 1);
}

// What the subtype means depends on the type: for a number it is a set of required bits, with 0
// accepting any number, and for a punctuation it is the id to match. In "expected ,, found ;" the
// first comma is the wanted token itself.
TEST_F(LexerTest, ExpectTokenTypeMessages) {
    struct Case {
        const char *text;
        int type, subtype;
        const char *message;  // null: accepted
    } cases[] = {
        {"12", TOKENTYPE_NUMBER, TOKENTYPE_INTEGER, nullptr},
        {"12", TOKENTYPE_NUMBER, TOKENTYPE_HEX | TOKENTYPE_LONG, "expected hex long, found 12"},
        {"x", TOKENTYPE_NUMBER, 0, "expected a number, found x"},
        {";", TOKENTYPE_PUNCTUATION, P_COMMA, "expected ,, found ;"},
        {";", TOKENTYPE_PUNCTUATION, 99, "expected unkown punctuation, found ;"},
        {";", TOKENTYPE_PUNCTUATION, -1, "BUG: wrong punctuation subtype"},
        {"", TOKENTYPE_NAME, 0, "couldn't read expected token"},
    };
    for (const Case &c : cases) {
        pcfix::prints.clear();
        script_s *s = LoadScriptMemory(c.text, (int)strlen(c.text), "mem");
        token_s t;
        const int r = PS_ExpectTokenType(s, c.type, c.subtype, &t);
        EXPECT_EQ(r, c.message ? 0 : 1) << c.text;
        if (c.message) {
            EXPECT_EQ(pcfix::prints.joined("|"), std::string("file mem, line 1: ") + c.message + "\n");
        }
        FreeScript(s);
    }
}

}  // namespace
