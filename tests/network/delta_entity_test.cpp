// Entity-state deltas: bit costs and layout of the wire form, removal, and
// randomized round trips over every row of the table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/common.h"
#include "delta_fixture.h"
#include "network/msg.h"

namespace {

using namespace delta_fixture;

// The tests write entity deltas into a bit buffer with MSG_WriteDeltaEntity, rewind it, and then
// either pick the bits apart by hand or decode them with MSG_ReadDeltaEntity. The reader is handed
// the entity number as an argument, so the 10-bit number has to be taken off the stream before it
// is called. After a rewind the same bitPos that counted written bits counts read bits, which is
// why some tests encode a second time to learn the writer's total. Base supplies a baseline with a
// few non-zero fields, so that an unchanged field is not simply a zero one.
entityState_s Base(int number) {
    entityState_s s{};
    s.number = number;
    s.eType = 2;
    s.pos.trBase[0] = 100.0f;
    s.modelindex = -3;
    return s;
}

// Returns a 0-based index, one less than the row count sent on the wire. Callers index the table
// with the result directly, so a name that is absent would read before its start.
int RowOf(const char *name) {
    for (int i = 0; i < numEntityStateFields; i++)
        if (!strcmp(entityStateFields[i].name, name)) return i;
    return -1;
}

TEST(DeltaEntity, TableShape) {
    EXPECT_EQ(numEntityStateFields, 132);
    EXPECT_EQ(RowOf("eType"), 8);  // 1-based row 9
    EXPECT_EQ(entityStateFields[RowOf("modelindex")].offset, 224);
    EXPECT_EQ(entityStateFields[RowOf("modelindex")].bits, -16);
    // every word from 4 to 531 is a row, each once
    std::vector<int> seen(533, 0);
    for (int i = 0; i < numEntityStateFields; i++) seen[entityStateFields[i].offset]++;
    // Offsets 4 to 528 make 132 words, the same as the row count, so one hit on each leaves no row
    // over to point anywhere else.
    for (int off = 4; off < 532; off += 4) EXPECT_EQ(seen[off], 1) << off;
}

TEST(DeltaEntity, UnchangedCostsTwelveBitsWithForceAndNothingWithout) {
    entityState_s a = Base(77);
    Buf b;
    MSG_WriteDeltaEntity(&b.m, &a, &a, kfalse);
    EXPECT_EQ(b.m.bitPos, 0);
    // the three fields in their own widths: 10 + 1 + 1 raw bits, one whole
    // byte of them coded
    MSG_WriteDeltaEntity(&b.m, &a, &a, ktrue);
    b.Rewind();
    EXPECT_EQ(MSG_ReadBits(&b.m, 10), 77);
    EXPECT_EQ(MSG_ReadBits(&b.m, 1), 0);
    EXPECT_EQ(MSG_ReadBits(&b.m, 1), 0);
    int wrote = b.m.bitPos;
    // the writer's bit count equals the reader's
    Buf c;
    MSG_WriteDeltaEntity(&c.m, &a, &a, ktrue);
    EXPECT_EQ(c.m.bitPos, wrote);
}

// eType has index 8, so the count sent is 9 and the eight rows before it cost one clear bit each.
// In raw bits that is 10 + 1 + 1 + 8 + 8 + 1 + 1 + 8 = 38; rows after the last changed one cost
// nothing.
TEST(DeltaEntity, OnlyETypeChangedSendsNineRows) {
    entityState_s from = Base(5), to = Base(5);
    to.eType = 0x37;
    Buf b;
    MSG_WriteDeltaEntity(&b.m, &from, &to, kfalse);
    b.Rewind();
    EXPECT_EQ(MSG_ReadBits(&b.m, 10), 5);
    EXPECT_EQ(MSG_ReadBits(&b.m, 1), 0);  // not removed
    EXPECT_EQ(MSG_ReadBits(&b.m, 1), 1);  // changed
    EXPECT_EQ(MSG_ReadBits(&b.m, 8), 9);  // lc
    for (int i = 0; i < 8; i++) EXPECT_EQ(MSG_ReadBits(&b.m, 1), 0) << i;
    EXPECT_EQ(MSG_ReadBits(&b.m, 1), 1);  // changed
    EXPECT_EQ(MSG_ReadBits(&b.m, 1), 1);  // not zero
    EXPECT_EQ(MSG_ReadBits(&b.m, 8), 0x37);
    EXPECT_EQ(b.m.bitPos, [&] {
        Buf c;
        MSG_WriteDeltaEntity(&c.m, &from, &to, kfalse);
        return c.m.bitPos;
    }());
}

struct FloatCase {
    float value;
    bool integral;
};

// pos.trTime is row 1 and pos.trBase[1] (a float) row 2.
TEST(DeltaEntity, FloatForms) {
    // The short form sends value + 4096 in 13 bits, which holds 0 to 8191. So -4096 goes as 0 and
    // 4095 as 8191, while 4096 would need 8192 and falls to the full 32-bit form, as do fractions
    // and NaN.
    const FloatCase cases[] = {
        {3.0f, true},     {-4096.0f, true}, {4095.0f, true}, {4096.0f, false}, {3.5f, false},
        {-4097.0f, false}, {NAN, false},    {1e20f, false},  {-1.0f, true},
    };
    for (const auto &c : cases) {
        entityState_s from = Base(1), to = Base(1);
        to.pos.trBase[1] = c.value;
        Buf b;
        MSG_WriteDeltaEntity(&b.m, &from, &to, kfalse);
        b.Rewind();
        MSG_ReadBits(&b.m, 10);
        MSG_ReadBits(&b.m, 1);
        MSG_ReadBits(&b.m, 1);
        ASSERT_EQ(MSG_ReadBits(&b.m, 8), 2);
        EXPECT_EQ(MSG_ReadBits(&b.m, 1), 0);  // trTime unchanged
        EXPECT_EQ(MSG_ReadBits(&b.m, 1), 1);  // changed
        EXPECT_EQ(MSG_ReadBits(&b.m, 1), 1);  // not zero
        if (c.integral) {
            EXPECT_EQ(MSG_ReadBits(&b.m, 1), 0) << c.value;
            EXPECT_EQ(MSG_ReadBits(&b.m, 13), static_cast<int>(c.value) + 4096);
        } else {
            EXPECT_EQ(MSG_ReadBits(&b.m, 1), 1) << c.value;
            // The words are compared rather than the floats, because NaN is not equal to itself.
            EXPECT_EQ(MSG_ReadBits(&b.m, 32), FloatWord(c.value));
        }
    }
}

// 0.0f and -0.0f are equal as floats but differ in the sign bit, so the bits written show that the
// change test looks at the word. The sign does not survive the trip: the reader ends with an
// all-zero word.
TEST(DeltaEntity, NegativeZeroIsAChangeAndReadsAsZero) {
    entityState_s from = Base(1), to = Base(1);
    from.angles[0] = 0.0f;
    to.angles[0] = -0.0f;
    Buf b;
    MSG_WriteDeltaEntity(&b.m, &from, &to, kfalse);
    EXPECT_GT(b.m.bitPos, 0);
    b.Rewind();
    entityState_s got;
    EXPECT_EQ(MSG_ReadBits(&b.m, 10), 1);
    MSG_ReadDeltaEntity(&b.m, &from, &got, 1);
    EXPECT_EQ(FloatWord(got.angles[0]), 0);
}

// A null target means removal and sends the number of from; with both states null nothing is
// written, even when forced. The reader answers a removal with a zeroed state numbered 1023, the
// largest 10-bit value. got starts out filled so that leftovers would show in the memcmp.
TEST(DeltaEntity, RemovalAndNullCases) {
    entityState_s from = Base(321);
    Buf b;
    MSG_WriteDeltaEntity(&b.m, nullptr, nullptr, ktrue);
    EXPECT_EQ(b.m.bitPos, 0);
    MSG_WriteDeltaEntity(&b.m, &from, nullptr, kfalse);
    b.Rewind();
    int number = MSG_ReadBits(&b.m, 10);
    EXPECT_EQ(number, 321);
    entityState_s got = Base(9);
    MSG_ReadDeltaEntity(&b.m, &from, &got, number);
    entityState_s removed{};
    removed.number = 1023;
    EXPECT_EQ(memcmp(&got, &removed, sizeof(got)), 0);
}

// The client-side trace; this server never creates cl_shownet.
TEST(DeltaEntity, ReaderTracesWhileClShownetAsks) {
    Cvar_Init();
    entityState_s from = Base(321), to = Base(321);
    to.eType = 4;
    Buf b;
    MSG_WriteDeltaEntity(&b.m, &from, &to, kfalse);
    MSG_WriteDeltaEntity(&b.m, &from, nullptr, kfalse);
    b.Rewind();
    Cvar_Get("cl_shownet", "2", 0);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    entityState_s got;
    MSG_ReadDeltaEntity(&b.m, &from, &got, MSG_ReadBits(&b.m, 10));
    MSG_ReadDeltaEntity(&b.m, &from, &got, MSG_ReadBits(&b.m, 10));
    std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    // The cvar outlives the test, so it is set back to keep later reads in this process from
    // tracing.
    Cvar_Set("cl_shownet", "0");
    EXPECT_NE(out.find("#321 eType:4  ("), std::string::npos) << out;
    EXPECT_NE(out.find("#321 remove\n"), std::string::npos) << out;
}

TEST(DeltaEntity, RandomRoundTrips) {
    std::mt19937 rng(1234);
    Buf b;
    std::vector<entityState_s> froms, tos;
    std::vector<int> forced;
    for (int i = 0; i < 40; i++) {
        entityState_s from{}, to{};
        // Numbers stay within 0 to 1022, leaving 1023 to the removed state.
        from.number = to.number = static_cast<int>(rng() % 1023);
        for (int r = 0; r < numEntityStateFields; r++)
            SetWord(&from, entityStateFields[r].offset, RandomValue(rng, entityStateFields[r].bits));
        to = from;
        Scramble(rng, &to, entityStateFields, numEntityStateFields);
        if (i % 10 == 0) to = from;  // unchanged, forced
        froms.push_back(from);
        tos.push_back(to);
        MSG_WriteDeltaEntity(&b.m, &from, &to, ktrue);
        ASSERT_FALSE(b.m.overflowed);
    }
    b.Rewind();
    for (size_t i = 0; i < tos.size(); i++) {
        int number = MSG_ReadBits(&b.m, 10);
        ASSERT_EQ(number, tos[i].number);
        entityState_s got;
        // Decoding is relative, so each delta needs the very baseline it was written against, in
        // the same order. The number check above stops the test as soon as the stream is out of
        // step.
        MSG_ReadDeltaEntity(&b.m, &froms[i], &got, number);
        for (int r = 0; r < numEntityStateFields; r++) {
            const deltaField_s &f = entityStateFields[r];
            // Exact word equality works for floats too: RandomValue makes NaN, which is sent bit
            // for bit, but not negative zero, which would come back changed.
            ASSERT_EQ(Word(&got, f.offset), Word(&tos[i], f.offset)) << i << " " << f.name;
        }
        ASSERT_EQ(got.number, tos[i].number);
    }
    EXPECT_LE(b.m.readPos, b.m.usedBytes);
}

}  // namespace
