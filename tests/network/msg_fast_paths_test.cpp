// The writers' fast paths give the bytes of the plain writes: entity and
// player-state deltas coded apart from the message and appended (at every
// starting bit and near the end of a message), and raw-mode data written in
// one piece.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "delta_fixture.h"
#include "network/msg.h"
#include "network/msg_coded.h"
#include "tests/support/delta_reference.h"

namespace {

using namespace delta_fixture;

struct Written {
    std::vector<byte> bytes;  // the used bytes
    int bitPos = 0;
    bool overflowed = false;
    bool operator==(const Written &o) const {
        return bytes == o.bytes && bitPos == o.bitPos && overflowed == o.overflowed;
    }
};

// A few prefix bits (so the delta starts at bit `lead`), then the delta, in
// a message of maxsize bytes.
Written Write(const entityState_s *from, const entityState_s *to, kboolean force, int lead = 0,
              int maxsize = 16384) {
    std::vector<byte> data(maxsize, 0xA5);  // stale bytes, as a reused buffer holds
    msg_s m;
    MSG_Init(&m, data.data(), maxsize);
    for (int i = 0; i < lead; i++) MSG_WriteBits(&m, i & 1, 1);
    MSG_WriteDeltaEntity(&m, from, to, force);
    Written w;
    w.bytes.assign(data.begin(), data.begin() + m.usedBytes);
    w.bitPos = m.bitPos;
    w.overflowed = m.overflowed != 0;
    return w;
}

entityState_s RandomEntity(std::mt19937 &rng, int number) {
    entityState_s s{};
    Scramble(rng, &s, entityStateFields, numEntityStateFields);
    s.number = number;
    return s;
}

// The bits of a delta do not depend on where it starts, and a message too
// short for the appended bits gets the writes one by one: same bytes as long
// as it fits, overflow where the writes overflow.
TEST(MsgFastPaths, SameBytesAtEveryStartBitAndNearTheEnd) {
    std::mt19937 rng(23);
    for (int round = 0; round < 60; round++) {
        entityState_s from = RandomEntity(rng, round);
        entityState_s to = from;
        Scramble(rng, &to, entityStateFields, numEntityStateFields);
        const Written roomy0 = Write(&from, &to, kfalse);
        for (int lead = 0; lead < 8; lead++) {
            const Written roomy = Write(&from, &to, kfalse, lead);
            ASSERT_FALSE(roomy.overflowed);
            EXPECT_EQ(roomy.bitPos - lead, roomy0.bitPos) << round << " " << lead;
            // decodes back at this start
            std::vector<byte> copy = roomy.bytes;
            copy.resize(roomy.bytes.size() + 8);
            msg_s r;
            MSG_Init(&r, copy.data(), static_cast<int>(copy.size()));
            r.usedBytes = static_cast<int>(roomy.bytes.size());
            MSG_BeginReading(&r);
            for (int i = 0; i < lead; i++) MSG_ReadBits(&r, 1);
            ASSERT_EQ(MSG_ReadBits(&r, GENTITYNUM_BITS), round);
            entityState_s back{};
            MSG_ReadDeltaEntity(&r, &from, &back, round);
            EXPECT_EQ(memcmp(&back, &to, sizeof(to)), 0) << round << " " << lead;

            // shrink the message down to where the delta no longer fits
            bool overflowSeen = false;
            for (int size = static_cast<int>(roomy.bytes.size()) + 6; size > 4 && !overflowSeen; size--) {
                const Written tight = Write(&from, &to, kfalse, lead, size);
                if (tight.overflowed) {
                    overflowSeen = true;
                    continue;
                }
                EXPECT_EQ(tight, roomy) << round << " " << lead << " size " << size;
            }
            EXPECT_TRUE(overflowSeen);
        }
    }
}

// A write is dropped when fewer than 4 bytes are free before it or its bits
// would reach maxsize. A delta whose last changed row becomes zero ends with
// the 1-bit "zero" flag right after the 1-bit "changed" flag, so the writes
// fit exactly when maxsize >= ((end - 1) >> 3) + 5, end being the bit
// position after the delta.
TEST(MsgFastPaths, NearTheEndOverflowsWhereTheWritesWould) {
    std::mt19937 rng(43);
    for (int round = 0; round < 80; round++) {
        entityState_s from = RandomEntity(rng, round);
        entityState_s to = from;
        Scramble(rng, &to, entityStateFields, numEntityStateFields);
        const int last = 20 + static_cast<int>(rng() % (numEntityStateFields - 20));
        for (int i = last + 1; i < numEntityStateFields; i++)
            SetWord(&to, entityStateFields[i].offset, Word(&from, entityStateFields[i].offset));
        SetWord(&from, entityStateFields[last].offset, 1);
        SetWord(&to, entityStateFields[last].offset, 0);
        for (int lead = 0; lead < 8; lead++) {
            const Written roomy = Write(&from, &to, kfalse, lead);
            const int fits = ((roomy.bitPos - 1) >> 3) + 5;
            EXPECT_FALSE(Write(&from, &to, kfalse, lead, fits).overflowed) << round << " " << lead;
            EXPECT_EQ(Write(&from, &to, kfalse, lead, fits), roomy) << round << " " << lead;
            EXPECT_TRUE(Write(&from, &to, kfalse, lead, fits - 1).overflowed) << round << " " << lead;
        }
    }
}

// A coded string appended to a message gives the bits of its writes at every
// start bit and length (whole words and the bytes after them), and leaves the
// bytes past its last bit as they were.
TEST(MsgFastPaths, CodedStringsAppendAsTheirBitWrites) {
    std::mt19937 rng(7);
    for (int nbits = 1; nbits <= 140; nbits++) {
        for (int lead = 0; lead < 8; lead++) {
            std::vector<int> bits(nbits);
            for (int &b : bits) b = static_cast<int>(rng() & 1);
            msgCoded_s coded;
            MSG_CodedReset(&coded);
            for (int b : bits) MSG_CodedPut(&coded, static_cast<uint32_t>(b), 1);
            ASSERT_EQ(MSG_CodedFinish(&coded), nbits);
            std::vector<byte> ba(64, 0xA5), bb(64, 0xA5);
            msg_s a, b;
            MSG_Init(&a, ba.data(), 64);
            MSG_Init(&b, bb.data(), 64);
            for (int i = 0; i < lead; i++) {
                MSG_WriteBits(&a, i & 1, 1);
                MSG_WriteBits(&b, i & 1, 1);
            }
            for (int bit : bits) MSG_WriteBits(&a, bit, 1);
            ASSERT_TRUE(MSG_WriteCoded(&b, coded.data, nbits));
            ASSERT_EQ(ba, bb) << nbits << " " << lead;
            ASSERT_EQ(a.bitPos, b.bitPos);
            ASSERT_EQ(a.usedBytes, b.usedBytes);
        }
    }
}

// Bits taken from inside a longer stream (any bits around them) append as
// their bit writes, at every source offset and start bit, short strings and
// ones of a datagram's length; strings that lie end to end append as one.
// The source holds just the 32-bit words with bits of the string, so a read
// past them is caught.
TEST(MsgFastPaths, CodedBitsFromInsideAStreamAppendAsTheirBitWrites) {
    std::mt19937 rng(11);
    for (int round = 0; round < 3000; round++) {
        const int firstBit = static_cast<int>(rng() % 200);
        const int nbits = 1 + static_cast<int>(rng() % (round % 3 ? 160 : 8000));
        const int lead = static_cast<int>(rng() % 8);
        std::vector<byte> source(4 * ((firstBit + nbits + 31) / 32));
        for (auto &x : source) x = static_cast<byte>(rng());
        const int size = nbits / 8 + 16;
        std::vector<byte> ba(size, 0x5A), bb(size, 0x5A);
        msg_s a, b;
        MSG_Init(&a, ba.data(), size);
        MSG_Init(&b, bb.data(), size);
        for (int i = 0; i < lead; i++) {
            MSG_WriteBits(&a, (i + 1) & 1, 1);
            MSG_WriteBits(&b, (i + 1) & 1, 1);
        }
        for (int i = 0; i < nbits; i++) {
            const int bit = firstBit + i;
            MSG_WriteBits(&a, (source[bit >> 3] >> (bit & 7)) & 1, 1);
        }
        // as one call, or as two strings end to end
        const int split = round % 2 ? static_cast<int>(rng() % nbits) : 0;
        if (split) {
            ASSERT_TRUE(MSG_WriteCodedBits(&b, source.data(), firstBit, split));
        }
        ASSERT_TRUE(MSG_WriteCodedBits(&b, source.data(), firstBit + split, nbits - split));
        ASSERT_EQ(ba, bb) << round;
        ASSERT_EQ(a.bitPos, b.bitPos);
        ASSERT_EQ(a.usedBytes, b.usedBytes);
    }
}

// A few prefix bits, then what `write` writes, in a message of maxsize bytes.
Written WriteWith(const std::function<void(msg_s *)> &write, int lead, int maxsize) {
    std::vector<byte> data(maxsize, 0xA5);
    msg_s m;
    MSG_Init(&m, data.data(), maxsize);
    for (int i = 0; i < lead; i++) MSG_WriteBits(&m, (i + 1) & 1, 1);
    write(&m);
    Written w;
    w.bytes.assign(data.begin(), data.begin() + m.usedBytes);
    w.bitPos = m.bitPos;
    w.overflowed = m.overflowed != 0;
    return w;
}

// The writer against its plain reference: roomy at one start bit, and, when
// `tight`, at every start bit and every message size down to where both
// overflow.
void ExpectSameAsPlain(const std::function<void(msg_s *)> &fast, const std::function<void(msg_s *)> &plain,
                       int lead, bool tight, const char *what, int c) {
    const Written roomy = WriteWith(plain, lead, 16384);
    ASSERT_EQ(WriteWith(fast, lead, 16384), roomy) << what << " case " << c;
    if (!tight) return;
    for (int l = 0; l < 8; l++) {
        const int top = static_cast<int>(WriteWith(plain, l, 16384).bytes.size()) + 6;
        for (int size = top; size > 4; size--) {
            const Written want = WriteWith(plain, l, size);
            ASSERT_EQ(WriteWith(fast, l, size), want) << what << " case " << c << " lead " << l << " size " << size;
            if (want.overflowed) break;
        }
    }
}

// Entity deltas equal the row-by-row writes for every row changed alone
// (to a value and to zero, so every word of every compared block is met),
// the entity number alone, every row at once, and random changes; coded
// apart they append the same bits.
TEST(MsgFastPaths, EntityDeltasMatchThePlainRowByRowWrites) {
    std::mt19937 rng(97);
    struct Case {
        entityState_s from, to;
        bool force, tight;
    };
    std::vector<Case> cases;
    const entityState_s base = RandomEntity(rng, 77);
    cases.push_back({base, base, false, false});
    cases.push_back({base, base, true, true});
    Case number{base, base, true, false};
    number.to.number = 78;  // not a row: no change to send
    cases.push_back(number);
    for (int i = 0; i < numEntityStateFields; i++) {
        for (int zero = 0; zero < 2; zero++) {
            Case c{base, base, false, false};
            const int off = entityStateFields[i].offset;
            SetWord(&c.from, off, zero ? 1 : 0);
            SetWord(&c.to, off, zero ? 0 : RandomValue(rng, entityStateFields[i].bits) | 1);
            cases.push_back(c);
        }
    }
    Case all{base, base, false, true};
    for (int i = 0; i < numEntityStateFields; i++)
        SetWord(&all.to, entityStateFields[i].offset, ~Word(&all.from, entityStateFields[i].offset));
    cases.push_back(all);
    for (int r = 0; r < 30; r++) {
        Case c{RandomEntity(rng, r), {}, r % 4 == 0, r % 3 == 0};
        c.to = c.from;
        Scramble(rng, &c.to, entityStateFields, numEntityStateFields);
        cases.push_back(c);
    }
    for (size_t k = 0; k < cases.size(); k++) {
        const Case &c = cases[k];
        const int lead = static_cast<int>(k % 8);
        const kboolean force = c.force ? ktrue : kfalse;
        const auto plain = [&c](msg_s *m) { delta_reference::EntityDelta(m, &c.from, &c.to, c.force); };
        ExpectSameAsPlain([&c, force](msg_s *m) { MSG_WriteDeltaEntity(m, &c.from, &c.to, force); }, plain, lead,
                          c.tight, "entity", static_cast<int>(k));
        msgCoded_s coded;
        const int nbits = MSG_CodeDeltaEntity(&coded, &c.from, &c.to, force);
        ASSERT_GE(nbits, 0);
        ASSERT_EQ(WriteWith([&](msg_s *m) { ASSERT_TRUE(MSG_WriteCoded(m, coded.data, nbits)); }, lead, 16384),
                  WriteWith(plain, lead, 16384))
            << "coded entity case " << k;
    }
}

// Player-state deltas of each table (normal, pilot, vehicle) equal the
// row-by-row writes for every word of the record changed alone (rows, array
// elements, the wide stat and words no row sends) and for random changes,
// at every size near the end of the message.
TEST(MsgFastPaths, PlayerDeltasMatchThePlainRowByRowWrites) {
    std::mt19937 rng(101);
    for (int kind = 0; kind < 3; kind++) {
        const bool vehicle = kind == 2;
        playerState_s base{};
        Scramble(rng, &base, playerStateFields, numPlayerStateFields);
        for (int w = 0; w < static_cast<int>(sizeof(playerState_s)) / 4; w++) SetWord(&base, 4 * w, Word(&base, 4 * w) ^ static_cast<int32_t>(rng() & 0xFF));
        base.m_iVehicleNum = kind == 1 ? 3 : 0;
        base.eFlags = kind == 1 ? EF_PILOTING : 0;
        const deltaField_s *table = vehicle ? vehPlayerStateFields : kind == 1 ? pilotPlayerStateFields : playerStateFields;
        const int num = vehicle ? numVehPlayerStateFields : kind == 1 ? numPilotPlayerStateFields : numPlayerStateFields;
        std::vector<std::pair<playerState_s, bool>> tos;  // the new state, and whether to try every size
        tos.push_back({base, true});
        for (int w = 0; w < static_cast<int>(sizeof(playerState_s)) / 4; w++) {
            playerState_s to = base;
            SetWord(&to, 4 * w, Word(&base, 4 * w) ^ 0x15);
            to.m_iVehicleNum = base.m_iVehicleNum;
            to.eFlags = base.eFlags;
            tos.push_back({to, false});
        }
        for (int r = 0; r < 12; r++) {
            playerState_s to = base;
            Scramble(rng, &to, table, num);
            for (int a = 0; a < 64; a++)
                if (rng() % 5 == 0) SetWord(&to, offsetof(playerState_s, stats) + 4 * a, static_cast<int32_t>(rng()));
            to.m_iVehicleNum = base.m_iVehicleNum;
            to.eFlags = base.eFlags;
            tos.push_back({to, r % 4 == 0});
        }
        for (size_t k = 0; k < tos.size(); k++) {
            const playerState_s &to = tos[k].first;
            const kboolean isVehicle = vehicle ? ktrue : kfalse;
            ExpectSameAsPlain([&](msg_s *m) { MSG_WriteDeltaPlayerstate(m, &base, &to, isVehicle); },
                              [&](msg_s *m) { delta_reference::PlayerDelta(m, &base, &to, vehicle); },
                              static_cast<int>(k % 8), tos[k].second, "player", static_cast<int>(100000 * kind + k));
        }
    }
}

// Raw-mode data equals one byte write per byte, up to and past the point
// where fewer than 4 bytes are free.
TEST(MsgFastPaths, RawDataMatchesByteWrites) {
    std::mt19937 rng(41);
    for (int round = 0; round < 300; round++) {
        const int size = 1 + static_cast<int>(rng() % 40);
        std::vector<byte> src(rng() % 50);
        for (auto &x : src) x = static_cast<byte>(rng());
        std::vector<byte> ba(size, 0xEE), bb(size, 0xEE);
        msg_s a, b;
        MSG_InitOOB(&a, ba.data(), size);
        MSG_InitOOB(&b, bb.data(), size);
        const int lead = static_cast<int>(rng() % 6);
        for (int i = 0; i < lead; i++) {
            MSG_WriteByte(&a, i);
            MSG_WriteByte(&b, i);
        }
        MSG_WriteData(&a, src.data(), static_cast<int>(src.size()));
        for (byte x : src) MSG_WriteByte(&b, x);
        ASSERT_EQ(ba, bb) << round;
        ASSERT_EQ(a.bitPos, b.bitPos) << round;
        ASSERT_EQ(a.usedBytes, b.usedBytes) << round;
        ASSERT_EQ(a.overflowed, b.overflowed) << round;
    }
}

}  // namespace
