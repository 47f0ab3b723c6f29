// The real binary: banner, start-up order, command-line rules, safe mode,
// exit statuses, the console log and the generated configuration.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>

#include <unistd.h>

using corvane_test::ProcessResult;
using corvane_test::RunServer;
using corvane_test::ServerDirs;
using corvane_test::ServerProcess;

namespace {

// Position of text in the console output, failing the test when absent.
size_t At(const ProcessResult &r, const std::string &text) {
    size_t pos = r.err.find(text);
    EXPECT_NE(pos, std::string::npos) << "missing \"" << text << "\" in:\n" << r.err;
    return pos;
}

bool Has(const ProcessResult &r, const std::string &text) { return r.err.find(text) != std::string::npos; }

const char kComplete[] = "--- Common Initialization Complete ---\n";

}  // namespace

TEST(Startup, BannerAndQuitExitZero) {
    ServerDirs dirs;
    ProcessResult r = RunServer(dirs, {"+set", "developer", "1", "+quit"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    size_t banner = At(r, std::string("Corvane-MP: v1.0.1.0 linux-i386 ") + __DATE__ + "\n");
    EXPECT_LT(banner, At(r, kComplete));
}

// Configuration files run in order before start-up completes; the command
// line's console lines run in the first frame, after it.
TEST(Startup, ConfigurationOrder) {
    ServerDirs dirs;
    dirs.writeBaseFile("mpdefault.cfg", "echo from-mpdefault\n");
    dirs.writeHomeFile("corvane_server.cfg", "echo from-server-cfg\n");
    dirs.writeBaseFile("autoexec.cfg", "echo from-autoexec\n");
    ProcessResult r = RunServer(dirs, {"+echo", "from-cmdline", "+quit"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    size_t a = At(r, "from-mpdefault\n"), b = At(r, "from-server-cfg\n"), c = At(r, "from-autoexec\n");
    size_t done = At(r, kComplete), cmd = At(r, "from-cmdline\n");
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_LT(c, done);
    EXPECT_LT(done, cmd);
}

// "set" lines apply before the configuration files (so "developer" is on when
// the developer commands are registered) and again after them.
TEST(Startup, SetLinesApplyBeforeAndAfterConfiguration) {
    ServerDirs dirs;
    dirs.writeBaseFile("mpdefault.cfg", "seta t_order from-cfg\n");
    ProcessResult r = RunServer(dirs, {"+set", "t_order", "from-cmdline", "+writeconfig", "order", "+quit"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(dirs.readHomeFile("order.cfg").find("seta t_order \"from-cmdline\"\n"), std::string::npos)
        << dirs.readHomeFile("order.cfg");

    ProcessResult dev = RunServer(dirs, {"+set", "developer", "1", "+error"});
    EXPECT_EQ(dev.exitCode, 3) << dev.err;
    At(dev, "Testing fatal error");
}

// A "Set" written with a capital letter is no start-up variable: it runs as an
// ordinary command in the first frame, too late for the developer commands.
TEST(Startup, CapitalisedSetIsNotAStartupVariable) {
    ServerDirs dirs;
    ProcessResult r = RunServer(dirs, {"+Set", "developer", "1", "+error", "+quit"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(Has(r, "Testing fatal error")) << r.err;
}

TEST(Startup, SafeModeSkipsServerConfigAndAutoexec) {
    for (const char *word : {"safe", "CVAR_RESTART"}) {
        ServerDirs dirs;
        dirs.writeBaseFile("mpdefault.cfg", "echo from-mpdefault\n");
        dirs.writeHomeFile("corvane_server.cfg", "echo from-server-cfg\n");
        dirs.writeBaseFile("autoexec.cfg", "echo from-autoexec\n");
        ProcessResult r = RunServer(dirs, {std::string("+") + word, "+quit"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        At(r, "from-mpdefault\n");
        EXPECT_FALSE(Has(r, "from-server-cfg")) << word << "\n" << r.err;
        EXPECT_FALSE(Has(r, "from-autoexec")) << word << "\n" << r.err;
    }
}

TEST(ExitStatus, MissingDefaultConfigIsFatal) {
    ServerDirs dirs;
    dirs.removeBaseFile("mpdefault.cfg");
    ProcessResult r = RunServer(dirs, {"+quit"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    At(r, "Couldn't load mpdefault.cfg\n");
    EXPECT_FALSE(Has(r, kComplete));
}

// A drop error raised while the configuration runs (before `dedicated`
// exists) is caught and ends start-up, naming the code.
TEST(ExitStatus, DropDuringStartupEndsInitialization) {
    ServerDirs dirs;
    dirs.writeBaseFile("mpdefault.cfg", "error drop\n");
    ProcessResult r = RunServer(dirs, {"+set", "developer", "1"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    // The terminal drops the banner's leading "*" as it drops every leading "*".
    size_t banner = At(r, "ERROR: Testing drop error\n********************\n");
    EXPECT_LT(banner, At(r, "Error during initialization: DROPPED"));
}

TEST(ExitStatus, ErrorsAfterStartupAreFatal) {
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"+set", "developer", "1", "+error"}, "Testing fatal error"},
        {{"+set", "developer", "1", "+error", "drop"}, "Testing drop error"},
    };
    for (const Case &c : cases) {
        ServerDirs dirs;
        ProcessResult r = RunServer(dirs, c.args);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        At(r, c.message);
        EXPECT_FALSE(Has(r, "********************")) << "a fatal error prints no banner of its own";
    }
}

TEST(ExitStatus, CrashCommandExitsTwo) {
    ServerDirs dirs;
    ProcessResult r = RunServer(dirs, {"+set", "developer", "1", "+crash"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.termSignal, 0);
}

// SIGHUP and SIGQUIT are handled by the frame loop, not inside the handler:
// the same orderly shutdown, exit status 2.
TEST(ExitStatus, HangupAndQuitSignalsShutDownWithTwo) {
    for (int sig : {SIGHUP, SIGQUIT}) {
        ServerDirs dirs;
        ServerProcess server(dirs, {});
        ASSERT_TRUE(server.waitForErr(kComplete)) << server.errSoFar();
        server.sendSignal(sig);
        ProcessResult r = server.wait();
        EXPECT_EQ(r.exitCode, 2) << "signal " << sig << "\n" << r.err;
        EXPECT_EQ(r.termSignal, 0);
        EXPECT_FALSE(Has(r, "DOUBLE SIGNAL FAULT")) << r.err;
    }
}

TEST(ExitStatus, QuitFromStandardInput) {
    ServerDirs dirs;
    ProcessResult r = RunServer(dirs, {}, "echo typed-line\nquit\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    At(r, "typed-line\n");
}

// An argument that does not fit the command line is not silently left out
// while later ones run: joining stops there, with a warning.
TEST(CommandLine, OverlongArgumentStopsTheLineAndSaysSo) {
    ServerDirs dirs;
    std::string big(1100, 'x');
    ProcessResult r = RunServer(dirs, {"+echo", "before", "+set", "big", big, "+echo", "after", "+quit"},
                                "echo still-running\nquit\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    At(r, "WARNING: the command line is limited to 1023 characters: argument ");
    At(r, "and the 3 after it were left out\n");
    At(r, "before\n");
    EXPECT_FALSE(Has(r, "after\n")) << r.err;
    At(r, "still-running\n");
}

TEST(CommandLine, QuotedArgumentKeepsItsPlus) {
    ServerDirs dirs;
    ProcessResult r = RunServer(dirs, {"+echo", "a +b", "+quit"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    At(r, "a +b\n");
}

TEST(ConsoleLog, OpensWithTheFirstPrintAfterTheFilesystem) {
    ServerDirs dirs;
    ProcessResult r = RunServer(dirs, {"+set", "logfile", "1", "+echo", "logged-line", "+quit"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(dirs.homeFileExists("kconsole.log"));
    std::string log = dirs.readHomeFile("kconsole.log");
    EXPECT_EQ(log.rfind("logfile opened on ", 0), 0u) << log;
    EXPECT_NE(log.find("logged-line\n"), std::string::npos) << log;
    EXPECT_NE(log.find("execing mpdefault.cfg\n"), std::string::npos) << "the log starts with the filesystem";
    EXPECT_EQ(log.find("Corvane-MP: v1.0.1.0"), std::string::npos) << "printed before the filesystem started";
}

TEST(WriteConfig, NamesExtensionsAndUsage) {
    ServerDirs dirs;
    ProcessResult r = RunServer(dirs, {"+writeconfig", "foo", "+writeconfig", "foo.txt", "+writeconfig", "+quit"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    At(r, "Writing foo.cfg.\n");
    At(r, "Com_WriteConfig_f: Only the \".cfg\" extension is supported by this command!\n");
    At(r, "Usage: writeconfig <filename>\n");
    std::string cfg = dirs.readHomeFile("foo.cfg");
    EXPECT_EQ(cfg.rfind("// generated by Corvane MP, do not modify\n", 0), 0u) << cfg;
    EXPECT_NE(cfg.find("seta com_busyWait \"0\"\n"), std::string::npos) << cfg;
    EXPECT_FALSE(dirs.homeFileExists("foo.txt"));
}

// Changing an archived cvar at run time rewrites corvane_server.cfg at the
// start of the next frame.
TEST(WriteConfig, ArchivedChangeRewritesServerConfig) {
    ServerDirs dirs;
    ServerProcess server(dirs, {});
    ASSERT_TRUE(server.waitForErr(kComplete)) << server.errSoFar();
    server.writeStdin("seta t_archived 5\necho changed\n");
    ASSERT_TRUE(server.waitForErr("changed\n"));
    server.writeStdin("echo next-frame\n");
    ASSERT_TRUE(server.waitForErr("next-frame\n"));
    EXPECT_NE(dirs.readHomeFile("corvane_server.cfg").find("seta t_archived \"5\"\n"), std::string::npos)
        << dirs.readHomeFile("corvane_server.cfg");
    server.writeStdin("quit\n");
    EXPECT_EQ(server.wait().exitCode, 0);
}

namespace {

// The value a "cvar name" query printed, read from its line of the console text.
std::string QueriedLine(const ProcessResult &r, const std::string &name) {
    size_t at = r.err.find("^7" + name + " = ");
    if (at == std::string::npos) return "";
    return r.err.substr(at, r.err.find('\n', at) - at);
}

}  // namespace

TEST(Startup, VersionCvar) {
    ServerDirs dirs;
    ProcessResult r = RunServer(dirs, {}, "version\nquit\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(QueriedLine(r, "version").find(std::string("\"^7ZUmp: v1.0.1.0 linux-i386 ") + __DATE__ + "^9\""),
              std::string::npos)
        << r.err;
}

// `dedicated` keeps the range 1 to 2, so it is never 0 once it exists.
TEST(Startup, DedicatedIsKeptInItsRange) {
    struct Case {
        const char *set, *want;
    } cases[] = {{"0", "1"}, {"5", "2"}, {"1", "1"}};
    for (const Case &c : cases) {
        ServerDirs dirs;
        ProcessResult r = RunServer(dirs, {"+set", "dedicated", c.set}, "dedicated\nquit\n");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(QueriedLine(r, "dedicated").find(std::string("= ^9\"^7") + c.want + "^9\""), std::string::npos)
            << "set " << c.set << "\n" << r.err;
    }
}

// With logfile 2 every write reaches the disk at once, so the log can be read
// while the server runs.
TEST(ConsoleLog, ForcedFlushIsVisibleWhileRunning) {
    ServerDirs dirs;
    ServerProcess server(dirs, {"+set", "logfile", "2", "+echo", "flushed-line"});
    ASSERT_TRUE(server.waitForErr("flushed-line\n")) << server.errSoFar();
    // The terminal gets each line just before the log does.
    bool inLog = false;
    for (int i = 0; i < 200 && !inLog; i++) {
        inLog = dirs.readHomeFile("kconsole.log").find("flushed-line\n") != std::string::npos;
        if (!inLog) usleep(10000);
    }
    EXPECT_TRUE(inLog) << dirs.readHomeFile("kconsole.log");
    server.writeStdin("quit\n");
    EXPECT_EQ(server.wait().exitCode, 0);
}

// Every failed open says so and turns logging off; the server keeps running.
// (The command line's set lines apply again later, which retries the open.)
TEST(ConsoleLog, OpenFailureTurnsLoggingOff) {
    ServerDirs dirs;
    dirs.writeHomeFile("kconsole.log/blocker", "");  // a directory where the log would go
    ProcessResult r = RunServer(dirs, {"+set", "logfile", "1"}, "echo still-serving\nquit\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_LT(At(r, "Opening kconsole.log failed!\n"), At(r, "still-serving\n"));
}

TEST(DeveloperCommands, FreezeStopsTheProcessForItsTime) {
    ServerDirs dirs;
    ServerProcess server(dirs, {"+set", "developer", "1", "+freeze", "+echo", "before-freeze", "+freeze", "0.4",
                                "+echo", "after-freeze"});
    ASSERT_TRUE(server.waitForErr("before-freeze\n")) << server.errSoFar();
    EXPECT_NE(server.errSoFar().find("freeze <seconds>\n"), std::string::npos);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(server.waitForErr("after-freeze\n")) << server.errSoFar();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    server.writeStdin("quit\n");
    EXPECT_EQ(server.wait().exitCode, 0);
}

// The automatic rewrite fails quietly apart from its message; the server goes on.
TEST(WriteConfig, UnwritableServerConfigIsReportedAndIgnored) {
    ServerDirs dirs;
    dirs.writeHomeFile("corvane_server.cfg/blocker", "");  // a directory where the file would go
    // Safe mode keeps the start-up from reading that directory as a file.
    ProcessResult r = RunServer(dirs, {"+safe"}, "seta t_archived 1\necho still-serving\nquit\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_LT(At(r, "Couldn't write corvane_server.cfg.\n"), At(r, "still-serving\n"));
}
