// Message buffers: modes, bit fields, typed readers and writers, and the
// single-value deltas. See msg.h for the limits every routine keeps.
#include "network/msg.h"

#include <climits>
#include <cstring>

#include <emmintrin.h>

#include "common/common.h"
#include "network/huffman.h"
#include "network/msg_coded.h"
#include "network/msg_internal.h"

const int kbitmask[32] = {
    0x00000001, 0x00000003, 0x00000007, 0x0000000F, 0x0000001F, 0x0000003F, 0x0000007F,
    0x000000FF, 0x000001FF, 0x000003FF, 0x000007FF, 0x00000FFF, 0x00001FFF, 0x00003FFF,
    0x00007FFF, 0x0000FFFF, 0x0001FFFF, 0x0003FFFF, 0x0007FFFF, 0x000FFFFF, 0x001FFFFF,
    0x003FFFFF, 0x007FFFFF, 0x00FFFFFF, 0x01FFFFFF, 0x03FFFFFF, 0x07FFFFFF, 0x0FFFFFFF,
    0x1FFFFFFF, 0x3FFFFFFF, 0x7FFFFFFF, static_cast<int>(0xFFFFFFFF),
};

// ---- set-up and mode ----

static void MSG_FirstInit(void) {
    // The override files are read once, by the first initialisation that
    // finds the filesystem started (in the server that is the first one).
    static bool overridesApplied = false;
    if (!overridesApplied && MSG_FilesystemReady()) {
        overridesApplied = true;
        MSG_CheckNETFPSFOverrides(kfalse);
        MSG_CheckNETFPSFOverrides(ktrue);
    }
    Huff_BuildFixed();
}

void MSG_Init(msg_s *msg, byte *data, int length) {
    MSG_FirstInit();
    memset(msg, 0, sizeof(*msg));
    msg->data = data;
    msg->maxsize = length;
}

void MSG_InitOOB(msg_s *msg, byte *data, int length) {
    MSG_Init(msg, data, length);
    msg->rawMode = 1;
}

void MSG_Clear(msg_s *msg) {
    msg->usedBytes = 0;
    msg->overflowed = 0;
    msg->bitPos = 0;
}

void MSG_initHuffman(void) { Huff_BuildFixed(); }

void MSG_shutdownHuffman(void) {}

// ---- bit fields ----

// Writes the low n bits of value (already masked, n <= 18 with any start
// bit) at bitPos. A byte the write starts is cleared first; the caller has
// made sure every touched byte lies below maxsize.
static inline void MSG_PutStreamBits(msg_s *msg, uint32_t value, int n) {
    int pos = msg->bitPos;
    byte *p = msg->data + (pos >> 3);
    int shift = pos & 7;
    uint32_t v = value << shift;
    if (shift == 0) p[0] = static_cast<byte>(v);
    else p[0] |= static_cast<byte>(v);
    if (shift + n > 8) {
        p[1] = static_cast<byte>(v >> 8);
        if (shift + n > 16) p[2] = static_cast<byte>(v >> 16);
    }
    msg->bitPos = pos + n;
}

// Byte i of the buffer, 0 at or past maxsize.
static inline uint32_t MSG_ByteAt(const msg_s *msg, int i) {
    return (i >= 0 && i < msg->maxsize) ? msg->data[i] : 0u;
}

// The next n (<= 17) stream bits at pos, first bit lowest; bits at or past
// maxsize read as 0.
static inline uint32_t MSG_PeekStreamBits(const msg_s *msg, int pos, int n) {
    int b = pos >> 3;
    uint32_t w;
    if (b >= 0 && b + 3 <= msg->maxsize) {
        const byte *p = msg->data + b;
        w = p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
    } else {
        w = MSG_ByteAt(msg, b) | (MSG_ByteAt(msg, b + 1) << 8) | (MSG_ByteAt(msg, b + 2) << 16);
    }
    return (w >> (pos & 7)) & ((1u << n) - 1);
}

// Decodes one fixed-code symbol at bitPos (0..255, or 256 for NYT).
static inline int MSG_GetFixedSymbol(msg_s *msg) {
    const uint32_t e = huffFixed.decode[MSG_PeekStreamBits(msg, msg->bitPos, HUFF_FIXED_MAX_BITS)];
    msg->bitPos += Huff_DecodeLength(e);
    return Huff_DecodeSymbol(e);
}

static inline bool MSG_NoRoom(msg_s *msg) {
    if (msg->maxsize - msg->usedBytes < 4) {
        msg->overflowed = 1;
        return true;
    }
    return false;
}

// The last bit of a write must leave usedBytes = (bitPos >> 3) + 1 within
// maxsize.
static inline bool MSG_BitsFit(msg_s *msg, int nbits) {
    if (((msg->bitPos + nbits) >> 3) >= msg->maxsize) {
        msg->overflowed = 1;
        return false;
    }
    return true;
}

void MSG_WriteBits(msg_s *msg, int value, int bits) {
    if (MSG_NoRoom(msg)) return;
    if (bits == 0 || bits < -31 || bits > 32) Com_Error(ERROR_DROP, "MSG_WriteBits: bad bits %i", bits);
    if (bits < 0) bits = -bits;

    if (msg->rawMode) {
        byte *p = msg->data + msg->usedBytes;
        uint32_t v = static_cast<uint32_t>(value);
        switch (bits) {
        case 8:
            p[0] = static_cast<byte>(v);
            break;
        case 16:
            p[0] = static_cast<byte>(v);
            p[1] = static_cast<byte>(v >> 8);
            break;
        case 32:
            p[0] = static_cast<byte>(v);
            p[1] = static_cast<byte>(v >> 8);
            p[2] = static_cast<byte>(v >> 16);
            p[3] = static_cast<byte>(v >> 24);
            break;
        default:
            Com_Error(ERROR_DROP, "can't write %d bits\n", bits);
        }
        msg->usedBytes += bits >> 3;
        msg->bitPos += bits;
        return;
    }

    uint32_t v = static_cast<uint32_t>(value);
    if (bits < 32) v &= (1u << bits) - 1;
    const int raw = bits & 7;
    const int nbytes = bits >> 3;
    int need = raw;
    for (int k = 0; k < nbytes; k++) need += huffFixed.encodeLen[(v >> (raw + 8 * k)) & 0xFF];
    if (!MSG_BitsFit(msg, need)) return;

    if (raw) MSG_PutStreamBits(msg, v & ((1u << raw) - 1), raw);
    for (int k = 0; k < nbytes; k++) {
        uint32_t b = (v >> (raw + 8 * k)) & 0xFF;
        MSG_PutStreamBits(msg, huffFixed.encodeBits[b], huffFixed.encodeLen[b]);
    }
    msg->usedBytes = (msg->bitPos >> 3) + 1;
}

static inline uint32_t MSG_Load32(const byte *p) {
    uint32_t w;
    memcpy(&w, p, sizeof(w));
    return w;  // little-endian host (i386)
}

static inline void MSG_Store32(byte *p, uint32_t w) { memcpy(p, &w, sizeof(w)); }

bool MSG_WriteCodedBits(msg_s *msg, const byte *data, int firstBit, int nbits) {
    if (msg->rawMode) return false;
    if (nbits <= 0) return true;
    const int pos = msg->bitPos;
    const int end = pos + nbits;
    // every write of the string then finds 4 bytes free and ends below maxsize
    const int used = msg->usedBytes > (end >> 3) + 1 ? msg->usedBytes : (end >> 3) + 1;
    if (used > msg->maxsize - 4) return false;

    // 32 bits of the string from source bit x on (firstBit <= x < its end),
    // 0 past its end; only the 32-bit words of data holding its bits are read.
    const int srcEnd = firstBit + nbits;
    const int lastWord = (srcEnd - 1) >> 5;
    const auto window = [data, srcEnd, lastWord](int x) {
        const int k = x >> 5, r = x & 31;
        uint32_t w = MSG_Load32(data + 4 * k) >> r;
        if (r && k < lastWord) w |= MSG_Load32(data + 4 * k + 4) << (32 - r);
        const int left = srcEnd - x;
        return left < 32 ? w & ((1u << left) - 1) : w;
    };

    // Byte o of the message from p on (o >= 4) holds the string's bits from
    // source bit x0 + 8o on; the first word holds its first 32 - shift bits.
    // A write that starts inside a byte ORs into it; one that starts a byte
    // sets it. Only the bytes holding bits of the string change: the last
    // word keeps the bytes after the last bit as they were (the reserve above
    // makes the whole word part of the buffer), as the writes leave them.
    byte *p = msg->data + (pos >> 3);
    const int shift = pos & 7;
    const int touched = ((end - 1) >> 3) - (pos >> 3) + 1;
    const int x0 = firstBit - shift;
    const auto storeEdge = [p, touched](int o, uint32_t w) {
        const int keep = touched - o;
        const uint32_t mask = keep >= 4 ? 0xFFFFFFFFu : (1u << (8 * keep)) - 1;
        MSG_Store32(p + o, (w & mask) | (MSG_Load32(p + o) & ~mask));
    };
    storeEdge(0, (window(firstBit) << shift) | (shift ? p[0] : 0u));

    // Whole blocks of string bits are a shifted copy of the source bytes: 16
    // bytes at a time while their loads stay in the source's words, then a
    // word at a time, then the last words as the first.
    const int t = x0 & 7;
    const int sb0 = x0 >> 3;  // source byte under message byte 0 (-1 when x0 < 0)
    const int readable = 4 * (lastWord + 1);
    // the last o of a block / a word whose bits are all string bits and whose
    // loads stay in the source's words (o <= 0: none)
    const auto lastStart = [=](int bytes, int loaded) {
        const int bySource = (srcEnd - x0 - 8 * bytes) >> 3, byLoads = readable - loaded - sb0;
        return bySource < byLoads ? bySource : byLoads;
    };
    int o = 4;
    if (const int last = lastStart(16, 24); o <= last) {
        const __m128i right = _mm_cvtsi32_si128(t), left = _mm_cvtsi32_si128(64 - t);
        for (; o <= last; o += 16) {
            const byte *s = data + sb0 + o;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 8));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(p + o),
                             _mm_or_si128(_mm_srl_epi64(a, right), _mm_sll_epi64(b, left)));
        }
    }
    if (const int last = lastStart(4, 8); o <= last) {
        const byte *s = data + sb0 + o;
        uint32_t cur = MSG_Load32(s);
        for (; o <= last; o += 4, s += 4) {
            const uint32_t next = MSG_Load32(s + 4);
            MSG_Store32(p + o, (cur >> t) | ((next << 1) << (31 - t)));
            cur = next;
        }
    }
    for (; o < touched; o += 4) storeEdge(o, window(x0 + 8 * o));
    msg->bitPos = end;
    msg->usedBytes = (end >> 3) + 1;
    return true;
}

bool MSG_WriteCoded(msg_s *msg, const byte *data, int nbits) { return MSG_WriteCodedBits(msg, data, 0, nbits); }

// A read that starts this many bytes or more before maxsize lies inside the
// buffer with its windows.
enum { MSG_FAST_READ_BYTES = MSG_CursorSpanBytes(7 + 4 * HUFF_FIXED_MAX_BITS) };

// The raw-mode reads near the buffer's end or of a bad width, the reads of
// no bits or a bad count, and those near either end of the buffer: every
// code is decoded on its own, bits at or past maxsize read as 0. Kept out of
// line so the fast path stays small.
__attribute__((noinline)) static int MSG_ReadBitsCareful(msg_s *msg, int bits);

// A raw-mode read of 8, 16 or 32 bits at readPos, when the 4 bytes from
// there lie inside the buffer: one load, the values MSG_ReadBitsCareful
// gives (16 bits sign-extended whatever the sign asked, 8 bits when asked).
static inline bool MSG_ReadRawInside(msg_s *msg, int bits, int *out) {
    const int n = bits < 0 ? -bits : bits;
    const int p = msg->readPos;
    if ((n != 8 && n != 16 && n != 32) || p < 0 || p > msg->maxsize - 4) return false;
    const uint32_t w = MSG_Load32(msg->data + p);
    if (n == 32)
        *out = static_cast<int>(w);
    else if (n == 16)
        *out = static_cast<int16_t>(w);
    else
        *out = bits < 0 ? static_cast<int8_t>(w) : static_cast<int>(w & 0xFF);
    msg->readPos = p + (n >> 3);
    msg->bitPos += n;
    return true;
}

int MSG_ReadBits(msg_s *msg, int bits) {
    const int n = bits < 0 ? -bits : bits;
    const int pos = msg->bitPos;
    if (msg->rawMode) {
        int value;
        return MSG_ReadRawInside(msg, bits, &value) ? value : MSG_ReadBitsCareful(msg, bits);
    }
    if (static_cast<unsigned>(n - 1) >= 32u || pos < 0 || (pos >> 3) + MSG_FAST_READ_BYTES > msg->maxsize)
        return MSG_ReadBitsCareful(msg, bits);
    msgCursor_s c{msg->data, pos};
    uint32_t value = MSG_CursorRead(&c, n);
    const int at = c.pos;
    msg->bitPos = at;
    msg->readPos = (at >> 3) + 1;
    if (bits < 0 && n < 32 && (value & (1u << (n - 1)))) value |= ~((1u << n) - 1);
    return static_cast<int>(value);
}

__attribute__((noinline)) static int MSG_ReadBitsCareful(msg_s *msg, int bits) {
    bool sgn = false;
    if (bits < 0) {
        bits = -bits;
        sgn = true;
    }
    if (bits > 32) Com_Error(ERROR_DROP, "MSG_ReadBits: bad bits %i", bits);

    uint32_t value = 0;
    if (msg->rawMode) {
        const int p = msg->readPos;
        switch (bits) {
        case 8:
            value = MSG_ByteAt(msg, p);
            break;
        case 16:
            value = static_cast<uint32_t>(static_cast<int32_t>(
                static_cast<int16_t>(MSG_ByteAt(msg, p) | (MSG_ByteAt(msg, p + 1) << 8))));
            break;
        case 32:
            value = MSG_ByteAt(msg, p) | (MSG_ByteAt(msg, p + 1) << 8) |
                    (MSG_ByteAt(msg, p + 2) << 16) | (MSG_ByteAt(msg, p + 3) << 24);
            break;
        default:
            Com_Error(ERROR_DROP, "can't read %d bits\n", bits);
        }
        msg->readPos += bits >> 3;
        msg->bitPos += bits;
    } else {
        const int raw = bits & 7;
        if (raw) {
            value = MSG_PeekStreamBits(msg, msg->bitPos, raw);
            msg->bitPos += raw;
        }
        for (int k = 0; k < bits >> 3; k++) {
            value |= static_cast<uint32_t>(MSG_GetFixedSymbol(msg)) << (raw + 8 * k);
        }
        msg->readPos = (msg->bitPos >> 3) + 1;
    }

    if (sgn && bits > 0 && bits < 32 && (value & (1u << (bits - 1)))) value |= ~((1u << bits) - 1);
    return static_cast<int>(value);
}

// ---- typed writers ----

void MSG_WriteChar(msg_s *msg, int c) { MSG_WriteBits(msg, c & 0xFF, 8); }

void MSG_WriteByte(msg_s *msg, int c) { MSG_WriteBits(msg, c & 0xFF, 8); }

void MSG_WriteShort(msg_s *msg, int c) { MSG_WriteBits(msg, c & 0xFFFF, 16); }

void MSG_WriteLong(msg_s *msg, int c) { MSG_WriteBits(msg, c, 32); }

void MSG_WriteFloat(msg_s *msg, float f) { MSG_WriteBits(msg, MSG_FloatBits(f), 32); }

void MSG_WriteData(msg_s *msg, const void *data, int length) {
    const byte *src = static_cast<const byte *>(data);
    if (msg->rawMode) {
        // the byte writes of MSG_WriteBits: each is made while 4 bytes are
        // free, the rest are dropped
        if (length <= 0) return;
        int fit = msg->maxsize - 3 - msg->usedBytes;
        if (fit < 0) fit = 0;
        if (fit > length) fit = length;
        memcpy(msg->data + msg->usedBytes, src, fit);
        msg->usedBytes += fit;
        msg->bitPos += 8 * fit;
        if (fit < length) msg->overflowed = 1;
        return;
    }
    // the bit-packed loop of MSG_WriteBits for whole bytes, kept tight
    for (int i = 0; i < length; i++) {
        if (MSG_NoRoom(msg)) return;
        const int len = huffFixed.encodeLen[src[i]];
        if (!MSG_BitsFit(msg, len)) return;
        MSG_PutStreamBits(msg, huffFixed.encodeBits[src[i]], len);
        msg->usedBytes = (msg->bitPos >> 3) + 1;
    }
}

// x86 truncation: values outside the int range (and NaN) give INT_MIN.
static int MSG_TruncToInt(float f) {
    if (!(f > -2147483904.0f && f < 2147483648.0f)) return INT_MIN;
    return static_cast<int>(f);
}

void MSG_WriteAngle(msg_s *msg, float f) {
    float t = f * 256.0f;
    t = t / 360.0f;
    MSG_WriteByte(msg, MSG_TruncToInt(t) & 0xFF);
}

void MSG_WriteAngle16(msg_s *msg, float f) {
    float t = f * 65536.0f;
    t = t / 360.0f;
    MSG_WriteShort(msg, MSG_TruncToInt(t) & 0xFFFF);
}

static void MSG_WriteLimitedString(msg_s *msg, const char *s, size_t limit, const char *warning) {
    if (!s) {
        MSG_WriteData(msg, "", 1);
        return;
    }
    size_t l = strlen(s);
    if (l >= limit) {
        Com_Printf("%s", warning);
        MSG_WriteData(msg, "", 1);
        return;
    }
    MSG_WriteData(msg, s, static_cast<int>(l + 1));
}

void MSG_WriteString(msg_s *msg, const char *s) {
    MSG_WriteLimitedString(msg, s, MAX_STRING_CHARS, "MSG_WriteString: MAX_STRING_CHARS");
}

void MSG_WriteBigString(msg_s *msg, const char *s) {
    MSG_WriteLimitedString(msg, s, BIG_INFO_STRING, "MSG_WriteString: BIG_INFO_STRING");
}

// ---- typed readers ----

static inline bool MSG_PastEnd(const msg_s *msg) { return msg->readPos > msg->usedBytes; }

int MSG_ReadChar(msg_s *msg) {
    int c = static_cast<signed char>(MSG_ReadBits(msg, 8));
    return MSG_PastEnd(msg) ? -1 : c;
}

// MSG_ReadByte in raw mode and near either end of the buffer; out of line,
// so the bit-packed read inside the buffer needs few registers.
__attribute__((noinline)) static int MSG_ReadByteCareful(msg_s *msg) {
    int c;
    if (msg->rawMode) {
        c = static_cast<byte>(MSG_ReadBits(msg, 8));
    } else {
        c = MSG_GetFixedSymbol(msg) & 0xFF;
        msg->readPos = (msg->bitPos >> 3) + 1;
    }
    return MSG_PastEnd(msg) ? -1 : c;
}

int MSG_ReadByte(msg_s *msg) {
    const int pos = msg->bitPos;
    if (msg->rawMode || pos < 0 || (pos >> 3) + 4 > msg->maxsize) return MSG_ReadByteCareful(msg);
    const uint32_t e = huffFixed.decode[MSG_CursorWindow(msg->data, pos) & ((1u << HUFF_FIXED_MAX_BITS) - 1)];
    const int at = pos + Huff_DecodeLength(e);
    msg->bitPos = at;
    msg->readPos = (at >> 3) + 1;
    return msg->readPos > msg->usedBytes ? -1 : Huff_DecodeSymbol(e) & 0xFF;
}

// A raw read inside the buffer (packet headers) takes no more than a load:
// the bit-packed read is a call of its own.
__attribute__((noinline)) static int MSG_ReadBitsOutOfLine(msg_s *msg, int bits) { return MSG_ReadBits(msg, bits); }

int MSG_ReadShort(msg_s *msg) {
    int c;
    if (!msg->rawMode || !MSG_ReadRawInside(msg, 16, &c)) c = static_cast<int16_t>(MSG_ReadBitsOutOfLine(msg, 16));
    return MSG_PastEnd(msg) ? -1 : c;
}

int MSG_ReadLong(msg_s *msg) {
    int c;
    if (!msg->rawMode || !MSG_ReadRawInside(msg, 32, &c)) c = MSG_ReadBitsOutOfLine(msg, 32);
    return MSG_PastEnd(msg) ? -1 : c;
}

void MSG_ReadLongs(msg_s *msg, int *out, int count) {
    const int pos = msg->bitPos;
    if (msg->rawMode || count <= 0 || count > 8 || pos < 0 ||
        (pos >> 3) + MSG_CursorSpanBytes(count * 4 * HUFF_FIXED_MAX_BITS) > msg->maxsize) {
        for (int i = 0; i < count; i++) out[i] = MSG_ReadLong(msg);
        return;
    }
    // the reads of MSG_ReadBits's fast path, one after another
    msgCursor_s c{msg->data, pos};
    for (int i = 0; i < count; i++) {
        const uint32_t value = MSG_CursorRead(&c, 32);
        out[i] = (c.pos >> 3) + 1 > msg->usedBytes ? -1 : static_cast<int>(value);
    }
    msg->bitPos = c.pos;
    msg->readPos = (c.pos >> 3) + 1;
}

float MSG_ReadFloat(msg_s *msg) {
    float f = MSG_IntBitsToFloat(MSG_ReadBits(msg, 32));
    return MSG_PastEnd(msg) ? -1.0f : f;
}

float MSG_ReadAngle16(msg_s *msg) {
    int c = static_cast<int16_t>(MSG_ReadBits(msg, 16));
    if (MSG_PastEnd(msg)) c = -1;
    return static_cast<float>(c * (360.0 / 65536));
}

int MSG_ReadData(msg_s *msg, void *buffer, int length) {
    byte *dst = static_cast<byte *>(buffer);
    int c = 0;
    int i = 0;
    if (!msg->rawMode && length > 0) {
        // MSG_ReadByte's bit-packed path, kept tight: a byte is past the end
        // when the read leaves (bitPos >> 3) + 1 above usedBytes
        const byte *data = msg->data;
        const int64_t endBits = static_cast<int64_t>(msg->usedBytes) * 8;
        int pos = msg->bitPos;
        // 32-bit window: the target has no 64-bit registers
        uint32_t window = 0;  // the stream from pos on, first bit lowest
        int avail = 0;        // valid bits in window
        for (; i < length; i++) {
            if (avail < HUFF_FIXED_MAX_BITS) {
                if ((pos >> 3) + 4 > msg->maxsize) break;  // the careful path finishes
                memcpy(&window, data + (pos >> 3), sizeof(window));
                window >>= pos & 7;
                avail = 32 - (pos & 7);
            }
            const uint32_t e = huffFixed.decode[window & ((1u << HUFF_FIXED_MAX_BITS) - 1)];
            const int len = Huff_DecodeLength(e);
            pos += len;
            c = pos < endBits ? (Huff_DecodeSymbol(e) & 0xFF) : -1;
            dst[i] = static_cast<byte>(c);
            const int both = Huff_DecodePairLength(e);
            if (both && i + 1 < length) {
                // the second code of the look-up is the next byte
                pos += both - len;
                c = pos < endBits ? Huff_DecodeSecond(e) : -1;
                dst[++i] = static_cast<byte>(c);
                window >>= both;
                avail -= both;
            } else {
                window >>= len;
                avail -= len;
            }
        }
        msg->bitPos = pos;
        msg->readPos = (pos >> 3) + 1;
    }
    for (; i < length; i++) {
        c = MSG_ReadByte(msg);
        dst[i] = static_cast<byte>(c);
    }
    return c;
}

// Reads up to size bytes into buf, keeping at most size - 1 characters.
static char *MSG_ReadStringInto(msg_s *msg, char *buf, int size, bool stopAtLine) {
    int l = 0;
    do {
        int c = MSG_ReadByte(msg);
        if (c == -1 || c == 0) break;
        if (stopAtLine && c == '\n') break;
        if (c == '%') c = '.';
        buf[l++] = static_cast<char>(c);
    } while (l < size);
    if (l >= size) l = size - 1;
    buf[l] = 0;
    return buf;
}

char *MSG_ReadString(msg_s *msg) {
    static char string[MAX_STRING_CHARS];
    return MSG_ReadStringInto(msg, string, sizeof(string), false);
}

char *MSG_ReadBigString(msg_s *msg) {
    static char string[BIG_INFO_STRING];
    return MSG_ReadStringInto(msg, string, sizeof(string), false);
}

char *MSG_ReadStringLine(msg_s *msg) {
    static char string[MAX_STRING_CHARS];
    return MSG_ReadStringInto(msg, string, sizeof(string), true);
}

// ---- single-value deltas ----

void MSG_WriteDelta(msg_s *msg, int oldV, int newV, int bits) {
    if (oldV == newV) {
        MSG_WriteBits(msg, 0, 1);
        return;
    }
    MSG_WriteBits(msg, 1, 1);
    MSG_WriteBits(msg, newV, bits);
}

int MSG_ReadDelta(msg_s *msg, int oldV, int bits) {
    if (MSG_ReadBits(msg, 1)) return MSG_ReadBits(msg, bits);
    return oldV;
}

void MSG_WriteDeltaFloat(msg_s *msg, float oldV, float newV) {
    if (oldV == newV) {
        MSG_WriteBits(msg, 0, 1);
        return;
    }
    MSG_WriteBits(msg, 1, 1);
    MSG_WriteBits(msg, MSG_FloatBits(newV), 32);
}

float MSG_ReadDeltaFloat(msg_s *msg, float oldV) {
    if (MSG_ReadBits(msg, 1)) return MSG_IntBitsToFloat(MSG_ReadBits(msg, 32));
    return oldV;
}

void MSG_WriteDeltaKey(msg_s *msg, int key, int oldV, int newV, int bits) {
    if (oldV == newV) {
        MSG_WriteBits(msg, 0, 1);
        return;
    }
    MSG_WriteBits(msg, 1, 1);
    MSG_WriteBits(msg, (key ^ newV) & MSG_BitMask(bits), bits);
}

int MSG_ReadDeltaKey(msg_s *msg, int key, int oldV, int bits) {
    if (MSG_ReadBits(msg, 1)) return MSG_ReadBits(msg, bits) ^ (key & MSG_BitMask(bits));
    return oldV;
}

void MSG_WriteDeltaKeyFloat(msg_s *msg, int key, float oldV, float newV) {
    if (oldV == newV) {
        MSG_WriteBits(msg, 0, 1);
        return;
    }
    MSG_WriteBits(msg, 1, 1);
    MSG_WriteBits(msg, key ^ MSG_FloatBits(newV), 32);
}

float MSG_ReadDeltaKeyFloat(msg_s *msg, int key, float oldV) {
    if (MSG_ReadBits(msg, 1)) return MSG_IntBitsToFloat(key ^ MSG_ReadBits(msg, 32));
    return oldV;
}
