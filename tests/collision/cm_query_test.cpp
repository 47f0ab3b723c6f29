// Leaf, cluster, contents and area queries.
#include "tests/collision/cm_fixture.h"
#include "tests/collision/cm_rooms.h"

#include <gmock/gmock.h>

#include <set>

using namespace cmtest;
using ::testing::HasSubstr;

namespace {

// Fixture for a map with two areas and three clusters. With cm_noAreas at 1 all areas count as
// connected, so SetUp puts it back to 0 before each test; otherwise a closed portal could not be
// told from an open one.
class TwoRooms : public ::testing::Test {
  protected:
    void SetUp() override {
        LoadMapText("tworooms", kTwoRooms);
        Cvar_Set("cm_noAreas", "0");
    }
    // Goes from point to leaf and from leaf to cluster; -1 means the leaf belongs to no cluster.
    static int ClusterAt(float x, float y, float z) {
        vec3_t p = {x, y, z};
        return CM_LeafCluster(CM_PointLeafnum(p));
    }
    static int AreaAt(float x, float y, float z) {
        vec3_t p = {x, y, z};
        return CM_LeafArea(CM_PointLeafnum(p));
    }
};

TEST_F(TwoRooms, PointsFindTheirClusterAndArea) {
    struct {
        vec3_t p;
        int cluster, area;
    } cases[] = {
        {{-100, 0, 64}, 0, 0},
        {{64, 0, 64}, 1, 1},
        {{200, 0, 64}, 2, 1},
        {{127.9f, 0, 64}, 1, 1},
        // A point on a node plane goes to the front child (x >= 128).
        {{128, 0, 64}, 2, 1},
        {{0, 0, 500}, -1, -1},  // outside every region
    };
    for (auto &c : cases) {
        EXPECT_EQ(ClusterAt(c.p[0], c.p[1], c.p[2]), c.cluster) << c.p[0];
        EXPECT_EQ(AreaAt(c.p[0], c.p[1], c.p[2]), c.area) << c.p[0];
    }
    EXPECT_EQ(cmWorld.main.numAreas, 2);
    EXPECT_EQ(cmWorld.main.numClusters, 3);
}

TEST_F(TwoRooms, ClusterPVSRows) {
    // A row is a bit set with one bit per cluster: cluster 2 is byte 0, mask 0x04. Row 0 sees
    // clusters 0 and 1 but not 2, so its low three bits are 0x03.
    auto sees = [](int from, int to) { return (CM_ClusterPVS(from)[to >> 3] >> (to & 7)) & 1; };
    ASSERT_TRUE(cmWorld.main.vised);
    int expect[3][3] = {{1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++) EXPECT_EQ(sees(a, b), expect[a][b]) << a << " " << b;
    // A cluster outside the map gives the first row.
    EXPECT_EQ(CM_ClusterPVS(-1), CM_ClusterPVS(0));
    // With three clusters, 3 is the first number past the end. The comparison is of row addresses,
    // not of their bits.
    EXPECT_EQ(CM_ClusterPVS(3), CM_ClusterPVS(0));
}

TEST_F(TwoRooms, BoxLeafnumsKeepsTheLastClusterLeafWhenFull) {
    // The box runs from x = -50 to 200 and so crosses all three clusters.
    vec3_t mins = {-50, -10, 10}, maxs = {200, 10, 20};
    int all[64], one[1], lastAll = -5, lastOne = -5;
    int n = CM_BoxLeafnums(mins, maxs, all, 64, &lastAll);
    ASSERT_GE(n, 3);
    std::set<int> clusters;
    for (int i = 0; i < n; i++) clusters.insert(CM_LeafCluster(all[i]));
    EXPECT_EQ(clusters, (std::set<int>{0, 1, 2}));
    // The list has room for one leaf, so the count stops at 1, yet the last leaf must match the
    // one found with room for 64.
    EXPECT_EQ(CM_BoxLeafnums(mins, maxs, one, 1, &lastOne), 1);
    EXPECT_EQ(one[0], all[0]);
    EXPECT_EQ(lastOne, lastAll);
    EXPECT_NE(CM_LeafCluster(lastOne), -1);
}

TEST_F(TwoRooms, AreaPortalsConnectAndDisconnect) {
    EXPECT_FALSE(CM_AreasConnected(0, 1));
    CM_AdjustAreaPortalState(0, 1, ktrue);
    EXPECT_TRUE(CM_AreasConnected(0, 1));
    byte bits[32] = {};
    EXPECT_EQ(CM_WriteAreaBits(bits, 0), 1);
    EXPECT_EQ(bits[0], 0x03);

    // Openings are counted per pair of areas: this second one makes 2, the first close leaves 1
    // and the areas stay joined, and the next close reaches 0. The order of the two areas does not
    // matter, as the last close names them reversed.
    CM_AdjustAreaPortalState(0, 1, ktrue);
    CM_AdjustAreaPortalState(0, 1, kfalse);
    EXPECT_TRUE(CM_AreasConnected(1, 0));
    CM_AdjustAreaPortalState(1, 0, kfalse);
    EXPECT_FALSE(CM_AreasConnected(0, 1));
    // The buffer still holds 0x03 from the first call; clearing it ensures that 0x02, area 1
    // alone, comes from this one.
    memset(bits, 0, sizeof(bits));
    CM_WriteAreaBits(bits, 1);
    EXPECT_EQ(bits[0], 0x02);

    CM_AdjustAreaPortalState(-1, 0, ktrue);  // a negative area is ignored
    EXPECT_FALSE(CM_AreasConnected(-1, 0));
    EXPECT_FALSE(CM_AreasConnected(0, 1));
}

TEST_F(TwoRooms, NoAreasConnectsEverything) {
    Cvar_Set("cm_noAreas", "1");
    EXPECT_TRUE(CM_AreasConnected(-1, -1));
    EXPECT_TRUE(CM_AreasConnected(0, 1));
    byte bits[32] = {};
    EXPECT_EQ(CM_WriteAreaBits(bits, 0), 1);
    // The whole byte is filled, although only two areas exist.
    EXPECT_EQ(bits[0], 0xFF);
    Cvar_Set("cm_noAreas", "0");
    memset(bits, 0, sizeof(bits));
    CM_WriteAreaBits(bits, -1);
    EXPECT_EQ(bits[0], 0xFF);
}

TEST_F(TwoRooms, AreaErrors) {
    // The block runs in a child process, so its portal changes never reach this one. The count
    // goes 1, 0, and the second close would make it -1.
    EXPECT_DEATH(
        {
            CM_AdjustAreaPortalState(0, 1, ktrue);
            CM_AdjustAreaPortalState(0, 1, kfalse);
            CM_AdjustAreaPortalState(0, 1, kfalse);
        },
        HasSubstr("CM_AdjustAreaPortalState: negative reference count"));
    EXPECT_DEATH(CM_AdjustAreaPortalState(0, 2, ktrue),
                 HasSubstr("CM_ChangeAreaPortalState: bad area number"));
    EXPECT_DEATH(CM_AreasConnected(0, 2), HasSubstr("area >= cmg.numAreas"));
}

TEST(AreaBits, NineAreasTakeTwoBytes) {
    bspw::MapDesc d;
    d.AddRoom(0, {0, -64, 0}, {9 * 64, 64, 64}, 8);
    for (int a = 0; a < 9; a++)
        d.regions.push_back({a, a, {a * 64.0f, -64, 0}, {a * 64.0f + 64, 64, 64}});
    LoadMap("nine", bspw::WriteBsp(d));
    // This test has no fixture to reset the cvar, and at 1 the bytes would be 0xFF.
    Cvar_Set("cm_noAreas", "0");
    ASSERT_EQ(cmWorld.main.numAreas, 9);
    byte bits[32] = {};
    EXPECT_EQ(CM_WriteAreaBits(bits, 8), 2);
    // No portal is open, so area 8 reaches only itself: bit 0 of byte 1, since 8 >> 3 is 1 and 8 &
    // 7 is 0.
    EXPECT_EQ(bits[0], 0);
    EXPECT_EQ(bits[1], 0x01);
}

class RoomContents : public ::testing::Test {
  protected:
    void SetUp() override { LoadMapText("room", kRoom); }
};

TEST_F(RoomContents, PointContentsOfTheRoom) {
    struct {
        const char *name;
        vec3_t p;
        int contents;
    } cases[] = {
        {"in the monster clip", {150, 150, 32}, MONSTERCLIP},
        {"in the air", {0, 100, 100}, 0},
        {"inside the box", {0, 0, 32}, SOLID},
        {"on a side of the box", {32, 0, 32}, SOLID},
        {"under the ramp's slope", {-190, -150, 50}, SOLID},
        {"over the ramp's slope, inside its bounds", {-150, -150, 80}, 0},
        {"in a wall", {264, 0, 100}, SOLID},
    };
    for (auto &c : cases) EXPECT_EQ(CM_PointContents(c.p, 0), c.contents) << c.name;
}

TEST_F(RoomContents, TransformedPointContents) {
    vec3_t origin = {0, 0, 0}, yaw90 = {0, 90, 0}, flat = {0, 0, 0};
    // A yaw of 90 takes (x, y) to (-y, x), so the point must be turned back into the model's frame
    // before the test. Unturned, the same point misses the door.
    vec3_t p = {-175, -48, 64};  // the door's (-48, 175) after the turn
    EXPECT_EQ(CM_TransformedPointContents(p, 1, origin, yaw90), SOLID);
    EXPECT_EQ(CM_TransformedPointContents(p, 1, origin, flat), 0);
    vec3_t moved = {0, 0, 1000}, q = {-48, 175, 1064};
    EXPECT_EQ(CM_TransformedPointContents(q, 1, moved, flat), SOLID);
}

// A point against the temporary capsule tests the capsule itself.
TEST_F(RoomContents, PointContentsOfTheTemporaryCapsule) {
    // The capsule has radius 16 and its upper sphere is centred at z = 24. The point (15, 15, 38)
    // is about 25 from that centre, hence outside, while (0, 0, 39) is 15 away and inside.
    vec3_t mins = {-16, -16, -24}, maxs = {16, 16, 40};
    CM_TempBoxModel(mins, maxs, ktrue);
    struct {
        vec3_t p;
        int contents;
    } cases[] = {
        {{0, 0, 8}, CONTENTFLAG_BODY},
        {{0, 0, 39}, CONTENTFLAG_BODY},
        {{15, 0, 8}, CONTENTFLAG_BODY},
        {{15, 15, 38}, 0},  // a corner of the bounds, outside the rounded end
        {{17, 0, 8}, 0},
    };
    for (auto &c : cases) EXPECT_EQ(CM_PointContents(c.p, CLIPHANDLE_TEMPCAPSULE), c.contents);
    // The point (3, 3, 3) is about 5.2 from the centre, so a rounded shape of radius 4 would leave
    // it out; only a true box holds it.
    vec3_t bmin = {-4, -4, -4}, bmax = {4, 4, 4}, in = {3, 3, 3}, out = {5, 0, 0};
    CM_TempBoxModel(bmin, bmax, kfalse);
    EXPECT_EQ(CM_PointContents(in, CLIPHANDLE_TEMPBOX), CONTENTFLAG_BODY);
    EXPECT_EQ(CM_PointContents(out, CLIPHANDLE_TEMPBOX), 0);
}

}  // namespace
