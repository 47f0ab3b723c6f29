// The byte reader and writer: little-endian fields, a sticky failure on every
// way out of the span, and one field list serving both directions.
#include "common/com_bytes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

TEST(ByteReader, ReadsLittleEndianFields) {
    const byte bytes[] = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF,
                          0x00, 0x00, 0x80, 0x3F, 0xFF, 0xFF};
    ByteReader r(bytes, sizeof(bytes));
    EXPECT_EQ(r.U8(), 0x01);
    EXPECT_EQ(r.U16(), 0x1234);
    EXPECT_EQ(r.U32(), 0x12345678u);
    EXPECT_EQ(r.I32(), -2);
    EXPECT_EQ(r.F32(), 1.0f);
    EXPECT_EQ(r.I16(), -1);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.Remaining(), 0);
}

// Once a read passes the end, it and every later read give zeros, nothing
// advances, and the reader stays failed.
TEST(ByteReader, TruncationIsStickyAndReadsZeros) {
    struct Case {
        const char *what;
        int length;     // bytes present, of the eight below
        int readsOk;    // 32-bit reads that succeed before the failure
    } cases[] = {
        {"empty", 0, 0}, {"three bytes", 3, 0}, {"one word", 4, 1}, {"seven bytes", 7, 1}, {"two words", 8, 2},
    };
    const byte bytes[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    for (const Case &c : cases) {
        ByteReader r(bytes, c.length);
        for (int i = 0; i < 3; i++) {
            const uint32_t v = r.U32();
            EXPECT_EQ(v, i < c.readsOk ? (uint32_t)(i + 1) : 0u) << c.what << " read " << i;
            EXPECT_EQ(r.Ok(), i < c.readsOk) << c.what << " read " << i;
        }
        EXPECT_EQ(r.Offset(), 4 * c.readsOk) << c.what;
        EXPECT_EQ(r.U8(), 0) << c.what;  // a smaller read after the failure still fails
        byte out[2] = {9, 9};
        EXPECT_FALSE(r.Bytes(out, 2)) << c.what;
        EXPECT_EQ(out[0] | out[1], 0) << c.what;
        EXPECT_EQ(r.Remaining(), 0) << c.what;
    }
}

TEST(ByteReader, BadSpansAndMovesFail) {
    const byte bytes[4] = {};
    struct Case {
        const char *what;
        bool (*act)(ByteReader &);
        bool ok;
    } cases[] = {
        {"take the whole span", [](ByteReader &r) { return r.Take(4) != nullptr; }, true},
        {"take one past", [](ByteReader &r) { return r.Take(5) != nullptr; }, false},
        {"take a negative length", [](ByteReader &r) { return r.Take(-1) != nullptr; }, false},
        {"skip nothing", [](ByteReader &r) { return r.Skip(0); }, true},
        {"skip past", [](ByteReader &r) { return r.Skip(5); }, false},
        {"seek to the end", [](ByteReader &r) { return r.Seek(4); }, true},
        {"seek past the end", [](ByteReader &r) { return r.Seek(5); }, false},
        {"seek before the start", [](ByteReader &r) { return r.Seek(-1); }, false},
        {"copy a negative length", [](ByteReader &r) { return r.Bytes(nullptr, -4); }, false},
    };
    for (const Case &c : cases) {
        ByteReader r(bytes, sizeof(bytes));
        EXPECT_EQ(c.act(r), c.ok) << c.what;
        EXPECT_EQ(r.Ok(), c.ok) << c.what;
    }
    EXPECT_FALSE(ByteReader(bytes, -1).Ok());
    EXPECT_FALSE(ByteReader(nullptr, 4).Ok());
    EXPECT_TRUE(ByteReader(nullptr, 0).Ok());
}

// Offset and length come from files: a range must lie inside the span
// however their sum wraps, and a bad one leaves its parent untouched.
TEST(ByteReader, RangeInsideOrFailed) {
    const byte bytes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    struct Case {
        int64_t offset, length;
        bool ok;
    } cases[] = {
        {0, 16, true},          {4, 12, true},          {16, 0, true},        {15, 1, true},
        {15, 2, false},         {17, 0, false},         {-1, 4, false},       {4, -1, false},
        {INT_MAX, INT_MAX, false}, {8, INT_MAX, false}, {INT_MAX, 1, false},
        {(int64_t)0xFFFFFFF0u, 0x20, false},  // wraps to 0x10 in 32 bits
        {INT64_MAX, INT64_MAX, false},
    };
    ByteReader parent(bytes, sizeof(bytes));
    for (const Case &c : cases) {
        ByteReader sub = parent.Range(c.offset, c.length);
        EXPECT_EQ(sub.Ok(), c.ok) << c.offset << "+" << c.length;
        if (c.ok) {
            EXPECT_EQ(sub.Length(), (int)c.length);
            if (c.length) {
                EXPECT_EQ(sub.U8(), (int)c.offset);
            }
        }
    }
    EXPECT_TRUE(parent.Ok());
    ByteReader failed(bytes, sizeof(bytes));
    failed.Fail();
    EXPECT_FALSE(failed.Range(0, 1).Ok());  // a failed reader has no parts
}

// A count from a file must fit the bytes that follow before anything is
// sized from it, with no overflow of count * size.
TEST(ByteReader, CountsMustFitWhatFollows) {
    const byte bytes[16] = {};
    struct Case {
        int skip;
        int64_t count;
        int recordSize;
        bool ok;
    } cases[] = {
        {0, 4, 4, true},         {0, 5, 4, false},        {4, 3, 4, true},      {4, 4, 4, false},
        {0, 0, 4, true},         {0, -1, 4, false},       {0, INT_MAX, 4, false},
        {0, 0x40000001, 4, false},  // 4 * count wraps to 4 in 32 bits
        {0, INT64_MAX, 2, false}, {0, 1000, 0, true},      {0, 1, -1, false},
    };
    for (const Case &c : cases) {
        ByteReader r(bytes, sizeof(bytes));
        r.Skip(c.skip);
        EXPECT_EQ(r.CountFits(c.count, c.recordSize), c.ok) << c.count << " x " << c.recordSize;
        EXPECT_EQ(r.Ok(), c.ok);
    }
}

TEST(ByteWriter, WritesLittleEndianAndFailsWhenFull) {
    byte out[9];
    memset(out, 0xAA, sizeof(out));
    ByteWriter w(out, 8);
    w.U16(0x1234);
    w.I16(-2);
    w.F32(1.0f);
    EXPECT_TRUE(w.Ok());
    w.U8(7);  // no room: fails and writes nothing
    EXPECT_FALSE(w.Ok());
    w.U8(7);
    const byte want[9] = {0x34, 0x12, 0xFE, 0xFF, 0x00, 0x00, 0x80, 0x3F, 0xAA};
    EXPECT_EQ(memcmp(out, want, sizeof(want)), 0);
    EXPECT_EQ(w.Offset(), 8);

    ByteWriter partial(out, 3);  // a word that half fits is not written at all
    partial.U32(0x01020304);
    EXPECT_FALSE(partial.Ok());
    EXPECT_EQ(out[0], 0x34);

    ByteWriter negative(out, 8);
    negative.Zeros(-1);
    EXPECT_FALSE(negative.Ok());
}

TEST(ByteWriter, CountingWriterSizesWithoutMemory) {
    ByteWriter count;
    count.U32(1);
    count.Bytes(nullptr, 10);
    count.Zeros(2);
    EXPECT_TRUE(count.Ok());
    EXPECT_TRUE(count.Counting());
    EXPECT_EQ(count.Offset(), 16);
}

namespace {

struct Sample {
    int32_t a;
    uint8_t flag;
    int16_t small;
    float v[3];
    char name[5];
    uint32_t bits;
};

template <typename Io, typename S> void SampleFields(Io &io, S &s) {
    io.Field(s.a);
    io.Field(s.flag);
    io.Field(s.small);
    io.Field(s.v);
    io.FieldBytes(s.name, (int)sizeof(s.name));
    io.FieldZeros(4);
    io.Field(s.bits);
}

}  // namespace

// One field list written once sizes, writes and reads a record; what comes
// back equals what went in, and the bytes are the little-endian layout.
TEST(ByteFields, OneListServesBothDirections) {
    const Sample in = {-5, 0x81, -300, {1.5f, -2.0f, 0.25f}, "abcd", 0xDEADBEEF};
    ByteWriter count;
    SampleFields(count, in);
    ASSERT_EQ(count.Offset(), 4 + 1 + 2 + 12 + 5 + 4 + 4);

    std::vector<byte> buf((size_t)count.Offset());
    ByteWriter w(buf.data(), (int)buf.size());
    SampleFields(w, in);
    ASSERT_TRUE(w.Ok());
    EXPECT_EQ(buf[0], 0xFB);
    EXPECT_EQ(buf[4], 0x81);
    EXPECT_EQ(buf[5], 0xD4);  // -300 = 0xFED4
    EXPECT_EQ(buf[6], 0xFE);
    EXPECT_EQ(buf[24] | buf[25] | buf[26] | buf[27], 0);  // the dropped word is written as zero

    Sample out;
    memset(&out, 0x55, sizeof(out));
    ByteReader r(buf.data(), (int)buf.size());
    SampleFields(r, out);
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.Remaining(), 0);
    EXPECT_EQ(out.a, in.a);
    EXPECT_EQ(out.flag, in.flag);
    EXPECT_EQ(out.small, in.small);
    for (int i = 0; i < 3; i++) EXPECT_EQ(out.v[i], in.v[i]);
    EXPECT_STREQ(out.name, in.name);
    EXPECT_EQ(out.bits, in.bits);

    // Cut anywhere, the read fails and the fields past the cut are zero.
    for (int cut = 0; cut < (int)buf.size(); cut++) {
        ByteReader shortRead(buf.data(), cut);
        Sample s;
        SampleFields(shortRead, s);
        EXPECT_FALSE(shortRead.Ok()) << cut;
        EXPECT_EQ(s.bits, 0u) << cut;
    }
}
