// A bot of the test game module on a generated level: its goal an item two
// areas and one jump away, the library's movement and the module's bot
// physics take it there within a bound of game time. In-process, with fixed
// frames, so every run is the same.
#include "botlib/aas/aas_world.h"
#include "server/sv_game.h"
#include "tests/gamemodule/gamemodule.h"
#include "tests/server/core_fixture.h"
#include "tests/support/aas_writer.h"
#include "tests/support/botfiles_writer.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

const float kFloor = 24.5f;  // a standing origin over a floor at 0

// One room (x 0 to 512), a pit 64 wide and 256 deep, and the item's room
// beyond (x 576 to 832). The floor areas along the way: the room's (up to
// x = 497), the strip at the pit's edge (497 to 527), the far room's edge
// strip (561 to 591) and the far room. A walk leads from the room to the edge
// strip, a jump from there over the pit.
aasw::Desc JumpLevel() {
    aasw::Desc desc;
    aasw::Box room, pit, far;
    room.mins = {0, 0, 0};
    room.maxs = {512, 256, 128};
    pit.mins = {512, 0, -256};
    pit.maxs = {576, 256, 128};
    far.mins = {576, 0, 0};
    far.maxs = {832, 256, 128};
    desc.boxes = {room, pit, far};
    desc.entities = "{\n\"classname\" \"worldspawn\"\n}\n"
                    "{\n\"classname\" \"info_player_start\"\n\"origin\" \"100 128 30\"\n}\n"
                    "{\n\"classname\" \"item_health\"\n\"origin\" \"720 128 40\"\n}\n";
    // As the calculation makes them: walks from just before an area's edge to
    // just beyond it, the jump from the ledge to the landing.
    auto at = [](float x) { return aasw::Vec3{x, 128, kFloor}; };
    desc.reachabilities = {
        {at(494), at(500), TRAVEL_WALK, 0, 0, 5},   {at(500), at(494), TRAVEL_WALK, 0, 0, 5},
        {at(515), at(640), TRAVEL_JUMP, 0, 0, 100}, {at(589), at(593), TRAVEL_WALK, 0, 0, 5},
        {at(593), at(589), TRAVEL_WALK, 0, 0, 5},
    };
    return desc;
}

class BotMoveLevel : public ::testing::Test {
protected:
    void SetUp() override {
        svtest::StartServerRuntime();
        botfiles = corvane_test::WriteBotFiles(cmtest::BaseDir() + "/base", "botfiles", corvane_test::BotAiSamples());
        capture.emplace();
    }
    void TearDown() override {
        SV_Shutdown("test over");
        capture.reset();
        Cvar_Set(GAMEMODULE_BOTS_CVAR, "0");
        for (const std::string &p : botfiles) remove(p.c_str());
        for (const char *ext : {".aas", ".bsp"}) remove((cmtest::BaseDir() + "/base/maps/botjump" + ext).c_str());
    }
    std::string Output() { return capture->take(); }
    static bool GameCommand(const std::string &line) {
        Cmd_TokenizeString(line.c_str());
        return SV_GameCommand();
    }
    // The number after a prefix in the text, or -1.
    static int NumberAfter(const std::string &text, const std::string &prefix) {
        const size_t at = text.find(prefix);
        return at == std::string::npos ? -1 : atoi(text.c_str() + at + prefix.size());
    }
    std::vector<std::string> botfiles;
    std::optional<corvane_test::PrintCapture> capture;
};

}  // namespace

TEST_F(BotMoveLevel, ABotReachesAnItemTwoAreasAndAJumpAway) {
    aasw::Desc desc = JumpLevel();
    int checksum = 0;
    cmtest::LoadMap("botjump", aasw::WriteBsp(desc), &checksum);
    desc.checksum = checksum;
    bspw::WriteFile(cmtest::BaseDir() + "/base/maps/botjump.aas", aasw::WriteAas(desc));
    Cvar_Set(GAMEMODULE_BOTS_CVAR, "1");
    std::string name = "botjump";
    SV_SpawnServer(name.data(), kfalse, eForceReload_NOTHING);
    for (int i = 0; i < 3; i++) SV_Frame(50);  // the area world initialised, routing set up
    std::string out = Output();
    ASSERT_NE(out.find("G_BotLoadMap 0\n"), std::string::npos) << out;
    ASSERT_TRUE(AAS_Initialized()) << out;

    ASSERT_TRUE(GameCommand("gtest addbot"));
    out = Output();
    const int bot = NumberAfter(out, "gtest addbot ");
    ASSERT_GE(bot, 0) << out;
    ASSERT_TRUE(GameCommand("gtest botgoal " + std::to_string(bot) + " Health"));
    out = Output();
    ASSERT_NE(out.find("gtest botgoal "), std::string::npos) << out;
    ASSERT_GE(NumberAfter(out, "gtest botgoal "), 0) << out;
    vec3_t item = {720, 128, kFloor};
    const int itemArea = AAS_PointAreaNum(item);
    ASSERT_NE(out.find(" " + std::to_string(itemArea) + " "), std::string::npos) << out;

    // 320 units to walk and a jump: well within 10 s of game time.
    const int startTime = sv.time;
    int reached = -1;
    float lowest = 1000;
    for (int frame = 0; frame < 200 && reached < 0; frame++) {
        SV_Frame(50);
        const float z = SV_GentityNum(bot)->r.currentOrigin[2];
        if (z < lowest) lowest = z;
        reached = NumberAfter(Output(), "G_BotGoalReached " + std::to_string(bot) + " ");
    }
    const float *origin = SV_GentityNum(bot)->r.currentOrigin;
    ASSERT_GE(reached, 0) << "the bot stopped at " << origin[0] << " " << origin[1] << " " << origin[2];
    EXPECT_LE(reached - startTime, 10000);
    EXPECT_GT(lowest, 0) << "the bot fell into the pit";
    EXPECT_GT(origin[0], 576);
}
