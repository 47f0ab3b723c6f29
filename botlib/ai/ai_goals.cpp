// Goal states: each bot's goal stack, avoid goals and fuzzy item weights; the
// choice of long-term and nearby item goals by weight over travel time; and
// the goal queries (touching, visibility, level items by name, map locations
// and camp spots).
#include "botlib/ai/ai_goals.h"
#include "botlib/ai/ai_items.h"

#include <cstring>

#define MAX_GOALSTATES 32
#define MAX_GOALSTACK 8  // entry 0 is never used
#define MAX_AVOIDGOALS 256
#define DROPPED_AVOID_TIME 10.0f     // seconds a chosen dropped item is avoided
#define TRAVELTIME_SCALE 0.01        // weight per travel time unit
#define AVOID_LOOKAHEAD 0.009        // avoid time per travel time unit still to go
#define NO_LTG_TRAVELTIME 99999      // the long-term travel time without a long-term goal
#define ITEM_UPDATE_AGE 0.5          // seconds without an update after which an item in view is gone
#define GOAL_NAME_SIZE 32            // the goal names of the dumps

struct bot_goalstate_s {
    weightconfig_s *itemweights;
    int *itemweightindex;  // per item description: its weight number, -1 when none
    int client;
    int lastroutedarea;  // last area with reachabilities the bot was found in
    bot_goal_s goalstack[MAX_GOALSTACK];
    int goalstacktop;  // 0 when empty
    int avoidgoals[MAX_AVOIDGOALS];
    float avoidgoaltimes[MAX_AVOIDGOALS];  // a slot whose time has passed is free
};

static bot_goalstate_s *botgoalstates[MAX_GOALSTATES + 1];

static bot_goalstate_s *BotGoalStateFromHandle(int handle) {
    if (handle <= 0 || handle > MAX_GOALSTATES) {
        BotImport().Print(BOTPRINT_FATAL, "goal state handle %d out of range\n", handle);
        return nullptr;
    }
    if (!botgoalstates[handle]) {
        BotImport().Print(BOTPRINT_FATAL, "invalid goal state %d\n", handle);
        return nullptr;
    }
    return botgoalstates[handle];
}

static levelitem_s *LevelItemWithNumber(int number) {
    levelitem_s *li = GoalItems().levelitems;
    while (li && li->number != number) li = li->next;
    return li;
}

// An item's own avoid time: its respawn time, at least 10 s; 30 s when it has none.
static float RespawnAvoidTime(const iteminfo_s *ii) {
    if (ii->respawntime == 0) return 30;
    return ii->respawntime < 10 ? 10 : ii->respawntime;
}

void BotGoalName(int number, char *name, int size) {
    if (size < 1 || !GoalItems().itemconfig) return;
    const levelitem_s *li = LevelItemWithNumber(number);
    K_strncpyz(name, li ? GoalItems().itemconfig->iteminfo[li->iteminfo].name : "", size);
}

// ---- avoid goals -------------------------------------------------------------

static void BotAddToAvoidGoals(bot_goalstate_s *gs, int number, float avoidtime) {
    const float now = GoalItems().aas.Time();
    for (int i = 0; i < MAX_AVOIDGOALS; i++) {
        if (gs->avoidgoals[i] == number) {
            gs->avoidgoaltimes[i] = now + avoidtime;
            return;
        }
    }
    for (int i = 0; i < MAX_AVOIDGOALS; i++) {
        if (gs->avoidgoaltimes[i] < now) {
            gs->avoidgoals[i] = number;
            gs->avoidgoaltimes[i] = now + avoidtime;
            return;
        }
    }
}

void BotResetAvoidGoals(int goalstate) {
    bot_goalstate_s *gs = BotGoalStateFromHandle(goalstate);
    if (!gs) return;
    memset(gs->avoidgoals, 0, sizeof(gs->avoidgoals));
    memset(gs->avoidgoaltimes, 0, sizeof(gs->avoidgoaltimes));
}

void BotDumpAvoidGoals(int goalstate) {
    bot_goalstate_s *gs = BotGoalStateFromHandle(goalstate);
    if (!gs) return;
    const float now = GoalItems().aas.Time();
    for (int i = 0; i < MAX_AVOIDGOALS; i++) {
        if (gs->avoidgoaltimes[i] < now) continue;
        char name[GOAL_NAME_SIZE] = "";
        BotGoalName(gs->avoidgoals[i], name, sizeof(name));
        Log_Write("avoid goal %s, number %d for %f seconds", name, gs->avoidgoals[i], gs->avoidgoaltimes[i] - now);
    }
}

void BotRemoveFromAvoidGoals(int goalstate, int number) {
    bot_goalstate_s *gs = BotGoalStateFromHandle(goalstate);
    if (!gs) return;
    const float now = GoalItems().aas.Time();
    for (int i = 0; i < MAX_AVOIDGOALS; i++) {
        if (gs->avoidgoals[i] == number && gs->avoidgoaltimes[i] >= now) {
            gs->avoidgoaltimes[i] = 0;
            return;
        }
    }
}

float BotAvoidGoalTime(int goalstate, int number) {
    bot_goalstate_s *gs = BotGoalStateFromHandle(goalstate);
    if (!gs) return 0;
    const float now = GoalItems().aas.Time();
    for (int i = 0; i < MAX_AVOIDGOALS; i++) {
        if (gs->avoidgoals[i] == number && gs->avoidgoaltimes[i] >= now) return gs->avoidgoaltimes[i] - now;
    }
    return 0;
}

void BotSetAvoidGoalTime(int goalstate, int number, float avoidtime) {
    bot_goalstate_s *gs = BotGoalStateFromHandle(goalstate);
    if (!gs) return;
    if (avoidtime < 0) {
        if (!GoalItems().itemconfig) return;
        const levelitem_s *li = LevelItemWithNumber(number);
        if (!li) return;
        avoidtime = RespawnAvoidTime(&GoalItems().itemconfig->iteminfo[li->iteminfo]);
    }
    BotAddToAvoidGoals(gs, number, avoidtime);
}

// ---- the goal stack ------------------------------------------------------------------

static void DumpGoalStack(const bot_goalstate_s *gs) {
    for (int i = 1; i <= gs->goalstacktop; i++) {
        char name[GOAL_NAME_SIZE] = "";
        BotGoalName(gs->goalstack[i].number, name, sizeof(name));
        Log_Write("%d: %s", i, name);
    }
}

// 1 when pushed; a full stack reports the overflow, dumps itself and drops the goal.
static int PushGoal(bot_goalstate_s *gs, const bot_goal_s *goal) {
    if (gs->goalstacktop >= MAX_GOALSTACK - 1) {
        BotImport().Print(BOTPRINT_ERROR, "goal heap overflow\n");
        DumpGoalStack(gs);
        return 0;
    }
    gs->goalstacktop++;
    memcpy(&gs->goalstack[gs->goalstacktop], goal, sizeof(bot_goal_s));
    return 1;
}

void BotPushGoal(int goalstate, bot_goal_s *goal) {
    bot_goalstate_s *gs = BotGoalStateFromHandle(goalstate);
    if (gs) PushGoal(gs, goal);
}

void BotPopGoal(int goalstate) {
    bot_goalstate_s *gs = BotGoalStateFromHandle(goalstate);
    if (gs && gs->goalstacktop > 0) gs->goalstacktop--;
}

void BotEmptyGoalStack(int goalstate) {
    bot_goalstate_s *gs = BotGoalStateFromHandle(goalstate);
    if (gs) gs->goalstacktop = 0;
}

void BotDumpGoalStack(int goalstate) {
    bot_goalstate_s *gs = BotGoalStateFromHandle(goalstate);
    if (gs) DumpGoalStack(gs);
}

int BotGetTopGoal(int goalstate, bot_goal_s *goal) {
    bot_goalstate_s *gs = BotGoalStateFromHandle(goalstate);
    if (!gs || !gs->goalstacktop) return 0;
    memcpy(goal, &gs->goalstack[gs->goalstacktop], sizeof(bot_goal_s));
    return 1;
}

int BotGetSecondGoal(int goalstate, bot_goal_s *goal) {
    bot_goalstate_s *gs = BotGoalStateFromHandle(goalstate);
    if (!gs || gs->goalstacktop <= 1) return 0;
    memcpy(goal, &gs->goalstack[gs->goalstacktop - 1], sizeof(bot_goal_s));
    return 1;
}

void BotResetGoalState(int goalstate) {
    bot_goalstate_s *gs = BotGoalStateFromHandle(goalstate);
    if (!gs) return;
    memset(gs->goalstack, 0, sizeof(gs->goalstack));
    gs->goalstacktop = 0;
    memset(gs->avoidgoals, 0, sizeof(gs->avoidgoals));
    memset(gs->avoidgoaltimes, 0, sizeof(gs->avoidgoaltimes));
}

// ---- item goal choice ----------------------------------------------------------------

// The area the choice routes from: the bot's own when it has reachabilities
// (remembered), else the last such area; 0 when there is none.
static int ChoiceStartArea(bot_goalstate_s *gs, float *origin) {
    const int areanum = GoalItems().aas.ReachabilityArea(origin, gs->client);
    if (areanum && GoalItems().aas.AreaReachability(areanum)) gs->lastroutedarea = areanum;
    return gs->lastroutedarea;
}

// A level item the choice may take: allowed here, for bots, reachable, and
// either seen as an entity or a roam spot.
static int ItemCandidate(const levelitem_s *li) {
    if (!ItemAllowedInGameType(li) || (li->flags & ITEMFLAG_NOTBOT) || !li->goalarea) return 0;
    return li->entitynum || (li->flags & ITEMFLAG_ROAM);
}

// The undecided weight of an item for this inventory, dropped and roam
// adjustments included; 0 or less when it is not wanted.
static float ItemWeight(bot_goalstate_s *gs, const levelitem_s *li, int *inventory) {
    const int weightnum = gs->itemweightindex[GoalItems().itemconfig->iteminfo[li->iteminfo].number];
    if (weightnum < 0) return 0;
    float weight = FuzzyWeightUndecided(inventory, gs->itemweights, weightnum);
    if (li->timeout && GoalItems().droppedweight) weight += GoalItems().droppedweight->value;
    if (li->flags & ITEMFLAG_ROAM) weight *= li->weight;
    return weight;
}

// Still avoided when the bot would arrive after t travel time units.
static int AvoidedOnArrival(int goalstate, const levelitem_s *li, int t) {
    return (double)BotAvoidGoalTime(goalstate, li->number) - t * AVOID_LOOKAHEAD > 0;
}

// Pushes the goal of the chosen item and avoids the item for a while; 0 when
// the stack is full (nothing is pushed nor avoided).
static int TakeItemGoal(bot_goalstate_s *gs, const levelitem_s *li) {
    const iteminfo_s *ii = &GoalItems().itemconfig->iteminfo[li->iteminfo];
    bot_goal_s goal;
    memset(&goal, 0, sizeof(goal));
    VectorCopy(li->goalpoint, goal.origin);
    goal.areanum = li->goalarea;
    VectorCopy(ii->mins, goal.mins);
    VectorCopy(ii->maxs, goal.maxs);
    goal.entitynum = li->entitynum;
    goal.number = li->number;
    goal.iteminfo = li->iteminfo;
    goal.flags = GOALFLAG_ITEM;
    if (li->timeout) goal.flags |= GOALFLAG_DROPPED;
    if (li->flags & ITEMFLAG_ROAM) goal.flags |= GOALFLAG_ROAM;
    if (!PushGoal(gs, &goal)) return 0;
    BotAddToAvoidGoals(gs, li->number, li->timeout ? DROPPED_AVOID_TIME : RespawnAvoidTime(ii));
    return 1;
}

// Both choices. Without a long-term goal (ltg null) every item within maxtime
// counts; with one, only items from which that goal is no farther than from
// the bot (dropped items always count).
static int ChooseItem(int goalstate, float *origin, int *inventory, int travelflags, bool nearby, bot_goal_s *ltg,
                      float maxtime) {
    bot_goalstate_s *gs = BotGoalStateFromHandle(goalstate);
    if (!gs || !gs->itemweights) return 0;
    const int areanum = ChoiceStartArea(gs, origin);
    if (!areanum) return 0;
    int ltg_time = NO_LTG_TRAVELTIME;
    if (nearby && ltg) ltg_time = GoalItems().aas.AreaTravelTimeToGoalArea(areanum, origin, ltg->areanum, travelflags);
    if (!GoalItems().itemconfig || !GoalItems().levelitems || !gs->itemweightindex) return 0;
    float bestweight = 0;
    const levelitem_s *best = nullptr;
    for (const levelitem_s *li = GoalItems().levelitems; li; li = li->next) {
        if (!ItemCandidate(li)) continue;
        const float weight = ItemWeight(gs, li, inventory);
        if (weight <= 0) continue;
        const int t = GoalItems().aas.AreaTravelTimeToGoalArea(areanum, origin, li->goalarea, travelflags);
        if (t <= 0) continue;
        if (nearby && !(maxtime > t)) continue;
        if (AvoidedOnArrival(goalstate, li, t)) continue;
        const float value = (float)((double)weight / (t * TRAVELTIME_SCALE));
        if (!(value > bestweight)) continue;
        if (nearby && ltg && !li->timeout) {
            vec3_t point;
            VectorCopy(li->goalpoint, point);
            if (GoalItems().aas.AreaTravelTimeToGoalArea(li->goalarea, point, ltg->areanum, travelflags) > ltg_time)
                continue;
        }
        bestweight = value;
        best = li;
    }
    if (!best) return 0;
    return TakeItemGoal(gs, best);
}

int BotChooseLTGItem(int goalstate, float *origin, int *inventory, int travelflags) {
    return ChooseItem(goalstate, origin, inventory, travelflags, false, nullptr, 0);
}

int BotChooseNBGItem(int goalstate, float *origin, int *inventory, int travelflags, bot_goal_s *ltg,
                     float maxtime) {
    return ChooseItem(goalstate, origin, inventory, travelflags, true, ltg, maxtime);
}

// ---- goal queries ------------------------------------------------------------------------

int BotTouchingGoal(float *origin, bot_goal_s *goal) {
    vec3_t boxmins, boxmaxs;
    GoalItems().aas.PresenceTypeBoundingBox(PRESENCE_NORMAL, boxmins, boxmaxs);
    for (int i = 0; i < 3; i++) {
        const float lo = goal->origin[i] + goal->mins[i] - boxmaxs[i];
        const float hi = goal->origin[i] + goal->maxs[i] - boxmins[i];
        if (origin[i] < lo || origin[i] > hi) return 0;
    }
    return 1;
}

int BotItemGoalInVisButNotVisible(int viewer, float *eye, float *, bot_goal_s *goal) {
    if (!(goal->flags & GOALFLAG_ITEM)) return 0;
    vec3_t middle, nobox = {0, 0, 0};
    for (int i = 0; i < 3; i++) middle[i] = goal->origin[i] + (goal->mins[i] + goal->maxs[i]) / 2;
    const bsp_trace_s trace = GoalItems().aas.Trace(eye, nobox, nobox, middle, viewer, CONTENTFLAG_SOLID);
    if (trace.fraction < 1 || goal->entitynum <= 0) return 0;
    aas_entityinfo_s info;
    GoalItems().aas.EntityInfo(goal->entitynum, &info);
    return info.ltime < (double)GoalItems().aas.Time() - ITEM_UPDATE_AGE;
}

int BotGetLevelItemGoal(int index, char *name, bot_goal_s *goal) {
    if (!GoalItems().itemconfig) return -1;
    levelitem_s *li = GoalItems().levelitems;
    if (index >= 0) {
        li = LevelItemWithNumber(index);
        if (!li) return -1;
        li = li->next;
    }
    for (; li; li = li->next) {
        if (!ItemAllowedInGameType(li) || (li->flags & ITEMFLAG_NOTBOT)) continue;
        const iteminfo_s *ii = &GoalItems().itemconfig->iteminfo[li->iteminfo];
        if (K_stricmp(name, ii->name)) continue;
        goal->areanum = li->goalarea;
        VectorCopy(li->goalpoint, goal->origin);
        goal->entitynum = li->entitynum;
        VectorCopy(ii->mins, goal->mins);
        VectorCopy(ii->maxs, goal->maxs);
        goal->number = li->number;
        goal->flags = GOALFLAG_ITEM;
        if (li->timeout) goal->flags |= GOALFLAG_DROPPED;
        return li->number;
    }
    return -1;
}

// A map location or camp spot goal: the spot with an 8-unit box.
static void SpotGoal(const vec3_t origin, int areanum, bot_goal_s *goal) {
    goal->areanum = areanum;
    VectorCopy(origin, goal->origin);
    goal->entitynum = 0;
    VectorSet(goal->mins, -8, -8, -8);
    VectorSet(goal->maxs, 8, 8, 8);
}

int BotGetMapLocationGoal(char *name, bot_goal_s *goal) {
    for (const maplocation_s *ml = GoalItems().maplocations; ml; ml = ml->next) {
        if (!K_stricmp(ml->name, name)) {
            SpotGoal(ml->origin, ml->areanum, goal);
            return 1;
        }
    }
    return 0;
}

int BotGetNextCampSpotGoal(int num, bot_goal_s *goal) {
    if (num < 0) num = 0;
    int i = num;
    for (const campspot_s *cs = GoalItems().campspots; cs; cs = cs->next) {
        if (--i < 0) {
            SpotGoal(cs->origin, cs->areanum, goal);
            return num + 1;
        }
    }
    return 0;
}

// ---- item weights and fuzzy logic -----------------------------------------------------

static void FreeItemWeights(bot_goalstate_s *gs) {
    if (gs->itemweights) FreeWeightConfig(gs->itemweights);
    if (gs->itemweightindex) FreeMemory(gs->itemweightindex);
    gs->itemweights = nullptr;
    gs->itemweightindex = nullptr;
}

int BotLoadItemWeights(int goalstate, char *filename) {
    bot_goalstate_s *gs = BotGoalStateFromHandle(goalstate);
    if (!gs) return BOTLIBERR_CANNOTLOADITEMWEIGHTS;
    FreeItemWeights(gs);
    gs->itemweights = ReadWeightConfig(filename);
    if (!gs->itemweights) {
        BotImport().Print(BOTPRINT_FATAL, "couldn't load weights\n");
        return BOTLIBERR_CANNOTLOADITEMWEIGHTS;
    }
    if (!GoalItems().itemconfig) return BOTLIBERR_CANNOTLOADITEMWEIGHTS;
    gs->itemweightindex = ItemWeightIndex(gs->itemweights, GoalItems().itemconfig);
    return BOTLIBERR_NOERROR;
}

void BotFreeItemWeights(int goalstate) {
    bot_goalstate_s *gs = BotGoalStateFromHandle(goalstate);
    if (gs) FreeItemWeights(gs);
}

void BotInterbreedGoalFuzzyLogic(int parent1, int parent2, int child) {
    bot_goalstate_s *p1 = BotGoalStateFromHandle(parent1);
    bot_goalstate_s *p2 = BotGoalStateFromHandle(parent2);
    bot_goalstate_s *c = BotGoalStateFromHandle(child);
    if (!p1 || !p2 || !c || !p1->itemweights || !p2->itemweights || !c->itemweights) return;
    InterbreedWeightConfigs(p1->itemweights, p2->itemweights, c->itemweights);
}

// Weights are never written back.
void BotSaveGoalFuzzyLogic(int, char *) {}

void BotMutateGoalFuzzyLogic(int goalstate, float) {
    bot_goalstate_s *gs = BotGoalStateFromHandle(goalstate);
    if (gs && gs->itemweights) EvolveWeightConfig(gs->itemweights);
}

// ---- allocation ----------------------------------------------------------------------------

int BotAllocGoalState(int client) {
    for (int i = 1; i <= MAX_GOALSTATES; i++) {
        if (botgoalstates[i]) continue;
        botgoalstates[i] = (bot_goalstate_s *)GetClearedMemory(sizeof(bot_goalstate_s));
        if (!botgoalstates[i]) return 0;
        botgoalstates[i]->client = client;
        return i;
    }
    return 0;
}

void BotFreeGoalState(int handle) {
    if (handle <= 0 || handle > MAX_GOALSTATES) {
        BotImport().Print(BOTPRINT_FATAL, "goal state handle %d out of range\n", handle);
        return;
    }
    if (!botgoalstates[handle]) {
        BotImport().Print(BOTPRINT_FATAL, "invalid goal state handle %d\n", handle);
        return;
    }
    FreeItemWeights(botgoalstates[handle]);
    FreeMemory(botgoalstates[handle]);
    botgoalstates[handle] = nullptr;
}

static void BotFreeAllGoalStates(void) {
    for (int i = 1; i <= MAX_GOALSTATES; i++) {
        if (botgoalstates[i]) BotFreeGoalState(i);
    }
}

// ---- set-up and shutdown ----------------------------------------------------------

int BotSetupGoalAI(void) {
    GoalItems().gametype = (int)LibVarValue("g_gametype", "0");
    const char *filename = LibVarString("itemconfig", "items.c");
    GoalItems().itemconfig = LoadItemConfig(filename);
    if (!GoalItems().itemconfig) {
        BotImport().Print(BOTPRINT_FATAL, "couldn't load item config\n");
        return BOTLIBERR_CANNOTLOADITEMCONFIG;
    }
    GoalItems().droppedweight = LibVar("droppedweight", "1000");
    return BOTLIBERR_NOERROR;
}

void BotShutdownGoalAI(void) {
    GoalItems().itemconfig = nullptr;  // a hunk block: it goes with the hunk
    FreeLevelItemHeap();
    BotFreeInfoEntities();
    BotFreeAllGoalStates();
    GoalItems().droppedweight = nullptr;
}
