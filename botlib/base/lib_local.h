// Services every part of the bot library shares: the library's copy of the
// server's import table, its global state, library variables, the log, the
// memory wrappers, the processor-time clock and CRC-16.
//
// Threading: one thread; all state is global and nothing is re-entrant.
// Memory: blocks from GetMemory/GetClearedMemory are zone blocks and are
// released by FreeMemory; blocks from GetHunkMemory/GetClearedHunkMemory live
// until the server clears the hunk, and FreeMemory ignores them. Every block
// is preceded by a 24-byte header whose first word marks its kind.
// Library variables: the text returned by LibVarString/LibVarGetString stays
// valid until the variable is set again or the library shuts down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "botlib/botlib.h"

// ---- the import table and library state ---------------------------------

// The library's copy of the server's table: GetBotLibAPI fills it; tests stand
// in single hooks.
botlib_import_s &BotImport(void);

// Codes returned by the library operations.
enum {
    BOTLIBERR_NOERROR = 0,
    BOTLIBERR_LIBRARYNOTSETUP = 1,
    BOTLIBERR_INVALIDENTITYNUMBER = 2,
    BOTLIBERR_NOAASFILE = 3,
    BOTLIBERR_CANNOTOPENAASFILE = 4,
    BOTLIBERR_WRONGAASFILEID = 5,
    BOTLIBERR_WRONGAASFILEVERSION = 6,
    BOTLIBERR_CANNOTREADAASLUMP = 7,
    BOTLIBERR_CANNOTLOADICHAT = 8,
    BOTLIBERR_CANNOTLOADITEMWEIGHTS = 9,
    BOTLIBERR_CANNOTLOADITEMCONFIG = 10,
    BOTLIBERR_CANNOTLOADWEAPONWEIGHTS = 11,
    BOTLIBERR_CANNOTLOADWEAPONCONFIG = 12,
};

struct botlib_globals_s {
    int botlibsetup;  // 1 while the library is set up
    int maxentities;
    int maxclients;
    float time;  // cleared at set-up; read only by the time-stamped log line
    int developer;  // "bot_developer" truncated to an integer at set-up
};
// The library's globals: the front door clears and fills them at set-up.
botlib_globals_s &BotLibGlobals(void);

// Processor time of the process in milliseconds (not wall time); bounds the
// work of one frame's reachability slice.
int Sys_MilliSeconds(void);

// Guards for callers inside the library: 1 when the test passes, otherwise the
// message is printed at error level with the operation name and 0 returned.
int BotLibSetup(const char *str);
int ValidEntityNumber(int num, const char *str);
int ValidClientNumber(int num, const char *str);

// ---- library variables ---------------------------------------------------

struct libvar_s {
    char *name;    // own copy (zone)
    char *string;  // own copy (zone)
    int modified;  // 1 after creation and after every set
    float value;   // the text read by LibVarStringValue
    libvar_s *next;
};

// Names are compared without regard to case. The "default" forms create the
// variable with that text when it is missing; the Get forms never create.
libvar_s *LibVar(const char *var_name, const char *value);
const char *LibVarString(const char *var_name, const char *value);
float LibVarValue(const char *var_name, const char *value);
libvar_s *LibVarGet(const char *var_name);
const char *LibVarGetString(const char *var_name);  // "" when missing
float LibVarGetValue(const char *var_name);         // 0 when missing
void LibVarSet(const char *var_name, const char *value);
int LibVarChanged(const char *var_name);
void LibVarSetNotModified(const char *var_name);
// Digits with at most one point; anything else (a sign, an exponent, a blank)
// reads as 0.
float LibVarStringValue(const char *string);
// A count from a library variable, created with value when missing; a
// negative one is reported at error level as "<name> = <n>" and the variable
// set back to value.
int LibVarCapacity(const char *var_name, const char *value);
libvar_s *LibVarAlloc(const char *var_name);
void LibVarDeAlloc(libvar_s *v);
void LibVarDeAllocAll(void);

// ---- log -----------------------------------------------------------------

// Opens only while the library variable "log" is non-zero. The path is native.
void Log_Open(const char *filename);
void Log_Close(void);
void Log_Shutdown(void);
void Log_Write(const char *fmt, ...) K_PRINTF(1, 2);
void Log_WriteTimeStamped(const char *fmt, ...) K_PRINTF(1, 2);
FILE *Log_FilePointer(void);  // null when closed
void Log_Flush(void);

// ---- memory --------------------------------------------------------------

void *GetMemory(size_t size);         // zone block, null when the import gives none
void *GetClearedMemory(size_t size);  // the same, zero-filled
void *GetHunkMemory(size_t size);     // hunk block
void *GetClearedHunkMemory(size_t size);
void FreeMemory(void *ptr);  // zone blocks only; hunk blocks are left alone
int AvailableMemory(void);
void PrintUsedMemorySize(void);
void PrintMemoryLabels(void);

// ---- CRC-16 (CCITT, start 0xFFFF, no reflection, no final XOR) ----------

void CRC_Init(unsigned short *crcvalue);
void CRC_ProcessByte(unsigned short *crcvalue, uint8_t data);
unsigned short CRC_Value(unsigned short crcvalue);
unsigned short CRC_ProcessString(const unsigned char *data, int length);
void CRC_ContinueProcessString(unsigned short *crc, const char *data, int length);

// ---- set-up ---------------------------------------------------------------

// The library's set-up steps in the order Export_BotLibSetup runs them (the
// area world, elementary actions, weapons, goals, movement, chat); the first
// non-zero code ends set-up. A table so that tests can replace one step.
#define BOTLIB_SETUP_STEPS 6
typedef int (*botlibSetupStep_t)(void);
botlibSetupStep_t *BotLibSetupSteps(void);  // the table, BOTLIB_SETUP_STEPS entries
