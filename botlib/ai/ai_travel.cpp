// Movement by travel type: one handler per reachability type while the bot
// is on ground, swimming or at a ladder, and one (the finish handler) while
// it is in the air. Each starts from a cleared result, issues elementary
// actions for the state's client and fills the result.
#include "botlib/ai/ai_movement.h"

#include "botlib/ai/ea_input.h"
#include "botlib/base/lib_local.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// The handlers OR bits into flags and write failure, type and weapon only when they have something
// to say, so these fields must start at zero; an unfilled local would hand back stack garbage.
static bot_moveresult_s Cleared(void) {
    bot_moveresult_s result;
    memset(&result, 0, sizeof(result));
    return result;
}

// Returns the raw flag bit and not 0 or 1, so use it as a truth value and don't compare it with
// ktrue.
static int Swimming(const bot_movestate_s *ms) { return ms->moveflags & MOVEFLAG_SWIMMING; }

// The horizontal direction from the bot to a point (normalised) and its
// distance before normalising.
static float HorizontalDir(const bot_movestate_s *ms, const vec3_t point, vec3_t dir) {
    dir[0] = point[0] - ms->origin[0];
    dir[1] = point[1] - ms->origin[1];
    // The height is dropped before normalising, so the returned length is the horizontal distance
    // and a target straight above or below counts as near.
    dir[2] = 0;
    return VectorNormalize(dir);
}

// The same, keeping the vertical part while swimming.
static float DirUnlessSwimming(const bot_movestate_s *ms, const vec3_t point, vec3_t dir) {
    VectorSubtract(point, ms->origin, dir);
    if (!Swimming(ms)) dir[2] = 0;
    return VectorNormalize(dir);
}

// k x distance, at most max.
static float Capped(float k, float dist, float max) { return k * (dist > max / k ? max / k : dist); }

// Issues the move and reports the same direction in the result. Handlers that jump, press forward
// or leave the move to BotCheckBarrierJump bypass this and copy the direction themselves.
static void Move(bot_movestate_s *ms, vec3_t dir, float speed, bot_moveresult_s *result) {
    EA_Move(ms->client, dir, speed);
    VectorCopy(dir, result->movedirection);
}

// ---- walking, crouching, jumping ------------------------------------------------------

bot_moveresult_s BotTravel_Walk(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    vec3_t hordir;
    float dist = HorizontalDir(ms, reach->start, hordir);
    BotCheckBlocked(ms, hordir, ktrue, &result);
    // Close to the start the aim switches to the end, and dist is measured anew. The crouch test
    // below therefore works on the distance to whichever point is now the target, while the
    // blocked check above was made towards the start.
    if (dist < 10) dist = HorizontalDir(ms, reach->end, hordir);
    // An area without normal presence can't be entered standing, so the bot ducks shortly before
    // the target point and not during the whole approach.
    if (!(AAS_AreaPresenceType(reach->areanum) & PRESENCE_NORMAL) && dist < 20) EA_Crouch(ms->client);
    const int gapdist = BotGapDistance(ms->origin, hordir, ms->entitynum);
    float speed;
    if (ms->moveflags & MOVEFLAG_WALK) {
        // A gap ahead slows the bot in proportion to how far off it is: at 50 units it walks at 70
        // or runs at 140. With a result of 0 the full 200 or 400 applies.
        speed = gapdist > 0 ? 20.0f + gapdist : 200.0f;
        EA_Walk(ms->client);
    } else {
        speed = gapdist > 0 ? 40.0f + 2.0f * gapdist : 400.0f;
    }
    Move(ms, hordir, speed, &result);
    return result;
}

bot_moveresult_s BotFinishTravel_Walk(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    vec3_t hordir;
    const float dist = HorizontalDir(ms, reach->end, hordir);
    Move(ms, hordir, Capped(3, dist, 300), &result);
    return result;
}

// Heads for the end from the first call, without going through the start, and holds the crouch on
// every call so the bot doesn't stand up halfway.
bot_moveresult_s BotTravel_Crouch(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    vec3_t hordir;
    HorizontalDir(ms, reach->end, hordir);
    BotCheckBlocked(ms, hordir, ktrue, &result);
    EA_Crouch(ms->client);
    Move(ms, hordir, 400, &result);
    return result;
}

bot_moveresult_s BotTravel_BarrierJump(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    vec3_t hordir;
    const float dist = HorizontalDir(ms, reach->start, hordir);
    BotCheckBlocked(ms, hordir, ktrue, &result);
    // Within 9 units of the start the bot jumps without a horizontal move; the push over the
    // barrier is left to the finish handler.
    if (dist < 9) {
        EA_Jump(ms->client);
    } else {
        // Capped makes a linear slow-down: with factor 6 and limit 360 the speed is full from 60
        // units on, 180 at 30 units and 54 at 9.
        EA_Move(ms->client, hordir, Capped(6, dist, 360));
    }
    // The jump branch issues no move, so the direction is reported here for both branches.
    VectorCopy(hordir, result.movedirection);
    return result;
}

bot_moveresult_s BotFinishTravel_BarrierJump(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    // While the bot still rises at 250 or more nothing is issued, so it gains height first and is
    // pushed towards the end once the rise has slowed.
    if (ms->velocity[2] < 250) {
        vec3_t hordir;
        hordir[0] = reach->end[0] - ms->origin[0];
        hordir[1] = reach->end[1] - ms->origin[1];
        hordir[2] = 0;
        BotCheckBlocked(ms, hordir, ktrue, &result);
        Move(ms, hordir, 400, &result);
    }
    return result;
}

// The point the run-up for a jump starts from: up to 80 units behind the
// reachability start, stopping before the first point that leaves the area
// the reachability was chosen in.
static void BotJumpRunUpPoint(bot_movestate_s *ms, aas_reachability_s *reach, vec3_t runup) {
    vec3_t runstart, hordir;
    // Only the horizontal direction from the reachability start to this point is used; how far
    // away the point lies doesn't matter.
    AAS_JumpReachRunStart(reach, runstart);
    hordir[0] = runstart[0] - reach->start[0];
    hordir[1] = runstart[1] - reach->start[1];
    hordir[2] = 0;
    VectorNormalize(hordir);
    // The full 80 units stand if all eight probes below stay inside the area.
    VectorMA(reach->start, 80, hordir, runup);
    // Probes lie at 10, 20 and so on up to 80 units. When one falls outside, the run-up ends at
    // the probe before it: a miss at 40 gives 30, and a miss at 10 gives the reachability start
    // itself.
    for (int dist = 0; dist < 80; dist += 10) {
        vec3_t test;
        VectorMA(reach->start, (float)(dist + 10), hordir, test);
        // Lifted a little so the probe doesn't sit exactly at the height of the start, where a
        // floor plane could decide the area.
        test[2] += 2;
        if (AAS_PointAreaNum(test) != ms->reachchoicearea) {
            VectorMA(reach->start, (float)dist, hordir, runup);
            break;
        }
    }
}

// Works in two phases without storing which one it is in: back to the run-up point, then forward
// over the start with a jump. The phase is worked out from the bot's position on each call, so the
// forward run has to keep satisfying the test below.
bot_moveresult_s BotTravel_Jump(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    vec3_t runup, dir1, dir2, hordir;
    BotJumpRunUpPoint(ms, reach, runup);
    const float dist1 = HorizontalDir(ms, reach->start, dir1);
    const float dist2 = HorizontalDir(ms, runup, dir2);
    // Opposite directions mean that the bot stands between the start and the run-up point. With
    // the run-up 80 units back and the bot at 75, one direction points forward and the other back,
    // the dot product is -1 and the run goes on. The distance test covers arriving at the run-up
    // point, and also a run-up that coincides with the start, where both directions are equal and
    // the dot product is 1.
    if (DotProduct(dir1, dir2) < -0.8f || dist2 < 5) {
        HorizontalDir(ms, reach->end, hordir);
        // The jump is issued within 24 units of the start and the delayed jump from 24 up to 32;
        // farther away the bot just runs.
        if (dist1 < 24) EA_Jump(ms->client);
        else if (dist1 < 32) EA_DelayedJump(ms->client);
        Move(ms, hordir, 600, &result);
        // Set on every call of the forward run, before the jump itself. BotFinishTravel_Jump
        // steers only when this is nonzero.
        ms->jumpedreach = ms->currentreach;
    } else {
        Move(ms, dir2, Capped(5, dist2, 400), &result);
    }
    return result;
}

bot_moveresult_s BotFinishTravel_Jump(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    // In the air without a recorded jump, for example after a fall while walking back for the
    // run-up, the bot isn't steered at the far end.
    if (!ms->jumpedreach) return result;
    vec3_t hordir, hordir2;
    const float dist = HorizontalDir(ms, reach->end, hordir);
    hordir2[0] = reach->end[0] - reach->start[0];
    hordir2[1] = reach->end[1] - reach->start[1];
    hordir2[2] = 0;
    VectorNormalize(hordir2);
    // The direction to the end now points more than 120 degrees away from the direction of the
    // jump, so the bot has flown past the end. If it is less than 24 units past, it lets itself
    // drop and doesn't push back.
    if (DotProduct(hordir, hordir2) < -0.5f && dist < 24) return result;
    Move(ms, hordir, 800, &result);
    return result;
}

bot_moveresult_s BotTravel_Ladder(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    vec3_t dir, viewdir, zero = {0, 0, 0};
    VectorSubtract(reach->end, ms->origin, dir);
    VectorNormalize(dir);
    // Tripling the vertical part makes the bot look more steeply than the straight line to the
    // end. A direction of (0.6, 0, 0.8), about 53 degrees up, becomes (0.6, 0, 2.4), about 76
    // degrees.
    VectorSet(viewdir, dir[0], dir[1], 3 * dir[2]);
    vectoangles(viewdir, result.wantedviewangles);
    // No direct move is given; the climb comes from pressing forward along the wanted view, so the
    // angles above and the view flag below are part of the movement.
    EA_Move(ms->client, zero, 0);
    EA_MoveForward(ms->client);
    result.flags |= MOVERESULT_VIEW_FROM_MOVE;
    VectorCopy(dir, result.movedirection);
    return result;
}

bot_moveresult_s BotTravel_WalkOffLedge(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    vec3_t dir, hordir;
    VectorSubtract(reach->start, ms->origin, dir);
    VectorNormalize(dir);
    // This check looks along the full direction to the start, height included. The second one
    // below follows the horizontal direction that is finally moved in, which may by then lead to
    // the end.
    BotCheckBlocked(ms, dir, ktrue, &result);
    const float reachhordist = DistanceHorizontal(reach->start, reach->end);
    const float dist = HorizontalDir(ms, reach->start, hordir);
    float speed;
    // From 48 units on the bot aims past the ledge at the landing point, so the speed chosen here
    // is the one it leaves the edge with.
    if (dist < 48) {
        HorizontalDir(ms, reach->end, hordir);
        // The end lies almost straight below, so a slow step off the edge is enough; more speed
        // would carry the bot beyond it.
        if (reachhordist < 20) {
            speed = 100;
        } else if (!AAS_HorizontalVelocityForJump(0, reach->start, reach->end, &speed)) {
            speed = 400;
        }
    } else if (reachhordist < 20) {
        // Braking on the way to a steep drop: 400 from 64 units outwards, down to 336 at 48 units,
        // where the branch above takes over with 100.
        speed = 144 + 4 * dist;
        if (speed > 400) speed = 400;
    } else {
        speed = 400;
    }
    BotCheckBlocked(ms, hordir, ktrue, &result);
    Move(ms, hordir, speed, &result);
    return result;
}

// Predicts the fall without any steering and returns the direction and speed that make up for the
// miss at the goal's height. It returns 1 on success. After 50 steps without coming down to that
// height it returns 0 with a cleared direction, so the caller must supply its own.
int BotAirControl(vec3_t origin, vec3_t velocity, vec3_t goal, vec3_t dir, float *speed) {
    vec3_t org, vel;
    VectorCopy(origin, org);
    // From here on vel is the distance covered in one step of 0.1 seconds and not a speed. The
    // loop thus looks at most 5 seconds ahead.
    VectorScale(velocity, 0.1f, vel);
    for (int i = 0; i < 50; i++) {
        // Gravity changes the speed by a tenth of its value per step, and one step covers a tenth
        // of the speed, hence 0.01. A gravity of 800 takes 8 units off each step's vertical
        // distance.
        vel[2] -= BotGravity() * 0.01f;
        if (vel[2] < 0 && org[2] + vel[2] < goal[2]) {
            // The last step is cut so that it ends exactly at the goal's height. From height 10
            // with a goal at 4 and a step of -12 the factor is 0.5. What remains between org and
            // goal is then purely horizontal.
            VectorScale(vel, (goal[2] - org[2]) / vel[2], vel);
            VectorAdd(org, vel, org);
            VectorSubtract(goal, org, dir);
            const float dist = VectorNormalize(dir);
            *speed = Capped(13, dist, 416);
            return 1;
        }
        VectorAdd(org, vel, org);
    }
    VectorClear(dir);
    *speed = 400;
    return 0;
}

bot_moveresult_s BotFinishTravel_WalkOffLedge(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    vec3_t dir, hordir, end;
    VectorSubtract(reach->end, ms->origin, dir);
    BotCheckBlocked(ms, dir, ktrue, &result);
    const float dist = HorizontalDir(ms, reach->end, hordir);
    // Farther out than 16 units the aim lies 16 units beyond the end along the line of flight, so
    // the bot lands on the ledge and not just at its rim.
    if (dist > 16) VectorMA(reach->end, 16, hordir, end);
    else VectorCopy(reach->end, end);
    float speed;
    // A failed prediction leaves hordir cleared, so it must be filled again before the move.
    if (!BotAirControl(ms->origin, ms->velocity, end, hordir, &speed)) {
        hordir[0] = reach->end[0] - ms->origin[0];
        hordir[1] = reach->end[1] - ms->origin[1];
        hordir[2] = 0;
        speed = 400;
    }
    Move(ms, hordir, speed, &result);
    return result;
}

// ---- water -----------------------------------------------------------------------------

bot_moveresult_s BotTravel_Swim(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    vec3_t dir;
    // The height stays in the direction, since a swimming bot has to rise or dive to the point;
    // the same direction serves as the wanted view.
    VectorSubtract(reach->start, ms->origin, dir);
    VectorNormalize(dir);
    BotCheckBlocked(ms, dir, ktrue, &result);
    Move(ms, dir, 400, &result);
    vectoangles(dir, result.wantedviewangles);
    result.flags |= MOVERESULT_VIEW_FROM_SWIM;
    return result;
}

bot_moveresult_s BotTravel_WaterJump(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    vec3_t dir, hordir;
    VectorSubtract(reach->end, ms->origin, dir);
    // The look is lifted by 15 units plus a random part of up to 40 either way, so the offset lies
    // between -25 and 55 and changes from call to call.
    dir[2] += 15 + K_flrand(-1, 1) * 40;
    VectorNormalize(dir);
    const float dist = HorizontalDir(ms, reach->end, hordir);
    EA_MoveForward(ms->client);
    // Upward movement is added only near the edge; before that the bot just presses forward.
    if (dist < 40) EA_MoveUp(ms->client);
    vectoangles(dir, result.wantedviewangles);
    result.flags |= MOVERESULT_VIEW_FROM_MOVE;
    VectorCopy(dir, result.movedirection);
    return result;
}

bot_moveresult_s BotFinishTravel_WaterJump(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    if (ms->moveflags & MOVEFLAG_WATERJUMP) return result;
    vec3_t pnt;
    VectorCopy(ms->origin, pnt);
    // Steering goes on only while there is water, slime or lava 32 units below the origin. Once
    // the bot is over dry ground it gets no more input from here.
    pnt[2] -= 32;
    if (!(AAS_PointContents(pnt) & (CONTENTFLAG_WATER | CONTENTFLAG_SLIME | CONTENTFLAG_LAVA))) return result;
    vec3_t dir;
    VectorSubtract(reach->end, ms->origin, dir);
    dir[0] += K_flrand(-1, 1) * 10;
    dir[1] += K_flrand(-1, 1) * 10;
    // The aim is 60 to 80 units above the end, which keeps the bot pushing up and over the edge.
    dir[2] += 70 + K_flrand(-1, 1) * 10;
    Move(ms, dir, 400, &result);
    vectoangles(dir, result.wantedviewangles);
    result.flags |= MOVERESULT_VIEW_FROM_MOVE;
    return result;
}

bot_moveresult_s BotTravel_Teleport(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    // The teleport has already happened, so the start now lies behind the bot; walking on towards
    // it would lead away from the exit.
    if (ms->moveflags & MOVEFLAG_TELEPORTED) return result;
    vec3_t hordir;
    const float dist = DirUnlessSwimming(ms, reach->start, hordir);
    BotCheckBlocked(ms, hordir, ktrue, &result);
    Move(ms, hordir, dist < 30 ? 200.0f : 400.0f, &result);
    if (Swimming(ms)) result.flags |= MOVERESULT_VIEW_FROM_SWIM;
    return result;
}

// ---- movers ----------------------------------------------------------------------------

static int MoverModel(const aas_reachability_s *reach) { return reach->facenum & 0x0000FFFF; }

// The mover's position and bounds. Bounds are asked for only for a model a
// mover entity carries: an unknown model number would end the process in
// the collision model. 0 after "no entity with model %d\n".
static int MoverBounds(int modelnum, vec3_t origin, vec3_t mins, vec3_t maxs, const char *missing) {
    vec3_t angles = {0, 0, 0};
    if (!AAS_OriginOfMoverWithModelNum(modelnum, origin)) {
        // The message text comes from the caller and must hold exactly one %d for the model
        // number.
        BotImport().Print(BOTPRINT_MESSAGE, missing, modelnum);
        // Cleared outputs give a caller that ignores the return value, such as MoverBottomCenter,
        // defined numbers to compute with.
        VectorClear(origin);
        VectorClear(mins);
        VectorClear(maxs);
        return 0;
    }
    vec3_t modelorigin;
    // The collision model's own origin is received in modelorigin and dropped; callers get the
    // origin of the mover entity, which follows its current position.
    AAS_BSPModelMinsMaxsOrigin(modelnum, angles, mins, maxs, modelorigin);
    return 1;
}

// Two tests: the origin must lie within the mover's horizontal bounds widened by 16 units, and a
// trace downwards must hit an entity with the same model. The first one alone would also accept a
// bot far above or below the mover.
int BotOnMover(vec3_t origin, int entnum, aas_reachability_s *reach) {
    const int modelnum = MoverModel(reach);
    vec3_t modelorigin, mins, maxs;
    if (!MoverBounds(modelnum, modelorigin, mins, maxs, "no entity with model %d\n")) return 0;
    for (int i = 0; i < 2; i++) {
        if (origin[i] > modelorigin[i] + maxs[i] + 16) return 0;
        if (origin[i] < modelorigin[i] + mins[i] - 16) return 0;
    }
    // The flat box sweeps from 24 units above the origin to 48 below it. Its half height of 8
    // means that a surface down to 56 units below the origin is found.
    vec3_t org, end, boxmins = {-16, -16, -8}, boxmaxs = {16, 16, 8};
    VectorCopy(origin, org);
    org[2] += 24;
    VectorCopy(origin, end);
    end[2] -= 48;
    bsp_trace_s trace = AAS_Trace(org, boxmins, boxmaxs, end, entnum, CONTENTFLAG_SOLID | CONTENTFLAG_PLAYERCLIP);
    if (trace.startsolid || trace.allsolid || trace.ent == BOT_ENTITYNUM_NONE) return 0;
    // Keeps an entity number outside the entity table away from the model lookup.
    if (trace.ent < 0 || trace.ent >= AAS_MaxEntities()) return 0;
    return AAS_EntityModelNum(trace.ent) == modelnum;
}

void MoverBottomCenter(aas_reachability_s *reach, vec3_t bottomcenter) {
    vec3_t modelorigin, mins, maxs, mid;
    MoverBounds(MoverModel(reach), modelorigin, mins, maxs, "no entity with model %d\n");
    VectorAdd(mins, maxs, mid);
    VectorScale(mid, 0.5f, mid);
    VectorAdd(modelorigin, mid, bottomcenter);
    // The height is taken from the reachability start and not from the model, so the point stays
    // level with the start while the mover travels.
    bottomcenter[2] = reach->start[2];
}

int MoverDown(aas_reachability_s *reach) {
    vec3_t origin, mins, maxs;
    if (!MoverBounds(MoverModel(reach), origin, mins, maxs, "no entity with model %d\n")) return 0;
    // Down means that the top of the model is strictly below the start: with a start at 100, a top
    // at 96 counts and a top at 100 doesn't. A missing entity also gives 0, which makes
    // BotTravel_Elevator wait.
    return origin[2] + maxs[2] < reach->start[2];
}

// Unpacks a bobbing mover from the reachability: the low half of facenum is the model and the high
// half its spawnflags, while edgenum holds the two end positions along the axis of movement. All
// three points are centres of the model, so callers can compare them by plain distance.
void BotFuncBobStartEnd(aas_reachability_s *reach, vec3_t start, vec3_t end, vec3_t origin) {
    const int modelnum = MoverModel(reach);
    // The shift is done unsigned so that a set top bit doesn't smear into the flags.
    const int spawnflags = (int)((uint32_t)reach->facenum >> 16);
    vec3_t mins, maxs;
    if (!MoverBounds(modelnum, origin, mins, maxs, "BotFuncBobStartEnd: no entity with model %d\n")) {
        VectorClear(start);
        VectorClear(end);
        return;
    }
    vec3_t mid;
    VectorAdd(mins, maxs, mid);
    VectorScale(mid, 0.5f, mid);
    VectorCopy(mid, start);
    VectorCopy(mid, end);
    // Bit 1 selects x, bit 2 selects y and neither selects z; with both set x wins.
    const int axis = (spawnflags & 1) ? 0 : (spawnflags & 2) ? 1 : 2;
    const uint32_t edge = (uint32_t)reach->edgenum;
    // The high half is the start and the low half the end, both signed. An edge number of
    // 0xFFC00040 gives -64 and 64; without the signed cast the start would read 65472.
    start[axis] = (float)(int16_t)(uint16_t)(edge >> 16);
    end[axis] = (float)(int16_t)(uint16_t)(edge & 0xFFFF);
    // The entity's displacement is added along the axis of movement only. On the other two axes
    // origin equals start and end, so the distances between them measure nothing but the travel
    // left.
    for (int i = 0; i < 3; i++) {
        if (i == axis) origin[i] += mid[i];
        else origin[i] = mid[i];
    }
}

// Standing on the mover: towards its bottom centre beyond 10 units.
static void BotToMoverCenter(bot_movestate_s *ms, aas_reachability_s *reach, bot_moveresult_s *result) {
    vec3_t bottomcenter, hordir;
    MoverBottomCenter(reach, bottomcenter);
    // The 10 unit dead zone keeps the bot from jittering around the centre during the ride.
    const float dist = HorizontalDir(ms, bottomcenter, hordir);
    if (dist > 10) Move(ms, hordir, Capped(4, dist, 400), result);
}

// Standing on the mover at the right height: off it towards the end.
static void BotOffMover(bot_movestate_s *ms, aas_reachability_s *reach, bot_moveresult_s *result) {
    vec3_t hordir;
    HorizontalDir(ms, reach->end, hordir);
    // BotCheckBarrierJump returns nonzero when it has dealt with the step itself; the plain move
    // is given only when it hasn't.
    if (!BotCheckBarrierJump(ms, hordir, 100)) EA_Move(ms->client, hordir, 400);
    VectorCopy(hordir, result->movedirection);
}

// Within 64 of the reachability end: the last step, and the reachability
// is done.
static int BotNearMoverEnd(bot_movestate_s *ms, aas_reachability_s *reach, bot_moveresult_s *result) {
    vec3_t dir;
    VectorSubtract(reach->end, ms->origin, dir);
    const float dist = VectorLength(dir);
    // The distance includes the height, so a bot standing below or above a distant end doesn't
    // count as having arrived.
    if (dist >= 64) return 0;
    const float speed = Capped(6, dist, 360);
    if (Swimming(ms) || !BotCheckBarrierJump(ms, dir, 50)) {
        if (speed > 5) EA_Move(ms->client, dir, speed);
    }
    VectorCopy(dir, result->movedirection);
    if (Swimming(ms)) result->flags |= MOVERESULT_VIEW_FROM_SWIM;
    ms->reachexpiretime = 0;
    return 1;
}

// Waiting for the mover near the reachability start.
static void BotWaitForMover(bot_movestate_s *ms, vec3_t dir1, float dist1, int type, bot_moveresult_s *result) {
    BotCheckBlocked(ms, dir1, kfalse, result);
    if (!Swimming(ms) && !BotCheckBarrierJump(ms, dir1, 50)) {
        const float speed = Capped(6, dist1, 360);
        if (speed > 5) EA_Move(ms->client, dir1, speed);
    }
    VectorCopy(dir1, result->movedirection);
    result->type = type;
    // The type tells the caller which kind of mover is being waited for, and the flag marks
    // standing still as intended.
    result->flags |= MOVERESULT_WAITING;
    if (Swimming(ms)) result->flags |= MOVERESULT_VIEW_FROM_SWIM;
}

// The mover is there: onto it, through the start or straight to its centre.
static void BotBoardMover(bot_movestate_s *ms, aas_reachability_s *reach, vec3_t dir1, float dist1,
                          bot_moveresult_s *result) {
    vec3_t bottomcenter, dir2, dir;
    MoverBottomCenter(reach, bottomcenter);
    const float dist2 = DirUnlessSwimming(ms, bottomcenter, dir2);
    float dist;
    // The bot goes straight for the centre if it is almost at the start, if the centre is nearer
    // than the start, or if the start lies behind it. With the start 100 units ahead and the
    // centre 130 ahead it still goes through the start, which brings it on at the intended side.
    if (dist1 < 20 || dist2 < dist1 || DotProduct(dir1, dir2) < 0) {
        VectorCopy(dir2, dir);
        dist = dist2;
    } else {
        VectorCopy(dir1, dir);
        dist = dist1;
    }
    BotCheckBlocked(ms, dir, kfalse, result);
    if (!Swimming(ms) && !BotCheckBarrierJump(ms, dir, 50)) EA_Move(ms->client, dir, Capped(6, dist, 360));
    VectorCopy(dir, result->movedirection);
    if (Swimming(ms)) result->flags |= MOVERESULT_VIEW_FROM_SWIM;
}

bot_moveresult_s BotTravel_Elevator(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    if (BotOnMover(ms->origin, ms->entitynum, reach)) {
        // The test for standing on the mover comes first: during the ride the bot stays centred,
        // and it steps off once its height is within the barrier height of the end.
        if (std::fabs(ms->origin[2] - reach->end[2]) < BotMaxBarrier()) BotOffMover(ms, reach, &result);
        else BotToMoverCenter(ms, reach, &result);
        return result;
    }
    if (BotNearMoverEnd(ms, reach, &result)) return result;
    vec3_t dir1;
    const float dist1 = DirUnlessSwimming(ms, reach->start, dir1);
    // While the mover is away the bot waits at the start, so it doesn't walk into the empty shaft.
    if (!MoverDown(reach)) BotWaitForMover(ms, dir1, dist1, MOVERESULTTYPE_ELEVATOR_RIDE, &result);
    else BotBoardMover(ms, reach, dir1, dist1, &result);
    return result;
}

bot_moveresult_s BotFinishTravel_Elevator(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    vec3_t bottomcenter, bottomdir, topdir;
    MoverBottomCenter(reach, bottomcenter);
    VectorSubtract(bottomcenter, ms->origin, bottomdir);
    VectorSubtract(reach->end, ms->origin, topdir);
    // Only the heights are compared. A bot 30 units above the bottom and 200 below the end turns
    // to the bottom centre; on a tie the bottom wins. The pointer lets just the chosen direction
    // be normalised.
    vec3_t *dir = std::fabs(bottomdir[2]) <= std::fabs(topdir[2]) ? &bottomdir : &topdir;
    VectorNormalize(*dir);
    EA_Move(ms->client, *dir, 300);
    return result;
}

bot_moveresult_s BotTravel_FuncBobbing(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    vec3_t bob_start, bob_end, bob_origin;
    BotFuncBobStartEnd(reach, bob_start, bob_end, bob_origin);
    if (BotOnMover(ms->origin, ms->entitynum, reach)) {
        // The bot leaves within 24 units of the mover's end position, while boarding below asks
        // for the mover within 16 units of its start position. At other times it centres itself or
        // waits.
        if (Distance(bob_origin, bob_end) < 24) BotOffMover(ms, reach, &result);
        else BotToMoverCenter(ms, reach, &result);
        return result;
    }
    if (BotNearMoverEnd(ms, reach, &result)) return result;
    vec3_t dir1;
    const float dist1 = DirUnlessSwimming(ms, reach->start, dir1);
    if (Distance(bob_origin, bob_start) > 16) BotWaitForMover(ms, dir1, dist1, MOVERESULTTYPE_FUNCBOB_WAIT, &result);
    else BotBoardMover(ms, reach, dir1, dist1, &result);
    return result;
}

bot_moveresult_s BotFinishTravel_FuncBobbing(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    vec3_t bob_start, bob_end, bob_origin, dir;
    BotFuncBobStartEnd(reach, bob_start, bob_end, bob_origin);
    if (Distance(bob_origin, bob_end) < 16) {
        const float dist = DirUnlessSwimming(ms, reach->end, dir);
        // The two branches meet at 60 units, where 6 times the distance is 360 as well. Moves of
        // speed 5 or less are left out.
        if (dist > 60) Move(ms, dir, 360, &result);
        else if (6 * dist > 5) Move(ms, dir, 6 * dist, &result);
        if (Swimming(ms)) result.flags |= MOVERESULT_VIEW_FROM_SWIM;
        return result;
    }
    vec3_t bottomcenter;
    MoverBottomCenter(reach, bottomcenter);
    // The mover isn't at its end position yet, so the bot steers back over its centre and not
    // towards the end.
    const float dist = DirUnlessSwimming(ms, bottomcenter, dir);
    if (dist > 5) Move(ms, dir, Capped(4, dist, 400), &result);
    return result;
}

// ---- grapple ---------------------------------------------------------------------------

int GrappleState(bot_movestate_s *ms, aas_reachability_s *) {
    // The answers are 2 for being pulled, 1 for a grapple missile among the entities and 0 for
    // neither. The pull is tested first because it needs no entity search.
    if (ms->moveflags & MOVEFLAG_GRAPPLEPULL) return 2;
    for (int i = AAS_NextEntity(0); i; i = AAS_NextEntity(i)) {
        aas_entityinfo_s entinfo;
        AAS_EntityInfo(i, &entinfo);
        if (entinfo.type == BotEntityTypeMissile() && entinfo.weapon == BotWeaponGrapple()) return 1;
    }
    return 0;
}

void BotResetGrapple(bot_movestate_s *ms) {
    aas_reachability_s reach;
    AAS_ReachabilityFromNum(ms->currentreach, &reach);
    // A current grapple reachability still needs the hook, and BotTravel_Grapple ends it by
    // itself. This clean-up is for a hook left over after the bot changed to another kind of
    // travel.
    if ((reach.traveltype & TRAVELTYPE_MASK) == TRAVEL_GRAPPLEHOOK) return;
    if (!(ms->moveflags & MOVEFLAG_GRAPPLEACTIVE) && !ms->grappleseentime) return;
    if (BotOffhandGrapple()) EA_Command(ms->client, BotCmdGrappleOff());
    ms->moveflags &= ~MOVEFLAG_GRAPPLEACTIVE;
    ms->grappleseentime = 0;
}

// Runs in three stages kept in moveflags: aiming and walking to the start while neither flag is
// set, pulling while GRAPPLEACTIVE is set, and finished once GRAPPLEDONE is set. The offhand
// grapple is switched by client commands; the other one is a weapon that must be selected and
// fired.
bot_moveresult_s BotTravel_Grapple(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    const float now = AAS_Time();
    const int offhand = BotOffhandGrapple();
    if (ms->moveflags & MOVEFLAG_GRAPPLEDONE) {
        if (offhand) EA_Command(ms->client, BotCmdGrappleOff());
        ms->moveflags &= ~MOVEFLAG_GRAPPLEACTIVE;
        return result;
    }
    if (!offhand) {
        result.weapon = BotWeaponGrapple();
        result.flags |= MOVERESULT_WEAPON_SET;
    }
    if (ms->moveflags & MOVEFLAG_GRAPPLEACTIVE) {
        const float dist = DistanceHorizontal(reach->end, ms->origin);
        const int state = GrappleState(ms, reach);
        bool ended = false;
        if (state && dist < 48) {
            // Near the end the pull is over as soon as a call gains less than 1 unit: from 40 to
            // 39.5 ends it, from 40 to 30 doesn't.
            if (ms->prevgrappledist - dist < 1) ended = true;
        } else if (!state || (state == 2 && dist > ms->prevgrappledist - 2)) {
            // With no hook found, or a pull that gains less than 2 units per call, the bot gives
            // up only after GRAPPLE_UNSEEN_TIME without progress. A single bad frame doesn't drop
            // the hook.
            if (ms->grappleseentime < now - GRAPPLE_UNSEEN_TIME) ended = true;
        } else {
            ms->grappleseentime = now;
        }
        if (ended) {
            if (offhand) EA_Command(ms->client, BotCmdGrappleOff());
            ms->moveflags &= ~MOVEFLAG_GRAPPLEACTIVE;
            ms->moveflags |= MOVEFLAG_GRAPPLEDONE;
            ms->reachexpiretime = 0;
        } else {
            // The weapon grapple needs the attack repeated on every call to hold on, while the
            // offhand command was given once at the start.
            if (!offhand) EA_Attack(ms->client);
            ms->prevgrappledist = dist;
        }
        return result;
    }
    // Renewed on every call while aiming, so the give-up time counts from the shot and not from an
    // earlier use.
    ms->grappleseentime = now;
    vec3_t dir, eye, viewdir;
    const float dist = DirUnlessSwimming(ms, reach->start, dir);
    VectorAdd(ms->origin, ms->viewoffset, eye);
    VectorSubtract(reach->end, eye, viewdir);
    vectoangles(viewdir, result.wantedviewangles);
    result.flags |= MOVERESULT_VIEW_FROM_MOVE;
    // The shot needs the bot within 5 units of the start and both pitch and yaw within 2 degrees;
    // until then it keeps walking and turning.
    if (dist < 5 && std::fabs(AngleDiff(result.wantedviewangles[0], ms->viewangles[0])) < 2 &&
        std::fabs(AngleDiff(result.wantedviewangles[1], ms->viewangles[1])) < 2) {
        bsp_trace_s trace = AAS_Trace(eye, nullptr, nullptr, reach->end, ms->entitynum, CONTENTFLAG_SOLID);
        // Something stands more than 16 units before the hook point, so the hook would catch in
        // the wrong place. The attempt is reported as a failure without firing.
        if (Distance(trace.endpos, reach->end) > 16) {
            result.failure = ktrue;
            return result;
        }
        if (offhand) EA_Command(ms->client, BotCmdGrappleOn());
        else EA_Attack(ms->client);
        ms->moveflags |= MOVEFLAG_GRAPPLEACTIVE;
        // Larger than any real distance, so the first call of the pull counts as progress.
        ms->prevgrappledist = 999999;
    } else {
        const float speed = dist < 70 ? 4 * dist : 400;
        BotCheckBlocked(ms, dir, ktrue, &result);
        Move(ms, dir, speed, &result);
    }
    const int areanum = AAS_PointAreaNum(ms->origin);
    // The bot has drifted into another area than the one this reachability was chosen in. Area 0,
    // meaning no area, is ignored.
    if (areanum && areanum != ms->reachchoicearea) ms->reachexpiretime = 0;
    return result;
}

// ---- weapon jumps and jump pads -----------------------------------------------------------

static bot_moveresult_s BotTravel_WeaponJump(bot_movestate_s *ms, aas_reachability_s *reach, int weapon) {
    bot_moveresult_s result = Cleared();
    vec3_t hordir;
    const float dist = HorizontalDir(ms, reach->start, hordir);
    vectoangles(hordir, result.wantedviewangles);
    // Pitch 90 looks straight down, so the shot goes into the ground under the bot and throws it
    // up.
    result.wantedviewangles[PITCH] = 90;
    if (dist < 5 && std::fabs(AngleDiff(result.wantedviewangles[PITCH], ms->viewangles[PITCH])) < 5 &&
        std::fabs(AngleDiff(result.wantedviewangles[YAW], ms->viewangles[YAW])) < 5) {
        // The aim changes from the start to the end in the same call as the jump, so the view set
        // below already has the yaw towards the end.
        HorizontalDir(ms, reach->end, hordir);
        EA_Jump(ms->client);
        EA_Attack(ms->client);
        Move(ms, hordir, 800, &result);
        ms->jumpedreach = ms->currentreach;
    } else {
        Move(ms, hordir, Capped(5, dist, 400), &result);
    }
    // Computed again because hordir may have changed since the test above; without this the view
    // would keep the yaw towards the start.
    vectoangles(hordir, result.wantedviewangles);
    result.wantedviewangles[PITCH] = 90;
    EA_View(ms->client, result.wantedviewangles);
    result.flags |= MOVERESULT_VIEW_SET;
    EA_SelectWeapon(ms->client, weapon);
    result.weapon = weapon;
    result.flags |= MOVERESULT_WEAPON_SET;
    return result;
}

bot_moveresult_s BotTravel_RocketJump(bot_movestate_s *ms, aas_reachability_s *reach) {
    return BotTravel_WeaponJump(ms, reach, BotWeaponRocketLauncher());
}

bot_moveresult_s BotTravel_KRXJump(bot_movestate_s *ms, aas_reachability_s *reach) {
    return BotTravel_WeaponJump(ms, reach, BotWeaponKRX10K());
}

// Air control towards the reachability end, else straight at it at 400.
static float BotSteerToEnd(bot_movestate_s *ms, aas_reachability_s *reach, vec3_t hordir) {
    float speed;
    // BotAirControl clears hordir when it fails, so the direct line has to be worked out here.
    if (!BotAirControl(ms->origin, ms->velocity, reach->end, hordir, &speed)) {
        HorizontalDir(ms, reach->end, hordir);
        speed = 400;
    }
    return speed;
}

bot_moveresult_s BotFinishTravel_WeaponJump(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    // Without a recorded weapon jump the bot is in the air for some other reason and isn't
    // steered.
    if (!ms->jumpedreach) return result;
    vec3_t hordir;
    const float speed = BotSteerToEnd(ms, reach, hordir);
    Move(ms, hordir, speed, &result);
    return result;
}

bot_moveresult_s BotTravel_JumpPad(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    vec3_t hordir;
    hordir[0] = reach->start[0] - ms->origin[0];
    hordir[1] = reach->start[1] - ms->origin[1];
    hordir[2] = 0;
    BotCheckBlocked(ms, hordir, ktrue, &result);
    Move(ms, hordir, 400, &result);
    return result;
}

bot_moveresult_s BotFinishTravel_JumpPad(bot_movestate_s *ms, aas_reachability_s *reach) {
    bot_moveresult_s result = Cleared();
    vec3_t hordir;
    // There is no test of jumpedreach as after a weapon jump: the pad does the launching and
    // BotTravel_JumpPad records nothing.
    const float speed = BotSteerToEnd(ms, reach, hordir);
    BotCheckBlocked(ms, hordir, ktrue, &result);
    Move(ms, hordir, speed, &result);
    return result;
}

// ---- dispatch ----------------------------------------------------------------------------

static bot_moveresult_s BotTravel_Nothing(bot_movestate_s *, aas_reachability_s *) { return Cleared(); }

// The mask strips extra flag bits from the travel type first. A known type with nothing to do in
// the air gets a handler that returns a cleared result, while an unknown type gives null, so the
// caller must test the pointer before the call.
bot_travelhandler_t BotTravelHandler(int traveltype, int finish) {
    switch (traveltype & TRAVELTYPE_MASK) {
    case TRAVEL_WALK: return BotTravel_Walk;
    case TRAVEL_CROUCH: return finish ? BotTravel_Nothing : BotTravel_Crouch;
    case TRAVEL_BARRIERJUMP: return finish ? BotFinishTravel_BarrierJump : BotTravel_BarrierJump;
    case TRAVEL_JUMP: return finish ? BotFinishTravel_Jump : BotTravel_Jump;
    // Ladder, swimming and grapple use one handler for both cases, since their movement doesn't
    // depend on standing on ground.
    case TRAVEL_LADDER: return BotTravel_Ladder;
    case TRAVEL_WALKOFFLEDGE: return finish ? BotFinishTravel_WalkOffLedge : BotTravel_WalkOffLedge;
    case TRAVEL_SWIM: return BotTravel_Swim;
    case TRAVEL_WATERJUMP: return finish ? BotFinishTravel_WaterJump : BotTravel_WaterJump;
    case TRAVEL_TELEPORT: return finish ? BotTravel_Nothing : BotTravel_Teleport;
    case TRAVEL_ELEVATOR: return finish ? BotFinishTravel_Elevator : BotTravel_Elevator;
    case TRAVEL_ROCKETJUMP: return finish ? BotFinishTravel_WeaponJump : BotTravel_RocketJump;
    case TRAVEL_KRXJUMP: return finish ? BotFinishTravel_WeaponJump : BotTravel_KRXJump;
    case TRAVEL_GRAPPLEHOOK: return BotTravel_Grapple;
    case TRAVEL_JUMPPAD: return finish ? BotFinishTravel_JumpPad : BotTravel_JumpPad;
    case TRAVEL_FUNCBOB: return finish ? BotFinishTravel_FuncBobbing : BotTravel_FuncBobbing;
    default: return nullptr;
    }
}
