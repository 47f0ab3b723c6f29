// The forwarding slots of the game import table: a recording stand-in behind
// every bot-library and skeletal service proves that each slot reaches the
// right entry point with the right arguments, re-ordered where the slot says.
#include "server/sv_bot.h"
#include "server/sv_game.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One logged call. The bot library recorders and the skeletal recorders share a number range:
// RecBot66 and RecRe66 both log 66. The number alone therefore does not say which table was
// reached, and the argument list has to settle it, so expected lists should keep arguments that
// are recognisable.
struct Call {
    int slot;                   // export slot reached
    // The words stand in the parameter order of the entry point that was reached, not of the slot
    // that was called. Where a slot re-orders, the expected list has to be written in the entry
    // point's order.
    std::vector<intptr_t> args; // arguments as 32-bit words (floats as bit patterns)
    // Equality covers the slot number, the number of arguments and each argument in place. Two
    // swapped arguments, a dropped one or an added one all make the comparison fail, which is what
    // the tests rely on when they compare whole vectors of calls.
    bool operator==(const Call &) const = default;
};

// GoogleTest finds this operator through the namespace of Call and uses it to print both sides of
// a failed comparison. Arguments come out in hexadecimal, so 1000 reads as 3e8 and 1.5f as
// 3fc00000. The switch back to decimal after each argument keeps the slot number of the next
// printed call in decimal.
std::ostream &operator<<(std::ostream &os, const Call &c) {
    os << "slot " << c.slot << " (";
    for (intptr_t a : c.args) os << std::hex << a << std::dec << " ";
    return os << ")";
}

// The log shared by the recorders and the tests. Recorders only append, in the order they are
// reached, so a test has to start from an empty log: the fixture clears it in SetUp, and loops
// over several cases clear it again before each case.
std::vector<Call> calls;

// Turns one argument into the word stored in the log. The branches are chosen at compile time
// because std::bit_cast to a 32-bit integer would not compile for types of another size.
template <typename T>
intptr_t Bits(T v) {
    // A float must keep its bits: a plain conversion would turn 1.5f into 1 and hide the fraction,
    // while the bit pattern is 0x3fc00000. Pointers are logged by address and are not followed.
    // The last branch takes the remaining integer types, such as int, kboolean and the unsigned
    // long context of RecBot68.
    if constexpr (std::is_pointer_v<T>)
        return (intptr_t)v;
    else if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<int32_t>(v);
    else
        return (intptr_t)v;
}
// Writes a float in an expected list the way Bits logs it. Both go through int32_t before
// widening, so a negative float such as -2.0f, whose top bit is set, widens to the same negative
// word on both sides. A cast through an unsigned type here would break that match where intptr_t
// has 64 bits.
constexpr intptr_t F(float f) { return std::bit_cast<int32_t>(f); }

// The arguments are taken by value, so a recorder with a reference parameter has to pass its
// address, as the RecRe functions do with &ghoul2; passing the reference itself would try to copy
// the object.
template <typename... A>
void Record(int slot, A... a) {
    // The inner braces build the vector from a list of elements, in argument order. A single
    // argument of 1000 gives one element holding 1000, not a thousand elements, and a call without
    // arguments gives an empty vector, written {} in the expected lists.
    calls.push_back({slot, {Bits(a)...}});
}

// The recorders below log their own number and arguments and do nothing else. They never read
// through a pointer, which is what lets the cases pass invented addresses such as 0x10000. Each
// signature has to match its member of botlib_export_s exactly, since the tables assign them
// without a cast. The number in the name, the number passed to Record and the one in the expected
// lists must stay equal.
static void RecBot0(int entnum, aas_entityinfo_s * info) { Record(0, entnum, info); }
static int RecBot1() { Record(1); return 0; }
static void RecBot2(int presencetype, float * mins, float * maxs) { Record(2, presencetype, mins, maxs); }
// The zero result cannot show whether a float result survives the way back, because the bit
// pattern of 0.0f is the integer 0. FloatResultsComeBackAsBitPatterns puts LibraryTime in this
// place for that reason.
static float RecBot3() { Record(3); return 0.0f; }
static int RecBot4(float * point) { Record(4, point); return 0; }
static int RecBot5(float * point) { Record(5, point); return 0; }
static int RecBot6(float * start, float * end, int * areas, vec3_t * points, int maxareas) { Record(6, start, end, areas, points, maxareas); return 0; }
static int RecBot7(float * absmins, float * absmaxs, int * areas, int maxareas) { Record(7, absmins, absmaxs, areas, maxareas); return 0; }
static int RecBot8(int areanum, aas_areainfo_s * info) { Record(8, areanum, info); return 0; }
static int RecBot9(float * point) { Record(9, point); return 0; }
static int RecBot10(int ent) { Record(10, ent); return 0; }
static int RecBot11(int ent, char * key, char * value, int size) { Record(11, ent, key, value, size); return 0; }
static int RecBot12(int ent, char * key, float * v) { Record(12, ent, key, v); return 0; }
static int RecBot13(int ent, char * key, float * value) { Record(13, ent, key, value); return 0; }
static int RecBot14(int ent, char * key, int * value) { Record(14, ent, key, value); return 0; }
static int RecBot15(int areanum) { Record(15, areanum); return 0; }
static int RecBot16(int areanum, float * origin, int goalareanum, int travelflags) { Record(16, areanum, origin, goalareanum, travelflags); return 0; }
static int RecBot17(int areanum, int enable) { Record(17, areanum, enable); return 0; }
static int RecBot18(aas_predictroute_s * route, int areanum, float * origin, int goalareanum, int travelflags, int maxareas, int maxtime, int stopevent, int stopcontents, int stoptfl, int stopareanum) { Record(18, route, areanum, origin, goalareanum, travelflags, maxareas, maxtime, stopevent, stopcontents, stoptfl, stopareanum); return 0; }
static int RecBot19(float * start, int startareanum, float * goal, int goalareanum, int travelflags, aas_altroutegoal_s * altroutegoals, int maxaltroutegoals, int type) { Record(19, start, startareanum, goal, goalareanum, travelflags, altroutegoals, maxaltroutegoals, type); return 0; }
static int RecBot20(float * origin) { Record(20, origin); return 0; }
// The longest argument list among the bot library recorders, thirteen values with a single float
// in tenth place. A slot that converted this float to an integer would log 9 instead of F(9.5f) in
// the case for import slot 224.
static int RecBot21(aas_clientmove_s * move, int entnum, float * origin, int presencetype, int onground, float * velocity, float * cmdmove, int cmdframes, int maxframes, float frametime, int stopevent, int stopareanum, int visualize) { Record(21, move, entnum, origin, presencetype, onground, velocity, cmdmove, cmdframes, maxframes, frametime, stopevent, stopareanum, visualize); return 0; }
static void RecBot22(int client, char * command) { Record(22, client, command); }
static void RecBot23(int client, char * str) { Record(23, client, str); }
static void RecBot24(int client, char * str) { Record(24, client, str); }
static void RecBot25(int client, int action) { Record(25, client, action); }
static void RecBot26(int client) { Record(26, client); }
static void RecBot27(int client) { Record(27, client); }
static void RecBot28(int client) { Record(28, client); }
static void RecBot29(int client) { Record(29, client); }
static void RecBot30(int client) { Record(30, client); }
static void RecBot31(int client) { Record(31, client); }
static void RecBot32(int client) { Record(32, client); }
static void RecBot33(int client) { Record(33, client); }
static void RecBot34(int client) { Record(34, client); }
static void RecBot35(int client) { Record(35, client); }
static void RecBot36(int client) { Record(36, client); }
static void RecBot37(int client) { Record(37, client); }
static void RecBot38(int client) { Record(38, client); }
static void RecBot39(int client) { Record(39, client); }
static void RecBot40(int client, int weapon) { Record(40, client, weapon); }
static void RecBot41(int client) { Record(41, client); }
static void RecBot42(int client) { Record(42, client); }
static void RecBot43(int client, float * dir, float speed) { Record(43, client, dir, speed); }
static void RecBot44(int client, float * viewangles) { Record(44, client, viewangles); }
static void RecBot45(int client, float thinktime) { Record(45, client, thinktime); }
static void RecBot46(int client, float thinktime, bot_input_s * input) { Record(46, client, thinktime, input); }
static void RecBot47(int client) { Record(47, client); }
static int RecBot48(char * charfile, float skill) { Record(48, charfile, skill); return 0; }
static void RecBot49(int character) { Record(49, character); }
static float RecBot50(int character, int index) { Record(50, character, index); return 0.0f; }
static float RecBot51(int character, int index, float min, float max) { Record(51, character, index, min, max); return 0.0f; }
static int RecBot52(int character, int index) { Record(52, character, index); return 0; }
static int RecBot53(int character, int index, int min, int max) { Record(53, character, index, min, max); return 0; }
static void RecBot54(int character, int index, char * buf, int size) { Record(54, character, index, buf, size); }
static int RecBot55() { Record(55); return 0; }
static void RecBot56(int handle) { Record(56, handle); }
static void RecBot57(int chatstate, int type, char * message) { Record(57, chatstate, type, message); }
static void RecBot58(int chatstate, int handle) { Record(58, chatstate, handle); }
static int RecBot59(int chatstate, bot_consolemessage_s * cm) { Record(59, chatstate, cm); return 0; }
static int RecBot60(int chatstate) { Record(60, chatstate); return 0; }
// The eight strings var0 to var7 are logged one by one, so the cases can give each its own address
// and see that none is repeated or shifted. RecBot63 has the same tail after one more integer,
// which moves var0 from the fourth place to the fifth.
static void RecBot61(int chatstate, char * type, int mcontext, char * var0, char * var1, char * var2, char * var3, char * var4, char * var5, char * var6, char * var7) { Record(61, chatstate, type, mcontext, var0, var1, var2, var3, var4, var5, var6, var7); }
static int RecBot62(int chatstate, char * type) { Record(62, chatstate, type); return 0; }
static int RecBot63(int chatstate, char * message, int mcontext, int vcontext, char * var0, char * var1, char * var2, char * var3, char * var4, char * var5, char * var6, char * var7) { Record(63, chatstate, message, mcontext, vcontext, var0, var1, var2, var3, var4, var5, var6, var7); return 0; }
static int RecBot64(int chatstate) { Record(64, chatstate); return 0; }
static void RecBot65(int chatstate, int client, int sendto) { Record(65, chatstate, client, sendto); }
static void RecBot66(int chatstate, char * buf, int size) { Record(66, chatstate, buf, size); }
static int RecBot67(char * str1, char * str2, int casesensitive) { Record(67, str1, str2, casesensitive); return 0; }
// The context is an unsigned long here, while the slots are called with small integers. It reaches
// the log through the plain conversion in Bits, so 1002 is logged as 1002.
static int RecBot68(char * str, bot_match_s * match, unsigned long context) { Record(68, str, match, context); return 0; }
static void RecBot69(bot_match_s * match, int variable, char * buf, int size) { Record(69, match, variable, buf, size); }
static void RecBot70(char * string) { Record(70, string); }
static void RecBot71(char * string, unsigned long context) { Record(71, string, context); }
static int RecBot72(int chatstate, char * chatfile, char * chatname) { Record(72, chatstate, chatfile, chatname); return 0; }
static void RecBot73(int chatstate, int gender) { Record(73, chatstate, gender); }
static void RecBot74(int chatstate, char * name, int client) { Record(74, chatstate, name, client); }
static void RecBot75(int goalstate) { Record(75, goalstate); }
static void RecBot76(int goalstate) { Record(76, goalstate); }
static void RecBot77(int goalstate, int number) { Record(77, goalstate, number); }
static void RecBot78(int goalstate, bot_goal_s * goal) { Record(78, goalstate, goal); }
static void RecBot79(int goalstate) { Record(79, goalstate); }
static void RecBot80(int goalstate) { Record(80, goalstate); }
static void RecBot81(int goalstate) { Record(81, goalstate); }
static void RecBot82(int goalstate) { Record(82, goalstate); }
static void RecBot83(int number, char * name, int size) { Record(83, number, name, size); }
static int RecBot84(int goalstate, bot_goal_s * goal) { Record(84, goalstate, goal); return 0; }
static int RecBot85(int goalstate, bot_goal_s * goal) { Record(85, goalstate, goal); return 0; }
static int RecBot86(int goalstate, float * origin, int * inventory, int travelflags) { Record(86, goalstate, origin, inventory, travelflags); return 0; }
static int RecBot87(int goalstate, float * origin, int * inventory, int travelflags, bot_goal_s * ltg, float maxtime) { Record(87, goalstate, origin, inventory, travelflags, ltg, maxtime); return 0; }
static int RecBot88(float * origin, bot_goal_s * goal) { Record(88, origin, goal); return 0; }
static int RecBot89(int viewer, float * eye, float * viewangles, bot_goal_s * goal) { Record(89, viewer, eye, viewangles, goal); return 0; }
static int RecBot90(int index, char * classname, bot_goal_s * goal) { Record(90, index, classname, goal); return 0; }
static int RecBot91(int num, bot_goal_s * goal) { Record(91, num, goal); return 0; }
static int RecBot92(char * name, bot_goal_s * goal) { Record(92, name, goal); return 0; }
static float RecBot93(int goalstate, int number) { Record(93, goalstate, number); return 0.0f; }
static void RecBot94(int goalstate, int number, float avoidtime) { Record(94, goalstate, number, avoidtime); }
static void RecBot95() { Record(95); }
static void RecBot96() { Record(96); }
static int RecBot97(int goalstate, char * filename) { Record(97, goalstate, filename); return 0; }
static void RecBot98(int goalstate) { Record(98, goalstate); }
static void RecBot99(int parent1, int parent2, int child) { Record(99, parent1, parent2, child); }
static void RecBot100(int goalstate, char * filename) { Record(100, goalstate, filename); }
// The range is a float after an integer. The case for slot 183 passes 1000 and 1.5f and expects
// the float's bits, so a slot declared with an integer parameter would be caught.
static void RecBot101(int goalstate, float range) { Record(101, goalstate, range); }
static int RecBot102(int client) { Record(102, client); return 0; }
static void RecBot103(int handle) { Record(103, handle); }
static void RecBot104(int movestate) { Record(104, movestate); }
static void RecBot105(bot_moveresult_s * result, int movestate, bot_goal_s * goal, int travelflags) { Record(105, result, movestate, goal, travelflags); }
static int RecBot106(int movestate, float * dir, float speed, int type) { Record(106, movestate, dir, speed, type); return 0; }
static void RecBot107(int movestate) { Record(107, movestate); }
static void RecBot108(int movestate) { Record(108, movestate); }
static int RecBot109(float * origin, int testground) { Record(109, origin, testground); return 0; }
static int RecBot110(int movestate, bot_goal_s * goal, int travelflags, float lookahead, float * target) { Record(110, movestate, goal, travelflags, lookahead, target); return 0; }
static int RecBot111(float * origin, int areanum, bot_goal_s * goal, int travelflags, float * target) { Record(111, origin, areanum, goal, travelflags, target); return 0; }
static int RecBot112() { Record(112); return 0; }
static void RecBot113(int handle) { Record(113, handle); }
static void RecBot114(int handle, bot_initmove_s * initmove) { Record(114, handle, initmove); }
static void RecBot115(int movestate, float * origin, float radius, int type) { Record(115, movestate, origin, radius, type); }
static int RecBot116(int weaponstate, int * inventory) { Record(116, weaponstate, inventory); return 0; }
static void RecBot117(int weaponstate, int weapon, weaponinfo_s * weaponinfo) { Record(117, weaponstate, weapon, weaponinfo); }
static int RecBot118(int weaponstate, char * filename) { Record(118, weaponstate, filename); return 0; }
static int RecBot119() { Record(119); return 0; }
static void RecBot120(int weaponstate) { Record(120, weaponstate); }
static void RecBot121(int weaponstate) { Record(121, weaponstate); }
static int RecBot122(int numranks, float * ranks, int * parent1, int * parent2, int * child) { Record(122, numranks, ranks, parent1, parent2, child); return 0; }
static int RecBot123() { Record(123); return 0; }
static int RecBot124() { Record(124); return 0; }
static int RecBot125(char * var_name, char * value) { Record(125, var_name, value); return 0; }
static int RecBot126(char * var_name, char * value, int size) { Record(126, var_name, value, size); return 0; }
static int RecBot127(char * string) { Record(127, string); return 0; }
static int RecBot128(const char * filename) { Record(128, filename); return 0; }
static int RecBot129(int handle) { Record(129, handle); return 0; }
static int RecBot130(int handle, pc_token_s * pc_token) { Record(130, handle, pc_token); return 0; }
static int RecBot131(int handle, char * filename, int * line) { Record(131, handle, filename, line); return 0; }
// The numbering goes from 131 to 134 here. The numbers are labels that tie a recorder to the
// expected lists and not positions in a C++ array, so a gap does no harm, but renumbering the rest
// would break the lists.
static int RecBot134(float time) { Record(134, time); return 0; }
static int RecBot135(const char * mapname) { Record(135, mapname); return 0; }
static int RecBot136(int ent, bot_entitystate_s * state) { Record(136, ent, state); return 0; }
static int RecBot137(int parm0, char * parm1, float * parm2, float * parm3) { Record(137, parm0, parm1, parm2, parm3); return 0; }


// Builds a bot library table whose entries are the recorders. It is returned by value; the caller
// has to keep the copy alive for as long as botlib_export points at it, which the fixture does by
// storing it in a member.
botlib_export_s RecordingBotlib() {
    // The braces zero the whole table first, so an entry that gets no recorder below is a null
    // pointer. A slot that reached such an entry would crash the test instead of calling something
    // unintended.
    botlib_export_s t{};
    t.aas.AAS_EntityInfo = RecBot0;
    t.aas.AAS_Initialized = RecBot1;
    t.aas.AAS_PresenceTypeBoundingBox = RecBot2;
    t.aas.AAS_Time = RecBot3;
    t.aas.AAS_PointAreaNum = RecBot4;
    t.aas.AAS_PointReachabilityAreaIndex = RecBot5;
    t.aas.AAS_TraceAreas = RecBot6;
    t.aas.AAS_BBoxAreas = RecBot7;
    t.aas.AAS_AreaInfo = RecBot8;
    t.aas.AAS_PointContents = RecBot9;
    t.aas.AAS_NextBSPEntity = RecBot10;
    t.aas.AAS_ValueForBSPEpairKey = RecBot11;
    t.aas.AAS_VectorForBSPEpairKey = RecBot12;
    t.aas.AAS_FloatForBSPEpairKey = RecBot13;
    t.aas.AAS_IntForBSPEpairKey = RecBot14;
    t.aas.AAS_AreaReachability = RecBot15;
    t.aas.AAS_AreaTravelTimeToGoalArea = RecBot16;
    t.aas.AAS_EnableRoutingArea = RecBot17;
    t.aas.AAS_PredictRoute = RecBot18;
    t.aas.AAS_AlternativeRouteGoals = RecBot19;
    t.aas.AAS_Swimming = RecBot20;
    t.aas.AAS_PredictClientMovement = RecBot21;
    t.ea.EA_Command = RecBot22;
    t.ea.EA_Say = RecBot23;
    t.ea.EA_SayTeam = RecBot24;
    t.ea.EA_Action = RecBot25;
    t.ea.EA_Gesture = RecBot26;
    t.ea.EA_Talk = RecBot27;
    t.ea.EA_Attack = RecBot28;
    t.ea.EA_Use = RecBot29;
    t.ea.EA_Respawn = RecBot30;
    t.ea.EA_MoveUp = RecBot31;
    t.ea.EA_MoveDown = RecBot32;
    t.ea.EA_MoveForward = RecBot33;
    t.ea.EA_MoveBack = RecBot34;
    t.ea.EA_MoveLeft = RecBot35;
    t.ea.EA_MoveRight = RecBot36;
    t.ea.EA_Crouch = RecBot37;
    t.ea.EA_Alt_Attack = RecBot38;
    t.ea.EA_ForcePower = RecBot39;
    t.ea.EA_SelectWeapon = RecBot40;
    t.ea.EA_Jump = RecBot41;
    t.ea.EA_DelayedJump = RecBot42;
    t.ea.EA_Move = RecBot43;
    t.ea.EA_View = RecBot44;
    t.ea.EA_EndRegular = RecBot45;
    t.ea.EA_GetInput = RecBot46;
    t.ea.EA_ResetInput = RecBot47;
    t.ai.BotLoadCharacter = RecBot48;
    t.ai.BotFreeCharacter = RecBot49;
    t.ai.Characteristic_Float = RecBot50;
    t.ai.Characteristic_BFloat = RecBot51;
    t.ai.Characteristic_Integer = RecBot52;
    t.ai.Characteristic_BInteger = RecBot53;
    t.ai.Characteristic_String = RecBot54;
    t.ai.BotAllocChatState = RecBot55;
    t.ai.BotFreeChatState = RecBot56;
    t.ai.BotQueueConsoleMessage = RecBot57;
    t.ai.BotRemoveConsoleMessage = RecBot58;
    t.ai.BotNextConsoleMessage = RecBot59;
    t.ai.BotNumConsoleMessages = RecBot60;
    t.ai.BotInitialChat = RecBot61;
    t.ai.BotNumInitialChats = RecBot62;
    t.ai.BotReplyChat = RecBot63;
    t.ai.BotChatLength = RecBot64;
    t.ai.BotEnterChat = RecBot65;
    t.ai.BotGetChatMessage = RecBot66;
    t.ai.StringContains = RecBot67;
    t.ai.BotFindMatch = RecBot68;
    t.ai.BotMatchVariable = RecBot69;
    t.ai.UnifyWhiteSpaces = RecBot70;
    t.ai.BotReplaceSynonyms = RecBot71;
    t.ai.BotLoadChatFile = RecBot72;
    t.ai.BotSetChatGender = RecBot73;
    t.ai.BotSetChatName = RecBot74;
    t.ai.BotResetGoalState = RecBot75;
    t.ai.BotResetAvoidGoals = RecBot76;
    t.ai.BotRemoveFromAvoidGoals = RecBot77;
    t.ai.BotPushGoal = RecBot78;
    t.ai.BotPopGoal = RecBot79;
    t.ai.BotEmptyGoalStack = RecBot80;
    t.ai.BotDumpAvoidGoals = RecBot81;
    t.ai.BotDumpGoalStack = RecBot82;
    t.ai.BotGoalName = RecBot83;
    t.ai.BotGetTopGoal = RecBot84;
    t.ai.BotGetSecondGoal = RecBot85;
    t.ai.BotChooseLTGItem = RecBot86;
    t.ai.BotChooseNBGItem = RecBot87;
    t.ai.BotTouchingGoal = RecBot88;
    t.ai.BotItemGoalInVisButNotVisible = RecBot89;
    t.ai.BotGetLevelItemGoal = RecBot90;
    t.ai.BotGetNextCampSpotGoal = RecBot91;
    t.ai.BotGetMapLocationGoal = RecBot92;
    t.ai.BotAvoidGoalTime = RecBot93;
    t.ai.BotSetAvoidGoalTime = RecBot94;
    t.ai.BotInitLevelItems = RecBot95;
    t.ai.BotUpdateEntityItems = RecBot96;
    t.ai.BotLoadItemWeights = RecBot97;
    t.ai.BotFreeItemWeights = RecBot98;
    t.ai.BotInterbreedGoalFuzzyLogic = RecBot99;
    t.ai.BotSaveGoalFuzzyLogic = RecBot100;
    t.ai.BotMutateGoalFuzzyLogic = RecBot101;
    t.ai.BotAllocGoalState = RecBot102;
    t.ai.BotFreeGoalState = RecBot103;
    t.ai.BotResetMoveState = RecBot104;
    t.ai.BotMoveToGoal = RecBot105;
    t.ai.BotMoveInDirection = RecBot106;
    t.ai.BotResetAvoidReach = RecBot107;
    t.ai.BotResetLastAvoidReach = RecBot108;
    t.ai.BotReachabilityArea = RecBot109;
    t.ai.BotMovementViewTarget = RecBot110;
    t.ai.BotPredictVisiblePosition = RecBot111;
    t.ai.BotAllocMoveState = RecBot112;
    t.ai.BotFreeMoveState = RecBot113;
    t.ai.BotInitMoveState = RecBot114;
    t.ai.BotAddAvoidSpot = RecBot115;
    t.ai.BotChooseBestFightWeapon = RecBot116;
    t.ai.BotGetWeaponInfo = RecBot117;
    t.ai.BotLoadWeaponWeights = RecBot118;
    t.ai.BotAllocWeaponState = RecBot119;
    t.ai.BotFreeWeaponState = RecBot120;
    t.ai.BotResetWeaponState = RecBot121;
    t.ai.GeneticParentsAndChildSelection = RecBot122;
    t.BotLibSetup = RecBot123;
    t.BotLibShutdown = RecBot124;
    t.BotLibVarSet = RecBot125;
    t.BotLibVarGet = RecBot126;
    t.PC_AddGlobalDefine = RecBot127;
    t.PC_LoadSourceHandle = RecBot128;
    t.PC_FreeSourceHandle = RecBot129;
    t.PC_ReadTokenHandle = RecBot130;
    t.PC_SourceFileAndLine = RecBot131;
    t.BotLibStartFrame = RecBot134;
    t.BotLibLoadMap = RecBot135;
    t.BotLibUpdateEntity = RecBot136;
    t.Test = RecBot137;
    return t;
}

// The skeletal entry points take the instance by reference, while the slots receive it as void *.
// Logging &ghoul2 brings the address back, so 0x10000 passed to a slot shows up as 0x10000 in the
// expected list. Logging an object's contents would need a real instance.
static int RecRe66(CMorrow2Info_v & ghoul2, int modelIndex, const char * boneName) { Record(66, &ghoul2, modelIndex, boneName); return 0; }
// The slot hands over a converted record and not the module's pointer, so the address logged here
// cannot be predicted by a test. Tests that pass real parameters replace this recorder with
// CaptureAnimate; with null parameters it is expected not to be reached at all.
static void RecRe69(CMorrow2Info_v & ghoul2, int currentTime, CRagDollUpdateParams * params) { Record(69, &ghoul2, currentTime, params); }
// The kboolean parameters carry whole integers: the case for slot 304 passes 1002 as the last
// argument and expects 1002 here, not 1. A slot that normalised the flag to 0 or 1 would fail that
// case.
static void RecRe72(CMorrow2Info_v & ghoul2, int entityNum, kboolean server) { Record(72, &ghoul2, entityNum, server); }
static void RecRe73(CMorrow2Info_v & ghoul2, kboolean status) { Record(73, &ghoul2, status); }
// Together with RecRe75 this logs the settings that two of the bolt matrix slots make before they
// ask for the matrix. Slot 267 is expected to log 74 with 0 and then 90; slot 268 logs 74 with 0,
// 75 with 1 and then 90. The order counts, because a setting made after the fetch could not affect
// it.
static void RecRe74(kboolean reconstruct) { Record(74, reconstruct); }
static void RecRe75(kboolean spMethod) { Record(75, spMethod); }
static void RecRe76() { Record(76); }
static void RecRe77(CMorrow2Info_v ** ghoul2Ptr) { Record(77, ghoul2Ptr); }
static void RecRe78(int entityNum) { Record(78, entityNum); }
// The heap has no counterpart among the slot's arguments: the slot has to insert it between the
// scale and the trace flags. The expected lists for slots 285 and 286 therefore hold kHeap in
// tenth place, and the arguments after it move up by one.
static void RecRe79(CollisionRecord_s * collRecMap, CMorrow2Info_v * ghoul2, const vec3_t angles, const vec3_t position, int frameNumber, int entNum, vec3_t rayStart, vec3_t rayEnd, vec3_t scale, IHeapAllocator * heap, int traceFlags, int useLod, float fRadius) { Record(79, collRecMap, ghoul2, angles, position, frameNumber, entNum, rayStart, rayEnd, scale, heap, traceFlags, useLod, fRadius); }
static void RecRe80(CollisionRecord_s * collRecMap, CMorrow2Info_v * ghoul2, const vec3_t angles, const vec3_t position, int frameNumber, int entNum, vec3_t rayStart, vec3_t rayEnd, vec3_t scale, IHeapAllocator * heap, int traceFlags, int useLod, float fRadius) { Record(80, collRecMap, ghoul2, angles, position, frameNumber, entNum, rayStart, rayEnd, scale, heap, traceFlags, useLod, fRadius); }
static int RecRe81(CMorrow2Info_v & from, CMorrow2Info_v & to, int modelIndex) { Record(81, &from, &to, modelIndex); return 0; }
static void RecRe82(CMorrow2Info_v & from, int modelFrom, CMorrow2Info_v & to, int modelTo) { Record(82, &from, modelFrom, &to, modelTo); }
static kboolean RecRe84(CMorrow2Info_v & ghoul2, int modelIndex, const char * boneName) { Record(84, &ghoul2, modelIndex, boneName); return 0; }
static void RecRe85(CMorrow2Info_v & from, CMorrow2Info_v ** to) { Record(85, &from, to); }
static kboolean RecRe90(CMorrow2Info_v & ghoul2, int modelIndex, int boltIndex, mdxaBone_s * matrix, const vec3_t angles, const vec3_t position, int frameNum, int * modelList, vec3_t scale) { Record(90, &ghoul2, modelIndex, boltIndex, matrix, angles, position, frameNum, modelList, scale); return 0; }
// The model index comes second here but last in slot 276. That case passes 1009 at the end and
// expects it directly after the instance, with the bone name and the output pointers following in
// their old order.
static kboolean RecRe91(CMorrow2Info_v & ghoul2, int modelIndex, const char * boneName, int currentTime, float * currentFrame, int * startFrame, int * endFrame, int * flags, float * animSpeed, int * modelList) { Record(91, &ghoul2, modelIndex, boneName, currentTime, currentFrame, startFrame, endFrame, flags, animSpeed, modelList); return 0; }
// The null result matters. Slot 277 copies the returned name into the module's buffer, and its
// case passes the invented buffer address 0x10200; a non-null name would make the slot write
// there. With null the slot leaves the buffer alone, as the last part of
// NameCopiesNeverWritePastTheNameField checks.
static char *RecRe94(CMorrow2Info_v & ghoul2, int modelIndex) { Record(94, &ghoul2, modelIndex); return nullptr; }
static kboolean RecRe97(CMorrow2Info_v & ghoul2, const char * boneName, vec3_t pos, vec3_t entAngles, vec3_t entPos, vec3_t entScale) { Record(97, &ghoul2, boneName, pos, entAngles, entPos, entScale); return 0; }
// Null for the same reason as in RecRe94, since the case for slot 308 passes the invented buffer
// 0x10300. The two integers also change places on the way: the slot is called with 1001 and 1002,
// and the model index and surface number logged here are 1002 and 1001.
static char *RecRe99(CMorrow2Info_v & ghoul2, int modelIndex, int surfNumber) { Record(99, &ghoul2, modelIndex, surfNumber); return nullptr; }
static int RecRe101(CMorrow2Info_v & ghoul2, int modelIndex, const char * surfaceName) { Record(101, &ghoul2, modelIndex, surfaceName); return 0; }
static int RecRe103(CMorrow2Info_v & ghoul2) { Record(103, &ghoul2); return 0; }
static kboolean RecRe105(CMorrow2Info_v ** ghlInfo, int modelIndex) { Record(105, ghlInfo, modelIndex); return 0; }
static kboolean RecRe106(CMorrow2Info_v & ghoul2) { Record(106, &ghoul2); return 0; }
static kboolean RecRe107(CMorrow2Info_v & ghoul2, int time, sharedIKMoveParams_s * params) { Record(107, &ghoul2, time, params); return 0; }
static int RecRe108(CMorrow2Info_v ** ghoul2Ptr, const char * fileName, int modelIndex, int customSkin, int customShader, int modelFlags, int lodBias) { Record(108, ghoul2Ptr, fileName, modelIndex, customSkin, customShader, modelFlags, lodBias); return 0; }
static void RecRe111(CMorrow2Info * ghlInfo, int frame) { Record(111, ghlInfo, frame); }
static void RecRe112(CMorrow2Info * ghlInfo) { Record(112, ghlInfo); }
// Slot 307 takes only the instance, so the model index has to be supplied by the slot; the
// expected value is 0.
static kboolean RecRe115(CMorrow2Info_v & ghoul2, int modelIndex) { Record(115, &ghoul2, modelIndex); return 0; }
static kboolean RecRe118(CMorrow2Info_v & ghoul2, const char * boneName, vec3_t pos) { Record(118, &ghoul2, boneName, pos); return 0; }
static kboolean RecRe119(CMorrow2Info_v & ghoul2, const char * boneName, vec3_t velocity) { Record(119, &ghoul2, boneName, velocity); return 0; }
static kboolean RecRe120(CMorrow2Info_v & ghoul2, kboolean force) { Record(120, &ghoul2, force); return 0; }
static kboolean RecRe121(CMorrow2Info_v & ghoul2, const char * boneName, vec3_t min, vec3_t max) { Record(121, &ghoul2, boneName, min, max); return 0; }
static kboolean RecRe122(CMorrow2Info_v & ghoul2, const char * boneName, float speed) { Record(122, &ghoul2, boneName, speed); return 0; }
// The model index stands before the bone name here, the other way round from slot 303, which is
// called with the name 0x10100 and then 1002 and is expected to log 1002 and then 0x10100.
static kboolean RecRe124(CMorrow2Info_v & ghoul2, int modelIndex, const char * boneName) { Record(124, &ghoul2, modelIndex, boneName); return 0; }
static kboolean RecRe125(CMorrow2Info_v ** ghlInfo, int modelIndex) { Record(125, ghlInfo, modelIndex); return 0; }
static kboolean RecRe126(CMorrow2Info_v ** ghlInfo) { Record(126, ghlInfo); return 0; }
// Besides being an entry point of its own, this is where a ragdoll call without parameters ends
// up: M2API_SetRagDoll with null is expected to log 128 and not 142.
static void RecRe128(CMorrow2Info_v & ghoul2) { Record(128, &ghoul2); }
static void RecRe130(CMorrow2Info_v & ghoul2, int modelIndex, int boltInfo) { Record(130, &ghoul2, modelIndex, boltInfo); }
static kboolean RecRe131(CMorrow2Info_v & ghoul2, int modelIndex, const char * boneName, const vec3_t angles, int flags, int up, int left, int forward, int * modelList, int blendTime, int currentTime) { Record(131, &ghoul2, modelIndex, boneName, angles, flags, up, left, forward, modelList, blendTime, currentTime); return 0; }
static kboolean RecRe135(CMorrow2Info_v & ghoul2, int modelIndex, const char * boneName, int startFrame, int endFrame, int flags, float animSpeed, int currentTime, float setFrame, int blendTime) { Record(135, &ghoul2, modelIndex, boneName, startFrame, endFrame, flags, animSpeed, currentTime, setFrame, blendTime); return 0; }
static kboolean RecRe137(CMorrow2Info_v & ghoul2, int time, const char * boneName, int ikState, sharedSetBoneIKStateParams_s * params) { Record(137, &ghoul2, time, boneName, ikState, params); return 0; }
static void RecRe139(CMorrow2Info_v & ghoul2, int * modelList, int * skinList) { Record(139, &ghoul2, modelList, skinList); }
static kboolean RecRe141(CMorrow2Info_v & ghoul2, int boltIndex) { Record(141, &ghoul2, boltIndex); return 0; }
// Unlike the update record of RecRe69, the parameters arrive here under the module's own address:
// the case for slot 293 passes 0x10100 and expects 0x10100. The two record types must therefore
// agree in layout, or this slot would need a conversion of its own.
static void RecRe142(CMorrow2Info_v & ghoul2, CRagDollParams * params) { Record(142, &ghoul2, params); }
static kboolean RecRe143(CMorrow2Info_v & ghoul2, int modelIndex, const char * surfaceName) { Record(143, &ghoul2, modelIndex, surfaceName); return 0; }
static kboolean RecRe145(CMorrow2Info_v & ghoul2, int modelIndex, int customSkin, int renderSkin) { Record(145, &ghoul2, modelIndex, customSkin, renderSkin); return 0; }
static kboolean RecRe146(CMorrow2Info_v & ghoul2, const char * surfaceName, int flags) { Record(146, &ghoul2, surfaceName, flags); return 0; }


// Builds the matching renderer table. Only the M2API entries with a recorder are set, and the
// braces leave the rest null, so a slot that called some other renderer function would crash
// instead of passing unnoticed. As with the bot library table, the caller owns the copy.
refapi_s RecordingRe() {
    refapi_s t{};
    t.M2API_AddBolt = RecRe66;
    t.M2API_AnimateM2ModelsRag = RecRe69;
    t.M2API_AttachInstanceToEntNum = RecRe72;
    t.M2API_AbsurdSmoothing = RecRe73;
    t.M2API_BoltMatrixReconstruction = RecRe74;
    t.M2API_BoltMatrixSPMethod = RecRe75;
    t.M2API_CleanEntAttachments = RecRe76;
    t.M2API_CleanMorrow2Models = RecRe77;
    t.M2API_ClearAttachedInstance = RecRe78;
    t.M2API_CollisionDetect = RecRe79;
    t.M2API_CollisionDetectCache = RecRe80;
    t.M2API_CopyMorrow2Instance = RecRe81;
    t.M2API_CopySpecificM2Model = RecRe82;
    t.M2API_DoesBoneExist = RecRe84;
    t.M2API_DuplicateMorrow2Instance = RecRe85;
    t.M2API_GetBoltMatrix = RecRe90;
    t.M2API_GetBoneAnim = RecRe91;
    t.M2API_GetMRAName = RecRe94;
    t.M2API_GetRagBonePos = RecRe97;
    t.M2API_GetSurfaceName = RecRe99;
    t.M2API_GetSurfaceRenderStatus = RecRe101;
    t.M2API_Morrow2Size = RecRe103;
    t.M2API_HasMorrow2ModelOnIndex = RecRe105;
    t.M2API_HaveWeMorrow2Models = RecRe106;
    t.M2API_IKMove = RecRe107;
    t.M2API_InitMorrow2Model = RecRe108;
    t.M2API_ListBones = RecRe111;
    t.M2API_ListSurfaces = RecRe112;
    t.M2API_OverrideServerWithClientData = RecRe115;
    t.M2API_RagEffectorGoal = RecRe118;
    t.M2API_RagEffectorKick = RecRe119;
    t.M2API_RagForceSolve = RecRe120;
    t.M2API_RagPCJConstraint = RecRe121;
    t.M2API_RagPCJGradientSpeed = RecRe122;
    t.M2API_RemoveBone = RecRe124;
    t.M2API_RemoveMorrow2Model = RecRe125;
    t.M2API_RemoveMorrow2Models = RecRe126;
    t.M2API_ResetRagDoll = RecRe128;
    t.M2API_SetBoltInfo = RecRe130;
    t.M2API_SetBoneAngles = RecRe131;
    t.M2API_SetBoneAnim = RecRe135;
    t.M2API_SetBoneIKState = RecRe137;
    t.M2API_SetMorrow2ModelIndexes = RecRe139;
    t.M2API_SetNewOrigin = RecRe141;
    t.M2API_SetRagDoll = RecRe142;
    t.M2API_SetRootSurface = RecRe143;
    t.M2API_SetSkin = RecRe145;
    t.M2API_SetSurfaceOnOff = RecRe146;
    return t;
}

// An invented address that is only compared, never used as a heap. It lies below the 0x10000 range
// from which the cases take their pointers, so it cannot be mistaken for an argument that a slot
// passed through from the wrong place.
constexpr intptr_t kHeap = 0x7000;  // the server's skeletal scratch heap, as the slots see it
// The table under test. It is a global and not a fixture member because the lambdas in SlotCases
// capture nothing and are built only once, while the fixture object is new for each test. SetUp
// clears and refills it every time.
gameimport_s table;

// One row: a call through the import table and the log it must leave. Two numberings meet here,
// the import slot in this struct and the export number inside each Call. For example import slot
// 117 is expected to reach bot library entry 48.
struct SlotCase {
    // Used only in the failure message. The lambda picks the member by name, so a wrong number
    // here would mislead the reader of a failure without changing what is tested.
    int slot;
    std::function<void()> call;
    // A list because one slot may make several calls, and their order is part of the check. Slot
    // 268 expects three calls; most rows expect one.
    std::vector<Call> expected;
};

// The arguments tell their own position, counted from zero: integers are 1000 plus the position,
// pointers 0x10000 plus 0x100 times the position, and floats the position plus a half. In slot 153
// the third argument is 0x10200, the fourth 1003 and the sixth 5.5f. A swapped or shifted argument
// is thus visible at once in the log. New rows should follow the same pattern.
const std::vector<SlotCase> &SlotCases() {
    // Built on the first call and kept until the program ends. This is possible because the
    // lambdas look at the global table only when they run, so rows built in one test still work
    // after a later SetUp has refilled the table.
    static const std::vector<SlotCase> cases = {
        {117, [] { table.BotLoadCharacter((char *)0x10000, 1.5f); }, {{48, {0x10000, F(1.5f)}}}},
        {118, [] { table.BotFreeCharacter(1000); }, {{49, {1000}}}},
        {119, [] { table.Characteristic_Float(1000, 1001); }, {{50, {1000, 1001}}}},
        {120, [] { table.Characteristic_BFloat(1000, 1001, 2.5f, 3.5f); }, {{51, {1000, 1001, F(2.5f), F(3.5f)}}}},
        {121, [] { table.Characteristic_Integer(1000, 1001); }, {{52, {1000, 1001}}}},
        {122, [] { table.Characteristic_BInteger(1000, 1001, 1002, 1003); }, {{53, {1000, 1001, 1002, 1003}}}},
        {123, [] { table.Characteristic_String(1000, 1001, (char *)0x10200, 1003); }, {{54, {1000, 1001, 0x10200, 1003}}}},
        {124, [] { table.BotAllocChatState(); }, {{55, {}}}},
        {125, [] { table.BotFreeChatState(1000); }, {{56, {1000}}}},
        {126, [] { table.BotQueueConsoleMessage(1000, 1001, (char *)0x10200); }, {{57, {1000, 1001, 0x10200}}}},
        {127, [] { table.BotRemoveConsoleMessage(1000, 1001); }, {{58, {1000, 1001}}}},
        {128, [] { table.BotNextConsoleMessage(1000, (bot_consolemessage_s *)0x10100); }, {{59, {1000, 0x10100}}}},
        {129, [] { table.BotNumConsoleMessages(1000); }, {{60, {1000}}}},
        {130, [] { table.BotInitialChat(1000, (char *)0x10100, 1002, (char *)0x10300, (char *)0x10400, (char *)0x10500, (char *)0x10600, (char *)0x10700, (char *)0x10800, (char *)0x10900, (char *)0x10a00); }, {{61, {1000, 0x10100, 1002, 0x10300, 0x10400, 0x10500, 0x10600, 0x10700, 0x10800, 0x10900, 0x10a00}}}},
        {131, [] { table.BotReplyChat(1000, (char *)0x10100, 1002, 1003, (char *)0x10400, (char *)0x10500, (char *)0x10600, (char *)0x10700, (char *)0x10800, (char *)0x10900, (char *)0x10a00, (char *)0x10b00); }, {{63, {1000, 0x10100, 1002, 1003, 0x10400, 0x10500, 0x10600, 0x10700, 0x10800, 0x10900, 0x10a00, 0x10b00}}}},
        {132, [] { table.BotChatLength(1000); }, {{64, {1000}}}},
        {133, [] { table.BotEnterChat(1000, 1001, 1002); }, {{65, {1000, 1001, 1002}}}},
        {134, [] { table.StringContains((char *)0x10000, (char *)0x10100, 1002); }, {{67, {0x10000, 0x10100, 1002}}}},
        {135, [] { table.BotFindMatch((char *)0x10000, (bot_match_s *)0x10100, 1002); }, {{68, {0x10000, 0x10100, 1002}}}},
        {136, [] { table.BotMatchVariable((bot_match_s *)0x10000, 1001, (char *)0x10200, 1003); }, {{69, {0x10000, 1001, 0x10200, 1003}}}},
        {137, [] { table.UnifyWhiteSpaces((char *)0x10000); }, {{70, {0x10000}}}},
        {138, [] { table.BotReplaceSynonyms((char *)0x10000, 1001); }, {{71, {0x10000, 1001}}}},
        {139, [] { table.BotLoadChatFile(1000, (char *)0x10100, (char *)0x10200); }, {{72, {1000, 0x10100, 0x10200}}}},
        {140, [] { table.BotSetChatGender(1000, 1001); }, {{73, {1000, 1001}}}},
        {141, [] { table.BotSetChatName(1000, (char *)0x10100, 1002); }, {{74, {1000, 0x10100, 1002}}}},
        {142, [] { table.BotResetGoalState(1000); }, {{75, {1000}}}},
        {143, [] { table.BotResetAvoidGoals(1000); }, {{76, {1000}}}},
        {144, [] { table.BotPushGoal(1000, (bot_goal_s *)0x10100); }, {{78, {1000, 0x10100}}}},
        {145, [] { table.BotPopGoal(1000); }, {{79, {1000}}}},
        {146, [] { table.BotEmptyGoalStack(1000); }, {{80, {1000}}}},
        {147, [] { table.BotDumpAvoidGoals(1000); }, {{81, {1000}}}},
        {148, [] { table.BotDumpGoalStack(1000); }, {{82, {1000}}}},
        {149, [] { table.BotGoalName(1000, (char *)0x10100, 1002); }, {{83, {1000, 0x10100, 1002}}}},
        {150, [] { table.BotGetTopGoal(1000, (bot_goal_s *)0x10100); }, {{84, {1000, 0x10100}}}},
        {151, [] { table.BotGetSecondGoal(1000, (bot_goal_s *)0x10100); }, {{85, {1000, 0x10100}}}},
        {152, [] { table.BotChooseLTGItem(1000, (float *)0x10100, (int *)0x10200, 1003); }, {{86, {1000, 0x10100, 0x10200, 1003}}}},
        {153, [] { table.BotChooseNBGItem(1000, (float *)0x10100, (int *)0x10200, 1003, (bot_goal_s *)0x10400, 5.5f); }, {{87, {1000, 0x10100, 0x10200, 1003, 0x10400, F(5.5f)}}}},
        {154, [] { table.BotTouchingGoal((float *)0x10000, (bot_goal_s *)0x10100); }, {{88, {0x10000, 0x10100}}}},
        {155, [] { table.BotItemGoalInVisButNotVisible(1000, (float *)0x10100, (float *)0x10200, (bot_goal_s *)0x10300); }, {{89, {1000, 0x10100, 0x10200, 0x10300}}}},
        {156, [] { table.BotGetLevelItemGoal(1000, (char *)0x10100, (bot_goal_s *)0x10200); }, {{90, {1000, 0x10100, 0x10200}}}},
        {157, [] { table.BotAvoidGoalTime(1000, 1001); }, {{93, {1000, 1001}}}},
        {158, [] { table.BotInitLevelItems(); }, {{95, {}}}},
        {159, [] { table.BotUpdateEntityItems(); }, {{96, {}}}},
        {160, [] { table.BotLoadItemWeights(1000, (char *)0x10100); }, {{97, {1000, 0x10100}}}},
        {161, [] { table.BotFreeItemWeights(1000); }, {{98, {1000}}}},
        {162, [] { table.BotSaveGoalFuzzyLogic(1000, (char *)0x10100); }, {{100, {1000, 0x10100}}}},
        {163, [] { table.BotAllocGoalState(1000); }, {{102, {1000}}}},
        {164, [] { table.BotFreeGoalState(1000); }, {{103, {1000}}}},
        {165, [] { table.BotResetMoveState(1000); }, {{104, {1000}}}},
        {166, [] { table.BotMoveToGoal((bot_moveresult_s *)0x10000, 1001, (bot_goal_s *)0x10200, 1003); }, {{105, {0x10000, 1001, 0x10200, 1003}}}},
        {167, [] { table.BotMoveInDirection(1000, (float *)0x10100, 2.5f, 1003); }, {{106, {1000, 0x10100, F(2.5f), 1003}}}},
        {168, [] { table.BotResetAvoidReach(1000); }, {{107, {1000}}}},
        {169, [] { table.BotResetLastAvoidReach(1000); }, {{108, {1000}}}},
        {170, [] { table.BotReachabilityArea((float *)0x10000, 1001); }, {{109, {0x10000, 1001}}}},
        {171, [] { table.BotMovementViewTarget(1000, (bot_goal_s *)0x10100, 1002, 3.5f, (float *)0x10400); }, {{110, {1000, 0x10100, 1002, F(3.5f), 0x10400}}}},
        {172, [] { table.BotAllocMoveState(); }, {{112, {}}}},
        {173, [] { table.BotFreeMoveState(1000); }, {{113, {1000}}}},
        {174, [] { table.BotInitMoveState(1000, (bot_initmove_s *)0x10100); }, {{114, {1000, 0x10100}}}},
        {175, [] { table.BotChooseBestFightWeapon(1000, (int *)0x10100); }, {{116, {1000, 0x10100}}}},
        {176, [] { table.BotGetWeaponInfo(1000, 1001, (weaponinfo_s *)0x10200); }, {{117, {1000, 1001, 0x10200}}}},
        {177, [] { table.BotLoadWeaponWeights(1000, (char *)0x10100); }, {{118, {1000, 0x10100}}}},
        {178, [] { table.BotAllocWeaponState(); }, {{119, {}}}},
        {179, [] { table.BotFreeWeaponState(1000); }, {{120, {1000}}}},
        {180, [] { table.BotResetWeaponState(1000); }, {{121, {1000}}}},
        {181, [] { table.GeneticParentsAndChildSelection(1000, (float *)0x10100, (int *)0x10200, (int *)0x10300, (int *)0x10400); }, {{122, {1000, 0x10100, 0x10200, 0x10300, 0x10400}}}},
        {182, [] { table.BotInterbreedGoalFuzzyLogic(1000, 1001, 1002); }, {{99, {1000, 1001, 1002}}}},
        {183, [] { table.BotMutateGoalFuzzyLogic(1000, 1.5f); }, {{101, {1000, F(1.5f)}}}},
        {184, [] { table.BotGetNextCampSpotGoal(1000, (bot_goal_s *)0x10100); }, {{91, {1000, 0x10100}}}},
        {185, [] { table.BotGetMapLocationGoal((char *)0x10000, (bot_goal_s *)0x10100); }, {{92, {0x10000, 0x10100}}}},
        {186, [] { table.BotNumInitialChats(1000, (char *)0x10100); }, {{62, {1000, 0x10100}}}},
        {187, [] { table.BotGetChatMessage(1000, (char *)0x10100, 1002); }, {{66, {1000, 0x10100, 1002}}}},
        {188, [] { table.BotRemoveFromAvoidGoals(1000, 1001); }, {{77, {1000, 1001}}}},
        {189, [] { table.BotPredictVisiblePosition((float *)0x10000, 1001, (bot_goal_s *)0x10200, 1003, (float *)0x10400); }, {{111, {0x10000, 1001, 0x10200, 1003, 0x10400}}}},
        {190, [] { table.BotSetAvoidGoalTime(1000, 1001, 2.5f); }, {{94, {1000, 1001, F(2.5f)}}}},
        {191, [] { table.BotAddAvoidSpot(1000, (float *)0x10100, 2.5f, 1003); }, {{115, {1000, 0x10100, F(2.5f), 1003}}}},
        {192, [] { table.BotLibSetup(); }, {{123, {}}}},
        {193, [] { table.BotLibShutdown(); }, {{124, {}}}},
        {194, [] { table.BotLibVarSet((char *)0x10000, (char *)0x10100); }, {{125, {0x10000, 0x10100}}}},
        {195, [] { table.BotLibVarGet((char *)0x10000, (char *)0x10100, 1002); }, {{126, {0x10000, 0x10100, 1002}}}},
        {196, [] { table.BotLibDefine((char *)0x10000); }, {{127, {0x10000}}}},
        {197, [] { table.BotLibStartFrame(0.5f); }, {{134, {F(0.5f)}}}},
        {198, [] { table.BotLibLoadMap((const char *)0x10000); }, {{135, {0x10000}}}},
        {199, [] { table.BotLibUpdateEntity(1000, (bot_entitystate_s *)0x10100); }, {{136, {1000, 0x10100}}}},
        {200, [] { table.BotLibTest(1000, (char *)0x10100, (float *)0x10200, (float *)0x10300); }, {{137, {1000, 0x10100, 0x10200, 0x10300}}}},
        {206, [] { table.AAS_EnableRoutingArea(1000, 1001); }, {{17, {1000, 1001}}}},
        {207, [] { table.AAS_BBoxAreas((float *)0x10000, (float *)0x10100, (int *)0x10200, 1003); }, {{7, {0x10000, 0x10100, 0x10200, 1003}}}},
        {208, [] { table.AAS_AreaInfo(1000, (aas_areainfo_s *)0x10100); }, {{8, {1000, 0x10100}}}},
        {209, [] { table.AAS_EntityInfo(1000, (aas_entityinfo_s *)0x10100); }, {{0, {1000, 0x10100}}}},
        {210, [] { table.AAS_Initialized(); }, {{1, {}}}},
        {211, [] { table.AAS_PresenceTypeBoundingBox(1000, (float *)0x10100, (float *)0x10200); }, {{2, {1000, 0x10100, 0x10200}}}},
        {212, [] { table.AAS_Time(); }, {{3, {}}}},
        {213, [] { table.AAS_PointAreaNum((float *)0x10000); }, {{4, {0x10000}}}},
        {214, [] { table.AAS_TraceAreas((float *)0x10000, (float *)0x10100, (int *)0x10200, (vec3_t *)0x10300, 1004); }, {{6, {0x10000, 0x10100, 0x10200, 0x10300, 1004}}}},
        {215, [] { table.AAS_PointContents((float *)0x10000); }, {{9, {0x10000}}}},
        {216, [] { table.AAS_NextBSPEntity(1000); }, {{10, {1000}}}},
        {217, [] { table.AAS_ValueForBSPEpairKey(1000, (char *)0x10100, (char *)0x10200, 1003); }, {{11, {1000, 0x10100, 0x10200, 1003}}}},
        {218, [] { table.AAS_VectorForBSPEpairKey(1000, (char *)0x10100, (float *)0x10200); }, {{12, {1000, 0x10100, 0x10200}}}},
        {219, [] { table.AAS_FloatForBSPEpairKey(1000, (char *)0x10100, (float *)0x10200); }, {{13, {1000, 0x10100, 0x10200}}}},
        {220, [] { table.AAS_IntForBSPEpairKey(1000, (char *)0x10100, (int *)0x10200); }, {{14, {1000, 0x10100, 0x10200}}}},
        {221, [] { table.AAS_AreaReachability(1000); }, {{15, {1000}}}},
        {222, [] { table.AAS_AreaTravelTimeToGoalArea(1000, (float *)0x10100, 1002, 1003); }, {{16, {1000, 0x10100, 1002, 1003}}}},
        {223, [] { table.AAS_Swimming((float *)0x10000); }, {{20, {0x10000}}}},
        {224, [] { table.AAS_PredictClientMovement((aas_clientmove_s *)0x10000, 1001, (float *)0x10200, 1003, 1004, (float *)0x10500, (float *)0x10600, 1007, 1008, 9.5f, 1010, 1011, 1012); }, {{21, {0x10000, 1001, 0x10200, 1003, 1004, 0x10500, 0x10600, 1007, 1008, F(9.5f), 1010, 1011, 1012}}}},
        {225, [] { table.AAS_AlternativeRouteGoals((float *)0x10000, 1001, (float *)0x10200, 1003, 1004, (aas_altroutegoal_s *)0x10500, 1006, 1007); }, {{19, {0x10000, 1001, 0x10200, 1003, 1004, 0x10500, 1006, 1007}}}},
        {226, [] { table.AAS_PredictRoute((aas_predictroute_s *)0x10000, 1001, (float *)0x10200, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010); }, {{18, {0x10000, 1001, 0x10200, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010}}}},
        {227, [] { table.AAS_PointReachabilityAreaIndex((float *)0x10000); }, {{5, {0x10000}}}},
        {228, [] { table.EA_Say(1000, (char *)0x10100); }, {{23, {1000, 0x10100}}}},
        {229, [] { table.EA_SayTeam(1000, (char *)0x10100); }, {{24, {1000, 0x10100}}}},
        {230, [] { table.EA_Command(1000, (char *)0x10100); }, {{22, {1000, 0x10100}}}},
        {231, [] { table.EA_Action(1000, 1001); }, {{25, {1000, 1001}}}},
        {232, [] { table.EA_Gesture(1000); }, {{26, {1000}}}},
        {233, [] { table.EA_Talk(1000); }, {{27, {1000}}}},
        {234, [] { table.EA_Attack(1000); }, {{28, {1000}}}},
        {235, [] { table.EA_Alt_Attack(1000); }, {{38, {1000}}}},
        {236, [] { table.EA_ForcePower(1000); }, {{39, {1000}}}},
        {237, [] { table.EA_Use(1000); }, {{29, {1000}}}},
        {238, [] { table.EA_Respawn(1000); }, {{30, {1000}}}},
        {239, [] { table.EA_Crouch(1000); }, {{37, {1000}}}},
        {240, [] { table.EA_MoveUp(1000); }, {{31, {1000}}}},
        {241, [] { table.EA_MoveDown(1000); }, {{32, {1000}}}},
        {242, [] { table.EA_MoveForward(1000); }, {{33, {1000}}}},
        {243, [] { table.EA_MoveBack(1000); }, {{34, {1000}}}},
        {244, [] { table.EA_MoveLeft(1000); }, {{35, {1000}}}},
        {245, [] { table.EA_MoveRight(1000); }, {{36, {1000}}}},
        {246, [] { table.EA_SelectWeapon(1000, 1001); }, {{40, {1000, 1001}}}},
        {247, [] { table.EA_Jump(1000); }, {{41, {1000}}}},
        {248, [] { table.EA_DelayedJump(1000); }, {{42, {1000}}}},
        {249, [] { table.EA_Move(1000, (float *)0x10100, 2.5f); }, {{43, {1000, 0x10100, F(2.5f)}}}},
        {250, [] { table.EA_View(1000, (float *)0x10100); }, {{44, {1000, 0x10100}}}},
        {251, [] { table.EA_EndRegular(1000, 1.5f); }, {{45, {1000, F(1.5f)}}}},
        {252, [] { table.EA_GetInput(1000, 1.5f, (bot_input_s *)0x10200); }, {{46, {1000, F(1.5f), 0x10200}}}},
        {253, [] { table.EA_ResetInput(1000); }, {{47, {1000}}}},
        {254, [] { table.PC_LoadSource((const char *)0x10000); }, {{128, {0x10000}}}},
        {255, [] { table.PC_FreeSource(1000); }, {{129, {1000}}}},
        {256, [] { table.PC_ReadToken(1000, (pc_token_s *)0x10100); }, {{130, {1000, 0x10100}}}},
        {257, [] { table.PC_SourceFileAndLine(1000, (char *)0x10100, (int *)0x10200); }, {{131, {1000, 0x10100, 0x10200}}}},
        {262, [] { table.M2API_ListModelBones((void *)0x10000, 1001); }, {{111, {0x10000, 1001}}}},
        {263, [] { table.M2API_ListModelSurfaces((void *)0x10000); }, {{112, {0x10000}}}},
        {264, [] { table.M2API_HaveWeMorrow2Models((void *)0x10000); }, {{106, {0x10000}}}},
        {265, [] { table.M2API_SetMorrow2ModelIndexes((void *)0x10000, (int *)0x10100, (int *)0x10200); }, {{139, {0x10000, 0x10100, 0x10200}}}},
        {266, [] { table.M2API_GetBoltMatrix((void *)0x10000, 1001, 1002, (mdxaBone_s *)0x10300, (float *)0x10400, (float *)0x10500, 1006, (int *)0x10700, (float *)0x10800); }, {{90, {0x10000, 1001, 1002, 0x10300, 0x10400, 0x10500, 1006, 0x10700, 0x10800}}}},
        {267, [] { table.M2API_GetBoltMatrix_NoReconstruct((void *)0x10000, 1001, 1002, (mdxaBone_s *)0x10300, (float *)0x10400, (float *)0x10500, 1006, (int *)0x10700, (float *)0x10800); }, {{74, {0}}, {90, {0x10000, 1001, 1002, 0x10300, 0x10400, 0x10500, 1006, 0x10700, 0x10800}}}},
        {268, [] { table.M2API_GetBoltMatrix_NoRecNoRot((void *)0x10000, 1001, 1002, (mdxaBone_s *)0x10300, (float *)0x10400, (float *)0x10500, 1006, (int *)0x10700, (float *)0x10800); }, {{74, {0}}, {75, {1}}, {90, {0x10000, 1001, 1002, 0x10300, 0x10400, 0x10500, 1006, 0x10700, 0x10800}}}},
        {269, [] { table.M2API_InitMorrow2Model((void **)0x10000, (const char *)0x10100, 1002, 1003, 1004, 1005, 1006); }, {{108, {0x10000, 0x10100, 1002, 1003, 1004, 1005, 1006}}}},
        {270, [] { table.M2API_SetSkin((void *)0x10000, 1001, 1002, 1003); }, {{145, {0x10000, 1001, 1002, 1003}}}},
        {271, [] { table.M2API_Morrow2Size((void *)0x10000); }, {{103, {0x10000}}}},
        {272, [] { table.M2API_AddBolt((void *)0x10000, 1001, (const char *)0x10200); }, {{66, {0x10000, 1001, 0x10200}}}},
        {273, [] { table.M2API_SetBoltInfo((void *)0x10000, 1001, 1002); }, {{130, {0x10000, 1001, 1002}}}},
        {274, [] { table.M2API_SetBoneAngles((void *)0x10000, 1001, (const char *)0x10200, (float *)0x10300, 1004, 1005, 1006, 1007, (int *)0x10800, 1009, 1010); }, {{131, {0x10000, 1001, 0x10200, 0x10300, 1004, 1005, 1006, 1007, 0x10800, 1009, 1010}}}},
        {275, [] { table.M2API_SetBoneAnim((void *)0x10000, 1001, (const char *)0x10200, 1003, 1004, 1005, 6.5f, 1007, 8.5f, 1009); }, {{135, {0x10000, 1001, 0x10200, 1003, 1004, 1005, F(6.5f), 1007, F(8.5f), 1009}}}},
        {276, [] { table.M2API_GetBoneAnim((void *)0x10000, (const char *)0x10100, 1002, (float *)0x10300, (int *)0x10400, (int *)0x10500, (int *)0x10600, (float *)0x10700, (int *)0x10800, 1009); }, {{91, {0x10000, 1009, 0x10100, 1002, 0x10300, 0x10400, 0x10500, 0x10600, 0x10700, 0x10800}}}},
        {277, [] { table.M2API_GetMRAName((void *)0x10000, 1001, (char *)0x10200); }, {{94, {0x10000, 1001}}}},
        {278, [] { table.M2API_CopyMorrow2Instance((void *)0x10000, (void *)0x10100, 1002); }, {{81, {0x10000, 0x10100, 1002}}}},
        {279, [] { table.M2API_CopySpecificMorrow2Model((void *)0x10000, 1001, (void *)0x10200, 1003); }, {{82, {0x10000, 1001, 0x10200, 1003}}}},
        {280, [] { table.M2API_DuplicateMorrow2Instance((void *)0x10000, (void **)0x10100); }, {{85, {0x10000, 0x10100}}}},
        {281, [] { table.M2API_HasMorrow2ModelOnIndex((void **)0x10000, 1001); }, {{105, {0x10000, 1001}}}},
        {282, [] { table.M2API_RemoveMorrow2Model((void **)0x10000, 1001); }, {{125, {0x10000, 1001}}}},
        {283, [] { table.M2API_RemoveMorrow2Models((void **)0x10000); }, {{126, {0x10000}}}},
        {284, [] { table.M2API_CleanMorrow2Models((void **)0x10000); }, {{77, {0x10000}}}},
        {285, [] { table.M2API_CollisionDetect((CollisionRecord_s *)0x10000, (void *)0x10100, (float *)0x10200, (float *)0x10300, 1004, 1005, (float *)0x10600, (float *)0x10700, (float *)0x10800, 1009, 1010, 11.5f); }, {{79, {0x10000, 0x10100, 0x10200, 0x10300, 1004, 1005, 0x10600, 0x10700, 0x10800, kHeap, 1009, 1010, F(11.5f)}}}},
        {286, [] { table.M2API_CollisionDetectCache((CollisionRecord_s *)0x10000, (void *)0x10100, (float *)0x10200, (float *)0x10300, 1004, 1005, (float *)0x10600, (float *)0x10700, (float *)0x10800, 1009, 1010, 11.5f); }, {{80, {0x10000, 0x10100, 0x10200, 0x10300, 1004, 1005, 0x10600, 0x10700, 0x10800, kHeap, 1009, 1010, F(11.5f)}}}},
        {287, [] { table.M2API_SetRootSurface((void *)0x10000, 1001, (const char *)0x10200); }, {{143, {0x10000, 1001, 0x10200}}}},
        {288, [] { table.M2API_SetSurfaceOnOff((void *)0x10000, (const char *)0x10100, 1002); }, {{146, {0x10000, 0x10100, 1002}}}},
        {289, [] { table.M2API_SetNewOrigin((void *)0x10000, 1001); }, {{141, {0x10000, 1001}}}},
        {290, [] { table.M2API_DoesBoneExist((void *)0x10000, 1001, (const char *)0x10200); }, {{84, {0x10000, 1001, 0x10200}}}},
        {291, [] { table.M2API_GetSurfaceRenderStatus((void *)0x10000, 1001, (const char *)0x10200); }, {{101, {0x10000, 1001, 0x10200}}}},
        {292, [] { table.M2API_AbsurdSmoothing((void *)0x10000, 1001); }, {{73, {0x10000, 1001}}}},
        {293, [] { table.M2API_SetRagDoll((void *)0x10000, (sharedRagDollParams_s *)0x10100); }, {{142, {0x10000, 0x10100}}}},
        {295, [] { table.M2API_RagPCJConstraint((void *)0x10000, (const char *)0x10100, (float *)0x10200, (float *)0x10300); }, {{121, {0x10000, 0x10100, 0x10200, 0x10300}}}},
        {296, [] { table.M2API_RagPCJGradientSpeed((void *)0x10000, (const char *)0x10100, 2.5f); }, {{122, {0x10000, 0x10100, F(2.5f)}}}},
        {297, [] { table.M2API_RagEffectorGoal((void *)0x10000, (const char *)0x10100, (float *)0x10200); }, {{118, {0x10000, 0x10100, 0x10200}}}},
        {298, [] { table.M2API_GetRagBonePos((void *)0x10000, (const char *)0x10100, (float *)0x10200, (float *)0x10300, (float *)0x10400, (float *)0x10500); }, {{97, {0x10000, 0x10100, 0x10200, 0x10300, 0x10400, 0x10500}}}},
        {299, [] { table.M2API_RagEffectorKick((void *)0x10000, (const char *)0x10100, (float *)0x10200); }, {{119, {0x10000, 0x10100, 0x10200}}}},
        {300, [] { table.M2API_RagForceSolve((void *)0x10000, 1001); }, {{120, {0x10000, 1001}}}},
        {301, [] { table.M2API_SetBoneIKState((void *)0x10000, 1001, (const char *)0x10200, 1003, (sharedSetBoneIKStateParams_s *)0x10400); }, {{137, {0x10000, 1001, 0x10200, 1003, 0x10400}}}},
        {302, [] { table.M2API_IKMove((void *)0x10000, 1001, (sharedIKMoveParams_s *)0x10200); }, {{107, {0x10000, 1001, 0x10200}}}},
        {303, [] { table.M2API_RemoveBone((void *)0x10000, (const char *)0x10100, 1002); }, {{124, {0x10000, 1002, 0x10100}}}},
        {304, [] { table.M2API_AttachInstanceToEntNum((void *)0x10000, 1001, 1002); }, {{72, {0x10000, 1001, 1002}}}},
        {305, [] { table.M2API_ClearAttachedInstance(1000); }, {{78, {1000}}}},
        {306, [] { table.M2API_CleanEntAttachments(); }, {{76, {}}}},
        {307, [] { table.M2API_OverrideServer((void *)0x10000); }, {{115, {0x10000, 0}}}},
        {308, [] { table.M2API_GetSurfaceName((void *)0x10000, 1001, 1002, (char *)0x10300); }, {{99, {0x10000, 1002, 1001}}}},

    };
    return cases;
}

// Puts the recorders behind the server's global pointers for the length of one test and fills a
// fresh import table. Tests may exchange single entries of botlib or refs after SetUp; the slots
// are expected to look the entry up when they are called, so the exchange takes effect without
// filling the table again.
class ForwardSlots : public ::testing::Test {
protected:
    void SetUp() override {
        // The three globals are saved before anything is overwritten. Saving after the assignments
        // below would make TearDown put back pointers into this fixture, which is destroyed at the
        // end of the test.
        savedBotlib = botlib_export;
        savedRe = re;
        savedHeap = M2VertSpaceServer;
        // Both tables are copied into members, because the globals keep pointing at them after
        // SetUp returns. A fresh copy per test also undoes any entry that an earlier test
        // exchanged.
        botlib = RecordingBotlib();
        refs = RecordingRe();
        botlib_export = &botlib;
        re = &refs;
        // Slots 285 and 286 have to pass the server's heap on; setting it to the marker value lets
        // the log show that it was this global and not some other heap.
        M2VertSpaceServer = (IHeapAllocator *)kHeap;
        // The table still holds the pointers from the previous test. Without clearing it, a slot
        // that SV_FillForwardingImports had stopped filling would keep its old value and
        // EveryForwardingSlotIsFilled would still pass.
        memset(&table, 0, sizeof(table));
        SV_FillForwardingImports(&table);
        // Drops what earlier tests left in the log, so that tests which do not clear it themselves
        // can compare the whole list.
        calls.clear();
    }
    // Puts back the pointers that were installed before the test. The import table and the log are
    // left as they are, because the next SetUp resets both.
    void TearDown() override {
        botlib_export = savedBotlib;
        re = savedRe;
        M2VertSpaceServer = savedHeap;
    }
    // The first name is the table itself, the second a pointer to whatever library was installed
    // before. The star belongs to savedBotlib alone; the two declarations below are to be read the
    // same way.
    botlib_export_s botlib, *savedBotlib;
    refapi_s refs, *savedRe;
    IHeapAllocator *savedHeap;
};

}  // namespace

TEST_F(ForwardSlots, EverySlotReachesItsEntryPointWithItsArguments) {
    for (const SlotCase &c : SlotCases()) {
        // Each row has to start from an empty log, since the comparison is with the whole list.
        // That way an additional call made by a slot fails the row just as a wrong one does.
        calls.clear();
        c.call();
        // A failing row does not stop the loop, so one run reports each slot that is wrong, with
        // its import number.
        EXPECT_EQ(calls, c.expected) << "import slot " << c.slot;
    }
}

// Looks at the table as a plain sequence of pointers, so that slots are checked by position and
// not by name. Import slots 54 to 116, 201 to 205 and 294 have no row in SlotCases, and this loop
// is where their presence is checked.
TEST_F(ForwardSlots, EveryForwardingSlotIsFilled) {
    // This view holds only while gameimport_s consists of members of one pointer's size from its
    // first byte on, so that slot s lies at s times that size. A member of another size would
    // shift the numbers of those after it.
    const void *const *slots = (const void *const *)&table;
    // The range is 54 to 308 inclusive, 255 positions, of which the four skipped below leave 251
    // to check. The upper bound has to move along if slots are added at the end.
    for (int s = 54; s < 309; s++) {
        if (s >= 258 && s <= 261) continue;  // the game binding's own
        EXPECT_NE(slots[s], nullptr) << "import slot " << s;
    }
}

// The two null cases differ on purpose. A null ragdoll description is a request to reset, so it
// turns into another entry point, while a null update gives nothing to animate with and must not
// reach the renderer.
TEST_F(ForwardSlots, RagdollWithoutParametersResetsAndAnimateWithoutParametersDoesNothing) {
    table.M2API_SetRagDoll((void *)0x10000, nullptr);
    table.M2API_AnimateM2Models((void *)0x10000, 5, nullptr);
    // One list checks both calls above: the reset is there, and nothing follows it. The extra
    // parentheses keep the commas inside the braces from being read as further macro arguments.
    EXPECT_EQ(calls, (std::vector<Call>{{128, {0x10000}}}));
}

// A global, because the entry in the renderer table is a plain function pointer and the function
// behind it cannot capture a local of the test.
static CRagDollUpdateParams lastUpdate;
// Takes the place of RecRe69 when the contents of the record matter. It leaves the record's
// address out of the log, since the test cannot know it, and copies the record during the call so
// that the test does not depend on the pointer after the slot has returned. It must not be called
// with null parameters.
static void CaptureAnimate(CMorrow2Info_v &ghoul2, int time, CRagDollUpdateParams *params) {
    Record(69, &ghoul2, time);
    lastUpdate = *params;
}

TEST_F(ForwardSlots, AnimateCopiesTheModulesRagdollRecord) {
    // Changed after the import table was filled. That this works shows that the slot goes through
    // re at call time; a slot that had stored the function pointer while filling would still reach
    // RecRe69.
    refs.M2API_AnimateM2ModelsRag = CaptureAnimate;
    // The values count upwards through the record, three to each vector and then two integers.
    // Each checked element therefore has a value found nowhere else, and a field copied from the
    // wrong source shows which one it came from: the scale should hold 7, 8 and 9, so scale[1] is
    // 8.
    sharedRagDollUpdateParams_s params = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, 13, 14};
    table.M2API_AnimateM2Models((void *)0x10000, 77, &params);
    EXPECT_EQ(calls, (std::vector<Call>{{69, {0x10000, 77}}}));
    EXPECT_EQ(lastUpdate.angles[2], 3);
    EXPECT_EQ(lastUpdate.position[0], 4);
    EXPECT_EQ(lastUpdate.scale[1], 8);
    EXPECT_EQ(lastUpdate.velocity[2], 12);
    // The two integers follow the four vectors and are checked as well, because they would be the
    // first to go wrong if the record were copied with too short a length.
    EXPECT_EQ(lastUpdate.me, 13);
    EXPECT_EQ(lastUpdate.settleFrame, 14);
}

// What NameOf and SurfaceNameOf return. It points into a string owned by the running test, so the
// test has to set it back to null before that string goes away.
static char *returnedName;
static char *NameOf(CMorrow2Info_v &, int) { return returnedName; }
static char *SurfaceNameOf(CMorrow2Info_v &, int, int) { return returnedName; }

// The module's buffer has no size: a name longer than the skeletal formats'
// name field is cut to it, and nothing past the field is written.
TEST_F(ForwardSlots, NameCopiesNeverWritePastTheNameField) {
    // Both entries are replaced, since the normal recorders return null and would never make the
    // slots copy anything.
    refs.M2API_GetMRAName = NameOf;
    refs.M2API_GetSurfaceName = SurfaceNameOf;
    // One hundred characters must remain longer than the name field for the cut to take place, and
    // the 128 bytes of buf must remain larger than the field for the check behind it. Both sizes
    // need another look if SKELETAL_NAME_FIELD grows.
    std::string longName(100, 'n');
    returnedName = longName.data();
    const std::function<void(char *)> copies[] = {
        [](char *buf) { table.M2API_GetMRAName((void *)0x10000, 0, buf); },
        [](char *buf) { table.M2API_GetSurfaceName((void *)0x10000, 0, 0, buf); },
    };
    for (const auto &copy : copies) {
        char buf[128];
        // The fill leaves no zero byte in the buffer, so the zero that strlen finds must have been
        // written by the slot. It is repeated for each slot, or the second would be judged by what
        // the first left behind.
        memset(buf, 'x', sizeof(buf));
        copy(buf);
        // The field includes its terminator: with a field of N bytes, places 0 to N-2 hold the
        // letter n and place N-1 holds the zero, which makes the length N-1.
        EXPECT_EQ(strlen(buf), (size_t)SKELETAL_NAME_FIELD - 1);
        // The first byte behind the field must still hold the fill. This catches a terminator
        // placed one too far, which the length alone would catch only if the text had also grown.
        EXPECT_EQ(buf[SKELETAL_NAME_FIELD], 'x');
    }
    // An instance without a name: the slot must not write even a terminator, so the old text stays
    // whole. An empty string in buf would mean the slot had treated null as an empty name.
    returnedName = nullptr;
    char buf[8] = "keep";
    table.M2API_GetMRAName((void *)0x10000, 0, buf);
    EXPECT_STREQ(buf, "keep");
}

// ---- the legacy system calls ----

#include "common/vm.h"
#include "navigation/navigator.h"
#include "tests/server/core_fixture.h"

#include <cmath>
#include <initializer_list>

namespace {

// Runs the numbered system call interface on top of the same recorders. A call passes through
// SV_GameSystemCalls and ends in the same log, so the expected lists are written exactly as those
// of the import slots.
class LegacyCalls : public ForwardSlots {
protected:
    void SetUp() override {
        // Has to come before the base SetUp. Whatever the runtime does to the global pointers then
        // happens before they are saved and replaced; started afterwards, it could put its own
        // tables in place of the recorders.
        svtest::StartServerRuntime();
        ForwardSlots::SetUp();
        savedVM = currentVM;
        currentVM = &module;  // pointers pass only while a module is current
    }
    // Undoes SetUp in reverse order. The module record is a member of this fixture, so currentVM
    // must not go on pointing at it once the test is over.
    void TearDown() override {
        currentVM = savedVM;
        ForwardSlots::TearDown();
    }
    // A zeroed record whose address is all that the tests set up. It is a member and not a local
    // of SetUp because currentVM points at it during the whole test.
    vm_s module = {};
    vm_s *savedVM;
};

// Calls the interface as a module would, with the call number in the first word. The interface
// receives a bare array without a count, so the words not given are zero instead of leftovers. The
// list may hold at most sixteen words, number included. Syscall({110, F(-1.5f)}) sets the first
// two and leaves fourteen zeros.
intptr_t Syscall(std::initializer_list<intptr_t> list) {
    intptr_t args[16] = {};
    int i = 0;
    for (intptr_t a : list) args[i++] = a;
    return SV_GameSystemCalls(args);
}

// One row of the numbered interface. The rows pick out the calls where something changes on the
// way: 597 moves its last argument, 9, to second place; 624 swaps name and index; 606 inserts
// kHeap; 628 adds a 0; and 589 makes two settings before it fetches the matrix.
struct LegacyCase {
    std::vector<intptr_t> args;  // call number first
    std::vector<Call> expected;
};

// Numbers of each service range, at its ends and where a slot converts.
const LegacyCase kLegacyCases[] = {
    {{250}, {{123, {}}}},
    {{255, F(0.25f)}, {{134, {F(0.25f)}}}},
    {{258, 1, 0x10000, 0x10100, 0x10200}, {{137, {1, 0x10000, 0x10100, 0x10200}}}},
    {{300, 1, 2}, {{17, {1, 2}}}},
    {{303, 7, 0x10000}, {{0, {7, 0x10000}}}},
    {{318, 0x10000, 1, 0x10100, 2, 3, 0x10200, 0x10300, 4, 5, F(0.1f), 6, 7, 8},
     {{21, {0x10000, 1, 0x10100, 2, 3, 0x10200, 0x10300, 4, 5, F(0.1f), 6, 7, 8}}}},
    {{400, 3, 0x10000}, {{23, {3, 0x10000}}}},
    {{421, 3, 0x10000, F(200.0f)}, {{43, {3, 0x10000, F(200.0f)}}}},
    {{425, 3}, {{47, {3}}}},
    {{500, 0x10000, F(1.5f)}, {{48, {0x10000, F(1.5f)}}}},
    {{574, 2, 0x10000, F(3.0f), 1}, {{115, {2, 0x10000, F(3.0f), 1}}}},
    {{575, 0x10000, 1, 0x10100, 2, 3, 0x10200, 4, 5}, {{19, {0x10000, 1, 0x10100, 2, 3, 0x10200, 4, 5}}}},
    {{577, 0x10000}, {{5, {0x10000}}}},
    {{578, 0x10000}, {{128, {0x10000}}}},
    {{581, 1, 0x10000, 0x10100}, {{131, {1, 0x10000, 0x10100}}}},
    {{583, 0x10000, 4}, {{111, {0x10000, 4}}}},
    {{589, 0x10000, 1, 2, 0x10100, 0x10200, 0x10300, 3, 0x10400, 0x10500},
     {{74, {0}}, {75, {1}}, {90, {0x10000, 1, 2, 0x10100, 0x10200, 0x10300, 3, 0x10400, 0x10500}}}},
    {{597, 0x10000, 0x10100, 2, 0x10200, 0x10300, 0x10400, 0x10500, 0x10600, 0x10700, 9},
     {{91, {0x10000, 9, 0x10100, 2, 0x10200, 0x10300, 0x10400, 0x10500, 0x10600, 0x10700}}}},
    {{606, 0x10000, 0x10100, 0x10200, 0x10300, 4, 5, 0x10400, 0x10500, 0x10600, 6, 7, F(2.0f)},
     {{79, {0x10000, 0x10100, 0x10200, 0x10300, 4, 5, 0x10400, 0x10500, 0x10600, kHeap, 6, 7, F(2.0f)}}}},
    {{624, 0x10000, 0x10100, 3}, {{124, {0x10000, 3, 0x10100}}}},
    {{628, 0x10000}, {{115, {0x10000, 0}}}},
};

}  // namespace

// Only the log is compared here; the results are left to the tests below, as most recorders return
// zero anyway.
TEST_F(LegacyCalls, ServiceNumbersReachTheirSlotsWithConvertedArguments) {
    for (const LegacyCase &c : kLegacyCases) {
        calls.clear();
        // Sixteen zeroed words, renewed for every row so that no argument of a longer row stays
        // behind for a shorter one. The longest row, call 318, uses fourteen of them. Syscall
        // cannot be used because it takes an initializer list and the rows are vectors.
        intptr_t args[16] = {};
        std::copy(c.args.begin(), c.args.end(), args);
        SV_GameSystemCalls(args);
        EXPECT_EQ(calls, c.expected) << "legacy call " << c.args[0];
    }
}

// Returns something other than zero with an exact bit pattern, so that a lost result (0) and a
// result converted to an integer (2) can both be told from the right one, 0x40200000.
static float LibraryTime(void) { return 2.5f; }

// The interface returns an integer word, so a float result has to travel as its bits. Each
// expectation wraps the float in F for that reason; a call that returned the converted number
// would give 1 instead of the bits of 1.5f.
TEST_F(LegacyCalls, FloatResultsComeBackAsBitPatterns) {
    // Exchanges a single entry in the fixture's own table. The next test starts with a new table,
    // so nothing has to be put back.
    botlib.aas.AAS_Time = LibraryTime;
    EXPECT_EQ(Syscall({306}), F(2.5f));
    // A square root whose argument and result are both exact in binary, 2.25 and 1.5, so comparing
    // bit for bit is justified.
    EXPECT_EQ(Syscall({106, F(2.25f)}), F(1.5f));
    // Rounding down and, in the next line, up. The negative value tells them apart from cutting
    // off the fraction, which would give -1 for both, while rounding down must give -2. It also
    // covers results whose sign bit is set, which have to widen to the same word as F gives.
    EXPECT_EQ(Syscall({110, F(-1.5f)}), F(-2.0f));
    EXPECT_EQ(Syscall({111, F(-1.5f)}), F(-1.0f));
    // The result, a quarter of pi, is not exact. The expected value is computed in double
    // precision and narrowed to float before its bits are taken, so the call has to round in the
    // same way to match.
    EXPECT_EQ(Syscall({105, F(1.0f), F(1.0f)}), F((float)atan2(1.0, 1.0)));
    EXPECT_EQ(Syscall({103, F(0.0f)}), F(0.0f));
}

// These calls return the destination pointer, as memset and strncpy do in the C library, and the
// module can go on using it. Both the returned address and the buffer's contents are checked.
TEST_F(LegacyCalls, LibraryRoutinesReturnTheirDestination) {
    char buf[8] = "abcdefg";
    // Three bytes of seven are overwritten, so the rest of the text, defg, shows that the count
    // was respected.
    EXPECT_EQ(Syscall({100, (intptr_t)buf, 'z', 3}), (intptr_t)buf);
    EXPECT_STREQ(buf, "zzzdefg");
    // The count of 3 takes in the terminator of the source text, which is why the buffer reads as
    // just two letters although the old bytes behind them are still there.
    EXPECT_EQ(Syscall({102, (intptr_t)buf, (intptr_t) "hi", 3}), (intptr_t)buf);
    EXPECT_STREQ(buf, "hi");
    // This number and the two below are accepted without arguments and answer 0. They differ from
    // the numbers in UnknownNumbersEndWithBadTrap, which end the process.
    EXPECT_EQ(Syscall({112}), 0);
    EXPECT_EQ(Syscall({631}), 0);
    EXPECT_EQ(Syscall({632}), 0);
}

// Works on the real, global navigator and not on recorders, so the steps build on each other: the
// nodes have to exist before they can be connected, and the edge before it can be read.
TEST_F(LegacyCalls, NavigationNodeCountAndPathsFlag) {
    svtest::LoadLevel("room", cmtest::kRoom);  // HardConnect sweeps through the world
    // Empties the navigator, so that the first node added gets ID 0 whatever the loaded level or
    // an earlier test left in it.
    navigator.Free();
    vec3_t point = {1, 2, 3};
    EXPECT_EQ(Syscall({204, (intptr_t)point, 0, 20}), 0);  // AddRawPoint: the first ID
    // The same point again makes a second node with the next ID; equal positions are not merged.
    // The count checked next is therefore 2.
    EXPECT_EQ(Syscall({204, (intptr_t)point, 0, 20}), 1);
    EXPECT_EQ(Syscall({215}), 2);
    Syscall({206, 0, 1});  // HardConnect
    EXPECT_EQ(Syscall({213, 0}), 1);  // GetNodeNumEdges
    // Edge 0 of node 0 leads to node 1, the other end of the connection just made. Together with
    // the edge count this shows that the call returns the node at the far end and not the index of
    // the edge.
    EXPECT_EQ(Syscall({214, 0, 0}), 1);  // GetNodeEdge
    // Call 241 sets the flag and 240 reads it. The member is then read directly as well, which
    // shows that the two calls work on the navigator itself and not merely on a value they share
    // with each other.
    Syscall({241, 1});
    EXPECT_EQ(Syscall({240}), 1);
    EXPECT_EQ(navigator.pathsCalculated, 1);
    // Of 0x102 only the low byte, 0x02, is kept, so the read with the same pair 3 and 7 gives 2
    // and not 258.
    Syscall({238, 3, 7, 0x102});  // SetCheckedNode: the value passes as one byte
    EXPECT_EQ(Syscall({237, 3, 7}), 2);
    // The navigator outlives the test, so the nodes are released and the flag is set back to 0
    // here for whatever runs next.
    navigator.Free();
    navigator.pathsCalculated = 0;
}

// The legacy name calls bound their copies like slots 277 and 308 and return 0.
TEST_F(LegacyCalls, NameCallsNeverWritePastTheNameField) {
    // The same replacements as for the import slots: the legacy calls are expected to end in the
    // same two renderer entries.
    refs.M2API_GetMRAName = NameOf;
    refs.M2API_GetSurfaceName = SurfaceNameOf;
    std::string longName(100, 'n');
    returnedName = longName.data();
    char buf[128];
    const std::vector<intptr_t> nameCalls[] = {
        {598, 0x10000, 0, (intptr_t)buf},     // instance, model index, buffer
        {629, 0x10000, 0, 0, (intptr_t)buf},  // instance, surface number, model index, buffer
    };
    for (const std::vector<intptr_t> &call : nameCalls) {
        // Filled again for each call, for the same reason as in the slot test: the only zero byte
        // may be the one written by the call under test.
        memset(buf, 'x', sizeof(buf));
        intptr_t args[16] = {};
        std::copy(call.begin(), call.end(), args);
        // Zero and not the buffer's address, unlike calls 100 and 102, which return their
        // destination.
        EXPECT_EQ(SV_GameSystemCalls(args), 0);
        EXPECT_EQ(strlen(buf), (size_t)SKELETAL_NAME_FIELD - 1) << call[0];
        EXPECT_EQ(buf[SKELETAL_NAME_FIELD], 'x') << call[0];
    }
    // The pointer leads into longName, which is destroyed when this test returns.
    returnedName = nullptr;
}

// The statement runs in a child process, because the error call does not return. The child has to
// end with exit code 3, and the text passed by address has to appear in its error output.
TEST_F(LegacyCalls, ErrorCallEndsWithTheModulesText) {
    EXPECT_EXIT(Syscall({1, (intptr_t) "game says no"}), ::testing::ExitedWithCode(3), "game says no");
}

TEST_F(LegacyCalls, UnknownNumbersEndWithBadTrap) {
    // The numbers lie next to or between the ranges that the other tests use, for example 99 just
    // below 100, 249 just below 250 and 299 just below 300, with -1 for a negative number. A range
    // check that is off by one would forward such a number instead of refusing it.
    for (intptr_t number : {79, 99, 116, 199, 242, 249, 262, 299, 319, 399, 426, 499, 635, -1}) {
        // Every number needs a child process of its own, since the first one refused already ends
        // the process. The tail of the pattern demands the end of the text or a character that is
        // not a digit, so a message about 790 would not pass for 79.
        EXPECT_EXIT(Syscall({number}), ::testing::ExitedWithCode(3),
                    "Bad game system trap: " + std::to_string(number) + "($|[^0-9])")
            << number;
    }
}

// Scripting sees a converted copy of the module's entity: InitEnt without a
// scripting instance writes nothing, and ValidEnt's script name goes to the
// game's own record of the number, never into the copy.
TEST_F(LegacyCalls, ScriptingWritesStayOutOfTheConvertedEntity) {
    // Static storage keeps its contents between runs, and the test writes to it, so the memset
    // below is what gives a repeated run the same start.
    static sharedEntity_s ent;
    memset(&ent, 0, sizeof(ent));
    // The value 5 serves as a mark: it differs from zero and from the usual -1 for an empty entry,
    // so any initialisation of the slots would show in the loop after the call.
    for (int &slot : ent.taskSlots) slot = 5;
    char target[] = "door1", behaviour[] = "patrol";
    // A target name alone is not enough for call 62 to accept the entity; that takes a script name
    // or a behaviour script, as the two results below show.
    ent.targetName = target;
    Syscall({67, (intptr_t)&ent});
    for (int slot : ent.taskSlots) EXPECT_EQ(slot, 5);
    EXPECT_EQ(Syscall({62, (intptr_t)&ent}), 0);  // no script name, no behaviour script
    // With one behaviour script set the same entity is accepted. Nothing else changes between the
    // two calls, so the different result comes from this field.
    ent.behaviourScripts[0] = behaviour;
    EXPECT_EQ(Syscall({62, (intptr_t)&ent}), 1);
    // The entity was passed by address, so a script name written through to it would be seen here.
    // It stays null although the entity was accepted and has the target name door1.
    EXPECT_EQ(ent.scriptName, nullptr);
}
