// Module loading and calls into a loaded shared-library module.
//
// Modules share the process's address space: pointers and ints pass through
// unchanged. currentVM names the module whose code is running; after the
// first top-level call it keeps naming that module (see VM_Call).
#pragma once

#include "common/k_shared.h"
#include "common/cvar.h"

// A legacy module's single entry: command number and 12 int32 arguments.
typedef intptr_t (*vmMainProc)(int command, int arg0, int arg1, int arg2, int arg3, int arg4,
                               int arg5, int arg6, int arg7, int arg8, int arg9, int arg10,
                               int arg11);
// Receives an old-style module's calls: a pointer to its int32 argument list
// whose first element is the call number.
typedef intptr_t (*vmSyscallHandler)(intptr_t *args);
// The function handed to a legacy module's dllEntry.
typedef intptr_t (*dllSyscallProc)(intptr_t callNum, ...);
typedef void (*dllEntryProc)(dllSyscallProc syscallptr);
// A table-interface module's entry: version and import table in, export table out.
typedef void *(*getModuleAPIProc)(int apiVersion, void *imports);

struct vm_s {
    vmSlots_e slot;
    char name[64];
    void *dllHandle;
    kboolean legacy;
    getModuleAPIProc GetModuleAPI;
    vmMainProc main;
    vmSyscallHandler syscall;
};
typedef vm_s vm_t;

extern vm_s *currentVM;
// Module file stems ("<stem>i386.so") and the names messages give each slot.
inline constexpr const char *vmNames[MAX_VM] = {"zumpgame", "cgame", "ui"};
inline constexpr const char *vmStrs[MAX_VM] = {"GameVM", "CGameVM", "UIVM"};

void VM_Init(void);
vm_s *VM_Create(vmSlots_e vmSlot);
vm_s *VM_CreateLegacy(vmSlots_e vmSlot, vmSyscallHandler systemCalls);
vm_s *VM_Restart(vm_s *vm);
void VM_Free(vm_s *vm);
void VM_Clear(void);
intptr_t VM_Call(vm_s *vm, int callNum, int arg0 = 0, int arg1 = 0, int arg2 = 0, int arg3 = 0,
                 int arg4 = 0, int arg5 = 0, int arg6 = 0, int arg7 = 0, int arg8 = 0,
                 int arg9 = 0, int arg10 = 0, int arg11 = 0);
intptr_t VM_DllSyscall(intptr_t callNum, ...);
void *VM_ArgPtr(intptr_t intValue);
void *VM_ExplicitArgPtr(vm_s *vm, intptr_t intValue);
float _vmf(intptr_t x);
void VM_Shifted_Alloc(void **ptr, int size);
void VM_Shifted_Free(void **ptr);

// Sets currentVM to a module for the duration of a scope; restores the
// previous one on exit (also when an exception unwinds) only when one was set.
class VMSwap {
public:
    explicit VMSwap(vm_s *vm) : oldVM(currentVM) { currentVM = vm; }
    ~VMSwap() {
        if (oldVM) currentVM = oldVM;
    }
    VMSwap(const VMSwap &) = delete;
    VMSwap &operator=(const VMSwap &) = delete;

private:
    vm_s *oldVM;
};

// ---- platform loaders ----
void *Sys_LoadGameDll(const char *name, getModuleAPIProc *moduleAPI);
void *Sys_LoadLegacyGameDll(const char *name, vmMainProc *vmMain, dllSyscallProc systemcalls);
void *Sys_LoadSPGameDll(const char *name, void **getGameAPI);
void *Sys_LoadDll(const char *name, kboolean useSystemLib);
void Sys_UnloadDll(void *dllHandle);
void *Sys_LoadDllFromPaths(const char *filename, const char *gamedir, const char **searchPaths,
                           size_t numPaths, uint32_t searchFlags, const char *callerName);

// Search groups of Sys_LoadDllFromPaths.
enum : uint32_t {
    DLL_SEARCH_GAMEDIR = 1,   // <path>/<game directory>/<file>
    DLL_SEARCH_BASE = 2,      // <path>/base/<file>
    DLL_SEARCH_CORVANE = 4,   // <path>/Corvane/<file>
    DLL_SEARCH_BARE = 8,      // <path>/<file>
};
