// Terminal console. (Minimal working form; completed by the platform step.)
#include "platform/sys_public.h"

#include <cstdio>

void CON_Init(void) {}
void CON_Shutdown(void) {}
char *CON_Input(void) { return nullptr; }
void CON_Print(const char *msg) { fputs(msg, stderr); }
void ConsoleLogAppend(const char *) {}
