// Curved-patch collision: a patch's control grid is subdivided to within 16
// units of the curve and turned, once at map load, into convex facets bounded
// by border and bevel planes, which traces sweep like thin brushes.
//
// Choices where the patch rules leave room:
// - Subdivision stops when the grid would pass MAX_GRID_SIZE columns: the
//   control column is kept as a grid column (with a developer warning).
// - A facet takes at most MAX_FACET_BORDERS - 1 borders before its back
//   side; further bevels are dropped with "ERROR: too many bevels\n".
// Threading: one thread; the grid, plane table and debug state are globals.
#include "collision/cm_local.h"
#include "collision/cm_polylib.h"

#include <cstring>

namespace {

constexpr float SUBDIVIDE_DISTANCE = 16;  // compared squared
constexpr float POINT_EPSILON = 0.1f;     // grid points coincide
constexpr float WRAP_POINT_EPSILON = 0.1f;
// CM_FindPlane and PointOnPlaneSide share this tolerance, so a point accepted as lying on a plane
// while planes are merged also counts as SIDE_ON when borders are classified.
constexpr float PLANE_TRI_EPSILON = 0.1f;  // a point lies on a plane
constexpr float NORMAL_EPSILON = 0.00015f;  // plane equality: normals
constexpr float DIST_EPSILON = 0.0235f;     // plane equality: distances
constexpr float SURFACE_CLIP_EPSILON = CLIP_EPSILON;
constexpr float EDGE_PLANE_RAISE = 4;

enum { SIDE_FRONT = 0, SIDE_BACK = 1, SIDE_ON = 2 };
// These values index borders[] in CM_PatchCollideFromGrid and match edge codes 0 to 3 of
// CM_EdgePlaneNum, which are passed there as plain numbers; keep both in step.
enum { EN_TOP, EN_RIGHT, EN_BOTTOM, EN_LEFT };

struct cGrid_s {
    int width, height;
    kboolean wrapWidth, wrapHeight;
    vec3_t points[MAX_GRID_SIZE][MAX_GRID_SIZE];  // [column][row]
};

// Working storage reused for every patch.
cGrid_s grid;
// Scratch for TransposeGrid: a grid whose width and height differ can't be swapped cell by cell in
// place.
cGrid_s gridTransposed;
// Indices into planes[] for the two triangles of each quad. CM_PatchCollideFromGrid refills only
// the cells of the current grid, so entries beyond its width - 1 and height - 1 are left over from
// earlier patches.
int gridPlanes[MAX_GRID_SIZE][MAX_GRID_SIZE][2];  // -1: degenerate triangle
// Facets refer to planes by index into this table, so entries must not move during a build. It
// restarts at zero for each patch and is copied to the patch's own array at the end.
facetPlane_s planes[MAX_PATCH_PLANES];
int numPlanes;
facet_s *facets;  // MAX_FACETS, a TAG_TEMP_WORKSPACE block during a build
int numFacets;

// Debug state.
const patchCollide_s *debugPatchCollide;
// Points into a patch's own facet array, so it must be dropped along with that patch;
// CM_ClearLevelPatches does this.
const facet_s *debugFacet;
kboolean debugBlock;
vec3_t debugBlockPoints[4];
cvar_s *r_debugSurfaceUpdate;

// Both trace paths call this each time a facet shortens the trace, so the last call of a trace
// leaves the nearest facet recorded.
void CaptureDebugHit(const patchCollide_s *pc, const facet_s *facet) {
    if (!r_debugSurfaceUpdate) r_debugSurfaceUpdate = Cvar_Get("r_debugSurfaceUpdate", "1", 0);
    if (r_debugSurfaceUpdate->integer) {
        debugPatchCollide = pc;
        debugFacet = facet;
    }
}

// ---- the grid ----

bool ComparePoints(const float *a, const float *b, float epsilon) {
    // The test is made per axis, not on the distance between the points, and a difference of
    // exactly epsilon still counts as equal.
    for (int i = 0; i < 3; i++) {
        float d = a[i] - b[i];
        if (d < -epsilon || d > epsilon) return false;
    }
    return true;
}

// The grid wraps when its first and last columns coincide in every row. One mismatch leaves j
// short of height and clears the flag. CM_PatchCollideFromGrid then uses the flag to find
// neighbours across the seam.
void SetGridWrapWidth(cGrid_s &g) {
    int j;
    for (j = 0; j < g.height; j++)
        if (!ComparePoints(g.points[0][j], g.points[g.width - 1][j], WRAP_POINT_EPSILON)) break;
    g.wrapWidth = j == g.height ? ktrue : kfalse;
}

// Measures how far the quadratic curve's midpoint lies from the chord's midpoint, which is half
// the control point's distance from the chord's midpoint. With a and c at height 0 and b at 64,
// the curve's middle is at 32, and 32 squared = 1024 >= 256 splits; with b at 24 it is 12, and 144
// does not.
bool NeedsSubdivision(const vec3_t a, const vec3_t b, const vec3_t c) {
    vec3_t cmid, lmid, delta;
    for (int i = 0; i < 3; i++) {
        cmid[i] = 0.5f * (0.5f * (a[i] + b[i]) + 0.5f * (b[i] + c[i]));
        lmid[i] = 0.5f * (a[i] + c[i]);
    }
    VectorSubtract(cmid, lmid, delta);
    return VectorLengthSquared(delta) >= SUBDIVIDE_DISTANCE * SUBDIVIDE_DISTANCE;
}

// Splits one quadratic segment at its middle: out2 lies on the curve, while out1 and out3 are the
// control points of the two halves. Heights 0, 32, 0 give 16, 16, 16. out2 is built from the other
// two, so it comes last.
void Subdivide(const vec3_t a, const vec3_t b, const vec3_t c, vec3_t out1, vec3_t out2, vec3_t out3) {
    for (int i = 0; i < 3; i++) {
        out1[i] = 0.5f * (a[i] + b[i]);
        out3[i] = 0.5f * (b[i] + c[i]);
        out2[i] = 0.5f * (out1[i] + out3[i]);
    }
}

// Closes the gap by moving later columns one to the left. k must run upward, so that each column
// is read before it is overwritten.
void RemoveColumn(cGrid_s &g, int column) {
    for (int j = 0; j < g.height; j++)
        for (int k = column + 1; k < g.width; k++) VectorCopy(g.points[k][j], g.points[k - 1][j]);
    g.width--;
}

// Columns i and i+2 lie on the curve, i+1 is the control column.
void CM_SubdivideGridColumns(cGrid_s &g) {
    // There is no step in the loop header: a pass either moves i on or widens the grid and tests
    // the same i again. g.width changes inside the loop and must be read afresh.
    for (int i = 0; i < g.width - 2;) {
        int j;
        // The grid has to stay rectangular, so a single row that bends too much splits the segment
        // in all rows.
        for (j = 0; j < g.height; j++)
            if (NeedsSubdivision(g.points[i][j], g.points[i + 1][j], g.points[i + 2][j])) break;
        if (j == g.height) {
            // Close enough to the chord everywhere: the control column goes.
            RemoveColumn(g, i + 1);
            // After the removal the old column i+2 sits at i+1 and is the start of the next
            // segment. From columns 0 to 4, dropping 1 puts old column 2 at index 1 and its
            // control column 3 at index 2.
            i++;
            continue;
        }
        if (g.width + 2 > MAX_GRID_SIZE) {
            Com_DPrintf("WARNING: CM_SubdivideGridColumns: grid is full, subdivision stopped\n");
            // Steps over the kept control column to the next column on the curve. Without this
            // step the loop would test the same segment forever.
            i += 2;
            continue;
        }
        for (j = 0; j < g.height; j++) {
            // The three inputs are copied first because the shift and Subdivide's outputs
            // overwrite their columns.
            vec3_t prev, mid, next;
            VectorCopy(g.points[i][j], prev);
            VectorCopy(g.points[i + 1][j], mid);
            VectorCopy(g.points[i + 2][j], next);
            // Opens two columns by moving i+2 and later to i+4 and later. k runs downward so that
            // no column is overwritten before it has been moved. The old end column, now at i+4,
            // stays as the end of the second half.
            for (int k = g.width - 1; k > i + 1; k--) VectorCopy(g.points[k][j], g.points[k + 2][j]);
            Subdivide(prev, mid, next, g.points[i + 1][j], g.points[i + 2][j], g.points[i + 3][j]);
        }
        // Updated only after the row loop, since every row's shift starts from the old width.
        g.width += 2;
        // The new column i+1 may need removing or subdividing further.
    }
}

// Merges neighbouring columns only if they coincide in every row. Columns that meet in just some
// rows, as at a cone's tip, stay, and their collapsed triangles get plane -1 later.
void CM_RemoveDegenerateColumns(cGrid_s &g) {
    for (int i = 0; i < g.width - 1; i++) {
        int j;
        for (j = 0; j < g.height; j++)
            if (!ComparePoints(g.points[i][j], g.points[i + 1][j], POINT_EPSILON)) break;
        if (j != g.height) continue;
        RemoveColumn(g, i + 1);
        i--;  // test column i again
    }
}

// Swaps columns and rows so that the column routines can also work on rows. The wrap flags swap as
// well, which carries the result for the first direction over into wrapHeight.
void TransposeGrid(cGrid_s &g) {
    gridTransposed.width = g.height;
    gridTransposed.height = g.width;
    gridTransposed.wrapWidth = g.wrapHeight;
    gridTransposed.wrapHeight = g.wrapWidth;
    for (int i = 0; i < g.width; i++)
        for (int j = 0; j < g.height; j++) VectorCopy(g.points[i][j], gridTransposed.points[j][i]);
    g = gridTransposed;
}

// ---- planes ----

int SignbitsForNormal(const float *normal) {
    // Bit j is set when component j is negative: (-0.6, 0, 0.8) gives 1 and (0.6, -0.8, 0) gives
    // 2. Traces use the value to pick an entry of tw->offsets.
    int bits = 0;
    for (int j = 0; j < 3; j++)
        if (normal[j] < 0) bits |= 1 << j;
    return bits;
}

int AppendPlane(const float plane[4], const char *fullText) {
    // fullText must hold one %d for the limit. The store below relies on Com_Error not returning.
    if (numPlanes == MAX_PATCH_PLANES) Com_Error(ERROR_DROP, fullText, MAX_PATCH_PLANES);
    memcpy(planes[numPlanes].plane, plane, sizeof(float) * 4);
    planes[numPlanes].signbits = SignbitsForNormal(plane);
    return numPlanes++;
}

// Compares coefficients and accepts the same plane facing either way. flipped is written only on a
// match, so a caller that gets false must set it itself.
bool PlaneEqual(const facetPlane_s &p, const float plane[4], kboolean *flipped) {
    auto same = [&](const float *q) {
        return fabsf(p.plane[0] - q[0]) < NORMAL_EPSILON && fabsf(p.plane[1] - q[1]) < NORMAL_EPSILON &&
               fabsf(p.plane[2] - q[2]) < NORMAL_EPSILON && fabsf(p.plane[3] - q[3]) < DIST_EPSILON;
    };
    if (same(plane)) {
        *flipped = kfalse;
        return true;
    }
    // Negating the normal and the distance together describes the same plane seen from its other
    // side.
    float inv[4] = {-plane[0], -plane[1], -plane[2], -plane[3]};
    if (same(inv)) {
        *flipped = ktrue;
        return true;
    }
    return false;
}

// Reuses the first plane that faces a similar way and has all three points within
// PLANE_TRI_EPSILON, instead of comparing coefficients. Nearly coplanar triangles therefore get
// the same index, and CM_PatchCollideFromGrid depends on that to join a quad's two triangles into
// one facet. Collinear or coinciding points give -1.
int CM_FindPlane(const vec3_t p1, const vec3_t p2, const vec3_t p3) {
    float plane[4];
    if (!PlaneFromPoints(plane, p1, p2, p3)) return -1;
    for (int i = 0; i < numPlanes; i++) {
        const float *q = planes[i].plane;
        if (DotProduct(plane, q) < 0) continue;  // a plane facing away is another plane
        const float *pts[3] = {p1, p2, p3};
        bool on = true;
        for (const float *p : pts) {
            float d = DotProduct(p, q) - q[3];
            if (d < -PLANE_TRI_EPSILON || d > PLANE_TRI_EPSILON) on = false;
        }
        if (on) return i;
    }
    return AppendPlane(plane, "CM_FindPlane: MAX_PATCH_PLANES (%d)");
}

}  // namespace

// Looks a plane up by its coefficients, for bevels that have no three grid points. If the table
// holds (-1, 0, 0, -64) and (1, 0, 0, 64) is asked for, the stored index comes back with flipped
// set, and callers must keep that flag beside the index.
int CM_FindPlane2(const float plane[4], kboolean *flipped) {
    for (int i = 0; i < numPlanes; i++)
        if (PlaneEqual(planes[i], plane, flipped)) return i;
    *flipped = kfalse;
    return AppendPlane(plane, "CM_FindPlane2: MAX_PATCH_PLANES (%d)");
}

namespace {

int PointOnPlaneSide(const float *p, int planeNum) {
    // A missing plane counts as "on" for every point, so CM_SetBorderInward leaves such a border
    // at -1 and CM_ValidateFacet then rejects the facet.
    if (planeNum == -1) return SIDE_ON;
    const float *plane = planes[planeNum].plane;
    float d = DotProduct(p, plane) - plane[3];
    if (d > PLANE_TRI_EPSILON) return SIDE_FRONT;
    if (d < -PLANE_TRI_EPSILON) return SIDE_BACK;
    return SIDE_ON;
}

// The triangle's plane, or the quad's other triangle's when it is
// degenerate; -1 when both are.
int CM_GridPlane(int i, int j, int tri) {
    int p = gridPlanes[i][j][tri];
    if (p != -1) return p;
    // !tri selects the other triangle, turning 0 into 1 and 1 into 0.
    p = gridPlanes[i][j][!tri];
    if (p != -1) return p;
    if (cmWorld.extraVerbose && cmWorld.extraVerbose->integer) Com_Printf("WARNING: CM_GridPlane unresolvable\n");
    return -1;
}

// An edge plane of quad (i, j): through the edge and a point raised along the
// triangle's normal. k: 0 top, 1 right, 2 bottom, 3 left, 4 and 5 the
// diagonal out of triangle 0 and 1.
int CM_EdgePlaneNum(const cGrid_s &g, int i, int j, int k) {
    const float *p1, *p2;
    int tri;
    bool reversed = false;  // the plane passes through p2, p1
    switch (k) {
    case 0: p1 = g.points[i][j]; p2 = g.points[i + 1][j]; tri = 0; break;
    case 1: p1 = g.points[i + 1][j]; p2 = g.points[i + 1][j + 1]; tri = 0; break;
    // Triangle 1 runs (i+1, j+1), (i, j+1), (i, j), so its bottom and left edges are walked from
    // p2 to p1. With that swap each edge follows its triangle's own order, which makes the edge
    // planes face consistently.
    case 2: p1 = g.points[i][j + 1]; p2 = g.points[i + 1][j + 1]; tri = 1; reversed = true; break;
    case 3: p1 = g.points[i][j]; p2 = g.points[i][j + 1]; tri = 1; reversed = true; break;
    case 4: p1 = g.points[i + 1][j + 1]; p2 = g.points[i][j]; tri = 0; break;
    default: p1 = g.points[i][j]; p2 = g.points[i + 1][j + 1]; tri = 1; break;
    }
    int p = CM_GridPlane(i, j, tri);
    if (p == -1) return -1;
    vec3_t up;
    // The raised point stands above p1 whether or not the order is reversed. The resulting plane
    // holds the edge and stands upright on the triangle.
    VectorMA(p1, EDGE_PLANE_RAISE, planes[p].plane, up);
    return reversed ? CM_FindPlane(p2, p1, up) : CM_FindPlane(p1, p2, up);
}

// Decides on which side of each border the facet lies, by testing the facet's own corners: which
// is -1 for the whole quad, 0 for triangle 0, and otherwise triangle 1. It must run before
// CM_ValidateFacet, which needs borderInward to orient the borders.
void CM_SetBorderInward(facet_s *facet, const cGrid_s &g, int i, int j, int which) {
    const float *points[4];
    int numPoints;
    switch (which) {
    case -1:
        points[0] = g.points[i][j];
        points[1] = g.points[i + 1][j];
        points[2] = g.points[i + 1][j + 1];
        points[3] = g.points[i][j + 1];
        numPoints = 4;
        break;
    case 0:
        points[0] = g.points[i][j];
        points[1] = g.points[i + 1][j];
        points[2] = g.points[i + 1][j + 1];
        numPoints = 3;
        break;
    default:
        points[0] = g.points[i + 1][j + 1];
        points[1] = g.points[i][j + 1];
        points[2] = g.points[i][j];
        numPoints = 3;
        break;
    }
    for (int k = 0; k < facet->numBorders; k++) {
        int front = 0, back = 0;
        for (int l = 0; l < numPoints; l++) {
            int side = PointOnPlaneSide(points[l], facet->borderPlanes[k]);
            if (side == SIDE_FRONT) front++;
            if (side == SIDE_BACK) back++;
        }
        // Inward means that the stored plane's front faces the facet. For a border x = 64 facing
        // +x and corners at x = 0 and 64, the distances are -64 and 0, so only back is counted and
        // the flag is false.
        if (front && !back) {
            facet->borderInward[k] = ktrue;
        } else if (back && !front) {
            facet->borderInward[k] = kfalse;
        } else if (!front && !back) {
            facet->borderPlanes[k] = -1;  // the points lie on it
        } else {
            Com_DPrintf("WARNING: CM_SetBorderInward: mixed plane sides\n");
            facet->borderInward[k] = kfalse;
            // Only the first quad with mixed sides is kept for CM_DrawDebugSurface, because the
            // flag stays set afterwards.
            if (!debugBlock) {
                debugBlock = ktrue;
                VectorCopy(g.points[i][j], debugBlockPoints[0]);
                VectorCopy(g.points[i + 1][j], debugBlockPoints[1]);
                VectorCopy(g.points[i + 1][j + 1], debugBlockPoints[2]);
                VectorCopy(g.points[i][j + 1], debugBlockPoints[3]);
            }
        }
    }
}

// A border plane as the facet sees it: its front faces away from the facet.
void BorderPlane(const facet_s *facet, int k, float out[4]) {
    memcpy(out, planes[facet->borderPlanes[k]].plane, sizeof(float) * 4);
    // Puts the facet on the plane's front side, the side the chops below keep. The border (1, 0,
    // 0, 64) with the facet at x <= 64 is not inward and becomes (-1, 0, 0, -64); the point x = 0
    // then gives 0 + 64 = 64, in front.
    if (!facet->borderInward[k]) {
        for (int n = 0; n < 4; n++) out[n] = -out[n];
    }
}

// Builds the facet's polygon by cutting a huge winding on the surface plane down with each border.
// A facet fails if it has a missing plane, if nothing is left of the winding, or if what is left
// is too large or lies outside the map bounds.
bool CM_ValidateFacet(const facet_s *facet) {
    if (facet->surfacePlane == -1) return false;
    const float *sp = planes[facet->surfacePlane].plane;
    winding_s *w = BaseWindingForPlane(sp, sp[3]);
    for (int j = 0; j < facet->numBorders && w; j++) {
        if (facet->borderPlanes[j] == -1) {
            // The winding is still owned here and must be freed on this early exit too; when
            // chopping removes everything, w is null and there is nothing to free.
            FreeWinding(w);
            return false;
        }
        float plane[4];
        BorderPlane(facet, j, plane);
        ChopWindingInPlace(&w, plane, plane[3], 0.1f);
    }
    if (!w) return false;  // chopped away
    vec3_t bounds[2];
    WindingBounds(w, bounds[0], bounds[1]);
    FreeWinding(w);
    for (int j = 0; j < 3; j++) {
        if (bounds[1][j] - bounds[0][j] > MAX_MAP_BOUNDS) return false;  // a plane is missing
        if (bounds[0][j] >= MAX_MAP_BOUNDS) return false;
        if (bounds[1][j] <= -MAX_MAP_BOUNDS) return false;
    }
    return true;
}

// Matches either facing, since a border and its reverse bound the same plane. The borders must not
// hold -1, because the index is used unchecked; CM_ValidateFacet has rejected such facets before
// the bevels are added.
bool IsBorder(const facet_s *facet, const float plane[4], kboolean *flipped) {
    for (int i = 0; i < facet->numBorders; i++)
        if (PlaneEqual(planes[facet->borderPlanes[i]], plane, flipped)) return true;
    return false;
}

// A bevel needs a free slot and one more for the facet's back side.
bool RoomForBevel(const facet_s *facet) {
    if (facet->numBorders < MAX_FACET_BORDERS - 1) return true;
    Com_Printf("ERROR: too many bevels\n");
    return false;
}

// Turns a nearly axial direction into an exact one, for example (0.99999, 0.0001, 0) into (1, 0,
// 0). The edge loop in CM_AddFacetBevels compares with exactly 1 and -1 and depends on this.
void CM_SnapNormal(vec3_t normal) {
    for (int i = 0; i < 3; i++) {
        if (fabsf(normal[i] - 1) < NORMAL_EPSILON) {
            VectorClear(normal);
            normal[i] = 1;
            break;
        }
        if (fabsf(normal[i] + 1) < NORMAL_EPSILON) {
            VectorClear(normal);
            normal[i] = -1;
            break;
        }
    }
}

}  // namespace

// Adds planes touching the facet's outline, so that a box sweep, which pushes each plane outward,
// isn't stopped far beyond sharp corners. The facet must already have passed CM_ValidateFacet. The
// back side is appended last, a position CM_TraceThroughPatchCollide depends on.
void CM_AddFacetBevels(facet_s *facet) {
    kboolean flipped;
    const float *sp = planes[facet->surfacePlane].plane;
    winding_s *w = BaseWindingForPlane(sp, sp[3]);
    for (int j = 0; j < facet->numBorders && w; j++) {
        if (facet->borderPlanes[j] == facet->surfacePlane) continue;
        float plane[4];
        BorderPlane(facet, j, plane);
        ChopWindingInPlace(&w, plane, plane[3], 0.1f);
    }
    if (!w) return;

    vec3_t mins, maxs;
    WindingBounds(w, mins, maxs);

    // Axial bevels.
    for (int axis = 0; axis < 3; axis++) {
        for (int dir = -1; dir <= 1; dir += 2) {
            float plane[4] = {0, 0, 0, 0};
            plane[axis] = (float)dir;
            // The distance is measured along the normal, hence the sign change for the lower side.
            // With x from -32 to 64 the planes are (1, 0, 0, 64) and (-1, 0, 0, 32).
            plane[3] = dir == 1 ? maxs[axis] : -mins[axis];
            if (PlaneEqual(planes[facet->surfacePlane], plane, &flipped)) continue;
            if (IsBorder(facet, plane, &flipped)) continue;
            if (!RoomForBevel(facet)) continue;
            facet->borderPlanes[facet->numBorders] = CM_FindPlane2(plane, &flipped);
            // The bevel is built facing away from the facet. If the table holds it reversed, the
            // stored plane faces the facet, which is just what borderInward records.
            facet->borderInward[facet->numBorders] = flipped;
            facet->numBorders++;
        }
    }

    // Edge bevels: the slanted planes through each non-axial edge.
    for (int j = 0; j < w->numpoints; j++) {
        // The last point pairs with the first to close the outline. k serves as an axis counter
        // further down, so it no longer names the second point there.
        int k = (j + 1) % w->numpoints;
        vec3_t vec;
        VectorSubtract(w->p[j], w->p[k], vec);
        if (VectorNormalize(vec) < 0.5f) continue;  // degenerate edge
        CM_SnapNormal(vec);
        for (k = 0; k < 3; k++)
            if (vec[k] == -1 || vec[k] == 1) break;
        // Planes through an axial edge and parallel to another axis are axial themselves, and the
        // loop above has dealt with those.
        if (k < 3) continue;  // axial
        for (int axis = 0; axis < 3; axis++) {
            for (int dir = -1; dir <= 1; dir += 2) {
                vec3_t vec2 = {0, 0, 0};
                vec2[axis] = (float)dir;
                float plane[4];
                // Gives a plane that contains the edge and runs parallel to the axis. Edge (0.8,
                // 0.6, 0) with +z gives (0.6, -0.8, 0). The length is the sine of the angle
                // between them, so the 0.5 limit below skips edges within 30 degrees of the axis,
                // whose normal would be poorly defined.
                CrossProduct(vec, vec2, plane);
                if (VectorNormalize(plane) < 0.5f) continue;
                plane[3] = DotProduct(w->p[j], plane);
                // A proper bevel has the whole winding behind it.
                int l;
                for (l = 0; l < w->numpoints; l++)
                    if (DotProduct(w->p[l], plane) - plane[3] > 0.1f) break;
                if (l < w->numpoints) continue;
                if (PlaneEqual(planes[facet->surfacePlane], plane, &flipped)) continue;
                if (IsBorder(facet, plane, &flipped)) continue;
                if (!RoomForBevel(facet)) continue;
                int planeNum = CM_FindPlane2(plane, &flipped);
                for (k = 0; k < facet->numBorders; k++)
                    if (facet->borderPlanes[k] == planeNum) Com_Printf("WARNING: bevel plane already used\n");
                // The slot is filled before the bevel is accepted because BorderPlane reads it
                // from the facet. numBorders grows only after the test below, so a rejected bevel
                // is simply overwritten by the next one.
                facet->borderPlanes[facet->numBorders] = planeNum;
                facet->borderInward[facet->numBorders] = flipped;
                // Chopping replaces or frees the winding it is given, so the trial is made on a
                // copy; w is still needed for the remaining edges.
                winding_s *w2 = CopyWinding(w);
                float newplane[4];
                BorderPlane(facet, facet->numBorders, newplane);
                ChopWindingInPlace(&w2, newplane, newplane[3], 0.1f);
                if (!w2) {
                    Com_DPrintf("WARNING: CM_AddFacetBevels... invalid bevel\n");
                    continue;
                }
                FreeWinding(w2);
                facet->numBorders++;
            }
        }
    }
    FreeWinding(w);

    // The facet's back side.
    facet->borderPlanes[facet->numBorders] = facet->surfacePlane;
    // The inward flag turns the surface plane around in ShapedFacetPlane, closing the facet from
    // behind as a slab with no thickness of its own. RoomForBevel has kept this slot free.
    facet->borderInward[facet->numBorders] = ktrue;
    facet->numBorders++;
}

namespace {

// Hands out the next slot without claiming it; only FinishFacet advances numFacets. A rejected
// facet's slot is therefore handed out again, which is why it is reset here each time.
facet_s *NextFacet(void) {
    if (numFacets == MAX_FACETS) {
        // The work block is freed first, because Com_Error doesn't come back to the Z_Free at the
        // end of the build.
        Z_Free(facets);
        facets = nullptr;
        Com_Error(ERROR_DROP, "MAX_FACETS");
    }
    facet_s *facet = &facets[numFacets];
    *facet = facet_s{};
    return facet;
}

void FinishFacet(facet_s *facet) {
    if (!CM_ValidateFacet(facet)) return;
    CM_AddFacetBevels(facet);
    numFacets++;
}

// One border of a cell: the plane of the neighbouring triangle across it
// (-1 for none: the grid's edge without wrap, or a degenerate neighbour);
// the cell's own edge plane `edge` where that is missing or is the cell's
// own triangle on this side.
int CellBorder(const cGrid_s &g, int i, int j, int neighbour, int own, int edge) {
    // A neighbour in the same plane can't bound the cell, since all the cell's points lie on it;
    // the upright edge plane is used instead. In a flat patch this applies to every cell edge.
    if (neighbour == -1 || neighbour == own) return CM_EdgePlaneNum(g, i, j, edge);
    return neighbour;
}

// One triangle of a cell that is split in two: its plane, its two cell
// borders, and the diagonal (the other triangle's plane; failing that the
// far cell border, failing that the diagonal edge plane `edge`).
void FinishTriangleFacet(facet_s *facet, const cGrid_s &g, int i, int j, int which, int surface, int border0,
                         int border1, int diagonal, int farBorder, int edge) {
    // surface may be -1 when only this triangle is degenerate. CM_ValidateFacet then drops the
    // facet, while the other triangle can still produce one.
    facet->surfacePlane = surface;
    facet->numBorders = 3;
    facet->borderPlanes[0] = border0;
    facet->borderPlanes[1] = border1;
    facet->borderPlanes[2] = diagonal;
    if (facet->borderPlanes[2] == -1) {
        facet->borderPlanes[2] = farBorder;
        if (facet->borderPlanes[2] == -1) facet->borderPlanes[2] = CM_EdgePlaneNum(g, i, j, edge);
    }
    CM_SetBorderInward(facet, g, i, j, which);
    FinishFacet(facet);
}

// Turns the finished grid into planes and facets in the global work tables, then copies just the
// used part into hunk memory owned by pf. Plane indices stay valid because the table is copied
// whole and in order.
void CM_PatchCollideFromGrid(const cGrid_s &g, patchCollide_s *pf) {
    numPlanes = 0;
    numFacets = 0;
    facets = static_cast<facet_s *>(Z_Malloc((int)sizeof(facet_s) * MAX_FACETS, TAG_TEMP_WORKSPACE, kfalse));

    // All triangle planes have to exist before any facet is built, because a cell reads its
    // neighbours on all four sides, including those at i + 1 and j + 1.
    for (int i = 0; i < g.width - 1; i++)
        for (int j = 0; j < g.height - 1; j++) {
            gridPlanes[i][j][0] = CM_FindPlane(g.points[i][j], g.points[i + 1][j], g.points[i + 1][j + 1]);
            gridPlanes[i][j][1] = CM_FindPlane(g.points[i + 1][j + 1], g.points[i][j + 1], g.points[i][j]);
        }

    for (int i = 0; i < g.width - 1; i++) {
        for (int j = 0; j < g.height - 1; j++) {
            const int tri0 = gridPlanes[i][j][0], tri1 = gridPlanes[i][j][1];
            int borders[4];
            // Each neighbour is the triangle that shares the edge: triangle 1 of the cells above
            // and to the right, triangle 0 of those below and to the left. On a wrapped grid the
            // search goes on at the far side; with height 5 the cells are j = 0 to 3, so above row
            // 0 comes row height - 2 = 3.
            const int top = j > 0 ? gridPlanes[i][j - 1][1] : g.wrapHeight ? gridPlanes[i][g.height - 2][1] : -1;
            borders[EN_TOP] = CellBorder(g, i, j, top, tri0, 0);
            const int bottom = j < g.height - 2 ? gridPlanes[i][j + 1][0] : g.wrapHeight ? gridPlanes[i][0][0] : -1;
            borders[EN_BOTTOM] = CellBorder(g, i, j, bottom, tri1, 2);
            const int left = i > 0 ? gridPlanes[i - 1][j][0] : g.wrapWidth ? gridPlanes[g.width - 2][j][0] : -1;
            borders[EN_LEFT] = CellBorder(g, i, j, left, tri1, 3);
            const int right = i < g.width - 2 ? gridPlanes[i + 1][j][1] : g.wrapWidth ? gridPlanes[0][j][1] : -1;
            borders[EN_RIGHT] = CellBorder(g, i, j, right, tri0, 1);

            facet_s *facet = NextFacet();
            // Equal indices mean that both triangles lie in one plane, so a single facet with four
            // borders covers the quad.
            if (tri0 == tri1) {
                if (tri0 == -1) continue;  // degenerate
                facet->surfacePlane = tri0;
                facet->numBorders = 4;
                facet->borderPlanes[0] = borders[EN_TOP];
                facet->borderPlanes[1] = borders[EN_RIGHT];
                facet->borderPlanes[2] = borders[EN_BOTTOM];
                facet->borderPlanes[3] = borders[EN_LEFT];
                CM_SetBorderInward(facet, g, i, j, -1);
                FinishFacet(facet);
            } else {
                FinishTriangleFacet(facet, g, i, j, 0, tri0, borders[EN_TOP], borders[EN_RIGHT], tri1,
                                    borders[EN_BOTTOM], 4);
                // NextFacet is called only once the first triangle is finished: it returns a new
                // slot if that one was kept and the same slot if it was rejected.
                FinishTriangleFacet(NextFacet(), g, i, j, 1, tri1, borders[EN_BOTTOM], borders[EN_LEFT], tri0,
                                    borders[EN_TOP], 5);
            }
        }
    }

    pf->numPlanes = numPlanes;
    pf->numFacets = numFacets;
    // A patch without valid facets keeps a null pointer and a zero count, so the trace loops do
    // nothing for it.
    pf->facets = nullptr;
    if (numFacets) {
        pf->facets = static_cast<facet_s *>(Hunk_Alloc((int)sizeof(facet_s) * numFacets, h_high));
        memcpy(pf->facets, facets, sizeof(facet_s) * numFacets);
    }
    pf->planes = static_cast<facetPlane_s *>(Hunk_Alloc((int)sizeof(facetPlane_s) * numPlanes, h_high));
    memcpy(pf->planes, planes, sizeof(facetPlane_s) * numPlanes);
    Z_Free(facets);
    facets = nullptr;
}

// ---- traces ----

// One plane of a facet against the sweep (as one brush side is tested):
// false when the sweep lies wholly in front of it.
bool CheckFacetPlane(const float *plane, const vec3_t start, const vec3_t end, float *enterFrac,
                     float *leaveFrac, bool *hit) {
    *hit = false;
    float d1 = DotProduct(start, plane) - plane[3];
    float d2 = DotProduct(end, plane) - plane[3];
    // Rejects a sweep that starts in front and either ends at least the clip epsilon in front or
    // doesn't approach the plane. Such a sweep can't enter the facet, whatever the other planes
    // say.
    if (d1 > 0 && (d2 >= SURFACE_CLIP_EPSILON || d2 >= d1)) return false;
    if (d1 <= 0 && d2 <= 0) return true;
    // d1 and d2 can't be equal here: equal positive values were rejected and equal values at or
    // below zero returned above. Both divisions are therefore by a non-zero number.
    if (d1 > d2) {
        // Entering stops the clip epsilon short of the plane. With d1 = 10 and d2 = -10 the result
        // is (10 - epsilon) / 20, slightly under 0.5. A start already within epsilon would give a
        // negative value and is clamped to 0.
        float f = (d1 - SURFACE_CLIP_EPSILON) / (d1 - d2);
        if (f < 0) f = 0;
        if (f > *enterFrac) {  // earlier planes win ties
            *enterFrac = f;
            *hit = true;
        }
    } else {
        float f = (d1 + SURFACE_CLIP_EPSILON) / (d1 - d2);
        if (f > 1) f = 1;
        if (f < *leaveFrac) *leaveFrac = f;
    }
    return true;
}

// A facet plane moved out by the sweep's shape: a capsule by its radius
// (with the end sphere that leads), a box by its corner offset (signed for
// the surface plane, absolute for borders, which may be flipped).
void ShapePlane(const traceWork_s *tw, const facetPlane_s &fp, float plane[4], bool border,
                vec3_t startp, vec3_t endp) {
    if (tw->sphere.use) {
        plane[3] += tw->sphere.radius;
        CM_LeadingSphereSweep(tw, plane, startp, endp);
        return;
    }
    // The offset is chosen by the sign bits of the stored normal, but a border may have been
    // negated since, so its product can have either sign. fabsf moves a border outward in both
    // cases: a product of 15 or -15 takes distance 64 to 79.
    float offset = DotProduct(tw->offsets[fp.signbits], plane);
    if (border) plane[3] += fabsf(offset);
    else plane[3] -= offset;
    VectorCopy(tw->start, startp);
    VectorCopy(tw->end, endp);
}

// Slot `j` of a facet shaped for the sweep: -1 the surface plane, else
// border j, turned around where the facet lies in front of it.
void ShapedFacetPlane(const traceWork_s *tw, const patchCollide_s *pc, const facet_s *facet, int j,
                      float plane[4], vec3_t startp, vec3_t endp) {
    const bool border = j >= 0;
    const facetPlane_s &fp = pc->planes[border ? facet->borderPlanes[j] : facet->surfacePlane];
    memcpy(plane, fp.plane, sizeof(fp.plane));
    // After this turn the facet lies behind all its planes, as a brush lies behind its sides,
    // which is what CheckFacetPlane and the position test expect.
    if (border && facet->borderInward[j])
        for (int n = 0; n < 4; n++) plane[n] = -plane[n];
    ShapePlane(tw, fp, plane, border, startp, endp);
}

void CM_TracePointThroughPatchCollide(traceWork_s *tw, trace_s &trace, const patchCollide_s *pc) {
    // Points are clipped against patches only while the playerCurveClip cvar is non-zero.
    if (!cmWorld.playerCurveClip || !cmWorld.playerCurveClip->integer || !tw->isPoint) return;
    static bool frontFacing[MAX_PATCH_PLANES];
    static float intersection[MAX_PATCH_PLANES];
    // Works out each plane's side and crossing once, since many facets share planes. The static
    // arrays keep values from earlier traces, but the first numPlanes entries are rewritten here
    // and no others are read.
    for (int i = 0; i < pc->numPlanes; i++) {
        const facetPlane_s &p = pc->planes[i];
        float offset = DotProduct(tw->offsets[p.signbits], p.plane);
        float d1 = DotProduct(tw->start, p.plane) - p.plane[3] + offset;
        float d2 = DotProduct(tw->end, p.plane) - p.plane[3] + offset;
        frontFacing[i] = d1 > 0;
        if (d1 == d2) {
            // Stands for "not crossed ahead of the start". It exceeds any trace fraction, so a
            // facet whose surface plane has this value is skipped below.
            intersection[i] = 99999;
        } else {
            // The crossing as a fraction of the move: d1 = 10 and d2 = -30 give 10 / 40 = 0.25.
            intersection[i] = d1 / (d1 - d2);
            if (intersection[i] <= 0) intersection[i] = 99999;
        }
    }
    for (int i = 0; i < pc->numFacets; i++) {
        const facet_s *facet = &pc->facets[i];
        // Facets are one-sided for points: a start on or behind the surface plane is not stopped.
        if (!frontFacing[facet->surfacePlane]) continue;
        float intersect = intersection[facet->surfacePlane];
        if (intersect < 0) continue;               // behind the start
        if (intersect > trace.fraction) continue;  // something nearer was hit
        int j;
        for (j = 0; j < facet->numBorders; j++) {
            int k = facet->borderPlanes[j];
            // Unequal flags mean that the start is outside this border, so it must be crossed no
            // later than the surface. Equal flags mean the start is inside, so it must not be
            // crossed earlier. With the surface at 0.5, an outside start passes with a border
            // crossing at 0.3 and fails at 0.7. The back side slot passes, as its crossing equals
            // the surface's own.
            if (frontFacing[k] != (facet->borderInward[j] != 0)) {
                if (intersection[k] > intersect) break;
            } else {
                if (intersection[k] < intersect) break;
            }
        }
        if (j < facet->numBorders) continue;
        CaptureDebugHit(pc, facet);
        const facetPlane_s &p = pc->planes[facet->surfacePlane];
        float offset = DotProduct(tw->offsets[p.signbits], p.plane);
        float d1 = DotProduct(tw->start, p.plane) - p.plane[3] + offset;
        float d2 = DotProduct(tw->end, p.plane) - p.plane[3] + offset;
        // Recomputed so that the stop lies the clip epsilon in front of the plane; intersection[]
        // holds the exact crossing, which served for the border tests.
        trace.fraction = (d1 - SURFACE_CLIP_EPSILON) / (d1 - d2);
        if (trace.fraction < 0) trace.fraction = 0;
        VectorCopy(p.plane, trace.plane.normal);
        trace.plane.dist = p.plane[3];
    }
}

}  // namespace

patchCollide_s *CM_GeneratePatchCollide(int width, int height, const vec3_t *points) {
    if (width <= 2 || height <= 2 || !points)
        Com_Error(ERROR_DROP, "CM_GeneratePatchFacets: bad parameters: (%i, %i, %p)", width, height,
                  (const void *)points);
    // Curve segments share their end columns, with a control column between each pair, so valid
    // sizes are 3, 5, 7 and so on.
    if (!(width & 1) || !(height & 1))
        Com_Error(ERROR_DROP, "CM_GeneratePatchFacets: even sizes are invalid for quadratic meshes");
    if (width > MAX_GRID_SIZE || height > MAX_GRID_SIZE)
        Com_Error(ERROR_DROP, "CM_GeneratePatchFacets: source is > MAX_GRID_SIZE");

    grid.width = width;
    grid.height = height;
    grid.wrapWidth = kfalse;
    grid.wrapHeight = kfalse;
    // The input is stored row by row, while the grid is indexed by column first. With width 3,
    // column 1 of row 2 comes from points[7].
    for (int i = 0; i < width; i++)
        for (int j = 0; j < height; j++) VectorCopy(points[j * width + i], grid.points[i][j]);

    // Subdivide the columns, then the rows by way of the transposed grid.
    SetGridWrapWidth(grid);
    CM_SubdivideGridColumns(grid);
    CM_RemoveDegenerateColumns(grid);
    // The grid stays transposed from here on. Facets are built from this layout, and the swap
    // reverses the order of triangle corners, so adding or dropping a transpose would turn the
    // facets' solid side around.
    TransposeGrid(grid);
    SetGridWrapWidth(grid);
    CM_SubdivideGridColumns(grid);
    CM_RemoveDegenerateColumns(grid);

    patchCollide_s *pf = static_cast<patchCollide_s *>(Hunk_Alloc((int)sizeof(patchCollide_s), h_high));
    ClearBounds(pf->bounds[0], pf->bounds[1]);
    for (int i = 0; i < grid.width; i++)
        for (int j = 0; j < grid.height; j++) AddPointToBounds(grid.points[i][j], pf->bounds[0], pf->bounds[1]);

    CM_PatchCollideFromGrid(grid, pf);

    // The margin keeps the quick bounds test from rejecting sweeps that only just touch the
    // surface. It also gives a flat, axial patch bounds with some thickness.
    for (int i = 0; i < 3; i++) {
        pf->bounds[0][i] -= 1;
        pf->bounds[1][i] += 1;
    }
    return pf;
}

// Clips a sweep against each facet as if it were a brush: the latest entry and earliest exit over
// all planes decide the hit. The trace only changes when a facet is nearer than the fraction
// already stored, so results from several objects can be combined.
void CM_TraceThroughPatchCollide(traceWork_s *tw, trace_s &trace, const patchCollide_s *pc) {
    for (int i = 0; i < 3; i++)
        if (tw->bounds[0][i] > pc->bounds[1][i] || tw->bounds[1][i] < pc->bounds[0][i]) return;
    if (tw->isPoint) {
        CM_TracePointThroughPatchCollide(tw, trace, pc);
        return;
    }
    for (int i = 0; i < pc->numFacets; i++) {
        const facet_s *facet = &pc->facets[i];
        // enterFrac stays at -1 when the sweep starts behind all the planes, and the test for >= 0
        // below then ignores the facet. hitnum -1 stands for the surface plane.
        float enterFrac = -1, leaveFrac = 1, plane[4], bestplane[4] = {0, 0, 0, 0};
        int hitnum = -1;
        bool hit;
        vec3_t startp, endp;

        ShapedFacetPlane(tw, pc, facet, -1, plane, startp, endp);
        if (!CheckFacetPlane(plane, startp, endp, &enterFrac, &leaveFrac, &hit)) continue;
        if (hit) memcpy(bestplane, plane, sizeof(plane));

        int j;
        for (j = 0; j < facet->numBorders; j++) {
            ShapedFacetPlane(tw, pc, facet, j, plane, startp, endp);
            if (!CheckFacetPlane(plane, startp, endp, &enterFrac, &leaveFrac, &hit)) break;
            if (hit) {
                hitnum = j;
                memcpy(bestplane, plane, sizeof(plane));
            }
        }
        if (j < facet->numBorders) continue;
        // The back side is the last border, as CM_AddFacetBevels appends it last. A sweep that
        // enters there comes from behind and passes through, which keeps patches one-sided.
        if (hitnum == facet->numBorders - 1) continue;  // never clip against the back side
        if (enterFrac < leaveFrac && enterFrac >= 0 && enterFrac < trace.fraction) {
            CaptureDebugHit(pc, facet);
            trace.fraction = enterFrac;
            // This plane has already been moved out by the sweep's shape, so its distance differs
            // from the stored one; the point trace reports the unmoved plane.
            VectorCopy(bestplane, trace.plane.normal);
            trace.plane.dist = bestplane[3];
        }
    }
}

// The shape overlaps a facet when its start lies on or behind every shaped plane, the back side
// included. The slab between surface and back side is only as thick as the shape makes it, so a
// point has nothing to be inside of and gets kfalse.
kboolean CM_PositionTestInPatchCollide(traceWork_s *tw, const patchCollide_s *pc) {
    if (tw->isPoint) return kfalse;
    for (int i = 0; i < pc->numFacets; i++) {
        const facet_s *facet = &pc->facets[i];
        float plane[4];
        vec3_t startp, endp;
        ShapedFacetPlane(tw, pc, facet, -1, plane, startp, endp);
        if (DotProduct(plane, startp) - plane[3] > 0) continue;
        int j;
        for (j = 0; j < facet->numBorders; j++) {
            ShapedFacetPlane(tw, pc, facet, j, plane, startp, endp);
            if (DotProduct(plane, startp) - plane[3] > 0) break;
        }
        if (j == facet->numBorders) return ktrue;
    }
    return kfalse;
}

void CM_ClearLevelPatches(void) {
    // Both pointers refer to patch data on the hunk and would dangle once that memory is reused.
    debugPatchCollide = nullptr;
    debugFacet = nullptr;
}

void CM_DrawDebugSurface(void (*drawPoly)(int color, int numPoints, float *points)) {
    static cvar_s *r_debugSurface;
    static cvar_s *cm_debugSize;
    if (!r_debugSurface) r_debugSurface = Cvar_Get("r_debugSurface", "0", 0);
    // Other values belong to the bot library's debug polygons, which this
    // server does not draw from here.
    if (r_debugSurface->integer != 1) return;
    if (!debugPatchCollide) return;
    if (!cm_debugSize) cm_debugSize = Cvar_Get("cm_debugSize", "2", 0);

    static const vec3_t mins = {-15, -15, -28}, maxs = {15, 15, 28};
    // The plane pushed out (dir 1) or pulled in (dir -1) by the debug size
    // and the support of the debug box.
    auto pushed = [&](const float *in, bool invert, float dir, float out[4]) {
        memcpy(out, in, sizeof(float) * 4);
        if (invert)
            for (int n = 0; n < 4; n++) out[n] = -out[n];
        out[3] += dir * cm_debugSize->value;
        vec3_t v1, v2;
        // Picks the debug box's corner along the normal, and the product below is its reach in
        // that direction. For normal (0, 0, 1) that is 28, so with the default size of 2 the plane
        // moves by 30.
        for (int n = 0; n < 3; n++) v1[n] = out[n] > 0 ? maxs[n] : mins[n];
        VectorScale(out, -1, v2);
        out[3] += dir * fabsf(DotProduct(v1, v2));
    };
    const patchCollide_s *pc = debugPatchCollide;
    for (int i = 0; i < pc->numFacets; i++) {
        const facet_s *facet = &pc->facets[i];
        // Draws each border and, in the last pass, the surface plane, all as faces of the enlarged
        // facet.
        for (int k = 0; k < facet->numBorders + 1; k++) {
            int planenum = k < facet->numBorders ? facet->borderPlanes[k] : facet->surfacePlane;
            bool inward = k < facet->numBorders ? facet->borderInward[k] != 0 : false;
            float plane[4];
            pushed(pc->planes[planenum].plane, inward, 1, plane);
            winding_s *w = BaseWindingForPlane(plane, plane[3]);
            for (int j = 0; j < facet->numBorders + 1 && w; j++) {
                int cur = j < facet->numBorders ? facet->borderPlanes[j] : facet->surfacePlane;
                bool curInward = j < facet->numBorders ? facet->borderInward[j] != 0 : false;
                // Compared by index, so the surface plane isn't cut by the back side, which shares
                // its index.
                if (cur == planenum) continue;
                // The cutting planes face inward, so the facet side is kept, and dir -1 on a
                // reversed plane moves it outward. Border (1, 0, 0, 64) becomes (-1, 0, 0, -64),
                // then -64 - 2 - 15 = -81, which keeps x <= 81.
                pushed(pc->planes[cur].plane, !curInward, -1, plane);
                ChopWindingInPlace(&w, plane, plane[3], 0.1f);
            }
            if (w) {
                // The facet recorded by the last captured hit gets colour 4 and the others get 1.
                // Passing p[0] relies on the winding's points being stored one after another.
                drawPoly(facet == debugFacet ? 4 : 1, w->numpoints, w->p[0]);
                FreeWinding(w);
            } else {
                Com_Printf("winding chopped away by border planes\n");
            }
        }
    }
    // Draws the quad saved by CM_SetBorderInward as two triangles, corners 0, 1, 2 and then 2, 3,
    // 0. Until one is saved, all its points are zero.
    vec3_t v[3];
    VectorCopy(debugBlockPoints[0], v[0]);
    VectorCopy(debugBlockPoints[1], v[1]);
    VectorCopy(debugBlockPoints[2], v[2]);
    drawPoly(2, 3, v[0]);
    VectorCopy(debugBlockPoints[2], v[0]);
    VectorCopy(debugBlockPoints[3], v[1]);
    VectorCopy(debugBlockPoints[0], v[2]);
    drawPoly(2, 3, v[0]);
}
