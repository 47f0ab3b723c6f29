// Windings: base windings, chopping, bounds and the double-release check.
#include "collision/cm_polylib.h"
#include "tests/collision/cm_fixture.h"

#include <gmock/gmock.h>

#include <cmath>

using ::testing::HasSubstr;

namespace {

class Windings : public ::testing::Test {
  protected:
    void SetUp() override { cmtest::StartFilesystem(); }
};

winding_s *Square(float half) {
    winding_s *w = AllocWinding(4);
    float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    for (int i = 0; i < 4; i++) VectorSet(w->p[i], corners[i][0], corners[i][1], 0);
    w->numpoints = 4;
    return w;
}

TEST_F(Windings, BaseWindingLiesOnItsPlane) {
    vec3_t up = {0, 0, 1};
    winding_s *w = BaseWindingForPlane(up, 10);
    ASSERT_EQ(w->numpoints, 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(w->p[i][2], 10.0f);
    vec3_t mins, maxs;
    WindingBounds(w, mins, maxs);
    EXPECT_EQ(mins[0], -MAX_MAP_BOUNDS);
    EXPECT_EQ(maxs[1], MAX_MAP_BOUNDS);
    FreeWinding(w);

    vec3_t slanted = {0.6f, 0, 0.8f};
    w = BaseWindingForPlane(slanted, -40);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(DotProduct(w->p[i], slanted), -40, 0.05f);
    FreeWinding(w);
}

TEST_F(Windings, WindingClippedInTwo) {
    winding_s *front = Square(64);
    winding_s *back = CopyWinding(front);
    vec3_t nx = {1, 0, 0}, mx = {-1, 0, 0};
    ChopWindingInPlace(&front, nx, 16, 0.1f);
    ChopWindingInPlace(&back, mx, -16, 0.1f);
    ASSERT_NE(front, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(front->numpoints, 4);
    EXPECT_EQ(back->numpoints, 4);
    vec3_t fmins, fmaxs, bmins, bmaxs;
    WindingBounds(front, fmins, fmaxs);
    WindingBounds(back, bmins, bmaxs);
    // An axial plane gives crossings exactly at its distance.
    EXPECT_EQ(fmins[0], 16.0f);
    EXPECT_EQ(fmaxs[0], 64.0f);
    EXPECT_EQ(bmins[0], -64.0f);
    EXPECT_EQ(bmaxs[0], 16.0f);
    FreeWinding(front);
    FreeWinding(back);
}

TEST_F(Windings, ChopCases) {
    vec3_t diag;
    VectorSet(diag, 1 / sqrtf(2), 1 / sqrtf(2), 0);
    // Through two opposite corners: a triangle keeping them as on points.
    winding_s *w = Square(64);
    ChopWindingInPlace(&w, diag, 0, 0.1f);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->numpoints, 3);
    EXPECT_EQ(w->p[0][0], 64.0f);
    EXPECT_EQ(w->p[0][1], -64.0f);
    FreeWinding(w);

    vec3_t up = {0, 0, 1};
    w = Square(64);
    ChopWindingInPlace(&w, up, 0.05f, 0.1f);  // every point on the plane
    EXPECT_EQ(w, nullptr);
    w = Square(64);
    ChopWindingInPlace(&w, up, 10, 0.1f);  // wholly behind
    EXPECT_EQ(w, nullptr);
    w = Square(64);
    winding_s *before = w;
    vec3_t nx = {1, 0, 0};
    ChopWindingInPlace(&w, nx, -64, 0.1f);  // nothing behind, an edge on the plane
    EXPECT_EQ(w, before);
    EXPECT_EQ(w->numpoints, 4);
    FreeWinding(w);
}

TEST_F(Windings, PrintsPointsToStandardOutput) {
    winding_s *w = Square(1);
    testing::internal::CaptureStdout();
    pw(w);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("( -1.0,  -1.0,   0.0)\n"));
    FreeWinding(w);
}

// A winding released twice is reported, and detecting it reads nothing of
// the released block (the sanitizers would end the child otherwise).
void FreeTwice() {
    winding_s *w = Square(8);
    FreeWinding(w);
    FreeWinding(w);
}

TEST_F(Windings, FreedTwiceIsDetectedWithoutReadingFreedMemory) {
    EXPECT_DEATH(FreeTwice(), HasSubstr("FreeWinding: freed a freed winding"));
}

// A non-convex winding can gain more crossings than its estimate; the chop
// refuses before writing past it.
void ChopZigzag() {
    winding_s *w = AllocWinding(10);
    for (int i = 0; i < 10; i++) VectorSet(w->p[i], (float)i, i % 2 ? -10.0f : 10.0f, 0);
    w->numpoints = 10;
    vec3_t ny = {0, 1, 0};
    ChopWindingInPlace(&w, ny, 0, 0.1f);
}

TEST_F(Windings, ChopNeverWritesPastItsEstimate) {
    EXPECT_DEATH(ChopZigzag(), HasSubstr("ClipWinding: points exceeded estimate"));
}

// A 64-gon that loses one corner gains two crossings.
void ChopFullWinding() {
    winding_s *w = AllocWinding(MAX_POINTS_ON_WINDING);
    for (int i = 0; i < MAX_POINTS_ON_WINDING; i++) {
        float a = 2 * (float)M_PI * i / MAX_POINTS_ON_WINDING;
        VectorSet(w->p[i], 100 * cosf(a), 100 * sinf(a), 0);
    }
    w->numpoints = MAX_POINTS_ON_WINDING;
    vec3_t nx = {-1, 0, 0};
    ChopWindingInPlace(&w, nx, -99.9f, 0.001f);
}

void BaseWindingForNaN() {
    vec3_t bad = {NAN, NAN, NAN};
    BaseWindingForPlane(bad, 0);
}

TEST_F(Windings, Errors) {
    EXPECT_DEATH(ChopFullWinding(), HasSubstr("ClipWinding: MAX_POINTS_ON_WINDING"));
    EXPECT_DEATH(BaseWindingForNaN(), HasSubstr("BaseWindingForPlane: no axis found"));
}

}  // namespace
