// Compiled script images: the header check, blocks and members as read, the
// all-or-nothing rule for cut or malformed blocks, and the writer.
#include "scripting/BlockStream.h"

#include "tests/scripting/script_env.h"
#include "tests/support/dir_tree.h"
#include "tests/support/ksb_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Registered during static initialisation, so googletest sets the environment up before the first
// test runs. The framework takes ownership of the object, so nothing here deletes it.
testing::Environment *const env = testing::AddGlobalTestEnvironment(new corvane_test::ZoneEnv);

// The image in a heap buffer of exactly its size, so a read past its end is
// an AddressSanitizer report.
struct Image {
    // An empty image still gets a one-byte buffer, while size keeps the true length of 0 that Open
    // is given. The bytes are copied by count because images contain NULs.
    explicit Image(const std::string &bytes) : data(new byte[bytes.size() ? bytes.size() : 1]), size((int)bytes.size()) {
        memcpy(data.get(), bytes.data(), bytes.size());
    }
    // Open receives a bare pointer into this buffer, so the tests keep the Image in scope for as
    // long as they use the stream.
    std::unique_ptr<byte[]> data;
    int size;
};

// Reports a member that is not a number without ending the test; the -1 then marks the value as
// unread.
float FloatOf(const CBlockMember *m) {
    float f = -1;
    EXPECT_TRUE(m->GetFloat(&f));
    return f;
}

// The version is compared by its bits, not within a tolerance: 0x3FC8F5C3 opens and the very next
// float, 0x3FC8F5C4, does not. The magic literals are given an explicit length of 4 so that
// std::string keeps the NUL, which is part of the magic.
TEST(BlockStream, OpenChecksMagicAndVersionBitForBit) {
    struct Case {
        const char *what;
        std::string bytes;
        int opens;
    } cases[] = {
        {"header only", ksbw::Header(), 1},
        {"version one bit off (1.5700001)", std::string("KSB\0", 4) + ksbw::Int(0x3FC8F5C4), 0},
        {"wrong magic", std::string("KSC\0", 4) + ksbw::Int(0x3FC8F5C3), 0},
        {"magic without its NUL", std::string("KSBX", 4) + ksbw::Int(0x3FC8F5C3), 0},
        {"under 8 bytes", ksbw::Header().substr(0, 7), 0},
        {"empty", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Image image(c.bytes);
        CBlockStream stream;
        EXPECT_EQ(stream.Open(image.data.get(), image.size), c.opens);
        EXPECT_EQ(stream.BlockAvailable(), 0);
        CBlock block;
        EXPECT_EQ(stream.ReadBlock(&block), 0);
        // A good header leaves the position at 8, four bytes of magic and four of version, and the
        // failed ReadBlock does not move it. A refused image leaves it at 0.
        EXPECT_EQ(stream.GetPosition(), c.opens ? 8 : 0);
    }
}

// A vector takes four members, a marker and then three floats, so the six values written after the
// flags become nine members. Text sizes count the closing NUL: "name" is 5 and the empty text is
// 1.
TEST(BlockStream, ReadsBlocksAndMembersInOrder) {
    Image image(ksbw::Image(R"(
        set flags=5 "name" c"x" id"ident" i:-7 2.5 <1 2 3>
        end
        print "")"));
    CBlockStream stream;
    ASSERT_EQ(stream.Open(image.data.get(), image.size), 1);

    CBlock set;
    ASSERT_EQ(stream.ReadBlock(&set), 1);
    EXPECT_EQ(set.GetBlockID(), BLOCK_SET);
    EXPECT_EQ(set.GetFlags(), 5);
    ASSERT_EQ(set.GetNumMembers(), 9);
    struct Want {
        int type, size;
    } want[] = {{MEMBER_STRING, 5}, {MEMBER_CHAR, 2}, {MEMBER_IDENTIFIER, 6}, {MEMBER_INT, 4}, {MEMBER_FLOAT, 4},
                {MEMBER_VECTOR, 4}, {MEMBER_FLOAT, 4}, {MEMBER_FLOAT, 4}, {MEMBER_FLOAT, 4}};
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(set.GetMember(i)->GetID(), want[i].type) << i;
        EXPECT_EQ(set.GetMember(i)->GetSize(), want[i].size) << i;
    }
    EXPECT_STREQ(set.GetMember(0)->GetText(), "name");
    int n = 0;
    EXPECT_TRUE(set.GetMember(3)->GetInt(&n));
    EXPECT_EQ(n, -7);
    EXPECT_EQ(FloatOf(set.GetMember(4)), 2.5f);
    // The marker's own data is the float 14, not a component. The components follow at indexes 6
    // to 8, so member 8 is the 3 of <1 2 3>.
    EXPECT_EQ(FloatOf(set.GetMember(5)), 14.0f);
    EXPECT_EQ(FloatOf(set.GetMember(8)), 3.0f);
    // Valid indexes here are 0 to 8; one past the end and a negative one both give null, not a
    // read outside the list.
    EXPECT_EQ(set.GetMember(9), nullptr);
    EXPECT_EQ(set.GetMemberData(9), nullptr);
    EXPECT_EQ(set.GetMember(-1), nullptr);

    CBlock end;
    ASSERT_EQ(stream.ReadBlock(&end), 1);
    EXPECT_EQ(end.GetBlockID(), BLOCK_END);
    EXPECT_EQ(end.GetNumMembers(), 0);
    CBlock print;
    ASSERT_EQ(stream.ReadBlock(&print), 1);
    EXPECT_EQ(print.GetMember(0)->GetSize(), 1);
    EXPECT_EQ(stream.BlockAvailable(), 0);
    EXPECT_EQ(stream.ReadBlock(&print), 0);
}

// Invariant: a block that cannot be read whole leaves the block as it was
// and reads nothing past the image, wherever the image ends.
TEST(BlockStream, CutBlockKeepsNothingAtEveryLength) {
    const std::string full = ksbw::Image(R"(sound flags=3 "chan" 1.5 random 1 2)");
    // Starts at 9 because 8 bytes are a header with no block begun, and stops one byte short of
    // the whole image. Every cut therefore falls inside the block: its ID, count, flags or one of
    // its members.
    for (size_t cut = 9; cut < full.size(); cut++) {
        SCOPED_TRACE(cut);
        Image image(full.substr(0, cut));
        CBlockStream stream;
        ASSERT_EQ(stream.Open(image.data.get(), image.size), 1);
        CBlock block;
        // Fills the block with values the image does not hold, so a read that fails halfway cannot
        // change the ID, flags or member count unnoticed.
        block.Create(99);
        block.SetFlags(7);
        block.Write(MEMBER_FLOAT, 1.0f);
        EXPECT_EQ(stream.ReadBlock(&block), 0);
        EXPECT_EQ(block.GetBlockID(), 99);
        EXPECT_EQ(block.GetFlags(), 7);
        EXPECT_EQ(block.GetNumMembers(), 1);
    }
}

// The bytes are built by hand in stored order: block ID, member count, one flag byte, then type,
// size and data for each member. A count of 0x10000000 times the 8 bytes of type and size is
// 0x80000000, one more than a signed 32-bit integer holds, so a bounds check must not multiply in
// that width. Likewise, adding the size 0x7fffffff to a position would overflow.
TEST(BlockStream, NegativeOrOversizedCountsAndSizesAreRefused) {
    const std::string head = ksbw::Header() + ksbw::Int(BLOCK_PRINT);
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"negative count", head + ksbw::Int(-1) + std::string(1, '\1')},
        {"count beyond the image", head + ksbw::Int(0x10000000) + std::string(1, '\0') + ksbw::Int(4) + ksbw::Int(0)},
        {"negative size", head + ksbw::Int(1) + std::string(1, '\0') + ksbw::Int(MEMBER_STRING) + ksbw::Int(-2) + "ab"},
        {"size beyond the image",
         head + ksbw::Int(1) + std::string(1, '\0') + ksbw::Int(MEMBER_STRING) + ksbw::Int(0x7fffffff) + "ab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Image image(c.bytes);
        CBlockStream stream;
        ASSERT_EQ(stream.Open(image.data.get(), image.size), 1);
        CBlock block;
        EXPECT_EQ(stream.ReadBlock(&block), 0);
        EXPECT_EQ(block.GetBlockID(), 0);
        EXPECT_EQ(block.GetFlags(), 0);
        EXPECT_EQ(block.GetNumMembers(), 0);
    }
}

// The twelve bytes are type, size and one float. Honouring the stored size of 100 would run past
// the image; instead the member reports size 4 and the fixed value 16777216.
TEST(BlockStream, RandomMemberAlwaysTakesTwelveBytes) {
    // Stored size 100 with four data bytes: the reader ignores both.
    Image image(ksbw::Image(R"(wait raw:37:100:01020304 5 "next")"));
    CBlockStream stream;
    ASSERT_EQ(stream.Open(image.data.get(), image.size), 1);
    CBlock block;
    ASSERT_EQ(stream.ReadBlock(&block), 1);
    ASSERT_EQ(block.GetNumMembers(), 3);
    EXPECT_EQ(block.GetMember(0)->GetID(), MEMBER_RANDOM);
    EXPECT_EQ(block.GetMember(0)->GetSize(), 4);
    EXPECT_EQ(FloatOf(block.GetMember(0)), 16777216.0f);
    // Reading 5 and then "next" correctly shows that the stream went on exactly after the twelve
    // bytes.
    EXPECT_EQ(FloatOf(block.GetMember(1)), 5.0f);
    EXPECT_STREQ(block.GetMember(2)->GetText(), "next");
    EXPECT_EQ(stream.BlockAvailable(), 0);
}

// The text member holds three letters and no NUL, yet GetText must end after "ABC" while GetSize
// stays 3. The other two members carry two bytes and none, too few for a number.
TEST(BlockStream, UnterminatedTextEndsInsideItsMemberAndShortNumbersAreNotNumbers) {
    Image image(ksbw::Image("print raw:4:3:414243 raw:6:2:0000 raw:5:0:"));
    CBlockStream stream;
    ASSERT_EQ(stream.Open(image.data.get(), image.size), 1);
    CBlock block;
    ASSERT_EQ(stream.ReadBlock(&block), 1);
    EXPECT_EQ(block.GetMember(0)->GetSize(), 3);
    EXPECT_STREQ(block.GetMember(0)->GetText(), "ABC");
    // A getter that fails must leave its output alone, so both start at 42 and are checked for it
    // afterwards.
    float f = 42;
    int n = 42;
    for (int i : {1, 2}) {
        EXPECT_FALSE(block.GetMember(i)->GetFloat(&f));
        EXPECT_FALSE(block.GetMember(i)->GetInt(&n));
    }
    EXPECT_EQ(f, 42);
    EXPECT_EQ(n, 42);
}

// The random member is written with the bytes 00 00 80 4B, little-endian for 16777216, because the
// reader puts that value in whatever was stored; other data would not survive the round trip.
TEST(BlockStream, WriterReproducesTheImageByteForByte) {
    const std::string bytes = ksbw::Image(R"(
        if flags=1 get 4 "health" == i:3 <1 -2 0.5>
        wait raw:37:4:0000804B 1 2
        print "hello\nworld"
        end)");
    corvane_test::DirTree dir;
    Image image(bytes);
    CBlockStream in;
    ASSERT_EQ(in.Open(image.data.get(), image.size), 1);
    CBlockStream out;
    // Create replaces the extension it is given: "written.txt" becomes "written.KSB".
    ASSERT_EQ(out.Create(dir.Path("written.txt").c_str()), 1);
    EXPECT_EQ(std::string(out.GetFileName()), dir.Path("written.KSB"));
    CBlock block;
    while (in.BlockAvailable()) {
        ASSERT_EQ(in.ReadBlock(&block), 1);
        ASSERT_EQ(out.WriteBlock(&block), 1);
        // WriteBlock empties the block once it is written, which lets the loop use one block
        // throughout.
        EXPECT_EQ(block.GetNumMembers(), 0);
    }
    // The stream is closed before the file is read back, so that everything written is in it.
    ASSERT_EQ(out.Close(), 1);
    EXPECT_EQ(dir.Read("written.KSB"), bytes);
}

// Uses the zone totals of the two tags as a leak check: the inner scope destroys the block and its
// copy, after which both totals must be back at their starting values.
TEST(BlockStream, BlocksOwnTheirMembersAndDuplicatesAreDeep) {
    const int members = Z_MemSize(TAG_SKARN4), data = Z_MemSize(TAG_SKARN5);
    {
        Image image(ksbw::Image(R"(set "a" "b")"));
        CBlockStream stream;
        ASSERT_EQ(stream.Open(image.data.get(), image.size), 1);
        CBlock block;
        ASSERT_EQ(stream.ReadBlock(&block), 1);
        block.SetFlags(1);
        block.Create(BLOCK_USE);  // keeps the members
        EXPECT_EQ(block.GetNumMembers(), 2);
        // The caller owns what Duplicate returns, hence the unique_ptr.
        std::unique_ptr<CBlock> copy(block.Duplicate());
        // The original's members are released before the copy is read, so a copy that merely
        // shared them would fail below.
        block.Free();
        EXPECT_EQ(copy->GetBlockID(), BLOCK_USE);
        // The flags were set to 1 before Create, so 0 here shows that Create clears them even
        // though it keeps the members.
        EXPECT_EQ(copy->GetFlags(), 0);
        ASSERT_EQ(copy->GetNumMembers(), 2);
        EXPECT_STREQ(copy->GetMember(1)->GetText(), "b");
        EXPECT_GT(Z_MemSize(TAG_SKARN4), members);
    }
    EXPECT_EQ(Z_MemSize(TAG_SKARN4), members);
    EXPECT_EQ(Z_MemSize(TAG_SKARN5), data);
}

}  // namespace
