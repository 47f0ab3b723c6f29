// Calls into the game module: both module kinds, currentVM around the
// calls, and the shared-block layouts of the scripting callbacks.
#include "server/sv_game.h"
#include "common/vm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The block the fake module registers, with a guard after the agreed size
// that nothing may touch.
constexpr int kGuard = 64;
char block[GAME_SHARED_MEMORY_MIN + kGuard];

// Offsets are byte positions in the block. memcpy takes the four bytes out, so the read does not
// depend on the alignment of the char array.
int32_t Int(int offset) {
    int32_t v;
    memcpy(&v, block + offset, 4);
    return v;
}
float Float(int offset) {
    float v;
    memcpy(&v, block + offset, 4);
    return v;
}
void SetFloat(int offset, float v) { memcpy(block + offset, &v, 4); }
// Reads up to the first zero byte. SetUp fills the block with 0x5A, so use this only on a field
// that the call under test has terminated.
std::string Text(int offset) { return std::string(block + offset); }

// What the fake module saw in its last call.
struct Seen {
    // Stays -1 until a call is recorded, which is how the tests prove that the module was not
    // entered.
    int command = -1;
    std::vector<int> args;
    vm_s *current = nullptr;  // currentVM during the call
    // Record leaves these three vectors alone and an export assigns just the ones it reads, so
    // values from an earlier call can remain. Compare only what the last export filled, or reset
    // seen first.
    std::vector<int32_t> ints;
    std::vector<float> floats;
    std::vector<std::string> texts;
} seen;

// legacyVM is boundVM plus the legacy flag and entry point; otherVM plays the outer module whose
// call is already in progress.
vm_s boundVM, legacyVM, otherVM;
gameexport_s exports;

void Record(int command, std::vector<int> args) {
    seen.command = command;
    seen.args = std::move(args);
    seen.current = currentVM;
}

// Legacy entry: records everything, answers per command.
intptr_t FakeVmMain(int command, int a0, int a1, int a2, int a3, int a4, int a5, int, int, int,
                    int, int, int) {
    // Six of the twelve arguments are kept, so a legacy connect for slot 3 records {3, 1, 0, 0, 0,
    // 0} where the bound export records three values.
    Record(command, {a0, a1, a2, a3, a4, a5});
    if (command == GAME_CLIENT_CONNECT) return (intptr_t) "legacy refusal";
    // Differs from the 33 of the bound export, so the result alone tells which entry answered.
    if (command == GAME_SKARN_GETSETIDFORSTRING) return 77;
    return 0;
}

char refusal[] = "bound refusal";

void InstallExports() {
    // Exports not assigned below stay null, so a test that reaches another one needs it added
    // here. The lambdas capture nothing, which lets them convert to the table's plain function
    // pointers.
    memset(&exports, 0, sizeof(exports));
    exports.ClientConnect = [](int n, kboolean first, kboolean bot) -> char * {
        Record(GAME_CLIENT_CONNECT, {n, first, bot});
        return refusal;
    };
    exports.ClientBegin = [](int n, kboolean reset) { Record(GAME_CLIENT_BEGIN, {n, reset}); };
    exports.RunFrame = [](int t) { Record(GAME_RUN_FRAME, {t}); };
    // Simulates an error raised inside the module unwinding through the call.
    exports.ClientCommand = [](int n) {
        Record(GAME_CLIENT_COMMAND, {n});
        throw (int)ERROR_DROP;
    };
    exports.ConsoleCommand = []() -> kboolean {
        Record(GAME_CONSOLE_COMMAND, {});
        return ktrue;
    };
    // Two ints at 0 and 4, then the first text at 8. The second text starts at 2056, which leaves
    // 2056 - 8 = 2048 bytes for the first.
    exports.SKARN_PlaySound = []() {
        Record(GAME_SKARN_PLAYSOUND, {});
        seen.ints = {Int(0), Int(4)};
        seen.texts = {Text(8), Text(2056)};
        return 5;
    };
    exports.SKARN_Set = []() {
        Record(GAME_SKARN_SET, {});
        seen.texts = {Text(8), Text(2056)};
        return 1;
    };
    // Origin takes bytes 8 to 19, angles 20 to 31, the float starts at 32 and the missing-angles
    // flag at 36. Writing one component of each vector after the reads shows whether results are
    // copied back.
    exports.SKARN_Lerp2Pos = []() {
        Record(GAME_SKARN_LERP2POS, {});
        seen.ints = {Int(0), Int(4), Int(36)};
        seen.floats = {Float(8), Float(20), Float(32)};
        SetFloat(8, 100);
        SetFloat(20, 200);
    };
    exports.SKARN_Lerp2Origin = []() {
        Record(GAME_SKARN_LERP2ORIGIN, {});
        seen.floats = {Float(8), Float(12), Float(16), Float(20)};
        SetFloat(16, -3);
    };
    // With a single int ahead of it the text starts at 4, so the second int sits at 4 + 2048 =
    // 2052 and the vector at 2056. Offset 2060 is therefore component 1 of that vector.
    exports.SKARN_GetTag = []() {
        Record(GAME_SKARN_GETTAG, {});
        seen.ints = {Int(0), Int(2052)};
        seen.texts = {Text(4)};
        seen.floats = {Float(2056)};
        SetFloat(2060, 9);
        return 1;
    };
    exports.SKARN_Lerp2End = []() {
        Record(GAME_SKARN_LERP2END, {});
        seen.ints = {Int(0), Int(4)};
        seen.floats = {Float(8)};
        return 0;
    };
    // One int and then the name at 4. The two-text layout puts its second int at 4, where this
    // export expects the name, so the two must not be mixed.
    exports.SKARN_Kill = []() {
        Record(GAME_SKARN_KILL, {});
        seen.ints = {Int(0)};
        seen.texts = {Text(4)};
        return 1;
    };
    // Writes nothing: the result must be the cleared 0.
    exports.SKARN_GetFloat = []() {
        Record(GAME_SKARN_GETFLOAT, {});
        seen.ints = {Int(0), Int(4)};
        seen.texts = {Text(8)};
        return 1;
    };
    exports.SKARN_GetVector = []() {
        Record(GAME_SKARN_GETVECTOR, {});
        seen.floats = {Float(2056), Float(2060), Float(2064)};
        SetFloat(2064, 42);
        return 1;
    };
    // Leaves its result unterminated up to the end of the agreed block.
    exports.SKARN_GetString = []() {
        Record(GAME_SKARN_GETSTRING, {});
        // The last byte of the field is 'v' too, so a terminator in the result can only come from
        // the server side.
        memset(block + 2056, 'v', GAME_SHARED_TEXT_MAX);
        return 1;
    };
    exports.SKARN_SoundIndex = []() {
        Record(GAME_SKARN_SOUNDINDEX, {});
        seen.texts = {Text(0)};
    };
    exports.SKARN_GetSetIDForString = []() {
        Record(GAME_SKARN_GETSETIDFORSTRING, {});
        seen.texts = {Text(0)};
        return 33;
    };
}

// Points the server globals at the fake module, bound by default; a test takes the legacy path by
// setting gvm to &legacyVM.
struct GameCalls : ::testing::Test {
    void SetUp() override {
        InstallExports();
        memset(&boundVM, 0, sizeof(boundVM));
        strcpy(boundVM.name, "zumpgame");
        legacyVM = boundVM;
        legacyVM.legacy = ktrue;
        legacyVM.main = FakeVmMain;
        otherVM = boundVM;
        gvm = &boundVM;
        ge = &exports;
        currentVM = nullptr;
        seen = Seen();
        // A nonzero fill makes an unwritten field differ from one cleared to 0 and gives the guard
        // check a value to look for. It is redone for each test because calls overwrite the block.
        memset(block, 0x5A, sizeof(block));
        sv.gameSharedMemory = block;
    }
    void TearDown() override {
        gvm = nullptr;
        ge = nullptr;
        currentVM = nullptr;
        sv.gameSharedMemory = nullptr;
    }
    // The guard after the agreed block is untouched.
    void ExpectGuardIntact() {
        // The ASSERT leaves only this helper at the first changed byte; the calling test goes on.
        for (int i = GAME_SHARED_MEMORY_MIN; i < (int)sizeof(block); i++)
            ASSERT_EQ(block[i], 0x5A) << "byte " << i;
    }
};

TEST_F(GameCalls, ClientBeginGetsOneFromABoundModuleAndZeroFromALegacyOne) {
    GVM_ClientBegin(4);
    EXPECT_EQ(seen.command, GAME_CLIENT_BEGIN);
    EXPECT_EQ(seen.args, (std::vector<int>{4, 1}));

    gvm = &legacyVM;
    GVM_ClientBegin(4);
    EXPECT_EQ(seen.command, GAME_CLIENT_BEGIN);
    EXPECT_EQ(seen.args[0], 4);
    EXPECT_EQ(seen.args[1], 0);
}

TEST_F(GameCalls, LegacyCallsUseTheSlotNumberAndReturnPointersAsIntegers) {
    gvm = &legacyVM;
    const char *answer = GVM_ClientConnect(3, ktrue, kfalse);
    EXPECT_EQ(seen.command, GAME_CLIENT_CONNECT);
    EXPECT_EQ(seen.args, (std::vector<int>{3, 1, 0, 0, 0, 0}));
    EXPECT_STREQ(answer, "legacy refusal");
    GVM_RunFrame(1500);
    EXPECT_EQ(seen.command, GAME_RUN_FRAME);
    EXPECT_EQ(seen.args[0], 1500);
    EXPECT_EQ(SV_GameScriptText(GAME_SKARN_GETSETIDFORSTRING, "x"), 77);
    EXPECT_EQ(seen.command, GAME_SKARN_GETSETIDFORSTRING);
}

TEST_F(GameCalls, BoundCallsPassResultsUnchanged) {
    // Compares addresses, not characters: the module's own pointer must come back.
    EXPECT_EQ(GVM_ClientConnect(2, kfalse, ktrue), refusal);
    EXPECT_EQ(seen.args, (std::vector<int>{2, 0, 1}));
    EXPECT_TRUE(GVM_ConsoleCommand());
}

// After a top-level call the game module stays current; inside another
// module's call the outer one is current again afterwards, also when an
// error unwinds through the call.
TEST_F(GameCalls, CurrentModuleAroundCalls) {
    for (vm_s *vm : {&boundVM, &legacyVM}) {
        gvm = vm;
        currentVM = nullptr;
        GVM_RunFrame(10);
        EXPECT_EQ(seen.current, vm);
        EXPECT_EQ(currentVM, vm);

        currentVM = &otherVM;
        GVM_RunFrame(20);
        EXPECT_EQ(seen.current, vm);
        EXPECT_EQ(currentVM, &otherVM);
    }
    gvm = &boundVM;
    currentVM = &otherVM;
    // The export records before it throws, so both checks below have something to look at: the
    // module was current inside the call, and otherVM was put back during unwinding.
    EXPECT_THROW(GVM_ClientCommand(1), int);
    EXPECT_EQ(seen.current, &boundVM);
    EXPECT_EQ(currentVM, &otherVM);
}

TEST_F(GameCalls, TextCallbacksWriteTaskEntityAndBothTexts) {
    EXPECT_EQ(SV_GameScriptTexts(GAME_SKARN_PLAYSOUND, 7, 9, "sound/hit.wav", "CHAN_VOICE"), 5);
    EXPECT_EQ(seen.command, GAME_SKARN_PLAYSOUND);
    EXPECT_EQ(seen.ints, (std::vector<int32_t>{7, 9}));
    EXPECT_EQ(seen.texts, (std::vector<std::string>{"sound/hit.wav", "CHAN_VOICE"}));
    EXPECT_EQ(SV_GameScriptTexts(GAME_SKARN_SET, 1, 2, "origin", nullptr), 1);
    // A null second text arrives as an empty string, not as the "CHAN_VOICE" left by the previous
    // call.
    EXPECT_EQ(seen.texts, (std::vector<std::string>{"origin", ""}));
    // Only the text exports take this layout.
    seen = Seen();
    EXPECT_EQ(SV_GameScriptTexts(GAME_SKARN_KILL, 1, 2, "a", "b"), 0);
    EXPECT_EQ(seen.command, -1);
}

// Regression: a value that is the module's own string answer (already at
// its offset in the block) was copied onto itself, an overlapping copy.
TEST_F(GameCalls, ValueAlreadyInTheBlockArrivesUnchanged) {
    // 2056 is the field of the second text, so source and destination are the same address in the
    // call below.
    strcpy(block + 2056, "answer of the module");
    EXPECT_EQ(SV_GameScriptTexts(GAME_SKARN_SET, 1, 2, "name", block + 2056), 1);
    EXPECT_EQ(seen.texts, (std::vector<std::string>{"name", "answer of the module"}));
}

TEST_F(GameCalls, Lerp2PosFlagsMissingAnglesAndReadsBackWhatItWasGiven) {
    vec3_t origin = {1, 2, 3}, angles = {4, 5, 6};
    // Null angles set the flag to 1. The fake still writes 200 into the angles field, which then
    // has no vector to go to. In the second call the flag is 0, the 200 lands in angles[0] and
    // angles[1] keeps its 5.
    SV_GameScriptLerp2Pos(11, 12, origin, nullptr, 0.5f);
    EXPECT_EQ(seen.ints, (std::vector<int32_t>{11, 12, 1}));
    EXPECT_EQ(seen.floats[0], 1);
    EXPECT_EQ(seen.floats[2], 0.5f);
    EXPECT_EQ(origin[0], 100);

    SV_GameScriptLerp2Pos(11, 12, origin, angles, 2.0f);
    EXPECT_EQ(seen.ints[2], 0);
    EXPECT_EQ(seen.floats[1], 4);
    EXPECT_EQ(angles[0], 200);
    EXPECT_EQ(angles[1], 5);
}

TEST_F(GameCalls, VectorFloatAndNameCallbacksUseTheirOffsets) {
    vec3_t v = {1, 2, 3};
    SV_GameScriptLerp2Vector(GAME_SKARN_LERP2ORIGIN, 1, 2, v, 0.25f);
    EXPECT_EQ(seen.floats, (std::vector<float>{1, 2, 3, 0.25f}));
    EXPECT_EQ(v[2], -3);

    // The 8 goes in at 2056 and the module writes 9 at 2060, so the vector has to travel both
    // ways.
    vec3_t info = {8, 0, 0};
    EXPECT_EQ(SV_GameScriptGetTag(5, "tag_head", 2, info), 1);
    EXPECT_EQ(seen.ints, (std::vector<int32_t>{5, 2}));
    EXPECT_EQ(seen.texts[0], "tag_head");
    EXPECT_EQ(seen.floats[0], 8);
    EXPECT_EQ(info[1], 9);

    SV_GameScriptLerpFloat(GAME_SKARN_LERP2END, 3, 4, 1.5f);
    EXPECT_EQ(seen.command, GAME_SKARN_LERP2END);
    EXPECT_EQ(seen.ints, (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(seen.floats[0], 1.5f);

    EXPECT_EQ(SV_GameScriptEntityName(GAME_SKARN_KILL, 6, "victim"), 1);
    EXPECT_EQ(seen.ints[0], 6);
    EXPECT_EQ(seen.texts[0], "victim");

    SV_GameScriptText(GAME_SKARN_SOUNDINDEX, "sound/x.wav");
    EXPECT_EQ(seen.texts[0], "sound/x.wav");
    EXPECT_EQ(SV_GameScriptText(GAME_SKARN_GETSETIDFORSTRING, "SET_ORIGIN"), 33);
}

TEST_F(GameCalls, GetFloatClearsTheResultSoASilentModuleYieldsZero) {
    // Plants 7 in the result field and 3 in the variable; the expected 0 rules out either stale
    // value.
    SetFloat(2056, 7.0f);
    float value = 3.0f;
    EXPECT_EQ(SV_GameScriptGetFloat(4, 1, "health", &value), 1);
    EXPECT_EQ(seen.ints, (std::vector<int32_t>{4, 1}));
    EXPECT_EQ(seen.texts[0], "health");
    EXPECT_EQ(value, 0.0f);

    vec3_t vec = {1, 2, 3};
    SV_GameScriptGetVector(4, 3, "origin", vec);
    // Unlike the float result, the vector field is not cleared: the caller's 1, 2, 3 go in, and a
    // component the module leaves alone keeps its value.
    EXPECT_EQ(seen.floats, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(vec[2], 42);
}

// Regression: a script text longer than its field overran the module's
// block. Every text is cut to GAME_SHARED_TEXT_MAX bytes with its
// terminator, and nothing past the agreed block size is written.
TEST_F(GameCalls, LongTextsAreCutToTheirFieldAndStayInsideTheBlock) {
    std::string longText(5000, 'a');
    SV_GameScriptTexts(GAME_SKARN_PLAYSOUND, 1, 2, longText.c_str(), longText.c_str());
    EXPECT_EQ(seen.texts[0].size(), (size_t)GAME_SHARED_TEXT_MAX - 1);
    EXPECT_EQ(seen.texts[1].size(), (size_t)GAME_SHARED_TEXT_MAX - 1);
    ExpectGuardIntact();

    vec3_t info = {0, 0, 0};
    SV_GameScriptGetTag(1, longText.c_str(), 0, info);
    EXPECT_EQ(seen.texts[0].size(), (size_t)GAME_SHARED_TEXT_MAX - 1);
    EXPECT_EQ(Float(2056), 0.0f);  // the tag name stopped before the lookup and info fields
    ExpectGuardIntact();

    SV_GameScriptText(GAME_SKARN_SOUNDINDEX, longText.c_str());
    EXPECT_EQ(seen.texts[0].size(), (size_t)GAME_SHARED_TEXT_MAX - 1);
    ExpectGuardIntact();
}

TEST_F(GameCalls, GetStringResultEndsInsideItsField) {
    char *value = nullptr;
    EXPECT_EQ(SV_GameScriptGetString(1, 2, "name", &value), 1);
    // The result points into the shared block and is no copy, so a later callback can overwrite
    // it.
    ASSERT_EQ(value, block + 2056);
    EXPECT_EQ(strlen(value), (size_t)GAME_SHARED_TEXT_MAX - 1);
    ExpectGuardIntact();
}

// Regression: a scripting callback before the module registered its block
// wrote through a null pointer.
TEST_F(GameCalls, CallbacksWithoutASharedBlockAnswerZeroAndDoNotCallTheModule) {
    // gvm and the exports stay set, so the missing block alone must stop the calls. Lerp2Pos gives
    // no result to check; for it the untouched seen.command is the evidence.
    sv.gameSharedMemory = nullptr;
    float f = 1;
    vec3_t v = {0, 0, 0};
    char *s = nullptr;
    EXPECT_EQ(SV_GameScriptTexts(GAME_SKARN_PLAYSOUND, 1, 2, "a", "b"), 0);
    EXPECT_EQ(SV_GameScriptGetFloat(1, 2, "a", &f), 0);
    EXPECT_EQ(SV_GameScriptGetString(1, 2, "a", &s), 0);
    EXPECT_EQ(SV_GameScriptGetTag(1, "a", 0, v), 0);
    SV_GameScriptLerp2Pos(1, 2, v, nullptr, 1);
    EXPECT_EQ(seen.command, -1);
    EXPECT_EQ(s, nullptr);
}

}  // namespace
