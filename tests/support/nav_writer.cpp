// Writer of navigation files for tests and fuzz seeds.
#include "nav_writer.h"

#include <cstring>
#include <deque>

namespace corvane_test {

namespace {

// Shifting instead of copying memory keeps the low byte first on any host: 0x5A4E5635 goes out as
// 35 56 4E 5A.
void Int(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
}
// Writes the bit pattern of the float, so 1.0f (0x3F800000) becomes 00 00 80 3F.
void Float(std::vector<uint8_t> &out, float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    Int(out, bits);
}

}  // namespace

// Runs one breadth-first search from each node s and overwrites its ranks. A rank is the position
// in visiting order, not the hop count: if node 0 has edges to 2 and then 1, its ranks are 0 for
// itself, 1 for node 2 and 2 for node 1. Nodes it cannot reach keep -1.
void NavFile::RankByHops() {
    const int n = (int)nodes.size();
    for (int s = 0; s < n; s++) {
        std::vector<int32_t> &ranks = nodes[s].ranks;
        ranks.assign(n, -1);
        std::vector<bool> seen(n, false);
        std::deque<int> queue{s};
        seen[s] = true;
        int counter = 0;
        while (!queue.empty()) {
            int at = queue.front();
            queue.pop_front();
            ranks[at] = counter++;
            for (const NavEdge &e : nodes[at].edges)
                if (e.neighbour >= 0 && e.neighbour < n && !seen[e.neighbour]) {
                    // Marked when queued rather than when visited, so a node reached over two
                    // edges enters the queue once and takes one rank.
                    seen[e.neighbour] = true;
                    queue.push_back(e.neighbour);
                }
        }
    }
}

std::vector<uint8_t> WriteNav(const NavFile &file) {
    std::vector<uint8_t> out;
    const int32_t count = (int32_t)file.nodes.size();
    Int(out, file.magic);
    Int(out, (uint32_t)file.checksum);
    Int(out, (uint32_t)file.nodeCount.value_or(count));
    for (int32_t i = 0; i < count; i++) {
        const NavNode &node = file.nodes[i];
        Int(out, node.tag);
        for (float p : node.position) Float(out, p);
        Int(out, (uint32_t)node.flags);
        Int(out, (uint32_t)node.id.value_or(i));
        Int(out, (uint32_t)node.radius);
        // An override changes only the number written; the edges that follow are still those in
        // the vector.
        Int(out, (uint32_t)node.edgeCount.value_or((int32_t)node.edges.size()));
        for (const NavEdge &e : node.edges) {
            Int(out, (uint32_t)e.neighbour);
            Int(out, (uint32_t)e.cost);
            out.push_back(e.flags);
            // Three zero bytes pad the one-byte flags, making each edge record 12 bytes.
            out.insert(out.end(), 3, 0);
        }
        std::vector<int32_t> ranks = node.ranks.empty() ? std::vector<int32_t>(count, -1) : node.ranks;
        Int(out, (uint32_t)node.rankCount.value_or((int32_t)ranks.size()));
        for (int32_t r : ranks) Int(out, (uint32_t)r);
    }
    for (const NavSlot &s : file.slots) {
        Int(out, (uint32_t)s.start);
        Int(out, (uint32_t)s.end);
        Int(out, (uint32_t)s.checkTime);
        Int(out, (uint32_t)s.ent);
    }
    return out;
}

}  // namespace corvane_test
