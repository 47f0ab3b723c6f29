// The K_ string family and bounded formatting.
#include "common/common.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using corvane_test::PrintCapture;

// K_strcat appends only when the whole source fits, leaving dest unchanged otherwise.
TEST(KStrcat, AppendsOnlyWhenWholeSourceFits) {
    // The size is that of the whole buffer with its terminator: 2 + 2 + 1 = 5 fits exactly, while
    // 2 + 3 + 1 = 6 doesn't.
    struct Case {
        const char *dest, *src;
        int size;
        const char *want;
    } cases[] = {
        {"ab", "cd", 5, "abcd"},
        {"ab", "cde", 5, "ab"},
        {"", "", 1, ""},
        {"abcde", "0123456789", 10, "abcde"},  // 10 characters into 5 bytes left
        {"abcde", "0123", 10, "abcde0123"},
    };
    for (const Case &c : cases) {
        char buf[32];
        strcpy(buf, c.dest);
        K_strcat(buf, c.size, c.src);
        EXPECT_STREQ(buf, c.want) << c.dest << "+" << c.src << " in " << c.size;
    }
}

TEST(KStrncpyz, CopiesAtMostSizeLessOneAndTerminates) {
    struct Case {
        const char *src;
        int size;
        const char *want;
    } cases[] = {
        {"abcdef", 4, "abc"}, {"abc", 4, "abc"}, {"abcd", 4, "abc"}, {"", 4, ""}, {"abc", 1, ""},
    };
    for (const Case &c : cases) {
        char buf[8];
        // Filling the buffer first makes a stray write visible: the byte at index size must still
        // be X afterwards. The sizes in the table stay below 8, so that index is inside the array.
        memset(buf, 'X', sizeof(buf));
        K_strncpyz(buf, c.src, c.size);
        EXPECT_STREQ(buf, c.want) << c.src << " size " << c.size;
        EXPECT_EQ(buf[c.size], 'X') << "wrote past size for " << c.src;
    }
    char untouched[2] = {'X', 0};
    // With size 0 there is no room even for a terminator, so nothing is written and the buffer
    // isn't cut to an empty string.
    K_strncpyz(untouched, "abc", 0);
    EXPECT_EQ(untouched[0], 'X');
}

// Letters fold to upper case and the result is exactly -1, 0 or 1. Bytes outside ASCII are
// compared as they are, so \xe9 and \xc9 differ.
TEST(KCompare, FoldsAsciiLettersOnly) {
    struct Case {
        const char *a, *b;
        int n, want;
    } cases[] = {
        {"abc", "ABC", 99999, 0}, {"abc", "abd", 99999, -1}, {"abd", "ABC", 99999, 1},
        {"abcX", "ABCy", 3, 0},   {"a", "ab", 99999, -1},    {"\xe9", "\xc9", 99999, 1},
        {"[", "a", 99999, 1},  // 'a' folds to 'A', which sorts before '['
    };
    for (const Case &c : cases) EXPECT_EQ(K_stricmpn(c.a, c.b, c.n), c.want) << c.a << " vs " << c.b;
    // K_stricmp gives -1 whichever side is null, so its sign is no use for ordering nulls.
    // K_stricmpn sorts null first and treats two nulls as equal.
    EXPECT_EQ(K_stricmp(nullptr, "a"), -1);
    EXPECT_EQ(K_stricmp("a", nullptr), -1);
    EXPECT_EQ(K_stricmpn(nullptr, nullptr, 3), 0);
    EXPECT_EQ(K_stricmpn(nullptr, "a", 3), -1);
    EXPECT_EQ(K_stricmpn("a", nullptr, 3), 1);
    EXPECT_EQ(K_strncmp("abc", "abd", 2), 0);
    EXPECT_EQ(K_strncmp("abc", "ABC", 3), 1);
}

// K_CleanStr makes one pass: from "^^11" it drops the inner code and keeps the "^1" that is left.
// K_StripColor goes on until that is gone too. K_CleanStr also removes the tab and \x7f, which
// K_StripColor keeps and K_PrintStrlen counts.
TEST(KColor, StripsAndCountsColourCodes) {
    struct Case {
        const char *in, *clean, *stripped;
        int printLen;
    } cases[] = {
        {"^1red^7", "red", "red", 3},
        {"^^11", "^1", "", 2},  // only stripping repeats until no code is left
        {"a\tb\x7f", "ab", "a\tb\x7f", 4},
        {"^x", "^x", "^x", 2},
    };
    for (const Case &c : cases) {
        char buf[32];
        strcpy(buf, c.in);
        K_CleanStr(buf);
        EXPECT_STREQ(buf, c.clean) << c.in;
        // Both functions edit in place, so the input is copied again before the second one.
        strcpy(buf, c.in);
        K_StripColor(buf);
        EXPECT_STREQ(buf, c.stripped) << c.in;
        EXPECT_EQ(K_PrintStrlen(c.in), c.printLen) << c.in;
    }
    EXPECT_EQ(K_PrintStrlen(nullptr), 0);
}

TEST(KStrings, SmallHelpers) {
    char s[] = "a;b\"c";
    // Characters are replaced by position: ";" becomes "_", and the quote, which has no partner in
    // the shorter list, is removed.
    K_strstrip(s, ";\"", "_");
    EXPECT_STREQ(s, "a_bc");
    EXPECT_STREQ(K_stristr("Hello World", "WORLD"), "World");
    EXPECT_STREQ(K_stristr("abc", ""), "abc");
    EXPECT_EQ(K_stristr("abc", "x"), nullptr);
    EXPECT_STREQ(K_strchrs("path/to:x", ":/"), "/to:x");
    const char *text = "a.b.c";
    EXPECT_EQ(K_strrchr(text, '.'), text + 3);
    // Searching for 0 finds the terminator, so the result is the end of the text and not null.
    EXPECT_EQ(K_strrchr(text, 0), text + 5);
    EXPECT_TRUE(K_isanumber("1.5e3"));
    EXPECT_FALSE(K_isanumber("1.5x"));
    EXPECT_FALSE(K_isanumber(""));
    // The whole string must be a finite number. 1e999 overflows to infinity and is refused like
    // "nan".
    EXPECT_FALSE(K_isanumber("1e999"));
    EXPECT_FALSE(K_isanumber("nan"));
    EXPECT_TRUE(K_isintegral(3.0f));
    EXPECT_FALSE(K_isintegral(3.5f));
    // This value is whole, but too large for an int, and is reported as not integral.
    EXPECT_FALSE(K_isintegral(1e20f));
    uint32_t bits[2] = {0, 0};
    // Bit 33 is in word 33 / 32 = 1 at position 33 % 32 = 1, which gives the value 2.
    K_AddToBitflags(bits, 33, 32);
    EXPECT_EQ(bits[1], 2u);
    EXPECT_TRUE(K_InBitflags(bits, 33, 32));
    K_RemoveFromBitflags(bits, 33, 32);
    EXPECT_FALSE(K_InBitflags(bits, 33, 32));
}

TEST(ComSprintf, TruncatesAndReportsTheNeededSize) {
    char buf[4];
    PrintCapture capture;
    // The result is the full length without the terminator, 8, while the message counts it and
    // says 9. A result of at least the buffer size means the text was cut.
    EXPECT_EQ(Com_sprintf(buf, sizeof(buf), "%s", "12345678"), 8);
    EXPECT_STREQ(buf, "123");
    EXPECT_EQ(capture.text(), "Com_sprintf: Output length 4 too short, require 9 bytes.\n");
}

TEST(ComSprintf, FittingTextPrintsNothing) {
    char buf[4];
    PrintCapture capture;
    EXPECT_EQ(Com_sprintf(buf, sizeof(buf), "%d", 123), 3);
    EXPECT_STREQ(buf, "123");
    EXPECT_EQ(capture.text(), "");
}

// The fifth call writes over the first result, so both pointers now read "5". A result lasts for
// three more calls and must be copied if it is needed longer.
TEST(Va, RotatesFourBuffers) {
    char *first = va("%d", 1);
    va("%d", 2);
    va("%d", 3);
    va("%d", 4);
    char *fifth = va("%d", 5);
    EXPECT_EQ(first, fifth);
    EXPECT_STREQ(fifth, "5");
}

TEST(ComTruncateLongString, KeepsHeadAndTail) {
    char out[64];
    // At 64 characters the text is one too long for the buffer with its terminator, yet it is only
    // clipped and gets no dots.
    std::string exact(64, 'a');
    Com_TruncateLongString(out, exact.c_str());
    EXPECT_EQ(std::string(out), std::string(63, 'a'));

    // Of these 80 characters the first 28 and the last 29 are kept around the five of " ... ", 62
    // in all.
    std::string longer = std::string(30, 'h') + std::string(20, 'm') + std::string(30, 't');
    Com_TruncateLongString(out, longer.c_str());
    EXPECT_EQ(std::string(out), std::string(28, 'h') + " ... " + std::string(29, 't'));
}

// The prefix must be a lower-case "0x", and a bad digit gives -1. 0xFFFFFFFF also gives -1, so a
// caller can't tell that value from an error.
TEST(ComHexStrToInt, Table) {
    struct Case {
        const char *in;
        int want;
    } cases[] = {
        {"0x", 0}, {"0x1F", 31}, {"0xff", 255}, {"0X1F", -1}, {"1F", -1}, {"0x1g", -1},
        {"0xFFFFFFFF", -1}, {"0x100000000", 0},  // wraps
    };
    for (const Case &c : cases) EXPECT_EQ(Com_HexStrToInt(c.in), c.want) << c.in;
}

// A plain conversion would give 1 and 0 here. The raw bits keep the sign of -0.0, which compares
// equal to 0.0 as a float.
TEST(FloatAsInt, ReinterpretsBits) {
    EXPECT_EQ(FloatAsInt(1.0f), 0x3f800000);
    EXPECT_EQ(FloatAsInt(-0.0f), (int)0x80000000);
}
