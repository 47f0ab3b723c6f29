// Fixture writer for BSP map files (version 1, 18 lumps, little-endian), as
// the collision model reads them. A map is described by axis-aligned brushes
// (with optional extra sides), regions that give leaves their area and
// cluster, inline models, entity text, an optional visibility lump and
// curved-patch surfaces; the writer builds the BSP tree itself by axial
// splits along brush and region faces.
//
// The same description can be given as text, one item per line ('#' starts
// a comment):
//   shader NAME SURFACEFLAGS CONTENTS
//   brush SHADER x0 y0 z0 x1 y1 z1 [model M]
//   side nx ny nz dist                  extra side of the last brush
//   room SHADER x0 y0 z0 x1 y1 z1 T     six walls of thickness T around the box
//   region AREA CLUSTER x0 y0 z0 x1 y1 z1
//   vis CLUSTERS                        write a visibility lump
//   sees A B                            clusters A and B see each other
//   entity TEXT...                      one line of entity text
//   patch SHADER W H x y z ... [model M]
//   models N                            at least N inline models
// Without a shader line, shader 0 is "textures/solid" with contents 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bspw {

typedef std::array<float, 3> Vec3;

struct Shader {
    std::string name;
    int surfaceFlags = 0;
    int contents = 1;
};

struct Side {
    Vec3 normal;
    float dist;
};

struct Brush {
    Vec3 mins, maxs;
    int shader = 0;
    int model = 0;               // 0: the world tree; N: inline model N
    std::vector<Side> extra;     // sides after the six axial ones
};

struct Region {
    int area, cluster;
    Vec3 mins, maxs;
};

struct Patch {
    int shader = 0;
    int width = 3, height = 3;
    std::vector<Vec3> points;  // width x height control points, row by row
    int model = 0;
};

struct MapDesc {
    std::vector<Shader> shaders;
    std::vector<Brush> brushes;
    std::vector<Region> regions;
    std::vector<Patch> patches;
    int numModels = 1;
    std::string entities;
    int visClusters = 0;  // 0: empty visibility lump (an unvised map)
    std::vector<std::pair<int, int>> sees;

    // Six walls of the given thickness around the inside box.
    void AddRoom(int shader, Vec3 mins, Vec3 maxs, float thickness);
};

// Lump numbers of the file.
enum {
    LUMP_ENTITIES = 0, LUMP_SHADERS = 1, LUMP_PLANES = 2, LUMP_NODES = 3, LUMP_LEAFS = 4,
    LUMP_LEAFSURFACES = 5, LUMP_LEAFBRUSHES = 6, LUMP_MODELS = 7, LUMP_BRUSHES = 8,
    LUMP_BRUSHSIDES = 9, LUMP_DRAWVERTS = 10, LUMP_SURFACES = 13, LUMP_VISIBILITY = 16,
    LUMP_COUNT = 18
};

std::vector<uint8_t> WriteBsp(const MapDesc &desc);

// Throws std::runtime_error naming the line that does not parse.
MapDesc ParseMapDescription(const std::string &text);

// ---- raw access, for building broken files ----
struct LumpRef {
    int32_t offset, length;
};
LumpRef GetLump(const std::vector<uint8_t> &file, int lump);
void SetLump(std::vector<uint8_t> &file, int lump, int32_t offset, int32_t length);
int32_t GetInt(const std::vector<uint8_t> &file, int offset);
void PutInt(std::vector<uint8_t> &file, int offset, int32_t value);
// Field `field` (byte offset) of record `index` of a lump with records of
// `recordSize` bytes.
void PutRecordInt(std::vector<uint8_t> &file, int lump, int recordSize, int index, int field,
                  int32_t value);

void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes);

}  // namespace bspw
