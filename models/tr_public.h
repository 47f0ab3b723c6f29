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
#include "filesystem/textor_interface.h"
#include "platform/sys_public.h"

// The caller hands this to GetRefAPI as apiVersion, and any other number yields NULL instead of a
// table, so the result has to be tested before the first call through it.
#define REF_API_VERSION 8

// Levels of the import table's Printf.
enum { PRINT_ALL = 0, PRINT_DEVELOPER = 1, PRINT_WARNING = 2 };
// The Printf of an embedding that prints on the common console: PRINT_ALL as
// it is, PRINT_DEVELOPER marked "^1" and only with "developer" on,
// PRINT_WARNING marked "^3"; other levels print nothing.
void R_ConsolePrintf(int printLevel, const char *fmt, ...) K_PRINTF(2, 3);

// Second argument of the RegisterMedia_LevelLoadBegin export slot. The values are a plain
// sequence, not bits: compare them with ==, since 1 | 2 gives 3, which names no mode.
typedef enum {
    eForceReload_NOTHING = 0,  // map, devmap
    eForceReload_BSP = 1,      // devmapmdl
    eForceReload_MODELS = 2,   // devmapall
} ForceReload_e;

// Forward declarations are enough for the tables, because the slots take these types by pointer or
// reference and a function pointer's size does not depend on them. A source file that looks inside
// one of the objects needs the full definition from elsewhere.
struct vm_s;
class CMorrow2Info_v;
class CMorrow2Info;
// Declared early because slots 79 and 80 of the export table name it; the full definition stands
// further down in this header.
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
    // The virtual destructor lets a derived object be deleted through a base pointer. The virtual
    // functions also put a hidden table pointer in the object, so it must not be cleared with
    // memset or copied as raw bytes. Reordering the virtuals changes the calling layout for code
    // built against the old order.
    virtual ~CRagDollUpdateParams() = default;
    // The parameter type is incomplete here, which the empty body tolerates. An override that
    // reads the collision has to see the full definition of SRagDollEffectorCollision.
    virtual void EffectorCollision(const SRagDollEffectorCollision &) {}
    virtual void RagDollBegin() {}
    virtual void RagDollSettled() {}
    virtual void Collision() {}

    // None of the data members has an initialiser, so an object declared without braces starts
    // with indeterminate values. Whoever passes one through slot 69 fills the fields first, or
    // starts from CRagDollUpdateParams p{}, which zeroes them.
    float angles[3];
    float position[3];
    float scale[3];
    float velocity[3];
    int me;  // entity number
    int settleFrame;
};

// A function pointer rather than void *, so that an unused slot takes the same room as a filled
// one. Its signature has no parameters and no result, so it tells nothing about what a slot might
// once take.
typedef void (*refSlot_t)(void);  // a slot the server neither fills nor calls

// The two tables are lists: each filled slot one row X(slot, return type,
// name, parameters, target), each run of unused slots one row GAP(first slot,
// member name, count). The structs, an offset check on every row and the
// fillers are made from them. Import targets:
//   FN(f)          the routine f itself, from the libraries below the models;
//   SERVER(member) the server's own routine (it reads server state): the
//                  filler takes it from the provider record it is given.
// Export targets:
//   FN(f)          the model system's routine f itself;
//   STANDIN        a slot offered with no effect on this server: it does
//                  nothing and returns zero (kfalse).
#define REF_SLOT_FIELD(slot, ret, name, params, target) ret (*name) params;
// One array member covers the whole run, which keeps the following rows at their numbers. For
// example GAP(52, slots52to57, 6) becomes refSlot_t slots52to57[6], and the next member,
// GetSharedMemory, lands on 52 + 6 = 58.
#define REF_GAP_FIELD(slot, name, count) refSlot_t name[count];
// Drops the gap rows where a list is used for counting or for assigning, as an unused slot adds
// nothing to the sum and has no routine to take.
#define REF_GAP_NONE(slot, name, count)
// The REF_FILLED_ macros turn a row's target into 1. REF_SLOT_FILLED pastes the prefix onto the
// target's first word, so FN(Com_Error) becomes REF_FILLED_FN(Com_Error) and the routine's name
// vanishes. A new kind of target needs its own macro here, otherwise the pasted name is undefined
// and the count does not compile.
#define REF_FILLED_FN(f) 1
#define REF_FILLED_SERVER(member) 1
// Takes no argument list, because STANDIN stands alone in its rows. Such a slot counts as filled:
// it holds a callable routine and is not NULL.
#define REF_FILLED_STANDIN 1
// Yields "+1" for a row, so a whole list expands to "+1 +1 +1" and can follow a starting 0 as a
// constant expression. The target is pasted before any expansion, which is why FN, SERVER and
// STANDIN need not be macros themselves.
#define REF_SLOT_FILLED(slot, ret, name, params, target) +REF_FILLED_##target
// Compares the hand-written slot number with the place the compiler gave the member, so a row that
// is added, dropped or moved without renumbering stops the build. If the gap at 60 had a count of
// 6 instead of 7, CM_GetCachedMapDiskImage would sit at slot 66 and its check for 67 would fail.
// It also relies on function pointers being as large as void *.
#define REF_PIN(table, slot, name) \
    static_assert(offsetof(table, name) == (slot) * sizeof(void *), #table " slot " #slot " is numbered");

// The model system's import table (73 slots), filled by the server's
// SV_InitRef; gaps stay NULL.
#define REF_IMPORT_SLOTS(X, GAP) \
    X(0, void, Printf, (int printLevel, const char *fmt, ...), SERVER(Printf)) \
    X(1, void, Error, (int errorLevel, const char *fmt, ...), FN(Com_Error)) \
    X(2, void, OPrintf, (const char *fmt, ...), FN(Com_OPrintf)) \
    X(3, int, Milliseconds, (void), FN(Sys_Milliseconds2)) \
    X(4, void *, Hunk_AllocateTempMemory, (int size), FN(Hunk_AllocateTempMemory)) \
    X(5, void, Hunk_FreeTempMemory, (void *buf), FN(Hunk_FreeTempMemory)) \
    X(6, void *, Hunk_Alloc, (int size, ha_pref preference), FN(Hunk_Alloc)) \
    X(7, int, Hunk_MemoryRemaining, (void), FN(Hunk_MemoryRemaining)) \
    X(8, void *, Malloc, (int iSize, zoneTag_t eTag, kboolean bZeroit, int iAlign), FN(Z_Malloc)) \
    X(9, void, Free, (void *ptr), FN(Z_Free)) \
    X(10, int, Z_MemSize, (zoneTag_t eTag), FN(Z_MemSize)) \
    X(11, void, Z_MorphMallocTag, (void *pvAddress, zoneTag_t eDesiredTag), FN(Z_MorphMallocTag)) \
    X(12, void, Cmd_ExecuteString, (const char *text), FN(Cmd_ExecuteString)) \
    X(13, int, Cmd_Argc, (void), FN(Cmd_Argc)) \
    X(14, char *, Cmd_Argv, (int arg), FN(Cmd_Argv)) \
    X(15, void, Cmd_ArgsBuffer, (char *buffer, int bufferLength), FN(Cmd_ArgsBuffer)) \
    X(16, void, Cmd_AddCommand, (const char *cmd_name, void (*function)(void), const char *cmd_desc), FN(Cmd_AddCommand)) \
    GAP(17, slot17, 1) \
    X(18, void, Cmd_RemoveCommand, (const char *cmd_name), FN(Cmd_RemoveCommand)) \
    GAP(19, slot19, 1) \
    X(20, cvar_s *, Cvar_Set, (const char *var_name, const char *value), FN(Cvar_Set)) \
    X(21, cvar_s *, Cvar_Get, (const char *var_name, const char *value, uint32_t flags, const char *var_desc), FN(Cvar_Get)) \
    GAP(22, slots22to23, 2) \
    X(24, void, Cvar_VariableStringBuffer, (const char *var_name, char *buffer, int bufsize), FN(Cvar_VariableStringBuffer)) \
    X(25, char *, Cvar_VariableString, (const char *var_name), FN(Cvar_VariableString)) \
    X(26, float, Cvar_VariableValue, (const char *var_name), FN(Cvar_VariableValue)) \
    X(27, int, Cvar_VariableIntegerValue, (const char *var_name), FN(Cvar_VariableIntegerValue)) \
    X(28, kboolean, LowPhysicalMemory, (void), FN(Sys_LowPhysicalMemory)) \
    X(29, const char *, SE_GetString, (const char *key), FN(TX_GetString)) \
    X(30, void, FS_FreeFile, (void *buf), FN(FS_FreeFile)) \
    X(31, void, FS_FreeFileList, (char **fileList), FN(FS_FreeFileList)) \
    X(32, int, FS_Read, (void *buffer, int len, fileHandle_t f), FN(FS_Read)) \
    X(33, long, FS_ReadFile, (const char *name, void **buf), FN(FS_ReadFile)) \
    X(34, int, FS_FCloseFile, (fileHandle_t f), FN(FS_FCloseFile)) \
    X(35, int, FS_FOpenFileRead, (const char *qpath, fileHandle_t *file, kboolean uniqueFILE), FN(FS_FOpenFileRead)) \
    X(36, fileHandle_t, FS_FOpenFileWrite, (const char *qpath, kboolean safe), FN(FS_FOpenFileWrite)) \
    X(37, int, FS_FOpenFileByMode, (const char *qpath, fileHandle_t *f, fsMode_t mode), FN(FS_FOpenFileByMode)) \
    X(38, kboolean, FS_FileExists, (const char *file), FN(FS_FileExists)) \
    X(39, int, FS_FileIsInPAK, (const char *filename, int *pChecksum), FN(FS_FileIsInPAK)) \
    X(40, char **, FS_ListFiles, (const char *directory, const char *extension, int *numfiles), FN(FS_ListFiles)) \
    X(41, int, FS_Write, (const void *buffer, int len, fileHandle_t f), FN(FS_Write)) \
    X(42, void, FS_WriteFile, (const char *qpath, const void *buffer, int size), FN(FS_WriteFile)) \
    X(43, void, CM_BoxTrace, (trace_s *results, const vec3_t start, const vec3_t end, const vec3_t mins, const vec3_t maxs, clipHandle_t model, int brushmask, int capsule), FN(CM_BoxTrace)) \
    X(44, void, CM_DrawDebugSurface, (void (*drawPoly)(int color, int numPoints, float *points)), FN(CM_DrawDebugSurface)) \
    GAP(45, slot45, 1) \
    X(46, byte *, CM_ClusterPVS, (int cluster), FN(CM_ClusterPVS)) \
    X(47, int, CM_LeafArea, (int leafnum), FN(CM_LeafArea)) \
    X(48, int, CM_LeafCluster, (int leafnum), FN(CM_LeafCluster)) \
    X(49, int, CM_PointLeafnum, (const vec3_t p), FN(CM_PointLeafnum)) \
    X(50, int, CM_PointContents, (const vec3_t p, clipHandle_t model), FN(CM_PointContents)) \
    X(51, kboolean, Com_TheHunkMarkHasBeenMade, (void), FN(Com_TheHunkMarkHasBeenMade)) \
    GAP(52, slots52to57, 6) \
    X(58, char *, GetSharedMemory, (void), SERVER(GetSharedMemory)) \
    X(59, vm_s *, GetCurrentVM, (void), SERVER(GetCurrentVM)) \
    GAP(60, slots60to66, 7) \
    X(67, void *, CM_GetCachedMapDiskImage, (void), SERVER(CM_GetCachedMapDiskImage)) \
    X(68, void, CM_SetCachedMapDiskImage, (void *ptr), SERVER(CM_SetCachedMapDiskImage)) \
    X(69, void, CM_SetUsingCache, (kboolean usingCache), SERVER(CM_SetUsingCache)) \
    X(70, IHeapAllocator *, GetM2VertSpaceServer, (void), SERVER(GetM2VertSpaceServer)) \
    GAP(71, slots71to72, 2)

// To put a slot of a gap to use, split the gap and keep the numbers. Filling slot 54 would turn
// GAP(52, slots52to57, 6) into a gap of 2 at 52, a row for 54 and a gap of 3 at 55; 2 + 1 + 3 is
// still 6, so slot 58 stays where it is.
struct refimport_s {
    // Row 3, for instance, becomes the member int (*Milliseconds)(void). The member name may
    // differ from the routine behind it: Milliseconds leads to Sys_Milliseconds2, Error to
    // Com_Error and SE_GetString to TX_GetString. Pointers carry no default arguments, so a call
    // through the table spells out the full parameter list.
    REF_IMPORT_SLOTS(REF_SLOT_FIELD, REF_GAP_FIELD)
};
// Uses the number and the name of a row and ignores the rest. A wrong return type or parameter
// list is not caught here but in RefImports_Fill, where the routine is assigned to the member.
#define REF_IMPORT_PIN(slot, ret, name, params, target) REF_PIN(refimport_s, slot, name)
// Pins where a gap begins. Its length is proved by the pin of the row after it, or, for the last
// gap, by the size check below: 71 + 2 = 73.
#define REF_IMPORT_GAP_PIN(slot, name, count) REF_PIN(refimport_s, slot, name)
// Expands to a run of static_asserts at file scope. No semicolon follows, since REF_PIN ends with
// its own.
REF_IMPORT_SLOTS(REF_IMPORT_PIN, REF_IMPORT_GAP_PIN)
#undef REF_IMPORT_PIN
#undef REF_IMPORT_GAP_PIN
static_assert(sizeof(refimport_s) == 73 * sizeof(void *), "refimport_s has 73 slots");
// The gaps take 1 + 1 + 2 + 1 + 6 + 7 + 2 = 20 of the 73 slots, so this comes to 53: 46 FN rows
// and 7 SERVER rows. It is derived from the list and follows a changed row by itself.
inline constexpr int REF_IMPORT_FILLED = 0 REF_IMPORT_SLOTS(REF_SLOT_FILLED, REF_GAP_NONE);  // slots the server fills

// The model system's export table (157 slots), cleared by every GetRefAPI
// call and filled from the list; gaps stay NULL.
#define REF_API_SLOTS(X, GAP) \
    X(0, void, Shutdown, (kboolean destroyWindow, kboolean restarting), FN(RE_Shutdown)) \
    GAP(1, slots1to4, 4) \
    X(5, int, RegisterServerSkin, (const char *name), FN(RE_RegisterServerSkin)) \
    GAP(6, slots6to55, 50) \
    X(56, void, RegisterMedia_LevelLoadBegin, (const char *psMapName, ForceReload_e eForceReload), FN(RE_RegisterMedia_LevelLoadBegin)) \
    X(57, void, RegisterMedia_LevelLoadEnd, (void), FN(RE_RegisterMedia_LevelLoadEnd)) \
    X(58, int, RegisterMedia_GetLevel, (void), FN(RE_RegisterMedia_GetLevel)) \
    GAP(59, slot59, 1) \
    X(60, kboolean, RegisterModels_LevelLoadEnd, (kboolean bDeleteEverythingNotUsedThisLevel), FN(RE_RegisterModels_LevelLoadEnd)) \
    GAP(61, slot61, 1) \
    X(62, void, InitSkins, (void), FN(R_InitSkins)) \
    X(63, void, InitShaders, (kboolean server), FN(R_InitShaders)) \
    X(64, void, SVModelInit, (void), FN(R_SVModelInit)) \
    X(65, void, HunkClearCrap, (void), FN(RE_HunkClearCrap)) \
    X(66, int, M2API_AddBolt, (CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName), FN(M2API_AddBolt)) \
    X(67, int, M2API_AddBoltSurfNum, (CMorrow2Info *ghlInfo, int surfIndex), FN(M2API_AddBoltSurfNum)) \
    X(68, int, M2API_AddSurface, (CMorrow2Info *ghlInfo, int surfaceNumber, int polyNumber, float barycentricI, float barycentricJ, int lod), FN(M2API_AddSurface)) \
    X(69, void, M2API_AnimateM2ModelsRag, (CMorrow2Info_v &ghoul2, int currentTime, CRagDollUpdateParams *params), FN(M2API_AnimateM2ModelsRag)) \
    X(70, kboolean, M2API_AttachEnt, (int *boltInfo, CMorrow2Info_v &ghoul2, int modelIndex, int toBoltIndex, int entNum, int toModelNum), FN(M2API_AttachEnt)) \
    X(71, kboolean, M2API_AttachM2Model, (CMorrow2Info_v &ghoul2From, int modelFrom, CMorrow2Info_v &ghoul2To, int toBoltIndex, int toModel), FN(M2API_AttachM2Model)) \
    X(72, void, M2API_AttachInstanceToEntNum, (CMorrow2Info_v &ghoul2, int entityNum, kboolean server), STANDIN) \
    X(73, void, M2API_AbsurdSmoothing, (CMorrow2Info_v &ghoul2, kboolean status), FN(M2API_AbsurdSmoothing)) \
    X(74, void, M2API_BoltMatrixReconstruction, (kboolean reconstruct), FN(M2API_BoltMatrixReconstruction)) \
    X(75, void, M2API_BoltMatrixSPMethod, (kboolean spMethod), FN(M2API_BoltMatrixSPMethod)) \
    X(76, void, M2API_CleanEntAttachments, (void), STANDIN) \
    X(77, void, M2API_CleanMorrow2Models, (CMorrow2Info_v **ghoul2Ptr), FN(M2API_CleanMorrow2Models)) \
    X(78, void, M2API_ClearAttachedInstance, (int entityNum), STANDIN) \
    X(79, void, M2API_CollisionDetect, (CollisionRecord_s *collRecMap, CMorrow2Info_v *morrow2, const vec3_t angles, const vec3_t position, int frameNumber, int entNum, vec3_t rayStart, vec3_t rayEnd, vec3_t scale, IHeapAllocator *heap, int traceFlags, int useLod, float fRadius), FN(M2API_CollisionDetect)) \
    X(80, void, M2API_CollisionDetectCache, (CollisionRecord_s *collRecMap, CMorrow2Info_v *morrow2, const vec3_t angles, const vec3_t position, int frameNumber, int entNum, vec3_t rayStart, vec3_t rayEnd, vec3_t scale, IHeapAllocator *heap, int traceFlags, int useLod, float fRadius), FN(M2API_CollisionDetectCache)) \
    X(81, int, M2API_CopyMorrow2Instance, (CMorrow2Info_v &from, CMorrow2Info_v &to, int modelIndex), FN(M2API_CopyMorrow2Instance)) \
    X(82, void, M2API_CopySpecificM2Model, (CMorrow2Info_v &from, int modelFrom, CMorrow2Info_v &to, int modelTo), FN(M2API_CopySpecificM2Model)) \
    X(83, kboolean, M2API_DetachM2Model, (CMorrow2Info *ghlInfo), FN(M2API_DetachM2Model)) \
    X(84, kboolean, M2API_DoesBoneExist, (CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName), FN(M2API_DoesBoneExist)) \
    X(85, void, M2API_DuplicateMorrow2Instance, (CMorrow2Info_v &from, CMorrow2Info_v **to), FN(M2API_DuplicateMorrow2Instance)) \
    X(86, void, M2API_FreeSaveBuffer, (char *buffer), FN(M2API_FreeSaveBuffer)) \
    X(87, kboolean, M2API_GetAnimFileName, (CMorrow2Info *ghlInfo, char **filename), FN(M2API_GetAnimFileName)) \
    X(88, char *, M2API_GetAnimFileNameIndex, (int modelHandle), FN(M2API_GetAnimFileNameIndex)) \
    X(89, kboolean, M2API_GetAnimRange, (CMorrow2Info *ghlInfo, const char *boneName, int *startFrame, int *endFrame), FN(M2API_GetAnimRange)) \
    X(90, kboolean, M2API_GetBoltMatrix, (CMorrow2Info_v &ghoul2, int modelIndex, int boltIndex, mdxaBone_s *matrix, const vec3_t angles, const vec3_t position, int frameNum, int *modelList, vec3_t scale), FN(M2API_GetBoltMatrix)) \
    X(91, kboolean, M2API_GetBoneAnim, (CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName, int currentTime, float *currentFrame, int *startFrame, int *endFrame, int *flags, float *animSpeed, int *modelList), FN(M2API_GetBoneAnim)) \
    X(92, int, M2API_GetBoneIndex, (CMorrow2Info *ghlInfo, const char *boneName), FN(M2API_GetBoneIndex)) \
    X(93, int, M2API_GetMorrow2ModelFlags, (CMorrow2Info *ghlInfo), FN(M2API_GetMorrow2ModelFlags)) \
    X(94, char *, M2API_GetMRAName, (CMorrow2Info_v &ghoul2, int modelIndex), FN(M2API_GetMRAName)) \
    X(95, char *, M2API_GetModelName, (CMorrow2Info_v &ghoul2, int modelIndex), FN(M2API_GetModelName)) \
    X(96, int, M2API_GetParentSurface, (CMorrow2Info *ghlInfo, int index), FN(M2API_GetParentSurface)) \
    X(97, kboolean, M2API_GetRagBonePos, (CMorrow2Info_v &ghoul2, const char *boneName, vec3_t pos, vec3_t entAngles, vec3_t entPos, vec3_t entScale), STANDIN) \
    X(98, int, M2API_GetSurfaceIndex, (CMorrow2Info *ghlInfo, const char *surfaceName), FN(M2API_GetSurfaceIndex)) \
    X(99, char *, M2API_GetSurfaceName, (CMorrow2Info_v &ghoul2, int modelIndex, int surfNumber), FN(M2API_GetSurfaceName)) \
    X(100, int, M2API_GetSurfaceOnOff, (CMorrow2Info *ghlInfo, const char *surfaceName), FN(M2API_GetSurfaceOnOff)) \
    X(101, int, M2API_GetSurfaceRenderStatus, (CMorrow2Info_v &ghoul2, int modelIndex, const char *surfaceName), FN(M2API_GetSurfaceRenderStatus)) \
    X(102, int, M2API_GetTime, (int argTime), FN(M2API_GetTime)) \
    X(103, int, M2API_Morrow2Size, (CMorrow2Info_v &ghoul2), FN(M2API_Morrow2Size)) \
    X(104, void, M2API_GiveMeVectorFromMatrix, (mdxaBone_s *boltMatrix, int flags, vec3_t vec), FN(M2API_GiveMeVectorFromMatrix)) \
    X(105, kboolean, M2API_HasMorrow2ModelOnIndex, (CMorrow2Info_v **ghlInfo, int modelIndex), FN(M2API_HasMorrow2ModelOnIndex)) \
    X(106, kboolean, M2API_HaveWeMorrow2Models, (CMorrow2Info_v &ghoul2), FN(M2API_HaveWeMorrow2Models)) \
    X(107, kboolean, M2API_IKMove, (CMorrow2Info_v &ghoul2, int time, sharedIKMoveParams_s *params), FN(M2_IKMove)) \
    X(108, int, M2API_InitMorrow2Model, (CMorrow2Info_v **ghoul2Ptr, const char *fileName, int modelIndex, int customSkin, int customShader, int modelFlags, int lodBias), FN(M2API_InitMorrow2Model)) \
    X(109, kboolean, M2API_IsMorrow2InfovValid, (CMorrow2Info_v &ghoul2), FN(M2API_IsMorrow2InfovValid)) \
    X(110, kboolean, M2API_IsPaused, (CMorrow2Info *ghlInfo, const char *boneName), FN(M2API_IsPaused)) \
    X(111, void, M2API_ListBones, (CMorrow2Info *ghlInfo, int frame), FN(M2API_ListBones)) \
    X(112, void, M2API_ListSurfaces, (CMorrow2Info *ghlInfo), FN(M2API_ListSurfaces)) \
    X(113, void, M2API_LoadMorrow2Models, (CMorrow2Info_v &ghoul2, char *buffer), FN(M2API_LoadMorrow2Models)) \
    X(114, void, M2API_LoadSaveCodeDestructMorrow2Info, (CMorrow2Info_v &ghoul2), FN(M2API_LoadSaveCodeDestructMorrow2Info)) \
    X(115, kboolean, M2API_OverrideServerWithClientData, (CMorrow2Info_v &ghoul2, int modelIndex), STANDIN) \
    X(116, kboolean, M2API_PauseBoneAnim, (CMorrow2Info *ghlInfo, const char *boneName, int currentTime), FN(M2API_PauseBoneAnim)) \
    X(117, int, M2API_PrecacheMorrow2Model, (const char *fileName), FN(M2API_PrecacheMorrow2Model)) \
    X(118, kboolean, M2API_RagEffectorGoal, (CMorrow2Info_v &ghoul2, const char *boneName, vec3_t pos), FN(M2API_RagEffectorGoal)) \
    X(119, kboolean, M2API_RagEffectorKick, (CMorrow2Info_v &ghoul2, const char *boneName, vec3_t velocity), FN(M2API_RagEffectorKick)) \
    X(120, kboolean, M2API_RagForceSolve, (CMorrow2Info_v &ghoul2, kboolean force), FN(M2API_RagForceSolve)) \
    X(121, kboolean, M2API_RagPCJConstraint, (CMorrow2Info_v &ghoul2, const char *boneName, vec3_t min, vec3_t max), FN(M2API_RagPCJConstraint)) \
    X(122, kboolean, M2API_RagPCJGradientSpeed, (CMorrow2Info_v &ghoul2, const char *boneName, float speed), FN(M2API_RagPCJGradientSpeed)) \
    X(123, kboolean, M2API_RemoveBolt, (CMorrow2Info *ghlInfo, int index), FN(M2API_RemoveBolt)) \
    X(124, kboolean, M2API_RemoveBone, (CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName), FN(M2API_RemoveBone)) \
    X(125, kboolean, M2API_RemoveMorrow2Model, (CMorrow2Info_v **ghlInfo, int modelIndex), FN(M2API_RemoveMorrow2Model)) \
    X(126, kboolean, M2API_RemoveMorrow2Models, (CMorrow2Info_v **ghlInfo), FN(M2API_RemoveMorrow2Models)) \
    X(127, kboolean, M2API_RemoveSurface, (CMorrow2Info *ghlInfo, int index), FN(M2API_RemoveSurface)) \
    X(128, void, M2API_ResetRagDoll, (CMorrow2Info_v &ghoul2), FN(M2_ResetRagDoll)) \
    X(129, kboolean, M2API_SaveMorrow2Models, (CMorrow2Info_v &ghoul2, char **buffer, int *size), FN(M2API_SaveMorrow2Models)) \
    X(130, void, M2API_SetBoltInfo, (CMorrow2Info_v &ghoul2, int modelIndex, int boltInfo), FN(M2API_SetBoltInfo)) \
    X(131, kboolean, M2API_SetBoneAngles, (CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName, const vec3_t angles, int flags, int up, int left, int forward, int *modelList, int blendTime, int currentTime), FN(M2API_SetBoneAngles)) \
    X(132, kboolean, M2API_SetBoneAnglesIndex, (CMorrow2Info *ghlInfo, int index, const vec3_t angles, int flags, int up, int left, int forward, int *modelList, int blendTime, int currentTime), FN(M2API_SetBoneAnglesIndex)) \
    X(133, kboolean, M2API_SetBoneAnglesMatrix, (CMorrow2Info *ghlInfo, const char *boneName, const mdxaBone_s &matrix, int flags, int *modelList, int blendTime, int currentTime), FN(M2API_SetBoneAnglesMatrix)) \
    X(134, kboolean, M2API_SetBoneAnglesMatrixIndex, (CMorrow2Info *ghlInfo, int index, const mdxaBone_s &matrix, int flags, int *modelList, int blendTime, int currentTime), FN(M2API_SetBoneAnglesMatrixIndex)) \
    X(135, kboolean, M2API_SetBoneAnim, (CMorrow2Info_v &ghoul2, int modelIndex, const char *boneName, int startFrame, int endFrame, int flags, float animSpeed, int currentTime, float setFrame, int blendTime), FN(M2API_SetBoneAnim)) \
    X(136, kboolean, M2API_SetBoneAnimIndex, (CMorrow2Info *ghlInfo, int index, int startFrame, int endFrame, int flags, float animSpeed, int currentTime, float setFrame, int blendTime), FN(M2API_SetBoneAnimIndex)) \
    X(137, kboolean, M2API_SetBoneIKState, (CMorrow2Info_v &ghoul2, int time, const char *boneName, int ikState, sharedSetBoneIKStateParams_s *params), FN(M2_SetBoneIKState)) \
    X(138, kboolean, M2API_SetMorrow2ModelFlags, (CMorrow2Info *ghlInfo, int flags), FN(M2API_SetMorrow2ModelFlags)) \
    X(139, void, M2API_SetMorrow2ModelIndexes, (CMorrow2Info_v &ghoul2, int *modelList, int *skinList), STANDIN) \
    X(140, kboolean, M2API_SetLodBias, (CMorrow2Info *ghlInfo, int lodBias), FN(M2API_SetLodBias)) \
    X(141, kboolean, M2API_SetNewOrigin, (CMorrow2Info_v &ghoul2, int boltIndex), FN(M2API_SetNewOrigin)) \
    X(142, void, M2API_SetRagDoll, (CMorrow2Info_v &ghoul2, CRagDollParams *params), FN(M2_SetRagDoll)) \
    X(143, kboolean, M2API_SetRootSurface, (CMorrow2Info_v &ghoul2, int modelIndex, const char *surfaceName), FN(M2API_SetRootSurface)) \
    X(144, kboolean, M2API_SetShader, (CMorrow2Info *ghlInfo, int customShader), FN(M2API_SetShader)) \
    X(145, kboolean, M2API_SetSkin, (CMorrow2Info_v &ghoul2, int modelIndex, int customSkin, int renderSkin), FN(M2API_SetSkin)) \
    X(146, kboolean, M2API_SetSurfaceOnOff, (CMorrow2Info_v &ghoul2, const char *surfaceName, int flags), FN(M2API_SetSurfaceOnOff)) \
    X(147, void, M2API_SetTime, (int currentTime, int clock), FN(M2API_SetTime)) \
    X(148, kboolean, M2API_SkinlessModel, (CMorrow2Info_v &ghoul2, int modelIndex), FN(M2API_SkinlessModel)) \
    X(149, kboolean, M2API_StopBoneAngles, (CMorrow2Info *ghlInfo, const char *boneName), FN(M2API_StopBoneAngles)) \
    X(150, kboolean, M2API_StopBoneAnglesIndex, (CMorrow2Info *ghlInfo, int index), FN(M2API_StopBoneAnglesIndex)) \
    X(151, kboolean, M2API_StopBoneAnim, (CMorrow2Info *ghlInfo, const char *boneName), FN(M2API_StopBoneAnim)) \
    X(152, kboolean, M2API_StopBoneAnimIndex, (CMorrow2Info *ghlInfo, int index), FN(M2API_StopBoneAnimIndex)) \
    X(153, int, M2API_GetNumGoreMarks, (CMorrow2Info_v &ghoul2, int modelIndex), FN(M2API_GetNumGoreMarks)) \
    X(154, void, M2API_AddSkinGore, (CMorrow2Info_v &ghoul2, SSkinGoreData_s &gore), FN(M2API_AddSkinGore)) \
    X(155, void, M2API_ClearSkinGore, (CMorrow2Info_v &ghoul2), FN(M2API_ClearSkinGore)) \
    GAP(156, slot156, 1)

// A caller must not call through a gap, which holds NULL. The STANDIN slots can be called, but
// they write nothing to their output arguments: after kfalse from M2API_GetRagBonePos, pos still
// holds what the caller had put there.
struct refapi_s {
    // Slot names and routine names part ways here too: M2API_IKMove, M2API_ResetRagDoll,
    // M2API_SetBoneIKState and M2API_SetRagDoll lead to routines with the plain M2_ prefix, and
    // the registration slots to RE_ routines. Search for the row's target, not the member name, to
    // find the code that runs.
    REF_API_SLOTS(REF_SLOT_FIELD, REF_GAP_FIELD)
};
// The same check as for the import table, with the struct name changed. The two pin macros are
// removed again right after use, so they cannot be applied to the wrong list later.
#define REF_API_PIN(slot, ret, name, params, target) REF_PIN(refapi_s, slot, name)
#define REF_API_GAP_PIN(slot, name, count) REF_PIN(refapi_s, slot, name)
// The check matters most around the long gap: slot 5 is followed by 50 unused slots from 6, so
// RegisterMedia_LevelLoadBegin must come out at 6 + 50 = 56.
REF_API_SLOTS(REF_API_PIN, REF_API_GAP_PIN)
#undef REF_API_PIN
#undef REF_API_GAP_PIN
static_assert(sizeof(refapi_s) == 157 * sizeof(void *), "refapi_s has 157 slots");
// The gaps take 4 + 50 + 1 + 1 + 1 = 57 of the 157 slots, which leaves 100. Six of these are
// STANDIN rows, so the number says how many slots are not NULL, not how many do work.
inline constexpr int REF_API_FILLED = 0 REF_API_SLOTS(REF_SLOT_FILLED, REF_GAP_NONE);  // slots GetRefAPI fills

// Fills every import slot from the list: FN slots with their routine, SERVER
// slots with Server::member, gaps with NULL. Server is a record of static
// members, one per SERVER slot (the server's, or a test's own).
template <typename Server>
void RefImports_Fill(refimport_s &imports) {
    // Clears the whole table first. The expansion below assigns the filled slots and skips the
    // gaps, so without this step a gap would keep whatever the caller's memory held and would not
    // read as NULL.
    imports = {};
// The routine is named directly and does not depend on Server, so its declaration has to be
// visible before this template. The headers included at the top supply these, and a new FN row may
// need another one.
#define REF_IMPORT_TARGET_FN(f) f
// Looked up when the template is instantiated. A record that lacks one of the seven members, or
// has one with another signature, fails to compile there. The members must be static, because a
// pointer to a non-static member function does not convert to a plain function pointer.
#define REF_IMPORT_TARGET_SERVER(member) Server::member
// Pasting picks the macro by kind. Row 1 becomes imports.Error = Com_Error; and row 59 becomes
// imports.GetCurrentVM = Server::GetCurrentVM; so the compiler checks the row's signature against
// the real routine.
#define REF_IMPORT_FILL(slot, ret, name, params, target) imports.name = REF_IMPORT_TARGET_##target;
    REF_IMPORT_SLOTS(REF_IMPORT_FILL, REF_GAP_NONE)
#undef REF_IMPORT_FILL
#undef REF_IMPORT_TARGET_SERVER
#undef REF_IMPORT_TARGET_FN
}

// One hit of a skeletal collision query (16 records per query; entity
// number -1 marks an unused record).
struct CollisionRecord_s {
    float hitDistance;   // from the segment start to the hit point
    // Zero does not mean free, because only -1 does. An array cleared with zeros would read as
    // hits on entity 0, so the records have to be marked with -1 explicitly, and a reader tests
    // this field before the others.
    int32_t hitEntity;   // entity number given by the caller; -1 marks a free record
    int32_t hitModel;    // model index in the instance
    // Meaningful only together with hitModel and hitSurface, as triangle numbers start over in
    // another surface.
    int32_t hitPolygon;  // triangle within the surface
    int32_t hitSurface;  // hierarchy index of the surface
    vec3_t hitPosition;  // world space
    vec3_t hitNormal;    // world space, unit length
    int32_t hitFlags;
    int32_t hitMaterial;
    int32_t hitLocation;
    // Two barycentric weights are enough to place a point in a triangle, since the three add up to
    // 1: with 0.25 and 0.5 the remaining one is 0.25.
    float hitBaryI;
    float hitBaryJ;
};
// Ten four-byte fields and two vectors of 12 bytes make 40 + 24 = 64. With no pointers inside, the
// size is the same in 32-bit and 64-bit builds. The check sees size only: swapping two fields of
// equal width passes it and still breaks the modules that read the record.
static_assert(sizeof(CollisionRecord_s) == 64, "CollisionRecord_s is shared with game modules");
// The two collision slots, 79 and 80, take a bare record pointer without a count, so the array
// passed to them must have room for this many records: 16 * 64 = 1024 bytes.
#define MAX_M2_COLLISIONS 16  // records of one skeletal collision query

// NULL when the version is not REF_API_VERSION.
refapi_s *GetRefAPI(int apiVersion, refimport_s *rimp);

// The process's one skeletal vertex scratch heap.
IHeapAllocator *M2_VertSpaceSingleton(void);
