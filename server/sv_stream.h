// Server netchan, client messages, gamestates and downloads, snapshots, demos.
#pragma once

#include "server/server.h"

void SV_SendClientMessages(void);
void SV_SendClientSnapshot(client_s *client);
void SV_SendClientMapChange(client_s *client);
void SV_SendClientGameState(client_s *client);
void SV_BeginAutoRecordDemos(void);
void SV_StopAutoRecordDemos(void);
void SV_StopRecordDemo(client_s *cl);
