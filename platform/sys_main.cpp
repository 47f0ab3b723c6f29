// Process entry: signals, terminal and clock, the joined command line, start-up
// and the frame loop, which runs until a command, an error or a signal ends the
// process.
#include "common/common.h"
#include "network/net_ip.h"
#include "platform/sys_process.h"
#include "platform/sys_public.h"

#include <cstdio>
#include <cstring>

// Joins argv[1..] into commandLine (MAX_STRING_CHARS bytes), each argument
// followed by a blank and wrapped in double quotes when it holds a blank.
// Returns the index of the first argument that did not fit (argc when all
// did): that argument and every later one are left out, so the line never
// says something other than what was typed, only less of it.
static int Sys_JoinArguments(int argc, char **argv, char *commandLine) {
    memset(commandLine, 0, MAX_STRING_CHARS);
    for (int i = 1; i < argc; i++) {
        bool quote = strchr(argv[i], ' ') != nullptr;
        size_t need = strlen(argv[i]) + (quote ? 2 : 0) + 1;
        if (strlen(commandLine) + need > MAX_STRING_CHARS - 1) return i;
        if (quote) K_strcat(commandLine, MAX_STRING_CHARS, "\"");
        K_strcat(commandLine, MAX_STRING_CHARS, argv[i]);
        if (quote) K_strcat(commandLine, MAX_STRING_CHARS, "\"");
        K_strcat(commandLine, MAX_STRING_CHARS, " ");
    }
    return argc;
}

int main(int argc, char **argv) {
    Sys_OpenStandardDescriptors();
    Sys_PlatformInit();
    CON_Init();
    Sys_Milliseconds(false);

    char binaryPath[MAX_OSPATH];
    K_strncpyz(binaryPath, argc > 0 ? argv[0] : ".", sizeof(binaryPath));
    Sys_SetBinaryPath(Sys_Dirname(binaryPath));
    Sys_SetDefaultInstallPath(Sys_BinaryPath());

    static char commandLine[MAX_STRING_CHARS];
    int cut = Sys_JoinArguments(argc, argv, commandLine);
    if (cut < argc) {
        Com_Printf("^3WARNING: the command line is limited to %d characters: argument %d (\"%.40s%s\") "
                   "and the %d after it were left out\n",
                   MAX_STRING_CHARS - 1, cut, argv[cut], strlen(argv[cut]) > 40 ? "..." : "", argc - cut - 1);
    }

    Com_Init(commandLine);
    NET_Init();

    for (;;) {
        Sys_HandlePendingSignal();
        if (comCvars.busyWait && comCvars.busyWait->integer && (comState.minimized || (comCvars.dedicated && comCvars.dedicated->integer)))
            Sys_Sleep(5);
        Com_Frame();
    }
}
