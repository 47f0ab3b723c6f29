// MRM and MRA images: the first-load checks against malformed files, the
// surface limits, and bone compression.
#include "tests/models/model_fixture.h"

namespace {

using mdxw::Fault;

std::vector<byte> Bytes(const std::string &s) { return std::vector<byte>(s.begin(), s.end()); }

// Any test that registers this mesh must first write models/skel3.mra, because the skeleton path
// is given here without its extension.
mdxw::Mesh ThreeSurfaces() { return mdxw::SimpleMesh("models/skel3", {"body", "head", "arm"}); }

TEST(MdxFiles, MalformedMeshesFailAndAreNotCached) {
    mdltest::Start();
    // The skeleton is well formed and has three bones, so a case that fails below fails through
    // its mesh.
    mdltest::WriteFile("models/skel3.mra", mdxw::WriteMra(mdxw::SimpleSkeleton(3)));
    struct {
        Fault fault;
        bool imageCheckPasses;  // Mdxm_CheckImage alone (bone numbers need the skeleton)
    } cases[] = {
        {Fault::None, true},
        {Fault::EndPastFile, false},
        {Fault::Truncated, false},
        {Fault::CornerOutOfRange, false},
        {Fault::BoneRefOutOfRange, false},
        {Fault::BoneNumberPastSkeleton, true},
        {Fault::ParentCycle, false},
        {Fault::ChildTwice, false},
        {Fault::NameWithoutNul, false},
        {Fault::HierarchyPastEnd, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE((int)c.fault);
        std::string file = mdxw::WriteMrm(ThreeSurfaces(), c.fault);
        std::vector<byte> image = Bytes(file);
        EXPECT_EQ(Mdxm_CheckImage(image.data(), (int)image.size()), c.imageCheckPasses ? ktrue : kfalse);

        // Each case gets a level and a file name of its own, so no case can be answered by a
        // result left from the one before. n is raised on the next line, after both have used the
        // same number.
        mdltest::NewLevel(va("level%d", n));
        std::string name = "models/case" + std::to_string(n++) + ".mrm";
        mdltest::WriteFile(name, file);
        int h = RE_RegisterServerModel(name.c_str());
        if (c.fault == Fault::None) {
            EXPECT_GT(h, 0);
            EXPECT_TRUE(RE_RegisterModels_IsCached(name.c_str()));
        } else {
            EXPECT_EQ(h, 0);
            EXPECT_FALSE(RE_RegisterModels_IsCached(name.c_str()));
            // Registering the failed name a second time must still lead to a MOD_BAD model, so a
            // caller that ignores the first failure never reaches a half-loaded mesh.
            EXPECT_EQ(R_GetModelByHandle(RE_RegisterServerModel(name.c_str()))->type, MOD_BAD);
        }
    }
}

TEST(MdxFiles, MalformedSkeletonsFail) {
    mdltest::Start();
    // These two skeletons are wrong in an ordinary header value, so they are built through their
    // own fields and need no Fault.
    mdxw::Skeleton noFrames = mdxw::SimpleSkeleton(3);
    noFrames.numFrames = 0;
    mdxw::Skeleton version7 = mdxw::SimpleSkeleton(3);
    version7.version = 7;
    struct {
        std::string file;
        bool loads;
    } cases[] = {
        {mdxw::WriteMra(mdxw::SimpleSkeleton(3)), true},
        {mdxw::WriteMra(mdxw::SimpleSkeleton(3), Fault::EndPastFile), false},
        {mdxw::WriteMra(mdxw::SimpleSkeleton(3), Fault::Truncated), false},
        {mdxw::WriteMra(mdxw::SimpleSkeleton(3), Fault::ParentCycle), false},
        {mdxw::WriteMra(mdxw::SimpleSkeleton(3), Fault::ChildTwice), false},
        {mdxw::WriteMra(mdxw::SimpleSkeleton(3), Fault::FrameEntryPastPool), false},
        {mdxw::WriteMra(mdxw::SimpleSkeleton(3), Fault::NameWithoutNul), false},
        {mdxw::WriteMra(mdxw::SimpleSkeleton(3), Fault::HierarchyPastEnd), false},
        {mdxw::WriteMra(noFrames), false},
        {mdxw::WriteMra(version7), false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(n);
        mdltest::NewLevel(va("level%d", n));
        std::string skel = "models/skel" + std::to_string(n);
        std::string mesh = "models/on" + std::to_string(n++) + ".mrm";
        mdltest::WriteFile(skel + ".mra", c.file);
        // The mesh is intact in each case and only names the skeleton under test, so a zero handle
        // comes from the skeleton.
        mdltest::WriteFile(mesh, mdxw::WriteMrm(mdxw::SimpleMesh(skel)));
        EXPECT_EQ(RE_RegisterServerModel(mesh.c_str()) != 0, c.loads);
        // The skeleton is never registered directly: loading the mesh brings it in. The cache is
        // asked for the name with .mra, while the mesh stores it without.
        EXPECT_EQ(RE_RegisterModels_IsCached((skel + ".mra").c_str()), c.loads ? ktrue : kfalse);
    }
}

// A mesh that names a mesh as its skeleton is refused without recursing.
TEST(MdxFiles, MeshAsItsOwnSkeletonFails) {
    mdltest::NewLevel();
    // The content is a mesh but the name ends in .mra, so the skeleton name models/self leads back
    // to this very file.
    mdltest::WriteFile("models/self.mra", mdxw::WriteMrm(mdxw::SimpleMesh("models/self")));
    EXPECT_EQ(RE_RegisterServerModel("models/self.mra"), 0);
    EXPECT_FALSE(RE_RegisterModels_IsCached("models/self.mra"));
}

// A cached mesh is checked again against the skeleton it finds: a skeleton
// file replaced by one with fewer bones fails the mesh and drops its image.
TEST(MdxFiles, CachedMeshCheckedAgainstANewSkeleton) {
    mdltest::NewLevel("level1");
    mdxw::Mesh mesh = mdxw::SimpleMesh("models/shrink");
    // Bone 2 is the last of three bones. With the two-bone skeleton written later the valid
    // numbers are 0 and 1, so the same reference falls out of range although the mesh file has not
    // changed.
    mesh.surfaces[0].boneRefs = {0, 2};
    mdltest::WriteFile("models/shrink.mra", mdxw::WriteMra(mdxw::SimpleSkeleton(3)));
    mdltest::WriteFile("models/shrinking.mrm", mdxw::WriteMrm(mesh));
    EXPECT_GT(RE_RegisterServerModel("models/shrinking.mrm"), 0);

    mdltest::WriteFile("models/shrink.mra", mdxw::WriteMra(mdxw::SimpleSkeleton(2)));
    mdltest::NewLevel("level2");
    // Only the skeleton is evicted. The mesh image stays cached, so the next registration pairs
    // the old mesh with the new two-bone file.
    RE_RegisterModels_Evict("models/shrink.mra");
    EXPECT_EQ(RE_RegisterServerModel("models/shrinking.mrm"), 0);
    EXPECT_FALSE(RE_RegisterModels_IsCached("models/shrinking.mrm"));
}

TEST(MdxFiles, SurfaceLimits) {
    struct {
        int verts, triangles;
        // The first row sits exactly on both limits and loads. Each other row passes one limit by
        // one and keeps the other count small, so the two limits are tested apart.
        bool loads;
    } cases[] = {{1000, 2000, true}, {1001, 1, false}, {3, 2001, false}};
    for (const auto &c : cases) {
        mdxw::Mesh m = mdxw::SimpleMesh("models/skel");
        m.numLODs = 2;
        m.surfaces[0].numVerts = 3;
        // The surface under test is a copy placed second, so the check has to go beyond the first
        // surface to find the bad count.
        mdxw::Surface big = m.surfaces[0];
        big.name = "big";
        big.numVerts = c.verts;
        big.numTriangles = c.triangles;
        big.parent = 0;
        // The child list of surface 0 and the parent of surface 1 must agree. Otherwise the
        // hierarchy could be the reason for a refusal, not the counts.
        m.surfaces[0].children = {1};
        m.surfaces.push_back(big);
        std::vector<byte> image = Bytes(mdxw::WriteMrm(m));
        EXPECT_EQ(Mdxm_CheckImage(image.data(), (int)image.size()), c.loads ? ktrue : kfalse)
            << c.verts << " " << c.triangles;
    }
}

TEST(BoneCompression, Words) {
    // Packs each word low byte first: 49149 is 0xBFFD and becomes FD, BF.
    auto words = [](std::initializer_list<uint16_t> w) {
        std::vector<byte> b;
        for (uint16_t v : w) b.push_back((byte)(v & 0xFF)), b.push_back((byte)(v >> 8));
        return b;
    };
    mdxaBone_s m;
    // Four rotation words come first and three translation words last; together these give the
    // identity matrix.
    MC_UnCompressQuat(&m, words({49149, 32766, 32766, 32766, 32768, 32768, 32768}).data());
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++) EXPECT_NEAR(m.matrix[r][c], r == c ? 1.0f : 0.0f, 1e-3f) << r << c;
    // The expected translations fit word / 64 - 512: 0 gives -512, 65535 gives 1023.984375 - 512 =
    // 511.984375, and 32768 gives 0. Steps of 1/64 are exact in a float, so the test compares
    // without a tolerance.
    MC_UnCompressQuat(&m, words({49149, 32766, 32766, 32766, 0, 65535, 32768}).data());
    EXPECT_EQ(m.matrix[0][3], -512.0f);
    EXPECT_EQ(m.matrix[1][3], 511.984375f);
    EXPECT_EQ(m.matrix[2][3], 0.0f);

    struct {
        // Translations beyond the range are clamped, not wrapped: 600 would need (600 + 512) x 64
        // = 71168, more than a word holds, and gives 0xFFFF. A rotation of 1 gives 32768 + 32766 =
        // 0xFFFE, and -1 gives 32768 - 32766 = 2.
        float translation, rotation;
        uint16_t tWord, rWord;
    } cases[] = {{600.0f, 1.0f, 0xFFFF, 0xFFFE}, {-600.0f, -1.0f, 0, 2}, {0.0f, 0.0f, 0x8000, 0x8000}};
    for (const auto &c : cases) {
        mdxaBone_s in = {};
        in.matrix[0][3] = c.translation;
        in.matrix[0][0] = c.rotation;
        byte packed[24];
        MC_Compress(&in, packed);
        EXPECT_EQ(Mdx_U16(packed, 0), c.tWord) << c.translation;
        // In this format the three translation words come first, so the rotation starts at byte 6.
        // Byte 8 holds an element left at zero, which packs to the middle value 0x8000.
        EXPECT_EQ(Mdx_U16(packed, 6), c.rWord) << c.rotation;
        EXPECT_EQ(Mdx_U16(packed, 8), 0x8000);
    }
    mdxaBone_s in = {}, out;
    // 12.5 is a multiple of 1/64 and survives the round trip exactly, while the rotation element
    // is only compared within a tolerance.
    in.matrix[1][3] = 12.5f;
    in.matrix[2][1] = 0.5f;
    byte packed[24];
    MC_Compress(&in, packed);
    MC_UnCompress(&out, packed);
    EXPECT_EQ(out.matrix[1][3], 12.5f);
    EXPECT_NEAR(out.matrix[2][1], 0.5f, 1e-4f);
}

}  // namespace
