// Creation and set rules of cvars: flags, latching, claiming user-created
// cvars, range validation, info strings and module mirrors.
#include "tests/common/console_env.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks how cvars are created, set, latched, validated, listed in info strings and copied into
// module mirrors, by calling the Cvar functions directly instead of through console lines. One
// runtime serves the whole program, so cvars and flags outlive the case that made them: Fresh
// hands out unused names, Capture isolates the output of a single call, and shared settings such
// as sv_cheats and developer are put back after use. Cases that expect the process to end run in a
// child process, whose changes do not come back.
testing::Environment *const env = testing::AddGlobalTestEnvironment(new corvane_test::ConsoleEnv);

// A name no other case has used.
std::string Fresh(const char *base) {
    // One counter serves every base name, so two calls never give the same suffix: Fresh("user")
    // and then Fresh("userRom") could give user_4 and userRom_5.
    static int n;
    return std::string(base) + "_" + std::to_string(++n);
}

// Runs the callable at once and returns what it wrote to stderr, so lambdas may capture locals by
// reference. Captures must not be nested.
template <typename F>
std::string Capture(F fn) {
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
}

// Each row sets "old" to "new" on a cvar with the given flags. Forcing gets past read-only, write
// protection, latching and the cheat check; without it the value is refused or, for a latched
// cvar, kept for later.
TEST(CvarSet2, FlagRules) {
    struct Case {
        uint32_t flags;
        bool force;
        bool cheats;
        const char *wantString;
        const char *wantLatched;  // null: none
        const char *message;      // %s = the name
    } cases[] = {
        {0, false, false, "new", nullptr, ""},
        {CVAR_ROM, false, true, "old", nullptr, "%s is read only.\n"},
        {CVAR_ROM, true, false, "new", nullptr, ""},
        {CVAR_INIT, false, true, "old", nullptr, "%s is write protected.\n"},
        {CVAR_INIT, true, true, "new", nullptr, ""},
        {CVAR_LATCH, false, true, "old", "new", "%s will be changed upon restarting.\n"},
        {CVAR_LATCH, true, true, "new", nullptr, ""},
        {CVAR_CHEAT, false, false, "old", nullptr, "%s is cheat protected.\n"},
        {CVAR_CHEAT, false, true, "new", nullptr, ""},
        {CVAR_CHEAT, true, false, "new", nullptr, ""},
        {CVAR_ROM | CVAR_CHEAT, false, true, "old", nullptr, "%s is read only.\n"},
    };
    for (const Case &c : cases) {
        Cvar_Set("sv_cheats", c.cheats ? "1" : "0");
        std::string name = Fresh("rule");
        cvar_s *cv = Cvar_Get(name.c_str(), "old", c.flags);
        // Read after creation, because creating a cvar already counts as a modification.
        int count = cv->modificationCount;
        std::string out = Capture([&] { Cvar_Set2(name.c_str(), "new", 0, c.force); });

        std::string want = c.message;
        // The name is only known at run time, so it replaces the two characters of the placeholder
        // here.
        if (want.find("%s") != std::string::npos) want.replace(want.find("%s"), 2, name);
        EXPECT_EQ(out, want) << name << " flags " << c.flags;
        EXPECT_STREQ(cv->string, c.wantString) << name;
        if (c.wantLatched)
            EXPECT_STREQ(cv->latchedString, c.wantLatched) << name;
        else
            EXPECT_EQ(cv->latchedString, nullptr) << name;
        // A value that is only latched raises the count too, although the current string is still
        // "old".
        bool changed = strcmp(c.wantString, "old") || c.wantLatched;
        EXPECT_EQ(cv->modificationCount, count + (changed ? 1 : 0)) << name;
    }
    // The info string case further down expects sv_cheats to be 1, so this must hold whatever the
    // last row of the table was.
    Cvar_Set("sv_cheats", "1");
}

// The integer is the value without its fraction, so 3.75 gives 3. Text is read as far as it is a
// number: "12abc" gives 12 and "word" gives 0.
TEST(CvarSet2, ParsesValueAndInteger) {
    std::string name = Fresh("num");
    cvar_s *cv = Cvar_Get(name.c_str(), "0", 0);
    Cvar_Set(name.c_str(), "3.75");
    EXPECT_FLOAT_EQ(cv->value, 3.75f);
    EXPECT_EQ(cv->integer, 3);
    Cvar_Set(name.c_str(), "12abc");
    EXPECT_FLOAT_EQ(cv->value, 12.0f);
    EXPECT_EQ(cv->integer, 12);
    Cvar_Set(name.c_str(), "word");
    EXPECT_EQ(cv->integer, 0);
    EXPECT_TRUE(cv->modified);
}

TEST(CvarSet2, LatchCancelAndApply) {
    std::string name = Fresh("latch");
    const char *n = name.c_str();
    cvar_s *cv = Cvar_Get(n, "1", CVAR_LATCH);
    // Cvar_User_Set respects the latch, so 2 waits in latchedString and the current value stays 1.
    Cvar_User_Set(n, "2");
    EXPECT_STREQ(cv->latchedString, "2");
    EXPECT_STREQ(cv->string, "1");
    // The same latched value again does nothing.
    EXPECT_EQ(Capture([&] { Cvar_User_Set(n, "2"); }), "");
    // Back to the current value cancels the latch.
    EXPECT_EQ(Capture([&] { Cvar_User_Set(n, "1"); }), "");
    EXPECT_EQ(cv->latchedString, nullptr);
    // The next Cvar_Get applies a latched value.
    Cvar_User_Set(n, "3");
    // The same cvar comes back with 3 moved from latchedString to string; the default passed here
    // does not replace it.
    EXPECT_EQ(Cvar_Get(n, "1", CVAR_LATCH), cv);
    EXPECT_STREQ(cv->string, "3");
    EXPECT_EQ(cv->latchedString, nullptr);
}

TEST(CvarGet, ClaimsUserCreatedCvars) {
    std::string a = Fresh("user"), b = Fresh("userRom");
    Cvar_User_Set(a.c_str(), "mine");
    Cvar_User_Set(b.c_str(), "mine");
    EXPECT_TRUE(Cvar_Flags(a.c_str()) & CVAR_USER_CREATED);

    // Claiming keeps the user's value but takes the reset string from the code, drops the
    // user-created flag and adds the requested one.
    cvar_s *ca = Cvar_Get(a.c_str(), "code", CVAR_ARCHIVE);
    EXPECT_STREQ(ca->string, "mine");
    EXPECT_STREQ(ca->resetString, "code");
    EXPECT_FALSE(ca->flags & CVAR_USER_CREATED);
    EXPECT_TRUE(ca->flags & CVAR_ARCHIVE);

    // For a read-only cvar the code's value wins.
    cvar_s *cb = Cvar_Get(b.c_str(), "code", CVAR_ROM);
    EXPECT_STREQ(cb->string, "code");
    EXPECT_EQ(cb->latchedString, nullptr);
}

TEST(CvarGet, KeepsFirstDefaultAndTakesDescription) {
    std::string name = Fresh("dflt");
    cvar_s *cv = Cvar_Get(name.c_str(), "a", 0);
    EXPECT_EQ(cv->description, nullptr);
    // Developer-only printing looks at this pointer, so it has to refer to the cvar before that is
    // switched on for the warning.
    comCvars.developer = Cvar_Get("developer", "0", 0);
    Cvar_Set("developer", "1");
    std::string out = Capture([&] { Cvar_Get(name.c_str(), "b", 0, "Described"); });
    // Switched off again so that developer messages stay out of the output later cases compare
    // exactly.
    Cvar_Set("developer", "0");
    EXPECT_EQ(out, "^3Warning: cvar \"" + name + "\" given initial values: \"a\" and \"b\"\n");
    EXPECT_STREQ(cv->resetString, "a");
    EXPECT_STREQ(cv->description, "Described");
    // An empty default is replaced by the next non-empty one.
    std::string e = Fresh("emptyDefault");
    cvar_s *ce = Cvar_Get(e.c_str(), "", 0);
    Cvar_Get(e.c_str(), "x", 0);
    EXPECT_STREQ(ce->resetString, "x");
}

// A backslash separates the parts of an info string and a semicolon separates commands, so such
// names would break the text they are written into. All three calls get the cvar named BADNAME.
TEST(CvarGet, BadNamesBecomeBadname) {
    for (const char *bad : {"a\\b", "a\"b", "a;b"}) {
        cvar_s *cv = nullptr;
        std::string out = Capture([&] { cv = Cvar_Get(bad, "1", 0); });
        EXPECT_EQ(out, std::string("invalid cvar name string: ") + bad + "\n");
        ASSERT_NE(cv, nullptr);
        EXPECT_STREQ(cv->name, "BADNAME");
    }
    EXPECT_EQ(Cvar_FindVar("a;b"), nullptr);
}

TEST(CvarGet, NamesAreCaseInsensitive) {
    cvar_s *cv = Cvar_Get("MixedCaseName", "1", 0);
    // Getting the same pointer shows that no second cvar was made; the later default of 2 does not
    // change the value 1 either.
    EXPECT_EQ(Cvar_Get("mixedcasename", "2", 0), cv);
    EXPECT_EQ(Cvar_FindVar("MIXEDCASENAME"), cv);
    EXPECT_STREQ(Cvar_VariableString("mixedCASEname"), "1");
    EXPECT_STREQ(Cvar_VariableString("neverCreatedName"), "");
    EXPECT_EQ(Cvar_Flags("neverCreatedName"), (uint32_t)CVAR_NONEXISTENT);
}

// Regression: the name hash summed in a signed int, which overflowed for a
// command word of a few thousand characters.
TEST(CvarGet, LongNameHashDoesNotOverflow) {
    std::string name(8000, 'z');
    EXPECT_EQ(Cvar_FindVar(name.c_str()), nullptr);
    cvar_s *cv = Cvar_Get(name.c_str(), "1", 0);
    // The lookup before creation found nothing, so the long name is hashed the same way for
    // storing and for finding.
    EXPECT_EQ(Cvar_FindVar(name.c_str()), cv);
    Cmd_ExecuteString(name.c_str());  // looked up as a command word, then as a cvar
}

TEST(CvarSet2, RefusedSetStillMarksTheArchive) {
    std::string name = Fresh("romArchive");
    Cvar_Get(name.c_str(), "1", CVAR_ROM | CVAR_ARCHIVE);
    // Cleared after creation, so only the refused set below can mark the archive flag.
    cvarState.modifiedFlags = 0;
    Capture([&] { Cvar_User_Set(name.c_str(), "2"); });
    EXPECT_TRUE(cvarState.modifiedFlags & CVAR_ARCHIVE);
    EXPECT_STREQ(Cvar_VariableString(name.c_str()), "1");
}

TEST(CvarSet2, UnknownNameIsCreatedWithCreationFlags) {
    std::string name = Fresh("created");
    // A null value for an unknown name creates nothing; the set that follows does, and its count
    // of 1 is the creation itself.
    EXPECT_EQ(Cvar_Set2(name.c_str(), nullptr, CVAR_USER_CREATED, kfalse), nullptr);
    cvar_s *cv = Cvar_User_Set(name.c_str(), "v");
    ASSERT_NE(cv, nullptr);
    EXPECT_EQ(cv->flags, (uint32_t)CVAR_USER_CREATED);
    EXPECT_EQ(cv->modificationCount, 1);
}

// An integral cvar loses its fraction before the range is checked: 1.7 becomes 1 and fits, while
// 0.5 becomes 0 and is raised to the minimum. Text that is not a number falls back to the default,
// 2. Replacement values are written without decimals for integral cvars and with six for the
// others.
TEST(CvarValidate, RangeChecks) {
    struct Case {
        float min, max;
        bool integral;
        const char *value;
        const char *want;
        const char *message;  // %s = the name
    } cases[] = {
        {1, 2, true, "1.7", "1", "WARNING: cvar '%s' must be integral, setting to 1\n"},
        {1, 2, true, "5", "2", "WARNING: cvar '%s' out of range (max 2), setting to 2\n"},
        {1, 2, true, "-3", "1", "WARNING: cvar '%s' out of range (min 1), setting to 1\n"},
        {1, 2, true, "word", "2", "WARNING: cvar '%s' must be numeric, setting to 2\n"},
        {1, 2, true, "0.5", "1",
         "WARNING: cvar '%s' must be integral and is out of range (min 1), setting to 1\n"},
        {1, 2, true, "2", "2", ""},
        {0.5f, 1.5f, false, "3", "1.500000",
         "WARNING: cvar '%s' out of range (max 1.500000), setting to 1.500000\n"},
        {0.5f, 1.5f, false, "1.25", "1.25", ""},
        {0.5f, 1.5f, false, "0.2", "0.500000",
         "WARNING: cvar '%s' out of range (min 0.500000), setting to 0.500000\n"},
    };
    for (const Case &c : cases) {
        std::string name = Fresh("range");
        cvar_s *cv = Cvar_Get(name.c_str(), "2", 0);
        // In the rows up to 1.5 the starting value 2 is already too high and is corrected here,
        // outside the capture, so its warning is not compared.
        Cvar_CheckRange(cv, c.min, c.max, c.integral);
        Cvar_Set(name.c_str(), "1");  // a value different from every expectation
        Cvar_Set(name.c_str(), "2");
        std::string out = Capture([&] { Cvar_User_Set(name.c_str(), c.value); });
        std::string want = c.message;
        if (want.find("%s") != std::string::npos) want.replace(want.find("%s"), 2, name);
        EXPECT_EQ(out, want) << c.value;
        EXPECT_STREQ(cv->string, c.want) << c.value;
    }
}

TEST(CvarValidate, CheckRangeCorrectsTheCurrentValue) {
    std::string name = Fresh("checkRange");
    cvar_s *cv = Cvar_Get(name.c_str(), "9", 0);
    std::string out = Capture([&] { Cvar_CheckRange(cv, 1, 2, ktrue); });
    EXPECT_EQ(out, "WARNING: cvar '" + name + "' out of range (max 2), setting to 2\n");
    EXPECT_STREQ(cv->string, "2");
    // A later Cvar_Get validates its default quietly.
    EXPECT_EQ(Capture([&] { Cvar_Get(name.c_str(), "7", 0); }), "");
}

TEST(CvarInfo, InfoStringOrder) {
    // USERINFO and SYSTEMINFO are used by no other case in this executable
    // (apart from sv_cheats, the oldest system-info cvar).
    Cvar_Get("infoOld", "1", CVAR_USERINFO | CVAR_SYSTEMINFO);
    // Empty values are left out of the user info string but kept in the big one, where infoEmpty
    // is followed by two backslashes.
    Cvar_Get("infoEmpty", "", CVAR_USERINFO | CVAR_SYSTEMINFO);
    Cvar_Get("infoHidden", "h", CVAR_USERINFO | CVAR_SYSTEMINFO | CVAR_HIDDEN);
    Cvar_Get("infoNew", "3", CVAR_USERINFO | CVAR_SYSTEMINFO);
    // This string runs from the oldest cvar to the newest and the big one from the newest to the
    // oldest. Both leave out the hidden cvar.
    EXPECT_STREQ(Cvar_InfoString(CVAR_USERINFO), "\\infoOld\\1\\infoNew\\3");
    EXPECT_STREQ(Cvar_InfoString_Big(CVAR_SYSTEMINFO),
                 "\\infoNew\\3\\infoEmpty\\\\infoOld\\1\\sv_cheats\\1");
    // Room for 11 characters and the terminator, so the string is cut in the middle of a pair,
    // just after the backslash that would start infoNew.
    char small[12];
    Cvar_InfoStringBuffer(CVAR_USERINFO, small, sizeof(small));
    EXPECT_STREQ(small, "\\infoOld\\1\\");
}

TEST(CvarMirror, RegisterAndUpdate) {
    vmCvar_s mirror;
    memset(&mirror, 0, sizeof(mirror));
    Cvar_Register(&mirror, "mirrored", "4.5", CVAR_ARCHIVE | CVAR_ROM);
    cvar_s *cv = Cvar_FindVar("mirrored");
    ASSERT_NE(cv, nullptr);
    EXPECT_TRUE(cv->flags & CVAR_VM_CREATED);
    EXPECT_FALSE(cv->flags & CVAR_ROM);  // dropped: also archived
    EXPECT_STREQ(mirror.string, "4.5");
    EXPECT_EQ(mirror.integer, 4);
    // The mirror carries the cvar's modification count along with the value.
    EXPECT_EQ(mirror.modificationCount, cv->modificationCount);

    Cvar_Set("mirrored", "8");
    // The mirror holds its own copy of the string, so a set reaches it through this call.
    Cvar_Update(&mirror);
    EXPECT_STREQ(mirror.string, "8");
    EXPECT_FLOAT_EQ(mirror.value, 8.0f);

    // Code claiming the cvar makes it a code cvar again.
    Cvar_Get("mirrored", "4.5", 0);
    EXPECT_FALSE(cv->flags & CVAR_VM_CREATED);
}

// On the server (dedicated set) every error ends the process.
void AsServer() { Cvar_Get("dedicated", "2", 0); }

TEST(CvarMirrorDeath, BadHandleEndsTheProcess) {
    vmCvar_s bad;
    memset(&bad, 0, sizeof(bad));
    // Handles are compared as unsigned numbers, so -1 is reported as 4294967295.
    bad.handle = -1;
    EXPECT_EXIT((AsServer(), Cvar_Update(&bad)), testing::ExitedWithCode(3), "handle 4294967295 out of range");
}

// Regression: a mirrored cvar set to 256 or more characters used to end the
// server at the module's next refresh; the mirror now gets the first 255.
TEST(CvarMirror, LongValueIsCutForTheModuleNotFatal) {
    vmCvar_s mirror;
    memset(&mirror, 0, sizeof(mirror));
    Cvar_Register(&mirror, "longMirror", "x", 0);
    Cvar_Set("longMirror", std::string(300, 'v').c_str());
    // Called in the test process itself, not in a child, so an error in the update would end the
    // run, and the dedicated cvar stays for the cases that follow.
    AsServer();
    Cvar_Update(&mirror);
    EXPECT_EQ(std::string(mirror.string), std::string(MAX_CVAR_VALUE_STRING - 1, 'v'));
    // The count matches although the text was cut, so the shortened mirror still counts as up to
    // date.
    EXPECT_EQ(mirror.modificationCount, Cvar_FindVar("longMirror")->modificationCount);
}

TEST(CvarMirrorDeath, ProtectedCvarRefusesModuleSets) {
    Cvar_Get("protectedOne", "1", CVAR_PROTECTED);
    // The comma runs AsServer first, in the child only; the parent's protectedOne keeps its value.
    EXPECT_EXIT((AsServer(), Cvar_VM_Set("protectedOne", "2", VM_GAME)), testing::ExitedWithCode(3),
                "GameVM tried to set \"protectedOne\" to \"2\"");
    // An unknown name is created by the module's set and carries the module flag.
    Cvar_VM_Set("vmSetOne", "2", VM_GAME);
    EXPECT_TRUE(Cvar_Flags("vmSetOne") & CVAR_VM_CREATED);
}

TEST(CvarTableDeath, TooManyCvarsIsFatal) {
    // The loop asks for one cvar more than the table holds, on top of those that exist already.
    // The child fills its own copy, so later cases still find room.
    EXPECT_EXIT(
        {
            for (int i = 0; i <= MAX_CVARS; i++) Cvar_Get(("many" + std::to_string(i)).c_str(), "", 0);
        },
        testing::ExitedWithCode(3), "Too many cvars, cannot create a new one!");
}

TEST(CvarUnset, FreedSlotIsReused) {
    std::string name = Fresh("gone");
    cvar_s *cv = Cvar_User_Set(name.c_str(), "1");
    // From here on the old pointer is used only as an address to compare.
    Cvar_Unset(cv);
    EXPECT_EQ(Cvar_FindVar(name.c_str()), nullptr);
    cvar_s *again = Cvar_Get(Fresh("reuse").c_str(), "1", 0);
    // The next new cvar takes the freed place, so a pointer kept across an unset can end up naming
    // a different cvar.
    EXPECT_EQ(again, cv);
}

TEST(CvarDefrag, StringsSurviveCompaction) {
    Cvar_Get("defragOne", "value one", 0, "desc");
    Cvar_Defrag();
    // The second pass runs over strings the first has already compacted.
    Cvar_Defrag();
    EXPECT_STREQ(Cvar_VariableString("defragOne"), "value one");
    EXPECT_STREQ(Cvar_DescriptionString("defragOne"), "desc");
    // A set after compaction shows that the cvar can still replace its string, not just read it.
    Cvar_Set("defragOne", "changed");
    EXPECT_STREQ(Cvar_VariableString("defragOne"), "changed");
}

}  // namespace
