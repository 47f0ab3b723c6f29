// The scripting services as the server fills them: every slot filled, entity
// records from the registered array and the server clock.
#include "scripting/skarn.h"
#include "tests/server/core_fixture.h"

#include <gtest/gtest.h>

namespace {

class SkarnServices : public ::testing::Test {
protected:
    void SetUp() override {
        svtest::LoadLevel("skarnsvc", "room 0 -256 -256 -64 256 256 128 16\nentity { \"classname\" \"worldspawn\" }\n");
        SV_InitSkarnServices();
    }
    void TearDown() override { SKARN_SetServices(nullptr); }
    const skarnServices_s &services = SKARN_Services();
};

}  // namespace

// Invariant: no scripting service is left to answer "none" on a running server.
TEST_F(SkarnServices, EverySlotIsFilled) {
#define SKARN_SLOT_FILLED(slot, ret, name, params, target) EXPECT_NE((void *)services.name, nullptr) << #name;
    SKARN_SERVICE_SLOTS(SKARN_SLOT_FILLED)
#undef SKARN_SLOT_FILLED
}

TEST_F(SkarnServices, EntitiesAndTimeAreTheServers) {
    EXPECT_EQ(services.GentityNum(3), &svtest::Entities()[3]);
    EXPECT_EQ(SKARN_Entity(svtest::kNumEntities - 1), &svtest::Entities()[svtest::kNumEntities - 1]);
    svs.time = 98765;
    EXPECT_EQ(services.Time(), 98765);
}
