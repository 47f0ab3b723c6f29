// Skin files, their parser and the three-part names; the server shader
// registry behind skin surfaces.
#include "tests/models/model_fixture.h"

namespace {

using mdltest::WriteFile;

// Collects what CommaParse returns until the first empty token. The text is copied with its
// terminator because the parser works on a writable char pointer and moves it. A comma left at the
// pointer is stepped over here: "head,x" gives "head", the comma is skipped, then "x" follows.
std::vector<std::string> Tokens(const char *text) {
    std::vector<char> buf(text, text + strlen(text) + 1);
    char *p = buf.data();
    std::vector<std::string> out;
    // The cap of 16 ends the loop even if the parser stopped moving forward.
    for (int i = 0; i < 16; i++) {
        std::string t = CommaParse(&p);
        if (t.empty()) break;
        out.push_back(t);
        if (*p == ',') p++;
    }
    return out;
}

TEST(SkinParser, Tokens) {
    using T = std::vector<std::string>;
    struct {
        const char *text;
        T tokens;
    } cases[] = {
        {"head,models/a/head\n", T{"head", "models/a/head"}},
        {"  head,\t shader ", T{"head", "shader"}},
        {"// comment, here\nhead,x", T{"head", "x"}},
        {"/* block,\n comment */head,x", T{"head", "x"}},
        {"\"quoted, with blank\",x", T{"quoted, with blank", "x"}},
        {"\"unterminated, quote", T{"unterminated, quote"}},
        {"", T{}},
    };
    for (const auto &c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
    // An overlong token is cut, not split: 1023 of the 2000 characters come back, and the other
    // 977 must not turn up as a second token.
    std::string longToken(2000, 'a');
    std::vector<std::string> t = Tokens(longToken.c_str());
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].size(), 1023u);
    EXPECT_STREQ(CommaParse(nullptr), "");
}

struct SkinSurface {
    std::string name, shader;
    // EXPECT_EQ on the vectors below needs this comparison, and the stream operator makes a
    // mismatch print as name=shader.
    bool operator==(const SkinSurface &o) const { return name == o.name && shader == o.shader; }
};
std::ostream &operator<<(std::ostream &os, const SkinSurface &s) { return os << s.name << "=" << s.shader; }

// Copies the names out of the skin record for comparison by value. A surface without a shader
// shows as "<null>". An out-of-range handle resolves to skin 0, so it yields the default skin's
// surface, not an empty list.
std::vector<SkinSurface> Surfaces(int h) {
    std::vector<SkinSurface> out;
    skin_s *skin = R_GetSkinByHandle(h);
    for (int i = 0; i < skin->numSurfaces; i++)
        out.push_back({skin->surfaces[i]->name, skin->surfaces[i]->shader ? skin->surfaces[i]->shader->name : "<null>"});
    return out;
}

TEST(Skins, FileRules) {
    using S = std::vector<SkinSurface>;
    // The rows pin these rules: surface names are lowercased and shader names lose their
    // extension; tag_ lines are dropped; a name ending in _off is dropped when its shader is *off
    // and otherwise loses the suffix; *off on a plain name is kept. A file left with no surfaces
    // gives handle 0.
    struct {
        const char *text;
        int handle;  // 0, or 1 for a loaded skin
        S surfaces;
    } cases[] = {
        {"Body,models/a/body.tga\nhead,models/a/head\n", 1, S{{"body", "models/a/body"}, {"head", "models/a/head"}}},
        {"tag_weapon,\ntag_head,\n", 0, S{}},
        {"head_off,*off\n", 0, S{}},
        {"head_off,models/a/head\n", 1, S{{"head", "models/a/head"}}},
        {"tag_hand,\narm,*off\n", 1, S{{"arm", "*off"}}},
        {"", 0, S{}},
    };
    int n = 0;
    for (const auto &c : cases) {
        // Each row starts with a fresh skin table, so a skin that loads gets handle 1. Without the
        // reset, later rows would get higher handles.
        mdltest::NewLevel();
        std::string name = "models/rules" + std::to_string(n++) + ".skin";
        WriteFile(name, c.text);
        int h = re->RegisterServerSkin(name.c_str());
        EXPECT_EQ(h, c.handle) << c.text;
        // Handle 0 must be skipped: it names the default skin, which has one surface and would not
        // match the empty list of a failing row.
        if (h) {
            EXPECT_EQ(Surfaces(h), c.surfaces) << c.text;
        }
    }
}

TEST(Skins, Registry) {
    mdltest::NewLevel();
    // Slot 0 is taken by the default skin, with one unnamed surface and no shader, which is why
    // the first loaded skin gets handle 1.
    EXPECT_EQ(Surfaces(0), (std::vector<SkinSurface>{{"", "<null>"}}));
    EXPECT_STREQ(R_GetSkinByHandle(0)->name, "<default skin>");
    WriteFile("models/r/one.skin", "body,models/r/body\n");
    int h = re->RegisterServerSkin("models/r/one.skin");
    EXPECT_EQ(h, 1);
    // Emptying the read log first lets the next check show that the uppercase name was found in
    // the table, without touching the disk.
    mdltest::DiskReads().clear();
    EXPECT_EQ(re->RegisterServerSkin("MODELS/R/ONE.SKIN"), h);
    EXPECT_TRUE(mdltest::DiskReads().empty());
    // A missing file fails and keeps failing without another read.
    EXPECT_EQ(re->RegisterServerSkin("models/r/none.skin"), 0);
    EXPECT_EQ(re->RegisterServerSkin("models/r/none.skin"), 0);
    EXPECT_EQ(mdltest::DiskReads(), std::vector<std::string>{"models/r/none.skin"});
    EXPECT_EQ(R_GetSkinByHandle(-1), tr.skins[0]);
    // numSkins is one past the last valid handle, so both ends of the range fall back to skin 0.
    EXPECT_EQ(R_GetSkinByHandle(tr.numSkins), tr.skins[0]);

    corvane_test::PrintCapture capture;
    EXPECT_EQ(re->RegisterServerSkin(""), 0);
    EXPECT_EQ(re->RegisterServerSkin(std::string(64, 'a').c_str()), 0);
    EXPECT_EQ(capture.text(), "Empty name passed to RE_RegisterSkin\nSkin name exceeds MAX_KPATH\n");
}

TEST(Skins, ThreePartNames) {
    mdltest::NewLevel();
    WriteFile("models/p/head.skin", "head,models/p/head\n");
    WriteFile("models/p/torso.skin", "torso,models/p/torso\n");
    WriteFile("models/p/lower.skin", "legs,models/p/legs\n");
    mdltest::DiskReads().clear();
    // The text before the first bar is a prefix. Each part becomes prefix + part + ".skin", and
    // the surfaces of the three files are joined in part order into one skin.
    int h = re->RegisterServerSkin("models/p/|head|torso|lower");
    EXPECT_GT(h, 0);
    EXPECT_EQ(Surfaces(h), (std::vector<SkinSurface>{
                               {"head", "models/p/head"}, {"torso", "models/p/torso"}, {"legs", "models/p/legs"}}));
    EXPECT_EQ(mdltest::DiskReads(),
              (std::vector<std::string>{"models/p/head.skin", "models/p/torso.skin", "models/p/lower.skin"}));

    // Only two bars: one file with the whole name.
    mdltest::DiskReads().clear();
    EXPECT_EQ(re->RegisterServerSkin("models/p/|head|torso"), 0);
    EXPECT_EQ(mdltest::DiskReads(), std::vector<std::string>{"models/p/|head|torso"});

    // A missing first part ends the registration.
    EXPECT_EQ(re->RegisterServerSkin("models/p/|none|torso|lower"), 0);

    // Prefix and part longer than a file name allows: refused unread.
    char out[3][MAX_KPATH];
    std::string prefix(50, 'p');
    mdltest::DiskReads().clear();
    // This whole name is also 64 characters long (50 + 14), a length registration refuses anyway,
    // so the limit on a single part is checked by calling RE_SplitSkins directly.
    EXPECT_EQ(re->RegisterServerSkin((prefix + "|123456789|a|b").c_str()), 0);
    EXPECT_TRUE(mdltest::DiskReads().empty());
    EXPECT_EQ(RE_SplitSkins((prefix + "|123456789|a|b").c_str(), out[0], out[1], out[2]), kfalse);
    // With eight digits the file name is 50 + 8 + 5 = 63 characters, which leaves room for the
    // terminator. The ninth digit above makes it 64 and the split fails.
    EXPECT_EQ(RE_SplitSkins((prefix + "|12345678|a|b").c_str(), out[0], out[1], out[2]), ktrue);
    EXPECT_EQ(std::string(out[0]), prefix + "12345678.skin");
}

TEST(Skins, SurfaceLimit) {
    mdltest::NewLevel();
    std::string text;
    // 130 lines go two past the limit. The first 128 surfaces are kept, and the exact text
    // compared below means the warning comes once, not once per extra line.
    for (int i = 0; i < 130; i++) text += "s" + std::to_string(i) + ",shader" + std::to_string(i) + "\n";
    WriteFile("models/many.skin", text);
    corvane_test::PrintCapture capture;
    int h = re->RegisterServerSkin("models/many.skin");
    EXPECT_EQ(R_GetSkinByHandle(h)->numSurfaces, MAX_SKIN_SURFACES);
    EXPECT_EQ(capture.text(), "WARNING: RE_RegisterSkin( 'models/many.skin' ) more than 128 surfaces!\n");
}

TEST(ServerShaders, Lookup) {
    mdltest::NewLevel();
    shaderRecord_s *a = R_FindServerShader("models/a/body.tga", lightmapsNone, stylesDefault, ktrue);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->index, 0);
    EXPECT_STREQ(a->name, "models/a/body");
    EXPECT_EQ(a->sort, 12.0f);
    EXPECT_EQ(a->fogPass, 0);
    EXPECT_EQ(a->contentFlags, 0x8001);
    EXPECT_EQ(R_FindServerShader("models/a/body", lightmapsNone, stylesDefault, ktrue), a);
    EXPECT_EQ(R_FindServerShader("MODELS/A/BODY", lightmapsNone, stylesDefault, ktrue), a);
    // A different lightmap argument still finds the same record.
    EXPECT_EQ(R_FindServerShader("models/a/body", lightmapsVertex, stylesDefault, ktrue), a);
    shaderRecord_s *b = R_FindServerShader("models\\a\\body", lightmapsNone, stylesDefault, ktrue);
    EXPECT_NE(b, a);
    // The hash treats both slashes alike, but the name comparison does not: the two spellings
    // share a bucket and still get separate records.
    EXPECT_EQ(R_ShaderNameHash("models\\a\\body", 1024), R_ShaderNameHash("models/a/body", 1024));
    // Hashing stops at the first dot, even one inside a directory name.
    EXPECT_EQ(R_ShaderNameHash("models/a.dir/x", 1024), R_ShaderNameHash("models/a", 1024));
    EXPECT_EQ(R_FindServerShader("", lightmapsNone, stylesDefault, ktrue), nullptr);
    EXPECT_EQ(R_FindShaderByName("Models/A/Body.jpg"), a);
    EXPECT_EQ(R_GetShaderByHandle(1), b);
    EXPECT_EQ(tr.sortedShaders[1], b);

    corvane_test::PrintCapture capture;
    EXPECT_EQ(R_GetShaderByHandle(-1), nullptr);
    // The count is 2 here, as the message shows: only a and b took slots, and the refused empty
    // name took none.
    EXPECT_EQ(R_GetShaderByHandle(tr.numShaders), nullptr);
    EXPECT_EQ(capture.text(), "^3R_GetShaderByHandle: out of range hShader '-1'\n"
                              "^3R_GetShaderByHandle: out of range hShader '2'\n");
    EXPECT_EQ(ShaderHashTableExists(), kfalse);
}

TEST(ServerShaders, TableLimitAndLevelReset) {
    mdltest::NewLevel();
    for (int i = 0; i < MAX_SHADERS; i++)
        ASSERT_NE(R_FindServerShader(va("s%d", i), lightmapsNone, stylesDefault, ktrue), nullptr);
    {
        corvane_test::PrintCapture capture;
        EXPECT_EQ(R_FindServerShader("one more", lightmapsNone, stylesDefault, ktrue), nullptr);
        EXPECT_EQ(capture.text(), "^3WARNING: GeneratePermanentShader - MAX_SHADERS hit\n");
    }
    EXPECT_EQ(tr.numShaders, MAX_SHADERS);
    // The new level empties the table, so the name refused above now gets index 0.
    mdltest::NewLevel("level2");
    EXPECT_EQ(R_FindServerShader("one more", lightmapsNone, stylesDefault, ktrue)->index, 0);
}

}  // namespace
