// Entity deltas shared within a send pass: the delta of an entity from a
// given base to its state in the pass is coded once, kept as a bit string,
// and appended for every client that deltas against the same base. The key
// is the pass's generation, the entity number and the base (the store index
// of a frame's state, or the baseline), so a state changed between passes
// never meets an old string. Messages near their end get the writes one by
// one (MSG_WriteDeltaEntity), so they fill and overflow as they always did.
#include <cstring>

#include "network/msg_coded.h"
#include "server/sv_protocol.h"
#include "server/sv_stream.h"

namespace {

constexpr int kBasesPerEntity = 4;  // bases kept per entity and pass; more are coded each time
constexpr int kArenaBytes = 256 * 1024;

struct codedDelta_s {
    unsigned generation;  // pass it was coded in; 0 never
    int base;             // SV_DELTA_BASELINE or a store index
    int nbits;            // 0: nothing to write
    int offset;           // of its bits in the arena
};

struct deltaCache_s {
    unsigned generation;  // of the arena's contents
    int used;             // arena bytes in use
    codedDelta_s entries[MAX_GENTITIES][kBasesPerEntity];
    alignas(4) byte arena[kArenaBytes];
};

deltaCache_s cache;
msgCoded_s scratch;

}  // namespace

// The delta of `to` from `from` (base: the store index of from, or the
// baseline), from the cache of generation `generation` when it holds it.
static inline void SV_WriteDelta(msg_s *msg, unsigned generation, int base, const entityState_s *from,
                                 const entityState_s *to) {
    const kboolean force = base == SV_DELTA_BASELINE ? ktrue : kfalse;
    codedDelta_s *row = cache.entries[to->number & (MAX_GENTITIES - 1)];
    codedDelta_s *slot = nullptr;
    for (int i = 0; i < kBasesPerEntity; i++) {
        codedDelta_s &e = row[i];
        if (e.generation != generation) {
            if (!slot) slot = &e;
            continue;
        }
        if (e.base != base) continue;
        if (e.nbits == 0) return;
        if (!MSG_WriteCoded(msg, cache.arena + e.offset, e.nbits)) MSG_WriteDeltaEntity(msg, from, to, force);
        return;
    }

    const int nbits = MSG_CodeDeltaEntity(&scratch, from, to, force);
    if (nbits < 0) {
        MSG_WriteDeltaEntity(msg, from, to, force);
        return;
    }
    const int bytes = MSG_CodedStorageBytes(nbits);
    if (slot && cache.used + bytes <= kArenaBytes) {
        slot->generation = generation;
        slot->base = base;
        slot->nbits = nbits;
        slot->offset = cache.used;
        memcpy(cache.arena + cache.used, scratch.data, bytes);
        cache.used += bytes;
    }
    if (nbits && !MSG_WriteCoded(msg, scratch.data, nbits)) MSG_WriteDeltaEntity(msg, from, to, force);
}

static unsigned SV_DeltaGeneration(void) {
    const unsigned generation = SV_SnapshotGeneration();
    if (cache.generation != generation) {
        cache.generation = generation;
        cache.used = 0;
    }
    return generation;
}

void SV_WriteEntityDelta(msg_s *msg, int base, const entityState_s *from, const entityState_s *to) {
    SV_WriteDelta(msg, SV_DeltaGeneration(), base, from, to);
}

void SV_WriteSnapshotEntities(const clientSnapshot_s *from, const clientSnapshot_s *to, msg_s *msg) {
    const unsigned generation = SV_DeltaGeneration();
    const snapshotEntity_s *ring = svs.snapshotEntities;
    const entityState_s *states = svs.snapshotStates;
    const int ringSize = svs.numSnapshotEntities;
    const int newCount = to->num_entities, oldCount = from ? from->num_entities : 0;
    int oldIndex = 0, newIndex = 0;
    // ring slots of entities newIndex and oldIndex
    int newSlot = to->first_entity % ringSize;
    int oldSlot = from ? from->first_entity % ringSize : 0;
    while (newIndex < newCount || oldIndex < oldCount) {
        const snapshotEntity_s *newent = newIndex < newCount ? &ring[newSlot] : nullptr;
        const snapshotEntity_s *oldent = oldIndex < oldCount ? &ring[oldSlot] : nullptr;
        const int newnum = newent ? newent->number : 9999;
        const int oldnum = oldent ? oldent->number : 9999;
        if (newnum <= oldnum) {
            if (newnum == oldnum) SV_WriteDelta(msg, generation, oldent->state, &states[oldent->state], &states[newent->state]);
            else SV_WriteDelta(msg, generation, SV_DELTA_BASELINE, &sv.svEntities[newnum].baseline, &states[newent->state]);
            newIndex++;
            newSlot = newSlot + 1 == ringSize ? 0 : newSlot + 1;
        } else {
            MSG_WriteDeltaEntity(msg, &states[oldent->state], nullptr, ktrue);
        }
        if (newnum >= oldnum) {
            oldIndex++;
            oldSlot = oldSlot + 1 == ringSize ? 0 : oldSlot + 1;
        }
    }
    MSG_WriteBits(msg, ENTITYNUM_LIST_END, GENTITYNUM_BITS);
}
