// The in-process loopback queues and the out-of-band framing.
#include "common/common.h"
#include "network/huffman.h"
#include "network/msg.h"
#include "network/net_ip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

netadr_s Loopback() {
    netadr_s a;
    memset(&a, 0, sizeof(a));
    a.type = ADDRTYPE_LOOPBACK;
    return a;
}

// Everything waiting for the server side, as byte strings.
std::vector<std::string> TakeAll(netsrc_t side, int bufferSize = 0xC000) {
    std::vector<byte> buf(bufferSize);
    std::vector<std::string> out;
    msg_s msg;
    netadr_s from;
    MSG_Init(&msg, buf.data(), bufferSize);
    while (NET_GetLoopPacket(side, &from, &msg)) {
        EXPECT_EQ(from.type, ADDRTYPE_LOOPBACK);
        out.emplace_back((const char *)msg.data, msg.usedBytes);
    }
    return out;
}

// The queues live for the whole process: each test starts with both empty.
class LoopbackQueue : public testing::Test {
protected:
    void SetUp() override {
        TakeAll(NETSRC_CLIENT);
        TakeAll(NETSRC_SERVER);
    }
};
class OutOfBand : public LoopbackQueue {};

}  // namespace

// A packet sent by one side waits for the other side only.
TEST_F(LoopbackQueue, DeliversToTheOtherSide) {
    NET_SendPacket(NETSRC_CLIENT, 5, "hello", Loopback());
    EXPECT_TRUE(TakeAll(NETSRC_CLIENT).empty());
    EXPECT_EQ(TakeAll(NETSRC_SERVER), std::vector<std::string>{"hello"});
}

// 20 packets before a take: the queue keeps the newest 16, so taking starts with the 5th.
TEST_F(LoopbackQueue, FullQueueOverwritesOldest) {
    for (int i = 1; i <= 20; i++) {
        std::string s = std::to_string(i);
        NET_SendLoopPacket(NETSRC_SERVER, (int)s.size(), s.data(), Loopback());
    }
    std::vector<std::string> got = TakeAll(NETSRC_CLIENT);
    ASSERT_EQ(got.size(), 16u);
    EXPECT_EQ(got.front(), "5");
    EXPECT_EQ(got.back(), "20");
}

// A loopback send never copies more than its slot holds: a longer packet is refused whole.
TEST_F(LoopbackQueue, LoopbackSendNeverCopiesMoreThanItsSlotHolds) {
    std::string big(MAX_PACKETLEN + 1, 'x'), fits(MAX_PACKETLEN, 'y');
    testing::internal::CaptureStderr();
    NET_SendPacket(NETSRC_CLIENT, (int)big.size(), big.data(), Loopback());
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("loopback slot"), std::string::npos) << out;
    NET_SendPacket(NETSRC_CLIENT, (int)fits.size(), fits.data(), Loopback());
    EXPECT_EQ(TakeAll(NETSRC_SERVER), std::vector<std::string>{fits});
}

// Taking never copies past the receiving message's buffer: such a packet is skipped.
TEST_F(LoopbackQueue, TakeNeverCopiesPastMaxsize) {
    std::string a(100, 'a'), b(10, 'b');
    NET_SendLoopPacket(NETSRC_CLIENT, (int)a.size(), a.data(), Loopback());
    NET_SendLoopPacket(NETSRC_CLIENT, (int)b.size(), b.data(), Loopback());
    EXPECT_EQ(TakeAll(NETSRC_SERVER, 50), std::vector<std::string>{b});
}

// Four 0xFF bytes, then the text without its terminating NUL: 4 + 7 bytes.
TEST_F(OutOfBand, PrintFramesText) {
    NET_OutOfBandPrint(NETSRC_SERVER, Loopback(), "print\n%s\n", "");
    std::vector<std::string> got = TakeAll(NETSRC_CLIENT);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::string("\xFF\xFF\xFF\xFFprint\n\n"));
    EXPECT_EQ(got[0].size(), 11u);
}

// Out-of-band data keeps the first 12 bytes and codes the rest behind a length.
TEST_F(OutOfBand, DataIsHuffmanCodedFromOffset12) {
    std::string payload = "connect \"\\name\\player\\protocol\\26\"";
    NET_OutOfBandData(NETSRC_CLIENT, Loopback(), (const byte *)payload.data(), (int)payload.size());
    std::vector<std::string> got = TakeAll(NETSRC_SERVER);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_GE(got[0].size(), 14u);
    EXPECT_EQ(got[0].substr(0, 12), std::string("\xFF\xFF\xFF\xFF") + payload.substr(0, 8));
    std::vector<byte> buf(0xC000);
    memcpy(buf.data(), got[0].data(), got[0].size());
    msg_s msg;
    MSG_InitOOB(&msg, buf.data(), (int)buf.size());
    msg.usedBytes = (int)got[0].size();
    Huff_Decompress(&msg, 12);
    EXPECT_EQ(std::string((const char *)buf.data() + 4, msg.usedBytes - 4), payload);
}

// Data that would not fit a packet once coded is refused, never sent uncoded.
TEST_F(OutOfBand, DataTooLongOnceCodedIsRefused) {
    std::vector<byte> noise(NET_OOB_BUFFER - 4);
    uint32_t seed = 12345;
    for (byte &b : noise) b = (byte)((seed = seed * 1103515245u + 12345u) >> 24);
    netadr_s to = Loopback();
    to.type = ADDRTYPE_BOT;  // nothing would be sent anyway; only the refusal is under test
    testing::internal::CaptureStderr();
    NET_OutOfBandData(NETSRC_SERVER, to, noise.data(), (int)noise.size());
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("WARNING: NET_OutOfBandData: 49148 bytes do not fit a packet once coded\n"),
              std::string::npos)
        << out;
}
