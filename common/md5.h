// MD5 (RFC 1321), the file digest and HMAC-MD5 (RFC 2104, block size 64),
// which keys the server's connection challenges.
//
// Threading: one thread. Com_MD5File (in common.h) returns a static 33-byte
// text valid until it runs again.
#pragma once

#include "common/k_shared.h"

struct MD5Context {
    uint32_t buf[4];    // state words
    uint32_t bits[2];   // message length in bits, low word first
    unsigned char in[64];
};

// The key is kept only as the two pads, never itself.
struct hmacMD5Context_t {
    MD5Context md5;
    unsigned char ipad[64];  // key ^ 0x36, padded with 0x36
    unsigned char opad[64];  // key ^ 0x5C, padded with 0x5C
};

void MD5Init(MD5Context *ctx);
void MD5Update(MD5Context *ctx, const unsigned char *buf, unsigned len);
void MD5Final(MD5Context *ctx, unsigned char digest[16]);
void MD5Transform(uint32_t buf[4], const unsigned char in[64]);

void HMAC_MD5_Init(hmacMD5Context_t *ctx, const unsigned char *key, unsigned keyLength);
void HMAC_MD5_Update(hmacMD5Context_t *ctx, const unsigned char *data, unsigned length);
// Afterwards the context holds a finished outer hash: Reset before reuse.
void HMAC_MD5_Final(hmacMD5Context_t *ctx, unsigned char digest[16]);
// Starts the next message under the same key.
void HMAC_MD5_Reset(hmacMD5Context_t *ctx);
