// Stand-ins for the skeletal entry points whose subsystems are not built
// yet (bone overrides, surfaces, collision, gore, save buffers, IK and
// ragdoll): each keeps its slot's type and returns its entry point's failure
// value (for the save-buffer entry, no buffer).
#include <cstring>

#include "models/tr_local.h"

namespace {

char emptyText[1] = "";  // the shared empty text of name queries

}  // namespace

void M2API_FillStandIns(refapi_s &re) {
    using V = CMorrow2Info_v;
    using M = CMorrow2Info;
    re.M2API_AddSurface = [](M *, int, int, float, float, int) { return -1; };
    re.M2API_AnimateM2ModelsRag = [](V &, int, CRagDollUpdateParams *) {};
    re.M2API_CollisionDetect = [](CollisionRecord_s *, V *, const vec3_t, const vec3_t, int, int, vec3_t, vec3_t,
                                  vec3_t, IHeapAllocator *, int, int, float) {};
    re.M2API_CollisionDetectCache = [](CollisionRecord_s *, V *, const vec3_t, const vec3_t, int, int, vec3_t,
                                       vec3_t, vec3_t, IHeapAllocator *, int, int, float) {};
    re.M2API_DoesBoneExist = [](V &, int, const char *) -> kboolean { return kfalse; };
    re.M2API_FreeSaveBuffer = [](char *) {};
    re.M2API_GetAnimRange = [](M *, const char *, int *, int *) -> kboolean { return kfalse; };
    re.M2API_GetBoneAnim = [](V &, int, const char *, int, float *, int *, int *, int *, float *, int *) -> kboolean {
        return kfalse;
    };
    re.M2API_GetBoneIndex = [](M *, const char *) { return -1; };
    re.M2API_GetParentSurface = [](M *, int) { return -1; };
    re.M2API_GetSurfaceIndex = [](M *, const char *) { return -1; };
    re.M2API_GetSurfaceName = [](V &, int, int) { return emptyText; };
    re.M2API_GetSurfaceOnOff = [](M *, const char *) { return -1; };
    re.M2API_GetSurfaceRenderStatus = [](V &, int, const char *) { return -1; };
    re.M2API_IKMove = [](V &, int, sharedIKMoveParams_s *) -> kboolean { return kfalse; };
    re.M2API_IsPaused = [](M *, const char *) -> kboolean { return kfalse; };
    re.M2API_LoadMorrow2Models = [](V &, char *) {};
    re.M2API_PauseBoneAnim = [](M *, const char *, int) -> kboolean { return kfalse; };
    re.M2API_RagEffectorGoal = [](V &, const char *, vec3_t) -> kboolean { return kfalse; };
    re.M2API_RagEffectorKick = [](V &, const char *, vec3_t) -> kboolean { return kfalse; };
    re.M2API_RagForceSolve = [](V &, kboolean) -> kboolean { return kfalse; };
    re.M2API_RagPCJConstraint = [](V &, const char *, vec3_t, vec3_t) -> kboolean { return kfalse; };
    re.M2API_RagPCJGradientSpeed = [](V &, const char *, float) -> kboolean { return kfalse; };
    re.M2API_RemoveBone = [](V &, int, const char *) -> kboolean { return kfalse; };
    re.M2API_RemoveSurface = [](M *, int) -> kboolean { return kfalse; };
    re.M2API_ResetRagDoll = [](V &) {};
    re.M2API_SaveMorrow2Models = [](V &, char **buffer, int *size) -> kboolean {
        if (buffer) *buffer = nullptr;
        if (size) *size = 0;
        return kfalse;
    };
    re.M2API_SetBoneAngles = [](V &, int, const char *, const vec3_t, int, int, int, int, int *, int, int) -> kboolean {
        return kfalse;
    };
    re.M2API_SetBoneAnglesIndex = [](M *, int, const vec3_t, int, int, int, int, int *, int, int) -> kboolean { return kfalse; };
    re.M2API_SetBoneAnglesMatrix = [](M *, const char *, const mdxaBone_s &, int, int *, int, int) -> kboolean { return kfalse; };
    re.M2API_SetBoneAnglesMatrixIndex = [](M *, int, const mdxaBone_s &, int, int *, int, int) -> kboolean { return kfalse; };
    re.M2API_SetBoneAnim = [](V &, int, const char *, int, int, int, float, int, float, int) -> kboolean { return kfalse; };
    re.M2API_SetBoneAnimIndex = [](M *, int, int, int, int, float, int, float, int) -> kboolean { return kfalse; };
    re.M2API_SetBoneIKState = [](V &, int, const char *, int, sharedSetBoneIKStateParams_s *) -> kboolean { return kfalse; };
    re.M2API_SetRagDoll = [](V &, CRagDollParams *) {};
    re.M2API_SetRootSurface = [](V &, int, const char *) -> kboolean { return kfalse; };
    re.M2API_SetSurfaceOnOff = [](V &, const char *, int) -> kboolean { return kfalse; };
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
