// Stand-ins for the skeletal entry points whose subsystems are not built
// yet (IK and ragdoll): each keeps its slot's type and
// returns its entry point's failure value.
#include <cstring>

#include "models/tr_local.h"

void M2API_FillStandIns(refapi_s &re) {
    using V = CMorrow2Info_v;
    re.M2API_AnimateM2ModelsRag = [](V &, int, CRagDollUpdateParams *) {};
    re.M2API_IKMove = [](V &, int, sharedIKMoveParams_s *) -> kboolean { return kfalse; };
    re.M2API_RagEffectorGoal = [](V &, const char *, vec3_t) -> kboolean { return kfalse; };
    re.M2API_RagEffectorKick = [](V &, const char *, vec3_t) -> kboolean { return kfalse; };
    re.M2API_RagForceSolve = [](V &, kboolean) -> kboolean { return kfalse; };
    re.M2API_RagPCJConstraint = [](V &, const char *, vec3_t, vec3_t) -> kboolean { return kfalse; };
    re.M2API_RagPCJGradientSpeed = [](V &, const char *, float) -> kboolean { return kfalse; };
    re.M2API_ResetRagDoll = [](V &) {};
    re.M2API_SetBoneIKState = [](V &, int, const char *, int, sharedSetBoneIKStateParams_s *) -> kboolean { return kfalse; };
    re.M2API_SetRagDoll = [](V &, CRagDollParams *) {};
}

