// Skeletal instances: the records of one model of an instance
// (`CMorrow2Info`) with its bolts, surface overrides and bone overrides, the
// handle object the game module keeps (`CMorrow2Info_v`, only an id), and
// the process-wide store of 1024 slots that maps ids to model lists.
//
// Threading: one thread. Ids: slot = id & 1023, the bits above a generation
// that grows by 1024 at every Delete (unsigned arithmetic; id 0 never
// occurs). A slot's model list is a deque, so records keep their addresses
// while an instance grows (bone caches and callers hold pointers to them).
#pragma once

#include <deque>
#include <vector>

#include "models/tr_local.h"
#include "models/tr_mdx.h"

#define MAX_M2_INSTANCES 1024
#define M2_SLOT_MASK 1023

// Model flags (CMorrow2Info::flags).
#define M2MODELFLAG_NOCOLLIDE 0x1
#define M2MODELFLAG_NEWORIGIN 0x8
#define M2MODELFLAG_RAGDOLL 0x10
#define M2MODELFLAG_FORCESOLVE 0x1000
#define M2MODELFLAG_KEEPVERTS 0x2000

#define M2SURFFLAG_GENERATED 0x200
#define M2_GENERATED_SURFACE 10000  // surfaceIndex of a generated surface

// Bone override flags.
#define BONEFLAG_ANGLES_PREMULT 0x1
#define BONEFLAG_ANGLES_POSTMULT 0x2
#define BONEFLAG_ANGLES_REPLACE 0x4
#define BONEFLAG_ANIM 0x8
#define BONEFLAG_ANIM_LOOP 0x10
#define BONEFLAG_ANIM_HOLD 0x40
#define BONEFLAG_ANIM_BLEND 0x80
#define BONEFLAG_ANIM_BITS 0xD8
#define BONEFLAG_RAGDOLL 0x2000
#define BONEFLAG_IK 0x4000
#define BONEFLAG_ANIM_CHANGED 0x8000

enum Eorientations {
    ORIENT_ORIGIN, ORIENT_POSITIVE_X, ORIENT_POSITIVE_Z, ORIENT_POSITIVE_Y,
    ORIENT_NEGATIVE_X, ORIENT_NEGATIVE_Z, ORIENT_NEGATIVE_Y
};

// One attachment point (64 bytes in memory; save buffers keep the four ints).
struct boltInfo_t {
    int32_t boneNumber = -1;     // bone bolt; -1 otherwise
    int32_t surfaceNumber = -1;  // hierarchy surface, or override slot of a generated surface
    int32_t surfaceType = 0;     // 0, or M2SURFFLAG_GENERATED
    int32_t useCount = 0;
    mdxaBone_s boltMatrix;       // written only by the unused one-pass bolt path
};
static_assert(sizeof(boltInfo_t) == 64, "boltInfo_t is 64 bytes");

// One surface override (24 bytes, stored raw in save buffers).
struct surfaceInfo_t {
    int32_t offFlags = 0;
    int32_t surfaceIndex = -1;  // hierarchy index, M2_GENERATED_SURFACE, or -1 when free
    float genBaryJ = 0;
    float genBaryI = 0;
    int32_t genPolySurface = 0;  // triangle << 16 | parent surface & 0xFFFF
    int32_t genLod = 0;
};
static_assert(sizeof(surfaceInfo_t) == 24, "surfaceInfo_t is a stored record");

// One bone override: a stored record of 744 bytes (i386: 4-byte pointers).
// The first 152 bytes are the animation and angle fields; the rest is the
// ragdoll and IK state (m2_ragdoll.h). The ragdollState stretches are
// reserved: no live path uses them.
struct boneInfo_t {
    int32_t boneNumber = -1;  // skeleton bone; -1 marks a free slot
    mdxaBone_s matrix = {};   // the angle override matrix
    uint32_t flags = 0;
    int32_t startFrame = 0;
    int32_t endFrame = 0;
    int32_t startTime = 0;
    int32_t pauseTime = 0;
    float animSpeed = 0;
    float blendFrame = 0;
    int32_t blendLerpFrame = 0;
    int32_t blendTime = 0;
    int32_t blendStart = 0;
    int32_t boneBlendTime = 0;
    int32_t boneBlendStart = 0;
    int32_t animSetTime = 0;
    mdxaBone_s newMatrix = {};  // clientMatrix
    // ---- ragdoll and IK state ----
    int32_t ragFrameStamp = 0;  // frame of the last set-up; 0: not initialised
    int32_t ragReserved156 = 0;
    vec3_t lastEffectorPos = {};
    vec3_t effectorVelocity = {};
    vec3_t lastAngles = {};
    vec3_t minAngles = {};
    vec3_t maxAngles = {};  // all six limits 0: no limits
    vec3_t currentAngles = {};
    vec3_t ragReserved232 = {};
    vec3_t ragReserved244 = {};
    float radius = 0;
    float weight = 0;
    int32_t ragIndex = 0;  // position in the solver arrays
    vec3_t rootOffset = {};
    int32_t ragStartTime = 0;
    int32_t ragReserved284 = 0;
    int32_t settleTimer = 0;
    int32_t settleTimer2 = 0;
    uint32_t ragFlags = 0;  // RAGFLAG_*
    int32_t ragReserved300 = 0;
    mdxaBone_s startMatrix = {};
    byte ragdollState352[96] = {};
    vec3_t startOrigin = {};
    byte ragdollState460[12] = {};
    vec3_t lastShotDir = {};
    // Set by the solver set-up (entries of its base-pose arrays); save
    // buffers store 0 and the next set-up looks them up again.
    const mdxaBone_s *basePose = nullptr;
    const mdxaBone_s *basePoseInv = nullptr;
    byte ragdollState492[12] = {};
    mdxaBone_s ragOverrideMatrix = {};
    byte ragdollState552[48] = {};
    vec3_t refOrigin = {};
    byte ragdollState612[8] = {};
    vec3_t ikGoal = {};
    float ikSpeed = 0;
    vec3_t settleVelocity = {};
    float gravityFactor = 0;
    int32_t solidCount = 0;
    uint8_t settled = 0;
    uint8_t snapped = 0;
    uint8_t ragPad658[2] = {};
    int32_t parentEffector = 0;  // -1: not searched yet
    float pelvisYawOffset = 0;
    float gradientSpeed = 0;
    vec3_t goalSpot = {};
    uint8_t hasGoalSpot = 0;
    uint8_t ragPad685[3] = {};
    mdxaBone_s animFrameMatrix = {};
    int32_t animFrameMatrixFrame = 0;  // -1: none
    int32_t airFrame = 0;
};
static_assert(sizeof(boneInfo_t) == 744 && offsetof(boneInfo_t, flags) == 52 &&
                  offsetof(boneInfo_t, animSpeed) == 72 && offsetof(boneInfo_t, animSetTime) == 100 &&
                  offsetof(boneInfo_t, newMatrix) == 104 && offsetof(boneInfo_t, ragFrameStamp) == 152,
              "boneInfo_t is a stored record");
static_assert(offsetof(boneInfo_t, lastEffectorPos) == 160 && offsetof(boneInfo_t, currentAngles) == 220 &&
                  offsetof(boneInfo_t, radius) == 256 && offsetof(boneInfo_t, ragIndex) == 264 &&
                  offsetof(boneInfo_t, ragStartTime) == 280 && offsetof(boneInfo_t, ragFlags) == 296 &&
                  offsetof(boneInfo_t, startMatrix) == 304 && offsetof(boneInfo_t, startOrigin) == 448 &&
                  offsetof(boneInfo_t, lastShotDir) == 472 && offsetof(boneInfo_t, basePose) == 484 &&
                  offsetof(boneInfo_t, basePoseInv) == 488 && offsetof(boneInfo_t, ragOverrideMatrix) == 504 &&
                  offsetof(boneInfo_t, refOrigin) == 600 && offsetof(boneInfo_t, ikGoal) == 620 &&
                  offsetof(boneInfo_t, ikSpeed) == 632 && offsetof(boneInfo_t, settleVelocity) == 636 &&
                  offsetof(boneInfo_t, solidCount) == 652 && offsetof(boneInfo_t, settled) == 656 &&
                  offsetof(boneInfo_t, parentEffector) == 660 && offsetof(boneInfo_t, goalSpot) == 672 &&
                  offsetof(boneInfo_t, hasGoalSpot) == 684 && offsetof(boneInfo_t, animFrameMatrix) == 688 &&
                  offsetof(boneInfo_t, animFrameMatrixFrame) == 736 && offsetof(boneInfo_t, airFrame) == 740,
              "the ragdoll and IK state of boneInfo_t is a stored record");

class CBoneCache;

// One model of an instance. The block from modelIndex to flags is stored in
// save buffers field by field, in this order.
class CMorrow2Info {
public:
    std::vector<surfaceInfo_t> mSlist;  // surfaceOverrides
    std::vector<boltInfo_t> mBltlist;   // bolts
    std::vector<boneInfo_t> mBlist;     // boneOverrides
    int32_t mModelindex = -1;           // own position; -1 marks a free entry
    int32_t mCustomShader = 0;
    int32_t mCustomSkin = 0;
    int32_t mModelBoltLink = 0;  // parent model << 10 | parent bolt; -1 not attached
    int32_t mSurfaceRoot = 0;
    int32_t mLodBias = 0;
    int32_t mNewOrigin = -1;
    int32_t mGoreSetTag = 0;
    int32_t mModel = 0;  // registry handle of mFileName
    char mFileName[MAX_KPATH] = {};
    int32_t mAnimFrameDefault = 0;
    int32_t mSkelFrameNum = -1;
    int32_t mMeshFrameNum = -1;
    uint32_t mFlags = 0;
    void **mTransformedVertsArray = nullptr;
    CBoneCache *mBoneCache = nullptr;
    int32_t mSkin = 0;  // renderSkin
    bool mValid = false;
    const model_s *currentModel = nullptr;  // mesh
    int32_t currentModelSize = 0;
    const model_s *animModel = nullptr;  // skeleton
    int32_t currentAnimModelSize = 0;
    const byte *aHeader = nullptr;  // the MRA image
    uint32_t mVertsHeapStamp = 0;   // heap stamp when mTransformedVertsArray was built
    int32_t mVertsLod = -1;         // the LOD it was built for
};

typedef std::deque<CMorrow2Info> Morrow2ModelList;

class IMorrow2InfoArray {
public:
    virtual ~IMorrow2InfoArray() = default;
    virtual int New() = 0;
    virtual void Delete(int handle) = 0;
    virtual bool IsValid(int handle) const = 0;
    virtual Morrow2ModelList &Get(int handle) = 0;
    virtual const Morrow2ModelList &Get(int handle) const = 0;
};

IMorrow2InfoArray &TheMorrow2InfoArray(void);
void Morrow2InfoArray_Free(void);

// The handle object: the game module keeps its address.
class CMorrow2Info_v {
public:
    int32_t mItem = 0;  // instance id, 0 for none

    bool IsValid() const { return TheMorrow2InfoArray().IsValid(mItem); }
    int size() const { return IsValid() ? (int)TheMorrow2InfoArray().Get(mItem).size() : 0; }
    void resize(int num);
    void free();
    CMorrow2Info &operator[](int idx) { return TheMorrow2InfoArray().Get(mItem)[(size_t)idx]; }
    Morrow2ModelList &Array() { return TheMorrow2InfoArray().Get(mItem); }
};

// The skeletal system's process state, one record reached through
// M2_Globals (m2_store.cpp).
struct m2Globals_s {
    int M2TimeBases[2];         // skeletal clocks: [0] server, [1] client (milliseconds)
    mdxaBone_s worldMatrix;     // entity to world, set by M2_GenerateWorldMatrix
    mdxaBone_s worldMatrixInv;  // world to entity, set with it
    // The bolt-matrix switches: set by the two export setters, read (and
    // reset) by the bolt-matrix entry points.
    int gM2_GBMNoReconstruct;
    int gM2_GBMUseSPMethod;
};
m2Globals_s &M2_Globals(void);
void M2API_SetTime(int currentTime, int clock);
int M2API_GetTime(int argTime);
int QsortDistance(const void *a, const void *b);

// ---- model pointers (m2_api.cpp) ----
kboolean M2_SetupModelPointers(CMorrow2Info *ghlInfo);
kboolean M2_SetupModelPointers(CMorrow2Info_v &ghoul2);
kboolean M2_TestModelPointers(CMorrow2Info *ghlInfo);
kboolean M2_ShouldRegisterServer(void);
// The model at index of a valid instance, or null.
CMorrow2Info *M2_ModelAt(CMorrow2Info_v &ghoul2, int modelIndex);

// ---- matrices (m2_matrix.cpp) ----
inline constexpr mdxaBone_s identityMatrix = {{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}};  // a quarter turn about Z
void Multiply_3x4Matrix(mdxaBone_s *out, const mdxaBone_s *in2, const mdxaBone_s *in);
void M2_GenerateWorldMatrix(const vec3_t angles, const vec3_t origin);
void Create_Matrix(const float *angle, mdxaBone_s *matrix);
void Inverse_Matrix(const mdxaBone_s *src, mdxaBone_s *dest);
void TransformPoint(const vec3_t in, vec3_t out, const mdxaBone_s *mat);
void TransformAndTranslatePoint(const vec3_t in, vec3_t out, const mdxaBone_s *mat);
// Quaternions (x, y, z, w: w last) of a matrix's rotation and back (zero
// translation); offered, nothing calls them. Choice: a matrix's quaternion
// is taken from the largest of w, x, y, z, so it stays accurate near half
// turns.
void M2_CreateQuaterion(const mdxaBone_s *mat, float *quat);
void M2_CreateMatrixFromQuaterion(mdxaBone_s *mat, const float *quat);

// ---- surfaces (m2_surfaces.cpp) ----
int M2_IsSurfaceLegal(const model_s *mod, const char *surfaceName, int *flags);
surfaceInfo_t *M2_FindOverrideSurface(int surfaceNumber, std::vector<surfaceInfo_t> &surfaceList);
// The surface record offset of LOD lod for hierarchy index; the mesh image is checked.
int M2_FindSurface(const model_s *mod, int index, int lod);
// The same lookup under the bone cache's older name.
inline int M2_FindSurface_BC(const model_s *mod, int index, int lod) { return M2_FindSurface(mod, index, lod); }
// The LOD-0 surface record offset of the override entry that names
// surfaceName (searched from the last entry; free and generated entries
// skipped), with its slot; -1 and slot -1 when none. Offered, not called.
int M2_FindSurface(CMorrow2Info *ghlInfo, std::vector<surfaceInfo_t> &slist, const char *surfaceName, int *slot);

// ---- bones (m2_bones.cpp) ----
void M2_Init_Bone_List(std::vector<boneInfo_t> &blist, int numBones);

// ---- bolts (m2_bolts.cpp) ----
int M2_Add_Bolt(CMorrow2Info *ghlInfo, std::vector<boltInfo_t> &bltlist, std::vector<surfaceInfo_t> &slist,
                const char *boneName);
int M2_Add_Bolt_Surf_Num(CMorrow2Info *ghlInfo, std::vector<boltInfo_t> &bltlist,
                         std::vector<surfaceInfo_t> &slist, int surfNum);
kboolean M2_Remove_Bolt(std::vector<boltInfo_t> &bltlist, int index);
void M2_Init_Bolt_List(std::vector<boltInfo_t> &bltlist);
int M2_Find_Bolt_Surface_Num(std::vector<boltInfo_t> &bltlist, int surfaceNum, int flags);
int M2_Find_Bolt_Bone_Num(std::vector<boltInfo_t> &bltlist, int boneNum);
void M2_RemoveRedundantBolts(std::vector<boltInfo_t> &bltlist, std::vector<surfaceInfo_t> &slist,
                             const int *activeSurfaces, const int *activeBones);
