// Writer of navigation files ("maps/%s.nav") for tests and fuzz seeds,
// written from a description field by field, little-endian:
//
//   NavFile f;
//   f.checksum = 1234;
//   f.nodes = {{{0, 0, 0}}, {{10, 0, 0}}};
//   f.nodes[0].edges = {{1, 10}};
//   f.nodes[1].edges = {{0, 10}};
//   f.RankAsChain();                       // or set each node's ranks
//   std::vector<uint8_t> bytes = WriteNav(f);
//
// Every field a loader checks can be set to a wrong value: the magic, the
// node count, each record's tag, edge count and rank count, and the slots.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace corvane_test {

constexpr uint32_t kNavMagic = 0x5A4E5635;  // 'ZNV5'
constexpr uint32_t kNavNodeTag = 0x4E4F4445;  // 'NODE'

struct NavEdge {
    int32_t neighbour;
    int32_t cost;
    uint8_t flags = 0;
};

struct NavNode {
    float position[3];
    int32_t flags = 0;
    int32_t radius = 0;
    std::vector<NavEdge> edges;
    // Written as given; when empty, the node count's worth of -1.
    std::vector<int32_t> ranks;
    // Overrides of what is written.
    uint32_t tag = kNavNodeTag;
    std::optional<int32_t> id;         // default: the record's index
    std::optional<int32_t> edgeCount;  // default: edges.size()
    std::optional<int32_t> rankCount;  // default: ranks.size(), or the node count
};

struct NavSlot {
    int32_t start = -1, end = -1, checkTime = 0, ent = 1023;
};

struct NavFile {
    uint32_t magic = kNavMagic;
    int32_t checksum = 0;
    std::optional<int32_t> nodeCount;  // default: nodes.size()
    std::vector<NavNode> nodes;
    NavSlot slots[32];
    // Ranks of every node by breadth-first hops over the edges, in edge order
    // (what the engine computes when all edges cost the same).
    void RankByHops();
};

std::vector<uint8_t> WriteNav(const NavFile &file);

}  // namespace corvane_test
