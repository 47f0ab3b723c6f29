// MD5, the file digest and HMAC-MD5. Words are little-endian and encoded and
// decoded byte by byte.
#include "common/md5.h"
#include "common/common.h"

#include <cstring>

// Computes MD5 digests incrementally and builds a file digest and a keyed HMAC on top of them. A
// context goes through MD5Init, any number of MD5Update calls and one MD5Final; Update gathers
// partial blocks in the context and hands full ones to MD5Transform. Com_MD5File runs that
// sequence over a file read in pieces and returns hex text. The HMAC functions wrap the same
// context: Init prepares the pads and starts the inner hash, Update feeds it, and Final adds the
// outer hash.
static uint32_t GetLE32(const unsigned char *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void PutLE32(unsigned char *p, uint32_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

void MD5Init(MD5Context *ctx) {
    ctx->buf[0] = 0x67452301u;
    ctx->buf[1] = 0xEFCDAB89u;
    ctx->buf[2] = 0x98BADCFEu;
    ctx->buf[3] = 0x10325476u;
    ctx->bits[0] = 0;
    ctx->bits[1] = 0;
    memset(ctx->in, 0, sizeof(ctx->in));
}

static inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void MD5Transform(uint32_t buf[4], const unsigned char in[64]) {
    // Per-step additive constants: floor(abs(sin(i + 1)) * 2^32).
    static const uint32_t K[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
    };
    static const int S[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

    uint32_t x[16];
    for (int i = 0; i < 16; i++) x[i] = GetLE32(in + 4 * i);
    uint32_t a = buf[0], b = buf[1], c = buf[2], d = buf[3];
    for (int i = 0; i < 64; i++) {
        uint32_t f;
        int g;
        // Each round visits all 16 words once in its own order. Round two starts at i = 16 with
        // word 81 % 16 = 1, then 6 and 11; round three starts with word 5, round four with word 0.
        switch (i / 16) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        uint32_t t = d;
        d = c;
        c = b;
        // The right side still reads the old b, which c has just received; f was computed before
        // the registers moved, so the shuffle does not disturb it.
        b = b + Rol(a + f + K[i] + x[g], S[i / 16][i % 4]);
        a = t;
    }
    buf[0] += a;
    buf[1] += b;
    buf[2] += c;
    buf[3] += d;
}

void MD5Update(MD5Context *ctx, const unsigned char *buf, unsigned len) {
    uint32_t t = ctx->bits[0];
    ctx->bits[0] = t + ((uint32_t)len << 3);
    // A low word smaller than before means the addition wrapped. With t = 0xFFFFFFF8 and one more
    // byte, the sum is 0 and the carry goes into the high word. The next line adds the bits of len
    // that the shift by 3 pushed out.
    if (ctx->bits[0] < t) ctx->bits[1]++;
    ctx->bits[1] += (uint32_t)len >> 29;

    // Uses t, the count before this call, because bits[0] already includes the new bytes.
    unsigned used = (t >> 3) & 0x3F;  // bytes already waiting in ctx->in
    if (used) {
        // With 60 bytes waiting and 10 arriving, space is 4: those complete the block, it is
        // transformed, and the last 6 go to the start of ctx->in.
        unsigned space = 64 - used;
        if (len < space) {
            memcpy(ctx->in + used, buf, len);
            return;
        }
        memcpy(ctx->in + used, buf, space);
        MD5Transform(ctx->buf, ctx->in);
        buf += space;
        len -= space;
    }
    while (len >= 64) {
        MD5Transform(ctx->buf, buf);
        buf += 64;
        len -= 64;
    }
    if (len) memcpy(ctx->in, buf, len);
}

void MD5Final(MD5Context *ctx, unsigned char digest[16]) {
    unsigned used = (ctx->bits[0] >> 3) & 0x3F;
    // Room for the 0x80 byte is certain, since Update never leaves a full block waiting: used is
    // at most 63.
    unsigned char *p = ctx->in + used;
    *p++ = 0x80;
    unsigned count = 64 - 1 - used;
    // The bit count needs the last 8 bytes. With used = 55, count is 8 and everything fits in one
    // block; with used = 56, count is 7, so this block is zero-filled and transformed and the
    // count goes into a second one.
    if (count < 8) {
        memset(p, 0, count);
        MD5Transform(ctx->buf, ctx->in);
        memset(ctx->in, 0, 56);
    } else {
        memset(p, 0, count - 8);
    }
    PutLE32(ctx->in + 56, ctx->bits[0]);
    PutLE32(ctx->in + 60, ctx->bits[1]);
    MD5Transform(ctx->buf, ctx->in);
    for (int i = 0; i < 4; i++) PutLE32(digest + 4 * i, ctx->buf[i]);
}

// ---------------------------------------------------------------- file digest

const char *Com_MD5File(const char *filename, int length, const char *prefix, int prefixLength) {
    static char finalsum[33];
    // Failures to open and empty files return this empty string, so callers can tell them from a
    // digest.
    finalsum[0] = 0;

    fileHandle_t f = 0;
    if (!com_fileServices.SV_FOpenFileRead) return finalsum;
    int filelen = com_fileServices.SV_FOpenFileRead(filename, &f);
    if (!f) return finalsum;
    if (filelen < 1) {
        com_fileServices.FCloseFile(f);
        return finalsum;
    }

    MD5Context md5;
    MD5Init(&md5);
    if (prefixLength > 0 && prefix && *prefix) MD5Update(&md5, (const unsigned char *)prefix, (unsigned)prefixLength);

    // A length of 0, or one beyond the end of the file, selects the whole file.
    int total = (length && length <= filelen) ? length : filelen;
    unsigned char buffer[2048];
    while (total > 0) {
        int want = total < (int)sizeof(buffer) ? total : (int)sizeof(buffer);
        int r = com_fileServices.Read(buffer, want, f);
        if (r < 1) break;
        MD5Update(&md5, buffer, (unsigned)r);
        total -= r;
        if (r < want) break;
    }
    com_fileServices.FCloseFile(f);

    unsigned char digest[16];
    MD5Final(&md5, digest);
    // Size 3 holds two digits and the terminator. Each write starts on the previous terminator,
    // and the last one ends at finalsum[32].
    for (int i = 0; i < 16; i++) Com_sprintf(finalsum + 2 * i, 3, "%02X", digest[i]);
    return finalsum;
}

// ---------------------------------------------------------------- HMAC-MD5

void HMAC_MD5_Init(hmacMD5Context_t *ctx, const unsigned char *key, unsigned keyLength) {
    unsigned char shortKey[16];
    // Only keys longer than the 64-byte block are replaced by their digest; a key of exactly 64
    // bytes is used as it is. ctx->md5 is borrowed for this, and the Reset at the end starts it
    // afresh.
    if (keyLength > 64) {
        MD5Init(&ctx->md5);
        MD5Update(&ctx->md5, key, keyLength);
        MD5Final(&ctx->md5, shortKey);
        key = shortKey;
        keyLength = 16;
    }
    for (unsigned i = 0; i < 64; i++) {
        unsigned char k = i < keyLength ? key[i] : 0;
        ctx->ipad[i] = k ^ 0x36;
        ctx->opad[i] = k ^ 0x5C;
    }
    memset(shortKey, 0, sizeof(shortKey));
    HMAC_MD5_Reset(ctx);
}

void HMAC_MD5_Update(hmacMD5Context_t *ctx, const unsigned char *data, unsigned length) {
    MD5Update(&ctx->md5, data, length);
}

void HMAC_MD5_Final(hmacMD5Context_t *ctx, unsigned char digest[16]) {
    unsigned char inner[16];
    MD5Final(&ctx->md5, inner);
    MD5Init(&ctx->md5);
    // The inner digest is already saved in a local, so the same MD5 context can be restarted for
    // the outer hash over opad and that digest.
    MD5Update(&ctx->md5, ctx->opad, 64);
    MD5Update(&ctx->md5, inner, 16);
    MD5Final(&ctx->md5, digest);
}

void HMAC_MD5_Reset(hmacMD5Context_t *ctx) {
    MD5Init(&ctx->md5);
    // The inner pad is hashed first, so the data passed to HMAC_MD5_Update follows it directly.
    MD5Update(&ctx->md5, ctx->ipad, 64);
}
