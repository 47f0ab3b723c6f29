// Debug drawing: the line pool of 1024 slots (the 1025th visible line is not
// drawn, cleared slots get new handles, a create that gives no handle shows
// nothing), permanent lines outside the pool, and face polygons in edge order
// or reversed, and a reachability shown with the movement it stands for.
#include "tests/botlib/aas_fixture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

using bottest::AreaWorld;

namespace {

struct ShownLine {
    std::array<float, 3> start, end;
    int colour;
};
struct DrawLog {
    std::vector<ShownLine> lines;  // every show, in order
    int nextHandle = 1;
    int handleLimit = 1 << 30;  // creates beyond it give 0
    std::map<int, int> shown;   // handle -> times shown
    std::vector<int> deleted;
    std::vector<std::vector<std::array<float, 3>>> polygons;
};
DrawLog &Draw() {
    static DrawLog log;
    return log;
}
int LineCreate(void) { return Draw().nextHandle <= Draw().handleLimit ? Draw().nextHandle++ : 0; }
void LineDelete(int line) { Draw().deleted.push_back(line); }
void LineShow(int line, vec3_t start, vec3_t end, int colour) {
    Draw().shown[line]++;
    Draw().lines.push_back({{start[0], start[1], start[2]}, {end[0], end[1], end[2]}, colour});
}
int PolygonCreate(int, int numPoints, vec3_t *points) {
    std::vector<std::array<float, 3>> p;
    for (int i = 0; i < numPoints; i++) p.push_back({points[i][0], points[i][1], points[i][2]});
    Draw().polygons.push_back(p);
    return (int)Draw().polygons.size();
}
void PolygonDelete(int) {}

class Drawing : public AreaWorld {
protected:
    void customise(botlib_import_s *import) override {
        AreaWorld::customise(import);
        import->DebugLineCreate = LineCreate;
        import->DebugLineDelete = LineDelete;
        import->DebugLineShow = LineShow;
        import->DebugPolygonCreate = PolygonCreate;
        import->DebugPolygonDelete = PolygonDelete;
        Draw() = DrawLog();
    }
    void TearDown() override {
        AAS_ClearShownDebugLines();
        AAS_ClearShownPolygons();
        AAS_DebugLinePool().created = 0;
        AreaWorld::TearDown();
    }
};

}  // namespace

TEST_F(Drawing, TheLinePoolHoldsAThousandAndTwentyFourVisibleLines) {
    vec3_t a = {0, 0, 0}, b = {10, 0, 0};
    for (int i = 0; i < MAX_DEBUGLINES + 1; i++) AAS_DebugLine(a, b, 1);
    EXPECT_EQ(AAS_DebugLinePool().created, MAX_DEBUGLINES);
    EXPECT_EQ((int)Draw().shown.size(), MAX_DEBUGLINES);
    EXPECT_EQ(Draw().shown.count(MAX_DEBUGLINES + 1), 0u);
    AAS_ClearShownDebugLines();
    EXPECT_EQ((int)Draw().deleted.size(), MAX_DEBUGLINES);
    AAS_DebugLine(a, b, 2);
    EXPECT_EQ(Draw().shown.count(MAX_DEBUGLINES + 1), 1u);  // a new handle
}

TEST_F(Drawing, PermanentLinesStayOutOfThePool) {
    vec3_t a = {0, 0, 0}, b = {10, 0, 0};
    AAS_PermanentLine(a, b, 1);
    EXPECT_EQ(AAS_DebugLinePool().created, 0);
    EXPECT_EQ(Draw().shown[1], 1);
    AAS_DebugLine(a, b, 1);
    EXPECT_EQ(AAS_DebugLinePool().handles[0], 2);
}

// A slot whose create gave no handle is not shown (handle 0 is nobody's).
TEST_F(Drawing, ALineWithoutAHandleIsNotShown) {
    Draw().handleLimit = 0;
    vec3_t a = {0, 0, 0}, b = {10, 0, 0};
    AAS_DebugLine(a, b, 1);
    AAS_PermanentLine(a, b, 1);
    EXPECT_TRUE(Draw().shown.empty());
    EXPECT_EQ(AAS_DebugLinePool().created, 0);
    EXPECT_EQ(AAS_DebugLinePool().handles[0], 0);
}

TEST_F(Drawing, AFlippedFaceListsItsPointsInReverseEdgeOrder) {
    ASSERT_EQ(loadLevel("drawn", aasw::Corridor()), 0) << bottest::Fake().prints.tagged();
    AAS_ShowFacePolygon(1, 3, 0);
    AAS_ShowFacePolygon(1, 3, 1);
    ASSERT_EQ(Draw().polygons.size(), 2u);
    std::vector<std::array<float, 3>> forward = Draw().polygons[0], flipped = Draw().polygons[1];
    ASSERT_EQ(forward.size(), 4u);
    ASSERT_EQ(flipped.size(), 4u);
    // Each point is an edge's first vertex in its direction of use, so the
    // flipped list is the same edges taken from the last.
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(flipped[i], forward[3 - i]) << i;
    bottest::Fake().prints.clear();
    AAS_ShowFacePolygon(aasworld.faces.count, 3, 0);
    EXPECT_EQ(bottest::Fake().prints.tagged(), "3:facenum " + std::to_string(aasworld.faces.count) + " out of range\n");
}

// A reachability is shown as its arrow and, for the kinds that fly, the
// predicted path (colour 1) from its start; a jump also marks its run-up start
// with a cross of size 4.
TEST_F(Drawing, AReachabilityShowsThePredictedMovementOfItsKind) {
    aasw::Desc desc;
    aasw::Box high, low;
    high.mins = {0, 0, 64};
    high.maxs = {256, 256, 400};
    low.mins = {256, 0, 0};
    low.maxs = {768, 256, 400};
    desc.boxes = {high, low};
    ASSERT_EQ(loadLevel("ledge", desc), 0) << bottest::Fake().prints.tagged();
    vec3_t below = {300, 128, 30};
    const int lowarea = AAS_PointAreaNum(below);
    ASSERT_NE(lowarea, 0);
    struct Case {
        int traveltype;
        int facenum, edgenum;  // a jump pad's vertical and horizontal speeds
        bool path, cross;
    } cases[] = {
        {TRAVEL_WALK, 0, 0, false, false},          {TRAVEL_WALKOFFLEDGE, 0, 0, true, false},
        {TRAVEL_JUMP, 0, 0, true, true},            {TRAVEL_JUMPPAD, 400, 150, true, false},
        {TRAVEL_ROCKETJUMP | 0x1000000, 0, 0, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.traveltype);
        AAS_ClearShownDebugLines();
        Draw().lines.clear();
        aas_reachability_s r{};
        r.areanum = lowarea;
        r.traveltype = c.traveltype;
        r.facenum = c.facenum;
        r.edgenum = c.edgenum;
        VectorSet(r.start, 240, 128, 88);
        VectorSet(r.end, 300, 128, 24);
        AAS_ShowReachability(&r);
        ASSERT_GE(Draw().lines.size(), 3u);
        EXPECT_EQ(Draw().lines[0].colour, 3);  // the arrow: its line, then two heads
        EXPECT_EQ(Draw().lines[1].colour, 4);
        EXPECT_EQ(Draw().lines[2].colour, 4);
        std::vector<ShownLine> path, crosses;
        for (size_t i = 3; i < Draw().lines.size(); i++) {
            const ShownLine &l = Draw().lines[i];
            if (l.colour == 1) path.push_back(l);
            const float dx = l.end[0] - l.start[0], dy = l.end[1] - l.start[1], dz = l.end[2] - l.start[2];
            if (l.colour == 3 && std::fabs(std::sqrt(dx * dx + dy * dy + dz * dz) - 8) < 0.01f) crosses.push_back(l);
        }
        EXPECT_EQ(!path.empty(), c.path);
        EXPECT_EQ(crosses.size(), c.cross ? 3u : 0u);
        if (path.empty()) continue;
        EXPECT_EQ(path.front().start, (std::array<float, 3>{240, 128, 88.25f}));
        float top = 0;
        for (const ShownLine &l : path) top = std::max(top, l.end[2]);
        if ((c.traveltype & TRAVELTYPE_MASK) == TRAVEL_JUMPPAD) {
            EXPECT_GT(top, 150);  // thrown up by 400 units/s
        }
        if ((c.traveltype & TRAVELTYPE_MASK) != TRAVEL_ROCKETJUMP) {
            EXPECT_GT(path.back().end[0], 256);  // lands beyond the ledge, on the low floor
            EXPECT_NEAR(path.back().end[2], 24, 1);
        }
    }
}

// The debug run clears the shown lines, draws the predicted jump and says
// when the player left the ground.
TEST_F(Drawing, TheMovementTestReportsLeavingTheGround) {
    aasw::Desc desc;
    aasw::Box room;
    room.mins = {0, 0, 0};
    room.maxs = {512, 256, 256};
    desc.boxes = {room};
    ASSERT_EQ(loadLevel("room", desc), 0) << bottest::Fake().prints.tagged();
    vec3_t a = {0, 0, 0}, b = {10, 0, 0};
    AAS_DebugLine(a, b, 2);
    Draw().lines.clear();
    bottest::Fake().prints.clear();
    vec3_t origin = {128, 128, 24}, dir = {1, 0, 0}, above = {128, 128, 30};
    ASSERT_NE(AAS_PointAreaNum(above), 0);  // standing in the room
    AAS_TestMovementPrediction(-1, origin, dir);
    EXPECT_EQ(Draw().deleted, std::vector<int>{1});
    ASSERT_FALSE(Draw().lines.empty());
    EXPECT_EQ(Draw().lines.front().colour, 1);
    EXPECT_GT(Draw().lines.back().end[2], 24.25f);  // rising
    EXPECT_EQ(bottest::Fake().prints.tagged(), "1:leave ground\n");
}
