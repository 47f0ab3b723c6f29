// The game-module ABI: the function tables shared with a zumpgamei386.so
// (the records they pass are records/game_records.h). Built for i386:
// pointers are 4 bytes and every offset pinned below is what a module
// compiled against this header sees. The test game module includes this
// header too.
//
// Threading: one thread; the module is called only from the server frame.
#pragma once

#include "records/game_records.h"
#include "server/g_imports.h"

// Describes a binary contract as two structs of function pointers: calls into the game module go
// through gameexport_s, and the module's calls back go through gameimport_s. The export table is
// written out by hand, while the import table is generated from the GAME_IMPORT_SLOTS list. That
// same list is then expanded a second time into compile-time checks, so each entry's written
// number has to agree with its place. A compiled module finds a function by its byte offset, so
// the order and count of slots matter as much as the signatures.
#define GAME_API_VERSION 1

// ---- the export table: 40 slots, the module fills all of them ----
struct gameexport_s {
    // Slot n lies at byte n * 4, so RunFrame, slot 8, is read from byte 32. The trailing numbers
    // are only comments, and nothing below checks them one by one. A slot inserted or moved here
    // shifts the functions that an already built module is called through.
    void (*InitGame)(int levelTime, int randomSeed, int restart);                          // 0
    void (*ShutdownGame)(int restart);                                                     // 1
    char *(*ClientConnect)(int clientNum, kboolean firstTime, kboolean isBot);             // 2
    void (*ClientBegin)(int clientNum, kboolean allowTeamReset);                           // 3
    void (*ClientUserinfoChanged)(int clientNum);                                          // 4
    void (*ClientDisconnect)(int clientNum);                                               // 5
    void (*ClientCommand)(int clientNum);                                                  // 6
    void (*ClientThink)(int clientNum, usercmd_s *ucmd);                                   // 7
    void (*RunFrame)(int levelTime);                                                       // 8
    kboolean (*ConsoleCommand)(void);                                                      // 9
    int (*BotAIStartFrame)(int time);                                                      // 10
    void (*WELK_NotetrackCallback)(int entityNum, const char *note);                      // 11
    int (*SpawnRMGEntity)(void);                                                           // 12
    // The SKARN slots and SpawnRMGEntity take no parameters, so whatever they work on has to reach
    // the module by another route than the call.
    int (*SKARN_PlaySound)(void);                                                          // 13
    int (*SKARN_Set)(void);                                                                // 14
    void (*SKARN_Lerp2Pos)(void);                                                          // 15
    void (*SKARN_Lerp2Origin)(void);                                                       // 16
    void (*SKARN_Lerp2Angles)(void);                                                       // 17
    int (*SKARN_GetTag)(void);                                                             // 18
    int (*SKARN_Lerp2Start)(void);                                                         // 19
    int (*SKARN_Lerp2End)(void);                                                           // 20
    int (*SKARN_Use)(void);                                                                // 21
    int (*SKARN_Kill)(void);                                                               // 22
    int (*SKARN_Remove)(void);                                                             // 23
    int (*SKARN_Play)(void);                                                               // 24
    int (*SKARN_GetFloat)(void);                                                           // 25
    int (*SKARN_GetVector)(void);                                                          // 26
    int (*SKARN_GetString)(void);                                                          // 27
    void (*SKARN_SoundIndex)(void);                                                        // 28
    int (*SKARN_GetSetIDForString)(void);                                                  // 29
    int (*NAV_ClearPathToPoint)(int entID, vec3_t pmins, vec3_t pmaxs, vec3_t point, int clipmask,
                        int okToHitEnt);                                           // 30
    int (*NPC_ClearLOS2)(int entID, const vec3_t end);                                     // 31
    int (*NAVNEW_ClearPathBetweenPoints)(vec3_t start, vec3_t end, vec3_t mins, vec3_t maxs,
                                 int ignore, int clipmask);                        // 32
    int (*NAV_CheckNodeFailedForEnt)(int entID, int nodeNum);                              // 33
    int (*NAV_EntIsUnlockedDoor)(int entityNum);                                           // 34
    int (*NAV_EntIsDoor)(int entityNum);                                                   // 35
    int (*NAV_EntIsBreakable)(int entityNum);                                              // 36
    int (*NAV_EntIsRemovableUsable)(int entNum);                                           // 37
    void (*NAV_FindCombatPointWaypoints)(void);                                            // 38
    int (*BG_GetItemIndexByTag)(int tag, int type);                                        // 39
};
// Stops the build when a slot is added or dropped: 40 pointers make 160 bytes. Two slots exchanged
// keep that size, so their order must be kept by hand.
static_assert(sizeof(gameexport_s) == 40 * 4, "gameexport_s has 40 pointer slots");

// ---- the import table: 309 slots, every one filled at each bind ----
#define GAME_IMPORT_FIELD(slot, legacy, ret, name, params, target) ret (*name) params;
// Each list entry becomes one member of the form ret (*name) params, and the members follow the
// order of the list. The slot, legacy and target columns are dropped in this expansion.
struct gameimport_s {
    GAME_IMPORT_SLOTS(GAME_IMPORT_FIELD)
};
#undef GAME_IMPORT_FIELD
// 309 pointers make 1236 bytes; an entry missing at the very end of the list shows up only here.
static_assert(sizeof(gameimport_s) == 309 * 4, "gameimport_s has 309 pointer slots");
// Ties an entry's written slot number to its real offset: slot 5 has to start at byte 20. An entry
// left out or put in the middle fails the check for the ones after it, and the message names the
// slot.
#define GAME_IMPORT_PIN(slot, legacy, ret, name, params, target) \
    static_assert(offsetof(gameimport_s, name) == (slot) * 4, "game import slot " #slot " is numbered");
// Expands to one assertion per entry and produces no code or data.
GAME_IMPORT_SLOTS(GAME_IMPORT_PIN)
#undef GAME_IMPORT_PIN
