// Area sampling: the area of a point, box traces and line walks through the
// area tree, the areas a box touches, area links of entities, and the face
// and plane helpers of movement prediction and reachability calculation.
// The walks keep their stacks on the call frame and never allocate.
#include "botlib/aas/aas_world.h"
#include "botlib/base/lib_local.h"
#include "collision/cm_public.h"

#include <cmath>
#include <cstring>

// Distance in map units used twice by the box trace: it places a split this far on the near side
// of the plane, and BlockedTrace backs the end position off by as much again.
#define TRACEPLANE_EPSILON 0.125f
// Segments held by one line walk. Each split adds a net one, so this bounds how many far parts can
// wait while the near parts are walked.
#define MAX_TRACE_STACK 127
#define MAX_LINK_STACK 128

static int numaaslinks;  // free records in the heap

// One segment of a walk through the tree.
struct aas_tracestack_s {
    vec3_t start;
    vec3_t end;
    // Plane crossed to enter this segment, reported when the segment turns out to be blocked. The
    // whole line starts with 0, as it has crossed nothing yet.
    int planenum;
    // Subtree still to be walked for this segment, coded like a node's children: above 0 a node,
    // below 0 minus an area number, 0 solid.
    int nodenum;
};

// Boxes are relative to the player's origin, which lies 24 above the feet. Crouching lowers only
// the top, so the heights are 56 and 32.
static const vec3_t normalMins = {-15, -15, -24}, normalMaxs = {15, 15, 32};
static const vec3_t crouchMins = {-15, -15, -24}, crouchMaxs = {15, 15, 8};

// An unknown type prints a message and still fills the outputs, with the crouch box, so callers
// get usable bounds either way.
void AAS_PresenceTypeBoundingBox(int presencetype, float *mins, float *maxs) {
    const float *bmins = crouchMins, *bmaxs = crouchMaxs;
    if (presencetype == PRESENCE_NORMAL) {
        bmins = normalMins;
        bmaxs = normalMaxs;
    } else if (presencetype != PRESENCE_CROUCH) {
        BotImport().Print(BOTPRINT_FATAL, "AAS_PresenceTypeBoundingBox: unknown presence type\n");
    }
    VectorCopy(bmins, mins);
    VectorCopy(bmaxs, maxs);
}

// Signed distance, positive on the side the normal points to. This holds as a length only while
// plane normals are of unit length.
static float PlaneDistance(const aas_plane_s &plane, const float *point) {
    return DotProduct(point, plane.normal) - plane.dist;
}

// The tree descent; 0 in solid space.
static int AAS_PointAreaNumInTree(const float *point) {
    int nodenum = 1;
    while (nodenum > 0) {
        const aas_node_s &node = aasworld.nodes[nodenum];
        // A point exactly on the plane goes to the back child.
        nodenum = PlaneDistance(aasworld.planes[node.planenum], point) > 0 ? node.children[0] : node.children[1];
    }
    // A leaf holds minus the area number, so negating gives the area, and solid's 0 stays 0.
    return -nodenum;
}

// A result of 0 means either solid space or no loaded world; only the second prints a message.
int AAS_PointAreaNum(float *point) {
    if (!aasworld.loaded) {
        BotImport().Print(BOTPRINT_ERROR, "AAS_PointAreaNum: aas not loaded\n");
        return 0;
    }
    return AAS_PointAreaNumInTree(point);
}

// Maps a point to an index that is unique over all clusters, by placing the clusters' reachability
// areas one after another. With cluster counts 0, 40 and 25, area 3 of cluster 2 gets 0 + 40 + 3 =
// 43. A null origin asks for the total instead, 65 here, which callers can use as an array size.
int AAS_PointReachabilityAreaIndex(float *origin) {
    if (!aasworld.initialized) return 0;
    if (!origin) {
        int index = 0;
        for (int i = 0; i < aasworld.clusters.count; i++) index += aasworld.clusters[i].numreachabilityareas;
        return index;
    }
    const int areanum = AAS_PointAreaNum(origin);
    // Index 0 stands for no usable area: solid space, or an area that AAS_AreaReachability answers
    // 0 for.
    if (!areanum || !AAS_AreaReachability(areanum)) return 0;
    int cluster = aasworld.areasettings[areanum].cluster;
    int areanumInCluster = aasworld.areasettings[areanum].clusterareanum;
    // A negative cluster is minus a portal number, so -5 means portal 5. A portal borders two
    // clusters and is counted in its front one here, which gives it a single index.
    if (cluster < 0) {
        const aas_portal_s &portal = aasworld.portals[-cluster];
        cluster = portal.frontcluster;
        areanumInCluster = portal.clusterareanum[0];
    }
    int index = 0;
    for (int i = 0; i < cluster; i++) index += aasworld.clusters[i].numreachabilityareas;
    return index + areanumInCluster;
}

// The answer may be negative, meaning minus a portal number, so test the sign before using it as a
// cluster index. Without a world the area count is 0 and the range check refuses every number.
int AAS_AreaCluster(int areanum) {
    if (areanum <= 0 || areanum >= aasworld.areas.count) {
        BotImport().Print(BOTPRINT_ERROR, "AAS_AreaCluster: invalid area number\n");
        return 0;
    }
    return aasworld.areasettings[areanum].cluster;
}

int AAS_AreaPresenceType(int areanum) {
    if (!aasworld.loaded) return 0;
    if (areanum <= 0 || areanum >= aasworld.areas.count) {
        BotImport().Print(BOTPRINT_ERROR, "AAS_AreaPresenceType: invalid area number\n");
        return 0;
    }
    return aasworld.areasettings[areanum].presencetype;
}

// Solid space answers PRESENCE_NONE, which is 1 and not 0; 0 comes back only when no world is
// loaded.
int AAS_PointPresenceType(float *point) {
    if (!aasworld.loaded) return 0;
    const int areanum = AAS_PointAreaNumInTree(point);
    return areanum ? aasworld.areasettings[areanum].presencetype : PRESENCE_NONE;
}

// ---- entity collision --------------------------------------------------------

int AAS_AreaEntityCollision(int areanum, float *start, float *end, int presencetype, int passent,
                            aas_trace_s *trace) {
    // Tests only the entities linked into this area, so the result is as fresh as the links. On a
    // hit it fills the trace except for fraction and lastarea, which are left to the caller;
    // without a hit the trace is untouched.
    if (!aasworld.arealinkedentities) return 0;
    vec3_t boxmins, boxmaxs;
    AAS_PresenceTypeBoundingBox(presencetype, boxmins, boxmaxs);
    bsp_trace_s bsptrace;
    memset(&bsptrace, 0, sizeof(bsptrace));
    // AAS_EntityCollision replaces the trace only for a nearer hit, so starting at the full length
    // lets the loop end with the nearest entity, whatever the list order.
    bsptrace.fraction = 1;
    bool collision = false;
    for (aas_link_s *link = aasworld.arealinkedentities[areanum]; link; link = link->next_ent) {
        if (link->entnum == passent) continue;
        if (AAS_EntityCollision(link->entnum, start, boxmins, boxmaxs, end, CONTENTFLAG_SOLID | CONTENTFLAG_PLAYERCLIP,
                                &bsptrace))
            collision = true;
    }
    if (!collision) return 0;
    trace->startsolid = bsptrace.startsolid;
    trace->ent = bsptrace.ent;
    VectorCopy(bsptrace.endpos, trace->endpos);
    // Area and plane are cleared because an entity, not the tree, stopped the move.
    trace->area = 0;
    trace->planenum = 0;
    return 1;
}

// ---- the box trace -----------------------------------------------------------

// The trace stopped where the segment on top enters solid space or an area
// without the presence type: at the start (start solid), or just before the
// segment's start, with the plane that bounds it facing the start.
static void BlockedTrace(aas_trace_s *trace, const float *start, const float *end, aas_tracestack_s *top,
                         int blockedArea) {
    vec3_t dir;
    // The segment still begins where the whole line does, so the move was blocked before it got
    // anywhere. The zero direction also keeps the plane from being flipped below.
    if (VectorCompare(start, top->start)) {
        trace->startsolid = 1;
        trace->fraction = 0;
        VectorClear(dir);
    } else {
        trace->startsolid = 0;
        vec3_t v;
        VectorSubtract(end, start, v);
        const float total = VectorLength(v);
        VectorCopy(v, dir);
        VectorNormalize(dir);
        VectorSubtract(top->start, start, v);
        // Measured before the back-off. For a line from x 0 to 100 and a wall plane at x 40, the
        // split lies at 39.875: the fraction is 0.39875 while the end position becomes 39.75.
        trace->fraction = VectorLength(v) / total;
        VectorMA(top->start, -TRACEPLANE_EPSILON, dir, top->start);
    }
    VectorCopy(top->start, trace->endpos);
    trace->ent = 0;
    trace->area = blockedArea;
    trace->planenum = top->planenum;
    // Planes come in pairs of opposite facing that differ in the lowest bit of the number. A
    // normal pointing along the move is exchanged for its partner, so the reported plane faces
    // back towards the start.
    if (DotProduct(dir, aasworld.planes[trace->planenum].normal) > 0) trace->planenum ^= 1;
}

// Splits the line on top of the stack at `frac` along it, across the node's
// plane (`side` 1 when the line starts behind it): the far part stays where it
// is and the near part goes above it, to be walked first; `top` ends on the
// near part. False when the stack has no room for it.
static bool SplitTop(aas_tracestack_s *&top, const aas_tracestack_s *stackend, const aas_node_s &node, float frac,
                     int side) {
    vec3_t cur_start, cur_end, cur_mid;
    VectorCopy(top->start, cur_start);
    VectorCopy(top->end, cur_end);
    for (int i = 0; i < 3; i++) cur_mid[i] = cur_start[i] + (cur_end[i] - cur_start[i]) * frac;
    // The near part keeps the plane it was entered through; only the far part is entered through
    // this node's plane. Mixing them up would make a blocked trace report the wrong surface.
    const int prevplane = top->planenum;
    VectorCopy(cur_mid, top->start);
    top->planenum = node.planenum;
    top->nodenum = node.children[!side];
    // The room check comes before the near part is written, so nothing lands past the stack. By
    // then the old entry has already become the far part, so the walk cannot go on after a false
    // return.
    top++;
    if (top >= stackend) return false;
    VectorCopy(cur_start, top->start);
    VectorCopy(cur_mid, top->end);
    top->planenum = prevplane;
    top->nodenum = node.children[side];
    return true;
}

// How far along start to end the point lies, from 0 to 1 (0 for an empty line).
static float FractionAlong(const float *start, const float *end, const float *point) {
    vec3_t v;
    VectorSubtract(end, start, v);
    const float total = VectorLength(v);
    VectorSubtract(point, start, v);
    return total > 0 ? VectorLength(v) / total : 0;
}

// Walks the tree front to back, so the first obstacle met is the nearest. The presence type
// selects the areas the line may pass and the box used against entities; the tree itself is walked
// with a plain line. When the stack overflows, or no world is loaded, the trace comes back with
// fraction 0 and startsolid 0.
aas_trace_s AAS_TraceClientBBox(float *start, float *end, int presencetype, int passent) {
    aas_trace_s trace;
    memset(&trace, 0, sizeof(trace));
    if (!aasworld.loaded) return trace;
    aas_tracestack_s tracestack[MAX_TRACE_STACK];
    aas_tracestack_s *top = tracestack;
    VectorCopy(start, top->start);
    VectorCopy(end, top->end);
    top->planenum = 0;
    top->nodenum = 1;
    top++;
    for (;;) {
        top--;
        // Every segment was walked without being blocked, so the full move is free. The lastarea
        // field keeps the last area the line passed through.
        if (top < tracestack) {
            trace.startsolid = 0;
            trace.fraction = 1;
            VectorCopy(end, trace.endpos);
            trace.ent = 0;
            trace.area = 0;
            trace.planenum = 0;
            return trace;
        }
        const int nodenum = top->nodenum;
        int blockedArea = 0;
        if (nodenum < 0) {
            const int areanum = -nodenum;
            // Presence types are bits, so an area open to both normal and crouched players passes
            // either request.
            if (aasworld.areasettings[areanum].presencetype & presencetype) {
                // A negative passent turns entity collision off altogether; otherwise it names the
                // entity to ignore. On an entity hit lastarea still names the area passed before
                // this one.
                if (passent >= 0 &&
                    AAS_AreaEntityCollision(areanum, top->start, top->end, presencetype, passent, &trace)) {
                    // The entity test only saw this segment, so the fraction is worked out again
                    // over the whole line. A start in solid keeps the 0 from the initial clear.
                    if (!trace.startsolid) trace.fraction = FractionAlong(start, end, trace.endpos);
                    return trace;
                }
                trace.lastarea = areanum;
                continue;
            }
            blockedArea = areanum;
        }
        // Catches both solid, with blockedArea 0, and an area without the presence type, with
        // blockedArea set to its number.
        if (nodenum <= 0) {
            BlockedTrace(&trace, start, end, top, blockedArea);
            return trace;
        }
        const aas_node_s &node = aasworld.nodes[nodenum];
        const aas_plane_s &plane = aasworld.planes[node.planenum];
        float front = PlaneDistance(plane, top->start);
        const float back = PlaneDistance(plane, top->end);
        if (front >= 0 && back >= 0) {
            top->nodenum = node.children[0];
        } else if (front < 0 && back < 0) {
            top->nodenum = node.children[1];
        } else {
            if (front == back) front -= 0.001f;
            // Moves the split to the side the line comes from. With distances 10 and -10, (10 -
            // 0.125) / 20 = 0.49375, which is 0.125 in front of the plane; with -10 and 10 the
            // signs turn around and give the same fraction.
            float frac = front < 0 ? (front + TRACEPLANE_EPSILON) / (front - back)
                                   : (front - TRACEPLANE_EPSILON) / (front - back);
            // A start closer to the plane than the epsilon gives a negative fraction: 0.05 and -1
            // give -0.075 / 1.05. The small positive value keeps the split on the line, just past
            // its start.
            if (frac < 0) frac = 0.001f;
            else if (frac > 1) frac = 0.999f;
            if (!SplitTop(top, &tracestack[MAX_TRACE_STACK], node, frac, front < 0)) {
                BotImport().Print(BOTPRINT_ERROR, "AAS_TraceBoundingBox: stack overflow\n");
                return trace;
            }
        }
        // Keeps the entry just rewritten, or the near part of a split, on the stack: the loop head
        // steps down again before reading it.
        top++;
        if (top >= &tracestack[MAX_TRACE_STACK]) {
            BotImport().Print(BOTPRINT_ERROR, "AAS_TraceBoundingBox: stack overflow\n");
            return trace;
        }
    }
}

// ---- the areas along a line ------------------------------------------------------

int AAS_TraceAreas(float *start, float *end, int *areas, vec3_t *points, int maxareas) {
    if (maxareas < 1) return 0;  // nothing may be written
    // Area 0 is no real area, so a caller that looks at the first entry without the count sees
    // none.
    areas[0] = 0;
    if (!aasworld.loaded) return 0;
    int numareas = 0;
    aas_tracestack_s tracestack[MAX_TRACE_STACK];
    aas_tracestack_s *top = tracestack;
    VectorCopy(start, top->start);
    VectorCopy(end, top->end);
    top->planenum = 0;
    top->nodenum = 1;
    top++;
    for (;;) {
        top--;
        if (top < tracestack) return numareas;
        const int nodenum = top->nodenum;
        if (nodenum < 0) {
            areas[numareas] = -nodenum;
            if (points) VectorCopy(top->start, points[numareas]);
            if (++numareas >= maxareas) return numareas;
            continue;
        }
        if (nodenum == 0) continue;
        const aas_node_s &node = aasworld.nodes[nodenum];
        const aas_plane_s &plane = aasworld.planes[node.planenum];
        const float front = PlaneDistance(plane, top->start);
        const float back = PlaneDistance(plane, top->end);
        if (front > 0 && back > 0) {
            top->nodenum = node.children[0];
        } else if (front <= 0 && back <= 0) {
            top->nodenum = node.children[1];
        } else {
            // Splits on the plane itself, without the box trace's epsilon: distances 10 and -30
            // give 10 / 40 = 0.25.
            float frac = front / (front - back);
            if (frac < 0) frac = 0;
            else if (frac > 1) frac = 1;
            if (!SplitTop(top, &tracestack[MAX_TRACE_STACK], node, frac, front < 0)) {
                BotImport().Print(BOTPRINT_ERROR, "AAS_TraceAreas: stack overflow\n");
                return numareas;
            }
        }
        top++;
        if (top >= &tracestack[MAX_TRACE_STACK]) {
            BotImport().Print(BOTPRINT_ERROR, "AAS_TraceAreas: stack overflow\n");
            return numareas;
        }
    }
}

// ---- faces and planes ------------------------------------------------------------

aas_plane_s *AAS_PlaneFromNum(int planenum) {
    if (!aasworld.loaded) return nullptr;
    return &aasworld.planes[planenum];
}

void AAS_FacePlane(int facenum, vec3_t normal, float *dist) {
    const aas_plane_s &plane = aasworld.planes[aasworld.faces[facenum].planenum];
    VectorCopy(plane.normal, normal);
    *dist = plane.dist;
}

// Tests the point against each edge, looking along pnormal; distance from the face's plane is not
// tested. The edges must run clockwise as seen from the side pnormal points to, or inside and
// outside swap. A face without edges contains every point.
int AAS_InsideFace(aas_face_s *face, vec3_t pnormal, vec3_t point, float epsilon) {
    if (!aasworld.loaded) return 0;
    for (int i = 0; i < face->numedges; i++) {
        const int edgenum = aasworld.edgeindex[face->firstedge + i];
        const aas_edge_s &edge = aasworld.edges[std::abs(edgenum)];
        // A negative edge index means the edge is walked backwards, so its two vertexes are
        // swapped to keep the loop running one way.
        const int first = edge.v[edgenum < 0];
        const int second = edge.v[edgenum >= 0];
        vec3_t edgevec, sepnormal, pointvec;
        VectorSubtract(aasworld.vertexes[second], aasworld.vertexes[first], edgevec);
        // Points into the face and is as long as the edge, since it is not normalized. The epsilon
        // therefore shrinks with length: 0.01 on a 64 unit edge allows only about 0.00016 units
        // outside.
        CrossProduct(edgevec, pnormal, sepnormal);
        VectorSubtract(point, aasworld.vertexes[first], pointvec);
        if (DotProduct(pointvec, sepnormal) < -epsilon) return 0;
    }
    return 1;
}

int AAS_PointInsideFace(int facenum, vec3_t point, float epsilon) {
    if (!aasworld.loaded) return 0;
    aas_face_s *face = &aasworld.faces[facenum];
    return AAS_InsideFace(face, aasworld.planes[face->planenum].normal, point, epsilon);
}

// Finds the ground face straight above or below the point. Testing along the vertical instead of
// the face's own normal makes the height irrelevant, also on slopes.
aas_face_s *AAS_AreaGroundFace(int areanum, vec3_t point) {
    if (!aasworld.loaded) return nullptr;
    const aas_area_s &area = aasworld.areas[areanum];
    for (int i = 0; i < area.numfaces; i++) {
        aas_face_s *face = &aasworld.faces[std::abs(aasworld.faceindex[area.firstface + i])];
        if (!(face->faceflags & FACE_GROUND)) continue;
        vec3_t up = {0, 0, 1};
        // The edge loop is wound to suit the plane's own normal, so a plane facing down needs the
        // vertical turned around as well.
        if (aasworld.planes[face->planenum].normal[2] < 0) up[2] = -1;
        if (AAS_InsideFace(face, up, point, 0.01f)) return face;
    }
    return nullptr;
}

// Looks for the face that stopped the trace among those of the last area it passed through. A
// trace that started in solid passed through none.
aas_face_s *AAS_TraceEndFace(aas_trace_s *trace) {
    if (!aasworld.loaded || trace->startsolid) return nullptr;
    const aas_area_s &area = aasworld.areas[trace->lastarea];
    for (int i = 0; i < area.numfaces; i++) {
        aas_face_s *face = &aasworld.faces[std::abs(aasworld.faceindex[area.firstface + i])];
        // The trace may report either plane of a pair, so the lowest bit is ignored: 6 and 7 both
        // compare as 6.
        if ((face->planenum & ~1) != (trace->planenum & ~1)) continue;
        if (AAS_InsideFace(face, aasworld.planes[face->planenum].normal, trace->endpos, 0.01f)) return face;
    }
    return nullptr;
}

// Answers 1 for in front, 2 for behind and 3 for both. Only two corners matter: corner 0 lies
// farthest along the normal, corner 1 least far. With normal (0, 0, 1), distance 0 and a box from
// z -8 to 16, 16 sets bit 1 and -8 sets bit 2, giving 3.
int AAS_BoxOnPlaneSide2(vec3_t absmins, vec3_t absmaxs, aas_plane_s *p) {
    vec3_t corners[2];
    for (int i = 0; i < 3; i++) {
        if (p->normal[i] < 0) {
            corners[0][i] = absmins[i];
            corners[1][i] = absmaxs[i];
        } else {
            corners[1][i] = absmins[i];
            corners[0][i] = absmaxs[i];
        }
    }
    int sides = 0;
    if (DotProduct(p->normal, corners[0]) - p->dist >= 0) sides = 1;
    if (DotProduct(p->normal, corners[1]) - p->dist < 0) sides |= 2;
    return sides;
}

// Gives the distance from a plane at which the box's origin lies when the box touches it. For an
// upward normal and the normal player box, side 0 takes mins and gives 24, the height of the
// origin over a floor; side 1 takes maxs and gives -32, its place under a ceiling.
float AAS_BoxOriginDistanceFromPlane(vec3_t normal, vec3_t mins, vec3_t maxs, int side) {
    vec3_t v1, v2;
    for (int i = 0; i < 3; i++) {
        const float far = side ? maxs[i] : mins[i], near = side ? mins[i] : maxs[i];
        if (normal[i] > 0.001f) v1[i] = far;
        else if (normal[i] < -0.001f) v1[i] = near;
        else v1[i] = 0;
    }
    VectorScale(normal, -1, v2);
    return DotProduct(v1, v2);
}

// ---- area links ----------------------------------------------------------------

void AAS_InitAASLinkHeap(void) {
    // Only the first call allocates; later ones just rebuild the free list over the same block.
    // That puts every record back on the list, so area and entity lists from before must not be
    // used afterwards.
    if (!aasworld.linkheap.data) {
        int max_aaslinks = (int)LibVarValue("max_aaslinks", "6144");
        if (max_aaslinks < 0) max_aaslinks = 0;
        // A failed block leaves the heap empty: nothing links.
        aasworld.linkheap.Replace((aas_link_s *)GetHunkMemory((size_t)max_aaslinks * sizeof(aas_link_s)),
                                  max_aaslinks);
    }
    const int size = aasworld.linkheap.count;
    for (int i = 0; i < size; i++) {
        aas_link_s &link = aasworld.linkheap[i];
        // Free records are chained through the same pointers that hold an area's entity list when
        // a record is in use.
        link.prev_ent = i > 0 ? &aasworld.linkheap[i - 1] : nullptr;
        link.next_ent = i + 1 < size ? &aasworld.linkheap[i + 1] : nullptr;
    }
    aasworld.freelinks = size > 0 ? aasworld.linkheap.data : nullptr;
    numaaslinks = size;
}

void AAS_FreeAASLinkHeap(void) {
    aasworld.linkheap.Free();
    aasworld.freelinks = nullptr;
    numaaslinks = 0;
}

// The record comes back with old contents, next_ent included, so the caller must set every field.
// Null means the heap is used up, which is reported only in developer mode.
aas_link_s *AAS_AllocAASLink(void) {
    aas_link_s *link = aasworld.freelinks;
    if (!link) {
        if (BotLibGlobals().developer) BotImport().Print(BOTPRINT_FATAL, "empty aas link heap\n");
        return nullptr;
    }
    aasworld.freelinks = link->next_ent;
    if (aasworld.freelinks) aasworld.freelinks->prev_ent = nullptr;
    numaaslinks--;
    return link;
}

// Only puts the record on the free list. It must already be out of its area's list, as its
// neighbours there are not touched and its own pointers are overwritten.
void AAS_DeAllocAASLink(aas_link_s *link) {
    if (aasworld.freelinks) aasworld.freelinks->prev_ent = link;
    link->prev_ent = nullptr;
    link->next_ent = aasworld.freelinks;
    link->prev_area = nullptr;
    link->next_area = nullptr;
    aasworld.freelinks = link;
    numaaslinks++;
}

// Gives each area an empty list. Links held by the old array are not returned to the heap, so
// unlink them first or rebuild the heap along with it.
void AAS_InitAASLinkedEntities(void) {
    if (!aasworld.loaded) return;
    if (aasworld.arealinkedentities) FreeMemory(aasworld.arealinkedentities);
    aasworld.arealinkedentities =
        (aas_link_s **)GetClearedHunkMemory((size_t)aasworld.areas.count * sizeof(aas_link_s *));
}

void AAS_FreeAASLinkedEntities(void) {
    if (aasworld.arealinkedentities) FreeMemory(aasworld.arealinkedentities);
    // The null pointer is what the linking and collision functions test to see that no lists
    // exist.
    aasworld.arealinkedentities = nullptr;
}

// Takes the head of an entity's area list and returns all its links to the heap; null does
// nothing. The caller's pointer is stale afterwards and must be dropped.
void AAS_UnlinkFromAreas(aas_link_s *areas) {
    for (aas_link_s *link = areas, *next; link; link = next) {
        // Read first, because freeing the link clears next_area.
        next = link->next_area;
        // A link without a predecessor is the head of its area's list, so the head itself has to
        // move on.
        if (link->prev_ent) link->prev_ent->next_ent = link->next_ent;
        else aasworld.arealinkedentities[link->areanum] = link->next_ent;
        if (link->next_ent) link->next_ent->prev_ent = link->prev_ent;
        AAS_DeAllocAASLink(link);
    }
}

// Links the entity into every area the box reaches and returns the head of its area list, which
// the caller keeps for AAS_UnlinkFromAreas. If the heap or the stack runs out, the list is
// incomplete but still valid to unlink.
aas_link_s *AAS_AASLinkEntity(vec3_t absmins, vec3_t absmaxs, int entnum) {
    if (!aasworld.loaded || !aasworld.arealinkedentities) {
        BotImport().Print(BOTPRINT_ERROR, "AAS_LinkEntity: aas not loaded\n");
        return nullptr;
    }
    aas_link_s *areas = nullptr;
    int nodestack[MAX_LINK_STACK];
    int top = 0;
    nodestack[top++] = 1;
    while (top > 0) {
        const int nodenum = nodestack[--top];
        if (nodenum < 0) {
            const int areanum = -nodenum;
            bool linked = false;
            // Several leaves can belong to one area, and a second link there would be a duplicate.
            // Links from an earlier call are skipped too and would be absent from the returned
            // list, so unlink an entity before linking it again.
            for (aas_link_s *link = aasworld.arealinkedentities[areanum]; link; link = link->next_ent) {
                if (link->entnum == entnum) {
                    linked = true;
                    break;
                }
            }
            if (linked) continue;
            aas_link_s *link = AAS_AllocAASLink();
            if (!link) return areas;
            link->entnum = entnum;
            link->areanum = areanum;
            link->prev_area = nullptr;
            link->next_area = areas;
            if (areas) areas->prev_area = link;
            areas = link;
            link->prev_ent = nullptr;
            link->next_ent = aasworld.arealinkedentities[areanum];
            if (aasworld.arealinkedentities[areanum]) aasworld.arealinkedentities[areanum]->prev_ent = link;
            aasworld.arealinkedentities[areanum] = link;
            continue;
        }
        if (nodenum == 0) continue;
        const aas_node_s &node = aasworld.nodes[nodenum];
        const int side = AAS_BoxOnPlaneSide2(absmins, absmaxs, &aasworld.planes[node.planenum]);
        // The side bits match the child order: bit 0 is the front child, bit 1 the back. A box
        // across the plane pushes both.
        for (int bit = 0; bit < 2; bit++) {
            if (!(side & (1 << bit))) continue;
            nodestack[top++] = node.children[bit];
            if (top >= MAX_LINK_STACK - 1) {
                BotImport().Print(BOTPRINT_ERROR, "AAS_LinkEntity: stack overflow\n");
                return areas;
            }
        }
    }
    return areas;
}

// Grows the box by the player's box, so it covers the origins at which a player would touch the
// entity. With the normal box, a lowest x of 100 becomes 100 - 15 = 85 and a highest z of 50
// becomes 50 + 24 = 74.
aas_link_s *AAS_LinkEntityClientBBox(vec3_t absmins, vec3_t absmaxs, int entnum, int presencetype) {
    vec3_t mins, maxs, newabsmins, newabsmaxs;
    AAS_PresenceTypeBoundingBox(presencetype, mins, maxs);
    VectorSubtract(absmins, maxs, newabsmins);
    VectorSubtract(absmaxs, mins, newabsmaxs);
    return AAS_AASLinkEntity(newabsmins, newabsmaxs, entnum);
}

int AAS_BBoxAreas(float *absmins, float *absmaxs, int *areas, int maxareas) {
    if (maxareas < 1) return 0;  // nothing may be written
    // Borrows the entity linking with number -1 to collect each area once. The links come from the
    // shared heap, so a nearly empty heap shortens the result.
    aas_link_s *linkedareas = AAS_AASLinkEntity(absmins, absmaxs, -1);
    int num = 0;
    for (aas_link_s *link = linkedareas; link && num < maxareas; link = link->next_area) {
        areas[num++] = link->areanum;
    }
    // Frees the whole list, including areas that did not fit the output. Any -1 link left behind
    // would make the next call skip that area as already linked.
    AAS_UnlinkFromAreas(linkedareas);
    return num;
}

// Success answers the size of the record and failure 0, so the result can be used as a flag. On
// failure the record is left as it was.
int AAS_AreaInfo(int areanum, aas_areainfo_s *info) {
    if (!info) return 0;
    if (areanum <= 0 || areanum >= aasworld.areas.count) {
        BotImport().Print(BOTPRINT_ERROR, "AAS_AreaInfo: areanum %d out of range\n", areanum);
        return 0;
    }
    const aas_areasettings_s &settings = aasworld.areasettings[areanum];
    info->cluster = settings.cluster;
    info->contents = settings.contents;
    info->flags = settings.areaflags;
    info->presencetype = settings.presencetype;
    VectorCopy(aasworld.areas[areanum].mins, info->mins);
    VectorCopy(aasworld.areas[areanum].maxs, info->maxs);
    VectorCopy(aasworld.areas[areanum].center, info->center);
    return sizeof(aas_areainfo_s);
}
