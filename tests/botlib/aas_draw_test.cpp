// Debug drawing: the line pool of 1024 slots (the 1025th visible line is not
// drawn, cleared slots get new handles, a create that gives no handle shows
// nothing), permanent lines outside the pool, and face polygons in edge order
// or reversed.
#include "tests/botlib/aas_fixture.h"

#include <map>
#include <vector>

using bottest::AreaWorld;

namespace {

struct DrawLog {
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
void LineShow(int line, vec3_t, vec3_t, int) { Draw().shown[line]++; }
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
        numdebuglines = 0;
        AreaWorld::TearDown();
    }
};

}  // namespace

TEST_F(Drawing, TheLinePoolHoldsAThousandAndTwentyFourVisibleLines) {
    vec3_t a = {0, 0, 0}, b = {10, 0, 0};
    for (int i = 0; i < MAX_DEBUGLINES + 1; i++) AAS_DebugLine(a, b, 1);
    EXPECT_EQ(numdebuglines, MAX_DEBUGLINES);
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
    EXPECT_EQ(numdebuglines, 0);
    EXPECT_EQ(Draw().shown[1], 1);
    AAS_DebugLine(a, b, 1);
    EXPECT_EQ(debuglines[0], 2);
}

// A slot whose create gave no handle is not shown (handle 0 is nobody's).
TEST_F(Drawing, ALineWithoutAHandleIsNotShown) {
    Draw().handleLimit = 0;
    vec3_t a = {0, 0, 0}, b = {10, 0, 0};
    AAS_DebugLine(a, b, 1);
    AAS_PermanentLine(a, b, 1);
    EXPECT_TRUE(Draw().shown.empty());
    EXPECT_EQ(numdebuglines, 0);
    EXPECT_EQ(debuglines[0], 0);
}

TEST_F(Drawing, AFlippedFaceListsItsPointsInReverseEdgeOrder) {
    ASSERT_EQ(loadLevel("drawn", aasw::Corridor()), 0) << bottest::Fake().prints;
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
    AAS_ShowFacePolygon(aasworld.numfaces, 3, 0);
    EXPECT_EQ(bottest::Fake().prints, "3:facenum " + std::to_string(aasworld.numfaces) + " out of range\n");
}
