// Sequencer: parsing a compiled script into scopes.
#include "scripting/Sequencer.h"

#include "common/common.h"
#include "scripting/Instance.h"
#include "scripting/Interface.h"
#include "scripting/TaskManager.h"
#include "scripting/skarn.h"
#include "scripting/skarn_core.h"
#include "scripting/skarn_local.h"

#include <algorithm>

namespace {

// Blocks one run may parse, nested run scripts included: scripts that run
// each other several times over would otherwise multiply without bound.
const int kMaxParseBlocks = 1 << 16;
// Reset only by Run, so nested bodies and run scripts all draw on the same allowance.
int s_parseBlocks;

}  // namespace

CSequencer::CSequencer()
    : m_owner(nullptr), m_ownerID(-1), m_taskManager(nullptr), m_ie(nullptr), m_numCommands(0),
      m_curSequence(nullptr), m_curGroup(nullptr), m_curStream(nullptr), m_elseValid(0), m_elseOwner(nullptr),
      m_prepBudget(0), m_prepDepth(0) {}

CSequencer *CSequencer::Create() { return new CSequencer(); }

CSequencer::~CSequencer() { Free(); }

void *CSequencer::operator new(size_t size) { return Z_Malloc((int)size, TAG_SKARN2, ktrue, 4); }

void CSequencer::operator delete(void *ptr) { Z_Free(ptr); }

// Must come before Run or any adding of scopes, which use these pointers unchecked. The sequencer
// only borrows them.
int CSequencer::Init(int ownerID, interface_export_s *ie, CTaskManager *taskManager, SKARN_Instance *instance) {
    m_ownerID = ownerID;
    m_ie = ie;
    m_taskManager = taskManager;
    m_owner = instance;
    return 0;
}

// The instance destroys the scopes, together with the blocks they hold; the maps and current
// pointers are reset afterwards so that none leads to a destroyed scope. The sequencer can be used
// again after this.
int CSequencer::Free() {
    for (CSequence *sequence : m_sequences) m_owner->DeleteSequence(sequence);
    m_sequences.clear();
    m_taskSequences.clear();
    m_numCommands = 0;
    m_curSequence = nullptr;
    m_curGroup = nullptr;
    m_curStream = nullptr;
    m_elseValid = 0;
    m_elseOwner = nullptr;
    while (!m_streamsCreated.empty()) DeleteStream(m_streamsCreated.back());
    return 0;
}

// Searches only this sequencer's scopes, so an ID that belongs to another entity's sequencer
// answers null.
CSequence *CSequencer::GetSequence(int id) const {
    for (CSequence *sequence : m_sequences)
        if (sequence->GetID() == id) return sequence;
    return nullptr;
}

bstream_s *CSequencer::AddStream(const byte *image) {
    // The record links to the stream current now. This chain leads back to the enclosing script
    // and is what ParseRun walks to find a script that runs itself. The new stream becomes current
    // only in Route.
    bstream_s *bstream = new bstream_s{new CBlockStream(), m_curStream, image};
    m_streamsCreated.push_back(bstream);
    return bstream;
}

void CSequencer::DeleteStream(bstream_s *bstream) {
    // Taking the record off the list is also what lets the loop in Free come to an end.
    m_streamsCreated.erase(std::remove(m_streamsCreated.begin(), m_streamsCreated.end(), bstream),
                           m_streamsCreated.end());
    bstream->stream->Free();
    delete bstream->stream;
    delete bstream;
}

CSequence *CSequencer::AddSequence() {
    CSequence *sequence = m_owner->GetSequence();
    m_sequences.push_back(sequence);
    sequence->SetFlag(SEQFLAG_PENDING);
    return sequence;
}

// The parent also lists the new scope among its children: a parent link the
// parent did not know of would outlive the parent, which orphans only the
// children it lists when it is destroyed.
CSequence *CSequencer::AddSequence(CSequence *parent, CSequence *returnSequence, int flags) {
    CSequence *sequence = m_owner->GetSequence();
    m_sequences.push_back(sequence);
    sequence->SetFlag(flags);
    // SetParent adds the parent's RETAIN and PENDING to the flags just set, so a scope can end up
    // with more flags than were passed.
    sequence->SetParent(parent);
    sequence->SetReturn(returnSequence);
    if (parent) parent->AddChild(sequence);
    return sequence;
}

// The current scope becomes both parent and return, so the END of the new scope brings the parse
// back to where it was opened.
CSequence *CSequencer::AddScope(int flags) { return AddSequence(m_curSequence, m_curSequence, flags); }

CSequence *CSequencer::GetTaskSequence(CTaskGroup *group) const {
    auto it = m_taskSequences.find(group);
    return it == m_taskSequences.end() ? nullptr : it->second;
}

int CSequencer::AddTaskSequence(CSequence *sequence, CTaskGroup *group) {
    m_taskSequences[group] = sequence;
    return 0;
}

// Cuts the children's links to this scope but neither destroys anything nor takes them off its
// list, so the count read at the start stays right throughout the loop.
int CSequencer::RemoveSequence(CSequence *sequence) {
    if (!sequence) return 1;
    for (int i = 0, n = sequence->GetNumChildren(); i < n; i++) {
        CSequence *child = sequence->GetChildByIndex(i);
        if (!child) {
            m_ie->I_DPrintf(PRINT_LEVEL_WARNING, "Unable to find child sequence on RemoveSequence call!\n");
            continue;
        }
        child->SetParent(nullptr);
        child->SetReturn(nullptr);
    }
    return 0;
}

// Answers 0 for success, the opposite of CSequence::PushCommand. On 1 the caller still owns the
// block. The count covers all scopes of this sequencer, not just the current one.
int CSequencer::PushCommand(CBlock *block, int position) {
    if (!m_curSequence || !m_curSequence->PushCommand(block, position)) return 1;
    m_numCommands++;
    return 0;
}

CBlock *CSequencer::PopCommand(int position) {
    CBlock *block = m_curSequence ? m_curSequence->PopCommand(position) : nullptr;
    if (block) m_numCommands--;
    return block;
}

// Takes over the block, destroying it when there is no scope. Parsing pushes at the front and
// running takes from the back: blocks A, B, C are stored as C, B, A, and POP_FROM_BACK yields A
// first.
void CSequencer::PushFront(CSequence *sequence, CBlock *block) {
    if (!sequence) {
        delete block;
        return;
    }
    sequence->PushCommand(block, PUSH_AT_FRONT);
    m_numCommands++;
}

int CSequencer::Run(const byte *image, int length) {
    // The else state belongs to one parse: an if block remembered from an
    // earlier run may have been destroyed since.
    m_elseValid = 0;
    m_elseOwner = nullptr;
    s_parseBlocks = 0;
    // Comes before the state is saved below, so a failed run goes back to the state after the
    // recall.
    Recall();
    CSequence *savedSequence = m_curSequence;
    bstream_s *savedStream = m_curStream;
    CTaskGroup *savedGroup = m_curGroup;
    bstream_s *bstream = AddStream(image);
    if (!bstream->stream->Open(image, length)) {
        m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "invalid stream");
        DeleteStream(bstream);
        return 1;
    }
    // The script's top scope has no parent, so it inherits no flags, but it returns to the scope
    // that was current when the script was started.
    CSequence *sequence = AddSequence(nullptr, m_curSequence, 0);
    if (Route(sequence, bstream, 0) == 0) return 0;
    // Nothing of a failed run is queued or becomes current; its scopes stay
    // listed until the entity is freed or flushed.
    m_curSequence = savedSequence;
    m_curStream = savedStream;
    m_curGroup = savedGroup;
    m_elseValid = 0;
    m_elseOwner = nullptr;
    return 1;
}

// Fills one scope with blocks until its END or the end of the image; 0, or 1 when the script is
// refused. Each nested body is a recursive call on the same stream, so the caller goes on with the
// block after that body's END. A failure passes up through all levels to Run, which restores the
// current pointers.
int CSequencer::Route(CSequence *sequence, bstream_s *bstream, int depth) {
    if (depth > SKARN_MAX_PARSE_DEPTH) {
        m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "script scopes nested too deep\n");
        return 1;
    }
    m_curStream = bstream;
    m_curSequence = sequence;
    CBlockStream *stream = bstream->stream;
    while (stream->BlockAvailable()) {
        // The count goes up before the test, so 65536 blocks pass and the next one is refused.
        if (++s_parseBlocks > kMaxParseBlocks) {
            m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "script too long: more than %d blocks to parse\n", kMaxParseBlocks);
            return 1;
        }
        CBlock *block = new CBlock();
        stream->ReadBlock(block);  // an unreadable block keeps ID 0, refused below
        // ParseIf sets 2. The block right after the if body lowers it to 1, so an else there is
        // accepted; with any other block there, the one after it brings the count to 0 and the if
        // is forgotten.
        if (m_elseValid > 0 && --m_elseValid == 0) m_elseOwner = nullptr;
        const int id = block->GetBlockID();
        if (SKARN_IsCommand(id) || id == BLOCK_FLUSH || id == BLOCK_DO) {
            PushFront(m_curSequence, block);
            continue;
        }
        switch (id) {
        case BLOCK_AFFECT:
            // Each Parse method takes over the block: it ends up in a scope or is deleted, on
            // failure too. Route must not touch it afterwards.
            if (ParseAffect(block, bstream, depth)) return 1;
            break;
        case BLOCK_END: {
            CSequence *scope = m_curSequence;
            // The top of a script has no closing block: an END there would
            // end the parse with nothing queued.
            if (depth == 0) {
                m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "'end' without an open scope\n");
                delete block;
                return 1;
            }
            // The END is kept as the scope's last command, so running also meets the end of the
            // body.
            PushFront(scope, block);
            if (scope && scope->HasFlag(SEQFLAG_RUN | SEQFLAG_AFFECT)) m_curStream = bstream->last;
            // A task body shares its enclosing parse's stream, which stays
            // current.
            if (scope && scope->HasFlag(SEQFLAG_TASK) && m_curGroup) m_curGroup = m_curGroup->m_parent;
            // The return scope becomes current and only this level of the recursion ends; the
            // enclosing Route carries on reading.
            m_curSequence = scope ? scope->GetReturn() : nullptr;
            return 0;
        }
        case BLOCK_LOOP:
            if (ParseLoop(block, bstream, depth)) return 1;
            break;
        case BLOCK_RUN:
            if (ParseRun(block, depth)) return 1;
            break;
        case BLOCK_IF:
            if (ParseIf(block, bstream, depth)) return 1;
            break;
        case BLOCK_ELSE:
            if (m_elseValid > 0) {
                if (ParseElse(block, bstream, depth)) return 1;
            } else {
                m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "Invalid 'else' found!\n");
                delete block;
                return 1;
            }
            break;
        case BLOCK_TASK:
            if (ParseTask(block, bstream, depth)) return 1;
            break;
        default:
            m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "'%d' : invalid block ID", id);
            delete block;
            return 1;
        }
    }
    // The end of a run script: it has no closing block of its own.
    if (m_curSequence && m_curSequence->HasFlag(SEQFLAG_RUN)) {
        CBlock *end = new CBlock();
        end->Create(BLOCK_END);
        PushFront(m_curSequence, end);
        return 0;
    }
    // A nested body that the image ends inside: only the outermost parse of
    // a stream may end it, so the script is refused here.
    if (depth > 0) {
        m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "script ends inside a nested scope\n");
        return 1;
    }
    if (m_numCommands > 0) {
        // The back of the list is the script's first block. It is taken from the scope directly,
        // so the sequencer's own count has to be lowered by hand before Prime receives the block.
        // An empty script primes nothing.
        CBlock *first = m_curSequence ? m_curSequence->PopCommand(POP_FROM_BACK) : nullptr;
        if (first) {
            m_numCommands--;
            Prime(m_taskManager, first);
        }
    }
    // Read before the record is deleted on the next line.
    m_curStream = bstream->last;
    DeleteStream(bstream);
    return 0;
}

int CSequencer::ParseIf(CBlock *block, bstream_s *bstream, int depth) {
    CSequence *sequence = AddScope(SEQFLAG_CONDITIONAL);
    // The if block carries the ID of its arm, which is how the scope is found again. The block
    // must be pushed before Route, which makes the arm the current scope.
    block->Write(MEMBER_FLOAT, (float)sequence->GetID());
    PushFront(m_curSequence, block);
    if (Route(sequence, bstream, depth + 1)) return 1;
    // Set only after the body is parsed, since the blocks in the body run the same countdown and
    // an inner if would replace the owner.
    m_elseValid = 2;
    m_elseOwner = block;
    return 0;
}

int CSequencer::ParseElse(CBlock *block, bstream_s *bstream, int depth) {
    // An else leaves no command of its own: the if block holds both IDs. With arms 4 and 5, it
    // gets 4 from ParseIf and 5 here, and the flag tells that the second is there.
    delete block;
    if (!m_elseOwner) {
        m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "Invalid 'else' found!\n");
        return 1;
    }
    CSequence *sequence = AddScope(SEQFLAG_CONDITIONAL);
    // Must happen before Route, because the first block of the else body brings the countdown to 0
    // and clears m_elseOwner.
    m_elseOwner->Write(MEMBER_FLOAT, (float)sequence->GetID());
    m_elseOwner->SetFlag(BLOCK_FLAG_HAS_ELSE);
    if (Route(sequence, bstream, depth + 1)) return 1;
    m_elseValid = 0;
    m_elseOwner = nullptr;
    return 0;
}

int CSequencer::ParseLoop(CBlock *block, bstream_s *bstream, int depth) {
    CSequence *sequence = AddScope(SEQFLAG_LOOP | SEQFLAG_RETAIN);
    const CBlockMember *count = block->GetMember(0);
    float value;
    // The random form has its bounds in members 1 and 2. The number is drawn once, while parsing,
    // and cut to a whole one: a draw of 4.6 gives 4 passes. If a bound cannot be read, the default
    // of one pass stays.
    if (count && count->GetID() == MEMBER_RANDOM) {
        float lo, hi;
        if (block->GetMember(1) && block->GetMember(1)->GetFloat(&lo) && block->GetMember(2) &&
            block->GetMember(2)->GetFloat(&hi))
            sequence->SetIterations((int)m_ie->I_Random(lo, hi));
    } else if (count && count->GetFloat(&value)) {
        sequence->SetIterations((int)value);
    }
    // The scope's ID is written after the count has been read, and the block goes to the enclosing
    // scope before Route changes the current one.
    block->Write(MEMBER_FLOAT, (float)sequence->GetID());
    PushFront(m_curSequence, block);
    return Route(sequence, bstream, depth + 1) ? 1 : 0;
}

// The task block does not become a command. Its body is reached through the group instead, by way
// of GetTaskSequence.
int CSequencer::ParseTask(CBlock *block, bstream_s *bstream, int depth) {
    const CBlockMember *name = block->GetMember(0);
    CTaskGroup *group = m_taskManager->AddTaskGroup(name ? name->GetText() : "");
    if (!group) {
        m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "error : unable to allocate a new task group");
        delete block;
        return 1;
    }
    CSequence *sequence = AddScope(SEQFLAG_TASK | SEQFLAG_RETAIN);
    // Groups nest like scopes: the enclosing group is remembered here and becomes current again at
    // this body's END.
    group->m_parent = m_curGroup;
    m_curGroup = group;
    AddTaskSequence(sequence, group);
    delete block;
    return Route(sequence, bstream, depth + 1) ? 1 : 0;
}

int CSequencer::ParseRun(CBlock *block, int depth) {
    const CBlockMember *member = block->GetMember(0);
    const char *name = member ? member->GetText() : "";
    char stripped[256];
    // The name is looked up without its extension, so "door.txt" and "door" load the same script.
    COM_StripExtension(name, stripped, (int)sizeof(stripped));
    void *image = nullptr;
    int length = m_ie->I_LoadFile(stripped, &image);
    if (length <= 0 || !image) {
        m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "'%s' : could not open file\n", name);
        delete block;
        return 1;
    }
    // A script that runs itself, directly or through others, would be
    // parsed again inside itself for ever.
    for (bstream_s *open = m_curStream; open; open = open->last) {
        // Compares images, not names, so a script reached under two spellings is still recognised.
        // Only scripts open at the moment count: running one script twice in a row is allowed.
        if (open->image == (const byte *)image) {
            m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "'%s' : script runs itself\n", name);
            delete block;
            return 1;
        }
    }
    bstream_s *enclosing = m_curStream;
    bstream_s *bstream = AddStream((const byte *)image);
    if (!bstream->stream->Open((const byte *)image, length)) {
        m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "invalid stream");
        DeleteStream(bstream);
        delete block;
        return 1;
    }
    CSequence *sequence = AddScope(SEQFLAG_RUN | SEQFLAG_PENDING);
    // Unlike an if or loop block, this one is not in any scope yet, so a failure has to delete it
    // here.
    if (Route(sequence, bstream, depth + 1)) {
        delete block;
        return 1;
    }
    m_curStream = enclosing;
    // Has to come before the push: a script that ends without an END leaves its own scope current,
    // and the run command would land inside the body it starts.
    m_curSequence = sequence->GetReturn();
    block->Write(MEMBER_FLOAT, (float)sequence->GetID());
    PushFront(m_curSequence, block);
    return 0;
}

// Finds the entity an affect names, either literally or through a get of a string. False means the
// name could not be read at all; true with a null target means the entity was not found or has no
// sequencer. In the get form, extra is 2, for the two members used beyond the first.
bool CSequencer::AffectTarget(CBlock *block, skarnArg_s *arg, const char **name, CSequencer **target, int *extra,
                              bool runTime) {
    *target = nullptr;
    *extra = 0;
    const CBlockMember *member = block->GetMember(0);
    int type = member ? member->GetID() : -1;
    sharedEntity_s *ent = nullptr;
    if (type == MEMBER_CHAR || type == MEMBER_STRING || type == MEMBER_IDENTIFIER) {
        *name = member->GetText();
        ent = m_ie->I_GetEntityByName(*name);
    } else if (type == MEMBER_GET) {
        float want;
        const CBlockMember *typeMember = block->GetMember(1), *nameMember = block->GetMember(2);
        if (!typeMember || !typeMember->GetFloat(&want) || (int)want != MEMBER_STRING || !nameMember) {
            m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "Invalid parameter type on affect _1");
            return false;
        }
        char *answer = nullptr;
        if (!m_ie->I_GetString(m_ownerID, MEMBER_STRING, nameMember->GetText(), &answer)) return false;
        // Copied because the answer holds only until the next game-facing callback, and the entity
        // lookup below is one. The name then points into arg, so arg must live as long as the name
        // is used.
        K_strncpyz(arg->text, answer ? answer : "", (int)sizeof(arg->text));
        *name = arg->text;
        *extra = 2;
        ent = m_ie->I_GetEntityByName(*name);
    } else {
        m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "Invalid parameter type on affect _2");
        return false;
    }
    if (ent && ent->s.number >= 0 && ent->s.number < MAX_GENTITIES) *target = SKARN_Sequencer(ent->s.number);
    // While parsing, every unusable target is reported. At run time an entity that exists but has
    // no sequencer passes without a message.
    if (!*target && (!ent || !runTime))
        m_ie->I_DPrintf(PRINT_LEVEL_WARNING, "'%s' : invalid affect() target\n", *name);
    return true;
}

// A target that cannot be used or found: the body is parsed into a scratch
// scope and destroyed again, so none of it reaches the enclosing scope.
int CSequencer::ParseAffect(CBlock *block, bstream_s *bstream, int depth) {
    skarnArg_s arg;
    const char *name = "";
    CSequencer *target;
    int extra;
    if (AffectTarget(block, &arg, &name, &target, &extra, false) && target) {
        CSequence *current = m_curSequence;
        int id = 0;
        // The target's sequencer parses the body and keeps it, while this one keeps only the
        // command with the scope's ID. RETAIN is handed over explicitly because the new scope has
        // no parent to inherit it from.
        if (target->AddAffect(bstream, current && current->HasFlag(SEQFLAG_RETAIN), &id, depth + 1)) {
            delete block;
            return 1;
        }
        block->Write(MEMBER_FLOAT, (float)id);
        PushFront(m_curSequence, block);
        return 0;
    }
    CSequence *saved = m_curSequence;
    CSequence *scratch = m_owner->GetSequence();
    // The body has to be parsed even though it is thrown away, so that the stream moves past its
    // END and the caller goes on with the right block.
    int failed = Route(scratch, bstream, depth + 1);
    m_curStream = bstream;
    Recall();
    DestroySequence(scratch);
    m_curSequence = saved;
    // The remembered if may have been a block of the scratch scope, destroyed just above.
    m_elseValid = 0;
    m_elseOwner = nullptr;
    delete block;
    return failed ? 1 : 0;
}

// Runs on the target's sequencer, so the current scope and stream saved here are the target's, not
// the caller's.
int CSequencer::AddAffect(bstream_s *bstream, int retain, int *id, int depth) {
    CSequence *savedSequence = m_curSequence;
    bstream_s *savedStream = m_curStream;
    CSequence *sequence =
        AddSequence(nullptr, m_curSequence, SEQFLAG_PENDING | SEQFLAG_AFFECT | (retain ? SEQFLAG_RETAIN : 0));
    // A record for this parse only: it shares the caller's stream, which is
    // the caller's to delete.
    bstream_s occasion = {bstream->stream, m_curStream, bstream->image};
    int failed = Route(sequence, &occasion, depth);
    if (failed) {
        m_curSequence = savedSequence;
        m_curStream = savedStream;
        return 1;
    }
    // The current stream must not go on pointing at the local record, which ends with this call.
    m_curStream = savedStream;
    *id = sequence->GetID();
    // The return was needed only while parsing, where END used it to make the target's former
    // scope current again.
    sequence->SetReturn(nullptr);
    return 0;
}

// Destroys the scope with everything below it; 1 for null.
int CSequencer::DestroySequence(CSequence *sequence) {
    if (!sequence) return 1;
    m_sequences.remove(sequence);
    // Drops the task groups' entries for this scope, so that GetTaskSequence cannot answer a
    // destroyed one.
    for (auto it = m_taskSequences.begin(); it != m_taskSequences.end();)
        it = it->second == sequence ? m_taskSequences.erase(it) : std::next(it);
    if (sequence->GetParent()) sequence->GetParent()->RemoveChild(sequence);
    while (sequence->GetNumChildren() > 0) {
        CSequence *child = sequence->GetChildByIndex(sequence->GetNumChildren() - 1);
        // Taking the child off the list first makes every pass shorten it, which ends the loop.
        sequence->RemoveChild(child);
        DestroySequence(child);
    }
    // Each level of the recursion makes this test, so the current scope is also forgotten when it
    // lies deeper in the tree.
    if (m_curSequence == sequence) m_curSequence = nullptr;
    m_owner->DeleteSequence(sequence);
    return 0;
}
