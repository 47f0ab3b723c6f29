// Task manager: the task list, task groups and the per-frame update.
#include "scripting/TaskManager.h"

#include "common/common.h"
#include "scripting/Interface.h"
#include "scripting/Sequencer.h"
#include "scripting/skarn.h"
#include "scripting/skarn_core.h"

namespace {

// Updates currently open across all entities (affects nest them).
int s_updateDepth;

}  // namespace

// RunNext asks this before Execute, so a block that is no command is handed back and never
// dispatched. A new command needs its ID both here and in Execute's switch.
bool SKARN_IsCommand(int id) {
    switch (id) {
    case BLOCK_SOUND:
    case BLOCK_MOVE:
    case BLOCK_ROTATE:
    case BLOCK_WAIT:
    case BLOCK_SET:
    case BLOCK_PRINT:
    case BLOCK_USE:
    case BLOCK_KILL:
    case BLOCK_REMOVE:
    case BLOCK_CAMERA:
    case BLOCK_DECLARE:
    case BLOCK_FREE:
    case BLOCK_SIGNAL:
    case BLOCK_WAITSIGNAL:
    case BLOCK_PLAY: return true;
    }
    return false;
}

// The time stamp stays 0, which RunNext takes to mean that the task has not run yet. The block is
// only pointed to; Free deletes the task and leaves the block alone.
CTask *CTask::Create(int id, CBlock *block) {
    CTask *task = new CTask();
    task->m_id = id;
    task->m_block = block;
    return task;
}

// The GUID is left as it is, so a group that is reset can still be found under the same ID.
void CTaskGroup::Init() {
    m_completedTasks.clear();
    m_numCompleted = 0;
    m_parent = nullptr;
}

int CTaskGroup::MarkTaskComplete(int id) {
    auto it = m_completedTasks.find(id);
    // 0 tells Completed to go on to the next group. A member already complete still gives 1, which
    // ends the search without counting it twice.
    if (it == m_completedTasks.end()) return 0;
    if (!it->second) {
        it->second = true;
        m_numCompleted++;
    }
    return 1;
}

CTaskManager::~CTaskManager() { Free(); }

int CTaskManager::Init(CSequencer *owner) {
    // An owner is required: Callbacks goes through m_owner without a test, and so do Time and the
    // commands.
    if (!owner) return 1;
    m_tasks.clear();
    m_owner = owner;
    m_ownerID = owner->GetOwnerID();
    m_curGroup = nullptr;
    m_GUID = 0;
    return 0;
}

const interface_export_s *CTaskManager::Callbacks() const { return m_owner->GetInterface(); }

int CTaskManager::Time() const { return Callbacks()->I_GetTime(); }

int CTaskManager::Update() {
    if (SKARN_Services().GentityNum && m_ownerID >= 0 && m_ownerID < MAX_GENTITIES) {
        // A frozen entity stops before a task is taken, so its list and time stamps stay as they
        // are. A wait that was already stamped still compares with the current script time after
        // the freeze.
        sharedEntity_s *ent = SKARN_Services().GentityNum(m_ownerID);
        if (ent && (ent->r.svFlags & SERVERFLAG_SCRIPTFREEZE)) return 1;
    }
    // With the limit at 16, sixteen updates can be open inside one another and the next one is
    // refused. The counter is shared, so a chain passing through several entities is bounded too.
    if (s_updateDepth >= SKARN_MAX_UPDATE_DEPTH) {
        Callbacks()->I_DPrintf(PRINT_LEVEL_ERROR, "Update nested too deep through affects!\n");
        return 1;
    }
    s_updateDepth++;
    m_count = 1;
    int result = RunNext();
    s_updateDepth--;
    return result;
}

int CTaskManager::Go() {
    // Go, RunNext and CallbackCommand call one another for each further command, so a script loop
    // without a wait would recurse until the stack ran out. This count ends the chain.
    if (m_count++ > SKARN_MAX_CONTINUES) {
        Callbacks()->I_DPrintf(PRINT_LEVEL_ERROR, "Runaway loop detected!\n");
        return 1;
    }
    return RunNext();
}

int CTaskManager::RunNext() {
    if (m_tasks.empty()) return 0;
    // The back of the list is the next task to run.
    CTask *task = PopTask(POP_FROM_BACK);
    if (!task) {
        Callbacks()->I_DPrintf(PRINT_LEVEL_ERROR, "Invalid task found in Go()!\n");
        return 1;
    }
    // Only the first run sets the stamp. A wait put back into the list keeps it, and its duration
    // is measured from there.
    if (task->GetTimeStamp() == 0) task->SetTimeStamp((uint32_t)Time());
    CBlock *block = task->GetBlock();
    if (!block || !SKARN_IsCommand(block->GetBlockID())) {
        // The block goes back to the sequencer, so a retaining scope keeps
        // its command; nothing follows it.
        task->Free();
        Callbacks()->I_DPrintf(PRINT_LEVEL_ERROR, "Found unknown task type!\n");
        if (block) m_owner->GiveBack(block);
        return 1;
    }
    bool finished = true;
    Execute(task, &finished);
    if (block->GetBlockID() == BLOCK_WAIT || block->GetBlockID() == BLOCK_WAITSIGNAL) {
        if (!finished) {
            // The wait returns to the end it was taken from, so it is again the first one tried in
            // the next update. Returning without Go holds back the commands behind it.
            PushTask(task, PUSH_AT_BACK);
            return 0;
        }
        Completed(task->GetID());
    }
    // The callback passes the block to the sequencer and then runs the following commands, all
    // before this task is freed. The task is already off the list, so clearing the list meanwhile
    // cannot delete it a second time. The block must not be used after this call.
    CallbackCommand(task, 0);
    task->Free();
    return 0;
}

int CTaskManager::CallbackCommand(CTask *task, int returnCode) {
    if (m_owner->Callback(this, task->GetBlock(), returnCode)) {
        Callbacks()->I_DPrintf(PRINT_LEVEL_ERROR, "Command callback failure!\n");
        return 1;
    }
    return Go();
}

int CTaskManager::PushTask(CTask *task, int position) {
    if (position == PUSH_AT_FRONT) m_tasks.push_front(task);
    else if (position == PUSH_AT_BACK) m_tasks.push_back(task);
    else return 1;
    return 0;
}

CTask *CTaskManager::PopTask(int position) {
    if (m_tasks.empty() || (position != POP_FROM_FRONT && position != POP_FROM_BACK)) return nullptr;
    CTask *task;
    if (position == POP_FROM_FRONT) {
        task = m_tasks.front();
        m_tasks.pop_front();
    } else {
        task = m_tasks.back();
        m_tasks.pop_back();
    }
    return task;
}

// A position other than the front goes to the back.
int CTaskManager::SetCommand(CBlock *block, int position) {
    // Tasks and groups draw IDs from the same counter. The task joins the group that is current
    // when it is queued, not when it runs, so the group knows its members before they are carried
    // out.
    CTask *task = CTask::Create(m_GUID++, block);
    if (m_curGroup) m_curGroup->Add(task);
    PushTask(task, position == PUSH_AT_FRONT ? PUSH_AT_FRONT : PUSH_AT_BACK);
    return 0;
}

CBlock *CTaskManager::RecallTask() {
    // Takes back the task that would run next. The task object is destroyed and its block passes
    // to the caller; an empty list gives null.
    CTask *task = PopTask(POP_FROM_BACK);
    CBlock *block = task ? task->GetBlock() : nullptr;
    if (task) task->Free();
    return block;
}

void CTaskManager::Completed(int id) {
    // SetCommand adds a task to one group at most, so the search can stop at the first match. An
    // ID that is in no group has no effect.
    for (CTaskGroup *group : m_taskGroups)
        if (group->MarkTaskComplete(id)) return;
}

CTaskGroup *CTaskManager::AddTaskGroup(const char *name) {
    auto it = m_taskGroupNameMap.find(name);
    if (it != m_taskGroupNameMap.end()) {
        // A known name gets its old group back, emptied, so pointers and IDs held elsewhere still
        // lead to it.
        it->second->Init();
        return it->second;
    }
    CTaskGroup *group = new CTaskGroup();
    group->Init();
    group->SetGUID(m_GUID++);
    m_taskGroups.push_back(group);
    m_taskGroupNameMap[name] = group;
    m_taskGroupIDMap[group->GetGUID()] = group;
    return group;
}

CTaskGroup *CTaskManager::GetTaskGroup(const char *name) {
    // find is used because operator[] would add a null group for an unknown name.
    auto it = m_taskGroupNameMap.find(name);
    if (it != m_taskGroupNameMap.end()) return it->second;
    Callbacks()->I_DPrintf(PRINT_LEVEL_WARNING, "Could not find task group \"%s\"\n", name);
    return nullptr;
}

CTaskGroup *CTaskManager::GetTaskGroup(int id) {
    auto it = m_taskGroupIDMap.find(id);
    if (it != m_taskGroupIDMap.end()) return it->second;
    Callbacks()->I_DPrintf(PRINT_LEVEL_WARNING, "Could not find task group \"%d\"\n", id);
    return nullptr;
}

int CTaskManager::MarkTask(int id, int mark) {
    CTaskGroup *group = GetTaskGroup(id);
    if (!group) return 1;
    if (mark == TASKMARK_START) {
        // Init comes first because it clears m_parent, which the next line sets. It also drops the
        // members of an earlier pass, so a repeated block counts afresh.
        group->Init();
        group->m_parent = m_curGroup;
        m_curGroup = group;
    } else if (mark == TASKMARK_END) {
        if (!m_curGroup) return 1;
        // The parent links work as a stack: start A, start B, end, end makes the current group A,
        // B, A, then null. The end closes whatever group is current; the ID only has to belong to
        // a known group.
        m_curGroup = m_curGroup->m_parent;
    }
    return 0;
}

int CTaskManager::Free() {
    for (CTask *task : m_tasks)
        if (task) task->Free();
    m_tasks.clear();
    // The vector and both maps hold the same pointers, so groups are deleted through the vector
    // alone and the maps are just emptied. A second call finds nothing left, so the destructor may
    // follow an explicit Free.
    for (CTaskGroup *group : m_taskGroups) delete group;
    m_taskGroups.clear();
    m_taskGroupNameMap.clear();
    m_taskGroupIDMap.clear();
    m_curGroup = nullptr;
    return 0;
}

int CTaskManager::SaveCommand(const CBlock *block) {
    // The block is written through the game's own save callback; the task list plays no part in
    // it.
    return SKARN_SaveBlock(block, Callbacks()->I_WriteSaveData);
}
