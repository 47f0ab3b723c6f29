// MRM mesh ("2RMM") and MRA skeleton ("2RMA") images: field offsets,
// little-endian readers and writers, the first-load checks, the built-in
// skeleton and bone compression.
//
// Byte order: little-endian, fields at any alignment; images are read and
// written field by field, never through a struct cast. The first-load checks
// read an image through the common ByteReader; an image of a registered
// model has passed Mdxm_CheckImage / Mdxa_CheckImage, so every offset and
// count in it stays inside its ofsEnd and the accessors below read it with
// the common unchecked loads, with no further range checks.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/com_bytes.h"
#include "common/k_shared.h"

// 3x4 bone matrix: rows of four floats, columns 0-2 the axes, 3 the
// translation. Shared with the game module (bolt matrices).
struct mdxaBone_s {
    float matrix[3][4];
};
static_assert(sizeof(mdxaBone_s) == 48, "mdxaBone_s is shared with game modules");

#define MDXM_IDENT "2RMM"
#define MDXA_IDENT "2RMA"
#define MDXM_VERSION 6
#define MDXA_VERSION 6
#define MD3_IDENT "ZLP3"
#define MD3_VERSION 15

#define MDXM_MAX_VERTS 1000      // per surface
#define MDXM_MAX_TRIANGLES 2000  // per surface
#define MDXM_SURFACE_IDENT 7     // written into each surface at first load

// MRM header, 164 bytes.
enum {
    MDXM_OFS_IDENT = 0, MDXM_OFS_VERSION = 4, MDXM_OFS_NAME = 8, MDXM_OFS_ANIMNAME = 72,
    MDXM_OFS_ANIMINDEX = 136, MDXM_OFS_NUMBONES = 140, MDXM_OFS_NUMLODS = 144,
    MDXM_OFS_OFSLODS = 148, MDXM_OFS_NUMSURFACES = 152, MDXM_OFS_OFSSURFHIERARCHY = 156,
    MDXM_OFS_OFSEND = 160, MDXM_HEADER_SIZE = 164
};
// Surface hierarchy entry, 144 + 4 x numChildren bytes.
enum {
    MDXM_HIER_NAME = 0, MDXM_HIER_FLAGS = 64, MDXM_HIER_SHADER = 68, MDXM_HIER_SHADERINDEX = 132,
    MDXM_HIER_PARENT = 136, MDXM_HIER_NUMCHILDREN = 140, MDXM_HIER_CHILDREN = 144
};
// Surface header, 40 bytes; offsets inside are from the surface.
enum {
    MDXM_SURF_IDENT = 0, MDXM_SURF_INDEX = 4, MDXM_SURF_OFSHEADER = 8, MDXM_SURF_NUMVERTS = 12,
    MDXM_SURF_OFSVERTS = 16, MDXM_SURF_NUMTRIANGLES = 20, MDXM_SURF_OFSTRIANGLES = 24,
    MDXM_SURF_NUMBONEREFS = 28, MDXM_SURF_OFSBONEREFS = 32, MDXM_SURF_OFSEND = 36,
    MDXM_SURF_SIZE = 40
};
#define MDXM_VERTEX_SIZE 32    // normal, position, packed word, four low weight bytes
#define MDXM_TEXCOORD_SIZE 8   // behind the vertex array, one per vertex
#define MDXM_TRIANGLE_SIZE 12
#define M2SURFFLAG_OFF 0x2
#define M2SURFFLAG_NODESCENDANTS 0x100

// MRA header, 100 bytes.
enum {
    MDXA_OFS_IDENT = 0, MDXA_OFS_VERSION = 4, MDXA_OFS_NAME = 8, MDXA_OFS_SCALE = 72,
    MDXA_OFS_NUMFRAMES = 76, MDXA_OFS_OFSFRAMES = 80, MDXA_OFS_NUMBONES = 84,
    MDXA_OFS_OFSCOMPBONEPOOL = 88, MDXA_OFS_OFSSKEL = 92, MDXA_OFS_OFSEND = 96,
    MDXA_HEADER_SIZE = 100
};
// Bone record, 172 + 4 x numChildren bytes.
enum {
    MDXA_SKEL_NAME = 0, MDXA_SKEL_FLAGS = 64, MDXA_SKEL_PARENT = 68, MDXA_SKEL_BASEPOSE = 72,
    MDXA_SKEL_BASEPOSEINV = 120, MDXA_SKEL_NUMCHILDREN = 168, MDXA_SKEL_CHILDREN = 172
};
#define MDXA_FRAME_ENTRY_SIZE 3   // 24-bit pool index per (frame, bone)
#define MDXA_COMPBONE_SIZE 14     // seven 16-bit words

#define FAKE_MRA_NAME "*default.mra"
#define FAKE_MRA_SIZE 294
const byte *FakeMRAFile(void);  // FAKE_MRA_SIZE bytes

// Field access on a checked image (see the header comment): the common
// unchecked loads at an offset.
inline int32_t Mdx_I32(const byte *image, int ofs) { return Bytes_LoadI32(image + ofs); }
inline uint32_t Mdx_U32(const byte *image, int ofs) { return Bytes_LoadU32(image + ofs); }
inline float Mdx_F32(const byte *image, int ofs) { return Bytes_LoadF32(image + ofs); }
inline uint16_t Mdx_U16(const byte *image, int ofs) { return Bytes_LoadU16(image + ofs); }
inline void Mdx_SetI32(byte *image, int ofs, int32_t v) { Bytes_StoreU32(image + ofs, (uint32_t)v); }
// Frame entries are read as three bytes: a table may end the image.
inline int Mdx_U24(const byte *image, int ofs) { return (int)Bytes_LoadU24(image + ofs); }

// ---- MRM layout helpers (on a checked image) ----
// Offset of hierarchy entry i through the offset table behind the header.
inline int Mdxm_HierarchyOffset(const byte *mdxm, int i) {
    return MDXM_HEADER_SIZE + Mdx_I32(mdxm, MDXM_HEADER_SIZE + 4 * i);
}
inline int Mdxm_HierarchyEntrySize(const byte *mdxm, int ofs) {
    return MDXM_HIER_CHILDREN + 4 * Mdx_I32(mdxm, ofs + MDXM_HIER_NUMCHILDREN);
}
// Offset of LOD record lod (walked from ofsLODs).
int Mdxm_LodOffset(const byte *mdxm, int lod);
// Offset of surface i of the LOD record at lodOfs, through its offset table.
inline int Mdxm_SurfaceOffset(const byte *mdxm, int lodOfs, int i) {
    return lodOfs + 4 + Mdx_I32(mdxm, lodOfs + 4 + 4 * i);
}

// ---- MRA layout helpers (on a checked image) ----
inline int Mdxa_BoneOffset(const byte *mdxa, int bone) {
    return MDXA_HEADER_SIZE + Mdx_I32(mdxa, MDXA_HEADER_SIZE + 4 * bone);
}
// Offset of the compressed bone of (frame, bone).
inline int Mdxa_CompBoneOffset(const byte *mdxa, int frame, int bone) {
    int numBones = Mdx_I32(mdxa, MDXA_OFS_NUMBONES);
    int entry = Mdx_U24(mdxa, Mdx_I32(mdxa, MDXA_OFS_OFSFRAMES) + 3 * (frame * numBones + bone));
    return Mdx_I32(mdxa, MDXA_OFS_OFSCOMPBONEPOOL) + MDXA_COMPBONE_SIZE * entry;
}

// ---- first-load checks (tr_mdx_check.cpp) ----
// ktrue when every offset, count and index of the image stays inside
// ofsEnd, ofsEnd does not exceed length, and the surface limits hold.
// Bone references are checked against the skeleton separately.
kboolean Mdxm_CheckImage(const byte *image, int length);
// The first surface over a limit: its vertex count (triangles false) or its
// triangle count (triangles true); count 0 when every surface is within.
struct mdxmLimitBreach_s {
    int count = 0;
    bool triangles = false;
};
// As above, but a surface over a limit does not fail the image: the first
// such surface is reported in breach (the full path raises its own error).
kboolean Mdxm_CheckImage(const byte *image, int length, mdxmLimitBreach_s *breach);
// Writes MDXM_SURFACE_IDENT into every surface of every LOD (first load).
void Mdxm_MarkSurfaces(byte *mdxm);
// ktrue when every bone reference of every surface names one of numBones
// skeleton bones.
kboolean Mdxm_CheckBoneReferences(const byte *mdxm, int numBones);
// ktrue when the skeleton's tables stay inside the image, parents and
// children are in range and acyclic, numFrames is above 0 and every frame
// entry lies inside the pool.
kboolean Mdxa_CheckImage(const byte *image, int length);

// ---- bone compression (tr_bonecomp.cpp) ----
void MC_UnCompressQuat(mdxaBone_s *mat, const byte *comp);  // seven little-endian words
void MC_Compress(const mdxaBone_s *mat, byte *comp);        // twelve words out
void MC_UnCompress(mdxaBone_s *mat, const byte *comp);
void UnCompressBone(mdxaBone_s *mat, int boneIndex, const byte *mdxa, int frame);
