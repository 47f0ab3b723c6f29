// Inverse kinematics, and the set-up steps it shares with ragdoll: taking
// bones over, the solver arrays, current positions, and the gradient solve
// that turns IK joints so that their effector dependents move toward their
// goals.
#include <cmath>

#include "common/k_math.h"
#include "models/m2_bones.h"
#include "models/m2_ragdoll.h"

namespace {

// M2_Animate_Bone_List_Rag repeats position, direction and solve this many times in one call; each
// pass starts from the overrides the pass before it wrote.
#define IK_PASSES 12
// The finite-difference step of M2_JointGradient. The gradient is not divided by it, so changing
// it also rescales the step sizes in M2_IKSolve.
#define IK_JACOBIAN_DEGREES 0.5f

// The true identity. The shared identityMatrix is a quarter turn about Z and would not give a
// neutral override.
const mdxaBone_s unitMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

// The radius goes into the bone entry, and from there M2_RagDollSetup copies it to the effector.
struct BodyBone {
    const char *name;
    float radius;
};
// The bones M2_InitIK takes over. M2_Add_Rag_Bone refuses a name whose bone number is negative or
// too high, and that row is then skipped.
const BodyBone ikBodyBones[] = {
    {"rhand", 6},    {"lhand", 6},    {"rtibia", 4},   {"ltibia", 4},    {"rtalus", 4},     {"ltalus", 4},
    {"rradiusX", 6}, {"lradiusX", 6}, {"rfemurX", 10}, {"lfemurX", 10}, {"ceyebrow", 10},
};

void VecZero(vec3_t v) { v[0] = v[1] = v[2] = 0.0f; }
void VecCopy(const float *a, vec3_t out) { out[0] = a[0], out[1] = a[1], out[2] = a[2]; }

// Model 0 of a valid instance, revalidated; null otherwise.
CMorrow2Info *ModelZero(CMorrow2Info_v &ghoul2) {
    // The size is checked first because operator[] does no checking of its own.
    if (!ghoul2.IsValid() || ghoul2.size() < 1) return nullptr;
    CMorrow2Info &m = ghoul2[0];
    if (m.mModelindex == -1 || !M2_SetupModelPointers(&m) || !m.aHeader || !m.animModel) return nullptr;
    return &m;
}

// The one-time initialisation of a bone that ragdoll or IK takes over.
void InitRagBone(boneInfo_t &b, uint32_t ragFlags) {
    // All three matrices start neutral, so the bone has no extra turn until M2_ApplyJointAngles
    // writes one.
    b.ragOverrideMatrix = b.matrix = b.newMatrix = unitMatrix;
    VecZero(b.ragReserved232);
    VecZero(b.ragReserved244);
    VecZero(b.effectorVelocity);
    VecZero(b.lastEffectorPos);
    VecZero(b.lastShotDir);
    VecZero(b.rootOffset);
    b.ragReserved156 = 0;
    b.ragReserved284 = 0;
    b.ragReserved300 = 0;
    // Copied from ragStartTime, so callers must set that field before calling.
    b.settleTimer = b.ragStartTime;
    b.settleTimer2 = 0;
    b.ragFlags = ragFlags;
}

// Leaves the process-wide world matrix set to this placement, then rebuilds the skeleton of the
// whole instance.
void ConstructAt(CMorrow2Info_v &ghoul2, int time, const vec3_t angles, const vec3_t origin, const vec3_t scale) {
    M2_GenerateWorldMatrix(angles, origin);
    M2_ConstructMorrowSkeleton(ghoul2, time, false, scale);
}

}  // namespace

// Returns a slot in mBlist, not a bone number, or -1. A new entry may move the list, so references
// into mBlist taken before the call must be taken again.
int M2_Add_Rag_Bone(CMorrow2Info &ghoul2, const char *boneName) {
    int bone = M2_Find_Skeleton_Bone(ghoul2.aHeader, boneName);
    // M2_RagDollSetup indexes its tables by bone number, so higher bones never get an entry
    // through here.
    if (bone < 0 || bone >= MAX_RAG_BONES) return -1;
    return M2_Add_Bone(ghoul2.aHeader, ghoul2.mBlist, boneName);
}

int M2_Find_Bone_Rag(CMorrow2Info &ghoul2, std::vector<boneInfo_t> &blist, const char *boneName) {
    return M2_Find_Bone(ghoul2.aHeader, blist, boneName);
}

// Records where the bone stands now as its start pose. The skeleton must already be built at the
// wanted placement, as M2_SetBoneIKState does with ConstructAt.
void M2_Set_Bone_Rag(CMorrow2Info &ghoul2, const char *boneName, const vec3_t scale, const vec3_t origin) {
    int index = M2_Add_Rag_Bone(ghoul2, boneName);
    if (index < 0) return;
    boneInfo_t &b = ghoul2.mBlist[(size_t)index];
    VecCopy(origin, b.refOrigin);
    mdxaBone_s *basePose, *basePoseInv;
    M2_GetBoneMatrixLow(ghoul2, b.boneNumber, scale, b.startMatrix, basePose, basePoseInv);
    // Column 3 of a bone matrix is its translation.
    for (int r = 0; r < 3; r++) b.startOrigin[r] = b.startMatrix.matrix[r][3];
}

// Hands a bone to the solver. Limits, radius, weight and timers are renewed on every call; the
// angles and ragFlags only while ragFrameStamp is 0.
void M2_Set_Bone_Angles_Rag(CMorrow2Info &ghoul2, const char *boneName, uint32_t ragFlags, float radius,
                            const float *minAngles, const float *maxAngles, int blendTime) {
    int index = M2_Add_Rag_Bone(ghoul2, boneName);
    if (index < 0) return;
    boneInfo_t &b = ghoul2.mBlist[(size_t)index];
    b.flags &= ~(uint32_t)(BONEFLAG_ANGLES_PREMULT | BONEFLAG_ANGLES_POSTMULT | BONEFLAG_ANGLES_REPLACE);
    // Chooses how the angles combine. JOINT with POSTMULT gives ANGLES_POSTMULT, JOINT with ROOT
    // but no POSTMULT gives ANGLES_PREMULT, and JOINT alone or no JOINT gives neither.
    if (!(ragFlags & RAGFLAG_JOINT) || !(ragFlags & (RAGFLAG_POSTMULT | RAGFLAG_ROOT)))
        b.flags |= BONEFLAG_RAGDOLL;
    else if (ragFlags & RAGFLAG_POSTMULT)
        b.flags |= BONEFLAG_RAGDOLL | BONEFLAG_ANGLES_POSTMULT;
    else
        b.flags |= BONEFLAG_RAGDOLL | BONEFLAG_ANGLES_PREMULT;
    b.weight = 1.0f;
    b.gravityFactor = 0.0f;
    b.radius = radius;
    b.ragStartTime = b.boneBlendStart = M2API_GetTime(0);
    b.boneBlendTime = blendTime;
    VecZero(b.settleVelocity);
    b.solidCount = 0;
    b.settled = b.snapped = 0;
    b.parentEffector = -1;
    b.pelvisYawOffset = 0.0f;
    b.gradientSpeed = 0.0f;
    VecZero(b.goalSpot);
    b.hasGoalSpot = 0;
    // M2_RagGetAnimMatrix brings each frame into the skeleton's range before comparing, so -1
    // matches none and the matrix is computed anew.
    b.animFrameMatrixFrame = -1;
    if (minAngles && maxAngles) {
        VecCopy(minAngles, b.minAngles);
        VecCopy(maxAngles, b.maxAngles);
    } else {
        // Without both limit arrays the limits close on the present angles. If those are all zero,
        // M2_HasAngleLimits reads them as no limits.
        VecCopy(b.currentAngles, b.minAngles);
        VecCopy(b.currentAngles, b.maxAngles);
    }
    // A stamped bone is already in use. Leaving here keeps its angles, so a repeated call does not
    // make the limb jump.
    if (b.ragFrameStamp) return;
    InitRagBone(b, ragFlags);
    for (int k = 0; k < 3; k++) {
        // Only a plain joint gets a random start; root and pelvis bones, and bones that are not
        // joints, start at zero.
        if ((ragFlags & (RAGFLAG_JOINT | RAGFLAG_ROOT | RAGFLAG_PELVIS)) == RAGFLAG_JOINT) {
            float r1 = flrand(-1.0f, 1.0f), r2 = flrand(-1.0f, 1.0f), r3 = flrand(-1.0f, 1.0f);
            // The product of three draws gathers near 0, so t lies in 0..1 and mostly near the
            // middle. Draws of 0.5 each give t = 0.5625; with limits -10 and 30 the angle is 30 -
            // 0.5625 * 40 = 7.5.
            float t = 0.5f + 0.5f * r1 * r2 * r3;
            b.currentAngles[k] = b.maxAngles[k] + t * (b.minAngles[k] - b.maxAngles[k]);
        } else {
            b.currentAngles[k] = 0.0f;
        }
    }
    VecCopy(b.currentAngles, b.lastAngles);
}

// Marks a bone with BONEFLAG_IK in place of BONEFLAG_RAGDOLL. M2_RagDollSetup accepts either flag,
// but M2_Animate_Bone_List_Rag looks for the ragdoll flag, so such bones alone do not start the IK
// passes.
void M2_Set_Bone_Angles_IK(CMorrow2Info &ghoul2, const char *boneName, float radius) {
    int index = M2_Add_Rag_Bone(ghoul2, boneName);
    if (index < 0) return;
    boneInfo_t &b = ghoul2.mBlist[(size_t)index];
    b.flags = (b.flags & ~(uint32_t)BONEFLAG_RAGDOLL) | BONEFLAG_IK;
    b.weight = 1.0f;
    b.radius = radius;
    b.ragStartTime = M2API_GetTime(0);
    VecCopy(b.currentAngles, b.minAngles);
    VecCopy(b.currentAngles, b.maxAngles);
    // As in M2_Set_Bone_Angles_Rag, a nonzero stamp means the bone keeps its state.
    if (b.ragFrameStamp) return;
    InitRagBone(b, RAGFLAGS_IK_BODY);
    VecZero(b.currentAngles);
    VecZero(b.lastAngles);
}

void M2_Set_Bone_Anim_No_BS(CMorrow2Info &ghoul2, const char *boneName, int startFrame, int endFrame, int flags,
                            float animSpeed, int currentTime, float setFrame) {
    // Must be asked before the add, which would make the answer true every time.
    bool existed = M2_Find_Bone(ghoul2.aHeader, ghoul2.mBlist, boneName) >= 0;
    int index = M2_Add_Rag_Bone(ghoul2, boneName);
    if (index < 0) return;
    boneInfo_t &b = ghoul2.mBlist[(size_t)index];
    b.startFrame = startFrame;
    b.endFrame = endFrame;
    b.animSpeed = animSpeed;
    b.blendFrame = 0.0f;
    b.blendLerpFrame = 0;
    b.blendTime = 0;
    // A new entry keeps the blendStart that M2_Add_Bone gave it.
    if (existed) b.blendStart = 0;
    b.pauseTime = 0;
    // Replaces the old animation bits and drops the blend bit from the new ones: 0xC8 is stored as
    // 0x48, animate and hold. Angle, ragdoll and IK bits stay.
    b.flags = (b.flags & ~(uint32_t)BONEFLAG_ANIM_BITS) | ((uint32_t)flags & ~(uint32_t)BONEFLAG_ANIM_BLEND);
    b.startTime = b.animSetTime = M2_SetFrameStartTime(currentTime, setFrame, startFrame, animSpeed);
}

// Multiplies the matrix by the bone's base pose, scales the translation, then brings each rotation
// row back to unit length.
void M2_RagGetBoneBasePoseMatrixLow(CMorrow2Info &ghoul2, int boneNum, const mdxaBone_s &matrix, mdxaBone_s &out,
                                    const vec3_t scale) {
    // Stays in use when there is no bone cache or the number is out of range, so the result then
    // carries the quarter turn about Z.
    mdxaBone_s basePose = identityMatrix;
    if (ghoul2.mBoneCache && boneNum >= 0 && boneNum < ghoul2.mBoneCache->NumBones())
        Mdxa_BasePose(ghoul2.mBoneCache->header, boneNum, &basePose, nullptr);
    Multiply_3x4Matrix(&out, &matrix, &basePose);
    // A scale component of 0 means unscaled; multiplying by it would collapse that axis.
    for (int r = 0; r < 3; r++)
        if (scale[r] != 0.0f) out.matrix[r][3] *= scale[r];
    for (int r = 0; r < 3; r++) {
        // Row (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). A zero row is left alone to avoid
        // dividing by zero.
        float len = sqrtf(out.matrix[r][0] * out.matrix[r][0] + out.matrix[r][1] * out.matrix[r][1] +
                          out.matrix[r][2] * out.matrix[r][2]);
        if (len > 0.0f)
            for (int c = 0; c < 3; c++) out.matrix[r][c] /= len;
    }
}

// Parents first, each before its child's entry is looked up (adding an
// entry may move the list). A frame outside the skeleton reads frame 0.
bool M2_RagGetAnimMatrix(CMorrow2Info &ghoul2, int boneNum, int frame, mdxaBone_s &out) {
    const byte *mdxa = ghoul2.aHeader;
    if (!mdxa || boneNum < 0 || boneNum >= Mdx_I32(mdxa, MDXA_OFS_NUMBONES)) return false;
    if (frame < 0 || frame >= Mdx_I32(mdxa, MDXA_OFS_NUMFRAMES)) frame = 0;
    const char *name = (const char *)mdxa + Mdxa_BoneOffset(mdxa, boneNum) + MDXA_SKEL_NAME;
    int index = M2_Find_Bone(mdxa, ghoul2.mBlist, name);
    // Each entry remembers the matrix of one frame only; asking for another frame computes it
    // again and overwrites it.
    if (index >= 0 && ghoul2.mBlist[(size_t)index].animFrameMatrixFrame == frame) {
        out = ghoul2.mBlist[(size_t)index].animFrameMatrix;
        return true;
    }
    // The cache's root matrix is the starting point for a bone with no parent; for the others the
    // recursive call replaces it with the parent's finished matrix.
    mdxaBone_s parentMatrix = ghoul2.mBoneCache ? ghoul2.mBoneCache->rootMatrix : identityMatrix;
    int parent = Mdxa_BoneParent(mdxa, boneNum);
    if (parent >= 0 && !M2_RagGetAnimMatrix(ghoul2, parent, frame, parentMatrix)) return false;
    // Every bone computed on the way to the root gets an entry here, so a chain that contains a
    // refused bone number fails as a whole.
    index = M2_Add_Rag_Bone(ghoul2, name);
    if (index < 0) return false;
    mdxaBone_s bone;
    UnCompressBone(&bone, boneNum, mdxa, frame);
    boneInfo_t &b = ghoul2.mBlist[(size_t)index];
    Multiply_3x4Matrix(&b.animFrameMatrix, &parentMatrix, &bone);
    b.animFrameMatrixFrame = frame;
    out = b.animFrameMatrix;
    return true;
}

// Builds the solver arrays in two passes: entries are first filed by bone number, then packed
// without gaps. Bones 5 and 9 give a rag of 10 slots and solver indexes 0 and 1. The arrays point
// into mBlist, so the list must not grow while solve is in use.
bool M2_RagDollSetup(ragSolve_s &solve, CMorrow2Info &ghoul2, int frameNum, const float *newOrigin) {
    solve.rag.clear();
    solve.numRags = 0;
    std::vector<boneInfo_t> &blist = ghoul2.mBlist;
    if (blist.empty()) return false;
    for (size_t i = 0; i < blist.size(); i++) {
        boneInfo_t &b = blist[i];
        if (b.boneNumber < 0 || b.boneNumber >= MAX_RAG_BONES || !(b.flags & (BONEFLAG_RAGDOLL | BONEFLAG_IK)))
            continue;
        b.ragFlags = (b.ragFlags & ~(uint32_t)(RAGFLAG_NOT_RENDERED | RAGFLAG_RENDERED)) | RAGFLAG_RENDERED;
        // Slots of bones that take no part stay null, which M2_JointGradient relies on.
        if ((int)solve.rag.size() <= b.boneNumber) solve.rag.resize((size_t)b.boneNumber + 1, nullptr);
        // If two entries name the same bone, the later one wins.
        solve.rag[(size_t)b.boneNumber] = &b;
        solve.ragBlistIndex[b.boneNumber] = (int)i;
        // Also marks the bone as initialised, so later take-over calls keep its angles.
        b.ragFrameStamp = frameNum;
        if (newOrigin) VecCopy(newOrigin, b.refOrigin);
    }
    for (boneInfo_t *b : solve.rag) {
        if (!b || solve.numRags >= MAX_RAG_BONES) continue;
        b->ragIndex = solve.numRags;
        solve.ragBoneData[solve.numRags] = b;
        solve.ragEffectors[solve.numRags].radius = b->radius;
        solve.ragEffectors[solve.numRags].weight = b->weight;
        M2_GetBoneBasepose(ghoul2, b->boneNumber, solve.ragBasepose[solve.numRags], solve.ragBaseposeInv[solve.numRags]);
        // These point into solve, so they hold only as long as it lives; each set-up renews them.
        b->basePose = &solve.ragBasepose[solve.numRags];
        b->basePoseInv = &solve.ragBaseposeInv[solve.numRags];
        solve.numRags++;
    }
    return solve.numRags > 0;
}

// Rebuilds the skeleton with the present overrides and reads every solver bone back from it. The
// gradient works on these positions, so this must run before each solve.
void M2_RagDollCurrentPosition(ragSolve_s &solve, CMorrow2Info_v &ghoul2, CMorrow2Info &model, int frameNum,
                               const vec3_t angles, const vec3_t position, const vec3_t scale) {
    ConstructAt(ghoul2, frameNum, angles, position, scale);
    for (int i = 0; i < solve.numRags; i++) {
        boneInfo_t &b = *solve.ragBoneData[i];
        mdxaBone_s *basePose, *basePoseInv;
        M2_GetBoneMatrixLow(model, b.boneNumber, scale, solve.ragBones[i], basePose, basePoseInv);
        solve.ragBasepose[i] = *basePose;
        solve.ragBaseposeInv[i] = *basePoseInv;
        b.basePose = &solve.ragBasepose[i];
        b.basePoseInv = &solve.ragBaseposeInv[i];
        float *cur = solve.ragEffectors[i].currentOrigin;
        for (int r = 0; r < 3; r++) cur[r] = solve.ragBones[i].matrix[r][3];
        for (int r = 0; r < 3; r++) {
            // The first bone seeds the bounds, which discards those of the previous pass.
            if (i == 0 || cur[r] < solve.ragBoneMins[r]) solve.ragBoneMins[r] = cur[r];
            if (i == 0 || cur[r] > solve.ragBoneMaxs[r]) solve.ragBoneMaxs[r] = cur[r];
        }
    }
    for (int r = 0; r < 3; r++) {
        // Makes the bounds relative to the position and widens them by 10 on each side: at
        // position 100, a minimum of 95 becomes -15 and a maximum of 105 becomes 15.
        solve.ragBoneMins[r] -= position[r] + 10.0f;
        solve.ragBoneMaxs[r] -= position[r] - 10.0f;
    }
    // This is the origin of the first solver bone, the one with the lowest bone number, not an
    // average.
    if (solve.numRags > 0) VecCopy(solve.ragEffectors[0].currentOrigin, solve.ragBoneCM);
}

// Mended: a dependent's bone number is checked against the size of `rag`
// before it is read.
void M2_JointGradient(ragSolve_s &solve, CMorrow2Info &ghoul2, int i, vec3_t gradient, int *numEffectors,
                      int *solidSum) {
    // Measures how far a small turn of this joint about each axis would carry its dependent
    // effectors toward their goals. It reads the pose of the last M2_RagDollCurrentPosition and
    // changes no angles.
    boneInfo_t &b = *solve.ragBoneData[i];
    const mdxaBone_s &w = solve.ragBones[i];
    const float *a = b.currentAngles;
    mdxaBone_s c, cInv, p, wInv, jac[3];
    Create_Matrix(a, &c);
    Inverse_Matrix(&c, &cInv);
    // The bone matrix is p times the joint's own rotation, so multiplying by the inverse rotation
    // leaves p, the frame in which the joint turns.
    Multiply_3x4Matrix(&p, &w, &cInv);
    Inverse_Matrix(&w, &wInv);
    for (int k = 0; k < 3; k++) {
        vec3_t turned = {a[0], a[1], a[2]};
        turned[k] += IK_JACOBIAN_DEGREES;
        mdxaBone_s ck, temp;
        Create_Matrix(turned, &ck);
        Multiply_3x4Matrix(&temp, &p, &ck);
        // Undoes the present bone matrix and applies the turned one, so jac[k] carries any point
        // rigidly attached to this bone to its place after the small turn.
        Multiply_3x4Matrix(&jac[k], &temp, &wInv);
    }
    VecZero(gradient);
    *numEffectors = 0;
    *solidSum = b.solidCount;
    int numDeps = M2_GetBoneDependents(ghoul2, b.boneNumber, solve.tempDependents, MAX_RAG_BONES);
    for (int d = 0; d < numDeps; d++) {
        int dep = solve.tempDependents[d];
        // A null slot is a dependent bone that the solver does not drive.
        if (dep < 0 || dep >= (int)solve.rag.size() || !solve.rag[(size_t)dep]) continue;
        const boneInfo_t &e = *solve.rag[(size_t)dep];
        if (!(e.ragFlags & RAGFLAG_EFFECTOR)) continue;
        (*numEffectors)++;
        *solidSum += e.solidCount;
        const SRagEffector &eff = solve.ragEffectors[e.ragIndex];
        for (int k = 0; k < 3; k++) {
            mdxaBone_s moved;
            Multiply_3x4Matrix(&moved, &jac[k], &solve.ragBones[e.ragIndex]);
            float dot = 0.0f;
            // Positive when the turn moves the effector the way it wants to go. A move of (0.1, 0,
            // 0) with a desired direction of (20, 0, 0) and weight 1 adds 2 to the gradient.
            for (int r = 0; r < 3; r++) dot += (moved.matrix[r][3] - eff.currentOrigin[r]) * eff.desiredDirection[r];
            gradient[k] += dot * eff.weight;
        }
    }
}

// Turns the joint angles into an override: the base pose times the rotation times the inverse base
// pose, so the turn happens in the bone's rest frame.
void M2_ApplyJointAngles(ragSolve_s &solve, CMorrow2Info &ghoul2, int i) {
    boneInfo_t &b = *solve.ragBoneData[i];
    mdxaBone_s rot, temp;
    Create_Matrix(b.currentAngles, &rot);
    Multiply_3x4Matrix(&temp, &solve.ragBasepose[i], &rot);
    Multiply_3x4Matrix(&b.ragOverrideMatrix, &temp, &solve.ragBaseposeInv[i]);
    M2_CopyRagOverride(solve, ghoul2, i);
}

void M2_CopyRagOverride(ragSolve_s &solve, CMorrow2Info &ghoul2, int i) {
    const boneInfo_t &b = *solve.ragBoneData[i];
    int listIndex = solve.ragBlistIndex[b.boneNumber];
    if (listIndex < 0 || listIndex >= (int)ghoul2.mBlist.size()) return;
    boneInfo_t &entry = ghoul2.mBlist[(size_t)listIndex];
    // Both matrices are written so that they hold the same override.
    entry.matrix = entry.newMatrix = b.ragOverrideMatrix;
}

// After fmodf the value lies strictly between -360 and 360, so one correction is enough: 190
// becomes -170, -190 becomes 170, and 540 becomes 180, which stays.
float M2_WrapAngle(float x) {
    x = fmodf(x, 360.0f);
    if (x < -180.0f) x += 360.0f;
    if (x > 180.0f) x -= 360.0f;
    return x;
}

// One nonzero limit switches clamping on for all three axes, so an axis whose own limits are both
// 0 is then held at 0.
bool M2_HasAngleLimits(const boneInfo_t &b) {
    return b.minAngles[0] != 0.0f || b.minAngles[1] != 0.0f || b.minAngles[2] != 0.0f || b.maxAngles[0] != 0.0f ||
           b.maxAngles[1] != 0.0f || b.maxAngles[2] != 0.0f;
}

// Turns each IK joint except the root by one damped step. All joints work from the positions read
// at the start of the pass, so a joint sees the turns of the others only in the next pass.
void M2_IKSolve(ragSolve_s &solve, CMorrow2Info &ghoul2) {
    for (int i = 0; i < solve.numRags; i++) {
        boneInfo_t &b = *solve.ragBoneData[i];
        if (!(b.ragFlags & RAGFLAG_IK) || (b.ragFlags & RAGFLAG_ROOT)) continue;
        vec3_t gradient;
        int numEffectors, solidSum;
        M2_JointGradient(solve, ghoul2, i, gradient, &numEffectors, &solidSum);
        float *a = b.currentAngles;
        VecCopy(a, b.lastAngles);
        // Speed 0 falls back to 1.6, the same step that the default speed of 0.4 gives.
        const float step = b.ikSpeed != 0.0f ? 4.0f * b.ikSpeed : 1.6f;
        const float damping = solve.ragState ? 0.75f : 0.85f;
        const bool limited = M2_HasAngleLimits(b);
        for (int k = 0; k < 3; k++) {
            float x = step * gradient[k] + a[k];
            // Takes back most of the change. With gradient 2, step 1.6 and damping 0.85, an angle
            // of 10 goes to 13.2 and then back to 10.48.
            x = x + damping * (b.lastAngles[k] - x);
            // Wrapped before clamping, so that 350 is compared with the limits as -10.
            x = M2_WrapAngle(x);
            if (limited) {
                if (x > b.maxAngles[k]) x = b.maxAngles[k];
                if (x < b.minAngles[k]) x = b.minAngles[k];
            }
            a[k] = x;
        }
        M2_ApplyJointAngles(solve, ghoul2, i);
    }
}

// Poses the skeleton, then takes over the body bones in the table. The last parameter is ignored,
// and the caller must have checked that model 0 exists.
void M2_InitIK(CMorrow2Info_v &ghoul2, int time, const vec3_t angles, const vec3_t origin, const vec3_t scale,
               const vec3_t) {
    CMorrow2Info &m = ghoul2[0];
    ConstructAt(ghoul2, time, angles, origin, scale);
    for (const BodyBone &bone : ikBodyBones) M2_Set_Bone_Angles_IK(m, bone.name, bone.radius);
}

// Mended: false unless the instance is valid and has a model 0; bones
// numbered MAX_RAG_BONES or more are refused.
kboolean M2_SetBoneIKState(CMorrow2Info_v &ghoul2, int time, const char *boneName, int ikState,
                           sharedSetBoneIKStateParams_s *params) {
    // With a bone name, one bone is switched on or off. Without one, a nonzero ikState takes over
    // the body bones and zero releases every bone.
    CMorrow2Info *m = ModelZero(ghoul2);
    if (!m) return kfalse;
    // This refers to the list itself and survives its growth; entries are indexed again after
    // calls that may add one.
    std::vector<boneInfo_t> &blist = m->mBlist;
    if (boneName) {
        int index = M2_Add_Rag_Bone(*m, boneName);
        if (index < 0) return kfalse;
        if (!ikState) {
            boneInfo_t &b = blist[(size_t)index];
            // Only a bone that was switched on can be switched off. It stays in the solver set as
            // a BONEFLAG_IK bone, but M2_IKSolve no longer turns it.
            if (!(b.flags & BONEFLAG_RAGDOLL)) return kfalse;
            b.flags = (b.flags & ~(uint32_t)BONEFLAG_RAGDOLL) | BONEFLAG_IK;
            b.ragFlags &= ~(uint32_t)RAGFLAG_IK;
            return ktrue;
        }
        // A bone already switched on is refused; it has to be switched off before it can take new
        // parameters.
        if (!params || (blist[(size_t)index].flags & BONEFLAG_RAGDOLL)) return kfalse;
        // The skeleton must be posed first, because M2_Set_Bone_Rag reads the bone's start matrix
        // from it.
        ConstructAt(ghoul2, time, params->angles, params->origin, params->scale);
        {
            boneInfo_t &b = blist[(size_t)index];
            b.ikSpeed = 0.4f;
            VecZero(b.ikGoal);
        }
        M2_Set_Bone_Rag(*m, boneName, params->scale, params->origin);
        // Mended: the module's frames get the clamps of the animation entry
        // points (the animation clock subtracts them).
        const int startFrame = M2_ClampStartFrame(params->startFrame), endFrame = M2_ClampEndFrame(params->endFrame);
        const boneInfo_t &b = blist[(size_t)index];
        if (startFrame != b.startFrame || endFrame != b.endFrame || params->forceAnimOnBone)
            M2_Set_Bone_Anim_No_BS(*m, boneName, startFrame, endFrame - 1, 0xC8, 1.0f, time, (float)startFrame);
        M2_ConstructMorrowSkeleton(ghoul2, time, false, params->scale);
        // Forces the full initialisation in M2_Set_Bone_Angles_Rag even if the bone was in use
        // earlier.
        blist[(size_t)index].ragFrameStamp = 0;
        uint32_t ragFlags = params->pcjOverrides ? (uint32_t)params->pcjOverrides : RAGFLAGS_IK_DEFAULT;
        M2_Set_Bone_Angles_Rag(*m, boneName, ragFlags, params->radius, params->pcjMins, params->pcjMaxs,
                               params->blendTime);
        // The arrays are dropped on return. The set-up is run for what it leaves in the entries,
        // the stamp and reference origin, and for its result.
        ragSolve_s solve;
        return M2_RagDollSetup(solve, *m, time, params->origin) ? ktrue : kfalse;
    }
    if (ikState) {
        if (!params) return kfalse;
        static const vec3_t still = {0, 0, 0};
        M2_InitIK(ghoul2, time, params->angles, params->origin, params->scale, still);
        return ktrue;
    }
    for (boneInfo_t &b : blist) {
        if (b.boneNumber == -1) continue;
        b.flags &= ~(uint32_t)(BONEFLAG_RAGDOLL | BONEFLAG_IK);
        b.ragFlags = 0;
        // With the stamp cleared, the next take-over initialises the bone from scratch.
        b.ragFrameStamp = 0;
    }
    return ktrue;
}

// Mended: false unless the instance is valid and has a model 0.
kboolean M2_IKMove(CMorrow2Info_v &ghoul2, int time, sharedIKMoveParams_s *params) {
    // Only stores the goal and speed; the joints turn later, in M2_Animate_Bone_List_Rag.
    CMorrow2Info *m = ModelZero(ghoul2);
    if (!m || !params) return kfalse;
    ragSolve_s solve;
    if (!M2_RagDollSetup(solve, *m, time, params->origin)) return kfalse;
    for (int i = 0; i < solve.numRags; i++) {
        // Every solver bone gets the same goal, though only effectors use it when directions are
        // set.
        VecCopy(params->desiredOrigin, solve.ragBoneData[i]->ikGoal);
        solve.ragBoneData[i]->ikSpeed = params->movementSpeed;
    }
    return ktrue;
}

void M2_Animate_Bone_List_Rag(CMorrow2Info_v &ghoul2, int time, int modelIndex, CRagDollUpdateParams *params) {
    CMorrow2Info *m = M2_ModelAt(ghoul2, modelIndex);
    if (!m) return;
    // One bone with both the ragdoll flag and RAGFLAG_IK sends the whole model down the IK path;
    // otherwise the ragdoll step runs, if its setting is on.
    bool ik = false;
    for (const boneInfo_t &b : m->mBlist) {
        if (b.boneNumber != -1 && (b.flags & BONEFLAG_RAGDOLL) && (b.ragFlags & RAGFLAG_IK)) {
            ik = true;
            break;
        }
    }
    if (modelIndex != 0 || !params) return;
    if (!ik) {
        const cvar_s *enabled = M2_RagSettings().tolvar;
        if (!enabled || !enabled->integer) return;
        M2_RagDollStep(ghoul2, *m, params);
        return;
    }
    int now = M2API_GetTime(time);
    ragSolve_s solve;
    // No origin is passed, so the stored reference origins stay as they are.
    if (!M2_RagDollSetup(solve, *m, now, nullptr)) return;
    for (int pass = 0; pass < IK_PASSES; pass++) {
        M2_RagDollCurrentPosition(solve, ghoul2, *m, now, params->angles, params->position, params->scale);
        for (int i = 0; i < solve.numRags; i++) {
            boneInfo_t &b = *solve.ragBoneData[i];
            if (!(b.ragFlags & RAGFLAG_EFFECTOR)) continue;
            SRagEffector &eff = solve.ragEffectors[i];
            for (int k = 0; k < 3; k++) {
                // The product of two draws stays within 0.5625 of zero and is mostly small, a
                // slight random push on the direction.
                float jitter = flrand(-0.75f, 0.75f);
                jitter *= flrand(-0.75f, 0.75f);
                // Not normalised, so a distant goal pulls harder. With goal 50, position 30 and
                // velocity 1 the component is 20 + 10 = 30, plus the jitter.
                eff.desiredDirection[k] = b.ikGoal[k] - eff.currentOrigin[k] + 10.0f * b.effectorVelocity[k] + jitter;
                // Decays in every pass; after 12 passes about 7 percent of the velocity is left.
                b.effectorVelocity[k] *= 0.8f;
            }
            VecCopy(eff.currentOrigin, b.lastEffectorPos);
        }
        M2_IKSolve(solve, *m);
    }
    // The last solve changed the overrides after the positions were read, so one more rebuild
    // brings the skeleton and solver positions up to date.
    if (params->me != RAG_ENTITY_NONE)
        M2_RagDollCurrentPosition(solve, ghoul2, *m, now, params->angles, params->position, params->scale);
}
