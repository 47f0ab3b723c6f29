// The structure reader: fills a plain record from a braced list of named
// fields, driven by a field table; and the matching writer.
#include "botlib/precomp/pc_local.h"

#include <cinttypes>
#include <cstring>

// Converts between braced text and a plain record in memory, both ways through one field table
// that ends at a null name. Reading looks up each field name with FindField, takes the value kind
// from the low byte of its type, and stores at the record's base plus the field's offset; nested
// structures recurse with their own table. Writing walks the same table in order, so its output
// follows the table and not the order of the text once read. Every step returns 0 on failure and
// the callers pass it up, leaving values already stored or written in place.
fielddef_s *FindField(fielddef_s *defs, const char *name) {
    for (int i = 0; defs[i].name; i++) {
        if (!strcmp(defs[i].name, name)) return &defs[i];
    }
    return nullptr;
}

// A float bound as an integer bound within [lo, hi] (the bounds are cut).
static int64_t IntBound(float f, int64_t lo, int64_t hi) {
    // Testing before the cast keeps a huge bound from overflowing the conversion, and the negated
    // comparison also sends a NaN to lo. The cast cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (!(f > (float)lo)) return lo;
    if (!(f < (float)hi)) return hi;
    return (int64_t)f;
}

// Takes one number, whose minus sign arrives as a separate punctuation token, checks it against
// the field's kind and bounds, and stores it at p only once the checks have passed.
static int ReadNumber(source_s *source, const fielddef_s *fd, void *p) {
    token_s token;
    if (!PC_ExpectAnyToken(source, &token)) return 0;
    bool negative = false;
    if (token.type == TOKENTYPE_PUNCTUATION) {
        // An unsigned field refuses punctuation outright, so even -0 is an error there.
        if (fd->type & FIELDTYPE_UNSIGNED) {
            SourceError(source, "expected unsigned value, found %s", token.text);
            return 0;
        }
        if (strcmp(token.text, "-") != 0) {
            SourceError(source, "unexpected punctuation %s", token.text);
            return 0;
        }
        negative = true;
        if (!PC_ExpectAnyToken(source, &token)) return 0;
    }
    if (token.type != TOKENTYPE_NUMBER) {
        SourceError(source, "expected number, found %s", token.text);
        return 0;
    }
    // The low byte holds the kind; the unsigned, array and bounded flags are tested separately on
    // the whole type.
    const int kind = fd->type & 0xff;
    if (token.subtype & TOKENTYPE_FLOAT) {
        if (kind != FIELDTYPE_FLOAT) {
            SourceError(source, "unexpected float");
            return 0;
        }
        float value = (float)token.floatValue;
        if (negative) value = -value;
        if ((fd->type & FIELDTYPE_BOUNDED) && (value < fd->floatmin || value > fd->floatmax)) {
            SourceError(source, "float out of range [%f, %f]", fd->floatmin, fd->floatmax);
            return 0;
        }
        memcpy(p, &value, sizeof(value));
        return 1;
    }
    int64_t value = token.intValue;
    if (negative) value = -value;
    if (kind == FIELDTYPE_CHAR || kind == FIELDTYPE_INT) {
        int64_t lo, hi;
        if (kind == FIELDTYPE_CHAR) {
            lo = (fd->type & FIELDTYPE_UNSIGNED) ? 0 : -128;
            hi = (fd->type & FIELDTYPE_UNSIGNED) ? 255 : 127;
        } else {
            // An integer field takes a 16-bit range although it is stored in 32 bits: 40000 fits
            // only when the field is unsigned.
            lo = (fd->type & FIELDTYPE_UNSIGNED) ? 0 : -32768;
            hi = (fd->type & FIELDTYPE_UNSIGNED) ? 65535 : 32767;
        }
        // Bounds can only narrow the kind's range. An unsigned char with bounds -5 and 100.7
        // accepts 0 to 100.
        if (fd->type & FIELDTYPE_BOUNDED) {
            const int64_t blo = IntBound(fd->floatmin, lo, hi), bhi = IntBound(fd->floatmax, lo, hi);
            if (blo > lo) lo = blo;
            if (bhi < hi) hi = bhi;
        }
        if (value < lo || value > hi) {
            SourceError(source, "value %" PRId64 " out of range [%" PRId64 ", %" PRId64 "]", value, lo, hi);
            return 0;
        }
        if (kind == FIELDTYPE_CHAR) {
            *(char *)p = (char)value;
        } else {
            const int32_t v = (int32_t)value;
            memcpy(p, &v, sizeof(v));
        }
        return 1;
    }
    // A whole number is also valid for a float field, so 3 is stored as 3.0.
    const float f = (float)value;
    if ((fd->type & FIELDTYPE_BOUNDED) && (f < fd->floatmin || f > fd->floatmax)) {
        SourceError(source, "value %" PRId64 " out of range [%f, %f]", value, fd->floatmin, fd->floatmax);
        return 0;
    }
    memcpy(p, &f, sizeof(f));
    return 1;
}

static int ReadChar(source_s *source, const fielddef_s *fd, void *p) {
    token_s token;
    if (!PC_ExpectAnyToken(source, &token)) return 0;
    if (token.type == TOKENTYPE_LITERAL) {
        StripSingleQuotes(token.text);
        *(char *)p = token.text[0];
        return 1;
    }
    // The token goes back so that ReadNumber sees the value from its start, including a minus
    // sign.
    PC_UnreadLastToken(source);
    return ReadNumber(source, fd, p);
}

static int ReadString(source_s *source, const fielddef_s *, void *p) {
    token_s token;
    if (!PC_ExpectTokenType(source, TOKENTYPE_STRING, 0, &token)) return 0;
    StripDoubleQuotes(token.text);
    char *out = (char *)p;
    size_t len = strlen(token.text);
    // Longer text is cut without an error, keeping one byte for the terminator.
    if (len > MAX_STRINGFIELD - 1) len = MAX_STRINGFIELD - 1;
    memcpy(out, token.text, len);
    out[len] = 0;
    return 1;
}

// Fields may come in any order. One that is absent keeps what the record already held, and one
// given twice overwrites its earlier value.
int ReadStructure(source_s *source, structdef_s *def, char *structure) {
    if (!PC_ExpectTokenString(source, "{")) return 0;
    for (;;) {
        token_s token;
        if (!PC_ExpectAnyToken(source, &token)) return 0;
        if (!strcmp(token.text, "}")) return 1;
        fielddef_s *fd = FindField(def->fields, token.text);
        if (!fd) {
            SourceError(source, "unknown structure field %s", token.text);
            return 0;
        }
        int num = 1;
        if (fd->type & FIELDTYPE_ARRAY) {
            num = fd->maxarray;
            if (!PC_ExpectTokenString(source, "{")) return 0;
        }
        char *p = structure + fd->offset;
        while (num-- > 0) {
            // Checked before each element, so an empty {} is accepted and elements left out keep
            // their old contents. With room for three, {1,2,} also ends here.
            if ((fd->type & FIELDTYPE_ARRAY) && PC_CheckTokenString(source, "}")) break;
            switch (fd->type & 0xff) {
            case FIELDTYPE_CHAR:
                if (!ReadChar(source, fd, p)) return 0;
                p++;
                break;
            case FIELDTYPE_INT:
                if (!ReadNumber(source, fd, p)) return 0;
                p += sizeof(int32_t);
                break;
            case FIELDTYPE_FLOAT:
                if (!ReadNumber(source, fd, p)) return 0;
                p += sizeof(float);
                break;
            case FIELDTYPE_STRING:
                if (!ReadString(source, fd, p)) return 0;
                p += MAX_STRINGFIELD;
                break;
            case FIELDTYPE_STRUCT:
                if (!fd->substruct) {
                    SourceError(source, "BUG: no sub structure defined");
                    return 0;
                }
                // A failed inner block fails the outer one.
                if (!ReadStructure(source, fd->substruct, p)) return 0;
                // The table's size is the distance between array elements, so it must match the
                // real size of the nested record.
                p += fd->substruct->size;
                break;
            default: break;
            }
            if (fd->type & FIELDTYPE_ARRAY) {
                if (!PC_ExpectAnyToken(source, &token)) return 0;
                if (!strcmp(token.text, "}")) break;
                if (strcmp(token.text, ",") != 0) {
                    SourceError(source, "expected a comma, found %s", token.text);
                    return 0;
                }
            }
        }
    }
}

// An indent of zero or less writes nothing and succeeds.
int WriteIndent(FILE *fp, int indent) {
    while (indent-- > 0) {
        if (fprintf(fp, "\t") < 0) return 0;
    }
    return 1;
}

// "%f", then trailing zeros and a trailing point removed (1.5, 2, 0).
static void FloatText(float value, char *buf, int size) {
    // Six decimals are kept, so 0.0000001 comes out as 0.
    snprintf(buf, (size_t)size, "%f", value);
    // Stopping at the point protects the whole part: 100.000000 loses its zeros and the point but
    // stays 100.
    for (int l = (int)strlen(buf); l > 1; l--) {
        if (buf[l - 1] == '.') {
            buf[l - 1] = 0;
            break;
        }
        if (buf[l - 1] != '0') break;
        buf[l - 1] = 0;
    }
}

int WriteFloat(FILE *fp, float value) {
    // The largest float needs 39 digits before the point, so sign, point and decimals fit easily.
    char buf[128];
    FloatText(value, buf, sizeof(buf));
    return fprintf(fp, "%s", buf) >= 0;
}

int WriteStructWithIndent(FILE *fp, structdef_s *def, char *structure, int indent) {
    if (!WriteIndent(fp, indent) || fprintf(fp, "{\r\n") < 0) return 0;
    indent++;
    for (int i = 0; def->fields[i].name; i++) {
        const fielddef_s *fd = &def->fields[i];
        if (!WriteIndent(fp, indent) || fprintf(fp, "%s\t", fd->name) < 0) return 0;
        const char *p = structure + fd->offset;
        int num = 1;
        if (fd->type & FIELDTYPE_ARRAY) {
            if (fprintf(fp, "{") < 0) return 0;
            num = fd->maxarray;
        }
        for (int j = 0; j < num; j++) {
            switch (fd->type & 0xff) {
            case FIELDTYPE_CHAR:
                // Characters are written as numbers, so A becomes 65, which ReadChar accepts by
                // way of ReadNumber.
                if (fprintf(fp, "%d", *(const char *)p) < 0) return 0;
                p++;
                break;
            case FIELDTYPE_INT: {
                int32_t v;
                memcpy(&v, p, sizeof(v));
                if (fprintf(fp, "%d", v) < 0) return 0;
                p += sizeof(int32_t);
                break;
            }
            case FIELDTYPE_FLOAT: {
                float v;
                memcpy(&v, p, sizeof(v));
                if (!WriteFloat(fp, v)) return 0;
                p += sizeof(float);
                break;
            }
            case FIELDTYPE_STRING:
                // The precision stops the output at the end of the field even if no terminator is
                // found.
                if (fprintf(fp, "\"%.*s\"", MAX_STRINGFIELD, p) < 0) return 0;
                p += MAX_STRINGFIELD;
                break;
            case FIELDTYPE_STRUCT:
                // The nested block gets the fields' own indent, so its contents land one tab
                // deeper. A missing sub structure fails the write.
                if (!fd->substruct || !WriteStructWithIndent(fp, fd->substruct, (char *)p, indent)) return 0;
                p += fd->substruct->size;
                break;
            default: break;
            }
            if (fd->type & FIELDTYPE_ARRAY) {
                // Arrays are written at their full maxarray length, and the last element brings
                // the closing brace: three elements give {1,2,3}.
                if (fprintf(fp, j + 1 < num ? "," : "}") < 0) return 0;
            }
        }
        if (fprintf(fp, "\r\n") < 0) return 0;
    }
    indent--;
    if (!WriteIndent(fp, indent) || fprintf(fp, "}\r\n") < 0) return 0;
    return 1;
}

int WriteStructure(FILE *fp, structdef_s *def, char *structure) { return WriteStructWithIndent(fp, def, structure, 0); }
