// MD3 images: the first-load checks, the loader of the full registration
// path, tag interpolation and frame bounds.
#include <cctype>
#include <cmath>

#include "models/tr_md3.h"

namespace {

// The fixed header as one field list; the name and skin count are not used.
struct Md3Header {
    byte ident[4];
    int32_t version;
    int32_t flags, numFrames, numTags, numSurfaces, numSkins, ofsFrames, ofsTags, ofsSurfaces, ofsEnd;
};
// The order of these calls is the file layout: 4 + 4 + 64 + 9 x 4 bytes make the 108 of
// MD3_HEADER_SIZE, so a field added, dropped or moved here shifts all that follow it.
template <typename Io, typename H> void Md3HeaderFields(Io &io, H &h) {
    io.FieldBytes(h.ident, 4);
    io.Field(h.version);
    io.FieldZeros(64);  // name
    io.Field(h.flags), io.Field(h.numFrames), io.Field(h.numTags), io.Field(h.numSurfaces), io.Field(h.numSkins);
    io.Field(h.ofsFrames), io.Field(h.ofsTags), io.Field(h.ofsSurfaces), io.Field(h.ofsEnd);
}

// The header of an image of at least MD3_HEADER_SIZE bytes.
Md3Header ReadHeader(const byte *image, int length) {
    Md3Header h;
    ByteReader r(image, length);
    Md3HeaderFields(r, h);
    return h;
}

// A name field of MAX_KPATH bytes ends inside them; p null when it is not there.
bool HasNul(const byte *p) { return p && memchr(p, 0, MAX_KPATH); }

// Readers get LOD 0 only; the null for any model not of type MOD_MESH is what R_LerpTag and
// R_ModelBounds test before reading.
const byte *Md3Image(int handle) {
    model_s *mod = R_GetModelByHandle(handle);
    return mod->type == MOD_MESH ? mod->md3[0] : nullptr;
}

void ClearTag(orientation_t *tag) {
    memset(tag, 0, sizeof(*tag));
    for (int i = 0; i < 3; i++) tag->axis[i][i] = 1.0f;
}

// With 10 frames, -3 gives 0 and 12 gives 9. The result is a real frame because R_LoadMD3 refuses
// an image with fewer than one.
int ClampFrame(const byte *md3, int frame) {
    int numFrames = Mdx_I32(md3, MD3_OFS_NUMFRAMES);
    return frame < 0 ? 0 : frame >= numFrames ? numFrames - 1 : frame;
}

// Offset of tag tagName in frame, or -1.
int FindTag(const byte *md3, int frame, const char *tagName) {
    int numTags = Mdx_I32(md3, MD3_OFS_NUMTAGS);
    // With 3 tags per frame, frame 2 starts 6 records (672 bytes) into the table. If a name occurs
    // twice in a frame, the first record wins.
    int ofs = Mdx_I32(md3, MD3_OFS_OFSTAGS) + MD3_TAG_SIZE * frame * numTags;
    for (int i = 0; i < numTags; i++, ofs += MD3_TAG_SIZE)
        if (!K_stricmp((const char *)md3 + ofs + MD3_TAG_NAME, tagName)) return ofs;
    return -1;
}

}  // namespace

// The version is not looked at here; R_LoadMD3 tests it before calling.
kboolean Md3_CheckImage(const byte *image, int length) {
    if (!image || length < MD3_HEADER_SIZE || memcmp(image, MD3_IDENT, 4)) return kfalse;
    const Md3Header h = ReadHeader(image, length);
    if (h.ofsEnd < MD3_HEADER_SIZE || h.ofsEnd > length) return kfalse;
    if (h.numFrames < 1 || h.numTags < 0 || h.numSurfaces < 0) return kfalse;
    // Bounded by ofsEnd, not length, because only the first ofsEnd bytes are handed to the cache.
    const ByteReader img(image, h.ofsEnd);
    if (!img.Range(h.ofsFrames, MD3_FRAME_BOUNDS_SIZE).Ok()) return kfalse;
    ByteReader tags = img.Range(h.ofsTags, (int64_t)h.ofsEnd - h.ofsTags);
    // Widened before multiplying, since two large 32-bit counts would overflow an int.
    const int64_t numTags = (int64_t)h.numFrames * h.numTags;
    if (!tags.CountFits(numTags, MD3_TAG_SIZE)) return kfalse;
    // FindTag compares these names as C strings, so each needs its terminator in every frame.
    for (int64_t t = 0; t < numTags; t++)
        if (!HasNul(tags.Take(MD3_TAG_SIZE) + MD3_TAG_NAME)) return kfalse;
    int64_t surf = h.ofsSurfaces;
    for (int i = 0; i < h.numSurfaces; i++) {
        ByteReader rec = img.Range(surf, MD3_SURF_SIZE);
        if (!HasNul(rec.Range(MD3_SURF_NAME, MAX_KPATH).Take(MAX_KPATH))) return kfalse;
        rec.Seek(MD3_SURF_OFSEND);
        int next = rec.I32();
        // A step of at least one header keeps the walk moving forward; a zero or negative one
        // would revisit surfaces.
        if (next < MD3_SURF_SIZE) return kfalse;
        surf += next;
    }
    return ktrue;
}

// Mended as the other loaders: the image is checked whole before the cache
// adopts it, so a malformed file is never cached.
kboolean R_LoadMD3(model_s *mod, int lod, void *buffer, int length, const char *name, kboolean &bAdopted) {
    byte *image = (byte *)buffer;
    if (length < MD3_HEADER_SIZE) return kfalse;
    const Md3Header h = ReadHeader(image, length);
    if (h.version != MD3_VERSION) {
        ri->Printf(PRINT_ALL, "^3R_LoadMD3: %s has wrong version (%i should be %i)\n", name, h.version, MD3_VERSION);
        return kfalse;
    }
    if (h.numFrames < 1) {
        ri->Printf(PRINT_ALL, "^3R_LoadMD3: %s has no frames\n", name);
        return kfalse;
    }
    // The in-place edits below are made once, before the image enters the cache; a name already
    // cached skips both them and the check.
    const bool fresh = !RE_RegisterModels_IsCached(name);
    if (fresh) {
        if (!Md3_CheckImage(image, length)) return kfalse;
        int surf = Mdx_I32(image, MD3_OFS_OFSSURFACES);
        for (int i = 0; i < Mdx_I32(image, MD3_OFS_NUMSURFACES); i++, surf += Mdx_I32(image, surf + MD3_SURF_OFSEND)) {
            int verts = Mdx_I32(image, surf + MD3_SURF_NUMVERTS), tris = Mdx_I32(image, surf + MD3_SURF_NUMTRIANGLES);
            // The limit is inclusive: exactly 1000 vertices pass.
            if (verts > MD3_MAX_VERTS)
                ri->Error(ERROR_DROP, "R_LoadMD3: %s has more than %i verts on a surface (%i)", name, MD3_MAX_VERTS,
                          verts);
            if (tris > MD3_MAX_TRIANGLES)
                ri->Error(ERROR_DROP, "R_LoadMD3: %s has more than %i triangles on a surface (%i)", name,
                          MD3_MAX_TRIANGLES, tris);
            Mdx_SetI32(image, surf + MD3_SURF_IDENT, MD3_SURFACE_IDENT);
            char *surfName = (char *)image + surf + MD3_SURF_NAME;
            // Relies on the terminator found by Md3_CheckImage. The unsigned char cast matters
            // because tolower is undefined for negative values other than EOF.
            for (char *c = surfName; *c; c++) *c = (char)tolower((unsigned char)*c);
            size_t len = strlen(surfName);
            // Drops an underscore and the one character after it: "head_1" has length 6 and '_' at
            // index 4, so it becomes "head". A two-character name such as "_1" is kept, as it
            // would end up empty.
            if (len > 2 && surfName[len - 2] == '_') surfName[len - 2] = '\0';
        }
    }
    int ofsEnd = Mdx_I32(image, MD3_OFS_OFSEND);
    kboolean found;
    mod->md3[lod] = (byte *)RE_RegisterModels_Malloc(ofsEnd, buffer, name, &found, TAG_MODEL_MD3);
    // Set only when the name was new to the cache; otherwise the caller's value is left as it was.
    if (!found) bAdopted = ktrue;
    mod->type = MOD_MESH;
    // Adds up over the LODs loaded into the same model.
    mod->dataSize += ofsEnd;
    return ktrue;
}

int R_LerpTag(orientation_t *tag, int handle, int startFrame, int endFrame, float frac, const char *tagName) {
    // Done first so that every early return leaves the cleared tag.
    ClearTag(tag);
    const byte *md3 = Md3Image(handle);
    if (!md3 || !tagName) return kfalse;
    // The tag is looked up in each frame separately, so its position in the list may differ
    // between the two.
    int start = FindTag(md3, ClampFrame(md3, startFrame), tagName);
    int end = FindTag(md3, ClampFrame(md3, endFrame), tagName);
    if (start < 0 || end < 0) return kfalse;
    const float back = 1.0f - frac;
    // With frac 0.25, an origin going from 8 to 16 gives 8 x 0.75 + 16 x 0.25 = 10. frac is not
    // clamped, so values outside 0 to 1 extrapolate.
    for (int i = 0; i < 3; i++)
        tag->origin[i] = Mdx_F32(md3, start + MD3_TAG_ORIGIN + 4 * i) * back +
                         Mdx_F32(md3, end + MD3_TAG_ORIGIN + 4 * i) * frac;
    for (int a = 0; a < 3; a++) {
        float len = 0.0f;
        for (int i = 0; i < 3; i++) {
            int at = MD3_TAG_AXIS + 12 * a + 4 * i;
            tag->axis[a][i] = Mdx_F32(md3, start + at) * back + Mdx_F32(md3, end + at) * frac;
            len += tag->axis[a][i] * tag->axis[a][i];
        }
        // Blending shortens an axis: (1,0,0) and (0,1,0) at 0.5 give (0.5,0.5,0), length about
        // 0.707, scaled back to (0.707,0.707,0). Opposite axes can cancel to length 0; the test
        // then skips the division and the axis stays zero.
        len = sqrtf(len);
        if (len > 0.0f)
            for (int i = 0; i < 3; i++) tag->axis[a][i] /= len;
    }
    return ktrue;
}

void R_ModelBounds(int handle, vec3_t mins, vec3_t maxs) {
    const byte *md3 = Md3Image(handle);
    for (int i = 0; i < 3; i++) mins[i] = maxs[i] = 0.0f;
    if (!md3) return;
    int frame = Mdx_I32(md3, MD3_OFS_OFSFRAMES);
    // These reads cover the 24 bytes of MD3_FRAME_BOUNDS_SIZE that Md3_CheckImage requires at
    // ofsFrames.
    for (int i = 0; i < 3; i++) {
        mins[i] = Mdx_F32(md3, frame + 4 * i);
        maxs[i] = Mdx_F32(md3, frame + 12 + 4 * i);
    }
}
