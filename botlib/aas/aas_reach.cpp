// The reachability calculation: the record heap and per-area lists, the
// slice driver the frame calls until every pair of areas has been tested, the
// last stage and the copy into the area world; also the per-area reachability
// count (export slot 15), the area predicates, and the geometry and physics
// helpers the reachability tests use.
#include "botlib/aas/aas_reach_local.h"
#include "botlib/base/lib_local.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Computes how a bot can get from one map area to another and packs the result into the area
// world. Records come from one preallocated heap with a free list; tests hang them on a linked
// list per source area, and the storing step flattens these lists into one array that each area's
// settings index. AAS_InitReachability must run first to build the heap and lists. After that
// aasworld.reachabilityprogress drives everything: below the area count it is the next source
// area, at the count the pairs are done, one above it the last stage is due, and two above it
// nothing is left.
int AAS_AreaReachability(int areanum) {
    if (areanum < 0 || areanum >= aasworld.areas.count) {
        AAS_Error("AAS_AreaReachability: areanum %d out of range\n", areanum);
        return 0;
    }
    return aasworld.areasettings[areanum].numreachableareas;
}

// Tells whether the presence type lacks the normal bit. This and the predicates below index
// areasettings directly, so the caller must pass a valid area number.
int AAS_AreaCrouch(int areanum) { return !(aasworld.areasettings[areanum].presencetype & PRESENCE_NORMAL); }
int AAS_AreaSwim(int areanum) { return (aasworld.areasettings[areanum].areaflags & AREA_LIQUID) ? 1 : 0; }
int AAS_AreaLiquid(int areanum) { return AAS_AreaSwim(areanum); }
// Returns the masked content bit itself rather than 0 or 1, as do the predicates below, so callers
// should test for nonzero and not compare with 1.
int AAS_AreaLava(int areanum) { return aasworld.areasettings[areanum].contents & AREACONTENTS_LAVA; }
int AAS_AreaSlime(int areanum) { return aasworld.areasettings[areanum].contents & AREACONTENTS_SLIME; }
int AAS_AreaGrounded(int areanum) { return aasworld.areasettings[areanum].areaflags & AREA_GROUNDED; }
int AAS_AreaLadder(int areanum) { return aasworld.areasettings[areanum].areaflags & AREA_LADDER; }
int AAS_AreaJumpPad(int areanum) { return aasworld.areasettings[areanum].contents & AREACONTENTS_JUMPPAD; }
int AAS_AreaTeleporter(int areanum) { return aasworld.areasettings[areanum].contents & AREACONTENTS_TELEPORTER; }
int AAS_AreaClusterPortal(int areanum) {
    return aasworld.areasettings[areanum].contents & AREACONTENTS_CLUSTERPORTAL;
}
int AAS_AreaDoNotEnter(int areanum) { return aasworld.areasettings[areanum].contents & AREACONTENTS_DONOTENTER; }

// The vertex an edge index entry starts from in its direction of use.
static const float *EdgeStart(int edgeindexentry) {
    const aas_edge_s &edge = aasworld.edges[std::abs(edgeindexentry)];
    // The sign of the entry gives the direction: entry 7 starts at v[0] of edge 7, entry -7 at
    // v[1] of the same edge.
    return aasworld.vertexes[edge.v[edgeindexentry < 0]];
}
static const float *EdgeEnd(int edgeindexentry) {
    const aas_edge_s &edge = aasworld.edges[std::abs(edgeindexentry)];
    return aasworld.vertexes[edge.v[edgeindexentry >= 0]];
}

// Splits the face into a fan of triangles around the start of its first edge and sums them. The
// first and last edges touch that point and would add nothing, so the loop leaves them out; a face
// with four edges gives two triangles.
float AAS_FaceArea(aas_face_s *face) {
    if (face->numedges < 3) return 0;
    const float *p = EdgeStart(aasworld.edgeindex[face->firstedge]);
    float total = 0;
    for (int i = 1; i < face->numedges - 1; i++) {
        const int e = aasworld.edgeindex[face->firstedge + i];
        const float *a = EdgeStart(e), *b = EdgeEnd(e);
        double d1[3], d2[3];
        for (int k = 0; k < 3; k++) {
            d1[k] = (double)a[k] - p[k];
            d2[k] = (double)b[k] - p[k];
        }
        const double c[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2],
                             d1[0] * d2[1] - d1[1] * d2[0]};
        // Half the length of the cross product of two sides is the area of the triangle.
        total += (float)(0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]));
    }
    return total;
}

// Adds up pyramids that have the area's faces as bases and one shared corner as apex, each worth
// height times base divided by 3. For a cube of side 10, the three faces through the corner have
// height 0 and the other three give 10 * 100 each, so 3000 / 3 = 1000.
float AAS_AreaVolume(int areanum) {
    const aas_area_s &area = aasworld.areas[areanum];
    if (area.numfaces < 1) return 0;
    const aas_face_s &first = aasworld.faces[std::abs(aasworld.faceindex[area.firstface])];
    if (first.numedges < 1) return 0;
    const aas_edge_s &edge = aasworld.edges[std::abs(aasworld.edgeindex[first.firstedge])];
    const float *corner = aasworld.vertexes[edge.v[0]];
    float volume = 0;
    for (int i = 0; i < area.numfaces; i++) {
        aas_face_s *face = &aasworld.faces[std::abs(aasworld.faceindex[area.firstface + i])];
        // Planes are stored in opposite pairs, so flipping the lowest bit of planenum turns the
        // normal around. It is flipped when the area is not behind the face, which makes the
        // normal point out of the area and keeps the height d positive.
        const int side = face->backarea != areanum;
        const aas_plane_s &plane = aasworld.planes[face->planenum ^ side];
        const float d = -(DotProduct(corner, plane.normal) - plane.dist);
        volume += d * AAS_FaceArea(face);
    }
    return volume / 3;
}

float AAS_AreaGroundFaceArea(int areanum) {
    const aas_area_s &area = aasworld.areas[areanum];
    float total = 0;
    for (int i = 0; i < area.numfaces; i++) {
        aas_face_s *face = &aasworld.faces[std::abs(aasworld.faceindex[area.firstface + i])];
        if (face->faceflags & FACE_GROUND) total += AAS_FaceArea(face);
    }
    return total;
}

// Averages the end points of the edges. A negative face number is accepted, and a face without
// edges gives the origin.
void AAS_FaceCenter(int facenum, vec3_t center) {
    const aas_face_s &face = aasworld.faces[std::abs(facenum)];
    VectorClear(center);
    if (face.numedges < 1) return;
    for (int i = 0; i < face.numedges; i++) {
        const aas_edge_s &edge = aasworld.edges[std::abs(aasworld.edgeindex[face.firstedge + i])];
        VectorAdd(center, aasworld.vertexes[edge.v[0]], center);
        VectorAdd(center, aasworld.vertexes[edge.v[1]], center);
    }
    // Both ends of every edge were added, so a closed loop counts each vertex twice: four edges
    // add eight points, and the scale is 0.5 / 4 = 1/8.
    VectorScale(center, 0.5f / face.numedges, center);
}

float VectorDistance(const vec3_t v1, const vec3_t v2) {
    vec3_t dir;
    VectorSubtract(v2, v1, dir);
    return VectorLength(dir);
}

// The directions from the two end points to v oppose each other, or one is zero, when v lies
// between them. For a point off the line this means inside the sphere that has v1 and v2 as its
// diameter; the end points themselves count as between.
int VectorBetweenVectors(vec3_t v, vec3_t v1, vec3_t v2) {
    vec3_t dir1, dir2;
    VectorSubtract(v, v1, dir1);
    VectorSubtract(v, v2, dir2);
    return DotProduct(dir1, dir2) <= 0;
}

void VectorMiddle(vec3_t v1, vec3_t v2, vec3_t middle) {
    VectorAdd(v1, v2, middle);
    VectorScale(middle, 0.5f, middle);
}

// Takes the speed gained by falling the distance from rest, squares it and scales it by 0.0001.
// With gravity 800 and a distance of 100, t is 0.5, the speed 400 and the result 16. The sign of
// the distance does not matter, but gravity must not be zero.
float AAS_FallDelta(float distance) {
    const double g = aassettings.phys_gravity;
    const double t = std::sqrt(std::fabs((double)distance) * 2 / g);
    const double delta = t * g;
    return (float)(delta * delta * 0.0001);
}

// The height from which a fall reaches a speed of about 547.7, where AAS_FallDelta gives about 30.
// With gravity 800 this is 187.5, cut to 187.
int AAS_FallDamageDistance(void) {
    const double g = aassettings.phys_gravity;
    const double t = 547.72253 / g;
    return (int)(0.5 * g * t * t);
}

// The rise lasts phys_jumpvel / g, and the height is that of a fall lasting as long. A jump
// velocity of 270 under gravity 800 gives 0.3375 seconds and about 45.6 units.
float AAS_MaxJumpHeight(float phys_jumpvel) {
    const float g = aassettings.phys_gravity;
    return 0.5f * g * (phys_jumpvel / g) * (phys_jumpvel / g);
}

// Frames (of 0.1 s gravity steps) a jump needs to lose its upward speed;
// barrier jump reachabilities cost rs_barrierjump instead.
int AAS_BarrierJumpTravelTime(void) {
    // A jump velocity of 270 under gravity 800 gives 270 / 80 = 3.375, cut to 3.
    return (int)(aassettings.phys_jumpvel / (aassettings.phys_gravity * 0.1));
}

// Adds the time to rise to the top of the jump and the time to fall rs_maxjumpfallheight from
// there, then assumes phys_maxvelocity sideways for the whole flight.
float AAS_MaxJumpDistance(float phys_jumpvel) {
    const float g = aassettings.phys_gravity;
    const float t = std::sqrt(aassettings.rs_maxjumpfallheight / (0.5f * g));
    return aassettings.phys_maxvelocity * (phys_jumpvel / g + t);
}

// ---- the heap and the lists -------------------------------------------------------


static aas_lreachability_s *reachabilityheap;
// Head of the free list threaded through the heap's records; null when there is no heap or every
// record is in use.
static aas_lreachability_s *nextreachability;

void AAS_SetupReachabilityHeap(void) {
    reachabilityheap =
        (aas_lreachability_s *)GetClearedMemory(AAS_MAX_REACHABILITYSIZE * sizeof(aas_lreachability_s));
    nextreachability = reachabilityheap;
    aasworld.numlreachabilities = 0;
    if (!reachabilityheap) return;  // no memory: every allocation yields null
    for (int i = 0; i < AAS_MAX_REACHABILITYSIZE - 1; i++) reachabilityheap[i].next = &reachabilityheap[i + 1];
    reachabilityheap[AAS_MAX_REACHABILITYSIZE - 1].next = nullptr;
}

// Every record on the area lists lives in this block, so those lists must not be followed
// afterwards.
void AAS_ShutDownReachabilityHeap(void) {
    if (reachabilityheap) FreeMemory(reachabilityheap);
    reachabilityheap = nullptr;
    nextreachability = nullptr;
    aasworld.numlreachabilities = 0;
}

// Takes the head of the free list. The record's next still points at the following free record
// until AAS_AddReachability overwrites it; its other fields are zero.
aas_lreachability_s *AAS_AllocReachability(void) {
    if (!nextreachability) return nullptr;
    // Reports the error while handing out the last record, which is still usable; later calls
    // return null without a message.
    if (!nextreachability->next) AAS_Error("AAS_MAX_REACHABILITYSIZE\n");
    aas_lreachability_s *r = nextreachability;
    nextreachability = nextreachability->next;
    aasworld.numlreachabilities++;
    return r;
}

// Clears the record so that the next allocation finds zeroed fields, and puts it at the head of
// the free list. It does not unlink the record from an area list, so only a record that is on none
// may be passed.
void AAS_FreeReachability(aas_lreachability_s *lreach) {
    memset(lreach, 0, sizeof(*lreach));
    lreach->next = nextreachability;
    nextreachability = lreach;
    aasworld.numlreachabilities--;
}

int AAS_ReachabilityExists(int area1num, int area2num) {
    for (aas_lreachability_s *r = aasworld.areareachability[area1num]; r; r = r->next) {
        if (r->areanum == area2num) return 1;
    }
    return 0;
}

// Takes over the record in either case: it is linked into the list of areanum, or freed when one
// of the area numbers is out of range. After a return of 0 the caller must not touch it. Area 0 is
// refused as source and as target.
int AAS_AddReachability(int areanum, aas_lreachability_s *lreach) {
    const int n = aasworld.areas.count;
    if (areanum <= 0 || areanum >= n || lreach->areanum <= 0 || lreach->areanum >= n) {
        AAS_FreeReachability(lreach);
        return 0;
    }
    // New records go to the front, so a list runs from newest to oldest, and AAS_StoreReachability
    // keeps that order.
    lreach->next = aasworld.areareachability[areanum];
    aasworld.areareachability[areanum] = lreach;
    return 1;
}

// Checks both areas before allocating, so a bad number costs no record. Returns null for bad areas
// or an empty heap; otherwise the record is already linked, and the caller can still set the
// travel time, which starts at 0, through the pointer.
aas_lreachability_s *AAS_NewReachability(int area1num, int area2num, int traveltype, int facenum, int edgenum,
                                         const vec3_t start, const vec3_t end) {
    const int n = aasworld.areas.count;
    if (area1num <= 0 || area1num >= n || area2num <= 0 || area2num >= n) return nullptr;
    aas_lreachability_s *r = AAS_AllocReachability();
    if (!r) return nullptr;
    r->areanum = area2num;
    r->facenum = facenum;
    r->edgenum = edgenum;
    VectorCopy(start, r->start);
    VectorCopy(end, r->end);
    r->traveltype = traveltype;
    r->traveltime = 0;
    return AAS_AddReachability(area1num, r) ? r : nullptr;
}

// Sizes the array by numlreachabilities, so that count must match the records on the lists;
// allocating and freeing keep it in step. The extra ten leave room for the unused record 0.
void AAS_StoreReachability(void) {
    if (!aasworld.reachability.Allocate((size_t)aasworld.numlreachabilities + 10, 0)) {  // every area has none
        for (int i = 0; i < aasworld.areas.count; i++) {
            aasworld.areasettings[i].firstreachablearea = 0;
            aasworld.areasettings[i].numreachableareas = 0;
        }
        return;
    }
    aasworld.reachability.count = 1;  // record 0 is never used
    for (int i = 0; i < aasworld.areas.count; i++) {
        aas_areasettings_s &settings = aasworld.areasettings[i];
        // Each area's records form one run that begins where the previous one ended. With 0, 3 and
        // 2 records for areas 0, 1 and 2, the runs begin at 1, 1 and 4, and the final count is 6.
        settings.firstreachablearea = aasworld.reachability.count;
        settings.numreachableareas = 0;
        for (aas_lreachability_s *r = aasworld.areareachability[i]; r; r = r->next) {
            aas_reachability_s &out = aasworld.reachability[settings.firstreachablearea + settings.numreachableareas];
            out.areanum = r->areanum;
            out.facenum = r->facenum;
            out.edgenum = r->edgenum;
            VectorCopy(r->start, out.start);
            VectorCopy(r->end, out.end);
            out.traveltype = r->traveltype;
            out.traveltime = r->traveltime;
            settings.numreachableareas++;
        }
        aasworld.reachability.count += settings.numreachableareas;
    }
}

// Drops the lists together with the heap they point into. The pointers are reset, so calling it
// again, or before any setup, does nothing further.
void AAS_ShutdownReachability(void) {
    AAS_ShutDownReachabilityHeap();
    if (aasworld.areareachability) FreeMemory(aasworld.areareachability);
    aasworld.areareachability = nullptr;
}

// ---- the calculation ---------------------------------------------------------------

// The slice driver's limits: areas one call may start, milliseconds of
// processor time it may use, and the progress (thousandths) printed last.
static float framereachability;
static float reachability_delay;
static int lastpercentage;

// Progress in thousandths, without overflow for any area count.
static int Thousandths(int counter, int n) { return (int)((int64_t)counter * 1000 / n); }

// Clears any earlier calculation, then either prepares a new one or marks the work as finished. It
// calculates when the world holds no reachabilities or the forcereachability variable is nonzero.
void AAS_InitReachability(void) {
    AAS_ShutdownReachability();
    if (!aasworld.loaded) return;
    if (aasworld.reachability.count == 0 || (int)LibVarGetValue("forcereachability")) {
        aasworld.savefile = ktrue;
        // Source areas start at 1, because area 0 is not a valid area; this value also tells the
        // driver that it is on its first call.
        aasworld.reachabilityprogress = 1;
        aasworld.calcgrapplereach = (int)LibVarGetValue("grapplereach");
        AAS_SetupReachabilityHeap();
        aasworld.areareachability =
            (aas_lreachability_s **)GetClearedMemory((size_t)aasworld.areas.count * sizeof(aas_lreachability_s *));
        if (!reachabilityheap || !aasworld.areareachability) {  // no memory: the file's reachabilities stay
            AAS_Error("no memory for the reachability calculation\n");
            AAS_ShutdownReachability();
            aasworld.savefile = kfalse;
            // Two above the area count is the finished mark, on which AAS_ContinueInitReachability
            // returns 0 at once.
            aasworld.reachabilityprogress = aasworld.areas.count + 2;
            return;
        }
        AAS_SetWeaponJumpAreaFlags();
    } else {
        aasworld.reachabilityprogress = aasworld.areas.count + 2;
    }
}

// The pair tests of one source area, in their order of cost; each stops at
// the first that found a way.
static void AAS_PairReachabilities(int i) {
    const int n = aasworld.areas.count;
    const int portalmask = AREACONTENTS_TELEPORTER | AREACONTENTS_JUMPPAD;
    const int special = aasworld.areasettings[i].contents & portalmask;
    for (int j = 1; j < n; j++) {
        if (j == i) continue;
        // A teleporter or jump pad source is tried only against targets of those two kinds. The
        // driver skips jump pad sources before calling this, so the rule takes effect for
        // teleporters.
        if (special && !(aasworld.areasettings[j].contents & portalmask)) continue;
        if (AAS_ReachabilityExists(i, j)) continue;
        if (AAS_Reachability_Swim(i, j)) continue;
        if (AAS_Reachability_EqualFloorHeight(i, j)) continue;
        if (AAS_Reachability_Step_Barrier_WaterJump_WalkOffLedge(i, j)) continue;
        if (AAS_Reachability_Ladder(i, j)) continue;
        AAS_Reachability_Jump(i, j);
    }
}

// Runs after the pair tests of the same source, so it looks only at targets they left unreached.
// The grapple result does not stop the weapon jump test, so a target can get both.
static void AAS_WeaponReachabilities(int i) {
    for (int j = 1; j < aasworld.areas.count; j++) {
        if (j == i || AAS_ReachabilityExists(i, j)) continue;
        if (aasworld.calcgrapplereach) AAS_Reachability_Grapple(i, j);
        AAS_Reachability_WeaponJump(i, j);
    }
}

// Ledges of every area, the entity-based kinds, then the copy into the world.
static void AAS_LastReachabilityStage(void) {
    const int n = aasworld.areas.count;
    for (int i = 1; i < n; i++) {
        // Jump pad areas get no ledge reachabilities here, just as the driver leaves them out as
        // sources.
        if (!(aasworld.areasettings[i].contents & AREACONTENTS_JUMPPAD)) AAS_Reachability_WalkOffLedge(i);
    }
    AAS_Reachability_JumpPad();
    AAS_Reachability_Teleport();
    AAS_Reachability_Elevator();
    AAS_Reachability_FuncBobbing();
    AAS_StoreReachability();
    // The heap may go only now, since AAS_StoreReachability has just copied the records out of it.
    AAS_ShutdownReachability();
    aasworld.reachabilityprogress = n + 2;
    BotImport().Print(BOTPRINT_MESSAGE, "calculating clusters...\n");
}

// Does one slice of work and returns 1, or returns 0 when no world is loaded or the calculation is
// finished. The call that finds the pairs done announces the storing, and the next call carries it
// out, so the message is printed before the last stage begins.
int AAS_ContinueInitReachability(float) {
    const int n = aasworld.areas.count;
    if (!aasworld.loaded || aasworld.reachabilityprogress > n + 1) return 0;
    if (aasworld.reachabilityprogress == 1) {
        BotImport().Print(BOTPRINT_MESSAGE, "calculating reachability...\n");
        lastpercentage = 0;
        framereachability = 2000;
        reachability_delay = 1000;
    }
    const int limit = aasworld.reachabilityprogress + (int)framereachability;
    const int start_time = Sys_MilliSeconds();
    for (int i = aasworld.reachabilityprogress; i < n && i < limit; i++) {
        // Progress moves on before the area is tested, so areas skipped by the continue statements
        // below still count and the next call resumes after them.
        aasworld.reachabilityprogress = i + 1;
        const int contents = aasworld.areasettings[i].contents;
        if (contents & AREACONTENTS_JUMPPAD) continue;
        AAS_PairReachabilities(i);
        // Teleporter areas get the pair tests but no weapon or grapple reachabilities. This also
        // passes over the two slice checks below, leaving only the area limit to end the loop.
        if (contents & AREACONTENTS_TELEPORTER) continue;
        AAS_WeaponReachabilities(i);
        // The time is checked only between areas, so one slow area can exceed the limit but is
        // never left half done.
        if (Sys_MilliSeconds() - start_time > (int)reachability_delay) break;
        // Ends the slice as soon as the printed figure would change. With 5000 areas that is every
        // fifth area; with 1000 or fewer, the first area to reach this check ends the call.
        if (Thousandths(aasworld.reachabilityprogress, n) > lastpercentage) break;
    }
    if (aasworld.reachabilityprogress == n) {
        BotImport().Print(BOTPRINT_MESSAGE, "\r%6.1f%%", 100.0);
        BotImport().Print(BOTPRINT_MESSAGE, "\nplease wait while storing reachability...\n");
        // Moves to the area count plus one, which makes the next call run the last stage.
        aasworld.reachabilityprogress++;
        return 1;
    }
    if (aasworld.reachabilityprogress == n + 1) {
        AAS_LastReachabilityStage();
        return 1;
    }
    lastpercentage = Thousandths(aasworld.reachabilityprogress, n);
    BotImport().Print(BOTPRINT_MESSAGE, "\r%6.1f%%", lastpercentage / 10.0f);
    return 1;
}
