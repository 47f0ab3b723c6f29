// World sectors, entity links, area queries and server traces that combine
// the world with the entities near the move.
#include <cstring>

#include "collision/cm_public.h"
#include "server/server.h"
#include "server/sv_prefetch.h"

// Content and trace constants the entity rules test.
#define CONTENTS_SOLID_OR_BODY (CONTENTFLAG_SOLID | CONTENTFLAG_BODY)
// SV_MaskIsPlayerLike clears this bit before comparing, so 0x41301 counts as a player mask just as
// 0x1301 does.
#define MASK_IGNORED_BIT 0x40000       // ignored when a mask is compared with MASK_PLAYER_LIKE
#define MASK_PLAYER_LIKE 0x1301        // the mask of a moving player
// Contents bit that lets a mover with a player-like mask pass through an entity, tested in
// SV_SkipsEntity even when the two contents masks overlap.
#define CONTENTS_SKIPPED_BY_PLAYERS 0x200000
#define ETYPE_MISSILE 3
#define ETYPE_NPC 13
#define NPC_CLASS_VEHICLE 53
#define EFLAG_NO_SKELETAL_TRACE 0x2
// Value of s.solid reserved for brush models. SV_PackedSolid keeps box sizes from ever producing
// it.
#define SOLID_BMODEL 0xFFFFFF
// Most leafs SV_LinkEntity collects for one entity; it sizes the array there and is passed along
// as the limit.
#define MAX_TOTAL_ENT_LEAFS 128

// ---- entity numbers and records ----

sharedEntity_s *SV_GentityNum(int num) {
    // The stride is sv.gentitySize in bytes, not sizeof(sharedEntity_s), so plain array indexing
    // would land on the wrong record whenever the two sizes differ. The number is not range
    // checked here.
    return (sharedEntity_s *)((byte *)sv.gentities + sv.gentitySize * num);
}

playerState_s *SV_GameClientNum(int num) {
    return (playerState_s *)((byte *)sv.gameClients + sv.gameClientSize * num);
}

// Inverse of SV_GentityNum. The pointer must lie inside the sv.gentities array, as the result is
// just its byte distance divided by the record size.
int SV_NumForGentity(const sharedEntity_s *ent) {
    return (int)(((const byte *)ent - (const byte *)sv.gentities) / sv.gentitySize);
}

// Refuses negative numbers too: they would index before sv.svEntities.
svEntity_s *SV_SvEntityForGentity(const sharedEntity_s *gEnt) {
    if (!gEnt || gEnt->s.number < 0 || gEnt->s.number >= MAX_GENTITIES)
        Com_Error(ERROR_DROP, "SV_SvEntityForGentity: bad gEnt");
    return &sv.svEntities[gEnt->s.number];
}

// Works because sv.svEntities and sv.gentities are parallel arrays: one index names the same
// entity in both.
sharedEntity_s *SV_GEntityForSvEntity(const svEntity_s *svEnt) {
    return SV_GentityNum((int)(svEnt - sv.svEntities));
}

// ---- the sector tree ----

static worldSector_s sv_worldSectors[AREA_NODES];
static int sv_numworldSectors;

// Each record's predecessor in its sector's chain (null at the head), kept
// beside the records so that moving one entity does not walk the chain of
// every entity sharing its sector. A link that no longer matches the chain
// (after the sectors were cleared) is never trusted: the chain is walked then.
static svEntity_s *sv_sectorPrevious[MAX_GENTITIES];

// Returns a reference so that linking and unlinking can assign the predecessor through it. The
// record must be an element of sv.svEntities, whose index selects the slot.
static svEntity_s *&SV_SectorPrevious(const svEntity_s *ent) {
    return sv_sectorPrevious[ent - sv.svEntities];
}

static svEntityLink_s &SV_Links(const svEntity_s *ent) { return sv.entityLinks[ent - sv.svEntities]; }

// Builds a sector and its subtree depth first. Sectors are taken from the array in call order, so
// the root is sv_worldSectors[0], where linking and queries start. Levels 0 to AREA_DEPTH are all
// created, so AREA_NODES must be at least 2^(AREA_DEPTH + 1) - 1.
static worldSector_s *SV_CreateworldSector(int depth, const vec3_t mins, const vec3_t maxs) {
    worldSector_s *anode = &sv_worldSectors[sv_numworldSectors++];
    if (depth == AREA_DEPTH) {
        // An axis of -1 marks a leaf; both the descent in SV_LinkEntity and the recursion in
        // SV_AreaEntities_r stop on it.
        anode->axis = -1;
        anode->children[0] = anode->children[1] = nullptr;
        return anode;
    }

    vec3_t size;
    VectorSubtract(maxs, mins, size);
    // Only x and y are ever split, the longer one first, with a tie going to y. A 4096 x 2048
    // world is halved on x, and its 2048 x 2048 halves are then halved on y.
    anode->axis = size[0] > size[1] ? 0 : 1;
    anode->dist = 0.5f * (maxs[anode->axis] + mins[anode->axis]);

    vec3_t mins1, maxs1, mins2, maxs2;
    VectorCopy(mins, mins1);
    VectorCopy(mins, mins2);
    VectorCopy(maxs, maxs1);
    VectorCopy(maxs, maxs2);
    maxs1[anode->axis] = mins2[anode->axis] = anode->dist;

    // Child 0 is the side above the split and child 1 the side below. Linking and area queries
    // depend on this order.
    anode->children[0] = SV_CreateworldSector(depth + 1, mins2, maxs2);
    anode->children[1] = SV_CreateworldSector(depth + 1, mins1, maxs1);
    return anode;
}

// Rebuilds the tree over the bounds of model 0, the world. The records in sv.entityLinks are left
// as they are, so an entity whose record still names a sector is no longer in that sector's chain;
// SV_UnlinkEntity then walks the chain, prints its warning and returns.
void SV_ClearWorld(void) {
    memset(sv_worldSectors, 0, sizeof(sv_worldSectors));
    memset(sv_sectorPrevious, 0, sizeof(sv_sectorPrevious));
    sv_numworldSectors = 0;
    vec3_t mins, maxs;
    CM_ModelBounds(0, mins, maxs);
    SV_CreateworldSector(0, mins, maxs);
}

void SV_SectorList_f(void) {
    for (int i = 0; i < AREA_NODES; i++) {
        int c = 0;
        for (svEntity_s *ent = sv_worldSectors[i].entities; ent; ent = SV_Links(ent).next) c++;
        Com_Printf("sector %i: %i entities\n", i, c);
    }
}

// ---- linking ----

void SV_UnlinkEntity(sharedEntity_s *gEnt) {
    svEntity_s *ent = SV_SvEntityForGentity(gEnt);
    // Cleared before the early returns below, so the entity reads as unlinked even when it was in
    // no sector.
    gEnt->r.linked = kfalse;

    svEntityLink_s &links = SV_Links(ent);
    worldSector_s *ws = links.sector;
    if (!ws) return;
    // Cleared before the chain is searched, so a record missing from its chain warns once and not
    // on every later unlink.
    links.sector = nullptr;

    svEntity_s *previous = SV_SectorPrevious(ent);
    // The stored predecessor counts only if it is in the same sector and its next pointer leads
    // here; with no predecessor, the entity must be the head of the chain.
    const bool known = previous ? SV_Links(previous).sector == ws && SV_Links(previous).next == ent
                                : ws->entities == ent;
    if (!known) {
        previous = nullptr;
        svEntity_s *scan = ws->entities;
        while (scan && scan != ent) {
            previous = scan;
            scan = SV_Links(scan).next;
        }
        if (!scan) {
            Com_Printf("WARNING: SV_UnlinkEntity: not found in worldSector\n");
            return;
        }
    }
    svEntity_s *next = links.next;
    (previous ? SV_Links(previous).next : ws->entities) = next;
    // The follower's stored predecessor has to move along with the chain, or its own unlink would
    // fall back to the walk.
    if (next) SV_SectorPrevious(next) = previous;
}

// Packs the box into one int: the x half-width in bits 0-7, the depth below the origin in bits
// 8-15 and the top plus 32 in bits 16-23. With maxs[0] 15, mins[2] -24 and maxs[2] 40 the bytes
// are 15, 24 and 72, giving 0x48180F. Only maxs[0] stands for the horizontal size, so the box is
// taken as square and centred.
static int SV_PackedSolid(const sharedEntity_s *gEnt) {
    if (gEnt->r.bmodel) return SOLID_BMODEL;
    if (!(gEnt->r.contents & CONTENTS_SOLID_OR_BODY)) return 0;

    auto clampByte = [](float v) {
        int i = (int)v;
        // The lower limit is 1, so a solid box never packs to 0, the value for an entity that is
        // not solid.
        return i < 1 ? 1 : (i > 255 ? 255 : i);
    };
    int i = clampByte(gEnt->r.maxs[0]);
    int j = clampByte(-gEnt->r.mins[2]);
    // The offset of 32 lets a top below the origin survive the clamp: -20 is stored as 12.
    int k = clampByte(gEnt->r.maxs[2] + 32);
    int solid = (k << 16) | (j << 8) | i;
    // A box with all three bytes at 255 would read as a brush model, so it gives up one unit of x.
    if (solid == SOLID_BMODEL) solid--;
    return solid;
}

static void SV_SetAbsoluteBounds(sharedEntity_s *gEnt) {
    entityServerPart_s &r = gEnt->r;
    if (r.bmodel && (r.currentAngles[0] || r.currentAngles[1] || r.currentAngles[2])) {
        // A turned brush model gets a cube that holds it at any rotation about its origin. Bounds
        // of (-30, -40, 0) to (30, 40, 0) have a radius of 50, so every axis spans 50 each way, 51
        // after the margin below.
        float max = RadiusFromBounds(r.mins, r.maxs);
        for (int i = 0; i < 3; i++) {
            r.absmin[i] = r.currentOrigin[i] - max;
            r.absmax[i] = r.currentOrigin[i] + max;
        }
    } else {
        VectorAdd(r.currentOrigin, r.mins, r.absmin);
        VectorAdd(r.currentOrigin, r.maxs, r.absmax);
    }
    // Entities that merely touch still interact.
    for (int i = 0; i < 3; i++) {
        r.absmin[i] -= 1;
        r.absmax[i] += 1;
    }
}

// Puts the entity into the world at its current origin and bounds. It must be called again after
// either changes, since area queries test the stored absmin and absmax, and the area and cluster
// lists are worked out only here.
void SV_LinkEntity(sharedEntity_s *gEnt) {
    svEntity_s *ent = SV_SvEntityForGentity(gEnt);
    // the record's area and cluster words, rewritten below, are asked for
    // while the old link is undone
    constexpr unsigned rewritten = offsetof(svEntity_s, areanum2) + sizeof(int) - offsetof(svEntity_s, numClusters);
    // The length assumes areanum2 comes after numClusters in svEntity_s; reordering those fields
    // breaks it.
    SV_PrefetchRange<true>(&ent->numClusters, rewritten);
    // The old link has to go first, as the insertion below overwrites the next pointer that holds
    // the old chain together.
    if (SV_Links(ent).sector) SV_UnlinkEntity(gEnt);

    gEnt->s.solid = SV_PackedSolid(gEnt);
    SV_SetAbsoluteBounds(gEnt);

    ent->numClusters = 0;
    ent->lastCluster = 0;
    ent->areanum = -1;
    ent->areanum2 = -1;

    int leafs[MAX_TOTAL_ENT_LEAFS];
    int lastLeaf = 0;
    int num_leafs = CM_BoxLeafnums(gEnt->r.absmin, gEnt->r.absmax, leafs, MAX_TOTAL_ENT_LEAFS, &lastLeaf);
    // An entity touching no leaf stays unlinked, though its solid value and absolute bounds are
    // already updated.
    if (!num_leafs) return;

    for (int i = 0; i < num_leafs; i++) {
        int area = CM_LeafArea(leafs[i]);
        if (area == -1) continue;
        // Two areas are kept. Leafs in areas 3, 5, 3, 7 give areanum 3 and areanum2 first 5, then
        // 7: a third area replaces the second, with a message only while the level loads.
        if (ent->areanum != -1 && ent->areanum != area) {
            if (ent->areanum2 != -1 && ent->areanum2 != area && sv.state == SERVERSTATE_LOADING)
                Com_DPrintf("Object %i touching 3 areas at %f %f %f\n", gEnt->s.number,
                            gEnt->r.absmin[0], gEnt->r.absmin[1], gEnt->r.absmin[2]);
            ent->areanum2 = area;
        } else {
            ent->areanum = area;
        }
    }

    for (int i = 0; i < num_leafs; i++) {
        int cluster = CM_LeafCluster(leafs[i]);
        if (cluster == -1) continue;
        ent->clusternums[ent->numClusters++] = cluster;
        if (ent->numClusters == MAX_ENT_CLUSTERS) {
            // Set only when the cluster list fills up; otherwise lastCluster stays 0. It records
            // the cluster of the last leaf the box reached, beyond what the list could hold.
            ent->lastCluster = CM_LeafCluster(lastLeaf);
            break;
        }
    }

    // Counts completed links only; the return for an entity without leafs comes before it.
    gEnt->r.linkcount++;

    worldSector_s *node = sv_worldSectors;
    while (node->axis != -1) {
        // Descends while the box lies strictly on one side. With a split at 0, a box from 1 to 9
        // goes to child 0, while one from 0 to 9 stays in this sector.
        if (gEnt->r.absmin[node->axis] > node->dist)
            node = node->children[0];
        else if (gEnt->r.absmax[node->axis] < node->dist)
            node = node->children[1];
        else
            break;  // straddles the split
    }

    SV_Links(ent) = {node, node->entities};
    SV_SectorPrevious(ent) = nullptr;
    // The old head must learn its new predecessor before the head is replaced; after that, this
    // line would make the entity its own predecessor.
    if (node->entities) SV_SectorPrevious(node->entities) = ent;
    node->entities = ent;
    gEnt->r.linked = ktrue;
}

// ---- area queries ----

struct areaParms_s {
    const float *mins;
    const float *maxs;
    // Caller's array with room for maxcount entity numbers.
    int *list;
    int count;
    int maxcount;
};

static void SV_AreaEntities_r(worldSector_s *node, areaParms_s *ap) {
    for (svEntity_s *check = node->entities; check; check = SV_Links(check).next) {
        const sharedEntity_s *gcheck = SV_GEntityForSvEntity(check);
        // Bounds that only touch count as overlapping, since just a strict gap rejects.
        if (gcheck->r.absmin[0] > ap->maxs[0] || gcheck->r.absmin[1] > ap->maxs[1] ||
            gcheck->r.absmin[2] > ap->maxs[2] || gcheck->r.absmax[0] < ap->mins[0] ||
            gcheck->r.absmax[1] < ap->mins[1] || gcheck->r.absmax[2] < ap->mins[2])
            continue;
        // Checked before the write, so the list never overruns. The return leaves this sector
        // only; callers up the tree may still visit others, which stop the same way at their first
        // match.
        if (ap->count == ap->maxcount) {
            Com_DPrintf("SV_AreaEntities: MAXCOUNT\n");
            return;
        }
        ap->list[ap->count++] = (int)(check - sv.svEntities);
    }

    if (node->axis == -1) return;
    // Both sides are visited when the box crosses the split. Skipping a side loses nothing,
    // because linking places an entity in a child only if it lies strictly beyond the split.
    if (ap->maxs[node->axis] > node->dist) SV_AreaEntities_r(node->children[0], ap);
    if (ap->mins[node->axis] < node->dist) SV_AreaEntities_r(node->children[1], ap);
}

// Writes the numbers of linked entities whose absolute bounds meet the box and returns how many,
// at most maxcount. The order follows the sector chains, not the entity numbers.
int SV_AreaEntities(const vec3_t mins, const vec3_t maxs, int *entityList, int maxcount) {
    areaParms_s ap = {mins, maxs, entityList, 0, maxcount};
    SV_AreaEntities_r(sv_worldSectors, &ap);
    return ap.count;
}

// ---- traces ----

clipHandle_t SV_ClipHandleForEntity(const sharedEntity_s *ent) {
    if (ent->r.bmodel) return CM_InlineModel(ent->s.modelindex);
    return CM_TempBoxModel(ent->r.mins, ent->r.maxs, (ent->r.svFlags & SERVERFLAG_CAPSULE) != 0);
}

// The entity's own trace: its clip model at its origin, turned only when it is
// a brush model.
static void SV_TraceEntity(trace_s *trace, const sharedEntity_s *touch, const vec3_t start,
                           const vec3_t mins, const vec3_t maxs, const vec3_t end, int contentmask,
                           int capsule) {
    clipHandle_t clipHandle = SV_ClipHandleForEntity(touch);
    const float *angles = touch->r.bmodel ? touch->r.currentAngles : vec3_origin;
    CM_TransformedBoxTrace(trace, start, end, mins, maxs, clipHandle, contentmask,
                           touch->r.currentOrigin, angles, capsule);
}

void SV_ClipToEntity(trace_s *trace, const vec3_t start, const vec3_t mins, const vec3_t maxs,
                     const vec3_t end, int entityNum, int contentmask, int capsule) {
    const sharedEntity_s *touch = SV_GentityNum(entityNum);
    memset(trace, 0, sizeof(*trace));
    // With no contents in common the trace is reported as a full, unobstructed move; apart from
    // the fraction the result stays zeroed, endpos included.
    if (!(contentmask & touch->r.contents)) {
        trace->fraction = 1.0f;
        return;
    }
    SV_TraceEntity(trace, touch, start, mins, maxs, end, contentmask, capsule);
    if (trace->fraction < 1) trace->entityNum = (short)entityNum;
}

struct moveclip_s {
    vec3_t boxmins, boxmaxs;  // around the whole move
    // The pointers borrow the caller's vectors and are valid only during SV_Trace; end is copied.
    const float *mins;
    const float *maxs;
    const float *start;
    vec3_t end;
    // Nearest result so far: the world's hit first, then narrowed by each entity.
    trace_s trace;
    int passEntityNum;
    int contentmask;
    int capsule;
    int traceFlags;
    int useLod;
};

// The match is exact apart from the ignored bit: a mask with one more or one fewer bit is not
// player-like.
static kboolean SV_MaskIsPlayerLike(int contentmask) {
    return (contentmask & ~MASK_IGNORED_BIT) == MASK_PLAYER_LIKE;
}

// The pass and owner rules: ktrue when entity touchNum does not clip this move.
static kboolean SV_SkipsEntity(const moveclip_s *clip, int touchNum, const sharedEntity_s *touch,
                               int passOwnerNum, kboolean passOwnerClip) {
    // Without a pass entity there is no owner to compare, so only the contents tests below apply.
    if (clip->passEntityNum != ENTITYNUM_NONE) {
        kboolean touchOwnerClip = (touch->r.svFlags & SERVERFLAG_OWNERCLIP) != 0;
        if (touchNum == clip->passEntityNum) return ktrue;
        // Missiles and the like do not hit their owner, unless marked to and
        // the move is a player's.
        if (touch->r.ownerNum == clip->passEntityNum &&
            !(touchOwnerClip && SV_MaskIsPlayerLike(clip->contentmask)))
            return ktrue;
        // Things with one owner do not hit each other; when only the mover is
        // marked, missiles still pass.
        if (touch->r.ownerNum == passOwnerNum && !touchOwnerClip &&
            (!passOwnerClip || touch->s.eType == ETYPE_MISSILE))
            return ktrue;
    }
    if (!(clip->contentmask & touch->r.contents)) return ktrue;
    // A negative contents value fails the test for being above 0, so it is not skipped by this
    // rule.
    if (SV_MaskIsPlayerLike(clip->contentmask) && touch->r.contents > 0 &&
        (touch->r.contents & CONTENTS_SKIPPED_BY_PLAYERS))
        return ktrue;
    return kfalse;
}

// Refines an entity's box hit against its skeletal meshes; a miss restores
// the result from before the entity.
static void SV_SkeletalRefine(moveclip_s *clip, int touchNum, const sharedEntity_s *touch,
                              const trace_s &before) {
    float fRadius = 0;
    // The radius is half the x width: mins[0] -15 and maxs[0] 15 give 15. A point trace has 0,
    // raised to 1 when the minimum radius flag is set.
    if (clip->mins[0] || clip->maxs[0]) fRadius = (clip->maxs[0] - clip->mins[0]) / 2.0f;
    if ((clip->traceFlags & TRACEFLAG_MINRADIUS) && fRadius < 1) fRadius = 1;

    CollisionRecord_s records[MAX_M2_COLLISIONS];
    memset(records, 0, sizeof(records));
    // Zeroed records would name entity 0, so -1 marks the unused ones and ends the loop below.
    for (auto &rec : records) rec.hitEntity = -1;

    vec3_t angles = {0, 0, 0};
    // Only yaw turns the meshes; pitch and roll stay 0. Clients take it from the base of their
    // angle trajectory, other entities from their current angles.
    angles[YAW] = touchNum < MAX_CLIENTS ? touch->s.apos.trBase[YAW] : touch->r.currentAngles[YAW];

    vec3_t start, end, scale;
    VectorCopy(clip->start, start);
    VectorCopy(clip->end, end);
    VectorCopy(touch->modelScale, scale);
    bool cached = comCvars.optvehtrace && comCvars.optvehtrace->integer && touch->s.eType == ETYPE_NPC &&
                  touch->s.NPC_class == NPC_CLASS_VEHICLE && touch->m_pVehicle;
    // If the chosen function pointer is null, no record is filled, and the entity's box hit is
    // undone as a miss.
    auto detect = cached ? re->M2API_CollisionDetectCache : re->M2API_CollisionDetect;
    if (detect)
        detect(records, touch->morrow2, angles, touch->r.currentOrigin, svs.time, touchNum,
               start, end, scale, M2VertSpaceServer, 0, clip->useLod, fRadius);

    for (const auto &rec : records) {
        if (rec.hitEntity == -1) break;
        if (rec.hitEntity != touchNum) continue;
        // The first record for this entity wins. Position and normal come from the mesh, while the
        // fraction remains that of the box trace.
        VectorCopy(rec.hitPosition, clip->trace.endpos);
        VectorCopy(rec.hitNormal, clip->trace.plane.normal);
        if ((clip->traceFlags & TRACEFLAG_SURFACEINDEX) && clip->trace.entityNum == rec.hitEntity)
            clip->trace.surfaceFlags = rec.hitSurface;
        return;
    }
    clip->trace = before;
}

static void SV_ClipMoveToEntities(moveclip_s *clip) {
    // Static, so the array stays off the stack; a nested call would overwrite the list still being
    // read.
    static int touchlist[MAX_GENTITIES];
    int num = SV_AreaEntities(clip->boxmins, clip->boxmaxs, touchlist, MAX_GENTITIES);

    int passOwnerNum = -1;
    kboolean passOwnerClip = kfalse;
    if (clip->passEntityNum != ENTITYNUM_NONE) {
        const sharedEntity_s *pass = SV_GentityNum(clip->passEntityNum);
        // An unowned mover gets -1 and not ENTITYNUM_NONE; otherwise it would count as sharing an
        // owner with every other unowned entity.
        passOwnerNum = pass->r.ownerNum == ENTITYNUM_NONE ? -1 : pass->r.ownerNum;
        passOwnerClip = (pass->r.svFlags & SERVERFLAG_OWNERCLIP) != 0;
    }

    for (int i = 0; i < num; i++) {
        // Once the move is wholly inside something, no later entity can change the outcome.
        if (clip->trace.allsolid) return;
        int touchNum = touchlist[i];
        const sharedEntity_s *touch = SV_GentityNum(touchNum);
        if (SV_SkipsEntity(clip, touchNum, touch, passOwnerNum, passOwnerClip)) continue;

        trace_s trace;
        SV_TraceEntity(&trace, touch, clip->start, clip->mins, clip->maxs, clip->end,
                       clip->contentmask, clip->capsule);
        // The collision model leaves the number open; only a hit names this entity.
        trace.entityNum = ENTITYNUM_NONE;
        // Taken before this entity alters the result, so a skeletal miss also takes back its
        // startsolid and allsolid marks.
        trace_s before = clip->trace;

        if (trace.allsolid) {
            clip->trace.allsolid = ktrue;
            trace.entityNum = (short)touchNum;
        } else if (trace.startsolid) {
            // A trace starting inside an entity names it even when nothing is closer.
            clip->trace.startsolid = ktrue;
            trace.entityNum = (short)touchNum;
            clip->trace.entityNum = (short)touchNum;
        }
        // Strictly nearer, so on equal fractions the earlier hit stays. The copy replaces the
        // whole result, hence the startsolid found earlier is saved and merged back in.
        if (trace.fraction < clip->trace.fraction) {
            byte oldStart = clip->trace.startsolid;
            trace.entityNum = (short)touchNum;
            clip->trace = trace;
            clip->trace.startsolid |= oldStart;
        }

        if ((clip->traceFlags & TRACEFLAG_SKELETAL) && trace.entityNum == touchNum &&
            touch->morrow2 &&
            ((clip->traceFlags & TRACEFLAG_SKELETAL_ALL) || !(touch->s.eFlags & EFLAG_NO_SKELETAL_TRACE)))
            SV_SkeletalRefine(clip, touchNum, touch, before);
    }
}

void SV_Trace(trace_s *results, const vec3_t start, const vec3_t mins, const vec3_t maxs,
              const vec3_t end, int passEntityNum, int contentmask, int capsule, int traceFlags,
              int useLod) {
    // Null bounds mean a point trace.
    if (!mins) mins = vec3_origin;
    if (!maxs) maxs = vec3_origin;

    moveclip_s clip;
    memset(&clip, 0, sizeof(clip));

    // The world goes first: its fraction is the one entity hits must beat, and a move it blocks at
    // once needs no entity tests.
    CM_BoxTrace(&clip.trace, start, end, mins, maxs, 0, contentmask, capsule);
    clip.trace.entityNum = clip.trace.fraction != 1.0f ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
    if (clip.trace.fraction == 0) {
        *results = clip.trace;
        return;
    }

    clip.contentmask = contentmask;
    clip.start = start;
    VectorCopy(end, clip.end);
    clip.mins = mins;
    clip.maxs = maxs;
    clip.passEntityNum = passEntityNum;
    clip.capsule = capsule;
    clip.traceFlags = traceFlags;
    clip.useLod = useLod;

    // The box around the move follows the direction on each axis, plus one unit. Going from x 100
    // to x 50 with bounds of -15 and 15, it spans 34 to 116.
    for (int i = 0; i < 3; i++) {
        if (end[i] > start[i]) {
            clip.boxmins[i] = clip.start[i] + clip.mins[i] - 1;
            clip.boxmaxs[i] = clip.end[i] + clip.maxs[i] + 1;
        } else {
            clip.boxmins[i] = clip.end[i] + clip.mins[i] - 1;
            clip.boxmaxs[i] = clip.start[i] + clip.maxs[i] + 1;
        }
    }

    SV_ClipMoveToEntities(&clip);
    *results = clip.trace;
}

// Combines the contents of the world and of each linked entity at the point, leaving out
// passEntityNum.
int SV_PointContents(const vec3_t p, int passEntityNum) {
    int contents = CM_PointContents(p, 0);

    static int touch[MAX_GENTITIES];
    // The point serves as both corners of the query box. As linked bounds are a unit larger than
    // the entity, the list holds candidates only, and the collision model tests each one below.
    int num = SV_AreaEntities(p, p, touch, MAX_GENTITIES);
    for (int i = 0; i < num; i++) {
        if (touch[i] == passEntityNum) continue;
        const sharedEntity_s *hit = SV_GentityNum(touch[i]);
        clipHandle_t clipHandle = SV_ClipHandleForEntity(hit);
        contents |= CM_TransformedPointContents(p, clipHandle, hit->r.currentOrigin,
                                                hit->r.currentAngles);
    }
    return contents;
}

// True when p2's cluster is in the visible set of p1's cluster and the areas of both points are
// connected.
kboolean SV_inPVS(const vec3_t p1, const vec3_t p2) {
    int leafnum = CM_PointLeafnum(p1);
    int cluster = CM_LeafCluster(leafnum);
    int area1 = CM_LeafArea(leafnum);
    // The row belongs to p1's cluster and is fetched before the variables are reused for p2.
    const byte *mask = CM_ClusterPVS(cluster);

    leafnum = CM_PointLeafnum(p2);
    cluster = CM_LeafCluster(leafnum);
    int area2 = CM_LeafArea(leafnum);

    if (mask) {
        // A point in no cluster has no bit in any row: not visible.
        if (cluster < 0) return kfalse;
        // One bit per cluster: cluster 19 is bit 3 of byte 2.
        if (!(mask[cluster >> 3] & (1 << (cluster & 7)))) return kfalse;
    }
    // Reached without a cluster test when there is no row, which leaves the decision to the area
    // connection alone.
    return CM_AreasConnected(area1, area2);
}
