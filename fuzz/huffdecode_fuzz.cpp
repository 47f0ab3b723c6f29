// Differential: the table decoder of the bit-packed readers (MSG_ReadBits,
// MSG_ReadByte, MSG_ReadData) against the fixed tree walked bit by bit, over
// any bytes, with the message cut short of its buffer (usedBytes below
// maxsize) and reads that run past both ends. Every value, bit position and
// read position must agree; bits at or past maxsize read as 0.
//
// Input: byte 0 seeds the sequence of reads, byte 1 cuts usedBytes, byte 2
// the bit the reads start at; the rest is the message buffer.
#include "fuzz/fuzz_harness.h"
#include "network/huffman.h"
#include "network/msg.h"

#include <cstdio>
#include <cstdlib>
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
        Huff_offsetReceive(msgHuff.decompressor.tree, &ch, bytes.data(), &bitPos);
        return ch;
    }
    uint32_t Bits(int bits) {
        const int raw = bits & 7;
        uint32_t value = RawBits(raw);
        for (int k = 0; k < bits >> 3; k++) value |= static_cast<uint32_t>(Symbol()) << (raw + 8 * k);
        return value;
    }
};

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
        msg.bitPos = tree.bitPos = data[2] % 64 < 8 * maxsize ? data[2] % 64 : 0;

        uint32_t lcg = data[0] * 2654435761u + 1;
        for (int step = 0; step < 256 && tree.bitPos < 8 * maxsize + 64; step++) {
            lcg = lcg * 1664525u + 1013904223u;
            const int kind = (lcg >> 24) % 4;
            const int width = 1 + (lcg >> 8) % 32;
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
