// The console-output ring: the most recent console text, kept for writing
// out after a crash. Every printed character passes through it.
#include "platform/sys_public.h"

#define MAX_CONSOLE_LOG 65535  // bytes held; positions 0 to MAX_CONSOLE_LOG - 1

static char consoleLog[MAX_CONSOLE_LOG + 1];
static int consoleLogWrite;  // next position written
static int consoleLogHeld;   // bytes held, at most MAX_CONSOLE_LOG

void ConsoleLogAppend(const char *string) {
    for (const char *p = string; *p; p++) {
        consoleLog[consoleLogWrite] = *p;
        consoleLogWrite = (consoleLogWrite + 1) % MAX_CONSOLE_LOG;
        if (consoleLogHeld < MAX_CONSOLE_LOG) consoleLogHeld++;
    }
}

// Writes the held text oldest first; the ring is left as it is.
void ConsoleLogWriteOut(FILE *fp) {
    if (consoleLogHeld == MAX_CONSOLE_LOG)
        fwrite(consoleLog + consoleLogWrite, 1, (size_t)(MAX_CONSOLE_LOG - consoleLogWrite), fp);
    fwrite(consoleLog, 1, (size_t)consoleLogWrite, fp);
}
