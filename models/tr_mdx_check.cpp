// First-load checks of MRM and MRA images: every offset and count against
// the image, every index against what it points into, and the hierarchies
// acyclic, so that later readers can walk a registered image unchecked.
#include <vector>

#include "models/tr_mdx.h"

namespace {

// [ofs, ofs + size) lies inside [0, end). 64-bit, so no sum wraps.
bool InRange(int64_t ofs, int64_t size, int64_t end) { return ofs >= 0 && size >= 0 && ofs + size <= end; }

bool HasNul(const byte *image, int ofs) { return memchr(image + ofs, 0, MAX_KPATH) != nullptr; }

// owner(i) is -1 or another node; ktrue when following owners from any node
// ends at -1 (no cycle). Linear: each node is finished once.
template <typename Owner>
bool OwnersAcyclic(int n, Owner owner) {
    std::vector<char> state((size_t)n, 0);  // 0 new, 1 on the current path, 2 finished
    for (int start = 0; start < n; start++) {
        int i = start;
        while (i >= 0 && state[(size_t)i] == 0) {
            state[(size_t)i] = 1;
            i = owner(i);
        }
        if (i >= 0 && state[(size_t)i] == 1) return false;
        for (i = start; i >= 0 && state[(size_t)i] == 1; i = owner(i)) state[(size_t)i] = 2;
    }
    return true;
}

// A node table where node i has a parent (-1 for a root) and a list of
// children: parents in range and acyclic; children in range, each node the
// child of at most one node, and the child relation acyclic. So both walks
// (up by parents, down by children) end, and a walk down visits each node
// at most once.
struct NodeTable {
    std::vector<int> parent;
    std::vector<std::vector<int>> children;
};

bool TreeIsSound(const NodeTable &t) {
    int n = (int)t.parent.size();
    std::vector<int> owner((size_t)n, -1);
    for (int i = 0; i < n; i++) {
        int p = t.parent[(size_t)i];
        if (p < -1 || p >= n || p == i) return false;
        for (int c : t.children[(size_t)i]) {
            if (c < 0 || c >= n || c == i || owner[(size_t)c] != -1) return false;
            owner[(size_t)c] = i;
        }
    }
    if (!OwnersAcyclic(n, [&](int i) { return t.parent[(size_t)i]; })) return false;
    return OwnersAcyclic(n, [&](int i) { return owner[(size_t)i]; });
}

// A hierarchy entry or bone record at ofs: fixed part, name fields and the
// child list inside the image. Fills the node table row.
bool ReadNode(const byte *image, int64_t ofs, int64_t end, int fixedSize, int ofsParent, int ofsNumChildren,
              NodeTable &t, int i) {
    if (!InRange(ofs, fixedSize, end)) return false;
    int numChildren = Mdx_I32(image, (int)ofs + ofsNumChildren);
    if (numChildren < 0 || !InRange(ofs, fixedSize + 4 * (int64_t)numChildren, end)) return false;
    t.parent[(size_t)i] = Mdx_I32(image, (int)ofs + ofsParent);
    t.children[(size_t)i].resize((size_t)numChildren);
    for (int c = 0; c < numChildren; c++) t.children[(size_t)i][(size_t)c] = Mdx_I32(image, (int)ofs + fixedSize + 4 * c);
    return true;
}

bool CheckSurface(const byte *image, int64_t s, int64_t end, int numSurfaces, mdxmLimitBreach_s *breach) {
    if (!InRange(s, MDXM_SURF_SIZE, end)) return false;
    int so = (int)s;
    int index = Mdx_I32(image, so + MDXM_SURF_INDEX);
    int numVerts = Mdx_I32(image, so + MDXM_SURF_NUMVERTS);
    int numTriangles = Mdx_I32(image, so + MDXM_SURF_NUMTRIANGLES);
    int numBoneRefs = Mdx_I32(image, so + MDXM_SURF_NUMBONEREFS);
    if (index < 0 || index >= numSurfaces) return false;
    if (Mdx_I32(image, so + MDXM_SURF_OFSHEADER) != -so) return false;
    if (numVerts < 0 || numTriangles < 0) return false;
    if (numVerts > MDXM_MAX_VERTS || numTriangles > MDXM_MAX_TRIANGLES) {
        if (!breach) return false;
        if (!breach->count) {
            breach->triangles = numVerts <= MDXM_MAX_VERTS;
            breach->count = breach->triangles ? numTriangles : numVerts;
        }
    }
    if (numBoneRefs < 0) return false;
    if (Mdx_I32(image, so + MDXM_SURF_OFSEND) < MDXM_SURF_SIZE) return false;
    int64_t verts = s + Mdx_I32(image, so + MDXM_SURF_OFSVERTS);
    int64_t tris = s + Mdx_I32(image, so + MDXM_SURF_OFSTRIANGLES);
    int64_t refs = s + Mdx_I32(image, so + MDXM_SURF_OFSBONEREFS);
    if (!InRange(verts, (int64_t)numVerts * (MDXM_VERTEX_SIZE + MDXM_TEXCOORD_SIZE), end)) return false;
    if (!InRange(tris, (int64_t)numTriangles * MDXM_TRIANGLE_SIZE, end)) return false;
    if (!InRange(refs, 4 * (int64_t)numBoneRefs, end)) return false;
    for (int t = 0; t < 3 * numTriangles; t++) {
        int corner = Mdx_I32(image, (int)tris + 4 * t);
        if (corner < 0 || corner >= numVerts) return false;
    }
    for (int v = 0; v < numVerts; v++) {
        uint32_t packed = Mdx_U32(image, (int)verts + MDXM_VERTEX_SIZE * v + 24);
        int numWeights = (int)(packed >> 30) + 1;
        for (int w = 0; w < numWeights; w++)
            if ((int)((packed >> (5 * w)) & 31) >= numBoneRefs) return false;
    }
    return true;
}

// Calls fn(surfaceOffset) for every surface of every LOD, both as the
// surface offset tables list them and as the surfaces follow each other.
template <typename Fn>
bool ForEachSurface(const byte *image, int64_t end, Fn fn) {
    int numLODs = Mdx_I32(image, MDXM_OFS_NUMLODS);
    int numSurfaces = Mdx_I32(image, MDXM_OFS_NUMSURFACES);
    int64_t lod = Mdx_I32(image, MDXM_OFS_OFSLODS);
    for (int l = 0; l < numLODs; l++) {
        int64_t tableSize = 4 + 4 * (int64_t)numSurfaces;
        if (!InRange(lod, tableSize, end)) return false;
        int lodEnd = Mdx_I32(image, (int)lod);
        if (lodEnd < tableSize || !InRange(lod, lodEnd, end)) return false;
        for (int i = 0; i < numSurfaces; i++)
            if (!fn(lod + 4 + Mdx_I32(image, (int)lod + 4 + 4 * i))) return false;
        int64_t s = lod + tableSize;
        for (int i = 0; i < numSurfaces; i++) {
            if (!fn(s)) return false;
            s += Mdx_I32(image, (int)s + MDXM_SURF_OFSEND);
        }
        lod += lodEnd;
    }
    return true;
}

}  // namespace

int Mdxm_LodOffset(const byte *mdxm, int lod) {
    int ofs = Mdx_I32(mdxm, MDXM_OFS_OFSLODS);
    for (int l = 0; l < lod; l++) ofs += Mdx_I32(mdxm, ofs);
    return ofs;
}

kboolean Mdxm_CheckImage(const byte *image, int length) { return Mdxm_CheckImage(image, length, nullptr); }

kboolean Mdxm_CheckImage(const byte *image, int length, mdxmLimitBreach_s *breach) {
    if (breach) *breach = mdxmLimitBreach_s();
    if (!image || length < MDXM_HEADER_SIZE) return kfalse;
    if (memcmp(image, MDXM_IDENT, 4) || Mdx_I32(image, MDXM_OFS_VERSION) != MDXM_VERSION) return kfalse;
    int64_t end = Mdx_I32(image, MDXM_OFS_OFSEND);
    if (end < MDXM_HEADER_SIZE || end > length) return kfalse;
    if (!HasNul(image, MDXM_OFS_ANIMNAME)) return kfalse;
    int numLODs = Mdx_I32(image, MDXM_OFS_NUMLODS);
    int numSurfaces = Mdx_I32(image, MDXM_OFS_NUMSURFACES);
    if (numLODs < 1 || numSurfaces < 0) return kfalse;
    if (!InRange(MDXM_HEADER_SIZE, 4 * (int64_t)numSurfaces, end)) return kfalse;

    // The hierarchy through its offset table (how lookups find entries)...
    NodeTable t;
    t.parent.resize((size_t)numSurfaces);
    t.children.resize((size_t)numSurfaces);
    for (int i = 0; i < numSurfaces; i++) {
        int64_t ofs = MDXM_HEADER_SIZE + (int64_t)Mdx_I32(image, MDXM_HEADER_SIZE + 4 * i);
        if (!ReadNode(image, ofs, end, MDXM_HIER_CHILDREN, MDXM_HIER_PARENT, MDXM_HIER_NUMCHILDREN, t, i))
            return kfalse;
        if (!HasNul(image, (int)ofs + MDXM_HIER_NAME) || !HasNul(image, (int)ofs + MDXM_HIER_SHADER)) return kfalse;
    }
    if (!TreeIsSound(t)) return kfalse;
    // ... and entry after entry from ofsSurfHierarchy (how the loader walks them).
    int64_t ofs = Mdx_I32(image, MDXM_OFS_OFSSURFHIERARCHY);
    for (int i = 0; i < numSurfaces; i++) {
        if (!InRange(ofs, MDXM_HIER_CHILDREN, end)) return kfalse;
        int numChildren = Mdx_I32(image, (int)ofs + MDXM_HIER_NUMCHILDREN);
        if (numChildren < 0 || !InRange(ofs, MDXM_HIER_CHILDREN + 4 * (int64_t)numChildren, end)) return kfalse;
        if (!HasNul(image, (int)ofs + MDXM_HIER_SHADER)) return kfalse;
        ofs += MDXM_HIER_CHILDREN + 4 * (int64_t)numChildren;
    }

    return ForEachSurface(image, end, [&](int64_t s) { return CheckSurface(image, s, end, numSurfaces, breach); })
               ? ktrue
               : kfalse;
}

void Mdxm_MarkSurfaces(byte *mdxm) {
    int numLODs = Mdx_I32(mdxm, MDXM_OFS_NUMLODS), numSurfaces = Mdx_I32(mdxm, MDXM_OFS_NUMSURFACES);
    for (int l = 0, lod = Mdx_I32(mdxm, MDXM_OFS_OFSLODS); l < numLODs; l++, lod += Mdx_I32(mdxm, lod)) {
        int surf = lod + 4 + 4 * numSurfaces;
        for (int i = 0; i < numSurfaces; i++, surf += Mdx_I32(mdxm, surf + MDXM_SURF_OFSEND))
            Mdx_SetI32(mdxm, surf + MDXM_SURF_IDENT, MDXM_SURFACE_IDENT);
    }
}

kboolean Mdxm_CheckBoneReferences(const byte *mdxm, int numBones) {
    int64_t end = Mdx_I32(mdxm, MDXM_OFS_OFSEND);
    return ForEachSurface(mdxm, end,
                          [&](int64_t s) {
                              int so = (int)s;
                              int numRefs = Mdx_I32(mdxm, so + MDXM_SURF_NUMBONEREFS);
                              int refs = so + Mdx_I32(mdxm, so + MDXM_SURF_OFSBONEREFS);
                              for (int r = 0; r < numRefs; r++) {
                                  int bone = Mdx_I32(mdxm, refs + 4 * r);
                                  if (bone < 0 || bone >= numBones) return false;
                              }
                              return true;
                          })
               ? ktrue
               : kfalse;
}

// Choice: a skeleton needs at least one bone (nothing can be posed without).
kboolean Mdxa_CheckImage(const byte *image, int length) {
    if (!image || length < MDXA_HEADER_SIZE) return kfalse;
    if (memcmp(image, MDXA_IDENT, 4) || Mdx_I32(image, MDXA_OFS_VERSION) != MDXA_VERSION) return kfalse;
    int64_t end = Mdx_I32(image, MDXA_OFS_OFSEND);
    if (end < MDXA_HEADER_SIZE || end > length) return kfalse;
    int numFrames = Mdx_I32(image, MDXA_OFS_NUMFRAMES);
    int numBones = Mdx_I32(image, MDXA_OFS_NUMBONES);
    if (numFrames <= 0 || numBones <= 0) return kfalse;
    if (!InRange(MDXA_HEADER_SIZE, 4 * (int64_t)numBones, end)) return kfalse;

    NodeTable t;
    t.parent.resize((size_t)numBones);
    t.children.resize((size_t)numBones);
    for (int b = 0; b < numBones; b++) {
        int64_t ofs = MDXA_HEADER_SIZE + (int64_t)Mdx_I32(image, MDXA_HEADER_SIZE + 4 * b);
        if (!ReadNode(image, ofs, end, MDXA_SKEL_CHILDREN, MDXA_SKEL_PARENT, MDXA_SKEL_NUMCHILDREN, t, b))
            return kfalse;
        if (!HasNul(image, (int)ofs + MDXA_SKEL_NAME)) return kfalse;
    }
    if (!TreeIsSound(t)) return kfalse;

    int64_t pool = Mdx_I32(image, MDXA_OFS_OFSCOMPBONEPOOL);
    if (!InRange(pool, 0, end)) return kfalse;
    int64_t poolEntries = (end - pool) / MDXA_COMPBONE_SIZE;
    int64_t frames = Mdx_I32(image, MDXA_OFS_OFSFRAMES);
    int64_t numEntries = (int64_t)numFrames * numBones;
    if (!InRange(frames, MDXA_FRAME_ENTRY_SIZE * numEntries, end)) return kfalse;
    for (int64_t e = 0; e < numEntries; e++)
        if (Mdx_U24(image, (int)(frames + MDXA_FRAME_ENTRY_SIZE * e)) >= poolEntries) return kfalse;
    return ktrue;
}
