// Bone evaluation: the animation clock, one bone's matrix from its inputs
// and its parent's, and the lazy, parent-first evaluation of the cache.
#include <cmath>

#include "models/m2_bonecache.h"

namespace {

// Turns animation frames and bone overrides into one matrix per bone, on demand.
// CBoneCache::EvalLow finds the stale ancestors of a bone and runs M2_TransformBone on them from
// the top down, so a parent's inputs and matrix are ready before its children use them.
// M2_TransformBone asks M2_TimingModel for the frames to show, blends the unpacked poses and
// multiplies the result by the parent's matrix. Results are kept until mCurrentTouch changes, so
// the clock, root matrix and override list must be set before the first evaluation under a new
// stamp.
mdxaBone_s ReadMatrix(const byte *image, int ofs) {
    mdxaBone_s m;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++) m.matrix[r][c] = Mdx_F32(image, ofs + 4 * (4 * r + c));
    return m;
}

// The weights are used as given and not normalised; callers pass pairs that add up to 1.
mdxaBone_s Blend(const mdxaBone_s &a, float wa, const mdxaBone_s &b, float wb) {
    mdxaBone_s out;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++) out.matrix[r][c] = wa * a.matrix[r][c] + wb * b.matrix[r][c];
    return out;
}

mdxaBone_s FrameBone(const byte *mdxa, int bone, int frame) {
    mdxaBone_s m;
    UnCompressBone(&m, bone, mdxa, frame);
    return m;
}

// The product is built in a local, so the result may be assigned to one of the operands, as the
// post-multiply step of M2_TransformBone does.
mdxaBone_s Mul(const mdxaBone_s &a, const mdxaBone_s &b) {
    mdxaBone_s out;
    Multiply_3x4Matrix(&out, &a, &b);
    return out;
}

}  // namespace

void Mdxa_BasePose(const byte *mdxa, int bone, mdxaBone_s *basePose, mdxaBone_s *basePoseInv) {
    int ofs = Mdxa_BoneOffset(mdxa, bone);
    // Either output may be null when the caller wants only the other.
    if (basePose) *basePose = ReadMatrix(mdxa, ofs + MDXA_SKEL_BASEPOSE);
    if (basePoseInv) *basePoseInv = ReadMatrix(mdxa, ofs + MDXA_SKEL_BASEPOSEINV);
}

// Keeps the pointer to the image without copying it, so the image must outlive the cache. Bones
// start with touch 0 against a current stamp of 3, so the first request for each one evaluates it.
CBoneCache::CBoneCache(const model_s *amod, const byte *aheader) : header(aheader), mod(amod) {
    int numBones = Mdx_I32(aheader, MDXA_OFS_NUMBONES);
    mBones.resize((size_t)numBones);
    mFinalBones.resize((size_t)numBones);
    mSmoothBones.resize((size_t)numBones);
    for (int b = 0; b < numBones; b++) mFinalBones[(size_t)b].parent = Mdxa_BoneParent(aheader, b);
}

void RemoveBoneCache(CBoneCache *cache) { delete cache; }

const mdxaBone_s &EvalBoneCache(int index, CBoneCache *cache) { return cache->Eval(index); }

// Iterative: the chain of ancestors not yet current is evaluated from the
// top down, so a deep skeleton cannot exhaust the stack.
void CBoneCache::EvalLow(int index) {
    if (mFinalBones[(size_t)index].touch == mCurrentTouch) return;
    std::vector<int> chain;
    // Climbs until it meets a current bone or passes a root. If bone 5 hangs on 2 and 2 on 0, with
    // all three stale, the chain is 5, 2, 0 and is worked off as 0, 2, 5.
    for (int b = index; b >= 0 && mFinalBones[(size_t)b].touch != mCurrentTouch; b = mFinalBones[(size_t)b].parent)
        chain.push_back(b);
    for (size_t i = chain.size(); i-- > 0;) {
        int b = chain[i];
        int parent = mFinalBones[(size_t)b].parent;
        // The child starts with its parent's animation inputs, so a bone without an override plays
        // whatever its parent plays. This must precede M2_TransformBone, which lets the bone's own
        // override replace them.
        if (parent >= 0) mBones[(size_t)b] = mBones[(size_t)parent];
        M2_TransformBone(b, *this);
        mFinalBones[(size_t)b].touch = mCurrentTouch;
    }
}

void M2_TimingModel(boneInfo_t &bone, int currentTime, int, int &currentFrame, int &newFrame, float &lerp) {
    const int s = bone.startFrame, e = bone.endFrame, n = e - s;
    const float v = bone.animSpeed;
    const bool loop = (bone.flags & BONEFLAG_ANIM_LOOP) != 0;
    const bool hold = (bone.flags & BONEFLAG_ANIM) && (bone.flags & BONEFLAG_ANIM_HOLD);
    // A non-zero pauseTime freezes the animation at that moment.
    int t = bone.pauseTime ? bone.pauseTime : currentTime;
    // Speed counts frames per 50 ms. With startFrame 0, endFrame 10, speed 1 and 125 ms elapsed, f
    // is 2.5: current frame 2, next frame 3, lerp 0.5.
    float time = (float)(t - bone.startTime) / 50.0f;
    if (time < 0.0f) time = 0.0f;
    // An empty range shows a single frame and leaves early; the wrapping below would otherwise
    // take a remainder by zero.
    if (n == 0) {
        int frame = v < 0.0f ? e + 1 : e - 1;
        if (frame < 0) frame = 0;
        currentFrame = newFrame = frame;
        lerp = 0.0f;
        return;
    }
    float f = (float)s + time * v;
    // endFrame is exclusive, so e - 1 is the last frame played forwards, and anything past it must
    // end, hold or wrap.
    if (v > 0.0f && f > (float)(e - 1)) {
        if (!loop) {
            if (!hold) {
                bone.flags &= ~(uint32_t)BONEFLAG_ANIM_BITS;
                return;
            }
            currentFrame = newFrame = e - 1;
            lerp = 0.0f;
        } else if (f < (float)e) {
            // Between the last frame and the end, a loop blends back into its start: with range 0
            // to 10, f = 9.25 gives frame 9, next frame 0, lerp 0.25.
            currentFrame = (int)f;
            lerp = f - (float)currentFrame;
            newFrame = s;
        } else {
            // Folds the overshoot back into the range. For 0 to 10, f = 23.5 leaves a remainder of
            // 3.5, so g is 3.5: frame 3 towards 4.
            float g = (float)((double)e + fmod((double)(f - (float)e), (double)n) - (double)n);
            currentFrame = (int)g;
            lerp = g - (float)currentFrame;
            newFrame = g < (float)(e - 1) ? currentFrame + 1 : s;
        }
        return;
    }
    if (v < 0.0f && f < (float)(e + 1)) {
        if (!loop) {
            if (!hold) {
                bone.flags &= ~(uint32_t)BONEFLAG_ANIM_BITS;
                return;
            }
            currentFrame = newFrame = e + 1;
            lerp = 0.0f;
        } else if (f >= (float)e) {
            lerp = (float)(e + 1) - f;
            currentFrame = e;
            newFrame = s;
        } else {
            // Here n is negative and fmod keeps the sign of the overshoot. Playing from 10 down to
            // 0, f = -3.5 gives 0 - 3.5 + 10 = 6.5: frame 7 towards 6, lerp 0.5.
            float g = (float)((double)e + fmod((double)(f - (float)e), (double)n) - (double)n);
            lerp = ceilf(g) - g;
            currentFrame = (int)ceilf(g);
            newFrame = e + 1 < currentFrame ? currentFrame - 1 : s;
        }
        return;
    }
    if (v > 0.0f) {
        currentFrame = (int)f;
        lerp = f - (float)currentFrame;
        newFrame = currentFrame + 1;
        if (newFrame >= e) newFrame = loop ? s : e - 1;
        return;
    }
    // Backward play rounds up, since the frame being left is the higher one. A speed of zero also
    // ends here, with lerp 0 and startFrame held.
    lerp = ceilf(f) - f;
    currentFrame = (int)ceilf(f);
    if (currentFrame > s) {
        currentFrame = newFrame = s;
        lerp = 0.0f;
    } else {
        newFrame = currentFrame - 1;
        if (newFrame < e + 1) newFrame = loop ? s : e + 1;
    }
}

// Mended: a blend frame at or past the frame count is out of range (frame
// 0), like the other frames: its table entry would lie past the table.
void M2_TransformBone(int index, CBoneCache &cache) {
    SBoneCalc &calc = cache.mBones[(size_t)index];
    const int numFrames = Mdx_I32(cache.header, MDXA_OFS_NUMFRAMES);
    boneInfo_t *over = nullptr;
    // The first entry for this bone wins; later duplicates have no effect.
    if (cache.rootBoneList)
        for (boneInfo_t &b : *cache.rootBoneList)
            if (b.boneNumber == index) {
                over = &b;
                break;
            }
    if (over) {
        if (over->flags & BONEFLAG_ANIM_BLEND) {
            float e = (float)(cache.incomingTime - over->blendStart);
            // The blend runs from blendStart up to, but not including, blendStart + blendTime. At
            // 50 ms of 200 the lerp is 0.25, so the new pose counts a quarter and the old one
            // three quarters.
            if (e >= 0.0f && e < (float)over->blendTime) {
                calc.blendMode = true;
                calc.blendFrame = over->blendFrame;
                calc.blendOldFrame = over->blendLerpFrame;
                calc.blendLerp = e / (float)over->blendTime;
            } else {
                calc.blendMode = false;
            }
        }
        if (over->flags & (BONEFLAG_ANIM | BONEFLAG_ANIM_LOOP)) {
            if (!(over->flags & BONEFLAG_ANIM_BLEND)) calc.blendMode = false;
            M2_TimingModel(*over, cache.incomingTime, numFrames, calc.currentFrame, calc.newFrame, calc.backlerp);
        }
    }
    // Frames outside the file fall back to 0 before any is unpacked.
    if (calc.newFrame < 0 || calc.newFrame >= numFrames) calc.newFrame = 0;
    if (calc.currentFrame < 0 || calc.currentFrame >= numFrames) calc.currentFrame = 0;
    // Written as a negated range test so that a NaN also ends up as 0.
    if (!(calc.blendFrame >= 0.0f && calc.blendFrame < (float)numFrames)) calc.blendFrame = 0.0f;
    if (calc.blendOldFrame < 0 || calc.blendOldFrame >= numFrames) calc.blendOldFrame = 0;

    mdxaBone_s blendPose = {};
    if (calc.blendMode) {
        int whole = (int)calc.blendFrame;
        float w = calc.blendFrame - (float)whole;
        blendPose = Blend(FrameBone(cache.header, index, whole), w,
                          FrameBone(cache.header, index, calc.blendOldFrame), 1.0f - w);
    }
    mdxaBone_s pose;
    // With no weight on newFrame, a single frame is unpacked and the blend is skipped.
    if (calc.backlerp == 0.0f)
        pose = FrameBone(cache.header, index, calc.currentFrame);
    else
        pose = Blend(FrameBone(cache.header, index, calc.newFrame), calc.backlerp,
                     FrameBone(cache.header, index, calc.currentFrame), 1.0f - calc.backlerp);
    if (calc.blendMode) pose = Blend(pose, calc.blendLerp, blendPose, 1.0f - calc.blendLerp);

    const int parent = cache.mFinalBones[(size_t)index].parent;
    // Bone 0 and parentless bones hang on the root matrix. Otherwise the parent's matrix must
    // already be current, which the order in EvalLow ensures.
    const mdxaBone_s &parentMatrix =
        (index == 0 || parent < 0) ? cache.rootMatrix : cache.mFinalBones[(size_t)parent].boneMatrix;
    mdxaBone_s &result = cache.mFinalBones[(size_t)index].boneMatrix;
    // Bone 0 gets its plain result up front, because the last branch of the chain below leaves it
    // out; an angle override can still replace it.
    if (index == 0) result = Mul(cache.rootMatrix, pose);
    const uint32_t flags = over ? over->flags : 0;
    if (flags & BONEFLAG_ANGLES_REPLACE) {
        mdxaBone_s a = Mul(parentMatrix, pose);
        // A zero boneBlendTime keeps the override in force without limit. Otherwise it ends with
        // the window: start 1000 and time 200 apply it up to and including 1200, and from 1201 the
        // animated pose is used.
        if (over->boneBlendTime == 0 || cache.incomingTime <= over->boneBlendStart + over->boneBlendTime) {
            mdxaBone_s basePose, basePoseInv;
            Mdxa_BasePose(cache.header, index, &basePose, &basePoseInv);
            // Applying the base pose gives the bone's own placement. Its position and the length
            // of its first row are kept while the override supplies the rotation; the inverse base
            // pose then brings the result back to the form stored for other bones.
            mdxaBone_s w = Mul(a, basePose);
            float s = sqrtf(w.matrix[0][0] * w.matrix[0][0] + w.matrix[0][1] * w.matrix[0][1] +
                            w.matrix[0][2] * w.matrix[0][2]);
            mdxaBone_s m = over->matrix;
            for (int r = 0; r < 3; r++) {
                for (int c = 0; c < 3; c++) m.matrix[r][c] *= s;
                m.matrix[r][3] = w.matrix[r][3];
            }
            result = Mul(m, basePoseInv);
        } else {
            result = a;
        }
    } else if (flags & BONEFLAG_ANGLES_PREMULT) {
        // The override stands in for the animated pose here, so the frames blended above do not
        // affect this bone's matrix.
        result = Mul(parentMatrix, over->matrix);
    } else if (index != 0) {
        result = Mul(parentMatrix, pose);
    }
    // Tested separately from the chain above, so it applies on top of a replaced, pre-multiplied
    // or plain result.
    if (flags & BONEFLAG_ANGLES_POSTMULT) result = Mul(result, over->matrix);
}
