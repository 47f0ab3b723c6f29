// Skeleton construction over an instance (attached models after their
// parents), and the matrices read from the caches: bolts, bones, bone
// dependents.
#include <cmath>
#include <cstring>

#include "models/m2_bonecache.h"

namespace {

// The size of the order array in M2_ConstructMorrowSkeleton. Once that many models are listed,
// further ones are neither ordered nor transformed.
#define MAX_CONSTRUCT_MODELS 256

void VecSub(const vec3_t a, const vec3_t b, vec3_t out) {
    for (int i = 0; i < 3; i++) out[i] = a[i] - b[i];
}
void VecCross(const vec3_t a, const vec3_t b, vec3_t out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
// A zero vector stays zero, which avoids a division by zero.
void VecNormalize(vec3_t v) {
    float len = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0.0f)
        for (int i = 0; i < 3; i++) v[i] /= len;
}
float VecDot(const vec3_t a, const vec3_t b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Where the surface-bolt geometry takes its bone matrices from: the bone
// cache (evaluated on demand) or a bone list computed beforehand.
struct CacheBones {
    // Only a reference is held, so the wrapper must not outlive the cache; the callers build it as
    // a temporary for one lookup.
    CBoneCache &cache;
    int Count() const { return cache.NumBones(); }
    const mdxaBone_s &Matrix(int bone) const { return cache.Eval(bone); }
};
struct ListBones {
    const std::vector<mdxaBone_s> &bones;
    int Count() const { return (int)bones.size(); }
    const mdxaBone_s &Matrix(int bone) const { return bones[(size_t)bone]; }
};

// A vertex of the surface at surf, skinned by the given bones.
template <typename Bones>
void SkinVertex(const Bones &bones, const byte *mdxm, int surf, int v, vec3_t out) {
    // Offsets inside a surface count from the start of that surface, hence surf is added to both.
    int vert = surf + Mdx_I32(mdxm, surf + MDXM_SURF_OFSVERTS) + MDXM_VERTEX_SIZE * v;
    int refs = surf + Mdx_I32(mdxm, surf + MDXM_SURF_OFSBONEREFS);
    vec3_t pos = {Mdx_F32(mdxm, vert + 12), Mdx_F32(mdxm, vert + 16), Mdx_F32(mdxm, vert + 20)};
    // The word holds the weight count less one in bits 30 and 31, a five-bit bone reference per
    // weight from bit 0 up, and the top two bits of each stored weight from bit 20 up.
    uint32_t packed = Mdx_U32(mdxm, vert + 24);
    int numWeights = (int)(packed >> 30) + 1;
    float total = 0.0f;
    out[0] = out[1] = out[2] = 0.0f;
    for (int w = 0; w < numWeights; w++) {
        float weight;
        if (w < numWeights - 1) {
            // A stored weight has ten bits, two from the packed word and eight from its own byte.
            // Top bits 2 with byte 255 make 512 + 255 = 767, and 767 / 1023 is about 0.75.
            weight = (float)((int)((packed >> (12 + 2 * w)) & 0x300) | mdxm[vert + 28 + w]) * (1.0f / 1023.0f);
            total += weight;
        } else {
            // The last weight is not read but takes what the others leave, so the weights sum to
            // one. After a single weight of 0.75 it is 0.25, and a vertex with one weight gets 1.
            weight = 1.0f - total;
        }
        // The five-bit number indexes the surface's own reference table, whose entry is the bone
        // number in the skeleton. One surface can thus refer to 32 bones of a larger skeleton.
        int bone = Mdx_I32(mdxm, refs + 4 * (int)((packed >> (5 * w)) & 31));
        if (bone >= bones.Count()) continue;  // a mesh built for another skeleton
        vec3_t p;
        TransformAndTranslatePoint(pos, p, &bones.Matrix(bone));
        for (int i = 0; i < 3; i++) out[i] += weight * p[i];
    }
}

// The three axes become the columns of the matrix and the origin its fourth column, so the matrix
// takes bolt space to model space.
void SetColumns(mdxaBone_s &m, const vec3_t c0, const vec3_t c1, const vec3_t c2, const vec3_t origin) {
    for (int r = 0; r < 3; r++) {
        m.matrix[r][0] = c0[r];
        m.matrix[r][1] = c1[r];
        m.matrix[r][2] = c2[r];
        m.matrix[r][3] = origin[r];
    }
}

// The surface-bolt geometry; false when the surface cannot carry a bolt.
// Mended: an ordinary surface needs three vertices, and a generated
// surface's numbers (game-supplied) must name a triangle of the mesh.
template <typename Bones>
bool SurfaceBolt(CMorrow2Info &ghoul2, const Bones &cache, int surfaceNumber, const surfaceInfo_t *over,
                 mdxaBone_s &out) {
    // BoltFromBones has already made sure that the model and its mesh exist and that surfaceNumber
    // is not negative.
    const byte *mdxm = ghoul2.currentModel->mdxm;
    vec3_t p0, p1, p2;
    if (over && over->offFlags == M2SURFFLAG_GENERATED) {
        // The low 16 bits name the surface and the high 16 the triangle: 0x00050003 is triangle 5
        // of surface 3. The unsigned shift keeps triangle numbers from 32768 up from turning
        // negative.
        int surfNum = over->genPolySurface & 0xFFFF, tri = (int)((uint32_t)over->genPolySurface >> 16);
        if (surfNum >= Mdx_I32(mdxm, MDXM_OFS_NUMSURFACES) || over->genLod < 0 ||
            over->genLod >= Mdx_I32(mdxm, MDXM_OFS_NUMLODS))
            return false;
        int surf = M2_FindSurface(ghoul2.currentModel, surfNum, over->genLod);
        if (tri >= Mdx_I32(mdxm, surf + MDXM_SURF_NUMTRIANGLES)) return false;
        // A triangle begins with its three vertex indices, four bytes each, which the next lines
        // read at 0, 4 and 8.
        int corners = surf + Mdx_I32(mdxm, surf + MDXM_SURF_OFSTRIANGLES) + MDXM_TRIANGLE_SIZE * tri;
        SkinVertex(cache, mdxm, surf, Mdx_I32(mdxm, corners), p0);
        SkinVertex(cache, mdxm, surf, Mdx_I32(mdxm, corners + 4), p1);
        SkinVertex(cache, mdxm, surf, Mdx_I32(mdxm, corners + 8), p2);
        // The third barycentric weight follows from the other two: with 0.2 for p0 and 0.3 for p1,
        // p2 gets 0.5.
        float bi = over->genBaryI, bj = over->genBaryJ, bk = 1.0f - bi - bj;
        vec3_t origin, a, b, c0, c1, c2;
        for (int i = 0; i < 3; i++) origin[i] = p0[i] * bi + p1[i] * bj + p2[i] * bk;
        VecSub(p0, p1, a);
        VecSub(p2, p1, b);
        // The first axis is the normal of the skinned triangle, taken from the two edges that meet
        // at p1.
        VecCross(a, b, c0);
        VecNormalize(c0);
        // The second axis points from the first corner to the bolt point. It lies in the plane of
        // the triangle, at right angles to the normal, so the cross product for the third axis
        // needs no normalising.
        VecSub(origin, p0, c1);
        VecNormalize(c1);
        VecCross(c0, c1, c2);
        SetColumns(out, c0, c1, c2, origin);
        return true;
    }
    if (surfaceNumber >= Mdx_I32(mdxm, MDXM_OFS_NUMSURFACES)) return false;
    int surf = M2_FindSurface(ghoul2.currentModel, surfaceNumber, 0);
    if (Mdx_I32(mdxm, surf + MDXM_SURF_NUMVERTS) < 3) return false;
    SkinVertex(cache, mdxm, surf, 0, p0);
    SkinVertex(cache, mdxm, surf, 1, p1);
    SkinVertex(cache, mdxm, surf, 2, p2);
    vec3_t c0, c1, c2, edge, across;
    // The first axis runs from the third vertex towards the first.
    VecSub(p0, p2, c0);
    VecNormalize(c0);
    VecSub(p1, p0, c1);
    // Takes out of the edge the part that lies along c0, so the second axis is perpendicular to
    // the first. With c0 = (1,0,0) and an edge of (3,4,0), along is 3 and (0,4,0) remains, which
    // normalises to (0,1,0).
    float along = VecDot(c1, c0);
    for (int i = 0; i < 3; i++) c1[i] -= along * c0[i];
    VecNormalize(c1);
    VecSub(p1, p0, edge);
    VecSub(p0, p2, across);
    VecCross(edge, across, c2);
    VecNormalize(c2);
    // The cross product above points against c0 x c1. In the same example it comes to (0,0,-1),
    // and the sign change gives (0,0,1), so the axes are right-handed like those of a generated
    // surface.
    for (int i = 0; i < 3; i++) c2[i] = -c2[i];
    // The bolt sits on the third vertex, p2, and not at the centre of the triangle.
    SetColumns(out, c0, c1, c2, p2);
    return true;
}

}  // namespace

// Hands the cache the inputs for this time and evaluates no bone itself. Matrices are worked out
// later, when a bolt or bone query calls Eval.
void M2_TransformMorrowBones(std::vector<boneInfo_t> &rootBoneList, const mdxaBone_s &rootMatrix,
                             CMorrow2Info &ghoul2, int time, bool) {
    if (!ghoul2.aHeader || Mdx_I32(ghoul2.aHeader, MDXA_OFS_NUMBONES) <= 0) return;
    // A skeleton image replaced by one of another bone count gets a new cache.
    if (ghoul2.mBoneCache && ghoul2.mBoneCache->NumBones() != Mdx_I32(ghoul2.aHeader, MDXA_OFS_NUMBONES)) {
        RemoveBoneCache(ghoul2.mBoneCache);
        // The null makes the next test build a cache of the right size.
        ghoul2.mBoneCache = nullptr;
    }
    if (!ghoul2.mBoneCache) ghoul2.mBoneCache = new CBoneCache(ghoul2.currentModel, ghoul2.aHeader);
    CBoneCache &cache = *ghoul2.mBoneCache;
    // Header and model are set again on each call, since a cache that is kept may have been built
    // from images that have since been replaced by others of the same bone count.
    cache.header = ghoul2.aHeader;
    cache.mod = ghoul2.currentModel;
    cache.mSmoothingActive = false;
    cache.mUnsquash = false;
    cache.mSmoothFactor = 1.0f;
    cache.mCurrentTouch++;
    cache.mCurrentTouchRender = 0;
    // The cache keeps the address of the list and not a copy, so the list must still exist when
    // bones are evaluated later.
    cache.rootBoneList = &rootBoneList;
    cache.rootMatrix = rootMatrix;
    cache.incomingTime = time;
    // The root's entry starts from default values. The bone count test at the top ensures that
    // this entry exists.
    cache.mBones[0] = SBoneCalc();
}

// Works in three steps: find the shift for a model with a new origin, order the models so that
// parents precede what is attached to them, then set up each model's cache in that order.
void M2_ConstructMorrowSkeleton(CMorrow2Info_v &ghoul2, int frameNum, bool checkForNewOrigin, const vec3_t scale) {
    mdxaBone_s rootMatrix = identityMatrix;
    const int size = ghoul2.size();
    if (checkForNewOrigin) {
        for (int i = 0; i < size; i++) {
            CMorrow2Info &m = ghoul2[i];
            if (m.mModelindex == -1 || !m.mValid || !(m.mFlags & M2MODELFLAG_NEWORIGIN)) continue;
            // The bolt can only be found on a constructed skeleton, so the whole instance is built
            // once without the shift. Passing false keeps this inner call from recursing again.
            M2_ConstructMorrowSkeleton(ghoul2, frameNum, false, scale);
            mdxaBone_s bolt;
            M2_GetBoltMatrixLow(m, m.mNewOrigin, scale, bolt);
            // Only the bolt's position is undone and its rotation stays. A bolt at (10,0,5) gives
            // a shift of (-10,0,-5), which brings it to the origin when the skeleton is built
            // again below.
            mdxaBone_s t = {{{1, 0, 0, -bolt.matrix[0][3]}, {0, 1, 0, -bolt.matrix[1][3]}, {0, 0, 1, -bolt.matrix[2][3]}}};
            Multiply_3x4Matrix(&rootMatrix, &t, &identityMatrix);
            // The first model with the flag decides the origin for the whole instance; later ones
            // are not looked at.
            break;
        }
    }

    int order[MAX_CONSTRUCT_MODELS];
    int count = 0;
    // Marks models that are already in order, so none is entered twice.
    std::vector<char> listed((size_t)size, 0);
    for (int i = 0; i < size && count < MAX_CONSTRUCT_MODELS; i++) {
        CMorrow2Info &m = ghoul2[i];
        if (m.mModelindex != -1 && m.mValid && m.mModelBoltLink == -1) {
            order[count++] = i;
            listed[(size_t)i] = 1;
        }
    }
    // Each wave adds the models attached to one of the wave before. If 2 hangs on 0 and 1 hangs on
    // 2, the order is 0, 2, 1. The loop ends when a wave adds nothing, and models whose parent was
    // never listed, such as a ring of attachments, are left out.
    for (int waveStart = 0; waveStart < count;) {
        int waveEnd = count;
        for (int i = 0; i < size && count < MAX_CONSTRUCT_MODELS; i++) {
            CMorrow2Info &m = ghoul2[i];
            if (listed[(size_t)i] || m.mModelindex == -1 || !m.mValid || m.mModelBoltLink == -1) continue;
            // A link holds the parent's model number in bits 10 to 19 and the bolt number in the
            // ten bits below. The link 2053 is 2 * 1024 + 5: bolt 5 of model 2.
            int parent = (m.mModelBoltLink >> 10) & 0x3FF;
            bool inWave = false;
            // The search stops at waveEnd, so a model added during this pass counts as a parent
            // only in the next wave.
            for (int w = waveStart; w < waveEnd; w++)
                if (order[w] == parent) inWave = true;
            if (!inWave) continue;
            order[count++] = i;
            listed[(size_t)i] = 1;
        }
        waveStart = waveEnd;
    }

    for (int k = 0; k < count; k++) {
        CMorrow2Info &m = ghoul2[order[k]];
        if (!m.mValid) continue;
        mdxaBone_s modelRoot = rootMatrix;
        if (k != 0 && m.mModelBoltLink != -1) {
            int parent = (m.mModelBoltLink >> 10) & 0x3FF;
            // The parent stands earlier in the order, so its cache already has this frame's inputs
            // when the bolt is read from it.
            M2_GetBoltMatrixLow(ghoul2[parent], m.mModelBoltLink & 0x3FF, scale, modelRoot);
        }
        M2_TransformMorrowBones(m.mBlist, modelRoot, m, frameNum, checkForNewOrigin);
    }
}

namespace {

// The model-space matrix of bolt boltNum from the given bones; false (and
// out untouched) when the bolt cannot be answered.
template <typename Bones>
bool BoltFromBones(CMorrow2Info &ghoul2, const Bones &bones, const byte *mdxa, int boltNum, mdxaBone_s &out) {
    if (boltNum < 0 || boltNum >= (int)ghoul2.mBltlist.size()) return false;
    boltInfo_t &bolt = ghoul2.mBltlist[(size_t)boltNum];
    // A bone number takes precedence; the surface is looked at only when the bolt has none.
    if (bolt.boneNumber >= 0) {
        if (bolt.boneNumber >= bones.Count()) return false;
        mdxaBone_s basePose;
        Mdxa_BasePose(mdxa, bolt.boneNumber, &basePose, nullptr);
        // The bone matrix works on points relative to the base pose, so multiplying by the base
        // pose gives the bone's own place and axes in the model.
        Multiply_3x4Matrix(&out, &bones.Matrix(bolt.boneNumber), &basePose);
        return true;
    }
    if (bolt.surfaceNumber < 0 || !ghoul2.currentModel || !ghoul2.currentModel->mdxm) return false;
    const surfaceInfo_t *over = nullptr;
    // The search does not stop at a match, so with several overrides of one surface the last in
    // the list counts.
    for (const surfaceInfo_t &s : ghoul2.mSlist)
        if (s.surfaceIndex == bolt.surfaceNumber) over = &s;
    return SurfaceBolt(ghoul2, bones, bolt.surfaceNumber, over, out);
}

// The one-pass path's result for one bolt: identityMatrix when it cannot be
// answered, as the lazy query gives.
void SetBoltFromList(CMorrow2Info &ghoul2, const std::vector<mdxaBone_s> &boneList, int boltNum) {
    mdxaBone_s m;
    // The header is tested first because a bone bolt reads its base pose from it, and m has a
    // value only when BoltFromBones returns true.
    ghoul2.mBltlist[(size_t)boltNum].boltMatrix =
        ghoul2.aHeader && BoltFromBones(ghoul2, ListBones{boneList}, ghoul2.aHeader, boltNum, m) ? m : identityMatrix;
}

}  // namespace

void M2_GetBoltMatrixLow(CMorrow2Info &ghoul2, int boltNum, const vec3_t, mdxaBone_s &retMatrix) {
    // Set first, so that a missing cache or a bolt that cannot be answered leaves identityMatrix
    // in the result.
    retMatrix = identityMatrix;
    if (!ghoul2.mBoneCache) return;
    mdxaBone_s m;
    if (BoltFromBones(ghoul2, CacheBones{*ghoul2.mBoneCache}, ghoul2.mBoneCache->header, boltNum, m)) retMatrix = m;
}

void M2_ProcessSurfaceBolt(CMorrow2Info &ghoul2, const std::vector<mdxaBone_s> &boneList, int surfaceNum) {
    for (size_t i = 0; i < ghoul2.mBltlist.size(); i++) {
        const boltInfo_t &b = ghoul2.mBltlist[i];
        // Type 0 keeps generated surfaces out; M2_ProcessGeneratedSurfaceBolts handles those.
        if (b.boneNumber == -1 && b.surfaceNumber == surfaceNum && b.surfaceType == 0)
            SetBoltFromList(ghoul2, boneList, (int)i);
    }
}

// Goes through the bolt list directly and not through the surface walk, so the on or off state of
// the mesh's surfaces has no effect on these bolts.
void M2_ProcessGeneratedSurfaceBolts(CMorrow2Info &ghoul2, const std::vector<mdxaBone_s> &boneList) {
    for (size_t i = 0; i < ghoul2.mBltlist.size(); i++) {
        const boltInfo_t &b = ghoul2.mBltlist[i];
        if (b.boneNumber == -1 && b.surfaceNumber >= 0 && (b.surfaceType & M2SURFFLAG_GENERATED))
            SetBoltFromList(ghoul2, boneList, (int)i);
    }
}

// Depth first from surfaceNum in child order, as the used-bone walk: a
// surface that is off is skipped, and with M2SURFFLAG_NODESCENDANTS its
// subtree too.
void ProcessModelBoltSurfaces(CMorrow2Info &ghoul2, const std::vector<mdxaBone_s> &boneList, int surfaceNum) {
    if (!ghoul2.currentModel || !ghoul2.currentModel->mdxm) return;
    const byte *mdxm = ghoul2.currentModel->mdxm;
    const int numSurfaces = Mdx_I32(mdxm, MDXM_OFS_NUMSURFACES);
    if (surfaceNum < 0 || surfaceNum >= numSurfaces) return;
    std::vector<int> pending = {surfaceNum};
    while (!pending.empty()) {
        int surf = pending.back();
        pending.pop_back();
        int ofs = Mdxm_HierarchyOffset(mdxm, surf);
        const surfaceInfo_t *over = M2_FindOverrideSurface(surf, ghoul2.mSlist);
        // An override's flags replace those stored in the mesh; the two are not combined.
        int flags = over ? over->offFlags : (int)Mdx_U32(mdxm, ofs + MDXM_HIER_FLAGS);
        if (!(flags & M2SURFFLAG_OFF))
            M2_ProcessSurfaceBolt(ghoul2, boneList, surf);
        else if (flags & M2SURFFLAG_NODESCENDANTS)
            continue;
        // Children are pushed last to first because the stack returns the newest entry first:
        // children 4, 5, 6 go in as 6, 5, 4, and 4 is visited next with its subtree.
        for (int c = Mdx_I32(mdxm, ofs + MDXM_HIER_NUMCHILDREN); c-- > 0;)
            pending.push_back(Mdx_I32(mdxm, ofs + MDXM_HIER_CHILDREN + 4 * c));
    }
}

// Fills boltMatrix for bone bolts, then ordinary surfaces, then generated ones. A bolt on an
// ordinary surface that the walk skips keeps the matrix it had.
void M2_SetUpBolts(CMorrow2Info &ghoul2, const std::vector<mdxaBone_s> &boneList) {
    if (!ghoul2.aHeader) return;
    for (size_t i = 0; i < ghoul2.mBltlist.size(); i++)
        if (ghoul2.mBltlist[i].boneNumber >= 0) SetBoltFromList(ghoul2, boneList, (int)i);
    ProcessModelBoltSurfaces(ghoul2, boneList, ghoul2.mSurfaceRoot);
    M2_ProcessGeneratedSurfaceBolts(ghoul2, boneList);
}

void M2_GetBoneMatrixLow(CMorrow2Info &ghoul2, int boneNum, const vec3_t scale, mdxaBone_s &retMatrix,
                         mdxaBone_s *&retBasepose, mdxaBone_s *&retBaseposeInv) {
    // The returned pointers lead to these statics, so the next call overwrites what they show. A
    // caller that needs the base poses for longer must copy them.
    static mdxaBone_s basePose, basePoseInv;
    static mdxaBone_s fallback;
    // Refilled on each call because callers get a writable pointer to it.
    fallback = identityMatrix;
    if (!ghoul2.mBoneCache || boneNum < 0 || boneNum >= ghoul2.mBoneCache->NumBones()) {
        retMatrix = identityMatrix;
        retBasepose = retBaseposeInv = &fallback;
        return;
    }
    CBoneCache &cache = *ghoul2.mBoneCache;
    Mdxa_BasePose(cache.header, boneNum, &basePose, &basePoseInv);
    mdxaBone_s w;
    M2_RagGetBoneBasePoseMatrixLow(ghoul2, boneNum, cache.Eval(boneNum), w, scale);
    // The world matrix is applied last, so the result is in world space while the base poses stay
    // in model space.
    Multiply_3x4Matrix(&retMatrix, &M2_Globals().worldMatrix, &w);
    retBasepose = &basePose;
    retBaseposeInv = &basePoseInv;
}

int M2_GetParentBoneMatrixLow(CMorrow2Info &ghoul2, int boneNum, const vec3_t scale, mdxaBone_s &retMatrix,
                              mdxaBone_s *&retBasepose, mdxaBone_s *&retBaseposeInv) {
    int parent = -1;
    if (ghoul2.mBoneCache && boneNum >= 0 && boneNum < ghoul2.mBoneCache->NumBones())
        parent = ghoul2.mBoneCache->mFinalBones[(size_t)boneNum].parent;
    // With a parent of -1, for a missing cache or a number out of range, this call gives
    // identityMatrix for the three results.
    M2_GetBoneMatrixLow(ghoul2, parent, scale, retMatrix, retBasepose, retBaseposeInv);
    return parent;
}

void M2_GetBoneBasepose(CMorrow2Info &ghoul2, int boneNum, mdxaBone_s &basePose, mdxaBone_s &basePoseInv) {
    if (!ghoul2.mBoneCache || boneNum < 0 || boneNum >= ghoul2.mBoneCache->NumBones()) {
        basePose = basePoseInv = identityMatrix;
        return;
    }
    Mdxa_BasePose(ghoul2.mBoneCache->header, boneNum, &basePose, &basePoseInv);
}

bool M2_WasBoneRendered(CMorrow2Info &ghoul2, int boneNum) {
    if (!ghoul2.mBoneCache || boneNum < 0 || boneNum >= ghoul2.mBoneCache->NumBones()) return false;
    return ghoul2.mBoneCache->mCurrentTouchRender == ghoul2.mBoneCache->mFinalBones[(size_t)boneNum].touchRender;
}

namespace {

RSRecord RSStorage[RS_RECORDS] = {};
// The index of the next record to hand out.
int RSNext;

}  // namespace

// Hands out the records in a ring. After RS_RECORDS further calls the same record comes round
// again, so a pointer is good only until then. Just ident and the cleared part are reset; other
// fields keep their old contents.
RSRecord *AllocRS(void) {
    RSRecord *r = &RSStorage[RSNext];
    RSNext = (RSNext + 1) % RS_RECORDS;
    r->ident = RS_IDENT;
    memset(r->cleared, 0, sizeof(r->cleared));
    return r;
}

// Writes the direct children first and then the descendants of each child in turn. If 1 and 2 are
// children, 3 hangs on 1 and 4 on 2, the result is 1, 2, 3, 4. Returns the number written, at most
// maxDep.
int M2_GetBoneDependents(CMorrow2Info &ghoul2, int boneNum, int *tempDependents, int maxDep) {
    if (!ghoul2.mBoneCache || maxDep <= 0 || boneNum < 0 || boneNum >= ghoul2.mBoneCache->NumBones()) return 0;
    const byte *mdxa = ghoul2.mBoneCache->header;
    int ofs = Mdxa_BoneOffset(mdxa, boneNum);
    int numChildren = Mdx_I32(mdxa, ofs + MDXA_SKEL_NUMCHILDREN);
    int written = 0;
    for (int c = 0; c < numChildren && written < maxDep; c++)
        tempDependents[written++] = Mdx_I32(mdxa, ofs + MDXA_SKEL_CHILDREN + 4 * c);
    // Kept apart because written grows in the loop below, which must go over the direct children
    // only.
    int direct = written;
    for (int c = 0; c < direct && written < maxDep; c++)
        written += M2_GetBoneDependents(ghoul2, tempDependents[c], tempDependents + written, maxDep - written);
    return written;
}

// Answering true also stores the frame number, so a second call for the same frame returns false
// once a cache for the current model exists.
bool M2_NeedsRecalc(CMorrow2Info *ghlInfo, int frameNum) {
    // Comes first because the test below compares the cache's model with currentModel, which this
    // call brings up to date.
    M2_SetupModelPointers(ghlInfo);
    if (frameNum == ghlInfo->mSkelFrameNum && ghlInfo->mBoneCache &&
        ghlInfo->mBoneCache->mod == ghlInfo->currentModel)
        return false;
    ghlInfo->mSkelFrameNum = frameNum;
    return true;
}

const byte *M2_GetModA(CMorrow2Info &ghoul2) { return ghoul2.mBoneCache ? ghoul2.mBoneCache->header : nullptr; }

const char *M2_GetBoneNameFromSkel(CMorrow2Info &ghoul2, int boneNum) {
    if (!ghoul2.mBoneCache || boneNum < 0 || boneNum >= ghoul2.mBoneCache->NumBones()) return nullptr;
    // The bone record begins with its name, so the result points into the skeleton image and lasts
    // only as long as that image.
    return (const char *)ghoul2.mBoneCache->header + Mdxa_BoneOffset(ghoul2.mBoneCache->header, boneNum);
}
