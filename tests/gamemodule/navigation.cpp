// The navigation area of the test game module: "gtest nav ..." drives the
// navigation graph through its imports, and the navigation callbacks answer
// as an open level would.
#include "tests/gamemodule/module.h"

namespace zumpgame {
namespace {

// "gtest nav add <x> <y> <z> <flags> <radius>", "connect <a> <b>", "calc",
// "save|load <map> <checksum>", "best <a> <b>", "cost <a> <b>": the
// navigation graph through its imports, each printing its result.
void Add() {
    vec3_t p = {ArgFloat(3), ArgFloat(4), ArgFloat(5)};
    Print("gtest nav add %d\n", NavAddRawPoint(p, ArgInt(6), ArgInt(7)));
}

void Connect() {
    NavHardConnect(ArgInt(3), ArgInt(4));
    Print("gtest nav connect %d %d\n", ArgInt(3), ArgInt(4));
}

void Calculate() {
    NavCalculatePaths(kfalse);
    Print("gtest nav calc %d\n", NavGetNumNodes());
}

// The graph saved or loaded for the map; prints the node count after.
void SaveOrLoad(const char *op, kboolean (*call)(const char *, int)) {
    char map[256];
    Argv(3, map, sizeof(map));
    kboolean ok = call(map, ArgInt(4));
    Print("gtest nav %s %d nodes %d\n", op, ok, NavGetNumNodes());
}
void Save() { SaveOrLoad("save", NavSave); }
void Load() { SaveOrLoad("load", NavLoad); }

void Best() { Print("gtest nav best %d\n", NavGetBestNode(ArgInt(3), ArgInt(4), -1)); }
void Cost() { Print("gtest nav cost %d\n", NavGetPathCost(ArgInt(3), ArgInt(4))); }

const ConsoleCommand kOps[] = {
    {"add", Add},   {"connect", Connect}, {"calc", Calculate}, {"save", Save},
    {"load", Load}, {"best", Best},       {"cost", Cost},
};

void NavCommand() { DispatchCommand("gtest nav", kOps, 2); }

const ConsoleCommand kCommands[] = {
    {"nav", NavCommand},
};

}  // namespace

const CommandTable kNavCommands = kCommands;

int G_NavEnt(int) { return 0; }
int G_ClearPathToPoint(int, vec3_t, vec3_t, vec3_t, int, int) { return 1; }
int G_ClearLOS2(int, const vec3_t) { return 1; }
int G_ClearPathBetweenPoints(vec3_t, vec3_t, vec3_t, vec3_t, int, int) { return 1; }
int G_CheckNodeFailed(int, int) { return 0; }
void G_FindCombatPoints(void) { Print("G_FindCombatPoints\n"); }
int G_GetItemIndexByTag(int, int) { return 0; }

}  // namespace zumpgame
