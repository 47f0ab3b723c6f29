// The persistent data store: slot limits, name matching and hand-over.
#include "filesystem/persistence.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Empties every slot stored under name (tests may share one process).
void DrainStore(const char *name) {
    while (PD_Load(name, nullptr)) {
    }
}

TEST(PersistentStore, SixteenSlotsThenWarningThenFreedSlotIsReused) {
    int blocks[MAX_PERSISTENT_DATA_STORES + 1];
    for (int i = 0; i < MAX_PERSISTENT_DATA_STORES; i++)
        ASSERT_TRUE(PD_Store(("slot" + std::to_string(i)).c_str(), &blocks[i], 4)) << i;

    testing::internal::CaptureStderr();
    EXPECT_FALSE(PD_Store("one too many", &blocks[16], 4));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "^3WARNING: No persistent data store found.\n");
    EXPECT_EQ(PD_Load("one too many", nullptr), nullptr);

    uint32_t size = 0;
    EXPECT_EQ(PD_Load("slot5", &size), &blocks[5]);
    EXPECT_EQ(size, 4u);
    EXPECT_TRUE(PD_Store("late", &blocks[16], 8));
    EXPECT_EQ(PD_Load("late", &size), &blocks[16]);
    EXPECT_EQ(size, 8u);

    for (int i = 0; i < MAX_PERSISTENT_DATA_STORES; i++) DrainStore(("slot" + std::to_string(i)).c_str());
}

// A load matches case-insensitively and empties the slot: a second load finds nothing.
TEST(PersistentStore, LoadIgnoresCaseAndHandsTheBlockOverOnce) {
    char block[32];
    ASSERT_TRUE(PD_Store("Level.Carry", block, sizeof(block)));
    uint32_t size = 0;
    EXPECT_EQ(PD_Load("LEVEL.CARRY", &size), block);
    EXPECT_EQ(size, sizeof(block));
    size = 7;
    EXPECT_EQ(PD_Load("level.carry", &size), nullptr);
    EXPECT_EQ(size, 7u) << "a failed load leaves the size out alone";
}

// Regression: a loaded slot keeps its name; it must not hide a second block
// stored under the same name.
TEST(PersistentStore, SecondBlockUnderOneNameIsFoundAfterTheFirstWasLoaded) {
    int first = 1, second = 2;
    ASSERT_TRUE(PD_Store("twice", &first, 1));
    ASSERT_TRUE(PD_Store("twice", &second, 2));
    uint32_t size = 0;
    EXPECT_EQ(PD_Load("twice", &size), &first);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(PD_Load("twice", &size), &second);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(PD_Load("twice", &size), nullptr);
}

TEST(PersistentStore, LongNameIsKeptToSixtyThreeCharacters) {
    const std::string name(70, 'n');
    int block = 0;
    ASSERT_TRUE(PD_Store(name.c_str(), &block, 4));
    EXPECT_EQ(PD_Load(name.c_str(), nullptr), nullptr);
    EXPECT_EQ(PD_Load(name.substr(0, 62).c_str(), nullptr), nullptr);
    EXPECT_EQ(PD_Load(name.substr(0, 63).c_str(), nullptr), &block);
}

TEST(PersistentStore, NullBlockLeavesTheSlotFree) {
    EXPECT_TRUE(PD_Store("nothing", nullptr, 12));
    EXPECT_EQ(PD_Load("nothing", nullptr), nullptr);
    int blocks[MAX_PERSISTENT_DATA_STORES];
    for (int i = 0; i < MAX_PERSISTENT_DATA_STORES; i++) EXPECT_TRUE(PD_Store("fill", &blocks[i], 4)) << i;
    DrainStore("fill");
}

}  // namespace
