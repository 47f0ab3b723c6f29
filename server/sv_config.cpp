// Configstrings, user info and entity baselines.
#include <cstdlib>
#include <cstring>

#include "network/net_ip.h"
#include "server/server.h"
#include "server/sv_clients.h"

// Values this long or longer travel in pieces of CS_PIECE_LENGTH characters.
#define CS_PIECE_LENGTH 999
// One more than CS_PIECE_LENGTH, so a length below this limit is also one that fits into a single
// piece; SV_SendConfigstring uses it for both tests.
#define CS_WHOLE_LIMIT 1000

// A client without a game entity yet is not skipped.
static kboolean SV_SkipsServerInfo(const client_s *cl) {
    return cl->gentity && (cl->gentity->r.svFlags & SERVERFLAG_NOSERVERINFO);
}

// The slot must already hold a string, because its length is taken without a null check.
void SV_SendConfigstring(client_s *client, int index) {
    const char *value = sv.configstrings[index];
    int len = (int)strlen(value);
    if (len < CS_WHOLE_LIMIT) {
        SV_SendServerCommand(client, "cs %i \"%s\"\n", index, value);
        return;
    }
    char piece[CS_PIECE_LENGTH + 1];
    // A value of 2500 characters goes out as bcs0 with 999, bcs1 with 999 (1501 were left) and
    // bcs2 with the last 502. Only values of 1000 or more get here, so a second piece follows bcs0
    // and the last one is bcs2.
    for (int sent = 0; sent < len; sent += CS_PIECE_LENGTH) {
        int left = len - sent;
        const char *cmd = sent == 0 ? "bcs0" : (left < CS_WHOLE_LIMIT ? "bcs2" : "bcs1");
        K_strncpyz(piece, value + sent, sizeof(piece));
        SV_SendServerCommand(client, "%s %i \"%s\"\n", cmd, index, piece);
    }
}

// Delivers what SV_SetConfigstring flagged while the client was CS_PRIMED. Each index has one
// flag, so several changes in that time cost one send of the latest value.
void SV_UpdateConfigstrings(client_s *client) {
    for (int index = 0; index < MAX_CONFIGSTRINGS; index++) {
        if (!client->csUpdated[index]) continue;
        // The flag stays set here, so the server info still goes out on a later call once the
        // entity no longer refuses it.
        if (index == CS_SERVERINFO && SV_SkipsServerInfo(client)) continue;
        SV_SendConfigstring(client, index);
        client->csUpdated[index] = kfalse;
    }
}

void SV_SetConfigstring(int index, const char *val) {
    if (index < 0 || index >= MAX_CONFIGSTRINGS)
        Com_Error(ERROR_DROP, "SV_SetConfigstring: bad index %i\n", index);
    if (!val) val = "";
    // An unchanged value costs no traffic. An empty slot set to "" still passes, so that it holds
    // a real string afterwards.
    if (sv.configstrings[index] && !strcmp(val, sv.configstrings[index])) return;

    if (sv.configstrings[index]) Z_Free(sv.configstrings[index]);
    sv.configstrings[index] = CopyString(val);

    // In other server states the value is only stored; no client is sent it or flagged.
    if (sv.state != SERVERSTATE_GAME && !sv.restarting) return;
    for (int i = 0; svs.clients && i < svCvars.maxclients->integer; i++) {
        client_s *cl = &svs.clients[i];
        if (cl->state < CS_ACTIVE) {
            if (cl->state == CS_PRIMED) cl->csUpdated[index] = ktrue;
            continue;
        }
        if (index == CS_SERVERINFO && SV_SkipsServerInfo(cl)) continue;
        SV_SendConfigstring(cl, index);
    }
}

// The size is checked first because even an unset slot writes one byte, the terminator of an empty
// string.
void SV_GetConfigstring(int index, char *buffer, int bufferSize) {
    if (bufferSize < 1) Com_Error(ERROR_DROP, "SV_GetConfigstring: bufferSize == %i", bufferSize);
    if (index < 0 || index >= MAX_CONFIGSTRINGS)
        Com_Error(ERROR_DROP, "SV_GetConfigstring: bad index %i\n", index);
    if (!sv.configstrings[index]) {
        buffer[0] = 0;
        return;
    }
    K_strncpyz(buffer, sv.configstrings[index], bufferSize);
}

// Stores the text and the name only; rate, snapshot interval and the "ip" key are derived in
// SV_UserinfoChanged.
void SV_SetUserinfo(int index, const char *val) {
    if (index < 0 || index >= svCvars.maxclients->integer || !svs.clients)
        Com_Error(ERROR_DROP, "SV_SetUserinfo: bad index %i\n", index);
    if (!val) val = "";
    client_s *cl = &svs.clients[index];
    K_strncpyz(cl->userinfo, val, sizeof(cl->userinfo));
    K_strncpyz(cl->name, Info_ValueForKey(val, "name"), sizeof(cl->name));
}

void SV_GetUserinfo(int index, char *buffer, int bufferSize) {
    if (bufferSize < 1) Com_Error(ERROR_DROP, "SV_GetUserinfo: bufferSize == %i", bufferSize);
    if (index < 0 || index >= svCvars.maxclients->integer || !svs.clients)
        Com_Error(ERROR_DROP, "SV_GetUserinfo: bad index %i\n", index);
    K_strncpyz(buffer, svs.clients[index].userinfo, bufferSize);
}

static int SV_Clamp(int value, int low, int high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

static int SV_MaxSnaps(void) {
    return svCvars.fps->integer < svCvars.snapsMax->integer ? svCvars.fps->integer : svCvars.snapsMax->integer;
}

// With sv_snapsMin 10, sv_snapsMax 40 and sv_fps 40, a wish of 20 gives 50 ms between snapshots, a
// wish of 5 is raised to 10 (100 ms) and a wish of 100 is cut to 40 (25 ms).
void SV_ApplySnapshotRate(client_s *cl) {
    int minSnaps = SV_Clamp(svCvars.snapsMin->integer, 1, svCvars.snapsMax->integer);
    int snaps = SV_Clamp(cl->wishSnaps, minSnaps, SV_MaxSnaps());
    if (snaps < 1) snaps = 1;  // a zero sv_snapsMax or sv_fps must not divide by zero
    if (1000 / snaps != cl->snapshotMsec) {
        cl->snapshotMsec = 1000 / snaps;
        cl->nextSnapshotTime = -1;  // a snapshot goes out in the next send pass
    }
}

void SV_UserinfoChanged(client_s *cl) {
    K_strncpyz(cl->name, Info_ValueForKey(cl->userinfo, "name"), sizeof(cl->name));

    if (Sys_IsLANAddress(cl->netchan.peer) && comCvars.dedicated->integer != 2 &&
        svCvars.lanForceRate->integer == 1) {
        cl->rate = 99999;
    } else {
        const char *rate = Info_ValueForKey(cl->userinfo, "rate");
        // A missing rate means 3000, while a present one is clamped, so "500" or text that is no
        // number becomes 1000.
        cl->rate = rate[0] ? SV_Clamp(atoi(rate), 1000, 90000) : 3000;
    }

    cl->wishSnaps = atoi(Info_ValueForKey(cl->userinfo, "snaps"));
    // A missing, zero or non-numeric "snaps" asks for the highest rate allowed; a negative one is
    // left to the clamp, which raises it to the minimum.
    if (!cl->wishSnaps) cl->wishSnaps = SV_MaxSnaps();
    SV_ApplySnapshotRate(cl);

    const char *ip = NET_IsLocalAddress(cl->netchan.peer) ? "localhost"
                                                           : NET_AdrToString(cl->netchan.peer);
    const char *oldIp = Info_ValueForKey(cl->userinfo, "ip");
    // Length after the "ip" value is replaced. Without an old value the key itself is added too,
    // the 4 characters of \ip\, so 100 characters plus "localhost" make 113.
    int grown = (int)strlen(cl->userinfo) + (int)strlen(ip) -
                (oldIp[0] ? (int)strlen(oldIp) : -4);
    if (grown >= MAX_INFO_STRING) {
        SV_DropClient(cl, "userinfo string length exceeded");
        // Returning here keeps the key from being written for a client that was just dropped.
        return;
    }
    Info_SetValueForKey(cl->userinfo, "ip", ip);
}

// Entity 0 is left out, and an unlinked entity keeps whatever baseline its slot had. The number is
// set before the copy so that the baseline carries it.
void SV_CreateBaseline(void) {
    int count = sv.num_entities < MAX_GENTITIES ? sv.num_entities : MAX_GENTITIES;
    for (int entnum = 1; entnum < count; entnum++) {
        sharedEntity_s *ent = SV_GentityNum(entnum);
        if (!ent->r.linked) continue;
        ent->s.number = entnum;
        sv.svEntities[entnum].baseline = ent->s;
    }
}
