// A model import table for tests that run the model system without the
// server: every slot the server fills, filled from the libraries below the
// model system (the common runtime, the filesystem, the collision model and
// its cached map), with no game module (no shared block, no current module);
// and the start of the model system over it, with the memory hooks the
// server would register. Header-only: only tests that link the model library include it.
//
// Prints reach Com_Printf with the server's marks (a developer print "^1"
// and only under "developer", a warning "^3"), so a PrintCapture sees what a
// running server would print.
#pragma once

#include "collision/cm_public.h"
#include "common/common.h"
#include "filesystem/files.h"
#include "filesystem/textor_interface.h"
#include "models/tr_public.h"
#include "platform/sys_public.h"

namespace corvane_test {

// The server's own import slots, as a test without the server has them: the
// console print, no shared block and no current module, the cached map image of
// the collision model, and the process's vertex scratch heap.
struct FakeRefServer {
    static constexpr auto Printf = R_ConsolePrintf;
    static char *GetSharedMemory(void) { return nullptr; }
    static vm_s *GetCurrentVM(void) { return nullptr; }
    static constexpr auto CM_GetCachedMapDiskImage = CM_CachedMapImage;
    static constexpr auto CM_SetCachedMapDiskImage = CM_SetCachedMapImage;
    static constexpr auto CM_SetUsingCache = CM_SetUsingCachedMapImage;
    static constexpr auto GetM2VertSpaceServer = M2_VertSpaceSingleton;
};

// The table the server's start-up fills, filled from the same list.
inline refimport_s FakeRefImports() {
    refimport_s r;
    RefImports_Fill<FakeRefServer>(r);
    return r;
}

// The model system started over the fake table (kept for the process), and
// the hooks the server registers: the out-of-memory retry releases unused
// cached models, every hunk clear forgets the records that lived on it.
// Needs the common runtime and a filesystem; once per process.
inline refapi_s *StartModelSystem() {
    static refimport_s imports = FakeRefImports();
    static refapi_s *exports = GetRefAPI(REF_API_VERSION, &imports);
    Z_AddReleaseHook([] { return exports->RegisterModels_LevelLoadEnd(ktrue); });
    Hunk_AddClearHook(HUNK_CLEAR_AFTER_FREE, [] { exports->HunkClearCrap(); });
    return exports;
}

}  // namespace corvane_test
