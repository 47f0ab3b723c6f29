// Peer input: a whole-message Huffman block (as "connect" carries its user
// info) decompressed in place, then the bit-packed message readers driven by
// the bytes themselves. No input may reach a Com_Error or leave the buffer.
#include "fuzz/fuzz_harness.h"
#include "network/huffman.h"
#include "network/msg.h"

#include <cstring>
#include <vector>

namespace {

// The reads a peer's bytes can steer: four bits of the stream choose the next.
void ReadMix(msg_s &msg) {
    for (int i = 0; i < 512 && msg.readPos <= msg.usedBytes; i++) {
        switch (MSG_ReadBits(&msg, 4)) {
        case 0: MSG_ReadChar(&msg); break;
        case 1: MSG_ReadByte(&msg); break;
        case 2: MSG_ReadShort(&msg); break;
        case 3: MSG_ReadLong(&msg); break;
        case 4: MSG_ReadFloat(&msg); break;
        case 5: MSG_ReadAngle16(&msg); break;
        case 6: MSG_ReadString(&msg); break;
        case 7: MSG_ReadBigString(&msg); break;
        case 8: MSG_ReadStringLine(&msg); break;
        case 9: {
            byte out[64];
            MSG_ReadData(&msg, out, MSG_ReadByte(&msg) & 63);
            break;
        }
        case 10: MSG_ReadDelta(&msg, 7, 1 + (MSG_ReadBits(&msg, 5))); break;
        case 11: MSG_ReadDeltaFloat(&msg, 1.5f); break;
        case 12: MSG_ReadDeltaKey(&msg, 0x5a5a5a5a, 3, 1 + MSG_ReadBits(&msg, 5)); break;
        case 13: MSG_ReadDeltaKeyFloat(&msg, 0x1234, 2.0f); break;
        case 14: MSG_ReadBits(&msg, -(1 + MSG_ReadBits(&msg, 5) % 31)); break;
        default: MSG_ReadBits(&msg, 1 + MSG_ReadBits(&msg, 5)); break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return fuzz::StartMessages(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::StartRuntime();
    if (size > 8192) return 0;
    fuzz::PeerInput([&] {
        const int maxsize = 16384;
        std::vector<byte> buf(maxsize);
        memcpy(buf.data(), data, size);
        // The first byte picks the offset the coded block starts at (a
        // "connect" packet codes from behind its text).
        int offset = size ? data[0] % 16 : 0;
        if ((size_t)offset > size) offset = (int)size;

        msg_s msg;
        MSG_InitOOB(&msg, buf.data(), maxsize);
        msg.usedBytes = (int)size;
        Huff_Decompress(&msg, offset);
        MSG_BeginReadingOOB(&msg);
        msg.readPos = offset;
        MSG_ReadString(&msg);
        MSG_ReadStringLine(&msg);

        // The same bytes as a bit-packed message.
        std::vector<byte> raw(data, data + size);
        raw.resize(size + 1);
        msg_s bits;
        MSG_Init(&bits, raw.data(), (int)raw.size());
        bits.usedBytes = (int)size;
        MSG_BeginReading(&bits);
        ReadMix(bits);

        // And as a raw message switched to bits part way, as packet headers are.
        msg_s mixed;
        MSG_InitOOB(&mixed, raw.data(), (int)raw.size());
        mixed.usedBytes = (int)size;
        MSG_BeginReadingOOB(&mixed);
        MSG_ReadLong(&mixed);
        MSG_ReadShort(&mixed);
        MSG_Bitstream(&mixed);
        ReadMix(mixed);
    });
    return 0;
}
