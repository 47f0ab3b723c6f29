// Maths over plain float arrays: vectors, angles, planes and boxes, rotations
// and 3x3 axes, direction bytes, clamps and the engine's pseudo-random
// numbers.
//
// Every routine works in single precision on caller memory, allocates
// nothing, and writes its result to its last pointer argument (some also
// return it). Angles are degrees: index 0 pitch, 1 yaw, 2 roll. Axes and 3x3
// matrices are row-major. Threading: one thread; the shared random state is
// not protected.
#pragma once

#include "common/k_shared.h"

#ifndef M_PI
#define M_PI 3.14159265358979323846
#endif

#define DEG2RAD(a) (((a) * (float)M_PI) / 180.0f)
#define RAD2DEG(a) (((a) * 180.0f) / (float)M_PI)

enum { PITCH = 0, YAW = 1, ROLL = 2 };

#define NUMVERTEXNORMALS 162

// A plane as collision and traces report it to game modules.
struct cplane_s {
    vec3_t normal;
    float dist;
    byte type;      // 0, 1, 2: normal exactly +1 on x, y or z; else 3
    byte signbits;  // bit i set when normal[i] < 0
    byte pad[2];
};
typedef cplane_s cplane_t;
// Embedded in the 48-byte trace record shared with game modules.
static_assert(sizeof(cplane_s) == 20, "cplane_s is part of the trace record shared with modules");
static_assert(offsetof(cplane_s, dist) == 12 && offsetof(cplane_s, type) == 16 &&
                  offsetof(cplane_s, signbits) == 17,
              "cplane_s field offsets are shared with modules");

#define PLANE_X 0
#define PLANE_Y 1
#define PLANE_Z 2
#define PLANE_NON_AXIAL 3

extern const vec3_t vec3_origin;
extern const vec3_t axisDefault[3];
// Rows 0 to 5, 160 and 161 are fixed; rows 6 to 159 are our own unit
// vectors spread over the sphere (nothing in the server turns them into bytes).
extern const vec3_t bytedirs[NUMVERTEXNORMALS];

// ---- 3-vector arithmetic ----
inline void VectorAdd(const vec3_t a, const vec3_t b, vec3_t out) {
    out[0] = a[0] + b[0]; out[1] = a[1] + b[1]; out[2] = a[2] + b[2];
}
inline void VectorSubtract(const vec3_t a, const vec3_t b, vec3_t out) {
    out[0] = a[0] - b[0]; out[1] = a[1] - b[1]; out[2] = a[2] - b[2];
}
inline void VectorScale(const vec3_t v, float s, vec3_t out) {
    out[0] = v[0] * s; out[1] = v[1] * s; out[2] = v[2] * s;
}
// out = a + s * b
inline void VectorMA(const vec3_t a, float s, const vec3_t b, vec3_t out) {
    out[0] = a[0] + s * b[0]; out[1] = a[1] + s * b[1]; out[2] = a[2] + s * b[2];
}
inline void VectorSet(vec3_t v, float x, float y, float z) { v[0] = x; v[1] = y; v[2] = z; }
inline void VectorClear(vec3_t v) { v[0] = v[1] = v[2] = 0.0f; }
inline void VectorCopy(const vec3_t in, vec3_t out) { out[0] = in[0]; out[1] = in[1]; out[2] = in[2]; }
// Flips each sign bit, so 0 becomes -0.
void VectorInverse(vec3_t v);
inline void VectorInc(vec3_t v) { v[0] += 1.0f; v[1] += 1.0f; v[2] += 1.0f; }
inline void VectorDec(vec3_t v) { v[0] -= 1.0f; v[1] -= 1.0f; v[2] -= 1.0f; }
// out = a + s * (b - a)
inline void VectorAdvance(const vec3_t a, float s, const vec3_t b, vec3_t out) {
    out[0] = a[0] + s * (b[0] - a[0]);
    out[1] = a[1] + s * (b[1] - a[1]);
    out[2] = a[2] + s * (b[2] - a[2]);
}

// ---- 3-vector measures ----
inline float DotProduct(const vec3_t a, const vec3_t b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void CrossProduct(const vec3_t a, const vec3_t b, vec3_t out);
float VectorLength(const vec3_t v);
float VectorLengthSquared(const vec3_t v);
float Distance(const vec3_t p1, const vec3_t p2);
float DistanceSquared(const vec3_t p1, const vec3_t p2);
float DistanceHorizontal(const vec3_t p1, const vec3_t p2);         // x and y only
float DistanceHorizontalSquared(const vec3_t p1, const vec3_t p2);
// Dot product of normalised copies (a zero vector stays zero).
float DotProductNormalize(const vec3_t a, const vec3_t b);

// ---- normalising ----
float VectorNormalize(vec3_t v);                    // in place; zero stays; returns the length
float VectorNormalize2(const vec3_t v, vec3_t out); // zero gives (0, 0, 0)
void VectorNormalizeFast(vec3_t v);                 // K_rsqrt estimate, no zero test

// ---- comparing and snapping ----
int VectorCompare(const vec3_t a, const vec3_t b);   // exact
int VectorCompare2(const vec3_t a, const vec3_t b);  // within 0.0001 inclusive
void SnapVector(vec3_t v);                           // truncate toward zero
// Sys_SnapVector (round to nearest, ties to even) is in platform/sys_public.h.

// ---- 2-, 4- and 5-vectors ----
inline void VectorAdd2(const vec2_t a, const vec2_t b, vec2_t out) { out[0] = a[0] + b[0]; out[1] = a[1] + b[1]; }
inline void VectorSubtract2(const vec2_t a, const vec2_t b, vec2_t out) { out[0] = a[0] - b[0]; out[1] = a[1] - b[1]; }
inline void VectorScale2(const vec2_t v, float s, vec2_t out) { out[0] = v[0] * s; out[1] = v[1] * s; }
inline void VectorMA2(const vec2_t a, float s, const vec2_t b, vec2_t out) {
    out[0] = a[0] + s * b[0]; out[1] = a[1] + s * b[1];
}
inline void VectorSet2(vec2_t v, float x, float y) { v[0] = x; v[1] = y; }
inline void VectorClear2(vec2_t v) { v[0] = v[1] = 0.0f; }
inline void VectorCopy2(const vec2_t in, vec2_t out) { out[0] = in[0]; out[1] = in[1]; }
inline void VectorScale4(const vec4_t v, float s, vec4_t out) {
    out[0] = v[0] * s; out[1] = v[1] * s; out[2] = v[2] * s; out[3] = v[3] * s;
}
inline void VectorCopy4(const vec4_t in, vec4_t out) { out[0] = in[0]; out[1] = in[1]; out[2] = in[2]; out[3] = in[3]; }
inline void VectorSet4(vec4_t v, float x, float y, float z, float w) { v[0] = x; v[1] = y; v[2] = z; v[3] = w; }
inline void VectorClear4(vec4_t v) { v[0] = v[1] = v[2] = v[3] = 0.0f; }
inline void VectorSet5(vec5_t v, float x, float y, float z, float w, float u) {
    v[0] = x; v[1] = y; v[2] = z; v[3] = w; v[4] = u;
}

// ---- angles ----
float AngleMod(float a);                     // [0, 360) on a grid of 65536 steps
float AngleNormalize360(float angle);
float AngleNormalize180(float angle);        // (-180, 180]
float AngleDelta(float angle1, float angle2);
float AngleSubtract(float a1, float a2);     // fmod, then into [-180, 180]
void AnglesSubtract(const vec3_t v1, const vec3_t v2, vec3_t out);
float LerpAngle(float from, float to, float frac);

// ---- directions ----
void vectoangles(const vec3_t value1, vec3_t angles);
float GetYawForDirection(const vec3_t p1, const vec3_t p2);
void GetAnglesForDirection(const vec3_t p1, const vec3_t p2, vec3_t out);
// Each output may be null.
void AngleVectors(const vec3_t angles, vec3_t forward, vec3_t right, vec3_t up);
void AnglesToAxis(const vec3_t angles, vec3_t axis[3]);  // rows forward, left, up
void NormalToLatLong(const vec3_t normal, byte bytes[2]);
int DirToByte(const vec3_t dir);   // null or no positive match gives 0
void ByteToDir(int b, vec3_t dir); // outside 0..161 gives (0, 0, 0)

// ---- planes and boxes ----
kboolean PlaneFromPoints(vec4_t plane, const vec3_t a, const vec3_t b, const vec3_t c);
void ProjectPointOnPlane(vec3_t dst, const vec3_t p, const vec3_t normal);  // unit normal
void SetPlaneSignbits(cplane_s *out);
int PlaneTypeForNormal(const vec3_t normal);
// 1 in front, 2 behind, 3 crossing.
int BoxOnPlaneSide(const vec3_t emins, const vec3_t emaxs, const cplane_s *p);
void ClearBounds(vec3_t mins, vec3_t maxs);
void AddPointToBounds(const vec3_t v, vec3_t mins, vec3_t maxs);
float RadiusFromBounds(const vec3_t mins, const vec3_t maxs);

// ---- rotations and axes ----
void RotatePointAroundVector(vec3_t dst, const vec3_t dir, const vec3_t point, float degrees);
void RotateAroundDirection(vec3_t axis[3], float yaw);
void PerpendicularVector(vec3_t dst, const vec3_t src);  // src of unit length
void MakeNormalVectors(const vec3_t forward, vec3_t right, vec3_t up);
void MatrixMultiply(const float in1[3][3], const float in2[3][3], float out[3][3]);
void VectorRotate(const vec3_t in, const vec3_t matrix[3], vec3_t out);
void AxisClear(vec3_t axis[3]);
void AxisCopy(const vec3_t in[3], vec3_t out[3]);

// ---- segments ----
// ktrue only when the foot of the perpendicular from `from` lies between the ends.
kboolean G_FindClosestPointOnLineSegment(const vec3_t start, const vec3_t end, const vec3_t from,
                                         vec3_t result);
float G_PointDistFromLineSegment(const vec3_t start, const vec3_t end, const vec3_t from);

// ---- scalars ----
float K_rsqrt(float number);  // one Newton step over the bit-trick estimate
float K_fabs(float f);
float K_acos(float c);        // results outside [-pi, pi] become pi; NaN passes
float K_asin(float c);
float K_powf(float x, int n); // n <= 1 gives x
int K_log2(int val);          // val >= 0
kboolean K_isnan(float f);
signed char ClampChar(int i);
short ClampShort(int i);
// Argument order: min, max, value.
int Com_Clampi(int min, int max, int value);
float Com_Clamp(float min, float max, float value);
// Negative values clamp to [-max, -min], others to [min, max].
int Com_AbsClampi(int min, int max, int value);
float Com_AbsClamp(float min, float max, float value);

// ---- colours (packed: byte 0 red, 1 green, 2 blue, 3 alpha) ----
unsigned ColorBytes3(float r, float g, float b);
unsigned ColorBytes4(float r, float g, float b, float a);
float NormalizeColor(const vec3_t in, vec3_t out);  // returns the largest channel

// ---- random numbers ----
// Caller-held seed: seed = seed * 69069 + 1.
int K_rand(int *seed);
float K_random(int *seed);   // [0, 1)
float K_crandom(int *seed);  // [-1, 1)
// Shared state: state = state * 214013 + 2531011, draw = state >> 17 (0..32767).
void Rand_Init(int seed);
float flrand(float min, float max);
float K_flrand(float min, float max);
int irand(int min, int max);  // [min, max] while max - min < 32768
int K_irand(int min, int max);
float erandom(float mean);
