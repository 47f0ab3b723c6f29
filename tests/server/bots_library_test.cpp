// The bot library driven by the test game module over two levels: library
// variables from the module's cvars, set-up and map load at InitGame, frames,
// shutdown at ShutdownGame, the log, and the guard before set-up.
#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_world.h"
#include "server/sv_bot.h"
#include "server/sv_game.h"
#include "tests/support/aas_writer.h"
#include "tests/gamemodule/gamemodule.h"
#include "tests/server/core_fixture.h"
#include "tests/support/botfiles_writer.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// The server runs with the test game module, which is steered by cvars and by "gtest" console
// lines and answers in printed text. A test sets the cvars first, because the module sets the
// library up and loads the map's area data during Spawn, then runs frames and searches the prints.
// Output hands over the captured text and empties it, so a search sees only what was printed since
// the previous call. Some tests also read the library's own state, such as aasworld and aasroute,
// and compare it with the module's answers.
class BotLibraryLevel : public ::testing::Test {
protected:
    void SetUp() override {
        svtest::StartServerRuntime();
        gamemodule::WriteLevel(cmtest::BaseDir() + "/base", "botlib1");
        gamemodule::WriteLevel(cmtest::BaseDir() + "/base", "botlib2");
        // Both sets of sample files go into the same directory, and their paths are collected so
        // that they can be deleted later.
        botfiles = corvane_test::WriteBotFiles(cmtest::BaseDir() + "/base", "botfiles", corvane_test::BotAiSamples());
        for (const std::string &p :
             corvane_test::WriteBotFiles(cmtest::BaseDir() + "/base", "botfiles", corvane_test::ChatSamples()))
            botfiles.push_back(p);
        // The capture starts last, so the prints of the preparation are not part of the first
        // Output.
        capture.emplace();
    }
    void TearDown() override {
        // The level goes down first, while the module's cvars still have the test's values, and an
        // open log is closed before it is unlinked. Tests that shut down themselves reach this
        // call a second time.
        SV_Shutdown("test over");
        capture.reset();
        Cvar_Set(GAMEMODULE_BOTS_CVAR, "0");
        Cvar_Set(GAMEMODULE_BOTLOG_CVAR, "0");
        unlink(LogPath().c_str());
        RemoveBotFiles();
    }
    // Also called by a test that needs the files missing. Emptying the list turns the second call
    // from TearDown into a no-op.
    void RemoveBotFiles() {
        for (const std::string &p : botfiles) unlink(p.c_str());
        botfiles.clear();
    }
    std::vector<std::string> botfiles;
    std::string Output() { return capture->take(); }
    // The string copy gives SV_SpawnServer a writable name that lives for the whole call.
    static void Spawn(const char *level) {
        std::string name = level;
        SV_SpawnServer(name.data(), kfalse, eForceReload_NOTHING);
    }
    // Returns whether the module took the command; what the command found out is in the prints.
    static bool GameCommand(const char *line) {
        Cmd_TokenizeString(line);
        return SV_GameCommand();
    }
    static std::string LogPath() { return cmtest::BaseDir() + "/base/botlib.log"; }
    std::optional<corvane_test::PrintCapture> capture;
};

}  // namespace

TEST_F(BotLibraryLevel, FrameBeforeSetupIsRefusedWithTheGuardMessage) {
    // The bots cvar is not switched on here, so the module leaves the library without set-up.
    Spawn("botlib1");
    Output();
    ASSERT_TRUE(GameCommand("gtest botlib frame"));
    const std::string out = Output();
    EXPECT_NE(out.find("^1Error: BotStartFrame: bot library used before being setup"), std::string::npos)
        << out;
    // The refusal comes back to the module as error 1; the same command answers 0 once the library
    // is set up.
    EXPECT_NE(out.find("gtest botlib frame 1\n"), std::string::npos) << out;
    // Library variables work without set-up, and their names ignore case: stored as "Anything",
    // read as "anything".
    ASSERT_TRUE(GameCommand("gtest botlib var Anything 2.5"));
    ASSERT_TRUE(GameCommand("gtest botlib var anything"));
    EXPECT_NE(Output().find("gtest botlib var anything \"2.5\"\n"), std::string::npos);
}

TEST_F(BotLibraryLevel, TwoLevelsSetUpLoadRunAndShutDownWithTheLog) {
    // Both cvars must be set before the spawn, since set-up and the opening of the log happen
    // inside it.
    Cvar_Set(GAMEMODULE_BOTS_CVAR, "1");
    Cvar_Set(GAMEMODULE_BOTLOG_CVAR, "1");
    Cvar_Set2("bot_developer", "1", 0, ktrue);
    Spawn("botlib1");
    std::string out = Output();
    EXPECT_NE(out.find("G_BotSetup 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Opened log " + LogPath() + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("------------ Map Loading ------------\n"), std::string::npos) << out;
    EXPECT_EQ(access(LogPath().c_str(), F_OK), 0);
    for (int i = 0; i < 3; i++) SV_Frame(100);
    ASSERT_TRUE(GameCommand("gtest botlib frame"));
    EXPECT_NE(Output().find("gtest botlib frame 0\n"), std::string::npos);

    // Spawning the second level ends the first one, so this single output holds the shutdown of
    // the library, the closing of the log and the new set-up.
    Spawn("botlib2");
    out = Output();
    // The later searches start from this position. Without it, a set-up printed before the log was
    // closed would pass as well.
    const size_t closed = out.find("Closed log " + LogPath() + "\n");
    EXPECT_NE(out.find("G_BotShutdown 0\n"), std::string::npos) << out;
    ASSERT_NE(closed, std::string::npos) << out;
    EXPECT_NE(out.find("G_BotSetup 0\n", closed), std::string::npos) << out;
    EXPECT_NE(out.find("Opened log " + LogPath() + "\n", closed), std::string::npos) << out;
    // Shut down here and not only in TearDown, so that the prints can still be checked.
    SV_Shutdown("test over");
    EXPECT_NE(Output().find("G_BotShutdown 0\n"), std::string::npos);
    // TearDown resets only the module's two cvars, so this one is put back here.
    Cvar_Set2("bot_developer", "0", 0, ktrue);
}

// The corridor level with its area file: the area of a point answers, and the
// module's entities reach the mirror every frame.
TEST_F(BotLibraryLevel, AreaFileLoadsAndTheMirrorFollowsTheEntities) {
    aasw::Desc desc = aasw::Corridor();
    // The extra box becomes the inline model that the func_mover entity names as "*1".
    desc.models.push_back({{100, 100, 30}, {140, 140, 60}});
    desc.entities =
        "{\n\"classname\" \"worldspawn\"\n}\n"
        "{\n\"classname\" \"info_player_start\"\n\"origin\" \"128 128 50\"\n}\n"
        "{\n\"classname\" \"func_mover\"\n\"model\" \"*1\"\n}\n";
    int checksum = 0;
    // The map comes first because its checksum is known only after it has been loaded, and the
    // area file is then written with that number.
    cmtest::LoadMap("aascorridor", aasw::WriteBsp(desc), &checksum);
    desc.checksum = checksum;
    bspw::WriteFile(cmtest::BaseDir() + "/base/maps/aascorridor.aas", aasw::WriteAas(desc));
    Cvar_Set(GAMEMODULE_BOTS_CVAR, "1");
    Spawn("aascorridor");
    std::string out = Output();
    EXPECT_NE(out.find("G_BotLoadMap 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("loaded maps/aascorridor.aas\n"), std::string::npos) << out;
    for (int i = 0; i < 3; i++) SV_Frame(100);
    ASSERT_TRUE(GameCommand("gtest aas point 128 128 50"));
    out = Output();
    vec3_t p = {128, 128, 50};
    // The library is asked directly for the same point, so the module's answer is compared with a
    // computed number and not a fixed one. Area 0 would mean that the point lies in no area.
    const int areanum = AAS_PointAreaNum(p);
    EXPECT_NE(areanum, 0);
    EXPECT_NE(out.find("gtest aas point " + std::to_string(areanum) + "\n"), std::string::npos) << out;
    // The frames above have copied the mover into the library's own entity table. A set areas
    // pointer shows that it was also linked into the areas it touches.
    const aas_entity_s &mover = aasworld.entities[gamemodule::kMoverEntity];
    EXPECT_EQ(mover.i.valid, 1);
    EXPECT_EQ(mover.i.solid, SOLID_BSP);
    EXPECT_NE(mover.areas, nullptr);

    // A level without an area file: map load (at InitGame, before the hunk
    // mark) answers 4.
    gamemodule::WriteLevel(cmtest::BaseDir() + "/base", "nomap");
    Spawn("nomap");
    out = Output();
    EXPECT_NE(out.find("^1Fatal: can't open maps/nomap.aas"), std::string::npos) << out;
    EXPECT_NE(out.find("G_BotLoadMap 4\n"), std::string::npos) << out;
    // The level is shut down before its files are deleted. They are removed here because TearDown
    // knows only the bot files and the log.
    SV_Shutdown("test over");
    remove((cmtest::BaseDir() + "/base/maps/nomap.bsp").c_str());
    remove((cmtest::BaseDir() + "/base/maps/aascorridor.aas").c_str());
    remove((cmtest::BaseDir() + "/base/maps/aascorridor.bsp").c_str());
}

TEST_F(BotLibraryLevel, SetupWithoutTheWeaponConfigFails) {
    // The files must be gone before the spawn, because set-up reads them there.
    RemoveBotFiles();
    Cvar_Set(GAMEMODULE_BOTS_CVAR, "1");
    Spawn("botlib1");
    const std::string out = Output();
    const size_t error = out.find("^1Error: counldn't load weapons.c\n");
    ASSERT_NE(error, std::string::npos) << out;
    // Searching on from the first error checks the order: the file that failed is named before the
    // fatal message.
    EXPECT_NE(out.find("^1Fatal: couldn't load the weapon config\n", error), std::string::npos) << out;
    // The module prints the library's error number, 12 for the weapon config; a missing item
    // config gives 10.
    EXPECT_NE(out.find("G_BotSetup 12\n"), std::string::npos) << out;
}

TEST_F(BotLibraryLevel, SetupWithoutTheItemConfigFails) {
    for (const std::string &p : botfiles) {
        // The size check keeps size() - 8 from wrapping below zero on a short path. The slash in
        // the 8 characters makes sure that the whole file name matches.
        if (p.size() >= 8 && p.compare(p.size() - 8, 8, "/items.c") == 0) unlink(p.c_str());
    }
    Cvar_Set(GAMEMODULE_BOTS_CVAR, "1");
    Spawn("botlib1");
    const std::string out = Output();
    const size_t error = out.find("^1Error: counldn't load items.c\n");
    ASSERT_NE(error, std::string::npos) << out;
    EXPECT_NE(out.find("^1Fatal: couldn't load item config\n", error), std::string::npos) << out;
    // Error 10 and not 12 shows that set-up got past the weapon config, which is still there.
    EXPECT_NE(out.find("G_BotSetup 10\n"), std::string::npos) << out;
}

TEST_F(BotLibraryLevel, BotSaysThroughItsElementaryAction) {
    Cvar_Set(GAMEMODULE_BOTS_CVAR, "1");
    Spawn("botlib1");
    ASSERT_NE(Output().find("G_BotSetup 0\n"), std::string::npos);
    ASSERT_TRUE(GameCommand("gtest addbot"));
    std::string out = Output();
    const size_t at = out.find("gtest addbot ");
    ASSERT_NE(at, std::string::npos) << out;
    // The module prints the slot right after this text, and atoi stops at the first character that
    // is not a digit.
    const int slot = atoi(out.c_str() + at + strlen("gtest addbot "));
    ASSERT_GE(slot, 0) << out;
    ASSERT_TRUE(GameCommand(("gtest ea say " + std::to_string(slot) + " hello world").c_str()));
    out = Output();
    // The action comes back to the module as an ordinary client command from the bot's slot.
    EXPECT_NE(out.find("G_ClientCommand " + std::to_string(slot) + " say hello world\n"), std::string::npos) << out;
}

// The corridor with walks between its rooms: the frame after the load
// clusters and sets up routing, the area file is rewritten with its clusters
// and the next load takes them as they are; the module's route query answers
// the library's travel time.
TEST_F(BotLibraryLevel, RoutingIsSetUpAndTheRewrittenFileReloads) {
    aasw::Desc desc = aasw::Corridor();
    desc.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
    // One walk for each step and direction: x 128 to 384 to 640, and back the same way.
    desc.reachabilities = {{{128, 128, 50}, {384, 128, 50}, TRAVEL_WALK, 0, 0, 5},
                           {{384, 128, 50}, {640, 128, 50}, TRAVEL_WALK, 0, 0, 5},
                           {{640, 128, 50}, {384, 128, 50}, TRAVEL_WALK, 0, 0, 5},
                           {{384, 128, 50}, {128, 128, 50}, TRAVEL_WALK, 0, 0, 5}};
    int checksum = 0;
    cmtest::LoadMap("aasroute", aasw::WriteBsp(desc), &checksum);
    desc.checksum = checksum;
    const std::string aasPath = cmtest::BaseDir() + "/base/maps/aasroute.aas";
    bspw::WriteFile(aasPath, aasw::WriteAas(desc));
    Cvar_Set(GAMEMODULE_BOTS_CVAR, "1");
    Spawn("aasroute");
    for (int i = 0; i < 3; i++) SV_Frame(100);
    std::string out = Output();
    EXPECT_NE(out.find("clusters created\n"), std::string::npos) << out;
    EXPECT_NE(out.find("maps/aasroute.aas written successfully\n"), std::string::npos) << out;
    EXPECT_NE(out.find("AAS initialized.\n"), std::string::npos) << out;
    vec3_t a = {128, 128, 50}, c = {640, 128, 50};
    const int from = AAS_PointAreaNum(a), to = AAS_PointAreaNum(c);
    const int flags = 0x2 | 0x80000;  // walking through air
    // Asked of the library first, so that the module's reply can be checked against the same value
    // without fixing a travel time in the test.
    const int expected = AAS_AreaTravelTimeToGoalArea(from, nullptr, to, flags);
    EXPECT_GT(expected, 0);
    ASSERT_TRUE(GameCommand(("gtest aas route " + std::to_string(from) + " " + std::to_string(to) + " " +
                             std::to_string(flags)).c_str()));
    out = Output();
    EXPECT_NE(out.find("gtest aas route " + std::to_string(expected) + "\n"), std::string::npos) << out;

    // The second load reads the file that the first one rewrote. Initialisation must be reported
    // again, but neither clustering nor another write.
    Spawn("aasroute");
    for (int i = 0; i < 3; i++) SV_Frame(100);
    out = Output();
    EXPECT_NE(out.find("AAS initialized.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("clusters created\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("written successfully"), std::string::npos) << out;
    // The area numbers from the first load still hold, since the areas themselves did not change,
    // and the stored clusters must give the same time.
    EXPECT_EQ(AAS_AreaTravelTimeToGoalArea(from, nullptr, to, flags), expected);
    SV_Shutdown("test over");
    remove(aasPath.c_str());
    remove((cmtest::BaseDir() + "/base/maps/aasroute.bsp").c_str());
}

// The corridor's reachabilities computed by the library ("forcereachability"
// set before the first load, and gone with the library at its shutdown):
// the calculation runs over the frames, then clustering, the rewrite of the
// area file and routing; the module's route query answers the corridor's
// travel time, and the rewritten file reloads straight to initialised
// without a calculation or clustering.
TEST_F(BotLibraryLevel, ComputedReachabilitiesRouteAndTheRewrittenFileReloads) {
    // No reachabilities are added to the description, so the routes below rest on what the library
    // calculates.
    aasw::Desc desc = aasw::Corridor();
    desc.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
    int checksum = 0;
    cmtest::LoadMap("aascalc", aasw::WriteBsp(desc), &checksum);
    desc.checksum = checksum;
    const std::string base = cmtest::BaseDir() + "/base/maps/aascalc";
    bspw::WriteFile(base + ".aas", aasw::WriteAas(desc));
    Cvar_Set(GAMEMODULE_BOTS_CVAR, "1");
    ASSERT_NE(botlib_export, nullptr);
    // Set before the spawn, because the map is loaded inside it and the first frames already act
    // on the variable.
    botlib_export->BotLibVarSet((char *)"forcereachability", (char *)"1");
    Spawn("aascalc");
    int frames = 0;
    // The limit of 2000 frames makes a calculation that does not finish fail the test instead of
    // hanging it.
    for (; frames < 2000 && !AAS_Initialized(); frames++) SV_Frame(100);
    ASSERT_TRUE(AAS_Initialized()) << Output();
    std::string out = Output();
    const char *sequence[] = {"calculating reachability...\n", "calculating clusters...\n",
                              "maps/aascalc.aas written successfully\n", "AAS initialized.\n"};
    size_t at = 0;
    for (const char *text : sequence) {
        // Each search starts where the previous text was found, so the four messages must appear
        // in this order.
        at = out.find(text, at);
        ASSERT_NE(at, std::string::npos) << text << " in " << out;
    }
    EXPECT_GT(frames, 1);  // spread over frames
    vec3_t a = {128, 128, 50}, c = {640, 128, 50};
    const int from = AAS_PointAreaNum(a), to = AAS_PointAreaNum(c);
    const int flags = 0x2 | 0x80000;  // walking through air
    const int expected = AAS_AreaTravelTimeToGoalArea(from, nullptr, to, flags);
    EXPECT_GT(expected, 0);
    // Kept to show after the reload that the file brought back as many reachabilities as were
    // calculated.
    const int reachabilities = aasworld.reachability.count;
    const std::string route =
        "gtest aas route " + std::to_string(from) + " " + std::to_string(to) + " " + std::to_string(flags);
    ASSERT_TRUE(GameCommand(route.c_str()));
    EXPECT_NE(Output().find("gtest aas route " + std::to_string(expected) + "\n"), std::string::npos);

    Spawn("aascalc");
    // A single frame is enough this time, because nothing has to be calculated first.
    SV_Frame(100);
    out = Output();
    EXPECT_TRUE(AAS_Initialized()) << out;
    EXPECT_EQ(out.find("calculating reachability"), std::string::npos) << out;
    EXPECT_EQ(out.find("clusters created\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("written successfully"), std::string::npos) << out;
    EXPECT_EQ(aasworld.reachability.count, reachabilities);
    ASSERT_TRUE(GameCommand(route.c_str()));
    EXPECT_NE(Output().find("gtest aas route " + std::to_string(expected) + "\n"), std::string::npos);
    SV_Shutdown("test over");
    for (const char *ext : {".aas", ".bsp"}) remove((base + ext).c_str());
}

// The route cache asked for through the library variable is written on the
// next frame (the variable back at 0), and the next load of the same area
// data starts with those caches.
TEST_F(BotLibraryLevel, SavedRouteCacheIsReadAtTheNextLoad) {
    aasw::Desc desc = aasw::Corridor();
    desc.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
    desc.reachabilities = {{{128, 128, 50}, {384, 128, 50}, TRAVEL_WALK, 0, 0, 5},
                           {{384, 128, 50}, {640, 128, 50}, TRAVEL_WALK, 0, 0, 5},
                           {{640, 128, 50}, {384, 128, 50}, TRAVEL_WALK, 0, 0, 5},
                           {{384, 128, 50}, {128, 128, 50}, TRAVEL_WALK, 0, 0, 5}};
    int checksum = 0;
    cmtest::LoadMap("t", aasw::WriteBsp(desc), &checksum);
    desc.checksum = checksum;
    const std::string base = cmtest::BaseDir() + "/base/maps/t";
    bspw::WriteFile(base + ".aas", aasw::WriteAas(desc));
    Cvar_Set(GAMEMODULE_BOTS_CVAR, "1");
    Spawn("t");
    for (int i = 0; i < 3; i++) SV_Frame(100);
    vec3_t a = {128, 128, 50}, c = {640, 128, 50};
    const int from = AAS_PointAreaNum(a), to = AAS_PointAreaNum(c);
    const std::string route =
        "gtest aas route " + std::to_string(from) + " " + std::to_string(to) + " " + std::to_string(0x2 | 0x80000);
    // Drops the prints of the load, so that the answer below holds the route reply alone and can
    // be compared as a whole later.
    Output();
    ASSERT_TRUE(GameCommand(route.c_str()));
    const std::string answer = Output();
    // A travel time of 0 would mean no route, and then two equal answers would prove nothing.
    ASSERT_EQ(answer.find("gtest aas route 0\n"), std::string::npos) << answer;
    // The query must have left a cache behind, otherwise there would be nothing to save.
    ASSERT_NE(aasroute.oldestcache, nullptr);
    // This size is checked twice: in the message about the written bytes and again after the
    // reload.
    const int cachebytes = aasroute.routingcachesize;
    ASSERT_TRUE(GameCommand("gtest botlib var saveroutingcache 1"));
    // Setting the variable only makes the request; the file appears with the next frame.
    EXPECT_EQ(access((base + ".rcd").c_str(), F_OK), -1);
    SV_Frame(100);
    std::string out = Output();
    EXPECT_NE(out.find("\nroute cache written to maps/t.rcd\n"), std::string::npos) << out;
    EXPECT_NE(out.find("written " + std::to_string(cachebytes) + " bytes of routing cache\n"), std::string::npos)
        << out;
    EXPECT_EQ(access((base + ".rcd").c_str(), F_OK), 0);
    // The variable is back at 0 after the write, so one request writes the cache once.
    ASSERT_TRUE(GameCommand("gtest botlib var saveroutingcache"));
    EXPECT_NE(Output().find("gtest botlib var saveroutingcache \"0\"\n"), std::string::npos);

    Spawn("t");
    for (int i = 0; i < 3; i++) SV_Frame(100);
    out = Output();
    EXPECT_NE(out.find("AAS initialized.\n"), std::string::npos) << out;
    // The same number of bytes is in memory before any route has been asked for on this load.
    EXPECT_EQ(aasroute.routingcachesize, cachebytes);
    ASSERT_TRUE(GameCommand(route.c_str()));
    EXPECT_EQ(Output(), answer);
    EXPECT_EQ(aasroute.numareacacheupdates, 0);  // answered from the file's caches
    SV_Shutdown("test over");
    for (const char *ext : {".aas", ".bsp", ".rcd"}) remove((base + ext).c_str());
}

TEST_F(BotLibraryLevel, BotSaysItsInitialChat) {
    Cvar_Set(GAMEMODULE_BOTS_CVAR, "1");
    Spawn("botlib1");
    ASSERT_NE(Output().find("G_BotSetup 0\n"), std::string::npos);
    ASSERT_TRUE(GameCommand("gtest addbot"));
    std::string out = Output();
    const size_t at = out.find("gtest addbot ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string slot = std::to_string(atoi(out.c_str() + at + strlen("gtest addbot ")));
    // The arguments after the slot are the chat file, the character, the kind of chat and two
    // numbers, of which the first decides how the line is sent.
    ASSERT_TRUE(GameCommand(("gtest botchat " + slot + " chat.c sam hi 2 3").c_str()));
    out = Output();
    // With 2 the chat goes out as a tell to client 3, the second number.
    EXPECT_NE(out.find("G_ClientCommand " + slot + " tell 3 hey !\n"), std::string::npos) << out;
    ASSERT_TRUE(GameCommand(("gtest botchat " + slot + " chat.c sam hi 7 3").c_str()));
    out = Output();
    // With 7 the same text is said openly, and the 3 does not appear in the command.
    EXPECT_NE(out.find("G_ClientCommand " + slot + " say hey !\n"), std::string::npos) << out;
}
