// String packages read through the filesystem: the file list under
// "strings", language loads, companions, load errors and start-up.
#include "tests/filesystem/fs_fixture.h"

#include "filesystem/textor_ingame.h"
#include "tests/support/str_writer.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corvane_test {
namespace {

// Runs string packages through the real file layer: a test writes package files under
// install/base, calls Start(), then lists or loads them and checks the texts the look-ups return.
// Loads and look-ups share the global txState.package, which the fixture empties before and after
// each test so that no text, flag name or parse state leaks onward. A look-up key is the
// upper-cased file name, an underscore and the reference, so HELLO in menus.str is read as
// MENUS_HELLO. Loading can end the process, so the malformed start-up cases run in a child.
class StringFiles : public FsTest {
protected:
    // The base set-up comes first because the tree is written to next. Cvar_Set follows Cvar_Get
    // so that the language is english even where the variable already exists with another value.
    void SetUp() override {
        FsTest::SetUp();
        tree.Write("install/base/mpdefault.cfg", "// defaults\n");
        Cvar_Get("tx_language", "english", CVAR_ARCHIVE | CVAR_NORESTART);
        Cvar_Set("tx_language", "english");
        // False drops the flag names too; true would keep them, as on a change of language.
        txState.package.Clear(false);
    }
    void TearDown() override {
        txState.package.Clear(false);
        FsTest::TearDown();
    }
    // A package file in the base game directory.
    void Package(const std::string &qpath, const std::string &text) { tree.Write("install/base/" + qpath, text); }

    // The same list string goes into each TX_GetFoundFile call, which hands out the next path
    // until null ends the loop. Each path is copied into the vector before the next call.
    static std::vector<std::string> FileList() {
        std::string list;
        int count = TX_BuildFileList("strings", list);
        std::vector<std::string> paths;
        while (const char *path = TX_GetFoundFile(list)) paths.push_back(path);
        // The returned count, the paths handed out and txState.filesFound must agree, so tests
        // that list files through here check this as well.
        EXPECT_EQ(count, (int)paths.size());
        EXPECT_EQ(txState.filesFound, count);
        return paths;
    }
};

// The text is stored under ENGLISH whatever directory the file goes to. That is enough for the
// listing tests, which look at paths and not at contents.
std::string Minimal(const std::string &reference, const std::string &text) {
    return StrPackageWriter().Reference(reference).Text("ENGLISH", text).EndMarker().Str();
}

TEST_F(StringFiles, FileListPutsSubDirectoryTreesFirstAndSkipsDotDirectories) {
    Package("strings/top.str", Minimal("A", "a"));
    Package("strings/english/menus.str", Minimal("A", "a"));
    Package("strings/english/deeper/x.str", Minimal("A", "a"));
    Package("strings/german/menus.str", Minimal("A", "a"));
    Package("strings/english/notes.txt", "not a package");
    Package("strings/.hidden/h.str", Minimal("A", "a"));
    Start();
    std::vector<std::string> paths = FileList();
    // Gives the position of a path, or paths.size() when it is missing. A missing right-hand path
    // would therefore pass the order checks below, which is why the full set is compared first.
    auto at = [&](const char *p) { return std::find(paths.begin(), paths.end(), p) - paths.begin(); };
    std::vector<std::string> sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    // Sorting takes the order out of this check: it proves that notes.txt and the file under
    // .hidden are left out and that nothing else is lost.
    EXPECT_EQ(sorted, (std::vector<std::string>{"strings/english/deeper/x.str", "strings/english/menus.str",
                                                "strings/german/menus.str", "strings/top.str"}));
    // The deepest directory comes first, then its parent's files, then the top. The order of
    // english against german is left open.
    EXPECT_LT(at("strings/english/deeper/x.str"), at("strings/english/menus.str"));
    EXPECT_LT(at("strings/english/menus.str"), at("strings/top.str"));
    EXPECT_LT(at("strings/german/menus.str"), at("strings/top.str"));
}

// Regression: a package path longer than the name buffers is skipped with a
// warning instead of being cut into the name of another file.
TEST_F(StringFiles, OverLongPackagePathIsSkippedWithAWarning) {
    // The name is 64 characters and "strings/english/" adds 16, so the path has 80 where 63 fit.
    const std::string longName = std::string(60, 'n') + ".str";
    Package("strings/english/" + longName, Minimal("A", "a"));
    Package("strings/english/ok.str", Minimal("A", "a"));
    Start();
    // Capturing begins after Start(), so start-up output stays out of the text that is searched.
    testing::internal::CaptureStderr();
    std::vector<std::string> paths = FileList();
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(paths, std::vector<std::string>{"strings/english/ok.str"});
    EXPECT_NE(printed.find("^3WARNING: String package path too long, skipped: \"strings/english/" + longName + "\""),
              std::string::npos)
        << printed;
}

TEST_F(StringFiles, LoadErrorsComeBackAsTexts) {
    // Without EndMarker() the lines parse, but the load still fails at the end of the file.
    Package("strings/english/short.str", StrPackageWriter().Reference("A").Text("ENGLISH", "a").Str());
    Package("strings/english/empty.str", "");
    Package("strings/english/bad.str", Minimal("A", "a"));
    // bad.str itself is well formed, so the error shows that loading a package also reads the .ste
    // file beside it and passes its error on.
    Package("strings/english/bad.ste", "REFERENCE B\nOOPS\n");
    Start();
    struct Case {
        const char *name, *error;
    } cases[] = {
        {"none", "Unable to load \"strings/english/none.str\"!"},
        {"empty", "Unable to load \"strings/english/empty.str\"!"},
        {"short", "Truncated file, failed to find \"ENDMARKER\" at file end!"},
        {"bad", "Unknown keyword at linestart: \"OOPS\"\n"},  // from the companion
        {"strings/english/bad.str", "Unknown keyword at linestart: \"OOPS\"\n"},
    };
    for (const Case &c : cases) {
        // References and the end marker carry over from one file to the next, so each case starts
        // from an emptied package.
        txState.package.Clear(false);
        // A bare name is completed to strings/english/<name>.str, while the last case passes a
        // full path; both reach the same file. A missing file and an empty one give the same kind
        // of error.
        const char *error = TX_Load(c.name, ktrue, kfalse);
        EXPECT_STREQ(error ? error : "(null)", c.error) << c.name;
    }
}

// Regression: a name that does not fit the package path is refused, never cut.
TEST_F(StringFiles, OverLongLoadPathIsRefused) {
    const std::string name(56, 'n');  // "strings/english/" + name + ".str" is 76 characters
    // 16 + 43 + 4 makes exactly 63 characters, the longest path that fits. A loader that shortened
    // the name to fit would find this file and report success.
    Package("strings/english/" + name.substr(0, 43) + ".str", Minimal("A", "a"));
    Start();
    const char *error = TX_Load(name.c_str(), ktrue, kfalse);
    EXPECT_STREQ(error ? error : "(null)", "Path too long (more than 63 characters)!");
}

TEST_F(StringFiles, LanguageLoadTakesOnlyThatLanguageWithCompanions) {
    Package("strings/english/menus.str", Minimal("HELLO", "Hello"));
    Package("strings/german/menus.str",
            StrPackageWriter().Reference("HELLO").Text("GERMAN", "Hallo").EndMarker().Str());
    Package("strings/german/menus.ste", StrPackageWriter(false).Reference("EXTRA").Text("GERMAN", "Mehr").Str());
    // Minimal() writes an ENGLISH text, which a load for another language stores too. An empty
    // OTHER_X below therefore means that the file was not read.
    Package("strings/german/sub/other.str", Minimal("X", "belongs to sub"));
    Start();

    EXPECT_EQ(TX_LoadLanguage("german", ktrue), nullptr);
    EXPECT_STREQ(TX_GetString("MENUS_HELLO"), "Hallo");
    EXPECT_STREQ(TX_GetString("MENUS_EXTRA"), "Mehr") << "the companion needs no end marker of its own";
    EXPECT_STREQ(TX_GetString("OTHER_X"), "");

    // The upper-case name still finds strings/english. MENUS_EXTRA turning empty shows that the
    // load replaced the German texts instead of adding to them.
    EXPECT_EQ(TX_LoadLanguage("ENGLISH", ktrue), nullptr);
    EXPECT_STREQ(TX_GetString("MENUS_HELLO"), "Hello");
    EXPECT_STREQ(TX_GetString("MENUS_EXTRA"), "");
    EXPECT_EQ(TX_LoadLanguage("", ktrue), nullptr);
    EXPECT_STREQ(TX_GetString("MENUS_HELLO"), "Hello") << "an empty language changes nothing";
}

TEST_F(StringFiles, LanguageListPutsEnglishFirstAndIsBuiltOnce) {
    Package("strings/german/menus.str", Minimal("A", "a"));
    Package("strings/english/menus.str", Minimal("A", "a"));
    Package("strings/english/more.str", Minimal("A", "a"));
    Start();
    // Two packages in english count as one language, and english takes index 0 although the german
    // file was written first.
    ASSERT_EQ(TX_GetNumLanguages(), 2);
    EXPECT_STREQ(TX_GetLanguageName(0), "english");
    EXPECT_STREQ(TX_GetLanguageName(1), "german");
    // An index past the end or below zero gives an empty string, not null.
    EXPECT_STREQ(TX_GetLanguageName(2), "");
    EXPECT_STREQ(TX_GetLanguageDir(1), "strings/german");
    EXPECT_STREQ(TX_GetLanguageDir(-1), "");
    Package("strings/french/menus.str", Minimal("A", "a"));
    // Even a file system restart does not rebuild the list, so a language directory added while
    // the process runs stays unseen.
    Restart();
    EXPECT_EQ(TX_GetNumLanguages(), 2) << "the list is built once";
}

TEST_F(StringFiles, InitLoadsTheChosenLanguageDecorated) {
    Package("strings/english/menus.str", Minimal("VESSI_LYCEON", "Vessi Lyceon"));
    Start();
    TX_Init();
    EXPECT_STREQ(TX_GetString("MENUS_VESSI_LYCEON"), "Vessi Lyceon");
    // There is no reload between the two look-ups: the plain and the decorated form are both
    // stored, and tx_debug picks one at look-up time.
    Cvar_Set("tx_debug", "1");
    EXPECT_STREQ(TX_GetString("MENUS_VESSI_LYCEON"), "[Vessi Lyceon]");
    Cvar_Set("tx_debug", "0");
}

TEST_F(StringFiles, InitWithoutPackagesLoadsNothing) {
    Start();
    // Returning from TX_Init() is part of the check, since a load error would end the process.
    TX_Init();
    EXPECT_STREQ(TX_GetString("MENUS_VESSI_LYCEON"), "");
}

// With `dedicated` set, as at start-up, the load error ends the process with
// a message naming the file and the parse error.
TEST_F(StringFiles, InitEndsOnAMalformedPackage) {
    struct Case {
        const char *name, *text, *message;
    } cases[] = {
        {"malformed line", "VERSION 1\nREFERENCE A\nLANG_ENGLISH \"a\"\nBROKEN\nENDMARKER\n",
         "Unknown keyword at linestart: \"BROKEN\"\n"},
        {"no end marker", "VERSION 1\nREFERENCE A\n", "Truncated file, failed to find \"ENDMARKER\" at file end!"},
        {"empty file", "", "Unable to load \"strings/english/menus.str\"!"},
    };
    for (const Case &c : cases) {
        // Each case overwrites the same path, so the file system is started and shut down once per
        // case.
        Package("strings/english/menus.str", c.text);
        Start();
        // The exit happens in a child process, so the loop goes on to the next case. The matcher
        // searches the child's stderr; a parse error ends in a newline of its own, which puts the
        // closing quote on the next line.
        EXPECT_EXIT(TX_Init(), testing::ExitedWithCode(3),
                    testing::HasSubstr(std::string("TX_Load(): Couldn't load \"strings/english/menus.str\"!\n\n"
                                                   "Error: \"") +
                                       c.message + "\"\n"))
            << c.name;
        FS_Shutdown(ktrue);
    }
}

}  // namespace
}  // namespace corvane_test
