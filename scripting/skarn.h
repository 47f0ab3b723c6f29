// Entity scripting: compiled scripts run per entity by a sequencer and a
// task manager, script variables, and the callbacks by which scripts reach
// the game module (through the server's shared block).
//
// Threading: one thread. Entities are the game module's; scripting keeps
// per-entity tables indexed by entity number (0..MAX_GENTITIES-1).
#pragma once

#include "common/k_shared.h"
#include "server/g_public.h"

#include "scripting/TaskManager.h"

class CSequencer;

// What scripting needs of the server, filled by the server at start-up
// (scripting sits below the server and never calls it directly). A slot
// left null answers "none".
struct skarnServices_s {
    // The game's entity record of a number 0..MAX_GENTITIES-1 (callers
    // check the range).
    sharedEntity_s *(*GentityNum)(int number);
};
extern skarnServices_s skarn_services;

#define SKARN_TASK_SLOTS 10  // taskSlots of an entity

// Sequencer and task manager of each entity number; null when it has none.
extern CSequencer *gSequencers[MAX_GENTITIES];
extern CTaskManager *gTaskManagers[MAX_GENTITIES];

// ---- the script instance ----
int SKARN_RunScript(sharedEntity_s *ent, const char *name);
int SKARN_RegisterScript(const char *name, kboolean bCalledDuringInterrogate);
void SKARN_Init(void);
kboolean SKARN_ValidEnt(sharedEntity_s *ent);
void SKARN_InitEnt(sharedEntity_s *ent);
void SKARN_FreeEnt(sharedEntity_s *ent);
void SKARN_AssociateEnt(sharedEntity_s *ent);
int SKARN_Shutdown(void);

// ---- task slots ----
kboolean LX_TaskIDPending(sharedEntity_s *ent, int taskType);
void LX_TaskIDSet(sharedEntity_s *ent, int taskType, int taskID);
void LX_TaskIDComplete(sharedEntity_s *ent, int taskType);

// ---- script variables ----
// One store for the whole server, not per entity: names (case-sensitive) of
// floats, strings and vectors (kept as text "x y z"), at most
// SKARN_MAX_VARIABLES at a time. The store lives for the whole process:
// variables outlive SKARN_Shutdown and level changes until a script frees
// them. Messages go through skarn_debugPrint.
#define SKARN_MAX_VARIABLES 32
// Kinds answered by LX_VariableDeclared.
enum { VTYPE_NONE = 0, VTYPE_FLOAT = 1, VTYPE_STRING = 2, VTYPE_VECTOR = 3 };
// kind: MEMBER_FLOAT, MEMBER_STRING or MEMBER_VECTOR.
void LX_DeclareVariable(int kind, const char *name);
void LX_FreeVariable(const char *name);
void LX_SetVar(int taskID, int entID, const char *typeName, const char *data);
int LX_VariableDeclared(const char *name);
int LX_GetFloatVariable(const char *name, float *value);
// The pointer stays valid until the variable is set again or freed.
int LX_GetStringVariable(const char *name, const char **value);
// Components that do not parse keep the values passed in.
int LX_GetVectorVariable(const char *name, vec3_t value);
int LX_SetFloatVariable(const char *name, float value);
int LX_SetStringVariable(const char *name, const char *value);
int LX_SetVectorVariable(const char *name, const char *value);
// Empty the store (nothing in the server calls them).
void LX_InitVariables(void);
int LX_VariableLoad(void);
int LX_VariableSave(void);
// Declared variables of all kinds, counted across levels.
extern int numVariables;

// ---- callbacks into the game module, through the shared block ----
int LX_PlaySound(int taskID, int entID, const char *name, const char *channel);
kboolean LX_Set(int taskID, int entID, const char *typeName, const char *data);
int LX_Play(int taskID, int entID, const char *type, const char *name);
void LX_Lerp2Pos(int taskID, int entID, vec3_t origin, vec3_t angles, float duration);
void LX_Lerp2Origin(int taskID, int entID, vec3_t origin, float duration);
void LX_Lerp2Angles(int taskID, int entID, vec3_t angles, float duration);
int LX_GetTag(int entID, const char *name, int lookup, vec3_t info);
void LX_Lerp2Start(int taskID, int entID, float duration);
void LX_Lerp2End(int taskID, int entID, float duration);
void LX_Use(int entID, const char *name);
void LX_Kill(int entID, const char *name);
void LX_Remove(int entID, const char *name);
int LX_GetFloat(int entID, int type, const char *name, float *value);
int LX_GetVector(int entID, int type, const char *name, vec3_t value);
int LX_GetString(int entID, int type, const char *name, char **value);
void SKARN_SoundPrecache(const char *name);
int SKARN_GetIDForString(const char *name);
