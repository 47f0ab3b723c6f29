// The game-module ABI: the records and function tables shared with a
// zumpgamei386.so. Built for i386: pointers are 4 bytes and every offset
// pinned below is what a module compiled against this header sees. The test
// game module includes this header too.
//
// Threading: one thread; the module is called only from the server frame.
// Ownership: the module owns its entity array, player states and shared
// memory block; the server keeps only pointers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "collision/cm_public.h"
#include "common/common.h"
#include "filesystem/files.h"
#include "network/net_records.h"

#define GAME_API_VERSION 1

// Entity numbers: 10 bits on the wire.
#define MAX_GENTITIES 1024
#define ENTITYNUM_NONE (MAX_GENTITIES - 1)
#define ENTITYNUM_WORLD (MAX_GENTITIES - 2)
#define MAX_CLIENTS 32

// The largest text the engine writes into one field of the module's shared
// memory block. The module registers only a pointer, so every text the
// scripting callbacks place there (first texts from byte 8 or 4, names from
// byte 0, second texts and results from byte 2056) is cut to this many bytes
// including the terminator. The module's block must therefore be at least
// GAME_SHARED_MEMORY_MIN bytes.
#define GAME_SHARED_TEXT_MAX 2048
#define GAME_SHARED_MEMORY_MIN (2056 + GAME_SHARED_TEXT_MAX)

// SERVERFLAG_* bits of entityServerPart_s::svFlags that the engine reads.
enum : int32_t {
    SERVERFLAG_NOCLIENT = 0x1,           // never sent to any client
    SERVERFLAG_BROADCASTCLIENTS = 0x2,   // sent only to the clients of broadcastClients
    SERVERFLAG_BROADCAST = 0x20,         // sent to every client
    SERVERFLAG_PORTAL = 0x40,            // a portal: its other end is visible too
    SERVERFLAG_SINGLECLIENT = 0x100,     // sent only to singleClient
    SERVERFLAG_NOSERVERINFO = 0x200,     // not told of server-info changes
    SERVERFLAG_CAPSULE = 0x400,          // collides as the temporary capsule
    SERVERFLAG_NOTSINGLECLIENT = 0x800,  // sent to everyone but singleClient
    SERVERFLAG_OWNERCLIP = 0x1000,       // the owner relation does not exempt it from clipping
};

// The part of a game entity that the server reads and writes.
struct entityServerPart_s {
    int32_t linked;            // kboolean: linked into the world sectors
    int32_t linkcount;         // incremented on every link
    int32_t svFlags;           // SERVERFLAG_*
    int32_t singleClient;      // client of SERVERFLAG_SINGLECLIENT/NOTSINGLECLIENT
    int32_t bmodel;            // kboolean: brush model set by SV_SetBrushModel
    float mins[3];
    float maxs[3];
    int32_t contents;          // CONTENTFLAG_* when this entity is hit
    float absmin[3];           // world bounds, set when linked
    float absmax[3];
    float currentOrigin[3];
    float currentAngles[3];
    int32_t motionActive;      // kboolean: a motion file plays on this entity
    int32_t ownerNum;          // entity number of the owner, ENTITYNUM_NONE for none
    int32_t broadcastClients[2];  // bit per client: always send to these
};
typedef entityServerPart_s entityShared_t;
static_assert(sizeof(entityServerPart_s) == 112, "entityServerPart_s is shared with game modules");
static_assert(offsetof(entityServerPart_s, mins) == 20 && offsetof(entityServerPart_s, contents) == 44 &&
                  offsetof(entityServerPart_s, absmin) == 48 && offsetof(entityServerPart_s, currentOrigin) == 72 &&
                  offsetof(entityServerPart_s, motionActive) == 96 && offsetof(entityServerPart_s, ownerNum) == 100 &&
                  offsetof(entityServerPart_s, broadcastClients) == 104,
              "entityServerPart_s field offsets are shared with game modules");

class CMorrow2Info_v;

// The game module's entity record as the engine sees it. The module's real
// record may be larger: the stride it registers through SV_LocateGameData
// decides where entity n starts.
struct sharedEntity_s {
    entityState_s s;
    playerState_s *playerState;     // vehicle's player state in game memory
    void *m_pVehicle;               // vehicle record, read by server traces
    CMorrow2Info_v *morrow2;        // skeletal instance of the entity
    int32_t unused544;              // not read by the engine
    float modelScale[3];
    entityServerPart_s r;
    int32_t taskSlots[10];          // scripting task numbers, -1 = none
    void *unused712;                // copied only by the legacy conversion
    char *behaviourScripts[17];
    char *scriptName;
    int32_t unused788;
    void *unused792;
    char *targetName;
    char *className;
    int32_t navWaypoint;
    int32_t unused808[4];
    int32_t failedNodes[8];
    int32_t failedNodesRecheckTime;
    int32_t motionNextFrameTime;
};
static_assert(sizeof(void *) == 4, "the game-module ABI is 32-bit");
static_assert(sizeof(sharedEntity_s) == 864, "sharedEntity_s is the 864-byte minimum game entity");
static_assert(offsetof(sharedEntity_s, playerState) == 532 && offsetof(sharedEntity_s, m_pVehicle) == 536 &&
                  offsetof(sharedEntity_s, morrow2) == 540 && offsetof(sharedEntity_s, modelScale) == 548 &&
                  offsetof(sharedEntity_s, r) == 560 && offsetof(sharedEntity_s, taskSlots) == 672 &&
                  offsetof(sharedEntity_s, behaviourScripts) == 716 && offsetof(sharedEntity_s, scriptName) == 784 &&
                  offsetof(sharedEntity_s, targetName) == 796 && offsetof(sharedEntity_s, className) == 800 &&
                  offsetof(sharedEntity_s, navWaypoint) == 804 && offsetof(sharedEntity_s, failedNodes) == 824 &&
                  offsetof(sharedEntity_s, failedNodesRecheckTime) == 856 &&
                  offsetof(sharedEntity_s, motionNextFrameTime) == 860,
              "sharedEntity_s field offsets are read by the engine and the scripting system");
static_assert(offsetof(entityState_s, modelindex) == 224, "brush models write s.modelindex");

// Survives level changes and module reloads; its meaning is the module's.
struct siegePers_s {
    int32_t beginTime;
    int32_t lastTeam;
    int32_t lastTime;
};
static_assert(sizeof(siegePers_s) == 12, "siegePers_s is copied whole to and from the module");
static_assert(sizeof(ktime_s) == 36, "ktime_s is nine int32 shared with the module");
static_assert(sizeof(trace_s) == 48, "trace_s is shared with the module");
static_assert(sizeof(usercmd_s) == 28, "usercmd_s is copied whole to the module");

// ---- the export table: 40 slots, the module fills all of them ----
struct gameexport_s {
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
static_assert(sizeof(gameexport_s) == 40 * 4, "gameexport_s has 40 pointer slots");

// Legacy command numbers equal the export slot numbers.
enum gameExport_t {
    GAME_INIT, GAME_SHUTDOWN, GAME_CLIENT_CONNECT, GAME_CLIENT_BEGIN, GAME_CLIENT_USERINFO_CHANGED,
    GAME_CLIENT_DISCONNECT, GAME_CLIENT_COMMAND, GAME_CLIENT_THINK, GAME_RUN_FRAME,
    GAME_CONSOLE_COMMAND, GAME_BOTAI_STARTFRAME, GAME_WELK_NOTETRACK_CALLBACK, GAME_SPAWN_RMG_ENTITY,
    GAME_SKARN_PLAYSOUND, GAME_SKARN_SET, GAME_SKARN_LERP2POS, GAME_SKARN_LERP2ORIGIN,
    GAME_SKARN_LERP2ANGLES, GAME_SKARN_GETTAG, GAME_SKARN_LERP2START, GAME_SKARN_LERP2END,
    GAME_SKARN_USE, GAME_SKARN_KILL, GAME_SKARN_REMOVE, GAME_SKARN_PLAY, GAME_SKARN_GETFLOAT,
    GAME_SKARN_GETVECTOR, GAME_SKARN_GETSTRING, GAME_SKARN_SOUNDINDEX, GAME_SKARN_GETSETIDFORSTRING,
    GAME_NAV_CLEARPATHTOPOINT, GAME_NAV_CLEARLOS2, GAME_NAVNEW_CLEARPATHBETWEENPOINTS,
    GAME_NAV_CHECKNODEFAILEDFORENT, GAME_NAV_ENTISUNLOCKEDDOOR, GAME_NAV_ENTISDOOR,
    GAME_NAV_ENTISBREAKABLE, GAME_NAV_ENTISREMOVABLEUSABLE, GAME_NAV_FINDCOMBATPOINTWAYPOINTS,
    GAME_GETITEMINDEXBYTAG, GAME_EXPORT_COUNT
};
static_assert(GAME_EXPORT_COUNT == 40, "40 exports");

// ---- the import table: 309 slots, every one filled at each bind ----
typedef void (*gameForwardSlot_t)(void);  // a forwarding slot (scripting, navigation, bots, skeletal)

struct gameimport_s {
    void (*Print)(const char *fmt, ...);                                                   // 0
    void (*Error)(int level, const char *fmt, ...);                                        // 1
    int (*Milliseconds)(void);                                                             // 2
    void (*PrecisionTimerStart)(void **timer);                                             // 3
    int (*PrecisionTimerEnd)(void *timer);                                                 // 4
    void (*RegisterSharedMemory)(char *memory);                                            // 5
    int (*RealTime)(ktime_s *qtime);                                                       // 6
    void (*TrueMalloc)(void **ptr, int size);                                              // 7
    void (*TrueFree)(void **ptr);                                                          // 8
    void (*SnapVector)(float *v);                                                          // 9
    void (*Cvar_Register)(vmCvar_s *vmCvar, const char *varName, const char *defaultValue,
                          uint32_t flags);                                                 // 10
    void (*Cvar_Set)(const char *varName, const char *value);                              // 11
    void (*Cvar_Update)(vmCvar_s *vmCvar);                                                 // 12
    int (*Cvar_VariableIntegerValue)(const char *varName);                                 // 13
    void (*Cvar_VariableStringBuffer)(const char *varName, char *buffer, int bufsize);     // 14
    int (*Argc)(void);                                                                     // 15
    void (*Argv)(int n, char *buffer, int bufferLength);                                   // 16
    int (*FS_Close)(fileHandle_t f);                                                       // 17
    int (*FS_GetFileList)(const char *path, const char *extension, char *listbuf,
                          int bufsize);                                                    // 18
    int (*FS_Open)(const char *qpath, fileHandle_t *f, fsMode_t mode);                     // 19
    int (*FS_Read)(void *buffer, int len, fileHandle_t f);                                 // 20
    int (*FS_Write)(const void *buffer, int len, fileHandle_t f);                          // 21
    void (*AdjustAreaPortalState)(sharedEntity_s *ent, kboolean open);                     // 22
    kboolean (*AreasConnected)(int area1, int area2);                                      // 23
    int (*DebugPolygonCreate)(int color, int numPoints, vec3_t *points);                   // 24
    void (*DebugPolygonDelete)(int id);                                                    // 25
    void (*DropClient)(int clientNum, const char *reason);                                 // 26
    int (*EntitiesInBox)(const vec3_t mins, const vec3_t maxs, int *list, int maxcount);   // 27
    kboolean (*EntityContact)(const vec3_t mins, const vec3_t maxs, const sharedEntity_s *ent,
                              int capsule);                                                // 28
    void (*GetConfigstring)(int num, char *buffer, int bufferSize);                        // 29
    kboolean (*GetEntityToken)(char *buffer, int bufferSize);                              // 30
    void (*GetServerinfo)(char *buffer, int bufferSize);                                   // 31
    void (*GetUsercmd)(int clientNum, usercmd_s *cmd);                                     // 32
    void (*GetUserinfo)(int num, char *buffer, int bufferSize);                            // 33
    kboolean (*InPVS)(const vec3_t p1, const vec3_t p2);                                   // 34
    kboolean (*InPVSIgnorePortals)(const vec3_t p1, const vec3_t p2);                      // 35
    void (*LinkEntity)(sharedEntity_s *ent);                                               // 36
    void (*LocateGameData)(sharedEntity_s *gEnts, int numGEntities, int sizeofGEntity,
                           playerState_s *clients, int sizeofGClient);                     // 37
    int (*PointContents)(const vec3_t point, int passEntityNum);                           // 38
    void (*SendConsoleCommand)(int exec_when, const char *text);                           // 39
    void (*SendServerCommand)(int clientNum, const char *text);                            // 40
    void (*SetBrushModel)(sharedEntity_s *ent, const char *name);                          // 41
    void (*SetConfigstring)(int num, const char *string);                                  // 42
    void (*SetServerCull)(float cullDistance);                                             // 43
    void (*SetUserinfo)(int num, const char *buffer);                                      // 44
    void (*SiegePersSet)(siegePers_s *pers);                                               // 45
    void (*SiegePersGet)(siegePers_s *pers);                                               // 46
    void (*Trace)(trace_s *results, const vec3_t start, const vec3_t mins, const vec3_t maxs,
                  const vec3_t end, int passEntityNum, int contentmask, int capsule,
                  int traceFlags, int useLod);                                             // 47
    void (*UnlinkEntity)(sharedEntity_s *ent);                                             // 48
    kboolean (*WELK_Clean)(void);                                                          // 49
    void (*WELK_UpdateEntities)(void);                                                     // 50
    int (*WELK_Cache)(const char *fileName);                                               // 51
    void (*WELK_Play)(int entNum, int motionID, kboolean relative);                        // 52
    void (*WELK_Purge_Ent)(int entNum);                                                    // 53
    gameForwardSlot_t forwardScripting[19];    // 54-72
    gameForwardSlot_t forwardNavigation[42];   // 73-114
    gameForwardSlot_t forwardBots[91];         // 115-205
    gameForwardSlot_t forwardAAS[22];          // 206-227
    gameForwardSlot_t forwardEA[26];           // 228-253
    gameForwardSlot_t forwardPC[4];            // 254-257
    int (*RE_RegisterSkin)(const char *name);                                              // 258
    void (*SetActiveSubBSP)(int index);                                                    // 259
    int (*CM_RegisterTerrain)(const char *config);                                         // 260
    void (*RMG_Init)(void);                                                                // 261
    gameForwardSlot_t forwardSkeletal[47];     // 262-308
};
static_assert(sizeof(gameimport_s) == 309 * 4, "gameimport_s has 309 pointer slots");
static_assert(offsetof(gameimport_s, forwardScripting) == 54 * 4 &&
                  offsetof(gameimport_s, forwardNavigation) == 73 * 4 &&
                  offsetof(gameimport_s, forwardBots) == 115 * 4 &&
                  offsetof(gameimport_s, forwardAAS) == 206 * 4 &&
                  offsetof(gameimport_s, forwardEA) == 228 * 4 &&
                  offsetof(gameimport_s, forwardPC) == 254 * 4 &&
                  offsetof(gameimport_s, RE_RegisterSkin) == 258 * 4 &&
                  offsetof(gameimport_s, forwardSkeletal) == 262 * 4,
              "import slots are numbered");
