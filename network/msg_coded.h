// Bit strings coded the way MSG_WriteBits codes fields into a bit-packed
// message, built apart from any message. The code of a field sequence does
// not depend on the bit position it starts at (raw low bits, then the fixed
// code of each whole byte, all appended in order), so a string coded once
// can be appended to any message with MSG_WriteCoded and gives the bits the
// same writes would have given there. The message files code entity deltas
// this way; the snapshot writer keeps coded deltas to append them for every
// client that deltas against the same base.
#pragma once

#include <cstdint>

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

// Stores the pending bits and returns the length of the string in bits. The
// bits from there up to the next whole 32-bit word are 0, as MSG_WriteCoded
// needs.
inline int MSG_CodedFinish(msgCoded_s *c) {
    const int nbits = c->bytes * 8 + c->accBits;
    const uint32_t pending = c->acc;
    for (int k = 0; k < 4; k++) c->data[c->bytes + k] = static_cast<byte>(pending >> (8 * k));
    return nbits;
}

// The bytes a finished string of nbits occupies with its zero bits up to
// the next whole 32-bit word (what a copy of it must keep).
inline int MSG_CodedStorageBytes(int nbits) { return ((nbits + 31) >> 5) * 4; }

// Codes the delta of an entity that is present (to not null; a null from
// counts as an all-zero state) into c, as MSG_WriteDeltaEntity would write
// it, and finishes the string: its length in bits, 0 when there is nothing
// to write, -1 when it did not fit the string (the caller then writes the
// delta with MSG_WriteDeltaEntity).
int MSG_CodeDeltaEntity(msgCoded_s *c, const entityState_s *from, const entityState_s *to, kboolean force);

// Appends nbits of a finished string to a bit-packed message, exactly as
// the writes that coded it would have written them there, a 32-bit word at a
// time. data holds zero bits from nbits up to the next whole word (see
// MSG_CodedFinish). Bytes of the message past the last bit written are left
// as they were, as the writes leave them. Returns false and
// writes nothing when the message is in raw mode or has less room than the
// string plus the 4-byte reserve every write keeps: the caller then makes
// the writes themselves, so a message near its end fills and overflows just
// as it would have.
bool MSG_WriteCoded(msg_s *msg, const byte *data, int nbits);

// MSG_WriteCoded of the nbits of a string that start at bit firstBit of data
// (bits around them may hold anything; the 32-bit words holding its bits are
// readable). Strings appended one after another to a message with
// MSG_WriteCoded are one string of the message's bits from where the first
// began, so several that lie end to end are appended with one call.
bool MSG_WriteCodedBits(msg_s *msg, const byte *data, int firstBit, int nbits);
