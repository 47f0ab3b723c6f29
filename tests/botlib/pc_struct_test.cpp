// The structure reader: fields by name, kinds, ranges, arrays, sub-records.
#include "tests/botlib/pc_fixture.h"

#include <cstddef>

namespace {

using pcfix::PcTest;

// Fills C structs from text by means of field tables and checks the stored bytes, the refusals and
// the text written back. recFields ties a name to an offset, a kind and limits, and its in row
// leads to innerDef, so a sub-record is read by a second table. ReadRec opens a text, reads one
// record and frees the source. Fresh fills a record with one byte value, so fields that were not
// written can be recognised.
struct Inner {
    int32_t n;
};

struct Rec {
    int32_t i;
    float f;
    char s[MAX_STRINGFIELD];
    float v[3];
    char c;
    int32_t u;
    Inner in;
};

fielddef_s innerFields[] = {{"n", offsetof(Inner, n), FIELDTYPE_INT, 0, 0, 0, nullptr}, {nullptr, 0, 0, 0, 0, 0, nullptr}};
structdef_s innerDef = {sizeof(Inner), innerFields};

// The row with the null name ends the table. The limits -10 and 10 count because of
// FIELDTYPE_BOUNDED, and the 3 is the most values v can take.
fielddef_s recFields[] = {
    {"i", offsetof(Rec, i), FIELDTYPE_INT, 0, 0, 0, nullptr},
    {"f", offsetof(Rec, f), FIELDTYPE_FLOAT | FIELDTYPE_BOUNDED, 0, -10, 10, nullptr},
    {"s", offsetof(Rec, s), FIELDTYPE_STRING, 0, 0, 0, nullptr},
    {"v", offsetof(Rec, v), FIELDTYPE_FLOAT | FIELDTYPE_ARRAY, 3, 0, 0, nullptr},
    {"c", offsetof(Rec, c), FIELDTYPE_CHAR, 0, 0, 0, nullptr},
    {"u", offsetof(Rec, u), FIELDTYPE_INT | FIELDTYPE_UNSIGNED, 0, 0, 0, nullptr},
    {"in", offsetof(Rec, in), FIELDTYPE_STRUCT, 0, 0, 0, &innerDef},
    {nullptr, 0, 0, 0, 0, 0, nullptr},
};
structdef_s recDef = {sizeof(Rec), recFields};

class StructTest : public PcTest {
protected:
    int ReadRec(const std::string &text, Rec *rec) {
        source_s *s = Source(text);
        const int r = ReadStructure(s, &recDef, (char *)rec);
        FreeSource(s);
        return r;
    }
    Rec Fresh() {
        Rec r;
        // This covers the padding as well, which the comparisons of whole records with memcmp
        // depend on.
        memset(&r, 0x5a, sizeof(r));
        return r;
    }
};

TEST_F(StructTest, FieldsAreStored) {
    Rec rec = Fresh(), untouched = Fresh();
    EXPECT_EQ(ReadRec("{}", &rec), 1);
    EXPECT_EQ(memcmp(&rec, &untouched, sizeof(rec)), 0);
    // When a field comes twice the last value wins, so i ends as -7. The 100 letters are cut to
    // 79, and the two values for v leave its third element as it was.
    EXPECT_EQ(ReadRec("{ i 3 i - 7 f 5 s \"" + std::string(100, 'q') + "\" v { 1, 2 } c 'z' u 65535 in { n 9 } }", &rec), 1);
    EXPECT_EQ(rec.i, -7);
    EXPECT_FLOAT_EQ(rec.f, 5.0f);
    EXPECT_EQ(std::string(rec.s), std::string(79, 'q'));
    EXPECT_FLOAT_EQ(rec.v[0], 1);
    EXPECT_FLOAT_EQ(rec.v[1], 2);
    EXPECT_FLOAT_EQ(rec.v[2], untouched.v[2]);
    EXPECT_EQ(rec.c, 'z');
    EXPECT_EQ(rec.u, 65535);
    EXPECT_EQ(rec.in.n, 9);
    EXPECT_TRUE(pcfix::prints.empty()) << pcfix::prints.joined("|");
}

TEST_F(StructTest, ErrorsTable) {
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"{ i 40000 }", "value 40000 out of range [-32768, 32767]"},
        {"{ i 5.5 }", "unexpected float"},
        {"{ f 11.0 }", "float out of range [-10.000000, 10.000000]"},
        {"{ f 11 }", "value 11 out of range [-10.000000, 10.000000]"},
        {"{ u - 1 }", "expected unsigned value, found -"},
        {"{ i + 1 }", "unexpected punctuation +"},
        {"{ i x }", "expected number, found x"},
        {"{ I 1 }", "unknown structure field I"},
        {"{ v { 1 2 } }", "expected a comma, found 2"},
        {"{ v { 1, 2, 3, 4 } }", "unknown structure field 4"},
        {"{ c 200 }", "value 200 out of range [-128, 127]"},
        {"i 1", "expected {, found i"},
        // A failing sub-record fails the record.
        {"{ in { n x } i 1 }", "expected number, found x"},
    };
    for (const Case &c : cases) {
        pcfix::prints.clear();
        Rec rec = Fresh();
        EXPECT_EQ(ReadRec(c.text, &rec), 0) << c.text;
        ASSERT_FALSE(pcfix::prints.empty()) << c.text;
        EXPECT_EQ(pcfix::prints[0].text, std::string("file test.c, line 1: ") + c.message + "\n") << c.text;
    }
}

TEST_F(StructTest, WriterRoundTrip) {
    Rec rec = Fresh();
    ASSERT_EQ(ReadRec("{ i 12 f 1.5 s \"name\" v { 1, 2.25, 0 } c 65 u 2 in { n 4 } }", &rec), 1);
    char *text = nullptr;
    size_t size = 0;
    FILE *fp = open_memstream(&text, &size);
    ASSERT_EQ(WriteStructure(fp, &recDef, (char *)&rec), 1);
    // The stream's buffer and size can be relied on after the close, and the buffer is the
    // caller's to free.
    fclose(fp);
    EXPECT_STREQ(text, "{\r\n\ti\t12\r\n\tf\t1.5\r\n\ts\t\"name\"\r\n\tv\t{1,2.25,0}\r\n\tc\t65\r\n\tu\t2\r\n"
                       "\tin\t\t{\r\n\t\tn\t4\r\n\t}\r\n\r\n}\r\n");
    Rec back = Fresh();
    EXPECT_EQ(ReadRec(text, &back), 1);
    free(text);
    EXPECT_EQ(memcmp(&rec, &back, sizeof(rec)), 0);
}

}  // namespace
