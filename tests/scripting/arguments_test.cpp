// How command members become values: literals, game lookups, random numbers
// and tags, one case per rule, with the call the game gets (or the message
// and no call), and the commands' debug lines.
#include "tests/scripting/engine_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of a rule table: script is the text that Run compiles, calls is the exact log the fake
// game must hold afterwards. An empty calls list is itself a claim, that the game was not called
// at all, while a null message claims nothing about what was printed.
struct Case {
    const char *script;
    std::vector<std::string> calls;
    const char *message;  // a print that must appear, or null
};

// Seeds the fake world with one value per name, so each row can hit or miss a lookup by choosing a
// name. The names "missing" and "none" are deliberately in none of the maps.
class ArgumentRules : public ScriptEngine {
protected:
    // The base SetUp has to come first: it replaces the whole World, which would wipe these
    // values, and it creates the instance that Entity takes its sequencer from.
    void SetUp() override {
        ScriptEngine::SetUp();
        w().strings = {{"n1", "first"}, {"n2", "second"}, {"name", "bob"}};
        w().floats = {{"f", 1.5f}};
        w().vectors = {{"v", {1, 2, 3}}};
        w().tags = {{"t", {4, 5, 6}}};
        Entity(1, "one");
    }
    // All rows of a test share one entity, one clock and one log, so both logs are emptied before
    // each run. A fatal failure here only leaves Check, and the caller's loop goes on with the
    // next row.
    void Check(const Case &c) {
        SCOPED_TRACE(c.script);
        calls().clear();
        w().prints.clear();
        // Run must return 0 even for rows whose values are refused; a bad value shows up as a
        // missing call and a message, not as a failed run.
        ASSERT_EQ(Run(1, c.script), 0);
        // The log is compared after one update, so a call counts whether Run or the task manager
        // made it.
        Update(1);
        // Compares the whole list, so an extra or reordered call fails as well as a missing one.
        EXPECT_EQ(calls(), c.calls);
        if (c.message) {
            EXPECT_TRUE(fakeworld::W().prints.contains(c.message)) << c.message;
        }
    }
};

// Text arguments accept numbers and vectors, written with six decimals: i:100 arrives as
// "100.000000". "random 7 9" gives 7 because the fake draws the low bound when no numbers are
// queued. The last row shows that percent signs in a script's text reach the player as they are
// and are not expanded as a format.
TEST_F(ArgumentRules, TextRule) {
    const Case cases[] = {
        {"set \"a\" i:100", {"set 1 a=100.000000"}, nullptr},
        {"set \"a\" 2.5", {"set 1 a=2.500000"}, nullptr},
        {"set \"a\" <1 2 3>", {"set 1 a=1.000000 2.000000 3.000000"}, nullptr},
        {"set \"a\" random 7 9", {"set 1 a=7.000000"}, nullptr},
        {"set \"a\" get 4 \"name\"", {"set 1 a=bob"}, nullptr},
        {"set \"a\" get 6 \"f\"", {"set 1 a=1.500000"}, nullptr},
        {"set \"a\" get 14 \"v\"", {"set 1 a=1.000000 2.000000 3.000000"}, nullptr},
        {"set \"a\" tag \"t\" 1", {"set 1 a=4.000000 5.000000 6.000000"}, nullptr},
        {"set id\"a\" \"b\"", {"set 1 a=b"}, nullptr},
        // Both texts are game answers from the one shared block: each keeps its own.
        {"set get 4 \"n1\" get 4 \"n2\"", {"set 1 first=second"}, nullptr},
        {"set \"a\" get 4 \"missing\"", {}, "Get() parameter \"missing\" could not be found!\n"},
        {"set \"a\" get 9 \"x\"", {}, "Get() call tried to return an unknown type!\n"},
        {"set \"a\" tag \"none\" 1", {}, "Unable to find tag \"none\"!\n"},
        {"set c\"a\" \"b\"", {}, "Unexpected value; expected type STRING\n"},
        {"set \"a\"", {}, "Unexpected value; expected type STRING\n"},
        {"print \"%s %d\"", {"print %s %d"}, nullptr},
    };
    for (const Case &c : cases) Check(c);
}

// A single random fills a whole vector, one draw per component, hence 2 2 2 for "random 2 3". The
// "get 6 \"v\"" row expects both the complaint and the call: the wrong type is reported, yet the
// vector is still used. 100.9 is logged as 100.900002 because that is the nearest float.
TEST_F(ArgumentRules, FloatAndVectorRules) {
    const Case cases[] = {
        {"move <1 2 3> 100", {"move 1 1.000000 2.000000 3.000000 100.000000"}, nullptr},
        {"move <1 2 3> <4 5 6> 100", {"move 1 1.000000 2.000000 3.000000 / 4.000000 5.000000 6.000000 100.000000"},
         nullptr},
        {"move get 14 \"v\" get 6 \"f\"", {}, "Get() call tried to return a non-VECTOR parameter!\n"},
        // A get in the place of the optional angles is taken as the angles.
        {"move get 14 \"v\" get 14 \"v\" 7",
         {"move 1 1.000000 2.000000 3.000000 / 1.000000 2.000000 3.000000 7.000000"}, nullptr},
        {"move get 6 \"v\" 10", {"move 1 1.000000 2.000000 3.000000 10.000000"},
         "Get() call tried to return a non-VECTOR parameter!\n"},
        {"move tag \"t\" 1 i:20", {"move 1 4.000000 5.000000 6.000000 20.000000"}, nullptr},
        {"move tag \"none\" 1 20", {}, "Unable to find tag \"none\" for ent 1!\n"},
        {"move random 2 3 50", {"move 1 2.000000 2.000000 2.000000 50.000000"}, nullptr},
        {"move \"a\" 10", {}, nullptr},
        {"wait get 4 \"name\"", {}, "Get() call tried to return a non-FLOAT parameter!\n"},
        {"rotate <1 2 3> tag \"t\" 1", {}, "Invalid use of \"tag\" inline.  Not a valid replacement for type FLOAT\n"},
        {"move <1 2 3> \"x\"", {}, "Unexpected value; expected type FLOAT\n"},
        {"move <1 2 3> raw:6:2:0000", {}, "Unexpected value; expected type FLOAT\n"},
        {"rotate <0 90 0> 100.9", {"rotate 1 0.000000 90.000000 0.000000 100.900002"}, nullptr},
        {"rotate tag \"t\" 1 5", {"rotate 1 4.000000 5.000000 6.000000 5.000000"}, nullptr},
        {"rotate tag \"none\" 1 5", {}, "Unable to find tag \"none\"!\n"},
    };
    for (const Case &c : cases) Check(c);
}

// A wait whose duration cannot be read is neither skipped nor finished: its task stays open and
// holds back every block after it.
TEST_F(ArgumentRules, WaitWithATagNeverFinishes) {
    Check({"wait tag \"t\" 1\nprint \"after\"", {},
           "Invalid use of \"tag\" inline.  Not a valid replacement for type FLOAT\n"});
    // Moves the clock from 1000 to 101000, far beyond any plausible wait, so time alone cannot be
    // what the task is missing.
    w().time += 100000;
    Update(1);
    EXPECT_TRUE(calls().empty());
    // Tells a script that is still blocked from one that was dropped, which would also log no
    // calls.
    EXPECT_TRUE(SKARN_TaskManager(1)->IsRunning());
}

// The [1000] in each line is the fake clock's starting time, which no row moves. Line and call may
// differ: rotate prints 100 but passes 100.900002, and a shake prints 1500.500000 but passes the
// integer 1500. The wait of 10 has not run out when the next row starts, and that row's call is
// still expected at once.
TEST_F(ArgumentRules, CommandsAndTheirDebugLines) {
    const Case cases[] = {
        {"sound \"CHAN_AUTO\" \"s.wav\"", {"sound 1 s.wav CHAN_AUTO"}, "1 sound(\"CHAN_AUTO\", \"s.wav\"); [1000]"},
        {"move <1 2 3> 100", {"move 1 1.000000 2.000000 3.000000 100.000000"},
         "   1 move( <1.000000 2.000000 3.000000>, 100.000000 ); [1000]"},
        {"rotate <0 90 0> 100.9", {"rotate 1 0.000000 90.000000 0.000000 100.900002"},
         "   1 rotate( <0.000000,90.000000,0.000000>, 100); [1000]"},
        {"set \"a\" \"b\"", {"set 1 a=b"}, "   1 set( \"a\", \"b\" ); [1000]"},
        {"use \"door\"", {"use 1 door"}, "   1 use( \"door\" ); [1000]"},
        {"kill \"door\"", {"kill 1 door"}, "   1 kill( \"door\" ); [1000]"},
        {"remove \"door\"", {"remove 1 door"}, "   1 remove(\"door\"); [1000]"},
        {"play \"PLAY_WELK\" \"m\"", {"play 1 PLAY_WELK m"}, "   1 play( \"PLAY_WELK\", \"m\" ); [1000]"},
        {"declare 6 \"v\"", {"declare 6 v"}, "   1 declare( 6, \"v\" ); [1000]"},
        {"free \"v\"", {"free v"}, "   1 free( \"v\" ); [1000]"},
        {"print \"hi\"", {"print hi"}, "   1 print(\"hi\"); [1000]"},
        {"signal \"s\"", {}, "   1 signal( \"s\" ); [1000]"},
        {"wait 10", {}, "   1 wait( 10 ); [1000]"},
        {"camera 64 2.5 1500.5", {"camera shake 1500"}, "   1 camera( SHAKE, 2.500000, 1500.500000 ); [1000]"},
        {"camera 58 90 100", {"camera"}, "   1 camera( ZOOM, 90.000000, 100.000000); [1000]"},
        {"camera 66 \"x\" 1 2", {"camera"}, "   1 camera( TRACK, \"x\", 1.000000, 2.000000); [1000]"},
        {"camera 62", {"camera"}, "   1 camera( ENABLE ); [1000]"},
        {"camera 70\nprint \"next\"", {"print next"}, nullptr},
    };
    for (const Case &c : cases) Check(c);
}

// An operand that cannot be used makes the condition false and skips only the body: in the last
// row "n", after the end, is still printed. A plain 2 is a float and is accepted, whereas i:2 is
// an integer member and is refused.
TEST_F(ArgumentRules, ConditionOperands) {
    // Mixed case on purpose: the first row compares it with "happy" and expects a match, so text
    // equality ignores case.
    w().strings["mood"] = "Happy";
    const Case cases[] = {
        {"if get 4 \"mood\" == \"happy\"\nprint \"y\"\nend", {"print y"}, nullptr},
        {"if get 4 \"n1\" != get 4 \"n2\"\nprint \"y\"\nend", {"print y"}, nullptr},
        {"if get 6 \"f\" > 1.2\nprint \"y\"\nend", {"print y"}, nullptr},
        {"if get 5 \"f\" == \"1\"\nprint \"y\"\nend", {}, "LX_Evaluate comparing two disimilar types!\n"},
        {"if <1 2 3> == get 14 \"v\"\nprint \"y\"\nend", {"print y"}, nullptr},
        {"if tag \"t\" 1 == <4 5 6>\nprint \"y\"\nend", {"print y"}, nullptr},
        {"if tag \"none\" 1 == <4 5 6>\nprint \"y\"\nend", {}, "Unable to find tag \"none\"!\n"},
        {"if random 3 4 < 3.5\nprint \"y\"\nend", {"print y"}, nullptr},
        {"if i:2 == 2\nprint \"y\"\nend", {}, "Invalid parameter type on conditional"},
        {"if 2 2\nprint \"y\"\nend", {}, "Invalid operator type found on conditional!\n"},
        {"if get 4 \"missing\" == \"x\"\nprint \"y\"\nend\nprint \"n\"", {"print n"}, nullptr},
    };
    for (const Case &c : cases) Check(c);
}

}  // namespace
