// Console variables. A cvar_s returned by Cvar_Get keeps its address for the
// life of the process (unless it was user-created and is unset); callers keep
// the pointer and read integer, value and string directly. All strings are
// zone copies owned by the cvar system.
//
// Threading: one thread. Validation results, Cvar_InfoString and
// Cvar_InfoString_Big return static buffers valid until the same routine runs
// again.
//
// Choices:
// - Cvar_WriteVariables skips (with a warning) a value holding a double quote
//   or a line break: written into a quoted "seta" line it would run as
//   commands of its own when the configuration is executed at the next start.
// - "cvarMod" takes the remainder in 64 bits, so the smallest integer modulo
//   -1 gives 0 instead of trapping.
#pragma once

#include "common/k_shared.h"

enum cvarFlags_t : uint32_t {
    CVAR_ARCHIVE = 0x1,
    CVAR_USERINFO = 0x2,
    CVAR_SERVERINFO = 0x4,
    CVAR_SYSTEMINFO = 0x8,
    CVAR_INIT = 0x10,
    CVAR_LATCH = 0x20,
    CVAR_ROM = 0x40,
    CVAR_USER_CREATED = 0x80,
    CVAR_TEMP = 0x100,
    CVAR_CHEAT = 0x200,
    CVAR_NORESTART = 0x400,
    CVAR_HIDDEN = 0x800,
    CVAR_SERVER_CREATED = 0x2000,
    CVAR_VM_CREATED = 0x4000,
    CVAR_PROTECTED = 0x8000,
    CVAR_MODIFIED = 0x40000000,     // only in Cvar_Flags results
    CVAR_NONEXISTENT = 0x80000000,  // Cvar_Flags of an unknown name
};

#define MAX_CVARS 8192
#define CVAR_HASH_SIZE 512

struct cvar_s {
    char *name;           // null marks a free slot
    char *description;
    char *string;
    char *resetString;
    char *latchedString;
    uint32_t flags;
    kboolean modified;
    int modificationCount;
    float value;
    int integer;
    kboolean validate;
    kboolean integral;
    float min;
    float max;
    cvar_s *next, *prev;
    cvar_s *hashNext, *hashPrev;
    int hashIndex;
};
typedef cvar_s cvar_t;

// A game module's mirror of a cvar; shared with the module.
typedef int cvarHandle_t;
struct vmCvar_s {
    cvarHandle_t handle;
    int modificationCount;
    float value;
    int integer;
    char string[MAX_CVAR_VALUE_STRING];
};
typedef vmCvar_s vmCvar_t;
static_assert(sizeof(vmCvar_s) == 272, "vmCvar_s layout is shared with game modules");

enum vmSlots_e { VM_GAME = 0, VM_CGAME, VM_UI, MAX_VM };

// The cvar system's state (one instance, cvar.cpp).
struct cvarState_s {
    uint32_t modifiedFlags;  // CVAR_* bits of cvars changed since last cleared
    cvar_s *vars;            // creation list, newest first
    cvar_s *sv_cheats;       // "sv_cheats", created by Cvar_Init
};
extern cvarState_s cvarState;

cvar_s *Cvar_Get(const char *var_name, const char *value, uint32_t flags,
                 const char *var_desc = nullptr);
cvar_s *Cvar_FindVar(const char *var_name);
float Cvar_VariableValue(const char *var_name);
int Cvar_VariableIntegerValue(const char *var_name);
char *Cvar_VariableString(const char *var_name);
void Cvar_VariableStringBuffer(const char *var_name, char *buffer, int bufsize);
char *Cvar_DescriptionString(const char *var_name);
uint32_t Cvar_Flags(const char *var_name);
void Cvar_CheckRange(cvar_s *cv, float minVal, float maxVal, kboolean shouldBeIntegral);
void Cvar_CommandCompletion(void (*callback)(const char *s));
void Cvar_CompleteCvarName(char *args, int argNum);

cvar_s *Cvar_Set2(const char *var_name, const char *value, uint32_t defaultFlags, kboolean force);
cvar_s *Cvar_Set(const char *var_name, const char *value);
cvar_s *Cvar_SetSafe(const char *var_name, const char *value);
cvar_s *Cvar_User_Set(const char *var_name, const char *value);
void Cvar_SetValue(const char *var_name, float value);
void Cvar_User_SetValue(const char *var_name, float value);
void Cvar_Reset(const char *var_name);
void Cvar_ForceReset(const char *var_name);
void Cvar_VM_Set(const char *var_name, const char *value, vmSlots_e vmslot);
void Cvar_VM_SetValue(const char *var_name, float value, vmSlots_e vmslot);
void Cvar_Server_Set(const char *var_name, const char *value);

void Cvar_Register(vmCvar_s *vmCvar, const char *varName, const char *defaultValue,
                   uint32_t flags);
// Refreshes a module mirror; a value longer than the mirror holds is cut
// with a warning (it must not end the server).
void Cvar_Update(vmCvar_s *vmCvar);

char *Cvar_InfoString(int bit);
char *Cvar_InfoString_Big(int bit);
void Cvar_InfoStringBuffer(int bit, char *buff, int buffsize);

kboolean Cvar_Command(void);
void Cvar_WriteVariables(fileHandle_t f);
cvar_s *Cvar_Unset(cvar_s *cv);
void Cvar_Restart(kboolean unsetVM);
void Cvar_SetCheatState(void);
void Cvar_Defrag(void);
void Cvar_Init(void);
