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

#include <cstdarg>
#include <cstdio>

namespace corvane_test {

inline void FakeRefPrintf(int printLevel, const char *fmt, ...) {
    char msg[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof(msg), fmt, ap);
    va_end(ap);
    switch (printLevel) {
    case 0: Com_Printf("%s", msg); break;
    case 1: Com_DPrintf("^1%s", msg); break;
    case 2: Com_Printf("^3%s", msg); break;
    default: break;
    }
}

// The table the server's start-up fills, filled by name.
inline refimport_s FakeRefImports() {
    refimport_s r = {};
    r.Printf = FakeRefPrintf;
    r.Error = Com_Error;
    r.OPrintf = Com_OPrintf;
    r.Milliseconds = Sys_Milliseconds2;
    r.Hunk_AllocateTempMemory = Hunk_AllocateTempMemory;
    r.Hunk_FreeTempMemory = Hunk_FreeTempMemory;
    r.Hunk_Alloc = Hunk_Alloc;
    r.Hunk_MemoryRemaining = Hunk_MemoryRemaining;
    r.Malloc = Z_Malloc;
    r.Free = Z_Free;
    r.Z_MemSize = Z_MemSize;
    r.Z_MorphMallocTag = Z_MorphMallocTag;
    r.Cmd_ExecuteString = Cmd_ExecuteString;
    r.Cmd_Argc = Cmd_Argc;
    r.Cmd_Argv = Cmd_Argv;
    r.Cmd_ArgsBuffer = Cmd_ArgsBuffer;
    r.Cmd_AddCommand = Cmd_AddCommand;
    r.Cmd_RemoveCommand = Cmd_RemoveCommand;
    r.Cvar_Set = Cvar_Set;
    r.Cvar_Get = Cvar_Get;
    r.Cvar_VariableStringBuffer = Cvar_VariableStringBuffer;
    r.Cvar_VariableString = Cvar_VariableString;
    r.Cvar_VariableValue = Cvar_VariableValue;
    r.Cvar_VariableIntegerValue = Cvar_VariableIntegerValue;
    r.LowPhysicalMemory = Sys_LowPhysicalMemory;
    r.SE_GetString = static_cast<const char *(*)(const char *)>(TX_GetString);
    r.FS_FreeFile = FS_FreeFile;
    r.FS_FreeFileList = FS_FreeFileList;
    r.FS_Read = FS_Read;
    r.FS_ReadFile = FS_ReadFile;
    r.FS_FCloseFile = FS_FCloseFile;
    r.FS_FOpenFileRead = FS_FOpenFileRead;
    r.FS_FOpenFileWrite = FS_FOpenFileWrite;
    r.FS_FOpenFileByMode = FS_FOpenFileByMode;
    r.FS_FileExists = FS_FileExists;
    r.FS_FileIsInPAK = FS_FileIsInPAK;
    r.FS_ListFiles = FS_ListFiles;
    r.FS_Write = FS_Write;
    r.FS_WriteFile = FS_WriteFile;
    r.CM_BoxTrace = CM_BoxTrace;
    r.CM_DrawDebugSurface = CM_DrawDebugSurface;
    r.CM_ClusterPVS = CM_ClusterPVS;
    r.CM_LeafArea = CM_LeafArea;
    r.CM_LeafCluster = CM_LeafCluster;
    r.CM_PointLeafnum = CM_PointLeafnum;
    r.CM_PointContents = CM_PointContents;
    r.Com_TheHunkMarkHasBeenMade = Com_TheHunkMarkHasBeenMade;
    r.GetSharedMemory = []() -> char * { return nullptr; };
    r.GetCurrentVM = []() -> vm_s * { return nullptr; };
    r.CM_GetCachedMapDiskImage = [] { return cm_cachedMapImage; };
    r.CM_SetCachedMapDiskImage = [](void *ptr) { cm_cachedMapImage = ptr; };
    r.CM_SetUsingCache = [](kboolean usingCache) { cm_usingCachedMapImage = usingCache; };
    r.GetM2VertSpaceServer = M2_VertSpaceSingleton;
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
