// A tiny SOCKS5 proxy stand-in for tests (see socks5_relay.h).
#include "tests/support/socks5_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace corvane_test {

// A socket bound to port 0 gets its real port from the kernel, so it can only be asked for after
// bind; the result is in host order.
static int BoundPort(int fd) {
    sockaddr_in a;
    socklen_t len = sizeof(a);
    getsockname(fd, (sockaddr *)&a, &len);
    return ntohs(a.sin_port);
}

// Port 0 lets the kernel pick a free port, so several tests can run at once without clashing.
static sockaddr_in Loopback(int port) {
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    return a;
}

int BindUdpLoopback(int *port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Loopback(0);
    if (fd == -1 || bind(fd, (sockaddr *)&a, sizeof(a)) == -1) throw std::runtime_error("udp bind");
    *port = BoundPort(fd);
    return fd;
}

// Both a timeout and a failed poll give -1 and leave fromPort untouched; an empty datagram gives
// 0, so the two can be told apart.
int RecvWithTimeout(int fd, void *buf, int size, int ms, int *fromPort) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return -1;
    sockaddr_in from;
    socklen_t len = sizeof(from);
    int r = (int)recvfrom(fd, buf, size, 0, (sockaddr *)&from, &len);
    if (fromPort) *fromPort = ntohs(from.sin_port);
    return r;
}

void SendUdp(int fd, int port, const void *data, int length) {
    sockaddr_in a = Loopback(port);
    sendto(fd, data, length, 0, (sockaddr *)&a, sizeof(a));
}

// Everything is bound before Start, so a test can read both ports first, and the listen backlog
// lets a client connect before the thread accepts.
Socks5Relay::Socks5Relay() {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    if (listen_ == -1 || bind(listen_, (sockaddr *)&a, sizeof(a)) == -1 || listen(listen_, 1) == -1)
        throw std::runtime_error("tcp listen");
    tcpPort_ = BoundPort(listen_);
    udp_ = BindUdpLoopback(&udpPort_);
    if (pipe(stopPipe_) == -1) throw std::runtime_error("pipe");
}

Socks5Relay::~Socks5Relay() {
    // The thread must be joined before the descriptors close, because Serve still polls and reads
    // them.
    Finish();
    close(listen_);
    close(udp_);
    close(stopPipe_[0]);
    close(stopPipe_[1]);
}

void Socks5Relay::Start(const Script &script) {
    // std::thread copies the script, so the caller's object need not outlive this call.
    thread_ = std::thread(&Socks5Relay::Serve, this, script);
}

bool Socks5Relay::Finish() {
    if (thread_.joinable()) {
        // Serve polls the pipe but does not read it, so this one byte keeps it readable and ends
        // each later wait too.
        if (write(stopPipe_[1], "x", 1) != 1) {}
        thread_.join();
    }
    return connected_;
}

// Reads exactly n bytes unless the peer closes or stops first.
static std::vector<uint8_t> ReadN(int fd, int stopFd, size_t n) {
    std::vector<uint8_t> out;
    while (out.size() < n) {
        pollfd p[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // The 5 seconds apply to each wait, not to the whole read, and a stop wins over data that
        // is ready.
        if (poll(p, 2, 5000) <= 0 || (p[1].revents & POLLIN)) break;
        uint8_t b[512];
        // Asking for no more than is still missing leaves the next step's bytes in the socket.
        ssize_t r = recv(fd, b, std::min(sizeof(b), n - out.size()), 0);
        if (r <= 0) break;
        out.insert(out.end(), b, b + r);
    }
    return out;
}

void Socks5Relay::Serve(Script s) {
    pollfd p[2] = {{listen_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(p, 2, 5000) <= 0 || !(p[0].revents & POLLIN)) return;
    int c = accept(listen_, nullptr, nullptr);
    if (c == -1) return;
    connected_ = true;
    const int stop = stopPipe_[0];

    greeting = ReadN(c, stop, 2);
    if (greeting.size() == 2) {
        std::vector<uint8_t> methods = ReadN(c, stop, greeting[1]);
        greeting.insert(greeting.end(), methods.begin(), methods.end());
    }
    uint8_t choice[2] = {5, s.method};
    send(c, choice, 2, MSG_NOSIGNAL);

    if (s.method == 2) {
        login = ReadN(c, stop, 2);
        if (login.size() == 2) {
            // User "ab" with password "c" is recorded as 1, 2, 'a', 'b', 1, 'c': each length byte
            // sizes the read after it.
            std::vector<uint8_t> user = ReadN(c, stop, login[1]);
            login.insert(login.end(), user.begin(), user.end());
            std::vector<uint8_t> plen = ReadN(c, stop, 1);
            login.insert(login.end(), plen.begin(), plen.end());
            if (plen.size() == 1) {
                std::vector<uint8_t> pass = ReadN(c, stop, plen[0]);
                login.insert(login.end(), pass.begin(), pass.end());
            }
        }
        send(c, s.loginReply.data(), s.loginReply.size(), MSG_NOSIGNAL);
    }

    request = ReadN(c, stop, 10);
    if (request.size() == 10) {
        uint8_t reply[10] = {5, s.replyCode, 0, s.addressType, 127, 0, 0, 1, 0, 0};
        uint16_t port = htons((uint16_t)udpPort_);
        memcpy(reply + 8, &port, 2);
        if (s.replyPieces.empty()) s.replyPieces = {10};
        int at = 0;
        for (int n : s.replyPieces) {
            // Pieces {4, 6} send bytes 0 to 3, pause, then 4 to 9; {4} alone stops at 4 and closes
            // below.
            send(c, reply + at, n, MSG_NOSIGNAL);
            at += n;
            usleep(50 * 1000);
        }
        if (at < 10) {
            close(c);
            return;
        }
    }
    // Keep the control connection open, as a proxy does, until told to stop.
    ReadN(c, stop, 1 << 20);
    close(c);
}

}  // namespace corvane_test
