// Keyed user-command deltas: round trips with and without a key, the time
// forms, the move clamp, and what a wrong key does.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "delta_fixture.h"
#include "network/msg.h"

namespace {

using delta_fixture::Buf;

// Starts from a copy of prev, so each field that is not drawn stays equal and the delta mixes
// changed with unchanged fields. The time goes forward by 0 to 255, back by 1 to 100, to a random
// 32-bit value, or stays as it was.
usercmd_s RandomCmd(std::mt19937 &rng, const usercmd_s &prev) {
    usercmd_s c = prev;
    switch (rng() % 4) {
    case 0: c.cmdTime = prev.cmdTime + static_cast<int>(rng() % 256); break;
    case 1: c.cmdTime = prev.cmdTime - 1 - static_cast<int>(rng() % 100); break;  // a step back
    case 2: c.cmdTime = static_cast<int32_t>(rng()); break;
    default: break;
    }
    // One draw in three skips the whole body, so at most the time differs and the body counts as
    // unchanged.
    if (rng() % 3) {
        for (int &a : c.angles)
            if (rng() & 1) a = static_cast<int>(rng() & 0xFFFF);
        if (rng() & 1) c.buttons = static_cast<int>(rng() & 0xFFFF);
        if (rng() & 1) c.weapon = static_cast<uint8_t>(rng());
        if (rng() & 1) c.powerSelect = static_cast<uint8_t>(rng());
        if (rng() & 1) c.itemSelect = static_cast<uint8_t>(rng());
        if (rng() & 1) c.genericCommand = static_cast<uint8_t>(rng());
        // The remainder is 0..254, so a move lies in -127..127. -128 is left out because it reads
        // back as -127 and would break the exact comparison.
        if (rng() & 1) c.moveForward = static_cast<int8_t>(-127 + static_cast<int>(rng() % 255));
        if (rng() & 1) c.moveRight = static_cast<int8_t>(-127 + static_cast<int>(rng() % 255));
        if (rng() & 1) c.moveUp = static_cast<int8_t>(-127 + static_cast<int>(rng() % 255));
    }
    return c;
}

// The checks do not stop at the first difference, so one bad command reports all its wrong fields;
// i tells which command it was.
void ExpectSame(const usercmd_s &a, const usercmd_s &b, int i) {
    EXPECT_EQ(a.cmdTime, b.cmdTime) << i;
    for (int k = 0; k < 3; k++) EXPECT_EQ(a.angles[k], b.angles[k]) << i;
    EXPECT_EQ(a.buttons, b.buttons) << i;
    EXPECT_EQ(a.weapon, b.weapon) << i;
    EXPECT_EQ(a.powerSelect, b.powerSelect) << i;
    EXPECT_EQ(a.itemSelect, b.itemSelect) << i;
    EXPECT_EQ(a.genericCommand, b.genericCommand) << i;
    EXPECT_EQ(a.moveForward, b.moveForward) << i;
    EXPECT_EQ(a.moveRight, b.moveRight) << i;
    EXPECT_EQ(a.moveUp, b.moveUp) << i;
}

TEST(DeltaUsercmd, RandomRoundTripsWithAndWithoutKey) {
    // Key 0 is the case without a key, and -1 has all bits set.
    for (int key : {0, 0x5EED1234, -1}) {
        // Each key gets its own command sequence. The sum is unsigned, so key -1 wraps round to
        // seed 2.
        std::mt19937 rng(static_cast<unsigned>(key) + 3);
        std::vector<usercmd_s> cmds;
        usercmd_s prev{};
        // The inner assignment makes the new command the base of the next draw, so the 200
        // commands form a chain.
        for (int i = 0; i < 200; i++) cmds.push_back(prev = RandomCmd(rng, prev));
        Buf b;
        usercmd_s from{};
        for (const auto &c : cmds) {
            MSG_WriteDeltaUsercmdKey(&b.m, key, &from, &c);
            from = c;
        }
        ASSERT_FALSE(b.m.overflowed);
        b.Rewind();
        // The reader has to start from the same zeroed command as the writer, as unchanged fields
        // are taken from it.
        from = usercmd_s{};
        for (size_t i = 0; i < cmds.size(); i++) {
            usercmd_s got{};
            MSG_ReadDeltaUsercmdKey(&b.m, key, &from, &got);
            ExpectSame(got, cmds[i], static_cast<int>(i));
            // The next base is the decoded command and not cmds[i], as a receiver has nothing
            // else; an error in one command would therefore carry on into later ones.
            from = got;
        }
        EXPECT_LE(b.m.readPos, b.m.usedBytes);
    }
}

// Commands read up to the very end of a buffer that holds nothing more give
// the values and bit positions the same bytes give with room behind them.
TEST(DeltaUsercmd, ReadsAtTheBufferEndMatchReadsWithRoom) {
    std::mt19937 rng(41);
    Buf room;
    usercmd_s prev{}, from{};
    for (int i = 0; i < 60; i++) {
        const usercmd_s c = prev = RandomCmd(rng, prev);
        MSG_WriteDeltaUsercmdKey(&room.m, 0x1234, &from, &c);
        from = c;
    }
    // Copies just the used bytes, so the last coded byte is also the last byte of the block.
    std::vector<byte> exact(room.data.begin(), room.data.begin() + room.m.usedBytes);
    msg_s tight;
    MSG_Init(&tight, exact.data(), static_cast<int>(exact.size()));
    tight.usedBytes = room.m.usedBytes;
    MSG_BeginReading(&tight);
    room.Rewind();
    usercmd_s fromRoom{}, fromTight{};
    for (int i = 0; i < 60; i++) {
        usercmd_s a{}, b{};
        MSG_ReadDeltaUsercmdKey(&room.m, 0x1234, &fromRoom, &a);
        MSG_ReadDeltaUsercmdKey(&tight, 0x1234, &fromTight, &b);
        ExpectSame(b, a, i);
        // The positions must agree after each command. Once they differ, later reads start at
        // different bits and comparing them says nothing, so the test stops here.
        ASSERT_EQ(tight.bitPos, room.m.bitPos) << i;
        ASSERT_EQ(tight.readPos, room.m.readPos) << i;
        fromRoom = a;
        fromTight = b;
    }
}

// shortForm is the expected first bit of the delta: 1 means that the step forward follows in 8
// bits.
struct TimeCase {
    int from, to;
    bool shortForm;
};

// Regression: a step back below 256 took the 8-bit form and was read as a
// step forward; only steps 0..255 forward use it.
TEST(DeltaUsercmd, TimeForms) {
    // 1255 is a step of 255, the largest that fits; 1256 is one too many. The step to 999 is -1,
    // whose low 8 bits are 255, so the short form would read it as 1255.
    const TimeCase cases[] = {
        {1000, 1000, true},   {1000, 1255, true},  {1000, 1256, false},
        {1000, 999, false},   {0, INT_MIN, false}, {INT_MAX - 10, INT_MAX, true},
    };
    for (const auto &c : cases) {
        usercmd_s from{}, to{};
        from.cmdTime = c.from;
        to.cmdTime = c.to;
        Buf b;
        MSG_WriteDeltaUsercmdKey(&b.m, 77, &from, &to);
        b.Rewind();
        EXPECT_EQ(MSG_ReadBits(&b.m, 1), c.shortForm ? 1 : 0) << c.from << "->" << c.to;
        // Looking at the form bit consumed it, so the message is rewound before the full read.
        b.Rewind();
        usercmd_s got{};
        MSG_ReadDeltaUsercmdKey(&b.m, 77, &from, &got);
        EXPECT_EQ(got.cmdTime, c.to);
    }
}

TEST(DeltaUsercmd, MoveOfMinus128ReadsAsMinus127) {
    usercmd_s from{}, to{};
    to.cmdTime = 10;
    // Both moves differ from the zero in from, so they are really sent. moveRight stays equal and
    // must come back as 0.
    to.moveForward = -128;
    to.moveUp = -128;
    Buf b;
    MSG_WriteDeltaUsercmdKey(&b.m, 0x1234, &from, &to);
    b.Rewind();
    usercmd_s got{};
    MSG_ReadDeltaUsercmdKey(&b.m, 0x1234, &from, &got);
    EXPECT_EQ(got.moveForward, -127);
    EXPECT_EQ(got.moveUp, -127);
    EXPECT_EQ(got.moveRight, 0);
}

TEST(DeltaUsercmd, UnchangedBodyIsOneBitAndCopiesFrom) {
    usercmd_s from{};
    from.cmdTime = 50;
    from.angles[1] = 999;
    from.weapon = 3;
    usercmd_s to = from;
    to.cmdTime = 60;
    Buf b;
    MSG_WriteDeltaUsercmdKey(&b.m, 1, &from, &to);
    b.Rewind();
    EXPECT_EQ(MSG_ReadBits(&b.m, 1), 1);
    // The time is sent as the difference, 60 - 50 = 10. The single 0 bit after it stands for the
    // whole unchanged body.
    EXPECT_EQ(MSG_ReadBits(&b.m, 8), 10);
    EXPECT_EQ(MSG_ReadBits(&b.m, 1), 0);
    // Writes the same delta to a second buffer and takes its length. Equal positions show that the
    // three reads above, 1 + 8 + 1 bits wide, used up the whole delta.
    EXPECT_EQ(b.m.bitPos, [&] {
        Buf c;
        MSG_WriteDeltaUsercmdKey(&c.m, 1, &from, &to);
        return c.m.bitPos;
    }());
}

// The key scrambles each changed value with key ^ cmdTime: read with another
// key, the changed fields come out wrong, the unchanged ones stay.
TEST(DeltaUsercmd, WrongKeyScramblesChangedFields) {
    usercmd_s from{}, to{};
    to.cmdTime = 100;
    to.angles[0] = 0x1111;
    to.weapon = 5;
    Buf b;
    MSG_WriteDeltaUsercmdKey(&b.m, 0x0F0F0F0F, &from, &to);
    b.Rewind();
    usercmd_s got{};
    MSG_ReadDeltaUsercmdKey(&b.m, 0x00FF00FF, &from, &got);
    // The time comes through even with the wrong key; the reader needs it before it can form key ^
    // cmdTime.
    EXPECT_EQ(got.cmdTime, 100);
    // Both sides mix in the same cmdTime, so it cancels out and the two keys' difference,
    // 0x0FF00FF0, remains. Its low 16 bits turn 0x1111 into 0x1EE1, and its low 8 bits turn weapon
    // 5 into 0xF5.
    EXPECT_EQ(got.angles[0], 0x1111 ^ ((0x0F0F0F0F ^ 0x00FF00FF) & 0xFFFF));
    EXPECT_EQ(got.weapon, 5 ^ ((0x0F0F0F0F ^ 0x00FF00FF) & 0xFF));
    EXPECT_EQ(got.angles[1], 0);
}

}  // namespace
