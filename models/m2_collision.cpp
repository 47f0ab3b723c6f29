// Skeletal collision: the vertex scratch heap, skinning the visible
// surfaces of an instance into it, and the segment and radius tests against
// their triangles, filling up to 16 hit records sorted by distance.
#include <cmath>
#include <cstdlib>

#include "models/m2_api.h"
#include "models/m2_bonecache.h"
#include "models/m2_collision.h"
#include "models/m2_gore.h"
#include "models/m2_heap.h"

namespace {

// Bit in the trace flags that ends the whole query after the first recorded hit.
#define M2TRACE_STOPATFIRSTHIT 2
// Size in bytes. At five floats per vertex this holds roughly 13000 skinned vertices, less the
// pointer tables of the models.
#define M2_HEAP_SIZE 0x40000
#define M2_VERTEX_FLOATS 5  // x, y, z, s, t
// Number of vertices per surface that a trace with a radius can classify; vertices from this index
// on are left out.
#define M2_RADIUS_CODES 3000

const char *kOutOfSpace = "Ran out of transform space for Morrow2 Models. Adjust MiniHeapSize in SV_SpawnServer.\n";

CMiniHeap theHeap(M2_HEAP_SIZE);  // built before main, for the life of the process
// Stays null until MarksCvar has run, so functions that read its value call MarksCvar first.
cvar_s *cg_m2MarksAllModels;

void MarksCvar(void) {
    if (!cg_m2MarksAllModels) cg_m2MarksAllModels = ri->Cvar_Get("cg_m2MarksAllModels", "0", 0, nullptr);
}

void Sub(const float *a, const float *b, float *o) { o[0] = a[0] - b[0], o[1] = a[1] - b[1], o[2] = a[2] - b[2]; }
// The result is gathered in a local array first, so o may be the same vector as a or b.
void Cross(const float *a, const float *b, float *o) {
    float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    o[0] = r[0], o[1] = r[1], o[2] = r[2];
}
float Dot(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Length(const float *a) { return sqrtf(Dot(a, a)); }
void Normalize(float *a) {
    float l = Length(a);
    // A zero vector is left as it is, which avoids a division by zero for degenerate triangles or
    // traces of no length.
    if (l > 0) a[0] /= l, a[1] /= l, a[2] /= l;
}

// An override in the instance's surface list replaces the flags stored in the mesh file; the two
// are not combined.
int EffectiveFlags(CMorrow2Info &m, int surface) {
    surfaceInfo_t *over = M2_FindOverrideSurface(surface, m.mSlist);
    return over ? over->offFlags : (int)Mdx_U32(m.currentModel->mdxm, Mdxm_HierarchyOffset(m.currentModel->mdxm, surface) + MDXM_HIER_FLAGS);
}

// Depth first over the visible surfaces from root: visit(surface) for those
// whose effective flags are 0; a surface with other flags is skipped, and
// with NODESCENDANTS its subtree too. visit returns false to end the walk.
template <typename Visit>
void WalkVisible(CMorrow2Info &m, Visit visit) {
    const byte *mdxm = m.currentModel->mdxm;
    // An explicit stack takes the place of recursion. It starts at the instance's root surface, so
    // surfaces above or beside that root are not reached.
    std::vector<int> stack = {m.mSurfaceRoot};
    while (!stack.empty()) {
        int s = stack.back();
        stack.pop_back();
        int flags = EffectiveFlags(m, s);
        if (flags == 0) {
            if (!visit(s)) return;
        } else if (flags & M2SURFFLAG_NODESCENDANTS) {
            continue;
        }
        int ofs = Mdxm_HierarchyOffset(mdxm, s);
        int n = Mdx_I32(mdxm, ofs + MDXM_HIER_NUMCHILDREN);
        // Children are pushed last to first so that the first child is popped next, which keeps
        // the order of the file.
        for (int c = n; c-- > 0;) stack.push_back(Mdx_I32(mdxm, ofs + MDXM_HIER_CHILDREN + 4 * c));
    }
}

// Skins one surface into the heap. Each vertex becomes a position in model space followed by its
// texture coordinates, and the block is entered in the table under the surface number, where the
// trace functions look it up.
void TransformSurface(CMorrow2Info &m, int surfaceNum, int lod, const float *scale, IHeapAllocator *heap,
                      float **table) {
    const byte *mdxm = m.currentModel->mdxm;
    int surf = M2_FindSurface(m.currentModel, surfaceNum, lod);
    int numVerts = Mdx_I32(mdxm, surf + MDXM_SURF_NUMVERTS);
    float *out = (float *)heap->MiniHeapAlloc(numVerts * M2_VERTEX_FLOATS * (int)sizeof(float));
    if (!out) ri->Error(ERROR_DROP, "%s", kOutOfSpace);
    table[surfaceNum] = out;
    int verts = surf + Mdx_I32(mdxm, surf + MDXM_SURF_OFSVERTS);
    // Texture coordinates are not part of the vertex record; they follow the whole vertex array as
    // two floats per vertex.
    int coords = verts + MDXM_VERTEX_SIZE * numVerts;
    int refs = surf + Mdx_I32(mdxm, surf + MDXM_SURF_OFSBONEREFS);
    CBoneCache &cache = *m.mBoneCache;
    // Lets the common unscaled case skip three multiplications per vertex.
    const bool scaled = !(scale[0] == 1.0f && scale[1] == 1.0f && scale[2] == 1.0f);
    for (int v = 0; v < numVerts; v++) {
        int vert = verts + MDXM_VERTEX_SIZE * v;
        float pos[3] = {Mdx_F32(mdxm, vert + 12), Mdx_F32(mdxm, vert + 16), Mdx_F32(mdxm, vert + 20)};
        uint32_t packed = Mdx_U32(mdxm, vert + 24);
        // The top two bits hold the number of bone influences minus one, so a vertex has one to
        // four.
        int n = (int)(packed >> 30) + 1;
        float total = 0, p[3] = {0, 0, 0};
        for (int i = 0; i < n; i++) {
            float w;
            if (i < n - 1) {
                // A weight has ten bits: the low eight come from a byte of the vertex, the top two
                // from the packed word. High bits 2 and a byte of 0 give 512, and 512 / 1023 is
                // about 0.5.
                w = (float)((int)((packed >> (12 + 2 * i)) & 0x300) | mdxm[vert + 28 + i]) * (1.0f / 1023.0f);
                total += w;
            } else {
                // The last weight is not read from the file but takes what remains, so the weights
                // add up to 1. With a single influence it is exactly 1.
                w = 1.0f - total;
            }
            // Each influence has a five-bit index into the surface's own bone reference table,
            // which gives the skeleton bone number.
            int bone = Mdx_I32(mdxm, refs + 4 * (int)((packed >> (5 * i)) & 31));
            // A reference beyond the cached bones is skipped, and its share of the weight is not
            // passed on to the others.
            if (bone >= cache.NumBones()) continue;
            float q[3];
            TransformAndTranslatePoint(pos, q, &cache.Eval(bone));
            p[0] += w * q[0], p[1] += w * q[1], p[2] += w * q[2];
        }
        // The scale is applied after skinning, along the model's axes and not along those of the
        // single bones.
        if (scaled) p[0] *= scale[0], p[1] *= scale[1], p[2] *= scale[2];
        float *o = out + M2_VERTEX_FLOATS * v;
        o[0] = p[0], o[1] = p[1], o[2] = p[2];
        o[3] = Mdx_F32(mdxm, coords + 8 * v);
        o[4] = Mdx_F32(mdxm, coords + 8 * v + 4);
    }
}

}  // namespace

// Builds two unit vectors perpendicular to D and to each other. They span the cross-section of the
// box that a trace with a radius sweeps.
void M2_SideAxes(const float *D, float *u, float *v) {
    float up[3] = {0, 0, 1}, side[3] = {0, 1, 0};
    Cross(D, up, u);
    // For a D that is almost parallel to the up axis the first product nearly vanishes, so another
    // axis is used. D = (10, 0, 0) gives u = (0, -1, 0) directly; D = (0, 0, 10) gives zero at
    // first and then u = (-1, 0, 0).
    if (Dot(u, u) < 0.1f) Cross(D, side, u);
    Cross(D, u, v);
    Normalize(u);
    Normalize(v);
}

// The instance's bias is a lower limit, and the result is then held within the levels the mesh
// has. With a bias of 2 and two levels, a requested 0 becomes 2 and then 1.
int M2_DecideTraceLod(const CMorrow2Info &m, int lod) {
    int numLods = Mdx_I32(m.currentModel->mdxm, MDXM_OFS_NUMLODS);
    if (lod < m.mLodBias) lod = m.mLodBias;
    if (lod >= numLods) lod = numLods - 1;
    return lod < 0 ? 0 : lod;
}

// Choice: the vertex tables always live in the scratch heap (the
// KEEPVERTS bit keeps no zone tables), so nothing of them outlives a heap
// reset unnoticed.
void M2_TransformModel(CMorrow2Info_v &ghoul2, int time, const float *givenScale, IHeapAllocator *heap, int lod,
                       bool goreMode) {
    MarksCvar();
    const bool firstOnly = cg_m2MarksAllModels->integer == 0;
    float scale[3];
    // A scale component of 0 means unscaled, so a zero vector can stand for no scale.
    for (int i = 0; i < 3; i++) scale[i] = givenScale[i] == 0.0f ? 1.0f : givenScale[i];
    // The heap was just reset: tables of models not skinned now are gone.
    for (int i = 0; i < ghoul2.size(); i++) ghoul2[i].mTransformedVertsArray = nullptr;
    for (int i = 0; i < ghoul2.size(); i++) {
        CMorrow2Info &m = ghoul2[i];
        // Models passed over here keep the null table set above, which tells M2_TraceModels not to
        // trace them.
        if (!m.mValid || !m.mBoneCache) continue;
        m.mMeshFrameNum = time;
        int useLod = lod;
        if (goreMode) {
            // Gore mode takes the level exactly as asked: a model that lacks it is left out,
            // whereas other queries adjust the level to what the mesh has.
            if (lod >= Mdx_I32(m.currentModel->mdxm, MDXM_OFS_NUMLODS) || lod < 0) {
                if (firstOnly) return;
                continue;
            }
        } else {
            useLod = M2_DecideTraceLod(m, lod);
        }
        int numSurfaces = Mdx_I32(m.currentModel->mdxm, MDXM_OFS_NUMSURFACES);
        // One pointer per surface of the mesh, indexed by surface number.
        float **table = (float **)heap->MiniHeapAlloc(numSurfaces * (int)sizeof(float *));
        if (!table && numSurfaces) ri->Error(ERROR_DROP, "%s", kOutOfSpace);
        // The heap hands out memory with old contents, and the walk below fills only visible
        // surfaces. Null marks the rest as not skinned.
        for (int s = 0; s < numSurfaces; s++) table[s] = nullptr;
        m.mTransformedVertsArray = (void **)table;
        // Stamp and level describe the table: Detect compares the stamp to see whether the heap
        // was reset since, and M2_TraceModels compares the level before it uses the vertices.
        m.mVertsHeapStamp = heap->Stamp();
        m.mVertsLod = useLod;
        WalkVisible(m, [&](int s) {
            TransformSurface(m, s, useLod, scale, heap, table);
            return true;
        });
        if (goreMode && firstOnly) return;
    }
}

namespace {

// What one model's trace carries from surface to surface. Start and end are in model space. The
// records are shared by all models of the query, and done tells the caller to stop with the
// remaining models as well.
struct TraceState {
    CollisionRecord_s *records;
    int entNum, modelIndex, flags;
    float radius;
    const float *start, *end;
    bool done = false;
};

CollisionRecord_s *NextRecord(TraceState &t) {
    // A record is free while its hitEntity is -1. Nothing in these functions resets the array, so
    // the caller must hand it over with free slots marked that way.
    for (int i = 0; i < MAX_M2_COLLISIONS; i++)
        if (t.records[i].hitEntity == -1) return &t.records[i];
    return nullptr;
}

void WorldNormal(const float *n, float *out) {
    // A normal is a direction, so it is rotated without the translation that positions get, and
    // then brought back to unit length.
    TransformPoint(n, out, &M2_Globals().worldMatrix);
    Normalize(out);
}

// One hit taken; false ends the walk (records full, or stop at first hit).
bool TakeRecord(TraceState &t, CollisionRecord_s *&rec) {
    // The slot is only looked up here. It becomes taken when FillRecord writes hitEntity; until
    // then another lookup would return the same one.
    rec = NextRecord(t);
    if (!rec) {
        t.done = true;
        return false;
    }
    return true;
}

// The transformed triangles of one surface a trace walks.
struct TraceSurfaceData {
    const byte *mdxm;
    const float *verts;  // transformed vertices, M2_VERTEX_FLOATS each
    int numVerts, numTris;
    int tris;  // offset of the triangle list in the mesh image
    int surfaceNum;
    // A triangle is three 4-byte vertex indices, hence 12 bytes per triangle.
    int Corner(int tri, int c) const { return Mdx_I32(mdxm, tris + 12 * tri + 4 * c); }
    const float *Vertex(int tri, int c) const { return verts + M2_VERTEX_FLOATS * Corner(tri, c); }
};

void FillRecord(const TraceState &t, const TraceSurfaceData &surf, int tri, CollisionRecord_s *rec) {
    rec->hitPolygon = tri;
    rec->hitEntity = t.entNum;
    rec->hitSurface = surf.surfaceNum;
    rec->hitModel = t.modelIndex;
}

// The outcodes of every vertex against the box swept along the trace, kept
// in codes; false when all vertices lie outside one face.
bool RadiusOutcodes(const TraceState &t, const TraceSurfaceData &surf, int numVerts, int *codes) {
    const float *S = t.start;
    float D[3];
    Sub(t.end, S, D);
    float u[3], v[3];
    M2_SideAxes(D, u, v);
    float lenSq = Dot(D, D);
    float U[3], V[3], W[3];
    // Scales the axes so that a point within the radius lands between 0 and 1 once 0.5 is added.
    // With radius 8, a sideways offset of 4 gives 4 * 0.5 / 8 + 0.5 = 0.75, inside; an offset of 8
    // gives 1, outside. W yields the fraction along the trace. For a trace of no length W is zero,
    // every vertex counts as before the start, and there are no hits.
    for (int i = 0; i < 3; i++) U[i] = u[i] * 0.5f / t.radius, V[i] = v[i] * 0.5f / t.radius, W[i] = lenSq > 0 ? D[i] / lenSq : 0;
    // Starts with all six face bits; what survives the loop are the faces that every vertex is
    // outside of. With no vertices all bits remain and the surface is rejected.
    int all = 0x3F;
    for (int j = 0; j < numVerts; j++) {
        float q[3];
        Sub(surf.verts + M2_VERTEX_FLOATS * j, S, q);
        float s = Dot(q, V) + 0.5f, tt = Dot(q, U) + 0.5f, w = Dot(q, W);
        int inside = (s > 0 ? 1 : 0) | (s < 1 ? 2 : 0) | (tt > 0 ? 4 : 0) | (tt < 1 ? 8 : 0) | (w > 0 ? 0x10 : 0) |
                     (w < 1 ? 0x20 : 0);
        codes[j] = ~inside & 0x3F;
        all &= codes[j];
    }
    return !all;
}

// A trace with a radius: every triangle whose vertices are not all outside
// one face of the swept box is a hit, at the trace's crossing of its plane.
void TraceSurfaceRadius(TraceState &t, const TraceSurfaceData &surf) {
    // Mended: the vertex-code table is bounded by its size as well as by
    // the per-surface vertex limit of the file checks.
    static int codes[M2_RADIUS_CODES];
    // The table is static and overwritten for each surface, so its contents are good only within
    // one call.
    int numVerts = surf.numVerts > M2_RADIUS_CODES ? M2_RADIUS_CODES : surf.numVerts;
    if (!RadiusOutcodes(t, surf, numVerts, codes)) return;
    const float *S = t.start;
    float D[3];
    Sub(t.end, S, D);
    for (int tri = 0; tri < surf.numTris; tri++) {
        int c[3];
        bool out = false;
        for (int k = 0; k < 3; k++) {
            c[k] = surf.Corner(tri, k);
            // Triangles that use a vertex without a code are left out, which keeps the table
            // lookup in bounds.
            if (c[k] >= numVerts) out = true;
        }
        // A common bit means that all three corners lie beyond the same face of the box, so the
        // triangle cannot touch it.
        if (out || (codes[c[0]] & codes[c[1]] & codes[c[2]])) continue;
        CollisionRecord_s *rec;
        if (!TakeRecord(t, rec)) return;
        const float *A = surf.Vertex(tri, 0), *B = surf.Vertex(tri, 1), *C = surf.Vertex(tri, 2);
        float ab[3], ac[3], n[3];
        Sub(B, A, ab);
        Sub(C, A, ac);
        Cross(ab, ac, n);
        FillRecord(t, surf, tri, rec);
        rec->hitFlags = 1;
        WorldNormal(n, rec->hitNormal);
        rec->hitMaterial = rec->hitLocation = 0;
        // With the stop flag the record is left without distance, position and barycentric values;
        // only the fields set above are written.
        if (t.flags & M2TRACE_STOPATFIRSTHIT) {
            t.done = true;
            return;
        }
        float bc[3];
        // The dot product of A with B x C equals that of A with n, the plane's constant.
        Cross(B, C, bc);
        float nd = Dot(n, D);
        // Solves for the crossing with the triangle's plane. From z = 10 with D = (0, 0, -20) and
        // the plane z = 0, k is 0.5 and the distance 10. k is not limited to the segment, and a
        // trace parallel to the plane gets k = 0, that is the start point.
        float k = nd != 0.0f ? -(Dot(S, n) - Dot(A, bc)) / nd : 0.0f;
        float P[3] = {S[0] + k * D[0], S[1] + k * D[1], S[2] + k * D[2]}, sp[3];
        Sub(P, S, sp);
        rec->hitDistance = Length(sp);
        TransformAndTranslatePoint(P, rec->hitPosition, &M2_Globals().worldMatrix);
        rec->hitBaryI = rec->hitBaryJ = 0;
    }
}

// A thin trace: the segment against every triangle, with the hit's
// barycentric coordinates.
void TraceSurfaceSegment(TraceState &t, const TraceSurfaceData &surf) {
    const float *S = t.start, *E = t.end;
    for (int tri = 0; tri < surf.numTris; tri++) {
        const float *A = surf.Vertex(tri, 0), *B = surf.Vertex(tri, 1), *C = surf.Vertex(tri, 2);
        float P[3], n[3], d;
        // Both sides of a triangle can be hit; d tells them apart afterwards.
        if (!M2_SegmentTriangleTest(S, E, A, B, C, true, true, P, n, &d)) continue;
        CollisionRecord_s *rec;
        if (!TakeRecord(t, rec)) return;
        FillRecord(t, surf, tri, rec);
        // A positive d means the trace runs in the direction of the triangle's normal.
        rec->hitFlags = d > 0 ? 1 : 0;
        float sp[3];
        Sub(P, S, sp);
        rec->hitDistance = Length(sp);
        TransformAndTranslatePoint(P, rec->hitPosition, &M2_Globals().worldMatrix);
        WorldNormal(n, rec->hitNormal);
        rec->hitMaterial = rec->hitLocation = 0;
        float ba[3], bcv[3], pb[3], ap[3], cp[3], r1[3], r2[3];
        Sub(A, B, ba);
        Sub(C, B, bcv);
        // The length of this product is twice the area of the triangle. The two coordinates are
        // the areas of P with B and C, and of P with A and C, divided by the whole: a hit at A
        // gives 1 and 0, one at B gives 0 and 1, one at C gives 0 and 0.
        Cross(ba, bcv, r1);
        float area = Length(r1);
        Sub(P, B, pb);
        Cross(pb, bcv, r2);
        rec->hitBaryI = area > 0 ? Length(r2) / area : 0;
        Sub(A, P, ap);
        Sub(C, P, cp);
        Cross(ap, cp, r2);
        rec->hitBaryJ = area > 0 ? Length(r2) / area : 0;
        if (t.flags & M2TRACE_STOPATFIRSTHIT) {
            t.done = true;
            return;
        }
    }
}

void TraceSurface(TraceState &t, CMorrow2Info &m, int surfaceNum, int lod) {
    TraceSurfaceData surf;
    surf.mdxm = m.currentModel->mdxm;
    // The level must be the one the vertices were skinned with, because the triangle indices read
    // here point into that vertex block.
    int ofs = M2_FindSurface(m.currentModel, surfaceNum, lod);
    surf.verts = ((float **)m.mTransformedVertsArray)[surfaceNum];
    if (!surf.verts) return;
    surf.numVerts = Mdx_I32(surf.mdxm, ofs + MDXM_SURF_NUMVERTS);
    surf.numTris = Mdx_I32(surf.mdxm, ofs + MDXM_SURF_NUMTRIANGLES);
    surf.tris = ofs + Mdx_I32(surf.mdxm, ofs + MDXM_SURF_OFSTRIANGLES);
    surf.surfaceNum = surfaceNum;
    // A radius below 0.1 is treated as a thin trace, which also keeps very small values out of the
    // division in RadiusOutcodes.
    if (fabsf(t.radius) >= 0.1f)
        TraceSurfaceRadius(t, surf);
    else
        TraceSurfaceSegment(t, surf);
}

}  // namespace

// Tests a segment against one triangle. The normal is the plain cross product, not of unit length.
// Normal and denom are written even when the test fails; point is written only on a hit.
bool M2_SegmentTriangleTest(const float *start, const float *end, const float *A, const float *B, const float *C,
                            bool backFaces, bool frontFaces, float *point, float *normal, float *denom) {
    float D[3], ab[3], ac[3], n[3];
    Sub(end, start, D);
    Sub(B, A, ab);
    Sub(C, A, ac);
    Cross(ab, ac, n);
    float d = Dot(D, n);
    for (int i = 0; i < 3; i++) normal[i] = n[i];
    *denom = d;
    // A value near zero means the segment runs parallel to the plane or the triangle has no area;
    // dividing by it would be meaningless.
    if (fabsf(d) < 1e-10f) return false;
    if ((d > 0 && !backFaces) || (d < 0 && !frontFaces)) return false;
    float as[3];
    Sub(A, start, as);
    // The fraction along the segment, with both ends included. From z = 10 to z = -10 against the
    // plane z = 0 with normal (0, 0, 1), d is -20 and t is -10 / -20 = 0.5.
    float t = Dot(as, n) / d;
    if (t < 0.0f || t > 1.0f) return false;
    float P[3] = {start[0] + t * D[0], start[1] + t * D[1], start[2] + t * D[2]};
    float a[3], b[3], c[3], x[3];
    Sub(A, P, a);
    Sub(B, P, b);
    Sub(C, P, c);
    // The point is inside when the three triangles it forms with the edges all wind the same way
    // as the whole one. Zero passes, so points on an edge count as hits.
    Cross(a, b, x);
    if (Dot(x, n) < 0) return false;
    Cross(c, a, x);
    if (Dot(x, n) < 0) return false;
    Cross(b, c, x);
    if (Dot(x, n) < 0) return false;
    for (int i = 0; i < 3; i++) point[i] = P[i];
    return true;
}

// Walks the visible surfaces of each model that may collide. With a record array it collects hits;
// with null records it hands the skinned vertices to M2_GorePolys instead. Start and end must
// already be in model space.
void M2_TraceModels(CMorrow2Info_v &ghoul2, const float *start, const float *end, CollisionRecord_s *records,
                    int entNum, int flags, int lod, float radius, const SSkinGoreData_s *gore, bool matchLod) {
    MarksCvar();
    const bool stopAfterFirst = cg_m2MarksAllModels->integer == 0 && !records;
    for (int i = 0; i < ghoul2.size(); i++) {
        CMorrow2Info &m = ghoul2[i];
        if (m.mModelindex == -1 || !m.mValid || (m.mFlags & M2MODELFLAG_NOCOLLIDE)) continue;
        int useLod = M2_DecideTraceLod(m, lod);
        // With matchLod, a model whose level had to be adjusted is passed over.
        if (matchLod && useLod != lod) continue;
        // Vertices of another LOD (or none) are never traced.
        if (m.mTransformedVertsArray && useLod == m.mVertsLod) {
            if (!records) {
                WalkVisible(m, [&](int s) {
                    const float *verts = ((float **)m.mTransformedVertsArray)[s];
                    if (verts) M2_GorePolys(m, i, s, useLod, verts, start, end, gore);
                    return true;
                });
            } else {
                TraceState t{records, entNum, i, flags, radius, start, end};
                WalkVisible(m, [&](int s) {
                    TraceSurface(t, m, s, useLod);
                    return !t.done;
                });
                // Reached when the records are full or the stop flag was honoured, so later models
                // are not tested.
                if (t.done) return;
            }
        }
        if (stopAfterFirst) return;
    }
}

namespace {

void FinishRecords(CollisionRecord_s *records) {
    int n = 0;
    while (n < MAX_M2_COLLISIONS && records[n].hitEntity != -1) n++;
    qsort(records, (size_t)n, sizeof(CollisionRecord_s), QsortDistance);
}

void Detect(CollisionRecord_s *records, CMorrow2Info_v *ghoul2, const vec3_t angles, const vec3_t position,
            int frameNumber, int entNum, vec3_t rayStart, vec3_t rayEnd, vec3_t scale, IHeapAllocator *heap,
            int traceFlags, int useLod, float radius, bool cached) {
    // Without a list, records or heap, or when the models cannot be set up, the records stay as
    // the caller passed them.
    if (!ghoul2 || !records || !heap || !M2_SetupModelPointers(*ghoul2)) return;
    static const vec3_t noScale = {0, 0, 0};
    const float *s = scale ? scale : noScale;
    bool rebuild = !cached;
    if (cached) {
        // Mended: the cached vertices are reused only while the heap has not
        // been reset since they were built (other queries share it).
        CMorrow2Info &m0 = (*ghoul2)[0];
        int now = M2API_GetTime(0);
        for (boneInfo_t &b : m0.mBlist) {
            int a = b.pauseTime ? b.pauseTime : now;
            int frame = (int)((float)b.startFrame + (float)(a - b.startTime) / 50.0f * b.animSpeed);
            // An entry that is still playing, loops or was changed can have moved the vertices.
            // The loop does not stop at the first such entry, because the changed bit has to be
            // cleared on each of them.
            if (frame < b.endFrame || (b.flags & (BONEFLAG_ANIM_LOOP | BONEFLAG_ANIM_CHANGED))) {
                b.flags &= ~(uint32_t)BONEFLAG_ANIM_CHANGED;
                rebuild = true;
            }
        }
        for (int i = 0; i < ghoul2->size(); i++) {
            CMorrow2Info &m = (*ghoul2)[i];
            // A valid model without a table, or with one built before the last heap reset, forces
            // a rebuild.
            if (m.mValid && (!m.mTransformedVertsArray || m.mVertsHeapStamp != heap->Stamp())) rebuild = true;
        }
    }
    if (rebuild) {
        // The cached variant marks every model as keeping its vertices
        // (which stay in the heap, see the stamp above).
        if (cached)
            for (int i = 0; i < ghoul2->size(); i++) (*ghoul2)[i].mFlags |= M2MODELFLAG_KEEPVERTS;
        // The bones must be in place before skinning, and the heap must be reset before the new
        // tables are allocated. The reset also makes tables of other instances in the same heap
        // stale, which their stamps reveal.
        M2_ConstructMorrowSkeleton(*ghoul2, frameNumber, true, s);
        heap->ResetHeap();
        M2_TransformModel(*ghoul2, frameNumber, s, heap, useLod, false);
    }
    // Sets the global world matrix and its inverse. The ray is brought into model space with the
    // inverse, and the trace uses the matrix itself to return hit positions and normals in world
    // space.
    M2_GenerateWorldMatrix(angles, position);
    float start[3], end[3];
    TransformAndTranslatePoint(rayStart, start, &M2_Globals().worldMatrixInv);
    TransformAndTranslatePoint(rayEnd, end, &M2_Globals().worldMatrixInv);
    M2_TraceModels(*ghoul2, start, end, records, entNum, traceFlags, useLod, radius, nullptr, false);
    FinishRecords(records);
}

}  // namespace

// If the allocation fails, mHeap is null and each later MiniHeapAlloc returns null.
CMiniHeap::CMiniHeap(int size) : mHeap((char *)malloc((size_t)size)), mCurrentHeap(mHeap), mSize(size) {}
CMiniHeap::~CMiniHeap() { free(mHeap); }
// Nothing is released or cleared: allocation simply restarts at the beginning. The new stamp is
// how holders of old pointers find out that their memory may be overwritten.
void CMiniHeap::ResetHeap() {
    mCurrentHeap = mHeap;
    mStamp++;
}
char *CMiniHeap::MiniHeapAlloc(int size) {
    // Rounds up to a multiple of 8, so a block of 60 bytes takes 64 and the next one is aligned
    // for pointers.
    size = (size + 7) & ~7;  // pointer tables follow vertex blocks
    // A request that would use up the heap to the last byte is refused as well.
    if (!mHeap || size < 0 || size >= (int)(mHeap + mSize - mCurrentHeap)) return nullptr;
    char *p = mCurrentHeap;
    mCurrentHeap += size;
    return p;
}

IHeapAllocator *M2_VertSpaceSingleton(void) { return &theHeap; }

void M2API_CollisionDetect(CollisionRecord_s *collRecMap, CMorrow2Info_v *morrow2, const vec3_t angles,
                           const vec3_t position, int frameNumber, int entNum, vec3_t rayStart, vec3_t rayEnd,
                           vec3_t scale, IHeapAllocator *heap, int traceFlags, int useLod, float fRadius) {
    // Skins all models anew for each call, whatever the heap still holds.
    Detect(collRecMap, morrow2, angles, position, frameNumber, entNum, rayStart, rayEnd, scale, heap, traceFlags,
           useLod, fRadius, false);
}

void M2API_CollisionDetectCache(CollisionRecord_s *collRecMap, CMorrow2Info_v *morrow2, const vec3_t angles,
                                const vec3_t position, int frameNumber, int entNum, vec3_t rayStart, vec3_t rayEnd,
                                vec3_t scale, IHeapAllocator *heap, int traceFlags, int useLod, float fRadius) {
    // Reuses the vertices of an earlier query if the heap stamp still matches and no bone
    // animation calls for a rebuild. In that case the frame number, scale and level given here
    // have no effect on the vertices.
    Detect(collRecMap, morrow2, angles, position, frameNumber, entNum, rayStart, rayEnd, scale, heap, traceFlags,
           useLod, fRadius, true);
}
