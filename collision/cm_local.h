// Internals of the collision model: the loaded clip maps, the trace working
// state and the helpers the loader, traces and queries share.
//
// Threading: one thread; everything here is global working state.
// Loaded arrays are hunk memory sized exactly from the lump lengths plus the
// spare entries of the temporary box model; every index a record holds was
// checked against its target array at load, so the queries index freely.
#pragma once

#include "collision/cm_public.h"
#include "common/common.h"
#include "common/k_math.h"

#include <cmath>

// ---- loaded records ----
struct cShaderInfo_s {
    char shader[64];
    int surfaceFlags;
    int contentFlags;
};

struct cbrushside_s {
    cplane_s *plane;  // a plane of the same map
    int shaderNum;
};

struct cTreeNode_s {
    cplane_s *plane;
    int children[2];  // >= 0: node number; negative v: leaf -1-v
};

struct cLeaf_s {
    int cluster;  // -1 or a cluster below the map's cluster count
    int area;     // -1 or an area below the map's area count
    int firstLeafBrush;
    int numLeafBrushes;
    int firstLeafSurface;
    int numLeafSurfaces;
};

struct cInlineModel_s {
    vec3_t mins, maxs;
    cLeaf_s leaf;   // the model's own leaf when firstNode is -1
    int firstNode;  // -1 when the model is only its own leaf
};

struct cbrush_s {
    int shaderNum;
    int contents;         // contents flags of the brush's shader
    vec3_t bounds[2];     // mins, maxs, from the first six (axial) sides
    cbrushside_s *sides;  // first side
    uint16_t numsides;
    int checkcount;  // number of the last trace that tested the brush
};

struct patchCollide_s;

struct cPatch_s {
    int checkcount;
    int surfaceFlags;
    int contents;
    patchCollide_s *pc;  // null when the patch has no collision data
};

struct cAreaFlood_s {
    int floodnum;    // areas with equal flood numbers are connected
    int floodvalid;  // the map's flood counter when the area was last flooded
};

struct clipMap_s {
    char name[64];  // set only by a load without the client-load flag

    int numShaders;
    cShaderInfo_s *shaders;  // + 1 zeroed spare
    int numBrushSides;
    cbrushside_s *brushsides;  // + 6 spares
    int numPlanes;
    cplane_s *planes;  // + 12 spares
    int numNodes;
    cTreeNode_s *nodes;
    int numLeafs;
    cLeaf_s *leafs;  // + 2 spares
    int numLeafBrushes;
    int *leafbrushes;  // + 1 spare, then the inline models' own brush lists
    int numLeafSurfaces;
    int *leafsurfaces;  // then the inline models' own surface lists
    int numSubModels;
    cInlineModel_s *cmodels;
    int numBrushes;
    cbrush_s *brushes;  // + 1 spare

    int numClusters;
    int clusterBytes;
    byte *visibility;
    kboolean vised;

    int numEntityChars;
    char *entityString;  // always NUL-terminated

    int numAreas;
    cAreaFlood_s *areas;
    int *areaPortals;  // numAreas x numAreas open-portal counts

    int numSurfaces;
    cPatch_s **surfaces;  // null for every surface that is not a curved patch

    int floodvalid;
    int checkcount;
};

// ---- the collision world (one instance, cm_load.cpp) ----
struct cmWorld_s {
    clipMap_s main;                 // the main map
    clipMap_s subBSP[MAX_SUB_BSP];  // extra maps, in load order
    int numSubBSP;
    int totalSubModels;  // inline models over the main map and every sub-BSP
    cInlineModel_s boxModel;
    cplane_s *boxPlanes;
    cbrush_s *boxBrush;
    int lastChecksum;
    void *cachedMapImage;          // see CM_CachedMapImage (cm_public.h)
    kboolean usingCachedMapImage;  // a main-map load is in progress

    cvar_s *noAreas;
    cvar_s *noCurves;
    cvar_s *playerCurveClip;
    cvar_s *extraVerbose;
};
extern cmWorld_s cmWorld;

// ---- loading (cm_load.cpp) ----
// Parses a map file image into target (the main map when target is &cmWorld.main).
// The caller owns the image; it is read only during the call.
void CMod_LoadFromImage(clipMap_s &target, const byte *image, int length, const char *name);
void CM_InitBoxHull(void);
// OR of the contents of every brush and curved patch of the model's leaf.
int CM_ModelContents_Actual(clipHandle_t model, clipMap_s *cm);

// ---- leaves and areas (cm_test.cpp) ----
struct leafList_s {
    int count;
    int maxcount;
    kboolean overflowed;
    int *list;          // leaf numbers (CM_StoreLeafs)
    cbrush_s **brushes; // brush pointers (CM_StoreBrushes)
    vec3_t bounds[2];
    int lastLeaf;  // last stored leaf whose cluster is not -1
    void (*storeLeafs)(leafList_s *ll, int nodenum);
};
int CM_PointLeafnum_r(const vec3_t p, int num, clipMap_s *local);
void CM_BoxLeafnums_r(leafList_s *ll, int nodenum);
void CM_StoreLeafs(leafList_s *ll, int nodenum);
void CM_StoreBrushes(leafList_s *ll, int nodenum);
void CM_FloodAreaConnections(clipMap_s &cm);
void CM_FloodArea_r(int areaNum, int floodnum, clipMap_s &cm);

// ---- traces (cm_trace.cpp) ----
#define CLIP_EPSILON 0.125f
#define SPHERE_RADIUS_EPSILON 1.0f
// The tree walk: a node is passed to one side only when the sweep clears its
// plane by the offset plus TRACE_TREE_MARGIN; the offset is the box extent on
// axial planes and TRACE_NONAXIAL_OFFSET for a box on any other plane.
#define TRACE_TREE_MARGIN 1.0f
#define TRACE_NONAXIAL_OFFSET 2048.0f

struct sphere_s {
    kboolean use;
    float radius;
    float halfheight;
    vec3_t offset;  // centre to the centre of the upper end sphere
};

struct traceWork_s {
    vec3_t start, end;
    vec3_t size[2];     // half-box low side and high side
    vec3_t offsets[8];  // corners indexed by a plane's sign bits
    vec3_t extents;     // high side for a box sweep, zero for a point
    vec3_t modelOrigin;
    int contents;
    kboolean isPoint;
    sphere_s sphere;
    vec3_t bounds[2];  // box around the whole sweep
    float enterFrac, leaveFrac;
    cbrushside_s *leadside;
    cplane_s *clipplane;
    kboolean startout, getout;
};

// A capsule sweep as the path of its end sphere that leads against a plane
// of this normal: the lower sphere (centre less the offset) when the normal
// points along the offset, else the upper one.
inline void CM_LeadingSphereSweep(const traceWork_s *tw, const float *normal, vec3_t startp, vec3_t endp) {
    if (DotProduct(normal, tw->sphere.offset) > 0) {
        VectorSubtract(tw->start, tw->sphere.offset, startp);
        VectorSubtract(tw->end, tw->sphere.offset, endp);
    } else {
        VectorAdd(tw->start, tw->sphere.offset, startp);
        VectorAdd(tw->end, tw->sphere.offset, endp);
    }
}

void CM_Trace(trace_s *results, const vec3_t start, const vec3_t end, const vec3_t mins,
              const vec3_t maxs, clipHandle_t model, const vec3_t origin, int brushmask,
              int capsule, const sphere_s *sphere);

// ---- curved patches (cm_patch.cpp) ----
#define MAX_PATCH_VERTS 1024
#define MAX_GRID_SIZE 129
#define MAX_PATCH_PLANES 2048
#define MAX_FACETS 1024
#define MAX_FACET_BORDERS 26  // border slots of a facet, the back side included

struct facetPlane_s {
    float plane[4];  // normal, distance
    int signbits;
};

struct facet_s {
    int surfacePlane;
    int numBorders;
    int borderPlanes[MAX_FACET_BORDERS];
    int borderInward[MAX_FACET_BORDERS];  // set: the facet lies in front of the plane
};

struct patchCollide_s {
    vec3_t bounds[2];  // around every grid point, grown by 1
    int numPlanes;
    facetPlane_s *planes;
    int numFacets;
    facet_s *facets;  // null when there are none
};

patchCollide_s *CM_GeneratePatchCollide(int width, int height, const vec3_t *points);
void CM_TraceThroughPatchCollide(traceWork_s *tw, trace_s &trace, const patchCollide_s *pc);
kboolean CM_PositionTestInPatchCollide(traceWork_s *tw, const patchCollide_s *pc);
void CM_ClearLevelPatches(void);
// Steps of the patch builder, on the shared patch plane table.
int CM_FindPlane2(const float plane[4], kboolean *flipped);
void CM_AddFacetBevels(facet_s *facet);
