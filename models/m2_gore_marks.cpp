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
        memcpy(at, &v, 4);
        at += 4;
    }
    void F32(float v) {
        memcpy(at, &v, 4);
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

}  // namespace

void M2_GorePolys(CMorrow2Info &m, int modelIndex, int surfaceNum, int lod, const float *verts, const float *P,
                  const float *D, const SSkinGoreData_s *gore) {
    if (!gore) return;
    const byte *mdxm = m.currentModel->mdxm;
    int surf = M2_FindSurface(m.currentModel, surfaceNum, lod);
    int numVerts = Mdx_I32(mdxm, surf + MDXM_SURF_NUMVERTS);
    int numTris = Mdx_I32(mdxm, surf + MDXM_SURF_NUMTRIANGLES);
    int tris = surf + Mdx_I32(mdxm, surf + MDXM_SURF_OFSTRIANGLES);
    // The scratch tables bound the loops besides the file's surface limits.
    if (numVerts > MAX_GORE_VERTS) numVerts = MAX_GORE_VERTS;

    float u[3], v[3];
    M2_SideAxes(D, u, v);
    const float sn = sinf(gore->theta), cs = cosf(gore->theta);
    float T[3], S[3];
    for (int i = 0; i < 3; i++) {
        T[i] = u[i] * 0.5f * cs / gore->TSize + v[i] * 0.5f * sn / gore->TSize;
        S[i] = u[i] * (-0.5f * sn / gore->SSize) + v[i] * 0.5f * cs / gore->SSize;
    }

    int all = 0xF;
    for (int j = 0; j < numVerts; j++) {
        float q[3];
        Sub(verts + 5 * j, P, q);
        GoreVert &g = GoreVerts[j];
        g.s = Dot(q, S) + 0.5f;
        g.t = Dot(q, T) + 0.5f;
        int inside = (g.s > 0 ? 1 : 0) | (g.s < 1 ? 2 : 0) | (g.t > 0 ? 4 : 0) | (g.t < 1 ? 8 : 0);
        g.outside = ~inside & 0xF;
        all &= g.outside;
    }
    if (all) return;
    GoreTouch++;
    if (numTris <= 0) return;

    int numGoreVerts = 0, numGoreTris = 0;
    for (int tri = 0; tri < numTris && numGoreTris < MAX_GORE_TRIANGLES; tri++) {
        int c[3];
        bool bad = false;
        for (int k = 0; k < 3; k++) {
            c[k] = Mdx_I32(mdxm, tris + MDXM_TRIANGLE_SIZE * tri + 4 * k);
            if (c[k] < 0 || c[k] >= numVerts) bad = true;
        }
        if (bad || (GoreVerts[c[0]].outside & GoreVerts[c[1]].outside & GoreVerts[c[2]].outside)) continue;
        if (!gore->frontFaces || !gore->backFaces) {
            const float *a = verts + 5 * c[0], *b = verts + 5 * c[1], *cc = verts + 5 * c[2];
            float ab[3], ac[3], n[3];
            Sub(b, a, ab);
            Sub(cc, a, ac);
            Cross(ab, ac, n);
            if (!(Dot(D, n) > 0 ? gore->frontFaces : gore->backFaces)) continue;
        }
        for (int k = 0; k < 3; k++) {
            GoreVert &g = GoreVerts[c[k]];
            if (g.touch != GoreTouch) {
                g.touch = GoreTouch;
                g.goreVert = numGoreVerts;
                GoreIndexCopy[numGoreVerts++] = c[k];
            }
            GoreIndecies[3 * numGoreTris + k] = g.goreVert;
        }
        numGoreTris++;
    }
    if (!numGoreVerts) return;

    int tag = M2_FindRequestTag(modelIndex, surfaceNum);
    if (!tag) {
        if (M2_RequestTagsUsed()) return;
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
        mark.mGoreGrowFactor =
            gore->growDuration ? (1.0f - gore->goreScaleStartFraction) / (float)gore->growDuration : 0.0f;
        mark.mGoreGrowOffset = gore->goreScaleStartFraction;
        set->mGoreRecords.insert({surfaceNum, mark});
        M2_SetRequestTag(modelIndex, surfaceNum, tag);
    }

    GoreTextureCoordinates *record = FindGoreRecord(tag);
    if (!record || lod < 0 || lod >= MAX_GORE_LODS) return;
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
    WriteProjection(w, S, T, D, P);
    if (record->tex[lod]) ri->Free(record->tex[lod]);
    record->tex[lod] = block;
}

void M2API_AddSkinGore(CMorrow2Info_v &ghoul2, SSkinGoreData_s &gore) {
    if (sqrtf(Dot(gore.rayDirection, gore.rayDirection)) < 0.1f) return;
    // Like every skeletal entry point, the models are revalidated first.
    if (!M2_SetupModelPointers(ghoul2) || !ghoul2[0].mValid || !ghoul2[0].currentModel) return;
    M2_ConstructMorrowSkeleton(ghoul2, gore.currentTime, true, gore.scale);
    M2_GenerateWorldMatrix(gore.angles, gore.position);
    float P[3], D[3];
    TransformAndTranslatePoint(gore.hitLocation, P, &worldMatrixInv);
    TransformPoint(gore.rayDirection, D, &worldMatrixInv);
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
