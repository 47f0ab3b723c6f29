// Entity deltas shared within a send pass: the delta of an entity from a
// given base to its state in the pass is coded once, kept as a bit string,
// and appended for every client that deltas against the same base. The key
// is the pass's generation, the entity number and the base (the store index
// of a frame's state, or the baseline), so a state changed between passes
// never meets an old string. Messages near their end get the writes one by
// one (MSG_WriteDeltaEntity), so they fill and overflow as they always did.
#include <cstring>

#include "network/msg_coded.h"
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

void SV_WriteEntityDelta(msg_s *msg, int base, const entityState_s *from, const entityState_s *to) {
    const kboolean force = base == SV_DELTA_BASELINE ? ktrue : kfalse;
    const unsigned generation = SV_SnapshotGeneration();
    if (cache.generation != generation) {
        cache.generation = generation;
        cache.used = 0;
    }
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
