// The instance store: 1024 slots of model lists behind generation-counted
// ids, the handle object's operations, the skeletal clocks and the collision
// record ordering.
#include <deque>

#include "models/m2_bonecache.h"
#include "models/m2_instance.h"

// Keeps lists of models in fixed slots and names each list by an integer handle: the bits under
// M2_SLOT_MASK choose the slot and the rest tell its generation. Deleting a list moves the slot's
// id on, so the old handle stops matching. CMorrow2Info_v::resize takes a slot when it first grows
// and free() gives it back; both drop an entry's bone cache before the entry goes. The array is
// created on first use and lasts until Morrow2InfoArray_Free.
m2Globals_s &M2_Globals(void) {
    static m2Globals_s globals;
    return globals;
}

namespace {

class Morrow2InfoArray : public IMorrow2InfoArray {
public:
    Morrow2InfoArray() {
        for (int s = 0; s < MAX_M2_INSTANCES; s++) {
            // Slot 0 starts at 1024, so no handle is ever 0, the value CMorrow2Info_v reads as "no
            // slot taken yet".
            mIds[s] = (uint32_t)s + MAX_M2_INSTANCES;
            mFree.push_back(s);
        }
    }

    int New() override {
        if (mFree.empty()) ri->Error(ERROR_FATAL, "Out of morrow2 info slots");
        // Slots are taken from the front while Delete appends at the back, so a freed slot is
        // reused as late as possible.
        int slot = mFree.front();
        mFree.pop_front();
        return (int)mIds[slot];
    }

    void Delete(int handle) override {
        if (!IsValid(handle)) return;
        int slot = handle & M2_SLOT_MASK;
        for (CMorrow2Info &m : mInfos[slot]) {
            RemoveBoneCache(m.mBoneCache);
            m.mBoneCache = nullptr;
        }
        mInfos[slot].clear();
        // Choice: past the largest positive id a slot starts again at its
        // first generation (ids stay positive, never 0, no signed overflow).
        mIds[slot] += MAX_M2_INSTANCES;
        if (mIds[slot] > 0x7FFFFFFFu) mIds[slot] = (uint32_t)slot + MAX_M2_INSTANCES;
        mFree.push_back(slot);
    }

    bool IsValid(int handle) const override {
        return handle != 0 && (uint32_t)handle == mIds[handle & M2_SLOT_MASK];
    }

    Morrow2ModelList &Get(int handle) override {
        // Calls with a dead handle share one list, so nothing kept in it lasts beyond the next
        // such call.
        if (handle > 0 && IsValid(handle)) return mInfos[handle & M2_SLOT_MASK];
        mEmpty.clear();  // whatever a caller put in it last time goes
        return mEmpty;
    }

    const Morrow2ModelList &Get(int handle) const override { return mInfos[handle & M2_SLOT_MASK]; }

    ~Morrow2InfoArray() override {
        for (auto &list : mInfos)
            for (CMorrow2Info &m : list) RemoveBoneCache(m.mBoneCache);
    }

private:
    Morrow2ModelList mInfos[MAX_M2_INSTANCES];
    uint32_t mIds[MAX_M2_INSTANCES];
    std::deque<int> mFree;
    Morrow2ModelList mEmpty;
};

Morrow2InfoArray *singleton;

}  // namespace

IMorrow2InfoArray &TheMorrow2InfoArray(void) {
    if (!singleton) singleton = new Morrow2InfoArray;
    return *singleton;
}

void Morrow2InfoArray_Free(void) {
    delete singleton;
    singleton = nullptr;
}

void CMorrow2Info_v::resize(int num) {
    if (num > 0 && mItem == 0) mItem = TheMorrow2InfoArray().New();
    if (num > 0 || mItem != 0) {
        Morrow2ModelList &list = TheMorrow2InfoArray().Get(mItem);
        // Shrinking to 0 empties the list but keeps the slot and handle; the empty() test ends the
        // loop when num is negative.
        while ((int)list.size() > num && !list.empty()) {
            RemoveBoneCache(list.back().mBoneCache);
            list.pop_back();
        }
        while ((int)list.size() < num) list.emplace_back();
    }
}

void CMorrow2Info_v::free() {
    if (mItem) {
        TheMorrow2InfoArray().Delete(mItem);
        mItem = 0;
    }
}

void M2API_SetTime(int currentTime, int clock) {
    int *bases = M2_Globals().M2TimeBases;
    if (clock == 0 || clock == 1) bases[clock] = currentTime;
    // Base 1 may lead base 0 by at most 200: with 1000 and 1201 it drops to 0, and M2API_GetTime
    // then falls back to base 0.
    if (bases[1] > bases[0] + 200) bases[1] = 0;
}

int M2API_GetTime(int) {
    const int *bases = M2_Globals().M2TimeBases;
    return bases[1] ? bases[1] : bases[0];
}

int QsortDistance(const void *a, const void *b) {
    const CollisionRecord_s *ra = (const CollisionRecord_s *)a, *rb = (const CollisionRecord_s *)b;
    return ra->hitDistance < rb->hitDistance ? -1 : 1;
}
