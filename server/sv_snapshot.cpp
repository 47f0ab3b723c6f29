// Snapshots: which entities a client sees, their delta against the frame the
// client acknowledged, and the pacing of messages by rate and snapshot rate.
#include <cstddef>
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

static kboolean SV_ClusterVisible(const byte *pvs, int cluster) {
    return cluster >= 0 && (pvs[cluster >> 3] & (1 << (cluster & 7)));
}

// What the visibility walk reads of one entity, gathered once per send pass
// into a small dense list so each client's walk reads it hot instead of the
// game and server records. Only entities every client's walk would go on to
// consider are listed (linked, not never-sent, not no-client), in number order.
// Nothing in a pass changes the records (no game code runs in it; a snapshot
// outside the send pass begins a pass of its own).
#define SV_VIS_INLINE_CLUSTERS 4
struct svVisEntity_s {
    int number;
    int svFlags;
    int singleClient;
    unsigned broadcastClients[2];
    int isPortalEnt;
    int areanum, areanum2;
    int numClusters;
    int lastCluster;
    int clusters[SV_VIS_INLINE_CLUSTERS];  // the first ones; more are read from svEnt
    float mid[3];                          // (absmin + absmax) * 0.5
    float diagLength;                      // length of absmax - absmin
    const sharedEntity_s *ent;             // for portal views
    const svEntity_s *svEnt;
};

// Whether an entity is sent depends on the viewer only through its
// single-client flags, its broadcast-clients flag and mask, and the viewer's
// own entity; without those, only on the view's area and PVS (and its origin
// when a cull distance is set). So, in a pass without portal views and
// without a cull distance, the viewer-independent entities a view of a given
// area and cluster sees are found once and shared by every view of that
// area and cluster; each walk merges them with the others, tested for it.
// A pass walks once per client (sv_maxclients is at most MAX_CLIENTS), so
// every view is kept; past that the walks would be full walks.
#define SV_VIS_VIEWS MAX_CLIENTS
#define SV_VIS_POOL (SV_VIS_VIEWS * MAX_GENTITIES)  // a view holds at most every listed entity
struct svVisView_s {
    int area, cluster;
    int first, count;  // numbers in sv_vis.pool
};

static struct {
    unsigned generation;  // pass the list was gathered in; 0 none
    int count;
    svVisEntity_s entities[MAX_GENTITIES];
    int marks[MAX_GENTITIES];  // by number: the snapshotCounter that added it
    bool shareable;            // no portal view in the list, every entity has its svEntity
    int numShared, numOwn;
    int shared[MAX_GENTITIES];  // list indices of the viewer-independent entities
    int own[MAX_GENTITIES];     // and of the others, each in number order
    int numViews, poolUsed;
    svVisView_s views[SV_VIS_VIEWS];
    int pool[SV_VIS_POOL];
} sv_vis;

static bool SV_VisViewerIndependent(const svVisEntity_s &v) {
    if (v.svFlags & (SERVERFLAG_SINGLECLIENT | SERVERFLAG_NOTSINGLECLIENT | SERVERFLAG_BROADCASTCLIENTS)) return false;
    // a mask bit sends the entity to that viewer, unless broadcast sends it to all
    return (v.svFlags & SERVERFLAG_BROADCAST) || v.isPortalEnt || (!v.broadcastClients[0] && !v.broadcastClients[1]);
}

// The records of the entities a few numbers ahead are fetched while this one
// is read: each one's words lie on several lines, none of them cached. The
// game's stride need not be a whole number of lines, so every range read is
// asked for whole (the server part: flags, bounds and the broadcast mask).
constexpr int kVisPrefetchAhead = 8;

static inline void SV_PrefetchVisibility(int number) {
    if (number >= sv.num_entities) return;
    const sharedEntity_s *ent = SV_GentityNum(number);
    SV_PrefetchRange<false>(&ent->s, offsetof(entityState_s, eFlags) + sizeof(ent->s.eFlags));  // number to eFlags
    __builtin_prefetch(&ent->s.isPortalEnt);
    SV_PrefetchRange<false>(&ent->r, sizeof(ent->r));
    if (number < MAX_GENTITIES) {
        const unsigned read = offsetof(svEntity_s, areanum2) + sizeof(int) - offsetof(svEntity_s, numClusters);
        SV_PrefetchRange<false>(&sv.svEntities[number].numClusters, read);  // numClusters to areanum2
    }
}

static void SV_GatherVisibility(void) {
    sv_vis.generation = SV_SnapshotGeneration();
    sv_vis.count = 0;
    sv_vis.shareable = true;
    sv_vis.numShared = sv_vis.numOwn = 0;
    sv_vis.numViews = sv_vis.poolUsed = 0;
    memset(sv_vis.marks, 0, sizeof(sv_vis.marks));
    if (sv.state == SERVERSTATE_DEAD) return;
    byte *entBytes = (byte *)sv.gentities;
    for (int e = 0; e < sv.num_entities; e++, entBytes += sv.gentitySize) {
        sharedEntity_s *ent = (sharedEntity_s *)entBytes;  // SV_GentityNum(e), stepped
        SV_PrefetchVisibility(e + kVisPrefetchAhead);
        if (!ent->r.linked || (ent->s.eFlags & EF_NEVER_SENT)) continue;
        if (ent->s.number != e) {
            Com_DPrintf("FIXING ENT->S.NUMBER!!!\n");
            ent->s.number = e;
        }
        if (ent->r.svFlags & SERVERFLAG_NOCLIENT) continue;
        const int index = sv_vis.count++;
        svVisEntity_s &v = sv_vis.entities[index];
        v.number = e;
        v.svFlags = ent->r.svFlags;
        v.singleClient = ent->r.singleClient;
        v.broadcastClients[0] = ent->r.broadcastClients[0];
        v.broadcastClients[1] = ent->r.broadcastClients[1];
        v.isPortalEnt = ent->s.isPortalEnt;
        v.ent = ent;
        vec3_t diag;
        for (int k = 0; k < 3; k++) {
            v.mid[k] = (ent->r.absmin[k] + ent->r.absmax[k]) * 0.5f;
            diag[k] = ent->r.absmax[k] - ent->r.absmin[k];
        }
        v.diagLength = VectorLength(diag);
        if (v.svFlags & SERVERFLAG_PORTAL) sv_vis.shareable = false;
        if (SV_VisViewerIndependent(v)) sv_vis.shared[sv_vis.numShared++] = index;
        else sv_vis.own[sv_vis.numOwn++] = index;
        if (e >= MAX_GENTITIES) {  // the walk raises it where it reaches the entity
            v.svEnt = nullptr;
            sv_vis.shareable = false;
            continue;
        }
        const svEntity_s *svEnt = &sv.svEntities[e];  // SV_SvEntityForGentity: the number is e
        v.svEnt = svEnt;
        v.areanum = svEnt->areanum;
        v.areanum2 = svEnt->areanum2;
        v.numClusters = svEnt->numClusters;
        v.lastCluster = svEnt->lastCluster;
        for (int i = 0; i < svEnt->numClusters && i < SV_VIS_INLINE_CLUSTERS; i++) v.clusters[i] = svEnt->clusternums[i];
    }
}

// Marks entity `number` as in the snapshot being built (gathering the pass's
// list first, which starts with no marks).
static void SV_MarkSnapshotEntity(int number) {
    if (sv_vis.generation != SV_SnapshotGeneration()) SV_GatherVisibility();
    sv_vis.marks[number] = sv.snapshotCounter;
}

static void SV_AddEntToSnapshot(int number, snapshotEntityNumbers_s *eNums) {
    sv_vis.marks[number] = sv.snapshotCounter;
    if (eNums->numSnapshotEntities == MAX_SNAPSHOT_ENTITIES) return;
    eNums->snapshotEntities[eNums->numSnapshotEntities++] = number;
}

// One view's walk: the viewer, its area and PVS, and the last area answers.
struct svVisWalk_s {
    int clientarea;
    const byte *pvs;
    const float *origin;
    int viewer;
    unsigned maskWord, maskBit;
    int counter;
    int lastArea = 0, lastArea2 = 0;  // the areas last asked about, once asked
    kboolean lastAreaConnected = kfalse, lastArea2Connected = kfalse;
    bool askedArea = false, askedArea2 = false;
};

// Whether the view sends entity v, in the order the rules test it; with
// checkMarks false an entity already in the snapshot is not skipped (the
// viewer-independent answer of a shared view).
static inline bool SV_VisSends(const svVisEntity_s &v, svVisWalk_s &w, bool checkMarks) {
    const int flags = v.svFlags;
    if ((flags & SERVERFLAG_SINGLECLIENT) && v.singleClient != w.viewer) return false;
    if ((flags & SERVERFLAG_NOTSINGLECLIENT) && v.singleClient == w.viewer) return false;

    if (!v.svEnt) Com_Error(ERROR_DROP, "SV_SvEntityForGentity: bad gEnt");
    if (checkMarks && sv_vis.marks[v.number] == w.counter) return false;

    const kboolean inMask = (v.broadcastClients[w.maskWord] & w.maskBit) != 0;
    if ((flags & SERVERFLAG_BROADCASTCLIENTS) && !inMask) return false;
    if ((flags & SERVERFLAG_BROADCAST) || inMask || v.isPortalEnt) return true;

    // neighbours mostly share areas: the last answer for an area is kept
    if (!w.askedArea || v.areanum != w.lastArea) {
        w.askedArea = true;
        w.lastArea = v.areanum;
        w.lastAreaConnected = CM_AreasConnected(w.clientarea, w.lastArea);
    }
    if (!w.lastAreaConnected) {
        if (!w.askedArea2 || v.areanum2 != w.lastArea2) {
            w.askedArea2 = true;
            w.lastArea2 = v.areanum2;
            w.lastArea2Connected = CM_AreasConnected(w.clientarea, w.lastArea2);
        }
        if (!w.lastArea2Connected) return false;
    }
    const int numClusters = v.numClusters;
    if (!numClusters) return false;
    const int *clusters = numClusters <= SV_VIS_INLINE_CLUSTERS ? v.clusters : v.svEnt->clusternums;
    kboolean visible = kfalse;
    for (int c = 0; c < numClusters && !visible; c++) visible = SV_ClusterVisible(w.pvs, clusters[c]);
    if (!visible && v.lastCluster) {
        for (int c = clusters[numClusters - 1]; c <= v.lastCluster && !visible; c++)
            visible = SV_ClusterVisible(w.pvs, c);
    }
    if (!visible) return false;

    if (g_svCullDist != -1.0f) {
        vec3_t centre;
        for (int k = 0; k < 3; k++) centre[k] = v.mid[k] - w.origin[k];
        if (VectorLength(centre) - v.diagLength >= g_svCullDist) return false;
    }
    return true;
}

// Numbers of the viewer-independent entities a view of (area, cluster)
// sends, found once per pass; null when no more views can be kept.
static const int *SV_SharedView(svVisWalk_s &w, int clientcluster, int *count) {
    for (int i = 0; i < sv_vis.numViews; i++) {
        const svVisView_s &view = sv_vis.views[i];
        if (view.area == w.clientarea && view.cluster == clientcluster) {
            *count = view.count;
            return sv_vis.pool + view.first;
        }
    }
    if (sv_vis.numViews == SV_VIS_VIEWS) return nullptr;
    int *numbers = sv_vis.pool + sv_vis.poolUsed;
    int n = 0;
    for (int i = 0; i < sv_vis.numShared; i++) {
        const svVisEntity_s &v = sv_vis.entities[sv_vis.shared[i]];
        if (SV_VisSends(v, w, false)) numbers[n++] = v.number;
    }
    sv_vis.views[sv_vis.numViews++] = {w.clientarea, clientcluster, sv_vis.poolUsed, n};
    sv_vis.poolUsed += n;
    *count = n;
    return numbers;
}

// The walk of a shared view: its numbers merged, in number order, with the
// viewer's own tests of the other entities; the viewer's own entity, marked
// before the walk, is skipped. The shared numbers are not marked: no other
// walk of this snapshot can meet them.
static void SV_MergeSharedView(const int *shared, int numShared, svVisWalk_s &w, snapshotEntityNumbers_s *eNums) {
    int *out = eNums->snapshotEntities;
    int n = eNums->numSnapshotEntities;
    const int *marks = sv_vis.marks;
    const int counter = w.counter;
    const int numOwn = sv_vis.numOwn;
    int s = 0;
    for (int o = 0; o <= numOwn; o++) {
        const svVisEntity_s *own = o < numOwn ? &sv_vis.entities[sv_vis.own[o]] : nullptr;
        const int below = own ? own->number : MAX_GENTITIES;  // the shared numbers that come first
        for (; s < numShared && shared[s] < below && n < MAX_SNAPSHOT_ENTITIES; s++) {
            const int e = shared[s];
            out[n] = e;
            n += marks[e] != counter;
        }
        while (s < numShared && shared[s] < below) s++;  // past a full snapshot
        if (own && SV_VisSends(*own, w, true)) {
            sv_vis.marks[own->number] = counter;
            if (n < MAX_SNAPSHOT_ENTITIES) out[n++] = own->number;
        }
    }
    eNums->numSnapshotEntities = n;
}

void SV_AddEntitiesVisibleFromPoint(float origin[3], clientSnapshot_s *frame, snapshotEntityNumbers_s *eNums,
                                    kboolean portal) {
    (void)portal;  // a portal view adds to the same frame and numbers as the main view
    if (sv.state == SERVERSTATE_DEAD) return;
    if (sv_vis.generation != SV_SnapshotGeneration()) SV_GatherVisibility();
    const int leafnum = CM_PointLeafnum(origin);
    const int clientarea = CM_LeafArea(leafnum);
    const int clientcluster = CM_LeafCluster(leafnum);
    frame->areabytes = CM_WriteAreaBits(frame->areabits, clientarea);
    svVisWalk_s w;
    w.clientarea = clientarea;
    w.pvs = CM_ClusterPVS(clientcluster);
    w.origin = origin;
    w.viewer = frame->ps.clientNum;
    w.counter = sv.snapshotCounter;
    const bool viewerInMask = w.viewer >= 0 && w.viewer < 64;
    w.maskWord = viewerInMask ? (unsigned)w.viewer >> 5 : 0;
    w.maskBit = viewerInMask ? 1u << (w.viewer & 31) : 0;

    if (sv_vis.shareable && g_svCullDist == -1.0f && !sv_snapshotFullWalks) {
        // no portal view can recurse: one walk per snapshot, in number order,
        // and only the viewer's own entity is marked before it
        int numShared = 0;
        const int *shared = SV_SharedView(w, clientcluster, &numShared);
        if (shared) {
            SV_MergeSharedView(shared, numShared, w, eNums);
            return;
        }
    }

    const int count = sv_vis.count;
    for (int i = 0; i < count; i++) {
        const svVisEntity_s &v = sv_vis.entities[i];
        if (!SV_VisSends(v, w, true)) continue;
        SV_AddEntToSnapshot(v.number, eNums);

        if (v.svFlags & SERVERFLAG_PORTAL) {
            const sharedEntity_s *ent = v.ent;
            if (ent->s.generic1) {
                vec3_t d;
                VectorSubtract(ent->s.origin, origin, d);
                if (VectorLengthSquared(d) > (float)ent->s.generic1 * (float)ent->s.generic1) continue;
            }
            SV_AddEntitiesVisibleFromPoint((float *)ent->s.origin2, frame, eNums, ktrue);
        }
    }
}

static bool SV_StrictlyAscending(const int *numbers, int count) {
    for (int i = 1; i < count; i++)
        if (numbers[i - 1] >= numbers[i]) return false;
    return true;
}

snapshotWatch_s *sv_snapshotWatch;
bool sv_snapshotFullWalks;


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
    SV_MarkSnapshotEntity(clientNum);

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
    SV_AppendSnapshotEntities(frame, entityNumbers.snapshotEntities, entityNumbers.numSnapshotEntities);
    if (sv_snapshotWatch) sv_snapshotWatch->built(client, frame);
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
    SV_WriteSnapshotEntities(oldframe, frame, msg);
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
    SV_SetFrameTimes(client, frame, svs.time, -1);
    SV_Netchan_Transmit(client, &msg);
    client->gamedirSent = ktrue;
}

// Set while SV_SendClientMessages runs: its snapshots share one pass.
static bool sv_inSendPass;

// The ring entries of the frame the client acknowledged, asked for before
// the snapshot is built: the entity list compares them with another
// client's, and they were written a few passes ago.
static void SV_PrefetchAckedEntities(const client_s *client) {
    if (client->deltaMessage <= 0 || !svs.snapshotEntities) return;
    const clientSnapshot_s *acked = &client->frames[client->deltaMessage & PACKET_MASK];
    if (acked->first_entity < 0 || acked->num_entities <= 0) return;
    const int count = acked->num_entities < MAX_SNAPSHOT_ENTITIES ? acked->num_entities : MAX_SNAPSHOT_ENTITIES;
    const int first = acked->first_entity % svs.numSnapshotEntities;
    // up to the ring's end, then what wrapped to its start
    const int unbroken = count < svs.numSnapshotEntities - first ? count : svs.numSnapshotEntities - first;
    SV_PrefetchRange<false>(&svs.snapshotEntities[first], unbroken * sizeof(snapshotEntity_s));
    if (unbroken < count) SV_PrefetchRange<false>(svs.snapshotEntities, (count - unbroken) * sizeof(snapshotEntity_s));
}

void SV_SendClientSnapshot(client_s *client) {
    const kboolean isBot = client->netchan.peer.type == ADDRTYPE_BOT;
    if (!client->gamedirSent && !isBot) SV_SendGameDirectory(client);
    // a snapshot outside the send pass may see states changed since
    if (!sv_inSendPass) SV_BeginSnapshotPass();
    SV_PrefetchAckedEntities(client);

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

// Whether the send pass goes on to a snapshot for the client.
static bool SV_SnapshotDue(const client_s *c) {
    return c->state != CS_FREE && svs.time >= c->nextSnapshotTime && !c->netchan.sendingFragments;
}

// The client records a snapshot reads or writes, asked for while the one
// before is being sent: the frame it fills, the frame it deltas against and
// the game's player state.
static void SV_PrefetchSnapshot(const client_s *c) {
    SV_PrefetchRange<true>(&c->frames[c->netchan.outSequence & PACKET_MASK].ps, sizeof(playerState_s));
    SV_PrefetchRange<false>(&c->frames[c->deltaMessage & PACKET_MASK].ps, sizeof(playerState_s));
    if (sv.gameClients) SV_PrefetchRange<false>(SV_GameClientNum((int)(c - svs.clients)), sizeof(playerState_s));
}

void SV_SendClientMessages(void) {
    if (!svs.clients) return;
    SV_BeginSnapshotPass();
    sv_inSendPass = true;
    const int maxclients = sv_maxclients->integer;
    // the few words of every client the loop tests, all asked for at once
    for (int i = 0; i < maxclients; i++) {
        const client_s *c = &svs.clients[i];
        __builtin_prefetch(&c->state);
        __builtin_prefetch(&c->nextSnapshotTime);
        __builtin_prefetch(&c->netchan.sendingFragments);
    }
    int ahead = 0;  // clients below it were looked at for the prefetch
    for (int i = 0; i < maxclients; i++) {
        client_s *c = &svs.clients[i];
        if (ahead <= i) ahead = i + 1;
        while (ahead < maxclients && !SV_SnapshotDue(&svs.clients[ahead])) ahead++;
        if (ahead < maxclients && SV_SnapshotDue(c)) {
            SV_PrefetchSnapshot(&svs.clients[ahead]);
            ahead++;
        }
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
