// The server as operators run it: started with standard input closed or on a
// socket, stopped by a service manager or Ctrl-C, printing into a pipe whose
// reader went away, cycled with "killserver", and going down on a fatal error
// with clients connected.
#include "tests/process/stream_env.h"  // first: its message header pins the entity-number width
#include "tests/platform/pty_session.h"
#include "tests/support/oob_client.h"

#include <algorithm>
#include <csignal>
#include <string>
#include <termios.h>
#include <unistd.h>

using namespace stream_env;
using corvane_test::OobClient;
using corvane_test::ProcessResult;
using corvane_test::StdinMode;

namespace {

const char kLevelUp[] = "Server: room\n";

// A server on the room level; heartbeats stay off (LAN).
std::unique_ptr<ServerProcess> StartOnRoom(const ServerDirs &dirs, StdinMode mode = StdinMode::Pipe) {
    InstallGame(dirs);
    WriteMap(dirs, "room", kRoom);
    return std::make_unique<ServerProcess>(dirs, Args({"+set", "dedicated", "1", "+map", "room"}), mode);
}

bool AnswersGetinfo(int port) {
    OobClient client;
    client.sendOob(port, "getinfo probe");
    std::string reply;
    return client.receiveOob(&reply) && reply.rfind("infoResponse\n", 0) == 0;
}

bool Heard(const TestClient &c, const std::string &text) {
    return std::find(c.serverCommands.begin(), c.serverCommands.end(), text) != c.serverCommands.end();
}

// A closed standard input is not taken by the socket: datagrams are never read
// as console lines, and the server still answers queries.
TEST(StandardDescriptors, ClosedInputRunsNoDatagramAsACommand) {
    ServerDirs dirs;
    auto server = StartOnRoom(dirs, StdinMode::Closed);
    ASSERT_TRUE(server->waitForErr(kLevelUp)) << server->errSoFar();
    OobClient flood;
    for (int i = 0; i < 200; i++) flood.sendRaw(server->port(), "echo flooded-line\n");
    EXPECT_TRUE(AnswersGetinfo(server->port()));
    server->waitForErr("never printed", 300);
    EXPECT_EQ(server->errSoFar().find("flooded-line"), std::string::npos) << server->errSoFar();
    server->sendSignal(SIGTERM);
    EXPECT_EQ(server->wait().exitCode, 2);
}

// A socket as standard input is refused with one warning; what it carries never runs.
TEST(StandardDescriptors, SocketInputIsRefused) {
    ServerDirs dirs;
    auto server = StartOnRoom(dirs, StdinMode::Socket);
    ASSERT_TRUE(server->waitForErr(kLevelUp)) << server->errSoFar();
    server->writeStdin("echo from-socket\n");
    EXPECT_TRUE(AnswersGetinfo(server->port()));
    server->waitForErr("never printed", 300);
    const std::string &err = server->errSoFar();
    EXPECT_NE(err.find("WARNING: standard input is a socket; console input is not read\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("from-socket\n"), std::string::npos) << err;
    server->sendSignal(SIGTERM);
    EXPECT_EQ(server->wait().exitCode, 2);
}

// A service manager's stop: the player is told, the demo being recorded gets
// its end marker, status 2; the signal that cut the wait short is no failure.
TEST(StopSignals, TerminateShutsDownLikeHangup) {
    ActiveGame g({"+set", "dedicated", "1"});
    ASSERT_TRUE(g.Start()) << g.server->errSoFar();
    g.server->writeStdin("svrecord stopdemo 0\n");
    ASSERT_TRUE(g.server->waitForErr("recording to demos/stopdemo.dm_26.\n")) << g.server->errSoFar();
    ASSERT_TRUE(g.c.WaitFor([&] {
        g.c.SendMessage({g.c.MakeCmd()});
        return g.c.snapshotsRead > 5;
    }));
    g.server->sendSignal(SIGTERM);
    EXPECT_TRUE(g.c.WaitFor([&] { return g.c.disconnected; })) << g.server->errSoFar();
    EXPECT_TRUE(Heard(g.c, "print \"Received signal 15\""));
    ProcessResult r = g.server->wait();
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.err.find("select() syscall failed"), std::string::npos) << r.err;
    TestClient viewer;
    corvane_test::DemoPlayback demo = viewer.PlayDemo(g.dirs.homePath() + "/base/demos/stopdemo.dm_26");
    ASSERT_TRUE(demo.opened) << demo.error;
    EXPECT_TRUE(demo.ended) << demo.error;
}

// Ctrl-C on the terminal: the same shutdown, and the operator's terminal gets
// its echo and line editing back.
TEST(StopSignals, InterruptOnATerminalRestoresItsSettings) {
    ServerDirs dirs;
    std::string base = dirs.basePath(), home = dirs.homePath();
    PtySession pty;
    ASSERT_TRUE(pty.Start([&] {
        setenv("TERM", "xterm", 1);
        signal(SIGINT, SIG_DFL);
        execl(CORVANE_SERVER_BINARY, CORVANE_SERVER_BINARY, "+set", "fs_basepath", base.c_str(), "+set",
              "fs_homepath", home.c_str(), "+set", "net_port", std::to_string(corvane_test::FreeUdpPort()).c_str(),
              (char *)nullptr);
    }));
    ASSERT_TRUE(pty.Expect("--- Common Initialization Complete ---")) << pty.output();
    struct termios tc;
    ASSERT_EQ(tcgetattr(pty.master(), &tc), 0);
    ASSERT_EQ(tc.c_lflag & (ECHO | ICANON), 0u) << "the console runs the terminal raw";
    ASSERT_TRUE(pty.Type("\x03"));  // the terminal sends SIGINT
    EXPECT_EQ(pty.WaitExit(), 2) << pty.output();
    ASSERT_EQ(tcgetattr(pty.master(), &tc), 0);
    EXPECT_EQ(tc.c_lflag & (ECHO | ICANON), (tcflag_t)(ECHO | ICANON));
}

// Output piped into a reader that went away: prints fail, the server serves on.
TEST(BrokenOutput, ServerKeepsAnsweringAfterItsOutputPipeCloses) {
    ServerDirs dirs;
    auto server = StartOnRoom(dirs);
    ASSERT_TRUE(server->waitForErr(kLevelUp)) << server->errSoFar();
    server->closeOutput();
    for (int i = 0; i < 5; i++) server->writeStdin("echo into-a-closed-pipe\n");
    usleep(200 * 1000);
    EXPECT_TRUE(AnswersGetinfo(server->port()));
    server->sendSignal(SIGTERM);
    ProcessResult r = server->wait();
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitCode, 2);
}

// The uptime counts from the server's start, not from the epoch, after a
// "killserver" and a new level.
TEST(Uptime, SurvivesKillserver) {
    ServerDirs dirs;
    auto server = StartOnRoom(dirs);
    ASSERT_TRUE(server->waitForErr(kLevelUp)) << server->errSoFar();
    server->writeStdin("killserver\nmap room\nstatus\n");
    ASSERT_TRUE(server->waitForErr("uptime  : ")) << server->errSoFar();
    ASSERT_TRUE(server->waitForErr("\n", 100));
    std::string err = server->errSoFar();
    std::string line = err.substr(err.find("uptime  : "));
    line = line.substr(0, line.find('\n'));
    EXPECT_EQ(line.find("days"), std::string::npos) << line;
    EXPECT_EQ(line.rfind("uptime  : 0h0m", 0), 0u) << line;
    server->writeStdin("quit\n");
    EXPECT_EQ(server->wait().exitCode, 0);
}

// A fatal error tells connected clients why before the process ends.
TEST(FatalError, ConnectedClientIsTold) {
    ActiveGame g({"+set", "dedicated", "1"});
    ASSERT_TRUE(g.Start()) << g.server->errSoFar();
    g.server->writeStdin(GAMEMODULE_CONSOLE_COMMAND " bad error\n");
    EXPECT_TRUE(g.c.WaitFor([&] { return g.c.disconnected; })) << g.server->errSoFar();
    EXPECT_TRUE(Heard(g.c, "print \"Server fatal crashed: gtest error\n\""));
    EXPECT_EQ(g.server->wait().exitCode, 3);
}

}  // namespace
