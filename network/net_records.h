// Records that travel as deltas and are shared with the game module: the
// entity state (head of every shared entity), the player state and the user
// command. Their byte layouts are fixed by the module ABI and by the delta
// field tables (msg_delta.cpp pins the offset of every transmitted field).
//
// Every field is one 32-bit word except the byte fields of usercmd_s.
// `unsent_<offset>` words (offset within their record) belong to the game
// module and are not transmitted. Byte order: host (little-endian i386).
#pragma once

#include <cstddef>
#include <cstdint>

// Plain data layouts for the state shared with the game module, with no behaviour of their own.
// trajectory_s sits twice inside entityState_s and forcedata_s once inside playerState_s, so
// resizing an inner record shifts what follows it in the outer one. The unsent_ arrays hold gaps
// open so that the fields behind them keep their offsets. The static_asserts stop the build when a
// size or a checked offset moves, but swapping two neighbours of equal size between checked points
// passes them, so the order of fields needs the same care as their size.
struct trajectory_s {
    int32_t trType;
    int32_t trTime;      // ms
    int32_t trDuration;  // ms
    float trBase[3];
    float trDelta[3];
};
// Nine words: three integers (12 bytes) and two vectors of three floats (24). One word more here
// would move the fields behind pos by 4 bytes and those behind apos by 8.
static_assert(sizeof(trajectory_s) == 36, "trajectory_s is part of the shared entityState_s");

// eFlags bit 31: the entity is never put in a snapshot.
constexpr int32_t EF_NEVER_SENT = (int32_t)0x80000000u;

// 133 words without padding. A field can be neither inserted nor appended: this record is the head
// of a larger shared one, so even growth at the end would move what follows it there.
struct entityState_s {
    int32_t number;
    int32_t eType;
    int32_t eFlags;
    int32_t eFlags2;
    // Occupies bytes 16 to 51; apos follows at 52 to 87, and time starts at 88.
    trajectory_s pos;
    trajectory_s apos;
    int32_t time;
    int32_t time2;
    float origin[3];
    float origin2[3];
    float angles[3];
    float angles2[3];
    int32_t bolt1;
    int32_t bolt2;
    int32_t trickedentindex;
    int32_t trickedentindex2;
    int32_t trickedentindex3;
    int32_t trickedentindex4;
    float speed;
    int32_t fireflag;
    int32_t genericenemyindex;
    int32_t activeForcePass;
    int32_t emplacedOwner;
    int32_t otherEntityNum;
    int32_t otherEntityNum2;
    int32_t groundEntityNum;
    int32_t constantLight;
    int32_t loopSound;
    int32_t loopIsSoundset;
    int32_t soundSetIndex;
    int32_t modelMorrow2;
    int32_t m2radius;
    int32_t modelindex;
    int32_t modelindex2;
    int32_t clientNum;
    int32_t frame;
    int32_t saberInFlight;
    int32_t saberEntityNum;
    int32_t saberMove;
    int32_t forcePowersActive;
    int32_t saberHolstered;
    int32_t isVessiMaster;
    int32_t isPortalEnt;
    int32_t solid;
    int32_t event;
    int32_t eventParm;
    int32_t owner;
    int32_t teamowner;
    int32_t shouldtarget;
    int32_t powerups;
    int32_t weapon;
    int32_t legsAnim;
    int32_t torsoAnim;
    int32_t legsFlip;
    int32_t torsoFlip;
    int32_t forceFrame;
    int32_t generic1;
    int32_t heldByClient;
    int32_t ragAttach;
    int32_t iModelScale;
    int32_t brokenLimbs;
    int32_t boltToPlayer;
    int32_t hasLookTarget;
    int32_t lookTarget;
    // One full word per component, not four bytes packed into one: bytes 352 to 367.
    int32_t customRGBA[4];
    int32_t health;
    int32_t maxhealth;
    int32_t npcSaber1;
    int32_t npcSaber2;
    int32_t csSounds_Std;
    int32_t csSounds_Combat;
    int32_t csSounds_Extra;
    int32_t csSounds_Vessi;
    int32_t surfacesOn;
    int32_t surfacesOff;
    int32_t boneIndex1;
    int32_t boneIndex2;
    int32_t boneIndex3;
    int32_t boneIndex4;
    int32_t boneOrient;
    float boneAngles1[3];
    float boneAngles2[3];
    float boneAngles3[3];
    float boneAngles4[3];
    int32_t NPC_class;
    int32_t m_iVehicleNum;
    int32_t userInt1;
    int32_t userInt2;
    int32_t userInt3;
    float userFloat1;
    float userFloat2;
    float userFloat3;
    float userVec1[3];
    float userVec2[3];
};
// The words of the game's force record that travel; the rest is opaque here.
struct forcedata_s {
    int32_t forcePowerDebounceLevitation;
    // The name gives a byte offset, the bracket a count of words: 4 + 16 * 4 = 68, where
    // forcePowersKnown starts. To name a word inside such a gap, split the array around it so that
    // the total stays the same.
    int32_t unsent_4[16];
    int32_t forcePowersKnown;
    int32_t forcePowersActive;
    int32_t forcePowerSelected;
    int32_t unsent_80[19];
    int32_t forcePower;
    int32_t unsent_160[3];
    int32_t forcePowerLevelLevitation;
    int32_t unsent_176[12];
    int32_t forcePowerLevelSee;
    int32_t unsent_228[22];
    // The only float in this record, at 228 + 22 * 4 = 316. Code that walks the record as integers
    // sees its bit pattern here, not its value.
    float forceJumpZStart;
    int32_t unsent_320[6];
    int32_t forceGripCripple;
    int32_t unsent_348[5];
    int32_t forceWillbendTargetIndex;
    int32_t forceWillbendTargetIndex2;
    int32_t forceWillbendTargetIndex3;
    int32_t forceWillbendTargetIndex4;
    int32_t forceRageRecoveryTime;
    int32_t unsent_388[3];
    int32_t forceSide;
    int32_t unsent_404[8];
    int32_t sentryDeployed;
    int32_t unsent_440[1];
    int32_t saberAnimLevel;
    int32_t saberDrawAnimLevel;
};

// 388 words without padding. Many names recur from entityState_s at other offsets (clientNum is at
// 172 here and at 232 there), so values pass between the two records field by field, not as a
// block copy.
struct playerState_s {
    int32_t commandTime;
    int32_t pm_type;
    int32_t bobCycle;
    int32_t pm_flags;
    int32_t pm_time;
    float origin[3];
    float velocity[3];
    float moveDir[3];
    int32_t weaponTime;
    int32_t weaponChargeTime;
    int32_t weaponChargeSubtractTime;
    int32_t gravity;
    float speed;
    int32_t basespeed;
    // Integers, while viewangles further down are floats; a raw word copy between the two would
    // keep the bits and change the value.
    int32_t delta_angles[3];
    int32_t unsent_92[2];
    int32_t groundEntityNum;
    int32_t legsTimer;
    int32_t legsAnim;
    int32_t torsoTimer;
    int32_t torsoAnim;
    int32_t legsFlip;
    int32_t torsoFlip;
    int32_t movementDir;
    int32_t eFlags;
    int32_t eFlags2;
    int32_t eventSequence;
    int32_t events[2];
    int32_t eventParms[2];
    int32_t externalEvent;
    int32_t externalEventParm;
    int32_t unsent_168[1];
    int32_t clientNum;
    int32_t weapon;
    int32_t weaponstate;
    float viewangles[3];
    int32_t viewheight;
    int32_t damageEvent;
    int32_t damageYaw;
    int32_t damagePitch;
    int32_t damageCount;
    int32_t damageType;
    int32_t unsent_220[6];
    // This array and the next three lie back to back, 64 bytes each, from 244 up to 500. An index
    // of 16 here would reach the bytes of persistant[0], so indices must stay within 0 to 15.
    int32_t stats[16];
    int32_t persistant[16];
    int32_t powerups[16];
    int32_t ammo[16];
    int32_t unsent_500[3];
    int32_t generic1;
    int32_t loopSound;
    int32_t jumppad_ent;
    int32_t unsent_524[5];
    int32_t saberInFlight;
    int32_t saberMove;
    int32_t unsent_552[1];
    int32_t saberBlocked;
    int32_t saberLockTime;
    int32_t saberLockEnemy;
    int32_t saberLockFrame;
    int32_t unsent_572[3];
    int32_t saberLockAdvance;
    int32_t saberEntityNum;
    int32_t unsent_592[3];
    int32_t saberCanThrow;
    int32_t unsent_608[4];
    int32_t rocketLockIndex;
    int32_t unsent_628[1];
    int32_t rocketLockTime;
    int32_t rocketTargetTime;
    int32_t emplacedIndex;
    int32_t unsent_644[1];
    int32_t isVessiMaster;
    int32_t forceRestricted;
    int32_t trueVessi;
    int32_t trueNonVessi;
    int32_t unsent_664[1];
    int32_t genericEnemyIndex;
    int32_t unsent_672[2];
    int32_t activeForcePass;
    int32_t hasDetPackPlanted;
    int32_t unsent_688[20];
    int32_t lumicoreBits;
    int32_t electrifyTime;
    int32_t unsent_776[8];
    forcedata_s fd;
    // fd ends at 808 + 452 = 1260, which gives this gap its name. Gaps inside forcedata_s count
    // from the start of that record instead: its unsent_4 lies at byte 812 of the player state.
    int32_t unsent_1260[3];
    int32_t forceHandExtend;
    int32_t unsent_1276[2];
    int32_t forceDodgeAnim;
    int32_t unsent_1288[8];
    int32_t duelIndex;
    int32_t duelTime;
    int32_t duelInProgress;
    int32_t saberAttackChainCount;
    int32_t saberHolstered;
    int32_t unsent_1340[1];
    int32_t zoomMode;
    int32_t zoomTime;
    int32_t zoomLocked;
    float zoomFov;
    int32_t unsent_1360[1];
    int32_t fallingToDeath;
    int32_t unsent_1368[1];
    int32_t inAirAnim;
    float lastHitLoc[3];
    int32_t heldByClient;
    int32_t ragAttach;
    int32_t iModelScale;
    int32_t brokenLimbs;
    int32_t hasLookTarget;
    int32_t lookTarget;
    int32_t customRGBA[4];
    int32_t standheight;
    int32_t crouchheight;
    int32_t m_iVehicleNum;
    float vehOrientation[3];
    int32_t vehBoarding;
    int32_t vehSurfaces;
    int32_t vehTurnaroundIndex;
    int32_t vehTurnaroundTime;
    int32_t vehWeaponsLinked;
    int32_t hyperSpaceTime;
    float hyperSpaceAngles[3];
    int32_t hackingTime;
    int32_t hackingBaseTime;
    int32_t jetpackFuel;
    int32_t cloakFuel;
    int32_t userInt1;
    int32_t userInt2;
    int32_t userInt3;
    float userFloat1;
    float userFloat2;
    float userFloat3;
    float userVec1[3];
    float userVec2[3];
};

// Shared with the game module (head of sharedEntity_s) and sent as deltas.
static_assert(sizeof(entityState_s) == 532, "entityState_s layout is shared with game modules");
// The total size misses changes that cancel out, such as a word dropped before modelindex and
// another added behind it. This check catches them: exactly 56 words come first.
static_assert(offsetof(entityState_s, modelindex) == 224, "entityState_s layout is shared with game modules");
// Read from the game module's client records and sent as deltas.
static_assert(sizeof(forcedata_s) == 452, "forcedata_s is part of the shared playerState_s");
// Together with the checked size of forcedata_s, this leaves 1552 - 1260 = 292 bytes for the
// fields behind fd.
static_assert(offsetof(playerState_s, fd) == 808, "playerState_s layout is shared with game modules");
// The four array offsets rise in steps of 64 bytes, so resizing one array breaks the check of the
// next; for ammo, the check on fd breaks.
static_assert(offsetof(playerState_s, stats) == 244, "playerState_s layout is shared with game modules");
static_assert(offsetof(playerState_s, persistant) == 308, "playerState_s layout is shared with game modules");
static_assert(offsetof(playerState_s, powerups) == 372, "playerState_s layout is shared with game modules");
static_assert(offsetof(playerState_s, ammo) == 436, "playerState_s layout is shared with game modules");
static_assert(sizeof(playerState_s) == 1552, "playerState_s layout is shared with game modules");

// The arrays in playerState_s use a literal 16, and nothing ties these names to it. Raising one
// here enlarges no array, and a loop bounded by it would then run into the neighbouring fields.
enum {
    MAX_STATS = 16,
    MAX_PERSISTANT = 16,
    MAX_POWERUPS = 16,
    MAX_WEAPONS = 16,  // ammo slots
};

// One user command: read by the game module through its get-usercmd import.
struct usercmd_s {
    int32_t cmdTime;    // ms
    int32_t angles[3];  // 16 bits used
    int32_t buttons;    // 16 bits used
    // From here on the fields are single bytes, four to a word: 20 to 23, then 24 to 27 with the
    // padding.
    uint8_t weapon;
    uint8_t powerSelect;
    uint8_t itemSelect;
    uint8_t genericCommand;
    // The three move fields are signed bytes, -128 to 127. A wider number has to be clamped before
    // it is stored: 200 would become -56.
    int8_t moveForward;
    int8_t moveRight;
    int8_t moveUp;
    // Names the byte that alignment would add anyway to round 27 up to 28, so code that fills the
    // record field by field can set it too.
    uint8_t padding;
};
typedef usercmd_s usercmd_t;
static_assert(sizeof(usercmd_s) == 28, "usercmd_s layout is shared with game modules");
// Exchanging the two groups of bytes would leave the size at 28, so the start of each group is
// checked as well.
static_assert(offsetof(usercmd_s, weapon) == 20 && offsetof(usercmd_s, moveForward) == 24,
              "usercmd_s layout is shared with game modules");

typedef entityState_s entityState_t;
typedef playerState_s playerState_t;
