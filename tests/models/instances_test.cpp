// Skeletal instances: the store's ids, the instance API, bolts, the bone
// cache with its animation clock, and bolt matrices.
#include "models/m2_api.h"
#include "models/m2_bonecache.h"
#include "tests/models/model_fixture.h"

namespace {

using mdltest::WriteFile;

// Takes the twelve values row by row, with each row's translation last. The list must hold all
// twelve, since the loop advances the iterator without checking for its end.
void ExpectMatrix(const mdxaBone_s &m, std::initializer_list<float> rows) {
    auto it = rows.begin();
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++, ++it) EXPECT_NEAR(m.matrix[r][c], *it, 1e-3f) << "row " << r << " col " << c;
}

// Writes the test models and starts a level.
class Instances : public ::testing::Test {
protected:
    // Writes three models: one.mrm with the default skeleton, tree with four bones and 30 frames,
    // and turned, whose bone 1 shares the name head with surface 1. The loads themselves are left
    // to each test.
    void SetUp() override {
        mdltest::Start();
        WriteFile("models/one.mrm", mdxw::WriteMrm(mdxw::SimpleMesh("*default")));
        WriteFile("models/tree.mra", mdxw::WriteMra(mdxw::TreeSkeleton(30)));
        mdxw::Mesh tree = mdxw::SimpleMesh("models/tree", {"body", "head", "stub"});
        // Surface 0 refers to all four bones, so every bone of the tree is used by the mesh.
        tree.surfaces[0].boneRefs = {0, 1, 2, 3};
        tree.surfaces[2].numVerts = 2;  // too few to carry a bolt
        tree.surfaces[2].numTriangles = 0;
        WriteFile("models/tree.mrm", mdxw::WriteMrm(tree));
        // A skeleton whose root base pose undoes the default root turn, so
        // the root's bolt is the identity in model space.
        mdxw::Skeleton turned = mdxw::SimpleSkeleton(2);
        turned.bones[1].name = "head";
        // The default root turn has the rows (0 -1 0), (1 0 0), (0 0 1). Multiplied by this matrix
        // it gives the identity, which makes the expected bolt values easy to read.
        turned.bones[0].basePose = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0};
        WriteFile("models/turned.mra", mdxw::WriteMra(turned));
        WriteFile("models/turned.mrm", mdxw::WriteMrm(mdxw::SimpleMesh("models/turned", {"body", "head"})));
        mdltest::NewLevel();
        M2API_SetTime(1000, 0);
    }
    void TearDown() override {
        if (handle) M2API_CleanMorrow2Models(&handle);
    }
    // Loads into the shared handle. The result is the model's index in it, or -1; repeated calls
    // add models or fill a free entry.
    int Init(const char *file) { return M2API_InitMorrow2Model(&handle, file, 0, 0, 0, 0, 0); }

    CMorrow2Info_v *handle = nullptr;
};

TEST(M2Store, Ids) {
    IMorrow2InfoArray &store = TheMorrow2InfoArray();
    int first = store.New();
    // An id is the slot plus 1024 times the generation, so the first one is slot 0 in generation
    // 1. The literal numbers in this test need a store from which no slot has been taken before.
    EXPECT_EQ(first, 1024);
    store.Delete(first);
    EXPECT_FALSE(store.IsValid(first));
    int second = store.New();
    // The deleted slot goes to the back of the queue, so the next id is slot 1, still in
    // generation 1, and not slot 0 again.
    EXPECT_EQ(second, 1025);
    EXPECT_TRUE(store.IsValid(second));
    // Take every other slot; slot 0 comes back last, one generation on.
    std::vector<int> ids;
    // Slots 2 to 1023 are taken here, giving ids 1026 to 2047. Slot 0 is then the last one left
    // and returns as 2 * 1024 = 2048.
    for (int i = 0; i < 1022; i++) ids.push_back(store.New());
    EXPECT_EQ(ids.back(), 2047);
    EXPECT_EQ(store.New(), 2048);
    store.Delete(ids[5]);
    // With all other slots in use the freed one comes straight back: ids[5] is 1031, so the new id
    // is 2055.
    EXPECT_EQ(store.New(), ids[5] + 1024);

    EXPECT_FALSE(store.IsValid(0));
    EXPECT_TRUE(store.Get(0).empty());
    // Dirties the shared list on purpose. The next lookup with a bad id must hand it out empty
    // again, or one caller's entry would appear to another.
    store.Get(0).emplace_back();
    EXPECT_TRUE(store.Get(first).empty());  // stale: the shared empty list, emptied
    EXPECT_TRUE(store.Get(-5).empty());
}

TEST(M2Store, OutOfSlotsEndsTheProcess) {
    mdltest::Start();
    // The loop runs in a child process, so the slots it uses up are not missing from this one. It
    // asks for one id more than MAX_M2_INSTANCES.
    EXPECT_EXIT(
        {
            for (int i = 0; i <= MAX_M2_INSTANCES; i++) TheMorrow2InfoArray().New();
        },
        ::testing::ExitedWithCode(3), "Out of morrow2 info slots");
}

TEST(M2Store, ClocksAndOrdering) {
    M2API_SetTime(700, 0);
    M2API_SetTime(1000, 1);
    EXPECT_EQ(M2_Globals().M2TimeBases[1], 0);  // 1000 > 700 + 200
    // Now 1000 is not greater than 800 + 200, so clock 1 is kept, and the next check shows it
    // takes precedence over clock 0.
    M2API_SetTime(800, 0);
    M2API_SetTime(1000, 1);
    EXPECT_EQ(M2API_GetTime(0), 1000);
    // A zero in clock 1 means it is unset, so the time falls back to clock 0.
    M2API_SetTime(0, 1);
    EXPECT_EQ(M2API_GetTime(0), 800);
    CollisionRecord_s recs[3] = {};
    recs[0].hitDistance = 5, recs[1].hitDistance = 2, recs[2].hitDistance = 9;
    // The records start as 5, 2, 9 and must come out in ascending order, nearest hit first.
    qsort(recs, 3, sizeof(recs[0]), QsortDistance);
    EXPECT_EQ(recs[0].hitDistance, 2);
    EXPECT_EQ(recs[2].hitDistance, 9);
}

TEST_F(Instances, InitAndRemove) {
    EXPECT_EQ(Init("models/one.mrm"), 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(Init("models/tree.mrm"), 1);
    EXPECT_EQ(M2API_Morrow2Size(*handle), 2);
    EXPECT_EQ((*handle)[1].mModelBoltLink, -1);
    // Model 1 is still in use behind it, so entry 0 is only marked free and the list keeps its
    // length. The next Init therefore returns 0 again.
    EXPECT_TRUE(M2API_RemoveMorrow2Model(&handle, 0));
    EXPECT_EQ(Init("models/one.mrm"), 0);
    // A file that does not load: -1, and a free entry that still counts.
    EXPECT_EQ(Init("models/missing.mrm"), -1);
    EXPECT_EQ(M2API_Morrow2Size(*handle), 3);
    EXPECT_FALSE(M2API_HasMorrow2ModelOnIndex(&handle, 2));
    EXPECT_TRUE(M2API_HasMorrow2ModelOnIndex(&handle, 1));
    EXPECT_STREQ(M2API_GetMRAName(*handle, 1), "models/tree");
    // Index 3 is one past the last entry and gives null, not a read beyond the list.
    EXPECT_EQ(M2API_GetModelName(*handle, 3), nullptr);
    EXPECT_EQ(M2API_GetAnimFileNameIndex(-1), nullptr);
    EXPECT_STREQ(M2API_GetAnimFileNameIndex((*handle)[1].mModel), "models/tree");
    // Removing a model marks it free and trims the free models at the end;
    // removing the last one in use frees the handle.
    EXPECT_TRUE(M2API_RemoveMorrow2Model(&handle, 1));
    EXPECT_EQ(M2API_Morrow2Size(*handle), 1);
    // Index 1 no longer exists, so a second removal is refused.
    EXPECT_FALSE(M2API_RemoveMorrow2Model(&handle, 1));
    EXPECT_TRUE(M2API_RemoveMorrow2Model(&handle, 0));
    EXPECT_EQ(handle, nullptr);
}

TEST_F(Instances, MendedEntries) {
    // A stale id takes a new slot instead of losing the model.
    handle = new CMorrow2Info_v;
    handle->mItem = TheMorrow2InfoArray().New();
    TheMorrow2InfoArray().Delete(handle->mItem);
    EXPECT_EQ(Init("models/one.mrm"), 0);
    EXPECT_TRUE(handle->IsValid());
    EXPECT_EQ(handle->size(), 1);

    // Copy onto itself keeps the instance.
    EXPECT_EQ(M2API_CopyMorrow2Instance(*handle, *handle, 0), -1);
    EXPECT_EQ(handle->size(), 1);
    // A negative target index is refused; a far one grows the target.
    CMorrow2Info_v other;
    M2API_CopySpecificM2Model(*handle, 0, other, -1);
    EXPECT_EQ(other.size(), 0);
    // Index 3 on an empty target creates four entries. The ones skipped over are marked free with
    // mModelindex -1, and the copy starts without a bone cache.
    M2API_CopySpecificM2Model(*handle, 0, other, 3);
    EXPECT_EQ(other.size(), 4);
    EXPECT_EQ(other[1].mModelindex, -1);
    EXPECT_EQ(other[3].mBoneCache, nullptr);
    // This handle was not made by Init, so its slot is released directly instead of through
    // M2API_CleanMorrow2Models.
    other.free();

    // Smoothing on an empty instance does nothing.
    CMorrow2Info_v empty;
    M2API_AbsurdSmoothing(empty, ktrue);
    EXPECT_EQ(empty.size(), 0);
    M2API_AbsurdSmoothing(*handle, ktrue);
    EXPECT_EQ((*handle)[0].mFlags, (uint32_t)M2MODELFLAG_KEEPVERTS);
}

TEST_F(Instances, CopiesAndFlags) {
    Init("models/tree.mrm");
    CMorrow2Info &m = (*handle)[0];
    // M2MODELFLAG_NEWORIGIN is internal state: the setter drops it from the caller's value, keeps
    // it when it is already set, and the getter hides it. The direct write below is what puts the
    // bit there for the second half of the check.
    EXPECT_TRUE(M2API_SetMorrow2ModelFlags(&m, M2MODELFLAG_NOCOLLIDE | M2MODELFLAG_NEWORIGIN));
    EXPECT_EQ(m.mFlags, (uint32_t)M2MODELFLAG_NOCOLLIDE);
    m.mFlags |= M2MODELFLAG_NEWORIGIN;
    EXPECT_TRUE(M2API_SetMorrow2ModelFlags(&m, 0));
    EXPECT_EQ(m.mFlags, (uint32_t)M2MODELFLAG_NEWORIGIN);
    EXPECT_EQ(M2API_GetMorrow2ModelFlags(&m), 0);

    CMorrow2Info_v *copy = nullptr;
    M2API_DuplicateMorrow2Instance(*handle, &copy);
    ASSERT_NE(copy, nullptr);
    // The duplicate has its own id, so cleaning it releases its slot and not that of the original.
    EXPECT_NE(copy->mItem, handle->mItem);
    EXPECT_EQ(copy->size(), 1);
    EXPECT_EQ((*copy)[0].mSkelFrameNum, 0);
    M2API_CleanMorrow2Models(&copy);
    EXPECT_EQ(copy, nullptr);
}

TEST_F(Instances, Bolts) {
    Init("models/tree.mrm");
    CMorrow2Info &m = (*handle)[0];
    // The calls below go past the API layer, which leaves the test to set up the model pointers
    // itself.
    ASSERT_TRUE(M2_SetupModelPointers(&m));
    EXPECT_EQ(M2_Add_Bolt(&m, m.mBltlist, m.mSlist, "bone2"), 0);
    // Names match without regard to case, and a second request for the same bone raises useCount
    // instead of making a new bolt.
    EXPECT_EQ(M2_Add_Bolt(&m, m.mBltlist, m.mSlist, "BONE2"), 0);
    EXPECT_EQ(m.mBltlist[0].useCount, 2);
    EXPECT_EQ(M2_Add_Bolt(&m, m.mBltlist, m.mSlist, "bone3"), 1);
    EXPECT_EQ(M2_Add_Bolt(&m, m.mBltlist, m.mSlist, "nothing"), -1);
    // The first removal takes the count from 2 to 1, the second frees entry 0. The list still
    // holds 2 entries because bolt 1 follows it; shortening it would not be possible without
    // changing the index of a bolt in use.
    EXPECT_TRUE(M2_Remove_Bolt(m.mBltlist, 0));
    EXPECT_TRUE(M2_Remove_Bolt(m.mBltlist, 0));
    EXPECT_EQ(m.mBltlist.size(), 2u);
    EXPECT_EQ(M2_Add_Bolt(&m, m.mBltlist, m.mSlist, "head"), 0);  // reuses 0, as a surface bolt
    EXPECT_EQ(m.mBltlist[0].surfaceNumber, 1);
    EXPECT_EQ(m.mBltlist[0].boneNumber, -1);
    EXPECT_FALSE(M2_Remove_Bolt(m.mBltlist, 2));
    EXPECT_FALSE(M2_Remove_Bolt(m.mBltlist, -1));
    // Removing the last bolt trims the list from the end. Entry 0 is in use as a surface bolt, so
    // one more removal is needed to empty it.
    EXPECT_TRUE(M2_Remove_Bolt(m.mBltlist, 1));
    EXPECT_TRUE(M2_Remove_Bolt(m.mBltlist, 0));
    EXPECT_TRUE(m.mBltlist.empty());
    // Nothing has been added to mSlist, so number 0 refers to no entry there.
    EXPECT_EQ(M2_Add_Bolt_Surf_Num(&m, m.mBltlist, m.mSlist, 0), -1);
}

TEST_F(Instances, SurfaceAndBoneNamedAlikeGiveASurfaceBolt) {
    Init("models/turned.mrm");
    CMorrow2Info &m = (*handle)[0];
    ASSERT_TRUE(M2_SetupModelPointers(&m));
    // Both a surface and a bone answer to this name; the surface number shows which lookup comes
    // first.
    EXPECT_EQ(M2_Add_Bolt(&m, m.mBltlist, m.mSlist, "head"), 0);
    EXPECT_EQ(m.mBltlist[0].surfaceNumber, 1);
}

TEST_F(Instances, BoltMatrix) {
    Init("models/turned.mrm");
    CMorrow2Info &m = (*handle)[0];
    ASSERT_TRUE(M2_SetupModelPointers(&m));
    ASSERT_EQ(M2_Add_Bolt(&m, m.mBltlist, m.mSlist, "root"), 0);
    vec3_t angles = {0, 0, 0}, origin = {10, 0, 0}, scale = {0, 0, 0};
    mdxaBone_s out;
    EXPECT_TRUE(M2API_GetBoltMatrix(*handle, 0, 0, &out, angles, origin, 0, nullptr, scale));
    // The bolt is the identity in model space. The default method then rearranges the axes: the
    // first column becomes the negated second, (0, -1, 0), and the second becomes the old first,
    // (1, 0, 0).
    ExpectMatrix(out, {0, 1, 0, 10, -1, 0, 0, 0, 0, 0, 1, 0});
    // Leaves the axes as they are for one call. The call resets the switch itself, which the check
    // after it confirms.
    M2_Globals().gM2_GBMUseSPMethod = 1;
    EXPECT_TRUE(M2API_GetBoltMatrix(*handle, 0, 0, &out, angles, origin, 0, nullptr, scale));
    ExpectMatrix(out, {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0});
    EXPECT_EQ(M2_Globals().gM2_GBMUseSPMethod, 0);
    // There is no bolt 1. The call reports failure but still fills out with the default root turn
    // at the given origin, and the vector checks below read that matrix.
    EXPECT_FALSE(M2API_GetBoltMatrix(*handle, 0, 1, &out, angles, origin, 0, nullptr, scale));
    ExpectMatrix(out, {0, -1, 0, 10, 1, 0, 0, 0, 0, 0, 1, 0});

    vec3_t v;
    // The second column of out is (-1, 0, 0), so its negation is (1, 0, 0).
    M2API_GiveMeVectorFromMatrix(&out, ORIENT_NEGATIVE_Y, v);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 0.0f);
    M2API_GiveMeVectorFromMatrix(&out, ORIENT_ORIGIN, v);
    EXPECT_EQ(v[0], 10.0f);
}

TEST_F(Instances, AttachmentWords) {
    Init("models/tree.mrm");
    Init("models/one.mrm");
    // The reference is taken after both Init calls, because adding a model can move the entries of
    // the list.
    CMorrow2Info &tree = (*handle)[0];
    ASSERT_TRUE(M2_SetupModelPointers(&tree));
    M2_Add_Bolt(&tree, tree.mBltlist, tree.mSlist, "bone1");
    EXPECT_FALSE(M2API_AttachM2Model(*handle, 1, *handle, 1, 0));  // no bolt 1
    EXPECT_TRUE(M2API_AttachM2Model(*handle, 1, *handle, 0, 0));
    // Bolt 0 of model 0 packs to the word 0, so 0 is a valid link and -1 is the mark for none.
    EXPECT_EQ((*handle)[1].mModelBoltLink, 0);
    int word = 0;
    EXPECT_TRUE(M2API_AttachEnt(&word, *handle, 0, 0, 5, 1));
    // The bolt sits in the lowest bits, the model number starts at bit 10 and the entity number at
    // bit 20: 1024 + 5 * 1048576 = 5243904.
    EXPECT_EQ(word, 0 | 1 << 10 | 5 << 20);
    EXPECT_FALSE(M2API_AttachEnt(nullptr, *handle, 0, 0, 5, 1));
    EXPECT_TRUE(M2API_DetachM2Model(&(*handle)[1]));
    EXPECT_EQ((*handle)[1].mModelBoltLink, -1);
    EXPECT_TRUE(M2API_SetNewOrigin(*handle, 0));
    EXPECT_EQ(tree.mNewOrigin, 0);
    // The pattern is a regular expression, hence the escaped parentheses. The failing call runs in
    // a child process.
    EXPECT_DEATH(M2API_SetNewOrigin(*handle, -1), "Bad boltindex \\(-1\\) trying to SetNewOrigin");
}

// Frame f of the tree skeleton moves bone b by (f, b, 0) relative to its
// parent; the default root turns the model a quarter about Z.
TEST_F(Instances, BoneCacheEvaluatesParentsFirst) {
    Init("models/tree.mrm");
    CMorrow2Info &m = (*handle)[0];
    ASSERT_TRUE(M2_SetupModelPointers(&m));
    vec3_t scale = {0, 0, 0};
    M2_ConstructMorrowSkeleton(*handle, 1000, false, scale);
    ASSERT_NE(m.mBoneCache, nullptr);
    CBoneCache &cache = *m.mBoneCache;
    int stamp = cache.mCurrentTouch;
    // Constructing the skeleton only prepares the cache. A bone's matrix is worked out when Eval
    // asks for it, and touch tells whether that has happened for the current stamp.
    EXPECT_EQ(cache.mFinalBones[1].touch, 0);
    // At frame 0 the offsets along Y add up to 0 + 1 + 2 = 3, and the quarter turn moves them to X
    // = -3.
    ExpectMatrix(cache.Eval(2), {0, -1, 0, -3, 1, 0, 0, 0, 0, 0, 1, 0});
    EXPECT_EQ(cache.mFinalBones[0].touch, stamp);
    EXPECT_EQ(cache.mFinalBones[1].touch, stamp);
    EXPECT_EQ(cache.mFinalBones[3].touch, 0);  // not asked for

    // An animation on the root: its children inherit its frame.
    boneInfo_t anim;
    anim.boneNumber = 0;
    anim.flags = BONEFLAG_ANIM;
    anim.startFrame = 5;
    anim.endFrame = 20;
    anim.animSpeed = 1;
    anim.startTime = 1000;
    m.mBlist.push_back(anim);
    M2_ConstructMorrowSkeleton(*handle, 1000, false, scale);
    // Raising the stamp makes the matrices from the last round out of date without clearing them.
    EXPECT_EQ(cache.mCurrentTouch, stamp + 1);
    // At time 1000 the animation is at its start frame 5. The root adds (5, 0, 0) and bone 1 adds
    // (5, 1, 0), together (10, 1, 0), which the turn carries to (-1, 10, 0).
    ExpectMatrix(cache.Eval(1), {0, -1, 0, -1, 1, 0, 0, 10, 0, 0, 1, 0});

    // A blend frame past the frame count plays frame 0.
    m.mBlist[0].flags = BONEFLAG_ANIM_BLEND;
    // The skeleton has frames 0 to 29, so 30 is the first one out of range. At time 1050 the blend
    // is halfway through its 100 ms.
    m.mBlist[0].blendFrame = 30.0f;
    m.mBlist[0].blendLerpFrame = 0;
    m.mBlist[0].blendTime = 100;
    m.mBlist[0].blendStart = 1000;
    M2_ConstructMorrowSkeleton(*handle, 1050, false, scale);
    EXPECT_EQ(cache.mBones.size(), 4u);
    ExpectMatrix(cache.Eval(0), {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0});

    int deps[8];
    // The direct children 1 and 3 come first, then bone 2, which hangs below bone 1.
    EXPECT_EQ(M2_GetBoneDependents(m, 0, deps, 8), 3);
    EXPECT_EQ(deps[0], 1);
    EXPECT_EQ(deps[1], 3);
    EXPECT_EQ(deps[2], 2);
}

TEST_F(Instances, SurfaceBolts) {
    Init("models/tree.mrm");
    CMorrow2Info &m = (*handle)[0];
    ASSERT_TRUE(M2_SetupModelPointers(&m));
    vec3_t scale = {0, 0, 0};
    EXPECT_EQ(M2_Add_Bolt(&m, m.mBltlist, m.mSlist, "body"), 0);
    // The name is accepted and takes a bolt entry; that the surface has too few vertices shows
    // only when its matrix is asked for.
    EXPECT_EQ(M2_Add_Bolt(&m, m.mBltlist, m.mSlist, "stub"), 1);
    M2_ConstructMorrowSkeleton(*handle, 1000, false, scale);
    mdxaBone_s out;
    M2_GetBoltMatrixLow(m, 0, scale, out);
    // Vertices (0,0,0), (1,0,0), (2,0,0) on bone 0, turned about Z: origin at
    // the third corner.
    EXPECT_NEAR(out.matrix[1][3], 2.0f, 1e-3f);
    M2_GetBoltMatrixLow(m, 1, scale, out);  // two vertices: no bolt
    ExpectMatrix(out, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0});
    // A bolt number outside the list gets the same fallback as the unusable surface, the plain
    // default root turn.
    M2_GetBoltMatrixLow(m, 7, scale, out);
    ExpectMatrix(out, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0});
}

TEST(M2Timing, Clock) {
    // At speed 1 a frame lasts 50 ms. At time 1250, 250 ms after the start, 5 frames have passed:
    // 10 to 20 stands at 15, and 20 to 10 played backwards also at 15, with 14 next. After 500 ms
    // the first has reached its end, which is not itself shown: a loop returns to 10, a hold stays
    // on 19, and without either the animation stops.
    struct {
        int start, end;
        float rate;
        uint32_t flags;
        int time;
        int base, next;
        bool flagsCleared;
    } cases[] = {
        {10, 20, 1, BONEFLAG_ANIM, 1250, 15, 16, false},
        {10, 20, 1, BONEFLAG_ANIM, 1500, -1, -1, true},
        {10, 20, 1, BONEFLAG_ANIM | BONEFLAG_ANIM_LOOP, 1500, 10, 11, false},
        {10, 20, 1, BONEFLAG_ANIM | BONEFLAG_ANIM_HOLD, 1500, 19, 19, false},
        {20, 10, -1, BONEFLAG_ANIM, 1250, 15, 14, false},
        {0, 0, 1, BONEFLAG_ANIM, 1250, 0, 0, false},
    };
    for (const auto &c : cases) {
        boneInfo_t bone;
        bone.startFrame = c.start;
        bone.endFrame = c.end;
        bone.animSpeed = c.rate;
        // The extra bit 0x20 belongs to no animation flag, so it must survive when a finished
        // animation has its flags cleared.
        bone.flags = c.flags | 0x20;
        bone.startTime = 1000;
        // Start values that a real result would not give: in the finished case base and next must
        // still be -1, which shows the outputs were not written.
        int base = -1, next = -1;
        float lerp = -1;
        M2_TimingModel(bone, c.time, 30, base, next, lerp);
        SCOPED_TRACE(c.time);
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(bone.flags, c.flagsCleared ? 0x20u : (c.flags | 0x20));
        // The sample times fall on whole frames, so there is nothing to interpolate. A finished
        // animation leaves lerp unwritten, hence the condition.
        if (!c.flagsCleared) {
            EXPECT_EQ(lerp, 0.0f);
        }
    }
    // A paused animation shows the same frame at every later time.
    boneInfo_t paused;
    paused.startFrame = 0, paused.endFrame = 20, paused.animSpeed = 1, paused.startTime = 0, paused.pauseTime = 100;
    paused.flags = BONEFLAG_ANIM;
    int base, next;
    float lerp;
    // The clock is taken from pauseTime: 100 ms after the start is 2 frames, whatever the current
    // time says.
    M2_TimingModel(paused, 5000, 30, base, next, lerp);
    EXPECT_EQ(base, 2);
}

}  // namespace
