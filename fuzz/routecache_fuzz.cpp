// Route cache files: the bytes as maps/t.rcd, read at routing set-up of one
// fixed generated world (four rooms in a row, clustered with two portals);
// then routes between all rooms under two sets of travel flags, route
// predictions and alternative goals over whatever was read, and the caches
// written back. A hostile file must never reach Com_Error nor be read past
// what the world holds: the reader refuses it whole instead.
#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_world.h"
#include "fuzz/fuzz_harness.h"
#include "tests/support/route_world.h"

#include <cstdlib>

namespace {

int rooms[4], joints[3];

void LoadWorld() {
    static bool loaded;
    if (loaded) return;
    loaded = true;
    fuzz::StartBotLibrary();
    const std::vector<uint8_t> aas = aasw::WriteAas(routew::FuzzWorld());
    fuzz::WriteGameFile("maps/t.aas", aas.data(), aas.size());
    if (!routew::LoadClusteredRooms("t")) abort();
    for (int i = 0; i < 4; i++) rooms[i] = routew::AreaAt(routew::RoomPoint(i));
    for (int i = 0; i < 3; i++) joints[i] = routew::AreaAt(routew::JointPoint(i));
}

void Query() {
    const int walk = TRAVELFLAG_WALK | TRAVELFLAG_AIR;
    for (int flags : {walk, walk | TRAVELFLAG_JUMP}) {
        routew::RouteBetweenRooms(flags);
        for (int from = 0; from < 4; from++) {
            for (int to = 0; to < 4; to++) {
                aas_predictroute_s route;
                AAS_PredictRoute(&route, rooms[from], aasworld.areas[rooms[from]].center, rooms[to], flags, 0, 0, 0, 0,
                                 0, 0);
            }
            AAS_AreaTravelTimeToGoalArea(joints[from % 3], aasworld.areas[joints[from % 3]].center, rooms[from], flags);
        }
    }
    aas_altroutegoal_s goals[4];
    AAS_AlternativeRouteGoals(nullptr, rooms[0], nullptr, rooms[3], walk, goals, 4, ALTROUTEGOAL_ALL);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    LoadWorld();
    fuzz::WriteGameFile("maps/t.rcd", data, size);
    fuzz::PeerInput([] {
        AAS_InitRouting();
        Query();
        AAS_WriteRouteCache();
    });
    return 0;
}
