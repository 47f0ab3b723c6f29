// Server netchan, client messages, gamestates and downloads, snapshots, demos.
#pragma once

#include "server/server.h"

struct msg_s;

// ktrue when the packet completes a message, unscrambled and ready in msg.
kboolean SV_Netchan_Process(client_s *client, msg_s *msg);
void SV_ExecuteClientMessage(client_s *cl, msg_s *msg);

void SV_SendClientMessages(void);
void SV_SendClientSnapshot(client_s *client);
void SV_SendClientMapChange(client_s *client);
void SV_SendClientGameState(client_s *client);
void SV_BeginAutoRecordDemos(void);
void SV_StopAutoRecordDemos(void);
void SV_StopRecordDemo(client_s *cl);
void SV_Record_f(void);      // "svrecord"
void SV_StopRecord_f(void);  // "svstoprecord"
