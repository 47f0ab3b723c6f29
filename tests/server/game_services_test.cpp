// The engine services of the game import table on a loaded map: brush
// models, sub-BSP selection, entity text, world tests, the siege record, the
// precision timer and the refusals of bad arguments.
#include "server/sv_game.h"
#include "tests/collision/cm_rooms.h"
#include "tests/server/core_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A map with an entity and two inline models: the world and model 1.
const char *kSubMap = R"(
room 0 1000 1000 0 1200 1200 200 8
brush 0 1050 1050 0 1100 1100 50 model 1
entity { "classname" "sub_thing" }
)";

// The main map: the collision room (door as inline model 1) and two entities.
const char *kMainMap = R"(
room 0 -256 -256 0 256 256 256 16
brush 0 -64 150 0 -32 200 128 model 1
entity { "classname" "worldspawn" }
entity { "classname" "func_door" "model" "*1" }
)";

class GameServices : public ::testing::Test {
protected:
    void SetUp() override {
        svtest::StartServerRuntime();
        cmtest::WriteGameFile(cmtest::MapPath("sub"),
                              bspw::WriteBsp(bspw::ParseMapDescription(kSubMap)));
        svtest::LoadLevel("main", kMainMap);
        sv.mLocalSubBSPIndex = -1;
        sv.entityParsePoint = CM_EntityString();
        memset(&ent, 0, sizeof(ent));
    }
    sharedEntity_s ent;

    std::string NextToken(kboolean *more = nullptr) {
        char buf[256];
        kboolean m = SV_GetEntityToken(buf, sizeof(buf));
        if (more) *more = m;
        return buf;
    }
};

TEST_F(GameServices, StarModelNumbersAddTheActiveSubBSPOffset) {
    SV_SetBrushModel(&ent, "*1");
    EXPECT_EQ(ent.s.modelindex, 1);
    EXPECT_EQ(ent.r.bmodel, 1);
    EXPECT_EQ(ent.r.contents, CONTENTFLAG_SOLID);
    EXPECT_EQ(ent.r.mins[0], -65);  // the collision model's bounds, 1 unit wider
    EXPECT_EQ(ent.r.maxs[1], 201);

    sharedEntity_s sub;
    memset(&sub, 0, sizeof(sub));
    SV_SetBrushModel(&sub, "#sub");
    const int first = sub.s.modelindex;  // the sub-BSP's world model
    EXPECT_EQ(first, CM_NumInlineModels());  // after the main map's models
    EXPECT_EQ(sub.r.bmodel, 1);
    EXPECT_EQ(sub.r.mins[0], 1000 - 8 - 1);

    SV_SetActiveSubBSP(first);
    EXPECT_EQ(sv.mLocalSubBSPModelOffset, first);
    SV_SetBrushModel(&ent, "*1");
    EXPECT_EQ(ent.s.modelindex, first + 1);
    EXPECT_EQ(ent.r.mins[0], 1049);

    SV_SetActiveSubBSP(-1);
    SV_SetBrushModel(&ent, "*1");
    EXPECT_EQ(ent.s.modelindex, 1);
}

TEST_F(GameServices, EntityTokensOfTheSubBSPAndTheMainMapKeepTheirOwnPositions) {
    EXPECT_EQ(NextToken(), "{");
    EXPECT_EQ(NextToken(), "classname");

    sharedEntity_s sub;
    memset(&sub, 0, sizeof(sub));
    SV_SetBrushModel(&sub, "#sub");
    SV_SetActiveSubBSP(sub.s.modelindex);
    EXPECT_EQ(NextToken(), "{");
    EXPECT_EQ(NextToken(), "classname");
    EXPECT_EQ(NextToken(), "sub_thing");

    SV_SetActiveSubBSP(-1);
    EXPECT_EQ(NextToken(), "worldspawn");
}

TEST_F(GameServices, ExhaustedEntityTextAnswersFalseWithAnEmptyToken) {
    int count = 0;
    kboolean more = ktrue;
    std::string last;
    while (more && count < 100) {
        last = NextToken(&more);
        count++;
    }
    EXPECT_FALSE(more);
    EXPECT_EQ(last, "");
    EXPECT_EQ(count, 11);  // 10 tokens, then the empty one
    EXPECT_EQ(NextToken(&more), "");
    EXPECT_FALSE(more);
}

// Regression: choosing a sub-BSP by a model number no sub-BSP holds looked
// up entity text of sub-BSP -1. It now leaves the main map chosen.
TEST_F(GameServices, ChoosingAModelNoSubBSPHoldsKeepsTheMainMap) {
    sharedEntity_s sub;
    memset(&sub, 0, sizeof(sub));
    SV_SetBrushModel(&sub, "#sub");
    for (int model : {0, 1, 400, MAX_SUBMODELS + 5}) {
        SV_SetActiveSubBSP(sub.s.modelindex);
        SV_SetActiveSubBSP(model);
        EXPECT_EQ(sv.mLocalSubBSPIndex, -1) << model;
        EXPECT_EQ(sv.mLocalSubBSPModelOffset, 0) << model;
    }
    EXPECT_EQ(NextToken(), "{");
    EXPECT_EQ(NextToken(), "classname");
    EXPECT_EQ(NextToken(), "worldspawn");
    SV_SetBrushModel(&ent, "*1");
    EXPECT_EQ(ent.s.modelindex, 1);
}

TEST_F(GameServices, EntityContactTestsTheEntityModelWhereItStands) {
    SV_SetBrushModel(&ent, "*1");  // x -64..-32, y 150..200, z 0..128
    const vec3_t small[2] = {{-1, -1, -1}, {1, 1, 1}};
    struct {
        vec3_t origin;  // where the box is tested, relative to the model's place
        kboolean touching;
    } cases[] = {{{-48, 175, 64}, ktrue}, {{0, 0, 64}, kfalse}};
    for (const auto &c : cases) {
        vec3_t mins, maxs;
        VectorAdd(c.origin, small[0], mins);
        VectorAdd(c.origin, small[1], maxs);
        EXPECT_EQ(SV_EntityContact(mins, maxs, &ent, 0), c.touching);
    }
    // Moved by 1000 on x, the model is no longer at the first place.
    ent.r.currentOrigin[0] = 1000;
    vec3_t mins = {-49, 174, 63}, maxs = {-47, 176, 65};
    EXPECT_FALSE(SV_EntityContact(mins, maxs, &ent, 0));
}

TEST_F(GameServices, PrecisionTimerAlwaysMeasuresZero) {
    void *timer = nullptr;
    SV_PrecisionTimerStart(&timer);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(SV_PrecisionTimerEnd(timer), 0);
}

TEST_F(GameServices, SiegeRecordSurvivesTheLevel) {
    siegePers_s in = {100, 2, 300}, out = {};
    SV_SiegePersSet(&in);
    SV_ClearServer();
    SV_SiegePersGet(&out);
    EXPECT_EQ(memcmp(&in, &out, sizeof(in)), 0);
}

TEST_F(GameServices, LocateGameDataKeepsTheModuleStride) {
    static char entities[4 * 1000];
    SV_LocateGameData((sharedEntity_s *)entities, 4, 1000, nullptr, 0);
    EXPECT_EQ((char *)SV_GentityNum(3), entities + 3000);
    EXPECT_EQ(sv.num_entities, 4);
}

TEST_F(GameServices, CullDistanceAndSharedBlockAreStored) {
    char shared[16];
    SV_SetServerCull(512.0f);
    SV_RegisterSharedMemory(shared);
    EXPECT_EQ(g_svCullDist, 512.0f);
    EXPECT_EQ(sv.gameSharedMemory, shared);
    SV_SetServerCull(-1.0f);
}

TEST_F(GameServices, BadArgumentsEndTheServerWithTheirMessages) {
    usercmd_s cmd;
    char buf[16];
    EXPECT_DEATH(SV_SetBrushModel(&ent, nullptr), "SV_SetBrushModel: NULL");
    EXPECT_DEATH(SV_SetBrushModel(&ent, "models/box.md3"),
                 "SV_SetBrushModel: models/box.md3 isn't a brush model");
    EXPECT_DEATH(SV_GetUsercmd(-1, &cmd), "SV_GetUsercmd: bad clientNum:-1");
    EXPECT_DEATH(SV_GetUsercmd(MAX_CLIENTS, &cmd), "SV_GetUsercmd: bad clientNum:32");
    EXPECT_DEATH(SV_GetServerinfo(buf, 0), "SV_GetServerinfo: bufferSize == 0");
}

// Two rooms of one area each: the portal an entity straddles opens and
// closes their connection; the visibility test ignores areas.
TEST_F(GameServices, AreaPortalOfAStraddlingEntityAndVisibilityWithoutPortals) {
    svtest::LoadLevel("tworooms", cmtest::kTwoRooms);
    ASSERT_FALSE(CM_AreasConnected(0, 1));
    const vec3_t origin = {0, 0, 64}, mins = {-16, -16, -16}, maxs = {16, 16, 16};
    sharedEntity_s *door = svtest::LinkBox(5, origin, mins, maxs, CONTENTFLAG_SOLID);
    SV_AdjustAreaPortalState(door, ktrue);
    EXPECT_TRUE(CM_AreasConnected(0, 1));
    SV_AdjustAreaPortalState(door, kfalse);
    EXPECT_FALSE(CM_AreasConnected(0, 1));

    // An entity inside one area has no portal to change.
    const vec3_t inside = {-100, 0, 64};
    sharedEntity_s *box = svtest::LinkBox(6, inside, mins, maxs, CONTENTFLAG_SOLID);
    SV_AdjustAreaPortalState(box, ktrue);
    EXPECT_FALSE(CM_AreasConnected(0, 1));

    const vec3_t room1 = {-100, 0, 64}, room2 = {64, 0, 64}, far2 = {200, 0, 64},
                 solid = {-300, 0, 64};
    EXPECT_TRUE(SV_inPVSIgnorePortals(room1, room2));  // clusters 0 and 1, areas apart
    EXPECT_FALSE(SV_inPVS(room1, room2));
    EXPECT_FALSE(SV_inPVSIgnorePortals(room1, far2));  // cluster 0 does not see 2
    EXPECT_FALSE(SV_inPVSIgnorePortals(room1, solid)); // no cluster: no bit
}

}  // namespace
