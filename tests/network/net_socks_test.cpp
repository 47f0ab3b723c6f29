// The SOCKS5 relay against a scripted stand-in proxy on 127.0.0.1: method
// negotiation, login, UDP ASSOCIATE, and the relay header both ways.
#include "common/common.h"
#include "network/msg.h"
#include "network/net_ip.h"
#include "tests/network/addr_fixture.h"
#include "tests/support/socks5_relay.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace corvane_test;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Of(const std::string &s) { return Bytes(s.begin(), s.end()); }

class Socks : public testing::Test {
protected:
    Socks5Relay relay;
    std::string log;
    std::vector<byte> buf = std::vector<byte>(NET_RECV_BUFFER);
    msg_s msg;
    netadr_s from;

    void TearDown() override { NET_Shutdown(); }

    // Opens the socket through the stand-in proxy running this script.
    void Open(const Socks5Relay::Script &script, const std::string &user = "", const std::string &pass = "") {
        Cvar_Set("net_ip", "127.0.0.1");
        Cvar_Set("net_port", "0");
        Cvar_Set("net_socksEnabled", "1");
        Cvar_Set("net_socksServer", "127.0.0.1");
        Cvar_Set("net_socksPort", std::to_string(relay.tcpPort()).c_str());
        Cvar_Set("net_socksUsername", user.c_str());
        Cvar_Set("net_socksPassword", pass.c_str());
        relay.Start(script);
        testing::internal::CaptureStderr();
        NET_Init();
        log = testing::internal::GetCapturedStderr();
    }
    static int Port() { return Cvar_VariableIntegerValue("net_port"); }
    Bytes AssociateRequest() const {
        return {5, 3, 0, 1, 0, 0, 0, 0, (uint8_t)(Port() >> 8), (uint8_t)Port()};
    }
    int GetPacket() {
        fd_set all;
        memset(&all, 0xFF, sizeof(all));
        MSG_Init(&msg, buf.data(), (int)buf.size());
        return NET_GetPacket(&from, &msg, &all);
    }
    std::string Payload() const {
        return std::string((const char *)msg.data + msg.readPos, msg.usedBytes - msg.readPos);
    }
};

}  // namespace

// Without a login: methods {none}; then UDP ASSOCIATE for our port; then every
// datagram to a peer goes to the relay behind the 10-byte header, and the
// header of every datagram from the relay names the sender and is removed.
TEST_F(Socks, RelayHeaderBothWays) {
    Open({});
    ASSERT_TRUE(relay.Finish());
    EXPECT_EQ(relay.greeting, (Bytes{5, 1, 0}));
    EXPECT_EQ(relay.request, AssociateRequest());
    ASSERT_TRUE(NET_UsingSocks()) << log;

    Sys_SendPacket(5, "hello", Ip(10, 1, 2, 3, 4242));
    byte got[64];
    int n = RecvWithTimeout(relay.udpSocket(), got, sizeof(got), 1000);
    ASSERT_EQ(n, 15);
    EXPECT_EQ(Bytes(got, got + n), Concat({{0, 0, 0, 1, 10, 1, 2, 3, 0x10, 0x92}, Of("hello")}));

    Bytes in = Concat({{0, 0, 0, 1, 192, 168, 7, 8, 0x03, 0xE7}, Of("data")});
    SendUdp(relay.udpSocket(), Port(), in.data(), (int)in.size());
    usleep(50 * 1000);
    ASSERT_TRUE(GetPacket());
    EXPECT_STREQ(NET_AdrToString(from), "192.168.7.8:999");
    EXPECT_EQ(Payload(), "data");
    EXPECT_EQ(msg.usedBytes, 4);
}

// The relay buffer holds the largest datagram behind the header.
TEST_F(Socks, RelaySendHoldsTheLargestDatagram) {
    Open({});
    ASSERT_TRUE(relay.Finish());
    ASSERT_TRUE(NET_UsingSocks());
    std::string big(NET_OOB_BUFFER, 'z');
    Sys_SendPacket((int)big.size(), big.data(), Ip(10, 0, 0, 9, 1));
    std::vector<byte> got(NET_OOB_BUFFER + 64);
    int n = RecvWithTimeout(relay.udpSocket(), got.data(), (int)got.size(), 1000);
    ASSERT_EQ(n, NET_OOB_BUFFER + SOCKS_HEADER_SIZE);
    EXPECT_EQ(std::string((const char *)got.data() + SOCKS_HEADER_SIZE, NET_OOB_BUFFER), big);
}

// A relayed datagram with a bad header (or none) stops the reading; the
// datagrams behind it are read at the next wake-up.
TEST_F(Socks, BadRelayHeaderStopsReading) {
    Open({});
    ASSERT_TRUE(relay.Finish());
    ASSERT_TRUE(NET_UsingSocks());
    Bytes bad = Concat({{0, 0, 1, 1, 1, 2, 3, 4, 0, 1}, Of("bad")});
    Bytes shortOne = {0, 0, 0, 1, 1};
    Bytes good = Concat({{0, 0, 0, 1, 1, 2, 3, 4, 0, 2}, Of("good")});
    SendUdp(relay.udpSocket(), Port(), bad.data(), (int)bad.size());
    SendUdp(relay.udpSocket(), Port(), shortOne.data(), (int)shortOne.size());
    SendUdp(relay.udpSocket(), Port(), good.data(), (int)good.size());
    usleep(50 * 1000);
    EXPECT_FALSE(GetPacket());
    EXPECT_FALSE(GetPacket());
    ASSERT_TRUE(GetPacket());
    EXPECT_EQ(Payload(), "good");
    EXPECT_STREQ(NET_AdrToString(from), "1.2.3.4:2");
}

// A sender other than the relay is taken as it is.
TEST_F(Socks, DirectSenderKeepsItsAddress) {
    Open({});
    ASSERT_TRUE(relay.Finish());
    int port = 0;
    int direct = BindUdpLoopback(&port);
    SendUdp(direct, Port(), "\0\0\0\1abcdefgh", 12);
    usleep(50 * 1000);
    ASSERT_TRUE(GetPacket());
    EXPECT_EQ(msg.usedBytes, 12);
    EXPECT_STREQ(NET_AdrToString(from), ("127.0.0.1:" + std::to_string(port)).c_str());
    close(direct);
}

// With a user name or password: methods {none, login}, then the RFC 1929 login.
TEST_F(Socks, UserPasswordLogin) {
    Socks5Relay::Script s;
    s.method = 2;
    Open(s, "operator", "s3cret");
    ASSERT_TRUE(relay.Finish());
    EXPECT_EQ(relay.greeting, (Bytes{5, 2, 0, 2}));
    EXPECT_EQ(relay.login, Concat({{1, 8}, Of("operator"), {6}, Of("s3cret")}));
    EXPECT_EQ(relay.request, AssociateRequest());
    EXPECT_TRUE(NET_UsingSocks()) << log;
}

// The login request holds the protocol's largest: 255-byte name and password.
TEST_F(Socks, LoginOfTwoLongFieldsFits) {
    Socks5Relay::Script s;
    s.method = 2;
    std::string user(255, 'u'), pass(255, 'p');
    Open(s, user, pass);
    ASSERT_TRUE(relay.Finish());
    EXPECT_EQ(relay.login, Concat({{1, 255}, Of(user), {255}, Of(pass)}));
    EXPECT_TRUE(NET_UsingSocks()) << log;
}

// A name or password over 255 bytes cannot be sent: refused with a warning,
// before any connection, and traffic goes direct.
TEST_F(Socks, OverlongLoginIsRefused) {
    Socks5Relay::Script s;
    s.method = 2;
    Open(s, "op", std::string(256, 'p'));
    EXPECT_NE(log.find("WARNING: NET_OpenSocks: user name and password"), std::string::npos) << log;
    EXPECT_FALSE(NET_UsingSocks());
    EXPECT_FALSE(relay.Finish());

    int port = 0;
    int peer = BindUdpLoopback(&port);
    Sys_SendPacket(3, "abc", Ip(127, 0, 0, 1, port));
    char got[16];
    EXPECT_EQ(RecvWithTimeout(peer, got, sizeof(got), 1000), 3);
    close(peer);
}

// The ASSOCIATE reply is read only once all ten bytes arrived.
TEST_F(Socks, ReplyArrivingInPiecesIsWaitedFor) {
    Socks5Relay::Script s;
    s.replyPieces = {2, 3, 5};
    Open(s);
    ASSERT_TRUE(relay.Finish());
    EXPECT_TRUE(NET_UsingSocks()) << log;
    Sys_SendPacket(1, "x", Ip(10, 0, 0, 1, 7));
    byte got[32];
    EXPECT_EQ(RecvWithTimeout(relay.udpSocket(), got, sizeof(got), 1000), 11);
}

// Refusals by the proxy, each with its message; traffic stays direct.
TEST_F(Socks, RefusalsLeaveTrafficDirect) {
    using S = Socks5Relay::Script;
    struct Case {
        const char *name;
        void (*script)(S &);
        const char *user;
        const char *message;
    } cases[] = {
        {"no acceptable method", [](S &s) { s.method = 0xFF; }, "", "NET_OpenSocks: request denied\n"},
        {"login refused", [](S &s) { s.method = 2, s.loginReply = {1, 1}; }, "op",
         "NET_OpenSocks: authentication failed\n"},
        {"bad login reply", [](S &s) { s.method = 2, s.loginReply = {5, 0}; }, "op", "NET_OpenSocks: bad response\n"},
        {"associate denied", [](S &s) { s.replyCode = 2; }, "", "NET_OpenSocks: request denied: 2\n"},
        {"relay not IPv4", [](S &s) { s.addressType = 4; }, "", "NET_OpenSocks: relay address is not IPV4: 4\n"},
        {"reply cut short", [](S &s) { s.replyPieces = {5}; }, "", "NET_OpenSocks: bad response\n"},
    };
    for (const Case &c : cases) {
        Socks5Relay proxy;
        Cvar_Set("net_ip", "127.0.0.1");
        Cvar_Set("net_port", "0");
        Cvar_Set("net_socksEnabled", "1");
        Cvar_Set("net_socksServer", "127.0.0.1");
        Cvar_Set("net_socksPort", std::to_string(proxy.tcpPort()).c_str());
        Cvar_Set("net_socksUsername", c.user);
        S script;
        c.script(script);
        proxy.Start(script);
        testing::internal::CaptureStderr();
        NET_Init();
        std::string out = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(proxy.Finish()) << c.name;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ":\n" << out;
        EXPECT_FALSE(NET_UsingSocks()) << c.name;
        NET_Shutdown();
    }
}

TEST_F(Socks, UnreachableProxyLeavesTrafficDirect) {
    int closedPort = 0;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, (sockaddr *)&a, sizeof(a)), 0);
    socklen_t len = sizeof(a);
    getsockname(fd, (sockaddr *)&a, &len);
    closedPort = ntohs(a.sin_port);
    close(fd);  // nobody listens there now

    Cvar_Set("net_ip", "127.0.0.1");
    Cvar_Set("net_port", "0");
    Cvar_Set("net_socksEnabled", "1");
    Cvar_Set("net_socksServer", "127.0.0.1");
    Cvar_Set("net_socksPort", std::to_string(closedPort).c_str());
    testing::internal::CaptureStderr();
    NET_Init();
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("NET_OpenSocks: connect: "), std::string::npos) << out;
    EXPECT_FALSE(NET_UsingSocks());
    EXPECT_NE(Port(), 0);
}
