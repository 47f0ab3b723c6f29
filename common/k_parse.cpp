// The script tokenizer: one global token buffer and line counters, reset per
// parse session by COM_BeginParseSession.
#include "common/k_shared.h"
#include "common/common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Splits script text into tokens, tracking the line number for messages. COM_ParseExt does the
// scanning: it calls SkipWhitespace, skips comments and copies one word or quoted string into
// com_token. The typed readers, the brace skipper and the matrix readers all reach the text
// through it, so each new token overwrites the previous one. The caller owns the cursor, which
// becomes null once the text runs out. COM_BeginParseSession must come first, because the line
// counter and the name shown in messages carry on from call to call.
static char com_token[MAX_TOKEN_CHARS];
static char com_parsename[MAX_TOKEN_CHARS];
static int com_lines;
static int com_tokenline;

void COM_BeginParseSession(const char *name) {
    com_lines = 1;
    com_tokenline = 0;
    K_strncpyz(com_parsename, name ? name : "", sizeof(com_parsename));
}

int COM_GetCurrentParseLine(void) { return com_tokenline ? com_tokenline : com_lines; }

static void COM_ParseReport(const char *kind, const char *format, va_list ap) {
    char text[4096];
    vsnprintf(text, sizeof(text), format, ap);
    Com_Printf("%s: %s, line %d: %s\n", kind, com_parsename, COM_GetCurrentParseLine(), text);
}

void COM_ParseError(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    COM_ParseReport("ERROR", format, ap);
    va_end(ap);
}

void COM_ParseWarning(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    COM_ParseReport("WARNING", format, ap);
    va_end(ap);
}

const char *SkipWhitespace(const char *data, kboolean *hasNewLines) {
    int c;
    // The unsigned cast keeps bytes of 128 and above from passing as whitespace. Returns null at
    // the terminator. hasNewLines is set but never cleared here, so the caller must clear it
    // first.
    while ((c = (unsigned char)*data) <= ' ') {
        if (!c) return nullptr;
        if (c == '\n') {
            com_lines++;
            *hasNewLines = ktrue;
        }
        data++;
    }
    return data;
}

char *COM_Parse(const char **data_p) { return COM_ParseExt(data_p, ktrue); }

// An empty token means no token was read, although a quoted "" gives one too. With line breaks
// disallowed, reading "a", newline, "b" gives "a", then an empty token, then "b".
char *COM_ParseExt(const char **data_p, kboolean allowLineBreaks) {
    kboolean hasNewLines = kfalse;
    com_token[0] = 0;
    com_tokenline = 0;
    if (!data_p) return com_token;
    const char *data = *data_p;
    // The cursor stays null after the end of the text, so further calls keep returning an empty
    // token.
    if (!data) return com_token;

    for (;;) {
        data = SkipWhitespace(data, &hasNewLines);
        if (!data) {
            *data_p = nullptr;
            return com_token;
        }
        // The cursor moves to the start of the new line's text with its newlines already counted.
        // The next call starts with hasNewLines clear and can read that line.
        if (hasNewLines && !allowLineBreaks) {
            *data_p = data;
            return com_token;
        }
        if (data[0] == '/' && data[1] == '/') {
            data += 2;
            while (*data && *data != '\n') data++;
        } else if (data[0] == '/' && data[1] == '*') {
            data += 2;
            while (*data && !(data[0] == '*' && data[1] == '/')) {
                // Newlines inside a block comment advance the count but leave hasNewLines alone,
                // so text after the comment still belongs to the same line for the caller.
                if (*data == '\n') com_lines++;
                data++;
            }
            // An unclosed comment stops at the terminator, which must not be stepped over; the
            // next SkipWhitespace call then reports the end.
            if (*data) data += 2;
        } else {
            break;
        }
    }

    com_tokenline = com_lines;
    int len = 0;
    if (*data == '"') {
        data++;
        for (;;) {
            char c = *data;
            if (!c) break;
            data++;
            if (c == '"') break;
            if (c == '\n') com_lines++;
            // Characters beyond 1023 are consumed but not stored, so the cursor still ends up
            // after the closing quote.
            if (len < MAX_TOKEN_CHARS - 1) com_token[len++] = c;
        }
        com_token[len] = 0;
        *data_p = data;
        return com_token;
    }

    // A word ends at any byte that is not above 32 as a signed byte, so bytes
    // of 128 and above start the next token.
    do {
        // The first byte is taken without a test, so every call makes progress. Quotes and slashes
        // inside a word don't end it: a//b is one token.
        if (len < MAX_TOKEN_CHARS - 1) com_token[len++] = *data;
        data++;
    } while ((signed char)*data > 32);
    com_token[len] = 0;
    *data_p = data;
    return com_token;
}

// The next token of the current line, or null after the warning
// "<caller>: unexpected EOF" when the line has none.
static const char *COM_ParseOnLine(const char **data, const char *caller) {
    const char *token = COM_ParseExt(data, kfalse);
    if (token[0]) return token;
    COM_ParseWarning("%s: unexpected EOF", caller);
    return nullptr;
}

// Returns ktrue on failure, like the other typed readers. The result points at com_token, so it
// must be copied if it is needed after the next read.
kboolean COM_ParseString(const char **data, const char **s) {
    const char *token = COM_ParseOnLine(data, "COM_ParseString");
    *s = token ? token : com_token;
    return token ? kfalse : ktrue;
}

// On failure the target keeps its old value. Text that is not a number reads as 0 and still counts
// as success.
kboolean COM_ParseInt(const char **data, int *i) {
    const char *token = COM_ParseOnLine(data, "COM_ParseInt");
    if (!token) return ktrue;
    *i = (int)strtol(token, nullptr, 10);
    return kfalse;
}

kboolean COM_ParseFloat(const char **data, float *f) {
    const char *token = COM_ParseOnLine(data, "COM_ParseFloat");
    if (!token) return ktrue;
    *f = (float)strtod(token, nullptr);
    return kfalse;
}

kboolean COM_ParseVec4(const char **buffer, vec4_t *c) {
    for (int i = 0; i < 4; i++)
        if (COM_ParseFloat(buffer, &(*c)[i])) return ktrue;
    return kfalse;
}

void COM_MatchToken(const char **buf_p, const char *match) {
    const char *token = COM_Parse(buf_p);
    if (strcmp(token, match)) Com_Error(ERROR_DROP, "MatchToken: %s != %s", token, match);
}

// Pass depth 0 when the opening brace is still unread, or 1 when it has been consumed. From 0, "{
// a { b } }" takes the depth through 1, 1, 2, 2, 1, 0 and returns ktrue. Only single-character
// tokens count, so braces need whitespace around them. Running out of text inside the section
// returns kfalse.
kboolean SkipBracedSection(const char **program, int depth) {
    do {
        const char *token = COM_ParseExt(program, ktrue);
        if (token[0] && !token[1]) {
            if (token[0] == '{') depth++;
            else if (token[0] == '}') depth--;
        }
    } while (depth && *program);
    return depth == 0 ? ktrue : kfalse;
}

void SkipRestOfLine(const char **data) {
    const char *p = *data;
    if (!p) return;
    while (*p) {
        char c = *p++;
        if (c == '\n') {
            // The newline is consumed here and must be counted here, since SkipWhitespace will no
            // longer see it.
            com_lines++;
            break;
        }
    }
    *data = p;
}

// Rewrites the text in place. The write position can't overtake the read position, because a
// separator is written only after at least one blank or line end has been read. Returns the new
// length without the terminator.
int COM_Compress(char *data_p) {
    if (!data_p) return 0;
    char *in = data_p, *out = data_p;
    bool newline = false, whitespace = false;
    while (*in) {
        char c = *in;
        if (c == '/' && in[1] == '/') {
            while (*in && *in != '\n') in++;
        } else if (c == '/' && in[1] == '*') {
            in += 2;
            while (*in && !(in[0] == '*' && in[1] == '/')) in++;
            if (*in) in += 2;
        } else if (c == '\n' || c == '\r') {
            newline = true;
            in++;
        } else if (c == ' ' || c == '\t') {
            whitespace = true;
            in++;
        } else {
            // Separators wait until more text follows, so trailing ones vanish, and a newline wins
            // over blanks. "a", two spaces, two newlines and "b" shrink to "a", newline, "b", with
            // length 3.
            if (newline) *out++ = '\n';
            else if (whitespace) *out++ = ' ';
            newline = whitespace = false;
            if (c == '"') {
                *out++ = *in++;
                while (*in && *in != '"') *out++ = *in++;
                if (*in == '"') *out++ = *in++;
            } else {
                *out++ = *in++;
            }
        }
    }
    *out = 0;
    return (int)(out - data_p);
}

// Each parenthesis must stand apart by whitespace, since "(1" would be read as one word and fail
// the match. The caller provides room for x floats.
void Parse1DMatrix(const char **buf_p, int x, float *m) {
    COM_MatchToken(buf_p, "(");
    for (int i = 0; i < x; i++) m[i] = (float)strtod(COM_Parse(buf_p), nullptr);
    COM_MatchToken(buf_p, ")");
}

void Parse2DMatrix(const char **buf_p, int y, int x, float *m) {
    COM_MatchToken(buf_p, "(");
    for (int i = 0; i < y; i++) Parse1DMatrix(buf_p, x, m + i * x);
    COM_MatchToken(buf_p, ")");
}

void Parse3DMatrix(const char **buf_p, int z, int y, int x, float *m) {
    COM_MatchToken(buf_p, "(");
    // Layers lie one after another with rows contiguous: for y = 2 and x = 3 the second layer
    // starts at m + 6.
    for (int i = 0; i < z; i++) Parse2DMatrix(buf_p, y, x, m + i * x * y);
    COM_MatchToken(buf_p, ")");
}
