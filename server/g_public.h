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
#include "network/msg.h"  // MAX_GENTITIES, from the entity number's wire width
#include "network/net_records.h"

#define GAME_API_VERSION 1

// Entity numbers: 10 bits on the wire.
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
    SERVERFLAG_BOT = 0x8,                // the entity is a bot client's
    SERVERFLAG_BROADCAST = 0x20,         // sent to every client
    SERVERFLAG_PORTAL = 0x40,            // a portal: its other end is visible too
    SERVERFLAG_SINGLECLIENT = 0x100,     // sent only to singleClient
    SERVERFLAG_NOSERVERINFO = 0x200,     // not told of server-info changes
    SERVERFLAG_CAPSULE = 0x400,          // collides as the temporary capsule
    SERVERFLAG_NOTSINGLECLIENT = 0x800,  // sent to everyone but singleClient
    SERVERFLAG_OWNERCLIP = 0x1000,       // the owner relation does not exempt it from clipping
    SERVERFLAG_SCRIPTFREEZE = 0x8000,    // the entity's scripting runs nothing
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

// Records of the bot library, the navigation graph and the skeletal system
// that the forwarding slots pass by pointer; their layouts are their owners'.
struct aas_entityinfo_s;
struct aas_areainfo_s;
struct aas_predictroute_s;
struct aas_altroutegoal_s;
struct aas_clientmove_s;
struct bot_input_s;
struct bot_consolemessage_s;
struct bot_match_s;
struct bot_goal_s;
struct bot_moveresult_s;
struct bot_initmove_s;
struct bot_entitystate_s;
struct weaponinfo_s;
struct pc_token_s;
struct failedEdge_e;
struct wpobject_s;
struct mdxaBone_s;
struct CollisionRecord_s;

// The module's per-frame ragdoll parameters (slot 294); the server copies them
// into the skeletal system's own record.
struct sharedRagDollUpdateParams_s {
    float angles[3];
    float position[3];
    float scale[3];
    float velocity[3];
    int32_t me;           // entity number
    int32_t settleFrame;
};
static_assert(sizeof(sharedRagDollUpdateParams_s) == 56, "sharedRagDollUpdateParams_s is the module's record");

// The module's skeletal IK and ragdoll requests (slots 293, 301, 302). The
// engine gives no layout of its own; chosen once here, from the fields the
// skeletal system reads, in the order it reads them.
// Ragdoll start (slot 293; the model system's CRagDollParams has this layout).
struct sharedRagDollParams_s {
    float angles[3];
    float position[3];
    float scale[3];
    int32_t startFrame;
    int32_t endFrame;
    kboolean callRagDollBegin;  // result flag: set when ragdoll started (never on this server)
};
static_assert(sizeof(sharedRagDollParams_s) == 48 && offsetof(sharedRagDollParams_s, startFrame) == 36 &&
                  offsetof(sharedRagDollParams_s, callRagDollBegin) == 44,
              "sharedRagDollParams_s is the module's record");

// IK on or off for a bone or the whole body (slot 301).
struct sharedSetBoneIKStateParams_s {
    float angles[3];   // entity angles
    float origin[3];   // entity origin, also the new reference origin
    float scale[3];
    float pcjMins[3];  // joint limits (degrees); all six 0: no limits
    float pcjMaxs[3];
    float radius;
    int32_t blendTime;
    int32_t pcjOverrides;  // the bone's RAGFLAG_* bits; 0 gives 0x8103
    int32_t startFrame;
    int32_t endFrame;
    kboolean forceAnimOnBone;
};
static_assert(sizeof(sharedSetBoneIKStateParams_s) == 84 &&
                  offsetof(sharedSetBoneIKStateParams_s, pcjMins) == 36 &&
                  offsetof(sharedSetBoneIKStateParams_s, radius) == 60 &&
                  offsetof(sharedSetBoneIKStateParams_s, pcjOverrides) == 68 &&
                  offsetof(sharedSetBoneIKStateParams_s, forceAnimOnBone) == 80,
              "sharedSetBoneIKStateParams_s is the module's record");

// A new IK goal (slot 302).
struct sharedIKMoveParams_s {
    float origin[3];         // entity origin, the new reference origin
    float desiredOrigin[3];  // the goal of every IK bone
    float movementSpeed;
    char boneName[64];       // not read
};
static_assert(sizeof(sharedIKMoveParams_s) == 92 && offsetof(sharedIKMoveParams_s, movementSpeed) == 24 &&
                  offsetof(sharedIKMoveParams_s, boneName) == 28,
              "sharedIKMoveParams_s is the module's record");

// ---- the import table: 309 slots, every one filled at each bind ----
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
    int (*WELK_Play)(int entNum, int motionID, kboolean relative);                         // 52
    int (*WELK_Purge_Ent)(int entNum);                                                     // 53
    // ---- 54-72: scripting and script variables ----
    int (*SKARN_RunScript)(sharedEntity_s *ent, const char *name);                             // 54
    kboolean (*SKARN_RegisterScript)(const char *name, kboolean bCalledDuringInterrogate);     // 55
    void (*SKARN_Init)(void);                                                                  // 56
    kboolean (*SKARN_ValidEnt)(sharedEntity_s *ent);                                           // 57
    kboolean (*SKARN_IsInitialized)(int entID);                                                // 58
    int (*SKARN_MaintainTaskManager)(int entID);                                               // 59
    kboolean (*SKARN_IsRunning)(int entID);                                                    // 60
    kboolean (*SKARN_TaskIDPending)(sharedEntity_s *ent, int taskType);                        // 61
    void (*SKARN_InitEnt)(sharedEntity_s *ent);                                                // 62
    void (*SKARN_FreeEnt)(sharedEntity_s *ent);                                                // 63
    void (*SKARN_AssociateEnt)(sharedEntity_s *ent);                                           // 64
    int (*SKARN_Shutdown)(void);                                                               // 65
    void (*SKARN_TaskIDSet)(sharedEntity_s *ent, int taskType, int taskID);                    // 66
    void (*SKARN_TaskIDComplete)(sharedEntity_s *ent, int taskType);                           // 67
    void (*SKARN_SetVar)(int taskID, int entID, const char *typeName, const char *data);       // 68
    int (*SKARN_VariableDeclared)(const char *name);                                           // 69
    int (*SKARN_GetFloatVariable)(const char *name, float *value);                             // 70
    int (*SKARN_GetStringVariable)(const char *name, const char **value);                      // 71
    int (*SKARN_GetVectorVariable)(const char *name, vec3_t value);                            // 72
    // ---- 73-114: navigation graph ----
    void (*Nav_Init)(void);                                                                    // 73
    void (*Nav_Free)(void);                                                                    // 74
    kboolean (*Nav_Load)(const char *filename, int checksum);                                  // 75
    kboolean (*Nav_Save)(const char *filename, int checksum);                                  // 76
    int (*Nav_AddRawPoint)(vec3_t point, int flags, int radius);                               // 77
    void (*Nav_CalculatePaths)(kboolean recalc);                                               // 78
    void (*Nav_HardConnect)(int first, int second);                                            // 79
    void (*Nav_ShowNodes)(void);                                                               // 80
    void (*Nav_ShowEdges)(void);                                                               // 81
    void (*Nav_ShowPath)(int start, int end);                                                  // 82
    int (*Nav_GetNearestNode)(sharedEntity_s *ent, int lastID, int flags, int targetID);       // 83
    int (*Nav_GetBestNode)(int startID, int endID, int rejectID);                              // 84
    int (*Nav_GetNodePosition)(int nodeID, vec3_t out);                                        // 85
    int (*Nav_GetNodeNumEdges)(int nodeID);                                                    // 86
    int (*Nav_GetNodeEdge)(int nodeID, int edge);                                              // 87
    int (*Nav_GetNumNodes)(void);                                                              // 88
    kboolean (*Nav_Connected)(int startID, int endID);                                         // 89
    int (*Nav_GetPathCost)(int startID, int endID);                                            // 90
    int (*Nav_GetEdgeCost)(int startID, int endID);                                            // 91
    int (*Nav_GetProjectedNode)(vec3_t origin, int nodeID);                                    // 92
    int (*Nav_CheckFailedNodes)(sharedEntity_s *ent);                                          // 93
    void (*Nav_AddFailedNode)(sharedEntity_s *ent, int nodeID);                                // 94
    kboolean (*Nav_NodeFailed)(sharedEntity_s *ent, int nodeID);                               // 95
    kboolean (*Nav_NodesAreNeighbors)(int startID, int endID);                                 // 96
    void (*Nav_ClearFailedEdge)(failedEdge_e *failedEdge);                                     // 97
    void (*Nav_ClearAllFailedEdges)(void);                                                     // 98
    int (*Nav_EdgeFailed)(int startID, int endID);                                             // 99
    void (*Nav_AddFailedEdge)(int entID, int startID, int endID);                             // 100
    kboolean (*Nav_CheckFailedEdge)(failedEdge_e *failedEdge);                                // 101
    void (*Nav_CheckAllFailedEdges)(void);                                                    // 102
    kboolean (*Nav_RouteBlocked)(int startID, int testEdgeID, int endID, int rejectRank);     // 103
    int (*Nav_GetBestNodeAltRoute)(int startID, int endID, int *pathCost, int rejectID);      // 104
    int (*Nav_GetBestNodeAltRoute2)(int startID, int endID, int rejectID);                    // 105
    int (*Nav_GetBestPathBetweenEnts)(sharedEntity_s *ent, sharedEntity_s *goal, int flags);  // 106
    int (*Nav_GetNodeRadius)(int nodeID);                                                     // 107
    void (*Nav_CheckBlockedEdges)(void);                                                      // 108
    void (*Nav_ClearCheckedNodes)(void);                                                      // 109
    int (*Nav_CheckedNode)(int wayPoint, int ent);                                            // 110
    void (*Nav_SetCheckedNode)(int wayPoint, int ent, int value);                             // 111
    void (*Nav_FlagAllNodes)(int newFlag);                                                    // 112
    kboolean (*Nav_GetPathsCalculated)(void);                                                 // 113
    void (*Nav_SetPathsCalculated)(kboolean newVal);                                          // 114
    // ---- 115-205: bot clients, bot AI, library control, bot glue ----
    int (*BotAllocateClient)(void);                                                           // 115
    void (*BotFreeClient)(int clientNum);                                                     // 116
    int (*BotLoadCharacter)(char *charfile, float skill);                                     // 117
    void (*BotFreeCharacter)(int character);                                                  // 118
    float (*Characteristic_Float)(int character, int index);                                  // 119
    float (*Characteristic_BFloat)(int character, int index, float min, float max);           // 120
    int (*Characteristic_Integer)(int character, int index);                                  // 121
    int (*Characteristic_BInteger)(int character, int index, int min, int max);               // 122
    void (*Characteristic_String)(int character, int index, char *buf, int size);             // 123
    int (*BotAllocChatState)(void);                                                           // 124
    void (*BotFreeChatState)(int handle);                                                     // 125
    void (*BotQueueConsoleMessage)(int chatstate, int type, char *message);                   // 126
    void (*BotRemoveConsoleMessage)(int chatstate, int handle);                               // 127
    int (*BotNextConsoleMessage)(int chatstate, bot_consolemessage_s *cm);                    // 128
    int (*BotNumConsoleMessages)(int chatstate);                                              // 129
    void (*BotInitialChat)(int chatstate, char *type, int mcontext, char *var0, char *var1,
                   char *var2, char *var3, char *var4, char *var5, char *var6,
                   char *var7);                                                       // 130
    int (*BotReplyChat)(int chatstate, char *message, int mcontext, int vcontext, char *var0,
                char *var1, char *var2, char *var3, char *var4, char *var5, char *var6,
                char *var7);                                                          // 131
    int (*BotChatLength)(int chatstate);                                                      // 132
    void (*BotEnterChat)(int chatstate, int client, int sendto);                              // 133
    int (*StringContains)(char *str1, char *str2, int casesensitive);                         // 134
    int (*BotFindMatch)(char *str, bot_match_s *match, unsigned long context);                // 135
    void (*BotMatchVariable)(bot_match_s *match, int variable, char *buf, int size);          // 136
    void (*UnifyWhiteSpaces)(char *string);                                                   // 137
    void (*BotReplaceSynonyms)(char *string, unsigned long context);                          // 138
    int (*BotLoadChatFile)(int chatstate, char *chatfile, char *chatname);                    // 139
    void (*BotSetChatGender)(int chatstate, int gender);                                      // 140
    void (*BotSetChatName)(int chatstate, char *name, int client);                            // 141
    void (*BotResetGoalState)(int goalstate);                                                 // 142
    void (*BotResetAvoidGoals)(int goalstate);                                                // 143
    void (*BotPushGoal)(int goalstate, bot_goal_s *goal);                                     // 144
    void (*BotPopGoal)(int goalstate);                                                        // 145
    void (*BotEmptyGoalStack)(int goalstate);                                                 // 146
    void (*BotDumpAvoidGoals)(int goalstate);                                                 // 147
    void (*BotDumpGoalStack)(int goalstate);                                                  // 148
    void (*BotGoalName)(int number, char *name, int size);                                    // 149
    int (*BotGetTopGoal)(int goalstate, bot_goal_s *goal);                                    // 150
    int (*BotGetSecondGoal)(int goalstate, bot_goal_s *goal);                                 // 151
    int (*BotChooseLTGItem)(int goalstate, float *origin, int *inventory, int travelflags);   // 152
    int (*BotChooseNBGItem)(int goalstate, float *origin, int *inventory, int travelflags,
                    bot_goal_s *ltg, float maxtime);                                  // 153
    int (*BotTouchingGoal)(float *origin, bot_goal_s *goal);                                  // 154
    int (*BotItemGoalInVisButNotVisible)(int viewer, float *eye, float *viewangles,
                                 bot_goal_s *goal);                                   // 155
    int (*BotGetLevelItemGoal)(int index, char *classname, bot_goal_s *goal);                 // 156
    float (*BotAvoidGoalTime)(int goalstate, int number);                                     // 157
    void (*BotInitLevelItems)(void);                                                          // 158
    void (*BotUpdateEntityItems)(void);                                                       // 159
    int (*BotLoadItemWeights)(int goalstate, char *filename);                                 // 160
    void (*BotFreeItemWeights)(int goalstate);                                                // 161
    void (*BotSaveGoalFuzzyLogic)(int goalstate, char *filename);                             // 162
    int (*BotAllocGoalState)(int client);                                                     // 163
    void (*BotFreeGoalState)(int handle);                                                     // 164
    void (*BotResetMoveState)(int movestate);                                                 // 165
    void (*BotMoveToGoal)(bot_moveresult_s *result, int movestate, bot_goal_s *goal,
                  int travelflags);                                                   // 166
    int (*BotMoveInDirection)(int movestate, float *dir, float speed, int type);              // 167
    void (*BotResetAvoidReach)(int movestate);                                                // 168
    void (*BotResetLastAvoidReach)(int movestate);                                            // 169
    int (*BotReachabilityArea)(float *origin, int testground);                                // 170
    int (*BotMovementViewTarget)(int movestate, bot_goal_s *goal, int travelflags,
                         float lookahead, float *target);                             // 171
    int (*BotAllocMoveState)(void);                                                           // 172
    void (*BotFreeMoveState)(int handle);                                                     // 173
    void (*BotInitMoveState)(int handle, bot_initmove_s *initmove);                           // 174
    int (*BotChooseBestFightWeapon)(int weaponstate, int *inventory);                         // 175
    void (*BotGetWeaponInfo)(int weaponstate, int weapon, weaponinfo_s *weaponinfo);          // 176
    int (*BotLoadWeaponWeights)(int weaponstate, char *filename);                             // 177
    int (*BotAllocWeaponState)(void);                                                         // 178
    void (*BotFreeWeaponState)(int weaponstate);                                              // 179
    void (*BotResetWeaponState)(int weaponstate);                                             // 180
    int (*GeneticParentsAndChildSelection)(int numranks, float *ranks, int *parent1,
                                   int *parent2, int *child);                         // 181
    void (*BotInterbreedGoalFuzzyLogic)(int parent1, int parent2, int child);                 // 182
    void (*BotMutateGoalFuzzyLogic)(int goalstate, float range);                              // 183
    int (*BotGetNextCampSpotGoal)(int num, bot_goal_s *goal);                                 // 184
    int (*BotGetMapLocationGoal)(char *name, bot_goal_s *goal);                               // 185
    int (*BotNumInitialChats)(int chatstate, char *type);                                     // 186
    void (*BotGetChatMessage)(int chatstate, char *buf, int size);                            // 187
    void (*BotRemoveFromAvoidGoals)(int goalstate, int number);                               // 188
    int (*BotPredictVisiblePosition)(float *origin, int areanum, bot_goal_s *goal,
                             int travelflags, float *target);                         // 189
    void (*BotSetAvoidGoalTime)(int goalstate, int number, float avoidtime);                  // 190
    void (*BotAddAvoidSpot)(int movestate, float *origin, float radius, int type);            // 191
    int (*BotLibSetup)(void);                                                                 // 192
    int (*BotLibShutdown)(void);                                                              // 193
    int (*BotLibVarSet)(char *var_name, char *value);                                         // 194
    int (*BotLibVarGet)(char *var_name, char *value, int size);                               // 195
    int (*BotLibDefine)(char *string);                                                        // 196
    int (*BotLibStartFrame)(float time);                                                      // 197
    int (*BotLibLoadMap)(const char *mapname);                                                // 198
    int (*BotLibUpdateEntity)(int ent, bot_entitystate_s *state);                             // 199
    int (*BotLibTest)(int parm0, char *parm1, float *parm2, float *parm3);                    // 200
    int (*BotGetSnapshotEntity)(int client, int ent);                                         // 201
    int (*BotGetServerCommand)(int client, char *message, int size);                          // 202
    void (*BotUserCommand)(int clientNum, usercmd_s *ucmd);                                   // 203
    void (*BotWaypointReception)(int wpnum, wpobject_s **wps);                                // 204
    void (*BotCalculatePaths)(int rmg);                                                       // 205
    // ---- 206-227: area awareness ----
    int (*AAS_EnableRoutingArea)(int areanum, int enable);                                    // 206
    int (*AAS_BBoxAreas)(float *absmins, float *absmaxs, int *areas, int maxareas);           // 207
    int (*AAS_AreaInfo)(int areanum, aas_areainfo_s *info);                                   // 208
    void (*AAS_EntityInfo)(int entnum, aas_entityinfo_s *info);                               // 209
    int (*AAS_Initialized)(void);                                                             // 210
    void (*AAS_PresenceTypeBoundingBox)(int presencetype, float *mins, float *maxs);          // 211
    float (*AAS_Time)(void);                                                                  // 212
    int (*AAS_PointAreaNum)(float *point);                                                    // 213
    int (*AAS_TraceAreas)(float *start, float *end, int *areas, vec3_t *points, int maxareas);   // 214
    int (*AAS_PointContents)(float *point);                                                   // 215
    int (*AAS_NextBSPEntity)(int ent);                                                        // 216
    int (*AAS_ValueForBSPEpairKey)(int ent, char *key, char *value, int size);                // 217
    int (*AAS_VectorForBSPEpairKey)(int ent, char *key, float *v);                            // 218
    int (*AAS_FloatForBSPEpairKey)(int ent, char *key, float *value);                         // 219
    int (*AAS_IntForBSPEpairKey)(int ent, char *key, int *value);                             // 220
    int (*AAS_AreaReachability)(int areanum);                                                 // 221
    int (*AAS_AreaTravelTimeToGoalArea)(int areanum, float *origin, int goalareanum,
                                int travelflags);                                     // 222
    int (*AAS_Swimming)(float *origin);                                                       // 223
    int (*AAS_PredictClientMovement)(aas_clientmove_s *move, int entnum, float *origin,
                             int presencetype, int onground, float *velocity,
                             float *cmdmove, int cmdframes, int maxframes,
                             float frametime, int stopevent, int stopareanum,
                             int visualize);                                          // 224
    int (*AAS_AlternativeRouteGoals)(float *start, int startareanum, float *goal,
                             int goalareanum, int travelflags,
                             aas_altroutegoal_s *altroutegoals, int maxaltroutegoals,
                             int type);                                               // 225
    int (*AAS_PredictRoute)(aas_predictroute_s *route, int areanum, float *origin,
                    int goalareanum, int travelflags, int maxareas, int maxtime,
                    int stopevent, int stopcontents, int stoptfl, int stopareanum);   // 226
    int (*AAS_PointReachabilityAreaIndex)(float *point);                                      // 227
    // ---- 228-253: elementary actions ----
    void (*EA_Say)(int client, char *str);                                                    // 228
    void (*EA_SayTeam)(int client, char *str);                                                // 229
    void (*EA_Command)(int client, char *command);                                            // 230
    void (*EA_Action)(int client, int action);                                                // 231
    void (*EA_Gesture)(int client);                                                           // 232
    void (*EA_Talk)(int client);                                                              // 233
    void (*EA_Attack)(int client);                                                            // 234
    void (*EA_Alt_Attack)(int client);                                                        // 235
    void (*EA_ForcePower)(int client);                                                        // 236
    void (*EA_Use)(int client);                                                               // 237
    void (*EA_Respawn)(int client);                                                           // 238
    void (*EA_Crouch)(int client);                                                            // 239
    void (*EA_MoveUp)(int client);                                                            // 240
    void (*EA_MoveDown)(int client);                                                          // 241
    void (*EA_MoveForward)(int client);                                                       // 242
    void (*EA_MoveBack)(int client);                                                          // 243
    void (*EA_MoveLeft)(int client);                                                          // 244
    void (*EA_MoveRight)(int client);                                                         // 245
    void (*EA_SelectWeapon)(int client, int weapon);                                          // 246
    void (*EA_Jump)(int client);                                                              // 247
    void (*EA_DelayedJump)(int client);                                                       // 248
    void (*EA_Move)(int client, float *dir, float speed);                                     // 249
    void (*EA_View)(int client, float *viewangles);                                           // 250
    void (*EA_EndRegular)(int client, float thinktime);                                       // 251
    void (*EA_GetInput)(int client, float thinktime, bot_input_s *input);                     // 252
    void (*EA_ResetInput)(int client);                                                        // 253
    // ---- 254-257: precompiler source handles ----
    int (*PC_LoadSource)(const char *filename);                                               // 254
    int (*PC_FreeSource)(int handle);                                                         // 255
    int (*PC_ReadToken)(int handle, pc_token_s *pc_token);                                    // 256
    int (*PC_SourceFileAndLine)(int handle, char *filename, int *line);                       // 257
    int (*RE_RegisterSkin)(const char *name);                                              // 258
    void (*SetActiveSubBSP)(int index);                                                    // 259
    int (*CM_RegisterTerrain)(const char *config);                                         // 260
    void (*RMG_Init)(void);                                                                // 261
    // ---- 262-308: skeletal instances ----
    void (*M2API_ListModelBones)(void *ghlInfo, int frame);                                   // 262
    void (*M2API_ListModelSurfaces)(void *ghlInfo);                                           // 263
    kboolean (*M2API_HaveWeMorrow2Models)(void *ghoul2);                                      // 264
    void (*M2API_SetMorrow2ModelIndexes)(void *ghoul2, int *modelList, int *skinList);        // 265
    kboolean (*M2API_GetBoltMatrix)(void *ghoul2, int modelIndex, int boltIndex,
                            mdxaBone_s *matrix, const vec3_t angles,
                            const vec3_t position, int frameNum, int *modelList,
                            vec3_t scale);                                            // 266
    kboolean (*M2API_GetBoltMatrix_NoReconstruct)(void *ghoul2, int modelIndex, int boltIndex,
                                          mdxaBone_s *matrix, const vec3_t angles,
                                          const vec3_t position, int frameNum,
                                          int *modelList, vec3_t scale);              // 267
    kboolean (*M2API_GetBoltMatrix_NoRecNoRot)(void *ghoul2, int modelIndex, int boltIndex,
                                       mdxaBone_s *matrix, const vec3_t angles,
                                       const vec3_t position, int frameNum,
                                       int *modelList, vec3_t scale);                 // 268
    int (*M2API_InitMorrow2Model)(void **ghoul2Ptr, const char *fileName, int modelIndex,
                          int customSkin, int customShader, int modelFlags, int lodBias);   // 269
    kboolean (*M2API_SetSkin)(void *ghoul2, int modelIndex, int customSkin, int renderSkin);  // 270
    int (*M2API_Morrow2Size)(void *ghoul2);                                                   // 271
    int (*M2API_AddBolt)(void *ghoul2, int modelIndex, const char *boneName);                 // 272
    void (*M2API_SetBoltInfo)(void *ghoul2, int modelIndex, int boltInfo);                    // 273
    kboolean (*M2API_SetBoneAngles)(void *ghoul2, int modelIndex, const char *boneName,
                            const vec3_t angles, int flags, int up, int left,
                            int forward, int *modelList, int blendTime, int currentTime);   // 274
    kboolean (*M2API_SetBoneAnim)(void *ghoul2, int modelIndex, const char *boneName,
                          int startFrame, int endFrame, int flags, float animSpeed,
                          int currentTime, float setFrame, int blendTime);            // 275
    kboolean (*M2API_GetBoneAnim)(void *ghoul2, const char *boneName, int currentTime,
                          float *currentFrame, int *startFrame, int *endFrame,
                          int *flags, float *animSpeed, int *modelList, int modelIndex);   // 276
    void (*M2API_GetMRAName)(void *ghoul2, int modelIndex, char *fillBuf);                    // 277
    int (*M2API_CopyMorrow2Instance)(void *from, void *to, int modelIndex);                   // 278
    void (*M2API_CopySpecificMorrow2Model)(void *from, int modelFrom, void *to, int modelTo);   // 279
    void (*M2API_DuplicateMorrow2Instance)(void *from, void **to);                            // 280
    kboolean (*M2API_HasMorrow2ModelOnIndex)(void **ghlInfo, int modelIndex);                 // 281
    kboolean (*M2API_RemoveMorrow2Model)(void **ghlInfo, int modelIndex);                     // 282
    kboolean (*M2API_RemoveMorrow2Models)(void **ghlInfo);                                    // 283
    void (*M2API_CleanMorrow2Models)(void **ghoul2Ptr);                                       // 284
    void (*M2API_CollisionDetect)(CollisionRecord_s *collRecMap, void *ghoul2,
                          const vec3_t angles, const vec3_t position, int frameNumber,
                          int entNum, vec3_t rayStart, vec3_t rayEnd, vec3_t scale,
                          int traceFlags, int useLod, float fRadius);                 // 285
    void (*M2API_CollisionDetectCache)(CollisionRecord_s *collRecMap, void *ghoul2,
                               const vec3_t angles, const vec3_t position,
                               int frameNumber, int entNum, vec3_t rayStart,
                               vec3_t rayEnd, vec3_t scale, int traceFlags, int useLod,
                               float fRadius);                                        // 286
    kboolean (*M2API_SetRootSurface)(void *ghoul2, int modelIndex, const char *surfaceName);  // 287
    kboolean (*M2API_SetSurfaceOnOff)(void *ghoul2, const char *surfaceName, int flags);      // 288
    kboolean (*M2API_SetNewOrigin)(void *ghoul2, int boltIndex);                              // 289
    kboolean (*M2API_DoesBoneExist)(void *ghoul2, int modelIndex, const char *boneName);      // 290
    int (*M2API_GetSurfaceRenderStatus)(void *ghoul2, int modelIndex, const char *surfaceName);   // 291
    void (*M2API_AbsurdSmoothing)(void *ghoul2, kboolean status);                             // 292
    void (*M2API_SetRagDoll)(void *ghoul2, sharedRagDollParams_s *params);                    // 293
    void (*M2API_AnimateM2Models)(void *ghoul2, int time, sharedRagDollUpdateParams_s *params);   // 294
    kboolean (*M2API_RagPCJConstraint)(void *ghoul2, const char *boneName, vec3_t min,
                               vec3_t max);                                           // 295
    kboolean (*M2API_RagPCJGradientSpeed)(void *ghoul2, const char *boneName, float speed);   // 296
    kboolean (*M2API_RagEffectorGoal)(void *ghoul2, const char *boneName, vec3_t pos);        // 297
    kboolean (*M2API_GetRagBonePos)(void *ghoul2, const char *boneName, vec3_t pos,
                            vec3_t entAngles, vec3_t entPos, vec3_t entScale);        // 298
    kboolean (*M2API_RagEffectorKick)(void *ghoul2, const char *boneName, vec3_t velocity);   // 299
    kboolean (*M2API_RagForceSolve)(void *ghoul2, kboolean force);                            // 300
    kboolean (*M2API_SetBoneIKState)(void *ghoul2, int time, const char *boneName, int ikState,
                             sharedSetBoneIKStateParams_s *params);                   // 301
    kboolean (*M2API_IKMove)(void *ghoul2, int time, sharedIKMoveParams_s *params);           // 302
    kboolean (*M2API_RemoveBone)(void *ghoul2, const char *boneName, int modelIndex);         // 303
    void (*M2API_AttachInstanceToEntNum)(void *ghoul2, int entityNum, kboolean server);       // 304
    void (*M2API_ClearAttachedInstance)(int entityNum);                                       // 305
    void (*M2API_CleanEntAttachments)(void);                                                  // 306
    kboolean (*M2API_OverrideServer)(void *serverInstance);                                   // 307
    void (*M2API_GetSurfaceName)(void *ghoul2, int surfNumber, int modelIndex, char *fillBuf);   // 308
};
static_assert(sizeof(gameimport_s) == 309 * 4, "gameimport_s has 309 pointer slots");
static_assert(offsetof(gameimport_s, SKARN_RunScript) == 54 * 4 &&
          offsetof(gameimport_s, SKARN_GetVectorVariable) == 72 * 4 &&
          offsetof(gameimport_s, Nav_Init) == 73 * 4 &&
          offsetof(gameimport_s, Nav_SetPathsCalculated) == 114 * 4 &&
          offsetof(gameimport_s, BotAllocateClient) == 115 * 4 &&
          offsetof(gameimport_s, BotCalculatePaths) == 205 * 4 &&
          offsetof(gameimport_s, AAS_EnableRoutingArea) == 206 * 4 &&
          offsetof(gameimport_s, EA_Say) == 228 * 4 &&
          offsetof(gameimport_s, PC_LoadSource) == 254 * 4 &&
          offsetof(gameimport_s, PC_SourceFileAndLine) == 257 * 4 &&
          offsetof(gameimport_s, RE_RegisterSkin) == 258 * 4 &&
          offsetof(gameimport_s, M2API_ListModelBones) == 262 * 4 &&
          offsetof(gameimport_s, M2API_GetSurfaceName) == 308 * 4,
      "import slots are numbered");
