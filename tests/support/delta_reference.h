// Plain writers of entity and player-state deltas and of appended bit
// strings: every row compared on its own and every field written with
// MSG_WriteBits, in wire order. The message files' writers (changed words
// found in blocks, deltas coded apart and appended a word or a block at a
// time) must give the same bytes; the fast-path tests and the delta-writer
// fuzz target compare them with these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "network/msg.h"

namespace delta_reference {

inline int32_t Word(const void *rec, int off) {
    int32_t v;
    memcpy(&v, static_cast<const byte *>(rec) + off, 4);
    return v;
}

// Integral floats -4096..4095 in 13 bits, everything else bit for bit.
inline void WriteFloat(msg_s *m, int32_t word) {
    float f;
    memcpy(&f, &word, 4);
    if (f >= -static_cast<float>(FLOAT_INT_BIAS) && f < static_cast<float>(FLOAT_INT_BIAS) &&
        static_cast<float>(static_cast<int>(f)) == f) {
        MSG_WriteBits(m, 0, 1);
        MSG_WriteBits(m, static_cast<int>(f) + FLOAT_INT_BIAS, FLOAT_INT_BITS);
    } else {
        MSG_WriteBits(m, 1, 1);
        MSG_WriteBits(m, word, 32);
    }
}

// 1 + the last row whose words differ, 0 when none.
inline int LastChangedRow(const deltaField_s *table, int num, const void *from, const void *to) {
    int lc = 0;
    for (int i = 0; i < num; i++) {
        if (Word(from, table[i].offset) != Word(to, table[i].offset)) lc = i + 1;
    }
    return lc;
}

// Rows 0 .. lc - 1; with zeroBit (entity states) a changed row says first
// whether its new word is zero (a float 0.0 or -0.0).
inline void WriteRows(msg_s *m, const deltaField_s *table, int lc, const void *from, const void *to, bool zeroBit) {
    for (int i = 0; i < lc; i++) {
        const deltaField_s &f = table[i];
        const int32_t w = Word(to, f.offset);
        if (w == Word(from, f.offset)) {
            MSG_WriteBits(m, 0, 1);
            continue;
        }
        MSG_WriteBits(m, 1, 1);
        if (zeroBit) {
            float fv;
            memcpy(&fv, &w, 4);
            const bool zero = f.bits == 0 ? fv == 0.0f : w == 0;
            MSG_WriteBits(m, zero ? 0 : 1, 1);
            if (zero) continue;
        }
        if (f.bits == 0) WriteFloat(m, w);
        else MSG_WriteBits(m, w, f.bits);
    }
}

inline void EntityDelta(msg_s *m, const entityState_s *from, const entityState_s *to, bool force) {
    static const entityState_s zero{};
    if (!to) {
        if (from) {
            MSG_WriteBits(m, from->number, GENTITYNUM_BITS);
            MSG_WriteBits(m, 1, 1);
        }
        return;
    }
    if (!from) from = &zero;
    const int lc = LastChangedRow(entityStateFields, numEntityStateFields, from, to);
    if (lc == 0 && !force) return;
    MSG_WriteBits(m, to->number, GENTITYNUM_BITS);
    MSG_WriteBits(m, 0, 1);
    if (lc == 0) {
        MSG_WriteBits(m, 0, 1);
        return;
    }
    MSG_WriteBits(m, 1, 1);
    MSG_WriteBits(m, lc, 8);
    WriteRows(m, entityStateFields, lc, from, to, true);
}

inline void PlayerDelta(msg_s *m, const playerState_s *from, const playerState_s *to, bool isVehicle) {
    static const playerState_s zero{};
    if (!from) from = &zero;
    const bool pilot = to->m_iVehicleNum && (to->eFlags & EF_PILOTING);
    const deltaField_s *table = playerStateFields;
    int num = numPlayerStateFields;
    if (isVehicle) {
        table = vehPlayerStateFields;
        num = numVehPlayerStateFields;
    } else if (pilot) {
        table = pilotPlayerStateFields;
        num = numPilotPlayerStateFields;
    }
    if (!isVehicle) MSG_WriteBits(m, pilot ? 1 : 0, 1);
    const int lc = LastChangedRow(table, num, from, to);
    MSG_WriteBits(m, lc, 8);
    WriteRows(m, table, lc, from, to, false);

    // stats (element 4 is 19 bits wide), persistant, ammo, powerups
    const int offsets[4] = {offsetof(playerState_s, stats), offsetof(playerState_s, persistant),
                            offsetof(playerState_s, ammo), offsetof(playerState_s, powerups)};
    int masks[4] = {};
    for (int a = 0; a < 4; a++) {
        for (int i = 0; i < 16; i++) {
            if (Word(from, offsets[a] + 4 * i) != Word(to, offsets[a] + 4 * i)) masks[a] |= 1 << i;
        }
    }
    if (!(masks[0] | masks[1] | masks[2] | masks[3])) {
        MSG_WriteBits(m, 0, 1);
        return;
    }
    MSG_WriteBits(m, 1, 1);
    for (int a = 0; a < 4; a++) {
        MSG_WriteBits(m, masks[a] ? 1 : 0, 1);
        if (!masks[a]) continue;
        MSG_WriteBits(m, masks[a], 16);
        for (int i = 0; i < 16; i++) {
            if (!(masks[a] & (1 << i))) continue;
            const int bits = a == 3 ? 32 : (a == 0 && i == 4) ? 19 : 16;
            MSG_WriteBits(m, Word(to, offsets[a] + 4 * i), bits);
        }
    }
}

// nbits of data from bit firstBit on, one bit write each.
inline void Bits(msg_s *m, const byte *data, int firstBit, int nbits) {
    for (int i = 0; i < nbits; i++) {
        const int bit = firstBit + i;
        MSG_WriteBits(m, (data[bit >> 3] >> (bit & 7)) & 1, 1);
    }
}

}  // namespace delta_reference
