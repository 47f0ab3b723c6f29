// Stand-ins for server entry points whose steps are not built yet. Each is
// deleted by the change that builds the real one.
#include "server/server.h"
#include "server/sv_bot.h"
#include "server/sv_clients.h"
#include "server/sv_game.h"
#include "server/sv_stream.h"

void SV_PacketEvent(netadr_s, msg_s *) {}

// ---- clients, reliable commands, heartbeats ----
// Until the operator commands are built, only the level commands exist.
void SV_AddOperatorCommands(void) {
    static kboolean added;
    if (added) return;
    added = ktrue;
    Cmd_AddCommand("sectorlist", SV_SectorList_f);
    Cmd_AddCommand("map", SV_Map_f, "Load a new map with cheats disabled");
    Cmd_SetCommandCompletionFunc("map", SV_CompleteMapName);
    Cmd_AddCommand("devmap", SV_Map_f, "Load a new map with cheats enabled");
    Cmd_SetCommandCompletionFunc("devmap", SV_CompleteMapName);
    Cmd_AddCommand("devmapmdl", SV_Map_f, "Load a new map with cheats enabled");
    Cmd_SetCommandCompletionFunc("devmapmdl", SV_CompleteMapName);
    Cmd_AddCommand("devmapall", SV_Map_f, "Load a new map with cheats enabled");
    Cmd_SetCommandCompletionFunc("devmapall", SV_CompleteMapName);
    Cmd_AddCommand("killserver", SV_KillServer_f, "Shuts the server down and disconnects all clients");
}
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
kboolean SV_Netchan_Process(client_s *cl, msg_s *msg) { return Netchan_Process(&cl->netchan, msg); }
void SV_ExecuteClientMessage(client_s *, msg_s *) {}

// ---- bots ----
void SV_BotInitCvars(void) {}
void SV_BotInitBotLib(void) {}
void SV_BotFrame(int) {}
void SV_BotFreeClient(int) {}
