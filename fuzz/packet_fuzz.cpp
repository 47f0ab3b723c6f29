// Peer input: the whole server packet path with a level running. Each packet
// of the input comes from one of many addresses on 127.0.0.1's network into
// SV_PacketEvent: connectionless texts ("getinfo", "getchallenge", "connect"
// with compressed user info, ...) and sequenced packets. The server runs as
// on the internet (`dedicated` set), so any Com_Error ends the process,
// which fails the run. Input: packets, each an address byte, a 2-byte
// little-endian length and its bytes.
#include "fuzz/fuzz_harness.h"
#include "common/common.h"
#include "network/msg.h"
#include "server/server.h"
#include "tests/support/bsp_writer.h"

#include <cstring>
#include <filesystem>
#include <string>

// The fuzz build names its own build of the test game module; the replay in
// the test run uses the test build's.
#ifndef CORVANE_FUZZ_GAMEMODULE
#define CORVANE_FUZZ_GAMEMODULE CORVANE_GAMEMODULE_BOUND
#endif

namespace {

// The test game module's level: a closed room with a player start.
const char *kLevelMap =
    "room 0 -256 -256 0 256 256 256 16\n"
    "brush 0 84 -16 0 116 16 32 model 1\n"
    "entity { \"classname\" \"worldspawn\" }\n"
    "entity { \"classname\" \"info_player_start\" \"origin\" \"0 0 24\" }\n"
    "entity { \"classname\" \"func_mover\" \"model\" \"*1\" \"targetname\" \"mover\" }\n";

void StartLevel() {
    fuzz::StartFilesystem();
    std::filesystem::copy_file(CORVANE_FUZZ_GAMEMODULE, fuzz::BaseDir() + "/base/zumpgamei386.so",
                               std::filesystem::copy_options::overwrite_existing);
    std::vector<uint8_t> map = bspw::WriteBsp(bspw::ParseMapDescription(kLevelMap));
    fuzz::WriteGameFile("maps/fuzzlevel.bsp", map.data(), map.size());
    com_dedicated = Cvar_Get("dedicated", "2", CVAR_INIT);
    com_sv_running = Cvar_Get("sv_running", "0", CVAR_ROM);
    com_timescale = Cvar_Get("timescale", "1", CVAR_CHEAT);
    com_speeds = Cvar_Get("com_speeds", "0", 0);
    com_optvehtrace = Cvar_Get("com_optvehtrace", "0", 0);
    cl_paused = Cvar_Get("cl_paused", "0", CVAR_ROM);
    sv_paused = Cvar_Get("sv_paused", "0", CVAR_ROM);
    Com_InitHunkMemory();
    SV_Init();
    char name[] = "fuzzlevel";
    SV_SpawnServer(name, kfalse, eForceReload_NOTHING);
    if (!com_sv_running->integer) {
        fprintf(stderr, "packet_fuzz: the level did not start\n");
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        StartLevel();
    }
    static byte buf[MAX_MSGLEN + 16];
    fuzz::Bytes in(data, size);
    fuzz::PeerInput([&] {
        for (int packets = 0; packets < 32 && !in.Empty(); packets++) {
            int who = in.Byte();
            int length = in.Byte();
            length |= in.Byte() << 8;
            std::string bytes = in.Take((size_t)length % (MAX_MSGLEN + 1));
            memcpy(buf, bytes.data(), bytes.size());
            netadr_s from{};
            from.type = ADDRTYPE_IP;
            from.ip[0] = 127;
            from.ip[3] = (byte)(1 + (who & 7));
            from.port = (unsigned short)(0x7000 + (who >> 3));
            msg_s msg;
            MSG_InitOOB(&msg, buf, sizeof(buf));
            msg.usedBytes = (int)bytes.size();
            SV_PacketEvent(from, &msg);
            // Time passes between packets, so rate limits let requests through.
            svs.time += 60;
        }
    });
    return 0;
}
