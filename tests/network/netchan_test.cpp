// A client and a server netchan over the loopback queue: sequencing, drops,
// duplicates, reordering, fragmenting and hostile packets.
#include "common/common.h"
#include "network/msg.h"
#include "network/net_chan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const int kKport = 0x4321;

netadr_s Loopback() {
    netadr_s a;
    memset(&a, 0, sizeof(a));
    a.type = ADDRTYPE_LOOPBACK;
    return a;
}

std::vector<std::string> TakeAll(netsrc_t side) {
    std::vector<byte> buf(MAX_MSGLEN);
    std::vector<std::string> out;
    msg_s msg;
    netadr_s from;
    MSG_Init(&msg, buf.data(), (int)buf.size());
    while (NET_GetLoopPacket(side, &from, &msg)) out.emplace_back((const char *)msg.data, msg.usedBytes);
    return out;
}

std::string Message(int index, int size) {
    std::string m(size, 0);
    for (int j = 0; j < size; j++) m[j] = (char)(index * 7 + j * 13 + (j >> 8));
    return m;
}

uint32_t Le32(const std::string &p, int at) {
    return (byte)p[at] | (byte)p[at + 1] << 8 | (byte)p[at + 2] << 16 | (uint32_t)(byte)p[at + 3] << 24;
}
int Le16(const std::string &p, int at) { return (byte)p[at] | (byte)p[at + 1] << 8; }

class Netchan : public testing::Test {
protected:
    std::unique_ptr<netchan_s> client{new netchan_s}, server{new netchan_s};

    void SetUp() override {
        Netchan_Init(0x10000 | kKport);  // only the low 16 bits count
        Cvar_Set("showdrop", "0");
        Cvar_Set("showpackets", "0");
        TakeAll(NETSRC_CLIENT);
        TakeAll(NETSRC_SERVER);
        Netchan_Setup(NETSRC_CLIENT, client.get(), Loopback(), 0);
        Netchan_Setup(NETSRC_SERVER, server.get(), Loopback(), kKport);
    }

    // Sends one message and returns the packets it became, fragments included.
    std::vector<std::string> Send(netchan_s *from, const std::string &m) {
        netsrc_t to = from->side == NETSRC_CLIENT ? NETSRC_SERVER : NETSRC_CLIENT;
        Netchan_Transmit(from, (int)m.size(), (const byte *)m.data());
        std::vector<std::string> packets = TakeAll(to);
        while (from->sendingFragments) {
            Netchan_TransmitNextFragment(from);
            for (std::string &p : TakeAll(to)) packets.push_back(p);
        }
        return packets;
    }

    // Hands one packet to a channel; the message body when one is whole.
    static std::optional<std::string> Deliver(netchan_s *to, const std::string &packet,
                                              int maxsize = MAX_MSGLEN + 4) {
        std::vector<byte> buf(maxsize);
        memcpy(buf.data(), packet.data(), packet.size());
        msg_s msg;
        MSG_Init(&msg, buf.data(), maxsize);
        msg.usedBytes = (int)packet.size();
        if (!Netchan_Process(to, &msg)) return std::nullopt;
        return std::string((const char *)buf.data() + msg.readPos, msg.usedBytes - msg.readPos);
    }
};

}  // namespace

// Messages sent by the client, the packets delivered in a given order, and
// what the server makes of them.
TEST_F(Netchan, DeliveryTable) {
    struct Case {
        const char *name;
        std::vector<int> sizes;      // messages sent, in order
        std::vector<int> order;      // packets delivered (indices into all packets); empty = all
        std::vector<int> delivered;  // messages the server accepts, in order
        int dropped;                 // the channel's drop count afterwards
    } cases[] = {
        {"in order", {10, 20, 30}, {}, {0, 1, 2}, 0},
        {"one lost", {10, 20, 30}, {0, 2}, {0, 2}, 1},
        {"two lost", {10, 20, 30, 40}, {0, 3}, {0, 3}, 2},
        {"duplicate", {10, 20}, {0, 0, 1}, {0, 1}, 0},
        {"reordered", {10, 20, 30}, {1, 0, 2}, {1, 2}, 0},
        {"empty message", {0}, {}, {0}, 0},
        {"1299 bytes, one packet", {1299}, {}, {0}, 0},
        {"1300 bytes, two fragments", {1300}, {}, {0}, 0},
        {"2600 bytes, three fragments", {2600}, {}, {0}, 0},
        {"largest message", {MAX_MSGLEN}, {}, {0}, 0},
        {"missing middle fragment", {2600}, {0, 2}, {}, 0},
        {"missing first fragment", {2600}, {1, 2}, {}, 0},
        {"fragments reordered", {2600}, {1, 0, 2}, {}, 0},
        // A reassembled message does not raise inSequence: the next plain
        // packet counts the fragmented one among the dropped.
        {"plain after fragmented", {1300, 10}, {}, {0, 1}, 1},
        {"fragmented message replayed", {1300}, {0, 1, 0, 1}, {0, 0}, 0},
        {"old packet after fragmented", {10, 1300}, {1, 2, 0}, {1, 0}, 0},
    };
    for (const Case &c : cases) {
        SetUp();
        std::vector<std::string> packets;
        for (size_t i = 0; i < c.sizes.size(); i++)
            for (std::string &p : Send(client.get(), Message((int)i, c.sizes[i]))) packets.push_back(p);
        std::vector<int> order = c.order;
        if (order.empty())
            for (size_t i = 0; i < packets.size(); i++) order.push_back((int)i);
        std::vector<std::string> got;
        for (int i : order) {
            ASSERT_LT(i, (int)packets.size()) << c.name;
            if (std::optional<std::string> m = Deliver(server.get(), packets[i])) got.push_back(*m);
        }
        std::vector<std::string> want;
        for (int i : c.delivered) want.push_back(Message(i, c.sizes[i]));
        EXPECT_EQ(got.size(), want.size()) << c.name;
        EXPECT_TRUE(got == want) << c.name;
        EXPECT_EQ(server->dropped, c.dropped) << c.name;
    }
}

// Where a message is cut: fragments of 1300, ending with a shorter (maybe
// empty) one; all share one sequence, and outSequence grows by one.
TEST_F(Netchan, FragmentBoundaries) {
    struct Case {
        int size;
        std::vector<int> fragments;  // lengths; empty = one plain packet
    } cases[] = {
        {1299, {}},
        {1300, {1300, 0}},
        {2600, {1300, 1300, 0}},
        {2601, {1300, 1300, 1}},
        {MAX_MSGLEN, std::vector<int>(37, 1300)},
    };
    cases[4].fragments.push_back(MAX_MSGLEN - 37 * 1300);
    for (const Case &c : cases) {
        SetUp();
        int seq = client->outSequence;
        std::vector<std::string> packets = Send(client.get(), Message(1, c.size));
        EXPECT_EQ(client->outSequence, seq + 1) << c.size;
        EXPECT_FALSE(client->sendingFragments);
        if (c.fragments.empty()) {
            ASSERT_EQ(packets.size(), 1u);
            EXPECT_EQ(Le32(packets[0], 0), (uint32_t)seq);
            EXPECT_EQ((int)packets[0].size(), 6 + c.size);
            continue;
        }
        ASSERT_EQ(packets.size(), c.fragments.size()) << c.size;
        int start = 0;
        for (size_t i = 0; i < packets.size(); i++) {
            const std::string &p = packets[i];
            EXPECT_EQ(Le32(p, 0), (uint32_t)seq | 0x80000000u) << c.size << " #" << i;
            EXPECT_EQ(Le16(p, 6), start) << c.size << " #" << i;
            EXPECT_EQ(Le16(p, 8), c.fragments[i]) << c.size << " #" << i;
            EXPECT_EQ((int)p.size(), 10 + c.fragments[i]);
            start += c.fragments[i];
        }
    }
}

// A client writes this process's net_kport, not its channel's kport field;
// a server's packets carry no kport, and a server reads and skips it.
TEST_F(Netchan, KportOnlyOnClientPackets) {
    client->kport = 0x999;
    std::vector<std::string> up = Send(client.get(), "abc");
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(Le16(up[0], 4), kKport);
    EXPECT_EQ(up[0].substr(6), "abc");
    EXPECT_EQ(Deliver(server.get(), up[0]), std::optional<std::string>("abc"));

    std::vector<std::string> down = Send(server.get(), "xyz");
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].size(), 7u);
    EXPECT_EQ(Deliver(client.get(), down[0]), std::optional<std::string>("xyz"));
}

TEST_F(Netchan, FragmentedMessageFromServerToClient) {
    std::string m = Message(3, 5000);
    std::optional<std::string> got;
    for (const std::string &p : Send(server.get(), m)) got = Deliver(client.get(), p);
    EXPECT_EQ(got, std::optional<std::string>(m));
}

// A sequenced packet shorter than its header is dropped before it is parsed,
// however valid the stale bytes behind its end look.
TEST_F(Netchan, SequencedPacketShorterThanHeaderIsDropped) {
    std::vector<std::string> plain = Send(client.get(), "hello");
    std::vector<std::string> frag = Send(client.get(), Message(0, 1300));
    struct Case {
        const std::string *packet;
        int length;
    } cases[] = {
        {&plain[0], 0}, {&plain[0], 3}, {&plain[0], 5}, {&frag[1], 6}, {&frag[1], 9},
    };
    for (const Case &c : cases) {
        std::vector<byte> buf(MAX_MSGLEN + 4);
        memcpy(buf.data(), c.packet->data(), c.packet->size());
        msg_s msg;
        MSG_Init(&msg, buf.data(), (int)buf.size());
        msg.usedBytes = c.length;
        EXPECT_FALSE(Netchan_Process(server.get(), &msg)) << c.length;
        EXPECT_EQ(server->inSequence, 0) << c.length;
        EXPECT_EQ(server->fragmentLength, 0) << c.length;
    }
    // The whole packets still go through afterwards.
    EXPECT_EQ(Deliver(server.get(), plain[0]), std::optional<std::string>("hello"));
}

// Fragment lengths that reach beyond the packet or past MAX_MSGLEN are refused.
TEST_F(Netchan, IllegalFragmentLengthIsDropped) {
    Cvar_Set("showdrop", "1");
    std::vector<std::string> big = Send(client.get(), Message(0, MAX_MSGLEN));
    ASSERT_EQ(big.size(), 38u);

    std::string beyond = big[0];
    beyond[8] = (char)0x15;  // claims 1301 bytes in a packet holding 1300
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Deliver(server.get(), beyond));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("loopback:illegal fragment length\n"),
              std::string::npos);

    for (int i = 0; i < 37; i++) EXPECT_FALSE(Deliver(server.get(), big[i]));
    std::string past = big[36];  // same start as the last one, 1300 long: past 0xC000
    past[6] = big[37][6];
    past[7] = big[37][7];
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Deliver(server.get(), past));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("loopback:illegal fragment length\n"),
              std::string::npos);
    // The honest last fragment still completes the message.
    EXPECT_EQ(Deliver(server.get(), big[37]), std::optional<std::string>(Message(0, MAX_MSGLEN)));
}

// A whole message that does not fit the receiving buffer behind its sequence is refused.
TEST_F(Netchan, ReassembledMessageLargerThanBufferIsRefused) {
    std::vector<std::string> big = Send(client.get(), Message(0, MAX_MSGLEN));
    testing::internal::CaptureStderr();
    for (const std::string &p : big) EXPECT_FALSE(Deliver(server.get(), p, NET_RECV_BUFFER));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("loopback:fragmentLength 49156 > msg->maxsize\n"),
              std::string::npos);
}

TEST_F(Netchan, TracesOutOfOrderAndDrops) {
    Cvar_Set("showdrop", "1");
    std::vector<std::string> p;
    for (int i = 0; i < 3; i++) p.push_back(Send(client.get(), "x")[0]);
    testing::internal::CaptureStderr();
    Deliver(server.get(), p[2]);
    Deliver(server.get(), p[2]);
    Deliver(server.get(), Send(client.get(), Message(0, 2600))[1]);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("loopback:Dropped 2 packets at 3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("loopback:Out of order packet 3 at 3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("loopback:Dropped a message fragment\n"), std::string::npos) << out;
}

// A new message while fragments are unsent: a long one replaces the pending
// one; a short one goes alone and the pending one restarts from its start.
TEST_F(Netchan, StompingUnsentFragments) {
    std::string first = Message(1, 2600);
    Netchan_Transmit(client.get(), (int)first.size(), (const byte *)first.data());
    TakeAll(NETSRC_SERVER);
    testing::internal::CaptureStderr();
    Netchan_Transmit(client.get(), 3, (const byte *)"abc");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[ZRN] Stomping Unsent Fragments client\n"),
              std::string::npos);
    EXPECT_TRUE(client->sendingFragments);
    EXPECT_EQ(client->nextFragmentStart, 0);
    std::vector<std::string> p = TakeAll(NETSRC_SERVER);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].substr(6), "abc");
}

// Our own oversize send is a drop-level error (fatal on a dedicated server).
TEST_F(Netchan, TransmitLongerThanMaxMessageIsAnError) {
    std::string m(MAX_MSGLEN + 1, 'x');
    EXPECT_THROW(Netchan_Transmit(client.get(), (int)m.size(), (const byte *)m.data()), int);
    EXPECT_STREQ(Cvar_VariableString("com_errorMessage"), "Netchan_Transmit: length = 49153");
    EXPECT_EQ(client->outSequence, 1);
}
