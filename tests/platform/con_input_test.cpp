// Console input without a terminal (piped lines assembled across reads) and
// the console-output ring.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/common.h"
#include "platform/sys_public.h"
#include "tests/platform/run_in_child.h"

namespace {

// Writes each piece into standard input (a pipe) and polls the console once
// after each; then closes the pipe and polls until end of input. Returns the
// lines received, each followed by "|".
std::string PipeLines(const std::vector<std::string> &pieces, int pollsPerPiece = 1) {
    return RunInChild([&] {
        int fds[2];
        if (pipe(fds) != 0) return std::string("pipe");
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
        comState.stdinIsATTY = kfalse;
        CON_Init();
        std::string got;
        auto poll = [&] {
            for (char *s; (s = CON_Input()) != nullptr;) got += std::string(s) + "|";
        };
        for (const std::string &p : pieces) {
            if (write(fds[1], p.data(), p.size()) != (ssize_t)p.size()) return std::string("write");
            for (int i = 0; i < pollsPerPiece; i++) poll();
        }
        close(fds[1]);
        for (int i = 0; i < 4; i++) poll();
        CON_Shutdown();
        return got;
    });
}

// No byte of a read may be lost or overwritten: lines split across reads
// arrive whole, each without its line feed.
TEST(PipedInput, LinesSplitAcrossReadsArriveWhole) {
    EXPECT_EQ(PipeLines({"sta", "tus\nech", "o hi\n", "last"}), "status|echo hi|last|");
    EXPECT_EQ(PipeLines({"a\nb\nc\n"}), "a|b|c|");
    EXPECT_EQ(PipeLines({"\n", "x\n"}), "|x|");
}

// Longer than one read of the old 256-byte buffer: nothing is cut.
TEST(PipedInput, LongLineIsNotCutAtAReadBoundary) {
    std::string line = "echo " + std::string(700, 'y');
    EXPECT_EQ(PipeLines({line.substr(0, 300), line.substr(300) + "\n"}), line + "|");
}

TEST(PipedInput, OverlongLineIsDroppedWholeAndTheNextOneKept) {
    std::string huge(3000, 'z');
    EXPECT_EQ(PipeLines({huge.substr(0, 1500), huge.substr(1500) + "\nnext\n"}, 3), "next|");
}

TEST(PipedInput, EndOfInputStopsReading) {
    std::string got = RunInChild([] {
        int fds[2];
        if (pipe(fds) != 0) return std::string("pipe");
        dup2(fds[0], STDIN_FILENO);
        comState.stdinIsATTY = kfalse;
        CON_Init();
        close(fds[1]);
        char *s = CON_Input();  // end of input
        // A new writer on the same descriptor is never read again.
        int again[2];
        if (pipe(again) != 0) return std::string("pipe");
        dup2(again[0], STDIN_FILENO);
        if (write(again[1], "late\n", 5) != 5) return std::string("write");
        char *t = CON_Input();
        return std::string(s ? "line" : "none") + (t ? "line" : "none");
    });
    EXPECT_EQ(got, "nonenone");
}

std::string RingContents() {
    FILE *f = tmpfile();
    ConsoleLogWriteOut(f);
    std::string out(ftell(f), 0);
    rewind(f);
    size_t n = fread(out.data(), 1, out.size(), f);
    out.resize(n);
    fclose(f);
    return out;
}

TEST(ConsoleRing, KeepsTheNewest65535BytesInOrder) {
    std::string got = RunInChild([] {
        std::string small = "abc";
        ConsoleLogAppend(small.c_str());
        std::string first = RingContents();
        std::string text;
        for (int i = 0; i < 70000; i++) text += (char)('a' + i % 26);
        ConsoleLogAppend(text.c_str());
        std::string all = small + text;
        std::string second = RingContents();
        bool ok = first == "abc" && second == all.substr(all.size() - 65535) && RingContents() == second;
        return std::string(ok ? "ok" : "bad");
    });
    EXPECT_EQ(got, "ok");
}

}  // namespace
