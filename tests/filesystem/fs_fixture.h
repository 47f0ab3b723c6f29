// A filesystem test fixture: a generated tree with base, home and cd roots,
// and the filesystem started over it with the cvars a test chooses.
#pragma once

#include "common/common.h"
#include "filesystem/files.h"
#include "filesystem/fs_local.h"
#include "tests/support/dir_tree.h"
#include "tests/support/pk3_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane_test {

// The runtime pieces the filesystem stands on, started once per process.
// As on the server, `dedicated` makes every error end the process.
inline void StartRuntimeForFilesystem() {
    static bool started = false;
    if (started) return;
    started = true;
    Com_InitZoneMemory();
    Cvar_Init();
    Cbuf_Init();
    Cmd_Init();
    Cvar_Get("dedicated", "2", CVAR_INIT);
}

// The filesystem cvars a test chooses.
struct FsOptions {
    std::string game{};
    std::string basegame{};
    bool dirBeforePak = false;
    bool cdPath = true;
};

// Four little-endian bytes, as checksum inputs and journal records hold them.
inline std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[i] = (char)(v >> (8 * i));
    return s;
}

class FsTest : public ::testing::Test {
protected:
    using Options = FsOptions;
    DirTree tree;

    std::string Base() const { return tree.Path("install"); }
    std::string Home() const { return tree.Path("home"); }
    std::string Cd() const { return tree.Path("cd"); }

    void SetUp() override {
        StartRuntimeForFilesystem();
        tree.Mkdir("install/base");
        tree.Mkdir("home/base");
        tree.Mkdir("cd/base");
    }

    void TearDown() override {
        for (int i = 1; i < MAX_FILE_HANDLES && FS_Initialized(); i++)
            if (fsState.handles[i].plain || fsState.handles[i].zip) {
                ADD_FAILURE() << "handle " << i << " left open: " << fsState.handles[i].name;
                FS_FCloseFile(i);
            }
        if (FS_Initialized()) FS_Shutdown(ktrue);
        fsState.numServerPaks = 0;
        fsState.numServerReferencedPaks = 0;
        fsState.reordered = 0;
        fsState.checksumFeed = 0;
    }

    void SetCvars(const Options &o) {
        Cvar_Set("fs_basepath", Base().c_str());
        Cvar_Set("fs_homepath", Home().c_str());
        Cvar_Set("fs_cdpath", o.cdPath ? Cd().c_str() : "");
        Cvar_Set("fs_game", o.game.c_str());
        Cvar_Set("fs_basegame", o.basegame.c_str());
        Cvar_Set("fs_dirbeforepak", o.dirBeforePak ? "1" : "0");
    }

    void Start(const Options &o = Options()) {
        SetCvars(o);
        FS_Startup("base");
    }

    void Restart() {
        FS_Shutdown(kfalse);
        FS_Startup("base");
    }

    // Writes a pk3 under the tree; returns its path.
    std::string Pk3(const std::string &relative, const std::vector<Pk3Member> &members) {
        tree.Mkdir(relative.substr(0, relative.rfind('/')));
        std::string path = tree.Path(relative);
        EXPECT_TRUE(WritePk3(path, members)) << path;
        return path;
    }

    // The whole file through FS_ReadFile, or "<missing>".
    static std::string ReadWhole(const char *qpath) {
        void *buf = nullptr;
        long len = FS_ReadFile(qpath, &buf);
        if (len < 0) return "<missing>";
        std::string s((const char *)buf, len);
        FS_FreeFile(buf);
        return s;
    }
};

}  // namespace corvane_test
