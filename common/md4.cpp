// The 32-bit block checksum behind pak and map checksums: MD4 over the bytes,
// its four state words folded by XOR. Words are little-endian; the message is
// encoded and decoded byte by byte.
#include "common/common.h"

#include <cstring>

namespace {

// Hashes a buffer in a single call and returns a 32-bit value. Com_BlockChecksum sets four
// chaining words to MD4's initial values, passes whole 64-byte blocks to MD4Transform straight
// from the caller's buffer, then builds the padded end in a local array and transforms that too.
// The state lives on the stack, so calls share nothing and need no set-up.
struct MD4State {
    uint32_t state[4];
};

inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }

uint32_t GetLE32(const byte *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void MD4Transform(uint32_t state[4], const byte block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; i++) x[i] = GetLE32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    static const int s1[4] = {3, 7, 11, 19};
    for (int i = 0; i < 16; i++) {
        uint32_t t = Rol(a + F(b, c, d) + x[i], s1[i % 4]);
        // The roles rotate one place per step. After 16 steps, a multiple of four, each variable
        // is back in its own role, so the next round and the final sums line up.
        a = d; d = c; c = b; b = t;
    }
    static const int s2[4] = {3, 5, 9, 13};
    static const int k2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (int i = 0; i < 16; i++) {
        uint32_t t = Rol(a + G(b, c, d) + x[k2[i]] + 0x5A827999u, s2[i % 4]);
        a = d; d = c; c = b; b = t;
    }
    static const int s3[4] = {3, 9, 11, 15};
    static const int k3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; i++) {
        uint32_t t = Rol(a + H(b, c, d) + x[k3[i]] + 0x6ED9EBA1u, s3[i % 4]);
        a = d; d = c; c = b; b = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

unsigned Com_BlockChecksum(const void *buffer, int length) {
    const byte *data = (const byte *)buffer;
    uint32_t state[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
    if (length < 0) length = 0;

    int whole = length & ~63;
    for (int i = 0; i < whole; i += 64) MD4Transform(state, data + i);

    // The tail, 0x80, zeros, and the bit count (low 32 bits; the high word is 0).
    byte tail[128];
    int rest = length - whole;
    memset(tail, 0, sizeof(tail));
    // With no tail the buffer is not touched, so a length of 0 never reads it.
    if (rest) memcpy(tail, data + whole, (size_t)rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the 8-byte count must fit after the tail. Length 120 leaves rest 56, so
    // 0x80 lands on index 56, where a one-block count would start; the padding grows to 128 and
    // the count, 960 bits, starts at index 120.
    int padded = rest < 56 ? 64 : 128;
    uint32_t bits = (uint32_t)length << 3;
    tail[padded - 8] = (byte)bits;
    tail[padded - 7] = (byte)(bits >> 8);
    tail[padded - 6] = (byte)(bits >> 16);
    tail[padded - 5] = (byte)(bits >> 24);
    MD4Transform(state, tail);
    if (padded == 128) MD4Transform(state, tail + 64);

    return state[0] ^ state[1] ^ state[2] ^ state[3];
}
