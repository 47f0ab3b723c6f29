// The snapshot-entity ring and the shared store of the states it names.
//
// Every send pass (one SV_SendClientMessages, or one snapshot sent outside
// it) stores each entity state a snapshot takes once, whatever the number of
// clients that take it; ring slots name the stored state. The states of a
// pass live in chunks and stay while a frame that can still be read as a
// delta base names them: every few passes, each client frame whose entities
// are still in the ring marks the pass its first slot names, and the chunks
// of unmarked passes go back to a free stack. Chunks are taken
// from the top of that stack, so the memory touched follows what the frames
// need, not the store's size.
//
// Size: a marked pass has a slot among the last numSnapshotEntities ring
// entries, and a pass stores no more states than it appends ring entries
// (at most MAX_GENTITIES), so the marked passes hold fewer than
// numSnapshotEntities + MAX_GENTITIES states. The frames are read every
// kPassesPerMark passes; the passes begun since add at most MAX_GENTITIES
// states each, and each pass wastes at most one partial chunk. Marked passes
// number at most one per frame.
//
// The frames are not read for the marks: the store keeps, per client frame,
// its first ring index and the chunk of its first state, noted as the frame
// is built (a client's frames' words on a few lines of their own instead of
// one line per frame). A note outlives a frame cleared with its client
// record: it marks a pass that no frame needs until the ring passes it, as
// a frame would, so the size above holds. Frames the ring was made under
// (kept over a level start) are taken from the frames, their chunk read from
// the ring at each mark as before.
#include <cstdlib>
#include <cstring>

#include <emmintrin.h>

#include "server/sv_prefetch.h"
#include "server/sv_stream.h"

namespace {

constexpr int kChunkStates = 32;  // states per chunk
constexpr int kNoPass = -1;
constexpr int kPassesPerMark = 8;  // passes between two reads of the frames

constexpr int kChunkFromRing = -2;  // a frame's note whose chunk is read from the ring

// What the marks read of one client frame.
struct frameNote_s {
    int first;  // the frame's first ring index
    int chunk;  // chunk of its first entry's state; kNoPass: no entry
};

struct snapshotPass_s {
    unsigned generation;
    int firstChunk;  // chunks of the pass, linked through chunkNext
    int lastChunk;
    int lastFill;    // states used in lastChunk
    bool marked;
};

}  // namespace

struct svSnapshotStore_s {
    int numChunks;
    int *chunkPass;  // record in passes of each chunk's pass, kNoPass when free (chunk 0: the zero state)
    int *chunkNext;
    int *freeChunks;  // stack; the top is reused first
    int numFree;
    snapshotPass_s *passes;
    int maxPasses, numPasses;
    int current;  // record of the pass being built, kNoPass before the first
    int passesSinceMark;
    frameNote_s *frameNotes;  // PACKET_BACKUP per client slot, by slot
    int noteSlots;            // client slots with notes
    // the ring slot of an entity number in the pass being built: valid while
    // generation is the pass's (one line holds both)
    struct stored_s {
        unsigned generation;
        snapshotEntity_s slot;
    } stored[MAX_GENTITIES];
    // Numbers of the pass's lists and their ring slots, by list place (each
    // place the last list that reached it): the clients of one view take
    // lists that differ in a place or two, so a list copies the slots
    // wherever its numbers match. Emptied when a pass begins.
    int lastCount;
    int lastNumbers[MAX_SNAPSHOT_ENTITIES];
    snapshotEntity_s lastSlots[MAX_SNAPSHOT_ENTITIES];
};

namespace {

void SV_ReleasePass(svSnapshotStore_s &store, int record) {
    for (int c = store.passes[record].firstChunk; c != kNoPass; c = store.chunkNext[c]) {
        store.chunkPass[c] = kNoPass;
        store.freeChunks[store.numFree++] = c;
    }
    store.passes[record] = store.passes[--store.numPasses];
    for (int c = store.passes[record].firstChunk; record < store.numPasses && c != kNoPass; c = store.chunkNext[c])
        store.chunkPass[c] = record;
    if (store.current == store.numPasses) store.current = record;
}

// A note of what the frame holds now, its chunk read from the ring when it
// is marked.
frameNote_s SV_FrameNote(const clientSnapshot_s &frame) {
    if (frame.num_entities <= 0 || frame.first_entity < 0) return {0, kNoPass};
    return {frame.first_entity, kChunkFromRing};
}

// Marks the pass each frame that can still be a delta base names.
void SV_MarkLivePasses(svSnapshotStore_s &store) {
    for (int p = 0; p < store.numPasses; p++) store.passes[p].marked = false;
    const int oldest = svs.nextSnapshotEntities - svs.numSnapshotEntities;
    const int slots = SV_AllocatedSlots();
    for (int i = 0; i < slots; i++) {
        const client_s *cl = &svs.clients[i];
        // A free slot's frames are never a base again: a connecting client's
        // record is cleared, and a bot's first message of a demo is a full one.
        if (cl->state == CS_FREE) continue;
        for (int f = 0; f < PACKET_BACKUP; f++) {
            // slots made after the ring have no notes: their frames are read
            const frameNote_s note =
                i < store.noteSlots ? store.frameNotes[i * PACKET_BACKUP + f] : SV_FrameNote(cl->frames[f]);
            if (note.chunk == kNoPass || note.first <= oldest) continue;
            const int chunk = note.chunk != kChunkFromRing
                                  ? note.chunk
                                  : (int)(svs.snapshotEntities[note.first % svs.numSnapshotEntities].state / kChunkStates);
            const int record = store.chunkPass[chunk];
            if (record != kNoPass) store.passes[record].marked = true;
        }
    }
}

int SV_TakeChunk(svSnapshotStore_s &store) {
    // the size above makes this unreachable
    if (store.numFree == 0) Com_Error(ERROR_FATAL, "SV_AppendSnapshotEntities: snapshot store full");
    return store.freeChunks[--store.numFree];
}

}  // namespace

void SV_AllocSnapshotRing(void) {
    SV_FreeSnapshotRing();
    const int slots = SV_AllocatedSlots() > 0 ? SV_AllocatedSlots() : 1;
    svSendPass_s *pass = (svSendPass_s *)calloc(1, sizeof(svSendPass_s));
    svSnapshotStore_s *store = (svSnapshotStore_s *)calloc(1, sizeof(svSnapshotStore_s));
    svs.sendPass = pass;
    if (pass) {
        pass->store = store;
        pass->vis = SV_NewVisibility();
        pass->deltas = SV_NewDeltaCache();
    }
    svs.snapshotEntities = (snapshotEntity_s *)calloc(svs.numSnapshotEntities, sizeof(snapshotEntity_s));
    if (!pass || !store || !pass->vis || !pass->deltas || !svs.snapshotEntities)
        Com_Error(ERROR_FATAL, "SV_SpawnServer: no memory for %i snapshot entities", svs.numSnapshotEntities);
    store->maxPasses = slots * PACKET_BACKUP + kPassesPerMark + 1;
    const long long states = (long long)svs.numSnapshotEntities + (kPassesPerMark + 1LL) * MAX_GENTITIES;
    store->numChunks = (int)((states + kChunkStates - 1) / kChunkStates) + store->maxPasses + 1;
    svs.numSnapshotStates = store->numChunks * kChunkStates;
    if (svs.numSnapshotStates > SV_SNAPSHOT_MAX_STATES)
        Com_Error(ERROR_FATAL, "SV_SpawnServer: %i snapshot entities need more states than a ring slot names",
                  svs.numSnapshotEntities);
    // Untouched pages of the store are never made resident.
    svs.snapshotStates = (entityState_s *)malloc((size_t)svs.numSnapshotStates * sizeof(entityState_s));
    store->chunkPass = (int *)malloc(sizeof(int) * store->numChunks);
    store->chunkNext = (int *)malloc(sizeof(int) * store->numChunks);
    store->freeChunks = (int *)malloc(sizeof(int) * store->numChunks);
    store->passes = (snapshotPass_s *)malloc(sizeof(snapshotPass_s) * store->maxPasses);
    if (!svs.snapshotStates || !store->chunkPass || !store->chunkNext || !store->freeChunks || !store->passes)
        Com_Error(ERROR_FATAL, "SV_SpawnServer: no memory for %i snapshot entities", svs.numSnapshotEntities);
    // chunk 0 holds state 0, the all-zero state a fresh ring names
    memset(svs.snapshotStates, 0, sizeof(entityState_s) * kChunkStates);
    store->numFree = 0;
    for (int c = store->numChunks - 1; c >= 1; c--) store->freeChunks[store->numFree++] = c;
    for (int c = 0; c < store->numChunks; c++) store->chunkPass[c] = kNoPass;
    store->numPasses = 0;
    store->current = kNoPass;
    store->noteSlots = SV_AllocatedSlots();
    store->frameNotes = (frameNote_s *)malloc(sizeof(frameNote_s) * PACKET_BACKUP * slots);
    if (!store->frameNotes)
        Com_Error(ERROR_FATAL, "SV_SpawnServer: no memory for %i snapshot entities", svs.numSnapshotEntities);
    for (int i = 0; i < store->noteSlots; i++)
        for (int f = 0; f < PACKET_BACKUP; f++)
            store->frameNotes[i * PACKET_BACKUP + f] = SV_FrameNote(svs.clients[i].frames[f]);
    svs.nextSnapshotEntities = 0;
}

void SV_NoteFrameEntities(svSendPass_s *pass, const client_s *client, const clientSnapshot_s *frame) {
    svSnapshotStore_s &store = *pass->store;
    const int slot = (int)(client - svs.clients);
    if (slot < 0 || slot >= store.noteSlots) return;
    frameNote_s note = SV_FrameNote(*frame);
    // the entry was written in this pass: its line is at hand
    if (note.chunk != kNoPass)
        note.chunk = (int)(svs.snapshotEntities[note.first % svs.numSnapshotEntities].state / kChunkStates);
    store.frameNotes[slot * PACKET_BACKUP + (int)(frame - client->frames)] = note;
}

void SV_FreeSnapshotRing(void) {
    free(svs.snapshotEntities);
    free(svs.snapshotStates);
    svs.snapshotEntities = nullptr;
    svs.snapshotStates = nullptr;
    svs.numSnapshotStates = 0;
    svSendPass_s *pass = svs.sendPass;
    svs.sendPass = nullptr;
    if (!pass) return;
    if (svSnapshotStore_s *store = pass->store) {
        free(store->chunkPass);
        free(store->chunkNext);
        free(store->freeChunks);
        free(store->passes);
        free(store->frameNotes);
        free(store);
    }
    SV_FreeVisibility(pass->vis);
    SV_FreeDeltaCache(pass->deltas);
    free(pass);
}

// A new pass record starts at generation 0 with empty caches: nothing keyed
// on an earlier record's passes can match.
svSendPass_s *SV_BeginSendPass(void) {
    svSendPass_s *pass = svs.sendPass;
    if (!pass) return nullptr;
    svSnapshotStore_s &store = *pass->store;
    // the frames are read every few passes only: each read touches every
    // client's frames
    if (++store.passesSinceMark >= kPassesPerMark) {
        store.passesSinceMark = 0;
        SV_MarkLivePasses(store);
        for (int p = store.numPasses - 1; p >= 0; p--)
            if (!store.passes[p].marked) SV_ReleasePass(store, p);
    }
    if (++pass->generation == 0) {
        // after 2^32 passes: keep 0 meaning "none"
        memset(store.stored, 0, sizeof(store.stored));
        pass->generation = 1;
    }
    snapshotPass_s &record = store.passes[store.numPasses];
    record.generation = pass->generation;
    record.firstChunk = record.lastChunk = kNoPass;
    record.lastFill = kChunkStates;
    record.marked = false;
    store.current = store.numPasses++;
    store.lastCount = 0;
    return pass;
}


// Copies a state in 16-byte moves (the plain copy of the record moves a
// word at a time).
static void SV_CopyState(entityState_s *to, const entityState_s *from) {
    static_assert(sizeof(entityState_s) % 16 == 4, "the copy's tail is one word");
    const __m128i *src = (const __m128i *)from;
    __m128i *dst = (__m128i *)to;
    for (unsigned k = 0; k < sizeof(entityState_s) / 16; k++) _mm_storeu_si128(dst + k, _mm_loadu_si128(src + k));
    memcpy((char *)to + sizeof(entityState_s) - 4, (const char *)from + sizeof(entityState_s) - 4, 4);
}

// Stores an entity's state in the pass being built (not stored yet) and
// returns the ring slot that names it.
static snapshotEntity_s SV_StoreState(svSnapshotStore_s &store, unsigned generation, int number,
                                      const entityState_s *s) {
    snapshotPass_s &pass = store.passes[store.current];
    if (pass.lastFill == kChunkStates) {
        const int c = SV_TakeChunk(store);
        store.chunkPass[c] = store.current;
        store.chunkNext[c] = kNoPass;
        if (pass.lastChunk == kNoPass) pass.firstChunk = c;
        else store.chunkNext[pass.lastChunk] = c;
        pass.lastChunk = c;
        pass.lastFill = 0;
    }
    const int state = pass.lastChunk * kChunkStates + pass.lastFill++;
    SV_CopyState(&svs.snapshotStates[state], s);
    svSnapshotStore_s::stored_s &stored = store.stored[number];
    stored.generation = generation;
    stored.slot.number = (uint32_t)number;
    stored.slot.state = (uint32_t)state;
    return stored.slot;
}

// The ring slot of numbers[i], its state stored now (the pass has not
// stored it yet). Kept out of the append's loop, which mostly copies slots.
[[gnu::noinline]] static snapshotEntity_s SV_StoreRingSlot(svSnapshotStore_s &store, unsigned gen,
                                                           const int *numbers, int i, int count) {
    const byte *records = (const byte *)sv.gentities;
    auto recordState = [&](int number) { return &((const sharedEntity_s *)(records + sv.gentitySize * number))->s; };
    // the record two entries on, if the pass has yet to store it, is asked
    // for while this one is copied
    if (i + 2 < count && store.stored[numbers[i + 2]].generation != gen)
        SV_PrefetchState<false>(recordState(numbers[i + 2]));
    return SV_StoreState(store, gen, numbers[i], recordState(numbers[i]));
}

// Writes the slots of count entities to the ring from ring slot `slot` on,
// each state stored at its first use in the pass. Where four numbers in a
// row match the pass's last list at the same places, their four slots are
// copied from it at once; every other slot is looked up (after the first
// snapshot of a pass, mostly a copy of the word the store keeps) and kept
// for the next list.
static void SV_WriteRingSlots(svSnapshotStore_s &store, unsigned gen, int slot, const int *numbers, int count) {
    const svSnapshotStore_s::stored_s *stored = store.stored;
    const int matchable = count < store.lastCount ? count : store.lastCount;  // places both lists have
    const int kept = count < MAX_SNAPSHOT_ENTITIES ? count : MAX_SNAPSHOT_ENTITIES;  // places kept for the next
    for (int i = 0; i < count; slot = 0) {
        // up to the ring's end, then on from its start
        const int ringLeft = svs.numSnapshotEntities - slot;
        const int end = i + (count - i < ringLeft ? count - i : ringLeft);
        snapshotEntity_s *ring = svs.snapshotEntities;
        const int toSlot = slot - i;  // list place i goes to ring slot toSlot + i
        while (i < end) {
            if (i + 4 <= end && i + 4 <= matchable) {
                const __m128i now = _mm_loadu_si128((const __m128i *)(numbers + i));
                const __m128i last = _mm_loadu_si128((const __m128i *)(store.lastNumbers + i));
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(now, last)) == 0xFFFF) {
                    _mm_storeu_si128((__m128i *)(ring + toSlot + i), _mm_loadu_si128((const __m128i *)(store.lastSlots + i)));
                    i += 4;
                    continue;
                }
            }
            const svSnapshotStore_s::stored_s &entry = stored[numbers[i]];
            const snapshotEntity_s taken =
                entry.generation == gen ? entry.slot : SV_StoreRingSlot(store, gen, numbers, i, count);
            ring[toSlot + i] = taken;
            if (i < kept) {
                store.lastNumbers[i] = numbers[i];
                store.lastSlots[i] = taken;
            }
            i++;
        }
    }
    if (kept > store.lastCount) store.lastCount = kept;
}

void SV_AppendSnapshotEntities(svSendPass_s *pass, clientSnapshot_s *frame, const int *numbers, int count) {
    const int next = svs.nextSnapshotEntities;
    const int slot = next % svs.numSnapshotEntities;
    // entries that keep the ring index below the wrap limit; the one that
    // reaches it is written, then ends the process
    const int belowLimit = SV_SNAPSHOT_WRAP_LIMIT - 1 - next;
    // at the limit (the final snapshots of the shutdown its error began) the
    // index cannot move on: the frame gets no more entities
    if (belowLimit < 0) return;
    if (count <= belowLimit) {
        SV_WriteRingSlots(*pass->store, pass->generation, slot, numbers, count);
    } else {
        SV_WriteRingSlots(*pass->store, pass->generation, slot, numbers, belowLimit + 1);
        svs.nextSnapshotEntities = next + belowLimit + 1;
        frame->num_entities += belowLimit;
        Com_Error(ERROR_FATAL, "svs.nextSnapshotEntities wrapped");
    }
    svs.nextSnapshotEntities = next + count;
    frame->num_entities += count;
}
