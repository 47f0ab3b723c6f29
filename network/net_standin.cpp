// Stand-in for the network layer until the socket and netchan land: the
// frame's wait becomes a plain sleep.
#include "network/net_chan.h"
#include "platform/sys_public.h"

void NET_Init(void) {}
void NET_Shutdown(void) {}
void NET_Sleep(int msec) {
    if (msec > 0) Sys_Sleep(msec);
}
void Netchan_Init(int) {}
