// Helpers shared by the message files; not part of the message interface.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/k_shared.h"
#include "network/huffman.h"

inline int MSG_FloatBits(float f) {
    int i;
    memcpy(&i, &f, sizeof(i));
    return i;
}

inline float MSG_IntBitsToFloat(int i) {
    float f;
    memcpy(&f, &i, sizeof(f));
    return f;
}

// kbitmask[bits - 1] for 1..32; no bits outside that range.
inline int MSG_BitMask(int bits) {
    if (bits <= 0) return 0;
    if (bits >= 32) return -1;
    return static_cast<int>((1u << bits) - 1);
}

// The fixed code's record (huffman.cpp), read directly by the message
// files' coders on their hot paths; the first MSG_Init builds it, before any
// message is coded. Outside the network library it is read through
// Huff_FixedCode().
extern huffFixedCode_s huffFixed;

// ---- reading inside the buffer ----
// A bit position over a buffer that the caller has checked holds every byte
// the reads will touch (their windows included: see MSG_CursorSpanBytes), so
// each read is a 32-bit load and table look-ups with no end tests. The bits
// come out exactly as MSG_ReadBits gives them there; the caller stores the
// position back (bitPos, and readPos = (bitPos >> 3) + 1).
struct msgCursor_s {
    const byte *data;
    int pos;  // stream bit, not negative
};

// The bytes from a cursor's start that reads of `bits` stream bits in all
// may touch: their own and the 4-byte window of the last code.
constexpr int MSG_CursorSpanBytes(int bits) { return (bits + 7) / 8 + 5; }

// The next 25 or more stream bits at pos, first bit lowest.
inline uint32_t MSG_CursorWindow(const byte *data, int pos) {
    uint32_t w;
    memcpy(&w, data + (pos >> 3), sizeof(w));  // little-endian host (i386)
    return w >> (pos & 7);
}

// A bit-packed read of n (1..32) bits, unsigned: the raw low bits, then the
// codes two at a time from one window (25 bits or more hold two codes of at
// most HUFF_FIXED_MAX_BITS): one look-up when the table's entry holds both,
// else a second one further along the window. At most 7 + 4 x
// HUFF_FIXED_MAX_BITS bits.
inline uint32_t MSG_CursorRead(msgCursor_s *c, int n) {
    constexpr uint32_t kIndexMask = (1u << HUFF_FIXED_MAX_BITS) - 1;
    const int raw = n & 7;
    uint32_t value = MSG_CursorWindow(c->data, c->pos) & ((1u << raw) - 1);
    int at = c->pos + raw;
    int shift = raw;  // where the next decoded byte goes in value
    for (int left = n >> 3; left > 0; left -= 2, shift += 16) {
        const uint32_t window = MSG_CursorWindow(c->data, at);
        const uint32_t e = huffFixed.decode[window & kIndexMask];
        // a NYT symbol (256) spills into the next byte's lowest bit
        const uint32_t first = static_cast<uint32_t>(Huff_DecodeSymbol(e));
        const int length = Huff_DecodeLength(e);
        if (left == 1) {
            value |= first << shift;
            at += length;
            break;
        }
        const int both = Huff_DecodePairLength(e);
        if (both) {
            value |= Huff_DecodePair(e) << shift;
            at += both;
        } else {
            const uint32_t next = huffFixed.decode[(window >> length) & kIndexMask];
            value |= (first | static_cast<uint32_t>(Huff_DecodeSymbol(next)) << 8) << shift;
            at += length + Huff_DecodeLength(next);
        }
    }
    c->pos = at;
    return value;
}

// True once the filesystem can read the override files.
bool MSG_FilesystemReady(void);
