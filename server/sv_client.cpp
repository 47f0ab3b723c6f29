// Admitting a client ("connect"), the client state machine's entry into the
// world, and dropping a client.
#include <cstdlib>
#include <cstring>

#include "filesystem/files.h"
#include "server/server.h"
#include "server/sv_bot.h"
#include "server/sv_clients.h"
#include "server/sv_game.h"
#include "server/sv_stream.h"

// Turns a connect packet into an occupied slot of svs.clients, moves the slot on into the world
// and takes it back on a drop. SV_DirectConnect makes its refusals first; then SV_ChooseSlot picks
// a slot, which is wiped and refilled before the game module gets its say. SV_ClientEnterWorld
// later makes the client active, and SV_DropClient leaves a zombie, or a free slot for a bot. The
// slot index is also the game's client and entity number. SV_SlotCount is 0 while there is no
// client array, so the loops over slots then do nothing.
static int SV_SlotCount(void) { return svs.clients ? svCvars.maxclients->integer : 0; }

kboolean SV_SecretMatches(const char *given, const char *secret) {
    size_t givenLength = strlen(given), secretLength = strlen(secret);
    // An empty secret matches just an empty input. Returning here also keeps the modulo in the
    // loop from dividing by zero.
    if (!secretLength) return givenLength == 0 ? ktrue : kfalse;
    // Every byte of `given` is looked at whatever the outcome.
    unsigned diff = givenLength != secretLength;
    for (size_t i = 0; i < givenLength; i++)
        diff |= (unsigned char)given[i] ^ (unsigned char)secret[i % secretLength];
    return diff == 0 ? ktrue : kfalse;
}

const char *SV_GetTextorString(const char *, const char *key) {
    // The result lives in one static buffer, so the next call overwrites it. The first parameter
    // is ignored: key SERVER_IS_FULL gives "@@@SERVER_IS_FULL".
    static char text[MAX_STRING_CHARS];
    Com_sprintf(text, sizeof(text), "@@@%s", key);
    return text;
}

static void SV_Refuse(netadr_s from, const char *text) {
    NET_OutOfBandPrint(NS_SERVER, from, "print\n%s", text);
}

static void SV_ReleaseDemo(client_s *cl) {
    if (cl->demo.demorecording) SV_StopRecordDemo(cl);
}

static int SV_ConnectedCount(void) {
    int count = 0;
    for (int i = 0; i < SV_SlotCount(); i++)
        if (svs.clients[i].state >= CS_CONNECTED) count++;
    return count;
}

// The slot an address last used: same IP, and the same kport or port.
static kboolean SV_SameClientAddress(const client_s *cl, netadr_s from, int kport) {
    return NET_CompareBaseAdr(from, cl->netchan.peer) &&
           (cl->netchan.kport == kport || from.port == cl->netchan.peer.port);
}

static kboolean SV_ConnectBanned(netadr_s from) {
    // A match in the ktrue lookup wins over one in the kfalse lookup, so it has to be asked first.
    if (SV_IsBanned(&from, ktrue)) return kfalse;
    return SV_IsBanned(&from, kfalse);
}

// The slot for a new connection, or null when the server is full (the
// refusal is sent). A reconnect reuses its slot.
static client_s *SV_ChooseSlot(netadr_s from, int kport, const char *userinfo) {
    for (int i = 0; i < SV_SlotCount(); i++) {
        client_s *cl = &svs.clients[i];
        // Zombie slots count here too, so a client that was just dropped gets its own slot back
        // when it returns.
        if (cl->state == CS_FREE || !SV_SameClientAddress(cl, from, kport)) continue;
        Com_PeerPrintf("%s:reconnect\n", NET_AdrToString(from));
        GVM_ClientDisconnect(i);
        return cl;
    }

    const char *password = Info_ValueForKey(userinfo, "password");
    // The first privateClients slots are held back for callers with the private password. With 2
    // private slots of 8, others search slots 2 to 7. An empty password never opens the held
    // slots, even if the private password is empty too.
    int start = password[0] && SV_SecretMatches(password, svCvars.privatePassword->string)
                    ? 0
                    : svCvars.privateClients->integer;
    for (int i = start; i < SV_SlotCount(); i++) {
        client_s *cl = &svs.clients[i];
        if (cl->state != CS_FREE) continue;
        cl->reliableAcknowledge = 0;
        cl->reliableSequence = 0;
        return cl;
    }

    if (from.type == ADDRTYPE_LOOPBACK) {
        // The host may push out the last bot of a server full of bots.
        int count = 0;
        for (int i = start; i < SV_SlotCount(); i++)
            if (svs.clients[i].netchan.peer.type == ADDRTYPE_BOT) count++;
        // Holds when bots fill the whole searched range: with 8 slots and start 2, that takes 6
        // bots. Dropping a bot frees its slot at once, so the last slot can be handed out
        // directly.
        if (count >= SV_SlotCount() - start && SV_SlotCount() > start) {
            client_s *cl = &svs.clients[SV_SlotCount() - 1];
            SV_DropClient(cl, "only bots on server");
            return cl;
        }
        Com_Error(ERROR_FATAL, "server is full on local connect\n");
    }

    NET_OutOfBandPrint(NS_SERVER, from, "print\n%s\n",
                       SV_GetTextorString("MP_SVGAME", "SERVER_IS_FULL"));
    Com_DPrintf("Rejected a connection.\n");
    return nullptr;
}

void SV_DirectConnect(netadr_s from) {
    Com_DPrintf("SVC_DirectConnect ()\n");

    if (SV_ConnectBanned(from)) {
        SV_Refuse(from, "You are banned from this server.\n");
        Com_DPrintf("    rejected connect from %s (banned)\n", NET_AdrToString(from));
        return;
    }

    char userinfo[MAX_INFO_STRING];
    K_strncpyz(userinfo, Cmd_Argv(1), sizeof(userinfo));

    int version = atoi(Info_ValueForKey(userinfo, "protocol"));
    if (version != PROTOCOL_VERSION) {
        NET_OutOfBandPrint(NS_SERVER, from, "print\nServer uses protocol version %i (yours is %i).\n",
                           PROTOCOL_VERSION, version);
        Com_DPrintf("    rejected connect from version %i\n", version);
        return;
    }

    int challenge = atoi(Info_ValueForKey(userinfo, "challenge"));
    int kport = atoi(Info_ValueForKey(userinfo, "kport"));

    for (int i = 0; i < SV_SlotCount(); i++) {
        const client_s *cl = &svs.clients[i];
        if (!SV_SameClientAddress(cl, from, kport)) continue;
        // The first slot with this address decides, whatever its state. A reconnectlimit of 3
        // refuses a new connect until 3000 ms after the last accepted one.
        if (svs.time - cl->lastConnectTime < svCvars.reconnectlimit->integer * 1000) {
            Com_DPrintf("%s:reconnect rejected : too soon\n", NET_AdrToString(from));
            SV_Refuse(from, "Reconnect rejected : too soon\n");
            return;
        }
        break;
    }

    char ip[64];
    K_strncpyz(ip, from.type == ADDRTYPE_LOOPBACK ? "localhost" : NET_AdrToString(from), sizeof(ip));
    // The 4 is for the characters of "\ip\" that go in front of the address. Checking here means
    // the pair still fits when it is added below.
    if (strlen(ip) + strlen(userinfo) + 4 >= MAX_INFO_STRING) {
        SV_Refuse(from, "Userinfo string length exceeded.  Try removing setu cvars from your config.\n");
        return;
    }
    Info_SetValueForKey(userinfo, "ip", ip);

    // The loopback client needs no challenge. For others it must match the sending address and the
    // current or previous time slot, and this is settled before any slot is touched.
    if (from.type != ADDRTYPE_LOOPBACK && !SV_VerifyChallenge(svs.time, challenge, from)) {
        SV_Refuse(from, "Incorrect challenge for your address.\n");
        return;
    }

    client_s *newcl = SV_ChooseSlot(from, kport, userinfo);
    if (!newcl) return;

    // A reused slot may still hold an open download and a running demo.
    SV_CloseDownload(newcl);
    SV_ReleaseDemo(newcl);
    // Wiping comes after the download and demo are closed, since those calls work from the fields
    // cleared here.
    memset(newcl, 0, sizeof(*newcl));
    int clientNum = (int)(newcl - svs.clients);
    newcl->gentity = SV_GentityNum(clientNum);
    newcl->challenge = challenge;
    Netchan_Setup(NS_SERVER, &newcl->netchan, from, kport);
    SV_IndexChannel(clientNum);
    K_strncpyz(newcl->userinfo, userinfo, sizeof(newcl->userinfo));

    // The entity, channel and user info are already in the slot when the game is asked. A returned
    // string is the reason for refusal, and the slot goes back to free.
    const char *denied = GVM_ClientConnect(clientNum, ktrue, kfalse);
    if (denied) {
        NET_OutOfBandPrint(NS_SERVER, from, "print\n%s\n", denied);
        Com_DPrintf("Game rejected a connection: %s.\n", denied);
        newcl->state = CS_FREE;
        return;
    }

    SV_UserinfoChanged(newcl);
    NET_OutOfBandPrint(NS_SERVER, from, "connectResponse");
    Com_DPrintf("Going from CS_FREE to CS_CONNECTED for %s\n", newcl->name);

    newcl->state = CS_CONNECTED;
    // -1 is below any acknowledgement that SV_ExecuteClientMessageWithHeader lets through, so its
    // "gamestate still on the way" test cannot hold back the first gamestate.
    newcl->gamestateMessageNum = -1;
    newcl->nextSnapshotTime = svs.time;
    newcl->lastPacketTime = svs.time;
    newcl->lastPortTime = svs.time;
    newcl->lastConnectTime = svs.time;
    newcl->userinfoWindowEnd = 0;
    newcl->userinfoChanges = 0;

    int connected = SV_ConnectedCount();
    // A time far in the past makes the next heartbeat due at once, when the first client arrives
    // or the last slot fills.
    if (connected == 1 || connected == svCvars.maxclients->integer) svs.nextHeartbeatTime = -9999999;
}

void SV_DropClient(client_s *drop, const char *reason) {
    // A zombie has already been through here; returning keeps the game from being told twice.
    if (drop->state == CS_ZOMBIE) return;
    int clientNum = (int)(drop - svs.clients);

    SV_CloseDownload(drop);

    SV_SendServerCommand(nullptr, "print \"%s^7 %s\n\"", drop->name, reason);
    GVM_ClientDisconnect(clientNum);
    // Queued while the client still has its old state, because SV_AddServerCommand discards
    // commands for clients below CS_PRIMED.
    SV_SendServerCommand(drop, "disconnect \"%s\"", reason);

    if (drop->netchan.peer.type == ADDRTYPE_BOT) {
        SV_BotFreeClient(clientNum);
        SV_SetUserinfo(clientNum, "");
        drop->state = CS_FREE;
    } else {
        char name[MAX_NAME_LENGTH];
        K_strncpyz(name, drop->name, sizeof(name));
        SV_SetUserinfo(clientNum, "");
        Com_DPrintf("Going to CS_ZOMBIE for %s\n", name);
        // As a zombie the slot is not free, so SV_ChooseSlot passes it over for other addresses.
        drop->state = CS_ZOMBIE;
    }

    SV_ReleaseDemo(drop);

    if (!SV_ConnectedCount()) svs.nextHeartbeatTime = -9999999;
}

void SV_ClientEnterWorld(client_s *client, usercmd_s *cmd) {
    Com_DPrintf("Going from CS_PRIMED to CS_ACTIVE for %s\n", client->name);
    client->state = CS_ACTIVE;

    // The entity is bound before the configstrings go out: sending them reads
    // its server flags, and after a level change the old pointer is stale.
    int clientNum = (int)(client - svs.clients);
    sharedEntity_s *ent = SV_GentityNum(clientNum);
    ent->s.number = clientNum;
    client->gentity = ent;

    SV_UpdateConfigstrings(client);

    client->userinfoWindowEnd = 0;
    client->userinfoChanges = 0;
    // -1 means no base for a delta, so the client's first snapshot is not built on one from before
    // it entered.
    client->deltaMessage = -1;
    client->nextSnapshotTime = svs.time;
    // SV_UserMove passes its first command here. Storing it as the last one run makes the loop
    // there skip it as already done.
    if (cmd)
        client->lastUsercmd = *cmd;
    else
        memset(&client->lastUsercmd, 0, sizeof(client->lastUsercmd));

    GVM_ClientBegin(clientNum);
    SV_BeginAutoRecordDemos();
}
