// The forwarding slots of the game import table: scripting and script
// variables, the navigation graph, bot clients, the bot library (AI, library
// control, area awareness, elementary actions, precompiler) and skeletal
// instances. A slot adds no checks of its own: each service checks its own
// arguments. The choices are listed in server/sv_bot.h.
#include <cstring>

#include "botlib/botlib.h"
#include "common/k_math.h"
#include "navigation/navigator.h"
#include "scripting/skarn.h"
#include "server/sv_bot.h"
#include "server/sv_game.h"

namespace fwd {

// A kboolean result narrowed to one byte, returned zero-extended.
static kboolean Narrow(int result) { return (kboolean)(uint8_t)result; }

static bool ValidEntityNumber(int entID) { return entID >= 0 && entID < MAX_GENTITIES; }

// The module passes its skeletal instance as an untyped pointer.
static CMorrow2Info_v &Instance(void *ghoul2) { return *(CMorrow2Info_v *)ghoul2; }

// Copies a skeletal name into the module's buffer, which has no size of its
// own: at most the name field of the skeletal file formats; nothing for NULL.
static void CopySkeletalName(char *fillBuf, const char *name) {
    if (name) K_strncpyz(fillBuf, name, SKELETAL_NAME_FIELD);
}

// 54
static int SV_SKARN_RunScript(sharedEntity_s *ent, const char *name) { return SKARN_RunScript(ent, name); }

// 55
static kboolean SV_SKARN_RegisterScript(const char *name, kboolean bCalledDuringInterrogate) {
    return Narrow(SKARN_RegisterScript(name, bCalledDuringInterrogate));
}

// 56
static void SV_SKARN_Init() { SKARN_Init(); }

// 57
static kboolean SV_SKARN_ValidEnt(sharedEntity_s *ent) { return Narrow(SKARN_ValidEnt(ent)); }

// 58
static kboolean SV_SKARN_IsInitialized(int entID) {
    return ValidEntityNumber(entID) && gSequencers[entID] && gTaskManagers[entID];
}

// 59
static int SV_SKARN_MaintainTaskManager(int entID) {
    if (!ValidEntityNumber(entID) || !gTaskManagers[entID]) return 0;
    gTaskManagers[entID]->Update();
    return 1;
}

// 60
static kboolean SV_SKARN_IsRunning(int entID) {
    return ValidEntityNumber(entID) && gTaskManagers[entID] && gTaskManagers[entID]->IsRunning();
}

// 61
static kboolean SV_SKARN_TaskIDPending(sharedEntity_s *ent, int taskType) {
    return LX_TaskIDPending(ent, taskType);
}

// 62
static void SV_SKARN_InitEnt(sharedEntity_s *ent) { SKARN_InitEnt(ent); }

// 63
static void SV_SKARN_FreeEnt(sharedEntity_s *ent) { SKARN_FreeEnt(ent); }

// 64
static void SV_SKARN_AssociateEnt(sharedEntity_s *ent) { SKARN_AssociateEnt(ent); }

// 65
static int SV_SKARN_Shutdown() { return SKARN_Shutdown(); }

// 66
static void SV_SKARN_TaskIDSet(sharedEntity_s *ent, int taskType, int taskID) {
    LX_TaskIDSet(ent, taskType, taskID);
}

// 67
static void SV_SKARN_TaskIDComplete(sharedEntity_s *ent, int taskType) { LX_TaskIDComplete(ent, taskType); }

// 68
static void SV_SKARN_SetVar(int taskID, int entID, const char *typeName, const char *data) {
    LX_SetVar(taskID, entID, typeName, data);
}

// 69
static int SV_SKARN_VariableDeclared(const char *name) { return LX_VariableDeclared(name); }

// 70
static int SV_SKARN_GetFloatVariable(const char *name, float *value) {
    return LX_GetFloatVariable(name, value);
}

// 71
static int SV_SKARN_GetStringVariable(const char *name, const char **value) {
    (void)value;  // the text is not handed back (see the header)
    const char *text = nullptr;
    return LX_GetStringVariable(name, &text);
}

// 72
static int SV_SKARN_GetVectorVariable(const char *name, vec3_t value) {
    return LX_GetVectorVariable(name, value);
}

// 73
static void SV_Nav_Init() { navigator.Init(); }

// 74
static void SV_Nav_Free() { navigator.Free(); }

// 75
static kboolean SV_Nav_Load(const char *filename, int checksum) {
    return Narrow(navigator.Load(filename, checksum));
}

// 76
static kboolean SV_Nav_Save(const char *filename, int checksum) {
    return Narrow(navigator.Save(filename, checksum));
}

// 77
static int SV_Nav_AddRawPoint(vec3_t point, int flags, int radius) {
    return navigator.AddRawPoint(point, flags, radius);
}

// 78
static void SV_Nav_CalculatePaths(kboolean recalc) { navigator.CalculatePaths(recalc); }

// 79
static void SV_Nav_HardConnect(int first, int second) { navigator.HardConnect(first, second); }

// 80
static void SV_Nav_ShowNodes() { navigator.ShowNodes(); }

// 81
static void SV_Nav_ShowEdges() { navigator.ShowEdges(); }

// 82
static void SV_Nav_ShowPath(int start, int end) { navigator.ShowPath(start, end); }

// 83
static int SV_Nav_GetNearestNode(sharedEntity_s *ent, int lastID, int flags, int targetID) {
    return navigator.GetNearestNode(ent, lastID, flags, targetID);
}

// 84
static int SV_Nav_GetBestNode(int startID, int endID, int rejectID) {
    return navigator.GetBestNode(startID, endID, rejectID);
}

// 85
static int SV_Nav_GetNodePosition(int nodeID, vec3_t out) { return navigator.GetNodePosition(nodeID, out); }

// 86
static int SV_Nav_GetNodeNumEdges(int nodeID) { return navigator.GetNodeNumEdges(nodeID); }

// 87
static int SV_Nav_GetNodeEdge(int nodeID, int edge) { return navigator.GetNodeEdge(nodeID, edge); }

// 88
static int SV_Nav_GetNumNodes() { return navigator.NumNodes(); }

// 89
static kboolean SV_Nav_Connected(int startID, int endID) {
    return Narrow(navigator.Connected(startID, endID));
}

// 90
static int SV_Nav_GetPathCost(int startID, int endID) { return navigator.GetPathCost(startID, endID); }

// 91
static int SV_Nav_GetEdgeCost(int startID, int endID) { return navigator.GetEdgeCost(startID, endID); }

// 92
static int SV_Nav_GetProjectedNode(vec3_t origin, int nodeID) {
    return navigator.GetProjectedNode(origin, nodeID);
}

// 93
static int SV_Nav_CheckFailedNodes(sharedEntity_s *ent) { return navigator.CheckFailedNodes(ent); }

// 94
static void SV_Nav_AddFailedNode(sharedEntity_s *ent, int nodeID) { navigator.AddFailedNode(ent, nodeID); }

// 95
static kboolean SV_Nav_NodeFailed(sharedEntity_s *ent, int nodeID) {
    return Narrow(navigator.NodeFailed(ent, nodeID));
}

// 96
static kboolean SV_Nav_NodesAreNeighbors(int startID, int endID) {
    return Narrow(navigator.NodesAreNeighbors(startID, endID));
}

// 97
static void SV_Nav_ClearFailedEdge(failedEdge_e *failedEdge) { navigator.ClearFailedEdge(failedEdge); }

// 98
static void SV_Nav_ClearAllFailedEdges() { navigator.ClearAllFailedEdges(); }

// 99
static int SV_Nav_EdgeFailed(int startID, int endID) { return navigator.EdgeFailed(startID, endID); }

// 100
static void SV_Nav_AddFailedEdge(int entID, int startID, int endID) {
    navigator.AddFailedEdge(entID, startID, endID);
}

// 101
static kboolean SV_Nav_CheckFailedEdge(failedEdge_e *failedEdge) {
    return Narrow(navigator.CheckFailedEdge(failedEdge));
}

// 102
static void SV_Nav_CheckAllFailedEdges() { navigator.CheckAllFailedEdges(); }

// 103
static kboolean SV_Nav_RouteBlocked(int startID, int testEdgeID, int endID, int rejectRank) {
    return Narrow(navigator.RouteBlocked(startID, testEdgeID, endID, rejectRank));
}

// 104
static int SV_Nav_GetBestNodeAltRoute(int startID, int endID, int *pathCost, int rejectID) {
    return navigator.GetBestNodeAltRoute(startID, endID, pathCost, rejectID);
}

// 105
static int SV_Nav_GetBestNodeAltRoute2(int startID, int endID, int rejectID) {
    return navigator.GetBestNodeAltRoute(startID, endID, rejectID);
}

// 106
static int SV_Nav_GetBestPathBetweenEnts(sharedEntity_s *ent, sharedEntity_s *goal, int flags) {
    return navigator.GetBestPathBetweenEnts(ent, goal, flags);
}

// 107
static int SV_Nav_GetNodeRadius(int nodeID) { return navigator.GetNodeRadius(nodeID); }

// 108
static void SV_Nav_CheckBlockedEdges() { navigator.CheckBlockedEdges(); }

// 109
static void SV_Nav_ClearCheckedNodes() { CNavigator::ClearCheckedNodes(); }

// 110
static int SV_Nav_CheckedNode(int wayPoint, int ent) { return navigator.CheckedNode(wayPoint, ent); }

// 111
static void SV_Nav_SetCheckedNode(int wayPoint, int ent, int value) {
    navigator.SetCheckedNode(wayPoint, ent, (unsigned char)value);
}

// 112
static void SV_Nav_FlagAllNodes(int newFlag) { navigator.FlagAllNodes(newFlag); }

// 113
static kboolean SV_Nav_GetPathsCalculated() { return navigator.pathsCalculated; }

// 114
static void SV_Nav_SetPathsCalculated(kboolean newVal) { navigator.pathsCalculated = newVal; }

// 117
static int SV_BotLoadCharacter(char *charfile, float skill) {
    return botlib_export->ai.BotLoadCharacter(charfile, skill);
}

// 118
static void SV_BotFreeCharacter(int character) { botlib_export->ai.BotFreeCharacter(character); }

// 119
static float SV_Characteristic_Float(int character, int index) {
    return botlib_export->ai.Characteristic_Float(character, index);
}

// 120
static float SV_Characteristic_BFloat(int character, int index, float min, float max) {
    return botlib_export->ai.Characteristic_BFloat(character, index, min, max);
}

// 121
static int SV_Characteristic_Integer(int character, int index) {
    return botlib_export->ai.Characteristic_Integer(character, index);
}

// 122
static int SV_Characteristic_BInteger(int character, int index, int min, int max) {
    return botlib_export->ai.Characteristic_BInteger(character, index, min, max);
}

// 123
static void SV_Characteristic_String(int character, int index, char *buf, int size) {
    botlib_export->ai.Characteristic_String(character, index, buf, size);
}

// 124
static int SV_BotAllocChatState() { return botlib_export->ai.BotAllocChatState(); }

// 125
static void SV_BotFreeChatState(int handle) { botlib_export->ai.BotFreeChatState(handle); }

// 126
static void SV_BotQueueConsoleMessage(int chatstate, int type, char *message) {
    botlib_export->ai.BotQueueConsoleMessage(chatstate, type, message);
}

// 127
static void SV_BotRemoveConsoleMessage(int chatstate, int handle) {
    botlib_export->ai.BotRemoveConsoleMessage(chatstate, handle);
}

// 128
static int SV_BotNextConsoleMessage(int chatstate, bot_consolemessage_s *cm) {
    return botlib_export->ai.BotNextConsoleMessage(chatstate, cm);
}

// 129
static int SV_BotNumConsoleMessages(int chatstate) {
    return botlib_export->ai.BotNumConsoleMessages(chatstate);
}

// 130
static void SV_BotInitialChat(int chatstate, char *type, int mcontext, char *var0, char *var1, char *var2,
                              char *var3, char *var4, char *var5, char *var6, char *var7) {
    botlib_export->ai.BotInitialChat(chatstate, type, mcontext, var0, var1, var2, var3, var4, var5, var6,
                                     var7);
}

// 131
static int SV_BotReplyChat(int chatstate, char *message, int mcontext, int vcontext, char *var0, char *var1,
                           char *var2, char *var3, char *var4, char *var5, char *var6, char *var7) {
    return botlib_export->ai.BotReplyChat(chatstate, message, mcontext, vcontext, var0, var1, var2, var3,
                                          var4, var5, var6, var7);
}

// 132
static int SV_BotChatLength(int chatstate) { return botlib_export->ai.BotChatLength(chatstate); }

// 133
static void SV_BotEnterChat(int chatstate, int client, int sendto) {
    botlib_export->ai.BotEnterChat(chatstate, client, sendto);
}

// 134
static int SV_StringContains(char *str1, char *str2, int casesensitive) {
    return botlib_export->ai.StringContains(str1, str2, casesensitive);
}

// 135
static int SV_BotFindMatch(char *str, bot_match_s *match, unsigned long context) {
    return botlib_export->ai.BotFindMatch(str, match, context);
}

// 136
static void SV_BotMatchVariable(bot_match_s *match, int variable, char *buf, int size) {
    botlib_export->ai.BotMatchVariable(match, variable, buf, size);
}

// 137
static void SV_UnifyWhiteSpaces(char *string) { botlib_export->ai.UnifyWhiteSpaces(string); }

// 138
static void SV_BotReplaceSynonyms(char *string, unsigned long context) {
    botlib_export->ai.BotReplaceSynonyms(string, context);
}

// 139
static int SV_BotLoadChatFile(int chatstate, char *chatfile, char *chatname) {
    return botlib_export->ai.BotLoadChatFile(chatstate, chatfile, chatname);
}

// 140
static void SV_BotSetChatGender(int chatstate, int gender) {
    botlib_export->ai.BotSetChatGender(chatstate, gender);
}

// 141
static void SV_BotSetChatName(int chatstate, char *name, int client) {
    botlib_export->ai.BotSetChatName(chatstate, name, client);
}

// 142
static void SV_BotResetGoalState(int goalstate) { botlib_export->ai.BotResetGoalState(goalstate); }

// 143
static void SV_BotResetAvoidGoals(int goalstate) { botlib_export->ai.BotResetAvoidGoals(goalstate); }

// 144
static void SV_BotPushGoal(int goalstate, bot_goal_s *goal) {
    botlib_export->ai.BotPushGoal(goalstate, goal);
}

// 145
static void SV_BotPopGoal(int goalstate) { botlib_export->ai.BotPopGoal(goalstate); }

// 146
static void SV_BotEmptyGoalStack(int goalstate) { botlib_export->ai.BotEmptyGoalStack(goalstate); }

// 147
static void SV_BotDumpAvoidGoals(int goalstate) { botlib_export->ai.BotDumpAvoidGoals(goalstate); }

// 148
static void SV_BotDumpGoalStack(int goalstate) { botlib_export->ai.BotDumpGoalStack(goalstate); }

// 149
static void SV_BotGoalName(int number, char *name, int size) {
    botlib_export->ai.BotGoalName(number, name, size);
}

// 150
static int SV_BotGetTopGoal(int goalstate, bot_goal_s *goal) {
    return botlib_export->ai.BotGetTopGoal(goalstate, goal);
}

// 151
static int SV_BotGetSecondGoal(int goalstate, bot_goal_s *goal) {
    return botlib_export->ai.BotGetSecondGoal(goalstate, goal);
}

// 152
static int SV_BotChooseLTGItem(int goalstate, float *origin, int *inventory, int travelflags) {
    return botlib_export->ai.BotChooseLTGItem(goalstate, origin, inventory, travelflags);
}

// 153
static int SV_BotChooseNBGItem(int goalstate, float *origin, int *inventory, int travelflags, bot_goal_s *ltg,
                               float maxtime) {
    return botlib_export->ai.BotChooseNBGItem(goalstate, origin, inventory, travelflags, ltg, maxtime);
}

// 154
static int SV_BotTouchingGoal(float *origin, bot_goal_s *goal) {
    return botlib_export->ai.BotTouchingGoal(origin, goal);
}

// 155
static int SV_BotItemGoalInVisButNotVisible(int viewer, float *eye, float *viewangles, bot_goal_s *goal) {
    return botlib_export->ai.BotItemGoalInVisButNotVisible(viewer, eye, viewangles, goal);
}

// 156
static int SV_BotGetLevelItemGoal(int index, char *classname, bot_goal_s *goal) {
    return botlib_export->ai.BotGetLevelItemGoal(index, classname, goal);
}

// 157
static float SV_BotAvoidGoalTime(int goalstate, int number) {
    return botlib_export->ai.BotAvoidGoalTime(goalstate, number);
}

// 158
static void SV_BotInitLevelItems() { botlib_export->ai.BotInitLevelItems(); }

// 159
static void SV_BotUpdateEntityItems() { botlib_export->ai.BotUpdateEntityItems(); }

// 160
static int SV_BotLoadItemWeights(int goalstate, char *filename) {
    return botlib_export->ai.BotLoadItemWeights(goalstate, filename);
}

// 161
static void SV_BotFreeItemWeights(int goalstate) { botlib_export->ai.BotFreeItemWeights(goalstate); }

// 162
static void SV_BotSaveGoalFuzzyLogic(int goalstate, char *filename) {
    botlib_export->ai.BotSaveGoalFuzzyLogic(goalstate, filename);
}

// 163
static int SV_BotAllocGoalState(int client) { return botlib_export->ai.BotAllocGoalState(client); }

// 164
static void SV_BotFreeGoalState(int handle) { botlib_export->ai.BotFreeGoalState(handle); }

// 165
static void SV_BotResetMoveState(int movestate) { botlib_export->ai.BotResetMoveState(movestate); }

// 166
static void SV_BotMoveToGoal(bot_moveresult_s *result, int movestate, bot_goal_s *goal, int travelflags) {
    botlib_export->ai.BotMoveToGoal(result, movestate, goal, travelflags);
}

// 167
static int SV_BotMoveInDirection(int movestate, float *dir, float speed, int type) {
    return botlib_export->ai.BotMoveInDirection(movestate, dir, speed, type);
}

// 168
static void SV_BotResetAvoidReach(int movestate) { botlib_export->ai.BotResetAvoidReach(movestate); }

// 169
static void SV_BotResetLastAvoidReach(int movestate) { botlib_export->ai.BotResetLastAvoidReach(movestate); }

// 170
static int SV_BotReachabilityArea(float *origin, int testground) {
    return botlib_export->ai.BotReachabilityArea(origin, testground);
}

// 171
static int SV_BotMovementViewTarget(int movestate, bot_goal_s *goal, int travelflags, float lookahead,
                                    float *target) {
    return botlib_export->ai.BotMovementViewTarget(movestate, goal, travelflags, lookahead, target);
}

// 172
static int SV_BotAllocMoveState() { return botlib_export->ai.BotAllocMoveState(); }

// 173
static void SV_BotFreeMoveState(int handle) { botlib_export->ai.BotFreeMoveState(handle); }

// 174
static void SV_BotInitMoveState(int handle, bot_initmove_s *initmove) {
    botlib_export->ai.BotInitMoveState(handle, initmove);
}

// 175
static int SV_BotChooseBestFightWeapon(int weaponstate, int *inventory) {
    return botlib_export->ai.BotChooseBestFightWeapon(weaponstate, inventory);
}

// 176
static void SV_BotGetWeaponInfo(int weaponstate, int weapon, weaponinfo_s *weaponinfo) {
    botlib_export->ai.BotGetWeaponInfo(weaponstate, weapon, weaponinfo);
}

// 177
static int SV_BotLoadWeaponWeights(int weaponstate, char *filename) {
    return botlib_export->ai.BotLoadWeaponWeights(weaponstate, filename);
}

// 178
static int SV_BotAllocWeaponState() { return botlib_export->ai.BotAllocWeaponState(); }

// 179
static void SV_BotFreeWeaponState(int weaponstate) { botlib_export->ai.BotFreeWeaponState(weaponstate); }

// 180
static void SV_BotResetWeaponState(int weaponstate) { botlib_export->ai.BotResetWeaponState(weaponstate); }

// 181
static int SV_GeneticParentsAndChildSelection(int numranks, float *ranks, int *parent1, int *parent2,
                                              int *child) {
    return botlib_export->ai.GeneticParentsAndChildSelection(numranks, ranks, parent1, parent2, child);
}

// 182
static void SV_BotInterbreedGoalFuzzyLogic(int parent1, int parent2, int child) {
    botlib_export->ai.BotInterbreedGoalFuzzyLogic(parent1, parent2, child);
}

// 183
static void SV_BotMutateGoalFuzzyLogic(int goalstate, float range) {
    botlib_export->ai.BotMutateGoalFuzzyLogic(goalstate, range);
}

// 184
static int SV_BotGetNextCampSpotGoal(int num, bot_goal_s *goal) {
    return botlib_export->ai.BotGetNextCampSpotGoal(num, goal);
}

// 185
static int SV_BotGetMapLocationGoal(char *name, bot_goal_s *goal) {
    return botlib_export->ai.BotGetMapLocationGoal(name, goal);
}

// 186
static int SV_BotNumInitialChats(int chatstate, char *type) {
    return botlib_export->ai.BotNumInitialChats(chatstate, type);
}

// 187
static void SV_BotGetChatMessage(int chatstate, char *buf, int size) {
    botlib_export->ai.BotGetChatMessage(chatstate, buf, size);
}

// 188
static void SV_BotRemoveFromAvoidGoals(int goalstate, int number) {
    botlib_export->ai.BotRemoveFromAvoidGoals(goalstate, number);
}

// 189
static int SV_BotPredictVisiblePosition(float *origin, int areanum, bot_goal_s *goal, int travelflags,
                                        float *target) {
    return botlib_export->ai.BotPredictVisiblePosition(origin, areanum, goal, travelflags, target);
}

// 190
static void SV_BotSetAvoidGoalTime(int goalstate, int number, float avoidtime) {
    botlib_export->ai.BotSetAvoidGoalTime(goalstate, number, avoidtime);
}

// 191
static void SV_BotAddAvoidSpot(int movestate, float *origin, float radius, int type) {
    botlib_export->ai.BotAddAvoidSpot(movestate, origin, radius, type);
}

// 192
static int SV_BotLibSetup() { return botlib_export->BotLibSetup(); }

// 193
static int SV_BotLibShutdown() { return botlib_export->BotLibShutdown(); }

// 194
static int SV_BotLibVarSet(char *var_name, char *value) {
    return botlib_export->BotLibVarSet(var_name, value);
}

// 195
static int SV_BotLibVarGet(char *var_name, char *value, int size) {
    return botlib_export->BotLibVarGet(var_name, value, size);
}

// 196
static int SV_BotLibDefine(char *string) { return botlib_export->PC_AddGlobalDefine(string); }

// 197
static int SV_BotLibStartFrame(float time) { return botlib_export->BotLibStartFrame(time); }

// 198
static int SV_BotLibLoadMap(const char *mapname) { return botlib_export->BotLibLoadMap(mapname); }

// 199
static int SV_BotLibUpdateEntity(int ent, bot_entitystate_s *state) {
    return botlib_export->BotLibUpdateEntity(ent, state);
}

// 200
static int SV_BotLibTest(int parm0, char *parm1, float *parm2, float *parm3) {
    return botlib_export->Test(parm0, parm1, parm2, parm3);
}

// 202
static int SV_BotGetServerCommand(int client, char *message, int size) {
    return SV_BotGetConsoleMessage(client, message, size);
}

// 206
static int SV_AAS_EnableRoutingArea(int areanum, int enable) {
    return botlib_export->aas.AAS_EnableRoutingArea(areanum, enable);
}

// 207
static int SV_AAS_BBoxAreas(float *absmins, float *absmaxs, int *areas, int maxareas) {
    return botlib_export->aas.AAS_BBoxAreas(absmins, absmaxs, areas, maxareas);
}

// 208
static int SV_AAS_AreaInfo(int areanum, aas_areainfo_s *info) {
    return botlib_export->aas.AAS_AreaInfo(areanum, info);
}

// 209
static void SV_AAS_EntityInfo(int entnum, aas_entityinfo_s *info) {
    botlib_export->aas.AAS_EntityInfo(entnum, info);
}

// 210
static int SV_AAS_Initialized() { return botlib_export->aas.AAS_Initialized(); }

// 211
static void SV_AAS_PresenceTypeBoundingBox(int presencetype, float *mins, float *maxs) {
    botlib_export->aas.AAS_PresenceTypeBoundingBox(presencetype, mins, maxs);
}

// 212
static float SV_AAS_Time() { return botlib_export->aas.AAS_Time(); }

// 213
static int SV_AAS_PointAreaNum(float *point) { return botlib_export->aas.AAS_PointAreaNum(point); }

// 214
static int SV_AAS_TraceAreas(float *start, float *end, int *areas, vec3_t *points, int maxareas) {
    return botlib_export->aas.AAS_TraceAreas(start, end, areas, points, maxareas);
}

// 215
static int SV_AAS_PointContents(float *point) { return botlib_export->aas.AAS_PointContents(point); }

// 216
static int SV_AAS_NextBSPEntity(int ent) { return botlib_export->aas.AAS_NextBSPEntity(ent); }

// 217
static int SV_AAS_ValueForBSPEpairKey(int ent, char *key, char *value, int size) {
    return botlib_export->aas.AAS_ValueForBSPEpairKey(ent, key, value, size);
}

// 218
static int SV_AAS_VectorForBSPEpairKey(int ent, char *key, float *v) {
    return botlib_export->aas.AAS_VectorForBSPEpairKey(ent, key, v);
}

// 219
static int SV_AAS_FloatForBSPEpairKey(int ent, char *key, float *value) {
    return botlib_export->aas.AAS_FloatForBSPEpairKey(ent, key, value);
}

// 220
static int SV_AAS_IntForBSPEpairKey(int ent, char *key, int *value) {
    return botlib_export->aas.AAS_IntForBSPEpairKey(ent, key, value);
}

// 221
static int SV_AAS_AreaReachability(int areanum) { return botlib_export->aas.AAS_AreaReachability(areanum); }

// 222
static int SV_AAS_AreaTravelTimeToGoalArea(int areanum, float *origin, int goalareanum, int travelflags) {
    return botlib_export->aas.AAS_AreaTravelTimeToGoalArea(areanum, origin, goalareanum, travelflags);
}

// 223
static int SV_AAS_Swimming(float *origin) { return botlib_export->aas.AAS_Swimming(origin); }

// 224
static int SV_AAS_PredictClientMovement(aas_clientmove_s *move, int entnum, float *origin, int presencetype,
                                        int onground, float *velocity, float *cmdmove, int cmdframes,
                                        int maxframes, float frametime, int stopevent, int stopareanum,
                                        int visualize) {
    return botlib_export->aas.AAS_PredictClientMovement(move, entnum, origin, presencetype, onground,
                                                        velocity, cmdmove, cmdframes, maxframes, frametime,
                                                        stopevent, stopareanum, visualize);
}

// 225
static int SV_AAS_AlternativeRouteGoals(float *start, int startareanum, float *goal, int goalareanum,
                                        int travelflags, aas_altroutegoal_s *altroutegoals,
                                        int maxaltroutegoals, int type) {
    return botlib_export->aas.AAS_AlternativeRouteGoals(start, startareanum, goal, goalareanum, travelflags,
                                                        altroutegoals, maxaltroutegoals, type);
}

// 226
static int SV_AAS_PredictRoute(aas_predictroute_s *route, int areanum, float *origin, int goalareanum,
                               int travelflags, int maxareas, int maxtime, int stopevent, int stopcontents,
                               int stoptfl, int stopareanum) {
    return botlib_export->aas.AAS_PredictRoute(route, areanum, origin, goalareanum, travelflags, maxareas,
                                               maxtime, stopevent, stopcontents, stoptfl, stopareanum);
}

// 227
static int SV_AAS_PointReachabilityAreaIndex(float *point) {
    return botlib_export->aas.AAS_PointReachabilityAreaIndex(point);
}

// 228
static void SV_EA_Say(int client, char *str) { botlib_export->ea.EA_Say(client, str); }

// 229
static void SV_EA_SayTeam(int client, char *str) { botlib_export->ea.EA_SayTeam(client, str); }

// 230
static void SV_EA_Command(int client, char *command) { botlib_export->ea.EA_Command(client, command); }

// 231
static void SV_EA_Action(int client, int action) { botlib_export->ea.EA_Action(client, action); }

// 232
static void SV_EA_Gesture(int client) { botlib_export->ea.EA_Gesture(client); }

// 233
static void SV_EA_Talk(int client) { botlib_export->ea.EA_Talk(client); }

// 234
static void SV_EA_Attack(int client) { botlib_export->ea.EA_Attack(client); }

// 235
static void SV_EA_Alt_Attack(int client) { botlib_export->ea.EA_Alt_Attack(client); }

// 236
static void SV_EA_ForcePower(int client) { botlib_export->ea.EA_ForcePower(client); }

// 237
static void SV_EA_Use(int client) { botlib_export->ea.EA_Use(client); }

// 238
static void SV_EA_Respawn(int client) { botlib_export->ea.EA_Respawn(client); }

// 239
static void SV_EA_Crouch(int client) { botlib_export->ea.EA_Crouch(client); }

// 240
static void SV_EA_MoveUp(int client) { botlib_export->ea.EA_MoveUp(client); }

// 241
static void SV_EA_MoveDown(int client) { botlib_export->ea.EA_MoveDown(client); }

// 242
static void SV_EA_MoveForward(int client) { botlib_export->ea.EA_MoveForward(client); }

// 243
static void SV_EA_MoveBack(int client) { botlib_export->ea.EA_MoveBack(client); }

// 244
static void SV_EA_MoveLeft(int client) { botlib_export->ea.EA_MoveLeft(client); }

// 245
static void SV_EA_MoveRight(int client) { botlib_export->ea.EA_MoveRight(client); }

// 246
static void SV_EA_SelectWeapon(int client, int weapon) { botlib_export->ea.EA_SelectWeapon(client, weapon); }

// 247
static void SV_EA_Jump(int client) { botlib_export->ea.EA_Jump(client); }

// 248
static void SV_EA_DelayedJump(int client) { botlib_export->ea.EA_DelayedJump(client); }

// 249
static void SV_EA_Move(int client, float *dir, float speed) { botlib_export->ea.EA_Move(client, dir, speed); }

// 250
static void SV_EA_View(int client, float *viewangles) { botlib_export->ea.EA_View(client, viewangles); }

// 251
static void SV_EA_EndRegular(int client, float thinktime) {
    botlib_export->ea.EA_EndRegular(client, thinktime);
}

// 252
static void SV_EA_GetInput(int client, float thinktime, bot_input_s *input) {
    botlib_export->ea.EA_GetInput(client, thinktime, input);
}

// 253
static void SV_EA_ResetInput(int client) { botlib_export->ea.EA_ResetInput(client); }

// 254
static int SV_PC_LoadSource(const char *filename) { return botlib_export->PC_LoadSourceHandle(filename); }

// 255
static int SV_PC_FreeSource(int handle) { return botlib_export->PC_FreeSourceHandle(handle); }

// 256
static int SV_PC_ReadToken(int handle, pc_token_s *pc_token) {
    return botlib_export->PC_ReadTokenHandle(handle, pc_token);
}

// 257
static int SV_PC_SourceFileAndLine(int handle, char *filename, int *line) {
    return botlib_export->PC_SourceFileAndLine(handle, filename, line);
}

// 262
static void SV_M2API_ListModelBones(void *ghlInfo, int frame) {
    re->M2API_ListBones((CMorrow2Info *)ghlInfo, frame);
}

// 263
static void SV_M2API_ListModelSurfaces(void *ghlInfo) { re->M2API_ListSurfaces((CMorrow2Info *)ghlInfo); }

// 264
static kboolean SV_M2API_HaveWeMorrow2Models(void *ghoul2) {
    return re->M2API_HaveWeMorrow2Models(Instance(ghoul2));
}

// 265
static void SV_M2API_SetMorrow2ModelIndexes(void *ghoul2, int *modelList, int *skinList) {
    re->M2API_SetMorrow2ModelIndexes(Instance(ghoul2), modelList, skinList);
}

// 266
static kboolean SV_M2API_GetBoltMatrix(void *ghoul2, int modelIndex, int boltIndex, mdxaBone_s *matrix,
                                       const vec3_t angles, const vec3_t position, int frameNum,
                                       int *modelList, vec3_t scale) {
    return re->M2API_GetBoltMatrix(Instance(ghoul2), modelIndex, boltIndex, matrix, angles, position,
                                   frameNum, modelList, scale);
}

// 267
static kboolean SV_M2API_GetBoltMatrix_NoReconstruct(void *ghoul2, int modelIndex, int boltIndex,
                                                     mdxaBone_s *matrix, const vec3_t angles,
                                                     const vec3_t position, int frameNum, int *modelList,
                                                     vec3_t scale) {
    re->M2API_BoltMatrixReconstruction(kfalse);
    return SV_M2API_GetBoltMatrix(ghoul2, modelIndex, boltIndex, matrix, angles, position, frameNum, modelList,
                                  scale);
}

// 268
static kboolean SV_M2API_GetBoltMatrix_NoRecNoRot(void *ghoul2, int modelIndex, int boltIndex,
                                                  mdxaBone_s *matrix, const vec3_t angles,
                                                  const vec3_t position, int frameNum, int *modelList,
                                                  vec3_t scale) {
    re->M2API_BoltMatrixReconstruction(kfalse);
    re->M2API_BoltMatrixSPMethod(ktrue);
    return SV_M2API_GetBoltMatrix(ghoul2, modelIndex, boltIndex, matrix, angles, position, frameNum, modelList,
                                  scale);
}

// 269
static int SV_M2API_InitMorrow2Model(void **ghoul2Ptr, const char *fileName, int modelIndex, int customSkin,
                                     int customShader, int modelFlags, int lodBias) {
    return re->M2API_InitMorrow2Model((CMorrow2Info_v **)ghoul2Ptr, fileName, modelIndex, customSkin,
                                      customShader, modelFlags, lodBias);
}

// 270
static kboolean SV_M2API_SetSkin(void *ghoul2, int modelIndex, int customSkin, int renderSkin) {
    return re->M2API_SetSkin(Instance(ghoul2), modelIndex, customSkin, renderSkin);
}

// 271
static int SV_M2API_Morrow2Size(void *ghoul2) { return re->M2API_Morrow2Size(Instance(ghoul2)); }

// 272
static int SV_M2API_AddBolt(void *ghoul2, int modelIndex, const char *boneName) {
    return re->M2API_AddBolt(Instance(ghoul2), modelIndex, boneName);
}

// 273
static void SV_M2API_SetBoltInfo(void *ghoul2, int modelIndex, int boltInfo) {
    re->M2API_SetBoltInfo(Instance(ghoul2), modelIndex, boltInfo);
}

// 274
static kboolean SV_M2API_SetBoneAngles(void *ghoul2, int modelIndex, const char *boneName,
                                       const vec3_t angles, int flags, int up, int left, int forward,
                                       int *modelList, int blendTime, int currentTime) {
    return re->M2API_SetBoneAngles(Instance(ghoul2), modelIndex, boneName, angles, flags, up, left, forward,
                                   modelList, blendTime, currentTime);
}

// 275
static kboolean SV_M2API_SetBoneAnim(void *ghoul2, int modelIndex, const char *boneName, int startFrame,
                                     int endFrame, int flags, float animSpeed, int currentTime,
                                     float setFrame, int blendTime) {
    return re->M2API_SetBoneAnim(Instance(ghoul2), modelIndex, boneName, startFrame, endFrame, flags,
                                 animSpeed, currentTime, setFrame, blendTime);
}

// 276
static kboolean SV_M2API_GetBoneAnim(void *ghoul2, const char *boneName, int currentTime, float *currentFrame,
                                     int *startFrame, int *endFrame, int *flags, float *animSpeed,
                                     int *modelList, int modelIndex) {
    return re->M2API_GetBoneAnim(Instance(ghoul2), modelIndex, boneName, currentTime, currentFrame,
                                 startFrame, endFrame, flags, animSpeed, modelList);
}

// 277
static void SV_M2API_GetMRAName(void *ghoul2, int modelIndex, char *fillBuf) {
    CopySkeletalName(fillBuf, re->M2API_GetMRAName(Instance(ghoul2), modelIndex));
}

// 278
static int SV_M2API_CopyMorrow2Instance(void *from, void *to, int modelIndex) {
    return re->M2API_CopyMorrow2Instance(Instance(from), Instance(to), modelIndex);
}

// 279
static void SV_M2API_CopySpecificMorrow2Model(void *from, int modelFrom, void *to, int modelTo) {
    re->M2API_CopySpecificM2Model(Instance(from), modelFrom, Instance(to), modelTo);
}

// 280
static void SV_M2API_DuplicateMorrow2Instance(void *from, void **to) {
    re->M2API_DuplicateMorrow2Instance(Instance(from), (CMorrow2Info_v **)to);
}

// 281
static kboolean SV_M2API_HasMorrow2ModelOnIndex(void **ghlInfo, int modelIndex) {
    return re->M2API_HasMorrow2ModelOnIndex((CMorrow2Info_v **)ghlInfo, modelIndex);
}

// 282
static kboolean SV_M2API_RemoveMorrow2Model(void **ghlInfo, int modelIndex) {
    return re->M2API_RemoveMorrow2Model((CMorrow2Info_v **)ghlInfo, modelIndex);
}

// 283
static kboolean SV_M2API_RemoveMorrow2Models(void **ghlInfo) {
    return re->M2API_RemoveMorrow2Models((CMorrow2Info_v **)ghlInfo);
}

// 284
static void SV_M2API_CleanMorrow2Models(void **ghoul2Ptr) {
    re->M2API_CleanMorrow2Models((CMorrow2Info_v **)ghoul2Ptr);
}

// The two skeletal collision slots: the module's twelve arguments, with the
// server's vertex heap inserted after the ninth.
template <decltype(refapi_s::M2API_CollisionDetect) refapi_s::*Collide>
static void SV_M2API_CollideWith(CollisionRecord_s *collRecMap, void *ghoul2, const vec3_t angles,
                                 const vec3_t position, int frameNumber, int entNum, vec3_t rayStart,
                                 vec3_t rayEnd, vec3_t scale, int traceFlags, int useLod, float fRadius) {
    (re->*Collide)(collRecMap, (CMorrow2Info_v *)ghoul2, angles, position, frameNumber, entNum, rayStart, rayEnd,
                   scale, M2VertSpaceServer, traceFlags, useLod, fRadius);
}

// 285
static constexpr auto SV_M2API_CollisionDetect = SV_M2API_CollideWith<&refapi_s::M2API_CollisionDetect>;

// 286
static constexpr auto SV_M2API_CollisionDetectCache = SV_M2API_CollideWith<&refapi_s::M2API_CollisionDetectCache>;

// 287
static kboolean SV_M2API_SetRootSurface(void *ghoul2, int modelIndex, const char *surfaceName) {
    return re->M2API_SetRootSurface(Instance(ghoul2), modelIndex, surfaceName);
}

// 288
static kboolean SV_M2API_SetSurfaceOnOff(void *ghoul2, const char *surfaceName, int flags) {
    return re->M2API_SetSurfaceOnOff(Instance(ghoul2), surfaceName, flags);
}

// 289
static kboolean SV_M2API_SetNewOrigin(void *ghoul2, int boltIndex) {
    return re->M2API_SetNewOrigin(Instance(ghoul2), boltIndex);
}

// 290
static kboolean SV_M2API_DoesBoneExist(void *ghoul2, int modelIndex, const char *boneName) {
    return re->M2API_DoesBoneExist(Instance(ghoul2), modelIndex, boneName);
}

// 291
static int SV_M2API_GetSurfaceRenderStatus(void *ghoul2, int modelIndex, const char *surfaceName) {
    return re->M2API_GetSurfaceRenderStatus(Instance(ghoul2), modelIndex, surfaceName);
}

// 292
static void SV_M2API_AbsurdSmoothing(void *ghoul2, kboolean status) {
    re->M2API_AbsurdSmoothing(Instance(ghoul2), status);
}

// 293
static void SV_M2API_SetRagDoll(void *ghoul2, sharedRagDollParams_s *params) {
    if (!params) {
        re->M2API_ResetRagDoll(Instance(ghoul2));
        return;
    }
    re->M2API_SetRagDoll(Instance(ghoul2), (CRagDollParams *)params);
}

// 294
static void SV_M2API_AnimateM2Models(void *ghoul2, int time, sharedRagDollUpdateParams_s *params) {
    if (!params) return;
    CRagDollUpdateParams update;
    VectorCopy(params->angles, update.angles);
    VectorCopy(params->position, update.position);
    VectorCopy(params->scale, update.scale);
    VectorCopy(params->velocity, update.velocity);
    update.me = params->me;
    update.settleFrame = params->settleFrame;
    re->M2API_AnimateM2ModelsRag(Instance(ghoul2), time, &update);
}

// 295
static kboolean SV_M2API_RagPCJConstraint(void *ghoul2, const char *boneName, vec3_t min, vec3_t max) {
    return re->M2API_RagPCJConstraint(Instance(ghoul2), boneName, min, max);
}

// 296
static kboolean SV_M2API_RagPCJGradientSpeed(void *ghoul2, const char *boneName, float speed) {
    return re->M2API_RagPCJGradientSpeed(Instance(ghoul2), boneName, speed);
}

// 297
static kboolean SV_M2API_RagEffectorGoal(void *ghoul2, const char *boneName, vec3_t pos) {
    return re->M2API_RagEffectorGoal(Instance(ghoul2), boneName, pos);
}

// 298
static kboolean SV_M2API_GetRagBonePos(void *ghoul2, const char *boneName, vec3_t pos, vec3_t entAngles,
                                       vec3_t entPos, vec3_t entScale) {
    return re->M2API_GetRagBonePos(Instance(ghoul2), boneName, pos, entAngles, entPos, entScale);
}

// 299
static kboolean SV_M2API_RagEffectorKick(void *ghoul2, const char *boneName, vec3_t velocity) {
    return re->M2API_RagEffectorKick(Instance(ghoul2), boneName, velocity);
}

// 300
static kboolean SV_M2API_RagForceSolve(void *ghoul2, kboolean force) {
    return re->M2API_RagForceSolve(Instance(ghoul2), force);
}

// 301
static kboolean SV_M2API_SetBoneIKState(void *ghoul2, int time, const char *boneName, int ikState,
                                        sharedSetBoneIKStateParams_s *params) {
    return re->M2API_SetBoneIKState(Instance(ghoul2), time, boneName, ikState, params);
}

// 302
static kboolean SV_M2API_IKMove(void *ghoul2, int time, sharedIKMoveParams_s *params) {
    return re->M2API_IKMove(Instance(ghoul2), time, params);
}

// 303
static kboolean SV_M2API_RemoveBone(void *ghoul2, const char *boneName, int modelIndex) {
    return re->M2API_RemoveBone(Instance(ghoul2), modelIndex, boneName);
}

// 304
static void SV_M2API_AttachInstanceToEntNum(void *ghoul2, int entityNum, kboolean server) {
    re->M2API_AttachInstanceToEntNum(Instance(ghoul2), entityNum, server);
}

// 305
static void SV_M2API_ClearAttachedInstance(int entityNum) { re->M2API_ClearAttachedInstance(entityNum); }

// 306
static void SV_M2API_CleanEntAttachments() { re->M2API_CleanEntAttachments(); }

// 307
static kboolean SV_M2API_OverrideServer(void *serverInstance) {
    return re->M2API_OverrideServerWithClientData(Instance(serverInstance), 0);
}

// 308
static void SV_M2API_GetSurfaceName(void *ghoul2, int surfNumber, int modelIndex, char *fillBuf) {
    CopySkeletalName(fillBuf, re->M2API_GetSurfaceName(Instance(ghoul2), modelIndex, surfNumber));
}

}  // namespace fwd

void SV_FillForwardingImports(gameimport_s *imports) {
    imports->SKARN_RunScript = fwd::SV_SKARN_RunScript;
    imports->SKARN_RegisterScript = fwd::SV_SKARN_RegisterScript;
    imports->SKARN_Init = fwd::SV_SKARN_Init;
    imports->SKARN_ValidEnt = fwd::SV_SKARN_ValidEnt;
    imports->SKARN_IsInitialized = fwd::SV_SKARN_IsInitialized;
    imports->SKARN_MaintainTaskManager = fwd::SV_SKARN_MaintainTaskManager;
    imports->SKARN_IsRunning = fwd::SV_SKARN_IsRunning;
    imports->SKARN_TaskIDPending = fwd::SV_SKARN_TaskIDPending;
    imports->SKARN_InitEnt = fwd::SV_SKARN_InitEnt;
    imports->SKARN_FreeEnt = fwd::SV_SKARN_FreeEnt;
    imports->SKARN_AssociateEnt = fwd::SV_SKARN_AssociateEnt;
    imports->SKARN_Shutdown = fwd::SV_SKARN_Shutdown;
    imports->SKARN_TaskIDSet = fwd::SV_SKARN_TaskIDSet;
    imports->SKARN_TaskIDComplete = fwd::SV_SKARN_TaskIDComplete;
    imports->SKARN_SetVar = fwd::SV_SKARN_SetVar;
    imports->SKARN_VariableDeclared = fwd::SV_SKARN_VariableDeclared;
    imports->SKARN_GetFloatVariable = fwd::SV_SKARN_GetFloatVariable;
    imports->SKARN_GetStringVariable = fwd::SV_SKARN_GetStringVariable;
    imports->SKARN_GetVectorVariable = fwd::SV_SKARN_GetVectorVariable;
    imports->Nav_Init = fwd::SV_Nav_Init;
    imports->Nav_Free = fwd::SV_Nav_Free;
    imports->Nav_Load = fwd::SV_Nav_Load;
    imports->Nav_Save = fwd::SV_Nav_Save;
    imports->Nav_AddRawPoint = fwd::SV_Nav_AddRawPoint;
    imports->Nav_CalculatePaths = fwd::SV_Nav_CalculatePaths;
    imports->Nav_HardConnect = fwd::SV_Nav_HardConnect;
    imports->Nav_ShowNodes = fwd::SV_Nav_ShowNodes;
    imports->Nav_ShowEdges = fwd::SV_Nav_ShowEdges;
    imports->Nav_ShowPath = fwd::SV_Nav_ShowPath;
    imports->Nav_GetNearestNode = fwd::SV_Nav_GetNearestNode;
    imports->Nav_GetBestNode = fwd::SV_Nav_GetBestNode;
    imports->Nav_GetNodePosition = fwd::SV_Nav_GetNodePosition;
    imports->Nav_GetNodeNumEdges = fwd::SV_Nav_GetNodeNumEdges;
    imports->Nav_GetNodeEdge = fwd::SV_Nav_GetNodeEdge;
    imports->Nav_GetNumNodes = fwd::SV_Nav_GetNumNodes;
    imports->Nav_Connected = fwd::SV_Nav_Connected;
    imports->Nav_GetPathCost = fwd::SV_Nav_GetPathCost;
    imports->Nav_GetEdgeCost = fwd::SV_Nav_GetEdgeCost;
    imports->Nav_GetProjectedNode = fwd::SV_Nav_GetProjectedNode;
    imports->Nav_CheckFailedNodes = fwd::SV_Nav_CheckFailedNodes;
    imports->Nav_AddFailedNode = fwd::SV_Nav_AddFailedNode;
    imports->Nav_NodeFailed = fwd::SV_Nav_NodeFailed;
    imports->Nav_NodesAreNeighbors = fwd::SV_Nav_NodesAreNeighbors;
    imports->Nav_ClearFailedEdge = fwd::SV_Nav_ClearFailedEdge;
    imports->Nav_ClearAllFailedEdges = fwd::SV_Nav_ClearAllFailedEdges;
    imports->Nav_EdgeFailed = fwd::SV_Nav_EdgeFailed;
    imports->Nav_AddFailedEdge = fwd::SV_Nav_AddFailedEdge;
    imports->Nav_CheckFailedEdge = fwd::SV_Nav_CheckFailedEdge;
    imports->Nav_CheckAllFailedEdges = fwd::SV_Nav_CheckAllFailedEdges;
    imports->Nav_RouteBlocked = fwd::SV_Nav_RouteBlocked;
    imports->Nav_GetBestNodeAltRoute = fwd::SV_Nav_GetBestNodeAltRoute;
    imports->Nav_GetBestNodeAltRoute2 = fwd::SV_Nav_GetBestNodeAltRoute2;
    imports->Nav_GetBestPathBetweenEnts = fwd::SV_Nav_GetBestPathBetweenEnts;
    imports->Nav_GetNodeRadius = fwd::SV_Nav_GetNodeRadius;
    imports->Nav_CheckBlockedEdges = fwd::SV_Nav_CheckBlockedEdges;
    imports->Nav_ClearCheckedNodes = fwd::SV_Nav_ClearCheckedNodes;
    imports->Nav_CheckedNode = fwd::SV_Nav_CheckedNode;
    imports->Nav_SetCheckedNode = fwd::SV_Nav_SetCheckedNode;
    imports->Nav_FlagAllNodes = fwd::SV_Nav_FlagAllNodes;
    imports->Nav_GetPathsCalculated = fwd::SV_Nav_GetPathsCalculated;
    imports->Nav_SetPathsCalculated = fwd::SV_Nav_SetPathsCalculated;
    imports->BotAllocateClient = SV_BotAllocateClient;
    imports->BotFreeClient = SV_BotFreeClient;
    imports->BotLoadCharacter = fwd::SV_BotLoadCharacter;
    imports->BotFreeCharacter = fwd::SV_BotFreeCharacter;
    imports->Characteristic_Float = fwd::SV_Characteristic_Float;
    imports->Characteristic_BFloat = fwd::SV_Characteristic_BFloat;
    imports->Characteristic_Integer = fwd::SV_Characteristic_Integer;
    imports->Characteristic_BInteger = fwd::SV_Characteristic_BInteger;
    imports->Characteristic_String = fwd::SV_Characteristic_String;
    imports->BotAllocChatState = fwd::SV_BotAllocChatState;
    imports->BotFreeChatState = fwd::SV_BotFreeChatState;
    imports->BotQueueConsoleMessage = fwd::SV_BotQueueConsoleMessage;
    imports->BotRemoveConsoleMessage = fwd::SV_BotRemoveConsoleMessage;
    imports->BotNextConsoleMessage = fwd::SV_BotNextConsoleMessage;
    imports->BotNumConsoleMessages = fwd::SV_BotNumConsoleMessages;
    imports->BotInitialChat = fwd::SV_BotInitialChat;
    imports->BotReplyChat = fwd::SV_BotReplyChat;
    imports->BotChatLength = fwd::SV_BotChatLength;
    imports->BotEnterChat = fwd::SV_BotEnterChat;
    imports->StringContains = fwd::SV_StringContains;
    imports->BotFindMatch = fwd::SV_BotFindMatch;
    imports->BotMatchVariable = fwd::SV_BotMatchVariable;
    imports->UnifyWhiteSpaces = fwd::SV_UnifyWhiteSpaces;
    imports->BotReplaceSynonyms = fwd::SV_BotReplaceSynonyms;
    imports->BotLoadChatFile = fwd::SV_BotLoadChatFile;
    imports->BotSetChatGender = fwd::SV_BotSetChatGender;
    imports->BotSetChatName = fwd::SV_BotSetChatName;
    imports->BotResetGoalState = fwd::SV_BotResetGoalState;
    imports->BotResetAvoidGoals = fwd::SV_BotResetAvoidGoals;
    imports->BotPushGoal = fwd::SV_BotPushGoal;
    imports->BotPopGoal = fwd::SV_BotPopGoal;
    imports->BotEmptyGoalStack = fwd::SV_BotEmptyGoalStack;
    imports->BotDumpAvoidGoals = fwd::SV_BotDumpAvoidGoals;
    imports->BotDumpGoalStack = fwd::SV_BotDumpGoalStack;
    imports->BotGoalName = fwd::SV_BotGoalName;
    imports->BotGetTopGoal = fwd::SV_BotGetTopGoal;
    imports->BotGetSecondGoal = fwd::SV_BotGetSecondGoal;
    imports->BotChooseLTGItem = fwd::SV_BotChooseLTGItem;
    imports->BotChooseNBGItem = fwd::SV_BotChooseNBGItem;
    imports->BotTouchingGoal = fwd::SV_BotTouchingGoal;
    imports->BotItemGoalInVisButNotVisible = fwd::SV_BotItemGoalInVisButNotVisible;
    imports->BotGetLevelItemGoal = fwd::SV_BotGetLevelItemGoal;
    imports->BotAvoidGoalTime = fwd::SV_BotAvoidGoalTime;
    imports->BotInitLevelItems = fwd::SV_BotInitLevelItems;
    imports->BotUpdateEntityItems = fwd::SV_BotUpdateEntityItems;
    imports->BotLoadItemWeights = fwd::SV_BotLoadItemWeights;
    imports->BotFreeItemWeights = fwd::SV_BotFreeItemWeights;
    imports->BotSaveGoalFuzzyLogic = fwd::SV_BotSaveGoalFuzzyLogic;
    imports->BotAllocGoalState = fwd::SV_BotAllocGoalState;
    imports->BotFreeGoalState = fwd::SV_BotFreeGoalState;
    imports->BotResetMoveState = fwd::SV_BotResetMoveState;
    imports->BotMoveToGoal = fwd::SV_BotMoveToGoal;
    imports->BotMoveInDirection = fwd::SV_BotMoveInDirection;
    imports->BotResetAvoidReach = fwd::SV_BotResetAvoidReach;
    imports->BotResetLastAvoidReach = fwd::SV_BotResetLastAvoidReach;
    imports->BotReachabilityArea = fwd::SV_BotReachabilityArea;
    imports->BotMovementViewTarget = fwd::SV_BotMovementViewTarget;
    imports->BotAllocMoveState = fwd::SV_BotAllocMoveState;
    imports->BotFreeMoveState = fwd::SV_BotFreeMoveState;
    imports->BotInitMoveState = fwd::SV_BotInitMoveState;
    imports->BotChooseBestFightWeapon = fwd::SV_BotChooseBestFightWeapon;
    imports->BotGetWeaponInfo = fwd::SV_BotGetWeaponInfo;
    imports->BotLoadWeaponWeights = fwd::SV_BotLoadWeaponWeights;
    imports->BotAllocWeaponState = fwd::SV_BotAllocWeaponState;
    imports->BotFreeWeaponState = fwd::SV_BotFreeWeaponState;
    imports->BotResetWeaponState = fwd::SV_BotResetWeaponState;
    imports->GeneticParentsAndChildSelection = fwd::SV_GeneticParentsAndChildSelection;
    imports->BotInterbreedGoalFuzzyLogic = fwd::SV_BotInterbreedGoalFuzzyLogic;
    imports->BotMutateGoalFuzzyLogic = fwd::SV_BotMutateGoalFuzzyLogic;
    imports->BotGetNextCampSpotGoal = fwd::SV_BotGetNextCampSpotGoal;
    imports->BotGetMapLocationGoal = fwd::SV_BotGetMapLocationGoal;
    imports->BotNumInitialChats = fwd::SV_BotNumInitialChats;
    imports->BotGetChatMessage = fwd::SV_BotGetChatMessage;
    imports->BotRemoveFromAvoidGoals = fwd::SV_BotRemoveFromAvoidGoals;
    imports->BotPredictVisiblePosition = fwd::SV_BotPredictVisiblePosition;
    imports->BotSetAvoidGoalTime = fwd::SV_BotSetAvoidGoalTime;
    imports->BotAddAvoidSpot = fwd::SV_BotAddAvoidSpot;
    imports->BotLibSetup = fwd::SV_BotLibSetup;
    imports->BotLibShutdown = fwd::SV_BotLibShutdown;
    imports->BotLibVarSet = fwd::SV_BotLibVarSet;
    imports->BotLibVarGet = fwd::SV_BotLibVarGet;
    imports->BotLibDefine = fwd::SV_BotLibDefine;
    imports->BotLibStartFrame = fwd::SV_BotLibStartFrame;
    imports->BotLibLoadMap = fwd::SV_BotLibLoadMap;
    imports->BotLibUpdateEntity = fwd::SV_BotLibUpdateEntity;
    imports->BotLibTest = fwd::SV_BotLibTest;
    imports->BotGetSnapshotEntity = SV_BotGetSnapshotEntity;
    imports->BotGetServerCommand = fwd::SV_BotGetServerCommand;
    imports->BotUserCommand = SV_BotUserCommand;
    imports->BotWaypointReception = SV_BotWaypointReception;
    imports->BotCalculatePaths = SV_BotCalculatePaths;
    imports->AAS_EnableRoutingArea = fwd::SV_AAS_EnableRoutingArea;
    imports->AAS_BBoxAreas = fwd::SV_AAS_BBoxAreas;
    imports->AAS_AreaInfo = fwd::SV_AAS_AreaInfo;
    imports->AAS_EntityInfo = fwd::SV_AAS_EntityInfo;
    imports->AAS_Initialized = fwd::SV_AAS_Initialized;
    imports->AAS_PresenceTypeBoundingBox = fwd::SV_AAS_PresenceTypeBoundingBox;
    imports->AAS_Time = fwd::SV_AAS_Time;
    imports->AAS_PointAreaNum = fwd::SV_AAS_PointAreaNum;
    imports->AAS_TraceAreas = fwd::SV_AAS_TraceAreas;
    imports->AAS_PointContents = fwd::SV_AAS_PointContents;
    imports->AAS_NextBSPEntity = fwd::SV_AAS_NextBSPEntity;
    imports->AAS_ValueForBSPEpairKey = fwd::SV_AAS_ValueForBSPEpairKey;
    imports->AAS_VectorForBSPEpairKey = fwd::SV_AAS_VectorForBSPEpairKey;
    imports->AAS_FloatForBSPEpairKey = fwd::SV_AAS_FloatForBSPEpairKey;
    imports->AAS_IntForBSPEpairKey = fwd::SV_AAS_IntForBSPEpairKey;
    imports->AAS_AreaReachability = fwd::SV_AAS_AreaReachability;
    imports->AAS_AreaTravelTimeToGoalArea = fwd::SV_AAS_AreaTravelTimeToGoalArea;
    imports->AAS_Swimming = fwd::SV_AAS_Swimming;
    imports->AAS_PredictClientMovement = fwd::SV_AAS_PredictClientMovement;
    imports->AAS_AlternativeRouteGoals = fwd::SV_AAS_AlternativeRouteGoals;
    imports->AAS_PredictRoute = fwd::SV_AAS_PredictRoute;
    imports->AAS_PointReachabilityAreaIndex = fwd::SV_AAS_PointReachabilityAreaIndex;
    imports->EA_Say = fwd::SV_EA_Say;
    imports->EA_SayTeam = fwd::SV_EA_SayTeam;
    imports->EA_Command = fwd::SV_EA_Command;
    imports->EA_Action = fwd::SV_EA_Action;
    imports->EA_Gesture = fwd::SV_EA_Gesture;
    imports->EA_Talk = fwd::SV_EA_Talk;
    imports->EA_Attack = fwd::SV_EA_Attack;
    imports->EA_Alt_Attack = fwd::SV_EA_Alt_Attack;
    imports->EA_ForcePower = fwd::SV_EA_ForcePower;
    imports->EA_Use = fwd::SV_EA_Use;
    imports->EA_Respawn = fwd::SV_EA_Respawn;
    imports->EA_Crouch = fwd::SV_EA_Crouch;
    imports->EA_MoveUp = fwd::SV_EA_MoveUp;
    imports->EA_MoveDown = fwd::SV_EA_MoveDown;
    imports->EA_MoveForward = fwd::SV_EA_MoveForward;
    imports->EA_MoveBack = fwd::SV_EA_MoveBack;
    imports->EA_MoveLeft = fwd::SV_EA_MoveLeft;
    imports->EA_MoveRight = fwd::SV_EA_MoveRight;
    imports->EA_SelectWeapon = fwd::SV_EA_SelectWeapon;
    imports->EA_Jump = fwd::SV_EA_Jump;
    imports->EA_DelayedJump = fwd::SV_EA_DelayedJump;
    imports->EA_Move = fwd::SV_EA_Move;
    imports->EA_View = fwd::SV_EA_View;
    imports->EA_EndRegular = fwd::SV_EA_EndRegular;
    imports->EA_GetInput = fwd::SV_EA_GetInput;
    imports->EA_ResetInput = fwd::SV_EA_ResetInput;
    imports->PC_LoadSource = fwd::SV_PC_LoadSource;
    imports->PC_FreeSource = fwd::SV_PC_FreeSource;
    imports->PC_ReadToken = fwd::SV_PC_ReadToken;
    imports->PC_SourceFileAndLine = fwd::SV_PC_SourceFileAndLine;
    imports->M2API_ListModelBones = fwd::SV_M2API_ListModelBones;
    imports->M2API_ListModelSurfaces = fwd::SV_M2API_ListModelSurfaces;
    imports->M2API_HaveWeMorrow2Models = fwd::SV_M2API_HaveWeMorrow2Models;
    imports->M2API_SetMorrow2ModelIndexes = fwd::SV_M2API_SetMorrow2ModelIndexes;
    imports->M2API_GetBoltMatrix = fwd::SV_M2API_GetBoltMatrix;
    imports->M2API_GetBoltMatrix_NoReconstruct = fwd::SV_M2API_GetBoltMatrix_NoReconstruct;
    imports->M2API_GetBoltMatrix_NoRecNoRot = fwd::SV_M2API_GetBoltMatrix_NoRecNoRot;
    imports->M2API_InitMorrow2Model = fwd::SV_M2API_InitMorrow2Model;
    imports->M2API_SetSkin = fwd::SV_M2API_SetSkin;
    imports->M2API_Morrow2Size = fwd::SV_M2API_Morrow2Size;
    imports->M2API_AddBolt = fwd::SV_M2API_AddBolt;
    imports->M2API_SetBoltInfo = fwd::SV_M2API_SetBoltInfo;
    imports->M2API_SetBoneAngles = fwd::SV_M2API_SetBoneAngles;
    imports->M2API_SetBoneAnim = fwd::SV_M2API_SetBoneAnim;
    imports->M2API_GetBoneAnim = fwd::SV_M2API_GetBoneAnim;
    imports->M2API_GetMRAName = fwd::SV_M2API_GetMRAName;
    imports->M2API_CopyMorrow2Instance = fwd::SV_M2API_CopyMorrow2Instance;
    imports->M2API_CopySpecificMorrow2Model = fwd::SV_M2API_CopySpecificMorrow2Model;
    imports->M2API_DuplicateMorrow2Instance = fwd::SV_M2API_DuplicateMorrow2Instance;
    imports->M2API_HasMorrow2ModelOnIndex = fwd::SV_M2API_HasMorrow2ModelOnIndex;
    imports->M2API_RemoveMorrow2Model = fwd::SV_M2API_RemoveMorrow2Model;
    imports->M2API_RemoveMorrow2Models = fwd::SV_M2API_RemoveMorrow2Models;
    imports->M2API_CleanMorrow2Models = fwd::SV_M2API_CleanMorrow2Models;
    imports->M2API_CollisionDetect = fwd::SV_M2API_CollisionDetect;
    imports->M2API_CollisionDetectCache = fwd::SV_M2API_CollisionDetectCache;
    imports->M2API_SetRootSurface = fwd::SV_M2API_SetRootSurface;
    imports->M2API_SetSurfaceOnOff = fwd::SV_M2API_SetSurfaceOnOff;
    imports->M2API_SetNewOrigin = fwd::SV_M2API_SetNewOrigin;
    imports->M2API_DoesBoneExist = fwd::SV_M2API_DoesBoneExist;
    imports->M2API_GetSurfaceRenderStatus = fwd::SV_M2API_GetSurfaceRenderStatus;
    imports->M2API_AbsurdSmoothing = fwd::SV_M2API_AbsurdSmoothing;
    imports->M2API_SetRagDoll = fwd::SV_M2API_SetRagDoll;
    imports->M2API_AnimateM2Models = fwd::SV_M2API_AnimateM2Models;
    imports->M2API_RagPCJConstraint = fwd::SV_M2API_RagPCJConstraint;
    imports->M2API_RagPCJGradientSpeed = fwd::SV_M2API_RagPCJGradientSpeed;
    imports->M2API_RagEffectorGoal = fwd::SV_M2API_RagEffectorGoal;
    imports->M2API_GetRagBonePos = fwd::SV_M2API_GetRagBonePos;
    imports->M2API_RagEffectorKick = fwd::SV_M2API_RagEffectorKick;
    imports->M2API_RagForceSolve = fwd::SV_M2API_RagForceSolve;
    imports->M2API_SetBoneIKState = fwd::SV_M2API_SetBoneIKState;
    imports->M2API_IKMove = fwd::SV_M2API_IKMove;
    imports->M2API_RemoveBone = fwd::SV_M2API_RemoveBone;
    imports->M2API_AttachInstanceToEntNum = fwd::SV_M2API_AttachInstanceToEntNum;
    imports->M2API_ClearAttachedInstance = fwd::SV_M2API_ClearAttachedInstance;
    imports->M2API_CleanEntAttachments = fwd::SV_M2API_CleanEntAttachments;
    imports->M2API_OverrideServer = fwd::SV_M2API_OverrideServer;
    imports->M2API_GetSurfaceName = fwd::SV_M2API_GetSurfaceName;
}
