// BSP fixture writer: a description becomes a file image with a tree built
// by axial splits along brush and region faces.
#include "tests/support/bsp_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace bspw {
namespace {

// Byte buffer that each lump and the file itself are assembled in. Numbers are stored low byte
// first by shifting, so the image comes out the same whatever the host's byte order.
class Out {
  public:
    std::vector<uint8_t> bytes;
    void Int(int32_t v) {
        for (int i = 0; i < 4; i++) bytes.push_back((uint8_t)((uint32_t)v >> (8 * i)));
    }
    // Copies the bit pattern rather than converting the value, so 1.0f is stored as its IEEE bits
    // and not as the integer 1.
    void Float(float f) {
        int32_t v;
        memcpy(&v, &f, 4);
        Int(v);
    }
    void Vec(const Vec3 &v) {
        for (float f : v) Float(f);
    }
    // Writes exactly n bytes: a longer string is cut and a shorter one is padded with zeros. A
    // string of n or more characters therefore gets no terminating zero.
    void Chars(const std::string &s, size_t n) {
        for (size_t i = 0; i < n; i++) bytes.push_back(i < s.size() ? (uint8_t)s[i] : 0);
    }
    void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
};

struct Box {
    Vec3 mins, maxs;
};

// The comparison is inclusive, so boxes that only share a face count as touching. A brush ending
// at x = 0 is listed both in a cell that ends at 0 and in one that starts there.
bool Touches(const Box &a, const Box &b) {
    for (int i = 0; i < 3; i++)
        if (a.mins[i] > b.maxs[i] || a.maxs[i] < b.mins[i]) return false;
    return true;
}

// A patch without points keeps the inverted start box, which touches no ordinary cell and leaves a
// box it is merged into unchanged.
Box PatchBox(const Patch &p) {
    Box b{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
    for (const Vec3 &v : p.points)
        for (int i = 0; i < 3; i++) {
            b.mins[i] = std::min(b.mins[i], v[i]);
            b.maxs[i] = std::max(b.maxs[i], v[i]);
        }
    return b;
}

struct TreeLeaf {
    int cluster, area;
    Box cell;
    std::vector<int> brushes;   // file brush numbers
    std::vector<int> surfaces;  // file surface numbers
};

struct TreeNode {
    int plane;
    int children[2];
};

// Splits the world box recursively and collects planes, nodes and leafs as it goes. brushOrder and
// surfaceOrder must be filled before Build, since the file numbers it handles are looked up
// through them. desc is a reference, so the description has to outlive the builder.
class TreeBuilder {
  public:
    const MapDesc &desc;
    std::vector<int> brushOrder;    // file brush number -> desc brush
    std::vector<int> surfaceOrder;  // file surface number -> desc patch
    std::map<std::tuple<float, float, float, float>, int> planeIndex;
    std::vector<Side> planes;
    std::vector<TreeNode> nodes;
    std::vector<TreeLeaf> leafs;

    explicit TreeBuilder(const MapDesc &d) : desc(d) {}

    // Returns the index of a plane, adding it on first use. Only exactly equal values are shared,
    // and a plane facing the other way is a separate entry: (1,0,0) at 16 and (-1,0,0) at -16 get
    // two indices. Brush sides and tree nodes draw from this one list.
    int Plane(const Vec3 &n, float d) {
        auto key = std::make_tuple(n[0], n[1], n[2], d);
        auto it = planeIndex.find(key);
        if (it != planeIndex.end()) return it->second;
        planes.push_back({n, d});
        planeIndex[key] = (int)planes.size() - 1;
        return (int)planes.size() - 1;
    }

    Box BrushBox(int fileBrush) const {
        const Brush &b = desc.brushes[brushOrder[fileBrush]];
        return {b.mins, b.maxs};
    }

    // Leaf contents for a cell: the world brushes and patches touching it,
    // and the area and cluster of the region holding its centre.
    TreeLeaf MakeLeaf(const Box &cell, const std::vector<int> &brushes) {
        // Area and cluster stay -1 when regions exist but none holds the cell's centre, as in the
        // cells behind a room's walls. Without regions the whole map is area 0, cluster 0.
        TreeLeaf leaf{-1, -1, cell, brushes, {}};
        if (desc.regions.empty()) {
            leaf.cluster = leaf.area = 0;
        } else {
            Vec3 c;
            for (int i = 0; i < 3; i++) c[i] = (cell.mins[i] + cell.maxs[i]) * 0.5f;
            for (const Region &r : desc.regions) {
                Box rb{r.mins, r.maxs};
                // The centre is passed as a box of zero size. Where regions overlap, the one
                // described first wins because the loop stops there.
                if (Touches({c, c}, rb)) {
                    leaf.cluster = r.cluster;
                    leaf.area = r.area;
                    break;
                }
            }
        }
        for (size_t s = 0; s < surfaceOrder.size(); s++) {
            const Patch &p = desc.patches[surfaceOrder[s]];
            // Patches of inline models stay out of the tree; they are reached through their model
            // record's surface range.
            if (p.model == 0 && Touches(PatchBox(p), cell)) leaf.surfaces.push_back((int)s);
        }
        leafs.push_back(leaf);
        return leaf;
    }

    // Returns the child number for the file: >= 0 node, negative leaf.
    int Build(const Box &cell, const std::vector<int> &brushes, int depth) {
        // Candidates: region faces always split; brush faces split while more
        // than one brush touches the cell.
        struct Cand {
            int axis;
            float v;
            bool region;
        };
        std::vector<Cand> cands;
        for (const Region &r : desc.regions)
            for (int a = 0; a < 3; a++) {
                cands.push_back({a, r.mins[a], true});
                cands.push_back({a, r.maxs[a], true});
            }
        if (brushes.size() > 1)
            for (int fb : brushes) {
                Box b = BrushBox(fb);
                for (int a = 0; a < 3; a++) {
                    cands.push_back({a, b.mins[a], false});
                    cands.push_back({a, b.maxs[a], false});
                }
            }
        const Cand *best = nullptr;
        float bestScore = 0;
        for (const Cand &c : cands) {
            // The face must lie strictly inside the cell. One on the boundary would give a child
            // of zero thickness and another equal to its parent, and the recursion would not end.
            if (!(c.v > cell.mins[c.axis] && c.v < cell.maxs[c.axis])) continue;
            float size = cell.maxs[c.axis] - cell.mins[c.axis];
            float mid = (cell.mins[c.axis] + cell.maxs[c.axis]) * 0.5f;
            // Faces nearest the middle score lowest, from 0 to just under 0.5, and brush faces get
            // 1 added so that a region face always goes first. In a cell from -64 to 64, a face at
            // 32 scores 32 / 128 = 0.25 for a region and 1.25 for a brush. On a tie the earlier
            // candidate stays.
            float score = std::fabs(c.v - mid) / size + (c.region ? 0.0f : 1.0f);
            if (!best || score < bestScore) {
                best = &c;
                bestScore = score;
            }
        }
        bool forced = false;
        Cand forcedCand{0, (cell.mins[0] + cell.maxs[0]) * 0.5f, false};
        // This happens, for example, with a single brush and no regions: the world box is the
        // brush itself, so none of its faces lies strictly inside. The box is then halved on x.
        if (!best && depth == 0) {  // a map needs at least one node
            best = &forcedCand;
            forced = true;
        }
        if (!best) {
            MakeLeaf(cell, brushes);
            // The leaf was just appended, so its index is size - 1 and its child number -1 - (size
            // - 1) = -size. The first leaf is -1, which keeps it apart from node 0.
            return -(int)leafs.size();  // leaf n is child -1-n
        }
        Cand split = *best;
        // The node is appended before its children are built, so the root is node 0 and a parent
        // precedes its descendants.
        int nodeNum = (int)nodes.size();
        Vec3 n{0, 0, 0};
        n[split.axis] = 1;
        nodes.push_back({Plane(n, split.v), {0, 0}});
        Box front = cell, back = cell;
        // The plane's normal points up the axis, so child 0 is the half with coordinates above the
        // split value and child 1 the half below.
        front.mins[split.axis] = split.v;
        back.maxs[split.axis] = split.v;
        for (int side = 0; side < 2; side++) {
            const Box &child = side == 0 ? front : back;
            std::vector<int> inside;
            // A forced split hands all brushes to both halves. Otherwise a brush crossing or
            // touching the plane is listed on both sides, and one clear of it on one side only.
            for (int fb : brushes)
                if (forced || Touches(BrushBox(fb), child)) inside.push_back(fb);
            // The child is built before the node is looked up again by index, since the recursion
            // appends to nodes and may move its storage.
            int c = Build(child, inside, depth + 1);
            nodes[nodeNum].children[side] = c;
        }
        return nodeNum;
    }
};

// Pads with zeros to the next multiple of 4; a size that is already a multiple stays as it is.
void Align(Out &o) {
    while (o.bytes.size() % 4) o.bytes.push_back(0);
}

}  // namespace

// Each axis gives one slab below the box and one above. Both start as the box grown by t on all
// sides, then have the face towards the room pulled back to it. For -64..64 and t = 8 the low x
// wall is x -72..-64 with y and z -72..72, so neighbouring walls overlap at the edges and leave no
// gap.
void MapDesc::AddRoom(int shader, Vec3 mins, Vec3 maxs, float t) {
    for (int a = 0; a < 3; a++) {
        Brush lo, hi;
        lo.shader = hi.shader = shader;
        for (int i = 0; i < 3; i++) {
            lo.mins[i] = hi.mins[i] = mins[i] - t;
            lo.maxs[i] = hi.maxs[i] = maxs[i] + t;
        }
        lo.maxs[a] = mins[a];
        hi.mins[a] = maxs[a];
        brushes.push_back(lo);
        brushes.push_back(hi);
    }
}

std::vector<uint8_t> WriteBsp(const MapDesc &descIn) {
    // Works on a copy, because a default shader may be added and the caller's description must
    // stay as it was.
    MapDesc desc = descIn;
    if (desc.shaders.empty()) desc.shaders.push_back({"textures/solid", 0, 1});
    int numModels = desc.numModels;
    // The count covers the highest model number in use, as the per-model arrays below are indexed
    // by it.
    for (const Brush &b : desc.brushes) numModels = std::max(numModels, b.model + 1);
    for (const Patch &p : desc.patches) numModels = std::max(numModels, p.model + 1);

    TreeBuilder tb(desc);
    // Brushes and surfaces are grouped by model: the world's first.
    std::vector<int> modelFirstBrush(numModels), modelNumBrushes(numModels);
    std::vector<int> modelFirstSurface(numModels), modelNumSurfaces(numModels);
    for (int m = 0; m < numModels; m++) {
        // The start is taken before the model's brushes are appended and the count after. Brushes
        // with models 0, 1, 0 are ordered 0, 2, 1, giving model 0 the range 0..1 and model 1 the
        // range 2..2. A model record can hold only such a contiguous range.
        modelFirstBrush[m] = (int)tb.brushOrder.size();
        for (size_t i = 0; i < desc.brushes.size(); i++)
            if (desc.brushes[i].model == m) tb.brushOrder.push_back((int)i);
        modelNumBrushes[m] = (int)tb.brushOrder.size() - modelFirstBrush[m];
        modelFirstSurface[m] = (int)tb.surfaceOrder.size();
        for (size_t i = 0; i < desc.patches.size(); i++)
            if (desc.patches[i].model == m) tb.surfaceOrder.push_back((int)i);
        modelNumSurfaces[m] = (int)tb.surfaceOrder.size() - modelFirstSurface[m];
    }

    // Model bounds; the world's also bounds the tree.
    std::vector<Box> modelBox(numModels, Box{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}});
    auto grow = [](Box &into, const Box &b) {
        for (int i = 0; i < 3; i++) {
            into.mins[i] = std::min(into.mins[i], b.mins[i]);
            into.maxs[i] = std::max(into.maxs[i], b.maxs[i]);
        }
    };
    for (const Brush &b : desc.brushes) grow(modelBox[b.model], {b.mins, b.maxs});
    for (const Patch &p : desc.patches) grow(modelBox[p.model], PatchBox(p));
    // Regions enlarge the world box, so space covered by a region but by no brush still gets
    // leafs.
    for (const Region &r : desc.regions) grow(modelBox[0], {r.mins, r.maxs});
    // Nothing grew a box that is still inverted. It gets a fixed cube, so an empty model has valid
    // bounds and an empty world can still be split.
    for (Box &b : modelBox)
        if (b.mins[0] > b.maxs[0]) b = Box{{-64, -64, -64}, {64, 64, 64}};

    // Brush sides: the six axial ones first, then the extra sides.
    struct FileSide {
        int plane, shader;
    };
    std::vector<FileSide> sides;
    std::vector<std::pair<int, int>> brushSides;  // first side, count
    for (int fb = 0; fb < (int)tb.brushOrder.size(); fb++) {
        const Brush &b = desc.brushes[tb.brushOrder[fb]];
        int first = (int)sides.size();
        for (int a = 0; a < 3; a++) {
            Vec3 n{0, 0, 0};
            n[a] = -1;
            // The inside of a brush is where normal * point <= dist, so the low face is stored
            // negated: mins of 16 on x becomes normal (-1,0,0) with dist -16, meaning x >= 16.
            sides.push_back({tb.Plane(n, -b.mins[a]), b.shader});
            n[a] = 1;
            sides.push_back({tb.Plane(n, b.maxs[a]), b.shader});
        }
        for (const Side &s : b.extra) sides.push_back({tb.Plane(s.normal, s.dist), b.shader});
        brushSides.push_back({first, (int)sides.size() - first});
    }

    std::vector<int> worldBrushes;
    // Model 0 was ordered first, so the world's file brush numbers run from 0 up to its count.
    // Inline model brushes don't enter the tree.
    for (int fb = 0; fb < modelNumBrushes[0]; fb++) worldBrushes.push_back(fb);
    tb.Build(modelBox[0], worldBrushes, 0);

    // ---- lumps ----
    Out lumps[LUMP_COUNT];
    // The extra byte is the terminating zero, present even when there is no entity text.
    lumps[LUMP_ENTITIES].Chars(desc.entities, desc.entities.size() + 1);
    for (const Shader &s : desc.shaders) {
        lumps[LUMP_SHADERS].Chars(s.name, 64);
        lumps[LUMP_SHADERS].Int(s.surfaceFlags);
        lumps[LUMP_SHADERS].Int(s.contents);
    }
    // The planes can be written only now, after both the brush sides and the tree have added
    // theirs.
    for (const Side &p : tb.planes) {
        lumps[LUMP_PLANES].Vec(p.normal);
        lumps[LUMP_PLANES].Float(p.dist);
    }
    for (const TreeNode &n : tb.nodes) {
        Out &o = lumps[LUMP_NODES];
        o.Int(n.plane);
        o.Int(n.children[0]);
        o.Int(n.children[1]);
        o.Zeros(24);  // integer bounds, not read
    }
    std::vector<int> leafBrushes, leafSurfaces;
    for (const TreeLeaf &l : tb.leafs) {
        Out &o = lumps[LUMP_LEAFS];
        o.Int(l.cluster);
        o.Int(l.area);
        // The clamp comes before the cast, since converting a float outside the integer range is
        // undefined. Fractions are dropped towards zero, so -8.5 is stored as -8.
        for (int i = 0; i < 3; i++) o.Int((int32_t)std::max(-65536.0f, std::min(65536.0f, l.cell.mins[i])));
        for (int i = 0; i < 3; i++) o.Int((int32_t)std::max(-65536.0f, std::min(65536.0f, l.cell.maxs[i])));
        // The current list sizes are this leaf's first indices, so they are written before its own
        // entries are appended. If earlier leafs listed 3 brushes, this one starts at 3.
        o.Int((int)leafSurfaces.size());
        o.Int((int)l.surfaces.size());
        o.Int((int)leafBrushes.size());
        o.Int((int)l.brushes.size());
        leafSurfaces.insert(leafSurfaces.end(), l.surfaces.begin(), l.surfaces.end());
        leafBrushes.insert(leafBrushes.end(), l.brushes.begin(), l.brushes.end());
    }
    for (int s : leafSurfaces) lumps[LUMP_LEAFSURFACES].Int(s);
    for (int b : leafBrushes) lumps[LUMP_LEAFBRUSHES].Int(b);
    for (int m = 0; m < numModels; m++) {
        Out &o = lumps[LUMP_MODELS];
        o.Vec(modelBox[m].mins);
        o.Vec(modelBox[m].maxs);
        o.Int(modelFirstSurface[m]);
        o.Int(modelNumSurfaces[m]);
        o.Int(modelFirstBrush[m]);
        o.Int(modelNumBrushes[m]);
    }
    for (int fb = 0; fb < (int)tb.brushOrder.size(); fb++) {
        Out &o = lumps[LUMP_BRUSHES];
        o.Int(brushSides[fb].first);
        o.Int(brushSides[fb].second);
        o.Int(desc.brushes[tb.brushOrder[fb]].shader);
    }
    for (const FileSide &s : sides) {
        lumps[LUMP_BRUSHSIDES].Int(s.plane);
        lumps[LUMP_BRUSHSIDES].Int(s.shader);
        lumps[LUMP_BRUSHSIDES].Int(0);
    }
    int firstVert = 0;
    for (int s = 0; s < (int)tb.surfaceOrder.size(); s++) {
        const Patch &p = desc.patches[tb.surfaceOrder[s]];
        Out &o = lumps[LUMP_SURFACES];
        o.Int(p.shader);
        o.Int(-1);  // fog
        o.Int(2);   // a curved patch
        o.Int(firstVert);
        o.Int((int)p.points.size());
        // The five integers above take 20 bytes, so this filler places width at byte 140 and
        // height at 144 of a 148-byte record.
        o.Zeros(140 - 20);
        o.Int(p.width);
        o.Int(p.height);
        for (const Vec3 &v : p.points) {
            lumps[LUMP_DRAWVERTS].Vec(v);
            // A vertex record takes 80 bytes, of which only the position is filled in.
            lumps[LUMP_DRAWVERTS].Zeros(80 - 12);
        }
        firstVert += (int)p.points.size();
    }
    if (desc.visClusters > 0) {
        // One bit per cluster, rounded up to whole bytes: 9 clusters need 2 bytes a row.
        int n = desc.visClusters, rowBytes = (n + 7) / 8;
        std::vector<uint8_t> rows((size_t)n * rowBytes, 0);
        auto see = [&](int a, int b) {
            // Pairs naming a cluster outside 0..n-1 are dropped, which keeps the write inside the
            // table.
            if (a < 0 || b < 0 || a >= n || b >= n) return;
            // Row a, bit b: cluster 10 is bit 2 of byte 1 in the row.
            rows[(size_t)a * rowBytes + b / 8] |= (uint8_t)(1 << (b % 8));
        };
        for (int c = 0; c < n; c++) see(c, c);
        // Each pair is entered in both directions, so the description needs to name it just once.
        for (auto &p : desc.sees) {
            see(p.first, p.second);
            see(p.second, p.first);
        }
        lumps[LUMP_VISIBILITY].Int(n);
        lumps[LUMP_VISIBILITY].Int(rowBytes);
        lumps[LUMP_VISIBILITY].bytes.insert(lumps[LUMP_VISIBILITY].bytes.end(), rows.begin(), rows.end());
    }

    Out file;
    file.Chars("RBSP", 4);
    file.Int(1);
    // Reserves the directory, 8 bytes for each lump. It has to exist before the loop, as SetLump
    // overwrites bytes in place, and it puts the first lump at byte 4 + 4 + 144 = 152.
    file.Zeros(8 * LUMP_COUNT);
    for (int i = 0; i < LUMP_COUNT; i++) {
        // Padding goes in before the offset is taken, so each lump starts on a multiple of 4 while
        // its recorded length leaves the padding out.
        Align(file);
        int ofs = (int)file.bytes.size();
        file.bytes.insert(file.bytes.end(), lumps[i].bytes.begin(), lumps[i].bytes.end());
        SetLump(file.bytes, i, ofs, (int)lumps[i].bytes.size());
    }
    return file.bytes;
}

// Reads one item per line into the description, in order; a side line depends on the brush before
// it. The helper lambdas throw on bad input, so no partly read description is returned.
MapDesc ParseMapDescription(const std::string &text) {
    MapDesc d;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string &why) {
        throw std::runtime_error("line " + std::to_string(lineNo) + ": " + why + ": " + line);
    };
    while (std::getline(in, line)) {
        lineNo++;
        // Without a '#', find gives npos and substr keeps the whole line. The cut comes before the
        // item is known, so it applies to entity text too.
        std::string body = line.substr(0, line.find('#'));
        std::istringstream w(body);
        std::string word;
        if (!(w >> word)) continue;
        auto vec = [&](Vec3 &v) {
            if (!(w >> v[0] >> v[1] >> v[2])) fail("expected three numbers");
        };
        // With nothing left on the line the model keeps its default of 0. Any other word than
        // "model" is an error.
        auto optModel = [&](int &model) {
            std::string kw;
            if (w >> kw) {
                if (kw != "model" || !(w >> model)) fail("expected 'model N'");
            }
        };
        if (word == "shader") {
            Shader s;
            if (!(w >> s.name >> s.surfaceFlags >> s.contents)) fail("expected NAME FLAGS CONTENTS");
            d.shaders.push_back(s);
        } else if (word == "brush") {
            Brush b;
            if (!(w >> b.shader)) fail("expected a shader number");
            vec(b.mins);
            vec(b.maxs);
            optModel(b.model);
            d.brushes.push_back(b);
        } else if (word == "side") {
            Side s;
            vec(s.normal);
            // The brush check has to precede back(), which is undefined on an empty list. After a
            // room line the last brush is the wall above the box on z.
            if (!(w >> s.dist) || d.brushes.empty()) fail("expected a brush and nx ny nz dist");
            d.brushes.back().extra.push_back(s);
        } else if (word == "room") {
            int shader;
            Vec3 mins, maxs;
            float t;
            if (!(w >> shader)) fail("expected a shader number");
            vec(mins);
            vec(maxs);
            if (!(w >> t)) fail("expected a thickness");
            d.AddRoom(shader, mins, maxs, t);
        } else if (word == "region") {
            Region r;
            if (!(w >> r.area >> r.cluster)) fail("expected AREA CLUSTER");
            vec(r.mins);
            vec(r.maxs);
            d.regions.push_back(r);
        } else if (word == "vis") {
            if (!(w >> d.visClusters)) fail("expected a cluster count");
        } else if (word == "sees") {
            int a, b;
            if (!(w >> a >> b)) fail("expected two clusters");
            d.sees.push_back({a, b});
        } else if (word == "entity") {
            std::string rest;
            std::getline(w, rest);
            // Only leading spaces are removed. An entity line with no text adds an empty line.
            size_t start = rest.find_first_not_of(' ');
            d.entities += (start == std::string::npos ? "" : rest.substr(start)) + "\n";
        } else if (word == "patch") {
            Patch p;
            if (!(w >> p.shader >> p.width >> p.height)) fail("expected SHADER W H");
            // The size says how many points to read, so a 3 by 3 patch needs 27 numbers, and the
            // optional model can only be read after them.
            for (int i = 0; i < p.width * p.height; i++) {
                Vec3 v;
                vec(v);
                p.points.push_back(v);
            }
            optModel(p.model);
            d.patches.push_back(p);
        } else if (word == "models") {
            if (!(w >> d.numModels)) fail("expected a model count");
        } else {
            fail("unknown item");
        }
    }
    return d;
}

// The directory follows the 4-byte tag and the version, with offset then length for each lump:
// lump 2 has them at bytes 24 and 28.
LumpRef GetLump(const std::vector<uint8_t> &file, int lump) {
    return {GetInt(file, 8 + 8 * lump), GetInt(file, 12 + 8 * lump)};
}

// Changes the directory entry only; the lump's bytes are neither moved nor resized.
void SetLump(std::vector<uint8_t> &file, int lump, int32_t offset, int32_t length) {
    PutInt(file, 8 + 8 * lump, offset);
    PutInt(file, 12 + 8 * lump, length);
}

// at() throws std::out_of_range when the four bytes don't all lie in the file. A negative offset
// throws as well, since it turns into a huge index.
int32_t GetInt(const std::vector<uint8_t> &file, int offset) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= (uint32_t)file.at(offset + i) << (8 * i);
    return (int32_t)v;
}

void PutInt(std::vector<uint8_t> &file, int offset, int32_t value) {
    for (int i = 0; i < 4; i++) file.at(offset + i) = (uint8_t)((uint32_t)value >> (8 * i));
}

void PutRecordInt(std::vector<uint8_t> &file, int lump, int recordSize, int index, int field,
                  int32_t value) {
    // The lump's start comes from the directory, so an earlier SetLump changes where this writes.
    // For 48-byte leaf records, index 2 and field 4 give the lump offset + 100, the area of the
    // third leaf.
    PutInt(file, GetLump(file, lump).offset + index * recordSize + field, value);
}

void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
    // One test after the write covers a failed open too, because the stream stays in its failed
    // state.
    if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace bspw
