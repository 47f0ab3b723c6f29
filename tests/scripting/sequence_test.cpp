// Script scopes: command order by position, refused positions, flag
// inheritance and recursion, and detaching on delete.
#include "scripting/Sequence.h"

#include "tests/scripting/script_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The initializer runs before the tests start, so the zone is up when the first scope or block is
// created. The test framework owns the environment and deletes it.
testing::Environment *const env = testing::AddGlobalTestEnvironment(new corvane_test::ZoneEnv);

// The caller owns the block until a push succeeds.
CBlock *Named(int id) {
    CBlock *b = new CBlock();
    b->Create(id);
    return b;
}

TEST(Sequence, FrontPushesComeOutInOrderFromTheBackAndReversedFromTheFront) {
    for (int pop : {POP_FROM_BACK, POP_FROM_FRONT}) {
        CSequence *s = CSequence::Create();
        // Each push goes in front of the last, so the list reads 3, 2, 1 from the front. Popping
        // from the back then gives 1, 2, 3.
        for (int id : {1, 2, 3}) ASSERT_EQ(s->PushCommand(Named(id), PUSH_AT_FRONT), 1);
        EXPECT_EQ(s->GetNumCommands(), 3);
        std::vector<int> order;
        // An empty scope pops null, which ends the loop. A popped block belongs to the caller,
        // hence the delete.
        while (CBlock *b = s->PopCommand(pop)) {
            order.push_back(b->GetBlockID());
            delete b;
        }
        EXPECT_EQ(order, pop == POP_FROM_BACK ? std::vector<int>({1, 2, 3}) : std::vector<int>({3, 2, 1}));
        EXPECT_EQ(s->GetNumCommands(), 0);
        delete s;
    }
}

TEST(Sequence, PushAtAPopPositionAndPopAtAPushPositionAreRefused) {
    CSequence *s = CSequence::Create();
    CBlock *b = Named(BLOCK_PRINT);
    // A refused push does not take the block over, so the same block can be pushed again below.
    EXPECT_EQ(s->PushCommand(b, POP_FROM_FRONT), 0);
    EXPECT_EQ(s->PushCommand(b, POP_FROM_BACK), 0);
    EXPECT_EQ(s->GetNumCommands(), 0);
    EXPECT_EQ(s->PopCommand(POP_FROM_BACK), nullptr);  // empty
    ASSERT_EQ(s->PushCommand(b, PUSH_AT_BACK), 1);
    // A refused pop also gives null, the same answer as an empty scope. The count of 1 afterwards
    // shows that the block is still there.
    EXPECT_EQ(s->PopCommand(PUSH_AT_FRONT), nullptr);
    EXPECT_EQ(s->PopCommand(PUSH_AT_BACK), nullptr);
    EXPECT_EQ(s->GetNumCommands(), 1);
    delete s;  // destroys the block it still holds
}

TEST(Sequence, ParentPassesOnRetainAndPendingAndANullParentClearsNothing) {
    CSequence *parent = CSequence::Create(), *child = CSequence::Create();
    // The loop flag is there to show that it is not passed on, and the child's task flag to show
    // that its own flags survive.
    parent->SetFlag(SEQFLAG_RETAIN | SEQFLAG_PENDING | SEQFLAG_LOOP);
    child->SetFlag(SEQFLAG_TASK);
    child->SetParent(parent);
    EXPECT_EQ(child->GetFlags(), SEQFLAG_RETAIN | SEQFLAG_PENDING | SEQFLAG_TASK);
    // The inherited flags were copied into the child, so they stay when the link to the parent
    // goes.
    child->SetParent(nullptr);
    EXPECT_EQ(child->GetFlags(), SEQFLAG_RETAIN | SEQFLAG_PENDING | SEQFLAG_TASK);
    EXPECT_EQ(child->GetParent(), nullptr);
    delete child;
    delete parent;
}

TEST(Sequence, HasChildAndRemoveFlagWalkTheWholeTree) {
    CSequence *root = CSequence::Create(), *mid = CSequence::Create(), *leaf = CSequence::Create();
    // The child list and the parent pointer are separate links, and the test sets both for each
    // pair.
    root->AddChild(mid);
    mid->SetParent(root);
    mid->AddChild(leaf);
    leaf->SetParent(mid);
    // The search goes down through any depth, here two levels. It does not count the scope itself
    // and does not look upwards.
    EXPECT_EQ(root->HasChild(leaf), 1);
    EXPECT_EQ(root->HasChild(root), 0);
    EXPECT_EQ(leaf->HasChild(root), 0);
    for (CSequence *s : {root, mid, leaf}) s->SetFlag(SEQFLAG_PENDING);
    // With false only the root loses the flag. With true the call goes on into the children, even
    // though the root no longer has it.
    root->RemoveFlag(SEQFLAG_PENDING, false);
    EXPECT_EQ(root->HasFlag(SEQFLAG_PENDING), 0);
    EXPECT_NE(leaf->HasFlag(SEQFLAG_PENDING), 0);
    root->RemoveFlag(SEQFLAG_PENDING, true);
    EXPECT_EQ(mid->HasFlag(SEQFLAG_PENDING), 0);
    EXPECT_EQ(leaf->HasFlag(SEQFLAG_PENDING), 0);
    EXPECT_EQ(root->GetChildByIndex(0), mid);
    EXPECT_EQ(root->GetChildByIndex(1), nullptr);
    EXPECT_EQ(root->GetChildByIndex(-1), nullptr);
    delete leaf;
    delete mid;
    delete root;
}

TEST(Sequence, DeletingAChildListedTwiceRemovesBothEntriesAndOrphansItsChildren) {
    // Memory in use under the two tags before the test. Coming back to these values shows that
    // nothing the test created is left.
    const int before = Z_MemSize(TAG_SKARN3), blocks = Z_MemSize(TAG_SKARN4);
    CSequence *parent = CSequence::Create(), *child = CSequence::Create(), *grand = CSequence::Create();
    child->SetParent(parent);
    parent->AddChild(child);
    // Adding the same child again is not filtered out, so the list holds 2 entries for one scope.
    parent->AddChild(child);
    grand->SetParent(child);
    child->AddChild(grand);
    CBlock *b = Named(BLOCK_PRINT);
    b->Write(MEMBER_STRING, "text");
    child->PushCommand(b, PUSH_AT_FRONT);
    child->SetReturn(parent);
    grand->SetReturn(child);
    EXPECT_EQ(parent->GetNumChildren(), 2);
    delete child;
    // A single delete must take out both entries, or the parent would keep a pointer to freed
    // memory.
    EXPECT_EQ(parent->GetNumChildren(), 0);
    // The grandchild is not deleted with its parent. It only loses the link, so the test still has
    // to delete it.
    EXPECT_EQ(grand->GetParent(), nullptr);
    EXPECT_EQ(Z_MemSize(TAG_SKARN4), blocks);
    delete grand;
    delete parent;
    EXPECT_EQ(Z_MemSize(TAG_SKARN3), before);
}

TEST(Sequence, SaveCommandWritesTheChunksOfABlock) {
    // Static because the callback is a plain function pointer and cannot capture a local. It is
    // cleared in case the test runs more than once in a process.
    static std::vector<std::string> chunks;
    chunks.clear();
    CBlock block;
    block.Create(BLOCK_SET);
    block.Write(MEMBER_STRING, "ab");
    CSequence *s = CSequence::Create();
    s->SaveCommand(&block, [](unsigned int tag, const void *, int length) {
        char name[5] = {(char)(tag >> 24), (char)(tag >> 16), (char)(tag >> 8), (char)tag, 0};
        chunks.push_back(std::string(name) + ":" + std::to_string(length));
        return 1;
    });
    // The block has one member, so its ID, size and data chunks appear once. "ab" is saved with
    // its NUL, 3 bytes.
    EXPECT_EQ(chunks, std::vector<std::string>({"BLID:4", "BFLG:1", "BNUM:4", "BMID:4", "BSIZ:4", "BMEM:3"}));
    delete s;
}

}  // namespace
