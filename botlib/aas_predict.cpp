// Movement physics settings and movement prediction: where a player ends up
// pressing given movement keys for some frames, predicted against the area
// tree with a simplified copy of the player physics, and the small physics
// helpers of reachability calculation and bot movement.
//
// Quirks kept on purpose (reachability results depend on them): the friction
// factors are swapped (the water value on dry ground, the dry value in
// water), gravity per frame uses the constant 0.1 besides the frame time, and
// AAS_OnGround accepts a plane whose steepness equals the maximum.
#include "botlib/aas_world.h"
#include "botlib/lib_local.h"
#include "collision/cm_public.h"

#include <cmath>
#include <cstring>

// Shared by the functions below that need a physics value. As a plain global it starts zeroed, so
// AAS_InitSettings has to run first; with gravity still 0, AAS_HorizontalVelocityForJump would
// divide by zero.
aas_settings_s aassettings;

// The counter is raised before it is compared, so this is one more than the number of traces a
// frame may use.
#define MAX_FRAME_TRACES 21

// Copies each library variable into the struct, with the quoted string as the default. The
// movement code reads the struct and not the variables, so a variable changed later has no effect
// here until this runs again.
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
    // A lower bound on the z of a plane's unit normal, not an angle: raising it makes fewer slopes
    // count as ground. 0.7 allows slopes up to about 45.6 degrees.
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

// The dot product with up is the normal's z, the cosine of the slope. A floor gives 1, a wall 0
// and a ceiling a negative value, so the last two fail with the default of 0.7.
static bool Walkable(const float *normal) { return DotProduct(normal, up) > aassettings.phys_maxsteepness; }

// Moves the presence type's box 10 units down and looks at the plane it lands on. A box that
// starts in solid or meets nothing within those 10 units is not on the ground, and neither is one
// resting on too steep a plane.
int AAS_OnGround(vec3_t origin, int presencetype, int passent) {
    vec3_t end;
    VectorCopy(origin, end);
    end[2] -= 10;
    aas_trace_s trace = AAS_TraceClientBBox(origin, end, presencetype, passent);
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

// Tests a single point 2 units below the origin, so a player counts as swimming when the liquid
// reaches about the middle of the body, not when just the feet are wet.
int AAS_Swimming(vec3_t origin) {
    vec3_t testorg;
    VectorCopy(origin, testorg);
    testorg[2] -= 2;
    return LiquidAt(testorg) ? 1 : 0;
}

// First finds an area at or right beside the origin, then looks among its faces for a ladder face
// that the origin nearly touches. Both the ladder flag and normal presence are required of the
// area before its faces are searched.
int AAS_AgainstLadder(vec3_t origin) {
    vec3_t org;
    VectorCopy(origin, org);
    int areanum = AAS_PointAreaNum(org);
    // A point touching a wall can fall outside the areas, which gives area 0, so nearby points are
    // tried as well. The steps add up: the second probe is at (+1, +1) from the origin, not at (0,
    // +1).
    const float steps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int i = 0; !areanum && i < 4; i++) {
        org[0] += steps[i][0];
        org[1] += steps[i][1];
        areanum = AAS_PointAreaNum(org);
    }
    if (!areanum) return 0;
    if (!(aasworld.areasettings[areanum].areaflags & AREA_LADDER)) return 0;
    if (!(aasworld.areasettings[areanum].presencetype & PRESENCE_NORMAL)) return 0;
    const aas_area_s &area = aasworld.areas[areanum];
    for (int i = 0; i < area.numfaces; i++) {
        const int facenum = aasworld.faceindex[area.firstface + i];
        // A negative face number means the area lies on the back side of the face. Planes are
        // stored in opposite pairs, so the xor with 1 below picks the twin whose normal faces the
        // other way.
        const int side = facenum < 0;
        const aas_face_s &face = aasworld.faces[std::abs(facenum)];
        if (!(face.faceflags & FACE_LADDER)) continue;
        const aas_plane_s &plane = aasworld.planes[face.planenum ^ side];
        // The distance is taken from the real origin, not from the nudged probe point. It must be
        // under 3 units on either side of the plane, and the point must also lie within the face's
        // edges.
        if (std::fabs(DotProduct(plane.normal, origin) - plane.dist) < 3 &&
            AAS_PointInsideFace(std::abs(facenum), origin, 0.1f))
            return 1;
    }
    return 0;
}

// Moves origin in place, down by at most 100 units. Starting in solid is the one failure, and
// origin is then left as it was; when nothing is hit the result is still 1, with origin at the end
// of the trace.
int AAS_DropToFloor(vec3_t origin, vec3_t mins, vec3_t maxs) {
    vec3_t end;
    VectorCopy(origin, end);
    end[2] -= 100;
    bsp_trace_s trace = AAS_Trace(origin, mins, maxs, end, 0, CONTENTFLAG_SOLID);
    if (trace.startsolid) return 0;
    VectorCopy(trace.endpos, origin);
    return 1;
}

// Slows the horizontal part of a velocity given in units per second; the z part is left to
// gravity. The result is a scale factor, so the direction is kept.
void AAS_ApplyFriction(vec3_t vel, float friction, float stopspeed, float frametime) {
    const float speed = std::sqrt(vel[0] * vel[0] + vel[1] * vel[1]);
    if (speed == 0) return;
    // Below stopspeed the loss is computed as if moving at stopspeed, so slow movement ends in a
    // full stop instead of fading forever. With friction 6, stopspeed 100 and 0.1 seconds, a speed
    // of 50 loses 60 and is clamped to 0.
    const float control = speed < stopspeed ? stopspeed : speed;
    float newspeed = speed - frametime * control * friction;
    if (newspeed < 0) newspeed = 0;
    newspeed /= speed;
    vel[0] *= newspeed;
    vel[1] *= newspeed;
}

// Adds speed along wishdir, which must be a unit vector, until the part of the velocity in that
// direction reaches wishspeed. Speed across wishdir is not limited, so the total may exceed
// wishspeed.
void AAS_Accelerate(vec3_t velocity, float frametime, vec3_t wishdir, float wishspeed, float accel) {
    const float addspeed = wishspeed - DotProduct(velocity, wishdir);
    if (addspeed <= 0) return;
    // With wishspeed 320 and 0.1 seconds, an accel of 10 gives 320, full speed in one frame, while
    // an accel of 1 gives 32. The clamp below keeps a large step from overshooting.
    float accelspeed = accel * frametime * wishspeed;
    if (accelspeed > addspeed) accelspeed = addspeed;
    for (int i = 0; i < 3; i++) velocity[i] += accelspeed * wishdir[i];
}

// Estimates the upward speed of a jump combined with a shot fired straight down: it traces the
// shot to its impact, turns the distance into damage, the damage into a push, and adds the push's
// z to the normal jump speed.
float AAS_WeaponJumpZVelocity(vec3_t origin, float radiusdamage) {
    // Pitch 90 looks straight down, so forward is (0, 0, -1) and right is (0, -1, 0). The shot
    // therefore starts 8 units below the origin and 8 units to the side.
    vec3_t viewangles = {90, 0, 0}, forward, right, start, end;
    AngleVectors(viewangles, forward, right, nullptr);
    VectorCopy(origin, start);
    start[2] += 8;
    VectorMA(start, 8, forward, start);
    VectorMA(start, 8, right, start);
    start[2] -= 8;
    VectorMA(start, 500, forward, end);
    bsp_trace_s bsptrace = AAS_Trace(start, nullptr, nullptr, end, 1, CONTENTFLAG_SOLID);
    const vec3_t boxmins = {-16, -16, -24}, boxmaxs = {16, 16, 32};
    vec3_t v;
    VectorAdd(boxmins, boxmaxs, v);
    // v becomes the centre of the player's box: the corners sum to (0, 0, 8), and half of that
    // puts the centre 4 units above the origin. The next line turns it into the offset from there
    // to the impact.
    VectorMA(origin, 0.5f, v, v);
    VectorSubtract(bsptrace.endpos, v, v);
    // With damage 120 and the impact 24 below and 8 beside the origin, the distance is about 29.1,
    // which leaves 105.4 points, halved below to 52.7. Far impacts are clamped to 0, or the push
    // would turn into a pull.
    float points = radiusdamage - 0.5f * VectorLength(v);
    if (points < 0) points = 0;
    points *= 0.5f;
    vec3_t dir, kvel;
    VectorSubtract(origin, bsptrace.endpos, dir);
    VectorNormalize(dir);
    // The push is 8 units of speed per point. In the same example that is about 422 along a
    // direction with z 0.95, so 400 upwards, and with a jump speed of 270 the result is about 670.
    VectorScale(dir, 1600.0f * points / 200.0f, kvel);
    return kvel[2] + aassettings.phys_jumpvel;
}

float AAS_RocketJumpZVelocity(vec3_t origin) { return AAS_WeaponJumpZVelocity(origin, 120); }
float AAS_KRXJumpZVelocity(vec3_t origin) { return AAS_WeaponJumpZVelocity(origin, 120); }

// Finds the horizontal speed that lands a jump exactly on end, as distance divided by air time.
// Where it returns 0 the jump is impossible or too fast, and the output is then set to the maximum
// speed, so callers must check the result.
int AAS_HorizontalVelocityForJump(float zvel, vec3_t start, vec3_t end, float *velocity) {
    const float gravity = aassettings.phys_gravity;
    const float maxvelocity = aassettings.phys_maxvelocity;
    const float t1 = zvel / gravity;
    // The time to the top is t1, and this is the drop from the top to end. With zvel 270 and
    // gravity 800, t1 is 0.3375 and the rise about 45.6 units; a negative value means end is above
    // the top.
    const float height2fall = 0.5f * gravity * t1 * t1 + start[2] - end[2];
    if (height2fall < 0) {
        *velocity = maxvelocity;
        return 0;
    }
    const float t2 = std::sqrt(height2fall / (0.5f * gravity));
    // No upward speed and no drop give no air time, which would divide by zero below.
    if (t1 + t2 == 0) {
        *velocity = maxvelocity;
        return 0;
    }
    const float dx = end[0] - start[0], dy = end[1] - start[1];
    *velocity = std::sqrt(dx * dx + dy * dy) / (t1 + t2);
    // For a landing at the same height the air time is 0.675 seconds, so 200 units need about 296
    // and pass, while 240 units need about 356 and fail against a limit of 320.
    if (*velocity > maxvelocity) {
        *velocity = maxvelocity;
        return 0;
    }
    return 1;
}

// The projection is onto the endless line through vStart and vEnd, so vProj may lie outside the
// two points.
void AAS_ProjectPointOntoVector(vec3_t point, vec3_t vStart, vec3_t vEnd, vec3_t vProj) {
    vec3_t pVec, vec;
    VectorSubtract(point, vStart, pVec);
    VectorSubtract(vEnd, vStart, vec);
    VectorNormalize(vec);
    VectorMA(vStart, DotProduct(pVec, vec), vec, vProj);
}

// Yaw -1 and -2 with the other angles 0 are the map format's special values for straight up and
// straight down. They must be caught before AngleVectors, which would read them as nearly level
// directions.
void AAS_SetMovedir(vec3_t angles, vec3_t movedir) {
    if (angles[0] == 0 && angles[1] == -1 && angles[2] == 0) {
        VectorSet(movedir, 0, 0, 1);
    } else if (angles[0] == 0 && angles[1] == -2 && angles[2] == 0) {
        VectorSet(movedir, 0, 0, -1);
    } else {
        AngleVectors(angles, movedir, nullptr, nullptr);
    }
}

// Grows the target box by the moving box's extents, so that the sweep becomes a line against a
// single box. A line that starts inside the grown box is no hit, because the entry face then lies
// behind it.
int AAS_ClipToBBox(aas_trace_s *trace, vec3_t start, vec3_t end, int presencetype, vec3_t mins, vec3_t maxs) {
    vec3_t bboxmins, bboxmaxs, absmins, absmaxs;
    AAS_PresenceTypeBoundingBox(presencetype, bboxmins, bboxmaxs);
    // The moving box touches the target's low side with its own high side, hence mins less
    // bboxmaxs, and the reverse for the other corner.
    VectorSubtract(mins, bboxmaxs, absmins);
    VectorSubtract(maxs, bboxmins, absmaxs);
    // Written before any test, so a miss leaves fraction 1 and endpos at end, whatever the trace
    // held before.
    VectorCopy(end, trace->endpos);
    trace->fraction = 1;
    for (int i = 0; i < 3; i++) {
        // Both ends beyond the same side means the line cannot cross the box.
        if (start[i] < absmins[i] && end[i] < absmins[i]) return 0;
        if (start[i] > absmaxs[i] && end[i] > absmaxs[i]) return 0;
    }
    vec3_t dir;
    VectorSubtract(end, start, dir);
    for (int i = 0; i < 3; i++) {
        // Only the side facing the movement can be entered, so one plane per axis is enough.
        const float planedist = dir[i] > 0 ? absmins[i] : absmaxs[i];
        const float front = start[i] - planedist, back = end[i] - planedist;
        const float frac = front / (front - back);  // a component of 0 gives no finite hit
        // Written as a negation so that the NaN from 0 / 0, a line lying in the plane, is rejected
        // too; testing for below 0 or above 1 would let it through.
        if (!(frac >= 0 && frac <= 1)) continue;
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        const float mj = start[j] + dir[j] * frac, mk = start[k] + dir[k] * frac;
        // The crossing point must also lie within the box on the other two axes, otherwise the
        // line meets the plane beside the box.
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

// Fills the result for a stop (or the frame limit).
static void Stop(aas_clientmove_s *move, const float *endpos, int endarea, const float *frame_test_vel,
                 float frametime, const aas_trace_s *trace, int stopevent, int presencetype, int endcontents,
                 int n) {
    VectorCopy(endpos, move->endpos);
    move->endarea = endarea;
    // The prediction keeps velocity as distance per frame; dividing by the frame time turns it
    // back into units per second for the caller.
    VectorScale(frame_test_vel, 1 / frametime, move->velocity);
    // Without a trace the field keeps the zeros that the prediction wrote at its start.
    if (trace) move->trace = *trace;
    move->stopevent = stopevent;
    move->presencetype = presencetype;
    move->endcontents = endcontents;
    // n counts the frames completed before the current one, so a stop during the first frame
    // reports time 0.
    move->time = n * frametime;
    move->frames = n;
}

// Each frame applies gravity, friction and the movement keys, then moves the box through the
// areas, sliding along planes and climbing steps, and then checks liquids, ground and gaps. A
// result of 1 means the move was filled in, with stopevent 0 if the frame limit came first; 0
// means a frame ran out of traces.
int AAS_ClientMovementPrediction(aas_clientmove_s *move, int entnum, vec3_t origin, int presencetype, int onground,
                                 vec3_t velocity, vec3_t cmdmove, int cmdframes, int maxframes, float frametime,
                                 int stopevent, int stopareanum, vec3_t mins, vec3_t maxs, int visualize) {
    if (frametime <= 0) frametime = 0.1f;
    const aas_settings_s &s = aassettings;
    // Scaled to distance per frame like the velocity: 270 becomes 27 at 0.1 seconds.
    const float phys_jumpvel = s.phys_jumpvel * frametime;
    memset(move, 0, sizeof(*move));
    aas_trace_s trace;
    memset(&trace, 0, sizeof(trace));
    vec3_t org, frame_test_vel, lastorg;
    VectorCopy(origin, org);
    // Lifts the box slightly so that the first trace does not begin in the floor.
    org[2] += 0.25f;
    VectorScale(velocity, frametime, frame_test_vel);
    int jump_frame = -1;
    int n;
    for (n = 0; n < maxframes; n++) {
        const int swimming = AAS_Swimming(org);
        const float gravity = swimming ? s.phys_watergravity : s.phys_gravity;
        // With gravity 800 and a frame time of 0.1 this takes 8 units per frame off the vertical
        // movement, the same as 80 units per second.
        frame_test_vel[2] = frame_test_vel[2] - gravity * 0.1f * frametime;
        if (swimming || onground) {
            // The factors swapped on purpose (see the top of the file).
            const float friction = swimming ? s.phys_friction : s.phys_waterfriction;
            // AAS_ApplyFriction compares against a stop speed in units per second, so the velocity
            // is converted for the call and back again after it. The acceleration further down
            // does the same.
            VectorScale(frame_test_vel, 1 / frametime, frame_test_vel);
            AAS_ApplyFriction(frame_test_vel, friction, s.phys_stopspeed, frametime);
            VectorScale(frame_test_vel, frametime, frame_test_vel);
        }
        int crouch = 0;
        if (n < cmdframes) {
            float maxvel = s.phys_maxwalkvelocity, accelerate = s.phys_airaccelerate;
            vec3_t wishdir;
            VectorCopy(cmdmove, wishdir);
            if (onground) {
                // Crouch and jump are read from the z of cmdmove, and both need ground contact:
                // below -300 crouches, above 1 jumps unless swimming.
                if (cmdmove[2] < -300) {
                    crouch = 1;
                    maxvel = s.phys_maxcrouchvelocity;
                }
                if (!swimming && cmdmove[2] > 1) {
                    // Replaces the vertical movement instead of adding to it. With the default
                    // settings and 0.1 seconds it is 27 - 8 + 5 = 24 units per frame. A jump keeps
                    // the air acceleration chosen above.
                    frame_test_vel[2] = phys_jumpvel - gravity * 0.1f * frametime + 5;
                    jump_frame = n;
                } else {
                    accelerate = s.phys_walkaccelerate;
                }
            }
            if (swimming) {
                maxvel = s.phys_maxswimvelocity;
                accelerate = s.phys_swimaccelerate;
            } else {
                // Out of water the keys cannot push up or down; the z part has already served as
                // the jump or crouch key.
                wishdir[2] = 0;
            }
            // The length of cmdmove is the wanted speed, so keys of 400 are cut to 320 when
            // walking. With no keys the length is 0 and AAS_Accelerate adds nothing.
            float wishspeed = VectorNormalize(wishdir);
            if (wishspeed > maxvel) wishspeed = maxvel;
            VectorScale(frame_test_vel, 1 / frametime, frame_test_vel);
            AAS_Accelerate(frame_test_vel, frametime, wishdir, wishspeed, accelerate);
            VectorScale(frame_test_vel, frametime, frame_test_vel);
        }
        if (crouch) {
            // Without the crouch key the player stands up again only where the area allows normal
            // presence, so a low passage keeps the small box until it ends.
            presencetype = PRESENCE_CROUCH;
        } else if (presencetype == PRESENCE_CROUCH && (AAS_PointPresenceType(org) & PRESENCE_NORMAL)) {
            presencetype = PRESENCE_NORMAL;
        }
        // The position before this frame's movement, which a gap stop reports in place of the
        // position over the gap.
        VectorCopy(org, lastorg);
        vec3_t left_test_vel;
        // Two vectors are kept from here on: left_test_vel is what remains of this frame's move
        // and shrinks with each hit, while frame_test_vel is the velocity carried into the next
        // frame.
        VectorCopy(frame_test_vel, left_test_vel);
        int traces = 0;
        do {
            if (++traces >= MAX_FRAME_TRACES) {
                // 20 traces of this frame hit something: give up.
                memset(move, 0, sizeof(*move));
                return 0;
            }
            vec3_t end;
            VectorAdd(org, left_test_vel, end);
            trace = AAS_TraceClientBBox(org, end, presencetype, entnum);
            if (visualize) {
                if (trace.startsolid) botimport.Print(BOTPRINT_MESSAGE, "PredictMovement: start solid\n");
                AAS_DebugLine(org, trace.endpos, 1);
            }
            if (stopevent & (MOVESTOP_ENTERAREA | MOVESTOP_TOUCHJUMPPAD | MOVESTOP_TOUCHTELEPORTER |
                             MOVESTOP_TOUCHCLUSTERPORTAL)) {
                int areas[20];
                vec3_t points[20];
                // Lists the areas crossed by this piece of the move, so a thin area passed through
                // within one frame is still noticed. The first match along the path wins, and its
                // point becomes the end position.
                const int numareas = AAS_TraceAreas(org, trace.endpos, areas, points, 20);
                for (int i = 0; i < numareas; i++) {
                    int event = 0;
                    const int contents = aasworld.areasettings[areas[i]].contents;
                    // The wanted area is tested ahead of the other kinds. The jump pad test needs
                    // n > 0, so a move that starts on a pad does not stop in its first frame.
                    if ((stopevent & MOVESTOP_ENTERAREA) && areas[i] == stopareanum) event = MOVESTOP_ENTERAREA;
                    else if ((stopevent & MOVESTOP_TOUCHJUMPPAD) && n > 0 && (contents & AREACONTENTS_JUMPPAD))
                        event = MOVESTOP_TOUCHJUMPPAD;
                    else if ((stopevent & MOVESTOP_TOUCHTELEPORTER) && (contents & AREACONTENTS_TELEPORTER))
                        event = MOVESTOP_TOUCHTELEPORTER;
                    else if ((stopevent & MOVESTOP_TOUCHCLUSTERPORTAL) && (contents & AREACONTENTS_CLUSTERPORTAL))
                        event = MOVESTOP_TOUCHCLUSTERPORTAL;
                    if (event) {
                        Stop(move, points[i], areas[i], frame_test_vel, frametime, &trace, event, presencetype, 0, n);
                        return 1;
                    }
                }
            }
            // The line runs to the point where the world already stopped the move, so a box behind
            // a wall is not reached.
            if ((stopevent & MOVESTOP_HITBOUNDINGBOX) &&
                AAS_ClipToBBox(&trace, org, trace.endpos, presencetype, mins, maxs)) {
                Stop(move, trace.endpos, AAS_PointAreaNum(trace.endpos), frame_test_vel, frametime, &trace,
                     MOVESTOP_HITBOUNDINGBOX, presencetype, 0, n);
                return 1;
            }
            VectorCopy(trace.endpos, org);
            if (trace.fraction < 1) {
                const aas_plane_s &plane = aasworld.planes[trace.planenum];
                if ((stopevent & MOVESTOP_HITGROUNDAREA) && Walkable(plane.normal)) {
                    vec3_t above;
                    VectorCopy(org, above);
                    // The hit point lies on the floor plane, the border of the area, so the lookup
                    // is made half a unit higher. That raised point is also the one reported.
                    above[2] += 0.5f;
                    if (AAS_PointAreaNum(above) == stopareanum) {
                        Stop(move, above, stopareanum, frame_test_vel, frametime, &trace, MOVESTOP_HITGROUNDAREA,
                             presencetype, 0, n);
                        return 1;
                    }
                }
                bool step = false;
                // Steps are tried only against exactly vertical planes. They are skipped in the
                // frame of a jump and the two after it, because climbing a step zeroes the
                // vertical velocity and would cut the jump short.
                if (plane.normal[2] == 0 && (jump_frame < 0 || n - jump_frame > 2)) {
                    vec3_t start, steptraceend;
                    // Goes a quarter unit into the wall, then traces down from the maximum step
                    // height. If the raised start is solid, the obstacle is too tall to step onto.
                    VectorMA(org, -0.25f, plane.normal, start);
                    VectorCopy(start, steptraceend);
                    start[2] += s.phys_maxstep;
                    aas_trace_s steptrace = AAS_TraceClientBBox(start, steptraceend, presencetype, entnum);
                    if (!steptrace.startsolid && Walkable(aasworld.planes[steptrace.planenum].normal)) {
                        // The rest of the move now runs from the top of the step to the planned
                        // end. Only the height of org changes here; the next trace does the
                        // horizontal part.
                        VectorSubtract(end, steptrace.endpos, left_test_vel);
                        left_test_vel[2] = 0;
                        frame_test_vel[2] = 0;
                        if (visualize && steptrace.endpos[2] - org[2] > 0.125f) {
                            VectorCopy(org, start);
                            start[2] = steptrace.endpos[2];
                            AAS_DebugLine(org, start, 3);
                        }
                        org[2] = steptrace.endpos[2];
                        step = true;
                    }
                }
                if (!step) {
                    // Removes the part of the movement that points into the plane, so the rest
                    // slides along it: (10, 0, -8) on a level floor becomes (10, 0, 0). The
                    // velocity for the next frames is clipped in the same way.
                    VectorMA(left_test_vel, -DotProduct(left_test_vel, plane.normal), plane.normal, left_test_vel);
                    vec3_t old_frame_test_vel;
                    VectorCopy(frame_test_vel, old_frame_test_vel);
                    VectorMA(frame_test_vel, -DotProduct(frame_test_vel, plane.normal), plane.normal, frame_test_vel);
                    // Set at once because the damage test below depends on it; AAS_OnGround
                    // decides again at the end of the frame.
                    if (Walkable(plane.normal)) onground = 1;
                    if (stopevent & MOVESTOP_HITGROUNDDAMAGE) {
                        float delta = 0;
                        // On a plane too steep to stand on, the full falling speed before the hit
                        // is used; on ground it is the vertical speed the hit took away.
                        if (old_frame_test_vel[2] < 0 && frame_test_vel[2] > old_frame_test_vel[2] && !onground) {
                            delta = old_frame_test_vel[2];
                        } else if (onground) {
                            delta = frame_test_vel[2] - old_frame_test_vel[2];
                        }
                        if (delta && !swimming) {
                            // The factor 10 turns distance per frame into units per second for
                            // frames of 0.1 seconds. A change of 60 gives 600 and then 36, which
                            // passes; 64 gives 640 and then 41, which stops the move.
                            delta = delta * 10;
                            delta = delta * delta * 0.0001f;
                            if (delta > 40) {
                                Stop(move, org, AAS_PointAreaNum(org), frame_test_vel, frametime, &trace,
                                     MOVESTOP_HITGROUNDDAMAGE, presencetype, 0, n);
                                return 1;
                            }
                        }
                    }
                }
            }
        } while (trace.fraction < 1);
        // Skipped while rising fast, so a player jumping out of a liquid is not reported as
        // entering it. After a default jump of 24 per frame the movement falls by 8 each frame, so
        // the test resumes two frames later.
        if (frame_test_vel[2] <= 10) {
            vec3_t feet;
            VectorCopy(org, feet);
            feet[2] -= 22;
            const int pc = AAS_PointContents(feet);
            int event = 0;
            if (pc & CONTENTFLAG_LAVA) event |= MOVESTOP_ENTERLAVA;
            if (pc & CONTENTFLAG_SLIME) event |= MOVESTOP_ENTERSLIME;
            if (pc & CONTENTFLAG_WATER) event |= MOVESTOP_ENTERWATER;
            // The contents of the point and the flags of the area are combined, since either may
            // mark the liquid. Area 0 has no settings to use and is skipped.
            const int areanum = AAS_PointAreaNum(org);
            if (areanum) {
                const int contents = aasworld.areasettings[areanum].contents;
                if (contents & AREACONTENTS_LAVA) event |= MOVESTOP_ENTERLAVA;
                if (contents & AREACONTENTS_SLIME) event |= MOVESTOP_ENTERSLIME;
                if (contents & AREACONTENTS_WATER) event |= MOVESTOP_ENTERWATER;
            }
            // Several liquids may be found at once, so the reported stopevent can hold more than
            // one bit, limited to those the caller asked for.
            if (event & stopevent) {
                Stop(move, org, areanum, frame_test_vel, frametime, nullptr, event & stopevent, presencetype, pc, n);
                return 1;
            }
        }
        // Measured afresh after the move; the result also decides whether the next frame gets
        // friction, walking acceleration and jumps.
        onground = AAS_OnGround(org, presencetype, entnum);
        if (onground && (stopevent & MOVESTOP_HITGROUND)) {
            Stop(move, org, AAS_PointAreaNum(org), frame_test_vel, frametime, &trace, MOVESTOP_HITGROUND,
                 presencetype, 0, n);
            return 1;
        }
        if (!onground && (stopevent & MOVESTOP_LEAVEGROUND)) {
            Stop(move, org, AAS_PointAreaNum(org), frame_test_vel, frametime, &trace, MOVESTOP_LEAVEGROUND,
                 presencetype, 0, n);
            return 1;
        }
        if (!onground && (stopevent & MOVESTOP_GAP)) {
            vec3_t end;
            VectorCopy(org, end);
            // With the default barrier height of 33 this looks 81 units down. A landing more than
            // 20 units lower, the step height plus 1, counts as a gap unless there is water at the
            // bottom.
            end[2] -= 48 + s.phys_maxbarrier;
            aas_trace_s gaptrace = AAS_TraceClientBBox(org, end, PRESENCE_CROUCH, -1);
            if (!gaptrace.startsolid && gaptrace.endpos[2] < org[2] - s.phys_maxstep - 1) {
                vec3_t bottom;
                VectorCopy(gaptrace.endpos, bottom);
                if (!(AAS_PointContents(bottom) & CONTENTFLAG_WATER)) {
                    Stop(move, lastorg, AAS_PointAreaNum(lastorg), frame_test_vel, frametime, &trace, MOVESTOP_GAP,
                         presencetype, 0, n);
                    return 1;
                }
            }
        }
    }
    // The frame limit was reached without a stop, so n equals maxframes when that is positive and
    // the event is 0.
    Stop(move, org, AAS_PointAreaNum(org), frame_test_vel, frametime, &trace, 0, presencetype, 0, n);
    return 1;
}

// Prediction without a target box. The bounding box event is masked out because the box passed on
// is just an empty placeholder.
int AAS_PredictClientMovement(aas_clientmove_s *move, int entnum, float *origin, int presencetype, int onground,
                              float *velocity, float *cmdmove, int cmdframes, int maxframes, float frametime,
                              int stopevent, int stopareanum, int visualize) {
    vec3_t mins = {0, 0, 0}, maxs = {0, 0, 0};
    return AAS_ClientMovementPrediction(move, entnum, origin, presencetype, onground, velocity, cmdmove, cmdframes,
                                        maxframes, frametime, stopevent & ~MOVESTOP_HITBOUNDINGBOX, stopareanum, mins,
                                        maxs, visualize);
}

// Watches for the box and for no other event. The result is also 1 when the box was never touched,
// so callers must look at stopevent in the move.
int AAS_ClientMovementHitBBox(aas_clientmove_s *move, int entnum, vec3_t origin, int presencetype, int onground,
                              vec3_t velocity, vec3_t cmdmove, int cmdframes, int maxframes, float frametime,
                              vec3_t mins, vec3_t maxs, int visualize) {
    return AAS_ClientMovementPrediction(move, entnum, origin, presencetype, onground, velocity, cmdmove, cmdframes,
                                        maxframes, frametime, MOVESTOP_HITBOUNDINGBOX, 0, mins, maxs, visualize);
}

// Finds where a run-up for the jump can begin by walking backwards, away from the landing point,
// from the take-off point: keys for one frame, two frames in all. A gap stop already reports the
// last position before the gap, so that point can be used as it is.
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
    // Backing into slime, lava or a damaging fall gives up the run-up and uses the take-off point,
    // raised by 1. A stop in water is accepted.
    if (move.stopevent & (MOVESTOP_ENTERSLIME | MOVESTOP_ENTERLAVA | MOVESTOP_HITGROUNDDAMAGE)) {
        VectorCopy(start, runstart);
    }
}

// Draws a predicted jump along dir for up to 13 frames of 0.1 seconds, starting at rest on the
// ground. It stops at the end of the first frame that finishes off the ground and prints a message
// then.
void AAS_TestMovementPrediction(int entnum, vec3_t origin, vec3_t dir) {
    vec3_t velocity = {0, 0, 0}, cmdmove;
    AAS_ClearShownDebugLines();
    VectorScale(dir, 400, cmdmove);
    cmdmove[2] = 224;  // the up key: a jump from the ground
    aas_clientmove_s move;
    AAS_PredictClientMovement(&move, entnum, origin, PRESENCE_NORMAL, ktrue, velocity, cmdmove, 13, 13, 0.1f,
                              MOVESTOP_LEAVEGROUND, 0, 1);
    if (move.stopevent & MOVESTOP_LEAVEGROUND) botimport.Print(BOTPRINT_MESSAGE, "leave ground\n");
}
