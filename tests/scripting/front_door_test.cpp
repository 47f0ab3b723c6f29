// The scripting front door over fake server services: registration and the
// script cache, the precache walk, running scripts, entities and names, a
// second start, and the engine callbacks (conditions, prints, task slots,
// the forwarded slots of the callback table).
#include "tests/scripting/services_fixture.h"

#include "scripting/Interface.h"
#include "scripting/Sequencer.h"
#include "scripting/skarn_local.h"
#include "tests/support/ksb_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

TEST_F(FrontDoor, RegistrationByCacheFlagAndFile) {
    // The message for a file that cannot be opened belongs to plain registration; with the
    // precache flag the same failure is silent. For a script already in the cache the plain call
    // answers true, while the precache call answers false, which tells a precache walk that there
    // is nothing new to go through.
    struct Case {
        bool cached, precache, present;
        bool result;
        const char *message;
    } cases[] = {
        {false, false, true, true, ""},
        {false, true, true, true, ""},
        {false, false, false, false, "^1Could not open file 'scripts/r.KSB'\n"},
        {false, true, false, false, ""},
        {true, false, false, true, ""},  // not read again: the file is gone
        {true, true, false, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.cached) + std::to_string(c.precache) + std::to_string(c.present));
        SKARN_Shutdown();  // empties the cache
        // The cached cases need the file as well, for the first registration; it is removed again
        // before the call under test.
        if (c.present || c.cached) Write("scripts/r.KSB", ksbw::Image("print \"x\""));
        if (c.cached) {
            ASSERT_TRUE(SKARN_RegisterScript("scripts/r", kfalse));
            Remove("scripts/r.KSB");
        }
        // Capturing starts after the preparing registration, so that only the output of the
        // checked call is compared.
        corvane_test::PrintCapture capture;
        EXPECT_EQ(SKARN_RegisterScript("scripts/r", c.precache ? ktrue : kfalse) != kfalse, c.result);
        EXPECT_EQ(Printed(capture), c.message);
        Remove("scripts/r.KSB");
    }
}

TEST_F(FrontDoor, PrecacheWalksEachScriptOnce) {
    // The scripts refer to each other in a circle: a runs b and sets c as a behaviour, and both b
    // and c lead back to a. The walk ends only because a script already in the cache is not
    // entered again.
    Write("scripts/a.KSB", ksbw::Image("sound \"CHAN\" \"a.wav\"\nrun \"b.txt\"\nset \"behave\" \"c\""));
    Write("scripts/b.KSB", ksbw::Image("sound \"CHAN\" \"b.wav\"\nrun \"a\"\nset \"noise\" \"n.wav\""));
    Write("scripts/c.KSB", ksbw::Image("play \"PLAY_WELK\" \"missing\"\nset c\"behave\" \"a\""));
    // The ID found for a set decides what its value is. Under 20 the value "c" is walked as a
    // script, and under 61 the value "n.wav" is precached as a sound.
    fakeserver::S().setIDs = {{"behave", 20}, {"noise", 61}};
    SKARN_Init();
    sharedEntity_s *ent = fakeserver::Ent(4);
    char a[] = "a", wander[] = "bs_wander";
    ent->behaviourScripts[0] = a;
    ent->behaviourScripts[1] = wander;
    // The same script in two slots must not repeat its sounds, and "bs_wander", for which no file
    // was written, adds no call.
    ent->behaviourScripts[2] = a;
    corvane_test::PrintCapture capture;
    SKARN_InitEnt(ent);
    // The calls show a walk that goes into a script where it is named: b is finished, with its
    // sound and its "noise" set, before a goes on to "behave".
    EXPECT_EQ(calls(), Calls({"sound a.wav", "sound b.wav", "setid noise", "sound n.wav", "setid behave"}));
    // The attempt to open the file of the play command proves that c was reached through the
    // "behave" set, since no slot names c.
    EXPECT_NE(Printed(capture).find("^1Could not open .WLK file 'missing'"), std::string::npos);
    EXPECT_NE(SKARN_Sequencer(4), nullptr);
    // Setting up the entity also marks its task slots as free with -1.
    for (int slot : ent->taskSlots) EXPECT_EQ(slot, -1);
}

TEST_F(FrontDoor, RunScriptPrintsItsNoticeAndRunsTheScript) {
    Write("scripts/go.KSB", ksbw::Image("set \"a\" \"b\""));
    SKARN_Init();
    sharedEntity_s *ent = fakeserver::Ent(3);
    char klass[] = "func_door";
    ent->className = klass;  // no target name: printed as ""
    SKARN_InitEnt(ent);
    corvane_test::PrintCapture capture;
    EXPECT_EQ(SKARN_RunScript(ent, "scripts/go"), 1);
    // The notice holds the time, the script, the class name and the target name. The last is null
    // here and printed as empty text, which leaves the blank before the line end.
    EXPECT_EQ(Printed(capture), "^2INFO: 5000 Script scripts/go executed by func_door \n");
    // Running a script only queues its commands; the set reaches the game with the first Update,
    // here as task 0 of entity 3.
    SKARN_TaskManager(3)->Update();
    EXPECT_EQ(calls(), Calls({"texts 14 0 3 a b"}));
    // Both a script that cannot be opened and an entity that was never set up are answered with 0.
    EXPECT_EQ(SKARN_RunScript(ent, "scripts/none"), 0);
    EXPECT_NE(Printed(capture).find("^1Could not open file 'scripts/none.KSB'\n"), std::string::npos);
    EXPECT_EQ(SKARN_RunScript(fakeserver::Ent(5), "scripts/go"), 0);  // not scripted
}

// Names are looked up without regard to case, and one name leads to one entity, the last to be set
// up with it.
TEST_F(FrontDoor, NamesFollowTheirEntities) {
    SKARN_Init();
    char door[] = "Door", door2[] = "DOOR";
    sharedEntity_s *first = fakeserver::Ent(1), *second = fakeserver::Ent(2);
    first->scriptName = door;
    second->scriptName = door2;
    SKARN_InitEnt(first);
    SKARN_InitEnt(second);  // takes the name over
    EXPECT_EQ(LX_GetEntityByName("door"), second);
    SKARN_FreeEnt(first);  // the name is the second's now: it stays
    EXPECT_EQ(LX_GetEntityByName("DOOR"), second);
    SKARN_FreeEnt(second);
    // Freeing the entity that holds the name removes it, and the earlier owner does not get it
    // back. The empty name is nobody's.
    EXPECT_EQ(LX_GetEntityByName("door"), nullptr);
    EXPECT_EQ(LX_GetEntityByName(""), nullptr);
}

TEST_F(FrontDoor, ValidEntWritesTheGamesOwnRecordInRangeOnly) {
    char target[] = "t", behaviour[] = "patrol", own[] = "own";
    fakeserver::Ent(6)->targetName = own;
    sharedEntity_s copy = sharedEntity_s();
    copy.s.number = 6;
    copy.targetName = target;
    // A target name by itself does not make an entity scripted; a behaviour script does, here in
    // slot 16.
    EXPECT_FALSE(SKARN_ValidEnt(&copy));
    copy.behaviourScripts[16] = behaviour;
    EXPECT_TRUE(SKARN_ValidEnt(&copy));
    EXPECT_EQ(copy.scriptName, nullptr);
    // The record is found by the number in the copy, and its script name is filled from its own
    // target name, "own" and not "t". The copy itself stays unchanged.
    EXPECT_EQ(fakeserver::Ent(6)->scriptName, own);
    // The number is one past the last entity, so there is no record to write to. The answer still
    // depends only on the fields of the copy.
    copy.s.number = MAX_GENTITIES;
    EXPECT_TRUE(SKARN_ValidEnt(&copy));  // no record of that number is touched
}

// Invariant: a second start without a shutdown leaves no sequencer, name or
// cached script of the first, and touches no entity record.
TEST_F(FrontDoor, SecondInitReplacesTheInstance) {
    Write("scripts/w.KSB", ksbw::Image("wait 1000"));
    SKARN_Init();
    char name[] = "n";
    sharedEntity_s *ent = fakeserver::Ent(8);
    ent->scriptName = name;
    SKARN_InitEnt(ent);
    ASSERT_EQ(SKARN_RunScript(ent, "scripts/w"), 1);
    // The Update starts the wait, so the second start has to clear away an entity in the middle of
    // a task.
    SKARN_TaskManager(8)->Update();
    // A value that neither setting up nor clearing a slot would leave there, so any write to the
    // record during the second start would show.
    ent->taskSlots[0] = 9;
    skarnServices_s services = SKARN_Services();
    services.GentityNum = nullptr;  // the old module's records are gone
    SKARN_SetServices(&services);
    SKARN_Init();
    // The record lookup is put back only after the start: a start that asked for a record would
    // have called through a null pointer.
    services.GentityNum = fakeserver::Ent;
    SKARN_SetServices(&services);
    EXPECT_EQ(SKARN_Sequencer(8), nullptr);
    EXPECT_EQ(SKARN_TaskManager(8), nullptr);
    EXPECT_EQ(LX_GetEntityByName("n"), nullptr);
    EXPECT_EQ(ent->taskSlots[0], 9);
    // Without the file only the cache could still supply the script, so the answer 0 shows that
    // the cache was emptied.
    Remove("scripts/w.KSB");
    const byte *image = nullptr;
    EXPECT_EQ(SKARN_GetScript("scripts/w", &image), 0);
}

TEST_F(FrontDoor, EvaluateTable) {
    // Numbers of different types may be compared, and with an int on the left the float is cut: 2
    // equals 2.7. Other types must match exactly, so a string and an identifier with the same text
    // are not equal and give an error. Strings compare without case. Strings and vectors have no
    // order, so greater and less answer 0 with a message of their own.
    struct Case {
        int t1;
        const char *a;
        int t2;
        const char *b;
        int op;
        int result;
        const char *message;
    } cases[] = {
        {MEMBER_INT, "2", MEMBER_FLOAT, "2.7", MEMBER_EQUAL, 1, ""},
        {MEMBER_FLOAT, "2.7", MEMBER_INT, "3", MEMBER_LESS, 1, ""},
        {MEMBER_STRING, "Door", MEMBER_STRING, "dOOR", MEMBER_EQUAL, 1, ""},
        {MEMBER_STRING, "a", MEMBER_IDENTIFIER, "a", MEMBER_EQUAL, 0, "^1ERROR: LX_Evaluate comparing two disimilar types!\n"},
        {MEMBER_STRING, "a", MEMBER_STRING, "b", MEMBER_NOT_EQUAL, 1, ""},
        {MEMBER_STRING, "a", MEMBER_STRING, "b", MEMBER_GREATER, 0,
         "^1ERROR: LX_Evaluate string comparisons of type GREATER THAN cannot be performed!"},
        {MEMBER_VECTOR, "1 2 3", MEMBER_VECTOR, "1 2 3", MEMBER_EQUAL, 1, ""},
        {MEMBER_VECTOR, "1 2 3", MEMBER_VECTOR, "1 2 4", MEMBER_LESS, 0,
         "^1ERROR: LX_Evaluate vector comparisons of type LESS THAN cannot be performed!"},
        {MEMBER_FLOAT, "1.5", MEMBER_FLOAT, "1.25", MEMBER_GREATER, 1, ""},
        {MEMBER_INT, "4", MEMBER_INT, "4", 99, 0, "^1ERROR: LX_Evaluate unknown operator used!\n"},
        {MEMBER_GET, "x", MEMBER_GET, "x", MEMBER_EQUAL, 0, "^3WARNING: LX_Evaluate unknown type used!\n"},
    };
    interface_export_s callbacks = {};
    Interface_Init(&callbacks);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        corvane_test::PrintCapture capture;
        // Both sides are reduced to zero or not zero, so that the test does not depend on which
        // non-zero value stands for true.
        EXPECT_EQ(LX_Evaluate(c.t1, c.a, c.t2, c.b, c.op) != 0, c.result != 0);
        EXPECT_EQ(Printed(capture), c.message);
    }
}

// A vector's first and last component as "x,z", or "null".
std::string XZ(const float *v) { return v ? std::to_string((int)v[0]) + "," + std::to_string((int)v[2]) : "null"; }

// The blank is set only once there is text, so the line starts without one and has the form of the
// expected strings in the table.
std::string Words(std::initializer_list<std::string> words) {
    std::string out;
    for (const std::string &w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// The entries go into the same list as those of the fake server, so a call that took the wrong
// route would turn up there too.
void Log(std::initializer_list<std::string> words) { fakeserver::S().calls.push_back(Words(words)); }

using std::to_string;

// The services behind the forwarded callbacks, each logging its name, its
// export number where it has one, and its arguments.
void InstallGameRecorders() {
    // Starting from the services in place keeps the ones not replaced here, such as those for the
    // time and the "texts" entries.
    skarnServices_s services = SKARN_Services();
    services.GameScriptLerp2Pos = [](int task, int ent, vec3_t origin, vec3_t angles, float duration) {
        Log({"pos", to_string(task), to_string(ent), XZ(origin), XZ(angles), to_string((int)duration)});
    };
    services.GameScriptLerp2Vector = [](int exportNum, int task, int ent, vec3_t v, float duration) {
        Log({"vector", to_string(exportNum), to_string(task), to_string(ent), XZ(v), to_string((int)duration)});
    };
    // The recorders that return a value answer 7, which is neither 0 nor 1, so an answer of 7 can
    // only have been passed on from the service. The output arguments are left alone.
    services.GameScriptGetTag = [](int ent, const char *name, int lookup, vec3_t) {
        Log({"tag", to_string(ent), name, to_string(lookup)});
        return 7;
    };
    services.GameScriptLerpFloat = [](int exportNum, int task, int ent, float value) {
        Log({"float", to_string(exportNum), to_string(task), to_string(ent), to_string((int)value)});
        return 7;
    };
    services.GameScriptEntityName = [](int exportNum, int ent, const char *name) {
        Log({"name", to_string(exportNum), to_string(ent), name});
        return 7;
    };
    services.GameScriptGetFloat = [](int ent, int type, const char *name, float *) {
        Log({"getfloat", to_string(ent), to_string(type), name});
        return 7;
    };
    services.GameScriptGetVector = [](int ent, int type, const char *name, vec3_t) {
        Log({"getvector", to_string(ent), to_string(type), name});
        return 7;
    };
    services.GameScriptGetString = [](int ent, int type, const char *name, char **) {
        Log({"getstring", to_string(ent), to_string(type), name});
        return 7;
    };
    SKARN_SetServices(&services);
}

// The kind of a callback list target, by its macro name.
#define KIND_FN(f) "FN"
// The macro arguments are ignored; only the kind of the target counts for the check that each
// forwarded slot has a case.
#define KIND_SERVICE(member) "SERVICE"
#define KIND_GAME(member, exportNum) "GAME"
#define KIND_WARN(text) "WARN"
#define KIND_ANSWER(value) "ANSWER"

// Invariant: every callback the table forwards reaches its own service with
// its own export number and the arguments unchanged, or prints its own
// warning, or answers its own value; without the server's services it answers
// 0 and calls nothing.
TEST_F(FrontDoor, ForwardedCallbacksReachTheirServices) {
    interface_export_s cb = {};
    Interface_Init(&cb);
    // Three different components, so that the "1,3" in the log shows first and last in their right
    // places.
    vec3_t v = {1, 2, 3};
    float f = 0;
    char *text = nullptr;
    const char *camera = "^3WARNING: Camera functions NOT SUPPORTED IN MP\n";
    // Similar callbacks share a service and differ only in the export number. I_Lerp2Origin and
    // I_Lerp2Angles get the same arguments and must log "vector 16 1 2 1,3 4" and "vector 17 1 2
    // 1,3 4": number, task, entity, vector, duration. A swapped pair in the table would show
    // nowhere else.
    struct Case {
        const char *slot;
        // Callbacks whose result is not checked are followed by ", 0", which gives all the calls
        // the same int type.
        std::function<int()> call;
        const char *logged;  // the service call, "" none
        const char *printed;
        int answer;          // with the services
    } cases[] = {
        {"I_GetTime", [&] { return cb.I_GetTime(); }, "", "", 5000},
        {"I_PlaySound", [&] { return cb.I_PlaySound(1, 2, "s.wav", "CHAN"); }, "texts 13 1 2 s.wav CHAN", "", 0},
        {"I_Lerp2Pos", [&] { return cb.I_Lerp2Pos(1, 2, v, nullptr, 4), 0; }, "pos 1 2 1,3 null 4", "", 0},
        {"I_Lerp2Origin", [&] { return cb.I_Lerp2Origin(1, 2, v, 4), 0; }, "vector 16 1 2 1,3 4", "", 0},
        {"I_Lerp2Angles", [&] { return cb.I_Lerp2Angles(1, 2, v, 4), 0; }, "vector 17 1 2 1,3 4", "", 0},
        {"I_GetTag", [&] { return cb.I_GetTag(2, "tag", 1, v); }, "tag 2 tag 1", "", 7},
        {"I_Lerp2Start", [&] { return cb.I_Lerp2Start(1, 2, 4), 0; }, "float 19 1 2 4", "", 0},
        {"I_Lerp2End", [&] { return cb.I_Lerp2End(1, 2, 4), 0; }, "float 20 1 2 4", "", 0},
        {"I_Use", [&] { return cb.I_Use(2, "door"), 0; }, "name 21 2 door", "", 0},
        {"I_Kill", [&] { return cb.I_Kill(2, "door"), 0; }, "name 22 2 door", "", 0},
        {"I_Remove", [&] { return cb.I_Remove(2, "door"), 0; }, "name 23 2 door", "", 0},
        {"I_Play", [&] { return cb.I_Play(1, 2, "PLAY_WELK", "w"); }, "texts 24 1 2 PLAY_WELK w", "", 0},
        {"I_CameraPan", [&] { return cb.I_CameraPan(v, v, 1), 0; }, "", camera, 0},
        {"I_CameraMove", [&] { return cb.I_CameraMove(v, 1), 0; }, "", camera, 0},
        {"I_CameraZoom", [&] { return cb.I_CameraZoom(1, 1), 0; }, "", camera, 0},
        {"I_CameraRoll", [&] { return cb.I_CameraRoll(1, 1), 0; }, "", camera, 0},
        {"I_CameraFollow", [&] { return cb.I_CameraFollow("a", 1, 1), 0; }, "", camera, 0},
        {"I_CameraTrack", [&] { return cb.I_CameraTrack("a", 1, 1), 0; }, "", camera, 0},
        {"I_CameraDistance", [&] { return cb.I_CameraDistance(1, 1), 0; }, "", camera, 0},
        {"I_CameraFade", [&] { return cb.I_CameraFade(1, 1, 1, 1, 1, 1, 1, 1, 1), 0; }, "",
         "^3WARNING: LX_CameraFade: NOT SUPPORTED IN MP\n", 0},
        {"I_CameraPath", [&] { return cb.I_CameraPath("p"), 0; }, "", "^3WARNING: LX_CameraPath: NOT SUPPORTED IN MP\n", 0},
        {"I_CameraEnable", [&] { return cb.I_CameraEnable(), 0; }, "", camera, 0},
        {"I_CameraDisable", [&] { return cb.I_CameraDisable(), 0; }, "", camera, 0},
        {"I_CameraShake", [&] { return cb.I_CameraShake(1, 1), 0; }, "", camera, 0},
        {"I_GetFloat", [&] { return cb.I_GetFloat(2, MEMBER_FLOAT, "health", &f); }, "getfloat 2 6 health", "", 7},
        {"I_GetVector", [&] { return cb.I_GetVector(2, MEMBER_VECTOR, "origin", v); }, "getvector 2 14 origin", "", 7},
        {"I_GetString", [&] { return cb.I_GetString(2, MEMBER_STRING, "name", &text); }, "getstring 2 4 name", "", 7},
        {"I_WriteSaveData", [&] { return cb.I_WriteSaveData(1, v, 12); }, "", "", 1},
        {"I_ReadSaveData", [&] { return cb.I_ReadSaveData(1, v, 12); }, "", "", 1},
    };
    // Every slot the list fills with a forwarder has its case.
    std::set<std::string> covered;
    for (const Case &c : cases) covered.insert(c.slot);
// The slot list calls this macro once for each slot. Pasting KIND_ in front of the target picks
// one of the macros above, so a target written WARN(text) becomes "WARN". Targets of kind FN are
// functions of their own and need no case; any other slot without one fails here by name. A new
// forwarded callback therefore needs a row in the table.
#define EXPECT_CASE(slot, ret, name, params, target) \
    EXPECT_TRUE(std::string(KIND_##target) == "FN" || covered.count(#name)) << #name " has no case";
    SKARN_CALLBACK_SLOTS(EXPECT_CASE)
#undef EXPECT_CASE
    for (bool services : {true, false}) {
        // The pass with services has to come first, because the recorders are built on a copy of
        // the services then in place.
        if (services) InstallGameRecorders();
        else SKARN_SetServices(nullptr);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.slot) + (services ? "" : " without services"));
            calls().clear();
            corvane_test::PrintCapture capture;
            // Only the fixed answers stay without the services.
            bool answers = services || !strncmp(c.slot, "I_ReadSave", 10) || !strncmp(c.slot, "I_WriteSave", 11);
            // Without services a callback that would have passed on 7, or the time 5000, answers
            // 0. The two save data callbacks ask no service and keep their 1.
            EXPECT_EQ(c.call(), answers ? c.answer : 0);
            EXPECT_EQ(calls(), services && c.logged[0] ? Calls({c.logged}) : Calls());
            // The same text is expected in both passes: the warnings do not depend on the
            // services.
            EXPECT_EQ(Printed(capture), c.printed);
        }
    }
}

TEST_F(FrontDoor, DebugPrintLevelsAndTheEntityLine) {
    char name[] = "guard";
    fakeserver::Ent(3)->scriptName = name;
    corvane_test::PrintCapture capture;
    // A debug message has to begin with the entity number in four characters, which is read back
    // out of the finished text. "   3 done" turns into "guard(3): done", and this level adds the
    // line end itself.
    LX_DebugPrint(PRINT_LEVEL_DEBUG, "%4d done", 3);
    LX_DebugPrint(PRINT_LEVEL_DEBUG, "%4d x", 2000);  // out of range: entity 0, no name
    LX_DebugPrint(PRINT_LEVEL_ERROR, "e\n");
    LX_DebugPrint(PRINT_LEVEL_WARNING, "w\n");
    // A level that is none of the known ones is printed as information.
    LX_DebugPrint(7, "i\n");
    EXPECT_EQ(Printed(capture), "^4DEBUG: guard(3): done\n^4DEBUG: (0): x\n^1ERROR: e\n^3WARNING: w\n^2INFO: i\n");
    // With developer at 0 nothing is printed, not even an error.
    Cvar_Set("developer", "0");
    corvane_test::PrintCapture quiet;
    LX_DebugPrint(PRINT_LEVEL_ERROR, "e\n");
    EXPECT_EQ(Printed(quiet), "");
}

// Camera functions that have no slot in the callback table give the same warning as those that
// have one, and developer at 0 silences it too.
TEST_F(FrontDoor, CameraFunctionOutsideTheTableOnlyWarns) {
    corvane_test::PrintCapture capture;
    CGCam_Anything();
    EXPECT_EQ(Printed(capture), "^3WARNING: Camera functions NOT SUPPORTED IN MP\n");
    Cvar_Set("developer", "0");
    corvane_test::PrintCapture quiet;
    CGCam_Anything();
    EXPECT_EQ(Printed(quiet), "");
}

TEST_F(FrontDoor, ConsoleCommandHandlerDoesNothing) {
    Write("scripts/c.KSB", ksbw::Image("print \"@x\""));
    SKARN_Init();
    sharedEntity_s *ent = fakeserver::Ent(6);
    SKARN_InitEnt(ent);
    // The script is left queued on purpose. If the handler updated, reset or replaced anything, it
    // would show as a print, a logged call, another sequencer or an idle task manager.
    ASSERT_EQ(SKARN_RunScript(ent, "scripts/c"), 1);
    CSequencer *sequencer = SKARN_Sequencer(6);
    // Whatever the preparation logged is dropped, so that the list can only hold calls made by the
    // handler.
    calls().clear();
    corvane_test::PrintCapture capture;
    Svcmd_SKARN_f();
    EXPECT_EQ(Printed(capture), "");
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(SKARN_Sequencer(6), sequencer);
    EXPECT_TRUE(SKARN_TaskManager(6)->IsRunning());
}

// The first character chooses the way: "!" is removed and the text only sent to the players, "@"
// stays in the text, which is both sent and printed, and plain text is only printed.
TEST_F(FrontDoor, CenterPrintSendsOrPrints) {
    corvane_test::PrintCapture capture;
    LX_CenterPrint("!Hello");
    EXPECT_EQ(Printed(capture), "");
    LX_CenterPrint("@Hello");
    LX_CenterPrint("plain");
    EXPECT_EQ(calls(), Calls({"all cp \"Hello\"", "all cp \"@Hello\""}));
    EXPECT_EQ(Printed(capture), "^2INFO: @Hello\n^2INFO: plain\n");
}

TEST_F(FrontDoor, TaskSlotsCompleteThroughTheTaskManager) {
    SKARN_Init();
    sharedEntity_s *ent = fakeserver::Ent(2);
    LX_TaskIDSet(ent, 1, 4);  // unscripted: just stored
    EXPECT_EQ(ent->taskSlots[1], 4);
    // The slot holds 4, yet nothing is pending, because an entity without scripting has no task
    // manager to wait for it.
    EXPECT_FALSE(LX_TaskIDPending(ent, 1));
    SKARN_InitEnt(ent);
    // Two slots wait for the same task. Completing one of them ends the task itself, so every slot
    // with that number is freed, slot 5 along with slot 2.
    ent->taskSlots[2] = ent->taskSlots[5] = 7;
    EXPECT_TRUE(LX_TaskIDPending(ent, 2));
    EXPECT_FALSE(LX_TaskIDPending(ent, 10));
    LX_TaskIDComplete(ent, 2);
    EXPECT_EQ(ent->taskSlots[2], -1);
    EXPECT_EQ(ent->taskSlots[5], -1);
}

TEST_F(FrontDoor, SetCompletesItsTaskOnANonZeroAnswer) {
    // The final print starts with "@" so that it is sent and can be seen in the call list.
    Write("scripts/s.KSB", ksbw::Image("task \"g\"\nset \"a\" \"b\"\nend\ndo \"g\"\nwait \"g\"\nprint \"@done\""));
    // With a non-zero answer the set counts as done at once. The group is then complete, its wait
    // ends, and the print follows within the same Update.
    fakeserver::S().setAnswer = 1;
    SKARN_Init();
    sharedEntity_s *ent = fakeserver::Ent(9);
    SKARN_InitEnt(ent);
    ASSERT_EQ(SKARN_RunScript(ent, "scripts/s"), 1);
    SKARN_TaskManager(9)->Update();
    EXPECT_EQ(calls(), Calls({"texts 14 1 9 a b", "all cp \"@done\""}));
}

}  // namespace
