// The route cache file "maps/%s.rcd": every routing cache alive written on
// request, and read back at routing set-up when the file was made for the
// same area world, so a map starts with warm caches.
//
// Both directions go field by field through the byte reader and writer, over
// one field list per record; the file's record is the 32-bit layout of a
// cache (fixed part of 64 bytes, then 2 bytes of travel time and 1 byte of
// reachability index per entry), never the in-memory struct. Every record
// read is checked against the loaded world before any of them is used.
#include "botlib/aas/aas_route.h"
#include "botlib/base/lib_local.h"
#include "common/com_bytes.h"

#include <vector>

#define RCID (('C' << 24) + ('R' << 16) + ('E' << 8) + 'M')  // "MERC"
#define RCVERSION 2
#define RC_HEADER_SIZE 32
#define RC_SIZE_END 12     // the record's bytes up to and with its size
#define RC_TRAVELTIMES 60  // where the entries start

// The file's header.
struct routecacheheader_s {
    int ident, version;
    int numareas, numclusters;  // of the world the file was written for
    int areacrc, clustercrc;
    int numportalcaches, numareacaches;
};

template <typename Io, typename H> static void RouteCacheHeaderFields(Io &io, H &h) {
    io.Field(h.ident);
    io.Field(h.version);
    io.Field(h.numareas);
    io.Field(h.numclusters);
    io.Field(h.areacrc);
    io.Field(h.clustercrc);
    io.Field(h.numportalcaches);
    io.Field(h.numareacaches);
}

// The fixed part of a record, up to the entries; bytes 40 to 59 are the
// pointer words, written as zeros.
template <typename Io, typename C> static void RouteCacheFixedFields(Io &io, C &c) {
    io.Field(c.type);
    io.FieldZeros(3);
    io.Field(c.time);
    io.Field(c.size);
    io.Field(c.cluster);
    io.Field(c.areanum);
    io.Field(c.origin);
    io.Field(c.starttraveltime);
    io.Field(c.travelflags);
    io.FieldZeros(RC_TRAVELTIMES - 40);
}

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
    *areacrc =
        CRC_ProcessString((const unsigned char *)aasworld.areas.data, aasworld.areas.count * (int)sizeof(aas_area_s));
    *clustercrc = CRC_ProcessString((const unsigned char *)aasworld.clusters.data,
                                    aasworld.clusters.count * (int)sizeof(aas_cluster_s));
}

// ---- writing -----------------------------------------------------------------

static void CountCaches(int *numportalcaches, int *numareacaches) {
    *numportalcaches = *numareacaches = 0;
    for (int i = 0; i < aasworld.areas.count; i++) {
        for (aas_routingcache_s *cache = aasroute.portalcache[i]; cache; cache = cache->next) (*numportalcaches)++;
    }
    for (int i = 0; i < aasworld.clusters.count; i++) {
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
    ByteWriter w(r, cache->size);
    RouteCacheFixedFields(w, *cache);
    for (int i = 0; i < n; i++) w.U16(cache->traveltimes[i]);
    w.Zeros(ROUTINGCACHE_FIXEDSIZE - RC_TRAVELTIMES);  // the reachability pointer's word
    for (int i = 0; i < n; i++) w.U8(cache->reachabilities[i]);
    return BotImport().FS_Write(r, cache->size, fp) == cache->size;
}

int AAS_WriteRouteCache(void) {
    if (!AAS_RoutingReady() || !aasroute.portalcache || !aasroute.clusterareacache) return 0;
    int numportalcaches, numareacaches;
    CountCaches(&numportalcaches, &numareacaches);
    char path[64];
    RouteCachePath(path, sizeof(path));
    fileHandle_t fp = 0;
    BotImport().FS_FOpenFile(path, &fp, FS_WRITE);
    if (!fp) {
        AAS_Error("Unable to open file: %s\n", path);
        return 0;
    }
    uint8_t header[RC_HEADER_SIZE];
    routecacheheader_s h;
    h.ident = RCID;
    h.version = RCVERSION;
    h.numareas = aasworld.areas.count;
    h.numclusters = aasworld.clusters.count;
    RouteCacheChecksums(&h.areacrc, &h.clustercrc);
    h.numportalcaches = numportalcaches;
    h.numareacaches = numareacaches;
    ByteWriter hw(header, RC_HEADER_SIZE);
    RouteCacheHeaderFields(hw, h);
    int whole = BotImport().FS_Write(header, RC_HEADER_SIZE, fp) == RC_HEADER_SIZE;
    int totalsize = 0;
    std::vector<uint8_t> record;
    for (int i = 0; whole && i < aasworld.areas.count; i++) {
        for (aas_routingcache_s *cache = aasroute.portalcache[i]; whole && cache; cache = cache->next) {
            whole = WriteCacheRecord(fp, cache, record);
            totalsize += cache->size;
        }
    }
    for (int i = 0; whole && i < aasworld.clusters.count; i++) {
        for (int j = 0; whole && j < aasworld.clusters[i].numareas; j++) {
            for (aas_routingcache_s *cache = aasroute.clusterareacache[i][j]; whole && cache; cache = cache->next) {
                whole = WriteCacheRecord(fp, cache, record);
                totalsize += cache->size;
            }
        }
    }
    BotImport().FS_FCloseFile(fp);
    if (!whole) {
        BotImport().Print(BOTPRINT_ERROR, "couldn't write %s\n", path);
        return 0;
    }
    BotImport().Print(BOTPRINT_MESSAGE, "\nroute cache written to %s\n", path);
    BotImport().Print(BOTPRINT_MESSAGE, "written %d bytes of routing cache\n", totalsize);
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
    if (BotImport().FS_Read(buffer, length, file.fp) != length) return 0;
    file.remaining -= length;
    return 1;
}

// Which area each cluster area number of each cluster stands for, so an
// entry's reachability index can be checked against its own area.
static void MapClusterAreas(routecachefile_s &file) {
    file.clusterfirst.assign((size_t)aasworld.clusters.count + 1, 0);
    for (int i = 0; i < aasworld.clusters.count; i++) {
        file.clusterfirst[(size_t)i + 1] = file.clusterfirst[(size_t)i] + aasworld.clusters[i].numareas;
    }
    file.clusterareas.assign((size_t)file.clusterfirst[(size_t)aasworld.clusters.count], 0);
    auto note = [&file](int cluster, int clusterareanum, int areanum) {
        if (cluster <= 0 || cluster >= aasworld.clusters.count) return;
        if (clusterareanum < 0 || clusterareanum >= aasworld.clusters[cluster].numareas) return;
        file.clusterareas[(size_t)(file.clusterfirst[(size_t)cluster] + clusterareanum)] = areanum;
    };
    for (int i = 1; i < aasworld.areas.count; i++) {
        const aas_areasettings_s &settings = aasworld.areasettings[i];
        if (settings.cluster > 0) {
            note(settings.cluster, settings.clusterareanum, i);
        } else if (settings.cluster < 0 && -settings.cluster < aasworld.portals.count) {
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
    if (entryarea <= 0 || entryarea >= aasworld.areas.count) return 0;
    return index < aasworld.areasettings[entryarea].numreachableareas;
}

// One record of the given type, checked against the world; null (with the
// reason noted) when it does not fit.
static aas_routingcache_s *AAS_ReadCache(routecachefile_s &file, int type) {
    uint8_t fixed[RC_TRAVELTIMES];
    if (!ReadBytes(file, fixed, RC_SIZE_END)) {
        file.refusal = "is truncated";
        return nullptr;
    }
    ByteReader sizeWord(fixed + RC_SIZE_END - 4, 4);
    const int size = sizeWord.I32();
    if (size < ROUTINGCACHE_FIXEDSIZE || (size - ROUTINGCACHE_FIXEDSIZE) % 3) {
        file.refusal = "has a record of a bad size";
        return nullptr;
    }
    if (size - RC_SIZE_END > file.remaining ||
        !ReadBytes(file, fixed + RC_SIZE_END, RC_TRAVELTIMES - RC_SIZE_END)) {
        file.refusal = "is truncated";
        return nullptr;
    }
    aas_routingcache_s read{};
    ByteReader fr(fixed, RC_TRAVELTIMES);
    RouteCacheFixedFields(fr, read);
    const int cluster = read.cluster, goal = read.areanum;
    if (read.type != type) {
        file.refusal = "has a record of the wrong type";
        return nullptr;
    }
    if (cluster <= 0 || cluster >= aasworld.clusters.count || goal <= 0 || goal >= aasworld.areas.count) {
        file.refusal = "has a record for an unknown cluster or area";
        return nullptr;
    }
    const int clusterareanum = AAS_ClusterAreaNum(cluster, goal);
    if (clusterareanum < 0 || clusterareanum >= aasworld.clusters[cluster].numareas) {
        file.refusal = "has a record whose goal is outside its cluster";
        return nullptr;
    }
    const int n = type == 1 ? aasworld.clusters[cluster].numreachabilityareas : aasworld.portals.count;
    if (size != ROUTINGCACHE_FIXEDSIZE + 3 * n) {
        file.refusal = "has a record of a bad size";
        return nullptr;
    }
    std::vector<uint8_t> entries((size_t)(size - RC_TRAVELTIMES));
    if (!ReadBytes(file, entries.data(), (int)entries.size())) {
        file.refusal = "is truncated";
        return nullptr;
    }
    // The entries: n travel times, the reachability pointer's word, n
    // reachability indexes.
    std::vector<uint16_t> times((size_t)n);
    ByteReader er(entries.data(), (int)entries.size());
    for (uint16_t &t : times) t = er.U16();
    er.Skip(ROUTINGCACHE_FIXEDSIZE - RC_TRAVELTIMES);
    const uint8_t *indexes = er.Take(n);
    for (int i = 0; i < n; i++) {
        if (!times[(size_t)i]) continue;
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
    cache->time = read.time;
    cache->cluster = cluster;
    cache->areanum = goal;
    cache->clusterareanum = clusterareanum;
    VectorCopy(read.origin, cache->origin);
    cache->starttraveltime = read.starttraveltime;
    cache->travelflags = read.travelflags;
    for (int i = 0; i < n; i++) {
        cache->traveltimes[i] = times[(size_t)i];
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
    const int length = BotImport().FS_FOpenFile(path, &file.fp, FS_READ);
    if (!file.fp) return 0;
    file.remaining = length > 0 ? length : 0;
    uint8_t header[RC_HEADER_SIZE];
    if (!ReadBytes(file, header, RC_HEADER_SIZE)) {
        BotImport().FS_FCloseFile(file.fp);
        AAS_Error("%s is not a route cache dump\n", path);
        return 0;
    }
    routecacheheader_s h;
    ByteReader hr(header, RC_HEADER_SIZE);
    RouteCacheHeaderFields(hr, h);
    if (h.ident != RCID) {
        AAS_Error("%s is not a route cache dump\n", path);
        BotImport().FS_FCloseFile(file.fp);
        return 0;
    }
    if (h.version != RCVERSION) {
        AAS_Error("route cache dump has wrong version %d, should be %d", h.version, RCVERSION);
        BotImport().FS_FCloseFile(file.fp);
        return 0;
    }
    int areacrc, clustercrc;
    RouteCacheChecksums(&areacrc, &clustercrc);
    if (h.numareas != aasworld.areas.count || h.numclusters != aasworld.clusters.count || h.areacrc != areacrc ||
        h.clustercrc != clustercrc) {
        BotImport().FS_FCloseFile(file.fp);
        return 0;
    }
    const int numportalcaches = h.numportalcaches, numareacaches = h.numareacaches;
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
    BotImport().FS_FCloseFile(file.fp);
    if (file.refusal) {
        for (aas_routingcache_s *cache : caches) {
            aasroute.routingcachesize -= cache->size;
            FreeMemory(cache);
        }
        BotImport().Print(BOTPRINT_WARNING, "route cache %s %s; caches start empty\n", path, file.refusal);
        return 0;
    }
    for (aas_routingcache_s *cache : caches) LinkReadCache(cache);
    return 1;
}
