// Records the bot library shares with the game module, which
// server/g_public.h only declares. The game module is built separately, so
// each layout is pinned: ints and floats only, the same on every target.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/k_shared.h"

// The library's view of one entity, copied out by AAS_EntityInfo.
struct aas_entityinfo_s {
    int32_t valid;         // 1 when updated during the current frame
    int32_t type;
    int32_t flags;
    float ltime;           // library time of the last update
    float update_time;     // time between the last two updates
    int32_t number;
    vec3_t origin;
    vec3_t angles;         // kept for box and inline-model entities only
    vec3_t old_origin;
    vec3_t lastvisorigin;  // the origin before the last update
    vec3_t mins;
    vec3_t maxs;
    int32_t groundent;
    int32_t solid;
    int32_t modelindex;
    int32_t modelindex2;
    int32_t frame;
    int32_t event;
    int32_t eventParm;
    int32_t powerups;
    int32_t weapon;
    int32_t legsAnim;
    int32_t torsoAnim;
};
static_assert(sizeof(aas_entityinfo_s) == 140 && offsetof(aas_entityinfo_s, origin) == 24 &&
                  offsetof(aas_entityinfo_s, groundent) == 96 && offsetof(aas_entityinfo_s, torsoAnim) == 136,
              "aas_entityinfo_s is copied to the game module");

// bot_entitystate_s solid values.
#define SOLID_BBOX 2  // an entity whose box is its mins and maxs
#define SOLID_BSP 3   // an inline model whose bounds come from the model

// The state of one entity as the game module hands it in each frame.
struct bot_entitystate_s {
    int32_t type;
    int32_t flags;
    vec3_t origin;
    vec3_t angles;
    vec3_t old_origin;
    vec3_t mins;
    vec3_t maxs;
    int32_t groundent;
    int32_t solid;  // SOLID_BBOX or SOLID_BSP
    int32_t modelindex;
    int32_t modelindex2;
    int32_t frame;
    int32_t event;
    int32_t eventParm;
    int32_t powerups;
    int32_t weapon;
    int32_t legsAnim;
    int32_t torsoAnim;
};
static_assert(sizeof(bot_entitystate_s) == 112 && offsetof(bot_entitystate_s, origin) == 8 &&
                  offsetof(bot_entitystate_s, groundent) == 68 && offsetof(bot_entitystate_s, torsoAnim) == 108,
              "bot_entitystate_s is read from the game module");

// A precompiler token as the game module reads it through a source handle.
struct pc_token_s {
    int32_t type;      // token type (string 1, literal 2, number 3, name 4, punctuation 5)
    int32_t subtype;   // number kind bits, punctuation number, or text length before quote removal
    int32_t intValue;  // the integer value's 32 bits taken as signed
    float floatValue;  // the float value rounded to single precision
    char text[1024];   // terminated; a string token without its double quotes
};
static_assert(sizeof(pc_token_s) == 1040 && offsetof(pc_token_s, intValue) == 8 &&
                  offsetof(pc_token_s, floatValue) == 12 && offsetof(pc_token_s, text) == 16,
              "pc_token_s is filled for the game module");

// A box trace through the area tree (part of the movement prediction record
// handed to the game module).
struct aas_trace_s {
    int32_t startsolid;  // 1 when the box could not be at the start
    float fraction;      // part of the way travelled, 0 to 1
    vec3_t endpos;
    int32_t ent;       // entity that stopped the trace, 0 none
    int32_t lastarea;  // last area passed through or entered
    int32_t area;      // area that stopped the trace, 0 solid or nothing
    int32_t planenum;  // the stopping plane, facing the trace start
};
static_assert(sizeof(aas_trace_s) == 36 && offsetof(aas_trace_s, planenum) == 32,
              "aas_trace_s is part of a record the game module reads");

// One area as the game module sees it.
struct aas_areainfo_s {
    int32_t contents;      // AREACONTENTS_*
    int32_t flags;         // AREA_*
    int32_t presencetype;  // PRESENCE_* bits
    int32_t cluster;       // negative for a portal area
    vec3_t mins;
    vec3_t maxs;
    vec3_t center;
};
static_assert(sizeof(aas_areainfo_s) == 52 && offsetof(aas_areainfo_s, mins) == 16 &&
                  offsetof(aas_areainfo_s, center) == 40,
              "aas_areainfo_s is copied to the game module");

// The result of a movement prediction, copied to the game module.
struct aas_clientmove_s {
    vec3_t endpos;        // where the prediction stopped
    int32_t endarea;      // the area there
    vec3_t velocity;      // units per second
    aas_trace_s trace;    // the last movement trace
    int32_t presencetype;
    int32_t stopevent;    // the MOVESTOP_* bit that ended it, 0 at the frame limit
    int32_t endcontents;  // engine contents for the liquid stops
    float time;           // frames x frame time
    int32_t frames;
};
static_assert(sizeof(aas_clientmove_s) == 84 && offsetof(aas_clientmove_s, trace) == 28 &&
                  offsetof(aas_clientmove_s, frames) == 80,
              "aas_clientmove_s is copied to the game module");

// The inventory the game module hands to the weight evaluations (weapon
// choice, item goals) is an array of this many ints; the library never reads
// past it (a weight file's switch on an index outside it reads 0).
#define BOT_INVENTORY_SIZE 256

// One bot client's input for a frame, copied out by EA_GetInput.
struct bot_input_s {
    float thinktime;
    vec3_t dir;         // movement direction
    float speed;        // -400 .. 400
    vec3_t viewangles;  // pitch, yaw, roll in degrees
    int32_t actionflags;  // ACTION_*
    int32_t weapon;
};
static_assert(sizeof(bot_input_s) == 40 && offsetof(bot_input_s, speed) == 16 &&
                  offsetof(bot_input_s, actionflags) == 32 && offsetof(bot_input_s, weapon) == 36,
              "bot_input_s is copied to the game module");

#define ACTION_ATTACK 0x00000001
#define ACTION_USE 0x00000002
#define ACTION_RESPAWN 0x00000008
#define ACTION_JUMP 0x00000010
#define ACTION_MOVEUP 0x00000020
#define ACTION_CROUCH 0x00000080
#define ACTION_MOVEDOWN 0x00000100
#define ACTION_MOVEFORWARD 0x00000200
#define ACTION_MOVEBACK 0x00000800
#define ACTION_MOVELEFT 0x00001000
#define ACTION_MOVERIGHT 0x00002000
#define ACTION_DELAYEDJUMP 0x00008000
#define ACTION_TALK 0x00010000
#define ACTION_GESTURE 0x00020000
#define ACTION_WALK 0x00080000
#define ACTION_FORCEPOWER 0x00100000
#define ACTION_ALT_ATTACK 0x00200000
#define ACTION_JUMPEDLASTFRAME 0x00800000

#define MAX_WEAPONINFO_STRING 80

// The projectile of a weapon.
struct projectileinfo_s {
    char name[MAX_WEAPONINFO_STRING];
    char model[MAX_WEAPONINFO_STRING];
    int32_t flags;
    float gravity;
    int32_t damage;
    float radius;
    int32_t visdamage;
    int32_t damagetype;
    int32_t healthinc;
    float push;
    float detonation;
    float bounce;
    float bouncefric;
    float bouncestop;
};
static_assert(sizeof(projectileinfo_s) == 208 && offsetof(projectileinfo_s, flags) == 160 &&
                  offsetof(projectileinfo_s, bouncestop) == 204,
              "projectileinfo_s is copied to the game module inside weaponinfo_s");

// One weapon, copied whole to the game module by BotGetWeaponInfo.
struct weaponinfo_s {
    int32_t valid;   // 1 when the slot was defined
    int32_t number;  // the slot it is stored in
    char name[MAX_WEAPONINFO_STRING];
    char model[MAX_WEAPONINFO_STRING];
    int32_t level;
    int32_t weaponindex;
    int32_t flags;
    char projectile[MAX_WEAPONINFO_STRING];
    int32_t numprojectiles;
    float hspread;
    float vspread;
    float speed;
    float acceleration;
    vec3_t recoil;
    vec3_t offset;
    vec3_t angleoffset;
    float extrazvelocity;
    int32_t ammoamount;
    int32_t ammoindex;
    float activate;
    float reload;
    float spinup;
    float spindown;
    projectileinfo_s projdefs;
};
static_assert(sizeof(weaponinfo_s) == 552 && offsetof(weaponinfo_s, level) == 168 &&
                  offsetof(weaponinfo_s, projectile) == 180 && offsetof(weaponinfo_s, recoil) == 280 &&
                  offsetof(weaponinfo_s, spindown) == 340 && offsetof(weaponinfo_s, projdefs) == 344,
              "weaponinfo_s is copied to the game module");

// ROUTESTOP_* bits: the events a route prediction may stop on, and the one
// that ended it.
#define ROUTESTOP_NOROUTE 0x1
#define ROUTESTOP_USETRAVELTYPE 0x2
#define ROUTESTOP_ENTERCONTENTS 0x4
#define ROUTESTOP_ENTERAREA 0x8

// The end of a route prediction, filled for the game module.
struct aas_predictroute_s {
    vec3_t endpos;          // where the prediction ended
    int32_t endarea;        // area where it ended
    int32_t stopevent;      // ROUTESTOP_* that ended it, 0 none
    int32_t endcontents;    // AREACONTENTS_* of the end area
    int32_t endtravelflags; // travel flag of the last reachability, or the contents flags that stopped it
    int32_t numareas;       // not written by the prediction
    int32_t time;           // predicted travel time
};
static_assert(sizeof(aas_predictroute_s) == 36 && offsetof(aas_predictroute_s, endarea) == 12 &&
                  offsetof(aas_predictroute_s, time) == 32,
              "aas_predictroute_s is filled for the game module");

// Kinds of candidate areas for alternative route goals (bits).
#define ALTROUTEGOAL_ALL 1
#define ALTROUTEGOAL_CLUSTERPORTALS 2
#define ALTROUTEGOAL_VIEWPORTALS 4

// One alternative route goal, filled for the game module; times in the
// routing's travel-time unit.
struct aas_altroutegoal_s {
    vec3_t origin;             // centre of the goal area
    int32_t areanum;           // the goal area
    uint16_t starttraveltime;  // from the start to this area
    uint16_t goaltraveltime;   // from this area to the goal
    uint16_t extratraveltime;  // start + goal time - the direct time, wrapping at 65536
    uint16_t pad;
};
static_assert(sizeof(aas_altroutegoal_s) == 24 && offsetof(aas_altroutegoal_s, areanum) == 12 &&
                  offsetof(aas_altroutegoal_s, starttraveltime) == 16 &&
                  offsetof(aas_altroutegoal_s, goaltraveltime) == 18 &&
                  offsetof(aas_altroutegoal_s, extratraveltime) == 20,
              "aas_altroutegoal_s is filled for the game module");

// The game module's buffer handed to BotReplaceSynonyms comes without a
// size; synonym replacement never grows it past this many bytes (255
// characters and a terminator).
#define BOT_CHAT_TEXT_CAPACITY 256

// One queued console line as BotNextConsoleMessage copies it out; the
// links at the end are the library's and are left untouched in the copy.
// The record ends in two pointers, so server and game module must be built
// for the same pointer size.
struct bot_consolemessage_s {
    int32_t handle;  // 1..8192
    float time;      // library time when it was queued
    int32_t type;    // the caller's message type
    char message[256];
    bot_consolemessage_s *prev, *next;
};
static_assert(offsetof(bot_consolemessage_s, message) == 12 &&
                  offsetof(bot_consolemessage_s, prev) == 268 + (sizeof(void *) == 8 ? 4 : 0) &&
                  sizeof(bot_consolemessage_s) == (sizeof(void *) == 8 ? 288 : 276),
              "bot_consolemessage_s is filled for the game module");

struct bot_matchvariable_s {
    int8_t offset;  // where the text starts in string; negative: unset
    int32_t length;
};

// The result of matching a line against the match templates.
struct bot_match_s {
    char string[256];  // the matched text, at most 255 characters
    int32_t type;
    int32_t subtype;
    bot_matchvariable_s variables[8];
};
static_assert(sizeof(bot_matchvariable_s) == 8 && sizeof(bot_match_s) == 328 &&
                  offsetof(bot_match_s, type) == 256 && offsetof(bot_match_s, variables) == 264,
              "bot_match_s is filled for the game module");

// GOALFLAG_* bits of bot_goal_s.
#define GOALFLAG_ITEM 1     // a level item
#define GOALFLAG_ROAM 2     // a roam spot ("item_botroam")
#define GOALFLAG_DROPPED 4  // an item dropped during play

// A goal as the game module and the library exchange it: item choice, goal
// queries and the goal stack fill it, movement takes it as its destination.
struct bot_goal_s {
    vec3_t origin;    // point to reach
    int32_t areanum;  // area of that point (with reachabilities)
    vec3_t mins;      // goal box, relative to origin
    vec3_t maxs;
    int32_t entitynum;
    int32_t number;
    int32_t flags;  // GOALFLAG_*
    int32_t iteminfo;
};
static_assert(sizeof(bot_goal_s) == 56 && offsetof(bot_goal_s, areanum) == 12 &&
                  offsetof(bot_goal_s, entitynum) == 40 && offsetof(bot_goal_s, iteminfo) == 52,
              "bot_goal_s is shared with the game module");

// MOVEFLAG_*: the move state's flags; the game module reports the ones
// BotInitMoveState takes over.
#define MOVEFLAG_BARRIERJUMP 0x1
#define MOVEFLAG_ONGROUND 0x2
#define MOVEFLAG_SWIMMING 0x4
#define MOVEFLAG_AGAINSTLADDER 0x8
#define MOVEFLAG_WATERJUMP 0x10
#define MOVEFLAG_TELEPORTED 0x20
#define MOVEFLAG_GRAPPLEPULL 0x40
#define MOVEFLAG_GRAPPLEACTIVE 0x80
#define MOVEFLAG_GRAPPLEDONE 0x100
#define MOVEFLAG_WALK 0x200

// The game module's per-frame input to a move state.
struct bot_initmove_s {
    vec3_t origin;
    vec3_t velocity;
    vec3_t viewoffset;  // eye offset from the origin
    int32_t entitynum;
    int32_t client;
    float frameseconds;
    int32_t presencetype;  // PRESENCE_NORMAL or PRESENCE_CROUCH
    vec3_t viewangles;
    int32_t moveflags;  // MOVEFLAG_ONGROUND, _TELEPORTED, _WATERJUMP, _WALK, _GRAPPLEPULL are read
};
static_assert(sizeof(bot_initmove_s) == 68 && offsetof(bot_initmove_s, entitynum) == 36 &&
                  offsetof(bot_initmove_s, viewangles) == 52 && offsetof(bot_initmove_s, moveflags) == 64,
              "bot_initmove_s is read from the game module");

// MOVERESULT_*: flags of a move result.
#define MOVERESULT_VIEW_FROM_MOVE 0x1
#define MOVERESULT_VIEW_FROM_SWIM 0x2
#define MOVERESULT_WAITING 0x4
#define MOVERESULT_VIEW_SET 0x8
#define MOVERESULT_WEAPON_SET 0x10
#define MOVERESULT_ON_OBSTACLE 0x20
#define MOVERESULT_ON_FUNCBOB 0x40
#define MOVERESULT_ON_ELEVATOR 0x80
#define MOVERESULT_AVOIDSPOT_BLOCKED 0x100

// MOVERESULTTYPE_*: what a move result's type says.
#define MOVERESULTTYPE_ELEVATOR_RIDE 1
#define MOVERESULTTYPE_FUNCBOB_WAIT 2
#define MOVERESULTTYPE_IN_SOLID 8

// The result of one movement step, shared with the game module.
struct bot_moveresult_s {
    int32_t failure;  // 1 when the bot cannot move towards the goal
    int32_t type;     // MOVERESULTTYPE_* or 0
    int32_t blocked;  // 1 when an entity blocks the way
    int32_t blockingentity;
    int32_t traveltype;  // of the reachability used, team bits included
    int32_t flags;       // MOVERESULT_*
    int32_t weapon;      // with MOVERESULT_WEAPON_SET
    vec3_t movedirection;
    vec3_t wantedviewangles;  // pitch, yaw, roll
};
static_assert(sizeof(bot_moveresult_s) == 52 && offsetof(bot_moveresult_s, weapon) == 24 &&
                  offsetof(bot_moveresult_s, movedirection) == 28 &&
                  offsetof(bot_moveresult_s, wantedviewangles) == 40,
              "bot_moveresult_s is shared with the game module");

// Move kinds of BotMoveInDirection.
#define MOVEDIRFLAG_CROUCH 2
#define MOVEDIRFLAG_JUMP 4

// BotAddAvoidSpot types.
#define AVOIDSPOT_CLEAR 0
#define AVOIDSPOT_ALWAYS 1
