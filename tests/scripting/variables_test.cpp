// Script variables: the cap, kinds and defaults, the relative-set rule and
// the messages, over the one global store.
#include "scripting/skarn.h"

#include "scripting/BlockStream.h"
#include "tests/scripting/script_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Registered before the tests start, so the zone is ready when SetUp first touches the store.
testing::Environment *const env = testing::AddGlobalTestEnvironment(new corvane_test::ZoneEnv);

// The store is global and lives for the process: each test empties it.
class Variables : public testing::Test {
protected:
    void SetUp() override {
        // Emptying the store reports variables left in it, so the prints are cleared afterwards
        // and each test starts with none.
        LX_InitVariables();
        prints.clear();
    }
    void TearDown() override { LX_InitVariables(); }
    corvane_test::ScriptPrints prints;
};

TEST_F(Variables, ThirtyThirdDeclarationIsRefusedUntilOneIsFreed) {
    // Fills the store exactly to its cap with v0 to v31. The last of them is still accepted
    // without a message.
    for (int i = 0; i < 32; i++) LX_DeclareVariable(MEMBER_FLOAT, ("v" + std::to_string(i)).c_str());
    EXPECT_EQ(LX_NumVariables(), 32);
    EXPECT_TRUE(prints.empty());
    LX_DeclareVariable(MEMBER_STRING, "extra");
    EXPECT_EQ(LX_VariableDeclared("extra"), VTYPE_NONE);
    EXPECT_EQ(prints.tagged(), "1:too many variables already declared, maximum is 32\n");
    LX_FreeVariable("v5");
    // Freeing a name that was not declared changes nothing, so the count drops by one only, from
    // 32 to 31.
    LX_FreeVariable("unknown");
    EXPECT_EQ(LX_NumVariables(), 31);
    LX_DeclareVariable(MEMBER_STRING, "extra");
    EXPECT_EQ(LX_VariableDeclared("extra"), VTYPE_STRING);
    EXPECT_EQ(LX_NumVariables(), 32);
}

TEST_F(Variables, KindsDefaultsAndOneKindPerName) {
    LX_DeclareVariable(MEMBER_FLOAT, "f");
    LX_DeclareVariable(MEMBER_STRING, "s");
    LX_DeclareVariable(MEMBER_VECTOR, "v");
    // Integers are not a kind a variable can have. The call prints and adds nothing, so the count
    // below is 3 and not 4.
    LX_DeclareVariable(MEMBER_INT, "i");
    EXPECT_EQ(prints.tagged(), "1:unknown 'type' for declare() function!\n");
    LX_SetFloatVariable("f", 5.0f);
    LX_DeclareVariable(MEMBER_STRING, "f");  // already a float: nothing
    EXPECT_EQ(LX_NumVariables(), 3);
    EXPECT_EQ(LX_VariableDeclared("f"), VTYPE_FLOAT);
    EXPECT_EQ(LX_VariableDeclared("F"), VTYPE_NONE);  // names are case-sensitive
    float f = 0;
    EXPECT_EQ(LX_GetFloatVariable("f", &f), 1);
    EXPECT_EQ(f, 5.0f);
    const char *s = nullptr;
    EXPECT_EQ(LX_GetStringVariable("s", &s), 1);
    // An unset string reads as the text "NULL", not as a null pointer.
    EXPECT_STREQ(s, "NULL");
    // A getter of the wrong kind answers 0 and does not convert the value.
    EXPECT_EQ(LX_GetStringVariable("f", &s), 0);
    vec3_t v = {9, 9, 9};
    EXPECT_EQ(LX_GetVectorVariable("v", v), 1);
    EXPECT_EQ(v[0], 0.0f);
    // Two components are enough for the set to succeed. The 7 put into v[2] below then shows that
    // the getter leaves the third alone.
    EXPECT_EQ(LX_SetVectorVariable("v", "1 2"), 1);
    v[2] = 7;
    EXPECT_EQ(LX_GetVectorVariable("v", v), 1);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 2.0f);
    EXPECT_EQ(v[2], 7.0f);  // the missing component keeps what was passed in
    EXPECT_EQ(LX_SetStringVariable("v", "x"), 0);
}

TEST_F(Variables, SetVarRelativeRule) {
    // Each value is applied to 5. "+2" gives 5 + 2 = 7, "-2" gives 3 and "+-1" gives 5 - 1 = 4. A
    // sign with no amount or a zero one is not relative: "+0" and "-" store 0. Without a sign the
    // value is stored as it is.
    struct Case {
        const char *value;
        float result;
    } cases[] = {{"+2", 7}, {"-2", 3}, {"+0", 0}, {"-", 0}, {"4", 4}, {"+-1", 4}, {"2.5", 2.5f}};
    LX_DeclareVariable(MEMBER_FLOAT, "n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // Relative values build on the current one, so every case has to start from 5 again.
        LX_SetFloatVariable("n", 5.0f);
        LX_SetVar(0, 0, "n", c.value);
        // No case results in -100, so a getter that wrote nothing would be noticed.
        float f = -100;
        LX_GetFloatVariable("n", &f);
        EXPECT_EQ(f, c.result);
    }
    LX_DeclareVariable(MEMBER_STRING, "s");
    // The relative rule is for floats only; a string takes the sign as part of its text.
    LX_SetVar(0, 0, "s", "+2");
    const char *s = nullptr;
    LX_GetStringVariable("s", &s);
    EXPECT_STREQ(s, "+2");
    LX_SetVar(0, 0, "missing", "1");
    EXPECT_EQ(prints.tagged(), "1:missing variable or field not found!\n");
}

TEST_F(Variables, SaveAndLoadRoutinesKeepTheStoreAsItIs) {
    LX_DeclareVariable(MEMBER_FLOAT, "f");
    LX_DeclareVariable(MEMBER_STRING, "s");
    LX_DeclareVariable(MEMBER_VECTOR, "v");
    LX_SetVar(0, 0, "f", "3");
    LX_SetVar(0, 0, "s", "text");
    // The save and load routines are called in pairs with no storage between them, and the values
    // must come through unchanged.
    EXPECT_EQ(LX_VariableSave(), 1);
    LX_VariableSaveFloats();
    LX_VariableSaveStrings();
    LX_VariableLoadFloats();
    LX_VariableLoadStrings();
    EXPECT_EQ(LX_NumVariables(), 3);
    float f = 0;
    const char *s = nullptr;
    vec3_t v = {9, 9, 9};
    EXPECT_TRUE(LX_GetFloatVariable("f", &f));
    EXPECT_EQ(f, 3.0f);
    EXPECT_TRUE(LX_GetStringVariable("s", &s));
    EXPECT_STREQ(s, "text");
    EXPECT_TRUE(LX_GetVectorVariable("v", v));
    // v was declared but not set. Its zero replaces the 9 passed in, so the getter did write this
    // component.
    EXPECT_EQ(v[2], 0.0f);
    EXPECT_TRUE(prints.empty());
}

TEST_F(Variables, InitReportsResidualVariables) {
    LX_DeclareVariable(MEMBER_FLOAT, "a");
    LX_DeclareVariable(MEMBER_FLOAT, "b");
    LX_InitVariables();
    // The first 2 is the print level, the second the number of variables found.
    EXPECT_EQ(prints.tagged(), "2:2 residual variables found!\n");
    EXPECT_EQ(LX_NumVariables(), 0);
    EXPECT_EQ(LX_VariableDeclared("a"), VTYPE_NONE);
}

}  // namespace
