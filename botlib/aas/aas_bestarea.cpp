// Best reachable areas: the area and goal point routing aims at for a point
// with a box around it.
#include "botlib/aas/aas_bestarea.h"

#include "botlib/aas/aas_reach_entity.h"
#include "botlib/base/lib_local.h"


// Makes two passes, so a grounded or swimmable area far down the list beats an airborne one near
// its head. Without such an area the first nonzero link area is taken, and an empty list gives 0.
int AAS_BestReachableLinkArea(aas_link_s *areas) {
    for (aas_link_s *link = areas; link; link = link->next_area) {
        if (AAS_AreaGrounded(link->areanum) || AAS_AreaSwim(link->areanum)) return link->areanum;
    }
    for (aas_link_s *link = areas; link; link = link->next_area) {
        if (link->areanum) return link->areanum;
        AAS_AreaReachability(link->areanum);  // only its range message
    }
    return 0;
}

// The first point of the search around the origin that lies in an area:
// sideways first (out to 16 units), then the same again 4 units higher.
static int SearchFreePoint(const vec3_t origin, vec3_t start) {
    VectorCopy(origin, start);
    int areanum = AAS_PointAreaNum(start);
    // The test of areanum in all four loop conditions ends them together on a hit, leaving start
    // at the point that hit. With j = 4 and k = -1 the probe lies 16 units to the negative side.
    for (int i = 0; i < 5 && !areanum; i++) {
        for (int j = 0; j < 5 && !areanum; j++) {
            for (int k = -1; k <= 1 && !areanum; k++) {
                for (int l = -1; l <= 1 && !areanum; l++) {
                    start[0] = origin[0] + k * j * 4;
                    start[1] = origin[1] + l * j * 4;
                    start[2] = origin[2] + i * 4;
                    areanum = AAS_PointAreaNum(start);
                }
            }
        }
    }
    return areanum;
}

int AAS_BestReachableArea(vec3_t origin, vec3_t mins, vec3_t maxs, vec3_t goalorigin) {
    if (!aasworld.loaded) {
        BotImport().Print(BOTPRINT_ERROR, "AAS_BestReachableArea: aas not loaded\n");
        return 0;
    }
    vec3_t point, start;
    VectorCopy(origin, point);  // the goal may be written over the origin
    int areanum = SearchFreePoint(point, start);
    if (areanum) {
        vec3_t up, down;
        VectorCopy(start, up);
        up[2] += 0.25f;
        VectorCopy(start, down);
        down[2] -= 50;
        // The drop starts a quarter unit above the found point and ends 50 below it, so a higher
        // point is not brought down to the floor.
        const aas_trace_s trace = AAS_TraceClientBBox(up, down, PRESENCE_CROUCH, -1);
        if (trace.startsolid) {
            VectorCopy(up, goalorigin);
            return areanum;
        }
        VectorCopy(trace.endpos, goalorigin);
        // The dropped point may lie in another area than the one the search found, so the area is
        // looked up again. In no area, the box search below decides.
        areanum = AAS_PointAreaNum(goalorigin);
        if (areanum) return areanum;
    }
    // Undoes the trace end written above. The copy in point is used because origin may be the same
    // memory as goalorigin.
    VectorCopy(point, goalorigin);
    vec3_t absmins, absmaxs;
    VectorAdd(point, mins, absmins);
    VectorAdd(point, maxs, absmaxs);
    aas_link_s *areas = AAS_LinkEntityClientBBox(absmins, absmaxs, -1, PRESENCE_CROUCH);
    areanum = AAS_BestReachableLinkArea(areas);
    AAS_UnlinkFromAreas(areas);
    return areanum;
}

// Takes the first entity whose simulated launch meets the box and returns its largest jump pad
// area.
int AAS_BestReachableFromJumpPadArea(vec3_t origin, vec3_t mins, vec3_t maxs) {
    const int visualize = (int)LibVarValue("bot_visualizejumppads", "0");
    vec3_t absmins, absmaxs;
    VectorAdd(origin, mins, absmins);
    VectorAdd(origin, maxs, absmaxs);
    for (int ent = AAS_NextBSPEntity(0); ent; ent = AAS_NextBSPEntity(ent)) {
        vec3_t launch, padmins, padmaxs, velocity;
        aas_link_s *areas = AAS_JumpPadAreas(ent, launch, padmins, padmaxs, velocity);
        if (!areas) continue;
        aas_clientmove_s move;
        vec3_t cmdmove = {0, 0, 0};
        AAS_ClientMovementHitBBox(&move, -1, launch, PRESENCE_NORMAL, 0, velocity, cmdmove, 0, 30, 0.1f, absmins,
                                  absmaxs, visualize);
        // A move that used up all 30 frames counts as a miss. The links are released here as well
        // as after a hit.
        if (move.frames >= 30) {
            AAS_UnlinkFromAreas(areas);
            continue;
        }
        int bestarea = 0;
        float bestvolume = 0;
        for (aas_link_s *link = areas; link; link = link->next_area) {
            if (!AAS_AreaJumpPad(link->areanum)) continue;
            const float volume = AAS_AreaVolume(link->areanum);
            // With >= a pad area of zero volume can still be chosen, and of equal volumes the
            // later link wins.
            if (volume >= bestvolume) {
                bestvolume = volume;
                bestarea = link->areanum;
            }
        }
        AAS_UnlinkFromAreas(areas);
        return bestarea;
    }
    return 0;
}

int AAS_BestReachableEntityArea(int entnum) {
    if (entnum < 0 || entnum >= aasworld.entities.count || !aasworld.entities.data) return 0;
    return AAS_BestReachableLinkArea(aasworld.entities[entnum].areas);
}
