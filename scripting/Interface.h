// The scripting core's one way out: a table of 40 callbacks to the engine and
// the game module. The instance and every sequencer keep a pointer to the
// table; nothing in the core calls the engine or the game otherwise.
//
// Threading: one thread. Texts a callback hands back (a game string answer)
// are valid only until the next game-facing callback.
#pragma once

#include "common/k_shared.h"
#include "records/game_records.h"

#include <cstddef>

class CSequencer;
class CTaskManager;

// The table as one list: slot, return type, name, parameters, and what fills
// it (the filler is Interface_Init in scripting/LX_Interface.cpp). A target is
//   FN(f)                   f itself, stored in the slot;
//   SERVICE(member)         the server's service of that member (skarn.h),
//                           arguments unchanged; 0, or nothing, while the
//                           server has not filled it;
//   GAME(member, exportNum) the same with the game's export number in front;
//   WARN(text)              prints text at warning level while "developer"
//                           is set, whatever the arguments;
//   ANSWER(value)           answers value, whatever the arguments.
// Slot notes: 3 answers null for no entity; 4 is the server time in ms; 7
// takes null angles; 19-30 are cameras, which this server does not support;
// 31-33 are game lookups (value types MEMBER_*); 37-38 store and restore
// nothing.
#define SKARN_NO_CAMERAS "Camera functions NOT SUPPORTED IN MP\n"
#define SKARN_CALLBACK_SLOTS(X) \
    X(0, int, I_LoadFile, (const char *name, void **image), FN(LX_ReadScript)) \
    X(1, void, I_CenterPrint, (const char *format, ...), FN(LX_CenterPrint)) \
    X(2, void, I_DPrintf, (int level, const char *format, ...), FN(LX_DebugPrint)) \
    X(3, sharedEntity_s *, I_GetEntityByName, (const char *name), FN(LX_GetEntityByName)) \
    X(4, int, I_GetTime, (void), SERVICE(Time)) \
    X(5, int, I_GetTimeScale, (void), FN(LX_GetTimeScale)) \
    X(6, int, I_PlaySound, (int taskID, int entID, const char *name, const char *channel), GAME(GameScriptTexts, GAME_SKARN_PLAYSOUND)) \
    X(7, void, I_Lerp2Pos, (int taskID, int entID, vec3_t origin, vec3_t angles, float duration), SERVICE(GameScriptLerp2Pos)) \
    X(8, void, I_Lerp2Origin, (int taskID, int entID, vec3_t origin, float duration), GAME(GameScriptLerp2Vector, GAME_SKARN_LERP2ORIGIN)) \
    X(9, void, I_Lerp2Angles, (int taskID, int entID, vec3_t angles, float duration), GAME(GameScriptLerp2Vector, GAME_SKARN_LERP2ANGLES)) \
    X(10, int, I_GetTag, (int entID, const char *name, int lookup, vec3_t info), SERVICE(GameScriptGetTag)) \
    X(11, void, I_Lerp2Start, (int taskID, int entID, float duration), GAME(GameScriptLerpFloat, GAME_SKARN_LERP2START)) \
    X(12, void, I_Lerp2End, (int taskID, int entID, float duration), GAME(GameScriptLerpFloat, GAME_SKARN_LERP2END)) \
    X(13, int, I_Set, (int taskID, int entID, const char *name, const char *value), FN(LX_Set)) \
    X(14, void, I_Use, (int entID, const char *name), GAME(GameScriptEntityName, GAME_SKARN_USE)) \
    X(15, void, I_Kill, (int entID, const char *name), GAME(GameScriptEntityName, GAME_SKARN_KILL)) \
    X(16, void, I_Remove, (int entID, const char *name), GAME(GameScriptEntityName, GAME_SKARN_REMOVE)) \
    X(17, float, I_Random, (float min, float max), FN(K_flrand)) \
    X(18, int, I_Play, (int taskID, int entID, const char *type, const char *name), GAME(GameScriptTexts, GAME_SKARN_PLAY)) \
    X(19, void, I_CameraPan, (vec3_t angles, vec3_t speed, float duration), WARN(SKARN_NO_CAMERAS)) \
    X(20, void, I_CameraMove, (vec3_t origin, float duration), WARN(SKARN_NO_CAMERAS)) \
    X(21, void, I_CameraZoom, (float fov, float duration), WARN(SKARN_NO_CAMERAS)) \
    X(22, void, I_CameraRoll, (float angle, float duration), WARN(SKARN_NO_CAMERAS)) \
    X(23, void, I_CameraFollow, (const char *name, float speed, float initLerp), WARN(SKARN_NO_CAMERAS)) \
    X(24, void, I_CameraTrack, (const char *name, float speed, float initLerp), WARN(SKARN_NO_CAMERAS)) \
    X(25, void, I_CameraDistance, (float distance, float initLerp), WARN(SKARN_NO_CAMERAS)) \
    X(26, void, I_CameraFade, (float sr, float sg, float sb, float sa, float dr, float dg, float db, float da, float duration), WARN("LX_CameraFade: NOT SUPPORTED IN MP\n")) \
    X(27, void, I_CameraPath, (const char *name), WARN("LX_CameraPath: NOT SUPPORTED IN MP\n")) \
    X(28, void, I_CameraEnable, (void), WARN(SKARN_NO_CAMERAS)) \
    X(29, void, I_CameraDisable, (void), WARN(SKARN_NO_CAMERAS)) \
    X(30, void, I_CameraShake, (float intensity, int duration), WARN(SKARN_NO_CAMERAS)) \
    X(31, int, I_GetFloat, (int entID, int type, const char *name, float *value), SERVICE(GameScriptGetFloat)) \
    X(32, int, I_GetVector, (int entID, int type, const char *name, vec3_t value), SERVICE(GameScriptGetVector)) \
    X(33, int, I_GetString, (int entID, int type, const char *name, char **value), SERVICE(GameScriptGetString)) \
    X(34, int, I_Evaluate, (int type1, const char *text1, int type2, const char *text2, int operatorType), FN(LX_Evaluate)) \
    X(35, void, I_DeclareVariable, (int type, const char *name), FN(LX_DeclareVariable)) \
    X(36, void, I_FreeVariable, (const char *name), FN(LX_FreeVariable)) \
    X(37, int, I_WriteSaveData, (unsigned int chunk, const void *data, int length), ANSWER(1)) \
    X(38, int, I_ReadSaveData, (unsigned int chunk, void *data, int length), ANSWER(1)) \
    X(39, int, I_LinkEntity, (int entID, CSequencer *sequencer, CTaskManager *taskManager), FN(SKARN_LinkEntity))

#define SKARN_CALLBACK_FIELD(slot, ret, name, params, target) ret (*name) params;
struct interface_export_s {
    SKARN_CALLBACK_SLOTS(SKARN_CALLBACK_FIELD)
};
#undef SKARN_CALLBACK_FIELD
// Every slot at its number.
#define SKARN_CALLBACK_PIN(slot, ret, name, params, target) \
    static_assert(offsetof(interface_export_s, name) == (slot) * sizeof(void *), "callback slot " #slot);
SKARN_CALLBACK_SLOTS(SKARN_CALLBACK_PIN)
#undef SKARN_CALLBACK_PIN
static_assert(sizeof(interface_export_s) == 40 * sizeof(void *), "interface_export_s has 40 slots");

// Compares two values given as texts with their member types under an
// operator (MEMBER_GREATER .. MEMBER_NOT_EQUAL); non-zero when it holds.
// Messages go through SKARN_DebugPrintf.
int LX_Evaluate(int type1, const char *text1, int type2, const char *text2, int operatorType);
