// Windings for the curved-patch builder.
#include "collision/cm_polylib.h"
#include "common/common.h"
#include "common/k_math.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

// Marker written over the point count just before a winding's block is
// released.
constexpr uint32_t FREED_MARKER = 0xDEADDEAD;

enum { SIDE_FRONT = 0, SIDE_BACK = 1, SIDE_ON = 2 };

// Windings alive: a release checks here first, so a second release of the
// same winding is caught without touching its freed block.
std::unordered_set<const winding_s *> &LiveWindings() {
    static std::unordered_set<const winding_s *> live;
    return live;
}

}  // namespace

winding_s *AllocWinding(int points) {
    if (points < 0) points = 0;
    // Header plus room for the corners: with 4-byte ints and floats, 4 points take 4 + 48 = 52
    // bytes. The room is not recorded in the winding, so a caller that appends must remember how
    // much it asked for.
    int size = (int)sizeof(int) + (int)sizeof(vec3_t) * points;
    winding_s *w = static_cast<winding_s *>(Z_Malloc(size, TAG_BSP, ktrue));
    LiveWindings().insert(w);
    return w;
}

void FreeWinding(winding_s *w) {
    // Erasing the entry is both the check and the release from the record, and it comes before the
    // block is written to. A null pointer is not in the set, so it ends in the same error.
    if (!LiveWindings().erase(w)) Com_Error(ERROR_FATAL, "FreeWinding: freed a freed winding");
    uint32_t marker = FREED_MARKER;
    memcpy(&w->numpoints, &marker, sizeof(marker));
    Z_Free(w);
}

winding_s *CopyWinding(const winding_s *w) {
    winding_s *c = AllocWinding(w->numpoints);
    c->numpoints = w->numpoints;
    memcpy(c->p, w->p, sizeof(vec3_t) * w->numpoints);
    return c;
}

void WindingBounds(const winding_s *w, vec3_t mins, vec3_t maxs) {
    // The box starts inside out so that the first point replaces both ends. An empty winding
    // leaves it that way, with mins at 65535 and maxs at -65535.
    mins[0] = mins[1] = mins[2] = MAX_MAP_BOUNDS;
    maxs[0] = maxs[1] = maxs[2] = -MAX_MAP_BOUNDS;
    for (int i = 0; i < w->numpoints; i++)
        for (int j = 0; j < 3; j++) {
            float v = w->p[i][j];
            if (v < mins[j]) mins[j] = v;
            if (v > maxs[j]) maxs[j] = v;
        }
}

winding_s *BaseWindingForPlane(const vec3_t normal, float dist) {
    // The major axis; the first largest wins, and NaN components find none.
    float max = -MAX_MAP_BOUNDS;
    int x = -1;
    for (int i = 0; i < 3; i++) {
        float v = fabsf(normal[i]);
        if (v > max) {
            x = i;
            max = v;
        }
    }
    if (x == -1) Com_Error(ERROR_DROP, "BaseWindingForPlane: no axis found");

    vec3_t vup = {0, 0, 0}, org, vright;
    // The up hint must not run along the normal, or nothing would be left of it once its part
    // along the normal is removed below. That removal needs a unit normal.
    if (x == 2) vup[0] = 1;
    else vup[2] = 1;
    float v = DotProduct(vup, normal);
    VectorMA(vup, -v, normal, vup);
    VectorNormalize(vup);
    VectorScale(normal, dist, org);
    CrossProduct(vup, normal, vright);
    VectorScale(vup, MAX_MAP_BOUNDS, vup);
    VectorScale(vright, MAX_MAP_BOUNDS, vright);

    winding_s *w = AllocWinding(4);
    // The corners run clockwise seen from the front. For normal (0, 0, 1) and dist 8, vup is +x
    // and vright is -y, which gives (65535, 65535, 8), (65535, -65535, 8), (-65535, -65535, 8),
    // (-65535, 65535, 8).
    VectorSubtract(org, vright, w->p[0]);
    VectorAdd(w->p[0], vup, w->p[0]);
    VectorAdd(org, vright, w->p[1]);
    VectorAdd(w->p[1], vup, w->p[1]);
    VectorAdd(org, vright, w->p[2]);
    VectorSubtract(w->p[2], vup, w->p[2]);
    VectorSubtract(org, vright, w->p[3]);
    VectorSubtract(w->p[3], vup, w->p[3]);
    w->numpoints = 4;
    return w;
}

void ChopWindingInPlace(winding_s **inout, const vec3_t normal, float dist, float epsilon) {
    winding_s *in = *inout;
    const int n = in->numpoints;
    std::vector<float> dists(n + 1);
    std::vector<int> sides(n + 1);
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < n; i++) {
        float dot = DotProduct(in->p[i], normal) - dist;
        dists[i] = dot;
        sides[i] = dot > epsilon ? SIDE_FRONT : dot < -epsilon ? SIDE_BACK : SIDE_ON;
        counts[sides[i]]++;
    }
    // Repeating the first point at the end lets edge i read entry i + 1 without wrapping.
    sides[n] = sides[0];
    dists[n] = dists[0];

    // A winding that lies wholly on the plane has no front point either, so it is freed too.
    if (!counts[SIDE_FRONT]) {
        FreeWinding(in);
        *inout = nullptr;
        return;
    }
    if (!counts[SIDE_BACK]) return;

    // Room for every point plus the crossings a convex winding can gain.
    const int maxpts = n + 4;
    // The append below counts up from numpoints without setting it first, so the new block has to
    // start zeroed.
    winding_s *f = AllocWinding(maxpts);
    // Every point is checked against the room before it is written.
    auto append = [&](const vec3_t p) {
        if (f->numpoints >= maxpts) Com_Error(ERROR_DROP, "ClipWinding: points exceeded estimate");
        VectorCopy(p, f->p[f->numpoints]);
        f->numpoints++;
    };
    for (int i = 0; i < n; i++) {
        const float *p1 = in->p[i];
        if (sides[i] == SIDE_ON) {
            append(p1);
            continue;
        }
        if (sides[i] == SIDE_FRONT) append(p1);
        // A crossing is added just for an edge between front and back. A next point on the plane
        // is appended in its own turn, so adding it here would double it.
        if (sides[i + 1] == SIDE_ON || sides[i + 1] == sides[i]) continue;

        // The crossing point; exact on an axial plane.
        const float *p2 = in->p[(i + 1) % n];
        // Distances 6 and -2 give 6 / 8 = 0.75 of the way from p1 to p2. The two have opposite
        // signs here, so the divisor is not zero.
        float dot = dists[i] / (dists[i] - dists[i + 1]);
        vec3_t mid;
        for (int j = 0; j < 3; j++) {
            if (normal[j] == 1) mid[j] = dist;
            else if (normal[j] == -1) mid[j] = -dist;
            else mid[j] = p1[j] + dot * (p2[j] - p1[j]);
        }
        append(mid);
    }
    if (f->numpoints > MAX_POINTS_ON_WINDING) Com_Error(ERROR_DROP, "ClipWinding: MAX_POINTS_ON_WINDING");
    // The input goes last because p1 and p2 point into it throughout the loop.
    FreeWinding(in);
    *inout = f;
}

void pw(const winding_s *w) {
    for (int i = 0; i < w->numpoints; i++) printf("(%5.1f, %5.1f, %5.1f)\n", w->p[i][0], w->p[i][1], w->p[i][2]);
}
