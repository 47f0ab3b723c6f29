// The fixed Huffman tree trained from the built-in byte counts, and the flat
// tables that code messages with it.
#include <gtest/gtest.h>

#include <vector>

#include "network/huffman.h"
#include "network/msg.h"

namespace {

// Returns the number of nodes in the subtree and adds its leaves to *leaves, which the caller must
// set to zero first. A null child counts as 0, and a node with a symbol ends the descent.
int CountNodes(const nodetype *n, int *leaves) {
    if (!n) return 0;
    if (n->symbol != HUFF_INTERNAL) {
        (*leaves)++;
        return 1;
    }
    return 1 + CountNodes(n->left, leaves) + CountNodes(n->right, leaves);
}

// Counts the steps up to the root. Each step is one bit of the code, so this is the code length of
// the leaf's symbol.
int Depth(const nodetype *leaf) {
    int d = 0;
    for (; leaf->parent; leaf = leaf->parent) d++;
    return d;
}

class FixedTree : public ::testing::Test {
protected:
    // Runs before each test, so no test depends on another having built the tree.
    void SetUp() override { Huff_BuildFixed(); }
};

TEST_F(FixedTree, HasEveryByteAndNytAsLeaves) {
    int leaves = 0;
    // 256 byte values and NYT make 257 leaves. A binary tree whose inner nodes all have two
    // children has one inner node fewer than leaves: 257 + 256 = 513.
    EXPECT_EQ(CountNodes(Huff_FixedCode()->trees.compressor.tree, &leaves), 513);
    EXPECT_EQ(leaves, 257);
    EXPECT_EQ(Huff_FixedCode()->trees.compressor.usedNodes, 513);
    for (int s = 0; s < 257; s++) ASSERT_NE(Huff_FixedCode()->trees.compressor.leafOf[s], nullptr) << s;
}

TEST_F(FixedTree, CodeLengthsRunFromTwoToEleven) {
    // Both start values lie outside the expected range, so the first leaf replaces them.
    int minLen = 99, maxLen = 0;
    for (int s = 0; s < 257; s++) {
        int d = Depth(Huff_FixedCode()->trees.compressor.leafOf[s]);
        minLen = std::min(minLen, d);
        maxLen = std::max(maxLen, d);
    }
    EXPECT_EQ(minLen, 2);
    EXPECT_EQ(maxLen, 11);
    EXPECT_EQ(Depth(Huff_FixedCode()->trees.compressor.leafOf[0]), 2);
    EXPECT_EQ(Depth(Huff_FixedCode()->trees.compressor.leafOf[HUFF_NYT]), 11);
}

TEST_F(FixedTree, DecoderTreeIsBuiltIdentically) {
    for (int s = 0; s < 257; s++) {
        const nodetype *a = Huff_FixedCode()->trees.compressor.leafOf[s];
        const nodetype *b = Huff_FixedCode()->trees.decompressor.leafOf[s];
        // Climbs from the same symbol's leaf in both trees at once and compares at each step
        // whether the node is a right child. Equal paths for all leaves mean equal codes.
        for (; a->parent; a = a->parent, b = b->parent) {
            ASSERT_TRUE(b->parent);
            ASSERT_EQ(a->parent->right == a, b->parent->right == b) << s;
        }
        // The second path must end at its root together with the first; a longer one would pass
        // the loop unnoticed.
        EXPECT_EQ(b->parent, nullptr);
    }
}

// The flat tables must give exactly the tree's bits: the path from the root,
// root step first, 1 = right.
TEST_F(FixedTree, FlatTablesMatchTreeWalk) {
    for (int s = 0; s < 256; s++) {
        // Two bytes hold any code, as the longest has 11 bits. The unused bits stay zero, so the
        // value can be compared with encodeBits directly.
        byte walked[4] = {};
        int pos = 0;
        Huff_offsetTransmit(&Huff_FixedCode()->trees.compressor, s, walked, &pos);
        ASSERT_EQ(pos, Huff_FixedCode()->encodeLen[s]) << s;
        uint32_t bits = walked[0] | (walked[1] << 8);
        ASSERT_EQ(bits, Huff_FixedCode()->encodeBits[s]) << s;

        int sym = -1, rpos = 0;
        Huff_offsetReceive(Huff_FixedCode()->trees.decompressor.tree, &sym, walked, &rpos);
        EXPECT_EQ(sym, s);
        EXPECT_EQ(rpos, pos);
        // The code sits in the low bits of the index with zeros above it, and the entry's first
        // symbol must depend on the code's own bits alone.
        const uint32_t e = Huff_FixedCode()->decode[bits];
        EXPECT_EQ(Huff_DecodeSymbol(e), s);
        EXPECT_EQ(Huff_DecodeLength(e), pos);
    }
}

// Every window of the decode table against the tree walked over the same
// bits: the first code, and the second exactly when it ends inside the window.
TEST_F(FixedTree, DecodeWindowPairsMatchTreeWalk) {
    int pairs = 0;
    for (uint32_t i = 0; i < (1u << HUFF_FIXED_MAX_BITS); i++) {
        // The second walk may run past the window into the zero bytes. Two codes take at most 22
        // bits, so four bytes are enough.
        byte bits[4] = {static_cast<byte>(i), static_cast<byte>(i >> 8), 0, 0};
        int first = -1, second = -1, pos = 0;
        Huff_offsetReceive(Huff_FixedCode()->trees.decompressor.tree, &first, bits, &pos);
        const int len1 = pos;
        Huff_offsetReceive(Huff_FixedCode()->trees.decompressor.tree, &second, bits, &pos);
        const uint32_t e = Huff_FixedCode()->decode[i];
        ASSERT_EQ(Huff_DecodeSymbol(e), first) << i;
        ASSERT_EQ(Huff_DecodeLength(e), len1) << i;
        // The second code needs bits that the window does not hold, so its symbol is unknown and
        // the entry must offer no pair.
        if (pos > HUFF_FIXED_MAX_BITS) {
            ASSERT_EQ(Huff_DecodePairLength(e), 0) << i;
            continue;
        }
        pairs++;
        ASSERT_EQ(Huff_DecodePairLength(e), pos) << i;
        ASSERT_EQ(Huff_DecodeSecond(e), second) << i;
        // The first symbol is the low byte: 0x41 followed by 0x42 gives 0x4241.
        ASSERT_EQ(Huff_DecodePair(e), static_cast<uint32_t>(first | second << 8)) << i;
    }
    // Without a single pair the checks above would never have run.
    EXPECT_GT(pairs, 0);
}

TEST_F(FixedTree, RawBitPlacementIsLeastSignificantFirst) {
    // Filled with ones, so that old bits left in the byte would show up in the result.
    byte buf[2] = {0xFF, 0xFF};
    int pos = 0;
    Huff_putBit(1, buf, &pos);  // starting a byte clears it
    Huff_putBit(0, buf, &pos);
    Huff_putBit(1, buf, &pos);
    EXPECT_EQ(buf[0], 0x05);
    EXPECT_EQ(pos, 3);
    pos = 0;
    EXPECT_EQ(Huff_getBit(buf, &pos), 1);
    EXPECT_EQ(Huff_getBit(buf, &pos), 0);
    EXPECT_EQ(Huff_getBit(buf, &pos), 1);
}

}  // namespace
