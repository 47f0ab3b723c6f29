// The bot library's front door: the version handshake and the filled export
// table, the set-up guard, entity numbers, library variables through the
// exports, set-up stopping at its first failing step, and the log at set-up.
#include "botlib/aas/aas_world.h"
#include "tests/botlib/botlib_fixture.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

using bottest::BotLib;
using bottest::Fake;

// This test runs without the BotLib fixture, so it starts the filesystem, clears the fake's
// records and builds the import table itself. Version 3 is asked of a library that expects 2. The
// caller must get null instead of a table, with one error-level message naming both numbers.
TEST(BotLibApi, AnotherVersionPrintsTheMismatchAndGivesNull) {
    cmtest::StartFilesystem();
    bottest::ClearFake();
    botlib_import_s import = bottest::FakeImportTable();
    EXPECT_EQ(GetBotLibAPI(3, &import), nullptr);
    EXPECT_EQ(Fake().prints.tagged(), "3:Mismatched BOTLIB_API_VERSION: expected 2, got 3\n");
}

TEST_F(BotLib, VersionTwoFillsEverySlot) {
    // The export table is copied into an array of plain pointers so that a loop can test each slot
    // by index. The size assertion ties 138 to the struct: adding or removing an export stops the
    // build until the count here is changed too.
    void *slots[138];
    static_assert(sizeof(slots) == sizeof(botlib_export_s), "138 slots");
    memcpy(slots, exports, sizeof(slots));
    for (int i = 0; i < 138; i++) EXPECT_NE(slots[i], nullptr) << "slot " << i;
    // One slot is also called through the table, with a null string argument, to show that the
    // copied pointers belong to working functions.
    float origin[3] = {}, angles[3] = {};
    EXPECT_EQ(exports->Test(1, nullptr, origin, angles), 0);
}

TEST_F(BotLib, GuardedOperationsRefuseBeforeSetup) {
    struct Case {
        // Lambdas that capture nothing convert to this plain function pointer, which lets calls
        // with different argument lists share one table. The name beside each is the one the
        // message prints, and it can differ from the export's: BotLibStartFrame reports itself as
        // BotStartFrame.
        const char *name;
        int (*call)(botlib_export_s *);
    };
    const Case cases[] = {
        {"BotStartFrame", [](botlib_export_s *e) { return e->BotLibStartFrame(1.0f); }},
        {"BotLoadMap", [](botlib_export_s *e) { return e->BotLibLoadMap("somemap"); }},
        {"BotUpdateEntity", [](botlib_export_s *e) { return e->BotLibUpdateEntity(0, nullptr); }},
        {"BotLibShutdown", [](botlib_export_s *e) { return e->BotLibShutdown(); }},
    };
    for (const Case &c : cases) {
        // The prints are compared whole, so what the previous case printed has to go first.
        Fake().prints.clear();
        EXPECT_EQ(c.call(exports), BOTLIBERR_LIBRARYNOTSETUP) << c.name;
        EXPECT_EQ(prints(), std::string("3:") + c.name + ": bot library used before being setup\n");
    }
}

TEST_F(BotLib, EntityNumbersOutsideMaxentitiesAreRefused) {
    // The limit has to be set before set-up, which reads it there.
    setVar("maxentities", "1024");
    ASSERT_EQ(exports->BotLibSetup(), 0);
    struct Case {
        int number;
        int code;
    };
    // No area file is loaded, so numbers in range reach the mirror and get 3.
    const Case cases[] = {{-1, 2}, {0, 3}, {1023, 3}, {1024, 2}};
    for (const Case &c : cases) {
        Fake().prints.clear();
        // The state pointer is null throughout, so the number alone decides the result. With 1024
        // entities, 0 and 1023 are the two ends of the valid range, while -1 and 1024 lie just
        // outside it and get code 2. The message gives the range with both ends included, hence
        // 1023 and not 1024.
        EXPECT_EQ(exports->BotLibUpdateEntity(c.number, nullptr), c.code) << c.number;
        if (c.code == 2) {
            EXPECT_EQ(prints(), "3:BotUpdateEntity: invalid entity number " + std::to_string(c.number) +
                                    ", [0, 1023]\n");
        }
    }
}

TEST_F(BotLib, VarGetCopiesWithinTheSizeAndNeverWritesForASizeBelowOne) {
    setVar("Name", "value");
    char buf[8];
    // Filling the buffer with a known letter makes any byte the call writes, or leaves alone,
    // visible.
    memset(buf, 'x', sizeof(buf));
    // A size of 1 has room for the terminator only, so the result is an empty string.
    EXPECT_EQ(exports->BotLibVarGet((char *)"name", buf, 1), 0);
    EXPECT_STREQ(buf, "");
    memset(buf, 'x', sizeof(buf));
    // The call gets the address of the second byte, so the byte in front of it is still inside the
    // array. With size 0, a terminator stored at size minus one would land on buf[0], and the two
    // checks below would show it.
    EXPECT_EQ(exports->BotLibVarGet((char *)"name", buf + 1, 0), 0);
    EXPECT_EQ(exports->BotLibVarGet((char *)"name", buf + 1, -5), 0);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(buf[1], 'x');
    // Size 4 counts the terminator: "value" is cut to three letters, "val".
    exports->BotLibVarGet((char *)"NAME", buf, 4);
    EXPECT_STREQ(buf, "val");
    // A missing variable still writes an empty string, replacing the "val" left by the call
    // before.
    exports->BotLibVarGet((char *)"missing", buf, sizeof(buf));
    EXPECT_STREQ(buf, "");
}

// A table entry replaced by a failing step: set-up returns its code, leaves
// the flag clear and runs no later step.
static int laterStepRuns;
static int FailingStep(void) { return BOTLIBERR_CANNOTLOADWEAPONWEIGHTS; }
// Counts its runs, so the test can tell a step that was skipped from one that ran and succeeded.
static int CountingStep(void) {
    laterStepRuns++;
    return 0;
}

TEST_F(BotLib, SetupStopsAtTheFirstFailingStepAndStaysUnset) {
    // This points at the table that set-up itself walks, not at a copy, so replacing an entry
    // changes every later set-up in the process until it is put back.
    botlibSetupStep_t *steps = BotLibSetupSteps();
    botlibSetupStep_t saved[BOTLIB_SETUP_STEPS];
    memcpy(saved, steps, sizeof(saved));
    // Steps 0 and 1 stay real and run first. Step 2 then fails, and the counting step right behind
    // it must not be reached.
    steps[2] = FailingStep;
    steps[3] = CountingStep;
    laterStepRuns = 0;
    const int code = exports->BotLibSetup();
    // The table is restored before any check, so the real steps are back for later tests whatever
    // the checks find.
    memcpy(steps, saved, sizeof(saved));
    EXPECT_EQ(code, BOTLIBERR_CANNOTLOADWEAPONWEIGHTS);
    EXPECT_EQ(laterStepRuns, 0);
    EXPECT_EQ(BotLibGlobals().botlibsetup, 0);
    EXPECT_EQ(exports->BotLibStartFrame(0.1f), BOTLIBERR_LIBRARYNOTSETUP);
}

TEST_F(BotLib, SetupReadsItsVariablesAndShutdownFreesThem) {
    setVar("maxclients", "16");
    setVar("maxentities", "256");
    ASSERT_EQ(exports->BotLibSetup(), 0);
    EXPECT_EQ(BotLibGlobals().maxclients, 16);
    EXPECT_EQ(BotLibGlobals().maxentities, 256);
    EXPECT_EQ(AAS_MaxEntities(), 256);
    EXPECT_NE(aasworld.entities.data, nullptr);
    EXPECT_EQ(exports->BotLibStartFrame(0.5f), 0);
    // The time handed to the frame call comes back through the area system's own clock.
    EXPECT_FLOAT_EQ(exports->aas.AAS_Time(), 0.5f);
    EXPECT_EQ(exports->BotLibShutdown(), 0);
    // After shutdown even a variable the test set itself is gone, so a second set-up in the same
    // test needs its variables set again.
    EXPECT_EQ(LibVarGet("maxclients"), nullptr);
    // Equal counts mean that each zone block taken since the counters were cleared has been given
    // back.
    EXPECT_EQ(Fake().zoneAllocs, Fake().zoneFrees);
    EXPECT_EQ(aasworld.entities.data, nullptr);
}

// "saveroutingcache" waits while the area world is not initialised.
TEST_F(BotLib, SaveRoutingCacheWaitsForAnInitialisedWorld) {
    ASSERT_EQ(exports->BotLibSetup(), 0);
    setVar("saveroutingcache", "1");
    EXPECT_EQ(exports->BotLibStartFrame(0.1f), 0);
    EXPECT_EQ(LibVarGetValue("saveroutingcache"), 1.0f);
    // The flag is raised by hand instead of loading a level. It must be lowered again at the end,
    // or the code that runs afterwards would see an initialised world with no level behind it.
    aasworld.initialized = 1;
    EXPECT_EQ(exports->BotLibStartFrame(0.2f), 0);
    // The frame resets the variable to 0 once it has acted on it, so one request gives one save.
    EXPECT_EQ(LibVarGetValue("saveroutingcache"), 0.0f);
    aasworld.initialized = 0;
}

TEST_F(BotLib, DeveloperReportsRunOnlyForDevelopers) {
    ASSERT_EQ(exports->BotLibSetup(), 0);
    setVar("showcacheupdates", "1");
    exports->BotLibStartFrame(0.1f);
    EXPECT_EQ(LibVarGetValue("showcacheupdates"), 1.0f);
    // The developer flag is written straight into the library's globals after set-up. The same
    // variable that outlived the first frame is then reset by the second, which shows that the
    // flag alone makes the difference.
    BotLibGlobals().developer = 1;
    exports->BotLibStartFrame(0.2f);
    BotLibGlobals().developer = 0;
    EXPECT_EQ(LibVarGetValue("showcacheupdates"), 0.0f);
}

// The cases run in order of preference: the game directory when it is set, then the base game,
// then the fixed name "base" when both are empty.
struct LogPathCase {
    const char *gamedir, *basegame;
    const char *expected;  // relative to the test's directory
};

TEST_F(BotLib, LogPathFromHomeGameAndBaseDirectories) {
    const std::string root = cmtest::BaseDir() + "/logs";
    // The directories are made beforehand, since opening a log file for writing does not create
    // its folder.
    mkdir(root.c_str(), 0755);
    mkdir((root + "/mod").c_str(), 0755);
    mkdir((root + "/basegame").c_str(), 0755);
    mkdir((root + "/base").c_str(), 0755);
    const LogPathCase cases[] = {
        {"mod", "basegame", "/mod/botlib.log"},
        {"", "basegame", "/basegame/botlib.log"},
        {"", "", "/base/botlib.log"},
    };
    for (const LogPathCase &c : cases) {
        // Each round sets all its variables again because the shutdown at the end of the round
        // before freed them.
        setVar("homedir", root.c_str());
        setVar("gamedir", c.gamedir);
        setVar("com_basegame", c.basegame);
        setVar("bot_developer", "1");
        setVar("log", "1");
        Fake().prints.clear();
        ASSERT_EQ(exports->BotLibSetup(), 0);
        const std::string path = root + c.expected;
        EXPECT_NE(prints().find("1:Opened log " + path + "\n"), std::string::npos) << prints();
        EXPECT_EQ(access(path.c_str(), F_OK), 0) << path;
        EXPECT_EQ(exports->BotLibShutdown(), 0);
        EXPECT_NE(prints().find("1:Closed log " + path + "\n"), std::string::npos) << prints();
        // The log has to be deleted here, or the rmdir calls at the end would fail on a directory
        // that is not empty.
        unlink(path.c_str());
    }
    // An empty home directory gives the bare name in the working directory.
    char cwd[4096];
    // The working directory belongs to the whole process, so it is remembered here and restored
    // before the directories are removed.
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(chdir(root.c_str()), 0);
    setVar("homedir", "");
    setVar("bot_developer", "1");
    setVar("log", "1");
    ASSERT_EQ(exports->BotLibSetup(), 0);
    EXPECT_EQ(access((root + "/botlib.log").c_str(), F_OK), 0);
    EXPECT_EQ(exports->BotLibShutdown(), 0);
    unlink((root + "/botlib.log").c_str());
    ASSERT_EQ(chdir(cwd), 0);
    // The subdirectories go first and the empty suffix, which is the root itself, comes last,
    // because rmdir removes empty directories only.
    for (const char *d : {"/mod", "/basegame", "/base", ""}) rmdir((root + d).c_str());
}

TEST_F(BotLib, NoLogWithoutTheLogVariable) {
    // Developer mode and a home directory are both given, which leaves the unset "log" variable as
    // the only reason for no file to be opened.
    setVar("bot_developer", "1");
    setVar("homedir", cmtest::BaseDir().c_str());
    ASSERT_EQ(exports->BotLibSetup(), 0);
    EXPECT_EQ(prints().find("log"), std::string::npos) << prints();
    EXPECT_EQ(Log_FilePointer(), nullptr);
}
