// Mesh surface lookups shared by bolts and the bone cache (the surface
// override operations build on them).
#include "models/m2_instance.h"

// Turns surface names and indices into hierarchy indices, override entries or byte offsets from
// the start of the mesh image. M2_IsSurfaceLegal searches the mesh's own hierarchy, while the
// other searches go through a model's override list. This index form checks neither mesh, LOD nor
// index, so callers must do so first.
int M2_FindSurface(const model_s *mod, int index, int lod) {
    return Mdxm_SurfaceOffset(mod->mdxm, Mdxm_LodOffset(mod->mdxm, lod), index);
}

// Writes flags only when the name is found, so the caller must set a starting value.
int M2_IsSurfaceLegal(const model_s *mod, const char *surfaceName, int *flags) {
    if (!mod || !mod->mdxm || !surfaceName) return -1;
    const byte *mdxm = mod->mdxm;
    int numSurfaces = Mdx_I32(mdxm, MDXM_OFS_NUMSURFACES);
    for (int i = 0; i < numSurfaces; i++) {
        int ofs = Mdxm_HierarchyOffset(mdxm, i);
        if (!K_stricmp((const char *)mdxm + ofs + MDXM_HIER_NAME, surfaceName)) {
            if (flags) *flags = (int)Mdx_U32(mdxm, ofs + MDXM_HIER_FLAGS);
            return i;
        }
    }
    return -1;
}

// The pointer leads into the vector and is lost when the list grows.
surfaceInfo_t *M2_FindOverrideSurface(int surfaceNumber, std::vector<surfaceInfo_t> &surfaceList) {
    for (surfaceInfo_t &s : surfaceList)
        if (s.surfaceIndex == surfaceNumber) return &s;
    return nullptr;
}

// Finds only surfaces that have an override; others give -1 even if the mesh holds them.
int M2_FindSurface(CMorrow2Info *ghlInfo, std::vector<surfaceInfo_t> &slist, const char *surfaceName, int *slot) {
    if (slot) *slot = -1;
    if (!ghlInfo || !ghlInfo->currentModel || !ghlInfo->currentModel->mdxm || !surfaceName) return -1;
    const model_s *mod = ghlInfo->currentModel;
    const int numSurfaces = Mdx_I32(mod->mdxm, MDXM_OFS_NUMSURFACES);
    for (size_t i = slist.size(); i-- > 0;) {
        const surfaceInfo_t &s = slist[i];
        if (s.surfaceIndex < 0 || s.surfaceIndex >= numSurfaces || (s.offFlags & M2SURFFLAG_GENERATED)) continue;
        if (K_stricmp((const char *)mod->mdxm + Mdxm_HierarchyOffset(mod->mdxm, s.surfaceIndex) + MDXM_HIER_NAME,
                      surfaceName))
            continue;
        if (slot) *slot = (int)i;
        return M2_FindSurface(mod, s.surfaceIndex, 0);
    }
    return -1;
}
