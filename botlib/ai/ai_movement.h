// Bot movement: the 32 move states, one movement step towards a goal along
// the reachabilities (ai_movement.cpp) and the handler of each travel type
// (ai_travel.cpp). The handlers issue elementary actions for the state's
// client; the game module turns them into the bot's input.
//
// Threading: one thread; the move states and the brush model kinds are
// globals of the library.
// Memory: each move state is a cleared zone block from GetClearedMemory.
//
// Choices:
// - Mover positions in a reachability's edge number are two signed 16-bit
//   halves, sign-extended explicitly; model numbers outside 0..511 are
//   unclassified.
// - A frame time of 0 or less in BotCheckBarrierJump gives a zero-length
//   forward trace, as the formula says (no guess at a default).
#pragma once

#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_world.h"
#include "botlib/bot_records.h"

#define MAX_MOVESTATES 32  // handles 1..32
#define MAX_AVOIDSPOTS 32
#define MAX_MODELTYPES 512

#define MODELKIND_PLAT 1
#define MODELKIND_BOB 2
#define MODELKIND_DOOR 3
#define MODELKIND_STATIC 4

// Entity numbers a trace answers for the world and for nothing.
#define BOT_ENTITYNUM_WORLD 1022
#define BOT_ENTITYNUM_NONE 1023

#define AVOIDREACH_TIME 6      // seconds a chosen reachability stays watched
#define AVOIDREACH_TRIES 4     // passed over after more tries than this
#define GRAPPLE_UNSEEN_TIME 0.4f

struct bot_avoidspot_s {
    vec3_t origin;
    float radius;
    int type;
};

struct bot_movestate_s {
    // inputs
    vec3_t origin;
    vec3_t velocity;
    vec3_t viewoffset;
    int entitynum;
    int client;
    float frameseconds;
    int presencetype;
    vec3_t viewangles;
    // route memory
    int areanum;
    int prevarea;
    int prevgoalarea;
    int currentreach;
    vec3_t prevorigin;
    int reachchoicearea;
    int moveflags;
    int jumpedreach;
    float grappleseentime;
    float prevgrappledist;
    float reachexpiretime;
    int watchedreach;
    float watchedreachtime;
    int watchedreachcount;
    bot_avoidspot_s avoidspots[MAX_AVOIDSPOTS];
    int avoidspotcount;
};

// ---- export slots 104-115 ------------------------------------------------------

void BotResetMoveState(int movestate);
void BotMoveToGoal(bot_moveresult_s *result, int movestate, bot_goal_s *goal, int travelflags);
int BotMoveInDirection(int movestate, float *dir, float speed, int type);
void BotResetAvoidReach(int movestate);
void BotResetLastAvoidReach(int movestate);
int BotReachabilityArea(float *origin, int client);
int BotMovementViewTarget(int movestate, bot_goal_s *goal, int travelflags, float lookahead, float *target);
int BotPredictVisiblePosition(float *origin, int areanum, bot_goal_s *goal, int travelflags, float *target);
int BotAllocMoveState(void);
void BotFreeMoveState(int handle);
void BotInitMoveState(int handle, bot_initmove_s *initmove);
void BotAddAvoidSpot(int movestate, float *origin, float radius, int type);

// ---- set-up, map load --------------------------------------------------------------

int BotSetupMoveAI(void);
void BotShutdownMoveAI(void);
void BotSetBrushModelTypes(void);
// The MODELKIND_* of a brush model as the map's entities set it; 0 for none
// and for a number outside the table.
int BotBrushModelType(int modelindex);

// ---- shared by the frame and the handlers -----------------------------------------

bot_movestate_s *BotMoveStateFromHandle(int handle);
int BotFuzzyPointReachabilityArea(vec3_t origin);
int BotReachabilityTime(aas_reachability_s *reach);
int BotGetReachabilityToGoal(vec3_t origin, int areanum, int lastgoalareanum, int lastareanum, int *avoidreach,
                             float *avoidreachtimes, int *avoidreachtries, bot_goal_s *goal, int travelflags,
                             bot_avoidspot_s *avoidspots, int numavoidspots, int *flags);
int BotAvoidSpots(vec3_t origin, aas_reachability_s *reach, bot_avoidspot_s *avoidspots, int numavoidspots);
float DistanceFromLineSquared(vec3_t p, vec3_t lp1, vec3_t lp2);
int BotOnTopOfEntity(bot_movestate_s *ms);
void BotCheckBlocked(bot_movestate_s *ms, vec3_t dir, int checkbottom, bot_moveresult_s *result);
int BotGapDistance(vec3_t origin, vec3_t hordir, int entnum);
int BotCheckBarrierJump(bot_movestate_s *ms, vec3_t dir, float speed);
bot_moveresult_s BotMoveInGoalArea(bot_movestate_s *ms, bot_goal_s *goal);
int BotWalkInDirection(bot_movestate_s *ms, vec3_t dir, float speed, int type);
int BotSwimInDirection(bot_movestate_s *ms, vec3_t dir, float speed, int type);
int BotVisible(int ent, vec3_t eye, vec3_t target);
float AngleDiff(float ang1, float ang2);
int BotValidTravel(vec3_t origin, aas_reachability_s *reach, int travelflags);
int Intersection(vec2_t p1, vec2_t p2, vec2_t p3, vec2_t p4, vec2_t out);

// Library variables of movement (read at each use).
float BotMaxStep(void);
float BotMaxBarrier(void);
float BotGravity(void);
int BotWeaponRocketLauncher(void);
int BotWeaponKRX10K(void);
int BotWeaponGrapple(void);
int BotEntityTypeMissile(void);
int BotOffhandGrapple(void);
char *BotCmdGrappleOn(void);
char *BotCmdGrappleOff(void);

// ---- travel handlers (ai_travel.cpp) ----------------------------------------------

bot_moveresult_s BotTravel_Walk(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotFinishTravel_Walk(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotTravel_Crouch(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotTravel_BarrierJump(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotFinishTravel_BarrierJump(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotTravel_Jump(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotFinishTravel_Jump(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotTravel_Ladder(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotTravel_WalkOffLedge(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotFinishTravel_WalkOffLedge(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotTravel_Swim(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotTravel_WaterJump(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotFinishTravel_WaterJump(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotTravel_Teleport(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotTravel_Elevator(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotFinishTravel_Elevator(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotTravel_RocketJump(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotTravel_KRXJump(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotFinishTravel_WeaponJump(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotTravel_Grapple(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotTravel_JumpPad(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotFinishTravel_JumpPad(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotTravel_FuncBobbing(bot_movestate_s *ms, aas_reachability_s *reach);
bot_moveresult_s BotFinishTravel_FuncBobbing(bot_movestate_s *ms, aas_reachability_s *reach);

int BotOnMover(vec3_t origin, int entnum, aas_reachability_s *reach);
void MoverBottomCenter(aas_reachability_s *reach, vec3_t bottomcenter);
int MoverDown(aas_reachability_s *reach);
void BotFuncBobStartEnd(aas_reachability_s *reach, vec3_t start, vec3_t end, vec3_t origin);
int BotAirControl(vec3_t origin, vec3_t velocity, vec3_t goal, vec3_t dir, float *speed);
int GrappleState(bot_movestate_s *ms, aas_reachability_s *reach);
void BotResetGrapple(bot_movestate_s *ms);

// The handler of a reachability's travel type on ground (finish 0) or in the
// air (finish 1); 0 when the type has none.
typedef bot_moveresult_s (*bot_travelhandler_t)(bot_movestate_s *ms, aas_reachability_s *reach);
bot_travelhandler_t BotTravelHandler(int traveltype, int finish);
