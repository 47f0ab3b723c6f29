// The bot glue: bot cvars, the bot library's tables, bot client slots, the
// bot view of reliable commands and snapshots, the game's waypoint linker and
// the debug polygons the bot library draws into.
//
// Threading: one thread. Memory: the debug-polygon array is zone memory
// (TAG_BOTLIB), allocated by SV_BotInitBotLib with the value bot_maxdebugpolys
// had then; the waypoint pointers are the game module's.
//
// Choices:
// - Debug-polygon indexes outside 1..count-1 are ignored by show and delete,
//   and a polygon create with more than MAX_DEBUGPOLY_POINTS points (or a
//   negative count) is refused with 0, so no caller can write past a record.
// - Drawing walks the polygons allocated, not a changed bot_maxdebugpolys.
// - SV_BotWaypointReception raises ERROR_DROP "SV_BotWaypointReception: bad
//   count: %i" for a count outside 0..MAX_WPARRAY_SIZE.
// - Waypoints are linked only when their indexes differ by more than 5.
// - SV_BotUserCommand ignores a client number outside 0..sv_maxclients-1.
// - BotDrawDebugPolygons skips the library test hook while client 0 has no
//   game entity.
//
// Forwarding slots of the game import table (sv_gameapi_forward.cpp):
// - Slots 277 and 308 (legacy 598 and 629) copy a skeletal name into the
//   module's buffer with at most SKELETAL_NAME_FIELD bytes, terminator included.
// - Slots 58 to 60 answer "none" for an entity number outside 0..MAX_GENTITIES-1.
// - Slot 71 does not hand the variable's text back: the module's second
//   argument is left as it was (its result says whether the variable exists).
// - Slot 293 hands the module's ragdoll record on as the CRagDollParams whose
//   layout it shares.
#pragma once

#include "botlib/botlib.h"
#include "server/server.h"

#define MAX_DEBUGPOLY_POINTS 128   // points of one debug polygon
#define MAX_WPARRAY_SIZE 4096      // game waypoints SV_BotCalculatePaths links
#define MAX_NEIGHBOR_SIZE 32       // neighbours of one game waypoint
#define SKELETAL_NAME_FIELD 64     // a name field of the skeletal file formats, terminator included

// The game module's waypoint records (its layout; the server writes only
// the neighbour lists).
struct wpneighbor_s {
    int32_t num;          // waypoint index
    int32_t forceJumpTo;  // force-jump flag
};
struct wpobject_s {
    vec3_t origin;
    int32_t inuse;
    int32_t neighbornum;
    wpneighbor_s neighbors[MAX_NEIGHBOR_SIZE];
};
static_assert(sizeof(wpobject_s) == 276 && offsetof(wpobject_s, neighbornum) == 16,
              "wpobject_s is the game module's record");

// One debug polygon of the bot library.
struct bot_debugpoly_s {
    int inuse;
    int color;
    int numPoints;
    vec3_t points[MAX_DEBUGPOLY_POINTS];
};

extern botlib_export_s *botlib_export;  // the library's exports, set by SV_BotInitBotLib

void SV_BotInitCvars(void);
void SV_BotInitBotLib(void);
void SV_BotFrame(int time);

// Bot client slots: the first free slot, or -1 when every slot is used.
int SV_BotAllocateClient(void);
void SV_BotFreeClient(int clientNum);

// The next unread reliable command of a bot (which thereby acknowledges it).
kboolean SV_BotGetConsoleMessage(int client, char *buf, int size);
// The entity number of the index-th entity of the bot's current snapshot, -1 none.
int SV_BotGetSnapshotEntity(int client, int ent);
// Runs one user command of a bot client (game import 203).
void SV_BotUserCommand(int clientNum, usercmd_s *ucmd);

void SV_BotWaypointReception(int wpnum, wpobject_s **wps);
void SV_BotCalculatePaths(int rmg);

// Hands every debug polygon in use to the collision model's drawing callback.
void BotDrawDebugPolygons(void (*drawPoly)(int color, int numPoints, float *points), int value);

// The import table's debug entries (also game imports 24 and 25).
int BotImport_DebugPolygonCreate(int color, int numPoints, vec3_t *points);
void BotImport_DebugPolygonDelete(int id);
void BotImport_DebugPolygonShow(int id, int color, int numPoints, vec3_t *points);

// Offered; nothing in the server calls them.
int SV_BotLibSetup(void);
int SV_BotLibShutdown(void);
kboolean SV_OrgVisibleBox(const vec3_t org1, const vec3_t mins, const vec3_t maxs, const vec3_t org2,
                          int ignore);
void *Bot_GetMemoryGame(int size);
void Bot_FreeMemoryGame(void *ptr);

// The debug polygons and their count ("bot_maxdebugpolys" as the library
// started).
struct svBotDebug_s {
    bot_debugpoly_s *polys;
    int maxPolys;
};
extern svBotDebug_s svBotDebug;
