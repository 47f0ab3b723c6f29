// BSP map loading and clip models: turns a map file into a clip map, numbers
// the inline models of the main map and of the sub-BSPs by clip handle, and
// keeps the temporary box and capsule model.
//
// A map file is outside data: the loader reads it field by field and checks
// every lump against the file and every number a record holds against the
// array it indexes before anything uses it. A bad file is a load error.
#include "collision/cm_local.h"
#include "common/com_bytes.h"
#include "filesystem/files.h"

#include <cstring>

cmWorld_s cmWorld;

void *CM_CachedMapImage(void) { return cmWorld.cachedMapImage; }
void CM_SetCachedMapImage(void *image) { cmWorld.cachedMapImage = image; }
void CM_SetUsingCachedMapImage(kboolean usingCache) { cmWorld.usingCachedMapImage = usingCache; }

namespace {

// ---- the file format ----
constexpr int BSP_VERSION = 1;
constexpr int HEADER_LUMPS = 18;
constexpr int HEADER_SIZE = 8 + 8 * HEADER_LUMPS;  // ident, version, lump directory

enum {
    BSPLUMP_ENTITIES = 0,
    BSPLUMP_SHADERS = 1,
    BSPLUMP_PLANES = 2,
    BSPLUMP_NODES = 3,
    BSPLUMP_LEAFS = 4,
    BSPLUMP_LEAFSURFACES = 5,
    BSPLUMP_LEAFBRUSHES = 6,
    BSPLUMP_SUBMODELS = 7,
    BSPLUMP_BRUSHES = 8,
    BSPLUMP_BRUSHSIDES = 9,
    BSPLUMP_DRAWVERTS = 10,
    BSPLUMP_SURFACES = 13,
    BSPLUMP_VISIBILITY = 16,
};

// Record sizes on disk.
constexpr int SHADER_SIZE = 72, PLANE_SIZE = 16, NODE_SIZE = 36, LEAF_SIZE = 48, INDEX_SIZE = 4,
              MODEL_SIZE = 40, BRUSH_SIZE = 12, SIDE_SIZE = 12, VERT_SIZE = 80, SURFACE_SIZE = 148;
constexpr int MST_PATCH = 2;

// Node trees deeper than this are refused: every query walks the tree
// recursively, and no sane map comes near it.
constexpr int MAX_TREE_DEPTH = 2048;

// A lump is a reader over its part of the image, which was checked against
// the file; each loader reads its records field by field in order and ends
// with LumpDone, so no field is taken from outside the lump.

// Record count, raising the loader's "funny lump size" text when the length
// is not a whole number of records.
int LumpCount(const ByteReader &l, int recordSize, const char *funny) {
    if (l.Length() % recordSize) Com_Error(ERROR_DROP, "%s", funny);
    return l.Length() / recordSize;
}

void LumpDone(const ByteReader &l) {
    if (!l.Ok()) Com_Error(ERROR_DROP, "CM_LoadMap: read outside a lump");
}

// The version word of an image of at least 8 bytes.
int32_t ImageVersion(const byte *data, int length) {
    ByteReader r(data, length);
    r.Skip(4);
    return r.I32();
}

template <typename T> T *HunkArray(int count) {
    return static_cast<T *>(Hunk_Alloc((int)sizeof(T) * count, h_high));
}

// An index range [first, first + count) inside [0, limit).
bool RangeInside(int first, int count, int limit) {
    return first >= 0 && count >= 0 && (int64_t)first + count <= limit;
}

// ---- lumps, in load order ----

void LoadShaders(clipMap_s &cm, ByteReader l) {
    int count = LumpCount(l, SHADER_SIZE, "CMod_LoadShaders: funny lump size");
    if (count < 1) Com_Error(ERROR_DROP, "Map with no shaders");
    cm.shaders = HunkArray<cShaderInfo_s>(count + 1);
    cm.numShaders = count;
    for (int i = 0; i < count; i++) {
        char name[65];
        l.Bytes(name, 64);
        name[64] = 0;
        K_strncpyz(cm.shaders[i].shader, name, sizeof(cm.shaders[i].shader));
        cm.shaders[i].surfaceFlags = l.I32();
        cm.shaders[i].contentFlags = l.I32();
    }
    LumpDone(l);
}

void LoadLeafs(clipMap_s &cm, ByteReader l) {
    int count = LumpCount(l, LEAF_SIZE, "CMod_LoadLeafs: funny lump size");
    if (count < 1) Com_Error(ERROR_DROP, "Map with no leafs");
    cm.leafs = HunkArray<cLeaf_s>(count + 2);
    cm.numLeafs = count;
    cm.numClusters = 0;
    cm.numAreas = 0;
    for (int i = 0; i < count; i++) {
        cLeaf_s &out = cm.leafs[i];
        out.cluster = l.I32();
        out.area = l.I32();
        l.Skip(24);  // the bounds, which collision does not use
        out.firstLeafSurface = l.I32();
        out.numLeafSurfaces = l.I32();
        out.firstLeafBrush = l.I32();
        out.numLeafBrushes = l.I32();
        // -1 is "no cluster" / "no area"; other negatives index nothing.
        // Clusters number groups of leaves, so a map has no more clusters
        // than leaves; a larger number would size the unvised row (and the
        // count itself could overflow) from one field.
        if (out.cluster < -1 || out.cluster >= count)
            Com_Error(ERROR_DROP, "CMod_LoadLeafs: bad cluster %i", out.cluster);
        if (out.area < -1) Com_Error(ERROR_DROP, "CMod_LoadLeafs: bad area %i", out.area);
        // Snapshots carry a MAX_MAP_AREAS-bit area mask.
        if (out.area >= MAX_MAP_AREAS)
            Com_Error(ERROR_DROP, "CMod_LoadLeafs: more than %i areas", MAX_MAP_AREAS);
        if (out.cluster >= cm.numClusters) cm.numClusters = out.cluster + 1;
        if (out.area >= cm.numAreas) cm.numAreas = out.area + 1;
    }
    LumpDone(l);
    cm.areas = HunkArray<cAreaFlood_s>(cm.numAreas);
    cm.areaPortals = HunkArray<int>(cm.numAreas * cm.numAreas);
}

void LoadIndexes(ByteReader l, const char *funny, int *count, int **out, int spare) {
    *count = LumpCount(l, INDEX_SIZE, funny);
    *out = HunkArray<int>(*count + spare);
    for (int i = 0; i < *count; i++) (*out)[i] = l.I32();
    LumpDone(l);
}

void LoadPlanes(clipMap_s &cm, ByteReader l) {
    int count = LumpCount(l, PLANE_SIZE, "CMod_LoadPlanes: funny lump size");
    if (count < 1) Com_Error(ERROR_DROP, "Map with no planes");
    cm.planes = HunkArray<cplane_s>(count + 12);
    cm.numPlanes = count;
    for (int i = 0; i < count; i++) {
        cplane_s &out = cm.planes[i];
        for (int j = 0; j < 3; j++) out.normal[j] = l.F32();
        out.dist = l.F32();
        out.type = (byte)PlaneTypeForNormal(out.normal);
        SetPlaneSignbits(&out);
    }
    LumpDone(l);
}

void LoadBrushSides(clipMap_s &cm, ByteReader l) {
    int count = LumpCount(l, SIDE_SIZE, "CMod_LoadBrushSides: funny lump size");
    cm.brushsides = HunkArray<cbrushside_s>(count + 6);
    cm.numBrushSides = count;
    for (int i = 0; i < count; i++) {
        int planeNum = l.I32();
        if (planeNum < 0 || planeNum >= cm.numPlanes)
            Com_Error(ERROR_DROP, "CMod_LoadBrushSides: bad planeNum: %i", planeNum);
        int shaderNum = l.I32();
        if (shaderNum < 0 || shaderNum >= cm.numShaders)
            Com_Error(ERROR_DROP, "CMod_LoadBrushSides: bad shaderNum: %i", shaderNum);
        l.Skip(4);  // the drawing surface
        cm.brushsides[i].plane = &cm.planes[planeNum];
        cm.brushsides[i].shaderNum = shaderNum;
    }
    LumpDone(l);
}

// Brush bounds from the first six sides, which are the axial bounding planes
// in the order -X, +X, -Y, +Y, -Z, +Z.
void BoundBrush(cbrush_s &b) {
    b.bounds[0][0] = -b.sides[0].plane->dist;
    b.bounds[1][0] = b.sides[1].plane->dist;
    b.bounds[0][1] = -b.sides[2].plane->dist;
    b.bounds[1][1] = b.sides[3].plane->dist;
    b.bounds[0][2] = -b.sides[4].plane->dist;
    b.bounds[1][2] = b.sides[5].plane->dist;
}

void LoadBrushes(clipMap_s &cm, ByteReader l) {
    int count = LumpCount(l, BRUSH_SIZE, "CMod_LoadBrushes: funny lump size");
    cm.brushes = HunkArray<cbrush_s>(count + 1);
    cm.numBrushes = count;
    for (int i = 0; i < count; i++) {
        cbrush_s &out = cm.brushes[i];
        int firstSide = l.I32();
        int numSides = l.I32();
        if (!RangeInside(firstSide, numSides, cm.numBrushSides) || numSides > 0xFFFF)
            Com_Error(ERROR_DROP, "CMod_LoadBrushes: bad side range in brush %i", i);
        // A brush with no sides is valid and never hit; one with sides must
        // carry the six axial sides its bounds are read from.
        if (numSides > 0 && numSides < 6)
            Com_Error(ERROR_DROP, "CMod_LoadBrushes: brush %i has %i sides", i, numSides);
        out.sides = cm.brushsides + firstSide;
        out.numsides = (uint16_t)numSides;
        out.shaderNum = l.I32();
        if (out.shaderNum < 0 || out.shaderNum >= cm.numShaders)
            Com_Error(ERROR_DROP, "CMod_LoadBrushes: bad shaderNum: %i", out.shaderNum);
        out.contents = cm.shaders[out.shaderNum].contentFlags;
        if (numSides) BoundBrush(out);
    }
    LumpDone(l);
}

// One inline model's record.
struct SubmodelRecord {
    float mins[3], maxs[3];
    int firstSurface, numSurfaces, firstBrush, numBrushes;
};

SubmodelRecord ReadSubmodel(ByteReader &l) {
    SubmodelRecord r;
    for (float &v : r.mins) v = l.F32();
    for (float &v : r.maxs) v = l.F32();
    r.firstSurface = l.I32();
    r.numSurfaces = l.I32();
    r.firstBrush = l.I32();
    r.numBrushes = l.I32();
    return r;
}

void LoadSubmodels(clipMap_s &cm, const ByteReader &l, bool isMain, int numSurfaces) {
    int count = LumpCount(l, MODEL_SIZE, "CMod_LoadSubmodels: funny lump size");
    if (count < 1) Com_Error(ERROR_DROP, "Map with no models");
    if (count > MAX_SUBMODELS) Com_Error(ERROR_DROP, "MAX_SUBMODELS exceeded");
    cm.cmodels = HunkArray<cInlineModel_s>(count);
    cm.numSubModels = count;

    // Every model but the main world gets its own leaf whose brush and
    // surface lists are appended behind the map's own lists, so both are
    // addressed through the same leaf indirection as tree leaves.
    int extraBrushes = 0, extraSurfaces = 0;
    ByteReader check = l;
    for (int i = 0; i < count; i++) {
        SubmodelRecord r = ReadSubmodel(check);
        if (!RangeInside(r.firstBrush, r.numBrushes, cm.numBrushes))
            Com_Error(ERROR_DROP, "CMod_LoadSubmodels: bad brush range in model %i", i);
        if (!RangeInside(r.firstSurface, r.numSurfaces, numSurfaces))
            Com_Error(ERROR_DROP, "CMod_LoadSubmodels: bad surface range in model %i", i);
        if (i == 0 && isMain) continue;
        extraBrushes += r.numBrushes;
        extraSurfaces += r.numSurfaces;
    }
    LumpDone(check);
    int brushBase = cm.numLeafBrushes + 1;  // behind the temporary box's spare entry
    int *leafbrushes = HunkArray<int>(brushBase + extraBrushes);
    memcpy(leafbrushes, cm.leafbrushes, sizeof(int) * cm.numLeafBrushes);
    cm.leafbrushes = leafbrushes;
    int surfaceBase = cm.numLeafSurfaces;
    int *leafsurfaces = HunkArray<int>(surfaceBase + extraSurfaces);
    memcpy(leafsurfaces, cm.leafsurfaces, sizeof(int) * cm.numLeafSurfaces);
    cm.leafsurfaces = leafsurfaces;

    ByteReader models = l;
    for (int i = 0; i < count; i++) {
        cInlineModel_s &out = cm.cmodels[i];
        SubmodelRecord r = ReadSubmodel(models);
        for (int j = 0; j < 3; j++) {
            out.mins[j] = r.mins[j] - 1;
            out.maxs[j] = r.maxs[j] + 1;
        }
        if (i == 0 && isMain) {
            out.firstNode = 0;  // the world is walked through the tree
            continue;
        }
        out.firstNode = -1;
        out.leaf.firstLeafBrush = brushBase;
        out.leaf.numLeafBrushes = r.numBrushes;
        for (int j = 0; j < r.numBrushes; j++) leafbrushes[brushBase++] = r.firstBrush + j;
        out.leaf.firstLeafSurface = surfaceBase;
        out.leaf.numLeafSurfaces = r.numSurfaces;
        for (int j = 0; j < r.numSurfaces; j++) leafsurfaces[surfaceBase++] = r.firstSurface + j;
    }
    LumpDone(models);
}

// Refuses a tree that loops back on itself or is too deep to walk.
void CheckTree(const clipMap_s &cm) {
    // 0 unvisited, 1 on the current path, 2 done.
    byte *state = static_cast<byte *>(Z_Malloc(cm.numNodes, TAG_TEMP_WORKSPACE, ktrue));
    struct Frame {
        int node;
        int child;
    };
    Frame *stack = static_cast<Frame *>(Z_Malloc((int)sizeof(Frame) * MAX_TREE_DEPTH,
                                                 TAG_TEMP_WORKSPACE, kfalse));
    int depth = 0;
    stack[depth++] = {0, 0};
    state[0] = 1;
    while (depth) {
        Frame &f = stack[depth - 1];
        if (f.child == 2) {
            state[f.node] = 2;
            depth--;
            continue;
        }
        int c = cm.nodes[f.node].children[f.child++];
        if (c < 0 || state[c] == 2) continue;
        if (state[c] == 1 || depth == MAX_TREE_DEPTH) {
            Z_Free(stack);
            Z_Free(state);
            Com_Error(ERROR_DROP, "CMod_LoadNodes: bad node tree at node %i", c);
        }
        state[c] = 1;
        stack[depth++] = {c, 0};
    }
    Z_Free(stack);
    Z_Free(state);
}

void LoadNodes(clipMap_s &cm, ByteReader l) {
    int count = LumpCount(l, NODE_SIZE, "CMod_LoadNodes: funny lump size");
    if (count < 1) Com_Error(ERROR_DROP, "Map has no nodes");
    cm.nodes = HunkArray<cTreeNode_s>(count);
    cm.numNodes = count;
    for (int i = 0; i < count; i++) {
        cTreeNode_s &out = cm.nodes[i];
        int planeNum = l.I32();
        if (planeNum < 0 || planeNum >= cm.numPlanes)
            Com_Error(ERROR_DROP, "CMod_LoadNodes: bad planeNum: %i", planeNum);
        out.plane = &cm.planes[planeNum];
        for (int j = 0; j < 2; j++) {
            int child = l.I32();
            bool ok = child >= 0 ? child < count : (int64_t)-1 - child < cm.numLeafs;
            if (!ok) Com_Error(ERROR_DROP, "CMod_LoadNodes: bad child %i of node %i", child, i);
            out.children[j] = child;
        }
        l.Skip(24);  // the bounds, which collision does not use
    }
    LumpDone(l);
    CheckTree(cm);
}

void LoadEntityString(clipMap_s &cm, const ByteReader &l, const char *name) {
    // The entity file beside the map replaces the entity lump: maps/x.bsp
    // gives maps/x.ent. Names shorter than the extension have no entity file.
    char entName[MAX_KPATH];
    K_strncpyz(entName, name, sizeof(entName));
    int len = (int)strlen(entName);
    if (len >= 3) {
        memcpy(entName + len - 3, "ent", 3);
        void *buffer = nullptr;
        long fileLength = FS_ReadFile(entName, &buffer);
        if (buffer) {
            if (fileLength < 0 || fileLength > 0x7FFFFFFE) fileLength = 0;
            cm.numEntityChars = (int)fileLength + 1;
            cm.entityString = HunkArray<char>(cm.numEntityChars);
            memcpy(cm.entityString, buffer, fileLength);
            cm.entityString[fileLength] = 0;
            FS_FreeFile(buffer);
            Com_Printf("Loaded entities from %s\n", entName);
            return;
        }
    }
    // One byte more than the lump so the text is terminated even when the
    // lump is not.
    cm.numEntityChars = l.Length();
    cm.entityString = HunkArray<char>(l.Length() + 1);
    if (l.Length()) memcpy(cm.entityString, l.Data(), l.Length());
}

void LoadVisibility(clipMap_s &cm, ByteReader l) {
    if (!l.Length()) {
        // Unvised: one all-visible row. Its length is the cluster count
        // rounded up to a multiple of 32, in bytes.
        cm.clusterBytes = (cm.numClusters + 31) & ~31;
        cm.visibility = HunkArray<byte>(cm.clusterBytes);
        memset(cm.visibility, 0xFF, cm.clusterBytes);
        cm.vised = kfalse;
        return;
    }
    if (l.Length() < 8) Com_Error(ERROR_DROP, "CMod_LoadVisibility: bad visibility lump");
    int leafClusters = cm.numClusters;
    cm.vised = ktrue;
    cm.numClusters = l.I32();
    cm.clusterBytes = l.I32();
    // Every row a leaf's cluster can name must lie in the lump and hold a bit
    // for every cluster.
    if (cm.numClusters < 0 || cm.clusterBytes < 0 || cm.numClusters < leafClusters ||
        cm.clusterBytes < (cm.numClusters + 7) / 8 ||
        8 + (int64_t)cm.numClusters * cm.clusterBytes > l.Length())
        Com_Error(ERROR_DROP, "CMod_LoadVisibility: bad visibility lump");
    const int rows = l.Remaining();
    cm.visibility = HunkArray<byte>(rows);
    l.Bytes(cm.visibility, rows);
    LumpDone(l);
}

// The fields of a drawing surface that collision reads.
struct SurfaceRecord {
    int shaderNum, surfaceType, firstVert, width, height;
};

SurfaceRecord ReadSurface(ByteReader &l) {
    SurfaceRecord r;
    r.shaderNum = l.I32();
    l.Skip(4);  // the fog
    r.surfaceType = l.I32();
    r.firstVert = l.I32();
    l.Skip(140 - 16);  // counts, lightmaps, the lightmap frame
    r.width = l.I32();
    r.height = l.I32();
    return r;
}

void LoadPatches(clipMap_s &cm, ByteReader surfaces, const ByteReader &verts) {
    if (surfaces.Length() % SURFACE_SIZE || verts.Length() % VERT_SIZE)
        Com_Error(ERROR_DROP, "MOD_LoadBmodel: funny lump size");
    int count = surfaces.Length() / SURFACE_SIZE;
    int numVerts = verts.Length() / VERT_SIZE;
    cm.numSurfaces = count;
    cm.surfaces = HunkArray<cPatch_s *>(count);
    vec3_t *points = nullptr;
    for (int i = 0; i < count; i++) {
        const SurfaceRecord surface = ReadSurface(surfaces);
        if (surface.surfaceType != MST_PATCH) continue;
        const int shaderNum = surface.shaderNum, firstVert = surface.firstVert;
        const int width = surface.width, height = surface.height;
        int64_t c = (int64_t)width * height;
        if (c > MAX_PATCH_VERTS) Com_Error(ERROR_DROP, "ParseMesh: MAX_PATCH_VERTS");
        if (shaderNum < 0 || shaderNum >= cm.numShaders)
            Com_Error(ERROR_DROP, "CMod_LoadPatches: bad shaderNum: %i", shaderNum);
        // Negative or zero sizes copy nothing; the patch builder refuses them.
        if (c > 0 && !RangeInside(firstVert, (int)c, numVerts))
            Com_Error(ERROR_DROP, "CMod_LoadPatches: bad vertex range in surface %i", i);
        cPatch_s *patch = HunkArray<cPatch_s>(1);
        cm.surfaces[i] = patch;
        if (!points)
            points = static_cast<vec3_t *>(
                Z_Malloc((int)sizeof(vec3_t) * MAX_PATCH_VERTS, TAG_TEMP_WORKSPACE, ktrue));
        ByteReader v = c > 0 ? verts.Range((int64_t)firstVert * VERT_SIZE, c * VERT_SIZE) : ByteReader();
        for (int j = 0; j < (int)(c > 0 ? c : 0); j++) {
            for (int k = 0; k < 3; k++) points[j][k] = v.F32();
            v.Skip(VERT_SIZE - 12);  // the drawing fields
        }
        LumpDone(v);
        patch->surfaceFlags = cm.shaders[shaderNum].surfaceFlags;
        patch->contents = cm.shaders[shaderNum].contentFlags;
        patch->pc = CM_GeneratePatchCollide(width, height, points);
    }
    if (points) Z_Free(points);
    LumpDone(surfaces);
}

// Numbers that leaves hold, checked once every lump they index is known.
void CheckLeafReferences(const clipMap_s &cm) {
    for (int i = 0; i < cm.numLeafs; i++) {
        const cLeaf_s &leaf = cm.leafs[i];
        if (!RangeInside(leaf.firstLeafBrush, leaf.numLeafBrushes, cm.numLeafBrushes))
            Com_Error(ERROR_DROP, "CMod_LoadLeafs: bad leaf brush range in leaf %i", i);
        if (!RangeInside(leaf.firstLeafSurface, leaf.numLeafSurfaces, cm.numLeafSurfaces))
            Com_Error(ERROR_DROP, "CMod_LoadLeafs: bad leaf surface range in leaf %i", i);
    }
    for (int i = 0; i < cm.numLeafBrushes; i++)
        if (cm.leafbrushes[i] < 0 || cm.leafbrushes[i] >= cm.numBrushes)
            Com_Error(ERROR_DROP, "CMod_LoadLeafBrushes: bad brush number %i", cm.leafbrushes[i]);
    for (int i = 0; i < cm.numLeafSurfaces; i++)
        if (cm.leafsurfaces[i] < 0 || cm.leafsurfaces[i] >= cm.numSurfaces)
            Com_Error(ERROR_DROP, "CMod_LoadLeafSurfaces: bad surface number %i",
                      cm.leafsurfaces[i]);
}

void ClearSubBSPs(void) {
    for (int i = 0; i < cmWorld.numSubBSP; i++) cmWorld.subBSP[i] = clipMap_s{};
    cmWorld.numSubBSP = 0;
    cmWorld.totalSubModels = 0;
}

void FreeCachedImage(void) {
    if (cmWorld.cachedMapImage) {
        Z_Free(cmWorld.cachedMapImage);
        cmWorld.cachedMapImage = nullptr;
    }
}

void LoadMapInto(clipMap_s &target, const char *name, kboolean clientload, int *checksum) {
    if (!name || !name[0]) Com_Error(ERROR_DROP, "CM_LoadMap: NULL name");

    cmWorld.noAreas = Cvar_Get("cm_noAreas", "0", CVAR_CHEAT);
    cmWorld.noCurves = Cvar_Get("cm_noCurves", "0", CVAR_CHEAT);
    cmWorld.playerCurveClip = Cvar_Get("cm_playerCurveClip", "1", CVAR_ARCHIVE | CVAR_CHEAT);
    cmWorld.extraVerbose = Cvar_Get("cm_extraVerbose", "0", CVAR_TEMP);
    Com_DPrintf("CM_LoadMap( %s, %i )\n", name, clientload);

    if (!strcmp(target.name, name) && clientload) {
        if (checksum) *checksum = cmWorld.lastChecksum;
        return;
    }

    const bool isMain = &target == &cmWorld.main;
    if (isMain) {
        cmWorld.main = clipMap_s{};
        CM_ClearLevelPatches();
        ClearSubBSPs();
    }
    target = clipMap_s{};

    if (isMain) FreeCachedImage();
    fileHandle_t f = 0;
    int length = FS_FOpenFileRead(name, &f, kfalse);
    if (!f || length < 0) Com_Error(ERROR_DROP, "Couldn't load %s", name);
    byte *image = static_cast<byte *>(Z_Malloc(length, TAG_BSP_DISKIMAGE, kfalse));
    int got = FS_Read(image, length, f);
    FS_FCloseFile(f);
    if (got != length) {
        Z_Free(image);
        Com_Error(ERROR_DROP, "Couldn't load %s", name);
    }
    if (isMain) cmWorld.cachedMapImage = image;

    cmWorld.lastChecksum = (int)Com_BlockChecksum(image, length);
    if (checksum) *checksum = cmWorld.lastChecksum;

    // A file of the wrong version is released before its error is raised.
    if (length >= 8 && ImageVersion(image, length) != BSP_VERSION) {
        if (isMain) cmWorld.cachedMapImage = nullptr;
        byte header[8];
        memcpy(header, image, 8);
        Z_Free(image);
        CMod_LoadFromImage(target, header, 8, name);
    }
    CMod_LoadFromImage(target, image, length, name);

    // Released after the load: this server keeps no image, and a sub-BSP's
    // image is never kept.
    if (isMain) cmWorld.cachedMapImage = nullptr;
    Z_Free(image);

    if (!clientload) K_strncpyz(target.name, name, sizeof(target.name));
}

}  // namespace

void CMod_LoadFromImage(clipMap_s &cm, const byte *data, int length, const char *name) {
    const bool isMain = &cm == &cmWorld.main;
    ByteReader L[HEADER_LUMPS];
    if (length < 8) Com_Error(ERROR_DROP, "CM_LoadMap: %s is truncated", name);
    int version = ImageVersion(data, length);
    if (version != BSP_VERSION)
        Com_Error(ERROR_DROP, "CM_LoadMap: %s has wrong version number (%i should be %i)", name,
                  version, BSP_VERSION);
    if (length < HEADER_SIZE) Com_Error(ERROR_DROP, "CM_LoadMap: %s is truncated", name);
    static const int usedLumps[] = {BSPLUMP_ENTITIES,     BSPLUMP_SHADERS,     BSPLUMP_PLANES,
                                    BSPLUMP_NODES,        BSPLUMP_LEAFS,       BSPLUMP_LEAFSURFACES,
                                    BSPLUMP_LEAFBRUSHES,  BSPLUMP_SUBMODELS,   BSPLUMP_BRUSHES,
                                    BSPLUMP_BRUSHSIDES,   BSPLUMP_DRAWVERTS,   BSPLUMP_SURFACES,
                                    BSPLUMP_VISIBILITY};
    const ByteReader image(data, length);
    for (int i : usedLumps) {
        ByteReader directory = image.Range(8 + 8 * i, 8);
        int ofs = directory.I32();
        int len = directory.I32();
        L[i] = image.Range(ofs, len);
        if (!L[i].Ok()) Com_Error(ERROR_DROP, "CM_LoadMap: %s has lump %i outside the file", name, i);
    }

    LoadShaders(cm, L[BSPLUMP_SHADERS]);
    LoadLeafs(cm, L[BSPLUMP_LEAFS]);
    LoadIndexes(L[BSPLUMP_LEAFBRUSHES], "CMod_LoadLeafBrushes: funny lump size", &cm.numLeafBrushes,
                &cm.leafbrushes, 1);
    LoadIndexes(L[BSPLUMP_LEAFSURFACES], "CMod_LoadLeafSurfaces: funny lump size",
                &cm.numLeafSurfaces, &cm.leafsurfaces, 0);
    LoadPlanes(cm, L[BSPLUMP_PLANES]);
    LoadBrushSides(cm, L[BSPLUMP_BRUSHSIDES]);
    LoadBrushes(cm, L[BSPLUMP_BRUSHES]);
    LoadSubmodels(cm, L[BSPLUMP_SUBMODELS], isMain, L[BSPLUMP_SURFACES].Length() / SURFACE_SIZE);
    LoadNodes(cm, L[BSPLUMP_NODES]);
    LoadEntityString(cm, L[BSPLUMP_ENTITIES], name);
    LoadVisibility(cm, L[BSPLUMP_VISIBILITY]);
    LoadPatches(cm, L[BSPLUMP_SURFACES], L[BSPLUMP_DRAWVERTS]);
    CheckLeafReferences(cm);

    // Real inline models must never reach the temporary model's handles.
    if (cmWorld.totalSubModels + cm.numSubModels > CLIPHANDLE_TEMPCAPSULE)
        Com_Error(ERROR_DROP, "CM_LoadMap: more than %i inline models", CLIPHANDLE_TEMPCAPSULE);
    cmWorld.totalSubModels += cm.numSubModels;
    if (isMain) CM_InitBoxHull();
    CM_FloodAreaConnections(cm);
}

void CM_LoadMap(const char *name, kboolean clientload, int *checksum) {
    cmWorld.usingCachedMapImage = ktrue;
    LoadMapInto(cmWorld.main, name, clientload, checksum);
    cmWorld.usingCachedMapImage = kfalse;
}

int CM_LoadSubBSP(const char *name, kboolean clientload) {
    int base = cmWorld.main.numSubModels;
    for (int i = 0; i < cmWorld.numSubBSP; i++) {
        if (!K_stricmp(name, cmWorld.subBSP[i].name)) return base;
        base += cmWorld.subBSP[i].numSubModels;
    }
    if (cmWorld.numSubBSP == MAX_SUB_BSP) Com_Error(ERROR_DROP, "CM_LoadSubBSP: too many unique sub BSPs");
    int slot = cmWorld.numSubBSP;
    LoadMapInto(cmWorld.subBSP[slot], name, clientload, nullptr);
    cmWorld.numSubBSP++;
    return base;
}

void CM_ClearMap(void) {
    cmWorld.main = clipMap_s{};
    // The temporary model's planes and brush lived in the cleared map.
    cmWorld.boxPlanes = nullptr;
    cmWorld.boxBrush = nullptr;
    CM_ClearLevelPatches();
    ClearSubBSPs();
}

kboolean CM_DeleteCachedMap(kboolean force) {
    if (!force && cmWorld.usingCachedMapImage) return kfalse;
    kboolean freed = cmWorld.cachedMapImage ? ktrue : kfalse;
    FreeCachedImage();
    cmWorld.main.name[0] = 0;
    return freed;
}

void CM_InitBoxHull(void) {
    cmWorld.boxPlanes = &cmWorld.main.planes[cmWorld.main.numPlanes];
    cmWorld.boxBrush = &cmWorld.main.brushes[cmWorld.main.numBrushes];
    cmWorld.boxBrush->numsides = 6;
    cmWorld.boxBrush->sides = cmWorld.main.brushsides + cmWorld.main.numBrushSides;
    cmWorld.boxBrush->contents = CONTENTFLAG_BODY;

    cmWorld.boxModel = cInlineModel_s{};
    cmWorld.boxModel.firstNode = -1;
    cmWorld.boxModel.leaf.numLeafBrushes = 1;
    cmWorld.boxModel.leaf.firstLeafBrush = cmWorld.main.numLeafBrushes;
    cmWorld.main.leafbrushes[cmWorld.main.numLeafBrushes] = cmWorld.main.numBrushes;

    for (int i = 0; i < 6; i++) {
        int side = i & 1;
        cbrushside_s &s = cmWorld.main.brushsides[cmWorld.main.numBrushSides + i];
        s.plane = cmWorld.boxPlanes + (i * 2 + side);
        s.shaderNum = cmWorld.main.numShaders;  // the zeroed spare shader

        cplane_s &p = cmWorld.boxPlanes[i * 2];
        p = cplane_s{};
        p.type = (byte)(i >> 1);
        p.normal[i >> 1] = 1;

        cplane_s &n = cmWorld.boxPlanes[i * 2 + 1];
        n = cplane_s{};
        n.type = (byte)(3 + (i >> 1));
        n.normal[i >> 1] = -1;
        SetPlaneSignbits(&n);
    }
}

clipHandle_t CM_TempBoxModel(const vec3_t mins, const vec3_t maxs, int capsule) {
    VectorCopy(mins, cmWorld.boxModel.mins);
    VectorCopy(maxs, cmWorld.boxModel.maxs);
    if (capsule) return CLIPHANDLE_TEMPCAPSULE;
    if (!cmWorld.boxPlanes) return CLIPHANDLE_TEMPBOX;  // no map: only the bounds are kept
    // per axis: the maximum's plane and its reverse, then the minimum's
    for (int axis = 0; axis < 3; axis++) {
        cplane_s *p = &cmWorld.boxPlanes[4 * axis];
        p[0].dist = maxs[axis];
        p[1].dist = -maxs[axis];
        p[2].dist = mins[axis];
        p[3].dist = -mins[axis];
    }
    VectorCopy(mins, cmWorld.boxBrush->bounds[0]);
    VectorCopy(maxs, cmWorld.boxBrush->bounds[1]);
    return CLIPHANDLE_TEMPBOX;
}

cInlineModel_s *CM_ClipHandleToModel(clipHandle_t handle, clipMap_s **clipMap) {
    if (handle < 0) Com_Error(ERROR_DROP, "CM_ClipHandleToModel: bad handle %i", handle);
    if (handle < cmWorld.main.numSubModels) {
        if (clipMap) *clipMap = &cmWorld.main;
        return &cmWorld.main.cmodels[handle];
    }
    if (handle == CLIPHANDLE_TEMPCAPSULE || handle == CLIPHANDLE_TEMPBOX) {
        if (clipMap) *clipMap = &cmWorld.main;
        return &cmWorld.boxModel;
    }
    int base = cmWorld.main.numSubModels;
    for (int i = 0; i < cmWorld.numSubBSP; i++) {
        if (handle < base + cmWorld.subBSP[i].numSubModels) {
            if (clipMap) *clipMap = &cmWorld.subBSP[i];
            return &cmWorld.subBSP[i].cmodels[handle - base];
        }
        base += cmWorld.subBSP[i].numSubModels;
    }
    if (handle < MAX_SUBMODELS)
        Com_Error(ERROR_DROP, "CM_ClipHandleToModel: bad handle (count: %i) < (handle: %i) < (max: %i)",
                  cmWorld.main.numSubModels, handle, MAX_SUBMODELS);
    Com_Error(ERROR_DROP, "CM_ClipHandleToModel: bad handle %i", handle);
}

clipHandle_t CM_InlineModel(int index) {
    if (index < 0 || index >= cmWorld.totalSubModels)
        Com_Error(ERROR_DROP, "CM_InlineModel: bad number: %d >= %d (may need to re-BSP map?)",
                  index, cmWorld.totalSubModels);
    return index;
}

int CM_NumInlineModels(void) { return cmWorld.main.numSubModels; }

char *CM_EntityString(void) {
    static char empty[1];
    return cmWorld.main.entityString ? cmWorld.main.entityString : empty;
}

char *CM_SubBSPEntityString(int index) {
    static char empty[1];
    if (index < 0 || index >= cmWorld.numSubBSP || !cmWorld.subBSP[index].entityString) return empty;
    return cmWorld.subBSP[index].entityString;
}

int CM_LeafCluster(int leafnum) {
    if (leafnum < 0 || leafnum >= cmWorld.main.numLeafs) Com_Error(ERROR_DROP, "CM_LeafCluster: bad number");
    return cmWorld.main.leafs[leafnum].cluster;
}

int CM_LeafArea(int leafnum) {
    if (leafnum < 0 || leafnum >= cmWorld.main.numLeafs) Com_Error(ERROR_DROP, "CM_LeafArea: bad number");
    return cmWorld.main.leafs[leafnum].area;
}

void CM_ModelBounds(clipHandle_t model, vec3_t mins, vec3_t maxs) {
    cInlineModel_s *cmod = CM_ClipHandleToModel(model);
    VectorCopy(cmod->mins, mins);
    VectorCopy(cmod->maxs, maxs);
}

int CM_FindSubBSP(int modelIndex) {
    if (modelIndex < cmWorld.main.numSubModels || !cmWorld.numSubBSP) return -1;
    int base = cmWorld.main.numSubModels;
    for (int i = 0; i < cmWorld.numSubBSP; i++) {
        if (modelIndex < base + cmWorld.subBSP[i].numSubModels) return i;
        base += cmWorld.subBSP[i].numSubModels;
    }
    return -1;
}

void CM_GetWorldBounds(vec3_t mins, vec3_t maxs) {
    VectorCopy(cmWorld.main.cmodels[0].mins, mins);
    VectorCopy(cmWorld.main.cmodels[0].maxs, maxs);
}

int CM_ModelContents_Actual(clipHandle_t model, clipMap_s *cm) {
    (void)cm;  // the handle is global: it names its own map
    clipMap_s *owner = nullptr;
    cInlineModel_s *cmod = CM_ClipHandleToModel(model, &owner);
    cm = owner;
    int contents = 0;
    for (int i = 0; i < cmod->leaf.numLeafBrushes; i++) {
        int brushNum = cm->leafbrushes[cmod->leaf.firstLeafBrush + i];
        contents |= cm->brushes[brushNum].contents;
    }
    for (int i = 0; i < cmod->leaf.numLeafSurfaces; i++) {
        int surfaceNum = cm->leafsurfaces[cmod->leaf.firstLeafSurface + i];
        if (cm->surfaces[surfaceNum]) contents |= cm->surfaces[surfaceNum]->contents;
    }
    return contents;
}

int CM_ModelContents(clipHandle_t model, int subBSPIndex) {
    clipMap_s *cm = (subBSPIndex >= 0 && subBSPIndex < cmWorld.numSubBSP) ? &cmWorld.subBSP[subBSPIndex] : &cmWorld.main;
    return CM_ModelContents_Actual(model, cm);
}
