// The server frame: fixed game steps from the accumulated real time, then
// pings, time-outs, outgoing messages, snapshot-rate changes and heartbeats.
#include <cstring>

#include "platform/sys_public.h"
#include "server/server.h"
#include "server/sv_bot.h"
#include "server/sv_clients.h"
#include "server/sv_game.h"
#include "server/sv_prefetch.h"
#include "server/sv_stream.h"

#define PING_UNKNOWN 999
#define TIMEOUT_FRAMES 5  // frames in a row past sv_timeout before a drop

// The player state's ping word is not transmitted; it is the first word
// after jumppad_ent (choice recorded in server.h).
static_assert(offsetof(playerState_s, unsent_524) == 524, "the ping word of playerState_s");
static void SV_SetGamePing(playerState_s *ps, int ping) { ps->unsent_524[0] = ping; }

int SV_FrameMsec(void) {
    if (!svCvars.fps) return 1;
    int frameMsec = (int)(1000.0f / svCvars.fps->value);
    if (frameMsec < sv.timeResidual) return 0;
    return frameMsec - sv.timeResidual;
}

kboolean SV_CheckPaused(void) {
    if (!comCvars.cl_paused || !comCvars.cl_paused->integer) return kfalse;
    int humans = 0;
    for (int i = 0; i < svCvars.maxclients->integer; i++) {
        const client_s *cl = &svs.clients[i];
        if (cl->state >= CS_CONNECTED && cl->netchan.peer.type != ADDRTYPE_BOT) humans++;
    }
    if (humans > 1) {
        if (comCvars.sv_paused->integer) Cvar_Set("sv_paused", "0");
        return kfalse;
    }
    if (!comCvars.sv_paused->integer) Cvar_Set("sv_paused", "1");
    return ktrue;
}

void SV_SetFrameTimes(client_s *cl, clientSnapshot_s *frame, int sent, int acked) {
    if (frame->messageAcked > 0) {
        cl->pingTotal -= frame->messageAcked - frame->messageSent;
        cl->pingFrames--;
    }
    frame->messageSent = sent;
    frame->messageAcked = acked;
    if (acked > 0) {
        cl->pingTotal += acked - sent;
        cl->pingFrames++;
    }
}

// The mean over the acknowledged frames, from the sums SV_SetFrameTimes keeps
// (reading the frames themselves would touch every client's whole history).
void SV_CalcPings(void) {
    // each client's few words lie apart: all are asked for at once, with the
    // game's ping word each writes
    SV_PrefetchClientHeads(svCvars.maxclients->integer);
    if (sv.gameClients)
        for (int i = 0; i < svCvars.maxclients->integer; i++) __builtin_prefetch(&SV_GameClientNum(i)->unsent_524, 1);
    // then the flags of their entities, which the words name
    for (int i = 0; i < svCvars.maxclients->integer; i++) {
        const client_s *cl = &svs.clients[i];
        if (cl->state == CS_ACTIVE && cl->gentity) __builtin_prefetch(&cl->gentity->r.svFlags);
    }
    for (int i = 0; i < svCvars.maxclients->integer; i++) {
        client_s *cl = &svs.clients[i];
        if (cl->state != CS_ACTIVE || !cl->gentity) {
            cl->ping = PING_UNKNOWN;
            continue;
        }
        if (cl->gentity->r.svFlags & SERVERFLAG_BOT) {
            cl->ping = 0;
            continue;
        }
        if (!cl->pingFrames) {
            cl->ping = PING_UNKNOWN;
        } else {
            cl->ping = (int)(cl->pingTotal / cl->pingFrames);
            if (cl->ping >= 1000) cl->ping = PING_UNKNOWN;
        }
        SV_SetGamePing(SV_GameClientNum(i), cl->ping);
    }
}

void SV_CheckTimeouts(void) {
    int droppoint = svs.time - 1000 * svCvars.timeout->integer;
    int zombiepoint = svs.time - 1000 * svCvars.zombietime->integer;
    SV_PrefetchClientHeads(svCvars.maxclients->integer);

    for (int i = 0; i < svCvars.maxclients->integer; i++) {
        client_s *cl = &svs.clients[i];
        // A clock ahead of ours is brought back, not timed out.
        if (cl->lastPacketTime > svs.time) cl->lastPacketTime = svs.time;

        if (cl->state == CS_ZOMBIE && cl->lastPacketTime < zombiepoint) {
            Com_DPrintf("Going from CS_ZOMBIE to CS_FREE for %s\n", cl->name);
            cl->state = CS_FREE;
            continue;
        }
        if (cl->state >= CS_CONNECTED && cl->lastPacketTime < droppoint) {
            if (++cl->timeoutCount > TIMEOUT_FRAMES) {
                SV_DropClient(cl, "timed out");
                cl->state = CS_FREE;  // no zombie time
            }
        } else {
            cl->timeoutCount = 0;
        }
    }
}

void SV_CheckCvars(void) {
    // Modification counts start at a value no cvar has.
    static int lastHostname = -1, lastFps = -1, lastSnapsMin = -1, lastSnapsMax = -1;

    if (svCvars.hostname->modificationCount != lastHostname) {
        lastHostname = svCvars.hostname->modificationCount;
        char hostname[MAX_INFO_STRING];
        K_strncpyz(hostname, svCvars.hostname->string, sizeof(hostname));
        kboolean changed = kfalse;
        for (char *c = hostname; *c; c++) {
            if (*c == '"' || *c == ';' || *c == '\\') {
                *c = '.';
                changed = ktrue;
            }
        }
        if (changed) Cvar_Set("sv_hostname", hostname);
    }

    if (svCvars.fps->modificationCount != lastFps || svCvars.snapsMin->modificationCount != lastSnapsMin ||
        svCvars.snapsMax->modificationCount != lastSnapsMax) {
        lastFps = svCvars.fps->modificationCount;
        lastSnapsMin = svCvars.snapsMin->modificationCount;
        lastSnapsMax = svCvars.snapsMax->modificationCount;
        for (int i = 0; i < svCvars.maxclients->integer; i++) SV_ApplySnapshotRate(&svs.clients[i]);
    }
}

// Ends the level and queues the same map again (the shutdown clears svs, so
// the clocks start over).
static void SV_RestartForWrap(const char *reason) {
    char mapname[MAX_KPATH];
    K_strncpyz(mapname, svCvars.mapname->string, sizeof(mapname));
    SV_Shutdown(reason);
    Cbuf_AddText(va("map %s\n", mapname));
}

// The game step length in ms from sv_fps and timescale.
static int SV_GameFrameMsec(void) {
    if (svCvars.fps->integer < 1) Cvar_Set("sv_fps", "10");
    int frameMsec = (int)((1000 / svCvars.fps->integer) * comCvars.timescale->value);
    if (frameMsec <= 0) {
        Cvar_Set("timescale", va("%f", svCvars.fps->integer / 1000.0f));
        frameMsec = 1;
    }
    return frameMsec;
}

static void SV_RefreshInfoConfigstrings(void) {
    if (cvarState.modifiedFlags & CVAR_SERVERINFO) {
        SV_SetConfigstring(CS_SERVERINFO, Cvar_InfoString(CVAR_SERVERINFO));
        cvarState.modifiedFlags &= ~CVAR_SERVERINFO;
    }
    if (cvarState.modifiedFlags & CVAR_SYSTEMINFO) {
        SV_SetConfigstring(CS_SYSTEMINFO, Cvar_InfoString_Big(CVAR_SYSTEMINFO));
        cvarState.modifiedFlags &= ~CVAR_SYSTEMINFO;
    }
}

static void SV_RunGameFrames(int frameMsec) {
    while (sv.timeResidual >= frameMsec) {
        sv.timeResidual -= frameMsec;
        svs.time += frameMsec;
        sv.time += frameMsec;
        GVM_RunFrame(sv.time);
    }
}

void SV_Frame(int msec) {
    if (svCvars.killserver->integer) {
        SV_Shutdown("Server was killed.\n");
        Cvar_Set("sv_killserver", "0");
        return;
    }
    if (!comCvars.sv_running->integer) return;
    if (SV_CheckPaused()) return;

    int frameMsec = SV_GameFrameMsec();

    sv.timeResidual += msec;
    if (!comCvars.dedicated->integer) SV_BotFrame(sv.time + sv.timeResidual);

    if (svs.time > SV_TIME_WRAP_LIMIT) {
        SV_RestartForWrap("Restarting server due to time wrapping");
        return;
    }
    if (svs.nextSnapshotEntities >= SV_SNAPSHOT_WRAP_LIMIT - svs.numSnapshotEntities) {
        SV_RestartForWrap("Restarting server due to numSnapshotEntities wrapping");
        return;
    }

    if (sv.restartTime && sv.time >= sv.restartTime) {
        sv.restartTime = 0;
        Cbuf_AddText("map_restart 0\n");
        return;
    }

    SV_RefreshInfoConfigstrings();

    int startTime = comCvars.speeds->integer ? Sys_Milliseconds() : 0;
    SV_CalcPings();
    if (comCvars.dedicated->integer) SV_BotFrame(sv.time);
    SV_RunGameFrames(frameMsec);
    re->M2API_SetTime(sv.time, 0);
    if (comCvars.speeds->integer) comState.timeGame = Sys_Milliseconds() - startTime;

    SV_CheckTimeouts();
    SV_SendClientMessages();
    SV_CheckCvars();
    SV_MasterHeartbeat();
}
