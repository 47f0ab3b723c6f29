// Stand-ins for server entry points whose steps are not built yet. Each is
// deleted by the change that builds the real one.
#include "server/server.h"
#include "server/sv_bot.h"
#include "server/sv_clients.h"
#include "server/sv_game.h"
#include "server/sv_stream.h"

// ---- reliable commands ----
void SV_SendServerCommand(client_s *, const char *, ...) {}

// ---- messages, snapshots, demos ----
void SV_SendClientMessages(void) {}
void SV_SendClientSnapshot(client_s *) {}
void SV_SendClientMapChange(client_s *) {}
void SV_SendClientGameState(client_s *) {}
void SV_BeginAutoRecordDemos(void) {}
void SV_StopAutoRecordDemos(void) {}
void SV_StopRecordDemo(client_s *) {}
kboolean SV_Netchan_Process(client_s *cl, msg_s *msg) { return Netchan_Process(&cl->netchan, msg); }
void SV_ExecuteClientMessage(client_s *, msg_s *) {}
void SV_Record_f(void) {}
void SV_StopRecord_f(void) {}

// ---- bots ----
void SV_BotInitCvars(void) {}
void SV_BotInitBotLib(void) {}
void SV_BotFrame(int) {}
void SV_BotFreeClient(int) {}
