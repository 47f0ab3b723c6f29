// Copying, renaming and removing under the home path, with the refusals of
// the writers.
#include "tests/filesystem/fs_fixture.h"

namespace corvane_test {
namespace {

// Exercises the calls that copy, rename and delete files, checking the result on disk after each.
// Game-relative names resolve under the home path's current game directory, while the copy takes
// full paths. Refusals that end the process run in a child through EXPECT_EXIT, so the parent can
// go on and inspect the same tree afterwards.
TEST_F(FsTest, HomeRmdirRemovesATreeUnderTheHomeGameDirectory) {
    tree.Write("home/mod/demos/auto/a.dm_26", "a");
    tree.Write("home/mod/demos/auto/sub/b.dm_26", "b");
    tree.Write("home/mod/demos/keep.dm_26", "k");
    Start({.game = "mod"});
    FS_HomeRmdir("demos/auto", ktrue);
    EXPECT_FALSE(tree.Exists("home/mod/demos/auto"));
    EXPECT_TRUE(tree.Exists("home/mod/demos/keep.dm_26"));
    // Without recursion only an empty directory goes.
    FS_HomeRmdir("demos", kfalse);
    EXPECT_TRUE(tree.Exists("home/mod/demos/keep.dm_26"));
}

TEST_F(FsTest, RemovalsRefusePaksAndSharedLibraries) {
    tree.Write("home/base/dir/x.pk3", "pak");
    Start();
    EXPECT_EXIT(FS_HomeRemove("dir/x.pk3"), ::testing::ExitedWithCode(3),
                "FS_HomeRemove: Not allowed to manipulate 'dir/x.pk3' due to pk3 extension");
    // The recursive removal reaches x.pk3 inside the directory and stops there with the same kind
    // of refusal.
    EXPECT_EXIT(FS_HomeRmdir("dir", ktrue), ::testing::ExitedWithCode(3), "FS_Remove: Not allowed to manipulate");
    // Neither file exists; the target's extension alone is enough to refuse.
    EXPECT_EXIT(FS_Rename("dir/a.cfg", "dir/a.so"), ::testing::ExitedWithCode(3), "FS_Rename: Not allowed");
    // The children worked on this same tree, so the pak's survival shows nothing was deleted
    // before the exits.
    EXPECT_TRUE(tree.Exists("home/base/dir/x.pk3"));
}

TEST_F(FsTest, RenameMovesWithinTheHomeGameDirectory) {
    tree.Write("home/base/old.cfg", "cfg");
    tree.Write("home/srv.txt", "srv");
    Start();
    // The target directory is missing, so rename fails and a copy moves it.
    EXPECT_EQ(FS_Rename("old.cfg", "new/renamed.cfg"), 0);
    EXPECT_EQ(tree.Read("home/base/new/renamed.cfg"), "cfg");
    EXPECT_FALSE(tree.Exists("home/base/old.cfg"));
    // The SV variant resolves names against the home root itself, not the game directory.
    EXPECT_EQ(FS_SV_Rename("srv.txt", "srv2.txt", ktrue), 0);
    EXPECT_EQ(tree.Read("home/srv2.txt"), "srv");
}

TEST_F(FsTest, CopyFileCreatesDirectoriesAndSkipsJournalsAndRelativeTargets) {
    std::string from = tree.Write("home/base/a.cfg", "copied");
    tree.Write("home/base/journal.dat", "events");
    Start();
    FS_CopyFile(from.c_str(), tree.Path("home/base/x/y/a.cfg").c_str());
    EXPECT_EQ(tree.Read("home/base/x/y/a.cfg"), "copied");
    FS_CopyFile(tree.Path("home/base/journal.dat").c_str(), tree.Path("home/j.dat").c_str());
    EXPECT_FALSE(tree.Exists("home/j.dat"));
    // Without the refusal this target would resolve to escaped.cfg at the root of the test tree,
    // outside home.
    FS_CopyFile(from.c_str(), tree.Path("home/base/../../escaped.cfg").c_str());
    EXPECT_FALSE(tree.Exists("escaped.cfg"));
    // A missing source must not leave an empty target behind.
    FS_CopyFile(tree.Path("home/base/none.cfg").c_str(), tree.Path("home/base/z.cfg").c_str());
    EXPECT_FALSE(tree.Exists("home/base/z.cfg"));
}

}  // namespace
}  // namespace corvane_test
