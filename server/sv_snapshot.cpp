// Snapshots: which entities a client sees, their delta against the frame the
// client acknowledged, and the pacing of messages by rate and snapshot rate.
#include <cstdlib>
#include <cstring>

#include "filesystem/files.h"
#include "network/msg.h"
#include "server/sv_game.h"
#include "server/sv_protocol.h"
#include "server/sv_stream.h"

// ---- visibility ----

int SV_QsortEntityNumbers(const void *a, const void *b) {
    const int ea = *(const int *)a, eb = *(const int *)b;
    if (ea == eb) Com_Error(ERROR_DROP, "SV_QsortEntityStates: duplicated entity");
    return ea < eb ? -1 : 1;
}

static void SV_AddEntToSnapshot(svEntity_s *svEnt, sharedEntity_s *gEnt, snapshotEntityNumbers_s *eNums) {
    svEnt->snapshotCounter = sv.snapshotCounter;
    if (eNums->numSnapshotEntities == MAX_SNAPSHOT_ENTITIES) return;
    eNums->snapshotEntities[eNums->numSnapshotEntities++] = gEnt->s.number;
}

static kboolean SV_ClusterVisible(const byte *pvs, int cluster) {
    return cluster >= 0 && (pvs[cluster >> 3] & (1 << (cluster & 7)));
}

void SV_AddEntitiesVisibleFromPoint(float origin[3], clientSnapshot_s *frame, snapshotEntityNumbers_s *eNums,
                                    kboolean portal) {
    (void)portal;  // a portal view adds to the same frame and numbers as the main view
    if (sv.state == SERVERSTATE_DEAD) return;
    const int leafnum = CM_PointLeafnum(origin);
    const int clientarea = CM_LeafArea(leafnum);
    const int clientcluster = CM_LeafCluster(leafnum);
    frame->areabytes = CM_WriteAreaBits(frame->areabits, clientarea);
    const byte *clientpvs = CM_ClusterPVS(clientcluster);
    const int viewer = frame->ps.clientNum;

    byte *entBytes = (byte *)sv.gentities;
    for (int e = 0; e < sv.num_entities; e++, entBytes += sv.gentitySize) {
        sharedEntity_s *ent = (sharedEntity_s *)entBytes;  // SV_GentityNum(e), stepped
        if (!ent->r.linked || (ent->s.eFlags & EF_NEVER_SENT)) continue;
        if (ent->s.number != e) {
            Com_DPrintf("FIXING ENT->S.NUMBER!!!\n");
            ent->s.number = e;
        }
        const int flags = ent->r.svFlags;
        if (flags & SERVERFLAG_NOCLIENT) continue;
        if ((flags & SERVERFLAG_SINGLECLIENT) && ent->r.singleClient != viewer) continue;
        if ((flags & SERVERFLAG_NOTSINGLECLIENT) && ent->r.singleClient == viewer) continue;

        if (e >= MAX_GENTITIES) Com_Error(ERROR_DROP, "SV_SvEntityForGentity: bad gEnt");
        svEntity_s *svEnt = &sv.svEntities[e];  // SV_SvEntityForGentity: the number is e
        if (svEnt->snapshotCounter == sv.snapshotCounter) continue;

        const kboolean inMask =
            viewer >= 0 && viewer < 64 && (ent->r.broadcastClients[viewer >> 5] & (1u << (viewer & 31)));
        if ((flags & SERVERFLAG_BROADCASTCLIENTS) && !inMask) continue;

        if ((flags & SERVERFLAG_BROADCAST) || inMask || ent->s.isPortalEnt) {
            SV_AddEntToSnapshot(svEnt, ent, eNums);
            continue;
        }

        if (!CM_AreasConnected(clientarea, svEnt->areanum) && !CM_AreasConnected(clientarea, svEnt->areanum2))
            continue;
        if (!svEnt->numClusters) continue;
        kboolean visible = kfalse;
        for (int i = 0; i < svEnt->numClusters && !visible; i++)
            visible = SV_ClusterVisible(clientpvs, svEnt->clusternums[i]);
        if (!visible && svEnt->lastCluster) {
            for (int c = svEnt->clusternums[svEnt->numClusters - 1]; c <= svEnt->lastCluster && !visible; c++)
                visible = SV_ClusterVisible(clientpvs, c);
        }
        if (!visible) continue;

        if (g_svCullDist != -1.0f) {
            vec3_t centre, diag;
            for (int k = 0; k < 3; k++) {
                centre[k] = (ent->r.absmin[k] + ent->r.absmax[k]) * 0.5f - origin[k];
                diag[k] = ent->r.absmax[k] - ent->r.absmin[k];
            }
            if (VectorLength(centre) - VectorLength(diag) >= g_svCullDist) continue;
        }

        SV_AddEntToSnapshot(svEnt, ent, eNums);

        if (flags & SERVERFLAG_PORTAL) {
            if (ent->s.generic1) {
                vec3_t d;
                VectorSubtract(ent->s.origin, origin, d);
                if (VectorLengthSquared(d) > (float)ent->s.generic1 * (float)ent->s.generic1) continue;
            }
            SV_AddEntitiesVisibleFromPoint(ent->s.origin2, frame, eNums, ktrue);
        }
    }
}

static bool SV_StrictlyAscending(const int *numbers, int count) {
    for (int i = 1; i < count; i++)
        if (numbers[i - 1] >= numbers[i]) return false;
    return true;
}

snapshotWatch_s *sv_snapshotWatch;

// Slot of ring index i (never negative) and the slot after a slot.
static inline int SV_RingSlot(int i) { return i % svs.numSnapshotEntities; }
static inline int SV_NextRingSlot(int slot) { return slot + 1 == svs.numSnapshotEntities ? 0 : slot + 1; }

static void SV_BuildClientSnapshot(client_s *client) {
    sv.snapshotCounter++;
    clientSnapshot_s *frame = &client->frames[client->netchan.outSequence & PACKET_MASK];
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

    const int clientNum = frame->ps.clientNum;
    if (clientNum < 0 || clientNum >= MAX_GENTITIES) Com_Error(ERROR_DROP, "SV_SvEntityForGentity: bad gEnt");
    sv.svEntities[clientNum].snapshotCounter = sv.snapshotCounter;

    vec3_t org;
    VectorCopy(frame->ps.origin, org);
    org[2] += frame->ps.viewheight;

    snapshotEntityNumbers_s entityNumbers;
    entityNumbers.numSnapshotEntities = 0;
    SV_AddEntitiesVisibleFromPoint(org, frame, &entityNumbers, kfalse);
    // the walk finds numbers in ascending order unless a portal view added
    // some; strictly ascending numbers are sorted and hold no duplicate
    if (!SV_StrictlyAscending(entityNumbers.snapshotEntities, entityNumbers.numSnapshotEntities))
        qsort(entityNumbers.snapshotEntities, entityNumbers.numSnapshotEntities, sizeof(int), SV_QsortEntityNumbers);
    for (int i = 0; i < MAX_MAP_AREA_BYTES; i++) frame->areabits[i] ^= 0xFF;

    frame->num_entities = 0;
    frame->first_entity = svs.nextSnapshotEntities;
    int slot = SV_RingSlot(svs.nextSnapshotEntities);
    for (int i = 0; i < entityNumbers.numSnapshotEntities; i++) {
        const sharedEntity_s *ent = SV_GentityNum(entityNumbers.snapshotEntities[i]);
        snapshotEntity_s &entry = svs.snapshotEntities[slot];
        entry.number = ent->s.number;
        entry.state = SV_StoreSnapshotEntity(&ent->s);
        slot = SV_NextRingSlot(slot);
        svs.nextSnapshotEntities++;
        if (svs.nextSnapshotEntities >= SV_SNAPSHOT_WRAP_LIMIT) Com_Error(ERROR_FATAL, "svs.nextSnapshotEntities wrapped");
        frame->num_entities++;
    }
    if (sv_snapshotWatch) sv_snapshotWatch->built(client, frame);
}

static void SV_EmitPacketEntities(const clientSnapshot_s *from, const clientSnapshot_s *to, msg_s *msg) {
    const int fromNum = from ? from->num_entities : 0;
    int oldIndex = 0, newIndex = 0;
    // ring slots of entities newIndex and oldIndex
    int newSlot = SV_RingSlot(to->first_entity);
    int oldSlot = from ? SV_RingSlot(from->first_entity) : 0;
    while (newIndex < to->num_entities || oldIndex < fromNum) {
        const snapshotEntity_s *newent = nullptr, *oldent = nullptr;
        int newnum = 9999, oldnum = 9999;
        if (newIndex < to->num_entities) {
            newent = &svs.snapshotEntities[newSlot];
            newnum = newent->number;
        }
        if (oldIndex < fromNum) {
            oldent = &svs.snapshotEntities[oldSlot];
            oldnum = oldent->number;
        }
        const auto stepNew = [&] {
            newIndex++;
            newSlot = SV_NextRingSlot(newSlot);
        };
        const auto stepOld = [&] {
            oldIndex++;
            oldSlot = SV_NextRingSlot(oldSlot);
        };
        if (newnum == oldnum) {
            SV_WriteEntityDelta(msg, oldent->state, SV_SnapshotState(*oldent), SV_SnapshotState(*newent));
            stepOld();
            stepNew();
        } else if (newnum < oldnum) {
            SV_WriteEntityDelta(msg, SV_DELTA_BASELINE, &sv.svEntities[newnum].baseline, SV_SnapshotState(*newent));
            stepNew();
        } else {
            MSG_WriteDeltaEntity(msg, SV_SnapshotState(*oldent), nullptr, ktrue);
            stepOld();
        }
    }
    MSG_WriteBits(msg, ENTITYNUM_LIST_END, GENTITYNUM_BITS);
}

static void SV_WriteSnapshotToClient(client_s *client, msg_s *msg) {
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
    SV_EmitPacketEntities(oldframe, frame, msg);
    if (sv_snapshotWatch) sv_snapshotWatch->listEnd(client, oldframe, frame, msg);

    for (int i = 0; i < sv_padPackets->integer; i++) MSG_WriteByte(msg, SERVEROP_NOP);
}

// ---- pacing ----

static int SV_ClientRate(client_s *client) {
    int rate = client->rate;
    if (sv_maxRate->integer) {
        if (sv_maxRate->integer < 1000) Cvar_Set("sv_MaxRate", "1000");
        if (sv_maxRate->integer < rate) rate = sv_maxRate->integer;
    }
    return rate;
}

int SV_RateMsec(client_s *client, int msgLength) {
    if (msgLength > SV_RATE_MAX_LENGTH) msgLength = SV_RATE_MAX_LENGTH;
    int divisor = (int)(SV_ClientRate(client) * com_timescale->value);
    if (divisor <= 0) divisor = 1;
    return (msgLength + SV_RATE_PACKET_OVERHEAD) * 1000 / divisor;
}

void SV_SendMessageToClient(msg_s *msg, client_s *client) {
    while (client->state != CS_FREE && client->netchan.sendingFragments) {
        Com_Printf("[ZRN]SV_SendClientGameState() [1] for %s, writing out old fragments\n", client->name);
        SV_Netchan_TransmitNextFragment(&client->netchan);
    }
    clientSnapshot_s *frame = &client->frames[client->netchan.outSequence & PACKET_MASK];
    frame->messageSize = msg->usedBytes;
    frame->messageSent = svs.time;
    frame->messageAcked = -1;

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
        (sv_lanForceRate->integer && Sys_IsLANAddress(client->netchan.peer))) {
        client->nextSnapshotTime = svs.time + (int)(1000.0 / sv_fps->integer * com_timescale->value);
        return;
    }
    const int rateMsec = SV_RateMsec(client, msg->usedBytes);
    client->rateDelayed = rateMsec >= client->snapshotMsec;
    const int wait = rateMsec > client->snapshotMsec ? rateMsec : client->snapshotMsec;
    client->nextSnapshotTime = svs.time + (int)(wait * com_timescale->value);

    if (client->state != CS_ACTIVE && !client->downloadName[0]) {
        const int slow = svs.time + (int)(1000 * com_timescale->value);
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
    while (client->state != CS_FREE && client->netchan.sendingFragments) {
        Com_Printf("[ZRN]SV_SendClientGameState() [1] for %s, writing out old fragments\n", client->name);
        SV_Netchan_TransmitNextFragment(&client->netchan);
    }
    clientSnapshot_s *frame = &client->frames[client->netchan.outSequence & PACKET_MASK];
    frame->messageSize = msg.usedBytes;
    frame->messageSent = svs.time;
    frame->messageAcked = -1;
    SV_Netchan_Transmit(client, &msg);
    client->gamedirSent = ktrue;
}

// Set while SV_SendClientMessages runs: its snapshots share one pass.
static bool sv_inSendPass;

void SV_SendClientSnapshot(client_s *client) {
    const kboolean isBot = client->netchan.peer.type == ADDRTYPE_BOT;
    if (!client->gamedirSent && !isBot) SV_SendGameDirectory(client);
    // a snapshot outside the send pass may see states changed since
    if (!sv_inSendPass) SV_BeginSnapshotPass();

    SV_BuildClientSnapshot(client);

    if (sv_autoDemo->integer && !client->demo.demorecording) {
        if (isBot && !sv_autoDemoBots->integer) return;
        SV_AutoRecordDemo(client);
    }
    if (isBot && !client->demo.demorecording) return;

    static byte msgBuffer[GAMESTATE_MSGLEN];
    msg_s msg;
    MSG_Init(&msg, msgBuffer, sizeof(msgBuffer));
    MSG_WriteLong(&msg, client->lastClientCommand);
    SV_UpdateServerCommandsToClient(client, &msg);
    SV_WriteSnapshotToClient(client, &msg);
    SV_WriteDownloadToClient(client, &msg);
    if (msg.overflowed) {
        Com_Printf("WARNING: msg overflowed for %s\n", client->name);
        MSG_Clear(&msg);
    }
    SV_SendMessageToClient(&msg, client);
}

void SV_SendClientMessages(void) {
    if (!svs.clients) return;
    SV_BeginSnapshotPass();
    sv_inSendPass = true;
    for (int i = 0; i < sv_maxclients->integer; i++) {
        client_s *c = &svs.clients[i];
        if (c->state == CS_FREE) continue;
        if (svs.time < c->nextSnapshotTime) continue;
        if (c->netchan.sendingFragments) {
            const int unsent = c->netchan.pendingLength - c->netchan.nextFragmentStart;
            c->nextSnapshotTime = svs.time + SV_RateMsec(c, unsent);
            SV_Netchan_TransmitNextFragment(&c->netchan);
            continue;
        }
        SV_SendClientSnapshot(c);
    }
    sv_inSendPass = false;
}
