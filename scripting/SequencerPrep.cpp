// Sequencer: preparing the next command as the previous one completes
// (loops, conditions, runs, task groups, affects, flushes, scope ends).
//
// Preparation is a loop rather than the nested calls it reads as: each step
// that consumes its block hands on the next one, which is prepared in turn,
// so a long run of blocks that are not commands costs no stack. One
// preparation consumes at most SKARN_MAX_PREP_BLOCKS blocks; a loop whose
// body holds no command would otherwise never give one.
#include "scripting/Sequencer.h"

#include "common/common.h"
#include "scripting/Instance.h"
#include "scripting/Interface.h"
#include "scripting/TaskManager.h"
#include "scripting/skarn.h"
#include "scripting/skarn_core.h"
#include "scripting/skarn_local.h"

#include <set>

#define SKARN_MAX_PREP_BLOCKS 1024

// Reads a number member and cuts it toward zero, so 7.9 gives 7. When the member is missing or not
// a number, *id keeps the caller's value, which is why callers preset it, mostly to -1, before
// they look up a scope.
bool CSequencer::MemberID(const CBlock *block, int index, int *id) const {
    const CBlockMember *m = block->GetMember(index);
    float f;
    if (!m || !m->GetFloat(&f)) return false;
    *id = (int)f;
    return true;
}

// The retain rule: a used block goes back at the front of the current scope
// when the scope tested retains its commands, and is destroyed otherwise.
void CSequencer::Retain(CBlock *block, const CSequence *test) {
    // The scope tested and the scope that receives the block can differ: a loop or if arm asks its
    // parent but the block goes into m_curSequence. Call this before m_curSequence moves on, or
    // the block lands in the wrong scope. The block may be gone afterwards, so read its members
    // first.
    if (test && test->HasFlag(SEQFLAG_RETAIN) && m_curSequence) PushFront(m_curSequence, block);
    else delete block;
}

void CSequencer::TakeBack(CBlock *block) {
    // Commands are popped from the back, so a push there makes this block the next one out. A
    // refused push leaves the block with this method, which then destroys it to avoid a leak.
    if (PushCommand(block, PUSH_AT_BACK)) delete block;
}

// Follows return links from a finished scope to the first one that still
// holds a command; the walk is bounded, so a cycle of empty scopes ends it.
CBlock *CSequencer::ReturnWalk(CSequence *from) {
    CSequence *sequence = from;
    // The bound is the number of listed scopes plus two, more than a chain without repeats can
    // need. A scope that returns to itself ends the walk at once.
    for (size_t steps = 0; steps <= m_sequences.size() + 1; steps++) {
        CSequence *next = sequence->GetReturn();
        if (!next || next == sequence) break;
        if (next->GetNumCommands() > 0) {
            // PopNext takes from m_curSequence, so the scope must be made current first.
            m_curSequence = next;
            return PopNext();
        }
        sequence = next;
    }
    // Nothing is left to run on this path. With no current scope, a later Callback just destroys
    // its block and queues nothing.
    m_curSequence = nullptr;
    return nullptr;
}

// Entries into preparation start a new budget unless one is already open on
// this sequencer (an affect can lead back into it).
#define PREP_ENTRY() \
    if (m_prepDepth == 0) m_prepBudget = SKARN_MAX_PREP_BLOCKS

void CSequencer::Prep(CBlock **block) {
    // Counts the open preparations and uncounts them on each way out of Prep. PREP_ENTRY relies on
    // the count being back at 0 to grant a fresh budget.
    struct Depth {
        int &d;
        explicit Depth(int &depth) : d(depth) { d++; }
        ~Depth() { d--; }
    } depth(m_prepDepth);
    while (*block) {
        // The command that ends the preparation is counted too: with 1024, block number 1024 is
        // still handled and number 1025 is put back into the current scope. A command prepared by
        // the nested Prep in CheckAffect is counted again when the outer loop sees it.
        if (m_prepBudget-- <= 0) {
            m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "Runaway script preparation detected!\n");
            TakeBack(*block);
            *block = nullptr;
            return;
        }
        // Each step below consumes its block and hands on the next one.
        const int id = (*block)->GetBlockID();
        // Read anew on each pass, because the steps below change m_curSequence.
        const CSequence *current = m_curSequence;
        // An end block does not say what it ends; the flags of the scope it was popped from decide
        // that. An end in a scope with none of the flags tested below goes to the task manager
        // like a command.
        auto endOf = [&](int flag) { return id == BLOCK_END && current && current->HasFlag(flag); };
        if (id == BLOCK_AFFECT || endOf(SEQFLAG_AFFECT)) CheckAffect(block);
        else if (id == BLOCK_FLUSH) CheckFlush(block);
        else if (id == BLOCK_LOOP || endOf(SEQFLAG_LOOP)) CheckLoop(block);
        else if (id == BLOCK_RUN || endOf(SEQFLAG_RUN)) CheckRun(block);
        else if (id == BLOCK_IF || endOf(SEQFLAG_CONDITIONAL)) CheckIf(block);
        else if (id == BLOCK_DO || endOf(SEQFLAG_TASK)) CheckDo(block);
        else return;  // a command for the task manager
    }
}

void CSequencer::CheckFlush(CBlock **block) {
    if ((*block)->GetBlockID() != BLOCK_FLUSH) return;
    // The current scope is the owner and so survives its own flush, which lets the flush block be
    // retained in it and the next command be popped from it.
    Flush(m_curSequence);
    Retain(*block, m_curSequence);
    *block = PopNext();
}

void CSequencer::CheckLoop(CBlock **block) {
    CBlock *b = *block;
    if (b->GetBlockID() == BLOCK_LOOP) {
        const CBlockMember *count = b->GetMember(0);
        // One pass is the default when the count cannot be read as a number.
        int iterations = 1, id = -1;
        float value;
        // The random form holds marker, low, high and scope id in members 0 to 3; the plain form
        // holds count and scope id in members 0 and 1. The random result is cut to a whole number,
        // so 2.9 gives 2 passes.
        if (count && count->GetID() == MEMBER_RANDOM) {
            float lo = 0, hi = 0;
            if (b->GetMember(1)) b->GetMember(1)->GetFloat(&lo);
            if (b->GetMember(2)) b->GetMember(2)->GetFloat(&hi);
            iterations = (int)m_ie->I_Random(lo, hi);
            MemberID(b, 3, &id);
        } else {
            if (count && count->GetFloat(&value)) iterations = (int)value;
            MemberID(b, 1, &id);
        }
        CSequence *loop = GetSequence(id);
        if (!loop) {
            m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "Unable to find 'loop' sequence!\n");
            delete b;
            *block = nullptr;
            return;
        }
        // A flush clears the parent of the scope it keeps and of the children of scopes it
        // removes. Such a loop is not entered: the block is destroyed and preparation ends without
        // a command.
        if (!loop->GetParent()) {
            delete b;
            *block = nullptr;
            return;
        }
        loop->SetIterations(iterations);
        // Done while the enclosing scope is still current, so that a retained loop block returns
        // there and not into the loop body.
        Retain(b, m_curSequence);
        m_curSequence = loop;
        *block = PopNext();
        return;
    }
    if (b->GetBlockID() != BLOCK_END || !m_curSequence || !m_curSequence->HasFlag(SEQFLAG_LOOP)) return;
    CSequence *loop = m_curSequence;
    int iterations = loop->GetIterations();
    // The count is tested only at the end of a pass. With 3 it goes to 2 and 1, repeating each
    // time, then to 0 and leaves after three passes. A negative count is never lowered, so the
    // loop repeats until something else, such as a flush, ends it.
    if (iterations > 0) loop->SetIterations(--iterations);
    if (iterations != 0) {
        // The end block goes to the front, behind the body's commands. In a retaining loop of A,
        // B, end, A and B were put at the front as they finished, so pushing the end there
        // restores the first order and A is popped next.
        PushFront(loop, b);
        *block = PopNext();
        return;
    }
    if (!loop->GetReturn()) {
        delete b;
        *block = nullptr;
        return;
    }
    // The parent is asked because the end block is needed again only if the enclosing scope keeps
    // its commands and can enter this loop once more. It must happen before ReturnWalk, while the
    // loop is still current.
    Retain(b, loop->GetParent());
    *block = ReturnWalk(loop);
}

void CSequencer::CheckRun(CBlock **block) {
    CBlock *b = *block;
    if (b->GetBlockID() == BLOCK_RUN) {
        const CBlockMember *name = b->GetMember(0);
        m_ie->I_DPrintf(PRINT_LEVEL_DEBUG, "%4d run( \"%s\" ); [%d]", m_ownerID, name ? name->GetText() : "",
                        m_ie->I_GetTime());
        int id = -1;
        // The id is read before Retain, which may destroy the block.
        MemberID(b, 1, &id);
        Retain(b, m_curSequence);
        CSequence *run = GetSequence(id);
        if (!run) {
            // The run stops here: without a current scope nothing more is popped.
            m_curSequence = nullptr;
            m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "Unable to find 'run' sequence!\n");
            *block = nullptr;
            return;
        }
        m_curSequence = run;
        *block = PopNext();
        return;
    }
    if (b->GetBlockID() != BLOCK_END || !m_curSequence || !m_curSequence->HasFlag(SEQFLAG_RUN)) return;
    CSequence *run = m_curSequence;
    // Here the scope's own retain flag decides, not the parent's as for loops and if arms; the
    // parent's flag was inherited when the scope was added.
    Retain(b, run);
    *block = ReturnWalk(run);
}

void CSequencer::CheckIf(CBlock **block) {
    CBlock *b = *block;
    if (b->GetBlockID() == BLOCK_IF) {
        const int n = b->GetNumMembers();
        const bool hasElse = b->HasFlag(BLOCK_FLAG_HAS_ELSE);
        CSequence *arm = nullptr;
        int id = -1;
        // A condition that cannot be evaluated also gives 0, so it is treated as false and takes
        // the else arm if there is one.
        if (EvaluateConditional(b)) {
            // The arm ids are the last members. For float, operator, float with an else, n is 5:
            // the success id is member 3 and the failure id member 4. Without an else, n is 4 and
            // the success id is member 3.
            MemberID(b, hasElse ? n - 2 : n - 1, &id);
            if (!(arm = GetSequence(id))) {
                m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "Unable to find conditional success sequence!\n");
                delete b;
                *block = nullptr;
                return;
            }
        } else if (!hasElse) {
            Retain(b, m_curSequence);
            *block = PopNext();
            return;
        } else {
            MemberID(b, n - 1, &id);
            if (!(arm = GetSequence(id))) {
                m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "Unable to find conditional failure sequence!\n");
                delete b;
                *block = nullptr;
                return;
            }
        }
        Retain(b, m_curSequence);
        m_curSequence = arm;
        *block = PopNext();
        return;
    }
    if (b->GetBlockID() != BLOCK_END || !m_curSequence || !m_curSequence->HasFlag(SEQFLAG_CONDITIONAL)) return;
    CSequence *arm = m_curSequence;
    if (!arm->GetReturn()) {
        delete b;
        *block = nullptr;
        return;
    }
    // As with a loop, the end block stays in the arm only if the parent retains its commands, and
    // it is put back before the walk changes the current scope.
    Retain(b, arm->GetParent());
    *block = ReturnWalk(arm);
}

void CSequencer::CheckDo(CBlock **block) {
    CBlock *b = *block;
    if (b->GetBlockID() == BLOCK_DO) {
        const CBlockMember *member = b->GetMember(0);
        const char *name = member ? member->GetText() : "";
        CTaskGroup *group = m_taskManager->GetTaskGroup(name);
        if (!group) {
            m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "SKARN Unable to find task group \"%s\"!\n", name);
            delete b;
            *block = nullptr;
            return;
        }
        CSequence *body = GetTaskSequence(group);
        if (!body) {
            m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "SKARN Unable to find task 'group' sequence!\n");
            delete b;
            *block = nullptr;
            return;
        }
        Retain(b, m_curSequence);
        // The return is set at each start, since the body goes back to whichever scope started the
        // group. It must be taken before m_curSequence becomes the body.
        body->SetReturn(m_curSequence);
        m_curSequence = body;
        // The m_parent links form a stack of started groups; the end of a body marks the top group
        // as ended and makes its parent current again.
        group->m_parent = m_curGroup;
        m_curGroup = group;
        m_taskManager->MarkTask(group->GetGUID(), TASKMARK_START);
        *block = PopNext();
        return;
    }
    if (b->GetBlockID() != BLOCK_END || !m_curSequence || !m_curSequence->HasFlag(SEQFLAG_TASK)) return;
    CSequence *task = m_curSequence;
    Retain(b, task);
    if (m_curGroup) {
        m_taskManager->MarkTask(m_curGroup->GetGUID(), TASKMARK_END);
        m_curGroup = m_curGroup->m_parent;
    }
    *block = ReturnWalk(task);
    // Cleared only now, because ReturnWalk has just followed this link. Until the next start the
    // body leads nowhere.
    task->SetReturn(nullptr);
}

void CSequencer::CheckAffect(CBlock **block) {
    CBlock *b = *block;
    if (b->GetBlockID() == BLOCK_AFFECT) {
        skarnArg_s arg;
        const char *name = "";
        CSequencer *target = nullptr;
        int extra = 0;
        // A target that cannot be had at all is skipped like one that is not
        // found: the entity goes on with its next command.
        AffectTarget(b, &arg, &name, &target, &extra, true);
        int mode = 0, id = -1;
        // Mode and scope id follow the target, whose length varies. A target of one member puts
        // them at 1 and 2; one of three members gives extra 2 and puts them at 3 and 4.
        MemberID(b, 1 + extra, &mode);
        MemberID(b, 2 + extra, &id);
        // The target can be this same sequencer, whose current scope Affect changes, so the block
        // is put back first.
        Retain(b, m_curSequence);
        if (!target) {
            *block = PopNext();
            return;
        }
        target->Affect(id, mode);
        CBlock *next = PopNext();
        // This entity's next command is popped and prepared before the target's tasks are updated.
        // Calling Prep directly keeps the budget that is already open.
        Prep(&next);
        int number = target->GetOwnerID();
        if (CTaskManager *taskManager = SKARN_TaskManager(number)) taskManager->Update();
        // Already prepared; the loop in Prep passes a command through.
        *block = next;
        return;
    }
    if (b->GetBlockID() != BLOCK_END || !m_curSequence || !m_curSequence->HasFlag(SEQFLAG_AFFECT)) return;
    CSequence *affect = m_curSequence;
    Retain(b, affect);
    *block = ReturnWalk(affect);
}

int CSequencer::Affect(int id, int type) {
    CSequence *sequence = GetSequence(id);
    if (!sequence) return 1;
    switch (type) {
    case AFFECT_INSERT:
        // Queued commands go back into the current scope before it becomes the return, so they run
        // once the inserted scope has ended. A flush instead clears the return, leaving nothing to
        // go back to.
        Recall();
        sequence->SetReturn(m_curSequence);
        break;
    case AFFECT_FLUSH: Flush(sequence); break;
    default: m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "unknown affect type found"); return 0;
    }
    // Pending shields a scope from being flushed while it waits to be started. From here on, a
    // flush for another owner can remove it.
    sequence->RemoveFlag(SEQFLAG_PENDING, true);
    m_curSequence = sequence;
    CBlock *block = PopNext();
    PREP_ENTRY();
    Prep(&block);
    if (block) m_taskManager->SetCommand(block, PUSH_AT_BACK);
    return 0;
}

int CSequencer::Flush(CSequence *owner) {
    if (!owner) return 1;
    // Recalled first, so that queued commands lie in the current scope and share its fate if it is
    // removed below.
    Recall();
    std::set<CSequence *> removed;
    for (auto it = m_sequences.begin(); it != m_sequences.end();) {
        CSequence *s = *it;
        // Besides the owner and its children, scopes still waiting to be started and task group
        // bodies are kept, since a later affect or do block looks them up again.
        if (s == owner || owner->HasChild(s) || s->HasFlag(SEQFLAG_PENDING) || s->HasFlag(SEQFLAG_TASK)) {
            ++it;
            continue;
        }
        // Children may outlive this scope, so their links to it are cut before it is deleted; the
        // current scope is reset for the same reason.
        RemoveSequence(s);
        if (m_curSequence == s) m_curSequence = nullptr;
        // Kept for its address alone: the loop below compares return links with it and never reads
        // the deleted scope.
        removed.insert(s);
        m_owner->DeleteSequence(s);
        it = m_sequences.erase(it);
    }
    // No kept scope may go on into a removed one.
    for (CSequence *s : m_sequences)
        if (removed.count(s->GetReturn())) s->SetReturn(nullptr);
    owner->SetParent(nullptr);
    owner->SetReturn(nullptr);
    return 0;
}

// Each block goes to the back in turn, so the one recalled last is the first to run again. Without
// a current scope the recalled blocks are destroyed.
int CSequencer::Recall() {
    while (CBlock *block = m_taskManager->RecallTask()) TakeBack(block);
    return 1;
}

int CSequencer::Interrupt() {
    CBlock *block = m_taskManager->GetCurrentTask();
    if (!block) return 1;
    TakeBack(block);
    return 0;
}

void CSequencer::GiveBack(CBlock *block) { Retain(block, m_curSequence); }

int CSequencer::Prime(CTaskManager *taskManager, CBlock *block) {
    PREP_ENTRY();
    // Prep may swap the block for a later one or for null, so only what it leaves is queued.
    Prep(&block);
    if (block) taskManager->SetCommand(block, PUSH_AT_BACK);
    return 0;
}

int CSequencer::Callback(CTaskManager *taskManager, CBlock *block, int returnCode) {
    if (returnCode) {
        m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "command could not be called back\n");
        return 1;
    }
    if (!m_curSequence) {
        delete block;
        return 0;
    }
    // Retaining comes before the count below: a retained command keeps its scope from being empty,
    // so only a used-up scope moves on to its return. That is a single step, unlike ReturnWalk.
    Retain(block, m_curSequence);
    if (m_curSequence->GetNumCommands() == 0) {
        if (!m_curSequence->GetReturn()) return 0;
        m_curSequence = m_curSequence->GetReturn();
    }
    CBlock *next = PopNext();
    PREP_ENTRY();
    Prep(&next);
    if (next) taskManager->SetCommand(next, PUSH_AT_FRONT);
    return 0;
}

// ---- conditions ----

int CSequencer::EvaluateOperand(CBlock *block, int *index, int *type, skarnArg_s *text) {
    const CBlockMember *m = block->GetMember(*index);
    // Starts empty, so a get of a type not handled below succeeds with an empty text.
    text->text[0] = 0;
    const int id = m ? m->GetID() : -1;
    auto numberAt = [&](int i, float *out) {
        const CBlockMember *n = block->GetMember(i);
        return n && n->GetFloat(out);
    };
    switch (id) {
    case MEMBER_CHAR:
    case MEMBER_STRING:
    case MEMBER_IDENTIFIER:
        *type = id;
        K_strncpyz(text->text, m->GetText(), (int)sizeof(text->text));
        (*index)++;
        return 1;
    case MEMBER_FLOAT: {
        float f;
        if (!m->GetFloat(&f)) break;
        *type = MEMBER_FLOAT;
        // Numbers are compared as text with three decimals, so 0.5 becomes "0.500"; an integer get
        // is cut to a whole number instead, 3.7 becoming "3".
        Com_sprintf(text->text, SKARN_CONVERT_MAX, "%.3f", f);
        (*index)++;
        return 1;
    }
    case MEMBER_VECTOR: {
        vec3_t v;
        if (!numberAt(*index + 1, &v[0]) || !numberAt(*index + 2, &v[1]) || !numberAt(*index + 3, &v[2])) break;
        *type = MEMBER_VECTOR;
        Com_sprintf(text->text, SKARN_CONVERT_MAX, "%.3f %.3f %.3f", v[0], v[1], v[2]);
        *index += 4;
        return 1;
    }
    case MEMBER_GET: {
        float wantF;
        const CBlockMember *name = block->GetMember(*index + 2);
        if (!numberAt(*index + 1, &wantF) || !name) break;
        *index += 3;
        const int want = (int)wantF;
        *type = want;
        if (want == MEMBER_INT || want == MEMBER_FLOAT) {
            float f = 0;
            if (!m_ie->I_GetFloat(m_ownerID, want, name->GetText(), &f)) return 0;
            if (want == MEMBER_INT) Com_sprintf(text->text, SKARN_CONVERT_MAX, "%d", (int)f);
            else Com_sprintf(text->text, SKARN_CONVERT_MAX, "%.3f", f);
        } else if (want == MEMBER_VECTOR) {
            vec3_t v = {0, 0, 0};
            if (!m_ie->I_GetVector(m_ownerID, want, name->GetText(), v)) return 0;
            Com_sprintf(text->text, SKARN_CONVERT_MAX, "%.3f %.3f %.3f", v[0], v[1], v[2]);
        } else if (want == MEMBER_STRING) {
            char *answer = nullptr;
            if (!m_ie->I_GetString(m_ownerID, want, name->GetText(), &answer)) return 0;
            // Copied: the next lookup reuses the shared block.
            K_strncpyz(text->text, answer ? answer : "", (int)sizeof(text->text));
        }
        return 1;
    }
    case MEMBER_RANDOM: {
        float lo, hi;
        if (!numberAt(*index + 1, &lo) || !numberAt(*index + 2, &hi)) break;
        *index += 3;
        *type = MEMBER_FLOAT;
        Com_sprintf(text->text, SKARN_CONVERT_MAX, "%.3f", m_ie->I_Random(lo, hi));
        return 1;
    }
    case MEMBER_TAG: {
        const CBlockMember *name = block->GetMember(*index + 1);
        float lookup;
        if (!name || !numberAt(*index + 2, &lookup)) break;
        *index += 3;
        vec3_t v = {0, 0, 0};
        if (!m_ie->I_GetTag(m_ownerID, name->GetText(), (int)lookup, v)) {
            m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "Unable to find tag \"%s\"!\n", name->GetText());
            return 0;
        }
        *type = MEMBER_VECTOR;
        Com_sprintf(text->text, SKARN_CONVERT_MAX, "%.3f %.3f %.3f", v[0], v[1], v[2]);
        return 1;
    }
    }
    m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "Invalid parameter type on conditional");
    return 0;
}

int CSequencer::EvaluateConditional(CBlock *block) {
    skarnArg_s text1, text2;
    int index = 0, type1 = 0, type2 = 0;
    if (!EvaluateOperand(block, &index, &type1, &text1)) return 0;
    // The first operand has moved index on to the operator. After a literal vector in members 0 to
    // 3 the operator is member 4 and the second operand starts at 5.
    const CBlockMember *op = block->GetMember(index);
    const int opType = op ? op->GetID() : -1;
    // This range test needs the operator ids to be consecutive, from MEMBER_GREATER to
    // MEMBER_NOT_EQUAL; an operator added outside that range would be refused.
    if (opType < MEMBER_GREATER || opType > MEMBER_NOT_EQUAL) {
        m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "Invalid operator type found on conditional!\n");
        return 0;
    }
    index++;
    if (!EvaluateOperand(block, &index, &type2, &text2)) return 0;
    return m_ie->I_Evaluate(type1, text1.text, type2, text2.text, opType);
}
