// Entity scripting: compiled scripts run per entity by a sequencer and a
// task manager, script variables, and the callbacks by which scripts reach
// the game module (through the server's shared block).
//
// Threading: one thread. Entities are the game module's; scripting keeps
// per-entity tables indexed by entity number (0..MAX_GENTITIES-1).
#pragma once

#include "common/k_shared.h"
#include "records/game_records.h"

#include "scripting/TaskManager.h"

#include <cstddef>

class CSequencer;

// What scripting and motion files need of the server, filled by the server
// at start-up (SV_InitSkarnServices): scripting sits below the server and
// never calls it directly. A slot left null answers "none" (0, no record).
// The table as one list: slot, return type, name, parameters, and the
// server's routine that fills it.
//   GentityNum: the game's entity record of a number 0..MAX_GENTITIES-1
//     (callers check the range).
//   Time: the server time in ms.
//   SendCommandToAll: a reliable command to every connected client.
//   GameScript*: the game module's scripting exports, through its shared
//     block (the layouts and GAME_SKARN_* export numbers of
//     records/game_records.h; texts are cut to GAME_SHARED_TEXT_MAX bytes with
//     their terminator). GetString's *value points into the shared block
//     until the next call; Text is the sound-index and set-ID exports, the
//     text at the block's start.
//   NotetrackCallback: the game's note-track export.
#define SKARN_SERVICE_SLOTS(X) \
    X(0, sharedEntity_s *, GentityNum, (int number), SV_GentityNum) \
    X(1, int, Time, (void), SV_SkarnTime) \
    X(2, void, SendCommandToAll, (const char *text), SV_SkarnCommandToAll) \
    X(3, int, GameScriptTexts, (int exportNum, int taskID, int entID, const char *text1, const char *text2), SV_GameScriptTexts) \
    X(4, void, GameScriptLerp2Pos, (int taskID, int entID, vec3_t origin, vec3_t angles, float duration), SV_GameScriptLerp2Pos) \
    X(5, void, GameScriptLerp2Vector, (int exportNum, int taskID, int entID, vec3_t vector, float duration), SV_GameScriptLerp2Vector) \
    X(6, int, GameScriptGetTag, (int entID, const char *tagName, int lookup, vec3_t info), SV_GameScriptGetTag) \
    X(7, int, GameScriptLerpFloat, (int exportNum, int taskID, int entID, float value), SV_GameScriptLerpFloat) \
    X(8, int, GameScriptEntityName, (int exportNum, int entID, const char *name), SV_GameScriptEntityName) \
    X(9, int, GameScriptGetFloat, (int entID, int type, const char *name, float *value), SV_GameScriptGetFloat) \
    X(10, int, GameScriptGetVector, (int entID, int type, const char *name, vec3_t value), SV_GameScriptGetVector) \
    X(11, int, GameScriptGetString, (int entID, int type, const char *name, char **value), SV_GameScriptGetString) \
    X(12, int, GameScriptText, (int exportNum, const char *text), SV_GameScriptText) \
    X(13, void, NotetrackCallback, (int entityNum, const char *note), GVM_WELK_NotetrackCallback)

#define SKARN_SERVICE_FIELD(slot, ret, name, params, target) ret (*name) params;
struct skarnServices_s {
    SKARN_SERVICE_SLOTS(SKARN_SERVICE_FIELD)
};
#undef SKARN_SERVICE_FIELD
#define SKARN_SERVICE_PIN(slot, ret, name, params, target) \
    static_assert(offsetof(skarnServices_s, name) == (slot) * sizeof(void *), "scripting service slot " #slot);
SKARN_SERVICE_SLOTS(SKARN_SERVICE_PIN)
#undef SKARN_SERVICE_PIN
static_assert(sizeof(skarnServices_s) == 14 * sizeof(void *), "skarnServices_s has 14 slots");
// The services scripting uses from now on, copied; null empties them (every
// slot null). The server sets them at start-up, tests their fakes.
void SKARN_SetServices(const skarnServices_s *services);
// The services in use.
const skarnServices_s &SKARN_Services(void);

// The record of an entity number, or null (no record, or a number outside
// 0..MAX_GENTITIES-1).
sharedEntity_s *SKARN_Entity(int number);

#define SKARN_TASK_SLOTS 10  // taskSlots of an entity

// ---- an entity's scripting state (import slots 58-60) ----
// True when the entity number has both a sequencer and a task manager;
// false outside 0..MAX_GENTITIES-1.
kboolean SKARN_IsInitialized(int entID);
// Runs one update of the entity's task manager: 1, or 0 when it has none.
int SKARN_MaintainTaskManager(int entID);
// True when the entity's task manager has tasks running.
kboolean SKARN_IsRunning(int entID);

// ---- the front door (import slots 54-72) ----
class SKARN_Instance;
// Creates the one instance (a second call first deletes the old one's
// sequencers, task managers, names and cached scripts, touching no entity
// record). A Com_Error when it cannot be created.
SKARN_Instance *SKARN_Init(void);
// Frees every scripted entity, the names and the cache, and deletes the
// instance; 1, or 0 without one.
int SKARN_Shutdown(void);
void SKARN_InitEnt(sharedEntity_s *ent);
void SKARN_FreeEnt(sharedEntity_s *ent);
kboolean SKARN_ValidEnt(sharedEntity_s *ent);
void SKARN_AssociateEnt(sharedEntity_s *ent);
int SKARN_LinkEntity(int entID, CSequencer *sequencer, CTaskManager *taskManager);
// Caches "<name>.KSB"; see the precache flag rules in GameInterface.cpp.
kboolean SKARN_RegisterScript(const char *name, kboolean bCalledDuringInterrogate);
// The cached image of name (registered when needed); its length, or 0.
int SKARN_GetScript(const char *name, const byte **image);
int SKARN_RunScript(sharedEntity_s *ent, const char *name);
void SKARN_PrecacheEnt(sharedEntity_s *ent);
void SKARN_InterrogateScript(const char *name);
void SKARN_SoundPrecache(const char *name);
int SKARN_GetIDForString(const char *name);
// The scripting console command handler; it does nothing and is not
// registered as a command.
void Svcmd_SKARN_f(void);

// ---- task slots ----
kboolean LX_TaskIDPending(sharedEntity_s *ent, int taskType);
void LX_TaskIDSet(sharedEntity_s *ent, int taskType, int taskID);
void LX_TaskIDComplete(sharedEntity_s *ent, int taskType);

// ---- script variables ----
// One store for the whole server, not per entity: names (case-sensitive) of
// floats, strings and vectors (kept as text "x y z"), at most
// SKARN_MAX_VARIABLES at a time. The store lives for the whole process:
// variables outlive SKARN_Shutdown and level changes until a script frees
// them. Messages go through SKARN_DebugPrintf.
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
// Variables are never saved: these store and restore nothing (LX_VariableSave
// answers 1). Nothing in the server calls them.
int LX_VariableSave(void);
void LX_VariableSaveFloats(void);
void LX_VariableSaveStrings(void);
void LX_VariableLoadFloats(void);
void LX_VariableLoadStrings(void);
// Declared variables of all kinds, counted across levels.
int LX_NumVariables(void);

// ---- the callback table ----
struct interface_export_s;
// Fills the 40 slots and sets LX_DebugPrint as the scripting debug print.
void Interface_Init(interface_export_s *ie);
// Levels as PRINT_LEVEL_*; only while "developer" is set.
void LX_DebugPrint(int level, const char *fmt, ...) K_PRINTF(2, 3);
void LX_CenterPrint(const char *fmt, ...) K_PRINTF(1, 2);
// A camera function outside the table: like the camera slots, it only warns
// (while "developer" is set) that cameras are not supported.
void CGCam_Anything(void);
sharedEntity_s *LX_GetEntityByName(const char *name);
// Completes the task when the game answers non-zero.
int LX_Set(int taskID, int entID, const char *typeName, const char *data);
