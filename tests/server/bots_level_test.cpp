// The same level scenario with the test game module bound through its table
// and as a legacy module through numbered system calls: the level starts, a
// bot client connects and begins, moves, game frames run, the bot leaves and
// the level shuts down.
#include "server/sv_bot.h"
#include "server/sv_game.h"
#include "server/sv_stream.h"
#include "tests/gamemodule/gamemodule.h"
#include "tests/server/core_fixture.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

class BotLevel : public ::testing::TestWithParam<gamemodule::Variant> {
protected:
    void SetUp() override {
        svtest::StartServerRuntime();
        gamemodule::Install(GetParam(), cmtest::BaseDir() + "/base");
        gamemodule::WriteLevel(cmtest::BaseDir() + "/base", "botlevel");
        capture.emplace();
    }
    void TearDown() override {
        capture.reset();
        gamemodule::Install(gamemodule::Variant::Bound, cmtest::BaseDir() + "/base");
    }
    std::optional<corvane_test::PrintCapture> capture;
};

}  // namespace

TEST_P(BotLevel, BotClientBeginsMovesAndLeaves) {
    char name[] = "botlevel";
    SV_SpawnServer(name, kfalse, eForceReload_NOTHING);
    ASSERT_NE(gvm, nullptr);
    EXPECT_EQ(gvm->legacy, GetParam() == gamemodule::Variant::Legacy);

    const int slot = SV_BotAllocateClient();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(GVM_ClientConnect(slot, ktrue, ktrue), nullptr);
    GVM_ClientBegin(slot);
    ASSERT_TRUE(SV_GentityNum(slot)->r.linked);

    usercmd_s cmd = {};
    cmd.cmdTime = sv.time + 50;
    cmd.moveForward = 10;
    SV_BotUserCommand(slot, &cmd);
    EXPECT_EQ(svs.clients[slot].lastUsercmd.cmdTime, cmd.cmdTime);

    sharedEntity_s *mover = SV_GentityNum(gamemodule::kMoverEntity);
    const float before = mover->r.currentOrigin[0];
    const int levelTime = sv.time;
    for (int i = 0; i < 3; i++) SV_Frame(100);
    EXPECT_GT(sv.time, levelTime);
    EXPECT_GT(mover->r.currentOrigin[0], before);

    SV_BotFreeClient(slot);
    EXPECT_EQ(svs.clients[slot].state, CS_FREE);
    SV_Shutdown("test over");

    const std::string out = capture->text();
    EXPECT_NE(out.find("G_InitGame"), std::string::npos) << out;
    EXPECT_NE(out.find("G_ClientConnect " + std::to_string(slot) + " 1 1"), std::string::npos) << out;
    EXPECT_NE(out.find("G_ClientBegin " + std::to_string(slot)), std::string::npos) << out;
    EXPECT_NE(out.find("G_Shutdown 0"), std::string::npos) << out;
}

// Regression: the server handed the module the command it had just run; the
// module's think always gets NULL and fetches the command through slot 32.
TEST_P(BotLevel, ThinkPassesNoCommandForBotsAndClients) {
    char name[] = "botlevel";
    SV_SpawnServer(name, kfalse, eForceReload_NOTHING);
    const int bot = SV_BotAllocateClient();
    ASSERT_GE(bot, 0);
    EXPECT_EQ(GVM_ClientConnect(bot, ktrue, ktrue), nullptr);
    GVM_ClientBegin(bot);
    client_s *human = &svs.clients[bot + 1];
    ASSERT_EQ(human->state, CS_FREE);
    human->state = CS_ACTIVE;

    usercmd_s cmd = {};
    cmd.cmdTime = sv.time + 50;
    SV_BotUserCommand(bot, &cmd);
    SV_ClientThink(human, &cmd);
    Cmd_TokenizeString("gtest thinkarg");
    EXPECT_TRUE(SV_GameCommand());
    human->state = CS_FREE;
    SV_BotFreeClient(bot);
    SV_Shutdown("test over");
    EXPECT_NE(capture->text().find("gtest thinkarg 0 of 2\n"), std::string::npos) << capture->text();
}

INSTANTIATE_TEST_SUITE_P(BothModuleKinds, BotLevel,
                         ::testing::Values(gamemodule::Variant::Bound, gamemodule::Variant::Legacy),
                         [](const ::testing::TestParamInfo<gamemodule::Variant> &info) {
                             return info.param == gamemodule::Variant::Bound ? "Bound" : "Legacy";
                         });
