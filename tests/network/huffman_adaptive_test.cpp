// The whole-message adaptive coder: known encodings, round trips, and input
// from a peer that is cut short, oversized or garbage.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "network/huffman.h"
#include "network/msg.h"

namespace {

// A message over an exact-size heap block, so the sanitizer sees any access
// past maxsize.
struct HeapMsg {
    std::unique_ptr<byte[]> buf;
    msg_s m;
    HeapMsg(const std::vector<byte> &content, int maxsize) : buf(new byte[maxsize]) {
        memset(buf.get(), 0, maxsize);
        memcpy(buf.get(), content.data(), content.size());
        MSG_InitOOB(&m, buf.get(), maxsize);
        m.usedBytes = static_cast<int>(content.size());
    }
    std::vector<byte> Used() const { return std::vector<byte>(buf.get(), buf.get() + m.usedBytes); }
};

std::vector<byte> Bytes(const std::string &s) { return std::vector<byte>(s.begin(), s.end()); }

// Hand-derived: the empty tree's NYT code has no bits, so 'A' goes as its 8
// bits most significant first (0x82 in stream order); the second 'A' is then
// the right child of the root (1); 'B' is NYT (0) and its 8 bits.
TEST(HuffAdaptive, KnownEncodingOfShortText) {
    HeapMsg h(Bytes("AAB"), 64);
    ASSERT_TRUE(Huff_Compress(&h.m, 0));
    const std::vector<byte> expect = {0x00, 0x03, 0x82, 0x09, 0x01};
    EXPECT_EQ(h.Used(), expect);
}

// Regression: a code ending on a byte boundary still gives one more byte,
// which held whatever an earlier call left in the scratch buffer.
TEST(HuffAdaptive, ByteBehindACodeEndingOnABoundaryIsZero) {
    std::vector<byte> noise(3000);
    std::mt19937 rng(1);
    for (auto &b : noise) b = static_cast<byte>(rng() | 1);
    HeapMsg first(noise, 8192);
    ASSERT_TRUE(Huff_Compress(&first.m, 0));
    HeapMsg h(Bytes("A"), 64);
    ASSERT_TRUE(Huff_Compress(&h.m, 0));
    const std::vector<byte> expect = {0x00, 0x01, 0x82, 0x00};
    EXPECT_EQ(h.Used(), expect);
}

TEST(HuffAdaptive, RoundTripTable) {
    std::mt19937 rng(7);
    std::vector<std::vector<byte>> cases = {
        Bytes("x"),
        Bytes("\\challenge\\-123456\\qport\\4711\\protocol\\26\\name\\Player\\rate\\25000"),
        std::vector<byte>(1000, 0),
        std::vector<byte>(300, 0xFF),
    };
    std::vector<byte> all(256);
    for (int i = 0; i < 256; i++) all[i] = static_cast<byte>(i);
    cases.push_back(all);
    std::vector<byte> noise(4000);
    for (auto &b : noise) b = static_cast<byte>(rng());
    cases.push_back(noise);

    for (int offset : {0, 12}) {
        for (const auto &c : cases) {
            std::vector<byte> content(offset, 0x5A);
            content.insert(content.end(), c.begin(), c.end());
            HeapMsg h(content, static_cast<int>(content.size()) * 2 + 64);
            ASSERT_TRUE(Huff_Compress(&h.m, offset));
            Huff_Decompress(&h.m, offset);
            EXPECT_EQ(h.Used(), content) << "size " << c.size() << " offset " << offset;
        }
    }
}

TEST(HuffAdaptive, ZeroLengthFieldGivesEmptyResult) {
    HeapMsg h({9, 9, 0, 0, 0xAB, 0xCD}, 16);
    Huff_Decompress(&h.m, 2);
    EXPECT_EQ(h.m.usedBytes, 2);
}

TEST(HuffAdaptive, NothingBehindOffsetDoesNothing) {
    HeapMsg h({1, 2, 3}, 8);
    EXPECT_FALSE(Huff_Compress(&h.m, 3));
    Huff_Decompress(&h.m, 3);
    EXPECT_EQ(h.m.usedBytes, 3);
}

// Regression: the decoder tested the input size only before each symbol, so
// a symbol starting in the last byte walked past the data. Cut the coded
// message at every length: the output keeps its stated length, the decoded
// prefix is right and everything behind it is zero.
TEST(HuffAdaptive, InputCutShortStaysInBoundsAndZeroFills) {
    const std::vector<byte> text = Bytes("\\name\\Somebody\\model\\kyle/default\\snaps\\40\\cl_anonymous\\0");
    HeapMsg full(text, 256);
    ASSERT_TRUE(Huff_Compress(&full.m, 0));
    const std::vector<byte> coded = full.Used();
    for (size_t cut = 1; cut < coded.size(); cut++) {
        std::vector<byte> part(coded.begin(), coded.begin() + cut);
        // exact-size block: maxsize = the cut length + room for the output
        HeapMsg h(part, static_cast<int>(text.size()));
        Huff_Decompress(&h.m, 0);
        if (cut < 2) {
            EXPECT_EQ(h.m.usedBytes, 0);
            continue;
        }
        ASSERT_EQ(h.m.usedBytes, static_cast<int>(text.size())) << cut;
        std::vector<byte> out = h.Used();
        size_t good = 0;
        while (good < out.size() && out[good] == text[good]) good++;
        for (size_t i = good; i < out.size(); i++) ASSERT_EQ(out[i], 0) << "cut " << cut << " byte " << i;

        // and with the data filling its block to the last byte
        HeapMsg tight(part, static_cast<int>(cut));
        Huff_Decompress(&tight.m, 0);
        EXPECT_EQ(tight.m.usedBytes, static_cast<int>(cut));
    }
}

TEST(HuffAdaptive, StatedLengthIsCappedAtMaxsize) {
    HeapMsg h({0xFF, 0xFF, 0x12, 0x34}, 40);
    Huff_Decompress(&h.m, 0);
    EXPECT_EQ(h.m.usedBytes, 40);
}

TEST(HuffAdaptive, GarbageFromAPeerNeverLeavesTheBuffer) {
    std::mt19937 rng(99);
    for (int round = 0; round < 300; round++) {
        std::vector<byte> junk(1 + rng() % 200);
        for (auto &b : junk) b = static_cast<byte>(rng());
        const int maxsize = static_cast<int>(junk.size()) + static_cast<int>(rng() % 64);
        HeapMsg h(junk, maxsize);
        Huff_Decompress(&h.m, 0);
        ASSERT_LE(h.m.usedBytes, maxsize);
        ASSERT_GE(h.m.usedBytes, 0);
    }
}

// Regression: the coded form of incompressible data is longer than its input;
// it was copied over the end of the buffer.
TEST(HuffAdaptive, CompressThatWouldNotFitLeavesTheMessageAlone) {
    std::vector<byte> all(256);
    for (int i = 0; i < 256; i++) all[i] = static_cast<byte>(255 - i);
    HeapMsg h(all, 256);
    EXPECT_FALSE(Huff_Compress(&h.m, 0));
    EXPECT_EQ(h.Used(), all);
}

}  // namespace
