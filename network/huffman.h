// Huffman coding: one adaptive coder with two uses.
//
// 1. The fixed code. At the first message initialisation its trees are
//    trained with the built-in byte counts (Huff_FixedByteCounts); they then
//    code every whole byte of every bit-packed message for the life of the
//    process. The byte codes are also flattened into tables so message coding
//    is a table look-up; the bits are exactly the trees'. The trees and the
//    tables are one record, huffFixedCode_s, read through Huff_FixedCode.
// 2. The whole-message coder (Huff_Compress/Huff_Decompress) that starts from
//    an empty tree and adapts while it codes ("connect" info strings,
//    out-of-band data).
//
// Both ends must build identical trees, so the list order, block leaders and
// swaps of Huff_addRef are part of the wire format.
//
// Bit order: stream bit i is bit (i & 7) of byte (i >> 3), least significant
// first; a write that starts a byte clears it first. A code is the path from
// the root to the leaf, root first: 1 = right child, 0 = left child.
//
// Threading: one thread. The fixed code's record, the running bit position of
// Huff_transmit/Huff_Receive and the scratch buffers of Compress/Decompress
// live in huffman.cpp, one each for the process.
#pragma once

#include <cstdint>

#include "common/k_shared.h"

struct msg_s;

enum {
    HUFF_NYT = 256,       // symbol of the not-yet-transmitted node
    HUFF_INTERNAL = 257,  // symbol of an internal node
    HUFF_MAX_NODES = 768,
    HUFF_MAX_SYMBOLS = 257,  // 256 bytes and NYT
};

struct nodetype {
    nodetype *left, *right, *parent;
    nodetype *next, *prev;  // the weight-ordered node list
    nodetype **blockCell;   // cell shared by a weight block; holds its leader
    int weight;
    int symbol;  // 0..255 a byte, HUFF_NYT, HUFF_INTERNAL
};

struct huff_s {
    int usedNodes;
    int usedCells;
    nodetype *tree;      // root
    nodetype *listHead;  // start of the node list: always the NYT node
    nodetype *listTail;  // the NYT node at start; not used afterwards
    nodetype *leafOf[HUFF_MAX_SYMBOLS];  // null until first seen; [256] is NYT
    nodetype **freeCells;  // freed cells, chained through their own contents
    nodetype nodeStore[HUFF_MAX_NODES];
    nodetype *cellStore[HUFF_MAX_NODES];
};

struct huffman_s {
    huff_s compressor;
    huff_s decompressor;
};

void Huff_Init(huffman_s *huff);
void Huff_addRef(huff_s *huff, byte ch);
void Huff_putBit(int bit, byte *fout, int *offset);
int Huff_getBit(const byte *fin, int *offset);
void Huff_offsetTransmit(const huff_s *huff, int ch, byte *fout, int *offset);
void Huff_transmit(const huff_s *huff, int ch, byte *fout);
void Huff_offsetReceive(const nodetype *node, int *ch, const byte *fin, int *offset);
void Huff_Receive(const nodetype *node, int *ch, const byte *fin);

// Codes the bytes of msg from offset on, in place: a 2-byte length (most
// significant byte first) and the adaptive code. Returns ktrue when the
// message was compressed. When the result would not fit into maxsize (or the
// length field), the message is left as it was and the result is kfalse.
kboolean Huff_Compress(msg_s *msg, int offset);
// The mirror. The stated length is capped at maxsize - offset; every input
// bit is checked against usedBytes, and input that ends early ends the output
// with zero bytes up to the stated length. A length field cut short (fewer
// than 2 bytes behind offset) gives an empty result.
void Huff_Decompress(msg_s *msg, int offset);

// ---- the fixed code ----
// Longest code of the fixed tree (checked when the tables are built).
enum { HUFF_FIXED_MAX_BITS = 11 };

// The fixed trees and their flattened tables.
struct huffFixedCode_s {
    // the compressor's leaves encode, the decompressor's root decodes
    huffman_s trees;
    // code of byte c in stream order (bit 0 is sent first) and its length
    uint16_t encodeBits[256];
    uint8_t encodeLen[256];
    // Indexed by the next HUFF_FIXED_MAX_BITS stream bits (first bit lowest):
    // the code that starts there and, when the code after it ends inside the
    // same bits too, that second code, so a reader of several bytes decodes
    // two per look-up. Read an entry with the Huff_Decode* helpers below.
    uint32_t decode[1 << HUFF_FIXED_MAX_BITS];
};

// Entry layout: first symbol (0..256) in bits 0..8, second symbol (0..255;
// NYT is too long to follow any code within the window) in bits 9..16, the
// first code's length in bits 20..23, the length of both codes in bits 24..27
// (0 when the second code does not end inside the window).
inline int Huff_DecodeSymbol(uint32_t e) { return static_cast<int>(e & 0x1FF); }
inline int Huff_DecodeLength(uint32_t e) { return static_cast<int>((e >> 20) & 0xF); }
inline int Huff_DecodeSecond(uint32_t e) { return static_cast<int>((e >> 9) & 0xFF); }
inline int Huff_DecodePairLength(uint32_t e) { return static_cast<int>((e >> 24) & 0xF); }
// Both symbols as the low and the next byte of a field (only for a pair,
// whose first symbol is a byte).
inline uint32_t Huff_DecodePair(uint32_t e) { return (e & 0xFF) | ((e >> 1) & 0xFF00); }

// Builds the fixed code from the byte counts; later calls do nothing.
void Huff_BuildFixed(void);
// The fixed code, built at the first call; the record does not change after
// and lives for the process.
const huffFixedCode_s *Huff_FixedCode(void);
// The 256 byte counts the fixed trees are trained with.
const int *Huff_FixedByteCounts(void);
