// Curved-patch collision: building facets, traces and position tests
// against patches loaded from generated maps.
#include "tests/collision/cm_fixture.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace cmtest;
using bspw::MapDesc;
using bspw::Patch;
using bspw::Vec3;
using ::testing::HasSubstr;

namespace {

// Control point (column i, row j) of a patch: index j * width + i.
Patch MakePatch(int width, int height, std::function<Vec3(int i, int j)> at, int shader = 1) {
    Patch p;
    p.shader = shader;
    p.width = width;
    p.height = height;
    for (int j = 0; j < height; j++)
        for (int i = 0; i < width; i++) p.points.push_back(at(i, j));
    return p;
}

// Columns run along +x and rows along +y, so the facets face up.
Patch FlatPatch(float z) {
    return MakePatch(3, 3, [z](int i, int j) { return Vec3{64.0f * i, 64.0f * j, z}; });
}

// A hump along x with its top (on the curve) at x = 64, z = 64.
Patch BentPatch() {
    return MakePatch(3, 3, [](int i, int j) { return Vec3{64.0f * i, 64.0f * j, i == 1 ? 128.0f : 0.0f}; });
}

// An upright cylinder of radius 128 around the z axis from z = 0 to 128,
// facing out; its first and last columns coincide at (128, 0).
Patch Cylinder(float seamGap) {
    const float R = 128;
    const float ring[9][2] = {{R, 0}, {R, R}, {0, R}, {-R, R}, {-R, 0}, {-R, -R}, {0, -R}, {R, -R}, {R, 0}};
    return MakePatch(9, 3, [&](int i, int j) {
        float y = ring[i][1] + (i == 8 ? seamGap : 0.0f);
        return Vec3{ring[i][0], y, 128.0f - 64.0f * j};
    });
}

MapDesc PatchMap(const Patch &p) {
    MapDesc d;
    d.shaders.push_back({"textures/solid", 0, SOLID});
    d.shaders.push_back({"textures/curve", 8, SOLID});
    d.brushes.push_back({{1000, 1000, 1000}, {1016, 1016, 1016}, 0, 0, {}});
    d.patches.push_back(p);
    return d;
}

const patchCollide_s *LoadedPatch() {
    for (int i = 0; i < cmWorld.main.numSurfaces; i++)
        if (cmWorld.main.surfaces[i]) return cmWorld.main.surfaces[i]->pc;
    return nullptr;
}

trace_s Box(const vec3_t start, const vec3_t end, float half) {
    vec3_t mins = {-half, -half, -half}, maxs = {half, half, half};
    trace_s tr;
    CM_BoxTrace(&tr, start, end, mins, maxs, 0, SOLID, 0);
    return tr;
}

class Patches : public ::testing::Test {
  protected:
    void SetUp() override {
        StartFilesystem();
        Cvar_Set("cm_playerCurveClip", "1");
        Cvar_Set("cm_noCurves", "0");
    }
};

TEST_F(Patches, FlatPatchIsOneFacetAndStopsAFallingBox) {
    LoadMap("flat", bspw::WriteBsp(PatchMap(FlatPatch(32))));
    const patchCollide_s *pc = LoadedPatch();
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(pc->numFacets, 1);
    EXPECT_EQ(pc->bounds[0][2], 31.0f);
    EXPECT_EQ(pc->bounds[1][0], 129.0f);

    vec3_t start = {64, 64, 200}, end = {64, 64, 0};
    trace_s tr = Box(start, end, 16);
    // The box's bottom stops CLIP_EPSILON above the surface.
    EXPECT_NEAR(tr.fraction, (152 - 0.125f) / 200, 1e-6);
    EXPECT_NEAR(tr.plane.normal[2], 1.0f, 1e-6);
    EXPECT_NEAR(tr.plane.dist, 32.0f + 16, 1e-4);  // the facet plane moved out by the box
    EXPECT_EQ(tr.surfaceFlags, 8);
    EXPECT_EQ(tr.contents, SOLID);
}

TEST_F(Patches, PointTracesHitOnlyWithPlayerCurveClip) {
    LoadMap("flat", bspw::WriteBsp(PatchMap(FlatPatch(32))));
    vec3_t start = {64, 64, 200}, end = {64, 64, 0};
    trace_s tr;
    CM_BoxTrace(&tr, start, end, nullptr, nullptr, 0, SOLID, 0);
    EXPECT_NEAR(tr.fraction, (168 - 0.125f) / 200, 1e-6);
    Cvar_Set("cm_playerCurveClip", "0");
    CM_BoxTrace(&tr, start, end, nullptr, nullptr, 0, SOLID, 0);
    EXPECT_EQ(tr.fraction, 1.0f);
    EXPECT_LT(Box(start, end, 16).fraction, 1.0f);  // a box still is
    Cvar_Set("cm_noCurves", "1");
    EXPECT_EQ(Box(start, end, 16).fraction, 1.0f);
}

TEST_F(Patches, BackSideIsNeverClipped) {
    LoadMap("flat", bspw::WriteBsp(PatchMap(FlatPatch(32))));
    vec3_t start = {64, 64, -100}, end = {64, 64, 100};
    EXPECT_EQ(Box(start, end, 16).fraction, 1.0f);
}

// Position tests reach patches through a model's own leaf: a point on the
// surface lies inside the facet.
TEST_F(Patches, PositionTestOfAPatchModel) {
    Patch p = FlatPatch(32);
    p.model = 1;
    LoadMap("flatmodel", bspw::WriteBsp(PatchMap(p)));
    vec3_t origin = {0, 0, 0}, angles = {0, 0, 0};
    vec3_t on = {64, 64, 32}, above = {64, 64, 33};
    trace_s tr;
    CM_TransformedBoxTrace(&tr, on, on, nullptr, nullptr, 1, SOLID, origin, angles, 0);
    EXPECT_EQ(tr.allsolid, 1);
    EXPECT_EQ(tr.fraction, 0.0f);
    EXPECT_EQ(tr.contents, SOLID);
    CM_TransformedBoxTrace(&tr, above, above, nullptr, nullptr, 1, SOLID, origin, angles, 0);
    EXPECT_EQ(tr.allsolid, 0);
    EXPECT_EQ(CM_ModelContents(1, -1), SOLID);  // a model's patches count
}

TEST_F(Patches, BentPatchStopsABoxOnItsTop) {
    LoadMap("bent", bspw::WriteBsp(PatchMap(BentPatch())));
    const patchCollide_s *pc = LoadedPatch();
    ASSERT_NE(pc, nullptr);
    EXPECT_GT(pc->numFacets, 2);  // subdivided along the curve
    EXPECT_NEAR(pc->bounds[1][2], 65.0f, 1e-4);  // the curve's top, not the control point's
    vec3_t start = {64, 64, 200}, end = {64, 64, 0};
    trace_s tr = Box(start, end, 16);
    EXPECT_NEAR(tr.fraction, (120 - 0.125f) / 200, 1e-3);
    // Down one flank the surface is lower.
    vec3_t fstart = {16, 64, 200}, fend = {16, 64, 0};
    trace_s flank;
    CM_BoxTrace(&flank, fstart, fend, nullptr, nullptr, 0, SOLID, 0);
    EXPECT_GT(flank.fraction, tr.fraction);
    EXPECT_GT(flank.plane.normal[2], 0.3f);
    EXPECT_LT(flank.plane.normal[0], 0.0f);
}

TEST_F(Patches, WrappedCylinderHasNoSeamEdgePlanes) {
    LoadMap("cyl", bspw::WriteBsp(PatchMap(Cylinder(0))));
    const patchCollide_s *wrapped = LoadedPatch();
    ASSERT_NE(wrapped, nullptr);
    int wrappedPlanes = wrapped->numPlanes;
    // A box arriving at the seam from outside meets the cylinder at x = 128.
    vec3_t start = {300, 0, 64}, end = {0, 0, 64};
    trace_s tr = Box(start, end, 8);
    EXPECT_NEAR(tr.fraction, (164 - 0.125f) / 300, 1e-3);

    // The same cylinder with its seam open needs edge planes there.
    LoadMap("cylopen", bspw::WriteBsp(PatchMap(Cylinder(0.5f))));
    const patchCollide_s *open = LoadedPatch();
    ASSERT_NE(open, nullptr);
    EXPECT_GT(open->numPlanes, wrappedPlanes);
}

TEST_F(Patches, ParameterErrors) {
    vec3_t points[131 * 3] = {};
    EXPECT_DEATH(CM_GeneratePatchCollide(2, 3, points), HasSubstr("CM_GeneratePatchFacets: bad parameters: (2, 3, "));
    EXPECT_DEATH(CM_GeneratePatchCollide(3, 3, nullptr), HasSubstr("CM_GeneratePatchFacets: bad parameters: (3, 3, "));
    EXPECT_DEATH(CM_GeneratePatchCollide(4, 3, points),
                 HasSubstr("CM_GeneratePatchFacets: even sizes are invalid for quadratic meshes"));
    EXPECT_DEATH(CM_GeneratePatchCollide(131, 3, points),
                 HasSubstr("CM_GeneratePatchFacets: source is > MAX_GRID_SIZE"));
}

TEST_F(Patches, LoaderRefusesOversizedPatches) {
    Patch big = MakePatch(33, 33, [](int i, int j) { return Vec3{8.0f * j, 8.0f * i, 0}; });
    EXPECT_LOAD_ERROR(bspw::WriteBsp(PatchMap(big)), "ParseMesh: MAX_PATCH_VERTS");
    std::vector<uint8_t> file = bspw::WriteBsp(PatchMap(FlatPatch(0)));
    bspw::PutRecordInt(file, bspw::LUMP_SURFACES, 148, 0, 12, 5);  // first vertex past the lump
    EXPECT_LOAD_ERROR(file, "CMod_LoadPatches: bad vertex range in surface 0");
    bspw::LumpRef verts = bspw::GetLump(file, bspw::LUMP_DRAWVERTS);
    bspw::SetLump(file, bspw::LUMP_DRAWVERTS, verts.offset, verts.length - 4);
    EXPECT_LOAD_ERROR(file, "MOD_LoadBmodel: funny lump size");
}

// A grid may not grow past its arrays: a patch of the widest size whose every
// segment wants subdividing stops at the limit and keeps its collision.
TEST_F(Patches, SubdivisionStopsAtTheGridLimit) {
    Patch zigzag = MakePatch(MAX_GRID_SIZE, 3, [](int i, int j) {
        return Vec3{8.0f * i, 64.0f * j, i % 2 ? 256.0f : 0.0f};
    });
    LoadMap("zigzag", bspw::WriteBsp(PatchMap(zigzag)));
    const patchCollide_s *pc = LoadedPatch();
    ASSERT_NE(pc, nullptr);
    EXPECT_GT(pc->numFacets, 0);
    vec3_t start = {8, 64, 600}, end = {8, 64, -100};
    EXPECT_LT(Box(start, end, 4).fraction, 1.0f);
}

// A facet's borders, its back side included, never pass its slots: bevels
// beyond them are dropped with a warning.
TEST_F(Patches, FacetBevelsNeverPassTheBorderSlots) {
    kboolean flipped;
    float up[4] = {0, 0, 1, 0};
    facet_s facet{};
    facet.surfacePlane = CM_FindPlane2(up, &flipped);
    const int sides = 24;  // a 24-gon whose edges are none of them axial
    for (int k = 0; k < sides; k++) {
        float a = 2 * (float)M_PI * (k + 0.3f) / sides;
        float plane[4] = {cosf(a), sinf(a), 0, 100};
        facet.borderPlanes[facet.numBorders] = CM_FindPlane2(plane, &flipped);
        facet.borderInward[facet.numBorders] = kfalse;
        facet.numBorders++;
    }
    testing::internal::CaptureStderr();
    CM_AddFacetBevels(&facet);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_THAT(out, HasSubstr("ERROR: too many bevels\n"));
    EXPECT_EQ(facet.numBorders, MAX_FACET_BORDERS);
    EXPECT_EQ(facet.borderPlanes[MAX_FACET_BORDERS - 1], facet.surfacePlane);
    EXPECT_TRUE(facet.borderInward[MAX_FACET_BORDERS - 1]);
}

TEST_F(Patches, PlaneEqualityConstants) {
    kboolean flipped;
    float base[4] = {0.6f, 0, 0.8f, 100};
    int n = CM_FindPlane2(base, &flipped);
    struct {
        float plane[4];
        bool same, flipped;
    } cases[] = {
        {{0.6001f, 0, 0.8f, 100.02f}, true, false},
        {{-0.6f, 0, -0.8f, -100}, true, true},
        {{0.6002f, 0, 0.8f, 100}, false, false},
        {{0.6f, 0, 0.8f, 100.03f}, false, false},
    };
    for (auto &c : cases) {
        int m = CM_FindPlane2(c.plane, &flipped);
        EXPECT_EQ(m == n, c.same) << c.plane[0] << " " << c.plane[3];
        if (c.same) {
            EXPECT_EQ(flipped != 0, c.flipped);
        }
    }
}

}  // namespace

namespace {

int g_polys[8];
void CountPoly(int color, int numPoints, float *) {
    if (color >= 0 && color < 8 && numPoints >= 3) g_polys[color]++;
}

// The last patch a trace hit is drawn facet by facet, the hit facet in
// colour 4, the others in 1, then the debug block in colour 2.
TEST_F(Patches, DebugSurfaceDrawsTheLastPatchHit) {
    LoadMap("bent", bspw::WriteBsp(PatchMap(BentPatch())));
    vec3_t start = {16, 64, 200}, end = {16, 64, 0};
    EXPECT_LT(Box(start, end, 4).fraction, 1.0f);
    memset(g_polys, 0, sizeof(g_polys));
    Cvar_Get("r_debugSurface", "0", 0);
    CM_DrawDebugSurface(CountPoly);
    EXPECT_EQ(g_polys[1] + g_polys[4], 0);  // drawing is off
    Cvar_Set("r_debugSurface", "1");
    CM_DrawDebugSurface(CountPoly);
    EXPECT_GT(g_polys[4], 0);
    EXPECT_GT(g_polys[1], 0);
    EXPECT_EQ(g_polys[2], 2);
    Cvar_Set("r_debugSurface", "0");
    CM_ClearMap();  // forgets the patch
    memset(g_polys, 0, sizeof(g_polys));
    Cvar_Set("r_debugSurface", "1");
    CM_DrawDebugSurface(CountPoly);
    EXPECT_EQ(g_polys[2], 0);
    Cvar_Set("r_debugSurface", "0");
}

}  // namespace
