// Every datagram the server receives: connectionless requests under the
// leaky-bucket rate limits (status, info, the remote console; challenges and
// connects are handed on), sequenced packets matched to their client slots,
// and the heartbeats to the master servers.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <arpa/inet.h>

#include "network/huffman.h"
#include "network/msg.h"
#include "platform/sys_public.h"
#include "server/server.h"
#include "server/sv_clients.h"
#include "server/sv_stream.h"

svRateLimits_s svRateLimits;

// Per-address limit of every query, the shared limit of status and info
// replies, and the shared limit of wrong remote-console passwords.
#define ADDRESS_BURST 10
#define ADDRESS_PERIOD 1000
#define OUTBOUND_BURST 10
#define OUTBOUND_PERIOD 100
#define BAD_RCON_BURST 10
#define BAD_RCON_PERIOD 1000

#define MAX_QUERY_CHALLENGE 128        // longest challenge a query may carry
// Longest coded part of a connect packet (behind its 12-byte prefix): the
// text it codes is at most a user info with its quotes and line end
// (MAX_INFO_STRING + 3 bytes), and no symbol of the adaptive code takes more
// than 24 bits (a code at most 16 deep in a tree of at most that many
// counts, then an escaped byte's 8 raw bits), behind the 2-byte length.
#define CONNECT_CODED_MAX (2 + ((MAX_INFO_STRING + 3) * 24 + 7) / 8)
#define STATUS_PLAYERS_LENGTH 49152    // player list of a status reply, NUL included
#define SV_OUTPUTBUF_LENGTH (1024 - 16)  // remote-console output per "print" packet

// ---- rate limits ----

static int SVC_HashForAddress(netadr_s address) {
    if (address.type != ADDRTYPE_IP) return 0;
    const byte *ip = address.ip;
    int h = ip[0] * 119 + ip[1] * 120 + ip[2] * 121 + ip[3] * 122;
    return (h ^ (h >> 10)) & (MAX_HASHES - 1);
}

// The buckets in the order of their last use: the oldest is the first to be
// reused. bucketsTaken counts the slots handed out since the last clear; the
// ones above it have never been used.
static leakyBucket_s *bucketOldest, *bucketNewest;
static int bucketsTaken;

void SVC_ClearBuckets(void) {
    memset(svRateLimits.buckets, 0, sizeof(svRateLimits.buckets));
    memset(svRateLimits.hashes, 0, sizeof(svRateLimits.hashes));
    bucketOldest = bucketNewest = nullptr;
    bucketsTaken = 0;
}

static void SVC_UnlinkUse(leakyBucket_s *b) {
    if (b->older)
        b->older->newer = b->newer;
    else
        bucketOldest = b->newer;
    if (b->newer)
        b->newer->older = b->older;
    else
        bucketNewest = b->older;
    b->older = b->newer = nullptr;
}

static void SVC_LinkNewest(leakyBucket_s *b) {
    b->older = bucketNewest;
    b->newer = nullptr;
    if (bucketNewest)
        bucketNewest->newer = b;
    else
        bucketOldest = b;
    bucketNewest = b;
}

static void SVC_UnlinkBucket(leakyBucket_s *bucket) {
    if (bucket->prev)
        bucket->prev->next = bucket->next;
    else if (svRateLimits.hashes[bucket->hash] == bucket)
        svRateLimits.hashes[bucket->hash] = bucket->next;
    if (bucket->next) bucket->next->prev = bucket->prev;
    SVC_UnlinkUse(bucket);
    memset(bucket, 0, sizeof(*bucket));
}

static leakyBucket_s *SVC_TakeBucket(leakyBucket_s *b, netadr_s address, int hash, int now) {
    b->type = address.type;
    memcpy(b->ipv4, address.ip, 4);
    b->lastTime = now;
    b->burst = 0;
    b->hash = hash;
    b->prev = nullptr;
    b->next = svRateLimits.hashes[hash];
    if (b->next) b->next->prev = b;
    svRateLimits.hashes[hash] = b;
    SVC_LinkNewest(b);
    return b;
}

// Constant time per request, whatever a flood of fresh addresses does: the
// address's own bucket through its hash chain, else the least recently used
// bucket when it has drained long ago (or its clock went back), else a slot
// never used, else - a full table, addresses can be spoofed by the thousand -
// the least recently used bucket all the same, so new addresses are never
// locked out.
static leakyBucket_s *SVC_BucketForAddress(netadr_s address, int burst, int period, int now) {
    int hash = SVC_HashForAddress(address);

    if (address.type == ADDRTYPE_IP) {
        for (leakyBucket_s *b = svRateLimits.hashes[hash]; b; b = b->next)
            if (b->type == ADDRTYPE_IP && !memcmp(b->ipv4, address.ip, 4)) {
                SVC_UnlinkUse(b);
                SVC_LinkNewest(b);
                return b;
            }
    }

    leakyBucket_s *oldest = bucketOldest;
    if (oldest) {
        const int interval = now - oldest->lastTime;
        const bool drained = interval > burst * period || interval < 0;
        if (drained || bucketsTaken >= MAX_BUCKETS) {
            SVC_UnlinkBucket(oldest);
            return SVC_TakeBucket(oldest, address, hash, now);
        }
    }
    return SVC_TakeBucket(&svRateLimits.buckets[bucketsTaken++], address, hash, now);
}

kboolean SVC_RateLimit(leakyBucket_s *bucket, int burst, int period, int now) {
    if (!bucket) return ktrue;
    int interval = now - bucket->lastTime;
    int expired = interval / period;
    int remainder = interval % period;
    if (expired > bucket->burst || interval < 0) {
        bucket->burst = 0;
        bucket->lastTime = now;
    } else {
        bucket->burst -= expired;
        bucket->lastTime = now - remainder;
    }
    if (bucket->burst < burst) {
        bucket->burst++;
        return kfalse;
    }
    return ktrue;
}

kboolean SVC_RateLimitAddress(netadr_s from, int burst, int period, int now) {
    return SVC_RateLimit(SVC_BucketForAddress(from, burst, period, now), burst, period, now);
}

// ---- status and info ----

// Both queries: the per-address and the shared reply limit, and the length
// of the caller's challenge. ktrue when the query is answered.
static kboolean SVC_QueryAllowed(netadr_s from, const char *name) {
    if (SVC_RateLimitAddress(from, ADDRESS_BURST, ADDRESS_PERIOD, Sys_Milliseconds())) {
        Com_DPrintf("%s: rate limit from %s exceeded, dropping request\n", name,
                    NET_AdrToString(from));
        return kfalse;
    }
    if (SVC_RateLimit(&svRateLimits.outbound, OUTBOUND_BURST, OUTBOUND_PERIOD, Sys_Milliseconds())) {
        Com_DPrintf("%s: rate limit exceeded, dropping request\n", name);
        return kfalse;
    }
    return strlen(Cmd_Argv(1)) <= MAX_QUERY_CHALLENGE;
}

static int SV_SlotCount(void) { return svs.clients ? svCvars.maxclients->integer : 0; }

static int SV_ClientScore(int clientNum) {
    return sv.gameClients ? SV_GameClientNum(clientNum)->persistant[0] : 0;
}

void SVC_Status(netadr_s from) {
    if (!SVC_QueryAllowed(from, "SVC_Status")) return;

    char infostring[MAX_INFO_STRING];
    K_strncpyz(infostring, Cvar_InfoString(CVAR_SERVERINFO), sizeof(infostring));
    Info_SetValueForKey(infostring, "challenge", Cmd_Argv(1));

    static char status[STATUS_PLAYERS_LENGTH];
    int statusLength = 0;
    status[0] = 0;
    for (int i = 0; i < SV_SlotCount(); i++) {
        const client_s *cl = &svs.clients[i];
        if (cl->state < CS_CONNECTED) continue;
        char player[1024];
        Com_sprintf(player, sizeof(player), "%i %i \"%s\"\n", SV_ClientScore(i), cl->ping, cl->name);
        int playerLength = (int)strlen(player);
        if (statusLength + playerLength >= (int)sizeof(status)) break;
        memcpy(status + statusLength, player, playerLength + 1);
        statusLength += playerLength;
    }
    NET_OutOfBandPrint(NS_SERVER, from, "statusResponse\n%s\n%s", infostring, status);
}

static void SV_InfoSetInt(char *info, const char *key, int value) {
    Info_SetValueForKey(info, key, va("%i", value));
}

void SVC_Info(netadr_s from) {
    if (Cvar_VariableIntegerValue("ui_singlePlayerActive")) return;
    if (!SVC_QueryAllowed(from, "SVC_Info")) return;

    int clients = 0, humans = 0;
    for (int i = svCvars.privateClients->integer; i < SV_SlotCount(); i++) {
        const client_s *cl = &svs.clients[i];
        if (cl->state < CS_CONNECTED) continue;
        clients++;
        if (cl->netchan.peer.type != ADDRTYPE_BOT) humans++;
    }

    int gametype = svCvars.gametype->integer;
    char info[MAX_INFO_STRING];
    info[0] = 0;
    Info_SetValueForKey(info, "challenge", Cmd_Argv(1));
    SV_InfoSetInt(info, "protocol", PROTOCOL_VERSION);
    Info_SetValueForKey(info, "hostname", svCvars.hostname->string);
    Info_SetValueForKey(info, "mapname", svCvars.mapname->string);
    SV_InfoSetInt(info, "clients", clients);
    SV_InfoSetInt(info, "g_humanplayers", humans);
    SV_InfoSetInt(info, "sv_maxclients", svCvars.maxclients->integer - svCvars.privateClients->integer);
    SV_InfoSetInt(info, "gametype", gametype);
    SV_InfoSetInt(info, "needpass", svCvars.needpass->integer);
    SV_InfoSetInt(info, "truevessi", Cvar_VariableIntegerValue("g_vessiVmerc"));
    SV_InfoSetInt(info, "wdisable",
                  Cvar_VariableIntegerValue(gametype == 3 || gametype == 4 ? "g_duelWeaponDisable"
                                                                           : "g_weaponDisable"));
    SV_InfoSetInt(info, "fdisable", Cvar_VariableIntegerValue("g_forcePowerDisable"));
    SV_InfoSetInt(info, "autodemo", svCvars.autoDemo->integer);
    if (svCvars.minPing->integer) SV_InfoSetInt(info, "minPing", svCvars.minPing->integer);
    if (svCvars.maxPing->integer) SV_InfoSetInt(info, "maxPing", svCvars.maxPing->integer);
    const char *game = Cvar_VariableString("fs_game");
    if (game[0]) Info_SetValueForKey(info, "game", game);

    NET_OutOfBandPrint(NS_SERVER, from, "infoResponse\n%s", info);
}

// ---- the remote console ----

void SV_FlushRedirect(char *text) {
    NET_OutOfBandPrint(NS_SERVER, svs.redirectAddress, "print\n%s", text);
}

// The command text of a request line: what follows "rcon", the blanks after
// it, the password word and the blanks after that, inner blanks kept.
static const char *SV_RconCommandText(const char *line) {
    size_t length = strlen(line);
    const char *p = line + (length < 4 ? length : 4);
    while (*p == ' ') p++;
    while (*p && *p != ' ') p++;
    while (*p == ' ') p++;
    return p;
}

// Cvars whose values are secrets: a command that sets one is printed (and
// logged) with "*" in place of the value.
static kboolean SV_IsPasswordCvar(const char *name) {
    for (const char *secret : {"rconPassword", "sv_privatePassword", "g_password", "net_socksPassword"})
        if (!K_stricmp(name, secret)) return ktrue;
    return kfalse;
}

// The cvar commands whose words after the cvar's name are values it is set
// to or from: the sets, "toggle" and the arithmetic ones.
static kboolean SV_IsCvarValueCommand(const char *word) {
    for (const char *command : {"set", "seta", "sets", "setu", "toggle", "cvarAdd", "cvarSub", "cvarMult",
                                "cvarDiv", "cvarMod"})
        if (!K_stricmp(word, command)) return ktrue;
    return kfalse;
}

// The words of the request from the third on, as the console shows them: the
// values given for a password cvar by any command that sets it ("set
// rconPassword x", "toggle rconPassword x y", "cvarAdd g_password 1", or
// "rconPassword x"; the command runs as one line) are each shown as "*".
static const char *SV_RconShownText(void) {
    static char text[MAX_STRING_CHARS];
    text[0] = 0;
    int valueFrom = Cmd_Argc();  // first word of a secret value
    if (Cmd_Argc() > 3 && SV_IsCvarValueCommand(Cmd_Argv(2)) && SV_IsPasswordCvar(Cmd_Argv(3)))
        valueFrom = 4;
    else if (Cmd_Argc() > 2 && SV_IsPasswordCvar(Cmd_Argv(2)))
        valueFrom = 3;
    for (int i = 2; i < Cmd_Argc(); i++) {
        if (i > 2) K_strcat(text, sizeof(text), " ");
        K_strcat(text, sizeof(text), i >= valueFrom ? "*" : Cmd_Argv(i));
    }
    return text;
}

void SVC_RemoteCommand(netadr_s from, msg_s *) {
    if (SVC_RateLimitAddress(from, ADDRESS_BURST, ADDRESS_PERIOD, Sys_Milliseconds())) {
        Com_DPrintf("SVC_RemoteCommand: rate limit from %s exceeded, dropping request\n",
                    NET_AdrToString(from));
        return;
    }

    const char *password = svCvars.rconPassword->string;
    kboolean valid = password[0] && SV_SecretMatches(Cmd_Argv(1), password);
    if (!valid) {
        if (SVC_RateLimit(&svRateLimits.badRcon, BAD_RCON_BURST, BAD_RCON_PERIOD, Sys_Milliseconds())) {
            Com_DPrintf("SVC_RemoteCommand: rate limit exceeded, dropping request\n");
            return;
        }
        Com_PeerPrintf("Bad rcon from %s: %s\n", NET_AdrToString(from), SV_RconShownText());
    } else {
        Com_Printf("Rcon from %s: %s\n", NET_AdrToString(from), SV_RconShownText());
    }

    // The command runs after the tokenizer's state is read: copy the text.
    char command[MAX_STRING_CHARS];
    K_strncpyz(command, SV_RconCommandText(Cmd_Cmd()), sizeof(command));

    static char outputbuf[SV_OUTPUTBUF_LENGTH];
    svs.redirectAddress = from;
    Com_BeginRedirect(outputbuf, sizeof(outputbuf), SV_FlushRedirect);
    if (!password[0])
        Com_Printf("No rconpassword set.\n");
    else if (!valid)
        Com_Printf("Bad rconpassword.\n");
    else
        Cmd_ExecuteString(command);
    Com_EndRedirect();
}

// ---- dispatch ----

void SV_ConnectionlessPacket(netadr_s from, msg_s *msg) {
    MSG_BeginReadingOOB(msg);
    MSG_ReadLong(msg);  // the -1 marker

    // A connect's user info travels Huffman-coded behind "connect ". Decoding
    // costs time in proportion to the packet, so a connect is charged to its
    // address's bucket first, and one longer than any user info codes to is
    // dropped undecoded.
    if (msg->usedBytes >= 11 && !memcmp(msg->data + 4, "connect", 7)) {
        if (msg->usedBytes - 12 > CONNECT_CODED_MAX) {
            Com_DPrintf("SV_DirectConnect: oversize connect from %s dropped\n", NET_AdrToString(from));
            return;
        }
        if (SVC_RateLimitAddress(from, ADDRESS_BURST, ADDRESS_PERIOD, Sys_Milliseconds())) {
            Com_DPrintf("SV_DirectConnect: rate limit from %s exceeded, dropping request\n",
                        NET_AdrToString(from));
            return;
        }
        if (msg->usedBytes >= 12) Huff_Decompress(msg, 12);
    }

    const char *line = MSG_ReadStringLine(msg);
    Cmd_TokenizeString(line);
    const char *c = Cmd_Argv(0);
    Com_DPrintf("SV packet %s : %s\n", NET_AdrToString(from), c);

    if (!K_stricmp(c, "getstatus"))
        SVC_Status(from);
    else if (!K_stricmp(c, "getinfo"))
        SVC_Info(from);
    else if (!K_stricmp(c, "getchallenge"))
        SV_GetChallenge(from);
    else if (!K_stricmp(c, "connect"))
        SV_DirectConnect(from);
    else if (!K_stricmp(c, "rcon"))
        SVC_RemoteCommand(from, msg);
    else if (!K_stricmp(c, "disconnect"))
        ;  // a client's goodbye to a server it no longer has
    else
        Com_DPrintf("bad connectionless packet from %s:\n%s\n", NET_AdrToString(from), line);
}

static kboolean SV_IsConnectionless(const msg_s *msg) { return NET_IsOutOfBand(msg->data, msg->usedBytes); }

// ---- the slot of a sequenced packet ----

// A slot the packet may belong to: in use, same base address, same kport.
static kboolean SV_SlotMatches(const client_s *c, netadr_s from, int kport) {
    return c->state != CS_FREE && NET_CompareBaseAdr(from, c->netchan.peer) && c->netchan.kport == kport;
}

// Of the matching slots offered in slot order, the first on this very port,
// else the first.
struct svSlotChoice_s {
    netadr_s from;
    int kport;
    client_s *chosen;
};

// ktrue once the choice is final.
static inline kboolean SV_OfferSlot(svSlotChoice_s *choice, client_s *c,
                                    kboolean (*matches)(const client_s *, netadr_s, int)) {
    if (!matches(c, choice->from, choice->kport)) return kfalse;
    if (c->netchan.peer.port == choice->from.port) {
        choice->chosen = c;
        return ktrue;
    }
    if (!choice->chosen) choice->chosen = c;
    return kfalse;
}

client_s *SV_ClientForPacketWalk(netadr_s from, int kport) {
    svSlotChoice_s choice{from, kport, nullptr};
    for (int i = 0; i < SV_SlotCount(); i++)
        if (SV_OfferSlot(&choice, &svs.clients[i], SV_SlotMatches)) break;
    return choice.chosen;
}

// Only IP and loopback peers are indexed (a loopback's address bytes do not
// count in the comparison); -1 for any other type.
static int SV_ChannelBucket(netadr_s adr, int kport) {
    uint32_t h = (uint32_t)kport * 0x9E3779B1u;
    if (adr.type == ADDRTYPE_IP) {
        uint32_t ip;
        memcpy(&ip, adr.ip, sizeof(ip));
        h ^= ip * 0x85EBCA6Bu;
    } else if (adr.type != ADDRTYPE_LOOPBACK) {
        return -1;
    }
    h ^= h >> 16;
    return (int)(h % SV_CHANNEL_BUCKETS);
}

// Enters the slot's channel in svs.channelIndex. A slot's channel changes
// its base address and kport only where it is set up, so every slot that can
// match a packet is in the packet's bucket; the bucket may also name slots
// freed, taken by bots or cut by a resize since, which fail the match as they
// fail it in the walk.
void SV_IndexChannel(int slot) {
    const netchan_s &chan = svs.clients[slot].netchan;
    svChannelIndex_s &index = svs.channelIndex;
    const uint32_t bit = 1u << slot;
    index.slots[index.bucketOf[slot]] &= ~bit;
    const int bucket = SV_ChannelBucket(chan.peer, chan.kport);
    if (bucket < 0) return;
    index.slots[bucket] |= bit;
    index.bucketOf[slot] = (byte)bucket;
}

// SV_SlotMatches for a packet from an IP or loopback address, whose
// comparison of base addresses is the types and, for IP, the 4 bytes.
static kboolean SV_IndexedSlotMatches(const client_s *c, netadr_s from, int kport) {
    const netadr_s &peer = c->netchan.peer;
    return c->netchan.kport == kport && c->state != CS_FREE && peer.type == from.type &&
           (from.type == ADDRTYPE_LOOPBACK || !memcmp(peer.ip, from.ip, sizeof(from.ip)));
}

client_s *SV_ClientForPacket(netadr_s from, int kport) {
    const int bucket = SV_ChannelBucket(from, kport);
    const int count = SV_SlotCount();
    // other address types keep the walk, with its comparisons' messages
    if (bucket < 0 || count > 32) return SV_ClientForPacketWalk(from, kport);
    uint32_t slots = svs.channelIndex.slots[bucket];
    if (count < 32) slots &= (1u << count) - 1;
    svSlotChoice_s choice{from, kport, nullptr};
    for (; slots; slots &= slots - 1)
        if (SV_OfferSlot(&choice, &svs.clients[__builtin_ctz(slots)], SV_IndexedSlotMatches)) break;
    return choice.chosen;
}

void SV_PacketEvent(netadr_s from, msg_s *msg) {
    if (SV_IsConnectionless(msg)) {
        SV_ConnectionlessPacket(from, msg);
        return;
    }

    MSG_BeginReadingOOB(msg);
    const int rawSequence = MSG_ReadLong(msg);  // read once, for the netchan too
    const int sequence = rawSequence & ~FRAGMENT_BIT;
    const int kport = MSG_ReadShort(msg) & 0xFFFF;

    client_s *cl = SV_ClientForPacket(from, kport);
    if (!cl) {
        NET_OutOfBandPrint(NS_SERVER, from, "disconnect");
        return;
    }

    // A NAT may have changed the client's port. The new one is taken only
    // when the old port has fallen silent, from a packet the netchan accepts
    // whose sequence follows closely on the last one received. Another port
    // of the same address while the client's own is alive (another player
    // behind the same NAT, or a local user sweeping every kport and
    // sequence) is a stranger: its packet is dropped unread and unanswered.
    const kboolean translated = cl->netchan.peer.port != from.port;
    if (translated) {
        const int ahead = (int)((uint32_t)sequence - (uint32_t)cl->netchan.inSequence);
        const int silent = svs.time - cl->lastPortTime;
        if (ahead <= 0 || ahead > SV_PORT_FIXUP_WINDOW) return;
        if (silent >= 0 && silent < SV_PORT_SILENCE_MS) return;
    }
    svClientHeader_s header;
    if (!SV_Netchan_Process(cl, msg, rawSequence, &header)) return;
    if (translated) {
        Com_PeerPrintf("SV_ReadPackets: fixing up a translated port\n");
        cl->netchan.peer.port = from.port;
    }
    cl->lastPortTime = svs.time;
    // A zombie's packets only keep its netchan in step.
    if (cl->state != CS_ZOMBIE) {
        cl->lastPacketTime = svs.time;
        SV_ExecuteClientMessageWithHeader(cl, msg, &header);
    }
}

// ---- text helpers ----

char *SV_ExpandNewlines(char *text) {
    static char buf[MAX_STRING_CHARS];
    size_t l = 0;
    for (; *text; text++) {
        if (*text == '\n') {
            buf[l++] = '\\';
            buf[l++] = 'n';
        } else {
            buf[l++] = *text;
        }
        if (l > 1020) break;
    }
    buf[l] = 0;
    return buf;
}

// ---- heartbeats ----

struct masterServer_s {
    netadr_s adr;
    int lastResolve;  // Com_Milliseconds of the last resolution
};
static masterServer_s masters[MAX_MASTER_SERVERS];

// ktrue when the master's address is usable for this heartbeat.
static kboolean SV_ResolveMaster(int i) {
    cvar_s *cv = svCvars.master[i];
    masterServer_s *m = &masters[i];
    int now = Com_Milliseconds();
    int age = now - m->lastResolve;
    if (!cv->modified && m->adr.type != ADDRTYPE_BAD && age <= 86400000 && age >= 0) return ktrue;

    cv->modified = kfalse;
    m->lastResolve = now;
    Com_Printf("Resolving %s\n", cv->string);
    if (!NET_StringToAdr(cv->string, &m->adr)) {
        Com_Printf("Couldn't resolve address: %s\n", cv->string);
        // Cleared even when read-only, so it is not tried again.
        Cvar_Set2(cv->name, "", 0, ktrue);
        cv->modified = kfalse;
        memset(&m->adr, 0, sizeof(m->adr));
        return kfalse;
    }
    if (!strchr(cv->string, ':')) m->adr.port = htons(MASTER_PORT);
    Com_Printf("%s resolved to %s\n", cv->string, NET_AdrToString(m->adr));
    return ktrue;
}

void SV_MasterHeartbeat(void) {
    if (!comCvars.dedicated || comCvars.dedicated->integer != 2) return;
    if (svs.time < svs.nextHeartbeatTime) return;
    svs.nextHeartbeatTime = svs.time + HEARTBEAT_MSEC;

    for (int i = 0; i < MAX_MASTER_SERVERS; i++) {
        if (!svCvars.master[i] || !svCvars.master[i]->string[0]) continue;
        if (!SV_ResolveMaster(i)) continue;
        Com_Printf("Sending heartbeat to %s\n", svCvars.master[i]->string);
        NET_OutOfBandPrint(NS_SERVER, masters[i].adr, "heartbeat %s\n", HEARTBEAT_GAME);
    }
}

void SV_MasterShutdown(void) {
    svs.nextHeartbeatTime = -9999;
    SV_MasterHeartbeat();
    svs.nextHeartbeatTime = -9999;
    SV_MasterHeartbeat();
}

void SV_Heartbeat_f(void) { svs.nextHeartbeatTime = -9999999; }
