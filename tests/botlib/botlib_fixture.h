// A fake import table for the bot library's unit tests: prints are captured
// with their level, memory comes from the zone (hunk blocks are zone blocks
// freed when the fixture ends), files go through the real filesystem over a
// temporary directory, and the engine queries answer nothing.
#pragma once

#include "botlib/base/lib_local.h"
#include "common/common.h"
#include "tests/collision/cm_fixture.h"
#include "tests/support/botfiles_writer.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bottest {

struct FakeImport {
    corvane_test::LevelPrints prints;  // the import's prints
    int zoneAllocs = 0, zoneFrees = 0;
    std::vector<void *> hunk;   // released by Clear
};

inline FakeImport &Fake() {
    static FakeImport fake;
    return fake;
}

inline void *FakeGetMemory(int size) {
    Fake().zoneAllocs++;
    return Z_Malloc(size, TAG_BOTLIB, ktrue);
}
inline void FakeFreeMemory(void *ptr) {
    Fake().zoneFrees++;
    Z_Free(ptr);
}
inline int FakeAvailableMemory(void) { return 8 << 20; }
inline void *FakeHunkAlloc(int size) {
    void *block = Z_Malloc(size, TAG_BOTLIB, ktrue);
    Fake().hunk.push_back(block);
    return block;
}

inline botlib_import_s FakeImportTable() {
    botlib_import_s import = {};
    import.Print = corvane_test::LevelPrints::Record;
    import.GetMemory = FakeGetMemory;
    import.FreeMemory = FakeFreeMemory;
    import.AvailableMemory = FakeAvailableMemory;
    import.HunkAlloc = FakeHunkAlloc;
    import.FS_FOpenFile = FS_FOpenFileByMode;
    import.FS_Read = FS_Read;
    import.FS_Write = FS_Write;
    import.FS_FCloseFile = FS_FCloseFile;
    import.FS_Seek = FS_Seek;
    return import;
}

// Releases the fake hunk and forgets the prints and counts.
inline void ClearFake() {
    for (void *block : Fake().hunk) Z_Free(block);
    Fake() = FakeImport();
}

// A fixture with the library created through GetBotLibAPI over the fake
// table; it shuts the library down (when set up) and frees its variables.
class BotLib : public ::testing::Test {
protected:
    void SetUp() override {
        cmtest::StartFilesystem();
        // The data files set-up reads (the weapon configuration).
        botfiles = corvane_test::WriteBotFiles(cmtest::BaseDir() + "/base", "botfiles", corvane_test::BotAiSamples());
        ClearFake();
        botlib_import_s import = FakeImportTable();
        customise(&import);
        exports = GetBotLibAPI(BOTLIB_API_VERSION, &import);
        ASSERT_NE(exports, nullptr);
    }
    void TearDown() override {
        if (BotLibGlobals().botlibsetup) exports->BotLibShutdown();
        LibVarDeAllocAll();
        ClearFake();
        for (const std::string &p : botfiles) remove(p.c_str());
    }
    virtual void customise(botlib_import_s *) {}
    // Every print as "<level>:<text>".
    std::string prints() const { return Fake().prints.tagged(); }
    void setVar(const char *name, const char *value) { exports->BotLibVarSet((char *)name, (char *)value); }

    botlib_export_s *exports = nullptr;
    std::vector<std::string> botfiles;
};

}  // namespace bottest
