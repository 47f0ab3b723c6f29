// A headless game client for tests and load benchmarks: it speaks the
// protocol from the client's side over 127.0.0.1 UDP (getchallenge, connect
// with Huffman-coded user info, the sequenced channel with fragments in both
// directions and scrambling), reads the gamestate, sends user commands and
// reliable commands, acknowledges and reads delta-coded snapshots, and
// follows downloads. It also plays back server-side demo files through the
// same message parser. Built only from our own network code; one thread;
// many clients may run side by side in one process (each has its own socket).
#pragma once

#include "network/msg.h"
#include "network/net_chan.h"
#include "network/net_records.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <string>
#include <vector>

namespace corvane_test {

struct ClientSnapshot {
    bool valid = false;
    int messageNum = 0;  // the channel sequence that carried it
    int serverTime = 0;
    int deltaNum = 0;
    int flags = 0;
    std::vector<unsigned char> areabits;
    playerState_s ps{};
    std::map<int, entityState_s> entities;  // by entity number
};

// One record of a demo file as played back.
struct DemoRecord {
    int sequence = 0;        // the channel sequence the recorded client got it with
    int length = 0;          // message bytes
    bool gamestate = false;  // it held a gamestate
    bool snapshot = false;   // it held a snapshot (decoded or not)
};

// A demo file read back: records of (int32 sequence, int32 length, bytes),
// little-endian, ended by two -1 words. The bytes of a record are one whole
// server message as the recorded client was sent it, before the channel
// header and scrambling, so they are parsed as they stand, with the record's
// sequence as the message number (delta bases are found by it).
struct DemoPlayback {
    bool opened = false;
    bool ended = false;   // the end marker follows the last record and closes the file
    std::string error;    // why playback stopped before the end marker; empty when none
    std::vector<DemoRecord> records;
    std::vector<ClientSnapshot> snapshots;  // every snapshot decoded, in file order
};

class TestClient {
public:
    TestClient();
    ~TestClient();
    TestClient(const TestClient &) = delete;
    TestClient &operator=(const TestClient &) = delete;

    // getchallenge, connect, connectResponse. extraInfo is "\key\value..." added to the user info.
    bool Connect(int serverPort, const std::string &name = "tester", const std::string &extraInfo = "",
                 int timeoutMs = 5000);
    // Reads and handles every packet that arrives within timeoutMs (at least one wait).
    void Poll(int timeoutMs);
    // Polls until pred holds or the time is up; the result of pred.
    template <class Pred> bool WaitFor(Pred pred, int timeoutMs = 5000);

    // Queues a reliable client command; it travels in every message until acknowledged.
    void AddReliableCommand(const std::string &text);
    // Sends one message: acknowledgements, pending reliable commands and the given user commands.
    void SendMessage(const std::vector<usercmd_s> &cmds, bool delta = true);
    // Moves to a fresh socket on a new port, as a NAT that rebinds does;
    // whatever was queued for the old port is lost.
    void Rebind();
    // A raw packet on this client's socket (for hostile-input tests).
    void SendRaw(const void *data, int length);
    // The user commands sent so far get ascending times from this clock.
    usercmd_s MakeCmd(int forward = 0, int right = 0);
    // Plays a demo file back into this (unconnected) client: its gamestate,
    // configstrings and server commands fill in as if sent live.
    DemoPlayback PlayDemo(const std::string &path);

    // Called with every snapshot decoded, live or from a demo.
    std::function<void(const ClientSnapshot &)> onSnapshot;

    // ---- what the server told us ----
    bool connected = false;
    bool gotGamestate = false;
    bool mapChanged = false;
    bool disconnected = false;  // a "disconnect" command or out-of-band packet arrived
    std::string gameDir;
    std::string lastPrint;  // last out-of-band "print" text
    int clientNum = -1;
    int checksumFeed = 0;
    int serverId = 0;
    int challenge = 0;
    int kport = 0;
    std::map<int, std::string> configstrings;
    std::map<int, entityState_s> baselines;
    std::vector<std::string> serverCommands;  // in order of arrival, each once
    ClientSnapshot snap;                      // the latest snapshot
    int snapshotsRead = 0;
    int snapshotsUndecodable = 0;  // delta-coded against a snapshot we do not hold
    int lastClientCommandAcked = 0;  // the server's echo of the last client command it ran

    // downloads
    std::vector<unsigned char> download;
    int downloadSize = -2;  // -2 none, -1 refused
    int downloadBlock = 0;  // next block expected
    bool downloadDone = false;
    std::string downloadError;

    netchan_s *chan = nullptr;  // heap: the channel holds two 48 KB buffers
    int incomingSequence = 0;  // of the last whole message read
    int serverCommandSequence = 0;
    int reliableSequence = 0;
    int reliableAcknowledge = 0;
    int dropPacketsIn = 0;  // drop this many incoming sequenced packets (tests of loss)
    int delayMsec = 0;      // hold each packet read this long before handling it (a longer ping)
    long long bytesReceived = 0;  // UDP payload bytes Poll has read (load figures)
    long long packetsReceived = 0;
    long long bytesSent = 0;  // UDP payload bytes sent, and their datagrams
    long long packetsSent = 0;
    int fragmentsSent = 0;  // packets of our messages sent as fragments

private:
    void OpenSocket();
    void HandlePacket(byte *data, int length);
    // true when the message ended with SERVEROP_EOF inside its bytes
    bool ParseServerMessage(msg_s *msg);
    void ParseGamestate(msg_s *msg);
    void ParseSnapshot(msg_s *msg);
    void ParseDownload(msg_s *msg);
    void SendOOB(const std::string &text);
    void SendSequenced(const byte *data, int length);
    const char *ServerCommandText(int seq) const;

    int sock_ = -1;
    int port_ = 0;
    int cmdTime_ = 0;
    usercmd_s lastCmd_{};
    // packets read and held for delayMsec: the time each is due, its bytes
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::vector<byte>>> held_;
    char reliableCommands_[128][1024];
    char serverCommandRing_[128][1024];
    ClientSnapshot frames_[32];
};

template <class Pred> bool TestClient::WaitFor(Pred pred, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (pred()) return true;
        Poll(20);
    }
    return pred();
}

}  // namespace corvane_test
