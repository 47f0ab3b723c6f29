// Stand-ins for server entry points whose steps are not built yet. Each is
// deleted by the change that builds the real one.
#include "server/server.h"
#include "server/sv_bot.h"
#include "server/sv_clients.h"
#include "server/sv_game.h"
#include "server/sv_stream.h"

void SV_Init(void) {}
void SV_Shutdown(const char *) {}
// A 20 Hz frame, so the frame loop waits instead of spinning.
int SV_FrameMsec(void) { return 50; }
void SV_Frame(int) {}
void SV_PacketEvent(netadr_s, msg_s *) {}

// ---- game module ----
void SV_InitGameProgs(void) {}
void SV_ShutdownGameProgs(void) {}
void GVM_RunFrame(int) {}
char *GVM_ClientConnect(int, kboolean, kboolean) { return nullptr; }
void GVM_ClientBegin(int) {}

// ---- clients, reliable commands, heartbeats ----
void SV_AddOperatorCommands(void) {}
void SV_RemoveOperatorCommands(void) {}
void SV_ChallengeInit(void) {}
void SV_ChallengeShutdown(void) {}
void SV_DropClient(client_s *, const char *) {}
void SV_SendServerCommand(client_s *, const char *, ...) {}
void SV_MasterHeartbeat(void) {}
void SV_MasterShutdown(void) {}

// ---- messages, snapshots, demos ----
void SV_SendClientMessages(void) {}
void SV_SendClientSnapshot(client_s *) {}
void SV_SendClientMapChange(client_s *) {}
void SV_SendClientGameState(client_s *) {}
void SV_BeginAutoRecordDemos(void) {}
void SV_StopAutoRecordDemos(void) {}
void SV_StopRecordDemo(client_s *) {}

// ---- bots ----
void SV_BotInitCvars(void) {}
void SV_BotInitBotLib(void) {}
void SV_BotFrame(int) {}
