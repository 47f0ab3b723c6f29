// Fixture writer for area files ("maps/%s.aas", written as version 4) and the
// BSP that goes with them, from one description of open boxes.
//
// The BSP's solid brushes are the cells of the boxes' coordinate grid that no
// box covers (inside a 16-unit shell around them all); liquid boxes are
// non-solid brushes. The area file describes where a player's origin can be:
// that solid grown by the crouch box (15 sideways, 24 above floors, 8 below
// ceilings) and cut into convex boxes along the grown grid. An area has the
// normal presence where the normal box (32 above the origin) fits. Faces are
// ground (solid below), solid or shared between two areas; edges are shared
// exactly and planes come in pairs; the node tree splits along the grid.
// So a point traced through the area tree agrees with an engine trace of the
// crouch box through the BSP.
#pragma once

#include "botlib/aas/aas_world.h"
#include "tests/support/bsp_writer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace aasw {

typedef std::array<float, 3> Vec3;

struct Box {
    Vec3 mins, maxs;     // open space
    int liquid = 0;      // CONTENTFLAG_WATER, _LAVA or _SLIME: the box is filled with it
    int contents = 0;    // AREACONTENTS_* of the areas whose centre lies in the box
    int ladderSides = 0;  // LADDER_* bits: solid faces on those sides are ladders
};
enum { LADDER_NEGX = 1, LADDER_POSX = 2, LADDER_NEGY = 4, LADDER_POSY = 8 };

// A hand-made reachability between the areas holding two points.
struct Reach {
    Vec3 from, to;
    int traveltype = TRAVEL_WALK;
    int facenum = 0, edgenum = 0;
    int traveltime = 1;
};

struct Desc {
    std::vector<Box> boxes;
    std::string entities;                       // the BSP's entity text
    std::vector<std::pair<Vec3, Vec3>> models;  // inline model N+1: one solid brush each
    int checksum = 0;
    std::vector<Reach> reachabilities;
    bool oneCluster = false;  // every area in cluster 1 (no portals)
    // Solid grid cells whose centre lies in one of these boxes are sky
    // ("textures/sky", SURFACEFLAG_SKY).
    std::vector<std::pair<Vec3, Vec3>> sky;
};

// The file's lumps as records, to be changed before writing.
struct AasData {
    int32_t checksum = 0;
    std::vector<aas_bbox_s> bboxes;
    std::vector<std::array<float, 3>> vertexes;
    std::vector<aas_plane_s> planes;
    std::vector<aas_edge_s> edges;
    std::vector<int32_t> edgeindex;
    std::vector<aas_face_s> faces;
    std::vector<int32_t> faceindex;
    std::vector<aas_area_s> areas;
    std::vector<aas_areasettings_s> areasettings;
    std::vector<aas_reachability_s> reachability;
    std::vector<aas_node_s> nodes;
    std::vector<aas_portal_s> portals;
    std::vector<int32_t> portalindex;
    std::vector<aas_cluster_s> clusters;
};

AasData BuildAas(const Desc &desc);

struct WriteOptions {
    int version = 4;           // 5 scrambles nothing here: only the library writes version 5
    bool reverseLumps = false;  // store the lumps in reverse file order
};
std::vector<uint8_t> WriteAas(const AasData &data, const WriteOptions &options = {});
inline std::vector<uint8_t> WriteAas(const Desc &desc) { return WriteAas(BuildAas(desc)); }

bspw::MapDesc BspDesc(const Desc &desc);
inline std::vector<uint8_t> WriteBsp(const Desc &desc) { return bspw::WriteBsp(BspDesc(desc)); }

// Raw access to a written file: lump n's directory entry.
struct LumpRef {
    int32_t offset, length;
};
LumpRef GetLump(const std::vector<uint8_t> &file, int lump);
void SetLump(std::vector<uint8_t> &file, int lump, int32_t offset, int32_t length);

// Three boxes in a row along x, each 256 wide and 128 high, joined through
// 128-wide openings; the test corridor of the area tests.
Desc Corridor();

// The corridor with items ("items.c" of the botfiles writer) in its entity
// text; the third room (x 512..768) is a jump pad area. Entities in order:
// worldspawn; "weapon_a" at (64 64 40); "item_unknown"; "item_health" without
// origin; "item_health" hanging (spawnflags 1) at (128 64 100) over nothing
// within 32 units; "item_health" hanging at (160 64 40) over the floor, with
// "notfree"; "item_armor" at (192 192 40) with "notteam" and "notsingle";
// "item_botroam" at (200 128 40) with weight 50; "item_quad" in solid at
// (384 20 64) with "notbot"; "weapon_a" at (640 128 40) in the jump pad room;
// "target_location" "Corridor" at (384 128 40); "info_camp" "corner" at
// (64 192 40) (range 100, weight 2, wait 3, random 1) and "info_camp" "solid"
// in solid at (384 20 64). Level items are numbered 1 to 6 in that order.
Desc ItemLevel();

}  // namespace aasw
