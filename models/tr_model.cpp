// The model registry: model records by handle (slot 0 always the bad
// model), the name hash, and the server registration path that accepts only
// MRM meshes and MRA skeletons.
#include <cctype>
#include <cstdio>

#include <cstring>

#include "models/tr_local.h"
#include "models/tr_mdx.h"

namespace {

#define FILE_HASH_SIZE 1024

struct modelHash_s {
    char name[MAX_KPATH];
    int handle;
    modelHash_s *next;
};
modelHash_s *mhHashTable[FILE_HASH_SIZE];

cvar_s *r_noServerMorrow2;

// The registry record behind a skeleton handle, or null unless it is a
// loaded skeleton.
const byte *SkeletonImage(int handle) {
    model_s *anim = R_GetModelByHandle(handle);
    return anim->type == MOD_MDXA ? anim->mdxa : nullptr;
}

}  // namespace

int RE_ModelNameHash(const char *name) {
    int hash = 0;
    for (int i = 0; name[i] != '\0'; i++) {
        char letter = (char)tolower((unsigned char)name[i]);
        if (letter == '.') break;
        if (letter == '\\') letter = '/';
        hash += (signed char)letter * (i + 119);
    }
    return hash & (FILE_HASH_SIZE - 1);
}

int RE_LookupModelName(const char *name) {
    for (modelHash_s *mh = mhHashTable[RE_ModelNameHash(name)]; mh; mh = mh->next)
        if (!K_stricmp(mh->name, name)) return mh->handle;
    return 0;
}

void RE_InsertModelIntoHash(const char *name, model_s *mod) {
    int hash = RE_ModelNameHash(name);
    modelHash_s *mh = (modelHash_s *)ri->Hunk_Alloc(sizeof(modelHash_s), h_low);
    mh->next = mhHashTable[hash];
    mh->handle = mod->index;
    K_strncpyz(mh->name, name, sizeof(mh->name));
    mhHashTable[hash] = mh;
}

model_s *R_GetModelByHandle(int index) {
    if (index < 1 || index >= tr.numModels) return tr.models[0];
    return tr.models[index];
}

model_s *R_AllocModel(void) {
    if (tr.numModels == MAX_MOD_KNOWN) return nullptr;
    model_s *mod = (model_s *)ri->Hunk_Alloc(sizeof(model_s), h_low);
    mod->index = tr.numModels;
    tr.models[tr.numModels] = mod;
    tr.numModels++;
    return mod;
}

void R_SVModelInit(void) {
    // The cache map is created on first use and kept for the process.
    memset(mhHashTable, 0, sizeof(mhHashTable));
    tr.numModels = 0;
    model_s *mod = R_AllocModel();
    mod->type = MOD_BAD;
}

void R_ModelInit(void) { R_SVModelInit(); }

void RE_HunkClearCrap(void) {
    KillTheShaderHashTable();
    memset(mhHashTable, 0, sizeof(mhHashTable));
    tr.numModels = 0;
    tr.numShaders = 0;
    tr.numSkins = 0;
}

// Mended: a fresh image is checked whole before the cache adopts it, so a
// mesh that fails (limits included) is never cached and never accepted
// later; its bone references are checked against the skeleton at every
// registration. A failure after the cache took the image drops it.
// bAdopted: set when the cache took over buffer (the caller must not free it).
kboolean ServerLoadMDXM(model_s *mod, void *buffer, int length, const char *name, kboolean &bAdopted) {
    byte *image = (byte *)buffer;
    if (length < MDXM_HEADER_SIZE || Mdx_I32(image, MDXM_OFS_VERSION) != MDXM_VERSION) return kfalse;
    bool fresh = !RE_RegisterModels_IsCached(name);
    if (fresh && !Mdxm_CheckImage(image, length)) return kfalse;

    int ofsEnd = Mdx_I32(image, MDXM_OFS_OFSEND);
    mod->dataSize += ofsEnd;
    mod->type = MOD_MDXM;
    kboolean found;
    byte *mdxm = (byte *)RE_RegisterServerModels_Malloc(ofsEnd, buffer, name, &found, TAG_MODEL_MRM);
    mod->mdxm = mdxm;
    if (!found) bAdopted = ktrue;

    char animName[MAX_KPATH + 8];
    snprintf(animName, sizeof(animName), "%s.mra", (const char *)mdxm + MDXM_OFS_ANIMNAME);
    int anim = RE_RegisterServerSkeleton(animName);
    Mdx_SetI32(mdxm, MDXM_OFS_ANIMINDEX, anim);
    const byte *mdxa = anim ? SkeletonImage(anim) : nullptr;
    if (!mdxa || !Mdxm_CheckBoneReferences(mdxm, Mdx_I32(mdxa, MDXA_OFS_NUMBONES))) {
        // The image goes (the cache frees it): read, checked and fixed up
        // afresh next time.
        RE_RegisterModels_Evict(name);
        mod->mdxm = nullptr;
        return kfalse;
    }
    mod->numLods = Mdx_I32(mdxm, MDXM_OFS_NUMLODS) - 1;
    if (found) return ktrue;

    int numSurfaces = Mdx_I32(mdxm, MDXM_OFS_NUMSURFACES);
    int ofs = Mdx_I32(mdxm, MDXM_OFS_OFSSURFHIERARCHY);
    for (int i = 0; i < numSurfaces; i++) {
        Mdx_SetI32(mdxm, ofs + MDXM_HIER_SHADERINDEX, 0);
        RE_RegisterModels_StoreShaderRequest(name, (const char *)mdxm + ofs + MDXM_HIER_SHADER,
                                             (const int *)(const void *)(mdxm + ofs + MDXM_HIER_SHADERINDEX));
        ofs += Mdxm_HierarchyEntrySize(mdxm, ofs);
    }
    Mdxm_MarkSurfaces(mdxm);
    return ktrue;
}

// Mended as the mesh loader: a fresh image is checked whole (numFrames
// included) before the cache adopts it.
kboolean ServerLoadMDXA(model_s *mod, void *buffer, int length, const char *name, kboolean &bAdopted) {
    byte *image = (byte *)buffer;
    if (length < MDXA_HEADER_SIZE || Mdx_I32(image, MDXA_OFS_VERSION) != MDXA_VERSION) return kfalse;
    bool fresh = !RE_RegisterModels_IsCached(name);
    if (fresh && !Mdxa_CheckImage(image, length)) return kfalse;
    int ofsEnd = Mdx_I32(image, MDXA_OFS_OFSEND);
    mod->dataSize += ofsEnd;
    mod->type = MOD_MDXA;
    kboolean found;
    mod->mdxa = (byte *)RE_RegisterServerModels_Malloc(ofsEnd, buffer, name, &found, TAG_MODEL_MRA);
    if (!found) bAdopted = ktrue;
    return Mdx_I32(mod->mdxa, MDXA_OFS_NUMFRAMES) > 0 ? ktrue : kfalse;
}

int R_BadModel(model_s *mod, const char *name) {
    mod->type = MOD_BAD;
    RE_InsertModelIntoHash(name, mod);
    return 0;
}

void R_LodFileName(const char *name, int lod, char *out, int size) {
    if (lod == 0) {
        K_strncpyz(out, name, size);
        return;
    }
    char base[MAX_KPATH];
    K_strncpyz(base, name, sizeof(base));
    char *dot = strrchr(base, '.');
    if (dot) *dot = '\0';
    snprintf(out, (size_t)size, "%s_%d.md3", base, lod);
}

// Mended: a model whose lower LODs were not loaded (a failed LOD 1 after a
// loaded LOD 2, or a LOD bias stop) has those slots filled with its lowest
// loaded MD3 image, so that no reader of LOD 0 meets a null image.
int R_LoadModelLods(model_s *mod, const char *name, int lowestLod, const modelLodLoader_s &loader) {
    mod->numLods = 0;
    int startLod = strstr(name, ".md3") ? MAX_MD3_LODS - 1 : 0;
    for (int lod = startLod; lod >= 0; lod--) {
        char fileName[MAX_KPATH + 16];
        R_LodFileName(name, lod, fileName, sizeof(fileName));
        void *buffer;
        int length;
        kboolean fromCache;
        if (!RE_RegisterModels_GetDiskFile(fileName, &buffer, &length, &fromCache)) continue;

        kboolean adopted = kfalse;
        lodLoad_e loaded = loader.load(loader.ctx, mod, lod, buffer, length, fileName);
        if (loaded == LOD_UNKNOWN) {
            if (!fromCache) ri->FS_FreeFile(buffer);
            return R_BadModel(mod, name);
        }
        adopted = loaded == LOD_LOADED_ADOPTED || loaded == LOD_FAILED_ADOPTED ? ktrue : kfalse;
        if (!fromCache && !adopted) ri->FS_FreeFile(buffer);
        if (loaded == LOD_LOADED || loaded == LOD_LOADED_ADOPTED) {
            mod->numLods++;
            if (lod <= lowestLod) break;
            continue;
        }
        if (lod == 0 || mod->numLods == 0) return R_BadModel(mod, name);
        mod->numLods++;
        break;
    }
    if (mod->numLods == 0) return R_BadModel(mod, name);
    for (int lod = 1; lod < MAX_MD3_LODS; lod++)
        for (int below = lod - 1; below >= 0 && mod->md3[lod]; below--)
            if (!mod->md3[below]) mod->md3[below] = mod->md3[below + 1];
    RE_InsertModelIntoHash(name, mod);
    return mod->index;
}

namespace {

struct serverLoad_s {
    bool skeletonOnly;
};

lodLoad_e ServerLoadLod(void *ctx, model_s *mod, int, void *buffer, int length, const char *fileName) {
    const serverLoad_s &s = *(const serverLoad_s *)ctx;
    kboolean adopted = kfalse, loaded;
    if (length >= 4 && !memcmp(buffer, MDXA_IDENT, 4))
        loaded = ServerLoadMDXA(mod, buffer, length, fileName, adopted);
    else if (length >= 4 && !memcmp(buffer, MDXM_IDENT, 4) && !s.skeletonOnly)
        loaded = ServerLoadMDXM(mod, buffer, length, fileName, adopted);
    else
        return LOD_UNKNOWN;
    return R_LodResult(loaded, adopted);
}

// skeletonOnly: a mesh's skeleton is being registered, so a mesh image under
// that name is refused (a mesh naming itself as skeleton cannot recurse).
int RegisterServerModel(const char *name, bool skeletonOnly) {
    if (!r_noServerMorrow2) r_noServerMorrow2 = ri->Cvar_Get("r_noservermorrow2", "0", 0, nullptr);
    if (!name || !name[0] || strlen(name) >= MAX_KPATH) return 0;
    int hit = RE_LookupModelName(name);
    if (hit) return hit;
    model_s *mod = R_AllocModel();
    if (!mod) return 0;
    K_strncpyz(mod->name, name, sizeof(mod->name));
    serverLoad_s ctx = {skeletonOnly};
    return R_LoadModelLods(mod, name, 0, modelLodLoader_s{ServerLoadLod, &ctx});
}

}  // namespace

int RE_RegisterServerModel(const char *name) { return RegisterServerModel(name, false); }
int RE_RegisterServerSkeleton(const char *name) { return RegisterServerModel(name, true); }

void R_Modellist_f(void) {
    int total = 0;
    for (int i = 1; i < tr.numModels; i++) {
        model_s *mod = tr.models[i];
        int lods = 1;
        for (int j = 1; j < MAX_MD3_LODS; j++)
            if (mod->md3[j] && mod->md3[j] != mod->md3[j - 1]) lods++;
        ri->Printf(PRINT_ALL, "%8i : (%i) %s\n", mod->dataSize, lods, mod->name);
        total += mod->dataSize;
    }
    ri->Printf(PRINT_ALL, "%8i : Total models\n", total);
}
