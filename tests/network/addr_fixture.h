// Addresses for the network tests.
#pragma once

#include "network/net_ip.h"

#include <arpa/inet.h>
#include <cstring>

namespace corvane_test {

// An IPv4 address a.b.c.d with the port in network order.
inline netadr_s Ip(int a, int b, int c, int d, int port = 0) {
    netadr_s n;
    memset(&n, 0, sizeof(n));
    n.type = ADDRTYPE_IP;
    n.ip[0] = (byte)a, n.ip[1] = (byte)b, n.ip[2] = (byte)c, n.ip[3] = (byte)d;
    n.port = htons((unsigned short)port);
    return n;
}

}  // namespace corvane_test
