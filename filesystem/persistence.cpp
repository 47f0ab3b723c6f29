// The persistent data store (see persistence.h).
#include "filesystem/persistence.h"

#include "common/common.h"

namespace {

struct persistentData_s {
    void *data;  // null marks a free slot
    uint32_t size;
    char name[PERSISTENT_NAME_CHARS];
};

persistentData_s persistentData[MAX_PERSISTENT_DATA_STORES];

}  // namespace

kboolean PD_Store(const char *name, void *data, uint32_t size) {
    for (persistentData_s &slot : persistentData) {
        if (slot.data) continue;
        slot.data = data;
        slot.size = size;
        K_strncpyz(slot.name, name, sizeof(slot.name));
        return ktrue;
    }
    Com_Printf("^3WARNING: No persistent data store found.\n");
    return kfalse;
}

void *PD_Load(const char *name, uint32_t *size) {
    for (persistentData_s &slot : persistentData) {
        // A loaded slot keeps its name until reused; matching it would hide a
        // second block stored under the same name.
        if (!slot.data || K_stricmp(slot.name, name)) continue;
        void *data = slot.data;
        if (size) *size = slot.size;
        slot.data = nullptr;
        slot.size = 0;
        return data;
    }
    return nullptr;
}
