// The reachability calculation over generated levels whose area files hold
// no reachabilities: the kinds and travel times between neighbouring areas
// (walks, steps, barrier jumps, ledges, swimming, water jumps, jumps and
// ladders), the slice sequence and its messages, heap exhaustion, and the
// level that is computed once, rewritten and then loaded as it is.
#include "tests/botlib/aas_fixture.h"

#include "botlib/aas/aas_reach_local.h"

#include <cmath>

using bottest::AreaWorld;
using bottest::Fake;

namespace {

// The area file of a description with the reachability lump left empty.
std::vector<uint8_t> WithoutReachabilities(const aasw::Desc &desc, aasw::AasData *out = nullptr) {
    aasw::AasData data = aasw::BuildAas(desc);
    data.reachability.clear();
    for (aas_areasettings_s &s : data.areasettings) {
        s.firstreachablearea = 0;
        s.numreachableareas = 0;
    }
    for (aas_cluster_s &c : data.clusters) c.numreachabilityareas = 0;
    if (out) *out = data;
    return aasw::WriteAas(data);
}

class Reach : public AreaWorld {
protected:
    // Loads the level without reachabilities and runs every slice; false
    // when it did not finish.
    bool calculate(const std::string &name, const aasw::Desc &desc) {
        const std::vector<uint8_t> aas = WithoutReachabilities(desc);
        return calculateFile(name, desc, aas);
    }
    bool calculateFile(const std::string &name, const aasw::Desc &desc, const std::vector<uint8_t> &aas) {
        if (loadLevel(name, desc, &aas) != 0) return false;
        return runSlices();
    }
    bool runSlices() {
        for (int slices = 0; AAS_ContinueInitReachability(0); slices++) {
            if (slices > 100000) return false;
        }
        expectNothingTouchesSolidSpace();
        return aasworld.reachabilityprogress == AAS_NumAreas() + 2;
    }
    // No record leaves area 0 or leads into it.
    void expectNothingTouchesSolidSpace() {
        EXPECT_EQ(AAS_AreaReachability(0), 0);
        for (int i = 1; i < aasworld.reachability.count; i++) EXPECT_NE(aasworld.reachability[i].areanum, 0) << i;
    }
    static int area(float x, float y, float z) {
        vec3_t p = {x, y, z};
        return AAS_PointAreaNum(p);
    }
    // The stored records from one area to another.
    static std::vector<aas_reachability_s> between(int from, int to) {
        std::vector<aas_reachability_s> out;
        const aas_areasettings_s &s = aasworld.areasettings[from];
        for (int i = 0; i < s.numreachableareas; i++) {
            const aas_reachability_s &r = aasworld.reachability[s.firstreachablearea + i];
            if (r.areanum == to) out.push_back(r);
        }
        return out;
    }
    // Stored records of a kind (and of one travel time when it is not -1).
    static int count(int traveltype, int traveltime = -1) {
        int n = 0;
        for (int i = 1; i < aasworld.reachability.count; i++) {
            const aas_reachability_s &r = aasworld.reachability[i];
            n += (r.traveltype & TRAVELTYPE_MASK) == traveltype && (traveltime < 0 || r.traveltime == traveltime);
        }
        return n;
    }
    int levels = 0;
    std::string nextName() { return "reach" + std::to_string(levels++); }
};

// Two rooms side by side; the second's floor at `height` (its ceiling at
// `ceiling` above its floor).
aasw::Desc TwoRooms(float height, float ceiling = 256) {
    aasw::Desc desc;
    aasw::Box a, b;
    a.mins = {0, 0, 0};
    a.maxs = {256, 256, 256};
    b.mins = {256, 0, height};
    b.maxs = {512, 256, height + ceiling};
    desc.boxes = {a, b};
    return desc;
}

struct FloorCase {
    float height, ceiling;
    int traveltype, traveltime;
};

}  // namespace

// The first area's floor is at origin height 24; where the second floor is
// higher its raised edge stands at x = 241, where it is lower the first
// floor's edge at x = 271.
TEST_F(Reach, FloorHeightDifferencesGiveTheirKindAndTravelTime) {
    const FloorCase cases[] = {
        {0, 256, TRAVEL_WALK, 1},           {10, 256, TRAVEL_WALK, 0},          {25, 256, TRAVEL_BARRIERJUMP, 100},
        {-10, 256, TRAVEL_WALK, 1},         {-100, 356, TRAVEL_WALKOFFLEDGE, 76}, {-300, 556, TRAVEL_WALKOFFLEDGE, 388},
        {-400, 656, TRAVEL_WALKOFFLEDGE, 895}, {0, 48, TRAVEL_WALK, 301},      {10, 48, TRAVEL_WALK, 300},
    };
    for (const FloorCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " ceiling " + std::to_string(c.ceiling));
        ASSERT_TRUE(calculate(nextName(), TwoRooms(c.height, c.ceiling))) << prints();
        const bool up = c.height >= 0;
        const int from = area(up ? 200 : 256, 128, 25), to = area(up ? 256 : 300, 128, 24 + c.height + 1);
        ASSERT_NE(from, 0);
        ASSERT_NE(to, 0);
        ASSERT_NE(from, to);
        const std::vector<aas_reachability_s> r = between(from, to);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].traveltype, c.traveltype);
        EXPECT_EQ(r[0].traveltime, c.traveltime);
        EXPECT_EQ(r[0].facenum, 0);
        EXPECT_NE(r[0].edgenum, 0);
        if (c.traveltype == TRAVEL_WALKOFFLEDGE) {
            EXPECT_FLOAT_EQ(r[0].start[2], 24);
            EXPECT_FLOAT_EQ(r[0].end[2], 24 + c.height);
        }
        exports->BotLibShutdown();
    }
}

// Water everywhere, and a tiny liquid box whose grid lines cut out a 4-unit
// cube of an area.
TEST_F(Reach, SwimmingCostsOneOrMoreIntoASmallArea) {
    aasw::Desc desc;
    aasw::Box water, tiny;
    water.mins = {0, 0, 0};
    water.maxs = {512, 256, 256};
    water.liquid = CONTENTFLAG_WATER;
    tiny.mins = {300, 100, 100};
    tiny.maxs = {304, 104, 104};
    tiny.liquid = CONTENTFLAG_WATER;
    desc.boxes = {water, tiny};
    ASSERT_TRUE(calculate(nextName(), desc)) << prints();
    const int small = area(287, 87, 70), beside = area(280, 87, 70), below = area(280, 87, 50);
    ASSERT_LT(AAS_AreaVolume(small), 800);
    ASSERT_GE(AAS_AreaVolume(beside), 800);
    ASSERT_NE(below, beside);
    struct {
        int from, to, traveltime;
    } cases[] = {{beside, small, 201}, {small, beside, 1}, {below, beside, 1}};
    for (const auto &c : cases) {
        const std::vector<aas_reachability_s> r = between(c.from, c.to);
        ASSERT_EQ(r.size(), 1u) << c.from << " to " << c.to;
        EXPECT_EQ(r[0].traveltype, TRAVEL_SWIM);
        EXPECT_EQ(r[0].traveltime, c.traveltime);
        EXPECT_NE(r[0].facenum, 0);
    }
}

// A pool beside a ledge: the pool's liquid areas end at the grid line 8
// below its surface; the ledge floor lies `floor` above the pool's bottom
// of the air. A water jump needs liquid 18 below the ledge's edge.
TEST_F(Reach, WaterJumpNeedsLiquidJustBelowTheLedge) {
    const struct {
        float ledge;    // the ledge box's floor
        float rise;     // from the liquid area's top to the ledge's origin floor
        bool waterjump;
    } cases[] = {{-15, 17, true}, {18, 50, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ledge);
        aasw::Desc desc;
        aasw::Box pool, room, ledge;
        pool.mins = {0, 0, -128};
        pool.maxs = {256, 256, 0};
        pool.liquid = CONTENTFLAG_WATER;
        room.mins = {0, 0, 0};
        room.maxs = {256, 256, 256};
        ledge.mins = {256, 0, c.ledge};
        ledge.maxs = {512, 256, 256};
        desc.boxes = {pool, room, ledge};
        ASSERT_TRUE(calculate(nextName(), desc)) << prints();
        const int water = area(200, 128, -9.5f), top = area(256, 128, c.ledge + 25);
        ASSERT_TRUE(AAS_AreaSwim(water));
        ASSERT_FLOAT_EQ(aasworld.areas[top].mins[2] - aasworld.areas[water].maxs[2], c.rise);
        const std::vector<aas_reachability_s> r = between(water, top);
        if (c.waterjump) {
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0].traveltype, TRAVEL_WATERJUMP);
            EXPECT_EQ(r[0].traveltime, 400);
        } else {
            EXPECT_TRUE(r.empty());
        }
        exports->BotLibShutdown();
    }
}

// Two platforms across a 100-unit pit: the origin floors' edges are 70
// apart, too far to walk off and level, so a jump.
TEST_F(Reach, AJumpCrossesAGap) {
    aasw::Desc desc;
    aasw::Box a, pit, b;
    a.mins = {0, 0, 0};
    a.maxs = {256, 256, 256};
    pit.mins = {256, 0, -512};
    pit.maxs = {356, 256, 256};
    b.mins = {356, 0, 0};
    b.maxs = {612, 256, 256};
    desc.boxes = {a, pit, b};
    ASSERT_TRUE(calculate(nextName(), desc)) << prints();
    const int from = area(256, 128, 25), to = area(356, 128, 25);
    ASSERT_NE(from, to);
    std::vector<aas_reachability_s> r = between(from, to);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].traveltype, TRAVEL_JUMP);
    EXPECT_FLOAT_EQ(r[0].start[0], 271);
    EXPECT_FLOAT_EQ(r[0].end[0], 341);
    EXPECT_EQ(r[0].traveltime, 300 + (int)(70 * 240.0 / 320));
    r = between(to, from);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].traveltype, TRAVEL_JUMP);
    // Into the pit: a walk off the ledge, from the pair test or the last stage.
    const int bottom = area(300, 128, -487);
    ASSERT_NE(bottom, 0);
    bool down = false;
    for (int i = 1; i < AAS_NumAreas(); i++) {
        for (const aas_reachability_s &d : between(i, bottom)) down |= d.traveltype == TRAVEL_WALKOFFLEDGE;
    }
    EXPECT_TRUE(down);
}

// A shaft with a ladder on its +x wall, cut into stacked areas by the grid
// lines of a raised room beyond the top of the ladder.
TEST_F(Reach, StackedLaddersLinkBothWays) {
    aasw::Desc desc;
    aasw::Box shaft, top;
    shaft.mins = {0, 0, 0};
    shaft.maxs = {128, 128, 512};
    shaft.ladderSides = aasw::LADDER_POSX;
    top.mins = {128, 0, 256};
    top.maxs = {256, 128, 512};
    desc.boxes = {shaft, top};
    ASSERT_TRUE(calculate(nextName(), desc)) << prints();
    const int lower = area(100, 64, 200), upper = area(100, 64, 230);
    ASSERT_NE(lower, upper);
    ASSERT_TRUE(AAS_AreaLadder(lower) && AAS_AreaLadder(upper));
    for (const auto &pair : {std::make_pair(lower, upper), std::make_pair(upper, lower)}) {
        const std::vector<aas_reachability_s> r = between(pair.first, pair.second);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].traveltype, TRAVEL_LADDER);
        EXPECT_EQ(r[0].traveltime, 10);
        EXPECT_NE(r[0].facenum, 0);
        EXPECT_GT(r[0].edgenum, 0);
    }
    const std::vector<aas_reachability_s> up = between(lower, upper);
    EXPECT_LT(up[0].start[2], up[0].end[2]);
}

// Regression: a ladder whose face plane points into the wall sends the
// ladder-bottom trace off from inside solid; that must not link solid space.
TEST_F(Reach, LadderBottomTraceFromSolidLinksNothing) {
    aasw::Desc desc;
    aasw::Box left, right;
    left.mins = {0, 0, 0};
    left.maxs = {128, 128, 256};
    left.ladderSides = aasw::LADDER_POSY;
    right.mins = {128, 0, 0};
    right.maxs = {256, 128, 256};
    right.ladderSides = aasw::LADDER_POSY;
    desc.boxes = {left, right};
    aasw::AasData data;
    WithoutReachabilities(desc, &data);
    for (aas_face_s &f : data.faces) {
        if (f.faceflags & FACE_LADDER) f.planenum ^= 1;
    }
    ASSERT_TRUE(calculateFile(nextName(), desc, aasw::WriteAas(data))) << prints();
    EXPECT_EQ(count(TRAVEL_JUMP), 0);  // the ladder bottom's way back up
    EXPECT_GT(count(TRAVEL_LADDER), 0);    // the stacked ladder areas still link
}

TEST_F(Reach, AWorldOfOnlyTheNullAreaTakesThreeSlices) {
    aasw::Desc desc = TwoRooms(0);
    aasw::AasData data;
    WithoutReachabilities(desc, &data);
    data.vertexes.resize(1);
    data.edges.resize(1);
    data.edgeindex.clear();
    data.faces.resize(1);
    data.faceindex.clear();
    data.areas.resize(1);
    data.areasettings.resize(1);
    data.nodes = {aas_node_s{}, aas_node_s{0, {0, 0}}};
    data.portals.resize(1);
    data.portalindex.clear();
    data.clusters.resize(1);
    const std::vector<uint8_t> aas = aasw::WriteAas(data);
    ASSERT_EQ(loadLevel(nextName(), desc, &aas), 0) << prints();
    ASSERT_EQ(AAS_NumAreas(), 1);
    Fake().prints.clear();
    EXPECT_EQ(AAS_ContinueInitReachability(0), 1);
    EXPECT_EQ(prints(), "1:calculating reachability...\n1:\r 100.0%1:\nplease wait while storing reachability...\n");
    Fake().prints.clear();
    EXPECT_EQ(AAS_ContinueInitReachability(0), 1);
    EXPECT_EQ(prints(), "1:calculating clusters...\n");
    Fake().prints.clear();
    EXPECT_EQ(AAS_ContinueInitReachability(0), 0);
    EXPECT_EQ(prints(), "");
    EXPECT_EQ(aasworld.reachability.count, 1);
    EXPECT_TRUE(aasworld.savefile);
}

// With only four records left the one that empties the heap is still used;
// the message comes once and the rest of the calculation stores what it has.
TEST_F(Reach, AnExhaustedHeapWarnsOnceAndStoresWhatItHas) {
    const std::vector<uint8_t> aas = WithoutReachabilities(TwoRooms(10));
    ASSERT_EQ(loadLevel(nextName(), TwoRooms(10), &aas), 0) << prints();
    for (int i = 0; i < AAS_MAX_REACHABILITYSIZE - 4; i++) ASSERT_NE(AAS_AllocReachability(), nullptr);
    Fake().prints.clear();
    ASSERT_TRUE(runSlices());
    const std::string p = prints();
    const std::string message = "4:AAS_MAX_REACHABILITYSIZE\n";
    ASSERT_NE(p.find(message), std::string::npos) << p;
    EXPECT_EQ(p.find(message, p.find(message) + 1), std::string::npos) << p;
    EXPECT_EQ(aasworld.reachability.count, 5);
    EXPECT_EQ(aasworld.numlreachabilities, 0);
}

TEST_F(Reach, AFileWithReachabilitiesIsNotRecalculated) {
    ASSERT_EQ(loadLevel(nextName(), aasw::Corridor()), 0) << prints();
    const int size = aasworld.reachability.count;
    Fake().prints.clear();
    EXPECT_EQ(AAS_ContinueInitReachability(0), 0);
    EXPECT_EQ(prints(), "");
    EXPECT_EQ(aasworld.reachability.count, size);
    EXPECT_FALSE(aasworld.savefile);

    setVar("forcereachability", "1");
    ASSERT_EQ(exports->BotLibLoadMap(("reach" + std::to_string(levels - 1)).c_str()), 0) << prints();
    Fake().prints.clear();
    EXPECT_EQ(AAS_ContinueInitReachability(0), 1);
    EXPECT_EQ(prints().rfind("1:calculating reachability...\n", 0), 0u) << prints();
}

// The level as the game module sees it: frames run the calculation, the file
// is rewritten, and the next load uses the stored records as they are.
TEST_F(Reach, AComputedLevelIsRewrittenAndReloadedWithoutRecalculation) {
    aasw::Desc desc = TwoRooms(10);
    aasw::Box drop, shaft, top;
    drop.mins = {512, 0, -100};
    drop.maxs = {768, 256, 266};
    shaft.mins = {768, 0, -100};
    shaft.maxs = {896, 128, 512};
    shaft.ladderSides = aasw::LADDER_POSX;
    top.mins = {896, 0, 256};
    top.maxs = {1024, 128, 512};
    desc.boxes.push_back(drop);
    desc.boxes.push_back(shaft);
    desc.boxes.push_back(top);
    const std::string name = nextName();
    const std::vector<uint8_t> aas = WithoutReachabilities(desc);
    ASSERT_EQ(loadLevel(name, desc, &aas), 0) << prints();
    Fake().prints.clear();
    float time = 0;
    for (int frame = 0; frame < 10000 && !AAS_Initialized(); frame++) {
        ASSERT_EQ(exports->BotLibStartFrame(time += 0.05f), 0);
    }
    ASSERT_TRUE(AAS_Initialized()) << prints();
    const std::string p = prints();
    const std::string sequence[] = {"1:calculating reachability...\n", "1:\r",  "1:\r 100.0%",
                                    "1:\nplease wait while storing reachability...\n", "1:calculating clusters...\n",
                                    "1:maps/" + name + ".aas written successfully\n", "1:AAS initialized.\n"};
    size_t at = 0;
    for (const std::string &s : sequence) {
        const size_t found = p.find(s, at);
        ASSERT_NE(found, std::string::npos) << s << " in " << p;
        at = found;
    }
    const int walks = count(TRAVEL_WALK), ledges = count(TRAVEL_WALKOFFLEDGE), ladders = count(TRAVEL_LADDER);
    const int steps = count(TRAVEL_WALK, 0);
    const int size = aasworld.reachability.count;
    EXPECT_GT(walks, steps);
    EXPECT_GT(steps, 0);
    EXPECT_GT(ledges, 0);
    EXPECT_GT(ladders, 0);

    ASSERT_EQ(exports->BotLibLoadMap(name.c_str()), 0) << prints();
    Fake().prints.clear();
    EXPECT_EQ(aasworld.reachability.count, size);
    EXPECT_EQ(count(TRAVEL_WALK), walks);
    EXPECT_EQ(count(TRAVEL_WALK, 0), steps);
    EXPECT_EQ(count(TRAVEL_WALKOFFLEDGE), ledges);
    EXPECT_EQ(count(TRAVEL_LADDER), ladders);
    ASSERT_EQ(exports->BotLibStartFrame(time += 0.05f), 0);
    EXPECT_TRUE(AAS_Initialized());
    EXPECT_EQ(prints().find("calculating reachability"), std::string::npos) << prints();
    EXPECT_EQ(prints().find("written"), std::string::npos) << prints();
}
