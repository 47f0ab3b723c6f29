// What the navigation graph uses of the server: traces, visibility, the
// game's entity records, the server clock and the game's navigation exports
// (and its line-of-sight export 31), filled from the service list in
// navigation/navigator.h.
// Every game call answers 0 while no game module is loaded.
#include "navigation/navigator.h"
#include "server/sv_game.h"

// No capsule, no trace flags, level of detail 10.
static void SV_NavTrace(trace_s *results, const vec3_t start, const vec3_t mins, const vec3_t maxs,
                        const vec3_t end, int passEntityNum, int contentmask) {
    SV_Trace(results, start, mins, maxs, end, passEntityNum, contentmask, 0, 0, 10);
}

// Only records inside the array the game registered.
static sharedEntity_s *SV_NavGentityNum(int num) {
    if (!sv.gentities || num < 0 || num >= sv.num_entities) return nullptr;
    return SV_GentityNum(num);
}

static int SV_NavTime(void) { return svs.time; }

// The targets of the service list.
#define SV_NAV_FN(f) f
#define SV_NAV_GAME(f) [](auto... a) { return gvm ? f(a...) : decltype(f(a...))(); }

void SV_InitNavServices(void) {
    navServices_s services = {};
#define SV_NAV_FILL(slot, ret, name, params, target) services.name = SV_NAV_##target;
    NAV_SERVICE_SLOTS(SV_NAV_FILL)
#undef SV_NAV_FILL
    NAV_SetServices(services);
}
