// The game import table as one list: every slot with its legacy system-call
// number, return type, name, parameters and what fills it. The struct, the
// offset checks, the filler and the legacy dispatch are all made from it.
//
// Columns: slot, legacy number (-1: none, or the call is written by hand in
// server/sv_syscalls.cpp), return type, name, parameters, target. A target is
//   FN(f)       f itself, stored in the slot;
//   CALL(f)     a forwarder: f called with the slot's arguments unchanged;
//   NARROW(f)   the same with a kboolean result narrowed to one byte;
//   BOT(member) the bot library's export of that member, arguments unchanged;
//   M2(member)  the model system's export of that member, the module's
//               untyped instance pointers taken as skeletal instances.
// A legacy number with GAME_LEGACY_ENTITY passes scripting a converted copy of
// the module's entity in place of the first argument.
#pragma once

// Flag bit that is ORed into a legacy number, so one column carries both the number and the
// conversion request. It sits above the largest legacy number in the list, 634, so the two parts
// never overlap: slot 54 holds 59 | 0x10000 = 0x1003B, and masking the flag off gives 59 back. An
// entry of -1 has every bit set, this one included, so code that reads the column must rule out -1
// before it tests the flag. Slots 61, 66 and 67 also take an entity first but carry no flag, so
// the parameter type alone does not imply conversion.
#define GAME_LEGACY_ENTITY 0x10000

// X is a macro supplied by the user of the list and expanded once per slot, in slot order from 0
// to 308 without gaps. Target names are resolved only where X is expanded, so navigator, re and
// fwd must be visible there if the target is used. Parentheses keep each parameter list a single
// macro argument despite its commas. Legacy numbers follow no slot order: slot 5 has 78. Slots 104
// and 105 share one target name and differ in arguments. Notes inside must be block comments,
// because the backslashes join the lines first and a line comment would swallow every later entry.
#define GAME_IMPORT_SLOTS(X) \
    X(0, -1, void, Print, (const char *fmt, ...), FN(Com_Printf)) \
    X(1, -1, void, Error, (int level, const char *fmt, ...), FN(Com_Error)) \
    X(2, -1, int, Milliseconds, (void), FN(Com_Milliseconds)) \
    X(3, 3, void, PrecisionTimerStart, (void **timer), FN(SV_PrecisionTimerStart)) \
    X(4, 4, int, PrecisionTimerEnd, (void *timer), FN(SV_PrecisionTimerEnd)) \
    X(5, 78, void, RegisterSharedMemory, (char *memory), FN(SV_RegisterSharedMemory)) \
    X(6, 47, int, RealTime, (ktime_s *qtime), FN(Com_RealTime)) \
    X(7, 57, void, TrueMalloc, (void **ptr, int size), FN(VM_Shifted_Alloc)) \
    X(8, 58, void, TrueFree, (void **ptr), FN(VM_Shifted_Free)) \
    X(9, 48, void, SnapVector, (float *v), FN(Sys_SnapVector)) \
    X(10, 5, void, Cvar_Register, (vmCvar_s *vmCvar, const char *varName, const char *defaultValue, uint32_t flags), FN(Cvar_Register)) \
    X(11, 7, void, Cvar_Set, (const char *varName, const char *value), FN(GVM_Cvar_Set)) \
    X(12, 6, void, Cvar_Update, (vmCvar_s *vmCvar), FN(Cvar_Update)) \
    X(13, 8, int, Cvar_VariableIntegerValue, (const char *varName), FN(Cvar_VariableIntegerValue)) \
    X(14, 9, void, Cvar_VariableStringBuffer, (const char *varName, char *buffer, int bufsize), FN(Cvar_VariableStringBuffer)) \
    X(15, 10, int, Argc, (void), FN(Cmd_Argc)) \
    X(16, 11, void, Argv, (int n, char *buffer, int bufferLength), FN(Cmd_ArgvBuffer)) \
    X(17, 15, int, FS_Close, (fileHandle_t f), FN(FS_FCloseFile)) \
    X(18, 44, int, FS_GetFileList, (const char *path, const char *extension, char *listbuf, int bufsize), FN(FS_GetFileList)) \
    X(19, 12, int, FS_Open, (const char *qpath, fileHandle_t *f, fsMode_t mode), FN(FS_FOpenFileByMode)) \
    X(20, 13, int, FS_Read, (void *buffer, int len, fileHandle_t f), FN(FS_Read)) \
    X(21, 14, int, FS_Write, (const void *buffer, int len, fileHandle_t f), FN(FS_Write)) \
    X(22, 32, void, AdjustAreaPortalState, (sharedEntity_s *ent, kboolean open), FN(SV_AdjustAreaPortalState)) \
    X(23, 33, kboolean, AreasConnected, (int area1, int area2), FN(CM_AreasConnected)) \
    X(24, 45, int, DebugPolygonCreate, (int color, int numPoints, vec3_t *points), FN(BotImport_DebugPolygonCreate)) \
    X(25, 46, void, DebugPolygonDelete, (int id), FN(BotImport_DebugPolygonDelete)) \
    X(26, 18, void, DropClient, (int clientNum, const char *reason), FN(SV_GameDropClient)) \
    X(27, 36, int, EntitiesInBox, (const vec3_t mins, const vec3_t maxs, int *list, int maxcount), FN(SV_AreaEntities)) \
    X(28, -1, kboolean, EntityContact, (const vec3_t mins, const vec3_t maxs, const sharedEntity_s *ent, int capsule), FN(SV_EntityContact)) \
    X(29, 21, void, GetConfigstring, (int num, char *buffer, int bufferSize), FN(SV_GetConfigstring)) \
    X(30, 41, kboolean, GetEntityToken, (char *buffer, int bufferSize), FN(SV_GetEntityToken)) \
    X(31, 24, void, GetServerinfo, (char *buffer, int bufferSize), FN(SV_GetServerinfo)) \
    X(32, 40, void, GetUsercmd, (int clientNum, usercmd_s *cmd), FN(SV_GetUsercmd)) \
    X(33, 22, void, GetUserinfo, (int num, char *buffer, int bufferSize), FN(SV_GetUserinfo)) \
    X(34, 30, kboolean, InPVS, (const vec3_t p1, const vec3_t p2), FN(SV_inPVS)) \
    X(35, 31, kboolean, InPVSIgnorePortals, (const vec3_t p1, const vec3_t p2), FN(SV_inPVSIgnorePortals)) \
    X(36, 34, void, LinkEntity, (sharedEntity_s *ent), FN(SV_LinkEntity)) \
    X(37, 17, void, LocateGameData, (sharedEntity_s *gEnts, int numGEntities, int sizeofGEntity, playerState_s *clients, int sizeofGClient), FN(SV_LocateGameData)) \
    X(38, 29, int, PointContents, (const vec3_t point, int passEntityNum), FN(SV_PointContents)) \
    X(39, 16, void, SendConsoleCommand, (int exec_when, const char *text), FN(Cbuf_ExecuteText)) \
    X(40, 19, void, SendServerCommand, (int clientNum, const char *text), FN(SV_GameSendServerCommand)) \
    X(41, 26, void, SetBrushModel, (sharedEntity_s *ent, const char *name), FN(SV_SetBrushModel)) \
    X(42, 20, void, SetConfigstring, (int num, const char *string), FN(SV_SetConfigstring)) \
    X(43, 25, void, SetServerCull, (float cullDistance), FN(SV_SetServerCull)) \
    X(44, 23, void, SetUserinfo, (int num, const char *buffer), FN(SV_SetUserinfo)) \
    X(45, 42, void, SiegePersSet, (siegePers_s *pers), FN(SV_SiegePersSet)) \
    X(46, 43, void, SiegePersGet, (siegePers_s *pers), FN(SV_SiegePersGet)) \
    X(47, -1, void, Trace, (trace_s *results, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end, int passEntityNum, int contentmask, int capsule, int traceFlags, int useLod), FN(SV_Trace)) \
    X(48, 35, void, UnlinkEntity, (sharedEntity_s *ent), FN(SV_UnlinkEntity)) \
    X(49, 52, kboolean, WELK_Clean, (void), FN(SV_WELK_Clean)) \
    X(50, 53, void, WELK_UpdateEntities, (void), FN(SV_WELK_UpdateEntities)) \
    X(51, 54, int, WELK_Cache, (const char *fileName), FN(SV_WELK_Cache)) \
    X(52, 55, int, WELK_Play, (int entNum, int motionID, kboolean relative), FN(SV_WELK_Play)) \
    X(53, 56, int, WELK_Purge_Ent, (int entNum), FN(SV_WELK_Purge_Ent)) \
    /* from slot 54: scripting and script variables */ \
    X(54, 59 | GAME_LEGACY_ENTITY, int, SKARN_RunScript, (sharedEntity_s *ent, const char *name), CALL(SKARN_RunScript)) \
    X(55, 60, kboolean, SKARN_RegisterScript, (const char *name, kboolean bCalledDuringInterrogate), NARROW(SKARN_RegisterScript)) \
    X(56, 61, void, SKARN_Init, (void), CALL(SKARN_Init)) \
    X(57, 62 | GAME_LEGACY_ENTITY, kboolean, SKARN_ValidEnt, (sharedEntity_s *ent), NARROW(SKARN_ValidEnt)) \
    X(58, 63, kboolean, SKARN_IsInitialized, (int entID), CALL(SKARN_IsInitialized)) \
    X(59, 64, int, SKARN_MaintainTaskManager, (int entID), CALL(SKARN_MaintainTaskManager)) \
    X(60, 65, kboolean, SKARN_IsRunning, (int entID), CALL(SKARN_IsRunning)) \
    X(61, 66, kboolean, SKARN_TaskIDPending, (sharedEntity_s *ent, int taskType), CALL(LX_TaskIDPending)) \
    X(62, 67 | GAME_LEGACY_ENTITY, void, SKARN_InitEnt, (sharedEntity_s *ent), CALL(SKARN_InitEnt)) \
    X(63, 68 | GAME_LEGACY_ENTITY, void, SKARN_FreeEnt, (sharedEntity_s *ent), CALL(SKARN_FreeEnt)) \
    X(64, 69 | GAME_LEGACY_ENTITY, void, SKARN_AssociateEnt, (sharedEntity_s *ent), CALL(SKARN_AssociateEnt)) \
    X(65, 70, int, SKARN_Shutdown, (void), CALL(SKARN_Shutdown)) \
    X(66, 71, void, SKARN_TaskIDSet, (sharedEntity_s *ent, int taskType, int taskID), CALL(LX_TaskIDSet)) \
    X(67, 72, void, SKARN_TaskIDComplete, (sharedEntity_s *ent, int taskType), CALL(LX_TaskIDComplete)) \
    X(68, 73, void, SKARN_SetVar, (int taskID, int entID, const char *typeName, const char *data), CALL(LX_SetVar)) \
    X(69, 74, int, SKARN_VariableDeclared, (const char *name), CALL(LX_VariableDeclared)) \
    X(70, 75, int, SKARN_GetFloatVariable, (const char *name, float *value), CALL(LX_GetFloatVariable)) \
    X(71, 76, int, SKARN_GetStringVariable, (const char *name, const char **value), FN(fwd::SV_SKARN_GetStringVariable)) \
    X(72, 77, int, SKARN_GetVectorVariable, (const char *name, vec3_t value), CALL(LX_GetVectorVariable)) \
    /* from slot 73: the navigation graph */ \
    X(73, 200, void, Nav_Init, (void), CALL(navigator.Init)) \
    X(74, 201, void, Nav_Free, (void), CALL(navigator.Free)) \
    X(75, 202, kboolean, Nav_Load, (const char *filename, int checksum), NARROW(navigator.Load)) \
    X(76, 203, kboolean, Nav_Save, (const char *filename, int checksum), NARROW(navigator.Save)) \
    X(77, 204, int, Nav_AddRawPoint, (vec3_t point, int flags, int radius), CALL(navigator.AddRawPoint)) \
    X(78, 205, void, Nav_CalculatePaths, (kboolean recalc), CALL(navigator.CalculatePaths)) \
    X(79, 206, void, Nav_HardConnect, (int first, int second), CALL(navigator.HardConnect)) \
    X(80, 207, void, Nav_ShowNodes, (void), CALL(navigator.ShowNodes)) \
    X(81, 208, void, Nav_ShowEdges, (void), CALL(navigator.ShowEdges)) \
    X(82, 209, void, Nav_ShowPath, (int start, int end), CALL(navigator.ShowPath)) \
    X(83, 210, int, Nav_GetNearestNode, (sharedEntity_s *ent, int lastID, int flags, int targetID), CALL(navigator.GetNearestNode)) \
    X(84, 211, int, Nav_GetBestNode, (int startID, int endID, int rejectID), CALL(navigator.GetBestNode)) \
    X(85, 212, int, Nav_GetNodePosition, (int nodeID, vec3_t out), CALL(navigator.GetNodePosition)) \
    X(86, 213, int, Nav_GetNodeNumEdges, (int nodeID), CALL(navigator.GetNodeNumEdges)) \
    X(87, 214, int, Nav_GetNodeEdge, (int nodeID, int edge), CALL(navigator.GetNodeEdge)) \
    X(88, 215, int, Nav_GetNumNodes, (void), CALL(navigator.NumNodes)) \
    X(89, 216, kboolean, Nav_Connected, (int startID, int endID), NARROW(navigator.Connected)) \
    X(90, 217, int, Nav_GetPathCost, (int startID, int endID), CALL(navigator.GetPathCost)) \
    X(91, 218, int, Nav_GetEdgeCost, (int startID, int endID), CALL(navigator.GetEdgeCost)) \
    X(92, 219, int, Nav_GetProjectedNode, (vec3_t origin, int nodeID), CALL(navigator.GetProjectedNode)) \
    X(93, 220, int, Nav_CheckFailedNodes, (sharedEntity_s *ent), CALL(navigator.CheckFailedNodes)) \
    X(94, 221, void, Nav_AddFailedNode, (sharedEntity_s *ent, int nodeID), CALL(navigator.AddFailedNode)) \
    X(95, 222, kboolean, Nav_NodeFailed, (sharedEntity_s *ent, int nodeID), NARROW(navigator.NodeFailed)) \
    X(96, 223, kboolean, Nav_NodesAreNeighbors, (int startID, int endID), NARROW(navigator.NodesAreNeighbors)) \
    X(97, 224, void, Nav_ClearFailedEdge, (failedEdge_e *failedEdge), CALL(navigator.ClearFailedEdge)) \
    X(98, 225, void, Nav_ClearAllFailedEdges, (void), CALL(navigator.ClearAllFailedEdges)) \
    X(99, 226, int, Nav_EdgeFailed, (int startID, int endID), CALL(navigator.EdgeFailed)) \
    X(100, 227, void, Nav_AddFailedEdge, (int entID, int startID, int endID), CALL(navigator.AddFailedEdge)) \
    X(101, 228, kboolean, Nav_CheckFailedEdge, (failedEdge_e *failedEdge), NARROW(navigator.CheckFailedEdge)) \
    X(102, 229, void, Nav_CheckAllFailedEdges, (void), CALL(navigator.CheckAllFailedEdges)) \
    X(103, 230, kboolean, Nav_RouteBlocked, (int startID, int testEdgeID, int endID, int rejectRank), NARROW(navigator.RouteBlocked)) \
    X(104, 231, int, Nav_GetBestNodeAltRoute, (int startID, int endID, int *pathCost, int rejectID), CALL(navigator.GetBestNodeAltRoute)) \
    X(105, 232, int, Nav_GetBestNodeAltRoute2, (int startID, int endID, int rejectID), CALL(navigator.GetBestNodeAltRoute)) \
    X(106, 233, int, Nav_GetBestPathBetweenEnts, (sharedEntity_s *ent, sharedEntity_s *goal, int flags), CALL(navigator.GetBestPathBetweenEnts)) \
    X(107, 234, int, Nav_GetNodeRadius, (int nodeID), CALL(navigator.GetNodeRadius)) \
    X(108, 235, void, Nav_CheckBlockedEdges, (void), CALL(navigator.CheckBlockedEdges)) \
    X(109, 236, void, Nav_ClearCheckedNodes, (void), CALL(CNavigator::ClearCheckedNodes)) \
    X(110, 237, int, Nav_CheckedNode, (int wayPoint, int ent), CALL(navigator.CheckedNode)) \
    X(111, 238, void, Nav_SetCheckedNode, (int wayPoint, int ent, int value), FN(fwd::SV_Nav_SetCheckedNode)) \
    X(112, 239, void, Nav_FlagAllNodes, (int newFlag), CALL(navigator.FlagAllNodes)) \
    X(113, 240, kboolean, Nav_GetPathsCalculated, (void), FN(fwd::SV_Nav_GetPathsCalculated)) \
    X(114, 241, void, Nav_SetPathsCalculated, (kboolean newVal), FN(fwd::SV_Nav_SetPathsCalculated)) \
    /* from slot 115: bot clients and bot AI */ \
    X(115, 38, int, BotAllocateClient, (void), FN(SV_BotAllocateClient)) \
    X(116, 39, void, BotFreeClient, (int clientNum), FN(SV_BotFreeClient)) \
    X(117, 500, int, BotLoadCharacter, (char *charfile, float skill), BOT(ai.BotLoadCharacter)) \
    X(118, 501, void, BotFreeCharacter, (int character), BOT(ai.BotFreeCharacter)) \
    X(119, 502, float, Characteristic_Float, (int character, int index), BOT(ai.Characteristic_Float)) \
    X(120, 503, float, Characteristic_BFloat, (int character, int index, float min, float max), BOT(ai.Characteristic_BFloat)) \
    X(121, 504, int, Characteristic_Integer, (int character, int index), BOT(ai.Characteristic_Integer)) \
    X(122, 505, int, Characteristic_BInteger, (int character, int index, int min, int max), BOT(ai.Characteristic_BInteger)) \
    X(123, 506, void, Characteristic_String, (int character, int index, char *buf, int size), BOT(ai.Characteristic_String)) \
    X(124, 507, int, BotAllocChatState, (void), BOT(ai.BotAllocChatState)) \
    X(125, 508, void, BotFreeChatState, (int handle), BOT(ai.BotFreeChatState)) \
    X(126, 509, void, BotQueueConsoleMessage, (int chatstate, int type, char *message), BOT(ai.BotQueueConsoleMessage)) \
    X(127, 510, void, BotRemoveConsoleMessage, (int chatstate, int handle), BOT(ai.BotRemoveConsoleMessage)) \
    X(128, 511, int, BotNextConsoleMessage, (int chatstate, bot_consolemessage_s *cm), BOT(ai.BotNextConsoleMessage)) \
    X(129, 512, int, BotNumConsoleMessages, (int chatstate), BOT(ai.BotNumConsoleMessages)) \
    X(130, 513, void, BotInitialChat, (int chatstate, char *type, int mcontext, char *var0, char *var1, char *var2, char *var3, char *var4, char *var5, char *var6, char *var7), BOT(ai.BotInitialChat)) \
    X(131, 514, int, BotReplyChat, (int chatstate, char *message, int mcontext, int vcontext, char *var0, char *var1, char *var2, char *var3, char *var4, char *var5, char *var6, char *var7), BOT(ai.BotReplyChat)) \
    X(132, 515, int, BotChatLength, (int chatstate), BOT(ai.BotChatLength)) \
    X(133, 516, void, BotEnterChat, (int chatstate, int client, int sendto), BOT(ai.BotEnterChat)) \
    X(134, 517, int, StringContains, (char *str1, char *str2, int casesensitive), BOT(ai.StringContains)) \
    X(135, 518, int, BotFindMatch, (char *str, bot_match_s *match, unsigned long context), BOT(ai.BotFindMatch)) \
    X(136, 519, void, BotMatchVariable, (bot_match_s *match, int variable, char *buf, int size), BOT(ai.BotMatchVariable)) \
    X(137, 520, void, UnifyWhiteSpaces, (char *string), BOT(ai.UnifyWhiteSpaces)) \
    X(138, 521, void, BotReplaceSynonyms, (char *string, unsigned long context), BOT(ai.BotReplaceSynonyms)) \
    X(139, 522, int, BotLoadChatFile, (int chatstate, char *chatfile, char *chatname), BOT(ai.BotLoadChatFile)) \
    X(140, 523, void, BotSetChatGender, (int chatstate, int gender), BOT(ai.BotSetChatGender)) \
    X(141, 524, void, BotSetChatName, (int chatstate, char *name, int client), BOT(ai.BotSetChatName)) \
    X(142, 525, void, BotResetGoalState, (int goalstate), BOT(ai.BotResetGoalState)) \
    X(143, 526, void, BotResetAvoidGoals, (int goalstate), BOT(ai.BotResetAvoidGoals)) \
    X(144, 527, void, BotPushGoal, (int goalstate, bot_goal_s *goal), BOT(ai.BotPushGoal)) \
    X(145, 528, void, BotPopGoal, (int goalstate), BOT(ai.BotPopGoal)) \
    X(146, 529, void, BotEmptyGoalStack, (int goalstate), BOT(ai.BotEmptyGoalStack)) \
    X(147, 530, void, BotDumpAvoidGoals, (int goalstate), BOT(ai.BotDumpAvoidGoals)) \
    X(148, 531, void, BotDumpGoalStack, (int goalstate), BOT(ai.BotDumpGoalStack)) \
    X(149, 532, void, BotGoalName, (int number, char *name, int size), BOT(ai.BotGoalName)) \
    X(150, 533, int, BotGetTopGoal, (int goalstate, bot_goal_s *goal), BOT(ai.BotGetTopGoal)) \
    X(151, 534, int, BotGetSecondGoal, (int goalstate, bot_goal_s *goal), BOT(ai.BotGetSecondGoal)) \
    X(152, 535, int, BotChooseLTGItem, (int goalstate, float *origin, int *inventory, int travelflags), BOT(ai.BotChooseLTGItem)) \
    X(153, 536, int, BotChooseNBGItem, (int goalstate, float *origin, int *inventory, int travelflags, bot_goal_s *ltg, float maxtime), BOT(ai.BotChooseNBGItem)) \
    X(154, 537, int, BotTouchingGoal, (float *origin, bot_goal_s *goal), BOT(ai.BotTouchingGoal)) \
    X(155, 538, int, BotItemGoalInVisButNotVisible, (int viewer, float *eye, float *viewangles, bot_goal_s *goal), BOT(ai.BotItemGoalInVisButNotVisible)) \
    X(156, 539, int, BotGetLevelItemGoal, (int index, char *classname, bot_goal_s *goal), BOT(ai.BotGetLevelItemGoal)) \
    X(157, 540, float, BotAvoidGoalTime, (int goalstate, int number), BOT(ai.BotAvoidGoalTime)) \
    X(158, 541, void, BotInitLevelItems, (void), BOT(ai.BotInitLevelItems)) \
    X(159, 542, void, BotUpdateEntityItems, (void), BOT(ai.BotUpdateEntityItems)) \
    X(160, 543, int, BotLoadItemWeights, (int goalstate, char *filename), BOT(ai.BotLoadItemWeights)) \
    X(161, 544, void, BotFreeItemWeights, (int goalstate), BOT(ai.BotFreeItemWeights)) \
    X(162, 545, void, BotSaveGoalFuzzyLogic, (int goalstate, char *filename), BOT(ai.BotSaveGoalFuzzyLogic)) \
    X(163, 546, int, BotAllocGoalState, (int client), BOT(ai.BotAllocGoalState)) \
    X(164, 547, void, BotFreeGoalState, (int handle), BOT(ai.BotFreeGoalState)) \
    X(165, 548, void, BotResetMoveState, (int movestate), BOT(ai.BotResetMoveState)) \
    X(166, 549, void, BotMoveToGoal, (bot_moveresult_s *result, int movestate, bot_goal_s *goal, int travelflags), BOT(ai.BotMoveToGoal)) \
    X(167, 550, int, BotMoveInDirection, (int movestate, float *dir, float speed, int type), BOT(ai.BotMoveInDirection)) \
    X(168, 551, void, BotResetAvoidReach, (int movestate), BOT(ai.BotResetAvoidReach)) \
    X(169, 552, void, BotResetLastAvoidReach, (int movestate), BOT(ai.BotResetLastAvoidReach)) \
    X(170, 553, int, BotReachabilityArea, (float *origin, int testground), BOT(ai.BotReachabilityArea)) \
    X(171, 554, int, BotMovementViewTarget, (int movestate, bot_goal_s *goal, int travelflags, float lookahead, float *target), BOT(ai.BotMovementViewTarget)) \
    X(172, 555, int, BotAllocMoveState, (void), BOT(ai.BotAllocMoveState)) \
    X(173, 556, void, BotFreeMoveState, (int handle), BOT(ai.BotFreeMoveState)) \
    X(174, 557, void, BotInitMoveState, (int handle, bot_initmove_s *initmove), BOT(ai.BotInitMoveState)) \
    X(175, 558, int, BotChooseBestFightWeapon, (int weaponstate, int *inventory), BOT(ai.BotChooseBestFightWeapon)) \
    X(176, 559, void, BotGetWeaponInfo, (int weaponstate, int weapon, weaponinfo_s *weaponinfo), BOT(ai.BotGetWeaponInfo)) \
    X(177, 560, int, BotLoadWeaponWeights, (int weaponstate, char *filename), BOT(ai.BotLoadWeaponWeights)) \
    X(178, 561, int, BotAllocWeaponState, (void), BOT(ai.BotAllocWeaponState)) \
    X(179, 562, void, BotFreeWeaponState, (int weaponstate), BOT(ai.BotFreeWeaponState)) \
    X(180, 563, void, BotResetWeaponState, (int weaponstate), BOT(ai.BotResetWeaponState)) \
    X(181, 564, int, GeneticParentsAndChildSelection, (int numranks, float *ranks, int *parent1, int *parent2, int *child), BOT(ai.GeneticParentsAndChildSelection)) \
    X(182, 565, void, BotInterbreedGoalFuzzyLogic, (int parent1, int parent2, int child), BOT(ai.BotInterbreedGoalFuzzyLogic)) \
    X(183, 566, void, BotMutateGoalFuzzyLogic, (int goalstate, float range), BOT(ai.BotMutateGoalFuzzyLogic)) \
    X(184, 567, int, BotGetNextCampSpotGoal, (int num, bot_goal_s *goal), BOT(ai.BotGetNextCampSpotGoal)) \
    X(185, 568, int, BotGetMapLocationGoal, (char *name, bot_goal_s *goal), BOT(ai.BotGetMapLocationGoal)) \
    X(186, 569, int, BotNumInitialChats, (int chatstate, char *type), BOT(ai.BotNumInitialChats)) \
    X(187, 570, void, BotGetChatMessage, (int chatstate, char *buf, int size), BOT(ai.BotGetChatMessage)) \
    X(188, 571, void, BotRemoveFromAvoidGoals, (int goalstate, int number), BOT(ai.BotRemoveFromAvoidGoals)) \
    X(189, 572, int, BotPredictVisiblePosition, (float *origin, int areanum, bot_goal_s *goal, int travelflags, float *target), BOT(ai.BotPredictVisiblePosition)) \
    X(190, 573, void, BotSetAvoidGoalTime, (int goalstate, int number, float avoidtime), BOT(ai.BotSetAvoidGoalTime)) \
    X(191, 574, void, BotAddAvoidSpot, (int movestate, float *origin, float radius, int type), BOT(ai.BotAddAvoidSpot)) \
    /* from slot 192: bot library control */ \
    X(192, 250, int, BotLibSetup, (void), BOT(BotLibSetup)) \
    X(193, 251, int, BotLibShutdown, (void), BOT(BotLibShutdown)) \
    X(194, 252, int, BotLibVarSet, (char *var_name, char *value), BOT(BotLibVarSet)) \
    X(195, 253, int, BotLibVarGet, (char *var_name, char *value, int size), BOT(BotLibVarGet)) \
    X(196, 254, int, BotLibDefine, (char *string), BOT(PC_AddGlobalDefine)) \
    X(197, 255, int, BotLibStartFrame, (float time), BOT(BotLibStartFrame)) \
    X(198, 256, int, BotLibLoadMap, (const char *mapname), BOT(BotLibLoadMap)) \
    X(199, 257, int, BotLibUpdateEntity, (int ent, bot_entitystate_s *state), BOT(BotLibUpdateEntity)) \
    X(200, 258, int, BotLibTest, (int parm0, char *parm1, float *parm2, float *parm3), BOT(Test)) \
    /* from slot 201: server bot glue */ \
    X(201, 259, int, BotGetSnapshotEntity, (int client, int ent), FN(SV_BotGetSnapshotEntity)) \
    X(202, 260, int, BotGetServerCommand, (int client, char *message, int size), CALL(SV_BotGetConsoleMessage)) \
    X(203, 261, void, BotUserCommand, (int clientNum, usercmd_s *ucmd), FN(SV_BotUserCommand)) \
    X(204, 633, void, BotWaypointReception, (int wpnum, wpobject_s **wps), FN(SV_BotWaypointReception)) \
    X(205, 634, void, BotCalculatePaths, (int rmg), FN(SV_BotCalculatePaths)) \
    /* from slot 206: area awareness */ \
    X(206, 300, int, AAS_EnableRoutingArea, (int areanum, int enable), BOT(aas.AAS_EnableRoutingArea)) \
    X(207, 301, int, AAS_BBoxAreas, (float *absmins, float *absmaxs, int *areas, int maxareas), BOT(aas.AAS_BBoxAreas)) \
    X(208, 302, int, AAS_AreaInfo, (int areanum, aas_areainfo_s *info), BOT(aas.AAS_AreaInfo)) \
    X(209, 303, void, AAS_EntityInfo, (int entnum, aas_entityinfo_s *info), BOT(aas.AAS_EntityInfo)) \
    X(210, 304, int, AAS_Initialized, (void), BOT(aas.AAS_Initialized)) \
    X(211, 305, void, AAS_PresenceTypeBoundingBox, (int presencetype, float *mins, float *maxs), BOT(aas.AAS_PresenceTypeBoundingBox)) \
    X(212, 306, float, AAS_Time, (void), BOT(aas.AAS_Time)) \
    X(213, 307, int, AAS_PointAreaNum, (float *point), BOT(aas.AAS_PointAreaNum)) \
    X(214, 308, int, AAS_TraceAreas, (float *start, float *end, int *areas, vec3_t *points, int maxareas), BOT(aas.AAS_TraceAreas)) \
    X(215, 309, int, AAS_PointContents, (float *point), BOT(aas.AAS_PointContents)) \
    X(216, 310, int, AAS_NextBSPEntity, (int ent), BOT(aas.AAS_NextBSPEntity)) \
    X(217, 311, int, AAS_ValueForBSPEpairKey, (int ent, char *key, char *value, int size), BOT(aas.AAS_ValueForBSPEpairKey)) \
    X(218, 312, int, AAS_VectorForBSPEpairKey, (int ent, char *key, float *v), BOT(aas.AAS_VectorForBSPEpairKey)) \
    X(219, 313, int, AAS_FloatForBSPEpairKey, (int ent, char *key, float *value), BOT(aas.AAS_FloatForBSPEpairKey)) \
    X(220, 314, int, AAS_IntForBSPEpairKey, (int ent, char *key, int *value), BOT(aas.AAS_IntForBSPEpairKey)) \
    X(221, 315, int, AAS_AreaReachability, (int areanum), BOT(aas.AAS_AreaReachability)) \
    X(222, 316, int, AAS_AreaTravelTimeToGoalArea, (int areanum, float *origin, int goalareanum, int travelflags), BOT(aas.AAS_AreaTravelTimeToGoalArea)) \
    X(223, 317, int, AAS_Swimming, (float *origin), BOT(aas.AAS_Swimming)) \
    X(224, 318, int, AAS_PredictClientMovement, (aas_clientmove_s *move, int entnum, float *origin, int presencetype, int onground, float *velocity, float *cmdmove, int cmdframes, int maxframes, float frametime, int stopevent, int stopareanum, int visualize), BOT(aas.AAS_PredictClientMovement)) \
    X(225, 575, int, AAS_AlternativeRouteGoals, (float *start, int startareanum, float *goal, int goalareanum, int travelflags, aas_altroutegoal_s *altroutegoals, int maxaltroutegoals, int type), BOT(aas.AAS_AlternativeRouteGoals)) \
    X(226, 576, int, AAS_PredictRoute, (aas_predictroute_s *route, int areanum, float *origin, int goalareanum, int travelflags, int maxareas, int maxtime, int stopevent, int stopcontents, int stoptfl, int stopareanum), BOT(aas.AAS_PredictRoute)) \
    X(227, 577, int, AAS_PointReachabilityAreaIndex, (float *point), BOT(aas.AAS_PointReachabilityAreaIndex)) \
    /* from slot 228: elementary actions */ \
    X(228, 400, void, EA_Say, (int client, char *str), BOT(ea.EA_Say)) \
    X(229, 401, void, EA_SayTeam, (int client, char *str), BOT(ea.EA_SayTeam)) \
    X(230, 402, void, EA_Command, (int client, char *command), BOT(ea.EA_Command)) \
    X(231, 403, void, EA_Action, (int client, int action), BOT(ea.EA_Action)) \
    X(232, 404, void, EA_Gesture, (int client), BOT(ea.EA_Gesture)) \
    X(233, 405, void, EA_Talk, (int client), BOT(ea.EA_Talk)) \
    X(234, 406, void, EA_Attack, (int client), BOT(ea.EA_Attack)) \
    X(235, 407, void, EA_Alt_Attack, (int client), BOT(ea.EA_Alt_Attack)) \
    X(236, 408, void, EA_ForcePower, (int client), BOT(ea.EA_ForcePower)) \
    X(237, 409, void, EA_Use, (int client), BOT(ea.EA_Use)) \
    X(238, 410, void, EA_Respawn, (int client), BOT(ea.EA_Respawn)) \
    X(239, 411, void, EA_Crouch, (int client), BOT(ea.EA_Crouch)) \
    X(240, 412, void, EA_MoveUp, (int client), BOT(ea.EA_MoveUp)) \
    X(241, 413, void, EA_MoveDown, (int client), BOT(ea.EA_MoveDown)) \
    X(242, 414, void, EA_MoveForward, (int client), BOT(ea.EA_MoveForward)) \
    X(243, 415, void, EA_MoveBack, (int client), BOT(ea.EA_MoveBack)) \
    X(244, 416, void, EA_MoveLeft, (int client), BOT(ea.EA_MoveLeft)) \
    X(245, 417, void, EA_MoveRight, (int client), BOT(ea.EA_MoveRight)) \
    X(246, 418, void, EA_SelectWeapon, (int client, int weapon), BOT(ea.EA_SelectWeapon)) \
    X(247, 419, void, EA_Jump, (int client), BOT(ea.EA_Jump)) \
    X(248, 420, void, EA_DelayedJump, (int client), BOT(ea.EA_DelayedJump)) \
    X(249, 421, void, EA_Move, (int client, float *dir, float speed), BOT(ea.EA_Move)) \
    X(250, 422, void, EA_View, (int client, float *viewangles), BOT(ea.EA_View)) \
    X(251, 423, void, EA_EndRegular, (int client, float thinktime), BOT(ea.EA_EndRegular)) \
    X(252, 424, void, EA_GetInput, (int client, float thinktime, bot_input_s *input), BOT(ea.EA_GetInput)) \
    X(253, 425, void, EA_ResetInput, (int client), BOT(ea.EA_ResetInput)) \
    /* from slot 254: precompiler source handles */ \
    X(254, 578, int, PC_LoadSource, (const char *filename), BOT(PC_LoadSourceHandle)) \
    X(255, 579, int, PC_FreeSource, (int handle), BOT(PC_FreeSourceHandle)) \
    X(256, 580, int, PC_ReadToken, (int handle, pc_token_s *pc_token), BOT(PC_ReadTokenHandle)) \
    X(257, 581, int, PC_SourceFileAndLine, (int handle, char *filename, int *line), BOT(PC_SourceFileAndLine)) \
    /* from slot 258: skins, sub-BSPs, terrain */ \
    X(258, 582, int, RE_RegisterSkin, (const char *name), FN(SV_RE_RegisterSkin)) \
    X(259, 630, void, SetActiveSubBSP, (int index), FN(SV_SetActiveSubBSP)) \
    X(260, -1, int, CM_RegisterTerrain, (const char *config), FN(SV_CM_RegisterTerrain)) \
    X(261, -1, void, RMG_Init, (void), FN(SV_RMG_Init)) \
    /* from slot 262: skeletal instances */ \
    X(262, 583, void, M2API_ListModelBones, (void *ghlInfo, int frame), M2(M2API_ListBones)) \
    X(263, 584, void, M2API_ListModelSurfaces, (void *ghlInfo), M2(M2API_ListSurfaces)) \
    X(264, 585, kboolean, M2API_HaveWeMorrow2Models, (void *ghoul2), M2(M2API_HaveWeMorrow2Models)) \
    X(265, 586, void, M2API_SetMorrow2ModelIndexes, (void *ghoul2, int *modelList, int *skinList), M2(M2API_SetMorrow2ModelIndexes)) \
    X(266, 587, kboolean, M2API_GetBoltMatrix, (void *ghoul2, int modelIndex, int boltIndex, mdxaBone_s *matrix, const vec3_t angles, const vec3_t position, int frameNum, int *modelList, vec3_t scale), M2(M2API_GetBoltMatrix)) \
    X(267, 588, kboolean, M2API_GetBoltMatrix_NoReconstruct, (void *ghoul2, int modelIndex, int boltIndex, mdxaBone_s *matrix, const vec3_t angles, const vec3_t position, int frameNum, int *modelList, vec3_t scale), FN(fwd::SV_M2API_GetBoltMatrix_NoReconstruct)) \
    X(268, 589, kboolean, M2API_GetBoltMatrix_NoRecNoRot, (void *ghoul2, int modelIndex, int boltIndex, mdxaBone_s *matrix, const vec3_t angles, const vec3_t position, int frameNum, int *modelList, vec3_t scale), FN(fwd::SV_M2API_GetBoltMatrix_NoRecNoRot)) \
    X(269, 590, int, M2API_InitMorrow2Model, (void **ghoul2Ptr, const char *fileName, int modelIndex, int customSkin, int customShader, int modelFlags, int lodBias), M2(M2API_InitMorrow2Model)) \
    X(270, 591, kboolean, M2API_SetSkin, (void *ghoul2, int modelIndex, int customSkin, int renderSkin), M2(M2API_SetSkin)) \
    X(271, 592, int, M2API_Morrow2Size, (void *ghoul2), M2(M2API_Morrow2Size)) \
    X(272, 593, int, M2API_AddBolt, (void *ghoul2, int modelIndex, const char *boneName), M2(M2API_AddBolt)) \
    X(273, 594, void, M2API_SetBoltInfo, (void *ghoul2, int modelIndex, int boltInfo), M2(M2API_SetBoltInfo)) \
    X(274, 595, kboolean, M2API_SetBoneAngles, (void *ghoul2, int modelIndex, const char *boneName, const vec3_t angles, int flags, int up, int left, int forward, int *modelList, int blendTime, int currentTime), M2(M2API_SetBoneAngles)) \
    X(275, 596, kboolean, M2API_SetBoneAnim, (void *ghoul2, int modelIndex, const char *boneName, int startFrame, int endFrame, int flags, float animSpeed, int currentTime, float setFrame, int blendTime), M2(M2API_SetBoneAnim)) \
    X(276, 597, kboolean, M2API_GetBoneAnim, (void *ghoul2, const char *boneName, int currentTime, float *currentFrame, int *startFrame, int *endFrame, int *flags, float *animSpeed, int *modelList, int modelIndex), FN(fwd::SV_M2API_GetBoneAnim)) \
    X(277, 598, void, M2API_GetMRAName, (void *ghoul2, int modelIndex, char *fillBuf), FN(fwd::SV_M2API_GetMRAName)) \
    X(278, 599, int, M2API_CopyMorrow2Instance, (void *from, void *to, int modelIndex), M2(M2API_CopyMorrow2Instance)) \
    X(279, 600, void, M2API_CopySpecificMorrow2Model, (void *from, int modelFrom, void *to, int modelTo), M2(M2API_CopySpecificM2Model)) \
    X(280, 601, void, M2API_DuplicateMorrow2Instance, (void *from, void **to), M2(M2API_DuplicateMorrow2Instance)) \
    X(281, 602, kboolean, M2API_HasMorrow2ModelOnIndex, (void **ghlInfo, int modelIndex), M2(M2API_HasMorrow2ModelOnIndex)) \
    X(282, 603, kboolean, M2API_RemoveMorrow2Model, (void **ghlInfo, int modelIndex), M2(M2API_RemoveMorrow2Model)) \
    X(283, 604, kboolean, M2API_RemoveMorrow2Models, (void **ghlInfo), M2(M2API_RemoveMorrow2Models)) \
    X(284, 605, void, M2API_CleanMorrow2Models, (void **ghoul2Ptr), M2(M2API_CleanMorrow2Models)) \
    X(285, 606, void, M2API_CollisionDetect, (CollisionRecord_s *collRecMap, void *ghoul2, const vec3_t angles, const vec3_t position, int frameNumber, int entNum, vec3_t rayStart, vec3_t rayEnd, vec3_t scale, int traceFlags, int useLod, float fRadius), FN(fwd::SV_M2API_CollisionDetect)) \
    X(286, 607, void, M2API_CollisionDetectCache, (CollisionRecord_s *collRecMap, void *ghoul2, const vec3_t angles, const vec3_t position, int frameNumber, int entNum, vec3_t rayStart, vec3_t rayEnd, vec3_t scale, int traceFlags, int useLod, float fRadius), FN(fwd::SV_M2API_CollisionDetectCache)) \
    X(287, 608, kboolean, M2API_SetRootSurface, (void *ghoul2, int modelIndex, const char *surfaceName), M2(M2API_SetRootSurface)) \
    X(288, 609, kboolean, M2API_SetSurfaceOnOff, (void *ghoul2, const char *surfaceName, int flags), M2(M2API_SetSurfaceOnOff)) \
    X(289, 610, kboolean, M2API_SetNewOrigin, (void *ghoul2, int boltIndex), M2(M2API_SetNewOrigin)) \
    X(290, 611, kboolean, M2API_DoesBoneExist, (void *ghoul2, int modelIndex, const char *boneName), M2(M2API_DoesBoneExist)) \
    X(291, 612, int, M2API_GetSurfaceRenderStatus, (void *ghoul2, int modelIndex, const char *surfaceName), M2(M2API_GetSurfaceRenderStatus)) \
    X(292, 613, void, M2API_AbsurdSmoothing, (void *ghoul2, kboolean status), M2(M2API_AbsurdSmoothing)) \
    X(293, 614, void, M2API_SetRagDoll, (void *ghoul2, sharedRagDollParams_s *params), FN(fwd::SV_M2API_SetRagDoll)) \
    X(294, 615, void, M2API_AnimateM2Models, (void *ghoul2, int time, sharedRagDollUpdateParams_s *params), FN(fwd::SV_M2API_AnimateM2Models)) \
    X(295, 616, kboolean, M2API_RagPCJConstraint, (void *ghoul2, const char *boneName, vec3_t min, vec3_t max), M2(M2API_RagPCJConstraint)) \
    X(296, 617, kboolean, M2API_RagPCJGradientSpeed, (void *ghoul2, const char *boneName, float speed), M2(M2API_RagPCJGradientSpeed)) \
    X(297, 618, kboolean, M2API_RagEffectorGoal, (void *ghoul2, const char *boneName, vec3_t pos), M2(M2API_RagEffectorGoal)) \
    X(298, 619, kboolean, M2API_GetRagBonePos, (void *ghoul2, const char *boneName, vec3_t pos, vec3_t entAngles, vec3_t entPos, vec3_t entScale), M2(M2API_GetRagBonePos)) \
    X(299, 620, kboolean, M2API_RagEffectorKick, (void *ghoul2, const char *boneName, vec3_t velocity), M2(M2API_RagEffectorKick)) \
    X(300, 621, kboolean, M2API_RagForceSolve, (void *ghoul2, kboolean force), M2(M2API_RagForceSolve)) \
    X(301, 622, kboolean, M2API_SetBoneIKState, (void *ghoul2, int time, const char *boneName, int ikState, sharedSetBoneIKStateParams_s *params), M2(M2API_SetBoneIKState)) \
    X(302, 623, kboolean, M2API_IKMove, (void *ghoul2, int time, sharedIKMoveParams_s *params), M2(M2API_IKMove)) \
    X(303, 624, kboolean, M2API_RemoveBone, (void *ghoul2, const char *boneName, int modelIndex), FN(fwd::SV_M2API_RemoveBone)) \
    X(304, 625, void, M2API_AttachInstanceToEntNum, (void *ghoul2, int entityNum, kboolean server), M2(M2API_AttachInstanceToEntNum)) \
    X(305, 626, void, M2API_ClearAttachedInstance, (int entityNum), CALL(re->M2API_ClearAttachedInstance)) \
    X(306, 627, void, M2API_CleanEntAttachments, (void), CALL(re->M2API_CleanEntAttachments)) \
    X(307, 628, kboolean, M2API_OverrideServer, (void *serverInstance), FN(fwd::SV_M2API_OverrideServer)) \
    X(308, 629, void, M2API_GetSurfaceName, (void *ghoul2, int surfNumber, int modelIndex, char *fillBuf), FN(fwd::SV_M2API_GetSurfaceName))
