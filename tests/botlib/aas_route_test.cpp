// Clustering, routing tables and caches, and route queries over generated
// worlds with hand-made reachabilities: a corridor of four rooms, the same
// rooms split by forced portals, a portal touching three clusters, a lava
// room and a jump.
#include "tests/botlib/aas_fixture.h"

#include "botlib/aas/aas_route.h"
#include "tests/support/route_world.h"

#include <cmath>
#include <string>

using bottest::AreaWorld;
using routew::JointPoint;
using routew::LinkRooms;
using routew::RoomPoint;
using routew::Rooms;

namespace {

int availableMemory = 8 << 20;
int StubAvailableMemory(void) { return availableMemory; }

const int kWalk = TRAVELFLAG_WALK | TRAVELFLAG_AIR;

class Routing : public AreaWorld {
protected:
    void customise(botlib_import_s *import) override {
        AreaWorld::customise(import);
        availableMemory = 8 << 20;
        import->AvailableMemory = StubAvailableMemory;
    }
    void load(const aasw::Desc &desc) {
        ASSERT_EQ(loadLevel("t", desc), 0) << prints();
        ASSERT_EQ(exports->BotLibStartFrame(1.0f), 0);
        ASSERT_TRUE(AAS_Initialized()) << prints();
    }
    int area(const aasw::Vec3 &p) { return routew::AreaAt(p); }
    int room(int i) { return area(RoomPoint(i)); }
    int joint(int i) { return area(JointPoint(i)); }
    int travel(int from, int to, int flags = kWalk) {
        return exports->aas.AAS_AreaTravelTimeToGoalArea(from, nullptr, to, flags);
    }
    const aas_reachability_s &reachFrom(int areanum, int target) {
        const aas_areasettings_s &s = aasworld.areasettings[areanum];
        for (int i = 0; i < s.numreachableareas; i++) {
            if (aasworld.reachability[s.firstreachablearea + i].areanum == target) {
                return aasworld.reachability[s.firstreachablearea + i];
            }
        }
        ADD_FAILURE() << "no reachability " << areanum << " -> " << target;
        return aasworld.reachability[0];
    }
    void recluster(std::initializer_list<int> portals) {
        bottest::Fake().prints.clear();
        routew::Recluster(portals);
    }
    int countCaches() {
        int n = 0;
        for (aas_routingcache_s *c = aasroute.oldestcache; c; c = c->time_next) n++;
        return n;
    }
};

}  // namespace

TEST(RoutingTables, TravelFlagForType) {
    struct Case {
        int type, flag;
    };
    const Case cases[] = {
        {0, TRAVELFLAG_INVALID},
        {TRAVEL_INVALID, TRAVELFLAG_INVALID},
        {TRAVEL_WALK, TRAVELFLAG_WALK},
        {TRAVEL_WALKOFFLEDGE, TRAVELFLAG_WALKOFFLEDGE},
        {TRAVEL_JUMPPAD, TRAVELFLAG_JUMPPAD},
        {TRAVEL_FUNCBOB, TRAVELFLAG_FUNCBOB},
        {TRAVEL_JUMP | TRAVELTYPE_NOTTEAM1, TRAVELFLAG_JUMP},
        {TRAVEL_LADDER | TRAVELTYPE_NOTTEAM2, TRAVELFLAG_LADDER},
        {20, TRAVELFLAG_INVALID},
        {31, TRAVELFLAG_INVALID},
        {32, TRAVELFLAG_INVALID},
        {0xFFFFFF, TRAVELFLAG_INVALID},
    };
    for (const Case &c : cases) EXPECT_EQ(AAS_TravelFlagForType(c.type), c.flag) << c.type;
}

TEST_F(Routing, AreaTravelTimeByPresence) {
    load(Rooms());
    int normal = room(0);
    vec3_t ceiling = {128, 128, 110};
    int crouch = AAS_PointAreaNum(ceiling);
    ASSERT_TRUE(normal && crouch);
    vec3_t a = {0, 0, 0}, b = {100, 0, 0};
    EXPECT_EQ(AAS_AreaTravelTime(crouch, a, b), 130);
    EXPECT_EQ(AAS_AreaTravelTime(normal, a, b), 33);
    EXPECT_EQ(AAS_AreaTravelTime(normal, a, a), 1);
    aasworld.areasettings[normal].areaflags |= AREA_LIQUID;
    EXPECT_EQ(AAS_AreaTravelTime(normal, a, b), 100);
    vec3_t far = {1e9f, 0, 0}, nowhere = {NAN, 0, 0};  // reachability points are file data
    EXPECT_EQ(AAS_AreaTravelTime(normal, a, far), 65535);
    EXPECT_EQ(AAS_AreaTravelTime(normal, a, nowhere), 65535);
}

TEST_F(Routing, CorridorCacheTimesTowardTheLastRoom) {
    aasw::Desc desc = Rooms();
    LinkRooms(desc);
    load(desc);
    EXPECT_NE(prints().find("AAS initialized.\n"), std::string::npos);
    const int a = room(0), j0 = joint(0), b = room(1), d = room(3), j2 = joint(2), c = room(2);
    // Backward from D: the joint before it, then C, one reachability and one walk inside an area each.
    const aas_reachability_s &j2d = reachFrom(j2, d), &cj2 = reachFrom(c, j2);
    const int tj2 = 1 + j2d.traveltime;
    const int tc = tj2 + AAS_AreaTravelTime(j2, cj2.end, j2d.start) + cj2.traveltime;
    EXPECT_EQ(travel(j2, d), tj2);
    EXPECT_EQ(travel(c, d), tc);
    EXPECT_EQ(travel(d, d), 1);
    EXPECT_GT(travel(a, d), travel(b, d));
    EXPECT_EQ(AAS_AreaReachabilityToGoalArea(a, nullptr, d, kWalk),
              aasworld.areasettings[a].firstreachablearea + 0);
    // With an origin the walk to the first reachability's start is added.
    vec3_t origin = {20, 128, 50};
    const int reach = AAS_AreaReachabilityToGoalArea(a, nullptr, d, kWalk);
    EXPECT_EQ(exports->aas.AAS_AreaTravelTimeToGoalArea(a, origin, d, kWalk),
              travel(a, d) + AAS_AreaTravelTime(a, origin, aasworld.reachability[reach].start));
    // Flags without walking: no route; a second set of flags makes a second cache.
    EXPECT_EQ(travel(a, d, TRAVELFLAG_JUMP | TRAVELFLAG_AIR), 0);
    (void)j0;
}

TEST_F(Routing, DisablingAnAreaCutsTheRouteAndDropsItsCaches) {
    aasw::Desc desc = Rooms();
    LinkRooms(desc);
    load(desc);
    const int a = room(0), b = room(1), d = room(3);
    const int before = travel(a, d);
    ASSERT_GT(before, 0);
    ASSERT_GT(countCaches(), 0);
    EXPECT_EQ(exports->aas.AAS_EnableRoutingArea(b, 0), 1);
    EXPECT_EQ(countCaches(), 0);
    EXPECT_EQ(travel(a, d), 0);
    EXPECT_GT(travel(b, d), 0);  // a disabled area can be left
    EXPECT_EQ(exports->aas.AAS_EnableRoutingArea(b, 0), 0);  // already disabled
    EXPECT_EQ(exports->aas.AAS_EnableRoutingArea(b, -1), 0);
    EXPECT_EQ(exports->aas.AAS_EnableRoutingArea(b, 1), 0);
    EXPECT_EQ(travel(a, d), before);
    EXPECT_EQ(exports->aas.AAS_EnableRoutingArea(b, -1), 1);
    EXPECT_EQ(exports->aas.AAS_EnableRoutingArea(0, 1), 0);
    EXPECT_EQ(exports->aas.AAS_EnableRoutingArea(AAS_NumAreas(), 1), 0);
}

TEST_F(Routing, ForcedPortalsMakeClustersAndRoutesCrossThem) {
    aasw::Desc desc = Rooms();
    LinkRooms(desc);
    load(desc);
    recluster({joint(0), joint(2)});  // portals in the first and last joints
    const std::string out = prints();
    EXPECT_NE(out.find("     4 clusters created\n"), std::string::npos) << out;
    EXPECT_NE(out.find("     3 portals created\n"), std::string::npos) << out;
    EXPECT_NE(out.find("     2 forced portal areas\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\r     0 possible portal areas\n"), std::string::npos) << out;
    const int a = room(0), b = room(1), d = room(3), j0 = joint(0);
    ASSERT_LT(AAS_AreaCluster(j0), 0);
    const aas_portal_s &portal = aasworld.portals[-AAS_AreaCluster(j0)];
    EXPECT_EQ(portal.areanum, j0);
    EXPECT_EQ(portal.frontcluster, AAS_AreaCluster(a));
    EXPECT_EQ(portal.backcluster, AAS_AreaCluster(b));
    EXPECT_NE(AAS_AreaCluster(a), AAS_AreaCluster(b));
    // Across the portal: the portal cache's time for it, the area cache from A
    // to the portal area and the portal's maximum time.
    const int t = travel(a, d);
    ASSERT_GT(t, 0);
    const int ca = AAS_AreaCluster(a);
    aas_routingcache_s *pc = AAS_GetPortalRoutingCache(AAS_AreaCluster(d), d, kWalk);
    aas_routingcache_s *ac = AAS_GetAreaRoutingCache(ca, j0, kWalk);
    ASSERT_TRUE(pc && ac);
    const int p = -AAS_AreaCluster(j0);
    EXPECT_EQ(t, pc->traveltimes[p] + ac->traveltimes[aasworld.areasettings[a].clusterareanum] +
                     aasroute.portalmaxtraveltimes[p]);
    // A portal area's own route comes from the portal cache.
    EXPECT_EQ(travel(j0, d), pc->traveltimes[p]);
    // An area left in cluster 0 has no route.
    aasworld.areasettings[b].cluster = 0;
    EXPECT_EQ(travel(a, b), 0);
    EXPECT_EQ(travel(b, a), 0);
    EXPECT_EQ(AAS_GetAreaRoutingCache(0, b, kWalk), nullptr);
    EXPECT_EQ(AAS_GetPortalRoutingCache(0, b, kWalk), nullptr);
}

TEST_F(Routing, PortalTouchingThreeClustersLosesItsFlag) {
    aasw::Desc desc = Rooms();
    LinkRooms(desc);
    // A one-way drop from room A straight into the last joint makes it touch a
    // third cluster; without it A, the last joint, C and D are one cluster.
    desc.reachabilities.push_back({RoomPoint(0), JointPoint(2), TRAVEL_WALKOFFLEDGE, 0, 0, 10});
    load(desc);
    recluster({joint(0), joint(1), joint(2)});
    const std::string log = prints();
    EXPECT_NE(log.find("     3 clusters created\n"), std::string::npos) << log;
    EXPECT_NE(log.find("     3 portals created\n"), std::string::npos) << log;
    EXPECT_FALSE(aasworld.areasettings[joint(2)].contents & AREACONTENTS_CLUSTERPORTAL);
    EXPECT_TRUE(aasworld.areasettings[joint(1)].contents & AREACONTENTS_CLUSTERPORTAL);
    EXPECT_EQ(AAS_AreaCluster(room(0)), AAS_AreaCluster(room(3)));
    EXPECT_NE(AAS_AreaCluster(room(0)), AAS_AreaCluster(room(1)));
    EXPECT_EQ(aasworld.clusteringpasses, 2);
}

TEST_F(Routing, PredictRouteStopsOnRequestedEvents) {
    aasw::Desc desc = Rooms(0, 2);  // room C is lava
    LinkRooms(desc);
    desc.reachabilities[0].traveltype = TRAVEL_JUMP;  // A into the first joint is a jump
    load(desc);
    const int a = room(0), c = room(2), d = room(3), j0 = joint(0), j1 = joint(1);
    const int all = TRAVELFLAG_WALK | TRAVELFLAG_JUMP | TRAVELFLAG_AIR | TRAVELFLAG_LAVA;
    vec3_t origin = {128, 128, 50};
    vec3_t ceiling = {128, 128, 110};
    const int crouch = AAS_PointAreaNum(ceiling);  // no reachabilities, no cluster
    struct Case {
        const char *name;
        int start, goal, stopevent, stopcontents, stoptfl, stoparea;
        int result, event, endarea;
    };
    const Case cases[] = {
        {"start is goal", a, a, 0, 0, 0, 0, 1, 0, a},
        {"plain route", j0, d, 0, 0, 0, 0, 1, 0, d},
        {"enter area", a, d, ROUTESTOP_ENTERAREA, 0, 0, j1, 1, ROUTESTOP_ENTERAREA, j1},
        {"enter lava", a, d, ROUTESTOP_ENTERCONTENTS, AREACONTENTS_LAVA, 0, 0, 1, ROUTESTOP_ENTERCONTENTS, c},
        {"use a jump", a, d, ROUTESTOP_USETRAVELTYPE, 0, TRAVELFLAG_JUMP, 0, 1, ROUTESTOP_USETRAVELTYPE, a},
        {"no route", d, crouch, 0, 0, 0, 0, 0, ROUTESTOP_NOROUTE, crouch},
    };
    for (const Case &k : cases) {
        aas_predictroute_s route;
        memset(&route, 0x5A, sizeof(route));
        const int r = exports->aas.AAS_PredictRoute(&route, k.start, origin, k.goal, all, 0, 0, k.stopevent,
                                                    k.stopcontents, k.stoptfl, k.stoparea);
        EXPECT_EQ(r, k.result) << k.name;
        EXPECT_EQ(route.stopevent, k.event) << k.name;
        EXPECT_EQ(route.endarea, k.endarea) << k.name;
    }
    // The time of a full prediction is the travel time from the origin.
    aas_predictroute_s route;
    ASSERT_EQ(exports->aas.AAS_PredictRoute(&route, j0, origin, d, all, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_GT(route.time, 0);
    EXPECT_EQ(route.endarea, d);
}

TEST_F(Routing, OldestCachesFreedUnderMemoryPressure) {
    aasw::Desc desc = Rooms();
    LinkRooms(desc);
    load(desc);
    recluster({joint(0)});
    const int a = room(0), c = room(2), d = room(3);
    ASSERT_GT(travel(a, d), 0);
    ASSERT_GT(travel(c, d, kWalk | TRAVELFLAG_JUMP), 0);
    const int cachesBefore = countCaches();
    ASSERT_GE(cachesBefore, 3);
    // Short of memory: every cache but the area caches toward portal areas goes.
    availableMemory = 1000;
    travel(a, a + 0);  // same area: answers before the memory watch
    travel(c, d);
    int portalGoal = 0;
    for (aas_routingcache_s *cache = aasroute.oldestcache; cache; cache = cache->time_next) {
        if (cache->type == 1 && AAS_AreaCluster(cache->areanum) < 0) portalGoal++;
    }
    EXPECT_EQ(countCaches(), portalGoal + 1);  // the one the query just made
    EXPECT_LT(countCaches(), cachesBefore + 1);
}

// Reachability times near the 16-bit limit (file data): a route's sum
// saturates at 65535 instead of wrapping round to a shorter time, which also
// kept the cache update relaxing for ever on hostile files.
TEST_F(Routing, RouteSumsSaturateAtTheLongestTime) {
    aasw::Desc desc = Rooms();
    LinkRooms(desc);
    load(desc);
    for (int i = 1; i < aasworld.reachability.count; i++) aasworld.reachability[i].traveltime = 20000;
    const int near = travel(room(1), room(0));
    EXPECT_GT(near, 40000);
    EXPECT_LT(near, 65535);
    EXPECT_EQ(travel(room(3), room(0)), 65535);
}
