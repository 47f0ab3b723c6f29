// Path and extension helpers, name tables, wildcard filters, hashing and
// UTF-8 decoding.
#include "common/k_shared.h"
#include "common/common.h"

#include <cctype>
#include <cstring>

// Takes file names apart, looks up names and ids in tables, matches names against wildcard
// filters, and hashes and decodes text. Reading, stripping and defaulting an extension all rely on
// COM_ExtensionDot, so they agree on where it starts. Com_FilterPath normalises copies of its
// arguments and passes them to Com_Filter, which finds the text after a star with
// Com_StringContains. Nothing is remembered between calls. Many results point into the caller's
// own string and last only as long as it does.
const char *COM_SkipPath(const char *pathname) {
    const char *last = pathname;
    for (const char *p = pathname; *p; p++)
        if (*p == '/') last = p + 1;
    return last;
}

// The dot that starts the extension of the last path component, or null.
static const char *COM_ExtensionDot(const char *name) {
    const char *dot = strrchr(name, '.');
    const char *slash = strrchr(name, '/');
    // A dot before the last slash belongs to a directory: in "dir.x/file" the dot is at 3 and the
    // slash at 5, so there is no extension.
    return (dot && (!slash || slash < dot)) ? dot : nullptr;
}

const char *COM_GetExtension(const char *name) {
    const char *dot = COM_ExtensionDot(name);
    return dot ? dot + 1 : "";
}

// Input and output may be the same buffer. For "maps/a.bsp" the dot is at index 6, so destsize
// drops to 7 and "maps/a" plus its terminator is kept. A smaller destsize still limits the result.
void COM_StripExtension(const char *in, char *out, int destsize) {
    if (destsize < 1) return;
    const char *dot = COM_ExtensionDot(in);
    if (dot && dot - in + 1 < destsize) destsize = (int)(dot - in) + 1;
    if (in == out) {
        // When in and out are the same buffer the text is already in place, and a terminator is
        // enough; copying would hand strncpy overlapping buffers.
        if (dot) out[destsize - 1] = 0;
    } else {
        K_strncpyz(out, in, destsize);
    }
}

// Compares the tail of the name without regard to case. No dot is required, so include it in ext
// if it matters.
kboolean COM_CompareExtension(const char *in, const char *ext) {
    size_t inlen = strlen(in), extlen = strlen(ext);
    if (extlen > inlen) return kfalse;
    return !K_stricmp(in + inlen - extlen, ext) ? ktrue : kfalse;
}

void COM_DefaultExtension(char *path, int maxSize, const char *extension) {
    if (COM_ExtensionDot(path)) return;
    // The extension is added exactly as given, so it must carry its own dot. K_strcat leaves the
    // path unchanged when the result would not fit.
    K_strcat(path, maxSize, extension);
}

// The table must end with an entry whose name is null or empty. Case is ignored and the first
// match wins.
int GetIDForString(const stringID_table_t *table, const char *string) {
    for (; table->name && table->name[0]; table++)
        if (!K_stricmp(table->name, string)) return table->id;
    return -1;
}

const char *GetStringForID(const stringID_table_t *table, int id) {
    for (; table->name && table->name[0]; table++)
        if (table->id == id) return table->name;
    return nullptr;
}

// strchr also finds the terminator of the set, so without the test on c the skipping loops would
// run past the end of the string.
static bool Com_InCharset(char c, const char *set) { return c && strchr(set, c); }

const char *Com_SkipCharset(const char *s, const char *sep) {
    while (Com_InCharset(*s, sep)) s++;
    return s;
}

// A run of separators counts once. Skipping 2 tokens of "a b c" with a blank as separator returns
// "c". If the text ends before enough separators are found, the original pointer comes back.
const char *Com_SkipTokens(const char *s, int numTokens, const char *sep) {
    if (numTokens <= 0) return s;
    const char *p = s;
    int sepCount = 0;
    while (sepCount < numTokens) {
        if (!*p) return s;
        if (Com_InCharset(*p++, sep)) {
            sepCount++;
            while (Com_InCharset(*p, sep)) p++;
        }
    }
    return p;
}

static int Upper(char c) { return toupper((unsigned char)c); }

static bool SameChar(char a, char b, kboolean casesensitive) {
    return casesensitive ? a == b : Upper(a) == Upper(b);
}

const char *Com_StringContains(const char *str1, const char *str2, kboolean casesensitive) {
    // The lengths are subtracted as signed values, so a longer str2 gives a negative limit and no
    // comparison runs. An empty str2 matches at once.
    int len = (int)strlen(str1) - (int)strlen(str2);
    for (int i = 0; i <= len; i++, str1++) {
        int j = 0;
        while (str2[j] && SameChar(str1[j], str2[j], casesensitive)) j++;
        if (!str2[j]) return str1;
    }
    return nullptr;
}

// Wildcards: "*" any run, "?" one character, "[...]" a set of characters and
// ranges ("[[" drops the first "["). A filter matches any name that starts
// with a match. A "?" past the end of the name matches nothing and does not fail;
// an unclosed set ends at the end of the filter.
int Com_Filter(const char *filter, const char *name, kboolean casesensitive) {
    char run[MAX_TOKEN_CHARS];
    while (*filter) {
        if (*filter == '*') {
            filter++;
            int n = 0;
            for (; *filter && *filter != '*' && *filter != '?'; filter++)
                if (n < (int)sizeof(run) - 1) run[n++] = *filter;
            run[n] = 0;
            if (n) {
                const char *at = Com_StringContains(name, run, casesensitive);
                if (!at) return kfalse;
                // Matching resumes just after the first occurrence of the run. For "*.cfg" on
                // "a.cfg" the run has 4 characters and is found at index 1, so the name moves to
                // its end at index 5.
                name = at + n;
            }
        } else if (*filter == '?') {
            filter++;
            if (*name) name++;
        } else if (filter[0] == '[' && filter[1] == '[') {
            filter++;
        } else if (*filter == '[') {
            filter++;
            bool found = false;
            while (*filter && !found) {
                // A bracket closes the set only when another one doesn't follow it; in "]]" the
                // first is a member of the set.
                if (filter[0] == ']' && filter[1] != ']') break;
                // A dash makes a range only with an upper bound after it. In "[a-]" the dash is an
                // ordinary member, while "[a-c]" accepts b.
                if (filter[1] == '-' && filter[2] && (filter[2] != ']' || filter[3] == ']')) {
                    if (casesensitive) found = *name >= filter[0] && *name <= filter[2];
                    else found = Upper(*name) >= Upper(filter[0]) && Upper(*name) <= Upper(filter[2]);
                    filter += 3;
                } else {
                    found = SameChar(*filter, *name, casesensitive);
                    filter++;
                }
            }
            // The end of the name fails even if its zero byte falls within a range; otherwise name
            // would step past the terminator.
            if (!found || !*name) return kfalse;
            while (*filter && !(filter[0] == ']' && filter[1] != ']')) filter++;
            if (*filter) filter++;
            name++;
        } else {
            if (!SameChar(*filter, *name, casesensitive) || !*name) return kfalse;
            filter++;
            name++;
        }
    }
    return ktrue;
}

// Treats backslash, colon and slash as the same separator. Only the first 63 characters of the
// filter and of the name take part.
int Com_FilterPath(const char *filter, const char *name, kboolean casesensitive) {
    char new_filter[64], new_name[64];
    auto normalise = [](const char *in, char *out) {
        int i = 0;
        for (; in[i] && i < 63; i++) out[i] = (in[i] == '\\' || in[i] == ':') ? '/' : in[i];
        out[i] = 0;
    };
    normalise(filter, new_filter);
    normalise(name, new_name);
    return Com_Filter(new_filter, new_name, casesensitive);
}

// Weights each character by its position, so reordered letters usually differ. For "ab", 97 * 119
// + 98 * 120 is 23303; shifted right by 10 that is 22, and the exclusive or gives 23313.
int Com_HashKey(const char *string, int maxlen) {
    uint32_t hash = 0;  // unsigned: the sum may overflow
    for (int i = 0; i < maxlen && string[i]; i++)
        hash += (uint32_t)((int)(signed char)string[i] * (119 + i));
    int h = (int)hash;
    return h ^ (h >> 10) ^ (h >> 20);
}

// Each continuation byte adds six bits: for C3 A9 the lead leaves 3, and 3 shifted by six combined
// with 0x29 gives 0xE9.
uint32_t ConvertUTF8ToUTF32(const char *c, const char **next) {
    const unsigned char *u = (const unsigned char *)c;
    uint32_t cp;
    int extra;
    if (u[0] < 0x80) {
        cp = u[0];
        extra = 0;
    } else if ((u[0] & 0xE0) == 0xC0) {
        cp = u[0] & 0x1F;
        extra = 1;
    } else if ((u[0] & 0xF0) == 0xE0) {
        cp = u[0] & 0x0F;
        extra = 2;
    } else if ((u[0] & 0xF8) == 0xF0) {
        cp = u[0] & 0x07;
        extra = 3;
    } else {
        // Stray continuation bytes and leads from 0xF8 up land here. Skipping a single byte lets
        // the caller resume with the next one.
        Com_DPrintf("Unrecognised UTF-8 lead byte: 0x%x\n", (unsigned)u[0]);
        if (next) *next = c + 1;
        return 0;
    }
    int i = 1;
    // Continuation bytes are not checked, but the terminator is never passed.
    for (; i <= extra && u[i]; i++) cp = (cp << 6) | (u[i] & 0x3F);
    if (next) *next = c + i;
    return cp;
}
