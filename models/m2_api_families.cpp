// The skeletal API families for surfaces and bones: each entry point checks
// its arguments, revalidates the model, clears a frame stamp where the
// change needs it, and hands the work to its worker.
#include "models/m2_api.h"
#include "models/m2_bonecache.h"
#include "models/m2_bones.h"

namespace {

// An array and not a literal, because M2API_GetSurfaceName returns a plain char pointer, to which
// C++ does not convert a string literal.
char emptySurfaceName[1] = "";  // the shared empty text, never written

// Reads the record directly, so callers must have ruled out null first.
bool Ragdoll(const CMorrow2Info *m) { return (m->mFlags & M2MODELFLAG_RAGDOLL) != 0; }

// Values outside the range fall back to 0, not to the nearest limit: 100001 becomes 0, while
// 100000 is kept. Of the negative values just -1 passes through unchanged; -0.5 becomes 0.
float ClampSetFrame(float setFrame) {
    if (setFrame < 0.0f && setFrame != -1.0f) return 0.0f;
    if (setFrame > 100000.0f) return 0.0f;
    return setFrame;
}

// The revalidated model at index, or null.
CMorrow2Info *Validated(CMorrow2Info_v &ghoul2, int modelIndex) {
    // M2_ModelAt rejects an invalid handle and an index out of range. The setup then registers the
    // model again by file name and fails for a free slot, so a non-null result has a mesh in
    // currentModel and a skeleton in aHeader. It may also raise a drop error, if the model's size
    // has changed since the last check.
    CMorrow2Info *m = M2_ModelAt(ghoul2, modelIndex);
    return m && M2_SetupModelPointers(m) ? m : nullptr;
}

}  // namespace

kboolean M2API_SetSurfaceOnOff(CMorrow2Info_v &ghoul2, const char *surfaceName, int flags) {
    // There is no index argument: the change applies to model 0 of the instance, whatever else the
    // instance holds.
    CMorrow2Info *m = Validated(ghoul2, 0);
    if (!m) return kfalse;
    // Clearing the stamp keeps mesh work already done for this frame from being taken as current
    // after the surface change. It happens before the worker runs, so a failed change clears it
    // too.
    m->mMeshFrameNum = 0;
    return M2_SetSurfaceOnOff(m, m->mSlist, surfaceName, flags);
}

// Mended: revalidates before reading the mesh, as every other entry point does.
int M2API_GetSurfaceOnOff(CMorrow2Info *ghlInfo, const char *surfaceName) {
    if (!ghlInfo) return -1;
    // Unlike a null model, a failed setup answers 0 here.
    if (!M2_SetupModelPointers(ghlInfo)) return 0;
    return M2_IsSurfaceOff(ghlInfo, ghlInfo->mSlist, surfaceName);
}

int M2API_AddSurface(CMorrow2Info *ghlInfo, int surfaceNumber, int polyNumber, float barycentricI,
                     float barycentricJ, int lod) {
    // Null needs no test of its own in this and the other pointer entry points, because
    // M2_SetupModelPointers returns kfalse for it before touching the record.
    if (!M2_SetupModelPointers(ghlInfo)) return -1;
    ghlInfo->mMeshFrameNum = 0;
    return M2_AddSurface(ghlInfo, surfaceNumber, polyNumber, barycentricI, barycentricJ, lod);
}

kboolean M2API_RemoveSurface(CMorrow2Info *ghlInfo, int index) {
    if (!M2_SetupModelPointers(ghlInfo)) return kfalse;
    ghlInfo->mMeshFrameNum = 0;
    return M2_RemoveSurface(ghlInfo->mSlist, index);
}

int M2API_GetParentSurface(CMorrow2Info *ghlInfo, int index) {
    if (!M2_SetupModelPointers(ghlInfo)) return -1;
    return M2_GetParentSurface(ghlInfo, index);
}

int M2API_GetSurfaceRenderStatus(CMorrow2Info_v &ghoul2, int modelIndex, const char *surfaceName) {
    CMorrow2Info *m = Validated(ghoul2, modelIndex);
    if (!m) return -1;
    // A query changes nothing, so the frame stamp stays as it is.
    return M2_IsSurfaceRendered(m, surfaceName, m->mSlist);
}

char *M2API_GetSurfaceName(CMorrow2Info_v &ghoul2, int modelIndex, int surfNumber) {
    CMorrow2Info *m = Validated(ghoul2, modelIndex);
    if (!m) return emptySurfaceName;
    // Validated has already required a mesh record with data, so neither pointer can be null here.
    const byte *mdxm = m->currentModel->mdxm;
    // With 30 surfaces, 0 to 29 are looked up; 30 and -1 go on to the message below.
    if (surfNumber >= 0 && surfNumber < Mdx_I32(mdxm, MDXM_OFS_NUMSURFACES)) {
        // surf is a byte offset into the mesh image, not a surface number. The record found there
        // holds the index of its hierarchy entry, and the name stands at the start of that entry.
        int surf = M2_FindSurface(m->currentModel, surfNumber, 0);
        return (char *)mdxm + Mdxm_HierarchyOffset(mdxm, Mdx_I32(mdxm, surf + MDXM_SURF_INDEX));
    }
    // Printed for a bad number only; a model that fails validation returns the empty text
    // silently.
    Com_Printf("M2API_GetSurfaceName: You passed in an invalid surface number (%i) for model %s.\n", surfNumber,
               m->mFileName);
    return emptySurfaceName;
}

int M2API_GetSurfaceIndex(CMorrow2Info *ghlInfo, const char *surfaceName) {
    if (!M2_SetupModelPointers(ghlInfo)) return -1;
    return M2_GetSurfaceIndex(ghlInfo, surfaceName);
}

kboolean M2API_SetRootSurface(CMorrow2Info_v &ghoul2, int modelIndex, const char *surfaceName) {
    // This is the overload for the whole list: it refreshes each slot and succeeds if at least one
    // is usable. The worker gets the list and modelIndex, and not a single record.
    if (!M2_SetupModelPointers(ghoul2)) return kfalse;
    return M2_SetRootSurface(ghoul2, modelIndex, surfaceName);
}

kboolean M2API_SkinlessModel(CMorrow2Info_v &ghoul2, int modelIndex) {
    CMorrow2Info *m = Validated(ghoul2, modelIndex);
    if (!m || m->mModelindex == -1) return ktrue;
    const byte *mdxm = m->currentModel->mdxm;
    int numSurfaces = Mdx_I32(mdxm, MDXM_OFS_NUMSURFACES);
    int ofs = Mdx_I32(mdxm, MDXM_OFS_OFSSURFHIERARCHY);
    // Hierarchy entries differ in size, so the offset advances by the size of the entry just
    // tested and can't be computed from i. One non-empty shader name is enough to answer kfalse; a
    // mesh with no surfaces answers ktrue.
    for (int i = 0; i < numSurfaces; i++, ofs += Mdxm_HierarchyEntrySize(mdxm, ofs))
        if (mdxm[ofs + MDXM_HIER_SHADER]) return kfalse;
    return ktrue;
}

kboolean M2API_SetSkin(CMorrow2Info_v &ghoul2, int modelIndex, int customSkin, int renderSkin) {
    CMorrow2Info *m = M2_ModelAt(ghoul2, modelIndex);
    if (!m) return kfalse;
    // Stored as given, even when renderSkin is 0 and no surfaces are switched.
    m->mCustomSkin = customSkin;
    if (renderSkin) M2_SetSurfaceOnOffFromSkin(m, renderSkin);
    return ktrue;
}

kboolean M2API_SetBoneAnim(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName, int startFrame,
                           int endFrame, int flags, float animSpeed, int currentTime, float setFrame, int blendTime) {
    startFrame = M2_ClampStartFrame(startFrame);
    endFrame = M2_ClampEndFrame(endFrame);
    setFrame = ClampSetFrame(setFrame);
    CMorrow2Info *m = Validated(ghoul2, modelIndex);
    // The null test must stay first, since Ragdoll reads the record's flags.
    if (!m || Ragdoll(m)) return kfalse;
    // Makes the skeleton's stamp stale, as mMeshFrameNum is for surface changes, so that the pose
    // is not taken as done for this frame.
    m->mSkelFrameNum = 0;
    return M2_Set_Bone_Anim(m, m->mBlist, boneName, startFrame, endFrame, flags, animSpeed, currentTime, setFrame,
                            blendTime);
}

kboolean M2API_SetBoneAnimIndex(CMorrow2Info *ghlInfo, int index, int startFrame, int endFrame, int flags,
                                float animSpeed, int currentTime, float setFrame, int blendTime) {
    startFrame = M2_ClampStartFrame(startFrame);
    endFrame = M2_ClampEndFrame(endFrame);
    setFrame = ClampSetFrame(setFrame);
    // The order matters: setup turns away a null pointer before Ragdoll reads through it.
    if (!M2_SetupModelPointers(ghlInfo) || Ragdoll(ghlInfo)) return kfalse;
    ghlInfo->mSkelFrameNum = 0;
    // The worker by index gets just the bone list, so the skeleton's frame count is passed in.
    // Reading aHeader relies on the setup above, which leaves it null on failure.
    return M2_Set_Bone_Anim_Index(ghlInfo->mBlist, index, startFrame, endFrame, flags, animSpeed, currentTime,
                                  setFrame, blendTime, Mdx_I32(ghlInfo->aHeader, MDXA_OFS_NUMFRAMES));
}

kboolean M2API_GetBoneAnim(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName, int, float *currentFrame,
                           int *startFrame, int *endFrame, int *flags, float *animSpeed, int *) {
    CMorrow2Info *m = Validated(ghoul2, modelIndex);
    // Checked before the worker is called, so a refused call has written none of the outputs.
    if (!m || !currentFrame || !startFrame || !endFrame || !flags || !animSpeed) return kfalse;
    return M2_Get_Bone_Anim(m, m->mBlist, boneName, M2API_GetTime(0), currentFrame, startFrame, endFrame, flags,
                            animSpeed);
}

kboolean M2API_GetAnimRange(CMorrow2Info *ghlInfo, const char *boneName, int *startFrame, int *endFrame) {
    if (!M2_SetupModelPointers(ghlInfo)) return kfalse;
    return M2_Get_Bone_Anim_Range(ghlInfo, ghlInfo->mBlist, boneName, startFrame, endFrame);
}

kboolean M2API_PauseBoneAnim(CMorrow2Info *ghlInfo, const char *boneName, int currentTime) {
    if (!M2_SetupModelPointers(ghlInfo)) return kfalse;
    return M2_Pause_Bone_Anim(ghlInfo, ghlInfo->mBlist, boneName, currentTime);
}

kboolean M2API_IsPaused(CMorrow2Info *ghlInfo, const char *boneName) {
    if (!M2_SetupModelPointers(ghlInfo)) return kfalse;
    return M2_IsPaused(ghlInfo->aHeader, ghlInfo->mBlist, boneName);
}

kboolean M2API_StopBoneAnim(CMorrow2Info *ghlInfo, const char *boneName) {
    if (!M2_SetupModelPointers(ghlInfo)) return kfalse;
    // The worker by name needs the skeleton header besides the bone list; the one by index below
    // works on the list alone.
    return M2_Stop_Bone_Anim(ghlInfo->aHeader, ghlInfo->mBlist, boneName);
}

kboolean M2API_StopBoneAnimIndex(CMorrow2Info *ghlInfo, int index) {
    if (!M2_SetupModelPointers(ghlInfo)) return kfalse;
    return M2_Stop_Bone_Anim_Index(ghlInfo->mBlist, index);
}

kboolean M2API_SetBoneAngles(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName, const vec3_t angles,
                             int flags, int up, int left, int forward, int *, int blendTime, int currentTime) {
    CMorrow2Info *m = Validated(ghoul2, modelIndex);
    if (!m || !angles || Ragdoll(m)) return kfalse;
    m->mSkelFrameNum = 0;
    return M2_Set_Bone_Angles(m, m->mBlist, boneName, angles, flags, up, left, forward, blendTime, currentTime);
}

kboolean M2API_SetBoneAnglesIndex(CMorrow2Info *ghlInfo, int index, const vec3_t angles, int flags, int up, int left,
                                  int forward, int *, int blendTime, int currentTime) {
    // angles is an array parameter and so a pointer, which can be null; the matrix versions take a
    // reference and have no such test.
    if (!angles || !M2_SetupModelPointers(ghlInfo) || Ragdoll(ghlInfo)) return kfalse;
    ghlInfo->mSkelFrameNum = 0;
    return M2_Set_Bone_Angles_Index(ghlInfo->mBlist, index, angles, flags, up, left, forward, 0, 0, blendTime,
                                    currentTime);
}

kboolean M2API_SetBoneAnglesMatrix(CMorrow2Info *ghlInfo, const char *boneName, const mdxaBone_s &matrix, int flags,
                                   int *, int, int) {
    if (!M2_SetupModelPointers(ghlInfo)) return kfalse;
    ghlInfo->mSkelFrameNum = 0;
    // The file name and model handle go along with the bone list, as this worker does not receive
    // the record itself.
    return M2_Set_Bone_Angles_Matrix(ghlInfo->mFileName, ghlInfo->mBlist, boneName, matrix, flags, ghlInfo->mModel);
}

kboolean M2API_SetBoneAnglesMatrixIndex(CMorrow2Info *ghlInfo, int index, const mdxaBone_s &matrix, int flags, int *,
                                        int blendTime, int currentTime) {
    if (!M2_SetupModelPointers(ghlInfo)) return kfalse;
    ghlInfo->mSkelFrameNum = 0;
    return M2_Set_Bone_Angles_Matrix_Index(ghlInfo->mBlist, index, matrix, flags, blendTime, currentTime);
}

kboolean M2API_StopBoneAngles(CMorrow2Info *ghlInfo, const char *boneName) {
    if (!M2_SetupModelPointers(ghlInfo)) return kfalse;
    // Cleared whether or not the worker then finds angles to stop.
    ghlInfo->mSkelFrameNum = 0;
    return M2_Stop_Bone_Angles(ghlInfo->aHeader, ghlInfo->mBlist, boneName);
}

kboolean M2API_StopBoneAnglesIndex(CMorrow2Info *ghlInfo, int index) {
    if (!M2_SetupModelPointers(ghlInfo)) return kfalse;
    ghlInfo->mSkelFrameNum = 0;
    return M2_Stop_Bone_Angles_Index(ghlInfo->mBlist, index);
}

kboolean M2API_RemoveBone(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName) {
    CMorrow2Info *m = Validated(ghoul2, modelIndex);
    if (!m) return kfalse;
    m->mSkelFrameNum = 0;
    return M2_Remove_Bone(m, m->mBlist, boneName);
}

int M2API_GetBoneIndex(CMorrow2Info *ghlInfo, const char *boneName) {
    if (!M2_SetupModelPointers(ghlInfo)) return -1;
    return M2_Find_Bone(ghlInfo->aHeader, ghlInfo->mBlist, boneName);
}

kboolean M2API_DoesBoneExist(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName) {
    CMorrow2Info *m = Validated(ghoul2, modelIndex);
    if (!m || !boneName) return kfalse;
    // Searches the skeleton's own bones and not mBlist, so a bone is found even if nothing has
    // been set on it.
    int numBones = Mdx_I32(m->aHeader, MDXA_OFS_NUMBONES);
    // Each bone is reached through its offset, not by a fixed stride. The comparison ignores case,
    // so "Pelvis" matches "pelvis".
    for (int b = 0; b < numBones; b++)
        if (!K_stricmp((const char *)m->aHeader + Mdxa_BoneOffset(m->aHeader, b) + MDXA_SKEL_NAME, boneName))
            return ktrue;
    return kfalse;
}
