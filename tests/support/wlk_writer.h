// Writer of motion files (".wlk") for tests: version 1 (float frame count,
// 24-byte frames) and version 2 (frame time, notes, 32-byte frames). The
// counts can be given apart from the frames, so a test can make a file that
// claims more than it holds.
#pragma once

#include <string>
#include <vector>

namespace wlkw {

struct Frame {
    float move[3];
    float rotate[3];
    int firstNote = -1;
    int numNotes = 0;
};

std::string V1(float frameCount, const std::vector<Frame> &frames);
// Counts written as the sizes of the lists unless given.
constexpr int kFromLists = -2147483647 - 1;
// Each note is written followed by a NUL.
std::string V2(int frameTime, const std::vector<Frame> &frames, const std::vector<std::string> &notes,
               int frameCount = kFromLists, int noteCount = kFromLists);

}  // namespace wlkw
