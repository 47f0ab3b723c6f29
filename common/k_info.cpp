// Info strings: \key\value\key\value... Keys and values never hold a
// backslash, ';' or a double quote. Look-ups fold case; removal and
// replacement match keys exactly.
#include "common/k_shared.h"
#include "common/common.h"

#include <cstdio>
#include <cstring>

// Copies from s up to the next backslash or the end into out (cut to fit
// outSize); returns the position of the stopping byte.
static const char *Info_CopyField(const char *s, char *out, int outSize) {
    int n = 0;
    while (*s && *s != '\\') {
        if (n < outSize - 1) out[n++] = *s;
        s++;
    }
    out[n] = 0;
    return s;
}

const char *Info_ValueForKey(const char *s, const char *key) {
    static char value[2][BIG_INFO_VALUE];  // alternate so two look-ups can be compared
    static int valueindex;
    char pkey[BIG_INFO_KEY];

    if (!s || !key) return "";
    if (strlen(s) >= BIG_INFO_STRING) Com_Error(ERROR_DROP, "Info_ValueForKey: oversize infostring");

    valueindex ^= 1;
    if (*s == '\\') s++;
    for (;;) {
        s = Info_CopyField(s, pkey, sizeof(pkey));
        if (!*s) return "";
        s = Info_CopyField(s + 1, value[valueindex], sizeof(value[0]));
        if (!K_stricmp(key, pkey)) return value[valueindex];
        if (!*s) return "";
        s++;
    }
}

kboolean Info_NextPair(const char **head, char *key, char *value) {
    const char *s = *head;
    key[0] = value[0] = 0;
    if (*s == '\\') s++;
    const char *end = Info_CopyField(s, key, MAX_INFO_KEY);
    if (!*end) {
        // A trailing key without a value is not reported.
        key[0] = 0;
        *head = end;
        return ktrue;
    }
    if (end == s) {
        *head = end;
        return kfalse;
    }
    *head = Info_CopyField(end + 1, value, MAX_INFO_VALUE);
    return ktrue;
}

// Removes the first pair whose key equals key exactly, in a string already
// known to be shorter than its buffer.
static void Info_RemovePair(char *s, const char *key) {
    static char pkey[BIG_INFO_KEY];
    static char value[BIG_INFO_VALUE];
    if (strchr(key, '\\')) return;
    for (;;) {
        char *start = s;
        if (*s == '\\') s++;
        const char *p = Info_CopyField(s, pkey, sizeof(pkey));
        if (!*p) return;
        p = Info_CopyField(p + 1, value, sizeof(value));
        if (!strcmp(key, pkey)) {
            memmove(start, p, strlen(p) + 1);
            return;
        }
        if (!*p) return;
        s = const_cast<char *>(p);
    }
}

void Info_RemoveKey(char *s, const char *key) {
    if (strlen(s) >= MAX_INFO_STRING) Com_Error(ERROR_DROP, "Info_RemoveKey: oversize infostring");
    Info_RemovePair(s, key);
}

void Info_RemoveKey_Big(char *s, const char *key) {
    if (strlen(s) >= BIG_INFO_STRING) Com_Error(ERROR_DROP, "Info_RemoveKey_Big: oversize infostring");
    Info_RemovePair(s, key);
}

// Refuses keys and values holding a character an info string cannot carry.
static bool Info_Refuse(const char *key, const char *value) {
    for (const char *bad = "\\;\""; *bad; bad++) {
        if (strchr(key, *bad) || (value && strchr(value, *bad))) {
            Com_Printf("^3Can't use keys or values with a '%c': %s = %s\n", *bad, key, value ? value : "");
            return true;
        }
    }
    return false;
}

void Info_SetValueForKey(char *s, const char *key, const char *value) {
    char newi[MAX_INFO_STRING];
    if (strlen(s) >= MAX_INFO_STRING) Com_Error(ERROR_DROP, "Info_SetValueForKey: oversize infostring");
    if (Info_Refuse(key, value)) return;
    Info_RemoveKey(s, key);
    if (!value || !*value) return;
    int len = snprintf(newi, sizeof(newi), "\\%s\\%s", key, value);
    if (len + strlen(s) > MAX_INFO_STRING - 1) {
        Com_Printf("Info string length exceeded\n");
        return;
    }
    // The new pair goes in front of the remaining pairs.
    memmove(s + len, s, strlen(s) + 1);
    memcpy(s, newi, (size_t)len);
}

void Info_SetValueForKey_Big(char *s, const char *key, const char *value) {
    static char newi[BIG_INFO_STRING];
    if (strlen(s) >= BIG_INFO_STRING) Com_Error(ERROR_DROP, "Info_SetValueForKey_Big: oversize infostring");
    if (Info_Refuse(key, value)) return;
    Info_RemoveKey_Big(s, key);
    if (!value) return;
    int len = snprintf(newi, sizeof(newi), "\\%s\\%s", key, value);
    if (len + strlen(s) > BIG_INFO_STRING - 1) {
        Com_Printf("BIG Info string length exceeded\n");
        return;
    }
    // The big form appends the pair at the end.
    memcpy(s + strlen(s), newi, (size_t)len + 1);
}

kboolean Info_Validate(const char *s) {
    for (; *s; s++) {
        int c = (unsigned char)*s;
        if (!K_isprint(c) || c == '"' || c == ';') return kfalse;
    }
    return ktrue;
}

void Info_Print(const char *s) {
    static char key[BIG_INFO_KEY + 20];
    static char value[BIG_INFO_VALUE];
    if (*s == '\\') s++;
    while (*s) {
        s = Info_CopyField(s, key, BIG_INFO_KEY);
        int l = (int)strlen(key);
        if (l < 20) {
            memset(key + l, ' ', (size_t)(20 - l));
            key[20] = 0;
        }
        if (!*s) {
            Com_Printf("%s MISSING VALUE\n", key);
            return;
        }
        s = Info_CopyField(s + 1, value, sizeof(value));
        if (*s) s++;
        Com_Printf("%s %s\n", key, value);
    }
}
