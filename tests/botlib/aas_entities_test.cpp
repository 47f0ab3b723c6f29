// The BSP entity store over the map's entity text: blocks numbered from 1, a
// repeated key answering its last value, the value readers, refusals of bad
// indexes and sizes, and a malformed text leaving the store empty.
#include "tests/botlib/aas_fixture.h"

#include <cstring>

using bottest::AreaWorld;
using bottest::Fake;

namespace {

// Loads a small corridor level with its entity text swapped for the test's own, then questions the
// entity store through the exported library calls. load() returns loadLevel's result, and the
// tests require 0 from it before they query, because the answers come from the world just loaded.
// Prints left by the load are cleared before a check on the exact text.
class EntityText : public AreaWorld {
protected:
    int load(const char *text) {
        aasw::Desc desc = aasw::Corridor();
        desc.entities = text;
        return loadLevel("entities", desc);
    }
};

// Block order fixes the entity numbers used below. Entity 2 holds the awkward values: origin
// twice, the later one with only two numbers.
const char *kThreeBlocks =
    "{\n\"classname\" \"worldspawn\"\n}\n"
    "{\n\"classname\" \"info_player_start\"\n\"origin\" \"1 2 3\"\n\"origin\" \"10 20\"\n\"angle\" \"90.5\"\n}\n"
    "{\n\"classname\" \"trigger_push\"\n\"count\" \"42\"\n}\n";

}  // namespace

TEST_F(EntityText, ThreeBlocksCountFourAndTheLastOfARepeatedKeyWins) {
    ASSERT_EQ(load(kThreeBlocks), 0) << prints();
    // Slot 0 is counted too, so valid numbers run from 1 to 3.
    EXPECT_EQ(AAS_BSPWorld().numentities, 4);
    int walk[4], n = 0;
    for (int ent = exports->aas.AAS_NextBSPEntity(0); ent; ent = exports->aas.AAS_NextBSPEntity(ent)) walk[n++] = ent;
    ASSERT_EQ(n, 3);
    EXPECT_EQ(walk[0], 1);
    EXPECT_EQ(walk[2], 3);
    char value[64];
    EXPECT_EQ(exports->aas.AAS_ValueForBSPEpairKey(2, (char *)"origin", value, sizeof(value)), 1);
    EXPECT_STREQ(value, "10 20");
    vec3_t v;
    EXPECT_EQ(exports->aas.AAS_VectorForBSPEpairKey(2, (char *)"origin", v), 1);
    EXPECT_FLOAT_EQ(v[0], 10);
    EXPECT_FLOAT_EQ(v[1], 20);
    // The third number, absent from the text, reads as 0.
    EXPECT_FLOAT_EQ(v[2], 0);
    float f;
    EXPECT_EQ(exports->aas.AAS_FloatForBSPEpairKey(2, (char *)"angle", &f), 1);
    EXPECT_FLOAT_EQ(f, 90.5f);
    int i;
    EXPECT_EQ(exports->aas.AAS_IntForBSPEpairKey(3, (char *)"count", &i), 1);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(exports->aas.AAS_IntForBSPEpairKey(3, (char *)"Count", &i), 0);  // keys are exact
    // A failed read still writes its output: the 42 from above becomes 0.
    EXPECT_EQ(i, 0);
    exports->aas.AAS_ValueForBSPEpairKey(1, (char *)"classname", value, 6);
    EXPECT_STREQ(value, "world");  // cut to the size
}

TEST_F(EntityText, BadIndexesAndSizesWriteNothingUseful) {
    ASSERT_EQ(load(kThreeBlocks), 0) << prints();
    char value[8] = "xxxxxxx";
    Fake().prints.clear();
    EXPECT_EQ(exports->aas.AAS_ValueForBSPEpairKey(0, (char *)"classname", value, sizeof(value)), 0);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(prints(), "1:bsp entity out of range\n");
    strcpy(value, "xxxxxxx");
    // Passing value + 1 keeps index size - 1, here value[0], inside the array, so a stray
    // terminator would show.
    EXPECT_EQ(exports->aas.AAS_ValueForBSPEpairKey(1, (char *)"classname", value + 1, 0), 0);
    EXPECT_STREQ(value, "xxxxxxx");
    EXPECT_EQ(exports->aas.AAS_NextBSPEntity(3), 0);
    EXPECT_EQ(exports->aas.AAS_NextBSPEntity(-5), 0);
}

TEST_F(EntityText, AMalformedTextEmptiesTheStoreAndTheLoadGoesOn) {
    // The first block is well formed but is dropped along with the unclosed second one.
    ASSERT_EQ(load("{\n\"classname\" \"worldspawn\"\n}\n{\n\"origin\" \"1 2 3\"\n"), 0) << prints();
    EXPECT_EQ(AAS_BSPWorld().loaded, 1);
    EXPECT_EQ(AAS_BSPWorld().numentities, 0);
    EXPECT_EQ(exports->aas.AAS_NextBSPEntity(0), 0);
    EXPECT_NE(prints().find("missing }"), std::string::npos) << prints();
    EXPECT_EQ(AAS_Loaded(), 1);
}
