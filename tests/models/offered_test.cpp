// The skeletal routines that are offered and not called by the server:
// surface lookup by name, the segment/triangle test, angle blending between
// instances, the batch end-of-animation step, parent and base-pose queries,
// the quaternion pair, the scratch ring and the one-pass bolt path.
#include <cmath>

#include "models/m2_api.h"
#include "models/m2_bonecache.h"
#include "models/m2_bones.h"
#include "models/m2_collision.h"
#include "models/m2_gore.h"
#include "tests/models/model_fixture.h"

namespace {

using mdltest::WriteFile;

// Compares the twelve elements one by one with non-fatal checks, so a single failure still shows
// which other rows and columns differ. The tolerance is absolute, not relative to the size of the
// element.
void ExpectSame(const mdxaBone_s &a, const mdxaBone_s &b, float tol = 1e-4f) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++) EXPECT_NEAR(a.matrix[r][c], b.matrix[r][c], tol) << "row " << r << " col " << c;
}

class Offered : public ::testing::Test {
protected:
    // Both files have to exist before the model is initialised, because the mesh names its
    // skeleton as "models/tree" and registration reads that too. Tests may use m without checks:
    // if an assertion here fails, the test body is not run.
    void SetUp() override {
        mdltest::Start();
        WriteFile("models/tree.mra", mdxw::WriteMra(mdxw::TreeSkeleton(30)));
        // body > (head > eye, arm); every surface a triangle on bones 0..3.
        mdxw::Mesh mesh = mdxw::SimpleMesh("models/tree", {"body", "head", "arm", "eye"});
        // Indices follow the name list: body 0, head 1, arm 2, eye 3. The tree is stored in both
        // directions, so putting eye under head takes an entry in head's children and a change of
        // eye's parent.
        mesh.surfaces[0].children = {1, 2};
        mesh.surfaces[1].children = {3};
        mesh.surfaces[3].parent = 1;
        // Surface i refers to bone i alone. No surface therefore uses bone 4, which the
        // rendered-bone query at the end of ParentBasePoseAndRenderQueries depends on.
        for (int i = 0; i < 4; i++) mesh.surfaces[(size_t)i].boneRefs = {i};
        WriteFile("models/tree.mrm", mdxw::WriteMrm(mesh));
        mdltest::NewLevel();
        M2API_SetTime(1000, 0);
        ASSERT_EQ(M2API_InitMorrow2Model(&handle, "models/tree.mrm", 0, 0, 0, 0, 0), 0);
        m = &(*handle)[0];
        ASSERT_TRUE(M2_SetupModelPointers(m));
    }
    // Runs even when SetUp stopped at a failed assertion, and other is filled by one test alone,
    // so either handle can still be null here.
    void TearDown() override {
        if (handle) M2API_CleanMorrow2Models(&handle);
        if (other) M2API_CleanMorrow2Models(&other);
    }
    // Builds the bone cache for the given time. The matrix queries give identity results until
    // this has run, and mBoneCache is read directly by the bolt test after it.
    void Construct(int time) {
        vec3_t scale = {0, 0, 0};
        M2_ConstructMorrowSkeleton(*handle, time, false, scale);
    }
    CMorrow2Info_v *handle = nullptr;
    CMorrow2Info_v *other = nullptr;
    CMorrow2Info *m = nullptr;
};

// Overrides are appended in the order they are made: arm takes slot 0, head slot 1 and the
// generated surface slot 2. The lookup walks this list and not the mesh, so eye, which exists in
// the mesh but has no override, is not found. "HEAD" shows that case is ignored.
TEST_F(Offered, FindSurfaceByNameGoesThroughTheOverrides) {
    // Starts at a value that is no valid answer here, so the -1 checked below proves that a miss
    // writes the slot too.
    int slot = 7;
    EXPECT_EQ(M2_FindSurface(m, m->mSlist, "head", &slot), -1);  // no override yet
    EXPECT_EQ(slot, -1);
    ASSERT_TRUE(M2_SetSurfaceOnOff(m, m->mSlist, "arm", M2SURFFLAG_OFF));
    ASSERT_TRUE(M2_SetSurfaceOnOff(m, m->mSlist, "head", M2SURFFLAG_OFF));
    ASSERT_GE(M2_AddSurface(m, 1, 0, 0.3f, 0.3f, 0), 0);  // a generated entry is never matched
    // The expected value comes from the lookup by surface index: head is surface 1, and arm below
    // is surface 2.
    EXPECT_EQ(M2_FindSurface(m, m->mSlist, "HEAD", &slot), M2_FindSurface(m->currentModel, 1, 0));
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(M2_FindSurface(m, m->mSlist, "arm", &slot), M2_FindSurface_BC(m->currentModel, 2, 0));
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(M2_FindSurface(m, m->mSlist, "eye", &slot), -1);
    EXPECT_EQ(slot, -1);
}

TEST(M2SegmentTriangle, FacesAndMisses) {
    // Triangle in z = 0 facing +z; a segment going down meets its front.
    const float A[3] = {-10, -10, 0}, B[3] = {10, -10, 0}, C[3] = {0, 10, 0};
    struct {
        float start[3], end[3];
        // back and front say which faces the test may accept, and are passed in that order. hit is
        // the expected result.
        bool back, front, hit;
    } cases[] = {
        {{0, 0, 5}, {0, 0, -5}, false, true, true},    // front face
        {{0, 0, 5}, {0, 0, -5}, true, false, false},   // front refused
        {{0, 0, -5}, {0, 0, 5}, true, false, true},    // back face
        {{0, 0, -5}, {0, 0, 5}, false, true, false},   // back refused
        {{0, 0, 5}, {0, 0, 1}, true, true, false},     // stops short of the plane
        {{20, 0, 5}, {20, 0, -5}, true, true, false},  // outside the triangle
        {{0, 0, 5}, {5, 0, 5}, true, true, false},     // along the plane
    };
    for (const auto &c : cases) {
        // P and d are looked at for hits alone; d has no starting value, so it must not be read
        // after a miss.
        float P[3] = {9, 9, 9}, n[3], d;
        EXPECT_EQ(M2_SegmentTriangleTest(c.start, c.end, A, B, C, c.back, c.front, P, n, &d), c.hit)
            << c.start[0] << " " << c.start[2] << " " << c.back << c.front;
        // B - A is (20, 0, 0) and C - A is (10, 20, 0), so z is 20 * 20 - 0 * 10 = 400, not
        // normalised. It is checked for the misses as well, so the routine has to write the normal
        // before it rejects a segment.
        EXPECT_FLOAT_EQ(n[2], 400.0f);  // (B - A) x (C - A)
        if (c.hit) {
            EXPECT_NEAR(P[0], c.start[0], 1e-5f);
            EXPECT_NEAR(P[2], 0.0f, 1e-5f);
            EXPECT_EQ(d > 0, c.start[2] < 0);  // a back face has d > 0
        }
    }
}

// Equality alone would also hold if both look-ups returned null, hence the separate check that the
// live tag gives a record. After the delete the same tag gives null.
TEST(M2Gore, GetGoreRecordIsTheLookup) {
    ResetGoreTag();
    int tag = AllocGoreRecord();
    EXPECT_EQ(M2_GetGoreRecord(tag), FindGoreRecord(tag));
    EXPECT_NE(M2_GetGoreRecord(tag), nullptr);
    DeleteGoreRecord(tag);
    EXPECT_EQ(M2_GetGoreRecord(tag), nullptr);
}

// Entries are paired by bone number, not by position. The three entries of the first instance
// cover the three outcomes: bone 1 has angles and a partner and is blended, bone 2 has a partner
// but no angles, and bone 3 has no partner.
TEST_F(Offered, LerpAnglesBlendsTowardsTheNextInstance) {
    ASSERT_EQ(M2API_InitMorrow2Model(&other, "models/tree.mrm", 0, 0, 0, 0, 0), 0);
    CMorrow2Info &n = (*other)[0];
    const vec3_t angles = {0, 90, 0};
    ASSERT_TRUE(M2API_SetBoneAngles(*handle, 0, "bone1", angles, BONEFLAG_ANGLES_REPLACE, 1, 2, 3, nullptr, 0, 1000));
    ASSERT_TRUE(M2API_SetBoneAnim(*handle, 0, "bone2", 0, 10, BONEFLAG_ANIM, 1.0f, 1000, -1.0f, 0));  // no angles
    ASSERT_TRUE(M2API_SetBoneAnim(*handle, 0, "bone3", 0, 10, BONEFLAG_ANIM, 1.0f, 1000, -1.0f, 0));
    ASSERT_EQ(m->mBlist.size(), 3u);
    // The partner entries are made by hand with just a bone number and a matrix of ones, which
    // keeps the expected blend simple: an element of 0 becomes 0.25 and an element of 1 stays 1.
    n.mBlist.resize(2);
    n.mBlist[0].boneNumber = 1;
    n.mBlist[1].boneNumber = 2;
    for (boneInfo_t &b : n.mBlist)
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 4; c++) b.matrix.matrix[r][c] = 1.0f;
    m->mBlist[1].matrix.matrix[0][0] = 5.0f;
    m->mBlist[2].matrix.matrix[0][0] = 6.0f;
    // A marker in the output matrix, to tell an entry that was skipped from one that was written.
    for (boneInfo_t &b : m->mBlist) b.newMatrix.matrix[0][0] = -9.0f;
    const mdxaBone_s own = m->mBlist[0].matrix;

    M2_LerpAngles(*handle, *other, 0.25f);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_FLOAT_EQ(m->mBlist[0].newMatrix.matrix[r][c],
                            own.matrix[r][c] + (1.0f - own.matrix[r][c]) * 0.25f);
    EXPECT_FLOAT_EQ(m->mBlist[1].newMatrix.matrix[0][0], -9.0f);  // partner, but no angle flag: left
    EXPECT_FLOAT_EQ(m->mBlist[2].newMatrix.matrix[0][0], 6.0f);   // no partner: own matrix copied
}

// The animation runs from frame 10 to 20 and starts at 1000 with 50 ms a frame, so it ends at
// 1500. A loop moves the start on by whole lengths of 500 ms: at 2750 the clock is 35 frames in,
// three loops are taken off, and the new start of 2500 leaves 5 frames, which is frame 15.
TEST_F(Offered, AnimateBoneListEndsAndWrapsAnimations) {
    struct {
        uint32_t flags;
        int time;
        int start;     // expected start time after the step
        bool entryKept;
    } cases[] = {
        {BONEFLAG_ANIM, 1400, 1000, true},                        // still running
        {BONEFLAG_ANIM, 1500, 0, false},                          // ran out: freed
        {BONEFLAG_ANIM | BONEFLAG_ANIM_HOLD, 1600, 1000, true},   // held
        {BONEFLAG_ANIM | BONEFLAG_ANIM_LOOP, 1480, 1000, true},   // between the last frame and the first
        {BONEFLAG_ANIM | BONEFLAG_ANIM_LOOP, 1600, 1500, true},   // frame 22 -> one loop on
        {BONEFLAG_ANIM | BONEFLAG_ANIM_LOOP, 2750, 2500, true},   // frame 45 -> three loops on
    };
    for (const auto &c : cases) {
        // Each case begins with an empty list, so the entry under test is entry 0 and nothing
        // carries over from the case before.
        m->mBlist.clear();
        ASSERT_TRUE(M2API_SetBoneAnim(*handle, 0, "bone1", 10, 20, (int)c.flags, 1.0f, 1000, -1.0f, 0));
        M2_Animate_Bone_List(*handle, c.time, 0);
        ASSERT_EQ(!m->mBlist.empty(), c.entryKept) << c.flags << " at " << c.time;
        if (!c.entryKept) continue;
        EXPECT_EQ(m->mBlist[0].startTime, c.start) << c.flags << " at " << c.time;
        EXPECT_EQ(m->mBlist[0].animSetTime, c.start);
        if (c.flags & BONEFLAG_ANIM_LOOP) {
            // The wrapped clock shows the frame the looping clock gave before.
            int base, next;
            float lerp;
            // A copy of the stepped entry with the old start time put back. Both clocks must give
            // the same base frame and fraction, or moving the start would make the animation jump.
            boneInfo_t unwrapped = m->mBlist[0];
            unwrapped.startTime = 1000;
            int wb, wn;
            float wl;
            M2_TimingModel(m->mBlist[0], c.time, 30, base, next, lerp);
            M2_TimingModel(unwrapped, c.time, 30, wb, wn, wl);
            EXPECT_EQ(base, wb);
            EXPECT_NEAR(lerp, wl, 1e-4f);
        }
    }
    // An angle override keeps the entry whose animation ran out.
    m->mBlist.clear();
    const vec3_t angles = {0, 0, 0};
    ASSERT_TRUE(M2API_SetBoneAnim(*handle, 0, "bone1", 10, 20, BONEFLAG_ANIM, 1.0f, 1000, -1.0f, 0));
    ASSERT_TRUE(M2API_SetBoneAngles(*handle, 0, "bone1", angles, BONEFLAG_ANGLES_REPLACE, 1, 2, 3, nullptr, 0, 1000));
    // The animation is over at 1500, but the entry also carries the angles. The step may then
    // clear just the animation bits; freeing the entry would lose the override.
    M2_Animate_Bone_List(*handle, 1500, 0);
    ASSERT_EQ(m->mBlist.size(), 1u);
    EXPECT_EQ(m->mBlist[0].flags & BONEFLAG_ANIM_BITS, 0u);
    M2_Animate_Bone_List(*handle, 1500, 5);  // no such model: nothing
}

TEST_F(Offered, ParentBasePoseAndRenderQueries) {
    vec3_t scale = {0, 0, 0};
    // bp and bpi are set by the query to matrices that the test does not own; out is the test's
    // own storage.
    mdxaBone_s out, *bp, *bpi;
    // Without a cache: identity results.
    EXPECT_EQ(M2_GetParentBoneMatrixLow(*m, 2, scale, out, bp, bpi), -1);
    ExpectSame(out, identityMatrix);
    ExpectSame(*bp, identityMatrix);
    mdxaBone_s pose, poseInv;
    M2_GetBoneBasepose(*m, 1, pose, poseInv);
    ExpectSame(pose, identityMatrix);
    EXPECT_FALSE(M2_WasBoneRendered(*m, 0));

    Construct(1000);
    const vec3_t zero = {0, 0, 0};
    // Zero angles and a zero origin, so that the world transform adds nothing to the bone matrices
    // compared below.
    M2_GenerateWorldMatrix(zero, zero);
    mdxaBone_s parent;
    // The parent query must return both the parent's number and the matrix that a direct query of
    // that bone gives. The root has no parent and yields -1 with identity, the same answer as
    // without a cache.
    EXPECT_EQ(M2_GetParentBoneMatrixLow(*m, 2, scale, out, bp, bpi), 1);  // 2 is a child of 1
    M2_GetBoneMatrixLow(*m, 1, scale, parent, bp, bpi);
    ExpectSame(out, parent);
    EXPECT_EQ(M2_GetParentBoneMatrixLow(*m, 0, scale, out, bp, bpi), -1);  // the root
    ExpectSame(out, identityMatrix);
    M2_GetBoneBasepose(*m, 1, pose, poseInv);
    mdxaBone_s unit = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    ExpectSame(pose, unit);
    ExpectSame(poseInv, unit);
    EXPECT_TRUE(M2_WasBoneRendered(*m, 3));
    EXPECT_FALSE(M2_WasBoneRendered(*m, 4));
}

TEST(M2Quaternion, RoundTripsAndTransposedConvention) {
    // Order is x, y, z, w, and all are of unit length. The three with a single 1 in x, y or z are
    // half turns: w is 0 there, so the way back cannot divide by w and has to start from another
    // component.
    const float quats[][4] = {
        {0, 0, 0, 1}, {0, 0, 0.70710678f, 0.70710678f}, {1, 0, 0, 0}, {0, 1, 0, 0},
        {0, 0, 1, 0}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.1f, -0.7f, 0.3f, 0.6403124f},
    };
    for (const auto &q : quats) {
        mdxaBone_s mat;
        M2_CreateMatrixFromQuaterion(&mat, q);
        EXPECT_FLOAT_EQ(mat.matrix[0][3], 0.0f);
        float back[4];
        M2_CreateQuaterion(&mat, back);
        // q and -q stand for the same rotation, so the result may come back negated. The sign of
        // the dot product with the input lines the two up before they are compared.
        float sign = back[3] * q[3] + back[0] * q[0] + back[1] * q[1] + back[2] * q[2] < 0 ? -1.0f : 1.0f;
        for (int i = 0; i < 4; i++) EXPECT_NEAR(back[i] * sign, q[i], 1e-5f) << q[0] << q[1] << q[2] << q[3];
    }
    // A quarter turn about z: m[0][1] = 2(xy + wz) = 1, the transpose of the
    // compressed bones' rotation.
    mdxaBone_s mat;
    const float quarter[4] = {0, 0, 0.70710678f, 0.70710678f};
    M2_CreateMatrixFromQuaterion(&mat, quarter);
    EXPECT_NEAR(mat.matrix[0][1], 1.0f, 1e-6f);
    EXPECT_NEAR(mat.matrix[1][0], -1.0f, 1e-6f);
}

// The loop takes the other RS_RECORDS - 1 records, so the next call comes round to the first,
// wherever in the ring the count began. The two values written by hand show that a record is reset
// when it is handed out again, so a caller must not hold one for longer than a full turn.
TEST(M2Scratch, AllocRSWrapsAndResets) {
    RSRecord *first = AllocRS();
    first->ident = 99;
    first->cleared[15] = 0xAB;
    for (int i = 1; i < RS_RECORDS; i++) AllocRS();
    EXPECT_EQ(AllocRS(), first);  // the ring's 2049th hand-out
    EXPECT_EQ(first->ident, RS_IDENT);
    EXPECT_EQ(first->cleared[15], 0);
}

// Computes the bolts in one pass over ready bone matrices and compares them with the per-bolt
// query. The four bolts are a bone, two mesh surfaces and a generated surface, and their indices 0
// to 3 are used below.
TEST_F(Offered, OnePassBoltsMatchTheLazyQuery) {
    ASSERT_EQ(M2_Add_Bolt(m, m->mBltlist, m->mSlist, "bone2"), 0);
    ASSERT_EQ(M2_Add_Bolt(m, m->mBltlist, m->mSlist, "head"), 1);
    ASSERT_EQ(M2_Add_Bolt(m, m->mBltlist, m->mSlist, "arm"), 2);
    int gen = M2_AddSurface(m, 3, 0, 0.2f, 0.3f, 0);
    ASSERT_GE(gen, 0);
    ASSERT_EQ(M2_Add_Bolt_Surf_Num(m, m->mBltlist, m->mSlist, gen), 3);
    ASSERT_TRUE(M2_SetSurfaceOnOff(m, m->mSlist, "arm", M2SURFFLAG_OFF));
    ASSERT_TRUE(M2API_SetBoneAnim(*handle, 0, "bone1", 3, 20, BONEFLAG_ANIM, 1.0f, 1000, -1.0f, 0));
    // At 1200 the animation has moved 4 frames on from frame 3, so the bones are posed and not at
    // rest.
    Construct(1200);
    std::vector<mdxaBone_s> bones;
    // Eval brings each bone up to date, and the pass below gets the plain matrices rather than the
    // cache. They are indexed by bone number, so none may be left out.
    for (int b = 0; b < m->mBoneCache->NumBones(); b++) bones.push_back(m->mBoneCache->Eval(b));
    // Marks the stored matrices, so that a bolt the pass does not reach can be recognised and an
    // old value cannot pass for a result.
    for (boltInfo_t &b : m->mBltlist) b.boltMatrix.matrix[0][0] = 42.0f;

    M2_SetUpBolts(*m, bones);
    vec3_t scale = {0, 0, 0};
    for (int i : {0, 1, 3}) {
        mdxaBone_s lazy;
        M2_GetBoltMatrixLow(*m, i, scale, lazy);
        SCOPED_TRACE(i);
        ExpectSame(m->mBltlist[(size_t)i].boltMatrix, lazy);
    }
    // The arm is off: its bolt is not visited from the root.
    EXPECT_FLOAT_EQ(m->mBltlist[2].boltMatrix.matrix[0][0], 42.0f);
    // Started at the arm itself, the routine fills its bolt although the surface is off; it was
    // the walk from the root that left it out.
    M2_ProcessSurfaceBolt(*m, bones, 2);
    mdxaBone_s lazy;
    M2_GetBoltMatrixLow(*m, 2, scale, lazy);
    ExpectSame(m->mBltlist[2].boltMatrix, lazy);
}

}  // namespace
