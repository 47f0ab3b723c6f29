// The UDP socket over 127.0.0.1: opening (and moving past a taken port),
// reading datagrams, sending, "net_restart", the wait and dropping.
#include "common/common.h"
#include "network/msg.h"
#include "network/net_ip.h"
#include "tests/support/socks5_relay.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace corvane_test;

namespace {

netadr_s LoopbackIp(int port) {
    netadr_s a;
    memset(&a, 0, sizeof(a));
    a.type = ADDRTYPE_IP;
    a.ip[0] = 127, a.ip[3] = 1;
    a.port = htons((unsigned short)port);
    return a;
}

class NetSocket : public testing::Test {
protected:
    std::vector<byte> buf = std::vector<byte>(NET_RECV_BUFFER);
    msg_s msg;
    netadr_s from;
    int peer = -1, peerPort = 0;

    void SetUp() override {
        Cvar_Set("net_ip", "127.0.0.1");
        Cvar_Set("net_port", "0");
        peer = BindUdpLoopback(&peerPort);
    }
    void TearDown() override {
        NET_Shutdown();
        close(peer);
    }
    static int Port() { return Cvar_VariableIntegerValue("net_port"); }

    // Polls the socket (tries of 10 ms); 1 when a datagram was read.
    int GetPacket(int tries = 100) {
        fd_set all;
        memset(&all, 0xFF, sizeof(all));  // our socket is among them, whatever its number
        for (int i = 0; i < tries; i++) {
            MSG_Init(&msg, buf.data(), (int)buf.size());
            if (NET_GetPacket(&from, &msg, &all)) return 1;
            usleep(10 * 1000);
        }
        return 0;
    }
    std::string Payload() const { return std::string((const char *)msg.data + msg.readPos, msg.usedBytes - msg.readPos); }
};

}  // namespace

// The port in use: the socket binds one of the next nine, and net_port says which.
TEST_F(NetSocket, TakenPortMovesToNext) {
    Cvar_Set("net_port", std::to_string(peerPort).c_str());
    testing::internal::CaptureStderr();
    NET_Init();
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Opening IP socket: 127.0.0.1:" + std::to_string(peerPort) + "\n"), std::string::npos);
    EXPECT_NE(out.find("WARNING: NET_IPSocket: bind: "), std::string::npos);
    EXPECT_GT(Port(), peerPort);
    EXPECT_LE(Port(), peerPort + 9);
    SendUdp(peer, Port(), "ping", 4);
    ASSERT_TRUE(GetPacket());
    EXPECT_EQ(Payload(), "ping");
}

TEST_F(NetSocket, DatagramArrivesWithItsSender) {
    NET_Init();
    ASSERT_NE(Port(), 0);
    SendUdp(peer, Port(), "hello", 5);
    ASSERT_TRUE(GetPacket());
    EXPECT_EQ(Payload(), "hello");
    EXPECT_STREQ(NET_AdrToString(from), ("127.0.0.1:" + std::to_string(peerPort)).c_str());
}

// A datagram that fills the receive buffer may have been cut: it is refused.
TEST_F(NetSocket, OversizePacketIsRefused) {
    NET_Init();
    std::string big(NET_RECV_BUFFER, 'x');
    SendUdp(peer, Port(), big.data(), (int)big.size());
    SendUdp(peer, Port(), "after", 5);
    testing::internal::CaptureStderr();
    fd_set all;
    memset(&all, 0xFF, sizeof(all));
    usleep(50 * 1000);
    MSG_Init(&msg, buf.data(), (int)buf.size());
    EXPECT_FALSE(NET_GetPacket(&from, &msg, &all));
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Oversize packet from 127.0.0.1:" + std::to_string(peerPort) + "\n"), std::string::npos)
        << out;
    ASSERT_TRUE(GetPacket());
    EXPECT_EQ(Payload(), "after");
}

TEST_F(NetSocket, SendPacketReachesPeer) {
    NET_Init();
    NET_OutOfBandPrint(NETSRC_SERVER, LoopbackIp(peerPort), "print\n%s", "hi");
    char got[64];
    int fromPort = 0;
    int n = RecvWithTimeout(peer, got, sizeof(got), 1000, &fromPort);
    ASSERT_EQ(n, 12);
    EXPECT_EQ(std::string(got, n), "\xFF\xFF\xFF\xFFprint\nhi");
    EXPECT_EQ(fromPort, Port());
}

// A send batch sends what single sends would, in the same order, and a
// datagram that fails in it is reported as a single send's failure is: a
// batch past its queue's length, a datagram too large to queue and a failing
// one in the middle.
TEST_F(NetSocket, BatchedSendsAreTheSingleSendsInOrder) {
    NET_Init();
    const netadr_s nowhere = LoopbackIp(0);  // port 0 cannot be sent to
    testing::internal::CaptureStderr();
    Sys_SendPacket(4, "lost", nowhere);
    const std::string single = testing::internal::GetCapturedStderr();
    ASSERT_NE(single.find("NET_SendPacket: "), std::string::npos);

    std::vector<std::string> sent;
    testing::internal::CaptureStderr();
    NET_BeginSendBatch();
    for (int i = 0; i < 150; i++) {
        if (i == 70) Sys_SendPacket(4, "lost", nowhere);
        const int size = i == 100 ? 1600 : i % 37 * 20;
        sent.push_back(std::to_string(i) + ":" + std::string(size, (char)('a' + i % 26)));
        Sys_SendPacket((int)sent.back().size(), sent.back().data(), LoopbackIp(peerPort));
    }
    NET_EndSendBatch();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), single);
    for (const std::string &want : sent) {
        char got[2048];
        int fromPort = 0;
        const int n = RecvWithTimeout(peer, got, sizeof(got), 1000, &fromPort);
        ASSERT_EQ(std::string(got, n > 0 ? n : 0), want);
        EXPECT_EQ(fromPort, Port());
    }
}

// "net_restart" reopens only when a network cvar changed.
TEST_F(NetSocket, RestartKeepsSocketUnlessCvarChanged) {
    NET_Init();
    int port = Port();
    testing::internal::CaptureStderr();
    Cmd_ExecuteString("net_restart");
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Opening IP socket"), std::string::npos);
    EXPECT_EQ(Port(), port);
    SendUdp(peer, port, "still", 5);
    ASSERT_TRUE(GetPacket());
    EXPECT_EQ(Payload(), "still");

    // A latched change takes effect at the restart.
    int otherPort = 0;
    int other = BindUdpLoopback(&otherPort);
    close(other);
    Cvar_User_Set("net_port", std::to_string(otherPort).c_str());
    testing::internal::CaptureStderr();
    Cmd_ExecuteString("net_restart");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Opening IP socket: 127.0.0.1:" + std::to_string(otherPort)),
              std::string::npos);
}

// With no socket NET_Sleep only waits, and returns as soon as a datagram arrives.
TEST_F(NetSocket, SleepWaitsAtMostItsTime) {
    Cvar_Set("net_enabled", "0");
    NET_Init();
    auto t0 = std::chrono::steady_clock::now();
    NET_Sleep(30);
    NET_Sleep(-5);
    auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(29));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
    Sys_SendPacket(4, "none", LoopbackIp(peerPort));  // no socket: nothing is sent
    char got[8];
    EXPECT_EQ(RecvWithTimeout(peer, got, sizeof(got), 50), -1);
    Cvar_Set("net_enabled", "1");
}

TEST_F(NetSocket, SleepReturnsWhenADatagramArrives) {
    NET_Init();
    SendUdp(peer, Port(), "wake", 4);
    usleep(20 * 1000);
    auto t0 = std::chrono::steady_clock::now();
    NET_Sleep(5000);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2000));
    EXPECT_FALSE(GetPacket(5));  // read and handed on
}

// The proxy password is a secret: never archived.
TEST_F(NetSocket, SocksPasswordIsNotArchived) {
    NET_Init();
    cvar_s *pass = Cvar_FindVar("net_socksPassword");
    ASSERT_NE(pass, nullptr);
    EXPECT_FALSE(pass->flags & CVAR_ARCHIVE);
    EXPECT_TRUE(Cvar_FindVar("net_socksUsername")->flags & CVAR_ARCHIVE);
}

namespace {

// The server's packet handler is reached through Com_RunAndTimeServerPacket
// (registered as start-up registers it), which reports each call while
// com_speeds is 3.
class NetEvent : public NetSocket {
protected:
    void SetUp() override {
        NetSocket::SetUp();
        NET_SetPacketHandler(Com_RunAndTimeServerPacket);
        comCvars.speeds = Cvar_Get("com_speeds", "0", 0);
        Cvar_Set("com_speeds", "3");
        comCvars.sv_running = Cvar_Get("sv_running", "1", CVAR_ROM);
        Cvar_Set("sv_running", "1");
        NET_Init();
    }
    void TearDown() override {
        Cvar_Set("net_dropsim", "");
        Cvar_Set("com_speeds", "0");
        NetSocket::TearDown();
    }
    // Sends n datagrams, sleeps on the socket, and counts the handler calls
    // (over a few waits: one wait stops handling after its time budget).
    int HandledOf(int n) {
        for (int i = 0; i < n; i++) SendUdp(peer, Port(), "packet", 6);
        usleep(30 * 1000);
        testing::internal::CaptureStderr();
        NET_Sleep(100);
        for (int i = 0; i < 4; i++) NET_Sleep(0);
        std::string out = testing::internal::GetCapturedStderr();
        int calls = 0;
        for (size_t at = 0; (at = out.find("SV_PacketEvent time: ", at)) != std::string::npos; at++) calls++;
        return calls;
    }
};

}  // namespace

// Every waiting datagram is read and handed to the server.
TEST_F(NetEvent, EveryWaitingDatagramReachesTheServer) { EXPECT_EQ(HandledOf(5), 5); }

TEST_F(NetEvent, NothingIsHandedOnWithoutARunningServer) {
    Cvar_Set("sv_running", "0");
    EXPECT_EQ(HandledOf(3), 0);
    EXPECT_FALSE(GetPacket(5));  // read and dropped all the same
}

// net_dropsim is the percentage dropped; 0 or above 100 drops none.
TEST_F(NetEvent, DropSimulation) {
    struct Case {
        const char *value;
        int handled;
    } cases[] = {{"100", 0}, {"0", 4}, {"101", 4}, {"", 4}};
    for (const Case &c : cases) {
        Cvar_Set("net_dropsim", c.value);
        EXPECT_EQ(HandledOf(4), c.handled) << c.value;
    }
}

namespace {
int slowHandled;
// A handler that takes 4 ms a packet, as junk that is slow to decode does.
void SlowHandler(netadr_s *, msg_s *) {
    slowHandled++;
    usleep(4000);
}
}  // namespace

// One wait stops handling packets once its time budget is spent, so a flood
// cannot hold off the frame; the rest waits in the socket for the next wait.
TEST_F(NetEvent, OneWaitStopsAtItsTimeBudget) {
    NET_SetPacketHandler(SlowHandler);
    SendUdp(peer, Port(), "warm", 4);  // the first message buffer builds the coding tables: not timed
    usleep(30 * 1000);
    NET_Sleep(100);
    slowHandled = 0;
    for (int i = 0; i < 10; i++) SendUdp(peer, Port(), "packet", 6);
    usleep(30 * 1000);
    auto t0 = std::chrono::steady_clock::now();
    NET_Sleep(100);
    auto spent = std::chrono::steady_clock::now() - t0;
    const int firstWait = slowHandled;
    EXPECT_GE(firstWait, 1);
    EXPECT_LE(firstWait, (NET_EVENT_BUDGET_USEC / 4000) + 1);
    EXPECT_LT(spent, std::chrono::microseconds(NET_EVENT_BUDGET_USEC + 30000));
    for (int i = 0; i < 20 && slowHandled < 10; i++) NET_Sleep(0);
    EXPECT_EQ(slowHandled, 10);
    NET_SetPacketHandler(Com_RunAndTimeServerPacket);
}

namespace {
std::vector<std::string> handedOn;
void RecordingHandler(netadr_s *, msg_s *msg) {
    handedOn.emplace_back((const char *)msg->data + msg->readPos, msg->usedBytes - msg->readPos);
}
}  // namespace

// Datagrams reach the server in the order they came, however many wait at
// once. One that stops a wake-up (an oversize one here) leaves those behind
// it waiting, and the next wait takes them at once, without sleeping its
// time.
TEST_F(NetEvent, DatagramsAreHandedOnInOrderAndTheRestWaitForTheNextWait) {
    NET_SetPacketHandler(RecordingHandler);
    handedOn.clear();
    std::vector<std::string> sent;
    for (int i = 0; i < 45; i++) {
        sent.push_back("packet " + std::to_string(i) + std::string(i * 7, 'p'));
        SendUdp(peer, Port(), sent.back().data(), (int)sent.back().size());
    }
    usleep(30 * 1000);
    for (int i = 0; i < 10 && handedOn.size() < sent.size(); i++) NET_Sleep(100);
    EXPECT_EQ(handedOn, sent);

    handedOn.clear();
    const std::string big(NET_RECV_BUFFER, 'x');
    SendUdp(peer, Port(), "before", 6);
    SendUdp(peer, Port(), big.data(), (int)big.size());
    SendUdp(peer, Port(), "after", 5);
    SendUdp(peer, Port(), "last", 4);
    usleep(30 * 1000);
    testing::internal::CaptureStderr();
    NET_Sleep(100);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Oversize packet from 127.0.0.1:" + std::to_string(peerPort) + "\n"), std::string::npos) << out;
    EXPECT_EQ(handedOn, std::vector<std::string>({"before"}));
    const auto t0 = std::chrono::steady_clock::now();
    NET_Sleep(2000);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
    EXPECT_EQ(handedOn, std::vector<std::string>({"before", "after", "last"}));
    NET_SetPacketHandler(Com_RunAndTimeServerPacket);
}
