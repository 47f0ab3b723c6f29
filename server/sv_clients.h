// Connectionless packets, reliable commands, heartbeats, challenges,
// connection and dropping of clients, operator commands.
#pragma once

#include "server/server.h"

void SV_AddOperatorCommands(void);
void SV_RemoveOperatorCommands(void);
void SV_ChallengeInit(void);
void SV_ChallengeShutdown(void);
void SV_DropClient(client_s *drop, const char *reason);
// Queues a reliable command for one client, or for every client when cl is null.
void SV_SendServerCommand(client_s *cl, const char *fmt, ...) K_PRINTF(2, 3);
void SV_MasterHeartbeat(void);
void SV_MasterShutdown(void);
