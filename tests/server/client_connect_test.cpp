// Connecting, reconnecting and dropping clients on a spawned level with the
// test game module, and the matching of sequenced packets to their slots.
#include "filesystem/files.h"
#include "network/msg.h"
#include "server/sv_clients.h"
#include "tests/gamemodule/gamemodule.h"
#include "tests/server/core_fixture.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

class Clients : public ::testing::Test {
protected:
    void SetUp() override {
        svtest::StartServerRuntime();
        // No master is ever looked up or sent to from a test.
        for (int i = 0; i < MAX_MASTER_SERVERS; i++) Cvar_Set2(svCvars.master[i]->name, "", 0, ktrue);
        gamemodule::WriteLevel(cmtest::BaseDir() + "/base", "clientlevel");
        Cvar_Set("sv_reconnectlimit", "0");
        Cvar_Set("developer", "1");
        char name[] = "clientlevel";
        SV_SpawnServer(name, kfalse, eForceReload_NOTHING);
        capture.emplace();
        // Peer messages are limited per second of real time, and the tests
        // before this one may have used the second up: a window that ended
        // long ago makes the next message open a fresh one.
        int suppressed;
        Com_PeerPrintAllowed(Sys_Milliseconds() - 1000000, &suppressed);
    }
    void TearDown() override {
        capture.reset();
        Cvar_Set("developer", "0");
        SV_Shutdown("test over");
    }
    std::string Output() { return capture->take(); }
    // A connect request from `from` (the challenge is made for it).
    void Connect(netadr_s from, const char *name, int kport) {
        std::string info = std::string("\\name\\") + name + "\\protocol\\26\\kport\\" +
                           std::to_string(kport) + "\\challenge\\" +
                           std::to_string(SV_CreateChallenge(svs.time, from));
        Cmd_TokenizeString(("connect \"" + info + "\"").c_str());
        SV_DirectConnect(from);
    }
    static netadr_s Address(const char *text) {
        netadr_s a;
        EXPECT_TRUE(NET_StringToAdr(text, &a));
        return a;
    }
    std::optional<corvane_test::PrintCapture> capture;
};

TEST_F(Clients, ConnectTakesAFreeSlotAndTellsTheGame) {
    Connect(Address("127.0.0.1:4000"), "alice", 7);
    client_s *cl = &svs.clients[0];
    EXPECT_EQ(cl->state, CS_CONNECTED);
    EXPECT_STREQ(cl->name, "alice");
    EXPECT_EQ(cl->netchan.kport, 7);
    EXPECT_STREQ(Info_ValueForKey(cl->userinfo, "ip"), "127.0.0.1:4000");
    EXPECT_EQ(cl->gamestateMessageNum, -1);
    EXPECT_EQ(svs.nextHeartbeatTime, -9999999);
    std::string out = Output();
    EXPECT_NE(out.find("G_ClientConnect 0 1 0 alice\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Going from CS_FREE to CS_CONNECTED for alice\n"), std::string::npos) << out;
}

// A reconnect reuses its slot only after releasing what the old connection
// held: without that, a client reconnecting during downloads used up the
// file handles, and running out of them ends the process.
TEST_F(Clients, ReconnectReleasesTheSlotsDownload) {
    netadr_s from = Address("127.0.0.1:4001");
    Connect(from, "bob", 8);
    for (int i = 0; i < 80; i++) {
        client_s *cl = &svs.clients[0];
        ASSERT_EQ(cl->state, CS_CONNECTED) << i;
        FS_FOpenFileRead("maps/clientlevel.bsp", &cl->download, kfalse);
        ASSERT_NE(cl->download, 0) << i;
        cl->downloadBlocks[0] = (unsigned char *)Z_Malloc(64, TAG_DOWNLOAD, kfalse);
        K_strncpyz(cl->downloadName, "maps/clientlevel.bsp", sizeof(cl->downloadName));
        Connect(from, "bob", 8);
    }
    std::string out = Output();
    EXPECT_NE(out.find("127.0.0.1:4001:reconnect\n"), std::string::npos);
    EXPECT_NE(out.find("G_ClientDisconnect 0\n"), std::string::npos);
}

TEST_F(Clients, DropMakesAZombieOnce) {
    Connect(Address("127.0.0.1:4002"), "carol", 9);
    Output();
    client_s *cl = &svs.clients[0];
    svs.nextHeartbeatTime = 0;
    SV_DropClient(cl, "was kicked");
    EXPECT_EQ(cl->state, CS_ZOMBIE);
    EXPECT_STREQ(cl->name, "");
    EXPECT_STREQ(cl->userinfo, "");
    EXPECT_EQ(svs.nextHeartbeatTime, -9999999);
    std::string out = Output();
    EXPECT_NE(out.find("G_ClientDisconnect 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Going to CS_ZOMBIE for carol\n"), std::string::npos) << out;
    SV_DropClient(cl, "again");
    EXPECT_EQ(Output().find("G_ClientDisconnect"), std::string::npos);
}

TEST_F(Clients, PrivateSlotsNeedThePrivatePassword) {
    Cvar_Set("sv_privateClients", "1");
    Cvar_Set("sv_privatePassword", "");
    Connect(Address("127.0.0.1:4003"), "public", 10);
    EXPECT_EQ(svs.clients[0].state, CS_FREE);
    EXPECT_EQ(svs.clients[1].state, CS_CONNECTED);

    Cvar_Set("sv_privatePassword", "inner");
    netadr_s from = Address("127.0.0.1:4004");
    Cmd_TokenizeString(("connect \"\\name\\vip\\protocol\\26\\kport\\11\\password\\inner\\challenge\\" +
                        std::to_string(SV_CreateChallenge(svs.time, from)) + "\"")
                           .c_str());
    SV_DirectConnect(from);
    EXPECT_EQ(svs.clients[0].state, CS_CONNECTED);
    EXPECT_STREQ(svs.clients[0].name, "vip");
    Cvar_Set("sv_privateClients", "0");
    Cvar_Set("sv_privatePassword", "");
}

// A packet carrying the sequence number and kport of a client.
std::string Sequenced(int sequence, int kport, const std::string &payload) {
    std::string bytes;
    for (int i = 0; i < 4; i++) bytes += (char)(sequence >> (8 * i));
    bytes += (char)(kport & 0xFF);
    bytes += (char)(kport >> 8);
    return bytes + payload;
}

void Deliver(netadr_s from, const std::string &bytes) {
    static byte buffer[MAX_MSGLEN];
    msg_s msg;
    MSG_InitOOB(&msg, buffer, sizeof(buffer));
    memcpy(buffer, bytes.data(), bytes.size());
    msg.usedBytes = (int)bytes.size();
    SV_PacketEvent(from, &msg);
}

// The slot of a sequenced packet found by the channel index is the slot the
// walk over every slot finds: of the slots in use with the packet's base
// address and kport the first on its port, else the first; a slot freed,
// taken by a bot or set up again for another address is no longer found by
// its old channel.
TEST_F(Clients, PacketSlotIndexFindsTheWalksSlot) {
    struct Slot {
        const char *address;  // null: loopback
        int kport;
        clientState_t state;
    };
    const Slot slots[] = {
        {"10.0.0.1:1000", 5, CS_CONNECTED}, {"10.0.0.1:1001", 5, CS_ACTIVE}, {"10.0.0.1:1002", 6, CS_ZOMBIE},
        {"10.0.0.2:1000", 5, CS_FREE},      {nullptr, 7, CS_CONNECTED},      {"10.0.0.3:1000", 9, CS_ACTIVE},
        {"10.0.0.3:1000", 11, CS_ACTIVE},
    };
    netadr_s loop{};
    loop.type = ADDRTYPE_LOOPBACK;
    for (int i = 0; i < (int)(sizeof(slots) / sizeof(slots[0])); i++) {
        client_s *cl = &svs.clients[i];
        Netchan_Setup(NS_SERVER, &cl->netchan, slots[i].address ? Address(slots[i].address) : loop, slots[i].kport);
        SV_IndexChannel(i);
        cl->state = slots[i].state;
    }
    svs.clients[5].netchan.peer.type = ADDRTYPE_BOT;  // as a bot takes a slot
    Netchan_Setup(NS_SERVER, &svs.clients[6].netchan, Address("10.0.0.4:2000"), 12);
    SV_IndexChannel(6);

    struct Probe {
        const char *address;
        int kport;
        int slot;  // -1: none
    };
    const Probe probes[] = {
        {"10.0.0.1:1001", 5, 1}, {"10.0.0.1:1000", 5, 0},  {"10.0.0.1:3000", 5, 0}, {"10.0.0.1:1002", 6, 2},
        {"10.0.0.1:1002", 7, -1}, {"10.0.0.2:1000", 5, -1}, {nullptr, 7, 4},         {nullptr, 5, -1},
        {"10.0.0.3:1000", 9, -1}, {"10.0.0.3:1000", 11, -1}, {"10.0.0.4:2000", 12, 6}, {"10.0.0.4:9", 12, 6},
    };
    for (const Probe &p : probes) {
        SCOPED_TRACE(std::string(p.address ? p.address : "loopback") + " kport " + std::to_string(p.kport));
        const netadr_s from = p.address ? Address(p.address) : loop;
        client_s *want = p.slot < 0 ? nullptr : &svs.clients[p.slot];
        EXPECT_EQ(SV_ClientForPacketWalk(from, p.kport), want);
        EXPECT_EQ(SV_ClientForPacket(from, p.kport), want);
    }
    for (int i = 0; i < (int)(sizeof(slots) / sizeof(slots[0])); i++) svs.clients[i].state = CS_FREE;
}

// The new port behind a NAT is taken only from a packet the netchan accepts,
// so a forged packet with the client's address and kport cannot move its
// stream.
TEST_F(Clients, TranslatedPortTakenOnlyFromAcceptedPackets) {
    netadr_s from = Address("127.0.0.1:4005");
    Connect(from, "dave", 12);
    client_s *cl = &svs.clients[0];
    Output();
    svs.time += SV_PORT_SILENCE_MS;

    netadr_s moved = Address("127.0.0.1:4999");
    Deliver(moved, Sequenced(1, 12, "").substr(0, 5));  // cut short: refused by the netchan
    EXPECT_EQ(cl->netchan.peer.port, from.port);

    Deliver(moved, Sequenced(1, 12, "data"));
    EXPECT_EQ(cl->netchan.peer.port, moved.port);
    EXPECT_NE(Output().find("SV_ReadPackets: fixing up a translated port\n"), std::string::npos);

    // An old sequence from yet another port is refused: the port stays.
    svs.time += SV_PORT_SILENCE_MS;
    Deliver(Address("127.0.0.1:5999"), Sequenced(1, 12, "data"));
    EXPECT_EQ(cl->netchan.peer.port, moved.port);
}

// A port sweep from the client's own address cannot chain a channel away:
// while the client's port carries messages, guesses from another port with
// each sequence just inside the window of the last leave the channel where
// it is, and the client's own next packet is still taken.
TEST_F(Clients, PortSweepCannotMoveALiveChannel) {
    netadr_s from = Address("127.0.0.1:4006");
    Connect(from, "erin", 13);
    client_s *cl = &svs.clients[0];
    Deliver(from, Sequenced(1, 13, "data"));
    ASSERT_EQ(cl->netchan.inSequence, 1);
    Output();

    const netadr_s attacker = Address("127.0.0.1:4998");
    for (int sequence = 1; sequence <= 1537; sequence += 128) {
        svs.time += 10;
        for (int kport = 0; kport < 64; kport++) Deliver(attacker, Sequenced(sequence, kport, std::string(12, '\0')));
        Deliver(attacker, Sequenced(sequence, 13, std::string(12, '\0')));
    }
    EXPECT_EQ(cl->netchan.peer.port, from.port);
    EXPECT_EQ(cl->netchan.inSequence, 1);
    EXPECT_EQ(Output().find("fixing up a translated port"), std::string::npos);
    svs.time += 10;
    Deliver(from, Sequenced(2, 13, "data"));
    EXPECT_EQ(cl->netchan.inSequence, 2);
}

// A NAT that rebinds is followed once the old port has been silent for
// SV_PORT_SILENCE_MS; then the old port is the stranger.
TEST_F(Clients, RebindingFollowedOnceTheOldPortIsSilent) {
    struct Case {
        int silentMs;
        bool moved;
    };
    for (const Case c : {Case{SV_PORT_SILENCE_MS - 1, false}, Case{SV_PORT_SILENCE_MS, true},
                         Case{SV_PORT_SILENCE_MS * 30, true}}) {
        SCOPED_TRACE(c.silentMs);
        netadr_s from = Address("127.0.0.1:4007");
        Connect(from, "frank", 14);
        client_s *cl = &svs.clients[0];
        Deliver(from, Sequenced(1, 14, "data"));
        const int sequence = cl->netchan.inSequence + 1;
        svs.time += c.silentMs;

        const netadr_s rebound = Address("127.0.0.1:4997");
        Deliver(rebound, Sequenced(sequence, 14, "data"));
        EXPECT_EQ(cl->netchan.peer.port, c.moved ? rebound.port : from.port);
        EXPECT_EQ(cl->netchan.inSequence, c.moved ? sequence : sequence - 1);
        if (c.moved) {
            svs.time += 10;
            Deliver(rebound, Sequenced(sequence + 1, 14, "data"));
            EXPECT_EQ(cl->netchan.inSequence, sequence + 1);
            Deliver(from, Sequenced(sequence + 2, 14, "data"));
            EXPECT_EQ(cl->netchan.peer.port, rebound.port);
            EXPECT_EQ(cl->netchan.inSequence, sequence + 1);
        }
        SV_DropClient(cl, "next case");
        cl->state = CS_FREE;
        svs.time += 100000;
    }
}

TEST_F(Clients, LoopbackQueriesGetTheirReplies) {
    netadr_s loop;
    memset(&loop, 0, sizeof(loop));
    loop.type = ADDRTYPE_LOOPBACK;
    memset(&svRateLimits.outbound, 0, sizeof(svRateLimits.outbound));

    auto ask = [&](const std::string &text) {
        Deliver(loop, std::string(4, '\xff') + text);
        static byte buffer[MAX_MSGLEN];
        msg_s reply;
        MSG_InitOOB(&reply, buffer, sizeof(buffer));
        netadr_s replyFrom;
        if (!NET_GetLoopPacket(NETSRC_CLIENT, &replyFrom, &reply)) return std::string("<none>");
        return std::string((const char *)buffer + 4, reply.usedBytes - 4);
    };
    Cvar_Set("ui_singlePlayerActive", "1");
    EXPECT_EQ(ask("getinfo x"), "<none>");
    EXPECT_EQ(ask("getchallenge 5"), "<none>");
    EXPECT_EQ(ask("getstatus x").rfind("statusResponse\n", 0), 0u);
    Cvar_Set("ui_singlePlayerActive", "0");
    std::string info = ask("getinfo x");
    EXPECT_EQ(info.rfind("infoResponse\n", 0), 0u) << info;
    EXPECT_NE(info.find("\\challenge\\x"), std::string::npos) << info;
    EXPECT_EQ(ask("nonsense"), "<none>");
    EXPECT_NE(Output().find("bad connectionless packet from loopback:\nnonsense\n"), std::string::npos);
}

}  // namespace
