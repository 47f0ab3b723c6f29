// Network addresses: parsing, printing and comparison, and the generic send
// path with the out-of-band framing (four 0xFF bytes in front).
#include "network/net_ip.h"

#include "common/common.h"
#include "network/huffman.h"
#include "network/msg.h"
#include "network/net_chan.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Indexed by netsrc_t; the channel traces print netsrcString[chan->side], so the order here must
// follow the enum's values.
const char *netsrcString[2] = {"client", "server"};

// Accepts a name or dotted quad with an optional ":port". Only the exact text "localhost" gives a
// loopback address; "localhost:29070" goes through the resolver and becomes an IP address.
kboolean NET_StringToAdr(const char *s, netadr_s *a) {
    if (!strcmp(s, "localhost")) {
        memset(a, 0, sizeof(*a));
        a->type = ADDRTYPE_LOOPBACK;
        return ktrue;
    }
    char base[MAX_STRING_CHARS];
    // The text is split in a copy because s is const: the colon is overwritten with a terminator,
    // and port then points just behind it.
    K_strncpyz(base, s, sizeof(base));
    char *port = strchr(base, ':');
    if (port) *port++ = 0;
    static const byte allOnes[4] = {255, 255, 255, 255};
    if (!Sys_StringToAdr(base, a) || !memcmp(a->ip, allOnes, 4)) {
        a->type = ADDRTYPE_BAD;
        return kfalse;
    }
    // The port is kept in network byte order, as sockaddr_in wants it; printing has to go through
    // ntohs.
    a->port = htons(port ? (unsigned short)strtol(port, nullptr, 10) : (unsigned short)PORT_SERVER);
    return ktrue;
}

// The result lives in one static buffer that the next call overwrites, so two addresses can't be
// printed by a single Com_Printf without copying the first.
const char *NET_AdrToString(netadr_s a) {
    static char s[64];
    switch (a.type) {
    case ADDRTYPE_LOOPBACK: Com_sprintf(s, sizeof(s), "loopback"); break;
    case ADDRTYPE_BOT: Com_sprintf(s, sizeof(s), "bot"); break;
    case ADDRTYPE_IP:
        Com_sprintf(s, sizeof(s), "%i.%i.%i.%i:%hu", a.ip[0], a.ip[1], a.ip[2], a.ip[3], ntohs(a.port));
        break;
    case ADDRTYPE_BROADCAST: Com_sprintf(s, sizeof(s), "255.255.255.255:%hu", ntohs(a.port)); break;
    default: Com_sprintf(s, sizeof(s), "BAD"); break;
    }
    return s;
}

// Equal when the types match and, for IP, the first `bits` bits of the
// addresses match; `what` names the caller in the bad-type message.
static kboolean NET_CompareBits(const netadr_s &a, const netadr_s &b, unsigned bits, const char *what) {
    if (a.type != b.type) return kfalse;
    if (a.type == ADDRTYPE_LOOPBACK) return ktrue;
    if (a.type != ADDRTYPE_IP) {
        Com_Printf("%s: bad address type\n", what);
        return kfalse;
    }
    if (bits > 32) bits = 32;
    // With bits = 20, two whole bytes are compared and rest is 4, giving mask 0xF0 for the high
    // half of the third byte. With 32, rest is 0 and ip[4] is never touched; with 0, any two IP
    // addresses match.
    unsigned whole = bits / 8, rest = bits % 8;
    if (memcmp(a.ip, b.ip, whole)) return kfalse;
    if (rest) {
        byte mask = (byte)(0xFF << (8 - rest));
        if ((a.ip[whole] ^ b.ip[whole]) & mask) return kfalse;
    }
    return ktrue;
}

// A negative netmask turns into a huge unsigned value and is clamped to 32, so it demands a full
// match.
kboolean NET_CompareBaseAdrMask(netadr_s a, netadr_s b, int netmask) {
    return NET_CompareBits(a, b, (unsigned)netmask, "NET_CompareBaseAdr");
}

kboolean NET_CompareBaseAdr(netadr_s a, netadr_s b) { return NET_CompareBits(a, b, 32, "NET_CompareBaseAdr"); }

// Loopback addresses are equal whatever their ports hold.
kboolean NET_CompareAdr(netadr_s a, netadr_s b) {
    if (!NET_CompareBits(a, b, 32, "NET_CompareAdr")) return kfalse;
    return a.type == ADDRTYPE_LOOPBACK || a.port == b.port;
}

kboolean NET_IsLocalAddress(netadr_s adr) { return adr.type == ADDRTYPE_LOOPBACK; }

kboolean NET_IsOutOfBand(const byte *data, int length) {
    if (length < OOB_MARKER_SIZE) return kfalse;
    for (int i = 0; i < OOB_MARKER_SIZE; i++)
        if (data[i] != 0xFF) return kfalse;
    return ktrue;
}

static void NET_PutOutOfBandMarker(byte *data) { memset(data, 0xFF, OOB_MARKER_SIZE); }

void NET_SendPacket(netsrc_t sock, int length, const void *data, netadr_s to) {
    if (showpackets && showpackets->integer && NET_IsOutOfBand((const byte *)data, length))
        Com_Printf("send packet %4i\n", length);
    // Bot and bad addresses must stop here, since Sys_SendPacket raises a fatal error for any type
    // but IP and broadcast.
    switch (to.type) {
    case ADDRTYPE_LOOPBACK: NET_SendLoopPacket(sock, length, data, to); break;
    case ADDRTYPE_BROADCAST:
    case ADDRTYPE_IP: Sys_SendPacket(length, data, to); break;
    default: break;  // bad and bot addresses are never sent to
    }
}

void NET_OutOfBandPrint(netsrc_t sock, netadr_s adr, const char *format, ...) {
    static byte string[NET_OOB_BUFFER];
    NET_PutOutOfBandMarker(string);
    char *text = (char *)string + OOB_MARKER_SIZE;
    va_list argptr;
    va_start(argptr, format);
    // vsnprintf cuts text that is too long and still terminates it, so the strlen below counts
    // just what fits behind the marker.
    vsnprintf(text, sizeof(string) - OOB_MARKER_SIZE, format, argptr);
    va_end(argptr);
    NET_SendPacket(sock, OOB_MARKER_SIZE + (int)strlen(text), string, adr);
}

void NET_OutOfBandData(netsrc_t sock, netadr_s adr, const byte *data, int len) {
    static byte string[NET_OOB_BUFFER];
    // Checked before the memcpy, with room kept for the marker; a negative len would turn into a
    // huge size there.
    if (len < 0 || len > (int)sizeof(string) - OOB_MARKER_SIZE) {
        Com_Printf("WARNING: NET_OutOfBandData: %i bytes do not fit a packet\n", len);
        return;
    }
    NET_PutOutOfBandMarker(string);
    memcpy(string + OOB_MARKER_SIZE, data, len);
    msg_s mbuf;
    MSG_InitOOB(&mbuf, string, sizeof(string));
    // The bytes were copied in behind the message writer's back, so the length has to be set by
    // hand before coding.
    mbuf.usedBytes = len + OOB_MARKER_SIZE;
    // Sent uncoded, the far end would decode garbage: refuse instead.
    if (mbuf.usedBytes > 12 && !Huff_Compress(&mbuf, 12)) {
        Com_Printf("WARNING: NET_OutOfBandData: %i bytes do not fit a packet once coded\n", len);
        return;
    }
    // Size and data come from mbuf rather than len, because coding changes the length. Totals of
    // 12 bytes or less, the marker and up to 8 bytes of data, go out uncoded.
    NET_SendPacket(sock, mbuf.usedBytes, mbuf.data, adr);
}
