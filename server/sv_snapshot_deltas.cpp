// Entity deltas shared within a send pass: the delta of an entity from a
// given base to its state in the pass is coded once, kept as a bit string,
// and appended for every client that deltas against the same base. The key
// is the pass's generation, the entity number and the base (the store index
// of a frame's state, or the baseline), so a state changed between passes
// never meets an old string. Messages near their end get the writes one by
// one (MSG_WriteDeltaEntity), so they fill and overflow as they always did.
//
// The strings of a pass lie end to end in one bit stream in the order they
// were coded, so the entities that one client's list coded in a row follow
// each other there; another list that needs the same strings in the same
// order appends the whole run with one copy.
//
// A list of a pass that is nothing but one run and shares no end with the
// lists remembered so far is remembered with where each of its entities'
// strings begins (a few per pass: clients that acknowledged different frames
// form groups whose lists end alike). Another client's list is mostly the
// same entities against the same bases as one of them (it differs in its own
// player and little else): when its entries, old and new, end as the
// remembered list's do, the walk stops where the common end begins and
// appends that part of the remembered run at once, if it fits where the walk
// would have kept it whole.
#include <cstdlib>
#include <cstring>

#include <emmintrin.h>

#include "network/msg_coded.h"
#include "server/sv_protocol.h"
#include "server/sv_prefetch.h"
#include "server/sv_stream.h"

namespace {

constexpr int kBasesPerEntity = 4;  // bases kept per entity and pass; more are coded each time
constexpr int kArenaBytes = 256 * 1024;
// lists remembered per pass: one for each group of clients whose lists end
// alike (clients that acknowledged different frames delta from different
// bases, so their lists' strings differ)
constexpr int kListMemos = 4;

struct codedDelta_s {
    unsigned generation;  // pass it was coded in; 0 never
    int base;             // SV_DELTA_BASELINE or a store index
    int nbits;            // 0: nothing to write
    int offset;           // of its first bit in the arena
};

// The list being written: the message, and the bits of the arena waiting
// to be appended to it, the strings of consecutive deltas that lie end to
// end there (each checked to fit where it would have been appended alone).
struct listWriter_s {
    svDeltaCache_s *cache;
    msg_s *msg;
    int first = 0, nbits = 0;
    int limit = 0;  // a string fits the message while its end bit is below this
    int runs = 0;   // runs appended
    bool plain = true;  // nothing written but runs
};

// A list of the pass that was one run: its ring entries, and for each new
// entry i the bits of the run before its string and the old entries read
// before it.
struct listMemo_s {
    unsigned generation;  // 0: none
    int newFirst, newCount, oldFirst, oldCount;  // ring indices and counts
    int first;  // the run's first bit in the arena
    int runBits[MAX_SNAPSHOT_ENTITIES + 1];
    int oldRead[MAX_SNAPSHOT_ENTITIES + 1];
};

}  // namespace

// The coded deltas of the pass and the list memos, owned by the pass record.
struct svDeltaCache_s {
    unsigned generation;  // of the arena's contents
    int arenaBits;        // the strings of the pass lie end to end in arenaBytes up to this bit
    codedDelta_s entries[MAX_GENTITIES][kBasesPerEntity];
    listMemo_s memos[kListMemos];
    alignas(4) byte arenaBytes[kArenaBytes];
};

svDeltaCache_s *SV_NewDeltaCache(void) { return (svDeltaCache_s *)calloc(1, sizeof(svDeltaCache_s)); }
void SV_FreeDeltaCache(svDeltaCache_s *cache) { free(cache); }

namespace {

static_assert(sizeof(snapshotEntity_s) == 4, "four ring entries are compared as 16 bytes");

// Trailing entries alike in two ring ranges (entity numbers and states).
// Runs that do not cross the ring's end are compared sixteen entries at a
// time, then four, then one.
int SV_CommonTail(int a, int aCount, int b, int bCount) {
    const snapshotEntity_s *ring = svs.snapshotEntities;
    const int size = svs.numSnapshotEntities;
    const int most = aCount < bCount ? aCount : bCount;
    int x = (a + aCount - 1) % size, y = (b + bCount - 1) % size;  // the last entries not yet compared
    int n = 0;
    while (n < most) {
        int k = most - n;  // entries x - k + 1 .. x and y - k + 1 .. y lie unbroken
        if (k > x + 1) k = x + 1;
        if (k > y + 1) k = y + 1;
        const snapshotEntity_s *p = ring + x, *q = ring + y;
        // entries i .. i + 3 back from x and y alike: all ones
        const auto same4 = [p, q](int i) {
            return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p - i - 3)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(q - i - 3)));
        };
        int i = 0;
        for (; i + 16 <= k; i += 16) {
            const __m128i all = _mm_and_si128(_mm_and_si128(same4(i), same4(i + 4)),
                                              _mm_and_si128(same4(i + 8), same4(i + 12)));
            if (_mm_movemask_epi8(all) != 0xFFFF) break;
        }
        for (; i + 4 <= k; i += 4) {
            if (_mm_movemask_epi8(same4(i)) != 0xFFFF) break;
        }
        for (; i < k; i++) {
            if (p[-i].number != q[-i].number || p[-i].state != q[-i].state) return n + i;
        }
        n += k;
        x = x - k < 0 ? x - k + size : x - k;
        y = y - k < 0 ? y - k + size : y - k;
    }
    return n;
}

// MSG_WriteCoded appends a string ending at bit `end` when neither the
// message's usedBytes nor end / 8 + 1 pass maxsize - 4.
inline void SV_SetLimit(listWriter_s *w) {
    const int room = w->msg->maxsize - 4;
    w->limit = w->msg->rawMode || w->msg->usedBytes > room ? 0 : 8 * room;
}

inline void SV_FlushRun(listWriter_s *w) {
    if (!w->nbits) return;
    MSG_WriteCodedBits(w->msg, w->cache->arenaBytes, w->first, w->nbits);
    w->runs++;
    w->nbits = 0;
}

// The delta of `to` from `from` (base: the store index of from, or the
// baseline).
inline void SV_WriteDelta(listWriter_s *w, unsigned generation, int base, const entityState_s *from,
                          const entityState_s *to) {
    const kboolean force = base == SV_DELTA_BASELINE ? ktrue : kfalse;
    svDeltaCache_s &cache = *w->cache;
    codedDelta_s *row = cache.entries[to->number & (MAX_GENTITIES - 1)];
    codedDelta_s *entry = nullptr, *slot = nullptr;
    for (int i = 0; i < kBasesPerEntity; i++) {
        codedDelta_s &e = row[i];
        if (e.generation != generation) {
            if (!slot) slot = &e;
            continue;
        }
        if (e.base != base) continue;
        entry = &e;
        break;
    }
    if (!entry) {
        // coded at the arena's end; kept there when a slot is free
        const int offset = cache.arenaBits;
        const int nbits = MSG_CodeDeltaEntityAt(cache.arenaBytes, kArenaBytes, offset, from, to, force);
        if (nbits >= 0 && slot) {
            cache.arenaBits += nbits;
            *slot = {generation, base, nbits, offset};
            entry = slot;
        } else {
            // not kept (the next string is coded over it): appended from
            // there, or written field by field
            SV_FlushRun(w);
            w->plain = false;
            if (nbits > 0 && !MSG_WriteCodedBits(w->msg, cache.arenaBytes, offset, nbits))
                MSG_WriteDeltaEntity(w->msg, from, to, force);
            if (nbits < 0) MSG_WriteDeltaEntity(w->msg, from, to, force);
            SV_SetLimit(w);
            return;
        }
    }
    const int nbits = entry->nbits;
    if (nbits == 0) return;
    const int end = w->msg->bitPos + w->nbits + nbits;
    if (w->nbits && entry->offset == w->first + w->nbits && end < w->limit) {
        w->nbits += nbits;
        return;
    }
    SV_FlushRun(w);
    if (w->msg->bitPos + nbits < w->limit) {
        w->first = entry->offset;
        w->nbits = nbits;
        return;
    }
    // near the end of the message: the writes themselves, so it overflows
    // exactly where it would
    w->plain = false;
    MSG_WriteDeltaEntity(w->msg, from, to, force);
    SV_SetLimit(w);
}

// A list written whole as one run from the arena: the next list of the pass
// can take its common end from it.
void SV_RememberList(listMemo_s *walked, const listWriter_s &w, unsigned generation, const clientSnapshot_s *to,
                     int oldFirst, int oldCount, int oldRead) {
    walked->runBits[to->num_entities] = w.nbits;
    walked->oldRead[to->num_entities] = oldRead;
    walked->generation = generation;
    walked->newFirst = to->first_entity;
    walked->newCount = to->num_entities;
    walked->oldFirst = oldFirst;
    walked->oldCount = oldCount;
    walked->first = w.first;
}

// A list's match among the pass's remembered lists.
struct listMatch_s {
    const listMemo_s *memo = nullptr;  // the remembered list it takes its end from, if any
    listMemo_s *walked = nullptr;      // a slot to remember it in
    int tailStart = -1, tailOld = 0, memoStart = 0;
};

// The remembered list with the longest common end with this one: from
// new entry tailStart on (memo entry memoStart on), with tailOld old
// entries left; a list that shares no end with any is remembered in a
// slot no list of this pass holds.
listMatch_s SV_MatchListMemo(svDeltaCache_s &cache, unsigned generation, const clientSnapshot_s *to, int newCount,
                             int oldFirst, int oldCount) {
    listMatch_s r;
    const int oldest = svs.nextSnapshotEntities - svs.numSnapshotEntities;  // ring entries before it are overwritten
    for (listMemo_s &m : cache.memos) {
        const bool holds =
            m.generation == generation && m.newFirst >= oldest && (!m.oldCount || m.oldFirst >= oldest);
        if (!holds) {
            if (!r.walked) r.walked = &m;
            continue;
        }
        if (newCount > MAX_SNAPSHOT_ENTITIES) continue;
        const int tail = SV_CommonTail(m.newFirst, m.newCount, to->first_entity, newCount);
        if (!tail || (r.memo && newCount - tail >= r.tailStart)) continue;
        const int start = m.newCount - tail, old = m.oldCount - m.oldRead[start];
        if (old > SV_CommonTail(m.oldFirst, m.oldCount, oldFirst, oldCount)) continue;
        r.memo = &m;
        r.memoStart = start;
        r.tailOld = old;
        r.tailStart = newCount - tail;
    }
    return r;
}

}  // namespace

void SV_WriteSnapshotEntities(svSendPass_s *pass, const clientSnapshot_s *from, const clientSnapshot_s *to,
                               msg_s *msg) {
    const unsigned generation = pass->generation;
    svDeltaCache_s &cache = *pass->deltas;
    if (cache.generation != generation) {
        cache.generation = generation;
        cache.arenaBits = 0;
    }
    listWriter_s w;
    w.cache = &cache;
    w.msg = msg;
    SV_SetLimit(&w);
    const snapshotEntity_s *ring = svs.snapshotEntities;
    const entityState_s *states = svs.snapshotStates;
    const int ringSize = svs.numSnapshotEntities;
    const int newCount = to->num_entities, oldCount = from ? from->num_entities : 0;
    const int oldFirst = from ? from->first_entity : 0;
    const listMatch_s match = SV_MatchListMemo(cache, generation, to, newCount, oldFirst, oldCount);
    const listMemo_s *memo = match.memo;
    listMemo_s *walked = match.walked;
    int tailStart = match.tailStart;
    const int tailOld = match.tailOld, memoStart = match.memoStart;
    const bool recording = newCount <= MAX_SNAPSHOT_ENTITIES && !memo && walked;
    int oldIndex = 0, newIndex = 0;
    // ring slots of entities newIndex and oldIndex
    int newSlot = to->first_entity % ringSize;
    int oldSlot = from ? from->first_entity % ringSize : 0;
    while (newIndex < newCount || oldIndex < oldCount) {
        if (newIndex == tailStart && oldIndex == oldCount - tailOld) {
            // the rest is the remembered run's end, if it fits whole
            const int start = memo->first + memo->runBits[memoStart];
            const int nbits = memo->runBits[memo->newCount] - memo->runBits[memoStart];
            const bool joins = w.nbits && w.first + w.nbits == start;
            const int end = w.msg->bitPos + w.nbits + nbits;  // the pending run goes first either way
            if (!nbits) break;
            if (end < w.limit) {
                if (!joins) {
                    SV_FlushRun(&w);
                    w.first = start;
                }
                w.nbits += nbits;
                break;
            }
            tailStart = -1;
        }
        if (recording) {
            walked->runBits[newIndex] = w.nbits;
            walked->oldRead[newIndex] = oldIndex;
            // the first list of a pass codes its deltas: their bases are cold,
            // so the one two old entries on is asked for
            if (oldIndex + 2 < oldCount) {
                const int ahead = oldSlot + 2 < ringSize ? oldSlot + 2 : oldSlot + 2 - ringSize;
                SV_PrefetchState<false>(&states[ring[ahead].state]);
            }
        }
        const snapshotEntity_s *newent = newIndex < newCount ? &ring[newSlot] : nullptr;
        const snapshotEntity_s *oldent = oldIndex < oldCount ? &ring[oldSlot] : nullptr;
        const int newnum = newent ? newent->number : 9999;
        const int oldnum = oldent ? oldent->number : 9999;
        if (newnum <= oldnum) {
            if (newnum == oldnum)
                SV_WriteDelta(&w, generation, oldent->state, &states[oldent->state], &states[newent->state]);
            else
                SV_WriteDelta(&w, generation, SV_DELTA_BASELINE, &sv.svEntities[newnum].baseline,
                              &states[newent->state]);
            newIndex++;
            newSlot = newSlot + 1 == ringSize ? 0 : newSlot + 1;
        } else {
            SV_FlushRun(&w);
            w.plain = false;
            MSG_WriteDeltaEntity(msg, &states[oldent->state], nullptr, ktrue);
            SV_SetLimit(&w);
        }
        if (newnum >= oldnum) {
            oldIndex++;
            oldSlot = oldSlot + 1 == ringSize ? 0 : oldSlot + 1;
        }
    }
    if (recording && w.plain && !w.runs) SV_RememberList(walked, w, generation, to, oldFirst, oldCount, oldIndex);
    SV_FlushRun(&w);
    MSG_WriteBits(msg, ENTITYNUM_LIST_END, GENTITYNUM_BITS);
}
