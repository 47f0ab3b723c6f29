// Level items over a generated level (the area writer's item level and the
// botfiles writer's "items.c"): map initialisation with its numbering, flags
// and log lines, running out of level items, map locations and camp spots,
// and dropped and linked items kept in step with the entity mirror.
#include "botlib/ai/ai_goals.h"
#include "botlib/ai/ai_items.h"
#include "tests/botlib/aas_fixture.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

using bottest::AreaWorld;

namespace {

class Items : public AreaWorld {
protected:
    void TearDown() override {
        AreaWorld::TearDown();
        if (!logPath.empty()) remove(logPath.c_str());
    }
    // Set-up (with the log open when asked), then the item level loaded.
    int load(bool withLog = true) {
        if (withLog) setVar("log", "1");
        if (exports->BotLibSetup() != 0) return -1;
        if (withLog) {
            logPath = cmtest::BaseDir() + "/items.log";
            Log_Open(logPath.c_str());
        }
        const int code = loadLevel("items", aasw::ItemLevel());
        for (int i = 0; i < 200 && !AAS_Initialized(); i++) exports->BotLibStartFrame(0.001f * (float)i);
        return code;
    }
    std::string log() {
        Log_Close();
        std::ifstream in(logPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::map<int, levelitem_s *> byNumber() {
        std::map<int, levelitem_s *> items;
        for (levelitem_s *li = GoalItems().levelitems; li; li = li->next) items[li->number] = li;
        return items;
    }
    // One frame: the library's start of frame, the entities, the items' update.
    struct Ent {
        int number, modelindex;
        float x, y, z;
    };
    void frame(float time, std::initializer_list<Ent> ents) {
        exports->BotLibStartFrame(time);
        update(ents);
        exports->ai.BotUpdateEntityItems();
    }
    void update(std::initializer_list<Ent> ents) {
        for (const Ent &e : ents) {
            bot_entitystate_s state = {};
            state.type = 2;
            state.solid = SOLID_BBOX;
            state.modelindex = e.modelindex;
            VectorSet(state.origin, e.x, e.y, e.z);
            VectorCopy(state.origin, state.old_origin);
            VectorSet(state.mins, -15, -15, -15);
            VectorSet(state.maxs, 15, 15, 15);
            exports->BotLibUpdateEntity(e.number, &state);
        }
    }
    std::string logPath;
};

}  // namespace

TEST_F(Items, MapInitialisationNumbersFlagsAndReports) {
    ASSERT_EQ(load(), 0) << prints();
    const std::string out = prints();
    EXPECT_NE(out.find("1:found 6 level items\n"), std::string::npos) << out;
    EXPECT_NE(out.find("3:item item_health without origin\n"), std::string::npos) << out;
    EXPECT_NE(out.find("1:item_quad in solid at (384.0 20.0 64.0)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("1:item_quad not reachable for bots at (384.0 20.0 64.0)\n"), std::string::npos) << out;
    EXPECT_EQ(GoalItems().numlevelitems, 6);
    std::map<int, levelitem_s *> items = byNumber();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(GoalItems().levelitems->number, 6);  // newest first
    struct {
        int number;
        const char *classname;
        int flags;
    } want[] = {{1, "weapon_a", 0},
                {2, "item_health", ITEMFLAG_NOTFREE},
                {3, "item_armor", ITEMFLAG_NOTTEAM | ITEMFLAG_NOTSINGLE},
                {4, "item_botroam", ITEMFLAG_ROAM},
                {5, "item_quad", ITEMFLAG_NOTBOT},
                {6, "weapon_a", 0}};
    for (const auto &w : want) {
        const levelitem_s *li = items[w.number];
        EXPECT_STREQ(GoalItems().itemconfig->iteminfo[li->iteminfo].classname, w.classname) << w.number;
        EXPECT_EQ(li->flags, w.flags) << w.number;
        EXPECT_EQ(li->goalarea != 0, w.number != 5) << w.number;  // the one in solid is kept with area 0
        EXPECT_EQ(li->entitynum, 0);
        EXPECT_EQ(li->timeout, 0);
    }
    EXPECT_EQ(items[1]->iteminfo, 0);  // the first description of a classname given twice
    EXPECT_FLOAT_EQ(items[4]->weight, 50);
    EXPECT_NEAR(items[1]->origin[2], 15, 0.25);  // dropped to the floor
    EXPECT_FLOAT_EQ(items[2]->origin[2], 40);   // hanging: where it was placed
    EXPECT_FLOAT_EQ(items[5]->origin[1], 20);   // in solid: as read
    const std::string text = log();
    // The model-index line has no line end of its own.
    EXPECT_NE(text.find("item item_botroam has modelindex 0entity worldspawn unknown item\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("entity item_unknown unknown item\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("item item_health reachable from jumppad area 0\r\n"), std::string::npos) << text;
    bot_goal_s goal = {};
    EXPECT_EQ(exports->ai.BotGetLevelItemGoal(-1, (char *)"blaster", &goal), 6);
    EXPECT_EQ(exports->ai.BotGetLevelItemGoal(6, (char *)"blaster", &goal), 1);
    EXPECT_EQ(goal.areanum, items[1]->goalarea);
    EXPECT_EQ(exports->ai.BotGetLevelItemGoal(-1, (char *)"Health", &goal), -1);  // not in this game type
}

TEST_F(Items, RunningOutOfLevelItems) {
    struct {
        const char *max;
        size_t items;
    } cases[] = {{"2", 2}, {"0", 1}};  // no room at all still gives a heap of one
    for (const auto &c : cases) {
        setVar("max_levelitems", c.max);
        ASSERT_EQ(load(), 0) << prints();
        const std::string out = prints();
        EXPECT_NE(out.find("4:out of level items\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("found"), std::string::npos) << out;
        EXPECT_EQ(byNumber().size(), c.items);
        EXPECT_EQ(GoalItems().levelitems->number, (int)c.items);
        exports->BotLibShutdown();
        bottest::Fake().prints.clear();
    }
}

TEST_F(Items, MapLocationsAndCampSpots) {
    setVar("bot_developer", "1");
    ASSERT_EQ(load(false), 0) << prints();
    const std::string out = prints();
    EXPECT_NE(out.find("1:camp spot at 384.0 20.0 64.0 in solid\n"), std::string::npos) << out;
    EXPECT_NE(out.find("1:1 map locations\n1:1 camp spots\n"), std::string::npos) << out;
    bot_goal_s goal = {};
    goal.number = 9;
    ASSERT_EQ(exports->ai.BotGetMapLocationGoal((char *)"CORRIDOR", &goal), 1);
    EXPECT_FLOAT_EQ(goal.origin[0], 384);
    EXPECT_NE(goal.areanum, 0);
    EXPECT_FLOAT_EQ(goal.mins[0], -8);
    EXPECT_FLOAT_EQ(goal.maxs[2], 8);
    EXPECT_EQ(goal.number, 9);  // left as it was
    EXPECT_EQ(exports->ai.BotGetMapLocationGoal((char *)"nowhere", &goal), 0);
    for (auto [num, result] : {std::pair{0, 1}, {-5, 1}, {1, 0}}) {
        memset(&goal, 0, sizeof(goal));
        EXPECT_EQ(exports->ai.BotGetNextCampSpotGoal(num, &goal), result) << num;
        if (result) {
            EXPECT_FLOAT_EQ(goal.origin[1], 192);
        }
    }
    ASSERT_NE(GoalItems().campspots, nullptr);
    EXPECT_STREQ(GoalItems().campspots->name, "corner");
    EXPECT_FLOAT_EQ(GoalItems().campspots->range, 100);
    EXPECT_FLOAT_EQ(GoalItems().campspots->random, 1);
}

TEST_F(Items, DroppedAndLinkedItemsFollowTheEntities) {
    ASSERT_EQ(load(), 0) << prints();
    const std::initializer_list<Ent> ents = {
        {10, 5, 96, 200, 15},    // health dropped in the first room
        {11, 5, 640, 200, 15},   // health on the jump pad
        {12, 3, 70, 64, 15},     // the blaster of map item 1
        {14, 7, 384, 30, 64},    // the not-bot quad: linked all the same
        {15, 5, 160, 70, 40},    // health by the not-free map item 2: a dropped item instead
    };
    frame(1, ents);  // first sight: still moving
    EXPECT_EQ(byNumber().size(), 6u);
    // While the world is not initialised the entities are passed over quietly.
    exports->BotLibStartFrame(1.5f);
    update(ents);
    aasworld.initialized = kfalse;
    bottest::Fake().prints.clear();
    exports->ai.BotUpdateEntityItems();
    aasworld.initialized = ktrue;
    EXPECT_EQ(prints(), "");
    EXPECT_EQ(byNumber().size(), 6u);
    frame(2, ents);  // at rest
    std::map<int, levelitem_s *> items = byNumber();
    ASSERT_EQ(items.size(), 8u);
    ASSERT_TRUE(items.count(6 + 10));
    EXPECT_FALSE(items.count(6 + 11));
    ASSERT_TRUE(items.count(6 + 15));
    const levelitem_s *dropped = items[16];
    EXPECT_FLOAT_EQ(dropped->timeout, 32);
    EXPECT_EQ(dropped->entitynum, 10);
    EXPECT_NE(dropped->goalarea, 0);
    EXPECT_EQ(dropped->flags, 0);
    EXPECT_EQ(items[1]->entitynum, 12);
    EXPECT_FLOAT_EQ(items[1]->origin[0], 70);  // moved to its entity
    EXPECT_EQ(items[5]->entitynum, 14);
    EXPECT_EQ(items[2]->entitynum, 0);
    bot_goal_s goal = {};
    EXPECT_EQ(exports->ai.BotGetLevelItemGoal(-1, (char *)"health", &goal), 21);
    EXPECT_EQ(goal.flags, GOALFLAG_ITEM | GOALFLAG_DROPPED);
    // Entity 10 now carries armor: its health item goes, an armor item comes.
    frame(3, {{10, 6, 96, 200, 15}});
    items = byNumber();
    ASSERT_TRUE(items.count(16));
    EXPECT_STREQ(GoalItems().itemconfig->iteminfo[items[16]->iteminfo].name, "Armor");
    EXPECT_FLOAT_EQ(items[16]->timeout, 33);
    // Forgotten strictly after the time-out, once the entity is gone.
    frame(32, {});
    EXPECT_EQ(byNumber().size(), 8u);
    frame(32.25f, {});
    items = byNumber();
    EXPECT_EQ(items.size(), 7u);
    EXPECT_FALSE(items.count(21));
    frame(33.25f, {});
    EXPECT_EQ(byNumber().size(), 6u);
}
