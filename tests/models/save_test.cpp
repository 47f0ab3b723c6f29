// Instance save buffers: sizes, the round trip into a fresh handle, and
// loads into instances that already have models.
#include "models/m2_api.h"
#include "models/m2_bones.h"
#include "tests/models/model_fixture.h"

namespace {

class SaveBuffers : public ::testing::Test {
protected:
    void SetUp() override {
        mdltest::Start();
        mdltest::WriteFile("models/tree.mra", mdxw::WriteMra(mdxw::TreeSkeleton(30)));
        mdltest::WriteFile("models/tree.mrm", mdxw::WriteMrm(mdxw::SimpleMesh("models/tree", {"body", "head"})));
        mdltest::NewLevel();
        M2API_SetTime(1000, 0);
    }
    // b is created in the round trip alone, and a is still null if the first initialisation fails,
    // so each is checked before it is cleaned.
    void TearDown() override {
        for (CMorrow2Info_v **h : {&a, &b})
            if (*h) M2API_CleanMorrow2Models(h);
    }
    CMorrow2Info_v *a = nullptr, *b = nullptr;
};

// Copies the bytes because an offset into a char buffer need not be aligned for an int. The value
// is read in the host's byte order, which is taken to be little-endian.
int32_t Le32(const char *p) {
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

// An empty instance saves just its model count, 4 bytes. One model without list entries adds a
// record of 128 bytes, which gives 132. Within the record the model index comes first and the file
// name is at offset 36.
TEST_F(SaveBuffers, EmptyAndOneModel) {
    CMorrow2Info_v none;
    char *buffer = nullptr;
    int size = 0;
    EXPECT_TRUE(M2API_SaveMorrow2Models(none, &buffer, &size));
    EXPECT_EQ(size, 4);
    EXPECT_EQ(Le32(buffer), 0);
    M2API_LoadMorrow2Models(none, buffer);
    EXPECT_EQ(none.mItem, 0);
    M2API_FreeSaveBuffer(buffer);

    ASSERT_EQ(M2API_InitMorrow2Model(&a, "models/tree.mrm", 0, 0, 0, 0, 0), 0);
    EXPECT_TRUE(M2API_SaveMorrow2Models(*a, &buffer, &size));
    EXPECT_EQ(size, 132);
    EXPECT_EQ(Le32(buffer), 1);
    EXPECT_EQ(Le32(buffer + 4), 0);                   // modelIndex
    EXPECT_STREQ(buffer + 4 + 36, "models/tree.mrm");  // fileName
    M2API_FreeSaveBuffer(buffer);
}

TEST_F(SaveBuffers, RoundTrip) {
    ASSERT_EQ(M2API_InitMorrow2Model(&a, "models/tree.mrm", 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(M2API_InitMorrow2Model(&a, "models/tree.mrm", 0, 0, 0, 0, 0), 1);
    ASSERT_EQ(M2API_InitMorrow2Model(&a, "models/tree.mrm", 0, 0, 0, 0, 0), 2);
    // The removed model keeps its place, so model 2 keeps its index. The free entry is still
    // counted and still takes a full record in the buffer.
    ASSERT_TRUE(M2API_RemoveMorrow2Model(&a, 1));  // a free entry in the middle
    CMorrow2Info &m = (*a)[0];
    ASSERT_TRUE(M2API_SetBoneAnim(*a, 0, "bone2", 3, 9, BONEFLAG_ANIM | BONEFLAG_ANIM_LOOP, 0.5f, 1000, -1.0f, 0));
    ASSERT_EQ(M2API_AddBolt(*a, 0, "head"), 0);
    ASSERT_TRUE(M2API_SetSurfaceOnOff(*a, "head", M2SURFFLAG_OFF));
    m.mModelBoltLink = 7;
    char *buffer;
    int size;
    ASSERT_TRUE(M2API_SaveMorrow2Models(*a, &buffer, &size));
    // The count, three records of 128, and 24, 744 and 16 for the one entry in each of the three
    // lists: 1172 bytes in all.
    EXPECT_EQ(size, 4 + 3 * 128 + 24 + 744 + 16);

    // The new instance is stored in b before the load, so TearDown cleans it even if a later
    // assertion ends the test.
    M2API_LoadMorrow2Models(*(b = new CMorrow2Info_v), buffer);
    ASSERT_TRUE(b->IsValid());
    ASSERT_EQ(b->size(), 3);
    CMorrow2Info &c = (*b)[0];
    EXPECT_TRUE(c.mValid);
    EXPECT_EQ(c.mModelBoltLink, 7);
    ASSERT_EQ(c.mBlist.size(), 1u);
    // The bone entry has to come back byte for byte, so a field added to boneInfo_t is covered
    // without a change here.
    EXPECT_EQ(memcmp(&c.mBlist[0], &m.mBlist[0], sizeof(boneInfo_t)), 0);
    ASSERT_EQ(c.mBltlist.size(), 1u);
    // The bolt was made by name; head is the second surface of the mesh, hence 1.
    EXPECT_EQ(c.mBltlist[0].surfaceNumber, 1);
    EXPECT_EQ(c.mBltlist[0].useCount, 1);
    ASSERT_EQ(c.mSlist.size(), 1u);
    EXPECT_EQ(c.mSlist[0].offFlags, M2SURFFLAG_OFF);
    EXPECT_EQ((*b)[1].mModelindex, -1);  // the free entry comes back free
    EXPECT_FALSE((*b)[1].mValid);
    EXPECT_EQ((*b)[2].mModelindex, 2);

    // Removing model 2 trims the free model 1 too: a one-model buffer, and
    // loading it into the three-model instance leaves one model.
    M2API_RemoveMorrow2Model(&a, 2);
    char *two;
    ASSERT_TRUE(M2API_SaveMorrow2Models(*a, &two, &size));
    EXPECT_EQ(Le32(two), 1);
    M2API_LoadMorrow2Models(*b, two);
    EXPECT_EQ(b->size(), 1);
    M2API_FreeSaveBuffer(two);
    M2API_FreeSaveBuffer(buffer);
}

}  // namespace
