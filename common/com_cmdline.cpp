// The command line's console lines: the joined argument buffer cut at "+"
// and line breaks, the "set" lines applied at start-up (also by the
// filesystem for its own variables), the safe-mode test and the lines queued
// for the first frame.
#include "common/common.h"

#include <cstring>


void Com_ParseCommandLine(char *commandLine) {
    bool inQuotes = false;
    comState.consoleLines[0] = commandLine;
    comState.numConsoleLines = 1;
    for (; *commandLine; commandLine++) {
        char c = *commandLine;
        if (c == '"') inQuotes = !inQuotes;
        if ((c == '+' && !inQuotes) || c == '\n' || c == '\r') {
            // Past the last line the rest of the text, "+" included, stays in it.
            if (comState.numConsoleLines == MAX_CONSOLE_LINES) break;
            comState.consoleLines[comState.numConsoleLines++] = commandLine + 1;
            *commandLine = 0;
        }
    }
}

kboolean Com_SafeMode(void) {
    for (int i = 0; i < comState.numConsoleLines; i++) {
        Cmd_TokenizeString(comState.consoleLines[i]);
        if (!K_stricmp(Cmd_Argv(0), "safe") || !K_stricmp(Cmd_Argv(0), "cvar_restart")) {
            comState.consoleLines[i][0] = 0;
            return ktrue;
        }
    }
    return kfalse;
}

void Com_StartupVariable(const char *match) {
    for (int i = 0; i < comState.numConsoleLines; i++) {
        Cmd_TokenizeString(comState.consoleLines[i]);
        if (strcmp(Cmd_Argv(0), "set")) continue;
        char name[MAX_STRING_CHARS], value[MAX_STRING_CHARS];
        K_strncpyz(name, Cmd_Argv(1), sizeof(name));
        K_strncpyz(value, Cmd_Argv(2), sizeof(value));
        if (!match || !strcmp(name, match)) Cvar_User_Set(name, value);
    }
}

kboolean Com_AddStartupCommands(void) {
    kboolean added = kfalse;
    for (int i = 0; i < comState.numConsoleLines; i++) {
        if (!comState.consoleLines[i] || !comState.consoleLines[i][0]) continue;
        if (K_stricmpn(comState.consoleLines[i], "set", 3)) added = ktrue;
        Cbuf_AddText(comState.consoleLines[i]);
        Cbuf_AddText("\n");
    }
    return added;
}
