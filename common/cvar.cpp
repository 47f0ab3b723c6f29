// Console variables: the cvar table and its hash, creation, the set rules per
// flag, latching, range validation, module mirrors, info strings, the
// configuration lines and the console commands on cvars.
#include "common/common.h"
#include "common/vm.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Keeps named console variables in a fixed array of slots, each linked into a newest-first list
// and a hash chain. Cvar_Get creates or claims a cvar; later value changes go through Cvar_Set2,
// to which the user, module and server setters pass different creation flags and force arguments.
// A change bumps the modification count, by which Cvar_Update decides whether a module's mirror is
// stale, and collects the cvar's flags in cvarState.modifiedFlags. Strings sit in zone blocks or,
// after Cvar_Defrag, in one pool, so they are released through Cvar_FreeString. Cvar_Init wipes
// the tables and must run before anything else here.
cvarState_s cvarState;

// A slot whose name is null is free. Slots never move, because a module's handle is the index into
// this array.
static cvar_s cvar_indexes[MAX_CVARS];
static int cvar_numIndexes;  // one more than the highest slot ever used; never shrinks
// Heads of the hash chains, linked through hashNext and hashPrev; a cvar remembers its bucket in
// hashIndex.
static cvar_s *hashTable[CVAR_HASH_SIZE];

// The compaction pool of Cvar_Defrag: strings inside it are never freed one
// by one.
static char *cvar_pool;
// Bytes in cvar_pool, the upper limit of the address test in Cvar_FreeString; it has to change
// together with the pool pointer.
static int cvar_poolSize;

// The lower-cased characters, read as signed bytes, weighted by position.
// Summed modulo 2^32: a long name (a command word can be thousands of
// characters) must not overflow a signed sum.
static int Cvar_HashValue(const char *fname) {
    uint32_t hash = 0;
    for (int i = 0; fname[i]; i++) {
        int c = (unsigned char)fname[i];
        // Folding case here matches the K_stricmp in Cvar_FindVar: "Foo" and "foo" must reach the
        // same bucket or the lookup would miss.
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        hash += (uint32_t)((int)(signed char)c * (i + 119));
    }
    // The mask yields a valid bucket as long as CVAR_HASH_SIZE is a power of two. For "ab" the sum
    // is 97*119 + 98*120 = 23303 before masking.
    return (int)(hash & (CVAR_HASH_SIZE - 1));
}

// Accepts null. A string inside the pool is left alone, since it is not a block of its own; its
// space comes back when the next Cvar_Defrag frees the whole pool.
static void Cvar_FreeString(char *s) {
    if (!s) return;
    if (cvar_pool && s >= cvar_pool && s < cvar_pool + cvar_poolSize) return;
    Z_Free(s);
}

// Works on a field that is still null too, which is how a first latched value or description gets
// stored.
static void Cvar_ReplaceString(char **field, const char *value) {
    char *copy = CopyString(value);  // before freeing: value may be the old text
    Cvar_FreeString(*field);
    *field = copy;
}

// A name may hold none of the characters that would break an info string or
// a command line.
static bool Cvar_ValidateName(const char *s) {
    return s && !strchr(s, '\\') && !strchr(s, '"') && !strchr(s, ';');
}

// Substitutes a fixed name instead of failing, so all invalid names end up sharing the one cvar
// "BADNAME".
static const char *Cvar_CheckName(const char *var_name) {
    if (Cvar_ValidateName(var_name)) return var_name;
    Com_Printf("invalid cvar name string: %s\n", var_name);
    return "BADNAME";
}

// Case-insensitive lookup along one hash chain; a null name finds nothing.
cvar_s *Cvar_FindVar(const char *var_name) {
    if (!var_name) return nullptr;
    for (cvar_s *var = hashTable[Cvar_HashValue(var_name)]; var; var = var->hashNext)
        if (!K_stricmp(var_name, var->name)) return var;
    return nullptr;
}

float Cvar_VariableValue(const char *var_name) {
    const cvar_s *var = Cvar_FindVar(var_name);
    return var ? var->value : 0;
}

int Cvar_VariableIntegerValue(const char *var_name) {
    const cvar_s *var = Cvar_FindVar(var_name);
    return var ? var->integer : 0;
}

// Returns the cvar's own storage, not a copy: a later set, unset or Cvar_Defrag can release it, so
// use it at once or copy it with Cvar_VariableStringBuffer. A missing cvar reads as an empty
// string.
char *Cvar_VariableString(const char *var_name) {
    static char empty[1];
    cvar_s *var = Cvar_FindVar(var_name);
    return var ? var->string : empty;
}

void Cvar_VariableStringBuffer(const char *var_name, char *buffer, int bufsize) {
    K_strncpyz(buffer, Cvar_VariableString(var_name), bufsize);
}

char *Cvar_DescriptionString(const char *var_name) {
    static char empty[1];
    cvar_s *var = Cvar_FindVar(var_name);
    return (var && var->description) ? var->description : empty;
}

// The modified state lives in a field of its own and is merged into the result here.
// CVAR_NONEXISTENT tells a missing cvar from one without flags.
uint32_t Cvar_Flags(const char *var_name) {
    const cvar_s *var = Cvar_FindVar(var_name);
    if (!var) return CVAR_NONEXISTENT;
    return var->modified ? (var->flags | CVAR_MODIFIED) : var->flags;
}

void Cvar_CommandCompletion(void (*callback)(const char *s)) {
    for (cvar_s *var = cvarState.vars; var; var = var->next)
        if (var->name && !(var->flags & CVAR_HIDDEN)) callback(var->name);
}

void Cvar_CompleteCvarName(char *args, int argNum) {
    if (argNum != 2) return;
    // Skip the command word and complete the rest as a cvar name.
    char *p = (char *)Com_SkipTokens(args, 1, " ");
    if (p > args) Field_CompleteCommand(p, kfalse, ktrue);
}

// A whole number that an int can hold (the "%i"/"%d" forms).
static bool Cvar_IsWhole(float f) {
    // The finite test rejects NaN and infinities, and the magnitude test keeps the callers' cast
    // to int defined. The bound is strict, so -2147483648 also counts as not whole and prints with
    // decimals.
    return std::isfinite(f) && truncf(f) == f && fabsf(f) < 2147483648.0f;
}

// Whole numbers print as "%i", anything else as "%f".
static void Cvar_FormatNumber(char *buffer, int size, float value) {
    // 3.0 becomes "3" and 0.5 becomes "0.500000".
    if (Cvar_IsWhole(value))
        Com_sprintf(buffer, size, "%i", (int)value);
    else
        Com_sprintf(buffer, size, "%f", value);
}

// Range checking of a value for a cvar with validate set. Returns the value
// itself when it is acceptable, else the corrected text in a static buffer.
static const char *Cvar_Validate(cvar_s *var, const char *value, bool warn) {
    // Shared by all calls: a corrected result lasts until the next correction, so callers must
    // copy it before validating again.
    static char s[MAX_CVAR_VALUE_STRING];
    if (!var->validate || !value) return value;

    float valuef;
    bool changed = false;
    if (K_isanumber(value)) {
        valuef = (float)strtod(value, nullptr);
        // Truncation comes before the range test. With integral set and a range of 0 to 10, "12.7"
        // becomes 12, then exceeds the maximum and ends as "10"; the warning reads "must be
        // integral and is out of range (max 10), setting to 10".
        if (var->integral && std::isfinite(valuef) && truncf(valuef) != valuef) {
            if (warn) Com_Printf("WARNING: cvar '%s' must be integral", var->name);
            valuef = truncf(valuef);
            changed = true;
        }
    } else {
        if (warn) Com_Printf("WARNING: cvar '%s' must be numeric", var->name);
        // Text that is no number falls back to the reset value, which still goes through the range
        // test below, as the default itself may lie outside a range set later.
        valuef = (float)strtod(var->resetString, nullptr);
        changed = true;
    }

    const char *side = nullptr;
    float bound = 0;
    if (valuef < var->min) {
        side = "min";
        bound = var->min;
    } else if (valuef > var->max) {
        side = "max";
        bound = var->max;
    }
    if (side) {
        if (warn) {
            // The warning is printed in pieces on one line: this continues the sentence begun
            // above, or starts it when the range is the first complaint.
            if (changed)
                Com_Printf(" and is");
            else
                Com_Printf("WARNING: cvar '%s'", var->name);
            if (Cvar_IsWhole(bound))
                Com_Printf(" out of range (%s %d)", side, (int)bound);
            else
                Com_Printf(" out of range (%s %f)", side, bound);
        }
        valuef = bound;
        changed = true;
    }

    // An acceptable value is returned as the caller's own pointer, keeping its spelling: "1.50" is
    // not rewritten as "1.500000".
    if (!changed) return value;
    if (Cvar_IsWhole(valuef)) {
        Com_sprintf(s, sizeof(s), "%d", (int)valuef);
        if (warn) Com_Printf(", setting to %d\n", (int)valuef);
    } else {
        Com_sprintf(s, sizeof(s), "%f", valuef);
        if (warn) Com_Printf(", setting to %f\n", valuef);
    }
    return s;
}

// Refreshes both numeric views and must follow each change of string. They are parsed separately,
// so "1e3" gives value 1000 but integer 1, and "0.7" gives 0.7 and 0; text without a leading
// number gives 0 for both.
static void Cvar_ParseValue(cvar_s *var) {
    var->value = (float)strtod(var->string, nullptr);
    var->integer = (int)strtol(var->string, nullptr, 10);
}

// Creates the cvar, or merges the request into an existing one. An existing cvar keeps its current
// value unless a latched one is waiting, which takes effect here; that is how a latched change
// gets applied when its owner asks for the cvar again.
cvar_s *Cvar_Get(const char *var_name, const char *var_value, uint32_t flags,
                 const char *var_desc) {
    if (!var_name || !var_value) Com_Error(ERROR_FATAL, "Cvar_Get: NULL parameter");
    var_name = Cvar_CheckName(var_name);

    cvar_s *var = Cvar_FindVar(var_name);
    if (var) {
        // A default outside an established range is corrected silently; the warnings are kept for
        // Cvar_Set2.
        var_value = Cvar_Validate(var, var_value, false);

        // Code-created cvars never become module cvars.
        if ((var->flags & CVAR_VM_CREATED) && !(flags & CVAR_VM_CREATED))
            var->flags &= ~CVAR_VM_CREATED;
        if (!(var->flags & (CVAR_VM_CREATED | CVAR_USER_CREATED))) flags &= ~CVAR_VM_CREATED;

        // Code claims a cvar the user created first: the code's default
        // becomes the reset value; for a read-only cvar the code's value wins.
        if (var->flags & CVAR_USER_CREATED) {
            // Clearing the flag also takes the cvar out of reach of the "unset" command and of the
            // removal in Cvar_Restart.
            var->flags &= ~CVAR_USER_CREATED;
            Cvar_ReplaceString(&var->resetString, var_value);
            // Parking the code's value as the latched one lets the block below install it by a
            // forced set, replacing what the user chose.
            if (flags & CVAR_ROM) Cvar_ReplaceString(&var->latchedString, var_value);
        }

        if ((var->flags & CVAR_SERVER_CREATED) && !(flags & CVAR_SERVER_CREATED))
            var->flags &= ~CVAR_SERVER_CREATED;
        else
            flags &= ~CVAR_SERVER_CREATED;
        var->flags |= flags;

        // The first non-empty default stays. A later, different one only causes a developer
        // warning, so the order in which callers ask decides the reset value.
        if (!var->resetString[0]) {
            Cvar_ReplaceString(&var->resetString, var_value);
        } else if (var_value[0] && strcmp(var->resetString, var_value)) {
            Com_DPrintf("^3Warning: cvar \"%s\" given initial values: \"%s\" and \"%s\"\n", var_name,
                        var->resetString, var_value);
        }

        if (var->latchedString) {
            char *s = var->latchedString;
            // Detached before the set: otherwise Cvar_Set2 could see a pending value equal to the
            // new one and return without applying it, or free the string that is freed again
            // below.
            var->latchedString = nullptr;
            Cvar_Set2(var_name, s, 0, ktrue);
            Cvar_FreeString(s);
        }

        if (var_desc && var_desc[0]) Cvar_ReplaceString(&var->description, var_desc);

        cvarState.modifiedFlags |= flags;
        return var;
    }

    // Takes the lowest free slot, so holes left by Cvar_Unset are reused before the used range
    // grows.
    int index = 0;
    while (index < MAX_CVARS && cvar_indexes[index].name) index++;
    if (index >= MAX_CVARS) {
        // While an error is already being handled, a full table yields null instead of raising
        // another error, so callers must be ready for null.
        if (comState.errorEntered) return nullptr;
        Com_Error(ERROR_FATAL, "Error: Too many cvars, cannot create a new one!");
    }

    var = &cvar_indexes[index];
    // Zeroing also sets prev, hashPrev and latchedString to null, which the linking below and
    // Cvar_Unset rely on.
    memset(var, 0, sizeof(*var));
    if (index >= cvar_numIndexes) cvar_numIndexes = index + 1;

    var->name = CopyString(var_name);
    var->string = CopyString(var_value);
    var->resetString = CopyString(var_value);
    var->description = (var_desc && var_desc[0]) ? CopyString(var_desc) : nullptr;
    var->modified = ktrue;
    // Starts at 1, so a mirror that Cvar_Register set to -1 is out of date and gets its first
    // copy.
    var->modificationCount = 1;
    Cvar_ParseValue(var);
    var->validate = kfalse;
    var->flags = flags;

    // Inserted at the head, which gives the newest-first order that the info strings depend on.
    var->next = cvarState.vars;
    if (cvarState.vars) cvarState.vars->prev = var;
    cvarState.vars = var;

    // Stored so that Cvar_Unset can find the bucket after the name has been freed.
    var->hashIndex = Cvar_HashValue(var_name);
    var->hashNext = hashTable[var->hashIndex];
    if (var->hashNext) var->hashNext->hashPrev = var;
    hashTable[var->hashIndex] = var;

    cvarState.modifiedFlags |= flags;
    return var;
}

// The common path of all setters. A null value means the reset value; defaultFlags matter only
// when the cvar has to be created. With force, the read-only, init, latch and cheat rules are
// skipped; without it a refused change prints a message and returns the cvar unchanged, so a
// non-null result does not prove that the value was set.
cvar_s *Cvar_Set2(const char *var_name, const char *value, uint32_t defaultFlags,
                  kboolean force) {
    var_name = Cvar_CheckName(var_name);

    cvar_s *var = Cvar_FindVar(var_name);
    if (!var) {
        // There is no default to go back to, so resetting an unknown cvar creates nothing.
        if (!value) return nullptr;
        return Cvar_Get(var_name, value, defaultFlags);
    }

    if (!value) value = var->resetString;
    // Validated before the comparisons, so a value that is corrected to the current one counts as
    // no change.
    value = Cvar_Validate(var, value, true);

    if ((var->flags & CVAR_LATCH) && var->latchedString) {
        if (!strcmp(value, var->string)) {
            // Setting the current value again cancels the pending change.
            Cvar_FreeString(var->latchedString);
            var->latchedString = nullptr;
            return var;
        }
        if (!strcmp(value, var->latchedString)) return var;
    } else if (!strcmp(value, var->string)) {
        return var;
    }

    // Before the protection checks: even a refused change of an archived cvar
    // marks the configuration for rewriting.
    cvarState.modifiedFlags |= var->flags;

    char *oldLatched = nullptr;
    if (force) {
        // A forced set discards the pending change. The old string is kept to the end because
        // value may point into it.
        oldLatched = var->latchedString;  // freed once value is copied
        var->latchedString = nullptr;
    } else {
        // (Cvars set only by a remote server do not apply: this process is
        // never connected to one.)
        if (var->flags & CVAR_ROM) {
            Com_Printf("%s is read only.\n", var_name);
            return var;
        }
        if (var->flags & CVAR_INIT) {
            Com_Printf("%s is write protected.\n", var_name);
            return var;
        }
        if (var->flags & CVAR_LATCH) {
            if (var->latchedString) {
                if (!strcmp(value, var->latchedString)) return var;
            } else if (!strcmp(value, var->string)) {
                return var;
            }
            // The current string stays in force; the new one waits in latchedString until a
            // Cvar_Get for this cvar applies it. With "8" current, setting "16" leaves "8"
            // readable, and setting "8" again drops the pending "16".
            Com_Printf("%s will be changed upon restarting.\n", var_name);
            Cvar_ReplaceString(&var->latchedString, value);
            // The count rises although string is unchanged, so watchers of modified learn of a
            // pending change and mirrors copy the same value once more.
            var->modified = ktrue;
            var->modificationCount++;
            return var;
        }
        // Cheats count as off while sv_cheats does not exist yet.
        if ((var->flags & CVAR_CHEAT) && !(cvarState.sv_cheats && cvarState.sv_cheats->integer)) {
            Com_Printf("%s is cheat protected.\n", var_name);
            return var;
        }
    }

    if (strcmp(value, var->string)) {
        var->modified = ktrue;
        var->modificationCount++;
        // The string must be replaced first, as Cvar_ParseValue reads the numbers from it.
        Cvar_ReplaceString(&var->string, value);
        Cvar_ParseValue(var);
    }
    Cvar_FreeString(oldLatched);
    return var;
}

// Forced, for code that must change even read-only or latched cvars at once; values typed by a
// user go through Cvar_User_Set, which obeys the protections.
cvar_s *Cvar_Set(const char *var_name, const char *value) {
    return Cvar_Set2(var_name, value, 0, ktrue);
}

cvar_s *Cvar_SetSafe(const char *var_name, const char *value) {
    return Cvar_Set2(var_name, value, 0, kfalse);
}

// Obeys the protection flags, and marks a cvar that it has to create as the user's, so that code
// can claim it later and "unset" can remove it.
cvar_s *Cvar_User_Set(const char *var_name, const char *value) {
    return Cvar_Set2(var_name, value, CVAR_USER_CREATED, kfalse);
}

void Cvar_SetValue(const char *var_name, float value) {
    char val[32];
    Cvar_FormatNumber(val, sizeof(val), value);
    Cvar_Set(var_name, val);
}

void Cvar_User_SetValue(const char *var_name, float value) {
    char val[32];
    Cvar_FormatNumber(val, sizeof(val), value);
    Cvar_User_Set(var_name, val);
}

// Not forced: a latched cvar latches its default, and a protected one refuses.
void Cvar_Reset(const char *var_name) { Cvar_Set2(var_name, nullptr, 0, kfalse); }

void Cvar_ForceReset(const char *var_name) { Cvar_Set2(var_name, nullptr, 0, ktrue); }

// Protected cvars are refused with an error, which does not return. Others are set by force, so a
// module may change read-only, latched and cheat cvars.
void Cvar_VM_Set(const char *var_name, const char *value, vmSlots_e vmslot) {
    const cvar_s *var = Cvar_FindVar(var_name);
    if (var && (var->flags & CVAR_PROTECTED)) {
        // The slot number is range-checked before it indexes the name table.
        const char *who = (vmslot >= 0 && vmslot < MAX_VM) ? vmStrs[vmslot] : "VM";
        if (value)
            Com_Error(ERROR_DROP, "%s tried to set \"%s\" to \"%s\"", who, var_name, value);
        else
            Com_Error(ERROR_DROP, "%s tried to modify \"%s\"", who, var_name);
    }
    Cvar_Set2(var_name, value, CVAR_VM_CREATED, ktrue);
}

void Cvar_VM_SetValue(const char *var_name, float value, vmSlots_e vmslot) {
    char val[32];
    Cvar_FormatNumber(val, sizeof(val), value);
    Cvar_VM_Set(var_name, val, vmslot);
}

// Cvars a remote server may set on a client although they are not its own.
static const char *const serverSettable[] = {
    "bg_fighterAltControl", "g_dlURL",   "g_synchronousClients", "zp_DlBaseURL", "pmove_fixed",
    "pmove_float",          "pmove_msec", "vm_cgame",            "vm_game",      "vm_ui",
};

// A name without a cvar is created and marked as the server's. An existing cvar must carry one of
// three flags or be in serverSettable, else the set is ignored with a warning; being listed does
// not lift the protected check that follows.
void Cvar_Server_Set(const char *var_name, const char *value) {
    const cvar_s *var = Cvar_FindVar(var_name);
    if (var) {
        if (!(var->flags & (CVAR_SERVER_CREATED | CVAR_USER_CREATED | CVAR_SYSTEMINFO))) {
            bool allowed = false;
            for (const char *name : serverSettable)
                if (!K_stricmp(var_name, name)) allowed = true;
            if (!allowed) {
                Com_Printf("^3WARNING: server is not allowed to set %s=%s\n", var_name,
                           value ? value : "");
                return;
            }
        }
        if (var->flags & CVAR_PROTECTED) {
            if (value)
                Com_Error(ERROR_DROP, "Server tried to set \"%s\" to \"%s\"", var_name, value);
            else
                Com_Error(ERROR_DROP, "Server tried to modify \"%s\"", var_name);
        }
    }
    Cvar_Set2(var_name, value, CVAR_SERVER_CREATED, ktrue);
}

// The limits are stored first, because the set at the end validates against them. That set is
// forced, so it works on read-only cvars too, and it drops a pending latched value.
void Cvar_CheckRange(cvar_s *var, float minVal, float maxVal, kboolean shouldBeIntegral) {
    var->validate = ktrue;
    var->min = minVal;
    var->max = maxVal;
    var->integral = shouldBeIntegral;
    // Correct an out-of-range value at once.
    Cvar_Set(var->name, var->string);
}

void Cvar_Register(vmCvar_s *vmCvar, const char *varName, const char *defaultValue,
                   uint32_t flags) {
    if ((flags & (CVAR_ARCHIVE | CVAR_ROM)) == (CVAR_ARCHIVE | CVAR_ROM)) {
        Com_DPrintf("^3WARNING: Unsetting CVAR_ROM cvar '%s', since it is also CVAR_ARCHIVE\n",
                    varName);
        // An archived cvar has to accept the value read back from the configuration, which the
        // read-only flag would refuse.
        flags &= ~CVAR_ROM;
    }
    cvar_s *cv = Cvar_Get(varName, defaultValue, flags | CVAR_VM_CREATED);
    // The cvar is created even when the module passes no mirror to fill.
    if (!vmCvar || !cv) return;
    vmCvar->handle = (cvarHandle_t)(cv - cvar_indexes);
    // No live count is negative, so the update below is sure to copy.
    vmCvar->modificationCount = -1;
    Cvar_Update(vmCvar);
}

void Cvar_Update(vmCvar_s *vmCvar) {
    // As unsigned, a negative handle turns into a huge number (-1 becomes 4294967295), so one
    // comparison rejects both ends.
    unsigned handle = (unsigned)vmCvar->handle;
    if (handle >= (unsigned)cvar_numIndexes)
        Com_Error(ERROR_DROP, "Cvar_Update: handle %u out of range", handle);

    const cvar_s *cv = &cvar_indexes[handle];
    // An unchanged count means the mirror is current. A slot emptied by Cvar_Unset has a null
    // string, and the mirror then keeps its last contents.
    if (cv->modificationCount == vmCvar->modificationCount || !cv->string) return;

    vmCvar->modificationCount = cv->modificationCount;
    size_t len = strlen(cv->string);
    // A long value set by the operator must not end the server: the mirror
    // gets the first MAX_CVAR_VALUE_STRING - 1 characters and a warning.
    if (len + 1 > MAX_CVAR_VALUE_STRING)
        Com_Printf("^3WARNING: Cvar_Update: value of %s is %u characters, the game module sees "
                   "the first %d\n",
                   cv->name, (unsigned)len, MAX_CVAR_VALUE_STRING - 1);
    K_strncpyz(vmCvar->string, cv->string, MAX_CVAR_VALUE_STRING);
    vmCvar->value = cv->value;
    vmCvar->integer = cv->integer;
}

// Info_SetValueForKey puts each new pair in front and the list runs newest
// first, so the pairs come out oldest cvar first; empty values are absent.
char *Cvar_InfoString(int bit) {
    // The result is overwritten by the next call; Cvar_InfoStringBuffer makes a copy.
    static char info[MAX_INFO_STRING];
    info[0] = 0;
    for (const cvar_s *var = cvarState.vars; var; var = var->next)
        if (var->name && (var->flags & bit) && !(var->flags & CVAR_HIDDEN))
            Info_SetValueForKey(info, var->name, var->string);
    return info;
}

// The big variant appends: newest cvar first, empty values kept.
char *Cvar_InfoString_Big(int bit) {
    static char info[BIG_INFO_STRING];
    info[0] = 0;
    for (const cvar_s *var = cvarState.vars; var; var = var->next)
        if (var->name && (var->flags & bit) && !(var->flags & CVAR_HIDDEN))
            Info_SetValueForKey_Big(info, var->name, var->string);
    return info;
}

void Cvar_InfoStringBuffer(int bit, char *buff, int buffsize) {
    K_strncpyz(buff, Cvar_InfoString(bit), buffsize);
}

// qsort passes pointers to the elements, and the elements are themselves pointers, hence the
// double indirection.
static int Cvar_SortByName(const void *a, const void *b) {
    return K_stricmp((*(const cvar_s *const *)a)->name, (*(const cvar_s *const *)b)->name);
}

// Collects the cvars that want accepts, or all of them when it is null, and sorts them by name
// without case. The list is not bounds-checked, so it must have room for MAX_CVARS entries.
static int Cvar_SortedList(cvar_s **list, bool (*want)(const cvar_s *var, const void *ctx),
                    const void *ctx) {
    int count = 0;
    for (cvar_s *var = cvarState.vars; var; var = var->next)
        if (var->name && (!want || want(var, ctx))) list[count++] = var;
    qsort(list, count, sizeof(*list), Cvar_SortByName);
    return count;
}

static bool Cvar_IsArchived(const cvar_s *var, const void *) {
    return (var->flags & CVAR_ARCHIVE) != 0;
}

void Cvar_WriteVariables(fileHandle_t f) {
    static cvar_s *list[MAX_CVARS];
    int count = Cvar_SortedList(list, Cvar_IsArchived, nullptr);
    for (int i = 0; i < count; i++) {
        const cvar_s *var = list[i];
        // A pending value is saved in place of the current one, so a latched change survives into
        // the next start.
        const char *value = var->latchedString ? var->latchedString : var->string;
        // The 10 covers what surrounds name and value: "seta " is 5, the space 1, two quotes 2,
        // the line feed 1 and the NUL 1.
        if (strlen(var->name) + strlen(value) + 10 > MAX_STRING_CHARS) {
            Com_Printf("^3WARNING: value of variable \"%s\" too long to write to file\n", var->name);
            continue;
        }
        // A quote would end the value early and a line break would split the command when the file
        // is executed again, so such a cvar is skipped.
        if (strpbrk(value, "\"\n\r")) {
            Com_Printf("^3WARNING: value of variable \"%s\" cannot be written to file safely\n",
                       var->name);
            continue;
        }
        char buffer[MAX_STRING_CHARS];
        Com_sprintf(buffer, sizeof(buffer), "seta %s \"%s\"\n", var->name, value);
        if (com_fileServices.Write) com_fileServices.Write(buffer, (int)strlen(buffer), f);
    }
}

// Removes a cvar whatever its flags, so callers decide whether that is allowed. Pointers to it
// held elsewhere then see a zeroed slot. Returns the next list entry, read before the wipe, so
// that a loop can go on.
cvar_s *Cvar_Unset(cvar_s *cv) {
    cvar_s *next = cv->next;

    cvarState.modifiedFlags |= cv->flags;
    Cvar_FreeString(cv->name);
    Cvar_FreeString(cv->string);
    Cvar_FreeString(cv->latchedString);
    Cvar_FreeString(cv->resetString);
    Cvar_FreeString(cv->description);

    // A null prev means this is the head, so the list start moves instead; the hash chain below
    // works the same way.
    if (cv->prev)
        cv->prev->next = cv->next;
    else
        cvarState.vars = cv->next;
    if (cv->next) cv->next->prev = cv->prev;

    if (cv->hashPrev)
        cv->hashPrev->hashNext = cv->hashNext;
    else
        hashTable[cv->hashIndex] = cv->hashNext;
    if (cv->hashNext) cv->hashNext->hashPrev = cv->hashPrev;

    // The null name marks the slot as free for Cvar_Get; cvar_numIndexes stays as it is.
    memset(cv, 0, sizeof(*cv));
    return next;
}

// Removes the user's cvars, and the modules' too when unsetVM is set, and returns the rest to
// their defaults, except read-only, init and no-restart ones.
void Cvar_Restart(kboolean unsetVM) {
    cvar_s *var = cvarState.vars;
    while (var) {
        if ((var->flags & CVAR_USER_CREATED) || (unsetVM && (var->flags & CVAR_VM_CREATED))) {
            var = Cvar_Unset(var);
            continue;
        }
        // Not forced: latched cvars latch their default, cheat cvars stay
        // while cheats are off.
        if (!(var->flags & (CVAR_ROM | CVAR_INIT | CVAR_NORESTART)))
            Cvar_Set2(var->name, var->resetString, 0, kfalse);
        var = var->next;
    }
}

// Does not look at sv_cheats itself; the caller decides when cheat cvars must go back to their
// defaults.
void Cvar_SetCheatState(void) {
    for (cvar_s *var = cvarState.vars; var; var = var->next) {
        if (!(var->flags & CVAR_CHEAT)) continue;
        // The pending value goes first: if it equalled the default, Cvar_Set2 would take the set
        // below for a repeat and leave the current value in place.
        if (var->latchedString) {
            Cvar_FreeString(var->latchedString);
            var->latchedString = nullptr;
        }
        // Has to be forced, because the cheat protection would otherwise refuse the reset while
        // cheats are off.
        if (strcmp(var->resetString, var->string)) Cvar_Set(var->name, var->resetString);
    }
}

// Packs all cvar strings into one block: the first pass adds up sizes, the second copies. Both
// must visit the same five fields, or the copy would overrun the pool. A cvar "a" with value and
// default "10" and nothing else needs 2 + 3 + 3 = 8 bytes. String pointers obtained earlier are
// invalid afterwards.
void Cvar_Defrag(void) {
    int total = 0;
    for (const cvar_s *var = cvarState.vars; var; var = var->next) {
        for (const char *s : {var->name, var->description, var->string, var->resetString,
                              var->latchedString})
            if (s) total += (int)strlen(s) + 1;
    }

    char *pool = (char *)Z_Malloc(total > 0 ? total : 1, TAG_SMALL, kfalse);
    char *out = pool;
    for (cvar_s *var = cvarState.vars; var; var = var->next) {
        for (char **field : {&var->name, &var->description, &var->string, &var->resetString,
                             &var->latchedString}) {
            if (!*field) continue;
            size_t len = strlen(*field) + 1;
            memcpy(out, *field, len);
            Cvar_FreeString(*field);  // skips strings in the previous pool
            *field = out;
            out += len;
        }
    }
    // The old pool is released only now because the loop was still copying from it, and cvar_pool
    // had to keep naming it so that Cvar_FreeString could recognise its strings.
    if (cvar_pool) Z_Free(cvar_pool);
    cvar_pool = pool;
    cvar_poolSize = total;
}

// ---- console commands on cvars ----

static void Cvar_Print(const cvar_s *v) {
    Com_Printf("^9Cvar ^7%s = ^9\"^7%s^9\"^7", v->name, v->string);
    // The default is left out for read-only cvars, which the user cannot reset.
    if (!(v->flags & CVAR_ROM)) {
        if (!K_stricmp(v->string, v->resetString))
            Com_Printf(", ^7the default");
        else
            Com_Printf(", ^7default = ^9\"^7%s^9\"^7", v->resetString);
    }
    Com_Printf("\n");
    if (v->latchedString) Com_Printf("     latched = ^9\"^7%s^9\"\n", v->latchedString);
    if (v->description) Com_Printf("%s\n", v->description);
}

// Treats the command word as a cvar name: alone it prints the cvar, with arguments it sets it.
// Returns kfalse when no such cvar exists.
kboolean Cvar_Command(void) {
    cvar_s *v = Cvar_FindVar(Cmd_Argv(0));
    if (!v) return kfalse;

    if (Cmd_Argc() == 1) {
        Cvar_Print(v);
        return ktrue;
    }
    // "!" flips by numeric value: "0.5" becomes "0", while "0" and text without a number become
    // "1".
    if (!strcmp(Cmd_Argv(1), "!"))
        Cvar_User_Set(v->name, v->value ? "0" : "1");
    else
        Cvar_User_Set(v->name, Cmd_Args());
    return ktrue;
}

static void Cvar_PrintNamed(const char *name) {
    const cvar_s *v = Cvar_FindVar(name);
    if (v)
        Cvar_Print(v);
    else
        Com_Printf("Cvar %s does not exist.\n", name);
}

static void Cvar_Print_f(void) {
    if (Cmd_Argc() != 2) {
        Com_Printf("usage: print <variable>\n");
        return;
    }
    Cvar_PrintNamed(Cmd_Argv(1));
}

// Without a list it flips between "0" and "1"; with one it moves to the entry after the current
// value. For "toggle x a b c", "a" goes to "b" and "c" wraps to "a". The comparison is
// case-sensitive.
static void Cvar_Toggle_f(void) {
    int c = Cmd_Argc();
    if (c < 2) {
        Com_Printf("usage: toggle <variable> [value1, value2, ...]\n");
        return;
    }
    if (c == 2) {
        Cvar_User_Set(Cmd_Argv(1), Cvar_VariableValue(Cmd_Argv(1)) ? "0" : "1");
        return;
    }
    // A single listed value leaves nothing to switch between.
    if (c == 3) {
        Com_Printf("toggle: nothing to toggle to\n");
        return;
    }
    const char *curval = Cvar_VariableString(Cmd_Argv(1));
    // The last entry has no successor: it and unknown values go to the first.
    for (int i = 2; i + 1 < c; i++) {
        if (!strcmp(curval, Cmd_Argv(i))) {
            Cvar_User_Set(Cmd_Argv(1), Cmd_Argv(i + 1));
            return;
        }
    }
    Cvar_User_Set(Cmd_Argv(1), Cmd_Argv(2));
}

// "set", and "sets", "setu", "seta" which also add their flag. The suffix is
// read as typed and in lower case only, so "SETA" adds nothing.
static void Cvar_Set_f(void) {
    const char *cmd = Cmd_Argv(0);
    int c = Cmd_Argc();
    if (c < 2) {
        Com_Printf("usage: %s <variable> <value>\n", cmd);
        return;
    }
    if (c == 2) {
        Cvar_PrintNamed(Cmd_Argv(1));
        return;
    }

    uint32_t flag = 0;
    // Plain "set" has three characters, so the suffix at index 3 is read only from longer command
    // words.
    if (strlen(cmd) >= 4) {
        switch (cmd[3]) {
        case 's': flag = CVAR_SERVERINFO; break;
        case 'u': flag = CVAR_USERINFO; break;
        case 'a': flag = CVAR_ARCHIVE; break;
        default: break;
        }
    }

    cvar_s *v = Cvar_User_Set(Cmd_Argv(1), Cmd_ArgsFrom(2));
    // Creation can give null, and plain "set" has no flag to add.
    if (!v || !flag) return;
    // Even when the set was refused: the cvar is published or written from
    // now on.
    if (!(v->flags & flag)) {
        v->flags |= flag;
        cvarState.modifiedFlags |= flag;
    }
}

enum class CvarOp { Add, Sub, Mult, Div, Mod };

// Modulo works on the integer views, the other operations on floats. A missing cvar reads as 0 and
// is created by the set, so "cvarAdd x 5" makes x "5". The result goes through Cvar_User_Set and
// can still be refused or latched.
static void Cvar_Arith(CvarOp op) {
    if (Cmd_Argc() != 3) {
        Com_Printf("usage: %s <variable> <value>\n", Cmd_Argv(0));
        return;
    }
    const char *name = Cmd_Argv(1);
    char val[32];

    if (op == CvarOp::Mod) {
        // In 64 bits: the smallest int modulo -1 must not trap.
        int64_t divisor = atoi(Cmd_Argv(2));
        if (!divisor) {
            Com_Printf("Cannot divide by zero!\n");
            return;
        }
        // The remainder takes the sign of the cvar: 7 modulo 3 is 1 and -7 modulo 3 is -1.
        int64_t rem = (int64_t)Cvar_VariableIntegerValue(name) % divisor;
        Com_sprintf(val, sizeof(val), "%i", (int)rem);
        Cvar_User_Set(name, val);
        return;
    }

    float cur = Cvar_VariableValue(name);
    float arg = (float)atof(Cmd_Argv(2));
    float result = 0;
    switch (op) {
    case CvarOp::Add: result = cur + arg; break;
    case CvarOp::Sub: result = cur - arg; break;
    case CvarOp::Mult: result = cur * arg; break;
    case CvarOp::Div:
        if (arg == 0.0f) {
            Com_Printf("Cannot divide by zero!\n");
            return;
        }
        result = cur / arg;
        break;
    case CvarOp::Mod: break;
    }
    // A whole result is written without decimals, so 1.5 plus 1.5 is stored as "3".
    Cvar_FormatNumber(val, sizeof(val), result);
    Cvar_User_Set(name, val);
}

static void Cvar_Add_f(void) { Cvar_Arith(CvarOp::Add); }
static void Cvar_Sub_f(void) { Cvar_Arith(CvarOp::Sub); }
static void Cvar_Mult_f(void) { Cvar_Arith(CvarOp::Mult); }
static void Cvar_Div_f(void) { Cvar_Arith(CvarOp::Div); }
static void Cvar_Mod_f(void) { Cvar_Arith(CvarOp::Mod); }

static void Cvar_Reset_f(void) {
    if (Cmd_Argc() != 2) {
        Com_Printf("usage: reset <variable>\n");
        return;
    }
    Cvar_Reset(Cmd_Argv(1));
}

static void Cvar_Unset_f(void) {
    if (Cmd_Argc() != 2) {
        Com_Printf("Usage: %s <varname>\n", Cmd_Argv(0));
        return;
    }
    cvar_s *cv = Cvar_FindVar(Cmd_Argv(1));
    if (!cv) return;
    // Once code has claimed the cvar through Cvar_Get this flag is gone, which keeps cvars that
    // code holds pointers to from being removed here.
    if (cv->flags & CVAR_USER_CREATED)
        Cvar_Unset(cv);
    else
        Com_Printf("Error: %s: Variable %s is not user created.\n", Cmd_Argv(0), cv->name);
}

static bool Cvar_MatchesFilter(const cvar_s *var, const void *filter) {
    return Com_Filter((const char *)filter, var->name, kfalse) != 0;
}

static void Cvar_List_f(void) {
    static cvar_s *list[MAX_CVARS];
    const char *filter = Cmd_Argc() > 1 ? Cmd_Argv(1) : nullptr;
    int count = Cvar_SortedList(list, filter ? Cvar_MatchesFilter : nullptr, filter);

    static const struct {
        uint32_t flag;
        char letter;
    } columns[] = {
        {CVAR_SERVERINFO, 'S'}, {CVAR_SYSTEMINFO, 's'}, {CVAR_USERINFO, 'U'},
        {CVAR_ROM, 'R'},        {CVAR_INIT, 'I'},       {CVAR_ARCHIVE, 'A'},
        {CVAR_LATCH, 'L'},      {CVAR_CHEAT, 'C'},      {CVAR_USER_CREATED, '?'},
    };
    for (int i = 0; i < count; i++) {
        const cvar_s *var = list[i];
        // One character for each column plus the NUL; the size follows the table when a row is
        // added.
        char flags[sizeof(columns) / sizeof(columns[0]) + 1];
        int n = 0;
        // An absent flag leaves a blank so that the names line up: an archived, latched cvar shows
        // five blanks, "AL" and two more blanks.
        for (const auto &col : columns) flags[n++] = (var->flags & col.flag) ? col.letter : ' ';
        flags[n] = 0;
        Com_Printf("%s^7 %s = ^9\"^7%s^9\"^7", flags, var->name, var->string);
        if (var->latchedString) Com_Printf(", latched = ^9\"^7%s^9\"^7", var->latchedString);
        Com_Printf("\n");
    }

    // Counts all cvars, whatever the filter let through.
    int total = 0;
    for (const cvar_s *var = cvarState.vars; var; var = var->next)
        if (var->name) total++;
    Com_Printf("\n%i total cvars\n", total);
    // The numbers differ when Cvar_Unset has left holes below the highest slot used.
    if (total != cvar_numIndexes) Com_Printf("%i cvar indexes\n", cvar_numIndexes);
}

static const char *Cvar_PendingValue(const cvar_s *var) {
    return var->latchedString ? var->latchedString : var->string;
}

// Judges by the pending value, so a cvar latched back to its default is not listed, and one
// latched away from it is. Unlike Cvar_Print, the comparison is case-sensitive.
static bool Cvar_IsModified(const cvar_s *var, const void *) {
    return strcmp(Cvar_PendingValue(var), var->resetString) != 0;
}

static void Cvar_ListModified_f(void) {
    static cvar_s *list[MAX_CVARS];
    int count = Cvar_SortedList(list, Cvar_IsModified, nullptr);
    for (int i = 0; i < count; i++)
        Com_Printf("^9Cvar ^7%s = ^9\"^7%s^9\"^7, ^7default = ^9\"^7%s^9\"^7\n", list[i]->name,
                   Cvar_PendingValue(list[i]), list[i]->resetString);
}

// Passes kfalse, so cvars made by modules are reset rather than removed.
static void Cvar_Restart_f(void) { Cvar_Restart(kfalse); }

static void Cvar_AddCommands(void) {
    static const cmdList_s commands[] = {
        {"print", "Print cvar help", Cvar_Print_f, Cvar_CompleteCvarName},
        {"toggle", "Toggle a cvar between values", Cvar_Toggle_f, Cvar_CompleteCvarName},
        {"set", "Set a cvar", Cvar_Set_f, Cvar_CompleteCvarName},
        {"sets", "Set a cvar and apply serverinfo flag", Cvar_Set_f, Cvar_CompleteCvarName},
        {"setu", "Set a cvar and apply userinfo flag", Cvar_Set_f, Cvar_CompleteCvarName},
        {"seta", "Set a cvar and apply archive flag", Cvar_Set_f, Cvar_CompleteCvarName},
        {"cvarAdd", "Add a value to a cvar", Cvar_Add_f, Cvar_CompleteCvarName},
        {"cvarSub", "Subtract a value from a cvar", Cvar_Sub_f, Cvar_CompleteCvarName},
        {"cvarMult", "Multiply a value to a cvar", Cvar_Mult_f, Cvar_CompleteCvarName},
        {"cvarDiv", "Divide a value from a cvar", Cvar_Div_f, Cvar_CompleteCvarName},
        {"cvarMod", "Apply a modulo on a cvar", Cvar_Mod_f, Cvar_CompleteCvarName},
        {"reset", "Reset a cvar to default", Cvar_Reset_f, Cvar_CompleteCvarName},
        {"unset", "Unset a user generated cvar", Cvar_Unset_f, Cvar_CompleteCvarName},
        {"cvarlist", "Show all cvars", Cvar_List_f, nullptr},
        {"cvar_modified", "Show all modified cvars", Cvar_ListModified_f, nullptr},
        {"cvar_restart", "Resetart the cvar sub-system", Cvar_Restart_f, nullptr},
        {nullptr, nullptr, nullptr, nullptr},
    };
    Cmd_AddCommandList(commands);
}

// The old strings are not freed, so this belongs at start-up, before any cvar exists. The tables
// must be cleared before the Cvar_Get below, which searches and links into them.
void Cvar_Init(void) {
    memset(cvar_indexes, 0, sizeof(cvar_indexes));
    memset(hashTable, 0, sizeof(hashTable));
    cvarState.vars = nullptr;
    cvar_numIndexes = 0;
    cvarState.modifiedFlags = 0;
    cvar_pool = nullptr;
    cvar_poolSize = 0;

    // Kept in cvarState because Cvar_Set2 consults it for each unforced change of a cheat cvar.
    // Being read-only, it can be changed by forced sets but not from the console.
    cvarState.sv_cheats = Cvar_Get("sv_cheats", "1", CVAR_ROM | CVAR_SYSTEMINFO,
                         "Allow cheats on server if set to 1");
    Cvar_AddCommands();
}
