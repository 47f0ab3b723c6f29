// The UDP socket (optionally through a SOCKS5 relay), addresses and the
// loopback queues. Ports in netadr_s are in network byte order.
#pragma once

#include "common/k_shared.h"

typedef enum { NS_CLIENT, NS_SERVER } netsrc_t;

typedef enum {
    ADDRTYPE_BAD = 0,
    ADDRTYPE_BOT,
    ADDRTYPE_LOOPBACK,
    ADDRTYPE_BROADCAST,
    ADDRTYPE_IP,
} netadrtype_t;

struct netadr_s {
    netadrtype_t type;
    byte ip[4];
    unsigned short port;  // network byte order
};
typedef netadr_s netadr_t;

void NET_Init(void);
void NET_Shutdown(void);
void NET_Sleep(int msec);
