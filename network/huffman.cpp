// The adaptive Huffman coder, the fixed message code and whole-message
// compression. See huffman.h for the bit order and the contracts.
#include "network/huffman.h"

#include <cstring>

#include "common/common.h"
#include "network/msg.h"
#include "network/msg_internal.h"

// Codes bytes with Huffman trees that grow as bytes are seen, and derives a fixed code with lookup
// tables from such trees. Each tree is held as parent and child links, which give the codes, and
// as a list of rising weights headed by the NYT leaf, which guides the rebalancing. Whole-message
// coding starts from a one-leaf tree per message and updates it after each byte, so both ends must
// take the same steps in the same order. The bit position, trees and scratch buffers are static,
// so calls must not overlap.
huffFixedCode_s huffFixed;
// Running bit position of Huff_transmit/Huff_Receive and the offset forms.
static int bloc = 0;

// Byte counts that train the fixed tree; every value is at least 740, so
// every byte has a leaf.
static const int msg_hData[256] = {
    250315,  41193,   6292,   7106,   3730,   3750,   6110,  23283,
     33317,   6950,   7838,   9714,   9257,  17259,   3949,   1778,
      8288,   1604,   1590,   1663,   1100,   1213,   1238,   1134,
      1749,   1059,   1246,   1149,   1273,   4486,   2805,   3472,
     21819,   1159,   1670,   1066,   1043,   1012,   1053,   1070,
      1726,    888,   1180,    850,    960,    780,   1752,   3296,
     10630,   4514,   5881,   2685,   4650,   3837,   2093,   1867,
      2584,   1949,   1972,    940,   1134,   1788,   1670,   1206,
      5719,   6128,   7222,   6654,   3710,   3795,   1492,   1524,
      2215,   1140,   1355,    971,   2180,   1248,   1328,   1195,
      1770,   1078,   1264,   1266,   1168,    965,   1155,   1186,
      1347,   1228,   1529,   1600,   2617,   2048,   2546,   3275,
      2410,   3585,   2504,   2800,   2675,   6146,   3663,   2840,
     14253,   3164,   2221,   1687,   3208,   2739,   3512,   4796,
      4091,   3515,   5288,   4016,   7937,   6031,   5360,   3924,
      4892,   3743,   4566,   4807,   5852,   6400,   6225,   8291,
     23243,   7838,   7073,   8935,   5437,   4483,   3641,   5256,
      5312,   5328,   5370,   3492,   2458,   1694,   1821,   2121,
      1916,   1149,   1516,   1367,   1236,   1029,   1258,   1104,
      1245,   1006,   1149,   1025,   1241,    952,   1287,    997,
      1713,   1009,   1187,    879,   1099,    929,   1078,    951,
      1656,    930,   1153,   1030,   1262,   1062,   1214,   1060,
      1621,    930,   1106,    912,   1034,    892,   1158,    990,
      1175,    850,   1121,    903,   1087,    920,   1144,   1056,
      3462,   2240,   4397,  12136,   7758,   1345,   1307,   3278,
      1950,    886,   1023,   1112,   1077,   1042,   1061,   1071,
      1484,   1001,   1096,    915,   1052,    995,   1070,    876,
      1111,    851,   1059,    805,   1112,    923,   1103,    817,
      1899,   1872,    976,    841,   1127,    956,   1159,    950,
      7791,    954,   1289,    933,   1127,   3207,   1020,    927,
      1355,    768,   1040,    745,    952,    805,   1073,    740,
      1013,    805,   1008,    796,    996,   1057,  11457,  13504,
};

// ---- node-pointer cells ----

static nodetype **Huff_GetCell(huff_s *huff) {
    // Freed cells are reused before a fresh one is taken from the store. A free cell holds the
    // link to the next free one, hence the cast.
    if (!huff->freeCells) return &huff->cellStore[huff->usedCells++];
    nodetype **cell = huff->freeCells;
    huff->freeCells = reinterpret_cast<nodetype **>(*cell);
    return cell;
}

// Overwrites the cell with the free-list link, so no node may still use it as its block's cell
// afterwards.
static void Huff_FreeCell(huff_s *huff, nodetype **cell) {
    *cell = reinterpret_cast<nodetype *>(huff->freeCells);
    huff->freeCells = cell;
}

// Tree exchange: x's parent link to x first, then y's parent link to y (the
// left link when both point at y), then the parent pointers.
static void Huff_SwapTree(huff_s *huff, nodetype *x, nodetype *y) {
    // Both parents are read before any link changes. For siblings with x on the left, the first
    // step points the left link at y and the second puts x back, so their places stay as they
    // were. Codes depend on this order, so encoder and decoder must share it.
    nodetype *px = x->parent;
    nodetype *py = y->parent;
    if (px) {
        if (px->left == x) px->left = y;
        else px->right = y;
    } else {
        huff->tree = y;
    }
    if (py) {
        if (py->left == y) py->left = x;
        else py->right = x;
    } else {
        huff->tree = x;
    }
    x->parent = py;
    y->parent = px;
}

// Exchanges two list places, adjacent or not. If y followed x, the plain swap leaves y->next
// pointing at y and x->prev at x. The self-link tests repair the first, and the next->prev writes
// then repair the second, so they must come before the prev->next writes.
static void Huff_SwapList(nodetype *x, nodetype *y) {
    nodetype *t = x->next;
    x->next = y->next;
    y->next = t;
    t = x->prev;
    x->prev = y->prev;
    y->prev = t;
    if (x->next == x) x->next = y;
    if (y->next == y) y->next = x;
    if (x->next) x->next->prev = x;
    if (y->next) y->next->prev = y;
    if (x->prev) x->prev->next = x;
    if (y->prev) y->prev->next = y;
}

// Adds one to a node's weight and to each ancestor's while keeping the list sorted. Nodes of equal
// weight form a block sharing one cell that names its last node, the leader. With weights 1, 1, 1,
// 2, raising the first node swaps it with the third, makes the second the leader of the 1s, and
// lets the raised node join the block of 2s.
static void Huff_Increment(huff_s *huff, nodetype *node) {
    if (!node) return;
    if (node->next && node->next->weight == node->weight) {
        nodetype *leader = *node->blockCell;
        // A leader that is the node's own parent changes place only in the list, since a tree
        // exchange would hang the parent below its own child.
        if (leader != node->parent) Huff_SwapTree(huff, leader, node);
        Huff_SwapList(leader, node);
    }
    // The node is now last in its block, so its predecessor takes over as leader. If no other node
    // has this weight, the block is gone and its cell is released.
    if (node->prev && node->prev->weight == node->weight) {
        *node->blockCell = node->prev;
    } else {
        *node->blockCell = nullptr;
        Huff_FreeCell(huff, node->blockCell);
    }
    node->weight++;
    if (node->next && node->next->weight == node->weight) {
        node->blockCell = node->next->blockCell;
    } else {
        // No block of the new weight exists, so the node starts one. This also replaces the
        // pointer to a cell that may just have been freed.
        node->blockCell = Huff_GetCell(huff);
        *node->blockCell = node;
    }
    if (node->parent) {
        Huff_Increment(huff, node->parent);
        // A parent whose other child is NYT weighs the same as this node, and the list-only swap
        // above can leave it just before its child. Once both are raised, this puts the parent
        // after the child again and hands it the lead if the child had it.
        if (node->prev == node->parent) {
            Huff_SwapList(node, node->parent);
            if (*node->blockCell == node) *node->blockCell = node->parent;
        }
    }
}

// Counts one occurrence of a byte. A first occurrence splits the NYT leaf into an inner node with
// NYT on the left and the new leaf on the right. That takes two nodes, so all 256 byte values need
// 1 + 2 * 256 = 513.
void Huff_addRef(huff_s *huff, byte ch) {
    if (huff->leafOf[ch]) {
        Huff_Increment(huff, huff->leafOf[ch]);
        return;
    }
    nodetype *leaf = &huff->nodeStore[huff->usedNodes++];
    nodetype *inner = &huff->nodeStore[huff->usedNodes++];
    nodetype *head = huff->listHead;

    inner->symbol = HUFF_INTERNAL;
    // Already the sum of its children, 0 for NYT and 1 for the new leaf, so the increment at the
    // end starts one level higher.
    inner->weight = 1;
    inner->next = head->next;
    if (head->next) {
        head->next->prev = inner;
        if (head->next->weight == 1) {
            inner->blockCell = head->next->blockCell;
        } else {
            inner->blockCell = Huff_GetCell(huff);
            *inner->blockCell = inner;
        }
    } else {
        inner->blockCell = Huff_GetCell(huff);
        *inner->blockCell = inner;
    }
    head->next = inner;
    inner->prev = head;

    leaf->symbol = ch;
    leaf->weight = 1;
    // The leaf goes in before inner, giving the order NYT, leaf, inner, so a parent comes later in
    // the list than its child.
    leaf->next = head->next;
    head->next->prev = leaf;
    leaf->blockCell = head->next->blockCell;  // inner has weight 1
    head->next = leaf;
    leaf->prev = head;
    leaf->left = leaf->right = nullptr;

    // inner takes the NYT node's place in the tree
    if (head->parent) {
        if (head->parent->left == head) head->parent->left = inner;
        else head->parent->right = inner;
    } else {
        huff->tree = inner;
    }
    inner->right = leaf;
    inner->left = head;
    inner->parent = head->parent;
    head->parent = inner;
    leaf->parent = inner;
    huff->leafOf[ch] = leaf;

    // For the first byte inner is the root, so this passes null and does nothing.
    Huff_Increment(huff, inner->parent);
}

// ---- bits ----

void Huff_putBit(int bit, byte *fout, int *offset) {
    bloc = *offset;
    // A byte is cleared when its first bit is written, so the buffer needs no clearing but bits
    // must be written in rising order. Offset 10 means byte 1, bit 2.
    if ((bloc & 7) == 0) fout[bloc >> 3] = 0;
    fout[bloc >> 3] |= static_cast<byte>((bit & 1) << (bloc & 7));
    bloc++;
    *offset = bloc;
}

int Huff_getBit(const byte *fin, int *offset) {
    // Goes through the running position, so a call also moves where Huff_transmit and Huff_Receive
    // continue.
    bloc = *offset;
    int t = (fin[bloc >> 3] >> (bloc & 7)) & 1;
    bloc++;
    *offset = bloc;
    return t;
}

static void Huff_AddBit(int bit, byte *fout) {
    if ((bloc & 7) == 0) fout[bloc >> 3] = 0;
    fout[bloc >> 3] |= static_cast<byte>((bit & 1) << (bloc & 7));
    bloc++;
}

// Sends the path from the root down to node: parents first.
static void Huff_Send(const nodetype *node, const nodetype *child, byte *fout) {
    // Recursing before writing sends the step nearest the root first. The starting node has no
    // child argument and adds no bit of its own.
    if (node->parent) Huff_Send(node->parent, node, fout);
    if (child) Huff_AddBit(node->right == child ? 1 : 0, fout);
}

// Has no escape for new bytes: the symbol must already have a leaf, as every byte has in the
// trained fixed tree.
void Huff_offsetTransmit(const huff_s *huff, int ch, byte *fout, int *offset) {
    bloc = *offset;
    Huff_Send(huff->leafOf[ch], nullptr, fout);
    *offset = bloc;
}

// A byte without a leaf is sent as the NYT code and eight raw bits, highest first. In a new tree
// NYT is the root with an empty code, so the first byte costs just 8 bits. The tree is not updated
// here; the caller does that with Huff_addRef afterwards.
void Huff_transmit(const huff_s *huff, int ch, byte *fout) {
    if (!huff->leafOf[ch]) {
        Huff_Send(huff->leafOf[HUFF_NYT], nullptr, fout);
        for (int i = 7; i >= 0; i--) Huff_AddBit((ch >> i) & 1, fout);
    } else {
        Huff_Send(huff->leafOf[ch], nullptr, fout);
    }
}

// Walks from the given node to a leaf, one bit per step, with no check for the end of the input.
// It may return HUFF_NYT, leaving the raw bits to the caller. On a missing child it gives 0 and
// leaves the caller's offset unmoved.
void Huff_offsetReceive(const nodetype *node, int *ch, const byte *fin, int *offset) {
    bloc = *offset;
    while (node && node->symbol == HUFF_INTERNAL) {
        node = Huff_getBit(fin, &bloc) ? node->right : node->left;
    }
    if (!node) {
        *ch = 0;
        return;
    }
    *ch = node->symbol;
    *offset = bloc;
}

void Huff_Receive(const nodetype *node, int *ch, const byte *fin) {
    // The local copy is discarded; the running position moves on because Huff_offsetReceive
    // advances it as well.
    int offset = bloc;
    Huff_offsetReceive(node, ch, fin, &offset);
}

// ---- trees ----

static void Huff_InitOne(huff_s *huff) {
    memset(huff, 0, sizeof(*huff));
    nodetype *nyt = &huff->nodeStore[huff->usedNodes++];
    nyt->symbol = HUFF_NYT;
    nyt->weight = 0;
    // The single NYT node is root, list head and list tail at once; its null parent marks it as
    // the root.
    huff->tree = huff->listHead = huff->listTail = huff->leafOf[HUFF_NYT] = nyt;
}

void Huff_Init(huffman_s *huff) {
    Huff_InitOne(&huff->compressor);
    Huff_InitOne(&huff->decompressor);
}

// Code of a leaf in stream order, from the leaf up to the root.
static int Huff_CodeOf(const nodetype *leaf, uint32_t *bits) {
    int len = 0;
    uint32_t path = 0;  // root-most step in the highest used bit
    for (const nodetype *n = leaf; n->parent; n = n->parent) {
        // More steps would not fit the 32-bit path. The -1 then fails the length check in
        // Huff_BuildFixed.
        if (len >= 32) return -1;
        path |= static_cast<uint32_t>(n->parent->right == n ? 1 : 0) << len;
        len++;
    }
    // reverse: the root step is sent first (bit 0)
    uint32_t out = 0;
    // Steps right, left, left from the root were gathered as binary 100 and come out as 001, so
    // the first step sits in bit 0.
    for (int i = 0; i < len; i++) out |= ((path >> (len - 1 - i)) & 1u) << i;
    *bits = out;
    return len;
}

void Huff_BuildFixed(void) {
    static bool built = false;
    if (built) return;
    built = true;
    uint32_t *decode = huffFixed.decode;
    huffman_s &trees = huffFixed.trees;
    Huff_Init(&trees);
    // The tree's shape depends on the order of the updates as well as the counts, so changing this
    // loop or the table changes the codes.
    for (int s = 0; s < 256; s++) {
        for (int j = 0; j < msg_hData[s]; j++) {
            Huff_addRef(&trees.compressor, static_cast<byte>(s));
            Huff_addRef(&trees.decompressor, static_cast<byte>(s));
        }
    }
    for (int s = 0; s < HUFF_MAX_SYMBOLS; s++) {
        uint32_t bits = 0;
        int len = Huff_CodeOf(trees.compressor.leafOf[s], &bits);
        if (len < 1 || len > HUFF_FIXED_MAX_BITS) {
            Com_Error(ERROR_FATAL, "Huff_BuildFixed: code of %i has %i bits", s, len);
        }
        if (s < 256) {
            huffFixed.encodeBits[s] = static_cast<uint16_t>(bits);
            huffFixed.encodeLen[s] = static_cast<uint8_t>(len);
        }
        // the decoding tree is built identically, so its codes are the same
        for (uint32_t rest = 0; rest < (1u << (HUFF_FIXED_MAX_BITS - len)); rest++) {
            decode[bits | (rest << len)] = static_cast<uint32_t>(s) | (static_cast<uint32_t>(len) << 20);
        }
    }
    // second codes: the bits after the first code are a window of their own
    // whose first code either ends inside the first window or does not (an
    // entry read here may have its pair already; only its first code is used)
    for (uint32_t i = 0; i < (1u << HUFF_FIXED_MAX_BITS); i++) {
        const uint32_t first = decode[i];
        const int len1 = Huff_DecodeLength(first);
        const uint32_t next = decode[i >> len1];
        const int len2 = Huff_DecodeLength(next);
        // The shift brought in zeros at the top, so a second code reaching past the window was
        // matched on bits that are not from the stream. Such an entry keeps only its first symbol.
        if (len1 + len2 > HUFF_FIXED_MAX_BITS) continue;
        // With codes of 3 and 5 bits, the entry holds 3 from bit 20 and the total, 8, from bit 24;
        // the second symbol starts at bit 9.
        decode[i] = first | (static_cast<uint32_t>(Huff_DecodeSymbol(next)) << 9) |
                    (static_cast<uint32_t>(len1 + len2) << 24);
    }
}

const huffFixedCode_s *Huff_FixedCode(void) {
    Huff_BuildFixed();
    return &huffFixed;
}

const int *Huff_FixedByteCounts(void) { return msg_hData; }

// ---- whole-message coding ----

enum { HUFF_SCRATCH = 65536 };

// Replaces the bytes from offset on with a two-byte length and their adaptive code. The message is
// written only after the last check, so a false return leaves it unchanged.
kboolean Huff_Compress(msg_s *msg, int offset) {
    static huff_s huff;
    static byte seq[HUFF_SCRATCH];
    int size = msg->usedBytes - offset;
    if (size <= 0 || offset < 0) return kfalse;
    // the length travels in 16 bits
    if (size > 0xFFFF) return kfalse;
    const byte *buffer = msg->data + offset;

    Huff_InitOne(&huff);
    // High byte first: a size of 300 is stored as 1, 44.
    seq[0] = static_cast<byte>(size >> 8);
    seq[1] = static_cast<byte>(size & 0xFF);
    bloc = 16;
    for (int i = 0; i < size; i++) {
        // longest possible code: a path through every node, plus 8 raw bits
        if (bloc + HUFF_MAX_NODES + 8 > HUFF_SCRATCH * 8) return kfalse;
        int ch = buffer[i];
        Huff_transmit(&huff, ch, seq);
        // Updated only after sending, because the decoder must decode the byte with the old tree
        // before it can make the same update.
        Huff_addRef(&huff, static_cast<byte>(ch));
    }
    // the result always holds one more byte than the last full one; when the
    // code ends on a byte boundary that byte was never started
    if ((bloc & 7) == 0) seq[bloc >> 3] = 0;
    // A one-byte message ends at bit 24, 16 for the length and 8 raw, and gives 4 bytes; ending at
    // bit 25 gives 4 as well.
    int count = (bloc + 8) >> 3;
    if (count > msg->maxsize - offset) return kfalse;
    memcpy(msg->data + offset, seq, count);
    msg->usedBytes = offset + count;
    return ktrue;
}

// Reads one bit of at most `limit` bits; false past the end.
static inline bool Huff_GetBitBounded(const byte *fin, int limit, int *pos, int *bit) {
    if (*pos >= limit) return false;
    *bit = (fin[*pos >> 3] >> (*pos & 7)) & 1;
    (*pos)++;
    return true;
}

// Reverses Huff_Compress by repeating its tree updates. Output collects in the scratch buffer
// because the compressed input is still being read from the message's own storage.
void Huff_Decompress(msg_s *msg, int offset) {
    static huff_s huff;
    static byte seq[HUFF_SCRATCH];
    int size = msg->usedBytes - offset;
    if (size <= 0 || offset < 0) return;
    const byte *buffer = msg->data + offset;
    if (size < 2) {
        msg->usedBytes = offset;
        return;
    }

    int count = buffer[0] * 256 + buffer[1];
    // The stated length is cut to the room left in the message. Two bytes state at most 65535,
    // which also fits the scratch buffer.
    if (count > msg->maxsize - offset) count = msg->maxsize - offset;
    if (count < 0) count = 0;

    Huff_InitOne(&huff);
    const int limit = size * 8;
    int pos = 16;
    int j = 0;
    for (; j < count; j++) {
        // Fetched anew for each byte, since an update can change the root.
        nodetype *node = huff.tree;
        int bit = 0;
        bool ended = false;
        while (node && node->symbol == HUFF_INTERNAL) {
            if (!Huff_GetBitBounded(buffer, limit, &pos, &bit)) {
                ended = true;
                break;
            }
            node = bit ? node->right : node->left;
        }
        if (ended) break;
        int ch = node ? node->symbol : 0;
        if (ch == HUFF_NYT) {
            ch = 0;
            for (int i = 0; i < 8 && !ended; i++) {
                if (!Huff_GetBitBounded(buffer, limit, &pos, &bit)) ended = true;
                // After a failed read this adds a stale bit, but the break below drops the value.
                ch = (ch << 1) + bit;
            }
            if (ended) break;
        }
        seq[j] = static_cast<byte>(ch);
        Huff_addRef(&huff, static_cast<byte>(ch));
    }
    // input that ended early: the rest of the stated length is zeros
    if (j < count) memset(seq + j, 0, count - j);
    bloc = pos;
    msg->usedBytes = offset + count;
    memcpy(msg->data + offset, seq, count);
}
