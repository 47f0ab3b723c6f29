// String helpers. (Minimal working form; completed by the process spine.)
#include "common/k_shared.h"
#include "common/common.h"

#include <cctype>
#include <cstdio>
#include <cstring>

void K_strncpyz(char *dest, const char *src, int destsize) {
    if (destsize < 1) return;
    strncpy(dest, src, destsize - 1);
    dest[destsize - 1] = 0;
}

int K_stricmpn(const char *s1, const char *s2, int n) {
    if (!s1) return s2 ? -1 : 0;
    if (!s2) return 1;
    while (n-- > 0) {
        int c1 = (unsigned char)*s1++, c2 = (unsigned char)*s2++;
        if (c1 >= 'a' && c1 <= 'z') c1 -= 'a' - 'A';
        if (c2 >= 'a' && c2 <= 'z') c2 -= 'a' - 'A';
        if (c1 != c2) return c1 < c2 ? -1 : 1;
        if (!c1) return 0;
    }
    return 0;
}

int K_stricmp(const char *s1, const char *s2) {
    return (s1 && s2) ? K_stricmpn(s1, s2, 99999) : -1;
}

int K_strncmp(const char *s1, const char *s2, int n) {
    int r = strncmp(s1, s2, n);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

void K_strcat(char *dest, int size, const char *src) {
    int l1 = (int)strlen(dest);
    if ((int)strlen(src) + 1 <= size - l1) strcpy(dest + l1, src);
}

char *K_strlwr(char *s1) {
    for (char *s = s1; *s; s++) *s = (char)tolower((unsigned char)*s);
    return s1;
}

char *K_strupr(char *s1) {
    for (char *s = s1; *s; s++) *s = (char)toupper((unsigned char)*s);
    return s1;
}

int Com_sprintf(char *dest, int size, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int len = vsnprintf(dest, size, fmt, ap);
    va_end(ap);
    return len;
}

char *va(const char *format, ...) {
    static char buffers[4][32000];
    static int index;
    char *buf = buffers[index++ & 3];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, 32000, format, ap);
    va_end(ap);
    return buf;
}
