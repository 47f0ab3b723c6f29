// The model system's two tables as the server fills and receives them, the
// version handshake, the small table entries and the memory hooks.
#include "models/m2_instance.h"
#include "tests/models/model_fixture.h"

#include <set>

namespace {

// Reads the table as a plain array of pointers, so a slot number is a member's position. This
// holds only while the members covered are all pointer-sized, and slots must not exceed the
// table's length.
std::set<int> FilledSlots(const void *table, int slots) {
    std::set<int> filled;
    const void *const *p = (const void *const *)table;
    for (int i = 0; i < slots; i++)
        if (p[i]) filled.insert(i);
    return filled;
}

TEST(ModelTables, ExportSlotsFilledExactlyAsListed) {
    mdltest::Start();
    std::set<int> expected = {0, 5, 56, 57, 58, 60, 62, 63, 64, 65};
    // Ten single slots plus the 90 from 66 to 155 make 100; slot 156 must stay empty.
    for (int s = 66; s <= 155; s++) expected.insert(s);
    // The list is checked against the constant first, so a miscounted list is not mistaken for a
    // wrongly filled table.
    ASSERT_EQ((int)expected.size(), REF_API_FILLED);
    EXPECT_EQ(FilledSlots(re, 157), expected);
}

TEST(ModelTables, ImportSlotsFilledExceptTheEmptyOnes) {
    mdltest::Start();
    std::set<int> expected;
    // Twenty of the 73 slots are empty, leaving 53 filled.
    const std::set<int> empty = {17, 19, 22, 23, 45, 52, 53, 54, 55, 56, 57, 60, 61, 62, 63, 64, 65, 66, 71, 72};
    for (int s = 0; s < 73; s++)
        if (!empty.count(s)) expected.insert(s);
    ASSERT_EQ((int)expected.size(), REF_IMPORT_FILLED);
    EXPECT_EQ(FilledSlots(ri, 73), expected);
}

TEST(ModelTables, WrongVersionPrintsAndGivesNoTable) {
    mdltest::Start();
    refimport_s *imports = ri;
    {
        corvane_test::PrintCapture capture;
        EXPECT_EQ(GetRefAPI(7, imports), nullptr);
        EXPECT_EQ(capture.text(), "Mismatched REF_API_VERSION: expected 8, got 7\n");
    }
    // The same imports with the right version give the same table back, still filled after the
    // refused call.
    EXPECT_EQ(GetRefAPI(REF_API_VERSION, imports), re);
    EXPECT_EQ(FilledSlots(re, 157).size(), (size_t)REF_API_FILLED);
}

TEST(ModelTables, SmallEntries) {
    mdltest::Start();
    // The 7s are markers: a refused mode must leave the caller's values alone. 13 and -2 lie just
    // outside the accepted range, 12 and -1 at its ends.
    int w = 7, h = 7;
    EXPECT_EQ(R_GetModeInfo(&w, &h, 13), 0);
    EXPECT_EQ(R_GetModeInfo(&w, &h, -2), 0);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(R_GetModeInfo(&w, &h, 12), 1);
    EXPECT_EQ(w, 2400);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(R_GetModeInfo(&w, &h, -1), 1);
    EXPECT_EQ(w, 1600);
    EXPECT_EQ(h, 1024);

    re->M2API_BoltMatrixReconstruction(kfalse);
    // This global holds the opposite of the argument, unlike the SP method below, which is stored
    // as passed.
    EXPECT_EQ(M2_Globals().gM2_GBMNoReconstruct, 1);
    re->M2API_BoltMatrixReconstruction(ktrue);
    EXPECT_EQ(M2_Globals().gM2_GBMNoReconstruct, 0);
    re->M2API_BoltMatrixSPMethod(ktrue);
    EXPECT_EQ(M2_Globals().gM2_GBMUseSPMethod, 1);
    // Switched off again because the globals outlive this test.
    re->M2API_BoltMatrixSPMethod(kfalse);
}

TEST(ModelTables, StandInsGiveTheirFailureValues) {
    mdltest::Start();
    EXPECT_EQ(re->M2API_GetSurfaceOnOff(nullptr, "body"), -1);
    EXPECT_EQ(re->M2API_AddBoltSurfNum(nullptr, 0), -1);
    CMorrow2Info_v none;
    EXPECT_EQ(re->M2API_IKMove(none, 0, nullptr), kfalse);
}

// The server registers the model system's hooks: a hunk clear forgets the
// level's model, shader and skin records.
TEST(ModelTables, HunkClearForgetsTheLevelRecords) {
    mdltest::NewLevel();
    mdltest::WriteFile("models/hooks.skin", "body,models/hooks/body\n");
    EXPECT_EQ(re->RegisterServerSkin("models/hooks.skin"), 1);
    // Two skins are the default one and the loaded one; the single shader comes from its body
    // surface, and the one model is the bad model 0.
    EXPECT_EQ(tr.numSkins, 2);
    EXPECT_EQ(tr.numShaders, 1);
    EXPECT_EQ(tr.numModels, 1);
    Hunk_Clear();
    // Zero, not one: the reserved first skin and model go as well.
    EXPECT_EQ(tr.numSkins, 0);
    EXPECT_EQ(tr.numShaders, 0);
    EXPECT_EQ(tr.numModels, 0);
}

}  // namespace
