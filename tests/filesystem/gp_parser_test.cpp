// The generic text parser: grammar, sorted order, look-ups, writer and pools.
#include "filesystem/GenericParser2.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One line per object: groups as "name{...}", pairs as "name=v1|v2".
std::string Dump(const CGPGroup *group) {
    // Pairs are walked with GetNext, so the dump shows insertion order and not sorted order.
    std::string out;
    for (const CGPValue *v = group->GetPairs(); v; v = v->GetNext()) {
        out += std::string(v->GetName()) + "=";
        // The bar goes only between values. A key without a value and an empty list therefore both
        // dump as "k=;".
        for (const CGPObject *s = v->GetList(); s; s = s->GetNext())
            out += std::string(s->GetName()) + (s->GetNext() ? "|" : "");
        out += ";";
    }
    // Subgroups come after all pairs of their parent, wherever they stood in the text, so a dump
    // does not show how pairs and groups were interleaved.
    for (const CGPGroup *g = group->GetSubGroups(); g; g = g->GetNext())
        out += std::string(g->GetName()) + "{" + Dump(g) + "}";
    return out;
}

// The text a writer left in a pool chain.
std::string PoolText(const CTextPool *pool) {
    std::string out;
    // The length comes from GetUsed and not from a terminator, so the pieces of a chain join
    // without gaps.
    for (; pool; pool = pool->GetNext()) out.append(pool->GetBuffer(), (size_t)pool->GetUsed());
    return out;
}

// Keeps the head of the chain, because Write may add further pools behind it, and copies the text
// out before CleanTextPool releases the memory.
std::string WriteParser(const CGenericParser2 &parser, int poolSize = GP_TEXTPOOL_SIZE) {
    CTextPool *pool = new CTextPool(poolSize);
    parser.Write(pool);
    std::string text = PoolText(pool);
    CleanTextPool(pool);
    return text;
}

TEST(GenericParser, ParsesTextIntoTheExpectedTree) {
    struct Case {
        const char *name, *text;
        bool ok;
        const char *tree;
    } cases[] = {
        {"pair and group", "a b\nc\n{\nd e\n}\n", true, "a=b;c{d=e;}"},
        {"value runs to the end of its line", "c\n{\nd e }\n", false, "c{d=e };}"},
        {"list", "k\n[\nx\ny\n]\n", true, "k=x|y;"},
        {"empty list", "k\n[\n]\n", true, "k=;"},
        {"open list", "k\n[\nx\n", false, "k=x;"},
        {"open group", "g\n{\na b\n", false, "g{a=b;}"},
        {"top-level brace ends the text", "a b\n}\nc d\n", true, "a=b;"},
        {"quoted key and value", "\"a key\" \"a value\" next 1\n", true, "a key=a value;next=1;"},
        {"comments are white space", "// one\na b// two\n/* three\n */ c d // blank kept\n", true,
         "a=b;c=d ;"},
        {"trailing blanks of a value stay", "a b  \r\nc d\t\r\n", true, "a=b  ;c=d;"},
        {"value on the next line", "a\n\n  b\n", true, "a=b;"},
        {"key at the end of the text", "a", true, "a=;"},
        {"high bytes are white space", "\xa0" "a\xa0" "b\xa0\n", true, "a=b;"},
        {"nested groups", "o\n{\ni\n{\nk v\n}\n}\n", true, "o{i{k=v;}}"},
    };
    for (const Case &c : cases) {
        CGenericParser2 parser;
        // Parse advances the pointer it is given, so it gets a copy and the case table stays
        // unchanged.
        const char *cursor = c.text;
        EXPECT_EQ(parser.Parse(&cursor), c.ok ? ktrue : kfalse) << c.name;
        // The tree is compared after a failed parse too: "open group" answers kfalse yet leaves
        // g{a=b;} behind.
        EXPECT_EQ(Dump(parser.GetBaseParseGroup()), c.tree) << c.name;
    }
}

TEST(GenericParser, TokenOfTokenBufferSizeComesBackEmpty) {
    struct Case {
        size_t length;
        // False means that the value is replaced by an empty one while the parse itself still
        // succeeds.
        bool kept;
    } cases[] = {{MAX_TOKEN_CHARS - 1, true}, {MAX_TOKEN_CHARS, false}};
    for (const Case &c : cases) {
        const std::string value(c.length, 'v');
        // The bare and the quoted form are both tried, since the limit has to hold for each of
        // them.
        for (const std::string &text : {"k " + value + "\n", "k \"" + value + "\"\n"}) {
            CGenericParser2 parser;
            const char *cursor = text.c_str();
            EXPECT_TRUE(parser.Parse(&cursor));
            EXPECT_EQ(Dump(parser.GetBaseParseGroup()), "k=" + (c.kept ? value : "") + ";") << c.length;
        }
    }
}

// Hostile nesting fails the parse instead of exhausting the stack.
TEST(GenericParser, NestingBeyondTheDepthLimitFailsCleanly) {
    std::string text;
    for (int i = 0; i < GP_MAX_GROUP_DEPTH + 2; i++) text += "g\n{\n";
    CGenericParser2 parser;
    const char *cursor = text.c_str();
    EXPECT_FALSE(parser.Parse(&cursor));

    std::string deep;
    // Exactly GP_MAX_GROUP_DEPTH groups, all closed again, is the deepest nesting that must still
    // parse. The parser that has just failed is used again, so a failure must leave it usable.
    for (int i = 0; i < GP_MAX_GROUP_DEPTH; i++) deep += "g\n{\n";
    for (int i = 0; i < GP_MAX_GROUP_DEPTH; i++) deep += "}\n";
    cursor = deep.c_str();
    EXPECT_TRUE(parser.Parse(&cursor));
}

TEST(GenericParser, ParsingWithoutCleaningAppendsToTheTree) {
    CGenericParser2 parser;
    const char *first = "a 1\n";
    const char *second = "b 2\n";
    ASSERT_TRUE(parser.Parse(&first, true));
    // The second argument decides whether the old tree is emptied first. With false, b joins a;
    // the later call with true leaves c alone.
    ASSERT_TRUE(parser.Parse(&second, false));
    EXPECT_EQ(Dump(parser.GetBaseParseGroup()), "a=1;b=2;");
    const char *third = "c 3\n";
    ASSERT_TRUE(parser.Parse(&third, true));
    EXPECT_EQ(Dump(parser.GetBaseParseGroup()), "c=3;");
}

// Sorting ignores case, so "A" and "a" are equal and keep the order in which they were added.
// Adding b, A, a gives A, a, b in sorted order, while the plain chain stays b, A, a.
TEST(GenericParser, EqualNamesKeepInsertionOrderInSortedOrder) {
    CGPGroup group;
    group.AddPair("b", "1");
    group.AddPair("A", "2");
    group.AddPair("a", "3");
    std::string inserted, sorted, backwards;
    for (CGPValue *v = group.GetPairs(); v; v = v->GetNext()) inserted += v->GetName();
    CGPValue *last = nullptr;
    for (CGPValue *v = group.GetInOrderPairs(); v; v = v->GetInOrderNext()) {
        sorted += v->GetName();
        // Remembers the tail, so the backward walk can start there and check the previous links
        // against the next links.
        last = v;
    }
    for (CGPValue *v = last; v; v = v->GetInOrderPrevious()) backwards += v->GetName();
    EXPECT_EQ(inserted, "bAa");
    EXPECT_EQ(sorted, "Aab");
    EXPECT_EQ(backwards, "baA");
    // Equal names are not merged: all three pairs count.
    EXPECT_EQ(group.GetNumPairs(), 3);
    EXPECT_EQ(group.GetNumSubGroups(), 0);
}

TEST(GenericParser, FindPairTriesAlternativesInOrderOverWholeNames) {
    CGenericParser2 parser;
    // "widthx" stands first, so a look-up that matched only a prefix would answer 1 where 3 is
    // wanted.
    const char *text = "widthx 1\nHeight 2\nwidth 3\n";
    ASSERT_TRUE(parser.Parse(&text));
    CGPGroup *top = parser.GetBaseParseGroup();
    struct Case {
        const char *names, *want;
    } cases[] = {
        {"width", "3"},           // "widthx" has the right prefix but not the length
        {"size||height", "2"},    // second alternative, any case
        {"HEIGHT||width", "2"},
        {"size||depth", "default"},
    };
    // "||" separates the alternatives. For "size||height" the first name is absent and the second
    // answers 2; when no name matches, the caller's default comes back.
    for (const Case &c : cases) EXPECT_STREQ(top->FindPairValue(c.names, "default"), c.want) << c.names;
}

TEST(GenericParser, HandleInterfaceAnswersListsAndNullHandles) {
    const char *text = "one\n[\nx\n]\nmany\n[\nx\ny\n]\nnone\n[\n]\ngroup\n{\n}\n";
    TGenericParser2 parser = GP_Parse(&text, true, false);
    ASSERT_NE(parser, nullptr);
    TGPGroup top = GP_GetBaseParseGroup(parser);
    // Eight bytes hold the seven letters of "default" and the terminator exactly.
    char buffer[8];

    // A pair written with brackets but holding one value does not count as a list; two values do.
    EXPECT_FALSE(GPV_IsList(GPG_FindPair(top, "one")));
    EXPECT_STREQ(GPV_GetTopValue(GPG_FindPair(top, "one")), "x");
    EXPECT_TRUE(GPV_IsList(GPG_FindPair(top, "many")));
    EXPECT_STREQ(GPV_GetTopValue(GPG_FindPair(top, "many")), "x");
    // An empty list gives a null pointer in this form, whereas the buffer form below succeeds with
    // an empty string. The default is used only for an absent pair, not for an empty one.
    EXPECT_EQ(GPV_GetTopValue(GPG_FindPair(top, "none")), nullptr);
    EXPECT_TRUE(GPV_GetTopValue(GPG_FindPair(top, "none"), buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(GPG_FindPairValue(top, "none", "d", buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(GPG_FindPairValue(top, "absent", "default", buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "default") << "cut to the buffer, terminated";
    EXPECT_STREQ(GPG_GetName(GPG_FindSubGroup(top, "GROUP")), "group");
    EXPECT_STREQ(GPG_GetName(top), "Top Level");

    EXPECT_STREQ(GPG_GetName(nullptr), "");
    EXPECT_STREQ(GPV_GetName(nullptr), "");
    EXPECT_STREQ(GPV_GetTopValue(nullptr), "");
    // The junk shows that a call on a null handle clears the buffer even though it answers false.
    strcpy(buffer, "junk");
    EXPECT_FALSE(GPV_GetTopValue(nullptr, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(GPG_GetName(nullptr, buffer, sizeof(buffer)));
    EXPECT_EQ(GPG_GetPairs(nullptr), nullptr);
    EXPECT_EQ(GP_GetBaseParseGroup(nullptr), nullptr);
    GP_Clean(nullptr);
    GP_Delete(nullptr);

    // Takes the address of the handle so that it can be set to null, which keeps a deleted parser
    // from being used again through this variable.
    GP_Delete(&parser);
    EXPECT_EQ(parser, nullptr);

    const char *open = "g\n{\n";
    // A failed parse yields no handle, so the caller has nothing to delete.
    EXPECT_EQ(GP_Parse(&open, true, false), nullptr);
}

TEST(GenericParser, WriterProducesTheDocumentedLayout) {
    CGenericParser2 parser;
    const char *text = "a b\nempty \"\"\nblank \"x y\"\nlist\n[\nx\ny\n]\nnone\n[\n]\n"
                       "\"my group\"\n{\nk v\ninner\n{\n}\n}\n";
    ASSERT_TRUE(parser.Parse(&text));
    // Names and values are quoted when they contain a blank, and an empty value is written as "".
    // Each level of nesting adds one tab, and lines end in CR LF. The pair "none", whose list is
    // empty, has no line in the output.
    EXPECT_EQ(WriteParser(parser),
              "a\t\tb\r\n"
              "empty\t\t\"\"\r\n"
              "blank\t\t\"x y\"\r\n"
              "list\r\n[\r\n\tx\r\n\ty\r\n]\r\n"
              "\"my group\"\r\n{\r\n"
              "\tk\t\tv\r\n"
              "\tinner\r\n\t{\r\n\t}\r\n"
              "}\r\n");
}

TEST(GenericParser, WriteThenParseGivesTheSameTree) {
    // Holds no empty list, because the writer leaves such a pair out and the two trees would then
    // differ.
    const char *text = "name \"with blank\"\nempty \"\"\n\"key blank\" v\nlist\n[\nx\n\"y z\"\n]\n"
                       "g\n{\nk v\nsub\n{\nlist\n[\n1\n2\n3\n]\n}\n}\nh\n{\n}\n";
    CGenericParser2 first;
    ASSERT_TRUE(first.Parse(&text));
    // A small pool makes the writer spread the text over several pools.
    for (int poolSize : {GP_TEXTPOOL_SIZE, 16}) {
        std::string written = WriteParser(first, poolSize);
        CGenericParser2 second;
        const char *cursor = written.c_str();
        ASSERT_TRUE(second.Parse(&cursor)) << written;
        EXPECT_EQ(Dump(second.GetBaseParseGroup()), Dump(first.GetBaseParseGroup())) << poolSize;
    }
}

TEST(GenericParser, DuplicateCopiesTheTreeIntoPoolsOrSharesStrings) {
    CGenericParser2 parser;
    const char *text = "a 1\ng\n{\nk\n[\nx\ny\n]\n}\n";
    ASSERT_TRUE(parser.Parse(&text));
    CGPGroup *top = parser.GetBaseParseGroup();

    CTextPool *pool = new CTextPool(64);
    // Duplicate may move this pointer on to a newer pool, while `pool` keeps the head that
    // CleanTextPool needs.
    CTextPool *position = pool;
    CGPGroup *copied = top->Duplicate(&position);
    CGPGroup *shared = top->Duplicate();
    EXPECT_EQ(Dump(copied), Dump(top));
    EXPECT_EQ(Dump(shared), Dump(top));
    EXPECT_EQ(copied->GetParent(), nullptr);
    // These two checks compare addresses and not text: the pool copy has strings of its own, the
    // other copy points at the parser's.
    EXPECT_NE(copied->GetPairs()->GetName(), top->GetPairs()->GetName());
    EXPECT_EQ(shared->GetPairs()->GetName(), top->GetPairs()->GetName());
    EXPECT_EQ(copied->GetSubGroups()->GetParent(), copied);
    parser.Clean();  // the pool copy no longer depends on the parser
    // Only the pool copy may be dumped from here on; the names in `shared` belonged to the parser
    // that was just cleaned.
    EXPECT_EQ(Dump(copied), "a=1;g{k=x|y;}");
    delete copied;
    delete shared;
    // Released last, because the names in `copied` lie in these pools.
    CleanTextPool(pool);
}

TEST(TextPool, KeepsTheLastByteFreeAndChainsWhenAsked) {
    CTextPool *pool = new CTextPool(8);
    EXPECT_NE(pool->AllocText("abcdef"), nullptr);  // 7 bytes of 8
    EXPECT_EQ(pool->GetUsed(), 7);
    // Even an empty text needs one byte for its terminator, and 7 + 1 would fill all 8 bytes.
    EXPECT_EQ(pool->AllocText(""), nullptr) << "the last byte is never taken";

    CTextPool *position = pool;
    // With a position to update, a text that does not fit goes into a new pool linked behind this
    // one, and position moves there.
    char *moved = pool->AllocText("xyz", true, &position);
    ASSERT_NE(moved, nullptr);
    EXPECT_STREQ(moved, "xyz");
    EXPECT_NE(position, pool);
    EXPECT_EQ(pool->GetNext(), position);
    // Chaining does not help a text of 20 bytes with its terminator, so the answer is null.
    EXPECT_EQ(position->AllocText("too long for a pool", true, &position), nullptr);

    CTextPool *run = new CTextPool(16);
    // With false, no terminator is counted, so the next text starts directly behind this one.
    run->AllocText("ab", false);
    run->AllocText("cd", false);
    EXPECT_STREQ(run->GetBuffer(), "abcd") << "without terminators the texts continue one run";
    CleanTextPool(run);
    CleanTextPool(pool);
}

}  // namespace
