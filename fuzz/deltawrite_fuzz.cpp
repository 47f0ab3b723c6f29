// Differential: the delta writers (changed words found in blocks, deltas
// coded apart and appended, appended strings copied a block at a time)
// against the plain writers that compare every row and write every field
// bit by bit (tests/support/delta_reference.h). Bytes, bit position and the
// overflow flag must agree at any start bit and any message size.
//
// Input: byte 0 picks the writer (entity, player state, appended bits) and
// its flags, byte 1 the start bit and how far the message is cut short; the
// rest is the old record, then the changes (a word index and its new value),
// or, for appended bits, the first bit, the length and the source bytes.
#include "fuzz/fuzz_harness.h"
#include "network/msg.h"
#include "network/msg_coded.h"
#include "tests/support/delta_reference.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

struct Written {
    std::vector<byte> bytes;
    int bitPos = 0;
    int overflowed = 0;
    bool operator==(const Written &o) const {
        return bytes == o.bytes && bitPos == o.bitPos && overflowed == o.overflowed;
    }
};

Written WriteWith(const std::function<void(msg_s *)> &write, int lead, int maxsize) {
    std::vector<byte> data(maxsize, 0xA5);
    msg_s m;
    MSG_Init(&m, data.data(), maxsize);
    for (int i = 0; i < lead; i++) MSG_WriteBits(&m, i & 1, 1);
    write(&m);
    Written w;
    w.bytes.assign(data.begin(), data.begin() + m.usedBytes);
    w.bitPos = m.bitPos;
    w.overflowed = m.overflowed;
    return w;
}

void Expect(bool same, const char *what) {
    if (same) return;
    fprintf(stderr, "deltawrite_fuzz: %s differs from the plain writes\n", what);
    abort();
}

// The fast writer against the plain one, roomy and cut short by `cut` bytes
// from where the plain writes end.
void Compare(const std::function<void(msg_s *)> &fast, const std::function<void(msg_s *)> &plain, int lead, int cut,
             const char *what) {
    const Written roomy = WriteWith(plain, lead, 16384);
    Expect(WriteWith(fast, lead, 16384) == roomy, what);
    const int size = static_cast<int>(roomy.bytes.size()) + 6 - cut;
    if (size > 0) Expect(WriteWith(fast, lead, size) == WriteWith(plain, lead, size), what);
}

// The old record from the input, then the new one: the old with the changes.
template <class Record>
void Records(const uint8_t *data, size_t size, Record *from, Record *to) {
    const size_t n = size < sizeof(Record) ? size : sizeof(Record);
    memset(from, 0, sizeof(Record));
    memcpy(from, data, n);
    *to = *from;
    constexpr int words = sizeof(Record) / 4;
    for (size_t i = n; i + 6 <= size; i += 6) {
        const int w = (data[i] | (data[i + 1] << 8)) % words;
        memcpy(reinterpret_cast<byte *>(to) + 4 * w, data + i + 2, 4);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return fuzz::StartMessages(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::StartRuntime();
    if (size < 2 || size > 8192) return 0;
    const int mode = data[0];
    const int lead = data[1] & 7;
    const int cut = data[1] >> 3;
    data += 2;
    size -= 2;

    switch (mode % 3) {
    case 0: {
        entityState_s from, to;
        Records(data, size, &from, &to);
        from.number &= MAX_GENTITIES - 1;
        to.number = (mode & 8) ? (from.number + 1) & (MAX_GENTITIES - 1) : from.number;
        const bool force = mode & 4;
        const entityState_s *base = (mode & 16) ? nullptr : &from;
        const kboolean kforce = force ? ktrue : kfalse;
        const auto plain = [&](msg_s *m) { delta_reference::EntityDelta(m, base, &to, force); };
        Compare([&](msg_s *m) { MSG_WriteDeltaEntity(m, base, &to, kforce); }, plain, lead, cut, "entity delta");
        msgCoded_s coded;
        const int nbits = MSG_CodeDeltaEntity(&coded, base, &to, kforce);
        Expect(nbits >= 0, "coded entity delta");
        Expect(WriteWith([&](msg_s *m) { Expect(MSG_WriteCoded(m, coded.data, nbits), "coded append"); }, lead,
                         16384) == WriteWith(plain, lead, 16384),
               "coded entity delta");
        break;
    }
    case 1: {
        playerState_s from, to;
        Records(data, size, &from, &to);
        const bool vehicle = mode & 4;
        const playerState_s *base = (mode & 16) ? nullptr : &from;
        Compare([&](msg_s *m) { MSG_WriteDeltaPlayerstate(m, base, &to, vehicle ? ktrue : kfalse); },
                [&](msg_s *m) { delta_reference::PlayerDelta(m, base, &to, vehicle); }, lead, cut,
                "player-state delta");
        break;
    }
    default: {
        if (size < 4) return 0;
        const int firstBit = (data[0] | (data[1] << 8)) % 256;
        const int nbits = 1 + (data[2] | (data[3] << 8)) % 8192;
        // just the 32-bit words holding the string's bits
        std::vector<byte> source(4 * ((firstBit + nbits + 31) / 32), 0);
        const size_t n = size - 4 < source.size() ? size - 4 : source.size();
        memcpy(source.data(), data + 4, n);
        const int split = (mode >> 2) % (nbits + 1);
        const auto fast = [&](msg_s *m) {
            if (!MSG_WriteCodedBits(m, source.data(), firstBit, split)) return;
            MSG_WriteCodedBits(m, source.data(), firstBit + split, nbits - split);
        };
        const Written plain = WriteWith([&](msg_s *m) { delta_reference::Bits(m, source.data(), firstBit, nbits); },
                                        lead, 16384);
        Expect(WriteWith(fast, lead, 16384) == plain, "appended bits");
        break;
    }
    }
    return 0;
}
