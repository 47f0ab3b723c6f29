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
    Pk3("install/base/good.pk3", {{"f.txt", "good", true}});
    Start();
    EXPECT_EQ(ReadWhole("f.txt"), "good");
    EXPECT_STREQ(FS_LoadedPakNames(), "good");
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

}  // namespace
}  // namespace corvane_test
