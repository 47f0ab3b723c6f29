// The K_ string family and bounded formatting. Comparisons fold case by ASCII
// letters only, so names compare the same under every locale; K_strlwr and
// K_strupr follow the process locale.
#include "common/k_shared.h"
#include "common/common.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Classifies, compares, copies, edits and formats text in buffers that the caller mostly provides.
// Case-blind comparison and search all go through K_stricmpn, which folds with FoldUpper. The
// editing routines work in place: they read ahead of where they write, so the text can only shrink
// or keep its length. Com_TruncateLongString is built from K_strncpyz and K_strcat. The only state
// kept between calls is va's set of buffers and its index.
int K_isprint(int c) { return c >= 32 && c <= 126; }
// Characters from 128 to 254 count only when passed as unsigned values; a negative char fails the
// test.
int K_isprintext(int c) { return (c >= 32 && c <= 126) || (c >= 128 && c <= 254); }
int K_isgraph(int c) { return (c >= 33 && c <= 126) || (c >= 128 && c <= 254); }
int K_islower(int c) { return c >= 'a' && c <= 'z'; }
int K_isupper(int c) { return c >= 'A' && c <= 'Z'; }
int K_isalpha(int c) { return K_islower(c) || K_isupper(c); }

kboolean K_isanumber(const char *s) {
    if (!s || !*s) return kfalse;
    char *end;
    // strtod sets errno on a range error but never clears it, so an old ERANGE would otherwise
    // reject a good number.
    errno = 0;
    double d = strtod(s, &end);
    // The whole string must be consumed, so "12a" fails. The last test rejects "inf" and "nan",
    // which strtod accepts.
    return *end == 0 && errno != ERANGE && std::isfinite(d);
}

// A NaN fails the range comparison and returns kfalse. The upper bound is an excluded 2147483648
// because the largest int has no exact float.
kboolean K_isintegral(float f) {
    // Outside the int range the conversion is undefined; no such value is integral as an int.
    if (!(f >= (float)INT_MIN && f < 2147483648.0f)) return kfalse;
    return (float)(int)f == f;
}

char *K_strrchr(const char *string, int c) {
    char cc = (char)c;
    const char *found = nullptr;
    for (const char *s = string;; s++) {
        // The match is tested before the terminator, so searching for 0 returns the end of the
        // string.
        if (*s == cc) found = s;
        if (!*s) break;
    }
    return const_cast<char *>(found);
}

// The result is terminated whenever destsize is at least 1. strncpy fills the unused rest with
// zeros, so dest must really have destsize bytes.
void K_strncpyz(char *dest, const char *src, int destsize) {
    if (destsize < 1) return;
    if (!src) src = "";
    strncpy(dest, src, destsize - 1);
    dest[destsize - 1] = 0;
}

static int FoldUpper(int c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

// Null sorts before any string, and two nulls are equal. Folding to upper case places "a" (65)
// before "_" (95).
int K_stricmpn(const char *s1, const char *s2, int n) {
    if (!s1) return s2 ? -1 : 0;
    if (!s2) return 1;
    while (n-- > 0) {
        int c1 = FoldUpper((unsigned char)*s1++);
        int c2 = FoldUpper((unsigned char)*s2++);
        if (c1 != c2) return c1 < c2 ? -1 : 1;
        if (!c1) return 0;
    }
    return 0;
}

// A null argument gives -1 even when both are null, unlike K_stricmpn.
int K_stricmp(const char *s1, const char *s2) {
    return (s1 && s2) ? K_stricmpn(s1, s2, 99999) : -1;
}

int K_strncmp(const char *s1, const char *s2, int n) {
    while (n-- > 0) {
        int c1 = (unsigned char)*s1++, c2 = (unsigned char)*s2++;
        if (c1 != c2) return c1 < c2 ? -1 : 1;
        if (!c1) return 0;
    }
    return 0;
}

char *K_strlwr(char *s1) {
    // tolower is defined only for unsigned char values and EOF, hence the cast before the call.
    for (char *s = s1; *s; s++) *s = (char)tolower((unsigned char)*s);
    return s1;
}

char *K_strupr(char *s1) {
    for (char *s = s1; *s; s++) *s = (char)toupper((unsigned char)*s);
    return s1;
}

// Appends all of src or nothing. With "abcd" in a buffer of 8, "xyz" fits exactly, while "wxyz"
// leaves dest unchanged.
void K_strcat(char *dest, int size, const char *src) {
    int l1 = (int)strlen(dest);
    if ((int)strlen(src) + 1 <= size - l1) memcpy(dest + l1, src, strlen(src) + 1);
}

const char *K_stristr(const char *s, const char *find) {
    size_t len = strlen(find);
    if (!len) return s;
    for (; *s; s++)
        if (!K_stricmpn(s, find, (int)len)) return s;
    return nullptr;
}

// Counts the characters left once colour codes are taken out: "^1Red" gives 3.
int K_PrintStrlen(const char *string) {
    if (!string) return 0;
    int len = 0;
    for (const char *p = string; *p;) {
        if (K_IsColorString(p)) {
            p += 2;
            continue;
        }
        p++;
        len++;
    }
    return len;
}

char *K_CleanStr(char *string) {
    char *d = string;
    for (const char *s = string; *s;) {
        if (K_IsColorString(s)) {
            s += 2;
            continue;
        }
        int c = (unsigned char)*s++;
        if (c >= 32 && c <= 126) *d++ = (char)c;
    }
    *d = 0;
    return string;
}

// Removing a code can join its neighbours into a new one, so passes repeat until one removes
// nothing. "^^11x" becomes "^1x" and then "x".
void K_StripColor(char *text) {
    bool removed;
    do {
        removed = false;
        char *d = text;
        for (const char *s = text; *s;) {
            if (K_IsColorString(s)) {
                s += 2;
                removed = true;
                continue;
            }
            *d++ = *s++;
        }
        *d = 0;
    } while (removed);
}

// A character found at index i of strip becomes repl[i], or is dropped when repl is shorter or
// null. With strip "abc" and repl "x", the text "cab" becomes "x".
void K_strstrip(char *string, const char *strip, const char *repl) {
    size_t replLen = repl ? strlen(repl) : 0;
    char *d = string;
    for (const char *s = string; *s; s++) {
        const char *hit = strchr(strip, *s);
        if (!hit) {
            *d++ = *s;
            continue;
        }
        size_t i = (size_t)(hit - strip);
        if (i < replLen) *d++ = repl[i];
    }
    *d = 0;
}

const char *K_strchrs(const char *string, const char *search) {
    for (const char *p = string; *p; p++)
        if (strchr(search, *p)) return p;
    return nullptr;
}

// bitsPerByte is the number of bits used in each 32-bit element and must be from 1 to 32. With 32,
// index 37 is bit 5 of element 1. Setting, clearing and testing must use the same value.
kboolean K_InBitflags(const uint32_t *bits, int index, uint32_t bitsPerByte) {
    return (bits[index / bitsPerByte] & (1u << (index % bitsPerByte))) ? ktrue : kfalse;
}

void K_AddToBitflags(uint32_t *bits, int index, uint32_t bitsPerByte) {
    bits[index / bitsPerByte] |= 1u << (index % bitsPerByte);
}

void K_RemoveFromBitflags(uint32_t *bits, int index, uint32_t bitsPerByte) {
    bits[index / bitsPerByte] &= ~(1u << (index % bitsPerByte));
}

// cmp receives the key first and returns 0 for a match. The result points into the caller's array,
// or is null.
void *K_LinearSearch(const void *key, const void *ptr, size_t count, size_t size,
                     int (*cmp)(const void *, const void *)) {
    const char *base = (const char *)ptr;
    for (size_t i = 0; i < count; i++)
        if (!cmp(key, base + i * size)) return const_cast<char *>(base + i * size);
    return nullptr;
}

// ---- formatting ----

int Com_sprintf(char *dest, int size, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int len = vsnprintf(dest, size > 0 ? (size_t)size : 0, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length the full text needs, so a result of size or more means the
    // output was cut. Callers can make the same test on the return value.
    if (len >= size) Com_Printf("Com_sprintf: Output length %d too short, require %d bytes.\n", size, len + 1);
    return len;
}

char *va(const char *format, ...) {
    static char buffers[4][32000];
    static int index;
    // The mask works because the buffer count is a power of two. The fifth call overwrites the
    // first result, so text kept for longer must be copied.
    char *buf = buffers[index++ & 3];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof(buffers[0]), format, ap);
    va_end(ap);
    return buf;
}

void Com_TruncateLongString(char *buffer, const char *s) {
    enum { TRUNCATE_LENGTH = 64 };
    int length = (int)strlen(s);
    if (length <= TRUNCATE_LENGTH) {
        K_strncpyz(buffer, s, TRUNCATE_LENGTH);
    } else {
        // Keeps both ends: 28 leading characters, the 5 of the separator and the last 29 make 62,
        // which fits in 64 with the terminator.
        K_strncpyz(buffer, s, TRUNCATE_LENGTH / 2 - 3);
        K_strcat(buffer, TRUNCATE_LENGTH, " ... ");
        K_strcat(buffer, TRUNCATE_LENGTH, s + length - (TRUNCATE_LENGTH / 2 - 3));
    }
}

// Returns the bit pattern, not a converted number: 1.0f gives 0x3F800000. memcpy avoids reading a
// float through an int pointer.
int FloatAsInt(float f) {
    int i;
    memcpy(&i, &f, sizeof(i));
    return i;
}

// Needs a lowercase "0x" prefix: "0x1F" gives 1 * 16 + 15 = 31, and "0x" alone gives 0. Malformed
// text returns -1, as does 0xffffffff.
int Com_HexStrToInt(const char *str) {
    if (!str || str[0] != '0' || str[1] != 'x') return -1;
    uint32_t n = 0;  // unsigned: an overflowing value wraps
    for (const char *p = str + 2; *p; p++) {
        int c = (unsigned char)*p, digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return -1;
        n = n * 16 + (uint32_t)digit;
    }
    return (int)n;
}
