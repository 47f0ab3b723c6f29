// The skeletal instance API, second part: queries, per-model values,
// attachment words and bolt matrices.
#include <cmath>

#include "models/m2_api.h"
#include "models/m2_bonecache.h"
#include "models/m2_instance.h"

// Answers questions about a skeletal instance, changes per-model values, packs attachment words
// and works out where a bolt sits in the world. Models are looked up by index through M2_ModelAt,
// and a null result becomes a failure value or a silent return. Functions that follow currentModel
// or aHeader call M2_SetupModelPointers first. Bolt indexes come from M2API_AddBolt or
// M2API_AddBoltSurfNum and point into a model's mBltlist, so the attach and matrix functions check
// their range before use. M2API_GetBoltMatrix also relies on M2_Globals(), which holds the world
// matrix and a one-shot switch for the axis convention.
kboolean M2API_IsMorrow2InfovValid(CMorrow2Info_v &ghoul2) { return ghoul2.IsValid() ? ktrue : kfalse; }

int M2API_Morrow2Size(CMorrow2Info_v &ghoul2) { return ghoul2.size(); }

// A slot whose mModelindex is -1 does not count as a model, so an instance of non-zero size can
// still answer kfalse.
kboolean M2API_HaveWeMorrow2Models(CMorrow2Info_v &ghoul2) {
    for (int i = 0; i < ghoul2.size(); i++)
        if (ghoul2[i].mModelindex != -1) return ktrue;
    return kfalse;
}

kboolean M2API_HasMorrow2ModelOnIndex(CMorrow2Info_v **ghlInfo, int modelIndex) {
    // ghlInfo itself must be non-null; only the instance pointer it refers to may be null.
    if (!*ghlInfo) return kfalse;
    CMorrow2Info *m = M2_ModelAt(**ghlInfo, modelIndex);
    return m && m->mModelindex != -1 ? ktrue : kfalse;
}

// Mended: null for an invalid id or an index outside the instance.
char *M2API_GetModelName(CMorrow2Info_v &ghoul2, int modelIndex) {
    CMorrow2Info *m = M2_ModelAt(ghoul2, modelIndex);
    return m ? m->mFileName : nullptr;
}

char *M2API_GetMRAName(CMorrow2Info_v &ghoul2, int modelIndex) {
    if (!M2_SetupModelPointers(ghoul2)) return nullptr;
    CMorrow2Info *m = M2_ModelAt(ghoul2, modelIndex);
    // The setup call above answers for the instance as a whole, so this model's own mValid is
    // checked before currentModel is followed.
    if (!m || !m->mValid) return nullptr;
    // The result points into the mesh image and is not a copy, so it lasts only as long as that
    // image does.
    return (char *)m->currentModel->mdxm + MDXM_OFS_ANIMNAME;
}

kboolean M2API_GetAnimFileName(CMorrow2Info *ghlInfo, char **filename) {
    if (!M2_SetupModelPointers(ghlInfo) || !ghlInfo->mFileName[0]) return kfalse;
    // The mesh record is found again by registering the stored file name, not taken from
    // currentModel. On every failure *filename is left untouched.
    model_s *mod = R_GetModelByHandle(RE_RegisterServerModel(ghlInfo->mFileName));
    if (mod->type != MOD_MDXM || !mod->mdxm) return kfalse;
    *filename = (char *)mod->mdxm + MDXM_OFS_ANIMNAME;
    return ktrue;
}

// Mended: null unless the handle names a registered mesh.
char *M2API_GetAnimFileNameIndex(int modelHandle) {
    model_s *mod = R_GetModelByHandle(modelHandle);
    if (mod->type != MOD_MDXM || !mod->mdxm) return nullptr;
    return (char *)mod->mdxm + MDXM_OFS_ANIMNAME;
}

int M2API_PrecacheMorrow2Model(const char *fileName) { return RE_RegisterServerModel(fileName); }

kboolean M2API_SetMorrow2ModelFlags(CMorrow2Info *ghlInfo, int flags) {
    if (!M2_SetupModelPointers(ghlInfo)) return kfalse;
    // The new-origin bit belongs to M2API_SetNewOrigin: it is masked out of the caller's flags and
    // carried over from the old value. Without this, a caller writing plain flags would silently
    // switch the new origin off.
    ghlInfo->mFlags = ((uint32_t)flags & ~(uint32_t)M2MODELFLAG_NEWORIGIN) | (ghlInfo->mFlags & M2MODELFLAG_NEWORIGIN);
    return ktrue;
}

int M2API_GetMorrow2ModelFlags(CMorrow2Info *ghlInfo) {
    if (!M2_SetupModelPointers(ghlInfo)) return 0;
    // Hides the bit that the setter refuses to change, so a value read here can be written back
    // without side effects.
    return (int)(ghlInfo->mFlags & ~(uint32_t)M2MODELFLAG_NEWORIGIN);
}

kboolean M2API_SetLodBias(CMorrow2Info *ghlInfo, int lodBias) {
    if (!ghlInfo) return kfalse;
    ghlInfo->mLodBias = lodBias;
    return ktrue;
}

kboolean M2API_SetShader(CMorrow2Info *ghlInfo, int customShader) {
    if (!ghlInfo) return kfalse;
    ghlInfo->mCustomShader = customShader;
    return ktrue;
}

// Mended: nothing unless the instance is valid and has a model.
void M2API_AbsurdSmoothing(CMorrow2Info_v &ghoul2, kboolean status) {
    // Only model 0 gets the flag; further models of the instance keep theirs.
    CMorrow2Info *m = M2_ModelAt(ghoul2, 0);
    if (!m) return;
    if (status)
        m->mFlags |= M2MODELFLAG_KEEPVERTS;
    else
        m->mFlags &= ~(uint32_t)M2MODELFLAG_KEEPVERTS;
}

// Console listings of a model's surfaces and skeleton bones; a non-zero
// r_verbose (when an operator has set it) adds each entry's descendants.
static void ListDescendants(const byte *image, int numChildrenAt, int childrenAt) {
    if (!ri->Cvar_VariableIntegerValue("r_verbose")) return;
    int n = Mdx_I32(image, numChildrenAt);
    ri->Printf(PRINT_ALL, "Num Descendants %i\n", n);
    // Child indexes are consecutive 4-byte integers, so child 2 is read at childrenAt + 8.
    for (int c = 0; c < n; c++) ri->Printf(PRINT_ALL, "Descendant %i\n", Mdx_I32(image, childrenAt + 4 * c));
}

void M2API_ListSurfaces(CMorrow2Info *ghlInfo) {
    if (!M2_SetupModelPointers(ghlInfo)) return;
    const byte *mdxm = ghlInfo->currentModel->mdxm;
    int numSurfaces = Mdx_I32(mdxm, MDXM_OFS_NUMSURFACES);
    for (int i = 0; i < numSurfaces; i++) {
        int ofs = Mdxm_HierarchyOffset(mdxm, i);
        // The name is the first field of a hierarchy entry, which is why ofs is used with no field
        // offset added.
        ri->Printf(PRINT_ALL, "Surface %i Name %s\n", i, (const char *)mdxm + ofs);
        ListDescendants(mdxm, ofs + MDXM_HIER_NUMCHILDREN, ofs + MDXM_HIER_CHILDREN);
    }
}

void M2API_ListBones(CMorrow2Info *ghlInfo, int) {
    if (!M2_SetupModelPointers(ghlInfo)) return;
    const byte *mdxa = ghlInfo->aHeader;
    int numBones = Mdx_I32(mdxa, MDXA_OFS_NUMBONES);
    for (int b = 0; b < numBones; b++) {
        int ofs = Mdxa_BoneOffset(mdxa, b);
        ri->Printf(PRINT_ALL, "Bone %i Name %s\n", b, (const char *)mdxa + ofs + MDXA_SKEL_NAME);
        // The base pose is three rows of four floats with the translation in the last column. Row
        // r therefore has it at byte 4 * (4 * r + 3), giving 12, 28 and 44.
        ri->Printf(PRINT_ALL, "X pos %f, Y pos %f, Z pos %f\n", Mdx_F32(mdxa, ofs + MDXA_SKEL_BASEPOSE + 12),
                   Mdx_F32(mdxa, ofs + MDXA_SKEL_BASEPOSE + 28), Mdx_F32(mdxa, ofs + MDXA_SKEL_BASEPOSE + 44));
        ListDescendants(mdxa, ofs + MDXA_SKEL_NUMCHILDREN, ofs + MDXA_SKEL_CHILDREN);
    }
}

kboolean M2API_AttachM2Model(CMorrow2Info_v &ghoul2From, int modelFrom, CMorrow2Info_v &ghoul2To, int toBoltIndex,
                             int toModel) {
    if (toBoltIndex < 0 || !M2_SetupModelPointers(ghoul2From) || !M2_SetupModelPointers(ghoul2To)) return kfalse;
    CMorrow2Info *from = M2_ModelAt(ghoul2From, modelFrom);
    CMorrow2Info *to = M2_ModelAt(ghoul2To, toModel);
    // Both instances were set up above, but the target bolt must also exist already: attaching
    // never creates one.
    if (!from || !to || toBoltIndex >= (int)to->mBltlist.size()) return kfalse;
    const boltInfo_t &bolt = to->mBltlist[(size_t)toBoltIndex];
    // A removed bolt in the middle of the list stays as an entry with both numbers -1, so passing
    // the range check does not prove that it is in use.
    if (bolt.boneNumber == -1 && bolt.surfaceNumber == -1) return kfalse;
    // The link lives on the attached model and names its target: bolt index in bits 0-9, model
    // index in bits 10-19. Model 1, bolt 5 gives 1 << 10 | 5 = 1029. Indexes above 1023 would lose
    // their high bits.
    from->mModelBoltLink = (int)(((uint32_t)toModel & 0x3FF) << 10 | ((uint32_t)toBoltIndex & 0x3FF));
    return ktrue;
}

kboolean M2API_DetachM2Model(CMorrow2Info *ghlInfo) {
    if (!M2_SetupModelPointers(ghlInfo)) return kfalse;
    // -1 stands for no link; zero would not do, because it is the valid word for model 0, bolt 0.
    ghlInfo->mModelBoltLink = -1;
    return ktrue;
}

void M2API_SetBoltInfo(CMorrow2Info_v &ghoul2, int modelIndex, int boltInfo) {
    CMorrow2Info *m = M2_ModelAt(ghoul2, modelIndex);
    // Stores the word as given, in the same field that M2API_AttachM2Model fills, with no check
    // that the bolt exists.
    if (m) m->mModelBoltLink = boltInfo;
}

kboolean M2API_AttachEnt(int *boltInfo, CMorrow2Info_v &ghoul2, int modelIndex, int toBoltIndex, int entNum,
                         int toModelNum) {
    CMorrow2Info *m = M2_ModelAt(ghoul2, modelIndex);
    if (!boltInfo || !m || !M2_SetupModelPointers(m)) return kfalse;
    // The bolt is checked against model modelIndex, while toModelNum and entNum go into the word
    // as passed. The layout is that of the model link with the entity number from bit 20 up: bolt
    // 5, model 1, entity 3 gives 3145728 + 1024 + 5 = 3146757. Nothing is stored in the model
    // itself.
    if (toBoltIndex < 0 || toBoltIndex >= (int)m->mBltlist.size()) return kfalse;
    const boltInfo_t &bolt = m->mBltlist[(size_t)toBoltIndex];
    if (bolt.boneNumber == -1 && bolt.surfaceNumber == -1) return kfalse;
    *boltInfo = (int)(((uint32_t)toBoltIndex & 0x3FF) | ((uint32_t)toModelNum & 0x3FF) << 10 |
                      (uint32_t)entNum << 20);
    return ktrue;
}

kboolean M2API_SetNewOrigin(CMorrow2Info_v &ghoul2, int boltIndex) {
    CMorrow2Info *m = M2_ModelAt(ghoul2, 0);
    if (!m || !M2_SetupModelPointers(m)) return kfalse;
    if (boltIndex < 0) {
        char modelName[MAX_KPATH];
        const model_s *mod = m->currentModel;
        K_strncpyz(modelName, mod && mod->name[0] ? mod->name : "None?!", sizeof(modelName));
        ri->Error(ERROR_DROP, "Bad boltindex (%i) trying to SetNewOrigin (naughty naughty!)\nModel %s\n", boltIndex,
                  modelName);
    }
    m->mNewOrigin = boltIndex;
    // The index and the flag go together: this bit marks mNewOrigin as set, and
    // M2API_SetMorrow2ModelFlags preserves it afterwards.
    m->mFlags |= M2MODELFLAG_NEWORIGIN;
    return ktrue;
}

void M2API_GiveMeVectorFromMatrix(mdxaBone_s *boltMatrix, int flags, vec3_t vec) {
    static const int column[7] = {3, 0, 2, 1, 0, 2, 1};
    // The range check guards the column table. A value outside it leaves vec unchanged, so the
    // caller cannot rely on it having been written.
    if (flags < ORIENT_ORIGIN || flags > ORIENT_NEGATIVE_Y) return;
    float sign = flags >= ORIENT_NEGATIVE_X ? -1.0f : 1.0f;
    // Reads one column down the three rows. Column 3 is the translation, used for the origin; the
    // others are axes, negated from ORIENT_NEGATIVE_X upwards.
    for (int r = 0; r < 3; r++) vec[r] = sign * boltMatrix->matrix[r][column[flags]];
}

kboolean M2API_GetBoltMatrix(CMorrow2Info_v &ghoul2, int modelIndex, int boltIndex, mdxaBone_s *matrix,
                             const vec3_t angles, const vec3_t position, int, int *, vec3_t scale) {
    // This must come first, because the failure path below also uses the world matrix.
    M2_GenerateWorldMatrix(angles, position);
    CMorrow2Info *m = matrix && M2_SetupModelPointers(ghoul2) ? M2_ModelAt(ghoul2, modelIndex) : nullptr;
    if (!m || boltIndex < 0 || boltIndex >= (int)m->mBltlist.size()) {
        // A caller that ignores the result still gets a usable matrix: the world placement of the
        // entity, with no bolt offset. With a null matrix nothing is written.
        if (matrix) Multiply_3x4Matrix(matrix, &M2_Globals().worldMatrix, &identityMatrix);
        return kfalse;
    }
    static const vec3_t noScale = {0, 0, 0};
    // A zero component means that the axis is not scaled, so a null scale and an all-zero one
    // behave alike.
    const float *s = scale ? scale : noScale;
    int time = M2API_GetTime(0);
    // The skeleton is rebuilt only when M2_NeedsRecalc asks for it at the current API time; the
    // frame number passed by the caller is ignored.
    if (M2_NeedsRecalc(m, time)) M2_ConstructMorrowSkeleton(ghoul2, time, true, s);
    mdxaBone_s local;
    M2_GetBoltMatrixLow(*m, boltIndex, s, local);
    for (int r = 0; r < 3; r++)
        if (s[r] != 0.0f) local.matrix[r][3] *= s[r];
    for (int r = 0; r < 3; r++) {
        float len = sqrtf(local.matrix[r][0] * local.matrix[r][0] + local.matrix[r][1] * local.matrix[r][1] +
                          local.matrix[r][2] * local.matrix[r][2]);
        // A row of zeros stays as it is, which avoids dividing by zero.
        if (len > 0.0f)
            for (int c = 0; c < 3; c++) local.matrix[r][c] /= len;
    }
    Multiply_3x4Matrix(matrix, &M2_Globals().worldMatrix, &local);
    // The switch works for one successful call: it is cleared here, and that call returns without
    // the axis swap below.
    if (M2_Globals().gM2_GBMUseSPMethod) {
        M2_Globals().gM2_GBMUseSPMethod = 0;
        return ktrue;
    }
    // Turns the first two columns by a quarter: a row starting 0.6, 0.8 becomes -0.8, 0.6. The old
    // first value is saved because it is overwritten before it is needed, and the translation
    // column is not touched.
    for (int r = 0; r < 3; r++) {
        float x = matrix->matrix[r][0];
        matrix->matrix[r][0] = -matrix->matrix[r][1];
        matrix->matrix[r][1] = x;
    }
    return ktrue;
}

// Offered; nothing calls it.
kboolean M2API_GetBoltMatrix_SPMethod(CMorrow2Info_v &ghoul2, int modelIndex, int boltIndex, mdxaBone_s *matrix,
                                      const vec3_t angles, const vec3_t position, int frameNum, int *,
                                      vec3_t scale) {
    CMorrow2Info *m = M2_ModelAt(ghoul2, modelIndex);
    if (!matrix || !m || boltIndex < 0 || boltIndex >= (int)m->mBltlist.size()) return kfalse;
    static const vec3_t noScale = {0, 0, 0};
    const float *s = scale ? scale : noScale;
    if (!M2_Globals().gM2_GBMNoReconstruct) M2_ConstructMorrowSkeleton(ghoul2, frameNum, true, s);
    M2_Globals().gM2_GBMNoReconstruct = 0;
    mdxaBone_s local = m->mBltlist[(size_t)boltIndex].boltMatrix;
    if (s[0] || s[1] || s[2])
        for (int r = 0; r < 3; r++)
            if (s[r] != 0.0f) local.matrix[r][3] *= s[r];
    M2_GenerateWorldMatrix(angles, position);
    for (int r = 0; r < 3; r++) {
        float len = sqrtf(local.matrix[r][0] * local.matrix[r][0] + local.matrix[r][1] * local.matrix[r][1] +
                          local.matrix[r][2] * local.matrix[r][2]);
        if (len > 0.0f)
            for (int c = 0; c < 3; c++) local.matrix[r][c] /= len;
    }
    Multiply_3x4Matrix(matrix, &M2_Globals().worldMatrix, &local);
    return ktrue;
}

int M2API_AddBolt(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName) {
    CMorrow2Info *m = M2_ModelAt(ghoul2, modelIndex);
    if (!m || !M2_SetupModelPointers(m)) return -1;
    // The name is tried as a surface first and as a bone second. Adding the same one again returns
    // the same index with a higher use count, so each add needs its own M2API_RemoveBolt.
    return M2_Add_Bolt(m, m->mBltlist, m->mSlist, boneName);
}

int M2API_AddBoltSurfNum(CMorrow2Info *ghlInfo, int surfIndex) {
    if (!M2_SetupModelPointers(ghlInfo)) return -1;
    // surfIndex is a slot in this model's mSlist, not a surface number of the mesh.
    return M2_Add_Bolt_Surf_Num(ghlInfo, ghlInfo->mBltlist, ghlInfo->mSlist, surfIndex);
}

kboolean M2API_RemoveBolt(CMorrow2Info *ghlInfo, int index) {
    if (!M2_SetupModelPointers(ghlInfo)) return kfalse;
    // ktrue also covers the case where other users remain and the bolt stays. When the last user
    // goes, free entries at the end are trimmed and the list can shrink.
    return M2_Remove_Bolt(ghlInfo->mBltlist, index);
}
