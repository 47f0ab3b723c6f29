// Map loading, clip handles and the loader's refusals of broken files.
#include "tests/collision/cm_fixture.h"
#include "tests/collision/cm_rooms.h"

#include <gmock/gmock.h>

#include <cstring>
#include <functional>

using namespace cmtest;
using bspw::MapDesc;
using ::testing::HasSubstr;

namespace {

// Loads generated maps and checks what the loader stores, how model handles are shared out and
// which broken files it refuses. The good maps come from the text descriptions kRoom and kTwoRooms
// or from ModelsOnly, and go through LoadMap, which writes the file, clears the old map and loads
// the new one into the global cmWorld. The refusal tables change a fresh good file in one place
// and expect the process to die with the matching message. Those loads run in a child process, so
// the map of the test process is left alone.
std::vector<uint8_t> RoomFile() { return bspw::WriteBsp(bspw::ParseMapDescription(kRoom)); }

// The one room stays the same whatever the count, so tests can ask for hundreds of models and meet
// the limits on models alone.
MapDesc ModelsOnly(int models) {
    MapDesc d;
    d.AddRoom(0, {-64, -64, 0}, {64, 64, 64}, 8);
    d.numModels = models;
    return d;
}

TEST(MapLoad, RoomLoadsWithChecksumModelsAndEntityText) {
    std::vector<uint8_t> file = RoomFile();
    int checksum = 0;
    LoadMap("room", file, &checksum);
    // The checksum covers the whole file as written, not just the lumps that are loaded.
    EXPECT_EQ((unsigned)checksum, Com_BlockChecksum(file.data(), (int)file.size()));
    EXPECT_EQ(CM_NumInlineModels(), 2);
    EXPECT_STREQ(cmWorld.main.name, "maps/room.bsp");
    EXPECT_STREQ(CM_EntityString(), "{ \"classname\" \"worldspawn\" }\n");
    EXPECT_EQ(cmWorld.main.numShaders, 3);
    vec3_t mins, maxs;
    CM_ModelBounds(1, mins, maxs);  // the file's bounds grown by 1
    EXPECT_EQ(mins[0], -65.0f);
    EXPECT_EQ(maxs[2], 129.0f);
    EXPECT_EQ(CM_ModelContents(1, -1), SOLID);
    EXPECT_FALSE(cmWorld.usingCachedMapImage);
    EXPECT_EQ(cmWorld.cachedMapImage, nullptr);  // this server keeps no image
}

TEST(MapLoad, EntityFileBesideTheMapReplacesTheLump) {
    std::string text = "{ \"classname\" \"from_file\" }";
    // The file has to be there before the load and carry the map's name. A name used by no other
    // test here keeps it from replacing their entities.
    WriteGameFile("maps/withent.ent", std::vector<uint8_t>(text.begin(), text.end()));
    testing::internal::CaptureStderr();
    LoadMap("withent", RoomFile());
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_THAT(out, HasSubstr("Loaded entities from maps/withent.ent\n"));
    EXPECT_STREQ(CM_EntityString(), text.c_str());
    // The count includes the terminator added to the file's text.
    EXPECT_EQ(cmWorld.main.numEntityChars, (int)text.size() + 1);
}

// An entity lump without a terminating NUL still gives a terminated text.
TEST(MapLoad, EntityLumpWithoutTerminatorIsTerminated) {
    std::vector<uint8_t> file = RoomFile();
    bspw::LumpRef ents = bspw::GetLump(file, bspw::LUMP_ENTITIES);
    // Shortening the lump by one cuts off its final NUL. The count then stays at the lump's own
    // length, unlike for an entity file, while the text still ends properly.
    bspw::SetLump(file, bspw::LUMP_ENTITIES, ents.offset, ents.length - 1);
    LoadMap("noterm", file);
    EXPECT_EQ(cmWorld.main.numEntityChars, ents.length - 1);
    EXPECT_EQ(strlen(CM_EntityString()), (size_t)ents.length - 1);
}

TEST(MapLoad, UnvisedMapHasOneAllVisibleRowRoundedTo32Bytes) {
    struct {
        int clusters, bytes;
    } cases[] = {{5, 32}, {33, 64}};
    // The row gets as many bytes as there are clusters, rounded up to a multiple of 32, and not
    // one bit per cluster: 5 gives 32 and 33 gives 64, although 5 bytes could hold 33 bits.
    for (auto c : cases) {
        MapDesc d = ModelsOnly(1);
        // Each region is a strip one unit wide with a cluster number of its own, which sets the
        // cluster count.
        for (int i = 0; i < c.clusters; i++)
            d.regions.push_back({0, i, {-64.0f + i, -64, 0}, {-63.0f + i, 64, 64}});
        LoadMap("unvised", bspw::WriteBsp(d));
        EXPECT_FALSE(cmWorld.main.vised);
        EXPECT_EQ(cmWorld.main.numClusters, c.clusters);
        ASSERT_EQ(cmWorld.main.clusterBytes, c.bytes);
        byte *row = CM_ClusterPVS(3);
        // Without visibility data every cluster shares the single row, so cluster 3 gets the start
        // of the table instead of an offset into it.
        EXPECT_EQ(row, cmWorld.main.visibility);
        for (int i = 0; i < c.bytes; i++) EXPECT_EQ(row[i], 0xFF);
    }
}

TEST(MapLoad, BrushWithNoSidesLoadsAndIsNeverHit) {
    std::vector<uint8_t> file = RoomFile();
    // Brush 6 is the box on the floor (after the six walls).
    bspw::PutRecordInt(file, bspw::LUMP_BRUSHES, 12, 6, 4, 0);
    LoadMap("nosides", file);
    // The line runs straight down to where the box was, so a fraction of 1 shows that a brush
    // without sides stops nothing.
    vec3_t start = {0, 0, 200}, end = {0, 0, 10};
    trace_s tr;
    CM_BoxTrace(&tr, start, end, nullptr, nullptr, 0, SOLID, 0);
    EXPECT_EQ(tr.fraction, 1.0f);
}

TEST(MapLoad, InlineModelLimits) {
    // 510 is the largest count allowed, with handles 0 to 509.
    LoadMap("m510", bspw::WriteBsp(ModelsOnly(510)));
    EXPECT_EQ(CM_NumInlineModels(), 510);
    EXPECT_EQ(CM_InlineModel(509), 509);
}

// Inline models must not reach the temporary model's handles 510 and 511.
TEST(MapLoadDeath, InlineModelsReachingTheTemporaryHandlesAreRefused) {
    // 511 models would still fit the 512 handles but take number 510. 513 is beyond the handles
    // altogether and gets the other message.
    EXPECT_LOAD_ERROR(bspw::WriteBsp(ModelsOnly(511)), "CM_LoadMap: more than 510 inline models");
    EXPECT_LOAD_ERROR(bspw::WriteBsp(ModelsOnly(513)), "MAX_SUBMODELS exceeded");
}

// Handles run on from map to map: the main map has 0 to 9, the first sub-BSP 10 to 12 and the
// second 13 to 16. A load returns the first handle of its map, and loading the same name again, in
// other case, returns the old one.
TEST(MapLoad, SubBSPHandlesFollowTheMainMap) {
    LoadMap("main10", bspw::WriteBsp(ModelsOnly(10)));
    MapDesc s3 = ModelsOnly(3);
    s3.entities = "{ \"sub\" \"three\" }";
    // This brush belongs to model 2 of the sub-BSP, which becomes handle 10 + 2 = 12 and is what
    // makes its contents solid.
    s3.brushes.push_back({{0, 0, 0}, {8, 8, 8}, 0, 2, {}});
    WriteGameFile("maps/sub3.bsp", bspw::WriteBsp(s3));
    WriteGameFile("maps/sub4.bsp", bspw::WriteBsp(ModelsOnly(4)));
    EXPECT_EQ(CM_LoadSubBSP("maps/sub3.bsp", kfalse), 10);
    EXPECT_EQ(CM_LoadSubBSP("maps/sub4.bsp", kfalse), 13);
    EXPECT_EQ(CM_LoadSubBSP("MAPS/Sub3.BSP", kfalse), 10);  // already loaded
    EXPECT_EQ(cmWorld.numSubBSP, 2);
    EXPECT_EQ(CM_InlineModel(16), 16);
    struct {
        // Handles of the main map and handles past the last sub-BSP both give -1, so that result
        // alone does not show that a handle is valid.
        int handle, sub;
    } owners[] = {{9, -1}, {10, 0}, {12, 0}, {13, 1}, {16, 1}, {17, -1}};
    for (auto o : owners) EXPECT_EQ(CM_FindSubBSP(o.handle), o.sub) << o.handle;
    clipMap_s *owner = nullptr;
    cInlineModel_s *m = CM_ClipHandleToModel(12, &owner);
    EXPECT_EQ(owner, &cmWorld.subBSP[0]);
    EXPECT_EQ(m, &cmWorld.subBSP[0].cmodels[2]);
    EXPECT_EQ(CM_ModelContents(12, 0), SOLID);
    EXPECT_EQ(CM_ModelContents(12, -1), SOLID);  // the handle decides, not the index
    EXPECT_STREQ(CM_SubBSPEntityString(0), "{ \"sub\" \"three\" }");
    EXPECT_STREQ(CM_SubBSPEntityString(2), "");
    EXPECT_STREQ(CM_SubBSPEntityString(-1), "");

    // Loading the main map again forgets the sub-BSPs.
    LoadMap("main10", bspw::WriteBsp(ModelsOnly(10)));
    EXPECT_EQ(cmWorld.numSubBSP, 0);
    EXPECT_EQ(CM_FindSubBSP(10), -1);
}

TEST(MapLoad, DeleteCachedMapRespectsALoadInProgress) {
    LoadMap("room", RoomFile());
    // The image and the flag are set by hand to imitate a load in progress, since loading leaves
    // neither behind here.
    cmWorld.cachedMapImage = Z_Malloc(16, TAG_BSP_DISKIMAGE, ktrue);
    cmWorld.usingCachedMapImage = ktrue;
    // While the flag is set a plain request is turned down and the image stays; ktrue frees it
    // regardless.
    EXPECT_FALSE(CM_DeleteCachedMap(kfalse));
    EXPECT_NE(cmWorld.cachedMapImage, nullptr);
    EXPECT_TRUE(CM_DeleteCachedMap(ktrue));
    EXPECT_EQ(cmWorld.cachedMapImage, nullptr);
    // The flag is global and was set by this test, so it has to be reset before other tests run.
    cmWorld.usingCachedMapImage = kfalse;
    // With no image left to free the answer is false.
    EXPECT_FALSE(CM_DeleteCachedMap(kfalse));
    EXPECT_STREQ(cmWorld.main.name, "");
}

TEST(MapLoad, ClearMapEmptiesEverything) {
    LoadMap("room", RoomFile());
    CM_ClearMap();
    EXPECT_EQ(CM_NumInlineModels(), 0);
    EXPECT_EQ(cmWorld.totalSubModels, 0);
    vec3_t p = {0, 0, 32};
    // With no map loaded, point queries answer 0 instead of ending the process.
    EXPECT_EQ(CM_PointLeafnum(p), 0);
    EXPECT_EQ(CM_PointContents(p, 0), 0);
    // The temporary box keeps no pointer into the cleared map.
    vec3_t mins = {-8, -8, -8}, maxs = {8, 8, 8};
    EXPECT_EQ(CM_TempBoxModel(mins, maxs, kfalse), CLIPHANDLE_TEMPBOX);
    EXPECT_EQ(cmWorld.boxPlanes, nullptr);
}

// ---- refusals ----

struct BrokenCase {
    const char *name;
    // Gets a good file to damage in one place, so that the loader reaches the check meant by the
    // row and not an earlier one.
    std::function<void(std::vector<uint8_t> &)> breakIt;
    const char *error;
};

// Changes the length in the lump table and leaves the data where it is. Taking off part of a
// record gives a size that is no multiple of the record, while taking off 3 * 72 bytes removes all
// three shaders and tests the empty lump.
void ShortenLump(std::vector<uint8_t> &f, int lump, int by) {
    bspw::LumpRef l = bspw::GetLump(f, lump);
    bspw::SetLump(f, lump, l.offset, l.length - by);
}

// PutRecordInt takes the lump, the record size, the record's number, the byte offset inside it and
// the new value. Many rows use the first bad value: with three shaders the numbers 0 to 2 are
// good, so 3 must fail, and areas end at 255, so 256 must fail. Both areas and clusters may be -1,
// which is why the lower tests use -2 and -7. The looping child leads from node 1 back to node 0,
// and a walk down such a tree would not end.
const BrokenCase kBroken[] = {
    {"wrong version", [](auto &f) { bspw::PutInt(f, 4, 2); },
     "CM_LoadMap: maps/broken.bsp has wrong version number (2 should be 1)"},
    {"truncated header", [](auto &f) { f.resize(100); }, "CM_LoadMap: maps/broken.bsp is truncated"},
    {"truncated file cuts the last lump", [](auto &f) { f.resize(f.size() - 4); },
     "CM_LoadMap: maps/broken.bsp has lump 9 outside the file"},
    {"lump past the end", [](auto &f) {
         bspw::LumpRef l = bspw::GetLump(f, bspw::LUMP_PLANES);
         // The offset stays good and the length becomes that of the whole file, so the end of the
         // lump lies beyond the end of the file.
         bspw::SetLump(f, bspw::LUMP_PLANES, l.offset, (int)f.size());
     }, "has lump 2 outside the file"},
    {"negative lump offset",
     [](auto &f) { bspw::SetLump(f, bspw::LUMP_LEAFS, -48, 48); }, "has lump 4 outside the file"},
    {"funny shaders", [](auto &f) { ShortenLump(f, bspw::LUMP_SHADERS, 1); }, "CMod_LoadShaders: funny lump size"},
    {"no shaders", [](auto &f) { ShortenLump(f, bspw::LUMP_SHADERS, 3 * 72); }, "Map with no shaders"},
    {"funny leafs", [](auto &f) { ShortenLump(f, bspw::LUMP_LEAFS, 4); }, "CMod_LoadLeafs: funny lump size"},
    {"funny leaf brushes", [](auto &f) { ShortenLump(f, bspw::LUMP_LEAFBRUSHES, 2); },
     "CMod_LoadLeafBrushes: funny lump size"},
    {"funny planes", [](auto &f) { ShortenLump(f, bspw::LUMP_PLANES, 4); }, "CMod_LoadPlanes: funny lump size"},
    {"funny sides", [](auto &f) { ShortenLump(f, bspw::LUMP_BRUSHSIDES, 4); },
     "CMod_LoadBrushSides: funny lump size"},
    {"funny brushes", [](auto &f) { ShortenLump(f, bspw::LUMP_BRUSHES, 4); },
     "CMod_LoadBrushes: funny lump size"},
    {"funny models", [](auto &f) { ShortenLump(f, bspw::LUMP_MODELS, 4); },
     "CMod_LoadSubmodels: funny lump size"},
    {"funny nodes", [](auto &f) { ShortenLump(f, bspw::LUMP_NODES, 4); }, "CMod_LoadNodes: funny lump size"},
    {"no nodes", [](auto &f) { bspw::SetLump(f, bspw::LUMP_NODES, 152, 0); }, "Map has no nodes"},
    {"side shader equal to the shader count",
     [](auto &f) { bspw::PutRecordInt(f, bspw::LUMP_BRUSHSIDES, 12, 0, 4, 3); },
     "CMod_LoadBrushSides: bad shaderNum: 3"},
    {"brush shader out of range",
     [](auto &f) { bspw::PutRecordInt(f, bspw::LUMP_BRUSHES, 12, 1, 8, -1); },
     "CMod_LoadBrushes: bad shaderNum: -1"},
    {"side plane out of range",
     [](auto &f) { bspw::PutRecordInt(f, bspw::LUMP_BRUSHSIDES, 12, 2, 0, 100000); },
     "CMod_LoadBrushSides: bad planeNum: 100000"},
    {"brush sides run past the side lump",
     [](auto &f) { bspw::PutRecordInt(f, bspw::LUMP_BRUSHES, 12, 8, 4, 100); },
     "CMod_LoadBrushes: bad side range in brush 8"},
    {"brush with fewer than six sides",
     [](auto &f) { bspw::PutRecordInt(f, bspw::LUMP_BRUSHES, 12, 0, 4, 3); },
     "CMod_LoadBrushes: brush 0 has 3 sides"},
    {"node child beyond the leafs",
     [](auto &f) { bspw::PutRecordInt(f, bspw::LUMP_NODES, 36, 0, 8, -100000); },
     "CMod_LoadNodes: bad child -100000 of node 0"},
    {"node child looping back", [](auto &f) { bspw::PutRecordInt(f, bspw::LUMP_NODES, 36, 1, 4, 0); },
     "CMod_LoadNodes: bad node tree"},
    {"node plane out of range", [](auto &f) { bspw::PutRecordInt(f, bspw::LUMP_NODES, 36, 0, 0, -1); },
     "CMod_LoadNodes: bad planeNum: -1"},
    {"leaf brush number out of range",
     [](auto &f) { bspw::PutRecordInt(f, bspw::LUMP_LEAFBRUSHES, 4, 0, 0, 9999); },
     "CMod_LoadLeafBrushes: bad brush number 9999"},
    {"leaf brush range out of range",
     [](auto &f) { bspw::PutRecordInt(f, bspw::LUMP_LEAFS, 48, 0, 44, 1 << 20); },
     "CMod_LoadLeafs: bad leaf brush range in leaf 0"},
    {"leaf surface range out of range",
     [](auto &f) { bspw::PutRecordInt(f, bspw::LUMP_LEAFS, 48, 0, 36, 1); },
     "CMod_LoadLeafs: bad leaf surface range in leaf 0"},
    {"model brush range out of range",
     [](auto &f) { bspw::PutRecordInt(f, bspw::LUMP_MODELS, 40, 1, 36, 50); },
     "CMod_LoadSubmodels: bad brush range in model 1"},
    // The snapshot's area mask holds 256 areas.
    {"more areas than the area mask holds",
     [](auto &f) { bspw::PutRecordInt(f, bspw::LUMP_LEAFS, 48, 0, 4, 256); },
     "CMod_LoadLeafs: more than 256 areas"},
    {"area below -1", [](auto &f) { bspw::PutRecordInt(f, bspw::LUMP_LEAFS, 48, 0, 4, -2); },
     "CMod_LoadLeafs: bad area -2"},
    {"cluster below -1", [](auto &f) { bspw::PutRecordInt(f, bspw::LUMP_LEAFS, 48, 0, 0, -7); },
     "CMod_LoadLeafs: bad cluster -7"},
};

TEST(MapLoadDeath, BrokenFilesGiveTheirLoadError) {
    for (const BrokenCase &c : kBroken) {
        SCOPED_TRACE(c.name);
        // Each row starts from a newly built file, so damage from one row does not carry into the
        // next.
        std::vector<uint8_t> file = RoomFile();
        c.breakIt(file);
        EXPECT_LOAD_ERROR(file, c.error);
    }
}

// The visibility rows need a map that has such a lump, so they start from the two rooms instead of
// the single one.
std::vector<uint8_t> VisedFile() {
    return bspw::WriteBsp(bspw::ParseMapDescription(kTwoRooms));
}

// The lump starts with two numbers: the cluster count at offset 0 and the bytes per row at offset
// 4. A count of 40 asks for more rows than the lump holds, and 0 bytes per row leaves no room for
// the clusters' bits. Leaves that name cluster 2 need three rows, 0 to 2, so a count of 2 is one
// too few.
const BrokenCase kBrokenVis[] = {
    {"rows past the lump", [](auto &f) { bspw::PutRecordInt(f, bspw::LUMP_VISIBILITY, 8, 0, 0, 40); },
     "CMod_LoadVisibility: bad visibility lump"},
    {"rows too short for the clusters",
     [](auto &f) { bspw::PutRecordInt(f, bspw::LUMP_VISIBILITY, 8, 0, 4, 0); },
     "CMod_LoadVisibility: bad visibility lump"},
    // Leaves name cluster 2; a lump of two clusters has no row for it.
    {"fewer clusters than the leaves name",
     [](auto &f) { bspw::PutRecordInt(f, bspw::LUMP_VISIBILITY, 8, 0, 0, 2); },
     "CMod_LoadVisibility: bad visibility lump"},
    {"lump shorter than its header", [](auto &f) { ShortenLump(f, bspw::LUMP_VISIBILITY, 8); },
     "CMod_LoadVisibility: bad visibility lump"},
};

TEST(MapLoadDeath, BrokenVisibilityIsRefused) {
    for (const BrokenCase &c : kBrokenVis) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = VisedFile();
        c.breakIt(file);
        EXPECT_LOAD_ERROR(file, c.error);
    }
}

TEST(MapLoadDeath, NamesAndHandles) {
    // The first checks call CM_LoadMap directly, without the helper that would start the
    // filesystem, so it is started here.
    StartFilesystem();
    EXPECT_DEATH(CM_LoadMap("", kfalse, nullptr), HasSubstr("CM_LoadMap: NULL name"));
    EXPECT_DEATH(CM_LoadMap(nullptr, kfalse, nullptr), HasSubstr("CM_LoadMap: NULL name"));
    EXPECT_DEATH(CM_LoadMap("maps/nothere.bsp", kfalse, nullptr),
                 HasSubstr("Couldn't load maps/nothere.bsp"));
    LoadMap("room", RoomFile());
    EXPECT_DEATH(CM_ClipHandleToModel(-3), HasSubstr("CM_ClipHandleToModel: bad handle -3"));
    // The room has two models. Handle 7 is within the 512 handles but names no model, so its
    // message gives the count, while -3 and 600 lie outside the range and get the short message.
    EXPECT_DEATH(CM_ClipHandleToModel(7),
                 HasSubstr("CM_ClipHandleToModel: bad handle (count: 2) < (handle: 7) < (max: 512)"));
    EXPECT_DEATH(CM_ClipHandleToModel(600), HasSubstr("CM_ClipHandleToModel: bad handle 600"));
    EXPECT_DEATH(CM_InlineModel(2),
                 HasSubstr("CM_InlineModel: bad number: 2 >= 2 (may need to re-BSP map?)"));
    // Leaves count from 0, so numLeafs itself is the first bad number.
    EXPECT_DEATH(CM_LeafCluster(cmWorld.main.numLeafs), HasSubstr("CM_LeafCluster: bad number"));
    EXPECT_DEATH(CM_LeafArea(-1), HasSubstr("CM_LeafArea: bad number"));
}

TEST(MapLoadDeath, TooManySubBSPs) {
    LoadMap("main1", bspw::WriteBsp(ModelsOnly(1)));
    // One model each uses up as few handles as possible, so the limit on sub-BSPs is what gets
    // hit. The files have the same content, but each name counts as a map of its own.
    std::vector<uint8_t> sub = bspw::WriteBsp(ModelsOnly(1));
    // The <= makes one file more than the limit, and the last load is the one that must fail.
    for (int i = 0; i <= MAX_SUB_BSP; i++) WriteGameFile("maps/s" + std::to_string(i) + ".bsp", sub);
    EXPECT_DEATH(
        {
            for (int i = 0; i <= MAX_SUB_BSP; i++)
                CM_LoadSubBSP(("maps/s" + std::to_string(i) + ".bsp").c_str(), kfalse);
        },
        HasSubstr("CM_LoadSubBSP: too many unique sub BSPs"));
}

}  // namespace
