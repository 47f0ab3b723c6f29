// Skeletal collision: hit records of the segment and radius tests, the
// record limit and ordering, and the cached variant.
#include "models/m2_api.h"
#include "models/m2_heap.h"
#include "tests/models/model_fixture.h"

namespace {

// Each test gets freshly written model files, a new level and the time set to 1000. The instance
// is loaded by the first Trace call, or by the test itself, into handle, which TearDown frees; any
// further instance a test opens is its own to free.
class Collision : public ::testing::Test {
protected:
    void SetUp() override {
        mdltest::Start();
        mdltest::WriteFile("models/tri.mrm", mdxw::WriteMrm(mdxw::StackedTriangles("*default", 1)));
        mdltest::WriteFile("models/stack.mrm", mdxw::WriteMrm(mdxw::StackedTriangles("*default", 17)));
        // Two LODs: the second one's triangle lies 5 units higher.
        mdxw::Mesh lods = mdxw::StackedTriangles("*default", 1);
        // The generator is asked for one triangle only, so the second LOD gets its positions by
        // hand. A trace down from 20 units above then tells the LODs apart by distance: 20 for the
        // first, 15 for the second.
        lods.numLODs = 2;
        lods.surfaces[0].lodPositions = {{{-10, -10, 5}, {10, -10, 5}, {0, 10, 5}}};
        mdltest::WriteFile("models/lods.mrm", mdxw::WriteMrm(lods));
        // A skeleton whose one frame lifts the bone by 5.
        mdltest::WriteFile("models/lift.mrm", mdxw::WriteMrm(mdxw::StackedTriangles("models/lift", 1)));
        mdltest::WriteFile("models/lift.mra", mdxw::WriteMra(mdxw::TranslatedSkeleton(0, 0, 5)));
        mdltest::NewLevel();
        M2API_SetTime(1000, 0);
    }
    void TearDown() override {
        if (handle) M2API_CleanMorrow2Models(&handle);
    }
    // Traces from..to (world) against the instance at (100, 200, 300).
    void Trace(const char *file, vec3_t from, vec3_t to, int flags = 0, float radius = 0, int lod = 0,
               int lodBias = 0) {
        // An instance that is already loaded is kept, so file and lodBias count only on the first
        // call; a test that switches models must clean and null the handle first. A failed load
        // returns from Trace alone, before the records are reset, and the calling test goes on.
        if (!handle) {
            ASSERT_EQ(M2API_InitMorrow2Model(&handle, file, 0, 0, 0, 0, lodBias), 0);
        }
        // Zeroing alone would leave entity 0 in every record, which reads as a hit. The -1 marks a
        // record as free, and Hits() stops at the first one.
        for (CollisionRecord_s &r : records) {
            memset(&r, 0, sizeof(r));
            r.hitEntity = -1;
        }
        vec3_t angles = {0, 0, 0}, origin = {100, 200, 300}, scale = {0, 0, 0};
        M2API_CollisionDetect(records, handle, angles, origin, 1000, 7, from, to, scale, M2_VertSpaceSingleton(),
                              flags, lod, radius);
    }
    // Counts the records before the first free one, so it relies on the query filling them from
    // the front. The bound is tested first because a full array has no -1 to stop at.
    int Hits() const {
        int n = 0;
        while (n < MAX_M2_COLLISIONS && records[n].hitEntity != -1) n++;
        return n;
    }
    CMorrow2Info_v *handle = nullptr;
    CollisionRecord_s records[MAX_M2_COLLISIONS];
};

TEST_F(Collision, HitRecord) {
    // The segment runs straight down through the instance's origin at z 300, so the hit lies 320 -
    // 300 = 20 units from the start.
    vec3_t from = {100, 200, 320}, to = {100, 200, 280};
    Trace("models/tri.mrm", from, to);
    ASSERT_EQ(Hits(), 1);
    const CollisionRecord_s &r = records[0];
    EXPECT_NEAR(r.hitDistance, 20.0f, 1e-3f);
    EXPECT_EQ(r.hitEntity, 7);
    EXPECT_NEAR(r.hitPosition[0], 100.0f, 1e-3f);
    EXPECT_NEAR(r.hitPosition[1], 200.0f, 1e-3f);
    EXPECT_NEAR(r.hitPosition[2], 300.0f, 1e-3f);
    EXPECT_NEAR(r.hitNormal[2], 1.0f, 1e-5f);
    EXPECT_EQ(r.hitFlags, 0);
    EXPECT_EQ(r.hitSurface, 0);
    EXPECT_EQ(r.hitPolygon, 0);
    EXPECT_EQ(r.hitModel, 0);
    // Barycentric weights add up to 1, so the third corner's weight here is 0.5.
    EXPECT_NEAR(r.hitBaryI, 0.25f, 1e-4f);
    EXPECT_NEAR(r.hitBaryJ, 0.25f, 1e-4f);
    for (int i = 1; i < MAX_M2_COLLISIONS; i++) EXPECT_EQ(records[i].hitEntity, -1) << i;
    // The same segment reversed meets the triangle from behind, against its +z normal, and
    // hitFlags goes from 0 to 1.
    Trace("models/tri.mrm", to, from);
    ASSERT_EQ(Hits(), 1);
    EXPECT_EQ(records[0].hitFlags, 1);
}

TEST_F(Collision, MissesAndRadius) {
    struct {
        vec3_t from, to;
        float radius;
        int hits;
    } cases[] = {
        {{100, 200, 310}, {110, 200, 310}, 0, 0},   // parallel to the triangle
        {{100, 200, 320}, {100, 200, 301}, 0, 0},   // just short
        {{130, 200, 320}, {130, 200, 280}, 0, 0},   // beside it
        {{130, 200, 320}, {130, 200, 280}, 40, 1},  // beside it, within the radius
        {{130, 200, 320}, {130, 200, 280}, 5, 0},
    };
    for (auto &c : cases) {
        Trace("models/tri.mrm", c.from, c.to, 0, c.radius);
        EXPECT_EQ(Hits(), c.hits) << c.from[0] << " " << c.to[2] << " r " << c.radius;
    }
    // The loop ended on a case without hits, which left the records free, so the case with radius
    // 40 is traced again to look at its record.
    Trace("models/tri.mrm", cases[3].from, cases[3].to, 0, 40);
    EXPECT_EQ(records[0].hitFlags, 1);
    EXPECT_NEAR(records[0].hitDistance, 20.0f, 1e-3f);
}

TEST_F(Collision, SixteenRecordsSortedAndStopAtFirst) {
    // The model is built with 17 triangles so that the hits fill every record; Hits() then stops
    // at the array's end, not at a free record.
    vec3_t from = {100, 200, 330}, to = {100, 200, 290};
    Trace("models/stack.mrm", from, to);
    ASSERT_EQ(Hits(), MAX_M2_COLLISIONS);
    for (int i = 1; i < MAX_M2_COLLISIONS; i++) EXPECT_LE(records[i - 1].hitDistance, records[i].hitDistance);
    // Flag 2 ends the query at the first hit, where the same segment filled all records before.
    Trace("models/stack.mrm", from, to, 2);
    EXPECT_EQ(Hits(), 1);
    // The model switched off for collision is skipped.
    (*handle)[0].mFlags |= M2MODELFLAG_NOCOLLIDE;
    Trace("models/stack.mrm", from, to);
    EXPECT_EQ(Hits(), 0);
}

// The trace LOD is the requested one raised to the model's bias and capped
// at its last LOD; the vertices are skinned through the bone's frame.
TEST_F(Collision, LodBiasAndSkinning) {
    // Every distance is 320 minus the height of the triangle hit: 20 at z 300, 15 at z 305. In
    // lods.mrm, bias 1 raises LOD 0 to 1, and LOD 5 is capped at 1, so both give 15. tri.mrm has a
    // single LOD, so a request for 1 falls back to 0 and gives 20. lift.mrm reaches 15 through its
    // bone's frame instead.
    vec3_t from = {100, 200, 320}, to = {100, 200, 280};
    struct {
        const char *file;
        int lod, lodBias;
        float distance;
    } cases[] = {
        {"models/lods.mrm", 0, 0, 20}, {"models/lods.mrm", 0, 1, 15}, {"models/lods.mrm", 1, 0, 15},
        {"models/lods.mrm", 5, 0, 15}, {"models/tri.mrm", 1, 0, 20},  {"models/lift.mrm", 0, 0, 15},
    };
    for (auto &c : cases) {
        Trace(c.file, from, to, 0, 0, c.lod, c.lodBias);
        ASSERT_EQ(Hits(), 1) << c.file << " lod " << c.lod << " bias " << c.lodBias;
        EXPECT_NEAR(records[0].hitDistance, c.distance, 1e-3f) << c.file << " lod " << c.lod << " bias " << c.lodBias;
        // Without this, Trace would keep the loaded instance and the next case's file and bias
        // would be ignored.
        M2API_CleanMorrow2Models(&handle);
        handle = nullptr;
    }
}

// The cached variant rebuilds when another query reset the heap meanwhile.
TEST_F(Collision, CacheNeverReadsAnotherQuerysVertices) {
    vec3_t from = {100, 200, 320}, to = {100, 200, 280}, angles = {0, 0, 0}, origin = {100, 200, 300};
    vec3_t scale = {0, 0, 0};
    Trace("models/tri.mrm", from, to);
    CMorrow2Info_v *other = nullptr;
    ASSERT_EQ(M2API_InitMorrow2Model(&other, "models/stack.mrm", 0, 0, 0, 0, 0), 0);
    CollisionRecord_s mine[MAX_M2_COLLISIONS];
    for (CollisionRecord_s &r : mine) memset(&r, 0, sizeof(r)), r.hitEntity = -1;
    // This query uses the same heap as the Trace above, so the vertices skinned there for handle
    // are no longer valid when the cached query runs.
    M2API_CollisionDetect(mine, other, angles, origin, 1000, 8, from, to, scale, M2_VertSpaceSingleton(), 0, 0, 0);
    for (CollisionRecord_s &r : records) memset(&r, 0, sizeof(r)), r.hitEntity = -1;
    M2API_CollisionDetectCache(records, handle, angles, origin, 1000, 7, from, to, scale, M2_VertSpaceSingleton(), 0,
                               0, 0);
    EXPECT_EQ(Hits(), 1);
    EXPECT_NEAR(records[0].hitDistance, 20.0f, 1e-3f);
    EXPECT_TRUE((*handle)[0].mFlags & M2MODELFLAG_KEEPVERTS);
    M2API_CleanMorrow2Models(&other);

    // With the pose unchanged the next cached query skins nothing (the heap
    // is not reset); a running animation makes every one rebuild.
    IHeapAllocator *heap = M2_VertSpaceSingleton();
    // The stamp changes when the heap is reset, so an equal stamp after the query shows that the
    // kept vertices were used again.
    uint32_t stamp = heap->Stamp();
    M2API_CollisionDetectCache(records, handle, angles, origin, 1000, 7, from, to, scale, heap, 0, 0, 0);
    EXPECT_EQ(heap->Stamp(), stamp);
    // The bone belongs to the built-in skeleton of models made with "*default"; Listings prints
    // the same name.
    ASSERT_TRUE(M2API_SetBoneAnim(*handle, 0, "Vizmo internal default", 0, 1, BONEFLAG_ANIM_LOOP, 1.0f, 1000, -1.0f, 0));
    M2API_CollisionDetectCache(records, handle, angles, origin, 1000, 7, from, to, scale, heap, 0, 0, 0);
    EXPECT_NE(heap->Stamp(), stamp);
    // The stamp is read again because the rebuild just made already differs from the old one;
    // comparing with that would pass even if the next query skinned nothing. The time stays at
    // 1000 throughout, so the running animation alone forces the rebuild.
    stamp = heap->Stamp();
    M2API_CollisionDetectCache(records, handle, angles, origin, 1000, 7, from, to, scale, heap, 0, 0, 0);
    EXPECT_NE(heap->Stamp(), stamp);
}

TEST_F(Collision, Listings) {
    ASSERT_EQ(M2API_InitMorrow2Model(&handle, "models/tri.mrm", 0, 0, 0, 0, 0), 0);
    {
        // The capture lives in its own block so that it ends before the next model is loaded, and
        // only the listings are compared.
        corvane_test::PrintCapture capture;
        M2API_ListSurfaces(&(*handle)[0]);
        M2API_ListBones(&(*handle)[0], 0);
        EXPECT_EQ(capture.text(), "Surface 0 Name body\nBone 0 Name Vizmo internal default\n"
                                  "X pos 0.000000, Y pos 0.000000, Z pos 0.000000\n");
    }
    // With r_verbose set, each entry lists its descendants.
    mdltest::WriteFile("models/two.mrm", mdxw::WriteMrm(mdxw::SimpleMesh("*default", {"body", "head"})));
    CMorrow2Info_v *two = nullptr;
    ASSERT_EQ(M2API_InitMorrow2Model(&two, "models/two.mrm", 0, 0, 0, 0, 0), 0);
    Cvar_Set("r_verbose", "1");
    {
        corvane_test::PrintCapture capture;
        M2API_ListSurfaces(&(*two)[0]);
        M2API_ListBones(&(*two)[0], 0);
        // Descendants are given by surface index: body has one, surface 1, which is head.
        EXPECT_EQ(capture.text(), "Surface 0 Name body\nNum Descendants 1\nDescendant 1\n"
                                  "Surface 1 Name head\nNum Descendants 0\n"
                                  "Bone 0 Name Vizmo internal default\n"
                                  "X pos 0.000000, Y pos 0.000000, Z pos 0.000000\nNum Descendants 0\n");
    }
    // Cvars outlive the test, so the value is put back for the tests that follow. The checks above
    // are EXPECTs, which don't return, so a mismatch still gets here.
    Cvar_Set("r_verbose", "0");
    M2API_CleanMorrow2Models(&two);
}

}  // namespace
