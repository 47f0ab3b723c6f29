// Source handles as the game module sees them.
#include "tests/botlib/pc_fixture.h"

namespace {

using pcfix::PcTest;

class HandlesTest : public PcTest {
protected:
    // Open handles outlive a test, so each possible one is released here, before the base class
    // checks that no block is left allocated. Freeing a handle that is not open just returns 0,
    // and handle 0 is not valid, so the loop starts at 1.
    void TearDown() override {
        for (int h = 1; h < MAX_SOURCEFILES; h++) PC_FreeSourceHandle(h);
        PcTest::TearDown();
    }
};

TEST_F(HandlesTest, NumbersAndLimit) {
    pcfix::files["menu.txt"] = "x";
    EXPECT_EQ(PC_LoadSourceHandle("menu.txt"), 1);
    // Loading the same file again opens a second source with its own handle.
    EXPECT_EQ(PC_LoadSourceHandle("menu.txt"), 2);
    EXPECT_EQ(PC_FreeSourceHandle(1), 1);
    EXPECT_EQ(PC_FreeSourceHandle(1), 0);
    // The lowest free number is handed out again. With 1 and 2 both open, the loop below fills 3
    // to 63, and the load after it finds no room and gets 0.
    EXPECT_EQ(PC_LoadSourceHandle("menu.txt"), 1);
    for (int h = 3; h <= 63; h++) ASSERT_EQ(PC_LoadSourceHandle("menu.txt"), h);
    EXPECT_EQ(PC_LoadSourceHandle("menu.txt"), 0);
    EXPECT_EQ(PC_LoadGlobalDefines("menu.txt"), 0);
    EXPECT_EQ(PC_LoadSourceHandle("missing.txt"), 0);
    for (int bad : {0, -1, 64, 1000}) {
        pc_token_s t;
        char name[65] = "keep";
        // Name and line start with recognisable values, which shows that a refused handle leaves
        // the caller's variables untouched.
        int line = -7;
        EXPECT_EQ(PC_FreeSourceHandle(bad), 0);
        EXPECT_EQ(PC_ReadTokenHandle(bad, &t), 0);
        EXPECT_EQ(PC_SourceFileAndLine(bad, name, &line), 0);
        EXPECT_STREQ(name, "keep");
        EXPECT_EQ(line, -7);
    }
    PC_CheckOpenSourceHandles();
    // There is one line for each of the 63 open handles and nothing else, so the refused calls
    // above printed nothing.
    ASSERT_EQ(pcfix::prints.size(), 63u);
    EXPECT_EQ(pcfix::prints[0].level, BOTPRINT_ERROR);
    EXPECT_EQ(pcfix::prints[0].text, "file menu.txt still open in precompiler\n");
}

TEST_F(HandlesTest, TokensAsTheModuleReadsThem) {
    pcfix::files["menu.txt"] = "\"abc\" 3000000000 -5 'q' name\n#include \"inc.txt\"\n";
    pcfix::files["inc.txt"] = "\n\ninner";
    PS_SetBaseFolder("botfiles");  // the handles open names with no folder in front
    const int h = PC_LoadSourceHandle("menu.txt");
    ASSERT_EQ(h, 1);
    // For strings, literals and names the subtype is the length in the source, quotes included:
    // "abc" gives 5 although its text comes without quotes, while 'q' gives 3 and keeps them. The
    // large number wraps in the int field, 3000000000 - 4294967296 = -1294967296, and stays right
    // in the float. The minus sign is a token of its own, so -5 arrives as two.
    struct Want {
        int type, subtype, intValue;
        float floatValue;
        const char *text;
    } want[] = {
        {TOKENTYPE_STRING, 5, 0, 0, "abc"},
        {TOKENTYPE_NUMBER, TOKENTYPE_DECIMAL | TOKENTYPE_INTEGER, -1294967296, 3e9f, "3000000000"},
        {TOKENTYPE_PUNCTUATION, P_SUB, 0, 0, "-"},
        {TOKENTYPE_NUMBER, TOKENTYPE_DECIMAL | TOKENTYPE_INTEGER, 5, 5, "5"},
        {TOKENTYPE_LITERAL, 3, 0, 0, "'q'"},
        {TOKENTYPE_NAME, 4, 0, 0, "name"},
    };
    for (const Want &w : want) {
        pc_token_s t;
        ASSERT_EQ(PC_ReadTokenHandle(h, &t), 1);
        EXPECT_EQ(t.type, w.type) << w.text;
        EXPECT_EQ(t.subtype, w.subtype) << w.text;
        EXPECT_EQ(t.intValue, w.intValue) << w.text;
        EXPECT_EQ(t.floatValue, w.floatValue) << w.text;
        EXPECT_STREQ(t.text, w.text);
    }
    pc_token_s t;
    ASSERT_EQ(PC_ReadTokenHandle(h, &t), 1);
    EXPECT_STREQ(t.text, "inner");
    char name[65];
    int line = 0;
    EXPECT_EQ(PC_SourceFileAndLine(h, name, &line), 1);
    EXPECT_STREQ(name, "menu.txt");  // the outer file's name, the included file's line
    EXPECT_EQ(line, 2);
    // The end of the included file leads back to the outer one, which has nothing left either, so
    // the read gives 0.
    EXPECT_EQ(PC_ReadTokenHandle(h, &t), 0);
    EXPECT_EQ(PC_FreeSourceHandle(h), 1);
    EXPECT_TRUE(pcfix::prints.empty()) << pcfix::prints.joined("|");
}

TEST_F(HandlesTest, LongNameKeepsSixtyFourCharacters) {
    // With its terminator this name takes 64 bytes. It must come back whole in the caller's
    // 65-byte buffer.
    const std::string longName(63, 'n');
    pcfix::files[longName] = "x";
    const int h = PC_LoadSourceHandle(longName.c_str());
    ASSERT_EQ(h, 1);
    char name[65];
    int line;
    ASSERT_EQ(PC_SourceFileAndLine(h, name, &line), 1);
    EXPECT_EQ(std::string(name), longName);
}

}  // namespace
