// Peer input: a run of packets from one client into the server's channel for
// it (sequence, kport, fragments and their reassembly), each accepted message
// then read as the server reads a client message. No input may reach a
// Com_Error. Input: packets, each a 2-byte little-endian length and its bytes.
#include "fuzz/fuzz_harness.h"
#include "common/common.h"
#include "network/msg.h"
#include "network/net_chan.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return fuzz::StartMessages(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static netchan_s chan;
    static bool started = false;
    if (!started) {
        started = true;
        fuzz::StartRuntime();
        Netchan_Init(0x1234);
    }
    netadr_s from{};
    from.type = ADDRTYPE_LOOPBACK;
    Netchan_Setup(NETSRC_SERVER, &chan, from, 0x1234);
    fuzz::Bytes in(data, size);
    static byte buf[MAX_MSGLEN + 16];
    fuzz::PeerInput([&] {
        for (int packets = 0; packets < 64 && !in.Empty(); packets++) {
            int length = in.Byte();
            length |= in.Byte() << 8;
            std::string bytes = in.Take((size_t)length % (MAX_MSGLEN + 1));
            memcpy(buf, bytes.data(), bytes.size());
            msg_s msg;
            MSG_InitOOB(&msg, buf, sizeof(buf));
            msg.usedBytes = (int)bytes.size();
            MSG_BeginReadingOOB(&msg);
            if (!Netchan_Process(&chan, &msg)) continue;
            // A client message: acknowledgements, then bit-packed commands.
            MSG_Bitstream(&msg);
            MSG_ReadLong(&msg);
            MSG_ReadLong(&msg);
            for (int i = 0; i < 16 && msg.readPos < msg.usedBytes; i++) {
                int op = MSG_ReadByte(&msg);
                if (op < 0) break;
                if (op & 1) MSG_ReadString(&msg);
                else MSG_ReadLong(&msg);
            }
        }
    });
    return 0;
}
