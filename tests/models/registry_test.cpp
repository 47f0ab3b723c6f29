// Model registration on the server path: handles, disk reads and prints,
// the file cache over level changes, force reload and the pure dump.
#include "tests/models/model_fixture.h"

#include "tests/support/pk3_writer.h"

namespace {

using mdltest::DiskReads;
using mdltest::WriteFile;
using Reads = std::vector<std::string>;

// One vertex above the limit: edge.mrm, written by WriteModels with 1000 vertices and 2000
// triangles, is still accepted.
mdxw::Mesh BigMesh() {
    mdxw::Mesh m = mdxw::SimpleMesh("models/skel");
    m.surfaces[0].numVerts = 1001;
    return m;
}

// One file for each outcome of the registration table. a.mrm needs a skeleton file, def.mrm uses
// the built-in skeleton and needs none, old.mrm has a refused version, and noskel.mrm names a
// skeleton that has no file.
void WriteModels() {
    WriteFile("models/skel.mra", mdxw::WriteMra(mdxw::SimpleSkeleton(2)));
    WriteFile("models/a.mrm", mdxw::WriteMrm(mdxw::SimpleMesh("models/skel", {"body", "head"})));
    WriteFile("models/def.mrm", mdxw::WriteMrm(mdxw::SimpleMesh("*default")));
    mdxw::Mesh old = mdxw::SimpleMesh("models/skel");
    old.version = 5;
    WriteFile("models/old.mrm", mdxw::WriteMrm(old));
    WriteFile("models/noskel.mrm", mdxw::WriteMrm(mdxw::SimpleMesh("models/missing")));
    // The length of 8 is needed because the header contains zero bytes: built from the bare
    // literal, the string would end after the fifth byte.
    WriteFile("models/thing.md3", std::string("ZLP3\x0f\0\0\0", 8) + std::string(200, '\0'));
    WriteFile("models/big.mrm", mdxw::WriteMrm(BigMesh()));
    mdxw::Mesh edge = mdxw::SimpleMesh("models/skel");
    edge.surfaces[0].numVerts = 1000;
    edge.surfaces[0].numTriangles = 2000;
    WriteFile("models/edge.mrm", mdxw::WriteMrm(edge));
}

class Registry : public ::testing::Test {
protected:
    // The files are in place before the level starts. The developer level is raised because the
    // disk-load messages that the table compares are printed at that level, and TearDown lowers it
    // again for later tests in the process.
    void SetUp() override {
        mdltest::Start();
        WriteModels();
        Cvar_Set("developer", "1");
        mdltest::NewLevel("level1");
    }
    void TearDown() override { Cvar_Set("developer", "0"); }
};

TEST_F(Registry, RegistrationTable) {
    // Zero is a failed or refused name. Bad is the second request for a name that failed: it finds
    // the entry left by the first, so the handle is above 0 but the model has type MOD_BAD and no
    // mesh.
    enum Expect { Zero, New, Same, Bad };
    // The rows depend on their order, since a Same or Bad row needs the earlier row that
    // registered the name. reads lists the files asked for, found or not: for thing.md3 the _2 and
    // _1 names are tried before the plain one. An empty or overlong name is refused before any
    // read.
    struct {
        const char *name;
        Expect expect;
        const char *sameAs;  // for Same
        Reads reads;
    } steps[] = {
        {"models/a.mrm", New, nullptr, {"models/a.mrm", "models/skel.mra"}},
        {"MODELS/A.MRM", Same, "models/a.mrm", {}},
        {"models/missing.mrm", Zero, nullptr, {"models/missing.mrm"}},
        {"models/missing.mrm", Bad, nullptr, {}},
        {"models/thing.md3", Zero, nullptr, {"models/thing_2.md3", "models/thing_1.md3", "models/thing.md3"}},
        {"models/old.mrm", Zero, nullptr, {"models/old.mrm"}},
        {"models/noskel.mrm", Zero, nullptr, {"models/noskel.mrm", "models/missing.mra"}},
        {"models/def.mrm", New, nullptr, {"models/def.mrm"}},
        {"models/edge.mrm", New, nullptr, {"models/edge.mrm"}},
        {"models/big.mrm", Zero, nullptr, {"models/big.mrm"}},
        {"models/big.mrm", Bad, nullptr, {}},
        {"", Zero, nullptr, {}},
        {"models/0123456789012345678901234567890123456789012345678901234.mrm", Zero, nullptr, {}},
    };
    for (const auto &s : steps) {
        // Reads and prints are collected per row, so a row that expects an empty list proves that
        // the answer came from memory.
        DiskReads().clear();
        corvane_test::PrintCapture capture;
        int h = RE_RegisterServerModel(s.name);
        SCOPED_TRACE(s.name);
        EXPECT_EQ(DiskReads(), s.reads);
        switch (s.expect) {
        case Zero: EXPECT_EQ(h, 0); break;
        case New:
            EXPECT_GT(h, 0);
            EXPECT_EQ(R_GetModelByHandle(h)->type, MOD_MDXM);
            break;
        case Same: EXPECT_EQ(h, RE_LookupModelName(s.sameAs)); break;
        case Bad:
            EXPECT_GT(h, 0);
            EXPECT_EQ(R_GetModelByHandle(h)->type, MOD_BAD);
            EXPECT_EQ(R_GetModelByHandle(h)->mdxm, nullptr);
            break;
        }
        // Every file found on disk is announced at developer level.
        std::string prints;
        // A read that finds no file prints nothing. thing.md3 asks for three names, but just the
        // plain one exists, so one line is expected.
        for (const std::string &r : s.reads)
            if (access((cmtest::BaseDir() + "/base/" + r).c_str(), F_OK) == 0)
                prints += "^1RE_RegisterModels_GetDiskFile(): Disk-loading \"" + r + "\"\n";
        std::string announced, text = capture.text();
        // Picks the announcements out of whatever else was printed. Each piece runs up to and
        // including its newline, and the search goes on from there.
        for (size_t at = 0; (at = text.find("^1RE_RegisterModels_GetDiskFile", at)) != std::string::npos;) {
            size_t end = text.find('\n', at);
            announced += text.substr(at, end + 1 - at);
            at = end;
        }
        EXPECT_EQ(announced, prints);
    }
    // The image that failed its limits was dropped from the cache, although the registry still
    // holds the name as a bad model for this level.
    EXPECT_FALSE(RE_RegisterModels_IsCached("models/big.mrm"));

    // After a level change the mesh that failed its limits is read again
    // and fails again; the others come from the cache.
    mdltest::NewLevel("level2");
    EXPECT_EQ(RE_RegisterServerModel("models/big.mrm"), 0);
    EXPECT_EQ(DiskReads(), Reads{"models/big.mrm"});
    DiskReads().clear();
    EXPECT_GT(RE_RegisterServerModel("models/a.mrm"), 0);
    EXPECT_EQ(DiskReads(), Reads{});
}

// Registration changes the loaded image in place. The mesh receives the handle of its skeleton,
// which is itself a registered model, and each surface receives the run-time ident. Code that
// reads the image later relies on both.
TEST_F(Registry, MeshRecordsAndFixUps) {
    int h = RE_RegisterServerModel("models/a.mrm");
    model_s *mod = R_GetModelByHandle(h);
    ASSERT_EQ(mod->type, MOD_MDXM);
    EXPECT_EQ(mod->numLods, 1);
    int anim = Mdx_I32(mod->mdxm, MDXM_OFS_ANIMINDEX);
    EXPECT_EQ(anim, RE_LookupModelName("models/skel.mra"));
    EXPECT_EQ(R_GetModelByHandle(anim)->type, MOD_MDXA);
    int lod = Mdxm_LodOffset(mod->mdxm, 0);
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(Mdx_I32(mod->mdxm, Mdxm_SurfaceOffset(mod->mdxm, lod, i) + MDXM_SURF_IDENT), MDXM_SURFACE_IDENT);
    EXPECT_EQ(mod->dataSize, Mdx_I32(mod->mdxm, MDXM_OFS_OFSEND));
    // Handles out of range give model 0.
    EXPECT_EQ(R_GetModelByHandle(-1), tr.models[0]);
    // Handles run from 0 to numModels - 1, so numModels is the first one past the end.
    EXPECT_EQ(R_GetModelByHandle(tr.numModels), tr.models[0]);
}

TEST(RegistryFresh, DefaultSkeletonNeedsItsExactSpelling) {
    // First in a fresh registry and cache: the hash and the cache key ignore
    // case, so any earlier "*default.mra" would answer this one.
    mdltest::NewLevel("level1");
    // The upper-case name is not taken for the built-in skeleton. It goes to disk in lower case,
    // where no such file exists.
    EXPECT_EQ(RE_RegisterServerModel("*DEFAULT.MRA"), 0);
    EXPECT_EQ(DiskReads(), Reads{"*default.mra"});

    // The failed name would stay registered as a bad model for the rest of the level, and the
    // look-up ignores case, so the exact spelling can succeed only after a new level start.
    mdltest::NewLevel("level2");
    int h = RE_RegisterServerModel("*default.mra");
    EXPECT_EQ(DiskReads(), Reads{});
    model_s *mod = R_GetModelByHandle(h);
    ASSERT_EQ(mod->type, MOD_MDXA);
    EXPECT_EQ(Mdx_I32(mod->mdxa, MDXA_OFS_NUMFRAMES), 1);
    EXPECT_EQ(Mdx_I32(mod->mdxa, MDXA_OFS_NUMBONES), 1);
    EXPECT_STREQ((const char *)mod->mdxa + Mdxa_BoneOffset(mod->mdxa, 0), "Vizmo internal default");
    mdxaBone_s bone;
    UnCompressBone(&bone, 0, mod->mdxa, 0);
    // The bone goes through the compressed format, so identity is reached within a tolerance and
    // not exactly.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++) EXPECT_NEAR(bone.matrix[r][c], r == c ? 1.0f : 0.0f, 1e-3f) << r << c;
}

// The two reads and the level count of 1 hold when this is the first level of the process, because
// the file cache and the counter both outlive a level start.
TEST_F(Registry, CacheOverLevels) {
    EXPECT_GT(RE_RegisterServerModel("models/a.mrm"), 0);
    EXPECT_EQ(DiskReads().size(), 2u);
    EXPECT_EQ(re->RegisterMedia_GetLevel(), 1);

    // The same map name again does not advance the level counter.
    mdltest::NewLevel("LEVEL1");
    EXPECT_EQ(re->RegisterMedia_GetLevel(), 1);
    mdltest::NewLevel("level2");
    EXPECT_EQ(re->RegisterMedia_GetLevel(), 2);
    EXPECT_GT(RE_RegisterServerModel("models/a.mrm"), 0);
    EXPECT_EQ(DiskReads(), Reads{});

    // Force reload empties the cache.
    mdltest::NewLevel("level3", eForceReload_MODELS);
    EXPECT_GT(RE_RegisterServerModel("models/a.mrm"), 0);
    // The skeleton is read again along with the mesh, so the forced reload dropped both images.
    EXPECT_EQ(DiskReads(), (Reads{"models/a.mrm", "models/skel.mra"}));

    // Memory pressure: images this level has not used go, the others stay.
    mdltest::NewLevel("level4");
    EXPECT_GT(RE_RegisterServerModel("models/def.mrm"), 0);
    // Returns ktrue when something was dropped. def.mrm was registered in this level and stays,
    // together with its built-in skeleton; a.mrm and its skeleton were not. The second call below
    // finds nothing more to drop and returns kfalse.
    EXPECT_EQ(re->RegisterModels_LevelLoadEnd(ktrue), ktrue);
    EXPECT_FALSE(RE_RegisterModels_IsCached("models/a.mrm"));
    EXPECT_FALSE(RE_RegisterModels_IsCached("models/skel.mra"));
    EXPECT_TRUE(RE_RegisterModels_IsCached("models/def.mrm"));
    EXPECT_TRUE(RE_RegisterModels_IsCached("*default.mra"));
    EXPECT_EQ(re->RegisterModels_LevelLoadEnd(ktrue), kfalse);
    // Under the pool limit the level end keeps everything.
    EXPECT_EQ(re->RegisterModels_LevelLoadEnd(kfalse), kfalse);
    EXPECT_TRUE(RE_RegisterModels_IsCached("models/def.mrm"));
}

TEST_F(Registry, PureDumpKeepsOnlyUnchangedPakModels) {
    const std::string pak = cmtest::BaseDir() + "/base/models.pk3";
    // Uses the built-in skeleton, so the pak needs no second model file and the mesh is the one
    // image whose fate is checked.
    std::string pakMesh = mdxw::WriteMrm(mdxw::SimpleMesh("*default", {"pakbody"}));
    ASSERT_TRUE(corvane_test::WritePk3(pak, {{"models/p.mrm", pakMesh}}));
    FS_Restart(1);
    mdltest::NewLevel("level1");
    EXPECT_GT(RE_RegisterServerModel("models/p.mrm"), 0);
    EXPECT_GT(RE_RegisterServerModel("models/def.mrm"), 0);

    Cvar_Set("sv_pure", "1");
    {
        corvane_test::PrintCapture capture;
        // The dump is part of the level start, so sv_pure has to be set before it and the capture
        // has to be open around it. The built-in skeleton survives although it comes from no pak.
        mdltest::NewLevel("level2");
        EXPECT_NE(capture.text().find("Dumping none pure model \"models/def.mrm\""), std::string::npos)
            << capture.text();
    }
    EXPECT_TRUE(RE_RegisterModels_IsCached("models/p.mrm"));
    EXPECT_TRUE(RE_RegisterModels_IsCached("*default.mra"));
    EXPECT_FALSE(RE_RegisterModels_IsCached("models/def.mrm"));

    // A changed pak has a new checksum: its models go too.
    ASSERT_TRUE(corvane_test::WritePk3(pak, {{"models/p.mrm", pakMesh}, {"models/other.txt", "x"}}));
    FS_Restart(1);
    mdltest::NewLevel("level3");
    EXPECT_FALSE(RE_RegisterModels_IsCached("models/p.mrm"));
    // Puts back the state other tests expect: the pak is deleted before the restart, so that the
    // file system no longer lists it.
    Cvar_Set("sv_pure", "0");
    unlink(pak.c_str());
    FS_Restart(3);
}

}  // namespace
