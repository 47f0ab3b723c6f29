// The delta readers. User commands come from peers: no input may reach a
// Com_Error. Entity and player states are read only by a client from its
// server, never by this server from a peer; their field-count refusal is a
// clean Com_Error(ERROR_DROP), which this target accepts.
#include "fuzz/fuzz_harness.h"
#include "network/msg.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return fuzz::StartMessages(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::StartRuntime();
    if (size < 1 || size > 8192) return 0;
    const int mode = data[0];
    std::vector<byte> buf(data + 1, data + size);
    buf.resize(buf.size() + 1);
    msg_s msg;
    MSG_Init(&msg, buf.data(), (int)buf.size());
    msg.usedBytes = (int)size - 1;
    MSG_BeginReading(&msg);

    switch (mode % 3) {
    case 0:
        fuzz::PeerInput([&] {
            // A client packet holds a run of commands, each against the last.
            usercmd_s from{}, to{};
            const int key = 0x1f2e3d4c ^ mode;
            for (int i = 0; i < 32 && msg.readPos <= msg.usedBytes; i++) {
                MSG_ReadDeltaUsercmdKey(&msg, key, &from, &to);
                from = to;
            }
        });
        break;
    case 1:
        fuzz::DataFile([&] {
            entityState_s from{}, to{};
            for (int i = 0; i < 16 && msg.readPos <= msg.usedBytes; i++) {
                int number = MSG_ReadBits(&msg, GENTITYNUM_BITS);
                if (number == MAX_GENTITIES - 1) break;
                MSG_ReadDeltaEntity(&msg, &from, &to, number);
                from = to;
            }
        });
        break;
    default:
        fuzz::DataFile([&] {
            playerState_s from{}, to{};
            MSG_ReadDeltaPlayerstate(&msg, &from, &to, (mode & 4) ? ktrue : kfalse);
            from = to;
            MSG_ReadDeltaPlayerstate(&msg, &from, &to, (mode & 8) ? ktrue : kfalse);
        });
        break;
    }
    return 0;
}
