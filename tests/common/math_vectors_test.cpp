// Vectors, planes and boxes, rotations, segments, scalars, colours and the
// constant tables.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "common/k_color.h"
#include "common/k_shared.h"
#include "platform/sys_public.h"

namespace {

// Small hand-computed inputs drive the vector, plane, bounds, rotation, segment, scalar and colour
// helpers, and the constant tables are checked through their lookups. Most vector results pass
// through this helper, whose default tolerance of 0 demands equality but still accepts -0 for 0. A
// tolerance is passed where square roots or trigonometry round. Apart from the floating-point
// rounding mode, which one test changes and restores, the tests leave nothing behind for each
// other.
void ExpectVec(const vec3_t v, float x, float y, float z, float tol = 0) {
    EXPECT_NEAR(v[0], x, tol);
    EXPECT_NEAR(v[1], y, tol);
    EXPECT_NEAR(v[2], z, tol);
}

TEST(Vectors, NormalisingZeroVectors) {
    vec3_t v = {0, 0, 0};
    EXPECT_EQ(VectorNormalize(v), 0.0f);
    ExpectVec(v, 0, 0, 0);
    // The output starts at 7 so that the test can tell a cleared vector from one that was left
    // alone.
    vec3_t in = {0, 0, 0}, out = {7, 7, 7};
    EXPECT_EQ(VectorNormalize2(in, out), 0.0f);
    ExpectVec(out, 0, 0, 0);
    vec3_t w = {3, 0, 4};
    EXPECT_EQ(VectorNormalize(w), 5.0f);
    ExpectVec(w, 0.6f, 0, 0.8f, 1e-7f);
    vec3_t f = {0, 3, 4};
    // The fast variant relies on an approximate reciprocal square root, hence the much wider
    // tolerance of 2e-3.
    VectorNormalizeFast(f);
    ExpectVec(f, 0, 0.6f, 0.8f, 2e-3f);
    // A zero operand has no direction; a division by its length would produce NaN, which fails
    // even this comparison.
    EXPECT_NEAR(DotProductNormalize(w, vec3_origin), 0.0f, 0);
}

TEST(Vectors, InverseFlipsSignBits) {
    vec3_t v = {0, -2, 3};
    VectorInverse(v);
    // Negating 0 gives -0, which compares equal to 0, so only the sign bit shows that the flip
    // took place.
    EXPECT_TRUE(std::signbit(v[0]));
    EXPECT_EQ(v[1], 2.0f);
    EXPECT_EQ(v[2], -3.0f);
}

TEST(Vectors, CompareWithinTolerance) {
    vec3_t a = {1, 2, 3};
    // The tolerance applies per component and lies between the two offsets used here: 0.00005
    // still matches, 0.0002 does not, whichever component differs.
    struct {
        vec3_t b;
        int equal;
    } cases[] = {
        {{1.00005f, 1.99995f, 3}, 1},
        {{1, 2, 3}, 1},
        {{1.0002f, 2, 3}, 0},
        {{1, 2, 2.9998f}, 0},
    };
    for (auto &c : cases) EXPECT_EQ(VectorCompare2(a, c.b), c.equal) << c.b[0] << " " << c.b[2];
    // VectorCompare has no tolerance, so a difference of 0.00001 is enough to make the vectors
    // unequal.
    vec3_t same = {1, 2, 3}, near = {1, 2, 3.00001f};
    EXPECT_TRUE(VectorCompare(a, same));
    EXPECT_FALSE(VectorCompare(a, near));
}

TEST(Vectors, SnapTruncatesAndSysSnapRoundsToEven) {
    vec3_t v = {-2.7f, 2.7f, -0.5f};
    SnapVector(v);
    // Truncation goes toward zero, so -2.7 becomes -2 and not -3.
    ExpectVec(v, -2, 2, 0);

    int before = fegetround();
    // Rounding upward would turn 2.5 into 3. The expected 2 therefore shows that Sys_SnapVector
    // selects round-to-nearest itself instead of using the caller's mode.
    fesetround(FE_UPWARD);
    vec3_t s = {2.5f, 3.5f, -2.5f};
    Sys_SnapVector(s);
    ExpectVec(s, 2, 4, -2);
    EXPECT_EQ(fegetround(), FE_UPWARD);  // the caller's mode comes back
    // The rounding mode belongs to the thread, so leaving it changed would affect the arithmetic
    // of later tests.
    fesetround(before);
}

TEST(Vectors, MeasuresAndAdvance) {
    vec3_t a = {1, 2, 3}, b = {4, 6, 3}, out;
    EXPECT_EQ(Distance(a, b), 5.0f);
    EXPECT_EQ(DistanceSquared(a, b), 25.0f);
    // The height difference of 97 must not count in the horizontal measures, which still see only
    // the 3-4-5 triangle.
    vec3_t c = {4, 6, 100};
    EXPECT_EQ(DistanceHorizontal(a, c), 5.0f);
    EXPECT_EQ(DistanceHorizontalSquared(a, c), 25.0f);
    // VectorAdvance treats b as a destination and moves the given fraction toward it: 1 + 0.5 * (4
    // - 1) = 2.5. VectorMA below treats b as a direction: 1 + 2 * 4 = 9.
    VectorAdvance(a, 0.5f, b, out);
    ExpectVec(out, 2.5f, 4, 3);
    VectorMA(a, 2, b, out);
    ExpectVec(out, 9, 14, 9);
    CrossProduct(axisDefault[0], axisDefault[1], out);
    ExpectVec(out, 0, 0, 1);
}

TEST(Planes, FromPointsTypesAndSignbits) {
    vec4_t plane;
    vec3_t a = {0, 0, 5}, b = {0, 1, 5}, c = {1, 0, 5};
    // The order of the points decides which way the normal faces: (c - a) x (b - a) is +z here,
    // and swapping b and c would turn it to -z. The distance is the normal dotted with a point on
    // the plane, 5.
    ASSERT_TRUE(PlaneFromPoints(plane, a, b, c));
    ExpectVec(plane, 0, 0, 1);
    EXPECT_EQ(plane[3], 5.0f);
    vec3_t d = {0, 2, 5};  // collinear with a and b
    // Collinear points span no plane; the call returns false and leaves a zero normal.
    EXPECT_FALSE(PlaneFromPoints(plane, a, b, d));
    ExpectVec(plane, 0, 0, 0);

    // Types 0 to 2 need a component of exactly +1, so the normal along -x is type 3 like the
    // slanted ones. In signbits, bit i is set when component i is negative: negative y and z give
    // 2 + 4 = 6.
    struct {
        vec3_t n;
        int type;
        int signbits;
    } cases[] = {
        {{1, 0, 0}, 0, 0}, {{0, 1, 0}, 1, 0}, {{0, 0, 1}, 2, 0},
        {{-1, 0, 0}, 3, 1}, {{0.6f, -0.8f, 0}, 3, 2}, {{0, -0.6f, -0.8f}, 3, 6},
    };
    for (auto &c : cases) {
        EXPECT_EQ(PlaneTypeForNormal(c.n), c.type);
        cplane_s p = {};
        VectorCopy(c.n, p.normal);
        SetPlaneSignbits(&p);
        EXPECT_EQ(p.signbits, c.signbits);
    }
}

TEST(Planes, BoxOnPlaneSide) {
    vec3_t mins = {-1, -1, -1}, maxs = {1, 1, 1};
    // The result is 1 for in front, 2 for behind and 3 for both. For the normal (0.6, 0.8, 0) the
    // box corners reach from -1.4 to 1.4, so distance 0 straddles and distance 5 leaves the whole
    // box behind. With both sums at 0, bit 1 is set when 0 >= dist and bit 2 when 0 < dist, so a
    // distance of exactly 0 counts as in front.
    struct {
        vec3_t normal;
        float dist;
        byte type, signbits;
        int side;
    } cases[] = {
        {{1, 0, 0}, 0, 0, 0, 3},     // axial, straddling
        {{1, 0, 0}, -1, 0, 0, 1},    // axial, touching from in front
        {{0, 0, 1}, 1, 2, 0, 2},     // axial, behind
        {{0.6f, 0.8f, 0}, 0, 3, 0, 3},
        {{0.6f, 0.8f, 0}, 5, 3, 0, 2},
        {{-0.6f, 0.8f, 0}, -5, 3, 1, 1},
        // Sign bits above 7 leave both sums at 0.
        {{0.6f, 0.8f, 0}, 0.5f, 3, 8, 2},
        {{0.6f, 0.8f, 0}, 0, 3, 9, 1},
        {{0.6f, 0.8f, 0}, -0.5f, 3, 200, 1},
    };
    for (auto &c : cases) {
        cplane_s p = {};
        VectorCopy(c.normal, p.normal);
        p.dist = c.dist;
        p.type = c.type;
        // The sign bits come from the table and not from SetPlaneSignbits, which lets the cases
        // use values that no normal would produce.
        p.signbits = c.signbits;
        EXPECT_EQ(BoxOnPlaneSide(mins, maxs, &p), c.side) << c.dist << " " << (int)c.signbits;
    }
}

TEST(Bounds, ClearAddAndRadius) {
    vec3_t mins, maxs, p = {3, -4, 12};
    // Cleared bounds are inverted, so the first point added becomes both the minimum and the
    // maximum.
    ClearBounds(mins, maxs);
    AddPointToBounds(p, mins, maxs);
    ExpectVec(mins, 3, -4, 12);
    ExpectVec(maxs, 3, -4, 12);
    vec3_t q = {-5, 0, 0};
    AddPointToBounds(q, mins, maxs);
    ExpectVec(mins, -5, -4, 0);
    ExpectVec(maxs, 3, 0, 12);
    // The radius reaches to the farthest possible corner, taking the larger magnitude on each
    // axis: 5, 4 and 12.
    EXPECT_NEAR(RadiusFromBounds(mins, maxs), sqrtf(25 + 16 + 144), 1e-5);
}

TEST(Rotations, AroundVectorsAndAxes) {
    vec3_t out, z = {0, 0, 1}, x = {1, 0, 0};
    // Positive angles turn counter-clockwise seen from the tip of the axis, taking x to y.
    RotatePointAroundVector(out, z, x, 90);
    ExpectVec(out, 0, 1, 0, 1e-6f);

    // The sources are unit vectors, as the perpendicularity checks assume, and cover axis-aligned,
    // planar and fully oblique directions.
    const vec3_t sources[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.6f, 0.8f, 0}, {0.48f, 0.6f, 0.64f}};
    for (const auto &src : sources) {
        vec3_t perp;
        PerpendicularVector(perp, src);
        EXPECT_NEAR(DotProduct(perp, src), 0, 1e-6);
        EXPECT_NEAR(VectorLength(perp), 1, 1e-6);
        vec3_t r, u;
        MakeNormalVectors(src, r, u);
        EXPECT_NEAR(DotProduct(r, src), 0, 1e-6);
        EXPECT_NEAR(DotProduct(u, src), 0, 1e-6);
        EXPECT_NEAR(DotProduct(u, r), 0, 1e-6);
    }
    // Ties go to the earlier axis; x for the unit vector on z gives x.
    vec3_t perp;
    PerpendicularVector(perp, z);
    ExpectVec(perp, 1, 0, 0);

    // Only axis[0] is input; the other two rows are derived from it. At yaw 0 no rotation error
    // enters, so those rows are compared exactly.
    vec3_t axis[3] = {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}};
    RotateAroundDirection(axis, 0);
    ExpectVec(axis[1], 1, 0, 0);
    ExpectVec(axis[2], 0, 1, 0);
    RotateAroundDirection(axis, 90);
    ExpectVec(axis[1], 0, 1, 0, 1e-6f);

    // This matrix is not symmetric, so a swap of rows and columns would show up in the results.
    float m[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, id[3][3], prod[3][3];
    AxisClear(id);
    MatrixMultiply(m, id, prod);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_EQ(prod[i][j], m[i][j]);
    vec3_t v = {1, 2, 3}, rotated;
    // Each output component is the dot product of v with one row: the first is 0 * 1 - 1 * 2 = -2.
    // Using columns instead would give (2, -1, 3).
    VectorRotate(v, m, rotated);
    ExpectVec(rotated, -2, 1, 3);
    vec3_t copy[3];
    AxisCopy(m, copy);
    ExpectVec(copy[1], 1, 0, 0);
}

TEST(Segments, ClosestPointAndDistance) {
    vec3_t start = {0, 0, 0}, end = {10, 0, 0}, result;
    vec3_t behind = {-3, 4, 0};
    // False comes with the nearer end in result when the point projects outside the segment, and
    // the distance is then measured to that end: sqrt(9 + 16) = 5.
    EXPECT_FALSE(G_FindClosestPointOnLineSegment(start, end, behind, result));
    ExpectVec(result, 0, 0, 0);
    EXPECT_EQ(G_PointDistFromLineSegment(start, end, behind), 5.0f);

    vec3_t beyond = {13, 4, 0};
    EXPECT_FALSE(G_FindClosestPointOnLineSegment(start, end, beyond, result));
    ExpectVec(result, 10, 0, 0);
    EXPECT_EQ(G_PointDistFromLineSegment(start, end, beyond), 5.0f);

    vec3_t onLine = {4, 0, 0};
    // False does not imply that an end was chosen: for a point on the segment, result is the point
    // itself.
    EXPECT_FALSE(G_FindClosestPointOnLineSegment(start, end, onLine, result));
    ExpectVec(result, 4, 0, 0);
    EXPECT_EQ(G_PointDistFromLineSegment(start, end, onLine), 4.0f);  // the nearer end

    // Straight above the middle: the linear angle stand-in is exact at 45 degrees.
    vec3_t above = {5, 5, 0};
    EXPECT_TRUE(G_FindClosestPointOnLineSegment(start, end, above, result));
    EXPECT_NEAR(result[1], 0, 1e-5);
    // Only an interior position is required of x; the last check then ties the separate distance
    // function to the point found here.
    EXPECT_GT(result[0], 0);
    EXPECT_LT(result[0], 10);
    EXPECT_NEAR(G_PointDistFromLineSegment(start, end, above), Distance(above, result), 1e-5);
}

TEST(Scalars, BitTricksAndClamps) {
    // The approximation is held to a relative error of 0.2 percent, so the tolerance scales with
    // the expected value.
    EXPECT_NEAR(K_rsqrt(4.0f), 0.5f, 0.5f * 2e-3f);
    EXPECT_NEAR(K_rsqrt(100.0f), 0.1f, 0.1f * 2e-3f);
    EXPECT_EQ(K_fabs(-3.5f), 3.5f);
    EXPECT_FALSE(std::signbit(K_fabs(-0.0f)));
    EXPECT_TRUE(K_isnan(NAN));
    EXPECT_FALSE(K_isnan(1.0f));
    EXPECT_NEAR(K_acos(-1.0f), 3.1415927f, 1e-6);
    EXPECT_NEAR(K_asin(1.0f), 1.5707964f, 1e-6);
    // Input outside -1 to 1 is not clamped and yields NaN.
    EXPECT_TRUE(std::isnan(K_acos(2.0f)));
    EXPECT_EQ(K_powf(2.0f, 3), 8.0f);
    EXPECT_EQ(K_powf(2.0f, 1), 2.0f);
    EXPECT_EQ(K_powf(2.0f, -4), 2.0f);

    // The result is rounded down, so 1023 gives 9 and 1024 gives 10; 0 has no logarithm and is
    // defined to give 0.
    const int log2Cases[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {1023, 9}, {1024, 10}};
    for (auto &c : log2Cases) EXPECT_EQ(K_log2(c[0]), c[1]) << c[0];

    // Out-of-range values saturate; a plain 8-bit conversion of 200 would wrap to -56.
    EXPECT_EQ(ClampChar(200), 127);
    EXPECT_EQ(ClampChar(-200), -128);
    EXPECT_EQ(ClampChar(5), 5);
    EXPECT_EQ(ClampShort(40000), 32767);
    EXPECT_EQ(ClampShort(-40000), -32768);

    // The limits apply to the magnitude and the sign is kept: -1 is raised to -2 and -9 is cut to
    // -5. Zero counts as positive and becomes the minimum, 2.
    const int absCases[][4] = {  // min, max, value, result
        {2, 5, -1, -2}, {2, 5, -9, -5}, {2, 5, 0, 2}, {2, 5, 3, 3}, {2, 5, 9, 5}, {2, 5, -3, -3}};
    for (auto &c : absCases) {
        EXPECT_EQ(Com_AbsClampi(c[0], c[1], c[2]), c[3]) << c[2];
        EXPECT_EQ(Com_AbsClamp((float)c[0], (float)c[1], (float)c[2]), (float)c[3]) << c[2];
    }
    EXPECT_EQ(Com_Clampi(0, 10, -1), 0);
    EXPECT_EQ(Com_Clampi(0, 10, 11), 10);
    EXPECT_EQ(Com_Clamp(0, 1, 0.5f), 0.5f);
}

TEST(Colours, PackingAndNormalising) {
    // Red goes into the lowest byte, and scaling by 255 truncates: 0.5 becomes 127, or 7F. The
    // three-component form is expected to leave the top byte 0.
    EXPECT_EQ(ColorBytes3(1.0f, 0.5f, 0.0f), 0x00007FFFu);
    EXPECT_EQ(ColorBytes4(1.0f, 0.5f, 0.0f, 1.0f), 0xFF007FFFu);
    vec3_t in = {0.2f, 0.4f, 0.1f}, out;
    // Components are divided by the largest one, which is also the return value: 0.2 / 0.4 = 0.5.
    EXPECT_EQ(NormalizeColor(in, out), 0.4f);
    ExpectVec(out, 0.5f, 1.0f, 0.25f, 1e-6f);
    vec3_t black = {0, 0, 0};
    // Black has no largest component to divide by. The output still holds the previous result, so
    // the zeros have to be written.
    EXPECT_EQ(NormalizeColor(black, out), 0.0f);
    ExpectVec(out, 0, 0, 0);
}

TEST(Tables, ColourCodesAndDirections) {
    EXPECT_EQ(g_color_table[3][0], 1.0f);
    EXPECT_EQ(g_color_table[3][2], 0.0f);
    EXPECT_EQ(g_color_table[8][1], 0.5f);
    EXPECT_EQ(g_color_table[9][0], 0.5f);
    for (int i = 0; i < 10; i++) EXPECT_EQ(g_color_table[i][3], 1.0f);
    // The last six entries are zero in alpha as well, unlike the ten before them.
    for (int i = 10; i < 16; i++)
        for (int j = 0; j < 4; j++) EXPECT_EQ(g_color_table[i][j], 0.0f);
    EXPECT_EQ(colorTable[0][3], 0.0f);
    EXPECT_EQ(colorTable[12][0], 0.15f);

    for (int i = 0; i < NUMVERTEXNORMALS; i++) EXPECT_NEAR(VectorLength(bytedirs[i]), 1.0f, 1e-5) << i;
    // Every row is its own best match, so byte -> direction -> byte round-trips.
    for (int i = 0; i < NUMVERTEXNORMALS; i++) EXPECT_EQ(DirToByte(bytedirs[i]), i) << i;

    vec3_t up = {0, 0, 1}, zero = {0, 0, 0}, dir;
    EXPECT_EQ(DirToByte(up), 5);
    // A zero direction has dot product 0 with every row, so none stands out and the index stays 0,
    // the same answer as for null.
    EXPECT_EQ(DirToByte(zero), 0);
    EXPECT_EQ(DirToByte(nullptr), 0);
    // 162 and -1 lie just past either end of the table and give a zero vector; 161 is the last
    // valid row.
    ByteToDir(162, dir);
    ExpectVec(dir, 0, 0, 0);
    ByteToDir(-1, dir);
    ExpectVec(dir, 0, 0, 0);
    ByteToDir(161, dir);
    ExpectVec(dir, -0.688191f, -0.587785f, -0.425325f);
}

}  // namespace
