// The area world: the map seen as convex areas a player can occupy, their
// faces, reachabilities, clusters and the node tree that finds them, loaded
// from "maps/%s.aas" and extended after loading; plus the area life cycle.
//
// Threading: one thread; `aasworld` is the one global every area part reads.
// Byte order: the file records are little-endian and the in-memory records
// have the file's layout exactly (pinned below); only little-endian hosts.
// Memory: lumps as loaded live in the hunk; arrays that replace them later
// are zone blocks. Each array is a LibArray (botlib/base/lib_array.h), whose
// Replace and Free release the block it held.
//
// Choices:
// - The version-5 header transform XORs byte p (8 to 123) with
//   (p * 0x9D + 0x3B) ^ (p >> 2) ^ 0xA5, kept to 8 bits.
// - A file is refused with BOTLIBERR_CANNOTREADAASLUMP when its header is
//   short ("aas file %s is truncated\n"), a lump lies outside the file or in
//   the header ("aas file %s has a bad lump %d\n"), a lump read is short
//   ("can't read aas lump\n"), or a reference is out of range ("aas file %s
//   has a bad %s reference\n"). Record 0 of edges, faces and portals is
//   checked only when an index table names it, area 0 like every area,
//   reachability record 0 never; there must be one area
//   settings record per area; the node tree must be a tree (no node reached
//   twice) with node 1 as its root.
// - A seek inside an archive answers the offset, which the loader takes as a
//   failure: lumps out of order load only from a plain file.
// - "max_aaslinks" below 1 gives an empty link heap (nothing links).
// - A box trace stopped by an entity with start equal to end has fraction 0.
// - AAS_UpdateEntity answers 2 for a number beyond the mirror's array.
// - Face polygons show at most their first 128 points.
#pragma once

#include <cstddef>
#include <cstdint>

#include "botlib/bot_records.h"
#include "botlib/base/lib_array.h"
#include "botlib/base/lib_local.h"
#include "common/k_math.h"

// ---- the area file's records ---------------------------------------------

// Travel types: the low 24 bits of a reachability's travel type.
enum {
    TRAVEL_INVALID = 1,
    TRAVEL_WALK = 2,
    TRAVEL_CROUCH = 3,
    TRAVEL_BARRIERJUMP = 4,
    TRAVEL_JUMP = 5,
    TRAVEL_LADDER = 6,
    TRAVEL_WALKOFFLEDGE = 7,
    TRAVEL_SWIM = 8,
    TRAVEL_WATERJUMP = 9,
    TRAVEL_TELEPORT = 10,
    TRAVEL_ELEVATOR = 11,
    TRAVEL_ROCKETJUMP = 12,
    TRAVEL_KRXJUMP = 13,
    TRAVEL_GRAPPLEHOOK = 14,
    TRAVEL_DOUBLEJUMP = 15,
    TRAVEL_RAMPJUMP = 16,
    TRAVEL_STRAFEJUMP = 17,
    TRAVEL_JUMPPAD = 18,
    TRAVEL_FUNCBOB = 19,
};
#define TRAVELTYPE_MASK 0xFFFFFF
#define TRAVELTYPE_NOTTEAM1 0x1000000
#define TRAVELTYPE_NOTTEAM2 0x2000000

#define AREACONTENTS_WATER 0x1
#define AREACONTENTS_LAVA 0x2
#define AREACONTENTS_SLIME 0x4
#define AREACONTENTS_CLUSTERPORTAL 0x8
#define AREACONTENTS_ROUTEPORTAL 0x20
#define AREACONTENTS_TELEPORTER 0x40
#define AREACONTENTS_JUMPPAD 0x80
#define AREACONTENTS_DONOTENTER 0x100
#define AREACONTENTS_VIEWPORTAL 0x200
#define AREACONTENTS_NOTTEAM1 0x800
#define AREACONTENTS_NOTTEAM2 0x1000

#define AREA_GROUNDED 0x1
#define AREA_LADDER 0x2
#define AREA_LIQUID 0x4
#define AREA_DISABLED 0x8
#define AREA_BRIDGE 0x10
#define AREA_WEAPONJUMP 0x2000

#define FACE_SOLID 0x1
#define FACE_LADDER 0x2
#define FACE_GROUND 0x4

#define PRESENCE_NONE 0x1
#define PRESENCE_NORMAL 0x2
#define PRESENCE_CROUCH 0x4

struct aas_bbox_s {
    int32_t presencetype;
    int32_t flags;
    vec3_t mins, maxs;
};
struct aas_plane_s {
    vec3_t normal;
    float dist;
    int32_t type;
};
struct aas_edge_s {
    int32_t v[2];  // vertex numbers
};
struct aas_face_s {
    int32_t planenum;
    int32_t faceflags;
    int32_t numedges;
    int32_t firstedge;  // position in the edge index
    int32_t frontarea;
    int32_t backarea;
};
struct aas_area_s {
    int32_t areanum;
    int32_t numfaces;
    int32_t firstface;  // position in the face index
    vec3_t mins, maxs, center;
};
struct aas_areasettings_s {
    int32_t contents;      // AREACONTENTS_*
    int32_t areaflags;     // AREA_*
    int32_t presencetype;  // PRESENCE_* bits
    int32_t cluster;       // cluster number, or minus the portal number
    int32_t clusterareanum;
    int32_t numreachableareas;
    int32_t firstreachablearea;  // position in the reachability lump
};
struct aas_reachability_s {
    int32_t areanum;  // target area
    int32_t facenum;  // meaning by travel type
    int32_t edgenum;  // meaning by travel type
    vec3_t start, end;
    int32_t traveltype;
    uint16_t traveltime;
    uint16_t pad;  // written as held, normally 0
};
struct aas_node_s {
    int32_t planenum;
    int32_t children[2];  // > 0 node, < 0 minus an area number, 0 solid
};
struct aas_portal_s {
    int32_t areanum;
    int32_t frontcluster, backcluster;
    int32_t clusterareanum[2];
};
struct aas_cluster_s {
    int32_t numareas;
    int32_t numreachabilityareas;
    int32_t numportals;
    int32_t firstportal;  // position in the portal index
};
// File layouts.
static_assert(sizeof(aas_bbox_s) == 32 && sizeof(aas_plane_s) == 20 && sizeof(aas_edge_s) == 8 &&
                  sizeof(aas_face_s) == 24 && sizeof(aas_area_s) == 48 && sizeof(aas_areasettings_s) == 28,
              "area file records");
static_assert(sizeof(aas_reachability_s) == 44 && offsetof(aas_reachability_s, traveltime) == 40 &&
                  sizeof(aas_node_s) == 12 && sizeof(aas_portal_s) == 20 && sizeof(aas_cluster_s) == 16,
              "area file records");

// Lumps in directory and file order.
enum {
    AREALUMP_BBOXES,
    AREALUMP_VERTEXES,
    AREALUMP_PLANES,
    AREALUMP_EDGES,
    AREALUMP_EDGEINDEX,
    AREALUMP_FACES,
    AREALUMP_FACEINDEX,
    AREALUMP_AREAS,
    AREALUMP_AREASETTINGS,
    AREALUMP_REACHABILITY,
    AREALUMP_NODES,
    AREALUMP_PORTALS,
    AREALUMP_PORTALINDEX,
    AREALUMP_CLUSTERS,
    AAS_LUMPS
};

#define AASID (('S' << 24) + ('A' << 16) + ('A' << 8) + 'E')  // "EAAS"
#define AASVERSION_OLD 4
#define AASVERSION 5
#define AAS_HEADER_SIZE 124

// ---- the world -----------------------------------------------------------

// One entity present in one area, in two lists at once.
struct aas_link_s {
    int entnum;  // -1 for the temporary links of AAS_BBoxAreas
    int areanum;
    aas_link_s *next_ent, *prev_ent;    // the area's list of entities
    aas_link_s *next_area, *prev_area;  // the entity's list of areas
};

// One mirrored entity: the shared record and its area links.
struct aas_entity_s {
    aas_entityinfo_s i;
    aas_link_s *areas;  // the areas it is linked into
    void *leaves;       // BSP leaf links: always empty
};

struct aas_lreachability_s;  // aas_reach_local.h

struct aas_world_s {
    int loaded;
    int initialized;
    int savefile;  // data was computed that the file does not hold
    int bspchecksum;
    float time;     // the last frame time
    int numframes;  // frames since area set-up
    char filename[64];
    char mapname[64];
    // The lumps in lump order; each count is the number of records (of
    // entries for the three index lumps).
    LibArray<aas_bbox_s> bboxes;
    LibArray<vec3_t> vertexes;
    LibArray<aas_plane_s> planes;
    LibArray<aas_edge_s> edges;
    LibArray<int32_t> edgeindex;
    LibArray<aas_face_s> faces;
    LibArray<int32_t> faceindex;
    LibArray<aas_area_s> areas;
    LibArray<aas_areasettings_s> areasettings;
    LibArray<aas_reachability_s> reachability;
    LibArray<aas_node_s> nodes;
    LibArray<aas_portal_s> portals;
    LibArray<int32_t> portalindex;
    LibArray<aas_cluster_s> clusters;
    int reachabilityprogress;  // step counter of the reachability calculation
    // the reachability calculation under way (aas_reach.cpp)
    aas_lreachability_s **areareachability;  // list head per area, newest first
    int numlreachabilities;                  // records handed out
    int calcgrapplereach;                    // "grapplereach" when the calculation was prepared
    int clusteringpasses;                    // passes of the last clustering (aas_clusters.cpp)
    // area links
    LibArray<aas_link_s> linkheap;
    aas_link_s *freelinks;
    aas_link_s **arealinkedentities;  // per area
    // the entity mirror
    int maxclients;
    LibArray<aas_entity_s> entities;  // "maxentities" records, none without memory
    // routing
    int frameroutingupdates;  // routing cache updates this frame
};

extern aas_world_s aasworld;

// ---- life cycle ------------------------------------------------------------

int AAS_Setup(void);
void AAS_Shutdown(void);
int AAS_LoadMap(const char *mapname);
int AAS_LoadFiles(const char *mapname);
int AAS_StartFrame(float time);
int AAS_ContinueInit(float time);
void AAS_SetInitialized(void);
int AAS_Loaded(void);
int AAS_Initialized(void);
float AAS_Time(void);
// The area count of the loaded world (0 before a load) and the size of the
// entity mirror: the bounds the AI checks its numbers against.
int AAS_NumAreas(void);
int AAS_MaxEntities(void);
// Prints at the fatal level and returns; the caller goes on.
void AAS_Error(const char *fmt, ...) K_PRINTF(1, 2);

// ---- the area file (aas_areafile.cpp) ----------------------------------------

// Loads the file into the area world and checks every count, offset and
// cross-reference before marking it loaded; a BOTLIBERR_* code.
int AAS_LoadAASFile(const char *filename);
// Writes the world as a version-5 file; 1, or 0 when a write failed.
int AAS_WriteAASFile(const char *filename);
void AAS_DumpAASData(void);
void AAS_SwapAASData(void);
// The version-5 header transform of bytes 8 to 123, its own inverse.
void AAS_DeScrambleHeader(uint8_t *header);

// ---- entities (aas_entities.cpp) -----------------------------------------------

#define MAX_BSPENTITIES 2048
#define ET_MOVER 4    // the entity type of movers

struct bsp_epair_s {
    char *key;
    char *value;
    bsp_epair_s *next;
};

struct bsp_entity_s {
    bsp_epair_s *epairs;  // newest first
};

struct bsp_world_s {
    int loaded;
    int entdatasize;  // text length plus the terminator
    char *dentdata;
    int numentities;  // 1 plus the entities parsed; index 0 unused
    bsp_entity_s entities[MAX_BSPENTITIES];
};
// The entity store of the loaded map (aas_entities.cpp keeps it), for tests.
const bsp_world_s &AAS_BSPWorld(void);

struct bsp_entdata_s {
    vec3_t origin;
    vec3_t angles;
    vec3_t absmins;
    vec3_t absmaxs;
    int solid;
    int modelnum;  // the model index minus 1
};

bsp_trace_s AAS_Trace(vec3_t start, vec3_t mins, vec3_t maxs, vec3_t end, int passent, int contentmask);
int AAS_PointContents(float *point);
// Replaces the trace when the entity is hit nearer than it; 1 then.
int AAS_EntityCollision(int entnum, vec3_t start, vec3_t boxmins, vec3_t boxmaxs, vec3_t end, int contentmask,
                        bsp_trace_s *trace);
kboolean AAS_inPVS(vec3_t p1, vec3_t p2);
kboolean AAS_inPHS(vec3_t p1, vec3_t p2);
void AAS_BSPModelMinsMaxsOrigin(int modelnum, vec3_t angles, vec3_t mins, vec3_t maxs, vec3_t origin);
void *AAS_BSPLinkEntity(vec3_t absmins, vec3_t absmaxs, int entnum, int modelnum);
void AAS_UnlinkFromBSPLeaves(void *leaves);
int AAS_BoxEntities(vec3_t absmins, vec3_t absmaxs, int *list, int maxcount);
int AAS_BSPTraceLight(vec3_t start, vec3_t end, vec3_t endpos, int *red, int *green, int *blue);

int AAS_LoadBSPFile(void);
void AAS_ParseBSPEntities(void);
void AAS_FreeBSPEntities(void);
void AAS_DumpBSPData(void);
int AAS_BSPEntityInRange(int ent);
int AAS_NextBSPEntity(int ent);
int AAS_ValueForBSPEpairKey(int ent, char *key, char *value, int size);
int AAS_VectorForBSPEpairKey(int ent, char *key, float *v);
int AAS_FloatForBSPEpairKey(int ent, char *key, float *value);
int AAS_IntForBSPEpairKey(int ent, char *key, int *value);

int AAS_UpdateEntity(int entnum, bot_entitystate_s *state);
void AAS_EntityInfo(int entnum, aas_entityinfo_s *info);
void AAS_EntityOrigin(int entnum, vec3_t origin);
int AAS_EntityModelindex(int entnum);
int AAS_EntityType(int entnum);
int AAS_EntityModelNum(int entnum);
void AAS_EntitySize(int entnum, vec3_t mins, vec3_t maxs);
void AAS_EntityBSPData(int entnum, bsp_entdata_s *entdata);
int AAS_OriginOfMoverWithModelNum(int modelnum, vec3_t origin);
int AAS_NearestEntity(vec3_t origin, int modelindex);
int AAS_NextEntity(int entnum);
void AAS_ResetEntityLinks(void);
void AAS_InvalidateEntities(void);
void AAS_UnlinkInvalidEntities(void);

// ---- sampling, traces and links (aas_trace.cpp) ----------------------------------

void AAS_PresenceTypeBoundingBox(int presencetype, float *mins, float *maxs);
int AAS_PointAreaNum(float *point);
int AAS_PointReachabilityAreaIndex(float *origin);
int AAS_AreaCluster(int areanum);
int AAS_AreaPresenceType(int areanum);
int AAS_PointPresenceType(float *point);
aas_trace_s AAS_TraceClientBBox(float *start, float *end, int presencetype, int passent);
int AAS_TraceAreas(float *start, float *end, int *areas, vec3_t *points, int maxareas);
int AAS_BBoxAreas(float *absmins, float *absmaxs, int *areas, int maxareas);
int AAS_AreaInfo(int areanum, aas_areainfo_s *info);
int AAS_AreaEntityCollision(int areanum, float *start, float *end, int presencetype, int passent,
                            aas_trace_s *trace);
aas_link_s *AAS_AASLinkEntity(vec3_t absmins, vec3_t absmaxs, int entnum);
aas_link_s *AAS_LinkEntityClientBBox(vec3_t absmins, vec3_t absmaxs, int entnum, int presencetype);
void AAS_UnlinkFromAreas(aas_link_s *areas);
void AAS_InitAASLinkHeap(void);
void AAS_FreeAASLinkHeap(void);
aas_link_s *AAS_AllocAASLink(void);
void AAS_DeAllocAASLink(aas_link_s *link);
void AAS_InitAASLinkedEntities(void);
void AAS_FreeAASLinkedEntities(void);
aas_plane_s *AAS_PlaneFromNum(int planenum);
void AAS_FacePlane(int facenum, vec3_t normal, float *dist);
int AAS_PointInsideFace(int facenum, vec3_t point, float epsilon);
int AAS_InsideFace(aas_face_s *face, vec3_t pnormal, vec3_t point, float epsilon);
aas_face_s *AAS_AreaGroundFace(int areanum, vec3_t point);
aas_face_s *AAS_TraceEndFace(aas_trace_s *trace);
int AAS_BoxOnPlaneSide2(vec3_t absmins, vec3_t absmaxs, aas_plane_s *p);
float AAS_BoxOriginDistanceFromPlane(vec3_t normal, vec3_t mins, vec3_t maxs, int side);

// ---- debug drawing (aas_draw.cpp) ----------------------------------------------

#define MAX_DEBUGLINES 1024
#define MAX_DEBUGPOLYGONS 8192

void AAS_ClearShownDebugLines(void);
void AAS_ClearShownPolygons(void);
void AAS_DebugLine(vec3_t start, vec3_t end, int color);
void AAS_PermanentLine(vec3_t start, vec3_t end, int color);
void AAS_DrawPermanentCross(vec3_t origin, float size, int color);
void AAS_DrawPlaneCross(vec3_t point, vec3_t normal, float dist, int type, int color);
void AAS_ShowBoundingBox(vec3_t origin, vec3_t mins, vec3_t maxs);
void AAS_ShowFace(int facenum);
void AAS_ShowArea(int areanum, int groundfacesonly);
void AAS_ShowAreaPolygons(int areanum, int color, int groundfacesonly);
void AAS_DrawCross(vec3_t origin, float size, int color);
void AAS_PrintTravelType(int traveltype);
void AAS_DrawArrow(vec3_t start, vec3_t end, int linecolor, int arrowcolor);
void AAS_ShowReachability(aas_reachability_s *reach);
void AAS_ShowReachableAreas(int areanum);
void AAS_FloodAreas(vec3_t origin);
void AAS_ShowPolygon(int color, int numpoints, vec3_t *points);
void AAS_ShowFacePolygon(int facenum, int color, int flip);
// The line pool: each slot's handle (0 before one is created) and whether
// it shows a line, and the handles created so far.
struct aas_debuglines_s {
    int handles[MAX_DEBUGLINES];
    int visible[MAX_DEBUGLINES];
    int created;
};
// The library's line pool, for tests.
aas_debuglines_s &AAS_DebugLinePool(void);

// ---- movement physics and prediction (aas_predict.cpp) ----------------------------

#define MOVESTOP_HITGROUND 0x1
#define MOVESTOP_LEAVEGROUND 0x2
#define MOVESTOP_ENTERWATER 0x4
#define MOVESTOP_ENTERSLIME 0x8
#define MOVESTOP_ENTERLAVA 0x10
#define MOVESTOP_HITGROUNDDAMAGE 0x20
#define MOVESTOP_GAP 0x40
#define MOVESTOP_TOUCHJUMPPAD 0x80
#define MOVESTOP_TOUCHTELEPORTER 0x100
#define MOVESTOP_ENTERAREA 0x200
#define MOVESTOP_HITGROUNDAREA 0x400
#define MOVESTOP_HITBOUNDINGBOX 0x800
#define MOVESTOP_TOUCHCLUSTERPORTAL 0x1000

// Physics constants and reachability costs, read at every map load.
struct aas_settings_s {
    vec3_t phys_gravitydirection;
    float phys_friction;
    float phys_stopspeed;
    float phys_gravity;
    float phys_waterfriction;
    float phys_watergravity;
    float phys_maxvelocity;
    float phys_maxwalkvelocity;
    float phys_maxcrouchvelocity;
    float phys_maxswimvelocity;
    float phys_walkaccelerate;
    float phys_airaccelerate;
    float phys_swimaccelerate;
    float phys_maxstep;
    float phys_maxsteepness;
    float phys_maxwaterjump;
    float phys_maxbarrier;
    float phys_jumpvel;
    float phys_falldelta5;
    float phys_falldelta10;
    float rs_waterjump;
    float rs_teleport;
    float rs_barrierjump;
    float rs_startcrouch;
    float rs_startgrapple;
    float rs_startwalkoffledge;
    float rs_startjump;
    float rs_rocketjump;
    float rs_krxjump;
    float rs_jumppad;
    float rs_aircontrolledjumppad;
    float rs_funcbob;
    float rs_startelevator;
    float rs_falldamage5;
    float rs_falldamage10;
    float rs_maxfallheight;
    float rs_maxjumpfallheight;
};
extern aas_settings_s aassettings;

void AAS_InitSettings(void);
// 1 with the result filled (a stop, or stopevent 0 at the frame limit); 0,
// with the result cleared, when one frame needed more than 21 traces.
int AAS_PredictClientMovement(aas_clientmove_s *move, int entnum, float *origin, int presencetype, int onground,
                              float *velocity, float *cmdmove, int cmdframes, int maxframes, float frametime,
                              int stopevent, int stopareanum, int visualize);
int AAS_ClientMovementHitBBox(aas_clientmove_s *move, int entnum, vec3_t origin, int presencetype, int onground,
                              vec3_t velocity, vec3_t cmdmove, int cmdframes, int maxframes, float frametime,
                              vec3_t mins, vec3_t maxs, int visualize);
// One prediction: the player's start, the command it keeps for the command
// frames, and what stops it.
struct aas_predictrequest_s {
    int entnum;  // passed by the traces
    const float *origin;
    int presencetype;
    int onground;
    const float *velocity;
    const float *cmdmove;
    int cmdframes;
    int maxframes;
    float frametime;  // 0 or below is taken as 0.1
    int stopevent;    // MOVESTOP_* bits
    int stopareanum;  // for MOVESTOP_ENTERAREA and MOVESTOP_HITGROUNDAREA
    vec3_t mins, maxs;  // the box of MOVESTOP_HITBOUNDINGBOX
    int visualize;
};
int AAS_ClientMovementPrediction(aas_clientmove_s *move, const aas_predictrequest_s &req);
int AAS_OnGround(vec3_t origin, int presencetype, int passent);
int AAS_Swimming(vec3_t origin);
int AAS_AgainstLadder(vec3_t origin);
int AAS_DropToFloor(vec3_t origin, vec3_t mins, vec3_t maxs);
void AAS_ApplyFriction(vec3_t vel, float friction, float stopspeed, float frametime);
void AAS_Accelerate(vec3_t velocity, float frametime, vec3_t wishdir, float wishspeed, float accel);
float AAS_WeaponJumpZVelocity(vec3_t origin, float radiusdamage);
float AAS_RocketJumpZVelocity(vec3_t origin);
float AAS_KRXJumpZVelocity(vec3_t origin);
// 1 with the speed that lands the jump at the end; 0 with the maximum speed.
int AAS_HorizontalVelocityForJump(float zvel, vec3_t start, vec3_t end, float *velocity);
void AAS_JumpReachRunStart(aas_reachability_s *reach, vec3_t runstart);
int AAS_ClipToBBox(aas_trace_s *trace, const vec3_t start, const vec3_t end, int presencetype, const vec3_t mins,
                   const vec3_t maxs);
void AAS_ProjectPointOntoVector(vec3_t point, vec3_t vStart, vec3_t vEnd, vec3_t vProj);
void AAS_SetMovedir(vec3_t angles, vec3_t movedir);
// Debug run: asks the prediction to stop when the player leaves the ground,
// the event whose message it prints.
void AAS_TestMovementPrediction(int entnum, vec3_t origin, vec3_t dir);

// ---- reachability helpers (aas_reach.cpp) ------------------------------------------

// The calculation the frame drives when the area file holds no
// reachabilities (or "forcereachability" asks for it): prepared at map load,
// then one slice per frame; the slice returns 0 once nothing is left.
void AAS_InitReachability(void);
int AAS_ContinueInitReachability(float time);
// Frees the heap and lists of a calculation under way.
void AAS_ShutdownReachability(void);
int AAS_AreaReachability(int areanum);  // export slot 15
// Area predicates: the area number must be valid.
int AAS_AreaCrouch(int areanum);
int AAS_AreaSwim(int areanum);
int AAS_AreaLiquid(int areanum);
int AAS_AreaLava(int areanum);
int AAS_AreaSlime(int areanum);
int AAS_AreaGrounded(int areanum);
int AAS_AreaLadder(int areanum);
int AAS_AreaJumpPad(int areanum);
int AAS_AreaTeleporter(int areanum);
int AAS_AreaClusterPortal(int areanum);
int AAS_AreaDoNotEnter(int areanum);
float AAS_FaceArea(aas_face_s *face);
float AAS_AreaVolume(int areanum);
float AAS_AreaGroundFaceArea(int areanum);
void AAS_FaceCenter(int facenum, vec3_t center);
float VectorDistance(const vec3_t v1, const vec3_t v2);
int VectorBetweenVectors(vec3_t v, vec3_t v1, vec3_t v2);
void VectorMiddle(vec3_t v1, vec3_t v2, vec3_t middle);
float AAS_FallDelta(float distance);
int AAS_FallDamageDistance(void);
float AAS_MaxJumpHeight(float phys_jumpvel);
float AAS_MaxJumpDistance(float phys_jumpvel);
int AAS_BarrierJumpTravelTime(void);
