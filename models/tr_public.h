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
struct CollisionRecord_s;
class IHeapAllocator;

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
    refSlot_t slots65to78[14];                                                       // 65-78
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
    refSlot_t slots81to146[66];                                                      // 81-146
    void (*M2API_SetTime)(int currentTime, int clock);                               // 147
    refSlot_t slots148to156[9];                                                      // 148-156
};
static_assert(sizeof(refapi_s) == 157 * sizeof(void *), "refapi_s has 157 slots");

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
