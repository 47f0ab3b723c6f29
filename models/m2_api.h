// The skeletal entry points of the export table that instances, bolts and
// the bone cache serve.
#pragma once

#include "models/m2_instance.h"

// Fills the first slot whose mModelindex is -1, or appends one, and returns that slot's number;
// with slots 0 and 2 in use and 1 free, the new model gets 1. A null handle is allocated here. An
// empty name returns -1 before that, while a model that fails validation returns -1 with its slot
// marked free and the handle kept. modelIndex and modelFlags are ignored.
int M2API_InitMorrow2Model(CMorrow2Info_v **ghoul2Ptr, const char *fileName, int modelIndex, int customSkin,
                           int customShader, int modelFlags, int lodBias);
// Drops each model's gore set, then frees the list, deletes the handle and nulls the caller's
// pointer. A handle that is already null is left alone.
void M2API_CleanMorrow2Models(CMorrow2Info_v **ghoul2Ptr);
// Releases the gore sets and the list but not the handle object itself, which stays with the
// caller.
void M2API_LoadSaveCodeDestructMorrow2Info(CMorrow2Info_v &ghoul2);
// Returns kfalse and leaves the handle as it was when it is null, invalid or empty. On success the
// handle is deleted and the caller's pointer is null.
kboolean M2API_RemoveMorrow2Models(CMorrow2Info_v **ghlInfo);
// Frees one slot without renumbering the others; only free slots at the end are trimmed. With
// models 0, 1 and 2, removing 1 leaves three slots with a hole, and removing 2 after that shrinks
// the list to one. Removing the last model deletes the handle and nulls the pointer, so callers
// must not keep a copy of it.
kboolean M2API_RemoveMorrow2Model(CMorrow2Info_v **ghlInfo, int modelIndex);
// The return value is -1 on success as well as on refusal, so it tells nothing. The old instance
// of the target is deleted and a new id taken; the copy starts without bone cache or transformed
// vertices, and shares gore sets by adding a reference. modelIndex is ignored.
int M2API_CopyMorrow2Instance(CMorrow2Info_v &from, CMorrow2Info_v &to, int modelIndex);
// Does nothing unless *to is null. The handle is allocated before the copy is tried, so the caller
// owns one even when the source is refused.
void M2API_DuplicateMorrow2Instance(CMorrow2Info_v &from, CMorrow2Info_v **to);
// Grows the target list when modelTo lies past its end and replaces whatever record stood there.
// Copying a record onto itself only drops its bone cache and its transformed-vertex pointer.
void M2API_CopySpecificM2Model(CMorrow2Info_v &from, int modelFrom, CMorrow2Info_v &to, int modelTo);
kboolean M2API_IsMorrow2InfovValid(CMorrow2Info_v &ghoul2);
int M2API_Morrow2Size(CMorrow2Info_v &ghoul2);
kboolean M2API_HaveWeMorrow2Models(CMorrow2Info_v &ghoul2);
kboolean M2API_HasMorrow2ModelOnIndex(CMorrow2Info_v **ghlInfo, int modelIndex);
char *M2API_GetModelName(CMorrow2Info_v &ghoul2, int modelIndex);
char *M2API_GetMRAName(CMorrow2Info_v &ghoul2, int modelIndex);
kboolean M2API_GetAnimFileName(CMorrow2Info *ghlInfo, char **filename);
char *M2API_GetAnimFileNameIndex(int modelHandle);
int M2API_PrecacheMorrow2Model(const char *fileName);
kboolean M2API_SetMorrow2ModelFlags(CMorrow2Info *ghlInfo, int flags);
int M2API_GetMorrow2ModelFlags(CMorrow2Info *ghlInfo);
kboolean M2API_SetLodBias(CMorrow2Info *ghlInfo, int lodBias);
kboolean M2API_SetShader(CMorrow2Info *ghlInfo, int customShader);
kboolean M2API_SetSkin(CMorrow2Info_v &ghoul2, int modelIndex, int customSkin, int renderSkin);
void M2API_AbsurdSmoothing(CMorrow2Info_v &ghoul2, kboolean status);
void M2API_ListSurfaces(CMorrow2Info *ghlInfo);
void M2API_ListBones(CMorrow2Info *ghlInfo, int frame);
kboolean M2API_AttachM2Model(CMorrow2Info_v &ghoul2From, int modelFrom, CMorrow2Info_v &ghoul2To, int toBoltIndex,
                             int toModel);
kboolean M2API_DetachM2Model(CMorrow2Info *ghlInfo);
void M2API_SetBoltInfo(CMorrow2Info_v &ghoul2, int modelIndex, int boltInfo);
kboolean M2API_AttachEnt(int *boltInfo, CMorrow2Info_v &ghoul2, int modelIndex, int toBoltIndex, int entNum,
                         int toModelNum);
int M2API_AddBolt(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName);
int M2API_AddBoltSurfNum(CMorrow2Info *ghlInfo, int surfIndex);
kboolean M2API_RemoveBolt(CMorrow2Info *ghlInfo, int index);
kboolean M2API_SetNewOrigin(CMorrow2Info_v &ghoul2, int boltIndex);
void M2API_GiveMeVectorFromMatrix(mdxaBone_s *boltMatrix, int flags, vec3_t vec);
kboolean M2API_GetBoltMatrix(CMorrow2Info_v &ghoul2, int modelIndex, int boltIndex, mdxaBone_s *matrix,
                             const vec3_t angles, const vec3_t position, int frameNum, int *modelList,
                             vec3_t scale);
kboolean M2API_GetBoltMatrix_SPMethod(CMorrow2Info_v &ghoul2, int modelIndex, int boltIndex, mdxaBone_s *matrix,
                                      const vec3_t angles, const vec3_t position, int frameNum, int *modelList,
                                      vec3_t scale);

// ---- surface and bone families (m2_api_families.cpp) ----
kboolean M2API_SetSurfaceOnOff(CMorrow2Info_v &ghoul2, const char *surfaceName, int flags);
// A null model gives -1, but one that fails revalidation gives 0.
int M2API_GetSurfaceOnOff(CMorrow2Info *ghlInfo, const char *surfaceName);
int M2API_AddSurface(CMorrow2Info *ghlInfo, int surfaceNumber, int polyNumber, float barycentricI, float barycentricJ, int lod);
kboolean M2API_RemoveSurface(CMorrow2Info *ghlInfo, int index);
int M2API_GetParentSurface(CMorrow2Info *ghlInfo, int index);
int M2API_GetSurfaceRenderStatus(CMorrow2Info_v &ghoul2, int modelIndex, const char *surfaceName);
int M2API_GetSurfaceIndex(CMorrow2Info *ghlInfo, const char *surfaceName);
kboolean M2API_SetRootSurface(CMorrow2Info_v &ghoul2, int modelIndex, const char *surfaceName);
// Answers ktrue for a model that can't be validated, so ktrue alone does not prove that a mesh was
// looked at.
kboolean M2API_SkinlessModel(CMorrow2Info_v &ghoul2, int modelIndex);
kboolean M2API_SetSkin(CMorrow2Info_v &ghoul2, int modelIndex, int customSkin, int renderSkin);
// Refused while the model's ragdoll flag is set. Frame arguments are clamped rather than rejected,
// so kfalse never means that a frame was out of range by itself.
kboolean M2API_SetBoneAnim(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName, int startFrame, int endFrame, int flags, float animSpeed, int currentTime, float setFrame, int blendTime);
kboolean M2API_SetBoneAnimIndex(CMorrow2Info *ghlInfo, int index, int startFrame, int endFrame, int flags, float animSpeed, int currentTime, float setFrame, int blendTime);
// Current frame, start, end, flags and speed must all have somewhere to go; one null pointer among
// them refuses the call. The two unnamed arguments are ignored, and the time comes from
// M2API_GetTime, not from the caller.
kboolean M2API_GetBoneAnim(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName, int, float *currentFrame, int *startFrame, int *endFrame, int *flags, float *animSpeed, int *);
kboolean M2API_GetAnimRange(CMorrow2Info *ghlInfo, const char *boneName, int *startFrame, int *endFrame);
kboolean M2API_PauseBoneAnim(CMorrow2Info *ghlInfo, const char *boneName, int currentTime);
kboolean M2API_IsPaused(CMorrow2Info *ghlInfo, const char *boneName);
kboolean M2API_StopBoneAnim(CMorrow2Info *ghlInfo, const char *boneName);
kboolean M2API_StopBoneAnimIndex(CMorrow2Info *ghlInfo, int index);
kboolean M2API_SetBoneAngles(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName, const vec3_t angles, int flags, int up, int left, int forward, int *, int blendTime, int currentTime);
kboolean M2API_SetBoneAnglesIndex(CMorrow2Info *ghlInfo, int index, const vec3_t angles, int flags, int up, int left, int forward, int *, int blendTime, int currentTime);
// Takes no notice of its last two arguments, whereas the version by index below hands its blend
// time and current time on.
kboolean M2API_SetBoneAnglesMatrix(CMorrow2Info *ghlInfo, const char *boneName, const mdxaBone_s &matrix, int flags, int *, int, int);
kboolean M2API_SetBoneAnglesMatrixIndex(CMorrow2Info *ghlInfo, int index, const mdxaBone_s &matrix, int flags, int *, int blendTime, int currentTime);
kboolean M2API_StopBoneAngles(CMorrow2Info *ghlInfo, const char *boneName);
kboolean M2API_StopBoneAnglesIndex(CMorrow2Info *ghlInfo, int index);
kboolean M2API_RemoveBone(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName);
int M2API_GetBoneIndex(CMorrow2Info *ghlInfo, const char *boneName);
kboolean M2API_DoesBoneExist(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName);
// The text belongs to the loaded mesh or is a shared empty string. Callers must neither write to
// it nor free it, and should test for an empty first character, since null is not returned.
char *M2API_GetSurfaceName(CMorrow2Info_v &ghoul2, int modelIndex, int surfNumber);

// ---- save buffers (m2_save.cpp) ----
kboolean M2API_SaveMorrow2Models(CMorrow2Info_v &ghoul2, char **buffer, int *size);
void M2API_LoadMorrow2Models(CMorrow2Info_v &ghoul2, char *buffer);
void M2API_FreeSaveBuffer(char *buffer);
// For every bone override d of every model b of now in use: when next has a
// model b with an override d in use, now's override d (in use, with an angle
// flag) gets clientMatrix = overrideMatrix + (next's - own) x fraction;
// without such a partner clientMatrix = overrideMatrix. Offered, not called.
void M2_LerpAngles(CMorrow2Info_v &now, CMorrow2Info_v &next, float fraction);

// ---- skeletal collision (m2_collision.cpp) ----
void M2API_CollisionDetect(CollisionRecord_s *collRecMap, CMorrow2Info_v *morrow2, const vec3_t angles,
                           const vec3_t position, int frameNumber, int entNum, vec3_t rayStart, vec3_t rayEnd,
                           vec3_t scale, IHeapAllocator *heap, int traceFlags, int useLod, float fRadius);
void M2API_CollisionDetectCache(CollisionRecord_s *collRecMap, CMorrow2Info_v *morrow2, const vec3_t angles,
                                const vec3_t position, int frameNumber, int entNum, vec3_t rayStart, vec3_t rayEnd,
                                vec3_t scale, IHeapAllocator *heap, int traceFlags, int useLod, float fRadius);
