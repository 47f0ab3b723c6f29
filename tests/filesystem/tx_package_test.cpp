// String packages parsed from buffers: line splitting, keywords, texts,
// languages, flags and look-ups.
#include "filesystem/textor_ingame.h"

#include "common/common.h"
#include "tests/support/str_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using corvane_test::StrPackageWriter;

// Parses text as the file at path into package; "" or the error text.
std::string ParseAs(CTextorPackage &package, const char *path, const std::string &text,
                    bool decorate = true) {
    package.SetupNewFileParse(path, decorate);
    // SetupNewFileParse() has to run first: the path gives the key prefix and the language that
    // the lines are checked against. Nothing is cleared here, so several calls add to one package,
    // as the companion test needs.
    const char *error = package.ParseLines(text.data(), (int)text.size());
    return error ? error : "";
}

// Feeds text straight to the parser without a file system. TX_GetString() and the flag functions
// read the global txState.package, so the tests parse into that one and not into a package of
// their own.
class StringPackage : public testing::Test {
protected:
    // Variables outlive a test, so both are set back to 0 after being registered. sp_leet is
    // registered read-only, yet Cvar_Set() from code still changes it, which the leet test relies
    // on.
    void SetUp() override {
        Cvar_Get("sp_leet", "0", CVAR_ROM);
        Cvar_Get("tx_debug", "0", 0);
        Cvar_Set("sp_leet", "0");
        Cvar_Set("tx_debug", "0");
        txState.package.Clear(false);
    }
    void TearDown() override { txState.package.Clear(false); }
};

TEST_F(StringPackage, LinesLoseTrailingSpaceCommentsAndBlankLines) {
    struct Case {
        const char *data;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\n\r\n\n\rb \t\r\n", {"a", "b"}},
        {"x // note", {"x"}},
        {"LANG_ENGLISH \"http://a\"", {"LANG_ENGLISH \"http://a\""}},
        {"LANG_ENGLISH \"a\" // note", {"LANG_ENGLISH \"a\""}},
        {"\"\"\"///x", {"\"\"\"///x"}},  // odd quote count: text, even the second "//"
        {"  lead", {"  lead"}},
        {"// only a comment\nz", {"", "z"}},
    };
    for (const Case &c : cases) {
        std::string data = c.data;
        const char *cursor = data.data();
        std::string line;
        size_t raw = 0;
        std::vector<std::string> got;
        while (txState.package.ReadLine(cursor, data.data() + data.size(), line, raw)) got.push_back(line);
        EXPECT_EQ(got, c.lines) << c.data;
    }
}

TEST_F(StringPackage, KeywordLinesAndTheirErrors) {
    // Keywords match in either case but must stand at the very start of the line, so two leading
    // blanks make VERSION unknown. FLAGS and LANG_ fail because no REFERENCE line came before
    // them. The inputs have no newline, so the end of the buffer ends a line too.
    struct Case {
        const char *line, *error;
    } cases[] = {
        {"VERSION 1", ""},
        {"version \"1\"", ""},
        {"VERSION 2", "Unexpected version number 2, expecting 1!\n"},
        {"  VERSION 1", "Unknown keyword at linestart: \"  VERSION 1\"\n"},
        {"CONFIG anything", ""},
        {"FILENOTES \"x\"", ""},
        {"NOTESxyz", ""},  // keywords match over their own length
        {"FLAGS A", "Error parsing file: Unexpected \"FLAGS\"\n"},
        {"LANG_ENGLISH \"x\"", "Error parsing file: Unexpected \"LANG_\"\n"},
        {"ENDMARKER", ""},
        {"BOGUS line", "Unknown keyword at linestart: \"BOGUS line\"\n"},
    };
    for (const Case &c : cases) {
        txState.package.Clear(false);
        EXPECT_EQ(ParseAs(txState.package, "strings/english/menus.str", c.line), c.error) << c.line;
    }
}

// Regression: a line over the line limit fails its file instead of
// overrunning a line buffer; a line at the limit is read whole.
TEST_F(StringPackage, LineOverTheLimitIsRefused) {
    const std::string prefix = "REFERENCE A\nLANG_ENGLISH \"";
    // The limit itself and one character more, so a shift of the boundary by one in either
    // direction fails the test.
    for (size_t length : {(size_t)TX_MAX_LINE_CHARS, (size_t)TX_MAX_LINE_CHARS + 1}) {
        txState.package.Clear(false);
        // The keyword with its blank and opening quote takes 14 characters and the closing quote
        // one. The text is thus 16368 or 16369 characters long, for lines of 16383 and 16384.
        std::string text(length - 15, 'x');  // "LANG_ENGLISH \"" and the closing quote
        std::string file = prefix + text + "\"\n";
        std::string error = ParseAs(txState.package, "strings/english/long.str", file);
        if (length <= TX_MAX_LINE_CHARS) {
            EXPECT_EQ(error, "");
            // Comparing the whole text shows that a line at the limit is not cut.
            EXPECT_EQ(TX_GetString("LONG_A"), text);
        } else {
            EXPECT_EQ(error, "Line too long: more than 16383 characters!\n");
        }
    }
}

TEST_F(StringPackage, LookUpUpperCasesTheKey) {
    // The reference is stored as written, but the look-up upper-cases its key. MENUS_lower_case is
    // therefore searched as MENUS_LOWER_CASE and missed, while FindEntry() takes the key as it is.
    std::string file = StrPackageWriter()
                           .Reference("VESSI_LYCEON").Text("ENGLISH", "Vessi Lyceon")
                           .Reference("lower_case").Text("ENGLISH", "never found")
                           .EndMarker().Str();
    ASSERT_EQ(ParseAs(txState.package, "strings/english/menus.str", file), "");
    EXPECT_TRUE(txState.package.EndMarkerSeen());
    EXPECT_STREQ(TX_GetString("menus_vessi_lyceon"), "Vessi Lyceon");
    // The two-part form joins package and reference with an underscore before the same look-up.
    EXPECT_STREQ(TX_GetString("MENUS", "vessi_lyceon"), "Vessi Lyceon");
    EXPECT_STREQ(TX_GetString("MENUS_lower_case"), "");
    EXPECT_NE(txState.package.FindEntry("MENUS_lower_case"), nullptr) << "stored, never found";
    EXPECT_STREQ(TX_GetString("absent"), "");
    // A key far longer than the stored ones is treated like any absent key and gives the empty
    // text.
    EXPECT_STREQ(TX_GetString(std::string(300, 'k').c_str()), "");
}

TEST_F(StringPackage, TextsAreConvertedAsTheyAreStored) {
    // The written column is what stands between the quotes in the file: "a\\nb" holds a backslash
    // and an n, which become one line feed. A full stop after a question mark turns into a blank,
    // a tab into a blank and the other control byte into a full stop. In new cases, a hex escape
    // swallows hex digits that follow it, so split the literal there.
    struct Case {
        const char *language, *written, *stored;
    } cases[] = {
        {"ENGLISH", "a\\nb", "a\nb"},
        {"ENGLISH", "wait\x85", "wait..."},
        {"ENGLISH", "\x85\x85", "......"},
        {"ENGLISH", "Why?.", "Why? "},
        {"ENGLISH", "\x93q\x94 \x91s\x92 \x96\x97", "\"q\" 's' --"},
        {"ENGLISH", "tab\there\x0b", "tab here."},
        {"ENGLISH", "", ""},
        {"ENGLISH", "say \"hi\"", "say \"hi\""},  // only the outer quotes go
        {"JAPANESE", "\x85\x93", "\x85\x93"},     // other languages keep their bytes
    };
    for (const Case &c : cases) {
        txState.package.Clear(false);
        // The path names english, and an English load accepts each language, so the JAPANESE case
        // can use the same file name.
        std::string file = StrPackageWriter().Reference("T").Text(c.language, c.written).Str();
        ASSERT_EQ(ParseAs(txState.package, "strings/english/x.str", file), "") << c.written;
        EXPECT_STREQ(TX_GetString("X_T"), c.stored) << c.written;
    }
}

TEST_F(StringPackage, NativeLoadStoresEnglishAndNativeLinesAndRefusesOthers) {
    // ONE has both languages, SAME has a native text starting with "#", and ONLY has no English
    // line; the three take different ways through storing and decorating.
    std::string file = StrPackageWriter()
                           .Reference("ONE").Text("ENGLISH", "One").Text("GERMAN", "Eins")
                           .Reference("SAME").Text("ENGLISH", "Same").Text("GERMAN", "#SAME")
                           .Reference("ONLY").Text("GERMAN", "Nur")
                           .Str();
    ASSERT_EQ(ParseAs(txState.package, "strings/german/menus.str", file), "");
    EXPECT_STREQ(TX_GetString("MENUS_ONE"), "Eins");
    // A native text starting with "#" leaves the English text in place and changes the decoration
    // instead.
    EXPECT_STREQ(TX_GetString("MENUS_SAME"), "Same");

    Cvar_Set("tx_debug", "1");
    EXPECT_STREQ(TX_GetString("MENUS_ONE"), "[One]") << "the native text keeps the English decoration";
    EXPECT_STREQ(TX_GetString("MENUS_SAME"), "[#same]");
    EXPECT_STREQ(TX_GetString("MENUS_ONLY"), "") << "a native text alone has no decoration";

    // The expected language comes from the directory in the path, german here. A third language
    // fails the file instead of being passed over.
    std::string french = StrPackageWriter().Reference("ONE").Text("FRENCH", "Un").Str();
    EXPECT_EQ(ParseAs(txState.package, "strings/german/menus.str", french),
              "Language \"FRENCH\" found when expecting \"german\"!\n");
}

TEST_F(StringPackage, EnglishLoadStoresEveryLanguageAndTheLastLineWins) {
    // There is no English line, and both texts go to the same entry: "Eins" is stored first and
    // "Un" replaces it, so the order of lines in the file decides.
    std::string file =
        StrPackageWriter().Reference("ONE").Text("GERMAN", "Eins").Text("FRENCH", "Un").Str();
    ASSERT_EQ(ParseAs(txState.package, "strings/english/menus.str", file, false), "");
    EXPECT_STREQ(TX_GetString("MENUS_ONE"), "Un");
    // With decoration, a text without an English line would show as empty under tx_debug. This
    // load passed false, so the plain text is returned.
    Cvar_Set("tx_debug", "1");
    EXPECT_STREQ(TX_GetString("MENUS_ONE"), "Un") << "an undecorated load shows the plain text";
}

TEST_F(StringPackage, LeetTransformAppliesOnlyAtFortyTwoAndOnlyToEnglish) {
    struct Case {
        // At 42, H, e, l and o become #, 3, 1 and 0, so "Hello" reads "#3110". The neighbouring
        // value 41 shows that the comparison is exact.
        const char *leet, *english, *native;
    } cases[] = {{"42", "#3110", "Hallo"}, {"41", "Hello", "Hallo"}};
    for (const Case &c : cases) {
        txState.package.Clear(false);
        // Set before the parse, so the value is in force both while the texts are stored and while
        // they are read.
        Cvar_Set("sp_leet", c.leet);
        std::string file = StrPackageWriter()
                               .Reference("E").Text("ENGLISH", "Hello")
                               .Reference("N").Text("GERMAN", "Hallo")
                               .Str();
        ASSERT_EQ(ParseAs(txState.package, "strings/german/w.str", file), "");
        EXPECT_STREQ(TX_GetString("W_E"), c.english) << c.leet;
        EXPECT_STREQ(TX_GetString("W_N"), c.native) << c.leet;
        Cvar_Set("tx_debug", "1");
        EXPECT_STREQ(TX_GetString("W_E"), "[Hello]") << "decoration keeps the plain text";
        // The next case begins with plain look-ups, which would return decorated texts if this
        // stayed at 1.
        Cvar_Set("tx_debug", "0");
    }
    // sp_leet is 41 at this point, so Leetify() itself transforms without looking at the variable.
    EXPECT_STREQ(Leetify("Hello"), "#3110");
}

TEST_F(StringPackage, FlagNamesGetBitsInOrderOfFirstAppearance) {
    StrPackageWriter writer;
    writer.Reference("A").Flags("a b");
    // B lists the same two names in reverse with tabs and extra blanks, so it adds no new name and
    // leaves A on bit 0 and B on bit 1.
    writer.Reference("B").Flags("\tb\t a ");
    // F3 to F33 are 31 more names, which makes 33, one more than a 32-bit mask can hold.
    for (int i = 3; i <= 33; i++) writer.Flags("F" + std::to_string(i));
    ASSERT_EQ(ParseAs(txState.package, "strings/english/f.str", writer.Str()), "");

    EXPECT_EQ(TX_GetNumFlags(), 33);
    EXPECT_STREQ(TX_GetFlagName(0), "A");
    EXPECT_STREQ(TX_GetFlagName(1), "B");
    EXPECT_STREQ(TX_GetFlagName(33), "");
    EXPECT_STREQ(TX_GetFlagName(-1), "");
    EXPECT_EQ(TX_GetFlagMask("A"), 1);
    EXPECT_EQ(TX_GetFlagMask("B"), 2);
    // The 32nd name has index 31 and takes the sign bit, so its mask is negative as an int; the
    // cast makes the expected value match.
    EXPECT_EQ(TX_GetFlagMask("F32"), (int)0x80000000u);
    EXPECT_EQ(TX_GetFlagMask("F33"), 1) << "the 33rd name wraps to bit 0";
    EXPECT_EQ(TX_GetFlagMask("a"), 0) << "flag names compare case-sensitively";
    // Entry A carries both flags: 1 | 2 = 3.
    EXPECT_EQ(TX_GetFlags("F_A"), 3);
    EXPECT_EQ(TX_GetFlags("F", "A"), 3);
    EXPECT_EQ(TX_GetFlags("f_a"), 0) << "flags look up the exact key";

    // True empties the texts but keeps names and bits, so a mask fetched before a change of
    // language stays valid; false starts the numbering over.
    txState.package.Clear(true);
    EXPECT_EQ(TX_GetNumFlags(), 33) << "changing languages keeps the flag names";
    txState.package.Clear(false);
    EXPECT_EQ(TX_GetNumFlags(), 0);
}

TEST_F(StringPackage, ReferenceCarriesOverIntoTheCompanionFile) {
    std::string str = StrPackageWriter().Reference("LAST").Text("ENGLISH", "main").EndMarker().Str();
    // The companion has no REFERENCE line, so its text goes to LAST, the reference still current
    // from the .str file. This works only when the .str is parsed first and nothing is cleared in
    // between.
    std::string ste = StrPackageWriter(false).Text("ENGLISH", "companion").Str();
    ASSERT_EQ(ParseAs(txState.package, "strings/english/menus.str", str), "");
    ASSERT_EQ(ParseAs(txState.package, "strings/english/menus.ste", ste), "");
    EXPECT_STREQ(TX_GetString("MENUS_LAST"), "companion");
    EXPECT_TRUE(txState.package.EndMarkerSeen()) << "the end marker is kept across files";
}

TEST_F(StringPackage, FileNamesGiveReferenceAndLanguage) {
    // The language is the name of the last directory, so a file in english/sub counts as "sub".
    // Both kinds of slash separate directories, and the dot in dir.d is not taken for an
    // extension. Without a directory, path and language are empty.
    struct Case {
        const char *path, *pathOnly, *withoutExt, *withoutPath, *language;
    } cases[] = {
        {"strings/english/menus.str", "strings/english", "strings/english/menus", "menus.str", "english"},
        {"strings/english/sub/x.str", "strings/english/sub", "strings/english/sub/x", "x.str", "sub"},
        {"strings\\german\\y.ste", "strings\\german", "strings\\german\\y", "y.ste", "german"},
        {"dir.d/noext", "dir.d", "dir.d/noext", "noext", "dir.d"},
        {"bare.str", "", "bare", "bare.str", ""},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(CTextorPackage::Filename_PathOnly(c.path), c.pathOnly) << c.path;
        EXPECT_STREQ(CTextorPackage::Filename_WithoutExt(c.path), c.withoutExt) << c.path;
        EXPECT_STREQ(CTextorPackage::Filename_WithoutPath(c.path), c.withoutPath) << c.path;
        EXPECT_STREQ(CTextorPackage::ExtractLanguageFromPath(c.path), c.language) << c.path;
    }
    // Longer paths are cut to fit the 64-byte buffers, never overrun them.
    std::string longPath = "strings/" + std::string(100, 'l') + "/x.str";
    // The path without its extension has 110 characters; 63 remain, which leaves room for the
    // terminator.
    EXPECT_EQ(strlen(CTextorPackage::Filename_WithoutExt(longPath.c_str())), (size_t)TX_MAX_PATH_CHARS);
}

TEST_F(StringPackage, CheckLineForKeywordSkipsBlanksAfterTheKeyword) {
    const char *line = "reference \t NAME";
    const char *cursor = line;
    // The tenth character is a blank where REFERENCES has an S, so the match fails. The cursor
    // must stay where it was so that the caller can try the next keyword.
    EXPECT_FALSE(CTextorPackage::CheckLineForKeyword("REFERENCES", cursor));
    EXPECT_EQ(cursor, line);
    // On a match the cursor moves past the keyword and the blank, tab and blank after it, to the
    // value.
    EXPECT_TRUE(CTextorPackage::CheckLineForKeyword("REFERENCE", cursor));
    EXPECT_STREQ(cursor, "NAME");
    // Two quotes stand before the slashes, an even count, so this is a comment. It is cut from the
    // string in place, together with the blank before it.
    std::string comment = "a \"b\" // c";
    CTextorPackage::REMKill(comment);
    EXPECT_EQ(comment, "a \"b\"");
}

}  // namespace
