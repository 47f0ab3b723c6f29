// The platform printer and the exit path. (Minimal working form; completed by
// the process spine.)
#include "common/common.h"
#include "platform/sys_public.h"

#include <cstdio>
#include <cstdlib>

void Sys_Print(const char *msg) {
    ConsoleLogAppend(msg);
    CON_Print(msg);
}

void Sys_Error(const char *error, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, error);
    vsnprintf(text, sizeof(text), error, ap);
    va_end(ap);
    Sys_Print(text);
    Sys_Exit(3);
}

void Sys_Exit(int exitCode) {
    CON_Shutdown();
    exit(exitCode);
}

void Sys_Quit(void) { Sys_Exit(0); }
