// Stand-ins for server entry points whose steps are not built yet. Each is
// deleted by the change that builds the real one.
#include "server/server.h"
#include "server/sv_bot.h"
#include "server/sv_clients.h"
#include "server/sv_game.h"
#include "server/sv_stream.h"

// ---- bots ----
void SV_BotInitCvars(void) {}
void SV_BotInitBotLib(void) {}
void SV_BotFrame(int) {}
void SV_BotFreeClient(int) {}
