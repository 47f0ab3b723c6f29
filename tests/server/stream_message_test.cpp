// The client stream on a spawned level: scrambling, the bounds on what a
// client's message names (acknowledgements, counts), message pacing, and
// server-side demos (their end, bots, overflow, level folder order).
#include "network/huffman.h"
#include "network/msg.h"
#include "server/sv_protocol.h"
#include "server/sv_stream.h"
#include "tests/collision/cm_rooms.h"
#include "tests/server/core_fixture.h"
#include "tests/support/test_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(Scramble, TwiceWithTheSameInputsRestoresTheBytes) {
    std::vector<byte> data(300), orig;
    for (size_t i = 0; i < data.size(); i++) data[i] = (byte)(i * 7 + 3);
    orig = data;
    SV_ScrambleBytes(data.data(), 4, (int)data.size(), 0x12345678, "cs 3 \"%a%\"");
    EXPECT_NE(data, orig);
    EXPECT_TRUE(std::equal(orig.begin(), orig.begin() + 4, data.begin()));  // the header stays
    SV_ScrambleBytes(data.data(), 4, (int)data.size(), 0x12345678, "cs 3 \"%a%\"");
    EXPECT_EQ(data, orig);
}

TEST(Scramble, EmptyKeyTextKeepsTheStartingKey) {
    std::vector<byte> data(64, 0);
    SV_ScrambleBytes(data.data(), 0, (int)data.size(), 0x5A00A5, "");
    for (byte b : data) ASSERT_EQ(b, 0xA5);
}

// Scrambling a short message directly and a long one a period of the key
// stream at a time gives the bytes the byte-by-byte rule gives, for key texts
// of odd and even lengths, '%' in them, texts too long to repeat within a
// message, odd starts, and spans on both sides of the short limit.
TEST(Scramble, EveryByteIsTheByteByByteRulesByte) {
    const auto byteByByte = [](std::vector<byte> &data, int start, int key, const char *text) {
        int index = 0;
        for (int i = start; i < (int)data.size(); i++) {
            if (!text[index]) index = 0;
            int c = (byte)text[index];
            if (c == '%') c = '.';
            if (c) index++;
            key ^= c << (i & 1);
            data[i] ^= (byte)key;
        }
    };
    std::vector<std::string> texts = {"", "a", "%", "ab", "cs 3 \"%a%\"", "userinfo \"\\name\\x\""};
    for (int n : {127, 128, 129, 200, 1023}) {
        std::string t;
        for (int i = 0; i < n; i++) t += (char)(i % 3 ? 'a' + i % 26 : '%');
        texts.push_back(t);
    }
    for (const std::string &text : texts) {
        for (int start : {0, 4, 5, 12}) {
            for (int length : {start, start + 1, start + 7, start + 64, start + 65, 300, 513, 1401, 2999}) {
                std::vector<byte> data(length), want;
                for (int i = 0; i < length; i++) data[i] = (byte)(i * 131 + 17);
                want = data;
                const int key = 0x2468ACE ^ (length * 977);
                byteByByte(want, start, key, text.c_str());
                SV_ScrambleBytes(data.data(), start, length, key, text.c_str());
                ASSERT_EQ(data, want) << "text length " << text.size() << " start " << start << " length " << length;
            }
        }
    }
}

// Level folders sort newest first by the time that ends their last path
// component; folders without one sort after, in reverse text order among
// themselves. A component shorter than a time has none.
struct FolderOrderCase {
    const char *a, *b;
    int sign;  // of the comparison of a with b
};
class DemoFolderOrder : public ::testing::TestWithParam<FolderOrderCase> {};
TEST_P(DemoFolderOrder, NewestFirstThenUntimedInReverseTextOrder) {
    char a[4096] = {}, b[4096] = {};
    K_strncpyz(a, GetParam().a, sizeof(a));
    K_strncpyz(b, GetParam().b, sizeof(b));
    const int r = SV_DemoFolderTimeComparator(a, b);
    EXPECT_EQ((r > 0) - (r < 0), GetParam().sign) << a << " vs " << b;
}
INSTANTIATE_TEST_SUITE_P(
    Cases, DemoFolderOrder,
    ::testing::Values(FolderOrderCase{"d/room 2021-05-05_10-00-00", "d/room 2020-01-01_10-00-00", -1},
                      FolderOrderCase{"d/room 2020-01-01_10-00-00", "d/room 2020-01-01_10-00-01", 1},
                      FolderOrderCase{"d/room 2020-01-01_10-00-00", "d/room 2020-01-01_10-00-00", 0},
                      FolderOrderCase{"d/room 2020-01-01_10-00-00", "d/no time here at all", -1},
                      FolderOrderCase{"d/no time here at all", "d/room 2020-01-01_10-00-00", 1},
                      FolderOrderCase{"d/bbb", "d/aaa", -1},
                      FolderOrderCase{"2021-05-05_10-00-00/x", "d/room 2020-01-01_10-00-00", 1},
                      FolderOrderCase{"x", "d/room 2020-01-01_10-00-00", 1}));

class Stream : public ::testing::Test {
protected:
    void SetUp() override {
        svtest::SpawnRoom();
        cl = svtest::ActiveClient0();
    }
    void TearDown() override {
        memset(cl, 0, sizeof(*cl));
        SV_Shutdown("test over");
    }

    // A client message after the netchan header: serverId, acknowledgements, then body.
    msg_s Message(int serverId, int ack, int relAck, const std::vector<int> &bytes) {
        MSG_Init(&msg, buf, sizeof(buf));
        MSG_Bitstream(&msg);
        MSG_WriteLong(&msg, serverId);
        MSG_WriteLong(&msg, ack);
        MSG_WriteLong(&msg, relAck);
        for (int b : bytes) MSG_WriteByte(&msg, b);
        MSG_BeginReading(&msg);
        return msg;
    }

    client_s *cl = nullptr;
    byte buf[4096];
    msg_s msg;
};

// Acknowledgements outside the window of commands really sent are illegible:
// ahead of the sequence, far behind it, or negative (which, used as a ring
// index with a signed remainder, read before the ring).
struct AckCase {
    int relAck;
    int expected;
};
class ReliableAck : public Stream, public ::testing::WithParamInterface<AckCase> {};

TEST_P(ReliableAck, IsBoundedToTheSentWindow) {
    msg_s m = Message(sv.serverId, 39, GetParam().relAck, {CLIENTOP_EOF});
    SV_ExecuteClientMessage(cl, &m);
    EXPECT_EQ(cl->reliableAcknowledge, GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, ReliableAck,
                         ::testing::Values(AckCase{195, 195}, AckCase{200, 200}, AckCase{72, 72},
                                           AckCase{201, 200}, AckCase{71, 200}, AckCase{-5, 200},
                                           AckCase{INT_MIN, 200}, AckCase{INT_MAX, 200}));

// The opening words that the netchan reads for the unscrambling key serve the
// message too while none of their bits lies in a byte the unscrambling
// changes; words that reach into those bytes are read again from the
// unscrambled message. Either way the message runs as it runs when its words
// are read after the unscrambling.
TEST_F(Stream, ClientHeaderReadOnceRunsAsReadAfterTheUnscrambling) {
    // words of the bytes of the two longest codes: long enough for the third
    // word to reach into the scrambled bytes, and keys that change them
    const huffFixedCode_s *code = Huff_FixedCode();
    int longest = 0, next = 1;
    for (int b = 0; b < 256; b++) {
        if (code->encodeLen[b] > code->encodeLen[longest]) {
            next = longest;
            longest = b;
        } else if (b != longest && code->encodeLen[b] > code->encodeLen[next]) {
            next = b;
        }
    }
    const int wordA = (int)((uint32_t)longest * 0x01010101u), wordB = (int)((uint32_t)next * 0x01010101u);
    struct Case {
        int serverId, ack, relAck;
    };
    const Case cases[] = {{sv.serverId, 39, 195}, {wordA, wordB, wordA}, {wordB, wordA, 195},
                          {sv.serverId, wordB, wordA}};
    cl->netchan.side = NETSRC_SERVER;
    const auto saved = std::make_unique<client_s>(*cl);  // large for the stack
    bool sawCurrent = false, sawStale = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ack);
        // the packet as the client sends it
        byte packet[256];
        msg_s out;
        MSG_InitOOB(&out, packet, sizeof(packet));
        MSG_WriteLong(&out, saved->netchan.inSequence + 1);
        MSG_WriteShort(&out, saved->netchan.kport);
        MSG_Bitstream(&out);
        MSG_WriteLong(&out, c.serverId);
        MSG_WriteLong(&out, c.ack);
        MSG_WriteLong(&out, c.relAck);
        MSG_WriteByte(&out, CLIENTOP_MOVENODELTA);
        MSG_WriteByte(&out, 1);
        const usercmd_s from{};
        usercmd_s move{};
        move.cmdTime = 777;
        MSG_WriteDeltaUsercmdKey(&out, SV_UsercmdKey(sv.checksumFeed, c.ack, SV_AcknowledgedCommand(cl, c.relAck)),
                                 &from, &move);
        MSG_WriteByte(&out, CLIENTOP_EOF);
        SV_ScrambleBytes(packet, 6 + SV_SCRAMBLE_CLIENT_HEADER, out.usedBytes,
                         saved->challenge ^ c.serverId ^ c.ack, SV_AcknowledgedCommand(cl, c.relAck));

        struct Outcome {
            int messageAcknowledge, reliableAcknowledge, cmdTime, bitPos;
        };
        const auto run = [&](bool readOnce) {
            *cl = *saved;
            byte copy[sizeof(packet)];
            memcpy(copy, packet, sizeof(copy));
            msg_s in;
            MSG_InitOOB(&in, copy, sizeof(copy));
            in.usedBytes = out.usedBytes;
            svClientHeader_s header;
            MSG_BeginReadingOOB(&in);
            const int sequence = MSG_ReadLong(&in);
            MSG_ReadShort(&in);  // kport
            EXPECT_TRUE(SV_Netchan_Process(cl, &in, sequence, &header));
            (header.current ? sawCurrent : sawStale) = true;
            if (header.current) {  // the words as the unscrambled message has them
                msg_s again = in;
                svClientHeader_s fresh;
                SV_ReadClientHeader(&again, &fresh);
                EXPECT_EQ(header.serverId, fresh.serverId);
                EXPECT_EQ(header.messageAcknowledge, fresh.messageAcknowledge);
                EXPECT_EQ(header.reliableAcknowledge, fresh.reliableAcknowledge);
                EXPECT_EQ(header.bitPos, fresh.bitPos);
                EXPECT_EQ(header.readPos, fresh.readPos);
            }
            if (readOnce)
                SV_ExecuteClientMessageWithHeader(cl, &in, &header);
            else
                SV_ExecuteClientMessage(cl, &in);
            return Outcome{cl->messageAcknowledge, cl->reliableAcknowledge, cl->lastUsercmd.cmdTime, in.bitPos};
        };
        const Outcome once = run(true), twice = run(false);
        EXPECT_EQ(once.messageAcknowledge, twice.messageAcknowledge);
        EXPECT_EQ(once.reliableAcknowledge, twice.reliableAcknowledge);
        EXPECT_EQ(once.cmdTime, twice.cmdTime);
        EXPECT_EQ(once.bitPos, twice.bitPos);
        if (c.serverId == sv.serverId && c.relAck == 195) {
            EXPECT_EQ(once.cmdTime, 777);  // the message ran
        }
    }
    *cl = *saved;
    EXPECT_TRUE(sawCurrent);
    EXPECT_TRUE(sawStale);
}

TEST_F(Stream, AcknowledgedCommandOfANegativeNumberStaysInTheRing) {
    for (int v : {-1, -128, -129, INT_MIN, INT_MAX}) {
        const char *s = SV_AcknowledgedCommand(cl, v);
        ASSERT_GE(s, cl->reliableCommands[0]) << v;
        ASSERT_LE(s, cl->reliableCommands[MAX_RELIABLE_COMMANDS - 1]) << v;
    }
}

TEST_F(Stream, MoveBlockOf33CommandsRunsNothing) {
    cl->lastUsercmd.cmdTime = 0;
    msg_s m = Message(sv.serverId, 39, 195, {CLIENTOP_MOVE, 33});
    SV_ExecuteClientMessage(cl, &m);
    EXPECT_EQ(cl->lastUsercmd.cmdTime, 0);
}

TEST_F(Stream, MessageAcknowledgeAheadOfTheSequenceIsNoDeltaBase) {
    msg_s m = Message(sv.serverId, 1000, 195, {CLIENTOP_MOVE, 0});
    SV_ExecuteClientMessage(cl, &m);
    EXPECT_EQ(cl->deltaMessage, 1000);
    for (const clientSnapshot_s &f : cl->frames) EXPECT_NE(f.messageAcked, svs.time);
}

// rateMsec = (min(length, 1500) + 48) * 1000 / rate
struct RateCase {
    int rate, length, due;
    bool delayed;
};
class Pacing : public Stream, public ::testing::WithParamInterface<RateCase> {};
TEST_P(Pacing, NextMessageFollowsRateAndSnapshotRate) {
    Cvar_Set("sv_maxRate", "0");
    Cvar_Set("sv_lanForceRate", "0");
    cl->rate = GetParam().rate;
    cl->snapshotMsec = 50;
    cl->netchan.peer.type = ADDRTYPE_IP;
    cl->netchan.peer.ip[0] = 203;  // not a LAN address; nothing is listening
    std::vector<byte> data(GetParam().length + 8, 0);
    msg_s m;
    MSG_InitOOB(&m, data.data(), (int)data.size());  // raw bytes: the length is exact
    m.usedBytes = GetParam().length - 1;             // the end marker makes it whole
    const int before = svs.time;
    SV_SendMessageToClient(&m, cl);
    EXPECT_EQ(cl->nextSnapshotTime - before, GetParam().due);
    EXPECT_EQ(cl->rateDelayed != 0, GetParam().delayed);
}
INSTANTIATE_TEST_SUITE_P(Cases, Pacing,
                         ::testing::Values(RateCase{3000, 1400, 482, true}, RateCase{90000, 1400, 50, false}));

TEST_F(Stream, StoppedDemoEndsWithTwoMinusOneWords) {
    char name[] = "stream_test_demo";
    SV_RecordDemo(cl, name);
    ASSERT_TRUE(cl->demo.demorecording);
    SV_SendClientSnapshot(cl);
    SV_StopRecordDemo(cl);
    EXPECT_FALSE(cl->demo.demorecording);

    std::ifstream in(cmtest::BaseDir() + "/base/demos/stream_test_demo.dm_26", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 24u);
    int32_t tail[2];
    memcpy(tail, bytes.data() + bytes.size() - 8, 8);
    EXPECT_EQ(tail[0], -1);
    EXPECT_EQ(tail[1], -1);
    // first record: the gamestate, numbered one before the next message
    int32_t head[2];
    memcpy(head, bytes.data(), 8);
    EXPECT_EQ(head[0], 40 - 1);
    EXPECT_GT(head[1], 0);
}

// A recorded bot acknowledges nothing: its demo starts with a full snapshot,
// each later one deltas against the one before, and it plays back whole.
TEST_F(Stream, RecordedBotDemoDeltasAgainstItsPreviousSnapshotAndPlaysBack) {
    cl->netchan.peer.type = ADDRTYPE_BOT;
    char name[] = "stream_bot_demo";
    SV_RecordDemo(cl, name);
    ASSERT_TRUE(cl->demo.demorecording);
    ASSERT_TRUE(cl->demo.isBot);
    const int first = cl->netchan.outSequence;
    for (int i = 0; i < 5; i++) {
        if (i == 2) SV_AddServerCommand(cl, "print \"to the bot\n\"");
        SV_SendClientSnapshot(cl);
    }
    EXPECT_EQ(cl->netchan.outSequence, first + 5);  // counted though nothing is sent
    SV_StopRecordDemo(cl);

    corvane_test::TestClient viewer;
    const corvane_test::DemoPlayback demo =
        viewer.PlayDemo(cmtest::BaseDir() + "/base/demos/stream_bot_demo.dm_26");
    EXPECT_EQ(demo.error, "");
    EXPECT_TRUE(demo.ended);
    EXPECT_EQ(viewer.snapshotsUndecodable, 0);
    EXPECT_EQ(viewer.clientNum, 0);
    ASSERT_EQ(demo.snapshots.size(), 5u);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(demo.snapshots[i].messageNum, first + i);
        EXPECT_EQ(demo.snapshots[i].deltaNum, i ? 1 : 0) << i;
    }
    EXPECT_EQ(std::count(viewer.serverCommands.begin(), viewer.serverCommands.end(), "print \"to the bot\n\""), 1);
}

// A full disk ends the recording with a warning; the client's stream goes on.
TEST_F(Stream, DemoWriteThatFailsStopsTheRecording) {
    const std::string dir = cmtest::BaseDir() + "/base/demos";
    std::filesystem::create_directories(dir);
    std::filesystem::remove(dir + "/stream_full_demo.dm_26");
    std::filesystem::create_symlink("/dev/full", dir + "/stream_full_demo.dm_26");
    char name[] = "stream_full_demo";
    SV_RecordDemo(cl, name);
    ASSERT_TRUE(cl->demo.demorecording);
    const int first = cl->netchan.outSequence;
    for (int i = 0; i < 5000 && cl->demo.demorecording; i++) SV_SendClientSnapshot(cl);
    EXPECT_FALSE(cl->demo.demorecording);
    EXPECT_EQ(cl->demo.demofile, 0);
    const int sent = cl->netchan.outSequence;
    EXPECT_GT(sent, first);
    SV_SendClientSnapshot(cl);
    EXPECT_EQ(cl->netchan.outSequence, sent + 1);
    std::filesystem::remove(dir + "/stream_full_demo.dm_26");
}

// A demo opening with a gamestate cut short would play back as if whole.
TEST_F(Stream, DemoWhoseGamestateOverflowsIsNotRecorded) {
    const std::string big(6000, 'x');
    char *saved[12];
    for (int i = 0; i < 12; i++) {
        saved[i] = sv.configstrings[100 + i];
        sv.configstrings[100 + i] = CopyString(big.c_str());
    }
    char name[] = "stream_overflow_demo";
    SV_RecordDemo(cl, name);
    EXPECT_FALSE(cl->demo.demorecording);
    EXPECT_EQ(cl->demo.demofile, 0);
    std::ifstream in(cmtest::BaseDir() + "/base/demos/stream_overflow_demo.dm_26", std::ios::binary);
    EXPECT_FALSE(in.good()) << "a demo file was left";
    for (int i = 0; i < 12; i++) {
        Z_Free(sv.configstrings[100 + i]);
        sv.configstrings[100 + i] = saved[i];
    }
}

TEST_F(Stream, GamestateThatOverflowsIsNotSentAndDropsTheClient) {
    cl->state = CS_CONNECTED;
    const std::string big(6000, 'x');
    char *saved[12];
    for (int i = 0; i < 12; i++) {
        saved[i] = sv.configstrings[100 + i];
        sv.configstrings[100 + i] = CopyString(big.c_str());
    }
    const int before = cl->netchan.outSequence;
    SV_SendClientGameState(cl);
    EXPECT_EQ(cl->state, CS_ZOMBIE);
    for (const clientSnapshot_s &f : cl->frames) EXPECT_LT(f.messageSize, 1000);  // no 49 KB message went out
    EXPECT_LE(cl->netchan.outSequence - before, 1);  // at most the drop's own final message
    for (int i = 0; i < 12; i++) {
        Z_Free(sv.configstrings[100 + i]);
        sv.configstrings[100 + i] = saved[i];
    }
}

}  // namespace
