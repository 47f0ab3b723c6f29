// Alternative route goals: areas in the middle range between a start and a
// goal (not much farther from the start than the goal is, and nearer to the
// goal than the start is), grouped into patches connected through area
// faces, one representative area per patch.
#include "botlib/aas/aas_route.h"
#include "botlib/base/lib_local.h"

struct midrangearea_s {
    int valid;
    uint16_t starttime;
    uint16_t goaltime;
};

static midrangearea_s *midrangeareas;
static int *clusterareas;  // the patch being collected
static int numclusterareas;
// The patch flood's stack: an area and the next of its faces to follow.
struct floodframe_s {
    int areanum;
    int face;
};
static floodframe_s *floodstack;
static int numaltroutingareas;  // the areas the working storage was made for

void AAS_ShutdownAlternativeRouting(void) {
    if (midrangeareas) FreeMemory(midrangeareas);
    midrangeareas = nullptr;
    if (clusterareas) FreeMemory(clusterareas);
    clusterareas = nullptr;
    if (floodstack) FreeMemory(floodstack);
    floodstack = nullptr;
    numclusterareas = 0;
    numaltroutingareas = 0;
}

void AAS_InitAlternativeRouting(void) {
    AAS_ShutdownAlternativeRouting();
    if (aasworld.areas.count <= 0) return;
    midrangeareas = (midrangearea_s *)GetClearedMemory((size_t)aasworld.areas.count * sizeof(midrangearea_s));
    clusterareas = (int *)GetClearedMemory((size_t)aasworld.areas.count * sizeof(int));
    floodstack = (floodframe_s *)GetClearedMemory((size_t)aasworld.areas.count * sizeof(floodframe_s));
    if (!midrangeareas || !clusterareas || !floodstack) {
        AAS_ShutdownAlternativeRouting();
        return;
    }
    numaltroutingareas = aasworld.areas.count;
}

// Adds the area and every mid-range area joined to it through faces to the
// patch, clearing their valid flags, depth first in face order as a
// recursion would, on an explicit stack: a patch can hold every area.
void AAS_AltRoutingFloodCluster_r(int areanum) {
    int depth = 0;
    midrangeareas[areanum].valid = kfalse;
    clusterareas[numclusterareas++] = areanum;
    floodstack[depth++] = {areanum, 0};
    while (depth > 0) {
        floodframe_s &frame = floodstack[depth - 1];
        const aas_area_s &area = aasworld.areas[frame.areanum];
        if (frame.face >= area.numfaces) {
            depth--;
            continue;
        }
        const int32_t index = aasworld.faceindex[area.firstface + frame.face++];
        const aas_face_s &face = aasworld.faces[index < 0 ? -index : index];
        const int other = face.frontarea == frame.areanum ? face.backarea : face.frontarea;
        if (other <= 0 || other >= numaltroutingareas || !midrangeareas[other].valid) continue;
        midrangeareas[other].valid = kfalse;
        clusterareas[numclusterareas++] = other;
        floodstack[depth++] = {other, 0};
    }
}

static int Candidate(int areanum, int type) {
    const int contents = aasworld.areasettings[areanum].contents;
    if (type & ALTROUTEGOAL_ALL) return 1;
    if ((type & ALTROUTEGOAL_CLUSTERPORTALS) && (contents & AREACONTENTS_CLUSTERPORTAL)) return 1;
    if ((type & ALTROUTEGOAL_VIEWPORTALS) && (contents & AREACONTENTS_VIEWPORTAL)) return 1;
    return 0;
}

// The patch area whose centre is nearest the patch's mean centre (the first
// of equally near ones).
static int PatchRepresentative(void) {
    vec3_t mid = {0, 0, 0};
    for (int i = 0; i < numclusterareas; i++) VectorAdd(mid, aasworld.areas[clusterareas[i]].center, mid);
    VectorScale(mid, 1.0f / numclusterareas, mid);
    float bestdist = 999999;
    int best = clusterareas[0];
    for (int i = 0; i < numclusterareas; i++) {
        vec3_t dir;
        VectorSubtract(aasworld.areas[clusterareas[i]].center, mid, dir);
        const float dist = VectorLength(dir);
        if (dist < bestdist) {
            bestdist = dist;
            best = clusterareas[i];
        }
    }
    return best;
}

int AAS_AlternativeRouteGoals(float *start, int startareanum, float *goal, int goalareanum, int travelflags,
                              aas_altroutegoal_s *altroutegoals, int maxaltroutegoals, int type) {
    (void)goal;
    if (!startareanum || !goalareanum) return 0;
    if (maxaltroutegoals < 1 || !altroutegoals) return 0;
    if (!midrangeareas || numaltroutingareas != aasworld.areas.count) return 0;
    const int direct = AAS_AreaTravelTimeToGoalArea(startareanum, start, goalareanum, travelflags);
    memset(midrangeareas, 0, (size_t)numaltroutingareas * sizeof(midrangearea_s));
    if (aasworld.areas.count < 2) return 0;
    int nummidrangeareas = 0;
    for (int i = 1; i < aasworld.areas.count; i++) {
        if (!Candidate(i, type)) continue;
        if (!AAS_AreaReachability(i)) continue;
        const int starttime = AAS_AreaTravelTimeToGoalArea(startareanum, start, i, travelflags);
        if (!starttime || (float)starttime > 1.1f * (float)direct) continue;
        const int goaltime = AAS_AreaTravelTimeToGoalArea(i, nullptr, goalareanum, travelflags);
        if (!goaltime || (float)goaltime > 0.8f * (float)direct) continue;
        midrangeareas[i].valid = ktrue;
        midrangeareas[i].starttime = (uint16_t)starttime;
        midrangeareas[i].goaltime = (uint16_t)goaltime;
        Log_Write("%d midrange area %d", nummidrangeareas, i);
        nummidrangeareas++;
    }
    int numaltroutegoals = 0;
    for (int i = 1; i < aasworld.areas.count && numaltroutegoals < maxaltroutegoals; i++) {
        if (!midrangeareas[i].valid) continue;
        numclusterareas = 0;
        AAS_AltRoutingFloodCluster_r(i);
        const int best = PatchRepresentative();
        aas_altroutegoal_s &altgoal = altroutegoals[numaltroutegoals++];
        VectorCopy(aasworld.areas[best].center, altgoal.origin);
        altgoal.areanum = best;
        altgoal.starttraveltime = midrangeareas[best].starttime;
        altgoal.goaltraveltime = midrangeareas[best].goaltime;
        altgoal.extratraveltime =
            (uint16_t)(midrangeareas[best].starttime + midrangeareas[best].goaltime - direct);
    }
    return numaltroutegoals;
}
