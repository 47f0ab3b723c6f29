// The model system's own state: the registry of models, shaders and skins in
// `tr`, and the import table `ri` through which every engine service is
// reached (the model system calls nothing of the server directly).
//
// Threading: one thread. Model, skin and shader records live on the hunk
// for one level (RE_HunkClearCrap forgets them when the hunk is cleared);
// the model file cache lives for the whole process (tr_model_cache.cpp).
//
// Choice: settings that only the model system's full start-up would create
// (never run on this server) are fixed at their registration defaults:
// r_modelpoolmegs 20, r_lodbias 0, r_verbose 0, r_nocull 0.
#pragma once

#include "models/tr_public.h"

extern refimport_s *ri;

#define MAX_MOD_KNOWN 1024   // models per level
#define MAX_SHADERS 16384    // shaders per level
#define MAX_SKINS 1024       // skins per level
#define MAX_SKIN_SURFACES 128
#define MAX_MD3_LODS 3

#define R_MODEL_POOL_MEGS 20  // r_modelpoolmegs' registration default
#define R_LOD_BIAS 0          // r_lodbias' registration default
#define R_VERBOSE 0           // r_verbose's registration default

// The settings the model system reads, created only by R_Register (never
// run on this server): a null handle reads as its registration default.
struct modelSettings_s {
    cvar_s *modelpoolmegs, *lodbias, *verbose;
    cvar_s *animsmooth, *unsquashaftersmooth;  // bone smoothing, never run here
    cvar_s *nocull;                            // the culling routines, not built here
    cvar_s *detailtextures, *vertexLight, *uifullscreen;
    cvar_s *customwidth, *customheight;
};
modelSettings_s &R_Settings(void);  // the one record (tr_init.cpp)
inline int R_SettingInteger(const cvar_s *setting, int fallback) { return setting ? setting->integer : fallback; }

// Content bits of shaders (beside CONTENTFLAG_SOLID of the collision model).
#define CONTENTFLAG_FOG 0x8
#define CONTENTFLAG_OPAQUE 0x8000

enum modtype_t { MOD_BAD = 0, MOD_BRUSH = 1, MOD_MESH = 2, MOD_MDXM = 3, MOD_MDXA = 4 };

// One registered model. The image pointers point into images held by the
// model file cache; images of type 3 and 4 have passed the checks of
// tr_mdx_check.cpp.
struct model_s {
    char name[MAX_KPATH];
    int type;        // modtype_t
    int index;       // equal to the handle
    int dataSize;    // bytes of all images it uses
    void *bmodel;    // not used on this server
    byte *md3[MAX_MD3_LODS];
    byte *mdxm;      // MRM image (type 3)
    byte *mdxa;      // MRA image (type 4)
    int numLods;
    int numFrames;   // unused on the server path
};

#define MAX_SHADER_STAGES 8
#define MAX_SHADER_DEFORMS 3
#define TR_MAX_TEXMODS 4
#define MAX_IMAGE_ANIMATIONS 32

// An image a stage names. No image file loads on this server: only the
// white image exists (it also stands in for every level lightmap).
struct image_s {
    char name[MAX_KPATH];
};
image_s *R_WhiteImage(void);  // "*white", the one image (tr_shader_script.cpp)

struct waveForm_s {
    int func;  // 1 sin, 2 square, 3 triangle, 4 sawtooth, 5 inverse sawtooth, 6 noise, 7 random
    float base, amplitude, phase, frequency;
};

struct texModInfo_s {
    int type;  // 1 transform, 2 turb, 3 scroll, 4 scale, 5 stretch, 6 rotate, 7 entityTranslate
    waveForm_s wave;
    float matrix[2][2];
    float translate[2];  // transform; scale and scroll keep their two numbers here too
    float rotateSpeed;
};

struct deformStage_s {  // 52 bytes
    int deformation;  // 1 wave, 2 normal, 3 bulge, 4 move, 5 projection shadow, 6/7 autosprite(2), 8..15 text
    vec3_t moveVector;
    waveForm_s deformationWave;
    float deformationSpread;
    float bulgeWidth, bulgeHeight, bulgeSpeed;
};

struct surfaceSprite_s {  // 72 bytes
    int surfaceSpriteType;  // 1 vertical, 2 oriented, 3 effect, 4 weather, 5 flattened
    float width, height, density, wind, windIdle, fadeDist, fadeMax, fadeScale;
    float fxAlphaStart, fxAlphaEnd, fxDuration, vertSkew;
    float variance[2], fxGrow[2];
    int facing;  // 0 unset, 1 up, 2 down, 3 any
};

struct textureBundle_s {
    image_s *image[MAX_IMAGE_ANIMATIONS];
    int numImageAnimations;
    float imageAnimationSpeed;
    kboolean isLightmap;
    kboolean oneShotAnimMap;
    int videoMapHandle;
    int tcGen;            // 0 unset, 2 lightmap, 6 texture, 7 environment, 9 vector
    vec3_t *tcGenVectors;  // two vectors (hunk) for tcGen vector
    int numTexMods;
    texModInfo_s *texMods;
};

struct shaderStage_s {
    kboolean active;
    kboolean isDetail;
    textureBundle_s bundle[2];
    waveForm_s rgbWave;
    int rgbGen;  // 0 unset; values of the rgbGen keyword
    waveForm_s alphaWave;
    int alphaGen;  // 0 identity (also unset); values of the alphaGen keyword
    byte constantColor[4];
    uint32_t stateBits;  // depth function | alpha function | depth write | source | destination
    kboolean glow;
    surfaceSprite_s *ss;
};

struct shaderRecord_s {
    char name[MAX_KPATH];  // without extension
    int lightmapIndex[4];
    byte styles[4];
    int index;        // position in the shader table (the handle)
    int sortedIndex;  // position in the sorted table
    float sort;
    int surfaceFlags;
    int contentFlags;
    byte defaultShader;      // stands for a name without script
    byte explicitlyDefined;  // built from script text
    byte entityMergable;
    void *sky;
    void *fogParms;
    float portalRange;
    int polygonOffset;
    int cullType;
    int noMipMaps;
    int noPicMip;
    int noTC;
    int fogPass;
    deformStage_s *deforms[MAX_SHADER_DEFORMS];
    int numDeforms;
    short numUnfoggedPasses;  // number of stages
    shaderStage_s *stages;
    float clampTime;
    float timeOffset;
    byte hasGlow;
    byte noGLFog;  // "noglfog": fog pass 0
    shaderRecord_s *remappedShader;
    shaderRecord_s *next;  // hash chain
};

struct skinSurface_s {
    char name[MAX_KPATH];  // lower case
    shaderRecord_s *shader;  // null: no shader
};

struct skin_s {
    char name[MAX_KPATH];
    int numSurfaces;
    skinSurface_s *surfaces[MAX_SKIN_SURFACES];
};

#define FUNCTABLE_SIZE 1024  // entries of each wave table (one period)

struct trGlobals_s {
    kboolean registered;
    // Wave tables filled by the full start-up (R_Init). Choice: one period
    // each from 0; the triangle in phase with the sine (1 at a quarter), the
    // square 1 over the first half and -1 over the second, the sawtooth
    // i / 1024 and the inverse sawtooth 1 - i / 1024.
    float sinTable[FUNCTABLE_SIZE];
    float squareTable[FUNCTABLE_SIZE];
    float triangleTable[FUNCTABLE_SIZE];
    float sawToothTable[FUNCTABLE_SIZE];
    float inverseSawToothTable[FUNCTABLE_SIZE];
    model_s *models[MAX_MOD_KNOWN];
    int numModels;
    int numShaders;
    shaderRecord_s *shaders[MAX_SHADERS];
    shaderRecord_s *sortedShaders[MAX_SHADERS];
    // Choice: the default shader is never created (null for the process):
    // through FinishShader it would take handle 0 and shift every handle.
    // Readers of a skin surface's or an instance's shader treat null as
    // "no shader".
    shaderRecord_s *defaultShader;
    int numSkins;
    skin_s *skins[MAX_SKINS];
    int numLightmaps;  // the level's lightmaps: none load on this server
};
extern trGlobals_s tr;

inline constexpr int lightmapsNone[4] = {-1, -1, -1, -1};
inline constexpr int lightmapsFullBright[4] = {-2, -2, -2, -2};
inline constexpr int lightmapsVertex[4] = {-3, -3, -3, -3};
inline constexpr int lightmaps2d[4] = {-4, -4, -4, -4};
inline constexpr byte stylesDefault[4] = {0, 255, 255, 255};

// ---- model registry (tr_model.cpp) ----
int RE_RegisterServerModel(const char *name);
// As RE_RegisterServerModel, for a mesh's skeleton: only an MRA image loads.
int RE_RegisterServerSkeleton(const char *name);
model_s *R_GetModelByHandle(int index);
model_s *R_AllocModel(void);
void R_SVModelInit(void);
void R_ModelInit(void);
void RE_HunkClearCrap(void);
int RE_ModelNameHash(const char *name);  // 0..1023
// The handle of name in the level's name hash, or 0.
int RE_LookupModelName(const char *name);
void RE_InsertModelIntoHash(const char *name, model_s *mod);
kboolean ServerLoadMDXM(model_s *mod, void *buffer, int length, const char *name,
                        kboolean &bAdopted);
kboolean ServerLoadMDXA(model_s *mod, void *buffer, int length, const char *name,
                        kboolean &bAdopted);
void R_Modellist_f(void);

// The LOD loop both registration paths share. A loader answers for one LOD
// image; "adopted" results mean the model file cache took over the buffer.
enum lodLoad_e { LOD_UNKNOWN, LOD_FAILED, LOD_FAILED_ADOPTED, LOD_LOADED, LOD_LOADED_ADOPTED };
inline lodLoad_e R_LodResult(kboolean loaded, kboolean adopted) {
    return loaded ? (adopted ? LOD_LOADED_ADOPTED : LOD_LOADED) : (adopted ? LOD_FAILED_ADOPTED : LOD_FAILED);
}
struct modelLodLoader_s {
    lodLoad_e (*load)(void *ctx, model_s *mod, int lod, void *buffer, int length, const char *fileName);
    void *ctx;
};
// Loads the LODs of name into mod from the highest down, stopping after
// lowestLod; the model's handle, or 0 with the model marked bad.
int R_LoadModelLods(model_s *mod, const char *name, int lowestLod, const modelLodLoader_s &loader);
int R_BadModel(model_s *mod, const char *name);
// The file name of LOD lod of name: the name itself for LOD 0, else the name
// without its extension and "_%d.md3".
void R_LodFileName(const char *name, int lod, char *out, int size);

// ---- the full registration path (tr_model_full.cpp), never taken here ----
int RE_RegisterModel(const char *name);
// The client variants of the mesh and skeleton loaders.
kboolean R_LoadMDXM(model_s *mod, void *buffer, int length, const char *name, kboolean &bAdopted);
kboolean R_LoadMDXA(model_s *mod, void *buffer, int length, const char *name, kboolean &bAdopted);
// Called at every level-load begin: the numbered sub-BSP model counter.
void R_ResetSubBSPCounter(void);
// True while a full-path registration runs.
kboolean R_InsideRegisterModel(void);

// ---- model file cache (tr_model_cache.cpp) ----
// The image of name (from the cache or the disk) and its length in bytes;
// from-cache tells which. The built-in "*default.mra" is served for that
// exact spelling.
kboolean RE_RegisterModels_GetDiskFile(const char *name, void **ppvBuffer, int *length,
                                       kboolean *pbAlreadyCached);
void *RE_RegisterServerModels_Malloc(int size, void *pvDiskBufferIfJustLoaded, const char *psModelFileName,
                                     kboolean *pqbAlreadyFound, zoneTag_t eTag);
void *RE_RegisterModels_Malloc(int size, void *pvDiskBufferIfJustLoaded, const char *psModelFileName,
                               kboolean *pqbAlreadyFound, zoneTag_t eTag);
// Frees the cached image of name and forgets the entry (a file that failed
// its checks is read again next time).
void RE_RegisterModels_Evict(const char *psModelFileName);
void RE_RegisterModels_StoreShaderRequest(const char *psModelFileName, const char *psShaderName,
                                          const int *piShaderIndexPoke);
void RE_RegisterMedia_LevelLoadBegin(const char *psMapName, ForceReload_e eForceReload);
kboolean RE_RegisterModels_LevelLoadEnd(kboolean bDeleteEverythingNotUsedThisLevel);
void RE_RegisterMedia_LevelLoadEnd(void);
int RE_RegisterMedia_GetLevel(void);
void R_ModelFree(void);
void RE_RegisterModels_Info_f(void);
// The cache's entry count, and whether name has an image (tests, listings).
int RE_RegisterModels_CacheSize(void);
kboolean RE_RegisterModels_IsCached(const char *psModelFileName);

// ---- shaders (tr_shader.cpp) ----
// The build area of one shader being created, kept by the look-up that
// creates it and passed to each step: R_BeginShader clears it, the script
// parse fills it, FinishShader copies it into the registry. Stage i's
// modifiers are texMods[i].
struct shaderBuild_s {
    shaderRecord_s shader;
    shaderStage_s stages[MAX_SHADER_STAGES];
    texModInfo_s texMods[MAX_SHADER_STAGES][TR_MAX_TEXMODS];
};
// The registered shader of that stripped name equal in lightmaps and styles
// (or a default one), or null.
shaderRecord_s *R_LookupShader(const char *strippedName, const int *lightmapIndex, const byte *styles);
// Clears the build area for a new shader of that stripped name.
void R_BeginShader(shaderBuild_s &build, const char *strippedName, const int *lightmapIndex, const byte *styles);
// Completes the build area's shader and registers it.
shaderRecord_s *FinishShader(shaderBuild_s &build);
// The first registered shader of that stripped name, or null.
shaderRecord_s *R_HashedShader(const char *strippedName);
void R_InitShaders(kboolean server);
shaderRecord_s *R_FindServerShader(const char *name, const int *lightmapIndex, const byte *styles,
                                   kboolean mipRawImage);
shaderRecord_s *R_FindShader(const char *name, const int *lightmapIndex, const byte *styles,
                             kboolean mipRawImage);
shaderRecord_s *R_GetShaderByHandle(int hShader);
shaderRecord_s *R_FindShaderByName(const char *name);
const char *RE_ShaderNameFromIndex(int index);
void KillTheShaderHashTable(void);
kboolean ShaderHashTableExists(void);

// ---- shader scripts (tr_shader_script.cpp) ----
// Points the look-ups at a shader-script text (the caller keeps it alive),
// or with null at none; there is none on this server (tests set one).
void R_SetShaderText(const char *text);
// The parse steps write into the build area and name its shader in their
// warnings.
kboolean ParseStage(shaderBuild_s &build, shaderStage_s *stage, const char **text);
void ParseWaveForm(const shaderBuild_s &build, const char **text, waveForm_s *wave);
kboolean ParseVector(const shaderBuild_s &build, const char **text, int count, float *v);
int NameToGenFunc(const shaderBuild_s &build, const char *funcname);
void ParseMaterial(shaderBuild_s &build, const char **text);
// Stage processing of FinishShader: the active stages after it, and whether
// one of them is a lightmap stage.
int R_FinishStages(shaderBuild_s &build, bool *hasLightmapStage);
int RE_RegisterShader(const char *name);
int RE_RegisterShaderNoMip(const char *name);
int RE_RegisterShaderLightMap(const char *name, const int *lightmapIndex, const byte *styles);
int RE_RegisterShaderFromImage(const char *name, const int *lightmapIndex, const byte *styles, image_s *image,
                               kboolean mipRawImage);
void R_RemapShader(const char *shaderName, const char *newShaderName, const char *timeOffset);
int R_ShaderNameHash(const char *name, int size);  // size: a power of two

// ---- skins (tr_skin.cpp) ----
void R_InitSkins(void);
int RE_RegisterServerSkin(const char *name);
int RE_RegisterSkin(const char *name);
kboolean RE_SplitSkins(const char *INname, char *skinhead, char *skintorso, char *skinlower);
skin_s *R_GetSkinByHandle(int hSkin);
// One token of skin text; the cursor moves past it. A static buffer valid
// until the next call.
char *CommaParse(char **data_p);

// ---- tables (tr_init.cpp) ----
void RE_Shutdown(kboolean destroyWindow, kboolean restarting);
// The model system's full start-up, never run on this server: clears the
// registries, fills the wave tables, creates the settings and commands
// (R_Register) and starts the model registry. The renderer's back end (its
// state, its polygon buffers and their limits) is not part of this server.
// Choice: it ends by setting tr.registered (which RE_Shutdown clears).
void R_Init(void);
// Creates the settings the model system reads (each with its registration
// default, no flags; their handles in R_Settings() and the ragdoll handles)
// and adds "modellist", "modelist" and "modelcacheinfo". The renderer's own
// settings and their range checks are not part of this server.
void R_Register(void);
int R_GetModeInfo(int *width, int *height, int mode);
void R_ModeList_f(void);
