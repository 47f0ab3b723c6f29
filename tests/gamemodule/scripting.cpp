// The scripting area of the test game module (bound variant): entities
// scripted by "gtest skarn ent", whose task managers every frame updates
// along with every playing motion, and the "gtest skarn", "welk" and "traj"
// commands.
#include "tests/gamemodule/module.h"

#include <cstring>

namespace zumpgame {
namespace {

bool scripted[MAX_GENTITIES];
char scriptNames[MAX_GENTITIES][64];

bool EntityArg(int arg, int *n) {
    *n = ArgInt(arg);
    if (*n >= 0 && *n < MAX_GENTITIES) return true;
    Print("gtest: bad entity %d\n", *n);
    return false;
}

// "gtest skarn init|ent N NAME|run N SCRIPT"
void SkarnInit() {
    gi->SKARN_Init();
    Print("gtest skarn init\n");
}

void SkarnEnt() {
    int n = 0;
    if (!EntityArg(3, &n)) return;
    sharedEntity_s *e = &g_entities[n].shared;
    Argv(4, scriptNames[n], sizeof(scriptNames[n]));
    e->s.number = n;
    e->scriptName = scriptNames[n];
    gi->SKARN_InitEnt(e);
    scripted[n] = true;
    Print("gtest skarn ent %d %d\n", n, gi->SKARN_IsInitialized(n));
}

void SkarnRun() {
    int n = 0;
    if (!EntityArg(3, &n)) return;
    char text[256];
    Argv(4, text, sizeof(text));
    Print("gtest skarn run %d\n", gi->SKARN_RunScript(&g_entities[n].shared, text));
}

const ConsoleCommand kSkarnOps[] = {
    {"init", SkarnInit},
    {"ent", SkarnEnt},
    {"run", SkarnRun},
};

// "gtest welk cache NAME|play N ID RELATIVE|purge N"
void WelkCache() {
    char text[256];
    Argv(3, text, sizeof(text));
    Print("gtest welk cache %d\n", gi->WELK_Cache(text));
}

void WelkPlay() {
    gi->WELK_Play(ArgInt(3), ArgInt(4), ArgInt(5) ? ktrue : kfalse);
    Print("gtest welk play\n");
}

void WelkPurge() {
    gi->WELK_Purge_Ent(ArgInt(3));
    Print("gtest welk purge\n");
}

const ConsoleCommand kWelkOps[] = {
    {"cache", WelkCache},
    {"play", WelkPlay},
    {"purge", WelkPurge},
};

// "gtest traj N": the entity's trajectory type and delta, and whether a
// motion drives it.
void Trajectory() {
    int n = 0;
    if (!EntityArg(2, &n)) return;
    const sharedEntity_s &e = g_entities[n].shared;
    Print("gtest traj %d %d %g %g %g %d\n", n, e.s.pos.trType, e.s.pos.trDelta[0], e.s.pos.trDelta[1],
          e.s.pos.trDelta[2], e.r.motionActive);
}

void SkarnCommand() { DispatchCommand("gtest skarn", kSkarnOps, 2); }
void WelkCommand() { DispatchCommand("gtest welk", kWelkOps, 2); }

const ConsoleCommand kCommands[] = {
    {"skarn", SkarnCommand},
    {"welk", WelkCommand},
    {"traj", Trajectory},
};

}  // namespace

const CommandTable kScriptCommands = kCommands;

void ScriptFrame() {
    for (int n = 0; n < MAX_GENTITIES; n++)
        if (scripted[n]) gi->SKARN_MaintainTaskManager(n);
    gi->WELK_UpdateEntities();
}

void ScriptShutdown() {
    gi->SKARN_Shutdown();
    memset(scripted, 0, sizeof(scripted));
}

}  // namespace zumpgame
