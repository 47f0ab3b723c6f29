// The export-table slots of the instance API.
#include "models/m2_api.h"
#include "models/m2_gore.h"

// Fills the instance part of the renderer's export table, so that callers reach the skeletal API
// through function slots in re. Most slots take the function of the same name, while a few take
// small lambdas that accept the arguments and do nothing or report kfalse. Only the slots named
// here are written; the rest of re keeps its contents, and no slot is called while the table is
// being filled.
void M2API_FillInstanceSlots(refapi_s &re) {
    re.M2API_AddBolt = M2API_AddBolt;
    re.M2API_AddBoltSurfNum = M2API_AddBoltSurfNum;
    re.M2API_RemoveBolt = M2API_RemoveBolt;
    re.M2API_AttachEnt = M2API_AttachEnt;
    re.M2API_AttachM2Model = M2API_AttachM2Model;
    // A callable that does nothing, so the slot can be invoked without a null test; the instance
    // is not recorded against the entity number.
    re.M2API_AttachInstanceToEntNum = [](CMorrow2Info_v &, int, kboolean) {};
    re.M2API_AbsurdSmoothing = M2API_AbsurdSmoothing;
    // With no attachments recorded by the slot above, there is nothing to clean up here.
    re.M2API_CleanEntAttachments = []() {};
    re.M2API_CleanMorrow2Models = M2API_CleanMorrow2Models;
    // Accepts any entity number and changes nothing.
    re.M2API_ClearAttachedInstance = [](int) {};
    re.M2API_CopyMorrow2Instance = M2API_CopyMorrow2Instance;
    re.M2API_CopySpecificM2Model = M2API_CopySpecificM2Model;
    re.M2API_DetachM2Model = M2API_DetachM2Model;
    re.M2API_DuplicateMorrow2Instance = M2API_DuplicateMorrow2Instance;
    re.M2API_GetAnimFileName = M2API_GetAnimFileName;
    re.M2API_GetAnimFileNameIndex = M2API_GetAnimFileNameIndex;
    re.M2API_GetBoltMatrix = M2API_GetBoltMatrix;
    re.M2API_GetMorrow2ModelFlags = M2API_GetMorrow2ModelFlags;
    re.M2API_GetMRAName = M2API_GetMRAName;
    re.M2API_GetModelName = M2API_GetModelName;
    // Always answers kfalse and writes none of the four vectors, so a caller must test the result
    // before reading them.
    re.M2API_GetRagBonePos = [](CMorrow2Info_v &, const char *, vec3_t, vec3_t, vec3_t, vec3_t) -> kboolean {
        return kfalse;
    };
    re.M2API_GetTime = M2API_GetTime;
    re.M2API_Morrow2Size = M2API_Morrow2Size;
    re.M2API_GiveMeVectorFromMatrix = M2API_GiveMeVectorFromMatrix;
    re.M2API_HasMorrow2ModelOnIndex = M2API_HasMorrow2ModelOnIndex;
    re.M2API_HaveWeMorrow2Models = M2API_HaveWeMorrow2Models;
    re.M2API_InitMorrow2Model = M2API_InitMorrow2Model;
    re.M2API_IsMorrow2InfovValid = M2API_IsMorrow2InfovValid;
    re.M2API_ListBones = M2API_ListBones;
    re.M2API_ListSurfaces = M2API_ListSurfaces;
    re.M2API_LoadSaveCodeDestructMorrow2Info = M2API_LoadSaveCodeDestructMorrow2Info;
    // kfalse tells the caller that no override took place; the instance is unchanged.
    re.M2API_OverrideServerWithClientData = [](CMorrow2Info_v &, int) -> kboolean { return kfalse; };
    re.M2API_PrecacheMorrow2Model = M2API_PrecacheMorrow2Model;
    re.M2API_RemoveMorrow2Model = M2API_RemoveMorrow2Model;
    re.M2API_RemoveMorrow2Models = M2API_RemoveMorrow2Models;
    re.M2API_SetBoltInfo = M2API_SetBoltInfo;
    re.M2API_SetMorrow2ModelFlags = M2API_SetMorrow2ModelFlags;
    // Both index arrays are ignored, so null pointers would do no harm here.
    re.M2API_SetMorrow2ModelIndexes = [](CMorrow2Info_v &, int *, int *) {};
    re.M2API_SetLodBias = M2API_SetLodBias;
    re.M2API_SetNewOrigin = M2API_SetNewOrigin;
    re.M2API_SetShader = M2API_SetShader;
    re.M2API_SetTime = M2API_SetTime;
    re.M2API_GetNumGoreMarks = M2API_GetNumGoreMarks;
    re.M2API_ClearSkinGore = M2API_ClearSkinGore;
    re.M2API_AddSkinGore = M2API_AddSkinGore;
}
