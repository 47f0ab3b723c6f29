// Box, capsule and point traces: sweeps through the BSP tree against convex
// brushes and curved patches, position tests, and the analytic tests against
// the temporary capsule model.
#include "collision/cm_local.h"

#include <cstring>

namespace {

typedef float matrix3_t[3][3];

// Rows forward, right negated, up.
void CreateRotationMatrix(const vec3_t angles, matrix3_t matrix) {
    AngleVectors(angles, matrix[0], matrix[1], matrix[2]);
    // AngleVectors gives right, which is the negative y axis at zero angles. Negated, the rows are
    // the model's x, y and z axes, so RotatePoint with this matrix turns a world direction into
    // the model's frame.
    for (int j = 0; j < 3; j++) matrix[1][j] = -matrix[1][j];
}

// For a rotation the transpose is the inverse, so this gives the matrix that takes a model-space
// normal back to the world.
void TransposeMatrix(const matrix3_t matrix, matrix3_t transpose) {
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) transpose[i][j] = matrix[j][i];
}

void RotatePoint(vec3_t point, const matrix3_t matrix) {
    vec3_t tvec;
    // The copy is needed because point is overwritten one component at a time while the later rows
    // still need the old values.
    VectorCopy(point, tvec);
    point[0] = DotProduct(matrix[0], tvec);
    point[1] = DotProduct(matrix[1], tvec);
    point[2] = DotProduct(matrix[2], tvec);
}

// start + dir * ((point - start) . dir)
void CM_ProjectPointOntoVector(const vec3_t point, const vec3_t vStart, const vec3_t vDir,
                               vec3_t vProj) {
    vec3_t pVec;
    VectorSubtract(point, vStart, pVec);
    // This is a true projection only for a unit vDir; CM_SweepEntersSphere normalizes its
    // direction first.
    VectorMA(vStart, DotProduct(pVec, vDir), vDir, vProj);
}

float CM_DistanceFromLineSquared(const vec3_t p, const vec3_t lp1, const vec3_t lp2,
                                 const vec3_t dir) {
    vec3_t proj, t;
    CM_ProjectPointOntoVector(p, lp1, dir, proj);
    int j;
    // A projection outside both ends on some axis lies beyond the segment, and j keeps that axis
    // so the nearer end can be picked on it. For a segment from x 0 to 10 and the point (12, 5,
    // 0), the offset is taken from the end: (2, 5, 0), or 29 squared. The point (4, 5, 0) projects
    // inside and gives 25.
    for (j = 0; j < 3; j++)
        if ((proj[j] > lp1[j] && proj[j] > lp2[j]) || (proj[j] < lp1[j] && proj[j] < lp2[j])) break;
    if (j < 3) {
        if (fabsf(proj[j] - lp1[j]) < fabsf(proj[j] - lp2[j])) VectorSubtract(p, lp1, t);
        else VectorSubtract(p, lp2, t);
        return VectorLengthSquared(t);
    }
    VectorSubtract(p, proj, t);
    return VectorLengthSquared(t);
}

// Box bounds overlap, bounds touching included.
bool BoundsOverlap(const vec3_t amins, const vec3_t amaxs, const vec3_t bmins, const vec3_t bmaxs) {
    for (int i = 0; i < 3; i++)
        if (amins[i] > bmaxs[i] || amaxs[i] < bmins[i]) return false;
    return true;
}

void CapsuleBounds(traceWork_s *tw) {
    for (int j = 0; j < 3; j++) {
        float lo = tw->start[j] < tw->end[j] ? tw->start[j] : tw->end[j];
        float hi = tw->start[j] < tw->end[j] ? tw->end[j] : tw->start[j];
        // An offset of (0, 0, 12) with radius 16 grows the bounds by 16 in x and y and by 28 in z.
        // The absolute value is needed because the end spheres lie at plus and minus the offset.
        float grow = fabsf(tw->sphere.offset[j]) + tw->sphere.radius;
        tw->bounds[0][j] = lo - grow;
        tw->bounds[1][j] = hi + grow;
    }
}

// ---- brushes ----

// Plane distance and the two end distances of one side for the sweep's
// shape: a box by its corner for the plane's sign bits, a capsule by its
// radius and the end sphere that leads against the plane.
void SideDistances(const traceWork_s *tw, const cplane_s *plane, float *d1, float *d2) {
    if (tw->sphere.use) {
        // Pushing the plane out by the radius turns the sphere test into a test of the sphere's
        // centre.
        float dist = plane->dist + tw->sphere.radius;
        vec3_t startp, endp;
        CM_LeadingSphereSweep(tw, plane->normal, startp, endp);
        *d1 = DotProduct(startp, plane->normal) - dist;
        *d2 = DotProduct(endp, plane->normal) - dist;
        return;
    }
    // The sign bits pick the box corner that reaches furthest against the normal, and the plane is
    // pushed out by that reach. For normal (1, 0, 0), dist 100 and a half size of 16, the corner's
    // x is -16 and the plane moves to 116; a centre at x 200 is then 84 in front.
    float dist = plane->dist - DotProduct(tw->offsets[plane->signbits], plane->normal);
    *d1 = DotProduct(tw->start, plane->normal) - dist;
    *d2 = DotProduct(tw->end, plane->normal) - dist;
}

// Clips the sweep against the sides in turn, keeping the latest entry and the earliest exit. The
// brush is hit when the entry comes before the exit and is nearer than what trace already holds,
// so brushes can be tried in any order. With infoOnly set, trace is left untouched and the outcome
// stays in tw.
void CM_TraceThroughBrush(traceWork_s *tw, trace_s &trace, const clipMap_s *local,
                          const cbrush_s *brush, bool infoOnly) {
    // tw is reused from brush to brush, so the last brush's values must be cleared. An enterFrac
    // of -1 means that no side has been entered yet.
    tw->enterFrac = -1.0f;
    tw->leaveFrac = 1.0f;
    tw->clipplane = nullptr;
    tw->leadside = nullptr;
    if (!brush->numsides) return;
    if (!BoundsOverlap(tw->bounds[0], tw->bounds[1], brush->bounds[0], brush->bounds[1])) return;

    tw->getout = kfalse;
    tw->startout = kfalse;
    for (int i = 0; i < brush->numsides; i++) {
        cbrushside_s *side = brush->sides + i;
        cplane_s *plane = side->plane;
        float d1, d2;
        SideDistances(tw, plane, &d1, &d2);
        // getout records that the end is in front of some side, startout that the start is. If
        // either stays false, that end of the sweep is inside the brush.
        if (d2 > 0) tw->getout = ktrue;
        if (d1 > 0) tw->startout = ktrue;
        // Completely in front of this side: the sweep misses the brush.
        if (d1 > 0 && (d2 >= CLIP_EPSILON || d2 >= d1)) return;
        // With both ends behind the side, it limits neither entry nor exit.
        if (d1 <= 0 && d2 <= 0) continue;
        if (d1 > d2) {
            // Entering: the fraction is taken CLIP_EPSILON before the plane so that the mover
            // stops just short of it. Distances 10 and -10 give (10 - CLIP_EPSILON) / 20, a little
            // under half. A start already within CLIP_EPSILON would go negative and is held at 0.
            float f = (d1 - CLIP_EPSILON) / (d1 - d2);
            if (f < 0) f = 0;
            if (f > tw->enterFrac) {
                tw->enterFrac = f;
                tw->clipplane = plane;
                tw->leadside = side;
            }
        } else {
            // Leaving: d1 is zero or less and d2 is above zero, so the divisor is negative. A
            // start on the plane moving outward gets a negative exit, which no entry of 0 or more
            // can come before, so sliding away from a surface is not a hit.
            float f = (d1 + CLIP_EPSILON) / (d1 - d2);
            if (f > 1) f = 1;
            if (f < tw->leaveFrac) tw->leaveFrac = f;
        }
    }

    if (!tw->startout) {
        // The start is inside; the contents are left as they are.
        if (!infoOnly) {
            // Starting inside alone does not stop the sweep: fraction drops to 0 just when the end
            // is inside as well, so a mover can leave a brush it is stuck in.
            trace.startsolid = ktrue;
            if (!tw->getout) {
                trace.allsolid = ktrue;
                trace.fraction = 0;
            }
        }
        tw->enterFrac = 0;
        return;
    }
    // The test against -1 rejects a sweep that entered through no side, for which clipplane and
    // leadside are still null.
    if (tw->enterFrac < tw->leaveFrac && tw->enterFrac > -1 && tw->enterFrac < trace.fraction) {
        if (tw->enterFrac < 0) tw->enterFrac = 0;
        if (!infoOnly) {
            trace.fraction = tw->enterFrac;
            trace.plane = *tw->clipplane;
            // Shader numbers belong to one map, so local must be the map that owns the brush.
            trace.surfaceFlags = local->shaders[tw->leadside->shaderNum].surfaceFlags;
            trace.contents = brush->contents;
        }
    }
}

void CM_TestBoxInBrush(traceWork_s *tw, trace_s &trace, const cbrush_s *brush) {
    if (!brush->numsides) return;
    // The first six sides are the axial ones, covered by the bounds test.
    if (!BoundsOverlap(tw->bounds[0], tw->bounds[1], brush->bounds[0], brush->bounds[1])) return;
    // For a box the bounds test already settles the axial sides, so the loop starts at 6. Only the
    // start position is tested, and touching a plane counts as inside because just d1 > 0 gets
    // out.
    for (int i = 6; i < brush->numsides; i++) {
        const cplane_s *plane = brush->sides[i].plane;
        float d1;
        if (tw->sphere.use) {
            float dist = plane->dist + tw->sphere.radius;
            vec3_t startp, endp;
            CM_LeadingSphereSweep(tw, plane->normal, startp, endp);
            d1 = DotProduct(startp, plane->normal) - dist;
        } else {
            float dist = plane->dist - DotProduct(tw->offsets[plane->signbits], plane->normal);
            d1 = DotProduct(tw->start, plane->normal) - dist;
        }
        if (d1 > 0) return;
    }
    trace.startsolid = trace.allsolid = ktrue;
    trace.fraction = 0;
    trace.contents = brush->contents;
}

// Curves count as on when the noCurves variable has not been set up.
bool CurvesEnabled(void) { return !(cmWorld.noCurves && cmWorld.noCurves->integer); }

void CM_TestInLeaf(traceWork_s *tw, trace_s &trace, const cLeaf_s *leaf, clipMap_s *local) {
    for (int k = 0; k < leaf->numLeafBrushes; k++) {
        cbrush_s *b = &local->brushes[local->leafbrushes[leaf->firstLeafBrush + k]];
        // Brushes and patches can be listed in more than one leaf; the stamp lets a query test
        // them once. It works only if the map's checkcount was raised since the last query, which
        // CM_Trace does.
        if (b->checkcount == local->checkcount) continue;
        b->checkcount = local->checkcount;
        if (!(b->contents & tw->contents)) continue;
        CM_TestBoxInBrush(tw, trace, b);
        if (trace.allsolid) return;
    }
    if (!CurvesEnabled()) return;
    for (int k = 0; k < leaf->numLeafSurfaces; k++) {
        cPatch_s *patch = local->surfaces[local->leafsurfaces[leaf->firstLeafSurface + k]];
        // Entries may be null or carry no collision data, so both are checked before the stamp is
        // read.
        if (!patch || !patch->pc) continue;
        if (patch->checkcount == local->checkcount) continue;
        patch->checkcount = local->checkcount;
        if (!(patch->contents & tw->contents)) continue;
        if (CM_PositionTestInPatchCollide(tw, patch->pc)) {
            trace.startsolid = trace.allsolid = ktrue;
            trace.fraction = 0;
            trace.contents = patch->contents;
            return;
        }
    }
}

void CM_TraceThroughLeaf(traceWork_s *tw, trace_s &trace, clipMap_s *local, const cLeaf_s *leaf) {
    for (int k = 0; k < leaf->numLeafBrushes; k++) {
        cbrush_s *b = &local->brushes[local->leafbrushes[leaf->firstLeafBrush + k]];
        if (b->checkcount == local->checkcount) continue;
        b->checkcount = local->checkcount;
        if (!(b->contents & tw->contents)) continue;
        comState.brushTraces++;
        CM_TraceThroughBrush(tw, trace, local, b, false);
        // Nothing can be nearer than fraction 0, so the rest of the leaf is skipped.
        if (!trace.fraction) return;
    }
    if (!CurvesEnabled()) return;
    for (int k = 0; k < leaf->numLeafSurfaces; k++) {
        cPatch_s *patch = local->surfaces[local->leafsurfaces[leaf->firstLeafSurface + k]];
        if (!patch || !patch->pc) continue;
        if (patch->checkcount == local->checkcount) continue;
        patch->checkcount = local->checkcount;
        if (!(patch->contents & tw->contents)) continue;
        comState.patchTraces++;
        // The patch test gets no surface flags or contents to fill in. Comparing the fraction
        // before and after shows whether this patch made the nearest hit, and just then are its
        // flags and contents copied over.
        float oldFrac = trace.fraction;
        CM_TraceThroughPatchCollide(tw, trace, patch->pc);
        if (trace.fraction < oldFrac) {
            trace.surfaceFlags = patch->surfaceFlags;
            trace.contents = patch->contents;
        }
        if (!trace.fraction) return;
    }
}

void CM_PositionTest(traceWork_s *tw, trace_s &trace) {
    int leafs[1024];
    leafList_s ll{};
    for (int i = 0; i < 3; i++) {
        // The box is grown by 1 unit on each side so that leaves it barely touches are gathered
        // too. A half size of 16 at x 100 covers 83 to 117.
        ll.bounds[0][i] = tw->start[i] + tw->size[0][i] - 1;
        ll.bounds[1][i] = tw->start[i] + tw->size[1][i] + 1;
    }
    ll.maxcount = 1024;
    ll.list = leafs;
    ll.storeLeafs = CM_StoreLeafs;
    cmWorld.main.checkcount++;
    CM_BoxLeafnums_r(&ll, 0);
    // Raised again between gathering the leaves and testing them, so the tests start with stale
    // stamps.
    cmWorld.main.checkcount++;
    for (int i = 0; i < ll.count; i++) {
        CM_TestInLeaf(tw, trace, &cmWorld.main.leafs[leafs[i]], &cmWorld.main);
        if (trace.allsolid) break;
    }
}

// ---- the temporary capsule ----

struct CapsuleShape {
    // top and bottom are the centres of the end spheres, not the tips. halfheight runs from the
    // centre to a tip, so it includes the radius.
    vec3_t centre, top, bottom;
    float radius, halfheight;
};

CapsuleShape TempCapsule(clipHandle_t model) {
    CapsuleShape c;
    vec3_t mins, maxs;
    CM_ModelBounds(model, mins, maxs);
    for (int i = 0; i < 3; i++) c.centre[i] = (mins[i] + maxs[i]) * 0.5f;
    float halfwidth = maxs[0] - c.centre[0];
    c.halfheight = maxs[2] - c.centre[2];
    // The width is taken from x alone. Bounds (-16, -16, 0) to (16, 16, 72) give centre z 36,
    // radius 16 and sphere centres at z 56 and 16. If the shape is wider than it is tall, the
    // radius is halfheight and both spheres fall on the centre.
    c.radius = halfwidth > c.halfheight ? c.halfheight : halfwidth;
    float offs = c.halfheight - c.radius;
    VectorCopy(c.centre, c.top);
    c.top[2] += offs;
    VectorCopy(c.centre, c.bottom);
    c.bottom[2] -= offs;
    return c;
}

// Steps shared by the sphere and the cylinder sweeps: where the segment
// start..end first comes within radius + SPHERE_RADIUS_EPSILON of origin, as
// a fraction of the segment (0 when it starts there); false when it stays
// outside. The cylinder passes its points flattened to z = 0.
bool CM_SweepEntersSphere(const vec3_t origin, float radius, const vec3_t start, const vec3_t end,
                          float *fraction) {
    vec3_t dir, v1;
    VectorSubtract(end, start, dir);
    float length = VectorNormalize(dir);
    float l1 = CM_DistanceFromLineSquared(origin, start, end, dir);
    float l2 = DistanceSquared(end, origin);
    // Both must hold to rule out a hit: the segment stays outside the radius, and it does not end
    // within CLIP_EPSILON of it.
    if (l1 >= radius * radius && l2 > (radius + CLIP_EPSILON) * (radius + CLIP_EPSILON)) return false;

    VectorSubtract(start, origin, v1);
    // This solves t * t + b * t + c = 0 for the distance t along the unit direction. From x -100
    // to 100 against radius 32 at the origin, leaving out the epsilon, b is -200, c is 8976 and d
    // is 4096. The nearer root is (200 - 64) / 2 = 68, and 68 / 200 = 0.34 of the segment.
    float b = 2.0f * DotProduct(dir, v1);
    float c = VectorLengthSquared(v1) - (radius + SPHERE_RADIUS_EPSILON) * (radius + SPHERE_RADIUS_EPSILON);
    float d = b * b - 4.0f * c;
    if (d <= 0) return false;
    float f = (-b - sqrtf(d)) * 0.5f;
    // A negative root means the start is already within the grown radius. A segment of no length
    // also ends here, since b is then 0, so it is not divided by its zero length.
    if (f < 0) f = 0;
    else f /= length;
    *fraction = f;
    return true;
}

// A hit on the temporary capsule at `fraction`, at `hit` (model space): the
// plane normal is `away` (the hit less the centre it was found against) over
// the grown radius, the plane distance is taken in world space.
void CM_SetCapsuleHit(const traceWork_s *tw, trace_s &trace, float fraction, const vec3_t away, float radius,
                      vec3_t hit) {
    trace.fraction = fraction;
    // The hit lies at the grown radius from the centre, so dividing by that radius gives a unit
    // normal without a square root.
    VectorScale(away, 1.0f / (radius + SPHERE_RADIUS_EPSILON), trace.plane.normal);
    // hit is changed in place. The sweep ran relative to the model's origin, which is added back
    // so that the plane distance is a world one.
    VectorAdd(tw->modelOrigin, hit, hit);
    trace.plane.dist = DotProduct(trace.plane.normal, hit);
    trace.contents = CONTENTFLAG_BODY;
}

// A sweep that starts inside a part of the temporary capsule is stopped at
// once, and is all in solid when it ends inside too.
void CM_StartInsideCapsule(trace_s &trace, bool endInside) {
    trace.fraction = 0;
    trace.startsolid = ktrue;
    if (endInside) trace.allsolid = ktrue;
}

// Here radius is the sum of both capsules' radii, so one end sphere shrinks to the point moving
// from start to end while the other grows.
void CM_TraceThroughSphere(traceWork_s *tw, trace_s &trace, const vec3_t origin, float radius,
                           const vec3_t start, const vec3_t end) {
    if (DistanceSquared(start, origin) < radius * radius) {
        CM_StartInsideCapsule(trace, DistanceSquared(end, origin) < radius * radius);
        return;
    }
    float fraction;
    if (!CM_SweepEntersSphere(origin, radius, start, end, &fraction) || fraction >= trace.fraction) return;
    vec3_t dir, intersection, away;
    VectorSubtract(end, start, dir);
    // dir is the full sweep, not a unit vector, so it is scaled by the fraction directly.
    VectorMA(start, fraction, dir, intersection);
    VectorSubtract(intersection, origin, away);
    CM_SetCapsuleHit(tw, trace, fraction, away, radius, intersection);
}

void CM_TraceThroughVerticalCylinder(traceWork_s *tw, trace_s &trace, const vec3_t origin,
                                     float radius, float halfheight, const vec3_t start,
                                     const vec3_t end) {
    vec3_t start2d, end2d, org2d;
    VectorSet(start2d, start[0], start[1], 0);
    VectorSet(end2d, end[0], end[1], 0);
    VectorSet(org2d, origin[0], origin[1], 0);
    // Starting inside needs both the height and the flattened distance to fit; a start above or
    // below the cylinder goes on to the sweep test.
    if (start[2] <= origin[2] + halfheight && start[2] >= origin[2] - halfheight &&
        DistanceSquared(start2d, org2d) < radius * radius) {
        CM_StartInsideCapsule(trace, DistanceSquared(end2d, org2d) < radius * radius);
        return;
    }
    float fraction;
    // x and y change in step with the whole sweep, so the fraction found on the flattened segment
    // also holds in three dimensions.
    if (!CM_SweepEntersSphere(org2d, radius, start2d, end2d, &fraction) || fraction >= trace.fraction) return;
    vec3_t dir, intersection, away;
    VectorSubtract(end, start, dir);
    VectorMA(start, fraction, dir, intersection);
    // The flattened test ignores height. An entry above or below the straight part is not a
    // cylinder hit and is left to the end spheres.
    if (intersection[2] > origin[2] + halfheight || intersection[2] < origin[2] - halfheight) return;
    VectorSubtract(intersection, origin, away);
    // The side of a cylinder is upright, so the normal must have no z part.
    away[2] = 0;
    CM_SetCapsuleHit(tw, trace, fraction, away, radius, intersection);
}

void CM_TraceCapsuleThroughCapsule(traceWork_s *tw, trace_s &trace, clipHandle_t model) {
    vec3_t mins, maxs;
    CM_ModelBounds(model, mins, maxs);
    // A quick reject with 1 unit of slack around the still capsule.
    for (int i = 0; i < 3; i++)
        if (tw->bounds[0][i] > maxs[i] + 1 || tw->bounds[1][i] < mins[i] - 1) return;

    vec3_t starttop, startbottom, endtop, endbottom;
    VectorAdd(tw->start, tw->sphere.offset, starttop);
    VectorSubtract(tw->start, tw->sphere.offset, startbottom);
    VectorAdd(tw->end, tw->sphere.offset, endtop);
    VectorSubtract(tw->end, tw->sphere.offset, endbottom);

    CapsuleShape cap = TempCapsule(model);
    float radius = cap.radius + tw->sphere.radius;
    // A purely vertical sweep has no length once flattened, so just the end spheres are tested.
    if (tw->start[0] != tw->end[0] || tw->start[1] != tw->end[1]) {
        // The cylinders' combined height less the radii of both end spheres.
        float h = cap.halfheight + tw->sphere.halfheight - radius;
        if (h > 0) CM_TraceThroughVerticalCylinder(tw, trace, cap.centre, radius, h, tw->start, tw->end);
    }
    // The ends are paired crosswise: the moving bottom meets the still top, and the moving top
    // meets the still bottom. The pairs of like ends lie within the height that the cylinder
    // covers. A later test replaces an earlier hit just when it is nearer.
    CM_TraceThroughSphere(tw, trace, cap.top, radius, startbottom, endbottom);
    CM_TraceThroughSphere(tw, trace, cap.bottom, radius, starttop, endtop);
}

// A box against the temporary capsule swaps the roles: the capsule is swept
// (relative to its centre) against a temporary box of the sweep's size. The
// sweep bounds are taken again for the swapped shape, so the brush's bounds
// test sees where the capsule goes.
cInlineModel_s *SwapBoxAndCapsule(traceWork_s *tw, clipHandle_t model) {
    vec3_t mins, maxs, centre, size1;
    // The bounds must be read before CM_TempBoxModel is called below, because the box and the
    // capsule share one temporary model.
    CM_ModelBounds(model, mins, maxs);
    for (int i = 0; i < 3; i++) {
        centre[i] = (mins[i] + maxs[i]) * 0.5f;
        size1[i] = maxs[i] - centre[i];
        // Both shapes are symmetric about their centres, so exchanging them at the same relative
        // position does not change whether they overlap or at what fraction they meet.
        tw->start[i] -= centre[i];
        tw->end[i] -= centre[i];
    }
    tw->sphere.use = ktrue;
    tw->sphere.radius = size1[0] > size1[2] ? size1[2] : size1[0];
    tw->sphere.halfheight = size1[2];
    VectorSet(tw->sphere.offset, 0, 0, size1[2] - tw->sphere.radius);
    CapsuleBounds(tw);
    // size is already centred on zero by CM_Trace, which fits start and end now being relative to
    // the capsule's centre.
    clipHandle_t h = CM_TempBoxModel(tw->size[0], tw->size[1], kfalse);
    return CM_ClipHandleToModel(h);
}

void CM_TraceBoundingBoxThroughCapsule(traceWork_s *tw, trace_s &trace, clipHandle_t model) {
    cInlineModel_s *cmod = SwapBoxAndCapsule(tw, model);
    CM_TraceThroughLeaf(tw, trace, &cmWorld.main, &cmod->leaf);
}

void CM_TestCapsuleInCapsule(traceWork_s *tw, trace_s &trace, clipHandle_t model) {
    vec3_t top, bottom, tmp;
    VectorAdd(tw->start, tw->sphere.offset, top);
    VectorSubtract(tw->start, tw->sphere.offset, bottom);
    CapsuleShape cap = TempCapsule(model);
    // Squared, so no square roots are needed: radii 16 and 16 meet when the centres are less than
    // 32 apart, or 1024 squared.
    float r = (tw->sphere.radius + cap.radius) * (tw->sphere.radius + cap.radius);
    const float *centres[2] = {cap.top, cap.bottom};
    const float *sweep[2] = {top, bottom};
    // The four pairs of end spheres are compared first; a hit just sets the same result again, so
    // no early exit is needed.
    for (const float *c : centres)
        for (const float *s : sweep)
            if (DistanceSquared(c, s) < r) {
                trace.startsolid = trace.allsolid = ktrue;
                trace.fraction = 0;
            }
    // A sweep centre between the capsule's centre heights: compare the
    // cylinders in x and y.
    if ((top[2] >= cap.bottom[2] && top[2] <= cap.top[2]) ||
        (bottom[2] >= cap.bottom[2] && bottom[2] <= cap.top[2])) {
        vec3_t p1;
        VectorCopy(cap.top, p1);
        // Dropping z leaves the distance between the two upright axes.
        top[2] = p1[2] = 0;
        VectorSubtract(top, p1, tmp);
        if (VectorLengthSquared(tmp) < r) {
            trace.startsolid = trace.allsolid = ktrue;
            trace.fraction = 0;
        }
    }
}

void CM_TestBoundingBoxInCapsule(traceWork_s *tw, trace_s &trace, clipHandle_t model) {
    cInlineModel_s *cmod = SwapBoxAndCapsule(tw, model);
    CM_TestInLeaf(tw, trace, &cmod->leaf, &cmWorld.main);
}

// ---- the tree ----

void CM_TraceThroughTree(traceWork_s *tw, trace_s &trace, clipMap_s *local, int num, float p1f,
                         float p2f, const vec3_t p1, const vec3_t p2) {
    if (trace.fraction <= p1f) return;  // already hit something nearer
    // p1f and p2f are the fractions of the whole sweep at p1 and p2, so hits found in a leaf can
    // be compared across branches. Negative numbers name leaves, as in CM_PointLeafnum_r.
    if (num < 0) {
        CM_TraceThroughLeaf(tw, trace, local, &local->leafs[-1 - num]);
        return;
    }
    const cTreeNode_s *node = local->nodes + num;
    const cplane_s *plane = node->plane;
    float t1, t2, offset;
    if (plane->type < 3) {
        t1 = p1[plane->type] - plane->dist;
        t2 = p2[plane->type] - plane->dist;
        // offset is how far the mover reaches from its centre toward the plane. On an axial plane
        // it is the half size on that axis; on others one fixed reach is used, which may visit
        // more leaves than needed, and a sweep marked as a point needs none.
        offset = tw->extents[plane->type];
    } else {
        t1 = DotProduct(plane->normal, p1) - plane->dist;
        t2 = DotProduct(plane->normal, p2) - plane->dist;
        offset = tw->isPoint ? 0 : TRACE_NONAXIAL_OFFSET;
    }
    // The segment goes down one side unsplit when both of its ends clear the plane by more than
    // the mover's reach plus a margin.
    if (t1 >= offset + TRACE_TREE_MARGIN && t2 >= offset + TRACE_TREE_MARGIN) {
        CM_TraceThroughTree(tw, trace, local, node->children[0], p1f, p2f, p1, p2);
        return;
    }
    if (t1 < -offset - TRACE_TREE_MARGIN && t2 < -offset - TRACE_TREE_MARGIN) {
        CM_TraceThroughTree(tw, trace, local, node->children[1], p1f, p2f, p1, p2);
        return;
    }
    int side;
    float frac, frac2;
    // Splits the segment so that both halves cover the stretch where the mover straddles the
    // plane. With t1 100, t2 -100 and offset 16, leaving out the epsilon, the near side gets 0 to
    // 116 / 200 = 0.58 and the far side 84 / 200 = 0.42 to 1. When t1 is smaller, the back child
    // is the near one and idist is negative, which keeps the fractions positive.
    if (t1 < t2) {
        float idist = 1.0f / (t1 - t2);
        side = 1;
        frac2 = (t1 + offset + CLIP_EPSILON) * idist;
        frac = (t1 - offset + CLIP_EPSILON) * idist;
    } else if (t1 > t2) {
        float idist = 1.0f / (t1 - t2);
        side = 0;
        frac2 = (t1 - offset - CLIP_EPSILON) * idist;
        frac = (t1 + offset + CLIP_EPSILON) * idist;
    } else {
        // The segment runs parallel to the plane within reach of it, so both children get all of
        // it.
        side = 0;
        frac = 1;
        frac2 = 0;
    }
    vec3_t mid;
    if (frac < 0) frac = 0;
    if (frac > 1) frac = 1;
    // Maps the fraction of this piece to one of the whole sweep: 0.58 of a piece from 0.5 to 1
    // becomes 0.79.
    float midf = p1f + (p2f - p1f) * frac;
    for (int i = 0; i < 3; i++) mid[i] = p1[i] + frac * (p2[i] - p1[i]);
    // The near side goes first, so a hit there lets the check at the top of the function drop the
    // far side.
    CM_TraceThroughTree(tw, trace, local, node->children[side], p1f, midf, p1, mid);

    if (frac2 < 0) frac2 = 0;
    if (frac2 > 1) frac2 = 1;
    midf = p1f + (p2f - p1f) * frac2;
    for (int i = 0; i < 3; i++) mid[i] = p1[i] + frac2 * (p2[i] - p1[i]);
    CM_TraceThroughTree(tw, trace, local, node->children[side ^ 1], midf, p2f, mid, p2);
}

}  // namespace

// Runs a sweep or position test against one model. It centres the box on the moving point, fills
// traceWork_s, then picks the model's own leaf, the temporary capsule or the node tree. start and
// end are in the model's space, and origin is kept for placing capsule hits in the world.
void CM_Trace(trace_s *results, const vec3_t start, const vec3_t end, const vec3_t mins,
              const vec3_t maxs, clipHandle_t model, const vec3_t origin, int brushmask,
              int capsule, const sphere_s *sphere) {
    comState.traces++;
    trace_s trace{};
    trace.fraction = 1;
    if (!cmWorld.main.numNodes) {  // nothing loaded
        *results = trace;
        return;
    }
    clipMap_s *local = nullptr;
    cInlineModel_s *cmod = CM_ClipHandleToModel(model, &local);
    // This makes the stamps of earlier queries stale; without it, brushes tested by the last trace
    // would be skipped.
    local->checkcount++;

    traceWork_s tw{};
    tw.contents = brushmask;
    VectorCopy(origin, tw.modelOrigin);

    static const vec3_t zero = {0, 0, 0};
    if (!mins) mins = zero;
    if (!maxs) maxs = zero;
    vec3_t offset;
    for (int i = 0; i < 3; i++) {
        // Moves the box's middle onto the moving point so that the half sizes are symmetric.
        // Bounds (-16, -16, 0) to (16, 16, 72) become 16, 16 and 36 either way, with start and end
        // raised by 36.
        offset[i] = (mins[i] + maxs[i]) * 0.5f;
        tw.size[0][i] = mins[i] - offset[i];
        tw.size[1][i] = maxs[i] - offset[i];
        tw.start[i] = start[i] + offset[i];
        tw.end[i] = end[i] + offset[i];
    }

    // CM_TransformedBoxTrace hands in a sphere it has prepared itself; otherwise an upright
    // capsule is derived from the half sizes.
    if (sphere) {
        tw.sphere = *sphere;
    } else {
        tw.sphere.use = capsule;
        tw.sphere.radius = tw.size[1][0] > tw.size[1][2] ? tw.size[1][2] : tw.size[1][0];
        tw.sphere.halfheight = tw.size[1][2];
        VectorSet(tw.sphere.offset, 0, 0, tw.size[1][2] - tw.sphere.radius);
    }

    // Builds the corner table that is looked up by a plane's sign bits: bit j picks the maximum on
    // axis j. Entry 5 is maximum x, minimum y and maximum z.
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 3; j++) tw.offsets[i][j] = tw.size[(i >> j) & 1][j];

    if (tw.sphere.use) {
        CapsuleBounds(&tw);
    } else {
        for (int j = 0; j < 3; j++) {
            float lo = tw.start[j] < tw.end[j] ? tw.start[j] : tw.end[j];
            float hi = tw.start[j] < tw.end[j] ? tw.end[j] : tw.start[j];
            tw.bounds[0][j] = lo + tw.size[0][j];
            tw.bounds[1][j] = hi + tw.size[1][j];
        }
    }

    const bool isPoint = tw.size[0][0] == 0 && tw.size[0][1] == 0 && tw.size[0][2] == 0;
    // Apart from the world, a model with firstNode -1 has no nodes and holds its brushes in its
    // own leaf.
    const bool ownLeaf = model && cmod->firstNode == -1;
    if (VectorCompare(start, end) && isPoint) {
        // Position test of a point.
        if (ownLeaf) {
            if (model == CLIPHANDLE_TEMPCAPSULE) {
                if (tw.sphere.use) CM_TestCapsuleInCapsule(&tw, trace, model);
                else CM_TestBoundingBoxInCapsule(&tw, trace, model);
            } else {
                CM_TestInLeaf(&tw, trace, &cmod->leaf, local);
            }
        } else if (!model && cmod->firstNode == -1) {
            CM_PositionTest(&tw, trace);
        } else {
            CM_TraceThroughTree(&tw, trace, local, cmod->firstNode, 0, 1, tw.start, tw.end);
        }
    } else {
        // A box that does not move also takes this branch. Its two distances to a plane are then
        // equal, so CM_TraceThroughBrush either misses or reports it all in solid.
        if (isPoint) tw.isPoint = ktrue;
        else VectorCopy(tw.size[1], tw.extents);
        if (ownLeaf) {
            if (model == CLIPHANDLE_TEMPCAPSULE) {
                if (tw.sphere.use) CM_TraceCapsuleThroughCapsule(&tw, trace, model);
                else CM_TraceBoundingBoxThroughCapsule(&tw, trace, model);
            } else {
                CM_TraceThroughLeaf(&tw, trace, local, &cmod->leaf);
            }
        } else {
            CM_TraceThroughTree(&tw, trace, local, cmod->firstNode, 0, 1, tw.start, tw.end);
        }
    }

    if (trace.fraction == 1) {
        // Copied rather than computed, so a clear sweep ends at exactly the given end. The other
        // case uses the caller's start, not the centred one, so endpos refers to the caller's
        // point.
        VectorCopy(end, trace.endpos);
    } else {
        for (int i = 0; i < 3; i++) trace.endpos[i] = start[i] + trace.fraction * (end[i] - start[i]);
    }
    *results = trace;
}

void CM_BoxTrace(trace_s *results, const vec3_t start, const vec3_t end, const vec3_t mins,
                 const vec3_t maxs, clipHandle_t model, int brushmask, int capsule) {
    static const vec3_t zero = {0, 0, 0};
    CM_Trace(results, start, end, mins, maxs, model, zero, brushmask, capsule, nullptr);
}

void CM_TransformedBoxTrace(trace_s *results, const vec3_t start, const vec3_t end,
                            const vec3_t mins, const vec3_t maxs, clipHandle_t model,
                            int brushmask, const vec3_t origin, const vec3_t angles,
                            int capsule) {
    static const vec3_t zero = {0, 0, 0};
    if (!mins) mins = zero;
    if (!maxs) maxs = zero;
    vec3_t offset, symetricSize[2], startL, endL;
    for (int i = 0; i < 3; i++) {
        offset[i] = (mins[i] + maxs[i]) * 0.5f;
        symetricSize[0][i] = mins[i] - offset[i];
        symetricSize[1][i] = maxs[i] - offset[i];
        // The box's middle is found before the origin is taken off and the rotation applied,
        // because it is the middle that has to turn about the model's origin.
        startL[i] = start[i] + offset[i] - origin[i];
        endL[i] = end[i] + offset[i] - origin[i];
    }
    // The temporary box is not turned, so angles given with it have no effect.
    const bool rotated = model != CLIPHANDLE_TEMPBOX && (angles[0] || angles[1] || angles[2]);

    sphere_s sphere{};
    sphere.use = capsule;
    sphere.radius = symetricSize[1][0] > symetricSize[1][2] ? symetricSize[1][2] : symetricSize[1][0];
    sphere.halfheight = symetricSize[1][2];
    float t = sphere.halfheight - sphere.radius;

    matrix3_t matrix, transpose;
    if (rotated) {
        CreateRotationMatrix(angles, matrix);
        RotatePoint(startL, matrix);
        RotatePoint(endL, matrix);
        VectorSet(sphere.offset, matrix[0][2] * t, -matrix[1][2] * t, matrix[2][2] * t);
    } else {
        VectorSet(sphere.offset, 0, 0, t);
    }

    trace_s trace;
    // The sizes are already symmetric, so CM_Trace finds a zero offset and leaves the points as
    // they are.
    CM_Trace(&trace, startL, endL, symetricSize[0], symetricSize[1], model, origin, brushmask,
             capsule, &sphere);

    if (rotated && trace.fraction != 1.0f) {
        TransposeMatrix(matrix, transpose);
        // The normal was found in the model's frame. With yaw 90, a model-space (1, 0, 0) becomes
        // (0, 1, 0) in the world.
        RotatePoint(trace.plane.normal, transpose);
    }
    // The end point from CM_Trace is in the model's space. Turning and moving the sweep does not
    // change the fraction, so the world end point follows from the caller's start and end.
    for (int i = 0; i < 3; i++) trace.endpos[i] = start[i] + trace.fraction * (end[i] - start[i]);
    *results = trace;
}
