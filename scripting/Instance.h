// The one scripting instance: it owns every sequencer (one per scripted
// entity, each with its task manager) and every scope, hands out scope IDs
// (never reused while it lives) and keeps the raised signals.
//
// Saved state: Save and Load write and read chunks through the callback
// table's save slots, which on this server store and supply nothing, so
// scripting state never survives a level change.
// Threading: one thread.
#pragma once

#include "scripting/Interface.h"

#include <list>
#include <map>
#include <string>

class CSequence;
class CSequencer;

class SKARN_Instance {
public:
    // Clears gSequencers and gTaskManagers and prints the creation notice.
    static SKARN_Instance *Create(interface_export_s *ie);
    virtual ~SKARN_Instance();

    // A new sequencer with its task manager for the entity (the caller
    // stores both in the per-entity arrays).
    CSequencer *GetSequencer(int entID);
    // Recalls its queued tasks, frees its task manager and destroys both.
    void DeleteSequencer(CSequencer *sequencer);

    CSequence *GetSequence();
    CSequence *GetSequence(int id) const;
    void DeleteSequence(CSequence *sequence);
    int AllocateSequences(int count, const int *ids);

    void Signal(const char *name) { m_signals[name] = 1; }
    bool CheckSignal(const char *name) const { return m_signals.count(name) != 0; }
    void ClearSignal(const char *name) { m_signals.erase(name); }

    int Free();
    int Delete();
    virtual int Save();
    virtual int Load();

    interface_export_s *GetInterface() const { return m_ie; }
    int GetNumSequences() const { return (int)m_sequences.size(); }
    int GetNumSequencers() const { return (int)m_sequencers.size(); }
    int GetNextID() const { return m_GUID; }

private:
    explicit SKARN_Instance(interface_export_s *ie) : m_ie(ie) {}
    interface_export_s *m_ie;
    int m_GUID = 0;
    std::list<CSequence *> m_sequences;
    std::list<CSequencer *> m_sequencers;
    std::map<std::string, uint8_t> m_signals;
};
