// The module loader: search order, entry kinds, calls and currentVM.
#include "common/common.h"
#include "common/vm.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Gives each test its own home and base path trees, with the file system cvars pointed at them, so
// a module is found only where the test installs it.
struct LoaderFixture : ::testing::Test {
    fs::path root;

    void SetUp() override {
        // Process id and test name keep tests running at the same time out of each other's files.
        root = fs::temp_directory_path() / ("vmtest-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "home");
        fs::create_directories(root / "basepath");
        Cvar_Set("fs_homepath", (root / "home").c_str());
        Cvar_Set("fs_basepath", (root / "basepath").c_str());
        Cvar_Set("fs_cdpath", "");
        Cvar_Set("fs_game", "");
        VM_Init();
        currentVM = nullptr;
        // Capture starts after VM_Init, so Output() holds only what the test itself causes; the
        // exact match in UnloadOfNullHandleIsReported relies on this.
        capture.emplace();
    }
    void TearDown() override {
        capture.reset();
        VM_Clear();
        fs::remove_all(root);
    }
    // Every test module is copied to the one file name the loader looks for, so a second Install
    // into the same directory replaces the first.
    void Install(const char *module, const fs::path &dir) {
        fs::create_directories(dir);
        fs::copy_file(module, dir / "zumpgamei386.so", fs::copy_options::overwrite_existing);
    }
    std::string Output() { return capture->text(); }
    std::optional<corvane_test::PrintCapture> capture;
};

intptr_t lastArgs[5];
// Stands in for the engine. Slot 0 is the call number and the arguments follow; 1234 is an answer
// the test can recognise when it comes back.
intptr_t RecordSyscall(intptr_t *args) {
    for (int i = 0; i < 5; i++) lastArgs[i] = args[i];
    return 1234;
}

}  // namespace

TEST_F(LoaderFixture, TableModuleIsBoundAndCreatedOnce) {
    Install(VMTEST_api, root / "home" / "base");
    vm_s *vm = VM_Create(VM_GAME);
    ASSERT_NE(vm, nullptr);
    EXPECT_FALSE(vm->legacy);
    ASSERT_NE(vm->GetModuleAPI, nullptr);
    EXPECT_NE(Output().find("VM_Create: zumpgamei386.so succeeded"), std::string::npos);
    EXPECT_EQ(VM_Create(VM_GAME), vm);  // the slot's module is returned, nothing reloads
}

TEST_F(LoaderFixture, LibraryWithoutEntryFails) {
    Install(VMTEST_noentry, root / "home" / "base");
    EXPECT_EQ(VM_Create(VM_GAME), nullptr);
    EXPECT_NE(Output().find("VM_Create: zumpgamei386.so failed!\n"), std::string::npos);
    // The slot is free again.
    Install(VMTEST_api, root / "home" / "base");
    // The same path now holds a good module, so this succeeds only if the failed attempt left
    // nothing behind in the slot.
    EXPECT_NE(VM_Create(VM_GAME), nullptr);
}

TEST_F(LoaderFixture, GameDirectoryUnderHomeIsSearchedBeforeBase) {
    Cvar_Set("fs_game", "mymod");
    Install(VMTEST_api, root / "home" / "mymod");
    Install(VMTEST_noentry, root / "basepath" / "base");
    vm_s *vm = VM_Create(VM_GAME);
    ASSERT_NE(vm, nullptr);  // the table module, found first
    // A failure line here would mean another directory was tried before mymod under home.
    EXPECT_EQ(Output().find("failed: "), std::string::npos);
}

TEST_F(LoaderFixture, EveryFailedPathBeforeTheHitPrintsOneLine) {
    Cvar_Set("fs_game", "mymod");
    Install(VMTEST_api, root / "basepath" / "base");
    ASSERT_NE(VM_Create(VM_GAME), nullptr);
    std::string out = Output();
    // mymod under home and base path, then base under home: three misses.
    size_t lines = 0;
    // Searching on from p + 1 steps past the current match, so each line is counted once.
    for (size_t p = out.find("Sys_LoadGameDll("); p != std::string::npos;
         p = out.find("Sys_LoadGameDll(", p + 1))
        lines++;
    EXPECT_EQ(lines, 3u) << out;
}

TEST_F(LoaderFixture, LegacyModuleCallsAndSyscalls) {
    Install(VMTEST_legacy, root / "home" / "base");
    vm_s *vm = VM_CreateLegacy(VM_GAME, RecordSyscall);
    ASSERT_NE(vm, nullptr);
    EXPECT_TRUE(vm->legacy);
    // 1 + 2 + ... + 12 = 78, so a dropped argument would change the sum.
    EXPECT_EQ(VM_Call(vm, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12), 78);
    // Command 1 makes the module call engine(7, 50, 60, 70). That reaches RecordSyscall as an
    // array, and its 1234 returns through vmMain and VM_Call.
    EXPECT_EQ(VM_Call(vm, 1, 50, 60, 70), 1234);
    EXPECT_EQ(lastArgs[0], 7);
    EXPECT_EQ(lastArgs[1], 50);
    EXPECT_EQ(lastArgs[2], 60);
    EXPECT_EQ(lastArgs[3], 70);
}

TEST_F(LoaderFixture, CurrentVMKeepsTheModuleAfterATopLevelCall) {
    Install(VMTEST_legacy, root / "home" / "base");
    vm_s *vm = VM_CreateLegacy(VM_GAME, RecordSyscall);
    ASSERT_NE(vm, nullptr);
    ASSERT_EQ(currentVM, nullptr);
    VM_Call(vm, 2);
    EXPECT_EQ(currentVM, vm);
}

TEST_F(LoaderFixture, VMSwapRestoresOnlyAPreviousModule) {
    vm_s outer{}, inner{};
    currentVM = &outer;
    try {
        VMSwap swap(&inner);
        EXPECT_EQ(currentVM, &inner);
        // Leaving the block destroys swap before the handler runs, which puts outer back.
        throw 1;  // an error unwinding through the call
    } catch (int) {
    }
    EXPECT_EQ(currentVM, &outer);
    // outer is a local, so the global must let go of it before TearDown runs.
    currentVM = nullptr;
}

TEST_F(LoaderFixture, ShiftedAllocNeedsARunningModule) {
    // Starts non-null, so a null afterwards proves the call wrote it; SetUp left currentVM null.
    void *p = &p;
    VM_Shifted_Alloc(&p, 16);
    EXPECT_EQ(p, nullptr);
}

TEST_F(LoaderFixture, UnloadOfNullHandleIsReported) {
    Sys_UnloadDll(nullptr);
    EXPECT_EQ(Output(), "Sys_UnloadDll(NULL)\n");
}
