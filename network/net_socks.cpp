// The SOCKS5 UDP relay: method negotiation, the user name and password login,
// UDP ASSOCIATE, and the relay header on every datagram exchanged with the
// relay. Every failure is printed and leaves traffic direct.
#include "network/net_ip.h"

#include "common/common.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Obtains a UDP relay from a SOCKS5 proxy and carries datagrams through it. NET_OpenSocks connects
// over TCP, agrees on a login method and asks for the relay; usingSocks is set only when each step
// succeeded, and a failure on the way closes the connection again. The relay address learned there
// is shared state: NET_SocksSend sends to it and NET_SocksIsRelay compares senders with it. The
// TCP socket stays open afterwards, because in SOCKS5 a relay ends with the connection that asked
// for it.
#define SOCKS_MAX_FIELD 255  // a user name or password travels behind a one-byte length
#define SOCKS_REPLY_BUFFER 64

// -1 stands for no connection, since 0 is a valid descriptor.
static int socks_socket = -1;
static kboolean usingSocks;
// Held in network byte order as the proxy sent it. NET_CloseSocks leaves it unchanged, so
// usingSocks, not this address, tells whether a relay is in use.
static sockaddr_in socksRelayAddr;
// Room for the largest datagram behind the header.
static byte socksBuf[NET_OOB_BUFFER + SOCKS_HEADER_SIZE];

kboolean NET_UsingSocks(void) { return usingSocks; }

// Also cleans up a half-finished opening, where the socket exists but usingSocks was not yet set.
// A second call finds -1 and closes nothing.
void NET_CloseSocks(void) {
    if (socks_socket != -1) {
        close(socks_socket);
        socks_socket = -1;
    }
    usingSocks = kfalse;
}

// send may take only part of the data, so the loop goes on from the first unsent byte: if 4 of 10
// are taken, the next call offers 6.
static kboolean Socks_Send(const byte *data, int length) {
    for (int sent = 0; sent < length;) {
        // MSG_NOSIGNAL turns a connection closed by the proxy into an ordinary error; without it,
        // SIGPIPE would by default end the process.
        ssize_t r = send(socks_socket, data + sent, length - sent, MSG_NOSIGNAL);
        if (r == -1) {
            if (errno == EINTR) continue;
            Com_Printf("NET_OpenSocks: send: %s\n", NET_ErrorString());
            return kfalse;
        }
        sent += (int)r;
    }
    return ktrue;
}

// Reads until at least `need` bytes arrived (a reply may come in pieces) or
// the proxy closed the connection; the byte count, -1 after a receive error.
static int Socks_Recv(byte *buf, int need) {
    int total = 0;
    while (total < need) {
        // Offers all the room left, so the count can exceed need; callers wanting 2 bytes reject a
        // longer reply. buf must hold SOCKS_REPLY_BUFFER bytes, whatever need is.
        ssize_t r = recv(socks_socket, buf + total, SOCKS_REPLY_BUFFER - total, 0);
        if (r == -1) {
            if (errno == EINTR) continue;
            Com_Printf("NET_OpenSocks: recv: %s\n", NET_ErrorString());
            return -1;
        }
        // The short count fails the caller's length check.
        if (r == 0) break;
        total += (int)r;
    }
    return total;
}

// A failure may leave the socket open; NET_OpenSocks then closes it.
static kboolean Socks_Connect(void) {
    socks_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socks_socket == -1) {
        Com_Printf("WARNING: NET_OpenSocks: socket: %s\n", NET_ErrorString());
        return kfalse;
    }
    hostent *h = gethostbyname(Cvar_VariableString("net_socksServer"));
    if (!h) {
        Com_Printf("WARNING: NET_OpenSocks: gethostbyname: %s\n", hstrerror(h_errno));
        return kfalse;
    }
    if (h->h_addrtype != AF_INET || !h->h_addr_list[0]) {
        Com_Printf("WARNING: NET_OpenSocks: gethostbyname: address type was not AF_INET\n");
        return kfalse;
    }
    sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    // Already in network order, and 4 bytes long because the address type was checked above.
    memcpy(&address.sin_addr.s_addr, h->h_addr_list[0], 4);
    address.sin_port = htons((unsigned short)Cvar_VariableIntegerValue("net_socksPort"));
    if (connect(socks_socket, (sockaddr *)&address, sizeof(address)) == -1) {
        Com_Printf("NET_OpenSocks: connect: %s\n", NET_ErrorString());
        return kfalse;
    }
    return ktrue;
}

// The RFC 1929 sub-negotiation.
static kboolean Socks_Login(const char *user, const char *pass) {
    // 513 bytes: a version, two length bytes and two fields of up to 255. The copies below rely on
    // NET_OpenSocks having refused longer strings. User "ab" with password "c" gives 1, 2, 'a',
    // 'b', 1, 'c'.
    byte buf[3 + 2 * SOCKS_MAX_FIELD];
    int ulen = (int)strlen(user), plen = (int)strlen(pass);
    int len = 0;
    buf[len++] = 1;
    buf[len++] = (byte)ulen;
    memcpy(buf + len, user, ulen);
    len += ulen;
    buf[len++] = (byte)plen;
    memcpy(buf + len, pass, plen);
    len += plen;
    if (!Socks_Send(buf, len)) return kfalse;

    byte reply[SOCKS_REPLY_BUFFER];
    int r = Socks_Recv(reply, 2);
    if (r == -1) return kfalse;
    if (r != 2 || reply[0] != 1) {
        Com_Printf("NET_OpenSocks: bad response\n");
        return kfalse;
    }
    if (reply[1] != 0) {
        Com_Printf("NET_OpenSocks: authentication failed\n");
        return kfalse;
    }
    return ktrue;
}

static kboolean Socks_Negotiate(int port) {
    const char *user = Cvar_VariableString("net_socksUsername");
    const char *pass = Cvar_VariableString("net_socksPassword");
    // Either one is enough; the empty one is sent with length 0.
    kboolean login = user[0] || pass[0];

    byte buf[SOCKS_REPLY_BUFFER];
    int len = 0;
    buf[len++] = 5;
    if (login) {
        // Two methods are offered, 0 (no authentication) and 2 (user name and password), and the
        // proxy picks one.
        buf[len++] = 2;
        buf[len++] = 0;
        buf[len++] = 2;
    } else {
        buf[len++] = 1;
        buf[len++] = 0;
    }
    if (!Socks_Send(buf, len)) return kfalse;

    int r = Socks_Recv(buf, 2);
    if (r == -1) return kfalse;
    if (r != 2 || buf[0] != 5) {
        Com_Printf("NET_OpenSocks: bad response\n");
        return kfalse;
    }
    if (buf[1] == 2) {
        if (!Socks_Login(user, pass)) return kfalse;
    } else if (buf[1] != 0) {
        Com_Printf("NET_OpenSocks: request denied\n");
        return kfalse;
    }

    // UDP ASSOCIATE for our port, from any address.
    byte request[10] = {5, 3, 0, 1, 0, 0, 0, 0, 0, 0};
    // Port 29070 is 0x718E, so bytes 8 and 9 of the request become 0x71 and 0x8E.
    unsigned short netPort = htons((unsigned short)port);
    memcpy(request + 8, &netPort, 2);
    if (!Socks_Send(request, sizeof(request))) return kfalse;

    // Ten bytes make up a reply with an IPv4 address: four of header, four of address, two of
    // port.
    r = Socks_Recv(buf, 10);
    if (r == -1) return kfalse;
    if (r < 10 || buf[0] != 5) {
        Com_Printf("NET_OpenSocks: bad response\n");
        return kfalse;
    }
    if (buf[1] != 0) {
        Com_Printf("NET_OpenSocks: request denied: %i\n", buf[1]);
        return kfalse;
    }
    if (buf[3] != 1) {
        Com_Printf("NET_OpenSocks: relay address is not IPV4: %i\n", buf[3]);
        return kfalse;
    }
    memset(&socksRelayAddr, 0, sizeof(socksRelayAddr));
    socksRelayAddr.sin_family = AF_INET;
    memcpy(&socksRelayAddr.sin_addr.s_addr, buf + 4, 4);
    memcpy(&socksRelayAddr.sin_port, buf + 8, 2);
    return ktrue;
}

void NET_OpenSocks(int port) {
    // Drops an earlier relay first, so a failed reopening ends in direct traffic and not on the
    // old relay.
    NET_CloseSocks();
    Com_Printf("Opening connection to SOCKS server.\n");
    if (strlen(Cvar_VariableString("net_socksUsername")) > SOCKS_MAX_FIELD ||
        strlen(Cvar_VariableString("net_socksPassword")) > SOCKS_MAX_FIELD) {
        Com_Printf("WARNING: NET_OpenSocks: user name and password may have at most %i characters each\n",
                   SOCKS_MAX_FIELD);
        return;
    }
    if (Socks_Connect() && Socks_Negotiate(port)) {
        usingSocks = ktrue;
        return;
    }
    NET_CloseSocks();
}

kboolean NET_SocksIsRelay(const void *sockaddrIn) {
    const sockaddr_in *s = (const sockaddr_in *)sockaddrIn;
    return s->sin_addr.s_addr == socksRelayAddr.sin_addr.s_addr && s->sin_port == socksRelayAddr.sin_port;
}

void NET_SocksWriteHeader(byte *out, const netadr_s &to) {
    out[0] = 0;  // reserved
    out[1] = 0;
    out[2] = 0;  // fragment number
    out[3] = 1;  // IPv4
    memcpy(out + 4, to.ip, 4);
    // The port is in network order already, so it is copied without htons.
    memcpy(out + 8, &to.port, 2);
}

int NET_SocksSend(int sock, int length, const void *data, const netadr_s &to) {
    // The limit works out at 49152 bytes, which with the header exactly fills socksBuf.
    if (length > (int)sizeof(socksBuf) - SOCKS_HEADER_SIZE) {
        Com_Printf("WARNING: NET_SendPacket: %i bytes are too many for the SOCKS relay\n", length);
        return 0;
    }
    NET_SocksWriteHeader(socksBuf, to);
    memcpy(socksBuf + SOCKS_HEADER_SIZE, data, length);
    // The result counts the header too: a payload of 100 bytes returns 110. A failed send gives
    // -1.
    return (int)sendto(sock, socksBuf, length + SOCKS_HEADER_SIZE, 0, (const sockaddr *)&socksRelayAddr,
                       sizeof(socksRelayAddr));
}

kboolean NET_SocksUnwrap(byte *data, int *length, netadr_s *from) {
    // Tested before anything is written, so a refused datagram leaves data, length and from
    // untouched.
    if (*length < SOCKS_HEADER_SIZE || data[0] != 0 || data[1] != 0 || data[2] != 0 || data[3] != 1)
        return kfalse;
    memset(from, 0, sizeof(*from));
    from->type = ADDRTYPE_IP;
    memcpy(from->ip, data + 4, 4);
    memcpy(&from->port, data + 8, 2);
    *length -= SOCKS_HEADER_SIZE;
    // The two ranges can overlap, hence memmove. A datagram of exactly 10 bytes succeeds with
    // length 0.
    memmove(data, data + SOCKS_HEADER_SIZE, *length);
    return ktrue;
}
