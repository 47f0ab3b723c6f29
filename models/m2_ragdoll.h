// Ragdoll and inverse kinematics: two bone solvers over the bone overrides
// of model 0 of an instance. IK bends chains so that effector bones reach
// goals the game module gives; ragdoll lets a body fall under its joint
// limits. Both write each bone's result into its override matrix, which the
// bone cache applies like any angle override.
//
// Threading: one thread. The solver's arrays are a ragSolve_s of one call:
// each entry point that solves keeps its own, and the set-up and steps it
// calls are passed it.
//
// Ragdoll never runs on this server: its master setting `tolvar` is never
// registered, so the handle stays null and every ragdoll entry point stops
// at its gate (the start request reports result 0). Tests may point the
// handles at settings of their own.
//
// Choices:
// - Bones numbered MAX_RAG_BONES or more are refused by every IK and ragdoll
//   setter, and at most MAX_RAG_BONES bones take part in one solve.
// - The base poses the set-up looks up are kept by value in the solve's
//   ragBasepose and ragBaseposeInv; an entry's basePose and basePoseInv
//   point at them (nothing reads them after the call).
// - "Identity" for a freshly initialised bone's matrices is the unit matrix
//   (not the skeletal default matrix `identityMatrix`, a quarter turn).
// - Every solve starts in the moving state: a step takes slowing and settled
//   only from its own body's settle timers, so one body's state never
//   carries into the next call (another body's step, or an IK solve).
// - The skeleton header of the IK and ragdoll set-ups is the revalidated
//   model's skeleton image (the one its bone cache is built from).
#pragma once

#include <vector>

#include "models/m2_bonecache.h"
#include "records/game_records.h"

// Ragdoll flags (boneInfo_t::ragFlags).
#define RAGFLAG_JOINT 0x1
#define RAGFLAG_POSTMULT 0x2
#define RAGFLAG_ROOT 0x4
#define RAGFLAG_PELVIS 0x8
#define RAGFLAG_EFFECTOR 0x100
#define RAGFLAG_NOT_RENDERED 0x1000
#define RAGFLAG_RENDERED 0x2000
#define RAGFLAG_TAKE_VELOCITY 0x4000
#define RAGFLAG_IK 0x8000
#define RAGFLAG_STRICT_LIMITS 0x10000

#define RAGFLAGS_IK_DEFAULT 0x8103  // joint, postmult, effector, IK
#define RAGFLAGS_IK_BODY 0x103      // the whole-body IK bones

// Model flags the ragdoll start sets beside M2MODELFLAG_RAGDOLL.
#define M2MODELFLAG_RAGDOLL_EXTRA 0x300

#define MAX_RAG_BONES 256
#define RAG_ENTITY_NONE 1023   // update parameters' entity number: no final positions
#define RAG_TRACE_WORLD 1022   // Rag_Trace: blocked
#define RAG_TRACE_CLEAR 1023   // Rag_Trace: clear

// The ragdoll start parameters: the module's record.
class CRagDollParams : public sharedRagDollParams_s {};

// One effector record (44 bytes).
struct SRagEffector {
    vec3_t currentOrigin;
    vec3_t desiredDirection;
    vec3_t desiredOrigin;
    float radius;
    float weight;
};
static_assert(sizeof(SRagEffector) == 44, "an effector record is 44 bytes");

// ---- the solver's state of one call ----
// Filled by M2_RagDollSetup from model 0's bone list, read and written by
// the steps of the same call, gone when the call returns. Every field starts
// zero (the state: moving).
struct ragSolve_s {
    std::vector<boneInfo_t *> rag;  // by skeleton bone number; null: not taking part
    boneInfo_t *ragBoneData[MAX_RAG_BONES] = {};  // the taking-part entries in bone order
    int ragBlistIndex[MAX_RAG_BONES] = {};        // bone number -> index in the bone list
    int numRags = 0;
    SRagEffector ragEffectors[MAX_RAG_BONES] = {};
    mdxaBone_s ragBones[MAX_RAG_BONES] = {};  // current world matrices
    mdxaBone_s ragBasepose[MAX_RAG_BONES] = {};
    mdxaBone_s ragBaseposeInv[MAX_RAG_BONES] = {};
    int tempDependents[MAX_RAG_BONES] = {};
    int ragState = 0;  // 0 moving, 1 slowing, 2 settled
    float ragOriginChange = 0.0f;
    vec3_t ragOriginChangeDir = {};
    vec3_t ragBoneMins = {}, ragBoneMaxs = {}, ragBoneCM = {};
    vec3_t desiredPelvisOffset = {};
    bool haveDesiredPelvisOffset = false;
};

// The ragdoll settings; never registered on this server (null).
struct ragSettings_s {
    cvar_s *tolvar = nullptr;  // the master setting
    cvar_s *tolvar_kickbones = nullptr;
    cvar_s *tolvar_dircap = nullptr;
    cvar_s *tolvar_ragtobase = nullptr;
};
ragSettings_s &M2_RagSettings(void);

// ---- IK (m2_ik.cpp) ----
kboolean M2_SetBoneIKState(CMorrow2Info_v &ghoul2, int time, const char *boneName, int ikState,
                           sharedSetBoneIKStateParams_s *params);
kboolean M2_IKMove(CMorrow2Info_v &ghoul2, int time, sharedIKMoveParams_s *params);
void M2_InitIK(CMorrow2Info_v &ghoul2, int time, const vec3_t angles, const vec3_t origin, const vec3_t scale,
               const vec3_t velocity);
// The per-frame IK and ragdoll step of model modelIndex (only model 0 with
// parameters acts).
void M2_Animate_Bone_List_Rag(CMorrow2Info_v &ghoul2, int time, int modelIndex, CRagDollUpdateParams *params);
void M2_IKSolve(ragSolve_s &solve, CMorrow2Info &ghoul2);
// The gradient of taking-part bone i's three angles (0.5-degree Jacobians)
// over its effector dependents, their count and the summed solid counts of
// the bone and those dependents.
void M2_JointGradient(ragSolve_s &solve, CMorrow2Info &ghoul2, int i, vec3_t gradient, int *numEffectors,
                      int *solidSum);
// ragOverrideMatrix = basePose x Create_Matrix(currentAngles) x basePoseInv,
// copied into the entry's override and client matrices.
void M2_ApplyJointAngles(ragSolve_s &solve, CMorrow2Info &ghoul2, int i);
void M2_CopyRagOverride(ragSolve_s &solve, CMorrow2Info &ghoul2, int i);
float M2_WrapAngle(float x);  // into -180..180 (fmodf by 360 first)
bool M2_HasAngleLimits(const boneInfo_t &b);  // false when all six limits are 0

// ---- shared set-up steps (m2_ik.cpp) ----
// Index of the bone's entry (found or added), or -1 when the skeleton lacks
// the bone or its number is MAX_RAG_BONES or more.
int M2_Add_Rag_Bone(CMorrow2Info &ghoul2, const char *boneName);
int M2_Find_Bone_Rag(CMorrow2Info &ghoul2, std::vector<boneInfo_t> &blist, const char *boneName);
void M2_Set_Bone_Rag(CMorrow2Info &ghoul2, const char *boneName, const vec3_t scale, const vec3_t origin);
void M2_Set_Bone_Angles_Rag(CMorrow2Info &ghoul2, const char *boneName, uint32_t ragFlags, float radius,
                            const float *minAngles, const float *maxAngles, int blendTime);
void M2_Set_Bone_Angles_IK(CMorrow2Info &ghoul2, const char *boneName, float radius);
void M2_Set_Bone_Anim_No_BS(CMorrow2Info &ghoul2, const char *boneName, int startFrame, int endFrame, int flags,
                            float animSpeed, int currentTime, float setFrame);
bool M2_RagDollSetup(ragSolve_s &solve, CMorrow2Info &ghoul2, int frameNum, const float *newOrigin);
// The bone's animated matrix at frame (its parent's first), cached in its
// entry's animFrameMatrix; false for a bone the skeleton lacks or one past
// the solver arrays.
bool M2_RagGetAnimMatrix(CMorrow2Info &ghoul2, int boneNum, int frame, mdxaBone_s &out);
void M2_RagDollCurrentPosition(ragSolve_s &solve, CMorrow2Info_v &ghoul2, CMorrow2Info &model, int frameNum,
                               const vec3_t angles, const vec3_t position, const vec3_t scale);

// ---- ragdoll (m2_ragdoll.cpp) ----
void M2_SetRagDoll(CMorrow2Info_v &ghoul2, CRagDollParams *params);
void M2_ResetRagDoll(CMorrow2Info_v &ghoul2);
void M2_RagDollStep(CMorrow2Info_v &ghoul2, CMorrow2Info &model, CRagDollUpdateParams *params);
void M2_SetRagDollBullet(CMorrow2Info &ghoul2, const vec3_t hitStart, const vec3_t hitEnd);
int Rag_Trace(trace_s *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
              int ignore, int mask, int collisionKind, int lod);
// The ragdoll setters act on model 0 of a valid ragdoll instance only (the
// bone setters on a bone with the joint or effector flag); kfalse when not.
kboolean M2API_RagPCJConstraint(CMorrow2Info_v &ghoul2, const char *boneName, vec3_t min, vec3_t max);
kboolean M2API_RagPCJGradientSpeed(CMorrow2Info_v &ghoul2, const char *boneName, float speed);
kboolean M2API_RagEffectorGoal(CMorrow2Info_v &ghoul2, const char *boneName, vec3_t pos);
kboolean M2API_RagEffectorKick(CMorrow2Info_v &ghoul2, const char *boneName, vec3_t velocity);
kboolean M2API_RagForceSolve(CMorrow2Info_v &ghoul2, kboolean force);
// Animates every valid model of the instance at the skeletal clock (the
// time argument is not read).
void M2API_AnimateM2ModelsRag(CMorrow2Info_v &ghoul2, int currentTime, CRagDollUpdateParams *params);
