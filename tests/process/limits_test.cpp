// The server against hostile peers and a careless environment: files it
// rewrites are whole or untouched when the disk or a file-size limit stops
// the write.
#include "tests/process/stream_env.h"  // first: its message header pins the entity-number width
#include "tests/support/oob_client.h"

#include <csignal>
#include <string>
#include <sys/resource.h>

using namespace stream_env;
using corvane_test::OobClient;
using corvane_test::ProcessResult;

namespace {

// The server started under a soft file-size limit of `bytes` (its own; the
// test's limit is restored at once), on the room level.
std::unique_ptr<ServerProcess> StartLimited(const ServerDirs &dirs, rlim_t bytes) {
    InstallGame(dirs);
    WriteMap(dirs, "room", kRoom);
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit limited = {bytes, saved.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limited);
    auto server = std::make_unique<ServerProcess>(dirs, Args({"+set", "dedicated", "1", "+map", "room"}));
    setrlimit(RLIMIT_FSIZE, &saved);
    return server;
}

std::string Bans(int count) {
    std::string text;
    for (int i = 0; i < count; i++) text += "0 10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) + ":0 32\n";
    return text;
}

struct RewriteCase {
    const char *name;
    const char *file;     // under the home game directory
    std::string oldText;  // longer than the limit allows to be written again
    std::string command;  // rewrites the file
};

void PrintTo(const RewriteCase &c, std::ostream *os) { *os << c.name; }

class WholeFileRewrite : public ::testing::TestWithParam<RewriteCase> {};

// A rewrite that passes a file-size limit fails with a warning naming the
// file; the old file stays whole, no temporary file is left, and the server
// (not killed by SIGXFSZ) serves on.
TEST_P(WholeFileRewrite, PastAFileSizeLimitKeepsTheOldFile) {
    const RewriteCase &c = GetParam();
    ServerDirs dirs;
    dirs.writeHomeFile(c.file, c.oldText);
    auto server = StartLimited(dirs, 2048);
    ASSERT_TRUE(server->waitForErr("Server: room\n")) << server->errSoFar();
    server->writeStdin(c.command + "\necho rewritten\n");
    ASSERT_TRUE(server->waitForErr("rewritten\n")) << server->errSoFar();
    EXPECT_NE(server->errSoFar().find(std::string(c.file) + "; the old file is kept\n"), std::string::npos)
        << server->errSoFar();
    EXPECT_EQ(dirs.readHomeFile(c.file), c.oldText);
    EXPECT_FALSE(dirs.homeFileExists(std::string(c.file) + ".tmp"));
    OobClient probe;
    probe.sendOob(server->port(), "getinfo x");
    std::string reply;
    EXPECT_TRUE(probe.receiveOob(&reply)) << "the server died";
    server->writeStdin("quit\n");
    ProcessResult r = server->wait();
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, WholeFileRewrite,
    ::testing::Values(RewriteCase{"BanFile", "serverbans.dat", Bans(405), "sv_banaddr 10.9.9.9"},
                      RewriteCase{"WriteConfig", "mine.cfg", "// " + std::string(3000, 'o') + "\n",
                                  "seta filler " + std::string(900, 'f') + "\nseta filler2 " +
                                      std::string(900, 'g') + "\nseta filler3 " + std::string(900, 'h') +
                                      "\nwriteconfig mine"}),
    [](const ::testing::TestParamInfo<RewriteCase> &info) { return std::string(info.param.name); });

}  // namespace
