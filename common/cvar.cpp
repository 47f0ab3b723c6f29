// Console variables. (Minimal working form; completed by the console step.)
#include "common/common.h"

#include <cstdlib>
#include <cstring>

cvar_s *cvar_vars;
cvar_s *sv_cheats;
uint32_t cvar_modifiedFlags;
static cvar_s cvar_indexes[MAX_CVARS];
static int cvar_numIndexes;

cvar_s *Cvar_FindVar(const char *var_name) {
    for (cvar_s *v = cvar_vars; v; v = v->next)
        if (!K_stricmp(v->name, var_name)) return v;
    return nullptr;
}

static void Cvar_Assign(cvar_s *v, const char *value) {
    v->string = CopyString(value);
    v->value = (float)strtod(value, nullptr);
    v->integer = (int)strtol(value, nullptr, 10);
    v->modified = ktrue;
    v->modificationCount++;
}

cvar_s *Cvar_Get(const char *var_name, const char *value, uint32_t flags, const char *) {
    cvar_s *v = Cvar_FindVar(var_name);
    if (v) {
        v->flags |= flags;
        return v;
    }
    if (cvar_numIndexes >= MAX_CVARS) Com_Error(ERROR_FATAL, "Error: Too many cvars, cannot create a new one!");
    v = &cvar_indexes[cvar_numIndexes++];
    v->name = CopyString(var_name);
    v->resetString = CopyString(value);
    v->flags = flags;
    Cvar_Assign(v, value);
    v->next = cvar_vars;
    cvar_vars = v;
    cvar_modifiedFlags |= flags;
    return v;
}

cvar_s *Cvar_Set2(const char *var_name, const char *value, uint32_t defaultFlags, kboolean) {
    cvar_s *v = Cvar_FindVar(var_name);
    if (!v) return Cvar_Get(var_name, value ? value : "", defaultFlags);
    if (!value) value = v->resetString;
    if (!strcmp(value, v->string)) return v;
    cvar_modifiedFlags |= v->flags;
    Cvar_Assign(v, value);
    return v;
}

cvar_s *Cvar_Set(const char *var_name, const char *value) { return Cvar_Set2(var_name, value, 0, ktrue); }
cvar_s *Cvar_User_Set(const char *var_name, const char *value) {
    return Cvar_Set2(var_name, value, CVAR_USER_CREATED, kfalse);
}
float Cvar_VariableValue(const char *var_name) {
    cvar_s *v = Cvar_FindVar(var_name);
    return v ? v->value : 0;
}
int Cvar_VariableIntegerValue(const char *var_name) {
    cvar_s *v = Cvar_FindVar(var_name);
    return v ? v->integer : 0;
}
char *Cvar_VariableString(const char *var_name) {
    static char empty[1];
    cvar_s *v = Cvar_FindVar(var_name);
    return v ? v->string : empty;
}
void Cvar_VariableStringBuffer(const char *var_name, char *buffer, int bufsize) {
    K_strncpyz(buffer, Cvar_VariableString(var_name), bufsize);
}
void Cvar_CheckRange(cvar_s *cv, float minVal, float maxVal, kboolean shouldBeIntegral) {
    cv->validate = ktrue;
    cv->min = minVal;
    cv->max = maxVal;
    cv->integral = shouldBeIntegral;
}
kboolean Cvar_Command(void) { return kfalse; }
void Cvar_Init(void) { sv_cheats = Cvar_Get("sv_cheats", "1", CVAR_ROM | CVAR_SYSTEMINFO); }
