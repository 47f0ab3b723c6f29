// The callback table: engine services, the game-facing callbacks that go
// through the server's shared block, cameras (not supported on this
// server), saved state (stores nothing) and the task-ID slots.
#include "scripting/skarn.h"

#include "common/common.h"
#include "common/cvar.h"
#include "common/k_math.h"
#include "common/k_slots.h"
#include "scripting/Interface.h"
#include "scripting/TaskManager.h"
#include "scripting/skarn_core.h"
#include "scripting/skarn_local.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
skarnServices_s services;  // null slots until the server sets them
}  // namespace

// Copies the table, so the caller's own need not outlive the call. Null puts every slot back to
// null, after which the wrappers below answer 0 or do nothing.
void SKARN_SetServices(const skarnServices_s *table) { services = table ? *table : skarnServices_s(); }

const skarnServices_s &SKARN_Services(void) { return services; }

// Null for a number outside 0 to MAX_GENTITIES - 1 and also while the server has not filled
// GentityNum, so callers check the result even for a number they know to be in range.
sharedEntity_s *SKARN_Entity(int number) {
    if (number < 0 || number >= MAX_GENTITIES || !SKARN_Services().GentityNum) return nullptr;
    return SKARN_Services().GentityNum(number);
}

namespace {

bool Developer() { return comCvars.developer && comCvars.developer->integer; }

int LX_ReadScript(const char *name, void **image) {
    const byte *data = nullptr;
    // The name goes under "scripts/", so "door" asks for "scripts/door". The image handed back is
    // the script store's own data, with const cast away only to fit the callback's signature;
    // callers must not write to it.
    int length = SKARN_GetScript(va("scripts/%s", name ? name : ""), &data);
    *image = (void *)data;
    return length;
}

// The fraction is cut off: a timescale of 2.5 answers 2. Without the cvar the answer is 1.
int LX_GetTimeScale(void) { return comCvars.timescale ? (int)comCvars.timescale->value : 1; }

bool Scripted(const sharedEntity_s *ent) {
    return SKARN_IsInitialized(ent->s.number);
}

}  // namespace

void CGCam_Anything(void) { LX_DebugPrint(PRINT_LEVEL_WARNING, "%s", SKARN_NO_CAMERAS); }

// Also the printer that Interface_Init installs for SKARN_DebugPrintf. It prints nothing unless
// "developer" is set, and cuts a text at 1023 characters.
void LX_DebugPrint(int level, const char *fmt, ...) {
    if (!Developer()) return;
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    switch (level) {
    case PRINT_LEVEL_ERROR: Com_Printf("^1ERROR: %s", text); break;
    case PRINT_LEVEL_WARNING: Com_Printf("^3WARNING: %s", text); break;
    case PRINT_LEVEL_DEBUG: {
        // The task manager's lines begin with the entity number in four
        // columns and a blank.
        char *end = nullptr;
        // For "  12 wait", strtol skips the blanks and reads 12, and the message proper starts at
        // text + 5. A text without a number, or with one out of range, counts as entity 0.
        long n = strtol(text, &end, 10);
        if (end == text || n < 0 || n >= MAX_GENTITIES) n = 0;
        // A negative filter lets all entities through; otherwise only lines of that one entity are
        // printed.
        if (SKARN_EntFilter() >= 0 && SKARN_EntFilter() != n) return;
        sharedEntity_s *ent = SKARN_Entity((int)n);
        const char *name = ent && ent->scriptName ? ent->scriptName : "";
        // The length test keeps text + 5 inside the string when nothing follows the number column.
        Com_Printf("^4DEBUG: %s(%d): %s\n", name, (int)n, strlen(text) > 5 ? text + 5 : "");
        break;
    }
    default: Com_Printf("^2INFO: %s", text); break;
    }
}

void LX_CenterPrint(const char *fmt, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    // The first character picks the route: "!Hi" sends "Hi" to all clients and prints nothing
    // here, "@Hi" sends "@Hi" with its mark and also prints it, and plain "Hi" is only a debug
    // print.
    if (text[0] == '!') {
        if (SKARN_Services().SendCommandToAll) SKARN_Services().SendCommandToAll(va("cp \"%s\"", text + 1));
        return;
    }
    if (text[0] == '@' && SKARN_Services().SendCommandToAll) SKARN_Services().SendCommandToAll(va("cp \"%s\"", text));
    LX_DebugPrint(PRINT_LEVEL_INFO, "%s\n", text);
}

sharedEntity_s *LX_GetEntityByName(const char *name) {
    if (!name || !name[0]) return nullptr;
    char key[1024];
    K_strncpyz(key, name, (int)sizeof(key));
    // The list is searched by upper-case name, so "door1" and "Door1" both look up "DOOR1".
    // Whatever fills SKARN_EntList must use upper-case keys too.
    K_strupr(key);
    auto it = SKARN_EntList().find(key);
    if (it == SKARN_EntList().end()) return nullptr;
    return SKARN_Entity(it->second);
}

int LX_Set(int taskID, int entID, const char *typeName, const char *data) {
    if (!SKARN_Services().GameScriptTexts) return 0;
    int answer = SKARN_Services().GameScriptTexts(GAME_SKARN_SET, taskID, entID, typeName, data);
    // A non-zero answer means the set is already done, so its task is completed at once. On 0 the
    // task is left open here. The entity may have no task manager, hence the null test.
    if (CTaskManager *taskManager = answer ? SKARN_TaskManager(entID) : nullptr) taskManager->Completed(taskID);
    return answer;
}

void SKARN_SoundPrecache(const char *name) {
    if (SKARN_Services().GameScriptText) SKARN_Services().GameScriptText(GAME_SKARN_SOUNDINDEX, name);
}

int SKARN_GetIDForString(const char *name) {
    return SKARN_Services().GameScriptText ? SKARN_Services().GameScriptText(GAME_SKARN_GETSETIDFORSTRING, name) : 0;
}

// ---- task-ID slots ----

kboolean LX_TaskIDPending(sharedEntity_s *ent, int taskType) {
    // A slot holds a task ID, with any negative value meaning empty.
    if (!ent || taskType < 0 || taskType >= SKARN_TASK_SLOTS || !Scripted(ent)) return kfalse;
    return ent->taskSlots[taskType] >= 0 ? ktrue : kfalse;
}

void LX_TaskIDComplete(sharedEntity_s *ent, int taskType) {
    if (!ent || taskType < 0 || taskType >= SKARN_TASK_SLOTS || !Scripted(ent)) return;
    // The ID is copied first because one task may sit in several slots. If slots 2 and 5 both hold
    // 12, task 12 is completed once and both slots become -1, so a later call for slot 5 does not
    // complete it again.
    int task = ent->taskSlots[taskType];
    if (task < 0) return;
    SKARN_TaskManager(ent->s.number)->Completed(task);
    for (int &slot : ent->taskSlots)
        if (slot == task) slot = -1;
}

void LX_TaskIDSet(sharedEntity_s *ent, int taskType, int taskID) {
    if (!ent || taskType < 0 || taskType >= SKARN_TASK_SLOTS) return;
    // The old task is completed before its ID is overwritten; otherwise nothing in the slot would
    // remain to complete it by.
    LX_TaskIDComplete(ent, taskType);
    ent->taskSlots[taskType] = taskID;
}

void LX_TaskIDClear(int *slot) { *slot = -1; }

// The targets of the callback list (scripting/Interface.h).
#define SKARN_CALLBACK_FN(f) f
// The service is looked up at each call, not when the table is filled, so services set after
// Interface_Init still take effect. An empty member answers its return type's zero value.
#define SKARN_CALLBACK_SERVICE(member) \
    [](auto... a) { return SKARN_Services().member ? SKARN_Services().member(a...) : decltype(SKARN_Services().member(a...))(); }
#define SKARN_CALLBACK_GAME(member, exportNum)                                             \
    [](auto... a) {                                                                         \
        return SKARN_Services().member ? SKARN_Services().member(exportNum, a...)               \
                                     : decltype(SKARN_Services().member(exportNum, a...))(); \
    }
#define SKARN_CALLBACK_WARN(text) [](auto...) { LX_DebugPrint(PRINT_LEVEL_WARNING, "%s", text); }
#define SKARN_CALLBACK_ANSWER(value) [](auto...) { return value; }

void Interface_Init(interface_export_s *ie) {
// Pasting turns a list entry such as WARN(text) into SKARN_CALLBACK_WARN(text), so a new kind of
// target needs a macro of that name above.
#define SKARN_CALLBACK_FILL(slot, ret, name, params, target) \
    ie->name = SlotValue<decltype(interface_export_s::name)>(SKARN_CALLBACK_##target);
    SKARN_CALLBACK_SLOTS(SKARN_CALLBACK_FILL)
#undef SKARN_CALLBACK_FILL
    SKARN_SetDebugPrint(LX_DebugPrint);
}
