// Box, capsule and point traces against the generated room.
#include "tests/collision/cm_fixture.h"
#include "tests/collision/cm_rooms.h"

#include <gmock/gmock.h>

using namespace cmtest;

namespace {

class TraceTest : public ::testing::Test {
  protected:
    void SetUp() override { LoadMapText("room", kRoom); }
};

struct SweepCase {
    const char *name;
    vec3_t start, end;
    float half;  // half size of the box, 0 for a point
    int mask;
    float fraction;
    vec3_t normal;
    float dist;
    int startsolid, allsolid, contents, surfaceFlags;
};

const SweepCase kSweeps[] = {
    // The box's leading face stops CLIP_EPSILON short of the wall at x = 256.
    {"box slides into the wall", {0, 150, 100}, {400, 150, 100}, 16, SOLID,
     (240 - 0.125f) / 400, {-1, 0, 0}, -256, 0, 0, 1, 0},
    {"box falls onto the box on the floor", {0, 0, 200}, {0, 0, 0}, 16, SOLID,
     (120 - 0.125f) / 200, {0, 0, 1}, 64, 0, 0, 1, 4},
    {"point leaves the box it starts in", {0, 0, 32}, {0, 0, 100}, 0, SOLID, 1, {0, 0, 0}, 0, 1,
     0, 0, 0},
    // All-solid leaves the contents at 0.
    {"box wholly inside a wall", {264, 0, 100}, {264, 10, 100}, 4, SOLID, 0, {0, 0, 0}, 0, 1, 1,
     0, 0},
    {"sweep starting 0.1 in front of a side is clipped", {239.9f, 0, 100}, {300, 0, 100}, 16,
     SOLID, 0, {-1, 0, 0}, -256, 0, 0, 1, 0},
    {"point stops on the monster clip with its mask", {150, 150, 100}, {150, 150, -10}, 0, MONSTERCLIP,
     (36 - 0.125f) / 110, {0, 0, 1}, 64, 0, 0, MONSTERCLIP, 0},
    {"monster clip is not hit by a solid mask", {150, 150, 100}, {150, 150, -10}, 0, SOLID,
     (100 - 0.125f) / 110, {0, 0, 1}, 0, 0, 0, 1, 0},
    {"an extra side is the hit plane", {-150, -150, 90}, {-150, -150, -10}, 0, SOLID,
     (22 - 0.125f) / 80, {0.6f, 0, 0.8f}, -40, 0, 0, 1, 0},
    // Equal enter fractions on -X and -Y: the earlier side is the plane.
    {"equal enter fractions take the earlier side", {-90, -90, 32}, {0, 0, 32}, 0, SOLID,
     (58 - 0.125f) / 90, {-1, 0, 0}, 32, 0, 0, 1, 4},
    {"box at rest in the air is a zero-length sweep", {0, 0, 150}, {0, 0, 150}, 16, SOLID, 1,
     {0, 0, 0}, 0, 0, 0, 0, 0},
    {"point position test inside the box", {0, 0, 32}, {0, 0, 32}, 0, SOLID, 0, {0, 0, 0}, 0, 1,
     1, 0, 0},
};

TEST_F(TraceTest, BoxAndPointSweepsThroughTheWorld) {
    for (const SweepCase &c : kSweeps) {
        SCOPED_TRACE(c.name);
        vec3_t mins = {-c.half, -c.half, -c.half}, maxs = {c.half, c.half, c.half};
        trace_s tr;
        CM_BoxTrace(&tr, c.start, c.end, mins, maxs, 0, c.mask, 0);
        EXPECT_NEAR(tr.fraction, c.fraction, 1e-6);
        EXPECT_EQ(tr.startsolid, c.startsolid);
        EXPECT_EQ(tr.allsolid, c.allsolid);
        EXPECT_EQ(tr.contents, c.contents);
        EXPECT_EQ(tr.surfaceFlags, c.surfaceFlags);
        if (c.fraction > 0 && c.fraction < 1) {
            for (int i = 0; i < 3; i++) {
                EXPECT_NEAR(tr.plane.normal[i], c.normal[i], 1e-6);
                EXPECT_NEAR(tr.endpos[i], c.start[i] + c.fraction * (c.end[i] - c.start[i]), 1e-3);
            }
            EXPECT_NEAR(tr.plane.dist, c.dist, 1e-4);
        }
    }
}

TEST_F(TraceTest, NullBoundsAreAPoint) {
    vec3_t start = {0, 0, 32}, end = {0, 0, 100};
    trace_s tr;
    CM_BoxTrace(&tr, start, end, nullptr, nullptr, 0, SOLID, 0);
    EXPECT_EQ(tr.startsolid, 1);
    EXPECT_EQ(tr.allsolid, 0);
    EXPECT_EQ(tr.fraction, 1.0f);
    EXPECT_EQ(tr.endpos[2], 100.0f);
}

TEST_F(TraceTest, TraceCountersCountTracesAndBrushes) {
    comState.traces = comState.brushTraces = 0;
    vec3_t start = {0, 150, 100}, end = {400, 150, 100};
    trace_s tr;
    CM_BoxTrace(&tr, start, end, nullptr, nullptr, 0, SOLID, 0);
    CM_BoxTrace(&tr, start, end, nullptr, nullptr, 0, SOLID, 0);
    EXPECT_EQ(comState.traces, 2);
    EXPECT_GT(comState.brushTraces, 0);
    // A brush that several leaves share is swept once per trace.
    EXPECT_LE(comState.brushTraces, 2 * 9);
}

struct ModelCase {
    const char *name;
    vec3_t origin, angles;
    vec3_t start, end;
    float fraction;
    vec3_t normal;
};

// The door (inline model 1) spans x -64..-32, y 150..200, z 0..128.
const ModelCase kModelTraces[] = {
    {"model at the origin", {0, 0, 0}, {0, 0, 0}, {-100, 175, 64}, {0, 175, 64},
     (36 - 0.125f) / 100, {-1, 0, 0}},
    {"model moved by its origin", {100, 0, 0}, {0, 0, 0}, {-100, 175, 64}, {100, 175, 64},
     (136 - 0.125f) / 200, {-1, 0, 0}},
    // Yaw 90 takes a world point (x, y) to the model's (y, -x); the hit
    // normal is turned back to world space.
    {"model turned by yaw 90", {0, 0, 0}, {0, 90, 0}, {-175, -100, 64}, {-175, 0, 64},
     (36 - 0.125f) / 100, {0, -1, 0}},
};

TEST_F(TraceTest, TransformedTracesAgainstAnInlineModel) {
    clipHandle_t door = CM_InlineModel(1);
    for (const ModelCase &c : kModelTraces) {
        SCOPED_TRACE(c.name);
        trace_s tr;
        CM_TransformedBoxTrace(&tr, c.start, c.end, nullptr, nullptr, door, SOLID, c.origin,
                               c.angles, 0);
        EXPECT_NEAR(tr.fraction, c.fraction, 1e-5);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(tr.plane.normal[i], c.normal[i], 1e-5);
            EXPECT_NEAR(tr.endpos[i], c.start[i] + c.fraction * (c.end[i] - c.start[i]), 1e-3);
        }
    }
}

TEST_F(TraceTest, TheWorldTraceDoesNotSeeInlineModels) {
    vec3_t start = {-100, 175, 64}, end = {0, 175, 64};
    trace_s tr;
    CM_BoxTrace(&tr, start, end, nullptr, nullptr, 0, SOLID, 0);
    EXPECT_EQ(tr.fraction, 1.0f);
}

TEST_F(TraceTest, TempBoxIsNeverTurned) {
    vec3_t bmins = {-8, -8, -8}, bmaxs = {8, 8, 40};
    vec3_t origin = {0, 0, 0}, turned = {0, 45, 0}, flat = {0, 0, 0};
    vec3_t start = {-100, 0, 0}, end = {100, 0, 0};
    trace_s a, b;
    clipHandle_t h = CM_TempBoxModel(bmins, bmaxs, kfalse);
    ASSERT_EQ(h, CLIPHANDLE_TEMPBOX);
    CM_TransformedBoxTrace(&a, start, end, nullptr, nullptr, h, -1, origin, turned, 0);
    CM_TransformedBoxTrace(&b, start, end, nullptr, nullptr, h, -1, origin, flat, 0);
    EXPECT_NEAR(a.fraction, (92 - 0.125f) / 200, 1e-6);
    EXPECT_EQ(a.fraction, b.fraction);
    EXPECT_EQ(a.plane.normal[0], -1.0f);
    EXPECT_EQ(a.contents, CONTENTFLAG_BODY);
}

// The capsule entity: centre (0, 0, 8), radius 16, sphere centres at z 24
// and -8.
const vec3_t kCapMins = {-16, -16, -24}, kCapMaxs = {16, 16, 40};

// A box swept against a capsule is answered by sweeping the capsule against
// a box of the sweep's size; the capsule's own radius must count, so an 8-unit
// box stops where its face meets the capsule's surface.
TEST_F(TraceTest, BoxAgainstCapsuleStopsAtTheCapsuleSurface) {
    clipHandle_t h = CM_TempBoxModel(kCapMins, kCapMaxs, ktrue);
    ASSERT_EQ(h, CLIPHANDLE_TEMPCAPSULE);
    vec3_t origin = {0, 0, 0}, angles = {0, 0, 0};
    vec3_t start = {-100, 0, 8}, end = {100, 0, 8};
    vec3_t mins = {-8, -8, -8}, maxs = {8, 8, 8};
    trace_s tr;
    CM_TransformedBoxTrace(&tr, start, end, mins, maxs, h, -1, origin, angles, 0);
    EXPECT_NEAR(tr.fraction, (76 - 0.125f) / 200, 1e-6);
    EXPECT_EQ(tr.contents, CONTENTFLAG_BODY);
    EXPECT_EQ(tr.plane.normal[0], -1.0f);
    EXPECT_NEAR(tr.endpos[0], -100 + 200 * tr.fraction, 1e-4);

    // A point passing beside the capsule within its radius is stopped too.
    vec3_t pstart = {-100, 10, 8}, pend = {100, 10, 8};
    CM_TempBoxModel(kCapMins, kCapMaxs, ktrue);
    CM_TransformedBoxTrace(&tr, pstart, pend, nullptr, nullptr, h, -1, origin, angles, 0);
    EXPECT_LT(tr.fraction, 1.0f);
    EXPECT_EQ(tr.contents, CONTENTFLAG_BODY);
}

TEST_F(TraceTest, CapsuleAgainstCapsuleHitsTheCylinder) {
    clipHandle_t h = CM_TempBoxModel(kCapMins, kCapMaxs, ktrue);
    vec3_t origin = {0, 0, 0}, angles = {0, 0, 0};
    vec3_t start = {-100, 0, 8}, end = {100, 0, 8};
    vec3_t mins = {-8, -8, -8}, maxs = {8, 8, 8};  // a sphere of radius 8
    trace_s tr;
    CM_TransformedBoxTrace(&tr, start, end, mins, maxs, h, -1, origin, angles, 1);
    // Radius sum 24, plus the radius epsilon of 1.
    EXPECT_NEAR(tr.fraction, 75.0f / 200, 1e-5);
    EXPECT_NEAR(tr.plane.normal[0], -1.0f, 1e-5);
    EXPECT_NEAR(tr.plane.dist, 25.0f, 1e-3);
    EXPECT_EQ(tr.contents, CONTENTFLAG_BODY);
}

TEST_F(TraceTest, CapsuleInCapsuleSideBySideOverlapsByCylinder) {
    // Sweep capsule: radius 16, centres at z 16 and 0; 31.5 units beside the
    // entity its end spheres stay apart (31.5^2 + 8^2 > 32^2) but the
    // cylinders overlap.
    CM_TempBoxModel(kCapMins, kCapMaxs, ktrue);
    sphere_s sphere{ktrue, 16, 24, {0, 0, 8}};
    vec3_t at = {31.5f, 0, 8}, origin = {0, 0, 0};
    trace_s tr;
    CM_Trace(&tr, at, at, nullptr, nullptr, CLIPHANDLE_TEMPCAPSULE, origin, -1, 1, &sphere);
    EXPECT_EQ(tr.allsolid, 1);
    EXPECT_EQ(tr.startsolid, 1);
    EXPECT_EQ(tr.fraction, 0.0f);

    vec3_t away = {33, 0, 8};
    CM_Trace(&tr, away, away, nullptr, nullptr, CLIPHANDLE_TEMPCAPSULE, origin, -1, 1, &sphere);
    EXPECT_EQ(tr.allsolid, 0);
}

TEST_F(TraceTest, CapsuleFlagChangesBoundsButNotTheBoxPlanes) {
    vec3_t bmins = {-8, -8, -8}, bmaxs = {8, 8, 8};
    CM_TempBoxModel(bmins, bmaxs, kfalse);
    vec3_t cmins = {-30, -30, -30}, cmaxs = {30, 30, 30}, mins, maxs;
    CM_TempBoxModel(cmins, cmaxs, ktrue);
    CM_ModelBounds(CLIPHANDLE_TEMPBOX, mins, maxs);
    EXPECT_EQ(mins[0], -30.0f);
    CM_ModelBounds(CLIPHANDLE_TEMPCAPSULE, mins, maxs);
    EXPECT_EQ(maxs[2], 30.0f);
    EXPECT_EQ(cmWorld.boxPlanes[0].dist, 8.0f);
    EXPECT_EQ(cmWorld.boxBrush->bounds[1][0], 8.0f);
}

TEST(TraceNoMap, EmptyResult) {
    StartFilesystem();
    CM_ClearMap();
    vec3_t start = {1, 2, 3}, end = {4, 5, 6};
    trace_s tr;
    memset(&tr, 0x55, sizeof(tr));
    CM_BoxTrace(&tr, start, end, nullptr, nullptr, 0, -1, 0);
    EXPECT_EQ(tr.fraction, 1.0f);
    EXPECT_EQ(tr.endpos[0], 0.0f);
    EXPECT_EQ(tr.endpos[2], 0.0f);
    EXPECT_EQ(tr.startsolid, 0);
    EXPECT_EQ(tr.contents, 0);
}

}  // namespace
