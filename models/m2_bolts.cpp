// Bolts: reference-counted attachment points on bones, mesh surfaces and
// generated surfaces; indexes in use never move, only trailing free entries
// are trimmed.
#include "models/m2_instance.h"

namespace {

bool IsFree(const boltInfo_t &b) { return b.boneNumber == -1 && b.surfaceNumber == -1; }

// The entry keyed by (bone or surface) value, else the first free one, else
// a new one at the end; fill sets the fields of a newly taken entry.
template <typename Match, typename Fill>
int TakeBolt(std::vector<boltInfo_t> &bltlist, Match match, Fill fill) {
    for (size_t i = 0; i < bltlist.size(); i++)
        if (match(bltlist[i])) {
            bltlist[i].useCount++;
            return (int)i;
        }
    for (size_t i = 0; i < bltlist.size(); i++)
        if (IsFree(bltlist[i])) {
            fill(bltlist[i]);
            bltlist[i].useCount = 1;
            return (int)i;
        }
    boltInfo_t b;  // an appended entry: zero matrix, both numbers -1
    b.boltMatrix = mdxaBone_s{};
    fill(b);
    b.useCount = 1;
    bltlist.push_back(b);
    return (int)bltlist.size() - 1;
}

}  // namespace

int M2_Add_Bolt(CMorrow2Info *ghlInfo, std::vector<boltInfo_t> &bltlist, std::vector<surfaceInfo_t> &,
                const char *boneName) {
    if (!boneName) return -1;
    int flags;
    int surf = M2_IsSurfaceLegal(ghlInfo->currentModel, boneName, &flags);
    if (surf != -1)
        return TakeBolt(
            bltlist, [&](const boltInfo_t &b) { return b.surfaceNumber == surf; },
            [&](boltInfo_t &b) {
                b.surfaceNumber = surf;
                b.surfaceType = 0;
            });
    const byte *mdxa = ghlInfo->aHeader;
    if (!mdxa) return -1;
    int numBones = Mdx_I32(mdxa, MDXA_OFS_NUMBONES), bone = -1;
    for (int b = 0; b < numBones && bone < 0; b++)
        if (!K_stricmp((const char *)mdxa + Mdxa_BoneOffset(mdxa, b) + MDXA_SKEL_NAME, boneName)) bone = b;
    if (bone < 0) return -1;
    return TakeBolt(
        bltlist, [&](const boltInfo_t &b) { return b.boneNumber == bone; },
        [&](boltInfo_t &b) {
            b.boneNumber = bone;
            b.surfaceType = 0;
        });
}

int M2_Add_Bolt_Surf_Num(CMorrow2Info *, std::vector<boltInfo_t> &bltlist, std::vector<surfaceInfo_t> &slist,
                         int surfNum) {
    if (surfNum < 0 || surfNum >= (int)slist.size()) return -1;
    return TakeBolt(
        bltlist, [&](const boltInfo_t &b) { return b.surfaceNumber == surfNum; },
        [&](boltInfo_t &b) {
            b.surfaceNumber = surfNum;
            b.surfaceType = M2SURFFLAG_GENERATED;
        });
}

// Mended: an index outside the list is refused.
kboolean M2_Remove_Bolt(std::vector<boltInfo_t> &bltlist, int index) {
    if (index < 0 || index >= (int)bltlist.size()) return kfalse;
    boltInfo_t &b = bltlist[(size_t)index];
    if (b.useCount-- != 1) return ktrue;
    b.boneNumber = b.surfaceNumber = -1;
    if (IsFree(bltlist.back())) {
        size_t keep = bltlist.size();
        while (keep > 0 && IsFree(bltlist[keep - 1])) keep--;
        bltlist.resize(keep);
    }
    return ktrue;
}

void M2_Init_Bolt_List(std::vector<boltInfo_t> &bltlist) { bltlist.clear(); }

int M2_Find_Bolt_Surface_Num(std::vector<boltInfo_t> &bltlist, int surfaceNum, int flags) {
    for (size_t i = 0; i < bltlist.size(); i++)
        if (bltlist[i].surfaceNumber != -1 && bltlist[i].surfaceNumber == surfaceNum &&
            (bltlist[i].surfaceType & flags) == flags)
            return (int)i;
    return -1;
}

int M2_Find_Bolt_Bone_Num(std::vector<boltInfo_t> &bltlist, int boneNum) {
    for (size_t i = 0; i < bltlist.size(); i++)
        if (bltlist[i].boneNumber != -1 && bltlist[i].boneNumber == boneNum) return (int)i;
    return -1;
}

void M2_RemoveRedundantBolts(std::vector<boltInfo_t> &bltlist, std::vector<surfaceInfo_t> &slist,
                             const int *activeSurfaces, const int *activeBones) {
    for (size_t i = 0; i < bltlist.size(); i++) {
        boltInfo_t &b = bltlist[i];
        bool remove = false;
        if (b.surfaceNumber == -1) {
            remove = b.boneNumber != -1 && !activeBones[b.boneNumber];
        } else if (b.surfaceType && !M2_FindOverrideSurface(b.surfaceNumber, slist)) {
            remove = true;
        } else if (!b.surfaceType || b.surfaceNumber < M2_GENERATED_SURFACE) {
            // Generated-surface bolts with their override are kept: their
            // number is an override slot, not a hierarchy index.
            remove = !b.surfaceType && !activeSurfaces[b.surfaceNumber];
        }
        if (remove) {
            b.useCount = 1;
            M2_Remove_Bolt(bltlist, (int)i);
        }
    }
}
