// Clusters, routing tables and caches, and the route queries over them.
//
// Clustering groups the areas into clusters joined by portal areas; routing
// caches hold, per goal area and set of allowed travel flags, the travel time
// of every reachability area of one cluster (area caches) or of every portal
// (portal caches) to the goal. Caches are made on demand and freed oldest
// first while the library runs short of memory.
//
// Threading: one thread; `aasroute` is the one global of the routing tables.
// Memory: every table and cache is a zone block through GetMemory/FreeMemory.
//
// Choices:
// - A world holds clusters when it has one beyond the unused cluster 0; a
//   file with only cluster 0 is clustered at load.
// - Clustering stops with an AAS_Error report ("AAS_InitClustering: ...")
//   when a pass fails without changing a portal, or after numareas + 1
//   passes; the last pass's state is kept.
// - A candidate portal whose face or area lists would exceed 1024 entries is
//   rejected.
// - Areas of cluster 0 have no route and no caches; a cache asked for
//   cluster 0, a cluster out of range or a goal outside the cluster is none.
// - An area cache takes a source area only when it lies in the cache's
//   cluster or is a portal bordering it.
// - AAS_RemoveRoutingCacheUsingArea on an area of cluster 0 frees only the
//   portal caches.
// - The cache record's size is counted as 64 + 3 x entries whatever the real
//   block size, the size of the record in the route cache file.
// - The route cache file is read only when every record fits the loaded
//   world: its section's type, a cluster 1..numclusters-1, a goal area in
//   that cluster or one of its portals, a size of exactly 64 + 3 x (the
//   cluster's reachability areas, or the portals), a reachable entry's
//   reachability index inside its own area's list, record counts and sizes
//   inside the file's length, and the file no bigger than the library's
//   available memory less 1 MiB. Otherwise nothing read is kept and
//   "route cache %s %s; caches start empty\n" is printed at warning level
//   with the path and the reason. A file shorter than its header is "not a
//   route cache dump".
// - The writer stores zeros in the pointer words (bytes 40 to 59); a short
//   write prints "couldn't write %s\n" at error level instead of the
//   written report, and the partial file stays (the reader refuses it).
// - AAS_AlternativeRouteGoals writes nothing for a maximum below 1 or before
//   the map's working storage exists; the patch flood keeps its own stack.
#pragma once

#include <cstdint>

#include "botlib/aas/aas_world.h"

#define TRAVELFLAG_INVALID 0x1
#define TRAVELFLAG_WALK 0x2
#define TRAVELFLAG_CROUCH 0x4
#define TRAVELFLAG_BARRIERJUMP 0x8
#define TRAVELFLAG_JUMP 0x10
#define TRAVELFLAG_LADDER 0x20
#define TRAVELFLAG_WALKOFFLEDGE 0x80
#define TRAVELFLAG_SWIM 0x100
#define TRAVELFLAG_WATERJUMP 0x200
#define TRAVELFLAG_TELEPORT 0x400
#define TRAVELFLAG_ELEVATOR 0x800
#define TRAVELFLAG_ROCKETJUMP 0x1000
#define TRAVELFLAG_KRXJUMP 0x2000
#define TRAVELFLAG_GRAPPLEHOOK 0x4000
#define TRAVELFLAG_DOUBLEJUMP 0x8000
#define TRAVELFLAG_RAMPJUMP 0x10000
#define TRAVELFLAG_STRAFEJUMP 0x20000
#define TRAVELFLAG_JUMPPAD 0x40000
#define TRAVELFLAG_AIR 0x80000
#define TRAVELFLAG_WATER 0x100000
#define TRAVELFLAG_SLIME 0x200000
#define TRAVELFLAG_LAVA 0x400000
#define TRAVELFLAG_DONOTENTER 0x800000
#define TRAVELFLAG_FUNCBOB 0x1000000
#define TRAVELFLAG_BRIDGE 0x4000000
#define TRAVELFLAG_NOTTEAM1 0x8000000
#define TRAVELFLAG_NOTTEAM2 0x10000000

#define AAS_MAX_PORTALS 65536
#define AAS_MAX_PORTALINDEXSIZE 65536
#define AAS_MAX_CLUSTERS 65536
#define MAX_PORTALAREAS 1024
#define MAX_REVERSEDLINKS 128   // reversed links made per source area
#define MAX_REACHABILITYPASSAREAS 32

// The size a cache record counts: 64 bytes of fixed part plus 3 per entry.
#define ROUTINGCACHE_FIXEDSIZE 64

struct aas_routingcache_s {
    uint8_t type;  // 0 portal cache, 1 area cache
    float time;    // library time of the last use
    int size;      // 64 + 3 x entries
    int cluster;
    int areanum;   // the goal
    vec3_t origin;
    float starttraveltime;
    int travelflags;
    aas_routingcache_s *prev, *next;            // the goal's list
    aas_routingcache_s *time_prev, *time_next;  // the time list
    int numentries;
    int clusterareanum;        // the goal's list in the cluster area cache table
    uint8_t *reachabilities;   // numentries indexes, after the times
    uint16_t *traveltimes;     // numentries times, 0 unreachable
};

struct aas_routingupdate_s {
    int cluster;
    int areanum;
    uint16_t tmptraveltime;
    const uint16_t *areatraveltimes;  // the row in use, null for none
    int inlist;
    aas_routingupdate_s *next, *prev;
};

// The work list of a route calculation: updates in the order they were
// queued, each at most once (while its inlist flag is set).
struct aas_updatequeue_s {
    aas_routingupdate_s *first = nullptr, *last = nullptr;
    // The first update of a calculation, queued whatever its flag said.
    explicit aas_updatequeue_s(aas_routingupdate_s *start) {
        start->inlist = kfalse;
        push(start);
    }
    void push(aas_routingupdate_s *update) {
        if (update->inlist) return;
        update->next = nullptr;
        update->prev = last;
        if (last) {
            last->next = update;
        } else {
            first = update;
        }
        last = update;
        update->inlist = ktrue;
    }
    aas_routingupdate_s *pop() {
        aas_routingupdate_s *update = first;
        if (!update) return nullptr;
        first = update->next;
        if (first) {
            first->prev = nullptr;
        } else {
            last = nullptr;
        }
        update->inlist = kfalse;
        return update;
    }
};

struct aas_reversedlink_s {
    int linknum;  // the reachability
    int areanum;  // the area it starts in
    aas_reversedlink_s *next;
};
struct aas_reversedreachability_s {
    int numlinks;
    aas_reversedlink_s *first;
};

struct aas_reachabilityareas_s {
    int firstarea, numareas;
};

struct aas_routing_s {
    int travelflagfortype[32];
    int *areacontentstravelflags;  // per area
    int numareaupdates;
    aas_routingupdate_s *areaupdate;
    aas_routingupdate_s *portalupdate;  // numportals + 1
    aas_reversedreachability_s *reversedreachability;  // per area, links after the heads
    uint16_t ***areatraveltimes;  // [area][outgoing reach][reversed link]
    int *portalmaxtraveltimes;
    aas_reachabilityareas_s *reachabilityareas;  // per reachability
    int *reachabilityareaindex;
    int numreachabilityareaindex;
    aas_routingcache_s ***clusterareacache;  // [cluster][cluster area]
    aas_routingcache_s **portalcache;        // [area]
    aas_routingcache_s *oldestcache, *newestcache;
    int numareacacheupdates;
    int numportalcacheupdates;
    int routingcachesize;
};
extern aas_routing_s aasroute;

// ---- clustering (aas_clusters.cpp) ----------------------------------------------

void AAS_InitClustering(void);
int AAS_FindClusters(void);
int AAS_FindPossiblePortals(void);
void AAS_CreatePortals(void);
int AAS_CheckAreaForPossiblePortals(int areanum);
int AAS_ConnectedAreas(const int *areanums, int numareas);
int AAS_CountForcedClusterPortals(void);
void AAS_CreateViewPortals(void);
void AAS_SetViewPortalsAsClusterPortals(void);
void AAS_RemoveClusterAreas(void);
void AAS_NumberClusterAreas(int clusternum);
void AAS_RemoveAllPortals(void);
void AAS_ClearCluster(int clusternum);
void AAS_RemovePortalsClusterReference(int clusternum);
void AAS_NumberClusterPortals(int clusternum);
int AAS_TestPortals(void);

// ---- routing tables and caches (aas_routing.cpp) ----------------------------------

void AAS_InitRouting(void);
void AAS_FreeRoutingCaches(void);
int AAS_TravelFlagForType(int traveltype);
int AAS_AreaContentsTravelFlags(int areanum);
int AAS_GetAreaContentsTravelFlags(int areanum);
uint16_t AAS_AreaTravelTime(int areanum, const vec3_t start, const vec3_t end);
// Route sums saturate at the longest time: a sum wrapped to 16 bits would look
// shorter than its parts and keep a relaxation loop going on hostile file data.
inline uint16_t AAS_SaturatedTime(int64_t t) { return t >= 65535 ? 65535 : t < 0 ? 0 : (uint16_t)t; }
// The cluster area number of an area inside a cluster, -1 when it is not in it.
int AAS_ClusterAreaNum(int cluster, int areanum);
aas_routingcache_s *AAS_GetAreaRoutingCache(int clusternum, int areanum, int travelflags);
aas_routingcache_s *AAS_GetPortalRoutingCache(int clusternum, int areanum, int travelflags);
aas_routingcache_s *AAS_AllocRoutingCache(int numtraveltimes);
void AAS_FreeRoutingCache(aas_routingcache_s *cache);
// Puts a cache first in the goal list that starts at head (prev/next links).
void AAS_AddToGoalList(aas_routingcache_s **head, aas_routingcache_s *cache);
void AAS_LinkCache(aas_routingcache_s *cache);
void AAS_UnlinkCache(aas_routingcache_s *cache);
int AAS_FreeOldestCache(void);
void AAS_RemoveRoutingCacheInCluster(int clusternum);
void AAS_RemoveRoutingCacheUsingArea(int areanum);
int AAS_EnableRoutingArea(int areanum, int enable);
void AAS_RoutingInfo(void);
void AAS_FreeAllClusterAreaCache(void);
void AAS_FreeAllPortalCache(void);
// The memory watch every route query runs.
void AAS_FreeOldCaches(void);

// ---- the route cache file (aas_routecache.cpp) -------------------------------------

// Writes every cache alive to "maps/<map>.rcd"; 1 when the whole file was
// written.
int AAS_WriteRouteCache(void);
// Reads the file into the empty cache tables when it was made for the loaded
// world and every record fits it; 1 when it was read.
int AAS_ReadRouteCache(void);

// ---- alternative route goals (aas_altgoals.cpp) --------------------------------------

// The per-map working storage, made at map load and released at shutdown.
void AAS_InitAlternativeRouting(void);
void AAS_ShutdownAlternativeRouting(void);
// Up to maxaltroutegoals goals of the given ALTROUTEGOAL_* kinds between the
// two areas (export slot 19); the number written.
int AAS_AlternativeRouteGoals(float *start, int startareanum, float *goal, int goalareanum, int travelflags,
                              aas_altroutegoal_s *altroutegoals, int maxaltroutegoals, int type);
void AAS_AltRoutingFloodCluster_r(int areanum);

// ---- area data optimisation (aas_optimise.cpp) ----------------------------------

// Keeps only the ladder faces with their edges and vertices, renumbered.
void AAS_Optimize(void);

// ---- route queries (aas_route_query.cpp) ------------------------------------------

int AAS_AreaRouteToGoalArea(int areanum, const float *origin, int goalareanum, int travelflags, int *traveltime,
                            int *reachnum);
int AAS_AreaTravelTimeToGoalArea(int areanum, float *origin, int goalareanum, int travelflags);
int AAS_AreaReachabilityToGoalArea(int areanum, float *origin, int goalareanum, int travelflags);
int AAS_PredictRoute(aas_predictroute_s *route, int areanum, float *origin, int goalareanum, int travelflags,
                     int maxareas, int maxtime, int stopevent, int stopcontents, int stoptfl, int stopareanum);
void AAS_ReachabilityFromNum(int num, aas_reachability_s *reach);
int AAS_NextAreaReachability(int areanum, int reachnum);
int AAS_NextModelReachability(int num, int modelnum);
int AAS_RandomGoalArea(int areanum, int travelflags, int *goalareanum, vec3_t goalorigin);
int AAS_NearestHideArea(int srcnum, vec3_t origin, int areanum, int enemynum, vec3_t enemyorigin, int enemyareanum,
                        int travelflags);
void AAS_CreateAllRoutingCache(void);
int AAS_BridgeWalkable(int areanum);
int AAS_AreaVisible(int srcarea, int destarea);
float DistancePointToLine(vec3_t v1, vec3_t v2, vec3_t point);
int AAS_RoutingReady(void);
