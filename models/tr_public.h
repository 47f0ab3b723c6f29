// The model system's two function tables: the export table `refapi_s` that
// the server obtains once from GetRefAPI, and the import table `refimport_s`
// that the server fills before asking for it.
//
// Threading: one thread. The tables hold plain function pointers built with
// the server; their layout is internal (slot numbers are kept so the slots
// read as numbered). Slots neither side fills are untyped placeholders.
#pragma once

#include <cstddef>
#include <cstdint>

#include "collision/cm_public.h"
#include "common/common.h"
#include "common/k_shared.h"
#include "filesystem/files.h"

#define REF_API_VERSION 8

// Levels of the import table's Printf.
enum { PRINT_ALL = 0, PRINT_DEVELOPER = 1, PRINT_WARNING = 2 };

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
struct SSkinGoreData_s;  // a gore request (no import reaches it on this server)
struct cvar_s;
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

typedef void (*refSlot_t)(void);  // a slot the server neither fills nor calls

// The model system's import table: 73 slots, filled by the server's
// SV_InitRef; the slots the server leaves empty stay NULL.
struct refimport_s {
    void (*Printf)(int printLevel, const char *fmt, ...);                 // 0: 0 normal, 1 developer, 2 warning
    void (*Error)(int errorLevel, const char *fmt, ...);                  // 1
    void (*OPrintf)(const char *fmt, ...);                                // 2
    int (*Milliseconds)(void);                                            // 3
    void *(*Hunk_AllocateTempMemory)(int size);                           // 4
    void (*Hunk_FreeTempMemory)(void *buf);                               // 5
    void *(*Hunk_Alloc)(int size, ha_pref preference);                    // 6
    int (*Hunk_MemoryRemaining)(void);                                    // 7
    void *(*Malloc)(int iSize, zoneTag_t eTag, kboolean bZeroit, int iAlign);   // 8
    void (*Free)(void *ptr);                                              // 9
    int (*Z_MemSize)(zoneTag_t eTag);                                     // 10
    void (*Z_MorphMallocTag)(void *pvAddress, zoneTag_t eDesiredTag);     // 11
    void (*Cmd_ExecuteString)(const char *text);                          // 12
    int (*Cmd_Argc)(void);                                                // 13
    char *(*Cmd_Argv)(int arg);                                           // 14
    void (*Cmd_ArgsBuffer)(char *buffer, int bufferLength);               // 15
    void (*Cmd_AddCommand)(const char *cmd_name, void (*function)(void), const char *cmd_desc);   // 16
    refSlot_t slot17;                                                     // 17
    void (*Cmd_RemoveCommand)(const char *cmd_name);                      // 18
    refSlot_t slot19;                                                     // 19
    cvar_s *(*Cvar_Set)(const char *var_name, const char *value);         // 20
    cvar_s *(*Cvar_Get)(const char *var_name, const char *value, uint32_t flags, const char *var_desc);   // 21
    refSlot_t slots22to23[2];                                             // 22-23
    void (*Cvar_VariableStringBuffer)(const char *var_name, char *buffer, int bufsize);   // 24
    char *(*Cvar_VariableString)(const char *var_name);                   // 25
    float (*Cvar_VariableValue)(const char *var_name);                    // 26
    int (*Cvar_VariableIntegerValue)(const char *var_name);               // 27
    kboolean (*LowPhysicalMemory)(void);                                  // 28
    const char *(*SE_GetString)(const char *key);                         // 29
    void (*FS_FreeFile)(void *buf);                                       // 30
    void (*FS_FreeFileList)(char **fileList);                             // 31
    int (*FS_Read)(void *buffer, int len, fileHandle_t f);                // 32
    long (*FS_ReadFile)(const char *name, void **buf);                    // 33
    int (*FS_FCloseFile)(fileHandle_t f);                                 // 34
    int (*FS_FOpenFileRead)(const char *qpath, fileHandle_t *file, kboolean uniqueFILE);   // 35
    fileHandle_t (*FS_FOpenFileWrite)(const char *qpath, kboolean safe);  // 36
    int (*FS_FOpenFileByMode)(const char *qpath, fileHandle_t *f, fsMode_t mode);   // 37
    kboolean (*FS_FileExists)(const char *file);                          // 38
    int (*FS_FileIsInPAK)(const char *filename, int *pChecksum);          // 39
    char **(*FS_ListFiles)(const char *directory, const char *extension, int *numfiles);   // 40
    int (*FS_Write)(const void *buffer, int len, fileHandle_t f);         // 41
    void (*FS_WriteFile)(const char *qpath, const void *buffer, int size);   // 42
    void (*CM_BoxTrace)(trace_s *results, const vec3_t start, const vec3_t end, const vec3_t mins,
                        const vec3_t maxs, clipHandle_t model, int brushmask, int capsule);   // 43
    void (*CM_DrawDebugSurface)(void (*drawPoly)(int color, int numPoints, float *points));  // 44
    refSlot_t slot45;                                                     // 45
    byte *(*CM_ClusterPVS)(int cluster);                                  // 46
    int (*CM_LeafArea)(int leafnum);                                      // 47
    int (*CM_LeafCluster)(int leafnum);                                   // 48
    int (*CM_PointLeafnum)(const vec3_t p);                               // 49
    int (*CM_PointContents)(const vec3_t p, clipHandle_t model);          // 50
    kboolean (*Com_TheHunkMarkHasBeenMade)(void);                         // 51
    refSlot_t slots52to57[6];                                             // 52-57
    char *(*GetSharedMemory)(void);                                       // 58
    vm_s *(*GetCurrentVM)(void);                                          // 59
    refSlot_t slots60to66[7];                                             // 60-66
    void *(*CM_GetCachedMapDiskImage)(void);                              // 67
    void (*CM_SetCachedMapDiskImage)(void *ptr);                          // 68
    void (*CM_SetUsingCache)(kboolean usingCache);                        // 69
    IHeapAllocator *(*GetM2VertSpaceServer)(void);                        // 70
    refSlot_t slots71to72[2];                                             // 71-72
};
static_assert(sizeof(refimport_s) == 73 * sizeof(void *), "refimport_s has 73 slots");
static_assert(offsetof(refimport_s, FS_ReadFile) == 33 * sizeof(void *) &&
                  offsetof(refimport_s, CM_BoxTrace) == 43 * sizeof(void *) &&
                  offsetof(refimport_s, GetSharedMemory) == 58 * sizeof(void *) &&
                  offsetof(refimport_s, GetM2VertSpaceServer) == 70 * sizeof(void *),
              "refimport_s slots are numbered");
#define REF_IMPORT_FILLED 53  // slots the server fills

// The model system's export table: 157 slots, cleared by every GetRefAPI
// call; the 100 named slots below are filled, the placeholders stay NULL.
struct refapi_s {
    void (*Shutdown)(kboolean destroyWindow, kboolean restarting);                   // 0
    refSlot_t slots1to4[4];                                                          // 1-4
    int (*RegisterServerSkin)(const char *name);                                     // 5
    refSlot_t slots6to55[50];                                                        // 6-55
    void (*RegisterMedia_LevelLoadBegin)(const char *psMapName, ForceReload_e eForceReload);  // 56
    void (*RegisterMedia_LevelLoadEnd)(void);                                        // 57
    int (*RegisterMedia_GetLevel)(void);                                             // 58
    refSlot_t slot59;                                                                // 59
    kboolean (*RegisterModels_LevelLoadEnd)(kboolean bDeleteEverythingNotUsedThisLevel);   // 60
    refSlot_t slot61;                                                                // 61
    void (*InitSkins)(void);                                                         // 62
    void (*InitShaders)(kboolean server);                                            // 63
    void (*SVModelInit)(void);                                                       // 64
    void (*HunkClearCrap)(void);                                                     // 65
    int (*M2API_AddBolt)(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName);        // 66
    int (*M2API_AddBoltSurfNum)(CMorrow2Info *ghlInfo, int surfIndex);                         // 67
    int (*M2API_AddSurface)(CMorrow2Info *ghlInfo, int surfaceNumber, int polyNumber,
                            float barycentricI, float barycentricJ, int lod);                  // 68
    void (*M2API_AnimateM2ModelsRag)(CMorrow2Info_v &ghoul2, int currentTime,
                                     CRagDollUpdateParams *params);                            // 69
    kboolean (*M2API_AttachEnt)(int *boltInfo, CMorrow2Info_v &ghoul2, int modelIndex,
                                int toBoltIndex, int entNum, int toModelNum);                  // 70
    kboolean (*M2API_AttachM2Model)(CMorrow2Info_v &ghoul2From, int modelFrom,
                                    CMorrow2Info_v &ghoul2To, int toBoltIndex, int toModel);   // 71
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
    kboolean (*M2API_DetachM2Model)(CMorrow2Info *ghlInfo);                                    // 83
    kboolean (*M2API_DoesBoneExist)(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName);   // 84
    void (*M2API_DuplicateMorrow2Instance)(CMorrow2Info_v &from, CMorrow2Info_v **to);         // 85
    void (*M2API_FreeSaveBuffer)(char *buffer);                                                // 86
    kboolean (*M2API_GetAnimFileName)(CMorrow2Info *ghlInfo, char **filename);                 // 87
    char *(*M2API_GetAnimFileNameIndex)(int modelHandle);                                      // 88
    kboolean (*M2API_GetAnimRange)(CMorrow2Info *ghlInfo, const char *boneName, int *startFrame,
                                   int *endFrame);                                             // 89
    kboolean (*M2API_GetBoltMatrix)(CMorrow2Info_v &ghoul2, int modelIndex, int boltIndex,
                                    mdxaBone_s *matrix, const vec3_t angles,
                                    const vec3_t position, int frameNum, int *modelList,
                                    vec3_t scale);                                             // 90
    kboolean (*M2API_GetBoneAnim)(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName,
                                  int currentTime, float *currentFrame, int *startFrame,
                                  int *endFrame, int *flags, float *animSpeed, int *modelList);   // 91
    int (*M2API_GetBoneIndex)(CMorrow2Info *ghlInfo, const char *boneName);                    // 92
    int (*M2API_GetMorrow2ModelFlags)(CMorrow2Info *ghlInfo);                                  // 93
    char *(*M2API_GetMRAName)(CMorrow2Info_v &ghoul2, int modelIndex);                         // 94
    char *(*M2API_GetModelName)(CMorrow2Info_v &ghoul2, int modelIndex);                       // 95
    int (*M2API_GetParentSurface)(CMorrow2Info *ghlInfo, int index);                           // 96
    kboolean (*M2API_GetRagBonePos)(CMorrow2Info_v &ghoul2, const char *boneName, vec3_t pos,
                                    vec3_t entAngles, vec3_t entPos, vec3_t entScale);         // 97
    int (*M2API_GetSurfaceIndex)(CMorrow2Info *ghlInfo, const char *surfaceName);              // 98
    char *(*M2API_GetSurfaceName)(CMorrow2Info_v &ghoul2, int modelIndex, int surfNumber);     // 99
    int (*M2API_GetSurfaceOnOff)(CMorrow2Info *ghlInfo, const char *surfaceName);              // 100
    int (*M2API_GetSurfaceRenderStatus)(CMorrow2Info_v &ghoul2, int modelIndex,
                                        const char *surfaceName);                             // 101
    int (*M2API_GetTime)(int argTime);                                                        // 102
    int (*M2API_Morrow2Size)(CMorrow2Info_v &ghoul2);                                         // 103
    void (*M2API_GiveMeVectorFromMatrix)(mdxaBone_s *boltMatrix, int flags, vec3_t vec);      // 104
    kboolean (*M2API_HasMorrow2ModelOnIndex)(CMorrow2Info_v **ghlInfo, int modelIndex);       // 105
    kboolean (*M2API_HaveWeMorrow2Models)(CMorrow2Info_v &ghoul2);                            // 106
    kboolean (*M2API_IKMove)(CMorrow2Info_v &ghoul2, int time, sharedIKMoveParams_s *params);   // 107
    int (*M2API_InitMorrow2Model)(CMorrow2Info_v **ghoul2Ptr, const char *fileName,
                                  int modelIndex, int customSkin, int customShader,
                                  int modelFlags, int lodBias);                               // 108
    kboolean (*M2API_IsMorrow2InfovValid)(CMorrow2Info_v &ghoul2);                            // 109
    kboolean (*M2API_IsPaused)(CMorrow2Info *ghlInfo, const char *boneName);                  // 110
    void (*M2API_ListBones)(CMorrow2Info *ghlInfo, int frame);                                // 111
    void (*M2API_ListSurfaces)(CMorrow2Info *ghlInfo);                                        // 112
    void (*M2API_LoadMorrow2Models)(CMorrow2Info_v &ghoul2, char *buffer);                    // 113
    void (*M2API_LoadSaveCodeDestructMorrow2Info)(CMorrow2Info_v &ghoul2);                    // 114
    kboolean (*M2API_OverrideServerWithClientData)(CMorrow2Info_v &ghoul2, int modelIndex);   // 115
    kboolean (*M2API_PauseBoneAnim)(CMorrow2Info *ghlInfo, const char *boneName, int currentTime);   // 116
    int (*M2API_PrecacheMorrow2Model)(const char *fileName);                                  // 117
    kboolean (*M2API_RagEffectorGoal)(CMorrow2Info_v &ghoul2, const char *boneName, vec3_t pos);   // 118
    kboolean (*M2API_RagEffectorKick)(CMorrow2Info_v &ghoul2, const char *boneName,
                                      vec3_t velocity);                                       // 119
    kboolean (*M2API_RagForceSolve)(CMorrow2Info_v &ghoul2, kboolean force);                  // 120
    kboolean (*M2API_RagPCJConstraint)(CMorrow2Info_v &ghoul2, const char *boneName, vec3_t min,
                                       vec3_t max);                                           // 121
    kboolean (*M2API_RagPCJGradientSpeed)(CMorrow2Info_v &ghoul2, const char *boneName,
                                          float speed);                                       // 122
    kboolean (*M2API_RemoveBolt)(CMorrow2Info *ghlInfo, int index);                           // 123
    kboolean (*M2API_RemoveBone)(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName);   // 124
    kboolean (*M2API_RemoveMorrow2Model)(CMorrow2Info_v **ghlInfo, int modelIndex);           // 125
    kboolean (*M2API_RemoveMorrow2Models)(CMorrow2Info_v **ghlInfo);                          // 126
    kboolean (*M2API_RemoveSurface)(CMorrow2Info *ghlInfo, int index);                        // 127
    void (*M2API_ResetRagDoll)(CMorrow2Info_v &ghoul2);                                       // 128
    kboolean (*M2API_SaveMorrow2Models)(CMorrow2Info_v &ghoul2, char **buffer, int *size);    // 129
    void (*M2API_SetBoltInfo)(CMorrow2Info_v &ghoul2, int modelIndex, int boltInfo);          // 130
    kboolean (*M2API_SetBoneAngles)(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName,
                                    const vec3_t angles, int flags, int up, int left,
                                    int forward, int *modelList, int blendTime, int currentTime);   // 131
    kboolean (*M2API_SetBoneAnglesIndex)(CMorrow2Info *ghlInfo, int index, const vec3_t angles,
                                         int flags, int up, int left, int forward,
                                         int *modelList, int blendTime, int currentTime);     // 132
    kboolean (*M2API_SetBoneAnglesMatrix)(CMorrow2Info *ghlInfo, const char *boneName,
                                          const mdxaBone_s &matrix, int flags, int *modelList,
                                          int blendTime, int currentTime);                    // 133
    kboolean (*M2API_SetBoneAnglesMatrixIndex)(CMorrow2Info *ghlInfo, int index,
                                               const mdxaBone_s &matrix, int flags,
                                               int *modelList, int blendTime, int currentTime);   // 134
    kboolean (*M2API_SetBoneAnim)(CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName,
                                  int startFrame, int endFrame, int flags, float animSpeed,
                                  int currentTime, float setFrame, int blendTime);            // 135
    kboolean (*M2API_SetBoneAnimIndex)(CMorrow2Info *ghlInfo, int index, int startFrame,
                                       int endFrame, int flags, float animSpeed, int currentTime,
                                       float setFrame, int blendTime);                        // 136
    kboolean (*M2API_SetBoneIKState)(CMorrow2Info_v &ghoul2, int time, const char *boneName,
                                     int ikState, sharedSetBoneIKStateParams_s *params);      // 137
    kboolean (*M2API_SetMorrow2ModelFlags)(CMorrow2Info *ghlInfo, int flags);                 // 138
    void (*M2API_SetMorrow2ModelIndexes)(CMorrow2Info_v &ghoul2, int *modelList, int *skinList);   // 139
    kboolean (*M2API_SetLodBias)(CMorrow2Info *ghlInfo, int lodBias);                         // 140
    kboolean (*M2API_SetNewOrigin)(CMorrow2Info_v &ghoul2, int boltIndex);                    // 141
    void (*M2API_SetRagDoll)(CMorrow2Info_v &ghoul2, CRagDollParams *params);                 // 142
    kboolean (*M2API_SetRootSurface)(CMorrow2Info_v &ghoul2, int modelIndex,
                                     const char *surfaceName);                                // 143
    kboolean (*M2API_SetShader)(CMorrow2Info *ghlInfo, int customShader);                     // 144
    kboolean (*M2API_SetSkin)(CMorrow2Info_v &ghoul2, int modelIndex, int customSkin,
                              int renderSkin);                                                // 145
    kboolean (*M2API_SetSurfaceOnOff)(CMorrow2Info_v &ghoul2, const char *surfaceName, int flags);   // 146
    void (*M2API_SetTime)(int currentTime, int clock);                                        // 147
    kboolean (*M2API_SkinlessModel)(CMorrow2Info_v &ghoul2, int modelIndex);                  // 148
    kboolean (*M2API_StopBoneAngles)(CMorrow2Info *ghlInfo, const char *boneName);            // 149
    kboolean (*M2API_StopBoneAnglesIndex)(CMorrow2Info *ghlInfo, int index);                  // 150
    kboolean (*M2API_StopBoneAnim)(CMorrow2Info *ghlInfo, const char *boneName);              // 151
    kboolean (*M2API_StopBoneAnimIndex)(CMorrow2Info *ghlInfo, int index);                    // 152
    int (*M2API_GetNumGoreMarks)(CMorrow2Info_v &ghoul2, int modelIndex);                     // 153
    void (*M2API_AddSkinGore)(CMorrow2Info_v &ghoul2, SSkinGoreData_s &gore);                 // 154
    void (*M2API_ClearSkinGore)(CMorrow2Info_v &ghoul2);                                      // 155
    refSlot_t slot156;                                                                        // 156
};
static_assert(sizeof(refapi_s) == 157 * sizeof(void *), "refapi_s has 157 slots");
static_assert(offsetof(refapi_s, RegisterServerSkin) == 5 * sizeof(void *) &&
                  offsetof(refapi_s, RegisterMedia_LevelLoadBegin) == 56 * sizeof(void *) &&
                  offsetof(refapi_s, HunkClearCrap) == 65 * sizeof(void *) &&
                  offsetof(refapi_s, M2API_AddBolt) == 66 * sizeof(void *) &&
                  offsetof(refapi_s, M2API_GetBoltMatrix) == 90 * sizeof(void *) &&
                  offsetof(refapi_s, M2API_SetSurfaceOnOff) == 146 * sizeof(void *) &&
                  offsetof(refapi_s, M2API_SetTime) == 147 * sizeof(void *) &&
                  offsetof(refapi_s, M2API_ClearSkinGore) == 155 * sizeof(void *),
              "refapi_s slots are numbered");
#define REF_API_FILLED 100  // slots GetRefAPI fills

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
