// The server: level start, frame, clients, connectionless packets.
#pragma once

#include "common/k_shared.h"

struct netadr_s;
struct msg_s;

void SV_Init(void);
void SV_Shutdown(const char *finalmsg);
int SV_FrameMsec(void);
void SV_Frame(int msec);
void SV_PacketEvent(netadr_s from, msg_s *msg);
