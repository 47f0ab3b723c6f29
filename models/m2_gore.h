// Gore marks: process-wide reference-counted gore sets (one per marked
// model) and gore records by tag, in groups of 256 tags per request, and the
// projection of a square mark onto the skinned triangles of an instance. No
// game import reaches the projection on this server, so there sets only ever
// come and go through copies, clears and removals.
#pragma once

#include <cstddef>
#include <map>

#include "models/m2_instance.h"

#define MAX_GORE_LODS 8
#define MAX_GORE_RECORDS 500  // more records evict the oldest tag group
#define MAX_GORE_VERTS 3000   // scratch vertex entries of one surface
#define MAX_GORE_TRIANGLES 2000

// A gore request, filled by the caller (a fixed 144-byte record).
struct SSkinGoreData_s {
    float angles[3];    // instance angles
    float position[3];  // instance origin
    int32_t currentTime;
    int32_t entNum;
    float rayDirection[3];  // world direction of the hit; shorter than 0.1 cancels
    float hitLocation[3];   // world hit point
    float scale[3];
    float SSize;  // mark size along its first axis
    float TSize;  // and along its second
    float theta;  // rotation about the direction, radians
    int32_t growDuration;  // ms; -1 no growth
    float goreScaleStartFraction;
    int32_t frontFaces;  // accept triangles facing along the direction
    int32_t backFaces;   // accept the others
    int32_t unused96;
    int32_t lifeTime;  // ms until deleted; 0 forever
    int32_t fadeOutTime;
    int32_t unused108[6];
    int32_t shader;
    int32_t unused136;
    int32_t fadeRGB;  // non-zero: the mark fades its colour
};
static_assert(sizeof(SSkinGoreData_s) == 144 && offsetof(SSkinGoreData_s, currentTime) == 24 &&
                  offsetof(SSkinGoreData_s, rayDirection) == 32 && offsetof(SSkinGoreData_s, hitLocation) == 44 &&
                  offsetof(SSkinGoreData_s, SSize) == 68 && offsetof(SSkinGoreData_s, growDuration) == 80 &&
                  offsetof(SSkinGoreData_s, frontFaces) == 88 && offsetof(SSkinGoreData_s, lifeTime) == 100 &&
                  offsetof(SSkinGoreData_s, shader) == 132 && offsetof(SSkinGoreData_s, fadeRGB) == 140,
              "SSkinGoreData_s is a fixed record");

struct GoreTextureCoordinates {
    void *tex[MAX_GORE_LODS] = {};  // per-LOD zone blocks (TAG_MORROW2_GORE), null when empty
    ~GoreTextureCoordinates();
};

struct SGoreSurface {
    int shader = 0;
    int myTag = 0;
    int mDeleteTime = 0;
    int mFadeTime = 0;
    bool mFadeRGB = false;
    int mGoreGrowStartTime = 0;
    int mGoreGrowEndTime = -1;
    float mGoreGrowFactor = 0;
    float mGoreGrowOffset = 0;
};

class CGoreSet {
public:
    explicit CGoreSet(int id) : mMyGoreSetTag(id) {}
    ~CGoreSet();
    int mMyGoreSetTag;
    // Choice: a full-width count (the 8-bit one would wrap after 255 copies
    // and delete a shared set early).
    int mRefCount = 1;
    std::multimap<int, SGoreSurface> mGoreRecords;  // surface number -> mark
};

CGoreSet *NewGoreSet(void);
CGoreSet *FindGoreSet(int goreSetTag);
void DeleteGoreSet(int goreSetTag);
int AllocGoreRecord(void);
void ResetGoreTag(void);
GoreTextureCoordinates *FindGoreRecord(int tag);
// The same lookup under its other name; offered, not called.
inline GoreTextureCoordinates *M2_GetGoreRecord(int tag) { return FindGoreRecord(tag); }
void DeleteGoreRecord(int tag);
// The tag of (model, surface) in the request in progress, 0 when none yet.
int M2_FindRequestTag(int modelIndex, int surfaceNum);
void M2_SetRequestTag(int modelIndex, int surfaceNum, int tag);
// True when the request in progress has used its 256 tags.
bool M2_RequestTagsUsed(void);
// Adds a reference to the set a copied model shares.
void M2_AddGoreReference(int goreSetTag);

int M2API_GetNumGoreMarks(CMorrow2Info_v &ghoul2, int modelIndex);
void M2API_ClearSkinGore(CMorrow2Info_v &ghoul2);
void M2API_AddSkinGore(CMorrow2Info_v &ghoul2, SSkinGoreData_s &gore);
// Projects the mark of gore (hit point P, direction D, model space) onto one
// skinned surface of model modelIndex at lod: the covered triangles and their
// texture coordinates go into the per-LOD block of the surface's tag.
// Choices: one request hands out at most 256 tags (further surfaces get no
// mark, so groups never overlap); a grow time of 0 gives grow factor 0.
void M2_GorePolys(CMorrow2Info &m, int modelIndex, int surfaceNum, int lod, const float *verts, const float *P,
                  const float *D, const SSkinGoreData_s *gore);
