// Reachabilities from map entities: teleporters, jump pads, elevators and
// bobbing platforms.
#include "botlib/aas_reach_entity.h"

#include "botlib/lib_local.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#define MAX_EPAIRKEY 128

// ---- shared entity readers -----------------------------------------------------------

// The first entity whose "targetname" is the name, 0 when none.
static int FindTargetEntity(const char *name) {
    for (int ent = AAS_NextBSPEntity(0); ent; ent = AAS_NextBSPEntity(ent)) {
        char targetname[MAX_EPAIRKEY];
        if (!AAS_ValueForBSPEpairKey(ent, (char *)"targetname", targetname, sizeof(targetname))) continue;
        if (!strcmp(targetname, name)) return ent;
    }
    return 0;
}

// The inline model number of a "*N" value: the number from the second
// character on (0 for an empty value).
static int ModelNumber(const char *model) { return model[0] ? atoi(model + 1) : 0; }

// The absolute box of the model an entity's "model" key names.
static void EntityModelBox(int ent, char *model, int size, vec3_t absmins, vec3_t absmaxs, vec3_t origin) {
    AAS_ValueForBSPEpairKey(ent, (char *)"model", model, size);
    vec3_t angles = {0, 0, 0}, mins, maxs;
    VectorClear(origin);
    AAS_BSPModelMinsMaxsOrigin(ModelNumber(model), angles, mins, maxs, origin);
    VectorAdd(origin, mins, absmins);
    VectorAdd(origin, maxs, absmaxs);
}

int AAS_TravelFlagsForTeam(int ent) {
    int notteam = 0;
    if (!AAS_IntForBSPEpairKey(ent, (char *)"bot_notteam", &notteam)) return 0;
    if (notteam == 1) return TRAVELTYPE_NOTTEAM1;
    if (notteam == 2) return TRAVELTYPE_NOTTEAM2;
    return 0;
}

// ---- jump pads -------------------------------------------------------------------------

int AAS_GetJumpPadInfo(int ent, vec3_t areastart, vec3_t absmins, vec3_t absmaxs, vec3_t velocity) {
    const float gravity = aassettings.phys_gravity;
    char model[MAX_EPAIRKEY];
    vec3_t origin, center;
    EntityModelBox(ent, model, sizeof(model), absmins, absmaxs, origin);
    VectorAdd(absmins, absmaxs, center);
    VectorScale(center, 0.5f, center);
    vec3_t top;
    VectorCopy(center, top);
    top[2] += 64;
    const aas_trace_s trace = AAS_TraceClientBBox(top, center, PRESENCE_CROUCH, -1);
    if (trace.startsolid) {
        botimport.Print(BOTPRINT_MESSAGE, "trigger_push start solid\n");
        VectorCopy(center, areastart);
    } else {
        VectorCopy(trace.endpos, areastart);
    }
    areastart[2] += 0.125f;
    char target[MAX_EPAIRKEY];
    AAS_ValueForBSPEpairKey(ent, (char *)"target", target, sizeof(target));
    const int targetent = FindTargetEntity(target);
    if (!targetent) {
        botimport.Print(BOTPRINT_MESSAGE, "trigger_push without target entity %s\n", target);
        return 0;
    }
    vec3_t apex;
    AAS_VectorForBSPEpairKey(targetent, (char *)"origin", apex);
    const float height = apex[2] - center[2];
    // A target at or below the centre would make the rise time the root of a
    // negative number: such a pad has no time either.
    const float time = height > 0 ? (float)std::sqrt(height / (0.5 * gravity)) : 0;
    if (time == 0 || !std::isfinite(time)) {
        botimport.Print(BOTPRINT_MESSAGE, "trigger_push without time\n");
        return 0;
    }
    vec3_t dir;
    VectorSubtract(apex, center, dir);
    const float dist = VectorNormalize(dir);
    VectorScale(dir, dist / time * 1.1f, velocity);
    velocity[2] = gravity * time;
    return 1;
}
