// The model system's full registration path (`RE_RegisterModel`), with the
// client variants of the mesh and skeleton loaders and the MD3 loader. The
// server registers through RE_RegisterServerModel and never takes this
// path; it is kept whole and tested through the library.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "models/tr_local.h"
#include "models/tr_md3.h"
#include "models/tr_mdx.h"

// Bone numbers of old 72-bone humanoid meshes in the current skeleton.
static const int OldToNewRemapTable[72] = {
    0,  1,  2,  3,  4,  5,  6,  6,  7,  8,  9,  10, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 29, 34, 35, 35, 30, 31, 31, 32, 33, 33, 32, 33, 33, 34, 35, 35,
    36, 37, 38, 39, 40, 41, 42, 42, 43, 44, 44, 43, 44, 44, 45, 46, 46, 45, 46, 46, 47, 48, 48, 52,
};

namespace {

#define OLD_HUMANOID_BONES 72

bool gbInsideRegisterModel;
int giSubBSPModel;  // numbered sub-BSP models asked for this level

int RegisterModel(const char *name, bool skeletonOnly);

const byte *SkeletonImage(int handle) {
    model_s *anim = R_GetModelByHandle(handle);
    return anim->type == MOD_MDXA ? anim->mdxa : nullptr;
}

// Every bone reference of every surface of a fresh old humanoid mesh,
// renumbered for the current skeleton (0 for numbers past the table).
void RemapOldHumanoid(byte *mdxm) {
    int numLODs = Mdx_I32(mdxm, MDXM_OFS_NUMLODS), numSurfaces = Mdx_I32(mdxm, MDXM_OFS_NUMSURFACES);
    for (int l = 0, lod = Mdx_I32(mdxm, MDXM_OFS_OFSLODS); l < numLODs; l++, lod += Mdx_I32(mdxm, lod)) {
        int surf = lod + 4 + 4 * numSurfaces;
        for (int i = 0; i < numSurfaces; i++, surf += Mdx_I32(mdxm, surf + MDXM_SURF_OFSEND)) {
            int refs = surf + Mdx_I32(mdxm, surf + MDXM_SURF_OFSBONEREFS);
            for (int r = 0; r < Mdx_I32(mdxm, surf + MDXM_SURF_NUMBONEREFS); r++) {
                uint32_t old = (uint32_t)Mdx_I32(mdxm, refs + 4 * r);
                Mdx_SetI32(mdxm, refs + 4 * r, old < OLD_HUMANOID_BONES ? OldToNewRemapTable[old] : 0);
            }
        }
    }
}

// Lower-cases a hierarchy name in place and drops a trailing "_off".
void FoldSurfaceName(char *name) {
    for (char *c = name; *c; c++) *c = (char)tolower((unsigned char)*c);
    size_t len = strlen(name);
    if (len >= 4 && !strcmp(name + len - 4, "_off")) name[len - 4] = '\0';
}

struct fullLoad_s {
    const char *name;
    bool skeletonOnly;
};

lodLoad_e FullLoadLod(void *ctx, model_s *mod, int lod, void *buffer, int length, const char *fileName) {
    const fullLoad_s &f = *(const fullLoad_s *)ctx;
    kboolean adopted = kfalse, loaded;
    if (length >= 4 && !memcmp(buffer, MDXA_IDENT, 4)) {
        loaded = R_LoadMDXA(mod, buffer, length, fileName, adopted);
    } else if (length >= 4 && !memcmp(buffer, MDXM_IDENT, 4) && !f.skeletonOnly) {
        loaded = R_LoadMDXM(mod, buffer, length, fileName, adopted);
    } else if (length >= 4 && !memcmp(buffer, MD3_IDENT, 4) && !f.skeletonOnly) {
        loaded = R_LoadMD3(mod, lod, buffer, length, fileName, adopted);
    } else {
        ri->Printf(PRINT_ALL, "^3RE_RegisterModel: unknown fileid for %s\n", f.name);
        return LOD_UNKNOWN;
    }
    return R_LodResult(loaded, adopted);
}

int RegisterModel(const char *name, bool skeletonOnly) {
    if (!name || !name[0]) {
        ri->Printf(PRINT_ALL, "RE_RegisterModel: NULL name\n");
        return 0;
    }
    if (strlen(name) >= MAX_KPATH) {
        ri->Printf(PRINT_DEVELOPER, "^1Model name exceeds MAX_KPATH\n");
        return 0;
    }
    int hit = RE_LookupModelName(name);
    if (hit) return hit;
    if (name[0] == '#') {
        char subName[MAX_KPATH];
        snprintf(subName, sizeof(subName), "*%d-0", ++giSubBSPModel);
        return RE_LookupModelName(subName);
    }
    if (name[0] == '*' && K_stricmp(name, FAKE_MRA_NAME)) return 0;
    model_s *mod = R_AllocModel();
    if (!mod) {
        ri->Printf(PRINT_ALL, "^3RE_RegisterModel: R_AllocModel() failed for '%s'\n", name);
        return 0;
    }
    K_strncpyz(mod->name, name, sizeof(mod->name));
    fullLoad_s ctx = {name, skeletonOnly};
    return R_LoadModelLods(mod, name, R_SettingInteger(R_Settings().lodbias, R_LOD_BIAS),
                           modelLodLoader_s{FullLoadLod, &ctx});
}

}  // namespace

void R_ResetSubBSPCounter(void) { giSubBSPModel = 0; }

int RE_RegisterModel(const char *name) {
    // Restored on every way out, an error unwinding through it included.
    struct Inside {
        bool outer = gbInsideRegisterModel;
        Inside() { gbInsideRegisterModel = true; }
        ~Inside() { gbInsideRegisterModel = outer; }
    } inside;
    return RegisterModel(name, false);
}

kboolean R_InsideRegisterModel(void) { return gbInsideRegisterModel ? ktrue : kfalse; }

// Mended as the server loader: a fresh image is checked whole before the
// cache adopts it, a failure after adoption drops it, and the bone
// references are checked against the skeleton; a malformed image fails
// without a message (none is given for it).
kboolean R_LoadMDXM(model_s *mod, void *buffer, int length, const char *name, kboolean &bAdopted) {
    byte *image = (byte *)buffer;
    if (length < MDXM_HEADER_SIZE) return kfalse;
    int version = Mdx_I32(image, MDXM_OFS_VERSION);
    if (version != MDXM_VERSION) {
        ri->Printf(PRINT_ALL, "^3R_LoadMDXM: %s has wrong version (%i should be %i)\n", name, version, MDXM_VERSION);
        return kfalse;
    }
    const bool fresh = !RE_RegisterModels_IsCached(name);
    mdxmLimitBreach_s breach;
    if (fresh && !Mdxm_CheckImage(image, length, &breach)) return kfalse;

    int ofsEnd = Mdx_I32(image, MDXM_OFS_OFSEND);
    kboolean found;
    byte *mdxm = (byte *)RE_RegisterModels_Malloc(ofsEnd, buffer, name, &found, TAG_MODEL_MRM);
    if (!found) bAdopted = ktrue;
    auto fail = [&]() {
        RE_RegisterModels_Evict(name);
        mod->mdxm = nullptr;
        mod->type = MOD_BAD;
        return kfalse;
    };
    char animName[MAX_KPATH];
    K_strncpyz(animName, (const char *)mdxm + MDXM_OFS_ANIMNAME, sizeof(animName));
    char animFile[MAX_KPATH + 8];
    snprintf(animFile, sizeof(animFile), "%s.mra", animName);
    int anim = RegisterModel(animFile, true);
    Mdx_SetI32(mdxm, MDXM_OFS_ANIMINDEX, anim);
    const byte *mdxa = anim ? SkeletonImage(anim) : nullptr;
    if (!mdxa) {
        ri->Printf(PRINT_ALL, "^3R_LoadMDXM: missing animation file %s for mesh %s\n", animName, name);
        return fail();
    }
    if (fresh && breach.count) {
        RE_RegisterModels_Evict(name);
        ri->Error(ERROR_DROP, breach.triangles ? "R_LoadMDXM: %s has more than %i triangles on a surface (%i)"
                                               : "R_LoadMDXM: %s has more than %i verts on a surface (%i)",
                  name, breach.triangles ? MDXM_MAX_TRIANGLES : MDXM_MAX_VERTS, breach.count);
    }
    if (fresh && Mdx_I32(mdxm, MDXM_OFS_NUMBONES) == OLD_HUMANOID_BONES && strstr(animName, "_humanoid"))
        RemapOldHumanoid(mdxm);
    if (!Mdxm_CheckBoneReferences(mdxm, Mdx_I32(mdxa, MDXA_OFS_NUMBONES))) return fail();

    mod->type = MOD_MDXM;
    mod->mdxm = mdxm;
    mod->dataSize += ofsEnd;
    mod->numLods = Mdx_I32(mdxm, MDXM_OFS_NUMLODS) - 1;
    if (!fresh) return ktrue;

    int numSurfaces = Mdx_I32(mdxm, MDXM_OFS_NUMSURFACES);
    int ofs = Mdx_I32(mdxm, MDXM_OFS_OFSSURFHIERARCHY);
    for (int i = 0; i < numSurfaces; i++) {
        FoldSurfaceName((char *)mdxm + ofs + MDXM_HIER_NAME);
        Mdx_SetI32(mdxm, ofs + MDXM_HIER_SHADERINDEX, 0);
        RE_RegisterModels_StoreShaderRequest(name, (const char *)mdxm + ofs + MDXM_HIER_SHADER,
                                             (const int *)(const void *)(mdxm + ofs + MDXM_HIER_SHADERINDEX));
        ofs += Mdxm_HierarchyEntrySize(mdxm, ofs);
    }
    Mdxm_MarkSurfaces(mdxm);
    return ktrue;
}

// Mended as the server loader: a fresh image is checked whole before the
// cache adopts it.
kboolean R_LoadMDXA(model_s *mod, void *buffer, int length, const char *name, kboolean &bAdopted) {
    byte *image = (byte *)buffer;
    if (length < MDXA_HEADER_SIZE) return kfalse;
    int version = Mdx_I32(image, MDXA_OFS_VERSION);
    if (version != MDXA_VERSION) {
        ri->Printf(PRINT_ALL, "^3R_LoadMDXA: %s has wrong version (%i should be %i)\n", name, version, MDXA_VERSION);
        return kfalse;
    }
    if (Mdx_I32(image, MDXA_OFS_NUMFRAMES) <= 0) {
        ri->Printf(PRINT_ALL, "^3R_LoadMDXA: %s has no frames\n", name);
        return kfalse;
    }
    if (!RE_RegisterModels_IsCached(name) && !Mdxa_CheckImage(image, length)) return kfalse;
    int ofsEnd = Mdx_I32(image, MDXA_OFS_OFSEND);
    kboolean found;
    mod->mdxa = (byte *)RE_RegisterModels_Malloc(ofsEnd, buffer, name, &found, TAG_MODEL_MRA);
    if (!found) bAdopted = ktrue;
    mod->type = MOD_MDXA;
    mod->dataSize += ofsEnd;
    return ktrue;
}
