// Bot AI: elementary actions, characters, fuzzy weights, genetic selection
// and weapon choice, over the in-memory import table.
#include "botlib/ai/ai_character.h"
#include "botlib/ai/ai_weapons.h"
#include "botlib/ai/ai_weights.h"
#include "botlib/ai/ea_input.h"
#include "botlib/base/lib_local.h"
#include "tests/botlib/pc_fixture.h"
#include "tests/support/botfiles_writer.h"

namespace {

using pcfix::PcTest;

// Outlives no test: SetUp empties it, and tests read it to see which client sent which command
// text. It sits outside the fixture because RecordCommand is a free function and has no fixture
// object to write to.
std::vector<std::pair<int, std::string>> commands;
// Stored as a std::string copy, so an entry stays valid even if the caller reuses its text buffer
// for the next command.
void RecordCommand(int client, char *command) { commands.push_back({client, command}); }

// Each test starts with the sample bot files in the in-memory file table and with caching on,
// since bot_reloadcharacters is "0". Tests that need private or counted objects set it to "1"
// themselves. The modules a test uses are set up by the test, not here, but all are shut down
// here.
class AiTest : public PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        BotImport().BotClientCommand = RecordCommand;
        commands.clear();
        // The library is asked for names such as "bots/sam_c.c" and finds them under "botfiles/",
        // so the prefix belongs in the table and not in the tests' load calls.
        for (const auto &f : corvane_test::BotAiSamples()) pcfix::files["botfiles/" + f.name] = f.text;
        LibVarSet("bot_reloadcharacters", "0");
    }
    // The modules go first, then the library variables, and the base fixture last. The shutdowns
    // run after every test, also for modules the test never started: GeneticSelection, for one,
    // makes no EA_Setup call.
    void TearDown() override {
        BotShutdownWeaponAI();
        BotShutdownWeights();
        BotShutdownCharacters();
        EA_Shutdown();
        LibVarDeAllocAll();
        PcTest::TearDown();
    }
};

TEST_F(AiTest, JumpsSpeedAndClientNumbers) {
    // Set before EA_Setup. With 4 clients the valid numbers are 0 to 3, the range the messages
    // below print.
    BotLibGlobals().maxclients = 4;
    ASSERT_EQ(EA_Setup(), 0);
    bot_input_s in;
    EA_Jump(1);
    EA_GetInput(1, 0.1f, &in);
    EXPECT_EQ(in.actionflags, ACTION_JUMP);
    EXPECT_FLOAT_EQ(in.thinktime, 0.1f);
    EA_ResetInput(1);
    // A jump in the frame right after a jump does not set ACTION_JUMP again, just the marker for
    // the last frame. It takes one frame without a jump, the reset and read below, before EA_Jump
    // works again.
    EA_Jump(1);
    EA_GetInput(1, 0.2f, &in);
    EXPECT_EQ(in.actionflags, ACTION_JUMPEDLASTFRAME);
    EA_ResetInput(1);
    EA_GetInput(1, 0.3f, &in);
    EXPECT_EQ(in.actionflags, 0);
    EA_Jump(1);
    EA_GetInput(1, 0.3f, &in);
    EXPECT_EQ(in.actionflags, ACTION_JUMP);
    float dir[3] = {1, 0, 0}, angles[3] = {10, 20, 0};
    // Speed is bounded to 400 in both directions: 1000 becomes 400, -1000 becomes -400, and 250
    // passes through unchanged.
    for (auto [speed, want] : {std::pair{1000.0f, 400.0f}, {-1000.0f, -400.0f}, {250.0f, 250.0f}}) {
        EA_Move(2, dir, speed);
        EA_GetInput(2, 0, &in);
        EXPECT_FLOAT_EQ(in.speed, want);
    }
    EA_View(2, angles);
    EA_SelectWeapon(2, 7);
    // The reset between frames clears the movement, so the 250 left by the loop reads as 0
    // afterwards, while the view angles and the weapon are kept.
    EA_ResetInput(2);
    EA_GetInput(2, 0, &in);
    EXPECT_FLOAT_EQ(in.viewangles[1], 20);  // view and weapon carry over
    EXPECT_EQ(in.weapon, 7);
    EXPECT_FLOAT_EQ(in.speed, 0);
    // Client numbers outside the records are refused, not written.
    pcfix::prints.clear();
    // With 4 clients, 4 is the first number past the end and -1 the first below the start, so both
    // edges of the range are covered.
    EA_Attack(4);
    EA_Say(-1, (char *)"x");
    EXPECT_EQ(pcfix::prints.joined("|"), "EA_Attack: invalid client number 4, [0, 3]\n|EA_Say: invalid client number -1, [0, 3]\n");
    EA_Say(3, (char *)"hello world");
    EA_Tell(3, 1, (char *)"psst");
    // Exactly two commands also proves that the refused EA_Say for client -1 sent nothing.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].second, "say hello world");
    EXPECT_EQ(commands[1].second, "tell 1, psst");
}

TEST_F(AiTest, CharacterSkillsInterpolationAndCache) {
    struct Case {
        float skill;
        float aim;  // characteristic 1 (float), 1 at skill 1, 4 at skill 4, 5 at skill 5
    } cases[] = {{0.3f, 1}, {1, 1}, {2.5f, 2.5f}, {4, 4}, {4.5f, 4.5f}, {7, 5}};
    // Skills outside 1 to 5 are pulled to the nearest end, so 0.3 gives 1 and 7 gives 5. Others
    // are interpolated between the neighbouring skills in the file: 2.5 lies halfway from 1 to 4
    // and gives 1 + 0.5 * 3 = 2.5, and 4.5 lies halfway from 4 to 5.
    for (const Case &c : cases) {
        const int h = BotLoadCharacter((char *)"bots/sam_c.c", c.skill);
        ASSERT_GT(h, 0) << c.skill;
        EXPECT_FLOAT_EQ(Characteristic_Float(h, 1), c.aim) << c.skill;
    }
    // The loop already loaded skill 2.5, so this load must come from the cache, interpolated
    // result included.
    const int h = BotLoadCharacter((char *)"bots/sam_c.c", 2.5f);
    EXPECT_TRUE(pcfix::prints.contains("loaded cached skill 2.500000 from bots/sam_c.c"));
    // An interpolated character copies ints and strings from the lower skill.
    EXPECT_EQ(Characteristic_Integer(h, 2), 11);
    // Four bytes hold "low" and its terminator exactly.
    char name[4];
    Characteristic_String(h, 3, name, sizeof(name));
    EXPECT_STREQ(name, "low");
    // The default file fills what the character leaves out.
    EXPECT_EQ(Characteristic_Integer(h, 9), 99);
    pcfix::prints.clear();
    EXPECT_EQ(Characteristic_Integer(h, 80), 0);
    // Characteristic 50 is not set and reads as 0, which is then raised to the lower bound 5.
    EXPECT_EQ(Characteristic_BInteger(h, 50, 5, 10), 5);
    // Bounds in the wrong order are refused and give 0, although characteristic 2 itself holds 11.
    EXPECT_EQ(Characteristic_BInteger(h, 2, 10, 5), 0);
    EXPECT_EQ(Characteristic_Float(33, 1), 0);
    // Handle 20 is within the range but has no character loaded, so it gets a different message
    // from 33, which is out of range.
    EXPECT_EQ(Characteristic_Float(20, 1), 0);
    char keep[4] = "abc";
    Characteristic_String(h, 3, keep, 0);  // no room: nothing written
    EXPECT_STREQ(keep, "abc");
    EXPECT_EQ(pcfix::prints.joined("|"),
              "characteristic 80 does not exist\n|characteristic 50 is not initialized\n|"
              "cannot bound characteristic 2 between 10 and 5\n|character handle 33 out of range\n|"
              "invalid character 20\n");
    // Entry 3 is the message about handle 33, counted from the clear above.
    EXPECT_EQ(pcfix::prints[3].level, BOTPRINT_FATAL);
    BotFreeCharacter(h);  // cached: stays readable
    EXPECT_FLOAT_EQ(Characteristic_Float(h, 1), 2.5f);
}

// Characters shared while bot_reloadcharacters is set live until the last
// bot frees them; the cache's own are never freed by a bot.
TEST_F(AiTest, SharedCharacterLivesUntilItsLastFree) {
    // Loaded while the variable is still "0", so this character belongs to the cache. Setting the
    // variable to "1" afterwards must not let a bot free it.
    const int cached = BotLoadCharacter((char *)"bots/sam_c.c", 1);
    LibVarSet("bot_reloadcharacters", "1");
    BotFreeCharacter(cached);
    EXPECT_FLOAT_EQ(Characteristic_Float(cached, 1), 1);
    const int a = BotLoadCharacter((char *)"bots/sam_c.c", 3.0f);
    // The second load returns the same handle and counts as a second user, so it takes two frees
    // to release the character.
    const int b = BotLoadCharacter((char *)"bots/sam_c.c", 3.0f);
    ASSERT_EQ(a, b);
    BotFreeCharacter(a);
    EXPECT_FLOAT_EQ(Characteristic_Float(b, 1), 3);
    BotFreeCharacter(b);
    pcfix::prints.clear();
    Characteristic_Float(b, 1);
    EXPECT_TRUE(pcfix::prints.contains("invalid character"));
}

TEST_F(AiTest, DecidedWeightsTable) {
    weightconfig_s *wc = ReadWeightConfig("weights/switch.wt");
    ASSERT_NE(wc, nullptr) << pcfix::prints.joined("|");
    const int w = FindFuzzyWeight(wc, "A");
    ASSERT_GE(w, 0);
    int inventory[BOT_INVENTORY_SIZE] = {};
    // From 0 to 9 the weight rises by one per item, 10 + value, so 5 gives 15 and 9 gives 19.
    // Below 0 it stays at 10, and from 10 upwards it is a flat 5.
    for (auto [value, want] : {std::pair{-1, 10.0f}, {0, 10.0f}, {5, 15.0f}, {9, 19.0f}, {10, 5.0f}, {1000, 5.0f}}) {
        inventory[3] = value;
        EXPECT_FLOAT_EQ(FuzzyWeight(inventory, wc, w), want) << value;
    }
    // A switch on an index outside the inventory reads 0 there.
    EXPECT_FLOAT_EQ(FuzzyWeight(inventory, wc, FindFuzzyWeight(wc, "OUTSIDE")), 10.0f);
    inventory[3] = 1;
    EXPECT_FLOAT_EQ(FuzzyWeight(inventory, wc, FindFuzzyWeight(wc, "SAME")), 1.0f);
    inventory[3] = 2;
    EXPECT_FLOAT_EQ(FuzzyWeight(inventory, wc, FindFuzzyWeight(wc, "SAME")), 3.0f);
    // The undecided weight is picked from a range, so only its limits can be tested: 0 is included
    // and 10 is not.
    const float u = FuzzyWeightUndecided(inventory, wc, FindFuzzyWeight(wc, "BAL"));
    EXPECT_GE(u, 0);
    EXPECT_LT(u, 10);
    EXPECT_EQ(ReadWeightConfig("weights/switch.wt"), wc);  // cached and shared
    FreeWeightConfig(wc);
    // As with characters, ownership is settled at load time: after the switch to "1", freeing the
    // cached configuration still leaves it readable.
    LibVarSet("bot_reloadcharacters", "1");
    FreeWeightConfig(wc);  // still the cache's
    EXPECT_EQ(FindFuzzyWeight(wc, "A"), w);
    // With reloading on, the same file gives a separate configuration that this test owns and must
    // free.
    weightconfig_s *child = ReadWeightConfig("weights/switch.wt");
    ASSERT_NE(child, wc);
    EvolveWeightConfig(child);
    // Both parents are the same configuration, so the child gets the parents' value back, 5,
    // whatever EvolveWeightConfig changed in it before.
    InterbreedWeightConfigs(wc, wc, child);
    EXPECT_FLOAT_EQ(FuzzyWeight(inventory, child, FindFuzzyWeight(child, "BAL")), 5.0f);
    FreeWeightConfig(child);
}

TEST_F(AiTest, WeightFileErrors) {
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"weight \"x\" switch(1) { default: return 1; default: return 2; }", "switch already has a default"},
        {"weight \"x\" switch(1) { case 1: return 1; }", "switch without default"},
        {"weight \"x\" return - 3;", "negative value set to zero"},
        {"weight \"x\" return q;", "invalid return value q"},
        {"bogus", "invalid name bogus"},
    };
    for (const Case &c : cases) {
        pcfix::prints.clear();
        pcfix::files["botfiles/bad.wt"] = c.text;
        // Reloading is on so that each case reads the new text of bad.wt instead of a cached
        // earlier one.
        LibVarSet("bot_reloadcharacters", "1");
        weightconfig_s *wc = ReadWeightConfig("bad.wt");
        FreeWeightConfig(wc);
        EXPECT_TRUE(pcfix::prints.contains(c.message)) << c.text << ": " << pcfix::prints.joined("|");
    }
    std::string many;
    // 129 weights are one more than fit. The last is dropped with a message and the first 128
    // still load.
    for (int i = 0; i < 129; i++) many += "weight \"w" + std::to_string(i) + "\" return 1;\n";
    pcfix::files["botfiles/many.wt"] = many;
    weightconfig_s *wc = ReadWeightConfig("many.wt");
    ASSERT_NE(wc, nullptr);
    EXPECT_EQ(wc->numweights, 128);
    EXPECT_TRUE(pcfix::prints.contains("too many fuzzy weights"));
    FreeWeightConfig(wc);
}

TEST_F(AiTest, GeneticSelection) {
    float ranks[3] = {1, 2, 3};
    int p1 = -1, p2 = -1, child = -1;
    // Index 2 has the highest rank, 3, and becomes the first parent, index 1 the second, and index
    // 0 with the lowest rank is the child to replace.
    EXPECT_EQ(GeneticParentsAndChildSelection(3, ranks, &p1, &p2, &child), 1);
    EXPECT_EQ(p1, 2);
    EXPECT_EQ(p2, 1);
    EXPECT_EQ(child, 0);
    // A negative rank marks a bot that does not count, which leaves two valid ones here. Three are
    // enough, as the call above shows.
    float few[10] = {1, 2, -1, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(GeneticParentsAndChildSelection(10, few, &p1, &p2, &child), 0);
    // The OR is 0 only if all three are 0. They held 2, 1 and 0 before, so this shows that a
    // refused selection resets its outputs.
    EXPECT_EQ(p1 | p2 | child, 0);
    EXPECT_TRUE(pcfix::prints.contains("GeneticParentsAndChildSelection: too few valid bots"));
    float many[257] = {};
    EXPECT_EQ(GeneticParentsAndChildSelection(257, many, &p1, &p2, &child), 0);
    EXPECT_TRUE(pcfix::prints.contains("GeneticParentsAndChildSelection: too many bots"));
}

TEST_F(AiTest, WeaponChoiceAndInfo) {
    ASSERT_EQ(BotSetupWeaponAI(), 0) << pcfix::prints.joined("|");
    const int ws = BotAllocWeaponState();
    // Handles start at 1, so 0 is never the first state handed out.
    ASSERT_EQ(ws, 1);
    int inventory[BOT_INVENTORY_SIZE] = {};
    // 0 means no weapon was chosen; the sample weapons are numbered 1 and 2.
    EXPECT_EQ(BotChooseBestFightWeapon(ws, inventory), 0);  // no weights yet
    ASSERT_EQ(BotLoadWeaponWeights(ws, (char *)"weights/weapons.wt"), 0);
    // Only item 3 changes between rounds: with 5 of it weapon 1 weighs most, with 0 or 10 weapon 2
    // does.
    for (auto [value, want] : {std::pair{5, 1}, {0, 2}, {10, 2}}) {
        inventory[3] = value;
        EXPECT_EQ(BotChooseBestFightWeapon(ws, inventory), want) << value;
    }
    weaponinfo_s info = {};
    BotGetWeaponInfo(ws, 2, &info);
    EXPECT_STREQ(info.name, "B");
    EXPECT_STREQ(info.projdefs.name, "bolt");  // defined after the weapon
    EXPECT_FLOAT_EQ(info.recoil[1], 2);
    pcfix::prints.clear();
    // Numbers 0 and 32 are both refused. The last call uses a bad state handle, which is reported
    // in the same way instead of being followed.
    BotGetWeaponInfo(ws, 0, &info);
    BotGetWeaponInfo(ws, 32, &info);
    BotChooseBestFightWeapon(33, inventory);
    EXPECT_EQ(pcfix::prints.joined("|"),
              "weapon number out of range\n|weapon number out of range\n|weapon state handle 33 out of range\n");
    EXPECT_EQ(BotLoadWeaponWeights(ws, (char *)"missing.wt"), BOTLIBERR_CANNOTLOADWEAPONWEIGHTS);
    BotFreeWeaponState(ws);
}

TEST_F(AiTest, WeaponConfigErrors) {
    // The text is the whole of weapons.c and the message a part of what must be printed. The
    // second case leaves its projectile undefined as well, yet the missing name has to be
    // reported.
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"weaponinfo { number 40 name \"x\" projectile \"p\" }", "weapon info number 40 out of range in weapons.c"},
        {"weaponinfo { number 1 projectile \"p\" }", "weapon 1 has no name in weapons.c"},
        {"weaponinfo { number 1 name \"x\" }", "weapon x has no projectile in weapons.c"},
        {"weaponinfo { number 1 name \"x\" projectile \"p\" }", "weapon x uses undefined projectile in weapons.c"},
        {"thing { }", "unknown definition thing in weapons.c"},
    };
    for (const Case &c : cases) {
        pcfix::prints.clear();
        pcfix::files["botfiles/weapons.c"] = c.text;
        // No shutdown is needed between rounds: set-up fails each time, and the next call reads
        // the file again.
        EXPECT_EQ(BotSetupWeaponAI(), BOTLIBERR_CANNOTLOADWEAPONCONFIG) << c.text;
        EXPECT_TRUE(pcfix::prints.contains(c.message)) << pcfix::prints.joined("|");
        EXPECT_TRUE(pcfix::prints.contains("couldn't load the weapon config"));
    }
    // Without the file the loader prints its own message first and the set-up's general one after
    // it, and nothing else.
    pcfix::files.erase("botfiles/weapons.c");
    pcfix::prints.clear();
    EXPECT_EQ(BotSetupWeaponAI(), BOTLIBERR_CANNOTLOADWEAPONCONFIG);
    EXPECT_EQ(pcfix::prints.joined("|"), "counldn't load weapons.c\n|couldn't load the weapon config\n");
}

}  // namespace
