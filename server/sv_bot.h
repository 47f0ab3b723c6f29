// The bot glue: bot cvars, the bot library tables and the bot frame.
#pragma once

#include "server/server.h"

void SV_BotInitCvars(void);
void SV_BotInitBotLib(void);
void SV_BotFrame(int time);
void SV_BotFreeClient(int clientNum);
