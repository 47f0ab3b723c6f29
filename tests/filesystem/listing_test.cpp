// Listings merged over paks and directories, the packed list, the mod list,
// and the exact output of the filesystem commands.
#include "tests/filesystem/fs_fixture.h"

#include "filesystem/textor_interface.h"
#include "tests/support/capture.h"

#include <algorithm>
#include <cstring>

namespace corvane_test {
namespace {

// Checks how files inside pk3 archives and loose files on disk appear in one merged view, both
// through the listing functions and through the console commands that print from it. ListingTest
// builds a small tree with overlapping names at different depths, and its tests start the
// filesystem on that tree and compare results exactly. Two helpers turn the C interfaces into
// values: a file list is copied into strings before it is freed, and a command's printed text is
// captured. The mod list test builds its own tree instead.
std::vector<std::string> List(const char *path, const char *ext) {
    int n = 0;
    char **list = FS_ListFiles(path, ext, &n);
    std::vector<std::string> out;
    for (int i = 0; i < n; i++) out.push_back(list[i]);
    FS_FreeFileList(list);
    return out;
}

std::string RunCommand(const char *command) {
    PrintCapture capture;
    Cmd_ExecuteString(command);
    return capture.text();
}

class ListingTest : public FsTest {
protected:
    void SetUp() override {
        FsTest::SetUp();
        // Names are picked for edge cases: maps/foo.bsp is in both paks, deep.bsp lies too deep to
        // be listed, and mapsx merely shares a prefix with maps. The path command test relies on
        // the member counts, 5 here and 2 in b.pk3.
        Pk3("install/base/a.pk3", {{"maps/foo.bsp", "1", false},
                                   {"maps/sub/foo.bsp", "2", false},
                                   {"maps/a/b/deep.bsp", "3", false},
                                   {"mapsx/y.bsp", "4", false},
                                   {"maps/readme.txt", "5", false}});
        Pk3("install/base/b.pk3", {{"maps/foo.bsp", "again", false}, {"maps/ffa_one.bsp", "6", true}});
        tree.Write("install/base/maps/loose.BSP", "7");
        tree.Write("install/base/maps/ffa_two.bsp", "8");
    }
};

TEST_F(ListingTest, ListsTwoLevelsDownMergedWithoutDuplicates) {
    Start();
    // b.pk3 first, then a.pk3, then the directory (in the platform's order).
    std::vector<std::string> names = List("maps", ".bsp");
    // Must be an ASSERT: the next line forms begin() + 4, which needs at least four names.
    ASSERT_EQ(names.size(), 6u);
    std::sort(names.begin() + 4, names.end());
    // "/y.bsp" comes from mapsx/y.bsp: "maps" matches as a plain prefix, and its 4 characters plus
    // one for a separator are cut off the front.
    EXPECT_EQ(names, (std::vector<std::string>{"foo.bsp", "ffa_one.bsp", "sub/foo.bsp", "/y.bsp", "ffa_two.bsp",
                                               "loose.BSP"}));
    // A trailing slash on the directory and an extension without its dot are accepted too.
    EXPECT_EQ(List("maps/", "txt"), (std::vector<std::string>{"readme.txt"}));
    EXPECT_TRUE(List("nothing", ".bsp").empty());
    int n = 7;
    EXPECT_EQ(FS_ListFiles(nullptr, ".bsp", &n), nullptr);
    EXPECT_EQ(n, 0);
}

TEST_F(ListingTest, PackedListStopsAtTheFirstNameThatDoesNotFit) {
    Start();
    char buf[45];
    // Names are packed back to back, each with its terminator: 8 + 12 + 12 + 7 = 39 bytes, leaving
    // 6 of the 45.
    int n = FS_GetFileList("maps", ".bsp", buf, sizeof(buf));
    EXPECT_EQ(n, 4);  // 39 bytes used; a loose name needs at least 10 + 1 more
    EXPECT_EQ(std::string(buf, 39), std::string("foo.bsp\0ffa_one.bsp\0sub/foo.bsp\0/y.bsp\0", 39));
    // "foo.bsp" with its terminator is exactly 8 bytes, yet it is refused: a name needs one byte
    // to spare. The buffer still ends up as an empty string.
    EXPECT_EQ(FS_GetFileList("maps", ".bsp", buf, 8), 0);
    EXPECT_EQ(buf[0], 0);
}

TEST_F(ListingTest, DirCommandOutput) {
    Start();
    // With no extension given, the header keeps the space that would precede it.
    EXPECT_EQ(RunCommand("dir maps/sub"), "Directory of maps/sub \n---------------\nfoo.bsp\n");
    EXPECT_EQ(RunCommand("dir maps/sub .txt"), "Directory of maps/sub .txt\n---------------\n");
    EXPECT_EQ(RunCommand("dir maps/sub .bsp"), "Directory of maps/sub .bsp\n---------------\nfoo.bsp\n");
    EXPECT_EQ(RunCommand("dir"), "usage: dir <directory> [extension]\n");
    EXPECT_EQ(RunCommand("dir a b c"), "usage: dir <directory> [extension]\n");
}

TEST_F(ListingTest, FdirCommandOutputIsSortedWithForwardSlashes) {
    Start();
    // The * also matches across the slash, so the filter applies to the whole path, for packed and
    // loose files alike.
    EXPECT_EQ(RunCommand("fdir *ffa*.bsp"), "---------------\nmaps/ffa_one.bsp\nmaps/ffa_two.bsp\n2 files listed\n");
    EXPECT_EQ(RunCommand("fdir"), "usage: fdir <filter>\nexample: fdir *ffa*.bsp\n");
}

TEST_F(ListingTest, WhichNamesTheFirstSourceEvenWhenThePureListHidesIt) {
    Start();
    std::string a = tree.Path("install/base/a.pk3"), b = tree.Path("install/base/b.pk3");
    EXPECT_EQ(RunCommand("which maps/foo.bsp"), "File \"maps/foo.bsp\" found in \"" + b + "\"\n");
    // The leading slash is dropped and the lookup ignores case, but the message echoes the name as
    // typed.
    EXPECT_EQ(RunCommand("which /MAPS/sub/foo.bsp"), "File \"MAPS/sub/foo.bsp\" found in \"" + a + "\"\n");
    EXPECT_EQ(RunCommand("which maps/loose.BSP"),
              "File \"maps/loose.BSP\" found at \"" + tree.Path("install/base") + "\"\n");
    EXPECT_EQ(RunCommand("which maps/none.bsp"), "File not found: \"maps/none.bsp\"\n");
    // A path containing ".." prints nothing at all, not even the not-found message.
    EXPECT_EQ(RunCommand("which ../install/base/a.pk3"), "");
    EXPECT_EQ(RunCommand("which"), "Usage: which <file>\n");

    // The restart applies the list; as neither pak has checksum 1, reads from both are refused
    // while the command still names b.pk3.
    FS_PureServerSetLoadedPaks("1 ", "");  // no pak on the list
    Restart();
    EXPECT_EQ(ReadWhole("maps/foo.bsp"), "<missing>");
    EXPECT_EQ(RunCommand("which maps/foo.bsp"), "File \"maps/foo.bsp\" found in \"" + b + "\"\n");
}

TEST_F(ListingTest, PathCommandListsEntriesPurityAndOpenHandles) {
    Start({.cdPath = false});
    fileHandle_t f;
    FS_FOpenFileRead("maps/ffa_one.bsp", &f, kfalse);
    // Directories print as root plus "/base" and paks with their file count, in search order; the
    // open handles follow after a blank line, so f must stay open until the command has run.
    std::string expected = "Current search path:\n" + tree.Path("home") + "/base\n" + tree.Path("install/base/b.pk3") +
                           " (2 files)\n" + tree.Path("install/base/a.pk3") + " (5 files)\n" +
                           tree.Path("install") + "/base\n\nhandle 1: maps/ffa_one.bsp\n";
    EXPECT_EQ(RunCommand("path"), expected);
    FS_FCloseFile(f);
}

TEST_F(ListingTest, TouchFileReferencesThePakItOpens) {
    Start();
    EXPECT_STREQ(FS_ReferencedPakNames(), "");
    Cmd_ExecuteString("touchFile maps/sub/foo.bsp");
    EXPECT_STREQ(FS_ReferencedPakNames(), "base/a");
    EXPECT_EQ(RunCommand("touchFile"), "Usage: touchFile <file>\n");
}

TEST_F(ListingTest, CompletionSortsAndStripsExtensions) {
    Start();
    // Static because the callback is a lambda without captures, which can still reach static
    // storage; it is cleared in case the test runs more than once in a process.
    static std::vector<std::string> seen;
    seen.clear();
    FS_FilenameCompletion("maps", "bsp", ktrue, [](const char *s) { seen.push_back(s); }, kfalse);
    // "/y" sorts first because '/' precedes the letters in ASCII.
    EXPECT_EQ(seen, (std::vector<std::string>{"/y", "ffa_one", "ffa_two", "foo", "loose", "sub/foo"}));
}

TEST_F(FsTest, ModListHasDirectoriesWithPaksAndTheirDescriptions) {
    Pk3("install/base/a.pk3", {});
    Pk3("install/zmod/z.pk3", {});
    // Longer than the 48 characters the mod list keeps of a description.
    tree.Write("install/zmod/description.txt", std::string(60, 'd'));
    Pk3("home/homemod/h.pk3", {});
    tree.Write("install/nopaks/readme.txt", "no pk3 here");
    Pk3("install/.hidden/x.pk3", {});
    Start();

    char buf[1024];
    int n = FS_GetModList(buf, sizeof(buf));
    std::vector<std::string> pairs;
    // Counts strings, two per mod, rather than stopping at an empty one, because the base game's
    // name is itself empty.
    for (const char *p = buf; (int)pairs.size() < 2 * n; p += strlen(p) + 1) pairs.push_back(p);
    // The base game pairs an empty name with a localized title, and homemod, which has no
    // description file, repeats its name. The directory without paks and the hidden one are left
    // out.
    std::vector<std::string> expected = {"", TX_GetString("MENUS_VESSI_LYCEON"), "homemod", "homemod", "zmod",
                                         std::string(48, 'd')};
    // Order follows the directory listings (home, then base); compare as a set of pairs.
    ASSERT_EQ(n, 3);
    std::vector<std::pair<std::string, std::string>> got, want;
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) got.push_back({pairs[i], pairs[i + 1]});
    for (size_t i = 0; i + 1 < expected.size(); i += 2) want.push_back({expected[i], expected[i + 1]});
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);

    char packed[1024];
    // The special path "$MODLIST" makes the ordinary list call return the mod list, with the same
    // count.
    EXPECT_EQ(FS_GetFileList("$MODLIST", "", packed, sizeof(packed)), 3);
}

}  // namespace
}  // namespace corvane_test
