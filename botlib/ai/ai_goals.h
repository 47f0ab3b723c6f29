// Goals: the item configuration ("items.c" under "botfiles", read at library
// set-up), the level items, map locations and camp spots of the current map
// (ai_items.cpp), and per-bot goal states with a goal stack, avoid goals and
// fuzzy item weights that choose long-term and nearby item goals
// (ai_goals.cpp). Goal states are handles 1 to 32.
#pragma once

#include "botlib/bot_records.h"

int BotSetupGoalAI(void);
void BotShutdownGoalAI(void);
void BotInitLevelItems(void);
void BotUpdateEntityItems(void);

void BotResetGoalState(int goalstate);
void BotResetAvoidGoals(int goalstate);
void BotRemoveFromAvoidGoals(int goalstate, int number);
void BotPushGoal(int goalstate, bot_goal_s *goal);
void BotPopGoal(int goalstate);
void BotEmptyGoalStack(int goalstate);
void BotDumpAvoidGoals(int goalstate);
void BotDumpGoalStack(int goalstate);
void BotGoalName(int number, char *name, int size);
int BotGetTopGoal(int goalstate, bot_goal_s *goal);
int BotGetSecondGoal(int goalstate, bot_goal_s *goal);
// 1 when a goal was chosen and pushed; 0 also when the stack was full (the
// goal is then neither pushed nor avoided).
int BotChooseLTGItem(int goalstate, float *origin, int *inventory, int travelflags);
int BotChooseNBGItem(int goalstate, float *origin, int *inventory, int travelflags, bot_goal_s *ltg,
                     float maxtime);
int BotTouchingGoal(float *origin, bot_goal_s *goal);
int BotItemGoalInVisButNotVisible(int viewer, float *eye, float *viewangles, bot_goal_s *goal);
int BotGetLevelItemGoal(int index, char *name, bot_goal_s *goal);
int BotGetNextCampSpotGoal(int num, bot_goal_s *goal);
int BotGetMapLocationGoal(char *name, bot_goal_s *goal);
float BotAvoidGoalTime(int goalstate, int number);
void BotSetAvoidGoalTime(int goalstate, int number, float avoidtime);
int BotLoadItemWeights(int goalstate, char *filename);
void BotFreeItemWeights(int goalstate);
void BotInterbreedGoalFuzzyLogic(int parent1, int parent2, int child);
void BotSaveGoalFuzzyLogic(int goalstate, char *filename);
void BotMutateGoalFuzzyLogic(int goalstate, float range);
int BotAllocGoalState(int client);
void BotFreeGoalState(int handle);
