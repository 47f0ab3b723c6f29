// The sequencer's and the task manager's scope, command and task operations
// taken one by one, on an entity of the fake world.
#include "tests/scripting/engine_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// The block comes from new and belongs to the caller until a push answers 0. Its one string member
// is member 0, which is where the tests read the text back.
CBlock *Print(const char *text) {
    CBlock *block = new CBlock();
    block->Create(BLOCK_PRINT);
    block->Write(MEMBER_STRING, text);
    return block;
}

// Three ways of adding a scope are compared: no arguments gives a pending scope without links,
// explicit flags are taken as given, and a child combines its own flags with part of its parent's.
TEST_F(ScriptEngine, AddSequenceListsScopesWithTheirFlagsAndLinks) {
    Entity(1, "one");
    CSequencer *sq = SKARN_Sequencer(1);
    CSequence *pending = sq->AddSequence();
    EXPECT_EQ(pending->GetFlags(), SEQFLAG_PENDING);
    EXPECT_EQ(pending->GetParent(), nullptr);
    EXPECT_EQ(pending->GetReturn(), nullptr);
    EXPECT_EQ(sq->GetSequence(pending->GetID()), pending);

    CSequence *parent = sq->AddSequence(nullptr, nullptr, SEQFLAG_LOOP | SEQFLAG_RETAIN);
    CSequence *after = sq->AddSequence(nullptr, nullptr, 0);
    CSequence *child = sq->AddSequence(parent, after, SEQFLAG_CONDITIONAL);
    EXPECT_EQ(child->GetFlags(), SEQFLAG_CONDITIONAL | SEQFLAG_RETAIN);  // RETAIN inherited, LOOP not
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_EQ(child->GetReturn(), after);
    EXPECT_EQ(parent->GetChildByIndex(0), child);
    // The scopes pending, parent, after and child make four.
    EXPECT_EQ(sq->GetNumSequences(), 4);

    CTaskGroup *group = SKARN_TaskManager(1)->AddTaskGroup("g");
    EXPECT_EQ(sq->GetTaskSequence(group), nullptr);
    sq->AddTaskSequence(parent, group);
    // The same group is listed a second time, and the later scope wins: the lookup now answers
    // child, no longer parent.
    sq->AddTaskSequence(child, group);
    EXPECT_EQ(sq->GetTaskSequence(group), child);
}

TEST_F(ScriptEngine, RemoveSequenceOrphansTheChildrenAndKeepsTheScope) {
    Entity(1, "one");
    CSequencer *sq = SKARN_Sequencer(1);
    CSequence *parent = sq->AddSequence(nullptr, nullptr, 0);
    CSequence *kids[2];
    // The parent is passed as return scope too, so that removal has both links of each child to
    // clear; a link left behind would still point at the removed scope.
    for (CSequence *&kid : kids) kid = sq->AddSequence(parent, parent, 0);
    EXPECT_EQ(sq->RemoveSequence(parent), 0);
    for (CSequence *kid : kids) {
        EXPECT_EQ(kid->GetParent(), nullptr);
        EXPECT_EQ(kid->GetReturn(), nullptr);
    }
    // Removal only unlinks: the scope is still found by its ID. A null scope is answered with 1
    // and prints nothing.
    EXPECT_EQ(sq->GetSequence(parent->GetID()), parent);
    EXPECT_EQ(sq->RemoveSequence(nullptr), 1);
    EXPECT_TRUE(w().prints.empty());
}

TEST_F(ScriptEngine, CommandsPushedAndPoppedAtTheCurrentScope) {
    Entity(1, "one");
    CSequencer *sq = SKARN_Sequencer(1);
    CBlock *stray = Print("stray");
    // The refused push leaves the block with the test, which offers it again below and then
    // deletes it.
    EXPECT_EQ(sq->PushCommand(stray, PUSH_AT_BACK), 1);  // no current scope
    EXPECT_EQ(sq->PopCommand(POP_FROM_BACK), nullptr);

    ASSERT_EQ(Run(1, "wait 100\nprint \"a\"\nprint \"b\""), 0);
    // A pop flag is no valid push position, so the push is refused even though a current scope
    // exists by now.
    EXPECT_EQ(sq->PushCommand(stray, POP_FROM_FRONT), 1);
    delete stray;
    // Run has already handed the wait to the task manager, leaving the two prints. Commands are
    // taken for execution from the back, so the front holds the last one, "b".
    CBlock *last = sq->PopCommand(POP_FROM_FRONT);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->GetMember(0)->GetText(), "b");
    delete last;
    // Pushed at the back, "x" comes up before "a". The answer 0 means the sequencer has the block
    // now, so the test does not delete it.
    EXPECT_EQ(sq->PushCommand(Print("x"), PUSH_AT_BACK), 0);
    Update(1);  // the wait starts
    w().time += 101;
    Update(1);
    EXPECT_EQ(calls(), Calls({"print x", "print a"}));
}

// Run hands its first command to the task manager at once, without an Update. Interrupt recalls it
// and puts it at the back of the scope, where the next command is taken from; a second call finds
// nothing to recall and answers 1.
TEST_F(ScriptEngine, InterruptTakesTheQueuedCommandBack) {
    Entity(1, "one");
    CSequencer *sq = SKARN_Sequencer(1);
    ASSERT_EQ(Run(1, "wait 100\nprint \"a\""), 0);
    ASSERT_TRUE(SKARN_TaskManager(1)->IsRunning());
    EXPECT_EQ(sq->Interrupt(), 0);
    EXPECT_FALSE(SKARN_TaskManager(1)->IsRunning());
    EXPECT_EQ(sq->Interrupt(), 1);
    CBlock *back = sq->PopCommand(POP_FROM_BACK);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetBlockID(), BLOCK_WAIT);
    delete back;
}

TEST_F(ScriptEngine, TaskListPushesAndPopsAtBothEnds) {
    Entity(1, "one");
    CTaskManager *tm = SKARN_TaskManager(1);
    CTask *a = CTask::Create(10, nullptr), *b = CTask::Create(11, nullptr), *c = CTask::Create(12, nullptr);
    EXPECT_EQ(tm->PopTask(POP_FROM_BACK), nullptr);
    EXPECT_EQ(tm->PushTask(a, PUSH_AT_FRONT), 0);
    EXPECT_EQ(tm->PushTask(b, PUSH_AT_BACK), 0);
    // Refused because of the pop flag, so c never enters the list and only a and b can come out of
    // it.
    EXPECT_EQ(tm->PushTask(c, POP_FROM_BACK), 1);
    // Saving and loading must leave the queued tasks alone: a and b are still popped afterwards,
    // each from its own end.
    tm->Save();
    tm->Load();
    // The list is not empty here; the null comes from giving a push flag to a pop.
    EXPECT_EQ(tm->PopTask(PUSH_AT_FRONT), nullptr);
    EXPECT_EQ(tm->PopTask(POP_FROM_FRONT), a);
    EXPECT_EQ(tm->PopTask(POP_FROM_BACK), b);
    EXPECT_FALSE(tm->IsRunning());
    // Popped tasks belong to the caller, and c never left it, so all three are freed here.
    for (CTask *t : {a, b, c}) t->Free();
}

// A refused callback goes no further and leaves the block with the caller.
TEST_F(ScriptEngine, CallbackCommandGoesOnOnlyWhenTheSequencerTakesTheBlock) {
    struct Case {
        int code;
        int result;
        Calls calls;
    } cases[] = {{0, 0, {"print a", "print b"}}, {1, 1, {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        calls().clear();
        w().prints.clear();
        Entity(1, "one");
        ASSERT_EQ(Run(1, "wait 100\nprint \"a\"\nprint \"b\""), 0);
        // The wait is taken off the list so that the test can report its completion itself, with a
        // code of its choice.
        CTask *wait = SKARN_TaskManager(1)->PopTask(POP_FROM_BACK);
        ASSERT_NE(wait, nullptr);
        // With code 0 both prints run inside this call, as no Update follows. With code 1 neither
        // runs and the failure is printed.
        EXPECT_EQ(SKARN_TaskManager(1)->CallbackCommand(wait, c.code), c.result);
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(fakeworld::W().prints.contains("Command callback failure!\n"), c.code != 0);
        // Only a refused block is still the test's to delete; after code 0 the sequencer holds it
        // and a delete here would be a second owner's.
        if (c.code) delete wait->GetBlock();
        wait->Free();
        instance->DeleteSequencer(SKARN_Sequencer(1));
        SKARN_SetEntityTables(1, nullptr, nullptr);
    }
}

}  // namespace
