// Gore sets: reference counts through copies and clears, mark counts, and
// the tag groups of requests.
#include "models/m2_api.h"
#include "models/m2_gore.h"
#include "tests/models/model_fixture.h"

namespace {

TEST(GoreSets, CopiesShareAndClearsRelease) {
    mdltest::Start();
    // The mesh uses the built-in *default skeleton, so no .mra file has to be written.
    mdltest::WriteFile("models/g.mrm", mdxw::WriteMrm(mdxw::SimpleMesh("*default")));
    mdltest::NewLevel();
    CMorrow2Info_v *source = nullptr;
    ASSERT_EQ(M2API_InitMorrow2Model(&source, "models/g.mrm", 0, 0, 0, 0, 0), 0);
    CGoreSet *set = NewGoreSet();
    // The number is kept apart from the pointer because the last clear destroys the set; after
    // that only a lookup by number can tell whether it is gone.
    int id = set->mMyGoreSetTag;
    ResetGoreTag();
    int tag = AllocGoreRecord();
    EXPECT_EQ(tag, 256);  // a request's tags start a fresh group of 256
    set->mGoreRecords.insert({0, SGoreSurface{}});
    // The record is tied to the set only through this tag. Without it the final clear would have
    // nothing to find and free.
    set->mGoreRecords.rbegin()->second.myTag = tag;
    (*source)[0].mGoreSetTag = id;
    EXPECT_EQ(M2API_GetNumGoreMarks(*source, 0), 1);
    // The instance has a single model, so index 1 is out of range and counts as no marks.
    EXPECT_EQ(M2API_GetNumGoreMarks(*source, 1), 0);

    CMorrow2Info_v copy;
    M2API_CopyMorrow2Instance(*source, copy, 0);
    // The set starts with one reference, held by the source. The full copy makes it 2 and the
    // single-model copy 3, and no new set is created.
    EXPECT_EQ(set->mRefCount, 2);
    CMorrow2Info_v specific;
    M2API_CopySpecificM2Model(*source, 0, specific, 0);
    EXPECT_EQ(set->mRefCount, 3);
    // The copies let go first, taking the count from 3 to 1, so the set and its record must
    // survive. The copy reports no marks at once, because clearing drops its own link to the set.
    M2API_ClearSkinGore(specific);
    M2API_ClearSkinGore(copy);
    EXPECT_EQ(FindGoreSet(id), set);
    EXPECT_EQ(set->mRefCount, 1);
    EXPECT_EQ(M2API_GetNumGoreMarks(copy, 0), 0);
    EXPECT_NE(FindGoreRecord(tag), nullptr);
    // The last reference goes here, and the set takes its record with it.
    M2API_ClearSkinGore(*source);
    EXPECT_EQ(FindGoreSet(id), nullptr);
    EXPECT_EQ(FindGoreRecord(tag), nullptr);
    copy.free();
    specific.free();
    M2API_CleanMorrow2Models(&source);
}

TEST(GoreSets, OldestTagGroupsAreEvicted) {
    mdltest::Start();
    ResetGoreTag();
    int first = AllocGoreRecord();
    // With the first allocation this makes 256 records, which fills the first tag group exactly.
    // The reset then opens a second group, and 245 more bring the total to 501.
    for (int i = 0; i < 255; i++) AllocGoreRecord();
    ResetGoreTag();
    for (int i = 0; i < 245; i++) AllocGoreRecord();
    EXPECT_NE(FindGoreRecord(first), nullptr);  // 501 records: evicted at the next allocation
    AllocGoreRecord();
    // Eviction takes a whole group, not a single record: tags first to first + 255 all go, while
    // first + 256, which opens the second group, stays.
    EXPECT_EQ(FindGoreRecord(first), nullptr);
    EXPECT_EQ(FindGoreRecord(first + 255), nullptr);
    EXPECT_NE(FindGoreRecord(first + 256), nullptr);
}

}  // namespace

namespace {

// Marks projected on a flat 20-unit quad at (100, 200, 300), seen from above.
class GoreMarks : public ::testing::Test {
protected:
    void SetUp() override {
        mdltest::Start();
        mdltest::WriteFile("models/quad.mrm", mdxw::WriteMrm(mdxw::FlatQuad("*default", 10)));
        mdxw::Mesh twoLods = mdxw::FlatQuad("*default", 10);
        twoLods.numLODs = 2;
        mdltest::WriteFile("models/quad2.mrm", mdxw::WriteMrm(twoLods));
        mdltest::NewLevel();
        // The model clock is set to the same 1000 that Request uses as its current time.
        M2API_SetTime(1000, 0);
    }
    void TearDown() override {
        if (handle) M2API_CleanMorrow2Models(&handle);
        ri->Cvar_Set("cg_m2MarksAllModels", "0");
    }
    // By default the model stands at the hit point and the ray goes straight down, so the hit
    // falls on the model's own origin at the centre of the quad. Moving x or y shifts only the hit
    // and not the model. A grow duration of -1 asks for a mark that does not grow.
    SSkinGoreData_s Request(float x = 100, float y = 200) {
        SSkinGoreData_s g = {};
        g.position[0] = 100, g.position[1] = 200, g.position[2] = 300;
        g.currentTime = 1000;
        g.rayDirection[2] = -1;
        g.hitLocation[0] = x, g.hitLocation[1] = y, g.hitLocation[2] = 300;
        g.SSize = g.TSize = 40;
        g.growDuration = -1;
        g.backFaces = 1;  // the quad faces the shooter, against the direction
        g.shader = 5;
        return g;
    }
    // Looks the set up by the model's tag on each call, so it follows any change of the tag. It
    // finds nothing before the first mark, so tests check the mark count before using it.
    CGoreSet *Set(int model = 0) { return FindGoreSet((*handle)[model].mGoreSetTag); }
    CMorrow2Info_v *handle = nullptr;
};

// The block mixes integers and floats; this and Float copy one out at an index counted in 4-byte
// words, which avoids reading it through a wrongly typed pointer.
int32_t Word(const void *block, int index) {
    int32_t v;
    memcpy(&v, (const byte *)block + 4 * index, 4);
    return v;
}
float Float(const void *block, int index) {
    float v;
    memcpy(&v, (const byte *)block + 4 * index, 4);
    return v;
}

TEST_F(GoreMarks, MarkCoversTheQuad) {
    ASSERT_EQ(M2API_InitMorrow2Model(&handle, "models/quad.mrm", 0, 0, 0, 0, 0), 0);
    SSkinGoreData_s g = Request();
    g.lifeTime = 500;
    g.fadeOutTime = 30;
    g.fadeRGB = 1;
    re->M2API_AddSkinGore(*handle, g);
    ASSERT_EQ(M2API_GetNumGoreMarks(*handle, 0), 1);
    const SGoreSurface &mark = Set()->mGoreRecords.begin()->second;
    EXPECT_EQ(Set()->mGoreRecords.begin()->first, 0);
    EXPECT_EQ(mark.myTag & 0xFF, 0);  // the first tag of the request's group
    EXPECT_EQ(mark.shader, 5);
    // The delete time is the request time plus the life time: 1000 + 500.
    EXPECT_EQ(mark.mDeleteTime, 1500);
    EXPECT_EQ(mark.mFadeTime, 30);
    EXPECT_TRUE(mark.mFadeRGB);
    EXPECT_EQ(mark.mGoreGrowStartTime, 1000);
    EXPECT_EQ(mark.mGoreGrowEndTime, -1);
    GoreTextureCoordinates *rec = FindGoreRecord(mark.myTag);
    ASSERT_NE(rec, nullptr);
    ASSERT_NE(rec->tex[0], nullptr);
    EXPECT_EQ(rec->tex[1], nullptr);
    // Four gore vertices and both triangles; a 40-unit mark over a 20-unit
    // quad puts its corners at a quarter of the mark's half-width from the
    // centre.
    const void *b = rec->tex[0];
    // The block is read in word order: two counts, 4 vertex numbers, 4 x 8 zero words, 4 pairs of
    // texture coordinates from word 38, 6 triangle corners from 46, the 3 x 4 projection from 52
    // and its inverse from 64. These positions hold for 4 vertices and 2 triangles only.
    ASSERT_EQ(Word(b, 0), 4);
    ASSERT_EQ(Word(b, 1), 2);
    for (int k = 0; k < 4; k++) EXPECT_GE(Word(b, 2 + k), 0);
    for (int k = 0; k < 32; k++) EXPECT_EQ(Word(b, 6 + k), 0);
    for (int k = 0; k < 8; k++) {
        // Each corner lies 10 units from the hit along both axes, and 10 / (2 x 40) = 0.125, so
        // the coordinates are 0.5 - 0.125 and 0.5 + 0.125.
        float st = Float(b, 38 + k);
        EXPECT_TRUE(fabsf(st - 0.375f) < 1e-4f || fabsf(st - 0.625f) < 1e-4f) << k << " " << st;
    }
    // The corners count within the 4 gore vertices, not within the vertices of the mesh.
    for (int k = 0; k < 6; k++) EXPECT_LT(Word(b, 46 + k), 4);
    // The projection (the hit is the model's origin): unit axes, the square's
    // half offset, the direction last; then its inverse.
    EXPECT_NEAR(Float(b, 52 + 3), -0.5f, 1e-5f);
    EXPECT_NEAR(Float(b, 52 + 7), -0.5f, 1e-5f);
    const float dirRow[4] = {0, 0, -1, 0};
    for (int c = 0; c < 4; c++) EXPECT_NEAR(Float(b, 52 + 8 + c), dirRow[c], 1e-5f) << c;
    for (int r = 0; r < 2; r++) {
        float x = Float(b, 52 + 4 * r), y = Float(b, 53 + 4 * r), z = Float(b, 54 + 4 * r);
        EXPECT_NEAR(x * x + y * y + z * z, 1.0f, 1e-5f) << r;
        EXPECT_NEAR(Float(b, 64 + r), Float(b, 52 + 4 * r), 1e-6f) << r;  // the inverse's first row: the transpose
    }

    // A second request marks again in a group of its own.
    SSkinGoreData_s g2 = Request();
    // Growth starts at half size and ends 100 after the request, at 1100. The factor is (1 - 0.5)
    // / 100 = 0.005 per unit of time, so the size runs from 0.5 to 0.5 + 100 x 0.005 = 1.
    g2.growDuration = 100;
    g2.goreScaleStartFraction = 0.5f;
    re->M2API_AddSkinGore(*handle, g2);
    ASSERT_EQ(M2API_GetNumGoreMarks(*handle, 0), 2);
    const SGoreSurface &grown = Set()->mGoreRecords.rbegin()->second;
    EXPECT_EQ(grown.myTag - mark.myTag, 256);
    // This request sets no life time, and its delete time stays 0 instead of becoming 1000.
    EXPECT_EQ(grown.mDeleteTime, 0);
    EXPECT_EQ(grown.mGoreGrowEndTime, 1100);
    EXPECT_FLOAT_EQ(grown.mGoreGrowFactor, 0.5f / 100);
    EXPECT_FLOAT_EQ(grown.mGoreGrowOffset, 0.5f);

    // A copy shares the set; its clear keeps the records, the source's frees them.
    int tag = mark.myTag;
    CMorrow2Info_v copy;
    M2API_CopyMorrow2Instance(*handle, copy, 0);
    EXPECT_EQ(Set()->mRefCount, 2);
    M2API_ClearSkinGore(copy);
    EXPECT_NE(FindGoreRecord(tag), nullptr);
    M2API_ClearSkinGore(*handle);
    EXPECT_EQ(FindGoreRecord(tag), nullptr);
    copy.free();
}

TEST_F(GoreMarks, RequestsThatMarkNothing) {
    ASSERT_EQ(M2API_InitMorrow2Model(&handle, "models/quad.mrm", 0, 0, 0, 0, 0), 0);
    struct {
        const char *what;
        float x, dirZ;
        int front, back;
    } cases[] = {
        {"facing the shooter, front faces only", 100, -1, 1, 0},
        {"beside the quad", 200, -1, 0, 1},
        {"direction too short", 100, -0.05f, 0, 1},
    };
    for (auto &c : cases) {
        SSkinGoreData_s g = Request(c.x);
        g.rayDirection[2] = c.dirZ;
        g.frontFaces = c.front;
        g.backFaces = c.back;
        re->M2API_AddSkinGore(*handle, g);
        EXPECT_EQ(M2API_GetNumGoreMarks(*handle, 0), 0) << c.what;
        // A request that marks nothing must also leave no empty set attached to the model. All
        // rows use the same instance, so a leftover would show in the following rows too.
        EXPECT_EQ((*handle)[0].mGoreSetTag, 0) << c.what;
    }
    // Both switches on accept every face.
    SSkinGoreData_s g = Request();
    g.frontFaces = 1;
    re->M2API_AddSkinGore(*handle, g);
    EXPECT_EQ(M2API_GetNumGoreMarks(*handle, 0), 1);
}

TEST_F(GoreMarks, EveryLodLandsInOneRecord) {
    ASSERT_EQ(M2API_InitMorrow2Model(&handle, "models/quad2.mrm", 0, 0, 0, 0, 0), 0);
    SSkinGoreData_s g = Request();
    re->M2API_AddSkinGore(*handle, g);
    ASSERT_EQ(M2API_GetNumGoreMarks(*handle, 0), 1);
    // Both LODs belong to one mark and one tag; the texture blocks are indexed by LOD, and the
    // third stays null because the mesh has two.
    GoreTextureCoordinates *rec = FindGoreRecord(Set()->mGoreRecords.begin()->second.myTag);
    ASSERT_NE(rec, nullptr);
    EXPECT_NE(rec->tex[0], nullptr);
    EXPECT_NE(rec->tex[1], nullptr);
    EXPECT_EQ(rec->tex[2], nullptr);
}

TEST_F(GoreMarks, OnlyTheFirstModelUnlessAllModelsAreMarked) {
    ASSERT_EQ(M2API_InitMorrow2Model(&handle, "models/quad.mrm", 0, 0, 0, 0, 0), 0);
    // The second model goes into the same instance, and the call returns its index 1.
    ASSERT_EQ(M2API_InitMorrow2Model(&handle, "models/quad.mrm", 1, 0, 0, 0, 0), 1);
    SSkinGoreData_s g = Request();
    re->M2API_AddSkinGore(*handle, g);
    EXPECT_EQ(M2API_GetNumGoreMarks(*handle, 0), 1);
    EXPECT_EQ(M2API_GetNumGoreMarks(*handle, 1), 0);
    ri->Cvar_Set("cg_m2MarksAllModels", "1");
    re->M2API_AddSkinGore(*handle, g);
    // The same request is sent again, so the first model now has two marks and the second its
    // first one. Each model keeps a gore set of its own.
    EXPECT_EQ(M2API_GetNumGoreMarks(*handle, 0), 2);
    EXPECT_EQ(M2API_GetNumGoreMarks(*handle, 1), 1);
    EXPECT_NE((*handle)[0].mGoreSetTag, (*handle)[1].mGoreSetTag);
}

}  // namespace
