// The bone cache of one model: per skeleton bone the animation inputs and
// the evaluated matrix, computed lazily (parents first, once per
// construction stamp) from the skeleton's frames and the model's bone
// overrides. Skeleton construction, bone and bolt matrices, the animation
// clock.
//
// Threading: one thread; the caches are owned by their CMorrow2Info.
#pragma once

#include <vector>

#include "models/m2_instance.h"

struct SBoneCalc {
    int newFrame = 0;       // nextFrame
    int currentFrame = 0;   // baseFrame
    float backlerp = 0;     // weight of newFrame; currentFrame gets 1 - backlerp
    float blendFrame = 0;   // blendFromFrame
    int blendOldFrame = 0;  // blendFromNext
    bool blendMode = false;
    float blendLerp = 0;
};

struct CTransformBone {
    int touch = 0;        // evaluation stamp
    int touchRender = 0;
    mdxaBone_s boneMatrix = {};
    int parent = -1;
};

class CBoneCache {
public:
    CBoneCache(const model_s *amod, const byte *aheader);

    // Makes bone index current (its ancestors first).
    void EvalLow(int index);
    const mdxaBone_s &Eval(int index) {
        EvalLow(index);
        return mFinalBones[(size_t)index].boneMatrix;
    }
    int NumBones() const { return (int)mFinalBones.size(); }

    const byte *header;  // the MRA image
    const model_s *mod;  // the mesh record
    std::vector<SBoneCalc> mBones;
    std::vector<CTransformBone> mFinalBones;
    std::vector<CTransformBone> mSmoothBones;  // never produced on this server
    std::vector<boneInfo_t> *rootBoneList = nullptr;
    mdxaBone_s rootMatrix = {};
    int incomingTime = 0;
    int mCurrentTouch = 3;
    int mCurrentTouchRender = 0;
    int mLastTouch = 2;
    int mLastLastTouch = 1;
    bool mSmoothingActive = false;
    bool mUnsquash = false;
    float mSmoothFactor = 1.0f;
};

void RemoveBoneCache(CBoneCache *cache);
const mdxaBone_s &EvalBoneCache(int index, CBoneCache *cache);
void M2_TransformBone(int index, CBoneCache &cache);
// The animation clock of one override; may clear its animation flags when a
// non-looping, non-holding animation has run out (then the outputs stay).
void M2_TimingModel(boneInfo_t &bone, int currentTime, int numFramesInFile, int &currentFrame, int &newFrame,
                    float &lerp);
void M2_TransformMorrowBones(std::vector<boneInfo_t> &rootBoneList, const mdxaBone_s &rootMatrix,
                             CMorrow2Info &ghoul2, int time, bool smooth);
void M2_ConstructMorrowSkeleton(CMorrow2Info_v &ghoul2, int frameNum, bool checkForNewOrigin, const vec3_t scale);
void M2_GetBoltMatrixLow(CMorrow2Info &ghoul2, int boltNum, const vec3_t scale, mdxaBone_s &retMatrix);
void M2_GetBoneMatrixLow(CMorrow2Info &ghoul2, int boneNum, const vec3_t scale, mdxaBone_s &retMatrix,
                         mdxaBone_s *&retBasepose, mdxaBone_s *&retBaseposeInv);
// out = matrix x the bone's base pose, its translation scaled by the non-zero
// scale components and its three rotation rows normalised (m2_ik.cpp).
void M2_RagGetBoneBasePoseMatrixLow(CMorrow2Info &ghoul2, int boneNum, const mdxaBone_s &matrix, mdxaBone_s &out,
                                    const vec3_t scale);
// As M2_GetBoneMatrixLow for the bone's parent; returns the parent's
// number, or -1 (identity results) for a root or without a cache.
int M2_GetParentBoneMatrixLow(CMorrow2Info &ghoul2, int boneNum, const vec3_t scale, mdxaBone_s &retMatrix,
                              mdxaBone_s *&retBasepose, mdxaBone_s *&retBaseposeInv);
// The bone's base pose and its inverse, or identityMatrix for both without
// a cache. Choice: copied out (the image is read field by field), not
// pointers into the image.
void M2_GetBoneBasepose(CMorrow2Info &ghoul2, int boneNum, mdxaBone_s &basePose, mdxaBone_s &basePoseInv);
// True when the cache's render stamp equals the bone's (always so once a
// cache exists on this server); false without a cache.
bool M2_WasBoneRendered(CMorrow2Info &ghoul2, int boneNum);

// The older one-pass bolt path, offered and not called: every bolt's
// boltMatrix from a bone list computed beforehand (boneList[b] is bone b's
// final matrix), with the geometry of M2_GetBoltMatrixLow. M2_SetUpBolts
// does bone bolts, the surface bolts of the surfaces visible from the root
// (ProcessModelBoltSurfaces, M2_ProcessSurfaceBolt) and the generated-surface
// bolts. A bolt that cannot be answered gets identityMatrix.
void M2_SetUpBolts(CMorrow2Info &ghoul2, const std::vector<mdxaBone_s> &boneList);
void ProcessModelBoltSurfaces(CMorrow2Info &ghoul2, const std::vector<mdxaBone_s> &boneList, int surfaceNum);
void M2_ProcessSurfaceBolt(CMorrow2Info &ghoul2, const std::vector<mdxaBone_s> &boneList, int surfaceNum);
void M2_ProcessGeneratedSurfaceBolts(CMorrow2Info &ghoul2, const std::vector<mdxaBone_s> &boneList);

// A ring of scratch records handed out in turn; offered, nothing calls it.
#define RS_RECORDS 2048
#define RS_IDENT 7
struct RSRecord {
    int32_t ident;       // RS_IDENT when handed out
    byte cleared[16];    // zeroed when handed out
    byte unused[12];
};
static_assert(sizeof(RSRecord) == 32, "a scratch record is 32 bytes");
// The next record of the ring (its ident set, the 16 bytes after it zeroed).
RSRecord *AllocRS(void);

int M2_GetBoneDependents(CMorrow2Info &ghoul2, int boneNum, int *tempDependents, int maxDep);
bool M2_NeedsRecalc(CMorrow2Info *ghlInfo, int frameNum);
const byte *M2_GetModA(CMorrow2Info &ghoul2);
const char *M2_GetBoneNameFromSkel(CMorrow2Info &ghoul2, int boneNum);

// Skeleton image readers (on a checked image).
void Mdxa_BasePose(const byte *mdxa, int bone, mdxaBone_s *basePose, mdxaBone_s *basePoseInv);
inline int Mdxa_BoneParent(const byte *mdxa, int bone) {
    return Mdx_I32(mdxa, Mdxa_BoneOffset(mdxa, bone) + MDXA_SKEL_PARENT);
}
