// Alternative route goals on a ring of rooms around a solid pillar, with
// walks both ways between neighbouring areas: start and goal on opposite
// sides, the candidates by kind, the time thresholds and the patches.
#include "tests/botlib/aas_fixture.h"

#include "botlib/aas/aas_route.h"
#include "tests/support/route_world.h"

#include <algorithm>
#include <cstring>
#include <vector>

using bottest::AreaWorld;

namespace {

const int kWalk = TRAVELFLAG_WALK | TRAVELFLAG_AIR;
const int kRing = 16;

// The ring's areas in order: a 3 x 3 block of 256-unit rooms without its
// middle one is cut into five areas along each side (the rooms and the
// strips where neighbouring rooms meet).
aasw::Vec3 RingPoint(int i) {
    static const float xy[kRing][2] = {{128, 128}, {256, 128}, {384, 128}, {512, 128}, {640, 128}, {640, 256},
                                       {640, 384}, {640, 512}, {640, 640}, {512, 640}, {384, 640}, {256, 640},
                                       {128, 640}, {128, 512}, {128, 384}, {128, 256}};
    return {xy[i][0], xy[i][1], 50};
}

// Walks of 9 between neighbours; the first walk of the second arm (from the
// start to the last ring area) costs firstOfSecondArm.
aasw::Desc Ring(int firstOfSecondArm = 9) {
    aasw::Desc desc;
    const int cells[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
    for (const auto &c : cells) {
        aasw::Box room;
        room.mins = {c[0] * 256.0f, c[1] * 256.0f, 0};
        room.maxs = {c[0] * 256.0f + 256, c[1] * 256.0f + 256, 128};
        desc.boxes.push_back(room);
    }
    for (int i = 0; i < kRing; i++) {
        const int next = (i + 1) % kRing;
        desc.reachabilities.push_back({RingPoint(i), RingPoint(next), TRAVEL_WALK, 0, 0, 9});
        desc.reachabilities.push_back({RingPoint(next), RingPoint(i), TRAVEL_WALK, 0, 0, next == 0 ? firstOfSecondArm : 9});
    }
    return desc;
}

class AltRouteGoals : public AreaWorld {
protected:
    void load(const aasw::Desc &desc) {
        ASSERT_EQ(loadLevel("t", desc), 0) << prints();
        ASSERT_EQ(exports->BotLibStartFrame(1.0f), 0);
        routew::Recluster({});  // one cluster, no portal flags
        for (int i = 0; i < kRing; i++) {
            ring[i] = routew::AreaAt(RingPoint(i));
            ASSERT_NE(ring[i], 0) << i;
            for (int j = 0; j < i; j++) ASSERT_NE(ring[i], ring[j]) << i;
        }
    }
    // The goals from ring area 0 to ring area 8 (opposite).
    std::vector<aas_altroutegoal_s> goals(int type, int max = 8) {
        std::vector<aas_altroutegoal_s> out((size_t)max + 1);
        memset(out.data(), 0x5A, out.size() * sizeof(out[0]));
        const int n = exports->aas.AAS_AlternativeRouteGoals(nullptr, ring[0], nullptr, ring[8], kWalk, out.data(),
                                                             max, type);
        EXPECT_GE(n, 0);
        // Nothing past the goals written.
        const aas_altroutegoal_s &after = out[(size_t)(n < max ? n : max)];
        for (size_t b = 0; b < sizeof(after); b++) EXPECT_EQ(((const uint8_t *)&after)[b], 0x5A);
        out.resize((size_t)n);
        return out;
    }
    // Times without start points, as the queries above ask them.
    int from(int area) { return AAS_AreaTravelTimeToGoalArea(ring[0], nullptr, area, kWalk); }
    int to(int area) { return AAS_AreaTravelTimeToGoalArea(area, nullptr, ring[8], kWalk); }
    int ring[kRing] = {};
};

}  // namespace

// With every area a candidate the goal itself qualifies (its time to itself
// is 1) and joins both arms into one patch: one goal, the patch area nearest
// the patch's mean centre.
TEST_F(AltRouteGoals, AllAreasMakeOnePatchThroughTheGoal) {
    load(Ring());
    const int direct = from(ring[8]);
    ASSERT_GT(direct, 0);
    const std::vector<aas_altroutegoal_s> out = goals(ALTROUTEGOAL_ALL);
    ASSERT_EQ(out.size(), 1u);
    // The patch: every ring area within the thresholds.
    std::vector<int> patch;
    vec3_t mid = {0, 0, 0};
    for (int i = 0; i < kRing; i++) {
        const int s = from(ring[i]), g = to(ring[i]);
        if (s && g && (float)s <= 1.1f * direct && (float)g <= 0.8f * direct) {
            patch.push_back(ring[i]);
            VectorAdd(mid, aasworld.areas[ring[i]].center, mid);
        }
    }
    ASSERT_GT(patch.size(), 2u);
    EXPECT_EQ(std::find(patch.begin(), patch.end(), ring[0]), patch.end());
    EXPECT_NE(std::find(patch.begin(), patch.end(), ring[8]), patch.end());
    VectorScale(mid, 1.0f / patch.size(), mid);
    const aas_altroutegoal_s &goal = out[0];
    EXPECT_NE(std::find(patch.begin(), patch.end(), goal.areanum), patch.end());
    for (int area : patch) {
        EXPECT_LE(Distance(aasworld.areas[goal.areanum].center, mid), Distance(aasworld.areas[area].center, mid));
    }
    EXPECT_TRUE(VectorCompare(goal.origin, aasworld.areas[goal.areanum].center));
    EXPECT_EQ(goal.starttraveltime, from(goal.areanum));
    EXPECT_EQ(goal.goaltraveltime, to(goal.areanum));
    EXPECT_EQ(goal.extratraveltime, (uint16_t)(goal.starttraveltime + goal.goaltraveltime - direct));
}

// One cluster portal in the middle of each arm: two patches of one area,
// in order of their area numbers; a maximum of 1 writes one, below 1 none.
TEST_F(AltRouteGoals, ClusterPortalsInBothArmsGiveTwoGoals) {
    load(Ring());
    aasworld.areasettings[ring[4]].contents |= AREACONTENTS_CLUSTERPORTAL;
    aasworld.areasettings[ring[12]].contents |= AREACONTENTS_CLUSTERPORTAL;
    const std::vector<aas_altroutegoal_s> out = goals(ALTROUTEGOAL_CLUSTERPORTALS);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].areanum, std::min(ring[4], ring[12]));
    EXPECT_EQ(out[1].areanum, std::max(ring[4], ring[12]));
    EXPECT_EQ(goals(ALTROUTEGOAL_CLUSTERPORTALS, 1).size(), 1u);
    EXPECT_EQ(goals(ALTROUTEGOAL_CLUSTERPORTALS, 0).size(), 0u);
    EXPECT_EQ(exports->aas.AAS_AlternativeRouteGoals(nullptr, ring[0], nullptr, ring[8], kWalk, nullptr, -1,
                                                     ALTROUTEGOAL_CLUSTERPORTALS),
              0);
    EXPECT_EQ(goals(0).size(), 0u);                        // no kind, no candidates
    EXPECT_EQ(goals(ALTROUTEGOAL_VIEWPORTALS).size(), 0u);  // none marked
}

// The start threshold is inclusive: an area at exactly 1.1 x the direct time
// from the start qualifies, one more unit does not.
TEST_F(AltRouteGoals, StartTimeThresholdIsInclusive) {
    for (int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        // The second arm's first walk made longer so that its fourth area
        // lies at 1.1 x the direct time (+ extra) from the start.
        load(Ring(9));
        const int direct = from(ring[8]);
        const int atFourth = from(ring[12]);
        const int firstWalk = 9 + (direct * 11 / 10 - atFourth) + extra;
        ASSERT_EQ(direct * 11 % 10, 0);
        exports->BotLibShutdown();
        load(Ring(firstWalk));
        ASSERT_EQ(from(ring[8]), direct);
        ASSERT_EQ(from(ring[12]), direct * 11 / 10 + extra);
        aasworld.areasettings[ring[12]].contents |= AREACONTENTS_VIEWPORTAL;
        const std::vector<aas_altroutegoal_s> out = goals(ALTROUTEGOAL_VIEWPORTALS);
        ASSERT_EQ(out.size(), extra ? 0u : 1u);
        if (!extra) {
            EXPECT_EQ(out[0].areanum, ring[12]);
            EXPECT_EQ(out[0].starttraveltime, direct * 11 / 10);
        }
        exports->BotLibShutdown();
    }
}
