// Gore marks: process-wide reference-counted gore sets (one per marked
// model) and gore records by tag, in groups of 256 tags per request. No game
// import reaches the mark projection on this server, so sets only ever come
// and go through copies, clears and removals.
#pragma once

#include <map>

#include "models/m2_instance.h"

#define MAX_GORE_LODS 8
#define MAX_GORE_RECORDS 500  // more records evict the oldest tag group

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
void DeleteGoreRecord(int tag);
// Adds a reference to the set a copied model shares.
void M2_AddGoreReference(int goreSetTag);

int M2API_GetNumGoreMarks(CMorrow2Info_v &ghoul2, int modelIndex);
void M2API_ClearSkinGore(CMorrow2Info_v &ghoul2);
