// The scripting instance.
#include "scripting/Instance.h"

#include "common/common.h"
#include "scripting/Sequence.h"
#include "scripting/Sequencer.h"
#include "scripting/TaskManager.h"
#include "scripting/skarn.h"
#include "scripting/skarn_core.h"

#include <cstring>

CSequencer *gSequencers[MAX_GENTITIES];
CTaskManager *gTaskManagers[MAX_GENTITIES];
skarnServices_s skarn_services;

namespace {

void ClearEntityTables() {
    memset(gSequencers, 0, sizeof(gSequencers));
    memset(gTaskManagers, 0, sizeof(gTaskManagers));
}

const unsigned int kChunkVersion = 0x534B4152;  // "SKAR"
const double kSaveVersion = 1.33;

}  // namespace

SKARN_Instance *SKARN_Instance::Create(interface_export_s *ie) {
    SKARN_Instance *instance = new SKARN_Instance(ie);
    ClearEntityTables();
    Com_OPrintf("SKARN Instance successfully created\n");
    return instance;
}

SKARN_Instance::~SKARN_Instance() { Free(); }

CSequencer *SKARN_Instance::GetSequencer(int entID) {
    CSequencer *sequencer = CSequencer::Create();
    CTaskManager *taskManager = CTaskManager::Create();
    sequencer->Init(entID, m_ie, taskManager, this);
    taskManager->Init(sequencer);
    m_sequencers.push_back(sequencer);
    return sequencer;
}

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

int SKARN_Instance::Free() {
    // Sequencers still listed go with their task managers (their entities
    // never had them freed, so nothing else would release them).
    while (!m_sequencers.empty()) DeleteSequencer(m_sequencers.front());
    ClearEntityTables();
    m_signals.clear();
    std::list<CSequence *> sequences;
    sequences.swap(m_sequences);
    for (CSequence *sequence : sequences) delete sequence;
    return 1;
}

int SKARN_Instance::Delete() {
    delete this;
    return 1;
}

// The save slot stores nothing on this server; the chunks are written for
// the format's sake.
int SKARN_Instance::Save() {
    m_ie->I_WriteSaveData(kChunkVersion, &kSaveVersion, (int)sizeof(kSaveVersion));
    int numSignals = (int)m_signals.size();
    m_ie->I_WriteSaveData(0x4B534947u /* KSIG */, &numSignals, 4);
    for (const auto &signal : m_signals) {
        int length = (int)signal.first.size() + 1;
        m_ie->I_WriteSaveData(0x53494723u /* SIG# */, &length, 4);
        m_ie->I_WriteSaveData(0x5349474Eu /* SIGN */, signal.first.c_str(), length);
    }
    int numSequences = (int)m_sequences.size();
    m_ie->I_WriteSaveData(0x23534551u /* #SEQ */, &numSequences, 4);
    for (CSequence *sequence : m_sequences) {
        int id = sequence->GetID();
        m_ie->I_WriteSaveData(0x53515442u /* SQTB */, &id, 4);
    }
    for (CSequence *sequence : m_sequences)
        if (!sequence->Save()) return 0;
    int numSequencers = (int)m_sequencers.size();
    m_ie->I_WriteSaveData(0x23535152u /* #SQR */, &numSequencers, 4);
    for (CSequencer *sequencer : m_sequencers)
        if (!sequencer->Save()) return 0;
    m_ie->I_WriteSaveData(0x4B454E44u /* KEND */, &kSaveVersion, (int)sizeof(kSaveVersion));
    return 1;
}

// The load slot supplies nothing on this server, so a load always stops at
// the version chunk.
int SKARN_Instance::Load() {
    Free();
    double version = 0;
    m_ie->I_ReadSaveData(kChunkVersion, &version, (int)sizeof(version));
    if (version != kSaveVersion) {
        m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "save game data contains outdated SKARN version information!\n");
        return 0;
    }
    m_ie->I_DPrintf(PRINT_LEVEL_ERROR, "failed to load signals from save game!\n");
    return 0;
}
