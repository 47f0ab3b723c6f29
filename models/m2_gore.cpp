// Gore sets and gore records (the tables the mark projection fills).
#include "models/m2_gore.h"

namespace {

std::map<int, GoreTextureCoordinates> GoreRecords;
std::map<int, CGoreSet *> GoreSets;
std::map<std::pair<int, int>, int> GoreTagsTemp;  // (model, surface) -> tag of the request in progress
// Starting above CurrentTagUpper makes M2_RequestTagsUsed true until ResetGoreTag opens a request;
// the first reset gives tags 256 to 511, the next 512 to 767.
int CurrentTag = 257;
int CurrentTagUpper = 256;
int CurrentGoreSet = 1;

void FreeBlocks(GoreTextureCoordinates &g) {
    for (void *&block : g.tex) {
        if (block) ri->Free(block);
        // Nulling the slot keeps a later call, such as the destructor's, from freeing the block
        // twice.
        block = nullptr;
    }
}

}  // namespace

GoreTextureCoordinates::~GoreTextureCoordinates() { FreeBlocks(*this); }

CGoreSet::~CGoreSet() {
    for (auto &kv : mGoreRecords) DeleteGoreRecord(kv.second.myTag);
}

CGoreSet *NewGoreSet(void) {
    CGoreSet *set = new CGoreSet(CurrentGoreSet++);
    GoreSets[set->mMyGoreSetTag] = set;
    return set;
}

CGoreSet *FindGoreSet(int goreSetTag) {
    auto it = GoreSets.find(goreSetTag);
    return it == GoreSets.end() ? nullptr : it->second;
}

void DeleteGoreSet(int goreSetTag) {
    auto it = GoreSets.find(goreSetTag);
    if (it == GoreSets.end()) return;
    if (it->second->mRefCount > 1) {
        it->second->mRefCount--;
        return;
    }
    // The last reference also erases the records of the set's marks, through ~CGoreSet; that
    // leaves GoreSets alone, so the iterator still holds for the erase.
    delete it->second;
    GoreSets.erase(it);
}

void M2_AddGoreReference(int goreSetTag) {
    if (CGoreSet *set = FindGoreSet(goreSetTag)) set->mRefCount++;
}

GoreTextureCoordinates *FindGoreRecord(int tag) {
    auto it = GoreRecords.find(tag);
    return it == GoreRecords.end() ? nullptr : &it->second;
}

// Erasing runs the record's destructor, which frees its LOD blocks; an unknown or already evicted
// tag does nothing.
void DeleteGoreRecord(int tag) { GoreRecords.erase(tag); }

int AllocGoreRecord(void) {
    while (GoreRecords.size() > MAX_GORE_RECORDS) {
        // Clearing the low eight bits names the group: 256 to 511 all give 256. The lowest group
        // goes whole, and marks in sets keep their tags, for which FindGoreRecord then returns
        // null.
        int group = GoreRecords.begin()->first & ~0xFF;
        while (!GoreRecords.empty() && (GoreRecords.begin()->first & ~0xFF) == group)
            GoreRecords.erase(GoreRecords.begin());
    }
    int tag = CurrentTag++;
    // The [] lookup creates the record, with every slot null.
    FreeBlocks(GoreRecords[tag]);
    return tag;
}

void ResetGoreTag(void) {
    GoreTagsTemp.clear();
    CurrentTag = CurrentTagUpper;
    CurrentTagUpper += 256;
}

int M2_FindRequestTag(int modelIndex, int surfaceNum) {
    auto it = GoreTagsTemp.find({modelIndex, surfaceNum});
    return it == GoreTagsTemp.end() ? 0 : it->second;
}

void M2_SetRequestTag(int modelIndex, int surfaceNum, int tag) { GoreTagsTemp[{modelIndex, surfaceNum}] = tag; }

bool M2_RequestTagsUsed(void) { return CurrentTag >= CurrentTagUpper; }

int M2API_GetNumGoreMarks(CMorrow2Info_v &ghoul2, int modelIndex) {
    CMorrow2Info *m = M2_ModelAt(ghoul2, modelIndex);
    if (!m || !m->mGoreSetTag) return 0;
    CGoreSet *set = FindGoreSet(m->mGoreSetTag);
    // Marks whose records were evicted still count.
    return set ? (int)set->mGoreRecords.size() : 0;
}

void M2API_ClearSkinGore(CMorrow2Info_v &ghoul2) {
    for (int i = 0; i < ghoul2.size(); i++) {
        CMorrow2Info &m = ghoul2[i];
        if (!m.mGoreSetTag) continue;
        DeleteGoreSet(m.mGoreSetTag);
        // Zeroing the tag stops a second clear from dropping another model's reference to a shared
        // set.
        m.mGoreSetTag = 0;
    }
}
