// The script engine over a fake world: scripts parsed into scopes and run
// command by command through the task manager; loops, conditions, runs, task
// groups, affects, waits, signals and the runaway and freeze rules.
#include "tests/scripting/engine_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// None of the three commands has to wait for anything, so a single Update runs them all and leaves
// the task manager idle.
TEST_F(ScriptEngine, CommandsRunInOrder) {
    Entity(1, "one");
    ASSERT_EQ(Run(1, "print \"A\"\nprint \"B\"\nuse \"C\""), 0);
    EXPECT_EQ(Update(1), 0);
    EXPECT_EQ(calls(), Calls({"print A", "print B", "use 1 C"}));
    EXPECT_FALSE(SKARN_TaskManager(1)->IsRunning());
}

TEST_F(ScriptEngine, LoopCounts) {
    // The count is cut to a whole number, so "2.7" gives two passes and not three. The body runs
    // before the count is looked at, which is why "0" still gives one pass, the same as "1".
    struct Case {
        const char *count;
        int bodies;
    } cases[] = {{"2", 2}, {"0", 1}, {"1", 1}, {"2.7", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        calls().clear();
        Entity(1, "one");
        ASSERT_EQ(Run(1, std::string("loop ") + c.count + "\nprint \"x\"\nend\nprint \"done\""), 0);
        Update(1);
        Calls want(c.bodies, "print x");
        want.push_back("print done");
        EXPECT_EQ(calls(), want);
        // The entity's scripting is taken down so that the next case starts on a fresh sequencer
        // under the same number.
        instance->DeleteSequencer(SKARN_Sequencer(1));
        SKARN_SetEntityTables(1, nullptr, nullptr);
    }
}

TEST_F(ScriptEngine, EndlessLoopRunsUntilAnotherEntityFlushesIt) {
    Entity(1, "one");
    Entity(2, "two");
    ASSERT_EQ(Run(2, "loop -1\nprint \"x\"\nwait 100\nend"), 0);
    // Each frame moves the clock 150, past the wait of 100. The first frame prints and starts the
    // wait; each later one ends it, comes round the loop, prints and waits again, so five frames
    // give five prints.
    for (int frame = 0; frame < 5; frame++) {
        w().time += 150;
        Update(2);
    }
    EXPECT_EQ(calls(), Calls(5, "print x"));
    calls().clear();
    // Affect type 56 throws away what the target was doing before the body runs. The three frames
    // after it would show further "x" prints if the endless loop had survived.
    ASSERT_EQ(Run(1, "affect \"two\" 56\nprint \"flushed\"\nend"), 0);
    Update(1);
    for (int frame = 0; frame < 3; frame++) {
        w().time += 150;
        Update(2);
    }
    EXPECT_EQ(calls(), Calls({"print flushed"}));
    EXPECT_FALSE(SKARN_TaskManager(2)->IsRunning());
}

TEST_F(ScriptEngine, IfAndElseChooseTheirScope) {
    // "HAPPY" takes the same branch as "happy", since the comparison ignores case. The command
    // after the scopes runs in every case, whichever branch was chosen and whether or not there is
    // an else.
    struct Case {
        const char *mood;
        bool withElse;
        Calls want;
    } cases[] = {
        {"happy", true, {"print yes", "print after"}},
        {"sad", true, {"print no", "print after"}},
        {"HAPPY", false, {"print yes", "print after"}},
        {"sad", false, {"print after"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mood) + (c.withElse ? " else" : ""));
        calls().clear();
        w().strings["mood"] = c.mood;
        Entity(1, "one");
        std::string script = "if get 4 \"mood\" == \"happy\"\nprint \"yes\"\nend\n";
        if (c.withElse) script += "else\nprint \"no\"\nend\n";
        ASSERT_EQ(Run(1, script + "print \"after\""), 0);
        Update(1);
        EXPECT_EQ(calls(), c.want);
        instance->DeleteSequencer(SKARN_Sequencer(1));
        SKARN_SetEntityTables(1, nullptr, nullptr);
    }
}

TEST_F(ScriptEngine, ElseOnlyRightAfterTheIfBody) {
    Entity(1, "one");
    // The print between the end of the if and the else breaks the pair. The run fails as a whole:
    // the if body and print "b" were parsed without error but are not executed either.
    EXPECT_EQ(Run(1, "if 1 == 1\nprint \"a\"\nend\nprint \"b\"\nelse\nprint \"c\"\nend"), 1);
    EXPECT_TRUE(fakeworld::W().prints.contains("Invalid 'else' found!"));
    Update(1);
    EXPECT_TRUE(calls().empty());
}

// Invariant: an if remembered by one run is never completed by the else of
// the next one (the if block may be gone by then).
TEST_F(ScriptEngine, ElseStateDoesNotOutliveItsRun) {
    Entity(1, "one");
    ASSERT_EQ(Run(1, "if 1 == 1\nprint \"a\"\nend"), 0);
    Update(1);
    EXPECT_EQ(Run(1, "else\nprint \"b\"\nend"), 1);
    EXPECT_TRUE(fakeworld::W().prints.contains("Invalid 'else' found!"));
}

// The file extension in the run command is dropped to find the script, and its commands take the
// place of the run, between "A" and "C". A script that cannot be opened fails the run that names
// it.
TEST_F(ScriptEngine, NestedRunIsParsedInPlace) {
    Entity(1, "one");
    Script("sub", "print \"B\"");
    ASSERT_EQ(Run(1, "print \"A\"\nrun \"sub.txt\"\nprint \"C\""), 0);
    Update(1);
    EXPECT_EQ(calls(), Calls({"print A", "print B", "print C"}));
    EXPECT_EQ(Run(1, "run \"missing\""), 1);
    EXPECT_TRUE(fakeworld::W().prints.contains("'missing' : could not open file\n"));
}

// Invariant: a script that runs itself, directly or through another, makes
// the run fail instead of parsing itself for ever.
TEST_F(ScriptEngine, ScriptThatRunsItselfFails) {
    Entity(1, "one");
    Script("a", "print \"A\"\nrun \"b\"");
    // The task is closed before the run command, so the failure arrives with a finished group
    // already parsed. The recursion goes a, b, a, and the message names the script met for the
    // second time.
    Script("b", "task \"t\"\nprint \"t\"\nend\nrun \"a\"");
    EXPECT_EQ(Run(1, "run \"a\""), 1);
    EXPECT_TRUE(fakeworld::W().prints.contains("'a' : script runs itself\n"));
    Update(1);
    // Even print "A", parsed before the recursion was noticed, must not run.
    EXPECT_TRUE(calls().empty());
}

TEST_F(ScriptEngine, MalformedImagesFailTheWholeRun) {
    // Several images begin with a good print, so that a parser which queued commands as it went
    // would be caught by the empty call list. The loop and affect cases check that an error or an
    // early end inside a nested scope reaches the top and fails the run there.
    struct Case {
        const char *what;
        std::string image;
        const char *message;
    } cases[] = {
        {"bad header", "KSB", "invalid stream"},
        {"unknown block", ksbw::Image("print \"a\"\n24"), "'24' : invalid block ID"},
        {"bad block inside a loop", ksbw::Image("loop 2\nprint \"a\"\n40\nprint \"b\"\nend\nprint \"c\""),
         "'40' : invalid block ID"},
        {"image ends inside a loop", ksbw::Image("print \"a\"\nloop 2\nprint \"b\""),
         "script ends inside a nested scope"},
        {"image ends inside an affect", ksbw::Image("affect \"one\" 55\nprint \"b\""),
         "script ends inside a nested scope"},
        {"end at the top", ksbw::Image("print \"a\"\nend\nprint \"b\""), "'end' without an open scope"},
        {"cut block", ksbw::Image("print \"a\"\nprint \"bbbb\"").substr(0, 30), "'0' : invalid block ID"},
    };
    // One entity serves all the cases without being set up again, so each failed run must also
    // leave nothing behind that the next one or its Update could pick up.
    Entity(1, "one");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        w().prints.clear();
        calls().clear();
        EXPECT_EQ(SKARN_Sequencer(1)->Run((const byte *)c.image.data(), (int)c.image.size()), 1);
        EXPECT_TRUE(fakeworld::W().prints.contains(c.message));
        Update(1);
        EXPECT_TRUE(calls().empty());
    }
}

// The first Update runs up to the wait on the group, which cannot end while the move is open. Once
// the move is reported, the next Update passes the wait and runs the group a second time, with its
// print and its move again.
TEST_F(ScriptEngine, TaskDoAndGroupWait) {
    Entity(1, "one");
    ASSERT_EQ(Run(1, "task \"g\"\nprint \"in\"\nmove <1 2 3> 100\nend\n"
                     "print \"before\"\ndo \"g\"\nwait \"g\"\nprint \"after\"\ndo \"g\""),
              0);
    Update(1);
    // The three calls are "before", "in" and the move; "after" is held back by the group wait.
    ASSERT_EQ(calls().size(), 3u);
    EXPECT_EQ(calls()[0], "print before");
    EXPECT_EQ(calls()[1], "print in");
    EXPECT_TRUE(SKARN_TaskManager(1)->IsRunning());
    w().time += 50;
    Update(1);
    EXPECT_EQ(calls().size(), 3u);  // the move is not reported yet
    // The move is the one command whose completion the game has to report, so one task ID has been
    // noted.
    ASSERT_EQ(w().taskIDs.size(), 1u);
    // Reported twice: the group counts it once, and the wait ends.
    SKARN_TaskManager(1)->Completed(w().taskIDs[0]);
    SKARN_TaskManager(1)->Completed(w().taskIDs[0]);
    Update(1);
    ASSERT_EQ(calls().size(), 6u);
    EXPECT_EQ(calls()[2], calls()[5]);
    // The two moves are known to be logged alike at this point, so both are replaced by one word
    // to compare the order of the whole list.
    calls()[2] = calls()[5] = "move";
    EXPECT_EQ(calls(), Calls({"print before", "print in", "move", "print after", "print in", "move"}));
}

// The wait counts from the Update that starts it, at 5000, and not from Run. It ends only when
// more than its duration has passed: at 6000 exactly 1000 have gone by and it still holds, at 6001
// it is over.
TEST_F(ScriptEngine, WaitHoldsTheEntityForItsDuration) {
    Entity(1, "one");
    w().time = 5000;
    ASSERT_EQ(Run(1, "wait 1000\nprint \"done\""), 0);
    Update(1);
    w().time = 6000;
    Update(1);
    EXPECT_TRUE(calls().empty());
    w().time = 6001;
    Update(1);
    EXPECT_EQ(calls(), Calls({"print done"}));
}

TEST_F(ScriptEngine, RandomWaitIsDrawnOncePerPass) {
    Entity(1, "one");
    // The first pass draws 200 and ends at 201. The second begins in that same Update and draws
    // 500, which holds at 500 and ends at 501. A draw on every Update would use up the queue early
    // and move these limits; the queue ends empty, so there were exactly two draws.
    w().randoms = {200, 500};
    ASSERT_EQ(Run(1, "loop 2\nwait random 100 900\nprint \"x\"\nend"), 0);
    Update(1);
    w().time += 200;
    Update(1);
    EXPECT_TRUE(calls().empty());
    w().time += 1;
    Update(1);
    EXPECT_EQ(calls(), Calls({"print x"}));
    w().time += 500;
    Update(1);
    EXPECT_EQ(calls().size(), 1u);
    w().time += 1;
    Update(1);
    EXPECT_EQ(calls().size(), 2u);
    EXPECT_TRUE(w().randoms.empty());
}

TEST_F(ScriptEngine, OneSignalReleasesOneWaiter) {
    Entity(1, "one");
    Entity(2, "two");
    Entity(3, "three");
    ASSERT_EQ(Run(1, "waitsignal \"go\"\nprint \"one\""), 0);
    ASSERT_EQ(Run(2, "waitsignal \"go\"\nprint \"two\""), 0);
    ASSERT_EQ(Run(3, "signal \"go\""), 0);
    // The order of updates decides the winner. Both waiters are already waiting when entity 3
    // signals; entity 1 is updated first, takes the signal and clears it, so entity 2 finds
    // nothing and goes on waiting.
    Update(1);
    Update(2);
    Update(3);
    Update(1);
    Update(2);
    EXPECT_EQ(calls(), Calls({"print one"}));
    EXPECT_FALSE(instance->CheckSignal("go"));
    EXPECT_TRUE(SKARN_TaskManager(2)->IsRunning());
}

TEST_F(ScriptEngine, AffectInsertRunsTheBodyThenTheInterruptedCommands) {
    Entity(1, "one");
    Entity(2, "two");
    ASSERT_EQ(Run(2, "print \"t1\"\nwait 1000\nprint \"t2\""), 0);
    Update(2);
    // Affect type 55 puts the body in front of what the target is doing. The target is updated
    // from within the source's own update, so "in" is logged before "src" without an Update(2).
    ASSERT_EQ(Run(1, "affect \"two\" 55\nprint \"in\"\nend\nprint \"src\""), 0);
    Update(1);
    EXPECT_EQ(calls(), Calls({"print t1", "print in", "print src"}));
    // The interrupted wait was kept and not dropped: once its 1000 have passed, "t2" follows.
    w().time += 1001;
    Update(2);
    EXPECT_EQ(calls().back(), "print t2");
}

TEST_F(ScriptEngine, AffectOfAnUnknownTargetSkipsItsBody) {
    Entity(1, "one");
    // The body is skipped while parsing, so the warning is there before any Update. The loop
    // inside has an end of its own, which must not be taken for the end of the affect: the rest of
    // the body would then be parsed as commands of the source.
    ASSERT_EQ(Run(1, "affect \"nobody\" 55\nprint \"in\"\nloop 2\nprint \"x\"\nend\nend\nprint \"after\""), 0);
    EXPECT_TRUE(fakeworld::W().prints.contains("'nobody' : invalid affect() target\n"));
    Update(1);
    EXPECT_EQ(calls(), Calls({"print after"}));
}

// When the affect comes up, its target has lost its scripting, or its name:
// either way the affect is not started and the entity goes on, with a
// warning only for the name that no entity has.
TEST_F(ScriptEngine, StartedAffectOfAnEntityWithoutSequencerIsQuiet) {
    struct Case {
        bool keepName;
        bool warned;
    } cases[] = {{true, false}, {false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keepName ? "scripting gone" : "name gone");
        calls().clear();
        w().prints.clear();
        Entity(1, "one");
        Entity(2, "two");
        // The wait ahead of the affect leaves time to change the target after parsing, when both
        // its name and its sequencer were still there.
        ASSERT_EQ(Run(1, "wait 100\naffect \"two\" 55\nprint \"in\"\nend\nprint \"after\""), 0);
        Update(1);
        instance->DeleteSequencer(SKARN_Sequencer(2));
        SKARN_SetEntityTables(2, nullptr, nullptr);
        // In both cases the sequencer is gone; here the name goes as well, and that alone brings
        // the warning.
        if (!c.keepName) w().names.erase("two");
        w().time += 101;
        Update(1);
        EXPECT_EQ(calls(), Calls({"print after"}));
        EXPECT_EQ(fakeworld::W().prints.contains("invalid affect() target"), c.warned);
        instance->DeleteSequencer(SKARN_Sequencer(1));
        SKARN_SetEntityTables(1, nullptr, nullptr);
    }
}

// Invariant: entities whose scripts affect each other for ever end in a
// bounded number of nested updates.
TEST_F(ScriptEngine, MutualAffectsAreBounded) {
    Entity(1, "one");
    Entity(2, "two");
    // Starting an affect updates its target at once, and here the body for "two" affects "one"
    // again, whose update is still under way. Each round nests one level deeper, so without a
    // limit Update would not come back.
    ASSERT_EQ(Run(1, "loop -1\naffect \"two\" 55\naffect \"one\" 55\nprint \"x\"\nend\nend\nend"), 0);
    Update(1);
    EXPECT_TRUE(fakeworld::W().prints.contains("Update nested too deep through affects!"));
}

TEST_F(ScriptEngine, RunawayLoopStopsAnUpdateAfter257Commands) {
    Entity(1, "one");
    std::string script;
    for (int i = 0; i < 300; i++) script += "print \"p\"\n";
    ASSERT_EQ(Run(1, script), 0);
    Update(1);
    // The limit ends this Update only. The 43 commands left stay queued and run in the next one,
    // which makes 300 with none lost or repeated.
    EXPECT_EQ(calls().size(), 257u);
    EXPECT_TRUE(fakeworld::W().prints.contains("Runaway loop detected!\n"));
    Update(1);
    EXPECT_EQ(calls().size(), 300u);
}

TEST_F(ScriptEngine, EmptyEndlessLoopDoesNotHangPreparation) {
    Entity(1, "one");
    // The search for the first command to hand out already takes place inside Run, and this loop
    // never offers one. Run still answers 0; the search is given up with a message.
    ASSERT_EQ(Run(1, "loop -1\nend"), 0);
    EXPECT_TRUE(fakeworld::W().prints.contains("Runaway script preparation detected!"));
}

TEST_F(ScriptEngine, FreezeFlagStopsAnUpdate) {
    Entity(1, "one");
    ASSERT_EQ(Run(1, "print \"a\""), 0);
    // A frozen entity's Update answers 1 and keeps its command: the print runs as soon as the flag
    // is cleared.
    fakeworld::Ent(1)->r.svFlags |= SERVERFLAG_SCRIPTFREEZE;
    EXPECT_EQ(Update(1), 1);
    EXPECT_TRUE(calls().empty());
    fakeworld::Ent(1)->r.svFlags = 0;
    EXPECT_EQ(Update(1), 0);
    EXPECT_EQ(calls(), Calls({"print a"}));
}

TEST_F(ScriptEngine, SetCompletesWhenTheGameSaysSo) {
    Entity(1, "one");
    ASSERT_EQ(Run(1, "task \"g\"\nset \"a\" \"now\"\nset \"b\" \"later\"\nend\ndo \"g\"\nwait \"g\"\nprint \"done\""),
              0);
    Update(1);
    EXPECT_EQ(calls(), Calls({"set 1 a=now", "set 1 b=later"}));
    // Both sets were sent, but only one has been completed. The group stands at one of two, so its
    // wait holds and "done" is absent from the calls.
    CTaskGroup *group = SKARN_TaskManager(1)->GetTaskGroup("g");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetNumMembers(), 2);
    EXPECT_EQ(group->GetNumCompleted(), 1);
}

// Invariant: a block the task manager cannot carry out goes back to a
// retaining scope instead of being lost.
TEST_F(ScriptEngine, UnknownTaskGivesItsBlockBack) {
    Entity(1, "one");
    ASSERT_EQ(Run(1, "loop -1\nwait 100\nend"), 0);
    Update(1);
    CSequence *loop = SKARN_Sequencer(1)->GetCurrentSequence();
    ASSERT_NE(loop, nullptr);
    // Counted while the wait is out with the task manager, so that the return of the stray block
    // is the only change to the number.
    const int held = loop->GetNumCommands();
    CBlock *stray = new CBlock();
    stray->Create(BLOCK_TASK);
    // The recalled wait is deleted and not returned to the loop, leaving the stray block as the
    // only thing for the task manager to work on.
    delete SKARN_TaskManager(1)->RecallTask();  // the wait
    SKARN_TaskManager(1)->SetCommand(stray, PUSH_AT_BACK);
    // Update reports the failure with 1, and the loop scope, which retains its commands, is one
    // block longer afterwards.
    EXPECT_EQ(Update(1), 1);
    EXPECT_TRUE(fakeworld::W().prints.contains("Found unknown task type!\n"));
    EXPECT_EQ(loop->GetNumCommands(), held + 1);
}

TEST_F(ScriptEngine, InstanceNumbersScopesAndKeepsSignals) {
    // The larger ID comes first on purpose: the next ID must be one above the highest, 8, and not
    // one above the last, 4.
    const int ids[] = {7, 3};
    instance->AllocateSequences(2, ids);
    EXPECT_EQ(instance->GetNextID(), 8);
    EXPECT_NE(instance->GetSequence(3), nullptr);
    CSequence *a = instance->GetSequence();
    CSequence *b = instance->GetSequence();
    EXPECT_EQ(b->GetID(), a->GetID() + 1);
    instance->DeleteSequence(a);
    // A deleted scope's ID is not handed out again. If a is 8 and b is 9, the next is 10 even
    // though 8 is free.
    EXPECT_EQ(instance->GetSequence()->GetID(), b->GetID() + 1);
    instance->Signal("Go");
    // Signalling a name that is already set changes nothing. Names are compared with case, so "go"
    // is a different signal, and clearing one that was never set does no harm.
    instance->Signal("Go");
    EXPECT_TRUE(instance->CheckSignal("Go"));
    EXPECT_FALSE(instance->CheckSignal("go"));
    instance->ClearSignal("unknown");
    instance->Free();
    EXPECT_FALSE(instance->CheckSignal("Go"));
    EXPECT_EQ(instance->GetNumSequences(), 0);
}

}  // namespace
