// Shared set-up of the model-system tests: the common runtime, a filesystem
// over a temporary base directory and the model system started over the
// fake import table (tests/support/fake_refimport.h), filled as the server
// fills its own; level starts in the server's order; and a count of the
// files read through the import table.
#pragma once

#include "models/tr_local.h"
#include "models/tr_mdx.h"
#include "tests/collision/cm_fixture.h"
#include "tests/support/capture.h"
#include "tests/support/mdx_writer.h"
#include "tests/support/fake_refimport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace mdltest {

// The model system's exports, as the server keeps them.
inline refapi_s *re;

inline std::vector<std::string> &DiskReads() {
    static std::vector<std::string> reads;
    return reads;
}

inline long CountingReadFile(const char *name, void **buf) {
    DiskReads().push_back(name);
    return FS_ReadFile(name, buf);
}

// Once per process.
inline void Start() {
    static bool started;
    if (started) return;
    started = true;
    cmtest::StartFilesystem();
    Cbuf_Init();
    Com_InitHunkMemory();
    re = corvane_test::StartModelSystem();
    ri->FS_ReadFile = CountingReadFile;
}

// The model system's part of a level start, in the server's order.
inline void NewLevel(const char *map = "level1", ForceReload_e force = eForceReload_NOTHING) {
    Start();
    re->RegisterMedia_LevelLoadBegin(map, force);
    Hunk_Clear();
    re->InitSkins();
    re->InitShaders(ktrue);
    re->SVModelInit();
    DiskReads().clear();
}

inline void WriteFile(const std::string &qpath, const std::string &bytes) {
    cmtest::StartFilesystem();
    std::filesystem::path path = cmtest::BaseDir() + "/base/" + qpath;
    std::filesystem::create_directories(path.parent_path());
    cmtest::WriteGameFile(qpath, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

inline void RemoveFile(const std::string &qpath) { unlink((cmtest::BaseDir() + "/base/" + qpath).c_str()); }

}  // namespace mdltest

using mdltest::re;
