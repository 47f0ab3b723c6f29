// The forwarding slots of the game import table: scripting and script
// variables, the navigation graph, bot clients, the bot library (AI, library
// control, area awareness, elementary actions, precompiler) and skeletal
// instances. A slot adds no checks of its own: each service checks its own
// arguments. The choices are listed in server/sv_bot.h.
#include <cstring>
#include <type_traits>

#include "botlib/botlib.h"
#include "collision/cm_public.h"
#include "common/cmd.h"
#include "common/vm.h"
#include "filesystem/files.h"
#include "common/k_math.h"
#include "common/k_slots.h"
#include "navigation/navigator.h"
#include "platform/sys_public.h"
#include "scripting/skarn.h"
#include "server/sv_bot.h"
#include "server/sv_clients.h"
#include "server/sv_game.h"

namespace fwd {

// ---- the generic forwarders of the import list ----

// A module's untyped skeletal pointer as the model system's instance types;
// every other argument passes as it is.
struct InstanceArg {
    void *p;
    operator CMorrow2Info_v &() const { return *(CMorrow2Info_v *)p; }
    operator CMorrow2Info *() const { return (CMorrow2Info *)p; }
};
static InstanceArg M2Arg(void *p) { return {p}; }
static CMorrow2Info_v **M2Arg(void **p) { return (CMorrow2Info_v **)p; }
template <typename T>
static T M2Arg(T v) { return v; }

// A kboolean result narrowed to one byte, returned zero-extended.
static kboolean Narrow(int result) { return (kboolean)(uint8_t)result; }

// The module passes its skeletal instance as an untyped pointer.
static CMorrow2Info_v &Instance(void *ghoul2) { return *(CMorrow2Info_v *)ghoul2; }

// Copies a skeletal name into the module's buffer, which has no size of its
// own: at most the name field of the skeletal file formats; nothing for NULL.
static void CopySkeletalName(char *fillBuf, const char *name) {
    if (name) K_strncpyz(fillBuf, name, SKELETAL_NAME_FIELD);
}

// 71
static int SV_SKARN_GetStringVariable(const char *name, const char **value) {
    (void)value;  // the text is not handed back (see the header)
    const char *text = nullptr;
    return LX_GetStringVariable(name, &text);
}

// 111
static void SV_Nav_SetCheckedNode(int wayPoint, int ent, int value) {
    navigator.SetCheckedNode(wayPoint, ent, (unsigned char)value);
}

// 113
static kboolean SV_Nav_GetPathsCalculated() { return navigator.pathsCalculated; }

// 114
static void SV_Nav_SetPathsCalculated(kboolean newVal) { navigator.pathsCalculated = newVal; }

// 267
static kboolean SV_M2API_GetBoltMatrix_NoReconstruct(void *ghoul2, int modelIndex, int boltIndex,
                                                     mdxaBone_s *matrix, const vec3_t angles,
                                                     const vec3_t position, int frameNum, int *modelList,
                                                     vec3_t scale) {
    re->M2API_BoltMatrixReconstruction(kfalse);
    return re->M2API_GetBoltMatrix(Instance(ghoul2), modelIndex, boltIndex, matrix, angles, position, frameNum,
                                   modelList, scale);
}

// 268
static kboolean SV_M2API_GetBoltMatrix_NoRecNoRot(void *ghoul2, int modelIndex, int boltIndex,
                                                  mdxaBone_s *matrix, const vec3_t angles,
                                                  const vec3_t position, int frameNum, int *modelList,
                                                  vec3_t scale) {
    re->M2API_BoltMatrixReconstruction(kfalse);
    re->M2API_BoltMatrixSPMethod(ktrue);
    return re->M2API_GetBoltMatrix(Instance(ghoul2), modelIndex, boltIndex, matrix, angles, position, frameNum,
                                   modelList, scale);
}

// 276
static kboolean SV_M2API_GetBoneAnim(void *ghoul2, const char *boneName, int currentTime, float *currentFrame,
                                     int *startFrame, int *endFrame, int *flags, float *animSpeed,
                                     int *modelList, int modelIndex) {
    return re->M2API_GetBoneAnim(Instance(ghoul2), modelIndex, boneName, currentTime, currentFrame,
                                 startFrame, endFrame, flags, animSpeed, modelList);
}

// 277
static void SV_M2API_GetMRAName(void *ghoul2, int modelIndex, char *fillBuf) {
    CopySkeletalName(fillBuf, re->M2API_GetMRAName(Instance(ghoul2), modelIndex));
}

// The two skeletal collision slots: the module's twelve arguments, with the
// server's vertex heap inserted after the ninth.
template <decltype(refapi_s::M2API_CollisionDetect) refapi_s::*Collide>
static void SV_M2API_CollideWith(CollisionRecord_s *collRecMap, void *ghoul2, const vec3_t angles,
                                 const vec3_t position, int frameNumber, int entNum, vec3_t rayStart,
                                 vec3_t rayEnd, vec3_t scale, int traceFlags, int useLod, float fRadius) {
    (re->*Collide)(collRecMap, (CMorrow2Info_v *)ghoul2, angles, position, frameNumber, entNum, rayStart, rayEnd,
                   scale, M2VertSpaceServer, traceFlags, useLod, fRadius);
}

// 285
static constexpr auto SV_M2API_CollisionDetect = SV_M2API_CollideWith<&refapi_s::M2API_CollisionDetect>;

// 286
static constexpr auto SV_M2API_CollisionDetectCache = SV_M2API_CollideWith<&refapi_s::M2API_CollisionDetectCache>;

// 293
static void SV_M2API_SetRagDoll(void *ghoul2, sharedRagDollParams_s *params) {
    if (!params) {
        re->M2API_ResetRagDoll(Instance(ghoul2));
        return;
    }
    re->M2API_SetRagDoll(Instance(ghoul2), (CRagDollParams *)params);
}

// 294
static void SV_M2API_AnimateM2Models(void *ghoul2, int time, sharedRagDollUpdateParams_s *params) {
    if (!params) return;
    CRagDollUpdateParams update;
    VectorCopy(params->angles, update.angles);
    VectorCopy(params->position, update.position);
    VectorCopy(params->scale, update.scale);
    VectorCopy(params->velocity, update.velocity);
    update.me = params->me;
    update.settleFrame = params->settleFrame;
    re->M2API_AnimateM2ModelsRag(Instance(ghoul2), time, &update);
}

// 303
static kboolean SV_M2API_RemoveBone(void *ghoul2, const char *boneName, int modelIndex) {
    return re->M2API_RemoveBone(Instance(ghoul2), modelIndex, boneName);
}

// 307
static kboolean SV_M2API_OverrideServer(void *serverInstance) {
    return re->M2API_OverrideServerWithClientData(Instance(serverInstance), 0);
}

// 308
static void SV_M2API_GetSurfaceName(void *ghoul2, int surfNumber, int modelIndex, char *fillBuf) {
    CopySkeletalName(fillBuf, re->M2API_GetSurfaceName(Instance(ghoul2), modelIndex, surfNumber));
}

}  // namespace fwd


// The targets of the import list (server/g_imports.h).
#define SV_IMPORT_FN(f) f
#define SV_IMPORT_CALL(f) [](auto... a) { return f(a...); }
#define SV_IMPORT_NARROW(f) [](auto... a) { return fwd::Narrow(f(a...)); }
#define SV_IMPORT_BOT(member) [](auto... a) { return botlib_export->member(a...); }
#define SV_IMPORT_M2(member) [](auto... a) { return re->member(fwd::M2Arg(a)...); }

void SV_FillForwardingImports(gameimport_s *imports) {
    using namespace fwd;
#define SV_IMPORT_FILL(slot, legacy, ret, name, params, target) \
    imports->name = SlotValue<decltype(gameimport_s::name)>(SV_IMPORT_##target);
    GAME_IMPORT_SLOTS(SV_IMPORT_FILL)
#undef SV_IMPORT_FILL
}
