// Printing and errors. (Minimal working form; completed by the process spine.)
#include "common/common.h"
#include "platform/sys_public.h"

#include <cstdio>
#include <cstdlib>

void Com_Printf(const char *fmt, ...) {
    char msg[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof(msg), fmt, ap);
    va_end(ap);
    Sys_Print(msg);
}

void Com_DPrintf(const char *fmt, ...) {
    if (!com_developer || !com_developer->integer) return;
    char msg[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof(msg), fmt, ap);
    va_end(ap);
    Com_Printf("%s", msg);
}

void Com_OPrintf(const char *fmt, ...) {
    char msg[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof(msg), fmt, ap);
    va_end(ap);
    fputs(msg, stdout);
}

void Com_Error(int, const char *fmt, ...) {
    char msg[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof(msg), fmt, ap);
    va_end(ap);
    Sys_Error("%s\n", msg);
}

void Com_CatchError(int) {}
void Com_BeginRedirect(char *, int, void (*)(char *)) {}
void Com_EndRedirect(void) {}
