// Stand-ins for what later parts of the bot library will build (see
// botlib_standin.h): each returns 0 or does nothing.
#include "botlib/botlib_standin.h"

#include "botlib/aas_reach_local.h"
#include "botlib/lib_local.h"

void BotResetGoalState(int) {}
void BotResetAvoidGoals(int) {}
void BotRemoveFromAvoidGoals(int, int) {}
void BotPushGoal(int, bot_goal_s *) {}
void BotPopGoal(int) {}
void BotEmptyGoalStack(int) {}
void BotDumpAvoidGoals(int) {}
void BotDumpGoalStack(int) {}
void BotGoalName(int, char *, int) {}
int BotGetTopGoal(int, bot_goal_s *) { return 0; }
int BotGetSecondGoal(int, bot_goal_s *) { return 0; }
int BotChooseLTGItem(int, float *, int *, int) { return 0; }
int BotChooseNBGItem(int, float *, int *, int, bot_goal_s *, float) { return 0; }
int BotTouchingGoal(float *, bot_goal_s *) { return 0; }
int BotItemGoalInVisButNotVisible(int, float *, float *, bot_goal_s *) { return 0; }
int BotGetLevelItemGoal(int, char *, bot_goal_s *) { return 0; }
int BotGetNextCampSpotGoal(int, bot_goal_s *) { return 0; }
int BotGetMapLocationGoal(char *, bot_goal_s *) { return 0; }
float BotAvoidGoalTime(int, int) { return 0.0f; }
void BotSetAvoidGoalTime(int, int, float) {}
void BotInitLevelItems() {}
void BotUpdateEntityItems() {}
int BotLoadItemWeights(int, char *) { return 0; }
void BotFreeItemWeights(int) {}
void BotInterbreedGoalFuzzyLogic(int, int, int) {}
void BotSaveGoalFuzzyLogic(int, char *) {}
void BotMutateGoalFuzzyLogic(int, float) {}
int BotAllocGoalState(int) { return 0; }
void BotFreeGoalState(int) {}
int BotSetupGoalAI(void) { return 0; }
void BotShutdownGoalAI(void) {}
