// Surface overrides: switching mesh surfaces off and on per model (also
// from a skin), generated surfaces for bolts, render status through
// ancestors, and the root-surface change with the pruning that follows.
#include <vector>

#include "models/m2_bonecache.h"
#include "models/m2_bones.h"
#include "models/m2_gore.h"

namespace {

// Switches surfaces through a sparse list of overrides laid over the flags in the mesh file: an
// entry replaces the file's flags for its surface, and without one the file's flags stand. A
// surfaceIndex of -1 marks a free slot, which stays in place so that the slots after it keep their
// numbers. Generated surfaces share the list and are known by their slot. Changing the root
// surface walks the hierarchy below it, marks the surfaces and bones still in use, then prunes
// surface entries, bone overrides, bolts and finally the models hanging on lost bolts.
#define M2SURFFLAG_SWITCH_BITS 0x102  // M2SURFFLAG_OFF | M2SURFFLAG_NODESCENDANTS

// A non-null result also proves that ghlInfo and its currentModel are set, so callers test only
// this before using either.
const byte *Mesh(CMorrow2Info *ghlInfo) {
    return ghlInfo && ghlInfo->currentModel && ghlInfo->currentModel->mdxm ? ghlInfo->currentModel->mdxm : nullptr;
}
int NumSurfaces(const byte *mdxm) { return Mdx_I32(mdxm, MDXM_OFS_NUMSURFACES); }
const char *HierarchyName(const byte *mdxm, int i) { return (const char *)mdxm + Mdxm_HierarchyOffset(mdxm, i); }
int FileFlags(const byte *mdxm, int i) { return (int)Mdx_U32(mdxm, Mdxm_HierarchyOffset(mdxm, i) + MDXM_HIER_FLAGS); }
int Parent(const byte *mdxm, int i) { return Mdx_I32(mdxm, Mdxm_HierarchyOffset(mdxm, i) + MDXM_HIER_PARENT); }
std::vector<int> Children(const byte *mdxm, int i) {
    int ofs = Mdxm_HierarchyOffset(mdxm, i);
    std::vector<int> c((size_t)Mdx_I32(mdxm, ofs + MDXM_HIER_NUMCHILDREN));
    for (size_t k = 0; k < c.size(); k++) c[k] = Mdx_I32(mdxm, ofs + MDXM_HIER_CHILDREN + 4 * (int)k);
    return c;
}

// The override entry of a surface name: the last entry in use that is not
// generated whose surface has that name.
surfaceInfo_t *OverrideByName(const byte *mdxm, std::vector<surfaceInfo_t> &slist, const char *name) {
    for (size_t i = slist.size(); i-- > 0;) {
        surfaceInfo_t &s = slist[i];
        if (s.surfaceIndex == -1 || (s.offFlags & M2SURFFLAG_GENERATED)) continue;
        // The range test must come first, because HierarchyName turns the index into a file offset
        // without checking it.
        if (s.surfaceIndex >= 0 && s.surfaceIndex < NumSurfaces(mdxm) &&
            !K_stricmp(HierarchyName(mdxm, s.surfaceIndex), name))
            return &s;
    }
    return nullptr;
}

// If several surfaces share a name, the lowest index wins.
int FirstNamed(const byte *mdxm, const char *name) {
    for (int i = 0; i < NumSurfaces(mdxm); i++)
        if (!K_stricmp(HierarchyName(mdxm, i), name)) return i;
    return -1;
}

// Only free slots at the end are dropped. With slot 1 free and slot 2 in use, all three stay,
// because removing slot 1 would renumber slot 2.
void TrimFreeSurfaces(std::vector<surfaceInfo_t> &slist) {
    size_t keep = slist.size();
    while (keep > 0 && slist[keep - 1].surfaceIndex == -1) keep--;
    slist.resize(keep);
}

// The override's flags replace the file's and are not merged here, so whoever creates an entry
// must carry over the file's other bits, as M2_SetSurfaceOnOff does.
int EffectiveFlags(const byte *mdxm, std::vector<surfaceInfo_t> &slist, int surface) {
    surfaceInfo_t *over = M2_FindOverrideSurface(surface, slist);
    return over ? over->offFlags : FileFlags(mdxm, surface);
}

// Depth first from root in child order; visit returns false to skip a
// surface's children.
template <typename Visit>
void WalkHierarchy(const byte *mdxm, int root, Visit visit) {
    std::vector<int> stack = {root};
    while (!stack.empty()) {
        int s = stack.back();
        stack.pop_back();
        if (!visit(s)) continue;
        std::vector<int> c = Children(mdxm, s);
        // Pushed in reverse so that the first child is popped first: for children 4 and 7, 7 goes
        // in before 4, and 4's whole subtree is visited before 7.
        for (size_t k = c.size(); k-- > 0;) stack.push_back(c[k]);
    }
}

}  // namespace

int M2_GetSurfaceIndex(CMorrow2Info *ghlInfo, const char *surfaceName) {
    return M2_IsSurfaceLegal(ghlInfo ? ghlInfo->currentModel : nullptr, surfaceName, nullptr);
}

// Mended: an index outside the hierarchy gives -1.
int M2_GetParentSurface(CMorrow2Info *ghlInfo, int index) {
    const byte *mdxm = Mesh(ghlInfo);
    if (!mdxm || index < 0 || index >= NumSurfaces(mdxm)) return -1;
    return Parent(mdxm, index);
}

// Returns the whole flag word rather than a yes or no. An unknown name or a missing mesh gives 0,
// the same as a surface without flags.
int M2_IsSurfaceOff(CMorrow2Info *ghlInfo, std::vector<surfaceInfo_t> &slist, const char *surfaceName) {
    const byte *mdxm = Mesh(ghlInfo);
    if (!mdxm || !surfaceName) return 0;
    if (surfaceInfo_t *over = OverrideByName(mdxm, slist, surfaceName)) return over->offFlags;
    int i = FirstNamed(mdxm, surfaceName);
    return i >= 0 ? FileFlags(mdxm, i) : 0;
}

// Climbs the parents up to the root. One ancestor with M2SURFFLAG_NODESCENDANTS is enough to
// report the surface as off, while an ancestor that is merely off does not hide what lies below
// it. A missing mesh or unknown name gives -1, which has every bit set, so test for it before
// testing flags.
int M2_IsSurfaceRendered(CMorrow2Info *ghlInfo, const char *surfaceName, std::vector<surfaceInfo_t> &slist) {
    const byte *mdxm = Mesh(ghlInfo);
    if (!mdxm || !surfaceName || !NumSurfaces(mdxm)) return -1;
    int surf = FirstNamed(mdxm, surfaceName);
    if (surf < 0) return -1;
    int own = FileFlags(mdxm, surf);
    for (int a = Parent(mdxm, surf); a != -1; a = Parent(mdxm, a)) {
        const char *name = HierarchyName(mdxm, a);
        // Looked up again by name, so that the file flags and the override are both resolved
        // through the ancestor's name.
        int flags = FileFlags(mdxm, FirstNamed(mdxm, name));
        if (surfaceInfo_t *over = OverrideByName(mdxm, slist, name)) flags = over->offFlags;
        if (flags & M2SURFFLAG_NODESCENDANTS) return own | M2SURFFLAG_OFF;
    }
    if (own) return own;
    surfaceInfo_t *over = OverrideByName(mdxm, slist, surfaceName);
    return over ? over->offFlags : 0;
}

kboolean M2_SetSurfaceOnOff(CMorrow2Info *ghlInfo, std::vector<surfaceInfo_t> &slist, const char *surfaceName,
                            int offFlags) {
    const byte *mdxm = Mesh(ghlInfo);
    if (!mdxm || !surfaceName) return kfalse;
    if (surfaceInfo_t *over = OverrideByName(mdxm, slist, surfaceName)) {
        // Only the two switch bits come from the caller; the others survive. With 0x103 stored and
        // 0x2 asked for, the result is 0x2 | 0x1 = 0x3.
        over->offFlags = (offFlags & M2SURFFLAG_SWITCH_BITS) | (over->offFlags & ~M2SURFFLAG_SWITCH_BITS);
        return ktrue;
    }
    int surf = FirstNamed(mdxm, surfaceName);
    if (surf < 0) return kfalse;
    int file = FileFlags(mdxm, surf);
    int flags = (offFlags & M2SURFFLAG_SWITCH_BITS) | (file & ~M2SURFFLAG_SWITCH_BITS);
    // No entry is needed when the file already says the same, which keeps the list short. An entry
    // that already exists is updated above and stays even if it comes to equal the file.
    if (flags == file) return ktrue;
    surfaceInfo_t entry;
    entry.offFlags = flags;
    entry.surfaceIndex = surf;
    slist.push_back(entry);
    return ktrue;
}

// Mended: the surface and polygon must exist in the mesh at that LOD
// (later bolt and collision readers index file data with them).
int M2_AddSurface(CMorrow2Info *ghlInfo, int surfaceNumber, int polyNumber, float barycentricI, float barycentricJ,
                  int lod) {
    const byte *mdxm = Mesh(ghlInfo);
    if (!mdxm) return -1;
    int numLods = Mdx_I32(mdxm, MDXM_OFS_NUMLODS);
    // Raise to the model's bias first, then cap at the last LOD, so the cap wins if the bias is
    // too large. With three LODs and a bias of 1, a request for 0 gives 1 and a request for 5
    // gives 2.
    if (lod < ghlInfo->mLodBias) lod = ghlInfo->mLodBias;
    if (lod > numLods - 1) lod = numLods - 1;
    if (lod < 0) lod = 0;
    // The polygon limit keeps the shifted value below positive in a signed int: 0x7FFF << 16 is
    // 0x7FFF0000. These tests must also precede M2_FindSurface, which does not check the index.
    if (surfaceNumber < 0 || surfaceNumber >= NumSurfaces(mdxm) || polyNumber < 0 || polyNumber > 0x7FFF) return -1;
    int surf = M2_FindSurface(ghlInfo->currentModel, surfaceNumber, lod);
    if (polyNumber >= Mdx_I32(mdxm, surf + MDXM_SURF_NUMTRIANGLES)) return -1;
    surfaceInfo_t entry;
    entry.offFlags = M2SURFFLAG_GENERATED;
    entry.surfaceIndex = M2_GENERATED_SURFACE;
    entry.genBaryJ = barycentricJ;
    entry.genBaryI = barycentricI;
    // Polygon 3 of surface 5 is stored as 0x30005; M2_SetRootSurface gets the surface back with &
    // 0xFFFF.
    entry.genPolySurface = (polyNumber << 16) | (surfaceNumber & 0xFFFF);
    entry.genLod = lod;
    std::vector<surfaceInfo_t> &slist = ghlInfo->mSlist;
    // The first free slot is reused before the list grows. The returned slot is the number
    // M2_RemoveSurface takes.
    for (size_t i = 0; i < slist.size(); i++)
        if (slist[i].surfaceIndex == -1) {
            slist[i] = entry;
            return (int)i;
        }
    slist.push_back(entry);
    return (int)slist.size() - 1;
}

// Mended: a slot outside the list is refused.
kboolean M2_RemoveSurface(std::vector<surfaceInfo_t> &slist, int index) {
    if (index < 0 || index >= (int)slist.size()) return kfalse;
    // The entry is marked free rather than erased, so slot numbers held elsewhere stay right.
    slist[(size_t)index].surfaceIndex = -1;
    TrimFreeSurfaces(slist);
    return ktrue;
}

// A null skin-surface shader (skin 0's) is no shader, so it switches nothing off.
void M2_SetSurfaceOnOffFromSkin(CMorrow2Info *ghlInfo, int renderSkin) {
    const byte *mdxm = Mesh(ghlInfo);
    skin_s *skin = R_GetSkinByHandle(renderSkin);
    ghlInfo->mMeshFrameNum = 0;
    // Cleared before the skin is checked, so a missing skin or mesh still leaves the model without
    // overrides, and generated surfaces go too.
    ghlInfo->mSlist.clear();
    if (!mdxm || !skin) return;
    for (int j = 0; j < skin->numSurfaces; j++) {
        const skinSurface_s *ss = skin->surfaces[j];
        if (ss->shader && !strcmp(ss->shader->name, "*off")) {
            if (surfaceInfo_t *over = OverrideByName(mdxm, ghlInfo->mSlist, ss->name)) {
                // Clears M2SURFFLAG_NODESCENDANTS as well, so the skin hides this surface alone
                // and its children keep their own state.
                over->offFlags = (over->offFlags & ~M2SURFFLAG_SWITCH_BITS) | M2SURFFLAG_OFF;
            } else {
                int surf = FirstNamed(mdxm, ss->name);
                if (surf < 0) continue;
                int file = FileFlags(mdxm, surf);
                int flags = (file & ~M2SURFFLAG_SWITCH_BITS) | M2SURFFLAG_OFF;
                if (flags == file) continue;
                surfaceInfo_t entry;
                entry.offFlags = flags;
                entry.surfaceIndex = surf;
                ghlInfo->mSlist.push_back(entry);
            }
        } else {
            // A surface the file marks as off stays off even when the skin gives it a shader. For
            // the others, switching with 0 also undoes an "*off" from an earlier line of the same
            // skin.
            int surf = FirstNamed(mdxm, ss->name);
            if (surf >= 0 && !(FileFlags(mdxm, surf) & M2SURFFLAG_OFF))
                M2_SetSurfaceOnOff(ghlInfo, ghlInfo->mSlist, ss->name, 0);
        }
    }
}

// Marks with 1 each bone that the visible surfaces from surfaceNum down need. The caller must pass
// a zeroed list with one entry for each bone of mdxa.
void M2_ConstructUsedBoneList(int surfaceNum, int *boneUsedList, std::vector<surfaceInfo_t> &slist,
                              const model_s *mesh, const byte *mdxa) {
    const byte *mdxm = mesh->mdxm;
    const int numBones = Mdx_I32(mdxa, MDXA_OFS_NUMBONES);
    WalkHierarchy(mdxm, surfaceNum, [&](int s) {
        int flags = EffectiveFlags(mdxm, slist, s);
        // An off surface adds no bones, but its children are still visited unless
        // M2SURFFLAG_NODESCENDANTS is set too. The returned value tells WalkHierarchy whether to
        // descend.
        if (flags & M2SURFFLAG_OFF) return !(flags & M2SURFFLAG_NODESCENDANTS);
        int surf = M2_FindSurface(mesh, s, 0);
        int numRefs = Mdx_I32(mdxm, surf + MDXM_SURF_NUMBONEREFS);
        int refs = surf + Mdx_I32(mdxm, surf + MDXM_SURF_OFSBONEREFS);
        for (int r = 0; r < numRefs; r++) {
            int bone = Mdx_I32(mdxm, refs + 4 * r);
            if (bone < 0 || bone >= numBones) continue;
            boneUsedList[bone] = 1;
            int ofs = Mdxa_BoneOffset(mdxa, bone);
            int numChildren = Mdx_I32(mdxa, ofs + MDXA_SKEL_NUMCHILDREN);
            for (int c = 0; c < numChildren; c++) {
                int child = Mdx_I32(mdxa, ofs + MDXA_SKEL_CHILDREN + 4 * c);
                // Children with this flag bit are marked along with their parent, even if no
                // surface refers to them.
                if (Mdx_U32(mdxa, Mdxa_BoneOffset(mdxa, child) + MDXA_SKEL_FLAGS) & 0x1) boneUsedList[child] = 1;
            }
            // The climb can stop at a marked bone because its own ancestors were marked when it
            // was. A list that did not start zeroed would break this and leave ancestors out.
            for (int p = Mdxa_BoneParent(mdxa, bone); p != -1 && !boneUsedList[p]; p = Mdxa_BoneParent(mdxa, p))
                boneUsedList[p] = 1;
        }
        return true;
    });
}

// Mended: models bolted to a pruned bolt are freed and trimmed, but the
// handle object (held by the game module and the entity) is never
// destroyed; a parent number at or past the instance size is a broken link;
// the model count is re-read while entries go.
kboolean M2_SetRootSurface(CMorrow2Info_v &ghoul2, int modelIndex, const char *surfaceName) {
    CMorrow2Info *m = M2_ModelAt(ghoul2, modelIndex);
    const byte *mdxm = Mesh(m);
    if (!mdxm || !m->aHeader || !NumSurfaces(mdxm) || !surfaceName) return kfalse;
    int root = FirstNamed(mdxm, surfaceName);
    if (root < 0) return kfalse;
    // Setting the same root again prunes nothing, even if surfaces were switched since.
    if (root == m->mSurfaceRoot) return ktrue;
    m->mSurfaceRoot = root;
    const int numBones = Mdx_I32(m->aHeader, MDXA_OFS_NUMBONES);
    std::vector<int> activeSurfaces((size_t)NumSurfaces(mdxm), 0), activeBones((size_t)numBones, 0);
    WalkHierarchy(mdxm, root, [&](int s) {
        int flags = EffectiveFlags(mdxm, m->mSlist, s);
        if (!(flags & M2SURFFLAG_OFF)) {
            activeSurfaces[(size_t)s] = 1;
            return true;
        }
        return !(flags & M2SURFFLAG_NODESCENDANTS);
    });
    M2_ConstructUsedBoneList(root, activeBones.data(), m->mSlist, m->currentModel, m->aHeader);
    for (size_t i = 0; i < m->mSlist.size(); i++) {
        surfaceInfo_t &s = m->mSlist[i];
        if (s.surfaceIndex == -1) continue;
        // A generated surface lives or dies with the mesh surface it lies on, not with its own
        // index.
        int surf = (s.offFlags & M2SURFFLAG_GENERATED) ? (s.genPolySurface & 0xFFFF) : s.surfaceIndex;
        bool active = surf >= 0 && surf < (int)activeSurfaces.size() && activeSurfaces[(size_t)surf];
        // Removal may shorten the list from the end, so the loop reads size() each time and s must
        // not be used after this call. The remaining slots do not move, so i stays right.
        if (!active) M2_RemoveSurface(m->mSlist, (int)i);
    }
    M2_RemoveRedundantBoneOverrides(m->mBlist, activeBones.data(), numBones);
    // Runs after the surface list is pruned, since it is given that list, and before the loop
    // below, which looks for bolts that are gone.
    M2_RemoveRedundantBolts(m->mBltlist, m->mSlist, activeSurfaces.data(), activeBones.data());
    for (int i = 0; i < ghoul2.size(); i++) {
        CMorrow2Info &other = ghoul2[i];
        if (other.mModelindex == -1 || other.mModelBoltLink == -1) continue;
        // The link holds the parent model above the low ten bits and the bolt within them: 0x803
        // means bolt 3 of model 2.
        int parent = (other.mModelBoltLink >> 10) & 0x3FF, bolt = other.mModelBoltLink & 0x3FF;
        // The order matters: each size is tested before the index is used. A bolt with neither
        // bone nor surface counts as gone.
        bool broken = parent >= ghoul2.size() || bolt >= (int)ghoul2[parent].mBltlist.size() ||
                      (ghoul2[parent].mBltlist[(size_t)bolt].boneNumber == -1 &&
                       ghoul2[parent].mBltlist[(size_t)bolt].surfaceNumber == -1);
        if (!broken) continue;
        RemoveBoneCache(other.mBoneCache);
        other.mBoneCache = nullptr;
        other.mBlist.clear();
        // Emptying the bolts also breaks the links of models bolted to this one, so those later in
        // the list are freed in the same pass.
        other.mBltlist.clear();
        other.mSlist.clear();
        if (other.mGoreSetTag) DeleteGoreSet(other.mGoreSetTag);
        other.mGoreSetTag = 0;
        other.mModelindex = -1;
    }
    // Only freed models at the end are cut off. Those in the middle keep their place, because
    // links name their parent by position.
    int keep = ghoul2.size();
    while (keep > 0 && ghoul2[keep - 1].mModelindex == -1) keep--;
    if (keep > 0) ghoul2.resize(keep);  // an instance left without models keeps its slot and handle
    return ktrue;
}
