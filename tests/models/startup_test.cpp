// The model system's full start-up (never run by the server): the wave
// tables, the settings and commands of R_Register and their readers, and
// the shutdown that removes the commands.
#include <cmath>

#include "common/cmd.h"
#include "models/m2_ragdoll.h"
#include "tests/models/model_fixture.h"

namespace {

TEST(ModelStartup, SettingsCommandsAndTables) {
    mdltest::NewLevel();
    ASSERT_EQ(Cmd_FindCommand("modellist"), nullptr);  // the server never registers them
    EXPECT_EQ(M2_RagSettings().tolvar, nullptr);
    R_Init();
    EXPECT_TRUE(tr.registered);
    EXPECT_EQ(tr.numModels, 1);  // the bad model 0
    for (const char *c : {"modellist", "modelist", "modelcacheinfo"}) EXPECT_NE(Cmd_FindCommand(c), nullptr) << c;
    struct {
        const char *name, *value;
    } settings[] = {
        {"r_modelpoolmegs", "20"}, {"r_lodbias", "0"},        {"r_verbose", "0"},
        {"r_morrow2animsmooth", "0.3"}, {"r_morrow2unsqashaftersmooth", "1"}, {"tolvar", "0"},
        {"tolvar_kickbones", "1"}, {"tolvar_ragtobase", "2"}, {"tolvar_dircap", "64"},
        {"r_nocull", "0"},         {"r_detailtextures", "1"}, {"r_vertexLight", "0"},
        {"r_uifullscreen", "0"},   {"r_customwidth", "1600"}, {"r_customheight", "1024"},
    };
    for (const auto &s : settings) EXPECT_STREQ(Cvar_VariableString(s.name), s.value) << s.name;
    ASSERT_NE(M2_RagSettings().tolvar, nullptr);
    EXPECT_EQ(M2_RagSettings().tolvar->integer, 0);  // ragdoll stays off

    // The readers follow the settings once they exist.
    int width = 0, height = 0;
    Cvar_Set("r_customwidth", "800");
    EXPECT_EQ(R_GetModeInfo(&width, &height, -1), 1);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 1024);

    struct {
        const float *table;
        int index;
        float value;
    } waves[] = {
        {tr.sinTable, 0, 0.0f},          {tr.sinTable, 256, 1.0f},          {tr.sinTable, 768, -1.0f},
        {tr.squareTable, 511, 1.0f},     {tr.squareTable, 512, -1.0f},      {tr.triangleTable, 256, 1.0f},
        {tr.triangleTable, 512, 0.0f},   {tr.triangleTable, 768, -1.0f},    {tr.triangleTable, 128, 0.5f},
        {tr.sawToothTable, 512, 0.5f},   {tr.inverseSawToothTable, 256, 0.75f},
    };
    for (const auto &w : waves) EXPECT_NEAR(w.table[w.index], w.value, 1e-6f) << w.index;

    RE_Shutdown(kfalse, kfalse);
    EXPECT_FALSE(tr.registered);
    for (const char *c : {"modellist", "modelist", "modelcacheinfo"}) EXPECT_EQ(Cmd_FindCommand(c), nullptr) << c;
}

TEST(ModelStartup, PoolSettingDrivesLevelLoadEnd) {
    mdltest::NewLevel("pool1");
    R_Register();
    mdltest::WriteFile("models/pool.mra", mdxw::WriteMra(mdxw::SimpleSkeleton(1)));
    ASSERT_NE(RE_RegisterServerModel("models/pool.mra"), 0);
    mdltest::NewLevel("pool2");
    // Within the default pool nothing is dropped; with a pool of 0 MB the
    // image the new level has not used goes.
    EXPECT_FALSE(RE_RegisterModels_LevelLoadEnd(kfalse));
    EXPECT_TRUE(RE_RegisterModels_IsCached("models/pool.mra"));
    Cvar_Set("r_modelpoolmegs", "0");
    EXPECT_TRUE(RE_RegisterModels_LevelLoadEnd(kfalse));
    EXPECT_FALSE(RE_RegisterModels_IsCached("models/pool.mra"));
    Cvar_Set("r_modelpoolmegs", "20");
    mdltest::RemoveFile("models/pool.mra");
    for (const char *c : {"modellist", "modelist", "modelcacheinfo"}) Cmd_RemoveCommand(c);
}

}  // namespace
