// Motion files: the validation of every count and offset, playing frames as
// trajectories, IDs, normalised rotations, note tokens, purge and clean.
#include "tests/scripting/services_fixture.h"

#include "scripting/welk.h"
#include "tests/support/wlk_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;
using wlkw::Frame;

// The motion system is shared by the whole program, so a motion left playing would run on into the
// next test. TearDown therefore ends them all before the fake services are taken away.
class Motion : public FrontDoor {
protected:
    void TearDown() override {
        WELK_System().Clean(kfalse);
        while (WELK_System().NumPlaying()) {
            // After Clean the playing entries go only at an update whose frame is due, so the
            // clock jumps far enough for that each time round.
            fakeserver::S().time += 100000;
            WELK_System().UpdateEntities(kfalse);
        }
        FrontDoor::TearDown();
    }
    // Times are absolute, in milliseconds. The clock is set first because the update reads it to
    // decide which frames are due.
    void Update(int time) {
        fakeserver::S().time = time;
        WELK_System().UpdateEntities(kfalse);
    }
};

TEST_F(Motion, InvalidFilesAreRefused) {
    const Frame f = {{1, 2, 3}, {0, 0, 0}};
    Frame noted = f;
    // The frame asks for note 1, but the file below holds a single note, whose index is 0.
    noted.firstNote = 1;
    noted.numNotes = 1;
    std::string noNul = wlkw::V2(50, {f}, {"note"});
    // The last byte of the file is the NUL of its only note.
    noNul.pop_back();
    std::string v3 = wlkw::V1(1, {f});
    // The version follows the four bytes of the magic, so index 4 is its low byte.
    v3[4] = 3;
    std::string badMagic = wlkw::V1(1, {f});
    badMagic[0] = 'X';
    // Each entry breaks one thing in a file with a single frame, so the refusal can be put down to
    // that one fault. Empty bytes stand for the last entry, where the file is good and its name is
    // not.
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"bad magic", badMagic},
        {"version 3", v3},
        {"frame time 0", wlkw::V2(0, {f}, {})},
        {"frames past the end", wlkw::V2(50, {f}, {}, 2)},
        {"note without NUL", noNul},
        {"version-1 count of 1e30", wlkw::V1(1e30f, {f})},
        {"version-1 count of 0", wlkw::V1(0, {f})},
        {"version-1 count NaN", wlkw::V1(std::nanf(""), {f})},
        {"version-1 count past the end", wlkw::V1(2.5f, {f})},
        {"version-2 count beyond any file", wlkw::V2(50, {f}, {}, 0x7fffffff)},
        {"negative note count", wlkw::V2(50, {f}, {}, wlkw::kFromLists, -1)},
        {"more notes than bytes", wlkw::V2(50, {f}, {}, wlkw::kFromLists, 1000)},
        {"version-2 count 0", wlkw::V2(50, {f}, {}, 0)},
        {"frame names a note past the count", wlkw::V2(50, {noted}, {"one"})},
        {"short header", std::string("WELK\2\0\0\0\1\0\0\0", 12)},
        {"name too long", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The 70-character name gets a valid file, so only the length of the name can cause the
        // refusal.
        std::string name = c.bytes.empty() ? std::string(70, 'n') : "m";
        Write("scripts/" + name + ".wlk", c.bytes.empty() ? wlkw::V1(1, {f}) : c.bytes);
        corvane_test::PrintCapture capture;
        // The cases share the name "m", which works only because a refused file is not kept under
        // its name: the next call has to read the new bytes.
        EXPECT_EQ(WELK_System().Cache(name.c_str(), kfalse), 0);
        EXPECT_EQ(Printed(capture), "^1cache failed: welk <" + name + "> does not exist or is not a valid welk\n");
    }
    corvane_test::PrintCapture capture;
    // A file that cannot be opened gets another message than one that is found but invalid.
    EXPECT_EQ(WELK_System().Cache("absent", kfalse), 0);
    EXPECT_EQ(Printed(capture), "^1Could not open .WLK file 'absent'\n");
}

TEST_F(Motion, FramesBecomeLinearTrajectoriesUntilTheEnd) {
    // One frame of 50 ms is 20 frames a second. The deltas are per second, so the move 1, 2, 3
    // becomes 20, 40, 60 and the turn of 10 becomes 200.
    Write("scripts/walk.wlk", wlkw::V2(50, {{{1, 2, 3}, {0, 10, 0}}}, {}));
    int id = WELK_System().Cache("walk", kfalse);
    ASSERT_NE(id, 0);
    sharedEntity_s *ent = fakeserver::Ent(7);
    // The motion starts from the entity's current origin, which becomes the base of the
    // trajectory.
    ent->r.currentOrigin[0] = 100;
    ASSERT_EQ(WELK_System().Play(7, id, kfalse, kfalse), 1);
    EXPECT_EQ(ent->r.motionActive, 1);
    Update(5000);
    EXPECT_EQ(ent->s.pos.trType, TRAJ_LINEAR);
    EXPECT_EQ(ent->s.pos.trTime, 5000);
    EXPECT_EQ(ent->s.pos.trBase[0], 100.0f);
    EXPECT_EQ(ent->s.pos.trDelta[0], 20.0f);
    EXPECT_EQ(ent->s.pos.trDelta[1], 40.0f);
    EXPECT_EQ(ent->s.pos.trDelta[2], 60.0f);
    EXPECT_EQ(ent->s.apos.trDelta[1], 200.0f);
    EXPECT_EQ(ent->motionNextFrameTime, 5050);
    // One millisecond before the frame ends at 5000 + 50 the motion is still active. At 5050 there
    // is no further frame, so the entity is stopped and taken off the playing list.
    Update(5049);
    EXPECT_EQ(ent->r.motionActive, 1);
    Update(5050);
    EXPECT_EQ(ent->s.pos.trType, TRAJ_STATIONARY);
    EXPECT_EQ(ent->s.pos.trDelta[0], 0.0f);
    EXPECT_EQ(ent->r.motionActive, 0);
    EXPECT_EQ(WELK_System().NumPlaying(), 0);
}

TEST_F(Motion, VersionOneRunsAtTenFramesAndRelativeMotionTurns) {
    // Version 1 gives its frame count as a float and has no frame time; each frame lasts 100 ms.
    // The three frames move forward, sideways and not at all.
    Write("scripts/v1.wlk", wlkw::V1(3.0f, {{{1, 0, 0}, {190, 550, -200}}, {{0, 1, 0}, {}}, {{0, 0, 0}, {}}}));
    int id = WELK_System().Cache("v1", kfalse);
    ASSERT_NE(id, 0);
    const CWELK *welk = WELK_System().Find(id);
    // Rotations are shifted by 360 at most once: 190 - 360 = -170, 550 - 360 = 190 and -200 + 360
    // = 160.
    EXPECT_EQ(welk->frames[0].rotation[0], -170.0f);
    EXPECT_EQ(welk->frames[0].rotation[1], 190.0f);  // corrected once only
    EXPECT_EQ(welk->frames[0].rotation[2], 160.0f);
    sharedEntity_s *ent = fakeserver::Ent(3);
    ent->s.apos.trBase[1] = 90;  // facing +y
    // The ktrue makes the motion relative, so the frame's move is turned by the entity's yaw of 90
    // and not applied along the world axes.
    WELK_System().Play(3, id, ktrue, kfalse);
    Update(5000);
    // The turn goes through sine and cosine, which are not exact at 90 degrees, hence the
    // tolerance.
    EXPECT_NEAR(ent->s.pos.trDelta[0], 0.0f, 1e-4);
    EXPECT_NEAR(ent->s.pos.trDelta[1], 10.0f, 1e-4);  // forward x 10 fps
    Update(5100);
    EXPECT_NEAR(ent->s.pos.trDelta[0], -10.0f, 1e-4);  // minus right, which is +x
    Update(5200);
    // The third frame moves nothing but still takes its 100 ms, so the motion lasts 3 x 100 ms and
    // ends at 5300.
    Update(5299);
    EXPECT_EQ(ent->r.motionActive, 1);
    Update(5300);
    EXPECT_EQ(ent->r.motionActive, 0);
}

TEST_F(Motion, IdsCountUpAndACachedNameKeepsItsId) {
    const std::string file = wlkw::V1(1, {{{0, 0, 0}, {0, 0, 0}}});
    Write("scripts/one.wlk", file);
    Write("scripts/two.wlk", file);
    int first = WELK_System().Cache("one", kfalse);
    int second = WELK_System().Cache("two", kfalse);
    EXPECT_GT(first, 0);
    EXPECT_EQ(second, first + 1);
    // With the file gone, the next call can only answer from the cache.
    Remove("scripts/one.wlk");
    EXPECT_EQ(WELK_System().Cache("one", kfalse), first);
    // The cache compares the name as it was passed in, so the same file under its full path is
    // loaded again.
    EXPECT_EQ(WELK_System().Cache("scripts/two.wlk", kfalse), second + 1);  // another name, another ID
}

TEST_F(Motion, NotesSplitAtControlAndHighBytes) {
    // The frame takes all three notes, starting with note 0.
    Frame f = {{0, 0, 0}, {0, 0, 0}, 0, 3};
    // The second note is put together from two literals because "\x80b" would be read as one hex
    // escape. The third has nothing but control bytes and gives no token, so three notes make four
    // calls.
    Write("scripts/n.wlk", wlkw::V2(10, {f}, {"step\nleft", std::string("a\x80") + "b", "\x01\x02"}));
    int id = WELK_System().Cache("n", kfalse);
    ASSERT_NE(id, 0);
    WELK_System().Play(5, id, kfalse, kfalse);
    Update(5000);
    EXPECT_EQ(calls(), Calls({"note 5 step", "note 5 left", "note 5 a", "note 5 b"}));
}

TEST_F(Motion, PurgeStopsAndCleanEndsPlayingMotions) {
    // Two frames of 10 ms, so the motion still has a frame to come at 5010.
    Write("scripts/p.wlk", wlkw::V2(10, {{{1, 0, 0}, {0, 0, 0}}, {{1, 0, 0}, {0, 0, 0}}}, {}));
    int id = WELK_System().Cache("p", kfalse);
    WELK_System().Play(2, id, kfalse, kfalse);
    Update(5000);
    EXPECT_EQ(WELK_System().PurgeEnt(2, kfalse), 1);
    EXPECT_EQ(fakeserver::Ent(2)->s.pos.trType, TRAJ_STATIONARY);
    corvane_test::PrintCapture capture;
    EXPECT_EQ(WELK_System().PurgeEnt(2, kfalse), 0);
    EXPECT_EQ(Printed(capture), "^1Purge failed:  Entity <2> not found\n");
    WELK_System().Play(2, id, kfalse, kfalse);
    WELK_System().Clean(kfalse);
    // The second frame is due, but Clean has dropped the motion it would come from. The update
    // reports the error and ends the entry.
    Update(5010);
    // The capture has been running since the failed purge, so its line comes first in the text.
    EXPECT_EQ(Printed(capture), "^1Purge failed:  Entity <2> not found\n^1WELK System Error:\n");
    EXPECT_EQ(WELK_System().NumPlaying(), 0);
    EXPECT_EQ(WELK_System().Play(MAX_GENTITIES, id, kfalse, kfalse), 0);
    EXPECT_EQ(WELK_System().Play(-1, id, kfalse, kfalse), 0);
}

TEST_F(Motion, ByNameNothingIsListedOrPurged) {
    Write("scripts/n.wlk", wlkw::V2(10, {{{1, 0, 0}, {0, 0, 0}}, {{1, 0, 0}, {0, 0, 0}}}, {}));
    char name[] = "walker";
    fakeserver::Ent(2)->scriptName = fakeserver::Ent(2)->targetName = name;
    WELK_System().Play(2, WELK_System().Cache("n", kfalse), kfalse, kfalse);
    Update(5000);
    corvane_test::PrintCapture capture;
    WELK_System().ListEnts();
    // The name matches both the script name and the target name of the entity, and the call still
    // answers 0 and prints nothing.
    EXPECT_EQ(WELK_System().PurgeEnt("walker"), 0);
    EXPECT_EQ(Printed(capture), "");
    // The motion goes on as before, so it is left to TearDown to end it.
    EXPECT_EQ(WELK_System().NumPlaying(), 1);
    EXPECT_EQ(fakeserver::Ent(2)->s.pos.trType, TRAJ_LINEAR);
}

}  // namespace
