// The front door of entity scripting: the one instance, scripted entities
// and their names, the cache of compiled images, the precache walk and
// running a script on an entity. The game module reaches all of it through
// its imports (slots 54-72).
#include "scripting/skarn.h"

#include "common/common.h"
#include "filesystem/files.h"
#include "scripting/BlockStream.h"
#include "scripting/Instance.h"
#include "scripting/Interface.h"
#include "scripting/Sequencer.h"
#include "scripting/skarn_core.h"
#include "scripting/skarn_local.h"
#include "scripting/welk.h"

#include <cstring>

namespace {

// What the front door owns: the one instance, each entity number's
// sequencer and task manager, the callback table the instance is made with,
// and the debug filter.
struct skarnFrontDoor_s {
    SKARN_Instance *instance = nullptr;  // null outside SKARN_Init .. SKARN_Shutdown
    CSequencer *sequencers[MAX_GENTITIES] = {};
    CTaskManager *taskManagers[MAX_GENTITIES] = {};
    interface_export_s callbacks = {};
    int entFilter = -1;  // debug output of level 4 and the run notice only for this entity; -1 all
};
skarnFrontDoor_s frontDoor;

struct pscript_s {
    byte *image;  // SKARN_Malloc memory, owned by the cache
    int length;
};

// Script name exactly as given (without extension) -> cached image.
std::map<std::string, pscript_s> &BufferList() {
    static std::map<std::string, pscript_s> list;
    return list;
}

// Behaviour-state names: a behaviour-script slot holding one names a state,
// not a script.
const stringID_table_t BSTable[] = {
    {"BS_DEFAULT", 0}, {"BS_ADVANCE_FIGHT", 1}, {"BS_SLEEP", 2}, {"BS_FOLLOW_LEADER", 3}, {"BS_JUMP", 4},
    {"BS_SEARCH", 5},  {"BS_WANDER", 6},        {"BS_NOCLIP", 7}, {"BS_REMOVE", 8},         {"BS_CINEMATIC", 9},
    {"", -1},
};

// Script names are looked up by their first 1023 characters, upper-cased.
std::string NameKey(const char *name) {
    char key[1024];
    K_strncpyz(key, name, (int)sizeof(key));
    K_strupr(key);
    return key;
}

bool ValidNumber(int n) { return n >= 0 && n < MAX_GENTITIES; }

void ClearCache() {
    for (auto &entry : BufferList()) SKARN_Free(entry.second.image);
    BufferList().clear();
    SKARN_EntList().clear();
}

// A member of the block as a text, or null when it is not a text member.
const char *TextMember(const CBlock *block, int index) {
    const CBlockMember *m = block->GetMember(index);
    return m && m->IsText() ? m->GetText() : nullptr;
}

}  // namespace

CSequencer *SKARN_Sequencer(int number) { return ValidNumber(number) ? frontDoor.sequencers[number] : nullptr; }

CTaskManager *SKARN_TaskManager(int number) {
    return ValidNumber(number) ? frontDoor.taskManagers[number] : nullptr;
}

void SKARN_SetEntityTables(int number, CSequencer *sequencer, CTaskManager *taskManager) {
    if (!ValidNumber(number)) return;
    frontDoor.sequencers[number] = sequencer;
    frontDoor.taskManagers[number] = taskManager;
}

void SKARN_ClearEntityTables(void) {
    memset(frontDoor.sequencers, 0, sizeof(frontDoor.sequencers));
    memset(frontDoor.taskManagers, 0, sizeof(frontDoor.taskManagers));
}

int SKARN_EntFilter(void) { return frontDoor.entFilter; }

kboolean SKARN_IsInitialized(int entID) { return SKARN_Sequencer(entID) && SKARN_TaskManager(entID); }

int SKARN_MaintainTaskManager(int entID) {
    CTaskManager *taskManager = SKARN_TaskManager(entID);
    if (!taskManager) return 0;
    taskManager->Update();
    return 1;
}

kboolean SKARN_IsRunning(int entID) {
    CTaskManager *taskManager = SKARN_TaskManager(entID);
    return taskManager && taskManager->IsRunning();
}

std::map<std::string, int> &SKARN_EntList() {
    static std::map<std::string, int> list;
    return list;
}

SKARN_Instance *SKARN_Init(void) {
    // A second start without a shutdown: the old instance goes with its
    // sequencers and task managers. Entity records are not touched (the
    // module that owned them may be gone).
    if (frontDoor.instance) {
        frontDoor.instance->Delete();
        frontDoor.instance = nullptr;
        ClearCache();
    }
    Interface_Init(&frontDoor.callbacks);
    frontDoor.instance = SKARN_Instance::Create(&frontDoor.callbacks);
    if (!frontDoor.instance) Com_Error(ERROR_DROP, "Unable to initialize SKARN instance\n");
    return frontDoor.instance;
}

int SKARN_Shutdown(void) {
    for (int n = 0; n < MAX_GENTITIES; n++) {
        if (!SKARN_Sequencer(n)) continue;
        sharedEntity_s *ent = SKARN_Entity(n);
        if (!ent) continue;
        if (!ValidNumber(ent->s.number)) ent->s.number = n;
        SKARN_FreeEnt(ent);
    }
    ClearCache();
    if (!frontDoor.instance) return 0;
    int result = frontDoor.instance->Delete();
    frontDoor.instance = nullptr;
    return result;
}

void SKARN_InitEnt(sharedEntity_s *ent) {
    if (!frontDoor.instance || !ent) return;
    int n = ent->s.number;
    if (!ValidNumber(n) || SKARN_Sequencer(n) || SKARN_TaskManager(n)) return;
    CSequencer *sequencer = frontDoor.instance->GetSequencer(n);
    SKARN_SetEntityTables(n, sequencer, sequencer->GetTaskManager());
    for (int &slot : ent->taskSlots) slot = -1;
    SKARN_AssociateEnt(ent);
    SKARN_PrecacheEnt(ent);
}

void SKARN_FreeEnt(sharedEntity_s *ent) {
    if (!ent) return;
    int n = ent->s.number;
    if (!SKARN_Sequencer(n)) return;
    // The name goes only while it is still this entity's: a later entity
    // may have taken it over.
    if (ent->scriptName && ent->scriptName[0]) {
        auto it = SKARN_EntList().find(NameKey(ent->scriptName));
        if (it != SKARN_EntList().end() && it->second == n) SKARN_EntList().erase(it);
    }
    if (frontDoor.instance) frontDoor.instance->DeleteSequencer(SKARN_Sequencer(n));
    SKARN_SetEntityTables(n, nullptr, nullptr);
}

kboolean SKARN_ValidEnt(sharedEntity_s *ent) {
    if (!ent) return kfalse;
    if (ent->scriptName && ent->scriptName[0]) return ktrue;
    for (char *script : ent->behaviourScripts) {
        if (!script || !script[0]) continue;
        // The game's own record of the number, not a converted copy.
        if (sharedEntity_s *own = SKARN_Entity(ent->s.number)) own->scriptName = own->targetName;
        return ktrue;
    }
    return kfalse;
}

void SKARN_AssociateEnt(sharedEntity_s *ent) {
    if (!ent || !ent->scriptName || !ent->scriptName[0]) return;
    SKARN_EntList()[NameKey(ent->scriptName)] = ent->s.number;
}

int SKARN_LinkEntity(int entID, CSequencer *sequencer, CTaskManager *taskManager) {
    sharedEntity_s *ent = SKARN_Entity(entID);
    if (!ent || !ValidNumber(ent->s.number)) return 0;
    SKARN_SetEntityTables(ent->s.number, sequencer, taskManager);
    SKARN_AssociateEnt(ent);
    return 1;
}

kboolean SKARN_RegisterScript(const char *name, kboolean bCalledDuringInterrogate) {
    if (!name) return kfalse;
    if (BufferList().count(name)) return bCalledDuringInterrogate ? kfalse : ktrue;
    char path[1024];
    Com_sprintf(path, (int)sizeof(path), "%s.KSB", name);
    void *buffer = nullptr;
    int length = FS_ReadFile(path, &buffer);
    if (length <= 0 || !buffer) {
        if (buffer) FS_FreeFile(buffer);
        if (!bCalledDuringInterrogate) Com_Printf("^1Could not open file '%s'\n", path);
        return kfalse;
    }
    byte *image = (byte *)SKARN_Malloc(length);
    memcpy(image, buffer, (size_t)length);
    FS_FreeFile(buffer);
    BufferList()[name] = pscript_s{image, length};
    return ktrue;
}

int SKARN_GetScript(const char *name, const byte **image) {
    if (!name) return 0;
    auto it = BufferList().find(name);
    if (it == BufferList().end()) {
        if (!SKARN_RegisterScript(name, kfalse)) return 0;
        it = BufferList().find(name);
        if (it == BufferList().end()) return 0;
    }
    *image = it->second.image;
    return it->second.length;
}

int SKARN_RunScript(sharedEntity_s *ent, const char *name) {
    if (!ent || !name) return 0;
    int n = ent->s.number;
    CSequencer *sequencer = SKARN_Sequencer(n);
    if (!sequencer) return 0;
    const byte *image = nullptr;
    int length = SKARN_GetScript(name, &image);
    if (length <= 0) return 0;
    if (sequencer->Run(image, length)) return 0;
    if (frontDoor.entFilter < 0 || frontDoor.entFilter == n)
        LX_DebugPrint(PRINT_LEVEL_INFO, "%d Script %s executed by %s %s\n",
                      SKARN_Services().Time ? SKARN_Services().Time() : 0, name, ent->className ? ent->className : "",
                      ent->targetName ? ent->targetName : "");
    return 1;
}

void SKARN_PrecacheEnt(sharedEntity_s *ent) {
    for (char *script : ent->behaviourScripts) {
        if (!script || GetIDForString(BSTable, script) >= 0) continue;
        char name[1024];
        Com_sprintf(name, (int)sizeof(name), "%s/%s", "scripts", script);
        SKARN_InterrogateScript(name);
    }
}

// Every script is registered before it is walked and a cached script is
// not walked again, so scripts that run each other walk once each.
void SKARN_InterrogateScript(const char *filename) {
    if (!filename || !K_stricmp(filename, "NULL") || !K_stricmp(filename, "default")) return;
    char name[1024];
    if (K_stricmpn(filename, "scripts", 7)) Com_sprintf(name, (int)sizeof(name), "scripts/%s", filename);
    else K_strncpyz(name, filename, (int)sizeof(name));
    if (!SKARN_RegisterScript(name, ktrue)) return;
    const byte *image = nullptr;
    int length = SKARN_GetScript(name, &image);
    CBlockStream stream;
    if (length <= 0 || !stream.Open(image, length)) return;
    CBlock block;
    while (stream.BlockAvailable() && stream.ReadBlock(&block)) {
        switch (block.GetBlockID()) {
        case BLOCK_SOUND:
            if (const char *sound = TextMember(&block, 1)) SKARN_SoundPrecache(sound);
            break;
        case BLOCK_SET: {
            const CBlockMember *field = block.GetMember(0);
            if (!field || field->GetID() != MEMBER_STRING) break;
            int id = SKARN_GetIDForString(field->GetText());
            const char *value = TextMember(&block, 1);
            if (!value) break;
            if ((id >= 16 && id <= 30) || id == 32) SKARN_InterrogateScript(value);
            else if (id == 61) SKARN_SoundPrecache(value);
            break;
        }
        case BLOCK_RUN:
            if (const char *run = TextMember(&block, 0)) {
                char stripped[1024];
                COM_StripExtension(run, stripped, (int)sizeof(stripped));
                SKARN_InterrogateScript(stripped);
            }
            break;
        case BLOCK_CAMERA: {
            float subtype;
            const CBlockMember *m = block.GetMember(0);
            const char *path = TextMember(&block, 1);
            if (m && m->GetFloat(&subtype) && (int)subtype == CAMERA_PATH && subtype == (float)(int)subtype && path) WELK_System().Cache(path, kfalse);
            break;
        }
        case BLOCK_PLAY: {
            const char *type = TextMember(&block, 0);
            const char *file = TextMember(&block, 1);
            if (type && file && !K_stricmp(type, "PLAY_WELK")) WELK_System().Cache(file, kfalse);
            break;
        }
        }
        block.Free();
    }
    stream.Free();
}

// The scripting console command: it does nothing, and nothing registers it.
void Svcmd_SKARN_f(void) {}
