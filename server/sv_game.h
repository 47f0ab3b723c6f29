// The game module's binding, the engine services only the game module uses
// (import slots 0-53 and 258-261), and the calls into the game (GVM_*).
//
// Threading: one thread. Every call into the module sets currentVM to gvm
// for its duration and restores the previous module afterwards (also when an
// error unwinds), but only when one was set before.
// Memory: the module owns its entities, player states and shared block; the
// server keeps pointers. Texts handed to the module through the shared block
// are cut to GAME_SHARED_TEXT_MAX bytes (see server/g_public.h).
//
// Choices:
// - A sub-BSP choice whose model number no loaded sub-BSP holds is treated
//   as "no sub-BSP" (index -1, offset 0): entity text and inline model
//   numbers refer to the main map.
// - A scripting callback issued before the module registered its shared
//   block prints a warning and answers 0 (nothing is written).
// - The string result of GetString is returned as a pointer into the block,
//   terminated at GAME_SHARED_TEXT_MAX bytes by the server.
#pragma once

#include "common/vm.h"
#include "server/server.h"

// ---- binding ----
extern vm_s *gvm;          // the game module, null when none is loaded
extern gameexport_s *ge;   // a bound module's exports (unused for a legacy module)
extern gameimport_s gi;    // the import table handed to a bound module
extern float g_svCullDist;           // snapshot cull distance, -1 none (slot 43)
extern siegePers_s sv_siegePersData; // survives level changes (slots 45, 46)
extern int bot_enable;               // "bot_enable" as the level started, for the bot glue

void SV_InitGameProgs(void);     // marks the game started, binds and initialises it
void SV_ShutdownGameProgs(void); // unbinds the module when the game is marked started
void SV_BindGame(void);
void SV_InitGame(kboolean restart);
void SV_UnbindGame(void);
void SV_RestartGame(void);
// Offers the current console command to the game module while the level runs.
kboolean SV_GameCommand(void);

// Defined by the legacy system-call dispatcher: the handler of a module that
// offers only dllEntry and vmMain.
intptr_t SV_GameSystemCalls(intptr_t *args);
// Defined by the forwarding layer: fills every import slot from the list of
// server/g_imports.h.
void SV_FillForwardingImports(gameimport_s *imports);
// Defined by the bot glue: debug polygons (import slots 24 and 25).
int BotImport_DebugPolygonCreate(int color, int numPoints, vec3_t *points);
void BotImport_DebugPolygonDelete(int id);

// ---- services of the import table (also reached by the legacy calls) ----
void SV_LocateGameData(sharedEntity_s *gEnts, int numGEntities, int sizeofGEntity,
                       playerState_s *clients, int sizeofGameClient);
void SV_RegisterSharedMemory(char *memory);
void SV_SetServerCull(float cullDistance);
void SV_SiegePersSet(siegePers_s *pers);
void SV_SiegePersGet(siegePers_s *pers);
void SV_PrecisionTimerStart(void **timer);
int SV_PrecisionTimerEnd(void *timer);
void GVM_Cvar_Set(const char *varName, const char *value);
void SV_GameDropClient(int clientNum, const char *reason);
void SV_GameSendServerCommand(int clientNum, const char *text);
void SV_GetServerinfo(char *buffer, int bufferSize);
void SV_GetUsercmd(int clientNum, usercmd_s *cmd);
kboolean SV_GetEntityToken(char *buffer, int bufferSize);
void SV_SetActiveSubBSP(int index);
void SV_SetBrushModel(sharedEntity_s *ent, const char *name);
kboolean SV_EntityContact(const vec3_t mins, const vec3_t maxs, const sharedEntity_s *gEnt,
                          int capsule);
kboolean SV_inPVSIgnorePortals(const vec3_t p1, const vec3_t p2);
void SV_AdjustAreaPortalState(sharedEntity_s *ent, kboolean open);
kboolean SV_WELK_Clean(void);
void SV_WELK_UpdateEntities(void);
int SV_WELK_Cache(const char *fileName);
int SV_WELK_Play(int entNum, int motionID, kboolean relative);  // 1 when the entity exists
int SV_WELK_Purge_Ent(int entNum);                              // 1 when it was playing
int SV_RE_RegisterSkin(const char *name);
int SV_CM_RegisterTerrain(const char *config);
void SV_RMG_Init(void);

// ---- calls into the game (sv_gameapi.cpp), valid while a module is bound ----
void GVM_InitGame(int levelTime, int randomSeed, int restart);
void GVM_ShutdownGame(int restart);
char *GVM_ClientConnect(int clientNum, kboolean firstTime, kboolean isBot);
// A bound module gets 1 as the second argument, a legacy module 0.
void GVM_ClientBegin(int clientNum);
void GVM_ClientUserinfoChanged(int clientNum);
void GVM_ClientDisconnect(int clientNum);
void GVM_ClientCommand(int clientNum);
// Passes NULL as the module's command pointer (see sv_gameapi.cpp).
void GVM_ClientThink(int clientNum);
void GVM_RunFrame(int levelTime);
kboolean GVM_ConsoleCommand(void);
int GVM_BotAIStartFrame(int time);
void GVM_WELK_NotetrackCallback(int entityNum, const char *note);
int GVM_SpawnRMGEntity(void);
// The scripting callbacks take their arguments from the shared block.
int GVM_SKARN_PlaySound(void);
int GVM_SKARN_Set(void);
void GVM_SKARN_Lerp2Pos(void);
void GVM_SKARN_Lerp2Origin(void);
void GVM_SKARN_Lerp2Angles(void);
int GVM_SKARN_GetTag(void);
int GVM_SKARN_Lerp2Start(void);
int GVM_SKARN_Lerp2End(void);
int GVM_SKARN_Use(void);
int GVM_SKARN_Kill(void);
int GVM_SKARN_Remove(void);
int GVM_SKARN_Play(void);
int GVM_SKARN_GetFloat(void);
int GVM_SKARN_GetVector(void);
int GVM_SKARN_GetString(void);
void GVM_SKARN_SoundIndex(void);
int GVM_SKARN_GetSetIDForString(void);
int GVM_NAV_ClearPathToPoint(int entID, vec3_t pmins, vec3_t pmaxs, vec3_t point, int clipmask,
                             int okToHitEnt);
int GVM_NPC_ClearLOS2(int entID, const vec3_t end);
int GVM_NAVNEW_ClearPathBetweenPoints(vec3_t start, vec3_t end, vec3_t mins, vec3_t maxs,
                                      int ignore, int clipmask);
int GVM_NAV_CheckNodeFailedForEnt(int entID, int nodeNum);
int GVM_NAV_EntIsUnlockedDoor(int entityNum);
int GVM_NAV_EntIsDoor(int entityNum);
int GVM_NAV_EntIsBreakable(int entityNum);
int GVM_NAV_EntIsRemovableUsable(int entNum);
void GVM_NAV_FindCombatPointWaypoints(void);
int GVM_BG_GetItemIndexByTag(int tag, int type);

// Fills the navigation graph's services table (sv_nav_services.cpp); once,
// at start-up.
void SV_InitNavServices(void);

// ---- the scripting callbacks' side: fill the shared block in the layout of
// each export, call it, read the results back. Texts are cut to
// GAME_SHARED_TEXT_MAX bytes. With no block registered each answers 0. ----
// Exports 13 (PlaySound), 14 (Set), 24 (Play).
int SV_GameScriptTexts(int exportNum, int taskID, int entID, const char *text1,
                       const char *text2);
// Export 15: angles may be null; origin (and angles when given) are read back.
void SV_GameScriptLerp2Pos(int taskID, int entID, vec3_t origin, vec3_t angles, float duration);
// Exports 16 (Lerp2Origin) and 17 (Lerp2Angles): the vector is read back.
void SV_GameScriptLerp2Vector(int exportNum, int taskID, int entID, vec3_t vector,
                              float duration);
// Export 18: info is read back.
int SV_GameScriptGetTag(int entID, const char *tagName, int lookup, vec3_t info);
// Exports 19 (Lerp2Start), 20 (Lerp2End).
int SV_GameScriptLerpFloat(int exportNum, int taskID, int entID, float value);
// Exports 21 (Use), 22 (Kill), 23 (Remove).
int SV_GameScriptEntityName(int exportNum, int entID, const char *name);
// Exports 25-27. GetFloat clears *value first; GetVector passes value in and
// out; GetString sets *value to the text in the block (valid until the next
// scripting callback).
int SV_GameScriptGetFloat(int entID, int type, const char *name, float *value);
int SV_GameScriptGetVector(int entID, int type, const char *name, vec3_t value);
int SV_GameScriptGetString(int entID, int type, const char *name, char **value);
// Exports 28 (SoundIndex, answers 0) and 29 (GetSetIDForString).
int SV_GameScriptText(int exportNum, const char *text);
