// Info strings, normal and big.
#include "common/common.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using corvane_test::PrintCapture;

TEST(InfoValueForKey, Table) {
    struct Case {
        const char *info, *key, *want;
    } cases[] = {
        {"\\a\\1\\b\\2", "b", "2"},
        {"a\\1\\b\\2", "a", "1"},  // the leading backslash is optional
        {"\\Name\\x", "name", "x"},  // look-up folds case
        {"\\a\\1\\b", "b", ""},      // a key without a value
        {"\\a\\1", "c", ""},
        {"\\a\\\\b\\2", "b", "2"},
    };
    for (const Case &c : cases) EXPECT_STREQ(Info_ValueForKey(c.info, c.key), c.want) << c.info << " " << c.key;
    // EXPECT_STREQ tells a null pointer from an empty string, so a null info or key must give ""
    // itself. An absent key, a key without a value and bad arguments therefore look the same to
    // the caller.
    EXPECT_STREQ(Info_ValueForKey(nullptr, "a"), "");
    EXPECT_STREQ(Info_ValueForKey("\\a\\1", nullptr), "");
}

// Both results are read only after the second call. A look-up that reused one static buffer would
// leave a pointing at "2" and fail the first check.
TEST(InfoValueForKey, TwoResultsStayValid) {
    const char *info = "\\a\\1\\b\\2";
    const char *a = Info_ValueForKey(info, "a");
    const char *b = Info_ValueForKey(info, "b");
    EXPECT_STREQ(a, "1");
    EXPECT_STREQ(b, "2");
}

// Both forms drop the old b pair first, which leaves \a\1. They differ in where the new pair goes,
// so code that depends on the order of pairs can't swap one form for the other.
TEST(InfoSetValueForKey, NormalPutsPairInFrontBigAppends) {
    char normal[MAX_INFO_STRING] = "\\a\\1\\b\\3";
    Info_SetValueForKey(normal, "b", "2");
    EXPECT_STREQ(normal, "\\b\\2\\a\\1");

    char big[BIG_INFO_STRING] = "\\a\\1\\b\\3";
    Info_SetValueForKey_Big(big, "b", "2");
    EXPECT_STREQ(big, "\\a\\1\\b\\2");
}

// The normal form stops after removing the old pair when the value is empty. The big form still
// writes the key, so a ends up present with nothing after it.
TEST(InfoSetValueForKey, EmptyValueRemovesKeyOnlyInNormalForm) {
    char normal[MAX_INFO_STRING] = "\\a\\1\\b\\2";
    Info_SetValueForKey(normal, "a", "");
    EXPECT_STREQ(normal, "\\b\\2");

    char big[BIG_INFO_STRING] = "\\a\\1";
    Info_SetValueForKey_Big(big, "a", "");
    EXPECT_STREQ(big, "\\a\\");
}

TEST(InfoSetValueForKey, RefusesForbiddenCharacters) {
    struct Case {
        const char *key, *value, *message;
    } cases[] = {
        {"k", "a;b", "^3Can't use keys or values with a ';': k = a;b\n"},
        {"k\\", "v", "^3Can't use keys or values with a '\\': k\\ = v\n"},
        {"k", "say \"x\"", "^3Can't use keys or values with a '\"': k = say \"x\"\n"},
    };
    // The check runs before the old pair is removed: for key k the string still holds "old"
    // afterwards, where a later check would have left it empty.
    for (const Case &c : cases) {
        char info[MAX_INFO_STRING] = "\\k\\old";
        PrintCapture capture;
        Info_SetValueForKey(info, c.key, c.value);
        EXPECT_STREQ(info, "\\k\\old");
        EXPECT_EQ(capture.text(), c.message);
    }
}

TEST(InfoSetValueForKey, OverflowPrintsAndKeepsKeyRemoved) {
    char info[MAX_INFO_STRING];
    // This is 3 + 1000 + 6 = 1009 characters. Removing k leaves 1003, and the new pair needs 3 +
    // 40 more, so 1046 would pass the limit of 1023. By then the old value is gone and it is not
    // put back.
    std::string filler = "\\f\\" + std::string(1000, 'x') + "\\k\\old";
    strcpy(info, filler.c_str());
    PrintCapture capture;
    Info_SetValueForKey(info, "k", std::string(40, 'n').c_str());
    EXPECT_EQ(capture.text(), "Info string length exceeded\n");
    EXPECT_STREQ(Info_ValueForKey(info, "k"), "");
    EXPECT_EQ(strlen(info), 1003u);
}

TEST(InfoSetValueForKey, FillsExactlyToTheLimit) {
    char info[MAX_INFO_STRING] = "";
    std::string value(1023 - 3, 'v');  // "\\k\\" + value is 1023 characters
    Info_SetValueForKey(info, "k", value.c_str());
    EXPECT_EQ(strlen(info), 1023u);
}

// Removal compares case, unlike Info_ValueForKey, so "name" skips the earlier Name pair. A key
// with a backslash in it matches nothing and leaves the string alone.
TEST(InfoRemoveKey, MatchesKeysExactly) {
    char info[MAX_INFO_STRING] = "\\Name\\a\\name\\b";
    Info_RemoveKey(info, "name");
    EXPECT_STREQ(info, "\\Name\\a");
    Info_RemoveKey(info, "Na\\me");
    EXPECT_STREQ(info, "\\Name\\a");
}

TEST(InfoOversize, IsADropError) {
    std::string huge(1024, 'x');
    // The buffer is larger than the info limit so that 1024 characters and the terminator fit. The
    // length alone then raises the error.
    char info[2048];
    strcpy(info, huge.c_str());
    try {
        Info_SetValueForKey(info, "k", "v");
        // FAIL returns from the test, so a call that comes back without throwing can't pass
        // unnoticed.
        FAIL() << "no error";
    } catch (int code) {
        EXPECT_EQ(code, ERROR_DROP);
        EXPECT_STREQ(comState.errorMessage, "Info_SetValueForKey: oversize infostring");
        Com_CatchError(code);
    }
}

TEST(InfoNextPair, ReadsPairsAndStopsAtTrailingKey) {
    const char *s = "\\a\\1\\b\\2\\c";
    char key[MAX_INFO_KEY], value[MAX_INFO_VALUE];
    ASSERT_TRUE(Info_NextPair(&s, key, value));
    EXPECT_STREQ(key, "a");
    EXPECT_STREQ(value, "1");
    ASSERT_TRUE(Info_NextPair(&s, key, value));
    EXPECT_STREQ(key, "b");
    // The call still returns true here. A loop over pairs must also stop on an empty key and not
    // rely on the result alone.
    ASSERT_TRUE(Info_NextPair(&s, key, value));
    EXPECT_STREQ(key, "");  // the trailing key has no value
}

TEST(InfoValidate, Table) {
    EXPECT_TRUE(Info_Validate("\\a\\b c"));
    EXPECT_FALSE(Info_Validate("\\a\\b;c"));
    EXPECT_FALSE(Info_Validate("\\a\\\"b"));
    EXPECT_FALSE(Info_Validate("\\a\\b\x01"));
}

// Short keys are filled out with blanks to a common column. The 24-character key runs past it, so
// it is printed whole with one blank after it.
TEST(InfoPrint, PadsKeysAndReportsMissingValue) {
    PrintCapture capture;
    Info_Print("\\name\\Bob\\averyveryverylongkeyname\\1\\last");
    EXPECT_EQ(capture.text(),
              "name                 Bob\n"
              "averyveryverylongkeyname 1\n"
              "last                 MISSING VALUE\n");
}
