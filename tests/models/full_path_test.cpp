// The model system's full registration path (never taken by the server):
// MD3 models with their checks, the client variants of the mesh and
// skeleton loaders, tag interpolation and frame bounds.
#include "models/m2_instance.h"
#include "models/tr_md3.h"
#include "tests/models/model_fixture.h"

namespace {

using mdltest::WriteFile;

// Tests in this fixture create their files through Write, so that TearDown can delete them and
// then empty the cache. A file written directly with WriteFile would stay behind for later tests.
class FullPath : public ::testing::Test {
protected:
    void SetUp() override {
        mdltest::NewLevel();
        Cvar_Set("developer", "1");
    }
    void TearDown() override {
        Cvar_Set("developer", "0");
        // This removes only the files. Images already loaded from them outlive the files, hence
        // the forced reload that follows.
        for (const std::string &f : written) mdltest::RemoveFile(f);
        // A later test must not find these names in the process-wide cache.
        mdltest::NewLevel("reset", eForceReload_MODELS);
    }
    void Write(const std::string &qpath, const std::string &bytes) {
        WriteFile(qpath, bytes);
        written.push_back(qpath);
    }
    std::vector<std::string> written;
};

// Frame 0 has the bounds the tests read back. Between the frames tag_hand moves 10 units along x
// and its first axis turns from x to y, while tag_head stays put, so interpolation shows only on
// the hand. The surface names cover one that gets cut and one too short to be cut.
mdxw::Md3 TaggedMd3() {
    mdxw::Md3 md3;
    md3.frames.resize(2);
    md3.frames[0].mins = {-4, -5, -6};
    md3.frames[0].maxs = {4, 5, 6};
    md3.frames[0].tags = {{"tag_hand", {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}}, {"tag_head", {0, 0, 9}}};
    md3.frames[1].tags = {{"tag_hand", {10, 0, 0}, {0, 1, 0, -1, 0, 0, 0, 0, 1}}, {"tag_head", {0, 0, 9}}};
    md3.surfaces = {{"Body_1", 3, 1}, {"ab", 3, 1}};
    return md3;
}

TEST_F(FullPath, RegistrationTable) {
    Write("models/box.md3", mdxw::WriteMd3(TaggedMd3()));
    mdxw::Md3 old = TaggedMd3();
    old.version = 14;
    Write("models/old.md3", mdxw::WriteMd3(old));
    mdxw::Md3 still = TaggedMd3();
    // Without frames the file is otherwise a normal version 15 model, so the loader gets as far as
    // its frame check.
    still.frames.clear();
    Write("models/still.md3", mdxw::WriteMd3(still));
    Write("models/cut.md3", mdxw::WriteMd3(TaggedMd3(), mdxw::Fault::EndPastFile));
    Write("models/wild.md3", mdxw::WriteMd3(TaggedMd3(), mdxw::Fault::HierarchyPastEnd));
    // A tag table of 2^30 frames x 2^30 tags is refused, not sized into a
    // wrapped 64-bit byte count and walked past the image.
    std::string vast = mdxw::WriteMd3(TaggedMd3());
    // Only the two counts in the header are overwritten; the image keeps its small size. An MD3
    // tag takes 112 bytes, so 2^60 tags would need 7 x 2^64 bytes, which wraps to exactly 0 in 64
    // bits and would pass a plain size comparison.
    Bytes_StoreU32((byte *)&vast[MD3_OFS_NUMFRAMES], 1u << 30);
    Bytes_StoreU32((byte *)&vast[MD3_OFS_NUMTAGS], 1u << 30);
    Write("models/vast.md3", vast);
    // A good skeleton is written for the version 5 mesh, so its version is the only thing wrong
    // with it. The orphan mesh below names a skeleton that no test file provides.
    Write("models/skel.mra", mdxw::WriteMra(mdxw::SimpleSkeleton(1)));
    mdxw::Skeleton noFrames = mdxw::SimpleSkeleton(1);
    noFrames.numFrames = 0;
    Write("models/still.mra", mdxw::WriteMra(noFrames));
    mdxw::Mesh v5 = mdxw::SimpleMesh("models/skel");
    v5.version = 5;
    Write("models/v5.mrm", mdxw::WriteMrm(v5));
    Write("models/orphan.mrm", mdxw::WriteMrm(mdxw::SimpleMesh("models/none")));
    Write("models/junk.mrm", "JUNKJUNKJUNK");

    struct {
        const char *name;
        bool loads;
        const char *printed;  // "" for nothing
    } cases[] = {
        {"models/box.md3", true, ""},
        {"models/old.md3", false, "^3R_LoadMD3: models/old.md3 has wrong version (14 should be 15)\n"},
        {"models/still.md3", false, "^3R_LoadMD3: models/still.md3 has no frames\n"},
        {"models/cut.md3", false, ""},
        {"models/wild.md3", false, ""},
        {"models/vast.md3", false, ""},
        {"models/still.mra", false, "^3R_LoadMDXA: models/still.mra has no frames\n"},
        {"models/v5.mrm", false, "^3R_LoadMDXM: models/v5.mrm has wrong version (5 should be 6)\n"},
        {"models/orphan.mrm", false, "^3R_LoadMDXM: missing animation file models/none for mesh models/orphan.mrm\n"},
        {"models/junk.mrm", false, "^3RE_RegisterModel: unknown fileid for models/junk.mrm\n"},
        {"*default.mra", true, ""},
        {"*other", false, ""},
        {"#1", false, ""},  // no sub-BSP models in this registry
        {"", false, "RE_RegisterModel: NULL name\n"},
        {"models/a-name-of-sixty-four-characters-is-too-long-for-the-registry.mrm", false,
         "^1Model name exceeds MAX_KPATH\n"},
    };
    for (const auto &c : cases) {
        // A new capture for each row keeps the messages of one name from satisfying the check of
        // the next.
        corvane_test::PrintCapture capture;
        int handle = RE_RegisterModel(c.name);
        EXPECT_EQ(handle != 0, c.loads) << c.name;
        std::string text = capture.text();
        // An empty string means only that no line coloured ^3 appears; other output is let
        // through. A given message is searched for as a substring, so it may stand among other
        // lines.
        if (!c.printed[0])
            EXPECT_EQ(text.find("^3"), std::string::npos) << c.name << ": " << text;
        else
            EXPECT_NE(text.find(c.printed), std::string::npos) << c.name << ": " << text;
    }

    // The name is already registered from the table, so this call fetches the handle of the loaded
    // model to look into its image.
    model_s *box = R_GetModelByHandle(RE_RegisterModel("models/box.md3"));
    ASSERT_EQ(box->type, MOD_MESH);
    EXPECT_EQ(box->numLods, 1);
    ASSERT_NE(box->md3[0], nullptr);
    // First load: surface idents 6, names lower-cased and cut at "_" + one.
    int surf = Mdx_I32(box->md3[0], MD3_OFS_OFSSURFACES);
    EXPECT_EQ(Mdx_I32(box->md3[0], surf + MD3_SURF_IDENT), MD3_SURFACE_IDENT);
    EXPECT_STREQ((const char *)box->md3[0] + surf + MD3_SURF_NAME, "body");
    // The end offset counts from the start of its own surface, so adding it to surf steps to the
    // next one.
    surf += Mdx_I32(box->md3[0], surf + MD3_SURF_OFSEND);
    EXPECT_STREQ((const char *)box->md3[0] + surf + MD3_SURF_NAME, "ab");  // two characters: kept
    // The server path still refuses MD3 files.
    Write("models/srv.md3", mdxw::WriteMd3(TaggedMd3()));
    EXPECT_EQ(RE_RegisterServerModel("models/srv.md3"), 0);
}

TEST_F(FullPath, LowerLodsNeverLeftEmpty) {
    // Regression: a failed LOD 1 after a loaded LOD 2 left LOD 0's image null
    // (every reader of LOD 0 would dereference it). The gaps take the lowest
    // loaded image.
    Write("models/lods_2.md3", mdxw::WriteMd3(TaggedMd3()));
    mdxw::Md3 bad = TaggedMd3();
    // The wrong version makes LOD 1 fail while its neighbours are well formed. Registering the
    // base name is enough to make the loader look for the _1 and _2 files.
    bad.version = 3;
    Write("models/lods_1.md3", mdxw::WriteMd3(bad));
    Write("models/lods.md3", mdxw::WriteMd3(TaggedMd3()));
    model_s *mod = R_GetModelByHandle(RE_RegisterModel("models/lods.md3"));
    ASSERT_EQ(mod->type, MOD_MESH);
    EXPECT_EQ(mod->numLods, 2);
    ASSERT_NE(mod->md3[2], nullptr);
    // The pointers themselves are compared: LOD 0 and LOD 1 share the image of LOD 2, even though
    // models/lods.md3 is a good file.
    EXPECT_EQ(mod->md3[1], mod->md3[2]);
    EXPECT_EQ(mod->md3[0], mod->md3[2]);
    vec3_t mins, maxs;
    // The bounds are read through the model as a caller would, and 6 is the upper z of frame 0 in
    // TaggedMd3.
    R_ModelBounds(mod->index, mins, maxs);
    EXPECT_FLOAT_EQ(maxs[2], 6.0f);
}

TEST_F(FullPath, TagsAndBounds) {
    Write("models/box.md3", mdxw::WriteMd3(TaggedMd3()));
    Write("models/skel.mra", mdxw::WriteMra(mdxw::SimpleSkeleton(1)));
    Write("models/m.mrm", mdxw::WriteMrm(mdxw::SimpleMesh("models/skel")));
    int box = RE_RegisterModel("models/box.md3"), mesh = RE_RegisterModel("models/m.mrm");
    ASSERT_NE(box, 0);
    ASSERT_NE(mesh, 0);

    vec3_t mins, maxs;
    R_ModelBounds(box, mins, maxs);
    EXPECT_FLOAT_EQ(mins[0], -4.0f);
    EXPECT_FLOAT_EQ(mins[2], -6.0f);
    EXPECT_FLOAT_EQ(maxs[1], 5.0f);
    R_ModelBounds(mesh, mins, maxs);  // no MD3 model: zero bounds
    EXPECT_FLOAT_EQ(maxs[1], 0.0f);

    // The origin is a straight blend: 0.25 of the way from 0 to 10 is 2.5. The blended axis is
    // scaled back to unit length: (0.75, 0.25, 0) has length 0.790569, and 0.25 / 0.790569 =
    // 0.3162278. The second row also shows that tag names match without regard to case. The last
    // three rows fail for an unknown tag, a model without MD3 data and handle 0.
    struct {
        int handle, start, end;
        float frac;
        const char *tag;
        int result;
        float x;  // origin x
        float axis0y;
    } cases[] = {
        {box, 0, 1, 0.25f, "tag_hand", 1, 2.5f, 0.3162278f},  // (0.75, 0.25, 0) renormalised
        {box, 0, 1, 1.0f, "TAG_HAND", 1, 10.0f, 1.0f},
        {box, -3, 7, 0.5f, "tag_hand", 1, 5.0f, 0.7071068f},  // frames clamped into 0..1
        {box, 0, 1, 0.5f, "tag_foot", 0, 0.0f, 0.0f},
        {mesh, 0, 1, 0.5f, "tag_hand", 0, 0.0f, 0.0f},
        {0, 0, 1, 0.5f, "tag_hand", 0, 0.0f, 0.0f},
    };
    for (const auto &c : cases) {
        // The result is left uninitialised on purpose of the check: R_LerpTag has to fill it even
        // when it returns 0, with a zero origin and unit axes.
        orientation_t tag;
        EXPECT_EQ(R_LerpTag(&tag, c.handle, c.start, c.end, c.frac, c.tag), c.result) << c.tag << " " << c.frac;
        EXPECT_NEAR(tag.origin[0], c.x, 1e-5f) << c.tag << " " << c.frac;
        EXPECT_NEAR(tag.axis[0][1], c.axis0y, 1e-5f) << c.tag << " " << c.frac;
        if (!c.result) {
            EXPECT_FLOAT_EQ(tag.axis[0][0], 1.0f);  // cleared to unit axes
        }
    }
}

TEST_F(FullPath, ClientMeshLoaderFixUps) {
    Write("models/skel.mra", mdxw::WriteMra(mdxw::SimpleSkeleton(53)));
    mdxw::Mesh mesh = mdxw::SimpleMesh("models/skel", {"Body", "Arm_off"});
    Write("models/m.mrm", mdxw::WriteMrm(mesh));
    // An old 72-bone humanoid mesh: its references are renumbered.
    Write("models/old_humanoid.mra", mdxw::WriteMra(mdxw::SimpleSkeleton(53)));
    mdxw::Mesh humanoid = mdxw::SimpleMesh("models/old_humanoid");
    // The mesh claims 72 bones while its skeleton has 53. Reference 71 would lie past the skeleton
    // if it were not renumbered, and the checks below expect 33, 71 and 7 to become 34, 52 and 6.
    humanoid.numBones = 72;
    humanoid.surfaces[0].boneRefs = {33, 71, 7};
    Write("models/h.mrm", mdxw::WriteMrm(humanoid));

    model_s *m = R_GetModelByHandle(RE_RegisterModel("models/m.mrm"));
    ASSERT_EQ(m->type, MOD_MDXM);
    EXPECT_EQ(M2_IsSurfaceLegal(m, "arm", nullptr), 1);  // lower-cased, "_off" dropped
    // Reads the name straight from the hierarchy entry of surface 1, which shows that the loader
    // rewrote the image itself and not just a lookup table.
    const char *second = (const char *)m->mdxm + Mdxm_HierarchyOffset(m->mdxm, 1) + MDXM_HIER_NAME;
    EXPECT_STREQ(second, "arm");

    model_s *h = R_GetModelByHandle(RE_RegisterModel("models/h.mrm"));
    ASSERT_EQ(h->type, MOD_MDXM);
    int surf = M2_FindSurface(h, 0, 0);
    // Both values are byte offsets: surf counts from the start of the mesh image, and the bone
    // reference offset counts from the surface. The references are 4-byte integers, hence the
    // steps of 4.
    int refs = surf + Mdx_I32(h->mdxm, surf + MDXM_SURF_OFSBONEREFS);
    EXPECT_EQ(Mdx_I32(h->mdxm, refs), 34);
    EXPECT_EQ(Mdx_I32(h->mdxm, refs + 4), 52);
    EXPECT_EQ(Mdx_I32(h->mdxm, refs + 8), 6);
    // Registered again (a new level): the cached image is not renumbered twice.
    mdltest::NewLevel("level2");
    // The model and the surface offset are looked up again after the level change, since the old
    // pointer belongs to the earlier registration.
    h = R_GetModelByHandle(RE_RegisterModel("models/h.mrm"));
    ASSERT_EQ(h->type, MOD_MDXM);
    surf = M2_FindSurface(h, 0, 0);
    EXPECT_EQ(Mdx_I32(h->mdxm, surf + Mdx_I32(h->mdxm, surf + MDXM_SURF_OFSBONEREFS)), 34);
}

TEST_F(FullPath, SurfaceLimitsAreDropErrors) {
    mdxw::Md3 big = TaggedMd3();
    // The count is one past the limit, and on the second surface, so the loader must check beyond
    // the first.
    big.surfaces[1].numTriangles = 2001;
    Write("models/big.md3", mdxw::WriteMd3(big));
    Write("models/skel.mra", mdxw::WriteMra(mdxw::SimpleSkeleton(1)));
    mdxw::Mesh many = mdxw::SimpleMesh("models/skel");
    many.surfaces[0].numVerts = 1001;
    Write("models/many.mrm", mdxw::WriteMrm(many));
    // The death checks run the registration in a child process, so the drop error leaves this
    // process and its registry untouched. The message is a regular expression, which is why the
    // brackets are escaped.
    EXPECT_DEATH(RE_RegisterModel("models/big.md3"),
                 "R_LoadMD3: models/big.md3 has more than 2000 triangles on a surface \\(2001\\)");
    EXPECT_DEATH(RE_RegisterModel("models/many.mrm"),
                 "R_LoadMDXM: models/many.mrm has more than 1000 verts on a surface \\(1001\\)");
    // The server path refuses the mesh quietly.
    EXPECT_EQ(RE_RegisterServerModel("models/many.mrm"), 0);
}

}  // namespace
