// Client-facing server paths: connectionless packets, their rate limits, the
// remote console and master heartbeats (sv_oob.cpp); challenges
// (sv_challenge.cpp); connection, client states and drops (sv_client.cpp);
// operator commands (sv_ccmds.cpp); the ban list and its file (sv_bans.cpp).
//
// Threading: one thread. Peers: nothing a packet holds reaches Com_Error; a
// bad request is ignored, refused with an out-of-band "print" or drops its
// client. Returned text (SV_ExpandNewlines, SV_GetTextorString) lives in a
// static buffer valid until the same routine runs again.
//
// Choices:
// - A challenge is created as 0 and never verifies while no challenge key is
//   set (before SV_Startup, after SV_Shutdown).
// - The challenge's time slot enters the keyed hash as its 4 bytes
//   little-endian (the memory order of the i386 build, written explicitly).
// - The remote-console and private passwords are compared in time that does
//   not depend on where they differ, and never printed.
// - "Going to CS_ZOMBIE for %s" names the client as it was before its user
//   info is cleared.
// - A master that was never resolved is resolved at its first heartbeat even
//   when its cvar is not flagged modified.
// - The translated-port fix-up takes the packet's port only after the
//   netchan has accepted the packet, so a forged packet cannot move a
//   client's stream to another port.
// - The translated-port fix-up also needs the packet's sequence to lie at
//   most SV_PORT_FIXUP_WINDOW ahead of the last one received, and the
//   client's own port to have carried no message for SV_PORT_SILENCE_MS:
//   while that port is alive any packet from another port of the address is
//   a stranger's (another player behind the same NAT sweeping kports), and is
//   dropped without a reply. A slot whose port matches exactly is preferred
//   over one that would need the fix-up.
// - When every rate-limit bucket is taken, the least recently used one is
//   reused for the new address (kept in order of use, so a flood of fresh
//   addresses costs constant time per request).
// - "Rcon from" and "Bad rcon from" show "*" for each value given to a
//   password cvar ("rconPassword", "sv_privatePassword", "g_password",
//   "net_socksPassword") by a command that sets it: the bare name, the sets,
//   "toggle" and the cvar arithmetic commands.
// - A "connect" is charged to its address's bucket (10 per 1000 ms) before
//   its user info is decoded.
// - The user-info change window is reset by clearing its end and count.
// - "sv_rehashbans" loads the ban file also while no level runs, so saved
//   bans are in force from the first level on (the start-up queues it before
//   any "map" runs).
// - A ban file that cannot be created or written whole is reported with
//   "WARNING: couldn't write ban file %s\n"; the old file then stays.
#pragma once

#include "server/server.h"
#include "server/sv_protocol.h"

struct msg_s;

// ---- rate limits (sv_oob.cpp) ----
struct leakyBucket_s {
    int type;        // ADDRTYPE_* of the owner; 0 = free
    byte ipv4[4];    // the owner's address
    int lastTime;    // Sys_Milliseconds at the last drain
    signed char burst;  // requests counted
    int hash;        // chain index
    leakyBucket_s *prev, *next;    // the hash chain
    leakyBucket_s *older, *newer;  // the order of last use
};
#define SV_PORT_FIXUP_WINDOW 128  // sequences a NAT-moved client's packet may lie ahead (1-6 s of packets)
#define SV_PORT_SILENCE_MS 1000  // ms without a message from a client's port before another port may take over
#define MAX_BUCKETS 16384
#define MAX_HASHES 1024
// The out-of-band rate limits: one bucket per recent address, chained by
// address hash, and the two buckets shared by every sender.
struct svRateLimits_s {
    leakyBucket_s buckets[MAX_BUCKETS];
    leakyBucket_s *hashes[MAX_HASHES];
    leakyBucket_s outbound;  // every status and info reply
    leakyBucket_s badRcon;   // every remote-console request with a wrong password
};
extern svRateLimits_s svRateLimits;

// ktrue = refuse. now is the caller's Sys_Milliseconds: a bucket drains one
// request per whole period since its last drain, and holds at most burst.
kboolean SVC_RateLimit(leakyBucket_s *bucket, int burst, int period, int now);
// Frees every per-address bucket (a test or fuzz input's fresh start).
void SVC_ClearBuckets(void);
kboolean SVC_RateLimitAddress(netadr_s from, int burst, int period, int now);

// ---- connectionless packets, remote console, heartbeats (sv_oob.cpp) ----
void SV_ConnectionlessPacket(netadr_s from, msg_s *msg);
// The slot a sequenced packet from `from` with this kport belongs to, or
// null: of the slots in use with the same base address and kport, the first
// on the packet's port, else the first. SV_ClientForPacket looks the slot up
// by an index of the channels; SV_ClientForPacketWalk walks every slot and
// gives the same answer. The index holds a slot once SV_IndexChannel has
// been called for it, after its channel is set up (SV_DirectConnect).
client_s *SV_ClientForPacket(netadr_s from, int kport);
client_s *SV_ClientForPacketWalk(netadr_s from, int kport);
void SV_IndexChannel(int slot);
void SVC_Status(netadr_s from);
void SVC_Info(netadr_s from);
void SVC_RemoteCommand(netadr_s from, msg_s *msg);
void SV_FlushRedirect(char *text);
char *SV_ExpandNewlines(char *text);
#define HEARTBEAT_GAME "Hollowmere-1"
#define HEARTBEAT_MSEC 300000
#define MASTER_PORT 29060
void SV_MasterHeartbeat(void);
void SV_MasterShutdown(void);
void SV_Heartbeat_f(void);

// Queues a reliable command for one client, or for every client when cl is null.
void SV_SendServerCommand(client_s *cl, const char *fmt, ...) K_PRINTF(2, 3);

// ---- challenges (sv_challenge.cpp) ----
void SV_ChallengeInit(void);
void SV_ChallengeShutdown(void);
// time is the caller's svs.time: a challenge made in one 16384-ms slot is
// accepted in that slot and the next.
int SV_CreateChallenge(int time, netadr_s from);
kboolean SV_VerifyChallenge(int time, int challenge, netadr_s from);
void SV_GetChallenge(netadr_s from);

// ---- connection and client states (sv_client.cpp) ----
void SV_DirectConnect(netadr_s from);
void SV_DropClient(client_s *drop, const char *reason);
void SV_ClientEnterWorld(client_s *client, usercmd_s *cmd);
const char *SV_GetTextorString(const char *section, const char *key);
// Compares a secret in time that depends only on the length of `given`.
kboolean SV_SecretMatches(const char *given, const char *secret);

// ---- operator commands (sv_ccmds.cpp) ----
void SV_AddOperatorCommands(void);
void SV_RemoveOperatorCommands(void);
// The client named by Cmd_Argv(1), or null with the refusal printed.
client_s *SV_GetPlayerByHandle(void);
client_s *SV_GetPlayerByNum(void);

// ---- bans (sv_bans.cpp) ----
#define SERVER_MAXBANS 1024
struct serverBan_s {
    netadr_s ip;
    int subnet;       // prefix length 1..32
    int isexception;  // 1 = exception, 0 = ban
};
// The bans and exceptions in force, in the order of the ban file.
struct svBanList_s {
    serverBan_s bans[SERVER_MAXBANS];
    int count;
};
extern svBanList_s svBanList;

void SV_RehashBans_f(void);
void SV_ListBans_f(void);
void SV_BanAddr_f(void);
void SV_ExceptAddr_f(void);
void SV_BanDel_f(void);
void SV_ExceptDel_f(void);
void SV_FlushBans_f(void);
void SV_WriteBans(void);
int SV_DelBanEntryFromList(int index);
kboolean SV_IsBanned(netadr_s *from, kboolean isexception);
