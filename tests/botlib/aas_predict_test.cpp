// Movement prediction against the area tree: no frames, standing on ground,
// a step climbed (but not in the frames just after a jump) and a wall too
// high to climb, the liquid stop, and the
// physics helpers' figures.
#include "tests/botlib/aas_fixture.h"

#include <cmath>

using bottest::AreaWorld;

namespace {

class Predict : public AreaWorld {
protected:
    // A room with a raised floor beyond x = 256, rising by the given height.
    int loadStep(float height) {
        // The boxes meet at x = 256 under a common ceiling. A standing origin is 24 above a box's
        // floor, so a step of 16 puts it at 40.
        aasw::Desc desc;
        aasw::Box low, high;
        low.mins = {0, 0, 0};
        low.maxs = {256, 256, 160};
        high.mins = {256, 0, height};
        high.maxs = {512, 256, 160};
        desc.boxes = {low, high};
        return loadLevel("step", desc);
    }
    aas_clientmove_s walk(vec3_t origin, float forward, int frames, int stopevent) {
        aas_clientmove_s move;
        vec3_t velocity = {0, 0, 0}, cmdmove = {forward, 0, 0};
        // Starts at rest on the ground with the command held for the whole run, in frames of 0.1
        // seconds. EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_EQ(AAS_PredictClientMovement(&move, -1, origin, PRESENCE_NORMAL, 1, velocity, cmdmove, frames, frames,
                                            0.1f, stopevent, 0, 0),
                  1);
        return move;
    }
};

}  // namespace

TEST_F(Predict, NoFramesEndsAtTheRaisedOrigin) {
    ASSERT_EQ(loadStep(16), 0) << prints();
    vec3_t origin = {128, 128, 24};
    const aas_clientmove_s move = walk(origin, 0, 0, 0);
    // The origin is lifted by 0.25 before the first frame, and with no frames nothing brings it
    // down again.
    EXPECT_FLOAT_EQ(move.endpos[2], 24.25f);
    EXPECT_EQ(move.stopevent, 0);
    EXPECT_EQ(move.frames, 0);
    EXPECT_EQ(move.time, 0);
}

TEST_F(Predict, StandingOnGroundStopsInFrameZero) {
    ASSERT_EQ(loadStep(16), 0) << prints();
    vec3_t origin = {128, 128, 24}, velocity = {0, 0, 0}, cmdmove = {0, 0, 0};
    aas_clientmove_s move;
    ASSERT_EQ(AAS_PredictClientMovement(&move, -1, origin, PRESENCE_NORMAL, 1, velocity, cmdmove, 0, 10, 0,
                                        MOVESTOP_HITGROUND, 0, 0),
              1);
    EXPECT_EQ(move.stopevent, MOVESTOP_HITGROUND);
    EXPECT_EQ(move.frames, 0);
    EXPECT_NEAR(move.endpos[2], 24, 0.5f);
    // The area is looked up a little above the floor, so that the point does not lie on the plane
    // that bounds it.
    vec3_t above = {128, 128, 30};
    EXPECT_EQ(move.endarea, AAS_PointAreaNum(above));
}

TEST_F(Predict, ASixteenUnitStepIsClimbedAndATwentyFourUnitWallIsNot) {
    ASSERT_EQ(loadStep(16), 0) << prints();
    vec3_t origin = {200, 128, 24};
    aas_clientmove_s move = walk(origin, 400, 10, 0);
    EXPECT_GT(move.endpos[0], 280);
    EXPECT_NEAR(move.endpos[2], 40, 0.5f);

    // With the library shut down, loadLevel sets it up again, and the second level starts from
    // fresh state.
    exports->BotLibShutdown();
    ASSERT_EQ(loadStep(24), 0) << prints();
    move = walk(origin, 400, 10, 0);
    // The player's box reaches 15 to each side, so the origin halts at x = 241; the half unit is
    // tolerance.
    EXPECT_LT(move.endpos[0], 256 - 15 + 0.5f);
    EXPECT_NEAR(move.endpos[2], 24, 0.5f);
}

// The frame that meets the step: walking, the step is climbed; in the frame
// of a jump it is not (the wall stops the run while the jump rises).
TEST_F(Predict, NoStepUpWithinTwoFramesOfAJump) {
    ASSERT_EQ(loadStep(16), 0) << prints();
    for (const bool jump : {false, true}) {
        SCOPED_TRACE(jump);
        // The origin is 11 units short of x = 241, where the box touches the step. At speed 320
        // one frame of 0.1 covers up to 32 units, so a single frame meets it. Only the upward
        // command differs between the two runs.
        vec3_t origin = {230, 128, 24}, velocity = {320, 0, 0}, cmdmove = {320, 0, jump ? 270.0f : 0.0f};
        aas_clientmove_s move;
        ASSERT_EQ(AAS_PredictClientMovement(&move, -1, origin, PRESENCE_NORMAL, 1, velocity, cmdmove, 1, 1, 0.1f, 0,
                                            0, 0),
                  1);
        if (jump) {
            EXPECT_LT(move.endpos[0], 241.5f);
            EXPECT_GT(move.endpos[2], 40);
        } else {
            EXPECT_GT(move.endpos[0], 250);
            EXPECT_NEAR(move.endpos[2], 40, 0.5f);
        }
    }
}

TEST_F(Predict, FeetInWaterStopWithTheLiquidEvent) {
    aasw::Desc desc;
    aasw::Box pool, air;
    pool.mins = {0, 0, 0};
    pool.maxs = {256, 256, 64};
    pool.liquid = CONTENTFLAG_WATER;
    air.mins = {0, 0, 64};
    air.maxs = {256, 256, 256};
    desc.boxes = {pool, air};
    ASSERT_EQ(loadLevel("pool", desc), 0) << prints();
    // Begins in the air, well above the surface at 64, so the fall itself has to bring about the
    // event.
    vec3_t origin = {128, 128, 150}, velocity = {0, 0, 0}, cmdmove = {0, 0, 0};
    aas_clientmove_s move;
    // Both liquids are asked for, and only the one actually met may be reported.
    ASSERT_EQ(AAS_PredictClientMovement(&move, -1, origin, PRESENCE_NORMAL, 0, velocity, cmdmove, 0, 50, 0.1f,
                                        MOVESTOP_ENTERWATER | MOVESTOP_ENTERLAVA, 0, 0),
              1);
    EXPECT_EQ(move.stopevent, MOVESTOP_ENTERWATER);
    EXPECT_TRUE(move.endcontents & CONTENTFLAG_WATER);
    // The liquid is tested at the feet, 22 below the origin, so the origin itself may still be as
    // high as 86.
    EXPECT_LT(move.endpos[2] - 22, 64);
    EXPECT_GT(move.frames, 0);
}

TEST(PhysicsHelpers, JumpSpeedsFrictionAndAcceleration) {
    // The helpers take gravity and the speed limit from the global settings, so these are set by
    // hand and no level is needed.
    aassettings.phys_gravity = 800;
    aassettings.phys_maxvelocity = 320;
    float speed;
    vec3_t start = {0, 0, 0}, high = {0, 0, 100}, far = {200, 0, 0}, tooFar = {300, 0, 0};
    // A jump of 270 peaks at 270 x 270 / 1600 = 45.5625, so a target 100 up is out of reach: the
    // result is 0 and the speed is the maximum.
    EXPECT_EQ(AAS_HorizontalVelocityForJump(270, start, high, &speed), 0);
    EXPECT_FLOAT_EQ(speed, 320);
    EXPECT_EQ(AAS_HorizontalVelocityForJump(270, start, far, &speed), 1);
    // Rise time plus the time to fall 45.5625 back to the starting height, 0.3375 each. That makes
    // 0.675 seconds in the air and about 296 for 200 units.
    const float t1 = 270.0f / 800, t2 = std::sqrt(45.5625f / 400);
    EXPECT_NEAR(speed, 200 / (t1 + t2), 0.01f);
    EXPECT_EQ(AAS_HorizontalVelocityForJump(270, start, tooFar, &speed), 0);  // 444 is above the maximum
    EXPECT_FLOAT_EQ(speed, 320);
    vec3_t vel = {300, 400, 7};
    AAS_ApplyFriction(vel, 6, 100, 0.1f);  // speed 500 loses 500 x 0.1 x 6 = 300
    // The speed falls from 500 to 200, so both horizontal parts are scaled by 0.4. The vertical 7
    // neither counts towards the speed nor changes.
    EXPECT_NEAR(vel[0], 120, 0.01f);
    EXPECT_NEAR(vel[1], 160, 0.01f);
    EXPECT_EQ(vel[2], 7);
    vec3_t v = {0, 0, 0}, dir = {1, 0, 0};
    AAS_Accelerate(v, 0.1f, dir, 320, 10);
    EXPECT_FLOAT_EQ(v[0], 320);  // limited by the wish speed
}
