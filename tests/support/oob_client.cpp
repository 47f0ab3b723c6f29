/*
 * Sends and receives datagrams through one UDP socket that is bound to loopback for the object's
 * lifetime. The send methods build on one another: text gets its four 0xFF bytes and a connect
 * request is also compressed before either goes out through sendRaw. On the way back, receiveOob
 * filters what receive delivers.
 */
#include "tests/support/oob_client.h"

#include "network/huffman.h"
#include "network/msg.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace corvane_test {

OobClient::OobClient(int port) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((unsigned short)port);
    if (bind(fd_, (sockaddr *)&a, sizeof(a)) < 0) throw std::runtime_error("bind");
    // With port 0 the system picks the port at bind, so the real number has to be read back.
    socklen_t len = sizeof(a);
    getsockname(fd_, (sockaddr *)&a, &len);
    port_ = ntohs(a.sin_port);
}

OobClient::~OobClient() {
    if (fd_ >= 0) close(fd_);
}

void OobClient::sendRaw(int serverPort, const std::string &bytes) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((unsigned short)serverPort);
    sendto(fd_, bytes.data(), bytes.size(), 0, (sockaddr *)&a, sizeof(a));
}

void OobClient::sendOob(int serverPort, const std::string &text) {
    sendRaw(serverPort, std::string(4, '\xff') + text);
}

void OobClient::sendConnect(int serverPort, const std::string &userinfo) {
    std::string plain = std::string(4, '\xff') + "connect \"" + userinfo + "\"";
    std::vector<byte> buffer(0x4000);
    msg_s msg;
    MSG_InitOOB(&msg, buffer.data(), (int)buffer.size());
    MSG_WriteData(&msg, plain.data(), (int)plain.size());
    // Coding starts at byte 12: four 0xFF bytes and the eight of "connect " stay plain. The coded
    // length is then taken from usedBytes.
    Huff_Compress(&msg, 12);
    sendRaw(serverPort, std::string((const char *)buffer.data(), msg.usedBytes));
}

bool OobClient::receive(std::string *payload, int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    // 64 KiB exceeds the largest UDP payload, so no datagram is cut. An empty one still counts as
    // received.
    char buffer[0x10000];
    ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
    if (n < 0) return false;
    payload->assign(buffer, (size_t)n);
    return true;
}

// Datagrams without the four 0xFF bytes are dropped, and each further wait gets the full timeoutMs
// again.
bool OobClient::receiveOob(std::string *text, int timeoutMs) {
    std::string payload;
    while (receive(&payload, timeoutMs)) {
        if (payload.size() >= 4 && payload.compare(0, 4, std::string(4, '\xff')) == 0) {
            *text = payload.substr(4);
            return true;
        }
    }
    return false;
}

}  // namespace corvane_test
