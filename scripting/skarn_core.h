// What every part of the scripting core stands on: its memory and its
// debug print.
//
// Threading: one thread. Memory from SKARN_Malloc is zone memory under
// TAG_SKARN5 (script images and block member data); it is not zero-filled
// and belongs to the caller until SKARN_Free.
#pragma once

#include "common/k_shared.h"

void *SKARN_Malloc(int size);
void SKARN_Free(void *ptr);

// Levels of the scripting debug print.
enum {
    PRINT_LEVEL_ERROR = 1,
    PRINT_LEVEL_WARNING = 2,
    PRINT_LEVEL_INFO = 3,
    PRINT_LEVEL_DEBUG = 4,
};

typedef void (*skarnDebugPrint_t)(int level, const char *fmt, ...);

// The print of the parts that have no callback table at hand (the script
// variables, conditions). SKARN_DefaultDebugPrint until set; the front door
// sets its own print when it fills the callback table, and tests set a
// recorder. Null sets the default back.
void SKARN_SetDebugPrint(skarnDebugPrint_t print);
skarnDebugPrint_t SKARN_GetDebugPrint(void);
// Formats the text (at most 4095 characters) and hands it to that print.
void SKARN_DebugPrintf(int level, const char *fmt, ...) K_PRINTF(2, 3);
// Prints the text unchanged on the console, only while "developer" is set.
void SKARN_DefaultDebugPrint(int level, const char *fmt, ...) K_PRINTF(2, 3);
