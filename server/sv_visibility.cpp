// Visibility: which entities a view sends, from a dense list of the
// entities' visibility facts gathered once per send pass.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "server/sv_game.h"
#include "server/sv_prefetch.h"
#include "server/sv_stream.h"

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
    float mid[3];                          // (absmin + absmax) * 0.5, with a cull distance only
    float diagLength;                      // length of absmax - absmin, with a cull distance only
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

struct svVisibility_s {
    unsigned generation;  // pass the list was gathered in; 0 none
    float cullDist;       // the game's cull distance as the list was gathered; -1 none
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
};

svVisibility_s *SV_NewVisibility(void) { return (svVisibility_s *)calloc(1, sizeof(svVisibility_s)); }
void SV_FreeVisibility(svVisibility_s *vis) { free(vis); }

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

[[gnu::always_inline]] static inline void SV_PrefetchVisibility(const sharedEntity_s *ent, int number) {
    SV_PrefetchRange<false>(&ent->s, offsetof(entityState_s, eFlags) + sizeof(ent->s.eFlags));  // number to eFlags
    __builtin_prefetch(&ent->s.isPortalEnt);
    SV_PrefetchRange<false>(&ent->r, sizeof(ent->r));
    if (number < MAX_GENTITIES) {
        const unsigned read = offsetof(svEntity_s, areanum2) + sizeof(int) - offsetof(svEntity_s, numClusters);
        SV_PrefetchRange<false>(&sv.svEntities[number].numClusters, read);  // numClusters to areanum2
    }
}

static void SV_GatherVisibility(svVisibility_s &sv_vis, unsigned generation) {
    sv_vis.generation = generation;
    // no game code runs in a pass: the distance holds for all its walks
    sv_vis.cullDist = g_svCullDist;
    const bool culled = sv_vis.cullDist != -1.0f;
    sv_vis.count = 0;
    sv_vis.shareable = true;
    sv_vis.numShared = sv_vis.numOwn = 0;
    sv_vis.numViews = sv_vis.poolUsed = 0;
    memset(sv_vis.marks, 0, sizeof(sv_vis.marks));
    if (sv.state == SERVERSTATE_DEAD) return;
    byte *entBytes = (byte *)sv.gentities;
    const int aheadBytes = kVisPrefetchAhead * sv.gentitySize;
    for (int e = 0; e < sv.num_entities; e++, entBytes += sv.gentitySize) {
        sharedEntity_s *ent = (sharedEntity_s *)entBytes;  // SV_GentityNum(e), stepped
        // the linked word twice as far on is asked for first; the rest of a
        // record only once it is known to be linked (most numbers of a level
        // are not)
        if (e + 2 * kVisPrefetchAhead < sv.num_entities)
            __builtin_prefetch(&((const sharedEntity_s *)(entBytes + 2 * aheadBytes))->r.linked);
        if (e + kVisPrefetchAhead < sv.num_entities) {
            const sharedEntity_s *ahead = (const sharedEntity_s *)(entBytes + aheadBytes);
            if (ahead->r.linked) SV_PrefetchVisibility(ahead, e + kVisPrefetchAhead);
        }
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
        if (culled) {
            vec3_t diag;
            for (int k = 0; k < 3; k++) {
                v.mid[k] = (ent->r.absmin[k] + ent->r.absmax[k]) * 0.5f;
                diag[k] = ent->r.absmax[k] - ent->r.absmin[k];
            }
            v.diagLength = VectorLength(diag);
        }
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

// The pass's list, gathered at its first use in the pass (with no marks).
static svVisibility_s &SV_PassVisibility(svSendPass_s *pass) {
    svVisibility_s &vis = *pass->vis;
    if (vis.generation != pass->generation) SV_GatherVisibility(vis, pass->generation);
    return vis;
}

void SV_MarkSnapshotEntity(svSendPass_s *pass, int number) { SV_PassVisibility(pass).marks[number] = sv.snapshotCounter; }

static void SV_AddEntToSnapshot(svVisibility_s &sv_vis, int number, snapshotEntityNumbers_s *eNums) {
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
static inline bool SV_VisSends(const svVisibility_s &sv_vis, const svVisEntity_s &v, svVisWalk_s &w,
                               bool checkMarks) {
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

    if (sv_vis.cullDist != -1.0f) {
        vec3_t centre;
        for (int k = 0; k < 3; k++) centre[k] = v.mid[k] - w.origin[k];
        if (VectorLength(centre) - v.diagLength >= sv_vis.cullDist) return false;
    }
    return true;
}

// Numbers of the viewer-independent entities a view of (area, cluster)
// sends, found once per pass; null when no more views can be kept.
static const int *SV_SharedView(svVisibility_s &sv_vis, svVisWalk_s &w, int clientcluster, int *count) {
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
        if (SV_VisSends(sv_vis, v, w, false)) numbers[n++] = v.number;
    }
    sv_vis.views[sv_vis.numViews++] = {w.clientarea, clientcluster, sv_vis.poolUsed, n};
    sv_vis.poolUsed += n;
    *count = n;
    return numbers;
}

// Appends the numbers first .. last - 1 (ascending) but `skip` to the
// snapshot's numbers, as many as fit.
static void SV_CopySharedRun(const int *first, const int *last, int skip, snapshotEntityNumbers_s *eNums) {
    const int *cut = std::lower_bound(first, last, skip);
    const int *resume = cut != last && *cut == skip ? cut + 1 : cut;
    for (const auto &[from, to] : {std::pair{first, cut}, std::pair{resume, last}}) {
        const int room = MAX_SNAPSHOT_ENTITIES - eNums->numSnapshotEntities;
        const int n = to - from < room ? (int)(to - from) : room;
        memcpy(eNums->snapshotEntities + eNums->numSnapshotEntities, from, sizeof(int) * n);
        eNums->numSnapshotEntities += n;
    }
}

// The walk of a shared view: its numbers merged, in number order, with the
// viewer's own tests of the other entities. Only the viewer's own entity is
// marked before the walk: it is the one shared number skipped. The shared
// numbers are not marked: no other walk of this snapshot can meet them.
static void SV_MergeSharedView(svVisibility_s &sv_vis, const int *shared, int numShared, svVisWalk_s &w,
                               snapshotEntityNumbers_s *eNums) {
    const int viewer = w.viewer;
    const int skip = viewer >= 0 && viewer < MAX_GENTITIES && sv_vis.marks[viewer] == w.counter ? viewer : -1;
    const int *next = shared;
    const int *const end = shared + numShared;
    for (int o = 0; o < sv_vis.numOwn; o++) {
        const svVisEntity_s &own = sv_vis.entities[sv_vis.own[o]];
        // the shared numbers that come before it
        const int *below = std::lower_bound(next, end, own.number);
        SV_CopySharedRun(next, below, skip, eNums);
        next = below;
        if (SV_VisSends(sv_vis, own, w, true)) {
            sv_vis.marks[own.number] = w.counter;
            if (eNums->numSnapshotEntities < MAX_SNAPSHOT_ENTITIES)
                eNums->snapshotEntities[eNums->numSnapshotEntities++] = own.number;
        }
    }
    SV_CopySharedRun(next, end, skip, eNums);
}

// Sets up the walk of the view from origin and writes its area bits into frame.
static svVisWalk_s SV_BeginVisWalk(const float *origin, clientSnapshot_s *frame, int *clientcluster) {
    const int leafnum = CM_PointLeafnum(origin);
    const int clientarea = CM_LeafArea(leafnum);
    *clientcluster = CM_LeafCluster(leafnum);
    frame->areabytes = CM_WriteAreaBits(frame->areabits, clientarea);
    svVisWalk_s w;
    w.clientarea = clientarea;
    w.pvs = CM_ClusterPVS(*clientcluster);
    w.origin = origin;
    w.viewer = frame->ps.clientNum;
    w.counter = sv.snapshotCounter;
    const bool viewerInMask = w.viewer >= 0 && w.viewer < 64;
    w.maskWord = viewerInMask ? (unsigned)w.viewer >> 5 : 0;
    w.maskBit = viewerInMask ? 1u << (w.viewer & 31) : 0;
    return w;
}

// The plain walk: every listed entity tested for the view; a portal view
// adds to the same frame and numbers.
static void SV_WalkEveryEntity(svVisibility_s &sv_vis, svVisWalk_s &w, clientSnapshot_s *frame,
                               snapshotEntityNumbers_s *eNums) {
    const float *origin = w.origin;
    const int count = sv_vis.count;
    for (int i = 0; i < count; i++) {
        const svVisEntity_s &v = sv_vis.entities[i];
        if (!SV_VisSends(sv_vis, v, w, true)) continue;
        SV_AddEntToSnapshot(sv_vis, v.number, eNums);

        if (v.svFlags & SERVERFLAG_PORTAL) {
            const sharedEntity_s *ent = v.ent;
            if (ent->s.generic1) {
                vec3_t d;
                VectorSubtract(ent->s.origin, origin, d);
                if (VectorLengthSquared(d) > (float)ent->s.generic1 * (float)ent->s.generic1) continue;
            }
            int cluster;
            svVisWalk_s portalWalk = SV_BeginVisWalk(ent->s.origin2, frame, &cluster);
            SV_WalkEveryEntity(sv_vis, portalWalk, frame, eNums);
        }
    }
}

bool SV_AddEntitiesVisibleFromPointPlain(svSendPass_s *pass, float origin[3], clientSnapshot_s *frame,
                                         snapshotEntityNumbers_s *eNums) {
    if (sv.state == SERVERSTATE_DEAD) return false;
    svVisibility_s &sv_vis = SV_PassVisibility(pass);
    int clientcluster;
    svVisWalk_s w = SV_BeginVisWalk(origin, frame, &clientcluster);
    SV_WalkEveryEntity(sv_vis, w, frame, eNums);
    return false;
}

bool SV_AddEntitiesVisibleFromPoint(svSendPass_s *pass, float origin[3], clientSnapshot_s *frame,
                                    snapshotEntityNumbers_s *eNums) {
    if (sv.state == SERVERSTATE_DEAD) return false;
    svVisibility_s &sv_vis = SV_PassVisibility(pass);
    int clientcluster;
    svVisWalk_s w = SV_BeginVisWalk(origin, frame, &clientcluster);
    if (sv_vis.shareable && sv_vis.cullDist == -1.0f) {
        // no portal view can recurse: one walk per snapshot, in number order,
        // and only the viewer's own entity is marked before it
        int numShared = 0;
        const int *shared = SV_SharedView(sv_vis, w, clientcluster, &numShared);
        if (shared) {
            SV_MergeSharedView(sv_vis, shared, numShared, w, eNums);
            return true;
        }
    }
    SV_WalkEveryEntity(sv_vis, w, frame, eNums);
    return false;
}
