// Start-up's part of the navigation graph: its two cvars and an empty graph.
#include "common/common.h"
#include "navigation/navigator.h"

#include <gtest/gtest.h>

TEST(NavigatorInit, CreatesCheatCvarsAndEmptiesTheGraph) {
    Com_InitZoneMemory();
    Cvar_Init();
    navigator.Init();
    ASSERT_NE(d_altRoutes, nullptr);
    ASSERT_NE(d_patched, nullptr);
    EXPECT_STREQ(d_altRoutes->string, "0");
    EXPECT_TRUE(Cvar_Flags("d_altRoutes") & CVAR_CHEAT);
    EXPECT_TRUE(Cvar_Flags("d_patched") & CVAR_CHEAT);
    EXPECT_EQ(navigator.NumNodes(), 0);
    cvar_s *before = d_altRoutes;
    navigator.Init();
    EXPECT_EQ(d_altRoutes, before);
}
