// Movement physics settings and movement prediction: where a player ends up
// pressing given movement keys for some frames, predicted against the area
// tree with a simplified copy of the player physics, and the small physics
// helpers of reachability calculation and bot movement.
//
// Quirks kept on purpose (reachability results depend on them): the friction
// factors are swapped (the water value on dry ground, the dry value in
// water), gravity per frame uses the constant 0.1 besides the frame time, and
// AAS_OnGround accepts a plane whose steepness equals the maximum.
#include "botlib/aas/aas_world.h"
#include "botlib/base/lib_local.h"
#include "collision/cm_public.h"

#include <cmath>
#include <cstring>

// Filled by AAS_InitSettings while a map loads. The prediction code reads it without checking, so
// nothing may be predicted before that call.
aas_settings_s aassettings;

// The counter is raised before it is compared, so a frame runs traces 1 to 20 and gives up when
// the count reaches 21, before a further trace.
#define MAX_FRAME_TRACES 21

// Reads each setting from its library variable, the string being the default. AAS_LoadMap calls
// this on each successful load, so a changed variable takes effect at the next map load, not
// during play.
void AAS_InitSettings(void) {
    aas_settings_s &s = aassettings;
    VectorSet(s.phys_gravitydirection, 0, 0, -1);
    s.phys_friction = LibVarValue("phys_friction", "6");
    s.phys_stopspeed = LibVarValue("phys_stopspeed", "100");
    s.phys_gravity = LibVarValue("phys_gravity", "800");
    s.phys_waterfriction = LibVarValue("phys_waterfriction", "1");
    s.phys_watergravity = LibVarValue("phys_watergravity", "400");
    s.phys_maxvelocity = LibVarValue("phys_maxvelocity", "320");
    s.phys_maxwalkvelocity = LibVarValue("phys_maxwalkvelocity", "320");
    s.phys_maxcrouchvelocity = LibVarValue("phys_maxcrouchvelocity", "100");
    s.phys_maxswimvelocity = LibVarValue("phys_maxswimvelocity", "150");
    s.phys_walkaccelerate = LibVarValue("phys_walkaccelerate", "10");
    s.phys_airaccelerate = LibVarValue("phys_airaccelerate", "1");
    s.phys_swimaccelerate = LibVarValue("phys_swimaccelerate", "4");
    s.phys_maxstep = LibVarValue("phys_maxstep", "19");
    // Compared with the vertical part of a plane's unit normal, so it works as a minimum: 0.7
    // admits slopes up to about 45 degrees, and raising it makes fewer slopes count as ground.
    s.phys_maxsteepness = LibVarValue("phys_maxsteepness", "0.7");
    s.phys_maxwaterjump = LibVarValue("phys_maxwaterjump", "18");
    s.phys_maxbarrier = LibVarValue("phys_maxbarrier", "33");
    s.phys_jumpvel = LibVarValue("phys_jumpvel", "270");
    s.phys_falldelta5 = LibVarValue("phys_falldelta5", "40");
    s.phys_falldelta10 = LibVarValue("phys_falldelta10", "60");
    s.rs_waterjump = LibVarValue("rs_waterjump", "400");
    s.rs_teleport = LibVarValue("rs_teleport", "50");
    s.rs_barrierjump = LibVarValue("rs_barrierjump", "100");
    s.rs_startcrouch = LibVarValue("rs_startcrouch", "300");
    s.rs_startgrapple = LibVarValue("rs_startgrapple", "500");
    s.rs_startwalkoffledge = LibVarValue("rs_startwalkoffledge", "70");
    s.rs_startjump = LibVarValue("rs_startjump", "300");
    s.rs_rocketjump = LibVarValue("rs_rocketjump", "500");
    s.rs_krxjump = LibVarValue("rs_krxjump", "500");
    s.rs_jumppad = LibVarValue("rs_jumppad", "250");
    s.rs_aircontrolledjumppad = LibVarValue("rs_aircontrolledjumppad", "300");
    s.rs_funcbob = LibVarValue("rs_funcbob", "300");
    s.rs_startelevator = LibVarValue("rs_startelevator", "50");
    s.rs_falldamage5 = LibVarValue("rs_falldamage5", "300");
    s.rs_falldamage10 = LibVarValue("rs_falldamage10", "500");
    s.rs_maxfallheight = LibVarValue("rs_maxfallheight", "0");
    s.rs_maxjumpfallheight = LibVarValue("rs_maxjumpfallheight", "450");
}

static const vec3_t up = {0, 0, 1};

// Strict, unlike AAS_OnGround: a plane exactly at the limit is ground there, but gives no step, no
// ground area and no onground flag in the slide code.
static bool Walkable(const float *normal) { return DotProduct(normal, up) > aassettings.phys_maxsteepness; }

// Looks for a floor within 10 units below the origin by tracing the box of the presence type
// straight down, then judges the plane it hit by its steepness.
int AAS_OnGround(vec3_t origin, int presencetype, int passent) {
    vec3_t end;
    VectorCopy(origin, end);
    end[2] -= 10;
    aas_trace_s trace = AAS_TraceClientBBox(origin, end, presencetype, passent);
    // This must come before the plane lookup, since the plane number has a meaning only when the
    // trace hit something.
    if (trace.startsolid || trace.fraction >= 1) return 0;
    if (origin[2] - trace.endpos[2] > 10) return 0;
    const aas_plane_s *plane = &aasworld.planes[trace.planenum];
    return DotProduct(plane->normal, up) >= aassettings.phys_maxsteepness ? 1 : 0;
}

static bool LiquidAt(const vec3_t point) {
    vec3_t p;
    VectorCopy(point, p);
    return (AAS_PointContents(p) & (CONTENTFLAG_LAVA | CONTENTFLAG_SLIME | CONTENTFLAG_WATER)) != 0;
}

// Tests a point 2 units below the origin, so an origin just above the surface, by less than 2
// units, still counts as swimming.
int AAS_Swimming(vec3_t origin) {
    vec3_t testorg;
    VectorCopy(origin, testorg);
    testorg[2] -= 2;
    return LiquidAt(testorg) ? 1 : 0;
}

int AAS_AgainstLadder(vec3_t origin) {
    vec3_t org;
    VectorCopy(origin, org);
    int areanum = AAS_PointAreaNum(org);
    const float steps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int i = 0; !areanum && i < 4; i++) {
        org[0] += steps[i][0];
        org[1] += steps[i][1];
        areanum = AAS_PointAreaNum(org);
    }
    // Area 0 means no area. The settings and face list below may be read only for a real area
    // number.
    if (!areanum) return 0;
    if (!(aasworld.areasettings[areanum].areaflags & AREA_LADDER)) return 0;
    if (!(aasworld.areasettings[areanum].presencetype & PRESENCE_NORMAL)) return 0;
    const aas_area_s &area = aasworld.areas[areanum];
    for (int i = 0; i < area.numfaces; i++) {
        const int facenum = aasworld.faceindex[area.firstface + i];
        // The sign of a face number tells which side of the face the area lies on. Planes are
        // stored in pairs, so the exclusive or with 1 picks the opposite plane for a negative
        // number.
        const int side = facenum < 0;
        const aas_face_s &face = aasworld.faces[std::abs(facenum)];
        if (!(face.faceflags & FACE_LADDER)) continue;
        const aas_plane_s &plane = aasworld.planes[face.planenum ^ side];
        // Measured from the caller's origin, not from the shifted probe point: it must lie within
        // 3 units of the ladder plane, on either side, and inside the face outline with a small
        // tolerance.
        if (std::fabs(DotProduct(plane.normal, origin) - plane.dist) < 3 &&
            AAS_PointInsideFace(std::abs(facenum), origin, 0.1f))
            return 1;
    }
    return 0;
}

// Moves the origin in place, down by at most 100 units. It stays untouched when the box starts in
// solid; a trace that meets no floor also returns 1, with the origin at the trace end.
int AAS_DropToFloor(vec3_t origin, vec3_t mins, vec3_t maxs) {
    vec3_t end;
    VectorCopy(origin, end);
    end[2] -= 100;
    bsp_trace_s trace = AAS_Trace(origin, mins, maxs, end, 0, CONTENTFLAG_SOLID);
    if (trace.startsolid) return 0;
    VectorCopy(trace.endpos, origin);
    return 1;
}

// Slows the horizontal speed and leaves the vertical part to gravity. Velocities are per second
// here. With friction 6, stop speed 100 and a frame of 0.1, a speed of 320 loses 192 and becomes
// 128, while 50 loses 60 and stops dead.
void AAS_ApplyFriction(vec3_t vel, float friction, float stopspeed, float frametime) {
    const float speed = std::sqrt(vel[0] * vel[0] + vel[1] * vel[1]);
    // Without this return the division by speed further down would divide by zero for a player at
    // rest.
    if (speed == 0) return;
    const float control = speed < stopspeed ? stopspeed : speed;
    float newspeed = speed - frametime * control * friction;
    if (newspeed < 0) newspeed = 0;
    newspeed /= speed;
    vel[0] *= newspeed;
    vel[1] *= newspeed;
}

// Adds speed along wishdir, which must have unit length, until the part of the velocity in that
// direction reaches wishspeed. With wishspeed 320 and a frame of 0.1, an accel of 10 gives the
// full 320 from rest in one frame, an accel of 1 gives 32.
void AAS_Accelerate(vec3_t velocity, float frametime, vec3_t wishdir, float wishspeed, float accel) {
    const float addspeed = wishspeed - DotProduct(velocity, wishdir);
    if (addspeed <= 0) return;
    float accelspeed = accel * frametime * wishspeed;
    if (accelspeed > addspeed) accelspeed = addspeed;
    for (int i = 0; i < 3; i++) velocity[i] += accelspeed * wishdir[i];
}

// Predicts the upward speed of a jump combined with a shot at the ground: a trace straight down
// finds the impact, the damage shrinks with the distance to the box centre, and the push from it
// is added to the jump speed. With a floor 24 below the origin, damage 120 and a jump speed of
// 270, the result is about 670.
float AAS_WeaponJumpZVelocity(vec3_t origin, float radiusdamage) {
    vec3_t viewangles = {90, 0, 0}, forward, right, start, end;
    AngleVectors(viewangles, forward, right, nullptr);
    VectorCopy(origin, start);
    start[2] += 8;
    VectorMA(start, 8, forward, start);
    VectorMA(start, 8, right, start);
    // Pitch 90 makes forward point straight down, so the three vertical shifts of 8 leave the
    // start 8 units below the origin and 8 to the side.
    start[2] -= 8;
    VectorMA(start, 500, forward, end);
    bsp_trace_s bsptrace = AAS_Trace(start, nullptr, nullptr, end, 1, CONTENTFLAG_SOLID);
    const vec3_t boxmins = {-16, -16, -24}, boxmaxs = {16, 16, 32};
    vec3_t v;
    VectorAdd(boxmins, boxmaxs, v);
    VectorMA(origin, 0.5f, v, v);
    VectorSubtract(bsptrace.endpos, v, v);
    // Half a point is lost per unit of distance, so a damage of 120 reaches nothing from 240 units
    // on; the clamp keeps a farther impact from pulling the player down.
    float points = radiusdamage - 0.5f * VectorLength(v);
    if (points < 0) points = 0;
    points *= 0.5f;
    vec3_t dir, kvel;
    VectorSubtract(origin, bsptrace.endpos, dir);
    VectorNormalize(dir);
    VectorScale(dir, 1600.0f * points / 200.0f, kvel);
    return kvel[2] + aassettings.phys_jumpvel;
}

float AAS_RocketJumpZVelocity(vec3_t origin) { return AAS_WeaponJumpZVelocity(origin, 120); }
float AAS_KRXJumpZVelocity(vec3_t origin) { return AAS_WeaponJumpZVelocity(origin, 120); }

// Finds the horizontal speed that covers the distance in the time of rise plus fall. With zvel 270
// and gravity 800, a level jump lasts 0.675 seconds: 200 units need about 296, while 220 would
// need 326, so the result is 0 with velocity set to the maximum 320. The output is written on
// every path.
int AAS_HorizontalVelocityForJump(float zvel, vec3_t start, vec3_t end, float *velocity) {
    const float gravity = aassettings.phys_gravity;
    const float maxvelocity = aassettings.phys_maxvelocity;
    const float t1 = zvel / gravity;
    const float height2fall = 0.5f * gravity * t1 * t1 + start[2] - end[2];
    // The end lies above the top of the jump, which is about 45.6 units up for zvel 270. Returning
    // here also keeps the square root below from a negative value.
    if (height2fall < 0) {
        *velocity = maxvelocity;
        return 0;
    }
    const float t2 = std::sqrt(height2fall / (0.5f * gravity));
    // No rise and no fall leaves no time in the air, and the division below would be by zero.
    if (t1 + t2 == 0) {
        *velocity = maxvelocity;
        return 0;
    }
    const float dx = end[0] - start[0], dy = end[1] - start[1];
    *velocity = std::sqrt(dx * dx + dy * dy) / (t1 + t2);
    if (*velocity > maxvelocity) {
        *velocity = maxvelocity;
        return 0;
    }
    return 1;
}

// The projection is onto the endless line through both points. It is not clamped, so the result
// may lie before vStart or beyond vEnd.
void AAS_ProjectPointOntoVector(vec3_t point, vec3_t vStart, vec3_t vEnd, vec3_t vProj) {
    vec3_t pVec, vec;
    VectorSubtract(point, vStart, pVec);
    VectorSubtract(vEnd, vStart, vec);
    VectorNormalize(vec);
    VectorMA(vStart, DotProduct(pVec, vec), vec, vProj);
}

// The yaw values -1 and -2, with the other angles 0, are the map convention for straight up and
// straight down, not real angles; other angles give their forward vector.
void AAS_SetMovedir(vec3_t angles, vec3_t movedir) {
    if (angles[0] == 0 && angles[1] == -1 && angles[2] == 0) {
        VectorSet(movedir, 0, 0, 1);
    } else if (angles[0] == 0 && angles[1] == -2 && angles[2] == 0) {
        VectorSet(movedir, 0, 0, -1);
    } else {
        AngleVectors(angles, movedir, nullptr, nullptr);
    }
}

// Clips a moving player box against a fixed box by growing the fixed box by the player's extents
// and testing the path of the origin as a line. A box from 0 to 64 and a player from -15 to 15
// give -15 to 79 on that axis.
int AAS_ClipToBBox(aas_trace_s *trace, const vec3_t start, const vec3_t end, int presencetype, const vec3_t mins,
                   const vec3_t maxs) {
    vec3_t bboxmins, bboxmaxs, absmins, absmaxs;
    AAS_PresenceTypeBoundingBox(presencetype, bboxmins, bboxmaxs);
    VectorSubtract(mins, bboxmaxs, absmins);
    VectorSubtract(maxs, bboxmins, absmaxs);
    // PredictMove passes trace->endpos itself as end, so this may copy a vector onto itself. The
    // hit below must write endpos last, after end has been read.
    VectorCopy(end, trace->endpos);
    trace->fraction = 1;
    for (int i = 0; i < 3; i++) {
        if (start[i] < absmins[i] && end[i] < absmins[i]) return 0;
        if (start[i] > absmaxs[i] && end[i] > absmaxs[i]) return 0;
    }
    vec3_t dir;
    VectorSubtract(end, start, dir);
    for (int i = 0; i < 3; i++) {
        // Only the face turned towards the movement can be entered on an axis. A start inside the
        // grown box has that face behind it, gets a negative fraction and reports no hit.
        const float planedist = dir[i] > 0 ? absmins[i] : absmaxs[i];
        const float front = start[i] - planedist, back = end[i] - planedist;
        const float frac = front / (front - back);  // a component of 0 gives no finite hit
        // Written as a negated range check so that the undefined result of 0 divided by 0 also
        // skips the axis; two separate comparisons for "outside" would let it through.
        if (!(frac >= 0 && frac <= 1)) continue;
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        const float mj = start[j] + dir[j] * frac, mk = start[k] + dir[k] * frac;
        if (mj > absmins[j] && mj < absmaxs[j] && mk > absmins[k] && mk < absmaxs[k]) {
            trace->startsolid = 0;
            trace->fraction = frac;
            trace->ent = 0;
            trace->lastarea = 0;
            trace->area = 0;
            trace->planenum = 0;
            VectorMA(start, frac, dir, trace->endpos);
            return 1;
        }
    }
    return 0;
}

// The running state of one prediction.
struct PredictState {
    // A reference, so the request, and the vectors it points to, must outlive the prediction.
    const aas_predictrequest_s &req;
    aas_clientmove_s *move;
    float frametime;
    vec3_t org;             // the current point
    vec3_t lastorg;         // where this frame began
    vec3_t frame_test_vel;  // the displacement of one frame
    int presencetype;
    // Starts as the request says, may be set by a slide onto walkable ground, and is measured
    // afresh by PredictGround at the end of a frame for the next one.
    int onground;
    int swimming;  // this frame
    int jump_frame;  // -1 before a jump
    int n;           // the frame
    aas_trace_s trace;
};

// What a step of one frame leaves behind.
enum class PredictStep { Go, Stopped, GaveUp };

// Fills the result for a stop (or the frame limit).
static void Stop(PredictState &ps, const float *endpos, int endarea, const aas_trace_s *trace, int stopevent,
                 int endcontents) {
    aas_clientmove_s *move = ps.move;
    VectorCopy(endpos, move->endpos);
    move->endarea = endarea;
    // The running value is a displacement per frame; callers get units per second.
    VectorScale(ps.frame_test_vel, 1 / ps.frametime, move->velocity);
    // A stop in liquid passes no trace, and the result then keeps the zeros it was cleared to.
    if (trace) move->trace = *trace;
    move->stopevent = stopevent;
    move->presencetype = ps.presencetype;
    move->endcontents = endcontents;
    // Counts completed frames: a stop during the first frame reports time 0, and running through
    // 13 frames of 0.1 reports 1.3.
    move->time = ps.n * ps.frametime;
    move->frames = ps.n;
}

// Gravity, then friction when swimming or on ground.
static void PredictGravityAndFriction(PredictState &ps) {
    const aas_settings_s &s = aassettings;
    ps.swimming = AAS_Swimming(ps.org);
    const float gravity = ps.swimming ? s.phys_watergravity : s.phys_gravity;
    // With gravity 800 and a frame of 0.1 the displacement drops by 8. Divided by the frame time
    // this is 80 units per second, the same loss per frame whatever the frame time.
    ps.frame_test_vel[2] = ps.frame_test_vel[2] - gravity * 0.1f * ps.frametime;
    if (ps.swimming || ps.onground) {
        // The factors swapped on purpose (see the top of the file).
        const float friction = ps.swimming ? s.phys_friction : s.phys_waterfriction;
        // The friction helper and its stop speed work in units per second, so the displacement is
        // converted before the call and back after it.
        VectorScale(ps.frame_test_vel, 1 / ps.frametime, ps.frame_test_vel);
        AAS_ApplyFriction(ps.frame_test_vel, friction, s.phys_stopspeed, ps.frametime);
        VectorScale(ps.frame_test_vel, ps.frametime, ps.frame_test_vel);
    }
}

// The command of a frame inside the command frames: crouch, jump and
// acceleration; 1 when it crouches.
static int PredictCommand(PredictState &ps) {
    const aas_settings_s &s = aassettings;
    const float *cmdmove = ps.req.cmdmove;
    const float gravity = ps.swimming ? s.phys_watergravity : s.phys_gravity;
    int crouch = 0;
    float maxvel = s.phys_maxwalkvelocity, accelerate = s.phys_airaccelerate;
    vec3_t wishdir;
    VectorCopy(cmdmove, wishdir);
    if (ps.onground) {
        if (cmdmove[2] < -300) {
            crouch = 1;
            maxvel = s.phys_maxcrouchvelocity;
        }
        if (!ps.swimming && cmdmove[2] > 1) {
            // Replaces the vertical movement, including the gravity already applied this frame, so
            // gravity is taken off again here. With the defaults and a frame of 0.1 this is 27 - 8
            // + 5 = 24 units.
            ps.frame_test_vel[2] = s.phys_jumpvel * ps.frametime - gravity * 0.1f * ps.frametime + 5;
            ps.jump_frame = ps.n;
        } else {
            // The frame of a jump keeps the weaker air acceleration; walking acceleration applies
            // to ground frames without one.
            accelerate = s.phys_walkaccelerate;
        }
    }
    if (ps.swimming) {
        maxvel = s.phys_maxswimvelocity;
        accelerate = s.phys_swimaccelerate;
    } else {
        // Out of water the vertical key means jump or crouch. Left in, it would add to the wish
        // speed and tilt the direction.
        wishdir[2] = 0;
    }
    float wishspeed = VectorNormalize(wishdir);
    if (wishspeed > maxvel) wishspeed = maxvel;
    VectorScale(ps.frame_test_vel, 1 / ps.frametime, ps.frame_test_vel);
    AAS_Accelerate(ps.frame_test_vel, ps.frametime, wishdir, wishspeed, accelerate);
    VectorScale(ps.frame_test_vel, ps.frametime, ps.frame_test_vel);
    return crouch;
}

// Crouching takes effect at once, standing up only where the area at the current point admits the
// normal box. Under a low ceiling the player therefore stays crouched after the key is released.
static void PredictPresence(PredictState &ps, int crouch) {
    if (crouch) {
        ps.presencetype = PRESENCE_CROUCH;
    } else if (ps.presencetype == PRESENCE_CROUCH && (AAS_PointPresenceType(ps.org) & PRESENCE_NORMAL)) {
        ps.presencetype = PRESENCE_NORMAL;
    }
}

// The first requested area event along the line to the trace end stops.
static bool PredictAreaEvents(PredictState &ps) {
    const int stopevent = ps.req.stopevent;
    if (!(stopevent &
          (MOVESTOP_ENTERAREA | MOVESTOP_TOUCHJUMPPAD | MOVESTOP_TOUCHTELEPORTER | MOVESTOP_TOUCHCLUSTERPORTAL)))
        return false;
    int areas[20];
    vec3_t points[20];
    // Follows the line of the latest trace from the current point, so it must run before
    // PredictMove advances that point.
    const int numareas = AAS_TraceAreas(ps.org, ps.trace.endpos, areas, points, 20);
    for (int i = 0; i < numareas; i++) {
        // One event per area, in the order of the tests below. Jump pads are ignored in frame 0,
        // so a prediction that starts on a pad can leave it.
        int event = 0;
        const int contents = aasworld.areasettings[areas[i]].contents;
        if ((stopevent & MOVESTOP_ENTERAREA) && areas[i] == ps.req.stopareanum) event = MOVESTOP_ENTERAREA;
        else if ((stopevent & MOVESTOP_TOUCHJUMPPAD) && ps.n > 0 && (contents & AREACONTENTS_JUMPPAD))
            event = MOVESTOP_TOUCHJUMPPAD;
        else if ((stopevent & MOVESTOP_TOUCHTELEPORTER) && (contents & AREACONTENTS_TELEPORTER))
            event = MOVESTOP_TOUCHTELEPORTER;
        else if ((stopevent & MOVESTOP_TOUCHCLUSTERPORTAL) && (contents & AREACONTENTS_CLUSTERPORTAL))
            event = MOVESTOP_TOUCHCLUSTERPORTAL;
        if (event) {
            Stop(ps, points[i], areas[i], &ps.trace, event, 0);
            return true;
        }
    }
    return false;
}

// Climbs a vertical plane no higher than a step; true when it did.
static bool PredictStepUp(PredictState &ps, const aas_plane_s &plane, const vec3_t end, vec3_t left_test_vel) {
    // After a jump, stepping is held back for the jump frame and the next two: a jump in frame 0
    // allows steps again from frame 3.
    if (plane.normal[2] != 0 || !(ps.jump_frame < 0 || ps.n - ps.jump_frame > 2)) return false;
    vec3_t start, steptraceend;
    // Goes a quarter unit into the wall, then up by the step height, and traces back down. If that
    // raised start is solid, the obstacle is too high or has no room above it.
    VectorMA(ps.org, -0.25f, plane.normal, start);
    VectorCopy(start, steptraceend);
    start[2] += aassettings.phys_maxstep;
    aas_trace_s steptrace = AAS_TraceClientBBox(start, steptraceend, ps.presencetype, ps.req.entnum);
    if (steptrace.startsolid || !Walkable(aasworld.planes[steptrace.planenum].normal)) return false;
    // What is left of the move continues horizontally from the top of the step. Just the height of
    // the current point changes here; the next trace of the frame carries it forward.
    VectorSubtract(end, steptrace.endpos, left_test_vel);
    left_test_vel[2] = 0;
    ps.frame_test_vel[2] = 0;
    if (ps.req.visualize && steptrace.endpos[2] - ps.org[2] > 0.125f) {
        VectorCopy(ps.org, start);
        start[2] = steptrace.endpos[2];
        AAS_DebugLine(ps.org, start, 3);
    }
    ps.org[2] = steptrace.endpos[2];
    return true;
}

// Slides along the plane; true when the landing does too much damage.
static bool PredictSlide(PredictState &ps, const aas_plane_s &plane, vec3_t left_test_vel) {
    // Removes the part of the remaining move that points into the plane, and below does the same
    // for the velocity, whose old value is kept to measure the impact.
    VectorMA(left_test_vel, -DotProduct(left_test_vel, plane.normal), plane.normal, left_test_vel);
    vec3_t old_frame_test_vel;
    VectorCopy(ps.frame_test_vel, old_frame_test_vel);
    VectorMA(ps.frame_test_vel, -DotProduct(ps.frame_test_vel, plane.normal), plane.normal, ps.frame_test_vel);
    if (Walkable(plane.normal)) ps.onground = 1;
    if (!(ps.req.stopevent & MOVESTOP_HITGROUNDDAMAGE)) return false;
    float delta = 0;
    if (old_frame_test_vel[2] < 0 && ps.frame_test_vel[2] > old_frame_test_vel[2] && !ps.onground) {
        delta = old_frame_test_vel[2];
    } else if (ps.onground) {
        delta = ps.frame_test_vel[2] - old_frame_test_vel[2];
    }
    if (!delta || ps.swimming) return false;
    // The factor 10 turns a displacement of a 0.1 second frame into units per second. A change of
    // 70 gives 700 squared times 0.0001 = 49 and stops; 60 gives 36 and does not. Squaring also
    // makes the sign of delta irrelevant.
    delta = delta * 10;
    delta = delta * delta * 0.0001f;
    if (delta <= 40) return false;
    Stop(ps, ps.org, AAS_PointAreaNum(ps.org), &ps.trace, MOVESTOP_HITGROUNDDAMAGE, 0);
    return true;
}

// What the trace hit: the ground area, then a step or a slide.
static bool PredictHitPlane(PredictState &ps, const vec3_t end, vec3_t left_test_vel) {
    const aas_plane_s &plane = aasworld.planes[ps.trace.planenum];
    if ((ps.req.stopevent & MOVESTOP_HITGROUNDAREA) && Walkable(plane.normal)) {
        vec3_t above;
        VectorCopy(ps.org, above);
        // Looks half a unit above the contact point, so that the lookup does not fall on the
        // boundary between the floor and the area.
        above[2] += 0.5f;
        if (AAS_PointAreaNum(above) == ps.req.stopareanum) {
            Stop(ps, above, ps.req.stopareanum, &ps.trace, MOVESTOP_HITGROUNDAREA, 0);
            return true;
        }
    }
    // The step is tried first, because a slide would take away the movement into the wall that the
    // step needs.
    if (PredictStepUp(ps, plane, end, left_test_vel)) return false;
    return PredictSlide(ps, plane, left_test_vel);
}

// The frame's movement, one trace after another while they hit something.
static PredictStep PredictMove(PredictState &ps) {
    VectorCopy(ps.org, ps.lastorg);
    vec3_t left_test_vel;
    VectorCopy(ps.frame_test_vel, left_test_vel);
    int traces = 0;
    do {
        if (++traces >= MAX_FRAME_TRACES) return PredictStep::GaveUp;  // 20 traces of this frame hit something
        vec3_t end;
        VectorAdd(ps.org, left_test_vel, end);
        ps.trace = AAS_TraceClientBBox(ps.org, end, ps.presencetype, ps.req.entnum);
        if (ps.req.visualize) {
            if (ps.trace.startsolid) BotImport().Print(BOTPRINT_MESSAGE, "PredictMovement: start solid\n");
            AAS_DebugLine(ps.org, ps.trace.endpos, 1);
        }
        // The area and box tests both measure from the point where this trace began, so they must
        // come before the trace end becomes the current point.
        if (PredictAreaEvents(ps)) return PredictStep::Stopped;
        if ((ps.req.stopevent & MOVESTOP_HITBOUNDINGBOX) &&
            AAS_ClipToBBox(&ps.trace, ps.org, ps.trace.endpos, ps.presencetype, ps.req.mins, ps.req.maxs)) {
            Stop(ps, ps.trace.endpos, AAS_PointAreaNum(ps.trace.endpos), &ps.trace, MOVESTOP_HITBOUNDINGBOX, 0);
            return PredictStep::Stopped;
        }
        VectorCopy(ps.trace.endpos, ps.org);
        if (ps.trace.fraction < 1 && PredictHitPlane(ps, end, left_test_vel)) return PredictStep::Stopped;
    } while (ps.trace.fraction < 1);
    return PredictStep::Go;
}

// Entering lava, slime or water, by the contents at the feet and the area.
static bool PredictLiquid(PredictState &ps) {
    // Skipped while rising by more than 10 units per frame, so a player leaping out of liquid does
    // not count as entering it.
    if (ps.frame_test_vel[2] > 10) return false;
    vec3_t feet;
    VectorCopy(ps.org, feet);
    feet[2] -= 22;
    const int pc = AAS_PointContents(feet);
    int event = 0;
    if (pc & CONTENTFLAG_LAVA) event |= MOVESTOP_ENTERLAVA;
    if (pc & CONTENTFLAG_SLIME) event |= MOVESTOP_ENTERSLIME;
    if (pc & CONTENTFLAG_WATER) event |= MOVESTOP_ENTERWATER;
    const int areanum = AAS_PointAreaNum(ps.org);
    if (areanum) {
        const int contents = aasworld.areasettings[areanum].contents;
        if (contents & AREACONTENTS_LAVA) event |= MOVESTOP_ENTERLAVA;
        if (contents & AREACONTENTS_SLIME) event |= MOVESTOP_ENTERSLIME;
        if (contents & AREACONTENTS_WATER) event |= MOVESTOP_ENTERWATER;
    }
    // Several liquid bits may be set at once. The stop reports those the caller asked for and
    // drops the others.
    if (!(event & ps.req.stopevent)) return false;
    Stop(ps, ps.org, areanum, nullptr, event & ps.req.stopevent, pc);
    return true;
}

// Hitting the ground, leaving it, or walking towards a gap.
static bool PredictGround(PredictState &ps) {
    const aas_settings_s &s = aassettings;
    const int stopevent = ps.req.stopevent;
    // Measured even when no ground event is requested, since friction, jumping and acceleration of
    // the next frame depend on it.
    ps.onground = AAS_OnGround(ps.org, ps.presencetype, ps.req.entnum);
    if (ps.onground && (stopevent & MOVESTOP_HITGROUND)) {
        Stop(ps, ps.org, AAS_PointAreaNum(ps.org), &ps.trace, MOVESTOP_HITGROUND, 0);
        return true;
    }
    if (!ps.onground && (stopevent & MOVESTOP_LEAVEGROUND)) {
        Stop(ps, ps.org, AAS_PointAreaNum(ps.org), &ps.trace, MOVESTOP_LEAVEGROUND, 0);
        return true;
    }
    if (ps.onground || !(stopevent & MOVESTOP_GAP)) return false;
    vec3_t end;
    VectorCopy(ps.org, end);
    // With the default barrier height of 33 the trace reaches 81 units down.
    end[2] -= 48 + s.phys_maxbarrier;
    aas_trace_s gaptrace = AAS_TraceClientBBox(ps.org, end, PRESENCE_CROUCH, -1);
    // With the default step of 19, a floor at most 20 units below is no gap. Water at the bottom
    // does not count as one either.
    if (gaptrace.startsolid || gaptrace.endpos[2] >= ps.org[2] - s.phys_maxstep - 1) return false;
    vec3_t bottom;
    VectorCopy(gaptrace.endpos, bottom);
    if (AAS_PointContents(bottom) & CONTENTFLAG_WATER) return false;
    // Reports the point where the frame began, the last one before the player moved out over the
    // gap.
    Stop(ps, ps.lastorg, AAS_PointAreaNum(ps.lastorg), &ps.trace, MOVESTOP_GAP, 0);
    return true;
}

int AAS_ClientMovementPrediction(aas_clientmove_s *move, const aas_predictrequest_s &req) {
    // Filled by position, so the values must follow the member order of PredictState. A frame time
    // of zero or less becomes 0.1, which also protects the divisions by it.
    PredictState ps{req, move, req.frametime > 0 ? req.frametime : 0.1f, {}, {}, {}, req.presencetype,
                    req.onground, 0, -1, 0, {}};
    memset(move, 0, sizeof(*move));
    memset(&ps.trace, 0, sizeof(ps.trace));
    VectorCopy(req.origin, ps.org);
    ps.org[2] += 0.25f;
    VectorScale(req.velocity, ps.frametime, ps.frame_test_vel);
    for (ps.n = 0; ps.n < req.maxframes; ps.n++) {
        PredictGravityAndFriction(ps);
        // Gravity comes first because the command needs this frame's swimming state and a jump
        // overwrites the vertical movement. After the command frames no keys are held and the
        // player just coasts.
        PredictPresence(ps, ps.n < req.cmdframes ? PredictCommand(ps) : 0);
        const PredictStep step = PredictMove(ps);
        if (step == PredictStep::GaveUp) {
            memset(move, 0, sizeof(*move));
            return 0;
        }
        // The order matters: liquid is tested before ground, and a frame that stops skips the
        // later tests. A return of 1 means the result is valid, whether an event or the frame
        // limit ended it.
        if (step == PredictStep::Stopped || PredictLiquid(ps) || PredictGround(ps)) return 1;
    }
    Stop(ps, ps.org, AAS_PointAreaNum(ps.org), &ps.trace, 0, 0);
    return 1;
}

// Packs the arguments into a request. The bounding box event is masked out because no box can be
// given here, and the zero box would otherwise be tested as a point at the world origin.
int AAS_PredictClientMovement(aas_clientmove_s *move, int entnum, float *origin, int presencetype, int onground,
                              float *velocity, float *cmdmove, int cmdframes, int maxframes, float frametime,
                              int stopevent, int stopareanum, int visualize) {
    const aas_predictrequest_s req = {entnum,    origin,    presencetype, onground,
                                      velocity,  cmdmove,   cmdframes,    maxframes,
                                      frametime, stopevent & ~MOVESTOP_HITBOUNDINGBOX, stopareanum,
                                      {0, 0, 0}, {0, 0, 0}, visualize};
    return AAS_ClientMovementPrediction(move, req);
}

// Predicts with the box as its one stop event, so a result without that event means the frames ran
// out before the box was reached.
int AAS_ClientMovementHitBBox(aas_clientmove_s *move, int entnum, vec3_t origin, int presencetype, int onground,
                              vec3_t velocity, vec3_t cmdmove, int cmdframes, int maxframes, float frametime,
                              vec3_t mins, vec3_t maxs, int visualize) {
    aas_predictrequest_s req = {entnum,    origin,    presencetype,           onground,
                                velocity,  cmdmove,   cmdframes,              maxframes,
                                frametime, MOVESTOP_HITBOUNDINGBOX, 0, {0, 0, 0}, {0, 0, 0}, visualize};
    VectorCopy(mins, req.mins);
    VectorCopy(maxs, req.maxs);
    return AAS_ClientMovementPrediction(move, req);
}

// Finds where to begin the run-up by predicting a run from the jump point directly away from the
// landing point: two frames, the first with the key pressed and the second coasting.
void AAS_JumpReachRunStart(aas_reachability_s *reach, vec3_t runstart) {
    vec3_t hordir, start, cmdmove;
    hordir[0] = reach->start[0] - reach->end[0];
    hordir[1] = reach->start[1] - reach->end[1];
    hordir[2] = 0;
    VectorNormalize(hordir);
    VectorCopy(reach->start, start);
    start[2] += 1;
    VectorScale(hordir, 400, cmdmove);
    vec3_t zero = {0, 0, 0};
    aas_clientmove_s move;
    AAS_PredictClientMovement(&move, -1, start, PRESENCE_NORMAL, ktrue, zero, cmdmove, 1, 2, 0.1f,
                              MOVESTOP_ENTERWATER | MOVESTOP_ENTERSLIME | MOVESTOP_ENTERLAVA |
                                  MOVESTOP_HITGROUNDDAMAGE | MOVESTOP_GAP,
                              0, 0);
    VectorCopy(move.endpos, runstart);
    // A run-up that ends in slime, lava or a damaging fall is given up for the jump point itself,
    // raised by 1. A stop at water or a gap keeps the predicted point; for a gap that is the one
    // before the edge.
    if (move.stopevent & (MOVESTOP_ENTERSLIME | MOVESTOP_ENTERLAVA | MOVESTOP_HITGROUNDDAMAGE)) {
        VectorCopy(start, runstart);
    }
}

// Draws a predicted jump in the given direction, with earlier debug lines cleared first so that
// the new path stands alone.
void AAS_TestMovementPrediction(int entnum, vec3_t origin, vec3_t dir) {
    vec3_t velocity = {0, 0, 0}, cmdmove;
    AAS_ClearShownDebugLines();
    VectorScale(dir, 400, cmdmove);
    cmdmove[2] = 224;  // the up key: a jump from the ground
    aas_clientmove_s move;
    AAS_PredictClientMovement(&move, entnum, origin, PRESENCE_NORMAL, ktrue, velocity, cmdmove, 13, 13, 0.1f,
                              MOVESTOP_LEAVEGROUND, 0, 1);
    if (move.stopevent & MOVESTOP_LEAVEGROUND) BotImport().Print(BOTPRINT_MESSAGE, "leave ground\n");
}
