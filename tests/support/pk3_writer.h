// A small pk3 (zip) writer for tests: stored and deflated members, written
// with zlib. Local headers, data, the central directory and its end record,
// all fields little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane_test {

struct Pk3Member {
    std::string name;  // as stored in the archive (case kept)
    std::string data;
    bool deflate = false;
    // For archives that lie: what both headers declare instead of the true
    // uncompressed and stored sizes and the method (kTrue: the real value).
    static constexpr int64_t kTrue = -1;
    int64_t declaredSize = kTrue;
    int64_t declaredStored = kTrue;
    int method = (int)kTrue;
};

// CRC-32 of the bytes, as zip records it.
uint32_t Pk3Crc32(const std::string &data);

// Writes the archive to path; false when the file cannot be written.
bool WritePk3(const std::string &path, const std::vector<Pk3Member> &members);

}  // namespace corvane_test
