// Start-up's part of the navigation graph: its two cvars and an empty graph;
// and the free-standing forms of registering the cvars and freeing the graph.
#include "common/common.h"
#include "navigation/navigator.h"

#include <gtest/gtest.h>

TEST(NavigatorInit, CreatesCheatCvarsAndEmptiesTheGraph) {
    Com_InitZoneMemory();
    Cvar_Init();
    navigator.Init();
    ASSERT_NE(Cvar_FindVar("d_altRoutes"), nullptr);
    ASSERT_NE(Cvar_FindVar("d_patched"), nullptr);
    EXPECT_STREQ(Cvar_FindVar("d_altRoutes")->string, "0");
    EXPECT_TRUE(Cvar_Flags("d_altRoutes") & CVAR_CHEAT);
    EXPECT_TRUE(Cvar_Flags("d_patched") & CVAR_CHEAT);
    EXPECT_EQ(navigator.NumNodes(), 0);
    cvar_s *before = Cvar_FindVar("d_altRoutes");
    navigator.Init();
    EXPECT_EQ(Cvar_FindVar("d_altRoutes"), before);
}

TEST(NavigatorInit, CvarInitRegistersBothCheatCvarsAlone) {
    Com_InitZoneMemory();
    Cvar_Init();
    NAV_CvarInit();
    ASSERT_NE(Cvar_FindVar("d_altRoutes"), nullptr);
    ASSERT_NE(Cvar_FindVar("d_patched"), nullptr);
    EXPECT_STREQ(Cvar_FindVar("d_patched")->string, "0");
    EXPECT_TRUE(Cvar_Flags("d_altRoutes") & CVAR_CHEAT);
    EXPECT_TRUE(Cvar_Flags("d_patched") & CVAR_CHEAT);
    EXPECT_EQ(navigator.NumNodes(), 0);
}

// Nodes, edges, ranks and failed edges go; the paths-calculated flag stays.
TEST(NavigatorInit, NavFreeEmptiesTheNavigatorsGraph) {
    Com_InitZoneMemory();
    Cvar_Init();
    navigator.Init();
    vec3_t a = {0, 0, 0}, b = {30, 40, 0};
    navigator.HardConnect(navigator.AddRawPoint(a, 0, 16), navigator.AddRawPoint(b, 0, 16));
    navigator.CalculatePaths(ktrue);
    navigator.AddFailedEdge(5, 0, 1);
    ASSERT_EQ(navigator.EdgeFailed(0, 1), 0);
    NAV_Free();
    EXPECT_EQ(navigator.NumNodes(), 0);
    EXPECT_EQ(navigator.EdgeFailed(0, 1), -1);
    EXPECT_EQ(navigator.FailedEdgeSlot(0).startID, -1);
    EXPECT_EQ(navigator.pathsCalculated, 1);
    navigator.pathsCalculated = 0;
}
