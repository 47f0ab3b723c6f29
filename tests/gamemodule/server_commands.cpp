// The server area of the test game module: "gtest" commands that call the
// server's imports (entities, traces, cvars, configstrings, clients, the
// precompiler) and print what they answer, the imports called with bad
// arguments ("gtest bad"), and the point movers of load benchmarks.
#include "tests/gamemodule/module.h"

#include <cstring>

namespace zumpgame {
namespace {

// The point movers of "gtest movers N": each slides on x, one unit a frame,
// over a 32-unit span from its own phase.
int pointMovers[MAX_GENTITIES];
int numPointMovers;

// "gtest movers N": N small moving entities in free slots after the clients,
// on a grid 24 units apart around the player start at mid height.
void SpawnPointMovers() {
    const int count = ArgInt(2);
    int spawned = 0;
    for (int num = MAX_CLIENTS; num < ENTITYNUM_WORLD && spawned < count; num++) {
        if (g_entities[num].inuse) continue;
        gentity_s *ent = Spawn(num);
        Copy(ent->classname, "point_mover", sizeof(ent->classname));
        ent->shared.className = ent->classname;
        const int slot = numPointMovers;
        vec3_t org = {spawnOrigin[0] - 192 + (float)(slot % 16) * 24,
                      spawnOrigin[1] - 192 + (float)(slot / 16 % 16) * 24, spawnOrigin[2] + 64};
        SetOrigin(ent, org);
        for (int i = 0; i < 3; i++) {
            ent->shared.r.mins[i] = -4;
            ent->shared.r.maxs[i] = 4;
        }
        LinkEntity(&ent->shared);
        pointMovers[numPointMovers++] = num;
        spawned++;
    }
    Print("gtest movers %d\n", numPointMovers);
}

// "gtest bad subbsp N": the entity text read with sub-BSP N active.
void BadSubBsp() {
    SetActiveSubBSP(ArgInt(3));
    char token[256];
    kboolean more = GetEntityToken(token, sizeof(token));
    Print("gtest token %d \"%s\"\n", more, token);
    SetActiveSubBSP(-1);
}

// "gtest bad <what>": an import called with an argument it must refuse.
usercmd_s badCmd;
char badBuffer[64];
const ConsoleCommand kBadCalls[] = {
    {"usercmd", [] { GetUsercmd(ArgInt(3), &badCmd); }},
    {"serverinfo", [] { GetServerinfo(badBuffer, ArgInt(3)); }},
    {"brushnull", [] { SetBrushModel(&g_entities[MAX_CLIENTS].shared, nullptr); }},
    {"brushname", [] { SetBrushModel(&g_entities[MAX_CLIENTS].shared, "models/box.md3"); }},
    {"drop", [] { DropClient(ArgInt(3), "dropped by gtest"); }},
    {"send", [] { SendServerCommand(ArgInt(3), "print \"gtest send\n\""); }},
    {"subbsp", BadSubBsp},
    {"error", [] { Error("gtest error"); }},
};

void BadCall() {
    char what[256];
    Argv(2, what, sizeof(what));
    Print("gtest bad %s\n", what);
    DispatchCommand("gtest bad", kBadCalls, 2);
}

// "gtest pc FILE": the file read through a source handle, one line per token
// ("gtest pc token TYPE SUBTYPE INTVALUE "TEXT""), then the handle's file and
// line and the handle freed.
void PcCommand() {
    char file[256];
    Argv(2, file, sizeof(file));
    const int h = PcLoadSource(file);
    Print("gtest pc handle %d\n", h);
    if (!h) return;
    pc_token_s token;
    while (PcReadToken(h, &token)) {
        Print("gtest pc token %d %d %d \"%s\"\n", token.type, token.subtype, token.intValue, token.text);
    }
    char name[65];  // the size the precompiler fills
    int line = 0;
    PcSourceFileAndLine(h, name, &line);
    Print("gtest pc end %s %d\n", name, line);
    PcFreeSource(h);
}

// "gtest where N": the entity's origin and whether it is linked.
void Where() {
    int n = ArgInt(2);
    if (n < 0 || n >= MAX_GENTITIES) n = 0;
    const float *o = g_entities[n].shared.r.currentOrigin;
    Print("gtest where %d %g %g %g linked %d\n", n, o[0], o[1], o[2], g_entities[n].shared.r.linked);
}

// "gtest brush N NAME": the entity (spawned when free) given the brush model
// and linked.
void Brush() {
    char name[256];
    int n = ArgInt(2);
    Argv(3, name, sizeof(name));
    if (n < 0 || n >= ENTITYNUM_WORLD) n = MAX_CLIENTS;
    gentity_s *ent = n < numEntities && g_entities[n].inuse ? &g_entities[n] : Spawn(n);
    SetBrushModel(&ent->shared, name);
    LinkEntity(&ent->shared);
    Print("gtest brush %d model %d contents %d bmodel %d\n", n, ent->shared.s.modelindex,
          ent->shared.r.contents, ent->shared.r.bmodel);
}

// "gtest subbsp N": the active sub-BSP for the entity text.
void SubBsp() {
    SetActiveSubBSP(ArgInt(2));
    Print("gtest subbsp %d\n", ArgInt(2));
}

// "gtest tokens": the entity text's tokens from where reading stands, at
// most 65.
void Tokens() {
    char token[1024];
    int count = 0;
    while (GetEntityToken(token, sizeof(token))) {
        Print("gtest token \"%s\"\n", token);
        if (++count > 64) break;
    }
    Print("gtest tokens %d\n", count);
}

// "gtest trace X Y Z X Y Z [FLAGS]": a point trace against everything.
void TraceCommand() {
    vec3_t start = {ArgFloat(2), ArgFloat(3), ArgFloat(4)};
    vec3_t end = {ArgFloat(5), ArgFloat(6), ArgFloat(7)};
    // An optional eighth argument: the trace flags; then a second line
    // gives the end position.
    const int flags = Argc() > 8 ? ArgInt(8) : 0;
    trace_s tr;
    Trace(&tr, start, nullptr, nullptr, end, ENTITYNUM_NONE, -1, flags);
    Print("gtest trace %g %d %d\n", tr.fraction, tr.entityNum, tr.startsolid);
    if (Argc() > 8) Print("gtest trace end %g %g %g\n", tr.endpos[0], tr.endpos[1], tr.endpos[2]);
}

// "gtest contents X Y Z"
void Contents() {
    vec3_t p = {ArgFloat(2), ArgFloat(3), ArgFloat(4)};
    Print("gtest contents %d\n", PointContents(p, ENTITYNUM_NONE));
}

// "gtest pvs X Y Z X Y Z": both potentially-visible tests.
void Pvs() {
    vec3_t a = {ArgFloat(2), ArgFloat(3), ArgFloat(4)};
    vec3_t b = {ArgFloat(5), ArgFloat(6), ArgFloat(7)};
    Print("gtest pvs %d %d\n", InPVS(a, b), InPVSIgnorePortals(a, b));
}

// "gtest box MINS MAXS": the entities in the box, and whether it touches the
// mover.
void Box() {
    vec3_t mins = {ArgFloat(2), ArgFloat(3), ArgFloat(4)};
    vec3_t maxs = {ArgFloat(5), ArgFloat(6), ArgFloat(7)};
    int list[64];
    int n = EntitiesInBox(mins, maxs, list, 64);
    Print("gtest box %d", n);
    for (int i = 0; i < n; i++) Print(" %d", list[i]);
    Print("\n");
    if (moverNum >= 0)
        Print("gtest contact %d\n", EntityContact(mins, maxs, &g_entities[moverNum].shared));
}

// "gtest portal N 0|1"
void Portal() {
    int n = ArgInt(2);
    if (n < 0 || n >= MAX_GENTITIES) n = 0;
    AdjustAreaPortalState(&g_entities[n].shared, ArgInt(3));
    Print("gtest portal %d\n", ArgInt(3));
}

// "gtest timer": an empty precision-timer span.
void Timer() {
    void *timer = nullptr;
    PrecisionTimerStart(&timer);
    Print("gtest timer %d\n", PrecisionTimerEnd(timer));
}

// "gtest siege [BEGIN TEAM TIME]": the persistent siege record, set first
// when given.
void Siege() {
    siegePers_s pers;
    if (Argc() > 4) {
        pers.beginTime = ArgInt(2);
        pers.lastTeam = ArgInt(3);
        pers.lastTime = ArgInt(4);
        SiegePersSet(&pers);
    }
    memset(&pers, 0, sizeof(pers));
    SiegePersGet(&pers);
    Print("gtest siege %d %d %d\n", pers.beginTime, pers.lastTeam, pers.lastTime);
}

// "gtest cvar [VALUE]": the module's cvar, set first when given.
void CvarCommand() {
    char value[256];
    Argv(2, value, sizeof(value));
    if (value[0]) CvarSet(GAMEMODULE_CVAR, value);
    CvarUpdate(&g_zumptest);
    Print("gtest cvar %s %d\n", g_zumptest.string, g_zumptest.modificationCount);
}

// "gtest cs N"
void Configstring() {
    char value[1024];
    GetConfigstring(ArgInt(2), value, sizeof(value));
    Print("gtest cs %d \"%s\"\n", ArgInt(2), value);
}

// "gtest serverinfo"
void Serverinfo() {
    char info[1024];
    GetServerinfo(info, sizeof(info));
    Print("gtest serverinfo %s\n", info);
}

// "gtest cull D"
void Cull() {
    SetServerCull(ArgFloat(2));
    Print("gtest cull %g\n", ArgFloat(2));
}

// "gtest drop CLIENT REASON"
void Drop() {
    char reason[256];
    Argv(3, reason, sizeof(reason));
    DropClient(ArgInt(2), reason);
}

// "gtest send CLIENT TEXT..."
void Send() {
    char text[1024];
    ArgsFrom(3, text, sizeof(text));
    SendServerCommand(ArgInt(2), text);
}

const ConsoleCommand kCommands[] = {
    {"", [] { Print("gtest ok\n"); }},
    {"bad", BadCall},
    {"movers", SpawnPointMovers},
    {"where", Where},
    {"brush", Brush},
    {"subbsp", SubBsp},
    {"tokens", Tokens},
    {"trace", TraceCommand},
    {"contents", Contents},
    {"pvs", Pvs},
    {"box", Box},
    {"portal", Portal},
    {"timer", Timer},
    {"siege", Siege},
    {"cvar", CvarCommand},
    {"thinkarg", [] { Print("gtest thinkarg %d of %d\n", thinksWithCommand, thinks); }},
    {"cs", Configstring},
    {"serverinfo", Serverinfo},
    {"cull", Cull},
    {"drop", Drop},
    {"send", Send},
    {"pc", PcCommand},
    {"shared", [] { Print("gtest shared \"%s\"\n", sharedBlock); }},
};

}  // namespace

const CommandTable kServerCommands = kCommands;

void ResetPointMovers() { numPointMovers = 0; }

void MovePointMovers() {
    for (int i = 0; i < numPointMovers; i++) {
        gentity_s *ent = &g_entities[pointMovers[i]];
        vec3_t org;
        for (int k = 0; k < 3; k++) org[k] = ent->shared.r.currentOrigin[k];
        org[0] += ((i + levelTime / 25) & 31) ? 1 : -31;
        SetOrigin(ent, org);
        LinkEntity(&ent->shared);
    }
}

}  // namespace zumpgame
