// Stand-ins for what later parts of the bot library will build (see
// botlib_standin.h): each returns 0 or does nothing.
#include "botlib/botlib_standin.h"

#include "botlib/lib_local.h"

int AAS_AreaTravelTimeToGoalArea(int, float *, int, int) { return 0; }
int AAS_EnableRoutingArea(int, int) { return 0; }
int AAS_PredictRoute(aas_predictroute_s *, int, float *, int, int, int, int, int, int, int,
                                    int) {
    return 0;
}
int AAS_AlternativeRouteGoals(float *, int, float *, int, int, aas_altroutegoal_s *, int,
                                             int) {
    return 0;
}
void EA_Command(int, char *) {}
void EA_Say(int, char *) {}
void EA_SayTeam(int, char *) {}
void EA_Action(int, int) {}
void EA_Gesture(int) {}
void EA_Talk(int) {}
void EA_Attack(int) {}
void EA_Use(int) {}
void EA_Respawn(int) {}
void EA_MoveUp(int) {}
void EA_MoveDown(int) {}
void EA_MoveForward(int) {}
void EA_MoveBack(int) {}
void EA_MoveLeft(int) {}
void EA_MoveRight(int) {}
void EA_Crouch(int) {}
void EA_Alt_Attack(int) {}
void EA_ForcePower(int) {}
void EA_SelectWeapon(int, int) {}
void EA_Jump(int) {}
void EA_DelayedJump(int) {}
void EA_Move(int, float *, float) {}
void EA_View(int, float *) {}
void EA_EndRegular(int, float) {}
void EA_GetInput(int, float, bot_input_s *) {}
void EA_ResetInput(int) {}
int BotLoadCharacter(char *, float) { return 0; }
void BotFreeCharacter(int) {}
float Characteristic_Float(int, int) { return 0.0f; }
float Characteristic_BFloat(int, int, float, float) { return 0.0f; }
int Characteristic_Integer(int, int) { return 0; }
int Characteristic_BInteger(int, int, int, int) { return 0; }
void Characteristic_String(int, int, char *, int) {}
int BotAllocChatState() { return 0; }
void BotFreeChatState(int) {}
void BotQueueConsoleMessage(int, int, char *) {}
void BotRemoveConsoleMessage(int, int) {}
int BotNextConsoleMessage(int, bot_consolemessage_s *) { return 0; }
int BotNumConsoleMessages(int) { return 0; }
void BotInitialChat(int, char *, int, char *, char *, char *, char *, char *, char *, char *,
                                   char *) {}
int BotNumInitialChats(int, char *) { return 0; }
int BotReplyChat(int, char *, int, int, char *, char *, char *, char *, char *, char *, char *,
                                char *) {
    return 0;
}
int BotChatLength(int) { return 0; }
void BotEnterChat(int, int, int) {}
void BotGetChatMessage(int, char *, int) {}
int StringContains(char *, char *, int) { return 0; }
int BotFindMatch(char *, bot_match_s *, unsigned long) { return 0; }
void BotMatchVariable(bot_match_s *, int, char *, int) {}
void UnifyWhiteSpaces(char *) {}
void BotReplaceSynonyms(char *, unsigned long) {}
int BotLoadChatFile(int, char *, char *) { return 0; }
void BotSetChatGender(int, int) {}
void BotSetChatName(int, char *, int) {}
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
void BotResetMoveState(int) {}
void BotMoveToGoal(bot_moveresult_s *, int, bot_goal_s *, int) {}
int BotMoveInDirection(int, float *, float, int) { return 0; }
void BotResetAvoidReach(int) {}
void BotResetLastAvoidReach(int) {}
int BotReachabilityArea(float *, int) { return 0; }
int BotMovementViewTarget(int, bot_goal_s *, int, float, float *) { return 0; }
int BotPredictVisiblePosition(float *, int, bot_goal_s *, int, float *) { return 0; }
int BotAllocMoveState() { return 0; }
void BotFreeMoveState(int) {}
void BotInitMoveState(int, bot_initmove_s *) {}
void BotAddAvoidSpot(int, float *, float, int) {}
int BotChooseBestFightWeapon(int, int *) { return 0; }
void BotGetWeaponInfo(int, int, weaponinfo_s *) {}
int BotLoadWeaponWeights(int, char *) { return 0; }
int BotAllocWeaponState() { return 0; }
void BotFreeWeaponState(int) {}
void BotResetWeaponState(int) {}
int GeneticParentsAndChildSelection(int, float *, int *, int *, int *) { return 0; }
int EA_Setup(void) { return 0; }
void EA_Shutdown(void) {}
int BotSetupWeaponAI(void) { return 0; }
int BotSetupGoalAI(void) { return 0; }
int BotSetupMoveAI(void) { return 0; }
int BotSetupChatAI(void) { return 0; }
void BotShutdownChatAI(void) {}
void BotShutdownMoveAI(void) {}
void BotShutdownGoalAI(void) {}
void BotShutdownWeaponAI(void) {}
void BotShutdownWeights(void) {}
void BotShutdownCharacters(void) {}
void BotSetBrushModelTypes(void) {}
void AAS_FreeRoutingCaches(void) {}
void AAS_InitReachability(void) {}
int AAS_ContinueInitReachability(float) { return 0; }
void AAS_InitClustering(void) {}
void AAS_Optimize(void) {}
void AAS_InitRouting(void) {}
void AAS_RoutingInfo(void) {}
void AAS_WriteRouteCache(void) {}
void AAS_InitAlternativeRouting(void) {}
void AAS_ShutdownAlternativeRouting(void) {}
int AAS_BestReachableEntityArea(int) { return 0; }
