// Shared set-up of the collision tests: a filesystem over a temporary base
// directory, and loading generated maps through it.
#pragma once

#include "collision/cm_local.h"
#include "common/common.h"
#include "filesystem/files.h"
#include "tests/support/bsp_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace cmtest {

// Contents bits the fixtures give their shaders.
constexpr int MONSTERCLIP = 0x20;
constexpr int SOLID = CONTENTFLAG_SOLID;

inline std::string &BaseDir() {
    static std::string dir;
    return dir;
}

// Removes the temporary base directory when the process that made it ends.
// Death tests' children end through exit() too, while the parent still uses
// the directory: only its creator removes it.
struct BaseDirRemover {
    pid_t creator = getpid();
    ~BaseDirRemover() {
        std::error_code ec;
        if (getpid() == creator && !BaseDir().empty()) std::filesystem::remove_all(BaseDir(), ec);
    }
};

// Starts the common runtime and a filesystem whose base path is a fresh
// temporary directory holding base/ and base/maps/. Once per process.
inline void StartFilesystem() {
    if (!BaseDir().empty()) return;
    char tmpl[] = "/tmp/corvane-cm-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    ASSERT_NE(dir, nullptr);
    BaseDir() = dir;
    static BaseDirRemover remover;
    mkdir((BaseDir() + "/base").c_str(), 0755);
    mkdir((BaseDir() + "/base/maps").c_str(), 0755);
    bspw::WriteFile(BaseDir() + "/base/mpdefault.cfg", {'/', '/', '\n'});
    Com_InitZoneMemory();
    Cvar_Init();
    Cmd_Init();
    Cvar_Get("fs_basepath", BaseDir().c_str(), CVAR_INIT);
    Cvar_Get("fs_homepath", BaseDir().c_str(), CVAR_INIT);
    FS_InitFilesystem();
    // As on the running server every error ends the process; the error
    // tests are death tests.
    Cvar_Get("dedicated", "2", CVAR_INIT);
}

inline std::string MapPath(const std::string &name) { return "maps/" + name + ".bsp"; }

inline void WriteGameFile(const std::string &qpath, const std::vector<uint8_t> &bytes) {
    StartFilesystem();
    bspw::WriteFile(BaseDir() + "/base/" + qpath, bytes);
}

// Writes the map and loads it as the main map.
inline void LoadMap(const std::string &name, const std::vector<uint8_t> &bytes,
                    int *checksum = nullptr) {
    WriteGameFile(MapPath(name), bytes);
    CM_ClearMap();
    CM_LoadMap(MapPath(name).c_str(), kfalse, checksum);
}

inline void LoadMapText(const std::string &name, const std::string &desc) {
    LoadMap(name, bspw::WriteBsp(bspw::ParseMapDescription(desc)));
}

// A test body of death tests loads a broken file in a child process and
// expects the load error text.
#define EXPECT_LOAD_ERROR(bytes, text)                                              \
    EXPECT_DEATH(cmtest::LoadMap("broken", (bytes)), ::testing::HasSubstr(text))

}  // namespace cmtest
