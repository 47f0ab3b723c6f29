// The navigation file "maps/%s.nav": written from the graph in one piece,
// read field by field through a bounds-checked little-endian reader. Every
// count and node ID is checked against what it points into before use.
#include "navigation/nav_local.h"

#include "common/common.h"
#include "filesystem/files.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int NAV_PATH_MAX = 1024;

// "maps/<name>.nav"; false when the name does not fit.
bool NavPath(char (&path)[NAV_PATH_MAX], const char *name) {
    int n = snprintf(path, sizeof(path), "maps/%s.nav", name ? name : "");
    return n > 0 && n < (int)sizeof(path);
}

int32_t LittleInt(const uint8_t *p) {
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

// Four bytes of an open file as a little-endian int; 0 on a short read.
int32_t ReadLittleInt(fileHandle_t file) {
    uint8_t b[4];
    return FS_Read(b, 4, file) == 4 ? LittleInt(b) : 0;
}

class Writer {
public:
    void Int(int32_t v) {
        const uint32_t u = (uint32_t)v;
        const uint8_t b[4] = {(uint8_t)u, (uint8_t)(u >> 8), (uint8_t)(u >> 16), (uint8_t)(u >> 24)};
        m_bytes.insert(m_bytes.end(), b, b + 4);
    }
    void Float(float f) {
        int32_t bits;
        memcpy(&bits, &f, 4);
        Int(bits);
    }
    void Byte(uint8_t b) { m_bytes.push_back(b); }
    const std::vector<uint8_t> &Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

class Reader {
public:
    Reader(const uint8_t *data, int length) : m_data(data), m_length(length) {}
    int Left() const { return m_length - m_pos; }
    // False (and nothing read) when fewer than four bytes remain.
    bool Int(int32_t &v) {
        if (Left() < 4) return false;
        v = LittleInt(m_data + m_pos);
        m_pos += 4;
        return true;
    }
    bool Float(float &f) {
        int32_t bits;
        if (!Int(bits)) return false;
        memcpy(&f, &bits, 4);
        return true;
    }
    bool Skip(int n) {
        if (Left() < n) return false;
        m_pos += n;
        return true;
    }
    uint8_t ByteAt(int offset) const { return m_data[m_pos + offset]; }

private:
    const uint8_t *m_data;
    int m_length;
    int m_pos = 0;
};

// One node record, checked whole before anything is allocated: false for a
// bad tag, a count that is negative or runs past the end, a rank count that
// is not the node count, or an edge to a node outside the graph.
CNode *ReadNode(Reader &in, int numNodes) {
    int32_t tag = 0, flags = 0, id = 0, radius = 0, numEdges = 0;
    vec3_t position;
    if (!in.Int(tag) || tag != NAV_NODE_TAG) return nullptr;
    if (!in.Float(position[0]) || !in.Float(position[1]) || !in.Float(position[2])) return nullptr;
    if (!in.Int(flags) || !in.Int(id) || !in.Int(radius) || !in.Int(numEdges)) return nullptr;
    if (numEdges < 0 || numEdges > (in.Left() - 4) / NAV_EDGE_RECORD_SIZE) return nullptr;
    std::vector<CNode::edge_s> edges(numEdges);
    for (CNode::edge_s &e : edges) {
        int32_t neighbour = -1, cost = 0;
        in.Int(neighbour);
        in.Int(cost);
        uint8_t edgeFlags = in.ByteAt(0);
        in.Skip(4);  // flags and padding
        if (neighbour < 0 || neighbour >= numNodes) return nullptr;
        e = {neighbour, cost, edgeFlags};
    }
    int32_t numRanks = 0;
    if (!in.Int(numRanks) || numRanks != numNodes || numRanks > in.Left() / 4) return nullptr;
    CNode *node = new CNode;
    VectorCopy(position, node->position);
    node->flags = flags;
    node->radius = radius;
    node->edges = std::move(edges);
    node->ranks.resize(numRanks);
    for (int &rank : node->ranks) in.Int(rank);
    return node;
}

}  // namespace

char CNavigator::GetChar(fileHandle_t file) {
    char c;
    return FS_Read(&c, 1, file) == 1 ? c : 0;
}

int CNavigator::GetInt(fileHandle_t file) { return ReadLittleInt(file); }

float CNavigator::GetFloat(fileHandle_t file) {
    const int32_t bits = ReadLittleInt(file);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

long CNavigator::GetLong(fileHandle_t file) { return ReadLittleInt(file); }

kboolean CNavigator::Save(const char *filename, int checksum) {
    char path[NAV_PATH_MAX];
    if (!NavPath(path, filename)) return kfalse;
    const int count = (int)m_nodes.size();
    Writer out;
    out.Int(NAV_FILE_MAGIC);
    out.Int(checksum);
    out.Int(count);
    for (int i = 0; i < count; i++) {
        const CNode *node = m_nodes[i];
        out.Int(NAV_NODE_TAG);
        for (int k = 0; k < 3; k++) out.Float(node->position[k]);
        out.Int(node->flags);
        out.Int(i);
        out.Int(node->radius);
        out.Int((int)node->edges.size());
        for (const CNode::edge_s &e : node->edges) {
            out.Int(e.ID);
            out.Int(e.cost);
            out.Byte(e.flags);
            for (int pad = 0; pad < 3; pad++) out.Byte(0);
        }
        out.Int(count);
        for (int k = 0; k < count; k++) out.Int(node->Rank(k));
    }
    for (const failedEdge_e &slot : m_failedEdges) {
        out.Int(slot.startID);
        out.Int(slot.endID);
        out.Int(slot.checkTime);
        out.Int(slot.entID);
    }
    fileHandle_t f = 0;
    FS_FOpenFileByMode(path, &f, FS_WRITE);
    if (!f) return kfalse;
    const std::vector<uint8_t> &bytes = out.Bytes();
    const int written = FS_Write(bytes.data(), (int)bytes.size(), f);
    FS_FCloseFile(f);
    return written == (int)bytes.size() ? ktrue : kfalse;
}

kboolean CNavigator::Load(const char *filename, int checksum) {
    Free();
    char path[NAV_PATH_MAX];
    if (!NavPath(path, filename)) return kfalse;
    void *buffer = nullptr;
    const long length = FS_ReadFile(path, &buffer);
    if (length <= 0 || !buffer) {
        if (buffer) FS_FreeFile(buffer);
        return kfalse;
    }
    Reader in((const uint8_t *)buffer, (int)length);
    int32_t magic = 0, fileChecksum = 0, count = 0;
    bool ok = in.Int(magic) && magic == NAV_FILE_MAGIC && in.Int(fileChecksum) && fileChecksum == checksum &&
              in.Int(count) && count >= 0;
    for (int i = 0; ok && i < count; i++) {
        CNode *node = ReadNode(in, count);
        if (node) m_nodes.push_back(node);
        else ok = false;
    }
    if (ok && in.Left() < MAX_FAILED_EDGES * NAV_SLOT_RECORD_SIZE) ok = false;
    if (ok) {
        for (int i = 0; i < MAX_FAILED_EDGES; i++) {
            failedEdge_e &slot = m_failedEdges[i];
            in.Int(slot.startID);
            in.Int(slot.endID);
            in.Int(slot.checkTime);
            in.Int(slot.entID);
            // The blocker is looked up in the game's entity array.
            if (slot.entID < 0 || slot.entID >= MAX_GENTITIES) slot.entID = ENTITYNUM_NONE;
            AddLookup(slot.startID, i);
        }
    }
    FS_FreeFile(buffer);
    return ok ? ktrue : kfalse;
}
