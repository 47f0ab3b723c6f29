// Peer input: the whole server packet path with a level running and the
// test game module bound. The server runs as on the internet (`dedicated`
// set), so any Com_Error ends the process, which fails the run.
//
// Every input starts from the same state: rate limits empty, and two
// harness clients freshly connected through the real "connect" path - client
// 0 at 127.0.0.1:28672 with kport 4660 taken into the world (active), client
// 1 at 127.0.0.2:28672 with kport 4661 just connected. The input is a run of
// packets, each a kind byte, a 2-byte little-endian length and that many
// bytes:
// - kind 0x00-0xDF, raw: the bytes as they are from 127.0.0.(1 + kind % 8),
//   port 28672 + kind / 8 (kinds 0 and 1 are the harness clients' addresses);
// - kind 0xE0-0xEF, connect: the bytes are the argument text of a "connect"
//   in the clear, every "$C" replaced by the live challenge of the address of
//   raw kind (kind & 15); sent Huffman-coded as a client sends it;
// - kind 0xF0-0xF7, client message: a sequenced message of harness client
//   (kind & 1) in the clear: byte 0 chooses the header (bit 0: the live
//   serverId, else with bit 3 4 bytes follow, else another level's; bit 1:
//   acknowledge the last message the server sent, else 4 bytes follow; bit
//   2: acknowledge every reliable command, else 4 bytes follow; explicit
//   values in that order; bit 4: moves follow, bit 5: delta-coded ones),
//   then the values the server reads byte by byte (CLIENTOP_* opcodes and
//   their operands: with moves, a byte counts them first) and the moves in
//   the clear (see FuzzedMoves). The harness codes and scrambles it as the
//   client would and sends it through a client channel, as fragments when it
//   is long;
// - kind 0xF8-0xFF: one server frame of 50 ms (snapshots go out); the bytes
//   are unused.
#include "fuzz/fuzz_harness.h"
#include "common/common.h"
#include "network/huffman.h"
#include "network/msg.h"
#include "network/net_chan.h"
#include "network/net_ip.h"
#include "server/server.h"
#include "server/sv_clients.h"
#include "server/sv_protocol.h"
#include "server/sv_stream.h"
#include "tests/gamemodule/gamemodule.h"
#include "tests/support/server_runtime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kHarnessClients = 2;
constexpr int kFirstKport = 4660;
constexpr int kFrameMsec = 50;
// Past this the level is started again, well before the server's own
// time-wrapping restart.
constexpr int kRespawnTime = 0x40000000;
char g_levelName[] = "fuzzlevel";

netadr_s RawAddress(int kind) {
    netadr_s from{};
    from.type = ADDRTYPE_IP;
    from.ip[0] = 127;
    from.ip[3] = (byte)(1 + (kind & 7));
    from.port = (unsigned short)(0x7000 + (kind >> 3));
    return from;
}

struct HarnessClient {
    netadr_s address;
    int kport;
    netchan_s chan;  // the client's side, sending to the loopback queue
    int slot;
};
HarnessClient g_clients[kHarnessClients];

void Deliver(netadr_s from, const byte *data, int length) {
    static byte buf[MAX_MSGLEN + 16];
    if (length > MAX_MSGLEN) length = MAX_MSGLEN;
    memcpy(buf, data, (size_t)length);
    msg_s msg;
    MSG_InitOOB(&msg, buf, sizeof(buf));
    msg.usedBytes = length;
    SV_PacketEvent(from, &msg);
    svs.time += 60;
}

void SendConnect(netadr_s from, std::string text) {
    const std::string challenge = std::to_string(SV_CreateChallenge(svs.time, from));
    for (size_t at; (at = text.find("$C")) != std::string::npos;) text.replace(at, 2, challenge);
    static byte buf[MAX_MSGLEN];
    msg_s msg;
    MSG_InitOOB(&msg, buf, sizeof(buf) / 2);  // Huffman coding may grow it
    MSG_WriteData(&msg, "\xff\xff\xff\xff" "connect ", 12);
    MSG_WriteData(&msg, text.data(), (int)text.size() < msg.maxsize - 13 ? (int)text.size() : msg.maxsize - 13);
    MSG_WriteByte(&msg, 0);
    Huff_Compress(&msg, 12);
    Deliver(from, buf, msg.usedBytes);
}

// Sends what the client channel put in the loopback queue, as from the client.
void DeliverQueued(const HarnessClient &c) {
    static byte packet[MAX_MSGLEN + 16];
    msg_s in;
    netadr_s ignored;
    MSG_InitOOB(&in, packet, sizeof(packet));
    while (NET_GetLoopPacket(NETSRC_SERVER, &ignored, &in)) Deliver(c.address, packet, in.usedBytes);
}

// User commands the harness codes into a message, as the client does.
struct Moves {
    bool delta = false;
    std::vector<usercmd_s> cmds;
};

// A client message from its header values and the byte values after them,
// then the moves (when there are any) and the end marker.
void SendClientMessage(HarnessClient &c, int serverId, int messageAcknowledge, int reliableAcknowledge,
                       const std::string &body, const Moves &moves = Moves()) {
    static byte buf[MAX_MSGLEN];
    msg_s msg;
    MSG_Init(&msg, buf, sizeof(buf));
    MSG_Bitstream(&msg);
    MSG_WriteLong(&msg, serverId);
    MSG_WriteLong(&msg, messageAcknowledge);
    MSG_WriteLong(&msg, reliableAcknowledge);
    for (char b : body) MSG_WriteByte(&msg, (byte)b);
    const client_s *cl = &svs.clients[c.slot];
    if (!moves.cmds.empty()) {
        MSG_WriteByte(&msg, moves.delta ? CLIENTOP_MOVE : CLIENTOP_MOVENODELTA);
        MSG_WriteByte(&msg, (int)moves.cmds.size());
        const int key = SV_UsercmdKey(sv.checksumFeed, messageAcknowledge,
                                      SV_AcknowledgedCommand(cl, reliableAcknowledge));
        usercmd_s from{};
        for (const usercmd_s &cmd : moves.cmds) {
            MSG_WriteDeltaUsercmdKey(&msg, key, &from, &cmd);
            from = cmd;
        }
        MSG_WriteByte(&msg, CLIENTOP_EOF);
    }
    SV_ScrambleBytes(msg.data, SV_SCRAMBLE_CLIENT_HEADER, msg.usedBytes, cl->challenge ^ serverId ^ messageAcknowledge,
                     SV_AcknowledgedCommand(cl, reliableAcknowledge));
    // A client channel writes the process's kport; here each client has its own.
    cvar_s *processKport = net_kport, clientKport{};
    clientKport.integer = c.kport;
    net_kport = &clientKport;
    Netchan_Transmit(&c.chan, msg.usedBytes, msg.data);
    DeliverQueued(c);
    while (c.chan.sendingFragments) {
        Netchan_TransmitNextFragment(&c.chan);
        DeliverQueued(c);
    }
    net_kport = processKport;
}

// The moves of a fuzzed message: a count, then per command 13 bytes - the
// step of its time past the previous one (the first past the client's last
// run command), three 16-bit angles, forward, right and up moves, 16 bits of
// buttons, the weapon.
Moves FuzzedMoves(const client_s *cl, bool delta, fuzz::Bytes &in) {
    Moves moves;
    moves.delta = delta;
    const int count = 1 + in.Byte() % MAX_PACKET_USERCMDS;
    int time = cl->lastUsercmd.cmdTime;
    for (int i = 0; i < count && !in.Empty(); i++) {
        usercmd_s cmd{};
        cmd.cmdTime = time += in.Byte();
        for (int &angle : cmd.angles) angle = (int16_t)(in.Byte() | in.Byte() << 8);
        cmd.moveForward = (int8_t)in.Byte();
        cmd.moveRight = (int8_t)in.Byte();
        cmd.moveUp = (int8_t)in.Byte();
        cmd.buttons = in.Byte() | in.Byte() << 8;
        cmd.weapon = in.Byte();
        moves.cmds.push_back(cmd);
    }
    return moves;
}

void SendFuzzedClientMessage(HarnessClient &c, fuzz::Bytes &in) {
    const client_s *cl = &svs.clients[c.slot];
    const int header = in.Byte();
    const int serverId = header & 1 ? sv.serverId : header & 8 ? (int)in.U32() : sv.serverId + 1;
    const int messageAcknowledge = header & 2 ? cl->netchan.outSequence - 1 : (int)in.U32();
    const int reliableAcknowledge = header & 4 ? cl->reliableSequence : (int)in.U32();
    if (!(header & 16)) {
        SendClientMessage(c, serverId, messageAcknowledge, reliableAcknowledge, in.Rest());
        return;
    }
    const std::string body = in.Take(in.Byte());
    SendClientMessage(c, serverId, messageAcknowledge, reliableAcknowledge, body,
                      FuzzedMoves(cl, header & 32, in));
}

void Fail(const char *what) {
    fprintf(stderr, "packet_fuzz: %s\n", what);
    abort();
}

// The state every input starts from (see the top of the file).
void ResetClients() {
    SVC_ClearBuckets();
    memset(&svRateLimits.outbound, 0, sizeof(svRateLimits.outbound));
    memset(&svRateLimits.badRcon, 0, sizeof(svRateLimits.badRcon));
    Cbuf_Init();
    if (svs.time > kRespawnTime) SV_SpawnServer(g_levelName, kfalse, eForceReload_NOTHING);
    for (int i = 0; i < svCvars.maxclients->integer; i++) {
        client_s *cl = &svs.clients[i];
        if (cl->state == CS_FREE) continue;
        if (cl->state != CS_ZOMBIE) SV_DropClient(cl, "left");
        cl->state = CS_FREE;
    }
    for (int k = 0; k < kHarnessClients; k++) {
        HarnessClient &c = g_clients[k];
        c.address = RawAddress(k);
        c.kport = kFirstKport + k;
        // The connect as SV_ConnectionlessPacket hands it on; the Huffman
        // coding of a connect costs most of an input and is fuzzed anyway.
        const std::string userinfo = "\\name\\fuzz" + std::to_string(k) + "\\protocol\\" + std::to_string(PROTOCOL_VERSION) + "\\challenge\\" +
                                     std::to_string(SV_CreateChallenge(svs.time, c.address)) + "\\kport\\" +
                                     std::to_string(c.kport) + "\\rate\\90000\\snaps\\40";
        Cmd_TokenizeString(("connect \"" + userinfo + "\"").c_str());
        SV_DirectConnect(c.address);
        c.slot = -1;
        for (int i = 0; i < svCvars.maxclients->integer; i++)
            if (svs.clients[i].state == CS_CONNECTED && NET_CompareAdr(svs.clients[i].netchan.peer, c.address))
                c.slot = i;
        if (c.slot < 0) Fail("a harness client did not connect");
        netadr_s loop{};
        loop.type = ADDRTYPE_LOOPBACK;
        Netchan_Setup(NETSRC_CLIENT, &c.chan, loop, c.kport);
    }
    // Client 0 asks for the gamestate (another level's serverId), then
    // acknowledges it with a first move and so enters the world.
    HarnessClient &c = g_clients[0];
    SendClientMessage(c, sv.serverId + 1, 0, 0, std::string(1, (char)CLIENTOP_EOF));
    client_s *cl = &svs.clients[c.slot];
    Moves first;
    first.cmds.push_back(usercmd_s{});
    first.cmds[0].cmdTime = 1;
    SendClientMessage(c, sv.serverId, cl->gamestateMessageNum, cl->reliableSequence, "", first);
    if (cl->state != CS_ACTIVE) Fail("harness client 0 did not enter the world");
}

void StartLevel() {
    fuzz::StartFilesystem();
    gamemodule::Install(gamemodule::Variant::Bound, fuzz::BaseDir() + "/base");
    gamemodule::WriteLevel(fuzz::BaseDir() + "/base", g_levelName);
    corvane_test::StartServerCore();
    Cvar_Set("sv_reconnectlimit", "0");
    SV_SpawnServer(g_levelName, kfalse, eForceReload_NOTHING);
    if (!comCvars.sv_running->integer) Fail("the level did not start");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return fuzz::StartMessages(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = false;
    fuzz::PeerInput([&] {
        if (!started) {
            started = true;
            StartLevel();
        }
        fuzz::Quiet();
        ResetClients();
        fuzz::Bytes in(data, size);
        for (int packets = 0; packets < 32 && !in.Empty(); packets++) {
            const int kind = in.Byte();
            int length = in.Byte();
            length |= in.Byte() << 8;
            const std::string bytes = in.Take((size_t)length % (MAX_MSGLEN + 1));
            if (kind < 0xE0) {
                Deliver(RawAddress(kind), (const byte *)bytes.data(), (int)bytes.size());
            } else if (kind < 0xF0) {
                SendConnect(RawAddress(kind & 15), bytes);
            } else if (kind < 0xF8) {
                fuzz::Bytes body((const uint8_t *)bytes.data(), bytes.size());
                SendFuzzedClientMessage(g_clients[kind & 1], body);
            } else {
                SV_Frame(kFrameMsec);
            }
        }
    });
    return 0;
}
