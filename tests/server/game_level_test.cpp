// A spawned level with the test game module bound: the filled import table,
// what the module registers through it, calls into it, its console command
// and its calls of imports with bad arguments, and a game restart.
#include "server/sv_game.h"
#include "tests/gamemodule/gamemodule.h"
#include "tests/server/core_fixture.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

class GameLevel : public ::testing::Test {
protected:
    void SetUp() override {
        svtest::StartServerRuntime();
        gamemodule::WriteLevel(cmtest::BaseDir() + "/base", "gamelevel");
        // Starts before the spawn, so that the module's G_InitGame line is caught.
        capture.emplace();
        char name[] = "gamelevel";
        SV_SpawnServer(name, kfalse, eForceReload_NOTHING);
    }
    void TearDown() override {
        SV_Shutdown("test over");
        capture.reset();
    }
    std::string Output() { return capture->text(); }
    // Runs a console line through the game module, as an unknown command.
    kboolean GameCommand(const char *line) {
        // SV_GameCommand is not given the line; it works on the tokens left by this call.
        Cmd_TokenizeString(line);
        return SV_GameCommand();
    }
    std::optional<corvane_test::PrintCapture> capture;
};

TEST_F(GameLevel, EveryImportSlotIsFilled) {
    ASSERT_NE(gvm, nullptr);
    EXPECT_FALSE(gvm->legacy);
    // Views the table as an array of pointers, which holds while every member is a function
    // pointer of that size. A slot left null fails with its index.
    void *const *slots = reinterpret_cast<void *const *>(&gi);
    for (size_t i = 0; i < sizeof(gi) / sizeof(void *); i++) EXPECT_NE(slots[i], nullptr) << "slot " << i;
    EXPECT_NE(Output().find("G_InitGame 0 0\n"), std::string::npos);
}

// Regression: slots 52 and 53 were void, so the module read whatever the
// last inner call left behind. Both return their results, through the table
// and the legacy calls 55 and 56; the legacy update call 53 returns 0.
TEST_F(GameLevel, MotionPlayAndPurgeReturnTheirResults) {
    // Order matters: playing gives the mover something to purge, so the first purge returns 1 and
    // the second 0. The legacy cases then repeat the sequence from the purged state.
    const int mover = gamemodule::kMoverEntity;
    EXPECT_EQ(gi.WELK_Play(mover, 1, kfalse), 1);
    EXPECT_EQ(gi.WELK_Play(-1, 1, kfalse), 0);
    EXPECT_EQ(gi.WELK_Purge_Ent(mover), 1);
    EXPECT_EQ(gi.WELK_Purge_Ent(mover), 0);
    struct Case {
        std::vector<intptr_t> args;
        intptr_t result;
    } cases[] = {
        {{55, mover, 1, 0}, 1}, {{55, -1, 1, 0}, 0}, {{56, mover}, 1}, {{56, mover}, 0}, {{53}, 0},
    };
    for (const Case &c : cases) {
        // The call number goes in args[0], and slots that a short case does not name stay 0; {53}
        // leaves fifteen zeros behind it.
        intptr_t args[16] = {};
        std::copy(c.args.begin(), c.args.end(), args);
        EXPECT_EQ(SV_GameSystemCalls(args), c.result) << "legacy call " << c.args[0];
    }
}

TEST_F(GameLevel, ModuleRegistersItsDataWithItsOwnStride) {
    // The module's records are larger than the shared parts at issue here, so entities must be
    // found by stepping with the registered size. Plain indexing of a sharedEntity_s array would
    // land inside the wrong record.
    EXPECT_GT(sv.gentitySize, (int)sizeof(sharedEntity_s));
    EXPECT_GT(sv.gameClientSize, (int)sizeof(playerState_s));
    EXPECT_EQ(sv.num_entities, ENTITYNUM_WORLD + 1);
    ASSERT_NE(sv.gameSharedMemory, nullptr);

    sharedEntity_s *mover = SV_GentityNum(gamemodule::kMoverEntity);
    EXPECT_EQ(mover->s.number, gamemodule::kMoverEntity);
    EXPECT_STREQ(mover->className, "func_mover");
    EXPECT_EQ(mover->s.modelindex, 1);
    EXPECT_EQ(mover->r.bmodel, 1);
    EXPECT_TRUE(mover->r.linked);

    EXPECT_STREQ(sv.configstrings[GAMEMODULE_CONFIGSTRING], GAMEMODULE_CONFIGSTRING_TEXT);
    EXPECT_NE(std::string(Cvar_InfoString(CVAR_SERVERINFO)).find("\\" GAMEMODULE_CVAR "\\7"),
              std::string::npos);
}

TEST_F(GameLevel, GameFramesMoveTheMover) {
    sharedEntity_s *mover = SV_GentityNum(gamemodule::kMoverEntity);
    float before = mover->r.currentOrigin[0];
    GVM_RunFrame(sv.time + 100);
    GVM_RunFrame(sv.time + 200);
    EXPECT_EQ(mover->r.currentOrigin[0], before + 2);
}

TEST_F(GameLevel, ClientConnectRefusesTheRefusedName) {
    // The userinfo must be set before the call, as the refusal depends on the name in it. A null
    // answer means the client is accepted.
    SV_SetUserinfo(0, "\\name\\" GAMEMODULE_REFUSED_NAME);
    EXPECT_STREQ(GVM_ClientConnect(0, ktrue, kfalse), GAMEMODULE_REFUSAL);
    SV_SetUserinfo(0, "\\name\\player");
    EXPECT_EQ(GVM_ClientConnect(0, ktrue, kfalse), nullptr);
    EXPECT_NE(Output().find("G_ClientConnect 0 1 0 player\n"), std::string::npos);
}

TEST_F(GameLevel, ConsoleCommandsReachTheModuleOnlyWhileTheLevelRuns) {
    EXPECT_TRUE(GameCommand("gtest"));
    EXPECT_NE(Output().find("gtest ok\n"), std::string::npos);
    EXPECT_FALSE(GameCommand("notagamecommand"));
    sv.state = SERVERSTATE_LOADING;
    // Drops the first "gtest ok"; otherwise the search below would find it and fail although the
    // command was refused.
    capture->take();
    EXPECT_FALSE(GameCommand("gtest"));
    EXPECT_EQ(Output().find("gtest ok"), std::string::npos);
    sv.state = SERVERSTATE_GAME;
}

TEST_F(GameLevel, ImportsCalledByTheModuleAnswerIt) {
    struct {
        const char *line;
        const char *answer;
    } cases[] = {
        {"gtest timer", "gtest timer 0\n"},
        {"gtest siege 4 5 6", "gtest siege 4 5 6\n"},
        {"gtest cs 21", "gtest cs 21 \"" GAMEMODULE_CONFIGSTRING_TEXT "\"\n"},
        {"gtest cvar 9", "gtest cvar 9 "},
        {"gtest where 32", "gtest where 32 "},
        // The main map's entity text was read up during InitGame.
        {"gtest bad subbsp 400", "gtest token 0 \"\"\n"},
        {"gtest bad drop 99", "gtest bad drop\n"},
        {"gtest bad send -2", "gtest bad send\n"},
    };
    // Output is emptied for each case, so an earlier answer cannot match. Answers ending in a
    // space check only the prefix, not the value after it. For the bad arguments, the expected
    // line shows that the module carried on after the import returned.
    for (const auto &c : cases) {
        capture->take();
        EXPECT_TRUE(GameCommand(c.line));
        EXPECT_NE(Output().find(c.answer), std::string::npos) << c.line << "\n" << capture->text();
    }
    EXPECT_EQ(sv.mLocalSubBSPIndex, -1);
}

TEST_F(GameLevel, SkinRegistrationGivesOneHandleForTwoSpellings) {
    std::string skin = "body,models/players/a/body\nhead,models/players/a/head\n";
    std::filesystem::create_directories(cmtest::BaseDir() + "/base/models/players/a");
    cmtest::WriteGameFile("models/players/a/model_default.skin", std::vector<uint8_t>(skin.begin(), skin.end()));
    // Nothing is taken between the three commands, so one search checks handles and order
    // together: 1 for both spellings, then 0 for the missing file.
    capture->take();
    EXPECT_TRUE(GameCommand("gtest skin models/players/a/model_default.skin"));
    EXPECT_TRUE(GameCommand("gtest skin MODELS/Players/A/model_default.SKIN"));
    EXPECT_TRUE(GameCommand("gtest skin models/players/a/missing.skin"));
    EXPECT_NE(Output().find("gtest skin 1\ngtest skin 1\ngtest skin 0\n"), std::string::npos) << capture->text();
}

TEST_F(GameLevel, BadArgumentsFromTheModuleEndTheServer) {
    // EXPECT_DEATH runs its statement in a child process, so the level here survives and the next
    // line starts from the same state.
    EXPECT_DEATH(GameCommand("gtest bad usercmd 99"), "SV_GetUsercmd: bad clientNum:99");
    EXPECT_DEATH(GameCommand("gtest bad serverinfo 0"), "SV_GetServerinfo: bufferSize == 0");
    EXPECT_DEATH(GameCommand("gtest bad brushnull"), "SV_SetBrushModel: NULL");
    EXPECT_DEATH(GameCommand("gtest bad brushname"), "isn't a brush model");
    EXPECT_DEATH(GameCommand("gtest bad error"), "gtest error");
}

TEST_F(GameLevel, RestartShutsDownAndInitialisesWithTheRestartFlag) {
    capture->take();
    // Saved before the restart because the expected init line carries this time, followed by flag
    // 1 where a fresh level prints 0.
    int levelTime = sv.time;
    SV_RestartGame();
    std::string out = Output();
    size_t shutdown = out.find("G_Shutdown 1\n");
    size_t init = out.find("G_InitGame " + std::to_string(levelTime) + " 1\n");
    // Both must be found first: npos is the largest size_t, so a missing init line would pass the
    // order check.
    ASSERT_NE(shutdown, std::string::npos) << out;
    ASSERT_NE(init, std::string::npos) << out;
    EXPECT_LT(shutdown, init);
    ASSERT_NE(gvm, nullptr);
    EXPECT_TRUE(svs.gameStarted);
}

TEST_F(GameLevel, ShuttingTheServerDownShutsTheGameDown) {
    // TearDown calls SV_Shutdown again after this, so it must also work on a server already
    // stopped. The 0 printed below is the restart flag, against 1 in a restart.
    SV_Shutdown("test over");
    EXPECT_NE(Output().find("G_Shutdown 0\n"), std::string::npos);
    EXPECT_EQ(gvm, nullptr);
    EXPECT_EQ(currentVM, nullptr);
}

}  // namespace
