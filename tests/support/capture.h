// Captures everything Com_Printf prints while in scope, through the common
// runtime's output redirection.
#pragma once

#include <string>

namespace corvane_test {

class PrintCapture {
public:
    explicit PrintCapture(int bufferSize = 8192);
    ~PrintCapture();
    // Every flushed piece joined, plus what is still in the buffer.
    std::string text() const;
    // Each flush of the redirect buffer, in order.
    const std::string &flushes() const;
    int flushCount() const;

private:
    char *buffer_;
};

}  // namespace corvane_test
