// A small UDP peer on 127.0.0.1 for process tests: sends out-of-band
// requests (a "connect" with its user info Huffman-coded as clients send
// it) and sequenced packets, and waits for datagrams.
#pragma once

#include <string>

namespace corvane_test {

class OobClient {
public:
    // Binds 127.0.0.1:port (0 = any free port).
    explicit OobClient(int port = 0);
    ~OobClient();
    OobClient(const OobClient &) = delete;
    OobClient &operator=(const OobClient &) = delete;

    int localPort() const { return port_; }
    void sendRaw(int serverPort, const std::string &bytes);
    // Four 0xFF bytes, then the text.
    void sendOob(int serverPort, const std::string &text);
    // "connect \"<userinfo>\"" with everything after "connect " coded.
    void sendConnect(int serverPort, const std::string &userinfo);
    // The next datagram's payload; false after timeoutMs without one.
    bool receive(std::string *payload, int timeoutMs = 3000);
    // The next out-of-band reply's text (the four 0xFF bytes removed).
    bool receiveOob(std::string *text, int timeoutMs = 3000);

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace corvane_test
