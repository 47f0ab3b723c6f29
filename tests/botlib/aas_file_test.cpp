// The area file: a version-4 file loads, writes back as version 5 and loads
// again the same; lumps out of order load with warnings from a plain file and
// fail inside an archive; refusals and malformed files are turned away with
// their codes, and nothing of a refused file stays loaded.
#include "tests/botlib/aas_fixture.h"
#include "tests/support/pk3_writer.h"

#include <cstring>
#include <fstream>
#include <sstream>

using bottest::AreaWorld;
using bottest::Fake;

namespace {

// Builds area files from a small corridor, breaks some of them, and checks what the loader makes
// of the result. Data goes from aasw::BuildAas as records through aasw::WriteAas as bytes to a
// file, and the loader fills the global aasworld, which ExpectWorldIs compares with the records
// again. Tests that call AAS_LoadAASFile without loadLevel first run BotLibSetup and set
// sv_mapChecksum to 0, in either order, because the checksum in the file is compared with that
// variable.
std::vector<uint8_t> ReadFileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Restarts the search one character after each hit, so overlapping matches would count separately.
int Count(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Every lump of the loaded world equals the writer's records.
void ExpectWorldIs(const aasw::AasData &d) {
    // Zero bytes count as equal without calling memcmp, since an empty vector's data() may be null
    // and memcmp must not be given a null pointer even for length 0.
    auto same = [](const void *a, const void *b, size_t n) { return n == 0 || memcmp(a, b, n) == 0; };
    // The counts use EXPECT, so a wrong count does not stop the byte comparison after it, which
    // takes its length from the writer's side.
    EXPECT_EQ(AAS_NumAreas(), (int)d.areas.size());
    EXPECT_TRUE(same(aasworld.areas.data, d.areas.data(), d.areas.size() * sizeof(aas_area_s)));
    EXPECT_EQ(aasworld.faces.count, (int)d.faces.size());
    EXPECT_TRUE(same(aasworld.faces.data, d.faces.data(), d.faces.size() * sizeof(aas_face_s)));
    EXPECT_EQ(aasworld.nodes.count, (int)d.nodes.size());
    EXPECT_TRUE(same(aasworld.nodes.data, d.nodes.data(), d.nodes.size() * sizeof(aas_node_s)));
    EXPECT_EQ(aasworld.planes.count, (int)d.planes.size());
    EXPECT_TRUE(same(aasworld.planes.data, d.planes.data(), d.planes.size() * sizeof(aas_plane_s)));
    // For the edge index, vertexes and reachabilities only the number of records is compared.
    EXPECT_EQ(aasworld.edgeindex.count, (int)d.edgeindex.size());
    EXPECT_EQ(aasworld.vertexes.count, (int)d.vertexes.size());
    EXPECT_EQ(aasworld.reachability.count, (int)d.reachability.size());
    EXPECT_TRUE(
        same(aasworld.areasettings.data, d.areasettings.data(), d.areasettings.size() * sizeof(aas_areasettings_s)));
}

}  // namespace

TEST_F(AreaWorld, VersionFourLoadsWritesAsFiveAndReloadsTheSame) {
    aasw::Desc desc = aasw::Corridor();
    desc.checksum = 1234;
    // Built from the same description that loadLevel gets, so these records are what the loaded
    // world has to match, checksum included.
    const aasw::AasData data = aasw::BuildAas(desc);
    ASSERT_EQ(loadLevel("roundtrip", desc), 0) << prints();
    EXPECT_NE(prints().find("1:loaded maps/roundtrip.aas\n"), std::string::npos) << prints();
    ExpectWorldIs(data);

    // Drops the load messages so that the exact comparison below sees only what the writer prints.
    Fake().prints.clear();
    written.push_back("maps/written.aas");
    ASSERT_EQ(AAS_WriteAASFile("maps/written.aas"), 1);
    EXPECT_EQ(prints(), "1:writing maps/written.aas\n");
    const std::vector<uint8_t> plain = aasw::WriteAas(data);
    const std::vector<uint8_t> five = ReadFileBytes(cmtest::BaseDir() + "/base/maps/written.aas");
    // Must hold before the loops and memcmp below, which index both buffers by the same offsets.
    ASSERT_EQ(five.size(), plain.size());
    EXPECT_EQ(memcmp(five.data(), "EAAS", 4), 0);
    // The version follows the four identifier bytes with its lowest byte first, so byte 4 alone
    // holds the 5.
    EXPECT_EQ(five[4], 5);
    int differing = 0;
    // Starts at byte 8 because the identifier and version are checked above; the checksum and the
    // lump directory follow.
    for (int i = 8; i < AAS_HEADER_SIZE; i++) differing += five[i] != plain[i];
    // A bound instead of an exact count, since scrambling can leave a byte as it was by chance.
    EXPECT_GT(differing, 100);  // the directory is scrambled
    // Behind the header the two files are identical: the versions differ only in how the header is
    // stored.
    EXPECT_EQ(memcmp(five.data() + AAS_HEADER_SIZE, plain.data() + AAS_HEADER_SIZE, plain.size() - AAS_HEADER_SIZE), 0);

    // Loads over the world that is still in memory; matching records afterwards show that the
    // scrambled directory was read back correctly.
    ASSERT_EQ(AAS_LoadAASFile("maps/written.aas"), 0) << prints();
    EXPECT_EQ(AAS_Loaded(), 1);
    ExpectWorldIs(data);
}

TEST_F(AreaWorld, ReversedLumpsLoadWithWarningsFromAPlainFile) {
    aasw::Desc desc = aasw::Corridor();
    const aasw::AasData data = aasw::BuildAas(desc);
    aasw::WriteOptions reversed;
    reversed.reverseLumps = true;
    const std::vector<uint8_t> bytes = aasw::WriteAas(data, reversed);
    // The third argument puts these bytes on disk in place of the file that would be built from
    // the description.
    ASSERT_EQ(loadLevel("reversed", desc, &bytes), 0) << prints();
    // The file has 14 lumps. In reversed order each lump lies before the one read previously,
    // which makes 13 backward steps; the lower bound leaves open whether the first lump warns as
    // well.
    EXPECT_GE(Count(prints(), "2:AAS file not sequentially read\n"), 13);
    ExpectWorldIs(data);
}

TEST_F(AreaWorld, ReversedLumpsInsideAnArchiveFailToSeek) {
    aasw::Desc desc = aasw::Corridor();
    aasw::WriteOptions reversed;
    reversed.reverseLumps = true;
    const std::vector<uint8_t> bytes = aasw::WriteAas(aasw::BuildAas(desc), reversed);
    const std::string pk3 = cmtest::BaseDir() + "/base/zz_aas.pk3";
    ASSERT_TRUE(corvane_test::WritePk3(pk3, {{"maps/inpak.aas", std::string(bytes.begin(), bytes.end())}}));
    // The restart makes the file system search its directories again and find the archive just
    // written.
    FS_Restart(0);
    setVar("sv_mapChecksum", "0");
    ASSERT_EQ(exports->BotLibSetup(), 0);
    EXPECT_EQ(AAS_LoadAASFile("maps/inpak.aas"), BOTLIBERR_CANNOTREADAASLUMP);
    EXPECT_NE(prints().find("4:can't seek to aas lump\n"), std::string::npos) << prints();
    // Lumps are read one after another, so a failure at a later one must also discard those
    // already in memory.
    EXPECT_EQ(AAS_Loaded(), 0);
    EXPECT_EQ(AAS_NumAreas(), 0);
    // The archive goes first and the restart second, so that the new search no longer finds it and
    // later tests do not see it.
    remove(pk3.c_str());
    FS_Restart(0);
}

// One way to spoil a good corridor file. breakData changes the records before they are turned into
// bytes, breakFile changes the finished bytes; the one not used is null. A null message means that
// only the code is compared.
struct Refusal {
    const char *name;
    void (*breakFile)(std::vector<uint8_t> &file);
    void (*breakData)(aasw::AasData &data);
    int code;
    const char *message;
};

// Stores v with its lowest byte first, so version 3 becomes 03 00 00 00. The cast to unsigned
// comes before the shift so that a negative value shifts without its sign.
static void PutLE(std::vector<uint8_t> &f, size_t at, int32_t v) {
    for (int i = 0; i < 4; i++) f[at + i] = (uint8_t)((uint32_t)v >> (8 * i));
}

// Many entries set an index to the size of its table, the first number out of range: with n
// vertexes the last valid one is n - 1, so a check that lets n through would be caught. Codes are
// 5 for the identifier, 6 for version or checksum, and 7 for the header and lumps.
const Refusal kRefusals[] = {
    {"identifier", [](std::vector<uint8_t> &f) { f[0] = 'X'; }, nullptr, 5,
     "4:maps/broken.aas is not an AAS file\n"},
    {"version 3", [](std::vector<uint8_t> &f) { PutLE(f, 4, 3); }, nullptr, 6,
     "4:aas file maps/broken.aas is version 3, not 5\n"},
    {"checksum", [](std::vector<uint8_t> &f) { PutLE(f, 8, 99); }, nullptr, 6,
     "4:aas file maps/broken.aas is out of date\n"},
    {"truncated header", [](std::vector<uint8_t> &f) { f.resize(60); }, nullptr, 7, nullptr},
    {"lump past the end",
     [](std::vector<uint8_t> &f) {
         const aasw::LumpRef l = aasw::GetLump(f, AREALUMP_FACES);
         // The offset stays valid while the length becomes that of the whole file, so offset plus
         // length passes the end.
         aasw::SetLump(f, AREALUMP_FACES, l.offset, (int32_t)f.size());
     }, nullptr,
     7, nullptr},
    {"negative length", [](std::vector<uint8_t> &f) { aasw::SetLump(f, AREALUMP_NODES, 124, -1); }, nullptr, 7,
     nullptr},
    {"lump inside the header", [](std::vector<uint8_t> &f) { aasw::SetLump(f, AREALUMP_AREAS, 8, 48); }, nullptr,
     7, nullptr},
    {"edge vertex", nullptr, [](aasw::AasData &d) { d.edges[1].v[1] = (int)d.vertexes.size(); }, 7, nullptr},
    {"edge index", nullptr, [](aasw::AasData &d) { d.edgeindex[0] = -(int)d.edges.size(); }, 7, nullptr},
    {"face plane", nullptr, [](aasw::AasData &d) { d.faces[1].planenum = (int)d.planes.size(); }, 7,
     nullptr},
    {"face edges", nullptr, [](aasw::AasData &d) { d.faces[1].firstedge = (int)d.edgeindex.size() - 2; },
     7, nullptr},
    {"face area", nullptr, [](aasw::AasData &d) { d.faces[1].backarea = (int)d.areas.size(); }, 7,
     nullptr},
    {"face index", nullptr, [](aasw::AasData &d) { d.faceindex[0] = INT32_MIN; }, 7, nullptr},
    {"area faces", nullptr, [](aasw::AasData &d) { d.areas[1].numfaces = 1 << 30; }, 7, nullptr},
    {"area settings count", nullptr, [](aasw::AasData &d) { d.areasettings.pop_back(); }, 7, nullptr},
    {"area cluster", nullptr, [](aasw::AasData &d) { d.areasettings[1].cluster = 5; }, 7, nullptr},
    {"area portal", nullptr, [](aasw::AasData &d) { d.areasettings[1].cluster = -3; }, 7, nullptr},
    {"reachability range",
     nullptr, [](aasw::AasData &d) { d.areasettings[1].numreachableareas = 4; }, 7, nullptr},
    {"face 0 named by the face index",
     nullptr, [](aasw::AasData &d) {
         // The bad value alone would load, as face 0 is a placeholder; the index entry set next is
         // what makes the record count.
         d.faces[0].firstedge = 1 << 30;
         d.faceindex[0] = 0;
     },
     7, nullptr},
    {"edge 0 named by the edge index",
     nullptr, [](aasw::AasData &d) {
         // Works like face 0 above: the vertex number matters only once the edge index names edge
         // 0.
         d.edges[0].v[1] = 1 << 30;
         d.edgeindex[0] = 0;
     },
     7, nullptr},
    {"null area's faces", nullptr, [](aasw::AasData &d) { d.areas[0].firstface = -5; }, 7, nullptr},
    {"null area's reachabilities",
     nullptr, [](aasw::AasData &d) { d.areasettings[0].firstreachablearea = -0x10000000; }, 7, nullptr},
    {"reachability target",
     nullptr, [](aasw::AasData &d) {
         aas_reachability_s r = {};
         // No area's range is widened to take in the added record, so it has to be refused without
         // an area leading to it.
         r.areanum = (int)d.areas.size();
         r.traveltype = TRAVEL_WALK;
         d.reachability.push_back(r);
     },
     7, nullptr},
    {"reachability face",
     nullptr, [](aasw::AasData &d) {
         aas_reachability_s r = {};
         r.areanum = 1;
         // A face number may be negative, so its size without the sign is what has to stay below
         // the count.
         r.facenum = -(int)d.faces.size();
         // The team flag is added to the travel type, so the check has to mask flags off before it
         // recognises a walk.
         r.traveltype = TRAVEL_WALK | TRAVELTYPE_NOTTEAM1;
         d.reachability.push_back(r);
     },
     7, nullptr},
    {"node child", nullptr, [](aasw::AasData &d) { d.nodes[1].children[0] = (int)d.nodes.size(); }, 7,
     nullptr},
    {"node area", nullptr, [](aasw::AasData &d) { d.nodes[1].children[1] = -(int)d.areas.size(); }, 7,
     nullptr},
    {"node cycle", nullptr, [](aasw::AasData &d) { d.nodes.back().children[0] = 1; }, 7, nullptr},
    {"node shared", nullptr, [](aasw::AasData &d) { d.nodes[1].children[1] = d.nodes[1].children[0]; }, 7, nullptr},
    {"no root", nullptr, [](aasw::AasData &d) { d.nodes.resize(1); }, 7, nullptr},
    {"portal index", nullptr, [](aasw::AasData &d) { d.portalindex.push_back(7); }, 7, nullptr},
    {"portal cluster",
     nullptr, [](aasw::AasData &d) {
         aas_portal_s p = {};
         // Area 1 exists, which leaves the cluster numbers as the part that is out of range.
         p.areanum = 1;
         p.frontcluster = 2;
         d.portals.push_back(p);
     },
     7, nullptr},
    {"cluster portals",
     nullptr, [](aasw::AasData &d) {
         aas_cluster_s c = {};
         // Claims one portal without adding an entry to the portal index for it.
         c.numportals = 1;
         d.clusters.push_back(c);
     },
     7, nullptr},
};

TEST_F(AreaWorld, RefusedFilesLeaveNothingLoaded) {
    ASSERT_EQ(exports->BotLibSetup(), 0);
    setVar("sv_mapChecksum", "0");
    for (const Refusal &r : kRefusals) {
        // Built anew for each case, so that one case's damage does not carry over into the next.
        aasw::AasData data = aasw::BuildAas(aasw::Corridor());
        if (r.breakData) r.breakData(data);
        std::vector<uint8_t> file = aasw::WriteAas(data);
        if (r.breakFile) r.breakFile(file);
        // The same name is overwritten each time, because the expected messages contain
        // maps/broken.aas.
        writeGameFile("maps/broken.aas", file);
        Fake().prints.clear();
        EXPECT_EQ(AAS_LoadAASFile("maps/broken.aas"), r.code) << r.name;
        if (r.message) {
            EXPECT_NE(prints().find(r.message), std::string::npos) << r.name << ": " << prints();
        }
        EXPECT_EQ(AAS_Loaded(), 0) << r.name;
        EXPECT_EQ(AAS_NumAreas(), 0) << r.name;
        // The pointer is checked besides the counts, so that no reader can reach nodes of a
        // refused file.
        EXPECT_EQ(aasworld.nodes.data, nullptr) << r.name;
    }
}

TEST_F(AreaWorld, TravelTypesWithOtherDataInTheirFieldsAreNotChecked) {
    ASSERT_EQ(exports->BotLibSetup(), 0);
    setVar("sv_mapChecksum", "0");
    aasw::AasData data = aasw::BuildAas(aasw::Corridor());
    aas_reachability_s r = {};
    r.areanum = 1;
    r.facenum = 270;  // a jump pad keeps speeds there
    r.edgenum = 900;
    // With a walk type, facenum would be checked as a face, as the "reachability face" case shows;
    // the jump pad type is what lets these values pass. The area number is still a real one.
    r.traveltype = TRAVEL_JUMPPAD;
    data.reachability.push_back(r);
    writeGameFile("maps/jumppad.aas", aasw::WriteAas(data));
    EXPECT_EQ(AAS_LoadAASFile("maps/jumppad.aas"), 0) << prints();
}

// Record 0 of the edges, faces and portals is a placeholder: what no index
// table names may hold anything (an optimised file's edge 0 names vertex 0
// of none).
TEST_F(AreaWorld, PlaceholderRecordsNoIndexNamesAreNotChecked) {
    ASSERT_EQ(exports->BotLibSetup(), 0);
    setVar("sv_mapChecksum", "0");
    aasw::AasData data = aasw::BuildAas(aasw::Corridor());
    // The index tables stay untouched here, unlike in the two refusals that name face 0 and edge
    // 0, so the same kind of value is accepted.
    data.edges[0].v[0] = 1 << 30;
    data.faces[0].planenum = 1 << 30;
    writeGameFile("maps/placeholders.aas", aasw::WriteAas(data));
    EXPECT_EQ(AAS_LoadAASFile("maps/placeholders.aas"), 0) << prints();
}

TEST_F(AreaWorld, MissingFileIsFatalAndLoadReturnsFour) {
    ASSERT_EQ(exports->BotLibSetup(), 0);
    EXPECT_EQ(exports->BotLibLoadMap("nomap"), BOTLIBERR_CANNOTOPENAASFILE);
    EXPECT_NE(prints().find("4:can't open maps/nomap.aas\n"), std::string::npos) << prints();
    // The dashed line is absent, so the load stopped before it got that far.
    EXPECT_EQ(prints().find("-------------------------------------"), std::string::npos);
    EXPECT_EQ(AAS_Loaded(), 0);
    // Without a loaded world the call returns its error before it looks at the state, which is why
    // a null state will do.
    EXPECT_EQ(exports->BotLibUpdateEntity(1, nullptr), BOTLIBERR_NOAASFILE);
}

TEST_F(AreaWorld, LumpLengthsThatAreNotWholeRecordsIgnoreTheRest) {
    ASSERT_EQ(exports->BotLibSetup(), 0);
    setVar("sv_mapChecksum", "0");
    aasw::AasData data = aasw::BuildAas(aasw::Corridor());
    data.portals.clear();
    std::vector<uint8_t> file = aasw::WriteAas(data);
    const aasw::LumpRef boxes = aasw::GetLump(file, AREALUMP_BBOXES);
    // Two boxes of 32 bytes each. The 50 set below is 32 + 18, so whole division gives one record.
    ASSERT_EQ(boxes.length, 64);
    aasw::SetLump(file, AREALUMP_BBOXES, boxes.offset, 50);  // one box and 18 bytes
    writeGameFile("maps/partial.aas", file);
    EXPECT_EQ(AAS_LoadAASFile("maps/partial.aas"), 0) << prints();
    EXPECT_EQ(aasworld.bboxes.count, 1);
    EXPECT_EQ(aasworld.portals.count, 0);
    EXPECT_NE(aasworld.portals.data, nullptr);  // an empty lump is an empty array
}

// Stands in for the file system's write: a block of more than 200 bytes loses its last byte and
// the smaller count is returned, while shorter blocks go through whole.
static int ShortWrite(const void *buffer, int len, fileHandle_t f) {
    return len > 200 ? FS_Write(buffer, len - 1, f) : FS_Write(buffer, len, f);
}

// A short write is a failed write: the writer answers 0, and what it left
// behind is refused by the load checks.
TEST_F(AreaWorld, AShortWriteFailsTheWriter) {
    aasw::Desc desc = aasw::Corridor();
    ASSERT_EQ(loadLevel("shortwrite", desc), 0) << prints();
    written.push_back("maps/short.aas");
    BotImport().FS_Write = ShortWrite;
    // EXPECT instead of ASSERT, so that the real write function is put back even when this fails.
    EXPECT_EQ(AAS_WriteAASFile("maps/short.aas"), 0);
    BotImport().FS_Write = FS_Write;
    EXPECT_NE(AAS_LoadAASFile("maps/short.aas"), 0);
    // The level loaded at the start is gone as well: a refused load does not fall back to the
    // previous world.
    EXPECT_EQ(AAS_Loaded(), 0);
}
