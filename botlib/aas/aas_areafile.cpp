// The area file "maps/%s.aas": loading with every count, offset and
// cross-reference checked before the world is marked loaded, and writing
// back as version 5.
//
// The header and every lump's records are read and written field by field
// through the byte reader and writer, over one field list per record. The
// in-memory records keep the file's layout (pinned in aas_world.h) because
// the route cache's checksums are taken over them.
#include "botlib/aas/aas_world.h"
#include "botlib/base/lib_local.h"
#include "common/com_bytes.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// ---- the header ------------------------------------------------------------

struct aas_lump_s {
    int32_t fileofs;
    int32_t filelen;
};

struct aas_header_s {
    int32_t ident;
    int32_t version;
    int32_t bspchecksum;
    aas_lump_s lumps[AAS_LUMPS];
};

// ---- the records' fields, once for both directions ------------------------

template <typename Io> static void RecordFields(Io &io, int32_t &index) { io.Field(index); }
template <typename Io> static void RecordFields(Io &io, vec3_t &vertex) { io.Field(vertex); }
template <typename Io> static void RecordFields(Io &io, aas_bbox_s &b) {
    io.Field(b.presencetype);
    io.Field(b.flags);
    io.Field(b.mins);
    io.Field(b.maxs);
}
template <typename Io> static void RecordFields(Io &io, aas_plane_s &p) {
    io.Field(p.normal);
    io.Field(p.dist);
    io.Field(p.type);
}
template <typename Io> static void RecordFields(Io &io, aas_edge_s &e) { io.Field(e.v); }
template <typename Io> static void RecordFields(Io &io, aas_face_s &f) {
    io.Field(f.planenum);
    io.Field(f.faceflags);
    io.Field(f.numedges);
    io.Field(f.firstedge);
    io.Field(f.frontarea);
    io.Field(f.backarea);
}
template <typename Io> static void RecordFields(Io &io, aas_area_s &a) {
    io.Field(a.areanum);
    io.Field(a.numfaces);
    io.Field(a.firstface);
    io.Field(a.mins);
    io.Field(a.maxs);
    io.Field(a.center);
}
template <typename Io> static void RecordFields(Io &io, aas_areasettings_s &s) {
    io.Field(s.contents);
    io.Field(s.areaflags);
    io.Field(s.presencetype);
    io.Field(s.cluster);
    io.Field(s.clusterareanum);
    io.Field(s.numreachableareas);
    io.Field(s.firstreachablearea);
}
template <typename Io> static void RecordFields(Io &io, aas_reachability_s &r) {
    io.Field(r.areanum);
    io.Field(r.facenum);
    io.Field(r.edgenum);
    io.Field(r.start);
    io.Field(r.end);
    io.Field(r.traveltype);
    io.Field(r.traveltime);
    io.Field(r.pad);
}
template <typename Io> static void RecordFields(Io &io, aas_node_s &n) {
    io.Field(n.planenum);
    io.Field(n.children);
}
template <typename Io> static void RecordFields(Io &io, aas_portal_s &p) {
    io.Field(p.areanum);
    io.Field(p.frontcluster);
    io.Field(p.backcluster);
    io.Field(p.clusterareanum);
}
template <typename Io> static void RecordFields(Io &io, aas_cluster_s &c) {
    io.Field(c.numareas);
    io.Field(c.numreachabilityareas);
    io.Field(c.numportals);
    io.Field(c.firstportal);
}

template <typename Io, typename R> static void LumpFields(Io &io, R *records, int count) {
    for (int i = 0; i < count; i++) RecordFields(io, records[i]);
}

// The version-5 header transform: each of bytes 8 to 123 is XORed with a
// value fixed by its position. Applying it twice restores the bytes.
static uint8_t HeaderKey(int position) {
    const unsigned p = (unsigned)position;
    return (uint8_t)((p * 0x9Du + 0x3Bu) ^ (p >> 2) ^ 0xA5u);
}

void AAS_DeScrambleHeader(uint8_t *header) {
    for (int i = 8; i < AAS_HEADER_SIZE; i++) header[i] ^= HeaderKey(i);
}

template <typename Io, typename H> static void HeaderFields(Io &io, H &h) {
    io.Field(h.ident);
    io.Field(h.version);
    io.Field(h.bspchecksum);
    for (auto &lump : h.lumps) {
        io.Field(lump.fileofs);
        io.Field(lump.filelen);
    }
}

static void ParseHeader(const uint8_t *bytes, aas_header_s *header) {
    ByteReader r(bytes, AAS_HEADER_SIZE);
    HeaderFields(r, *header);
}

static void BuildHeader(const aas_header_s &header, uint8_t *bytes) {
    ByteWriter w(bytes, AAS_HEADER_SIZE);
    HeaderFields(w, header);
}

// ---- the world's lump table ------------------------------------------------

// Calls fn(lump number, array) for each of the world's lumps, in lump order.
template <typename Fn> static void ForEachLump(aas_world_s &w, Fn &&fn) {
    fn(AREALUMP_BBOXES, w.bboxes);
    fn(AREALUMP_VERTEXES, w.vertexes);
    fn(AREALUMP_PLANES, w.planes);
    fn(AREALUMP_EDGES, w.edges);
    fn(AREALUMP_EDGEINDEX, w.edgeindex);
    fn(AREALUMP_FACES, w.faces);
    fn(AREALUMP_FACEINDEX, w.faceindex);
    fn(AREALUMP_AREAS, w.areas);
    fn(AREALUMP_AREASETTINGS, w.areasettings);
    fn(AREALUMP_REACHABILITY, w.reachability);
    fn(AREALUMP_NODES, w.nodes);
    fn(AREALUMP_PORTALS, w.portals);
    fn(AREALUMP_PORTALINDEX, w.portalindex);
    fn(AREALUMP_CLUSTERS, w.clusters);
}

void AAS_DumpAASData(void) {
    ForEachLump(aasworld, [](int, auto &lump) { lump.Free(); });
    aasworld.loaded = kfalse;
    aasworld.initialized = kfalse;
    aasworld.savefile = kfalse;
}

void AAS_SwapAASData(void) {}

// ---- cross-reference checks --------------------------------------------------

static bool InRange(int64_t value, int64_t count) { return value >= 0 && value < count; }
// A signed reference whose absolute value indexes the array.
static bool AbsInRange(int32_t value, int64_t count) {
    return value != INT32_MIN && InRange(value < 0 ? -(int64_t)value : value, count);
}
static bool RangeFits(int32_t first, int32_t num, int64_t count) {
    return first >= 0 && num >= 0 && (int64_t)first + num <= count;
}
// Planes are used in pairs: n and n ^ 1.
static bool PlaneInRange(int32_t planenum) {
    return InRange(planenum, aasworld.planes.count) && InRange(planenum ^ 1, aasworld.planes.count);
}

// Travel types whose face and edge fields hold other data than references.
static bool ReachabilityHoldsReferences(int traveltype) {
    const int type = traveltype & TRAVELTYPE_MASK;
    return type != TRAVEL_JUMPPAD && type != TRAVEL_ELEVATOR && type != TRAVEL_FUNCBOB;
}

// Node 1 is the root; every node reachable from it must lead only to valid
// nodes and areas, and be reached once: a shared subtree would let a walk
// visit it once per path, which grows with every level.
static const char *CheckNodeTree(void) {
    if (aasworld.nodes.count < 2) return "node";
    std::vector<uint8_t> state((size_t)aasworld.nodes.count, 0);  // 0 new, 1 on the path, 2 done
    std::vector<std::pair<int, int>> stack;                     // node, next child to visit
    stack.push_back({1, 0});
    state[1] = 1;
    while (!stack.empty()) {
        auto &top = stack.back();
        const aas_node_s &node = aasworld.nodes[top.first];
        if (top.second == 0 && !PlaneInRange(node.planenum)) return "node plane";
        if (top.second == 2) {
            state[top.first] = 2;
            stack.pop_back();
            continue;
        }
        const int32_t child = node.children[top.second++];
        if (child < 0) {
            if (!AbsInRange(child, aasworld.areas.count)) return "node area";
        } else if (child > 0) {
            if (!InRange(child, aasworld.nodes.count)) return "node child";
            if (state[child] != 0) return "node shared or cyclic";
            state[child] = 1;
            stack.push_back({child, 0});
        }
    }
    return nullptr;
}

// Returns what is wrong, or null for a sound world.
static const char *AAS_CheckReferences(void) {
    const aas_world_s &w = aasworld;
    // Record 0 of edges, faces and portals is a placeholder a sound file never
    // refers to (an optimised file's may even point past the arrays), so it
    // is checked only when an index table names it.
    auto edgeFault = [&](int i) -> const char * {
        if (!InRange(w.edges[i].v[0], w.vertexes.count) || !InRange(w.edges[i].v[1], w.vertexes.count)) return "edge";
        return nullptr;
    };
    auto faceFault = [&](int i) -> const char * {
        const aas_face_s &f = w.faces[i];
        if (!PlaneInRange(f.planenum)) return "face plane";
        if (!RangeFits(f.firstedge, f.numedges, w.edgeindex.count)) return "face edges";
        if (!InRange(f.frontarea, w.areas.count) || !InRange(f.backarea, w.areas.count)) return "face area";
        return nullptr;
    };
    for (int i = 1; i < w.edges.count; i++) {
        if (const char *fault = edgeFault(i)) return fault;
    }
    for (int i = 0; i < w.edgeindex.count; i++) {
        if (!AbsInRange(w.edgeindex[i], w.edges.count)) return "edge index";
        if (w.edgeindex[i] == 0 && edgeFault(0)) return "edge index";
    }
    for (int i = 1; i < w.faces.count; i++) {
        if (const char *fault = faceFault(i)) return fault;
    }
    for (int i = 0; i < w.faceindex.count; i++) {
        if (!AbsInRange(w.faceindex[i], w.faces.count)) return "face index";
        if (w.faceindex[i] == 0 && faceFault(0)) return "face index";
    }
    if (w.areasettings.count != w.areas.count) return "area settings count";
    for (int i = 0; i < w.clusters.count; i++) {
        const aas_cluster_s &c = w.clusters[i];
        if (!RangeFits(c.firstportal, c.numportals, w.portalindex.count)) return "cluster portals";
        if (c.numareas < 0 || c.numreachabilityareas < 0 || c.numreachabilityareas > c.numareas) return "cluster";
    }
    for (int i = 0; i < w.portalindex.count; i++) {
        if (!InRange(w.portalindex[i], w.portals.count)) return "portal index";
    }
    auto portalFault = [&](int i) -> const char * {
        const aas_portal_s &p = w.portals[i];
        if (!InRange(p.areanum, w.areas.count)) return "portal area";
        if (!InRange(p.frontcluster, w.clusters.count) || !InRange(p.backcluster, w.clusters.count))
            return "portal cluster";
        if (!InRange(p.clusterareanum[0], w.clusters[p.frontcluster].numareas) ||
            !InRange(p.clusterareanum[1], w.clusters[p.backcluster].numareas))
            return "portal cluster area";
        return nullptr;
    };
    for (int i = 1; i < w.portals.count; i++) {
        if (const char *fault = portalFault(i)) return fault;
    }
    for (int i = 0; i < w.portalindex.count; i++) {
        if (w.portalindex[i] == 0 && portalFault(0)) return "portal index";
    }
    for (int i = 0; i < w.areas.count; i++) {  // area 0's face range too: area walks may start there
        const aas_area_s &a = w.areas[i];
        if (!RangeFits(a.firstface, a.numfaces, w.faceindex.count)) return "area faces";
    }
    // Routing walks every area's settings, the null area's too.
    for (int i = 0; i < w.areas.count; i++) {
        const aas_areasettings_s &s = w.areasettings[i];
        if (!RangeFits(s.firstreachablearea, s.numreachableareas, w.reachability.count)) return "area reachabilities";
        if (s.cluster > 0) {
            if (!InRange(s.cluster, w.clusters.count)) return "area cluster";
            if (!InRange(s.clusterareanum, w.clusters[s.cluster].numareas)) return "area cluster area";
        } else if (s.cluster < 0) {
            if (!AbsInRange(s.cluster, w.portals.count)) return "area portal";
        }
    }
    for (int i = 1; i < w.reachability.count; i++) {  // record 0 is never used
        const aas_reachability_s &r = w.reachability[i];
        if (!InRange(r.areanum, w.areas.count)) return "reachability area";
        if (ReachabilityHoldsReferences(r.traveltype) &&
            (!AbsInRange(r.facenum, w.faces.count) || !AbsInRange(r.edgenum, w.edges.count)))
            return "reachability face or edge";
    }
    return CheckNodeTree();
}

// ---- loading -----------------------------------------------------------------

// One lump's records into a new cleared hunk block that becomes the array;
// 0 after a failed seek or read (the file is then closed and the world
// emptied). Bytes behind the last whole record are read and left unused.
template <typename R>
static int AAS_LoadAASLump(fileHandle_t fp, int offset, int length, int *lastoffset, LibArray<R> &lump) {
    if (!length) {
        R *empty = (R *)GetClearedHunkMemory(sizeof(R) + 1);
        if (!empty) {
            AAS_DumpAASData();
            BotImport().FS_FCloseFile(fp);
            return 0;
        }
        lump.Replace(empty, 0);
        return 1;
    }
    if (offset != *lastoffset) {
        BotImport().Print(BOTPRINT_WARNING, "AAS file not sequentially read\n");
        if (BotImport().FS_Seek(fp, offset, FS_SEEK_SET)) {
            AAS_Error("can't seek to aas lump\n");
            AAS_DumpAASData();
            BotImport().FS_FCloseFile(fp);
            return 0;
        }
    }
    R *buf = (R *)GetClearedHunkMemory((size_t)length + 1);
    std::vector<uint8_t> bytes;
    if (buf) bytes.resize((size_t)length);
    if (!buf || BotImport().FS_Read(bytes.data(), length, fp) != length) {
        AAS_Error("can't read aas lump\n");
        if (buf) FreeMemory(buf);
        AAS_DumpAASData();
        BotImport().FS_FCloseFile(fp);
        return 0;
    }
    const int count = length / (int)sizeof(R);
    ByteReader r(bytes.data(), length);
    LumpFields(r, buf, count);
    *lastoffset += length;
    lump.Replace(buf, count);
    return 1;
}

static int AAS_Refuse(fileHandle_t fp, int code) {
    BotImport().FS_FCloseFile(fp);
    return code;
}

int AAS_LoadAASFile(const char *filename) {
    BotImport().Print(BOTPRINT_MESSAGE, "trying to load %s\n", filename);
    AAS_DumpAASData();
    fileHandle_t fp = 0;
    const int filelength = BotImport().FS_FOpenFile(filename, &fp, FS_READ);
    if (!fp) {
        AAS_Error("can't open %s\n", filename);
        return BOTLIBERR_CANNOTOPENAASFILE;
    }
    uint8_t bytes[AAS_HEADER_SIZE] = {};
    if (BotImport().FS_Read(bytes, AAS_HEADER_SIZE, fp) != AAS_HEADER_SIZE) {
        AAS_Error("aas file %s is truncated\n", filename);
        return AAS_Refuse(fp, BOTLIBERR_CANNOTREADAASLUMP);
    }
    int lastoffset = AAS_HEADER_SIZE;
    aas_header_s header;
    ParseHeader(bytes, &header);
    if (header.ident != AASID) {
        AAS_Error("%s is not an AAS file\n", filename);
        return AAS_Refuse(fp, BOTLIBERR_WRONGAASFILEID);
    }
    if (header.version != AASVERSION_OLD && header.version != AASVERSION) {
        AAS_Error("aas file %s is version %i, not %i\n", filename, header.version, AASVERSION);
        return AAS_Refuse(fp, BOTLIBERR_WRONGAASFILEVERSION);
    }
    if (header.version == AASVERSION) {
        AAS_DeScrambleHeader(bytes);
        ParseHeader(bytes, &header);
    }
    aasworld.bspchecksum = atoi(LibVarGetString("sv_mapChecksum"));
    if (header.bspchecksum != aasworld.bspchecksum) {
        AAS_Error("aas file %s is out of date\n", filename);
        return AAS_Refuse(fp, BOTLIBERR_WRONGAASFILEVERSION);
    }
    // Every lump must lie inside the file, behind the header.
    for (int i = 0; i < AAS_LUMPS; i++) {
        const aas_lump_s &lump = header.lumps[i];
        if (lump.filelen < 0 ||
            (lump.filelen > 0 && (lump.fileofs < AAS_HEADER_SIZE ||
                                  (int64_t)lump.fileofs + lump.filelen > (int64_t)filelength))) {
            AAS_Error("aas file %s has a bad lump %d\n", filename, i);
            return AAS_Refuse(fp, BOTLIBERR_CANNOTREADAASLUMP);
        }
    }
    bool read = true;
    ForEachLump(aasworld, [&](int i, auto &array) {
        const aas_lump_s &lump = header.lumps[i];
        read = read && AAS_LoadAASLump(fp, lump.fileofs, lump.filelen, &lastoffset, array);
    });
    if (!read) {
        AAS_DumpAASData();  // the lump loader closed the file, if it got that far
        return BOTLIBERR_CANNOTREADAASLUMP;
    }
    BotImport().FS_FCloseFile(fp);
    if (const char *bad = AAS_CheckReferences()) {
        AAS_Error("aas file %s has a bad %s reference\n", filename, bad);
        AAS_DumpAASData();
        return BOTLIBERR_CANNOTREADAASLUMP;
    }
    aasworld.loaded = ktrue;
    return BOTLIBERR_NOERROR;
}

// ---- writing -----------------------------------------------------------------

int AAS_WriteAASLump_offset;

// Notes the lump in the header and writes its records; 0 on a short write.
template <typename R>
static int AAS_WriteAASLump(fileHandle_t fp, aas_header_s *h, int lumpnum, const LibArray<R> &lump) {
    const int length = lump.count * (int)sizeof(R);
    h->lumps[lumpnum].fileofs = AAS_WriteAASLump_offset;
    h->lumps[lumpnum].filelen = length;
    if (length > 0) {
        std::vector<uint8_t> bytes((size_t)length);
        ByteWriter w(bytes.data(), length);
        LumpFields(w, lump.data, lump.count);
        if (BotImport().FS_Write(bytes.data(), length, fp) != length) return 0;
    }
    AAS_WriteAASLump_offset += length;
    return 1;
}

int AAS_WriteAASFile(const char *filename) {
    BotImport().Print(BOTPRINT_MESSAGE, "writing %s\n", filename);
    aas_header_s header = {};
    header.ident = AASID;
    header.version = AASVERSION;
    header.bspchecksum = aasworld.bspchecksum;
    fileHandle_t fp = 0;
    BotImport().FS_FOpenFile(filename, &fp, FS_WRITE);
    if (!fp) {
        BotImport().Print(BOTPRINT_ERROR, "error opening %s\n", filename);
        return 0;
    }
    uint8_t bytes[AAS_HEADER_SIZE] = {};
    bool written = BotImport().FS_Write(bytes, AAS_HEADER_SIZE, fp) == AAS_HEADER_SIZE;
    AAS_WriteAASLump_offset = AAS_HEADER_SIZE;
    ForEachLump(aasworld, [&](int i, const auto &lump) {
        written = written && AAS_WriteAASLump(fp, &header, i, lump) != 0;
    });
    if (written) {
        BuildHeader(header, bytes);
        AAS_DeScrambleHeader(bytes);
        written = BotImport().FS_Seek(fp, 0, FS_SEEK_SET) == 0 &&
                  BotImport().FS_Write(bytes, AAS_HEADER_SIZE, fp) == AAS_HEADER_SIZE;
    }
    BotImport().FS_FCloseFile(fp);
    return written ? 1 : 0;
}
