// First-load checks of MRM and MRA images: every offset and count against
// the image, every index against what it points into, and the hierarchies
// acyclic, so that later readers can walk a registered image unchecked.
#include <vector>

#include "models/tr_mdx.h"

namespace {

// The fixed headers, each one field list; names are kept for their
// terminator check, everything else the checks below use.
struct MdxmHeader {
    byte ident[4];
    int32_t version;
    char name[64], animName[64];
    int32_t animIndex, numBones, numLODs, ofsLODs, numSurfaces, ofsSurfHierarchy, ofsEnd;
};
template <typename Io, typename H> void MdxmHeaderFields(Io &io, H &h) {
    io.FieldBytes(h.ident, 4);
    io.Field(h.version);
    io.FieldBytes(h.name, 64);
    io.FieldBytes(h.animName, 64);
    io.Field(h.animIndex), io.Field(h.numBones), io.Field(h.numLODs), io.Field(h.ofsLODs);
    io.Field(h.numSurfaces), io.Field(h.ofsSurfHierarchy), io.Field(h.ofsEnd);
}

struct MdxmSurfaceHeader {
    int32_t ident, index, ofsHeader, numVerts, ofsVerts, numTriangles, ofsTriangles, numBoneRefs, ofsBoneRefs,
        ofsEnd;
};
template <typename Io, typename S> void MdxmSurfaceFields(Io &io, S &s) {
    io.Field(s.ident), io.Field(s.index), io.Field(s.ofsHeader), io.Field(s.numVerts), io.Field(s.ofsVerts);
    io.Field(s.numTriangles), io.Field(s.ofsTriangles), io.Field(s.numBoneRefs), io.Field(s.ofsBoneRefs);
    io.Field(s.ofsEnd);
}

struct MdxaHeader {
    byte ident[4];
    int32_t version;
    char name[64];
    float scale;
    int32_t numFrames, ofsFrames, numBones, ofsCompBonePool, ofsSkel, ofsEnd;
};
template <typename Io, typename H> void MdxaHeaderFields(Io &io, H &h) {
    io.FieldBytes(h.ident, 4);
    io.Field(h.version);
    io.FieldBytes(h.name, 64);
    io.Field(h.scale), io.Field(h.numFrames), io.Field(h.ofsFrames), io.Field(h.numBones);
    io.Field(h.ofsCompBonePool), io.Field(h.ofsSkel), io.Field(h.ofsEnd);
}

// The record of size bytes at ofs, read whole; false when it is not there.
template <typename R, typename Fields>
bool ReadRecord(const ByteReader &img, int64_t ofs, int size, R &rec, Fields fields) {
    ByteReader r = img.Range(ofs, size);
    fields(r, rec);
    return r.Ok();
}

// A name field at ofs of rec ends inside its MAX_KPATH bytes.
bool HasNul(const ByteReader &rec, int ofs) {
    ByteReader name = rec.Range(ofs, MAX_KPATH);
    const byte *p = name.Take(MAX_KPATH);
    return p && memchr(p, 0, MAX_KPATH);
}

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

// A hierarchy entry or bone record at ofs: its fixed part (fixedSize bytes)
// and its child list both inside the image.
bool NodeAt(const ByteReader &img, int64_t ofs, int fixedSize, int ofsNumChildren, ByteReader &fixed,
            ByteReader &children) {
    fixed = img.Range(ofs, fixedSize);
    fixed.Seek(ofsNumChildren);
    int numChildren = fixed.I32();
    if (!fixed.Ok() || numChildren < 0) return false;
    children = img.Range(ofs + fixedSize, 4 * (int64_t)numChildren);
    return children.Ok();
}

// As NodeAt, filling the node table row i from the record.
bool ReadNode(const ByteReader &img, int64_t ofs, int fixedSize, int ofsParent, int ofsNumChildren, NodeTable &t,
              int i, ByteReader &fixed) {
    ByteReader children;
    if (!NodeAt(img, ofs, fixedSize, ofsNumChildren, fixed, children)) return false;
    fixed.Seek(ofsParent);
    t.parent[(size_t)i] = fixed.I32();
    t.children[(size_t)i].resize((size_t)(children.Length() / 4));
    for (int &c : t.children[(size_t)i]) c = children.I32();
    return true;
}

bool CheckSurface(const ByteReader &img, int64_t s, int numSurfaces, mdxmLimitBreach_s *breach) {
    MdxmSurfaceHeader h;
    if (!ReadRecord(img, s, MDXM_SURF_SIZE, h, MdxmSurfaceFields<ByteReader, MdxmSurfaceHeader>)) return false;
    if (h.index < 0 || h.index >= numSurfaces) return false;
    if (h.ofsHeader != -(int)s) return false;
    if (h.numVerts < 0 || h.numTriangles < 0) return false;
    if (h.numVerts > MDXM_MAX_VERTS || h.numTriangles > MDXM_MAX_TRIANGLES) {
        if (!breach) return false;
        if (!breach->count) {
            breach->triangles = h.numVerts <= MDXM_MAX_VERTS;
            breach->count = breach->triangles ? h.numTriangles : h.numVerts;
        }
    }
    if (h.numBoneRefs < 0) return false;
    if (h.ofsEnd < MDXM_SURF_SIZE) return false;
    ByteReader verts = img.Range(s + h.ofsVerts, (int64_t)h.numVerts * (MDXM_VERTEX_SIZE + MDXM_TEXCOORD_SIZE));
    ByteReader tris = img.Range(s + h.ofsTriangles, (int64_t)h.numTriangles * MDXM_TRIANGLE_SIZE);
    if (!verts.Ok() || !tris.Ok() || !img.Range(s + h.ofsBoneRefs, 4 * (int64_t)h.numBoneRefs).Ok()) return false;
    for (int t = 0; t < 3 * h.numTriangles; t++) {
        int corner = tris.I32();
        if (corner < 0 || corner >= h.numVerts) return false;
    }
    for (int v = 0; v < h.numVerts; v++) {
        verts.Skip(24);  // normal and position
        uint32_t packed = verts.U32();
        verts.Skip(4);   // low weight bytes
        int numWeights = (int)(packed >> 30) + 1;
        for (int w = 0; w < numWeights; w++)
            if ((int)((packed >> (5 * w)) & 31) >= h.numBoneRefs) return false;
    }
    return true;
}

// Calls fn(surfaceOffset) for every surface of every LOD, both as the
// surface offset tables list them and as the surfaces follow each other.
// The header has been read whole.
template <typename Fn>
bool ForEachSurface(const ByteReader &img, const MdxmHeader &h, Fn fn) {
    int64_t lod = h.ofsLODs;
    for (int l = 0; l < h.numLODs; l++) {
        int64_t tableSize = 4 + 4 * (int64_t)h.numSurfaces;
        ByteReader table = img.Range(lod, tableSize);
        int lodEnd = table.I32();
        if (!table.Ok() || lodEnd < tableSize || !img.Range(lod, lodEnd).Ok()) return false;
        for (int i = 0; i < h.numSurfaces; i++)
            if (!fn(lod + 4 + table.I32())) return false;
        int64_t s = lod + tableSize;
        for (int i = 0; i < h.numSurfaces; i++) {
            if (!fn(s)) return false;
            s += img.Range(s + MDXM_SURF_OFSEND, 4).I32();
        }
        lod += lodEnd;
    }
    return true;
}

bool ReadMdxmHeader(const ByteReader &file, MdxmHeader &h) {
    return ReadRecord(file, 0, MDXM_HEADER_SIZE, h, MdxmHeaderFields<ByteReader, MdxmHeader>);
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
    MdxmHeader h;
    ReadMdxmHeader(ByteReader(image, length), h);
    if (memcmp(h.ident, MDXM_IDENT, 4) || h.version != MDXM_VERSION) return kfalse;
    if (h.ofsEnd < MDXM_HEADER_SIZE || h.ofsEnd > length) return kfalse;
    if (!memchr(h.animName, 0, sizeof(h.animName))) return kfalse;
    if (h.numLODs < 1 || h.numSurfaces < 0) return kfalse;
    const ByteReader img(image, h.ofsEnd);
    ByteReader offsets = img.Range(MDXM_HEADER_SIZE, 4 * (int64_t)h.numSurfaces);
    if (!offsets.Ok()) return kfalse;

    // The hierarchy through its offset table (how lookups find entries)...
    NodeTable t;
    t.parent.resize((size_t)h.numSurfaces);
    t.children.resize((size_t)h.numSurfaces);
    for (int i = 0; i < h.numSurfaces; i++) {
        ByteReader entry;
        int64_t ofs = MDXM_HEADER_SIZE + (int64_t)offsets.I32();
        if (!ReadNode(img, ofs, MDXM_HIER_CHILDREN, MDXM_HIER_PARENT, MDXM_HIER_NUMCHILDREN, t, i, entry))
            return kfalse;
        if (!HasNul(entry, MDXM_HIER_NAME) || !HasNul(entry, MDXM_HIER_SHADER)) return kfalse;
    }
    if (!TreeIsSound(t)) return kfalse;
    // ... and entry after entry from ofsSurfHierarchy (how the loader walks them).
    int64_t ofs = h.ofsSurfHierarchy;
    for (int i = 0; i < h.numSurfaces; i++) {
        ByteReader entry, children;
        if (!NodeAt(img, ofs, MDXM_HIER_CHILDREN, MDXM_HIER_NUMCHILDREN, entry, children)) return kfalse;
        if (!HasNul(entry, MDXM_HIER_SHADER)) return kfalse;
        ofs += MDXM_HIER_CHILDREN + children.Length();
    }

    return ForEachSurface(img, h, [&](int64_t s) { return CheckSurface(img, s, h.numSurfaces, breach); })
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
    const ByteReader img(mdxm, Mdx_I32(mdxm, MDXM_OFS_OFSEND));
    MdxmHeader h;
    ReadMdxmHeader(img, h);
    return ForEachSurface(img, h,
                          [&](int64_t s) {
                              MdxmSurfaceHeader surf;
                              ReadRecord(img, s, MDXM_SURF_SIZE, surf,
                                         MdxmSurfaceFields<ByteReader, MdxmSurfaceHeader>);
                              ByteReader refs = img.Range(s + surf.ofsBoneRefs, 4 * (int64_t)surf.numBoneRefs);
                              for (int r = 0; r < surf.numBoneRefs; r++) {
                                  int bone = refs.I32();
                                  if (bone < 0 || bone >= numBones) return false;
                              }
                              return refs.Ok();
                          })
               ? ktrue
               : kfalse;
}

// Choice: a skeleton needs at least one bone (nothing can be posed without).
kboolean Mdxa_CheckImage(const byte *image, int length) {
    if (!image || length < MDXA_HEADER_SIZE) return kfalse;
    MdxaHeader h;
    ReadRecord(ByteReader(image, length), 0, MDXA_HEADER_SIZE, h, MdxaHeaderFields<ByteReader, MdxaHeader>);
    if (memcmp(h.ident, MDXA_IDENT, 4) || h.version != MDXA_VERSION) return kfalse;
    if (h.ofsEnd < MDXA_HEADER_SIZE || h.ofsEnd > length) return kfalse;
    if (h.numFrames <= 0 || h.numBones <= 0) return kfalse;
    const ByteReader img(image, h.ofsEnd);
    ByteReader offsets = img.Range(MDXA_HEADER_SIZE, 4 * (int64_t)h.numBones);
    if (!offsets.Ok()) return kfalse;

    NodeTable t;
    t.parent.resize((size_t)h.numBones);
    t.children.resize((size_t)h.numBones);
    for (int b = 0; b < h.numBones; b++) {
        ByteReader bone;
        int64_t ofs = MDXA_HEADER_SIZE + (int64_t)offsets.I32();
        if (!ReadNode(img, ofs, MDXA_SKEL_CHILDREN, MDXA_SKEL_PARENT, MDXA_SKEL_NUMCHILDREN, t, b, bone))
            return kfalse;
        if (!HasNul(bone, MDXA_SKEL_NAME)) return kfalse;
    }
    if (!TreeIsSound(t)) return kfalse;

    int64_t pool = h.ofsCompBonePool;
    if (!img.Range(pool, 0).Ok()) return kfalse;
    int64_t poolEntries = (h.ofsEnd - pool) / MDXA_COMPBONE_SIZE;
    // The frame table: a 24-bit pool index per (frame, bone), every one in the pool.
    ByteReader frames = img.Range(h.ofsFrames, (int64_t)h.ofsEnd - h.ofsFrames);
    int64_t numEntries = (int64_t)h.numFrames * h.numBones;
    if (!frames.CountFits(numEntries, MDXA_FRAME_ENTRY_SIZE)) return kfalse;
    for (int64_t e = 0; e < numEntries; e++) {
        int entry = frames.U8();
        entry |= frames.U16() << 8;
        if (entry >= poolEntries) return kfalse;
    }
    return ktrue;
}
