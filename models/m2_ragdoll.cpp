// Ragdoll: the start request, the per-frame step with its settle and solve
// passes, bullet kicks, the ragdoll trace, the joint and effector setters of
// the API, and the export-table slots of ragdoll and IK. Everything behind
// the `tolvar` gate is unreachable on this server (the setting is never
// registered).
//
// Choices (the parts the ragdoll description leaves open):
// - Moving, slowing, settled: the body counts as moving while the entity
//   moved more than 15 units (squared distance) since the last step, or
//   while M2MODELFLAG_FORCESOLVE is set; 1000 ms without movement make it
//   slow, 1000 ms more settle it.
// - The solver speed is 2 while moving and falls linearly to 0 over the
//   slowing window.
// - A settle trace that is blocked (not in solid) takes its end as the goal;
//   a bone without a ragdoll ancestor keeps parentEffector -2.
// - The pelvis return-to-animation and the collision callbacks of the
//   update parameters are not used.
#include <cmath>

#include "common/k_math.h"
#include "models/m2_api.h"
#include "models/m2_bones.h"
#include "models/m2_ragdoll.h"

// Drives a body from its joint angles and from traces against the world, in rounds of positioning,
// settling and solving. A settle pass gives each effector a place to head for, and a solve pass
// then turns the joints and shifts the root accordingly. The working state in ragSolve_s lives for
// one call, while velocities, timers, limits and goals stay in the model's bone list between
// frames. The API setters and bullet kicks only write to that list, and the next step picks the
// values up. A body must be started by M2_SetRagDoll before the setters accept it, and
// M2_ResetRagDoll ends it.
ragSettings_s &M2_RagSettings(void) {
    static ragSettings_s settings;
    return settings;
}

namespace {

// Compared with a squared length, so the real distance is about 3.9 units.
#define RAG_MOVE_THRESHOLD 15.0f
#define RAG_SETTLE_WINDOW 1000
#define RAG_TRACE_MASK 0x1001
// Differs from -1, which means the search has not been made yet. Both are negative and so fail the
// index check in AncestorOrigin.
#define RAG_NO_ANCESTOR -2

// One bone as M2_SetRagDoll hands it on. When limits is false, null pointers are passed in place
// of the two angle arrays, so their zeros are not taken as a range.
struct RagBoneRow {
    const char *name;
    uint32_t ragFlags;
    float radius;
    bool limits;
    vec3_t minAngles, maxAngles;
    int blendTime;
};

// M2_SetRagDoll walks this table twice in the same order, first to enter the bones and then to
// give them flags, radius and limits.
const RagBoneRow ragBodyBones[] = {
    {"model_root", 0x10005, 3.0f, true, {-90, -45, -45}, {90, 45, 45}, 100},
    {"pelvis", 0x1000B, 3.0f, true, {-45, -45, -45}, {45, 45, 45}, 100},
    {"lower_lumbar", 0x10003, 3.0f, true, {-15, -15, -15}, {15, 15, 15}, 500},
    {"upper_lumbar", 0x10003, 3.0f, true, {-15, -15, -15}, {15, 15, 15}, 500},
    {"thoracic", 0x10103, 3.6f, true, {-25, -25, -25}, {25, 25, 25}, 500},
    {"cranium", 0x14003, 1.8f, true, {-10, -10, -90}, {10, 10, 90}, 500},
    {"rhumerus", 0x14003, 1.2f, true, {-100, -40, -15}, {-15, 80, 15}, 500},
    {"lhumerus", 0x14003, 1.2f, true, {-50, -80, -15}, {15, 40, 15}, 500},
    {"rradius", 0x4003, 0.9f, true, {-25, -20, -20}, {90, 20, -20}, 500},
    {"lradius", 0x4003, 0.9f, true, {-90, -20, -20}, {30, 20, -20}, 500},
    {"rfemurYZ", 0x4003, 1.8f, true, {-80, -50, -20}, {30, 5, 20}, 500},
    {"lfemurYZ", 0x4003, 1.8f, true, {-60, -5, -20}, {50, 50, 20}, 500},
    {"rtibia", 0x4103, 1.2f, true, {-20, -15, -15}, {100, 15, 15}, 500},
    {"ltibia", 0x4103, 1.2f, true, {20, -15, -15}, {100, 15, 15}, 500},
    {"rhand", 0x4100, 2.16f, false, {}, {}, 500},
    {"lhand", 0x4100, 2.16f, false, {}, {}, 500},
    {"rtalus", 0x4100, 1.44f, false, {}, {}, 500},
    {"ltalus", 0x4100, 1.44f, false, {}, {}, 500},
    {"rradiusX", 0x4100, 2.16f, false, {}, {}, 500},
    {"lradiusX", 0x4100, 2.16f, false, {}, {}, 500},
    {"rfemurX", 0x4100, 3.6f, false, {}, {}, 500},
    {"lfemurX", 0x4100, 3.6f, false, {}, {}, 500},
    {"ceyebrow", 0x4100, 5.0f, false, {}, {}, 500},
};

// These bones get the animation of the start request between the two skeleton builds in
// M2_SetRagDoll, before the ragdoll angles are set.
const char *const ragAnimatedBones[] = {"upper_lumbar", "lower_lumbar", "Motion", "lfemurYZ",
                                        "rfemurYZ",     "rhumerus",     "lhumerus"};

// A null setting counts as off, so callers can pass a setting that was never registered.
bool Enabled(const cvar_s *setting) { return setting && setting->integer; }

float Length(const vec3_t v) { return sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The first model in use of a valid instance, revalidated, with its skeleton.
CMorrow2Info *FirstModelInUse(CMorrow2Info_v &ghoul2) {
    // Only the first slot in use counts. If its pointers or skeleton cannot be set up the result
    // is null, even when a later slot would work.
    for (int i = 0; i < ghoul2.size(); i++) {
        CMorrow2Info &m = ghoul2[i];
        if (m.mModelindex == -1) continue;
        return M2_SetupModelPointers(&m) && m.aHeader ? &m : nullptr;
    }
    return nullptr;
}

// The nearest ancestor of bone i that takes part, searched once.
const float *AncestorOrigin(ragSolve_s &solve, CMorrow2Info &m, boneInfo_t &b) {
    // The result is kept in the bone, so later passes and frames skip the walk. Marking it as not
    // found first covers the case where the loop ends without a match.
    if (b.parentEffector == -1) {
        b.parentEffector = RAG_NO_ANCESTOR;
        int numBones = Mdx_I32(m.aHeader, MDXA_OFS_NUMBONES);
        int bone = Mdxa_BoneParent(m.aHeader, b.boneNumber);
        // The guard ends the walk after as many steps as there are bones, so a parent chain that
        // loops cannot hang the server.
        for (int guard = 0; bone >= 0 && bone < numBones && guard < numBones; guard++) {
            if (bone < (int)solve.rag.size() && solve.rag[(size_t)bone]) {
                // What is stored is an index into the bone list, not a bone number.
                b.parentEffector = solve.ragBlistIndex[bone];
                break;
            }
            bone = Mdxa_BoneParent(m.aHeader, bone);
        }
    }
    // The kept index may outlive the solve it was found in, so it is checked again against the
    // list and against the bones taking part now. Null sends the caller back to the entity's
    // position.
    if (b.parentEffector < 0 || b.parentEffector >= (int)m.mBlist.size()) return nullptr;
    const boneInfo_t &parent = m.mBlist[(size_t)b.parentEffector];
    if (parent.boneNumber < 0 || parent.boneNumber >= (int)solve.rag.size() || !solve.rag[(size_t)parent.boneNumber])
        return nullptr;
    // The pointer leads into solve and is good only as long as solve is.
    return solve.ragEffectors[solve.rag[(size_t)parent.boneNumber]->ragIndex].currentOrigin;
}

// What every bone of one settle pass shares.
struct settlePass_s {
    ragSolve_s &solve;
    CMorrow2Info &m;
    const CRagDollUpdateParams &params;
    vec3_t scale;  // the update's scale, all 1 when it is all 0
};

// An effector's box at its current origin.
struct effectorBox_s {
    // Points at the effector's own origin; it is not a copy.
    const float *pos;
    vec3_t mins, maxs;
};

// The pelvis: its goal stands on the ground below the entity's position.
void SettlePelvis(settlePass_s &pass, const boneInfo_t &b, SRagEffector &eff) {
    const float *pos = eff.currentOrigin;
    const float *position = pass.params.position;
    // With the position at height 100, a radius of 3 and a scale of 1, the goal height is 100 - 24
    // + 3 + 2 = 81.
    vec3_t goal = {position[0], position[1], position[2] - 24.0f + b.radius * pass.scale[2] + 2.0f};
    for (int k = 0; k < 3; k++) {
        // The offset is kept for SolvePass, which moves the root by it. The flag set at the end
        // tells SolvePass that it belongs to this pass.
        pass.solve.desiredPelvisOffset[k] = goal[k] - pos[k];
        eff.desiredOrigin[k] = goal[k];
        eff.desiredDirection[k] = pass.solve.desiredPelvisOffset[k];
    }
    pass.solve.haveDesiredPelvisOffset = true;
}

// An effector the game gave a goal spot heads for it.
void SettleToGoalSpot(boneInfo_t &b, SRagEffector &eff) {
    const float *pos = eff.currentOrigin;
    // No trace is made on this path, so an earlier count of passes in solid must not carry on.
    b.solidCount = 0;
    for (int k = 0; k < 3; k++) {
        eff.desiredOrigin[k] = b.goalSpot[k];
        // Unlike SettleDirection this applies neither the cap nor the jitter, so a distant goal
        // pulls with its full distance.
        eff.desiredDirection[k] = b.goalSpot[k] - pos[k] + 60.0f * b.effectorVelocity[k];
    }
}

// A free effector: pushed away from its ancestor, given the entity's
// velocity, pulled down while it is in the air; the goal is one step of its
// settle velocity.
void SettleFreeFall(const settlePass_s &pass, boneInfo_t &b, const effectorBox_s &box, const float *from,
                    vec3_t goal) {
    const CRagDollUpdateParams &params = pass.params;
    const float *pos = box.pos;
    b.solidCount = 0;
    // Only the horizontal distance counts, and the push has a fixed strength of 8. An offset of
    // (3, 4) has length 5 and adds (4.8, 6.4). Within 2 units there is no push, which also avoids
    // a division by zero.
    vec3_t away = {pos[0] - from[0], pos[1] - from[1], 0.0f};
    float len = Length(away);
    if (len > 2.0f)
        for (int k = 0; k < 2; k++) b.settleVelocity[k] += 8.0f * away[k] / len;
    if (b.ragFlags & RAGFLAG_TAKE_VELOCITY) {
        // This is half the entity's velocity with its sign turned, limited to a length of 64. An
        // entity velocity of (0, 0, -200) gives (0, 0, 100), which is cut to (0, 0, 64).
        vec3_t v = {-0.5f * params.velocity[0], -0.5f * params.velocity[1], -0.5f * params.velocity[2]};
        float vlen = Length(v);
        if (vlen > 64.0f)
            for (int k = 0; k < 3; k++) v[k] *= 64.0f / vlen;
        // With a vertical part, v replaces the settle velocity, including the push just added.
        // Without one it is added on top.
        for (int k = 0; k < 3; k++) b.settleVelocity[k] = v[2] != 0.0f ? v[k] : b.settleVelocity[k] + v[k];
    }
    // A settled bone skips the ground trace and counts as standing, so it gains no gravity and its
    // remaining velocity can be zeroed below.
    bool onGround = true;
    if (!b.settled) {
        vec3_t down = {pos[0], pos[1], pos[2] - 1.0f};
        trace_s ground;
        Rag_Trace(&ground, pos, box.mins, box.maxs, down, params.me, RAG_TRACE_MASK, 0, 0);
        // The probe reaches one unit down; a fraction of 1 means it met nothing.
        onGround = ground.fraction != 1.0f;
        if (!onGround) {
            // The pull grows by 3 a pass, so a fall from rest loses 3, then 6, then 9 from its
            // vertical velocity, up to 256 a pass. While the entity itself moves vertically the
            // factor stops growing but is still applied.
            if (params.velocity[2] == 0.0f) b.gravityFactor = fminf(b.gravityFactor + 3.0f, 256.0f);
            b.settleVelocity[2] -= b.gravityFactor;
        } else {
            b.gravityFactor = 0.0f;
        }
    }
    vec3_t target;
    // One step is a tenth of the velocity, so 64 units of velocity move the goal 6.4 units. The
    // trace below shortens the step where something is in the way.
    for (int k = 0; k < 3; k++) target[k] = pos[k] + 0.1f * b.settleVelocity[k];
    trace_s moveTr;
    Rag_Trace(&moveTr, pos, box.mins, box.maxs, target, params.me, RAG_TRACE_MASK, 0, 0);
    for (int k = 0; k < 3; k++) goal[k] = moveTr.endpos[k];
    // The velocity decays after the goal is taken, so this pass uses it in full. Ten passes leave
    // about 39 percent.
    for (int k = 0; k < 3; k++) b.settleVelocity[k] *= 0.91f;
    // Without this cut a standing bone would creep on with ever smaller steps. A bone in the air
    // keeps even a small velocity.
    if (onGround && Length(b.settleVelocity) < 1.0f)
        for (int k = 0; k < 3; k++) b.settleVelocity[k] = 0.0f;
}

// The goal of an effector without a goal spot, from a trace of its box from
// its nearest taking-part ancestor (or the entity). True when it started in
// solid.
bool SettleTraceGoal(settlePass_s &pass, boneInfo_t &b, const SRagEffector &eff, vec3_t goal) {
    const CRagDollUpdateParams &params = pass.params;
    effectorBox_s box;
    box.pos = eff.currentOrigin;
    for (int k = 0; k < 3; k++) {
        // The box is the same size on both sides of the origin. A radius of 3 with scale 1 spans
        // -3 to 3 on each axis.
        box.maxs[k] = b.radius * pass.scale[k];
        box.mins[k] = -box.maxs[k];
    }
    const float *pos = box.pos;
    const float *ancestor = AncestorOrigin(pass.solve, pass.m, b);
    const float *from = ancestor ? ancestor : params.position;
    trace_s tr;
    Rag_Trace(&tr, from, box.mins, box.maxs, pos, params.me, RAG_TRACE_MASK, 0, 0);
    // The first trace gives no usable end here, so a second one starts at the entity's position
    // and runs 40 units toward the effector. If the two points coincide, the end is the start,
    // which avoids dividing by zero.
    if (tr.startsolid) {
        vec3_t toward = {pos[0] - params.position[0], pos[1] - params.position[1], pos[2] - params.position[2]};
        float len = Length(toward);
        vec3_t end;
        for (int k = 0; k < 3; k++) end[k] = params.position[k] + (len > 0.0f ? 40.0f * toward[k] / len : 0.0f);
        Rag_Trace(&tr, params.position, box.mins, box.maxs, end, params.me, RAG_TRACE_MASK, 0, 0);
        for (int k = 0; k < 3; k++) goal[k] = tr.endpos[k];
        // The count grows by one for each pass in a row that starts in solid; beyond 5,
        // SettleDirection pulls harder.
        b.solidCount++;
        return true;
    }
    // A clear path means nothing holds the effector back, so it moves under its own velocity.
    // SettleFreeFall also resets the solid count.
    if (tr.fraction == 1.0f) {
        SettleFreeFall(pass, b, box, from, goal);
    } else {
        b.solidCount = 0;
        for (int k = 0; k < 3; k++) goal[k] = tr.endpos[k];
    }
    return false;
}

// The desired direction toward the goal: capped by tolvar_dircap (more
// loosely for a bone long in solid), with the effector's velocity and a
// small jitter.
void SettleDirection(const boneInfo_t &b, SRagEffector &eff, const vec3_t goal) {
    const float *pos = eff.currentOrigin;
    // A missing setting or a value of 0 turns off both the cap and the extra factor for bones in
    // solid.
    const cvar_s *dircap = M2_RagSettings().tolvar_dircap;
    float cap = dircap ? dircap->value : 0.0f;
    float factor = 1.0f;
    // From the sixth pass in solid the cap is 8 times wider and the pull grows, from 1.2 at a
    // count of 6 to 16 at 80. With a cap of 5, a distance of 10 is normally cut to 5; at a count
    // of 10 it is doubled to 20 and passes under the new cap of 40.
    if (cap != 0.0f && b.solidCount > 5) {
        cap *= 8.0f;
        factor = fminf(0.2f * (float)b.solidCount, 16.0f);
    }
    for (int k = 0; k < 3; k++) {
        float d = goal[k] - pos[k];
        if (cap != 0.0f) {
            d *= factor;
            if (d > cap) d = cap;
            if (d < -cap) d = -cap;
        }
        // The product of two random numbers stays within about 0.56 either way and lies mostly
        // near zero. Each axis draws its own pair.
        float jitter = flrand(-0.75f, 0.75f);
        jitter *= flrand(-0.75f, 0.75f);
        eff.desiredOrigin[k] = goal[k];
        eff.desiredDirection[k] = d + 60.0f * b.effectorVelocity[k] + jitter;
    }
}

// One settle pass: goals and desired directions of the effectors. True when
// any effector started in solid.
bool SettlePass(ragSolve_s &solve, CMorrow2Info &m, const CRagDollUpdateParams &params, int frameNum) {
    settlePass_s pass = {solve, m, params, {params.scale[0], params.scale[1], params.scale[2]}};
    // An all-zero scale would shrink every trace box to a point. If just one component is zero,
    // the scale is used as given.
    if (pass.scale[0] == 0.0f && pass.scale[1] == 0.0f && pass.scale[2] == 0.0f)
        pass.scale[0] = pass.scale[1] = pass.scale[2] = 1.0f;
    // This looks at the entity's velocity, not at the origin change by which M2_RagDollStep judges
    // movement.
    const bool moving = Length(params.velocity) > 0.0f;
    bool anySolid = false;
    solve.haveDesiredPelvisOffset = false;
    for (int i = 0; i < solve.numRags; i++) {
        boneInfo_t &b = *solve.ragBoneData[i];
        SRagEffector &eff = solve.ragEffectors[i];
        // Both callers pass the current time as frameNum, so this lies 30 ms ahead.
        if (moving) b.airFrame = frameNum + 30;
        // The pelvis is tested first, so a goal spot given to a pelvis bone has no effect. A bone
        // that is neither pelvis nor effector only has its position recorded below.
        if (b.ragFlags & RAGFLAG_PELVIS) {
            SettlePelvis(pass, b, eff);
        } else if ((b.ragFlags & RAGFLAG_EFFECTOR) && b.hasGoalSpot) {
            SettleToGoalSpot(b, eff);
        } else if (b.ragFlags & RAGFLAG_EFFECTOR) {
            vec3_t goal;
            if (SettleTraceGoal(pass, b, eff, goal)) anySolid = true;
            SettleDirection(b, eff, goal);
        }
        // M2_SetRagDollBullet measures its distance to the hit from this position.
        for (int k = 0; k < 3; k++) b.lastEffectorPos[k] = eff.currentOrigin[k];
    }
    return anySolid;
}

// One solve pass over the joints.
void SolvePass(ragSolve_s &solve, CMorrow2Info &m, float speed, bool applyLimits) {
    for (int i = 0; i < solve.numRags; i++) {
        boneInfo_t &b = *solve.ragBoneData[i];
        if (!(b.ragFlags & RAGFLAG_JOINT)) continue;
        // The root is not turned by a gradient. It takes its current angles as they are and is the
        // one joint here that also shifts, following the pelvis offset.
        if (b.ragFlags & RAGFLAG_ROOT) {
            Create_Matrix(b.currentAngles, &b.ragOverrideMatrix);
            mdxaBone_s temp;
            // Base pose, rotation and inverse base pose together apply the rotation in the space
            // of the base pose.
            Multiply_3x4Matrix(&temp, &solve.ragBasepose[i], &b.ragOverrideMatrix);
            Multiply_3x4Matrix(&b.ragOverrideMatrix, &temp, &solve.ragBaseposeInv[i]);
            if (solve.haveDesiredPelvisOffset) {
                vec3_t local;
                const mdxaBone_s &w = solve.ragBones[i];
                for (int r = 0; r < 3; r++)
                    local[r] = w.matrix[0][r] * solve.desiredPelvisOffset[0] + w.matrix[1][r] * solve.desiredPelvisOffset[1] +
                               w.matrix[2][r] * solve.desiredPelvisOffset[2];
                for (int k = 0; k < 3; k++) {
                    // Each pass adds a fifth of the offset and then drops a quarter of the sum, so
                    // the root follows smoothly. A steady local offset of 10 gives 1.5, then
                    // 2.625, and approaches 6.
                    b.rootOffset[k] += 0.2f * local[k];
                    b.rootOffset[k] -= 0.25f * b.rootOffset[k];
                }
            }
            // This overwrites the translation left by the two products, so it must come after
            // them. The stored root offset applies even when this pass has no pelvis offset.
            for (int r = 0; r < 3; r++) b.ragOverrideMatrix.matrix[r][3] = b.rootOffset[r];
            M2_CopyRagOverride(solve, m, i);
            continue;
        }
        vec3_t gradient;
        int numEffectors, solidSum;
        M2_JointGradient(solve, m, i, gradient, &numEffectors, &solidSum);
        // A speed set through M2API_RagPCJGradientSpeed wins, and 0 means none was set. Otherwise
        // the more solid counts there are, the faster the joint turns.
        float f = b.gradientSpeed != 0.0f ? b.gradientSpeed : solidSum >= 33 ? 0.6f : solidSum >= 11 ? 0.5f : 0.4f;
        // Joints that move many effectors take smaller steps: 4 effectors give a factor of 1 and
        // 16 give 0.5. With speed 2 and f 0.4, 16 effectors make a step of 0.4. Without effectors
        // the joint gets no step, and the division is avoided.
        float step = numEffectors ? speed * sqrtf(4.0f / (float)numEffectors) * f : 0.0f;
        // The share of each change that is taken back. A change from 20 to 30 ends at 21.5 with
        // 0.85 and at 22.5 with 0.75.
        const float damping = solve.ragState ? 0.75f : 0.85f;
        const bool strict = (b.ragFlags & RAGFLAG_STRICT_LIMITS) != 0;
        const float limitScale = strict ? 1.0f : 1.5f;
        // A joint without strict limits is let past them once it has snapped or when the solid sum
        // reaches 32, so a stuck body can work itself free. Strict joints are held in both cases.
        const bool apply = applyLimits && M2_HasAngleLimits(b) && (solidSum < 32 ? (!b.snapped || strict) : strict);
        float *a = b.currentAngles;
        for (int k = 0; k < 3; k++) b.lastAngles[k] = a[k];
        for (int k = 0; k < 3; k++) {
            float x = step * gradient[k] + a[k];
            x = x + damping * (b.lastAngles[k] - x);
            // The angle is wrapped before it is compared, because the limits are tested on the
            // plain number.
            x = M2_WrapAngle(x);
            float lo = b.minAngles[k] * limitScale, hi = b.maxAngles[k] * limitScale;
            // The snap is noted even when limits are not applied. Since apply was worked out
            // earlier, a joint that snaps now can still be clamped in this pass.
            if (M2_HasAngleLimits(b) && (x < lo || x > hi)) b.snapped = 1;
            if (apply) {
                if (x > hi) x = hi;
                if (x < lo) x = lo;
            }
            a[k] = x;
        }
        M2_ApplyJointAngles(solve, m, i);
    }
}

}  // namespace

// The unnamed arguments are ignored. Model 0 is the world, so entities never block a ragdoll. The
// result follows the fraction alone, which is why SettleTraceGoal looks at startsolid first.
int Rag_Trace(trace_s *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end, int, int mask,
              int, int) {
    ri->CM_BoxTrace(tr, start, end, mins, maxs, 0, mask, 0);
    tr->entityNum = (short)(tr->fraction != 1.0f ? RAG_TRACE_WORLD : RAG_TRACE_CLEAR);
    return tr->entityNum;
}

void M2_SetRagDoll(CMorrow2Info_v &ghoul2, CRagDollParams *params) {
    if (!params) return;
    // Cleared before the other checks, so a refused request does not leave an old value behind for
    // the caller.
    params->callRagDollBegin = kfalse;
    if (!Enabled(M2_RagSettings().tolvar)) return;
    CMorrow2Info *m = FirstModelInUse(ghoul2);
    // A model that is already a ragdoll is left as it is, so a repeated request does not restart
    // it.
    if (!m || (m->mFlags & M2MODELFLAG_RAGDOLL)) return;
    m->mFlags |= M2MODELFLAG_RAGDOLL | M2MODELFLAG_RAGDOLL_EXTRA;
    params->callRagDollBegin = ktrue;
    const int now = M2API_GetTime(0);
    M2_GenerateWorldMatrix(params->angles, params->position);
    M2_ConstructMorrowSkeleton(ghoul2, now, false, params->scale);
    for (const RagBoneRow &row : ragBodyBones) M2_Set_Bone_Rag(*m, row.name, params->scale, params->position);
    const int startFrame = M2_ClampStartFrame(params->startFrame), endFrame = M2_ClampEndFrame(params->endFrame);
    for (const char *name : ragAnimatedBones)
        M2_Set_Bone_Anim_No_BS(*m, name, startFrame, endFrame - 1, 0xC8, 1.0f, now, (float)startFrame);
    M2_ConstructMorrowSkeleton(ghoul2, now, false, params->scale);
    for (const RagBoneRow &row : ragBodyBones)
        M2_Set_Bone_Angles_Rag(*m, row.name, row.ragFlags, row.radius, row.limits ? row.minAngles : nullptr,
                               row.limits ? row.maxAngles : nullptr, row.blendTime);
    ragSolve_s solve;
    if (!M2_RagDollSetup(solve, *m, now, params->position)) return;
    CRagDollUpdateParams update;
    for (int k = 0; k < 3; k++) {
        update.angles[k] = params->angles[k];
        update.position[k] = params->position[k];
        update.scale[k] = params->scale[k];
        // With no velocity the first settle pass treats the body as standing still and adds no
        // push from the entity.
        update.velocity[k] = 0.0f;
    }
    update.me = RAG_ENTITY_NONE;
    update.settleFrame = 0;
    M2_RagDollCurrentPosition(solve, ghoul2, *m, now, update.angles, update.position, update.scale);
    // The start only settles. No joint is turned until the first M2_RagDollStep.
    SettlePass(solve, *m, update, now);
    M2_RagDollCurrentPosition(solve, ghoul2, *m, now, update.angles, update.position, update.scale);
}

// Looks only at the first model in use and stops there, whether or not it is a ragdoll.
void M2_ResetRagDoll(CMorrow2Info_v &ghoul2) {
    if (!ghoul2.IsValid()) return;
    for (int i = 0; i < ghoul2.size(); i++) {
        CMorrow2Info &m = ghoul2[i];
        if (m.mModelindex == -1) continue;
        if (!(m.mFlags & M2MODELFLAG_RAGDOLL)) return;
        // If the skeleton cannot be reached, the list is set up again for 0 bones and the flags
        // are still cleared, so the model does not stay a ragdoll.
        int numBones = M2_SetupModelPointers(&m) && m.aHeader ? Mdx_I32(m.aHeader, MDXA_OFS_NUMBONES) : 0;
        M2_Init_Bone_List(m.mBlist, numBones);
        m.mFlags &= ~(uint32_t)(M2MODELFLAG_RAGDOLL | M2MODELFLAG_RAGDOLL_EXTRA);
        return;
    }
}

void M2_RagDollStep(CMorrow2Info_v &ghoul2, CMorrow2Info &m, CRagDollUpdateParams *params) {
    const int now = M2API_GetTime(0);
    boneInfo_t *first = nullptr;
    // The first ragdoll bone in the list keeps the timers and the reference origin for the whole
    // body.
    for (boneInfo_t &b : m.mBlist)
        if (b.boneNumber != -1 && (b.flags & BONEFLAG_RAGDOLL)) {
            first = &b;
            break;
        }
    if (!first) return;
    ragSolve_s solve;
    for (int k = 0; k < 3; k++) solve.ragOriginChangeDir[k] = params->position[k] - first->refOrigin[k];
    solve.ragOriginChange = solve.ragOriginChangeDir[0] * solve.ragOriginChangeDir[0] + solve.ragOriginChangeDir[1] * solve.ragOriginChangeDir[1] +
                      solve.ragOriginChangeDir[2] * solve.ragOriginChangeDir[2];
    // Any movement restarts both waiting periods and puts the body back at full speed.
    if ((m.mFlags & M2MODELFLAG_FORCESOLVE) || solve.ragOriginChange > RAG_MOVE_THRESHOLD) {
        solve.ragState = 0;
        first->settleTimer = now;
        first->settleTimer2 = 0;
    } else if (now - first->settleTimer > RAG_SETTLE_WINDOW) {
        if (!first->settleTimer2) first->settleTimer2 = now;
        solve.ragState = now - first->settleTimer2 > RAG_SETTLE_WINDOW ? 2 : 1;
    }
    // A settled body returns before the setup, so its reference origin stays put. Small shifts
    // therefore add up until they pass the threshold and wake it.
    if (solve.ragState == 2) {
        params->RagDollSettled();
        return;
    }
    // Taking the entity's position as the new reference origin makes the
    // next step's origin change the movement of one step.
    if (!M2_RagDollSetup(solve, m, now, params->position)) return;
    // A drop of more than 100 units in one step doubles the passes. Such a drop also counts as
    // movement, so a slowing body starts from 4 and runs 2.
    int passes = solve.ragOriginChangeDir[2] < -100.0f ? 8 : 4;
    float speed = 2.0f;
    if (solve.ragState) {
        passes /= 2;
        // Halfway through the window, at 500 ms, the speed is 1. The clamp below keeps it between
        // 0 and 2.
        speed = 2.0f * (1.0f - (float)(now - first->settleTimer2) / (float)RAG_SETTLE_WINDOW);
        speed = fmaxf(0.0f, fminf(2.0f, speed));
    }
    for (int pass = 0; pass < passes; pass++) {
        // Each pass places the bones again because the solve before it changed the joint angles.
        // Settling comes before solving, which needs the pelvis offset it leaves.
        M2_RagDollCurrentPosition(solve, ghoul2, m, now, params->angles, params->position, params->scale);
        SettlePass(solve, m, *params, now);
        SolvePass(solve, m, speed, true);
    }
    // Places the bones once more, so the result of the last solve shows in this frame.
    if (params->me != RAG_ENTITY_NONE)
        M2_RagDollCurrentPosition(solve, ghoul2, m, now, params->angles, params->position, params->scale);
}

void M2_SetRagDollBullet(CMorrow2Info &m, const vec3_t hitStart, const vec3_t hitEnd) {
    if (!Enabled(M2_RagSettings().tolvar) || !Enabled(M2_RagSettings().tolvar_kickbones)) return;
    vec3_t dir = {hitEnd[0] - hitStart[0], hitEnd[1] - hitStart[1], hitEnd[2] - hitStart[2]};
    float len = Length(dir);
    // A path shorter than one unit gives no dependable direction, and one of length zero could not
    // be divided.
    if (len < 1.0f) return;
    for (int k = 0; k < 3; k++) dir[k] /= len;
    const int now = M2API_GetTime(0);
    for (size_t i = m.mBlist.size(); i-- > 0;) {
        boneInfo_t &b = m.mBlist[i];
        // Unused entries, bones outside the ragdoll and bones without an angle override are not
        // kicked.
        if (b.boneNumber == -1 || !(b.flags & BONEFLAG_RAGDOLL) ||
            !(b.flags & (BONEFLAG_ANGLES_PREMULT | BONEFLAG_ANGLES_POSTMULT | BONEFLAG_ANGLES_REPLACE)))
            continue;
        for (int k = 0; k < 3; k++) b.lastShotDir[k] = dir[k];
        vec3_t toHit = {hitEnd[0] - b.lastEffectorPos[0], hitEnd[1] - b.lastEffectorPos[1],
                        hitEnd[2] - b.lastEffectorPos[2]};
        float d = Length(toHit);
        // The kick falls with the square of the distance: 150 within one unit, 1.5 at ten. The
        // lower bound keeps a very close hit from growing without limit.
        float mag = d < 1.0f ? 150.0f : 150.0f / (d * d);
        b.effectorVelocity[0] = (flrand(0.0f, 0.05f) + mag) * dir[0];
        b.effectorVelocity[1] = (flrand(0.0f, 0.05f) + mag) * dir[1];
        // The vertical part is never negative, so a shot from above lifts the bone too.
        b.effectorVelocity[2] = (flrand(0.0f, 0.05f) + mag) * fabsf(dir[2]);
        // The first ragdoll bone holds the timers that M2_RagDollStep reads, so a hit starts the
        // wait again and wakes a settled body.
        b.settleTimer = now;
        b.settleTimer2 = 0;
    }
}

namespace {

// Mended: the setters act only on model 0 of a valid instance.
boneInfo_t *RagBone(CMorrow2Info_v &ghoul2, const char *boneName, uint32_t ragFlag) {
    if (!ghoul2.IsValid() || ghoul2.size() < 1 || !boneName) return nullptr;
    CMorrow2Info &m = ghoul2[0];
    if (!(m.mFlags & M2MODELFLAG_RAGDOLL) || !M2_SetupModelPointers(&m) || !m.aHeader) return nullptr;
    int index = M2_Find_Bone_Rag(m, m.mBlist, boneName);
    if (index < 0) return nullptr;
    boneInfo_t &b = m.mBlist[(size_t)index];
    // The bone must also have the role the caller needs, so a joint setter fails on a bone that is
    // only an effector.
    if (!(b.flags & BONEFLAG_RAGDOLL) || !(b.ragFlags & ragFlag)) return nullptr;
    return &b;
}

}  // namespace

// The new range is read by the next solve pass. Joints without strict limits are held at 1.5 times
// these values.
kboolean M2API_RagPCJConstraint(CMorrow2Info_v &ghoul2, const char *boneName, vec3_t min, vec3_t max) {
    boneInfo_t *b = RagBone(ghoul2, boneName, RAGFLAG_JOINT);
    if (!b || !min || !max) return kfalse;
    for (int k = 0; k < 3; k++) {
        b->minAngles[k] = min[k];
        b->maxAngles[k] = max[k];
    }
    return ktrue;
}

// A speed of 0 hands the choice back to the solver's own values.
kboolean M2API_RagPCJGradientSpeed(CMorrow2Info_v &ghoul2, const char *boneName, float speed) {
    boneInfo_t *b = RagBone(ghoul2, boneName, RAGFLAG_JOINT);
    if (!b) return kfalse;
    b->gradientSpeed = speed;
    return ktrue;
}

kboolean M2API_RagEffectorGoal(CMorrow2Info_v &ghoul2, const char *boneName, vec3_t pos) {
    boneInfo_t *b = RagBone(ghoul2, boneName, RAGFLAG_EFFECTOR);
    if (!b) return kfalse;
    // A null position removes the goal and counts as success; the effector goes back to tracing
    // for its goal.
    if (!pos) {
        b->hasGoalSpot = 0;
        return ktrue;
    }
    // The spot is copied and stays in force over later steps until it is replaced or cleared.
    for (int k = 0; k < 3; k++) b->goalSpot[k] = pos[k];
    b->hasGoalSpot = 1;
    return ktrue;
}

kboolean M2API_RagEffectorKick(CMorrow2Info_v &ghoul2, const char *boneName, vec3_t velocity) {
    boneInfo_t *b = RagBone(ghoul2, boneName, RAGFLAG_EFFECTOR);
    if (!b || !velocity) return kfalse;
    // The vertical speed is replaced while the horizontal speed adds up. A bone at (5, 0, -50)
    // kicked with (10, 0, 100) ends at (15, 0, 100), so a fall does not swallow the kick.
    b->settleVelocity[2] = 0.0f;
    for (int k = 0; k < 3; k++) b->settleVelocity[k] += velocity[k];
    // Makes SettleFreeFall trace for ground again, so gravity can act on the bone.
    b->settled = 0;
    return ktrue;
}

// While the flag is set, each step counts as movement and the body does not settle. Clearing it
// starts the normal wait from the last step that ran.
kboolean M2API_RagForceSolve(CMorrow2Info_v &ghoul2, kboolean force) {
    if (!ghoul2.IsValid() || ghoul2.size() < 1) return kfalse;
    CMorrow2Info &m = ghoul2[0];
    if (!(m.mFlags & M2MODELFLAG_RAGDOLL)) return kfalse;
    if (force)
        m.mFlags |= M2MODELFLAG_FORCESOLVE;
    else
        m.mFlags &= ~(uint32_t)M2MODELFLAG_FORCESOLVE;
    return ktrue;
}

void M2API_AnimateM2ModelsRag(CMorrow2Info_v &ghoul2, int, CRagDollUpdateParams *params) {
    if (!ghoul2.IsValid()) return;
    const int time = M2API_GetTime(0);
    for (int i = 0; i < ghoul2.size(); i++) {
        CMorrow2Info &m = ghoul2[i];
        // Pointers are set up again for each model before its bones are used, and a model that
        // fails is passed over without stopping the rest.
        if (m.mModelindex == -1 || !m.mModel || !M2_SetupModelPointers(&m)) continue;
        M2_Animate_Bone_List_Rag(ghoul2, time, i, params);
    }
}
