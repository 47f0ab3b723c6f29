// The module table: creating, calling and freeing loaded modules.
#include "common/vm.h"
#include "common/common.h"

#include <cstring>

vm_s *currentVM = nullptr;
static vm_s *vmTable[MAX_VM];

void VM_Init(void) { memset(vmTable, 0, sizeof(vmTable)); }

static kboolean VM_LoadDll(vm_s *vm) {
    if (vm->legacy) {
        vm->dllHandle = Sys_LoadLegacyGameDll(vm->name, &vm->main, VM_DllSyscall);
        return vm->dllHandle != nullptr;
    }
    vm->dllHandle = Sys_LoadGameDll(vm->name, &vm->GetModuleAPI);
    return vm->dllHandle != nullptr;
}

static vm_s *VM_CreateSlot(vmSlots_e vmSlot, kboolean legacy, vmSyscallHandler systemCalls) {
    if (vmSlot < 0 || vmSlot >= MAX_VM) Com_Error(ERROR_FATAL, "VM_Create: bad slot %d", vmSlot);
    if (vmTable[vmSlot]) return vmTable[vmSlot];

    vm_s *vm = (vm_s *)Z_Malloc(sizeof(vm_s), TAG_VM, ktrue);
    vm->legacy = legacy;
    vmTable[vmSlot] = vm;
    vm->slot = vmSlot;
    K_strncpyz(vm->name, vmNames[vmSlot], sizeof(vm->name));
    if (legacy) vm->syscall = systemCalls;

    const char *caller = legacy ? "VM_CreateLegacy" : "VM_Create";
    if (!VM_LoadDll(vm)) {
        VM_Free(vm);
        Com_Printf("%s: %si386.so failed!\n", caller, vmNames[vmSlot]);
        return nullptr;
    }
    if (comCvars.developer && comCvars.developer->integer) {
        if (legacy)
            Com_Printf("%s: %si386.so succeeded [0x%x]\n", caller, vm->name,
                       (unsigned)(uintptr_t)vm->dllHandle);
        else
            Com_Printf("%s: %si386.so succeeded [0x%x+0x%x]\n", caller, vm->name,
                       (unsigned)(uintptr_t)vm->dllHandle,
                       (unsigned)((uintptr_t)vm->GetModuleAPI - (uintptr_t)vm->dllHandle));
    } else {
        Com_Printf("%s: %si386.so succeeded\n", caller, vm->name);
    }
    return vm;
}

vm_s *VM_Create(vmSlots_e vmSlot) { return VM_CreateSlot(vmSlot, kfalse, nullptr); }

vm_s *VM_CreateLegacy(vmSlots_e vmSlot, vmSyscallHandler systemCalls) {
    if (!systemCalls) Com_Error(ERROR_FATAL, "VM_CreateLegacy: bad parms");
    return VM_CreateSlot(vmSlot, ktrue, systemCalls);
}

vm_s *VM_Restart(vm_s *vm) {
    if (!vm) return nullptr;
    vmSlots_e slot = vm->slot;
    kboolean legacy = vm->legacy;
    vmSyscallHandler handler = vm->syscall;
    VM_Free(vm);
    return legacy ? VM_CreateLegacy(slot, handler) : VM_Create(slot);
}

void VM_Free(vm_s *vm) {
    if (!vm) return;
    if (vm->slot >= 0 && vm->slot < MAX_VM && vmTable[vm->slot] == vm) vmTable[vm->slot] = nullptr;
    if (vm->dllHandle) Sys_UnloadDll(vm->dllHandle);
    memset(vm, 0, sizeof(*vm));
    Z_Free(vm);
    currentVM = nullptr;
}

void VM_Clear(void) {
    for (int i = 0; i < MAX_VM; i++) VM_Free(vmTable[i]);
    currentVM = nullptr;
}

intptr_t VM_Call(vm_s *vm, int callNum, int arg0, int arg1, int arg2, int arg3, int arg4,
                 int arg5, int arg6, int arg7, int arg8, int arg9, int arg10, int arg11) {
    if (!vm || !vm->name[0] || !vm->main) Com_Error(ERROR_FATAL, "VM_Call with NULL vm");
    VMSwap swap(vm);
    return vm->main(callNum, arg0, arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9, arg10,
                    arg11);
}

// A legacy module passes 32-bit arguments consecutively after the call
// number; the handler gets their address. Reading them through va_arg and
// rebuilding the list keeps this independent of how the compiler lays out the
// variadic frame. The call number does not say how many arguments were pushed,
// so a fixed count is read: past the last real one this reads the caller's
// own stack frame, which exists on this platform but which AddressSanitizer
// would report, so the reads here are not instrumented.
#define VM_MAX_SYSCALL_ARGS 16
__attribute__((no_sanitize("address"))) intptr_t VM_DllSyscall(intptr_t callNum, ...) {
    intptr_t args[VM_MAX_SYSCALL_ARGS + 1];
    va_list ap;
    args[0] = callNum;
    va_start(ap, callNum);
    for (int i = 1; i <= VM_MAX_SYSCALL_ARGS; i++) args[i] = va_arg(ap, intptr_t);
    va_end(ap);
    if (!currentVM || !currentVM->syscall) Com_Error(ERROR_FATAL, "VM_DllSyscall: no module running");
    return currentVM->syscall(args);
}

void *VM_ArgPtr(intptr_t intValue) {
    if (!intValue || !currentVM) return nullptr;
    return (void *)intValue;
}

void *VM_ExplicitArgPtr(vm_s *vm, intptr_t intValue) {
    if (!intValue || !vm) return nullptr;
    return (void *)intValue;
}

float _vmf(intptr_t x) {
    int32_t bits = (int32_t)x;
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

void VM_Shifted_Alloc(void **ptr, int size) {
    if (!ptr) return;
    if (!currentVM || size < 0) {
        *ptr = nullptr;
        return;
    }
    *ptr = Z_Malloc(size + 1, TAG_VM_ALLOCATED, ktrue);
}

void VM_Shifted_Free(void **ptr) {
    if (!currentVM || !ptr || !*ptr) return;
    Z_Free(*ptr);
    *ptr = nullptr;
}
