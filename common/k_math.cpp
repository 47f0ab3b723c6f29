// Maths helpers over plain float arrays, in single precision.
#include "common/k_math.h"

#include <cfloat>
#include <cmath>
#include <cstring>

const vec3_t vec3_origin = {0, 0, 0};
const vec3_t axisDefault[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Unit directions indexed by a direction byte. Rows 6 to 159 are spread over
// the sphere (golden-angle spiral); no server code turns them into bytes.
const vec3_t bytedirs[NUMVERTEXNORMALS] = {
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

// Truncates toward zero as the processor's conversion does: values outside
// the int32 range (and NaN) give INT32_MIN instead of undefined behaviour.
static int32_t TruncToInt(float f) {
    if (!(f > -2147483904.0f && f < 2147483648.0f)) return INT32_MIN;
    return (int32_t)f;
}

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
    float ilength = K_rsqrt(DotProduct(v, v));
    VectorScale(v, ilength, v);
}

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
    for (int i = 0; i < 3; i++) v[i] = truncf(v[i]);
}

// ---------------------------------------------------------------- angles

float AngleMod(float a) {
    const float toShort = 65536.0f / 360.0f;
    return (360.0f / 65536.0f) * (float)(TruncToInt(a * toShort) & 65535);
}

float AngleNormalize360(float angle) { return AngleMod(angle); }

float AngleNormalize180(float angle) {
    angle = AngleNormalize360(angle);
    if (angle > 180.0f) angle -= 360.0f;
    return angle;
}

float AngleDelta(float angle1, float angle2) { return AngleNormalize180(angle1 - angle2); }

float AngleSubtract(float a1, float a2) {
    float a = fmodf(a1 - a2, 360.0f);
    while (a > 180.0f) a -= 360.0f;
    while (a < -180.0f) a += 360.0f;
    return a;
}

void AnglesSubtract(const vec3_t v1, const vec3_t v2, vec3_t out) {
    for (int i = 0; i < 3; i++) out[i] = AngleSubtract(v1[i], v2[i]);
}

float LerpAngle(float from, float to, float frac) {
    if (to - from > 180.0f) to -= 360.0f;
    if (to - from < -180.0f) to += 360.0f;
    return from + frac * (to - from);
}

// ---------------------------------------------------------------- directions

void vectoangles(const vec3_t value1, vec3_t angles) {
    float yaw, pitch;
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
    VectorSubtract(vec3_origin, right, axis[1]);
}

void NormalToLatLong(const vec3_t normal, byte bytes[2]) {
    if (normal[0] == 0 && normal[1] == 0) {
        bytes[0] = normal[2] > 0 ? 0 : 128;
        bytes[1] = 0;
        return;
    }
    const float scale = 57.29578f * 0.7083333f;  // radians to degrees to 255/360 steps
    bytes[0] = (byte)(TruncToInt(acosf(normal[2]) * scale) & 0xFF);
    bytes[1] = (byte)(TruncToInt(atan2f(normal[1], normal[0]) * scale) & 0xFF);
}

int DirToByte(const vec3_t dir) {
    if (!dir) return 0;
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
    CrossProduct(d2, d1, plane);
    if (VectorNormalize(plane) == 0) return kfalse;
    plane[3] = DotProduct(a, plane);
    return ktrue;
}

void ProjectPointOnPlane(vec3_t dst, const vec3_t p, const vec3_t normal) {
    float d = DotProduct(p, normal);
    for (int i = 0; i < 3; i++) dst[i] = p[i] - d * normal[i];
}

void SetPlaneSignbits(cplane_s *out) {
    int bits = 0;
    for (int j = 0; j < 3; j++)
        if (out->normal[j] < 0) bits |= 1 << j;
    out->signbits = (byte)bits;
}

int PlaneTypeForNormal(const vec3_t normal) {
    if (normal[0] == 1.0f) return PLANE_X;
    if (normal[1] == 1.0f) return PLANE_Y;
    if (normal[2] == 1.0f) return PLANE_Z;
    return PLANE_NON_AXIAL;
}

int BoxOnPlaneSide(const vec3_t emins, const vec3_t emaxs, const cplane_s *p) {
    if (p->type < 3) {
        if (p->dist <= emins[p->type]) return 1;
        if (p->dist >= emaxs[p->type]) return 2;
        return 3;
    }
    float dist1 = 0, dist2 = 0;
    if (p->signbits < 8) {
        for (int i = 0; i < 3; i++) {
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
    mins[0] = mins[1] = mins[2] = 100000;
    maxs[0] = maxs[1] = maxs[2] = -100000;
}

void AddPointToBounds(const vec3_t v, vec3_t mins, vec3_t maxs) {
    for (int i = 0; i < 3; i++) {
        if (v[i] < mins[i]) mins[i] = v[i];
        if (v[i] > maxs[i]) maxs[i] = v[i];
    }
}

float RadiusFromBounds(const vec3_t mins, const vec3_t maxs) {
    vec3_t corner;
    for (int i = 0; i < 3; i++) {
        float a = fabsf(mins[i]), b = fabsf(maxs[i]);
        corner[i] = a > b ? a : b;
    }
    return VectorLength(corner);
}

// ---------------------------------------------------------------- rotations and axes

void RotatePointAroundVector(vec3_t dst, const vec3_t dir, const vec3_t point, float degrees) {
    float rad = DEG2RAD(degrees);
    float c = cosf(rad), s = sinf(rad), t = 1.0f - c;
    float x = dir[0], y = dir[1], z = dir[2];
    const float m[3][3] = {
        {c + t * x * x, t * x * y - s * z, t * x * z + s * y},
        {t * x * y + s * z, c + t * y * y, t * y * z - s * x},
        {t * x * z - s * y, t * y * z + s * x, c + t * z * z},
    };
    for (int i = 0; i < 3; i++) dst[i] = m[i][0] * point[0] + m[i][1] * point[1] + m[i][2] * point[2];
}

void PerpendicularVector(vec3_t dst, const vec3_t src) {
    int pos = 0;
    float minelem = 1.0f;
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
    if (dot <= 0) {
        VectorCopy(start, result);
        return SEG_START;
    }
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
    float dist = cosf(DEG2RAD(theta)) * VectorLength(end2From);
    VectorNormalize(end2Start);
    VectorMA(end, dist, end2Start, result);
    return SEG_BETWEEN;
}

kboolean G_FindClosestPointOnLineSegment(const vec3_t start, const vec3_t end, const vec3_t from,
                                         vec3_t result) {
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
    i = 0x5F3759DF - (i >> 1);
    float y = BitsFloat((uint32_t)i);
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
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

int Com_AbsClampi(int min, int max, int value) {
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
    return ColorByte(r) | ColorByte(g) << 8 | ColorByte(b) << 16;
}

unsigned ColorBytes4(float r, float g, float b, float a) {
    return ColorBytes3(r, g, b) | ColorByte(a) << 24;
}

float NormalizeColor(const vec3_t in, vec3_t out) {
    float max = in[0];
    if (in[1] > max) max = in[1];
    if (in[2] > max) max = in[2];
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

float K_random(int *seed) { return (float)(K_rand(seed) & 0xFFFF) / (float)0x10000; }

float K_crandom(int *seed) { return 2.0f * (K_random(seed) - 0.5f); }

static uint32_t holdrand = 0x89ABCDEFu;

void Rand_Init(int seed) { holdrand = (uint32_t)seed; }

static int Rand_Next(void) {
    holdrand = holdrand * 214013u + 2531011u;
    return (int)(holdrand >> 17);
}

float flrand(float min, float max) {
    float v = (float)Rand_Next();
    return min + (max - min) * v * (1.0f / 32768.0f);
}

float K_flrand(float min, float max) { return flrand(min, max); }

int irand(int min, int max) {
    // The product wraps as a 32-bit signed value and shifts arithmetically.
    uint32_t product = ((uint32_t)max + 1u - (uint32_t)min) * (uint32_t)Rand_Next();
    return ((int32_t)product >> 15) + min;
}

int K_irand(int min, int max) { return irand(min, max); }

float erandom(float mean) {
    int v;
    do {
        v = Rand_Next();
    } while (v == 0);
    float r = (float)v / 32768.0f;
    return -mean * logf(r);
}
