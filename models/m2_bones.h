// Bone override operations (m2_bones.cpp); the skeleton is given as its
// checked MRA image.
#pragma once

#include "models/m2_instance.h"

int M2_Find_Bone(const byte *mdxa, std::vector<boneInfo_t> &blist, const char *boneName);
// The frame clamps of the animation entry points: a start outside 0..99999
// becomes 0, an end outside 1..99999 becomes 1.
inline int M2_ClampStartFrame(int start) { return start >= 0 && start <= 99999 ? start : 0; }
inline int M2_ClampEndFrame(int end) { return end >= 1 && end <= 99999 ? end : 1; }
// The skeleton's bone of that name (case folded), or -1.
int M2_Find_Skeleton_Bone(const byte *mdxa, const char *boneName);
// The animation start time that makes setFrame play at currentTime (-1.0:
// the current time; rate 0 also gives the current time).
int M2_SetFrameStartTime(int currentTime, float setFrame, int startFrame, float animSpeed);
int M2_Find_Bone_In_List(std::vector<boneInfo_t> &blist, int boneNum);
int M2_Add_Bone(const byte *mdxa, std::vector<boneInfo_t> &blist, const char *boneName);
kboolean M2_Remove_Bone_Index(std::vector<boneInfo_t> &blist, int index);
kboolean M2_Remove_Bone(CMorrow2Info *ghlInfo, std::vector<boneInfo_t> &blist, const char *boneName);
void M2_RemoveRedundantBoneOverrides(std::vector<boneInfo_t> &blist, const int *activeBones, int numBones);
kboolean M2_Stop_Bone_Index(std::vector<boneInfo_t> &blist, int index, uint32_t flags);
kboolean M2_Stop_Bone_Anim_Index(std::vector<boneInfo_t> &blist, int index);
kboolean M2_Stop_Bone_Angles_Index(std::vector<boneInfo_t> &blist, int index);
kboolean M2_Stop_Bone_Anim(const byte *mdxa, std::vector<boneInfo_t> &blist, const char *boneName);
kboolean M2_Stop_Bone_Angles(const byte *mdxa, std::vector<boneInfo_t> &blist, const char *boneName);
void M2_Generate_Matrix(const byte *mdxa, std::vector<boneInfo_t> &blist, int index, const float *angles, int flags,
                        int yaw, int pitch, int roll);
kboolean M2_Set_Bone_Angles_Index(std::vector<boneInfo_t> &blist, int index, const float *angles, int flags, int yaw,
                                  int pitch, int roll, int modelList, int modelIndex, int blendTime, int currentTime);
kboolean M2_Set_Bone_Angles(CMorrow2Info *ghlInfo, std::vector<boneInfo_t> &blist, const char *boneName,
                            const float *angles, int flags, int up, int left, int forward, int blendTime,
                            int currentTime);
kboolean M2_Set_Bone_Angles_Matrix_Index(std::vector<boneInfo_t> &blist, int index, const mdxaBone_s &matrix,
                                         int flags, int blendTime, int currentTime);
kboolean M2_Set_Bone_Angles_Matrix(const char *fileName, std::vector<boneInfo_t> &blist, const char *boneName,
                                   const mdxaBone_s &matrix, int flags, int meshHandle);
kboolean M2_Set_Bone_Anim_Index(std::vector<boneInfo_t> &blist, int index, int startFrame, int endFrame, int flags,
                                float animSpeed, int currentTime, float setFrame, int blendTime, int numFrames);
kboolean M2_Set_Bone_Anim(CMorrow2Info *ghlInfo, std::vector<boneInfo_t> &blist, const char *boneName,
                          int startFrame, int endFrame, int flags, float animSpeed, int currentTime, float setFrame,
                          int blendTime);
kboolean M2_Get_Bone_Anim_Index(std::vector<boneInfo_t> &blist, int index, int currentTime, float *currentFrame,
                                int *startFrame, int *endFrame, int *flags, float *animSpeed, int numFrames);
kboolean M2_Get_Bone_Anim(CMorrow2Info *ghlInfo, std::vector<boneInfo_t> &blist, const char *boneName,
                          int currentTime, float *currentFrame, int *startFrame, int *endFrame, int *flags,
                          float *animSpeed);
kboolean M2_Get_Bone_Anim_Range(CMorrow2Info *ghlInfo, std::vector<boneInfo_t> &blist, const char *boneName,
                                int *startFrame, int *endFrame);
kboolean M2_IsPaused(const byte *mdxa, std::vector<boneInfo_t> &blist, const char *boneName);
// The end-of-animation rule of the clock over every running entry of model
// modelIndex at currentTime: one that has run out without loop or hold
// loses its animation bits and is freed unless an angle or ragdoll override
// remains (the changed-pose bit alone does not keep it); a
// looping one whose frame has passed the end frame has its start and set
// times moved forward by whole loops (never past currentTime). Offered, not
// called.
void M2_Animate_Bone_List(CMorrow2Info_v &ghoul2, int currentTime, int modelIndex);
kboolean M2_Pause_Bone_Anim(CMorrow2Info *ghlInfo, std::vector<boneInfo_t> &blist, const char *boneName,
                            int currentTime);

// ---- surface overrides (m2_surface_ops.cpp) ----
int M2_IsSurfaceOff(CMorrow2Info *ghlInfo, std::vector<surfaceInfo_t> &slist, const char *surfaceName);
int M2_IsSurfaceRendered(CMorrow2Info *ghlInfo, const char *surfaceName, std::vector<surfaceInfo_t> &slist);
kboolean M2_SetSurfaceOnOff(CMorrow2Info *ghlInfo, std::vector<surfaceInfo_t> &slist, const char *surfaceName,
                            int offFlags);
int M2_AddSurface(CMorrow2Info *ghlInfo, int surfaceNumber, int polyNumber, float barycentricI, float barycentricJ,
                  int lod);
kboolean M2_RemoveSurface(std::vector<surfaceInfo_t> &slist, int index);
void M2_SetSurfaceOnOffFromSkin(CMorrow2Info *ghlInfo, int renderSkin);
int M2_GetSurfaceIndex(CMorrow2Info *ghlInfo, const char *surfaceName);
int M2_GetParentSurface(CMorrow2Info *ghlInfo, int index);
kboolean M2_SetRootSurface(CMorrow2Info_v &ghoul2, int modelIndex, const char *surfaceName);
void M2_ConstructUsedBoneList(int surfaceNum, int *boneUsedList, std::vector<surfaceInfo_t> &slist,
                              const model_s *mesh, const byte *mdxa);
