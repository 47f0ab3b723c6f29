// The route cache file "maps/%s.rcd": every routing cache alive written on
// request, and read back at routing set-up when the file was made for the
// same area world, so a map starts with warm caches.
//
// Both directions go field by field through little-endian helpers; the file's
// record is the 32-bit layout of a cache (fixed part of 64 bytes, then 2
// bytes of travel time and 1 byte of reachability index per entry), never
// the in-memory struct. Every record read is checked against the loaded
// world before any of them is used.
#include "botlib/aas_route.h"
#include "botlib/lib_local.h"

#include <vector>

#define RCID (('C' << 24) + ('R' << 16) + ('E' << 8) + 'M')  // "MERC"
#define RCVERSION 2
#define RC_HEADER_SIZE 32
// Record offsets.
#define RC_TYPE 0
#define RC_TIME 4
#define RC_SIZE 8
#define RC_CLUSTER 12
#define RC_AREANUM 16
#define RC_ORIGIN 20
#define RC_STARTTRAVELTIME 32
#define RC_TRAVELFLAGS 36
#define RC_TRAVELTIMES 60  // bytes 40 to 59 are the pointer words, written as zeros

// Margin of library memory a file read must leave (the route queries' own
// low-memory mark).
#define RC_MEMORY_MARGIN (1024 * 1024)

// "maps/<map>.rcd", cut at 63 characters.
static void RouteCachePath(char *path, size_t size) {
    char full[sizeof(aasworld.mapname) + 16];
    snprintf(full, sizeof(full), "maps/%s.rcd", aasworld.mapname);
    K_strncpyz(path, full, (int)size);
}

static void RouteCacheChecksums(int *areacrc, int *clustercrc) {
    *areacrc = CRC_ProcessString((const unsigned char *)aasworld.areas, aasworld.numareas * (int)sizeof(aas_area_s));
    *clustercrc = CRC_ProcessString((const unsigned char *)aasworld.clusters,
                                    aasworld.numclusters * (int)sizeof(aas_cluster_s));
}

// ---- writing -----------------------------------------------------------------

static void CountCaches(int *numportalcaches, int *numareacaches) {
    *numportalcaches = *numareacaches = 0;
    for (int i = 0; i < aasworld.numareas; i++) {
        for (aas_routingcache_s *cache = aasroute.portalcache[i]; cache; cache = cache->next) (*numportalcaches)++;
    }
    for (int i = 0; i < aasworld.numclusters; i++) {
        for (int j = 0; j < aasworld.clusters[i].numareas; j++) {
            for (aas_routingcache_s *cache = aasroute.clusterareacache[i][j]; cache; cache = cache->next) {
                (*numareacaches)++;
            }
        }
    }
}

// One cache as its file record; 1 when the write was whole.
static int WriteCacheRecord(fileHandle_t fp, const aas_routingcache_s *cache, std::vector<uint8_t> &record) {
    const int n = cache->numentries;
    record.assign((size_t)cache->size, 0);
    uint8_t *r = record.data();
    r[RC_TYPE] = cache->type;
    PutLEFloat(r + RC_TIME, cache->time);
    PutLE32(r + RC_SIZE, cache->size);
    PutLE32(r + RC_CLUSTER, cache->cluster);
    PutLE32(r + RC_AREANUM, cache->areanum);
    for (int i = 0; i < 3; i++) PutLEFloat(r + RC_ORIGIN + 4 * i, cache->origin[i]);
    PutLEFloat(r + RC_STARTTRAVELTIME, cache->starttraveltime);
    PutLE32(r + RC_TRAVELFLAGS, cache->travelflags);
    for (int i = 0; i < n; i++) {
        PutLE16(r + RC_TRAVELTIMES + 2 * i, cache->traveltimes[i]);
        r[ROUTINGCACHE_FIXEDSIZE + 2 * n + i] = cache->reachabilities[i];
    }
    return botimport.FS_Write(r, cache->size, fp) == cache->size;
}

int AAS_WriteRouteCache(void) {
    if (!AAS_RoutingReady() || !aasroute.portalcache || !aasroute.clusterareacache) return 0;
    int numportalcaches, numareacaches;
    CountCaches(&numportalcaches, &numareacaches);
    char path[64];
    RouteCachePath(path, sizeof(path));
    fileHandle_t fp = 0;
    botimport.FS_FOpenFile(path, &fp, FS_WRITE);
    if (!fp) {
        AAS_Error("Unable to open file: %s\n", path);
        return 0;
    }
    uint8_t header[RC_HEADER_SIZE];
    int areacrc, clustercrc;
    RouteCacheChecksums(&areacrc, &clustercrc);
    PutLE32(header, RCID);
    PutLE32(header + 4, RCVERSION);
    PutLE32(header + 8, aasworld.numareas);
    PutLE32(header + 12, aasworld.numclusters);
    PutLE32(header + 16, areacrc);
    PutLE32(header + 20, clustercrc);
    PutLE32(header + 24, numportalcaches);
    PutLE32(header + 28, numareacaches);
    int whole = botimport.FS_Write(header, RC_HEADER_SIZE, fp) == RC_HEADER_SIZE;
    int totalsize = 0;
    std::vector<uint8_t> record;
    for (int i = 0; whole && i < aasworld.numareas; i++) {
        for (aas_routingcache_s *cache = aasroute.portalcache[i]; whole && cache; cache = cache->next) {
            whole = WriteCacheRecord(fp, cache, record);
            totalsize += cache->size;
        }
    }
    for (int i = 0; whole && i < aasworld.numclusters; i++) {
        for (int j = 0; whole && j < aasworld.clusters[i].numareas; j++) {
            for (aas_routingcache_s *cache = aasroute.clusterareacache[i][j]; whole && cache; cache = cache->next) {
                whole = WriteCacheRecord(fp, cache, record);
                totalsize += cache->size;
            }
        }
    }
    botimport.FS_FCloseFile(fp);
    if (!whole) {
        botimport.Print(BOTPRINT_ERROR, "couldn't write %s\n", path);
        return 0;
    }
    botimport.Print(BOTPRINT_MESSAGE, "\nroute cache written to %s\n", path);
    botimport.Print(BOTPRINT_MESSAGE, "written %d bytes of routing cache\n", totalsize);
    return 1;
}

// ---- reading -----------------------------------------------------------------

// The file as it is read: what is left of it and the caches taken so far.
struct routecachefile_s {
    fileHandle_t fp;
    int remaining;  // bytes of the file not yet read
    const char *refusal;  // why the file was refused, null while it is good
    std::vector<int> clusterareas;  // per cluster, per cluster area: the area
    std::vector<int> clusterfirst;  // per cluster: its first entry in clusterareas
};

static int ReadBytes(routecachefile_s &file, uint8_t *buffer, int length) {
    if (length < 0 || length > file.remaining) return 0;
    if (botimport.FS_Read(buffer, length, file.fp) != length) return 0;
    file.remaining -= length;
    return 1;
}

// Which area each cluster area number of each cluster stands for, so an
// entry's reachability index can be checked against its own area.
static void MapClusterAreas(routecachefile_s &file) {
    file.clusterfirst.assign((size_t)aasworld.numclusters + 1, 0);
    for (int i = 0; i < aasworld.numclusters; i++) {
        file.clusterfirst[(size_t)i + 1] = file.clusterfirst[(size_t)i] + aasworld.clusters[i].numareas;
    }
    file.clusterareas.assign((size_t)file.clusterfirst[(size_t)aasworld.numclusters], 0);
    auto note = [&file](int cluster, int clusterareanum, int areanum) {
        if (cluster <= 0 || cluster >= aasworld.numclusters) return;
        if (clusterareanum < 0 || clusterareanum >= aasworld.clusters[cluster].numareas) return;
        file.clusterareas[(size_t)(file.clusterfirst[(size_t)cluster] + clusterareanum)] = areanum;
    };
    for (int i = 1; i < aasworld.numareas; i++) {
        const aas_areasettings_s &settings = aasworld.areasettings[i];
        if (settings.cluster > 0) {
            note(settings.cluster, settings.clusterareanum, i);
        } else if (settings.cluster < 0 && -settings.cluster < aasworld.numportals) {
            const aas_portal_s &portal = aasworld.portals[-settings.cluster];
            note(portal.frontcluster, portal.clusterareanum[0], i);
            note(portal.backcluster, portal.clusterareanum[1], i);
        }
    }
}

// An entry that can be reached must name one of its own area's
// reachabilities (the goal's own entry is never followed).
static int EntryReachabilityFits(int entryarea, int goal, int index) {
    if (entryarea == goal) return 1;
    if (entryarea <= 0 || entryarea >= aasworld.numareas) return 0;
    return index < aasworld.areasettings[entryarea].numreachableareas;
}

// One record of the given type, checked against the world; null (with the
// reason noted) when it does not fit.
static aas_routingcache_s *AAS_ReadCache(routecachefile_s &file, int type) {
    uint8_t fixed[RC_TRAVELTIMES];
    if (!ReadBytes(file, fixed, 12)) {
        file.refusal = "is truncated";
        return nullptr;
    }
    const int size = GetLE32(fixed + RC_SIZE);
    if (size < ROUTINGCACHE_FIXEDSIZE || (size - ROUTINGCACHE_FIXEDSIZE) % 3) {
        file.refusal = "has a record of a bad size";
        return nullptr;
    }
    if (size - 12 > file.remaining || !ReadBytes(file, fixed + 12, RC_TRAVELTIMES - 12)) {
        file.refusal = "is truncated";
        return nullptr;
    }
    const int cluster = GetLE32(fixed + RC_CLUSTER), goal = GetLE32(fixed + RC_AREANUM);
    if (fixed[RC_TYPE] != type) {
        file.refusal = "has a record of the wrong type";
        return nullptr;
    }
    if (cluster <= 0 || cluster >= aasworld.numclusters || goal <= 0 || goal >= aasworld.numareas) {
        file.refusal = "has a record for an unknown cluster or area";
        return nullptr;
    }
    const int clusterareanum = AAS_ClusterAreaNum(cluster, goal);
    if (clusterareanum < 0 || clusterareanum >= aasworld.clusters[cluster].numareas) {
        file.refusal = "has a record whose goal is outside its cluster";
        return nullptr;
    }
    const int n = type == 1 ? aasworld.clusters[cluster].numreachabilityareas : aasworld.numportals;
    if (size != ROUTINGCACHE_FIXEDSIZE + 3 * n) {
        file.refusal = "has a record of a bad size";
        return nullptr;
    }
    std::vector<uint8_t> entries((size_t)(size - RC_TRAVELTIMES));
    if (!ReadBytes(file, entries.data(), (int)entries.size())) {
        file.refusal = "is truncated";
        return nullptr;
    }
    const uint8_t *indexes = entries.data() + 2 * n + 4;
    for (int i = 0; i < n; i++) {
        if (!GetLE16(entries.data() + 2 * i)) continue;
        const int entryarea = type == 1 ? file.clusterareas[(size_t)(file.clusterfirst[(size_t)cluster] + i)]
                                        : aasworld.portals[i].areanum;
        if (!EntryReachabilityFits(entryarea, goal, indexes[i])) {
            file.refusal = "has a record with a bad reachability";
            return nullptr;
        }
    }
    aas_routingcache_s *cache = AAS_AllocRoutingCache(n);
    if (!cache) {
        file.refusal = "does not fit in memory";
        return nullptr;
    }
    cache->type = (uint8_t)type;
    cache->time = GetLEFloat(fixed + RC_TIME);
    cache->cluster = cluster;
    cache->areanum = goal;
    cache->clusterareanum = clusterareanum;
    for (int i = 0; i < 3; i++) cache->origin[i] = GetLEFloat(fixed + RC_ORIGIN + 4 * i);
    cache->starttraveltime = GetLEFloat(fixed + RC_STARTTRAVELTIME);
    cache->travelflags = GetLE32(fixed + RC_TRAVELFLAGS);
    for (int i = 0; i < n; i++) {
        cache->traveltimes[i] = GetLE16(entries.data() + 2 * i);
        cache->reachabilities[i] = indexes[i];
    }
    return cache;
}

// Every record is read and checked first; only a file read whole and sound
// reaches the cache lists.
static int ReadRecords(routecachefile_s &file, int numportalcaches, int numareacaches,
                       std::vector<aas_routingcache_s *> &caches) {
    for (int i = 0; i < numportalcaches + numareacaches; i++) {
        aas_routingcache_s *cache = AAS_ReadCache(file, i < numportalcaches ? 0 : 1);
        if (!cache) return 0;
        caches.push_back(cache);
    }
    return 1;
}

static void LinkReadCache(aas_routingcache_s *cache) {
    aas_routingcache_s **head = cache->type == 1 ? &aasroute.clusterareacache[cache->cluster][cache->clusterareanum]
                                                 : &aasroute.portalcache[cache->areanum];
    AAS_AddToGoalList(head, cache);
    AAS_LinkCache(cache);
}

int AAS_ReadRouteCache(void) {
    if (!AAS_RoutingReady() || !aasroute.portalcache || !aasroute.clusterareacache) return 0;
    char path[64];
    RouteCachePath(path, sizeof(path));
    routecachefile_s file;
    file.fp = 0;
    file.refusal = nullptr;
    const int length = botimport.FS_FOpenFile(path, &file.fp, FS_READ);
    if (!file.fp) return 0;
    file.remaining = length > 0 ? length : 0;
    uint8_t header[RC_HEADER_SIZE];
    if (!ReadBytes(file, header, RC_HEADER_SIZE)) {
        botimport.FS_FCloseFile(file.fp);
        AAS_Error("%s is not a route cache dump\n", path);
        return 0;
    }
    if (GetLE32(header) != RCID) {
        AAS_Error("%s is not a route cache dump\n", path);
        botimport.FS_FCloseFile(file.fp);
        return 0;
    }
    if (GetLE32(header + 4) != RCVERSION) {
        AAS_Error("route cache dump has wrong version %d, should be %d", GetLE32(header + 4), RCVERSION);
        botimport.FS_FCloseFile(file.fp);
        return 0;
    }
    int areacrc, clustercrc;
    RouteCacheChecksums(&areacrc, &clustercrc);
    if (GetLE32(header + 8) != aasworld.numareas || GetLE32(header + 12) != aasworld.numclusters ||
        GetLE32(header + 16) != areacrc || GetLE32(header + 20) != clustercrc) {
        botimport.FS_FCloseFile(file.fp);
        return 0;
    }
    const int numportalcaches = GetLE32(header + 24), numareacaches = GetLE32(header + 28);
    std::vector<aas_routingcache_s *> caches;
    if (numportalcaches < 0 || numareacaches < 0 ||
        ((int64_t)numportalcaches + numareacaches) * ROUTINGCACHE_FIXEDSIZE > file.remaining) {
        file.refusal = "has bad record counts";
    } else if (AvailableMemory() - file.remaining < RC_MEMORY_MARGIN) {
        file.refusal = "does not fit in memory";
    } else {
        MapClusterAreas(file);
        ReadRecords(file, numportalcaches, numareacaches, caches);
    }
    botimport.FS_FCloseFile(file.fp);
    if (file.refusal) {
        for (aas_routingcache_s *cache : caches) {
            aasroute.routingcachesize -= cache->size;
            FreeMemory(cache);
        }
        botimport.Print(BOTPRINT_WARNING, "route cache %s %s; caches start empty\n", path, file.refusal);
        return 0;
    }
    for (aas_routingcache_s *cache : caches) LinkReadCache(cache);
    return 1;
}
