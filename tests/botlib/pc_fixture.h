// A bot-library import table over memory for the text-reader tests: prints
// are collected, files come from a map of names to texts, memory is the C
// heap and every block still allocated at the end of a test is a leak.
#pragma once

#include "botlib/precomp/pc_local.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pcfix {

class PcTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A source over a text held in memory under the name "test.c".
    source_s *Source(const std::string &text);
    // Reads every token: the texts joined by spaces, until a read gives 0.
    std::string ReadAll(source_s *source, int *lastResult = nullptr);
};


inline corvane_test::LevelPrints prints;
inline std::map<std::string, std::string> files;
inline int liveBlocks;

namespace detail {

struct OpenFile {
    std::string data;
    size_t pos = 0;
    bool used = false;
};
inline OpenFile handles[16];

inline void *Alloc(int size) {
    liveBlocks++;
    return calloc(1, (size_t)size);
}

inline void Free(void *p) {
    liveBlocks--;
    free(p);
}

// Hunk blocks go with the hunk: never freed, not counted.
inline void *HunkAlloc(int size) {
    static std::vector<std::unique_ptr<char[]>> hunk;
    hunk.emplace_back(new char[(size_t)size]());
    return hunk.back().get();
}

inline int Open(const char *qpath, fileHandle_t *f, fsMode_t mode) {
    *f = 0;
    if (mode != FS_READ) return -1;
    std::string name = qpath;
    while (name.rfind("./", 0) == 0) name = name.substr(2);  // "./x" is x
    auto it = files.begin();  // names match without regard to case
    while (it != files.end() && K_stricmp(it->first.c_str(), name.c_str()) != 0) ++it;
    if (it == files.end()) return -1;
    for (int i = 1; i < 16; i++) {
        if (!handles[i].used) {
            handles[i] = {it->second, 0, true};
            *f = i;
            return (int)it->second.size();
        }
    }
    return -1;
}

inline int Read(void *buffer, int len, fileHandle_t f) {
    OpenFile &h = handles[f];
    const size_t n = std::min((size_t)len, h.data.size() - h.pos);
    memcpy(buffer, h.data.data() + h.pos, n);
    h.pos += n;
    return (int)n;
}

inline int Close(fileHandle_t f) {
    handles[f] = {};
    return 0;
}

}  // namespace detail
using namespace detail;

inline void Install() {
    BotImport() = botlib_import_s{};
    BotImport().Print = corvane_test::LevelPrints::Record;
    BotImport().GetMemory = Alloc;
    BotImport().FreeMemory = Free;
    BotImport().HunkAlloc = HunkAlloc;
    BotImport().FS_FOpenFile = Open;
    BotImport().FS_Read = Read;
    BotImport().FS_FCloseFile = Close;
    prints.clear();
    files.clear();
}

inline void PcTest::SetUp() {
    Install();
    liveBlocks = 0;
    PS_SetBaseFolder("");
}

inline void PcTest::TearDown() {
    PC_RemoveAllGlobalDefines();
    EXPECT_EQ(liveBlocks, 0) << "blocks left allocated";
}

inline source_s *PcTest::Source(const std::string &text) {
    files["test.c"] = text;
    source_s *s = LoadSourceFile("test.c");
    EXPECT_NE(s, nullptr);
    return s;
}

inline std::string PcTest::ReadAll(source_s *source, int *lastResult) {
    std::string out;
    token_s token;
    int r;
    while ((r = PC_ReadToken(source, &token)) != 0) out += (out.empty() ? "" : " ") + std::string(token.text);
    if (lastResult) *lastResult = r;
    return out;
}

}  // namespace pcfix
