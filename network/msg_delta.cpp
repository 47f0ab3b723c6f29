// Table-driven deltas of entity states and player states, and the keyed
// user-command delta. Every table row is one 32-bit word of the record; the
// tables below are the wire order and fix the offsets of the transmitted
// fields (each offset is pinned against the record by a static_assert).
#include <emmintrin.h>

#include <cstring>

#include "common/common.h"
#include "network/msg.h"
#include "network/msg_coded.h"
#include "network/msg_internal.h"

// Row lists: X(member, "name", offset, bits); bits 0 = float.
#define ENTITY_STATE_FIELDS(X) \
    X(pos.trTime, "pos.trTime", 20, 32) \
    X(pos.trBase[1], "pos.trBase[1]", 32, 0) \
    X(pos.trBase[0], "pos.trBase[0]", 28, 0) \
    X(apos.trBase[1], "apos.trBase[1]", 68, 0) \
    X(pos.trBase[2], "pos.trBase[2]", 36, 0) \
    X(apos.trBase[0], "apos.trBase[0]", 64, 0) \
    X(pos.trDelta[0], "pos.trDelta[0]", 40, 0) \
    X(pos.trDelta[1], "pos.trDelta[1]", 44, 0) \
    X(eType, "eType", 4, 8) \
    X(angles[1], "angles[1]", 124, 0) \
    X(pos.trDelta[2], "pos.trDelta[2]", 48, 0) \
    X(origin[0], "origin[0]", 96, 0) \
    X(origin[1], "origin[1]", 100, 0) \
    X(origin[2], "origin[2]", 104, 0) \
    X(weapon, "weapon", 296, 8) \
    X(apos.trType, "apos.trType", 52, 8) \
    X(legsAnim, "legsAnim", 300, 16) \
    X(torsoAnim, "torsoAnim", 304, 16) \
    X(genericenemyindex, "genericenemyindex", 176, 32) \
    X(eFlags, "eFlags", 8, 32) \
    X(pos.trDuration, "pos.trDuration", 24, 32) \
    X(teamowner, "teamowner", 284, 8) \
    X(groundEntityNum, "groundEntityNum", 196, 10) \
    X(pos.trType, "pos.trType", 16, 8) \
    X(angles[2], "angles[2]", 128, 0) \
    X(angles[0], "angles[0]", 120, 0) \
    X(solid, "solid", 268, 24) \
    X(fireflag, "fireflag", 172, 2) \
    X(event, "event", 272, 10) \
    X(customRGBA[3], "customRGBA[3]", 364, 8) \
    X(customRGBA[0], "customRGBA[0]", 352, 8) \
    X(speed, "speed", 168, 0) \
    X(clientNum, "clientNum", 232, 10) \
    X(apos.trBase[2], "apos.trBase[2]", 72, 0) \
    X(apos.trTime, "apos.trTime", 56, 32) \
    X(customRGBA[1], "customRGBA[1]", 356, 8) \
    X(customRGBA[2], "customRGBA[2]", 360, 8) \
    X(saberEntityNum, "saberEntityNum", 244, 10) \
    X(m2radius, "m2radius", 220, 8) \
    X(otherEntityNum2, "otherEntityNum2", 192, 10) \
    X(owner, "owner", 280, 10) \
    X(modelindex2, "modelindex2", 228, 8) \
    X(eventParm, "eventParm", 276, 8) \
    X(saberMove, "saberMove", 248, 8) \
    X(apos.trDelta[1], "apos.trDelta[1]", 80, 0) \
    X(boneAngles1[1], "boneAngles1[1]", 432, 0) \
    X(modelindex, "modelindex", 224, -16) \
    X(emplacedOwner, "emplacedOwner", 184, 32) \
    X(apos.trDelta[0], "apos.trDelta[0]", 76, 0) \
    X(apos.trDelta[2], "apos.trDelta[2]", 84, 0) \
    X(torsoFlip, "torsoFlip", 312, 1) \
    X(angles2[1], "angles2[1]", 136, 0) \
    X(lookTarget, "lookTarget", 348, 10) \
    X(origin2[2], "origin2[2]", 116, 0) \
    X(modelMorrow2, "modelMorrow2", 216, 8) \
    X(loopSound, "loopSound", 204, 8) \
    X(origin2[0], "origin2[0]", 108, 0) \
    X(shouldtarget, "shouldtarget", 288, 1) \
    X(trickedentindex, "trickedentindex", 152, 16) \
    X(otherEntityNum, "otherEntityNum", 188, 10) \
    X(origin2[1], "origin2[1]", 112, 0) \
    X(time2, "time2", 92, 32) \
    X(legsFlip, "legsFlip", 308, 1) \
    X(bolt2, "bolt2", 148, 10) \
    X(constantLight, "constantLight", 200, 32) \
    X(time, "time", 88, 32) \
    X(hasLookTarget, "hasLookTarget", 344, 1) \
    X(boneAngles1[2], "boneAngles1[2]", 436, 0) \
    X(activeForcePass, "activeForcePass", 180, 6) \
    X(health, "health", 368, 10) \
    X(loopIsSoundset, "loopIsSoundset", 208, 1) \
    X(saberHolstered, "saberHolstered", 256, 2) \
    X(npcSaber1, "npcSaber1", 376, 9) \
    X(maxhealth, "maxhealth", 372, 10) \
    X(trickedentindex2, "trickedentindex2", 156, 16) \
    X(forcePowersActive, "forcePowersActive", 252, 32) \
    X(iModelScale, "iModelScale", 332, 10) \
    X(powerups, "powerups", 292, 16) \
    X(soundSetIndex, "soundSetIndex", 212, 8) \
    X(brokenLimbs, "brokenLimbs", 336, 8) \
    X(csSounds_Std, "csSounds_Std", 384, 8) \
    X(saberInFlight, "saberInFlight", 240, 1) \
    X(angles2[0], "angles2[0]", 132, 0) \
    X(frame, "frame", 236, 16) \
    X(angles2[2], "angles2[2]", 140, 0) \
    X(forceFrame, "forceFrame", 316, 16) \
    X(generic1, "generic1", 320, 8) \
    X(boneIndex1, "boneIndex1", 408, 6) \
    X(NPC_class, "NPC_class", 476, 8) \
    X(apos.trDuration, "apos.trDuration", 60, 32) \
    X(boneOrient, "boneOrient", 424, 9) \
    X(bolt1, "bolt1", 144, 8) \
    X(trickedentindex3, "trickedentindex3", 160, 16) \
    X(m_iVehicleNum, "m_iVehicleNum", 480, 10) \
    X(trickedentindex4, "trickedentindex4", 164, 16) \
    X(surfacesOff, "surfacesOff", 404, 32) \
    X(eFlags2, "eFlags2", 12, 10) \
    X(isVessiMaster, "isVessiMaster", 260, 1) \
    X(isPortalEnt, "isPortalEnt", 264, 1) \
    X(heldByClient, "heldByClient", 324, 6) \
    X(ragAttach, "ragAttach", 328, 10) \
    X(boltToPlayer, "boltToPlayer", 340, 6) \
    X(npcSaber2, "npcSaber2", 380, 9) \
    X(csSounds_Combat, "csSounds_Combat", 388, 8) \
    X(csSounds_Extra, "csSounds_Extra", 392, 8) \
    X(csSounds_Vessi, "csSounds_Vessi", 396, 8) \
    X(surfacesOn, "surfacesOn", 400, 32) \
    X(boneIndex2, "boneIndex2", 412, 6) \
    X(boneIndex3, "boneIndex3", 416, 6) \
    X(boneIndex4, "boneIndex4", 420, 6) \
    X(boneAngles1[0], "boneAngles1[0]", 428, 0) \
    X(boneAngles2[0], "boneAngles2[0]", 440, 0) \
    X(boneAngles2[1], "boneAngles2[1]", 444, 0) \
    X(boneAngles2[2], "boneAngles2[2]", 448, 0) \
    X(boneAngles3[0], "boneAngles3[0]", 452, 0) \
    X(boneAngles3[1], "boneAngles3[1]", 456, 0) \
    X(boneAngles3[2], "boneAngles3[2]", 460, 0) \
    X(boneAngles4[0], "boneAngles4[0]", 464, 0) \
    X(boneAngles4[1], "boneAngles4[1]", 468, 0) \
    X(boneAngles4[2], "boneAngles4[2]", 472, 0) \
    X(userInt1, "userInt1", 484, 1) \
    X(userInt2, "userInt2", 488, 1) \
    X(userInt3, "userInt3", 492, 1) \
    X(userFloat1, "userFloat1", 496, 1) \
    X(userFloat2, "userFloat2", 500, 1) \
    X(userFloat3, "userFloat3", 504, 1) \
    X(userVec1[0], "userVec1[0]", 508, 1) \
    X(userVec1[1], "userVec1[1]", 512, 1) \
    X(userVec1[2], "userVec1[2]", 516, 1) \
    X(userVec2[0], "userVec2[0]", 520, 1) \
    X(userVec2[1], "userVec2[1]", 524, 1) \
    X(userVec2[2], "userVec2[2]", 528, 1)

// Rows of a player on foot or otherwise not piloting. A row's place sets its cost: each unchanged
// row below the last changed one costs one bit, and rows above it cost nothing. If only
// commandTime changed, the delta stops after row 1. Both ends index the table by position, so
// moving a row changes the meaning of the stream. The quoted name is the text the trace prints and
// may differ from the member.
#define PLAYER_STATE_FIELDS(X) \
    X(commandTime, "commandTime", 0, 32) \
    X(origin[1], "origin[1]", 24, 0) \
    X(origin[0], "origin[0]", 20, 0) \
    X(viewangles[1], "viewangles[1]", 188, 0) \
    X(viewangles[0], "viewangles[0]", 184, 0) \
    X(origin[2], "origin[2]", 28, 0) \
    X(velocity[0], "velocity[0]", 32, 0) \
    X(velocity[1], "velocity[1]", 36, 0) \
    X(velocity[2], "velocity[2]", 40, 0) \
    X(bobCycle, "bobCycle", 8, 8) \
    X(weaponTime, "weaponTime", 56, -16) \
    X(delta_angles[1], "delta_angles[1]", 84, 16) \
    X(speed, "speed", 72, 0) \
    X(legsAnim, "legsAnim", 108, 16) \
    X(delta_angles[0], "delta_angles[0]", 80, 16) \
    X(torsoAnim, "torsoAnim", 116, 16) \
    X(groundEntityNum, "groundEntityNum", 100, 10) \
    X(eFlags, "eFlags", 132, 32) \
    X(fd.forcePower, "fd.forcePower", 964, 8) \
    X(eventSequence, "eventSequence", 140, 16) \
    X(torsoTimer, "torsoTimer", 112, 16) \
    X(legsTimer, "legsTimer", 104, 16) \
    X(viewheight, "viewheight", 196, -8) \
    X(fd.saberAnimLevel, "fd.saberAnimLevel", 1252, 4) \
    X(rocketLockIndex, "rocketLockIndex", 624, 10) \
    X(fd.saberDrawAnimLevel, "fd.saberDrawAnimLevel", 1256, 4) \
    X(genericEnemyIndex, "genericEnemyIndex", 668, 32) \
    X(events[0], "events[0]", 144, 10) \
    X(events[1], "events[1]", 148, 10) \
    X(customRGBA[0], "customRGBA[0]", 1412, 8) \
    X(movementDir, "movementDir", 128, 4) \
    X(saberEntityNum, "saberEntityNum", 588, 10) \
    X(customRGBA[3], "customRGBA[3]", 1424, 8) \
    X(weaponstate, "weaponstate", 180, 4) \
    X(saberMove, "saberMove", 548, 32) \
    X(standheight, "standheight", 1428, 10) \
    X(crouchheight, "crouchheight", 1432, 10) \
    X(basespeed, "basespeed", 76, -16) \
    X(pm_flags, "pm_flags", 12, 16) \
    X(jetpackFuel, "jetpackFuel", 1496, 8) \
    X(cloakFuel, "cloakFuel", 1500, 8) \
    X(pm_time, "pm_time", 16, -16) \
    X(customRGBA[1], "customRGBA[1]", 1416, 8) \
    X(clientNum, "clientNum", 172, 10) \
    X(duelIndex, "duelIndex", 1320, 10) \
    X(customRGBA[2], "customRGBA[2]", 1420, 8) \
    X(gravity, "gravity", 68, 16) \
    X(weapon, "weapon", 176, 8) \
    X(delta_angles[2], "delta_angles[2]", 88, 16) \
    X(saberCanThrow, "saberCanThrow", 604, 1) \
    X(viewangles[2], "viewangles[2]", 192, 0) \
    X(fd.forcePowersKnown, "fd.forcePowersKnown", 876, 32) \
    X(fd.forcePowerLevelLevitation, "fd.forcePowerLevel[FP_LEVITATION]", 980, 2) \
    X(fd.forcePowerDebounceLevitation, "fd.forcePowerDebounce[FP_LEVITATION]", 808, 32) \
    X(fd.forcePowerSelected, "fd.forcePowerSelected", 884, 8) \
    X(torsoFlip, "torsoFlip", 124, 1) \
    X(externalEvent, "externalEvent", 160, 10) \
    X(damageYaw, "damageYaw", 204, 8) \
    X(damageCount, "damageCount", 212, 8) \
    X(inAirAnim, "inAirAnim", 1372, 1) \
    X(eventParms[1], "eventParms[1]", 156, 8) \
    X(fd.forceSide, "fd.forceSide", 1208, 2) \
    X(saberAttackChainCount, "saberAttackChainCount", 1332, 4) \
    X(pm_type, "pm_type", 4, 8) \
    X(externalEventParm, "externalEventParm", 164, 8) \
    X(eventParms[0], "eventParms[0]", 152, -16) \
    X(lookTarget, "lookTarget", 1408, 10) \
    X(weaponChargeSubtractTime, "weaponChargeSubtractTime", 64, 32) \
    X(weaponChargeTime, "weaponChargeTime", 60, 32) \
    X(legsFlip, "legsFlip", 120, 1) \
    X(damageEvent, "damageEvent", 200, 8) \
    X(rocketTargetTime, "rocketTargetTime", 636, 32) \
    X(activeForcePass, "activeForcePass", 680, 6) \
    X(electrifyTime, "electrifyTime", 772, 32) \
    X(fd.forceJumpZStart, "fd.forceJumpZStart", 1124, 0) \
    X(loopSound, "loopSound", 516, 16) \
    X(hasLookTarget, "hasLookTarget", 1404, 1) \
    X(saberBlocked, "saberBlocked", 556, 8) \
    X(damageType, "damageType", 216, 2) \
    X(rocketLockTime, "rocketLockTime", 632, 32) \
    X(forceHandExtend, "forceHandExtend", 1272, 8) \
    X(saberHolstered, "saberHolstered", 1336, 2) \
    X(fd.forcePowersActive, "fd.forcePowersActive", 880, 32) \
    X(damagePitch, "damagePitch", 208, 8) \
    X(m_iVehicleNum, "m_iVehicleNum", 1436, 10) \
    X(generic1, "generic1", 512, 8) \
    X(jumppad_ent, "jumppad_ent", 520, 10) \
    X(hasDetPackPlanted, "hasDetPackPlanted", 684, 1) \
    X(saberInFlight, "saberInFlight", 544, 1) \
    X(forceDodgeAnim, "forceDodgeAnim", 1284, 16) \
    X(zoomMode, "zoomMode", 1344, 2) \
    X(hackingTime, "hackingTime", 1488, 32) \
    X(zoomTime, "zoomTime", 1348, 32) \
    X(brokenLimbs, "brokenLimbs", 1400, 8) \
    X(zoomLocked, "zoomLocked", 1352, 1) \
    X(zoomFov, "zoomFov", 1356, 0) \
    X(fd.forceRageRecoveryTime, "fd.forceRageRecoveryTime", 1192, 32) \
    X(fallingToDeath, "fallingToDeath", 1364, 32) \
    X(fd.forceWillbendTargetIndex, "fd.forceWillbendTargetIndex", 1176, 16) \
    X(fd.forceWillbendTargetIndex2, "fd.forceWillbendTargetIndex2", 1180, 16) \
    X(lastHitLoc[2], "lastHitLoc[2]", 1384, 0) \
    X(fd.forceWillbendTargetIndex3, "fd.forceWillbendTargetIndex3", 1184, 16) \
    X(lastHitLoc[0], "lastHitLoc[0]", 1376, 0) \
    X(eFlags2, "eFlags2", 136, 10) \
    X(fd.forceWillbendTargetIndex4, "fd.forceWillbendTargetIndex4", 1188, 16) \
    X(lastHitLoc[1], "lastHitLoc[1]", 1380, 0) \
    X(fd.sentryDeployed, "fd.sentryDeployed", 1244, 1) \
    X(saberLockTime, "saberLockTime", 560, 32) \
    X(saberLockFrame, "saberLockFrame", 568, 16) \
    X(fd.forcePowerLevelSee, "fd.forcePowerLevel[FP_SEE]", 1032, 2) \
    X(saberLockEnemy, "saberLockEnemy", 564, 10) \
    X(fd.forceGripCripple, "fd.forceGripCripple", 1152, 1) \
    X(emplacedIndex, "emplacedIndex", 640, 10) \
    X(lumicoreBits, "lumicoreBits", 768, 32) \
    X(isVessiMaster, "isVessiMaster", 648, 1) \
    X(forceRestricted, "forceRestricted", 652, 1) \
    X(trueVessi, "trueVessi", 656, 1) \
    X(trueNonVessi, "trueNonVessi", 660, 1) \
    X(duelTime, "duelTime", 1324, 32) \
    X(duelInProgress, "duelInProgress", 1328, 1) \
    X(saberLockAdvance, "saberLockAdvance", 584, 1) \
    X(heldByClient, "heldByClient", 1388, 6) \
    X(ragAttach, "ragAttach", 1392, 10) \
    X(iModelScale, "iModelScale", 1396, 10) \
    X(hackingBaseTime, "hackingBaseTime", 1492, 16) \
    X(userInt1, "userInt1", 1504, 1) \
    X(userInt2, "userInt2", 1508, 1) \
    X(userInt3, "userInt3", 1512, 1) \
    X(userFloat1, "userFloat1", 1516, 1) \
    X(userFloat2, "userFloat2", 1520, 1) \
    X(userFloat3, "userFloat3", 1524, 1) \
    X(userVec1[0], "userVec1[0]", 1528, 1) \
    X(userVec1[1], "userVec1[1]", 1532, 1) \
    X(userVec1[2], "userVec1[2]", 1536, 1) \
    X(userVec2[0], "userVec2[0]", 1540, 1) \
    X(userVec2[1], "userVec2[1]", 1544, 1) \
    X(userVec2[2], "userVec2[2]", 1548, 1)

// The same 137 words as the plain table plus the three of moveDir, in another order. The order
// suits other changes: eFlags is row 18 in the plain table and row 10 here, so a delta that ends
// with it carries eight fewer "changed" bits.
#define PILOT_PLAYER_STATE_FIELDS(X) \
    X(commandTime, "commandTime", 0, 32) \
    X(origin[1], "origin[1]", 24, 0) \
    X(origin[0], "origin[0]", 20, 0) \
    X(viewangles[1], "viewangles[1]", 188, 0) \
    X(viewangles[0], "viewangles[0]", 184, 0) \
    X(origin[2], "origin[2]", 28, 0) \
    X(weaponTime, "weaponTime", 56, -16) \
    X(delta_angles[1], "delta_angles[1]", 84, 16) \
    X(delta_angles[0], "delta_angles[0]", 80, 16) \
    X(eFlags, "eFlags", 132, 32) \
    X(eventSequence, "eventSequence", 140, 16) \
    X(rocketLockIndex, "rocketLockIndex", 624, 10) \
    X(events[0], "events[0]", 144, 10) \
    X(events[1], "events[1]", 148, 10) \
    X(weaponstate, "weaponstate", 180, 4) \
    X(pm_flags, "pm_flags", 12, 16) \
    X(pm_time, "pm_time", 16, -16) \
    X(clientNum, "clientNum", 172, 10) \
    X(weapon, "weapon", 176, 8) \
    X(delta_angles[2], "delta_angles[2]", 88, 16) \
    X(viewangles[2], "viewangles[2]", 192, 0) \
    X(externalEvent, "externalEvent", 160, 10) \
    X(eventParms[1], "eventParms[1]", 156, 8) \
    X(pm_type, "pm_type", 4, 8) \
    X(externalEventParm, "externalEventParm", 164, 8) \
    X(eventParms[0], "eventParms[0]", 152, -16) \
    X(weaponChargeSubtractTime, "weaponChargeSubtractTime", 64, 32) \
    X(weaponChargeTime, "weaponChargeTime", 60, 32) \
    X(rocketTargetTime, "rocketTargetTime", 636, 32) \
    X(fd.forceJumpZStart, "fd.forceJumpZStart", 1124, 0) \
    X(rocketLockTime, "rocketLockTime", 632, 32) \
    X(m_iVehicleNum, "m_iVehicleNum", 1436, 10) \
    X(generic1, "generic1", 512, 8) \
    X(eFlags2, "eFlags2", 136, 10) \
    X(legsAnim, "legsAnim", 108, 16) \
    X(torsoAnim, "torsoAnim", 116, 16) \
    X(torsoTimer, "torsoTimer", 112, 16) \
    X(legsTimer, "legsTimer", 104, 16) \
    X(jetpackFuel, "jetpackFuel", 1496, 8) \
    X(cloakFuel, "cloakFuel", 1500, 8) \
    X(saberCanThrow, "saberCanThrow", 604, 1) \
    X(fd.forcePowerDebounceLevitation, "fd.forcePowerDebounce[FP_LEVITATION]", 808, 32) \
    X(torsoFlip, "torsoFlip", 124, 1) \
    X(legsFlip, "legsFlip", 120, 1) \
    X(fd.forcePowersActive, "fd.forcePowersActive", 880, 32) \
    X(hasDetPackPlanted, "hasDetPackPlanted", 684, 1) \
    X(fd.forceRageRecoveryTime, "fd.forceRageRecoveryTime", 1192, 32) \
    X(saberInFlight, "saberInFlight", 544, 1) \
    X(fd.forceWillbendTargetIndex, "fd.forceWillbendTargetIndex", 1176, 16) \
    X(fd.forceWillbendTargetIndex2, "fd.forceWillbendTargetIndex2", 1180, 16) \
    X(fd.forceWillbendTargetIndex3, "fd.forceWillbendTargetIndex3", 1184, 16) \
    X(fd.forceWillbendTargetIndex4, "fd.forceWillbendTargetIndex4", 1188, 16) \
    X(fd.sentryDeployed, "fd.sentryDeployed", 1244, 1) \
    X(fd.forcePowerLevelSee, "fd.forcePowerLevel[FP_SEE]", 1032, 2) \
    X(lumicoreBits, "lumicoreBits", 768, 32) \
    X(fd.forcePower, "fd.forcePower", 964, 8) \
    X(velocity[0], "velocity[0]", 32, 0) \
    X(velocity[1], "velocity[1]", 36, 0) \
    X(velocity[2], "velocity[2]", 40, 0) \
    X(bobCycle, "bobCycle", 8, 8) \
    X(speed, "speed", 72, 0) \
    X(groundEntityNum, "groundEntityNum", 100, 10) \
    X(viewheight, "viewheight", 196, -8) \
    X(fd.saberAnimLevel, "fd.saberAnimLevel", 1252, 4) \
    X(fd.saberDrawAnimLevel, "fd.saberDrawAnimLevel", 1256, 4) \
    X(genericEnemyIndex, "genericEnemyIndex", 668, 32) \
    X(customRGBA[0], "customRGBA[0]", 1412, 8) \
    X(movementDir, "movementDir", 128, 4) \
    X(saberEntityNum, "saberEntityNum", 588, 10) \
    X(customRGBA[3], "customRGBA[3]", 1424, 8) \
    X(saberMove, "saberMove", 548, 32) \
    X(standheight, "standheight", 1428, 10) \
    X(crouchheight, "crouchheight", 1432, 10) \
    X(basespeed, "basespeed", 76, -16) \
    X(customRGBA[1], "customRGBA[1]", 1416, 8) \
    X(duelIndex, "duelIndex", 1320, 10) \
    X(customRGBA[2], "customRGBA[2]", 1420, 8) \
    X(gravity, "gravity", 68, 16) \
    X(fd.forcePowersKnown, "fd.forcePowersKnown", 876, 32) \
    X(fd.forcePowerLevelLevitation, "fd.forcePowerLevel[FP_LEVITATION]", 980, 2) \
    X(fd.forcePowerSelected, "fd.forcePowerSelected", 884, 8) \
    X(damageYaw, "damageYaw", 204, 8) \
    X(damageCount, "damageCount", 212, 8) \
    X(inAirAnim, "inAirAnim", 1372, 1) \
    X(fd.forceSide, "fd.forceSide", 1208, 2) \
    X(saberAttackChainCount, "saberAttackChainCount", 1332, 4) \
    X(lookTarget, "lookTarget", 1408, 10) \
    X(moveDir[1], "moveDir[1]", 48, 0) \
    X(moveDir[0], "moveDir[0]", 44, 0) \
    X(damageEvent, "damageEvent", 200, 8) \
    X(moveDir[2], "moveDir[2]", 52, 0) \
    X(activeForcePass, "activeForcePass", 680, 6) \
    X(electrifyTime, "electrifyTime", 772, 32) \
    X(damageType, "damageType", 216, 2) \
    X(loopSound, "loopSound", 516, 16) \
    X(hasLookTarget, "hasLookTarget", 1404, 1) \
    X(saberBlocked, "saberBlocked", 556, 8) \
    X(forceHandExtend, "forceHandExtend", 1272, 8) \
    X(saberHolstered, "saberHolstered", 1336, 2) \
    X(damagePitch, "damagePitch", 208, 8) \
    X(jumppad_ent, "jumppad_ent", 520, 10) \
    X(forceDodgeAnim, "forceDodgeAnim", 1284, 16) \
    X(zoomMode, "zoomMode", 1344, 2) \
    X(hackingTime, "hackingTime", 1488, 32) \
    X(zoomTime, "zoomTime", 1348, 32) \
    X(brokenLimbs, "brokenLimbs", 1400, 8) \
    X(zoomLocked, "zoomLocked", 1352, 1) \
    X(zoomFov, "zoomFov", 1356, 0) \
    X(fallingToDeath, "fallingToDeath", 1364, 32) \
    X(lastHitLoc[2], "lastHitLoc[2]", 1384, 0) \
    X(lastHitLoc[0], "lastHitLoc[0]", 1376, 0) \
    X(lastHitLoc[1], "lastHitLoc[1]", 1380, 0) \
    X(saberLockTime, "saberLockTime", 560, 32) \
    X(saberLockFrame, "saberLockFrame", 568, 16) \
    X(saberLockEnemy, "saberLockEnemy", 564, 10) \
    X(fd.forceGripCripple, "fd.forceGripCripple", 1152, 1) \
    X(emplacedIndex, "emplacedIndex", 640, 10) \
    X(isVessiMaster, "isVessiMaster", 648, 1) \
    X(forceRestricted, "forceRestricted", 652, 1) \
    X(trueVessi, "trueVessi", 656, 1) \
    X(trueNonVessi, "trueNonVessi", 660, 1) \
    X(duelTime, "duelTime", 1324, 32) \
    X(duelInProgress, "duelInProgress", 1328, 1) \
    X(saberLockAdvance, "saberLockAdvance", 584, 1) \
    X(heldByClient, "heldByClient", 1388, 6) \
    X(ragAttach, "ragAttach", 1392, 10) \
    X(iModelScale, "iModelScale", 1396, 10) \
    X(hackingBaseTime, "hackingBaseTime", 1492, 16) \
    X(userInt1, "userInt1", 1504, 1) \
    X(userInt2, "userInt2", 1508, 1) \
    X(userInt3, "userInt3", 1512, 1) \
    X(userFloat1, "userFloat1", 1516, 1) \
    X(userFloat2, "userFloat2", 1520, 1) \
    X(userFloat3, "userFloat3", 1524, 1) \
    X(userVec1[0], "userVec1[0]", 1528, 1) \
    X(userVec1[1], "userVec1[1]", 1532, 1) \
    X(userVec1[2], "userVec1[2]", 1536, 1) \
    X(userVec2[0], "userVec2[0]", 1540, 1) \
    X(userVec2[1], "userVec2[1]", 1544, 1) \
    X(userVec2[2], "userVec2[2]", 1548, 1)

// A shorter list. A word without a row here, such as torsoAnim, is not sent even when it differs,
// and the reader then keeps whatever its base holds for it. The vehicle words, such as
// vehOrientation and hyperSpaceTime, have rows in this table alone.
#define VEHICLE_PLAYER_STATE_FIELDS(X) \
    X(commandTime, "commandTime", 0, 32) \
    X(origin[1], "origin[1]", 24, 0) \
    X(origin[0], "origin[0]", 20, 0) \
    X(viewangles[1], "viewangles[1]", 188, 0) \
    X(viewangles[0], "viewangles[0]", 184, 0) \
    X(origin[2], "origin[2]", 28, 0) \
    X(velocity[0], "velocity[0]", 32, 0) \
    X(velocity[1], "velocity[1]", 36, 0) \
    X(velocity[2], "velocity[2]", 40, 0) \
    X(weaponTime, "weaponTime", 56, -16) \
    X(delta_angles[1], "delta_angles[1]", 84, 16) \
    X(speed, "speed", 72, 0) \
    X(legsAnim, "legsAnim", 108, 16) \
    X(delta_angles[0], "delta_angles[0]", 80, 16) \
    X(groundEntityNum, "groundEntityNum", 100, 10) \
    X(eFlags, "eFlags", 132, 32) \
    X(eventSequence, "eventSequence", 140, 16) \
    X(legsTimer, "legsTimer", 104, 16) \
    X(rocketLockIndex, "rocketLockIndex", 624, 10) \
    X(events[0], "events[0]", 144, 10) \
    X(events[1], "events[1]", 148, 10) \
    X(weaponstate, "weaponstate", 180, 4) \
    X(pm_flags, "pm_flags", 12, 16) \
    X(pm_time, "pm_time", 16, -16) \
    X(clientNum, "clientNum", 172, 10) \
    X(gravity, "gravity", 68, 16) \
    X(weapon, "weapon", 176, 8) \
    X(delta_angles[2], "delta_angles[2]", 88, 16) \
    X(viewangles[2], "viewangles[2]", 192, 0) \
    X(externalEvent, "externalEvent", 160, 10) \
    X(eventParms[1], "eventParms[1]", 156, 8) \
    X(pm_type, "pm_type", 4, 8) \
    X(externalEventParm, "externalEventParm", 164, 8) \
    X(eventParms[0], "eventParms[0]", 152, -16) \
    X(vehOrientation[0], "vehOrientation[0]", 1440, 0) \
    X(vehOrientation[1], "vehOrientation[1]", 1444, 0) \
    X(moveDir[1], "moveDir[1]", 48, 0) \
    X(moveDir[0], "moveDir[0]", 44, 0) \
    X(vehOrientation[2], "vehOrientation[2]", 1448, 0) \
    X(moveDir[2], "moveDir[2]", 52, 0) \
    X(rocketTargetTime, "rocketTargetTime", 636, 32) \
    X(electrifyTime, "electrifyTime", 772, 32) \
    X(loopSound, "loopSound", 516, 16) \
    X(rocketLockTime, "rocketLockTime", 632, 32) \
    X(m_iVehicleNum, "m_iVehicleNum", 1436, 10) \
    X(vehTurnaroundTime, "vehTurnaroundTime", 1464, 32) \
    X(hackingTime, "hackingTime", 1488, 32) \
    X(brokenLimbs, "brokenLimbs", 1400, 8) \
    X(vehWeaponsLinked, "vehWeaponsLinked", 1468, 1) \
    X(hyperSpaceTime, "hyperSpaceTime", 1472, 32) \
    X(eFlags2, "eFlags2", 136, 10) \
    X(hyperSpaceAngles[1], "hyperSpaceAngles[1]", 1480, 0) \
    X(vehBoarding, "vehBoarding", 1452, 1) \
    X(vehTurnaroundIndex, "vehTurnaroundIndex", 1460, 10) \
    X(vehSurfaces, "vehSurfaces", 1456, 16) \
    X(hyperSpaceAngles[0], "hyperSpaceAngles[0]", 1476, 0) \
    X(hyperSpaceAngles[2], "hyperSpaceAngles[2]", 1484, 0) \
    X(userInt1, "userInt1", 1504, 1) \
    X(userInt2, "userInt2", 1508, 1) \
    X(userInt3, "userInt3", 1512, 1) \
    X(userFloat1, "userFloat1", 1516, 1) \
    X(userFloat2, "userFloat2", 1520, 1) \
    X(userFloat3, "userFloat3", 1524, 1) \
    X(userVec1[0], "userVec1[0]", 1528, 1) \
    X(userVec1[1], "userVec1[1]", 1532, 1) \
    X(userVec1[2], "userVec1[2]", 1536, 1) \
    X(userVec2[0], "userVec2[0]", 1540, 1) \
    X(userVec2[1], "userVec2[1]", 1544, 1) \
    X(userVec2[2], "userVec2[2]", 1548, 1)

// Drops the member, which the pins below need, and keeps the rest in the order in which
// deltaField_s is initialised: name, offset, width.
#define FIELD_ROW(member, name, off, bits) {name, off, bits},
// The offset is written twice, as a number in the row and as the member's place in the record, and
// the build stops when they disagree. name must stay a string literal, because the message is
// joined from adjacent literals.
#define ENTITY_PIN(member, name, off, bits) \
    static_assert(offsetof(entityState_s, member) == off, "entityState_s field " name " moved");
#define PLAYER_PIN(member, name, off, bits) \
    static_assert(offsetof(playerState_s, member) == off, "playerState_s field " name " moved");

// These expand to one compile-time check per row and produce no code. They pin where a field lies,
// not how wide it is sent, so a wrong width passes unnoticed here.
ENTITY_STATE_FIELDS(ENTITY_PIN)
PLAYER_STATE_FIELDS(PLAYER_PIN)
PILOT_PLAYER_STATE_FIELDS(PLAYER_PIN)
VEHICLE_PLAYER_STATE_FIELDS(PLAYER_PIN)

// Each word is sent by one row at most, so a changed word names its row.
#define FIELD_OFFSET(member, name, off, bits) off,
constexpr bool MSG_OffsetsUnique(const int *offsets, int n) {
    // Compares each pair once, which is 9730 pairs for the 140 pilot rows. This runs at compile
    // time in the asserts below, so its quadratic cost is not paid while the program runs.
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++)
            if (offsets[i] == offsets[j]) return false;
    return true;
}
// Offsets are listed again as constants because the row tables themselves are writable, and a
// static_assert can't read them.
constexpr int kEntityOffsets[] = {ENTITY_STATE_FIELDS(FIELD_OFFSET)};
constexpr int kPlayerOffsets[] = {PLAYER_STATE_FIELDS(FIELD_OFFSET)};
constexpr int kPilotOffsets[] = {PILOT_PLAYER_STATE_FIELDS(FIELD_OFFSET)};
constexpr int kVehicleOffsets[] = {VEHICLE_PLAYER_STATE_FIELDS(FIELD_OFFSET)};
// A row map has one slot per word. If two rows shared a word, the later one would overwrite the
// earlier in the map, and the earlier row would not be marked as changed.
static_assert(MSG_OffsetsUnique(kEntityOffsets, sizeof(kEntityOffsets) / sizeof(int)), "entity rows share a word");
static_assert(MSG_OffsetsUnique(kPlayerOffsets, sizeof(kPlayerOffsets) / sizeof(int)), "player rows share a word");
static_assert(MSG_OffsetsUnique(kPilotOffsets, sizeof(kPilotOffsets) / sizeof(int)), "pilot rows share a word");
static_assert(MSG_OffsetsUnique(kVehicleOffsets, sizeof(kVehicleOffsets) / sizeof(int)),
              "vehicle rows share a word");
// The changed-word compare takes 16 words at a time.
constexpr bool MSG_ReachesWord15(const int *offsets, int n) {
    // Word 15 starts at byte 60, so a row at offset 60 or beyond makes the map's numWords at least
    // 16.
    for (int i = 0; i < n; i++)
        if (offsets[i] >= 60) return true;
    return false;
}
// MSG_ChangedWords reads a block starting at word numWords - 16 for the leftover words. With fewer
// than 16 words that start would be negative, and it would read in front of the record.
static_assert(MSG_ReachesWord15(kEntityOffsets, sizeof(kEntityOffsets) / sizeof(int)) &&
                  MSG_ReachesWord15(kPlayerOffsets, sizeof(kPlayerOffsets) / sizeof(int)) &&
                  MSG_ReachesWord15(kPilotOffsets, sizeof(kPilotOffsets) / sizeof(int)) &&
                  MSG_ReachesWord15(kVehicleOffsets, sizeof(kVehicleOffsets) / sizeof(int)),
              "every table's rows reach word 15");

// The address of each player table also serves as its identity: MSG_RowMapOf compares pointers to
// find the matching map, so code must pass these arrays and not copies of them. They are not
// const, since their widths can be set at run time.
deltaField_s entityStateFields[] = {ENTITY_STATE_FIELDS(FIELD_ROW)};
deltaField_s playerStateFields[] = {PLAYER_STATE_FIELDS(FIELD_ROW)};
deltaField_s pilotPlayerStateFields[] = {PILOT_PLAYER_STATE_FIELDS(FIELD_ROW)};
deltaField_s vehPlayerStateFields[] = {VEHICLE_PLAYER_STATE_FIELDS(FIELD_ROW)};

// Counted from the arrays, so the bound the readers check a received row count against follows the
// row lists.
const int numEntityStateFields = sizeof(entityStateFields) / sizeof(entityStateFields[0]);
const int numPlayerStateFields = sizeof(playerStateFields) / sizeof(playerStateFields[0]);
const int numPilotPlayerStateFields = sizeof(pilotPlayerStateFields) / sizeof(pilotPlayerStateFields[0]);
const int numVehPlayerStateFields = sizeof(vehPlayerStateFields) / sizeof(vehPlayerStateFields[0]);

// A changed count means a changed wire format, so it has to be edited here on purpose. Counts must
// also stay at 255 or below, because the index of the last changed row travels in 8 bits.
static_assert(sizeof(entityStateFields) / sizeof(entityStateFields[0]) == 132, "entity table rows");
static_assert(sizeof(playerStateFields) / sizeof(playerStateFields[0]) == 137, "player table rows");
static_assert(sizeof(pilotPlayerStateFields) / sizeof(pilotPlayerStateFields[0]) == 140, "pilot table rows");
static_assert(sizeof(vehPlayerStateFields) / sizeof(vehPlayerStateFields[0]) == 69, "vehicle table rows");

// ---- words and floats ----

static inline int32_t MSG_WordAt(const void *record, int offset) {
    // offset is in bytes. Copying through memcpy reads a float member as its raw bits without
    // breaking the aliasing rules, so the same call serves int and float rows.
    int32_t v;
    memcpy(&v, static_cast<const byte *>(record) + offset, sizeof(v));
    return v;
}

// Stores the bits as they are: for a float row v must already be a float's bit pattern, as
// MSG_ReadFloatForm returns it, and not a number to convert.
static inline void MSG_SetWordAt(void *record, int offset, int32_t v) {
    memcpy(static_cast<byte *>(record) + offset, &v, sizeof(v));
}

// Integral floats from -4096 to 4095 travel in 13 bits. The range is tested
// in float first, so NaN and huge values never reach the int conversion.
static inline bool MSG_SmallIntegralFloat(float f, int *out) {
    // The test is written as a negated "inside the range" because a comparison with NaN is false:
    // the inner condition fails and NaN takes the full 32-bit form. The upper end is exclusive,
    // since 4096 plus the bias would need a 14th bit.
    if (!(f >= -static_cast<float>(FLOAT_INT_BIAS) && f < static_cast<float>(FLOAT_INT_BIAS))) return false;
    int t = static_cast<int>(f);
    // The conversion cuts off the fraction, so converting back shows whether there was one: 4095.5
    // becomes 4095 and is refused. -0.0 equals 0.0 in this test, so it passes with t = 0 and comes
    // back from the reader as +0.0.
    if (static_cast<float>(t) != f) return false;
    *out = t;
    return true;
}

// MSG_WriteBits of a bit-packed message, into a coded string: bits 1..32 or -1..-31.
static inline void MSG_CodedWriteBits(msgCodedWriter_s *c, int value, int bits) {
    // The sign of a width does not alter what is written: -16 gives the same bits as 16.
    if (bits < 0) bits = -bits;
    // Unsigned, so that the right shifts below bring in zeros for negative values.
    uint32_t v = static_cast<uint32_t>(value);
    // A shift by 32 is undefined, so the full width, which needs no mask, is left out.
    if (bits < 32) v &= (1u << bits) - 1;
    // The odd bits go first and uncoded, so that a whole number of bytes remains. For 10 bits of
    // 677 (binary 1010100101), raw is 2: the low bits 01 are put as they are, and v becomes 169,
    // which goes out as one coded byte.
    const int raw = bits & 7;
    if (raw) {
        MSG_CodedPut(c, v & ((1u << raw) - 1), raw);
        v >>= raw;
    }
    // Lowest byte first. A width below 8 skips this loop, so such fields are raw in full, which
    // MSG_PutZeros relies on.
    for (int k = bits >> 3; k > 0; k--, v >>= 8) {
        const uint32_t b = v & 0xFF;
        // MSG_CodedPut takes at most 16 bits a call, so a code in huffFixed must not be longer.
        // With up to 15 bits pending, the sum still fits the 32-bit accumulator.
        MSG_CodedPut(c, huffFixed.encodeBits[b], huffFixed.encodeLen[b]);
    }
}

// The writers code either straight into a message or into a detached
// string (msg_coded.h); both give the same bits.
static inline void MSG_Put(msg_s *msg, int value, int bits) { MSG_WriteBits(msg, value, bits); }
// The overload is picked by the pointer's type at compile time, so one template body serves both
// sinks with no test per field at run time.
static inline void MSG_Put(msgCodedWriter_s *c, int value, int bits) { MSG_CodedWriteBits(c, value, bits); }
// n 1-bit zero fields
static inline void MSG_PutZeros(msg_s *msg, int n) {
    // Bit by bit, so that each zero passes through the message's own end-of-buffer handling just
    // as a separate field would.
    for (; n > 0; n--) MSG_WriteBits(msg, 0, 1);
}
static inline void MSG_PutZeros(msgCodedWriter_s *c, int n) {
    // One-bit fields are raw, so a run of them is simply zero bits and can go in blocks up to the
    // 16-bit limit of one put. A run of 40 goes as 16, 16 and 8; a run of 16 skips the loop and
    // goes in the last put; a run of 0 puts nothing.
    for (; n > 16; n -= 16) MSG_CodedPut(c, 0, 16);
    if (n > 0) MSG_CodedPut(c, 0, n);
}

// Inlined into the row writer: a coder passed to a call would have to live
// in memory.
template <class Sink>
__attribute__((always_inline)) static inline void MSG_WriteFloatForm(Sink *out, int32_t word) {
    // One flag bit tells the two forms apart. 100.0 is sent as 0 and then 4196 in 13 bits (100 +
    // 4096); 0.5 is sent as 1 and then its 32-bit pattern.
    float f = MSG_IntBitsToFloat(word);
    int t;
    if (MSG_SmallIntegralFloat(f, &t)) {
        MSG_Put(out, 0, 1);
        // The bias makes the number non-negative, from 0 for -4096 to 8191 for 4095, so the 13
        // bits need no sign.
        MSG_Put(out, t + FLOAT_INT_BIAS, FLOAT_INT_BITS);
    } else {
        MSG_Put(out, 1, 1);
        // The pattern itself is sent, not a converted number, so fractions, infinities and NaNs
        // arrive bit for bit.
        MSG_Put(out, word, 32);
    }
}

// Undoes MSG_WriteFloatForm and returns the float's bits, ready for MSG_SetWordAt. A flag of 0
// followed by 4196 gives 100.0, returned as 0x42C80000. Integers of 13 bits are exact as floats,
// so the short form loses nothing.
static int32_t MSG_ReadFloatForm(msg_s *msg) {
    if (MSG_ReadBits(msg, 1) == 0) {
        float f = static_cast<float>(MSG_ReadBits(msg, FLOAT_INT_BITS) - FLOAT_INT_BIAS);
        return MSG_FloatBits(f);
    }
    return MSG_ReadBits(msg, 32);
}

// ---- changed rows ----

// Word w of a record -> 1 + the row of a table that sends it (0 for a word
// no row sends). The override files set widths only, never offsets, so each
// map is built once.
struct rowMap_s {
    int numWords;  // words up to the last one a row sends (16 or more: see MSG_ChangedWords)
    // Indexed by byte offset / 4 and sized for the player record. Words that have no row stay 0.
    int16_t rowOfWord[sizeof(playerState_s) / 4];
};
static_assert(sizeof(entityState_s) <= sizeof(playerState_s), "row maps cover the larger record");

// The map starts as zeros, and rows are stored as i + 1 so that row 0 can be told from "no row".
// Entity row 0, pos.trTime at byte 20, puts 1 into rowOfWord[5].
static rowMap_s MSG_BuildRowMap(const deltaField_s *table, int numFields) {
    rowMap_s map{};
    for (int i = 0; i < numFields; i++) {
        const int w = table[i].offset / 4;
        map.rowOfWord[w] = static_cast<int16_t>(i + 1);
        // Rows are not in offset order, so the highest word has to be searched for, not taken from
        // the last row.
        if (w + 1 > map.numWords) map.numWords = w + 1;
    }
    return map;
}

// numWords comes to 133 for the entity rows and to 388 for each of the three player maps, whose
// highest row is userVec2[2] at byte 1548 (word 387).
static const rowMap_s kEntityRows = MSG_BuildRowMap(entityStateFields, numEntityStateFields);
static const rowMap_s kPlayerRows = MSG_BuildRowMap(playerStateFields, numPlayerStateFields);
static const rowMap_s kPilotRows = MSG_BuildRowMap(pilotPlayerStateFields, numPilotPlayerStateFields);
static const rowMap_s kVehicleRows = MSG_BuildRowMap(vehPlayerStateFields, numVehPlayerStateFields);

// Any other pointer falls through to the plain player map, so this must not be called with the
// entity table: its changed words would be turned into player row numbers.
static const rowMap_s &MSG_RowMapOf(const deltaField_s *table) {
    if (table == vehPlayerStateFields) return kVehicleRows;
    if (table == pilotPlayerStateFields) return kPilotRows;
    return kPlayerRows;
}

// Bit i set: row i (0-based) of the table changed.
struct changedRows_s {
    // Sized by the pilot table, the longest of the four: 140 rows need 5 mask words. The 132
    // entity rows need 5 as well. If another table outgrows the pilot one, the size must follow
    // it.
    uint32_t bits[(sizeof(pilotPlayerStateFields) / sizeof(pilotPlayerStateFields[0]) + 31) / 32];
};

// Bit w set: word w of two records differs.
struct changedWords_s {
    // One bit per word of the player record, which also covers the smaller entity record.
    uint32_t bits[(sizeof(playerState_s) / 4 + 31) / 32];
};

// Words 0 .. numWords - 1 (at least 16) of two records compared sixteen at
// a time: the masks of four compares are packed to one byte per word and
// read as one. Words past the last whole 16 are taken from the last 16.
static void MSG_ChangedWords(const void *from, const void *to, int numWords, changedWords_s *changed) {
    // Compares bits, not numbers: 0.0 against -0.0 counts as a change, while two NaNs with the
    // same pattern count as equal. Mask words beyond the one that holds word numWords - 1 are not
    // written, so callers must not look at them.
    const byte *a = static_cast<const byte *>(from);
    const byte *b = static_cast<const byte *>(to);
    // bit j: word w + j differs
    const auto differ16 = [a, b](int w) {
        // The loads are the unaligned kind, so the records and the starting word may lie at any
        // address.
        const auto same4 = [a, b](int v) {
            return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 4 * v)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 4 * v)));
        };
        // A compare gives 0 or -1 in each lane. Both survive the saturating packs unchanged, and
        // the packs keep the lanes in order, so sixteen 32-bit results shrink to sixteen bytes
        // with word w first.
        const __m128i lo = _mm_packs_epi32(same4(w), same4(w + 4));
        const __m128i hi = _mm_packs_epi32(same4(w + 8), same4(w + 12));
        // movemask sets a bit for each equal word, so it is inverted to get the differing ones.
        // The inversion also sets the 16 upper bits, which the mask clears before the halves are
        // joined.
        return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(lo, hi))) & 0xFFFFu;
    };
    int w = 0;
    // Each pass fills one mask word from two blocks of 16, the second shifted into the upper half.
    for (; w + 32 <= numWords; w += 32) changed->bits[w >> 5] = differ16(w) | differ16(w + 16) << 16;
    // With no words left over there is no further mask word to store, and storing one could run
    // past the end of the array.
    if (w == numWords) return;
    uint32_t m = 0;
    int v = w;
    // From 16 to 31 words can be left. A full block of 16 is taken first, which leaves fewer than
    // 16 for the overlapping read.
    if (v + 16 <= numWords) {
        m = differ16(v);
        v += 16;
    }
    // The last block ends exactly at numWords, so nothing behind the record is read. With 133
    // words, w and v are 128 and the block covers words 117 to 132. The shift by 16 - 5 = 11 drops
    // words 117 to 127, already compared, and leaves words 128 to 132 in bits 0 to 4.
    if (v < numWords) m |= (differ16(numWords - 16) >> (16 - (numWords - v))) << (v - w);
    changed->bits[w >> 5] = m;
}

// The rows of a table whose words are among the changed ones, and the
// 1-based index of the last of them (0 when none).
static int MSG_ChangedRowsOf(const rowMap_s &map, const changedWords_s &words, changedRows_s *changed) {
    *changed = changedRows_s{};
    int lc = 0;
    // Goes as far as the map's last word. The set may have been made over more words than that, as
    // the player writer does, and the extra ones have no row.
    for (int k = 0; k < (map.numWords + 31) >> 5; k++) {
        // m &= m - 1 clears the lowest set bit, so the loop runs once per changed word and not
        // once per row of the table.
        for (uint32_t m = words.bits[k]; m; m &= m - 1) {
            const int row = map.rowOfWord[32 * k + __builtin_ctz(m)];
            // A changed word may have no row: word 0 of an entity state has none, and the array
            // elements of a player state are sent separately.
            if (!row) continue;
            // The map's rows are 1-based and the mask's are 0-based: row 33 becomes bit 0 of the
            // second mask word.
            changed->bits[(row - 1) >> 5] |= 1u << ((row - 1) & 31);
            // Words are visited in record order, not in row order, so the last one visited need
            // not be the last row. If eType (word 1, row 9) and pos.trTime (word 5, row 1) both
            // changed, lc must stay 9.
            if (row > lc) lc = row;
        }
    }
    return lc;
}

// The rows whose words differ, and the 1-based index of the last of them.
static int MSG_ChangedRows(const rowMap_s &map, const void *from, const void *to, changedRows_s *changed) {
    // Not cleared first: the compare fills the mask words that cover map.numWords, and the row
    // search reads just those.
    changedWords_s words;
    MSG_ChangedWords(from, to, map.numWords, &words);
    return MSG_ChangedRowsOf(map, words, changed);
}

// The readers trace what they read while the client's cl_shownet asks for it
// (this server never creates that cvar).
static int MSG_ShowNet(void) {
    // Looked up by name on each call, so a change of the variable takes effect with the next delta
    // read.
    const cvar_s *v = Cvar_FindVar("cl_shownet");
    if (!v) return 0;
    return v->integer;
}

// Level 1 gives no trace here. Level 4 also prints the name of each player array that was sent.
static bool MSG_Tracing(int level) { return level >= 2 || level == -1; }

// A width of 0 marks a float row, whose word has to be turned back into a float to be printed as a
// number.
static void MSG_TraceField(const deltaField_s *f, int32_t word) {
    if (f->bits == 0) Com_Printf("%s:%f ", f->name, MSG_IntBitsToFloat(word));
    else Com_Printf("%s:%i ", f->name, word);
}

// ---- rows of a field table ----

// Rows [0, lc) of a table: one bit per row for "changed", then the new word
// of each changed row. With kZeroBit (entity states) a changed row first
// says whether the new word is zero (0.0 or -0.0 for a float), and a zero
// costs no value bits; player states always send the value. The "changed"
// bits of unchanged rows are raw zero bits, written a run at a time.
template <bool kZeroBit, class Sink>
static void MSG_WriteRows(Sink *out, const deltaField_s *table, int lc, const changedRows_s &changed,
                          const void *to) {
    // Example: with rows 0 and 3 changed and lc = 4, the stream is 1, value of row 0, 0, 0, 1,
    // value of row 3. It ends there, because the reader stops after lc rows.
    int next = 0;  // the first row not yet written
    // Ends when the row just written was row lc - 1. This needs lc to be the last set row of
    // changed, as MSG_ChangedRowsOf returns it. A larger lc would send the loop past the end of
    // the mask.
    for (int k = 0; next < lc; k++) {
        for (uint32_t rows = changed.bits[k]; rows; rows &= rows - 1) {
            const int i = 32 * k + __builtin_ctz(rows);
            // The "changed" bits of the rows skipped since the last one written. They must come
            // before this row's own 1 bit.
            MSG_PutZeros(out, i - next);
            next = i + 1;
            const deltaField_s &f = table[i];
            const int32_t tw = MSG_WordAt(to, f.offset);
            MSG_Put(out, 1, 1);
            // One test of the width per row: the snapshot writer runs this for
            // every changed row of every entity.
            if (f.bits == 0) {
                if (kZeroBit) {
                    // Tested as a float, so that -0.0, whose word is not 0, also takes the short
                    // way. It arrives as +0.0.
                    if (MSG_IntBitsToFloat(tw) == 0.0f) {
                        MSG_Put(out, 0, 1);
                        continue;
                    }
                    // Here 1 means "not zero, a value follows", the opposite sense of the first
                    // bit of the float form, where 1 means the long form.
                    MSG_Put(out, 1, 1);
                }
                MSG_WriteFloatForm(out, tw);
            } else {
                if (kZeroBit) {
                    if (tw == 0) {
                        MSG_Put(out, 0, 1);
                        continue;
                    }
                    MSG_Put(out, 1, 1);
                }
                // Just the low bits of the word are sent, so a value must fit the row's width: 300
                // in an 8-bit row would arrive as 44.
                MSG_Put(out, tw, f.bits);
            }
        }
    }
}

// The mirror of MSG_WriteRows. `to` already holds the base's words: a row
// that did not change keeps it.
template <bool kZeroBit>
static void MSG_ReadRows(msg_s *msg, const deltaField_s *table, int lc, void *to, bool trace) {
    // The caller must have checked lc against the table's row count, because the loop indexes the
    // table without a test of its own.
    for (int i = 0; i < lc; i++) {
        const deltaField_s &f = table[i];
        if (!MSG_ReadBits(msg, 1)) continue;
        int32_t w;
        // The zero flag is read only for entity states. && keeps a player state from consuming a
        // bit that its writer did not send.
        if (kZeroBit && !MSG_ReadBits(msg, 1)) w = 0;
        else if (f.bits == 0) w = MSG_ReadFloatForm(msg);
        else w = MSG_ReadBits(msg, f.bits);
        // Writes into the record at once, so the caller must have copied the base into `to`
        // beforehand.
        MSG_SetWordAt(to, f.offset, w);
        if (trace) MSG_TraceField(&f, w);
    }
}

// ---- entity states ----

// The delta of a present entity (to is not null), lc its last changed row.
template <class Sink>
static void MSG_WriteEntityBits(Sink *out, const entityState_s *to, int lc, const changedRows_s &changed,
                                kboolean force) {
    // No row changed. Without force nothing at all goes out, not even the number. With force the
    // number and two 0 bits tell the reader to keep its base for this entity.
    if (lc == 0) {
        if (!force) return;
        // The number stands in front of the part that MSG_ReadDeltaEntity reads. That function is
        // handed the number, so its caller has to take these bits from the message first.
        MSG_Put(out, to->number, GENTITYNUM_BITS);
        MSG_Put(out, 0, 1);  // not removed
        MSG_Put(out, 0, 1);  // no change
        return;
    }
    MSG_Put(out, to->number, GENTITYNUM_BITS);
    MSG_Put(out, 0, 1);
    MSG_Put(out, 1, 1);
    // The reader loops over this many rows, so unchanged rows after the last changed one need no
    // bits.
    MSG_Put(out, lc, 8);
    MSG_WriteRows<true>(out, entityStateFields, lc, changed, to);
}

// a missing base counts as an all-zero state
static const entityState_s kZeroEntity{};

// Runs before anything is coded. The number goes out in GENTITYNUM_BITS bits, and one outside 0 to
// MAX_GENTITIES - 1 could be cut down to the number of a different entity.
static void MSG_CheckEntityNumber(const entityState_s *to) {
    if (to->number < 0 || to->number >= MAX_GENTITIES) {
        Com_Error(ERROR_FATAL, "MSG_WriteDeltaEntity: Bad entity number: %i", to->number);
    }
}

// A missing `to` means the entity is gone, and a missing `from` means it is new. The delta is
// coded apart and then appended in one piece, which spares the per-field work on the message.
void MSG_WriteDeltaEntity(msg_s *msg, const entityState_s *from, const entityState_s *to, kboolean force) {
    if (!to) {
        // A removal is the old number and a single 1 bit. With both states missing there is
        // nothing to remove, and the message stays as it is.
        if (from) {
            MSG_WriteBits(msg, from->number, GENTITYNUM_BITS);
            MSG_WriteBits(msg, 1, 1);
        }
        return;
    }
    MSG_CheckEntityNumber(to);
    if (!from) from = &kZeroEntity;

    changedRows_s changed;
    const int lc = MSG_ChangedRows(kEntityRows, from, to, &changed);
    // Leaves before the coder is set up, so an unchanged entity costs no more than the compare.
    if (lc == 0 && !force) return;
    msgCoded_s coded;
    MSG_CodedReset(&coded);
    MSG_WriteEntityBits(&coded.w, to, lc, changed, force);
    const int nbits = MSG_CodedFinish(&coded);
    // full is tested first, since a string that overflowed its buffer must not be appended. When
    // MSG_WriteCoded refuses, it has written nothing, so the direct writes that follow do not
    // repeat any bits.
    if (!coded.w.full && MSG_WriteCoded(msg, coded.data, nbits)) return;
    // near the end of the message: the writes themselves, so it overflows
    // exactly where it would
    MSG_WriteEntityBits(msg, to, lc, changed, force);
}

// `to` must not be null, as its number is read at once. A result of 0 means "nothing to send" and
// can't be confused with a coded delta, which holds at least the number and two bits.
int MSG_CodeDeltaEntityAt(byte *buffer, int bytes, int firstBit, const entityState_s *from,
                          const entityState_s *to, kboolean force) {
    MSG_CheckEntityNumber(to);
    if (!from) from = &kZeroEntity;
    changedRows_s changed;
    const int lc = MSG_ChangedRows(kEntityRows, from, to, &changed);
    if (lc == 0 && !force) return 0;
    // a local coder, so its state can stay in registers
    msgCodedWriter_s w;
    MSG_CodedBegin(&w, buffer, bytes, firstBit);
    MSG_WriteEntityBits(&w, to, lc, changed, force);
    // The finish is called even when the string did not fit. The last place for two bytes is 6
    // bytes before the end, so the pending word is stored at most 4 bytes before it and stays
    // inside. After -1, the buffer from firstBit on may hold part of the string.
    const int nbits = MSG_CodedFinish(&w);
    return w.full ? -1 : nbits;
}

int MSG_CodeDeltaEntity(msgCoded_s *c, const entityState_s *from, const entityState_s *to, kboolean force) {
    // The coding below uses a writer of its own, so c->w keeps the state set here and learns
    // neither the length nor an overflow. Callers must go by the returned value and not by
    // c->w.full or MSG_CodedFinish(c).
    MSG_CodedReset(c);
    return MSG_CodeDeltaEntityAt(c->data, sizeof(c->data), 0, from, to, force);
}

// Reads what follows the entity number, which the caller has already taken from the message. `to`
// may be the same record as `from`, in which case the delta is applied in place.
void MSG_ReadDeltaEntity(msg_s *msg, const entityState_s *from, entityState_s *to, int number) {
    if (number < 0 || number >= MAX_GENTITIES) Com_Error(ERROR_DROP, "Bad delta entity number: %i", number);
    static const entityState_s zero{};
    if (!from) from = &zero;
    const int trace = MSG_ShowNet();
    // For the bit count in the trace. It leaves out the bits of the number, which were read
    // earlier.
    const int startBit = msg->bitPos;

    if (MSG_ReadBits(msg, 1) == 1) {
        memset(to, 0, sizeof(*to));
        // The mark of a removed entity: a zeroed state with the highest number, which the caller
        // can test for.
        to->number = MAX_GENTITIES - 1;
        if (MSG_Tracing(trace)) Com_Printf("%3i: #%-3i remove\n", msg->readPos, number);
        return;
    }
    if (MSG_ReadBits(msg, 1) == 0) {
        if (to != from) memcpy(to, from, sizeof(*to));
        // The number has no row in the table and a missing base holds 0, so it is set from the
        // argument on each path that keeps the entity.
        to->number = number;
        return;
    }
    const int lc = MSG_ReadBits(msg, 8);
    // Eight bits can hold up to 255, but the table has 132 rows. A larger count would make
    // MSG_ReadRows read behind the table and store through offsets found there.
    if (lc > numEntityStateFields) {
        Com_Error(ERROR_DROP, "invalid entityState field count (got: %i, expecting: %i)", lc,
                  numEntityStateFields);
    }
    if (MSG_Tracing(trace)) Com_Printf("%3i: #%-3i ", msg->readPos, number);

    // The base goes in first, because MSG_ReadRows touches just the rows flagged as changed. The
    // test avoids a memcpy of a record onto itself.
    if (to != from) memcpy(to, from, sizeof(*to));
    MSG_ReadRows<true>(msg, entityStateFields, lc, to, MSG_Tracing(trace));
    to->number = number;
    if (MSG_Tracing(trace)) Com_Printf(" (%i bits)\n", msg->bitPos - startBit);
}

// ---- player states ----

enum { STAT_WIDE = 4, STAT_WIDE_BITS = 19 };

struct psArray_s {
    // In bytes, like a row's offset; element i lies at offset + 4 * i.
    int offset;  // of element 0
    int bits;    // width of every element (stats[4] is wider)
    const char *traceName;
};

// Wire order of the arrays.
static const psArray_s psArrays[] = {
    {offsetof(playerState_s, stats), 16, "PS_STATS"},
    {offsetof(playerState_s, persistant), 16, "PS_PERSISTANT"},
    {offsetof(playerState_s, ammo), 16, "PS_AMMO"},
    {offsetof(playerState_s, powerups), 32, "PS_POWERUPS"},
};

// The array is recognised by its offset, so element 4 of persistant, ammo and powerups keeps that
// array's normal width. Writer and reader both ask here, which keeps their widths the same.
static inline int MSG_ArrayElementBits(const psArray_s &a, int i) {
    return (a.offset == static_cast<int>(offsetof(playerState_s, stats)) && i == STAT_WIDE) ? STAT_WIDE_BITS
                                                                                          : a.bits;
}

// The vehicle table for a vehicle's own state, else the pilot table while
// the player pilots one, else the plain table.
static void MSG_ChooseTable(bool isVehicle, bool pilot, const deltaField_s **table, int *num) {
    // isVehicle is tested first, so it wins over pilot. The writer and the reader share this
    // choice; with different tables the same bits would be stored into the wrong fields.
    if (isVehicle) {
        *table = vehPlayerStateFields;
        *num = numVehPlayerStateFields;
    } else if (pilot) {
        *table = pilotPlayerStateFields;
        *num = numPilotPlayerStateFields;
    } else {
        *table = playerStateFields;
        *num = numPlayerStateFields;
    }
}

// What a player-state delta sends: the table and its changed rows, and for
// each array the mask of its changed elements.
struct playerDelta_s {
    bool sendPilot;  // the pilot flag goes first (not for a vehicle's own state)
    // Worked out for a vehicle's own state too, but then neither sent nor used for the choice of
    // table.
    bool pilot;
    const deltaField_s *table;
    // 1-based index of the last changed row, 0 when no row changed.
    int lc;
    changedRows_s changed;
    // Bit i of a mask stands for element i of that array.
    int masks[4];  // of psArrays
};

// Bits w .. w + 15 of a changed-word set.
static inline int MSG_Changed16(const changedWords_s &words, int w) {
    const int k = w >> 5, r = w & 31;
    uint32_t v = words.bits[k] >> r;
    // Once shifted down by r, the first mask word still supplies 32 - r bits, which is enough up
    // to r = 16. For w = 60, r is 28: four bits come from bits[1] and the other twelve from
    // bits[2], shifted up by 4. The test also keeps the next mask word from being read when it
    // isn't needed.
    if (r > 16) v |= words.bits[k + 1] << (32 - r);
    return static_cast<int>(v & 0xFFFFu);
}

// Order on the wire: the pilot flag if any, the row count, the rows, one flag for "some array
// changed", then for each array a flag, a mask and its elements. Unlike an entity, an unchanged
// player still sends something: the flag, a count of 0 and the final 0 bit.
template <class Sink>
static void MSG_WritePlayerBits(Sink *out, const playerDelta_s &d, const playerState_s *to) {
    if (d.sendPilot) MSG_Put(out, d.pilot ? 1 : 0, 1);
    MSG_Put(out, d.lc, 8);
    MSG_WriteRows<false>(out, d.table, d.lc, d.changed, to);
    // One bit stands in for four separate "unchanged" flags in the common case that no array
    // changed.
    if (!(d.masks[0] | d.masks[1] | d.masks[2] | d.masks[3])) {
        MSG_Put(out, 0, 1);
        return;
    }
    MSG_Put(out, 1, 1);
    for (int a = 0; a < 4; a++) {
        if (!d.masks[a]) {
            MSG_Put(out, 0, 1);
            continue;
        }
        MSG_Put(out, 1, 1);
        // The mask goes ahead of the values, because the reader needs it to know which elements
        // follow.
        MSG_Put(out, d.masks[a], 16);
        // Lowest element first, the order in which the reader's loop from 0 to 15 expects them.
        // Each pass clears one bit, so unchanged elements cost no work.
        for (uint32_t m = static_cast<uint32_t>(d.masks[a]); m; m &= m - 1) {
            const int i = __builtin_ctz(m);
            MSG_Put(out, MSG_WordAt(to, psArrays[a].offset + 4 * i), MSG_ArrayElementBits(psArrays[a], i));
        }
    }
}

void MSG_WriteDeltaPlayerstate(msg_s *msg, const playerState_s *from, const playerState_s *to,
                               kboolean isVehicle) {
    static const playerState_s zero{};
    if (!from) from = &zero;

    playerDelta_s d;
    int numFields;
    // A vehicle's own state has no such flag, because the reader is told isVehicle by its caller.
    d.sendPilot = !isVehicle;
    // Both a vehicle number and the piloting flag are needed: someone who has just one of them
    // uses the plain table. The new state decides, and the flag bit carries the choice, so the
    // reader does not have to work it out from its base.
    d.pilot = to->m_iVehicleNum && (to->eFlags & EF_PILOTING);
    MSG_ChooseTable(isVehicle, d.pilot, &d.table, &numFields);
    changedWords_s words;
    // The whole record is compared once, and the result serves both the rows and the four arrays.
    // The arrays have no rows, so the map's own numWords would not be sure to cover them.
    MSG_ChangedWords(from, to, sizeof(playerState_s) / 4, &words);
    d.lc = MSG_ChangedRowsOf(MSG_RowMapOf(d.table), words, &d.changed);
    // Byte offset to word index; the 16 elements of an array are 16 neighbouring words, so their
    // bits can be cut out in one piece.
    for (int a = 0; a < 4; a++) d.masks[a] = MSG_Changed16(words, psArrays[a].offset / 4);

    // coded apart and appended in one piece; near the end of the message the
    // writes themselves, so it overflows exactly where it would
    msgCoded_s coded;
    MSG_CodedReset(&coded);
    MSG_WritePlayerBits(&coded.w, d, to);
    const int nbits = MSG_CodedFinish(&coded);
    if (!coded.w.full && MSG_WriteCoded(msg, coded.data, nbits)) return;
    // Uses the same rows and masks as the coded attempt, so both ways give the same fields in the
    // same order.
    MSG_WritePlayerBits(msg, d, to);
}

void MSG_ReadDeltaPlayerstate(msg_s *msg, const playerState_s *from, playerState_s *to, kboolean isVehicle) {
    static const playerState_s zero{};
    if (!from) from = &zero;
    // Must come before the first read: unchanged fields, and words that the chosen table doesn't
    // send, keep what the base holds.
    if (to != from) memcpy(to, from, sizeof(*to));
    const int trace = MSG_ShowNet();
    const int startBit = msg->bitPos;
    if (MSG_Tracing(trace)) Com_Printf("%3i: playerstate ", msg->readPos);

    const deltaField_s *table;
    int numFields;
    // && stops the read for a vehicle's own state. Taking a bit there would shift everything after
    // it by one.
    const bool pilot = !isVehicle && MSG_ReadBits(msg, 1);
    MSG_ChooseTable(isVehicle, pilot, &table, &numFields);

    const int lc = MSG_ReadBits(msg, 8);
    // The limit depends on the table just chosen: 69 rows for a vehicle, 140 for a pilot, 137
    // otherwise, while the 8 bits can say up to 255.
    if (lc > numFields) {
        Com_Error(ERROR_DROP, "invalid playerState field count (got: %i, expecting: %i)", lc, numFields);
    }
    MSG_ReadRows<false>(msg, table, lc, to, MSG_Tracing(trace));

    // 0 means none of the four arrays changed, and no per-array flags follow.
    if (MSG_ReadBits(msg, 1)) {
        for (int a = 0; a < 4; a++) {
            if (!MSG_ReadBits(msg, 1)) continue;
            if (trace == 4) Com_Printf("%s ", psArrays[a].traceName);
            const int mask = MSG_ReadBits(msg, 16);
            for (int i = 0; i < 16; i++) {
                if (mask & (1 << i)) {
                    // The width is asked per element, since element 4 of stats takes 19 bits while
                    // its neighbours take 16.
                    MSG_SetWordAt(to, psArrays[a].offset + 4 * i,
                                  MSG_ReadBits(msg, MSG_ArrayElementBits(psArrays[a], i)));
                }
            }
        }
    }
    if (MSG_Tracing(trace)) Com_Printf(" (%i bits)\n", msg->bitPos - startBit);
}

// ---- user commands ----

static inline bool MSG_UsercmdBodyEqual(const usercmd_s *a, const usercmd_s *b) {
    // cmdTime is left out, because it is sent in each command ahead of this test. A field added to
    // the command must be added here as well, or a change in that field alone would be dropped as
    // "no change".
    return a->angles[0] == b->angles[0] && a->angles[1] == b->angles[1] && a->angles[2] == b->angles[2] &&
           a->buttons == b->buttons && a->weapon == b->weapon && a->powerSelect == b->powerSelect &&
           a->itemSelect == b->itemSelect && a->genericCommand == b->genericCommand &&
           a->moveForward == b->moveForward && a->moveRight == b->moveRight && a->moveUp == b->moveUp;
}

void MSG_WriteDeltaUsercmdKey(msg_s *msg, int key, const usercmd_s *from, const usercmd_s *to) {
    // The short time form only for a step forward below 256 ms: a step back
    // in 8 bits would be read as a step forward.
    const int64_t step = static_cast<int64_t>(to->cmdTime) - from->cmdTime;
    // From 1000 to 1050 the step is 50 and goes as 1 and 8 bits. From 1000 to 990 it is -10, so
    // the full time 990 follows a 0. The 64-bit difference keeps times far apart from overflowing.
    if (step >= 0 && step < 256) {
        MSG_WriteBits(msg, 1, 1);
        MSG_WriteBits(msg, static_cast<int>(step), 8);
    } else {
        MSG_WriteBits(msg, 0, 1);
        MSG_WriteBits(msg, to->cmdTime, 32);
    }
    if (MSG_UsercmdBodyEqual(from, to)) {
        MSG_WriteBits(msg, 0, 1);
        return;
    }
    // The key depends on the new time, so the same input under the same key looks different from
    // one command to the next. That is why the time is sent first and without the key: the reader
    // needs it to form the same key.
    key ^= to->cmdTime;
    MSG_WriteBits(msg, 1, 1);
    // Order and widths of these eleven fields must match MSG_ReadUsercmdWith, as the stream
    // carries no names or sizes. A change here also affects MSG_USERCMD_MAX_BITS.
    MSG_WriteDeltaKey(msg, key, from->angles[0], to->angles[0], 16);
    MSG_WriteDeltaKey(msg, key, from->angles[1], to->angles[1], 16);
    MSG_WriteDeltaKey(msg, key, from->angles[2], to->angles[2], 16);
    MSG_WriteDeltaKey(msg, key, from->moveForward, to->moveForward, 8);
    MSG_WriteDeltaKey(msg, key, from->moveRight, to->moveRight, 8);
    MSG_WriteDeltaKey(msg, key, from->moveUp, to->moveUp, 8);
    MSG_WriteDeltaKey(msg, key, from->buttons, to->buttons, 16);
    MSG_WriteDeltaKey(msg, key, from->weapon, to->weapon, 8);
    MSG_WriteDeltaKey(msg, key, from->powerSelect, to->powerSelect, 8);
    MSG_WriteDeltaKey(msg, key, from->itemSelect, to->itemSelect, 8);
    MSG_WriteDeltaKey(msg, key, from->genericCommand, to->genericCommand, 8);
}

// -128 has no positive mirror; moves keep to -127..127.
static inline int8_t MSG_ClampMove(int v) {
    // The reader returns an 8-bit field as 0 to 255, and this cast restores its sign: 255 becomes
    // -1, and 128 becomes -128, which is then raised to -127.
    int8_t m = static_cast<int8_t>(v);
    return m == -128 ? -127 : m;
}

// The two ways of reading a user command's bits: through the message (every
// read checked against the buffer's end) or through a cursor once the whole
// command is known to lie inside the buffer. Same bits, same values; a flag
// is a read of one bit.
struct MSG_MessageBits {
    // Keeps no position of its own; each read moves the message itself, so nothing has to be
    // stored back afterwards.
    msg_s *msg;
    uint32_t Read(int bits) { return static_cast<uint32_t>(MSG_ReadBits(msg, bits)); }
    bool Flag() { return MSG_ReadBits(msg, 1) != 0; }
};
// The cursor keeps the window at its position, so a run of flags takes one
// load: a window holds 25 bits or more, and a command reads at most 12 flags
// in a row (the change flag and every field's) between two values.
struct MSG_CursorBits {
    msgCursor_s cursor;
    // Must match cursor.pos: Flag moves both by one bit, and Read loads the window again after
    // moving the position.
    uint32_t ahead;  // the stream from cursor.pos on, first bit lowest
    explicit MSG_CursorBits(msgCursor_s at) : cursor(at), ahead(MSG_CursorWindow(at.data, at.pos)) {}
    uint32_t Read(int bits) {
        // Reads at the cursor's position, not from the window, so flags taken before it count just
        // through cursor.pos.
        const uint32_t value = MSG_CursorRead(&cursor, bits);
        ahead = MSG_CursorWindow(cursor.data, cursor.pos);
        return value;
    }
    bool Flag() {
        // One-bit fields are raw in the stream, so the lowest bit of the window is the flag and no
        // decoding is needed.
        const bool set = ahead & 1;
        ahead >>= 1;
        cursor.pos++;
        return set;
    }
};

// The longest user command in stream bits: the time flag and a full time,
// the change flag, and every field flagged and sent (four 16-bit fields,
// seven 8-bit ones), each byte a longest code.
enum {
    // This sums to 13 flag bits and 19 bytes (4 of time, 8 in the 16-bit fields, 7 in the others),
    // so 13 + 19 * HUFF_FIXED_MAX_BITS. It must not be smaller than a real command, because the
    // cursor reads without checking for the end.
    MSG_USERCMD_MAX_BITS = 1 + 4 * HUFF_FIXED_MAX_BITS + 1 + 4 * (1 + 2 * HUFF_FIXED_MAX_BITS) +
                           7 * (1 + HUFF_FIXED_MAX_BITS),
};

// A changed value is freed of the key by XOR, with the key cut to the field's width so that no
// higher bits appear: 0x3F read under a key ending in 0x5A gives 0x65. An unchanged field returns
// the old value, which has no key on it.
template <typename Bits>
static inline int MSG_ReadDeltaKeyWith(Bits &in, int key, int oldV, int bits) {
    if (in.Flag()) return static_cast<int>(in.Read(bits)) ^ (key & MSG_BitMask(bits));
    return oldV;
}

// One body for both sources, so the checked and the fast way can't drift apart in order or widths.
// `to` may be `from`: each old field is read before its place is overwritten.
template <typename Bits>
static inline void MSG_ReadUsercmdWith(Bits &in, int key, const usercmd_s *from, usercmd_s *to) {
    if (in.Flag()) {
        // The sum is made unsigned so that it wraps near the end of the range; signed overflow
        // would be undefined.
        to->cmdTime = static_cast<int32_t>(static_cast<uint32_t>(from->cmdTime) + in.Read(8));
    } else {
        to->cmdTime = static_cast<int32_t>(in.Read(32));
    }
    if (!in.Flag()) {
        // The copy of the base below would overwrite the new time with the old one, so it is held
        // aside and put back.
        const int32_t cmdTime = to->cmdTime;
        if (to != from) memcpy(to, from, sizeof(*to));
        to->cmdTime = cmdTime;
        return;
    }
    // The same mix as in the writer, with the time just decoded. A short step is added to the
    // base's time, so a base with another time gives a wrong key and garbled fields.
    key ^= to->cmdTime;
    to->angles[0] = MSG_ReadDeltaKeyWith(in, key, from->angles[0], 16);
    to->angles[1] = MSG_ReadDeltaKeyWith(in, key, from->angles[1], 16);
    to->angles[2] = MSG_ReadDeltaKeyWith(in, key, from->angles[2], 16);
    // The clamp is applied to an unchanged value too, so a -128 held by the base doesn't survive
    // either.
    to->moveForward = MSG_ClampMove(MSG_ReadDeltaKeyWith(in, key, from->moveForward, 8));
    to->moveRight = MSG_ClampMove(MSG_ReadDeltaKeyWith(in, key, from->moveRight, 8));
    to->moveUp = MSG_ClampMove(MSG_ReadDeltaKeyWith(in, key, from->moveUp, 8));
    to->buttons = MSG_ReadDeltaKeyWith(in, key, from->buttons, 16);
    to->weapon = static_cast<uint8_t>(MSG_ReadDeltaKeyWith(in, key, from->weapon, 8));
    to->powerSelect = static_cast<uint8_t>(MSG_ReadDeltaKeyWith(in, key, from->powerSelect, 8));
    to->itemSelect = static_cast<uint8_t>(MSG_ReadDeltaKeyWith(in, key, from->itemSelect, 8));
    to->genericCommand = static_cast<uint8_t>(MSG_ReadDeltaKeyWith(in, key, from->genericCommand, 8));
}

void MSG_ReadDeltaUsercmdKey(msg_s *msg, int key, const usercmd_s *from, usercmd_s *to) {
    const int pos = msg->bitPos;
    // The fast way is taken when even the longest possible command would end inside the buffer;
    // the actual length is not known yet. Near the end, or in raw mode, which the cursor does not
    // handle, each read goes through the message.
    if (!msg->rawMode && pos >= 0 && (pos >> 3) + MSG_CursorSpanBytes(MSG_USERCMD_MAX_BITS) <= msg->maxsize) {
        MSG_CursorBits in{msgCursor_s{msg->data, pos}};
        MSG_ReadUsercmdWith(in, key, from, to);
        // The cursor moved its own copy of the position, so the message has to be told where the
        // command ended, or the next read would start at this command again.
        msg->bitPos = in.cursor.pos;
        // readPos follows bitPos as the byte holding the next bit, plus one: bit position 41 gives
        // 6.
        msg->readPos = (in.cursor.pos >> 3) + 1;
        return;
    }
    MSG_MessageBits in{msg};
    MSG_ReadUsercmdWith(in, key, from, to);
}
