// Maths helpers over plain float arrays, in single precision.
#include "common/k_math.h"

#include <cfloat>
#include <cmath>
#include <cstring>

// Truncates toward zero as the processor's conversion does: values outside
// the int32 range (and NaN) give INT32_MIN instead of undefined behaviour.
static int32_t TruncToInt(float f) {
    // The lower bound is the next float below -2^31, so -2147483648 itself still converts. The
    // test is written as a negated "in range" check because a NaN fails both comparisons and must
    // take the INT32_MIN path.
    if (!(f > -2147483904.0f && f < 2147483648.0f)) return INT32_MIN;
    return (int32_t)f;
}

// Copying the bytes reads the bit pattern without breaking the aliasing rules, which a pointer
// cast would do.
static uint32_t FloatBits(float f) {
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

static float BitsFloat(uint32_t u) {
    float f;
    memcpy(&f, &u, sizeof(f));
    return f;
}

// ---------------------------------------------------------------- vectors

void VectorInverse(vec3_t v) {
    for (int i = 0; i < 3; i++) v[i] = BitsFloat(FloatBits(v[i]) ^ 0x80000000u);
}

// out must not be the same array as a or b, because each component is written while the later ones
// still read the inputs.
void CrossProduct(const vec3_t a, const vec3_t b, vec3_t out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float VectorLengthSquared(const vec3_t v) { return DotProduct(v, v); }
float VectorLength(const vec3_t v) { return sqrtf(VectorLengthSquared(v)); }

float DistanceSquared(const vec3_t p1, const vec3_t p2) {
    vec3_t d;
    VectorSubtract(p2, p1, d);
    return VectorLengthSquared(d);
}
float Distance(const vec3_t p1, const vec3_t p2) { return sqrtf(DistanceSquared(p1, p2)); }

float DistanceHorizontalSquared(const vec3_t p1, const vec3_t p2) {
    float dx = p2[0] - p1[0], dy = p2[1] - p1[1];
    return dx * dx + dy * dy;
}
float DistanceHorizontal(const vec3_t p1, const vec3_t p2) { return sqrtf(DistanceHorizontalSquared(p1, p2)); }

float DotProductNormalize(const vec3_t a, const vec3_t b) {
    vec3_t na, nb;
    VectorNormalize2(a, na);
    VectorNormalize2(b, nb);
    return DotProduct(na, nb);
}

// The length returned is the one from before scaling. A zero length skips the division, so the
// vector is left as it was instead of turning into NaN.
float VectorNormalize(vec3_t v) {
    float length = VectorLength(v);
    if (length) {
        float ilength = 1.0f / length;
        VectorScale(v, ilength, v);
    }
    return length;
}

float VectorNormalize2(const vec3_t v, vec3_t out) {
    float length = VectorLength(v);
    if (length) {
        float ilength = 1.0f / length;
        VectorScale(v, ilength, out);
    } else {
        VectorClear(out);
    }
    return length;
}

void VectorNormalizeFast(vec3_t v) {
    // No zero test is needed to avoid NaN: K_rsqrt(0) gives a large finite number, not infinity,
    // and zero components times it stay zero.
    float ilength = K_rsqrt(DotProduct(v, v));
    VectorScale(v, ilength, v);
}

// Compares as floats, so 0 equals -0 and a NaN component makes the vectors differ.
int VectorCompare(const vec3_t a, const vec3_t b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

int VectorCompare2(const vec3_t a, const vec3_t b) {
    for (int i = 0; i < 3; i++) {
        float d = a[i] - b[i];
        if (d > 0.0001f || d < -0.0001f) return 0;
    }
    return 1;
}

void SnapVector(vec3_t v) {
    // The values stay floats throughout, so those beyond the integer range keep their size. -1.7
    // becomes -1.
    for (int i = 0; i < 3; i++) v[i] = truncf(v[i]);
}

// ---------------------------------------------------------------- angles

float AngleMod(float a) {
    const float toShort = 65536.0f / 360.0f;
    // Masking the low 16 bits wraps whole turns, for negative angles too: -90 gives -16384, masked
    // 49152, which is 270. An angle too large for the conversion, or NaN, becomes INT32_MIN, whose
    // low bits are 0, so the result is 0.
    return (360.0f / 65536.0f) * (float)(TruncToInt(a * toShort) & 65535);
}

float AngleNormalize360(float angle) { return AngleMod(angle); }

float AngleNormalize180(float angle) {
    angle = AngleNormalize360(angle);
    // 270 becomes -90, while exactly 180 stays 180. The result lies on the 65536-step grid of
    // AngleMod.
    if (angle > 180.0f) angle -= 360.0f;
    return angle;
}

float AngleDelta(float angle1, float angle2) { return AngleNormalize180(angle1 - angle2); }

float AngleSubtract(float a1, float a2) {
    // fmodf first brings the difference within one turn, so the loops below run at most once;
    // without it a huge difference could stop shrinking, as taking 360 from it would round away.
    // Unlike AngleDelta the result is not snapped to the grid. 350 - 10 gives 340, then -20.
    float a = fmodf(a1 - a2, 360.0f);
    while (a > 180.0f) a -= 360.0f;
    while (a < -180.0f) a += 360.0f;
    return a;
}

void AnglesSubtract(const vec3_t v1, const vec3_t v2, vec3_t out) {
    for (int i = 0; i < 3; i++) out[i] = AngleSubtract(v1[i], v2[i]);
}

float LerpAngle(float from, float to, float frac) {
    // Moves the target by one turn so that the blend takes the short way round. From 350 to 10,
    // the target becomes 370 and frac 0.5 gives 360; the result is not wrapped back. A single turn
    // is enough only while the two angles are less than 540 apart.
    if (to - from > 180.0f) to -= 360.0f;
    if (to - from < -180.0f) to += 360.0f;
    return from + frac * (to - from);
}

// ---------------------------------------------------------------- directions

void vectoangles(const vec3_t value1, vec3_t angles) {
    float yaw, pitch;
    // A vertical direction has no heading, so yaw is set to 0. The zero vector also lands here and
    // takes the downward pitch.
    if (value1[1] == 0 && value1[0] == 0) {
        yaw = 0;
        pitch = value1[2] > 0 ? 90.0f : 270.0f;
    } else {
        if (value1[0]) yaw = (float)(atan2(value1[1], value1[0]) * 180.0 / M_PI);
        else yaw = value1[1] > 0 ? 90.0f : 270.0f;
        if (yaw < 0) yaw += 360.0f;
        float forward = sqrtf(value1[0] * value1[0] + value1[1] * value1[1]);
        pitch = (float)(atan2(value1[2], forward) * 180.0 / M_PI);
        if (pitch < 0) pitch += 360.0f;
    }
    // Positive pitch looks down, matching forward[2] = -sp in AngleVectors. Since pitch was
    // brought to 0 or above, the stored value is zero or negative: straight up gives -90, straight
    // down -270.
    angles[PITCH] = -pitch;
    angles[YAW] = yaw;
    angles[ROLL] = 0;
}

void GetAnglesForDirection(const vec3_t p1, const vec3_t p2, vec3_t out) {
    vec3_t v;
    VectorSubtract(p2, p1, v);
    vectoangles(v, out);
}

float GetYawForDirection(const vec3_t p1, const vec3_t p2) {
    vec3_t v, angles;
    VectorSubtract(p2, p1, v);
    if (v[0] == 0 && v[1] == 0) return 0;
    vectoangles(v, angles);
    return angles[YAW];
}

// With all angles 0 this gives forward (1, 0, 0), right (0, -1, 0) and up (0, 0, 1). The angles
// are all read before the first output is written.
void AngleVectors(const vec3_t angles, vec3_t forward, vec3_t right, vec3_t up) {
    float angle = DEG2RAD(angles[YAW]);
    float sy = sinf(angle), cy = cosf(angle);
    angle = DEG2RAD(angles[PITCH]);
    float sp = sinf(angle), cp = cosf(angle);
    angle = DEG2RAD(angles[ROLL]);
    float sr = sinf(angle), cr = cosf(angle);
    if (forward) {
        forward[0] = cp * cy;
        forward[1] = cp * sy;
        forward[2] = -sp;
    }
    if (right) {
        right[0] = (-1 * sr * sp * cy + -1 * cr * -sy);
        right[1] = (-1 * sr * sp * sy + -1 * cr * cy);
        right[2] = -1 * sr * cp;
    }
    if (up) {
        up[0] = (cr * sp * cy + -sr * -sy);
        up[1] = (cr * sp * sy + -sr * cy);
        up[2] = cr * cp;
    }
}

void AnglesToAxis(const vec3_t angles, vec3_t axis[3]) {
    vec3_t right;
    AngleVectors(angles, axis[0], right, axis[2]);
    // Negating right gives left, which makes the three rows a right-handed set; zero angles
    // reproduce axisDefault.
    VectorSubtract(vec3_origin, right, axis[1]);
}

void NormalToLatLong(const vec3_t normal, byte bytes[2]) {
    // At the poles the second angle has no meaning and is fixed at 0. Straight down is stored as
    // 128, where the general formula would truncate 127.5 to 127.
    if (normal[0] == 0 && normal[1] == 0) {
        bytes[0] = normal[2] > 0 ? 0 : 128;
        bytes[1] = 0;
        return;
    }
    const float scale = 57.29578f * 0.7083333f;  // radians to degrees to 255/360 steps
    bytes[0] = (byte)(TruncToInt(acosf(normal[2]) * scale) & 0xFF);
    // atan2f returns negative angles for half of the circle, and the mask wraps them: -90 degrees
    // scales to -63.75, truncates to -63 and is stored as 193.
    bytes[1] = (byte)(TruncToInt(atan2f(normal[1], normal[0]) * scale) & 0xFF);
}

int DirToByte(const vec3_t dir) {
    if (!dir) return 0;
    // Starting at 0 means that only a direction on the same side as dir can win. The strict
    // comparison below keeps the lowest index on a tie. dir need not be of unit length, as a
    // positive scale does not change the ranking.
    float bestd = 0;
    int best = 0;
    for (int i = 0; i < NUMVERTEXNORMALS; i++) {
        float d = DotProduct(dir, bytedirs[i]);
        if (d > bestd) {
            bestd = d;
            best = i;
        }
    }
    return best;
}

void ByteToDir(int b, vec3_t dir) {
    if (b < 0 || b >= NUMVERTEXNORMALS) {
        VectorClear(dir);
        return;
    }
    VectorCopy(bytedirs[b], dir);
}

// ---------------------------------------------------------------- planes and boxes

kboolean PlaneFromPoints(vec4_t plane, const vec3_t a, const vec3_t b, const vec3_t c) {
    vec3_t d1, d2;
    VectorSubtract(b, a, d1);
    VectorSubtract(c, a, d2);
    // The operand order sets which way the plane faces: points running clockwise as seen by the
    // viewer give a normal toward the viewer. For a (0, 0, 0), b (0, 1, 0), c (1, 0, 0) the normal
    // is (0, 0, 1).
    CrossProduct(d2, d1, plane);
    // Points on one line, or coinciding, give a zero cross product. The normal is then zero and
    // plane[3] is left unwritten, so callers must check the result.
    if (VectorNormalize(plane) == 0) return kfalse;
    plane[3] = DotProduct(a, plane);
    return ktrue;
}

void ProjectPointOnPlane(vec3_t dst, const vec3_t p, const vec3_t normal) {
    // The distance is taken before any write, so dst may be the same array as p.
    float d = DotProduct(p, normal);
    for (int i = 0; i < 3; i++) dst[i] = p[i] - d * normal[i];
}

void SetPlaneSignbits(cplane_s *out) {
    // A normal of (-0.6, 0, -0.8) gives 1 | 4 = 5. BoxOnPlaneSide picks box corners by these bits,
    // so they must be refreshed whenever the normal changes.
    int bits = 0;
    for (int j = 0; j < 3; j++)
        if (out->normal[j] < 0) bits |= 1 << j;
    out->signbits = (byte)bits;
}

int PlaneTypeForNormal(const vec3_t normal) {
    // Only +1 counts as axial. A normal of -1 must stay non-axial, because the short path in
    // BoxOnPlaneSide compares dist directly with box coordinates, which would be reversed for it.
    if (normal[0] == 1.0f) return PLANE_X;
    if (normal[1] == 1.0f) return PLANE_Y;
    if (normal[2] == 1.0f) return PLANE_Z;
    return PLANE_NON_AXIAL;
}

int BoxOnPlaneSide(const vec3_t emins, const vec3_t emaxs, const cplane_s *p) {
    if (p->type < 3) {
        // With a +1 axis normal, one coordinate decides. A box whose upper face just touches the
        // plane counts as behind here, while the general path below reports 3 for the same
        // contact.
        if (p->dist <= emins[p->type]) return 1;
        if (p->dist >= emaxs[p->type]) return 2;
        return 3;
    }
    float dist1 = 0, dist2 = 0;
    if (p->signbits < 8) {
        for (int i = 0; i < 3; i++) {
            // Chooses per axis so that dist1 belongs to the corner farthest along the normal and
            // dist2 to the one farthest against it. For a box from -1 to 1 and normal (0.6, 0,
            // 0.8) they are 1.4 and -1.4, so a plane at dist 1 is crossed and one at dist 2 has
            // the box behind it.
            if (p->signbits & (1 << i)) {
                dist1 += p->normal[i] * emins[i];
                dist2 += p->normal[i] * emaxs[i];
            } else {
                dist1 += p->normal[i] * emaxs[i];
                dist2 += p->normal[i] * emins[i];
            }
        }
    }
    int sides = 0;
    if (dist1 >= p->dist) sides = 1;
    if (dist2 < p->dist) sides |= 2;
    return sides;
}

void ClearBounds(vec3_t mins, vec3_t maxs) {
    // The box starts inside out so that the first point added replaces both limits. This holds for
    // coordinates within 100000 of the origin.
    mins[0] = mins[1] = mins[2] = 100000;
    maxs[0] = maxs[1] = maxs[2] = -100000;
}

void AddPointToBounds(const vec3_t v, vec3_t mins, vec3_t maxs) {
    for (int i = 0; i < 3; i++) {
        // Two separate tests, not an else: the first point after ClearBounds has to set both the
        // lower and the upper limit.
        if (v[i] < mins[i]) mins[i] = v[i];
        if (v[i] > maxs[i]) maxs[i] = v[i];
    }
}

float RadiusFromBounds(const vec3_t mins, const vec3_t maxs) {
    vec3_t corner;
    // Builds the corner farthest from the origin, not from the centre of the box. Bounds (-3, -1,
    // 0) and (1, 4, 0) give (3, 4, 0) and a radius of 5.
    for (int i = 0; i < 3; i++) {
        float a = fabsf(mins[i]), b = fabsf(maxs[i]);
        corner[i] = a > b ? a : b;
    }
    return VectorLength(corner);
}

// ---------------------------------------------------------------- rotations and axes

void RotatePointAroundVector(vec3_t dst, const vec3_t dir, const vec3_t point, float degrees) {
    // Builds the axis-angle rotation matrix, which is a pure rotation only if dir has unit length.
    // Turning (1, 0, 0) by 90 degrees about +z gives (0, 1, 0).
    float rad = DEG2RAD(degrees);
    float c = cosf(rad), s = sinf(rad), t = 1.0f - c;
    float x = dir[0], y = dir[1], z = dir[2];
    const float m[3][3] = {
        {c + t * x * x, t * x * y - s * z, t * x * z + s * y},
        {t * x * y + s * z, c + t * y * y, t * y * z - s * x},
        {t * x * z - s * y, t * y * z + s * x, c + t * z * z},
    };
    // dst must not be the same array as point, since every row reads all of point;
    // RotateAroundDirection makes a copy for this reason.
    for (int i = 0; i < 3; i++) dst[i] = m[i][0] * point[0] + m[i][1] * point[1] + m[i][2] * point[2];
}

void PerpendicularVector(vec3_t dst, const vec3_t src) {
    int pos = 0;
    float minelem = 1.0f;
    // Finds the axis on which src is smallest. That axis is the least parallel to src, so its
    // projection below cannot shrink to nothing when src has unit length.
    for (int i = 0; i < 3; i++) {
        if (fabsf(src[i]) < minelem) {
            pos = i;
            minelem = fabsf(src[i]);
        }
    }
    vec3_t e = {0, 0, 0};
    e[pos] = 1.0f;
    ProjectPointOnPlane(dst, e, src);
    VectorNormalize(dst);
}

void RotateAroundDirection(vec3_t axis[3], float yaw) {
    // axis[0] is the input and must have unit length; the other two rows are overwritten. For (1,
    // 0, 0) and yaw 0 the result equals axisDefault.
    PerpendicularVector(axis[1], axis[0]);
    if (yaw) {
        vec3_t temp;
        VectorCopy(axis[1], temp);
        RotatePointAroundVector(axis[1], axis[0], temp, yaw);
    }
    CrossProduct(axis[0], axis[1], axis[2]);
}

void MakeNormalVectors(const vec3_t forward, vec3_t right, vec3_t up) {
    // A rotated copy is never parallel to the original.
    right[1] = -forward[0];
    right[2] = forward[1];
    right[0] = forward[2];
    // Takes out the part of right that lies along forward, leaving it perpendicular. This needs a
    // unit forward, and right must be a separate array. Forward (1, 0, 0) gives right (0, -1, 0)
    // and up (0, 0, 1), as AngleVectors does.
    float d = DotProduct(right, forward);
    VectorMA(right, -d, forward, right);
    VectorNormalize(right);
    CrossProduct(right, forward, up);
}

void MatrixMultiply(const float in1[3][3], const float in2[3][3], float out[3][3]) {
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out[i][j] = in1[i][0] * in2[0][j] + in1[i][1] * in2[1][j] + in1[i][2] * in2[2][j];
}

// Each output is the extent of in along one row, so an axis as matrix expresses in within that
// axis' frame. out must not be in, which every row reads.
void VectorRotate(const vec3_t in, const vec3_t matrix[3], vec3_t out) {
    out[0] = DotProduct(in, matrix[0]);
    out[1] = DotProduct(in, matrix[1]);
    out[2] = DotProduct(in, matrix[2]);
}

void AxisClear(vec3_t axis[3]) {
    for (int i = 0; i < 3; i++) VectorCopy(axisDefault[i], axis[i]);
}

void AxisCopy(const vec3_t in[3], vec3_t out[3]) {
    for (int i = 0; i < 3; i++) VectorCopy(in[i], out[i]);
}

// ---------------------------------------------------------------- segments

// Which answer the segment walk found: an end, `from` or an end along the
// segment's own line, or the foot of the perpendicular between the ends.
enum SegmentCase { SEG_START, SEG_ALONG, SEG_END, SEG_BETWEEN };

static SegmentCase SegmentClosest(const vec3_t start, const vec3_t end, const vec3_t from, vec3_t result) {
    vec3_t start2From, start2End, end2From, end2Start;
    VectorSubtract(from, start, start2From);
    VectorSubtract(end, start, start2End);
    float dot = DotProductNormalize(start2From, start2End);
    // The angle at start is 90 degrees or more, so start is nearest. A zero-length segment, or
    // from equal to start, also ends here, since the normalised zero vector makes the dot product
    // 0.
    if (dot <= 0) {
        VectorCopy(start, result);
        return SEG_START;
    }
    // from lies exactly in the direction of the segment, so comparing squared lengths tells
    // whether it comes before the end or beyond it.
    if (dot == 1) {
        if (VectorLengthSquared(start2From) < VectorLengthSquared(start2End)) VectorCopy(from, result);
        else VectorCopy(end, result);
        return SEG_ALONG;
    }
    VectorSubtract(from, end, end2From);
    VectorSubtract(start, end, end2Start);
    float dot2 = DotProductNormalize(end2From, end2Start);
    if (dot2 <= 0) {
        VectorCopy(end, result);
        return SEG_END;
    }
    if (dot2 == 1) {
        if (VectorLengthSquared(end2From) < VectorLengthSquared(end2Start)) VectorCopy(from, result);
        else VectorCopy(end, result);
        return SEG_ALONG;
    }
    // A linear stand-in for the angle at the end, not its arc cosine.
    float theta = 90.0f * (1.0f - dot2);
    // A dot2 of 0.5 gives theta 45, so dist is about 0.71 of the length of end2From. The step then
    // runs from end back toward start.
    float dist = cosf(DEG2RAD(theta)) * VectorLength(end2From);
    // Normalised only now, because the branch above still needs the full length of end2Start.
    VectorNormalize(end2Start);
    VectorMA(end, dist, end2Start, result);
    return SEG_BETWEEN;
}

kboolean G_FindClosestPointOnLineSegment(const vec3_t start, const vec3_t end, const vec3_t from,
                                         vec3_t result) {
    // result is filled in for every outcome. ktrue marks only the last case, so a point lying on
    // the segment's own line gives kfalse.
    return SegmentClosest(start, end, from, result) == SEG_BETWEEN ? ktrue : kfalse;
}

float G_PointDistFromLineSegment(const vec3_t start, const vec3_t end, const vec3_t from) {
    vec3_t p;
    float dS = Distance(from, start), dE = Distance(from, end);
    switch (SegmentClosest(start, end, from, p)) {
    case SEG_START: return dS;
    case SEG_END: return dE;
    case SEG_ALONG: return dS < dE ? dS : dE;
    case SEG_BETWEEN: break;
    }
    return Distance(from, p);
}

// ---------------------------------------------------------------- scalars

float K_rsqrt(float number) {
    float x2 = number * 0.5f;
    int32_t i = (int32_t)FloatBits(number);
    // Shifting the bits right halves the exponent, and subtracting negates it, which is roughly
    // what an inverse square root does; the constant corrects the exponent bias and tunes the
    // first guess.
    i = 0x5F3759DF - (i >> 1);
    float y = BitsFloat((uint32_t)i);
    // One Newton step brings the relative error under about 0.2 percent: an input of 4 gives about
    // 0.499.
    return y * (1.5f - (x2 * y * y));
}

float K_fabs(float f) { return BitsFloat(FloatBits(f) & 0x7FFFFFFFu); }

float K_acos(float c) {
    float angle = acosf(c);
    if (angle > (float)M_PI || angle < -(float)M_PI) return (float)M_PI;
    return angle;
}

float K_asin(float c) {
    float angle = asinf(c);
    if (angle > (float)M_PI || angle < -(float)M_PI) return (float)M_PI;
    return angle;
}

float K_powf(float x, int n) {
    float r = x;
    for (int i = 1; i < n; i++) r *= x;
    return r;
}

int K_log2(int val) {
    // Counts the shifts until nothing is left, giving the logarithm rounded down: 9 goes 4, 2, 1,
    // 0 and yields 3. Both 0 and 1 yield 0. A negative value would settle at -1 and never end the
    // loop.
    int answer = 0;
    while ((val >>= 1) != 0) answer++;
    return answer;
}

kboolean K_isnan(float f) { return f != f ? ktrue : kfalse; }

signed char ClampChar(int i) {
    if (i < -128) return -128;
    if (i > 127) return 127;
    return (signed char)i;
}

short ClampShort(int i) {
    if (i < -32768) return -32768;
    if (i > 32767) return 32767;
    return (short)i;
}

int Com_Clampi(int min, int max, int value) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

float Com_Clamp(float min, float max, float value) {
    // NaN fails both comparisons and is returned unchanged.
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

int Com_AbsClampi(int min, int max, int value) {
    // The limits swap places when negated so that the lower one still comes first. With limits 5
    // and 10, -3 becomes -5 and 3 becomes 5; 0 counts as positive and also becomes 5.
    if (value < 0) return Com_Clampi(-max, -min, value);
    return Com_Clampi(min, max, value);
}

float Com_AbsClamp(float min, float max, float value) {
    if (value < 0.0f) return Com_Clamp(-max, -min, value);
    return Com_Clamp(min, max, value);
}

// ---------------------------------------------------------------- colours

static unsigned ColorByte(float c) { return (unsigned)TruncToInt(c * 255.0f) & 0xFFu; }

unsigned ColorBytes3(float r, float g, float b) {
    // Channels are meant to lie in 0 to 1 and are truncated, not rounded: (1, 0.5, 0) packs to
    // 0x7FFF. Values above 1 wrap instead of saturating, so 2.0 gives 510 and is stored as 254.
    return ColorByte(r) | ColorByte(g) << 8 | ColorByte(b) << 16;
}

unsigned ColorBytes4(float r, float g, float b, float a) {
    return ColorBytes3(r, g, b) | ColorByte(a) << 24;
}

float NormalizeColor(const vec3_t in, vec3_t out) {
    float max = in[0];
    if (in[1] > max) max = in[1];
    if (in[2] > max) max = in[2];
    // Black has no largest channel to divide by. Otherwise the largest becomes 1 and the ratios
    // stay: (0.5, 0.25, 0) gives (1, 0.5, 0) and returns 0.5.
    if (!max) {
        VectorClear(out);
    } else {
        out[0] = in[0] / max;
        out[1] = in[1] / max;
        out[2] = in[2] / max;
    }
    return max;
}

// ---------------------------------------------------------------- random numbers

int K_rand(int *seed) {
    *seed = (int)(69069u * (uint32_t)*seed + 1u);
    return *seed;
}

// Uses the low 16 bits, so the result moves in steps of 1/65536 and its sequence repeats after
// 65536 calls.
float K_random(int *seed) { return (float)(K_rand(seed) & 0xFFFF) / (float)0x10000; }

float K_crandom(int *seed) { return 2.0f * (K_random(seed) - 0.5f); }

// One state serves flrand, irand and erandom, so an extra draw in any of them shifts all later
// results. Without Rand_Init the sequence starts from this fixed value.
static uint32_t holdrand = 0x89ABCDEFu;

void Rand_Init(int seed) { holdrand = (uint32_t)seed; }

static int Rand_Next(void) {
    holdrand = holdrand * 214013u + 2531011u;
    // Keeps the top 15 bits, since the low bits of such a generator repeat after short periods.
    return (int)(holdrand >> 17);
}

float flrand(float min, float max) {
    float v = (float)Rand_Next();
    // The draw is at most 32767, so the fraction of the range stays below 1.
    return min + (max - min) * v * (1.0f / 32768.0f);
}

float K_flrand(float min, float max) { return flrand(min, max); }

int irand(int min, int max) {
    // The product wraps as a 32-bit signed value and shifts arithmetically.
    uint32_t product = ((uint32_t)max + 1u - (uint32_t)min) * (uint32_t)Rand_Next();
    // Scales the 15-bit draw to the number of possible values. For irand(1, 6) a draw of 16384
    // gives 98304, shifted 3, result 4; the highest draw, 32767, gives 5 and result 6.
    return ((int32_t)product >> 15) + min;
}

int K_irand(int min, int max) { return irand(min, max); }

float erandom(float mean) {
    int v;
    do {
        // Zero is drawn again because its logarithm is minus infinity.
        v = Rand_Next();
    } while (v == 0);
    float r = (float)v / 32768.0f;
    // Turns a uniform draw into an exponentially distributed one. A draw of 16384 gives about 0.69
    // times mean, and the smallest draw, 1, gives the upper limit of about 10.4 times mean.
    return -mean * logf(r);
}
