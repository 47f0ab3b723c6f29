// The test game module: a small but real game built as zumpgamei386.so for
// the server's tests. It registers its entities (with a stride larger than
// the engine's record), player states and a shared block, spawns the map's
// entities from the entity text, gives brush models to those that name one,
// moves players from their user commands and one mover every frame (and the
// point movers a console command asks for), and offers console commands that
// call chosen imports with bad arguments or drive the navigation graph.
//
// Four variants chosen at compile time (tests/gamemodule/CMakeLists.txt):
//   GAMEMODULE_BOUND    GetModuleAPI only (calls the engine through gi)
//   GAMEMODULE_LEGACY   dllEntry and vmMain only (numbered system calls)
//   GAMEMODULE_NULLAPI  GetModuleAPI that returns null (stub_entries.cpp)
//   GAMEMODULE_NOENTRY  no entry at all (stub_entries.cpp)
// The module resolves nothing against the engine: it only uses the tables.
//
// This file holds the level (its records, the spawn from the entity text) and
// the exports; the console commands live by area in the other files.
#include "tests/gamemodule/module.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zumpgame {

gentity_s g_entities[MAX_GENTITIES];
gclient_s g_clients[MAX_CLIENTS];
int numEntities;
int levelTime;
vec3_t spawnOrigin;
int moverNum = -1;
char sharedBlock[GAMEMODULE_SHARED_BLOCK_SIZE];
vmCvar_s g_zumptest;
vmCvar_s g_zumpbots;
bool botClient[MAX_CLIENTS];
int thinksWithCommand, thinks;

namespace {

vmCvar_s g_maxclients;

// Every area's console commands, looked through in turn.
const CommandTable *const kCommandAreas[] = {
    &kServerCommands, &kSkeletalCommands, &kScriptCommands, &kBotCommands, &kNavCommands,
};

void Locate() {
    LocateGameData(&g_entities[0].shared, numEntities, sizeof(gentity_s), &g_clients[0].ps,
                   sizeof(gclient_s));
}

// Info-string look-up of the module's own: "\key\value\key\value".
void InfoValue(const char *info, const char *key, char *out, int size) {
    out[0] = 0;
    const char *p = info;
    while (*p) {
        if (*p == '\\') p++;
        char k[256], v[1024];
        int n = 0;
        while (*p && *p != '\\' && n < (int)sizeof(k) - 1) k[n++] = *p++;
        k[n] = 0;
        if (*p == '\\') p++;
        n = 0;
        while (*p && *p != '\\' && n < (int)sizeof(v) - 1) v[n++] = *p++;
        v[n] = 0;
        if (!strcmp(k, key)) {
            Copy(out, v, size);
            return;
        }
    }
}

void ParseVector(const char *text, vec3_t v) {
    v[0] = v[1] = v[2] = 0;
    sscanf(text, "%f %f %f", &v[0], &v[1], &v[2]);
}

// One "{ key value ... }" block of the entity text; false at the end.
bool SpawnFromText() {
    char token[1024];
    if (!GetEntityToken(token, sizeof(token))) return false;
    if (strcmp(token, "{")) {
        Print("G_Spawn: found %s when expecting {\n", token);
        return false;
    }
    char classname[64] = "", model[64] = "", origin[64] = "", targetname[64] = "";
    for (;;) {
        char key[1024], value[1024];
        if (!GetEntityToken(key, sizeof(key))) return false;
        if (!strcmp(key, "}")) break;
        if (!GetEntityToken(value, sizeof(value))) return false;
        if (!strcmp(key, "classname")) Copy(classname, value, sizeof(classname));
        if (!strcmp(key, "model")) Copy(model, value, sizeof(model));
        if (!strcmp(key, "origin")) Copy(origin, value, sizeof(origin));
        if (!strcmp(key, "targetname")) Copy(targetname, value, sizeof(targetname));
    }
    if (!strcmp(classname, "worldspawn")) return true;
    vec3_t org;
    ParseVector(origin, org);
    if (!strcmp(classname, "info_player_start")) {
        for (int i = 0; i < 3; i++) spawnOrigin[i] = org[i];
        return true;
    }
    int num = numEntities < MAX_CLIENTS ? MAX_CLIENTS : numEntities;
    if (num >= ENTITYNUM_WORLD) return true;
    gentity_s *ent = Spawn(num);
    Copy(ent->classname, classname, sizeof(ent->classname));
    Copy(ent->model, model, sizeof(ent->model));
    Copy(ent->targetname, targetname, sizeof(ent->targetname));
    ent->shared.className = ent->classname;
    if (targetname[0]) ent->shared.targetName = ent->targetname;
    SetOrigin(ent, org);
    if (model[0] == '*' || model[0] == '#') SetBrushModel(&ent->shared, model);
    if (!strcmp(classname, "func_mover") && moverNum < 0) {
        ent->isMover = 1;
        moverNum = num;
    }
    LinkEntity(&ent->shared);
    return true;
}

}  // namespace

void Print(const char *fmt, ...) {
    char text[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    PrintText(text);
}

float Dot(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Copy(char *dest, const char *src, size_t size) {
    size_t n = strlen(src);
    if (n >= size) n = size - 1;
    memcpy(dest, src, n);
    dest[n] = 0;
}

void SetOrigin(gentity_s *ent, const vec3_t origin) {
    for (int i = 0; i < 3; i++) {
        ent->shared.s.pos.trBase[i] = origin[i];
        ent->shared.s.origin[i] = origin[i];
        ent->shared.r.currentOrigin[i] = origin[i];
    }
}

// An entity's skeletal instance is the module's to free, before the entity
// is cleared and when the game shuts down.
static void ReleaseInstance(gentity_s *ent) {
    if (ent->shared.morrow2) M2Clean((void **)&ent->shared.morrow2);
}

gentity_s *Spawn(int num) {
    gentity_s *ent = &g_entities[num];
    ReleaseInstance(ent);
    memset(ent, 0, sizeof(*ent));
    ent->inuse = 1;
    ent->shared.s.number = num;
    ent->shared.r.ownerNum = ENTITYNUM_NONE;
    for (int i = 0; i < 10; i++) ent->shared.taskSlots[i] = -1;
    if (num >= numEntities) {
        numEntities = num + 1;
        Locate();
    }
    return ent;
}

int ArgInt(int n) {
    char buf[64];
    Argv(n, buf, sizeof(buf));
    return atoi(buf);
}

float ArgFloat(int n) {
    char buf[64];
    Argv(n, buf, sizeof(buf));
    return (float)atof(buf);
}

void ArgsFrom(int first, char *out, int size) {
    out[0] = 0;
    for (int i = first; i < Argc(); i++) {
        char arg[1024];
        Argv(i, arg, sizeof(arg));
        // appended as far as it fits (cut silently, like the engine's own)
        int len = (int)strlen(out);
        for (const char *p = i > first ? " " : ""; *p && len + 1 < size; p++) out[len++] = *p;
        for (const char *p = arg; *p && len + 1 < size; p++) out[len++] = *p;
        out[len] = 0;
    }
}

bool RunCommand(CommandTable table, const char *name) {
    for (const ConsoleCommand &command : table) {
        if (!strcmp(command.name, name)) {
            command.run();
            return true;
        }
    }
    return false;
}

void DispatchCommand(const char *area, CommandTable table, int arg) {
    char name[256];
    Argv(arg, name, sizeof(name));
    if (!RunCommand(table, name)) Print("%s: unknown %s\n", area, name);
}

// ---- exports ----
void G_InitGame(int time, int randomSeed, int restart) {
    (void)randomSeed;
    Print("G_InitGame %d %d\n", time, restart);
    levelTime = time;
    memset(g_entities, 0, sizeof(g_entities));
    memset(g_clients, 0, sizeof(g_clients));
    memset(botBodies, 0, sizeof(botBodies));
    moverNum = -1;
    ResetPointMovers();
    spawnOrigin[0] = spawnOrigin[1] = spawnOrigin[2] = 0;
    numEntities = MAX_CLIENTS;
    Locate();
    RegisterSharedMemory(sharedBlock);
    CvarRegister(&g_zumptest, GAMEMODULE_CVAR, GAMEMODULE_CVAR_DEFAULT, CVAR_SERVERINFO);
    CvarRegister(&g_maxclients, "sv_maxclients", "8", 0);
    CvarRegister(&g_zumpbots, GAMEMODULE_BOTS_CVAR, "0", 0);
    SetConfigstring(GAMEMODULE_CONFIGSTRING, GAMEMODULE_CONFIGSTRING_TEXT);
    while (SpawnFromText()) {
    }
    // The world entity, so traces and links have something at the end.
    Spawn(ENTITYNUM_WORLD);
    numEntities = numEntities > ENTITYNUM_WORLD ? numEntities : ENTITYNUM_WORLD;
    Locate();
    Print("G_InitGame: %d entities, mover %d\n", numEntities, moverNum);
    if (BotsEnabled()) BotStart();
}

void G_ShutdownGame(int restart) {
    Print("G_Shutdown %d\n", restart);
    for (gentity_s &ent : g_entities) ReleaseInstance(&ent);
    ScriptShutdown();
    if (BotsEnabled()) BotStop();
}

char *G_ClientConnect(int clientNum, kboolean firstTime, kboolean isBot) {
    static char refusal[] = GAMEMODULE_REFUSAL;
    char userinfo[1024], name[64];
    GetUserinfo(clientNum, userinfo, sizeof(userinfo));
    InfoValue(userinfo, "name", name, sizeof(name));
    Print("G_ClientConnect %d %d %d %s\n", clientNum, firstTime, isBot, name);
    if (clientNum >= 0 && clientNum < MAX_CLIENTS) botClient[clientNum] = isBot != 0;
    if (!strcmp(name, "refuse")) return refusal;
    g_clients[clientNum].connected = 1;
    return nullptr;
}

void G_ClientBegin(int clientNum, kboolean allowTeamReset) {
    Print("G_ClientBegin %d %d\n", clientNum, allowTeamReset);
    gentity_s *ent = Spawn(clientNum);
    gclient_s *cl = &g_clients[clientNum];
    memset(&cl->ps, 0, sizeof(cl->ps));
    cl->ps.clientNum = clientNum;
    if (clientNum >= 0 && clientNum < MAX_CLIENTS) {
        const int moveState = botBodies[clientNum].moveState;  // the library's until it shuts down
        memset(&botBodies[clientNum], 0, sizeof(botBodies[clientNum]));
        botBodies[clientNum].moveState = moveState;
    }
    for (int i = 0; i < 3; i++) cl->ps.origin[i] = spawnOrigin[i];
    SetOrigin(ent, spawnOrigin);
    ent->shared.playerState = nullptr;
    for (int i = 0; i < 3; i++) {
        ent->shared.r.mins[i] = -8;
        ent->shared.r.maxs[i] = 8;
    }
    ent->shared.r.contents = CONTENTFLAG_BODY;
    LinkEntity(&ent->shared);
}

void G_ClientUserinfoChanged(int clientNum) { Print("G_ClientUserinfoChanged %d\n", clientNum); }

void G_ClientDisconnect(int clientNum) {
    Print("G_ClientDisconnect %d\n", clientNum);
    g_clients[clientNum].connected = 0;
    UnlinkEntity(&g_entities[clientNum].shared);
    g_entities[clientNum].inuse = 0;
}

// Human players: each move step moves by the command's forward, right and up
// values. Bots: physics.
void G_ClientThink(int clientNum, usercmd_s *given) {
    thinks++;
    if (given) thinksWithCommand++;
    usercmd_s cmd;
    GetUsercmd(clientNum, &cmd);
    gclient_s *cl = &g_clients[clientNum];
    gentity_s *ent = &g_entities[clientNum];
    if (clientNum >= 0 && clientNum < MAX_CLIENTS && botClient[clientNum]) {
        BotThink(clientNum, cmd);
        return;
    }
    cl->ps.commandTime = cmd.cmdTime;
    cl->ps.origin[0] += cmd.moveForward;
    cl->ps.origin[1] -= cmd.moveRight;
    cl->ps.origin[2] += cmd.moveUp;
    SetOrigin(ent, cl->ps.origin);
    if (ent->inuse) LinkEntity(&ent->shared);
}

void G_ClientCommand(int clientNum) {
    char cmd[1024], args[1024], text[1200];
    Argv(0, cmd, sizeof(cmd));
    if (clientNum >= 0 && clientNum < MAX_CLIENTS && botClient[clientNum]) {
        ArgsFrom(1, args, sizeof(args));
        Print("G_ClientCommand %d %s %s\n", clientNum, cmd, args);
        return;
    }
    if (!strcmp(cmd, "gecho")) {
        ArgsFrom(1, args, sizeof(args));
        snprintf(text, sizeof(text), "print \"%s\n\"", args);
        SendServerCommand(clientNum, text);
        return;
    }
    snprintf(text, sizeof(text), "print \"unknown cmd %s\n\"", cmd);
    SendServerCommand(clientNum, text);
}

void G_RunFrame(int time) {
    levelTime = time;
    ScriptFrame();
    MovePointMovers();
    if (moverNum < 0) return;
    gentity_s *ent = &g_entities[moverNum];
    vec3_t org;
    for (int i = 0; i < 3; i++) org[i] = ent->shared.r.currentOrigin[i];
    org[0] += 1;
    SetOrigin(ent, org);
    LinkEntity(&ent->shared);
}

kboolean G_ConsoleCommand(void) {
    char cmd[256], sub[256];
    Argv(0, cmd, sizeof(cmd));
    if (strcmp(cmd, GAMEMODULE_CONSOLE_COMMAND)) return kfalse;
    Argv(1, sub, sizeof(sub));
    for (const CommandTable *area : kCommandAreas)
        if (RunCommand(*area, sub)) return ktrue;
    Print("gtest: unknown %s\n", sub);
    return ktrue;
}

int G_BotAIStartFrame(int time) {
    if (BotsEnabled()) BotFrame(time);
    return 0;
}

void G_NotetrackCallback(int entityNum, const char *note) {
    Print("G_Notetrack %d %s\n", entityNum, note);
}

int G_SpawnRMGEntity(void) { return 0; }

}  // namespace zumpgame
