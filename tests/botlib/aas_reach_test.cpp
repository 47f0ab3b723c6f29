// The reachability calculation's helpers: the per-area count and its range
// message, face area and area volume on a generated box area, and the fall
// and jump figures of the default physics.
#include "tests/botlib/aas_fixture.h"

using bottest::AreaWorld;
using bottest::Fake;

TEST_F(AreaWorld, FaceAreaAndVolumeOfABoxArea) {
    aasw::Desc desc;
    aasw::Box room;
    room.mins = {0, 0, 0};
    room.maxs = {94, 94, 128};  // origins from 15 to 79: a 64-unit square floor
    desc.boxes = {room};
    ASSERT_EQ(loadLevel("square", desc), 0) << prints();
    vec3_t p = {47, 47, 50};
    const int areanum = AAS_PointAreaNum(p);
    ASSERT_NE(areanum, 0);
    const aas_area_s &area = aasworld.areas[areanum];
    const float height = area.maxs[2] - area.mins[2];
    EXPECT_FLOAT_EQ(AAS_AreaGroundFaceArea(areanum), 4096);
    EXPECT_NEAR(AAS_AreaVolume(areanum), 4096 * height, 0.5f);
    vec3_t centre;
    for (int i = 0; i < area.numfaces; i++) {
        aas_face_s *face = &aasworld.faces[std::abs(aasworld.faceindex[area.firstface + i])];
        if (!(face->faceflags & FACE_GROUND)) continue;
        EXPECT_FLOAT_EQ(AAS_FaceArea(face), 4096);
        AAS_FaceCenter(aasworld.faceindex[area.firstface + i], centre);
        EXPECT_FLOAT_EQ(centre[0], 47);
        EXPECT_FLOAT_EQ(centre[2], area.mins[2]);
        aas_face_s twoEdges = *face;
        twoEdges.numedges = 2;
        EXPECT_EQ(AAS_FaceArea(&twoEdges), 0);
    }
    EXPECT_EQ(exports->aas.AAS_AreaReachability(areanum), 0);
    Fake().prints.clear();
    EXPECT_EQ(exports->aas.AAS_AreaReachability(AAS_NumAreas()), 0);
    EXPECT_EQ(prints(), "4:AAS_AreaReachability: areanum " + std::to_string(AAS_NumAreas()) + " out of range\n");
}

TEST_F(AreaWorld, FallAndJumpFiguresOfTheDefaultPhysics) {
    ASSERT_EQ(loadLevel("figures", aasw::Corridor()), 0) << prints();  // the map load reads the settings
    EXPECT_FLOAT_EQ(AAS_FallDelta(250), 40);
    EXPECT_FLOAT_EQ(AAS_FallDelta(-250), 40);
    EXPECT_EQ(AAS_FallDamageDistance(), 187);
    EXPECT_FLOAT_EQ(AAS_MaxJumpHeight(270), 45.5625f);
    EXPECT_NEAR(AAS_MaxJumpDistance(270), 320 * (270.0f / 800 + std::sqrt(450.0f / 400)), 0.01f);
    EXPECT_EQ(AAS_BarrierJumpTravelTime(), 3);  // 270 / 80 = 3.375, truncated
    const auto saved = aassettings;
    aassettings.phys_jumpvel = 400;
    EXPECT_EQ(AAS_BarrierJumpTravelTime(), 5);
    aassettings.phys_gravity = 400;
    EXPECT_EQ(AAS_BarrierJumpTravelTime(), 10);
    aassettings = saved;
}
