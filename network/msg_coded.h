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
#include <cstring>

#include "network/msg.h"

enum { MSG_CODED_MAX_BYTES = 1024 };

// A coder of a bit string into a caller's buffer from a given bit on; the
// bits of the buffer below that bit in its byte are kept.
struct msgCodedWriter_s {
    uint32_t acc;  // bits not yet stored, first bit lowest
    int accBits;   // 0..15 between writes
    byte *buffer;
    byte *out;     // where the next two bytes go
    byte *last;    // the last place for two bytes: the finish stores 4 bytes after them
    int firstBit;  // of the string in buffer
    bool full;     // a write did not fit: the string is unusable
};

// bytes: the whole buffer's size; the string fits while it stays 4 bytes
// short of the end (the finish stores a whole word after its last bits).
inline void MSG_CodedBegin(msgCodedWriter_s *w, byte *buffer, int bytes, int firstBit) {
    w->buffer = buffer;
    w->out = buffer + (firstBit >> 3);
    w->last = buffer + bytes - 6;
    w->firstBit = firstBit;
    w->accBits = firstBit & 7;
    w->acc = w->accBits ? *w->out & ((1u << w->accBits) - 1) : 0u;
    w->full = false;
}

// Appends the low n (<= 16) bits of value (already masked).
inline void MSG_CodedPut(msgCodedWriter_s *w, uint32_t value, int n) {
    w->acc |= value << w->accBits;
    w->accBits += n;
    if (w->accBits >= 16) {
        if (w->out <= w->last) {
            const uint16_t two = static_cast<uint16_t>(w->acc);
            memcpy(w->out, &two, sizeof(two));  // little-endian host (i386)
            w->out += 2;
        } else {
            w->full = true;
        }
        w->acc >>= 16;
        w->accBits -= 16;
    }
}

// Stores the pending bits and returns the length of the string in bits. The
// bits from there up to the next whole 32-bit word are 0.
inline int MSG_CodedFinish(msgCodedWriter_s *w) {
    memcpy(w->out, &w->acc, sizeof(w->acc));
    return static_cast<int>(w->out - w->buffer) * 8 + w->accBits - w->firstBit;
}

// A string coded into its own buffer, from bit 0.
struct msgCoded_s {
    msgCodedWriter_s w;
    byte data[MSG_CODED_MAX_BYTES + 4];
};

inline void MSG_CodedReset(msgCoded_s *c) { MSG_CodedBegin(&c->w, c->data, sizeof(c->data), 0); }
inline void MSG_CodedPut(msgCoded_s *c, uint32_t value, int n) { MSG_CodedPut(&c->w, value, n); }
inline int MSG_CodedFinish(msgCoded_s *c) { return MSG_CodedFinish(&c->w); }

// The bytes a finished string of nbits occupies with its zero bits up to
// the next whole 32-bit word (what a copy of it must keep).
inline int MSG_CodedStorageBytes(int nbits) { return ((nbits + 31) >> 5) * 4; }

// Codes the delta of an entity that is present (to not null; a null from
// counts as an all-zero state) as MSG_WriteDeltaEntity would write it, into
// buffer (bytes long) from bit firstBit on, and finishes the string: its
// length in bits, 0 when there is nothing to write (the buffer is then left
// as it was), -1 when it did not fit (the caller then writes the delta with
// MSG_WriteDeltaEntity). The snapshot writer codes straight into the bit
// stream its strings lie in.
int MSG_CodeDeltaEntityAt(byte *buffer, int bytes, int firstBit, const entityState_s *from,
                          const entityState_s *to, kboolean force);
// The same into c's own buffer, from bit 0.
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
