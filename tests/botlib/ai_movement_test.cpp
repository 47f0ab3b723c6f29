// Bot movement over generated worlds with stored reachabilities: move
// states, the choice of reachabilities, the movement frame, the travel
// handlers (actions read back through EA_GetInput) and the brush model
// kinds.
#include "tests/botlib/aas_fixture.h"

#include "botlib/ai/ai_movement.h"
#include "botlib/ai/ea_input.h"

#include <cmath>
#include <string>
#include <vector>

using bottest::AreaWorld;

namespace {

// RecordCommand is handed over as a plain function pointer, so it cannot reach a fixture object
// and the commands are kept at file level. The list therefore outlives each test and has to be
// emptied in customise().
std::vector<std::string> commands;
void RecordCommand(int, char *command) { commands.push_back(command); }

// The world trace, with the one test entity's box hit when nearer.
int TraceWithEntity(bsp_trace_s *bt, vec3_t start, vec3_t mins, vec3_t maxs, vec3_t end, int passent, int mask) {
    // The world is traced first and its result stands unless the entity is hit strictly nearer, so
    // on equal fractions the world wins. A trace that begins inside the entity's box is ignored,
    // which lets a bot overlapping it move on.
    bottest::WorldTrace(bt, start, mins, maxs, end, passent, mask);
    const bottest::TestEntity &e = bottest::Entity();
    // A negative number switches the entity off; the plat test uses -1 for that. The entity passed
    // as passent is skipped so that it never blocks its own trace.
    if (e.number >= 0 && e.number != passent) {
        bsp_trace_s et;
        memset(&et, 0, sizeof(et));
        bottest::EntityTrace(&et, start, mins, maxs, end, e.number, mask);
        if (et.fraction < bt->fraction && !et.startsolid) *bt = et;
    }
    return bt->ent;
}

// Travel types outside these three, such as elevators, have to be added by the test that wants
// them chosen as part of a route.
const int kFlags = TRAVELFLAG_WALK | TRAVELFLAG_AIR | TRAVELFLAG_JUMP;
const float kFloor = 24.5f;  // a standing origin over a floor at 0

// Four rooms in a row along x, A to D, each 256 long, joined by narrow boxes.
aasw::Desc Rooms() {
    aasw::Desc desc;
    // Rooms and joints alternate in the list: room i is box 2 * i and the joint after it is box 2
    // * i + 1. Tests that change a box by index, such as boxes[2] for room B, rely on this order.
    for (int i = 0; i < 4; i++) {
        aasw::Box room;
        room.mins = {i * 320.0f, 0, 0};
        room.maxs = {i * 320.0f + 256, 256, 128};
        desc.boxes.push_back(room);
        // The last room has no joint behind it, so the row is seven boxes long and ends at x =
        // 1216.
        if (i == 3) break;
        aasw::Box joint;
        joint.mins = {i * 320.0f + 256, 96, 0};
        joint.maxs = {i * 320.0f + 320, 160, 128};
        desc.boxes.push_back(joint);
    }
    return desc;
}
// Room centres lie at x = 128, 448, 768 and 1088, and the joints' middles at 288, 608 and 928. The
// numbers expected in the tests below are worked out from these.
aasw::Vec3 RoomPoint(int i) { return {i * 320.0f + 128, 128, kFloor}; }
aasw::Vec3 JointPoint(int i) { return {i * 320.0f + 288, 128, kFloor}; }

// Walks both ways between neighbouring rooms; the reachabilities out of
// room A come first, in the order given.
void LinkRooms(aasw::Desc &desc) {
    for (int i = 0; i < 3; i++) {
        desc.reachabilities.push_back({JointPoint(i), RoomPoint(i + 1), TRAVEL_WALK, 0, 0, 10});
        desc.reachabilities.push_back({JointPoint(i), RoomPoint(i), TRAVEL_WALK, 0, 0, 10});
        // For room A this walk is left out, because the tests supply their own ways out of it.
        // Rooms B and C each get the walk back first and the walk onward second, so a reachability
        // a test adds for B afterwards is B's third, number 2.
        if (i > 0) desc.reachabilities.push_back({RoomPoint(i), JointPoint(i), TRAVEL_WALK, 0, 0, 10});
        desc.reachabilities.push_back({RoomPoint(i + 1), JointPoint(i), TRAVEL_WALK, 0, 0, 10});
    }
}

// Loads a generated world into the library and drives movement through the exported functions or
// the internal ones. load() has to come before area(), goalAt(), state() or choose(), since these
// look things up in the loaded world or allocate from the running library.
class Movement : public AreaWorld {
protected:
    // The base class fills in the import table first; the two replacements must follow it or they
    // would be overwritten.
    void customise(botlib_import_s *import) override {
        AreaWorld::customise(import);
        import->Trace = TraceWithEntity;
        import->BotClientCommand = RecordCommand;
        commands.clear();
    }
    // A void function because the ASSERT macros return from the function they stand in. The frame
    // start sets the library's time, which the expiry and watch times in the tests are measured
    // against.
    void load(const aasw::Desc &desc, float time = 1.0f) {
        ASSERT_EQ(loadLevel("m", desc), 0) << prints();
        ASSERT_EQ(exports->BotLibStartFrame(time), 0);
        ASSERT_TRUE(AAS_Initialized()) << prints();
    }
    int area(const aasw::Vec3 &p) {
        vec3_t v = {p[0], p[1], p[2]};
        return AAS_PointAreaNum(v);
    }
    // The n-th reachability stored for an area (0 first).
    int reachOf(int areanum, int n) { return aasworld.areasettings[areanum].firstreachablearea + n; }
    // A move state for client 0 standing at a point.
    int state(const aasw::Vec3 &origin, int moveflags = MOVEFLAG_ONGROUND) {
        const int handle = exports->ai.BotAllocMoveState();
        EXPECT_GT(handle, 0);
        init(handle, origin, moveflags);
        return handle;
    }
    // Hands over one frame's view of the bot, as a game would before each move. The frame time of
    // 0.1 and the eye height of 26 enter into later expectations, such as the shortened expiry and
    // the grapple's aim. Velocity is left at zero, so a test that needs one sets it on the state
    // afterwards.
    void init(int handle, const aasw::Vec3 &origin, int moveflags = MOVEFLAG_ONGROUND,
              const aasw::Vec3 &viewangles = {0, 0, 0}) {
        bot_initmove_s init = {};
        VectorSet(init.origin, origin[0], origin[1], origin[2]);
        VectorSet(init.viewoffset, 0, 0, 26);
        init.entitynum = 0;
        init.client = 0;
        init.frameseconds = 0.1f;
        init.presencetype = PRESENCE_NORMAL;
        VectorSet(init.viewangles, viewangles[0], viewangles[1], viewangles[2]);
        init.moveflags = moveflags;
        exports->ai.BotInitMoveState(handle, &init);
    }
    // The goal's area is derived from its point, so the point must lie inside a box. All other
    // goal fields stay zero.
    bot_goal_s goalAt(const aasw::Vec3 &p) {
        bot_goal_s goal = {};
        VectorSet(goal.origin, p[0], p[1], p[2]);
        goal.areanum = area(p);
        return goal;
    }
    // Reads what the bot has asked for since the last call and then clears it. Tests also call it
    // just to drop the actions of a frame they are not interested in, so that these do not add to
    // the next one.
    bot_input_s input() {
        bot_input_s in = {};
        exports->ea.EA_GetInput(0, 0.1f, &in);
        exports->ea.EA_ResetInput(0);
        exports->ea.EA_ResetInput(0);  // no "jumped last frame" carried into the next case
        return in;
    }
    // Asks for a reachability from the middle of an area with no avoid spots. The three watch
    // values are passed by the address of this function's own copies, so whatever the callee
    // writes to them is lost and each call starts afresh.
    int choose(int areanum, int lastgoal, int last, bot_goal_s &goal, int flags = kFlags, int watched = 0,
               float watchedtime = 0, int tries = 0) {
        vec3_t origin;
        VectorCopy(aasworld.areas[areanum].center, origin);
        return BotGetReachabilityToGoal(origin, areanum, lastgoal, last, &watched, &watchedtime, &tries, &goal, flags,
                                        nullptr, 0, nullptr);
    }
};

// Builds a reachability that is not stored in the world, for calling the handlers directly. Fields
// not set here are zero; tests of platforms fill in facenum and edgenum themselves.
aas_reachability_s MakeReach(int type, const vec3_t start, const vec3_t end, int areanum = 0) {
    aas_reachability_s reach = {};
    reach.traveltype = type;
    VectorCopy(start, reach.start);
    VectorCopy(end, reach.end);
    reach.areanum = areanum;
    return reach;
}

}  // namespace

// ---- move states --------------------------------------------------------------------

TEST_F(Movement, StatesHandlesAndTheFlagsInitTakesOver) {
    load(Rooms());
    std::vector<int> handles;
    for (int i = 0; i < MAX_MOVESTATES; i++) handles.push_back(exports->ai.BotAllocMoveState());
    EXPECT_EQ(handles.front(), 1);
    EXPECT_EQ(handles.back(), 32);
    // Handles run from 1 to 32, so 0 is free to mean that none is left. Once 7 is freed it is the
    // only slot open, and the next allocation has to return it.
    EXPECT_EQ(exports->ai.BotAllocMoveState(), 0);
    exports->ai.BotFreeMoveState(7);
    EXPECT_EQ(exports->ai.BotAllocMoveState(), 7);

    bot_movestate_s *ms = BotMoveStateFromHandle(3);
    ms->moveflags = MOVEFLAG_BARRIERJUMP | MOVEFLAG_GRAPPLEACTIVE | MOVEFLAG_ONGROUND;
    // Init replaces some flags and leaves others alone. The barrier jump and active grapple
    // survive from before, on-ground is dropped because this call does not pass it, and walk and
    // teleported are taken over. Swimming is passed but not taken, so a caller cannot set it this
    // way.
    init(3, RoomPoint(0), MOVEFLAG_WALK | MOVEFLAG_SWIMMING | MOVEFLAG_TELEPORTED);
    EXPECT_EQ(ms->moveflags, MOVEFLAG_BARRIERJUMP | MOVEFLAG_GRAPPLEACTIVE | MOVEFLAG_WALK | MOVEFLAG_TELEPORTED);
    EXPECT_FLOAT_EQ(ms->origin[0], RoomPoint(0)[0]);
    EXPECT_FLOAT_EQ(ms->viewoffset[2], 26);

    float spot[3] = {1, 2, 3};
    // More spots than fit are offered: the count stops at MAX_AVOIDSPOTS and the surplus is
    // dropped. The clearing type empties the list and does not add the spot that comes with it.
    for (int i = 0; i < 40; i++) exports->ai.BotAddAvoidSpot(3, spot, 10, AVOIDSPOT_ALWAYS);
    EXPECT_EQ(ms->avoidspotcount, MAX_AVOIDSPOTS);
    exports->ai.BotAddAvoidSpot(3, spot, 10, AVOIDSPOT_CLEAR);
    EXPECT_EQ(ms->avoidspotcount, 0);
    ms->currentreach = 5;
    exports->ai.BotResetMoveState(3);
    EXPECT_EQ(ms->currentreach, 0);
    EXPECT_EQ(ms->moveflags, 0);

    // 0 and 33 lie just outside the valid range and get the range message. Handle 7 is in range
    // but freed on the way, so its next use gets the other message.
    exports->ai.BotResetMoveState(0);
    exports->ai.BotFreeMoveState(33);
    exports->ai.BotFreeMoveState(7);
    exports->ai.BotResetAvoidReach(7);
    EXPECT_NE(prints().find("4:move state handle 0 out of range\n"), std::string::npos);
    EXPECT_NE(prints().find("4:move state handle 33 out of range\n"), std::string::npos);
    EXPECT_NE(prints().find("4:invalid move state 7\n"), std::string::npos);
}

// Checks the defaults the movement code registers when the library is set up. The weapon numbers
// 5, 9 and 10 and the grapple commands turn up again in the handler tests, so a changed default
// has to be changed there too.
TEST_F(Movement, SetupCreatesTheMovementVariables) {
    load(Rooms());
    EXPECT_STREQ(LibVarGetString("sv_step"), "18");
    EXPECT_STREQ(LibVarGetString("sv_maxbarrier"), "32");
    EXPECT_STREQ(LibVarGetString("sv_gravity"), "800");
    EXPECT_STREQ(LibVarGetString("weapindex_rocketlauncher"), "5");
    EXPECT_STREQ(LibVarGetString("weapindex_krx10k"), "9");
    EXPECT_STREQ(LibVarGetString("weapindex_grapple"), "10");
    EXPECT_STREQ(LibVarGetString("entitytypemissile"), "3");
    EXPECT_STREQ(LibVarGetString("offhandgrapple"), "0");
    EXPECT_STREQ(LibVarGetString("cmd_grappleon"), "grappleon");
    EXPECT_STREQ(LibVarGetString("cmd_grappleoff"), "grappleoff");
    // The physics settings are apart from them.
    EXPECT_FLOAT_EQ(aassettings.phys_maxstep, 19);
    EXPECT_FLOAT_EQ(aassettings.phys_maxbarrier, 33);
    // The variable is set after loading, and BotMaxStep() returns the new value without another
    // setup.
    setVar("sv_step", "12");
    EXPECT_FLOAT_EQ(BotMaxStep(), 12);
}

// ---- choosing a reachability --------------------------------------------------------

TEST_F(Movement, LowestRoutePlusTravelTimeWinsAndTheFirstOnATie) {
    aasw::Desc desc = Rooms();
    // Out of room A: two walks into joint 0 with equal times, a dearer one, a
    // jump straight into joint 1 (nearer the goal) and a dear walk there.
    desc.reachabilities = {{RoomPoint(0), JointPoint(0), TRAVEL_WALK, 0, 0, 30},
                           {RoomPoint(0), JointPoint(0), TRAVEL_WALK, 0, 0, 20},
                           {RoomPoint(0), JointPoint(0), TRAVEL_WALK, 0, 0, 20},
                           {RoomPoint(0), JointPoint(1), TRAVEL_JUMP, 0, 0, 1},
                           {RoomPoint(0), JointPoint(1), TRAVEL_WALK, 0, 0, 2000}};
    LinkRooms(desc);
    load(desc);
    // Room A's five entries were given first, so reachOf(a, n) is the n-th entry of the list
    // above: 0 costs 30, 1 and 2 tie at 20, 3 is the jump and 4 costs 2000.
    const int a = area(RoomPoint(0));
    bot_goal_s goal = goalAt(RoomPoint(3));
    EXPECT_EQ(choose(a, 0, 0, goal), reachOf(a, 3));  // the shorter route wins
    EXPECT_EQ(choose(a, 0, 0, goal, TRAVELFLAG_WALK | TRAVELFLAG_AIR), reachOf(a, 1));  // no jumps: the tie's first
    // The watched one is passed over only beyond 4 tries while its time runs.
    EXPECT_EQ(choose(a, 0, 0, goal, kFlags, reachOf(a, 3), AAS_Time() + 1, 5), reachOf(a, 1));
    EXPECT_EQ(choose(a, 0, 0, goal, kFlags, reachOf(a, 3), AAS_Time() + 1, 4), reachOf(a, 3));
    EXPECT_EQ(choose(a, 0, 0, goal, kFlags, reachOf(a, 3), AAS_Time() - 1, 5), reachOf(a, 3));
    // No area, or a goal area that names none.
    EXPECT_EQ(choose(a, 0, 0, goal, 0), 0);
    goal.areanum = AAS_NumAreas() + 5;
    EXPECT_EQ(choose(a, 0, 0, goal), 0);
}

TEST_F(Movement, NoReturnIntoTheLastAreaWhileTheGoalStays) {
    aasw::Desc desc = Rooms();
    desc.reachabilities = {{RoomPoint(0), JointPoint(0), TRAVEL_WALK, 0, 0, 10}};
    LinkRooms(desc);
    load(desc);
    const int b = area(RoomPoint(1)), j0 = area(JointPoint(0)), j1 = area(JointPoint(1));
    bot_goal_s goal = goalAt(RoomPoint(0));
    const int back = choose(b, 0, 0, goal);
    ASSERT_NE(back, 0);
    EXPECT_EQ(aasworld.reachability[back].areanum, j0);
    // With joint 0 as the area just left and the goal unchanged, the way back is refused and only
    // joint 1 remains, although the route from there leads through room B again. This keeps a bot
    // from swinging to and fro between two areas.
    const int onward = choose(b, goal.areanum, j0, goal);
    ASSERT_NE(onward, 0);
    EXPECT_EQ(aasworld.reachability[onward].areanum, j1);
    // Adding 1 only makes the last goal's area differ from the present one. The rule against going
    // back is then lifted, because a new goal may well lie behind the bot.
    EXPECT_EQ(choose(b, goal.areanum + 1, j0, goal), back);  // another goal last frame
}

TEST_F(Movement, AvoidSpotsForbidReachabilitiesAndFlagTheResult) {
    aasw::Desc desc = Rooms();
    desc.reachabilities = {{RoomPoint(0), JointPoint(0), TRAVEL_WALK, 0, 0, 10}};
    LinkRooms(desc);
    load(desc);
    const int a = area(RoomPoint(0));
    bot_goal_s goal = goalAt(RoomPoint(3));
    vec3_t origin = {60, 128, kFloor};
    // The first spot lies on the line of the walk from x = 128 to x = 288, the second far from
    // everything. As room A has only this one way out, blocking it leaves nothing to choose, and
    // the flag tells the caller why.
    bot_avoidspot_s spots[2] = {{{200, 128, kFloor}, 20, 2}, {{2000, 0, 0}, 10, AVOIDSPOT_ALWAYS}};
    int watched = 0, tries = 0, flags = 0;
    float time = 0;
    EXPECT_EQ(BotGetReachabilityToGoal(origin, a, 0, 0, &watched, &time, &tries, &goal, kFlags, spots, 2, &flags), 0);
    EXPECT_EQ(flags, MOVERESULT_AVOIDSPOT_BLOCKED);
    aas_reachability_s reach;
    AAS_ReachabilityFromNum(reachOf(a, 0), &reach);
    EXPECT_EQ(BotAvoidSpots(origin, &reach, spots, 2), 2);  // the scan goes on past a type-2 hit
    // The distance is now 72 against a radius of 20, so neither spot is hit and the result is 0.
    spots[0].origin[1] = 200;                               // 72 off the line
    EXPECT_EQ(BotAvoidSpots(origin, &reach, spots, 2), 0);
    // Squared distance from a segment: beyond an end it is that end's.
    vec3_t p = {-3, 4, 0}, l1 = {0, 0, 0}, l2 = {10, 0, 0};
    // The nearest point of the segment is its end at the origin, giving 9 + 16 = 25; measured
    // against the endless line it would be 16. With x = 5 the foot of the perpendicular lies
    // within the segment and 16 is right.
    EXPECT_FLOAT_EQ(DistanceFromLineSquared(p, l1, l2), 25);
    p[0] = 5;
    EXPECT_FLOAT_EQ(DistanceFromLineSquared(p, l1, l2), 16);
}

TEST_F(Movement, WatchedReachabilityPassedOverAfterFourTriesAndResetGivesOneBack) {
    aasw::Desc desc = Rooms();
    desc.reachabilities = {{RoomPoint(0), JointPoint(0), TRAVEL_WALK, 0, 0, 10},
                           {RoomPoint(0), JointPoint(0), TRAVEL_WALK, 0, 0, 50}};
    LinkRooms(desc);
    load(desc);
    const int a = area(RoomPoint(0));
    const int ms = state(RoomPoint(0));
    // Both goals lie beyond joint 0, so the same reachability is best for either and the repeated
    // choices count as tries of one and the same reachability.
    bot_goal_s goals[2] = {goalAt(RoomPoint(3)), goalAt(RoomPoint(2))};
    bot_moveresult_s result;
    // A goal changing every frame makes every frame choose again.
    for (int i = 0; i < 5; i++) {
        exports->ai.BotMoveToGoal(&result, ms, &goals[i % 2], kFlags);
        EXPECT_EQ(BotMoveStateFromHandle(ms)->currentreach, reachOf(a, 0)) << i;
    }
    EXPECT_EQ(BotMoveStateFromHandle(ms)->watchedreachcount, 5);
    // The count of 5 is now above the limit of 4, and no frame start has moved the time on, so the
    // cheaper walk is passed over and the one costing 50 is taken. The goals keep alternating
    // here, since an unchanged goal would not force a new choice.
    exports->ai.BotMoveToGoal(&result, ms, &goals[1], kFlags);
    EXPECT_EQ(BotMoveStateFromHandle(ms)->currentreach, reachOf(a, 1));
    EXPECT_EQ(BotMoveStateFromHandle(ms)->watchedreach, reachOf(a, 0));  // still watched
    // Takes a single try off the watched reachability, 5 down to 4. That is no longer above the
    // limit, so the next choice returns to the cheap walk. BotResetAvoidReach() below forgets the
    // watched reachability altogether.
    exports->ai.BotResetLastAvoidReach(ms);
    EXPECT_EQ(BotMoveStateFromHandle(ms)->watchedreachcount, 4);
    exports->ai.BotMoveToGoal(&result, ms, &goals[0], kFlags);
    EXPECT_EQ(BotMoveStateFromHandle(ms)->currentreach, reachOf(a, 0));
    exports->ai.BotResetAvoidReach(ms);
    EXPECT_EQ(BotMoveStateFromHandle(ms)->watchedreach, 0);
}

// ---- the frame -------------------------------------------------------------------------

TEST_F(Movement, FrameWalksTowardsTheGoalAndTheGoalAreaClearsTheRoute) {
    aasw::Desc desc = Rooms();
    desc.reachabilities = {{RoomPoint(0), JointPoint(0), TRAVEL_WALK, 0, 0, 10}};
    LinkRooms(desc);
    load(desc);
    const int a = area(RoomPoint(0));
    const int ms = state({60, 128, kFloor});
    bot_goal_s goal = goalAt(RoomPoint(3));
    bot_moveresult_s result = {};
    exports->ai.BotMoveToGoal(&result, ms, &goal, kFlags);
    EXPECT_EQ(result.failure, 0);
    EXPECT_EQ(result.traveltype, TRAVEL_WALK);
    bot_movestate_s *s = BotMoveStateFromHandle(ms);
    EXPECT_EQ(s->currentreach, reachOf(a, 0));
    EXPECT_EQ(s->prevarea, a);
    EXPECT_EQ(s->prevgoalarea, goal.areanum);
    // A walk is given 5 seconds from the moment it is chosen.
    EXPECT_FLOAT_EQ(s->reachexpiretime, AAS_Time() + 5);
    bot_input_s in = input();
    EXPECT_FLOAT_EQ(in.speed, 400);
    EXPECT_NEAR(in.dir[0], 1, 1e-4);  // towards the reachability start at (128, 128)

    // This goal lies in the bot's own area, so no reachability is needed: the bot heads straight
    // for the goal and the stored route is cleared. Only prevgoalarea is still kept up to date.
    goal = goalAt({200, 120, kFloor});
    exports->ai.BotMoveToGoal(&result, ms, &goal, kFlags);
    EXPECT_EQ(result.traveltype, TRAVEL_WALK);
    EXPECT_EQ(s->currentreach, 0);
    EXPECT_EQ(s->prevarea, 0);
    EXPECT_EQ(s->prevgoalarea, a);
    in = input();
    EXPECT_FLOAT_EQ(in.speed, 400);  // 140 away
    EXPECT_NEAR(in.dir[1], -8 / std::sqrt(140.0f * 140 + 8 * 8), 1e-4);

    // A missing goal is reported as a failure through the result.
    exports->ai.BotMoveToGoal(&result, ms, nullptr, kFlags);
    EXPECT_EQ(result.failure, 1);
}

TEST_F(Movement, NoAreaFailsInSolidAndABlockedResultShortensTheExpiry) {
    aasw::Desc desc = Rooms();
    desc.reachabilities = {{RoomPoint(0), JointPoint(0), TRAVEL_WALK, 0, 0, 10}};
    LinkRooms(desc);
    load(desc);
    // The point lies outside all boxes, which counts as solid. The result is then a failure and
    // blocked at once, with 0 as the blocking entity.
    const int ms = state({-500, -500, -500});
    bot_goal_s goal = goalAt(RoomPoint(3));
    bot_moveresult_s result = {};
    exports->ai.BotMoveToGoal(&result, ms, &goal, kFlags);
    EXPECT_EQ(result.failure, 1);
    EXPECT_EQ(result.type, MOVERESULTTYPE_IN_SOLID);
    EXPECT_EQ(result.blocked, 1);
    EXPECT_EQ(result.blockingentity, 0);

    // An entity box right ahead on the way to the reachability start.
    bottest::TestEntity &e = bottest::Entity();
    // The box's near face stands at x = 76, 16 units ahead of the bot's origin, and its height
    // covers a standing bot. The bot starts clear of it, as TraceWithEntity ignores an entity the
    // trace begins in.
    e.number = 9;
    VectorSet(e.origin, 76, 128, kFloor);
    VectorSet(e.mins, 0, -16, -24);
    VectorSet(e.maxs, 16, 16, 32);
    init(ms, {60, 128, kFloor});
    exports->ai.BotMoveToGoal(&result, ms, &goal, kFlags);
    EXPECT_EQ(result.blocked, 1);
    EXPECT_EQ(result.blockingentity, 9);
    // One blocked frame costs ten frame times: 10 * 0.1 = 1 second off the 5 a walk gets. A bot
    // that stays stuck therefore gives up its reachability sooner.
    EXPECT_FLOAT_EQ(BotMoveStateFromHandle(ms)->reachexpiretime, AAS_Time() + 5 - 10 * 0.1f);
}

TEST_F(Movement, StandingOnAnUnclassifiedEntityIsAnObstacle) {
    aasw::Desc desc = Rooms();
    desc.reachabilities = {{RoomPoint(0), JointPoint(0), TRAVEL_WALK, 0, 0, 10}};
    LinkRooms(desc);
    load(desc);
    bottest::TestEntity &e = bottest::Entity();
    // The entity exists for traces only and is never reported through BotLibUpdateEntity, so the
    // library has no model by which to know it as a plat or other mover. Its top is at 10, hence
    // the bot's origin at 10 + 24.5. Being on an obstacle counts as blocked but not as a failure.
    e.number = 9;
    VectorSet(e.origin, 60, 128, 0);
    VectorSet(e.mins, -20, -20, 0);
    VectorSet(e.maxs, 20, 20, 10);
    const int ms = state({60, 128, 34.5f});
    bot_goal_s goal = goalAt(RoomPoint(3));
    bot_moveresult_s result = {};
    exports->ai.BotMoveToGoal(&result, ms, &goal, kFlags);
    EXPECT_EQ(result.blocked, 1);
    EXPECT_EQ(result.blockingentity, 9);
    EXPECT_EQ(result.flags, MOVERESULT_ON_OBSTACLE);
    EXPECT_EQ(result.failure, 0);
}

TEST_F(Movement, ThrownByAJumpPadTheBotTakesItsReachability) {
    aasw::Desc desc = Rooms();
    // Room B is the third box, after room A and joint 0. Its contents must be set before loading,
    // as the world is built from the description.
    desc.boxes[2].contents = AREACONTENTS_JUMPPAD;  // room B
    desc.reachabilities = {{RoomPoint(0), JointPoint(0), TRAVEL_WALK, 0, 0, 10}};
    LinkRooms(desc);
    desc.reachabilities.push_back({RoomPoint(1), RoomPoint(2), TRAVEL_JUMPPAD, 0, 0, 10});
    load(desc);
    const int b = area(RoomPoint(1));
    ASSERT_TRUE(AAS_AreaJumpPad(b));
    // In the air over room C, flying so fast that 2 frames back it was over B.
    const int ms = state({720, 128, 80}, 0);
    // At 1200 units a second the bot covers 120 per frame. One frame back it was at x = 600, in
    // joint 1; two frames back at 480, inside room B, which spans 320 to 576. Only the second step
    // finds the jump pad. The pad's reachability is taken although kFlags does not include jump
    // pads.
    VectorSet(BotMoveStateFromHandle(ms)->velocity, 1200, 0, 0);
    bot_goal_s goal = goalAt(RoomPoint(3));
    bot_moveresult_s result = {};
    exports->ai.BotMoveToGoal(&result, ms, &goal, kFlags);
    bot_movestate_s *s = BotMoveStateFromHandle(ms);
    EXPECT_EQ(s->currentreach, reachOf(b, 2));  // after its two walks
    EXPECT_EQ(s->prevarea, b);
    EXPECT_EQ(result.traveltype, TRAVEL_JUMPPAD);
    EXPECT_GT(input().speed, 0);
}

TEST_F(Movement, ViewTargetLooksAlongTheRoute) {
    aasw::Desc desc = Rooms();
    desc.reachabilities = {{RoomPoint(0), JointPoint(0), TRAVEL_WALK, 0, 0, 10}};
    LinkRooms(desc);
    load(desc);
    const int ms = state({60, 128, kFloor});
    bot_goal_s goal = goalAt(RoomPoint(3));
    float target[3];
    // The view target follows the reachability chosen by BotMoveToGoal, so before the first such
    // call there is nothing to follow and 0 is returned.
    EXPECT_EQ(exports->ai.BotMovementViewTarget(ms, &goal, kFlags, 20, target), 0);  // no reachability yet
    bot_moveresult_s result;
    exports->ai.BotMoveToGoal(&result, ms, &goal, kFlags);
    input();
    ASSERT_EQ(exports->ai.BotMovementViewTarget(ms, &goal, kFlags, 20, target), 1);
    EXPECT_NEAR(target[0], 80, 1e-3);  // on the line to the reachability start
    EXPECT_NEAR(target[1], 128, 1e-3);
    // 68 to the start, 160 to the joint, 160 on into room B.
    ASSERT_EQ(exports->ai.BotMovementViewTarget(ms, &goal, kFlags, 300, target), 1);
    // The first two stretches use up 68 + 160 = 228 units and end at x = 288. The remaining 72
    // lead to 360.
    EXPECT_NEAR(target[0], 360, 1e-3);
    EXPECT_EQ(exports->ai.BotMovementViewTarget(ms, &goal, kFlags, 0, target), 0);
    // From the first room the route's first reachability start is in sight
    // of a goal in the same room.
    bot_goal_s near = goalAt({200, 128, kFloor});
    vec3_t origin = {20, 128, kFloor};
    EXPECT_EQ(exports->ai.BotPredictVisiblePosition(origin, area(RoomPoint(0)), &goal, kFlags, target), 1);
    // Area 0 is no area, so no route can start from it and the call fails even for a goal in plain
    // view.
    EXPECT_EQ(exports->ai.BotPredictVisiblePosition(origin, 0, &near, kFlags, target), 0);
}

TEST_F(Movement, MoveInDirectionWalksJumpsAndStopsAtWalls) {
    aasw::Desc desc = Rooms();
    desc.reachabilities = {{RoomPoint(0), JointPoint(0), TRAVEL_WALK, 0, 0, 10}};
    LinkRooms(desc);
    load(desc);
    const int ms = state({100, 40, kFloor});
    float east[3] = {1, 0, 0}, south[3] = {0, -1, 0};
    // The return value tells whether the move was accepted. A refused one, as against the wall
    // below, must leave no speed in the input either, since the caller may then try another
    // direction.
    EXPECT_EQ(exports->ai.BotMoveInDirection(ms, east, 300, 0), 1);
    bot_input_s in = input();
    EXPECT_FLOAT_EQ(in.speed, 300);
    EXPECT_EQ(in.actionflags, 0);
    EXPECT_EQ(exports->ai.BotMoveInDirection(ms, east, 300, MOVEDIRFLAG_CROUCH | MOVEDIRFLAG_JUMP), 1);
    in = input();
    EXPECT_EQ(in.actionflags & (ACTION_JUMP | ACTION_CROUCH), ACTION_JUMP | ACTION_CROUCH);
    init(ms, {100, 16, kFloor});  // against the wall at y = 0
    EXPECT_EQ(exports->ai.BotMoveInDirection(ms, south, 300, 0), 0);
    EXPECT_FLOAT_EQ(input().speed, 0);
}

// Four things have to agree for the plat to be recognised: the trace hits entity 9, the entity's
// state names model 1, the entity text makes model 1 a func_plat, and the elevator reachability
// carries 1 as its model number. Its end then gives the area.
TEST_F(Movement, ReachabilityAreaOfABotOnAPlatIsWhereThePlatLeads) {
    aasw::Desc desc = Rooms();
    desc.entities = "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"func_plat\"\n\"model\" \"*1\"\n}\n";
    desc.models.push_back({{40, 100, -16}, {80, 156, 0}});
    desc.reachabilities = {{RoomPoint(0), JointPoint(0), TRAVEL_WALK, 0, 0, 10},
                           {{60, 128, kFloor}, JointPoint(1), TRAVEL_ELEVATOR, 1, 0, 10}};
    LinkRooms(desc);
    load(desc);
    bot_entitystate_s plat = {};
    plat.type = ET_MOVER;
    plat.solid = SOLID_BSP;
    plat.modelindex = 1;
    ASSERT_EQ(exports->BotLibUpdateEntity(9, &plat), 0);
    bottest::TestEntity &e = bottest::Entity();
    e.number = 9;
    VectorSet(e.origin, 60, 128, 0);
    VectorSet(e.mins, -20, -20, 0);
    VectorSet(e.maxs, 20, 20, 10);
    float onplat[3] = {60, 128, 34.5f};
    EXPECT_EQ(exports->ai.BotReachabilityArea(onplat, 0), area(JointPoint(1)));
    // With nothing underfoot for the trace to hit, the same point yields the area it lies in, room
    // A.
    e.number = -1;
    EXPECT_EQ(exports->ai.BotReachabilityArea(onplat, 0), area(RoomPoint(0)));
    // The frame takes the plat's reachability and reports the elevator.
    e.number = 9;
    const int ms = state({60, 128, 34.5f});
    bot_goal_s goal = goalAt(RoomPoint(3));
    bot_moveresult_s result = {};
    // The elevator flag is added here because kFlags lacks it. The elevator is room A's second
    // entry, number 1.
    exports->ai.BotMoveToGoal(&result, ms, &goal, kFlags | TRAVELFLAG_ELEVATOR);
    EXPECT_EQ(BotMoveStateFromHandle(ms)->currentreach, reachOf(area(RoomPoint(0)), 1));
    EXPECT_EQ(result.traveltype, TRAVEL_ELEVATOR);
}

// ---- handlers -----------------------------------------------------------------------------

class Handlers : public Movement {
protected:
    // One long room with an alcove, and a plat model (its top at the floor while down).
    void SetUp() override {
        Movement::SetUp();
        aasw::Desc desc;
        // The alcove's sides split the long room's floor into several areas along x. The run-up
        // test needs that border; tests that want plain floor keep well away from it.
        aasw::Box room;
        room.mins = {0, 0, 0};
        room.maxs = {1024, 256, 256};
        desc.boxes.push_back(room);
        aasw::Box alcove;
        alcove.mins = {340, 256, 0};
        alcove.maxs = {370, 300, 128};
        desc.boxes.push_back(alcove);
        desc.models.push_back({{600, 100, -16}, {700, 200, 0}});  // model 1: a plat top at 0
        load(desc);
        // The handlers are called directly on this state. The pointer stays good as long as the
        // handle is not freed.
        handle = state({300, 128, kFloor});
        ms = BotMoveStateFromHandle(handle);
    }
    // Moves the bot without init(), so flags, jumpedreach and the other fields keep their values
    // from the step before. Tests reset those they depend on.
    void place(float x, float y = 128, float z = kFloor) { VectorSet(ms->origin, x, y, z); }
    int handle = 0;
    bot_movestate_s *ms = nullptr;
};

TEST_F(Handlers, JumpInPositionJumpsByDistanceAndOutOfPositionRunsUp) {
    vec3_t start = {800, 128, kFloor}, end = {900, 128, kFloor};
    aas_reachability_s reach = MakeReach(TRAVEL_JUMP, start, end);
    ms->reachchoicearea = AAS_PointAreaNum(start);
    // An arbitrary number that is not looked up here. It serves to show that the handler copies
    // currentreach into jumpedreach.
    ms->currentreach = 77;
    struct Case {
        float behind;  // distance behind the start, towards the run-up point
        int actions;
        float speed, dirx;
        int jumped;
    } cases[] = {
        {20, ACTION_JUMP, 400, 1, 1},         // jump
        {28, ACTION_DELAYEDJUMP, 400, 1, 1},  // delayed jump
        {40, 0, 400, 1, 1},                   // no jump, running on at 600
        {100, 0, 100, 1, 0},                  // beyond the run-up point (80): back to it at 5 x 20
        {82, 0, 400, 1, 1},                   // within 5 of it: in position
    };
    for (const Case &c : cases) {
        // Cleared for each case, because a value left from the case before would hide a handler
        // that fails to set it.
        ms->jumpedreach = 0;
        place(800 - c.behind);
        bot_moveresult_s result = BotTravel_Jump(ms, &reach);
        bot_input_s in = input();
        EXPECT_EQ(in.actionflags & (ACTION_JUMP | ACTION_DELAYEDJUMP), c.actions) << c.behind;
        EXPECT_FLOAT_EQ(in.speed, c.speed) << c.behind;
        EXPECT_NEAR(in.dir[0], c.dirx, 1e-4) << c.behind;
        // Being in position is what marks the reachability as jumped, not the jump itself: at 40
        // and 82 behind no jump is pressed, yet 77 is stored. Only the bot at 100, still making
        // for the run-up point, leaves it at 0.
        EXPECT_EQ(ms->jumpedreach, c.jumped ? 77 : 0) << c.behind;
        EXPECT_NEAR(result.movedirection[0], c.dirx, 1e-4);
    }
    // Off to the side: towards the run-up point at (720, 128), at most 400.
    place(600, 250);
    BotTravel_Jump(ms, &reach);
    bot_input_s in = input();
    // The run-up point is about 171 away, and 5 times that is 855, so the limit of 400 applies.
    EXPECT_FLOAT_EQ(in.speed, 400);
    EXPECT_NEAR(in.dir[0], 120 / std::sqrt(120.0f * 120 + 122 * 122), 1e-4);
}

TEST_F(Handlers, RunUpStopsBeforeTheFirstPointOutsideTheChoiceArea) {
    // The alcove's edge cuts the room's floor areas at x = 385.
    vec3_t start = {410, 128, kFloor}, end = {510, 128, kFloor};
    aas_reachability_s reach = MakeReach(TRAVEL_JUMP, start, end);
    const int choice = AAS_PointAreaNum(start);
    // A full run-up of 80 would begin at x = 330, in another area. As 390 is still inside the
    // choice area and 380 is not, the run-up has to begin at 390, only 20 behind the start.
    vec3_t in390 = {390, 128, kFloor + 2}, out380 = {380, 128, kFloor + 2};
    ASSERT_EQ(AAS_PointAreaNum(in390), choice);
    ASSERT_NE(AAS_PointAreaNum(out380), choice);
    ms->reachchoicearea = choice;
    place(360);  // 50 behind the start, 30 beyond the run-up point
    BotTravel_Jump(ms, &reach);
    bot_input_s in = input();
    // The bot at 360 is 30 short of the run-up point at 390, and 5 * 30 = 150. It moves forward to
    // that point before it counts as in position.
    EXPECT_FLOAT_EQ(in.speed, 150);
    EXPECT_NEAR(in.dir[0], 1, 1e-4);
    // Every test point inside: the run-up point lies 80 behind, and the bot
    // 50 behind is in position (running on, too far for a jump).
    vec3_t start2 = {800, 128, kFloor}, end2 = {900, 128, kFloor};
    reach = MakeReach(TRAVEL_JUMP, start2, end2);
    ms->reachchoicearea = AAS_PointAreaNum(start2);
    place(750);
    BotTravel_Jump(ms, &reach);
    in = input();
    EXPECT_FLOAT_EQ(in.speed, 400);
    EXPECT_EQ(in.actionflags & (ACTION_JUMP | ACTION_DELAYEDJUMP), 0);
}

// The finish handler steers only if jumpedreach is set, so a bot that merely fell or was pushed
// off is not driven on. Any value other than 0 will do. Once past the end it does nothing, rather
// than steer the bot back in the air.
TEST_F(Handlers, FinishJumpOnlyAfterTheJump) {
    vec3_t start = {400, 128, kFloor}, end = {500, 128, kFloor};
    aas_reachability_s reach = MakeReach(TRAVEL_JUMP, start, end);
    place(450, 128, 60);
    ms->jumpedreach = 0;
    BotFinishTravel_Jump(ms, &reach);
    EXPECT_FLOAT_EQ(input().speed, 0);
    ms->jumpedreach = 3;
    BotFinishTravel_Jump(ms, &reach);
    EXPECT_FLOAT_EQ(input().speed, 400);
    place(510, 128, 60);  // already past the end
    BotFinishTravel_Jump(ms, &reach);
    EXPECT_FLOAT_EQ(input().speed, 0);
}

TEST_F(Handlers, WeaponJumpsFireOnlyLookingStraightDown) {
    vec3_t start = {400, 128, kFloor}, end = {400, 128, 200};
    for (int type : {TRAVEL_ROCKETJUMP, TRAVEL_KRXJUMP}) {
        // These are the default weapon indices checked in the setup test.
        const int weapon = type == TRAVEL_ROCKETJUMP ? 5 : 9;
        aas_reachability_s reach = MakeReach(type, start, end);
        bot_travelhandler_t handler = BotTravelHandler(type, 0);
        ms->currentreach = 12;
        for (float pitch : {86.0f, 80.0f}) {
            ms->jumpedreach = 0;
            // One unit past the start, so the way to the start runs along -x. The yaw of 180
            // matches it, which leaves the pitch as the only thing that differs between the two
            // passes.
            place(401);  // on the start, facing -x
            VectorSet(ms->viewangles, pitch, 180, 0);
            bot_moveresult_s result = handler(ms, &reach);
            bot_input_s in = input();
            const bool fired = pitch > 85;
            EXPECT_EQ(in.actionflags & (ACTION_JUMP | ACTION_ATTACK), fired ? ACTION_JUMP | ACTION_ATTACK : 0)
                << type << " " << pitch;
            EXPECT_EQ(ms->jumpedreach, fired ? 12 : 0);
            // View and weapon are asked for whether or not the shot is fired. A bot looking at 80
            // degrees thus turns down to 90 first and can fire in a later frame.
            EXPECT_EQ(result.flags, MOVERESULT_VIEW_SET | MOVERESULT_WEAPON_SET);
            EXPECT_EQ(result.weapon, weapon);
            EXPECT_EQ(in.weapon, weapon);
            EXPECT_FLOAT_EQ(in.viewangles[0], 90);
            EXPECT_FLOAT_EQ(result.wantedviewangles[0], 90);
        }
    }
}

TEST_F(Handlers, AirControlLandsAtTheGoalHeight) {
    vec3_t origin = {0, 0, 100}, velocity = {100, 0, 0}, goal = {55, 20, 0}, dir;
    float speed = 0;
    ASSERT_EQ(BotAirControl(origin, velocity, goal, dir, &speed), 1);
    EXPECT_NEAR(dir[2], 0, 1e-4);  // the landing point is at the goal's height
    EXPECT_NEAR(VectorLength(dir), 1, 1e-4);
    EXPECT_GT(speed, 0);
    EXPECT_LE(speed, 416);
    // Falling the 100 units takes 4 whole steps (gravity 8 per step) and half
    // of the fifth: the point lands at (45, 0, 0).
    EXPECT_NEAR(speed, 13 * std::sqrt(10.0f * 10 + 20 * 20), 0.01f);
    EXPECT_NEAR(dir[0], 10 / std::sqrt(500.0f), 1e-4);
    vec3_t deep = {0, 0, -20000};  // 50 steps fall 10200
    // The steps add up to 8 * (1 + 2 + ... + 50) = 10200 units of fall, so from a height of 100
    // the goal's height is not reached. The function then returns 0 with a speed of 400 and no
    // direction, and a caller must not steer by it.
    EXPECT_EQ(BotAirControl(origin, velocity, deep, dir, &speed), 0);
    EXPECT_FLOAT_EQ(speed, 400);
    EXPECT_FLOAT_EQ(VectorLength(dir), 0);
}

TEST_F(Handlers, ElevatorWaitsWhileThePlatIsUp) {
    bot_entitystate_s plat = {};
    plat.type = ET_MOVER;
    plat.solid = SOLID_BSP;
    plat.modelindex = 1;
    VectorSet(plat.origin, 0, 0, 200);  // raised: its top at 200
    ASSERT_EQ(exports->BotLibUpdateEntity(20, &plat), 0);
    vec3_t start = {590, 150, kFloor}, end = {650, 150, 224.5f};
    aas_reachability_s reach = MakeReach(TRAVEL_ELEVATOR, start, end);
    reach.facenum = 1;
    place(500, 150);
    // Nothing moves between the calls, so the handler has to give the same waiting answer each
    // time. The speed is 4 times the distance to the start: 4 * 90 = 360.
    for (int frame = 0; frame < 3; frame++) {
        bot_moveresult_s result = BotTravel_Elevator(ms, &reach);
        EXPECT_EQ(result.type, MOVERESULTTYPE_ELEVATOR_RIDE);
        EXPECT_EQ(result.flags, MOVERESULT_WAITING);
        EXPECT_FLOAT_EQ(input().speed, 360);  // towards the start, 90 away
    }
    VectorSet(plat.origin, 0, 0, 0);  // down: its top at the floor
    ASSERT_EQ(exports->BotLibUpdateEntity(20, &plat), 0);
    bot_moveresult_s result = BotTravel_Elevator(ms, &reach);
    EXPECT_EQ(result.type, 0);
    EXPECT_EQ(result.flags, 0);
    EXPECT_GT(input().speed, 0);
    // Close to the end the reachability is done.
    ms->reachexpiretime = 99;
    // The bot is level with the end in x and y and 24.5 below it. Setting the expiry time to 0
    // makes the reachability count as run out, so another can be chosen.
    place(650, 150, 200);
    BotTravel_Elevator(ms, &reach);
    EXPECT_FLOAT_EQ(ms->reachexpiretime, 0);
    // Without the mover entity: not on it and never down.
    exports->BotLibUpdateEntity(20, nullptr);
    // The model index is still 1, but the type is no longer a mover, so the search for the plat's
    // entity passes it over.
    plat.type = 0;
    ASSERT_EQ(exports->BotLibUpdateEntity(20, &plat), 0);
    place(500, 150);
    result = BotTravel_Elevator(ms, &reach);
    EXPECT_EQ(result.type, MOVERESULTTYPE_ELEVATOR_RIDE);
    EXPECT_NE(prints().find("1:no entity with model 1\n"), std::string::npos);
}

TEST_F(Handlers, BobbingPlatformPositionsAreSignedHalves) {
    bot_entitystate_s bob = {};
    bob.type = ET_MOVER;
    bob.solid = SOLID_BSP;
    bob.modelindex = 1;
    VectorSet(bob.origin, 0, 0, -40);
    ASSERT_EQ(exports->BotLibUpdateEntity(21, &bob), 0);
    vec3_t start = {590, 150, kFloor}, end = {650, 150, 224.5f};
    aas_reachability_s reach = MakeReach(TRAVEL_FUNCBOB, start, end);
    reach.facenum = 1;  // moves along z
    // The two end positions share one number, the start in the high 16 bits and the end in the low
    // 16. The cast to uint16_t turns -48 into its 16-bit pattern before the shift, and the reader
    // has to take each half as signed to get -48 back.
    reach.edgenum = (int)(((uint32_t)(uint16_t)-48 << 16) | 200u);
    vec3_t s, e, o;
    BotFuncBobStartEnd(&reach, s, e, o);
    EXPECT_FLOAT_EQ(s[2], -48);
    EXPECT_FLOAT_EQ(e[2], 200);
    EXPECT_FLOAT_EQ(s[0], 650);  // the model's middle on the other axes
    // The model spans z from -16 to 0, so its middle is at -8, and x from 600 to 700, middle 650.
    // These positions are of the platform's middle, not of its entity origin.
    EXPECT_FLOAT_EQ(o[2], -48);  // origin -40 plus the middle's -8
    EXPECT_FLOAT_EQ(o[0], 650);
    // The low 16 bits of facenum stay the model number, while the bits above them pick the axis.
    // The start and end now apply to x, and z falls back to the model's middle.
    reach.facenum = 1 | (1 << 16);  // along x
    BotFuncBobStartEnd(&reach, s, e, o);
    EXPECT_FLOAT_EQ(s[0], -48);
    EXPECT_FLOAT_EQ(e[0], 200);
    EXPECT_FLOAT_EQ(s[2], -8);
    // Within 16 of its start: the bot boards; else it waits.
    reach.facenum = 1;
    place(500, 150);
    EXPECT_EQ(BotTravel_FuncBobbing(ms, &reach).type, 0);
    // Raises the platform's middle to 100 - 8 = 92, which is 140 from its start at -48. Before
    // this it stood exactly at the start.
    bob.origin[2] = 100;
    ASSERT_EQ(exports->BotLibUpdateEntity(21, &bob), 0);
    bot_moveresult_s result = BotTravel_FuncBobbing(ms, &reach);
    EXPECT_EQ(result.type, MOVERESULTTYPE_FUNCBOB_WAIT);
    EXPECT_EQ(result.flags, MOVERESULT_WAITING);
}

TEST_F(Handlers, GrappleEndsWhenTheHookIsUnseenForMoreThanFourTenths) {
    vec3_t start = {300, 128, kFloor}, end = {800, 128, 200};
    aas_reachability_s reach = MakeReach(TRAVEL_GRAPPLEHOOK, start, end);
    place(300);
    ms->reachchoicearea = AAS_PointAreaNum(ms->origin);
    // Looking at the end from the eye: the hook is fired.
    vec3_t eye, dir, angles;
    // The hook is fired only when the view points at the end, so the angles are worked out from
    // the eye, 26 above the origin, and not from the origin itself.
    VectorAdd(ms->origin, ms->viewoffset, eye);
    VectorSubtract(end, eye, dir);
    vectoangles(dir, angles);
    VectorCopy(angles, ms->viewangles);
    bot_moveresult_s result = BotTravel_Grapple(ms, &reach);
    EXPECT_EQ(result.failure, 0);
    EXPECT_EQ(result.weapon, 10);
    EXPECT_EQ(input().actionflags & ACTION_ATTACK, ACTION_ATTACK);
    ASSERT_TRUE(ms->moveflags & MOVEFLAG_GRAPPLEACTIVE);
    const float fired = AAS_Time();
    EXPECT_FLOAT_EQ(ms->grappleseentime, fired);
    // No hook entity ever: still held 0.3 s later, ended after 0.5 s.
    exports->BotLibStartFrame(fired + 0.3f);
    BotTravel_Grapple(ms, &reach);
    EXPECT_EQ(input().actionflags & ACTION_ATTACK, ACTION_ATTACK);
    EXPECT_TRUE(ms->moveflags & MOVEFLAG_GRAPPLEACTIVE);
    ms->reachexpiretime = 50;
    exports->BotLibStartFrame(fired + 0.5f);
    BotTravel_Grapple(ms, &reach);
    EXPECT_EQ(input().actionflags & ACTION_ATTACK, 0);
    // The done flag takes the active flag's place and prevents a second shot on this reachability.
    // The expiry time of 0 ends the reachability itself.
    EXPECT_EQ(ms->moveflags & (MOVEFLAG_GRAPPLEACTIVE | MOVEFLAG_GRAPPLEDONE), MOVEFLAG_GRAPPLEDONE);
    EXPECT_FLOAT_EQ(ms->reachexpiretime, 0);
    // Not fired again on the same reachability.
    BotTravel_Grapple(ms, &reach);
    EXPECT_EQ(input().actionflags & ACTION_ATTACK, 0);
    EXPECT_FALSE(ms->moveflags & MOVEFLAG_GRAPPLEACTIVE);
    // Off-hand: commands instead of the weapon.
    setVar("offhandgrapple", "1");
    // Clears the done flag as well, without which the handler would not fire again and no command
    // would be sent.
    ms->moveflags = 0;
    bot_moveresult_s off = BotTravel_Grapple(ms, &reach);
    EXPECT_EQ(off.flags & MOVERESULT_WEAPON_SET, 0);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), "grappleon");
}

TEST_F(Handlers, GrappleFailsWhenTheWayToTheEndIsBlocked) {
    vec3_t start = {300, 128, kFloor}, end = {300, 128, 400};  // beyond the ceiling at 256
    aas_reachability_s reach = MakeReach(TRAVEL_GRAPPLEHOOK, start, end);
    place(300);
    vec3_t eye, dir;
    VectorAdd(ms->origin, ms->viewoffset, eye);
    VectorSubtract(end, eye, dir);
    // The aim is exact, so the failure can only come from the trace to the end, which is stopped
    // by the ceiling.
    vectoangles(dir, ms->viewangles);
    bot_moveresult_s result = BotTravel_Grapple(ms, &reach);
    EXPECT_EQ(result.failure, 1);
    EXPECT_FALSE(ms->moveflags & MOVEFLAG_GRAPPLEACTIVE);
}

TEST_F(Handlers, WalkSlowsForAGapAndLedgesAndPadsSteer) {
    vec3_t start = {400, 128, kFloor}, end = {420, 128, kFloor};
    aas_reachability_s reach = MakeReach(TRAVEL_WALK, start, end, AAS_PointAreaNum(start));
    place(300);
    BotTravel_Walk(ms, &reach);
    EXPECT_FLOAT_EQ(input().speed, 400);
    // The same walk from the same place is run once more, now with the walk flag: the speed halves
    // from 400 to 200 and the walk action is passed on.
    ms->moveflags |= MOVEFLAG_WALK;
    BotTravel_Walk(ms, &reach);
    bot_input_s in = input();
    EXPECT_FLOAT_EQ(in.speed, 200);
    EXPECT_TRUE(in.actionflags & ACTION_WALK);
    // Finish of a jump pad in free fall: air control towards the end.
    vec3_t padend = {600, 128, kFloor};
    aas_reachability_s pad = MakeReach(TRAVEL_JUMPPAD, start, padend);
    place(500, 128, 150);
    // Without sideways speed the bot would land straight below, at x = 500. The pad's end at 600
    // is 100 further on, so the correction points along +x.
    VectorSet(ms->velocity, 0, 0, 0);
    bot_moveresult_s result = BotFinishTravel_JumpPad(ms, &pad);
    EXPECT_NEAR(result.movedirection[0], 1, 1e-3);
    EXPECT_GT(input().speed, 0);
}

TEST_F(Handlers, LadderClimbsForwardLookingUpItAndSwimLooksWhereItGoes) {
    vec3_t start = {300, 128, kFloor}, end = {300, 128, 124.5f};
    aas_reachability_s reach = MakeReach(TRAVEL_LADDER, start, end);
    place(290);
    bot_moveresult_s result = BotTravel_Ladder(ms, &reach);
    bot_input_s in = input();
    // The exact comparison also shows that nothing else is pressed. The climb comes from the
    // forward key and the view, not from a move direction with a speed, so the caller has to apply
    // the view the result asks for.
    EXPECT_EQ(in.actionflags, ACTION_MOVEFORWARD);
    EXPECT_FLOAT_EQ(in.speed, 0);
    EXPECT_EQ(result.flags, MOVERESULT_VIEW_FROM_MOVE);
    // The view looks up the ladder three times as steeply as the way up it.
    vec3_t dir = {10, 0, 100}, view = {dir[0], dir[1], 3 * dir[2]}, angles;
    VectorNormalize(dir);
    vectoangles(view, angles);
    EXPECT_NEAR(result.wantedviewangles[0], angles[0], 1e-3);
    EXPECT_NEAR(result.movedirection[2], dir[2], 1e-4);
    // The position and the reachability are kept. Swimming heads for the start, 10 units away
    // along x, and does not slow down although it is so close.
    ms->moveflags |= MOVEFLAG_SWIMMING;
    result = BotTravel_Swim(ms, &reach);
    EXPECT_EQ(result.flags, MOVERESULT_VIEW_FROM_SWIM);
    EXPECT_FLOAT_EQ(input().speed, 400);
    EXPECT_NEAR(result.movedirection[0], 1, 1e-4);
}

TEST_F(Handlers, TravelTypesWithoutHandlerPrintAndTimes) {
    vec3_t p = {0, 0, 0};
    aas_reachability_s reach = MakeReach(TRAVEL_STRAFEJUMP, p, p);
    EXPECT_EQ(BotTravelHandler(TRAVEL_STRAFEJUMP, 0), nullptr);
    EXPECT_EQ(BotTravelHandler(TRAVEL_DOUBLEJUMP, 1), nullptr);
    EXPECT_NE(BotTravelHandler(TRAVEL_CROUCH, 1), nullptr);
    EXPECT_EQ(BotReachabilityTime(&reach), 8);
    EXPECT_NE(prints().find("3:travel type 17 not implemented yet\n"), std::string::npos);
    // The extra team bit must be masked off before the type is looked up: the ladder still gets
    // its 6 seconds, not the 8 that the type without a handler gets.
    reach.traveltype = TRAVEL_LADDER | TRAVELTYPE_NOTTEAM1;
    EXPECT_EQ(BotReachabilityTime(&reach), 6);
    reach.traveltype = TRAVEL_FUNCBOB;
    EXPECT_EQ(BotReachabilityTime(&reach), 10);
    // 170 - (-170) is 340, which wraps to -20. The difference is thus the short way round, with
    // its sign.
    EXPECT_FLOAT_EQ(AngleDiff(170, -170), -20);
    EXPECT_FLOAT_EQ(AngleDiff(-170, 170), 20);
}

// ---- brush model kinds ---------------------------------------------------------------------

TEST_F(Movement, BrushModelKindsFromTheEntityText) {
    aasw::Desc desc = Rooms();
    LinkRooms(desc);
    // The number after the star is the model the class is recorded under, and class names match in
    // any case, as FUNC_BOBBING shows. Model 600 is beyond the table, so it is reported and not
    // stored. A func_train is none of the known kinds, and model 4 therefore stays 0.
    desc.entities = "{\n\"classname\" \"worldspawn\"\n}\n"
                    "{\n\"classname\" \"func_plat\"\n\"model\" \"*12\"\n}\n"
                    "{\n\"classname\" \"FUNC_BOBBING\"\n\"model\" \"*3\"\n}\n"
                    "{\n\"classname\" \"func_door\"\n\"model\" \"\"\n}\n"
                    "{\n\"classname\" \"func_static\"\n\"model\" \"*600\"\n}\n"
                    "{\n\"classname\" \"func_train\"\n\"model\" \"*4\"\n}\n";
    load(desc);
    EXPECT_EQ(BotBrushModelType(12), MODELKIND_PLAT);
    EXPECT_EQ(BotBrushModelType(3), MODELKIND_BOB);
    EXPECT_EQ(BotBrushModelType(0), MODELKIND_DOOR);
    EXPECT_EQ(BotBrushModelType(4), 0);
    EXPECT_NE(prints().find("1:entity func_static model number out of range\n"), std::string::npos);
}
