// An old-style module: dllEntry receives the engine's call function, vmMain
// answers commands. Command 1 calls back into the engine with its arguments
// (call number 7, then arg0..arg2) and returns the engine's answer; command 2
// returns the sum of all twelve arguments.
#include <cstdint>

typedef intptr_t (*syscall_t)(intptr_t, ...);
static syscall_t engine;

extern "C" __attribute__((visibility("default"))) void dllEntry(syscall_t s) { engine = s; }
extern "C" __attribute__((visibility("default"))) intptr_t vmMain(int command, int a0, int a1, int a2,
                                                               int a3, int a4, int a5, int a6, int a7,
                                                               int a8, int a9, int a10, int a11) {
    if (command == 1) return engine(7, a0, a1, a2);
    if (command == 2) return a0 + a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10 + a11;
    return -1;
}
