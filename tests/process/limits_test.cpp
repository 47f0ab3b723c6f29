// The server against hostile peers and a careless environment: a flood that
// cannot stop the frame, a port takeover that fails, a full rate-limit table
// that still admits newcomers, quiet logs and a safe terminal, and files
// that are whole or untouched when a file-size limit stops the write.
#include "tests/process/stream_env.h"  // first: its message header pins the entity-number width
#include "tests/support/oob_client.h"
#include "network/net_ip.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace stream_env;
using corvane_test::OobClient;
using corvane_test::ProcessResult;

namespace {

// The server started under a soft file-size limit of `bytes` (its own; the
// test's limit is restored at once), on the room level.
std::unique_ptr<ServerProcess> StartLimited(const ServerDirs &dirs, rlim_t bytes) {
    InstallGame(dirs);
    WriteMap(dirs, "room", kRoom);
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit limited = {bytes, saved.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limited);
    auto server = std::make_unique<ServerProcess>(dirs, Args({"+set", "dedicated", "1", "+map", "room"}));
    setrlimit(RLIMIT_FSIZE, &saved);
    return server;
}

std::string Bans(int count) {
    std::string text;
    for (int i = 0; i < count; i++) text += "0 10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) + ":0 32\n";
    return text;
}

struct RewriteCase {
    const char *name;
    const char *file;     // under the home game directory
    std::string oldText;  // longer than the limit allows to be written again
    std::string command;  // rewrites the file
    std::string warning;  // what the failure prints
};

void PrintTo(const RewriteCase &c, std::ostream *os) { *os << c.name; }

class WholeFileRewrite : public ::testing::TestWithParam<RewriteCase> {};

// A rewrite that passes a file-size limit fails with a warning naming the
// file; the old file stays whole, no temporary file is left, and the server
// (not killed by SIGXFSZ) serves on.
TEST_P(WholeFileRewrite, PastAFileSizeLimitKeepsTheOldFile) {
    const RewriteCase &c = GetParam();
    ServerDirs dirs;
    dirs.writeHomeFile(c.file, c.oldText);
    auto server = StartLimited(dirs, 2048);
    ASSERT_TRUE(server->waitForErr("Server: room\n")) << server->errSoFar();
    server->writeStdin(c.command + "\necho rewritten\n");
    ASSERT_TRUE(server->waitForErr("rewritten\n")) << server->errSoFar();
    EXPECT_NE(server->errSoFar().find(c.warning), std::string::npos)
        << server->errSoFar();
    EXPECT_EQ(dirs.readHomeFile(c.file), c.oldText);
    EXPECT_FALSE(dirs.homeFileExists(std::string(c.file) + ".tmp"));
    OobClient probe;
    probe.sendOob(server->port(), "getinfo x");
    std::string reply;
    EXPECT_TRUE(probe.receiveOob(&reply)) << "the server died";
    server->writeStdin("quit\n");
    ProcessResult r = server->wait();
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, WholeFileRewrite,
    ::testing::Values(RewriteCase{"BanFile", "serverbans.dat", Bans(405), "sv_banaddr 10.9.9.9", "WARNING: couldn't write ban file base/serverbans.dat\n"},
                      RewriteCase{"WriteConfig", "mine.cfg", "// " + std::string(3000, 'o') + "\n",
                                  "seta filler " + std::string(900, 'f') + "\nseta filler2 " +
                                      std::string(900, 'g') + "\nseta filler3 " + std::string(900, 'h') +
                                      "\nwriteconfig mine", "Couldn't write mine.cfg.\n"}),
    [](const ::testing::TestParamInfo<RewriteCase> &info) { return std::string(info.param.name); });

using Clock = std::chrono::steady_clock;

int MsSince(Clock::time_point t) {
    return (int)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[i] = (char)(v >> (8 * i));
    return s;
}
std::string Le16(uint32_t v) { return std::string{(char)(v & 0xff), (char)((v >> 8) & 0xff)}; }

int Count(const std::string &text, const std::string &needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
    return n;
}

// Plays the client for ms milliseconds; the longest wall-clock gap between
// two snapshots it read.
int PlayWorstGapMs(TestClient &c, int ms) {
    int worst = 0;
    int last = c.snapshotsRead;
    Clock::time_point lastAt = Clock::now(), start = Clock::now();
    while (MsSince(start) < ms) {
        c.SendMessage({c.MakeCmd()});
        c.Poll(5);
        if (c.snapshotsRead != last) {
            last = c.snapshotsRead;
            lastAt = Clock::now();
        }
        worst = std::max(worst, MsSince(lastAt));
    }
    return worst;
}

// A flood of 1000-byte junk "connect" packets from one socket: the frame goes
// on, and the playing client reads a snapshot every frame or two.
TEST(Flood, ConnectJunkDoesNotStopTheFrame) {
    ActiveGame g({"+set", "dedicated", "1"}, kRoomWithStart);
    ASSERT_TRUE(g.Start()) << g.server->errSoFar();
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::thread flood([&] {
        OobClient junk;
        std::mt19937 rng(3);
        const Clock::time_point end = Clock::now() + std::chrono::seconds(4);
        while (!stop && Clock::now() < end && sent < 60000) {
            std::string p = "\xff\xff\xff\xff" "connect ";
            for (int i = 0; i < 1000; i++) p += (char)rng();
            junk.sendRaw(g.server->port(), p);
            if (++sent % 16 == 0) usleep(1000);  // about 15,000 a second
        }
    });
    const int before = g.c.snapshotsRead;
    const int worstGap = PlayWorstGapMs(g.c, 3000);
    stop = true;
    flood.join();
    const int read = g.c.snapshotsRead - before;
    EXPECT_LT(worstGap, 300) << sent << " junk packets";
    EXPECT_GT(read, 30) << sent << " junk packets";  // 60 frames at sv_fps 20
    std::printf("connect flood: %ld junk packets, %d snapshots in 3 s, worst gap %d ms\n", sent.load(), read,
                worstGap);
}

// Sequenced packets from another port of the player's own address, with
// every kport and a sequence far ahead or just ahead, leave the player's
// channel alone while the player plays; a real rebinding (the player's port
// falls silent and a new port carries its next packets) is still followed.
TEST(SameAddress, OtherPortCannotTakeOverALiveChannel) {
    ActiveGame g({"+set", "dedicated", "1"}, kRoomWithStart);
    ASSERT_TRUE(g.Start()) << g.server->errSoFar();
    OobClient attacker;
    for (int kport = 0; kport < 0x10000; kport++) {
        attacker.sendRaw(g.server->port(), Le32(0x7ffffff0) + Le16(kport) + "junk-bytes");
        if (kport % 64 == 0) g.c.Poll(0);
    }
    const int before = g.c.snapshotsRead;
    EXPECT_LT(PlayWorstGapMs(g.c, 1500), 500);
    EXPECT_GT(g.c.snapshotsRead, before + 10);
    // The sweep that chained itself: each guess just ahead of the last.
    const int base = g.c.chan->outSequence;
    for (int sequence = 1; sequence <= 1537; sequence += 128) {
        attacker.sendRaw(g.server->port(), Le32(base + sequence) + Le16(g.c.kport) + std::string(12, '\0'));
        usleep(2000);
    }
    const int swept = g.c.snapshotsRead;
    EXPECT_LT(PlayWorstGapMs(g.c, 1500), 500);
    EXPECT_GT(g.c.snapshotsRead, swept + 10);
    EXPECT_FALSE(g.c.disconnected);
    EXPECT_EQ(g.server->errSoFar().find("fixing up a translated port"), std::string::npos);

    usleep(1300 * 1000);  // the player's port falls silent
    g.c.Rebind();
    const int rebound = g.c.snapshotsRead;
    PlayWorstGapMs(g.c, 1000);
    EXPECT_TRUE(g.server->waitForErr("SV_ReadPackets: fixing up a translated port\n", 3000)) << g.server->errSoFar();
    EXPECT_GT(g.c.snapshotsRead, rebound + 5);
    EXPECT_FALSE(g.c.disconnected);
}

// A socket bound to one address of the loopback range.
class AddressSocket {
public:
    explicit AddressSocket(uint32_t hostOrderIp) {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(hostOrderIp);
        ok_ = fd_ >= 0 && bind(fd_, (sockaddr *)&a, sizeof(a)) == 0;
    }
    ~AddressSocket() {
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return ok_; }
    void send(int port, const std::string &bytes) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons((uint16_t)port);
        sendto(fd_, bytes.data(), bytes.size(), 0, (sockaddr *)&to, sizeof(to));
    }
    bool receive(std::string *out, int timeoutMs) {
        timeval tv = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        char buf[65536];
        ssize_t n = recv(fd_, buf, sizeof(buf), 0);
        if (n <= 0) return false;
        out->assign(buf, (size_t)n);
        return true;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

// "getchallenge" from more addresses than the rate-limit table holds, all
// within the buckets' lifetime: a new address still gets its answer.
TEST(RateLimits, FullBucketTableStillAnswersANewAddress) {
    ServerDirs dirs;
    InstallGame(dirs);
    WriteMap(dirs, "room", kRoom);
    ServerProcess server(dirs, Args({"+set", "dedicated", "1", "+map", "room"}));
    ASSERT_TRUE(server.waitForErr("Server: room\n")) << server.errSoFar();
    const int addresses = 16384 + 300;
    const uint32_t first = (127u << 24) | (1u << 16) | 1u;  // 127.1.0.1 and on
    for (int i = 0; i < addresses; i++) {
        AddressSocket s(first + (uint32_t)i);
        ASSERT_TRUE(s.ok()) << "bind 127.x address " << i;
        s.send(server.port(), "\xff\xff\xff\xffgetchallenge 1");
        if (i % 16 == 0) usleep(1000);  // the server scans the table for every new address: let it keep up
    }
    AddressSocket fresh((127u << 24) | (2u << 16) | 1u);
    bool answered = false;
    for (int tries = 0; tries < 10 && !answered; tries++) {
        fresh.send(server.port(), "\xff\xff\xff\xffgetinfo fresh");
        std::string reply;
        while (!answered && fresh.receive(&reply, 500)) answered = reply.find("infoResponse") != std::string::npos;
    }
    EXPECT_TRUE(answered);
}

// A peer's name with an escape sequence and a tab reaches neither the
// terminal nor the log raw: each control character is printed as '?'.
TEST(PeerText, EscapeSequenceInANameIsPrintedAsQuestionMarks) {
    ServerDirs dirs;
    InstallGame(dirs);
    WriteMap(dirs, "room", kRoomWithStart);
    ServerProcess server(dirs, Args({"+set", "dedicated", "1", "+set", "logfile", "1", "+map", "room"}));
    ASSERT_TRUE(server.waitForErr("Server: room\n")) << server.errSoFar();
    TestClient c;
    ASSERT_TRUE(c.Connect(server.port(), "\x1b[2J\tevil"));
    ASSERT_TRUE(c.WaitFor([&] {
        c.SendMessage({c.MakeCmd()});
        return c.gotGamestate && c.snapshotsRead > 0;
    }));
    c.AddReliableCommand("disconnect");
    ASSERT_TRUE(c.WaitFor([&] {
        c.SendMessage({});
        return server.waitForErr("?[2J?evil", 10);
    })) << server.errSoFar();
    server.writeStdin("quit\n");
    ProcessResult r = server.wait();
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.err.find('\t'), std::string::npos);
    const std::string log = dirs.readHomeFile("kconsole.log");
    EXPECT_NE(log.find("?[2J?evil"), std::string::npos) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

// One "Oversize packet" line per datagram would flood the console and log:
// peer-caused prints are limited per second, with one line for the rest.
TEST(PeerText, OversizePacketPrintsAreLimited) {
    ServerDirs dirs;
    InstallGame(dirs);
    WriteMap(dirs, "room", kRoom);
    ServerProcess server(dirs, Args({"+set", "dedicated", "1", "+map", "room"}));
    ASSERT_TRUE(server.waitForErr("Server: room\n")) << server.errSoFar();
    OobClient flood;
    const std::string big(NET_RECV_BUFFER + 100, 'z');
    // Paced so that the socket's buffer (a few such datagrams) never drops one.
    for (int i = 0; i < 60; i++) {
        flood.sendRaw(server.port(), big);
        usleep(5000);
    }
    server.waitForErr("never printed", 500);
    usleep(1100 * 1000);
    flood.sendRaw(server.port(), big);
    EXPECT_TRUE(server.waitForErr("more messages from peers suppressed\n", 3000)) << server.errSoFar();
    server.writeStdin("quit\n");
    ProcessResult r = server.wait();
    EXPECT_LE(Count(r.err, "Oversize packet from"), 2 * PEER_PRINTS_PER_SECOND) << r.err;
    EXPECT_GE(Count(r.err, "Oversize packet from"), 2);
}

// A new password set through the remote console is shown as "*" on the
// console and in the log, by every command that sets a cvar.
TEST(PeerText, RconSettingAPasswordShowsAStar) {
    ServerDirs dirs;
    InstallGame(dirs);
    WriteMap(dirs, "room", kRoom);
    ServerProcess server(dirs, Args({"+set", "dedicated", "1", "+set", "logfile", "1", "+set", "rconPassword",
                                     "OldSecret", "+map", "room"}));
    ASSERT_TRUE(server.waitForErr("Server: room\n")) << server.errSoFar();
    struct Step {
        const char *password, *command, *shown;
    };
    // Each step runs under the password the one before it left.
    static const Step steps[] = {
        {"OldSecret", "set rconPassword NewSecret", ": set rconPassword *\n"},
        {"NewSecret", "g_password Visitor", ": g_password *\n"},
        {"NewSecret", "toggle rconPassword ToggleOne ToggleTwo", ": toggle rconPassword * *\n"},
        {"ToggleOne", "cvarAdd g_password 7771", ": cvarAdd g_password *\n"},
        {"ToggleOne", "seta sv_privatePassword InnerKey CircleKey", ": seta sv_privatePassword * *\n"},
        {"ToggleOne", "echo done", ": echo done\n"},
    };
    OobClient op;
    std::string reply;
    for (const Step &step : steps) {
        op.sendOob(server.port(), std::string("rcon ") + step.password + " " + step.command);
        EXPECT_TRUE(op.receiveOob(&reply)) << step.command;
    }
    ASSERT_TRUE(server.waitForErr(": echo done\n")) << server.errSoFar();
    server.writeStdin("quit\n");
    ProcessResult r = server.wait();
    const std::string log = dirs.readHomeFile("kconsole.log");
    for (const std::string &text : {r.err, log}) {
        for (const Step &step : steps) EXPECT_NE(text.find(step.shown), std::string::npos) << step.shown << text;
        for (const char *secret : {"NewSecret", "Visitor", "ToggleOne", "ToggleTwo", "7771", "InnerKey", "CircleKey"})
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << text;
    }
}

// SIGABRT arriving while levels start (inside allocation and the game
// module) exits with status 2 from the handler, never with a crash.
TEST(Signals, AbortDuringLevelStartsExitsTwo) {
    for (int attempt = 0; attempt < 3; attempt++) {
        ServerDirs dirs;
        InstallGame(dirs);
        WriteMap(dirs, "room", kRoom);
        ServerProcess server(dirs, Args({"+set", "dedicated", "1", "+map", "room"}));
        ASSERT_TRUE(server.waitForErr("Server: room\n")) << server.errSoFar();
        std::string maps;
        for (int i = 0; i < 30; i++) maps += "map room\n";
        server.writeStdin(maps);
        usleep((useconds_t)(20000 + 30000 * attempt));
        server.sendSignal(SIGABRT);
        ProcessResult r = server.wait();
        EXPECT_EQ(r.termSignal, 0) << "attempt " << attempt;
        EXPECT_EQ(r.exitCode, 2) << "attempt " << attempt;
        EXPECT_NE(r.err.find("Received signal " + std::to_string(SIGABRT) + ", exiting...\n"), std::string::npos);
    }
}

}  // namespace
