// Hostile-peer soak: the real server on a generated level with the test game
// module, several headless clients playing, and a flood of random and
// mutated packets from many other source ports (connectionless texts,
// "connect" packets, 1000-byte "connect" junk that is slow to decode,
// fragments, sequenced packets whose kport matches no client). The flood
// stays off the clients' own address and kport, which on 127.0.0.1 no
// protocol can tell from the client itself.
#include "tests/process/stream_env.h"  // first: the test client pins the entity-number width
#include "tests/support/oob_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>


using corvane_test::OobClient;
using corvane_test::ServerDirs;
using corvane_test::ServerProcess;
using corvane_test::TestClient;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClients = 4;
constexpr int kFloodSockets = 24;
constexpr auto kFloodTime = std::chrono::seconds(8);
// Growth of the server's resident memory over the flood the test accepts.
constexpr long kMemoryBoundKb = 24 * 1024;
// Longest wall-clock gap between two snapshots a playing client accepts.
constexpr int kSnapshotGapMs = 1000;

long ResidentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[i] = (char)(v >> (8 * i));
    return s;
}
std::string Le16(uint32_t v) { return std::string{(char)(v & 0xff), (char)((v >> 8) & 0xff)}; }

bool IsConnectionless(const std::string &p) { return p.size() >= 4 && p.compare(0, 4, "\xff\xff\xff\xff") == 0; }

// The kport the server reads from a sequenced packet: bytes 4 and 5, or
// 0xffff when the packet ends before them (its reader yields -1 past the end).
int KportAsRead(const std::string &p) {
    return p.size() >= 6 ? (unsigned char)p[4] | (unsigned char)p[5] << 8 : 0xffff;
}

// One hostile packet of a random kind, kport unchecked.
std::string AnyHostilePacket(std::mt19937 &rng) {
    auto bytes = [&](size_t n) {
        std::string s(n, '\0');
        for (char &c : s) c = (char)rng();
        return s;
    };
    static const char *texts[] = {"getinfo x", "getstatus 1", "getchallenge", "connect \"\\name\\x\"",
                                  "rcon pass status", "ipAuthorize 5 accept k", "print hi", ""};
    const std::string oob = "\xff\xff\xff\xff";
    switch (rng() % 7) {
    case 0: return bytes(1 + rng() % 1400);
    case 1: {
        std::string s = oob + texts[rng() % 8];
        for (int i = 0, n = (int)(rng() % 4); i < n && !s.empty(); i++) s[rng() % s.size()] = (char)rng();
        return s + bytes(rng() % 64);
    }
    case 2: return oob + "connect " + bytes(rng() % 600);
    case 6: return oob + "connect " + bytes(1000 + rng() % 389);  // junk that is slow to decode
    case 3:  // a fragment of a message nobody started
        return Le32(0x80000000u | (rng() & 0xffff)) + Le16(rng() & 0xffff) + Le16(rng() % 2000) +
               Le16(rng() % 1400) + bytes(rng() % 1300);
    case 4: return Le32(rng() & 0x7fffffff) + Le16(rng() & 0xffff) + bytes(rng() % 1000);
    default: return Le32(rng()) + bytes(rng() % 8);
    }
}

// One hostile packet that no client's channel takes: every packet that is
// not connectionless, random bytes included, is redrawn while the server
// would read a playing client's kport from it. Such a packet is the client
// itself to the server; one with a higher sequence moves the client's
// channel past every real packet and its port to the flood socket, and the
// client hears nothing more while still connected.
std::string HostilePacket(std::mt19937 &rng, const std::set<int> &clientKports) {
    for (;;) {
        std::string p = AnyHostilePacket(rng);
        if (IsConnectionless(p) || !clientKports.count(KportAsRead(p))) return p;
    }
}

TEST(HostilePeerSoak, ServerKeepsPlayingClientsAndAnswersThroughAFlood) {
    // Freed memory is held back by the sanitizer's quarantine; keep it small
    // so resident memory measures the server's own growth.
    setenv("ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=8", 1);
    ServerDirs dirs;
    stream_env::InstallGame(dirs);
    stream_env::WriteMap(dirs, "room", stream_env::kRoomWithStart);
    ServerProcess server(dirs, stream_env::Args({"+set", "sv_maxclients", "8", "+map", "room"}));
    ASSERT_TRUE(server.waitForErr("Server: room\n")) << server.errSoFar();

    std::vector<std::unique_ptr<TestClient>> clients;
    std::set<int> kports;
    for (int i = 0; i < kClients; i++) {
        clients.push_back(std::make_unique<TestClient>());
        TestClient &c = *clients.back();
        // Two clients with one kport would be one to the server.
        while (kports.count(c.kport)) c.kport = (c.kport + 1) & 0xffff;
        ASSERT_TRUE(c.Connect(server.port(), "player" + std::to_string(i))) << server.errSoFar();
        ASSERT_TRUE(c.WaitFor([&] {
            c.SendMessage({c.MakeCmd()});
            return c.gotGamestate && c.snapshotsRead > 0;
        })) << server.errSoFar();
        kports.insert(c.kport);
    }
    std::vector<std::unique_ptr<OobClient>> flood;
    for (int i = 0; i < kFloodSockets; i++) flood.push_back(std::make_unique<OobClient>());

    const long memoryBefore = ResidentKb(server.pid());
    std::mt19937 rng(12345);
    std::vector<Clock::time_point> lastSnapshotAt(kClients, Clock::now());
    std::vector<int> lastSnapshots(kClients), worstGapMs(kClients);
    for (int i = 0; i < kClients; i++) lastSnapshots[i] = clients[i]->snapshotsRead;
    long sent = 0;
    const auto end = Clock::now() + kFloodTime;
    while (Clock::now() < end) {
        for (auto &f : flood) {
            f->sendRaw(server.port(), HostilePacket(rng, kports));
            sent++;
        }
        for (int i = 0; i < kClients; i++) {
            TestClient &c = *clients[i];
            c.SendMessage({c.MakeCmd(i % 2 ? 10 : -10)});
            c.Poll(1);
            auto now = Clock::now();
            if (c.snapshotsRead != lastSnapshots[i]) {
                lastSnapshots[i] = c.snapshotsRead;
                lastSnapshotAt[i] = now;
            }
            int gap = (int)std::chrono::duration_cast<std::chrono::milliseconds>(now - lastSnapshotAt[i]).count();
            worstGapMs[i] = std::max(worstGapMs[i], gap);
        }
    }
    const long memoryAfter = ResidentKb(server.pid());

    OobClient query;
    std::string reply;
    bool answered = false;
    // Every socket here is 127.0.0.1, and queries are limited per address
    // (10 a second with a burst of 10): the flood's own queries fill that
    // bucket, so the answer may take until it has drained.
    const auto queryStart = Clock::now();
    for (int tries = 0; tries < 15 && !answered; tries++) {
        query.sendOob(server.port(), "getinfo soak");
        answered = query.receive(&reply, 1000) && reply.find("infoResponse") != std::string::npos;
    }
    EXPECT_TRUE(answered) << "getinfo went unanswered after " << sent << " hostile packets\n"
                          << server.errSoFar().substr(server.errSoFar().size() > 3000 ? server.errSoFar().size() - 3000 : 0);

    const int answerMs = (int)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - queryStart).count();

    // A flood packet the server took for a client's own would have moved
    // that client's port to a flood socket.
    EXPECT_FALSE(server.waitForErr("fixing up a translated port", 300)) << "a flood packet reached a client's channel";
    for (int i = 0; i < kClients; i++) {
        TestClient &c = *clients[i];
        const int before = c.snapshotsRead;
        EXPECT_TRUE(c.WaitFor([&] {
            c.SendMessage({c.MakeCmd()});
            return c.snapshotsRead > before;
        }, 2000)) << "client " << i << " hears nothing after the flood";
    }
    int worstGap = 0;
    for (int i = 0; i < kClients; i++) {
        worstGap = std::max(worstGap, worstGapMs[i]);
        EXPECT_FALSE(clients[i]->disconnected) << "client " << i;
        EXPECT_LT(worstGapMs[i], kSnapshotGapMs) << "client " << i << " went without snapshots";
        EXPECT_GT(clients[i]->snapshotsRead, 40) << "client " << i;
    }
    EXPECT_LT(memoryAfter - memoryBefore, kMemoryBoundKb)
        << "resident memory " << memoryBefore << " kB before, " << memoryAfter << " kB after";
    RecordProperty("hostile_packets", (int)sent);
    RecordProperty("worst_snapshot_gap_ms", worstGap);
    RecordProperty("memory_growth_kb", (int)(memoryAfter - memoryBefore));
    std::printf("soak: %ld hostile packets, worst snapshot gap %d ms, memory %ld -> %ld kB (+%ld), getinfo after %d ms\n",
                sent, worstGap, memoryBefore, memoryAfter, memoryAfter - memoryBefore, answerMs);
}

}  // namespace
