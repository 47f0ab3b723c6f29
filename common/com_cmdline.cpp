// The command line's console lines: the joined argument buffer cut at "+"
// and line breaks, the "set" lines applied at start-up (also by the
// filesystem for its own variables), the safe-mode test and the lines queued
// for the first frame.
#include "common/common.h"

#include <cstring>

char *com_consoleLines[MAX_CONSOLE_LINES];
int com_numConsoleLines;

void Com_ParseCommandLine(char *commandLine) {
    bool inQuotes = false;
    com_consoleLines[0] = commandLine;
    com_numConsoleLines = 1;
    for (; *commandLine; commandLine++) {
        char c = *commandLine;
        if (c == '"') inQuotes = !inQuotes;
        if ((c == '+' && !inQuotes) || c == '\n' || c == '\r') {
            // Past the last line the rest of the text, "+" included, stays in it.
            if (com_numConsoleLines == MAX_CONSOLE_LINES) break;
            com_consoleLines[com_numConsoleLines++] = commandLine + 1;
            *commandLine = 0;
        }
    }
}

kboolean Com_SafeMode(void) {
    for (int i = 0; i < com_numConsoleLines; i++) {
        Cmd_TokenizeString(com_consoleLines[i]);
        if (!K_stricmp(Cmd_Argv(0), "safe") || !K_stricmp(Cmd_Argv(0), "cvar_restart")) {
            com_consoleLines[i][0] = 0;
            return ktrue;
        }
    }
    return kfalse;
}

void Com_StartupVariable(const char *match) {
    for (int i = 0; i < com_numConsoleLines; i++) {
        Cmd_TokenizeString(com_consoleLines[i]);
        if (strcmp(Cmd_Argv(0), "set")) continue;
        char name[MAX_STRING_CHARS], value[MAX_STRING_CHARS];
        K_strncpyz(name, Cmd_Argv(1), sizeof(name));
        K_strncpyz(value, Cmd_Argv(2), sizeof(value));
        if (!match || !strcmp(name, match)) Cvar_User_Set(name, value);
    }
}

kboolean Com_AddStartupCommands(void) {
    kboolean added = kfalse;
    for (int i = 0; i < com_numConsoleLines; i++) {
        if (!com_consoleLines[i] || !com_consoleLines[i][0]) continue;
        if (K_stricmpn(com_consoleLines[i], "set", 3)) added = ktrue;
        Cbuf_AddText(com_consoleLines[i]);
        Cbuf_AddText("\n");
    }
    return added;
}
