// The sequencer of one scripted entity. Running a script parses its whole
// image at once into a tree of scopes (CSequence): every loop, if and else
// arm, task group, nested run and affect body becomes a scope of its own.
// Afterwards the sequencer hands the entity's task manager one command at a
// time: whenever a command has been carried out, the next block is taken
// from the current scope and prepared (loops entered and repeated, arms
// chosen, runs, task groups and affects started, flushes done) until a block
// remains that the task manager runs, or nothing is left.
//
// Internal operations return 0 for success and 1 for failure.
// Ownership: the scopes of this entity are listed here and destroyed through
// the instance; open streams are this sequencer's; images are the script
// cache's. Sequencers are zone memory (TAG_SKARN2, zero-filled).
// Threading: one thread.
#pragma once

#include "scripting/BlockStream.h"
#include "scripting/Sequence.h"
#include "scripting/TaskManager.h"

#include <list>
#include <map>
#include <vector>

class SKARN_Instance;
struct interface_export_s;

// A stream being parsed and the one it was opened from.
struct bstream_s {
    CBlockStream *stream;
    bstream_s *last;
    const byte *image;  // what the stream reads, to refuse a script that runs itself
};

// Scopes nested in one image, and scripts run from each other, deeper than
// this fail the run instead of exhausting the stack.
#define SKARN_MAX_PARSE_DEPTH 200

class CSequencer {
public:
    static CSequencer *Create();
    ~CSequencer();
    static void *operator new(size_t size);
    static void operator delete(void *ptr);

    int Init(int ownerID, interface_export_s *ie, CTaskManager *taskManager, SKARN_Instance *instance);
    // Parses the image into a new top-level scope and queues its first
    // command; 0, or 1 when the image or any block in it is bad.
    int Run(const byte *image, int length);
    int Free();

    // Preparation entries (the task manager and the affect path call them).
    int Prime(CTaskManager *taskManager, CBlock *block);
    int Callback(CTaskManager *taskManager, CBlock *block, int returnCode);
    int Affect(int id, int type);
    int Flush(CSequence *owner);
    int Recall();
    // A block the task manager could not carry out comes back here: a
    // retaining scope keeps it, otherwise it is destroyed.
    void GiveBack(CBlock *block);

    int GetOwnerID() const { return m_ownerID; }
    const interface_export_s *GetInterface() const { return m_ie; }
    SKARN_Instance *GetOwner() const { return m_owner; }
    CTaskManager *GetTaskManager() const { return m_taskManager; }
    CSequence *GetCurrentSequence() const { return m_curSequence; }
    CSequence *GetSequence(int id) const;
    int GetNumSequences() const { return (int)m_sequences.size(); }
    int Save() { return 0; }
    int Load() { return 0; }

    // Scope and command operations the parse and preparation steps are made
    // of, offered whole (nothing outside the sequencer calls them).
    // A listed scope with SEQFLAG_PENDING and no links.
    CSequence *AddSequence();
    // A listed scope with exactly these flags, then the parent (whose
    // RETAIN and PENDING it inherits, and which lists it as a child) and the
    // return.
    CSequence *AddSequence(CSequence *parent, CSequence *returnSequence, int flags);
    // The body of a task group, or null.
    CSequence *GetTaskSequence(CTaskGroup *group) const;
    int AddTaskSequence(CSequence *sequence, CTaskGroup *group);
    // Orphans the scope's children (parent and return null), as a flush does
    // for each scope it removes; the scope itself stays. 1 for a null scope.
    int RemoveSequence(CSequence *sequence);
    // Into and out of the current scope, counted. Push: 0, or 1 (the block
    // stays the caller's) without a current scope or for a position that is
    // not a push. Pop: the block, or null.
    int PushCommand(CBlock *block, int position);
    CBlock *PopCommand(int position);
    // Takes the task manager's next task back to the back of the current
    // scope (destroyed without one); 1 when there was none.
    int Interrupt();

private:
    CSequencer();
    // Parsing.
    int Route(CSequence *sequence, bstream_s *bstream, int depth);
    int ParseIf(CBlock *block, bstream_s *bstream, int depth);
    int ParseElse(CBlock *block, bstream_s *bstream, int depth);
    int ParseLoop(CBlock *block, bstream_s *bstream, int depth);
    int ParseTask(CBlock *block, bstream_s *bstream, int depth);
    int ParseRun(CBlock *block, int depth);
    int ParseAffect(CBlock *block, bstream_s *bstream, int depth);
    int AddAffect(bstream_s *bstream, int retain, int *id, int depth);
    int DestroySequence(CSequence *sequence);
    bstream_s *AddStream(const byte *image);
    void DeleteStream(bstream_s *bstream);
    CSequence *AddScope(int flags);
    void PushFront(CSequence *sequence, CBlock *block);
    // The target of an affect block: *target its sequencer (null when no
    // scripted entity has that name), *extra the members the target took
    // beyond the first. A name no entity has is reported; so is an entity
    // without a sequencer, unless runTime (a started affect passes such an
    // entity by quietly). False when the target cannot be had at all (a
    // member of an unusable type, reported; a get the game cannot answer).
    bool AffectTarget(CBlock *block, skarnArg_s *arg, const char **name, CSequencer **target, int *extra,
                      bool runTime);

    // Preparation.
    void Prep(CBlock **block);
    void CheckAffect(CBlock **block);
    void CheckFlush(CBlock **block);
    void CheckLoop(CBlock **block);
    void CheckRun(CBlock **block);
    void CheckIf(CBlock **block);
    void CheckDo(CBlock **block);
    int EvaluateConditional(CBlock *block);
    int EvaluateOperand(CBlock *block, int *index, int *type, skarnArg_s *text);
    void Retain(CBlock *block, const CSequence *test);
    CBlock *PopNext() { return PopCommand(POP_FROM_BACK); }
    // A recalled command back to the current scope, where it runs next.
    void TakeBack(CBlock *block);
    CBlock *NextFrom(CSequence *sequence);
    CBlock *ReturnWalk(CSequence *from);
    bool MemberID(const CBlock *block, int index, int *id) const;

    SKARN_Instance *m_owner;
    int m_ownerID;
    CTaskManager *m_taskManager;
    interface_export_s *m_ie;
    int m_numCommands;
    std::list<CSequence *> m_sequences;
    std::map<CTaskGroup *, CSequence *> m_taskSequences;
    CSequence *m_curSequence;
    CTaskGroup *m_curGroup;
    bstream_s *m_curStream;
    int m_elseValid;
    CBlock *m_elseOwner;
    std::vector<bstream_s *> m_streamsCreated;
    int m_prepBudget;  // blocks one preparation may consume
    int m_prepDepth;   // preparations open on this sequencer (affects nest them)
};
