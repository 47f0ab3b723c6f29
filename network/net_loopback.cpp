// The in-process loopback queues that stand in for the socket between the two
// sides of one process: element 0 is read by the client side, 1 by the server.
#include "network/net_ip.h"

#include "common/common.h"
#include "network/msg.h"

#include <cstring>

#define MAX_LOOPBACK 16  // slots per queue; a full queue overwrites its oldest

struct loopmsg_s {
    byte data[MAX_PACKETLEN];
    int datalen;
};

// taken and queued grow for ever; their low bits pick the slot. Unsigned, so
// their wrap is defined and their difference stays the number waiting.
struct loopback_s {
    loopmsg_s msgs[MAX_LOOPBACK];
    unsigned taken, queued;
};

static loopback_s loopbacks[2];

void NET_SendLoopPacket(netsrc_t sock, int length, const void *data, netadr_s) {
    if (length < 0 || length > MAX_PACKETLEN) {
        Com_Printf("WARNING: NET_SendLoopPacket: %i bytes do not fit a loopback slot\n", length);
        return;
    }
    loopback_s *loop = &loopbacks[sock ^ 1];
    loopmsg_s *slot = &loop->msgs[loop->queued & (MAX_LOOPBACK - 1)];
    loop->queued++;
    memcpy(slot->data, data, length);
    slot->datalen = length;
}

kboolean NET_GetLoopPacket(netsrc_t sock, netadr_s *net_from, msg_s *net_message) {
    loopback_s *loop = &loopbacks[sock];
    if (loop->queued - loop->taken > MAX_LOOPBACK) loop->taken = loop->queued - MAX_LOOPBACK;
    while (loop->queued != loop->taken) {
        const loopmsg_s *slot = &loop->msgs[loop->taken & (MAX_LOOPBACK - 1)];
        loop->taken++;
        if (slot->datalen > net_message->maxsize) continue;  // never cut, never overrun
        memcpy(net_message->data, slot->data, slot->datalen);
        net_message->usedBytes = slot->datalen;
        net_message->readPos = 0;
        net_message->bitPos = 0;
        memset(net_from, 0, sizeof(*net_from));
        net_from->type = ADDRTYPE_LOOPBACK;
        return ktrue;
    }
    return kfalse;
}
