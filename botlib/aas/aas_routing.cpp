// Routing tables and caches: travel flags, reversed reachabilities, travel
// times inside areas, and the area and portal caches computed on demand,
// kept in order of last use and freed oldest first.
#include "botlib/aas/aas_route.h"
#include "botlib/base/lib_local.h"

#include <cmath>
#include <cstring>

// One shared state for all the code below: the tables built by AAS_InitRouting, the scratch
// records of both searches, and the two ends of the time list. The searches overwrite this
// scratch, so two of the same kind cannot run at once.
aas_routing_s aasroute;

// The routing tables exist (set-up finished without running out of room).
static int routingready;

int AAS_RoutingReady(void) { return routingready; }

// ---- travel flags and times ------------------------------------------------------

static void AAS_InitTravelFlagFromType(void) {
    // Indexed by travel type. Twenty entries are given, so the language sets 20 to 31 to zero, and
    // the loop below replaces those zeros.
    static const int flags[32] = {
        TRAVELFLAG_INVALID,     TRAVELFLAG_INVALID,    TRAVELFLAG_WALK,        TRAVELFLAG_CROUCH,
        TRAVELFLAG_BARRIERJUMP, TRAVELFLAG_JUMP,       TRAVELFLAG_LADDER,      TRAVELFLAG_WALKOFFLEDGE,
        TRAVELFLAG_SWIM,        TRAVELFLAG_WATERJUMP,  TRAVELFLAG_TELEPORT,    TRAVELFLAG_ELEVATOR,
        TRAVELFLAG_ROCKETJUMP,  TRAVELFLAG_KRXJUMP,    TRAVELFLAG_GRAPPLEHOOK, TRAVELFLAG_DOUBLEJUMP,
        TRAVELFLAG_RAMPJUMP,    TRAVELFLAG_STRAFEJUMP, TRAVELFLAG_JUMPPAD,     TRAVELFLAG_FUNCBOB,
    };
    // A type left at 0 would pass the mask test in AAS_UpdateAreaRoutingCache whatever the caller
    // allows, since 0 & ~travelflags is 0. Storing TRAVELFLAG_INVALID makes such types depend on
    // that flag.
    for (int i = 0; i < 32; i++) aasroute.travelflagfortype[i] = flags[i] ? flags[i] : TRAVELFLAG_INVALID;
}

int AAS_TravelFlagForType(int traveltype) {
    const int type = traveltype & TRAVELTYPE_MASK;
    // The mask may let through more than the table's 32 entries, so the index is checked again
    // after masking.
    if (type < 0 || type >= 32) return TRAVELFLAG_INVALID;
    // Entry 2 holds the walk flag once the table is filled, so a zero there means it has not been
    // filled yet. This lets the lookup work before AAS_InitRouting has run.
    if (!aasroute.travelflagfortype[2]) AAS_InitTravelFlagFromType();
    return aasroute.travelflagfortype[type];
}

// Reads the area settings directly and does not check areanum. The searches use the copy in
// areacontentstravelflags instead, so a later change to an area's contents does not reach them
// until that table is filled again.
int AAS_GetAreaContentsTravelFlags(int areanum) {
    const int contents = aasworld.areasettings[areanum].contents;
    int tfl = 0;
    // Exactly one medium flag is set. An area marked as both water and lava counts as water,
    // because the tests run in this order. The flags after this chain are added independently.
    if (contents & AREACONTENTS_WATER) {
        tfl |= TRAVELFLAG_WATER;
    } else if (contents & AREACONTENTS_SLIME) {
        tfl |= TRAVELFLAG_SLIME;
    } else if (contents & AREACONTENTS_LAVA) {
        tfl |= TRAVELFLAG_LAVA;
    } else {
        tfl |= TRAVELFLAG_AIR;
    }
    if (contents & AREACONTENTS_DONOTENTER) tfl |= TRAVELFLAG_DONOTENTER;
    if (contents & AREACONTENTS_NOTTEAM1) tfl |= TRAVELFLAG_NOTTEAM1;
    if (contents & AREACONTENTS_NOTTEAM2) tfl |= TRAVELFLAG_NOTTEAM2;
    if (aasworld.areasettings[areanum].areaflags & AREA_BRIDGE) tfl |= TRAVELFLAG_BRIDGE;
    return tfl;
}

int AAS_AreaContentsTravelFlags(int areanum) { return aasroute.areacontentstravelflags[areanum]; }

// Turns a straight-line distance into a time by scaling it for the way of moving. A distance of
// 100 gives 130 in a crouch area, 100 in a swim area and 33 elsewhere. Crouch is tested first, so
// it wins when an area is both.
uint16_t AAS_AreaTravelTime(int areanum, const vec3_t start, const vec3_t end) {
    const float dx = start[0] - end[0], dy = start[1] - end[1], dz = start[2] - end[2];
    float dist = sqrtf(dx * dx + dy * dy + dz * dz);
    if (AAS_AreaCrouch(areanum)) {
        dist *= 1.3f;
    } else if (!AAS_AreaSwim(areanum)) {
        dist *= 0.33f;
    }
    // Points come from the area file: a NaN distance counts as the longest.
    const int t = !(dist < 65535.0f) ? 65535 : (int)dist;
    // Short distances truncate to 0 and are raised to 1, so crossing an area has a cost even when
    // both points coincide.
    return (uint16_t)(t <= 0 ? 1 : t);
}

// Translates a global area number into its index within one cluster, the index used by the area
// caches. A positive settings.cluster is the one cluster the area is in, a negative one is a
// portal number negated, and 0 is no cluster. Returns -1 when the area has no number in the
// cluster asked for.
int AAS_ClusterAreaNum(int cluster, int areanum) {
    if (areanum <= 0 || areanum >= aasworld.areas.count) return -1;
    const aas_areasettings_s &settings = aasworld.areasettings[areanum];
    if (settings.cluster > 0) return settings.cluster == cluster ? settings.clusterareanum : -1;
    if (settings.cluster < 0) {
        // A portal area borders two clusters and has a number in each. With cluster -3 the area is
        // portal 3, and the answer is clusterareanum[0] or [1] depending on which side was asked
        // for.
        const int portalnum = -settings.cluster;
        if (portalnum >= aasworld.portals.count) return -1;
        const aas_portal_s &portal = aasworld.portals[portalnum];
        if (portal.frontcluster == cluster) return portal.clusterareanum[0];
        if (portal.backcluster == cluster) return portal.clusterareanum[1];
    }
    return -1;
}

// ---- cache records and lists -----------------------------------------------------

aas_routingcache_s *AAS_AllocRoutingCache(int numtraveltimes) {
    if (numtraveltimes < 0) return nullptr;
    // Header and both arrays share one block, so a single FreeMemory releases them. Each entry
    // takes 3 bytes: a 16-bit time and an 8-bit reachability. With 100 entries the times fill the
    // first 200 bytes after the header and the reachabilities the next 100; the times come first
    // to keep their alignment.
    const size_t bytes = sizeof(aas_routingcache_s) + (size_t)numtraveltimes * 3;
    aas_routingcache_s *cache = (aas_routingcache_s *)GetClearedMemory(bytes);
    if (!cache) return nullptr;
    // The block comes cleared, and a travel time of 0 means "not reached" to everything that reads
    // the cache.
    cache->numentries = numtraveltimes;
    cache->traveltimes = (uint16_t *)(cache + 1);
    cache->reachabilities = (uint8_t *)(cache->traveltimes + numtraveltimes);
    // This is the accounted size, built from ROUTINGCACHE_FIXEDSIZE rather than from the allocated
    // bytes. AAS_FreeRoutingCache subtracts this same stored value, which keeps the total
    // balanced.
    cache->size = ROUTINGCACHE_FIXEDSIZE + numtraveltimes * 3;
    aasroute.routingcachesize += cache->size;
    return cache;
}

// Takes a record out of the time list. A null neighbour is read as "this is the end of the list",
// so the record must be linked: calling this on one that is not would reset both ends to null and
// lose the whole list.
void AAS_UnlinkCache(aas_routingcache_s *cache) {
    if (cache->time_next) {
        cache->time_next->time_prev = cache->time_prev;
    } else {
        aasroute.newestcache = cache->time_prev;
    }
    if (cache->time_prev) {
        cache->time_prev->time_next = cache->time_next;
    } else {
        aasroute.oldestcache = cache->time_next;
    }
    cache->time_next = cache->time_prev = nullptr;
}

// Appends at the newest end. Together with AAS_UnlinkCache this is how a used cache moves away
// from the end where freeing starts.
void AAS_LinkCache(aas_routingcache_s *cache) {
    cache->time_next = nullptr;
    cache->time_prev = aasroute.newestcache;
    if (aasroute.newestcache) {
        aasroute.newestcache->time_next = cache;
    } else {
        aasroute.oldestcache = cache;
    }
    aasroute.newestcache = cache;
}

// Handles the time list and the size total but not the goal list. The caller must unhook the
// record there, as AAS_FreeOldestCache does, or drop the whole list, as FreeCacheList does;
// otherwise the goal list keeps a dangling pointer.
void AAS_FreeRoutingCache(aas_routingcache_s *cache) {
    AAS_UnlinkCache(cache);
    aasroute.routingcachesize -= cache->size;
    FreeMemory(cache);
}

// The head of the goal list an area cache belongs to, null when none.
static aas_routingcache_s **AreaCacheHead(int clusternum, int areanum) {
    // Cluster 0 is refused because AAS_ClusterAreaNum uses 0 for areas in no cluster.
    if (!aasroute.clusterareacache || clusternum <= 0 || clusternum >= aasworld.clusters.count) return nullptr;
    const int clusterareanum = AAS_ClusterAreaNum(clusternum, areanum);
    if (clusterareanum < 0 || clusterareanum >= aasworld.clusters[clusternum].numareas) return nullptr;
    return &aasroute.clusterareacache[clusternum][clusterareanum];
}

static void UnlinkFromGoalList(aas_routingcache_s **head, aas_routingcache_s *cache) {
    // Without a previous record the cache should be the head, but the head is moved only if it
    // really points here. A null head is allowed and leaves just the neighbours to mend.
    if (cache->prev) {
        cache->prev->next = cache->next;
    } else if (head && *head == cache) {
        *head = cache->next;
    }
    if (cache->next) cache->next->prev = cache->prev;
    cache->prev = cache->next = nullptr;
}

static void FreeCacheList(aas_routingcache_s **head) {
    for (aas_routingcache_s *cache = *head, *next; cache; cache = next) {
        // The successor is read first because the record is gone after the next call.
        next = cache->next;
        AAS_FreeRoutingCache(cache);
    }
    *head = nullptr;
}

void AAS_RemoveRoutingCacheInCluster(int clusternum) {
    if (!aasroute.clusterareacache || clusternum < 0 || clusternum >= aasworld.clusters.count) return;
    for (int i = 0; i < aasworld.clusters[clusternum].numareas; i++) {
        FreeCacheList(&aasroute.clusterareacache[clusternum][i]);
    }
}

// Drops what could hold a route through this area. Any area cache of its cluster might, and a
// portal area takes part in two clusters, so both sides are emptied. The area number is not
// checked here.
void AAS_RemoveRoutingCacheUsingArea(int areanum) {
    const int clusternum = aasworld.areasettings[areanum].cluster;
    if (clusternum > 0) {
        AAS_RemoveRoutingCacheInCluster(clusternum);
    } else if (clusternum < 0 && -clusternum < aasworld.portals.count) {
        AAS_RemoveRoutingCacheInCluster(aasworld.portals[-clusternum].frontcluster);
        AAS_RemoveRoutingCacheInCluster(aasworld.portals[-clusternum].backcluster);
    }
    // Portal caches combine times from many clusters and do not record which ones, so all of them
    // go.
    if (!aasroute.portalcache) return;
    for (int i = 0; i < aasworld.areas.count; i++) FreeCacheList(&aasroute.portalcache[i]);
}

// Frees at most one cache and returns 1, or returns 0 when nothing may be freed. The walk starts
// at the least recently used end.
int AAS_FreeOldestCache(void) {
    for (aas_routingcache_s *cache = aasroute.oldestcache; cache; cache = cache->time_next) {
        if (cache->type == 1) {
            // Area caches toward a portal area are kept, since AAS_UpdatePortalRoutingCache asks
            // for them whenever it carries a search on from a portal. If just these remain, the
            // function returns 0.
            if (aasworld.areasettings[cache->areanum].cluster < 0) continue;
            UnlinkFromGoalList(aasroute.clusterareacache ? &aasroute.clusterareacache[cache->cluster][cache->clusterareanum]
                                                         : nullptr,
                               cache);
        } else {
            UnlinkFromGoalList(aasroute.portalcache ? &aasroute.portalcache[cache->areanum] : nullptr, cache);
        }
        AAS_FreeRoutingCache(cache);
        return 1;
    }
    return 0;
}

void AAS_FreeOldCaches(void) {
    // Keeps freeing until 1 MiB (1048576 bytes) is available. The break matters: when the
    // remaining caches may not be freed, the loop would otherwise never end.
    while (AvailableMemory() < 1024 * 1024) {
        if (!AAS_FreeOldestCache()) break;
    }
}

// ---- cache computations ------------------------------------------------------------

static void AAS_UpdateAreaRoutingCache(aas_routingcache_s *areacache) {
    // Searches backwards from the goal along the reversed reachabilities, staying inside one
    // cluster. Each area taken from the queue offers a time to the areas that lead into it, and an
    // area whose time improves is queued to pass that on. When the queue is empty, traveltimes
    // holds the times found and reachabilities the first step to take from each area.
    aasroute.numareacacheupdates++;
    aasworld.frameroutingupdates++;
    const int clusternum = areacache->cluster;
    const int numreachabilityareas = aasworld.clusters[clusternum].numreachabilityareas;
    const int goalnum = AAS_ClusterAreaNum(clusternum, areacache->areanum);
    // A goal numbered at or past numreachabilityareas has no slot in the cache arrays. Returning
    // here leaves all times 0, so the goal counts as unreachable from everywhere in the cluster,
    // and the empty cache is still kept for later lookups.
    if (goalnum < 0 || goalnum >= numreachabilityareas || goalnum >= aasroute.numareaupdates) return;
    aas_routingupdate_s *goal = &aasroute.areaupdate[goalnum];
    goal->areanum = areacache->areanum;
    goal->tmptraveltime = (uint16_t)areacache->starttraveltime;
    goal->areatraveltimes = nullptr;  // the goal costs nothing inside itself
    // The start time is 1 rather than 0, because 0 would mark the goal itself as not reached.
    areacache->traveltimes[goalnum] = (uint16_t)areacache->starttraveltime;
    aas_updatequeue_s queue(goal);
    while (aas_routingupdate_s *curupdate = queue.pop()) {
        const aas_reversedreachability_s &revreach = aasroute.reversedreachability[curupdate->areanum];
        // The counter i must advance for skipped links too, so it sits in the loop header: it is
        // the column in areatraveltimes, which was filled in this same link order.
        int i = 0;
        for (const aas_reversedlink_s *link = revreach.first; link; link = link->next, i++) {
            const aas_reachability_s &reach = aasworld.reachability[link->linknum];
            // A link is refused if its flag is missing from the allowed set. Masking with the
            // complement leaves exactly the flags that are not allowed.
            if (AAS_TravelFlagForType(reach.traveltype) & ~areacache->travelflags) continue;
            // reach.areanum is the area being entered, which is the one just taken from the queue.
            // A disabled area therefore gets no arrivals, even as the goal, though a route may
            // still start in it.
            if (aasworld.areasettings[reach.areanum].areaflags & AREA_DISABLED) continue;
            if (AAS_AreaContentsTravelFlags(reach.areanum) & ~areacache->travelflags) continue;
            // Keeps the search inside the cluster. Border portals have a number here and get a
            // time, but areas beyond them yield -1.
            const int clusterareanum = AAS_ClusterAreaNum(clusternum, link->areanum);
            if (clusterareanum < 0 || clusterareanum >= numreachabilityareas) continue;
            // The time to cross the current area, from where this link arrives to where the route
            // leaves it. The goal has no row, as the route ends there.
            const uint16_t row = curupdate->areatraveltimes ? curupdate->areatraveltimes[i] : 0;
            // With 101 from the current area to the goal, 33 to cross it and 50 for the
            // reachability, the area at the far end gets 184. The sum is 64-bit so that it cannot
            // overflow before being brought back to 16 bits.
            const uint16_t t = AAS_SaturatedTime((int64_t)curupdate->tmptraveltime + row + reach.traveltime);
            // Equal times are dropped as well as worse ones. An area is queued again only when its
            // time strictly falls, which is what lets the search end.
            if (areacache->traveltimes[clusterareanum] && areacache->traveltimes[clusterareanum] <= t) continue;
            areacache->traveltimes[clusterareanum] = t;
            // Stored relative to the area's first reachability so that it fits a byte: link 517 in
            // an area whose first is 512 becomes 5. The MAX_REVERSEDLINKS cap in
            // AAS_CreateReversedReachability bounds this offset.
            areacache->reachabilities[clusterareanum] =
                (uint8_t)(link->linknum - aasworld.areasettings[link->areanum].firstreachablearea);
            aas_routingupdate_s *nextupdate = &aasroute.areaupdate[clusterareanum];
            nextupdate->areanum = link->areanum;
            nextupdate->tmptraveltime = t;
            // The row belongs to the reachability by which the route leaves this area, ready for
            // adding the crossing time when the area comes off the queue.
            nextupdate->areatraveltimes =
                aasroute.areatraveltimes[link->areanum]
                                        [link->linknum - aasworld.areasettings[link->areanum].firstreachablearea];
            queue.push(nextupdate);
        }
    }
}

void AAS_AddToGoalList(aas_routingcache_s **head, aas_routingcache_s *cache) {
    cache->prev = nullptr;
    cache->next = *head;
    if (*head) (*head)->prev = cache;
    *head = cache;
}

// A new cache toward an area for some travel flags, first in its goal list;
// its times are still to be computed.
static aas_routingcache_s *AAS_NewGoalCache(aas_routingcache_s **head, int numtraveltimes, int clusternum, int areanum,
                                            int travelflags) {
    // The record joins the goal list here but not the time list. The caller links it there after
    // filling it in, and must do so before anything frees it.
    aas_routingcache_s *cache = AAS_AllocRoutingCache(numtraveltimes);
    if (!cache) return nullptr;
    cache->cluster = clusternum;
    cache->areanum = areanum;
    VectorCopy(aasworld.areas[areanum].center, cache->origin);
    cache->starttraveltime = 1;
    cache->travelflags = travelflags;
    AAS_AddToGoalList(head, cache);
    return cache;
}

// Finds or builds the cache of times toward an area from within one cluster. Returns null for an
// area outside the cluster or when memory runs out.
aas_routingcache_s *AAS_GetAreaRoutingCache(int clusternum, int areanum, int travelflags) {
    aas_routingcache_s **head = AreaCacheHead(clusternum, areanum);
    if (!head) return nullptr;
    aas_routingcache_s *cache;
    for (cache = *head; cache; cache = cache->next) {
        // The flags must match exactly. A cache made for a wider or narrower set could hold
        // different routes.
        if (cache->travelflags == travelflags) break;
    }
    if (cache) {
        // Taken out here and linked again below, which moves a found cache to the newest end. A
        // new one is not in the time list yet and must not be unlinked.
        AAS_UnlinkCache(cache);
    } else {
        cache = AAS_NewGoalCache(head, aasworld.clusters[clusternum].numreachabilityareas, clusternum, areanum,
                                 travelflags);
        if (!cache) return nullptr;
        // The distance from the cluster's first head is the area's number in the cluster.
        // AAS_FreeOldestCache needs it to find this goal list again.
        cache->clusterareanum = (int)(head - aasroute.clusterareacache[clusternum]);
        AAS_UpdateAreaRoutingCache(cache);
    }
    cache->time = AAS_Time();
    // Type 1 marks an area cache and 0 a portal cache; AAS_FreeOldestCache picks the goal list to
    // mend by it.
    cache->type = 1;
    AAS_LinkCache(cache);
    return cache;
}

// Does for portals what AAS_UpdateAreaRoutingCache does for areas. Each queue entry is an area and
// a cluster to search; the area cache for that pair gives the times from the cluster's other
// portals, and each portal that improves continues the search in the cluster on its far side.
static void AAS_UpdatePortalRoutingCache(aas_routingcache_s *portalcache) {
    aasroute.numportalcacheupdates++;
    // Records 0 to portals.count - 1 belong to the portals. The goal uses the extra one after
    // them, since it need not be a portal.
    aas_routingupdate_s *start = &aasroute.portalupdate[aasworld.portals.count];
    start->cluster = portalcache->cluster;
    start->areanum = portalcache->areanum;
    start->tmptraveltime = (uint16_t)portalcache->starttraveltime;
    const int goalcluster = aasworld.areasettings[portalcache->areanum].cluster;
    // A goal that is itself a portal area gets its start time at once, because the loop skips the
    // portal it is searching from.
    if (goalcluster < 0 && -goalcluster < aasworld.portals.count) {
        portalcache->traveltimes[-goalcluster] = (uint16_t)portalcache->starttraveltime;
    }
    aas_updatequeue_s queue(start);
    while (aas_routingupdate_s *curupdate = queue.pop()) {
        const int clusternum = curupdate->cluster;
        aas_routingcache_s *cache =
            AAS_GetAreaRoutingCache(clusternum, curupdate->areanum, portalcache->travelflags);
        if (!cache) continue;
        const aas_cluster_s &cluster = aasworld.clusters[clusternum];
        for (int i = 0; i < cluster.numportals; i++) {
            const int index = cluster.firstportal + i;
            if (index < 0 || index >= aasworld.portalindex.count) break;
            const int portalnum = aasworld.portalindex[index];
            if (portalnum <= 0 || portalnum >= aasworld.portals.count) continue;
            const aas_portal_s &portal = aasworld.portals[portalnum];
            if (portal.areanum == curupdate->areanum) continue;
            const int clusterareanum = AAS_ClusterAreaNum(clusternum, portal.areanum);
            if (clusterareanum < 0 || clusterareanum >= cluster.numreachabilityareas) continue;
            uint16_t t = cache->traveltimes[clusterareanum];
            // Zero means the portal cannot reach the current area inside this cluster with these
            // travel flags.
            if (!t) continue;
            // If the portal needs 41 to the current area and that area carries 121, the total is
            // 162.
            t = AAS_SaturatedTime((int64_t)t + curupdate->tmptraveltime);
            if (portalcache->traveltimes[portalnum] && portalcache->traveltimes[portalnum] <= t) continue;
            portalcache->traveltimes[portalnum] = t;
            // The first step from the portal is the one the area cache already found, so its byte
            // is copied unchanged.
            portalcache->reachabilities[portalnum] = cache->reachabilities[clusterareanum];
            aas_routingupdate_s *nextupdate = &aasroute.portalupdate[portalnum];
            nextupdate->cluster = portal.frontcluster == clusternum ? portal.backcluster : portal.frontcluster;
            nextupdate->areanum = portal.areanum;
            // The side on which a route enters the portal area is not known at this level, so the
            // longest crossing is added for whatever lies beyond. With 162 and a longest crossing
            // of 20, the far cluster starts from 182 while the portal's own entry stays 162.
            nextupdate->tmptraveltime = AAS_SaturatedTime((int64_t)t + aasroute.portalmaxtraveltimes[portalnum]);
            queue.push(nextupdate);
        }
    }
}

// Finds or builds the cache of times from the portals to an area. Lookup goes by area and travel
// flags; clusternum is checked, but otherwise matters only when a new cache is built, as the
// cluster where the search starts.
aas_routingcache_s *AAS_GetPortalRoutingCache(int clusternum, int areanum, int travelflags) {
    if (!aasroute.portalcache || areanum <= 0 || areanum >= aasworld.areas.count) return nullptr;
    if (clusternum <= 0 || clusternum >= aasworld.clusters.count) return nullptr;
    aas_routingcache_s **head = &aasroute.portalcache[areanum];
    aas_routingcache_s *cache;
    for (cache = *head; cache; cache = cache->next) {
        if (cache->travelflags == travelflags) break;
    }
    if (cache) {
        AAS_UnlinkCache(cache);
    } else {
        cache = AAS_NewGoalCache(head, aasworld.portals.count, clusternum, areanum, travelflags);
        if (!cache) return nullptr;
        AAS_UpdatePortalRoutingCache(cache);
    }
    cache->time = AAS_Time();
    cache->type = 0;
    // Linked after the update, whose own area cache lookups have already gone into the time list,
    // so this cache ends up newer than they are.
    AAS_LinkCache(cache);
    return cache;
}

// ---- enabling areas and reports ------------------------------------------------------

int AAS_EnableRoutingArea(int areanum, int enable) {
    if (areanum <= 0 || areanum >= aasworld.areas.count) {
        if (BotLibGlobals().developer) {
            BotImport().Print(BOTPRINT_ERROR, "AAS_EnableRoutingArea: areanum %d out of range\n", areanum);
        }
        return 0;
    }
    int &flags = aasworld.areasettings[areanum].areaflags;
    const int wasdisabled = flags & AREA_DISABLED;
    if (enable < 0) return wasdisabled ? 0 : 1;
    if (enable) {
        flags &= ~AREA_DISABLED;
    } else {
        flags |= AREA_DISABLED;
    }
    // Caches are dropped only on a real change, so setting the same state repeatedly does not
    // force routes to be computed again.
    if ((flags & AREA_DISABLED) != wasdisabled) AAS_RemoveRoutingCacheUsingArea(areanum);
    return wasdisabled ? 0 : 1;
}

void AAS_RoutingInfo(void) {
    // The update counts cover caches that were computed, not those found ready, and start again at
    // AAS_InitRouting.
    BotImport().Print(BOTPRINT_MESSAGE, "%d area cache updates\n", aasroute.numareacacheupdates);
    BotImport().Print(BOTPRINT_MESSAGE, "%d portal cache updates\n", aasroute.numportalcacheupdates);
    BotImport().Print(BOTPRINT_MESSAGE, "%d bytes routing cache\n", aasroute.routingcachesize);
}

// ---- set-up and release ------------------------------------------------------------------

template <typename T>
static void Release(T *&table) {
    // Takes the pointer by reference and clears it, so releasing a table twice or before it was
    // made does nothing.
    if (table) FreeMemory((void *)table);
    table = nullptr;
}

static int AAS_InitAreaContentsTravelFlags(void) {
    Release(aasroute.areacontentstravelflags);
    // The extra byte here, and in the other tables, keeps the request above zero when the map has
    // no entries, so a null result can be read as failure.
    aasroute.areacontentstravelflags = (int *)GetClearedMemory((size_t)aasworld.areas.count * sizeof(int) + 1);
    if (!aasroute.areacontentstravelflags) return 0;
    for (int i = 0; i < aasworld.areas.count; i++) {
        aasroute.areacontentstravelflags[i] = AAS_GetAreaContentsTravelFlags(i);
    }
    return 1;
}

static int AAS_InitRoutingUpdate(void) {
    Release(aasroute.areaupdate);
    Release(aasroute.portalupdate);
    aasroute.numareaupdates = 0;
    // An area search stays in one cluster, so the scratch is sized for the largest. Clusters with
    // 40, 90 and 65 reachability areas give 91 records, including the spare one.
    for (int i = 0; i < aasworld.clusters.count; i++) {
        if (aasworld.clusters[i].numreachabilityareas > aasroute.numareaupdates) {
            aasroute.numareaupdates = aasworld.clusters[i].numreachabilityareas;
        }
    }
    aasroute.areaupdate =
        (aas_routingupdate_s *)GetClearedMemory((size_t)(aasroute.numareaupdates + 1) * sizeof(aas_routingupdate_s));
    // Separate from areaupdate because a portal search runs area searches while its own records
    // are still queued. The extra record is the goal's.
    aasroute.portalupdate =
        (aas_routingupdate_s *)GetClearedMemory((size_t)(aasworld.portals.count + 1) * sizeof(aas_routingupdate_s));
    return aasroute.areaupdate && aasroute.portalupdate;
}

static int AAS_CreateReversedReachability(void) {
    Release(aasroute.reversedreachability);
    // One block holds a list head per area and then the links, one at most for each reachability.
    const size_t bytes = (size_t)aasworld.areas.count * sizeof(aas_reversedreachability_s) +
                         (size_t)aasworld.reachability.count * sizeof(aas_reversedlink_s);
    aasroute.reversedreachability = (aas_reversedreachability_s *)GetClearedMemory(bytes + 1);
    if (!aasroute.reversedreachability) return 0;
    aas_reversedlink_s *links = (aas_reversedlink_s *)(aasroute.reversedreachability + aasworld.areas.count);
    int numlinks = 0;
    for (int i = 1; i < aasworld.areas.count; i++) {
        const aas_areasettings_s &settings = aasworld.areasettings[i];
        if (settings.numreachableareas > MAX_REVERSEDLINKS) {
            BotImport().Print(BOTPRINT_WARNING, "area %d has more than 128 reachabilities\n", i);
        }
        for (int j = 0; j < settings.numreachableareas && j < MAX_REVERSEDLINKS; j++) {
            // Stops before the link storage runs out, should the areas' reachability ranges add up
            // to more than the total.
            if (numlinks >= aasworld.reachability.count) break;
            const int n = settings.firstreachablearea + j;
            const int target = aasworld.reachability[n].areanum;
            // A reachability leading to no valid area gets no link, so the searches never follow
            // it.
            if (target <= 0 || target >= aasworld.areas.count) continue;
            aas_reversedlink_s *link = &links[numlinks++];
            link->linknum = n;
            link->areanum = i;
            aas_reversedreachability_s &revreach = aasroute.reversedreachability[target];
            // Links go in at the front, so each list runs in reverse of the scan. Both the travel
            // time rows and the area search count along this order, so it must not change once the
            // rows are filled.
            link->next = revreach.first;
            revreach.first = link;
            revreach.numlinks++;
        }
    }
    return 1;
}

static int AAS_InitClusterAreaCache(void) {
    // The pointer per cluster and the list heads share one block, so AAS_FreeAllClusterAreaCache
    // releases both together.
    size_t numheads = 0;
    for (int i = 0; i < aasworld.clusters.count; i++) numheads += (size_t)aasworld.clusters[i].numareas;
    const size_t bytes = (size_t)aasworld.clusters.count * sizeof(aas_routingcache_s **) +
                         numheads * sizeof(aas_routingcache_s *);
    aasroute.clusterareacache = (aas_routingcache_s ***)GetClearedMemory(bytes + 1);
    if (!aasroute.clusterareacache) return 0;
    aas_routingcache_s **heads = (aas_routingcache_s **)(aasroute.clusterareacache + aasworld.clusters.count);
    for (int i = 0; i < aasworld.clusters.count; i++) {
        // Each cluster's heads follow those of the one before. With numareas of 0, 10 and 25,
        // clusters 1 and 2 start at heads 0 and 10.
        aasroute.clusterareacache[i] = heads;
        heads += aasworld.clusters[i].numareas;
    }
    return 1;
}

static int AAS_InitPortalCache(void) {
    aasroute.portalcache =
        (aas_routingcache_s **)GetClearedMemory((size_t)aasworld.areas.count * sizeof(aas_routingcache_s *) + 1);
    return aasroute.portalcache != nullptr;
}

// The biggest table the travel times may take before routing gives up on a
// map: 256 MiB of entries.
#define MAX_AREATRAVELTIMES (128 * 1024 * 1024)

static int AAS_CalculateAreaTravelTimes(void) {
    Release(aasroute.areatraveltimes);
    // For each area there is a row per outgoing reachability and in it an entry per incoming link.
    // Three ways out and five ways in make 15 entries. The counts are 64-bit because these
    // products add up quickly.
    uint64_t numrows = 0, numentries = 0;
    for (int i = 0; i < aasworld.areas.count; i++) {
        const uint64_t numreach = (uint64_t)aasworld.areasettings[i].numreachableareas;
        numrows += numreach;
        numentries += numreach * (uint64_t)aasroute.reversedreachability[i].numlinks;
    }
    // Checked before the byte count is formed, so an oversized map is refused instead of producing
    // a wrapped size.
    if (numentries > MAX_AREATRAVELTIMES || numrows > MAX_AREATRAVELTIMES) {
        AAS_Error("AAS_CalculateAreaTravelTimes: too many travel times\n");
        return 0;
    }
    // Pointers to rows come first, then the rows, then the 16-bit entries, so that each part stays
    // aligned within the single block.
    const size_t bytes = (size_t)aasworld.areas.count * sizeof(uint16_t **) + (size_t)numrows * sizeof(uint16_t *) +
                         (size_t)numentries * sizeof(uint16_t);
    aasroute.areatraveltimes = (uint16_t ***)GetClearedMemory(bytes + 1);
    if (!aasroute.areatraveltimes) return 0;
    uint16_t **rows = (uint16_t **)(aasroute.areatraveltimes + aasworld.areas.count);
    uint16_t *entries = (uint16_t *)(rows + numrows);
    for (int i = 0; i < aasworld.areas.count; i++) {
        const aas_areasettings_s &settings = aasworld.areasettings[i];
        const aas_reversedreachability_s &revreach = aasroute.reversedreachability[i];
        aasroute.areatraveltimes[i] = rows;
        for (int l = 0; l < settings.numreachableareas; l++) {
            rows[l] = entries;
            const aas_reachability_s &out = aasworld.reachability[settings.firstreachablearea + l];
            int n = 0;
            for (const aas_reversedlink_s *link = revreach.first; link; link = link->next, n++) {
                // Measured from where the incoming link arrives to where the outgoing reachability
                // starts, both inside area i.
                entries[n] = AAS_AreaTravelTime(i, aasworld.reachability[link->linknum].end, out.start);
            }
            entries += revreach.numlinks;
        }
        rows += settings.numreachableareas;
    }
    return 1;
}

// The longest crossing of a portal's area over all pairs of ways in and out, or 0 if it lacks
// either. It reads the reversed links and the travel time rows, so both must be built already.
int AAS_PortalMaxTravelTime(int portalnum) {
    const int areanum = aasworld.portals[portalnum].areanum;
    if (areanum <= 0 || areanum >= aasworld.areas.count) return 0;
    const aas_areasettings_s &settings = aasworld.areasettings[areanum];
    const int numlinks = aasroute.reversedreachability[areanum].numlinks;
    int maxt = 0;
    for (int l = 0; l < settings.numreachableareas; l++) {
        for (int n = 0; n < numlinks; n++) {
            const int t = aasroute.areatraveltimes[areanum][l][n];
            if (t > maxt) maxt = t;
        }
    }
    return maxt;
}

static int AAS_InitPortalMaxTravelTimes(void) {
    Release(aasroute.portalmaxtraveltimes);
    aasroute.portalmaxtraveltimes = (int *)GetClearedMemory((size_t)aasworld.portals.count * sizeof(int) + 1);
    if (!aasroute.portalmaxtraveltimes) return 0;
    for (int i = 0; i < aasworld.portals.count; i++) aasroute.portalmaxtraveltimes[i] = AAS_PortalMaxTravelTime(i);
    return 1;
}

// The areas one reachability's movement passes through, into the shared list.
static int AAS_GetReachabilityAreas(const aas_reachability_s &reach, int *areas) {
    // Stands in for the real movement with one straight line and collects the areas it crosses.
    // Travel types not listed get no areas.
    vec3_t start, end;
    switch (reach.traveltype & TRAVELTYPE_MASK) {
    case TRAVEL_BARRIERJUMP:
    case TRAVEL_WATERJUMP:
        VectorCopy(reach.start, start);
        // The line goes straight up from the start to the height of the end. From (0,0,0) to
        // (64,0,32) it traces (0,0,0) to (0,0,32).
        VectorCopy(reach.start, end);
        end[2] = reach.end[2];
        break;
    case TRAVEL_WALKOFFLEDGE:
        VectorCopy(reach.end, start);
        // The line is the fall itself, straight down onto the landing point. Leaving at height 200
        // and landing at 40, it runs from 200 to 40 above the end.
        start[2] = reach.start[2];
        VectorCopy(reach.end, end);
        break;
    case TRAVEL_GRAPPLEHOOK:
        VectorCopy(reach.start, start);
        VectorCopy(reach.end, end);
        break;
    default:
        return 0;
    }
    return AAS_TraceAreas(start, end, areas, nullptr, MAX_REACHABILITYPASSAREAS);
}

static int AAS_InitReachabilityAreas(void) {
    Release(aasroute.reachabilityareas);
    Release(aasroute.reachabilityareaindex);
    const size_t numreach = aasworld.reachability.count > 0 ? (size_t)aasworld.reachability.count : 0;
    aasroute.reachabilityareas =
        (aas_reachabilityareas_s *)GetClearedMemory(numreach * sizeof(aas_reachabilityareas_s) + 1);
    // Room for the full MAX_REACHABILITYPASSAREAS per reachability, so numindex cannot run past
    // the end whatever the traces return.
    aasroute.reachabilityareaindex =
        (int *)GetClearedMemory(numreach * MAX_REACHABILITYPASSAREAS * sizeof(int) + 1);
    if (!aasroute.reachabilityareas || !aasroute.reachabilityareaindex) return 0;
    int numindex = 0;
    for (size_t i = 0; i < numreach; i++) {
        int areas[MAX_REACHABILITYPASSAREAS];
        int numareas = AAS_GetReachabilityAreas(aasworld.reachability[i], areas);
        if (numareas > MAX_REACHABILITYPASSAREAS) numareas = MAX_REACHABILITYPASSAREAS;
        // Each reachability owns the slice of numareas entries from firstarea. The slices are
        // packed, so an empty one shares its firstarea with the next.
        aasroute.reachabilityareas[i].firstarea = numindex;
        aasroute.reachabilityareas[i].numareas = numareas;
        for (int j = 0; j < numareas; j++) aasroute.reachabilityareaindex[numindex++] = areas[j];
    }
    aasroute.numreachabilityareaindex = numindex;
    return 1;
}

void AAS_FreeAllClusterAreaCache(void) {
    if (!aasroute.clusterareacache) return;
    // The loops use the current cluster and area counts, so this must run while aasworld still
    // describes the map the tables were built for.
    for (int i = 0; i < aasworld.clusters.count; i++) {
        for (int j = 0; j < aasworld.clusters[i].numareas; j++) FreeCacheList(&aasroute.clusterareacache[i][j]);
    }
    Release(aasroute.clusterareacache);
}

void AAS_FreeAllPortalCache(void) {
    if (!aasroute.portalcache) return;
    for (int i = 0; i < aasworld.areas.count; i++) FreeCacheList(&aasroute.portalcache[i]);
    Release(aasroute.portalcache);
}

// Returns routing to its state before set-up. The goal lists go first, while their heads still
// exist, and it can be called after a set-up that stopped halfway or more than once.
void AAS_FreeRoutingCaches(void) {
    AAS_FreeAllClusterAreaCache();
    AAS_FreeAllPortalCache();
    // Caches no goal list held (none should be left) go with the time list.
    while (aasroute.oldestcache) AAS_FreeRoutingCache(aasroute.oldestcache);
    Release(aasroute.areatraveltimes);
    Release(aasroute.portalmaxtraveltimes);
    Release(aasroute.reversedreachability);
    Release(aasroute.areaupdate);
    Release(aasroute.portalupdate);
    Release(aasroute.areacontentstravelflags);
    Release(aasroute.reachabilityareas);
    Release(aasroute.reachabilityareaindex);
    aasroute.numareaupdates = 0;
    aasroute.numreachabilityareaindex = 0;
    aasroute.routingcachesize = 0;
    routingready = 0;
}

void AAS_InitRouting(void) {
    AAS_FreeRoutingCaches();
    AAS_InitTravelFlagFromType();
    // The order matters: the travel times need the reversed links, and the portal maxima need
    // both. The chain stops at the first step that fails, leaving the later tables null.
    routingready = AAS_InitAreaContentsTravelFlags() && AAS_InitRoutingUpdate() &&
                   AAS_CreateReversedReachability() && AAS_InitClusterAreaCache() && AAS_InitPortalCache() &&
                   AAS_CalculateAreaTravelTimes() && AAS_InitPortalMaxTravelTimes() && AAS_InitReachabilityAreas();
    aasroute.numareacacheupdates = 0;
    aasroute.numportalcacheupdates = 0;
    aasroute.routingcachesize = 0;
    // Also reached when AAS_CalculateAreaTravelTimes refuses a map with too many entries. Whatever
    // was built is released, so no partial tables remain.
    if (!routingready) {
        AAS_Error("AAS_InitRouting: no memory for the routing tables\n");
        AAS_FreeRoutingCaches();
        return;
    }
    // Runs last, when the tables exist and the counters have been reset.
    AAS_ReadRouteCache();
}
