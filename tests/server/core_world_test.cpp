// World sectors, entity links, area queries and server traces against
// entities on a generated room (floor at z = 0, inside -256..256 in x and y).
#include "tests/server/core_fixture.h"
#include "tests/collision/cm_rooms.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using svtest::Entities;
using svtest::LinkBox;

constexpr int kSolid = CONTENTFLAG_SOLID;
constexpr int kBody = CONTENTFLAG_BODY;
constexpr int kMaskPlayer = 0x1301;
constexpr int kMonsterClip = 0x20;
// Entity boxes are traced as the collision model's temporary box, whose
// brush has body contents: a mask must hold the body bit to hit one.
constexpr int kMaskShot = kSolid | kBody;

const vec3_t kBoxMins = {-16, -16, 0}, kBoxMaxs = {16, 16, 64};
const vec3_t kBoxOrigin = {150, -150, 0};  // free floor, clear of the room's brushes

class World : public ::testing::Test {
protected:
    void SetUp() override { svtest::LoadLevel("room", cmtest::kRoom); }

    // A point trace along y at the box's x, through the box.
    trace_s TraceAcross(int passEntityNum, int mask = kMaskShot) {
        trace_s tr;
        vec3_t start = {150, -240, 32}, end = {150, -60, 32};
        SV_Trace(&tr, start, nullptr, nullptr, end, passEntityNum, mask);
        return tr;
    }
};

TEST_F(World, BoxEntityOnTheFloorBlocksATrace) {
    LinkBox(5, kBoxOrigin, kBoxMins, kBoxMaxs, kSolid);
    trace_s tr = TraceAcross(ENTITYNUM_NONE);
    EXPECT_EQ(tr.entityNum, 5);
    EXPECT_LT(tr.fraction, 1.0f);
    EXPECT_NEAR(tr.endpos[1], -166.0f, 0.5f);
    EXPECT_FLOAT_EQ(tr.plane.normal[1], -1.0f);
}

TEST_F(World, TraceWithoutEntitiesNamesNone) {
    trace_s tr = TraceAcross(ENTITYNUM_NONE);
    EXPECT_EQ(tr.fraction, 1.0f);
    EXPECT_EQ(tr.entityNum, ENTITYNUM_NONE);
}

TEST_F(World, UnlinkedEntityNoLongerBlocks) {
    sharedEntity_s *box = LinkBox(5, kBoxOrigin, kBoxMins, kBoxMaxs, kSolid);
    SV_UnlinkEntity(box);
    EXPECT_FALSE(box->r.linked);
    EXPECT_EQ(TraceAcross(ENTITYNUM_NONE).entityNum, ENTITYNUM_NONE);
}

// The pass and owner rules, one row per relation between the box (entity 5)
// and the mover (entity 7).
struct PassCase {
    const char *name;
    int boxOwner;        // ownerNum of the box
    int boxFlags;        // svFlags of the box
    int boxType;         // s.eType of the box
    int moverOwner;      // ownerNum of the mover
    int moverFlags;      // svFlags of the mover
    int mask;
    bool blocked;
};

const PassCase kPassCases[] = {
    {"unrelated", ENTITYNUM_NONE, 0, 0, ENTITYNUM_NONE, 0, kMaskShot, true},
    {"owner passes its own entity", 7, 0, 0, ENTITYNUM_NONE, 0, kMaskShot, false},
    {"ownerclip with another mask still passes", 7, SERVERFLAG_OWNERCLIP, 0, ENTITYNUM_NONE, 0,
     kMaskShot, false},
    {"ownerclip with the player mask blocks", 7, SERVERFLAG_OWNERCLIP, 0, ENTITYNUM_NONE, 0,
     kMaskPlayer, true},
    {"ownerclip ignores bit 0x40000 of the mask", 7, SERVERFLAG_OWNERCLIP, 0, ENTITYNUM_NONE, 0,
     kMaskPlayer | 0x40000, true},
    {"same owner passes", 9, 0, 0, 9, 0, kMaskShot, false},
    {"same owner, box ownerclip, blocks", 9, SERVERFLAG_OWNERCLIP, 0, 9, 0, kMaskShot, true},
    {"same owner, mover ownerclip, blocks", 9, 0, 0, 9, SERVERFLAG_OWNERCLIP, kMaskShot, true},
    {"same owner, mover ownerclip, missile passes", 9, 0, 3, 9, SERVERFLAG_OWNERCLIP, kMaskShot,
     false},
    {"no owner on either side blocks", ENTITYNUM_NONE, 0, 3, ENTITYNUM_NONE, 0, kMaskShot, true},
};

TEST_F(World, PassAndOwnerRules) {
    for (const PassCase &c : kPassCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        sharedEntity_s *box = LinkBox(5, kBoxOrigin, kBoxMins, kBoxMaxs, kSolid);
        box->r.ownerNum = c.boxOwner;
        box->r.svFlags = c.boxFlags;
        box->s.eType = c.boxType;
        sharedEntity_s *mover = &Entities()[7];
        mover->r.ownerNum = c.moverOwner;
        mover->r.svFlags = c.moverFlags;
        trace_s tr = TraceAcross(7, c.mask);
        EXPECT_EQ(tr.entityNum, c.blocked ? 5 : ENTITYNUM_NONE);
    }
}

TEST_F(World, PassEntityItselfIsIgnored) {
    LinkBox(5, kBoxOrigin, kBoxMins, kBoxMaxs, kSolid);
    EXPECT_EQ(TraceAcross(5).entityNum, ENTITYNUM_NONE);
}

TEST_F(World, EntityWhoseContentsMissTheMaskIsIgnored) {
    LinkBox(5, kBoxOrigin, kBoxMins, kBoxMaxs, kMonsterClip);
    EXPECT_EQ(TraceAcross(ENTITYNUM_NONE, kMaskShot).entityNum, ENTITYNUM_NONE);
    EXPECT_EQ(TraceAcross(ENTITYNUM_NONE, kMaskShot | kMonsterClip).entityNum, 5);
}

TEST_F(World, PlayerMaskSkipsContentsBit0x200000) {
    LinkBox(5, kBoxOrigin, kBoxMins, kBoxMaxs, kSolid | 0x200000);
    EXPECT_EQ(TraceAcross(ENTITYNUM_NONE, kMaskPlayer).entityNum, ENTITYNUM_NONE);
    EXPECT_EQ(TraceAcross(ENTITYNUM_NONE, kMaskShot).entityNum, 5);
}

TEST_F(World, TraceStartingInsideAnEntityNamesIt) {
    LinkBox(5, kBoxOrigin, kBoxMins, kBoxMaxs, kSolid);
    trace_s tr;
    vec3_t start = {150, -150, 32}, end = {150, -60, 32};
    SV_Trace(&tr, start, nullptr, nullptr, end, ENTITYNUM_NONE, kMaskShot);
    EXPECT_TRUE(tr.startsolid);
    EXPECT_EQ(tr.entityNum, 5);
}

TEST_F(World, WorldStopAtFractionZeroSkipsEntities) {
    // Inside the floor, with an entity there too.
    vec3_t origin = {150, -150, -8}, mins = {-8, -8, -8}, maxs = {8, 8, 8};
    LinkBox(5, origin, mins, maxs, kSolid);
    trace_s tr;
    vec3_t start = {150, -150, -8}, end = {150, -140, -8};
    SV_Trace(&tr, start, nullptr, nullptr, end, ENTITYNUM_NONE, kSolid);
    EXPECT_EQ(tr.fraction, 0.0f);
    EXPECT_EQ(tr.entityNum, ENTITYNUM_WORLD);
}

TEST_F(World, ClipToEntityTracesOnlyThatEntity) {
    LinkBox(5, kBoxOrigin, kBoxMins, kBoxMaxs, kSolid);
    trace_s tr;
    vec3_t start = {150, -240, 32}, end = {150, -60, 32};
    SV_ClipToEntity(&tr, start, nullptr, nullptr, end, 5, kMaskShot, 0);
    EXPECT_EQ(tr.entityNum, 5);
    EXPECT_NEAR(tr.endpos[1], -166.0f, 0.5f);
    SV_ClipToEntity(&tr, start, nullptr, nullptr, end, 5, kMonsterClip, 0);
    EXPECT_EQ(tr.fraction, 1.0f);
}

TEST_F(World, PointContentsAddsEntitiesButNotThePassEntity) {
    LinkBox(5, kBoxOrigin, kBoxMins, kBoxMaxs, kBody);
    vec3_t inside = {150, -150, 32};
    EXPECT_EQ(SV_PointContents(inside, ENTITYNUM_NONE), kBody);
    EXPECT_EQ(SV_PointContents(inside, 5), 0);
}

// ---- skeletal refinement ----

// The model system's mesh test, faked: it either misses or reports one hit.
bool g_meshHit;
int g_meshCalls;
void FakeCollisionDetect(CollisionRecord_s *records, CMorrow2Info_v *, const vec3_t, const vec3_t,
                         int, int entNum, vec3_t, vec3_t, vec3_t, IHeapAllocator *, int, int,
                         float) {
    g_meshCalls++;
    if (!g_meshHit) return;
    records[0].hitEntity = entNum;
    records[0].hitSurface = 7;
    records[0].hitPosition[0] = 150;
    records[0].hitPosition[1] = -152;
    records[0].hitPosition[2] = 32;
    records[0].hitNormal[0] = 1;
}

class Skeletal : public World {
protected:
    void SetUp() override {
        World::SetUp();
        saved_ = re->M2API_CollisionDetect;
        re->M2API_CollisionDetect = FakeCollisionDetect;
        g_meshCalls = 0;
        sharedEntity_s *box = LinkBox(5, kBoxOrigin, kBoxMins, kBoxMaxs, kSolid);
        static int instance;
        box->morrow2 = reinterpret_cast<CMorrow2Info_v *>(&instance);
    }
    void TearDown() override { re->M2API_CollisionDetect = saved_; }
    trace_s Trace(int flags) {
        trace_s tr;
        vec3_t start = {150, -240, 32}, end = {150, -60, 32};
        SV_Trace(&tr, start, nullptr, nullptr, end, ENTITYNUM_NONE, kMaskShot, 0, flags);
        return tr;
    }
    decltype(refapi_s::M2API_CollisionDetect) saved_;
};

TEST_F(Skeletal, MeshMissLeavesTheResultAsIfTheEntityWereNotThere) {
    g_meshHit = false;
    trace_s tr = Trace(TRACEFLAG_SKELETAL);
    EXPECT_EQ(g_meshCalls, 1);
    EXPECT_EQ(tr.entityNum, ENTITYNUM_NONE);
    EXPECT_EQ(tr.fraction, 1.0f);
}

TEST_F(Skeletal, MeshHitMovesTheEndAndNormal) {
    g_meshHit = true;
    trace_s tr = Trace(TRACEFLAG_SKELETAL | TRACEFLAG_SURFACEINDEX);
    EXPECT_EQ(tr.entityNum, 5);
    EXPECT_FLOAT_EQ(tr.endpos[1], -152.0f);
    EXPECT_FLOAT_EQ(tr.plane.normal[0], 1.0f);
    EXPECT_EQ(tr.surfaceFlags, 7);
}

TEST_F(Skeletal, WithoutTheFlagOrWithEntityOptOutTheBoxCounts) {
    g_meshHit = false;
    EXPECT_EQ(Trace(0).entityNum, 5);
    Entities()[5].s.eFlags = 0x2;
    EXPECT_EQ(Trace(TRACEFLAG_SKELETAL).entityNum, 5);
    EXPECT_EQ(Trace(TRACEFLAG_SKELETAL | TRACEFLAG_SKELETAL_ALL).entityNum, ENTITYNUM_NONE);
    EXPECT_EQ(g_meshCalls, 1);
}

// ---- linking ----

TEST_F(World, SolidSizeIsPacked) {
    vec3_t origin = {0, 100, 24}, mins = {-15, -15, -24}, maxs = {15, 15, 40};
    sharedEntity_s *ent = LinkBox(3, origin, mins, maxs, kBody);
    EXPECT_EQ(ent->s.solid, (72 << 16) | (24 << 8) | 15);
    EXPECT_EQ(ent->r.linkcount, 1);
    EXPECT_FLOAT_EQ(ent->r.absmin[2], -1.0f);
    EXPECT_FLOAT_EQ(ent->r.absmax[0], 16.0f);
}

TEST_F(World, NonSolidEntityIsLinkedAndFound) {
    vec3_t origin = {150, -150, 32}, mins = {-4, -4, -4}, maxs = {4, 4, 4};
    sharedEntity_s *ent = LinkBox(4, origin, mins, maxs, 0);
    EXPECT_EQ(ent->s.solid, 0);
    EXPECT_TRUE(ent->r.linked);
    int list[8];
    vec3_t qmins = {140, -160, 20}, qmaxs = {160, -140, 40};
    ASSERT_EQ(SV_AreaEntities(qmins, qmaxs, list, 8), 1);
    EXPECT_EQ(list[0], 4);
}

TEST_F(World, AreaEntitiesStopsAtMaxCount) {
    for (int i = 1; i <= 3; i++) {
        vec3_t origin = {150.0f + i, -150, 32}, mins = {-4, -4, -4}, maxs = {4, 4, 4};
        LinkBox(i, origin, mins, maxs, kSolid);
    }
    int list[2];
    vec3_t qmins = {100, -200, 0}, qmaxs = {200, -100, 64};
    EXPECT_EQ(SV_AreaEntities(qmins, qmaxs, list, 2), 2);
}

TEST_F(World, PointEntityAtTheMiddleLinksIntoTheRootSector) {
    vec3_t mins, maxs, mid;
    CM_ModelBounds(0, mins, maxs);
    for (int i = 0; i < 3; i++) mid[i] = (mins[i] + maxs[i]) * 0.5f;
    vec3_t zero = {0, 0, 0};
    LinkBox(2, mid, zero, zero, 0);
    corvane_test::PrintCapture capture(65536);
    SV_SectorList_f();
    EXPECT_NE(capture.text().find("sector 0: 1 entities\n"), std::string::npos) << capture.text();
}

TEST_F(World, RelinkMovesTheEntity) {
    sharedEntity_s *ent = LinkBox(5, kBoxOrigin, kBoxMins, kBoxMaxs, kSolid);
    ent->r.currentOrigin[1] = 150;
    SV_LinkEntity(ent);
    EXPECT_EQ(ent->r.linkcount, 2);
    EXPECT_EQ(TraceAcross(ENTITYNUM_NONE).entityNum, ENTITYNUM_NONE);
    int list[4];
    vec3_t qmins = {140, 140, 10}, qmaxs = {160, 160, 20};
    EXPECT_EQ(SV_AreaEntities(qmins, qmaxs, list, 4), 1);
}

// Links, relinks and unlinks in random order, in two sectors at once (the
// root and a leaf), against a model of the chains: a linked entity goes to the
// head of its sector's chain and an unlinked one leaves the rest in order. The
// area query lists the root's chain before the leaf's.
TEST_F(World, SectorChainsKeepTheirOrderThroughMovesAndUnlinks) {
    vec3_t bounds[2], spots[2];
    CM_ModelBounds(0, bounds[0], bounds[1]);
    for (int i = 0; i < 3; i++) spots[0][i] = (bounds[0][i] + bounds[1][i]) * 0.5f;
    VectorSet(spots[1], 150, -150, 32);
    const vec3_t zero = {0, 0, 0}, small = {4, 4, 4}, smallNeg = {-4, -4, -4};
    std::vector<int> chains[2];
    std::vector<int> where(svtest::kNumEntities, -1);
    auto drop = [&](int num) {
        if (where[num] < 0) return;
        auto &chain = chains[where[num]];
        chain.erase(std::find(chain.begin(), chain.end(), num));
        where[num] = -1;
    };
    corvane_test::PrintCapture capture(65536);
    std::mt19937 random(7);
    for (int step = 0; step < 3000; step++) {
        const int num = 1 + (int)(random() % (svtest::kNumEntities - 1));
        const int op = (int)(random() % 3);  // 0, 1: link at that spot; 2: unlink
        drop(num);
        if (op == 2) {
            SV_UnlinkEntity(&Entities()[num]);
        } else {
            LinkBox(num, spots[op], op ? smallNeg : zero, op ? small : zero, 0);
            chains[op].insert(chains[op].begin(), num);
            where[num] = op;
        }
        std::vector<int> expected = chains[0];
        expected.insert(expected.end(), chains[1].begin(), chains[1].end());
        int list[svtest::kNumEntities];
        const int count = SV_AreaEntities(bounds[0], bounds[1], list, svtest::kNumEntities);
        ASSERT_EQ(std::vector<int>(list, list + count), expected) << "after step " << step;
    }
    EXPECT_EQ(capture.text(), "");
}

// Clearing the sectors under linked entities leaves their records naming a
// sector whose chain no longer holds them: relinking each warns once, and the
// new chain holds exactly the relinked ones.
TEST_F(World, RelinkAfterTheSectorsWereClearedWarnsAndKeepsTheChainSound) {
    const vec3_t origin = {150, -150, 32}, mins = {-4, -4, -4}, maxs = {4, 4, 4};
    for (int num = 1; num <= 3; num++) LinkBox(num, origin, mins, maxs, 0);
    SV_ClearWorld();
    corvane_test::PrintCapture capture(65536);
    for (int num : {2, 3}) SV_LinkEntity(&Entities()[num]);
    EXPECT_EQ(capture.text(), "WARNING: SV_UnlinkEntity: not found in worldSector\n"
                                  "WARNING: SV_UnlinkEntity: not found in worldSector\n");
    int list[8];
    vec3_t qmins = {140, -160, 20}, qmaxs = {160, -140, 40};
    const int count = SV_AreaEntities(qmins, qmaxs, list, 8);
    EXPECT_EQ(std::vector<int>(list, list + count), (std::vector<int>{3, 2}));
}

// Regression: a negative entity number from the game module indexed before
// the companion records; every number outside 0..1023 is refused.
TEST_F(World, EntityNumberOutsideRangeIsRefused) {
    sharedEntity_s *ent = &Entities()[6];
    for (int bad : {-1, MAX_GENTITIES}) {
        ent->s.number = bad;
        EXPECT_DEATH(SV_LinkEntity(ent), "SV_SvEntityForGentity: bad gEnt");
    }
    EXPECT_DEATH(SV_SvEntityForGentity(nullptr), "SV_SvEntityForGentity: bad gEnt");
}

}  // namespace

// ---- visibility ----

// One area: clusters 1 and 2 side by side and a third stretch in no cluster.
// Eight clusters so that each visibility row is one byte; cluster 0 (no
// leaves) sees cluster 7, so the byte before cluster 1's row has bit 7 set.
static const char *kVisRoom = R"(
room 0 -384 -128 0 384 128 128 8
region 0 1 -384 -128 0 -128 128 128
region 0 2 -128 -128 0 128 128 128
region 0 -1 128 -128 0 384 128 128
vis 8
sees 0 7
sees 1 2
)";

TEST(WorldPVS, ClustersThatSeeEachOther) {
    svtest::LoadLevel("visroom", kVisRoom);
    vec3_t a = {-256, 0, 64}, b = {0, 0, 64};
    EXPECT_TRUE(SV_inPVS(a, b));
}

// Regression: a second point in no cluster tested bit -1 of the row (the
// byte before it); such a point is not visible.
TEST(WorldPVS, PointInNoClusterIsNotVisible) {
    svtest::LoadLevel("visroom", kVisRoom);
    vec3_t a = {-256, 0, 64}, c = {256, 0, 64};
    ASSERT_EQ(CM_LeafCluster(CM_PointLeafnum(c)), -1);
    ASSERT_EQ(CM_LeafArea(CM_PointLeafnum(c)), 0);
    EXPECT_FALSE(SV_inPVS(a, c));
}
