// The precompiler: defines and their expansion, directives, conditionals,
// includes and the expression evaluator in both modes.
#include "tests/botlib/pc_fixture.h"

#include <climits>

namespace {

using pcfix::PcTest;

// Feeds source texts to the precompiler and compares the tokens that come out, joined by spaces,
// and the messages it prints. Read opens a text, drains it and frees the source, so defines of one
// table row do not reach the next. Tests of includes and global defines first put file contents
// into the fixture's map of files, then open sources that name them. Many rows expect tokens and a
// message together, because tokens read before an error are still handed out.
class PrecompilerTest : public PcTest {
protected:
    // Reads the text to the end: the tokens, and whether the last read ended
    // at the end of the text (1 when it met an error instead: see prints).
    std::string Read(const std::string &text) {
        source_s *s = Source(text);
        std::string out = ReadAll(s);
        FreeSource(s);
        return out;
    }
};

// A comma inside nested parentheses belongs to the argument, so M(f(x,y), z) has two arguments.
// With A standing for B C, and B and C leading back to A, expansion stops when a name comes up
// inside its own expansion: B gives A, C gives B and then A, hence "A A". A space before the
// parenthesis, as in F (x), makes a define without parameters whose body starts with the
// parenthesis. Strings are joined after expansion, so "a" Q becomes "ab".
TEST_F(PrecompilerTest, MacrosTable) {
    // Some errors end the reading and others do not. Too many arguments or a failed merge leave no
    // tokens, while too few arguments, a redefinition or a define that names itself are reported
    // and reading goes on. Merging depends on the order: name ## 2 gives name2, but 2 ## name is
    // refused.
    struct Case {
        const char *text;
        const char *tokens;
        const char *print;  // null: nothing printed
    } cases[] = {
        {"#define M(a,b) [a|b]\nM(f(x,y), z)", "[ f ( x , y ) | z ]", nullptr},
        {"#define S(a) #a\nS(1 + 2)", "\"1+2\"", nullptr},
        {"#define X 1 X 2\nX", "1 2", "recursive define (removed recursion)"},
        {"#define A B\n#define B A\nA B end", "A B end", nullptr},
        {"#define A B C\n#define B A\n#define C B\nA", "A A", nullptr},
        {"#define F(x) x ## 2\nF(name)", "name2", nullptr},
        {"#define F(x) x ## y ## z\nF(a)", "ayz", nullptr},
        {"#define F(x) 2 ## x\nF(name)", "", "can't merge 2 with name"},
        {"#define F(x) x\nF y", "", "define F missing parms"},
        {"#define F (x) x\nF", "( x ) x", nullptr},
        {"#define Q \"b\"\nx\n\"a\" Q", "x \"ab\"", nullptr},
        {"#define E\na E b", "a b", nullptr},
        {"#define F(x) x\na F() b", "a b", "too few define parms"},
        {"#define F(x) x\nF(1,2)", "", "define F has too many parms"},
        {"#define T 1\n#undef T\nT", "T", nullptr},
        {"#define T 1\n#define T 2\nT", "2", "redefinition of T"},
        {"#define ## x", "", "expected name after #define, found ##"},
        {"#define D ## x", "", "define with misplaced ##"},
        {"#define G(a,a) a", "", "two the same define parameters"},
        {"#define L a \\\n b\nL", "a b", nullptr},
    };
    for (const Case &c : cases) {
        pcfix::prints.clear();
        EXPECT_EQ(Read(c.text), c.tokens) << c.text;
        // A row with a message needs it somewhere in the output, while a row without one demands
        // silence, so a stray warning fails it too.
        if (c.print) {
            EXPECT_TRUE(pcfix::prints.contains(c.print)) << c.text << " printed " << pcfix::prints.joined("|");
        } else {
            EXPECT_TRUE(pcfix::prints.empty()) << c.text << " printed " << pcfix::prints.joined("|");
        }
    }
}

// An empty expansion is dropped and reading goes on: it no longer looks like
// the end of the file to the reader.
TEST_F(PrecompilerTest, EmptyExpansionDoesNotEndTheFile) {
    EXPECT_EQ(Read("#define E\nbefore E after\nE\nlast"), "before after last");
}

// Defines that multiply each other stop at a bound instead of running for ever.
TEST_F(PrecompilerTest, MultiplyingDefinesStop) {
    std::string text;
    const char *names = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Each define doubles the next, from A to Z, so without a bound A would grow to 2^25, or
    // 33554432, tokens. Z stays undefined and ends the chain. The test accepts fewer than 2^19, or
    // 524288.
    for (int i = 0; i < 25; i++) text += std::string("#define ") + names[i] + " " + names[i + 1] + " " + names[i + 1] + "\n";
    text += "A\n";
    source_s *s = Source(text);
    token_s t;
    int n = 0;
    while (PC_ReadToken(s, &t)) n++;
    FreeSource(s);
    EXPECT_LT(n, 1 << 19);
    EXPECT_TRUE(pcfix::prints.contains("too many define expansions"));
}

TEST_F(PrecompilerTest, ExpressionsTable) {
    // A minus is accepted as a sign before a number but not before a parenthesis. Names must be
    // defined unless they follow the word defined, which gives 1 or 0: with N known and M unknown,
    // the three uses add up to 2. The long sum shows that the evaluator has a fixed store of
    // values and reports when it runs out.
    struct Case {
        const char *text;
        const char *tokens;
        const char *error;
    } cases[] = {
        {"#eval 2*3+1", "7", nullptr},
        {"#eval 1-5", "- 4", nullptr},
        {"#eval 1 - 2 - 3", "- 4", nullptr},
        {"#eval 1 - -2", "3", nullptr},
        {"#eval 1?2:3", "2", nullptr},
        {"#eval 0?2:3", "3", nullptr},
        {"#eval (1+2)*3", "9", nullptr},
        {"#eval !0 + ~0", "0", nullptr},
        {"#eval 1 << 33", "2", nullptr},
        {"#eval -8 >> 1", "- 4", nullptr},
        {"#eval 7 % -3", "1", nullptr},
        {"#eval 2147483647 + 1", "- 2147483648", nullptr},
        {"#eval -2147483648 / -1", "- 2147483648", nullptr},
        {"#eval -2147483648 % -1", "0", nullptr},
        {"#evalfloat 1/3", "0.33", nullptr},
        {"#evalfloat 1/4", "0.25", nullptr},
        {"#evalfloat 1/0.5", "2.00", nullptr},
        {"#evalfloat 0-1.5", "- 1.50", nullptr},
        {"$evalint(2*(3+4)) x", "14 x", nullptr},
        {"$evalfloat(1/8)", "0.12", nullptr},
        {"#define N 4\n#eval N*N", "16", nullptr},
        {"#define N 4\n#eval defined(N) + defined N + defined M", "2", nullptr},
        {"#eval -(1)", "", "misplaced minus sign in #if/#elif"},
        {"#eval 1/0", "", "divide by zero in #if/#elif"},
        {"#evalfloat 1/0.0", "", "divide by zero in #if/#elif"},
        {"#eval 1 +", "", "trailing operator in #if/#elif"},
        {"#eval (1", "", "too many ( in #if/#elif"},
        {"#eval 1)", "", "too many ) in #if/#elsif"},
        {"#eval 1 2", "", "syntax error in #if/#elif"},
        {"#eval 1 * * 2", "", "operator * after operator in #if/#elif"},
        {"#eval 1 : 2", "", ": without ? in #if/#elif"},
        {"#eval 1 ? 1 ? 2 : 3 : 4", "", "? after ? in #if/#elif"},
        {"#eval x", "", "can't evaluate x, not defined"},
        {"#eval \"s\"", "", "can't evaluate \"s\""},
        {"#evalfloat 1 % 2", "", "illigal operator % on floating point operands"},
        {"#eval 1++", "", "++ or -- used in #if/#elif"},
        {"#eval 1 = 2", "", "invalid operator = in #if/#elif"},
        {"#eval", "", "no value after #if/#elif"},
        {"$evalint 1", "", "no leading ( after $evalint/$evalfloat"},
        {"$evalint()", "", "trailing operator in #if/#elif"},
        {"#define N 3\n$evalint(N*(N+1)) x", "12 x", nullptr},
        {"#define N 3\n$evalint(defined N + defined M)", "1", nullptr},
        {"$evalint(x)", "", "can't evaluate x, not defined"},
        {"$evalint(\"s\")", "", "can't evaluate \"s\""},
        {"#if defined\n#endif", "", "defined without name in #if/#elif"},
        {"#eval 1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+"
         "1+1+1+1+1+1+1+1+1+1+1+1+1",
         "", "out of value space"},
    };
    for (const Case &c : cases) {
        pcfix::prints.clear();
        EXPECT_EQ(Read(c.text), c.tokens) << c.text;
        if (c.error) {
            ASSERT_FALSE(pcfix::prints.empty()) << c.text;
            EXPECT_EQ(pcfix::prints[0].text, std::string("file test.c, line ") +
                                                 std::to_string(std::count(c.text, c.text + strlen(c.text), '\n') + 1) +
                                                 ": " + c.error + "\n")
                << c.text;
        } else {
            EXPECT_TRUE(pcfix::prints.empty()) << c.text << " printed " << pcfix::prints.joined("|");
        }
    }
}

TEST_F(PrecompilerTest, EvalTokenKinds) {
    source_s *s = Source("#eval 1-5\n#evalfloat 1/4");
    token_s t;
    // The sign has to be read first as a token of its own; the number after it holds 4, not -4, in
    // intValue.
    ASSERT_TRUE(PC_ReadToken(s, &t));
    EXPECT_EQ(t.type, TOKENTYPE_PUNCTUATION);
    EXPECT_EQ(t.subtype, P_SUB);
    ASSERT_TRUE(PC_ReadToken(s, &t));
    EXPECT_EQ(t.subtype, 0x3008);
    EXPECT_EQ(t.intValue, 4u);
    ASSERT_TRUE(PC_ReadToken(s, &t));
    EXPECT_EQ(t.subtype, 0x2808);
    EXPECT_DOUBLE_EQ((double)t.floatValue, 0.25);
    FreeSource(s);
}

// An #elif is judged by its own condition even after a branch was taken: 1 and 1 give "a b". The
// #else then looks at the #elif and not at the first #if, so 1 and 0 give "a c". This differs from
// the C preprocessor.
TEST_F(PrecompilerTest, ConditionalBranchesTable) {
    struct Case {
        const char *text;
        const char *tokens;
        const char *print;
    } cases[] = {
        {"#if 1\na\n#elif 1\nb\n#endif", "a b", nullptr},
        {"#if 1\na\n#elif 0\nb\n#else\nc\n#endif", "a c", nullptr},
        {"#if 0\na\n#elif 0\nb\n#else\nc\n#endif", "c", nullptr},
        {"#if 0\na\n#elif 1\nb\n#else\nc\n#endif", "b", nullptr},
        {"#define X\n#ifdef X\na\n#endif\n#ifndef X\nb\n#endif", "a", nullptr},
        {"#if 0\n#if 1\na\n#else\nb\n#endif\nc\n#endif\nd", "d", nullptr},
        {"#if 0\n#error stop\n#include \"none\"\n#endif\nz", "z", nullptr},
        {"#if 0\n#if X\n#endif\n#endif", "", "can't evaluate X, not defined"},
        // A skipped string is dropped at once: looking ahead for a string to
        // join would carry it, or the next one, out of its branch.
        {"#if 0\n\"a\"\n#endif\n\"b\"", "\"b\"", nullptr},
        {"\"a\"\n#if 0\n\"b\"\n#endif\n\"c\"", "\"ac\"", nullptr},
        {"#else", "", "misplaced #else"},
        {"#if 1\n#else\n#else\n#endif", "", "#else after #else"},
        {"#endif", "", "misplaced #endif"},
        {"#elif 1", "", "misplaced #elif"},
        {"#ifdef\n", "", "#ifdef without name"},
        {"#ifdef 3\n", "", "expected name after #ifdef, found 3"},
        {"#if 1\na", "a", "missing #endif"},
        {"#error stop here\nx", "", "#error directive: stop"},
        {"#line 3\nx", "", "#line directive not supported"},
        {"#pragma once more\nx", "x", "#pragma directive not supported"},
        {"a #\nb", "a", "found # at end of line"},
        {"#bogus", "", "unknown precompiler directive bogus"},
        {"$bogus", "", "unknown precompiler directive bogus"},
    };
    for (const Case &c : cases) {
        pcfix::prints.clear();
        EXPECT_EQ(Read(c.text), c.tokens) << c.text;
        if (c.print) {
            EXPECT_TRUE(pcfix::prints.contains(c.print)) << c.text << " printed " << pcfix::prints.joined("|");
        } else {
            EXPECT_TRUE(pcfix::prints.empty()) << c.text << " printed " << pcfix::prints.joined("|");
        }
    }
}

TEST_F(PrecompilerTest, IncludesTable) {
    // The define has to outlive its file: the including source uses FROMINC after the #include and
    // gets 5.
    pcfix::files["inc.h"] = "#define FROMINC 5\ninner";
    pcfix::files["self.c"] = "s1\n#include \"SELF.C\"\ns2";
    pcfix::files["open.h"] = "#if 1\nopen";
    // The eight backslashes in the table row are four in the source text and two once the escapes
    // are read. The file is still found as sub/deep.h, so a run of backslashes counts as one
    // slash.
    pcfix::files["sub/deep.h"] = "deep";
    struct Case {
        const char *text;
        const char *tokens;
        const char *print;
    } cases[] = {
        {"#include \"inc.h\"\nFROMINC outer", "inner 5 outer", nullptr},
        {"#include <inc.h>\nFROMINC", "inner 5", nullptr},
        {"#include \"sub\\\\\\\\deep.h\"", "deep", nullptr},
        {"#include \"none.h\"\nx", "", "file none.h not found"},
        {"#include\nx", "", "#include without file name"},
        {"#include <inc.h\nx", "x inner", "#include missing trailing >"},
        {"#include \"open.h\"\nafter\n#endif", "open after", "missing #endif"},
    };
    for (const Case &c : cases) {
        pcfix::prints.clear();
        EXPECT_EQ(Read(c.text), c.tokens) << c.text;
        if (c.print) {
            EXPECT_TRUE(pcfix::prints.contains(c.print)) << c.text << " printed " << pcfix::prints.joined("|");
        } else {
            EXPECT_TRUE(pcfix::prints.empty()) << c.text << " printed " << pcfix::prints.joined("|");
        }
    }
    // A file that includes itself (by another case) is not read again.
    pcfix::prints.clear();
    // The refusal is no fatal error: the inner #include gives nothing, and s2 after it is still
    // read.
    source_s *s = LoadSourceFile("self.c");
    EXPECT_EQ(ReadAll(s), "s1 s2");
    EXPECT_TRUE(pcfix::prints.contains("SELF.C recursively included"));
    FreeSource(s);
}

// A file that includes itself under several names would multiply without
// end (each name is only refused while it is on the include stack): the
// number of includes per source is bounded.
TEST_F(PrecompilerTest, SelfIncludeUnderManyNamesStops) {
    std::string text;
    // Counting from 1 gives ten names, from ./t.c up to one with ten ./ parts, all different as
    // strings but leading to the same file.
    for (int i = 1; i <= 10; i++) {
        std::string name;
        for (int j = 0; j < i; j++) name += "./";
        text += "#include \"" + name + "t.c\"\n";
    }
    pcfix::files["t.c"] = text + "y\n";
    source_s *s = LoadSourceFile("t.c");
    ASSERT_NE(s, nullptr);
    token_s t;
    int n = 0;
    while (PC_ReadToken(s, &t)) n++;
    FreeSource(s);
    // Each reading of the file gives at most one y, so 256 includes and the main file give no more
    // than 257 tokens.
    EXPECT_LE(n, 257);
    EXPECT_TRUE(pcfix::prints.contains("more than 256 files included"));
}

TEST_F(PrecompilerTest, GlobalDefinesReachLaterSourcesOnly) {
    // The bad ## in BROKEN stops the reading of this file, so G1 and G2 become global but LATE
    // does not and later comes out as a plain name.
    pcfix::files["globals.c"] = "#define G1 11\n#define G2(x) x x\n#define BROKEN ##\n#define LATE 3";
    // This source is opened before the load on purpose: globals are handed to a source when it is
    // opened, so here G1 stays a name.
    source_s *before = Source("G1");
    EXPECT_EQ(PC_LoadGlobalDefines("globals.c"), 1);  // also after the error in it
    EXPECT_TRUE(pcfix::prints.contains("define with misplaced ##"));
    source_s *after = Source("G1 G2(7) LATE\n#undef G1\nG1");
    EXPECT_EQ(ReadAll(before), "G1");
    // Removing the globals while a source that knows them is open leaves it
    // its own copies.
    PC_RemoveAllGlobalDefines();
    // G1 gives 11 and G2(7) gives 7 7 although the globals are gone by now. The #undef acts on the
    // source's own copy, so the last G1 is a plain name.
    EXPECT_EQ(ReadAll(after), "11 7 7 LATE G1");
    source_s *later = Source("G1");
    EXPECT_EQ(ReadAll(later), "G1");
    FreeSource(before);
    FreeSource(after);
    FreeSource(later);
    EXPECT_EQ(PC_LoadGlobalDefines("none.c"), 0);
}

}  // namespace
