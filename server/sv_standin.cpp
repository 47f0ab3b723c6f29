// Stand-in for the server until its start-up and frame land.
#include "server/server.h"
#include "network/net_ip.h"

void SV_Init(void) {}
void SV_Shutdown(const char *) {}
// A 20 Hz frame, so the frame loop waits instead of spinning.
int SV_FrameMsec(void) { return 50; }
void SV_Frame(int) {}
void SV_PacketEvent(netadr_s, msg_s *) {}
