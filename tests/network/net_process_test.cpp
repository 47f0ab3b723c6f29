// The real binary's socket: it moves past a taken port and keeps it across
// a "net_restart" with nothing changed.
#include "tests/support/process.h"
#include "tests/support/socks5_relay.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

using namespace corvane_test;

namespace {

size_t Count(const std::string &s, const std::string &what) {
    size_t n = 0;
    for (size_t at = 0; (at = s.find(what, at)) != std::string::npos; at++) n++;
    return n;
}

}  // namespace

// The command line's "set net_port" runs again in the first frame, where it
// is latched (the bound port differs from it): the first "net_restart"
// applies it and reopens; a second, with nothing changed, keeps the socket.
TEST(NetProcess, TakenPortMovesToNextAndRestartKeepsIt) {
    int taken = 0;
    int blocker = BindUdpLoopback(&taken);
    ServerDirs dirs;
    ServerProcess server(dirs, {"+set", "net_ip", "127.0.0.1", "+set", "net_port", std::to_string(taken)});
    ASSERT_TRUE(server.waitForErr("--- Common Initialization Complete ---\n"));
    server.writeStdin("net_restart\necho first restart done\n");
    ASSERT_TRUE(server.waitForErr("first restart done\n")) << server.errSoFar();
    server.writeStdin("net_restart\nquit\n");
    ProcessResult r = server.wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    close(blocker);

    std::string opening = "Opening IP socket: 127.0.0.1:" + std::to_string(taken) + "\n";
    size_t marker = r.err.find("first restart done\n");
    std::string before = r.err.substr(0, marker), after = r.err.substr(marker);
    // Opened twice (start-up and the latched restart), each time moving past
    // the taken port to one of the nine after it.
    EXPECT_EQ(Count(before, opening), 2u) << r.err;
    size_t attempts = Count(before, "Opening IP socket: ");
    EXPECT_GE(attempts, 4u) << r.err;
    EXPECT_LE(attempts, 20u) << r.err;
    EXPECT_EQ(Count(before, "WARNING: NET_IPSocket: bind: "), attempts - 2) << r.err;
    EXPECT_EQ(Count(after, "Opening IP socket: "), 0u) << r.err;
}
