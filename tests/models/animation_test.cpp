// Bone overrides and animation timing, surface overrides and the API
// families' checks.
#include "models/m2_api.h"
#include "models/m2_bonecache.h"
#include "models/m2_bones.h"
#include "tests/models/model_fixture.h"

namespace {

using mdltest::WriteFile;

void ExpectRows(const mdxaBone_s &m, std::initializer_list<float> rows) {
    auto it = rows.begin();
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++, ++it) EXPECT_NEAR(m.matrix[r][c], *it, 1e-4f) << "row " << r << " col " << c;
}

class Animation : public ::testing::Test {
protected:
    void SetUp() override {
        mdltest::Start();
        WriteFile("models/tree.mra", mdxw::WriteMra(mdxw::TreeSkeleton(30)));
        // body > head > (eye, off-by-file), body > arm; arm's file flags
        // are off with other bits.
        mdxw::Mesh mesh = mdxw::SimpleMesh("models/tree", {"body", "head", "arm", "eye"});
        mesh.surfaces[0].children = {1, 2};
        mesh.surfaces[1].children = {3};
        mesh.surfaces[3].parent = 1;
        mesh.surfaces[3].boneRefs = {2};
        mesh.surfaces[2].flags = M2SURFFLAG_OFF | 0x40;
        mesh.surfaces[2].boneRefs = {3};
        WriteFile("models/tree.mrm", mdxw::WriteMrm(mesh));
        mdltest::NewLevel();
        M2API_SetTime(1000, 0);
        ASSERT_EQ(M2API_InitMorrow2Model(&handle, "models/tree.mrm", 0, 0, 0, 0, 0), 0);
        m = &(*handle)[0];
    }
    void TearDown() override {
        if (handle) M2API_CleanMorrow2Models(&handle);
    }
    CMorrow2Info_v *handle = nullptr;
    CMorrow2Info *m = nullptr;
};

TEST_F(Animation, SetFrameAndPause) {
    EXPECT_TRUE(M2API_SetBoneAnim(*handle, 0, "bone1", 10, 25, BONEFLAG_ANIM, 1.0f, 1000, 15.0f, 0));
    ASSERT_EQ(m->mBlist.size(), 1u);
    EXPECT_EQ(m->mBlist[0].startTime, 750);
    EXPECT_EQ(m->mBlist[0].flags, (uint32_t)(BONEFLAG_ANIM | BONEFLAG_ANIM_CHANGED));
    // Rate 0 with a set frame: the start time is the current time.
    EXPECT_TRUE(M2_Set_Bone_Anim_Index(m->mBlist, 0, 10, 25, BONEFLAG_ANIM, 0.0f, 1200, 15.0f, 0, 30));
    EXPECT_EQ(m->mBlist[0].startTime, 1200);

    // Started at 1000 from frame 0, paused at 2000, resumed at 5000: frame 20.
    EXPECT_TRUE(M2API_SetBoneAnim(*handle, 0, "bone2", 0, 29, BONEFLAG_ANIM, 1.0f, 1000, -1.0f, 0));
    EXPECT_TRUE(M2API_PauseBoneAnim(m, "bone2", 2000));
    EXPECT_TRUE(M2API_IsPaused(m, "bone2"));
    EXPECT_TRUE(M2API_PauseBoneAnim(m, "bone2", 5000));
    EXPECT_FALSE(M2API_IsPaused(m, "bone2"));
    float frame;
    int start, end, flags;
    float speed;
    M2API_SetTime(5000, 0);
    EXPECT_TRUE(M2API_GetBoneAnim(*handle, 0, "bone2", 0, &frame, &start, &end, &flags, &speed, nullptr));
    EXPECT_FLOAT_EQ(frame, 20.0f);
}

TEST_F(Animation, BlendFromTheRunningAnimation) {
    EXPECT_TRUE(M2API_SetBoneAnim(*handle, 0, "bone1", 0, 29, BONEFLAG_ANIM, 1.0f, 1000, -1.0f, 0));
    EXPECT_TRUE(M2API_SetBoneAnim(*handle, 0, "BONE1", 5, 15, BONEFLAG_ANIM | BONEFLAG_ANIM_BLEND, 1.0f, 1260,
                                  -1.0f, 100));
    ASSERT_EQ(m->mBlist.size(), 1u);
    EXPECT_FLOAT_EQ(m->mBlist[0].blendFrame, 5.2f);
    EXPECT_EQ(m->mBlist[0].blendLerpFrame, 6);
    EXPECT_EQ(m->mBlist[0].blendStart, 1260);
    EXPECT_EQ(m->mBlist[0].blendTime, 100);
    // Blend asked for without a running animation: dropped.
    EXPECT_TRUE(M2API_SetBoneAnim(*handle, 0, "bone2", 5, 15, BONEFLAG_ANIM | BONEFLAG_ANIM_BLEND, 1.0f, 1260,
                                  -1.0f, 100));
    EXPECT_EQ(m->mBlist[1].flags & BONEFLAG_ANIM_BLEND, 0u);
}

TEST_F(Animation, FrameClampsAndRefusals) {
    struct {
        int start, end;
        float setFrame;
        int wantStart, wantEnd, wantTime;
    } cases[] = {
        {-5, 0, -1.0f, 0, 1, 1000},
        {10, 20, -2.0f, 10, 20, 1500},      // set frame 0: 10 frames before the start
        {10, 20, 100000.5f, 10, 20, 1500},
        {10, 100000, 12.0f, 10, 1, 900},
    };
    ASSERT_TRUE(M2API_SetBoneAnim(*handle, 0, "bone1", 0, 5, BONEFLAG_ANIM, 1.0f, 1000, -1.0f, 0));
    for (const auto &c : cases) {
        EXPECT_TRUE(M2API_SetBoneAnimIndex(m, 0, c.start, c.end, BONEFLAG_ANIM, 1.0f, 1000, c.setFrame, 0));
        EXPECT_EQ(m->mBlist[0].startFrame, c.wantStart) << c.setFrame;
        EXPECT_EQ(m->mBlist[0].endFrame, c.wantEnd) << c.setFrame;
        EXPECT_EQ(m->mBlist[0].startTime, c.wantTime) << c.setFrame;
    }
    // Index forms refuse negative indexes and premultiplied angles.
    vec3_t angles = {0, 90, 0};
    EXPECT_FALSE(M2API_SetBoneAnglesIndex(m, -1, angles, BONEFLAG_ANGLES_REPLACE, 2, 3, 1, nullptr, 0, 1000));
    EXPECT_FALSE(M2API_SetBoneAnglesIndex(m, 0, angles, BONEFLAG_ANGLES_POSTMULT, 2, 3, 1, nullptr, 0, 1000));
    EXPECT_TRUE(M2API_SetBoneAnglesIndex(m, 0, angles, BONEFLAG_ANGLES_REPLACE, 2, 3, 1, nullptr, 0, 1000));
    EXPECT_FALSE(M2API_SetBoneAnimIndex(m, 7, 0, 5, BONEFLAG_ANIM, 1.0f, 1000, -1.0f, 0));

    // During ragdoll the animation setter refuses and changes nothing; the
    // matrix setter is accepted.
    m->mFlags |= M2MODELFLAG_RAGDOLL;
    m->mSkelFrameNum = 77;
    EXPECT_FALSE(M2API_SetBoneAnim(*handle, 0, "bone3", 0, 5, BONEFLAG_ANIM, 1.0f, 1000, -1.0f, 0));
    EXPECT_EQ(m->mSkelFrameNum, 77);
    EXPECT_EQ(m->mBlist.size(), 1u);
    mdxaBone_s matrix = {};
    EXPECT_TRUE(M2API_SetBoneAnglesMatrix(m, "bone3", matrix, BONEFLAG_ANGLES_REPLACE, nullptr, 0, 1000));
    EXPECT_EQ(m->mBlist.size(), 2u);
}

TEST_F(Animation, StopsFreeAndTrim) {
    vec3_t angles = {0, 0, 0};
    EXPECT_TRUE(M2API_SetBoneAnim(*handle, 0, "bone1", 0, 5, BONEFLAG_ANIM, 1.0f, 1000, -1.0f, 0));
    EXPECT_TRUE(M2API_SetBoneAngles(*handle, 0, "bone1", angles, BONEFLAG_ANGLES_POSTMULT, 2, 3, 1, nullptr, 0, 1000));
    EXPECT_TRUE(M2API_SetBoneAnim(*handle, 0, "bone2", 0, 5, BONEFLAG_ANIM, 1.0f, 1000, -1.0f, 0));
    EXPECT_EQ(M2API_GetBoneIndex(m, "bone2"), 1);
    EXPECT_FALSE(M2API_StopBoneAnim(m, "bone1"));  // the angles remain
    m->mBlist[0].flags &= ~(uint32_t)BONEFLAG_ANIM_CHANGED;
    EXPECT_TRUE(M2API_StopBoneAngles(m, "bone1"));
    EXPECT_EQ(m->mBlist.size(), 2u);  // entry 0 free, entry 1 in use
    m->mBlist[1].flags &= ~(uint32_t)BONEFLAG_ANIM_CHANGED;
    EXPECT_TRUE(M2API_StopBoneAnimIndex(m, 1));
    EXPECT_TRUE(m->mBlist.empty());
    EXPECT_TRUE(M2API_DoesBoneExist(*handle, 0, "BONE3"));
    EXPECT_FALSE(M2API_DoesBoneExist(*handle, 0, "bone9"));
}

TEST_F(Animation, GenerateMatrix) {
    struct {
        vec3_t angles;
        int flags, e1, e2, e3;
        std::initializer_list<float> rows;
    } cases[] = {
        {{0, 0, 0}, BONEFLAG_ANGLES_REPLACE, 2, 1, 3, {0, 1, 0, 1, 0, 0, 0, 0, 1}},
        {{0, 90, 0}, BONEFLAG_ANGLES_REPLACE, 2, 6, 4, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
        {{10, 0, 0}, BONEFLAG_ANGLES_REPLACE, 0, 3, 0, {0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {{0, 0, 30}, BONEFLAG_ANGLES_PREMULT, 1, 0, 0, {0.8660254f, -0.5f, 0, 0.5f, 0.8660254f, 0, 0, 0, 1}},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(M2API_SetBoneAngles(*handle, 0, "bone1", c.angles, c.flags, c.e1, c.e2, c.e3, nullptr, 0, 1000));
        ExpectRows(m->mBlist[0].matrix, c.rows);
        EXPECT_EQ(memcmp(&m->mBlist[0].matrix, &m->mBlist[0].newMatrix, sizeof(mdxaBone_s)), 0);
    }
}

TEST_F(Animation, SurfaceTable) {
    // Off in the file already: no entry.
    EXPECT_TRUE(M2API_SetSurfaceOnOff(*handle, "arm", M2SURFFLAG_OFF));
    EXPECT_TRUE(m->mSlist.empty());
    // On: an entry with the bit cleared, the other file bits kept.
    EXPECT_TRUE(M2API_SetSurfaceOnOff(*handle, "ARM", 0));
    ASSERT_EQ(m->mSlist.size(), 1u);
    EXPECT_EQ(m->mSlist[0].offFlags, 0x40);
    EXPECT_EQ(M2API_GetSurfaceOnOff(m, "arm"), 0x40);
    EXPECT_TRUE(M2API_SetSurfaceOnOff(*handle, "arm", M2SURFFLAG_OFF));
    EXPECT_EQ(m->mSlist[0].offFlags, 0x42);
    EXPECT_FALSE(M2API_SetSurfaceOnOff(*handle, "nosuch", 0));
    // A child under an ancestor switched off with its descendants.
    EXPECT_TRUE(M2API_SetSurfaceOnOff(*handle, "head", M2SURFFLAG_NODESCENDANTS));
    EXPECT_EQ(M2API_GetSurfaceRenderStatus(*handle, 0, "eye"), M2SURFFLAG_OFF);
    EXPECT_EQ(M2API_GetSurfaceRenderStatus(*handle, 0, "nosuch"), -1);

    // A skin with one "*off": only that switch remains.
    WriteFile("models/tree_off.skin", "eye,*off\nbody,models/tree/body\n");
    EXPECT_EQ(M2API_AddSurface(m, 0, 0, 0.5f, 0.25f, 0), 2);
    EXPECT_TRUE(M2API_SetSkin(*handle, 0, 0, re->RegisterServerSkin("models/tree_off.skin")));
    ASSERT_EQ(m->mSlist.size(), 1u);
    EXPECT_EQ(m->mSlist[0].surfaceIndex, 3);
    EXPECT_EQ(m->mSlist[0].offFlags, M2SURFFLAG_OFF);
    // A non-zero skin out of range is the default skin: nothing switched.
    EXPECT_TRUE(M2API_SetSkin(*handle, 0, 0, 900));
    EXPECT_TRUE(m->mSlist.empty());

    // Generated surfaces are checked against the mesh.
    EXPECT_EQ(M2API_AddSurface(m, 9, 0, 0.5f, 0.25f, 0), -1);
    EXPECT_EQ(M2API_AddSurface(m, 0, 1, 0.5f, 0.25f, 0), -1);
    int slot = M2API_AddSurface(m, 0, 0, 0.5f, 0.25f, 0);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(m->mSlist[0].surfaceIndex, M2_GENERATED_SURFACE);
    EXPECT_FALSE(M2API_RemoveSurface(m, 5));
    EXPECT_TRUE(M2API_RemoveSurface(m, 0));
    EXPECT_TRUE(m->mSlist.empty());
    EXPECT_EQ(M2API_GetParentSurface(m, 3), 1);
    EXPECT_EQ(M2API_GetParentSurface(m, 4), -1);
    EXPECT_STREQ(M2API_GetSurfaceName(*handle, 0, 1), "head");
    EXPECT_TRUE(M2API_SkinlessModel(*handle, 0));
}

TEST_F(Animation, GetSurfaceNameOutOfRangePrints) {
    corvane_test::PrintCapture capture;
    EXPECT_STREQ(M2API_GetSurfaceName(*handle, 0, 4), "");
    EXPECT_EQ(capture.text(),
              "M2API_GetSurfaceName: You passed in an invalid surface number (4) for model models/tree.mrm.\n");
}

// A root change to a leaf frees what lies outside it: bolts, bone overrides
// and the models bolted there; the handle stays.
TEST_F(Animation, RootSurfaceChangePrunes) {
    ASSERT_EQ(M2API_InitMorrow2Model(&handle, "models/tree.mrm", 0, 0, 0, 0, 0), 1);
    ASSERT_EQ(M2API_AddBolt(*handle, 0, "bone3"), 0);  // used only by "arm"
    ASSERT_EQ(M2API_AddBolt(*handle, 0, "bone2"), 1);  // used by "eye"
    ASSERT_TRUE(M2API_AttachM2Model(*handle, 1, *handle, 0, 0));
    ASSERT_TRUE(M2API_SetBoneAnim(*handle, 0, "bone3", 0, 5, BONEFLAG_ANIM, 1.0f, 1000, -1.0f, 0));
    m->mBlist[0].flags = BONEFLAG_ANIM;
    EXPECT_TRUE(M2API_SetRootSurface(*handle, 0, "eye"));
    EXPECT_EQ(m->mSurfaceRoot, 3);
    EXPECT_EQ(m->mBltlist.size(), 2u);
    EXPECT_EQ(m->mBltlist[0].boneNumber, -1);
    EXPECT_EQ(m->mBltlist[1].boneNumber, 2);
    EXPECT_TRUE(m->mBlist.empty());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->size(), 1);  // the attached model went
    EXPECT_FALSE(M2API_SetRootSurface(*handle, 0, "nosuch"));

    // Removing the last attached model never destroys the handle.
    CMorrow2Info_v *only = nullptr;
    ASSERT_EQ(M2API_InitMorrow2Model(&only, "models/tree.mrm", 0, 0, 0, 0, 0), 0);
    (*only)[0].mModelBoltLink = 5 << 10;  // a parent past the instance: a broken link
    EXPECT_TRUE(M2API_SetRootSurface(*only, 0, "head"));
    EXPECT_TRUE(only->IsValid());
    M2API_CleanMorrow2Models(&only);
}

}  // namespace
