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

inline constexpr vec3_t vec3_origin = {0, 0, 0};
inline constexpr vec3_t axisDefault[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Unit directions indexed by a direction byte. Rows 6 to 159 are spread over
// the sphere (golden-angle spiral); no server code turns them into bytes.
inline constexpr vec3_t bytedirs[NUMVERTEXNORMALS] = {
    {-0.525731f, 0.000000f, 0.850651f},
    {-0.442863f, 0.238856f, 0.864188f},
    {-0.295242f, 0.000000f, 0.955423f},
    {-0.309017f, 0.500000f, 0.809017f},
    {-0.162460f, 0.262866f, 0.951056f},
    {0.000000f, 0.000000f, 1.000000f},
    {0.113775f, 0.000000f, 0.993506f},
    {-0.144835f, 0.132681f, 0.980519f},
    {0.022097f, -0.251779f, 0.967532f},
    {0.181355f, 0.236545f, 0.954545f},
    {-0.331700f, -0.058673f, 0.941558f},
    {0.313163f, -0.199209f, 0.928571f},
    {-0.104394f, 0.388339f, 0.915584f},
    {-0.198414f, -0.382034f, 0.902597f},
    {0.429007f, 0.156673f, 0.889610f},
    {-0.444774f, 0.183596f, 0.876623f},
    {0.213667f, -0.456595f, 0.863636f},
    {0.157344f, 0.501636f, 0.850649f},
    {-0.472568f, -0.273863f, 0.837662f},
    {0.552414f, -0.121447f, 0.824675f},
    {-0.335928f, 0.477823f, 0.811688f},
    {-0.077328f, -0.596738f, 0.798701f},
    {0.473004f, 0.398648f, 0.785714f},
    {-0.634196f, 0.026226f, 0.772727f},
    {0.460900f, -0.458657f, 0.759740f},
    {-0.030722f, 0.664391f, 0.746753f},
    {-0.435299f, -0.521634f, 0.733766f},
    {0.686974f, 0.092431f, 0.720779f},
    {-0.579871f, 0.403459f, 0.707792f},
    {0.157851f, -0.701662f, 0.694805f},
    {0.363699f, 0.634703f, 0.681818f},
    {-0.708245f, -0.225950f, 0.668831f},
    {0.685288f, -0.316621f, 0.655844f},
    {-0.295717f, 0.706602f, 0.642857f},
    {-0.262876f, -0.730862f, 0.629870f},
    {0.696693f, 0.366162f, 0.616883f},
    {-0.770736f, 0.203164f, 0.603896f},
    {0.436314f, -0.678569f, 0.590909f},
    {0.138227f, 0.804301f, 0.577922f},
    {-0.652371f, -0.505233f, 0.564935f},
    {0.831031f, -0.068849f, 0.551948f},
    {-0.572009f, 0.618325f, 0.538961f},
    {0.004149f, -0.850491f, 0.525974f},
    {0.576744f, 0.635776f, 0.512987f},
    {-0.862330f, -0.079921f, 0.500000f},
    {0.695711f, -0.528020f, 0.487013f},
    {-0.157597f, 0.866292f, 0.474026f},
    {-0.472623f, -0.751046f, 0.461039f},
    {0.862214f, 0.236297f, 0.448052f},
    {-0.801073f, 0.411097f, 0.435065f},
    {0.315135f, -0.850023f, 0.422078f},
    {0.344049f, 0.845148f, 0.409091f},
    {-0.829742f, -0.393230f, 0.396104f},
    {0.882699f, -0.272146f, 0.383117f},
    {-0.469713f, 0.801482f, 0.370130f},
    {-0.196106f, -0.913231f, 0.357143f},
    {0.765446f, 0.543737f, 0.344156f},
    {-0.936328f, 0.116693f, 0.331169f},
    {0.614484f, -0.721921f, 0.318182f},
    {0.034705f, 0.951657f, 0.305195f},
    {-0.671279f, -0.681175f, 0.292208f},
    {0.958974f, 0.049033f, 0.279221f},
    {-0.743077f, 0.613967f, 0.266234f},
    {0.133676f, -0.958122f, 0.253247f},
    {0.550509f, 0.799509f, 0.240260f},
    {-0.949032f, -0.218370f, 0.227273f},
    {0.849851f, -0.481492f, 0.214286f},
    {-0.302262f, 0.931728f, 0.201299f},
    {-0.407565f, -0.893549f, 0.188312f},
    {0.906320f, 0.384507f, 0.175325f},
    {-0.930120f, 0.329429f, 0.162338f},
    {0.464277f, -0.873007f, 0.149351f},
    {0.247833f, 0.959158f, 0.136364f},
    {-0.832073f, -0.540771f, 0.123377f},
    {0.980338f, -0.163561f, 0.110390f},
    {-0.613223f, 0.783882f, 0.097403f},
    {-0.077425f, -0.993418f, 0.084416f},
    {0.728877f, 0.680909f, 0.071429f},
    {-0.998243f, -0.009740f, 0.058442f},
    {0.743155f, -0.667573f, 0.045455f},
    {-0.097089f, 0.994746f, 0.032468f},
    {-0.600553f, -0.799347f, 0.019481f},
    {0.982946f, 0.183777f, 0.006494f},
    {-0.848934f, 0.528459f, -0.006494f},
    {0.268963f, -0.962954f, -0.019481f},
    {0.451988f, 0.891433f, -0.032468f},
    {-0.934962f, -0.351823f, -0.045455f},
    {0.926438f, -0.371883f, -0.058442f},
    {-0.431557f, 0.899253f, -0.071429f},
    {-0.288925f, -0.953623f, -0.084416f},
    {0.856188f, 0.507401f, -0.097403f},
    {-0.972743f, 0.203926f, -0.110390f},
    {0.578629f, -0.806205f, -0.123377f},
    {0.117719f, 0.983640f, -0.136364f},
    {-0.749820f, -0.644565f, -0.149351f},
    {0.986243f, -0.031149f, -0.162338f},
    {-0.704592f, 0.687612f, -0.175325f},
    {0.054935f, -0.980572f, -0.188312f},
    {0.620226f, 0.758154f, -0.201299f},
    {-0.966731f, -0.139688f, -0.214286f},
    {0.804766f, -0.548360f, -0.227273f},
    {-0.222282f, 0.944916f, -0.240260f},
    {-0.472762f, -0.844016f, -0.253247f},
    {0.915407f, 0.301911f, -0.266234f},
    {-0.875573f, 0.394217f, -0.279221f},
    {0.377801f, -0.878568f, -0.292208f},
    {0.313547f, 0.899191f, -0.305195f},
    {-0.834843f, -0.449219f, -0.318182f},
    {0.914708f, -0.231594f, -0.331169f},
    {-0.515480f, 0.784753f, -0.344156f},
    {-0.149217f, -0.922054f, -0.357143f},
    {0.728889f, 0.575956f, -0.370130f},
    {-0.921246f, 0.067280f, -0.383117f},
    {0.630081f, -0.667907f, -0.396104f},
    {-0.013354f, 0.912396f, -0.409091f},
    {-0.602524f, -0.677359f, -0.422078f},
    {0.895703f, 0.091836f, -0.435065f},
    {-0.717369f, 0.533508f, -0.448052f},
    {0.167337f, -0.871459f, -0.461039f},
    {0.461672f, 0.749772f, -0.474026f},
    {-0.840042f, -0.239056f, -0.487013f},
    {0.774312f, -0.387867f, -0.500000f},
    {-0.306231f, 0.801914f, -0.512987f},
    {-0.312974f, -0.790821f, -0.525974f},
    {0.757621f, 0.368145f, -0.538961f},
    {-0.799224f, 0.237896f, -0.551948f},
    {0.424133f, -0.707785f, -0.564935f},
    {0.163548f, 0.799536f, -0.577922f},
    {-0.653101f, -0.473587f, -0.590909f},
    {0.791868f, -0.090852f, -0.603896f},
    {-0.515968f, 0.594333f, -0.616883f},
    {-0.020731f, -0.776424f, -0.629870f},
    {0.532308f, 0.550802f, -0.642857f},
    {-0.753499f, -0.045902f, -0.655844f},
    {0.577691f, -0.467908f, -0.668831f},
    {-0.108146f, 0.723484f, -0.681818f},
    {-0.402073f, -0.596308f, -0.694805f},
    {0.686853f, 0.165116f, -0.707792f},
    {-0.606401f, 0.335790f, -0.720779f},
    {0.215944f, -0.644170f, -0.733766f},
    {0.270093f, 0.607791f, -0.746753f},
    {-0.596079f, -0.259778f, -0.759740f},
    {0.600358f, -0.206065f, -0.772727f},
    {-0.295769f, 0.543299f, -0.785714f},
    {-0.144843f, -0.584035f, -0.798701f},
    {0.486619f, 0.323054f, -0.811688f},
    {-0.558777f, 0.087632f, -0.824675f},
    {0.340717f, -0.426889f, -0.837662f},
    {0.035735f, 0.524518f, -0.850649f},
    {-0.365004f, -0.347713f, -0.863636f},
    {0.481086f, 0.009389f, -0.876623f},
    {-0.342727f, 0.301880f, -0.889610f},
    {0.045996f, -0.428021f, -0.902597f},
    {0.238396f, 0.323841f, -0.915584f},
    {-0.364149f, -0.071767f, -0.928571f},
    {0.287692f, -0.175217f, -0.941558f},
    {-0.082981f, 0.286282f, -0.954545f},
    {-0.112094f, -0.226530f, -0.967532f},
    {0.183153f, 0.070967f, -0.980519f},
    {-0.105995f, 0.041351f, -0.993506f},
    {-0.587785f, -0.425325f, -0.688191f},
    {-0.688191f, -0.587785f, -0.425325f},
};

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
