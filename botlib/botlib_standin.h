// What later parts of the bot library will build, with the final names and
// signatures: the export slots not yet built and what set-up, shutdown, the
// frame and map load call. Each stands in by returning 0 or doing nothing.
// Each part that is built moves its declarations to its own header and its
// definitions out of botlib_standin.cpp.
#pragma once

#include "botlib/bot_records.h"
#include "botlib/aas_route.h"
#include "botlib/botlib.h"
// The parts built so far.
#include "botlib/ai_character.h"
#include "botlib/ai_chat.h"
#include "botlib/ai_movement.h"
#include "botlib/ai_weapons.h"
#include "botlib/ai_weights.h"
#include "botlib/ea_input.h"

void BotResetGoalState(int);
void BotResetAvoidGoals(int);
void BotRemoveFromAvoidGoals(int, int);
void BotPushGoal(int, bot_goal_s *);
void BotPopGoal(int);
void BotEmptyGoalStack(int);
void BotDumpAvoidGoals(int);
void BotDumpGoalStack(int);
void BotGoalName(int, char *, int);
int BotGetTopGoal(int, bot_goal_s *);
int BotGetSecondGoal(int, bot_goal_s *);
int BotChooseLTGItem(int, float *, int *, int);
int BotChooseNBGItem(int, float *, int *, int, bot_goal_s *, float);
int BotTouchingGoal(float *, bot_goal_s *);
int BotItemGoalInVisButNotVisible(int, float *, float *, bot_goal_s *);
int BotGetLevelItemGoal(int, char *, bot_goal_s *);
int BotGetNextCampSpotGoal(int, bot_goal_s *);
int BotGetMapLocationGoal(char *, bot_goal_s *);
float BotAvoidGoalTime(int, int);
void BotSetAvoidGoalTime(int, int, float);
void BotInitLevelItems();
void BotUpdateEntityItems();
int BotLoadItemWeights(int, char *);
void BotFreeItemWeights(int);
void BotInterbreedGoalFuzzyLogic(int, int, int);
void BotSaveGoalFuzzyLogic(int, char *);
void BotMutateGoalFuzzyLogic(int, float);
int BotAllocGoalState(int);
void BotFreeGoalState(int);
int BotSetupGoalAI(void);
void BotShutdownGoalAI(void);
