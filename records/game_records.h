// The records the game module shares with the engine services: the entity
// and its server part, the shared-block layout, the export numbering the
// scripting callbacks use, and the skeletal and ragdoll parameter records.
// Built for i386: pointers are 4 bytes and every offset pinned below is what
// a module compiled against these records sees. Header only; the function
// tables that pass them are the server's (server/g_public.h).
//
// Threading: one thread. Ownership: the module owns its entity array, player
// states and shared memory block; the engine keeps only pointers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "collision/cm_public.h"
#include "common/common.h"
#include "filesystem/files.h"
#include "network/msg.h"  // MAX_GENTITIES, from the entity number's wire width
#include "network/net_records.h"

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

