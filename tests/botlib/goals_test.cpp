// Goal states over scripted area awareness: handles, the goal stack, avoid
// goals, the long-term and nearby item choice by weight over travel time,
// the goal queries, item weights, and the item configuration's loader.
#include "botlib/ai/ai_goals.h"
#include "botlib/ai/ai_items.h"
#include "botlib/ai/ai_weights.h"
#include "tests/botlib/pc_fixture.h"
#include "tests/support/botfiles_writer.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>
#include <utility>

namespace {

// The scripted world the goal code sees.
struct Script {
    // The tests give dropped items a time-out of 130, which is 30 seconds ahead of this starting
    // clock.
    float time = 100;
    int botArea = 1;                                 // the bot's reachability area
    // Routes have a direction: an entry for (1, 2) says nothing about (2, 1). The goal code takes
    // the 0 of a missing entry as no route.
    std::map<std::pair<int, int>, int> travel;       // (from, to) -> travel time; 0 when missing
    // Counts the calls of Trace, so a test can tell an early return from a trace that was clear.
    int traces = 0;
    // At 1 the trace reaches its end; a smaller value stands for something in the way.
    float traceFraction = 1;
    std::map<int, aas_entityinfo_s> entities;
};
// The service functions below get no context argument, so they read this one global. SetUp resets
// it before each test.
Script script;

float Time() { return script.time; }
int ReachabilityArea(float *, int) { return script.botArea; }
// Every positive area can be reached, so an item is made unreachable by giving it goal area 0.
int AreaReachability(int areanum) { return areanum > 0 ? 1 : 0; }
// Only the pair of areas counts; the origin and the last argument are ignored. Looking up with
// find keeps a query from adding an entry to the map.
int TravelTime(int from, float *, int to, int) {
    auto it = script.travel.find({from, to});
    return it == script.travel.end() ? 0 : it->second;
}
// The end position is the requested end even when the fraction is below 1, so a test signals a
// blocked view by the fraction alone.
bsp_trace_s Trace(vec3_t, vec3_t, vec3_t, vec3_t end, int, int) {
    script.traces++;
    bsp_trace_s t = {};
    t.fraction = script.traceFraction;
    VectorCopy(end, t.endpos);
    return t;
}
// An entity that was not scripted comes back zeroed. Its ltime of 0 then makes it 100 seconds old
// on the starting clock.
void EntityInfo(int entnum, aas_entityinfo_s *info) {
    *info = script.entities.count(entnum) ? script.entities[entnum] : aas_entityinfo_s{};
}
// The box reaches 24 down but 32 up. The difference lets the touch test notice if the two ends are
// mixed up.
void Box(int, float *mins, float *maxs) {
    VectorSet(mins, -15, -15, -24);
    VectorSet(maxs, 15, 15, 32);
}

// Item descriptions of the botfiles writer's "items.c".
enum { WEAPON, HEALTH, ARMOR, ROAM, SHADOW, QUAD };

// Runs the real goal code on the scripted services and sample files, with a fresh set-up for each
// test.
class Goals : public pcfix::PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        // The files have to be in place before BotSetupGoalAI below, which loads the item
        // configuration from them.
        for (const auto &f : corvane_test::BotAiSamples()) pcfix::files["botfiles/" + f.name] = f.text;
        // Must be copied before the pointers are replaced, because TearDown puts this copy back.
        saved = GoalItems().aas;
        script = Script();
        GoalItems().aas.Time = Time;
        GoalItems().aas.ReachabilityArea = ReachabilityArea;
        GoalItems().aas.AreaReachability = AreaReachability;
        GoalItems().aas.AreaTravelTimeToGoalArea = TravelTime;
        GoalItems().aas.Trace = Trace;
        GoalItems().aas.EntityInfo = EntityInfo;
        GoalItems().aas.PresenceTypeBoundingBox = Box;
        // A failure here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_EQ(BotSetupGoalAI(), 0) << pcfix::prints.joined("|");
        InitLevelItemHeap();
        // Set-up prints messages of its own, such as the one for the loaded items.c. Dropping them
        // lets the tests compare the whole printed text.
        pcfix::prints.clear();
    }
    void TearDown() override {
        BotShutdownGoalAI();
        BotShutdownWeights();
        // Drops settings such as g_gametype and max_iteminfo, so that a value set by one test does
        // not reach the next.
        LibVarDeAllocAll();
        GoalItems().aas = saved;
        PcTest::TearDown();
    }
    // A map item (numbered on) or, with a time-out, a dropped one.
    levelitem_s *item(int info, int goalarea, int entitynum = 1, int flags = 0, float timeout = 0) {
        levelitem_s *li = AllocLevelItem();
        // Map items count up from 1 through the shared counter. Dropped ones leave the counter
        // alone and take 100 plus their entity, so entity 9 gives number 109. Two dropped items of
        // the same entity would share a number.
        li->number = timeout ? 100 + entitynum : ++GoalItems().numlevelitems;
        li->iteminfo = info;
        li->goalarea = goalarea;
        // The x coordinate repeats the area number, so a test can see in a goal's origin that the
        // goal point was used: area 4 gives 4.
        VectorSet(li->goalpoint, (float)goalarea, 0, 0);
        li->entitynum = entitynum;
        li->flags = flags;
        li->timeout = timeout;
        AddLevelItemToList(li);
        return li;
    }
    // Gives a goal state with the sample weights loaded, which the item choices need.
    int state() {
        const int gs = BotAllocGoalState(0);
        // EXPECT is used because a fatal ASSERT is allowed only in functions that return void.
        EXPECT_EQ(BotLoadItemWeights(gs, (char *)"weights/items.wt"), 0) << pcfix::prints.joined("|");
        return gs;
    }
    // The origin can stay at zero, since the scripted area and travel times decide where the bot
    // is.
    int chooseLTG(int gs) {
        float origin[3] = {0, 0, 0};
        return BotChooseLTGItem(gs, origin, inventory, 0);
    }
    // Gives the number of the top goal, or -1 when there is none. The goals pushed in these tests
    // have positive numbers, so the two cannot be confused.
    int top(int gs) {
        bot_goal_s goal = {};
        return BotGetTopGoal(gs, &goal) ? goal.number : -1;
    }
    goalAreaServices_s saved;
    // Starts at zero for each test; slot 1 is the one that decides the weight of health in the
    // sample weights.
    int inventory[BOT_INVENTORY_SIZE] = {};
};

}  // namespace

TEST_F(Goals, HandlesOf32StatesAndTheirMessages) {
    int handles[32];
    for (int i = 0; i < 32; i++) handles[i] = BotAllocGoalState(i);
    // A handle is the slot's index plus one, which leaves 0 free to mean that no state was given.
    for (int i = 0; i < 32; i++) EXPECT_EQ(handles[i], i + 1);
    EXPECT_EQ(BotAllocGoalState(40), 0);
    EXPECT_EQ(pcfix::prints.joined("|"), "");  // all taken: no message
    bot_goal_s goal = {};
    // Handle 5 is now in range but empty, which the calls below must report differently from a
    // handle outside 1 to 32.
    BotFreeGoalState(5);
    EXPECT_EQ(BotGetTopGoal(33, &goal), 0);
    EXPECT_EQ(BotGetTopGoal(0, &goal), 0);
    EXPECT_EQ(BotLoadItemWeights(5, (char *)"weights/items.wt"), BOTLIBERR_CANNOTLOADITEMWEIGHTS);
    BotFreeGoalState(5);
    BotFreeGoalState(-1);
    // The order follows the calls above. An empty slot is worded one way by the weight loader and
    // another way by the second free.
    EXPECT_EQ(pcfix::prints.joined("|"),
              "goal state handle 33 out of range\n|goal state handle 0 out of range\n|invalid goal state 5\n|"
              "invalid goal state handle 5\n|goal state handle -1 out of range\n");
    for (const auto &p : pcfix::prints) EXPECT_EQ(p.level, BOTPRINT_FATAL);
    // The client number 7 has no effect on the handle.
    EXPECT_EQ(BotAllocGoalState(7), 5);  // the first empty slot
}

TEST_F(Goals, StackOfSevenOverflowsOnTheEighthPush) {
    const int gs = BotAllocGoalState(0);
    bot_goal_s goal = {}, out = {};
    EXPECT_EQ(BotGetTopGoal(gs, &out), 0);
    goal.number = 1;
    BotPushGoal(gs, &goal);
    out.number = 77;
    // One goal is on the stack, and a second goal needs at least two.
    EXPECT_EQ(BotGetSecondGoal(gs, &out), 0);
    EXPECT_EQ(out.number, 77);  // untouched
    // The pushes of 2 to 7 fill the stack to seven. The push of 8 is refused and leaves the stack
    // as it was, so 7 stays on top with 6 below it.
    for (int n = 2; n <= 8; n++) {
        goal.number = n;
        BotPushGoal(gs, &goal);
    }
    EXPECT_EQ(pcfix::prints.joined("|"), "goal heap overflow\n");
    EXPECT_EQ(pcfix::prints[0].level, BOTPRINT_ERROR);
    EXPECT_EQ(top(gs), 7);
    ASSERT_EQ(BotGetSecondGoal(gs, &out), 1);
    EXPECT_EQ(out.number, 6);
    BotPopGoal(gs);
    EXPECT_EQ(top(gs), 6);
    BotEmptyGoalStack(gs);
    EXPECT_EQ(top(gs), -1);
    BotPopGoal(gs);  // an empty stack stays empty
    // This push would go wrong if the pop on the empty stack had moved its top below the start.
    goal.number = 9;
    BotPushGoal(gs, &goal);
    EXPECT_EQ(top(gs), 9);
    BotResetGoalState(gs);
    EXPECT_EQ(top(gs), -1);
}

TEST_F(Goals, AvoidGoalsReaddLimitReuseAndRemove) {
    const int gs = BotAllocGoalState(0);
    BotSetAvoidGoalTime(gs, 3, 5);
    EXPECT_FLOAT_EQ(BotAvoidGoalTime(gs, 3), 5);
    BotSetAvoidGoalTime(gs, 3, 8);  // the same slot again
    EXPECT_FLOAT_EQ(BotAvoidGoalTime(gs, 3), 8);
    // Numbers 10 to 264 are 255 entries, and number 3 holds the remaining slot.
    for (int n = 10; n < 265; n++) BotSetAvoidGoalTime(gs, n, 20);  // 255 more: all 256 slots running
    // No slot is empty or expired, so the addition is dropped rather than replacing a running
    // entry.
    BotSetAvoidGoalTime(gs, 500, 20);
    EXPECT_FLOAT_EQ(BotAvoidGoalTime(gs, 500), 0);  // not recorded
    EXPECT_FLOAT_EQ(BotAvoidGoalTime(gs, 264), 20);
    // Number 3 was set at 100 for 8 seconds and ended at 108. The others run until 120, so exactly
    // one slot is free again.
    script.time = 109;  // number 3 has expired: its slot goes to the next addition
    EXPECT_FLOAT_EQ(BotAvoidGoalTime(gs, 3), 0);
    BotSetAvoidGoalTime(gs, 500, 20);
    EXPECT_FLOAT_EQ(BotAvoidGoalTime(gs, 500), 20);
    BotRemoveFromAvoidGoals(gs, 500);
    EXPECT_FLOAT_EQ(BotAvoidGoalTime(gs, 500), 0);
    BotResetAvoidGoals(gs);
    EXPECT_FLOAT_EQ(BotAvoidGoalTime(gs, 264), 0);
}

TEST_F(Goals, TheItemsOwnAvoidTimes) {
    const int gs = BotAllocGoalState(0);
    const int weapon = item(WEAPON, 2)->number, health = item(HEALTH, 3)->number, armor = item(ARMOR, 4)->number;
    struct {
        int number;
        float want;
    } cases[] = {{weapon, 10}, {health, 30}, {armor, 25}};  // respawn 5 raised to 10; none: 30; 25 as given
    for (const auto &c : cases) {
        // A negative time asks for the avoid time that belongs to the item itself.
        BotSetAvoidGoalTime(gs, c.number, -1);
        EXPECT_FLOAT_EQ(BotAvoidGoalTime(gs, c.number), c.want) << c.number;
    }
    BotSetAvoidGoalTime(gs, 99, -1);  // no level item: nothing recorded
    EXPECT_FLOAT_EQ(BotAvoidGoalTime(gs, 99), 0);
}

TEST_F(Goals, LongTermChoiceByValueThenAvoided) {
    const int gs = state();
    inventory[1] = 60;  // health weighs 10
    // Values: weight / (travel time x 0.01).
    const int weapon = item(WEAPON, 2)->number;  // 40 / 2 = 20
    const int health = item(HEALTH, 3)->number;  // 10 / 0.4 = 25
    const int armor = item(ARMOR, 4)->number;    // 30 / 1 = 30
    // With these times the divisors are 200 x 0.01 = 2 for the weapon, 0.4 for the health and 1
    // for the armor. The weapon has the greatest weight but the lowest value.
    script.travel = {{{1, 2}, 200}, {{1, 3}, 40}, {{1, 4}, 100}};
    ASSERT_EQ(chooseLTG(gs), 1);
    bot_goal_s goal = {};
    ASSERT_EQ(BotGetTopGoal(gs, &goal), 1);
    EXPECT_EQ(goal.number, armor);
    EXPECT_EQ(goal.areanum, 4);
    EXPECT_EQ(goal.flags, GOALFLAG_ITEM);
    EXPECT_EQ(goal.iteminfo, ARMOR);
    EXPECT_FLOAT_EQ(goal.origin[0], 4);  // the goal point
    EXPECT_FLOAT_EQ(goal.mins[0], -15);
    // Choosing an item also records its own avoid time, which is why repeated calls below walk
    // down the list by value.
    EXPECT_FLOAT_EQ(BotAvoidGoalTime(gs, armor), 25);
    ASSERT_EQ(chooseLTG(gs), 1);  // the armor is passed over while avoided
    EXPECT_EQ(top(gs), health);
    ASSERT_EQ(chooseLTG(gs), 1);
    EXPECT_EQ(top(gs), weapon);
    EXPECT_EQ(chooseLTG(gs), 0);  // everything avoided
    // An avoid time that ends before the bot arrives (0.5 s against 100 x 0.009) does not count.
    BotSetAvoidGoalTime(gs, armor, 0.5f);
    ASSERT_EQ(chooseLTG(gs), 1);
    EXPECT_EQ(top(gs), armor);
    // The inventory changes the undecided weight: health below 50 weighs 100.
    BotResetAvoidGoals(gs);
    // Health is now worth 100 / 0.4 = 250, far above the armor's 30 and the weapon's 20.
    inventory[1] = 20;
    ASSERT_EQ(chooseLTG(gs), 1);
    EXPECT_EQ(top(gs), health);
}

TEST_F(Goals, LongTermChoiceCandidates) {
    const int gs = state();
    // Both routes take 100, so the divisor is 1 and a value equals its weight.
    script.travel = {{{1, 2}, 100}, {{1, 3}, 100}};
    item(ARMOR, 2, 0);                    // an unseen map item
    item(ARMOR, 2, 1, ITEMFLAG_NOTBOT);   // not for bots
    item(ARMOR, 0, 1);                    // unreachable
    item(ARMOR, 2, 1, ITEMFLAG_NOTFREE);  // not in this game type
    item(QUAD, 2, 1);                     // no weight
    item(ARMOR, 5, 1);                    // no route
    // Each of the six items fails for its own reason, so one missing check would already turn this
    // into a choice.
    EXPECT_EQ(chooseLTG(gs), 0);
    // Its entity number is 0, like that of the unseen map item above, yet a roam item remains a
    // candidate.
    levelitem_s *roam = item(ROAM, 3, 0, ITEMFLAG_ROAM);  // 2 x 50 = 100
    roam->weight = 50;
    levelitem_s *dropped = item(HEALTH, 2, 9, 0, 130);  // 10 + 1000 "droppedweight"
    ASSERT_EQ(chooseLTG(gs), 1);
    bot_goal_s goal = {};
    BotGetTopGoal(gs, &goal);
    EXPECT_EQ(goal.number, dropped->number);
    EXPECT_EQ(goal.flags, GOALFLAG_ITEM | GOALFLAG_DROPPED);
    EXPECT_FLOAT_EQ(BotAvoidGoalTime(gs, dropped->number), 10);
    ASSERT_EQ(chooseLTG(gs), 1);
    BotGetTopGoal(gs, &goal);
    EXPECT_EQ(goal.number, roam->number);
    EXPECT_EQ(goal.flags, GOALFLAG_ITEM | GOALFLAG_ROAM);
    EXPECT_FLOAT_EQ(BotAvoidGoalTime(gs, roam->number), 30);
    // The bot out of every area with reachabilities routes from the last one.
    BotResetAvoidGoals(gs);
    // The state has chosen from area 1 before, so it has a last area to fall back on.
    script.botArea = 0;
    EXPECT_EQ(chooseLTG(gs), 1);
    // A second state with the same weights and items shows that the last area is kept per goal
    // state.
    const int fresh = state();
    EXPECT_EQ(chooseLTG(fresh), 0);  // never in an area
    BotFreeItemWeights(gs);
    // With the area valid again and one of the two items still not avoided, the missing weights
    // alone explain the 0.
    script.botArea = 1;
    EXPECT_EQ(chooseLTG(gs), 0);  // no weights
}

TEST_F(Goals, EqualValuesGoToTheNewestItem) {
    const int gs = state();
    // Equal travel times and equal weights give both items the value 40 / 1 = 40, so only their
    // order in the list can decide.
    script.travel = {{{1, 2}, 100}, {{1, 3}, 100}};
    item(WEAPON, 2);
    const int newer = item(SHADOW, 3)->number;  // its classname's weight: also 40
    ASSERT_EQ(chooseLTG(gs), 1);
    EXPECT_EQ(top(gs), newer);
}

TEST_F(Goals, AChoiceOnAFullStackGivesZeroAndAvoidsNothing) {
    const int gs = state();
    script.travel = {{{1, 2}, 100}};
    const int armor = item(ARMOR, 2)->number;
    bot_goal_s goal = {};
    // Goals 51 to 57 take all seven places of the stack.
    for (int n = 1; n <= 7; n++) {
        goal.number = 50 + n;
        BotPushGoal(gs, &goal);
    }
    pcfix::prints.clear();
    EXPECT_EQ(chooseLTG(gs), 0);
    EXPECT_EQ(pcfix::prints.joined("|"), "goal heap overflow\n");
    // If the avoid time were set although the push failed, the bot would pass over the armor for
    // 25 seconds without ever having gone for it.
    EXPECT_FLOAT_EQ(BotAvoidGoalTime(gs, armor), 0);
    EXPECT_EQ(top(gs), 57);
    float origin[3] = {0, 0, 0};
    // The travel time of 100 is well within 500 and there is no long-term goal to compare with, so
    // the full stack is what stops this choice too.
    EXPECT_EQ(BotChooseNBGItem(gs, origin, inventory, 0, nullptr, 500), 0);
    EXPECT_FLOAT_EQ(BotAvoidGoalTime(gs, armor), 0);
}

TEST_F(Goals, NearbyChoiceWithinTheMaximumAndOnTheWay) {
    const int gs = state();
    float origin[3] = {0, 0, 0};
    const int armor = item(ARMOR, 2)->number;
    script.travel = {{{1, 2}, 100}, {{1, 9}, 300}, {{2, 9}, 400}};
    // The travel time has to be below the maximum: 100 against 100 is refused, while 100 against
    // 100.5 passes.
    EXPECT_EQ(BotChooseNBGItem(gs, origin, inventory, 0, nullptr, 100), 0);  // equal to the maximum
    EXPECT_EQ(BotChooseNBGItem(gs, origin, inventory, 0, nullptr, 100.5f), 1);
    EXPECT_EQ(top(gs), armor);
    // Besides the stack, this clears the armor's avoid time; otherwise the armor could not be
    // chosen again below at the same clock time.
    BotResetGoalState(gs);
    bot_goal_s ltg = {};
    ltg.areanum = 9;
    // From the armor the long-term goal is farther (400) than from the bot (300).
    EXPECT_EQ(BotChooseNBGItem(gs, origin, inventory, 0, &ltg, 200), 0);
    // An equal distance is enough: 300 from the armor against 300 from the bot.
    script.travel[{2, 9}] = 300;
    EXPECT_EQ(BotChooseNBGItem(gs, origin, inventory, 0, &ltg, 200), 1);
    // A dropped item is never rejected for its way on.
    BotResetGoalState(gs);
    // This rules the armor out again, so the dropped health is the only item left to choose.
    script.travel[{2, 9}] = 400;
    item(HEALTH, 2, 9, 0, 130);
    EXPECT_EQ(BotChooseNBGItem(gs, origin, inventory, 0, &ltg, 200), 1);
    EXPECT_EQ(top(gs), 109);
}

// The point tested is the player's origin, so the player's box counts in reverse: its upper part
// extends the goal box downwards and its lower part upwards. The bounds themselves still touch.
TEST_F(Goals, TouchingIsTheGoalBoxGrownByThePlayerBox) {
    bot_goal_s goal = {};
    VectorSet(goal.origin, 100, 200, 300);
    VectorSet(goal.mins, -8, -8, -8);
    VectorSet(goal.maxs, 8, 8, 8);
    // Bounds on x: 100 - 8 - 15 = 77 to 100 + 8 + 15 = 123; on z: 300 - 8 - 32 = 260 to 300 + 8 + 24 = 332.
    struct {
        float p[3];
        int want;
    } cases[] = {{{77, 200, 300}, 1},   {{123, 200, 300}, 1}, {{76.9f, 200, 300}, 0}, {{123.1f, 200, 300}, 0},
                 {{100, 200, 260}, 1},  {{100, 200, 332}, 1}, {{100, 200, 259.9f}, 0}, {{100, 200, 332.1f}, 0},
                 {{100, 176.9f, 300}, 0}};
    for (auto &c : cases) EXPECT_EQ(BotTouchingGoal(c.p, &goal), c.want) << c.p[0] << " " << c.p[1] << " " << c.p[2];
}

// The function reports an item whose place can be seen although its entity has not been updated
// lately.
TEST_F(Goals, AnItemInViewWhoseEntityIsStale) {
    float eye[3] = {0, 0, 0}, angles[3] = {0, 0, 0};
    bot_goal_s goal = {};
    goal.entitynum = 4;
    aas_entityinfo_s info = {};
    info.ltime = 99.5f;  // exactly half a second old: not stale
    script.entities[4] = info;
    EXPECT_EQ(BotItemGoalInVisButNotVisible(1, eye, angles, &goal), 0);  // not an item goal
    // The missing item flag is noticed before any trace is made.
    EXPECT_EQ(script.traces, 0);
    goal.flags = GOALFLAG_ITEM;
    EXPECT_EQ(BotItemGoalInVisButNotVisible(1, eye, angles, &goal), 0);
    // Now 100 - 99.4 = 0.6 seconds old, which is past the half second.
    script.entities[4].ltime = 99.4f;
    EXPECT_EQ(BotItemGoalInVisButNotVisible(1, eye, angles, &goal), 1);
    script.traceFraction = 0.5f;
    EXPECT_EQ(BotItemGoalInVisButNotVisible(1, eye, angles, &goal), 0);  // blocked
    script.traceFraction = 1;
    // The view is clear again and the unscripted entity 0 would look old, so the 0 follows from
    // the entity number.
    goal.entitynum = 0;
    EXPECT_EQ(BotItemGoalInVisButNotVisible(1, eye, angles, &goal), 0);
}

TEST_F(Goals, LevelItemGoalsByNameAndGoalNames) {
    const int first = item(ARMOR, 2)->number;
    item(ARMOR, 3, 1, ITEMFLAG_NOTBOT);
    // Its goal area of 0 would keep it out of the long-term choice, but the search by name returns
    // it all the same.
    const int dropped = item(ARMOR, 0, 5, 0, 130)->number;
    item(HEALTH, 4);
    bot_goal_s goal = {};
    // A marker value that shows whether the search writes this field.
    goal.iteminfo = 42;
    // Newest first; names ignore case; the not-bot item is passed over.
    EXPECT_EQ(BotGetLevelItemGoal(-1, (char *)"ARMOR", &goal), dropped);
    EXPECT_EQ(goal.flags, GOALFLAG_ITEM | GOALFLAG_DROPPED);
    EXPECT_EQ(goal.areanum, 0);
    EXPECT_EQ(goal.entitynum, 5);
    EXPECT_EQ(goal.iteminfo, 42);  // left as it was
    // Passing the number found last continues the search behind that item, so a caller can walk
    // through all items of a name until it gets -1.
    EXPECT_EQ(BotGetLevelItemGoal(dropped, (char *)"armor", &goal), first);
    EXPECT_EQ(goal.flags, GOALFLAG_ITEM);
    EXPECT_FLOAT_EQ(goal.maxs[2], 15);
    EXPECT_EQ(BotGetLevelItemGoal(first, (char *)"armor", &goal), -1);
    EXPECT_EQ(BotGetLevelItemGoal(77, (char *)"armor", &goal), -1);  // no such start
    // Seven characters and the terminator fill the array, so any byte written would show.
    char name[8] = "xxxxxxx";
    BotGoalName(first, name, 0);
    EXPECT_STREQ(name, "xxxxxxx");  // size 0: nothing written
    // A size of 4 leaves room for three characters and the terminator.
    BotGoalName(first, name, 4);
    EXPECT_STREQ(name, "Arm");
    BotGoalName(1234, name, sizeof(name));
    // With a configuration loaded, an unknown number gives an empty name.
    EXPECT_STREQ(name, "");
}

TEST_F(Goals, GameTypeFilter) {
    // Types 0 and 4 look at the not-free flag, 5 at the not-single flag and 6 at the not-team
    // flag. The not-bot flag plays no part in this filter; the item choice checks it separately.
    struct {
        int gametype, flags, allowed;
    } cases[] = {{0, ITEMFLAG_NOTFREE, 0},  {4, ITEMFLAG_NOTFREE, 0},  {4, ITEMFLAG_NOTSINGLE, 1},
                 {5, ITEMFLAG_NOTSINGLE, 0}, {5, ITEMFLAG_NOTFREE, 1},  {5, ITEMFLAG_NOTTEAM, 1},
                 {6, ITEMFLAG_NOTTEAM, 0},   {6, ITEMFLAG_NOTSINGLE, 1}, {0, ITEMFLAG_NOTBOT, 1}};
    for (const auto &c : cases) {
        GoalItems().gametype = c.gametype;
        levelitem_s li = {};
        li.flags = c.flags;
        EXPECT_EQ(ItemAllowedInGameType(&li), c.allowed) << c.gametype << " " << c.flags;
    }
    // Read once at set-up from the library variable.
    BotShutdownGoalAI();
    LibVarSet("g_gametype", "6.7");
    // The value 6.7 is cut to 6, not rounded to 7.
    ASSERT_EQ(BotSetupGoalAI(), 0);
    EXPECT_EQ(GoalItems().gametype, 6);
}

TEST_F(Goals, ItemWeightsLoadReplaceAndFuzzyLogic) {
    const int a = BotAllocGoalState(0), b = BotAllocGoalState(1), c = BotAllocGoalState(2);
    EXPECT_EQ(BotLoadItemWeights(a, (char *)"weights/missing.wt"), BOTLIBERR_CANNOTLOADITEMWEIGHTS);
    EXPECT_TRUE(pcfix::prints.contains("couldn't load weights\n"));
    LibVarSet("bot_reloadcharacters", "1");  // each state its own copy
    for (int gs : {a, b, c}) EXPECT_EQ(BotLoadItemWeights(gs, (char *)"weights/items.wt"), 0);
    EXPECT_EQ(BotLoadItemWeights(a, (char *)"weights/items.wt"), 0);  // replaced, the old ones freed
    pcfix::prints.clear();
    // The call checks all three handles before it touches any weights.
    BotInterbreedGoalFuzzyLogic(a, b, 40);  // one bad handle: nothing done
    EXPECT_EQ(pcfix::prints.joined("|"), "goal state handle 40 out of range\n");
    BotInterbreedGoalFuzzyLogic(a, b, c);
    // From here to the end nothing is compared; the test holds that the calls run through,
    // including the one where a state has no weights.
    BotMutateGoalFuzzyLogic(c, 1);
    BotSaveGoalFuzzyLogic(c, (char *)"out.wt");
    BotFreeItemWeights(b);
    BotInterbreedGoalFuzzyLogic(a, b, c);  // b has none: nothing done
    BotFreeGoalState(a);                   // frees its weights with it
}

TEST_F(Goals, ItemConfigErrors) {
    // SetUp has already loaded a good configuration, so it is released before the bad ones are
    // tried.
    BotShutdownGoalAI();
    // Each case has the file's text, the limit on item descriptions and part of the expected
    // message. With a limit of 2 the third iteminfo fails, and with 0 the first one does.
    struct {
        const char *text;
        const char *max;
        const char *print;
    } cases[] = {
        {"iteminfo \"a\" { name \"x\" }\nthing \"b\" { }\n", "256", "unknown definition thing"},
        {"iteminfo \"a\" { }\niteminfo \"b\" { }\niteminfo \"c\" { }\n", "2", "more than 2 item info defined"},
        {"iteminfo \"a\" { }\n", "0", "more than 0 item info defined"},
        {"iteminfo a { }\n", "256", "expected a string, found a"},
        {"iteminfo \"a\" { colour 1 }\n", "256", "unknown structure field colour"},
    };
    for (const auto &c : cases) {
        pcfix::prints.clear();
        pcfix::files["botfiles/items.c"] = c.text;
        LibVarSet("max_iteminfo", c.max);
        EXPECT_EQ(BotSetupGoalAI(), BOTLIBERR_CANNOTLOADITEMCONFIG) << c.text;
        EXPECT_TRUE(pcfix::prints.contains(c.print)) << c.text << pcfix::prints.joined("|");
        ASSERT_FALSE(pcfix::prints.empty());
        // The specific message comes first, and this general one closes each failed set-up.
        EXPECT_EQ(pcfix::prints.back().text, "couldn't load item config\n");
        EXPECT_EQ(pcfix::prints.back().level, BOTPRINT_FATAL);
    }
    LibVarSet("max_iteminfo", "256");
    pcfix::prints.clear();
    pcfix::files["botfiles/items.c"] = "// nothing\n";
    // A file without any definitions is accepted with a message, unlike a missing file, which
    // makes set-up fail below.
    EXPECT_EQ(BotSetupGoalAI(), 0);
    EXPECT_EQ(pcfix::prints.joined("|"), "no item info loaded\n|loaded items.c\n");
    pcfix::prints.clear();
    pcfix::files.erase("botfiles/items.c");
    EXPECT_EQ(BotSetupGoalAI(), BOTLIBERR_CANNOTLOADITEMCONFIG);
    EXPECT_EQ(pcfix::prints.joined("|"), "counldn't load items.c\n|couldn't load item config\n");
    // Without a configuration nothing is chosen or named.
    const int gs = BotAllocGoalState(0);
    // The weights file is still there; the load fails because there is no item configuration to
    // match it with.
    EXPECT_EQ(BotLoadItemWeights(gs, (char *)"weights/items.wt"), BOTLIBERR_CANNOTLOADITEMWEIGHTS);
    EXPECT_EQ(chooseLTG(gs), 0);
    bot_goal_s goal = {};
    EXPECT_EQ(BotGetLevelItemGoal(-1, (char *)"Armor", &goal), -1);
    char name[4] = "xyz";
    BotGoalName(1, name, sizeof(name));
    // Without a configuration the name is left untouched, whereas an unknown number in a loaded
    // one empties it.
    EXPECT_STREQ(name, "xyz");
}

TEST_F(Goals, DumpsOfTheStackAndTheAvoidGoalsGoToTheLog) {
    char path[] = "/tmp/corvane-goals-log-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the unique path is needed, because the log opens the file by name itself.
    close(fd);
    LibVarSet("log", "1");
    Log_Open(path);
    const int gs = BotAllocGoalState(0);
    const int armor = item(ARMOR, 2)->number;
    bot_goal_s goal = {};
    goal.number = armor;
    BotPushGoal(gs, &goal);
    goal.number = 55;  // no level item: no name
    // The armor and six of these fill the stack. The seventh push of the loop is the eighth in
    // all, and its overflow writes the stack to the log.
    for (int n = 0; n < 7; n++) BotPushGoal(gs, &goal);  // the last one overflows and dumps
    BotSetAvoidGoalTime(gs, armor, 2.5f);
    BotDumpAvoidGoals(gs);
    // The log is closed before the file is read, so that all of its text has been written out.
    Log_Close();
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    remove(path);
    // The entries follow each other without line breaks. Places 2 to 7 hold number 55, which
    // matches no level item, so nothing follows their colons.
    EXPECT_EQ(text.str(), "1: Armor2: 3: 4: 5: 6: 7: avoid goal Armor, number 1 for 2.500000 seconds");
}
