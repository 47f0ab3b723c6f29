// The model system's two function tables: the export table `refapi_s` that
// the server obtains once from GetRefAPI, and the import table `refimport_s`
// that the server fills before asking for it.
//
// Threading: one thread. The tables hold plain function pointers built with
// the server; their layout is internal (slot numbers are kept so the slots
// read as numbered).
//
// Choice: until the model system is built, the slots the server does not
// fill or call are untyped placeholders, and GetRefAPI offers inert entries
// for the slots the server calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/k_shared.h"

#define REF_API_VERSION 8

typedef enum {
    eForceReload_NOTHING = 0,  // map, devmap
    eForceReload_BSP = 1,      // devmapmdl
    eForceReload_MODELS = 2,   // devmapall
} ForceReload_e;

struct vm_s;
class CMorrow2Info_v;
class CMorrow2Info;
struct CollisionRecord_s;
class IHeapAllocator;
struct mdxaBone_s;
struct sharedSetBoneIKStateParams_s;
struct sharedIKMoveParams_s;
struct SRagDollEffectorCollision;
class CRagDollParams;  // the ragdoll start parameters; the module's sharedRagDollParams_s has its layout

// The per-frame ragdoll parameters (slot 69). The engine calls only
// RagDollSettled; the base operations do nothing.
class CRagDollUpdateParams {
public:
    virtual ~CRagDollUpdateParams() = default;
    virtual void EffectorCollision(const SRagDollEffectorCollision &) {}
    virtual void RagDollBegin() {}
    virtual void RagDollSettled() {}
    virtual void Collision() {}

    float angles[3];
    float position[3];
    float scale[3];
    float velocity[3];
    int me;  // entity number
    int settleFrame;
};

typedef void (*refSlot_t)(void);  // a slot not yet given its type

struct refimport_s {
    void (*Printf)(int printLevel, const char *fmt, ...);  // 0
    refSlot_t slots1to57[57];                               // 1-57
    char *(*GetSharedMemory)(void);                         // 58
    vm_s *(*GetCurrentVM)(void);                            // 59
    refSlot_t slots60to66[7];                               // 60-66
    void *(*CM_GetCachedMapDiskImage)(void);                // 67
    void (*CM_SetCachedMapDiskImage)(void *ptr);            // 68
    void (*CM_SetUsingCache)(kboolean usingCache);          // 69
    IHeapAllocator *(*GetM2VertSpaceServer)(void);          // 70
    refSlot_t slots71to72[2];                               // 71-72
};
static_assert(sizeof(refimport_s) == 73 * sizeof(void *), "refimport_s has 73 slots");

struct refapi_s {
    refSlot_t slots0to55[56];                                                        // 0-55
    void (*RegisterMedia_LevelLoadBegin)(const char *psMapName, ForceReload_e eForceReload);  // 56
    refSlot_t slots57to61[5];                                                        // 57-61
    void (*InitSkins)(void);                                                         // 62
    void (*InitShaders)(kboolean server);                                            // 63
    void (*SVModelInit)(void);                                                       // 64
    refSlot_t slot65;                                                                          // 65
    int (*M2API_AddBolt)(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName);        // 66
    refSlot_t slots67to68[2];                                                               // 67-68
    void (*M2API_AnimateM2ModelsRag)(CMorrow2Info_v &ghoul2, int currentTime,
                                     CRagDollUpdateParams *params);                            // 69
    refSlot_t slots70to71[2];                                                               // 70-71
    void (*M2API_AttachInstanceToEntNum)(CMorrow2Info_v &ghoul2, int entityNum, kboolean server);   // 72
    void (*M2API_AbsurdSmoothing)(CMorrow2Info_v &ghoul2, kboolean status);                    // 73
    void (*M2API_BoltMatrixReconstruction)(kboolean reconstruct);                              // 74
    void (*M2API_BoltMatrixSPMethod)(kboolean spMethod);                                       // 75
    void (*M2API_CleanEntAttachments)(void);                                                   // 76
    void (*M2API_CleanMorrow2Models)(CMorrow2Info_v **ghoul2Ptr);                              // 77
    void (*M2API_ClearAttachedInstance)(int entityNum);                                        // 78
    void (*M2API_CollisionDetect)(CollisionRecord_s *collRecMap, CMorrow2Info_v *morrow2,
                                  const vec3_t angles, const vec3_t position, int frameNumber,
                                  int entNum, vec3_t rayStart, vec3_t rayEnd, vec3_t scale,
                                  IHeapAllocator *heap, int traceFlags, int useLod,
                                  float fRadius);                                    // 79
    void (*M2API_CollisionDetectCache)(CollisionRecord_s *collRecMap, CMorrow2Info_v *morrow2,
                                       const vec3_t angles, const vec3_t position,
                                       int frameNumber, int entNum, vec3_t rayStart,
                                       vec3_t rayEnd, vec3_t scale, IHeapAllocator *heap,
                                       int traceFlags, int useLod, float fRadius);   // 80
    int (*M2API_CopyMorrow2Instance)(CMorrow2Info_v &from, CMorrow2Info_v &to, int modelIndex);   // 81
    void (*M2API_CopySpecificM2Model)(CMorrow2Info_v &from, int modelFrom, CMorrow2Info_v &to,
                                      int modelTo);                                            // 82
    refSlot_t slot83;                                                                          // 83
    kboolean (*M2API_DoesBoneExist)(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName);   // 84
    void (*M2API_DuplicateMorrow2Instance)(CMorrow2Info_v &from, CMorrow2Info_v **to);         // 85
    refSlot_t slots86to89[4];                                                               // 86-89
    kboolean (*M2API_GetBoltMatrix)(CMorrow2Info_v &ghoul2, int modelIndex, int boltIndex,
                                    mdxaBone_s *matrix, const vec3_t angles,
                                    const vec3_t position, int frameNum, int *modelList,
                                    vec3_t scale);                                             // 90
    kboolean (*M2API_GetBoneAnim)(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName,
                                  int currentTime, float *currentFrame, int *startFrame,
                                  int *endFrame, int *flags, float *animSpeed, int *modelList);   // 91
    refSlot_t slots92to93[2];                                                               // 92-93
    char *(*M2API_GetMRAName)(CMorrow2Info_v &ghoul2, int modelIndex);                         // 94
    refSlot_t slots95to96[2];                                                               // 95-96
    kboolean (*M2API_GetRagBonePos)(CMorrow2Info_v &ghoul2, const char *boneName, vec3_t pos,
                                    vec3_t entAngles, vec3_t entPos, vec3_t entScale);         // 97
    refSlot_t slot98;                                                                          // 98
    char *(*M2API_GetSurfaceName)(CMorrow2Info_v &ghoul2, int modelIndex, int surfNumber);     // 99
    refSlot_t slot100;                                                                        // 100
    int (*M2API_GetSurfaceRenderStatus)(CMorrow2Info_v &ghoul2, int modelIndex,
                                        const char *surfaceName);                             // 101
    refSlot_t slot102;                                                                        // 102
    int (*M2API_Morrow2Size)(CMorrow2Info_v &ghoul2);                                         // 103
    refSlot_t slot104;                                                                        // 104
    kboolean (*M2API_HasMorrow2ModelOnIndex)(CMorrow2Info_v **ghlInfo, int modelIndex);       // 105
    kboolean (*M2API_HaveWeMorrow2Models)(CMorrow2Info_v &ghoul2);                            // 106
    kboolean (*M2API_IKMove)(CMorrow2Info_v &ghoul2, int time, sharedIKMoveParams_s *params);   // 107
    int (*M2API_InitMorrow2Model)(CMorrow2Info_v **ghoul2Ptr, const char *fileName,
                                  int modelIndex, int customSkin, int customShader,
                                  int modelFlags, int lodBias);                               // 108
    refSlot_t slots109to110[2];                                                           // 109-110
    void (*M2API_ListBones)(CMorrow2Info *ghlInfo, int frame);                                // 111
    void (*M2API_ListSurfaces)(CMorrow2Info *ghlInfo);                                        // 112
    refSlot_t slots113to114[2];                                                           // 113-114
    kboolean (*M2API_OverrideServerWithClientData)(CMorrow2Info_v &ghoul2, int modelIndex);   // 115
    refSlot_t slots116to117[2];                                                           // 116-117
    kboolean (*M2API_RagEffectorGoal)(CMorrow2Info_v &ghoul2, const char *boneName, vec3_t pos);   // 118
    kboolean (*M2API_RagEffectorKick)(CMorrow2Info_v &ghoul2, const char *boneName,
                                      vec3_t velocity);                                       // 119
    kboolean (*M2API_RagForceSolve)(CMorrow2Info_v &ghoul2, kboolean force);                  // 120
    kboolean (*M2API_RagPCJConstraint)(CMorrow2Info_v &ghoul2, const char *boneName, vec3_t min,
                                       vec3_t max);                                           // 121
    kboolean (*M2API_RagPCJGradientSpeed)(CMorrow2Info_v &ghoul2, const char *boneName,
                                          float speed);                                       // 122
    refSlot_t slot123;                                                                        // 123
    kboolean (*M2API_RemoveBone)(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName);   // 124
    kboolean (*M2API_RemoveMorrow2Model)(CMorrow2Info_v **ghlInfo, int modelIndex);           // 125
    kboolean (*M2API_RemoveMorrow2Models)(CMorrow2Info_v **ghlInfo);                          // 126
    refSlot_t slot127;                                                                        // 127
    void (*M2API_ResetRagDoll)(CMorrow2Info_v &ghoul2);                                       // 128
    refSlot_t slot129;                                                                        // 129
    void (*M2API_SetBoltInfo)(CMorrow2Info_v &ghoul2, int modelIndex, int boltInfo);          // 130
    kboolean (*M2API_SetBoneAngles)(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName,
                                    const vec3_t angles, int flags, int up, int left,
                                    int forward, int *modelList, int blendTime, int currentTime);   // 131
    refSlot_t slots132to134[3];                                                           // 132-134
    kboolean (*M2API_SetBoneAnim)(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName,
                                  int startFrame, int endFrame, int flags, float animSpeed,
                                  int currentTime, float setFrame, int blendTime);            // 135
    refSlot_t slot136;                                                                        // 136
    kboolean (*M2API_SetBoneIKState)(CMorrow2Info_v &ghoul2, int time, const char *boneName,
                                     int ikState, sharedSetBoneIKStateParams_s *params);      // 137
    refSlot_t slot138;                                                                        // 138
    void (*M2API_SetMorrow2ModelIndexes)(CMorrow2Info_v &ghoul2, int *modelList, int *skinList);   // 139
    refSlot_t slot140;                                                                        // 140
    kboolean (*M2API_SetNewOrigin)(CMorrow2Info_v &ghoul2, int boltIndex);                    // 141
    void (*M2API_SetRagDoll)(CMorrow2Info_v &ghoul2, CRagDollParams *params);                 // 142
    kboolean (*M2API_SetRootSurface)(CMorrow2Info_v &ghoul2, int modelIndex,
                                     const char *surfaceName);                                // 143
    refSlot_t slot144;                                                                        // 144
    kboolean (*M2API_SetSkin)(CMorrow2Info_v &ghoul2, int modelIndex, int customSkin,
                              int renderSkin);                                                // 145
    kboolean (*M2API_SetSurfaceOnOff)(CMorrow2Info_v &ghoul2, const char *surfaceName, int flags);   // 146
    void (*M2API_SetTime)(int currentTime, int clock);                               // 147
    refSlot_t slots148to156[9];                                                      // 148-156
};
static_assert(sizeof(refapi_s) == 157 * sizeof(void *), "refapi_s has 157 slots");
static_assert(offsetof(refapi_s, M2API_AddBolt) == 66 * sizeof(void *) &&
                  offsetof(refapi_s, M2API_GetBoltMatrix) == 90 * sizeof(void *) &&
                  offsetof(refapi_s, M2API_SetSurfaceOnOff) == 146 * sizeof(void *) &&
                  offsetof(refapi_s, M2API_SetTime) == 147 * sizeof(void *),
              "refapi_s slots are numbered");

// One hit of a skeletal collision query (16 records per query; entity
// number -1 marks an unused record).
struct CollisionRecord_s {
    float hitDistance;   // from the segment start to the hit point
    int32_t hitEntity;   // entity number given by the caller; -1 marks a free record
    int32_t hitModel;    // model index in the instance
    int32_t hitPolygon;  // triangle within the surface
    int32_t hitSurface;  // hierarchy index of the surface
    vec3_t hitPosition;  // world space
    vec3_t hitNormal;    // world space, unit length
    int32_t hitFlags;
    int32_t hitMaterial;
    int32_t hitLocation;
    float hitBaryI;
    float hitBaryJ;
};
static_assert(sizeof(CollisionRecord_s) == 64, "CollisionRecord_s is shared with game modules");
#define MAX_M2_COLLISIONS 16  // records of one skeletal collision query

// NULL when the version is not REF_API_VERSION.
refapi_s *GetRefAPI(int apiVersion, refimport_s *rimp);

// The process's one skeletal vertex scratch heap.
IHeapAllocator *M2_VertSpaceSingleton(void);
