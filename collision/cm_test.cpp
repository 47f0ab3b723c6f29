// Leaf, cluster and area queries: points and boxes placed in the main map's
// tree, point contents, visibility rows and area connectivity through open
// area portals (flood groups recomputed whenever a portal changes).
#include "collision/cm_local.h"

#include <cstring>

// ---- leaves ----

int CM_PointLeafnum_r(const vec3_t p, int num, clipMap_s *local) {
    // Answers where a point or box lies in the main map's node tree and what follows from that:
    // leaf, contents, visible clusters and connected areas. Point queries walk down one path to a
    // leaf, while box queries follow both children where the box straddles a plane and hand the
    // leaves they reach to a callback in leafList_s. Area queries do not walk the tree; they
    // compare flood numbers that CM_FloodAreaConnections must have refreshed after the last portal
    // change. Most of the state is shared through cmWorld.main, including the checkcount stamps
    // that keep a brush from being handled twice.
    while (num >= 0) {
        const cTreeNode_s &node = local->nodes[num];
        const cplane_s *plane = node.plane;
        float d = plane->type < 3 ? p[plane->type] - plane->dist : DotProduct(plane->normal, p) - plane->dist;
        // A point exactly on the plane goes to the front child.
        num = d < 0 ? node.children[1] : node.children[0];
    }
    comState.pointContents++;
    // Children below zero name leaves as -1 - leaf, so that leaf 0 can be told from node 0: -1 is
    // leaf 0 and -5 is leaf 4.
    return -1 - num;
}

int CM_PointLeafnum(const vec3_t p) {
    if (!cmWorld.main.numNodes) return 0;
    return CM_PointLeafnum_r(p, 0, &cmWorld.main);
}

void CM_StoreLeafs(leafList_s *ll, int nodenum) {
    int leafNum = -1 - nodenum;
    // The last leaf with a cluster is kept even when the list is full.
    if (cmWorld.main.leafs[leafNum].cluster != -1) ll->lastLeaf = leafNum;
    // A full list is not an error: the flag is set and the walk goes on, so lastLeaf can still
    // move.
    if (ll->count >= ll->maxcount) {
        ll->overflowed = ktrue;
        return;
    }
    ll->list[ll->count++] = leafNum;
}

void CM_StoreBrushes(leafList_s *ll, int nodenum) {
    const cLeaf_s &leaf = cmWorld.main.leafs[-1 - nodenum];
    for (int k = 0; k < leaf.numLeafBrushes; k++) {
        cbrush_s *b = &cmWorld.main.brushes[cmWorld.main.leafbrushes[leaf.firstLeafBrush + k]];
        // A brush can be listed in several leaves. The stamp is set before the overlap test, so a
        // rejected brush is not tested again either. The caller must raise checkcount before the
        // walk, or stamps from an earlier query would hide brushes.
        if (b->checkcount == cmWorld.main.checkcount) continue;
        b->checkcount = cmWorld.main.checkcount;
        bool overlaps = true;
        // Strict overlap: a brush that merely touches the box is left out.
        for (int i = 0; i < 3; i++)
            if (b->bounds[0][i] >= ll->bounds[1][i] || b->bounds[1][i] <= ll->bounds[0][i])
                overlaps = false;
        if (!overlaps) continue;
        if (ll->count >= ll->maxcount) {
            ll->overflowed = ktrue;
            return;
        }
        ll->brushes[ll->count++] = b;
    }
}

void CM_BoxLeafnums_r(leafList_s *ll, int nodenum) {
    while (1) {
        if (nodenum < 0) {
            ll->storeLeafs(ll, nodenum);
            return;
        }
        const cTreeNode_s &node = cmWorld.main.nodes[nodenum];
        // The result is 1 for a box in front, 2 for one behind and 3 for one that straddles the
        // plane. In the last case the front child is walked by recursion and the back child by the
        // loop, which keeps the stack shallower.
        int s = BoxOnPlaneSide(ll->bounds[0], ll->bounds[1], node.plane);
        if (s == 1) {
            nodenum = node.children[0];
        } else if (s == 2) {
            nodenum = node.children[1];
        } else {
            CM_BoxLeafnums_r(ll, node.children[0]);
            nodenum = node.children[1];
        }
    }
}

int CM_BoxLeafnums(const vec3_t mins, const vec3_t maxs, int *list, int listsize, int *lastLeaf) {
    cmWorld.main.checkcount++;
    // Zeroing matters: count starts at 0, and lastLeaf stays 0 when no leaf with a cluster is
    // reached.
    leafList_s ll{};
    VectorCopy(mins, ll.bounds[0]);
    VectorCopy(maxs, ll.bounds[1]);
    ll.maxcount = listsize;
    ll.list = list;
    ll.storeLeafs = CM_StoreLeafs;
    if (cmWorld.main.numNodes) CM_BoxLeafnums_r(&ll, 0);
    if (lastLeaf) *lastLeaf = ll.lastLeaf;
    // The overflow flag is not passed on, so a result equal to listsize may be a list that was cut
    // short.
    return ll.count;
}

// ---- contents ----

// A point-contents query against the temporary capsule tests the capsule
// itself (the temporary brush's planes are set only by box requests).
static int CM_PointInCapsule(const vec3_t p) {
    vec3_t c, top, bottom;
    for (int i = 0; i < 3; i++) c[i] = (cmWorld.boxModel.mins[i] + cmWorld.boxModel.maxs[i]) * 0.5f;
    float halfwidth = cmWorld.boxModel.maxs[0] - c[0];
    float halfheight = cmWorld.boxModel.maxs[2] - c[2];
    // The radius is the smaller half size, and the end sphere centres sit halfheight - radius from
    // the middle. Bounds (-16, -16, -24) to (16, 16, 32) give centre z 4, radius 16 and sphere
    // centres at z 16 and -8.
    float radius = halfwidth < halfheight ? halfwidth : halfheight;
    VectorCopy(c, top);
    VectorCopy(c, bottom);
    top[2] += halfheight - radius;
    bottom[2] -= halfheight - radius;
    vec3_t nearest;
    VectorCopy(p, nearest);
    // Clamping the height gives the nearest point on the segment between the sphere centres. In
    // the example above, (0, 0, 30) is clamped to z 16, and 14 squared is within 16 squared, so it
    // is inside.
    if (nearest[2] > top[2]) nearest[2] = top[2];
    if (nearest[2] < bottom[2]) nearest[2] = bottom[2];
    nearest[0] = c[0];
    nearest[1] = c[1];
    return DistanceSquared(p, nearest) <= radius * radius ? CONTENTFLAG_BODY : 0;
}

int CM_PointContents(const vec3_t p, clipHandle_t model) {
    if (!cmWorld.main.numNodes) return 0;
    clipMap_s *cm = &cmWorld.main;
    const cLeaf_s *leaf;
    if (model) {
        if (model == CLIPHANDLE_TEMPCAPSULE) return CM_PointInCapsule(p);
        cInlineModel_s *cmod = CM_ClipHandleToModel(model, &cm);
        // A model with firstNode -1 keeps its brushes in its own leaf; for others the walk starts
        // at node 0 of the map that owns the model.
        leaf = cmod->firstNode == -1 ? &cmod->leaf : &cm->leafs[CM_PointLeafnum_r(p, 0, cm)];
    } else {
        leaf = &cmWorld.main.leafs[CM_PointLeafnum_r(p, 0, &cmWorld.main)];
    }
    int contents = 0;
    for (int k = 0; k < leaf->numLeafBrushes; k++) {
        const cbrush_s &b = cm->brushes[cm->leafbrushes[leaf->firstLeafBrush + k]];
        int i;
        for (i = 0; i < b.numsides; i++) {
            const cplane_s *plane = b.sides[i].plane;
            // A point on a side's plane still counts as inside.
            if (DotProduct(p, plane->normal) > plane->dist) break;
        }
        if (i == b.numsides) contents |= b.contents;
    }
    return contents;
}

int CM_TransformedPointContents(const vec3_t p, clipHandle_t model, const vec3_t origin,
                                const vec3_t angles) {
    vec3_t local;
    VectorSubtract(p, origin, local);
    // The temporary box stays aligned to the axes, so its angles are ignored.
    if (model != CLIPHANDLE_TEMPBOX && (angles[0] || angles[1] || angles[2])) {
        vec3_t forward, right, up, temp;
        AngleVectors(angles, forward, right, up);
        VectorCopy(local, temp);
        local[0] = DotProduct(temp, forward);
        // AngleVectors' right points along the model's negative y, hence the sign. With yaw 90, an
        // offset of (10, 0, 0) becomes (0, -10, 0).
        local[1] = -DotProduct(temp, right);
        local[2] = DotProduct(temp, up);
    }
    return CM_PointContents(local, model);
}

// ---- visibility ----

byte *CM_ClusterPVS(int cluster) {
    // Rows are clusterBytes long, so with 8-byte rows cluster 3 starts at byte 24.
    if (cmWorld.main.vised && cluster >= 0 && cluster < cmWorld.main.numClusters)
        return cmWorld.main.visibility + cluster * cmWorld.main.clusterBytes;
    return cmWorld.main.visibility;
}

// ---- areas ----

void CM_FloodArea_r(int areaNum, int floodnum, clipMap_s &cm) {
    cAreaFlood_s &area = cm.areas[areaNum];
    // The stamp marks areas already reached in this pass. Meeting the same flood number is just a
    // loop of portals. Another number would mean a connection that holds one way only, since an
    // earlier flood would otherwise have come here.
    if (area.floodvalid == cm.floodvalid) {
        if (area.floodnum == floodnum) return;
        Com_Error(ERROR_DROP, "FloodArea_r: reflooded");
    }
    area.floodnum = floodnum;
    area.floodvalid = cm.floodvalid;
    const int *con = cm.areaPortals + areaNum * cm.numAreas;
    for (int i = 0; i < cm.numAreas; i++)
        if (con[i] > 0) CM_FloodArea_r(i, floodnum, cm);
}

void CM_FloodAreaConnections(clipMap_s &cm) {
    // Raising the pass number makes the old stamps stale without clearing them. With four areas
    // and just 0 and 1 joined, the flood numbers become 1, 1, 2, 3.
    cm.floodvalid++;
    int floodnum = 0;
    for (int i = 0; i < cm.numAreas; i++) {
        if (cm.areas[i].floodvalid == cm.floodvalid) continue;
        floodnum++;
        CM_FloodArea_r(i, floodnum, cm);
    }
}

void CM_AdjustAreaPortalState(int area1, int area2, kboolean open) {
    if (area1 < 0 || area2 < 0) return;
    if (area1 >= cmWorld.main.numAreas || area2 >= cmWorld.main.numAreas)
        Com_Error(ERROR_DROP, "CM_ChangeAreaPortalState: bad area number");
    // The table holds counts, not flags: if two doors join the same areas, closing one leaves 1
    // and the areas stay connected. Both directions move together, so checking one for a negative
    // count is enough.
    int &ab = cmWorld.main.areaPortals[area1 * cmWorld.main.numAreas + area2];
    int &ba = cmWorld.main.areaPortals[area2 * cmWorld.main.numAreas + area1];
    if (open) {
        ab++;
        ba++;
    } else {
        ab--;
        ba--;
        if (ba < 0) Com_Error(ERROR_DROP, "CM_AdjustAreaPortalState: negative reference count");
    }
    CM_FloodAreaConnections(cmWorld.main);
}

kboolean CM_AreasConnected(int area1, int area2) {
    if (cmWorld.noAreas && cmWorld.noAreas->integer) return ktrue;
    if (area1 < 0 || area2 < 0) return kfalse;
    if (area1 >= cmWorld.main.numAreas || area2 >= cmWorld.main.numAreas)
        Com_Error(ERROR_DROP, "area >= cmg.numAreas");
    return cmWorld.main.areas[area1].floodnum == cmWorld.main.areas[area2].floodnum ? ktrue : kfalse;
}

int CM_WriteAreaBits(byte *buffer, int area) {
    int bytes = (cmWorld.main.numAreas + 7) >> 3;
    if ((cmWorld.noAreas && cmWorld.noAreas->integer) || area == -1) {
        // This also sets the unused bits past the last area in the final byte.
        memset(buffer, 255, bytes);
        return bytes;
    }
    // Leaf areas are checked at load; any other number names no area.
    if (area < 0 || area >= cmWorld.main.numAreas) return bytes;
    int floodnum = cmWorld.main.areas[area].floodnum;
    // Area 11 is bit 3 of byte 1, which adds 8 to that byte.
    for (int i = 0; i < cmWorld.main.numAreas; i++)
        if (cmWorld.main.areas[i].floodnum == floodnum) buffer[i >> 3] |= 1 << (i & 7);
    return bytes;
}
