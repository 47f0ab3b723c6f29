// The graph and its file: nodes and two-way edges, the accessors, the file
// written after ranking and read back, and every refusal of a bad file.
#include "filesystem/files.h"
#include "tests/navigation/nav_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace navtest;
using corvane_test::NavFile;
using corvane_test::NavNode;
using corvane_test::WriteNav;

namespace {

std::vector<uint8_t> ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, which is why callers check the size
    // before they index into the bytes.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Everything the file keeps, as text.
std::string Describe() {
    std::ostringstream out;
    for (int i = 0; i < navigator.NumNodes(); i++) {
        const CNode *n = navigator.NodeAt(i);
        out << "node " << n->position[0] << ' ' << n->position[1] << ' ' << n->position[2] << " flags "
            << n->flags << " radius " << n->radius << " edges";
        // The cast makes the flags print as a number; a char-sized field would otherwise be
        // streamed as a raw character.
        for (const CNode::edge_s &e : n->edges) out << ' ' << e.ID << '/' << e.cost << '/' << (int)e.flags;
        out << " ranks";
        for (int r : n->ranks) out << ' ' << r;
        out << '\n';
    }
    // The slots are part of the text, check times included, so a comparison also covers what the
    // file keeps about failed edges.
    for (int s = 0; s < MAX_FAILED_EDGES; s++) {
        const failedEdge_e &f = navigator.FailedEdgeSlot(s);
        out << "slot " << f.startID << ' ' << f.endID << ' ' << f.checkTime << ' ' << f.entID << '\n';
    }
    return out.str();
}

}  // namespace

TEST_F(NavTest, ChainSavedAfterRankingIsTheDocumentedFileAndLoadsBack) {
    EXPECT_EQ(Add(0, 0, 0), 0);
    EXPECT_EQ(Add(10, 0, 0), 1);
    EXPECT_EQ(Add(20, 0, 0), 2);
    navigator.HardConnect(0, 1);
    navigator.HardConnect(1, 2);
    navigator.CalculatePaths(ktrue);
    // Entry i of a node's table is the place at which the expansion from that node reached node i:
    // itself at 0, then 1, then 2.
    EXPECT_EQ(Ranks(0), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(navigator.GetBestNode(0, 2, -1), 1);
    EXPECT_EQ(navigator.GetPathCost(0, 2), 20);
    navigator.AddFailedEdge(7, 1, 2);  // a slot for the file to carry

    WillWrite("t");
    ASSERT_TRUE(navigator.Save("t", 1234));
    std::vector<uint8_t> bytes = ReadBytes(MapFile("t"));
    // The size is 12 bytes of header, 192 of nodes and 32 slots of 16. The nodes take 3 x 32 fixed
    // bytes, 4 directed edges of 12, and 3 x 16 for a rank count with three ranks.
    EXPECT_EQ(bytes.size(), 716u);
    // After the magic come the checksum, 0x04D2 = 1234 with the low byte first, the node count 3
    // and the tag that opens the first node record.
    const std::vector<uint8_t> head = {0x35, 0x56, 0x4E, 0x5A, 0xD2, 0x04, 0x00, 0x00,
                                       0x03, 0x00, 0x00, 0x00, 0x45, 0x44, 0x4F, 0x4E};
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16), head);
    // Node 0's one edge: neighbour 1, cost 10, flags, then three zero bytes.
    EXPECT_EQ(bytes[44], 1);
    EXPECT_EQ(bytes[48], 10);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 53, bytes.begin() + 56), (std::vector<uint8_t>{0, 0, 0}));

    const std::string saved = Describe();
    // A refused load still drops the graph that was in memory, hence the node count of 0. The good
    // load below therefore cannot pass on leftovers.
    EXPECT_FALSE(navigator.Load("t", 1235));
    EXPECT_EQ(navigator.NumNodes(), 0);
    ASSERT_TRUE(navigator.Load("t", 1234));
    EXPECT_EQ(Describe(), saved);
    EXPECT_EQ(navigator.EdgeFailed(2, 1), 0);  // the lookup is rebuilt
    EXPECT_FALSE(navigator.Load("missing", 1234));
}

TEST_F(NavTest, NodesWithoutRanksAreSavedWithMinusOnesAndLoadBack) {
    Add(0, 300, 0);
    Add(50, 300, 0);
    navigator.HardConnect(0, 1);
    WillWrite("noranks");
    ASSERT_TRUE(navigator.Save("noranks", 5));
    ASSERT_TRUE(navigator.Load("noranks", 5));
    // Load insists on one rank per node, so Save has to fill the table of an unranked node, here
    // with two entries of -1.
    EXPECT_EQ(Ranks(0), (std::vector<int>{-1, -1}));
    EXPECT_EQ(Cost(1, 0), 50);
}

TEST_F(NavTest, HardConnectKeepsOneEdgeEachWayWithTheLatestCostAndFlags) {
    const int a = Add(150, 0, 0), behindPillar = Add(260, 0, 0), open = Add(150, 300, 0);
    // The straight line at y = 0 from x 150 to 260 runs through the pillar at x 200 to 216, so the
    // edge is made but marked blockable.
    navigator.HardConnect(a, behindPillar);
    EXPECT_EQ(Cost(a, behindPillar), 110);
    EXPECT_EQ(EdgeAt(a, 0).flags, EDGE_FLAG_BLOCKABLE);
    EXPECT_EQ(EdgeAt(behindPillar, 0).flags, EDGE_FLAG_BLOCKABLE);

    navigator.HardConnect(a, open);
    EXPECT_EQ(EdgeAt(a, 1).flags, 0);
    // Until now the way from a to open was clear. The door at y 142 to 158 now stands on it, and
    // connecting the same pair again refreshes the flags of both directed edges without adding a
    // second one.
    LinkDoor(5);
    navigator.HardConnect(open, a);
    EXPECT_EQ(navigator.GetNodeNumEdges(a), 2);
    EXPECT_EQ(navigator.GetNodeNumEdges(open), 1);
    EXPECT_EQ(EdgeAt(a, 1).flags, EDGE_FLAG_BLOCKABLE);
    EXPECT_EQ(EdgeAt(open, 0).flags, EDGE_FLAG_BLOCKABLE);
    EXPECT_EQ(Cost(open, a), 300);

    // Only IDs 0 to 2 exist, so 3 is one past the end. Neither bad call may leave half an edge on
    // node a.
    navigator.HardConnect(a, 3);
    navigator.HardConnect(-1, a);
    EXPECT_EQ(navigator.GetNodeNumEdges(a), 2);
}

// Both directed edges get the cost (the distance for -1) and lose their
// flags; a missing edge is appended both ways; an invalid ID changes nothing.
TEST_F(NavTest, SetEdgeCostSetsBothWaysClearsFlagsAndAppendsMissingEdges) {
    const int a = Add(150, 0, 0), behindPillar = Add(260, 0, 0), open = Add(150, 300, 0);
    navigator.HardConnect(a, behindPillar);  // blockable
    // The cases run in order on one graph. The second sets from the other end and falls back to
    // the distance 110, the third appends a missing edge, and the fourth overwrites that edge from
    // its far side.
    struct {
        int from, to, cost, expected;
    } const cases[] = {
        {a, behindPillar, 77, 77},
        {behindPillar, a, -1, 110},
        {a, open, 5, 5},
        {open, a, NAV_NULL_COST, NAV_NULL_COST},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cost);
        navigator.SetEdgeCost(c.from, c.to, c.cost);
        EXPECT_EQ(Cost(c.from, c.to), c.expected);
        EXPECT_EQ(Cost(c.to, c.from), c.expected);
        for (int n : {c.from, c.to}) {
            for (int i = 0; i < navigator.GetNodeNumEdges(n); i++) {
                // Picks the edge that leads from n to the other end of the pair, so other edges of
                // the same node are not judged.
                if (navigator.GetNodeEdge(n, i) == (n == c.from ? c.to : c.from)) {
                    EXPECT_EQ(EdgeAt(n, i).flags, 0);
                }
            }
        }
    }
    // Four calls leave two neighbours for a and one for open, so repeated costs replaced edges and
    // did not pile them up.
    EXPECT_EQ(navigator.GetNodeNumEdges(a), 2);
    EXPECT_EQ(navigator.GetNodeNumEdges(open), 1);
    navigator.SetEdgeCost(a, 9, 5);
    navigator.SetEdgeCost(-1, a, 5);
    EXPECT_EQ(navigator.GetNodeNumEdges(a), 2);
}

TEST_F(NavTest, AccessorsAnswerInvalidIdsAsDocumented) {
    EXPECT_EQ(navigator.GetNodeRadius(0), 0);
    EXPECT_EQ(Add(1, 2, 3, 24, 8), 0);
    EXPECT_EQ(Add(40, 2, 3), 1);
    navigator.HardConnect(0, 1);
    vec3_t out = {0, 0, 0};
    EXPECT_EQ(navigator.GetNodePosition(0, out), 1);
    EXPECT_EQ(out[2], 3.0f);
    // A null output is allowed: the return value alone tells whether the node exists.
    EXPECT_EQ(navigator.GetNodePosition(0, nullptr), 1);
    EXPECT_EQ(navigator.GetNodePosition(2, out), 0);
    EXPECT_EQ(navigator.GetNodePosition(-1, out), 0);
    EXPECT_EQ(navigator.GetNodeRadius(0), 24);
    EXPECT_EQ(navigator.GetNodeNumEdges(-1), -1);
    EXPECT_EQ(navigator.GetNodeEdge(0, 0), 1);
    EXPECT_EQ(navigator.GetNodeEdge(0, 1), -1);
    EXPECT_EQ(navigator.GetNodeEdge(0, -1), -1);
    EXPECT_EQ(navigator.GetNodeEdge(5, 0), -1);
    EXPECT_TRUE(navigator.NodesAreNeighbors(0, 1));
    EXPECT_FALSE(navigator.NodesAreNeighbors(0, 0));
    EXPECT_FALSE(navigator.NodesAreNeighbors(-1, 0));
    navigator.FlagAllNodes(16);
    // Flags are added to what a node already has: 8 | 16 = 24 here, and plain 16 for the node that
    // started with none.
    EXPECT_EQ(Flags(0), 24);
    EXPECT_EQ(Flags(1), 16);
}

TEST_F(NavTest, CalculatePathsAsksForCombatPointsUnlessToldToSkipThem) {
    navigator.CalculatePaths(kfalse);  // also with no nodes
    // The request goes out even though the graph is empty. The second call passes ktrue, so the
    // count has to stay at 1.
    EXPECT_EQ(Game().Count(38), 1);
    EXPECT_EQ(navigator.pathsCalculated, 1);
    navigator.CalculatePaths(ktrue);
    EXPECT_EQ(Game().Count(38), 1);
}

// The readers take one byte or four little-endian bytes from an open file,
// and 0 where the file ends first.
TEST_F(NavTest, FileReadersTakeLittleEndianFieldsAndZeroPastTheEnd) {
    // The 14 bytes split as 4 for the magic, 1 for 0x80, 4 for the float 1.0 (00 00 80 3F), 4 for
    // -2 (FE FF FF FF) and a single 07 left over.
    WriteNavFile("fields", {0x35, 0x56, 0x4E, 0x5A, 0x80, 0x00, 0x00, 0x80, 0x3F, 0xFE, 0xFF, 0xFF, 0xFF, 0x07});
    fileHandle_t f = 0;
    ASSERT_EQ(FS_FOpenFileRead("maps/fields.nav", &f, kfalse), 14);
    ASSERT_NE(f, 0);
    EXPECT_EQ(CNavigator::GetInt(f), NAV_FILE_MAGIC);
    EXPECT_EQ(CNavigator::GetChar(f), (char)0x80);
    EXPECT_EQ(CNavigator::GetFloat(f), 1.0f);
    // Four bytes are read and sign-extended, so the result is -2 even where long has eight bytes.
    EXPECT_EQ(CNavigator::GetLong(f), -2L);
    // A partial read gives 0 rather than 7, and it uses up the byte: the GetChar that follows
    // finds nothing left.
    EXPECT_EQ(CNavigator::GetInt(f), 0);  // one byte left
    EXPECT_EQ(CNavigator::GetChar(f), 0);
    EXPECT_EQ(CNavigator::GetFloat(f), 0.0f);
    FS_FCloseFile(f);
}

namespace {

// Three nodes in a chain, ranked, saved with checksum 9.
NavFile Chain() {
    NavFile f;
    f.checksum = 9;
    f.nodes.resize(3);
    for (int i = 0; i < 3; i++) f.nodes[i].position[0] = 10.0f * i;
    f.nodes[0].edges = {{1, 10}};
    f.nodes[1].edges = {{0, 10}, {2, 10}};
    f.nodes[2].edges = {{1, 10}};
    // Ranks are derived from the edges, so this has to follow the edge lists above.
    f.RankByHops();
    return f;
}

struct RefusalCase {
    const char *name;
    std::function<void(NavFile &)> change;
    size_t cut;     // bytes removed from the end
    int nodesKept;  // nodes read before the bad part
};

}  // namespace

TEST_F(NavTest, LoadRefusesBadFilesAndKeepsOnlyTheNodesReadBefore) {
    const size_t slots = MAX_FAILED_EDGES * NAV_SLOT_RECORD_SIZE;
    // Each case spoils one thing, and nodesKept counts the records before it. Cutting slots + 6
    // bytes removes the slots and the tail of node 2, leaving 2 nodes. A node count of 4 already
    // fails at node 0, whose table holds only 3 ranks.
    const RefusalCase cases[] = {
        {"wrong magic", [](NavFile &f) { f.magic = 0x5A4E5634; }, 0, 0},
        {"wrong checksum", [](NavFile &f) { f.checksum = 10; }, 0, 0},
        {"negative node count", [](NavFile &f) { f.nodeCount = -1; }, 0, 0},
        {"bad tag", [](NavFile &f) { f.nodes[1].tag = 0x4E4F4446; }, 0, 1},
        {"negative edge count", [](NavFile &f) { f.nodes[0].edgeCount = -1; }, 0, 0},
        {"edge count past the end", [](NavFile &f) { f.nodes[2].edgeCount = 100000; }, 0, 2},
        {"negative rank count", [](NavFile &f) { f.nodes[2].rankCount = -3; }, 0, 2},
        {"rank count not the node count", [](NavFile &f) { f.nodes[1].ranks = {1, 0}; }, 0, 1},
        {"edge to a node past the graph", [](NavFile &f) { f.nodes[1].edges[1].neighbour = 3; }, 0, 1},
        {"edge to a negative node", [](NavFile &f) { f.nodes[0].edges[0].neighbour = -1; }, 0, 0},
        {"record cut short", [](NavFile &) {}, slots + 6, 2},
        {"slots cut short", [](NavFile &) {}, 8, 3},
        {"node count past the records", [](NavFile &f) { f.nodeCount = 4; }, 0, 0},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an intact file, so the refusal can only come from its own change
        // or cut.
        NavFile f = Chain();
        c.change(f);
        std::vector<uint8_t> bytes = WriteNav(f);
        bytes.resize(bytes.size() - c.cut);
        WriteNavFile("bad", bytes);
        EXPECT_FALSE(navigator.Load("bad", 9));
        EXPECT_EQ(navigator.NumNodes(), c.nodesKept);
        for (int s = 0; s < MAX_FAILED_EDGES; s++) EXPECT_EQ(navigator.FailedEdgeSlot(s).startID, -1);
    }
}

// A loaded blocker is looked up in the game's entity array: numbers outside
// it become "none".
TEST_F(NavTest, LoadedBlockersOutsideTheEntityRangeBecomeNone) {
    NavFile f = Chain();
    // 5000 and -7 lie outside the entity array, while 12 is inside and must survive.
    f.slots[0] = {0, 1, 500, 5000};
    f.slots[1] = {1, 2, 500, -7};
    f.slots[2] = {2, 1, 500, 12};
    WriteNavFile("blockers", WriteNav(f));
    ASSERT_TRUE(navigator.Load("blockers", 9));
    EXPECT_EQ(navigator.FailedEdgeSlot(0).entID, ENTITYNUM_NONE);
    EXPECT_EQ(navigator.FailedEdgeSlot(1).entID, ENTITYNUM_NONE);
    EXPECT_EQ(navigator.FailedEdgeSlot(2).entID, 12);
    EXPECT_EQ(navigator.EdgeFailed(1, 0), 0);
    // Slots 1 and 2 hold the same edge in opposite directions; the lookup built on loading keeps
    // the lower slot.
    EXPECT_EQ(navigator.EdgeFailed(1, 2), 1);
}

// A write the filesystem reports lost fails the save; so does a file that
// cannot be opened.
TEST_F(NavTest, SaveFailsWhenTheFileCannotBeWrittenWhole) {
    // Forty tables of 40 four-byte ranks make 6400 bytes on their own.
    for (int i = 0; i < 40; i++) Add(10.0f * i, 300, 0);  // ranks make it larger than a stdio buffer
    navigator.CalculatePaths(ktrue);
    // The device /dev/full opens normally and then fails writes for lack of space, so this reaches
    // the write error and not the open error.
    std::filesystem::create_symlink("/dev/full", MapFile("full"));
    WillWrite("full");
    EXPECT_FALSE(navigator.Save("full", 1));
    // A directory under the file's name makes the open itself fail. It is not listed in written,
    // so the test removes it below.
    std::filesystem::create_directory(MapFile("dir"));
    EXPECT_FALSE(navigator.Save("dir", 1));
    std::filesystem::remove(MapFile("dir"));
}
