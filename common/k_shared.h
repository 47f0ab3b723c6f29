// Shared types, limits and the text, info-string and parsing routines used by
// every subsystem (and mirrored by game modules).
//
// Threading: one thread. Byte order: host (little-endian i386).
// Routines that return text return static buffers valid until the same
// routine runs again (va rotates four buffers, Info_ValueForKey two).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdarg>

typedef int kboolean;  // 4 bytes at every module boundary
enum { kfalse = 0, ktrue = 1 };

typedef unsigned char byte;

typedef float vec_t;
typedef vec_t vec2_t[2];
typedef vec_t vec3_t[3];
typedef vec_t vec4_t[4];
typedef vec_t vec5_t[5];

typedef int fileHandle_t;  // 1..63 into the file slots, 0 = none
typedef int clipHandle_t;

#define MAX_STRING_CHARS 1024   // longest command line or text argument
#define MAX_STRING_TOKENS 1024  // tokens of one command line
#define MAX_TOKEN_CHARS 1024    // longest single token
#define MAX_INFO_STRING 1024
#define MAX_INFO_KEY 1024
#define MAX_INFO_VALUE 1024
#define BIG_INFO_STRING 8192
#define BIG_INFO_KEY 8192
#define BIG_INFO_VALUE 8192
#define MAX_KPATH 64            // game paths
#define MAX_OSPATH 4096         // operating-system paths
#define MAX_CVAR_VALUE_STRING 256

#if defined(__GNUC__)
#define K_PRINTF(f, a) __attribute__((format(printf, f, a)))
#define K_NORETURN __attribute__((noreturn))
#else
#define K_PRINTF(f, a)
#define K_NORETURN
#endif

// ---- K_ string family (case folds by ASCII letters only) ----
int K_isprint(int c);
int K_isprintext(int c);
int K_isgraph(int c);
int K_islower(int c);
int K_isupper(int c);
int K_isalpha(int c);
kboolean K_isanumber(const char *s);
kboolean K_isintegral(float f);
char *K_strrchr(const char *string, int c);
void K_strncpyz(char *dest, const char *src, int destsize);
// Bytes compare as unsigned after folding 'a'-'z' to upper case.
int K_stricmp(const char *s1, const char *s2);
int K_stricmpn(const char *s1, const char *s2, int n);
int K_strncmp(const char *s1, const char *s2, int n);
char *K_strlwr(char *s1);
char *K_strupr(char *s1);
void K_strcat(char *dest, int size, const char *src);
const char *K_stristr(const char *s, const char *find);
int K_PrintStrlen(const char *string);
char *K_CleanStr(char *string);
void K_StripColor(char *text);
void K_strstrip(char *string, const char *strip, const char *repl);
const char *K_strchrs(const char *string, const char *search);
kboolean K_InBitflags(const uint32_t *bits, int index, uint32_t bitsPerByte);
void K_AddToBitflags(uint32_t *bits, int index, uint32_t bitsPerByte);
void K_RemoveFromBitflags(uint32_t *bits, int index, uint32_t bitsPerByte);
void *K_LinearSearch(const void *key, const void *ptr, size_t count, size_t size,
                     int (*cmp)(const void *, const void *));

// Colour codes: '^' followed by a digit.
#define K_COLOR_ESCAPE '^'
#define K_IsColorString(p) ((p) && *(p) == K_COLOR_ESCAPE && (p)[1] >= '0' && (p)[1] <= '9')

// ---- formatting ----
int Com_sprintf(char *dest, int size, const char *fmt, ...) K_PRINTF(3, 4);
char *va(const char *format, ...) K_PRINTF(1, 2);
void Com_TruncateLongString(char *buffer, const char *s);
int FloatAsInt(float f);
int Com_HexStrToInt(const char *str);

// ---- tokenizer ----
void COM_BeginParseSession(const char *name);
int COM_GetCurrentParseLine(void);
char *COM_Parse(const char **data_p);
char *COM_ParseExt(const char **data_p, kboolean allowLineBreak);
void COM_ParseError(const char *format, ...) K_PRINTF(1, 2);
void COM_ParseWarning(const char *format, ...) K_PRINTF(1, 2);
kboolean COM_ParseString(const char **data, const char **s);
kboolean COM_ParseInt(const char **data, int *i);
kboolean COM_ParseFloat(const char **data, float *f);
kboolean COM_ParseVec4(const char **buffer, vec4_t *c);
void COM_MatchToken(const char **buf_p, const char *match);
kboolean SkipBracedSection(const char **program, int depth);
void SkipRestOfLine(const char **data);
const char *SkipWhitespace(const char *data, kboolean *hasNewLines);
int COM_Compress(char *data_p);
void Parse1DMatrix(const char **buf_p, int x, float *m);
void Parse2DMatrix(const char **buf_p, int y, int x, float *m);
void Parse3DMatrix(const char **buf_p, int z, int y, int x, float *m);

// ---- info strings: \key\value pairs ----
const char *Info_ValueForKey(const char *s, const char *key);
// Reads one pair; key and value must hold MAX_INFO_KEY and MAX_INFO_VALUE
// bytes (longer fields are cut). kfalse at an empty key before a backslash.
kboolean Info_NextPair(const char **s, char *key, char *value);
void Info_RemoveKey(char *s, const char *key);
void Info_RemoveKey_Big(char *s, const char *key);
void Info_SetValueForKey(char *s, const char *key, const char *value);
void Info_SetValueForKey_Big(char *s, const char *key, const char *value);
kboolean Info_Validate(const char *s);
void Info_Print(const char *s);

// ---- paths and names ----
const char *COM_SkipPath(const char *pathname);
const char *COM_GetExtension(const char *name);
void COM_StripExtension(const char *in, char *out, int destsize);
kboolean COM_CompareExtension(const char *in, const char *ext);
void COM_DefaultExtension(char *path, int maxSize, const char *extension);

typedef struct stringID_table_s {
    const char *name;
    int id;
} stringID_table_t;
int GetIDForString(const stringID_table_t *table, const char *string);
const char *GetStringForID(const stringID_table_t *table, int id);

const char *Com_SkipCharset(const char *s, const char *sep);
const char *Com_SkipTokens(const char *s, int numTokens, const char *sep);
const char *Com_StringContains(const char *str1, const char *str2, kboolean casesensitive);
// A "?" past the end of the name matches nothing and does not fail; an
// unclosed "[" set ends at the end of the filter.
int Com_Filter(const char *filter, const char *name, kboolean casesensitive);
int Com_FilterPath(const char *filter, const char *name, kboolean casesensitive);
int Com_HashKey(const char *string, int maxlen);
// Decodes one sequence; a sequence cut short by the terminator stops there.
uint32_t ConvertUTF8ToUTF32(const char *c, const char **next);
#include "common/k_math.h"
