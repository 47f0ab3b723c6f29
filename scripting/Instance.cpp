// The scripting instance.
#include "scripting/Instance.h"

#include "common/common.h"
#include "scripting/Sequence.h"
#include "scripting/Sequencer.h"
#include "scripting/TaskManager.h"
#include "scripting/skarn.h"
#include "scripting/skarn_core.h"
#include "scripting/skarn_local.h"

#include <cstring>
#include <vector>

namespace {

// Packs a chunk name into one integer. The array reference of size 5 admits only four characters
// plus the NUL, so a name of another length does not compile. The unsigned char casts keep a
// character above 127 from spreading its sign into the higher bytes.
constexpr unsigned int Tag(const char (&name)[5]) {
    return (unsigned int)(unsigned char)name[0] << 24 | (unsigned int)(unsigned char)name[1] << 16 |
           (unsigned int)(unsigned char)name[2] << 8 | (unsigned int)(unsigned char)name[3];
}
static_assert(Tag("SKAR") == 0x534B4152u, "first character in the top byte");

// A named object because the save callback takes an address. Load compares it exactly, which works
// since the double is stored as raw bytes.
const double kSaveVersion = SKARN_SAVE_VERSION;

}  // namespace

// Clears the entity tables so that no entity number still points at a sequencer from before this
// instance. The caller ends the instance with Delete.
SKARN_Instance *SKARN_Instance::Create(interface_export_s *ie) {
    SKARN_Instance *instance = new SKARN_Instance(ie);
    SKARN_ClearEntityTables();
    Com_OPrintf("SKARN Instance successfully created\n");
    return instance;
}

SKARN_Instance::~SKARN_Instance() { Free(); }

// Builds a sequencer and its task manager as a pair and links each to the other. The list entry
// lets Free find the pair later; the entity tables are not filled here, SKARN_InitEnt does that
// for a live entity.
CSequencer *SKARN_Instance::GetSequencer(int entID) {
    CSequencer *sequencer = CSequencer::Create();
    CTaskManager *taskManager = CTaskManager::Create();
    sequencer->Init(entID, m_ie, taskManager, this);
    taskManager->Init(sequencer);
    m_sequencers.push_back(sequencer);
    return sequencer;
}

// Recall runs first, while the task manager still exists. The task manager is fetched from the
// sequencer, so it must go before the sequencer does. The entity tables are left alone:
// SKARN_FreeEnt and Free clear them afterwards.
void SKARN_Instance::DeleteSequencer(CSequencer *sequencer) {
    if (!sequencer) return;
    sequencer->Recall();
    if (CTaskManager *taskManager = sequencer->GetTaskManager()) {
        taskManager->Free();
        delete taskManager;
    }
    m_sequencers.remove(sequencer);
    sequencer->Free();
    delete sequencer;
}

// Takes the next ID from a counter that only rises, so a new sequence never shares an ID with a
// listed one. The instance owns the result.
CSequence *SKARN_Instance::GetSequence() {
    CSequence *sequence = CSequence::Create();
    sequence->SetID(m_GUID++);
    sequence->SetOwner(this);
    m_sequences.push_back(sequence);
    return sequence;
}

CSequence *SKARN_Instance::GetSequence(int id) const {
    for (CSequence *s : m_sequences)
        if (s->GetID() == id) return s;
    return nullptr;
}

void SKARN_Instance::DeleteSequence(CSequence *sequence) {
    m_sequences.remove(sequence);
    delete sequence;
}

// Creates sequences under IDs chosen by the save and lifts the counter past each. With the counter
// at 0 and IDs 4, 9, 6 it becomes 5, 10 and stays 10, so the next new sequence gets 10.
int SKARN_Instance::AllocateSequences(int count, const int *ids) {
    for (int i = 0; i < count; i++) {
        CSequence *sequence = CSequence::Create();
        sequence->SetID(ids[i]);
        sequence->SetOwner(this);
        m_sequences.push_back(sequence);
        if (m_GUID < ids[i] + 1) m_GUID = ids[i] + 1;
    }
    return 1;
}

// Leaves an empty instance that can be used again, which is why both the destructor and Load call
// it. The ID counter is not reset. The loop ends because DeleteSequencer takes the front entry off
// the list.
int SKARN_Instance::Free() {
    // Sequencers still listed go with their task managers (their entities
    // never had them freed, so nothing else would release them).
    while (!m_sequencers.empty()) DeleteSequencer(m_sequencers.front());
    SKARN_ClearEntityTables();
    m_signals.clear();
    // The member list is emptied before the first delete, so nothing a sequence does while being
    // destroyed can alter the list being walked.
    std::list<CSequence *> sequences;
    sequences.swap(m_sequences);
    for (CSequence *sequence : sequences) delete sequence;
    return 1;
}

// Needs an instance made with new, as Create does. The pointer is dead afterwards, so the front
// door sets its own to null.
int SKARN_Instance::Delete() {
    delete this;
    return 1;
}

// The save slot stores nothing on this server; the chunks are written for
// the format's sake.
int SKARN_Instance::Save() {
    m_ie->I_WriteSaveData(Tag("SKAR"), &kSaveVersion, (int)sizeof(kSaveVersion));
    // Load reads the parts back in this same order, so a change here needs the matching change
    // there. The first failure stops the save before the closing chunk.
    if (!SaveSignals() || !SaveSequences() || !SaveSequencers()) return 0;
    m_ie->I_WriteSaveData(Tag("KEND"), &kSaveVersion, (int)sizeof(kSaveVersion));
    return 1;
}

int SKARN_Instance::SaveSignals() {
    int numSignals = (int)m_signals.size();
    m_ie->I_WriteSaveData(Tag("KSIG"), &numSignals, 4);
    for (const auto &signal : m_signals) {
        // The stored length counts the NUL, so "go" is written as 3 bytes.
        int length = (int)signal.first.size() + 1;
        m_ie->I_WriteSaveData(Tag("SIG#"), &length, 4);
        m_ie->I_WriteSaveData(Tag("SIGN"), signal.first.c_str(), length);
    }
    return 1;
}

// Writes the IDs ahead of the sequences' own data, so the loader can create them all before it
// reads the first one. Three sequences give a 12-byte table.
int SKARN_Instance::SaveSequenceIDTable() {
    int numSequences = (int)m_sequences.size();
    m_ie->I_WriteSaveData(Tag("#SEQ"), &numSequences, 4);
    std::vector<int> ids;
    ids.reserve(m_sequences.size());
    for (const CSequence *sequence : m_sequences) ids.push_back(sequence->GetID());
    m_ie->I_WriteSaveData(Tag("SQTB"), ids.data(), numSequences * 4);
    return 1;
}

// A scope that cannot save itself fails the save, so nothing is kept that
// would not load again.
int SKARN_Instance::SaveSequences() {
    if (!SaveSequenceIDTable()) return 0;
    for (CSequence *sequence : m_sequences)
        if (!sequence->Save()) return 0;
    return 1;
}

int SKARN_Instance::SaveSequencers() {
    int numSequencers = (int)m_sequencers.size();
    m_ie->I_WriteSaveData(Tag("#SQR"), &numSequencers, 4);
    for (CSequencer *sequencer : m_sequencers)
        if (!sequencer->Save()) return 0;
    return 1;
}

// Drops the current state before reading, so a failed load does not bring the old state back. Each
// step relies on the chunk order that Save writes.
int SKARN_Instance::Load() {
    Free();
    double version = 0;
    m_ie->I_ReadSaveData(Tag("SKAR"), &version, (int)sizeof(version));
    if (version != kSaveVersion) {
        m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "save game data contains outdated SKARN version information!\n");
        return 0;
    }
    if (!LoadSignals()) {
        m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "failed to load signals from save game!\n");
        return 0;
    }
    if (!LoadSequences()) {
        m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "failed to load sequences from save game!\n");
        return 0;
    }
    if (!LoadSequencers()) {
        m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "failed to load sequencers from save game!\n");
        return 0;
    }
    double end = 0;
    m_ie->I_ReadSaveData(Tag("KEND"), &end, (int)sizeof(end));
    return 1;
}

int SKARN_Instance::LoadSignals() {
    int numSignals = 0;
    if (!m_ie->I_ReadSaveData(Tag("KSIG"), &numSignals, 4) || numSignals < 0) return 0;
    for (int i = 0; i < numSignals; i++) {
        int length = 0;
        char name[SKARN_MAX_SIGNAL_NAME];
        if (!m_ie->I_ReadSaveData(Tag("SIG#"), &length, 4)) return 0;
        // At least 1 keeps the index length - 1 valid, and the upper limit keeps the read within
        // name. The last byte is then forced to NUL whatever the save held.
        if (length < 1 || length > SKARN_MAX_SIGNAL_NAME) return 0;
        if (!m_ie->I_ReadSaveData(Tag("SIGN"), name, length)) return 0;
        name[length - 1] = 0;
        Signal(name);
    }
    return 1;
}

// Works in two passes: every sequence in the table is created first, then each loads its data. A
// lookup by ID during loading therefore finds sequences that come later in the table.
int SKARN_Instance::LoadSequences() {
    int numSequences = 0;
    if (!m_ie->I_ReadSaveData(Tag("#SEQ"), &numSequences, 4)) return 0;
    // Checked before the vector is sized, since a negative count would turn into a huge size_t.
    if (numSequences < 0 || numSequences > SKARN_MAX_LOADED_SEQUENCES) return 0;
    std::vector<int> ids((size_t)numSequences);
    if (!m_ie->I_ReadSaveData(Tag("SQTB"), ids.data(), numSequences * 4)) return 0;
    AllocateSequences(numSequences, ids.data());
    for (int id : ids) {
        CSequence *sequence = GetSequence(id);
        if (!sequence || !sequence->Load()) return 0;
    }
    return 1;
}

int SKARN_Instance::LoadSequencers() {
    int numSequencers = 0;
    if (!m_ie->I_ReadSaveData(Tag("#SQR"), &numSequencers, 4) || numSequencers < 0) return 0;
    for (int i = 0; i < numSequencers; i++) {
        // No entity has number -1. The sequencer is listed at once, so Free still releases it when
        // its load fails.
        CSequencer *sequencer = GetSequencer(-1);
        if (!sequencer->Load()) return 0;
    }
    return 1;
}

int SKARN_Instance::LoadSequence() {
    CSequence *sequence = GetSequence();
    sequence->Load();
    // The ID is read after Load because loading may have changed it. If the counter gave 5 and the
    // loaded ID is 12, the counter moves from 6 to 13.
    if (m_GUID < sequence->GetID() + 1) m_GUID = sequence->GetID() + 1;
    return 1;
}
