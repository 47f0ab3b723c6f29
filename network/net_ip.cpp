// The process's one non-blocking IPv4 UDP socket: opening it from the net_*
// cvars, waiting on it between frames, reading every waiting datagram and
// sending, plus name resolution and the local-network test.
#include "network/net_ip.h"

#include "common/common.h"
#include "platform/sys_public.h"
#include "network/msg.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <ctime>
#include <unistd.h>

static int ip_socket = -1;
static kboolean networkingEnabled;
static byte localIP[MAX_LOCAL_IPS][4];
static int numIP;

static cvar_s *net_enabled;
static cvar_s *net_forcenonlocal;
static cvar_s *net_ip;
static cvar_s *net_port;
static cvar_s *net_socksEnabled;
static cvar_s *net_dropsim;

const char *NET_ErrorString(void) { return strerror(errno); }

static void SockadrToNetadr(const sockaddr_in &s, netadr_s *a) {
    memset(a, 0, sizeof(*a));
    a->type = ADDRTYPE_IP;
    memcpy(a->ip, &s.sin_addr.s_addr, 4);
    a->port = s.sin_port;
}

static void NetadrToSockadr(const netadr_s &a, sockaddr_in *s) {
    memset(s, 0, sizeof(*s));
    s->sin_family = AF_INET;
    if (a.type == ADDRTYPE_BROADCAST) s->sin_addr.s_addr = INADDR_BROADCAST;
    else memcpy(&s->sin_addr.s_addr, a.ip, 4);
    s->sin_port = a.port;
}

// A dotted quad when the text begins with a digit (inet_addr: an unparsable
// quad gives all ones), else the first IPv4 address of the host name.
static kboolean NET_ResolveIPv4(const char *s, byte out[4]) {
    if (s[0] >= '0' && s[0] <= '9') {
        in_addr_t a = inet_addr(s);
        memcpy(out, &a, 4);
        return ktrue;
    }
    hostent *h = gethostbyname(s);
    if (!h || h->h_addrtype != AF_INET || !h->h_addr_list[0]) return kfalse;
    memcpy(out, h->h_addr_list[0], 4);
    return ktrue;
}

kboolean Sys_StringToAdr(const char *s, netadr_s *a) {
    memset(a, 0, sizeof(*a));
    if (!NET_ResolveIPv4(s, a->ip)) return kfalse;
    a->type = ADDRTYPE_IP;
    return ktrue;
}

kboolean Sys_IsLANAddress(netadr_s adr) {
    if (!net_forcenonlocal) net_forcenonlocal = Cvar_Get("net_forcenonlocal", "0", 0);
    if (net_forcenonlocal->integer) return kfalse;
    if (adr.type == ADDRTYPE_LOOPBACK) return ktrue;
    if (adr.type != ADDRTYPE_IP) return kfalse;
    const byte *ip = adr.ip;
    if (ip[0] == 10 || ip[0] == 127) return ktrue;
    if (ip[0] == 172 && (ip[1] & 0xF0) == 16) return ktrue;
    if (ip[0] == 192 && ip[1] == 168) return ktrue;
    for (int i = 0; i < numIP; i++)
        if (!memcmp(ip, localIP[i], 3)) return ktrue;
    return kfalse;
}

void Sys_ShowIP(void) {
    for (int i = 0; i < numIP; i++)
        Com_Printf("IP: %i.%i.%i.%i\n", localIP[i][0], localIP[i][1], localIP[i][2], localIP[i][3]);
}

static void NET_GetLocalAddress(void) {
    numIP = 0;
    char hostname[256];
    if (gethostname(hostname, sizeof(hostname)) == -1) return;
    hostname[sizeof(hostname) - 1] = 0;
    hostent *h = gethostbyname(hostname);
    if (!h) return;
    Com_Printf("Hostname: %s\n", h->h_name);
    for (int n = 0; h->h_aliases[n]; n++) Com_Printf("Alias: %s\n", h->h_aliases[n]);
    if (h->h_addrtype != AF_INET) return;
    for (int n = 0; h->h_addr_list[n] && numIP < MAX_LOCAL_IPS; n++) {
        memcpy(localIP[numIP], h->h_addr_list[n], 4);
        numIP++;
    }
    Sys_ShowIP();
}

// One socket bound to iface:port (port -1 takes any); -1 on failure with the
// system error in *err (0 when the interface name did not resolve).
static int NET_IPSocket(const char *iface, int port, int *err) {
    *err = 0;
    Com_Printf("Opening IP socket: %s:%i\n", iface, port);
    int s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == -1) {
        *err = errno;
        Com_Printf("WARNING: NET_IPSocket: socket: %s\n", NET_ErrorString());
        return -1;
    }
    int on = 1;
    if (ioctl(s, FIONBIO, &on) == -1) {
        *err = errno;
        Com_Printf("WARNING: NET_IPSocket: ioctl FIONBIO: %s\n", NET_ErrorString());
        close(s);
        return -1;
    }
    if (setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) == -1)
        Com_Printf("WARNING: NET_IPSocket: setsockopt SO_BROADCAST: %s\n", NET_ErrorString());

    sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    if (!iface[0] || !K_stricmp(iface, "localhost")) {
        address.sin_addr.s_addr = INADDR_ANY;
    } else if (!NET_ResolveIPv4(iface, (byte *)&address.sin_addr.s_addr)) {
        close(s);
        return -1;
    }
    address.sin_port = port == -1 ? 0 : htons((unsigned short)port);
    if (bind(s, (sockaddr *)&address, sizeof(address)) == -1) {
        *err = errno;
        Com_Printf("WARNING: NET_IPSocket: bind: %s\n", NET_ErrorString());
        close(s);
        return -1;
    }
    return s;
}

static void NET_OpenIP(void) {
    int port = net_port->integer;
    NET_GetLocalAddress();
    if (!(net_enabled->integer & 1)) return;
    for (int i = 0; i < NET_PORT_ATTEMPTS; i++) {
        int err;
        int s = NET_IPSocket(net_ip->string, port + i, &err);
        if (s != -1) {
            ip_socket = s;
            sockaddr_in bound;
            socklen_t len = sizeof(bound);
            int boundPort = port + i;
            if (getsockname(s, (sockaddr *)&bound, &len) == 0) boundPort = ntohs(bound.sin_port);
            Cvar_Set("net_port", va("%i", boundPort));
            net_port->modified = kfalse;  // our own correction is no change to reopen for
            if (net_socksEnabled->integer) NET_OpenSocks(boundPort);
            return;
        }
        if (err == EAFNOSUPPORT) break;
    }
    Com_Printf("WARNING: Couldn't bind to a v4 ip address.\n");
}

static void NET_CloseIP(void) {
    if (ip_socket != -1) {
        close(ip_socket);
        ip_socket = -1;
    }
    NET_CloseSocks();
}

struct netCvar_s {
    cvar_s **var;
    const char *name;
    const char *value;
    uint32_t flags;
};

// The proxy password is a secret: it is never archived (the user name is not
// a secret and keeps its flags).
static const netCvar_s netCvars[] = {
    {&net_enabled, "net_enabled", "1", CVAR_LATCH | CVAR_ARCHIVE},
    {&net_forcenonlocal, "net_forcenonlocal", "0", CVAR_LATCH | CVAR_ARCHIVE},
    {&net_ip, "net_ip", "localhost", CVAR_LATCH},
    {&net_port, "net_port", "29070", CVAR_LATCH},
    {&net_socksEnabled, "net_socksEnabled", "0", CVAR_LATCH | CVAR_ARCHIVE},
    {nullptr, "net_socksServer", "", CVAR_LATCH | CVAR_ARCHIVE},
    {nullptr, "net_socksPort", "1080", CVAR_LATCH | CVAR_ARCHIVE},
    {nullptr, "net_socksUsername", "", CVAR_LATCH | CVAR_ARCHIVE},
    {nullptr, "net_socksPassword", "", CVAR_LATCH},
};

// Creates the network cvars; ktrue when any of them changed since last read.
static kboolean NET_GetCvars(void) {
    kboolean modified = kfalse;
    for (const netCvar_s &c : netCvars) {
        cvar_s *v = Cvar_Get(c.name, c.value, c.flags);
        if (c.var) *c.var = v;
        if (v->modified) modified = ktrue;
        v->modified = kfalse;
    }
    net_dropsim = Cvar_Get("net_dropsim", "", CVAR_TEMP);
    return modified;
}

void NET_Config(kboolean enableNetworking) {
    Sys_SetNetworkShutdown(NET_Shutdown);
    kboolean modified = NET_GetCvars();
    if (!net_enabled->integer) enableNetworking = kfalse;
    if (enableNetworking == networkingEnabled && !modified) return;
    if (!enableNetworking && !networkingEnabled) return;

    kboolean start = kfalse, stop = kfalse;
    if (enableNetworking == networkingEnabled) {
        stop = start = ktrue;
    } else if (enableNetworking) {
        networkingEnabled = ktrue;
        start = ktrue;
    } else {
        networkingEnabled = kfalse;
        stop = ktrue;
    }
    if (stop) NET_CloseIP();
    if (start && net_enabled->integer) NET_OpenIP();
}

void NET_Restart_f(void) { NET_Config(ktrue); }

void NET_Init(void) {
    NET_Config(ktrue);
    Cmd_AddCommand("net_restart", NET_Restart_f, "Restart the networking sub-system");
}

void NET_Shutdown(void) {
    if (networkingEnabled) NET_Config(kfalse);
}

enum readResult_e { READ_STOP, READ_PACKET };

// One datagram into msg (from its start, relay header removed). READ_STOP
// when nothing more is to be read in this wake-up.
static readResult_e NET_ReadDatagram(netadr_s *from, msg_s *msg, fd_set *fdr) {
    if (ip_socket == -1 || !FD_ISSET(ip_socket, fdr)) return READ_STOP;
    sockaddr_in sender;
    socklen_t senderLen = sizeof(sender);
    int ret = (int)recvfrom(ip_socket, msg->data, msg->maxsize, 0, (sockaddr *)&sender, &senderLen);
    if (ret == -1) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNRESET)
            Com_Printf("NET_GetPacket: %s\n", NET_ErrorString());
        return READ_STOP;
    }
    // A datagram that fills the buffer may have been cut by the kernel.
    kboolean oversize = ret >= msg->maxsize;
    if (NET_UsingSocks() && NET_SocksIsRelay(&sender)) {
        if (!NET_SocksUnwrap(msg->data, &ret, from)) return READ_STOP;
    } else {
        SockadrToNetadr(sender, from);
    }
    if (oversize) {
        Com_PeerPrintf("Oversize packet from %s\n", NET_AdrToString(*from));
        return READ_STOP;
    }
    msg->usedBytes = ret;
    msg->readPos = 0;
    msg->bitPos = 0;
    return READ_PACKET;
}

int NET_GetPacket(netadr_s *net_from, msg_s *net_message, fd_set *fdr) {
    return NET_ReadDatagram(net_from, net_message, fdr) == READ_PACKET;
}

static kboolean NET_DropSimulated(void) {
    if (!net_dropsim || net_dropsim->value <= 0 || net_dropsim->value > 100) return kfalse;
    // A percentage of the generator's range (RAND_MAX is 2^31 - 1 here).
    return rand() < (int)(net_dropsim->value * 21474836.47);
}

static netPacketHandler_t net_packetHandler;

void NET_SetPacketHandler(netPacketHandler_t handler) { net_packetHandler = handler; }

static long long NET_MonotonicMicroseconds(void) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

void NET_Event(fd_set *fdr) {
    static byte bufData[NET_RECV_BUFFER];
    // A flood must not hold off the frame: past the budget the wait returns
    // and what is still queued in the socket is read at the next wait.
    long long deadline = 0;
    for (;;) {
        msg_s netmsg;
        netadr_s from;
        MSG_Init(&netmsg, bufData, sizeof(bufData));
        // Counted from here: the very first MSG_Init builds the coding tables.
        if (!deadline) deadline = NET_MonotonicMicroseconds() + NET_EVENT_BUDGET_USEC;
        if (NET_ReadDatagram(&from, &netmsg, fdr) != READ_PACKET) return;
        if (!NET_DropSimulated() && comCvars.sv_running && comCvars.sv_running->integer && net_packetHandler) {
            // Without a running server the inert client would take it: dropped.
            net_packetHandler(&from, &netmsg);
        }
        if (NET_MonotonicMicroseconds() >= deadline) return;
    }
}

static void NET_Wait(timeval timeout) {
    fd_set fdr;
    FD_ZERO(&fdr);
    int highestfd = -1;
    if (ip_socket != -1) {
        FD_SET(ip_socket, &fdr);
        highestfd = ip_socket;
    }
    int ret = select(highestfd + 1, &fdr, nullptr, nullptr, &timeout);
    if (ret == -1) {
        // A signal (a stop request among them) ends the wait early: no failure.
        if (errno != EINTR) Com_Printf("Warning: select() syscall failed: %s\n", NET_ErrorString());
        return;
    }
    if (ret > 0) NET_Event(&fdr);
}

void NET_Sleep(int msec) {
    if (msec < 0) msec = 0;
    timeval timeout;
    timeout.tv_sec = msec / 1000;
    timeout.tv_usec = (msec % 1000) * 1000;
    NET_Wait(timeout);
}

void NET_SleepMicroseconds(int usec) {
    if (usec < 0) usec = 0;
    timeval timeout;
    timeout.tv_sec = usec / 1000000;
    timeout.tv_usec = usec % 1000000;
    NET_Wait(timeout);
}

// What a failed send does: a full socket buffer drops the datagram quietly,
// as does a broadcast with no route; anything else is printed.
static void NET_SendFailed(int err, const netadr_s &to) {
    if (err == EAGAIN || err == EWOULDBLOCK) return;
    if (err == EADDRNOTAVAIL && to.type == ADDRTYPE_BROADCAST) return;
    Com_Printf("NET_SendPacket: %s\n", strerror(err));
}

// The datagrams a send batch holds, copied, in the order they were sent.
// One thread: the batch is the socket layer's own queue.
namespace {
constexpr int kBatchDatagrams = 64;
constexpr int kBatchSlotBytes = 1500;  // larger datagrams are sent at once (after the queue)
struct sendBatch_s {
    bool open;
    int count;
    netadr_s to[kBatchDatagrams];
    sockaddr_in addr[kBatchDatagrams];
    int length[kBatchDatagrams];
    byte data[kBatchDatagrams][kBatchSlotBytes];
};
sendBatch_s sendBatch;
}  // namespace

// Sends the queued datagrams in order; each one that fails is handled as a
// single send's failure would be, and the rest go on.
static void NET_FlushSendBatch(void) {
    sendBatch_s &b = sendBatch;
    int sent = 0;
#ifdef __linux__
    mmsghdr headers[kBatchDatagrams];
    iovec parts[kBatchDatagrams];
    for (int i = 0; i < b.count; i++) {
        parts[i].iov_base = b.data[i];
        parts[i].iov_len = (size_t)b.length[i];
        memset(&headers[i], 0, sizeof(headers[i]));
        headers[i].msg_hdr.msg_name = &b.addr[i];
        headers[i].msg_hdr.msg_namelen = sizeof(b.addr[i]);
        headers[i].msg_hdr.msg_iov = &parts[i];
        headers[i].msg_hdr.msg_iovlen = 1;
    }
    while (sent < b.count && ip_socket != -1) {
        const int ret = sendmmsg(ip_socket, headers + sent, (unsigned)(b.count - sent), 0);
        if (ret > 0) {
            sent += ret;
            continue;
        }
        if (ret == -1 && errno == ENOSYS) break;  // no batched call: one by one below
        // the first datagram not sent failed: its error, then the next
        NET_SendFailed(ret == -1 ? errno : EIO, b.to[sent]);
        sent++;
    }
#endif
    for (; sent < b.count && ip_socket != -1; sent++) {
        if (sendto(ip_socket, b.data[sent], b.length[sent], 0, (sockaddr *)&b.addr[sent], sizeof(b.addr[sent])) == -1)
            NET_SendFailed(errno, b.to[sent]);
    }
    b.count = 0;
}

void NET_BeginSendBatch(void) {
    if (sendBatch.open) NET_FlushSendBatch();
    sendBatch.open = true;
}

void NET_EndSendBatch(void) {
    if (!sendBatch.open) return;
    NET_FlushSendBatch();
    sendBatch.open = false;
}

void Sys_SendPacket(int length, const void *data, netadr_s to) {
    if (to.type != ADDRTYPE_BROADCAST && to.type != ADDRTYPE_IP)
        Com_Error(ERROR_FATAL, "Sys_SendPacket: bad address type");
    if (ip_socket == -1 || length < 0) return;
    const bool relayed = to.type == ADDRTYPE_IP && NET_UsingSocks();
    if (sendBatch.open && !relayed && length <= kBatchSlotBytes) {
        sendBatch_s &b = sendBatch;
        if (b.count == kBatchDatagrams) NET_FlushSendBatch();
        b.to[b.count] = to;
        NetadrToSockadr(to, &b.addr[b.count]);
        b.length[b.count] = length;
        memcpy(b.data[b.count], data, (size_t)length);
        b.count++;
        return;
    }
    if (sendBatch.open) NET_FlushSendBatch();  // the order holds
    int ret;
    if (relayed) {
        ret = NET_SocksSend(ip_socket, length, data, to);
    } else {
        sockaddr_in addr;
        NetadrToSockadr(to, &addr);
        ret = (int)sendto(ip_socket, data, length, 0, (sockaddr *)&addr, sizeof(addr));
    }
    if (ret == -1) NET_SendFailed(errno, to);
}
