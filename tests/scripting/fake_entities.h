// Entity records for scripting tests: one array in place of the game
// module's, numbered like it.
#pragma once

#include "records/game_records.h"

namespace scripttest {

inline sharedEntity_s *Ent(int number) {
    static sharedEntity_s ents[MAX_GENTITIES];
    return &ents[number];
}

// Every record emptied and given its own number.
inline void ResetEntities() {
    for (int i = 0; i < MAX_GENTITIES; i++) {
        *Ent(i) = sharedEntity_s();
        Ent(i)->s.number = i;
    }
}

}  // namespace scripttest
