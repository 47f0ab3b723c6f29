// Differential: the table decoder of the bit-packed readers (MSG_ReadBits,
// MSG_ReadByte, MSG_ReadChar, MSG_ReadShort, MSG_ReadLong, MSG_ReadLongs,
// MSG_ReadData, MSG_ReadDeltaUsercmdKey) against the fixed tree walked bit by bit, and the
// raw-mode readers against plain little-endian bytes, over any bytes, with
// the message cut short of its buffer (usedBytes below maxsize) and reads
// that run past both ends. Every value, bit position and read position must
// agree; bits and bytes at or past maxsize read as 0.
//
// Input: byte 0 seeds the sequence of reads, byte 1 cuts usedBytes (and with
// its top bit reads the message in raw mode), byte 2 the bit the reads start
// at (near the start, or near or past the end of the buffer); the rest is the
// message buffer. Reads of whole bytes come often, so look-ups that decode
// two codes at once meet every way a field can end.
#include "fuzz/fuzz_harness.h"
#include "network/huffman.h"
#include "network/msg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The reference: the fixed tree over a copy of the buffer padded with zeros.
struct TreeReader {
    std::vector<byte> bytes;
    int bitPos = 0;

    uint32_t RawBits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; i++) v |= static_cast<uint32_t>(Huff_getBit(bytes.data(), &bitPos)) << i;
        return v;
    }
    int Symbol() {
        int ch = 0;
        Huff_offsetReceive(Huff_FixedCode()->trees.decompressor.tree, &ch, bytes.data(), &bitPos);
        return ch;
    }
    uint32_t Bits(int bits) {
        const int raw = bits & 7;
        uint32_t value = RawBits(raw);
        for (int k = 0; k < bits >> 3; k++) value |= static_cast<uint32_t>(Symbol()) << (raw + 8 * k);
        return value;
    }
};

// A user command delta read from the tree, field by field, into a copy of
// from (so the padding byte agrees with the reader's).
usercmd_s TreeUsercmd(TreeReader &tree, int key, const usercmd_s &from) {
    usercmd_s to = from;
    to.cmdTime = tree.Bits(1) ? static_cast<int32_t>(static_cast<uint32_t>(from.cmdTime) + tree.Bits(8))
                              : static_cast<int32_t>(tree.Bits(32));
    if (!tree.Bits(1)) return to;
    key ^= to.cmdTime;
    const auto field = [&](int old, int bits) {
        if (!tree.Bits(1)) return old;
        return static_cast<int>(tree.Bits(bits)) ^ (key & static_cast<int>((1u << bits) - 1));
    };
    const auto move = [&](int old) {
        const int8_t m = static_cast<int8_t>(field(old, 8));
        return static_cast<int8_t>(m == -128 ? -127 : m);
    };
    for (int &angle : to.angles) angle = field(angle, 16);
    to.moveForward = move(from.moveForward);
    to.moveRight = move(from.moveRight);
    to.moveUp = move(from.moveUp);
    to.buttons = field(from.buttons, 16);
    for (uint8_t *b : {&to.weapon, &to.powerSelect, &to.itemSelect, &to.genericCommand})
        *b = static_cast<uint8_t>(field(*b, 8));
    return to;
}

// What a typed reader returns for the value read: its narrowing, or -1 once
// the read position has passed usedBytes.
int Typed(int width, uint32_t value, bool pastEnd) {
    if (pastEnd) return -1;
    if (width == 8) return static_cast<int8_t>(value);
    if (width == 16) return static_cast<int16_t>(value);
    return static_cast<int>(value);
}

int ReadTyped(msg_s *msg, int width) {
    if (width == 8) return MSG_ReadChar(msg);
    if (width == 16) return MSG_ReadShort(msg);
    return MSG_ReadLong(msg);
}

[[noreturn]] void Mismatch(const char *what, int step, long long got, long long want) {
    fprintf(stderr, "huffdecode: %s differs at read %d: %lld, tree %lld\n", what, step, got, want);
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return fuzz::StartMessages(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::StartRuntime();
    if (size < 3 || size > 4096) return 0;
    fuzz::PeerInput([&] {
        const int maxsize = static_cast<int>(size - 3);
        std::vector<byte> buf(data + 3, data + size);
        buf.resize(maxsize + 1);  // never read: a zero-size buffer still has an address
        TreeReader tree;
        // the longest read (a 7-bit raw part and four longest codes) past the end
        tree.bytes.assign(buf.begin(), buf.begin() + maxsize);
        tree.bytes.resize(maxsize + 64, 0);

        msg_s msg;
        MSG_Init(&msg, buf.data(), maxsize);
        msg.usedBytes = maxsize - data[1] % 8 > 0 ? maxsize - data[1] % 8 : 0;
        MSG_BeginReading(&msg);
        // from byte 2: bits 0..127 from the start, or 64 before the end to 63 past it
        const int start = data[2] < 128 ? data[2] : 8 * maxsize - 64 + (data[2] - 128);
        msg.bitPos = tree.bitPos = start < 0 ? 0 : start > 8 * maxsize + 63 ? 8 * maxsize : start;

        uint32_t lcg = data[0] * 2654435761u + 1;
        if (data[1] & 0x80) {
            // raw mode: little-endian bytes from readPos, 0 at or past maxsize
            const int startBit = msg.bitPos;
            MSG_BeginReadingOOB(&msg);
            msg.bitPos = startBit;
            msg.readPos = startBit / 8;
            int readPos = msg.readPos, bitPos = msg.bitPos;
            const auto rawBytes = [&](int n) {
                uint32_t v = 0;
                for (int i = 0; i < n; i++) {
                    const int at = readPos + i;
                    v |= static_cast<uint32_t>(at < maxsize ? buf[at] : 0) << (8 * i);
                }
                readPos += n;
                bitPos += 8 * n;
                return v;
            };
            for (int step = 0; step < 256 && readPos < maxsize + 8; step++) {
                lcg = lcg * 1664525u + 1013904223u;
                const int width = 8 << ((lcg >> 8) % 3);
                const int kind = (lcg >> 24) % 4;
                int got;
                int want;
                if (kind == 0) {  // a byte
                    got = MSG_ReadByte(&msg);
                    const uint32_t v = rawBytes(1);
                    want = readPos > msg.usedBytes ? -1 : static_cast<int>(v);
                } else if (kind == 1) {  // a typed reader
                    got = ReadTyped(&msg, width);
                    const uint32_t v = rawBytes(width / 8);
                    want = Typed(width, v, readPos > msg.usedBytes);
                } else {  // bits, signed in half of them; 16 bits come sign-extended either way
                    const bool sign = kind == 3;
                    got = MSG_ReadBits(&msg, sign ? -width : width);
                    const uint32_t v = rawBytes(width / 8);
                    want = width == 16 || (sign && width == 8) ? Typed(width, v, false) : static_cast<int>(v);
                }
                if (got != want) Mismatch("raw value", step, got, want);
                if (msg.readPos != readPos) Mismatch("raw read position", step, msg.readPos, readPos);
                if (msg.bitPos != bitPos) Mismatch("raw bit position", step, msg.bitPos, bitPos);
            }
            return;
        }
        for (int step = 0; step < 256 && tree.bitPos < 8 * maxsize + 64; step++) {
            lcg = lcg * 1664525u + 1013904223u;
            const int kind = (lcg >> 24) % 6;
            // half the bit reads are whole bytes: 8, 16, 24 or 32 bits
            const int width = (lcg & 0x10000) ? 8 * (1 + (lcg >> 8) % 4) : 1 + (lcg >> 8) % 32;
            if (kind == 0) {  // a byte read: -1 once past usedBytes
                const int got = MSG_ReadByte(&msg);
                const int sym = tree.Symbol();
                const int want = (tree.bitPos >> 3) + 1 > msg.usedBytes ? -1 : (sym & 0xFF);
                if (got != want) Mismatch("byte", step, got, want);
            } else if (kind == 1) {  // a run of bytes
                byte out[40];
                const int length = width;
                MSG_ReadData(&msg, out, length);
                for (int i = 0; i < length; i++) {
                    const int sym = tree.Symbol();
                    const int want = (tree.bitPos >> 3) + 1 > msg.usedBytes ? -1 : (sym & 0xFF);
                    if (out[i] != static_cast<byte>(want)) Mismatch("data byte", step, out[i], want);
                }
            } else if (kind == 4) {  // a user command against a from built of the seed
                usercmd_s from;
                memset(&from, 0, sizeof(from));
                for (size_t i = 0; i < sizeof(from); i++) reinterpret_cast<byte *>(&from)[i] = static_cast<byte>(lcg >> (i % 24));
                usercmd_s got = from;
                const int key = static_cast<int>(lcg * 2654435761u);
                MSG_ReadDeltaUsercmdKey(&msg, key, &from, &got);
                const usercmd_s want = TreeUsercmd(tree, key, from);
                if (memcmp(&got, &want, sizeof(got)) != 0) Mismatch("user command", step, got.cmdTime, want.cmdTime);
            } else if (kind == 5 && (lcg & 0x300) == 0x300) {  // longs in a row
                int got[3];
                const int count = 1 + (lcg >> 12) % 3;
                MSG_ReadLongs(&msg, got, count);
                for (int i = 0; i < count; i++) {
                    const uint32_t value = tree.Bits(32);
                    const int want = Typed(32, value, (tree.bitPos >> 3) + 1 > msg.usedBytes);
                    if (got[i] != want) Mismatch("long in a row", step, got[i], want);
                }
            } else if (kind == 5) {  // a typed reader of 8, 16 or 32 bits
                const int typedWidth = 8 << ((lcg >> 8) % 3);
                const int got = ReadTyped(&msg, typedWidth);
                const uint32_t value = tree.Bits(typedWidth);
                const int want = Typed(typedWidth, value, (tree.bitPos >> 3) + 1 > msg.usedBytes);
                if (got != want) Mismatch("typed", step, got, want);
            } else {  // bits, signed in half of them
                const bool sign = kind == 3 && width < 32;
                const uint32_t got = static_cast<uint32_t>(MSG_ReadBits(&msg, sign ? -width : width));
                uint32_t want = tree.Bits(width);
                if (sign && (want & (1u << (width - 1)))) want |= ~((1u << width) - 1);
                if (got != want) Mismatch("bits", step, got, want);
            }
            if (msg.bitPos != tree.bitPos) Mismatch("bit position", step, msg.bitPos, tree.bitPos);
            if (msg.readPos != (tree.bitPos >> 3) + 1) Mismatch("read position", step, msg.readPos, (tree.bitPos >> 3) + 1);
        }
    });
    return 0;
}
