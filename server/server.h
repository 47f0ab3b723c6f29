// The server: its three records (the per-level state `sv`, the persistent
// state `svs`, the client slots), the server cvars, level start and shutdown,
// the server frame, configstrings and user info, world sectors and traces.
// Other server files declare their own entry points in their own headers
// (sv_game.h, sv_clients.h, sv_stream.h, sv_bot.h) and include this one.
//
// Threading: one thread; everything here runs from the common frame.
// Memory: `sv` is cleared whole at every level start; `svs` survives level
// changes and is cleared whole by SV_Shutdown. Configstrings are zone copies
// (never null while a level exists). Client slots are zone memory
// (TAG_CLIENTS); the snapshot-entity ring and its state store are ordinary
// heap memory.
// Errors: bad indexes and sizes handed in by the game module raise
// ERROR_DROP (which ends this process); nothing a peer sends reaches one.
//
// Choices:
// - The three sub-BSP fields of `sv` are the active sub-BSP index (-1 none),
//   its inline-model offset and its entity-text read position (a pointer).
// - SV_inPVS answers "not visible" when the second point lies in no cluster:
//   a visibility row has no bit for cluster -1.
// - The ping the server writes into the game's player state is the int32 at
//   byte 524 (the first untransmitted word after jumppad_ent); the game
//   module's scoreboard reads it there.
// - A bot client is one whose entity has server flag 0x8.
// - The default master servers are "master1.corvane-mp.net" and
//   "master2.corvane-mp.net".
// - SV_Shutdown ends every demo recording and closes every download of the
//   slots before freeing them (no demo without its end marker, no file
//   handle leaked per level cycle).
// - Slot loops of the level start and shutdown go by the slots really
//   allocated, even if code forced sv_maxclients past its latch.
// - Entity numbers handed in by the game module are accepted only in
//   0..MAX_GENTITIES-1; anything else is refused with an ERROR_DROP.
// - A slot of the snapshot-entity ring holds the entity's number and names
//   its state in a shared store (svs.snapshotStates) instead of holding a
//   copy: each send pass stores every state its snapshots take once, and the
//   states stay while a frame whose entities are still in the ring names
//   them (sv_snapshot_store.cpp). The ring's size, its index arithmetic, the
//   out-of-date rule and the wrap restart are unchanged; snapshots, bots and
//   demos all read the states through the ring.
#pragma once

#include <cstdint>
#include <ctime>

#include "collision/cm_public.h"
#include "common/common.h"
#include "models/tr_public.h"
#include "network/net_chan.h"
#include "network/net_ip.h"
#include "network/net_records.h"
#include "server/g_public.h"
#include "server/sv_cvars.h"

struct msg_s;
struct svSendPass_s;  // the send pass record (sv_stream.h)

// ---- limits ----
#define MAX_CONFIGSTRINGS 1700
#define MAX_RELIABLE_COMMANDS 128  // unacknowledged reliable commands per client (ring)
#define PACKET_BACKUP 32           // snapshots kept per client
#define PACKET_MASK (PACKET_BACKUP - 1)
#define MAX_MAP_AREA_BYTES 32      // area bits of one snapshot
#define MAX_ENT_CLUSTERS 16        // clusters stored per entity
#define MAX_DOWNLOAD_WINDOW 8      // download blocks outstanding
#define MAX_DOWNLOAD_BLKSIZE 2048  // bytes of one download block
#define MAX_NAME_LENGTH 32
#define SNAPSHOT_ENTITIES_DEDICATED 8192  // ring entries per client slot while dedicated
#define SNAPSHOT_ENTITIES_LISTEN 1024

// Configstrings the server itself writes; the game module owns the rest.
#define CS_SERVERINFO 0
#define CS_SYSTEMINFO 1
#define CS_RESTART_TIME 5  // level time of a delayed map restart ("%i")

// The server clock restarts the level before it reaches this (ms).
#define SV_TIME_WRAP_LIMIT 0x70000000
// The snapshot-entity ring index restarts the level before it nears this.
#define SV_SNAPSHOT_WRAP_LIMIT 0x7FFFFFFE

// ---- states ----
typedef enum {
    SERVERSTATE_DEAD = 0,     // no level
    SERVERSTATE_LOADING = 1,  // level start in progress (configstring changes are not sent)
    SERVERSTATE_GAME = 2,     // the level runs
} serverState_t;

typedef enum {
    CS_FREE = 0,       // slot unused
    CS_ZOMBIE = 1,     // dropped; kept for sv_zombietime so its last messages go out
    CS_CONNECTED = 2,  // connected, no gamestate yet
    CS_PRIMED = 3,     // gamestate sent, no move of this level yet
    CS_ACTIVE = 4,     // in the world
} clientState_t;

// ---- world sectors (internal) ----
struct svEntity_s;
struct worldSector_s {
    int axis;                  // 0 = x, 1 = y, -1 = leaf
    float dist;                // split position on axis
    worldSector_s *children[2];  // 0 above the split, 1 below
    svEntity_s *entities;      // first linked record; chained through the records' links
};

#define AREA_DEPTH 4
#define AREA_NODES 64  // sector slots (a depth-4 tree uses 31)

// The server's companion record of one entity number.
struct svEntity_s {
    worldSector_s *worldSector;         // unused: the record's links are in sv.entityLinks (layout kept)
    svEntity_s *nextEntityInWorldSector;  // unused, as worldSector
    entityState_s baseline;             // taken at level start, sent in the gamestate
    int numClusters;                    // PVS clusters stored, at most MAX_ENT_CLUSTERS
    int clusternums[MAX_ENT_CLUSTERS];  // clusters of the leaves touched, in leaf order
    int lastCluster;                    // with MAX_ENT_CLUSTERS stored: cluster of the last clustered leaf
    int areanum;                        // first area touched, -1 none
    int areanum2;                       // another area touched, -1 none
    int snapshotCounter;                // unused: a pass's visibility list keeps the marks (layout kept)
};
// Internal, but pinned: the sizes below are those of the i386 build.
static_assert(sizeof(worldSector_s) == 20, "worldSector_s is five 4-byte words on i386");
static_assert(sizeof(svEntity_s) == 624, "svEntity_s as laid out on i386");

// Where one entity number is linked: its sector (null when unlinked) and the
// next record of that sector's chain. All numbers' links lie together, apart
// from the records, so relinking a mover reads no other entity's record and
// a chain walk reads one word per record it passes.
struct svEntityLink_s {
    worldSector_s *sector;
    svEntity_s *next;
};

// ---- snapshots ----
// One of the PACKET_BACKUP frames sent to a client; a message's frame is the
// entry at its outgoing sequence & PACKET_MASK.
struct clientSnapshot_s {
    int areabytes;                    // bytes of areabits in use
    byte areabits[MAX_MAP_AREA_BYTES];  // area visibility mask, sent inverted
    playerState_s ps;                 // the client's player state
    playerState_s vps;                // its vehicle's player state (when ps.m_iVehicleNum != 0)
    int num_entities;                 // entities in this snapshot
    int first_entity;                 // index into the ring svs.snapshotEntities (modulo its size)
    int messageSent;                  // svs.time when the message left (ms)
    int messageAcked;                 // svs.time when the client acknowledged it; -1 until then
    int messageSize;                  // message length in bytes
};

// One slot of the snapshot-entity ring, packed into one word so the walks
// over a frame's entries read half the lines.
struct snapshotEntity_s {
    uint32_t number : GENTITYNUM_BITS;       // the entity number
    uint32_t state : 32 - GENTITYNUM_BITS;   // its state: index into svs.snapshotStates (0: an all-zero state)
};
static_assert(sizeof(snapshotEntity_s) == 4, "a ring slot is one word");
// The store never holds more states than a slot can name (checked where the ring is made).
constexpr int SV_SNAPSHOT_MAX_STATES = 1 << (32 - GENTITYNUM_BITS);

// ---- client slots ----
// Server-side demo state of one client.
struct clientDemo_s {
    char demoName[MAX_OSPATH];     // name without folder and extension
    int demorecording;
    int demowaiting;               // the next snapshot must be a full one
    int minDeltaFrame;             // outgoing sequence of the first full snapshot
    fileHandle_t demofile;
    int isBot;                     // the client was a bot when recording started
    int botReliableAcknowledge;    // for a recorded bot: reliable sequence already written
};

struct client_s {
    // The fields the frame's walks over the slots read (pings, time-outs,
    // who is due a snapshot, whose address a packet is from) come first, so
    // a walk touches a line or two of each slot rather than one per field.
    int state;  // clientState_t
    sharedEntity_s *gentity;  // null until bound
    int deltaMessage;       // message the client's last move acknowledged; -1 = uncompressed
    int nextReliableTime;   // client-command flood protection (svs.time)
    int lastPacketTime;     // svs.time of the last packet received
    int lastPortTime;       // svs.time of the last message accepted from netchan.peer's own port
    int lastConnectTime;    // svs.time of the last accepted "connect"
    int nextSnapshotTime;   // send when svs.time reaches it; -1 = at once
    kboolean rateDelayed;   // the last nextSnapshotTime came from the rate
    int timeoutCount;       // frames in a row past sv_timeout
    int ping;               // ms; 999 unknown
    // over the frames with messageAcked > 0: the sum of messageAcked -
    // messageSent and their count (kept by SV_SetFrameTimes)
    int64_t pingTotal;
    int pingFrames;
    int rate;               // bytes per second
    int snapshotMsec;       // 1000 / snapshots per second
    int wishSnaps;          // snapshots per second asked for
    // and the words every snapshot message reads besides
    int reliableSequence;     // last command added
    int reliableAcknowledge;  // last acknowledged by the client
    int reliableSent;         // last sent
    int messageAcknowledge;   // last server message the client acknowledged
    int challenge;            // challenge it connected with (also a scrambling key)
    int lastClientCommand;    // sequence of the last reliable client command executed
    int gamedirSent;          // the game directory was sent on this connection
    int oldServerTime;        // svs.time at the last level start; 0 once the new gamestate is acknowledged
    netchan_s netchan;

    char userinfo[MAX_INFO_STRING];

    char reliableCommands[MAX_RELIABLE_COMMANDS][MAX_STRING_CHARS];  // index sequence & 127

    int gamestateMessageNum;  // netchan outgoing sequence of the last gamestate

    usercmd_s lastUsercmd;
    char lastClientCommandString[MAX_STRING_CHARS];
    char name[MAX_NAME_LENGTH];  // "name" from the user info

    // downloads; downloadName non-empty = requested or running
    char downloadName[MAX_KPATH];
    fileHandle_t download;
    int downloadSize;
    int downloadCount;         // bytes read
    int downloadClientBlock;   // next block the client must acknowledge
    int downloadCurrentBlock;  // next block to read
    int downloadXmitBlock;     // next block to send
    unsigned char *downloadBlocks[MAX_DOWNLOAD_WINDOW];  // TAG_DOWNLOAD, allocated on first use
    int downloadBlockSize[MAX_DOWNLOAD_WINDOW];
    kboolean downloadEOF;      // the end block was queued
    int downloadSendTime;      // svs.time of the last block sent or acknowledged

    clientSnapshot_s frames[PACKET_BACKUP];
    kboolean pureAuthentic;
    kboolean gotCP;         // "cp" arrived
    int userinfoWindowEnd;  // user-info flood window
    int userinfoChanges;
    kboolean csUpdated[MAX_CONFIGSTRINGS];  // changed while CS_PRIMED
    clientDemo_s demo;
};
typedef client_s client_t;

// ---- the records ----
// Client slots by the hash of their channel's base address and kport, as
// each channel was last set up (sv_oob.cpp): bucket b holds bit i for slot i.
#define SV_CHANNEL_BUCKETS 256  // few slots share a bucket
static_assert(MAX_CLIENTS <= 32, "a bucket is a 32-bit mask of slots");
struct svChannelIndex_s {
    uint32_t slots[SV_CHANNEL_BUCKETS];
    byte bucketOf[MAX_CLIENTS];  // the bucket holding the slot's bit, if any
};

struct serverPersistent_s {
    kboolean initialized;      // set by SV_Startup
    int time;                  // server clock (ms); runs on across level changes
    time_t startTime;          // wall-clock time of SV_Init; kept by SV_Shutdown ("status" uptime)
    int snapFlagServerBit;     // 0 or 4; toggled at every level start
    client_s *clients;         // sv_maxclients slots
    int numSnapshotEntities;   // size of the snapshot-entity ring
    int nextSnapshotEntities;  // running index into the ring
    snapshotEntity_s *snapshotEntities;  // the ring
    entityState_s *snapshotStates;       // the states the ring names (see the choices above)
    int numSnapshotStates;
    svSendPass_s *sendPass;              // the send pass record and its caches (sv_stream.h), with the ring
    int nextHeartbeatTime;     // ms; -9999999 sends one at the next frame
    netadr_s redirectAddress;  // remote-console caller while its command runs
    kboolean gameStarted;      // a game module is loaded and initialised
    svChannelIndex_s channelIndex;  // cleared with the slots at shutdown
};

struct serverLevel_s {
    int state;  // serverState_t
    kboolean restarting;     // a "map_restart" runs: configstring changes go out while loading
    int serverId;            // changes at every level start and map restart
    int restartedServerId;   // serverId of the level start, kept across map restarts
    int checksumFeed;        // random number of this level
    int snapshotCounter;     // incremented per snapshot built
    int timeResidual;        // ms of real time not yet simulated
    char *configstrings[MAX_CONFIGSTRINGS];
    svEntity_s svEntities[MAX_GENTITIES];

    char *entityParsePoint;  // the game module's entity-text parser position

    // the game module's data (SV_LocateGameData)
    sharedEntity_s *gentities;
    int gentitySize;
    int num_entities;
    playerState_s *gameClients;
    int gameClientSize;

    int restartTime;  // level time of a delayed map restart (0 none)
    int time;         // level clock (ms), 0 at each level start

    int mLocalSubBSPIndex;            // active sub-BSP, -1 none
    int mLocalSubBSPModelOffset;      // its first inline model
    char *mLocalSubBSPEntityParsePoint;  // its entity-text read position

    char *gameSharedMemory;  // block the game module registered
    time_t mapStartTime;     // wall-clock time of the level start
    kboolean autoDemoPruned;
    svEntityLink_s entityLinks[MAX_GENTITIES];  // by number (sv_world.cpp)
};

extern serverPersistent_s svs;
extern serverLevel_s sv;

// ---- server cvars (created by SV_Init; listed in sv_cvars.h) ----

// ---- start-up, level start, shutdown (sv_init.cpp) ----
void SV_Init(void);
void SV_Startup(void);
void SV_ChangeMaxClients(void);
void SV_BoundMaxClients(int minimum);
void SV_SpawnServer(char *mapname, kboolean killBots, ForceReload_e eForceReload);
void SV_Shutdown(const char *finalmsg);
void SV_InitSV(void);
void SV_ClearServer(void);
void SV_SendMapChange(void);
void SV_FinalMessage(char *message);
void SV_TouchCGame(void);
int SV_AllocatedSlots(void);  // slots in svs.clients (0 when none)
extern refapi_s *re;                       // the model system's exports, set by SV_Init
extern IHeapAllocator *M2VertSpaceServer;  // the skeletal vertex scratch heap

// ---- the snapshot-entity ring and its store (sv_snapshot_store.cpp) ----
// Allocates both for svs.numSnapshotEntities slots and the allocated client
// slots, and starts the ring at index 0; frees an earlier pair first.
void SV_AllocSnapshotRing(void);
void SV_FreeSnapshotRing(void);
// The entry at ring index i (never negative; taken modulo the ring size).
inline const snapshotEntity_s &SV_SnapshotRingEntry(int i) {
    return svs.snapshotEntities[i % svs.numSnapshotEntities];
}
inline const entityState_s *SV_SnapshotState(const snapshotEntity_s &e) { return &svs.snapshotStates[e.state]; }

// ---- the frame (sv_main.cpp) ----
int SV_FrameMsec(void);
void SV_Frame(int msec);
void SV_CalcPings(void);
// Sets a frame's messageSent and messageAcked, keeping the client's ping sums;
// every write of the two goes through it.
void SV_SetFrameTimes(client_s *cl, clientSnapshot_s *frame, int sent, int acked);
void SV_CheckTimeouts(void);
void SV_CheckCvars(void);
kboolean SV_CheckPaused(void);
void SV_PacketEvent(netadr_s from, msg_s *msg);

// ---- configstrings, user info, baselines (sv_config.cpp) ----
void SV_SetConfigstring(int index, const char *val);
void SV_GetConfigstring(int index, char *buffer, int bufferSize);
void SV_SendConfigstring(client_s *client, int index);
void SV_UpdateConfigstrings(client_s *client);
void SV_SetUserinfo(int index, const char *val);
void SV_GetUserinfo(int index, char *buffer, int bufferSize);
void SV_UserinfoChanged(client_s *cl);
// Clamps the client's wishSnaps into the server's bounds; a changed interval
// forces a snapshot out at the next send pass.
void SV_ApplySnapshotRate(client_s *cl);
void SV_CreateBaseline(void);

// ---- world sectors, links and traces (sv_world.cpp) ----
// Trace flags of SV_Trace.
#define TRACEFLAG_SKELETAL 0x1       // refine entity hits against skeletal meshes
#define TRACEFLAG_SKELETAL_ALL 0x2   // also entities whose s.eFlags has bit 0x2
#define TRACEFLAG_SURFACEINDEX 0x4   // report the hit mesh surface in surfaceFlags
#define TRACEFLAG_MINRADIUS 0x8      // sweep the mesh test with a radius of at least 1

void SV_ClearWorld(void);
void SV_SectorList_f(void);
void SV_LinkEntity(sharedEntity_s *gEnt);
void SV_UnlinkEntity(sharedEntity_s *gEnt);
// Numbers of the linked entities whose absolute bounds touch the box; at most maxcount.
int SV_AreaEntities(const vec3_t mins, const vec3_t maxs, int *entityList, int maxcount);
clipHandle_t SV_ClipHandleForEntity(const sharedEntity_s *ent);
void SV_ClipToEntity(trace_s *trace, const vec3_t start, const vec3_t mins, const vec3_t maxs,
                     const vec3_t end, int entityNum, int contentmask, int capsule);
void SV_Trace(trace_s *results, const vec3_t start, const vec3_t mins, const vec3_t maxs,
              const vec3_t end, int passEntityNum, int contentmask, int capsule = 0,
              int traceFlags = 0, int useLod = 0);
int SV_PointContents(const vec3_t p, int passEntityNum);
kboolean SV_inPVS(const vec3_t p1, const vec3_t p2);

int SV_NumForGentity(const sharedEntity_s *ent);
sharedEntity_s *SV_GentityNum(int num);
// Sets the scripting services (scripting/skarn.h).
void SV_InitSkarnServices(void);
playerState_s *SV_GameClientNum(int num);
svEntity_s *SV_SvEntityForGentity(const sharedEntity_s *gEnt);
sharedEntity_s *SV_GEntityForSvEntity(const svEntity_s *svEnt);

// ---- operator commands of level start and stop (sv_ccmds_map.cpp) ----
void SV_Map_f(void);         // "map", "devmap", "devmapmdl", "devmapall"
void SV_KillServer_f(void);  // "killserver"
void SV_CompleteMapName(char *args, int argNum);
