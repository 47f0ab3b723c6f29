// Stand-ins for the skeletal entry points whose subsystems are not built
// yet: each keeps its slot's type and returns its entry point's failure
// value (for the two save-buffer entries, no buffer).
#include <cstring>

#include "models/tr_local.h"

namespace {

char emptyText[1] = "";  // the shared empty text of name queries

}  // namespace

void M2API_FillStandIns(refapi_s &re) {
    using V = CMorrow2Info_v;
    using M = CMorrow2Info;
    re.M2API_AddBolt = [](V &, int, const char *) { return -1; };
    re.M2API_AddBoltSurfNum = [](M *, int) { return -1; };
    re.M2API_AddSurface = [](M *, int, int, float, float, int) { return -1; };
    re.M2API_AnimateM2ModelsRag = [](V &, int, CRagDollUpdateParams *) {};
    re.M2API_AttachEnt = [](int *, V &, int, int, int, int) -> kboolean { return kfalse; };
    re.M2API_AttachM2Model = [](V &, int, V &, int, int) -> kboolean { return kfalse; };
    re.M2API_AttachInstanceToEntNum = [](V &, int, kboolean) {};
    re.M2API_AbsurdSmoothing = [](V &, kboolean) {};
    re.M2API_CleanEntAttachments = []() {};
    re.M2API_CleanMorrow2Models = [](V **) {};
    re.M2API_ClearAttachedInstance = [](int) {};
    re.M2API_CollisionDetect = [](CollisionRecord_s *, V *, const vec3_t, const vec3_t, int, int, vec3_t, vec3_t,
                                  vec3_t, IHeapAllocator *, int, int, float) {};
    re.M2API_CollisionDetectCache = [](CollisionRecord_s *, V *, const vec3_t, const vec3_t, int, int, vec3_t,
                                       vec3_t, vec3_t, IHeapAllocator *, int, int, float) {};
    re.M2API_CopyMorrow2Instance = [](V &, V &, int) { return -1; };
    re.M2API_CopySpecificM2Model = [](V &, int, V &, int) {};
    re.M2API_DetachM2Model = [](M *) -> kboolean { return kfalse; };
    re.M2API_DoesBoneExist = [](V &, int, const char *) -> kboolean { return kfalse; };
    re.M2API_DuplicateMorrow2Instance = [](V &, V **) {};
    re.M2API_FreeSaveBuffer = [](char *) {};
    re.M2API_GetAnimFileName = [](M *, char **) -> kboolean { return kfalse; };
    re.M2API_GetAnimFileNameIndex = [](int) { return emptyText; };
    re.M2API_GetAnimRange = [](M *, const char *, int *, int *) -> kboolean { return kfalse; };
    re.M2API_GetBoltMatrix = [](V &, int, int, mdxaBone_s *, const vec3_t, const vec3_t, int, int *, vec3_t) -> kboolean {
        return kfalse;
    };
    re.M2API_GetBoneAnim = [](V &, int, const char *, int, float *, int *, int *, int *, float *, int *) -> kboolean {
        return kfalse;
    };
    re.M2API_GetBoneIndex = [](M *, const char *) { return -1; };
    re.M2API_GetMorrow2ModelFlags = [](M *) { return 0; };
    re.M2API_GetMRAName = [](V &, int) -> char * { return nullptr; };
    re.M2API_GetModelName = [](V &, int) { return emptyText; };
    re.M2API_GetParentSurface = [](M *, int) { return -1; };
    re.M2API_GetRagBonePos = [](V &, const char *, vec3_t, vec3_t, vec3_t, vec3_t) -> kboolean { return kfalse; };
    re.M2API_GetSurfaceIndex = [](M *, const char *) { return -1; };
    re.M2API_GetSurfaceName = [](V &, int, int) { return emptyText; };
    re.M2API_GetSurfaceOnOff = [](M *, const char *) { return -1; };
    re.M2API_GetSurfaceRenderStatus = [](V &, int, const char *) { return -1; };
    re.M2API_GetTime = [](int) { return 0; };
    re.M2API_Morrow2Size = [](V &) { return 0; };
    re.M2API_GiveMeVectorFromMatrix = [](mdxaBone_s *, int, vec3_t) {};
    re.M2API_HasMorrow2ModelOnIndex = [](V **, int) -> kboolean { return kfalse; };
    re.M2API_HaveWeMorrow2Models = [](V &) -> kboolean { return kfalse; };
    re.M2API_IKMove = [](V &, int, sharedIKMoveParams_s *) -> kboolean { return kfalse; };
    re.M2API_InitMorrow2Model = [](V **, const char *, int, int, int, int, int) { return -1; };
    re.M2API_IsMorrow2InfovValid = [](V &) -> kboolean { return kfalse; };
    re.M2API_IsPaused = [](M *, const char *) -> kboolean { return kfalse; };
    re.M2API_ListBones = [](M *, int) {};
    re.M2API_ListSurfaces = [](M *) {};
    re.M2API_LoadMorrow2Models = [](V &, char *) {};
    re.M2API_LoadSaveCodeDestructMorrow2Info = [](V &) {};
    re.M2API_OverrideServerWithClientData = [](V &, int) -> kboolean { return kfalse; };
    re.M2API_PauseBoneAnim = [](M *, const char *, int) -> kboolean { return kfalse; };
    re.M2API_PrecacheMorrow2Model = [](const char *) { return 0; };
    re.M2API_RagEffectorGoal = [](V &, const char *, vec3_t) -> kboolean { return kfalse; };
    re.M2API_RagEffectorKick = [](V &, const char *, vec3_t) -> kboolean { return kfalse; };
    re.M2API_RagForceSolve = [](V &, kboolean) -> kboolean { return kfalse; };
    re.M2API_RagPCJConstraint = [](V &, const char *, vec3_t, vec3_t) -> kboolean { return kfalse; };
    re.M2API_RagPCJGradientSpeed = [](V &, const char *, float) -> kboolean { return kfalse; };
    re.M2API_RemoveBolt = [](M *, int) -> kboolean { return kfalse; };
    re.M2API_RemoveBone = [](V &, int, const char *) -> kboolean { return kfalse; };
    re.M2API_RemoveMorrow2Model = [](V **, int) -> kboolean { return kfalse; };
    re.M2API_RemoveMorrow2Models = [](V **) -> kboolean { return kfalse; };
    re.M2API_RemoveSurface = [](M *, int) -> kboolean { return kfalse; };
    re.M2API_ResetRagDoll = [](V &) {};
    re.M2API_SaveMorrow2Models = [](V &, char **buffer, int *size) -> kboolean {
        if (buffer) *buffer = nullptr;
        if (size) *size = 0;
        return kfalse;
    };
    re.M2API_SetBoltInfo = [](V &, int, int) {};
    re.M2API_SetBoneAngles = [](V &, int, const char *, const vec3_t, int, int, int, int, int *, int, int) -> kboolean {
        return kfalse;
    };
    re.M2API_SetBoneAnglesIndex = [](M *, int, const vec3_t, int, int, int, int, int *, int, int) -> kboolean { return kfalse; };
    re.M2API_SetBoneAnglesMatrix = [](M *, const char *, const mdxaBone_s &, int, int *, int, int) -> kboolean { return kfalse; };
    re.M2API_SetBoneAnglesMatrixIndex = [](M *, int, const mdxaBone_s &, int, int *, int, int) -> kboolean { return kfalse; };
    re.M2API_SetBoneAnim = [](V &, int, const char *, int, int, int, float, int, float, int) -> kboolean { return kfalse; };
    re.M2API_SetBoneAnimIndex = [](M *, int, int, int, int, float, int, float, int) -> kboolean { return kfalse; };
    re.M2API_SetBoneIKState = [](V &, int, const char *, int, sharedSetBoneIKStateParams_s *) -> kboolean { return kfalse; };
    re.M2API_SetMorrow2ModelFlags = [](M *, int) -> kboolean { return kfalse; };
    re.M2API_SetMorrow2ModelIndexes = [](V &, int *, int *) {};
    re.M2API_SetLodBias = [](M *, int) -> kboolean { return kfalse; };
    re.M2API_SetNewOrigin = [](V &, int) -> kboolean { return kfalse; };
    re.M2API_SetRagDoll = [](V &, CRagDollParams *) {};
    re.M2API_SetRootSurface = [](V &, int, const char *) -> kboolean { return kfalse; };
    re.M2API_SetShader = [](M *, int) -> kboolean { return kfalse; };
    re.M2API_SetSkin = [](V &, int, int, int) -> kboolean { return kfalse; };
    re.M2API_SetSurfaceOnOff = [](V &, const char *, int) -> kboolean { return kfalse; };
    re.M2API_SetTime = [](int, int) {};
    re.M2API_SkinlessModel = [](V &, int) -> kboolean { return ktrue; };
    re.M2API_StopBoneAngles = [](M *, const char *) -> kboolean { return kfalse; };
    re.M2API_StopBoneAnglesIndex = [](M *, int) -> kboolean { return kfalse; };
    re.M2API_StopBoneAnim = [](M *, const char *) -> kboolean { return kfalse; };
    re.M2API_StopBoneAnimIndex = [](M *, int) -> kboolean { return kfalse; };
    re.M2API_GetNumGoreMarks = [](V &, int) { return 0; };
    re.M2API_AddSkinGore = [](V &, SSkinGoreData_s &) {};
    re.M2API_ClearSkinGore = [](V &) {};
}

IHeapAllocator *M2_VertSpaceSingleton(void) { return nullptr; }
