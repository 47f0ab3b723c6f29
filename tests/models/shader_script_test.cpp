// Shader scripts: text the test injects (the server never loads any) parsed
// into shaders, the vocabulary's limits and warnings, and the registration
// entry points with and without text.
#include "tests/models/model_fixture.h"

#include <string>

namespace {

// A level with the given script text in place for the test's lifetime.
class ShaderScript : public ::testing::Test {
protected:
    // A level start empties the shader registry, so names used by an earlier test are parsed anew.
    void SetUp() override { mdltest::NewLevel(); }
    // Withdraws the text while script still exists, so that no later look-up in the process can
    // parse it.
    void TearDown() override { R_SetShaderText(nullptr); }
    // Keeps the text in a member, so the characters handed to R_SetShaderText exist beyond this
    // call. A name that is already registered in the level is returned as it stands, and new text
    // for it has no effect until the next level start.
    shaderRecord_s *Find(const std::string &text, const char *name = "textures/test") {
        script = text;
        R_SetShaderText(script.c_str());
        return R_FindShader(name, lightmapsNone, stylesDefault, ktrue);
    }
    std::string script;
};

TEST_F(ShaderScript, GeneralKeywordsTable) {
    // A plain script gives sort 3, contents 0x8001 and no surface flags, and each row shows what
    // its keywords change. nonsolid takes bit 0 away and trans adds the top bit, so 0x8001 becomes
    // 0x80008000. The material number shares surfaceFlags with the flag bits, hence 0x100000 | 9.
    struct {
        const char *body;
        float sort;
        int contents, surfaceFlags;
    } cases[] = {
        {"sort additive", 15, 0x8001, 0},
        {"sort 7.5", 7.5f, 0x8001, 0},
        {"sort SeeThrough", 5, 0x8001, 0},
        {"surfaceParm playerclip", 3, 0x10, 0},
        {"surfaceParm sky", 3, 0x8001, 0x2000},
        {"surfaceparm nonsolid\nsurfaceparm trans", 3, (int)0x80008000, 0},
        {"material gravel\nsurfaceParm nomarks", 3, 0x8001, 0x100000 | 9},
        {"portal\nqer_editorimage x y z\nlightColor 1 2 3", 1, 0x8001, 0},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        // All rows run in one level, so each needs its own name; a repeated name would return the
        // shader of the earlier row.
        std::string name = "textures/case" + std::to_string(n++);
        // The stage after the tested keywords is required: a script with no stage, sky or fog ends
        // as a default shader.
        shaderRecord_s *sh = Find(name + "\n{\n" + c.body + "\n{\nmap $whiteimage\n}\n}\n", name.c_str());
        ASSERT_NE(sh, nullptr);
        EXPECT_FALSE(sh->defaultShader);
        EXPECT_TRUE(sh->explicitlyDefined);
        EXPECT_FLOAT_EQ(sh->sort, c.sort);
        EXPECT_EQ(sh->contentFlags, c.contents);
        EXPECT_EQ(sh->surfaceFlags, c.surfaceFlags);
        EXPECT_EQ(sh->numUnfoggedPasses, 1);
    }
}

TEST_F(ShaderScript, StagesAndTheirDefaults) {
    // The first script has another name and must be skipped as a whole, braces included, to reach
    // the one asked for.
    shaderRecord_s *sh = Find("other { map $whiteimage }\n"
                              "textures/test\n{\n  cull twosided\n  deformVertexes wave 0 sin 0 1 0 1\n"
                              "  {\n    map $lightmap\n    rgbGen identity\n  }\n"
                              "  {\n    map $whiteimage\n    blendFunc GL_DST_COLOR GL_ZERO\n"
                              "    tcMod scroll 1 2\n    tcMod rotate 30\n    alphaFunc GE128\n  }\n}\n");
    ASSERT_NE(sh, nullptr);
    ASSERT_FALSE(sh->defaultShader);
    EXPECT_EQ(sh->cullType, 2);
    ASSERT_EQ(sh->numDeforms, 1);
    EXPECT_EQ(sh->deforms[0]->deformation, 1);
    EXPECT_FLOAT_EQ(sh->deforms[0]->deformationSpread, 100.0f);  // a divisor of 0
    ASSERT_EQ(sh->numUnfoggedPasses, 2);
    const shaderStage_s &lm = sh->stages[0], &blend = sh->stages[1];
    EXPECT_TRUE(lm.bundle[0].isLightmap);
    EXPECT_EQ(lm.bundle[0].tcGen, 2);
    EXPECT_EQ(lm.alphaGen, 1);  // identity colour without an alpha generator
    // 0x100 is the depth-write bit, which the opaque stage has. The blended stage below has the
    // alpha test bit and its two blend factors but not this one, and that is what moves the
    // shader's sort to 14.
    EXPECT_EQ(lm.stateBits, 0x100u);
    EXPECT_EQ(blend.stateBits, 0x40000000u | 0x3u | 0x10u);
    EXPECT_EQ(blend.rgbGen, 2);
    EXPECT_EQ(blend.bundle[0].tcGen, 6);
    // Texture modifiers are kept in script order: scroll is entry 0 and rotate entry 1.
    ASSERT_EQ(blend.bundle[0].numTexMods, 2);
    EXPECT_EQ(blend.bundle[0].texMods[1].type, 6);
    EXPECT_FLOAT_EQ(blend.bundle[0].texMods[1].rotateSpeed, 30.0f);
    EXPECT_FLOAT_EQ(sh->sort, 14.0f);  // the first blended stage without depth writing
    // Constant colours outside 0..1 are clamped.
    sh = Find("textures/bright\n{\n{\nmap $whiteimage\nrgbGen const ( 2 -1 0.5 )\nalphaGen const 7\n}\n}\n",
              "textures/bright");
    // The clamp comes first, then the scaling to a byte, which cuts off and does not round: 2
    // becomes 1 and then 255, -1 becomes 0, and 0.5 * 255 = 127.5 becomes 127.
    EXPECT_EQ(sh->stages[0].constantColor[0], 255);
    EXPECT_EQ(sh->stages[0].constantColor[1], 0);
    EXPECT_EQ(sh->stages[0].constantColor[2], 127);
    EXPECT_EQ(sh->stages[0].constantColor[3], 255);
    // GL_ONE GL_ZERO is no blending at all.
    sh = Find("textures/one\n{\n{\nmap $whiteimage\nblendfunc GL_ONE GL_ZERO\n}\n}\n", "textures/one");
    // Source times one plus destination times zero simply replaces the pixel, so the stage must
    // end with the same state and sort as one without a blend line.
    EXPECT_EQ(sh->stages[0].stateBits, 0x100u);
    EXPECT_FLOAT_EQ(sh->sort, 3.0f);
}

TEST_F(ShaderScript, FailuresGiveDefaultShaders) {
    struct {
        // warning is the whole printed text, so an empty string means that the shader fails
        // without a message.
        const char *text, *warning;
    } cases[] = {
        {"textures/test\n{\n{\nmap textures/wall.tga\n}\n}\n", ""},  // no image loads
        {"textures/test\n{\n{\nclampmap textures/wall.tga\n}\n}\n", ""},
        {"textures/test\n{\nbogus\n}\n", "^3WARNING: unknown general shader parameter 'bogus' in 'textures/test'\n"},
        {"textures/test\n{\n{\nmap $whiteimage\nbogus\n}\n}\n",
         "^3WARNING: unknown parameter 'bogus' in shader 'textures/test'\n"},
        {"textures/test\nnobrace\n", "^3WARNING: expecting '{', found 'nobrace' instead in shader 'textures/test'\n"},
        {"textures/test\n{\nsort 3\n", "^3WARNING: no concluding '}' in shader textures/test\n"},
        {"textures/test\n{\n{\nmap $whiteimage\n", "^3WARNING: no matching '}' found\n"},
        {"textures/test\n{\nsurfaceparm nodraw\n}\n", ""},  // no stage, no sky, no fog
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Every row uses the same shader name, so without a new level the second row would get the
        // first row's default shader back and its text would not be parsed.
        mdltest::NewLevel();
        corvane_test::PrintCapture capture;
        shaderRecord_s *sh = Find(c.text);
        ASSERT_NE(sh, nullptr);
        EXPECT_TRUE(sh->defaultShader);
        EXPECT_EQ(sh->numUnfoggedPasses, 0);
        // A failed script leaves none of its own settings behind: contents and surface flags are
        // the default ones, even in the row that set nodraw before it failed.
        EXPECT_EQ(sh->contentFlags, 0x8001);
        EXPECT_EQ(sh->surfaceFlags, 0);
        EXPECT_EQ(capture.text(), c.warning);
    }
    // Nine stages: the ninth is refused.
    std::string nine = "textures/test\n{\n";
    // Eight stages fit. The ninth makes the whole shader a default one, rather than being dropped
    // while the others are kept.
    for (int i = 0; i < 9; i++) nine += "{\nmap $whiteimage\n}\n";
    mdltest::NewLevel();
    corvane_test::PrintCapture capture;
    EXPECT_TRUE(Find(nine + "}\n")->defaultShader);
    EXPECT_EQ(capture.text(), "^3WARNING: too many stages in shader textures/test (max is 8)\n");
}

TEST_F(ShaderScript, DeformAndTexModLimits) {
    std::string deforms = "textures/test\n{\n";
    // One more than fits. Unlike a ninth stage, the extra deform is dropped with a warning and the
    // shader remains usable with the first three.
    for (int i = 0; i < 4; i++) deforms += "deformVertexes bulge 1 2 3\n";
    corvane_test::PrintCapture capture;
    shaderRecord_s *sh = Find(deforms + "{\nmap $whiteimage\n}\n}\n");
    EXPECT_FALSE(sh->defaultShader);
    EXPECT_EQ(sh->numDeforms, 3);
    EXPECT_EQ(capture.text(), "^3WARNING: MAX_SHADER_DEFORMS in 'textures/test'\n");

    // The fifth tcMod of a stage is a drop error raised through the import
    // table's error entry (fatal on this server).
    std::string mods = "textures/mods\n{\n{\nmap $whiteimage\n";
    for (int i = 0; i < 5; i++) mods += "tcMod scale 1 1\n";
    // The statement runs in a child process, so the fatal error does not end the test, and
    // textures/mods is not registered here.
    EXPECT_DEATH(Find(mods + "}\n}\n", "textures/mods"), "ERROR: too many tcMod stages in shader 'textures/mods'");
    // Four are accepted.
    mods = "textures/four\n{\n{\nmap $whiteimage\n";
    for (int i = 0; i < 4; i++) mods += "tcMod scale 1 1\n";
    sh = Find(mods + "}\n}\n", "textures/four");
    EXPECT_EQ(sh->stages[0].bundle[0].numTexMods, 4);
}

TEST_F(ShaderScript, WaveformsVectorsAndWarnings) {
    // These are mistakes that the parser warns about and then carries on from, so the shader stays
    // a real one in each row. The checks after the loop look at the shader of the last row, so
    // that row has to stay last.
    struct {
        const char *stage, *warning;
    } cases[] = {
        {"rgbGen wave bogus 0 1 0 1", "^3WARNING: invalid genfunc name 'bogus' in shader 'textures/test'\n"},
        {"rgbGen wave sin 0 1", "^3WARNING: missing waveform parm in shader 'textures/test'\n"},
        {"rgbGen const ( 1 1 1", "^3WARNING: missing parenthesis in shader 'textures/test'\n"},
        {"rgbGen const ( 1 1", "^3WARNING: missing vector element in shader 'textures/test'\n"},
        {"alphaFunc GE100", "^3WARNING: invalid alphaFunc name 'GE100' in shader 'textures/test'\n"},
        {"blendfunc GL_BOGUS GL_ONE",
         "^3WARNING: unknown blend mode 'GL_BOGUS' in shader 'textures/test', substituting GL_ONE\n"},
        {"alphaGen portal",
         "^3WARNING: missing range parameter for alphaGen portal in shader 'textures/test', defaulting to 256\n"},
        {"ssBogus 1", "^3WARNING: invalid optional surfacesprite param 'ssBogus' in shader 'textures/test'\n"},
        {"rgbGen const ( 0.5 1 0 )", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stage);
        mdltest::NewLevel();
        corvane_test::PrintCapture capture;
        // The surfaceSprites line comes ahead of the tested one, so that the ss parameter has
        // sprites to belong to. Its fade distance of 40 is used in the last check.
        shaderRecord_s *sh = Find(std::string("textures/test\n{\n{\nmap $whiteimage\nsurfaceSprites vertical 1 1 1 "
                                              "40\n") + c.stage + "\n}\n}\n");
        EXPECT_FALSE(sh->defaultShader);
        EXPECT_EQ(capture.text(), c.warning);
    }
    // Each row started a new level, so the name now stands for the last row's shader. Its constant
    // colour of 0.5 and 1 is stored as 127 and 255.
    const shaderStage_s &st = R_FindShaderByName("textures/test")->stages[0];
    EXPECT_EQ(st.constantColor[0], 127);
    EXPECT_EQ(st.constantColor[1], 255);
    EXPECT_EQ(st.rgbGen, 12);
    ASSERT_NE(st.ss, nullptr);
    // No maximum was given, so it is derived from the fade distance: 40 * 1.33 = 53.2.
    EXPECT_FLOAT_EQ(st.ss->fadeMax, 40 * 1.33f);
}

TEST_F(ShaderScript, RegistrationWithoutText) {
    corvane_test::PrintCapture capture;
    // No text: a default shader, equal to the server look-up's but for the
    // lightmap replacement.
    shaderRecord_s *sh = R_FindShader("textures/none.tga", lightmapsNone, stylesDefault, ktrue);
    ASSERT_NE(sh, nullptr);
    EXPECT_TRUE(sh->defaultShader);
    EXPECT_STREQ(sh->name, "textures/none");
    EXPECT_FLOAT_EQ(sh->sort, 12.0f);
    EXPECT_EQ(sh->contentFlags, 0x8001);
    // Both look-ups share one registry. The extension was cut off when the name was stored, so the
    // plain name finds the same record and no second one is made.
    EXPECT_EQ(R_FindServerShader("textures/none", lightmapsNone, stylesDefault, ktrue), sh);
    // -5 is below the valid special indices, so it is replaced by -3 with a warning. Index 0
    // further down is replaced in the same way but silently, as the single line of captured text
    // shows.
    const int bad[4] = {-5, -1, -1, -1};
    shaderRecord_s *vertex = R_FindShader("textures/lit", bad, stylesDefault, ktrue);
    EXPECT_EQ(vertex->lightmapIndex[0], -3);
    const int level[4] = {0, -1, -1, -1};  // this server's levels have no lightmaps
    EXPECT_EQ(R_FindShader("textures/lit2", level, stylesDefault, ktrue)->lightmapIndex[0], -3);
    EXPECT_EQ(capture.text(), "^3WARNING: shader 'textures/lit' has invalid lightmap index of -5\n");

    EXPECT_EQ(RE_RegisterShader("textures/x"), 0);  // a default shader's handle is 0
    EXPECT_EQ(RE_RegisterShaderNoMip("textures/y"), 0);
    corvane_test::PrintCapture longName;
    // A name of 64 characters is already too long. The empty name after it also gives 0 but prints
    // nothing, since the capture holds one message for the two calls.
    EXPECT_EQ(RE_RegisterShader(std::string(64, 'a').c_str()), 0);
    EXPECT_EQ(RE_RegisterShader(""), 0);
    EXPECT_EQ(longName.text(), "Shader name exceeds MAX_KPATH\n");
    // Both names stand for default shaders from the calls above, so the remap is not carried out
    // and the link stays null.
    R_RemapShader("textures/x", "textures/y", nullptr);
    EXPECT_EQ(R_FindShaderByName("textures/x")->remappedShader, nullptr);
}

TEST_F(ShaderScript, RegisterRemapAndFromImage) {
    script = "textures/a\n{\n{\nmap $whiteimage\n}\n}\ntextures/b\n{\n{\nmap $whiteimage\n}\n}\n";
    R_SetShaderText(script.c_str());
    // Handle 0 is also what a default shader returns, so success cannot be read from the number
    // here; the checks below go by the name of the record.
    int a = RE_RegisterShader("textures/a");  // the level's first shader: handle 0
    int b = RE_RegisterShaderNoMip("textures/b.tga");
    EXPECT_STREQ(R_GetShaderByHandle(a)->name, "textures/a");
    EXPECT_STREQ(R_GetShaderByHandle(b)->name, "textures/b");
    EXPECT_TRUE(R_GetShaderByHandle(b)->explicitlyDefined);
    // The time offset is given as text and is stored on the new shader, not on the one being
    // replaced.
    R_RemapShader("textures/a", "textures/b", "2.5");
    EXPECT_EQ(R_GetShaderByHandle(a)->remappedShader, R_GetShaderByHandle(b));
    EXPECT_FLOAT_EQ(R_GetShaderByHandle(b)->timeOffset, 2.5f);
    corvane_test::PrintCapture capture;
    R_RemapShader("textures/a", "textures/missing", nullptr);
    EXPECT_EQ(capture.text(), "^3WARNING: R_RemapShader: new shader textures/missing not found\n");

    // Needs no script: the shader is built around the given image, in one pass when there is no
    // lightmap. With a lightmap index, as in the next call, a second pass is added.
    int img = RE_RegisterShaderFromImage("textures/img", lightmapsNone, stylesDefault, R_WhiteImage(), ktrue);
    ASSERT_GT(img, 0);
    EXPECT_EQ(R_GetShaderByHandle(img)->numUnfoggedPasses, 1);
    const int full[4] = {5, -1, -1, -1};  // past the level's lightmaps: full-bright
    int lit = RE_RegisterShaderFromImage("textures/lit", full, stylesDefault, R_WhiteImage(), ktrue);
    ASSERT_GT(lit, 0);
    EXPECT_EQ(R_GetShaderByHandle(lit)->numUnfoggedPasses, 2);
    EXPECT_EQ(R_GetShaderByHandle(lit)->lightmapIndex[0], -2);
}

}  // namespace
