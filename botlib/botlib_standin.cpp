// Stand-in for the bot library until it is built: the tables, the version
// handshake and library variables; every other service answers its
// "nothing" value.
#include "botlib/botlib.h"

#include <cstring>
#include <map>
#include <string>

static botlib_import_s botimport;  // the library's own copy of the server's table
static botlib_export_s botlib_export;
static std::map<std::string, std::string> libvars;  // library variables by name

static int Export_BotLibVarSet(char *var_name, char *value) {
    libvars[var_name] = value;
    return 0;
}

static int Export_BotLibVarGet(char *var_name, char *value, int size) {
    if (size <= 0) return 0;
    auto it = libvars.find(var_name);
    const std::string text = it == libvars.end() ? std::string() : it->second;
    K_strncpyz(value, text.c_str(), size);
    return 0;
}

static void Standin_AAS_EntityInfo(int, aas_entityinfo_s *) {}
static int Standin_AAS_Initialized() { return 0; }
static void Standin_AAS_PresenceTypeBoundingBox(int, float *, float *) {}
static float Standin_AAS_Time() { return 0.0f; }
static int Standin_AAS_PointAreaNum(float *) { return 0; }
static int Standin_AAS_PointReachabilityAreaIndex(float *) { return 0; }
static int Standin_AAS_TraceAreas(float *, float *, int *, vec3_t *, int) { return 0; }
static int Standin_AAS_BBoxAreas(float *, float *, int *, int) { return 0; }
static int Standin_AAS_AreaInfo(int, aas_areainfo_s *) { return 0; }
static int Standin_AAS_PointContents(float *) { return 0; }
static int Standin_AAS_NextBSPEntity(int) { return 0; }
static int Standin_AAS_ValueForBSPEpairKey(int, char *, char *, int) { return 0; }
static int Standin_AAS_VectorForBSPEpairKey(int, char *, float *) { return 0; }
static int Standin_AAS_FloatForBSPEpairKey(int, char *, float *) { return 0; }
static int Standin_AAS_IntForBSPEpairKey(int, char *, int *) { return 0; }
static int Standin_AAS_AreaReachability(int) { return 0; }
static int Standin_AAS_AreaTravelTimeToGoalArea(int, float *, int, int) { return 0; }
static int Standin_AAS_EnableRoutingArea(int, int) { return 0; }
static int Standin_AAS_PredictRoute(aas_predictroute_s *, int, float *, int, int, int, int, int, int, int,
                                    int) {
    return 0;
}
static int Standin_AAS_AlternativeRouteGoals(float *, int, float *, int, int, aas_altroutegoal_s *, int,
                                             int) {
    return 0;
}
static int Standin_AAS_Swimming(float *) { return 0; }
static int Standin_AAS_PredictClientMovement(aas_clientmove_s *, int, float *, int, int, float *, float *,
                                             int, int, float, int, int, int) {
    return 0;
}
static void Standin_EA_Command(int, char *) {}
static void Standin_EA_Say(int, char *) {}
static void Standin_EA_SayTeam(int, char *) {}
static void Standin_EA_Action(int, int) {}
static void Standin_EA_Gesture(int) {}
static void Standin_EA_Talk(int) {}
static void Standin_EA_Attack(int) {}
static void Standin_EA_Use(int) {}
static void Standin_EA_Respawn(int) {}
static void Standin_EA_MoveUp(int) {}
static void Standin_EA_MoveDown(int) {}
static void Standin_EA_MoveForward(int) {}
static void Standin_EA_MoveBack(int) {}
static void Standin_EA_MoveLeft(int) {}
static void Standin_EA_MoveRight(int) {}
static void Standin_EA_Crouch(int) {}
static void Standin_EA_Alt_Attack(int) {}
static void Standin_EA_ForcePower(int) {}
static void Standin_EA_SelectWeapon(int, int) {}
static void Standin_EA_Jump(int) {}
static void Standin_EA_DelayedJump(int) {}
static void Standin_EA_Move(int, float *, float) {}
static void Standin_EA_View(int, float *) {}
static void Standin_EA_EndRegular(int, float) {}
static void Standin_EA_GetInput(int, float, bot_input_s *) {}
static void Standin_EA_ResetInput(int) {}
static int Standin_BotLoadCharacter(char *, float) { return 0; }
static void Standin_BotFreeCharacter(int) {}
static float Standin_Characteristic_Float(int, int) { return 0.0f; }
static float Standin_Characteristic_BFloat(int, int, float, float) { return 0.0f; }
static int Standin_Characteristic_Integer(int, int) { return 0; }
static int Standin_Characteristic_BInteger(int, int, int, int) { return 0; }
static void Standin_Characteristic_String(int, int, char *, int) {}
static int Standin_BotAllocChatState() { return 0; }
static void Standin_BotFreeChatState(int) {}
static void Standin_BotQueueConsoleMessage(int, int, char *) {}
static void Standin_BotRemoveConsoleMessage(int, int) {}
static int Standin_BotNextConsoleMessage(int, bot_consolemessage_s *) { return 0; }
static int Standin_BotNumConsoleMessages(int) { return 0; }
static void Standin_BotInitialChat(int, char *, int, char *, char *, char *, char *, char *, char *, char *,
                                   char *) {}
static int Standin_BotNumInitialChats(int, char *) { return 0; }
static int Standin_BotReplyChat(int, char *, int, int, char *, char *, char *, char *, char *, char *, char *,
                                char *) {
    return 0;
}
static int Standin_BotChatLength(int) { return 0; }
static void Standin_BotEnterChat(int, int, int) {}
static void Standin_BotGetChatMessage(int, char *, int) {}
static int Standin_StringContains(char *, char *, int) { return 0; }
static int Standin_BotFindMatch(char *, bot_match_s *, unsigned long) { return 0; }
static void Standin_BotMatchVariable(bot_match_s *, int, char *, int) {}
static void Standin_UnifyWhiteSpaces(char *) {}
static void Standin_BotReplaceSynonyms(char *, unsigned long) {}
static int Standin_BotLoadChatFile(int, char *, char *) { return 0; }
static void Standin_BotSetChatGender(int, int) {}
static void Standin_BotSetChatName(int, char *, int) {}
static void Standin_BotResetGoalState(int) {}
static void Standin_BotResetAvoidGoals(int) {}
static void Standin_BotRemoveFromAvoidGoals(int, int) {}
static void Standin_BotPushGoal(int, bot_goal_s *) {}
static void Standin_BotPopGoal(int) {}
static void Standin_BotEmptyGoalStack(int) {}
static void Standin_BotDumpAvoidGoals(int) {}
static void Standin_BotDumpGoalStack(int) {}
static void Standin_BotGoalName(int, char *, int) {}
static int Standin_BotGetTopGoal(int, bot_goal_s *) { return 0; }
static int Standin_BotGetSecondGoal(int, bot_goal_s *) { return 0; }
static int Standin_BotChooseLTGItem(int, float *, int *, int) { return 0; }
static int Standin_BotChooseNBGItem(int, float *, int *, int, bot_goal_s *, float) { return 0; }
static int Standin_BotTouchingGoal(float *, bot_goal_s *) { return 0; }
static int Standin_BotItemGoalInVisButNotVisible(int, float *, float *, bot_goal_s *) { return 0; }
static int Standin_BotGetLevelItemGoal(int, char *, bot_goal_s *) { return 0; }
static int Standin_BotGetNextCampSpotGoal(int, bot_goal_s *) { return 0; }
static int Standin_BotGetMapLocationGoal(char *, bot_goal_s *) { return 0; }
static float Standin_BotAvoidGoalTime(int, int) { return 0.0f; }
static void Standin_BotSetAvoidGoalTime(int, int, float) {}
static void Standin_BotInitLevelItems() {}
static void Standin_BotUpdateEntityItems() {}
static int Standin_BotLoadItemWeights(int, char *) { return 0; }
static void Standin_BotFreeItemWeights(int) {}
static void Standin_BotInterbreedGoalFuzzyLogic(int, int, int) {}
static void Standin_BotSaveGoalFuzzyLogic(int, char *) {}
static void Standin_BotMutateGoalFuzzyLogic(int, float) {}
static int Standin_BotAllocGoalState(int) { return 0; }
static void Standin_BotFreeGoalState(int) {}
static void Standin_BotResetMoveState(int) {}
static void Standin_BotMoveToGoal(bot_moveresult_s *, int, bot_goal_s *, int) {}
static int Standin_BotMoveInDirection(int, float *, float, int) { return 0; }
static void Standin_BotResetAvoidReach(int) {}
static void Standin_BotResetLastAvoidReach(int) {}
static int Standin_BotReachabilityArea(float *, int) { return 0; }
static int Standin_BotMovementViewTarget(int, bot_goal_s *, int, float, float *) { return 0; }
static int Standin_BotPredictVisiblePosition(float *, int, bot_goal_s *, int, float *) { return 0; }
static int Standin_BotAllocMoveState() { return 0; }
static void Standin_BotFreeMoveState(int) {}
static void Standin_BotInitMoveState(int, bot_initmove_s *) {}
static void Standin_BotAddAvoidSpot(int, float *, float, int) {}
static int Standin_BotChooseBestFightWeapon(int, int *) { return 0; }
static void Standin_BotGetWeaponInfo(int, int, weaponinfo_s *) {}
static int Standin_BotLoadWeaponWeights(int, char *) { return 0; }
static int Standin_BotAllocWeaponState() { return 0; }
static void Standin_BotFreeWeaponState(int) {}
static void Standin_BotResetWeaponState(int) {}
static int Standin_GeneticParentsAndChildSelection(int, float *, int *, int *, int *) { return 0; }
static int Standin_BotLibSetup() { return 0; }
static int Standin_BotLibShutdown() { return 0; }
static int Standin_PC_AddGlobalDefine(char *) { return 0; }
static int Standin_PC_LoadSourceHandle(const char *) { return 0; }
static int Standin_PC_FreeSourceHandle(int) { return 0; }
static int Standin_PC_ReadTokenHandle(int, pc_token_s *) { return 0; }
static int Standin_PC_SourceFileAndLine(int, char *, int *) { return 0; }
static int Standin_BotLibStartFrame(float) { return 0; }
static int Standin_BotLibLoadMap(const char *) { return 0; }
static int Standin_BotLibUpdateEntity(int, bot_entitystate_s *) { return 0; }
static int Standin_Test(int, char *, float *, float *) { return 0; }

botlib_export_s *GetBotLibAPI(int apiVersion, botlib_import_s *import) {
    botimport = *import;
    memset(&botlib_export, 0, sizeof(botlib_export));
    if (apiVersion != BOTLIB_API_VERSION) {
        botimport.Print(BOTPRINT_ERROR, "Mismatched BOTLIB_API_VERSION: expected %i, got %i\n",
                        BOTLIB_API_VERSION, apiVersion);
        return nullptr;
    }
    botlib_export.aas.AAS_EntityInfo = Standin_AAS_EntityInfo;
    botlib_export.aas.AAS_Initialized = Standin_AAS_Initialized;
    botlib_export.aas.AAS_PresenceTypeBoundingBox = Standin_AAS_PresenceTypeBoundingBox;
    botlib_export.aas.AAS_Time = Standin_AAS_Time;
    botlib_export.aas.AAS_PointAreaNum = Standin_AAS_PointAreaNum;
    botlib_export.aas.AAS_PointReachabilityAreaIndex = Standin_AAS_PointReachabilityAreaIndex;
    botlib_export.aas.AAS_TraceAreas = Standin_AAS_TraceAreas;
    botlib_export.aas.AAS_BBoxAreas = Standin_AAS_BBoxAreas;
    botlib_export.aas.AAS_AreaInfo = Standin_AAS_AreaInfo;
    botlib_export.aas.AAS_PointContents = Standin_AAS_PointContents;
    botlib_export.aas.AAS_NextBSPEntity = Standin_AAS_NextBSPEntity;
    botlib_export.aas.AAS_ValueForBSPEpairKey = Standin_AAS_ValueForBSPEpairKey;
    botlib_export.aas.AAS_VectorForBSPEpairKey = Standin_AAS_VectorForBSPEpairKey;
    botlib_export.aas.AAS_FloatForBSPEpairKey = Standin_AAS_FloatForBSPEpairKey;
    botlib_export.aas.AAS_IntForBSPEpairKey = Standin_AAS_IntForBSPEpairKey;
    botlib_export.aas.AAS_AreaReachability = Standin_AAS_AreaReachability;
    botlib_export.aas.AAS_AreaTravelTimeToGoalArea = Standin_AAS_AreaTravelTimeToGoalArea;
    botlib_export.aas.AAS_EnableRoutingArea = Standin_AAS_EnableRoutingArea;
    botlib_export.aas.AAS_PredictRoute = Standin_AAS_PredictRoute;
    botlib_export.aas.AAS_AlternativeRouteGoals = Standin_AAS_AlternativeRouteGoals;
    botlib_export.aas.AAS_Swimming = Standin_AAS_Swimming;
    botlib_export.aas.AAS_PredictClientMovement = Standin_AAS_PredictClientMovement;
    botlib_export.ea.EA_Command = Standin_EA_Command;
    botlib_export.ea.EA_Say = Standin_EA_Say;
    botlib_export.ea.EA_SayTeam = Standin_EA_SayTeam;
    botlib_export.ea.EA_Action = Standin_EA_Action;
    botlib_export.ea.EA_Gesture = Standin_EA_Gesture;
    botlib_export.ea.EA_Talk = Standin_EA_Talk;
    botlib_export.ea.EA_Attack = Standin_EA_Attack;
    botlib_export.ea.EA_Use = Standin_EA_Use;
    botlib_export.ea.EA_Respawn = Standin_EA_Respawn;
    botlib_export.ea.EA_MoveUp = Standin_EA_MoveUp;
    botlib_export.ea.EA_MoveDown = Standin_EA_MoveDown;
    botlib_export.ea.EA_MoveForward = Standin_EA_MoveForward;
    botlib_export.ea.EA_MoveBack = Standin_EA_MoveBack;
    botlib_export.ea.EA_MoveLeft = Standin_EA_MoveLeft;
    botlib_export.ea.EA_MoveRight = Standin_EA_MoveRight;
    botlib_export.ea.EA_Crouch = Standin_EA_Crouch;
    botlib_export.ea.EA_Alt_Attack = Standin_EA_Alt_Attack;
    botlib_export.ea.EA_ForcePower = Standin_EA_ForcePower;
    botlib_export.ea.EA_SelectWeapon = Standin_EA_SelectWeapon;
    botlib_export.ea.EA_Jump = Standin_EA_Jump;
    botlib_export.ea.EA_DelayedJump = Standin_EA_DelayedJump;
    botlib_export.ea.EA_Move = Standin_EA_Move;
    botlib_export.ea.EA_View = Standin_EA_View;
    botlib_export.ea.EA_EndRegular = Standin_EA_EndRegular;
    botlib_export.ea.EA_GetInput = Standin_EA_GetInput;
    botlib_export.ea.EA_ResetInput = Standin_EA_ResetInput;
    botlib_export.ai.BotLoadCharacter = Standin_BotLoadCharacter;
    botlib_export.ai.BotFreeCharacter = Standin_BotFreeCharacter;
    botlib_export.ai.Characteristic_Float = Standin_Characteristic_Float;
    botlib_export.ai.Characteristic_BFloat = Standin_Characteristic_BFloat;
    botlib_export.ai.Characteristic_Integer = Standin_Characteristic_Integer;
    botlib_export.ai.Characteristic_BInteger = Standin_Characteristic_BInteger;
    botlib_export.ai.Characteristic_String = Standin_Characteristic_String;
    botlib_export.ai.BotAllocChatState = Standin_BotAllocChatState;
    botlib_export.ai.BotFreeChatState = Standin_BotFreeChatState;
    botlib_export.ai.BotQueueConsoleMessage = Standin_BotQueueConsoleMessage;
    botlib_export.ai.BotRemoveConsoleMessage = Standin_BotRemoveConsoleMessage;
    botlib_export.ai.BotNextConsoleMessage = Standin_BotNextConsoleMessage;
    botlib_export.ai.BotNumConsoleMessages = Standin_BotNumConsoleMessages;
    botlib_export.ai.BotInitialChat = Standin_BotInitialChat;
    botlib_export.ai.BotNumInitialChats = Standin_BotNumInitialChats;
    botlib_export.ai.BotReplyChat = Standin_BotReplyChat;
    botlib_export.ai.BotChatLength = Standin_BotChatLength;
    botlib_export.ai.BotEnterChat = Standin_BotEnterChat;
    botlib_export.ai.BotGetChatMessage = Standin_BotGetChatMessage;
    botlib_export.ai.StringContains = Standin_StringContains;
    botlib_export.ai.BotFindMatch = Standin_BotFindMatch;
    botlib_export.ai.BotMatchVariable = Standin_BotMatchVariable;
    botlib_export.ai.UnifyWhiteSpaces = Standin_UnifyWhiteSpaces;
    botlib_export.ai.BotReplaceSynonyms = Standin_BotReplaceSynonyms;
    botlib_export.ai.BotLoadChatFile = Standin_BotLoadChatFile;
    botlib_export.ai.BotSetChatGender = Standin_BotSetChatGender;
    botlib_export.ai.BotSetChatName = Standin_BotSetChatName;
    botlib_export.ai.BotResetGoalState = Standin_BotResetGoalState;
    botlib_export.ai.BotResetAvoidGoals = Standin_BotResetAvoidGoals;
    botlib_export.ai.BotRemoveFromAvoidGoals = Standin_BotRemoveFromAvoidGoals;
    botlib_export.ai.BotPushGoal = Standin_BotPushGoal;
    botlib_export.ai.BotPopGoal = Standin_BotPopGoal;
    botlib_export.ai.BotEmptyGoalStack = Standin_BotEmptyGoalStack;
    botlib_export.ai.BotDumpAvoidGoals = Standin_BotDumpAvoidGoals;
    botlib_export.ai.BotDumpGoalStack = Standin_BotDumpGoalStack;
    botlib_export.ai.BotGoalName = Standin_BotGoalName;
    botlib_export.ai.BotGetTopGoal = Standin_BotGetTopGoal;
    botlib_export.ai.BotGetSecondGoal = Standin_BotGetSecondGoal;
    botlib_export.ai.BotChooseLTGItem = Standin_BotChooseLTGItem;
    botlib_export.ai.BotChooseNBGItem = Standin_BotChooseNBGItem;
    botlib_export.ai.BotTouchingGoal = Standin_BotTouchingGoal;
    botlib_export.ai.BotItemGoalInVisButNotVisible = Standin_BotItemGoalInVisButNotVisible;
    botlib_export.ai.BotGetLevelItemGoal = Standin_BotGetLevelItemGoal;
    botlib_export.ai.BotGetNextCampSpotGoal = Standin_BotGetNextCampSpotGoal;
    botlib_export.ai.BotGetMapLocationGoal = Standin_BotGetMapLocationGoal;
    botlib_export.ai.BotAvoidGoalTime = Standin_BotAvoidGoalTime;
    botlib_export.ai.BotSetAvoidGoalTime = Standin_BotSetAvoidGoalTime;
    botlib_export.ai.BotInitLevelItems = Standin_BotInitLevelItems;
    botlib_export.ai.BotUpdateEntityItems = Standin_BotUpdateEntityItems;
    botlib_export.ai.BotLoadItemWeights = Standin_BotLoadItemWeights;
    botlib_export.ai.BotFreeItemWeights = Standin_BotFreeItemWeights;
    botlib_export.ai.BotInterbreedGoalFuzzyLogic = Standin_BotInterbreedGoalFuzzyLogic;
    botlib_export.ai.BotSaveGoalFuzzyLogic = Standin_BotSaveGoalFuzzyLogic;
    botlib_export.ai.BotMutateGoalFuzzyLogic = Standin_BotMutateGoalFuzzyLogic;
    botlib_export.ai.BotAllocGoalState = Standin_BotAllocGoalState;
    botlib_export.ai.BotFreeGoalState = Standin_BotFreeGoalState;
    botlib_export.ai.BotResetMoveState = Standin_BotResetMoveState;
    botlib_export.ai.BotMoveToGoal = Standin_BotMoveToGoal;
    botlib_export.ai.BotMoveInDirection = Standin_BotMoveInDirection;
    botlib_export.ai.BotResetAvoidReach = Standin_BotResetAvoidReach;
    botlib_export.ai.BotResetLastAvoidReach = Standin_BotResetLastAvoidReach;
    botlib_export.ai.BotReachabilityArea = Standin_BotReachabilityArea;
    botlib_export.ai.BotMovementViewTarget = Standin_BotMovementViewTarget;
    botlib_export.ai.BotPredictVisiblePosition = Standin_BotPredictVisiblePosition;
    botlib_export.ai.BotAllocMoveState = Standin_BotAllocMoveState;
    botlib_export.ai.BotFreeMoveState = Standin_BotFreeMoveState;
    botlib_export.ai.BotInitMoveState = Standin_BotInitMoveState;
    botlib_export.ai.BotAddAvoidSpot = Standin_BotAddAvoidSpot;
    botlib_export.ai.BotChooseBestFightWeapon = Standin_BotChooseBestFightWeapon;
    botlib_export.ai.BotGetWeaponInfo = Standin_BotGetWeaponInfo;
    botlib_export.ai.BotLoadWeaponWeights = Standin_BotLoadWeaponWeights;
    botlib_export.ai.BotAllocWeaponState = Standin_BotAllocWeaponState;
    botlib_export.ai.BotFreeWeaponState = Standin_BotFreeWeaponState;
    botlib_export.ai.BotResetWeaponState = Standin_BotResetWeaponState;
    botlib_export.ai.GeneticParentsAndChildSelection = Standin_GeneticParentsAndChildSelection;
    botlib_export.BotLibSetup = Standin_BotLibSetup;
    botlib_export.BotLibShutdown = Standin_BotLibShutdown;
    botlib_export.BotLibVarSet = Export_BotLibVarSet;
    botlib_export.BotLibVarGet = Export_BotLibVarGet;
    botlib_export.PC_AddGlobalDefine = Standin_PC_AddGlobalDefine;
    botlib_export.PC_LoadSourceHandle = Standin_PC_LoadSourceHandle;
    botlib_export.PC_FreeSourceHandle = Standin_PC_FreeSourceHandle;
    botlib_export.PC_ReadTokenHandle = Standin_PC_ReadTokenHandle;
    botlib_export.PC_SourceFileAndLine = Standin_PC_SourceFileAndLine;
    botlib_export.BotLibStartFrame = Standin_BotLibStartFrame;
    botlib_export.BotLibLoadMap = Standin_BotLibLoadMap;
    botlib_export.BotLibUpdateEntity = Standin_BotLibUpdateEntity;
    botlib_export.Test = Standin_Test;
    return &botlib_export;
}
