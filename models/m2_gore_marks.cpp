// Gore requests: the instance is posed and skinned once per level of detail,
// and a square mark, projected along the hit direction, is cut out of every
// visible surface it covers; each (model, surface) touched gets one tag of
// the request's group, whose record keeps one block per LOD.
#include <cmath>
#include <cstring>

#include "models/m2_bonecache.h"
#include "models/m2_collision.h"
#include "models/m2_gore.h"
#include "models/m2_heap.h"

namespace {

struct GoreVert {
    int outside;   // outside code of the square's four sides
    int touch;     // GoreTouch of the surface pass that numbered it
    int goreVert;  // its gore-vertex number in that pass
    float s, t;
};

GoreVert GoreVerts[MAX_GORE_VERTS];
int GoreIndecies[MAX_GORE_TRIANGLES * 3];
int GoreIndexCopy[MAX_GORE_VERTS];
int GoreTouch = 1;

void Sub(const float *a, const float *b, float *o) { o[0] = a[0] - b[0], o[1] = a[1] - b[1], o[2] = a[2] - b[2]; }
void Cross(const float *a, const float *b, float *o) {
    float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    o[0] = r[0], o[1] = r[1], o[2] = r[2];
}
float Dot(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Normalize(float *a) {
    float l = sqrtf(Dot(a, a));
    if (l > 0) a[0] /= l, a[1] /= l, a[2] /= l;
}

// Appends 32-bit words to a zone block.
struct BlockWriter {
    byte *at;
    void I32(int32_t v) {
        Bytes_StoreU32(at, (uint32_t)v);
        at += 4;
    }
    void F32(float v) {
        Bytes_StoreF32(at, v);
        at += 4;
    }
};

// The projection of the mark (rows: unit s axis, unit t axis, unit
// direction, each with its translation from P) and its inverse.
void WriteProjection(BlockWriter &w, const float *sAxis, const float *tAxis, const float *D, const float *P) {
    mdxaBone_s proj, inv;
    const float *axes[3] = {sAxis, tAxis, D};
    for (int r = 0; r < 3; r++) {
        float a[3] = {axes[r][0], axes[r][1], axes[r][2]};
        Normalize(a);
        for (int c = 0; c < 3; c++) proj.matrix[r][c] = a[c];
        proj.matrix[r][3] = (r < 2 ? -0.5f : 0.0f) - Dot(a, P);
    }
    Inverse_Matrix(&proj, &inv);
    for (const mdxaBone_s *m : {&proj, &inv})
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 4; c++) w.F32(m->matrix[r][c]);
}

// One surface's mark: the surface's triangles and the square's projection.
struct GorePass {
    const byte *mdxm;
    int tris;  // offset of the triangle list in the mesh image
    int numVerts, numTris;
    const float *verts;  // transformed vertices, 5 floats each
    const float *P, *D;  // the hit point and direction
    float S[3], T[3];    // the square's s and t axes, scaled to its size
    const SSkinGoreData_s *gore;
    int numGoreVerts = 0, numGoreTris = 0;
};

// The s and t axes of the square, turned by theta.
void GoreAxes(GorePass &pass) {
    float u[3], v[3];
    M2_SideAxes(pass.D, u, v);
    const SSkinGoreData_s *gore = pass.gore;
    const float sn = sinf(gore->theta), cs = cosf(gore->theta);
    for (int i = 0; i < 3; i++) {
        pass.T[i] = u[i] * 0.5f * cs / gore->TSize + v[i] * 0.5f * sn / gore->TSize;
        pass.S[i] = u[i] * (-0.5f * sn / gore->SSize) + v[i] * 0.5f * cs / gore->SSize;
    }
}

// Every vertex's square coordinates and outside code; false when all lie
// outside one side.
bool ProjectGoreVerts(const GorePass &pass) {
    int all = 0xF;
    for (int j = 0; j < pass.numVerts; j++) {
        float q[3];
        Sub(pass.verts + 5 * j, pass.P, q);
        GoreVert &g = GoreVerts[j];
        g.s = Dot(q, pass.S) + 0.5f;
        g.t = Dot(q, pass.T) + 0.5f;
        int inside = (g.s > 0 ? 1 : 0) | (g.s < 1 ? 2 : 0) | (g.t > 0 ? 4 : 0) | (g.t < 1 ? 8 : 0);
        g.outside = ~inside & 0xF;
        all &= g.outside;
    }
    return !all;
}

// The triangles the square covers (facing as the request asks), their
// vertices numbered once each.
void CollectGoreTriangles(GorePass &pass) {
    const SSkinGoreData_s *gore = pass.gore;
    for (int tri = 0; tri < pass.numTris && pass.numGoreTris < MAX_GORE_TRIANGLES; tri++) {
        int c[3];
        bool bad = false;
        for (int k = 0; k < 3; k++) {
            c[k] = Mdx_I32(pass.mdxm, pass.tris + MDXM_TRIANGLE_SIZE * tri + 4 * k);
            if (c[k] < 0 || c[k] >= pass.numVerts) bad = true;
        }
        if (bad || (GoreVerts[c[0]].outside & GoreVerts[c[1]].outside & GoreVerts[c[2]].outside)) continue;
        if (!gore->frontFaces || !gore->backFaces) {
            const float *a = pass.verts + 5 * c[0], *b = pass.verts + 5 * c[1], *cc = pass.verts + 5 * c[2];
            float ab[3], ac[3], n[3];
            Sub(b, a, ab);
            Sub(cc, a, ac);
            Cross(ab, ac, n);
            if (!(Dot(pass.D, n) > 0 ? gore->frontFaces : gore->backFaces)) continue;
        }
        for (int k = 0; k < 3; k++) {
            GoreVert &g = GoreVerts[c[k]];
            if (g.touch != GoreTouch) {
                g.touch = GoreTouch;
                g.goreVert = pass.numGoreVerts;
                GoreIndexCopy[pass.numGoreVerts++] = c[k];
            }
            GoreIndecies[3 * pass.numGoreTris + k] = g.goreVert;
        }
        pass.numGoreTris++;
    }
}

// The request's tag of (model, surface), made with its mark on first use;
// 0 when the request has no tag to give.
int GoreSurfaceTag(CMorrow2Info &m, int modelIndex, int surfaceNum, const SSkinGoreData_s *gore) {
    int tag = M2_FindRequestTag(modelIndex, surfaceNum);
    if (tag) return tag;
    if (M2_RequestTagsUsed()) return 0;
    tag = AllocGoreRecord();
    CGoreSet *set = m.mGoreSetTag ? FindGoreSet(m.mGoreSetTag) : nullptr;
    if (!set) {
        set = NewGoreSet();
        m.mGoreSetTag = set->mMyGoreSetTag;
    }
    const int now = M2API_GetTime(0);
    SGoreSurface mark;
    mark.shader = gore->shader;
    mark.myTag = tag;
    mark.mDeleteTime = gore->lifeTime ? now + gore->lifeTime : 0;
    mark.mFadeTime = gore->fadeOutTime;
    mark.mFadeRGB = gore->fadeRGB != 0;
    mark.mGoreGrowStartTime = now;
    mark.mGoreGrowEndTime = gore->growDuration == -1 ? -1 : now + gore->growDuration;
    mark.mGoreGrowFactor = gore->growDuration ? (1.0f - gore->goreScaleStartFraction) / (float)gore->growDuration : 0.0f;
    mark.mGoreGrowOffset = gore->goreScaleStartFraction;
    set->mGoreRecords.insert({surfaceNum, mark});
    M2_SetRequestTag(modelIndex, surfaceNum, tag);
    return tag;
}

// The LOD's block of the tag's record: counts, vertex numbers, zeroed
// vertex space, square coordinates, triangles and the projection pair.
void WriteGoreBlock(const GorePass &pass, GoreTextureCoordinates *record, int lod) {
    const int numGoreVerts = pass.numGoreVerts, numGoreTris = pass.numGoreTris;
    const int size = 176 * numGoreVerts + 48 * numGoreTris + 32;
    byte *block = (byte *)ri->Malloc(size, TAG_MORROW2_GORE, ktrue, 4);
    BlockWriter w{block};
    w.I32(numGoreVerts);
    w.I32(numGoreTris);
    for (int k = 0; k < numGoreVerts; k++) w.I32(GoreIndexCopy[k]);
    for (int k = 0; k < 8 * numGoreVerts; k++) w.I32(0);
    for (int k = 0; k < numGoreVerts; k++) {
        w.F32(GoreVerts[GoreIndexCopy[k]].s);
        w.F32(GoreVerts[GoreIndexCopy[k]].t);
    }
    for (int k = 0; k < 3 * numGoreTris; k++) w.I32(GoreIndecies[k]);
    WriteProjection(w, pass.S, pass.T, pass.D, pass.P);
    if (record->tex[lod]) ri->Free(record->tex[lod]);
    record->tex[lod] = block;
}

}  // namespace

void M2_GorePolys(CMorrow2Info &m, int modelIndex, int surfaceNum, int lod, const float *verts, const float *P,
                  const float *D, const SSkinGoreData_s *gore) {
    if (!gore) return;
    GorePass pass;
    pass.mdxm = m.currentModel->mdxm;
    int surf = M2_FindSurface(m.currentModel, surfaceNum, lod);
    pass.numVerts = Mdx_I32(pass.mdxm, surf + MDXM_SURF_NUMVERTS);
    pass.numTris = Mdx_I32(pass.mdxm, surf + MDXM_SURF_NUMTRIANGLES);
    pass.tris = surf + Mdx_I32(pass.mdxm, surf + MDXM_SURF_OFSTRIANGLES);
    // The scratch tables bound the loops besides the file's surface limits.
    if (pass.numVerts > MAX_GORE_VERTS) pass.numVerts = MAX_GORE_VERTS;
    pass.verts = verts;
    pass.P = P;
    pass.D = D;
    pass.gore = gore;
    GoreAxes(pass);
    if (!ProjectGoreVerts(pass)) return;
    GoreTouch++;
    if (pass.numTris <= 0) return;
    CollectGoreTriangles(pass);
    if (!pass.numGoreVerts) return;
    int tag = GoreSurfaceTag(m, modelIndex, surfaceNum, gore);
    if (!tag) return;
    GoreTextureCoordinates *record = FindGoreRecord(tag);
    if (!record || lod < 0 || lod >= MAX_GORE_LODS) return;
    WriteGoreBlock(pass, record, lod);
}

void M2API_AddSkinGore(CMorrow2Info_v &ghoul2, SSkinGoreData_s &gore) {
    if (sqrtf(Dot(gore.rayDirection, gore.rayDirection)) < 0.1f) return;
    // Like every skeletal entry point, the models are revalidated first.
    if (!M2_SetupModelPointers(ghoul2) || !ghoul2[0].mValid || !ghoul2[0].currentModel) return;
    M2_ConstructMorrowSkeleton(ghoul2, gore.currentTime, true, gore.scale);
    M2_GenerateWorldMatrix(gore.angles, gore.position);
    float P[3], D[3];
    TransformAndTranslatePoint(gore.hitLocation, P, &M2_Globals().worldMatrixInv);
    TransformPoint(gore.rayDirection, D, &M2_Globals().worldMatrixInv);
    ResetGoreTag();

    CMorrow2Info &m0 = ghoul2[0];
    int first = M2_DecideTraceLod(m0, ri->Cvar_VariableIntegerValue("r_lodbias"));
    first = first < 0 ? 0 : first > 2 ? 2 : first;
    int numLods = Mdx_I32(m0.currentModel->mdxm, MDXM_OFS_NUMLODS);
    int end = 3 < numLods ? 3 : numLods < 0 ? 0 : numLods;
    for (int lod = first; lod < end; lod++) {
        IHeapAllocator *heap = ri->GetM2VertSpaceServer ? ri->GetM2VertSpaceServer() : nullptr;
        if (!heap) return;
        heap->ResetHeap();
        M2_TransformModel(ghoul2, gore.currentTime, gore.scale, heap, lod, true);
        M2_TraceModels(ghoul2, P, D, nullptr, gore.entNum, 0, lod, 0, &gore, true);
    }
}
