#include "tests/support/capture.h"

#include "common/common.h"

#include <vector>

namespace corvane_test {

namespace {
std::string g_flushed;
int g_flushCount;
void Flush(char *text) {
    g_flushed += text;
    if (text[0]) g_flushCount++;
}
}  // namespace

PrintCapture::PrintCapture(int bufferSize) : buffer_(new char[bufferSize]) {
    g_flushed.clear();
    g_flushCount = 0;
    Com_BeginRedirect(buffer_, bufferSize, Flush);
}

PrintCapture::~PrintCapture() {
    Com_EndRedirect();
    delete[] buffer_;
}

std::string PrintCapture::text() const { return g_flushed + buffer_; }
const std::string &PrintCapture::flushes() const { return g_flushed; }
int PrintCapture::flushCount() const { return g_flushCount; }

std::string PrintCapture::take() {
    std::string all = text();
    g_flushed.clear();
    buffer_[0] = 0;  // the redirect appends after the buffer's string
    return all;
}

}  // namespace corvane_test
