/*
 * Plays the client's side of the game protocol over loopback UDP and keeps what the server sent
 * for tests to inspect. Connect does the handshake and sets up the channel; after that Poll reads
 * datagrams and passes them to HandlePacket, which drops repeats, unscrambles and hands the
 * message to the parsers. SendMessage goes the other way: it writes acknowledgements, pending
 * commands and moves, scrambles them and lets SendSequenced split them. Both directions take their
 * keys from shared state (the challenge, sequence numbers and the two command rings), so these
 * must stay in step with the server. PlayDemo feeds recorded messages to the same parser without
 * socket, channel or scrambling.
 */
#include "tests/support/test_client.h"

#include "common/k_shared.h"
#include "network/huffman.h"
#include "server/server.h"
#include "server/sv_protocol.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace corvane_test {

namespace {
// Larger than the biggest IPv4 UDP payload, 65507 bytes, so recv does not cut a datagram short.
constexpr int kMaxPacket = 0x10000;
}  // namespace

// The rings start zeroed because slot 0 serves as an empty key text before any command exists. The
// port number is kept to 16 bits since the packet header carries it in two bytes.
TestClient::TestClient() {
    memset(reliableCommands_, 0, sizeof(reliableCommands_));
    memset(serverCommandRing_, 0, sizeof(serverCommandRing_));
    chan = new netchan_s();
    OpenSocket();
    std::random_device rd;
    challenge = (int)(rd() & 0x7FFFFFFF);
    kport = (int)(rd() & 0xFFFF);
}

void TestClient::OpenSocket() {
    sock_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(sock_, (sockaddr *)&a, sizeof(a));
}

// The channel, its sequence numbers and kport stay as they are, so the same conversation goes on
// from a new source port.
void TestClient::Rebind() {
    if (sock_ >= 0) close(sock_);
    OpenSocket();
}

TestClient::~TestClient() {
    if (sock_ >= 0) close(sock_);
    delete chan;
}

void TestClient::SendRaw(const void *data, int length) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port_);
    sendto(sock_, data, length, 0, (sockaddr *)&a, sizeof(a));
    bytesSent += length;
    packetsSent++;
}

// Four 0xff bytes stand where a sequenced packet has its sequence number; HandlePacket tells the
// two kinds apart by the same prefix.
void TestClient::SendOOB(const std::string &text) {
    std::string p = "\xff\xff\xff\xff" + text;
    SendRaw(p.data(), (int)p.size());
}

// Works in rounds of about 200 ms, each sending getchallenge, or connect once the challenge is
// known, so a lost packet costs one round. The default of 5000 ms allows 25 rounds. An already
// connected client returns true without sending.
bool TestClient::Connect(int serverPort, const std::string &name, const std::string &extraInfo, int timeoutMs) {
    port_ = serverPort;
    int serverChallenge = 0;
    bool gotChallenge = false;
    for (int waited = 0; waited < timeoutMs && !connected; waited += 200) {
        if (!gotChallenge) {
            SendOOB("getchallenge " + std::to_string(challenge));
        } else {
            std::string info = "\\name\\" + name + "\\protocol\\" + std::to_string(PROTOCOL_VERSION) + "\\challenge\\" + std::to_string(serverChallenge) +
                               "\\kport\\" + std::to_string(kport) + "\\rate\\90000\\snaps\\40" + extraInfo;
            std::string text = "connect \"" + info + "\"";
            static byte buf[kMaxPacket];
            memcpy(buf, "\xff\xff\xff\xff", 4);
            memcpy(buf + 4, text.data(), text.size());
            msg_s m;
            MSG_InitOOB(&m, buf, sizeof(buf));
            // The count covers the 4 prefix bytes, the text and its terminating zero.
            m.usedBytes = 4 + (int)text.size() + 1;
            buf[m.usedBytes - 1] = 0;
            // Compression starts at byte 12, leaving the 4 prefix bytes and the 8 of "connect "
            // readable.
            Huff_Compress(&m, 12);
            SendRaw(buf, m.usedBytes);
        }
        for (int w = 0; w < 200 && !connected; w += 20) {
            pollfd pfd{sock_, POLLIN, 0};
            if (poll(&pfd, 1, 20) <= 0) continue;
            static byte in[kMaxPacket];
            ssize_t n = recv(sock_, in, sizeof(in), 0);
            if (n < 4 || memcmp(in, "\xff\xff\xff\xff", 4)) continue;
            std::string s((char *)in + 4, (size_t)n - 4);
            if (s.rfind("challengeResponse", 0) == 0) {
                serverChallenge = atoi(s.c_str() + strlen("challengeResponse "));
                gotChallenge = true;
                // Ends this round's wait early so the next round sends connect at once.
                break;
            }
            if (s.rfind("connectResponse", 0) == 0) {
                netadr_s adr{};
                adr.type = ADDRTYPE_IP;
                adr.ip[0] = 127;
                adr.ip[3] = 1;
                adr.port = htons((uint16_t)port_);
                Netchan_Setup(NETSRC_CLIENT, chan, adr, kport);
                // From here the server's challenge replaces our own random one, because both
                // scrambling directions use it as part of the key.
                challenge = serverChallenge;
                connected = true;
            }
            if (s.rfind("print", 0) == 0) lastPrint = s.substr(6);
        }
    }
    return connected;
}

// The ring holds the last 128 commands: sequence 130 is in slot 2, over what 2 left there.
const char *TestClient::ServerCommandText(int seq) const { return serverCommandRing_[seq & 127]; }

// Waits once for a first datagram, then drains whatever else is queued without blocking. With
// delayMsec set, packets are copied and held, and only a later handleDue, here or in another Poll,
// passes them on.
void TestClient::Poll(int timeoutMs) {
    static byte in[kMaxPacket];
    const auto handleDue = [&] {
        const auto now = std::chrono::steady_clock::now();
        // Stops at the first packet not yet due, so held packets leave in the order they arrived.
        while (!held_.empty() && held_.front().first <= now) {
            std::vector<byte> packet = std::move(held_.front().second);
            held_.pop_front();
            memcpy(in, packet.data(), packet.size());
            HandlePacket(in, (int)packet.size());
        }
    };
    handleDue();
    pollfd pfd{sock_, POLLIN, 0};
    if (poll(&pfd, 1, timeoutMs) <= 0) return;
    for (;;) {
        ssize_t n = recv(sock_, in, sizeof(in), MSG_DONTWAIT);
        if (n <= 0) break;
        bytesReceived += n;
        packetsReceived++;
        if (delayMsec > 0) {
            held_.emplace_back(std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMsec),
                               std::vector<byte>(in, in + n));
            continue;
        }
        HandlePacket(in, (int)n);
    }
    handleDue();
}

void TestClient::HandlePacket(byte *data, int length) {
    if (length >= 4 && !memcmp(data, "\xff\xff\xff\xff", 4)) {
        std::string s((char *)data + 4, (size_t)length - 4);
        if (s.rfind("disconnect", 0) == 0) disconnected = true;
        if (s.rfind("print", 0) == 0) lastPrint = s.substr(6);
        return;
    }
    if (!connected) return;
    // Counted after the out-of-band and connected checks, so each drop is one sequenced datagram;
    // a single fragment uses one up.
    if (dropPacketsIn > 0) {
        dropPacketsIn--;
        return;
    }
    static byte buf[MAX_MSGLEN + 16];
    memcpy(buf, data, length);
    msg_s msg;
    MSG_InitOOB(&msg, buf, sizeof(buf));
    msg.usedBytes = length;
    if (!Netchan_Process(chan, &msg)) return;
    // The channel does not advance its in-sequence for a reassembled message;
    // the sequence heads the message it hands back.
    const int sequence = (int)((uint32_t)buf[0] | (uint32_t)buf[1] << 8 | (uint32_t)buf[2] << 16 |
                               (uint32_t)buf[3] << 24) & ~FRAGMENT_BIT;
    if (sequence <= incomingSequence) return;  // a reassembled message seen before
    incomingSequence = sequence;

    // the first number is read before unscrambling: it names the key text
    const int readPos = msg.readPos, bitPos = msg.bitPos;
    MSG_Bitstream(&msg);
    const int lastCmd = MSG_ReadLong(&msg);
    msg.readPos = readPos;
    msg.bitPos = bitPos;
    // The key mixes the challenge, this message's sequence and the text of our command the server
    // last acknowledged. That command must still be in its ring slot, or the bytes come out
    // garbled.
    SV_ScrambleBytes(msg.data, readPos + SV_SCRAMBLE_SERVER_HEADER, msg.usedBytes, challenge ^ incomingSequence,
                     reliableCommands_[lastCmd & 127]);
    ParseServerMessage(&msg);
}

bool TestClient::ParseServerMessage(msg_s *msg) {
    MSG_Bitstream(msg);
    lastClientCommandAcked = MSG_ReadLong(msg);
    // An acknowledgement only moves forward and not past what was queued: with 3 acknowledged and
    // 5 queued, 4 or 5 is taken, 2 or 9 ignored.
    if (lastClientCommandAcked > reliableAcknowledge && lastClientCommandAcked <= reliableSequence)
        reliableAcknowledge = lastClientCommandAcked;
    for (;;) {
        const int op = MSG_ReadByte(msg);
        if (op == SERVEROP_EOF) return true;
        if (op < 0) return false;  // ran past the message
        switch (op) {
        case SERVEROP_NOP: break;
        case SERVEROP_SERVERCOMMAND: {
            const int seq = MSG_ReadLong(msg);
            const char *s = MSG_ReadString(msg);
            // The string is read before this test so that a repeated command is still stepped over
            // in the stream. The ring copy below serves as key text, the vector keeps the whole
            // history.
            if (seq <= serverCommandSequence) break;
            serverCommandSequence = seq;
            K_strncpyz(serverCommandRing_[seq & 127], s, 1024);
            serverCommands.emplace_back(s);
            if (!strncmp(s, "disconnect", 10)) disconnected = true;
            break;
        }
        case SERVEROP_GAMESTATE: ParseGamestate(msg); break;
        case SERVEROP_SNAPSHOT: ParseSnapshot(msg); break;
        case SERVEROP_DOWNLOAD: ParseDownload(msg); break;
        case SERVEROP_SETGAME: {
            gameDir.clear();
            for (int c; (c = MSG_ReadByte(msg)) > 0;) gameDir += (char)c;
            break;
        }
        case SERVEROP_MAPCHANGE: mapChanged = true; break;
        default: return false;  // not ours to guess
        }
    }
}

// Starts the world afresh: tables are cleared and the command sequence is taken as given, even if
// lower than before.
void TestClient::ParseGamestate(msg_s *msg) {
    serverCommandSequence = MSG_ReadLong(msg);
    configstrings.clear();
    baselines.clear();
    for (;;) {
        const int op = MSG_ReadByte(msg);
        if (op == SERVEROP_CONFIGSTRING) {
            const int i = MSG_ReadShort(msg);
            configstrings[i] = MSG_ReadBigString(msg);
        } else if (op == SERVEROP_BASELINE) {
            const int num = MSG_ReadBits(msg, GENTITYNUM_BITS);
            entityState_s nullstate{};
            MSG_ReadDeltaEntity(msg, &nullstate, &baselines[num], num);
        } else {
            break;  // SERVEROP_EOF
        }
    }
    clientNum = MSG_ReadLong(msg);
    checksumFeed = MSG_ReadLong(msg);
    MSG_ReadShort(msg);
    // The server id comes from the system info configstring; SendMessage needs it both in its
    // header and in its scrambling key.
    const char *id = Info_ValueForKey(configstrings[CS_SYSTEMINFO].c_str(), "sv_serverid");
    serverId = atoi(id);
    // Older snapshots were built on the previous baselines, so none may serve as a delta base any
    // more.
    for (ClientSnapshot &f : frames_) f.valid = false;
    gotGamestate = true;
}

// Rebuilds a full snapshot from a delta. If the base is missing, the message is still read to the
// end of the snapshot, so the next operation starts at the right bit, and the result is then
// dropped.
void TestClient::ParseSnapshot(msg_s *msg) {
    ClientSnapshot s;
    s.messageNum = incomingSequence;
    s.serverTime = MSG_ReadLong(msg);
    s.deltaNum = MSG_ReadByte(msg);
    s.flags = MSG_ReadByte(msg);
    const ClientSnapshot *old = nullptr;
    if (s.deltaNum) {
        // Message 70 with deltaNum 3 needs message 67, in slot 3. The slot may since hold another
        // message, such as 99, hence the check on the number.
        old = &frames_[(s.messageNum - s.deltaNum) & 31];
        if (!old->valid || old->messageNum != s.messageNum - s.deltaNum) old = nullptr;  // base lost
    }
    const int areabytes = MSG_ReadByte(msg);
    s.areabits.resize(areabytes > 0 ? areabytes : 0);
    if (areabytes > 0) MSG_ReadData(msg, s.areabits.data(), areabytes);
    MSG_ReadDeltaPlayerstate(msg, old ? &old->ps : nullptr, &s.ps, kfalse);
    if (s.ps.m_iVehicleNum) {
        playerState_s vps{};
        // Decoded into a throwaway only to move the stream past the vehicle's state.
        MSG_ReadDeltaPlayerstate(msg, nullptr, &vps, ktrue);
    }
    std::map<int, entityState_s> oldEnts;
    if (old) oldEnts = old->entities;
    for (;;) {
        const int num = MSG_ReadBits(msg, GENTITYNUM_BITS);
        if (num == ENTITYNUM_LIST_END || num < 0) break;
        // entities of the base below this number are unchanged
        for (auto it = oldEnts.begin(); it != oldEnts.end() && it->first < num;) {
            s.entities[it->first] = it->second;
            it = oldEnts.erase(it);
        }
        const entityState_s *from;
        auto found = oldEnts.find(num);
        if (found != oldEnts.end())
            from = &found->second;
        else
            from = &baselines[num];
        entityState_s to;
        MSG_ReadDeltaEntity(msg, from, &to, num);
        // Erasing it keeps the copy after the loop from bringing back the old state. A removed
        // entity, marked by the last entity number, is not stored either and so disappears.
        if (found != oldEnts.end()) oldEnts.erase(found);
        if (to.number != MAX_GENTITIES - 1) s.entities[num] = to;
    }
    for (auto &e : oldEnts) s.entities[e.first] = e.second;
    if (s.deltaNum && !old) {  // cannot be decoded: wait for a full one
        snapshotsUndecodable++;
        return;
    }
    s.valid = true;
    frames_[s.messageNum & 31] = s;
    snap = s;
    snapshotsRead++;
    // Called after snap and the counters are updated, so a callback sees this snapshot as the
    // latest.
    if (onSnapshot) onSnapshot(s);
}

// Block 0 also carries the total size, or a negative size and a refusal text. An empty block ends
// the file: data in 0 and 1, then an empty 2, leaves downloadBlock at 3.
void TestClient::ParseDownload(msg_s *msg) {
    const int block = (unsigned short)MSG_ReadShort(msg);
    if (block == 0) {
        downloadSize = MSG_ReadLong(msg);
        if (downloadSize < 0) {
            downloadError = MSG_ReadString(msg);
            return;
        }
    }
    const int len = (unsigned short)MSG_ReadShort(msg);
    std::vector<unsigned char> data(len);
    if (len) MSG_ReadData(msg, data.data(), len);
    // Tested only after the data is read, so the stream is past the block either way.
    if (block != downloadBlock) return;  // a repeat or out of order: the window resends
    download.insert(download.end(), data.begin(), data.end());
    // Only queued here; the server hears of it with the next SendMessage.
    AddReliableCommand("nextdl " + std::to_string(block));
    downloadBlock++;
    if (len == 0) downloadDone = true;
}

// The first command gets number 1. Text is cut to 1023 characters, and no more than 128 commands
// may be pending, since the next would overwrite the oldest slot.
void TestClient::AddReliableCommand(const std::string &text) {
    reliableSequence++;
    K_strncpyz(reliableCommands_[reliableSequence & 127], text.c_str(), 1024);
}

usercmd_s TestClient::MakeCmd(int forward, int right) {
    usercmd_s c{};
    // Follows the server's clock but always ascends: a snapshot at 1000 gives 1025, and a second
    // call before the next snapshot gives 1051.
    cmdTime_ = snap.serverTime > cmdTime_ ? snap.serverTime : cmdTime_ + 1;
    cmdTime_ += 25;
    c.cmdTime = cmdTime_;
    c.moveForward = (int8_t)forward;
    c.moveRight = (int8_t)right;
    return c;
}

void TestClient::SendMessage(const std::vector<usercmd_s> &cmds, bool delta) {
    static byte buf[MAX_MSGLEN];
    msg_s msg;
    MSG_Init(&msg, buf, sizeof(buf));
    MSG_Bitstream(&msg);
    const int messageAcknowledge = incomingSequence;
    MSG_WriteLong(&msg, serverId);
    MSG_WriteLong(&msg, messageAcknowledge);
    MSG_WriteLong(&msg, serverCommandSequence);
    // Every unacknowledged command goes out again in each message, so a lost packet needs no
    // resend timer.
    for (int i = reliableAcknowledge + 1; i <= reliableSequence; i++) {
        MSG_WriteByte(&msg, CLIENTOP_CLIENTCOMMAND);
        MSG_WriteLong(&msg, i);
        MSG_WriteString(&msg, reliableCommands_[i & 127]);
    }
    if (!cmds.empty()) {
        // a delta base is only the snapshot of the last message read
        const bool canDelta = delta && snap.valid && snap.messageNum == messageAcknowledge;
        MSG_WriteByte(&msg, canDelta ? CLIENTOP_MOVE : CLIENTOP_MOVENODELTA);
        // The count is one byte, so a call may pass at most 255 commands.
        MSG_WriteByte(&msg, (int)cmds.size());
        const int key = checksumFeed ^ messageAcknowledge ^
                        Com_HashKey(ServerCommandText(serverCommandSequence), SV_USERCMD_KEY_CHARS);
        // The first command is coded against an all-zero one and each later one against its
        // predecessor, so their order matters.
        usercmd_s from{};
        for (const usercmd_s &c : cmds) {
            MSG_WriteDeltaUsercmdKey(&msg, key, &from, &c);
            from = c;
        }
        lastCmd_ = cmds.back();
    }
    MSG_WriteByte(&msg, CLIENTOP_EOF);
    // Done last, once the message is complete. The key is built from the three numbers written at
    // its head plus the challenge, and starts past that header.
    SV_ScrambleBytes(msg.data, SV_SCRAMBLE_CLIENT_HEADER, msg.usedBytes,
                     challenge ^ serverId ^ messageAcknowledge, ServerCommandText(serverCommandSequence));
    SendSequenced(msg.data, msg.usedBytes);
}

namespace {
// Writes v little-endian at p; returns the byte behind it.
byte *PutLE(byte *p, uint32_t v, int bytes) {
    // 0x1234 in two bytes is stored as 34 then 12 whatever the host's byte order; higher bits that
    // do not fit are dropped.
    for (int i = 0; i < bytes; i++) *p++ = (byte)(v >> (8 * i));
    return p;
}
}  // namespace

// Like the channel's own sending: a message shorter than FRAGMENT_SIZE is one
// packet; a longer one goes at once as fragments of FRAGMENT_SIZE bytes under
// one sequence, the last one shorter (empty when the length is a multiple).
void TestClient::SendSequenced(const byte *data, int length) {
    static byte pkt[MAX_MSGLEN + 16];
    const uint32_t seq = (uint32_t)chan->outSequence++;
    if (length < FRAGMENT_SIZE) {
        byte *p = PutLE(PutLE(pkt, seq, 4), (uint32_t)kport, 2);
        memcpy(p, data, length);
        SendRaw(pkt, (int)(p - pkt) + length);
        return;
    }
    for (int start = 0;; start += FRAGMENT_SIZE) {
        // With length 2 * FRAGMENT_SIZE + 10 the pieces are full, full and 10 bytes; at exactly 2
        // * FRAGMENT_SIZE the third is empty. The short piece marks the end, so the loop may not
        // stop before sending one.
        const int n = length - start < FRAGMENT_SIZE ? length - start : FRAGMENT_SIZE;
        byte *p = PutLE(PutLE(pkt, seq | (uint32_t)FRAGMENT_BIT, 4), (uint32_t)kport, 2);
        p = PutLE(PutLE(p, (uint32_t)start, 2), (uint32_t)n, 2);
        memcpy(p, data + start, n);
        SendRaw(pkt, (int)(p - pkt) + n);
        fragmentsSent++;
        if (n < FRAGMENT_SIZE) return;
    }
}

// Checks each record's header against the file before parsing it and stops at the first error,
// keeping what was read until then. The client's state is changed as by live messages, so it
// should not be in use for a connection.
DemoPlayback TestClient::PlayDemo(const std::string &path) {
    DemoPlayback out;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        out.error = "cannot open " + path;
        return out;
    }
    out.opened = true;
    const std::vector<byte> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The caller must have checked that four bytes remain at this offset.
    auto word = [&](size_t at) {
        return (int)((uint32_t)file[at] | (uint32_t)file[at + 1] << 8 | (uint32_t)file[at + 2] << 16 |
                     (uint32_t)file[at + 3] << 24);
    };

    const auto saved = onSnapshot;
    // Wraps the caller's callback for the playback so each decoded snapshot is collected too; the
    // original is put back at the end.
    onSnapshot = [&](const ClientSnapshot &s) {
        out.snapshots.push_back(s);
        if (saved) saved(s);
    };
    static byte buf[MAX_MSGLEN + 16];
    size_t at = 0;
    for (;;) {
        const std::string where = "record " + std::to_string(out.records.size()) + " at byte " + std::to_string(at);
        if (at + 8 > file.size()) {
            out.error = where + ": the file ends without the end marker";
            break;
        }
        DemoRecord r;
        r.sequence = word(at);
        r.length = word(at + 4);
        if (r.sequence == -1 && r.length == -1) {
            out.ended = at + 8 == file.size();
            if (!out.ended) out.error = where + ": bytes follow the end marker";
            break;
        }
        // The negative test comes first because the cast to size_t would turn a negative length
        // into a huge one.
        if (r.length < 0 || r.length > MAX_MSGLEN || at + 8 + (size_t)r.length > file.size()) {
            out.error = where + ": length " + std::to_string(r.length) + " does not fit the file";
            break;
        }
        if (!out.records.empty() && r.sequence <= out.records.back().sequence) {
            out.error = where + ": sequence " + std::to_string(r.sequence) + " does not ascend";
            break;
        }
        memcpy(buf, file.data() + at + 8, r.length);
        msg_s msg;
        MSG_Init(&msg, buf, sizeof(buf));
        msg.usedBytes = r.length;
        // ParseSnapshot takes its message number from here and finds delta bases by it, which is
        // also why sequences have to ascend.
        incomingSequence = r.sequence;
        // Cleared for each record so the flag tells of this one alone; after the loop it is set
        // again if any record held a gamestate.
        gotGamestate = false;
        const int snapshotsBefore = snapshotsRead + snapshotsUndecodable;
        const bool whole = ParseServerMessage(&msg);
        r.gamestate = gotGamestate;
        r.snapshot = snapshotsRead + snapshotsUndecodable != snapshotsBefore;
        // Stored before the check below, so a record that fails to parse whole is still listed.
        out.records.push_back(r);
        if (!whole) {
            out.error = where + ": the message does not end with its end marker";
            break;
        }
        // Steps over the two header words and the body: a first record of 100 bytes puts the next
        // at 108.
        at += 8 + (size_t)r.length;
    }
    gotGamestate = gotGamestate || std::any_of(out.records.begin(), out.records.end(),
                                               [](const DemoRecord &r) { return r.gamestate; });
    onSnapshot = saved;
    return out;
}

}  // namespace corvane_test
