// The event journal on the real binary: a recorded run replays to the same
// output without reading the terminal, damaged journals end with a clear
// fatal error, and journal files that cannot be created switch it off.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>

using corvane_test::ProcessResult;
using corvane_test::RunServer;
using corvane_test::ServerDirs;

namespace {

bool Has(const ProcessResult &r, const std::string &text) { return r.err.find(text) != std::string::npos; }

// One journal record: five little-endian int32 fields and four pointer bytes.
std::string Record(int time, int type, int ptrLength, const std::string &payload = "") {
    std::string rec;
    for (int32_t v : {time, type, 0, 0, ptrLength, 0})
        for (int b = 0; b < 4; b++) rec += (char)((uint32_t)v >> (8 * b));
    return rec + payload;
}

const int kNone = 0, kConsole = 5;

std::string EmptyEvents(int from, int count) {
    std::string s;
    for (int i = 0; i < count; i++) s += Record(from + 10 * i, kNone, 0);
    return s;
}

TEST(Journal, RecordedRunReplaysToTheSameOutput) {
    ServerDirs dirs;
    dirs.writeBaseFile("autoexec.cfg", "echo from-autoexec\n");
    ProcessResult rec = RunServer(dirs, {"+set", "journal", "1"}, "echo journaled-line\nquit\n");
    ASSERT_EQ(rec.exitCode, 0) << rec.err;
    EXPECT_TRUE(Has(rec, "Journaling events\n"));
    EXPECT_TRUE(Has(rec, "journaled-line\n"));
    ASSERT_TRUE(dirs.homeFileExists("journal.dat"));
    ASSERT_TRUE(dirs.homeFileExists("journaldata.dat"));
    std::string journal = dirs.readHomeFile("journal.dat");
    // Two typed lines with their NULs, the rest empty 24-byte records.
    size_t typed = std::string("echo journaled-line").size() + 1 + std::string("quit").size() + 1;
    ASSERT_GT(journal.size(), typed);
    EXPECT_EQ((journal.size() - typed) % 24, 0u);

    // Configuration comes from the journal data, not from the files as they are now.
    EXPECT_NE(dirs.readHomeFile("journaldata.dat").find("echo from-autoexec"), std::string::npos);
    dirs.writeBaseFile("autoexec.cfg", "echo changed-after-recording\n");
    ProcessResult rep = RunServer(dirs, {"+set", "journal", "2"}, "echo typed-during-replay\n");
    EXPECT_EQ(rep.exitCode, 0) << rep.err;
    EXPECT_TRUE(Has(rep, "Replaying journaled events\n"));
    EXPECT_TRUE(Has(rep, "journaled-line\n")) << rep.err;
    EXPECT_TRUE(Has(rep, "from-autoexec\n")) << rep.err;
    EXPECT_FALSE(Has(rep, "changed-after-recording")) << rep.err;
    EXPECT_FALSE(Has(rep, "typed-during-replay")) << "the terminal is not read during replay";
}

// A payload length read from the file is bounded before anything is
// allocated; a short file ends the same way.
TEST(Journal, DamagedJournalEndsWithReadError) {
    const std::string cases[] = {
        Record(0, kNone, 0).substr(0, 10),                         // truncated record
        Record(0, kConsole, 0x7FFFFFFF, "quit"),                   // absurd length
        Record(0, kConsole, -5, "quit"),                           // negative length
        Record(0, kConsole, 64, "quit"),                           // payload cut short
    };
    for (const std::string &journal : cases) {
        ServerDirs dirs;
        dirs.writeHomeFile("journal.dat", journal);
        dirs.writeHomeFile("journaldata.dat", "");
        ProcessResult r = RunServer(dirs, {"+set", "journal", "2"});
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_TRUE(Has(r, "Error reading from journal file")) << r.err;
    }
}

// A stored line without its NUL is still read as terminated text.
TEST(Journal, UnterminatedPayloadIsTerminatedOnReplay) {
    ServerDirs dirs;
    dirs.writeHomeFile("journal.dat", Record(0, kConsole, 4, "quit") + EmptyEvents(100, 40));
    dirs.writeHomeFile("journaldata.dat", "");
    ProcessResult r = RunServer(dirs, {"+set", "journal", "2"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(Journal, UncreatableFilesSwitchJournalingOff) {
    ServerDirs dirs;
    mkdir((dirs.homePath() + "/base").c_str(), 0755);
    ASSERT_EQ(mkdir((dirs.homePath() + "/base/journal.dat").c_str(), 0755), 0);
    ProcessResult r = RunServer(dirs, {"+set", "journal", "1", "+echo", "still-running", "+quit"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r, "Couldn't open journal files\n")) << r.err;
    EXPECT_TRUE(Has(r, "still-running\n")) << r.err;
}

}  // namespace
