// Bit strings coded the way MSG_WriteBits codes fields into a bit-packed
// message, built apart from any message. The code of a field sequence does
// not depend on the bit position it starts at (raw low bits, then the fixed
// code of each whole byte, all appended in order), so a string coded once
// can be appended to any message with MSG_WriteCoded and gives the bits the
// same writes would have given there.
// Shared by the message files; not part of the message interface.
#pragma once

#include <cstdint>

#include "network/huffman.h"
#include "network/msg.h"

enum { MSG_CODED_MAX_BYTES = 1024 };

struct msgCoded_s {
    uint32_t acc;  // bits not yet stored, first bit lowest
    int accBits;   // 0..15 between writes
    int bytes;     // whole bytes stored in data
    bool full;     // a write did not fit: the string is unusable
    byte data[MSG_CODED_MAX_BYTES + 4];
};

inline void MSG_CodedReset(msgCoded_s *c) {
    c->acc = 0;
    c->accBits = 0;
    c->bytes = 0;
    c->full = false;
}

// Appends the low n (<= 16) bits of value (already masked).
inline void MSG_CodedPut(msgCoded_s *c, uint32_t value, int n) {
    c->acc |= value << c->accBits;
    c->accBits += n;
    if (c->accBits >= 16) {
        if (c->bytes + 2 > MSG_CODED_MAX_BYTES) {
            c->full = true;
            c->bytes = 0;
        }
        c->data[c->bytes] = static_cast<byte>(c->acc);
        c->data[c->bytes + 1] = static_cast<byte>(c->acc >> 8);
        c->bytes += 2;
        c->acc >>= 16;
        c->accBits -= 16;
    }
}

// MSG_WriteBits of a bit-packed message: bits 1..32 or -1..-31.
inline void MSG_CodedWriteBits(msgCoded_s *c, int value, int bits) {
    if (bits < 0) bits = -bits;
    uint32_t v = static_cast<uint32_t>(value);
    if (bits < 32) v &= (1u << bits) - 1;
    const int raw = bits & 7;
    if (raw) {
        MSG_CodedPut(c, v & ((1u << raw) - 1), raw);
        v >>= raw;
    }
    for (int k = bits >> 3; k > 0; k--, v >>= 8) {
        const uint32_t b = v & 0xFF;
        MSG_CodedPut(c, Huff_FixedEncodeBits[b], Huff_FixedEncodeLen[b]);
    }
}

// Stores the pending bits (the last byte's unused bits are 0) and returns the
// length of the string in bits.
inline int MSG_CodedFinish(msgCoded_s *c) {
    const int nbits = c->bytes * 8 + c->accBits;
    if (c->accBits > 0) c->data[c->bytes] = static_cast<byte>(c->acc);
    if (c->accBits > 8) c->data[c->bytes + 1] = static_cast<byte>(c->acc >> 8);
    return nbits;
}

// Appends nbits of a finished string to a bit-packed message, exactly as
// the writes that coded it would have written them there. Returns false and
// writes nothing when the message is in raw mode or has less room than the
// string plus the 4-byte reserve every write keeps: the caller then makes
// the writes themselves, so a message near its end fills and overflows just
// as it would have.
bool MSG_WriteCoded(msg_s *msg, const byte *data, int nbits);
