// The level start and the server frame with the test game module bound: the
// settling frames and the frame's fixed steps reach the module's run-frame
// export, baselines come from its linked entities, clients of the previous
// level are connected again, and traces hit its brush entity.
#include "server/sv_game.h"
#include "tests/gamemodule/gamemodule.h"
#include "tests/server/core_fixture.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

class GameFrames : public ::testing::Test {
protected:
    void SetUp() override {
        svtest::StartServerRuntime();
        gamemodule::WriteLevel(cmtest::BaseDir() + "/base", "framelevel");
        Cvar_Set("sv_fps", "40");
        Cvar_Set("timescale", "1");
        capture.emplace();
        Spawn();
    }
    void TearDown() override {
        SV_Shutdown("test over");
        capture.reset();
    }
    static void Spawn() {
        char name[] = "framelevel";
        SV_SpawnServer(name, kfalse, eForceReload_NOTHING);
    }
    std::string Output() { return capture->text(); }
    // The module moves its mover +1 on x at every run-frame call.
    static float MoverFrames() {
        return SV_GentityNum(gamemodule::kMoverEntity)->r.currentOrigin[0];
    }
    std::optional<corvane_test::PrintCapture> capture;
};

TEST_F(GameFrames, LevelStartRunsThreeSettlingFramesAndOneMore) {
    EXPECT_EQ(MoverFrames(), 4.0f);
    EXPECT_EQ(sv.time, 400);
    std::string out = Output();
    EXPECT_NE(out.find("G_InitGame 0 0\n"), std::string::npos) << out;
}

TEST_F(GameFrames, FrameRunsTheGameInWholeSteps) {
    SV_Frame(60);  // two 25 ms steps, 10 ms left over
    EXPECT_EQ(MoverFrames(), 6.0f);
    EXPECT_EQ(sv.time, 450);
    SV_Frame(14);  // 24 ms: not yet a step
    EXPECT_EQ(MoverFrames(), 6.0f);
    SV_Frame(1);
    EXPECT_EQ(MoverFrames(), 7.0f);
    EXPECT_EQ(sv.time, 475);
}

TEST_F(GameFrames, BaselinesOfLinkedEntities) {
    const svEntity_s &mover = sv.svEntities[gamemodule::kMoverEntity];
    EXPECT_EQ(mover.baseline.number, gamemodule::kMoverEntity);
    EXPECT_EQ(mover.baseline.modelindex, 1);
    // Taken after the three settling frames, before the one more.
    EXPECT_EQ(mover.baseline.pos.trBase[0], 3.0f);
    EXPECT_EQ(sv.svEntities[0].baseline.number, 0);
    EXPECT_EQ(sv.svEntities[gamemodule::kMoverEntity + 1].baseline.number, 0);
}

TEST_F(GameFrames, TraceHitsTheModulesBrushEntity) {
    trace_s tr;
    vec3_t start = {100, -100, 16}, end = {100, 100, 16};
    SV_Trace(&tr, start, nullptr, nullptr, end, ENTITYNUM_NONE, -1);
    EXPECT_EQ(tr.entityNum, gamemodule::kMoverEntity);
    EXPECT_NEAR(tr.fraction, 84.0f / 200.0f, 0.01f);
}

// Clients of the previous level: a human is connected again and waits for a
// new gamestate; a bot goes straight into the world.
TEST_F(GameFrames, LevelStartReconnectsClients) {
    client_s *human = &svs.clients[0];
    human->state = CS_ACTIVE;
    SV_SetUserinfo(0, "\\name\\Tess");
    client_s *bot = &svs.clients[1];
    bot->state = CS_ACTIVE;
    bot->netchan.peer.type = ADDRTYPE_BOT;
    SV_SetUserinfo(1, "\\name\\Bot");
    Output();
    capture->take();

    Spawn();
    EXPECT_EQ(human->state, CS_CONNECTED);
    EXPECT_EQ(human->oldServerTime, 400);
    EXPECT_EQ(bot->state, CS_ACTIVE);
    EXPECT_EQ(bot->gentity, SV_GentityNum(1));
    EXPECT_EQ(bot->deltaMessage, -1);
    std::string out = Output();
    EXPECT_NE(out.find("G_ClientConnect 0 0 0 Tess\n"), std::string::npos) << out;
    EXPECT_NE(out.find("G_ClientConnect 1 0 1 Bot\n"), std::string::npos) << out;
    EXPECT_NE(out.find("G_ClientBegin 1 "), std::string::npos) << out;
    EXPECT_EQ(out.find("G_ClientBegin 0 "), std::string::npos) << out;
}

}  // namespace
