// What the test game module does that tests look for: its names, texts and
// numbers. Shared by the module and the tests.
#pragma once

#include "server/g_public.h"

// The console command the module handles ("gtest <sub> ...").
#define GAMEMODULE_CONSOLE_COMMAND "gtest"
// The client command it answers with a "print" server command.
#define GAMEMODULE_ECHO_COMMAND "gecho"
// ClientConnect refuses a user info whose name is this, with this text.
#define GAMEMODULE_REFUSED_NAME "refuse"
#define GAMEMODULE_REFUSAL "Refused by the test game"
// Set at every InitGame.
#define GAMEMODULE_CONFIGSTRING 21
#define GAMEMODULE_CONFIGSTRING_TEXT "zumpgame test level"
// Registered at every InitGame (server info).
#define GAMEMODULE_CVAR "g_zumptest"
#define GAMEMODULE_CVAR_DEFAULT "7"
// The shared block the module registers: exactly the size the engine may fill.
#define GAMEMODULE_SHARED_BLOCK_SIZE GAME_SHARED_MEMORY_MIN
// At 1 the bound module sets up the bot library at InitGame (its variables
// from cvars, then set-up and map load), starts a library frame at every bot
// frame and shuts the library down at ShutdownGame.
#define GAMEMODULE_BOTS_CVAR "g_zumpbots"
// The cvar the library variable "log" is taken from.
#define GAMEMODULE_BOTLOG_CVAR "g_zumpbotlog"
