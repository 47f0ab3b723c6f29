// The legacy game interface: a module that offers only dllEntry and vmMain
// reaches every engine service through numbered system calls. Each argument
// arrives as an int32: pointers unchanged (through VM_ArgPtr), floats as their
// bit patterns; results go back the same way. Almost every number does what
// one import slot does; the service ranges go through the same forwarding
// routines as the import table.
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "common/k_math.h"
#include "common/vm.h"
#include "platform/sys_public.h"
#include "server/sv_bot.h"
#include "server/sv_game.h"

namespace {

// ---- argument and result conversions ----

template <typename T>
T LegacyArg(intptr_t value) {
    if constexpr (std::is_pointer_v<T>) {
        return (T)VM_ArgPtr(value);
    } else if constexpr (std::is_same_v<T, float>) {
        const int32_t bits = (int32_t)value;
        float f;
        memcpy(&f, &bits, sizeof(f));
        return f;
    } else {
        return (T)value;
    }
}

template <typename T>
intptr_t LegacyResult(T result) {
    if constexpr (std::is_pointer_v<T>) {
        return (intptr_t)result;
    } else if constexpr (std::is_same_v<T, float>) {
        int32_t bits;
        memcpy(&bits, &result, sizeof(bits));
        return bits;
    } else {
        return (intptr_t)result;
    }
}

template <typename R, typename... A, size_t... I>
intptr_t CallWith(R (*fn)(A...), intptr_t *args, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
        fn(LegacyArg<A>(args[I + 1])...);
        return 0;
    } else {
        return LegacyResult(fn(LegacyArg<A>(args[I + 1])...));
    }
}

// Calls fn with args[1..n] converted to its parameter types.
template <typename R, typename... A>
intptr_t CallLegacy(R (*fn)(A...), intptr_t *args) {
    return CallWith(fn, args, std::index_sequence_for<A...>{});
}

float ArgFloat(intptr_t value) { return LegacyArg<float>(value); }
intptr_t FloatResult(float f) { return LegacyResult(f); }
void *ArgPtr(intptr_t value) { return VM_ArgPtr(value); }

// ---- the forwarding slots ----

gameimport_s forwardTable;  // slots 54-257 and 262-308, filled at the first call

intptr_t CallForwardSlot(int slot, intptr_t *args) {
    switch (slot) {
    case 54: return CallLegacy(forwardTable.SKARN_RunScript, args);
    case 55: return CallLegacy(forwardTable.SKARN_RegisterScript, args);
    case 56: return CallLegacy(forwardTable.SKARN_Init, args);
    case 57: return CallLegacy(forwardTable.SKARN_ValidEnt, args);
    case 58: return CallLegacy(forwardTable.SKARN_IsInitialized, args);
    case 59: return CallLegacy(forwardTable.SKARN_MaintainTaskManager, args);
    case 60: return CallLegacy(forwardTable.SKARN_IsRunning, args);
    case 61: return CallLegacy(forwardTable.SKARN_TaskIDPending, args);
    case 62: return CallLegacy(forwardTable.SKARN_InitEnt, args);
    case 63: return CallLegacy(forwardTable.SKARN_FreeEnt, args);
    case 64: return CallLegacy(forwardTable.SKARN_AssociateEnt, args);
    case 65: return CallLegacy(forwardTable.SKARN_Shutdown, args);
    case 66: return CallLegacy(forwardTable.SKARN_TaskIDSet, args);
    case 67: return CallLegacy(forwardTable.SKARN_TaskIDComplete, args);
    case 68: return CallLegacy(forwardTable.SKARN_SetVar, args);
    case 69: return CallLegacy(forwardTable.SKARN_VariableDeclared, args);
    case 70: return CallLegacy(forwardTable.SKARN_GetFloatVariable, args);
    case 71: return CallLegacy(forwardTable.SKARN_GetStringVariable, args);
    case 72: return CallLegacy(forwardTable.SKARN_GetVectorVariable, args);
    case 73: return CallLegacy(forwardTable.Nav_Init, args);
    case 74: return CallLegacy(forwardTable.Nav_Free, args);
    case 75: return CallLegacy(forwardTable.Nav_Load, args);
    case 76: return CallLegacy(forwardTable.Nav_Save, args);
    case 77: return CallLegacy(forwardTable.Nav_AddRawPoint, args);
    case 78: return CallLegacy(forwardTable.Nav_CalculatePaths, args);
    case 79: return CallLegacy(forwardTable.Nav_HardConnect, args);
    case 80: return CallLegacy(forwardTable.Nav_ShowNodes, args);
    case 81: return CallLegacy(forwardTable.Nav_ShowEdges, args);
    case 82: return CallLegacy(forwardTable.Nav_ShowPath, args);
    case 83: return CallLegacy(forwardTable.Nav_GetNearestNode, args);
    case 84: return CallLegacy(forwardTable.Nav_GetBestNode, args);
    case 85: return CallLegacy(forwardTable.Nav_GetNodePosition, args);
    case 86: return CallLegacy(forwardTable.Nav_GetNodeNumEdges, args);
    case 87: return CallLegacy(forwardTable.Nav_GetNodeEdge, args);
    case 88: return CallLegacy(forwardTable.Nav_GetNumNodes, args);
    case 89: return CallLegacy(forwardTable.Nav_Connected, args);
    case 90: return CallLegacy(forwardTable.Nav_GetPathCost, args);
    case 91: return CallLegacy(forwardTable.Nav_GetEdgeCost, args);
    case 92: return CallLegacy(forwardTable.Nav_GetProjectedNode, args);
    case 93: return CallLegacy(forwardTable.Nav_CheckFailedNodes, args);
    case 94: return CallLegacy(forwardTable.Nav_AddFailedNode, args);
    case 95: return CallLegacy(forwardTable.Nav_NodeFailed, args);
    case 96: return CallLegacy(forwardTable.Nav_NodesAreNeighbors, args);
    case 97: return CallLegacy(forwardTable.Nav_ClearFailedEdge, args);
    case 98: return CallLegacy(forwardTable.Nav_ClearAllFailedEdges, args);
    case 99: return CallLegacy(forwardTable.Nav_EdgeFailed, args);
    case 100: return CallLegacy(forwardTable.Nav_AddFailedEdge, args);
    case 101: return CallLegacy(forwardTable.Nav_CheckFailedEdge, args);
    case 102: return CallLegacy(forwardTable.Nav_CheckAllFailedEdges, args);
    case 103: return CallLegacy(forwardTable.Nav_RouteBlocked, args);
    case 104: return CallLegacy(forwardTable.Nav_GetBestNodeAltRoute, args);
    case 105: return CallLegacy(forwardTable.Nav_GetBestNodeAltRoute2, args);
    case 106: return CallLegacy(forwardTable.Nav_GetBestPathBetweenEnts, args);
    case 107: return CallLegacy(forwardTable.Nav_GetNodeRadius, args);
    case 108: return CallLegacy(forwardTable.Nav_CheckBlockedEdges, args);
    case 109: return CallLegacy(forwardTable.Nav_ClearCheckedNodes, args);
    case 110: return CallLegacy(forwardTable.Nav_CheckedNode, args);
    case 111: return CallLegacy(forwardTable.Nav_SetCheckedNode, args);
    case 112: return CallLegacy(forwardTable.Nav_FlagAllNodes, args);
    case 113: return CallLegacy(forwardTable.Nav_GetPathsCalculated, args);
    case 114: return CallLegacy(forwardTable.Nav_SetPathsCalculated, args);
    case 115: return CallLegacy(forwardTable.BotAllocateClient, args);
    case 116: return CallLegacy(forwardTable.BotFreeClient, args);
    case 117: return CallLegacy(forwardTable.BotLoadCharacter, args);
    case 118: return CallLegacy(forwardTable.BotFreeCharacter, args);
    case 119: return CallLegacy(forwardTable.Characteristic_Float, args);
    case 120: return CallLegacy(forwardTable.Characteristic_BFloat, args);
    case 121: return CallLegacy(forwardTable.Characteristic_Integer, args);
    case 122: return CallLegacy(forwardTable.Characteristic_BInteger, args);
    case 123: return CallLegacy(forwardTable.Characteristic_String, args);
    case 124: return CallLegacy(forwardTable.BotAllocChatState, args);
    case 125: return CallLegacy(forwardTable.BotFreeChatState, args);
    case 126: return CallLegacy(forwardTable.BotQueueConsoleMessage, args);
    case 127: return CallLegacy(forwardTable.BotRemoveConsoleMessage, args);
    case 128: return CallLegacy(forwardTable.BotNextConsoleMessage, args);
    case 129: return CallLegacy(forwardTable.BotNumConsoleMessages, args);
    case 130: return CallLegacy(forwardTable.BotInitialChat, args);
    case 131: return CallLegacy(forwardTable.BotReplyChat, args);
    case 132: return CallLegacy(forwardTable.BotChatLength, args);
    case 133: return CallLegacy(forwardTable.BotEnterChat, args);
    case 134: return CallLegacy(forwardTable.StringContains, args);
    case 135: return CallLegacy(forwardTable.BotFindMatch, args);
    case 136: return CallLegacy(forwardTable.BotMatchVariable, args);
    case 137: return CallLegacy(forwardTable.UnifyWhiteSpaces, args);
    case 138: return CallLegacy(forwardTable.BotReplaceSynonyms, args);
    case 139: return CallLegacy(forwardTable.BotLoadChatFile, args);
    case 140: return CallLegacy(forwardTable.BotSetChatGender, args);
    case 141: return CallLegacy(forwardTable.BotSetChatName, args);
    case 142: return CallLegacy(forwardTable.BotResetGoalState, args);
    case 143: return CallLegacy(forwardTable.BotResetAvoidGoals, args);
    case 144: return CallLegacy(forwardTable.BotPushGoal, args);
    case 145: return CallLegacy(forwardTable.BotPopGoal, args);
    case 146: return CallLegacy(forwardTable.BotEmptyGoalStack, args);
    case 147: return CallLegacy(forwardTable.BotDumpAvoidGoals, args);
    case 148: return CallLegacy(forwardTable.BotDumpGoalStack, args);
    case 149: return CallLegacy(forwardTable.BotGoalName, args);
    case 150: return CallLegacy(forwardTable.BotGetTopGoal, args);
    case 151: return CallLegacy(forwardTable.BotGetSecondGoal, args);
    case 152: return CallLegacy(forwardTable.BotChooseLTGItem, args);
    case 153: return CallLegacy(forwardTable.BotChooseNBGItem, args);
    case 154: return CallLegacy(forwardTable.BotTouchingGoal, args);
    case 155: return CallLegacy(forwardTable.BotItemGoalInVisButNotVisible, args);
    case 156: return CallLegacy(forwardTable.BotGetLevelItemGoal, args);
    case 157: return CallLegacy(forwardTable.BotAvoidGoalTime, args);
    case 158: return CallLegacy(forwardTable.BotInitLevelItems, args);
    case 159: return CallLegacy(forwardTable.BotUpdateEntityItems, args);
    case 160: return CallLegacy(forwardTable.BotLoadItemWeights, args);
    case 161: return CallLegacy(forwardTable.BotFreeItemWeights, args);
    case 162: return CallLegacy(forwardTable.BotSaveGoalFuzzyLogic, args);
    case 163: return CallLegacy(forwardTable.BotAllocGoalState, args);
    case 164: return CallLegacy(forwardTable.BotFreeGoalState, args);
    case 165: return CallLegacy(forwardTable.BotResetMoveState, args);
    case 166: return CallLegacy(forwardTable.BotMoveToGoal, args);
    case 167: return CallLegacy(forwardTable.BotMoveInDirection, args);
    case 168: return CallLegacy(forwardTable.BotResetAvoidReach, args);
    case 169: return CallLegacy(forwardTable.BotResetLastAvoidReach, args);
    case 170: return CallLegacy(forwardTable.BotReachabilityArea, args);
    case 171: return CallLegacy(forwardTable.BotMovementViewTarget, args);
    case 172: return CallLegacy(forwardTable.BotAllocMoveState, args);
    case 173: return CallLegacy(forwardTable.BotFreeMoveState, args);
    case 174: return CallLegacy(forwardTable.BotInitMoveState, args);
    case 175: return CallLegacy(forwardTable.BotChooseBestFightWeapon, args);
    case 176: return CallLegacy(forwardTable.BotGetWeaponInfo, args);
    case 177: return CallLegacy(forwardTable.BotLoadWeaponWeights, args);
    case 178: return CallLegacy(forwardTable.BotAllocWeaponState, args);
    case 179: return CallLegacy(forwardTable.BotFreeWeaponState, args);
    case 180: return CallLegacy(forwardTable.BotResetWeaponState, args);
    case 181: return CallLegacy(forwardTable.GeneticParentsAndChildSelection, args);
    case 182: return CallLegacy(forwardTable.BotInterbreedGoalFuzzyLogic, args);
    case 183: return CallLegacy(forwardTable.BotMutateGoalFuzzyLogic, args);
    case 184: return CallLegacy(forwardTable.BotGetNextCampSpotGoal, args);
    case 185: return CallLegacy(forwardTable.BotGetMapLocationGoal, args);
    case 186: return CallLegacy(forwardTable.BotNumInitialChats, args);
    case 187: return CallLegacy(forwardTable.BotGetChatMessage, args);
    case 188: return CallLegacy(forwardTable.BotRemoveFromAvoidGoals, args);
    case 189: return CallLegacy(forwardTable.BotPredictVisiblePosition, args);
    case 190: return CallLegacy(forwardTable.BotSetAvoidGoalTime, args);
    case 191: return CallLegacy(forwardTable.BotAddAvoidSpot, args);
    case 192: return CallLegacy(forwardTable.BotLibSetup, args);
    case 193: return CallLegacy(forwardTable.BotLibShutdown, args);
    case 194: return CallLegacy(forwardTable.BotLibVarSet, args);
    case 195: return CallLegacy(forwardTable.BotLibVarGet, args);
    case 196: return CallLegacy(forwardTable.BotLibDefine, args);
    case 197: return CallLegacy(forwardTable.BotLibStartFrame, args);
    case 198: return CallLegacy(forwardTable.BotLibLoadMap, args);
    case 199: return CallLegacy(forwardTable.BotLibUpdateEntity, args);
    case 200: return CallLegacy(forwardTable.BotLibTest, args);
    case 201: return CallLegacy(forwardTable.BotGetSnapshotEntity, args);
    case 202: return CallLegacy(forwardTable.BotGetServerCommand, args);
    case 203: return CallLegacy(forwardTable.BotUserCommand, args);
    case 204: return CallLegacy(forwardTable.BotWaypointReception, args);
    case 205: return CallLegacy(forwardTable.BotCalculatePaths, args);
    case 206: return CallLegacy(forwardTable.AAS_EnableRoutingArea, args);
    case 207: return CallLegacy(forwardTable.AAS_BBoxAreas, args);
    case 208: return CallLegacy(forwardTable.AAS_AreaInfo, args);
    case 209: return CallLegacy(forwardTable.AAS_EntityInfo, args);
    case 210: return CallLegacy(forwardTable.AAS_Initialized, args);
    case 211: return CallLegacy(forwardTable.AAS_PresenceTypeBoundingBox, args);
    case 212: return CallLegacy(forwardTable.AAS_Time, args);
    case 213: return CallLegacy(forwardTable.AAS_PointAreaNum, args);
    case 214: return CallLegacy(forwardTable.AAS_TraceAreas, args);
    case 215: return CallLegacy(forwardTable.AAS_PointContents, args);
    case 216: return CallLegacy(forwardTable.AAS_NextBSPEntity, args);
    case 217: return CallLegacy(forwardTable.AAS_ValueForBSPEpairKey, args);
    case 218: return CallLegacy(forwardTable.AAS_VectorForBSPEpairKey, args);
    case 219: return CallLegacy(forwardTable.AAS_FloatForBSPEpairKey, args);
    case 220: return CallLegacy(forwardTable.AAS_IntForBSPEpairKey, args);
    case 221: return CallLegacy(forwardTable.AAS_AreaReachability, args);
    case 222: return CallLegacy(forwardTable.AAS_AreaTravelTimeToGoalArea, args);
    case 223: return CallLegacy(forwardTable.AAS_Swimming, args);
    case 224: return CallLegacy(forwardTable.AAS_PredictClientMovement, args);
    case 225: return CallLegacy(forwardTable.AAS_AlternativeRouteGoals, args);
    case 226: return CallLegacy(forwardTable.AAS_PredictRoute, args);
    case 227: return CallLegacy(forwardTable.AAS_PointReachabilityAreaIndex, args);
    case 228: return CallLegacy(forwardTable.EA_Say, args);
    case 229: return CallLegacy(forwardTable.EA_SayTeam, args);
    case 230: return CallLegacy(forwardTable.EA_Command, args);
    case 231: return CallLegacy(forwardTable.EA_Action, args);
    case 232: return CallLegacy(forwardTable.EA_Gesture, args);
    case 233: return CallLegacy(forwardTable.EA_Talk, args);
    case 234: return CallLegacy(forwardTable.EA_Attack, args);
    case 235: return CallLegacy(forwardTable.EA_Alt_Attack, args);
    case 236: return CallLegacy(forwardTable.EA_ForcePower, args);
    case 237: return CallLegacy(forwardTable.EA_Use, args);
    case 238: return CallLegacy(forwardTable.EA_Respawn, args);
    case 239: return CallLegacy(forwardTable.EA_Crouch, args);
    case 240: return CallLegacy(forwardTable.EA_MoveUp, args);
    case 241: return CallLegacy(forwardTable.EA_MoveDown, args);
    case 242: return CallLegacy(forwardTable.EA_MoveForward, args);
    case 243: return CallLegacy(forwardTable.EA_MoveBack, args);
    case 244: return CallLegacy(forwardTable.EA_MoveLeft, args);
    case 245: return CallLegacy(forwardTable.EA_MoveRight, args);
    case 246: return CallLegacy(forwardTable.EA_SelectWeapon, args);
    case 247: return CallLegacy(forwardTable.EA_Jump, args);
    case 248: return CallLegacy(forwardTable.EA_DelayedJump, args);
    case 249: return CallLegacy(forwardTable.EA_Move, args);
    case 250: return CallLegacy(forwardTable.EA_View, args);
    case 251: return CallLegacy(forwardTable.EA_EndRegular, args);
    case 252: return CallLegacy(forwardTable.EA_GetInput, args);
    case 253: return CallLegacy(forwardTable.EA_ResetInput, args);
    case 254: return CallLegacy(forwardTable.PC_LoadSource, args);
    case 255: return CallLegacy(forwardTable.PC_FreeSource, args);
    case 256: return CallLegacy(forwardTable.PC_ReadToken, args);
    case 257: return CallLegacy(forwardTable.PC_SourceFileAndLine, args);
    case 262: return CallLegacy(forwardTable.M2API_ListModelBones, args);
    case 263: return CallLegacy(forwardTable.M2API_ListModelSurfaces, args);
    case 264: return CallLegacy(forwardTable.M2API_HaveWeMorrow2Models, args);
    case 265: return CallLegacy(forwardTable.M2API_SetMorrow2ModelIndexes, args);
    case 266: return CallLegacy(forwardTable.M2API_GetBoltMatrix, args);
    case 267: return CallLegacy(forwardTable.M2API_GetBoltMatrix_NoReconstruct, args);
    case 268: return CallLegacy(forwardTable.M2API_GetBoltMatrix_NoRecNoRot, args);
    case 269: return CallLegacy(forwardTable.M2API_InitMorrow2Model, args);
    case 270: return CallLegacy(forwardTable.M2API_SetSkin, args);
    case 271: return CallLegacy(forwardTable.M2API_Morrow2Size, args);
    case 272: return CallLegacy(forwardTable.M2API_AddBolt, args);
    case 273: return CallLegacy(forwardTable.M2API_SetBoltInfo, args);
    case 274: return CallLegacy(forwardTable.M2API_SetBoneAngles, args);
    case 275: return CallLegacy(forwardTable.M2API_SetBoneAnim, args);
    case 276: return CallLegacy(forwardTable.M2API_GetBoneAnim, args);
    case 277: return CallLegacy(forwardTable.M2API_GetMRAName, args);
    case 278: return CallLegacy(forwardTable.M2API_CopyMorrow2Instance, args);
    case 279: return CallLegacy(forwardTable.M2API_CopySpecificMorrow2Model, args);
    case 280: return CallLegacy(forwardTable.M2API_DuplicateMorrow2Instance, args);
    case 281: return CallLegacy(forwardTable.M2API_HasMorrow2ModelOnIndex, args);
    case 282: return CallLegacy(forwardTable.M2API_RemoveMorrow2Model, args);
    case 283: return CallLegacy(forwardTable.M2API_RemoveMorrow2Models, args);
    case 284: return CallLegacy(forwardTable.M2API_CleanMorrow2Models, args);
    case 285: return CallLegacy(forwardTable.M2API_CollisionDetect, args);
    case 286: return CallLegacy(forwardTable.M2API_CollisionDetectCache, args);
    case 287: return CallLegacy(forwardTable.M2API_SetRootSurface, args);
    case 288: return CallLegacy(forwardTable.M2API_SetSurfaceOnOff, args);
    case 289: return CallLegacy(forwardTable.M2API_SetNewOrigin, args);
    case 290: return CallLegacy(forwardTable.M2API_DoesBoneExist, args);
    case 291: return CallLegacy(forwardTable.M2API_GetSurfaceRenderStatus, args);
    case 292: return CallLegacy(forwardTable.M2API_AbsurdSmoothing, args);
    case 293: return CallLegacy(forwardTable.M2API_SetRagDoll, args);
    case 294: return CallLegacy(forwardTable.M2API_AnimateM2Models, args);
    case 295: return CallLegacy(forwardTable.M2API_RagPCJConstraint, args);
    case 296: return CallLegacy(forwardTable.M2API_RagPCJGradientSpeed, args);
    case 297: return CallLegacy(forwardTable.M2API_RagEffectorGoal, args);
    case 298: return CallLegacy(forwardTable.M2API_GetRagBonePos, args);
    case 299: return CallLegacy(forwardTable.M2API_RagEffectorKick, args);
    case 300: return CallLegacy(forwardTable.M2API_RagForceSolve, args);
    case 301: return CallLegacy(forwardTable.M2API_SetBoneIKState, args);
    case 302: return CallLegacy(forwardTable.M2API_IKMove, args);
    case 303: return CallLegacy(forwardTable.M2API_RemoveBone, args);
    case 304: return CallLegacy(forwardTable.M2API_AttachInstanceToEntNum, args);
    case 305: return CallLegacy(forwardTable.M2API_ClearAttachedInstance, args);
    case 306: return CallLegacy(forwardTable.M2API_CleanEntAttachments, args);
    case 307: return CallLegacy(forwardTable.M2API_OverrideServer, args);
    case 308: return CallLegacy(forwardTable.M2API_GetSurfaceName, args);
    }
    return 0;
}

// ---- the converted entity ----

// The record scripting sees in place of the module's entity (calls 59, 62,
// 67, 68, 69). What scripting writes lands here and is not copied back.
sharedEntity_s gLocalModifier;

sharedEntity_s *ConvertedEntity(intptr_t value) {
    const sharedEntity_s *ent = (const sharedEntity_s *)VM_ArgPtr(value);
    if (!ent) return nullptr;
    sharedEntity_s *local = &gLocalModifier;
    memcpy(&local->s, &ent->s, sizeof(local->s));
    memcpy(&local->r, &ent->r, offsetof(sharedEntity_s, unused712) - offsetof(sharedEntity_s, r));
    local->morrow2 = (CMorrow2Info_v *)VM_ArgPtr((intptr_t)ent->morrow2);
    local->unused712 = VM_ArgPtr((intptr_t)ent->unused712);
    for (int i = 0; i < 17; i++) local->behaviourScripts[i] = (char *)VM_ArgPtr((intptr_t)ent->behaviourScripts[i]);
    local->scriptName = (char *)VM_ArgPtr((intptr_t)ent->scriptName);
    local->unused788 = ent->unused788;
    local->unused792 = VM_ArgPtr((intptr_t)ent->unused792);
    local->targetName = (char *)VM_ArgPtr((intptr_t)ent->targetName);
    local->className = (char *)VM_ArgPtr((intptr_t)ent->className);
    return local;
}

// A forwarding slot called with the converted entity in place of its first argument.
template <typename R, typename... A, size_t... I>
intptr_t CallConvertedWith(R (*fn)(sharedEntity_s *, A...), intptr_t *args, std::index_sequence<I...>) {
    sharedEntity_s *ent = ConvertedEntity(args[1]);
    if constexpr (std::is_void_v<R>) {
        fn(ent, LegacyArg<A>(args[I + 2])...);
        return 0;
    } else {
        return LegacyResult(fn(ent, LegacyArg<A>(args[I + 2])...));
    }
}

template <typename R, typename... A>
intptr_t CallWithConvertedEntity(R (*fn)(sharedEntity_s *, A...), intptr_t *args) {
    return CallConvertedWith(fn, args, std::index_sequence_for<A...>{});
}

// Legacy numbers of the service ranges and the import slot of their first.
struct legacyRange_s {
    int first, last;
    int slot;
};
const legacyRange_s serviceRanges[] = {
    {59, 77, 54},    // scripting and script variables
    {200, 241, 73},  // navigation
    {250, 261, 192}, // bot library control and bot glue
    {300, 318, 206}, // area awareness
    {400, 425, 228}, // elementary actions
    {500, 574, 117}, // bot AI
    {575, 577, 225}, // alternative route goals, route prediction, reachability area index
    {578, 581, 254}, // precompiler source handles
    {583, 629, 262}, // skeletal instances
    {633, 634, 204}, // bot waypoints
};

}  // namespace

// Engine, server and library calls: those that are not a forwarding slot.
static intptr_t SV_EngineSystemCall(intptr_t *args, bool *handled) {
    *handled = true;
    switch (args[0]) {
    case 0: Com_Printf("%s", (const char *)ArgPtr(args[1])); return 0;
    case 1: Com_Error(ERROR_DROP, "%s", (const char *)ArgPtr(args[1]));
    case 2: return Sys_Milliseconds(kfalse);
    case 3: return CallLegacy(SV_PrecisionTimerStart, args);
    case 4: return CallLegacy(SV_PrecisionTimerEnd, args);
    case 5: return CallLegacy(Cvar_Register, args);
    case 6: return CallLegacy(Cvar_Update, args);
    case 7: return CallLegacy(GVM_Cvar_Set, args);
    case 8: return CallLegacy(Cvar_VariableIntegerValue, args);
    case 9: return CallLegacy(Cvar_VariableStringBuffer, args);
    case 10: return Cmd_Argc();
    case 11: return CallLegacy(Cmd_ArgvBuffer, args);
    case 12: return CallLegacy(FS_FOpenFileByMode, args);
    case 13: return CallLegacy(FS_Read, args);
    case 14: return CallLegacy(FS_Write, args);
    case 15: return CallLegacy(FS_FCloseFile, args);
    case 16: return CallLegacy(Cbuf_ExecuteText, args);
    case 17: return CallLegacy(SV_LocateGameData, args);
    case 18: return CallLegacy(SV_GameDropClient, args);
    case 19: return CallLegacy(SV_GameSendServerCommand, args);
    case 20: return CallLegacy(SV_SetConfigstring, args);
    case 21: return CallLegacy(SV_GetConfigstring, args);
    case 22: return CallLegacy(SV_GetUserinfo, args);
    case 23: return CallLegacy(SV_SetUserinfo, args);
    case 24: return CallLegacy(SV_GetServerinfo, args);
    case 25: return CallLegacy(SV_SetServerCull, args);
    case 26: return CallLegacy(SV_SetBrushModel, args);
    case 27:  // the eighth argument is ignored, the ninth is the LOD
    case 28:  // trace flags from the eighth argument
    case 49:  // capsule
        SV_Trace((trace_s *)ArgPtr(args[1]), (const float *)ArgPtr(args[2]), (const float *)ArgPtr(args[3]),
                 (const float *)ArgPtr(args[4]), (const float *)ArgPtr(args[5]), (int)args[6], (int)args[7],
                 args[0] == 49 ? 1 : 0, args[0] == 27 ? 0 : (int)args[8], (int)args[9]);
        return 0;
    case 29: return CallLegacy(SV_PointContents, args);
    case 30: return CallLegacy(SV_inPVS, args);
    case 31: return CallLegacy(SV_inPVSIgnorePortals, args);
    case 32: return CallLegacy(SV_AdjustAreaPortalState, args);
    case 33: return CallLegacy(CM_AreasConnected, args);
    case 34: return CallLegacy(SV_LinkEntity, args);
    case 35: return CallLegacy(SV_UnlinkEntity, args);
    case 36: return CallLegacy(SV_AreaEntities, args);
    case 37:
    case 50:
        return SV_EntityContact((const float *)ArgPtr(args[1]), (const float *)ArgPtr(args[2]),
                                (const sharedEntity_s *)ArgPtr(args[3]), args[0] == 50 ? 1 : 0);
    case 38: return CallForwardSlot(115, args);
    case 39: return CallForwardSlot(116, args);
    case 40: return CallLegacy(SV_GetUsercmd, args);
    case 41: return CallLegacy(SV_GetEntityToken, args);
    case 42: return CallLegacy(SV_SiegePersSet, args);
    case 43: return CallLegacy(SV_SiegePersGet, args);
    case 44: return CallLegacy(FS_GetFileList, args);
    case 45: return CallLegacy(BotImport_DebugPolygonCreate, args);
    case 46: return CallLegacy(BotImport_DebugPolygonDelete, args);
    case 47: return CallLegacy(Com_RealTime, args);
    case 48: return CallLegacy(Sys_SnapVector, args);
    case 51: return 0;
    case 52: return CallLegacy(SV_WELK_Clean, args);
    case 53: return CallLegacy(SV_WELK_UpdateEntities, args);
    case 54: return CallLegacy(SV_WELK_Cache, args);
    case 55: return CallLegacy(SV_WELK_Play, args);
    case 56: return CallLegacy(SV_WELK_Purge_Ent, args);
    case 57: return CallLegacy(VM_Shifted_Alloc, args);
    case 58: return CallLegacy(VM_Shifted_Free, args);
    case 59: return CallWithConvertedEntity(forwardTable.SKARN_RunScript, args);
    case 62: return CallWithConvertedEntity(forwardTable.SKARN_ValidEnt, args);
    case 67: return CallWithConvertedEntity(forwardTable.SKARN_InitEnt, args);
    case 68: return CallWithConvertedEntity(forwardTable.SKARN_FreeEnt, args);
    case 69: return CallWithConvertedEntity(forwardTable.SKARN_AssociateEnt, args);
    case 78: return CallLegacy(SV_RegisterSharedMemory, args);

    // library routines
    case 100: return (intptr_t)memset(ArgPtr(args[1]), (int)args[2], (size_t)args[3]);
    case 101: return (intptr_t)memcpy(ArgPtr(args[1]), ArgPtr(args[2]), (size_t)args[3]);
    case 102: return (intptr_t)strncpy((char *)ArgPtr(args[1]), (const char *)ArgPtr(args[2]), (size_t)args[3]);
    case 103: return FloatResult(sinf(ArgFloat(args[1])));
    case 104: return FloatResult(cosf(ArgFloat(args[1])));
    case 105: return FloatResult((float)atan2((double)ArgFloat(args[1]), (double)ArgFloat(args[2])));
    case 106: return FloatResult(sqrtf(ArgFloat(args[1])));
    case 107: return CallLegacy(MatrixMultiply, args);
    case 108: return CallLegacy(AngleVectors, args);
    case 109: return CallLegacy(PerpendicularVector, args);
    case 110: return FloatResult(floorf(ArgFloat(args[1])));
    case 111: return FloatResult(ceilf(ArgFloat(args[1])));
    case 112:
    case 113: return 0;
    case 114: return FloatResult(K_acos(ArgFloat(args[1])));
    case 115: return FloatResult(K_asin(ArgFloat(args[1])));

    case 582: return CallLegacy(SV_RE_RegisterSkin, args);
    case 630: return CallLegacy(SV_SetActiveSubBSP, args);
    case 631:
    case 632: return 0;
    }
    *handled = false;
    return 0;
}

intptr_t SV_GameSystemCalls(intptr_t *args) {
    static bool filled;
    if (!filled) {
        SV_FillForwardingImports(&forwardTable);
        filled = true;
    }
    bool handled;
    const intptr_t result = SV_EngineSystemCall(args, &handled);
    if (handled) return result;
    for (const legacyRange_s &range : serviceRanges)
        if (args[0] >= range.first && args[0] <= range.last)
            return CallForwardSlot(range.slot + (int)(args[0] - range.first), args);
    Com_Error(ERROR_DROP, "Bad game system trap: %ld", (long)args[0]);
}
