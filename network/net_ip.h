// The UDP socket (optionally through a SOCKS5 relay), network addresses, the
// in-process loopback queues and the generic send path with out-of-band
// framing.
//
// Threading: one thread; the address text buffer, the loopback queues and the
// receive buffer rely on it. NET_Sleep is the only place the process blocks
// (the SOCKS5 negotiation at socket opening aside).
// Byte order: netadr_s keeps ip and port in network byte order; the port is
// printed in host order.
// Returned text: NET_AdrToString returns one static 64-byte buffer shared by
// every address conversion, valid until the next one; callers copy it.
// Peers: nothing a datagram holds reaches Com_Error; malformed datagrams are
// dropped quietly.
#pragma once

#include "common/k_shared.h"

#include <sys/select.h>

struct msg_s;

typedef enum { NETSRC_CLIENT = 0, NETSRC_SERVER = 1 } netsrc_t;
// Earlier spellings of the two sides, kept for callers written against them.
constexpr netsrc_t NS_CLIENT = NETSRC_CLIENT;
constexpr netsrc_t NS_SERVER = NETSRC_SERVER;
extern const char *netsrcString[2];  // "client", "server"

typedef enum {
    ADDRTYPE_BAD = 0,
    ADDRTYPE_BOT,
    ADDRTYPE_LOOPBACK,
    ADDRTYPE_BROADCAST,
    ADDRTYPE_IP,
} netadrtype_t;

// A peer, passed by value.
struct netadr_s {
    netadrtype_t type;
    byte ip[4];           // network order
    unsigned short port;  // network byte order
};
typedef netadr_s netadr_t;

#define PORT_SERVER 29070          // default `net_port`, and the port of a name without ":"
#define NET_PORT_ATTEMPTS 10       // net_port, net_port + 1, ... net_port + 9
#define MAX_PACKETLEN 1400         // a loopback slot and a netchan packet buffer
#define NET_RECV_BUFFER 0xC001     // one received datagram; this size or more is oversize
#define NET_OOB_BUFFER 0xC000      // an out-of-band packet, its four 0xFF bytes included
#define OOB_MARKER_SIZE 4          // the four 0xFF bytes (int32 -1) in front of every out-of-band packet
#define SOCKS_HEADER_SIZE 10       // the relay header in front of every relayed datagram
#define MAX_LOCAL_IPS 16
// Time NET_Event may spend handling packets in one wake-up (microseconds):
// well under half a server frame at sv_fps 20 or 40, so the frame runs on
// time however fast datagrams arrive.
#define NET_EVENT_BUDGET_USEC 10000

// ---- the socket (net_ip.cpp) ----
// Opens the socket from the net_* cvars and adds "net_restart". net_port then
// holds the port actually bound (read back, so also for port 0 or -1).
void NET_Init(void);
void NET_Shutdown(void);  // closes the socket and the relay (process exit)
void NET_Config(kboolean enableNetworking);
void NET_Restart_f(void);
// Waits up to msec milliseconds (negative counts as 0) for a datagram, then
// reads the waiting ones and hands them to the server's packet handler, for
// at most NET_EVENT_BUDGET_USEC; the rest wait for the next call.
void NET_Sleep(int msec);
// The same with a timeout in microseconds.
void NET_SleepMicroseconds(int usec);
// Without a running server a datagram is read and dropped (the inert client
// has no packet handler).
void NET_Event(fd_set *fdr);
// Where NET_Event hands each datagram while a server runs; the spine
// registers Com_RunAndTimeServerPacket at start-up (unset: dropped).
typedef void (*netPacketHandler_t)(netadr_s *from, msg_s *msg);
void NET_SetPacketHandler(netPacketHandler_t handler);
// Reads one datagram into msg, readPos 0; 1 when one was read. A relayed
// datagram's header is removed (its payload moved to the front) rather than
// skipped, so readers that reset their read position start at the payload
// too. net_dropsim applies only in NET_Event.
int NET_GetPacket(netadr_s *net_from, msg_s *net_message, fd_set *fdr);
void Sys_SendPacket(int length, const void *data, netadr_s to);
// Between these two, datagrams to addresses (not through the relay) are
// queued and sent together with one batched call where the platform has one
// (one by one where not), in the order they were sent; a failed one is
// reported and dropped as a single send's would be. Any other send first
// sends the queue. The server's send pass is one batch.
void NET_BeginSendBatch(void);
void NET_EndSendBatch(void);
// A dotted quad (an unparsable one gives 255.255.255.255) or a host name;
// type IP, port 0. 1 on success, 0 when the name does not resolve.
kboolean Sys_StringToAdr(const char *s, netadr_s *a);
kboolean Sys_IsLANAddress(netadr_s adr);
void Sys_ShowIP(void);
const char *NET_ErrorString(void);

// ---- the SOCKS5 relay (net_socks.cpp) ----
// Asks the proxy named by net_socksServer/net_socksPort for a UDP relay for
// the local port (host order). Any failure leaves traffic direct. A user name
// or password over 255 bytes cannot be sent: it is refused with a warning
// before any connection is made.
void NET_OpenSocks(int port);
void NET_CloseSocks(void);
kboolean NET_UsingSocks(void);
// Whether from (a socket address, family AF_INET) is the granted relay.
kboolean NET_SocksIsRelay(const void *sockaddrIn);
// Sends data to `to` through the relay, behind the relay header; more than
// NET_OOB_BUFFER bytes are dropped with a warning.
int NET_SocksSend(int sock, int length, const void *data, const netadr_s &to);
// Strips the relay header from a datagram received from the relay: on
// success the payload is moved to the front, *length shrinks by the header,
// from holds the peer the header names, and the result is ktrue. A datagram
// too short or not starting 0, 0, 0, 1 gives kfalse.
kboolean NET_SocksUnwrap(byte *data, int *length, netadr_s *from);
// The 10-byte relay header for `to`.
void NET_SocksWriteHeader(byte *out, const netadr_s &to);

// ---- addresses, loopback queues and sending (net_addr.cpp, net_loopback.cpp) ----
// "localhost" is the loopback address; otherwise host[:port], port 29070 when
// none is given. 0 (type BAD) when the host does not resolve or is
// 255.255.255.255.
kboolean NET_StringToAdr(const char *s, netadr_s *a);
// "BAD", "bot", "loopback", "%i.%i.%i.%i:%hu"; a broadcast address prints as
// "255.255.255.255:%hu", where it is sent (a choice: no text was defined for it).
const char *NET_AdrToString(netadr_s a);
kboolean NET_CompareAdr(netadr_s a, netadr_s b);
kboolean NET_CompareBaseAdr(netadr_s a, netadr_s b);
kboolean NET_CompareBaseAdrMask(netadr_s a, netadr_s b, int netmask);
kboolean NET_IsLocalAddress(netadr_s adr);

// Puts a packet on the other side's queue. A packet longer than a slot
// (MAX_PACKETLEN) is refused with a warning rather than cut.
void NET_SendLoopPacket(netsrc_t sock, int length, const void *data, netadr_s to);
// Takes the oldest packet waiting for `sock`. A packet longer than the
// message's buffer is skipped (never cut, never copied past maxsize).
kboolean NET_GetLoopPacket(netsrc_t sock, netadr_s *net_from, msg_s *net_message);
void NET_SendPacket(netsrc_t sock, int length, const void *data, netadr_s to);
void NET_OutOfBandPrint(netsrc_t sock, netadr_s adr, const char *format, ...) K_PRINTF(3, 4);
void NET_OutOfBandData(netsrc_t sock, netadr_s adr, const byte *data, int len);
// ktrue when the packet starts with the out-of-band marker.
kboolean NET_IsOutOfBand(const byte *data, int length);
