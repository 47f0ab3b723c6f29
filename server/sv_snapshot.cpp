// Snapshots: building a client's frame, its delta against the frame the
// client acknowledged, and the pacing of messages by rate and snapshot rate.
#include <cstdlib>
#include <cstring>

#include "filesystem/files.h"
#include "network/msg.h"
#include "server/sv_game.h"
#include "server/sv_protocol.h"
#include "server/sv_prefetch.h"
#include "server/sv_stream.h"

static bool SV_StrictlyAscending(const int *numbers, int count) {
    for (int i = 1; i < count; i++)
        if (numbers[i - 1] >= numbers[i]) return false;
    return true;
}

snapshotWatch_s *sv_snapshotWatch;

using svVisibleFromPoint = bool (*)(svSendPass_s *, float[3], clientSnapshot_s *, snapshotEntityNumbers_s *);

// The entities a frame (its player state filled) sends, in number order: the
// viewer's own entity is marked first, then the view from its eyes is walked.
static void SV_ChooseSnapshotEntities(svSendPass_s *pass, clientSnapshot_s *frame, snapshotEntityNumbers_s *eNums,
                                      svVisibleFromPoint walk) {
    sv.snapshotCounter++;
    const int clientNum = frame->ps.clientNum;
    if (clientNum < 0 || clientNum >= MAX_GENTITIES) Com_Error(ERROR_DROP, "SV_SvEntityForGentity: bad gEnt");
    SV_MarkSnapshotEntity(pass, clientNum);

    vec3_t org;
    VectorCopy(frame->ps.origin, org);
    org[2] += frame->ps.viewheight;

    eNums->numSnapshotEntities = 0;
    const bool ascending = walk(pass, org, frame, eNums);
    // the walk finds numbers in ascending order unless a portal view added
    // some; strictly ascending numbers are sorted and hold no duplicate
    if (!ascending && !SV_StrictlyAscending(eNums->snapshotEntities, eNums->numSnapshotEntities))
        qsort(eNums->snapshotEntities, eNums->numSnapshotEntities, sizeof(int), SV_QsortEntityNumbers);
}

void SV_ChooseSnapshotEntitiesPlain(svSendPass_s *pass, const client_s *client, snapshotEntityNumbers_s *eNums) {
    clientSnapshot_s frame{};
    frame.ps = *SV_GameClientNum((int)(client - svs.clients));
    SV_ChooseSnapshotEntities(pass, &frame, eNums, SV_AddEntitiesVisibleFromPointPlain);
}

static void SV_FillClientFrame(svSendPass_s *pass, client_s *client, clientSnapshot_s *frame) {
    memset(frame->areabits, 0, sizeof(frame->areabits));
    frame->areabytes = 0;
    frame->num_entities = 0;
    frame->first_entity = svs.nextSnapshotEntities;

    sharedEntity_s *clent = client->gentity;
    if (!clent || client->state == CS_ZOMBIE) return;

    const playerState_s *ps = SV_GameClientNum((int)(client - svs.clients));
    frame->ps = *ps;
    if (ps->m_iVehicleNum > 0 && ps->m_iVehicleNum < sv.num_entities) {
        sharedEntity_s *veh = SV_GentityNum(ps->m_iVehicleNum);
        if (veh->playerState) frame->vps = *veh->playerState;
    }

    // the ring slots the entities go to, asked for while they are chosen
    SV_PrefetchRange<true>(&svs.snapshotEntities[svs.nextSnapshotEntities % svs.numSnapshotEntities], 2 * 64);
    snapshotEntityNumbers_s entityNumbers;
    SV_ChooseSnapshotEntities(pass, frame, &entityNumbers, SV_AddEntitiesVisibleFromPoint);
    for (int i = 0; i < MAX_MAP_AREA_BYTES; i++) frame->areabits[i] ^= 0xFF;

    frame->num_entities = 0;
    frame->first_entity = svs.nextSnapshotEntities;
    SV_AppendSnapshotEntities(pass, frame, entityNumbers.snapshotEntities, entityNumbers.numSnapshotEntities);
}

static void SV_BuildClientSnapshot(svSendPass_s *pass, client_s *client) {
    clientSnapshot_s *frame = &client->frames[client->netchan.outSequence & PACKET_MASK];
    SV_FillClientFrame(pass, client, frame);
    SV_NoteFrameEntities(pass, client, frame);
    if (sv_snapshotWatch) sv_snapshotWatch->built(client, frame);
}

static void SV_WriteSnapshotToClient(svSendPass_s *pass, client_s *client, msg_s *msg) {
    const int outSeq = client->netchan.outSequence;
    clientSnapshot_s *frame = &client->frames[outSeq & PACKET_MASK];
    const kboolean recordedBot = client->demo.demorecording && client->demo.isBot;
    int savedDelta = 0;
    if (recordedBot) {
        // a recorded bot acknowledges nothing: it deltas against its previous snapshot
        savedDelta = client->deltaMessage;
        client->deltaMessage = outSeq - 1;
    }

    const clientSnapshot_s *oldframe = nullptr;
    int lastframe = 0;
    const int delta = client->deltaMessage;
    if (delta <= 0 || client->state != CS_ACTIVE || delta >= outSeq) {
        // asked for none, or a base the client cannot have (never sent)
    } else if (outSeq - delta >= PACKET_BACKUP - 3) {
        Com_DPrintf("%s: Delta request from out of date packet.\n", client->name);
    } else if (client->demo.demorecording && (client->demo.demowaiting || delta < client->demo.minDeltaFrame)) {
        // the demo must start with a full snapshot
    } else {
        const clientSnapshot_s *cand = &client->frames[delta & PACKET_MASK];
        if (cand->first_entity <= svs.nextSnapshotEntities - svs.numSnapshotEntities) {
            Com_DPrintf("%s: Delta request from out of date entities.\n", client->name);
        } else {
            oldframe = cand;
            lastframe = outSeq - delta;
        }
    }
    if (!oldframe && client->demo.demowaiting) {
        client->demo.minDeltaFrame = outSeq;
        client->demo.demowaiting = kfalse;
    }
    if (recordedBot) client->deltaMessage = savedDelta;

    MSG_WriteByte(msg, SERVEROP_SNAPSHOT);
    if (client->oldServerTime && !recordedBot)
        MSG_WriteLong(msg, sv.time + client->oldServerTime);
    else
        MSG_WriteLong(msg, sv.time);
    MSG_WriteByte(msg, lastframe);
    int snapFlags = svs.snapFlagServerBit;
    if (client->rateDelayed) snapFlags |= SNAPSHOTFLAG_RATE_DELAYED;
    if (client->state != CS_ACTIVE) snapFlags |= SNAPSHOTFLAG_NOT_ACTIVE;
    MSG_WriteByte(msg, snapFlags);
    MSG_WriteByte(msg, frame->areabytes);
    MSG_WriteData(msg, frame->areabits, frame->areabytes);

    MSG_WriteDeltaPlayerstate(msg, oldframe ? &oldframe->ps : nullptr, &frame->ps, kfalse);
    if (frame->ps.m_iVehicleNum)
        MSG_WriteDeltaPlayerstate(msg, oldframe && oldframe->ps.m_iVehicleNum ? &oldframe->vps : nullptr,
                                  &frame->vps, ktrue);
    if (sv_snapshotWatch) sv_snapshotWatch->listStart(msg);
    SV_WriteSnapshotEntities(pass, oldframe, frame, msg);
    if (sv_snapshotWatch) sv_snapshotWatch->listEnd(client, oldframe, frame, msg);

    for (int i = 0; i < svCvars.padPackets->integer; i++) MSG_WriteByte(msg, SERVEROP_NOP);
}

// ---- pacing ----

static int SV_ClientRate(client_s *client) {
    int rate = client->rate;
    if (svCvars.maxRate->integer) {
        if (svCvars.maxRate->integer < 1000) Cvar_Set("sv_MaxRate", "1000");
        if (svCvars.maxRate->integer < rate) rate = svCvars.maxRate->integer;
    }
    return rate;
}

int SV_RateMsec(client_s *client, int msgLength) {
    if (msgLength > SV_RATE_MAX_LENGTH) msgLength = SV_RATE_MAX_LENGTH;
    int divisor = (int)(SV_ClientRate(client) * comCvars.timescale->value);
    if (divisor <= 0) divisor = 1;
    return (msgLength + SV_RATE_PACKET_OVERHEAD) * 1000 / divisor;
}

void SV_SendMessageToClient(msg_s *msg, client_s *client) {
    SV_FlushOldFragments(client, 1);
    clientSnapshot_s *frame = &client->frames[client->netchan.outSequence & PACKET_MASK];
    frame->messageSize = msg->usedBytes;
    SV_SetFrameTimes(client, frame, svs.time, -1);

    if (client->demo.demorecording && !client->demo.demowaiting) {
        msg_s copy = *msg;
        static byte copyBuffer[GAMESTATE_MSGLEN + 8];
        memcpy(copyBuffer, msg->data, msg->usedBytes);
        copy.data = copyBuffer;
        copy.maxsize = sizeof(copyBuffer);
        MSG_WriteByte(&copy, SERVEROP_EOF);
        SV_WriteDemoMessage(client, &copy, 0);
    }
    if (client->demo.demorecording && client->demo.isBot) {
        client->demo.botReliableAcknowledge = client->reliableSent;
        client->netchan.outSequence++;
        return;
    }

    SV_Netchan_Transmit(client, msg);

    if (client->netchan.peer.type == ADDRTYPE_LOOPBACK ||
        (svCvars.lanForceRate->integer && Sys_IsLANAddress(client->netchan.peer))) {
        client->nextSnapshotTime = svs.time + (int)(1000.0 / svCvars.fps->integer * comCvars.timescale->value);
        return;
    }
    const int rateMsec = SV_RateMsec(client, msg->usedBytes);
    client->rateDelayed = rateMsec >= client->snapshotMsec;
    const int wait = rateMsec > client->snapshotMsec ? rateMsec : client->snapshotMsec;
    client->nextSnapshotTime = svs.time + (int)(wait * comCvars.timescale->value);

    if (client->state != CS_ACTIVE && !client->downloadName[0]) {
        const int slow = svs.time + (int)(1000 * comCvars.timescale->value);
        if (client->nextSnapshotTime < slow) client->nextSnapshotTime = slow;
    }
}

// ---- the snapshot message ----

static void SV_SendGameDirectory(client_s *client) {
    static byte buffer[MAX_STRING_CHARS + 16];
    msg_s msg;
    MSG_Init(&msg, buffer, sizeof(buffer));
    MSG_WriteLong(&msg, client->lastClientCommand);
    MSG_WriteByte(&msg, SERVEROP_SETGAME);
    const char *dir = Cvar_VariableString("fs_game");
    for (const char *p = dir; *p; p++) MSG_WriteByte(&msg, (byte)*p);
    MSG_WriteByte(&msg, 0);
    SV_FlushOldFragments(client, 1);
    clientSnapshot_s *frame = &client->frames[client->netchan.outSequence & PACKET_MASK];
    frame->messageSize = msg.usedBytes;
    SV_SetFrameTimes(client, frame, svs.time, -1);
    SV_Netchan_Transmit(client, &msg);
    client->gamedirSent = ktrue;
}

// The ring entries of the frame the client acknowledged: the entity list
// compares them with another client's, and they were written a few passes ago.
[[gnu::always_inline]] static inline void SV_PrefetchAckedEntities(const client_s *client) {
    if (client->deltaMessage <= 0 || !svs.snapshotEntities) return;
    const clientSnapshot_s *acked = &client->frames[client->deltaMessage & PACKET_MASK];
    if (acked->first_entity < 0 || acked->num_entities <= 0) return;
    const int count = acked->num_entities < MAX_SNAPSHOT_ENTITIES ? acked->num_entities : MAX_SNAPSHOT_ENTITIES;
    SV_PrefetchRing(acked->first_entity, count);
}

// The client records a snapshot reads or writes, asked for while the one
// before is being sent: its acknowledged ring entries, and the first lines of
// the frame it fills, the frame it deltas against and the game's player
// state. The copy and the comparison read each of those in order and the
// rest follows them in; asking for every line fills the line buffers and
// stalls the loop that asks.
constexpr unsigned kPlayerStateLead = 2 * 64;
[[gnu::always_inline]] static inline void SV_PrefetchSnapshot(const client_s *c) {
    const clientSnapshot_s *frame = &c->frames[c->netchan.outSequence & PACKET_MASK];
    SV_PrefetchRange<true>(&frame->ps, kPlayerStateLead);
    __builtin_prefetch(&frame->num_entities, 1);  // the closing words, set as the frame is begun
    SV_PrefetchRange<false>(&c->frames[c->deltaMessage & PACKET_MASK].ps, kPlayerStateLead);
    if (sv.gameClients) SV_PrefetchRange<false>(SV_GameClientNum((int)(c - svs.clients)), kPlayerStateLead);
    SV_PrefetchAckedEntities(c);
}
// The acknowledged frame's words that SV_PrefetchAckedEntities reads, on a
// line of their own: asked for one snapshot earlier still.
[[gnu::always_inline]] static inline void SV_PrefetchAckedFrame(const client_s *c) {
    if (c->deltaMessage > 0) __builtin_prefetch(&c->frames[c->deltaMessage & PACKET_MASK].first_entity);
}

static void SV_SendClientSnapshotInPass(svSendPass_s *pass, client_s *client) {
    const kboolean isBot = client->netchan.peer.type == ADDRTYPE_BOT;
    if (!client->gamedirSent && !isBot) SV_SendGameDirectory(client);

    SV_BuildClientSnapshot(pass, client);

    if (svCvars.autoDemo->integer && !client->demo.demorecording) {
        if (isBot && !svCvars.autoDemoBots->integer) return;
        SV_AutoRecordDemo(client);
    }
    if (isBot && !client->demo.demorecording) return;

    static byte msgBuffer[GAMESTATE_MSGLEN];
    msg_s msg;
    MSG_Init(&msg, msgBuffer, sizeof(msgBuffer));
    MSG_WriteLong(&msg, client->lastClientCommand);
    SV_UpdateServerCommandsToClient(client, &msg);
    SV_WriteSnapshotToClient(pass, client, &msg);
    SV_WriteDownloadToClient(client, &msg);
    if (msg.overflowed) {
        Com_Printf("WARNING: msg overflowed for %s\n", client->name);
        MSG_Clear(&msg);
    }
    SV_SendMessageToClient(&msg, client);
}

// A snapshot outside the send pass is a pass of its own: it may see states
// changed since the last one.
void SV_SendClientSnapshot(client_s *client) {
    svSendPass_s *pass = SV_BeginSendPass();
    if (!pass) return;  // no level: nothing to build a snapshot from
    SV_PrefetchAckedEntities(client);
    SV_SendClientSnapshotInPass(pass, client);
}

void SV_SendClientMessages(void) {
    if (!svs.clients) return;
    svSendPass_s *pass = SV_BeginSendPass();
    if (!pass) return;
    // The clients whose time has come, listed first in one walk over the
    // slots (the few words tested per client); a client still sending the
    // fragments of a large message sends its next one instead of a snapshot.
    const int maxclients = svCvars.maxclients->integer < MAX_CLIENTS ? svCvars.maxclients->integer : MAX_CLIENTS;
    struct {
        client_s *client;
        bool fragment;
    } due[MAX_CLIENTS];
    int numDue = 0;
    SV_PrefetchClientHeads(maxclients);
    for (int i = 0; i < maxclients; i++) {
        client_s *c = &svs.clients[i];
        if (c->state == CS_FREE || svs.time < c->nextSnapshotTime) continue;
        due[numDue++] = {c, c->netchan.sendingFragments != kfalse};
    }
    // the next snapshot in the list is asked for while the one before is
    // sent, with the words of the one after it that the asking reads
    auto nextSnapshot = [&](int from) {
        while (from < numDue && due[from].fragment) from++;
        return from;
    };
    auto askAhead = [&](int from) {
        const int next = nextSnapshot(from);
        if (next >= numDue) return;
        SV_PrefetchSnapshot(due[next].client);
        const int after = nextSnapshot(next + 1);
        if (after < numDue) SV_PrefetchAckedFrame(due[after].client);
    };
    askAhead(0);
    NET_BeginSendBatch();  // the pass's datagrams leave together, in order
    for (int i = 0; i < numDue; i++) {
        client_s *c = due[i].client;
        if (due[i].fragment) {
            const int unsent = c->netchan.pendingLength - c->netchan.nextFragmentStart;
            c->nextSnapshotTime = svs.time + SV_RateMsec(c, unsent);
            SV_Netchan_TransmitNextFragment(&c->netchan);
            continue;
        }
        askAhead(i + 1);
        SV_SendClientSnapshotInPass(pass, c);
    }
    NET_EndSendBatch();
}
