// Configuration reads through the event journal: recorded into the journal
// data file, then replayed from it without the tree.
#include "tests/filesystem/fs_fixture.h"

#include <cstring>

namespace corvane_test {
namespace {

// Checks that reads of .cfg files are written to a journal data file and later answered from it.
// With journal at 1, FS_ReadFile appends a record to comState.journalDataFile; at 2, it takes its
// answer from there. Replay keeps no names to search by, so the reads must come in the order in
// which they were recorded. The last test stands apart and covers the owning file buffer.
class JournalReadTest : public FsTest {
protected:
    void SetUp() override {
        FsTest::SetUp();
        comCvars.journal = Cvar_Get("journal", "0", CVAR_INIT);
    }
    void TearDown() override {
        // Must precede FsTest::TearDown, which counts an open handle as a failure and shuts the
        // filesystem down.
        if (comState.journalDataFile) FS_FCloseFile(comState.journalDataFile);
        comState.journalDataFile = 0;
        Cvar_Set("journal", "0");
        FsTest::TearDown();
    }
};

TEST_F(JournalReadTest, ConfigReadsAreRecordedAndReplayedWithoutTheTree) {
    tree.Write("install/base/a.cfg", "bind x\n");
    tree.Write("install/base/plain.txt", "not journalled");
    Start();

    Cvar_Set("journal", "1");
    comState.journalDataFile = FS_FOpenFileWrite("journaldata.dat");
    ASSERT_NE(comState.journalDataFile, 0);
    EXPECT_EQ(ReadWhole("a.cfg"), "bind x\n");
    EXPECT_EQ(ReadWhole("missing.cfg"), "<missing>");
    EXPECT_EQ(FS_ReadFile("a.cfg", nullptr), 7);
    EXPECT_EQ(ReadWhole("plain.txt"), "not journalled");
    FS_FCloseFile(comState.journalDataFile);
    comState.journalDataFile = 0;
    // Each record is a four-byte length and then the data: 7 and the text for the hit, 0 for the
    // miss, and a bare 7 for the length query. plain.txt leaves no record.
    EXPECT_EQ(tree.Read("home/base/journaldata.dat"), Le32(7) + "bind x\n" + Le32(0) + Le32(7));

    // Replay: the same answers with the file gone from the tree.
    std::remove(tree.Path("install/base/a.cfg").c_str());
    Cvar_Set("journal", "2");
    ASSERT_GT(FS_FOpenFileRead("journaldata.dat", &comState.journalDataFile, kfalse), 0);
    EXPECT_EQ(ReadWhole("a.cfg"), "bind x\n");
    // A non-null start value shows that a replayed miss clears the pointer.
    void *buf = (void *)1;
    EXPECT_EQ(FS_ReadFile("missing.cfg", &buf), -1);
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(FS_ReadFile("a.cfg", nullptr), 7);
    // An exhausted journal has no length record: missing.
    EXPECT_EQ(FS_ReadFile("more.cfg", nullptr), -1);
}

TEST_F(JournalReadTest, RecordedMissReportsPresentToALengthQuery) {
    Start();
    Cvar_Set("journal", "1");
    comState.journalDataFile = FS_FOpenFileWrite("journaldata.dat");
    EXPECT_EQ(FS_ReadFile("gone.cfg", nullptr), -1);
    FS_FCloseFile(comState.journalDataFile);
    Cvar_Set("journal", "2");
    FS_FOpenFileRead("journaldata.dat", &comState.journalDataFile, kfalse);
    // The miss was recorded as length 0, which a query without a buffer replays as 1; with a
    // buffer it replays as -1.
    EXPECT_EQ(FS_ReadFile("gone.cfg", nullptr), 1);
}

TEST_F(FsTest, FileBufferOwnsAndMovesItsBuffer) {
    tree.Write("install/base/f.txt", "abc");
    Start();
    FS::FileBuffer a = FS::ReadFile("f.txt");
    ASSERT_TRUE(a.valid());
    EXPECT_EQ(std::string(a.begin(), a.end()), "abc");
    FS::FileBuffer b = std::move(a);
    // The move empties the source, so the bytes have a single owner.
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(a.length(), 0);
    EXPECT_EQ(b.length(), 3);
    EXPECT_FALSE(FS::ReadFile("none.txt").valid());
}

}  // namespace
}  // namespace corvane_test
