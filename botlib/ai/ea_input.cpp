// Elementary actions and the bot input records.
#include "botlib/ai/ea_input.h"

#include "botlib/base/lib_local.h"

#include <cstring>

// Every operation that raises input goes through Input to reach the client's record. Flags gather
// there by OR, while direction, speed, view and weapon are overwritten by the latest call.
// EA_GetInput copies the gathered record out, and EA_ResetInput then clears it for the next frame,
// so the two must run in that order. Text operations skip the records and go straight to the
// server import.
static bot_input_s *botinputs;  // maxclients records, hunk memory
static int numbotinputs;

// The client's record, or null after the message when there is none.
static bot_input_s *Input(int client, const char *op) {
    if (!ValidClientNumber(client, op)) return nullptr;
    // The count was fixed at set-up, whereas ValidClientNumber tests the current maxclients; this
    // second test keeps the index inside the allocated block if the two differ.
    if (!botinputs || client >= numbotinputs) return nullptr;
    return &botinputs[client];
}

// Needs no input record, so a text command depends only on the client number being in range.
static void TextAction(int client, const char *op, const char *text) {
    if (!ValidClientNumber(client, op)) return;
    BotImport().BotClientCommand(client, (char *)text);
}

// Bits are only added here, so raising an action twice in a frame is harmless: ACTION_ATTACK then
// ACTION_MOVEFORWARD gives 0x201, and both stay until EA_ResetInput.
static void OrFlags(int client, const char *op, int flags) {
    if (bot_input_s *in = Input(client, op)) in->actionflags |= flags;
}

int EA_Setup(void) {
    const int maxclients = BotLibGlobals().maxclients;
    numbotinputs = maxclients > 0 ? maxclients : 0;
    // With no clients, room for one record is still requested, but numbotinputs stays 0 and Input
    // hands out nothing. Cleared records start without ACTION_JUMPEDLASTFRAME, so the first jump
    // is allowed.
    botinputs = (bot_input_s *)GetClearedHunkMemory(sizeof(bot_input_s) * (size_t)(numbotinputs ? numbotinputs : 1));
    return BOTLIBERR_NOERROR;
}

void EA_Shutdown(void) {
    if (botinputs) FreeMemory(botinputs);
    // FreeMemory leaves this hunk block alone, so clearing the pointer and the count is what makes
    // later calls find no record.
    botinputs = nullptr;
    numbotinputs = 0;
}

void EA_Command(int client, char *command) { TextAction(client, "EA_Command", command); }
void EA_Say(int client, char *str) { TextAction(client, "EA_Say", va("say %s", str)); }
void EA_SayTeam(int client, char *str) { TextAction(client, "EA_SayTeam", va("say_team %s", str)); }
// The recipient becomes part of the text: clientto 3 with "hi" sends "tell 3, hi" on behalf of
// client.
void EA_Tell(int client, int clientto, char *str) { TextAction(client, "EA_Tell", va("tell %d, %s", clientto, str)); }
void EA_UseItem(int client, char *it) { TextAction(client, "EA_UseItem", va("use %s", it)); }
void EA_DropItem(int client, char *it) { TextAction(client, "EA_DropItem", va("drop %s", it)); }
void EA_UseInv(int client, char *inv) { TextAction(client, "EA_UseInv", va("invuse %s", inv)); }
void EA_DropInv(int client, char *inv) { TextAction(client, "EA_DropInv", va("invdrop %s", inv)); }

// Takes a ready-made mask, so one call may raise several ACTION_ bits.
void EA_Action(int client, int action) { OrFlags(client, "EA_Action", action); }
void EA_Gesture(int client) { OrFlags(client, "EA_Gesture", ACTION_GESTURE); }
void EA_Talk(int client) { OrFlags(client, "EA_Talk", ACTION_TALK); }
void EA_Attack(int client) { OrFlags(client, "EA_Attack", ACTION_ATTACK); }
void EA_Use(int client) { OrFlags(client, "EA_Use", ACTION_USE); }
void EA_Respawn(int client) { OrFlags(client, "EA_Respawn", ACTION_RESPAWN); }
void EA_MoveUp(int client) { OrFlags(client, "EA_MoveUp", ACTION_MOVEUP); }
void EA_MoveDown(int client) { OrFlags(client, "EA_MoveDown", ACTION_MOVEDOWN); }
void EA_MoveForward(int client) { OrFlags(client, "EA_MoveForward", ACTION_MOVEFORWARD); }
void EA_MoveBack(int client) { OrFlags(client, "EA_MoveBack", ACTION_MOVEBACK); }
void EA_MoveLeft(int client) { OrFlags(client, "EA_MoveLeft", ACTION_MOVELEFT); }
void EA_MoveRight(int client) { OrFlags(client, "EA_MoveRight", ACTION_MOVERIGHT); }
void EA_Crouch(int client) { OrFlags(client, "EA_Crouch", ACTION_CROUCH); }
void EA_Walk(int client) { OrFlags(client, "EA_Walk", ACTION_WALK); }
void EA_Alt_Attack(int client) { OrFlags(client, "EA_Alt_Attack", ACTION_ALT_ATTACK); }
void EA_ForcePower(int client) { OrFlags(client, "EA_ForcePower", ACTION_FORCEPOWER); }

void EA_SelectWeapon(int client, int weapon) {
    if (bot_input_s *in = Input(client, "EA_SelectWeapon")) in->weapon = weapon;
}

// A bot cannot jump in two consecutive frames.
void EA_Jump(int client) {
    bot_input_s *in = Input(client, "EA_Jump");
    if (!in) return;
    // Jump in frame 1 sets 0x10, which EA_ResetInput turns into 0x00800000; in frame 2 this branch
    // removes the jump, so the next reset stores 0 and frame 3 may jump again.
    if (in->actionflags & ACTION_JUMPEDLASTFRAME) in->actionflags &= ~ACTION_JUMP;
    else in->actionflags |= ACTION_JUMP;
}

void EA_DelayedJump(int client) {
    bot_input_s *in = Input(client, "EA_DelayedJump");
    if (!in) return;
    // Blocked by a jump in the last frame just as EA_Jump is, but EA_ResetInput looks only at
    // ACTION_JUMP, so a delayed jump alone does not block the next frame.
    if (in->actionflags & ACTION_JUMPEDLASTFRAME) in->actionflags &= ~ACTION_DELAYEDJUMP;
    else in->actionflags |= ACTION_DELAYEDJUMP;
}

void EA_Move(int client, float *dir, float speed) {
    bot_input_s *in = Input(client, "EA_Move");
    if (!in) return;
    VectorCopy(dir, in->dir);
    // Limits the speed to -400..400, so 500 is stored as 400; the direction is copied with its
    // length unchanged.
    in->speed = speed > 400 ? 400 : (speed < -400 ? -400 : speed);
}

void EA_View(int client, float *viewangles) {
    if (bot_input_s *in = Input(client, "EA_View")) VectorCopy(viewangles, in->viewangles);
}

void EA_EndRegular(int, float) {}

void EA_GetInput(int client, float thinktime, bot_input_s *input) {
    bot_input_s *in = Input(client, "EA_GetInput");
    if (!in) return;
    // Stored before the copy so that the caller's record carries it. The flags are not cleared
    // here, and an invalid client leaves the caller's record untouched.
    in->thinktime = thinktime;
    memcpy(input, in, sizeof(bot_input_s));
}

// The view angles and the weapon carry over to the next frame.
void EA_ResetInput(int client) {
    bot_input_s *in = Input(client, "EA_ResetInput");
    if (!in) return;
    in->thinktime = 0;
    VectorClear(in->dir);
    in->speed = 0;
    // The assignment also drops an older ACTION_JUMPEDLASTFRAME, which limits the block to one
    // frame.
    in->actionflags = (in->actionflags & ACTION_JUMP) ? ACTION_JUMPEDLASTFRAME : 0;
}
