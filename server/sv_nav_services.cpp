// What the navigation graph uses of the server: traces, visibility, the
// game's entity records, the server clock and the game's navigation exports
// (and its line-of-sight export 31).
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

static int SV_NavClearPathToPoint(int entID, vec3_t mins, vec3_t maxs, vec3_t point, int clipmask,
                                  int okToHitEnt) {
    return gvm ? GVM_NAV_ClearPathToPoint(entID, mins, maxs, point, clipmask, okToHitEnt) : 0;
}

static int SV_NavClearLOS(int entID, const vec3_t end) { return gvm ? GVM_NPC_ClearLOS2(entID, end) : 0; }

#define SV_NAV_ENT(name) \
    static int SV_Nav##name(int entityNum) { return gvm ? GVM_NAV_##name(entityNum) : 0; }
SV_NAV_ENT(EntIsUnlockedDoor)
SV_NAV_ENT(EntIsDoor)
SV_NAV_ENT(EntIsBreakable)
SV_NAV_ENT(EntIsRemovableUsable)

static void SV_NavFindCombatPointWaypoints(void) {
    if (gvm) GVM_NAV_FindCombatPointWaypoints();
}

void SV_InitNavServices(void) {
    nav_services.Trace = SV_NavTrace;
    nav_services.InPVS = SV_inPVS;
    nav_services.GentityNum = SV_NavGentityNum;
    nav_services.Time = SV_NavTime;
    nav_services.ClearPathToPoint = SV_NavClearPathToPoint;
    nav_services.ClearLOS = SV_NavClearLOS;
    nav_services.EntIsUnlockedDoor = SV_NavEntIsUnlockedDoor;
    nav_services.EntIsDoor = SV_NavEntIsDoor;
    nav_services.EntIsBreakable = SV_NavEntIsBreakable;
    nav_services.EntIsRemovableUsable = SV_NavEntIsRemovableUsable;
    nav_services.FindCombatPointWaypoints = SV_NavFindCombatPointWaypoints;
}
