// Debug drawing: the library's pools of line and polygon handles and the
// drawing operations. Nothing is drawn here; every line and polygon goes out
// through the import table's debug slots.
#include "botlib/aas/aas_world.h"
#include "botlib/base/lib_local.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// Sizes the point array on the stack in AAS_ShowFacePolygon, whose loop stops at this count.
// AAS_ShowPolygon passes its numpoints on without checking it against this.
#define MAX_POLYGON_POINTS 128

// A slot pairs a handle with a visible flag. Handle 0 means none has been created yet; a handle
// whose flag is clear can be shown again without a new create.
static aas_debuglines_s debuglinepool;
// A zero entry is a free slot.
static int debugpolygons[MAX_DEBUGPOLYGONS];  // the polygon pool

// AAS_ShowReachableAreas' state.
static int lastareanum, lastreachnum;
// When the reachability shown last changed; it paces the cycling.
static float lasttime;
// A copy, so calls between two changes can redraw it without going back to the reachability table.
static aas_reachability_s reach;

aas_debuglines_s &AAS_DebugLinePool(void) { return debuglinepool; }

// Handles are deleted, not hidden, and the slots zeroed, so a second call in a row deletes
// nothing.
void AAS_ClearShownPolygons(void) {
    for (int i = 0; i < MAX_DEBUGPOLYGONS; i++) {
        if (debugpolygons[i]) BotImport().DebugPolygonDelete(debugpolygons[i]);
        debugpolygons[i] = 0;
    }
}

// The polygon goes into the first free slot and is silently dropped when the pool is full. A
// create that returns 0 leaves the slot free.
void AAS_ShowPolygon(int color, int numpoints, vec3_t *points) {
    for (int i = 0; i < MAX_DEBUGPOLYGONS; i++) {
        if (!debugpolygons[i]) {
            debugpolygons[i] = BotImport().DebugPolygonCreate(color, numpoints, points);
            return;
        }
    }
}

// Both the handle and the flag must go: a flag left set would make AAS_FreeLineSlot skip the slot
// once it had a handle again.
void AAS_ClearShownDebugLines(void) {
    for (int i = 0; i < MAX_DEBUGLINES; i++) {
        if (debuglinepool.handles[i]) BotImport().DebugLineDelete(debuglinepool.handles[i]);
        debuglinepool.handles[i] = 0;
        debuglinepool.visible[i] = 0;
    }
}

// The first pool slot that is free, creating its handle when it has none;
// -1 when every slot shows a line or no handle could be created (a slot
// whose create returned 0 is not shown).
static int AAS_FreeLineSlot(void) {
    for (int i = 0; i < MAX_DEBUGLINES; i++) {
        if (!debuglinepool.handles[i]) {
            debuglinepool.handles[i] = BotImport().DebugLineCreate();
            if (!debuglinepool.handles[i]) return -1;
            // Counts creations, not live lines: AAS_ClearShownDebugLines doesn't lower it.
            debuglinepool.created++;
            return i;
        }
        // The slot is not reserved by being returned. Until its visible flag is set, the next call
        // returns the same one.
        if (!debuglinepool.visible[i]) return i;
    }
    return -1;
}

// The slot must be one AAS_FreeLineSlot returned, not its -1, since it indexes the pool directly.
// Setting the flag is what takes the slot.
static void AAS_ShowLineInSlot(int slot, vec3_t start, vec3_t end, int color) {
    BotImport().DebugLineShow(debuglinepool.handles[slot], start, end, color);
    debuglinepool.visible[slot] = ktrue;
}

// With no slot to be had the line is silently left out, so callers can draw without checking.
void AAS_DebugLine(vec3_t start, vec3_t end, int color) {
    const int slot = AAS_FreeLineSlot();
    if (slot >= 0) AAS_ShowLineInSlot(slot, start, end, color);
}

// The handle is not stored in the pool, so AAS_ClearShownDebugLines cannot remove the line, and
// each call asks for a new one.
void AAS_PermanentLine(vec3_t start, vec3_t end, int color) {
    const int line = BotImport().DebugLineCreate();
    if (line) BotImport().DebugLineShow(line, start, end, color);
}

// Each axis line is drawn twice, once through the pool and once outside it. Clearing the pool
// therefore leaves the permanent copy standing.
void AAS_DrawPermanentCross(vec3_t origin, float size, int color) {
    for (int i = 0; i < 3; i++) {
        vec3_t start, end;
        VectorCopy(origin, start);
        start[i] += size;
        VectorCopy(origin, end);
        end[i] -= size;
        AAS_DebugLine(start, end, color);
        AAS_PermanentLine(start, end, color);
    }
}

// One line per axis, reaching size units to both sides. With origin (10, 0, 0) and size 4 the
// first runs from (14, 0, 0) to (6, 0, 0). A cross takes up to three pool slots.
void AAS_DrawCross(vec3_t origin, float size, int color) {
    for (int i = 0; i < 3; i++) {
        vec3_t start, end;
        VectorCopy(origin, start);
        start[i] += size;
        VectorCopy(origin, end);
        end[i] -= size;
        AAS_DebugLine(start, end, color);
    }
}

// Draws an X lying in the plane around the point. The axis chosen by type is solved from the plane
// equation and the other two are offset freely, so the normal's component on that axis must not be
// zero.
void AAS_DrawPlaneCross(vec3_t point, vec3_t normal, float dist, int type, int color) {
    const int n0 = type % 3, n1 = (type + 1) % 3, n2 = (type + 2) % 3;
    vec3_t points[4];
    // Ordered so that points 0 and 1 are opposite corners, as are 2 and 3; each pair is one stroke
    // of the X.
    const float offsets[4][2] = {{-6, -6}, {6, 6}, {6, -6}, {-6, 6}};
    for (int i = 0; i < 4; i++) {
        VectorCopy(point, points[i]);
        points[i][n1] += offsets[i][0];
        points[i][n2] += offsets[i][1];
        // Solves normal · p = dist for the remaining coordinate. With normal (0, 0, 1), dist 64
        // and type 2, n0 is 2 and every point gets a height of 64, whatever height the given point
        // had.
        points[i][n0] = (dist - (points[i][n1] * normal[n1] + points[i][n2] * normal[n2])) / normal[n0];
    }
    const int line1 = AAS_FreeLineSlot();
    if (line1 >= 0) debuglinepool.visible[line1] = ktrue;  // held while the second slot is found
    const int line2 = AAS_FreeLineSlot();
    if (line1 >= 0) AAS_ShowLineInSlot(line1, points[0], points[1], color);
    if (line2 >= 0) AAS_ShowLineInSlot(line2, points[2], points[3], color);
}

// The bounds are relative to origin. The box takes twelve pool lines: four on top, four below and
// four uprights.
void AAS_ShowBoundingBox(vec3_t origin, vec3_t mins, vec3_t maxs) {
    vec3_t upper[4], lower[4];
    // The corners go round the box, so each is joined to the next one by a side and not by a
    // diagonal.
    const float xy[4][2] = {{maxs[0], maxs[1]}, {mins[0], maxs[1]}, {mins[0], mins[1]}, {maxs[0], mins[1]}};
    for (int i = 0; i < 4; i++) {
        upper[i][0] = lower[i][0] = xy[i][0] + origin[0];
        upper[i][1] = lower[i][1] = xy[i][1] + origin[1];
        upper[i][2] = maxs[2] + origin[2];
        lower[i][2] = mins[2] + origin[2];
    }
    for (int i = 0; i < 4; i++) {
        // The mask wraps the last corner to the first: for i = 3, (3 + 1) & 3 is 0.
        AAS_DebugLine(upper[i], upper[(i + 1) & 3], 1);
        AAS_DebugLine(lower[i], lower[(i + 1) & 3], 1);
        AAS_DebugLine(upper[i], lower[i], 1);
    }
}

// Draws the face's edges in changing colors, then a line along its plane normal.
void AAS_ShowFace(int facenum) {
    if (facenum < 0 || facenum >= aasworld.faces.count) {
        BotImport().Print(BOTPRINT_ERROR, "facenum %d out of range\n", facenum);
        return;
    }
    const aas_face_s &face = aasworld.faces[facenum];
    int color = 1;
    for (int i = 0; i < face.numedges; i++) {
        // The sign of an edge index only tells the direction the edge is walked in, which doesn't
        // matter for a plain line.
        const int edgenum = std::abs(aasworld.edgeindex[face.firstedge + i]);
        if (edgenum >= aasworld.edges.count) {
            BotImport().Print(BOTPRINT_ERROR, "edgenum %d out of range\n", edgenum);
            continue;
        }
        const aas_edge_s &edge = aasworld.edges[edgenum];
        AAS_DebugLine(aasworld.vertexes[edge.v[0]], aasworld.vertexes[edge.v[1]], color);
        // Cycles 1, 2, 3, 4 and back to 1, since 4 % 4 + 1 is 1. A skipped edge does not advance
        // it.
        color = color % 4 + 1;
    }
    if (face.numedges < 1) return;
    const aas_edge_s &first = aasworld.edges[std::abs(aasworld.edgeindex[face.firstedge])];
    vec3_t start, end;
    VectorCopy(aasworld.vertexes[first.v[0]], start);
    // The normal is shown as 20 units starting at the first vertex of the first edge, so a face
    // without edges has no place for it.
    VectorMA(start, 20, aasworld.planes[face.planenum].normal, end);
    AAS_DebugLine(start, end, 1);
}

// A face with more edges than a polygon holds shows its first points only.
void AAS_ShowFacePolygon(int facenum, int color, int flip) {
    if (facenum < 0 || facenum >= aasworld.faces.count) {
        BotImport().Print(BOTPRINT_ERROR, "facenum %d out of range\n", facenum);
        return;
    }
    const aas_face_s &face = aasworld.faces[facenum];
    vec3_t points[MAX_POLYGON_POINTS];
    int numpoints = 0;
    for (int n = 0; n < face.numedges && numpoints < MAX_POLYGON_POINTS; n++) {
        // Walking the edges backwards reverses the winding of the polygon: with four edges, flip
        // visits 3, 2, 1, 0.
        const int i = flip ? face.numedges - 1 - n : n;
        const int edgenum = aasworld.edgeindex[face.firstedge + i];
        const aas_edge_s &edge = aasworld.edges[std::abs(edgenum)];
        // A negative index means the edge runs from v[1] to v[0], so the comparison picks the
        // vertex where it starts along the face. One start vertex per edge gives the whole outline
        // without repeats.
        VectorCopy(aasworld.vertexes[edge.v[edgenum < 0]], points[numpoints]);
        numpoints++;
    }
    AAS_ShowPolygon(color, numpoints, points);
}

static bool AreaInRange(int areanum) {
    if (areanum < 0 || areanum >= aasworld.areas.count) {
        BotImport().Print(BOTPRINT_ERROR, "area %d out of range [0, %d]\n", areanum, aasworld.areas.count);
        return false;
    }
    return true;
}

// The face of an area's face index entry, or -1 (reported) when out of range.
static int AreaFace(const aas_area_s &area, int i) {
    // Taking the absolute value drops the sign, which leaves only the upper bound to test.
    const int facenum = std::abs(aasworld.faceindex[area.firstface + i]);
    if (facenum >= aasworld.faces.count) {
        BotImport().Print(BOTPRINT_ERROR, "facenum %d out of range\n", facenum);
        return -1;
    }
    return facenum;
}

// With groundfacesonly set, ladder faces still count as well as ground faces.
static bool UsedFace(const aas_face_s &face, int groundfacesonly) {
    return !groundfacesonly || (face.faceflags & (FACE_GROUND | FACE_LADDER));
}

void AAS_ShowAreaPolygons(int areanum, int color, int groundfacesonly) {
    if (!AreaInRange(areanum)) return;
    const aas_area_s &area = aasworld.areas[areanum];
    for (int i = 0; i < area.numfaces; i++) {
        const int facenum = AreaFace(area, i);
        if (facenum < 0 || !UsedFace(aasworld.faces[facenum], groundfacesonly)) continue;
        // A face is stored once for the two areas it separates. Flipping it when this area is not
        // the front one gives the winding as seen from this area.
        AAS_ShowFacePolygon(facenum, color, aasworld.faces[facenum].frontarea != areanum);
    }
}

// Gathers the edges first and draws them afterwards, because neighboring faces share edges and a
// shared one would otherwise use up two pool lines.
void AAS_ShowArea(int areanum, int groundfacesonly) {
    if (!AreaInRange(areanum)) return;
    const aas_area_s &area = aasworld.areas[areanum];
    std::vector<int> edges;
    for (int i = 0; i < area.numfaces; i++) {
        const int facenum = AreaFace(area, i);
        if (facenum < 0) continue;
        const aas_face_s &face = aasworld.faces[facenum];
        if (!UsedFace(face, groundfacesonly)) continue;
        // The cap also bounds the linear search for duplicates below; edges beyond it are not
        // drawn.
        for (int j = 0; j < face.numedges && edges.size() < 1024; j++) {
            const int edgenum = std::abs(aasworld.edgeindex[face.firstedge + j]);
            if (edgenum >= aasworld.edges.count) {
                BotImport().Print(BOTPRINT_ERROR, "edgenum %d out of range\n", edgenum);
                continue;
            }
            bool known = false;
            for (int e : edges) known = known || e == edgenum;
            if (!known) edges.push_back(edgenum);
        }
    }
    static const int colors[4] = {1, 3, 2, 4};
    for (size_t n = 0; n < edges.size(); n++) {
        const int slot = AAS_FreeLineSlot();
        // The remaining edges are left out once no slot can be had.
        if (slot < 0) return;
        const aas_edge_s &edge = aasworld.edges[edges[n]];
        AAS_ShowLineInSlot(slot, aasworld.vertexes[edge.v[0]], aasworld.vertexes[edge.v[1]], colors[n % 4]);
    }
}

void AAS_DrawArrow(vec3_t start, vec3_t end, int linecolor, int arrowcolor) {
    vec3_t dir, cross, p1, p2;
    const vec3_t up = {0, 0, 1};
    VectorSubtract(end, start, dir);
    VectorNormalize(dir);
    const float dot = DotProduct(dir, up);
    // Close to vertical, the cross product with up shrinks towards zero and the head would
    // collapse, so a fixed sideways axis is used.
    if (dot > 0.99f || dot < -0.99f) VectorSet(cross, 1, 0, 0);
    else CrossProduct(dir, up, cross);
    // The head's two strokes start 6 units back from the tip and 6 to each side. For an arrow from
    // (0, 0, 0) to (100, 0, 0) they start at (94, -6, 0) and (94, 6, 0).
    VectorMA(end, -6, dir, p1);
    // Must be copied before p1 is moved sideways, as both start from the same point on the shaft.
    VectorCopy(p1, p2);
    VectorMA(p1, 6, cross, p1);
    VectorMA(p2, -6, cross, p2);
    AAS_DebugLine(start, end, linecolor);
    AAS_DebugLine(p1, end, arrowcolor);
    AAS_DebugLine(p2, end, arrowcolor);
}

// The target area and the arrow. (The predicted movement of jumps is drawn
// by movement prediction once it exists.)
// The movement a jump, a walk off a ledge, a rocket jump or a jump pad stands
// for, predicted from the reachability's start with the path drawn.
static void AAS_ShowReachabilityMovement(aas_reachability_s *r) {
    vec3_t dir, velocity, cmdmove = {0, 0, 0};
    VectorSubtract(r->end, r->start, dir);
    // Flattened before normalizing, so dir is a pure horizontal heading that the speeds below can
    // scale.
    dir[2] = 0;
    VectorNormalize(dir);
    aas_clientmove_s move;
    float speed;
    // The travel type can carry extra bits beside the type itself; they are masked off before
    // comparing.
    const int type = r->traveltype & TRAVELTYPE_MASK;
    if (type == TRAVEL_JUMP || type == TRAVEL_WALKOFFLEDGE) {
        AAS_HorizontalVelocityForJump(aassettings.phys_jumpvel, r->start, r->end, &speed);
        VectorScale(dir, speed, velocity);
        cmdmove[2] = aassettings.phys_jumpvel;
        AAS_PredictClientMovement(&move, -1, r->start, PRESENCE_NORMAL, ktrue, velocity, cmdmove, 3, 30, 0.1f,
                                  MOVESTOP_HITGROUND | MOVESTOP_ENTERWATER | MOVESTOP_ENTERSLIME |
                                      MOVESTOP_ENTERLAVA | MOVESTOP_HITGROUNDDAMAGE,
                                  0, ktrue);
        if (type == TRAVEL_JUMP) {
            vec3_t runstart;
            AAS_JumpReachRunStart(r, runstart);
            AAS_DrawCross(runstart, 4, 3);
        }
        return;
    }
    // The reverse of the jump case: here the vertical speed is the starting velocity and the
    // horizontal speed goes into the move command.
    if (type == TRAVEL_ROCKETJUMP) {
        const float zvel = AAS_RocketJumpZVelocity(r->start);
        AAS_HorizontalVelocityForJump(zvel, r->start, r->end, &speed);
        VectorSet(velocity, 0, 0, zvel);
        VectorScale(dir, speed, cmdmove);
    } else if (type == TRAVEL_JUMPPAD) {
        // a jump pad reachability keeps its horizontal speed in the edge
        // number and its vertical speed in the face number
        VectorScale(dir, (float)r->edgenum, velocity);
        // With edgenum 300, facenum 500 and a heading of (0, 1, 0) the launch velocity is (0, 300,
        // 500).
        velocity[2] = (float)r->facenum;
    } else {
        // Other travel types show no predicted path.
        return;
    }
    AAS_PredictClientMovement(&move, -1, r->start, PRESENCE_NORMAL, ktrue, velocity, cmdmove, 30, 30, 0.1f,
                              MOVESTOP_ENTERWATER | MOVESTOP_ENTERSLIME | MOVESTOP_ENTERLAVA |
                                  MOVESTOP_HITGROUNDDAMAGE | MOVESTOP_TOUCHJUMPPAD | MOVESTOP_HITGROUNDAREA,
                              r->areanum, ktrue);
}

void AAS_ShowReachability(aas_reachability_s *r) {
    AAS_ShowAreaPolygons(r->areanum, 5, ktrue);
    AAS_DrawArrow(r->start, r->end, 3, 4);
    AAS_ShowReachabilityMovement(r);
}

// Meant to be called repeatedly: it steps through the area's reachabilities, moving on when more
// than 1.5 seconds have passed, and starts from the first again when the area changes.
void AAS_ShowReachableAreas(int areanum) {
    if (areanum != lastareanum) {
        lastreachnum = 0;
        lastareanum = areanum;
    }
    if (areanum <= 0 || areanum >= aasworld.areas.count) return;
    const aas_areasettings_s &settings = aasworld.areasettings[areanum];
    if (!settings.numreachableareas) return;
    // The index is advanced past the one shown, so it can equal the count here. With three
    // reachabilities the order is 0, 1, 2, 0.
    if (lastreachnum >= settings.numreachableareas) lastreachnum = 0;
    if (AAS_Time() - lasttime > 1.5f) {
        reach = aasworld.reachability[settings.firstreachablearea + lastreachnum];
        lastreachnum++;
        lasttime = AAS_Time();
        BotImport().Print(BOTPRINT_MESSAGE, "\n");
    }
    AAS_ShowReachability(&reach);
}

// A flood over the areas of one cluster, with an explicit stack.
void AAS_FloodAreas(vec3_t origin) {
    const int start = AAS_PointAreaNum(origin);
    if (!start) return;
    const int cluster = AAS_AreaCluster(start);
    // An area is marked when first met, not when popped, so it enters the stack at most once and
    // the flood ends.
    std::vector<uint8_t> done((size_t)aasworld.areas.count, 0);
    std::vector<int> stack;
    done[start] = 1;
    stack.push_back(start);
    auto visit = [&](int next) {
        if (next <= 0 || next >= aasworld.areas.count || done[next]) return;
        done[next] = 1;
        // A view portal is marked but not pushed, so the flood neither draws it nor passes through
        // it.
        if (aasworld.areasettings[next].contents & AREACONTENTS_VIEWPORTAL) return;
        if (AAS_AreaCluster(next) != cluster) return;
        stack.push_back(next);
    };
    while (!stack.empty()) {
        const int areanum = stack.back();
        stack.pop_back();
        AAS_ShowAreaPolygons(areanum, 1, ktrue);
        const aas_area_s &area = aasworld.areas[areanum];
        for (int i = 0; i < area.numfaces; i++) {
            const int facenum = std::abs(aasworld.faceindex[area.firstface + i]);
            const aas_face_s &face = aasworld.faces[facenum];
            // Steps to whichever area lies on the other side of the face.
            visit(face.frontarea == areanum ? face.backarea : face.frontarea);
        }
        const aas_areasettings_s &settings = aasworld.areasettings[areanum];
        for (int i = 0; i < settings.numreachableareas; i++) {
            // Reachabilities also lead to areas that share no face with this one.
            visit(aasworld.reachability[settings.firstreachablearea + i].areanum);
        }
    }
}

void AAS_PrintTravelType(int) {}
