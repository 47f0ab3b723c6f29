// Helpers shared by the message files; not part of the message interface.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/k_shared.h"

inline int MSG_FloatBits(float f) {
    int i;
    memcpy(&i, &f, sizeof(i));
    return i;
}

inline float MSG_IntBitsToFloat(int i) {
    float f;
    memcpy(&f, &i, sizeof(f));
    return f;
}

// kbitmask[bits - 1] for 1..32; no bits outside that range.
inline int MSG_BitMask(int bits) {
    if (bits <= 0) return 0;
    if (bits >= 32) return -1;
    return static_cast<int>((1u << bits) - 1);
}

// True once the filesystem can read the override files.
bool MSG_FilesystemReady(void);
