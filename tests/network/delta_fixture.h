// Random states for the delta tests and benchmarks: values that fit each
// row's width, so a round trip must give them back word for word.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "network/msg.h"

namespace delta_fixture {

// A message over its own 16 KB buffer, rewound to read back what was written.
struct Buf {
    std::vector<byte> data = std::vector<byte>(16384);
    msg_s m;
    Buf() { MSG_Init(&m, data.data(), static_cast<int>(data.size())); }
    void Rewind() { MSG_BeginReading(&m); }
};

inline int32_t Word(const void *rec, int off) {
    int32_t v;
    memcpy(&v, static_cast<const byte *>(rec) + off, 4);
    return v;
}

inline void SetWord(void *rec, int off, int32_t v) { memcpy(static_cast<byte *>(rec) + off, &v, 4); }

inline int32_t FloatWord(float f) {
    int32_t v;
    memcpy(&v, &f, 4);
    return v;
}

// A value for a row: floats of every form (small integral, fractional, huge,
// NaN), integers within the width; zero now and then.
inline int32_t RandomValue(std::mt19937 &rng, int bits) {
    if (rng() % 6 == 0) return 0;
    if (bits == 0) {
        switch (rng() % 5) {
        case 0: return FloatWord(static_cast<float>(static_cast<int>(rng() % 8192) - 4096));
        case 1: return FloatWord(static_cast<float>(static_cast<int>(rng() % 20000) - 10000) / 8.0f);
        case 2: return FloatWord(1.0e9f * ((rng() & 1) ? 1 : -1));
        case 3: return static_cast<int32_t>(0x7FC00001u);  // NaN, sent bit for bit
        default: return FloatWord(static_cast<float>(rng()) / 1000.0f);
        }
    }
    const int n = bits < 0 ? -bits : bits;
    uint32_t v = rng();
    if (n < 32) v &= (1u << n) - 1;
    if (bits < 0 && n < 32 && (v & (1u << (n - 1)))) v |= ~((1u << n) - 1);  // sign-extended
    return static_cast<int32_t>(v);
}

// Changes about a third of the rows of table in rec.
inline void Scramble(std::mt19937 &rng, void *rec, const deltaField_s *table, int num) {
    for (int i = 0; i < num; i++) {
        if (rng() % 3 == 0) SetWord(rec, table[i].offset, RandomValue(rng, table[i].bits));
    }
}

}  // namespace delta_fixture
