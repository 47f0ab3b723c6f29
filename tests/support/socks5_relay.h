// A tiny SOCKS5 proxy stand-in for tests: it listens on 127.0.0.1 (any free
// port), takes one TCP connection on a thread, records every byte the client
// sends and answers from a script, so tests can drive method negotiation,
// the user/password login and UDP ASSOCIATE. It also owns a UDP socket on
// 127.0.0.1 that it names as the relay; tests read and write it directly.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace corvane_test {

class Socks5Relay {
public:
    struct Script {
        uint8_t method = 0;                  // the method chosen in the greeting reply
        std::vector<uint8_t> loginReply = {1, 0};
        uint8_t replyCode = 0;               // UDP ASSOCIATE reply code
        uint8_t addressType = 1;             // UDP ASSOCIATE reply address type
        // The ASSOCIATE reply goes in pieces of these sizes, with a pause
        // between them; empty sends it whole. A total under 10 closes the
        // connection after the pieces.
        std::vector<int> replyPieces;
    };

    Socks5Relay();
    ~Socks5Relay();

    // Starts serving one connection with this script.
    void Start(const Script &script);
    // Waits for the conversation to finish (or the client to give up); false
    // when no client connected within the wait.
    bool Finish();

    int tcpPort() const { return tcpPort_; }
    int udpPort() const { return udpPort_; }  // host order
    int udpSocket() const { return udp_; }

    // Bytes the client sent, one entry per protocol step reached.
    std::vector<uint8_t> greeting, login, request;

private:
    void Serve(Script script);
    int listen_ = -1, udp_ = -1;
    int tcpPort_ = 0, udpPort_ = 0;
    std::thread thread_;
    bool connected_ = false;
    int stopPipe_[2] = {-1, -1};
};

// A UDP socket bound to 127.0.0.1 on a free port.
int BindUdpLoopback(int *port);
// Waits up to ms for a datagram on fd; its length, or -1.
int RecvWithTimeout(int fd, void *buf, int size, int ms, int *fromPort = nullptr);
void SendUdp(int fd, int port, const void *data, int length);

}  // namespace corvane_test
