// Bone override lists: entries per touched skeleton bone, free-slot reuse
// and trailing trim, angle overrides and animations (the bone cache reads
// them when it evaluates bones).
#include <cmath>

#include "models/m2_bonecache.h"
#include "models/m2_bones.h"

namespace {

// Mask for the angle override bits. The angle setters replace just these three bits in an entry's
// flags, so a running animation on the same bone is left alone.
#define BONEFLAG_ANGLE_BITS 0x7
#define BONEFLAG_OVERRIDE_ALL 0x80000000u  // bit 31: the new flags replace the old ones

// An entry counts as running while its play or loop bit is set. Start, end and speed of other
// entries are not reported or blended from.
bool Running(const boneInfo_t &b) { return (b.flags & (BONEFLAG_ANIM | BONEFLAG_ANIM_LOOP)) != 0; }

// Linear search through the skeleton's names, ignoring case. A null image or null name gives -1,
// and the add and find functions below rely on this instead of checking their arguments
// themselves.
int SkeletonBone(const byte *mdxa, const char *boneName) {
    if (!mdxa || !boneName) return -1;
    int numBones = Mdx_I32(mdxa, MDXA_OFS_NUMBONES);
    for (int b = 0; b < numBones; b++)
        if (!K_stricmp((const char *)mdxa + Mdxa_BoneOffset(mdxa, b) + MDXA_SKEL_NAME, boneName)) return b;
    return -1;
}

// An index is usable only if it lies inside the list and its slot is taken. Freed slots stay in
// the middle of the list with boneNumber -1, so a range check alone would let callers write into
// an unused entry.
bool ValidIndex(const std::vector<boneInfo_t> &blist, int index) {
    return index >= 0 && index < (int)blist.size() && blist[(size_t)index].boneNumber != -1;
}

// The MRA image of a registered mesh handle, or null.
const byte *SkeletonOfMesh(int meshHandle) {
    // The mesh names its skeleton by another model handle stored in its own header, so two lookups
    // are needed. Null comes back when either handle is not of the expected kind; M2_Add_Bone then
    // fails with -1.
    const model_s *mesh = R_GetModelByHandle(meshHandle);
    if (mesh->type != MOD_MDXM || !mesh->mdxm) return nullptr;
    const model_s *anim = R_GetModelByHandle(Mdx_I32(mesh->mdxm, MDXM_OFS_ANIMINDEX));
    return anim->type == MOD_MDXA ? anim->mdxa : nullptr;
}

}  // namespace

// Only capacity is reserved; the list stays empty and M2_Add_Bone creates entries as bones are
// touched. A list index is therefore not a skeleton bone number.
void M2_Init_Bone_List(std::vector<boneInfo_t> &blist, int numBones) {
    blist.clear();
    if (numBones > 0) blist.reserve((size_t)numBones);
}

// Turns the name into a skeleton bone number, then looks for the entry that carries it. The result
// is a list index; -1 means either that the skeleton has no such bone or that the bone has no
// entry yet.
int M2_Find_Bone(const byte *mdxa, std::vector<boneInfo_t> &blist, const char *boneName) {
    int bone = SkeletonBone(mdxa, boneName);
    if (bone < 0) return -1;
    for (size_t i = 0; i < blist.size(); i++)
        if (blist[i].boneNumber == bone) return (int)i;
    return -1;
}

// Searches by skeleton bone number, with no name lookup. Since freed slots carry -1, asking for -1
// yields the first free slot.
int M2_Find_Bone_In_List(std::vector<boneInfo_t> &blist, int boneNum) {
    for (size_t i = 0; i < blist.size(); i++)
        if (blist[i].boneNumber == boneNum) return (int)i;
    return -1;
}

// Returns the list index of an entry for the bone, taking a free slot if it meets one and growing
// the list otherwise. Growing may move the entries, so references into the list taken before this
// call must not be used after it.
int M2_Add_Bone(const byte *mdxa, std::vector<boneInfo_t> &blist, const char *boneName) {
    int bone = SkeletonBone(mdxa, boneName);
    if (bone < 0) return -1;
    for (size_t i = 0; i < blist.size(); i++) {
        if (blist[i].boneNumber == -1) {
            blist[i].boneNumber = bone;
            // A reused slot still holds the fields of its former bone. Clearing the flags switches
            // off the old overrides; the other fields keep their values until a setter writes
            // them.
            blist[i].flags = 0;
            return (int)i;
        }
        if (blist[i].boneNumber == bone) return (int)i;
    }
    boneInfo_t entry;
    entry.boneNumber = bone;
    blist.push_back(entry);
    return (int)blist.size() - 1;
}

// Frees an entry that no longer carries an override. The slot is marked with -1 and not erased, so
// the indices of the entries after it stay valid for callers that hold them.
kboolean M2_Remove_Bone_Index(std::vector<boneInfo_t> &blist, int index) {
    if (index < 0 || index >= (int)blist.size()) return kfalse;
    boneInfo_t &b = blist[(size_t)index];
    // Ragdoll entries are reported as handled but are neither freed nor changed.
    if (b.flags & BONEFLAG_RAGDOLL) return ktrue;
    // Remaining flags mean another override still needs the entry, so it is kept and kfalse is
    // returned. Callers that want to force removal must clear the flags first.
    if (b.flags) return kfalse;
    b.boneNumber = -1;
    // Only the free tail is cut off. With bone numbers 4, -1, 7, freeing index 2 leaves 4, -1, -1,
    // and the list shrinks to the single entry 4; freeing index 0 instead would keep the size at
    // three.
    size_t keep = blist.size();
    while (keep > 0 && blist[keep - 1].boneNumber == -1) keep--;
    blist.resize(keep);
    return ktrue;
}

kboolean M2_Remove_Bone(CMorrow2Info *ghlInfo, std::vector<boneInfo_t> &blist, const char *boneName) {
    int index = M2_Find_Bone(ghlInfo->aHeader, blist, boneName);
    if (index < 0) return kfalse;
    return M2_Remove_Bone_Index(blist, index);
}

// Frees the entries of bones that are not marked in activeBones, which must hold numBones values.
// Bones numbered numBones or above count as inactive.
void M2_RemoveRedundantBoneOverrides(std::vector<boneInfo_t> &blist, const int *activeBones, int numBones) {
    for (size_t i = 0; i < blist.size(); i++) {
        int bone = blist[i].boneNumber;
        if (bone == -1 || (bone < numBones && activeBones[bone])) continue;
        // M2_Remove_Bone_Index refuses entries with flags and passes over ragdoll ones, so the
        // flags are wiped first; this drops every kind of override. The call may shorten the list,
        // which is why the loop reads size() again on each pass.
        blist[i].flags = 0;
        M2_Remove_Bone_Index(blist, (int)i);
    }
}

// Clears the given bits, then tries to free the entry. The result comes from the removal: kfalse
// can mean that the bits were cleared but other flags keep the entry alive.
kboolean M2_Stop_Bone_Index(std::vector<boneInfo_t> &blist, int index, uint32_t flags) {
    if (!ValidIndex(blist, index)) return kfalse;
    blist[(size_t)index].flags &= ~flags;
    return M2_Remove_Bone_Index(blist, index);
}

kboolean M2_Stop_Bone_Anim_Index(std::vector<boneInfo_t> &blist, int index) {
    return M2_Stop_Bone_Index(blist, index, BONEFLAG_ANIM_BITS);
}

kboolean M2_Stop_Bone_Angles_Index(std::vector<boneInfo_t> &blist, int index) {
    return M2_Stop_Bone_Index(blist, index, BONEFLAG_ANGLE_BITS);
}

kboolean M2_Stop_Bone_Anim(const byte *mdxa, std::vector<boneInfo_t> &blist, const char *boneName) {
    // A name that is not found becomes index -1, which ValidIndex rejects further down, so no
    // separate check is needed here.
    return M2_Stop_Bone_Anim_Index(blist, M2_Find_Bone(mdxa, blist, boneName));
}

kboolean M2_Stop_Bone_Angles(const byte *mdxa, std::vector<boneInfo_t> &blist, const char *boneName) {
    return M2_Stop_Bone_Angles_Index(blist, M2_Find_Bone(mdxa, blist, boneName));
}

// Builds the override matrix of an entry from three angles and three axis selectors in the range 1
// to 6. The index is not checked, so callers must validate it. mdxa is read only when a
// premultiply or postmultiply flag is set; without them it may be null.
void M2_Generate_Matrix(const byte *mdxa, std::vector<boneInfo_t> &blist, int index, const float *angles, int flags,
                        int yaw, int pitch, int roll) {
    boneInfo_t &b = blist[(size_t)index];
    if (!(flags & (BONEFLAG_ANGLES_PREMULT | BONEFLAG_ANGLES_POSTMULT))) {
        vec3_t a = {angles[0], angles[1], angles[2]};
        if (pitch == ORIENT_POSITIVE_Y) a[0] += 180.0f;
        mdxaBone_s r;
        Create_Matrix(a, &r);
        // The selectors say which axis each column stands for. The matrix starts at zero and each
        // column receives a single 1 or -1, so multiplying by it reorders and flips the axes of
        // the rotation.
        mdxaBone_s axes = {};
        auto column = [&](int c, int e) {
            // Maps a selector to the row that gets the entry: selector 3 sets row 1, selector 5
            // sets row 2. Selectors outside 1 to 6 leave their column at zero.
            static const int row[7] = {-1, 0, 2, 1, 0, 2, 1};
            if (e < 1 || e > 6) return;
            axes.matrix[row[e]][c] = e >= ORIENT_NEGATIVE_X ? -1.0f : 1.0f;
        };
        column(0, roll);
        column(1, pitch);
        column(2, yaw);
        Multiply_3x4Matrix(&b.matrix, &r, &axes);
    } else {
        // Euler angles from the three selectors (yaw from E1, pitch from E2, roll from E3).
        auto pick = [&](int e, const float add[7]) {
            // Picks the input angle for a selector and adds its half turn, if it has one. For
            // example yaw selector 4 gives angles[2] + 180, while pitch selector 3 gives angles[0]
            // + 180. An invalid selector contributes 0.
            static const int source[7] = {-1, 2, 1, 0, 2, 1, 0};
            return e < 1 || e > 6 ? 0.0f : angles[source[e]] + add[e];
        };
        static const float yawAdd[7] = {0, 0, 0, 0, 180, 180, 0};
        static const float pitchAdd[7] = {0, 180, 0, 180, 0, 0, 0};
        static const float rollAdd[7] = {0, 0, 180, 180, 0, 0, 0};
        // The vector is ordered pitch, yaw, roll for Create_Matrix, although the selectors arrive
        // as yaw, pitch, roll.
        vec3_t e = {pick(pitch, pitchAdd), pick(yaw, yawAdd), pick(roll, rollAdd)};
        mdxaBone_s rot, basePose, basePoseInv, temp;
        Create_Matrix(e, &rot);
        Mdxa_BasePose(mdxa, b.boneNumber, &basePose, &basePoseInv);
        // The rotation is placed between the bone's base pose and the inverse of that pose, so the
        // angles act in the bone's own base frame.
        Multiply_3x4Matrix(&temp, &basePose, &rot);
        Multiply_3x4Matrix(&b.matrix, &temp, &basePoseInv);
    }
    b.newMatrix = b.matrix;
}

kboolean M2_Set_Bone_Angles_Index(std::vector<boneInfo_t> &blist, int index, const float *angles, int flags, int yaw,
                                  int pitch, int roll, int, int, int blendTime, int currentTime) {
    // Works on an existing entry only and never adds one. The two unnamed parameters are ignored.
    if (!ValidIndex(blist, index)) return kfalse;
    boneInfo_t &b = blist[(size_t)index];
    if (b.flags & BONEFLAG_RAGDOLL) return ktrue;
    // Premultiply and postmultiply need the base pose from the skeleton image, which this function
    // does not receive. Refusing them here is what makes the null image passed to
    // M2_Generate_Matrix below acceptable.
    if (flags & (BONEFLAG_ANGLES_PREMULT | BONEFLAG_ANGLES_POSTMULT)) return kfalse;
    b.boneBlendStart = currentTime;
    b.flags = (b.flags & ~(uint32_t)BONEFLAG_ANGLE_BITS) | ((uint32_t)flags & BONEFLAG_ANGLE_BITS);
    b.boneBlendTime = blendTime;
    M2_Generate_Matrix(nullptr, blist, index, angles, flags, yaw, pitch, roll);
    return ktrue;
}

kboolean M2_Set_Bone_Angles(CMorrow2Info *ghlInfo, std::vector<boneInfo_t> &blist, const char *boneName,
                            const float *angles, int flags, int up, int left, int forward, int blendTime,
                            int currentTime) {
    // Unlike the index version, this one adds the bone if needed and has the skeleton image at
    // hand, so all angle modes are accepted.
    int index = M2_Add_Bone(ghlInfo->aHeader, blist, boneName);
    if (index < 0) return kfalse;
    boneInfo_t &b = blist[(size_t)index];
    // Ragdoll owns the bone: the call reports success but leaves matrix, flags and blend times
    // untouched.
    if (b.flags & BONEFLAG_RAGDOLL) return ktrue;
    b.boneBlendStart = currentTime;
    b.flags = (b.flags & ~(uint32_t)BONEFLAG_ANGLE_BITS) | ((uint32_t)flags & BONEFLAG_ANGLE_BITS);
    b.boneBlendTime = blendTime;
    M2_Generate_Matrix(ghlInfo->aHeader, blist, index, angles, flags, up, left, forward);
    return ktrue;
}

kboolean M2_Set_Bone_Angles_Matrix_Index(std::vector<boneInfo_t> &blist, int index, const mdxaBone_s &matrix,
                                         int flags, int blendTime, int currentTime) {
    // Same rules as for angles, but the finished matrix is stored as given, so no skeleton image
    // and no axis selectors are needed.
    if (!ValidIndex(blist, index)) return kfalse;
    boneInfo_t &b = blist[(size_t)index];
    if (b.flags & BONEFLAG_RAGDOLL) return ktrue;
    b.flags = (b.flags & ~(uint32_t)BONEFLAG_ANGLE_BITS) | ((uint32_t)flags & BONEFLAG_ANGLE_BITS);
    b.boneBlendStart = currentTime;
    b.boneBlendTime = blendTime;
    b.matrix = b.newMatrix = matrix;
    return ktrue;
}

kboolean M2_Set_Bone_Angles_Matrix(const char *fileName, std::vector<boneInfo_t> &blist, const char *boneName,
                                   const mdxaBone_s &matrix, int flags, int meshHandle) {
    // A non-empty file name takes precedence over the mesh handle. If no skeleton can be reached
    // through either, the image is null and M2_Add_Bone makes the call fail.
    const byte *mdxa = SkeletonOfMesh(fileName && fileName[0] ? RE_RegisterServerModel(fileName) : meshHandle);
    int index = M2_Add_Bone(mdxa, blist, boneName);
    if (index < 0) return kfalse;
    boneInfo_t &b = blist[(size_t)index];
    if (b.flags & BONEFLAG_RAGDOLL) return ktrue;
    b.flags = (b.flags & ~(uint32_t)BONEFLAG_ANGLE_BITS) | ((uint32_t)flags & BONEFLAG_ANGLE_BITS);
    // This variant takes no blend arguments, so the entry's blend start and blend time keep their
    // earlier values.
    b.matrix = b.newMatrix = matrix;
    return ktrue;
}

int M2_Find_Skeleton_Bone(const byte *mdxa, const char *boneName) { return SkeletonBone(mdxa, boneName); }

// Mended: with rate 0 a set frame cannot be reached by time; the start time
// is the current time (the quotient would be infinite).
int M2_SetFrameStartTime(int currentTime, float setFrame, int startFrame, float animSpeed) {
    if (setFrame == -1.0f || animSpeed == 0.0f) return currentTime;
    float diff = setFrame - (float)startFrame;
    // A frame lasts 50 time units at speed 1. With current time 1000, frame 14 wanted, start frame
    // 10 and speed 2, the offset is 4 * 50 / 2 = 100, so the start is 900; at time 1000 that plays
    // 10 + (100 / 50) * 2 = 14.
    double offset = (double)diff * 50.0 / (double)animSpeed;
    double t = (double)currentTime - offset;
    // A tiny speed can push the result beyond the int range, where the conversion is undefined, so
    // it is limited while still a double.
    return t >= 2147483647.0 ? 0x7FFFFFFF : t <= -2147483648.0 ? (int)0x80000000 : (int)t;
}

// Starts an animation on an existing entry. The old animation's fields are needed to work out the
// pose to blend from, so they must not be overwritten before the blend part is done.
kboolean M2_Set_Bone_Anim_Index(std::vector<boneInfo_t> &blist, int index, int startFrame, int endFrame, int flags,
                                float animSpeed, int currentTime, float setFrame, int blendTime, int numFrames) {
    if (!ValidIndex(blist, index)) return kfalse;
    boneInfo_t &b = blist[(size_t)index];
    if (b.flags & BONEFLAG_RAGDOLL) return ktrue;
    b.flags |= BONEFLAG_ANIM_CHANGED;
    uint32_t newFlags = (uint32_t)flags;
    if ((newFlags & BONEFLAG_ANIM_BLEND) && Running(b)) {
        int base = 0, next = 0;
        float weight = 0;
        M2_TimingModel(b, currentTime, numFrames, base, next, weight);
        float f = (float)base + weight;
        // A second change at the same moment keeps the blend frames already captured and only
        // takes the new duration. Capturing again would take them from the animation that was set
        // an instant ago.
        if (currentTime == b.blendStart) {
            b.blendTime = blendTime;
        } else {
            const bool loop = (b.flags & BONEFLAG_ANIM_LOOP) != 0;
            bool skipNext = false;
            // Stores the frame pair the blend starts from. Playing forward at 7.4 keeps 7.4 and 8;
            // playing backward keeps 7 and 7.
            if (b.animSpeed < 0.0f) {
                b.blendFrame = floorf(f);
                b.blendLerpFrame = (int)floorf(f);
            } else {
                b.blendFrame = f;
                b.blendLerpFrame = (int)(f + 1.0f);
            }
            // Keeps the captured frame inside the old range. With end frame 20, a position of 20
            // becomes 19, or the start frame if the old animation loops.
            if (f >= (float)b.endFrame) {
                b.blendFrame = (float)(loop ? b.startFrame : b.endFrame - 1);
                if (b.endFrame < 1) {
                    b.blendLerpFrame = 0;
                    skipNext = true;
                }
            }
            // The following frame wraps or stops as well: at 19.4 with end frame 20 the next would
            // be 20, so it becomes the start frame in a loop and 19 otherwise. An end frame below
            // 1 has no frame before it, hence the 0.
            if (!skipNext && (int)(f + 1.0f) >= b.endFrame)
                b.blendLerpFrame = loop ? b.startFrame : b.endFrame < 1 ? 0 : b.endFrame - 1;
            b.blendStart = currentTime;
            b.blendTime = blendTime;
        }
    } else if (newFlags & BONEFLAG_ANIM_BLEND) {
        // A blend was requested but nothing is running, so there is no pose to blend from. The
        // blend bit is removed and the animation starts directly.
        b.blendFrame = 0;
        b.blendLerpFrame = 0;
        b.blendTime = 0;
        newFlags &= ~(uint32_t)BONEFLAG_ANIM_BLEND;
    } else {
        b.blendFrame = 0;
        b.blendLerpFrame = 0;
        b.blendTime = 0;
        b.blendStart = 0;
    }
    b.animSpeed = animSpeed;
    b.endFrame = endFrame;
    b.startFrame = startFrame;
    // Setting an animation also ends a pause.
    b.pauseTime = 0;
    int startTime = M2_SetFrameStartTime(currentTime, setFrame, startFrame, animSpeed);
    b.startTime = startTime;
    b.animSetTime = startTime;
    // Normally only the animation bits are replaced and angle overrides survive. With bit 31 set
    // in the new flags, nothing of the old flags is kept.
    uint32_t kept = (newFlags & BONEFLAG_OVERRIDE_ALL) ? 0 : (b.flags & ~(uint32_t)BONEFLAG_ANIM_BITS);
    b.flags = kept | newFlags | BONEFLAG_ANIM_CHANGED;
    return ktrue;
}

kboolean M2_Set_Bone_Anim(CMorrow2Info *ghlInfo, std::vector<boneInfo_t> &blist, const char *boneName,
                          int startFrame, int endFrame, int flags, float animSpeed, int currentTime, float setFrame,
                          int blendTime) {
    int index = M2_Add_Bone(ghlInfo->aHeader, blist, boneName);
    if (index < 0) return kfalse;
    if (blist[(size_t)index].flags & BONEFLAG_RAGDOLL) return ktrue;
    // The header can be read here because M2_Add_Bone has already failed for a null image.
    return M2_Set_Bone_Anim_Index(blist, index, startFrame, endFrame, flags, animSpeed, currentTime, setFrame,
                                  blendTime, Mdx_I32(ghlInfo->aHeader, MDXA_OFS_NUMFRAMES));
}

// Reports the current frame, fractional part included, together with the stored range, flags and
// speed. If the entry is unusable or not running, the outputs get fixed defaults (range 0 to 1,
// frame, flags and speed 0) and the result is kfalse, so the pointers must not be null in either
// case.
kboolean M2_Get_Bone_Anim_Index(std::vector<boneInfo_t> &blist, int index, int currentTime, float *currentFrame,
                                int *startFrame, int *endFrame, int *flags, float *animSpeed, int numFrames) {
    if (ValidIndex(blist, index) && Running(blist[(size_t)index])) {
        boneInfo_t &b = blist[(size_t)index];
        int base = 0, next = 0;
        float weight = 0;
        M2_TimingModel(b, currentTime, numFrames, base, next, weight);
        *currentFrame = (float)base + weight;
        *startFrame = b.startFrame;
        *endFrame = b.endFrame;
        *flags = (int)b.flags;
        *animSpeed = b.animSpeed;
        return ktrue;
    }
    *startFrame = 0;
    *endFrame = 1;
    *currentFrame = 0.0f;
    *flags = 0;
    *animSpeed = 0.0f;
    return kfalse;
}

kboolean M2_Get_Bone_Anim(CMorrow2Info *ghlInfo, std::vector<boneInfo_t> &blist, const char *boneName,
                          int currentTime, float *currentFrame, int *startFrame, int *endFrame, int *flags,
                          float *animSpeed) {
    int index = M2_Find_Bone(ghlInfo->aHeader, blist, boneName);
    // A query can therefore add an entry to the list. Only when the skeleton has no such bone does
    // the function return with the outputs unwritten.
    if (index < 0) index = M2_Add_Bone(ghlInfo->aHeader, blist, boneName);
    if (index < 0) return kfalse;
    return M2_Get_Bone_Anim_Index(blist, index, currentTime, currentFrame, startFrame, endFrame, flags, animSpeed,
                                  Mdx_I32(ghlInfo->aHeader, MDXA_OFS_NUMFRAMES));
}

kboolean M2_Get_Bone_Anim_Range(CMorrow2Info *ghlInfo, std::vector<boneInfo_t> &blist, const char *boneName,
                                int *startFrame, int *endFrame) {
    int index = M2_Find_Bone(ghlInfo->aHeader, blist, boneName);
    // Returns the range without evaluating the clock. On kfalse the outputs are left as they were.
    if (index < 0 || !Running(blist[(size_t)index])) return kfalse;
    *startFrame = blist[(size_t)index].startFrame;
    *endFrame = blist[(size_t)index].endFrame;
    return ktrue;
}

kboolean M2_IsPaused(const byte *mdxa, std::vector<boneInfo_t> &blist, const char *boneName) {
    int index = M2_Find_Bone(mdxa, blist, boneName);
    // A pauseTime of 0 stands for not paused; any other value is the moment the pause began.
    return index >= 0 && blist[(size_t)index].pauseTime ? ktrue : kfalse;
}

// A toggle: the first call records the time, the next one resumes. A bone without an entry gives
// kfalse.
kboolean M2_Pause_Bone_Anim(CMorrow2Info *ghlInfo, std::vector<boneInfo_t> &blist, const char *boneName,
                            int currentTime) {
    int index = M2_Find_Bone(ghlInfo->aHeader, blist, boneName);
    if (index < 0) return kfalse;
    boneInfo_t &b = blist[(size_t)index];
    if (!b.pauseTime) {
        b.pauseTime = currentTime;
        return ktrue;
    }
    // To resume, the current frame is read while pauseTime is still set, and the same animation is
    // set again with that frame at currentTime. The start time is thereby recomputed and playback
    // goes on from that frame instead of jumping by the length of the pause.
    if (!(b.flags & BONEFLAG_RAGDOLL)) {
        float frame;
        int start, end, flags;
        float speed;
        M2_Get_Bone_Anim(ghlInfo, blist, boneName, currentTime, &frame, &start, &end, &flags, &speed);
        M2_Set_Bone_Anim(ghlInfo, blist, boneName, start, end, flags, speed, currentTime, frame, 0);
    }
    // Also clears the pause for ragdoll entries, which skip the block above. The entry is indexed
    // again because the calls in between work on the list itself.
    blist[(size_t)index].pauseTime = 0;
    return ktrue;
}

void M2_Animate_Bone_List(CMorrow2Info_v &ghoul2, int currentTime, int modelIndex) {
    CMorrow2Info *m = M2_ModelAt(ghoul2, modelIndex);
    if (!m) return;
    std::vector<boneInfo_t> &blist = m->mBlist;
    for (size_t i = 0; i < blist.size(); i++) {
        boneInfo_t &b = blist[i];
        if (b.boneNumber == -1 || !(b.flags & (BONEFLAG_ANIM | BONEFLAG_ANIM_LOOP))) continue;
        const int s = b.startFrame, e = b.endFrame, n = e - s;
        const float v = b.animSpeed;
        if (n == 0 || v == 0.0f) continue;  // a still frame never runs out
        // A paused entry is judged by the time it was paused, so it does not run out while
        // standing still.
        int t = b.pauseTime ? b.pauseTime : currentTime;
        float time = (float)(t - b.startTime) / 50.0f;
        if (time < 0.0f) time = 0.0f;
        float f = (float)s + time * v;
        // Forward play ends after the last frame, e - 1; backward play ends before e + 1. For 10
        // to 20 at speed 1 this is true once f exceeds 19.
        const bool pastEnd = v > 0.0f ? f > (float)(e - 1) : f < (float)(e + 1);
        if (!pastEnd) continue;
        if (!(b.flags & BONEFLAG_ANIM_LOOP)) {
            if ((b.flags & BONEFLAG_ANIM) && (b.flags & BONEFLAG_ANIM_HOLD)) continue;
            // Freed unless another override (angles, ragdoll) keeps it; the
            // changed-pose bit alone does not.
            b.flags &= ~(uint32_t)BONEFLAG_ANIM_BITS;
            if ((b.flags & ~(uint32_t)BONEFLAG_ANIM_CHANGED) == 0) {
                // Any flag left, even the changed-pose bit, would make the removal refuse the
                // entry.
                b.flags = 0;
                M2_Remove_Bone_Index(blist, (int)i);  // may trim the list
            }
            // After the removal b may refer to an entry that was trimmed away, so nothing may
            // touch it before the next pass.
            continue;
        }
        // Counts the completed loops. With range 10 to 20, speed 1 and f = 33 this gives 2, and
        // the start moves forward by 2 * 10 * 50 = 1000, so the frame becomes 13. Backward play
        // works too, since n and v are then both negative and the shift stays positive.
        double loops = floor((double)(f - (float)s) / (double)n);
        // Between frame e - 1 and e a forward loop is already past its last frame but has not
        // completed a round, so the start time stays.
        if (loops < 1.0) continue;
        double shift = loops * (double)n * 50.0 / (double)v;
        double start = (double)b.startTime + shift;
        if (start > (double)currentTime) start = (double)currentTime;
        b.startTime = b.animSetTime = (int)start;
    }
}
