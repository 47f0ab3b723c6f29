// A generated corridor of four rooms for the routing tests and the route
// cache fuzz target: rooms A to D in a row along x, each 256 long, joined by
// narrow boxes (joints) so every room is its own set of areas; walks between
// neighbouring rooms through the joints, and clustering again with portals
// at chosen areas. Header-only: it calls the bot library's area functions.
#pragma once

#include "botlib/aas/aas_route.h"
#include "tests/support/aas_writer.h"

#include <cstdio>
#include <initializer_list>

namespace routew {

inline aasw::Desc Rooms(int portalsAt = 0, int lavaRoom = -1) {
    aasw::Desc desc;
    for (int i = 0; i < 4; i++) {
        aasw::Box room;
        room.mins = {i * 320.0f, 0, 0};
        room.maxs = {i * 320.0f + 256, 256, 128};
        if (i == lavaRoom) room.contents = AREACONTENTS_LAVA;
        desc.boxes.push_back(room);
        if (i == 3) break;
        aasw::Box joint;
        joint.mins = {i * 320.0f + 256, 96, 0};
        joint.maxs = {i * 320.0f + 320, 160, 128};
        if (portalsAt & (1 << i)) joint.contents = AREACONTENTS_CLUSTERPORTAL;
        desc.boxes.push_back(joint);
    }
    return desc;
}

inline aasw::Vec3 RoomPoint(int i) { return {i * 320.0f + 128, 128, 50}; }
inline aasw::Vec3 JointPoint(int i) { return {i * 320.0f + 288, 128, 50}; }

// Walks both ways between neighbouring rooms through their joints.
inline void LinkRooms(aasw::Desc &desc, int type = TRAVEL_WALK) {
    for (int i = 0; i < 3; i++) {
        desc.reachabilities.push_back({RoomPoint(i), JointPoint(i), type, 0, 0, 10});
        desc.reachabilities.push_back({JointPoint(i), RoomPoint(i + 1), TRAVEL_WALK, 0, 0, 10});
        desc.reachabilities.push_back({RoomPoint(i + 1), JointPoint(i), TRAVEL_WALK, 0, 0, 10});
        desc.reachabilities.push_back({JointPoint(i), RoomPoint(i), TRAVEL_WALK, 0, 0, 10});
    }
}

inline int AreaAt(const aasw::Vec3 &p) {
    vec3_t v = {p[0], p[1], p[2]};
    return AAS_PointAreaNum(v);
}

// Clusters the loaded world again with portals only at the given areas: every
// other portal flag cleared and no area grounded, so the candidate search
// finds none; then routing is set up afresh. Leaves "forceclustering" set.
inline void Recluster(std::initializer_list<int> portals) {
    for (int i = 1; i < AAS_NumAreas(); i++) {
        aasworld.areasettings[i].contents &=
            ~(AREACONTENTS_CLUSTERPORTAL | AREACONTENTS_VIEWPORTAL | AREACONTENTS_ROUTEPORTAL);
        aasworld.areasettings[i].areaflags &= ~AREA_GROUNDED;
    }
    for (int p : portals) aasworld.areasettings[p].contents |= AREACONTENTS_CLUSTERPORTAL;
    LibVarSet("forceclustering", "1");
    AAS_FreeRoutingCaches();
    AAS_InitClustering();
    AAS_InitRouting();
}

// Travel times between every pair of rooms under the travel flags, which
// fill area and portal caches of every room as a goal.
inline void RouteBetweenRooms(int travelflags) {
    for (int from = 0; from < 4; from++) {
        for (int to = 0; to < 4; to++) {
            AAS_AreaTravelTimeToGoalArea(AreaAt(RoomPoint(from)), nullptr, AreaAt(RoomPoint(to)), travelflags);
        }
    }
}

// The fixed world of the route cache fuzz target and its seeds: the linked
// rooms as map "t".
inline aasw::Desc FuzzWorld() {
    aasw::Desc desc = Rooms();
    LinkRooms(desc);
    return desc;
}

// Loads the area file "maps/<name>.aas" (already written, checksum 0),
// clusters it with portals in the first and last joints, sets up routing,
// which reads the route cache file, and marks the world initialised; 1 when
// routing is ready.
inline int LoadClusteredRooms(const char *name) {
    LibVarSet("sv_mapChecksum", "0");
    char path[64];
    snprintf(path, sizeof(path), "maps/%s.aas", name);
    if (AAS_LoadAASFile(path) != BOTLIBERR_NOERROR) return 0;
    K_strncpyz(aasworld.mapname, name, sizeof(aasworld.mapname));
    Recluster({AreaAt(JointPoint(0)), AreaAt(JointPoint(2))});
    LibVarSet("forceclustering", "0");
    AAS_InitAlternativeRouting();
    aasworld.initialized = ktrue;
    return AAS_RoutingReady();
}

}  // namespace routew
