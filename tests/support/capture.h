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
    // What text() would give, which is then forgotten: the next call gives
    // only what is printed after this one.
    std::string take();

private:
    char *buffer_;
};

}  // namespace corvane_test
