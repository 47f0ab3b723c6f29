// Reachabilities from map entities: teleporters, jump pads, elevators and
// bobbing platforms.
#include "botlib/aas/aas_reach_entity.h"

#include "botlib/aas/aas_reach_local.h"
#include "botlib/base/lib_local.h"

#include <cstdint>

#include <cmath>
#include <cstdlib>
#include <cstring>

// Adds the travel links that map entities create to the area graph. Each of the four passes walks
// the BSP entity list, reads an entity's keys and model box, finds the areas where the trip begins
// and ends, and stores a record through AAS_NewReachability. The jump pad and teleporter passes
// find their starting areas by linking the trigger's box into the areas, and that link list must
// be given back with AAS_UnlinkFromAreas on every way out. The elevator and bobbing passes probe
// points around the platform instead. The passes share aasworld and aassettings, and the jump pad
// and elevator ones skip pairs that already have a record, so their result depends on what was
// added before.
#define MAX_EPAIRKEY 128

// ---- shared entity readers -----------------------------------------------------------

// The first entity whose "targetname" is the name, 0 when none.
static int FindTargetEntity(const char *name) {
    // Entity number 0 both starts the walk and ends it, which is why 0 can also mean that nothing
    // was found.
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
    // The model string stays in the caller's buffer because the teleporter code prints it after
    // the box is known.
    AAS_ValueForBSPEpairKey(ent, (char *)"model", model, size);
    vec3_t angles = {0, 0, 0}, mins, maxs;
    VectorClear(origin);
    AAS_BSPModelMinsMaxsOrigin(ModelNumber(model), angles, mins, maxs, origin);
    // The model's mins and maxs are relative to its origin, so the origin is added to get world
    // coordinates.
    VectorAdd(origin, mins, absmins);
    VectorAdd(origin, maxs, absmaxs);
}

// Callers OR the result into the travel type, so 0 means no team restriction. A "bot_notteam"
// value other than 1 or 2 also gives 0.
int AAS_TravelFlagsForTeam(int ent) {
    int notteam = 0;
    if (!AAS_IntForBSPEpairKey(ent, (char *)"bot_notteam", &notteam)) return 0;
    if (notteam == 1) return TRAVELTYPE_NOTTEAM1;
    if (notteam == 2) return TRAVELTYPE_NOTTEAM2;
    return 0;
}

// ---- jump pads -------------------------------------------------------------------------

int AAS_GetJumpPadInfo(int ent, vec3_t areastart, vec3_t absmins, vec3_t absmaxs, vec3_t velocity) {
    // Works out the launch from the pad's centre and the target's origin, which is taken as the
    // top of the flight. Rising a height h under gravity g takes t = sqrt(h / (g / 2)) and needs
    // an upward speed of g * t. With gravity 800, a target 100 higher and 200 to the side, t is
    // 0.5, the upward speed 400 and the sideways speed 200 / 0.5 * 1.1 = 440. Returns 0 when there
    // is no target or no usable time, and velocity is then left unset.
    const float gravity = aassettings.phys_gravity;
    char model[MAX_EPAIRKEY];
    vec3_t origin, center;
    EntityModelBox(ent, model, sizeof(model), absmins, absmaxs, origin);
    VectorAdd(absmins, absmaxs, center);
    VectorScale(center, 0.5f, center);
    vec3_t top;
    VectorCopy(center, top);
    // The launch point is found by dropping a crouched box from 64 above the centre down to it, so
    // it rests on whatever lies between. If the box starts in solid, the centre itself is used.
    top[2] += 64;
    const aas_trace_s trace = AAS_TraceClientBBox(top, center, PRESENCE_CROUCH, -1);
    if (trace.startsolid) {
        BotImport().Print(BOTPRINT_MESSAGE, "trigger_push start solid\n");
        VectorCopy(center, areastart);
    } else {
        VectorCopy(trace.endpos, areastart);
    }
    areastart[2] += 0.125f;
    char target[MAX_EPAIRKEY];
    AAS_ValueForBSPEpairKey(ent, (char *)"target", target, sizeof(target));
    const int targetent = FindTargetEntity(target);
    if (!targetent) {
        BotImport().Print(BOTPRINT_MESSAGE, "trigger_push without target entity %s\n", target);
        return 0;
    }
    vec3_t apex;
    AAS_VectorForBSPEpairKey(targetent, (char *)"origin", apex);
    // The height is measured from the box centre, not from areastart, which the trace may have
    // placed higher.
    const float height = apex[2] - center[2];
    // A target at or below the centre would make the rise time the root of a
    // negative number: such a pad has no time either.
    const float time = height > 0 ? (float)std::sqrt(height / (0.5 * gravity)) : 0;
    // A zero time would be divided by below. A gravity of 0 makes the time infinite, which the
    // finite test catches.
    if (time == 0 || !std::isfinite(time)) {
        BotImport().Print(BOTPRINT_MESSAGE, "trigger_push without time\n");
        return 0;
    }
    vec3_t dir;
    VectorSubtract(apex, center, dir);
    const float dist = VectorNormalize(dir);
    // dir was normalized and dist is its old length, so this is the full offset divided by the
    // time, with a tenth added. Only x and y survive, as the next line replaces z with the speed
    // that just reaches the target's height.
    VectorScale(dir, dist / time * 1.1f, velocity);
    velocity[2] = gravity * time;
    return 1;
}

// ---- helpers of the passes ---------------------------------------------------------

static bool ClassnameIs(int ent, const char *name) {
    char classname[MAX_EPAIRKEY];
    // An entity without a classname matches no name.
    if (!AAS_ValueForBSPEpairKey(ent, (char *)"classname", classname, sizeof(classname))) return false;
    return strcmp(classname, name) == 0;
}

// Area 0 stands for no area, so valid numbers start at 1.
static bool ValidArea(int areanum) { return areanum > 0 && areanum < aasworld.areas.count; }

// A map-made value as an int: clamped to the range, 0 for NaN.
static int IntOf(double v) {
    // NaN is the one value that differs from itself. It has to be caught first, since it would
    // pass both range tests and reach the cast.
    if (!(v == v)) return 0;
    // Casting a double outside the int range is undefined, hence the clamps: 3e9 becomes
    // 2147483647. Values inside the range are cut towards zero, so -2.7 becomes -2.
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return (int)-2147483647 - 1;
    return (int)v;
}

// With padsOnly, links to areas that are not jump pad areas are ignored, so an ordinary area that
// the trigger's box merely touches does not count as the pad. An empty list gives false.
static bool LinkedAreaIs(aas_link_s *areas, int areanum, bool padsOnly) {
    for (aas_link_s *link = areas; link; link = link->next_area) {
        if (padsOnly && !AAS_AreaJumpPad(link->areanum)) continue;
        if (link->areanum == areanum) return true;
    }
    return false;
}

// ---- jump pads -------------------------------------------------------------------------

// Records from every pad area of the links to areanum that has none there yet;
// false when the heap is exhausted.
static bool AddPadReachabilities(aas_link_s *areas, int areanum, int checkarea, int teamflags, float facez,
                                 double horizontal, const vec3_t start, const vec3_t end, float traveltime) {
    if (!ValidArea(areanum)) return true;  // nothing leads into solid space
    for (aas_link_s *link = areas; link; link = link->next_area) {
        if (!AAS_AreaJumpPad(link->areanum) || !ValidArea(link->areanum)) continue;
        // The duplicate test looks at checkarea, while the record leads to areanum. Free flight
        // passes the same area for both; air control passes the area it aims at and the area where
        // the flight ended.
        if (AAS_ReachabilityExists(link->areanum, checkarea)) continue;
        // A jump pad has no face or edge to name, so those two fields carry the launch speeds
        // instead: the vertical one in the face field and the horizontal one in the edge field,
        // both cut to whole numbers.
        aas_lreachability_s *lreach = AAS_NewReachability(link->areanum, areanum, TRAVEL_JUMPPAD | teamflags,
                                                          IntOf(facez), IntOf(horizontal), start, end);
        if (!lreach) return false;
        lreach->traveltime = AAS_TravelTime(traveltime);
    }
    return true;
}

// Returns the areas touched by the pad's box, with at least one jump pad area among them. The
// caller owns the list and must pass it to AAS_UnlinkFromAreas. On nullptr there is nothing to
// release, and the output vectors may be only partly filled.
aas_link_s *AAS_JumpPadAreas(int ent, vec3_t areastart, vec3_t absmins, vec3_t absmaxs, vec3_t velocity) {
    if (!ClassnameIs(ent, "trigger_push")) return nullptr;
    if (!AAS_GetJumpPadInfo(ent, areastart, absmins, absmaxs, velocity)) return nullptr;
    aas_link_s *areas = AAS_LinkEntityClientBBox(absmins, absmaxs, -1, PRESENCE_CROUCH);
    for (aas_link_s *link = areas; link; link = link->next_area) {
        if (AAS_AreaJumpPad(link->areanum)) return areas;
    }
    BotImport().Print(BOTPRINT_MESSAGE, "trigger_push not in any jump pad area\n");
    // The caller only sees nullptr from here, so the links have to be released now.
    AAS_UnlinkFromAreas(areas);
    return nullptr;
}

// Two ways off a pad are tried: the flight its push gives by itself, then, for pads with little
// sideways push, steering in the air towards higher ground. The second step looks at the records
// of the first and leaves out areas already reached.
void AAS_Reachability_JumpPad(void) {
    const int visualize = (int)LibVarValue("bot_visualizejumppads", "0");
    for (int ent = AAS_NextBSPEntity(0); ent; ent = AAS_NextBSPEntity(ent)) {
        vec3_t areastart, absmins, absmaxs, velocity;
        aas_link_s *areas = AAS_JumpPadAreas(ent, areastart, absmins, absmaxs, velocity);
        if (!areas) continue;
        BotImport().Print(BOTPRINT_MESSAGE, "found a trigger_push with velocity %f %f %f\n", velocity[0], velocity[1],
                          velocity[2]);
        const int teamflags = AAS_TravelFlagsForTeam(ent);
        // Free flight, continued over pads it lands on.
        if (velocity[0] || velocity[1]) {
            vec3_t cmdmove = {0, 0, 0};
            aas_clientmove_s move;
            int i;
            for (i = 0; i < 20; i++) {
                // No movement command is given, so the push alone carries the player, for up to 30
                // frames of 0.1 seconds, or 3 seconds.
                AAS_PredictClientMovement(&move, -1, areastart, PRESENCE_NORMAL, 0, velocity, cmdmove, 0, 30, 0.1f,
                                          MOVESTOP_HITGROUND | MOVESTOP_ENTERWATER | MOVESTOP_ENTERSLIME |
                                              MOVESTOP_ENTERLAVA | MOVESTOP_HITGROUNDDAMAGE |
                                              MOVESTOP_TOUCHJUMPPAD | MOVESTOP_TOUCHTELEPORTER,
                                          0, visualize);
                // Only an end in one of this trigger's own pad areas continues the flight. Any
                // other end leaves the loop with move describing the landing.
                if (!LinkedAreaIs(areas, move.endarea, true)) break;
                if (i == 19) break;  // the start of the last prediction stays
                // These values outlast the loop: the record and the air control step below both
                // work from the start and velocity of the last leg.
                VectorCopy(move.endpos, areastart);
                VectorCopy(move.velocity, velocity);
            }
            // An end area of 0 means the flight ended in no area. The own-pad test is needed again
            // because the loop can also stop at its last round with the player still on the pad.
            if (i < 20 && move.endarea && !LinkedAreaIs(areas, move.endarea, true)) {
                // Squaring in double keeps large map-made speeds from overflowing a float. IntOf
                // clamps the result later.
                const double horizontal = std::sqrt((double)velocity[0] * velocity[0] + (double)velocity[1] * velocity[1]);
                if (!AddPadReachabilities(areas, move.endarea, move.endarea, teamflags, velocity[2], horizontal,
                                          areastart, move.endpos, aassettings.rs_jumppad)) {
                    // A failed allocation ends the whole pass, but the links of the current pad
                    // must be released first.
                    AAS_UnlinkFromAreas(areas);
                    return;
                }
            }
        }
        // A push of more than 100 along x or y leaves too much sideways motion for the steering
        // step. Exactly 100 still goes on.
        if (std::fabs(velocity[0]) > 100 || std::fabs(velocity[1]) > 100) {
            AAS_UnlinkFromAreas(areas);
            continue;
        }
        // Air control towards ground faces not below the launch point.
        for (int area2num = 1; area2num < aasworld.areas.count; area2num++) {
            bool skip = false;
            // One linked area that already leads to area2num is enough to skip it for the whole
            // pad, and here links to ordinary areas count as well as pad areas.
            for (aas_link_s *link = areas; link && !skip; link = link->next_area) {
                if (AAS_ReachabilityExists(link->areanum, area2num)) skip = true;
            }
            if (skip || LinkedAreaIs(areas, area2num, true)) continue;
            const aas_area_s &area2 = aasworld.areas[area2num];
            for (int j = 0; j < area2.numfaces; j++) {
                // Face indices are signed, so the sign is dropped before the value is used as an
                // array index.
                const int facenum = std::abs(aasworld.faceindex[area2.firstface + j]);
                if (!(aasworld.faces[facenum].faceflags & FACE_GROUND)) continue;
                vec3_t facecenter;
                AAS_FaceCenter(facenum, facecenter);
                if (facecenter[2] < areastart[2]) continue;
                float speed;
                // Asks what sideways speed would bring a jump with this upward speed down on the
                // face's centre. Faces that cannot be reached, or that need a speed of 150 or
                // more, are passed over.
                if (!AAS_HorizontalVelocityForJump(velocity[2], areastart, facecenter, &speed)) continue;
                if (speed >= 150) continue;
                vec3_t cmdmove;
                VectorSubtract(facecenter, areastart, cmdmove);
                cmdmove[2] = 0;
                VectorScale(cmdmove, speed, cmdmove);
                aas_clientmove_s move;
                // Unlike the free flight, the command is held for all 30 frames, and the
                // prediction also stops on reaching the ground of area2num.
                AAS_PredictClientMovement(&move, -1, areastart, PRESENCE_NORMAL, 0, velocity, cmdmove, 30, 30, 0.1f,
                                          MOVESTOP_ENTERWATER | MOVESTOP_ENTERSLIME | MOVESTOP_ENTERLAVA |
                                              MOVESTOP_HITGROUNDDAMAGE | MOVESTOP_TOUCHJUMPPAD |
                                              MOVESTOP_TOUCHTELEPORTER | MOVESTOP_HITGROUNDAREA,
                                          area2num, 0);
                // All frames were used up without a stop, so the player landed nowhere useful in 3
                // seconds.
                if (move.frames >= 30) continue;
                if (move.stopevent & (MOVESTOP_ENTERSLIME | MOVESTOP_ENTERLAVA | MOVESTOP_HITGROUNDDAMAGE)) continue;
                // Water stops the prediction but is not an accepted end. Only the ground of the
                // wanted area, a teleporter or another jump pad is.
                if (!(move.stopevent & (MOVESTOP_HITGROUNDAREA | MOVESTOP_TOUCHTELEPORTER | MOVESTOP_TOUCHJUMPPAD)))
                    continue;
                // This test covers every area the trigger's box touches, pad or not, so steering
                // back down beside the pad gives no record.
                if (LinkedAreaIs(areas, move.endarea, false)) continue;
                const double horizontal = std::sqrt((double)cmdmove[0] * cmdmove[0] + (double)cmdmove[1] * cmdmove[1]);
                // The loop goes on with the area's other faces after a record. Passing area2num as
                // the area to check keeps them from adding a second one when the flight ended in
                // that same area.
                if (!AddPadReachabilities(areas, move.endarea, area2num, teamflags, velocity[2], horizontal, areastart,
                                          facecenter, aassettings.rs_aircontrolledjumppad)) {
                    AAS_UnlinkFromAreas(areas);
                    return;
                }
            }
        }
        AAS_UnlinkFromAreas(areas);
    }
}

// ---- teleporters -------------------------------------------------------------------------

// The destination name of a teleporter trigger, with its model box; false
// (after its message) when the entity is none or is not usable.
static bool TeleporterTrigger(int ent, char *destname, int size, vec3_t absmins, vec3_t absmaxs) {
    char model[MAX_EPAIRKEY], target[MAX_EPAIRKEY];
    vec3_t origin;
    // There are two forms of teleporter. A trigger_multiple with target "t1" leads to the
    // target_teleporter whose targetname is "t1", and that entity's own target is the destination
    // name. A trigger_teleport names the destination directly.
    if (ClassnameIs(ent, "trigger_multiple")) {
        // The box is read before the target is checked because the error message prints the origin
        // found here.
        EntityModelBox(ent, model, sizeof(model), absmins, absmaxs, origin);
        BotImport().Print(BOTPRINT_MESSAGE, "trigger_multiple model = \"%s\"\n", model);
        if (!AAS_ValueForBSPEpairKey(ent, (char *)"target", target, sizeof(target))) {
            BotImport().Print(BOTPRINT_ERROR, "trigger_multiple at %1.0f %1.0f %1.0f without target\n", origin[0],
                              origin[1], origin[2]);
            return false;
        }
        for (int ent2 = AAS_NextBSPEntity(0); ent2; ent2 = AAS_NextBSPEntity(ent2)) {
            if (!ClassnameIs(ent2, "target_teleporter")) continue;
            char targetname[MAX_EPAIRKEY];
            if (!AAS_ValueForBSPEpairKey(ent2, (char *)"targetname", targetname, sizeof(targetname))) continue;
            if (strcmp(targetname, target) != 0) continue;
            // The first target_teleporter with the right name decides. If it has no target, the
            // search does not go on to another one.
            if (!AAS_ValueForBSPEpairKey(ent2, (char *)"target", destname, size)) {
                BotImport().Print(BOTPRINT_ERROR, "target_teleporter without target\n");
                return false;
            }
            return true;
        }
        // No message here: a trigger_multiple may fire something other than a teleporter, which is
        // no error.
        return false;
    }
    if (ClassnameIs(ent, "trigger_teleport")) {
        EntityModelBox(ent, model, sizeof(model), absmins, absmaxs, origin);
        BotImport().Print(BOTPRINT_MESSAGE, "trigger_teleport model = \"%s\"\n", model);
        if (!AAS_ValueForBSPEpairKey(ent, (char *)"target", destname, size)) {
            BotImport().Print(BOTPRINT_ERROR, "trigger_teleport at %1.0f %1.0f %1.0f without target\n", origin[0],
                              origin[1], origin[2]);
            return false;
        }
        return true;
    }
    return false;
}

// For each teleporter the arrival point is settled first and the trigger's box is linked
// afterwards, so the early exits above the linking have no links to release.
void AAS_Reachability_Teleport(void) {
    for (int ent = AAS_NextBSPEntity(0); ent; ent = AAS_NextBSPEntity(ent)) {
        char destname[MAX_EPAIRKEY];
        vec3_t absmins, absmaxs;
        if (!TeleporterTrigger(ent, destname, sizeof(destname), absmins, absmaxs)) continue;
        // The destination is matched by targetname alone; its classname is not looked at.
        const int dest = FindTargetEntity(destname);
        if (!dest) {
            BotImport().Print(BOTPRINT_ERROR, "teleporter without misc_teleporter_dest (%s)\n", destname);
            continue;
        }
        vec3_t destorigin;
        if (!AAS_VectorForBSPEpairKey(dest, (char *)"origin", destorigin)) {
            BotImport().Print(BOTPRINT_ERROR, "teleporter destination (%s) without origin\n", destname);
            continue;
        }
        int destarea = AAS_PointAreaNum(destorigin);
        vec3_t destpoint;
        VectorCopy(destorigin, destpoint);
        // A destination that itself lies in a teleporter or jump pad area keeps its own origin as
        // the arrival point, with no flight predicted from there.
        if (!(aasworld.areasettings[destarea].contents & (AREACONTENTS_TELEPORTER | AREACONTENTS_JUMPPAD))) {
            // The arrival: dropped from the destination with the exit push.
            vec3_t below;
            VectorCopy(destorigin, below);
            below[2] -= 64;
            // The trace only tells whether a crouched player fits at the destination. Where it
            // ends is not used, as the prediction below finds the landing.
            const aas_trace_s trace = AAS_TraceClientBBox(destorigin, below, PRESENCE_CROUCH, -1);
            if (trace.startsolid) {
                BotImport().Print(BOTPRINT_ERROR, "teleporter destination (%s) in solid\n", destname);
                continue;
            }
            float angle = 0;
            AAS_FloatForBSPEpairKey(dest, (char *)"angle", &angle);
            vec3_t velocity = {0, 0, 0};
            // Angle 90 gives a velocity of about (0, 400, 0). With angle 0 or no "angle" key the
            // velocity stays zero and the player drops straight down.
            if (angle) {
                vec3_t angles = {0, angle, 0};
                AngleVectors(angles, velocity, nullptr, nullptr);
                VectorScale(velocity, 400, velocity);
            }
            vec3_t cmdmove = {0, 0, 0};
            aas_clientmove_s move;
            AAS_PredictClientMovement(&move, -1, destorigin, PRESENCE_NORMAL, 0, velocity, cmdmove, 0, 30, 0.1f,
                                      MOVESTOP_HITGROUND | MOVESTOP_ENTERWATER | MOVESTOP_ENTERSLIME |
                                          MOVESTOP_ENTERLAVA | MOVESTOP_HITGROUNDDAMAGE | MOVESTOP_TOUCHJUMPPAD |
                                          MOVESTOP_TOUCHTELEPORTER,
                                      0, 0);
            destarea = AAS_PointAreaNum(move.endpos);
            // Landing in slime or lava only prints a warning. The record is still made.
            if (move.stopevent & (MOVESTOP_ENTERSLIME | MOVESTOP_ENTERLAVA)) {
                BotImport().Print(BOTPRINT_WARNING, "teleported into slime or lava at dest %s\n", destname);
            }
            VectorCopy(move.endpos, destpoint);
        }
        aas_link_s *areas = AAS_LinkEntityClientBBox(absmins, absmaxs, -1, PRESENCE_CROUCH);
        if (!areas) BotImport().Print(BOTPRINT_MESSAGE, "trigger_multiple not in any area\n");
        vec3_t mid;
        // The middle of the trigger's box is the start of every record made for this teleporter.
        VectorAdd(absmins, absmaxs, mid);
        VectorScale(mid, 0.5f, mid);
        const int teamflags = AAS_TravelFlagsForTeam(ent);
        // An arrival in no valid area makes no records, but the loop is left normally so that the
        // links are still released.
        for (aas_link_s *link = areas; link && ValidArea(destarea); link = link->next_area) {
            if (!AAS_AreaTeleporter(link->areanum)) continue;
            aas_lreachability_s *lreach =
                AAS_NewReachability(link->areanum, destarea, TRAVEL_TELEPORT | teamflags, 0, 0, mid, destpoint);
            // When no record can be allocated, break rather than return lets the unlink below run.
            if (!lreach) break;
            lreach->traveltime = AAS_TravelTime(aassettings.rs_teleport);
        }
        AAS_UnlinkFromAreas(areas);
    }
}

// ---- elevators -------------------------------------------------------------------------

// The eight points around a box's sides at mid height: the middles of the
// four sides, then the four corners.
static void SideOffsets(const vec3_t mins, const vec3_t mids, const vec3_t maxs, float offsets[8][2]) {
    // For a box from (-64, -64) to (64, 64) this gives (-64, 0), (0, 64), (64, 0), (0, -64), then
    // (-64, 64), (64, 64), (64, -64), (-64, -64). The points are relative to the entity's origin.
    const float table[8][2] = {{mins[0], mids[1]}, {mids[0], maxs[1]}, {maxs[0], mids[1]}, {mids[0], mins[1]},
                               {mins[0], maxs[1]}, {maxs[0], maxs[1]}, {maxs[0], mins[1]}, {mins[0], mins[1]}};
    // The size must come from table: offsets is a pointer inside this function, so its sizeof
    // would be that of a pointer.
    memcpy(offsets, table, sizeof(table));
}

// Area 0 is turned away first, so the two area tests are never asked about it.
static bool GroundedOrLiquid(int areanum) {
    return areanum && (AAS_AreaGrounded(areanum) || AAS_AreaSwim(areanum));
}

// Reads the model number of a platform's "model"; false after its message.
static bool PlatformModel(int ent, const char *kind, int *modelnum) {
    char model[MAX_EPAIRKEY];
    if (!AAS_ValueForBSPEpairKey(ent, (char *)"model", model, sizeof(model))) {
        BotImport().Print(BOTPRINT_ERROR, "%s without model\n", kind);
        return false;
    }
    *modelnum = ModelNumber(model);
    // Numbers start at 1. A model given as a file path such as "models/x.md3" has no digits where
    // ModelNumber reads, becomes 0 and is refused here.
    if (*modelnum < 1) {
        BotImport().Print(BOTPRINT_ERROR, "%s with invalid model number\n", kind);
        return false;
    }
    return true;
}

// One "func_plat" while its reachabilities are made. The box grows as the
// exits are searched further out, from one side point to the next.
struct elevator_s {
    int modelnum;
    int teamflags;
    float height, speed;
    // The box and its middle are relative to origin. Growing the box by the same amount on both
    // sides leaves mids correct.
    vec3_t origin, mins, maxs, mids;
    vec3_t platbottom, plattop;  // the centre of the platform's top at its lowest and highest
    // Derived from the box, so SideOffsets must be called again after each change of mins or maxs.
    float sides[8][2];
};

// A point above the platform edge's side point found in a grounded or
// liquid area, searched upwards from z; the area, or 0.
static int ElevatorSideArea(const elevator_s &plat, const float *side, float z, vec3_t point) {
    // Tries 16 heights, from z to z + 60 in steps of 4, so that steps or a raised floor beside the
    // platform are still found.
    VectorSet(point, plat.origin[0] + side[0], plat.origin[1] + side[1], z);
    for (int k = 0; k < 16; k++) {
        const int areanum = AAS_PointAreaNum(point);
        if (GroundedOrLiquid(areanum)) return areanum;
        point[2] += 4;
    }
    return 0;
}

// Where a rider gets on: beside the platform at the bottom (sides 0 to 7),
// or on it (8); the area, or 0.
static int ElevatorBottomArea(const elevator_s &plat, int i, vec3_t bottompoint) {
    // The side points are those of the box as it is now, so boarding points tried after
    // ElevatorRides has grown it lie further out.
    if (i < 8) return ElevatorSideArea(plat, plat.sides[i], plat.platbottom[2] + 16, bottompoint);
    vec3_t above;
    VectorCopy(plat.plattop, above);
    above[2] += 24;
    // For the rider standing on the platform, the area is looked up above the top position, while
    // the point handed back is above the bottom position, where the ride begins.
    const int bottomarea = AAS_PointAreaNum(above);
    if (!bottomarea) return 0;
    VectorCopy(plat.platbottom, bottompoint);
    bottompoint[2] += 24;
    return bottomarea;
}

// Where a rider gets off at the top of one side: a grounded or liquid area
// free of the platform's top; 0 when there is none.
static int ElevatorTopArea(const elevator_s &plat, const float *side, vec3_t toppoint) {
    VectorSet(toppoint, plat.origin[0] + side[0], plat.origin[1] + side[1], plat.plattop[2] + 16);
    for (int k = 0; k < 16; k++) {
        const int areanum = AAS_PointAreaNum(toppoint);
        if (GroundedOrLiquid(areanum)) {
            // The way off has to be open: a crouched box must get from above the platform's centre
            // to the exit without touching anything. If it is blocked, the search continues 4
            // higher.
            vec3_t from, to;
            VectorCopy(plat.plattop, from);
            from[2] += 32;
            VectorCopy(toppoint, to);
            to[2] += 1;
            const aas_trace_s trace = AAS_TraceClientBBox(from, to, PRESENCE_CROUCH, -1);
            if (trace.fraction >= 1) return areanum;
        }
        toppoint[2] += 4;
    }
    return 0;
}

// The rides from one bottom area to the exits at the top, the box grown by 4
// up to three times until one side gives a record.
static void ElevatorRides(elevator_s &plat, int bottomarea, const vec3_t bottompoint) {
    // The growth is kept in plat after the call. ReadElevator already added 1, so the first call
    // tries 5, 9 and 13 beyond the model's sides, and if none gives a record the next call starts
    // at 17.
    for (int n = 0; n < 3; n++) {
        for (int a = 0; a < 3; a++) {
            plat.mins[a] -= 4;
            plat.maxs[a] += 4;
        }
        SideOffsets(plat.mins, plat.mids, plat.maxs, plat.sides);
        bool created = false;
        for (int j = 0; j < 8; j++) {
            vec3_t toppoint;
            const int toparea = ElevatorTopArea(plat, plat.sides[j], toppoint);
            if (!toparea) continue;
            // ElevatorTopArea also accepts liquid, but a ride must end on ground and in another
            // area than it began.
            if (toparea == bottomarea || !AAS_AreaGrounded(toparea)) continue;
            if (AAS_ReachabilityExists(bottomarea, toparea)) continue;
            vec3_t dir, start;
            // The start is moved 24 further out from the platform's centre, so the rider waits
            // beside the platform and not under its edge. For the start on the platform dir points
            // straight up, which leaves x and y at the centre.
            VectorSubtract(bottompoint, plat.platbottom, dir);
            VectorNormalize(dir);
            VectorSet(start, bottompoint[0] + dir[0] * 24, bottompoint[1] + dir[1] * 24, bottompoint[2]);
            // A start strictly inside the grown box on all three axes is refused; one exactly on
            // its border counts as outside.
            bool inside = true;
            for (int a = 0; a < 3; a++) {
                if (!(start[a] > plat.origin[a] + plat.mins[a] && start[a] < plat.origin[a] + plat.maxs[a]))
                    inside = false;
            }
            if (inside) continue;
            // The face field carries the platform's model number and the edge field its travel
            // height.
            aas_lreachability_s *lreach = AAS_NewReachability(bottomarea, toparea, TRAVEL_ELEVATOR | plat.teamflags,
                                                              plat.modelnum, IntOf(plat.height), start, toppoint);
            if (!lreach) continue;
            // Height over speed is the ride in seconds, and the factor 100 turns it into
            // hundredths: 200 units at speed 200 add 100 to the fixed starting cost.
            lreach->traveltime = AAS_TravelTime(aassettings.rs_startelevator + plat.height * 100 / plat.speed);
            created = true;
        }
        // All eight sides are tried at one box size before stopping. Pairs that already had a
        // record do not count, so the box may still grow for them.
        if (created) break;
    }
}

// The platform's model, travel and positions from its entity; false when
// it has no usable model.
static bool ReadElevator(int ent, elevator_s &plat) {
    if (!PlatformModel(ent, "func_plat", &plat.modelnum)) return false;
    vec3_t angles = {0, 0, 0};
    AAS_BSPModelMinsMaxsOrigin(plat.modelnum, angles, plat.mins, plat.maxs, nullptr);
    AAS_VectorForBSPEpairKey(ent, (char *)"origin", plat.origin);
    float lip = 0;
    // Both are cleared so that 0 can stand for a missing key afterwards. A key that is set to 0
    // therefore gets the default as well.
    plat.height = plat.speed = 0;
    AAS_FloatForBSPEpairKey(ent, (char *)"lip", &lip);
    if (!lip) lip = 8;
    AAS_FloatForBSPEpairKey(ent, (char *)"height", &plat.height);
    // Without a "height" key the platform travels its own thickness less the lip: a model 128 tall
    // with the default lip of 8 moves 120.
    if (!plat.height) plat.height = (plat.maxs[2] - plat.mins[2]) - lip;
    AAS_FloatForBSPEpairKey(ent, (char *)"speed", &plat.speed);
    if (!plat.speed) plat.speed = 200;
    vec3_t pos1, pos2;
    VectorCopy(plat.origin, pos1);  // the top position
    VectorCopy(plat.origin, pos2);
    pos2[2] -= plat.height;
    VectorAdd(plat.mins, plat.maxs, plat.mids);
    VectorScale(plat.mids, 0.5f, plat.mids);
    VectorAdd(pos2, plat.mids, plat.platbottom);
    plat.platbottom[2] = plat.maxs[2] - (pos1[2] - pos2[2]) + 2;
    VectorAdd(pos2, plat.mids, plat.plattop);
    plat.plattop[2] = plat.maxs[2] + 2;
    // The box may only grow after the default height and both platform positions have been taken
    // from it. Done earlier, the growth would make that height 2 longer and both positions would
    // shift.
    for (int a = 0; a < 3; a++) {
        plat.mins[a] -= 1;
        plat.maxs[a] += 1;
    }
    VectorAdd(plat.mins, plat.maxs, plat.mids);
    VectorScale(plat.mids, 0.5f, plat.mids);
    SideOffsets(plat.mins, plat.mids, plat.maxs, plat.sides);
    plat.teamflags = AAS_TravelFlagsForTeam(ent);
    return true;
}

// Each platform is tried from nine boarding places, the eight side points and the platform itself.
// One elevator_s serves all nine, so the box growth carries over between them.
void AAS_Reachability_Elevator(void) {
    for (int ent = AAS_NextBSPEntity(0); ent; ent = AAS_NextBSPEntity(ent)) {
        if (!ClassnameIs(ent, "func_plat")) continue;
        elevator_s plat;
        if (!ReadElevator(ent, plat)) continue;
        for (int i = 0; i < 9; i++) {
            vec3_t bottompoint;
            const int bottomarea = ElevatorBottomArea(plat, i, bottompoint);
            if (!bottomarea) continue;
            ElevatorRides(plat, bottomarea, bottompoint);
        }
    }
}

// ---- bobbing platforms ---------------------------------------------------------------------

aas_lreachability_s *AAS_FindFaceReachabilities(vec3_t *facepoints, int numpoints, aas_plane_s *plane,
                                                int towardsface) {
    // Gives at most one record per area, joining its ground edge nearest to the polygon with the
    // polygon itself. With towardsface set the line runs from the area to the polygon, otherwise
    // from the polygon to the area. The records are temporary: the caller takes areanum and the
    // end points from them and must free the list.
    aas_lreachability_s *lreachabilities = nullptr;
    for (int areanum = 1; areanum < aasworld.areas.count; areanum++) {
        const aas_area_s &area = aasworld.areas[areanum];
        float bestdist = 999999;
        int bestfacenum = 0;
        aas_plane_s *bestfaceplane = nullptr;
        vec3_t start1 = {0, 0, 0}, start2 = {0, 0, 0}, end1 = {0, 0, 0}, end2 = {0, 0, 0};
        for (int i = 0; i < area.numfaces; i++) {
            const int facenum = aasworld.faceindex[area.firstface + i];
            const aas_face_s &face = aasworld.faces[std::abs(facenum)];
            if (!(face.faceflags & FACE_GROUND)) continue;
            aas_plane_s *faceplane = &aasworld.planes[face.planenum];
            for (int j = 0; j < face.numedges; j++) {
                const aas_edge_s &edge = aasworld.edges[std::abs(aasworld.edgeindex[face.firstedge + j])];
                // The modulo closes the polygon: with four points, the last edge runs from point 3
                // back to point 0.
                for (int k = 0; k < numpoints; k++) {
                    // The best distance so far goes in with the point pairs, so after the loops
                    // the pairs belong to the closest edges found in this area.
                    const float dist = AAS_ClosestEdgePoints(
                        aasworld.vertexes[edge.v[0]], aasworld.vertexes[edge.v[1]], facepoints[k],
                        facepoints[(k + 1) % numpoints], faceplane, plane, start1, end1, start2, end2, bestdist);
                    if (dist < bestdist) {
                        bestdist = dist;
                        bestfacenum = facenum;
                        bestfaceplane = faceplane;
                    }
                }
            }
        }
        // An area without ground faces leaves bestfaceplane null, and its plane is read further
        // down.
        if (bestdist > 192 || !bestfaceplane) continue;
        vec3_t start, end;
        // The closest stretch between two edges is given by two pairs of points. Their middles
        // turn it into one line.
        VectorMiddle(start1, start2, start);
        VectorMiddle(end1, end2, end);
        if (!towardsface) {
            vec3_t tmp;
            VectorCopy(start, tmp);
            VectorCopy(end, start);
            VectorCopy(tmp, end);
        }
        vec3_t hor;
        VectorSubtract(end, start, hor);
        hor[2] = 0;
        const float hordist = VectorLength(hor);
        if (hordist > 2 * AAS_MaxJumpDistance(aassettings.phys_jumpvel)) continue;
        // The end may be up to 32 higher and down to 128 lower than the start: from a height of
        // 100, anything from -28 to 132 passes.
        if (end[2] - 32 > start[2]) continue;
        if (end[2] < start[2] - 128) continue;
        // A gap wider than 32 must be crossable with no upward speed, as when running off an edge.
        // Narrower ones need no such test.
        if (hordist > 32) {
            float speed;
            if (!AAS_HorizontalVelocityForJump(0, start, end, &speed)) continue;
        }
        start[2] += 1;
        end[2] += 1;
        vec3_t testpoint;
        // After the possible swap above, this picks the polygon's end of the line in both
        // directions.
        VectorCopy(towardsface ? end : start, testpoint);
        if (bestfaceplane->normal[2] != 0) {
            // Moves the point straight up or down onto the ground face's plane, so the inside test
            // compares positions and not heights. A plane with normal (0, 0, 1) and distance 64
            // gives a height of 64. A vertical plane would divide by zero, hence the condition.
            testpoint[2] = (bestfaceplane->dist - (bestfaceplane->normal[0] * testpoint[0] +
                                                   bestfaceplane->normal[1] * testpoint[1])) /
                           bestfaceplane->normal[2];
        }
        // Either being over the ground face or rising by no more than 16 is enough. Only a line
        // that fails both is dropped.
        if (!AAS_PointInsideFace(std::abs(bestfacenum), testpoint, 0.1f) && end[2] - 16 > start[2]) continue;
        aas_lreachability_s *lreach = AAS_AllocReachability();
        // When the heap runs out, the records made so far are still returned, so the caller can
        // use and free them.
        if (!lreach) return lreachabilities;
        // areanum names the ground area found here, whichever way the line runs, and not the place
        // the record leads to.
        lreach->areanum = areanum;
        lreach->facenum = 0;
        lreach->edgenum = 0;
        VectorCopy(start, lreach->start);
        VectorCopy(end, lreach->end);
        lreach->traveltype = 0;
        lreach->traveltime = 0;
        lreach->next = lreachabilities;
        lreachabilities = lreach;
        AAS_PermanentLine(lreach->start, lreach->end, towardsface ? 1 : 2);
    }
    return lreachabilities;
}

static void FreeReachabilityList(aas_lreachability_s *list) {
    while (list) {
        // next has to be read before the record is freed.
        aas_lreachability_s *next = list->next;
        AAS_FreeReachability(list);
        list = next;
    }
}

// A square polygon at the height of a point, the platform's extent sideways.
static void RidePolygon(const vec3_t at, const vec3_t mins, const vec3_t mid, const vec3_t maxs, vec3_t points[4],
                        aas_plane_s *plane) {
    // The corners go around the platform in order, because the face search takes neighbouring
    // points as edges. A box from (0, 0) to (128, 64) with its middle at (64, 32) gives (64, 32),
    // (64, -32), (-64, -32), (-64, 32).
    const float offsets[4][2] = {{maxs[0] - mid[0], maxs[1] - mid[1]},
                                 {maxs[0] - mid[0], mins[1] - mid[1]},
                                 {mins[0] - mid[0], mins[1] - mid[1]},
                                 {mins[0] - mid[0], maxs[1] - mid[1]}};
    for (int i = 0; i < 4; i++) {
        VectorCopy(at, points[i]);
        points[i][0] += offsets[i][0];
        points[i][1] += offsets[i][1];
    }
    VectorSet(plane->normal, 0, 0, 1);
    // With the normal straight up, the plane's distance is simply its height.
    plane->dist = at[2];
    plane->type = 0;
}

// The two ride coordinates packed as the movement code reads them back.
static int PackRide(float from, float to) {
    // The start goes in the upper 16 bits and the end in the lower 16: from -32 to 96 gives
    // 0xFFE00060. The mask keeps the sign bits of a negative end out of the upper half, and only
    // the low 16 bits of each coordinate survive.
    return (int)(((uint32_t)IntOf(from) << 16) | ((uint32_t)IntOf(to) & 0xFFFF));
}

// Puts a flat polygon above the platform at each end of its travel, finds areas from which one
// polygon can be boarded and areas that can be reached from the other, and makes a record for each
// fitting pair.
void AAS_Reachability_FuncBobbing(void) {
    for (int ent = AAS_NextBSPEntity(0); ent; ent = AAS_NextBSPEntity(ent)) {
        if (!ClassnameIs(ent, "func_bobbing")) continue;
        float height = 0;
        AAS_FloatForBSPEpairKey(ent, (char *)"height", &height);
        if (!height) height = 32;
        int modelnum;
        if (!PlatformModel(ent, "func_bobbing", &modelnum)) continue;
        vec3_t angles = {0, 0, 0}, mins, maxs, origin, mid;
        AAS_BSPModelMinsMaxsOrigin(modelnum, angles, mins, maxs, nullptr);
        AAS_VectorForBSPEpairKey(ent, (char *)"origin", origin);
        VectorAdd(mins, origin, mins);
        VectorAdd(maxs, origin, maxs);
        VectorAdd(mins, maxs, mid);
        VectorScale(mid, 0.5f, mid);
        // From here on origin is the centre of the model's box in the world, not the entity's key
        // value, and the travel is measured from it.
        VectorCopy(mid, origin);
        int spawnflags = 0;
        AAS_IntForBSPEpairKey(ent, (char *)"spawnflags", &spawnflags);
        // Flag 1 moves along x, flag 2 along y, neither along z. If both are set, x wins.
        const int axis = (spawnflags & 1) ? 0 : (spawnflags & 2) ? 1 : 2;
        vec3_t movestart, moveend;
        VectorCopy(origin, movestart);
        // The height is the swing to each side, so the whole travel is twice that: a centre at 100
        // with height 32 moves between 68 and 132.
        movestart[axis] -= height;
        VectorCopy(origin, moveend);
        moveend[axis] += height;
        Log_Write("funcbob model %d, start = {%1.1f, %1.1f, %1.1f} end = {%1.1f, %1.1f, %1.1f}\n", modelnum,
                  movestart[0], movestart[1], movestart[2], moveend[0], moveend[1], moveend[2]);
        // Half the platform's thickness lifts the point from the centre to the surface, and 24
        // more puts it above that. A platform 16 thick gives 32.
        const float above = (maxs[2] - mid[2]) + 24;
        vec3_t starttop, endtop;
        VectorCopy(movestart, starttop);
        starttop[2] += above;
        VectorCopy(moveend, endtop);
        endtop[2] += above;
        vec3_t startpoints[4], endpoints[4];
        aas_plane_s startplane, endplane;
        RidePolygon(starttop, mins, mid, maxs, startpoints, &startplane);
        RidePolygon(endtop, mins, mid, maxs, endpoints, &endplane);
        // Both ends of the ride must lie in some area. Testing it here comes before any list is
        // allocated that would need freeing.
        if (!AAS_PointAreaNum(starttop) || !AAS_PointAreaNum(endtop)) continue;
        const int teamflags = AAS_TravelFlagsForTeam(ent);
        // Sideways platforms are ridden both ways. Vertical ones get only the ride from the low
        // end to the high end.
        const int directions = (spawnflags & (1 | 2)) ? 2 : 1;
        for (int d = 0; d < directions; d++) {
            aas_lreachability_s *boarding, *leaving;
            const float *reftop;
            int edgenum;
            if (d == 0) {
                boarding = AAS_FindFaceReachabilities(startpoints, 4, &startplane, 1);
                leaving = AAS_FindFaceReachabilities(endpoints, 4, &endplane, 0);
                reftop = starttop;
                // The order of the two coordinates tells the direction of the ride, so the return
                // trip packs them the other way round.
                edgenum = PackRide(movestart[axis], moveend[axis]);
            } else {
                boarding = AAS_FindFaceReachabilities(endpoints, 4, &endplane, 1);
                leaving = AAS_FindFaceReachabilities(startpoints, 4, &startplane, 0);
                reftop = endtop;
                edgenum = PackRide(moveend[axis], movestart[axis]);
            }
            // The spawn flags go above the model number: flags 1 with model 5 give 0x10005. The
            // model number is not masked and must stay below 65536 to keep out of the flags.
            const int facenum = (int)(((uint32_t)spawnflags << 16) | (uint32_t)modelnum);
            for (aas_lreachability_s *b = boarding; b; b = b->next) {
                for (aas_lreachability_s *l = leaving; l; l = l->next) {
                    Log_Write("funcbob reach from area %d to %d\n", b->areanum, l->areanum);
                    vec3_t dir, from, to;
                    // Points sideways from the platform's centre to the boarding point, the
                    // direction in which the waiting place is moved away from the platform.
                    VectorSubtract(b->start, reftop, dir);
                    dir[2] = 0;
                    VectorNormalize(dir);
                    VectorAdd(b->start, dir, from);
                    from[2] += 1;
                    VectorMA(b->start, 16, dir, to);
                    to[2] += 1;
                    int areas[10];
                    vec3_t points[10];
                    const int numareas = AAS_TraceAreas(from, to, areas, points, 10);
                    if (numareas < 1) continue;
                    // The start moves to where the second area along the line begins, or the full
                    // 16 out when the line stays in one area.
                    VectorCopy(numareas >= 2 ? points[1] : to, b->start);
                    // The move may have taken the start out of every area, so it is looked up
                    // again along with the exit.
                    if (!AAS_PointAreaNum(b->start) || !AAS_PointAreaNum(l->end)) continue;
                    aas_lreachability_s *lreach = AAS_NewReachability(b->areanum, l->areanum,
                                                                      TRAVEL_FUNCBOB | teamflags, facenum, edgenum,
                                                                      b->start, l->end);
                    // A failed allocation skips only this pair, so control still reaches the
                    // freeing of both lists.
                    if (!lreach) continue;
                    lreach->traveltime = AAS_TravelTime(aassettings.rs_funcbob);
                }
            }
            // The records above hold their own data, so the temporary lists are freed after each
            // direction and the next one builds new ones.
            FreeReachabilityList(boarding);
            FreeReachabilityList(leaving);
        }
    }
}
