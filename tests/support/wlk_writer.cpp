// Motion files for tests.
#include "tests/support/wlk_writer.h"

#include <cstdint>
#include <cstring>

namespace wlkw {

namespace {

// Shifts pick the bytes low end first, so the output is little-endian on any host: 258 becomes 02
// 01 00 00. The cast makes negative values shift as plain bit patterns.
void Int(std::string &out, int32_t v) {
    for (int i = 0; i < 4; i++) out += (char)((uint32_t)v >> (8 * i));
}

void Float(std::string &out, float v) {
    int32_t bits;
    memcpy(&bits, &v, 4);
    Int(out, bits);
}

// Appends 24 bytes, the whole of a version 1 frame; V2 adds the two note fields itself.
void Vectors(std::string &out, const Frame &f) {
    for (float v : f.move) Float(out, v);
    for (float v : f.rotate) Float(out, v);
}

}  // namespace

std::string V1(float frameCount, const std::vector<Frame> &frames) {
    std::string out = "WELK";
    Int(out, 1);
    Float(out, frameCount);
    for (const Frame &f : frames) Vectors(out, f);
    return out;
}

std::string V2(int frameTime, const std::vector<Frame> &frames, const std::vector<std::string> &notes, int frameCount,
               int noteCount) {
    std::string out = "WELK";
    Int(out, 2);
    // Only kFromLists, the lowest int, is replaced by the list size, so 0 or -1 can still be
    // written as a false count.
    Int(out, frameCount == kFromLists ? (int)frames.size() : frameCount);
    Int(out, frameTime);
    Int(out, noteCount == kFromLists ? (int)notes.size() : noteCount);
    for (const Frame &f : frames) {
        Vectors(out, f);
        Int(out, f.firstNote);
        Int(out, f.numNotes);
    }
    // The NUL is built by length, since appending "\0" as a C string would add nothing.
    for (const std::string &n : notes) out += n + std::string(1, '\0');
    return out;
}

}  // namespace wlkw
