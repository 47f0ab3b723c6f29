// Area file fixture writer: open boxes become a grown origin space cut along
// its grid into box areas, with faces, edges, planes and an axial node tree.
#include "tests/support/aas_writer.h"

#include "collision/cm_public.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <tuple>

namespace aasw {
namespace {

// Builds area data for a player's origin and the matching BSP description from the same open
// boxes, and packs area data into file bytes. OpenSpace answers whether a box of a given size fits
// at a point. Builder widens its coordinates into a second grid, numbers the cells where the
// crouch box fits, then derives faces, reachabilities, clusters and the node tree from those
// numbers, so its steps must run in that order. The records refer to each other by position.
// BspDesc works on the boxes' own grid instead.
const Vec3 kCrouchMins = {-15, -15, -24}, kCrouchMaxs = {15, 15, 8};
// Both boxes share the same mins and differ only in height above the origin, 8 against 32.
// Wherever the normal box fits, the crouch box fits too.
const Vec3 kNormalMaxs = {15, 15, 32};

std::vector<float> Unique(std::vector<float> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// Both ends count as inside, so a point on the face shared by two touching boxes is inside both.
bool Inside(const Vec3 &p, const Vec3 &mins, const Vec3 &maxs) {
    for (int a = 0; a < 3; a++) {
        if (p[a] < mins[a] || p[a] > maxs[a]) return false;
    }
    return true;
}

// The covered cells of the boxes' own grid.
class OpenSpace {
public:
    // Each cell of this grid is wholly inside or wholly outside each box, because all box edges
    // are grid lines. That is why testing one centre decides a whole cell. The description is kept
    // by reference and must outlive this object.
    explicit OpenSpace(const Desc &desc) : desc_(desc) {
        for (int a = 0; a < 3; a++) {
            std::vector<float> c;
            for (const Box &b : desc.boxes) {
                c.push_back(b.mins[a]);
                c.push_back(b.maxs[a]);
            }
            coords[a] = Unique(c);
        }
    }
    bool Covered(const Vec3 &p) const {
        for (const Box &b : desc_.boxes) {
            if (Inside(p, b.mins, b.maxs)) return true;
        }
        return false;
    }
    // Whether a box at the origin (relative mins and maxs) lies in open space.
    bool Fits(const Vec3 &o, const Vec3 &mins, const Vec3 &maxs) const {
        int lo[3], hi[3];
        for (int a = 0; a < 3; a++) {
            const float l = o[a] + mins[a], h = o[a] + maxs[a];
            const std::vector<float> &c = coords[a];
            if (c.empty() || l < c.front() || h > c.back()) return false;
            lo[a] = hi[a] = -1;
            for (size_t t = 0; t + 1 < c.size(); t++) {
                // Strict comparison leaves out a cell that the box merely touches. With
                // coordinates 0, 256 and 512, a box from 226 to 256 spans only the first cell, so
                // standing flush against a wall still fits.
                if (c[t] < h && c[t + 1] > l) {
                    if (lo[a] < 0) lo[a] = (int)t;
                    hi[a] = (int)t;
                }
            }
            if (lo[a] < 0) return false;
        }
        for (int i = lo[0]; i <= hi[0]; i++)
            for (int j = lo[1]; j <= hi[1]; j++)
                for (int k = lo[2]; k <= hi[2]; k++) {
                    const Vec3 centre = {(coords[0][i] + coords[0][i + 1]) / 2, (coords[1][j] + coords[1][j + 1]) / 2,
                                         (coords[2][k] + coords[2][k + 1]) / 2};
                    if (!Covered(centre)) return false;
                }
        return true;
    }
    std::vector<float> coords[3];

private:
    const Desc &desc_;
};

// Serves for one run: the numbering assumes that the output tables start empty.
class Builder {
public:
    Builder(const Desc &desc, AasData &out) : desc_(desc), space_(desc), out_(out) {}

    void Build() {
        out_.checksum = desc_.checksum;
        out_.bboxes.push_back({PRESENCE_NORMAL, 0, {-15, -15, -24}, {15, 15, 32}});
        out_.bboxes.push_back({PRESENCE_CROUCH, 0, {-15, -15, -24}, {15, 15, 8}});
        for (int a = 0; a < 3; a++) {
            std::vector<float> g;
            for (float c : space_.coords[a]) {
                // Each grid line is an origin position where a side of a player box meets a box
                // edge: 15 off sideways, 24 above a floor, 8 or 32 below a ceiling. No fit can
                // change between two lines. Corridor heights 0 and 128 give -32, -8, 24, 96, 120
                // and 152, which is five cells.
                if (a < 2) {
                    g.push_back(c - 15);
                    g.push_back(c + 15);
                } else {
                    g.push_back(c + 24);
                    g.push_back(c - 8);
                    g.push_back(c - 32);
                }
            }
            grid_[a] = Unique(g);
            cells_[a] = grid_[a].empty() ? 0 : (int)grid_[a].size() - 1;
        }
        // Entry 0 of these tables is a placeholder. Area 0 then means solid, node child 0 a solid
        // leaf, and faces and edges can carry a direction in the sign of their index, which 0
        // could not.
        out_.edges.push_back({{0, 0}});
        out_.faces.push_back({});
        out_.areas.push_back({});
        out_.areasettings.push_back({});
        out_.nodes.push_back({});
        out_.reachability.push_back({});
        out_.portals.push_back({});
        out_.clusters.push_back({});
        areaOfCell_.assign((size_t)cells_[0] * cells_[1] * cells_[2], 0);
        presenceOfCell_.assign(areaOfCell_.size(), 0);
        NumberAreas();
        MakeFaces();
        MakeReachabilities();
        MakeClusters();
        out_.nodes.push_back({});  // node 1, the root
        out_.nodes[1] = {};
        BuildNode(1, {0, 0, 0}, {cells_[0], cells_[1], cells_[2]});
    }

private:
    typedef std::array<int, 3> Index;

    size_t CellIndex(const Index &c) const { return ((size_t)c[0] * cells_[1] + c[1]) * cells_[2] + c[2]; }
    Vec3 CellMins(const Index &c) const { return {grid_[0][c[0]], grid_[1][c[1]], grid_[2][c[2]]}; }
    Vec3 CellMaxs(const Index &c) const {
        return {grid_[0][c[0] + 1], grid_[1][c[1] + 1], grid_[2][c[2] + 1]};
    }
    Vec3 CellCentre(const Index &c) const {
        const Vec3 mins = CellMins(c), maxs = CellMaxs(c);
        return {(mins[0] + maxs[0]) / 2, (mins[1] + maxs[1]) / 2, (mins[2] + maxs[2]) / 2};
    }
    int AreaOf(const Index &c) const {
        // Cells outside the grid count as solid, so callers can step to a neighbour or pass -1
        // without checking first.
        for (int a = 0; a < 3; a++) {
            if (c[a] < 0 || c[a] >= cells_[a]) return 0;
        }
        return areaOfCell_[CellIndex(c)];
    }
    const Box *BoxAt(const Vec3 &p) const {
        // Where boxes overlap or touch, the first one in the description wins, unlike the contents
        // in NumberAreas, which are gathered from all of them.
        for (const Box &b : desc_.boxes) {
            if (Inside(p, b.mins, b.maxs)) return &b;
        }
        return nullptr;
    }

    void NumberAreas() {
        Index c;
        for (c[0] = 0; c[0] < cells_[0]; c[0]++)
            for (c[1] = 0; c[1] < cells_[1]; c[1]++)
                for (c[2] = 0; c[2] < cells_[2]; c[2]++) {
                    const Vec3 o = CellCentre(c);
                    if (!space_.Fits(o, kCrouchMins, kCrouchMaxs)) continue;
                    const int areanum = (int)out_.areas.size();
                    areaOfCell_[CellIndex(c)] = areanum;
                    // Entry n here belongs to area n + 1, because area 0 is the placeholder and
                    // both lists grow together. MakeFaces relies on this offset.
                    cellOfArea_.push_back(c);
                    aas_area_s area = {};
                    area.areanum = areanum;
                    const Vec3 mins = CellMins(c), maxs = CellMaxs(c);
                    for (int a = 0; a < 3; a++) {
                        area.mins[a] = mins[a];
                        area.maxs[a] = maxs[a];
                        area.center[a] = o[a];
                    }
                    out_.areas.push_back(area);
                    aas_areasettings_s settings = {};
                    settings.presencetype = PRESENCE_CROUCH;
                    // Crouch presence is certain by now, and normal presence is added where the
                    // height allows. In the corridor the cells from z 24 to 96 get both, while
                    // those from 96 to 120 are crouch only: at centre 108 the normal box would
                    // reach 140, above the ceiling at 128.
                    if (space_.Fits(o, kCrouchMins, kNormalMaxs)) settings.presencetype |= PRESENCE_NORMAL;
                    // Contents come from every box that holds the centre, edges included. The
                    // corridor cell from x 497 to 527 has its centre at 512, on the seam of the
                    // second and third box, so it takes the contents of both.
                    for (const Box &b : desc_.boxes) {
                        if (!Inside(o, b.mins, b.maxs)) continue;
                        settings.contents |= b.contents;
                        if (b.liquid & CONTENTFLAG_WATER) settings.contents |= AREACONTENTS_WATER;
                        if (b.liquid & CONTENTFLAG_LAVA) settings.contents |= AREACONTENTS_LAVA;
                        if (b.liquid & CONTENTFLAG_SLIME) settings.contents |= AREACONTENTS_SLIME;
                        if (b.liquid) settings.areaflags |= AREA_LIQUID;
                    }
                    out_.areasettings.push_back(settings);
                }
    }

    int Plane(int axis, float dist) {
        // Planes are made in pairs, the positive normal at number n and its opposite at n + 1, so
        // adding 1 flips a plane. The lookup is by exact distance, which works because callers
        // pass grid lines.
        auto key = std::make_pair(axis, dist);
        auto it = planes_.find(key);
        if (it != planes_.end()) return it->second;
        const int n = (int)out_.planes.size();
        aas_plane_s p = {};
        p.normal[axis] = 1;
        p.dist = dist;
        p.type = axis;
        out_.planes.push_back(p);
        p.normal[axis] = -1;
        p.dist = -dist;
        out_.planes.push_back(p);
        planes_[key] = n;
        return n;
    }

    int Vertex(const Vec3 &v) {
        auto key = std::make_tuple(v[0], v[1], v[2]);
        auto it = vertexes_.find(key);
        if (it != vertexes_.end()) return it->second;
        const int n = (int)out_.vertexes.size();
        out_.vertexes.push_back(v);
        vertexes_[key] = n;
        return n;
    }

    // A signed edge index entry from a to b.
    int Edge(int a, int b) {
        auto key = std::make_pair(std::min(a, b), std::max(a, b));
        auto it = edges_.find(key);
        int n;
        if (it == edges_.end()) {
            n = (int)out_.edges.size();
            out_.edges.push_back({{key.first, key.second}});
            edges_[key] = n;
        } else {
            n = it->second;
        }
        // An edge is stored once with its lower vertex number first, and the sign tells the
        // direction. Edge(7, 3) finds or makes {3, 7} and returns -n, while Edge(3, 7) returns n.
        return out_.edges[n].v[0] == a ? n : -n;
    }

    // The face of a cell on one side, the plane oriented as given (front
    // side = the front area).
    int Face(const Index &c, int axis, int positiveSide, int planenum, int flags, int front, int back) {
        const Vec3 mins = CellMins(c), maxs = CellMaxs(c);
        const float at = positiveSide ? maxs[axis] : mins[axis];
        const int u = (axis + 1) % 3, w = (axis + 2) % 3;
        Vec3 corners[4];
        const float uv[4][2] = {{mins[u], mins[w]}, {maxs[u], mins[w]}, {maxs[u], maxs[w]}, {mins[u], maxs[w]}};
        for (int i = 0; i < 4; i++) {
            corners[i][axis] = at;
            corners[i][u] = uv[i][0];
            corners[i][w] = uv[i][1];
        }
        // Wind so that the separating normals (edge x plane normal) face inwards.
        const aas_plane_s &plane = out_.planes[planenum];
        Vec3 edge, centre = {0, 0, 0}, sep;
        for (int i = 0; i < 4; i++)
            for (int a = 0; a < 3; a++) centre[a] += corners[i][a] / 4;
        for (int a = 0; a < 3; a++) edge[a] = corners[1][a] - corners[0][a];
        sep[0] = edge[1] * plane.normal[2] - edge[2] * plane.normal[1];
        sep[1] = edge[2] * plane.normal[0] - edge[0] * plane.normal[2];
        sep[2] = edge[0] * plane.normal[1] - edge[1] * plane.normal[0];
        float dot = 0;
        for (int a = 0; a < 3; a++) dot += (centre[a] - corners[0][a]) * sep[a];
        // The first edge runs along +u, and crossing it with a normal along +axis gives -w, away
        // from the centre. So faces on positive planes are reversed here and those on negative
        // planes keep their order.
        if (dot < 0) std::reverse(corners, corners + 4);
        aas_face_s face = {};
        face.planenum = planenum;
        face.faceflags = flags;
        face.numedges = 4;
        face.firstedge = (int)out_.edgeindex.size();
        face.frontarea = front;
        face.backarea = back;
        int v[4];
        for (int i = 0; i < 4; i++) v[i] = Vertex(corners[i]);
        for (int i = 0; i < 4; i++) out_.edgeindex.push_back(Edge(v[i], v[(i + 1) % 4]));
        out_.faces.push_back(face);
        return (int)out_.faces.size() - 1;
    }

    void MakeFaces() {
        // Shared faces first, each once, keyed by the lower cell.
        std::map<std::pair<size_t, int>, int> shared;
        // This pass must finish before the next one, where an area looks up the faces towards its
        // lower neighbours as well as its upper ones. Looking only upward along each axis meets
        // each pair once.
        for (size_t n = 0; n < cellOfArea_.size(); n++) {
            const Index c = cellOfArea_[n];
            for (int axis = 0; axis < 3; axis++) {
                Index up = c;
                up[axis]++;
                const int other = AreaOf(up);
                if (!other) continue;
                const int plane = Plane(axis, CellMaxs(c)[axis]);
                // The plane's normal points up the axis, so the upper cell is the front area and
                // this cell the back.
                shared[{CellIndex(c), axis}] = Face(c, axis, 1, plane, 0, other, (int)n + 1);
            }
        }
        for (size_t n = 0; n < cellOfArea_.size(); n++) {
            const int areanum = (int)n + 1;
            const Index c = cellOfArea_[n];
            aas_area_s &area = out_.areas[areanum];
            area.firstface = (int)out_.faceindex.size();
            const Box *box = BoxAt(CellCentre(c));
            for (int axis = 0; axis < 3; axis++) {
                for (int side = 0; side < 2; side++) {
                    Index next = c;
                    next[axis] += side ? 1 : -1;
                    if (AreaOf(next)) {
                        const Index lower = side ? c : next;
                        const int face = shared.at({CellIndex(lower), axis});
                        // A negative entry means that the area lies at the back of the face. On
                        // its upper side this cell is the lower one of the pair and therefore the
                        // back.
                        out_.faceindex.push_back(side ? -face : face);
                        continue;
                    }
                    const float at = side ? CellMaxs(c)[axis] : CellMins(c)[axis];
                    const int plane = Plane(axis, at) + side;  // normal into the area
                    int flags = FACE_SOLID;
                    if (axis == 2 && !side) flags |= FACE_GROUND;
                    const int ladderBit = axis == 0 ? (side ? LADDER_POSX : LADDER_NEGX)
                                          : axis == 1 ? (side ? LADDER_POSY : LADDER_NEGY) : 0;
                    if (box && (box->ladderSides & ladderBit)) flags |= FACE_LADDER;
                    out_.faceindex.push_back(Face(c, axis, side, plane, flags, areanum, 0));
                    if (flags & FACE_GROUND) out_.areasettings[areanum].areaflags |= AREA_GROUNDED;
                    if (flags & FACE_LADDER) out_.areasettings[areanum].areaflags |= AREA_LADDER;
                }
            }
            area.numfaces = (int)out_.faceindex.size() - area.firstface;
        }
    }

    // A cell owns its upper border but not its lower one, so a point on a grid line has one
    // answer: x 241 in the corridor belongs to the cell from 15 to 241, not to the one from 241 to
    // 271. A point off the grid leaves -1 and yields area 0.
    int AreaAt(const Vec3 &p) const {
        Index c;
        for (int a = 0; a < 3; a++) {
            c[a] = -1;
            for (int t = 0; t < cells_[a]; t++) {
                if (p[a] > grid_[a][t] && p[a] <= grid_[a][t + 1]) c[a] = t;
            }
        }
        return AreaOf(c);
    }

    // Going area by area and scanning the whole list each time keeps the entries of one area
    // consecutive, whatever order the description has. The placeholder makes the first real entry
    // number 1.
    void MakeReachabilities() {
        for (size_t n = 1; n < out_.areas.size(); n++) {
            aas_areasettings_s &settings = out_.areasettings[n];
            settings.firstreachablearea = (int)out_.reachability.size();
            for (const Reach &r : desc_.reachabilities) {
                // A start point in solid yields area 0, which the loop never asks for, so such an
                // entry adds nothing.
                if (AreaAt(r.from) != (int)n) continue;
                aas_reachability_s reach = {};
                reach.areanum = AreaAt(r.to);
                if (!reach.areanum) throw std::runtime_error("reachability to a point in solid");
                reach.facenum = r.facenum;
                reach.edgenum = r.edgenum;
                for (int a = 0; a < 3; a++) {
                    reach.start[a] = r.from[a];
                    reach.end[a] = r.to[a];
                }
                reach.traveltype = r.traveltype;
                reach.traveltime = (uint16_t)r.traveltime;
                out_.reachability.push_back(reach);
            }
            settings.numreachableareas = (int)out_.reachability.size() - settings.firstreachablearea;
        }
    }

    // Numbers inside the cluster count from 0, while the cluster itself lands at index 1 behind
    // the placeholder, which is why the areas are given cluster 1. Without oneCluster they keep
    // cluster 0.
    void MakeClusters() {
        if (!desc_.oneCluster) return;
        aas_cluster_s cluster = {};
        for (size_t n = 1; n < out_.areas.size(); n++) {
            out_.areasettings[n].cluster = 1;
            out_.areasettings[n].clusterareanum = cluster.numareas++;
            if (out_.areasettings[n].numreachableareas) cluster.numreachabilityareas++;
        }
        out_.clusters.push_back(cluster);
    }

    // The subtree over the cells lo..hi-1 on each axis; its number or a leaf.
    int Subtree(const Index &lo, const Index &hi) {
        bool anyArea = false;
        Index c;
        for (c[0] = lo[0]; c[0] < hi[0] && !anyArea; c[0]++)
            for (c[1] = lo[1]; c[1] < hi[1] && !anyArea; c[1]++)
                for (c[2] = lo[2]; c[2] < hi[2] && !anyArea; c[2]++) anyArea = AreaOf(c) != 0;
        // A range without areas becomes one solid leaf whatever its size, which keeps the tree
        // small. A single cell that passes this test holds an area, so its negated number cannot
        // be 0.
        if (!anyArea) return 0;
        if (hi[0] - lo[0] == 1 && hi[1] - lo[1] == 1 && hi[2] - lo[2] == 1) return -AreaOf(lo);
        const int nodenum = (int)out_.nodes.size();
        out_.nodes.push_back({});
        BuildNode(nodenum, lo, hi);
        return nodenum;
    }

    void BuildNode(int nodenum, const Index &lo, const Index &hi) {
        int axis = 0;
        for (int a = 1; a < 3; a++) {
            if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
        }
        const int mid = (lo[axis] + hi[axis]) / 2;
        Index upperLo = lo, lowerHi = hi;
        upperLo[axis] = mid;
        lowerHi[axis] = mid;
        const int plane = Plane(axis, grid_[axis][mid]);
        const int front = Subtree(upperLo, hi);
        const int back = Subtree(lo, lowerHi);
        // The node is filled in by index after both subtrees are finished. They append to nodes,
        // which may move the table, so a reference taken earlier could dangle.
        out_.nodes[nodenum].planenum = plane;
        out_.nodes[nodenum].children[0] = front;
        out_.nodes[nodenum].children[1] = back;
    }

    const Desc &desc_;
    OpenSpace space_;
    AasData &out_;
    std::vector<float> grid_[3];
    int cells_[3] = {0, 0, 0};
    std::vector<int> areaOfCell_;
    std::vector<int> presenceOfCell_;
    std::vector<Index> cellOfArea_;
    std::map<std::pair<int, float>, int> planes_;
    std::map<std::tuple<float, float, float>, int> vertexes_;
    std::map<std::pair<int, int>, int> edges_;
};

// Copies the records byte for byte, so T must be trivially copyable and its layout in memory is
// the layout in the file. The copy is skipped for an empty list, whose data pointer may be null.
template <typename T>
void Append(std::vector<uint8_t> &bytes, const std::vector<T> &records) {
    const size_t at = bytes.size();
    bytes.resize(at + records.size() * sizeof(T));
    if (!records.empty()) memcpy(bytes.data() + at, records.data(), records.size() * sizeof(T));
}

// Stores the lowest byte first whatever the host order. The four bytes must exist already, as
// nothing is resized here.
void PutInt(std::vector<uint8_t> &file, size_t offset, int32_t value) {
    for (int i = 0; i < 4; i++) file[offset + i] = (uint8_t)((uint32_t)value >> (8 * i));
}

int32_t GetInt(const std::vector<uint8_t> &file, size_t offset) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= (uint32_t)file[offset + i] << (8 * i);
    return (int32_t)v;
}

}  // namespace

AasData BuildAas(const Desc &desc) {
    AasData data;
    Builder(desc, data).Build();
    return data;
}

std::vector<uint8_t> WriteAas(const AasData &data, const WriteOptions &options) {
    std::vector<std::vector<uint8_t>> lumps(AAS_LUMPS);
    Append(lumps[AREALUMP_BBOXES], data.bboxes);
    Append(lumps[AREALUMP_VERTEXES], data.vertexes);
    Append(lumps[AREALUMP_PLANES], data.planes);
    Append(lumps[AREALUMP_EDGES], data.edges);
    Append(lumps[AREALUMP_EDGEINDEX], data.edgeindex);
    Append(lumps[AREALUMP_FACES], data.faces);
    Append(lumps[AREALUMP_FACEINDEX], data.faceindex);
    Append(lumps[AREALUMP_AREAS], data.areas);
    Append(lumps[AREALUMP_AREASETTINGS], data.areasettings);
    Append(lumps[AREALUMP_REACHABILITY], data.reachability);
    Append(lumps[AREALUMP_NODES], data.nodes);
    Append(lumps[AREALUMP_PORTALS], data.portals);
    Append(lumps[AREALUMP_PORTALINDEX], data.portalindex);
    Append(lumps[AREALUMP_CLUSTERS], data.clusters);
    std::vector<uint8_t> file(AAS_HEADER_SIZE, 0);
    PutInt(file, 0, AASID);
    PutInt(file, 4, options.version);
    PutInt(file, 8, data.checksum);
    // The directory slot belongs to the lump number, and only the placement of the data changes
    // with reverseLumps. The offset is taken before the data is appended, so it points at the
    // lump's first byte.
    for (int n = 0; n < AAS_LUMPS; n++) {
        const int lump = options.reverseLumps ? AAS_LUMPS - 1 - n : n;
        PutInt(file, 12 + lump * 8, (int32_t)file.size());
        PutInt(file, 16 + lump * 8, (int32_t)lumps[lump].size());
        file.insert(file.end(), lumps[lump].begin(), lumps[lump].end());
    }
    return file;
}

bspw::MapDesc BspDesc(const Desc &desc) {
    bspw::MapDesc map;
    // Brushes name these shaders by position: 0 solid, 1 water, 2 lava, 3 slime, 4 sky. Reordering
    // them means changing the numbers further down.
    map.shaders.push_back({"textures/solid", 0, CONTENTFLAG_SOLID});
    map.shaders.push_back({"textures/water", 0, CONTENTFLAG_WATER});
    map.shaders.push_back({"textures/lava", 0, CONTENTFLAG_LAVA});
    map.shaders.push_back({"textures/slime", 0, CONTENTFLAG_SLIME});
    map.shaders.push_back({"textures/sky", SURFACEFLAG_SKY, CONTENTFLAG_SOLID});
    OpenSpace space(desc);
    std::vector<float> coords[3];
    for (int a = 0; a < 3; a++) {
        coords[a] = space.coords[a];
        if (coords[a].empty()) return map;
        // One extra layer of cells on each side closes the level. The corridor gets 5 by 5 by 3
        // cells, 7 of them open, and so 68 solid brushes.
        coords[a].insert(coords[a].begin(), coords[a].front() - 16);
        coords[a].push_back(coords[a].back() + 16);
    }
    for (size_t i = 0; i + 1 < coords[0].size(); i++)
        for (size_t j = 0; j + 1 < coords[1].size(); j++)
            for (size_t k = 0; k + 1 < coords[2].size(); k++) {
                const Vec3 mins = {coords[0][i], coords[1][j], coords[2][k]};
                const Vec3 maxs = {coords[0][i + 1], coords[1][j + 1], coords[2][k + 1]};
                const Vec3 centre = {(mins[0] + maxs[0]) / 2, (mins[1] + maxs[1]) / 2, (mins[2] + maxs[2]) / 2};
                if (space.Covered(centre)) continue;
                bspw::Brush brush;
                brush.mins = mins;
                brush.maxs = maxs;
                for (const auto &sky : desc.sky) {
                    if (Inside(centre, sky.first, sky.second)) brush.shader = 4;
                }
                map.brushes.push_back(brush);
            }
    for (const Box &b : desc.boxes) {
        if (!b.liquid) continue;
        bspw::Brush brush;
        brush.mins = b.mins;
        brush.maxs = b.maxs;
        // The match is by equality: a value other than exactly water or lava gets the slime
        // shader.
        brush.shader = b.liquid == CONTENTFLAG_WATER ? 1 : b.liquid == CONTENTFLAG_LAVA ? 2 : 3;
        map.brushes.push_back(brush);
    }
    for (size_t m = 0; m < desc.models.size(); m++) {
        bspw::Brush brush;
        brush.mins = desc.models[m].first;
        brush.maxs = desc.models[m].second;
        // Model 0 is the world, so inline models start at 1 and numModels counts one more than the
        // list.
        brush.model = (int)m + 1;
        map.brushes.push_back(brush);
    }
    map.numModels = (int)desc.models.size() + 1;
    map.entities = desc.entities;
    return map;
}

LumpRef GetLump(const std::vector<uint8_t> &file, int lump) {
    return {GetInt(file, 12 + (size_t)lump * 8), GetInt(file, 16 + (size_t)lump * 8)};
}

// Changes the directory entry alone and moves no lump data, so offset and length can be set to
// values that do not match the file. The file must hold at least 20 + 8 * lump bytes.
void SetLump(std::vector<uint8_t> &file, int lump, int32_t offset, int32_t length) {
    PutInt(file, 12 + (size_t)lump * 8, offset);
    PutInt(file, 16 + (size_t)lump * 8, length);
}

Desc Corridor() {
    Desc desc;
    Box a, b, c;
    a.mins = {0, 0, 0};
    a.maxs = {256, 256, 128};
    b.mins = {256, 64, 0};
    b.maxs = {512, 192, 128};
    c.mins = {512, 0, 0};
    c.maxs = {768, 256, 128};
    desc.boxes = {a, b, c};
    return desc;
}

Desc ItemLevel() {
    Desc desc = Corridor();
    desc.boxes[2].contents = AREACONTENTS_JUMPPAD;
    // The origins are tied to the corridor's size: at x 384 open space starts at y 64, so y 20
    // puts an entity in solid.
    desc.entities =
        "{\n\"classname\" \"worldspawn\"\n}\n"
        "{\n\"classname\" \"weapon_a\"\n\"origin\" \"64 64 40\"\n}\n"
        "{\n\"classname\" \"item_unknown\"\n\"origin\" \"96 96 40\"\n}\n"
        "{\n\"classname\" \"item_health\"\n}\n"
        "{\n\"classname\" \"item_health\"\n\"origin\" \"128 64 100\"\n\"spawnflags\" \"1\"\n}\n"
        "{\n\"classname\" \"item_health\"\n\"origin\" \"160 64 40\"\n\"spawnflags\" \"1\"\n\"notfree\" \"1\"\n}\n"
        "{\n\"classname\" \"item_armor\"\n\"origin\" \"192 192 40\"\n\"notteam\" \"1\"\n\"notsingle\" \"1\"\n}\n"
        "{\n\"classname\" \"item_botroam\"\n\"origin\" \"200 128 40\"\n\"weight\" \"50\"\n}\n"
        "{\n\"classname\" \"item_quad\"\n\"origin\" \"384 20 64\"\n\"notbot\" \"1\"\n}\n"
        "{\n\"classname\" \"weapon_a\"\n\"origin\" \"640 128 40\"\n}\n"
        "{\n\"classname\" \"target_location\"\n\"origin\" \"384 128 40\"\n\"message\" \"Corridor\"\n}\n"
        "{\n\"classname\" \"info_camp\"\n\"origin\" \"64 192 40\"\n\"message\" \"corner\"\n"
        "\"range\" \"100\"\n\"weight\" \"2\"\n\"wait\" \"3\"\n\"random\" \"1\"\n}\n"
        "{\n\"classname\" \"info_camp\"\n\"origin\" \"384 20 64\"\n\"message\" \"solid\"\n}\n";
    return desc;
}

}  // namespace aasw
