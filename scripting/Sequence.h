// Script scopes: one CSequence per loop body, if or else arm, task group
// body, affect body and run script. A scope holds its command blocks, its
// flags, its parent and children, the scope that follows it (its return) and
// its remaining loop passes. It holds no policy: the sequencer decides what
// the flags mean for running.
//
// Ownership: a scope owns the blocks in its command list; its children list
// does not own the children. Scopes are zone memory (TAG_SKARN3, zero-filled);
// the scripting instance creates, numbers and destroys them.
// Threading: one thread.
#pragma once

#include "scripting/BlockStream.h"

#include <list>

class SKARN_Instance;

enum {
    SEQFLAG_LOOP = 1,          // loop body; its END decides on another pass
    SEQFLAG_RETAIN = 2,        // used commands go back at the front
    SEQFLAG_AFFECT = 4,        // body of an affect, held by the target entity
    SEQFLAG_RUN = 8,           // body of a script started by a run command
    SEQFLAG_PENDING = 16,      // affect not started yet, or run body: a flush spares it
    SEQFLAG_CONDITIONAL = 32,  // arm of an if or its else
    SEQFLAG_TASK = 64,         // body of a task group: a flush spares it
};

// Positions of the command lists (and of the task manager's task list).
enum {
    POP_FROM_FRONT = 0,
    POP_FROM_BACK = 1,
    PUSH_AT_FRONT = 2,
    PUSH_AT_BACK = 3,
};

class CSequence {
public:
    static CSequence *Create();
    ~CSequence();
    static void *operator new(size_t size);
    static void operator delete(void *ptr);

    // Unhooks the scope from its parent, orphans its children and destroys
    // the commands it still holds.
    void Delete();

    void AddChild(CSequence *child);
    void RemoveChild(CSequence *child);
    // 1 when the sequence lies anywhere below this one.
    int HasChild(const CSequence *sequence) const;
    CSequence *GetChildByIndex(int index) const;
    int GetNumChildren() const { return (int)m_children.size(); }

    // A non-null parent passes on its RETAIN and PENDING flags.
    void SetParent(CSequence *parent);
    CSequence *GetParent() const { return m_parent; }
    void SetReturn(CSequence *sequence) { m_return = sequence; }
    CSequence *GetReturn() const { return m_return; }

    // 1, or 0 (nothing inserted) for a position that is not a push.
    int PushCommand(CBlock *block, int position);
    // The block taken out (the caller owns it), or null for an empty list
    // or a position that is not a pop.
    CBlock *PopCommand(int position);
    int GetNumCommands() const { return m_numCommands; }

    void SetFlag(int bits) { m_flags |= bits; }
    void RemoveFlag(int bits, bool recursive = false);
    int HasFlag(int bits) const { return m_flags & bits; }
    int GetFlags() const { return m_flags; }

    void SetIterations(int n) { m_iterations = n; }
    int GetIterations() const { return m_iterations; }
    void SetID(int id) { m_id = id; }
    int GetID() const { return m_id; }
    void SetOwner(SKARN_Instance *owner) { m_owner = owner; }
    SKARN_Instance *GetOwner() const { return m_owner; }

    // Writes one block as save chunks through the given save slot; 1.
    int SaveCommand(const CBlock *block, skarnSaveAppend_t append) { return SKARN_SaveBlock(block, append); }
    int Save() { return 0; }
    int Load() { return 0; }

private:
    CSequence();
    SKARN_Instance *m_owner;
    std::list<CSequence *> m_children;
    CSequence *m_parent;
    CSequence *m_return;
    std::list<CBlock *> m_commands;
    int m_flags;
    int m_iterations;
    int m_id;
    int m_numCommands;
};
