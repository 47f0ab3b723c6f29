// The callback table: engine services, the game-facing callbacks that go
// through the server's shared block, cameras (not supported on this
// server), saved state (stores nothing) and the task-ID slots.
#include "scripting/skarn.h"

#include "common/common.h"
#include "common/cvar.h"
#include "common/k_math.h"
#include "scripting/Interface.h"
#include "scripting/TaskManager.h"
#include "scripting/skarn_core.h"
#include "scripting/skarn_local.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

sharedEntity_s *SKARN_Entity(int number) {
    if (number < 0 || number >= MAX_GENTITIES || !skarn_services.GentityNum) return nullptr;
    return skarn_services.GentityNum(number);
}

namespace {

bool Developer() { return com_developer && com_developer->integer; }

int LX_ReadScript(const char *name, void **image) {
    const byte *data = nullptr;
    int length = SKARN_GetScript(va("scripts/%s", name ? name : ""), &data);
    *image = (void *)data;
    return length;
}

int LX_GetTime(void) { return skarn_services.Time ? skarn_services.Time() : 0; }

int LX_GetTimeScale(void) { return com_timescale ? (int)com_timescale->value : 1; }

void LX_Lerp2Pos(int taskID, int entID, vec3_t origin, vec3_t angles, float duration) {
    if (skarn_services.GameScriptLerp2Pos) skarn_services.GameScriptLerp2Pos(taskID, entID, origin, angles, duration);
}

void LX_Lerp2Origin(int taskID, int entID, vec3_t origin, float duration) {
    if (skarn_services.GameScriptLerp2Vector)
        skarn_services.GameScriptLerp2Vector(GAME_SKARN_LERP2ORIGIN, taskID, entID, origin, duration);
}

void LX_Lerp2Angles(int taskID, int entID, vec3_t angles, float duration) {
    if (skarn_services.GameScriptLerp2Vector)
        skarn_services.GameScriptLerp2Vector(GAME_SKARN_LERP2ANGLES, taskID, entID, angles, duration);
}

int LX_GetTag(int entID, const char *name, int lookup, vec3_t info) {
    return skarn_services.GameScriptGetTag ? skarn_services.GameScriptGetTag(entID, name, lookup, info) : 0;
}

void LX_Lerp2Start(int taskID, int entID, float duration) {
    if (skarn_services.GameScriptLerpFloat)
        skarn_services.GameScriptLerpFloat(GAME_SKARN_LERP2START, taskID, entID, duration);
}

void LX_Lerp2End(int taskID, int entID, float duration) {
    if (skarn_services.GameScriptLerpFloat)
        skarn_services.GameScriptLerpFloat(GAME_SKARN_LERP2END, taskID, entID, duration);
}

void EntityName(int exportNum, int entID, const char *name) {
    if (skarn_services.GameScriptEntityName) skarn_services.GameScriptEntityName(exportNum, entID, name);
}
void LX_Use(int entID, const char *name) { EntityName(GAME_SKARN_USE, entID, name); }
void LX_Kill(int entID, const char *name) { EntityName(GAME_SKARN_KILL, entID, name); }
void LX_Remove(int entID, const char *name) { EntityName(GAME_SKARN_REMOVE, entID, name); }

int LX_GetFloat(int entID, int type, const char *name, float *value) {
    return skarn_services.GameScriptGetFloat ? skarn_services.GameScriptGetFloat(entID, type, name, value) : 0;
}

int LX_GetVector(int entID, int type, const char *name, vec3_t value) {
    return skarn_services.GameScriptGetVector ? skarn_services.GameScriptGetVector(entID, type, name, value) : 0;
}

void CameraWarning() {
    if (Developer()) LX_DebugPrint(PRINT_LEVEL_WARNING, "Camera functions NOT SUPPORTED IN MP\n");
}
void CGCam_Pan(vec3_t, vec3_t, float) { CameraWarning(); }
void CGCam_Move(vec3_t, float) { CameraWarning(); }
void CGCam_Zoom(float, float) { CameraWarning(); }
void CGCam_Roll(float, float) { CameraWarning(); }
void CGCam_Follow(const char *, float, float) { CameraWarning(); }
void CGCam_Track(const char *, float, float) { CameraWarning(); }
void CGCam_Distance(float, float) { CameraWarning(); }
void LX_CameraFade(float, float, float, float, float, float, float, float, float) {
    if (Developer()) LX_DebugPrint(PRINT_LEVEL_WARNING, "LX_CameraFade: NOT SUPPORTED IN MP\n");
}
void LX_CameraPath(const char *) {
    if (Developer()) LX_DebugPrint(PRINT_LEVEL_WARNING, "LX_CameraPath: NOT SUPPORTED IN MP\n");
}
void CGCam_Enable(void) { CameraWarning(); }
void CGCam_Disable(void) { CameraWarning(); }
void CGCam_Shake(float, int) { CameraWarning(); }

int AppendToSaveGame(unsigned int, const void *, int) { return 1; }
int ReadFromSaveGame(unsigned int, void *, int) { return 1; }

bool Scripted(const sharedEntity_s *ent) {
    return SKARN_IsInitialized(ent->s.number);
}

}  // namespace

void CGCam_Anything(void) { CameraWarning(); }

void LX_DebugPrint(int level, const char *fmt, ...) {
    if (!Developer()) return;
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    switch (level) {
    case PRINT_LEVEL_ERROR: Com_Printf("^1ERROR: %s", text); break;
    case PRINT_LEVEL_WARNING: Com_Printf("^3WARNING: %s", text); break;
    case PRINT_LEVEL_DEBUG: {
        // The task manager's lines begin with the entity number in four
        // columns and a blank.
        char *end = nullptr;
        long n = strtol(text, &end, 10);
        if (end == text || n < 0 || n >= MAX_GENTITIES) n = 0;
        if (SKARN_EntFilter() >= 0 && SKARN_EntFilter() != n) return;
        sharedEntity_s *ent = SKARN_Entity((int)n);
        const char *name = ent && ent->scriptName ? ent->scriptName : "";
        Com_Printf("^4DEBUG: %s(%d): %s\n", name, (int)n, strlen(text) > 5 ? text + 5 : "");
        break;
    }
    default: Com_Printf("^2INFO: %s", text); break;
    }
}

void LX_CenterPrint(const char *fmt, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    if (text[0] == '!') {
        if (skarn_services.SendCommandToAll) skarn_services.SendCommandToAll(va("cp \"%s\"", text + 1));
        return;
    }
    if (text[0] == '@' && skarn_services.SendCommandToAll) skarn_services.SendCommandToAll(va("cp \"%s\"", text));
    LX_DebugPrint(PRINT_LEVEL_INFO, "%s\n", text);
}

sharedEntity_s *LX_GetEntityByName(const char *name) {
    if (!name || !name[0]) return nullptr;
    char key[1024];
    K_strncpyz(key, name, (int)sizeof(key));
    K_strupr(key);
    auto it = SKARN_EntList().find(key);
    if (it == SKARN_EntList().end()) return nullptr;
    return SKARN_Entity(it->second);
}

int LX_PlaySound(int taskID, int entID, const char *name, const char *channel) {
    if (!skarn_services.GameScriptTexts) return 0;
    return skarn_services.GameScriptTexts(GAME_SKARN_PLAYSOUND, taskID, entID, name, channel);
}

int LX_Set(int taskID, int entID, const char *typeName, const char *data) {
    if (!skarn_services.GameScriptTexts) return 0;
    int answer = skarn_services.GameScriptTexts(GAME_SKARN_SET, taskID, entID, typeName, data);
    if (CTaskManager *taskManager = answer ? SKARN_TaskManager(entID) : nullptr) taskManager->Completed(taskID);
    return answer;
}

int LX_Play(int taskID, int entID, const char *type, const char *name) {
    if (!skarn_services.GameScriptTexts) return 0;
    return skarn_services.GameScriptTexts(GAME_SKARN_PLAY, taskID, entID, type, name);
}

int LX_GetString(int entID, int type, const char *name, char **value) {
    return skarn_services.GameScriptGetString ? skarn_services.GameScriptGetString(entID, type, name, value) : 0;
}

void SKARN_SoundPrecache(const char *name) {
    if (skarn_services.GameScriptText) skarn_services.GameScriptText(GAME_SKARN_SOUNDINDEX, name);
}

int SKARN_GetIDForString(const char *name) {
    return skarn_services.GameScriptText ? skarn_services.GameScriptText(GAME_SKARN_GETSETIDFORSTRING, name) : 0;
}

// ---- task-ID slots ----

kboolean LX_TaskIDPending(sharedEntity_s *ent, int taskType) {
    if (!ent || taskType < 0 || taskType >= SKARN_TASK_SLOTS || !Scripted(ent)) return kfalse;
    return ent->taskSlots[taskType] >= 0 ? ktrue : kfalse;
}

void LX_TaskIDComplete(sharedEntity_s *ent, int taskType) {
    if (!ent || taskType < 0 || taskType >= SKARN_TASK_SLOTS || !Scripted(ent)) return;
    int task = ent->taskSlots[taskType];
    if (task < 0) return;
    SKARN_TaskManager(ent->s.number)->Completed(task);
    for (int &slot : ent->taskSlots)
        if (slot == task) slot = -1;
}

void LX_TaskIDSet(sharedEntity_s *ent, int taskType, int taskID) {
    if (!ent || taskType < 0 || taskType >= SKARN_TASK_SLOTS) return;
    LX_TaskIDComplete(ent, taskType);
    ent->taskSlots[taskType] = taskID;
}

void LX_TaskIDClear(int *slot) { *slot = -1; }

void Interface_Init(interface_export_s *ie) {
    ie->I_LoadFile = LX_ReadScript;
    ie->I_CenterPrint = LX_CenterPrint;
    ie->I_DPrintf = LX_DebugPrint;
    ie->I_GetEntityByName = LX_GetEntityByName;
    ie->I_GetTime = LX_GetTime;
    ie->I_GetTimeScale = LX_GetTimeScale;
    ie->I_PlaySound = LX_PlaySound;
    ie->I_Lerp2Pos = LX_Lerp2Pos;
    ie->I_Lerp2Origin = LX_Lerp2Origin;
    ie->I_Lerp2Angles = LX_Lerp2Angles;
    ie->I_GetTag = LX_GetTag;
    ie->I_Lerp2Start = LX_Lerp2Start;
    ie->I_Lerp2End = LX_Lerp2End;
    ie->I_Set = LX_Set;
    ie->I_Use = LX_Use;
    ie->I_Kill = LX_Kill;
    ie->I_Remove = LX_Remove;
    ie->I_Random = K_flrand;
    ie->I_Play = LX_Play;
    ie->I_CameraPan = CGCam_Pan;
    ie->I_CameraMove = CGCam_Move;
    ie->I_CameraZoom = CGCam_Zoom;
    ie->I_CameraRoll = CGCam_Roll;
    ie->I_CameraFollow = CGCam_Follow;
    ie->I_CameraTrack = CGCam_Track;
    ie->I_CameraDistance = CGCam_Distance;
    ie->I_CameraFade = LX_CameraFade;
    ie->I_CameraPath = LX_CameraPath;
    ie->I_CameraEnable = CGCam_Enable;
    ie->I_CameraDisable = CGCam_Disable;
    ie->I_CameraShake = CGCam_Shake;
    ie->I_GetFloat = LX_GetFloat;
    ie->I_GetVector = LX_GetVector;
    ie->I_GetString = LX_GetString;
    ie->I_Evaluate = LX_Evaluate;
    ie->I_DeclareVariable = LX_DeclareVariable;
    ie->I_FreeVariable = LX_FreeVariable;
    ie->I_WriteSaveData = AppendToSaveGame;
    ie->I_ReadSaveData = ReadFromSaveGame;
    ie->I_LinkEntity = SKARN_LinkEntity;
    skarn_debugPrint = LX_DebugPrint;
}
