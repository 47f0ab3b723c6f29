// Inside the goal code: the item configuration, the level items of the
// current map, its map locations and camp spots (ai_items.cpp), which the goal
// states, goal choice and the goal set-up (ai_goals.cpp) read and call; the
// items never call the goals. And the area-awareness
// operations both call, reached through one table so that tests can stand in
// scripted areas, travel times and entities.
#pragma once

#include "botlib/aas/aas_world.h"
#include "botlib/ai/ai_weights.h"
#include "botlib/bot_records.h"
#include "botlib/base/lib_local.h"

// ---- the area-awareness operations the goal code uses ------------------------

struct goalAreaServices_s {
    int (*Loaded)(void);
    float (*Time)(void);
    int (*PointAreaNum)(float *point);
    int (*PointContents)(float *point);
    bsp_trace_s (*Trace)(vec3_t start, vec3_t mins, vec3_t maxs, vec3_t end, int passent, int contentmask);
    int (*DropToFloor)(vec3_t origin, vec3_t mins, vec3_t maxs);
    int (*BestReachableArea)(vec3_t origin, vec3_t mins, vec3_t maxs, vec3_t goalorigin);
    int (*BestReachableFromJumpPadArea)(vec3_t origin, vec3_t mins, vec3_t maxs);
    int (*AreaReachability)(int areanum);
    int (*AreaJumpPad)(int areanum);  // 0 for an area outside the world
    int (*AreaTravelTimeToGoalArea)(int areanum, float *origin, int goalareanum, int travelflags);
    int (*ReachabilityArea)(float *origin, int client);
    int (*NextEntity)(int entnum);
    int (*EntityType)(int entnum);  // 0 while the world is not initialised
    void (*EntityInfo)(int entnum, aas_entityinfo_s *info);
    int (*EntityModelindex)(int entnum);
    void (*PresenceTypeBoundingBox)(int presencetype, float *mins, float *maxs);
};

// ---- item configuration ----------------------------------------------------

struct iteminfo_s {
    char classname[32];  // of the map entity that places the item
    char name[80];       // what the goal queries by name look for
    char model[80];
    int modelindex;  // the model index the item's entity carries in play
    int type;
    int index;
    float respawntime;  // seconds; 0 when not given
    vec3_t mins, maxs;  // relative to the item's origin
    int number;         // position in the configuration
};

struct itemconfig_s {
    int itemdefcount;
    iteminfo_s *iteminfo;  // max_iteminfo records in the same hunk block
};

itemconfig_s *LoadItemConfig(const char *filename);
// The weight number of every item description's classname in a weight
// configuration (-1 when it has none, logged); null when out of memory.
int *ItemWeightIndex(weightconfig_s *iwc, itemconfig_s *ic);

// ---- level items -------------------------------------------------------------

#define ITEMFLAG_NOTFREE 1
#define ITEMFLAG_NOTTEAM 2
#define ITEMFLAG_NOTSINGLE 4
#define ITEMFLAG_NOTBOT 8
#define ITEMFLAG_ROAM 16

struct levelitem_s {
    int number;    // 1..numlevelitems for map items; numlevelitems + entity for dropped ones
    int iteminfo;  // description index
    int flags;     // ITEMFLAG_*
    float weight;  // roam weight
    vec3_t origin;
    int goalarea;  // 0 when no reachable area was found
    vec3_t goalpoint;
    int entitynum;  // 0 while not linked to an entity
    float timeout;  // library time a dropped item is forgotten after; 0 for map items
    levelitem_s *prev, *next;
};

struct maplocation_s {
    vec3_t origin;
    int areanum;  // may be 0
    char name[128];
    maplocation_s *next;
};

struct campspot_s {
    vec3_t origin;
    int areanum;  // never 0
    char name[128];
    float range, weight, wait, random;
    campspot_s *next;
};

// ---- the goal code's item state ----------------------------------------------

// What the items and the goal states share, one record for the library:
// ai_items.cpp owns it, the goal set-up fills in the configuration.
struct goalItems_s {
    goalAreaServices_s aas;        // the library's own operations unless a test stands in others
    itemconfig_s *itemconfig;      // null until set-up loaded it (a hunk block)
    levelitem_s *levelitems;       // newest first
    int numlevelitems;             // items the map placed
    maplocation_s *maplocations;   // newest first
    campspot_s *campspots;         // newest first
    int gametype;                  // "g_gametype" truncated to an integer at set-up
    libvar_s *droppedweight;       // "droppedweight"; null outside set-up
};
goalItems_s &GoalItems(void);

// 1 when the item may be a goal in the current game type (ITEMFLAG_NOTBOT is
// the caller's to test).
int ItemAllowedInGameType(const levelitem_s *li);

// A heap of "max_levelitems" records (at least 1) with every record free and
// no level items.
void InitLevelItemHeap(void);
// Frees the heap; no level items are left.
void FreeLevelItemHeap(void);
levelitem_s *AllocLevelItem(void);  // cleared; null after "out of level items"
void FreeLevelItem(levelitem_s *li);
void AddLevelItemToList(levelitem_s *li);
void RemoveLevelItemFromList(levelitem_s *li);
void BotInitInfoEntities(void);
void BotFreeInfoEntities(void);
void BotFindEntityForLevelItem(levelitem_s *li);
