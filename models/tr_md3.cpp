// MD3 images: the first-load checks, the loader of the full registration
// path, tag interpolation and frame bounds.
#include <cctype>
#include <cmath>

#include "models/tr_md3.h"

namespace {

bool InRange(int64_t ofs, int64_t size, int64_t end) { return ofs >= 0 && size >= 0 && ofs + size <= end; }

const byte *Md3Image(int handle) {
    model_s *mod = R_GetModelByHandle(handle);
    return mod->type == MOD_MESH ? mod->md3[0] : nullptr;
}

void ClearTag(orientation_t *tag) {
    memset(tag, 0, sizeof(*tag));
    for (int i = 0; i < 3; i++) tag->axis[i][i] = 1.0f;
}

int ClampFrame(const byte *md3, int frame) {
    int numFrames = Mdx_I32(md3, MD3_OFS_NUMFRAMES);
    return frame < 0 ? 0 : frame >= numFrames ? numFrames - 1 : frame;
}

// Offset of tag tagName in frame, or -1.
int FindTag(const byte *md3, int frame, const char *tagName) {
    int numTags = Mdx_I32(md3, MD3_OFS_NUMTAGS);
    int ofs = Mdx_I32(md3, MD3_OFS_OFSTAGS) + MD3_TAG_SIZE * frame * numTags;
    for (int i = 0; i < numTags; i++, ofs += MD3_TAG_SIZE)
        if (!K_stricmp((const char *)md3 + ofs + MD3_TAG_NAME, tagName)) return ofs;
    return -1;
}

}  // namespace

kboolean Md3_CheckImage(const byte *image, int length) {
    if (!image || length < MD3_HEADER_SIZE || memcmp(image, MD3_IDENT, 4)) return kfalse;
    int64_t end = Mdx_I32(image, MD3_OFS_OFSEND);
    if (end < MD3_HEADER_SIZE || end > length) return kfalse;
    int64_t numFrames = Mdx_I32(image, MD3_OFS_NUMFRAMES), numTags = Mdx_I32(image, MD3_OFS_NUMTAGS);
    int numSurfaces = Mdx_I32(image, MD3_OFS_NUMSURFACES);
    if (numFrames < 1 || numTags < 0 || numSurfaces < 0) return kfalse;
    if (!InRange(Mdx_I32(image, MD3_OFS_OFSFRAMES), MD3_FRAME_BOUNDS_SIZE, end)) return kfalse;
    if (!InRange(Mdx_I32(image, MD3_OFS_OFSTAGS), numFrames * numTags * MD3_TAG_SIZE, end)) return kfalse;
    for (int64_t t = 0; t < numFrames * numTags; t++)
        if (!memchr(image + Mdx_I32(image, MD3_OFS_OFSTAGS) + MD3_TAG_SIZE * t, 0, MAX_KPATH)) return kfalse;
    int64_t surf = Mdx_I32(image, MD3_OFS_OFSSURFACES);
    for (int i = 0; i < numSurfaces; i++) {
        if (!InRange(surf, MD3_SURF_SIZE, end)) return kfalse;
        if (!memchr(image + surf + MD3_SURF_NAME, 0, MAX_KPATH)) return kfalse;
        int next = Mdx_I32(image, (int)surf + MD3_SURF_OFSEND);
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
    int version = Mdx_I32(image, MD3_OFS_VERSION);
    if (version != MD3_VERSION) {
        ri->Printf(PRINT_ALL, "^3R_LoadMD3: %s has wrong version (%i should be %i)\n", name, version, MD3_VERSION);
        return kfalse;
    }
    if (Mdx_I32(image, MD3_OFS_NUMFRAMES) < 1) {
        ri->Printf(PRINT_ALL, "^3R_LoadMD3: %s has no frames\n", name);
        return kfalse;
    }
    const bool fresh = !RE_RegisterModels_IsCached(name);
    if (fresh) {
        if (!Md3_CheckImage(image, length)) return kfalse;
        int surf = Mdx_I32(image, MD3_OFS_OFSSURFACES);
        for (int i = 0; i < Mdx_I32(image, MD3_OFS_NUMSURFACES); i++, surf += Mdx_I32(image, surf + MD3_SURF_OFSEND)) {
            int verts = Mdx_I32(image, surf + MD3_SURF_NUMVERTS), tris = Mdx_I32(image, surf + MD3_SURF_NUMTRIANGLES);
            if (verts > MD3_MAX_VERTS)
                ri->Error(ERROR_DROP, "R_LoadMD3: %s has more than %i verts on a surface (%i)", name, MD3_MAX_VERTS,
                          verts);
            if (tris > MD3_MAX_TRIANGLES)
                ri->Error(ERROR_DROP, "R_LoadMD3: %s has more than %i triangles on a surface (%i)", name,
                          MD3_MAX_TRIANGLES, tris);
            Mdx_SetI32(image, surf + MD3_SURF_IDENT, MD3_SURFACE_IDENT);
            char *surfName = (char *)image + surf + MD3_SURF_NAME;
            for (char *c = surfName; *c; c++) *c = (char)tolower((unsigned char)*c);
            size_t len = strlen(surfName);
            if (len > 2 && surfName[len - 2] == '_') surfName[len - 2] = '\0';
        }
    }
    int ofsEnd = Mdx_I32(image, MD3_OFS_OFSEND);
    kboolean found;
    mod->md3[lod] = (byte *)RE_RegisterModels_Malloc(ofsEnd, buffer, name, &found, TAG_MODEL_MD3);
    if (!found) bAdopted = ktrue;
    mod->type = MOD_MESH;
    mod->dataSize += ofsEnd;
    return ktrue;
}

int R_LerpTag(orientation_t *tag, int handle, int startFrame, int endFrame, float frac, const char *tagName) {
    ClearTag(tag);
    const byte *md3 = Md3Image(handle);
    if (!md3 || !tagName) return kfalse;
    int start = FindTag(md3, ClampFrame(md3, startFrame), tagName);
    int end = FindTag(md3, ClampFrame(md3, endFrame), tagName);
    if (start < 0 || end < 0) return kfalse;
    const float back = 1.0f - frac;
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
    for (int i = 0; i < 3; i++) {
        mins[i] = Mdx_F32(md3, frame + 4 * i);
        maxs[i] = Mdx_F32(md3, frame + 12 + 4 * i);
    }
}
