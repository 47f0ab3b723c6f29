// Player-state deltas: table choice (normal, pilot, vehicle), float forms,
// the arrays, and randomized round trips over every table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "delta_fixture.h"
#include "network/msg.h"

namespace {

using namespace delta_fixture;

// The tests write player-state deltas with MSG_WriteDeltaPlayerstate and check them bit by bit or
// through MSG_ReadDeltaPlayerstate. The isVehicle argument selects the vehicle table and has to be
// the same on both sides; otherwise a leading bit tells the normal table from the pilot one.
// Changed rows follow, and after them the four arrays stats, persistant, ammo and powerups. The
// null baseline used in the small tests lets a mostly zero state travel as just its few set
// fields.
TEST(DeltaPlayer, TableShapes) {
    EXPECT_EQ(numPlayerStateFields, 137);
    EXPECT_EQ(numPilotPlayerStateFields, 140);
    EXPECT_EQ(numVehPlayerStateFields, 69);
    std::set<std::string> normal, pilot;
    for (int i = 0; i < numPlayerStateFields; i++) normal.insert(playerStateFields[i].name);
    for (int i = 0; i < numPilotPlayerStateFields; i++) pilot.insert(pilotPlayerStateFields[i].name);
    for (const auto &n : normal) EXPECT_TRUE(pilot.count(n)) << n;
    // With all normal names already found in the pilot set, a size difference of 3 means exactly
    // three names are extra there.
    EXPECT_EQ(pilot.size(), normal.size() + 3);
}

// Two deltas share the buffer. The first has a vehicle number but no EF_PILOTING and goes out with
// table bit 0; the second has both and goes out with 1.
TEST(DeltaPlayer, VehicleNumberWithoutPilotFlagUsesTheNormalTable) {
    playerState_s to{};
    to.m_iVehicleNum = 5;
    Buf b;
    MSG_WriteDeltaPlayerstate(&b.m, nullptr, &to, kfalse);
    to.eFlags = EF_PILOTING;
    MSG_WriteDeltaPlayerstate(&b.m, nullptr, &to, kfalse);
    b.Rewind();
    EXPECT_EQ(MSG_ReadBits(&b.m, 1), 0);
    playerState_s got;
    b.Rewind();
    MSG_ReadDeltaPlayerstate(&b.m, nullptr, &got, kfalse);
    EXPECT_EQ(got.m_iVehicleNum, 5);
    const int second = b.m.bitPos;
    EXPECT_EQ(MSG_ReadBits(&b.m, 1), 1);  // pilot table
    // The peek used up the table bit, which the reader must see itself, so the position is put
    // back.
    b.m.bitPos = second;
    MSG_ReadDeltaPlayerstate(&b.m, nullptr, &got, kfalse);
    EXPECT_EQ(got.eFlags, EF_PILOTING);
    EXPECT_EQ(got.m_iVehicleNum, 5);
}

// origin[1] is row 2 of the normal table: change bit, then the float form
// with no zero bit.
TEST(DeltaPlayer, FloatThreeIsFifteenBitsAndThreeAndAHalfTheWideForm) {
    // 3.0 costs a change bit, a form bit and 13 bits holding 3 + 4096 = 4099, 15 in all; 3.5 costs
    // 1 + 1 + 32 = 34. Entity rows have one more bit here, to mark zero.
    for (float v : {3.0f, 3.5f}) {
        playerState_s to{};
        to.origin[1] = v;
        Buf b;
        MSG_WriteDeltaPlayerstate(&b.m, nullptr, &to, kfalse);
        b.Rewind();
        EXPECT_EQ(MSG_ReadBits(&b.m, 1), 0);  // normal table
        EXPECT_EQ(MSG_ReadBits(&b.m, 8), 2);  // lc
        EXPECT_EQ(MSG_ReadBits(&b.m, 1), 0);  // commandTime unchanged
        EXPECT_EQ(MSG_ReadBits(&b.m, 1), 1);  // changed
        if (v == 3.0f) {
            EXPECT_EQ(MSG_ReadBits(&b.m, 1), 0);
            EXPECT_EQ(MSG_ReadBits(&b.m, 13), 4099);
        } else {
            EXPECT_EQ(MSG_ReadBits(&b.m, 1), 1);
            EXPECT_EQ(MSG_ReadBits(&b.m, 32), FloatWord(3.5f));
        }
        // One clear bit covers all four arrays when none of them changed.
        EXPECT_EQ(MSG_ReadBits(&b.m, 1), 0);  // no array changed
    }
}

TEST(DeltaPlayer, WideStatKeepsNineteenBitsOthersSixteen) {
    playerState_s to{};
    // 300000 is below 2^19 = 524288 and fits whole in stats[4]. In a 16-bit slot it loses its
    // upper bits and arrives as 300000 - 4 * 65536 = 37856. The powerups value -2 comes back
    // intact, sign included.
    to.stats[4] = 300000;
    to.stats[3] = 300000;
    to.persistant[0] = 0x12345;
    to.ammo[15] = 7;
    to.powerups[2] = -2;
    Buf b;
    MSG_WriteDeltaPlayerstate(&b.m, nullptr, &to, kfalse);
    b.Rewind();
    playerState_s got;
    MSG_ReadDeltaPlayerstate(&b.m, nullptr, &got, kfalse);
    EXPECT_EQ(got.stats[4], 300000);
    EXPECT_EQ(got.stats[3], 300000 & 0xFFFF);
    EXPECT_EQ(got.persistant[0], 0x2345);
    EXPECT_EQ(got.ammo[15], 7);
    EXPECT_EQ(got.powerups[2], -2);
}

// isVehicle is passed to both calls, whereas pilot only decides which fields of the new state are
// set.
struct TableCase {
    const char *label;
    kboolean isVehicle;
    bool pilot;
    const deltaField_s *table;
    const int *num;
};

TEST(DeltaPlayer, RandomRoundTrips) {
    const TableCase cases[] = {
        {"normal", kfalse, false, playerStateFields, &numPlayerStateFields},
        {"pilot", kfalse, true, pilotPlayerStateFields, &numPilotPlayerStateFields},
        {"vehicle", ktrue, false, vehPlayerStateFields, &numVehPlayerStateFields},
    };
    std::mt19937 rng(4321);
    for (const auto &c : cases) {
        for (int round = 0; round < 30; round++) {
            playerState_s from{};
            // Each word gets noise first, then the table's rows are overwritten with values that
            // fit their widths. The noise left outside the rows shows whether the reader really
            // copies those words from the baseline.
            for (size_t w = 0; w < sizeof(from) / 4; w++) SetWord(&from, static_cast<int>(w * 4), static_cast<int32_t>(rng()));
            for (int r = 0; r < *c.num; r++) SetWord(&from, c.table[r].offset, RandomValue(rng, c.table[r].bits));
            playerState_s to = from;
            Scramble(rng, &to, c.table, *c.num);
            if (c.pilot) {
                // The vehicle number is kept from being zero (1 to 1000) and the flag is set after
                // Scramble, which could otherwise undo the choice of table.
                to.m_iVehicleNum = 1 + rng() % 1000;
                to.eFlags |= EF_PILOTING;
            } else if (!c.isVehicle) {
                to.eFlags &= ~EF_PILOTING;
            }
            for (int i = 0; i < 16; i++) {
                // New values are masked to what the wire carries, 19 bits for stats[4] and 16 for
                // the others. Elements left alone may hold wider noise, since they are not sent
                // and come from the baseline.
                if (rng() % 4 == 0) to.stats[i] = rng() & (i == 4 ? 0x7FFFF : 0xFFFF);
                if (rng() % 4 == 0) to.persistant[i] = rng() & 0xFFFF;
                if (rng() % 4 == 0) to.ammo[i] = rng() & 0xFFFF;
                if (rng() % 4 == 0) to.powerups[i] = static_cast<int32_t>(rng());
            }
            Buf b;
            MSG_WriteDeltaPlayerstate(&b.m, &from, &to, c.isVehicle);
            ASSERT_FALSE(b.m.overflowed);
            b.Rewind();
            playerState_s got;
            MSG_ReadDeltaPlayerstate(&b.m, &from, &got, c.isVehicle);
            // words outside the table travel not at all and keep from's value
            playerState_s expect = from;
            for (int r = 0; r < *c.num; r++) SetWord(&expect, c.table[r].offset, Word(&to, c.table[r].offset));
            memcpy(expect.stats, to.stats, sizeof(to.stats));
            memcpy(expect.persistant, to.persistant, sizeof(to.persistant));
            memcpy(expect.ammo, to.ammo, sizeof(to.ammo));
            memcpy(expect.powerups, to.powerups, sizeof(to.powerups));
            for (size_t w = 0; w < sizeof(got) / 4; w++) {
                ASSERT_EQ(Word(&got, static_cast<int>(w * 4)), Word(&expect, static_cast<int>(w * 4)))
                    << c.label << " round " << round << " offset " << w * 4;
            }
            EXPECT_LE(b.m.readPos, b.m.usedBytes);
        }
    }
}

}  // namespace
