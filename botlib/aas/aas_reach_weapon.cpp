// Weapon reachabilities: the areas worth a weapon jump, grapple hook pulls
// and rocket jumps.
#include "botlib/aas/aas_reach_weapon.h"

#include "botlib/aas/aas_bestarea.h"
#include "botlib/aas/aas_reach_local.h"
#include "botlib/base/lib_local.h"
#include "collision/cm_public.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Marks the areas that hold one of the listed items or a jump pad, then tests pairs of areas for
// grapple pulls and rocket jumps. Marking has to run first, because the rocket jump test turns
// down any target without AREA_WEAPONJUMP. Both tests take their start from AreaStartPoint, look
// for a face at least 64 units above it, and check the movement by tracing or by simulating it.
// What passes becomes a reachability from AAS_NewReachability, so the result lies in those records
// more than in the return values.
void AAS_SetWeaponJumpAreaFlags(void) {
    static const char *const classnames[] = {"item_armor_body",  "item_health",      "weapon_disruptor",
                                             "weapon_repeater",  "weapon_ivra2",     "weapon_flechette",
                                             "weapon_rocket_launcher"};
    vec3_t mins = {-15, -15, -15}, maxs = {15, 15, 15};
    int count = 0;
    for (int ent = AAS_NextBSPEntity(0); ent; ent = AAS_NextBSPEntity(ent)) {
        char classname[128];
        if (!AAS_ValueForBSPEpairKey(ent, (char *)"classname", classname, sizeof(classname))) continue;
        bool weaponjump = false;
        for (const char *name : classnames) {
            if (!strcmp(classname, name)) weaponjump = true;
        }
        if (!weaponjump) continue;
        vec3_t origin;
        if (!AAS_VectorForBSPEpairKey(ent, (char *)"origin", origin)) continue;
        int spawnflags = 0;
        AAS_IntForBSPEpairKey(ent, (char *)"spawnflags", &spawnflags);
        // Items with spawnflag bit 1 keep their placed origin; the others are dropped to the floor
        // first. A failed drop is only reported, and the item still goes on to the area search.
        if (!(spawnflags & 1) && !AAS_DropToFloor(origin, mins, maxs)) {
            BotImport().Print(BOTPRINT_MESSAGE, "%s in solid at (%1.1f %1.1f %1.1f)\n", classname, origin[0], origin[1],
                              origin[2]);
        }
        const int areanum = AAS_BestReachableArea(origin, mins, maxs, origin);
        if (areanum < aasworld.areas.count) aasworld.areasettings[areanum].areaflags |= AREA_WEAPONJUMP;
        count++;
    }
    // Area 0 means "no area", so the walk starts at 1. Jump pads are marked here whether or not an
    // item lies in them.
    for (int i = 1; i < aasworld.areas.count; i++) {
        if (aasworld.areasettings[i].contents & AREACONTENTS_JUMPPAD) {
            aasworld.areasettings[i].areaflags |= AREA_WEAPONJUMP;
            count++;
        }
    }
    BotImport().Print(BOTPRINT_MESSAGE, "%d weapon jump areas\n", count);
}

// Where a player in the area stands: its centre dropped to the floor; false
// when the centre is solid for the crouch box.
static bool AreaStartPoint(int areanum, vec3_t start) {
    VectorCopy(aasworld.areas[areanum].center, start);
    // A centre outside every area is only logged; the trace below decides whether the start can be
    // used.
    if (!AAS_PointAreaNum(start)) {
        Log_Write("area %d center %f %f %f in solid?\r\n", areanum, start[0], start[1], start[2]);
    }
    vec3_t end;
    VectorCopy(start, end);
    end[2] -= 1000;
    const aas_trace_s trace = AAS_TraceClientBBox(start, end, PRESENCE_CROUCH, -1);
    if (trace.startsolid) return false;
    VectorCopy(trace.endpos, start);
    return true;
}

// Tests for ground without liquid. Both tests demand it of the source area, since the move has to
// begin from a standing position.
static bool StandOn(int areanum) {
    const int flags = aasworld.areasettings[areanum].areaflags;
    return (flags & AREA_GROUNDED) && !(flags & AREA_LIQUID);
}

int AAS_Reachability_Grapple(int area1num, int area2num) {
    if (!StandOn(area1num) || !(AAS_AreaPresenceType(area1num) & PRESENCE_NORMAL)) return 0;
    const aas_area_s &area1 = aasworld.areas[area1num], &area2 = aasworld.areas[area2num];
    if (area2.maxs[2] < area1.mins[2]) return 0;
    vec3_t areastart;
    if (!AreaStartPoint(area1num, areastart)) return 0;
    for (int i = 0; i < area2.numfaces; i++) {
        // Face and edge indexes are signed, so the absolute value is taken before they index an
        // array.
        const int facenum = aasworld.faceindex[area2.firstface + i];
        const aas_face_s &face = aasworld.faces[std::abs(facenum)];
        if (!(face.faceflags & FACE_SOLID)) continue;
        const aas_plane_s &plane = aasworld.planes[face.planenum];
        const aas_edge_s &edge = aasworld.edges[std::abs(aasworld.edgeindex[face.firstedge])];
        vec3_t dir;
        VectorSubtract(aasworld.vertexes[edge.v[0]], areastart, dir);
        // Any vertex of the face will do, as all lie on its plane. For a ceiling at height 200
        // with normal (0,0,-1) and a start at height 0, the product is -200 and the face is kept.
        if (DotProduct(plane.normal, dir) > 0) continue;  // the face looks away
        vec3_t facecenter;
        AAS_FaceCenter(facenum, facecenter);
        if (facecenter[2] < areastart[2] + 64) continue;
        if (-plane.normal[2] < 0) continue;  // only vertical or downward facing
        vec3_t d;
        VectorSubtract(facecenter, areastart, d);
        const float rise = d[2];
        const float hordist = std::sqrt(d[0] * d[0] + d[1] * d[1]);
        // A face straight overhead is dropped here, which also keeps the division below from
        // dividing by zero.
        if (hordist == 0 || hordist > 2000) continue;
        // At a horizontal distance of 400 the face must be at least about 107 units higher.
        if (rise / hordist < 0.2679491924311227) continue;  // tan(15 degrees)
        // The hook must hold within 32 units of the face, and not in the sky.
        vec3_t hookend;
        // Traces against the normal, into the face. The fraction times 500 is then the depth in
        // units, so 32 units is a fraction of 0.064.
        VectorMA(facecenter, -500, plane.normal, hookend);
        const bsp_trace_s bsptrace = AAS_Trace(facecenter, nullptr, nullptr, hookend, 0, CONTENTFLAG_SOLID);
        if (bsptrace.surface.value & SURFACEFLAG_SKY) continue;
        if (bsptrace.fraction * 500 > 32) continue;
        vec3_t hookpoint;
        VectorCopy(bsptrace.endpos, hookpoint);
        // Pulled up to the face, then dropped from there.
        vec3_t pullstart;
        VectorNormalize(d);
        VectorMA(areastart, 4, d, pullstart);
        const aas_trace_s pull = AAS_TraceClientBBox(pullstart, hookpoint, PRESENCE_NORMAL, -1);
        vec3_t pullend;
        VectorCopy(pull.endpos, pullend);
        // The player box must get within 24 units of the face centre; a pull blocked earlier is
        // rejected.
        if (VectorDistance(pullend, facecenter) > 24) continue;
        vec3_t dropend;
        VectorCopy(pullend, dropend);
        dropend[2] -= AAS_FallDamageDistance();
        aas_trace_s drop = AAS_TraceClientBBox(pullend, dropend, PRESENCE_NORMAL, -1);
        // A full fraction means no floor was met within the fall damage distance.
        if (drop.fraction >= 1) continue;
        // The reachability ends in the area landed in, which need not be area2num; area2 only
        // supplies the face.
        const int areanum = AAS_PointAreaNum(drop.endpos);
        if (!areanum || areanum == area1num) continue;
        if (AAS_AreaLava(areanum) || AAS_AreaSlime(areanum)) continue;
        if (AAS_ReachabilityExists(area1num, areanum) || !AAS_AreaGrounded(areanum)) continue;
        int areas[20];
        const int numareas = AAS_TraceAreas(areastart, hookpoint, areas, nullptr, 20);
        // A full list may have been cut short, so an unseen portal can't be ruled out and the pull
        // is rejected.
        if (numareas >= 20) continue;
        bool portal = false;
        for (int k = 0; k < numareas; k++) {
            if (AAS_AreaClusterPortal(areas[k])) portal = true;
        }
        if (portal) continue;
        aas_lreachability_s *lreach =
            AAS_NewReachability(area1num, areanum, TRAVEL_GRAPPLEHOOK, facenum, 0, areastart, hookpoint);
        if (!lreach) return 0;
        // A quarter of the hook distance is added to the start cost: 800 units add 200. The loop
        // then goes on, so one call can add pulls to several landing areas.
        lreach->traveltime = AAS_TravelTime(aassettings.rs_startgrapple + VectorDistance(hookpoint, areastart) * 0.25);
    }
    return 0;
}

int AAS_Reachability_WeaponJump(int area1num, int area2num) {
    if (!StandOn(area1num)) return 0;
    const int flags2 = aasworld.areasettings[area2num].areaflags;
    if (!(flags2 & AREA_GROUNDED) || !(flags2 & AREA_WEAPONJUMP)) return 0;
    const aas_area_s &area1 = aasworld.areas[area1num], &area2 = aasworld.areas[area2num];
    if (area2.maxs[2] < area1.mins[2]) return 0;
    vec3_t areastart;
    if (!AreaStartPoint(area1num, areastart)) return 0;
    for (int i = 0; i < area2.numfaces; i++) {
        const int facenum = std::abs(aasworld.faceindex[area2.firstface + i]);
        if (!(aasworld.faces[facenum].faceflags & FACE_GROUND)) continue;
        vec3_t facecenter;
        AAS_FaceCenter(facenum, facecenter);
        // Lower targets are left out; this test only covers climbs of 64 units or more.
        if (facecenter[2] < areastart[2] + 64) continue;
        const float zvel = AAS_RocketJumpZVelocity(areastart);
        float speed;
        if (!AAS_HorizontalVelocityForJump(zvel, areastart, facecenter, &speed) || speed >= 300) continue;
        vec3_t cmdmove, velocity = {0, 0, zvel};
        VectorSubtract(facecenter, areastart, cmdmove);
        cmdmove[2] = 0;
        VectorScale(cmdmove, speed, cmdmove);
        aas_clientmove_s move;
        // Simulates at most 30 frames of 0.1 seconds, so 3 seconds of flight, starting with upward
        // velocity only; the sideways motion comes from cmdmove.
        AAS_PredictClientMovement(&move, -1, areastart, PRESENCE_NORMAL, 1, velocity, cmdmove, 30, 30, 0.1f,
                                  MOVESTOP_HITGROUND | MOVESTOP_ENTERWATER | MOVESTOP_ENTERSLIME |
                                      MOVESTOP_ENTERLAVA | MOVESTOP_HITGROUNDDAMAGE | MOVESTOP_TOUCHJUMPPAD |
                                      MOVESTOP_HITGROUNDAREA,
                                  area2num, 0);
        // Using up all the frames counts as a failure, as the jump did not end in time.
        if (move.frames >= 30) continue;
        if (move.stopevent & (MOVESTOP_ENTERSLIME | MOVESTOP_ENTERLAVA | MOVESTOP_HITGROUNDDAMAGE)) continue;
        // Landing on other ground or entering water also stops the simulation, but only ground in
        // area2num or a jump pad counts as success.
        if (!(move.stopevent & (MOVESTOP_HITGROUNDAREA | MOVESTOP_TOUCHJUMPPAD))) continue;
        aas_lreachability_s *lreach =
            AAS_NewReachability(area1num, area2num, TRAVEL_ROCKETJUMP, 0, 0, areastart, facecenter);
        if (!lreach) return 0;
        lreach->traveltime = AAS_TravelTime(aassettings.rs_rocketjump);
        // The first face that works ends the search, so a call adds at most one rocket jump.
        return 1;
    }
    return 0;
}
