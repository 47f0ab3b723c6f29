// The scripting core's one way out: a table of 40 callbacks to the engine and
// the game module. The instance and every sequencer keep a pointer to the
// table; nothing in the core calls the engine or the game otherwise.
//
// Threading: one thread. Texts a callback hands back (a game string answer)
// are valid only until the next game-facing callback.
#pragma once

#include "common/k_shared.h"
#include "records/game_records.h"

class CSequencer;
class CTaskManager;

struct interface_export_s {
    // 0: the cached image of "scripts/<name>"; its length, or 0.
    int (*I_LoadFile)(const char *name, void **image);
    void (*I_CenterPrint)(const char *format, ...);
    void (*I_DPrintf)(int level, const char *format, ...);
    sharedEntity_s *(*I_GetEntityByName)(const char *name);
    int (*I_GetTime)(void);  // server time in ms
    int (*I_GetTimeScale)(void);
    int (*I_PlaySound)(int taskID, int entID, const char *name, const char *channel);
    // angles may be null
    void (*I_Lerp2Pos)(int taskID, int entID, vec3_t origin, vec3_t angles, float duration);
    void (*I_Lerp2Origin)(int taskID, int entID, vec3_t origin, float duration);
    void (*I_Lerp2Angles)(int taskID, int entID, vec3_t angles, float duration);
    int (*I_GetTag)(int entID, const char *name, int lookup, vec3_t info);
    void (*I_Lerp2Start)(int taskID, int entID, float duration);
    void (*I_Lerp2End)(int taskID, int entID, float duration);
    int (*I_Set)(int taskID, int entID, const char *name, const char *value);
    void (*I_Use)(int entID, const char *name);
    void (*I_Kill)(int entID, const char *name);
    void (*I_Remove)(int entID, const char *name);
    float (*I_Random)(float min, float max);
    int (*I_Play)(int taskID, int entID, const char *type, const char *name);
    // 19-30: cameras, which this server does not support.
    void (*I_CameraPan)(vec3_t angles, vec3_t speed, float duration);
    void (*I_CameraMove)(vec3_t origin, float duration);
    void (*I_CameraZoom)(float fov, float duration);
    void (*I_CameraRoll)(float angle, float duration);
    void (*I_CameraFollow)(const char *name, float speed, float initLerp);
    void (*I_CameraTrack)(const char *name, float speed, float initLerp);
    void (*I_CameraDistance)(float distance, float initLerp);
    void (*I_CameraFade)(float sr, float sg, float sb, float sa, float dr, float dg, float db, float da,
                         float duration);
    void (*I_CameraPath)(const char *name);
    void (*I_CameraEnable)(void);
    void (*I_CameraDisable)(void);
    void (*I_CameraShake)(float intensity, int duration);
    // 31-33: game lookups (value types MEMBER_*).
    int (*I_GetFloat)(int entID, int type, const char *name, float *value);
    int (*I_GetVector)(int entID, int type, const char *name, vec3_t value);
    int (*I_GetString)(int entID, int type, const char *name, char **value);
    int (*I_Evaluate)(int type1, const char *text1, int type2, const char *text2, int operatorType);
    void (*I_DeclareVariable)(int type, const char *name);
    void (*I_FreeVariable)(const char *name);
    int (*I_WriteSaveData)(unsigned int chunk, const void *data, int length);
    int (*I_ReadSaveData)(unsigned int chunk, void *data, int length);
    int (*I_LinkEntity)(int entID, CSequencer *sequencer, CTaskManager *taskManager);
};
static_assert(sizeof(void (*)(void)) != 4 || sizeof(interface_export_s) == 40 * 4, "40 callback slots");

// Compares two values given as texts with their member types under an
// operator (MEMBER_GREATER .. MEMBER_NOT_EQUAL); non-zero when it holds.
// Messages go through skarn_debugPrint.
int LX_Evaluate(int type1, const char *text1, int type2, const char *text2, int operatorType);
