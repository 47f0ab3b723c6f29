// Angle normalisation, differences, interpolation and direction conversions.
#include <gtest/gtest.h>

#include <cfloat>

#include "common/k_shared.h"

namespace {

// The cases compare the angle helpers with values worked out in advance, using exact equality
// where results fall on a representable grid and small tolerances where trigonometry is involved.
// Table-driven tests walk arrays of inputs and expected outputs, and this struct carries the rows
// of the normalisation test. The tests share no state and can run in any order.
struct AngleCase {
    float in;
    float mod;  // AngleMod / AngleNormalize360
    // Follows from the grid value, minus 360 when that is above 180, so it carries the same
    // truncation. 180 itself stays 180.
    float n180;
};

TEST(Angles, NormaliseOnThe65536Grid) {
    const AngleCase cases[] = {
        {-1.0f, 359.000244140625f, -0.999755859375f},
        {360.0f, 0.0f, 0.0f},
        {-0.001f, 0.0f, 0.0f},
        {270.0f, 270.0f, -90.0f},
        {180.0f, 180.0f, 180.0f},
        {90.0f, 90.0f, 90.0f},
        {725.0f, 4.998779296875f, 4.998779296875f},  // the scaled product truncates
        // Far outside the int32 range of the scaled product: defined, 0.
        {1e10f, 0.0f, 0.0f},
        {-1e10f, 0.0f, 0.0f},
    };
    // Exact comparison works because each grid step is 360/65536 = 45/8192, and its multiples
    // below 360 fit a float without rounding. For -1 the scaled product is about -182.04, which
    // truncates to -182; its low 16 bits are 65354, giving 359.000244.
    for (const AngleCase &c : cases) {
        EXPECT_EQ(AngleMod(c.in), c.mod) << c.in;
        EXPECT_EQ(AngleNormalize360(c.in), c.mod) << c.in;
        EXPECT_EQ(AngleNormalize180(c.in), c.n180) << c.in;
    }
}

TEST(Angles, DeltaSubtractAndLerp) {
    // AngleSubtract wraps by whole turns and stays off the 65536 grid, so 10 - 350 = -340 becomes
    // exactly 20.
    EXPECT_EQ(AngleSubtract(10.0f, 350.0f), 20.0f);
    EXPECT_EQ(AngleSubtract(350.0f, 10.0f), -20.0f);
    EXPECT_EQ(AngleSubtract(720.0f + 190.0f, 0.0f), -170.0f);
    // AngleDelta does go through the grid: -340 comes out as about 20.0006, so the expected value
    // is computed with AngleNormalize180 instead of written as 20.
    EXPECT_EQ(AngleDelta(10.0f, 350.0f), AngleNormalize180(-340.0f));
    vec3_t a = {10, 350, 0}, b = {350, 10, 180}, out;
    AnglesSubtract(a, b, out);
    EXPECT_EQ(out[0], 20.0f);
    EXPECT_EQ(out[1], -20.0f);
    // 0 - 180 lies exactly on the limit and is not wrapped, so the sign of a half turn depends on
    // the order of the operands.
    EXPECT_EQ(out[2], -180.0f);
    // The target is shifted by a full turn to take the short way round, and the result is not
    // normalised afterwards: 10 becomes 370, and halfway from 350 is 360, not 0.
    EXPECT_EQ(LerpAngle(350.0f, 10.0f, 0.5f), 360.0f);
    EXPECT_EQ(LerpAngle(10.0f, 350.0f, 0.5f), 0.0f);
    EXPECT_EQ(LerpAngle(0.0f, 90.0f, 0.5f), 45.0f);
}

struct DirCase {
    vec3_t v;
    vec3_t angles;
};

TEST(Angles, VectorToAngles) {
    // Pitch is negated after being brought into 0 to 360, so a downward vector yields -270 rather
    // than 90, and {1, 0, -1} yields -315. Vertical vectors have no heading and get yaw 0.
    const DirCase cases[] = {
        {{0, 0, 1}, {-90, 0, 0}},
        {{0, 0, -1}, {-270, 0, 0}},
        {{0, -1, 0}, {-0.0f, 270, 0}},
        {{0, 1, 0}, {-0.0f, 90, 0}},
        {{1, 0, 0}, {-0.0f, 0, 0}},
        {{-1, 0, 0}, {-0.0f, 180, 0}},
        {{1, 0, 1}, {-45, 0, 0}},
        {{1, 1, 0}, {-0.0f, 45, 0}},
        {{1, 0, -1}, {-315, 0, 0}},
    };
    for (const DirCase &c : cases) {
        vec3_t out;
        vectoangles(c.v, out);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(out[i], c.angles[i], 1e-4) << c.v[0] << c.v[1] << c.v[2];
    }
    vec3_t p1 = {5, 5, 5}, p2 = {5, 4, 5};
    EXPECT_EQ(GetYawForDirection(p1, p2), 270.0f);
    // Identical points give a zero direction, for which the yaw is defined as 0.
    EXPECT_EQ(GetYawForDirection(p1, p1), 0.0f);
    vec3_t out;
    GetAnglesForDirection(p1, p2, out);
    EXPECT_EQ(out[1], 270.0f);
}

TEST(Angles, AngleVectorsAndAxis) {
    vec3_t angles = {0, 90, 0}, f, r, u;
    AngleVectors(angles, f, r, u);
    // With yaw 90, forward is +y and right is +x.
    const float expectF[3] = {0, 1, 0}, expectR[3] = {1, 0, 0}, expectU[3] = {0, 0, 1};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(f[i], expectF[i], 1e-6);
        EXPECT_NEAR(r[i], expectR[i], 1e-6);
        EXPECT_NEAR(u[i], expectU[i], 1e-6);
    }
    vec3_t pitched = {30, 0, 0};
    AngleVectors(pitched, f, nullptr, nullptr);  // null outputs are skipped
    // Positive pitch looks down: x is cos 30 and z is -sin 30.
    EXPECT_NEAR(f[0], 0.8660254f, 1e-6);
    EXPECT_NEAR(f[2], -0.5f, 1e-6);

    vec3_t axis[3];
    AnglesToAxis(angles, axis);  // rows forward, left, up
    EXPECT_NEAR(axis[0][1], 1.0f, 1e-6);
    // The second row is left, the negative of the right vector above, hence -1 here where r[0] is
    // 1.
    EXPECT_NEAR(axis[1][0], -1.0f, 1e-6);
    EXPECT_NEAR(axis[2][2], 1.0f, 1e-6);
}

TEST(Angles, NormalToLatLong) {
    // Scaled angles are truncated toward zero before they become bytes, so 90 degrees gives 63,
    // and -90 gives -63, stored as 256 - 63 = 193.
    struct {
        vec3_t n;
        byte lat, lon;
    } cases[] = {
        {{0, 0, 1}, 0, 0},
        {{0, 0, -1}, 128, 0},
        {{1, 0, 0}, 63, 0},   // 90 degrees of latitude
        {{0, 1, 0}, 63, 63},  // 90 degrees of longitude
        {{0, -1, 0}, 63, 193},  // -90 degrees wraps to its low 8 bits
    };
    for (auto &c : cases) {
        byte b[2];
        NormalToLatLong(c.n, b);
        EXPECT_EQ(b[0], c.lat);
        EXPECT_EQ(b[1], c.lon);
    }
}

}  // namespace
