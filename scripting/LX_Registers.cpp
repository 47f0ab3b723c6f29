// Script variables: one global store of named floats, strings and vectors.
#include "scripting/skarn.h"

#include "scripting/BlockStream.h"
#include "scripting/skarn_core.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// A name lives in at most one of the three maps, because declaring refuses a name that any of them
// holds. Lookup and freeing rely on this.
std::map<std::string, float> varFloats;
std::map<std::string, std::string> varStrings;
std::map<std::string, std::string> varVectors;  // "x y z", parsed when read
int numVariables;  // declared variables of all kinds, counted across levels

}  // namespace

int LX_NumVariables(void) { return numVariables; }

int LX_VariableDeclared(const char *name) {
    if (!name) return VTYPE_NONE;
    if (varStrings.count(name)) return VTYPE_STRING;
    if (varFloats.count(name)) return VTYPE_FLOAT;
    if (varVectors.count(name)) return VTYPE_VECTOR;
    return VTYPE_NONE;
}

// Takes a MEMBER_* kind, whereas LX_VariableDeclared answers a VTYPE_* value; the two must not be
// mixed. Declaring an existing name again, even as another kind, silently keeps the old variable
// and its value.
void LX_DeclareVariable(int kind, const char *name) {
    if (!name || LX_VariableDeclared(name) != VTYPE_NONE) return;
    if (numVariables >= SKARN_MAX_VARIABLES) {
        SKARN_DebugPrintf(PRINT_LEVEL_ERROR, "too many variables already declared, maximum is %d\n",
                         SKARN_MAX_VARIABLES);
        return;
    }
    switch (kind) {
    case MEMBER_FLOAT: varFloats[name] = 0.0f; break;
    case MEMBER_VECTOR: varVectors[name] = "0.0 0.0 0.0"; break;
    case MEMBER_STRING: varStrings[name] = "NULL"; break;
    // Returns before the count goes up, so numVariables grows only when a variable was really
    // stored.
    default: SKARN_DebugPrintf(PRINT_LEVEL_ERROR, "unknown 'type' for declare() function!\n"); return;
    }
    numVariables++;
}

void LX_FreeVariable(const char *name) {
    if (!name) return;
    // The erasing stops at the first map that held the name, which is enough since no other can.
    // An unknown name leaves the count alone.
    if (varStrings.erase(name) || varFloats.erase(name) || varVectors.erase(name)) numVariables--;
}

int LX_GetFloatVariable(const char *name, float *value) {
    auto it = name ? varFloats.find(name) : varFloats.end();
    if (it == varFloats.end()) return 0;
    *value = it->second;
    return 1;
}

// The pointer handed back leads into the stored string, so it holds only until the variable is set
// or freed or the store is cleared.
int LX_GetStringVariable(const char *name, const char **value) {
    auto it = name ? varStrings.find(name) : varStrings.end();
    if (it == varStrings.end()) return 0;
    *value = it->second.c_str();
    return 1;
}

int LX_GetVectorVariable(const char *name, vec3_t value) {
    auto it = name ? varVectors.find(name) : varVectors.end();
    if (it == varVectors.end()) return 0;
    // Components the text does not supply keep what the caller had in them: "1 2" fills the first
    // two and leaves value[2] alone, and the answer is still 1.
    sscanf(it->second.c_str(), "%f %f %f", &value[0], &value[1], &value[2]);
    return 1;
}

int LX_SetFloatVariable(const char *name, float value) {
    auto it = name ? varFloats.find(name) : varFloats.end();
    if (it != varFloats.end()) it->second = value;
    return 1;
}

int LX_SetStringVariable(const char *name, const char *value) {
    auto it = name ? varStrings.find(name) : varStrings.end();
    if (it == varStrings.end()) return 0;
    // Assigning through the found entry means that setting never creates a variable; only
    // declaring does. A null value is stored as empty text.
    it->second = value ? value : "";
    return 1;
}

int LX_SetVectorVariable(const char *name, const char *value) {
    auto it = name ? varVectors.find(name) : varVectors.end();
    if (it == varVectors.end()) return 0;
    it->second = value ? value : "";
    return 1;
}

// A float set from "+n" or "-n" is a relative change, unless the change is
// zero: then the whole text is the new value, so "+0" sets 0. Scripts rely on
// this rule as it is.
void LX_SetVar(int, int, const char *typeName, const char *data) {
    const char *name = typeName ? typeName : "";
    const char *text = data ? data : "";
    switch (LX_VariableDeclared(name)) {
    case VTYPE_FLOAT: {
        float current = 0.0f;
        LX_GetFloatVariable(name, &current);
        float result;
        // With 10 stored, "+5" gives 15, "-3" gives 7 and "5" gives 5. A negative number therefore
        // cannot be set directly from text, since "-3" is taken as a change. A lone sign is not a
        // change: it goes to the plain branch, where strtod finds no number and 0 is set.
        if ((text[0] == '+' || text[0] == '-') && text[1]) {
            double change = strtod(text + 1, nullptr);
            if (text[0] == '-') change = -change;
            result = change != 0.0 ? (float)(current + change) : (float)strtod(text, nullptr);
        } else {
            result = (float)strtod(text, nullptr);
        }
        LX_SetFloatVariable(name, result);
        break;
    }
    case VTYPE_STRING: LX_SetStringVariable(name, text); break;
    case VTYPE_VECTOR: LX_SetVectorVariable(name, text); break;
    default: SKARN_DebugPrintf(PRINT_LEVEL_ERROR, "%s variable or field not found!\n", name); break;
    }
}

void LX_InitVariables(void) {
    varFloats.clear();
    varStrings.clear();
    varVectors.clear();
    // Clearing the maps does not touch the count, so it still tells how many variables were
    // declared and never freed.
    if (numVariables > 0) SKARN_DebugPrintf(PRINT_LEVEL_WARNING, "%d residual variables found!\n", numVariables);
    numVariables = 0;
}

// Nothing is restored: loading just empties the store and answers 0.
int LX_VariableLoad(void) {
    LX_InitVariables();
    return 0;
}

// Answers success although nothing is written, so saving never fails because of variables.
int LX_VariableSave(void) { return 1; }
void LX_VariableSaveFloats(void) {}
void LX_VariableSaveStrings(void) {}
void LX_VariableLoadFloats(void) {}
void LX_VariableLoadStrings(void) {}
