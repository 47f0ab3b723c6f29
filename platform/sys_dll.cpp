// Finding and opening shared-library modules on the search paths.
#include "common/common.h"
#include "common/vm.h"
#include "platform/sys_public.h"

#include <dlfcn.h>

// A null handle is reported and dropped here, so dlclose is not reached with null. The loaders
// below also use this to release a library that lacks a needed entry point.
void Sys_UnloadDll(void *dllHandle) {
    if (!dllHandle) {
        Com_Printf("Sys_UnloadDll(NULL)\n");
        return;
    }
    dlclose(dllHandle);
}

static void *Sys_TryLibrary(const char *path, const char *callerName) {
    // RTLD_NOW resolves the library's undefined symbols during the open, so a missing function
    // fails here, where the search can move on, rather than at a later call.
    void *handle = dlopen(path, RTLD_NOW);
    if (!handle) {
        const char *err = dlerror();
        Com_Printf("%s(%s) failed: \"%s\"\n", callerName, path, err ? err : "");
    }
    return handle;
}

// The filesystem's OS path when it has started, else the parts joined as they are.
static const char *Sys_ModulePath(const char *base, const char *game, const char *filename) {
    // Without the filesystem, a null game becomes an empty part: "/srv", null and "x.so" give
    // "/srv//x.so", which POSIX reads as "/srv/x.so".
    if (com_fileServices.BuildOSPath) return com_fileServices.BuildOSPath(base, game, filename);
    return va("%s/%s/%s", base, game ? game : "", filename);
}

// Groups are the outer loop and paths the inner one, so a directory group is tried on every path
// before the next group starts. With game directory "mod" and paths /h and /b, the order is
// /h/mod, /b/mod, /h/base, /b/base. The first library that opens wins; one that fails to open is
// reported and the search goes on.
void *Sys_LoadDllFromPaths(const char *filename, const char *gamedir, const char **searchPaths,
                           size_t numPaths, uint32_t searchFlags, const char *callerName) {
    static const struct {
        uint32_t bit;
        const char *dir;  // null: the given game directory; "" for the bare path
    } groups[] = {
        {DLL_SEARCH_GAMEDIR, nullptr},
        {DLL_SEARCH_BASE, "base"},
        {DLL_SEARCH_CORVANE, "Corvane"},
        {DLL_SEARCH_BARE, ""},
    };
    for (const auto &group : groups) {
        if (!(searchFlags & group.bit)) continue;
        for (size_t i = 0; i < numPaths; i++) {
            const char *base = searchPaths[i];
            // An empty base would turn the joined path into one starting at the filesystem root,
            // such as "/base/x.so".
            if (!base || !base[0]) continue;
            const char *path;
            // Null and "" differ: null falls through to gamedir, so the pointer is tested before
            // its first character.
            if (group.dir && !group.dir[0])
                path = va("%s/%s", base, filename);
            else
                path = Sys_ModulePath(base, group.dir ? group.dir : gamedir, filename);
            void *handle = Sys_TryLibrary(path, callerName);
            if (handle) return handle;
        }
    }
    return nullptr;
}

// Home, base and cd paths, in search order.
static size_t Sys_GameSearchPaths(const char **paths) {
    // The order decides which copy wins: within a group, a library under fs_homepath hides one
    // under fs_basepath or fs_cdpath. The caller's array needs room for three entries.
    paths[0] = Cvar_VariableString("fs_homepath");
    paths[1] = Cvar_VariableString("fs_basepath");
    paths[2] = Cvar_VariableString("fs_cdpath");
    return 3;
}

// Libraries are never unpacked out of pk3 archives on this platform, so the
// search always runs against the directories.
static void *Sys_LoadModuleLibrary(const char *name, const char *callerName, uint32_t groups) {
    char filename[MAX_OSPATH];
    // The name "qagame" becomes "qagamei386.so".
    Com_sprintf(filename, sizeof(filename), "%si386.so", name);
    const char *paths[3];
    size_t n = Sys_GameSearchPaths(paths);
    return Sys_LoadDllFromPaths(filename, Cvar_VariableString("fs_game"), paths, n, groups,
                                callerName);
}

void *Sys_LoadGameDll(const char *name, getModuleAPIProc *moduleAPI) {
    void *lib = Sys_LoadModuleLibrary(name, "Sys_LoadGameDll", DLL_SEARCH_GAMEDIR | DLL_SEARCH_BASE);
    if (!lib) return nullptr;
    *moduleAPI = (getModuleAPIProc)dlsym(lib, "GetModuleAPI");
    // When no library opened, *moduleAPI is left untouched; past that point it holds the dlsym
    // result, null on failure.
    if (!*moduleAPI) {
        // The text is fetched and printed before the unload, since dlclose can replace what
        // dlerror reports.
        const char *err = dlerror();
        Com_DPrintf("Sys_LoadGameDll(%s) failed to find GetModuleAPI function:\n...%s!\n", name,
                    err ? err : "");
        Sys_UnloadDll(lib);
        return nullptr;
    }
    return lib;
}

void *Sys_LoadLegacyGameDll(const char *name, vmMainProc *vmMain, dllSyscallProc systemcalls) {
    void *lib = Sys_LoadModuleLibrary(name, "Sys_LoadLegacyGameDll",
                                      DLL_SEARCH_GAMEDIR | DLL_SEARCH_BASE);
    if (!lib) return nullptr;
    dllEntryProc dllEntry = (dllEntryProc)dlsym(lib, "dllEntry");
    *vmMain = (vmMainProc)dlsym(lib, "vmMain");
    if (!dllEntry || !*vmMain) {
        const char *err = dlerror();
        Com_DPrintf("Sys_LoadLegacyGameDll(%s) failed to find vmMain function:\n...%s!\n", name,
                    err ? err : "");
        Sys_UnloadDll(lib);
        return nullptr;
    }
    Com_DPrintf("Sys_LoadLegacyGameDll(%s) found vmMain function at 0x%x\n", name,
                (unsigned)(uintptr_t)*vmMain);
    // The module receives its system call pointer here, before the caller gets the handle and can
    // call vmMain.
    dllEntry(systemcalls);
    return lib;
}

void *Sys_LoadSPGameDll(const char *name, void **getGameAPI) {
    void *lib = Sys_LoadModuleLibrary(name, "Sys_LoadSPGameDll",
                                      DLL_SEARCH_GAMEDIR | DLL_SEARCH_BASE | DLL_SEARCH_CORVANE |
                                          DLL_SEARCH_BARE);
    if (!lib) return nullptr;
    *getGameAPI = dlsym(lib, "GetGameAPI");
    if (!*getGameAPI) {
        Sys_UnloadDll(lib);
        return nullptr;
    }
    return lib;
}

void *Sys_LoadDll(const char *name, kboolean useSystemLib) {
    void *handle = nullptr;
    if (useSystemLib) {
        Com_Printf("Trying to load \"%s\"...\n", name);
        // A name without a slash makes dlopen search the system's library directories; the joined
        // paths below contain one and are opened as given.
        handle = Sys_TryLibrary(name, "Sys_LoadDll");
        if (handle) return handle;
    }
    const char *binPath = Sys_BinaryPath();
    if (!binPath || !binPath[0]) binPath = ".";
    Com_Printf("Trying to load \"%s\" from \"%s\"...\n", name, binPath);
    handle = Sys_TryLibrary(va("%s/%s", binPath, name), "Sys_LoadDll");
    if (handle) return handle;
    const char *basePath = Cvar_VariableString("fs_basepath");
    if (basePath[0]) {
        Com_Printf("Trying to load \"%s\" from \"%s\"...\n", name, basePath);
        handle = Sys_TryLibrary(va("%s/%s", basePath, name), "Sys_LoadDll");
    }
    return handle;
}
