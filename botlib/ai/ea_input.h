// Elementary actions: one input record per bot client for the current frame,
// raised by the EA_ operations and copied out and cleared by the game module.
// Text actions go to the server at once through the BotClientCommand import.
// Every operation checks its client number against 0..maxclients-1 and
// prints "%s: invalid client number %d, [0, %d]\n" instead of writing outside
// the records; nothing is written before EA_Setup or after EA_Shutdown.
#pragma once

#include "botlib/bot_records.h"

int EA_Setup(void);
void EA_Shutdown(void);

void EA_Command(int client, char *command);
void EA_Say(int client, char *str);
void EA_SayTeam(int client, char *str);
void EA_Tell(int client, int clientto, char *str);
void EA_UseItem(int client, char *it);
void EA_DropItem(int client, char *it);
void EA_UseInv(int client, char *inv);
void EA_DropInv(int client, char *inv);
void EA_Action(int client, int action);
void EA_Gesture(int client);
void EA_Talk(int client);
void EA_Attack(int client);
void EA_Use(int client);
void EA_Respawn(int client);
void EA_MoveUp(int client);
void EA_MoveDown(int client);
void EA_MoveForward(int client);
void EA_MoveBack(int client);
void EA_MoveLeft(int client);
void EA_MoveRight(int client);
void EA_Crouch(int client);
void EA_Walk(int client);
void EA_Alt_Attack(int client);
void EA_ForcePower(int client);
void EA_SelectWeapon(int client, int weapon);
void EA_Jump(int client);
void EA_DelayedJump(int client);
void EA_Move(int client, float *dir, float speed);
void EA_View(int client, float *viewangles);
void EA_EndRegular(int client, float thinktime);
void EA_GetInput(int client, float thinktime, bot_input_s *input);
void EA_ResetInput(int client);
