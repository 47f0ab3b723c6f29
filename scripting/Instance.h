// The one scripting instance: it owns every sequencer (one per scripted
// entity, each with its task manager) and every scope, hands out scope IDs
// (never reused while it lives) and keeps the raised signals.
//
// Saved state: Save and Load write and read chunks through the callback
// table's save slots, which on this server store and supply nothing, so
// scripting state never survives a level change. A chunk is a tag (four
// characters, the first in the most significant byte), the data and its
// byte count, in this order: "SKAR" the double 1.33; "KSIG" the signal count;
// per signal "SIG#" its length with the NUL and "SIGN" the name; "#SEQ" the
// scope count and "SQTB" all scope IDs at once; each scope's own chunks;
// "#SQR" the sequencer count and each sequencer's chunks; "KEND" 1.33.
// Scopes and sequencers save and load nothing and report failure, so only a
// state without them loads. Loading refuses a signal name longer than 1023
// characters, a negative count, more scopes than float IDs can tell apart
// (SKARN_MAX_LOADED_SEQUENCES), and a chunk before "KEND" that the load slot
// does not supply (the slot answers 0).
// Threading: one thread.
#pragma once

#include "scripting/Interface.h"

#include <list>
#include <map>
#include <string>

class CSequence;
class CSequencer;

#define SKARN_SAVE_VERSION 1.33
#define SKARN_MAX_SIGNAL_NAME 1024  // with the NUL
// Scope IDs travel as float members, exact up to 2^24.
#define SKARN_MAX_LOADED_SEQUENCES (1 << 24)

class SKARN_Instance {
public:
    // Clears every entity's sequencer and task manager and prints the creation notice.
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
    // 1, or 0 as soon as a part fails.
    virtual int Save();
    // Frees the whole state first; 1, or 0 (reported) when a part fails.
    virtual int Load();
    virtual int SaveSignals();
    virtual int SaveSequences();
    virtual int SaveSequenceIDTable();
    virtual int SaveSequencers();
    virtual int LoadSignals();
    virtual int LoadSequencers();
    virtual int LoadSequences();
    // One listed scope with the next ID, loaded; the counter passes its ID.
    virtual int LoadSequence();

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
