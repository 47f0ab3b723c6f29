// The navigation file "maps/%s.nav": written from the graph in one piece,
// read field by field through the common byte reader, over the same field
// lists the writer uses. Every count and node ID is checked against what it
// points into before use.
#include "navigation/nav_local.h"

#include "common/com_bytes.h"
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

// Four bytes of an open file as a little-endian word; 0 on a short read.
ByteReader ReadWord(fileHandle_t file, uint8_t (&b)[4]) {
    if (FS_Read(b, 4, file) != 4) memset(b, 0, sizeof(b));
    return ByteReader(b, 4);
}

// The fixed part of a node record, before its edges.
struct NodeHead {
    int32_t tag;
    vec3_t position;
    int32_t flags, id, radius, numEdges;
};

template <typename Io, typename H> void NodeHeadFields(Io &io, H &h) {
    io.Field(h.tag);
    io.Field(h.position);
    io.Field(h.flags);
    io.Field(h.id);
    io.Field(h.radius);
    io.Field(h.numEdges);
}

template <typename Io, typename E> void EdgeFields(Io &io, E &e) {
    io.Field(e.ID);
    io.Field(e.cost);
    io.Field(e.flags);
    io.FieldZeros(3);
}

template <typename Io, typename S> void SlotFields(Io &io, S &slot) {
    io.Field(slot.startID);
    io.Field(slot.endID);
    io.Field(slot.checkTime);
    io.Field(slot.entID);
}

// One node record, checked whole before anything is allocated: false for a
// bad tag, a count that is negative or runs past the end, a rank count that
// is not the node count, or an edge to a node outside the graph.
CNode *ReadNode(ByteReader &in, int numNodes) {
    NodeHead head;
    NodeHeadFields(in, head);
    if (!in.Ok() || head.tag != NAV_NODE_TAG) return nullptr;
    const int numEdges = head.numEdges;
    if (numEdges < 0 || numEdges > (in.Remaining() - 4) / NAV_EDGE_RECORD_SIZE) return nullptr;
    std::vector<CNode::edge_s> edges(numEdges);
    for (CNode::edge_s &e : edges) {
        EdgeFields(in, e);
        if (e.ID < 0 || e.ID >= numNodes) return nullptr;
    }
    const int32_t numRanks = in.I32();
    if (!in.Ok() || numRanks != numNodes || numRanks > in.Remaining() / 4) return nullptr;
    CNode *node = new CNode;
    VectorCopy(head.position, node->position);
    node->flags = head.flags;
    node->radius = head.radius;
    node->edges = std::move(edges);
    node->ranks.resize(numRanks);
    for (int &rank : node->ranks) rank = in.I32();
    return node;
}

}  // namespace

char CNavigator::GetChar(fileHandle_t file) {
    char c;
    return FS_Read(&c, 1, file) == 1 ? c : 0;
}

int CNavigator::GetInt(fileHandle_t file) {
    uint8_t b[4];
    return ReadWord(file, b).I32();
}

float CNavigator::GetFloat(fileHandle_t file) {
    uint8_t b[4];
    return ReadWord(file, b).F32();
}

long CNavigator::GetLong(fileHandle_t file) { return GetInt(file); }

// The whole file; a counting writer sizes it, the same walk then fills it.
void CNavigator::WriteFile(ByteWriter &out, int checksum) const {
    const int count = (int)m_nodes.size();
    out.I32(NAV_FILE_MAGIC);
    out.I32(checksum);
    out.I32(count);
    for (int i = 0; i < count; i++) {
        const CNode *node = m_nodes[i];
        NodeHead head = {NAV_NODE_TAG, {}, node->flags, i, node->radius, (int32_t)node->edges.size()};
        VectorCopy(node->position, head.position);
        NodeHeadFields(out, head);
        for (const CNode::edge_s &e : node->edges) EdgeFields(out, e);
        out.I32(count);
        for (int k = 0; k < count; k++) out.I32(node->Rank(k));
    }
    for (const failedEdge_e &slot : m_failedEdges) SlotFields(out, slot);
}

kboolean CNavigator::Save(const char *filename, int checksum) {
    char path[NAV_PATH_MAX];
    if (!NavPath(path, filename)) return kfalse;
    ByteWriter size;
    WriteFile(size, checksum);
    if (!size.Ok()) return kfalse;
    std::vector<uint8_t> bytes((size_t)size.Offset());
    ByteWriter out(bytes.data(), (int)bytes.size());
    WriteFile(out, checksum);
    fileHandle_t f = 0;
    FS_FOpenFileByMode(path, &f, FS_WRITE);
    if (!f) return kfalse;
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
    ByteReader in(buffer, (int)length);
    const int32_t magic = in.I32(), fileChecksum = in.I32(), count = in.I32();
    bool ok = in.Ok() && magic == NAV_FILE_MAGIC && fileChecksum == checksum && count >= 0;
    for (int i = 0; ok && i < count; i++) {
        CNode *node = ReadNode(in, count);
        if (node) m_nodes.push_back(node);
        else ok = false;
    }
    if (ok && !in.CountFits(MAX_FAILED_EDGES, NAV_SLOT_RECORD_SIZE)) ok = false;
    if (ok) {
        for (int i = 0; i < MAX_FAILED_EDGES; i++) {
            failedEdge_e &slot = m_failedEdges[i];
            SlotFields(in, slot);
            // The blocker is looked up in the game's entity array.
            if (slot.entID < 0 || slot.entID >= MAX_GENTITIES) slot.entID = ENTITYNUM_NONE;
            AddLookup(slot.startID, i);
        }
    }
    FS_FreeFile(buffer);
    return ok ? ktrue : kfalse;
}
