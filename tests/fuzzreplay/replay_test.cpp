// Replays a fuzz target's regression inputs (and the empty input) through its
// own LLVMFuzzerTestOneInput. The harness aborts on a fault, which fails the
// test; a clean run of every input passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// The suite is the target's name (FUZZ_TARGET_NAME), so each target's replay
// is its own test.
#define REPLAY_TEST(target) TEST(target, EveryRegressionInputRunsClean)
REPLAY_TEST(FUZZ_TARGET_NAME) {
    static const uint8_t empty = 0;
    LLVMFuzzerTestOneInput(&empty, 0);
    std::vector<std::filesystem::path> inputs;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(FUZZ_REGRESSION_DIR, ec))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    for (const auto &path : inputs) {
        SCOPED_TRACE(path.string());
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    }
}
