// Library variables: a list of named texts with their numeric value, newest
// first, names compared without regard to case.
#include "botlib/base/lib_local.h"

#include <cstring>

// Lookups walk this list through LibVarGet, and LibVar and LibVarSet add a variable when the name
// is missing. StoreText writes text, number and modified flag together, so the number always comes
// from the text last set. The list owns its nodes and their texts until LibVarDeAllocAll.
static libvar_s *libvarlist;

float LibVarStringValue(const char *string) {
    if (!string) return 0;
    bool pointFound = false;
    float value = 0;
    float divisor = 10;
    for (const char *c = string; *c; c++) {
        if (*c >= '0' && *c <= '9') {
            if (!pointFound) {
                value = (float)((double)value * 10.0 + (double)(*c - '0'));
            } else {
                // Each digit after the point counts a tenth of the one before: "12.5" reaches 12,
                // then adds 5 / 10 for 12.5.
                value += (float)(*c - '0') / divisor;
                divisor *= 10;
            }
        } else if (*c == '.' && !pointFound) {
            pointFound = true;
        } else {
            // Digits already read are discarded, so "12a" gives 0 and not 12; a second point ends
            // here too.
            return 0;
        }
    }
    return value;
}

static char *LibVarCopyText(const char *text) {
    const size_t length = strlen(text) + 1;
    char *copy = (char *)GetMemory(length);
    if (copy) memcpy(copy, text, length);
    return copy;
}

// A block the import could not give leaves the field empty; readers treat a
// null text as "".
static const char *TextOf(const libvar_s *v) { return v->string ? v->string : ""; }

// Links the new node at the head without looking for the same name, so callers search first. Until
// StoreText runs, it has no text and the value 0.
libvar_s *LibVarAlloc(const char *var_name) {
    libvar_s *v = (libvar_s *)GetClearedMemory(sizeof(libvar_s));
    if (!v) return nullptr;
    v->name = LibVarCopyText(var_name);
    v->next = libvarlist;
    libvarlist = v;
    return v;
}

// Does not unlink the node; the caller must move the list past it, as LibVarDeAllocAll does.
void LibVarDeAlloc(libvar_s *v) {
    if (v->string) FreeMemory(v->string);
    if (v->name) FreeMemory(v->name);
    FreeMemory(v);
}

void LibVarDeAllocAll(void) {
    while (libvarlist) {
        // Read before the node is released, since its next field goes with it.
        libvar_s *next = libvarlist->next;
        LibVarDeAlloc(libvarlist);
        libvarlist = next;
    }
}

libvar_s *LibVarGet(const char *var_name) {
    for (libvar_s *v = libvarlist; v; v = v->next) {
        // A node whose name could not be copied is passed over and cannot be found by any name.
        if (v->name && !K_stricmp(v->name, var_name)) return v;
    }
    return nullptr;
}

const char *LibVarGetString(const char *var_name) {
    libvar_s *v = LibVarGet(var_name);
    return v ? TextOf(v) : "";
}

float LibVarGetValue(const char *var_name) {
    libvar_s *v = LibVarGet(var_name);
    return v ? v->value : 0;
}

// The old text is released before the new one is copied, so value must not point into the
// variable's own text.
static void StoreText(libvar_s *v, const char *value) {
    if (v->string) FreeMemory(v->string);
    v->string = LibVarCopyText(value);
    v->value = LibVarStringValue(value);
    // Set even when the new text equals the old one; it stays 1 until LibVarSetNotModified.
    v->modified = 1;
}

libvar_s *LibVar(const char *var_name, const char *value) {
    libvar_s *v = LibVarGet(var_name);
    if (v) return v;
    v = LibVarAlloc(var_name);
    if (v) StoreText(v, value);
    return v;
}

const char *LibVarString(const char *var_name, const char *value) {
    libvar_s *v = LibVar(var_name, value);
    return v ? TextOf(v) : "";
}

float LibVarValue(const char *var_name, const char *value) {
    libvar_s *v = LibVar(var_name, value);
    return v ? v->value : 0;
}

void LibVarSet(const char *var_name, const char *value) {
    libvar_s *v = LibVarGet(var_name);
    if (!v) v = LibVarAlloc(var_name);
    if (v) StoreText(v, value);
}

int LibVarChanged(const char *var_name) {
    libvar_s *v = LibVarGet(var_name);
    return v ? v->modified : 0;
}

void LibVarSetNotModified(const char *var_name) {
    libvar_s *v = LibVarGet(var_name);
    if (v) v->modified = 0;
}

int LibVarCapacity(const char *var_name, const char *value) {
    // The cast drops the fraction, so "2.7" gives 2.
    const int n = (int)LibVarValue(var_name, value);
    if (n >= 0) return n;
    BotImport().Print(BOTPRINT_ERROR, "%s = %d\n", var_name, n);
    LibVarSet(var_name, value);
    // Read from the default text itself, so the result does not depend on LibVarSet having found
    // memory.
    return (int)LibVarStringValue(value);
}
