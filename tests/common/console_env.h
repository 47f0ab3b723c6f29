// The runtime pieces the console-language tests stand on (zone, cvars,
// command buffer, commands), started once per test program; and the same
// over a filesystem rooted in a generated tree.
#pragma once

#include "common/common.h"
#include "filesystem/files.h"
#include "tests/support/dir_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvane_test {

class ConsoleEnv : public testing::Environment {
public:
    void SetUp() override {
        Com_InitZoneMemory();
        Cvar_Init();
        Cbuf_Init();
        Cmd_Init();
    }
};

// The console runtime with the filesystem started over a fresh tree that is
// both fs_basepath and fs_homepath; its "base" holds the given files.
class FilesystemConsoleEnv : public ConsoleEnv {
public:
    explicit FilesystemConsoleEnv(std::vector<std::string> baseFiles) : baseFiles_(std::move(baseFiles)) {}
    void SetUp() override {
        tree_ = std::make_unique<DirTree>();
        tree_->Mkdir("base");
        for (const std::string &name : baseFiles_) tree_->Write("base/" + name, "// file\n");
        ConsoleEnv::SetUp();
        Cvar_User_Set("fs_basepath", tree_->root().c_str());
        Cvar_User_Set("fs_homepath", tree_->root().c_str());
        FS_InitFilesystem();
    }
    void TearDown() override {
        FS_Shutdown(ktrue);
        tree_.reset();
    }
    const DirTree &tree() const { return *tree_; }

private:
    std::vector<std::string> baseFiles_;
    std::unique_ptr<DirTree> tree_;
};

}  // namespace corvane_test
