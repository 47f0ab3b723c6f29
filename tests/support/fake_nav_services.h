// A navigation services table for tests that run the navigation graph
// without the server, filled from the same slot list as the server's filler
// (a slot added to the list fails to compile here until the fake serves it):
// - traces over the collision map the test loaded, through the collision
//   library: the world, then the brush-model entities the test linked, each
//   hit naming its entity as the server's trace does;
// - one visibility answer for every pair of points, visible unless a test
//   says otherwise;
// - an entity array of its own (numbers 0..kEntities-1, none beyond), and a
//   clock the test sets;
// - the game's navigation exports 30, 31 and 34-38, answered as the test
//   scripts them, every call recorded.
// One fake per process (FakeNav()); Reset() between tests. Header-only: only
// tests that link the navigation and collision libraries include it.
#pragma once

#include "collision/cm_public.h"
#include "navigation/navigator.h"

#include <cstring>
#include <functional>
#include <set>
#include <vector>

namespace corvane_test {

// One call of a navigation export.
struct NavExportCall {
    int exportNum;
    int ent;         // the entity asked about (or asking)
    float point[3];  // export 30's and 31's point
    int mask;        // export 30's content mask
    int okToHit;     // export 30's entity that may be hit
};

// The game module's side: its answers and the calls it saw.
struct FakeNavGame {
    std::vector<NavExportCall> calls;
    // Export 30's answer; clear by default.
    std::function<int(int ent, const float *point, int mask, int okToHit)> clearPath =
        [](int, const float *, int, int) { return 1; };
    // Export 31's answer; in sight by default.
    std::function<int(int ent, const float *point)> clearLOS = [](int, const float *) { return 1; };
    std::set<int> doors, unlockedDoors, breakables, removables;  // exports 35, 34, 36, 37

    int Count(int exportNum) const {
        int n = 0;
        for (const NavExportCall &c : calls) n += c.exportNum == exportNum;
        return n;
    }
    int Judge(int exportNum, const std::set<int> &yes, int ent) {
        calls.push_back({exportNum, ent, {0, 0, 0}, 0, 0});
        return yes.count(ent) ? 1 : 0;
    }
};

struct FakeNavWorld {
    static constexpr int kEntities = 64;
    sharedEntity_s entities[kEntities];
    bool linked[kEntities];
    int time;
    kboolean visible;
    FakeNavGame game;

    // Entities numbered, owned by none and unlinked; the clock at 0; every
    // point visible; the game's default answers.
    void Reset() {
        memset(entities, 0, sizeof(entities));
        for (int i = 0; i < kEntities; i++) {
            entities[i].s.number = i;
            entities[i].r.ownerNum = ENTITYNUM_NONE;
            linked[i] = false;
        }
        time = 0;
        visible = ktrue;
        game = FakeNavGame();
    }
    // Entity num as the inline model of the loaded map, linked where the map
    // put it.
    sharedEntity_s &LinkBrushModel(int num, int inlineModel) {
        sharedEntity_s &ent = entities[num];
        clipHandle_t h = CM_InlineModel(inlineModel);
        ent.s.modelindex = inlineModel;
        CM_ModelBounds(h, ent.r.mins, ent.r.maxs);
        ent.r.bmodel = ktrue;
        ent.r.contents = CM_ModelContents(h, -1);
        linked[num] = true;
        return ent;
    }
    void Unlink(int num) { linked[num] = false; }
};

inline FakeNavWorld &FakeNav() {
    static FakeNavWorld world;
    return world;
}

// ---- the slots ----

inline void FakeNavTrace(trace_s *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs,
                         const vec3_t end, int passEntityNum, int contentmask) {
    CM_BoxTrace(tr, start, end, mins, maxs, 0, contentmask, 0);
    tr->entityNum = tr->fraction != 1.0f ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
    FakeNavWorld &w = FakeNav();
    for (int i = 0; i < FakeNavWorld::kEntities && tr->fraction != 0; i++) {
        const sharedEntity_s &ent = w.entities[i];
        if (!w.linked[i] || i == passEntityNum || !(ent.r.contents & contentmask)) continue;
        trace_s t;
        CM_TransformedBoxTrace(&t, start, end, mins, maxs, CM_InlineModel(ent.s.modelindex), contentmask,
                               ent.r.currentOrigin, ent.r.currentAngles, 0);
        if (t.allsolid) tr->allsolid = ktrue;
        if (t.startsolid) {
            tr->startsolid = ktrue;
            tr->entityNum = (short)i;
        }
        if (t.fraction < tr->fraction) {
            const byte startsolid = tr->startsolid;
            *tr = t;
            tr->startsolid |= startsolid;
            tr->entityNum = (short)i;
        }
    }
}

inline kboolean FakeNavInPVS(const vec3_t, const vec3_t) { return FakeNav().visible; }

inline sharedEntity_s *FakeNavGentityNum(int num) {
    return num >= 0 && num < FakeNavWorld::kEntities ? &FakeNav().entities[num] : nullptr;
}

inline int FakeNavTime(void) { return FakeNav().time; }

inline int FakeNavClearPathToPoint(int ent, vec3_t, vec3_t, vec3_t point, int mask, int okToHit) {
    FakeNavGame &g = FakeNav().game;
    g.calls.push_back({30, ent, {point[0], point[1], point[2]}, mask, okToHit});
    return g.clearPath(ent, point, mask, okToHit);
}

inline int FakeNavClearLOS(int ent, const vec3_t point) {
    FakeNavGame &g = FakeNav().game;
    g.calls.push_back({31, ent, {point[0], point[1], point[2]}, 0, 0});
    return g.clearLOS(ent, point);
}

inline int FakeNavEntIsUnlockedDoor(int n) { return FakeNav().game.Judge(34, FakeNav().game.unlockedDoors, n); }
inline int FakeNavEntIsDoor(int n) { return FakeNav().game.Judge(35, FakeNav().game.doors, n); }
inline int FakeNavEntIsBreakable(int n) { return FakeNav().game.Judge(36, FakeNav().game.breakables, n); }
inline int FakeNavEntIsRemovableUsable(int n) { return FakeNav().game.Judge(37, FakeNav().game.removables, n); }
inline void FakeNavFindCombatPointWaypoints(void) { FakeNav().game.calls.push_back({38, -1, {0, 0, 0}, 0, 0}); }

// The table, every slot from the fake.
inline navServices_s FakeNavServices() {
    navServices_s services = {};
#define FAKE_NAV_FILL(slot, ret, name, params, target) services.name = FakeNav##name;
    NAV_SERVICE_SLOTS(FAKE_NAV_FILL)
#undef FAKE_NAV_FILL
    return services;
}

}  // namespace corvane_test
