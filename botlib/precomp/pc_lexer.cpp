// The lexer: loads one text from a file or from memory and turns it into
// tokens (strings, literals, names, numbers, punctuations).
#include "botlib/precomp/pc_local.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstring>

// The punctuation table; numbered from 1, the numbers are the game module's.
static punctuation_s default_punctuations[] = {
    {">>=", P_RSHIFT_ASSIGN, nullptr}, {"<<=", P_LSHIFT_ASSIGN, nullptr},
    {"...", P_PARMS, nullptr},         {"##", P_PRECOMPMERGE, nullptr},
    {"&&", P_LOGIC_AND, nullptr},      {"||", P_LOGIC_OR, nullptr},
    {">=", P_LOGIC_GEQ, nullptr},      {"<=", P_LOGIC_LEQ, nullptr},
    {"==", P_LOGIC_EQ, nullptr},       {"!=", P_LOGIC_UNEQ, nullptr},
    {"*=", P_MUL_ASSIGN, nullptr},     {"/=", P_DIV_ASSIGN, nullptr},
    {"%=", P_MOD_ASSIGN, nullptr},     {"+=", P_ADD_ASSIGN, nullptr},
    {"-=", P_SUB_ASSIGN, nullptr},     {"++", P_INC, nullptr},
    {"--", P_DEC, nullptr},            {"&=", P_BIN_AND_ASSIGN, nullptr},
    {"|=", P_BIN_OR_ASSIGN, nullptr},  {"^=", P_BIN_XOR_ASSIGN, nullptr},
    {">>", P_RSHIFT, nullptr},         {"<<", P_LSHIFT, nullptr},
    {"->", P_POINTERREF, nullptr},     {"::", P_CPP1, nullptr},
    {".*", P_CPP2, nullptr},           {"*", P_MUL, nullptr},
    {"/", P_DIV, nullptr},             {"%", P_MOD, nullptr},
    {"+", P_ADD, nullptr},             {"-", P_SUB, nullptr},
    {"=", P_ASSIGN, nullptr},          {"&", P_BIN_AND, nullptr},
    {"|", P_BIN_OR, nullptr},          {"^", P_BIN_XOR, nullptr},
    {"~", P_BIN_NOT, nullptr},         {"!", P_LOGIC_NOT, nullptr},
    {">", P_LOGIC_GREATER, nullptr},   {"<", P_LOGIC_LESS, nullptr},
    {".", P_REF, nullptr},             {",", P_COMMA, nullptr},
    {";", P_SEMICOLON, nullptr},       {":", P_COLON, nullptr},
    {"?", P_QUESTIONMARK, nullptr},    {"(", P_PARENTHESESOPEN, nullptr},
    {")", P_PARENTHESESCLOSE, nullptr}, {"{", P_BRACEOPEN, nullptr},
    {"}", P_BRACECLOSE, nullptr},      {"[", P_SQBRACKETOPEN, nullptr},
    {"]", P_SQBRACKETCLOSE, nullptr},  {"\\", P_BACKSLASH, nullptr},
    {"#", P_PRECOMP, nullptr},         {"$", P_DOLLAR, nullptr},
    {"@", P_ATSIGN, nullptr},          {nullptr, 0, nullptr},
};
// The end marker has a null text, and that is where the loops in PS_CreatePunctuationTable and
// PunctuationFromNum stop, so it must stay last.
static_assert(sizeof(default_punctuations) / sizeof(default_punctuations[0]) == 54,
              "53 punctuations and the end marker");

// One setting shared by all scripts: LoadScriptFile puts it in front of the name it opens, and it
// holds until PS_SetBaseFolder is called again.
static char basefolder[MAX_SCRIPT_BASEFOLDER];

// ---------------------------------------------------------------- messages

static void ScriptPrint(script_s *script, int level, const char *fmt, va_list ap) {
    char text[1024];
    // A longer message is cut to 1023 characters, which matters because token texts can be part of
    // it.
    vsnprintf(text, sizeof(text), fmt, ap);
    // The line is the one the cursor has reached, which can lie past the line where the token at
    // fault began.
    BotImport().Print(level, "file %s, line %d: %s\n", script->fileName, script->line, text);
}

void ScriptError(script_s *script, const char *fmt, ...) {
    if (script->flags & SCRIPTFLAG_NOERRORS) return;
    va_list ap;
    va_start(ap, fmt);
    ScriptPrint(script, BOTPRINT_ERROR, fmt, ap);
    va_end(ap);
}

void ScriptWarning(script_s *script, const char *fmt, ...) {
    if (script->flags & SCRIPTFLAG_NOWARNINGS) return;
    va_list ap;
    va_start(ap, fmt);
    ScriptPrint(script, BOTPRINT_WARNING, fmt, ap);
    va_end(ap);
}

// ---------------------------------------------------------------- punctuations

static void PS_CreatePunctuationTable(script_s *script, punctuation_s *punctuations) {
    // One chain head for each possible first byte. A later call reuses the block, so changing the
    // punctuations of a script allocates nothing new.
    if (!script->punctuationIndex) {
        script->punctuationIndex = (punctuation_s **)GetMemory(256 * sizeof(punctuation_s *));
        // The index stays null then, and PS_ReadPunctuation answers by finding no punctuation.
        if (!script->punctuationIndex) return;
    }
    memset(script->punctuationIndex, 0, 256 * sizeof(punctuation_s *));
    for (punctuation_s *p = punctuations; p->text; p++) {
        const size_t len = strlen(p->text);
        // Each chain is kept longest text first, so that the first match in PS_ReadPunctuation is
        // also the longest. For '>' the order becomes ">>=", ">=", ">>", ">"; with ">" in front,
        // ">>=" would fall apart into three tokens. Texts of equal length keep their table order.
        punctuation_s **link = &script->punctuationIndex[(unsigned char)p->text[0]];
        while (*link && strlen((*link)->text) >= len) link = &(*link)->next;
        // The links live in the table entries, which scripts using the same table share. Building
        // again from that table gives the same chains, so the indexes of earlier scripts still
        // hold.
        p->next = *link;
        *link = p;
    }
}

void SetScriptPunctuations(script_s *script, punctuation_s *p) {
    // Null selects the built-in table.
    if (!p) p = default_punctuations;
    PS_CreatePunctuationTable(script, p);
    script->punctuations = p;
}

const char *PunctuationFromNum(script_s *script, int num) {
    for (punctuation_s *p = script->punctuations; p && p->text; p++) {
        if (p->number == num) return p->text;
    }
    return "unkown punctuation";
}

const char *TokenTypeName(int type) {
    switch (type) {
    case TOKENTYPE_STRING: return "string";
    case TOKENTYPE_LITERAL: return "literal";
    case TOKENTYPE_NUMBER: return "number";
    case TOKENTYPE_NAME: return "name";
    case TOKENTYPE_PUNCTUATION: return "punctuation";
    default: return "unknown type";
    }
}

// The base word is copied and so replaces what is there, while the other words are appended with a
// leading space. Hex, long and integer together give "hex long integer". The result is used in the
// error text of PS_ExpectTokenType.
void NumberKindName(int subtype, char *out, int size) {
    out[0] = 0;
    if (subtype & TOKENTYPE_DECIMAL) K_strncpyz(out, "decimal", size);
    if (subtype & TOKENTYPE_HEX) K_strncpyz(out, "hex", size);
    if (subtype & TOKENTYPE_OCTAL) K_strncpyz(out, "octal", size);
    if (subtype & TOKENTYPE_BINARY) K_strncpyz(out, "binary", size);
    if (subtype & TOKENTYPE_LONG) K_strcat(out, size, " long");
    if (subtype & TOKENTYPE_UNSIGNED) K_strcat(out, size, " unsigned");
    if (subtype & TOKENTYPE_FLOAT) K_strcat(out, size, " float");
    if (subtype & TOKENTYPE_INTEGER) K_strcat(out, size, " integer");
}

// ---------------------------------------------------------------- white space

// Skips white space (every byte that is at most 32 as a signed byte, except the
// terminator) and comments, counting line feeds. 0 at the end of the text.
static int PS_ReadWhiteSpace(script_s *script) {
    // Goes round again after a comment, since more white space or another comment may follow it.
    for (;;) {
        while ((signed char)*script->cursor <= ' ') {
            if (!*script->cursor) return 0;
            if (*script->cursor == '\n') script->line++;
            script->cursor++;
        }
        if (script->cursor[0] != '/') return 1;
        if (script->cursor[1] == '/') {
            script->cursor += 2;
            while (*script->cursor != '\n') {
                // A line comment on the last line may end with the text itself. The cursor stays
                // on the terminator, so a further call returns 0 again.
                if (!*script->cursor) return 0;
                script->cursor++;
            }
            script->line++;
            script->cursor++;
        } else if (script->cursor[1] == '*') {
            script->cursor += 2;
            while (!(script->cursor[0] == '*' && script->cursor[1] == '/')) {
                // An unclosed comment counts as the end of the text and gives no message.
                if (!*script->cursor) return 0;
                if (*script->cursor == '\n') script->line++;
                script->cursor++;
            }
            script->cursor += 2;
        } else {
            return 1;
        }
    }
}

// ---------------------------------------------------------------- quoted tokens

static int DigitValue36(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}

// Decodes the escape whose backslash is at the cursor. 1 with the character,
// 0 when the escape is unknown: nothing is stored and the cursor rests on the
// character after the backslash, which is then read as an ordinary one.
static int PS_ReadEscapeCharacter(script_s *script, char *ch) {
    script->cursor++;
    int c;
    switch (*script->cursor) {
    case '\\': c = '\\'; break;
    case 'n': c = '\n'; break;
    case 'r': c = '\r'; break;
    case 't': c = '\t'; break;
    case 'v': c = '\v'; break;
    case 'b': c = '\b'; break;
    case 'f': c = '\f'; break;
    case 'a': c = '\a'; break;
    case '\'': c = '\''; break;
    case '\"': c = '\"'; break;
    case '?': c = '?'; break;
    case 'x': {
        script->cursor++;
        int value = 0;
        // Takes as many digits as follow, not just two: \x41 gives 4 * 16 + 1 = 65, the letter A.
        for (int d; (d = DigitValue36(*script->cursor)) >= 0; script->cursor++) {
            value = value * 16 + d;
            if (value > 256) value = 256;  // saturates: any value above 255 means 255
        }
        // Steps back onto the last digit, because the shared step at the end of the function moves
        // past it. With no digits after the x, this lands on the x and the value is 0.
        script->cursor--;
        c = value;
        break;
    }
    default:
        if (*script->cursor >= '0' && *script->cursor <= '9') {
            // Digits without an x are decimal, not octal as in C: \065 is 65. The cap of 256
            // prevents overflow yet stays above 0xff, so \300 still gets the warning below and
            // becomes 255.
            int value = 0;
            for (; *script->cursor >= '0' && *script->cursor <= '9'; script->cursor++) {
                value = value * 10 + (*script->cursor - '0');
                if (value > 256) value = 256;
            }
            script->cursor--;
            c = value;
        } else {
            ScriptError(script, "unknown escape char");
            return 0;
        }
        break;
    }
    if (c > 0xff) {
        ScriptWarning(script, "too large value in escape character");
        c = 0xff;
    }
    script->cursor++;
    *ch = (char)c;
    return 1;
}

// Strings (double quotes, type 1) and literals (single quotes, type 2); an
// adjacent quoted token of the same kind is joined unless switched off.
static int PS_ReadString(script_s *script, token_s *token, int quote) {
    token->type = quote == '\"' ? TOKENTYPE_STRING : TOKENTYPE_LITERAL;
    int len = 0;
    // The opening quote becomes part of the text, as the closing one does at the end.
    // StripDoubleQuotes and StripSingleQuotes take them off again.
    token->text[len++] = *script->cursor++;
    for (;;) {
        const char c = *script->cursor;
        if (c == quote) {
            script->cursor++;
            if (script->flags & SCRIPTFLAG_NOSTRINGCONCAT) break;
            // Looks ahead for another quoted part, so "ab" "cd" becomes one token "abcd". If none
            // follows, cursor and line are both put back; otherwise the white space would be
            // missing from the next token and its count of crossed lines would be too low.
            char *const tmp = script->cursor;
            const int tmpline = script->line;
            if (!PS_ReadWhiteSpace(script) || *script->cursor != quote) {
                script->cursor = tmp;
                script->line = tmpline;
                break;
            }
            // Steps over the opening quote of the next part, so that just one pair of quotes ends
            // up in the text.
            script->cursor++;
            continue;
        }
        if (c == '\0') {
            token->text[len] = 0;
            ScriptError(script, "missing trailing quote");
            return 0;
        }
        if (c == '\n') {
            token->text[len] = 0;
            ScriptError(script, "newline inside string %s", token->text);
            return 0;
        }
        // The length counts the opening quote, hence the minus one. Stopping here leaves room for
        // the closing quote and the terminator. The limit holds for the joined text, not for one
        // part.
        if (len - 1 >= MAX_TOKEN - 4) {  // 1020 characters between the quotes
            token->text[len] = 0;
            ScriptError(script, "string longer than MAX_TOKEN = %d", MAX_TOKEN);
            return 0;
        }
        if (c == '\\' && !(script->flags & SCRIPTFLAG_NOESCAPECHARS)) {
            char ch;
            if (PS_ReadEscapeCharacter(script, &ch)) token->text[len++] = ch;
            continue;
        }
        token->text[len++] = *script->cursor++;
    }
    token->text[len++] = (char)quote;
    token->text[len] = 0;
    // For quoted tokens the subtype is the length with both quotes: "ab" gives 4.
    token->subtype = len;
    return 1;
}

// ---------------------------------------------------------------- names and numbers

static int PS_ReadName(script_s *script, token_s *token) {
    int len = 0;
    token->type = TOKENTYPE_NAME;
    // The first character is taken without a test because PS_ReadToken has already chosen it. That
    // is how '@' can begin a name although it cannot occur further on.
    do {
        if (len >= MAX_TOKEN - 1) {
            token->text[len] = 0;
            ScriptError(script, "name longer than MAX_TOKEN = %d", MAX_TOKEN);
            return 0;
        }
        token->text[len++] = *script->cursor++;
    } while (isalnum((unsigned char)*script->cursor) || *script->cursor == '_');
    token->text[len] = 0;
    // For names the subtype is the length, so it must not be read as number flags.
    token->subtype = len;
    return 1;
}

// Turns the digits of a number into both values, guided by the flags in the subtype. It checks no
// digits: the text must have the form PS_ReadNumber builds, with its prefix still in front and
// without a suffix.
void NumberValue(const char *string, int subtype, uint32_t *intValue, long double *floatValue) {
    *intValue = 0;
    *floatValue = 0;
    // Tested before the bases, since a number with a point carries a base flag as well.
    if (subtype & TOKENTYPE_FLOAT) {
        long double value = 0;
        while (*string && *string != '.') value = value * 10 + (*string++ - '0');
        if (*string == '.') {
            string++;
            long double scale = 1;
            // Each digit counts a tenth of the one before: "3.25" is 3 + 2 * 0.1 + 5 * 0.01, and
            // its integer value is 3. A second point ends the loop, so "1.2.3" keeps the float
            // value 1.2.
            while (*string && *string != '.') {
                scale /= 10;
                value += (*string++ - '0') * scale;
            }
        }
        *floatValue = value;
        if (*string == '.' || !std::isfinite(value)) return;  // a second point: the integer value stays 0
        // Cut toward zero, taken as 32 bits.
        *intValue = (uint32_t)(uint64_t)fmodl(truncl(value), 4294967296.0L);
        return;
    }
    // Unsigned arithmetic wraps at 32 bits, so the decimal text "4294967297" gives 1, and the
    // float value below is taken from the wrapped number.
    uint32_t value = 0;
    if (subtype & TOKENTYPE_DECIMAL) {
        while (*string) value = value * 10 + (uint32_t)(*string++ - '0');
    } else if (subtype & TOKENTYPE_HEX) {
        // Skips the 0x. For "0x1F" the value goes from 1 to 1 * 16 + 15 = 31.
        string += 2;
        while (*string) {
            const char c = *string++;
            // The order of the tests relies on ASCII, where lower case letters lie above upper
            // case ones and both lie above the digits.
            const uint32_t d = c >= 'a' ? (uint32_t)(c - 'a' + 10)
                               : c >= 'A' ? (uint32_t)(c - 'A' + 10)
                                          : (uint32_t)(c - '0');
            value = (value << 4) + d;
        }
    } else if (subtype & TOKENTYPE_OCTAL) {
        // Skips the leading 0, so "017" gives 1 * 8 + 7 = 15. A plain "0" also comes here and
        // leaves nothing to read, which gives 0.
        string += 1;
        while (*string) value = (value << 3) + (uint32_t)(*string++ - '0');
    } else if (subtype & TOKENTYPE_BINARY) {
        // Skips the 0b; "0b101" gives 5.
        string += 2;
        while (*string) value = (value << 1) + (uint32_t)(*string++ - '0');
    }
    *intValue = value;
    *floatValue = value;
}

static int PS_ReadNumber(script_s *script, token_s *token) {
    int len = 0;
    token->type = TOKENTYPE_NUMBER;
    char *c = script->cursor;
    if (c[0] == '0' && (c[1] == 'x' || c[1] == 'X')) {
        token->text[len++] = *script->cursor++;
        token->text[len++] = *script->cursor++;
        while (isxdigit((unsigned char)*script->cursor)) {
            if (len >= MAX_TOKEN - 1) {
                token->text[len] = 0;
                ScriptError(script, "hexadecimal number longer than MAX_TOKEN = %d", MAX_TOKEN);
                return 0;
            }
            token->text[len++] = *script->cursor++;
        }
        token->subtype = TOKENTYPE_HEX;
    } else if (c[0] == '0' && (c[1] == 'b' || c[1] == 'B')) {
        token->text[len++] = *script->cursor++;
        token->text[len++] = *script->cursor++;
        while (*script->cursor == '0' || *script->cursor == '1') {
            if (len >= MAX_TOKEN - 1) {
                token->text[len] = 0;
                ScriptError(script, "binary number longer than MAX_TOKEN = %d", MAX_TOKEN);
                return 0;
            }
            token->text[len++] = *script->cursor++;
        }
        token->subtype = TOKENTYPE_BINARY;
    } else {
        // A leading 0 suggests octal until an 8 or 9 turns up: "017" is octal, but "089" is
        // decimal 89.
        bool octal = c[0] == '0', dot = false;
        while ((*script->cursor >= '0' && *script->cursor <= '9') || *script->cursor == '.') {
            if (*script->cursor == '8' || *script->cursor == '9') octal = false;
            if (*script->cursor == '.') dot = true;
            if (len >= MAX_TOKEN - 2) {
                token->text[len] = 0;
                ScriptError(script, "number longer than MAX_TOKEN = %d", MAX_TOKEN);
                return 0;
            }
            token->text[len++] = *script->cursor++;
        }
        token->subtype = octal ? TOKENTYPE_OCTAL : TOKENTYPE_DECIMAL;
        // The base flag stays beside the float flag, so "0.5" is marked octal and float.
        // NumberValue looks at the float flag first and still gets 0.5.
        if (dot) token->subtype |= TOKENTYPE_FLOAT;
    }
    token->text[len] = 0;
    const bool isFloat = (token->subtype & TOKENTYPE_FLOAT) != 0;
    const char s = *script->cursor;
    // Suffixes become flags and are left out of the text: "10ul" has the text "10" with the
    // unsigned and long flags. The l and the u may come in either order. A number with a point
    // takes just the l, and a u behind it starts the next token.
    if (s == 'l' || s == 'L') {
        token->subtype |= TOKENTYPE_LONG;
        script->cursor++;
        if (!isFloat && (*script->cursor == 'u' || *script->cursor == 'U')) {
            token->subtype |= TOKENTYPE_UNSIGNED;
            script->cursor++;
        }
    } else if (!isFloat && (s == 'u' || s == 'U')) {
        token->subtype |= TOKENTYPE_UNSIGNED;
        script->cursor++;
        if (*script->cursor == 'l' || *script->cursor == 'L') {
            token->subtype |= TOKENTYPE_LONG;
            script->cursor++;
        }
    }
    NumberValue(token->text, token->subtype, &token->intValue, &token->floatValue);
    // A number without a point gets this flag whatever its base, so PS_ExpectTokenType can ask for
    // an integer and accept decimal, hex, octal or binary.
    if (!isFloat) token->subtype |= TOKENTYPE_INTEGER;
    return 1;
}

static int PS_ReadPunctuation(script_s *script, token_s *token) {
    if (!script->punctuationIndex) return 0;
    // The chains are sorted longest first, so the first hit can be taken at once.
    for (punctuation_s *p = script->punctuationIndex[(unsigned char)*script->cursor]; p; p = p->next) {
        const size_t len = strlen(p->text);
        // Keeps a punctuation from matching beyond the end of the text.
        if ((size_t)(script->end - script->cursor) < len) continue;
        if (strncmp(script->cursor, p->text, len) != 0) continue;
        // The extra byte is the terminator.
        memcpy(token->text, p->text, len + 1);
        script->cursor += len;
        token->type = TOKENTYPE_PUNCTUATION;
        token->subtype = p->number;
        return 1;
    }
    return 0;
}

// Takes everything up to white space or a semicolon as one token. The type stays 0 from the
// clearing in PS_ReadToken. Quoted tokens and numbers are picked out before this is reached, even
// in primitive mode.
static int PS_ReadPrimitive(script_s *script, token_s *token) {
    int len = 0;
    while ((signed char)*script->cursor > ' ' && *script->cursor != ';') {
        if (len >= MAX_TOKEN - 1) {
            token->text[len] = 0;
            ScriptError(script, "primitive token longer than MAX_TOKEN = %d", MAX_TOKEN);
            return 0;
        }
        token->text[len++] = *script->cursor++;
    }
    token->text[len] = 0;
    // Saved here because PS_ReadToken returns this result directly and skips its own save.
    script->lastToken = *token;
    return 1;
}

// ---------------------------------------------------------------- reading

int PS_ReadToken(script_s *script, token_s *token) {
    // A token put back is handed out first. The cursor and the start of the last read stay as they
    // were.
    if (script->tokenAvailable) {
        script->tokenAvailable = 0;
        *token = script->lastToken;
        return 1;
    }
    // Taken before the white space is skipped, so that the check functions can rewind to a point
    // from which the next read sees the same space and line count.
    script->readStart = script->cursor;
    script->readStartLine = script->line;
    // Clears the number values too, so a token that is not a number reads as 0 in ReadSignedInt
    // and ReadSignedFloat.
    memset(token, 0, sizeof(*token));
    script->spaceStart = script->cursor;
    token->spaceStart = script->cursor;
    // The end of the text returns 0 without a message; the expect functions add their own.
    if (!PS_ReadWhiteSpace(script)) return 0;
    script->spaceEnd = script->cursor;
    token->spaceEnd = script->cursor;
    script->spaceCursor = script->spaceStart;
    token->line = script->line;
    // 0 means that no line feed lay between the end of the previous read and this token.
    token->linesCrossed = script->line - script->readStartLine;

    const char c = *script->cursor;
    int ok;
    if (c == '\"' || c == '\'') {
        // Numbers are tried before punctuations because of the point: ".5" has to become a number,
        // while a point without a digit behind it falls through to the punctuations.
        ok = PS_ReadString(script, token, c);
    } else if ((c >= '0' && c <= '9') || (c == '.' && script->cursor[1] >= '0' && script->cursor[1] <= '9')) {
        ok = PS_ReadNumber(script, token);
    } else if (script->flags & SCRIPTFLAG_PRIMITIVE) {
        return PS_ReadPrimitive(script, token);
    } else if (isalpha((unsigned char)c) || c == '_' || c == '@') {
        ok = PS_ReadName(script, token);
    } else {
        ok = PS_ReadPunctuation(script, token);
        // The other readers report their own errors, so the message is given for this branch
        // alone.
        if (!ok) ScriptError(script, "can't read token");
    }
    if (!ok) return 0;
    script->lastToken = *token;
    return 1;
}

int PS_ExpectTokenString(script_s *script, const char *string) {
    token_s token;
    if (!PS_ReadToken(script, &token)) {
        ScriptError(script, "couldn't find expected %s", string);
        return 0;
    }
    // The whole text is compared, so a string token matches only if the wanted text has its quotes
    // too.
    if (strcmp(token.text, string) != 0) {
        ScriptError(script, "expected %s, found %s", string, token.text);
        return 0;
    }
    return 1;
}

// What the subtype means depends on the type. A number must have at least the wanted flags, a
// punctuation must have exactly the wanted number, and for strings, literals and names the subtype
// is not looked at.
int PS_ExpectTokenType(script_s *script, int type, int subtype, token_s *token) {
    if (!PS_ReadToken(script, token)) {
        ScriptError(script, "couldn't read expected token");
        return 0;
    }
    if (token->type != type) {
        ScriptError(script, "expected a %s, found %s", TokenTypeName(type), token->text);
        return 0;
    }
    if (token->type == TOKENTYPE_NUMBER) {
        if ((token->subtype & subtype) != subtype) {
            char str[MAX_TOKEN];
            NumberKindName(subtype, str, sizeof(str));
            ScriptError(script, "expected %s, found %s", str, token->text);
            return 0;
        }
    } else if (token->type == TOKENTYPE_PUNCTUATION) {
        if (subtype < 0) {
            ScriptError(script, "BUG: wrong punctuation subtype");
            return 0;
        }
        if (token->subtype != subtype) {
            ScriptError(script, "expected %s, found %s", PunctuationFromNum(script, subtype), token->text);
            return 0;
        }
    }
    return 1;
}

int PS_ExpectAnyToken(script_s *script, token_s *token) {
    if (!PS_ReadToken(script, token)) {
        ScriptError(script, "couldn't read expected token");
        return 0;
    }
    return 1;
}

int PS_CheckTokenString(script_s *script, const char *string) {
    token_s tok;
    if (!PS_ReadToken(script, &tok)) return 0;
    if (!strcmp(tok.text, string)) return 1;
    // A mismatch rewinds the text instead of marking the token as unread, so the next read scans
    // it again. The result 0 therefore covers both another token and a failed read.
    script->cursor = script->readStart;
    script->line = script->readStartLine;
    return 0;
}

int PS_CheckTokenType(script_s *script, int type, int subtype, token_s *token) {
    token_s tok;
    if (!PS_ReadToken(script, &tok)) return 0;
    // The caller's token is written on a match alone; otherwise it keeps its old contents.
    if (tok.type == type && (tok.subtype & subtype) == subtype) {
        *token = tok;
        return 1;
    }
    script->cursor = script->readStart;
    script->line = script->readStartLine;
    return 0;
}

// The match itself is consumed, so reading goes on behind it. A result of 0 can mean the end of
// the text or a token that could not be read.
int PS_SkipUntilString(script_s *script, const char *string) {
    token_s token;
    while (PS_ReadToken(script, &token)) {
        if (!strcmp(token.text, string)) return 1;
    }
    return 0;
}

// There is room for one token: putting back twice without a read between them still returns one.
void PS_UnreadLastToken(script_s *script) { script->tokenAvailable = 1; }

// Replaces the remembered token, so the one handed back need not be the one read last.
void PS_UnreadToken(script_s *script, const token_s *token) {
    script->lastToken = *token;
    script->tokenAvailable = 1;
}

// Hands out the space before the last token that was scanned, one character a call and comments
// included, then 0. PS_ReadToken sets the position back to the start of the space for each token
// it scans.
char PS_NextWhiteSpaceChar(script_s *script) {
    if (script->spaceCursor && script->spaceCursor < script->spaceEnd) return *script->spaceCursor++;
    return 0;
}

// Reads one character between single quotes, unlike PS_ReadString, which accepts many. The cursor
// must already be on the opening quote, since no white space is skipped and the quote is not
// checked.
int PS_ReadLiteral(script_s *script, token_s *token) {
    token->type = TOKENTYPE_LITERAL;
    token->text[0] = *script->cursor++;
    if (!*script->cursor) {
        ScriptError(script, "end of file before trailing \'");
        return 0;
    }
    if (*script->cursor == '\\') {
        char ch;
        if (!PS_ReadEscapeCharacter(script, &ch)) return 0;
        token->text[1] = ch;
    } else {
        token->text[1] = *script->cursor++;
    }
    if (*script->cursor != '\'') {
        // Keeps the first character and drops the rest up to the closing quote, so 'ab' gives a.
        // The skip also stops at a line feed or the end of the text, so a missing quote does not
        // swallow the following lines.
        ScriptWarning(script, "too many characters in literal, ignored");
        while (*script->cursor && *script->cursor != '\'' && *script->cursor != '\n') script->cursor++;
        if (*script->cursor == '\'') script->cursor++;
    } else {
        script->cursor++;
    }
    token->text[2] = '\'';
    token->text[3] = 0;
    // The subtype is the character code, made unsigned so that it lies between 0 and 255: 'A'
    // gives 65.
    token->subtype = (unsigned char)token->text[1];
    return 1;
}

// Returns the sign, 1 or -1, and leaves the number in the token. On failure it returns 0, which
// makes the product in both callers 0, so they cannot tell a failure from a number that is 0.
static long ReadSignedValue(script_s *script, token_s *token, const char *missing, const char *wrong) {
    if (!PS_ExpectAnyToken(script, token)) return 0;
    long sign = 1;
    // The lexer reads a minus as a token of its own, so "-5" arrives in two parts, and "- 5" is
    // accepted as well.
    if (!strcmp(token->text, "-")) {
        if (!PS_ExpectAnyToken(script, token)) {
            ScriptError(script, "%s", missing);
            return 0;
        }
        sign = -1;
    }
    if (token->type != TOKENTYPE_NUMBER) {
        // This text is used as the format and needs one %s for the token, whereas the other
        // message is printed as plain text.
        ScriptError(script, wrong, token->text);
        return 0;
    }
    return sign;
}

long ReadSignedInt(script_s *script) {
    token_s token;
    const long sign = ReadSignedValue(script, &token, "Missing integer value", "expected integer value, found %s");
    return sign * (long)token.intValue;
}

double ReadSignedFloat(script_s *script) {
    token_s token;
    const long sign = ReadSignedValue(script, &token, "Missing float value", "expected float value, found %s");
    return (double)sign * (double)token.floatValue;
}

// ---------------------------------------------------------------- quotes

void StripDoubleQuotes(char *string) {
    // Moving as many bytes as the old length takes the terminator along. The two ends are handled
    // separately, so a quote at just one end is removed too.
    if (*string == '\"') memmove(string, string + 1, strlen(string));
    const size_t len = strlen(string);
    if (len && string[len - 1] == '\"') string[len - 1] = 0;
}

void StripSingleQuotes(char *string) {
    if (*string == '\'') memmove(string, string + 1, strlen(string));
    // Measured again after the move. The length test keeps an empty text from being read before
    // its start.
    const size_t len = strlen(string);
    if (len && string[len - 1] == '\'') string[len - 1] = 0;
}

// ---------------------------------------------------------------- scripts

int EndOfScript(script_s *script) { return script->cursor >= script->end; }

// Counts up to the current line, so unlike the token's own count it includes lines crossed inside
// a token, as when strings on several lines are joined.
int NumLinesCrossed(script_s *script) { return script->line - script->readStartLine; }

// Stops with the cursor on the value and does not consume it. The search goes by characters rather
// than tokens, so "end" is also found inside "bend", but text within comments is skipped.
int ScriptSkipTo(script_s *script, const char *value) {
    const size_t len = strlen(value);
    for (;;) {
        if (!PS_ReadWhiteSpace(script)) return 0;
        if ((size_t)(script->end - script->cursor) >= len && !strncmp(script->cursor, value, len)) return 1;
        script->cursor++;
    }
}

void SetScriptFlags(script_s *script, int flags) { script->flags = flags; }

int GetScriptFlags(script_s *script) { return script->flags; }

// Goes back to the start of the same text; the flags and the punctuations are kept.
void ResetScript(script_s *script) {
    script->cursor = script->buffer;
    script->readStart = script->buffer;
    script->line = 1;
    script->readStartLine = 1;
    // Otherwise a token put back before the reset would come out ahead of the first one.
    script->tokenAvailable = 0;
    script->spaceStart = script->spaceEnd = script->spaceCursor = nullptr;
    memset(&script->lastToken, 0, sizeof(script->lastToken));
}

void PS_SetBaseFolder(const char *path) { Com_sprintf(basefolder, sizeof(basefolder), "%s", path); }

// One block: the record, then the text and its terminator.
static script_s *AllocScript(const char *name, int length) {
    // The text lies in the same block as the record, so it must not be freed by itself. Cleared
    // memory also starts the flags, the unread mark and the punctuation index at zero.
    script_s *script = (script_s *)GetClearedMemory((int)sizeof(script_s) + length + 1);
    if (!script) return nullptr;
    K_strncpyz(script->fileName, name, sizeof(script->fileName));
    script->buffer = (char *)script + sizeof(script_s);
    script->buffer[length] = 0;
    script->length = length;
    script->cursor = script->readStart = script->buffer;
    script->end = script->buffer + length;
    script->line = script->readStartLine = 1;
    SetScriptPunctuations(script, nullptr);
    return script;
}

script_s *LoadScriptFile(const char *filename) {
    char pathname[MAX_SCRIPT_BASEFOLDER];
    if (basefolder[0]) Com_sprintf(pathname, sizeof(pathname), "%s/%s", basefolder, filename);
    else Com_sprintf(pathname, sizeof(pathname), "%s", filename);
    fileHandle_t fp = 0;
    int length = BotImport().FS_FOpenFile(pathname, &fp, FS_READ);
    // Success is judged by the handle, not by the length; a negative length with a valid handle is
    // treated as an empty text.
    if (!fp) return nullptr;
    if (length < 0) length = 0;
    script_s *script = AllocScript(filename, length);
    if (!script) {
        BotImport().FS_FCloseFile(fp);
        return nullptr;
    }
    const int got = length ? BotImport().FS_Read(script->buffer, length, fp) : 0;
    BotImport().FS_FCloseFile(fp);
    // A short read leaves the cleared rest: the text ends where the data did.
    if (got < length) memset(script->buffer + (got > 0 ? got : 0), 0, (size_t)(length - (got > 0 ? got : 0)));
    // The text is changed in place and may get shorter, so length and end are set again from the
    // result.
    script->length = COM_Compress(script->buffer);
    script->end = script->buffer + script->length;
    return script;
}

// The text is copied, so the caller keeps its own memory. Unlike a file it is not passed through
// COM_Compress, and the name serves for messages.
script_s *LoadScriptMemory(const char *ptr, int length, const char *name) {
    if (length < 0) length = 0;
    script_s *script = AllocScript(name, length);
    if (!script) return nullptr;
    memcpy(script->buffer, ptr, (size_t)length);
    return script;
}

void FreeScript(script_s *script) {
    // The index is a block of its own and goes first, because its pointer is stored in the record
    // freed next. The punctuation table is left alone, since other scripts may use it.
    if (script->punctuationIndex) FreeMemory(script->punctuationIndex);
    FreeMemory(script);
}
