// Move states and the movement frame: the bot's area, keeping or choosing
// the reachability towards the goal (avoided reachabilities, avoid spots,
// travel flags), the dispatch to the travel handlers, the tests the handlers
// share (blocked, gap, barrier jump), moving in a direction, the look-ahead
// along the route, and the kinds of the map's brush models.
#include "botlib/ai/ai_movement.h"

#include "botlib/ai/ea_input.h"
#include "botlib/base/lib_local.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Indexed by brush model number; 0 means that none of the four known kinds applies.
static int modeltypes[MAX_MODELTYPES];  // MODELKIND_* of each brush model

// Slot 0 is never used, so that handle 0 can report a failed allocation.
static bot_movestate_s *botmovestates[MAX_MOVESTATES + 1];

// ---- library variables ------------------------------------------------------------

static libvar_s *sv_maxstep, *sv_maxbarrier, *sv_gravity;
static libvar_s *weapindex_rocketlauncher, *weapindex_krx10k, *weapindex_grapple;
static libvar_s *entitytypemissile, *offhandgrapple, *cmd_grappleon, *cmd_grappleoff;

// The fallbacks serve while the variables are null, before set-up and after shutdown. They repeat
// the defaults given in BotSetupMoveAI, and the two sets of numbers should be changed together.
static float VarValue(const libvar_s *v, float fallback) { return v ? v->value : fallback; }

float BotMaxStep(void) { return VarValue(sv_maxstep, 18); }
float BotMaxBarrier(void) { return VarValue(sv_maxbarrier, 32); }
float BotGravity(void) { return VarValue(sv_gravity, 800); }
int BotWeaponRocketLauncher(void) { return (int)VarValue(weapindex_rocketlauncher, 5); }
int BotWeaponKRX10K(void) { return (int)VarValue(weapindex_krx10k, 9); }
int BotWeaponGrapple(void) { return (int)VarValue(weapindex_grapple, 10); }
int BotEntityTypeMissile(void) { return (int)VarValue(entitytypemissile, 3); }
int BotOffhandGrapple(void) { return (int)VarValue(offhandgrapple, 0); }
// Gives out the variable's own string or a literal, so callers must not write to it.
char *BotCmdGrappleOn(void) { return cmd_grappleon ? cmd_grappleon->string : (char *)"grappleon"; }
char *BotCmdGrappleOff(void) { return cmd_grappleoff ? cmd_grappleoff->string : (char *)"grappleoff"; }

// ---- move states ------------------------------------------------------------------

bot_movestate_s *BotMoveStateFromHandle(int handle) {
    // The functions here that take a handle go through this check. The message is printed as
    // fatal, but control returns, so each caller has to test for null.
    if (handle <= 0 || handle > MAX_MOVESTATES) {
        BotImport().Print(BOTPRINT_FATAL, "move state handle %d out of range\n", handle);
        return nullptr;
    }
    if (!botmovestates[handle]) {
        BotImport().Print(BOTPRINT_FATAL, "invalid move state %d\n", handle);
        return nullptr;
    }
    return botmovestates[handle];
}

// Hands out the lowest free handle. The result is 0 both when all slots are taken and when memory
// runs out.
int BotAllocMoveState(void) {
    for (int i = 1; i <= MAX_MOVESTATES; i++) {
        if (botmovestates[i]) continue;
        botmovestates[i] = (bot_movestate_s *)GetClearedMemory(sizeof(bot_movestate_s));
        return botmovestates[i] ? i : 0;
    }
    return 0;
}

void BotFreeMoveState(int handle) {
    if (!BotMoveStateFromHandle(handle)) return;
    FreeMemory(botmovestates[handle]);
    // Clearing the slot makes the handle free for reuse and turns a second free of it into a mere
    // error message.
    botmovestates[handle] = nullptr;
}

// Wipes everything, including avoid spots and the current reachability, but the handle stays
// valid.
void BotResetMoveState(int movestate) {
    bot_movestate_s *ms = BotMoveStateFromHandle(movestate);
    if (ms) memset(ms, 0, sizeof(*ms));
}

// Takes over the bot's situation for the coming frame. What the movement code remembers between
// frames, such as the current reachability, the previous areas and the avoid spots, is left alone.
void BotInitMoveState(int handle, bot_initmove_s *initmove) {
    bot_movestate_s *ms = BotMoveStateFromHandle(handle);
    if (!ms || !initmove) return;
    VectorCopy(initmove->origin, ms->origin);
    VectorCopy(initmove->velocity, ms->velocity);
    VectorCopy(initmove->viewoffset, ms->viewoffset);
    ms->entitynum = initmove->entitynum;
    ms->client = initmove->client;
    ms->frameseconds = initmove->frameseconds;
    ms->presencetype = initmove->presencetype;
    VectorCopy(initmove->viewangles, ms->viewangles);
    // Only these flags come from the caller. A missing MOVEFLAG_ONGROUND therefore clears the old
    // one, while flags the movement code sets itself, such as MOVEFLAG_BARRIERJUMP and
    // MOVEFLAG_GRAPPLEDONE, survive the call.
    const int taken = MOVEFLAG_ONGROUND | MOVEFLAG_TELEPORTED | MOVEFLAG_WATERJUMP | MOVEFLAG_WALK |
                      MOVEFLAG_GRAPPLEPULL;
    ms->moveflags = (ms->moveflags & ~taken) | (initmove->moveflags & taken);
}

// Forgets the watched reachability completely, so it can be chosen again at once. Avoid spots are
// not affected.
void BotResetAvoidReach(int movestate) {
    bot_movestate_s *ms = BotMoveStateFromHandle(movestate);
    if (!ms) return;
    ms->watchedreach = 0;
    ms->watchedreachtime = 0;
    ms->watchedreachcount = 0;
}

void BotResetLastAvoidReach(int movestate) {
    bot_movestate_s *ms = BotMoveStateFromHandle(movestate);
    if (!ms) return;
    // Ends the running watch and takes one choice back, for example from 5 to 4. With the time at
    // 0, a repeated call changes nothing until a new choice starts the watch again.
    if (ms->watchedreachtime > 0) {
        ms->watchedreachtime = 0;
        if (ms->watchedreachcount > 0) ms->watchedreachcount--;
    }
}

void BotAddAvoidSpot(int movestate, float *origin, float radius, int type) {
    bot_movestate_s *ms = BotMoveStateFromHandle(movestate);
    if (!ms) return;
    // The clear type empties the whole list and ignores origin and radius.
    if (type == AVOIDSPOT_CLEAR) {
        ms->avoidspotcount = 0;
        return;
    }
    // A full list silently ignores further spots, so old ones must be cleared to make room.
    if (ms->avoidspotcount >= MAX_AVOIDSPOTS) return;
    bot_avoidspot_s &spot = ms->avoidspots[ms->avoidspotcount++];
    VectorCopy(origin, spot.origin);
    spot.radius = radius;
    spot.type = type;
}

// ---- brush model kinds ----------------------------------------------------------

void BotSetBrushModelTypes(void) {
    // Starts from an empty table, so kinds from an earlier map can't linger. If several entities
    // name the same model, the last one with a known classname decides.
    memset(modeltypes, 0, sizeof(modeltypes));
    for (int ent = AAS_NextBSPEntity(0); ent; ent = AAS_NextBSPEntity(ent)) {
        char classname[128], model[128];
        if (!AAS_ValueForBSPEpairKey(ent, (char *)"classname", classname, sizeof(classname))) continue;
        if (!AAS_ValueForBSPEpairKey(ent, (char *)"model", model, sizeof(model))) continue;
        // Brush models are named like "*12": the first character is skipped and the rest read as
        // 12. An empty string counts as 0, which also avoids reading past its end.
        const int modelnum = model[0] ? atoi(model + 1) : 0;
        if (modelnum < 0 || modelnum >= MAX_MODELTYPES) {
            BotImport().Print(BOTPRINT_MESSAGE, "entity %s model number out of range\n", classname);
            continue;
        }
        if (!K_stricmp(classname, "func_bobbing")) modeltypes[modelnum] = MODELKIND_BOB;
        else if (!K_stricmp(classname, "func_plat")) modeltypes[modelnum] = MODELKIND_PLAT;
        else if (!K_stricmp(classname, "func_door")) modeltypes[modelnum] = MODELKIND_DOOR;
        else if (!K_stricmp(classname, "func_static")) modeltypes[modelnum] = MODELKIND_STATIC;
    }
}

int BotBrushModelType(int modelindex) {
    return modelindex >= 0 && modelindex < MAX_MODELTYPES ? modeltypes[modelindex] : 0;
}

// ---- areas ------------------------------------------------------------------------

static bool ValidArea(int areanum) { return areanum > 0 && areanum < AAS_NumAreas(); }

int BotFuzzyPointReachabilityArea(vec3_t origin) {
    int firstareanum = 0;
    int areanum = AAS_PointAreaNum(origin);
    if (areanum) {
        firstareanum = areanum;
        if (AAS_AreaReachability(areanum)) return areanum;
    }
    int areas[10];
    vec3_t end;
    VectorCopy(origin, end);
    end[2] += 4;
    int numareas = AAS_TraceAreas(origin, end, areas, nullptr, 10);
    for (int j = 0; j < numareas; j++) {
        if (AAS_AreaReachability(areas[j])) return areas[j];
    }
    float bestdist = 999999;
    int bestareanum = 0;
    // The layer above is tried first, then the level one, then the one below. The nearest area is
    // picked within a layer, so a hit above wins over a closer one below. For x 1, y -1 and z 1
    // the line ends at the origin plus (8, -8, 12).
    for (int z = 1; z >= -1; z--) {
        for (int x = 1; x >= -1; x--) {
            for (int y = 1; y >= -1; y--) {
                VectorCopy(origin, end);
                end[0] += x * 8;
                end[1] += y * 8;
                end[2] += z * 12;
                vec3_t points[10];
                numareas = AAS_TraceAreas(origin, end, areas, points, 10);
                for (int j = 0; j < numareas; j++) {
                    if (!AAS_AreaReachability(areas[j])) continue;
                    vec3_t v;
                    VectorSubtract(points[j], origin, v);
                    const float dist = VectorLength(v);
                    if (dist < bestdist) {
                        bestareanum = areas[j];
                        bestdist = dist;
                    }
                }
                // Remembered only as the fallback for the final return, and never in place of the
                // area at the point itself.
                if (!firstareanum && numareas > 0) firstareanum = areas[0];
            }
        }
        if (bestareanum) return bestareanum;
    }
    return firstareanum;
}

// Finds the area to plan from, allowing for what the bot stands on. On a lift or bobbing platform
// this is the area its reachability leads to, on another entity the area here or on the ground
// below, and otherwise the area around the origin.
int BotReachabilityArea(float *origin, int client) {
    vec3_t mins, maxs, end;
    AAS_PresenceTypeBoundingBox(PRESENCE_CROUCH, mins, maxs);
    VectorCopy(origin, end);
    end[2] -= 3;
    bsp_trace_s bsptrace = AAS_Trace(origin, mins, maxs, end, client, CONTENTFLAG_SOLID | CONTENTFLAG_PLAYERCLIP);
    // World and "none" are not entities to stand on, and the number must be inside the entity
    // range before its model is looked up.
    if (!bsptrace.startsolid && bsptrace.fraction < 1 && bsptrace.ent != BOT_ENTITYNUM_WORLD &&
        bsptrace.ent != BOT_ENTITYNUM_NONE && bsptrace.ent >= 0 && bsptrace.ent < AAS_MaxEntities()) {
        const int modelnum = AAS_EntityModelindex(bsptrace.ent);
        const int kind = BotBrushModelType(modelnum);
        if (kind == MODELKIND_PLAT || kind == MODELKIND_BOB) {
            const int reachnum = AAS_NextModelReachability(0, modelnum);
            if (reachnum) {
                aas_reachability_s reach;
                AAS_ReachabilityFromNum(reachnum, &reach);
                // The area at the bot's feet changes as the platform moves, so the destination of
                // the platform's first reachability is used instead.
                return reach.areanum;
            }
        }
        if (!AAS_Swimming(origin)) {
            const int areanum = BotFuzzyPointReachabilityArea(origin);
            if (areanum && AAS_AreaReachability(areanum)) return areanum;
            // Standing on some other entity with no usable area here: the crouching box is traced
            // up to 800 units down and the search repeated where it stops. If that trace starts in
            // solid, the plain search at the end takes over.
            VectorCopy(origin, end);
            end[2] -= 800;
            aas_trace_s trace = AAS_TraceClientBBox(origin, end, PRESENCE_CROUCH, -1);
            if (!trace.startsolid) return BotFuzzyPointReachabilityArea(trace.endpos);
        }
    }
    return BotFuzzyPointReachabilityArea(origin);
}

// ---- choosing a reachability ------------------------------------------------------------

int BotReachabilityTime(aas_reachability_s *reach) {
    // Seconds a chosen reachability may stay in use; callers add them to the current time to get
    // its expiry. The mask strips extra flag bits from the travel type first.
    switch (reach->traveltype & TRAVELTYPE_MASK) {
    case TRAVEL_WALK:
    case TRAVEL_CROUCH:
    case TRAVEL_BARRIERJUMP:
    case TRAVEL_JUMP:
    case TRAVEL_WALKOFFLEDGE:
    case TRAVEL_SWIM:
    case TRAVEL_WATERJUMP:
    case TRAVEL_TELEPORT: return 5;
    case TRAVEL_LADDER:
    case TRAVEL_ROCKETJUMP:
    case TRAVEL_KRXJUMP: return 6;
    case TRAVEL_ELEVATOR:
    case TRAVEL_JUMPPAD:
    case TRAVEL_FUNCBOB: return 10;
    case TRAVEL_GRAPPLEHOOK: return 8;
    default:
        BotImport().Print(BOTPRINT_ERROR, "travel type %d not implemented yet\n", reach->traveltype);
        return 8;
    }
}

// Squared distance from p to the segment, not to the endless line. For a segment from (0,0,0) to
// (10,0,0) the point (5,4,0) gives 16. The point (13,4,0) projects to (13,0,0), beyond the second
// end, so the distance to that end counts: 9 + 16 = 25.
float DistanceFromLineSquared(vec3_t p, vec3_t lp1, vec3_t lp2) {
    vec3_t proj;
    AAS_ProjectPointOntoVector(p, lp1, lp2, proj);
    for (int j = 0; j < 3; j++) {
        if ((proj[j] > lp1[j] && proj[j] > lp2[j]) || (proj[j] < lp1[j] && proj[j] < lp2[j])) {
            const float *nearer = std::fabs(proj[j] - lp1[j]) < std::fabs(proj[j] - lp2[j]) ? lp1 : lp2;
            return DistanceSquared(p, nearer);
        }
    }
    return DistanceSquared(p, proj);
}

// Returns 0 when no spot is in the way. A hit of type AVOIDSPOT_ALWAYS returns at once; among
// other hits the type of the last one is returned.
int BotAvoidSpots(vec3_t origin, aas_reachability_s *reach, bot_avoidspot_s *avoidspots, int numavoidspots) {
    int checkbetween;
    switch (reach->traveltype & TRAVELTYPE_MASK) {
    case TRAVEL_JUMP:
    case TRAVEL_WALKOFFLEDGE:
    case TRAVEL_TELEPORT:
    case TRAVEL_ELEVATOR:
    case TRAVEL_ROCKETJUMP:
    case TRAVEL_KRXJUMP:
    case TRAVEL_GRAPPLEHOOK:
    case TRAVEL_JUMPPAD:
    // For these travel types only the end point is tested, while for the rest the straight line
    // from start to end must stay clear too.
    case TRAVEL_FUNCBOB: checkbetween = 0; break;
    default: checkbetween = 1; break;
    }
    int type = 0;
    for (int i = 0; i < numavoidspots; i++) {
        bot_avoidspot_s &spot = avoidspots[i];
        const float squaredradius = spot.radius * spot.radius;
        bool hit = false;
        float squareddist = DistanceFromLineSquared(spot.origin, origin, reach->start);
        // The second condition lets a bot leave a spot it is already in. With a spot at 0 of
        // radius 100 and a bot at 50 walking to 150, the nearest point of the path is where the
        // bot stands. 2500 is not greater than 2500, so that isn't a hit; walking towards the
        // centre would be.
        if (squareddist < squaredradius && DistanceSquared(spot.origin, origin) > squareddist) {
            hit = true;
        } else if (checkbetween) {
            squareddist = DistanceFromLineSquared(spot.origin, reach->start, reach->end);
            hit = squareddist < squaredradius && DistanceSquared(spot.origin, reach->start) > squareddist;
        } else {
            squareddist = DistanceSquared(spot.origin, reach->end);
            // The end counts only if it is closer to the spot than the start, so travel that leads
            // outwards stays allowed.
            hit = squareddist < squaredradius && DistanceSquared(spot.origin, reach->start) > squareddist;
        }
        if (!hit) continue;
        type = spot.type;
        if (type == AVOIDSPOT_ALWAYS) return type;
    }
    return type;
}

int BotValidTravel(vec3_t, aas_reachability_s *reach, int travelflags) {
    // Nonzero if the travel type needs a flag the caller didn't allow. The next test does the same
    // for the contents of the area it leads to, and both have to pass.
    if (AAS_TravelFlagForType(reach->traveltype) & ~travelflags) return 0;
    if (AAS_AreaContentsTravelFlags(reach->areanum) & ~travelflags) return 0;
    return 1;
}

// The watch on repeated choices of one reachability.
static void BotAddToAvoidReach(bot_movestate_s *ms, int number, float avoidtime) {
    // Only one reachability is watched at a time. Choosing it again while the watch runs raises
    // the count and renews the time; after that the count restarts at 1. Another reachability
    // takes over only once the watch has expired, so a bot switching back and forth between two
    // still builds up the count of the first.
    const float now = AAS_Time();
    if (ms->watchedreach == number) {
        ms->watchedreachcount = ms->watchedreachtime > now ? ms->watchedreachcount + 1 : 1;
        ms->watchedreachtime = now + avoidtime;
    } else if (ms->watchedreachtime < now) {
        ms->watchedreach = number;
        ms->watchedreachcount = 1;
        ms->watchedreachtime = now + avoidtime;
    }
}

// Tries each reachability leading out of the area and returns the one with the lowest total travel
// time to the goal, or 0 if none qualifies. It only reads the watch passed in; recording the
// choice is left to BotMoveOnGround, so route previews can call this without side effects on the
// watch.
int BotGetReachabilityToGoal(vec3_t origin, int areanum, int lastgoalareanum, int lastareanum, int *avoidreach,
                             float *avoidreachtimes, int *avoidreachtries, bot_goal_s *goal, int travelflags,
                             bot_avoidspot_s *avoidspots, int numavoidspots, int *flags) {
    if (!areanum) return 0;
    // A number from outside that names no area has no route.
    if (!ValidArea(areanum) || !ValidArea(goal->areanum)) return 0;
    // A bot or goal already inside such an area could get no route otherwise, so the restriction
    // is lifted for this search.
    if (AAS_AreaDoNotEnter(areanum) || AAS_AreaDoNotEnter(goal->areanum)) travelflags |= TRAVELFLAG_DONOTENTER;
    const float now = AAS_Time();
    int besttime = 0, bestreachnum = 0;
    for (int reachnum = AAS_NextAreaReachability(areanum, 0); reachnum;
         reachnum = AAS_NextAreaReachability(areanum, reachnum)) {
        // Left out only while the watch is running and the count is above AVOIDREACH_TRIES; a
        // count equal to the limit still passes.
        if (*avoidreach == reachnum && *avoidreachtimes >= now && *avoidreachtries > AVOIDREACH_TRIES) continue;
        aas_reachability_s reach;
        AAS_ReachabilityFromNum(reachnum, &reach);
        // Keeps the bot from turning straight back into the area it came from. With a new goal the
        // way back may be right, so the rule applies only while the goal area is unchanged.
        if (lastgoalareanum == goal->areanum && reach.areanum == lastareanum) continue;
        if (!BotValidTravel(origin, &reach, travelflags)) continue;
        int t = AAS_AreaTravelTimeToGoalArea(reach.areanum, reach.end, goal->areanum, travelflags);
        // A travel time of 0 means that no route leads on from there.
        if (!t) continue;
        if (BotAvoidSpots(origin, &reach, avoidspots, numavoidspots)) {
            // The flag tells that a spot closed at least one way that had a route; another way may
            // still be chosen.
            if (flags) *flags |= MOVERESULT_AVOIDSPOT_BLOCKED;
            continue;
        }
        // The time so far counts from the end of the reachability, so its own time is added. 300 +
        // 100 loses to 250 + 120, and on a tie the earlier one is kept.
        t += reach.traveltime;
        if (!besttime || t < besttime) {
            besttime = t;
            bestreachnum = reachnum;
        }
    }
    return bestreachnum;
}

// ---- shared tests -------------------------------------------------------------------

int BotOnTopOfEntity(bot_movestate_s *ms) {
    // Traces the bot's own box 3 units down, ignoring the bot itself. The answer for "nothing" is
    // -1, not 0, and the world doesn't count as an entity.
    vec3_t mins, maxs, end;
    AAS_PresenceTypeBoundingBox(ms->presencetype, mins, maxs);
    VectorCopy(ms->origin, end);
    end[2] -= 3;
    bsp_trace_s trace =
        AAS_Trace(ms->origin, mins, maxs, end, ms->entitynum, CONTENTFLAG_SOLID | CONTENTFLAG_PLAYERCLIP);
    if (!trace.startsolid && trace.ent != -1 && trace.ent != BOT_ENTITYNUM_WORLD && trace.ent != BOT_ENTITYNUM_NONE) {
        return trace.ent;
    }
    return -1;
}

static bool HitsEntity(const bsp_trace_s &trace) {
    return !trace.startsolid && trace.ent != BOT_ENTITYNUM_WORLD && trace.ent != BOT_ENTITYNUM_NONE;
}

// Tests for an entity 3 units ahead and, on request, under the feet. World geometry never counts
// as blocking here. The result is only marked, so the caller still decides whether to move.
void BotCheckBlocked(bot_movestate_s *ms, vec3_t dir, int checkbottom, bot_moveresult_s *result) {
    vec3_t mins, maxs, end;
    const vec3_t up = {0, 0, 1};
    AAS_PresenceTypeBoundingBox(ms->presencetype, mins, maxs);
    // For mostly level movement the bottom of the box is raised by the step height, so that things
    // the bot can step onto don't block it. The top comes down by 10 as well.
    if (std::fabs(DotProduct(dir, up)) < 0.7f) {
        mins[2] += BotMaxStep();
        maxs[2] -= 10;
    }
    VectorMA(ms->origin, 3, dir, end);
    bsp_trace_s trace = AAS_Trace(ms->origin, mins, maxs, end, ms->entitynum,
                                  CONTENTFLAG_SOLID | CONTENTFLAG_PLAYERCLIP | CONTENTFLAG_BODY);
    if (HitsEntity(trace)) {
        result->blocked = ktrue;
        result->blockingentity = trace.ent;
        return;
    }
    // What lies below matters only where the area has no reachabilities, as when the bot stands on
    // something routes don't lead over.
    if (!checkbottom || AAS_AreaReachability(ms->areanum)) return;
    // The box was altered for the test ahead, so the full one has to be fetched again.
    AAS_PresenceTypeBoundingBox(ms->presencetype, mins, maxs);
    VectorCopy(ms->origin, end);
    end[2] -= 3;
    trace = AAS_Trace(ms->origin, mins, maxs, end, ms->entitynum, CONTENTFLAG_SOLID | CONTENTFLAG_PLAYERCLIP);
    if (HitsEntity(trace)) {
        result->blocked = ktrue;
        result->blockingentity = trace.ent;
        result->flags |= MOVERESULT_ON_OBSTACLE;
    }
}

// Follows the floor ahead in steps of 8 units up to 96. The result is the distance at which the
// floor drops away, 0 when there is no such gap, and 1 when there is no floor within 60 units
// below the origin itself. Callers therefore test for a value above 0.
int BotGapDistance(vec3_t origin, vec3_t hordir, int entnum) {
    vec3_t start, end;
    VectorCopy(origin, start);
    VectorCopy(origin, end);
    end[2] -= 60;
    aas_trace_s trace = AAS_TraceClientBBox(start, end, PRESENCE_CROUCH, entnum);
    if (trace.fraction >= 1) return 1;  // in the air
    float startz = trace.endpos[2] + 1;
    for (int dist = 8; dist <= 96; dist += 8) {
        VectorMA(origin, (float)dist, hordir, start);
        // Each probe starts 24 above the last floor height and goes down 48 plus the barrier
        // height. With a barrier of 32 it ends 56 below that floor.
        start[2] = startz + 24;
        VectorCopy(start, end);
        end[2] -= 48 + BotMaxBarrier();
        trace = AAS_TraceClientBBox(start, end, PRESENCE_CROUCH, entnum);
        // Something solid stands at this distance, which is an obstacle but no gap.
        if (trace.startsolid) continue;
        // With a step height of 18 the floor must lie more than 26 lower. From 100, a floor at 73
        // is a gap and one at 74 is not.
        if (trace.endpos[2] < startz - BotMaxStep() - 8) {
            VectorCopy(trace.endpos, end);
            end[2] -= 20;
            // A drop into water is not treated as a gap.
            if (AAS_PointContents(end) & CONTENTFLAG_WATER) return 0;
            return dist;
        }
        // Comparing with the previous probe rather than the first lets stairs and slopes pass,
        // however far they lead down in total.
        startz = trace.endpos[2];
    }
    return 0;
}

// Checks for a ledge too high to step onto but low enough to jump on, with three box traces: up,
// forward at that height, and down again. On success it has already given the jump and move
// commands, so a caller getting 1 must not add a move of its own.
int BotCheckBarrierJump(bot_movestate_s *ms, vec3_t dir, float speed) {
    vec3_t end, hordir;
    VectorCopy(ms->origin, end);
    end[2] += BotMaxBarrier();
    aas_trace_s trace = AAS_TraceClientBBox(ms->origin, end, PRESENCE_NORMAL, ms->entitynum);
    if (trace.startsolid) return 0;
    // With less headroom than a step, a jump gains nothing over walking.
    if (trace.endpos[2] - ms->origin[2] < BotMaxStep()) return 0;
    hordir[0] = dir[0];
    hordir[1] = dir[1];
    hordir[2] = 0;
    VectorNormalize(hordir);
    // Half the distance of one frame: at speed 400 and 0.1 seconds this looks 20 units ahead.
    VectorMA(ms->origin, ms->frameseconds * speed * 0.5f, hordir, end);
    end[2] = trace.endpos[2];
    vec3_t start;
    VectorCopy(trace.endpos, start);
    trace = AAS_TraceClientBBox(start, end, PRESENCE_NORMAL, ms->entitynum);
    if (trace.startsolid) return 0;
    VectorCopy(trace.endpos, start);
    VectorCopy(trace.endpos, end);
    end[2] = ms->origin[2];
    trace = AAS_TraceClientBBox(start, end, PRESENCE_NORMAL, ms->entitynum);
    // A trace that runs all the way down to the starting height found no ledge to land on.
    if (trace.startsolid || trace.fraction >= 1) return 0;
    // A ledge lower than a step is left to plain walking. With the default of 18, one of 24 units
    // is jumped and one of 16 is not.
    if (trace.endpos[2] - ms->origin[2] < BotMaxStep()) return 0;
    EA_Jump(ms->client);
    EA_Move(ms->client, hordir, speed);
    ms->moveflags |= MOVEFLAG_BARRIERJUMP;
    return 1;
}

bot_moveresult_s BotMoveInGoalArea(bot_movestate_s *ms, bot_goal_s *goal) {
    bot_moveresult_s result;
    memset(&result, 0, sizeof(result));
    const int swimming = ms->moveflags & MOVEFLAG_SWIMMING;
    vec3_t dir;
    VectorSubtract(goal->origin, ms->origin, dir);
    // On foot the height difference is ignored, so the distance below is the level one.
    if (!swimming) dir[2] = 0;
    result.traveltype = swimming ? TRAVEL_SWIM : TRAVEL_WALK;
    const float dist = VectorNormalize(dir);
    // Slows down near the goal: full speed from 100 units on, 200 at a distance of 50, and a stop
    // within 10, which keeps the bot from overshooting.
    float speed = dist >= 100 ? 400 : 4 * dist;
    if (dist < 10) speed = 0;
    BotCheckBlocked(ms, dir, ktrue, &result);
    EA_Move(ms->client, dir, speed);
    VectorCopy(dir, result.movedirection);
    if (swimming) {
        vectoangles(dir, result.wantedviewangles);
        result.flags |= MOVERESULT_VIEW_FROM_SWIM;
    }
    // No reachability is in use inside the goal area. Clearing it and the previous area makes the
    // next frame outside choose afresh, with no area barred as the way back.
    ms->currentreach = 0;
    ms->prevarea = 0;
    ms->prevgoalarea = goal->areanum;
    // Copied here because BotMoveToGoal returns right after this function, before its own copy.
    VectorCopy(ms->origin, ms->prevorigin);
    return result;
}

// ---- the movement frame ---------------------------------------------------------------

// The result of a travel type without a handler: only the type and flags.
static void NoHandler(const char *fmt, const aas_reachability_s &reach) {
    BotImport().Print(BOTPRINT_FATAL, fmt, reach.traveltype & TRAVELTYPE_MASK);
}

// Standing on an entity (step 5 of the frame): 1 when the frame ends blocked.
static int BotOnEntity(bot_movestate_s *ms, int ent, bot_moveresult_s *result) {
    // Decides what standing on an entity means for the frame. Platforms may switch the current
    // reachability to their own, doors and static models are judged by the area there, and
    // everything else, including a model of no known kind, is an obstacle.
    const int modelnum = AAS_EntityModelindex(ent);
    if (modelnum < 0 || modelnum >= MAX_MODELTYPES) return 0;
    bool blocked = false;
    switch (modeltypes[modelnum]) {
    case MODELKIND_PLAT:
    case MODELKIND_BOB: {
        const bool plat = modeltypes[modelnum] == MODELKIND_PLAT;
        const int wanted = plat ? TRAVEL_ELEVATOR : TRAVEL_FUNCBOB;
        aas_reachability_s reach;
        AAS_ReachabilityFromNum(ms->currentreach, &reach);
        // For these travel types the low 16 bits of facenum hold the model number, which shows
        // whether the current reachability belongs to this very platform.
        if ((reach.traveltype & TRAVELTYPE_MASK) != wanted || (reach.facenum & 0x0000FFFF) != modelnum) {
            const int reachnum = AAS_NextModelReachability(0, modelnum);
            if (reachnum) {
                // The bot got onto a platform it hadn't planned to use, so the platform's first
                // reachability is adopted with a fresh expiry time.
                ms->currentreach = reachnum;
                AAS_ReachabilityFromNum(reachnum, &reach);
                ms->reachexpiretime = AAS_Time() + BotReachabilityTime(&reach);
            } else {
                if (BotLibGlobals().developer) {
                    BotImport().Print(BOTPRINT_MESSAGE,
                                      plat ? "client %d: on func_plat without reachability\n"
                                         : "client %d: on func_bobbing without reachability\n",
                                      ms->client);
                }
                blocked = true;
            }
        }
        // BotMoveOnGround reads this flag to keep the reachability alive during the ride.
        if (!blocked) result->flags |= plat ? MOVERESULT_ON_ELEVATOR : MOVERESULT_ON_FUNCBOB;
        break;
    }
    case MODELKIND_DOOR:
    case MODELKIND_STATIC:
        ms->areanum = BotFuzzyPointReachabilityArea(ms->origin);
        // Being on a door or static model is fine as long as routes lead on from there.
        blocked = !AAS_AreaReachability(ms->areanum);
        break;
    default: blocked = true; break;
    }
    if (!blocked) return 0;
    result->blocked = ktrue;
    result->blockingentity = ent;
    result->flags |= MOVERESULT_ON_OBSTACLE;
    return 1;
}

// Whether the current reachability stays in use this frame (step 7.3).
static int BotKeepReachability(bot_movestate_s *ms, const aas_reachability_s &reach, int areanum,
                               bot_goal_s *goal, int travelflags, int onmover) {
    // Reached only with a current reachability. Answering 0 makes BotMoveOnGround choose again,
    // which is also the normal way from one area to the next.
    const float now = AAS_Time();
    // The caller's travel flags can change between frames, so a type no longer allowed is given up
    // midway.
    if (!(AAS_TravelFlagForType(reach.traveltype) & travelflags)) return 0;
    switch (reach.traveltype & TRAVELTYPE_MASK) {
    // Changes of area don't matter on the hook, because the bot crosses areas while it is pulled
    // along.
    case TRAVEL_GRAPPLEHOOK: return !(now > ms->reachexpiretime || (ms->moveflags & MOVEFLAG_GRAPPLEDONE));
    case TRAVEL_ELEVATOR:
    case TRAVEL_FUNCBOB:
        // Pushed back in each frame on the platform, so a long ride can't expire; the time runs
        // only while the bot is waiting or has got off.
        if (onmover) ms->reachexpiretime = now + 5;
        return !(areanum == reach.areanum || now > ms->reachexpiretime);
    default:
        // Entering another area, a new goal area or running out of time each end the use of an
        // ordinary reachability.
        return !(goal->areanum != ms->prevgoalarea || now > ms->reachexpiretime || areanum != ms->prevarea);
    }
}

// On ground, swimming or against a ladder (step 7); 1 when the frame ends
// at once (no area, or the goal area).
static int BotMoveOnGround(bot_movestate_s *ms, bot_goal_s *goal, int travelflags, bot_moveresult_s *result) {
    ms->areanum = BotFuzzyPointReachabilityArea(ms->origin);
    // Without an area no route can be looked up, so the frame ends as a failure in solid.
    if (!ms->areanum) {
        result->failure = ktrue;
        result->type = MOVERESULTTYPE_IN_SOLID;
        result->blocked = ktrue;
        result->blockingentity = 0;
        return 1;
    }
    if (ms->areanum == goal->areanum) {
        *result = BotMoveInGoalArea(ms, goal);
        return 1;
    }
    aas_reachability_s reach;
    int reachnum = ms->currentreach;
    if (reachnum) {
        AAS_ReachabilityFromNum(reachnum, &reach);
        const int onmover = result->flags & (MOVERESULT_ON_ELEVATOR | MOVERESULT_ON_FUNCBOB);
        if (!BotKeepReachability(ms, reach, ms->areanum, goal, travelflags, onmover)) reachnum = 0;
    }
    int resultflags = 0;
    if (!reachnum) {
        // The previous goal and area are still those of the last frame here, which is what bars
        // the way straight back. They must not be updated before this call.
        reachnum = BotGetReachabilityToGoal(ms->origin, ms->areanum, ms->prevgoalarea, ms->prevarea,
                                            &ms->watchedreach, &ms->watchedreachtime, &ms->watchedreachcount, goal,
                                            travelflags, ms->avoidspots, ms->avoidspotcount, &resultflags);
        // The grapple and jump notes belong to the reachability just given up and would mislead
        // the handler of the next one.
        ms->moveflags &= ~MOVEFLAG_GRAPPLEDONE;
        ms->jumpedreach = 0;
        ms->reachchoicearea = ms->areanum;
        if (reachnum) {
            AAS_ReachabilityFromNum(reachnum, &reach);
            ms->reachexpiretime = AAS_Time() + BotReachabilityTime(&reach);
            // Counted only when a choice is made, not in the frames that keep one, so the count
            // measures repeated attempts.
            BotAddToAvoidReach(ms, reachnum, AVOIDREACH_TIME);
        }
    }
    if (!reachnum) {
        // No way was found. The areas are still recorded, and 0 is returned so that BotMoveToGoal
        // finishes its bookkeeping for the frame.
        ms->currentreach = 0;
        ms->prevarea = ms->areanum;
        ms->prevgoalarea = goal->areanum;
        result->flags |= resultflags;
        result->failure = ktrue;
        return 0;
    }
    ms->currentreach = reachnum;
    ms->prevarea = ms->areanum;
    ms->prevgoalarea = goal->areanum;
    if (bot_travelhandler_t handler = BotTravelHandler(reach.traveltype, 0)) {
        *result = handler(ms, &reach);
    } else {
        NoHandler("travel type %d not implemented yet\n", reach);
    }
    // The handler's return value replaces the whole result, so the travel type and the flags from
    // the choice can only be set afterwards.
    result->traveltype = reach.traveltype;
    result->flags |= resultflags;
    return 0;
}

// In the air (step 8): perhaps thrown by a jump pad; then the finish handler.
static void BotMoveInAir(bot_movestate_s *ms, bot_goal_s *goal, bot_moveresult_s *result) {
    // Goes two frames back along the current velocity to find a jump pad the bot may have just
    // left. At 0.05 seconds a frame and a rise of 600 a second, this reaches 60 units down.
    vec3_t end;
    VectorMA(ms->origin, -2 * ms->frameseconds, ms->velocity, end);
    int areas[16];
    const int numareas = AAS_TraceAreas(ms->origin, end, areas, nullptr, 16);
    int foundjumppad = 0;
    for (int i = numareas - 1; i >= 0; i--) {
        if (!AAS_AreaJumpPad(areas[i])) continue;
        foundjumppad = 1;
        // Only jump pad travel is allowed, so the answer can't be a way to walk out of the pad's
        // area.
        const int reachnum = BotGetReachabilityToGoal(end, areas[i], ms->prevgoalarea, ms->prevarea,
                                                      &ms->watchedreach, &ms->watchedreachtime,
                                                      &ms->watchedreachcount, goal, TRAVELFLAG_JUMPPAD,
                                                      ms->avoidspots, ms->avoidspotcount, nullptr);
        if (reachnum) {
            ms->currentreach = reachnum;
            ms->prevarea = areas[i];
            break;
        }
        // No pad route to the goal is known, so any jump pad reachability of this area is taken,
        // the last one if there are several. The outer loop goes on, and another pad area may
        // still replace it.
        for (int r = AAS_NextAreaReachability(areas[i], 0); r; r = AAS_NextAreaReachability(areas[i], r)) {
            aas_reachability_s reach;
            AAS_ReachabilityFromNum(r, &reach);
            if ((reach.traveltype & TRAVELTYPE_MASK) != TRAVEL_JUMPPAD) continue;
            ms->currentreach = r;
            ms->prevarea = areas[i];
        }
    }
    if (BotLibGlobals().developer && foundjumppad && !ms->currentreach) {
        BotImport().Print(BOTPRINT_MESSAGE, "client %d didn't find jumppad reachability\n", ms->client);
    }
    // Without a reachability there is nothing to steer by, and the result stays as it was cleared.
    if (!ms->currentreach) return;
    aas_reachability_s reach;
    AAS_ReachabilityFromNum(ms->currentreach, &reach);
    // The 1 asks for the handler that finishes a travel type; BotMoveOnGround passes 0 for the one
    // that begins it.
    if (bot_travelhandler_t handler = BotTravelHandler(reach.traveltype, 1)) {
        *result = handler(ms, &reach);
    } else {
        NoHandler("(last) travel type %d not implemented yet\n", reach);
    }
    result->traveltype = reach.traveltype;
}

// Runs one movement frame. BotInitMoveState should have stored the bot's current position and
// flags before. The order is fixed: clear the result, deal with the entity underfoot, set the
// swimming and ladder flags, then hand over to the ground or the air code.
void BotMoveToGoal(bot_moveresult_s *result, int movestate, bot_goal_s *goal, int travelflags) {
    if (!result) return;
    result->failure = 0;
    result->type = 0;
    result->blocked = 0;
    result->blockingentity = 0;
    result->traveltype = 0;
    result->flags = 0;
    bot_movestate_s *ms = BotMoveStateFromHandle(movestate);
    if (!ms) return;
    // Comes before the goal test, so the grapple is attended to even in a frame without a goal.
    BotResetGrapple(ms);
    if (!goal) {
        result->failure = ktrue;
        return;
    }
    // These two are worked out anew below. MOVEFLAG_ONGROUND can only be added here; it is
    // BotInitMoveState that clears it.
    ms->moveflags &= ~(MOVEFLAG_SWIMMING | MOVEFLAG_AGAINSTLADDER);
    if (AAS_OnGround(ms->origin, ms->presencetype, ms->entitynum)) ms->moveflags |= MOVEFLAG_ONGROUND;
    if (ms->moveflags & MOVEFLAG_ONGROUND) {
        const int ent = BotOnTopOfEntity(ms);
        if (ent != -1 && BotOnEntity(ms, ent, result)) return;
    }
    if (AAS_Swimming(ms->origin)) ms->moveflags |= MOVEFLAG_SWIMMING;
    if (AAS_AgainstLadder(ms->origin)) ms->moveflags |= MOVEFLAG_AGAINSTLADDER;
    if (ms->moveflags & (MOVEFLAG_ONGROUND | MOVEFLAG_SWIMMING | MOVEFLAG_AGAINSTLADDER)) {
        if (BotMoveOnGround(ms, goal, travelflags, result)) return;
    } else {
        BotMoveInAir(ms, goal, result);
    }
    // Being blocked makes the reachability run out sooner. At 0.1 seconds a frame each blocked
    // frame costs a full second on top of the time passing, so one allowed 5 seconds is given up
    // after about five such frames.
    if (result->blocked) ms->reachexpiretime -= 10 * ms->frameseconds;
    VectorCopy(ms->origin, ms->prevorigin);
}

// ---- moving in a direction -------------------------------------------------------------

int BotSwimInDirection(bot_movestate_s *ms, vec3_t dir, float speed, int) {
    // Normalises a copy, so the caller's vector stays unchanged. The vertical part is kept, and
    // the move is never refused.
    vec3_t normdir;
    VectorCopy(dir, normdir);
    VectorNormalize(normdir);
    EA_Move(ms->client, normdir, speed);
    return 1;
}

// Tries the move in a prediction first and gives commands only if it ends well. A result of 0
// means that the move was refused and no command given, so the caller can try another direction.
int BotWalkInDirection(bot_movestate_s *ms, vec3_t dir, float speed, int type) {
    if (AAS_OnGround(ms->origin, ms->presencetype, ms->entitynum)) ms->moveflags |= MOVEFLAG_ONGROUND;
    if (!(ms->moveflags & MOVEFLAG_ONGROUND)) {
        // In the air the bot steers only during a barrier jump, and only once its rise has slowed
        // below 50, close to the top. The call counts as done either way.
        if ((ms->moveflags & MOVEFLAG_BARRIERJUMP) && ms->velocity[2] < 50) EA_Move(ms->client, dir, speed);
        return 1;
    }
    if (BotCheckBarrierJump(ms, dir, speed)) return 1;
    ms->moveflags &= ~MOVEFLAG_BARRIERJUMP;
    // Jumping takes precedence over crouching when both are asked for.
    const int presencetype =
        (type & MOVEDIRFLAG_CROUCH) && !(type & MOVEDIRFLAG_JUMP) ? PRESENCE_CROUCH : PRESENCE_NORMAL;
    vec3_t hordir;
    hordir[0] = dir[0];
    hordir[1] = dir[1];
    hordir[2] = 0;
    VectorNormalize(hordir);
    // A gap ahead turns walking into a jump, which then has to pass the stricter tests below.
    if (!(type & MOVEDIRFLAG_JUMP) && BotGapDistance(ms->origin, hordir, ms->entitynum) > 0) {
        type |= MOVEDIRFLAG_JUMP;
    }
    vec3_t origin, cmdmove;
    VectorCopy(ms->origin, origin);
    // Lifts the predicted start slightly clear of the floor.
    origin[2] += 0.5f;
    VectorScale(hordir, speed, cmdmove);
    const int liquid = MOVESTOP_ENTERWATER | MOVESTOP_ENTERSLIME | MOVESTOP_ENTERLAVA | MOVESTOP_HITGROUNDDAMAGE;
    aas_clientmove_s move;
    if (type & MOVEDIRFLAG_JUMP) {
        cmdmove[2] = 400;
        AAS_PredictClientMovement(&move, ms->entitynum, origin, presencetype, ktrue, ms->velocity, cmdmove, 1, 30,
                                  0.1f, liquid | MOVESTOP_HITGROUND, 0, kfalse);
        // All 30 predicted frames went by without a landing, so the jump is refused.
        if (move.frames >= 30) return 0;
    } else {
        AAS_PredictClientMovement(&move, ms->entitynum, origin, presencetype, ktrue, ms->velocity, cmdmove, 2, 2,
                                  0.1f, liquid, 0, kfalse);
    }
    // Entering water merely ends the prediction; slime, lava and a damaging landing rule the move
    // out.
    if (move.stopevent & (MOVESTOP_ENTERSLIME | MOVESTOP_ENTERLAVA | MOVESTOP_HITGROUNDDAMAGE)) return 0;
    if (move.stopevent & MOVESTOP_HITGROUND) {
        vec3_t tmpdir;
        VectorNormalize2(move.velocity, tmpdir);
        // After landing the bot may slide on, so both the direction it lands with and the wanted
        // one must be free of gaps.
        if (BotGapDistance(move.endpos, tmpdir, ms->entitynum) > 0) return 0;
        if (BotGapDistance(move.endpos, hordir, ms->entitynum) > 0) return 0;
    }
    vec3_t travelled;
    VectorSubtract(move.endpos, ms->origin, travelled);
    travelled[2] = 0;
    // The prediction must cover at least half a frame's distance, 20 units at speed 400 and 0.1
    // seconds. Anything less means the bot would push against an obstacle.
    if (VectorLength(travelled) < speed * ms->frameseconds * 0.5f) return 0;
    if (type & MOVEDIRFLAG_JUMP) EA_Jump(ms->client);
    if (type & MOVEDIRFLAG_CROUCH) EA_Crouch(ms->client);
    EA_Move(ms->client, hordir, speed);
    return 1;
}

// Returns 0 for an invalid handle as well as for a refused move.
int BotMoveInDirection(int movestate, float *dir, float speed, int type) {
    bot_movestate_s *ms = BotMoveStateFromHandle(movestate);
    if (!ms) return 0;
    if (AAS_Swimming(ms->origin)) return BotSwimInDirection(ms, dir, speed, type);
    return BotWalkInDirection(ms, dir, speed, type);
}

// ---- looking along the route --------------------------------------------------------------

// Adds the stretch from *from to to; 1 when it reaches the look-ahead, with
// the target on it at exactly the remaining distance.
static int BotAddToTarget(vec3_t start, vec3_t end, float maxdist, float *dist, vec3_t target) {
    // With a look-ahead of 100, 70 already covered and a stretch of 50, the sum of 120 is too
    // long, so the target lies 30 units along the stretch. A stretch of 20 would be added whole,
    // with its end as the target for now.
    vec3_t dir;
    VectorSubtract(end, start, dir);
    const float curdist = VectorNormalize(dir);
    if (*dist + curdist < maxdist) {
        VectorCopy(end, target);
        *dist += curdist;
        return 0;
    }
    VectorMA(start, maxdist - *dist, dir, target);
    *dist = maxdist;
    return 1;
}

// Follows the planned route from the bot's position and puts the target lookahead units along it.
// The target may have been written even when the result is 0, so callers should use it only on 1.
int BotMovementViewTarget(int movestate, bot_goal_s *goal, int travelflags, float lookahead, float *target) {
    bot_movestate_s *ms = BotMoveStateFromHandle(movestate);
    if (!ms || !goal || !ms->currentreach || lookahead <= 0) return 0;
    int reachnum = ms->currentreach;
    int lastareanum = ms->prevarea;
    vec3_t origin;
    VectorCopy(ms->origin, origin);
    float dist = 0;
    // A route passes each area at most once; the bound guards a world whose
    // routing would loop.
    for (int step = 0; step < AAS_NumAreas(); step++) {
        aas_reachability_s reach;
        AAS_ReachabilityFromNum(reachnum, &reach);
        if (BotAddToTarget(origin, reach.start, lookahead, &dist, target)) return 1;
        const int type = reach.traveltype & TRAVELTYPE_MASK;
        // What comes after these is not a path to look along, so the view stops at the point where
        // they start.
        if (type == TRAVEL_TELEPORT || type == TRAVEL_ROCKETJUMP || type == TRAVEL_KRXJUMP) return 1;
        // On these the bot is carried, so the stretch from start to end is not counted.
        if (type != TRAVEL_JUMPPAD && type != TRAVEL_ELEVATOR && type != TRAVEL_FUNCBOB) {
            if (BotAddToTarget(reach.start, reach.end, lookahead, &dist, target)) return 1;
        }
        if (reach.areanum == goal->areanum) {
            // The route ends here. If it is shorter than the look-ahead, the target is the goal
            // itself.
            BotAddToTarget(reach.end, goal->origin, lookahead, &dist, target);
            return 1;
        }
        // Only a preview: avoid spots are left out and the watch isn't changed. Passing the area
        // the route came from keeps it from doubling back.
        reachnum = BotGetReachabilityToGoal(reach.end, reach.areanum, ms->prevgoalarea, lastareanum,
                                            &ms->watchedreach, &ms->watchedreachtime, &ms->watchedreachcount, goal,
                                            travelflags, nullptr, 0, nullptr);
        VectorCopy(reach.end, origin);
        lastareanum = reach.areanum;
        if (!reachnum || dist >= lookahead) return 0;
    }
    return 0;
}

int BotVisible(int ent, vec3_t eye, vec3_t target) {
    // Null bounds make this a plain line, and with this contents mask other players' bodies don't
    // hide the target.
    bsp_trace_s trace = AAS_Trace(eye, nullptr, nullptr, target, ent, CONTENTFLAG_SOLID | CONTENTFLAG_PLAYERCLIP);
    return trace.fraction >= 1;
}

// Walks the route towards the goal and returns the first start or end of a reachability that can
// be seen from the goal. It gives up after 20 reachabilities, and returns 0 as well if the start
// already lies in the goal area, because the loop then never runs.
int BotPredictVisiblePosition(float *origin, int areanum, bot_goal_s *goal, int travelflags, float *target) {
    if (!goal || !areanum || !goal->areanum) return 0;
    // An empty watch of its own, so nothing is avoided and no bot's move state is involved.
    int avoidreach = 0, avoidreachtries = 0;
    float avoidreachtime = 0;
    int lastareanum = areanum;
    vec3_t curorigin;
    VectorCopy(origin, curorigin);
    for (int i = 0; i < 20 && areanum != goal->areanum; i++) {
        const int reachnum =
            BotGetReachabilityToGoal(curorigin, areanum, goal->areanum, lastareanum, &avoidreach, &avoidreachtime,
                                     &avoidreachtries, goal, travelflags, nullptr, 0, nullptr);
        if (!reachnum) return 0;
        aas_reachability_s reach;
        AAS_ReachabilityFromNum(reachnum, &reach);
        if (BotVisible(goal->entitynum, goal->origin, reach.start)) {
            VectorCopy(reach.start, target);
            return 1;
        }
        // The end of the reachability into the goal area is accepted even without a line of sight.
        if (BotVisible(goal->entitynum, goal->origin, reach.end) || reach.areanum == goal->areanum) {
            VectorCopy(reach.end, target);
            return 1;
        }
        lastareanum = areanum;
        areanum = reach.areanum;
        VectorCopy(reach.end, curorigin);
    }
    return 0;
}

// ---- small helpers ----------------------------------------------------------------------

float AngleDiff(float ang1, float ang2) {
    // Takes the shorter way round: 350 and 10 differ by 340, which becomes -20, and 10 and 350
    // give 20. It corrects by one turn at most, so the angles should be less than two turns apart.
    float diff = ang1 - ang2;
    if (ang1 > ang2) {
        if (diff > 180) diff -= 360;
    } else if (diff < -180) {
        diff += 360;
    }
    return diff;
}

// Crosses the endless lines through p1, p2 and p3, p4, so the point may lie outside both segments.
// For (0,0)-(2,2) and (0,2)-(2,0), d is -8 and the result (1,1). Parallel lines give d 0; then 0
// is returned and out is left untouched.
int Intersection(vec2_t p1, vec2_t p2, vec2_t p3, vec2_t p4, vec2_t out) {
    const float x1 = p1[0], y1 = p1[1], x2 = p2[0], y2 = p2[1];
    const float x3 = p3[0], y3 = p3[1], x4 = p4[0], y4 = p4[1];
    const float d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    if (d == 0) return 0;
    const float a = x1 * y2 - y1 * x2, b = x3 * y4 - y3 * x4;
    out[0] = (a * (x3 - x4) - (x1 - x2) * b) / d;
    out[1] = (a * (y3 - y4) - (y1 - y2) * b) / d;
    return 1;
}

// ---- set-up and shutdown ------------------------------------------------------------------

int BotSetupMoveAI(void) {
    BotSetBrushModelTypes();
    // The variables are kept, not their values, so the functions above see a later change without
    // a new set-up.
    sv_maxstep = LibVar("sv_step", "18");
    sv_maxbarrier = LibVar("sv_maxbarrier", "32");
    sv_gravity = LibVar("sv_gravity", "800");
    weapindex_rocketlauncher = LibVar("weapindex_rocketlauncher", "5");
    weapindex_krx10k = LibVar("weapindex_krx10k", "9");
    weapindex_grapple = LibVar("weapindex_grapple", "10");
    entitytypemissile = LibVar("entitytypemissile", "3");
    offhandgrapple = LibVar("offhandgrapple", "0");
    cmd_grappleon = LibVar("cmd_grappleon", "grappleon");
    cmd_grappleoff = LibVar("cmd_grappleoff", "grappleoff");
    return BOTLIBERR_NOERROR;
}

// Frees the remaining move states, so all handles become invalid. With the variable pointers
// cleared, the functions that read them answer with their fallbacks instead of following old
// pointers.
void BotShutdownMoveAI(void) {
    for (int i = 1; i <= MAX_MOVESTATES; i++) {
        if (!botmovestates[i]) continue;
        FreeMemory(botmovestates[i]);
        botmovestates[i] = nullptr;
    }
    sv_maxstep = sv_maxbarrier = sv_gravity = nullptr;
    weapindex_rocketlauncher = weapindex_krx10k = weapindex_grapple = nullptr;
    entitytypemissile = offhandgrapple = cmd_grappleon = cmd_grappleoff = nullptr;
}
