// MD4 block checksum, MD5 and HMAC-MD5 against the published test vectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/common.h"
#include "common/md5.h"

namespace {

// Digest results are compared with known vectors as text or, for the MD4 checksum, as one folded
// 32-bit number. Small helpers convert between hexadecimal and bytes and run the Init, Update,
// Final sequence of MD5 and HMAC-MD5, so that each test only supplies messages and expected
// values. Hex input is read two digits at a time, and a trailing single digit is dropped. Messages
// are passed with explicit lengths because some contain zero bytes.
std::vector<unsigned char> FromHex(const std::string &hex) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back((unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Digits come out in lower case, high half of each byte first, to match the spelling of the
// expected strings.
std::string ToHex(const unsigned char *d, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

// The block checksum is the MD4 digest's four little-endian words folded by XOR.
unsigned FoldDigest(const std::string &hex) {
    // The hex string must hold 32 digits, because the loop below reads all 16 bytes without
    // checking the size.
    std::vector<unsigned char> d = FromHex(hex);
    unsigned r = 0;
    // The first byte of each group is the lowest: 31 d6 cf e0 is read as 0xe0cfd631.
    for (int w = 0; w < 4; w++)
        r ^= (unsigned)d[4 * w] | (unsigned)d[4 * w + 1] << 8 | (unsigned)d[4 * w + 2] << 16 |
             (unsigned)d[4 * w + 3] << 24;
    return r;
}

// The string starts with a zero byte, so it must be used through data() and size(), not as a C
// string.
std::string Bytes(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += (char)i;
    return s;
}

// 80 bytes exceed one 64-byte block, so this message exercises both a full block and a tail.
const std::string kDigits80 =
    "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
const std::string kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

TEST(BlockChecksum, Rfc1320Vectors) {
    // Padding adds at least one marker byte and an 8-byte length. That makes 55 + 9 = 64 fit
    // exactly, while 56 + 9 = 65 and the 62-character message, at 71, need a second block.
    struct {
        std::string msg, md4;
    } cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {kAlnum, "043f8582f241db351ce627e153e7f0e4"},  // padding spills into a second block
        {kDigits80, "e33b4ddc9c38f2199c3e7b164fcc0536"},
        // Block-boundary lengths: one whole block and an empty tail, and the
        // longest tail whose padding fits in one block.
        {Bytes(64), "2de6578f0e7898fa17acd84b79685d3a"},
        {Bytes(55), "cc8a7f2bd608e3eeecb7f121d13bea55"},
        {Bytes(56), "b8e94b6408bbfa6ec9805bf21bc05cbd"},
    };
    for (auto &c : cases)
        EXPECT_EQ(Com_BlockChecksum(c.msg.data(), (int)c.msg.size()), FoldDigest(c.md4)) << c.msg.size();
}

// The chunk size must not be 0, or the loop would never advance.
std::string Md5Hex(const std::string &msg, size_t chunk) {
    MD5Context ctx;
    MD5Init(&ctx);
    // The last piece is shortened to what remains: 80 bytes in chunks of 63 are fed as 63 and 17.
    // An empty message skips Update and goes straight from Init to Final.
    for (size_t i = 0; i < msg.size(); i += chunk)
        MD5Update(&ctx, (const unsigned char *)msg.data() + i, (unsigned)std::min(chunk, msg.size() - i));
    unsigned char d[16];
    MD5Final(&ctx, d);
    return ToHex(d, 16);
}

TEST(Md5, Rfc1321VectorsInAnyChunking) {
    struct {
        std::string msg, md5;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {kAlnum, "d174ab98d277d9f5a5611c2c9f419d9f"},
        {kDigits80, "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // Sizes just below, at and above 64 test how partial blocks are buffered between calls, while
    // 1000 passes each message in one piece. The digest must not depend on the split.
    for (auto &c : cases)
        for (size_t chunk : {1, 7, 63, 64, 65, 1000}) EXPECT_EQ(Md5Hex(c.msg, chunk), c.md5) << c.msg << " " << chunk;
}

// One-shot form with a fresh context, which also serves as the reference value for the context
// reuse test.
std::string HmacHex(const std::string &key, const std::string &data) {
    hmacMD5Context_t ctx;
    HMAC_MD5_Init(&ctx, (const unsigned char *)key.data(), (unsigned)key.size());
    HMAC_MD5_Update(&ctx, (const unsigned char *)data.data(), (unsigned)data.size());
    unsigned char d[16];
    HMAC_MD5_Final(&ctx, d);
    return ToHex(d, 16);
}

TEST(HmacMd5, Rfc2104AndRfc2202Vectors) {
    struct {
        std::string key, data, mac;
    } cases[] = {
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        // Keys longer than a block are replaced by their MD5 digest.
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6f630fad67cda0ee1fb1f562db3aa53e"},
    };
    for (auto &c : cases) EXPECT_EQ(HmacHex(c.key, c.data), c.mac) << c.data;

    // Hashes the 80-byte key by hand and uses the 16-byte digest as the key; both must
    // authenticate a message identically.
    unsigned char keyDigest[16];
    MD5Context m;
    MD5Init(&m);
    std::string longKey(80, '\xaa');
    MD5Update(&m, (const unsigned char *)longKey.data(), 80);
    MD5Final(&m, keyDigest);
    // The length is given explicitly because a digest may contain zero bytes.
    EXPECT_EQ(HmacHex(longKey, "x"), HmacHex(std::string((char *)keyDigest, 16), "x"));
}

// The challenge code reuses one context: Update, Update, Final, Reset.
TEST(HmacMd5, ResetServesTheNextMessageUnderTheSameKey) {
    const std::string key = "challenge-key-16";
    hmacMD5Context_t ctx;
    HMAC_MD5_Init(&ctx, (const unsigned char *)key.data(), (unsigned)key.size());
    unsigned char d[16];
    HMAC_MD5_Update(&ctx, (const unsigned char *)"first", 5);
    HMAC_MD5_Final(&ctx, d);
    EXPECT_EQ(ToHex(d, 16), HmacHex(key, "first"));
    // Final consumes the running state; Reset brings back the state just after keying, without the
    // key being passed again.
    HMAC_MD5_Reset(&ctx);
    // The message arrives in two pieces, and the result must equal that of the joined text.
    HMAC_MD5_Update(&ctx, (const unsigned char *)"sec", 3);
    HMAC_MD5_Update(&ctx, (const unsigned char *)"ond", 3);
    HMAC_MD5_Final(&ctx, d);
    EXPECT_EQ(ToHex(d, 16), HmacHex(key, "second"));
}

}  // namespace
