// Area queries over the test corridor: point areas (a point on a node plane
// goes to the back), box traces agreeing with engine traces of the same box
// (no hit, a wall 0.125 short with the plane facing the start, start solid,
// an entity that blocks unless ignored), the areas along a line in order,
// box areas leaving the link heap as it was, area info, and relinking.
#include "tests/botlib/aas_fixture.h"

#include <cmath>
#include <cstring>

using bottest::AreaWorld;
using bottest::Fake;

namespace {

class Corridor : public AreaWorld {
protected:
    void SetUp() override {
        AreaWorld::SetUp();
        ASSERT_EQ(loadLevel("corridor", aasw::Corridor()), 0) << prints();
    }
    int area(float x, float y, float z) {
        vec3_t p = {x, y, z};
        return exports->aas.AAS_PointAreaNum(p);
    }
    // The engine's answer for the normal presence box.
    trace_s engineTrace(const vec3_t start, const vec3_t end) {
        trace_s tr;
        vec3_t mins, maxs;
        AAS_PresenceTypeBoundingBox(PRESENCE_NORMAL, mins, maxs);
        CM_BoxTrace(&tr, start, end, mins, maxs, 0, CONTENTFLAG_SOLID, 0);
        return tr;
    }
    void linkEntity(int number, const vec3_t origin, float half) {
        bot_entitystate_s state = {};
        state.solid = SOLID_BBOX;
        VectorCopy(origin, state.origin);
        VectorSet(state.mins, -half, -half, -half);
        VectorSet(state.maxs, half, half, half);
        ASSERT_EQ(exports->BotLibUpdateEntity(number, &state), 0);
        bottest::Entity().number = number;
        VectorCopy(origin, bottest::Entity().origin);
        VectorCopy(state.mins, bottest::Entity().mins);
        VectorCopy(state.maxs, bottest::Entity().maxs);
    }
};

}  // namespace

TEST_F(Corridor, PointsFindTheirAreasAndSolidGivesZero) {
    const int a = area(128, 128, 50), b = area(384, 128, 50), c = area(640, 128, 50);
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_NE(c, 0);
    EXPECT_NE(a, c);
    EXPECT_EQ(area(128, 128, 10), 0);   // too near the floor for an origin
    EXPECT_EQ(area(384, 20, 50), 0);    // beside the middle box
    EXPECT_EQ(area(-100, 128, 50), 0);  // outside everything
    // x = 241 is an area boundary (256 - 15): the point goes to the back child.
    EXPECT_EQ(area(241, 128, 50), area(240, 128, 50));
    EXPECT_NE(area(241, 128, 50), area(242, 128, 50));
    EXPECT_EQ(AAS_AreaPresenceType(area(128, 128, 50)), PRESENCE_NORMAL | PRESENCE_CROUCH);
    EXPECT_EQ(AAS_AreaPresenceType(area(128, 128, 110)), PRESENCE_CROUCH);
}

TEST_F(Corridor, BoxTracesAgreeWithEngineTraces) {
    struct Case {
        const char *name;
        vec3_t start, end;
    };
    const Case cases[] = {
        {"through the openings", {64, 128, 50}, {700, 128, 50}},
        {"into a side wall", {128, 128, 50}, {128, 400, 50}},
        {"into the far wall", {128, 128, 50}, {-300, 128, 50}},
        {"down to the floor", {640, 100, 80}, {640, 100, -50}},
        {"up to the ceiling", {640, 100, 40}, {640, 100, 300}},
        {"diagonal into the middle box's wall", {200, 200, 50}, {400, 250, 50}},
    };
    for (const Case &c : cases) {
        vec3_t start, end;
        VectorCopy(c.start, start);
        VectorCopy(c.end, end);
        const aas_trace_s t = AAS_TraceClientBBox(start, end, PRESENCE_NORMAL, -1);
        const trace_s e = engineTrace(start, end);
        EXPECT_EQ(t.startsolid, 0) << c.name;
        EXPECT_NEAR(t.fraction, e.fraction, 0.01f) << c.name;
        for (int i = 0; i < 3; i++) EXPECT_NEAR(t.endpos[i], e.endpos[i], 0.3f) << c.name << " axis " << i;
        if (e.fraction < 1) {
            // The reported plane faces the start.
            vec3_t dir;
            VectorSubtract(end, start, dir);
            EXPECT_LT(DotProduct(dir, aasworld.planes[t.planenum].normal), 0) << c.name;
            // Stopped by solid space or by an area without the normal presence.
            EXPECT_TRUE(t.area == 0 || !(AAS_AreaPresenceType(t.area) & PRESENCE_NORMAL)) << c.name;
        } else {
            EXPECT_EQ(t.planenum, 0) << c.name;
            EXPECT_NE(t.lastarea, 0) << c.name;
        }
    }
}

// The split point lies 0.125 before the plane and the end another 0.125
// back along the direction.
TEST_F(Corridor, WallStopsTheTraceShortOfThePlaneFacingTheStart) {
    vec3_t start = {128, 128, 50}, end = {128, 400, 50};
    const aas_trace_s t = AAS_TraceClientBBox(start, end, PRESENCE_NORMAL, -1);
    EXPECT_FLOAT_EQ(t.endpos[1], 241 - 0.25f);
    EXPECT_FLOAT_EQ(t.fraction, (241 - 0.125f - 128) / 272);
    EXPECT_FLOAT_EQ(aasworld.planes[t.planenum].normal[1], -1);
    EXPECT_EQ(t.lastarea, area(128, 240, 50));
}

TEST_F(Corridor, StartInSolidOrWithoutThePresenceIsStartSolid) {
    vec3_t start = {128, 128, 10}, end = {128, 200, 50};
    aas_trace_s t = AAS_TraceClientBBox(start, end, PRESENCE_NORMAL, -1);
    EXPECT_EQ(t.startsolid, 1);
    EXPECT_EQ(t.fraction, 0);
    EXPECT_TRUE(VectorCompare(t.endpos, start));
    EXPECT_EQ(t.area, 0);
    EXPECT_TRUE(engineTrace(start, end).startsolid);
    vec3_t crouched = {128, 128, 110};
    t = AAS_TraceClientBBox(crouched, end, PRESENCE_NORMAL, -1);
    EXPECT_EQ(t.startsolid, 1);
    EXPECT_EQ(t.area, area(128, 128, 110));
    EXPECT_EQ(AAS_TraceClientBBox(crouched, end, PRESENCE_CROUCH, -1).startsolid, 0);
}

TEST_F(Corridor, AnEntityBlocksUnlessIgnored) {
    exports->BotLibStartFrame(0.1f);
    const vec3_t origin = {128, 200, 50};
    linkEntity(40, origin, 8);
    vec3_t start = {128, 128, 50}, end = {128, 230, 50};
    aas_trace_s t = AAS_TraceClientBBox(start, end, PRESENCE_NORMAL, 0);
    EXPECT_EQ(t.ent, 40);
    trace_s e;
    vec3_t absmins = {120, 192, 42}, absmaxs = {136, 208, 58}, mins, maxs;
    AAS_PresenceTypeBoundingBox(PRESENCE_NORMAL, mins, maxs);
    CM_BoxTrace(&e, start, end, mins, maxs, CM_TempBoxModel(absmins, absmaxs, 0), -1, 0);
    EXPECT_NEAR(t.fraction, e.fraction, 0.01f);
    EXPECT_LT(t.fraction, 1);
    EXPECT_EQ(AAS_TraceClientBBox(start, end, PRESENCE_NORMAL, 40).fraction, 1);  // ignored
    EXPECT_EQ(AAS_TraceClientBBox(start, end, PRESENCE_NORMAL, -1).fraction, 1);  // no entity tests
}

TEST_F(Corridor, AreasAlongALineComeInOrder) {
    vec3_t start = {64, 128, 50}, end = {700, 128, 50};
    int areas[64];
    vec3_t points[64];
    const int n = exports->aas.AAS_TraceAreas(start, end, areas, points, 64);
    ASSERT_GE(n, 3);
    EXPECT_EQ(areas[0], area(64, 128, 50));
    EXPECT_EQ(areas[n - 1], area(700, 128, 50));
    EXPECT_TRUE(VectorCompare(points[0], start));
    for (int i = 1; i < n; i++) {
        EXPECT_GT(points[i][0], points[i - 1][0]) << i;
        const aas_area_s &a = aasworld.areas[areas[i]];
        EXPECT_NEAR(points[i][0], a.mins[0], 0.01f) << i;  // entered through its low side
    }
    int one[2] = {-7, -7};
    EXPECT_EQ(exports->aas.AAS_TraceAreas(start, end, one, nullptr, 1), 1);
    EXPECT_EQ(one[0], areas[0]);
    EXPECT_EQ(one[1], -7);
    EXPECT_EQ(exports->aas.AAS_TraceAreas(start, end, one, nullptr, 0), 0);
    EXPECT_EQ(one[0], areas[0]);  // nothing written for a maximum below 1
}

TEST_F(Corridor, BoxAreasLeaveTheLinkHeapAsItWas) {
    exports->BotLibStartFrame(0.1f);
    const vec3_t origin = {128, 128, 50};
    linkEntity(41, origin, 8);
    std::vector<aas_link_s *> heads(aasworld.arealinkedentities, aasworld.arealinkedentities + AAS_NumAreas());
    aas_link_s *freelinks = aasworld.freelinks;
    vec3_t mins = {200, 100, 30}, maxs = {300, 150, 60};
    int areas[32];
    const int n = exports->aas.AAS_BBoxAreas(mins, maxs, areas, 32);
    EXPECT_GE(n, 2);
    for (int i = 0; i < n; i++) {
        for (int j = i + 1; j < n; j++) EXPECT_NE(areas[i], areas[j]);  // each area once
    }
    EXPECT_EQ(aasworld.freelinks, freelinks);
    for (int i = 0; i < AAS_NumAreas(); i++) EXPECT_EQ(aasworld.arealinkedentities[i], heads[i]) << i;
    int one[2] = {-7, -7};
    EXPECT_EQ(exports->aas.AAS_BBoxAreas(mins, maxs, one, 1), 1);
    EXPECT_EQ(one[1], -7);
    EXPECT_EQ(exports->aas.AAS_BBoxAreas(mins, maxs, one + 1, 0), 0);
    EXPECT_EQ(one[1], -7);
}

TEST_F(Corridor, AreaInfoFillsFiftyTwoBytesForValidAreas) {
    aas_areainfo_s info;
    const int a = area(128, 128, 50);
    EXPECT_EQ(exports->aas.AAS_AreaInfo(a, &info), 52);
    EXPECT_EQ(info.presencetype, PRESENCE_NORMAL | PRESENCE_CROUCH);
    EXPECT_TRUE(VectorCompare(info.center, aasworld.areas[a].center));
    Fake().prints.clear();
    EXPECT_EQ(exports->aas.AAS_AreaInfo(0, &info), 0);
    EXPECT_EQ(exports->aas.AAS_AreaInfo(AAS_NumAreas(), &info), 0);
    EXPECT_EQ(prints(), "3:AAS_AreaInfo: areanum 0 out of range\n3:AAS_AreaInfo: areanum " +
                            std::to_string(AAS_NumAreas()) + " out of range\n");
    EXPECT_EQ(exports->aas.AAS_AreaInfo(a, nullptr), 0);
}

// Relinking: a box entity whose only change is its angles keeps its links; an
// inline model's angle change and any origin change relink.
TEST_F(Corridor, RelinkRules) {
    exports->BotLibStartFrame(0.1f);
    exports->BotLibStartFrame(0.2f);  // past frame 1, which relinks everything
    bot_entitystate_s box = {};
    box.solid = SOLID_BBOX;
    VectorSet(box.origin, 128, 128, 50);
    VectorSet(box.mins, -8, -8, -8);
    VectorSet(box.maxs, 8, 8, 8);
    ASSERT_EQ(exports->BotLibUpdateEntity(42, &box), 0);
    aas_entity_s &ent = aasworld.entities[42];
    ASSERT_NE(ent.areas, nullptr);
    auto forgetLinks = [&]() {
        AAS_UnlinkFromAreas(ent.areas);
        ent.areas = nullptr;
    };
    forgetLinks();
    box.angles[1] = 90;
    ASSERT_EQ(exports->BotLibUpdateEntity(42, &box), 0);
    EXPECT_EQ(ent.areas, nullptr);  // angles only: no relink
    EXPECT_EQ(ent.i.angles[1], 90);
    box.origin[0] = 640;
    ASSERT_EQ(exports->BotLibUpdateEntity(42, &box), 0);
    ASSERT_NE(ent.areas, nullptr);
    EXPECT_EQ(ent.areas->areanum, area(640, 128, 50));

    bot_entitystate_s model = {};
    model.solid = SOLID_BSP;
    model.modelindex = 0;
    VectorSet(model.origin, 128, 128, 50);
    ASSERT_EQ(exports->BotLibUpdateEntity(43, &model), 0);
    aas_entity_s &mover = aasworld.entities[43];
    AAS_UnlinkFromAreas(mover.areas);
    mover.areas = nullptr;
    model.angles[1] = 45;
    ASSERT_EQ(exports->BotLibUpdateEntity(43, &model), 0);
    EXPECT_NE(mover.areas, nullptr);  // an inline model's angles relink

    // Not updated in a frame: unlinked at the next frame start.
    exports->BotLibStartFrame(0.3f);
    EXPECT_EQ(AAS_NextEntity(-1), 0);
    exports->BotLibStartFrame(0.4f);
    EXPECT_EQ(ent.areas, nullptr);
    EXPECT_EQ(mover.areas, nullptr);
}
