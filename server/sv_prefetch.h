// Prefetch helpers of the send pass: each asks for lines ahead of their use
// and changes nothing (a hint; the result never depends on it).
//
// A function that does nothing but prefetch looks free of effects to the
// optimiser, which then drops its calls whole. So every prefetch helper, here
// and where a file has its own, is always inlined into the code that does
// the work ([[gnu::always_inline]]).
#pragma once

#include <cstddef>

#include "server/server.h"

// Asks for every line of a record ahead of its use: the stored states and
// client frames a pass reads or overwrites were last touched many frames ago.
template <bool kForWrite>
[[gnu::always_inline]] inline void SV_PrefetchRange(const void *record, unsigned size) {
    const char *p = (const char *)record;
    for (unsigned off = 0; off < size; off += 64) __builtin_prefetch(p + off, kForWrite);
    __builtin_prefetch(p + size - 1, kForWrite);
}
template <bool kForWrite>
[[gnu::always_inline]] inline void SV_PrefetchState(const entityState_s *s) {
    SV_PrefetchRange<kForWrite>(s, sizeof(entityState_s));
}
// The ring entries first .. first + count - 1 (ring indices, taken modulo
// the ring's size): up to the ring's end, then what wrapped to its start.
[[gnu::always_inline]] inline void SV_PrefetchRing(int first, int count) {
    first %= svs.numSnapshotEntities;
    const int unbroken = count < svs.numSnapshotEntities - first ? count : svs.numSnapshotEntities - first;
    SV_PrefetchRange<false>(&svs.snapshotEntities[first], unbroken * sizeof(snapshotEntity_s));
    if (unbroken < count) SV_PrefetchRange<false>(svs.snapshotEntities, (count - unbroken) * sizeof(snapshotEntity_s));
}
// The heads of the first count client slots (the words the frame's walks
// over the slots read, up to the netchan's fragment words): slots lie far
// apart, each head on lines of its own, so a walk asks for them all first.
[[gnu::always_inline]] inline void SV_PrefetchClientHeads(int count) {
    constexpr unsigned head = offsetof(client_s, netchan.fragmentLength) + sizeof(int);
    for (int i = 0; i < count; i++) SV_PrefetchRange<false>(&svs.clients[i], head);
}
