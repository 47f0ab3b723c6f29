// Inverse kinematics and the inert ragdoll: bones taken over by name or as
// the whole body, goals that pull an effector, joint limits, the checks of
// the API slots, and the ragdoll passes with a setting and a trace of the
// test's own.
#include "common/k_math.h"
#include "models/m2_api.h"
#include "models/m2_ragdoll.h"
#include "tests/models/model_fixture.h"

#include <cmath>

namespace {

using mdltest::WriteFile;

// A chain root > bone1 > bone2 (bone3 a second child of the root), bone b
// translated by (0, 10 b, 0) from its parent.
mdxw::Skeleton Chain() {
    // Every other test value for this chain follows from these offsets. Bone2 lies 10 + 20 = 30
    // along Y from the root, and its offset from bone1 is the lever the solver turns.
    mdxw::Skeleton s = mdxw::TreeSkeleton(1);
    // Pool entry b is the local matrix of bone b, so bone 0 gets a zero translation and adds
    // nothing to the sums.
    for (int b = 0; b < 4; b++) s.pool[(size_t)b] = mdxw::TranslationBone(0.0f, 10.0f * (float)b, 0.0f);
    return s;
}

// Fixture with one chain model loaded and bolt 0 on bone2, so the effector's position can be read
// back through the public API. The tests switch bones on with IkOn, step with Update and look into
// the bone list through Entry.
class IK : public ::testing::Test {
protected:
    void SetUp() override {
        mdltest::Start();
        WriteFile("models/chain.mra", mdxw::WriteMra(Chain()));
        WriteFile("models/chain.mrm", mdxw::WriteMrm(mdxw::SimpleMesh("models/chain")));
        mdltest::NewLevel();
        M2API_SetTime(1000, 0);
        // The load has to succeed before the next line reads element 0 of the handle. The pointer
        // m refers into that handle's own list, so the tests load further models into separate
        // handles.
        ASSERT_EQ(M2API_InitMorrow2Model(&handle, "models/chain.mrm", 0, 0, 0, 0, 0), 0);
        m = &(*handle)[0];
        bolt = M2API_AddBolt(*handle, 0, "bone2");
        ASSERT_EQ(bolt, 0);
        // A fixed seed makes any random draws in the solver repeat from run to run, so the
        // distance checks do not vary.
        Rand_Init(1234);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when there may be no handle to
        // clean.
        if (handle) M2API_CleanMorrow2Models(&handle);
    }
    // The world position of bone2's bolt at the origin.
    void BoltPosition(vec3_t out) {
        // Angles and origin are zero, so world space and model space coincide and the results can
        // be compared directly with goals given in world space. A failed ASSERT leaves this helper
        // alone, not the calling test, and out is then unset.
        mdxaBone_s mat;
        vec3_t angles = {0, 0, 0}, origin = {0, 0, 0}, scale = {0, 0, 0};
        ASSERT_TRUE(re->M2API_GetBoltMatrix(*handle, 0, bolt, &mat, angles, origin, 0, nullptr, scale));
        // The fourth column of the 3x4 matrix holds the translation.
        for (int r = 0; r < 3; r++) out[r] = mat.matrix[r][3];
    }
    // Takes one bone over with the same limits on all three axes. The default of 0 to 0 does not
    // lock the joint: six zero limits mean it is free, as LimitsClampAfterWrapping shows. The
    // result is returned, not asserted, so that a test can also expect a refusal.
    kboolean IkOn(const char *bone, float minA = 0, float maxA = 0) {
        sharedSetBoneIKStateParams_s p = {};
        for (int k = 0; k < 3; k++) {
            p.pcjMins[k] = minA;
            p.pcjMaxs[k] = maxA;
        }
        p.radius = 2;
        return re->M2API_SetBoneIKState(*handle, 1000, bone, 1, &p);
    }
    void Update(int entity = 0) {
        // The fields are set one by one because the type has a virtual method; clearing the whole
        // object with memset would overwrite its vtable pointer.
        CRagDollUpdateParams update;
        for (int k = 0; k < 3; k++) update.angles[k] = update.position[k] = update.scale[k] = update.velocity[k] = 0;
        update.me = entity;
        update.settleFrame = 0;
        re->M2API_AnimateM2ModelsRag(*handle, 1000, &update);
    }
    // Looks the entry up by bone name on each call, because an entry's place in mBlist depends on
    // the order in which bones were added. Since it returns a reference it cannot use ASSERT; a
    // missing bone records a failure and falls back to entry 0, which needs a list that is not
    // empty.
    boneInfo_t &Entry(const char *bone) {
        int index = M2API_GetBoneIndex(m, bone);
        EXPECT_GE(index, 0) << bone;
        return m->mBlist[(size_t)(index < 0 ? 0 : index)];
    }
    CMorrow2Info_v *handle = nullptr;
    CMorrow2Info *m = nullptr;
    int bolt = -1;
};

float Distance(const vec3_t a, const vec3_t b) {
    return sqrtf((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST_F(IK, GoalPullsTheEffector) {
    vec3_t before;
    BoltPosition(before);
    // Both bones are switched on: bone1 is the joint that turns, and bone2 below it is the
    // effector that receives the goal.
    ASSERT_TRUE(IkOn("bone1"));
    ASSERT_TRUE(IkOn("bone2"));
    // RAGFLAG_RENDERED is masked out so the comparison holds whether or not that bit has been set;
    // the remaining flags must match exactly.
    EXPECT_EQ(Entry("bone1").ragFlags & ~(uint32_t)RAGFLAG_RENDERED, (uint32_t)RAGFLAGS_IK_DEFAULT);
    EXPECT_EQ(Entry("bone1").flags & (BONEFLAG_RAGDOLL | BONEFLAG_ANGLES_POSTMULT),
              (uint32_t)(BONEFLAG_RAGDOLL | BONEFLAG_ANGLES_POSTMULT));
    // Taking the bones over leaves the pose where it was.
    vec3_t taken;
    BoltPosition(taken);
    EXPECT_NEAR(Distance(before, taken), 0.0f, 1e-4f);

    sharedIKMoveParams_s move = {};
    // The goal is (5, 0, 10) away from the start, a distance of sqrt(125), about 11.18. It is
    // built from the measured position, so the test does not depend on where the chain happens to
    // lie.
    const vec3_t goal = {before[0] + 5.0f, before[1], before[2] + 10.0f};
    for (int k = 0; k < 3; k++) move.desiredOrigin[k] = goal[k];
    move.movementSpeed = 1.0f;
    ASSERT_TRUE(re->M2API_IKMove(*handle, 1000, &move));
    // IKMove takes no bone name; the goal must end up in the effector's entry unchanged.
    EXPECT_FLOAT_EQ(Entry("bone2").ikGoal[2], goal[2]);

    Update();
    vec3_t after;
    BoltPosition(after);
    // One update has to gain more than one unit, so the distance must fall from about 11.18 to
    // below 10.18. A tiny drift in the right direction is not enough.
    EXPECT_LT(Distance(after, goal), Distance(before, goal) - 1.0f);
    // A few more updates keep closing in.
    for (int i = 0; i < 5; i++) Update();
    vec3_t later;
    BoltPosition(later);
    EXPECT_LT(Distance(later, goal), Distance(after, goal));
}

// Save buffers keep the IK state; the base-pose pointers are stored as 0
// and looked up again by the next set-up.
TEST_F(IK, SaveBufferKeepsTheStateWithoutPointers) {
    ASSERT_TRUE(IkOn("bone1", -30, 30));
    // The pointer must be set before saving; otherwise the null checks after loading would pass
    // without proving anything.
    ASSERT_NE(Entry("bone1").basePose, nullptr);
    // A value that taking the bone over does not produce, so finding it in the copy shows that it
    // came through the buffer. 12.5 is exact in binary.
    Entry("bone1").currentAngles[1] = 12.5f;
    char *buffer = nullptr;
    int size = 0;
    ASSERT_TRUE(M2API_SaveMorrow2Models(*handle, &buffer, &size));
    CMorrow2Info_v *copy = nullptr;
    ASSERT_EQ(M2API_InitMorrow2Model(&copy, "models/chain.mrm", 0, 0, 0, 0, 0), 0);
    M2API_LoadMorrow2Models(*copy, buffer);
    // The buffer is released before the checks, so they read what the load put into the copy.
    M2API_FreeSaveBuffer(buffer);
    CMorrow2Info &loaded = (*copy)[0];
    int index = M2API_GetBoneIndex(&loaded, "bone1");
    ASSERT_GE(index, 0);
    // A reference to the live entry, not a copy: the check after IKMove sees the pointer being
    // filled in again through it.
    const boneInfo_t &b = loaded.mBlist[(size_t)index];
    EXPECT_EQ(b.basePose, nullptr);
    EXPECT_EQ(b.basePoseInv, nullptr);
    EXPECT_EQ(b.ragFlags, Entry("bone1").ragFlags);
    EXPECT_FLOAT_EQ(b.currentAngles[1], 12.5f);
    // The upper limit of 30 passed to IkOn applies to each axis, so the third component shows it
    // as well.
    EXPECT_FLOAT_EQ(b.maxAngles[2], 30.0f);
    EXPECT_FLOAT_EQ(b.ikSpeed, 0.4f);
    EXPECT_EQ(b.parentEffector, -1);
    sharedIKMoveParams_s move = {};
    // The move runs the set-up again, and this is what restores the base-pose pointer that was
    // stored as 0.
    EXPECT_TRUE(re->M2API_IKMove(*copy, 1000, &move));
    EXPECT_NE(b.basePose, nullptr);
    M2API_CleanMorrow2Models(&copy);
}

// The animated matrix of a bone is its parents' times its frame bone, cached
// per frame in the entries it adds.
TEST_F(IK, AnimatedMatrixOfABone) {
    vec3_t unused;
    BoltPosition(unused);  // builds the bone cache
    mdxaBone_s mat;
    // Asking for bone 2 with no bone in the list walks up to the root: 10 from bone1 plus 20 from
    // bone2 gives Y = 30, which the quarter turn carries to X = -30.
    ASSERT_TRUE(M2_RagGetAnimMatrix(*m, 2, 0, mat));
    // (0, 30, 0) from the root, turned a quarter about Z by the default root.
    EXPECT_NEAR(mat.matrix[0][3], -30.0f, 1e-3f);
    EXPECT_NEAR(mat.matrix[1][3], 0.0f, 1e-3f);
    // Both entries were added by the call above, and each is stamped with frame 0, the frame its
    // cached matrix belongs to.
    EXPECT_EQ(Entry("bone1").animFrameMatrixFrame, 0);
    EXPECT_EQ(Entry("bone2").animFrameMatrixFrame, 0);
    // The chain has four bones, so number 9 is refused.
    EXPECT_FALSE(M2_RagGetAnimMatrix(*m, 9, 0, mat));
    // Out-of-range frames read frame 0.
    ASSERT_TRUE(M2_RagGetAnimMatrix(*m, 1, 99, mat));
    EXPECT_NEAR(mat.matrix[0][3], -10.0f, 1e-3f);

    mdxaBone_s out;
    const vec3_t scale = {2, 0, 0};
    // Takes the matrix of bone 1 from the previous call as its input, so the order matters here.
    // The X scale of 2 turns the translation of -10 into -20.
    M2_RagGetBoneBasePoseMatrixLow(*m, 1, mat, out, scale);
    EXPECT_NEAR(out.matrix[0][3], -20.0f, 1e-3f);
}

TEST_F(IK, RefusalsAndSwitchingOff) {
    sharedIKMoveParams_s move = {};
    EXPECT_FALSE(re->M2API_IKMove(*handle, 1000, &move));  // no IK bone yet
    EXPECT_FALSE(re->M2API_SetBoneIKState(*handle, 1000, "bone1", 0, nullptr));  // not taken over
    EXPECT_FALSE(re->M2API_SetBoneIKState(*handle, 1000, "nosuch", 1, nullptr));
    EXPECT_FALSE(re->M2API_SetBoneIKState(*handle, 1000, "bone1", 1, nullptr));  // no parameters
    EXPECT_FALSE(re->M2API_SetBoneIKState(*handle, 1000, nullptr, 1, nullptr));

    // An empty or stale handle is refused before model 0 is read.
    CMorrow2Info_v empty, stale;
    // Ids advance by 1024 for each reuse of a slot, so adding 1024 names the same slot in a later
    // generation. The slot exists but the id does not match it, which is the stale case.
    stale.mItem = handle->mItem + 1024;
    sharedSetBoneIKStateParams_s p = {};
    // Each entry point is tried on both handles, with a bone name and for the whole body, since
    // every one of them needs its own check before it touches a model.
    for (CMorrow2Info_v *h : {&empty, &stale}) {
        EXPECT_FALSE(re->M2API_SetBoneIKState(*h, 1000, "bone1", 1, &p));
        EXPECT_FALSE(re->M2API_SetBoneIKState(*h, 1000, nullptr, 0, &p));
        EXPECT_FALSE(re->M2API_IKMove(*h, 1000, &move));
        EXPECT_FALSE(re->M2API_RagForceSolve(*h, ktrue));
        EXPECT_FALSE(re->M2API_RagPCJGradientSpeed(*h, "bone1", 1.0f));
    }

    // The module's frames get the animation entry points' clamps (an end
    // out of range is 1, played up to frame 0), so the animation clock never
    // overflows.
    p.startFrame = 5;
    p.endFrame = INT32_MIN;
    EXPECT_TRUE(re->M2API_SetBoneIKState(*handle, 1000, "bone3", 1, &p));
    EXPECT_EQ(Entry("bone3").startFrame, 5);
    EXPECT_EQ(Entry("bone3").endFrame, 0);
    vec3_t pos;
    BoltPosition(pos);

    ASSERT_TRUE(IkOn("bone1"));
    EXPECT_FALSE(IkOn("bone1"));  // already taken over
    // Switching off needs no parameters, unlike switching on, where a null pointer was refused
    // above.
    EXPECT_TRUE(re->M2API_SetBoneIKState(*handle, 1000, "bone1", 0, nullptr));
    // Switching off by name drops BONEFLAG_RAGDOLL but keeps BONEFLAG_IK, so the bone still counts
    // as an IK bone. Switching off the whole model, further down, clears both bits.
    EXPECT_EQ(Entry("bone1").flags & (BONEFLAG_RAGDOLL | BONEFLAG_IK), (uint32_t)BONEFLAG_IK);
    EXPECT_EQ(Entry("bone1").ragFlags & RAGFLAG_IK, 0u);
    // Off for the whole model.
    EXPECT_TRUE(re->M2API_SetBoneIKState(*handle, 1000, nullptr, 0, nullptr));
    EXPECT_EQ(Entry("bone1").flags & (BONEFLAG_RAGDOLL | BONEFLAG_IK), 0u);
    EXPECT_EQ(Entry("bone1").ragFlags, 0u);
    EXPECT_EQ(Entry("bone1").ragFrameStamp, 0);

    // Without ragdoll the force-solve switch is refused and changes nothing.
    const uint32_t flags = m->mFlags;
    EXPECT_FALSE(re->M2API_RagForceSolve(*handle, ktrue));
    EXPECT_EQ(m->mFlags, flags);
}

TEST_F(IK, LimitsClampAfterWrapping) {
    // Each row gives the start angle on the first axis, the limits for all axes and the expected
    // result. 350 wraps to -10 and lies within -20 to 20; clamping before wrapping would have
    // given 20. -200 wraps to 160 and stays there because the limits are all zero.
    struct {
        float start, minA, maxA, want;
    } cases[] = {
        {350, -20, 20, -10},   // wrapped first, then inside the limits
        {100, -20, 20, 20},
        {-100, -20, 20, -20},
        {100, 0, 0, 100},      // all six limits zero: free
        {-200, 0, 0, 160},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        ASSERT_TRUE(IkOn("bone1", c.minA, c.maxA));
        boneInfo_t &b = Entry("bone1");
        // The angles are written after the take-over and before the solver steps, so the solve
        // starts from exactly this value.
        b.currentAngles[0] = c.start;
        b.currentAngles[1] = b.currentAngles[2] = 0.0f;
        ragSolve_s solve;
        // The passes are called one by one instead of through Update. The set-up fills solve and
        // the position pass works on it, so both must come before the solve.
        ASSERT_TRUE(M2_RagDollSetup(solve, *m, 1000, nullptr));
        vec3_t zero = {0, 0, 0};
        M2_RagDollCurrentPosition(solve, *handle, *m, 1000, zero, zero, zero);
        M2_IKSolve(solve, *m);  // no effector below bone1: no gradient
        EXPECT_FLOAT_EQ(Entry("bone1").currentAngles[0], c.want);
        // Each round has to release the bone, because IkOn refuses one that is already taken over
        // and the next case would fail.
        ASSERT_TRUE(re->M2API_SetBoneIKState(*handle, 1000, nullptr, 0, nullptr));
    }
}

TEST_F(IK, BoneNumbersPastTheArraysAreRefused) {
    WriteFile("models/wide.mra", mdxw::WriteMra(mdxw::SimpleSkeleton(300)));
    WriteFile("models/wide.mrm", mdxw::WriteMrm(mdxw::SimpleMesh("models/wide")));
    CMorrow2Info_v *wide = nullptr;
    ASSERT_EQ(M2API_InitMorrow2Model(&wide, "models/wide.mrm", 0, 0, 0, 0, 0), 0);
    sharedSetBoneIKStateParams_s p = {};
    // Bone 255 is the highest number accepted and 256 the first one refused, so the pair pins the
    // limit from both sides; 299 is the last bone of this skeleton.
    EXPECT_TRUE(re->M2API_SetBoneIKState(*wide, 1000, "bone255", 1, &p));
    EXPECT_FALSE(re->M2API_SetBoneIKState(*wide, 1000, "bone256", 1, &p));
    EXPECT_FALSE(re->M2API_SetBoneIKState(*wide, 1000, "bone299", 1, &p));
    // The refusal must not leave an entry behind in the bone list either.
    EXPECT_EQ(M2API_GetBoneIndex(&(*wide)[0], "bone299"), -1);
    M2API_CleanMorrow2Models(&wide);
}

TEST(IKBody, WholeBodyBones) {
    mdltest::Start();
    const char *names[] = {"rhand",   "lhand",   "rtibia",  "ltibia",   "rtalus",  "ltalus",
                           "rradiusX", "lradiusX", "rfemurX", "lfemurX", "ceyebrow"};
    // Parallel to names. The parameters passed below carry radius 0, so these values must come
    // from the body set-up itself.
    const float radii[] = {6, 6, 4, 4, 4, 4, 6, 6, 10, 10, 10};
    mdxw::Skeleton skel = mdxw::SimpleSkeleton(12);
    // Starts at bone 1, so the root keeps its own name and is not among the bones taken over. This
    // is why 11 entries are expected from 12 bones.
    for (int i = 0; i < 11; i++) skel.bones[(size_t)i + 1].name = names[i];
    WriteFile("models/body.mra", mdxw::WriteMra(skel));
    WriteFile("models/body.mrm", mdxw::WriteMrm(mdxw::SimpleMesh("models/body")));
    mdltest::NewLevel();
    CMorrow2Info_v *h = nullptr;
    ASSERT_EQ(M2API_InitMorrow2Model(&h, "models/body.mrm", 0, 0, 0, 0, 0), 0);
    sharedSetBoneIKStateParams_s p = {};
    ASSERT_TRUE(re->M2API_SetBoneIKState(*h, 1000, nullptr, 1, &p));
    CMorrow2Info &m = (*h)[0];
    ASSERT_EQ(m.mBlist.size(), 11u);
    for (int i = 0; i < 11; i++) {
        SCOPED_TRACE(names[i]);
        const boneInfo_t &b = m.mBlist[(size_t)M2API_GetBoneIndex(&m, names[i])];
        EXPECT_EQ(b.ragFlags, (uint32_t)RAGFLAGS_IK_BODY);
        // The whole flag word is compared: these bones get BONEFLAG_IK without BONEFLAG_RAGDOLL,
        // whereas a bone taken over by name carries both.
        EXPECT_EQ(b.flags, (uint32_t)BONEFLAG_IK);
        EXPECT_FLOAT_EQ(b.radius, radii[i]);
    }
    // No bone switched on by name: the update runs no IK pass.
    CRagDollUpdateParams update;
    for (int k = 0; k < 3; k++) update.angles[k] = update.position[k] = update.scale[k] = update.velocity[k] = 0;
    update.me = 0;
    update.settleFrame = 0;
    re->M2API_AnimateM2ModelsRag(*h, 1000, &update);
    EXPECT_EQ(m.mBlist[0].ragFrameStamp, 0);
    M2API_CleanMorrow2Models(&h);
}

// ---- ragdoll ----

trace_s stubTrace;
void StubBoxTrace(trace_s *results, const vec3_t, const vec3_t end, const vec3_t, const vec3_t, clipHandle_t, int,
                  int) {
    *results = stubTrace;
    // The end point is the requested end whatever fraction is set; tests steer the outcome through
    // the fraction alone.
    for (int k = 0; k < 3; k++) results->endpos[k] = end[k];
}

// Counts how often the ragdoll step reports that the body has come to rest, through the virtual
// call on the parameters it is given.
struct CountingUpdate : CRagDollUpdateParams {
    int settled = 0;
    void RagDollSettled() override { settled++; }
};

// Fixture with a six-bone model whose bones carry names the ragdoll set-up looks for. It swaps the
// engine's box trace for the stub, so the passes need no collision map.
class RagDoll : public ::testing::Test {
protected:
    void SetUp() override {
        mdltest::Start();
        mdxw::Skeleton skel = mdxw::SimpleSkeleton(6);
        const char *names[] = {"model_root", "pelvis", "thoracic", "rhand", "cranium", "ceyebrow"};
        // Unlike in the body test, bone 0 is renamed too, as model_root belongs to the ragdoll's
        // own bones.
        for (int i = 0; i < 6; i++) skel.bones[(size_t)i].name = names[i];
        WriteFile("models/doll.mra", mdxw::WriteMra(skel));
        WriteFile("models/doll.mrm", mdxw::WriteMrm(mdxw::SimpleMesh("models/doll")));
        mdltest::NewLevel();
        M2API_SetTime(1000, 0);
        ASSERT_EQ(M2API_InitMorrow2Model(&handle, "models/doll.mrm", 0, 0, 0, 0, 0), 0);
        m = &(*handle)[0];
        // The import table outlives the test, so the real function is kept here and put back in
        // TearDown.
        savedTrace = ri->CM_BoxTrace;
        ri->CM_BoxTrace = StubBoxTrace;
        stubTrace = trace_s();
        // A fraction of 1 means the trace reached its end without hitting anything.
        stubTrace.fraction = 1.0f;
    }
    void TearDown() override {
        // The setting is global. Without this reset the ragdoll would stay enabled for the next
        // test, and InertWithoutTheSetting depends on its being null.
        M2_RagSettings().tolvar = nullptr;
        ri->CM_BoxTrace = savedTrace;
        if (handle) M2API_CleanMorrow2Models(&handle);
    }
    CRagDollParams Start() {
        CRagDollParams p;
        // Clears the shared base part alone; whatever the derived class adds keeps its constructed
        // state.
        memset(static_cast<sharedRagDollParams_s *>(&p), 0, sizeof(sharedRagDollParams_s));
        p.endFrame = 1;
        // Neither ktrue nor kfalse, so a test can tell that SetRagDoll wrote an answer in both
        // directions.
        p.callRagDollBegin = 7;
        return p;
    }
    CMorrow2Info_v *handle = nullptr;
    CMorrow2Info *m = nullptr;
    decltype(refimport_s::CM_BoxTrace) savedTrace = nullptr;
};

TEST_F(RagDoll, InertWithoutTheSetting) {
    vec3_t angles = {0, 30, 0};
    ASSERT_TRUE(re->M2API_SetBoneAngles(*handle, 0, "pelvis", angles, BONEFLAG_ANGLES_REPLACE, 2, 3, 1, nullptr, 0,
                                        1000));
    // A copy of the entry made by SetBoneAngles, so the refused start can be shown to leave an
    // existing override as it was, down to the bytes of its matrix.
    const boneInfo_t before = m->mBlist[0];
    CRagDollParams p = Start();
    re->M2API_SetRagDoll(*handle, &p);
    EXPECT_EQ(p.callRagDollBegin, kfalse);
    EXPECT_EQ(m->mFlags & M2MODELFLAG_RAGDOLL, 0u);
    ASSERT_EQ(m->mBlist.size(), 1u);
    EXPECT_EQ(memcmp(&m->mBlist[0].matrix, &before.matrix, sizeof(before.matrix)), 0);
    EXPECT_EQ(m->mBlist[0].flags, before.flags);
    // The per-frame step stops at the gate too.
    CountingUpdate update;
    for (int k = 0; k < 3; k++) update.angles[k] = update.position[k] = update.scale[k] = update.velocity[k] = 0;
    update.me = 0;
    re->M2API_AnimateM2ModelsRag(*handle, 1000, &update);
    EXPECT_EQ(m->mBlist.size(), 1u);
    EXPECT_FALSE(re->M2API_RagEffectorGoal(*handle, "rhand", nullptr));
}

TEST_F(RagDoll, StartStepSettleAndReset) {
    // Hooking up a variable with value 1 opens the gate that the previous test found closed. It
    // has to happen before SetRagDoll.
    M2_RagSettings().tolvar = Cvar_Get("tolvar", "1", 0, nullptr);
    CRagDollParams p = Start();
    re->M2API_SetRagDoll(*handle, &p);
    EXPECT_EQ(p.callRagDollBegin, ktrue);
    EXPECT_EQ(m->mFlags & (M2MODELFLAG_RAGDOLL | 0x300), (uint32_t)(M2MODELFLAG_RAGDOLL | 0x300));
    ASSERT_EQ(m->mBlist.size(), 6u);
    for (const boneInfo_t &b : m->mBlist) EXPECT_TRUE(b.flags & BONEFLAG_RAGDOLL);
    const boneInfo_t &hand = m->mBlist[(size_t)M2API_GetBoneIndex(m, "rhand")];
    EXPECT_EQ(hand.ragFlags & ~(uint32_t)RAGFLAG_RENDERED, 0x4100u);
    // The radius differs from the 6 that the IK body set-up gives a bone of the same name.
    EXPECT_FLOAT_EQ(hand.radius, 2.16f);
    // A second start on a ragdoll model changes nothing.
    CRagDollParams again = Start();
    re->M2API_SetRagDoll(*handle, &again);
    EXPECT_EQ(again.callRagDollBegin, kfalse);

    // The setters now reach their bones by their flags.
    vec3_t lo = {-5, -5, -5}, hi = {5, 5, 5}, spot = {1, 2, 3}, kick = {0, 0, 9};
    EXPECT_TRUE(re->M2API_RagPCJConstraint(*handle, "thoracic", lo, hi));
    EXPECT_FALSE(re->M2API_RagPCJConstraint(*handle, "rhand", lo, hi));  // not a joint
    EXPECT_TRUE(re->M2API_RagPCJGradientSpeed(*handle, "thoracic", 0.3f));
    EXPECT_TRUE(re->M2API_RagEffectorGoal(*handle, "rhand", spot));
    EXPECT_TRUE(re->M2API_RagEffectorKick(*handle, "rhand", kick));
    EXPECT_FALSE(re->M2API_RagEffectorGoal(*handle, "pelvis", spot));  // not an effector
    EXPECT_TRUE(re->M2API_RagForceSolve(*handle, ktrue));
    EXPECT_TRUE(m->mFlags & M2MODELFLAG_FORCESOLVE);
    // Switched off again so that the steps below run without forced solving.
    EXPECT_TRUE(re->M2API_RagForceSolve(*handle, kfalse));

    // Steps with a still body settle after the two windows.
    CountingUpdate update;
    for (int k = 0; k < 3; k++) update.angles[k] = update.position[k] = update.scale[k] = update.velocity[k] = 0;
    update.me = 0;
    // At most 31 steps of 100 ms. The loop stops at the first report of rest, and the global clock
    // moves along with the time passed to the step.
    for (int t = 1000; t <= 4000 && !update.settled; t += 100) {
        M2API_SetTime(t, 0);
        re->M2API_AnimateM2ModelsRag(*handle, t, &update);
    }
    EXPECT_GE(update.settled, 1);
    // A NaN or infinity from any pass would spread through the matrices, so every element of each
    // bone is checked after the run.
    for (const boneInfo_t &b : m->mBlist)
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 4; c++) EXPECT_TRUE(std::isfinite(b.matrix.matrix[r][c]));

    // Empties the bone list, so the reference hand must not be used beyond this point.
    re->M2API_ResetRagDoll(*handle);
    EXPECT_EQ(m->mFlags & (M2MODELFLAG_RAGDOLL | 0x300), 0u);
    EXPECT_TRUE(m->mBlist.empty());
    EXPECT_FALSE(re->M2API_RagForceSolve(*handle, ktrue));
}

TEST_F(RagDoll, TraceGivesWorldOrClear) {
    vec3_t a = {0, 0, 0}, b = {0, 0, 10}, box = {1, 1, 1}, nbox = {-1, -1, -1};
    trace_s tr;
    stubTrace.fraction = 0.5f;
    // A fraction below 1 is reported as a hit on the world, both as the return value and in
    // entityNum.
    EXPECT_EQ(Rag_Trace(&tr, a, nbox, box, b, 0, 0x1001, 0, 0), RAG_TRACE_WORLD);
    EXPECT_EQ(tr.entityNum, RAG_TRACE_WORLD);
    stubTrace.fraction = 1.0f;
    EXPECT_EQ(Rag_Trace(&tr, a, nbox, box, b, 0, 0x1001, 0, 0), RAG_TRACE_CLEAR);
}

}  // namespace
