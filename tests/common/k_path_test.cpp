// Path helpers, wildcard filters, token skipping, hashing and UTF-8.
#include "common/common.h"

#include <gtest/gtest.h>

#include <cstring>

// A filter that runs out counts as a match, so "sv" accepts names that begin with it. A name that
// runs out first fails, as "ab" does against "abc", unless the rest of the filter can match
// nothing, like a last "?" or "*".
TEST(ComFilter, Table) {
    struct Case {
        const char *filter, *name;
        kboolean casesensitive;
        int want;
    } cases[] = {
        {"sv_*", "sv_fps", kfalse, 1},
        {"sv", "sv_fps", kfalse, 1},  // no trailing star is needed
        {"[a-c]x", "bx", kfalse, 1},
        {"[a-c]x", "dx", kfalse, 0},
        {"SV_*", "sv_fps", kfalse, 1},
        {"SV_*", "sv_fps", ktrue, 0},
        {"*fps", "sv_fps", kfalse, 1},
        {"*fpx", "sv_fps", kfalse, 0},
        {"s?_fps", "sv_fps", kfalse, 1},
        {"[[ab]", "b", kfalse, 1},  // "[[" drops one "[", the other opens a set
        {"[abc", "b", kfalse, 1},       // an unclosed set ends with the filter
        {"[xyz", "b", kfalse, 0},
        {"[a]]b", "]b", kfalse, 1},     // "]]" inside a set is a member
        {"abc", "ab", kfalse, 0},
        {"ab?", "ab", kfalse, 1},
        {"*", "", kfalse, 1},
        {"a*b*c", "aXXbYYc", kfalse, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Com_Filter(c.filter, c.name, c.casesensitive), c.want) << c.filter << " ~ " << c.name;
}

// Backslash and colon both count as "/", so a filter typed with either one finds names stored with
// slashes.
TEST(ComFilterPath, NormalisesSeparators) {
    EXPECT_TRUE(Com_FilterPath("maps\\*.bsp", "maps/x.bsp", kfalse));
    EXPECT_TRUE(Com_FilterPath("a:b", "a/b", kfalse));
}

TEST(ComPaths, Extensions) {
    EXPECT_STREQ(COM_GetExtension("maps/x.bsp"), "bsp");
    // A dot before the last slash belongs to a directory and starts no extension.
    EXPECT_STREQ(COM_GetExtension("dir.d/file"), "");
    EXPECT_STREQ(COM_SkipPath("a/b/c.txt"), "c.txt");
    EXPECT_TRUE(COM_CompareExtension("FOO.CFG", ".cfg"));
    EXPECT_FALSE(COM_CompareExtension("cfg", ".cfg"));

    char out[64];
    COM_StripExtension("maps/x.bsp", out, sizeof(out));
    EXPECT_STREQ(out, "maps/x");
    // The size includes the terminator, so 4 leaves room for three characters.
    COM_StripExtension("maps/x.bsp", out, 4);
    EXPECT_STREQ(out, "map");
    char same[] = "a.d/b.txt";
    // Input and output may be the same buffer, which lets callers strip a name in place.
    COM_StripExtension(same, same, sizeof(same));
    EXPECT_STREQ(same, "a.d/b");

    char path[MAX_KPATH] = "foo";
    COM_DefaultExtension(path, sizeof(path), ".cfg");
    EXPECT_STREQ(path, "foo.cfg");
    char withExt[MAX_KPATH] = "foo.txt";
    // The default is added only when the name has no extension; an existing one stays even if it
    // differs.
    COM_DefaultExtension(withExt, sizeof(withExt), ".cfg");
    EXPECT_STREQ(withExt, "foo.txt");
}

TEST(ComSkipTokens, Table) {
    const char *text = "a  b,c";
    // The two blanks count as one separator, so skipping one token lands on b.
    EXPECT_STREQ(Com_SkipTokens(text, 1, " ,"), "b,c");
    EXPECT_STREQ(Com_SkipTokens(text, 2, " ,"), "c");
    // The pointers themselves are compared. A caller can't tell too few tokens from a count of
    // zero, as both return the start.
    EXPECT_EQ(Com_SkipTokens(text, 3, " ,"), text);  // fewer found: the start
    EXPECT_EQ(Com_SkipTokens(text, 0, " ,"), text);
    EXPECT_STREQ(Com_SkipCharset("  ,x", " ,"), "x");
}

TEST(StringIdTable, LooksUpBothWays) {
    // The row with a null string ends the table. Look-ups stop there, so a table without it would
    // be read past its end.
    const stringID_table_t table[] = {{"one", 1}, {"two", 2}, {nullptr, 0}};
    EXPECT_EQ(GetIDForString(table, "TWO"), 2);
    EXPECT_EQ(GetIDForString(table, "three"), -1);
    EXPECT_STREQ(GetStringForID(table, 1), "one");
    EXPECT_EQ(GetStringForID(table, 3), nullptr);
}

// Each character is multiplied by 119 plus its index, and the second argument caps how many are
// read. For "ab" the sum 23303 shifted by 10 is 22 and by 20 is 0, so the hash is 23303 ^ 22 =
// 23313.
TEST(ComHashKey, SignedBytesAndBounds) {
    EXPECT_EQ(Com_HashKey("", 10), 0);
    EXPECT_EQ(Com_HashKey("abc", 0), 0);
    // 'a'*119 + 'b'*120 = 11543 + 11760 = 23303
    int h = 23303;
    EXPECT_EQ(Com_HashKey("ab", 10), h ^ (h >> 10) ^ (h >> 20));
    EXPECT_EQ(Com_HashKey("abc", 2), Com_HashKey("ab", 10));
    // The byte 0xff counts as -1, so the sum is negative. Reading bytes as unsigned would change
    // the hash of text outside ASCII.
    int neg = -1 * 119;
    EXPECT_EQ(Com_HashKey("\xff", 1), neg ^ (neg >> 10) ^ (neg >> 20));
}

TEST(ConvertUTF8ToUTF32, DecodesByLeadByte) {
    const char *next;
    const char *euro = "\xe2\x82\xac!";
    // The three bytes give 0x2000 + 0x80 + 0x2c = 0x20AC.
    EXPECT_EQ(ConvertUTF8ToUTF32(euro, &next), 0x20ACu);
    EXPECT_EQ(next, euro + 3);
    const char *bad = "\xff";
    EXPECT_EQ(ConvertUTF8ToUTF32(bad, &next), 0u);
    // A bad lead byte yields 0 but still moves one byte on, so a loop over the text can't get
    // stuck on it.
    EXPECT_EQ(next, bad + 1);
    const char *cut = "\xe2\x82";  // never reads past the terminator
    ConvertUTF8ToUTF32(cut, &next);
    EXPECT_EQ(next, cut + 2);
}
