// The navigation graph's services as the server fills them: every slot
// filled, traces through the world and the linked entities, entity records only inside the registered array, the server clock, and
// the game's navigation exports reached while a module is loaded and
// answered with 0 while none is.
#include "navigation/navigator.h"
#include "server/sv_game.h"
#include "tests/server/core_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// An open room with a pillar at x 200..216 and a door (inline model 1)
// around 150 150 0.
const char *kRoom = R"(
room 0 -512 -512 -128 512 512 256 16
brush 0 200 -64 -128 216 64 256
brush 0 142 142 -8 158 158 8 model 1
entity { "classname" "worldspawn" }
)";

// The last export the fake module saw: its number and integer arguments.
struct Seen {
    int exportNum = -1;
    std::vector<int> args;
    float point[3] = {0, 0, 0};
} seen;

gameexport_s exports;

void InstallExports() {
    memset(&exports, 0, sizeof(exports));
    exports.NAV_ClearPathToPoint = [](int ent, vec3_t, vec3_t, vec3_t point, int mask, int okToHit) {
        seen = {30, {ent, mask, okToHit}, {point[0], point[1], point[2]}};
        return 130;
    };
    exports.NPC_ClearLOS2 = [](int ent, const vec3_t point) {
        seen = {31, {ent}, {point[0], point[1], point[2]}};
        return 131;
    };
    exports.NAV_EntIsUnlockedDoor = [](int n) {
        seen = {34, {n}};
        return 134;
    };
    exports.NAV_EntIsDoor = [](int n) {
        seen = {35, {n}};
        return 135;
    };
    exports.NAV_EntIsBreakable = [](int n) {
        seen = {36, {n}};
        return 136;
    };
    exports.NAV_EntIsRemovableUsable = [](int n) {
        seen = {37, {n}};
        return 137;
    };
    exports.NAV_FindCombatPointWaypoints = []() { seen = {38, {}}; };
}

class NavServices : public ::testing::Test {
protected:
    void SetUp() override {
        svtest::LoadLevel("navsvc", kRoom);
        SV_InitNavServices();
        savedVM = gvm;
        savedGe = ge;
        memset(&vm, 0, sizeof(vm));
        strcpy(vm.name, "zumpgame");
        InstallExports();
        seen = Seen();
    }
    void TearDown() override {
        gvm = savedVM;
        ge = savedGe;
        SV_UnlinkEntity(&svtest::Entities()[5]);
    }
    const navServices_s &services = NAV_Services();
    vm_s vm;
    vm_s *savedVM;
    gameexport_s *savedGe;
};

}  // namespace

TEST_F(NavServices, EverySlotIsFilled) {
#define NAV_SLOT_FILLED(slot, ret, name, params, target) EXPECT_NE((void *)services.name, nullptr) << #name;
    NAV_SERVICE_SLOTS(NAV_SLOT_FILLED)
#undef NAV_SLOT_FILLED
}

// The waypoint box between two points: the world stops it at the pillar, the
// linked door names itself, and the entity passed through is not hit.
TEST_F(NavServices, TraceSweepsTheWorldAndTheLinkedEntities) {
    sharedEntity_s *door = &svtest::Entities()[5];
    SV_SetBrushModel(door, "*1");
    SV_LinkEntity(door);
    const vec3_t mins = {-16, -16, -6}, maxs = {16, 16, 32};
    struct {
        const char *name;
        vec3_t start, end;
        int pass;
        bool through;
        int entityNum;
    } const cases[] = {
        {"open floor", {150, -300, 0}, {150, 0, 0}, ENTITYNUM_NONE, true, ENTITYNUM_NONE},
        {"pillar", {150, 0, 0}, {260, 0, 0}, ENTITYNUM_NONE, false, ENTITYNUM_WORLD},
        {"door", {150, 0, 0}, {150, 300, 0}, ENTITYNUM_NONE, false, 5},
        {"door passed through", {150, 0, 0}, {150, 300, 0}, 5, true, ENTITYNUM_NONE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        trace_s tr;
        services.Trace(&tr, c.start, mins, maxs, c.end, c.pass, 0x1061);
        EXPECT_EQ(tr.fraction == 1.0f, c.through);
        EXPECT_EQ(tr.entityNum, c.entityNum);
    }
}

// Records come from the array the game registered, and only inside it.
TEST_F(NavServices, EntityRecordsOnlyInsideTheRegisteredArray) {
    EXPECT_EQ(services.GentityNum(0), &svtest::Entities()[0]);
    EXPECT_EQ(services.GentityNum(svtest::kNumEntities - 1), &svtest::Entities()[svtest::kNumEntities - 1]);
    EXPECT_EQ(services.GentityNum(svtest::kNumEntities), nullptr);
    EXPECT_EQ(services.GentityNum(-1), nullptr);
    sv.gentities = nullptr;
    EXPECT_EQ(services.GentityNum(0), nullptr);
}

TEST_F(NavServices, TimeIsTheServerClock) {
    svs.time = 123456;
    EXPECT_EQ(services.Time(), 123456);
}

// Each export gets the graph's arguments and its answer comes back; with no
// module loaded every one answers 0 and nothing is called.
TEST_F(NavServices, GameExportsAreReachedOnlyWhileAModuleIsLoaded) {
    vec3_t mins = {-1, -2, -3}, maxs = {1, 2, 3}, point = {7, 8, 9};
    struct {
        int exportNum;
        std::function<int()> call;
        std::vector<int> args;
    } const cases[] = {
        {30, [&] { return services.ClearPathToPoint(3, mins, maxs, point, 0x1001, 4); }, {3, 0x1001, 4}},
        {31, [&] { return services.ClearLOS(3, point); }, {3}},
        {34, [&] { return services.EntIsUnlockedDoor(9); }, {9}},
        {35, [&] { return services.EntIsDoor(9); }, {9}},
        {36, [&] { return services.EntIsBreakable(9); }, {9}},
        {37, [&] { return services.EntIsRemovableUsable(9); }, {9}},
        {38, [&] { services.FindCombatPointWaypoints(); return 138; }, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exportNum);
        gvm = nullptr;
        seen = Seen();
        if (c.exportNum != 38) EXPECT_EQ(c.call(), 0);
        else c.call();
        EXPECT_EQ(seen.exportNum, -1);

        gvm = &vm;
        ge = &exports;
        EXPECT_EQ(c.call(), 100 + c.exportNum);
        EXPECT_EQ(seen.exportNum, c.exportNum);
        EXPECT_EQ(seen.args, c.args);
        if (c.exportNum == 30 || c.exportNum == 31) {
            for (int k = 0; k < 3; k++) EXPECT_EQ(seen.point[k], point[k]);
        }
    }
}
