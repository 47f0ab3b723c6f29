// Script scopes.
#include "scripting/Sequence.h"

#include "common/common.h"

// One pass is the default, which a loop keeps when its count cannot be read.
CSequence::CSequence()
    : m_owner(nullptr), m_parent(nullptr), m_return(nullptr), m_flags(0), m_iterations(1), m_id(0),
      m_numCommands(0) {}

CSequence *CSequence::Create() { return new CSequence(); }

CSequence::~CSequence() { Delete(); }

void *CSequence::operator new(size_t size) { return Z_Malloc((int)size, TAG_SKARN3, ktrue, 4); }

void CSequence::operator delete(void *ptr) { Z_Free(ptr); }

// Also run by the destructor; a second call finds no parent and empty lists. Children are only cut
// loose, so whoever lists them must still destroy them.
void CSequence::Delete() {
    if (m_parent) {
        m_parent->RemoveChild(this);
        m_parent = nullptr;
    }
    for (CSequence *child : m_children) child->m_parent = nullptr;
    m_children.clear();
    for (CBlock *block : m_commands) delete block;
    m_commands.clear();
}

// Sets only the parent's side of the link; the child's side needs SetParent.
// CSequencer::AddSequence does both.
void CSequence::AddChild(CSequence *child) {
    if (child) m_children.push_back(child);
}

void CSequence::RemoveChild(CSequence *child) {
    if (child) m_children.remove(child);
}

// Searches depth first through all levels; a scope does not count as its own child.
int CSequence::HasChild(const CSequence *sequence) const {
    for (const CSequence *child : m_children)
        if (child == sequence || child->HasChild(sequence)) return 1;
    return 0;
}

CSequence *CSequence::GetChildByIndex(int index) const {
    if (index < 0 || index >= (int)m_children.size()) return nullptr;
    auto it = m_children.begin();
    std::advance(it, index);
    return *it;
}

// Flags are copied once, when the link is made: an if arm inside a loop body gets RETAIN here, but
// a flag the parent gains later does not reach it. A null parent removes no flags.
void CSequence::SetParent(CSequence *parent) {
    m_parent = parent;
    if (!parent) return;
    if (parent->HasFlag(SEQFLAG_RETAIN)) SetFlag(SEQFLAG_RETAIN);
    if (parent->HasFlag(SEQFLAG_PENDING)) SetFlag(SEQFLAG_PENDING);
}

// On 0 the block still belongs to the caller, and the count is unchanged.
int CSequence::PushCommand(CBlock *block, int position) {
    if (position == PUSH_AT_FRONT) m_commands.push_front(block);
    else if (position == PUSH_AT_BACK) m_commands.push_back(block);
    else return 0;
    m_numCommands++;
    return 1;
}

CBlock *CSequence::PopCommand(int position) {
    if (m_commands.empty()) return nullptr;
    CBlock *block;
    if (position == POP_FROM_FRONT) {
        block = m_commands.front();
        m_commands.pop_front();
    } else if (position == POP_FROM_BACK) {
        block = m_commands.back();
        m_commands.pop_back();
    } else {
        return nullptr;
    }
    m_numCommands--;
    return block;
}

// The recursive form clears the bits in the whole tree below, never in the parent.
void CSequence::RemoveFlag(int bits, bool recursive) {
    m_flags &= ~bits;
    if (!recursive) return;
    for (CSequence *child : m_children) child->RemoveFlag(bits, true);
}
