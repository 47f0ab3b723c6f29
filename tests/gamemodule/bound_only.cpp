// What the legacy variant offers in place of the bound-only areas (the bot
// library and scripting): no bots, nothing scripted, and their commands
// answering that they need the bound variant.
#include "tests/gamemodule/module.h"

namespace zumpgame {

bool BotsEnabled() { return false; }
void BotStart() {}
void BotFrame(int) {}
void BotStop() {}
void ScriptFrame() {}
void ScriptShutdown() {}

namespace {

void ScriptBoundOnly() { Print("gtest skarn: bound variant only\n"); }

const ConsoleCommand kScript[] = {
    {"skarn", ScriptBoundOnly},
    {"welk", ScriptBoundOnly},
    {"traj", ScriptBoundOnly},
};

// "gtest <name>: bound variant only"
void BotBoundOnly() {
    char name[256];
    Argv(1, name, sizeof(name));
    Print("gtest %s: bound variant only\n", name);
}

const ConsoleCommand kBots[] = {
    {"botlib", BotBoundOnly}, {"aas", BotBoundOnly},     {"addbot", BotBoundOnly},
    {"ea", BotBoundOnly},     {"botchat", BotBoundOnly}, {"botgoal", BotBoundOnly},
};

}  // namespace

const CommandTable kScriptCommands = kScript;
const CommandTable kBotCommands = kBots;

}  // namespace zumpgame
