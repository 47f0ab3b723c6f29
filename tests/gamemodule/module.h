// The test game module's own parts: the engine calls it makes (through the
// bound table or the numbered system calls, whichever the variant has), its
// records and level state, and the console commands of each area.
//
// One thread, the server's. Everything lives in namespace zumpgame and is
// hidden (-fvisibility=hidden); only the entry points are exported.
#pragma once

#include "botlib/bot_records.h"
#include "server/g_public.h"
#include "tests/gamemodule/gamemodule_protocol.h"

#include <cstddef>
#include <span>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace zumpgame {

// ---- the engine (engine_bound.cpp or engine_legacy.cpp) ----
// One text to the server's console, as given.
void PrintText(const char *text);
void Error(const char *text);
int Argc();
void Argv(int n, char *buf, int size);
void CvarRegister(vmCvar_s *v, const char *name, const char *def, uint32_t flags);
void CvarUpdate(vmCvar_s *v);
void CvarSet(const char *name, const char *value);
void LocateGameData(sharedEntity_s *g, int n, int size, playerState_s *c, int csize);
void DropClient(int n, const char *reason);
void SendServerCommand(int n, const char *text);
void SetConfigstring(int n, const char *s);
void GetConfigstring(int n, char *buf, int size);
void GetUserinfo(int n, char *buf, int size);
void GetServerinfo(char *buf, int size);
void SetServerCull(float d);
void SetBrushModel(sharedEntity_s *e, const char *name);
void Trace(trace_s *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
           int pass, int mask, int flags = 0);
int PointContents(const vec3_t p, int pass);
kboolean InPVS(const vec3_t a, const vec3_t b);
kboolean InPVSIgnorePortals(const vec3_t a, const vec3_t b);
void AdjustAreaPortalState(sharedEntity_s *e, kboolean open);
void LinkEntity(sharedEntity_s *e);
void UnlinkEntity(sharedEntity_s *e);
int EntitiesInBox(const vec3_t mins, const vec3_t maxs, int *list, int max);
kboolean EntityContact(const vec3_t mins, const vec3_t maxs, const sharedEntity_s *e);
void GetUsercmd(int n, usercmd_s *cmd);
kboolean GetEntityToken(char *buf, int size);
void SiegePersSet(siegePers_s *p);
void SiegePersGet(siegePers_s *p);
void PrecisionTimerStart(void **t);
int PrecisionTimerEnd(void *t);
void RegisterSharedMemory(char *m);
void SetActiveSubBSP(int n);
int RegisterSkin(const char *name);
int PcLoadSource(const char *name);
int PcFreeSource(int h);
int PcReadToken(int h, pc_token_s *t);
int PcSourceFileAndLine(int h, char *name, int *line);
int M2Init(void **h, const char *file);
int M2AddBolt(void *h, int model, const char *name);
kboolean M2BoltMatrix(void *h, int model, int bolt, mdxaBone_s *m, const vec3_t angles, const vec3_t origin,
                      vec3_t scale);
kboolean M2Remove(void **h, int model);
void M2Clean(void **h);
kboolean M2SetAnim(void *h, const char *bone, int start, int end, int flags, float speed, int time, float setFrame);
kboolean M2GetAnim(void *h, const char *bone, int time, float *frame, int *start, int *end, int *flags,
                   float *speed);
kboolean M2SurfaceOnOff(void *h, const char *name, int flags);
kboolean M2SetSkin(void *h, int skin);
void M2SetRagDoll(void *h, sharedRagDollParams_s *p);
void M2AnimateRag(void *h, int time, sharedRagDollUpdateParams_s *p);
kboolean M2SetBoneIKState(void *h, int time, const char *bone, int state, sharedSetBoneIKStateParams_s *p);
kboolean M2IKMove(void *h, int time, sharedIKMoveParams_s *p);
int NavAddRawPoint(vec3_t p, int flags, int radius);
void NavCalculatePaths(kboolean skip);
void NavHardConnect(int a, int b);
kboolean NavSave(const char *map, int checksum);
kboolean NavLoad(const char *map, int checksum);
int NavGetBestNode(int a, int b, int reject);
int NavGetPathCost(int a, int b);
int NavGetNumNodes();
// The bound variant's table; the bot library and scripting areas call it
// directly (they are bound-only).
extern gameimport_s *gi;

// ---- the game's records (game_main.cpp) ----
// Larger than the engine's record so that the engine must honour the stride.
struct gentity_s {
    sharedEntity_s shared;
    int inuse;
    int isMover;
    char classname[64];
    char model[64];
    char targetname[64];
    int gamePadding[16];
};
static_assert(sizeof(gentity_s) > sizeof(sharedEntity_s), "the stride must exceed the engine record");

struct gclient_s {
    playerState_s ps;
    int connected;
    int gamePadding[8];
};

extern gentity_s g_entities[MAX_GENTITIES];
extern gclient_s g_clients[MAX_CLIENTS];
extern int numEntities;
extern int levelTime;
extern vec3_t spawnOrigin;
extern int moverNum;
extern char sharedBlock[GAMEMODULE_SHARED_BLOCK_SIZE];
extern vmCvar_s g_zumptest;
extern vmCvar_s g_zumpbots;  // at 1 the module drives the bot library
extern bool botClient[MAX_CLIENTS];  // connected as a bot: its client commands are printed
// Counts the thinks that arrived with a command pointer ("gtest thinkarg"):
// the engine passes none, the module fetches the command itself.
extern int thinksWithCommand, thinks;

// Prints through PrintText, cut at 4095 characters.
void Print(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Copies a text, cut to the destination.
void Copy(char *dest, const char *src, size_t size);
void SetOrigin(gentity_s *ent, const vec3_t origin);
// The entity in slot num, cleared and in use; the located count grows to
// cover it.
gentity_s *Spawn(int num);
// Console arguments as numbers, and from an argument on joined by spaces.
int ArgInt(int n);
float ArgFloat(int n);
void ArgsFrom(int first, char *out, int size);
float Dot(const float *a, const float *b);

// ---- the exports every variant offers (game_main.cpp and the callbacks) ----
void G_InitGame(int time, int randomSeed, int restart);
void G_ShutdownGame(int restart);
char *G_ClientConnect(int clientNum, kboolean firstTime, kboolean isBot);
void G_ClientBegin(int clientNum, kboolean allowTeamReset);
void G_ClientUserinfoChanged(int clientNum);
void G_ClientDisconnect(int clientNum);
void G_ClientCommand(int clientNum);
void G_ClientThink(int clientNum, usercmd_s *);
void G_RunFrame(int time);
kboolean G_ConsoleCommand(void);
int G_BotAIStartFrame(int time);
void G_NotetrackCallback(int entityNum, const char *note);
int G_SpawnRMGEntity(void);
// Scripting callbacks, their arguments in the shared block (script_callbacks.cpp).
int G_PlaySound(void);
int G_Set(void);
void G_Lerp2Pos(void);
void G_Lerp2Origin(void);
void G_Lerp2Angles(void);
int G_GetTag(void);
int G_Lerp2Start(void);
int G_Lerp2End(void);
int G_Use(void);
int G_Kill(void);
int G_Remove(void);
int G_Play(void);
int G_GetFloat(void);
int G_GetVector(void);
int G_GetString(void);
void G_SoundIndex(void);
int G_GetSetIDForString(void);
// Navigation callbacks (navigation.cpp).
int G_NavEnt(int);
int G_ClearPathToPoint(int, vec3_t, vec3_t, vec3_t, int, int);
int G_ClearLOS2(int, const vec3_t);
int G_ClearPathBetweenPoints(vec3_t, vec3_t, vec3_t, vec3_t, int, int);
int G_CheckNodeFailed(int, int);
void G_FindCombatPoints(void);
int G_GetItemIndexByTag(int, int);

// ---- console commands: "gtest <name> ..." ----
// A handler reads its own arguments (argument 1 is its name) and prints its
// result. Each area offers its table; the dispatcher looks through them all.
struct ConsoleCommand {
    const char *name;
    void (*run)();
};
using CommandTable = std::span<const ConsoleCommand>;
// Runs the command of that name in the table; false when it has none.
bool RunCommand(CommandTable table, const char *name);
// Runs the command named by argument arg, or prints "<area>: unknown <name>".
void DispatchCommand(const char *area, CommandTable table, int arg);
extern const CommandTable kServerCommands;    // server_commands.cpp
extern const CommandTable kSkeletalCommands;  // skeletal.cpp
extern const CommandTable kNavCommands;       // navigation.cpp
extern const CommandTable kScriptCommands;    // scripting.cpp (bound) or bound_only.cpp
extern const CommandTable kBotCommands;       // bots.cpp (bound) or bound_only.cpp

// ---- per-frame work of the areas ----
// The point movers of "gtest movers N" (server_commands.cpp).
void ResetPointMovers();
void MovePointMovers();
// Scripted entities and motion files, each frame and at shutdown.
void ScriptFrame();
void ScriptShutdown();
// The bot library: whether "g_zumpbots" asks for it, its set-up and map load
// at InitGame, a frame at every bot frame, its shutdown.
bool BotsEnabled();
void BotStart();
void BotFrame(int time);
void BotStop();

// ---- bot physics (bot_physics.cpp) ----
// Bot clients move with real physics at the bot library's movement defaults,
// so that what its movement prediction accepts can be travelled here; human
// players keep the simple moves of G_ClientThink.
struct BotBody {
    int onGround;
    int crouched;
    int moveState;  // the library's move state, 0 none
    int hasGoal;
    bot_goal_s goal;
    int lastFrame;  // level time of the last bot frame
};
extern BotBody botBodies[MAX_CLIENTS];
// The bot's box: these mins, a top of kBotTop standing.
inline constexpr vec3_t kBotMins = {-15, -15, -24};
inline constexpr float kBotTop = 32;
// A bot's command: its milliseconds of physics, the view from its angles.
void BotThink(int clientNum, const usercmd_s &cmd);

}  // namespace zumpgame
