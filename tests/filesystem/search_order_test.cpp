// Search order across the cd, base and home roots, fs_basegame, fs_game and
// fs_dirbeforepak; start-up's requirement of "mpdefault.cfg".
#include "tests/filesystem/fs_fixture.h"

#include <cstdio>

namespace corvane_test {
namespace {

// One place that can hold "probe.txt": a pk3 in a game directory, or the
// loose file. Its contents name the place.
struct Source {
    std::string relative;  // the pk3 or the loose file, under the tree
    bool pak;
};

class SearchOrderTest : public FsTest {
protected:
    void Create(const Source &s) {
        if (s.pak) Pk3(s.relative, {{"probe.txt", s.relative, true}});
        else tree.Write(s.relative, s.relative);
    }

    // Creates every source, then removes them from the front one by one:
    // each time the file must come from the next one.
    void ExpectOrder(const Options &o, const std::vector<Source> &order) {
        for (const Source &s : order) Create(s);
        Start(o);
        for (size_t i = 0; i < order.size(); i++) {
            EXPECT_EQ(ReadWhole("probe.txt"), order[i].relative) << "position " << i;
            std::remove(tree.Path(order[i].relative).c_str());
            Restart();
        }
        EXPECT_EQ(ReadWhole("probe.txt"), "<missing>");
    }
};

TEST_F(SearchOrderTest, GameBeforeBaseAndHomeBeforeBaseBeforeCdPaksBeforeDirectory) {
    ExpectOrder({.game = "mod"}, {
        {"home/mod/zz.pk3", true},
        {"home/mod/probe.txt", false},
        {"install/mod/b.pk3", true},
        {"install/mod/A.pk3", true},  // names sort with case folded: A before b
        {"install/mod/probe.txt", false},
        {"cd/mod/x.pk3", true},
        {"cd/mod/probe.txt", false},
        {"home/base/h.pk3", true},
        {"home/base/probe.txt", false},
        {"install/base/z1.pk3", true},
        {"install/base/probe.txt", false},
        {"cd/base/c.pk3", true},
        {"cd/base/probe.txt", false},
    });
}

TEST_F(SearchOrderTest, DirBeforePakPutsEachDirectoryAheadOfItsPaks) {
    ExpectOrder({.game = "mod", .dirBeforePak = true}, {
        {"install/mod/probe.txt", false},
        {"install/mod/b.pk3", true},
        {"install/mod/a.pk3", true},
        {"install/base/probe.txt", false},
        {"install/base/B.pk3", true},
        {"install/base/a.pk3", true},
    });
}

TEST_F(SearchOrderTest, BaseGameSitsBetweenGameAndBase) {
    ExpectOrder({.game = "mod", .basegame = "core"}, {
        {"install/mod/probe.txt", false},
        {"install/core/p.pk3", true},
        {"install/core/probe.txt", false},
        {"install/base/probe.txt", false},
    });
}

TEST_F(FsTest, PathsAndNamesCompareWithCaseAndSeparatorsFolded) {
    Pk3("install/base/p.pk3", {{"Maps/X.bsp", "bsp", false}, {"x.tar.gz", "tgz", true}});
    Start();
    // Member names are stored lower-cased; any case and separator finds them.
    EXPECT_EQ(ReadWhole("maps/x.bsp"), "bsp");
    EXPECT_EQ(ReadWhole("MAPS\\x.BSP"), "bsp");
    EXPECT_EQ(ReadWhole("/maps/x.bsp"), "bsp");
    EXPECT_EQ(ReadWhole("x.tar.gz"), "tgz");
    EXPECT_EQ(ReadWhole("x.tar.gy"), "<missing>");
    EXPECT_EQ(FS_FilenameCompare("maps:a\\B", "MAPS/A/b"), 0);
    EXPECT_EQ(FS_FilenameCompare("maps/a", "maps/b"), 1);
}

TEST_F(FsTest, DamagedArchivesAreSkippedSilently) {
    tree.Write("install/base/broken.pk3", "PK\x03\x04 not really a zip");
    tree.Write("install/base/empty.pk3", "");
    std::string whole = tree.Read(Pk3("install/base/cut.pk3", {{"f.txt", "cut", true}}).substr(tree.root().size() + 1));
    tree.Write("install/base/cut.pk3", whole.substr(0, whole.size() / 2));  // no central directory
    Pk3("install/base/good.pk3", {{"f.txt", "good", true}});
    Start();
    EXPECT_EQ(ReadWhole("f.txt"), "good");
    EXPECT_STREQ(FS_LoadedPakNames(), "good");
}

// Regression: member names of 256 bytes or more were read unterminated into
// the loader's name buffer. They are cut at 255 bytes; the rest of the pak
// loads as usual.
TEST_F(FsTest, OverlongMemberNamesAreCutNotOverrun) {
    std::string longName = "maps/" + std::string(300, 'n') + ".bsp";
    Pk3("install/base/long.pk3", {{longName, "long", false}, {"maps/short.bsp", "short", false}});
    Start();
    EXPECT_EQ(ReadWhole("maps/short.bsp"), "short");
    EXPECT_EQ(ReadWhole(longName.substr(0, 255).c_str()), "long");
    int n = 0;
    char **list = FS_ListFiles("maps", "", &n);
    EXPECT_EQ(n, 2);
    FS_FreeFileList(list);
}

TEST_F(FsTest, FsGameNamedBaseIsClearedAtFirstStartUp) {
    tree.Write("install/base/mpdefault.cfg", "// defaults\n");
    SetCvars({.game = "BASE"});
    FS_InitFilesystem();
    EXPECT_STREQ(Cvar_VariableString("fs_game"), "");
    EXPECT_STREQ(FS_GetCurrentGameDir(), "base");
    EXPECT_STREQ(FS_GetCurrentGameDir(true), "");
}

TEST_F(FsTest, DefaultConfigInsideAPk3SatisfiesStartUp) {
    Pk3("install/base/assets.pk3", {{"mpdefault.cfg", "set x 1\n", true}});
    SetCvars({});
    FS_InitFilesystem();
    EXPECT_EQ(ReadWhole("mpdefault.cfg"), "set x 1\n");
}

TEST_F(FsTest, MissingDefaultConfigEndsStartUp) {
    SetCvars({});
    EXPECT_EXIT(FS_InitFilesystem(), ::testing::ExitedWithCode(3), "Couldn't load mpdefault.cfg");
}

TEST_F(FsTest, RestartIntoAFolderWithoutDefaultConfigRestoresTheLastValidTree) {
    tree.Write("install/base/mpdefault.cfg", "// defaults\n");
    SetCvars({});
    FS_InitFilesystem();
    Cvar_Set("fs_basepath", tree.Mkdir("nowhere").c_str());
    EXPECT_EXIT(
        {
            FS_Restart(7);
        },
        ::testing::ExitedWithCode(3), "Invalid game folder");
}

// Regression: a directory whose name looks like a file used to be opened as
// one, and reading it overflowed the length. It is not a file: the search
// goes on to the next place that has one, or finds nothing.
TEST_F(FsTest, DirectoryNamedLikeAFileIsNotAFile) {
    tree.Mkdir("home/base/probe.cfg");
    Start();
    EXPECT_EQ(ReadWhole("probe.cfg"), "<missing>");
    tree.Write("install/base/probe.cfg", "from base");
    Restart();
    EXPECT_EQ(ReadWhole("probe.cfg"), "from base");
    fileHandle_t f = 0;
    EXPECT_EQ(FS_SV_FOpenFileRead("base/probe.cfg", &f), 9);
    if (f) FS_FCloseFile(f);
}

}  // namespace
}  // namespace corvane_test
