// Stand-ins for entity scripting until the script engine is built: no
// entity ever gets a sequencer or task manager, so every query answers
// "none"; task slots and the callbacks into the game module behave as they
// will.
#include "scripting/skarn.h"

#include "common/common.h"
#include "filesystem/files.h"
#include "server/sv_game.h"

#include <cstring>

// Stands in for the script engine: running scripts does nothing, while the calls that reach the
// game module are passed straight to the server's SV_GameScript routines. The state kept here is
// each entity's taskSlots, where a negative value means free. SKARN_InitEnt has to run before the
// LX_TaskID functions, since they trust whatever the slots hold.
int SKARN_RunScript(sharedEntity_s *, const char *) { return 0; }

// Nothing is ever cached: a script that exists answers 1 outside a
// precache, a missing one prints its message.
int SKARN_RegisterScript(const char *name, kboolean bCalledDuringInterrogate) {
    // During a precache the answer is 0 before the disk is touched, so a missing script prints
    // nothing then.
    if (bCalledDuringInterrogate || !name) return 0;
    const char *path = va("%s.KSB", name);
    // With a null buffer FS_ReadFile only reports the length. An empty file counts as missing.
    if (FS_ReadFile(path, nullptr) > 0) return 1;
    Com_Printf("^1Could not open file '%s'\n", path);
    return 0;
}

void SKARN_Init(void) {}

// More than a query: an entity without a script name takes its target name as one, by sharing the
// pointer. The behaviour scripts are consulted only when both names are empty. ent must not be
// null.
kboolean SKARN_ValidEnt(sharedEntity_s *ent) {
    if (!ent->scriptName || !ent->scriptName[0]) ent->scriptName = ent->targetName;
    if (ent->scriptName && ent->scriptName[0]) return ktrue;
    for (char *script : ent->behaviourScripts)
        if (script && script[0]) return ktrue;
    return kfalse;
}

void SKARN_InitEnt(sharedEntity_s *ent) {
    // The free mark is -1 rather than 0 because 0 counts as a real task ID in the checks below.
    for (int &slot : ent->taskSlots) slot = -1;
}

void SKARN_FreeEnt(sharedEntity_s *) {}
void SKARN_AssociateEnt(sharedEntity_s *) {}
int SKARN_Shutdown(void) { return 0; }

kboolean LX_TaskIDPending(sharedEntity_s *ent, int taskType) {
    if (!ent || taskType < 0 || taskType >= SKARN_TASK_SLOTS) return kfalse;
    int n = ent->s.number;
    // A filled slot alone is not pending: without both a sequencer and a task manager for the
    // entity the answer is false.
    if (n < 0 || n >= MAX_GENTITIES || !gSequencers[n] || !gTaskManagers[n]) return kfalse;
    return ent->taskSlots[taskType] >= 0 ? ktrue : kfalse;
}

void LX_TaskIDComplete(sharedEntity_s *ent, int taskType) {
    if (!ent || taskType < 0 || taskType >= SKARN_TASK_SLOTS) return;
    int task = ent->taskSlots[taskType];
    if (task < 0) return;
    // One task may occupy several slots, and finishing it frees all of them: 7, -1, 7, 3 completed
    // through the first slot becomes -1, -1, -1, 3.
    for (int &slot : ent->taskSlots)
        if (slot == task) slot = -1;
}

void LX_TaskIDSet(sharedEntity_s *ent, int taskType, int taskID) {
    if (!ent || taskType < 0 || taskType >= SKARN_TASK_SLOTS) return;
    // The slot's former task is completed first, which also clears it from other slots;
    // overwriting this slot alone would leave it looking active there. With slots 7, 7, setting
    // the first to 9 gives 9, -1.
    LX_TaskIDComplete(ent, taskType);
    ent->taskSlots[taskType] = taskID;
}

int LX_PlaySound(int taskID, int entID, const char *name, const char *channel) {
    return SV_GameScriptTexts(GAME_SKARN_PLAYSOUND, taskID, entID, name, channel);
}

// A non-zero answer means the module finished the task at once; with no
// task manager there is nothing to mark completed.
kboolean LX_Set(int taskID, int entID, const char *typeName, const char *data) {
    return SV_GameScriptTexts(GAME_SKARN_SET, taskID, entID, typeName, data) ? ktrue : kfalse;
}

int LX_Play(int taskID, int entID, const char *type, const char *name) {
    return SV_GameScriptTexts(GAME_SKARN_PLAY, taskID, entID, type, name);
}

void LX_Lerp2Pos(int taskID, int entID, vec3_t origin, vec3_t angles, float duration) {
    SV_GameScriptLerp2Pos(taskID, entID, origin, angles, duration);
}

void LX_Lerp2Origin(int taskID, int entID, vec3_t origin, float duration) {
    // Origin and angle moves share one server routine; only the export number tells the game which
    // is meant.
    SV_GameScriptLerp2Vector(GAME_SKARN_LERP2ORIGIN, taskID, entID, origin, duration);
}

void LX_Lerp2Angles(int taskID, int entID, vec3_t angles, float duration) {
    SV_GameScriptLerp2Vector(GAME_SKARN_LERP2ANGLES, taskID, entID, angles, duration);
}

int LX_GetTag(int entID, const char *name, int lookup, vec3_t info) {
    return SV_GameScriptGetTag(entID, name, lookup, info);
}

void LX_Lerp2Start(int taskID, int entID, float duration) {
    // The routine's generic float argument carries the duration here.
    SV_GameScriptLerpFloat(GAME_SKARN_LERP2START, taskID, entID, duration);
}

void LX_Lerp2End(int taskID, int entID, float duration) {
    SV_GameScriptLerpFloat(GAME_SKARN_LERP2END, taskID, entID, duration);
}

// The game's answer is dropped for use, kill and remove, so a script gets no word of a name that
// matched nothing.
void LX_Use(int entID, const char *name) { SV_GameScriptEntityName(GAME_SKARN_USE, entID, name); }
void LX_Kill(int entID, const char *name) { SV_GameScriptEntityName(GAME_SKARN_KILL, entID, name); }
void LX_Remove(int entID, const char *name) {
    SV_GameScriptEntityName(GAME_SKARN_REMOVE, entID, name);
}

int LX_GetFloat(int entID, int type, const char *name, float *value) {
    return SV_GameScriptGetFloat(entID, type, name, value);
}

int LX_GetVector(int entID, int type, const char *name, vec3_t value) {
    return SV_GameScriptGetVector(entID, type, name, value);
}

// The text belongs to the game's shared block, so a caller that needs it beyond the next script
// call must copy it.
int LX_GetString(int entID, int type, const char *name, char **value) {
    return SV_GameScriptGetString(entID, type, name, value);
}

// Shares the text export with the set-ID lookup below, but discards the index it returns.
void SKARN_SoundPrecache(const char *name) { SV_GameScriptText(GAME_SKARN_SOUNDINDEX, name); }

int SKARN_GetIDForString(const char *name) {
    return SV_GameScriptText(GAME_SKARN_GETSETIDFORSTRING, name);
}
