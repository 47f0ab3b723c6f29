// The skeletal instance API, first part: model-pointer revalidation, and
// creating, copying and removing instances and their models.
#include "common/vm.h"
#include "models/m2_api.h"
#include "models/m2_bonecache.h"
#include "models/m2_gore.h"
#include "models/m2_instance.h"

namespace {

const char *kModelChanged = "Morrow2 model was reloaded and has changed, map must be restarted.\n";

void ClearPointers(CMorrow2Info *ghlInfo) {
    ghlInfo->currentModel = nullptr;
    ghlInfo->currentModelSize = 0;
    ghlInfo->animModel = nullptr;
    ghlInfo->currentAnimModelSize = 0;
    ghlInfo->aHeader = nullptr;
}

void DeleteModelGore(CMorrow2Info &m) {
    if (m.mGoreSetTag) DeleteGoreSet(m.mGoreSetTag);
    m.mGoreSetTag = 0;
}

// The per-copy caches of a copied record.
void ResetCopy(CMorrow2Info &m) {
    m.mBoneCache = nullptr;
    m.mTransformedVertsArray = nullptr;
    m.mSkelFrameNum = 0;
    m.mMeshFrameNum = 0;
}

void ClearModel(CMorrow2Info &m) {
    DeleteModelGore(m);
    RemoveBoneCache(m.mBoneCache);
    m.mBoneCache = nullptr;
    m.mBlist.clear();
    m.mBltlist.clear();
    m.mSlist.clear();
    m.mModelindex = -1;
}

void TrimFreeModels(CMorrow2Info_v &ghoul2) {
    int keep = ghoul2.size();
    while (keep > 0 && ghoul2[keep - 1].mModelindex == -1) keep--;
    ghoul2.resize(keep);
}

void DestroyHandle(CMorrow2Info_v **ghlInfo) {
    (*ghlInfo)->free();
    delete *ghlInfo;
    *ghlInfo = nullptr;
}

}  // namespace

kboolean M2_ShouldRegisterServer(void) {
    vm_s *vm = ri->GetCurrentVM ? ri->GetCurrentVM() : nullptr;
    if (!vm || vm->slot != VM_GAME) return kfalse;
    bool client = ri->Cvar_VariableIntegerValue("cl_running") && ri->Com_TheHunkMarkHasBeenMade() &&
                  ShaderHashTableExists();
    return client ? kfalse : ktrue;
}

// Mended: only a mesh record (type 3) serves as mesh and only a skeleton
// record (type 4) as skeleton, so a model that failed its checks is never
// used. The full registration path is not built: both choices register on
// the server path.
kboolean M2_SetupModelPointers(CMorrow2Info *ghlInfo) {
    if (!ghlInfo) return kfalse;
    ghlInfo->mValid = false;
    if (ghlInfo->mModelindex != -1) {
        ghlInfo->mModel = RE_RegisterServerModel(ghlInfo->mFileName);
        ghlInfo->currentModel = R_GetModelByHandle(ghlInfo->mModel);
        const model_s *mesh = ghlInfo->currentModel;
        if (mesh && mesh->type == MOD_MDXM && mesh->mdxm) {
            int meshSize = Mdx_I32(mesh->mdxm, MDXM_OFS_OFSEND);
            if (ghlInfo->currentModelSize && ghlInfo->currentModelSize != meshSize) ri->Error(ERROR_DROP, "%s", kModelChanged);
            ghlInfo->currentModelSize = meshSize;
            ghlInfo->animModel = R_GetModelByHandle(Mdx_I32(mesh->mdxm, MDXM_OFS_ANIMINDEX));
            const model_s *anim = ghlInfo->animModel;
            if (anim && anim->type == MOD_MDXA && anim->mdxa) {
                ghlInfo->aHeader = anim->mdxa;
                int animSize = Mdx_I32(anim->mdxa, MDXA_OFS_OFSEND);
                if (ghlInfo->currentAnimModelSize && ghlInfo->currentAnimModelSize != animSize)
                    ri->Error(ERROR_DROP, "%s", kModelChanged);
                ghlInfo->currentAnimModelSize = animSize;
                ghlInfo->mValid = true;
                return ktrue;
            }
        }
    }
    ClearPointers(ghlInfo);
    return kfalse;
}

kboolean M2_TestModelPointers(CMorrow2Info *ghlInfo) { return M2_SetupModelPointers(ghlInfo); }

kboolean M2_SetupModelPointers(CMorrow2Info_v &ghoul2) {
    kboolean any = kfalse;
    for (int i = 0; i < ghoul2.size(); i++) {
        if (!ghoul2.IsValid()) break;
        if (M2_SetupModelPointers(&ghoul2[i])) any = ktrue;
    }
    return any;
}

CMorrow2Info *M2_ModelAt(CMorrow2Info_v &ghoul2, int modelIndex) {
    if (!ghoul2.IsValid() || modelIndex < 0 || modelIndex >= ghoul2.size()) return nullptr;
    return &ghoul2[modelIndex];
}

// Mended: a handle whose id is neither 0 nor valid (its instance was
// deleted) takes a new slot, instead of adding the model to the shared
// empty list of bad ids and losing it.
int M2API_InitMorrow2Model(CMorrow2Info_v **ghoul2Ptr, const char *fileName, int, int customSkin,
                           int customShader, int, int lodBias) {
    if (!fileName || !fileName[0]) return -1;
    if (!*ghoul2Ptr) *ghoul2Ptr = new CMorrow2Info_v;
    CMorrow2Info_v &ghoul2 = **ghoul2Ptr;
    if (ghoul2.mItem && !ghoul2.IsValid()) ghoul2.mItem = 0;
    int model = -1;
    if (ghoul2.IsValid())
        for (int i = 0; i < ghoul2.size(); i++)
            if (ghoul2[i].mModelindex == -1) {
                RemoveBoneCache(ghoul2[i].mBoneCache);
                ghoul2[i] = CMorrow2Info();
                model = i;
                break;
            }
    if (model == -1) {
        model = ghoul2.size();
        ghoul2.resize(model + 1);
    }
    CMorrow2Info &m = ghoul2[model];
    K_strncpyz(m.mFileName, fileName, sizeof(m.mFileName));
    m.mModelindex = model;
    if (M2_TestModelPointers(&m)) {
        M2_Init_Bone_List(m.mBlist, Mdx_I32(m.aHeader, MDXA_OFS_NUMBONES));
        M2_Init_Bolt_List(m.mBltlist);
        m.mCustomShader = customShader;
        m.mCustomSkin = customSkin;
        m.mLodBias = lodBias;
        m.mAnimFrameDefault = 0;
        m.mFlags = 0;
        m.mModelBoltLink = -1;
    } else {
        m.mFileName[0] = '\0';
        m.mModelindex = -1;
    }
    return m.mModelindex;
}

void M2API_CleanMorrow2Models(CMorrow2Info_v **ghoul2Ptr) {
    if (!*ghoul2Ptr) return;
    for (int i = 0; i < (*ghoul2Ptr)->size(); i++) DeleteModelGore((**ghoul2Ptr)[i]);
    DestroyHandle(ghoul2Ptr);
}

void M2API_LoadSaveCodeDestructMorrow2Info(CMorrow2Info_v &ghoul2) {
    for (int i = 0; i < ghoul2.size(); i++) DeleteModelGore(ghoul2[i]);
    ghoul2.free();
}

kboolean M2API_RemoveMorrow2Models(CMorrow2Info_v **ghlInfo) {
    if (!*ghlInfo || !(*ghlInfo)->IsValid() || !(*ghlInfo)->size()) return kfalse;
    CMorrow2Info_v &ghoul2 = **ghlInfo;
    for (int i = 0; i < ghoul2.size(); i++)
        if (ghoul2[i].mModelindex != -1) ClearModel(ghoul2[i]);
    DestroyHandle(ghlInfo);
    return ktrue;
}

kboolean M2API_RemoveMorrow2Model(CMorrow2Info_v **ghlInfo, int modelIndex) {
    if (!*ghlInfo) return kfalse;
    CMorrow2Info *m = M2_ModelAt(**ghlInfo, modelIndex);
    if (!m || m->mModelindex == -1) return kfalse;
    ClearModel(*m);
    TrimFreeModels(**ghlInfo);
    if (!(*ghlInfo)->size()) DestroyHandle(ghlInfo);
    return ktrue;
}

// Mended: copying an instance onto itself returns at once (deleting the
// target first would lose the only copy).
int M2API_CopyMorrow2Instance(CMorrow2Info_v &from, CMorrow2Info_v &to, int) {
    if (&from == &to || !from.IsValid() || from.mItem == to.mItem) return -1;
    if (to.mItem) {
        TheMorrow2InfoArray().Delete(to.mItem);
        to.mItem = 0;
    }
    to.mItem = TheMorrow2InfoArray().New();
    Morrow2ModelList &target = to.Array();
    target = from.Array();
    for (CMorrow2Info &m : target) {
        ResetCopy(m);
        if (m.mGoreSetTag) M2_AddGoreReference(m.mGoreSetTag);
    }
    return -1;
}

void M2API_DuplicateMorrow2Instance(CMorrow2Info_v &from, CMorrow2Info_v **to) {
    if (*to) return;
    *to = new CMorrow2Info_v;
    M2API_CopyMorrow2Instance(from, **to, 0);
}

// Mended: a negative target index is refused (and one past the 10 bits of
// an attachment word); the copy gets no transformed-vertex table of its
// source's, and its own reference to a shared gore set.
void M2API_CopySpecificM2Model(CMorrow2Info_v &from, int modelFrom, CMorrow2Info_v &to, int modelTo) {
    if (!M2_ModelAt(from, modelFrom) || modelTo < 0 || modelTo >= MAX_M2_INSTANCES) return;
    if (to.mItem && !to.IsValid()) to.mItem = 0;
    if (modelTo >= to.size()) to.resize(modelTo + 1);
    CMorrow2Info &target = to[modelTo];
    CMorrow2Info &source = from[modelFrom];
    RemoveBoneCache(target.mBoneCache);
    target.mBoneCache = nullptr;
    if (&target != &source) {
        DeleteModelGore(target);  // the record it held goes
        target = source;
        if (target.mGoreSetTag) M2_AddGoreReference(target.mGoreSetTag);
    }
    target.mBoneCache = nullptr;
    target.mTransformedVertsArray = nullptr;
}
