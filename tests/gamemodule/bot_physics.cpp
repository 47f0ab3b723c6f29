// Bot physics of the test game module: a bot client's command moves it with
// the bot library's movement defaults (gravity, jumps, steps, friction and
// acceleration), so that a route the library's prediction accepts can be
// travelled here.
#include "tests/gamemodule/module.h"

#include <cmath>

namespace zumpgame {

// Moves bots from their commands. BotThink() turns elapsed command time into short steps, and
// BotPhysics() turns each one into crouch, jump, friction, acceleration and gravity before
// BotStepSlideMove() traces the result through the world. Position and velocity live in the
// client's player state, while this array keeps the crouch and ground state between steps, indexed
// by client number. The order within a step matters: the ground check decides whether friction or
// gravity applies and how strongly the bot accelerates.
BotBody botBodies[MAX_CLIENTS];

namespace {

const float kBotGravity = 800, kBotJumpVelocity = 270, kBotStepHeight = 18, kBotMaxSpeed = 320;
const float kBotCrouchSpeed = 100, kBotFriction = 6, kBotStopSpeed = 100, kBotAccelerate = 10;
const float kBotAirAccelerate = 1;
// Replaces the standing top while crouched. The bottom of the box stays the same, so crouching
// needs no shift of the origin.
const float kBotCrouchTop = 8;
const int kBotMask = CONTENTFLAG_SOLID | CONTENTFLAG_PLAYERCLIP | CONTENTFLAG_BODY;

void BotBoxTrace(trace_s *tr, const vec3_t start, const vec3_t end, int crouched, int pass) {
    const vec3_t maxs = {15, 15, crouched ? kBotCrouchTop : kBotTop};
    Trace(tr, start, kBotMins, maxs, end, pass, kBotMask);
}

// Moves along the velocity for the time, sliding along every plane hit (at
// most four per move).
void BotSlideMove(float *origin, float *velocity, float time, int crouched, int pass) {
    // Each bump adds at most one plane, so four bumps cannot overrun the array. Raise both limits
    // together.
    vec3_t planes[4];
    int numplanes = 0;
    for (int bump = 0; bump < 4 && time > 0; bump++) {
        vec3_t end;
        for (int i = 0; i < 3; i++) end[i] = origin[i] + velocity[i] * time;
        trace_s tr;
        BotBoxTrace(&tr, origin, end, crouched, pass);
        // The box is stuck in solid: the origin stays, and the vertical speed is cleared so that
        // gravity does not build up from step to step.
        if (tr.allsolid) {
            velocity[2] = 0;
            return;
        }
        if (tr.fraction > 0) {
            for (int i = 0; i < 3; i++) origin[i] = tr.endpos[i];
        }
        if (tr.fraction >= 1) return;
        // Keeps the time not yet used: 0.025 seconds with a fraction of 0.4 leaves 0.015 for the
        // next bump.
        time -= time * tr.fraction;
        for (int i = 0; i < 3; i++) planes[numplanes][i] = tr.plane.normal[i];
        numplanes++;
        // Off every plane hit so far; into two at once: along their crease.
        for (int i = 0; i < numplanes; i++) {
            const float into = Dot(velocity, planes[i]);
            if (into >= 0) continue;
            // The factor pushes slightly past parallel: moving at 100 into a plane leaves 0.1 away
            // from it, so the next trace does not catch on the same surface.
            for (int k = 0; k < 3; k++) velocity[k] -= planes[i][k] * into * 1.001f;
        }
        // Pushing off one plane can turn the velocity back into another one. The bot then stops
        // for this move.
        for (int i = 0; i < numplanes; i++) {
            if (Dot(velocity, planes[i]) < -0.01f) {
                velocity[0] = velocity[1] = velocity[2] = 0;
                return;
            }
        }
    }
}

// The slide move, or on ground the same from up to a step higher when that
// gets farther, put back down on the step.
void BotStepSlideMove(float *origin, float *velocity, float time, int onGround, int crouched, int pass) {
    // Both attempts must begin from the same state, and the plain move overwrites its arguments.
    vec3_t startOrigin, startVelocity;
    for (int i = 0; i < 3; i++) {
        startOrigin[i] = origin[i];
        startVelocity[i] = velocity[i];
    }
    BotSlideMove(origin, velocity, time, crouched, pass);
    if (!onGround) return;
    vec3_t up, stepOrigin, stepVelocity;
    for (int i = 0; i < 3; i++) {
        up[i] = startOrigin[i];
        stepVelocity[i] = startVelocity[i];
    }
    up[2] += kBotStepHeight;
    trace_s tr;
    BotBoxTrace(&tr, startOrigin, up, crouched, pass);
    if (tr.allsolid) return;
    // A low ceiling shortens the lift: with 10 units of headroom the box rises 10 instead of 18,
    // and later goes down by the same amount.
    const float raised = tr.endpos[2] - startOrigin[2];
    for (int i = 0; i < 3; i++) stepOrigin[i] = tr.endpos[i];
    BotSlideMove(stepOrigin, stepVelocity, time, crouched, pass);
    vec3_t down;
    for (int i = 0; i < 3; i++) down[i] = stepOrigin[i];
    down[2] -= raised;
    BotBoxTrace(&tr, stepOrigin, down, crouched, pass);
    // Returning here keeps the plain move, which is already in origin and velocity.
    if (tr.allsolid) return;
    for (int i = 0; i < 3; i++) stepOrigin[i] = tr.endpos[i];
    // Squared distances over x and y, so height gained does not count as progress. On a near tie
    // the plain move wins.
    const float plain = (origin[0] - startOrigin[0]) * (origin[0] - startOrigin[0]) +
                        (origin[1] - startOrigin[1]) * (origin[1] - startOrigin[1]);
    const float stepped = (stepOrigin[0] - startOrigin[0]) * (stepOrigin[0] - startOrigin[0]) +
                          (stepOrigin[1] - startOrigin[1]) * (stepOrigin[1] - startOrigin[1]);
    if (stepped <= plain + 0.01f) return;
    for (int i = 0; i < 3; i++) {
        origin[i] = stepOrigin[i];
        velocity[i] = stepVelocity[i];
    }
    // tr still holds the downward trace: if it hit something, the bot stands on it and loses its
    // falling speed.
    if (tr.fraction < 1 && velocity[2] < 0) velocity[2] = 0;
}

// Rising faster than 10 counts as airborne, so a jump is not cancelled while the floor is still
// within the 0.25 unit probe. A normal of 0.7 or more allows slopes up to about 45 degrees.
int BotGroundCheck(const float *origin, const float *velocity, int crouched, int pass) {
    if (velocity[2] > 10) return 0;
    vec3_t down = {origin[0], origin[1], origin[2] - 0.25f};
    trace_s tr;
    BotBoxTrace(&tr, origin, down, crouched, pass);
    return tr.fraction < 1 && !tr.allsolid && tr.plane.normal[2] >= 0.7f;
}

// One stretch of a bot's command: crouching, jumping, friction,
// acceleration (10 on ground, 1 in the air), gravity and the move.
void BotPhysics(int clientNum, const usercmd_s &cmd, float time) {
    gclient_s *cl = &g_clients[clientNum];
    BotBody &body = botBodies[clientNum];
    float *origin = cl->ps.origin, *velocity = cl->ps.velocity;
    if (cmd.moveUp < 0) {
        body.crouched = 1;
    } else if (body.crouched) {
        trace_s tr;
        // A trace that goes nowhere tests whether the standing box fits here. Under a low ceiling
        // the bot stays crouched although the command no longer asks for it.
        BotBoxTrace(&tr, origin, origin, 0, clientNum);
        if (!tr.allsolid && !tr.startsolid) body.crouched = 0;
    }
    body.onGround = BotGroundCheck(origin, velocity, body.crouched, clientNum);
    if (body.onGround && cmd.moveUp > 0 && !body.crouched) {
        velocity[2] = kBotJumpVelocity;
        // Leaving the ground at once skips friction and lets gravity act within this same step.
        body.onGround = 0;
    }
    if (body.onGround) {
        velocity[2] = 0;
        const float speed = std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1]);
        if (speed > 0) {
            // Below 100 the friction works as if the speed were 100, so slow bots come to a full
            // stop. In 25 ms, 320 drops by 48 to 272, and 50 drops by 15 to 35.
            const float control = speed < kBotStopSpeed ? kBotStopSpeed : speed;
            float newspeed = speed - control * kBotFriction * time;
            if (newspeed < 0) newspeed = 0;
            velocity[0] *= newspeed / speed;
            velocity[1] *= newspeed / speed;
        }
    }
    const float yaw = cl->ps.viewangles[YAW] * (float)M_PI / 180;
    const vec3_t forward = {std::cos(yaw), std::sin(yaw), 0}, right = {std::sin(yaw), -std::cos(yaw), 0};
    vec3_t wishdir;
    for (int i = 0; i < 3; i++) wishdir[i] = forward[i] * cmd.moveForward + right[i] * cmd.moveRight;
    float wishspeed = std::sqrt(Dot(wishdir, wishdir));
    if (wishspeed > 0) {
        for (int i = 0; i < 3; i++) wishdir[i] /= wishspeed;
        // A full 127 on one axis asks for 320. Both axes at 127 would give about 452, so the cap
        // keeps diagonal running no faster.
        wishspeed = wishspeed / 127 * kBotMaxSpeed;
        if (wishspeed > kBotMaxSpeed) wishspeed = kBotMaxSpeed;
        if (body.crouched && wishspeed > kBotCrouchSpeed) wishspeed = kBotCrouchSpeed;
        const float accel = body.onGround ? kBotAccelerate : kBotAirAccelerate;
        // Only the speed already held along the wished direction counts against the target, so
        // sideways speed does not limit the gain.
        const float addspeed = wishspeed - Dot(velocity, wishdir);
        if (addspeed > 0) {
            // From rest at full command, a 25 ms step adds 80 on ground and 8 in the air.
            float accelspeed = accel * time * wishspeed;
            if (accelspeed > addspeed) accelspeed = addspeed;
            for (int i = 0; i < 3; i++) velocity[i] += accelspeed * wishdir[i];
        }
    }
    if (!body.onGround) velocity[2] -= kBotGravity * time;
    BotStepSlideMove(origin, velocity, time, body.onGround, body.crouched, clientNum);
    // Checked again because the move may have landed the bot or carried it off an edge.
    body.onGround = BotGroundCheck(origin, velocity, body.crouched, clientNum);
}

}  // namespace

// At most 200 milliseconds of physics, in steps of at most 25.
void BotThink(int clientNum, const usercmd_s &cmd) {
    gclient_s *cl = &g_clients[clientNum];
    int msec = cmd.cmdTime - cl->ps.commandTime;
    // Advanced even when the time is capped, so the excess is dropped rather than caught up later:
    // a gap of 1000 ms moves the bot for 200.
    cl->ps.commandTime = cmd.cmdTime;
    if (msec <= 0) return;
    if (msec > 200) msec = 200;
    // The mask wraps the angle into one turn of 65536 units, so 16384 becomes 90 degrees.
    for (int i = 0; i < 3; i++) cl->ps.viewangles[i] = (float)(cmd.angles[i] & 65535) * (360.0f / 65536);
    // 60 ms runs as steps of 25, 25 and 10.
    for (; msec > 0; msec -= 25) BotPhysics(clientNum, cmd, (float)(msec < 25 ? msec : 25) / 1000.0f);
    gentity_s *ent = &g_entities[clientNum];
    SetOrigin(ent, cl->ps.origin);
    if (ent->inuse) LinkEntity(&ent->shared);
}

}  // namespace zumpgame
