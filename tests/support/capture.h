// The tests' print captures. PrintCapture takes everything Com_Printf prints
// while in scope, through the common runtime's output redirection.
// LevelPrints records what a library prints through a print hook of its own
// that takes a level (the bot library's import Print, the precompiler's, the
// scripting debug print): the fixture installs LevelPrints::Record as the
// hook. There is one record per test program; a LevelPrints made starts it
// empty.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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

// One print through a level hook: its level and its text.
struct LevelPrint {
    int level;
    std::string text;
};

class LevelPrints {
public:
    LevelPrints() { clear(); }
    // The hook: formats like printf (each print cut at 4095 characters) and
    // appends to the record.
    static void Record(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    // The prints in order.
    const std::vector<LevelPrint> &lines() const;
    size_t size() const { return lines().size(); }
    bool empty() const { return lines().empty(); }
    const LevelPrint &operator[](size_t i) const { return lines()[i]; }
    const LevelPrint &back() const { return lines().back(); }
    std::vector<LevelPrint>::const_iterator begin() const { return lines().begin(); }
    std::vector<LevelPrint>::const_iterator end() const { return lines().end(); }
    // Every print as "<level>:<text>", joined with nothing between.
    std::string tagged() const;
    // The texts joined with sep between.
    std::string joined(const std::string &sep) const;
    // Whether a print's text contains the text.
    bool contains(const std::string &text) const;
    void clear();
};

}  // namespace corvane_test
