// The collision model of the level's BSP map: map loading and clip handles,
// box, capsule and point traces, point contents, leaves, visibility clusters
// and area connectivity.
//
// Threading: one thread. Queries are not re-entrant: the model keeps one
// temporary box/capsule model and global per-trace counters, and each trace
// finishes before the next begins.
// Byte order: map files are little-endian and read field by field.
// Memory: every loaded array lives on the hunk; CM_ClearMap must run before
// the hunk is cleared. Returned pointers (entity text, visibility rows) point
// into the map and stay valid until the map is cleared.
// Errors: every collision failure is an ERROR_DROP (fatal on this server).
// Results are single precision.
//
// Choices where the map format leaves room:
// - A lump the loader reads must lie inside the file, and every number a
//   record holds must index its target; anything else is a load error.
// - A brush has no sides or at least the six axial ones; node trees must not
//   loop and are at most 2048 deep; at most 256 areas; visibility rows must
//   fit their lump and cover every cluster a leaf names.
// - The inline models of the main map and all sub-BSPs stay below 510.
// - A map name shorter than three characters has no entity file.
// - Point contents against the temporary capsule (510) test the capsule.
#pragma once

#include "common/k_math.h"  // cplane_s
#include "common/k_shared.h"

// ---- shared records ----

// The result of a trace; handed to the game module and the model system.
struct trace_s {
    byte allsolid;      // the whole sweep lies in solid
    byte startsolid;    // the start position lies in solid
    short entityNum;    // filled by the server, not by the collision model
    float fraction;     // portion of the sweep done before the first hit; 1 = no hit
    vec3_t endpos;      // start + fraction * (end - start)
    cplane_s plane;     // the plane hit
    int surfaceFlags;   // SURFACEFLAG_* of the surface hit
    int contents;       // CONTENTFLAG_* of what was hit
};
typedef trace_s trace_t;
static_assert(sizeof(trace_s) == 48, "trace_s is shared with game modules");
static_assert(offsetof(trace_s, fraction) == 4 && offsetof(trace_s, endpos) == 8 &&
                  offsetof(trace_s, plane) == 20 && offsetof(trace_s, surfaceFlags) == 40 &&
                  offsetof(trace_s, contents) == 44,
              "trace_s field offsets are shared with game modules");

// Contents bits the collision model itself gives meaning to.
#define CONTENTFLAG_SOLID 0x1
#define CONTENTFLAG_BODY 0x100  // the temporary box and capsule model
// Contents and surface bits the engine services put into masks or test.
#define CONTENTFLAG_LAVA 0x2
#define CONTENTFLAG_WATER 0x4
#define CONTENTFLAG_PLAYERCLIP 0x10
#define CONTENTFLAG_MONSTERCLIP 0x20
#define CONTENTFLAG_BOTCLIP 0x40
#define CONTENTFLAG_TERRAIN 0x1000
#define CONTENTFLAG_SLIME 0x20000
#define SURFACEFLAG_SKY 0x2000

// ---- clip handles ----
// 0 .. main inline-model count - 1: the main map's inline models (0 = world);
// then the inline models of each loaded sub-BSP in load order; 510 and 511 the
// temporary capsule and box. Real models never reach 510: a map set whose
// inline models would is refused at load.
#define CLIPHANDLE_TEMPCAPSULE 510
#define CLIPHANDLE_TEMPBOX 511
#define MAX_SUBMODELS 512  // size of the handle space; most inline models in one map file
#define MAX_SUB_BSP 32     // distinct extra maps per level
#define MAX_MAP_AREAS 256  // areas a map may have: a snapshot's area mask holds 256 bits

struct clipMap_s;
struct cInlineModel_s;

// ---- loading and clip models ----
void CM_LoadMap(const char *name, kboolean clientload, int *checksum);
int CM_LoadSubBSP(const char *name, kboolean clientload);
void CM_ClearMap(void);
kboolean CM_DeleteCachedMap(kboolean force);
cInlineModel_s *CM_ClipHandleToModel(clipHandle_t handle, clipMap_s **clipMap = nullptr);
clipHandle_t CM_InlineModel(int index);
int CM_NumInlineModels(void);
char *CM_EntityString(void);
char *CM_SubBSPEntityString(int index);  // "" for an index that names no loaded sub-BSP
int CM_LeafCluster(int leafnum);
int CM_LeafArea(int leafnum);
clipHandle_t CM_TempBoxModel(const vec3_t mins, const vec3_t maxs, int capsule);
void CM_ModelBounds(clipHandle_t model, vec3_t mins, vec3_t maxs);
int CM_FindSubBSP(int modelIndex);
void CM_GetWorldBounds(vec3_t mins, vec3_t maxs);
int CM_ModelContents(clipHandle_t model, int subBSPIndex);

// The cached file image of the main map (a TAG_BSP_DISKIMAGE zone block, or
// null) and the load-in-progress flag; the model system's import table reads
// and sets them through these. On this server the image is released at the
// end of every load.
void *CM_CachedMapImage(void);
void CM_SetCachedMapImage(void *image);
void CM_SetUsingCachedMapImage(kboolean usingCache);

// ---- traces ----
// mins and maxs may be null (a point). capsule: sweep the box as an upright
// capsule.
void CM_BoxTrace(trace_s *results, const vec3_t start, const vec3_t end, const vec3_t mins,
                 const vec3_t maxs, clipHandle_t model, int brushmask, int capsule);
void CM_TransformedBoxTrace(trace_s *results, const vec3_t start, const vec3_t end,
                            const vec3_t mins, const vec3_t maxs, clipHandle_t model,
                            int brushmask, const vec3_t origin, const vec3_t angles,
                            int capsule);

// ---- leaves, contents, visibility and areas ----
int CM_PointLeafnum(const vec3_t p);
// The main-map leaves the box touches (at most listsize), their count as the
// result, and through lastLeaf the last stored leaf that has a cluster.
int CM_BoxLeafnums(const vec3_t mins, const vec3_t maxs, int *list, int listsize, int *lastLeaf);
int CM_PointContents(const vec3_t p, clipHandle_t model);
int CM_TransformedPointContents(const vec3_t p, clipHandle_t model, const vec3_t origin,
                                const vec3_t angles);
byte *CM_ClusterPVS(int cluster);
void CM_AdjustAreaPortalState(int area1, int area2, kboolean open);
kboolean CM_AreasConnected(int area1, int area2);
// Sets one bit per area connected to area (bits are only set; clear the
// buffer first) and returns (area count + 7) / 8, at most MAX_MAP_AREAS / 8.
int CM_WriteAreaBits(byte *buffer, int area);

// ---- curved patches ----
// Debug drawing of the last patch a trace hit, through the caller's polygon
// callback.
void CM_DrawDebugSurface(void (*drawPoly)(int color, int numPoints, float *points));
