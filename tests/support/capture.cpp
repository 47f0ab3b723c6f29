/*
 * Collects printed text in two ways. A PrintCapture lends the common runtime a buffer and a flush
 * callback while it lives; flushed text gathers in file-wide variables that its constructor
 * resets, so captures share them and must not overlap. LevelPrints formats each hooked print into
 * one shared list, which its readers walk.
 */
#include "tests/support/capture.h"

#include "common/common.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace corvane_test {

namespace {
std::string g_flushed;
int g_flushCount;
void Flush(char *text) {
    g_flushed += text;
    // A flush with no text is not counted.
    if (text[0]) g_flushCount++;
}
}  // namespace

PrintCapture::PrintCapture(int bufferSize) : buffer_(new char[bufferSize]) {
    g_flushed.clear();
    g_flushCount = 0;
    Com_BeginRedirect(buffer_, bufferSize, Flush);
}

PrintCapture::~PrintCapture() {
    // The runtime holds the buffer until the redirect ends, so it is freed afterwards.
    Com_EndRedirect();
    delete[] buffer_;
}

// Flushed text was printed before what the buffer still holds, so it goes first.
std::string PrintCapture::text() const { return g_flushed + buffer_; }
const std::string &PrintCapture::flushes() const { return g_flushed; }
int PrintCapture::flushCount() const { return g_flushCount; }

std::string PrintCapture::take() {
    std::string all = text();
    g_flushed.clear();
    buffer_[0] = 0;  // the redirect appends after the buffer's string
    return all;
}

namespace {
std::vector<LevelPrint> &Log() {
    static std::vector<LevelPrint> log;
    return log;
}
}  // namespace

void LevelPrints::Record(int level, const char *fmt, ...) {
    char text[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    Log().push_back({level, text});
}

const std::vector<LevelPrint> &LevelPrints::lines() const { return Log(); }

std::string LevelPrints::tagged() const {
    std::string all;
    for (const LevelPrint &p : Log()) all += std::to_string(p.level) + ":" + p.text;
    return all;
}

std::string LevelPrints::joined(const std::string &sep) const {
    std::string all;
    for (size_t i = 0; i < Log().size(); i++) all += (i ? sep : "") + Log()[i].text;
    return all;
}

bool LevelPrints::contains(const std::string &text) const {
    for (const LevelPrint &p : Log())
        if (p.text.find(text) != std::string::npos) return true;
    return false;
}

void LevelPrints::clear() { Log().clear(); }

}  // namespace corvane_test
