// Message buffers: bit placement, typed readers and writers, strings, the
// limits at both ends of the buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/common.h"
#include "network/huffman.h"
#include "network/msg.h"

namespace {

// Expected stream built by hand from the fixed code tables.
struct BitSink {
    // Raw adds a zero byte whenever pos reaches a byte boundary, so the vector holds just the
    // bytes that the stream has touched.
    std::vector<byte> bytes;
    int pos = 0;
    // Appends the low n bits of v, lowest bit first. n may be at most 32, the width of v.
    void Raw(uint32_t v, int n) {
        for (int i = 0; i < n; i++) {
            if ((pos & 7) == 0) bytes.push_back(0);
            bytes[pos >> 3] |= ((v >> i) & 1) << (pos & 7);
            pos++;
        }
    }
    // encodeBits keeps the root step in its lowest bit, so a code can go through Raw like a plain
    // number.
    void Code(int b) { Raw(Huff_FixedCode()->encodeBits[b], Huff_FixedCode()->encodeLen[b]); }
};

// A message over its own buffer. The buffer is filled with 0xEE, so a writer that relied on
// cleared memory would leave wrong bits behind. m works on the memory of buf, which must not be
// resized while m is in use.
struct Msg {
    std::vector<byte> buf;
    msg_s m;
    explicit Msg(int size, bool oob = false) : buf(size, 0xEE) {
        if (oob) MSG_InitOOB(&m, buf.data(), size);
        else MSG_Init(&m, buf.data(), size);
    }
};

TEST(MsgBits, ThreeBitValueIsRaw) {
    Msg w(16);
    MSG_WriteBits(&w.m, 5, 3);
    // 5 is 101 in binary and fills bits 0 to 2; the rest of the old 0xEE must be gone.
    EXPECT_EQ(w.buf[0], 0x05);
    EXPECT_EQ(w.m.usedBytes, 1);
    EXPECT_EQ(w.m.bitPos, 3);
}

TEST(MsgBits, WholeBytesGoThroughTheFixedCode) {
    Msg w(16);
    // Nine bits are one more than a whole byte. The odd low bit goes first and raw, then the
    // remaining 0xFF goes as a code.
    MSG_WriteBits(&w.m, 0x1FF, 9);
    MSG_WriteBits(&w.m, 0xBEEF, 16);
    BitSink e;
    e.Raw(1, 1);
    e.Code(0xFF);
    e.Code(0xEF);  // low byte first
    e.Code(0xBE);
    ASSERT_EQ(w.m.bitPos, e.pos);
    // A byte is counted as used as soon as the position reaches it, so a write that ends on a byte
    // boundary counts one byte more than it filled.
    EXPECT_EQ(w.m.usedBytes, (e.pos >> 3) + 1);
    for (size_t i = 0; i < e.bytes.size(); i++) EXPECT_EQ(w.buf[i], e.bytes[i]) << i;
}

TEST(MsgBits, NegativeWidthSignExtends) {
    Msg w(16);
    MSG_WriteBits(&w.m, 0x2D4, 10);
    MSG_BeginReading(&w.m);
    w.m.usedBytes = 16;
    // 0x2D4 is 724 and has bit 9, the sign bit of a 10-bit number, set: 724 - 1024 = -300.
    EXPECT_EQ(MSG_ReadBits(&w.m, -10), -300);
}

// A negative bits value asks for a signed number of that width; expect is what the bit-packed
// reader must return.
struct BitsCase {
    int value;
    int bits;
    int expect;
};

TEST(MsgBits, RoundTripTable) {
    // In the last case bit 30 is the sign bit of a 31-bit number, so 0x40000000 reads back as
    // 0x40000000 - 0x80000000 = -0x40000000.
    const BitsCase cases[] = {
        {1, 1, 1},          {0, 1, 0},           {0x7F, 7, 0x7F},      {0xAB, 8, 0xAB},
        {-1, -8, -1},       {-128, -8, -128},    {127, -8, 127},       {0x12345, 17, 0x12345},
        {-70000, -19, -70000}, {0x7FFFFFFF, 32, 0x7FFFFFFF}, {-1, 32, -1},
        {static_cast<int>(0x80000000), 32, static_cast<int>(0x80000000)},
        {0xFFFF, 16, 0xFFFF}, {0x1FFFF, 16, 0xFFFF},  // masked to the width
        {-5, -31, -5},      {0x40000000, -31, -0x40000000},
    };
    for (bool oob : {false, true}) {
        Msg w(256, oob);
        int n = 0;
        for (const auto &c : cases) {
            int bits = std::abs(c.bits);
            // Raw mode takes only widths of 8, 16 and 32 bits. The reading loop must skip the same
            // cases, or it would read values that belong to others.
            if (oob && bits != 8 && bits != 16 && bits != 32) continue;
            MSG_WriteBits(&w.m, c.value, c.bits);
            n++;
        }
        ASSERT_FALSE(w.m.overflowed);
        if (oob) MSG_BeginReadingOOB(&w.m);
        else MSG_BeginReading(&w.m);
        for (const auto &c : cases) {
            int bits = std::abs(c.bits);
            if (oob && bits != 8 && bits != 16 && bits != 32) continue;
            int expect = c.expect;
            // 0xFFFF written in 16 raw bits is therefore expected as -1, while the bit-packed
            // reader gives 65535.
            if (oob && bits == 16) expect = static_cast<int16_t>(expect);  // raw 16 reads signed
            if (oob && c.bits == -8) expect = static_cast<int8_t>(c.value);
            EXPECT_EQ(MSG_ReadBits(&w.m, c.bits), expect) << c.value << " in " << c.bits << (oob ? " oob" : "");
        }
        EXPECT_LE(w.m.readPos, w.m.usedBytes);
    }
}

TEST(MsgBits, RawModeIsLittleEndianAndAdvancesBitPos) {
    Msg w(16, true);
    MSG_WriteLong(&w.m, 0x11223344);
    MSG_WriteShort(&w.m, 0x5566);
    const byte expect[] = {0x44, 0x33, 0x22, 0x11, 0x66, 0x55};
    EXPECT_EQ(memcmp(w.buf.data(), expect, 6), 0);
    EXPECT_EQ(w.m.usedBytes, 6);
    // Raw writes move the bit position too, 6 * 8 = 48, and this is what lets the bit-packed write
    // below carry on in byte 6.
    EXPECT_EQ(w.m.bitPos, 48);
    // switching to bit-packed continues at the next whole byte
    MSG_Bitstream(&w.m);
    MSG_WriteBits(&w.m, 1, 1);
    EXPECT_EQ(w.buf[6], 0x01);
    EXPECT_EQ(w.m.usedBytes, 7);
}

// The stream holds no type marks, so the reads have to follow in exactly the order of the writes.
TEST(MsgTyped, WritersAndReadersRoundTrip) {
    Msg w(512);
    MSG_WriteChar(&w.m, -5);
    MSG_WriteByte(&w.m, 200);
    MSG_WriteShort(&w.m, -12345);
    MSG_WriteLong(&w.m, -123456789);
    MSG_WriteFloat(&w.m, 3.25f);
    MSG_WriteFloat(&w.m, -0.0f);
    MSG_WriteAngle16(&w.m, 90.0f);
    MSG_WriteAngle16(&w.m, -45.0f);
    const byte blob[] = {0, 1, 0xFF, 0x80, 7};
    MSG_WriteData(&w.m, blob, sizeof(blob));
    MSG_WriteString(&w.m, "hello");
    MSG_WriteBigString(&w.m, "big");
    // A null string goes out as an empty one, so the reader still finds a text at this place.
    MSG_WriteString(&w.m, nullptr);
    // One written string, fetched below by two line reads: the first stops at the newline and
    // consumes it.
    MSG_WriteString(&w.m, "line one\nline two");
    ASSERT_FALSE(w.m.overflowed);

    MSG_BeginReading(&w.m);
    EXPECT_EQ(MSG_ReadChar(&w.m), -5);
    EXPECT_EQ(MSG_ReadByte(&w.m), 200);
    EXPECT_EQ(MSG_ReadShort(&w.m), -12345);
    EXPECT_EQ(MSG_ReadLong(&w.m), -123456789);
    EXPECT_EQ(MSG_ReadFloat(&w.m), 3.25f);
    // -0.0f compares equal to 0.0f, so only the sign bit shows that the exact bits came through.
    float nz = MSG_ReadFloat(&w.m);
    EXPECT_TRUE(nz == 0.0f && std::signbit(nz));
    EXPECT_FLOAT_EQ(MSG_ReadAngle16(&w.m), 90.0f);
    EXPECT_FLOAT_EQ(MSG_ReadAngle16(&w.m), -45.0f);
    byte got[5];
    // The return value is the last byte read, here the 7 at the end of blob.
    EXPECT_EQ(MSG_ReadData(&w.m, got, 5), 7);
    EXPECT_EQ(memcmp(got, blob, 5), 0);
    EXPECT_STREQ(MSG_ReadString(&w.m), "hello");
    EXPECT_STREQ(MSG_ReadBigString(&w.m), "big");
    EXPECT_STREQ(MSG_ReadString(&w.m), "");
    EXPECT_STREQ(MSG_ReadStringLine(&w.m), "line one");
    EXPECT_STREQ(MSG_ReadStringLine(&w.m), "line two");
}

TEST(MsgTyped, AnglesTruncateInSinglePrecision) {
    // The scaled angle is cut towards zero and then masked. 1.4 degrees is 0.99 of a 256th turn
    // and gives 0. -1 degree is -182.04 in 16-bit units, cut to -182, which masks to 65536 - 182 =
    // 65354.
    struct {
        float deg;
        int byte8;
        int short16;
    } cases[] = {
        {0.0f, 0, 0},         {90.0f, 64, 16384},       {359.0f, 255, 65353},
        {-1.0f, 0, 65354},   {360.0f, 0, 0},           {1.40625f, 1, 256},
        {1.4f, 0, 254},       {-90.0f, 192, 0xC000},
    };
    for (const auto &c : cases) {
        // Raw mode puts the values down as plain bytes: byte 0 is the 8-bit angle, bytes 1 and 2
        // are the 16-bit one, low byte first.
        Msg w(16, true);
        MSG_WriteAngle(&w.m, c.deg);
        MSG_WriteAngle16(&w.m, c.deg);
        EXPECT_EQ(w.buf[0], c.byte8) << c.deg;
        EXPECT_EQ(w.buf[1] | (w.buf[2] << 8), c.short16) << c.deg;
    }
}

// MSG_ReadData has its own decoding loop; it must give what byte-by-byte
// reads give, up to and past the end of the data and of the buffer.
TEST(MsgTyped, ReadDataMatchesByteReads) {
    std::mt19937 rng(21);
    for (int round = 0; round < 200; round++) {
        const int size = 1 + static_cast<int>(rng() % 64);
        std::vector<byte> buf(size);
        msg_s w;
        MSG_Init(&w, buf.data(), size);
        while (!w.overflowed) MSG_WriteByte(&w, static_cast<int>(rng() % 7 ? rng() % 8 : rng()));
        // The three values are drawn independently, so a read may start in the middle of a code,
        // begin behind the data, or run past both the data and the buffer.
        const int used = static_cast<int>(rng() % (size + 1));
        const int start = static_cast<int>(rng() % 9);
        const int count = static_cast<int>(rng() % 80);

        // Both copies read the same bytes but keep their own positions.
        msg_s a = w, b = w;
        a.usedBytes = b.usedBytes = used;
        MSG_BeginReading(&a);
        MSG_BeginReading(&b);
        a.bitPos = b.bitPos = start;
        // The extra element at the end keeps its 0x11 unless a reader stores more than count
        // bytes.
        std::vector<byte> viaData(count + 1, 0x11), viaBytes(count + 1, 0x11);
        int last = MSG_ReadData(&a, viaData.data(), count);
        int lastByte = 0;
        // Past the end MSG_ReadByte gives -1, which is stored as 0xFF. lastByte keeps the full
        // int, so MSG_ReadData must return -1 there too and not 255.
        for (int i = 0; i < count; i++) viaBytes[i] = static_cast<byte>(lastByte = MSG_ReadByte(&b));
        ASSERT_EQ(viaData, viaBytes) << round;
        ASSERT_EQ(a.bitPos, b.bitPos);
        ASSERT_EQ(a.readPos, b.readPos);
        if (count) {
            ASSERT_EQ(last, lastByte);
        }
    }
}

TEST(MsgTyped, WriteDataMatchesByteWrites) {
    std::mt19937 rng(22);
    for (int round = 0; round < 200; round++) {
        const int size = 4 + static_cast<int>(rng() % 40);
        // Up to 59 bytes go into a buffer of 4 to 43, so in many rounds the message overflows in
        // the middle of the data.
        std::vector<byte> src(rng() % 60);
        for (auto &x : src) x = static_cast<byte>(rng());
        std::vector<byte> ba(size, 0), bb(size, 0);
        msg_s a, b;
        MSG_Init(&a, ba.data(), size);
        MSG_Init(&b, bb.data(), size);
        const int lead = static_cast<int>(rng() % 8);
        // A lead of 0 becomes 1, so the data starts 1 to 7 bits into a byte and never on a
        // boundary.
        MSG_WriteBits(&a, 0x55, lead ? lead : 1);
        MSG_WriteBits(&b, 0x55, lead ? lead : 1);
        MSG_WriteData(&a, src.data(), static_cast<int>(src.size()));
        for (byte x : src) MSG_WriteByte(&b, x);
        // Compares the whole buffers, including the part behind the message, which both calls must
        // leave alone in the same way.
        ASSERT_EQ(ba, bb) << round;
        ASSERT_EQ(a.bitPos, b.bitPos);
        ASSERT_EQ(a.usedBytes, b.usedBytes);
        ASSERT_EQ(a.overflowed, b.overflowed);
    }
}

TEST(MsgDelta, SingleValueDeltasRoundTrip) {
    Msg w(256);
    // Each kind of delta is written twice, first with an unchanged value and then with a changed
    // one.
    MSG_WriteDelta(&w.m, 5, 5, 16);
    MSG_WriteDelta(&w.m, 5, 700, 16);
    MSG_WriteDeltaFloat(&w.m, 1.5f, 1.5f);
    MSG_WriteDeltaFloat(&w.m, 1.5f, -2.25f);
    MSG_WriteDeltaKey(&w.m, 0x3C3C, 9, 9, 12);
    MSG_WriteDeltaKey(&w.m, 0x3C3C, 9, 0x123, 12);
    MSG_WriteDeltaKeyFloat(&w.m, 0x11223344, 2.0f, 2.0f);
    MSG_WriteDeltaKeyFloat(&w.m, 0x11223344, 2.0f, 8.5f);
    const int bitsWritten = w.m.bitPos;
    MSG_BeginReading(&w.m);
    // The reader has to pass the same old value as the writer, as an unchanged delta carries no
    // value and returns the old one.
    EXPECT_EQ(MSG_ReadDelta(&w.m, 5, 16), 5);
    EXPECT_EQ(MSG_ReadDelta(&w.m, 5, 16), 700);
    EXPECT_EQ(MSG_ReadDeltaFloat(&w.m, 1.5f), 1.5f);
    EXPECT_EQ(MSG_ReadDeltaFloat(&w.m, 1.5f), -2.25f);
    EXPECT_EQ(MSG_ReadDeltaKey(&w.m, 0x3C3C, 9, 12), 9);
    EXPECT_EQ(MSG_ReadDeltaKey(&w.m, 0x3C3C, 9, 12), 0x123);
    EXPECT_EQ(MSG_ReadDeltaKeyFloat(&w.m, 0x11223344, 2.0f), 2.0f);
    EXPECT_EQ(MSG_ReadDeltaKeyFloat(&w.m, 0x11223344, 2.0f), 8.5f);
    // The readers must consume exactly the bits written; a flag or value of another width would
    // shift whatever follows.
    EXPECT_EQ(w.m.bitPos, bitsWritten);
}

// Runs f, which must raise a drop error, and returns the error's text.
template <class F>
std::string DropError(F f) {
    try {
        f();
    } catch (int code) {
        EXPECT_EQ(code, ERROR_DROP);
        // Clears the error state by hand, so the next expected error does not find this one still
        // pending.
        comState.errorEntered = 0;
        return comState.errorMessage;
    }
    // Reached only when f returned without throwing.
    ADD_FAILURE() << "no error";
    return "";
}

// (At most three: a burst of four drop errors is fatal.)
TEST(MsgErrors, BadWidthsAreDropErrors) {
    Msg bits(64), oob(64, true), oobIn(64, true);
    // The message claims 64 bytes of data, so the refused read below is due to its width and not
    // to an empty message.
    oobIn.m.usedBytes = 64;
    EXPECT_EQ(DropError([&] { MSG_WriteBits(&bits.m, 1, 33); }), "MSG_WriteBits: bad bits 33");
    // The values differ, so a changed flag of one bit comes first. Raw mode refuses that width,
    // which is why the text names 1 bit and not 8.
    EXPECT_EQ(DropError([&] { MSG_WriteDelta(&oob.m, 1, 2, 8); }), "can't write 1 bits\n");
    EXPECT_EQ(DropError([&] { MSG_ReadBits(&oobIn.m, 12); }), "can't read 12 bits\n");
}

TEST(MsgStrings, PercentReadsAsDot) {
    Msg w(64);
    MSG_WriteString(&w.m, "%d and %s");
    MSG_BeginReading(&w.m);
    // Each '%' comes back as '.', so the text that was read holds no format directives.
    EXPECT_STREQ(MSG_ReadString(&w.m), ".d and .s");
}

struct StringLimitCase {
    size_t length;
    bool big;
    bool refused;
};

TEST(MsgStrings, LengthLimits) {
    // The limits of 1024 and 8192 include the closing zero, so 1023 and 8191 characters are the
    // longest texts that pass.
    const StringLimitCase cases[] = {
        {1023, false, false}, {1024, false, true}, {8191, true, false}, {8192, true, true},
    };
    for (const auto &c : cases) {
        // Even 8192 codes of 11 bits need only 11264 bytes, so it is the length limit and not the
        // buffer that refuses a string.
        Msg w(20000);
        std::string s(c.length, 'x');
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        if (c.big) MSG_WriteBigString(&w.m, s.c_str());
        else MSG_WriteString(&w.m, s.c_str());
        // Ends both captures and joins them, so the check does not depend on which stream the
        // message went to.
        std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        MSG_BeginReading(&w.m);
        std::string back = c.big ? MSG_ReadBigString(&w.m) : MSG_ReadString(&w.m);
        if (c.refused) {
            // A refused string is sent as an empty one, which keeps the reader in step with the
            // writer.
            EXPECT_EQ(back, "");
            EXPECT_NE(out.find(c.big ? "MSG_WriteString: BIG_INFO_STRING" : "MSG_WriteString: MAX_STRING_CHARS"),
                      std::string::npos);
        } else {
            EXPECT_EQ(back, s);
        }
    }
}

TEST(MsgStrings, ReaderKeepsOneCharacterLessThanItsBuffer) {
    // a peer may send a longer text than any writer would
    Msg w(4096);
    std::string s(2000, 'y');
    // Sends the text and its closing zero as plain data, which goes round the length limit of
    // MSG_WriteString.
    MSG_WriteData(&w.m, s.c_str(), static_cast<int>(s.size() + 1));
    MSG_BeginReading(&w.m);
    std::string back = MSG_ReadString(&w.m);
    EXPECT_EQ(back.size(), 1023u);
    // it read 1024 bytes: the next text starts behind them
    EXPECT_EQ(std::string(MSG_ReadString(&w.m)).size(), 2000u - 1024u);
}

TEST(MsgLimits, ThreeFreeBytesRefuseEveryWrite) {
    Msg w(8);
    // 8 - 5 leaves three bytes free. A write needs four, even if it is only one bit wide.
    w.m.usedBytes = 5;
    w.m.bitPos = 40;
    std::vector<byte> before = w.buf;
    MSG_WriteBits(&w.m, 1, 1);
    MSG_WriteByte(&w.m, 0);
    MSG_WriteString(&w.m, "x");
    EXPECT_TRUE(w.m.overflowed);
    EXPECT_EQ(w.m.usedBytes, 5);
    EXPECT_EQ(w.m.bitPos, 40);
    EXPECT_EQ(w.buf, before);
}

// Regression: a bit-packed 32-bit write of four long codes takes up to 44
// bits; with exactly 4 bytes free it must not touch a byte at maxsize.
TEST(MsgLimits, LongWriteNeverPassesMaxsize) {
    // the byte value with the longest code
    int longest = 0;
    for (int b = 0; b < 256; b++)
        if (Huff_FixedCode()->encodeLen[b] > Huff_FixedCode()->encodeLen[longest]) longest = b;
    // Repeats the byte in all four places, so 0x41 would become 0x41414141. The product is formed
    // unsigned because it may not fit an int.
    const int value = static_cast<int>(static_cast<uint32_t>(longest) * 0x01010101u);
    for (int size = 5; size < 24; size++) {
        for (int start = 0; start + 4 <= size; start++) {
            // the bits before the start are ours (zero); the guard bytes are not
            std::vector<byte> buf(size + 8, 0xEE);
            std::fill(buf.begin(), buf.begin() + size, 0);
            msg_s m;
            MSG_Init(&m, buf.data(), size);
            // Starts at the last bit of a byte, the worst offset: 7 + 44 = 51 bits reach into the
            // seventh byte counted from start.
            m.bitPos = start * 8 + 7;
            m.usedBytes = start + 1;
            MSG_WriteBits(&m, value, 32);
            for (int i = size; i < size + 8; i++) ASSERT_EQ(buf[i], 0xEE) << size << "/" << start;
            ASSERT_LE(m.usedBytes, size);
            // The write may be refused or may fit, but one that reports no overflow must read back
            // whole.
            if (!m.overflowed) {
                MSG_BeginReading(&m);
                // Reading begins at the front of the message, so the position is set back to where
                // the value was written.
                m.bitPos = start * 8 + 7;
                ASSERT_EQ(MSG_ReadBits(&m, 32), value);
            }
        }
    }
}

TEST(MsgLimits, FillingUntilOverflowKeepsEveryWrittenValue) {
    Msg w(100);
    int n = 0;
    while (!w.m.overflowed) {
        MSG_WriteLong(&w.m, n * 7919);
        // Counts only the writes that fitted; the one that raised the overflow is not read back.
        if (!w.m.overflowed) n++;
    }
    EXPECT_LE(w.m.usedBytes, 100);
    MSG_BeginReading(&w.m);
    // The refused write must not have damaged any value before it.
    for (int i = 0; i < n; i++) ASSERT_EQ(MSG_ReadLong(&w.m), i * 7919);
}

TEST(MsgLimits, ReadersPastTheEndGiveTheirEndValues) {
    Msg w(32);
    MSG_WriteByte(&w.m, 9);
    MSG_BeginReading(&w.m);
    EXPECT_EQ(MSG_ReadByte(&w.m), 9);
    EXPECT_EQ(MSG_ReadByte(&w.m), -1);
    EXPECT_EQ(MSG_ReadChar(&w.m), -1);
    EXPECT_EQ(MSG_ReadShort(&w.m), -1);
    EXPECT_EQ(MSG_ReadLong(&w.m), -1);
    EXPECT_EQ(MSG_ReadFloat(&w.m), -1.0f);
    // The 16-bit reader gives -1 past the end, and the angle is that value scaled: -1 * 360 /
    // 65536.
    EXPECT_EQ(MSG_ReadAngle16(&w.m), -360.0f / 65536);
    byte got[3];
    EXPECT_EQ(MSG_ReadData(&w.m, got, 3), -1);
    // Each byte past the end is stored as the low 8 bits of -1.
    EXPECT_EQ(got[0], 0xFF);
    // For strings the end of the data acts like the closing zero, so the result is empty and not a
    // text of 0xFF characters.
    EXPECT_STREQ(MSG_ReadString(&w.m), "");
}

// Regression: readers had no end test; a message whose stated size covers its
// whole buffer is read far past it without leaving the buffer.
TEST(MsgLimits, ReadsStayInsideTheBuffer) {
    for (bool oob : {false, true}) {
        // exact-size heap block so the sanitizer sees any overrun
        std::vector<byte> *buf = new std::vector<byte>(7, 0xFF);
        msg_s m;
        if (oob) MSG_InitOOB(&m, buf->data(), 7);
        else MSG_Init(&m, buf->data(), 7);
        // Declares the whole block as data, so the reader's own end test is all that stops it at
        // byte 7.
        m.usedBytes = 7;
        // Asks for 160 bytes from a block of 7, so most of these reads begin behind the end.
        for (int i = 0; i < 40; i++) MSG_ReadLong(&m);
        char *s = MSG_ReadBigString(&m);
        EXPECT_LE(strlen(s), 8191u);
        EXPECT_EQ(MSG_ReadLong(&m), -1);
        delete buf;
    }
}

}  // namespace
