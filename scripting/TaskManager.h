// The task manager of one scripted entity: the commands its sequencer has
// prepared, as tasks, carried out when the game updates the entity; and the
// task groups of "task" and "do" blocks that a script can wait for.
//
// Ownership: tasks and groups are the task manager's (plain heap objects);
// a task's block is never destroyed here: it goes back to the sequencer.
// Threading: one thread. Update may be entered from inside another entity's
// update (an affect starts its target at once); one depth bound across all
// entities ends such nesting.
#pragma once

#include "common/k_shared.h"
#include "scripting/BlockStream.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

class CSequencer;
struct interface_export_s;
struct sharedEntity_s;

enum { TASKMARK_START = 2, TASKMARK_END = 3 };

// One update carries out at most this many commands.
#define SKARN_MAX_CONTINUES 256
// Updates nested through affects across all entities.
#define SKARN_MAX_UPDATE_DEPTH 16

// True for the block IDs the task manager carries out.
bool SKARN_IsCommand(int blockID);

class CTask {
public:
    static CTask *Create(int id, CBlock *block);
    void Free() { delete this; }
    int GetID() const { return m_id; }
    uint32_t GetTimeStamp() const { return m_timeStamp; }
    void SetTimeStamp(uint32_t t) { m_timeStamp = t; }
    CBlock *GetBlock() const { return m_block; }

private:
    int m_id = 0;
    uint32_t m_timeStamp = 0;  // scripting time of the first run; 0 before
    CBlock *m_block = nullptr;
};

class CTaskGroup {
public:
    void Init();
    void Add(const CTask *task) { m_completedTasks[task->GetID()] = false; }
    // 1 for a member. A member counts once, on its first completion, so a
    // task reported twice cannot push the count past the members.
    int MarkTaskComplete(int id);
    void SetGUID(int id) { m_GUID = id; }
    int GetGUID() const { return m_GUID; }
    bool Finished() const { return m_numCompleted == (int)m_completedTasks.size(); }
    int GetNumMembers() const { return (int)m_completedTasks.size(); }
    int GetNumCompleted() const { return m_numCompleted; }
    bool HasMember(int id) const { return m_completedTasks.count(id) != 0; }

    CTaskGroup *m_parent = nullptr;  // the group current before this one

private:
    std::map<int, bool> m_completedTasks;
    int m_numCompleted = 0;
    int m_GUID = 0;
};

// One argument text of a command: a conversion is cut to
// SKARN_CONVERT_MAX characters; a game string answer is copied whole (up
// to the shared block's text field), so two arguments never share storage.
#define SKARN_CONVERT_MAX 128
#define SKARN_ARG_TEXT_MAX 2048
struct skarnArg_s {
    char text[SKARN_ARG_TEXT_MAX];
};

class CTaskManager {
public:
    static CTaskManager *Create() { return new CTaskManager(); }
    ~CTaskManager();

    int Init(CSequencer *owner);
    // The per-frame step: 0, or 1 when the entity is frozen, nested too
    // deep, or its task list held a task it could not carry out.
    int Update();
    // ktrue while the task list is not empty.
    kboolean IsRunning() const { return m_tasks.empty() ? kfalse : ktrue; }
    int Go();
    int SetCommand(CBlock *block, int position);
    CBlock *RecallTask();
    CBlock *GetCurrentTask() { return RecallTask(); }
    void Completed(int id);
    CTaskGroup *AddTaskGroup(const char *name);
    CTaskGroup *GetTaskGroup(const char *name);
    CTaskGroup *GetTaskGroup(int id);
    int MarkTask(int id, int mark);
    int Free();
    // Calls the sequencer back with the task's block and the code and, when
    // it takes it, goes on with the next task (Go's result); 1, reported,
    // when the sequencer refuses. The task stays the caller's.
    int CallbackCommand(CTask *task, int returnCode);
    // The task list at the front or the back (PUSH_AT_*, POP_FROM_*): push
    // 0, or 1 for another position; pop the task, or null when the list is
    // empty or for another position.
    int PushTask(CTask *task, int position);
    CTask *PopTask(int position);
    int Flush() { return 1; }
    // Tasks are never saved: both do nothing.
    void Save() {}
    void Load() {}
    int SaveCommand(const CBlock *block);
    int GetOwnerID() const { return m_ownerID; }
    CTaskGroup *GetCurrentGroup() const { return m_curGroup; }

private:
    CTaskManager() = default;
    // Steps of Go after the runaway test; the continuation happens inside.
    int RunNext();
    // Carries out one command; *finished is false for a wait not yet over.
    // 0 carried out, 1 an argument failed; -1 for a block that is no command.
    int Execute(CTask *task, bool *finished);

    // Argument rules; each advances *index past the members it used.
    int GetFloat(const CBlock *block, int *index, float *value);
    int Get(const CBlock *block, int *index, skarnArg_s *arg, const char **text);
    int GetVector(const CBlock *block, int *index, vec3_t value);
    // A MEMBER_TAG at *index: its name, lookup type and the tag's position.
    int TagPosition(const CBlock *block, int *index, vec3_t out, bool forVector);

    // Commands.
    void TwoTexts(CTask *task);  // sound, set, play
    void Move(CTask *task);
    void Rotate(CTask *task);
    void Camera(CTask *task);
    void DeclareVariable(CTask *task);
    void OneName(CTask *task);  // print, use, kill, remove, free, signal
    void Wait(CTask *task, bool *finished);
    void WaitSignal(CTask *task, bool *finished);

    int Time() const;
    void Debug(CTask *task, const char *fmt, ...) K_PRINTF(3, 4);
    const interface_export_s *Callbacks() const;

    CSequencer *m_owner = nullptr;
    int m_ownerID = -1;
    CTaskGroup *m_curGroup = nullptr;
    std::vector<CTaskGroup *> m_taskGroups;
    std::list<CTask *> m_tasks;
    int m_GUID = 0;
    int m_count = 0;  // commands run in this update
    std::map<std::string, CTaskGroup *> m_taskGroupNameMap;
    std::map<int, CTaskGroup *> m_taskGroupIDMap;
};
