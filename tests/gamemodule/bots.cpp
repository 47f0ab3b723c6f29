// The bot-library area of the test game module (bound variant): the library
// set up, framed and shut down with the level when "g_zumpbots" is 1, its
// bots moved towards their goals every bot frame, and the "gtest botlib",
// "aas", "addbot", "ea", "botchat" and "botgoal" commands.
#include "tests/gamemodule/module.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace zumpgame {
namespace {

// A library variable from a cvar's text.
void BotVarFromCvar(const char *var, const char *cvar) {
    char value[256];
    gi->Cvar_VariableStringBuffer(cvar, value, sizeof(value));
    gi->BotLibVarSet((char *)var, value);
}

// The travel types a bot of this module uses.
const int kBotTravelFlags = 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x40000 |
                            0x80000 | 0x100000 | 0x1000000;

// The library's input as a user command: the move relative to the view's yaw
// (a speed of 400 is a full key), jump and crouch as up and down.
usercmd_s BotInputToCommand(const bot_input_s &in, int time) {
    usercmd_s cmd;
    memset(&cmd, 0, sizeof(cmd));
    cmd.cmdTime = time;
    for (int i = 0; i < 3; i++) cmd.angles[i] = (int)(in.viewangles[i] * 65536.0f / 360.0f) & 65535;
    const float yaw = in.viewangles[YAW] * (float)M_PI / 180;
    const vec3_t forward = {std::cos(yaw), std::sin(yaw), 0}, right = {std::sin(yaw), -std::cos(yaw), 0};
    vec3_t dir = {in.dir[0], in.dir[1], 0};
    const float len = std::sqrt(Dot(dir, dir));
    float f = 0, r = 0;
    if (len > 0) {
        const float scale = in.speed / len * 127.0f / 400.0f;
        f = Dot(dir, forward) * scale;
        r = Dot(dir, right) * scale;
    }
    if (in.actionflags & ACTION_MOVEFORWARD) f = 127;
    if (in.actionflags & ACTION_MOVEBACK) f = -127;
    if (in.actionflags & ACTION_MOVERIGHT) r = 127;
    if (in.actionflags & ACTION_MOVELEFT) r = -127;
    cmd.moveForward = (int8_t)(f > 127 ? 127 : f < -127 ? -127 : f);
    cmd.moveRight = (int8_t)(r > 127 ? 127 : r < -127 ? -127 : r);
    if (in.actionflags & (ACTION_JUMP | ACTION_DELAYEDJUMP | ACTION_MOVEUP)) cmd.moveUp = 127;
    else if (in.actionflags & (ACTION_CROUCH | ACTION_MOVEDOWN)) cmd.moveUp = -127;
    if (in.actionflags & ACTION_ATTACK) cmd.buttons |= 1;
    cmd.weapon = (uint8_t)in.weapon;
    return cmd;
}

// Each bot with a goal: its state into the move state, a movement step, the
// input as its command, which the server hands back to G_ClientThink.
void BotMoveClients(int time) {
    for (int n = 0; n < MAX_CLIENTS; n++) {
        BotBody &body = botBodies[n];
        if (!botClient[n] || !body.hasGoal || !body.moveState || !g_entities[n].inuse) continue;
        gclient_s *cl = &g_clients[n];
        bot_initmove_s init;
        memset(&init, 0, sizeof(init));
        for (int i = 0; i < 3; i++) {
            init.origin[i] = cl->ps.origin[i];
            init.velocity[i] = cl->ps.velocity[i];
            init.viewangles[i] = cl->ps.viewangles[i];
        }
        init.viewoffset[2] = body.crouched ? 12 : 26;
        init.entitynum = n;
        init.client = n;
        init.frameseconds = body.lastFrame && time > body.lastFrame ? (float)(time - body.lastFrame) / 1000 : 0.1f;
        init.presencetype = body.crouched ? 4 : 2;  // PRESENCE_CROUCH, PRESENCE_NORMAL
        init.moveflags = body.onGround ? MOVEFLAG_ONGROUND : 0;
        body.lastFrame = time;
        gi->BotInitMoveState(body.moveState, &init);
        bot_moveresult_s result;
        memset(&result, 0, sizeof(result));
        gi->BotMoveToGoal(&result, body.moveState, &body.goal, kBotTravelFlags);
        bot_input_s in;
        gi->EA_GetInput(n, init.frameseconds, &in);
        usercmd_s cmd = BotInputToCommand(in, time);
        gi->BotUserCommand(n, &cmd);
        gi->EA_ResetInput(n);
        // Touching the goal box (grown by the player's box) reaches it.
        bool touching = true;
        for (int i = 0; i < 3; i++) {
            const float lo = body.goal.origin[i] + body.goal.mins[i] - (i == 2 ? kBotTop : 15);
            const float hi = body.goal.origin[i] + body.goal.maxs[i] - kBotMins[i];
            if (cl->ps.origin[i] < lo || cl->ps.origin[i] > hi) touching = false;
        }
        if (touching) {
            Print("G_BotGoalReached %d %d\n", n, time);
            body.hasGoal = 0;
        }
    }
}

}  // namespace

bool BotsEnabled() { return g_zumpbots.integer == 1; }

// Set-up and map load, before the level's hunk mark is made.
void BotStart() {
    BotVarFromCvar("sv_mapChecksum", "sv_mapChecksum");
    BotVarFromCvar("homedir", "fs_homepath");
    BotVarFromCvar("gamedir", "fs_game");
    gi->BotLibVarSet((char *)"com_basegame", (char *)"base");
    BotVarFromCvar("maxclients", "sv_maxclients");
    char maxentities[16];
    snprintf(maxentities, sizeof(maxentities), "%d", MAX_GENTITIES);
    gi->BotLibVarSet((char *)"maxentities", maxentities);
    BotVarFromCvar("bot_developer", "bot_developer");
    BotVarFromCvar("log", GAMEMODULE_BOTLOG_CVAR);
    Print("G_BotSetup %d\n", gi->BotLibSetup());
    char mapname[64];
    gi->Cvar_VariableStringBuffer("mapname", mapname, sizeof(mapname));
    Print("G_BotLoadMap %d\n", gi->BotLibLoadMap(mapname));
}

// A library frame, then every entity in use handed to the mirror.
void BotFrame(int time) {
    gi->BotLibStartFrame((float)time / 1000.0f);
    for (int n = 0; n < numEntities; n++) {
        const gentity_s &ent = g_entities[n];
        if (!ent.inuse) continue;
        bot_entitystate_s state;
        memset(&state, 0, sizeof(state));
        state.type = ent.shared.s.eType;
        state.flags = ent.shared.s.eFlags;
        for (int i = 0; i < 3; i++) {
            state.origin[i] = ent.shared.r.currentOrigin[i];
            state.angles[i] = ent.shared.r.currentAngles[i];
            state.old_origin[i] = ent.shared.r.currentOrigin[i];
            state.mins[i] = ent.shared.r.mins[i];
            state.maxs[i] = ent.shared.r.maxs[i];
        }
        state.solid = ent.shared.r.bmodel ? SOLID_BSP : SOLID_BBOX;
        state.modelindex = ent.shared.s.modelindex;
        gi->BotLibUpdateEntity(n, &state);
    }
    BotMoveClients(time);
}

void BotStop() { Print("G_BotShutdown %d\n", gi->BotLibShutdown()); }

namespace {

// "gtest botgoal CLIENT ITEM": the bot client's goal is the first level item
// of that name; prints its number and area.
void BotGoalCommand() {
    char item[256];
    Argv(3, item, sizeof(item));
    const int n = ArgInt(2);
    if (n < 0 || n >= MAX_CLIENTS || !botClient[n]) {
        Print("gtest botgoal: %d is no bot\n", n);
        return;
    }
    BotBody &body = botBodies[n];
    const int number = gi->BotGetLevelItemGoal(-1, item, &body.goal);
    body.hasGoal = number >= 0;
    if (body.hasGoal && !body.moveState) body.moveState = gi->BotAllocMoveState();
    if (body.moveState) gi->BotResetMoveState(body.moveState);
    Print("gtest botgoal %d %d %d\n", number, body.goal.areanum, body.moveState);
}

// "gtest botlib setup|shutdown|frame|loadmap NAME|var NAME [VALUE]"
void LibSetup() { Print("gtest botlib setup %d\n", gi->BotLibSetup()); }
void LibShutdown() { Print("gtest botlib shutdown %d\n", gi->BotLibShutdown()); }
void LibFrame() { Print("gtest botlib frame %d\n", gi->BotLibStartFrame((float)levelTime / 1000.0f)); }
void LibLoadMap() {
    char name[256];
    Argv(3, name, sizeof(name));
    Print("gtest botlib loadmap %d\n", gi->BotLibLoadMap(name));
}
void LibVar() {
    char name[256], value[256];
    Argv(3, name, sizeof(name));
    if (Argc() > 4) {
        Argv(4, value, sizeof(value));
        gi->BotLibVarSet(name, value);
    }
    gi->BotLibVarGet(name, value, sizeof(value));
    Print("gtest botlib var %s \"%s\"\n", name, value);
}

const ConsoleCommand kLibOps[] = {
    {"setup", LibSetup}, {"shutdown", LibShutdown}, {"frame", LibFrame}, {"loadmap", LibLoadMap}, {"var", LibVar},
};

void BotLibCommand() { DispatchCommand("gtest botlib", kLibOps, 2); }

// "gtest aas point X Y Z", "gtest aas route A B FLAGS"
void AasPoint() {
    float p[3] = {ArgFloat(3), ArgFloat(4), ArgFloat(5)};
    Print("gtest aas point %d\n", gi->AAS_PointAreaNum(p));
}
void AasRoute() {
    const int from = (int)ArgFloat(3), to = (int)ArgFloat(4), flags = (int)ArgFloat(5);
    Print("gtest aas route %d\n", gi->AAS_AreaTravelTimeToGoalArea(from, nullptr, to, flags));
}

const ConsoleCommand kAasOps[] = {
    {"point", AasPoint},
    {"route", AasRoute},
};

void AasCommand() { DispatchCommand("gtest aas", kAasOps, 2); }

// "gtest addbot": a bot client through the bot-client import, connected and
// begun as the game does for its bots.
void AddBotCommand() {
    const int slot = gi->BotAllocateClient();
    Print("gtest addbot %d\n", slot);
    if (slot < 0) return;
    G_ClientConnect(slot, ktrue, ktrue);
    G_ClientBegin(slot, kfalse);
}

// "gtest ea say CLIENT TEXT...": the elementary action, whose command comes
// back as the bot's client command.
void EaSay() {
    char text[1024];
    ArgsFrom(4, text, sizeof(text));
    gi->EA_Say(ArgInt(3), text);
}

const ConsoleCommand kEaOps[] = {
    {"say", EaSay},
};

void EaCommand() { DispatchCommand("gtest ea", kEaOps, 2); }

// "gtest botchat CLIENT FILE CHAT TYPE SENDTO TARGET": a chat state for the
// bot client, its chat file loaded, an initial chat of TYPE built and entered;
// the line comes back as the bot's client command.
void BotChatCommand() {
    char file[256], chat[256], type[256];
    Argv(3, file, sizeof(file));
    Argv(4, chat, sizeof(chat));
    Argv(5, type, sizeof(type));
    const int cs = gi->BotAllocChatState();
    gi->BotSetChatName(cs, (char *)"bot", ArgInt(2));
    const int err = gi->BotLoadChatFile(cs, file, chat);
    gi->BotInitialChat(cs, type, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    Print("gtest botchat %d %d %d\n", cs, err, gi->BotChatLength(cs));
    gi->BotEnterChat(cs, ArgInt(7), ArgInt(6));
    gi->BotFreeChatState(cs);
}

const ConsoleCommand kCommands[] = {
    {"botlib", BotLibCommand}, {"aas", AasCommand},         {"addbot", AddBotCommand},
    {"ea", EaCommand},         {"botchat", BotChatCommand}, {"botgoal", BotGoalCommand},
};

}  // namespace

const CommandTable kBotCommands = kCommands;

}  // namespace zumpgame
