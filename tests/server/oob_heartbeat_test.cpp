// Heartbeats to masters listening on 127.0.0.1: the message, the default
// master port for a bare name, the interval, and the two at shutdown.
#include "server/sv_clients.h"
#include "tests/server/core_fixture.h"
#include "tests/support/capture.h"
#include "tests/support/oob_client.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test names a loopback socket, or a bare address, in one of the master cvars, lets the
// server send, and then checks what arrives at the socket or what was printed. Setup blanks every
// master cvar first, so only the one a test fills can be sent to. The sending is driven by
// svs.time and svs.nextHeartbeatTime, which are set by hand. These and the cvars are global, so
// teardown resets the names and times for later tests.
class Heartbeats : public ::testing::Test {
protected:
    void SetUp() override {
        svtest::StartServerRuntime();
        Cvar_Set2("net_ip", "127.0.0.1", 0, ktrue);
        Cvar_Set2("net_port", "0", 0, ktrue);
        NET_Init();
        Cvar_Set2("dedicated", "2", 0, ktrue);
        for (int i = 0; i < MAX_MASTER_SERVERS; i++) Cvar_Set2(svCvars.master[i]->name, "", 0, ktrue);
        svs.time = 1000;
    }
    void TearDown() override {
        for (int i = 0; i < MAX_MASTER_SERVERS; i++) Cvar_Set2(svCvars.master[i]->name, "", 0, ktrue);
        svs.time = 0;
        svs.nextHeartbeatTime = 0;
    }
    corvane_test::OobClient master;
    std::string Master() { return "127.0.0.1:" + std::to_string(master.localPort()); }
};

TEST_F(Heartbeats, SentWhenDueThenEveryInterval) {
    Cvar_Set("sv_master3", Master().c_str());
    SV_Heartbeat_f();
    std::string out;
    {
        corvane_test::PrintCapture capture;
        SV_MasterHeartbeat();
        out = capture.text();
    }
    EXPECT_EQ(out, "Resolving " + Master() + "\n" + Master() + " resolved to " + Master() +
                       "\nSending heartbeat to " + Master() + "\n");
    std::string text;
    ASSERT_TRUE(master.receiveOob(&text));
    EXPECT_EQ(text, "heartbeat Hollowmere-1\n");

    EXPECT_EQ(svs.nextHeartbeatTime, svs.time + HEARTBEAT_MSEC);
    // From 1000, one ms short of the interval must stay silent; the ms added after that makes the
    // times equal, which already counts as due.
    svs.time += HEARTBEAT_MSEC - 1;
    SV_MasterHeartbeat();
    EXPECT_FALSE(master.receiveOob(&text, 200));
    svs.time += 1;
    SV_MasterHeartbeat();
    EXPECT_TRUE(master.receiveOob(&text));
}

TEST_F(Heartbeats, BareNameGetsTheMasterPort) {
    Cvar_Set("sv_master4", "127.0.0.1");
    // Far behind the clock's 1000, so a heartbeat is due at once.
    svs.nextHeartbeatTime = -9999999;
    corvane_test::PrintCapture capture;
    SV_MasterHeartbeat();
    EXPECT_NE(capture.text().find("127.0.0.1 resolved to 127.0.0.1:29060\n"), std::string::npos)
        << capture.text();
}

TEST_F(Heartbeats, TwoAtShutdownAndNoneWhenNotPublic) {
    Cvar_Set("sv_master5", Master().c_str());
    SV_MasterShutdown();
    std::string text;
    EXPECT_TRUE(master.receiveOob(&text));
    EXPECT_TRUE(master.receiveOob(&text));
    EXPECT_FALSE(master.receiveOob(&text, 200));

    // The master cvar still names the listening socket, so the silence comes from this value
    // alone.
    Cvar_Set2("dedicated", "1", 0, ktrue);
    SV_Heartbeat_f();
    SV_MasterHeartbeat();
    EXPECT_FALSE(master.receiveOob(&text, 200));
    Cvar_Set2("dedicated", "2", 0, ktrue);
}

}  // namespace
