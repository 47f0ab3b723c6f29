// Scripting memory and the default debug print.
#include "scripting/skarn_core.h"

#include "common/common.h"
#include "common/cvar.h"

#include <cstdarg>
#include <cstdio>

// The memory is not zero-filled, unlike that of scopes and sequencers, so callers must initialise
// it.
void *SKARN_Malloc(int size) { return Z_Malloc(size, TAG_SKARN5, kfalse, 4); }

void SKARN_Free(void *ptr) { Z_Free(ptr); }

void SKARN_DefaultDebugPrint(int, const char *fmt, ...) {
    if (!comCvars.developer || !comCvars.developer->integer) return;
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    Com_Printf("%s", text);
}

namespace {
skarnDebugPrint_t debugPrint = SKARN_DefaultDebugPrint;
}  // namespace

// Null selects the default printer, so debugPrint is never null and can be called unchecked.
void SKARN_SetDebugPrint(skarnDebugPrint_t print) { debugPrint = print ? print : SKARN_DefaultDebugPrint; }

skarnDebugPrint_t SKARN_GetDebugPrint(void) { return debugPrint; }

void SKARN_DebugPrintf(int level, const char *fmt, ...) {
    char text[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    // The finished text travels as an argument of "%s", so a percent sign in it is not expanded a
    // second time.
    debugPrint(level, "%s", text);
}
