// The library's small services: the number rule and case-insensitive names
// of library variables, the log's writes, the memory wrappers' two kinds of
// block, and CRC-16.
#include "tests/botlib/botlib_fixture.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

using bottest::BotLib;
using bottest::Fake;

// The conversion works on the string alone, so the library is not set up here.
TEST(LibVarNumbers, OnlyDigitsAndOnePointCount) {
    struct Case {
        const char *text;
        float value;
    };
    // One wrong character makes the whole value 0 instead of ending the number early: "2.5.1"
    // gives 0 and not 2.5, and "1e3" gives neither 1 nor 1000. Signs and spaces count as wrong
    // characters too. A point may come first or last, so ".5" is 0.5 and "1." is 1.
    const Case cases[] = {
        {"", 0},      {"12", 12},   {"0.7", 0.7f}, {"1.", 1},    {"007", 7},   {".", 0},
        {"2.5.1", 0}, {"-1", 0},    {"1e3", 0},    {" 1", 0},    {"1 ", 0},    {"3.25", 3.25f},
        {".5", 0.5f}, {"+2", 0},    {"abc", 0},    {"1024", 1024},
    };
    for (const Case &c : cases) EXPECT_FLOAT_EQ(LibVarStringValue(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(BotLib, NamesIgnoreCaseAndSetMarksModified) {
    LibVarSet("x", "3.25");
    EXPECT_FLOAT_EQ(LibVarGetValue("X"), 3.25f);
    EXPECT_EQ(LibVarChanged("X"), 1);
    // The modified mark stays up until it is cleared by name. The next set raises it again,
    // whatever case the name is written in.
    LibVarSetNotModified("x");
    EXPECT_EQ(LibVarChanged("x"), 0);
    LibVarSet("X", "4");
    EXPECT_EQ(LibVarChanged("x"), 1);
    EXPECT_STREQ(LibVarGetString("x"), "4");
}

TEST_F(BotLib, DefaultsCreateOnlyWhenMissing) {
    LibVarSet("maxclients", "64");
    // The second argument is a default for a missing variable only, so the 64 already set wins
    // over 128.
    EXPECT_FLOAT_EQ(LibVarValue("maxclients", "128"), 64);
    EXPECT_STREQ(LibVarGetString("maxclients"), "64");
    EXPECT_EQ(LibVarGet("absent"), nullptr);
    EXPECT_STREQ(LibVarGetString("absent"), "");
    // Reading a missing variable gives 0 without creating it, as the lookup on the next line
    // confirms. LibVarString below does create it, with its default as the value.
    EXPECT_EQ(LibVarGetValue("absent"), 0);
    EXPECT_EQ(LibVarGet("absent"), nullptr);
    EXPECT_STREQ(LibVarString("absent", "9"), "9");
    EXPECT_NE(LibVarGet("absent"), nullptr);
    LibVarDeAllocAll();
    EXPECT_EQ(Fake().zoneAllocs, Fake().zoneFrees);
}

TEST_F(BotLib, FreeMemoryReleasesZoneBlocksOnly) {
    char *zone = (char *)GetClearedMemory(40);
    ASSERT_NE(zone, nullptr);
    // The last of the 40 bytes is checked, so clearing must reach the end of the block.
    EXPECT_EQ(zone[39], 0);
    EXPECT_EQ(Fake().zoneAllocs, 1);
    char *hunk = (char *)GetClearedHunkMemory(40);
    ASSERT_NE(hunk, nullptr);
    EXPECT_EQ(Fake().zoneAllocs, 1);  // the hunk slot, not the zone slot
    uint32_t marker;
    // A marker stands 24 bytes in front of the pointer the caller gets, and its value tells the
    // two kinds of block apart. FreeMemory can therefore take either pointer: the hunk block
    // leaves the free count at 0, and the zone block raises it to 1.
    memcpy(&marker, zone - 24, 4);
    EXPECT_EQ(marker, 0x12345678u);
    memcpy(&marker, hunk - 24, 4);
    EXPECT_EQ(marker, 0x87654321u);
    FreeMemory(hunk);
    EXPECT_EQ(Fake().zoneFrees, 0);
    FreeMemory(zone);
    EXPECT_EQ(Fake().zoneFrees, 1);
    EXPECT_EQ(GetMemory((size_t)INT32_MAX), nullptr);  // cannot be asked of the import
}

TEST_F(BotLib, LogWritesAndStampsOnlyWhileOpen) {
    const std::string path = cmtest::BaseDir() + "/services.log";
    Log_Write("before %d", 1);  // closed: nothing
    LibVarSet("log", "0");
    // With the variable at "0" the open does nothing and prints nothing. Once it is "1", an empty
    // name prints the usage line instead.
    Log_Open(path.c_str());
    EXPECT_EQ(Log_FilePointer(), nullptr);
    EXPECT_EQ(prints(), "");
    LibVarSet("log", "1");
    Log_Open("");
    EXPECT_EQ(prints(), "1:openlog <filename>\n");
    Log_Open(path.c_str());
    ASSERT_NE(Log_FilePointer(), nullptr);
    // Opening a second time is refused with a message and the first stream stays in use, so the
    // text written below still reaches that file.
    Log_Open(path.c_str());
    EXPECT_NE(prints().find("3:log file " + path + " is already opened\n"), std::string::npos);
    Log_Write("plain %s", "text");
    // Each field is the whole time in its own unit, not a remainder, so the minutes run past 59:
    // 3725 / 60 gives 62.
    BotLibGlobals().time = 3725.5f;  // 1 hour, 62 minutes, 3725 seconds, 50 hundredths
    Log_WriteTimeStamped("stamped");
    BotLibGlobals().time = 0;
    // The log is closed before the file is read back, so that buffered text has reached the disk.
    Log_Shutdown();
    EXPECT_EQ(Log_FilePointer(), nullptr);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Log_Write adds no line end, so the stamp follows "plain text" directly. The stamped write
    // ends its line with both characters, which the binary read above keeps as they are.
    EXPECT_EQ(text.str(), "plain text0   01:62:3725:50   stamped\r\n");
    unlink(path.c_str());
}

// A failed close still releases the stream, so the log forgets it: a later
// write or close must not touch the released stream.
TEST_F(BotLib, LogCloseFailureForgetsTheReleasedStream) {
    // This Linux device accepts an open but fails writes for lack of space. Systems without it
    // skip the test.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    LibVarSet("log", "1");
    Log_Open("/dev/full");
    ASSERT_NE(Log_FilePointer(), nullptr);
    fputs("unflushed", Log_FilePointer());  // the close's flush meets a full device
    Fake().prints.clear();
    Log_Close();
    EXPECT_EQ(prints(), "3:can't close log file /dev/full\n");
    EXPECT_EQ(Log_FilePointer(), nullptr);
    Log_Write("after %d", 1);
    Log_Close();
    // The prints were not cleared after the first close, so the same single line shows that the
    // second close stayed silent.
    EXPECT_EQ(prints(), "3:can't close log file /dev/full\n");  // nothing more
    const std::string path = cmtest::BaseDir() + "/reopened.log";
    Log_Open(path.c_str());  // the log can be opened again
    EXPECT_NE(Log_FilePointer(), nullptr);
    Log_Close();
    EXPECT_NE(prints().find("1:Closed log " + path + "\n"), std::string::npos);
    unlink(path.c_str());
}

TEST(Crc16, CcittFromAllOnes) {
    struct Case {
        const char *text;
        unsigned short crc;
    };
    // The empty string gives back the starting value, 0xFFFF, as no byte has changed it.
    const Case cases[] = {{"abc", 0x514A}, {"123456789", 0x29B1}, {"", 0xFFFF}};
    for (const Case &c : cases) {
        EXPECT_EQ(CRC_ProcessString((const unsigned char *)c.text, (int)strlen(c.text)), c.crc) << c.text;
    }
    // A negative length processes nothing, the same as length 0.
    EXPECT_EQ(CRC_ProcessString((const unsigned char *)"abc", -1), 0xFFFF);
    unsigned short crc;
    // Feeding "1234" and then "56789" must give the same value as the nine digits in one call, so
    // the running value carries over between pieces.
    CRC_Init(&crc);
    CRC_ContinueProcessString(&crc, "1234", 4);
    CRC_ContinueProcessString(&crc, "56789", 5);
    EXPECT_EQ(CRC_Value(crc), 0x29B1);
}
