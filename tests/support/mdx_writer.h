// Fixture writer for skeletal model files: MRM meshes ("2RMM"), MRA
// skeletons ("2RMA") and skin texts, from a short description, with the
// malformed variants the loaders must refuse. Little-endian, field by field.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mdxw {

// One defect written into an otherwise sound file.
enum class Fault {
    None,
    EndPastFile,        // ofsEnd larger than the bytes written
    Truncated,          // the last bytes are missing (ofsEnd unchanged)
    CornerOutOfRange,   // a triangle corner equal to numVerts
    BoneRefOutOfRange,  // a vertex weight uses a bone-reference slot past numBoneReferences
    BoneNumberPastSkeleton,  // a bone reference names bone 200
    ParentCycle,        // surface (or bone) 0's parent is 1 and 1's is 0
    ChildTwice,         // one child listed under two parents
    FrameEntryPastPool, // a frame entry indexes past the pool
    NameWithoutNul,     // the skeleton name field (mesh) or a bone name (skeleton) has no NUL
    HierarchyPastEnd,   // a hierarchy (or skeleton) offset points past ofsEnd
};

struct Surface {
    std::string name = "body";
    std::string shader = "";
    int parent = -1;
    std::vector<int> children;
    uint32_t flags = 0;
    int numVerts = 3;
    int numTriangles = 1;
    std::vector<int> boneRefs = {0};
    // Vertex positions (numVerts of them) and triangle corners (3 per
    // triangle); empty: generated ones.
    std::vector<std::array<float, 3>> positions;
    std::vector<int> corners;
    // Positions of LOD 1, 2, ... (same counts); a LOD not listed uses those above.
    std::vector<std::vector<std::array<float, 3>>> lodPositions;
    // Per vertex (bone-reference slot, weight) pairs, at most four, the last
    // weight implied; empty: one weight on slot 0.
    std::vector<std::vector<std::pair<int, float>>> weights;
};

struct Mesh {
    std::string name = "mesh";
    std::string animName = "models/skel";  // the skeleton file without ".mra"
    int version = 6;
    int numBones = 1;
    int numLODs = 1;
    std::vector<Surface> surfaces = {Surface()};
};

struct Bone {
    std::string name = "root";
    int parent = -1;
    std::vector<int> children;
    uint32_t flags = 0;
    // Base pose, rows of four; its inverse is written as the transpose of
    // the rotation with the translation negated through it.
    std::array<float, 12> basePose = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};

struct Skeleton {
    std::string name = "skel";
    int version = 6;
    int numFrames = 1;
    std::vector<Bone> bones = {Bone()};
    // Pool of compressed bones (seven words each); by default one identity.
    std::vector<std::array<uint16_t, 7>> pool = {{49149, 32766, 32766, 32766, 32768, 32768, 32768}};
    // Pool index per (frame, bone), frame-major; empty means all 0.
    std::vector<int> frameEntries;
};

// MD3 models ("ZLP3"): frames with bounds, tags per frame, surface headers
// with counts only (nothing reads their arrays).
struct Md3Tag {
    std::string name;
    std::array<float, 3> origin = {0, 0, 0};
    std::array<float, 9> axis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
struct Md3Frame {
    std::array<float, 3> mins = {-1, -1, -1}, maxs = {1, 1, 1};
    std::vector<Md3Tag> tags;  // the same names in every frame
};
struct Md3Surface {
    std::string name = "body";
    int numVerts = 3;
    int numTriangles = 1;
};
struct Md3 {
    int version = 15;
    std::vector<Md3Frame> frames = {Md3Frame()};
    std::vector<Md3Surface> surfaces = {Md3Surface()};
};
// Faults honoured: EndPastFile, Truncated, HierarchyPastEnd (the first
// surface's offset points past ofsEnd).
std::string WriteMd3(const Md3 &md3, Fault fault = Fault::None);

std::string WriteMrm(const Mesh &mesh, Fault fault = Fault::None);
std::string WriteMra(const Skeleton &skel, Fault fault = Fault::None);

// Skin text: one "surface,shader" line per pair.
std::string WriteSkin(const std::vector<std::pair<std::string, std::string>> &lines);

// A mesh of one surface per name, all on bone 0, each a child of the first.
Mesh SimpleMesh(const std::string &animName, const std::vector<std::string> &surfaceNames = {"body"});
// A skeleton of a root and n - 1 children of it.
Skeleton SimpleSkeleton(int numBones = 1);
// A four-bone tree (1 and 3 children of 0, 2 a child of 1) whose frame f
// translates bone b by (f, b, 0) with no rotation.
Skeleton TreeSkeleton(int numFrames);
// A compressed bone of identity rotation translated by (x, y, z).
std::array<uint16_t, 7> TranslationBone(float x, float y, float z);
// One surface of count parallel triangles (-10,-10,z), (10,-10,z), (0,10,z)
// for z = 0, 1, ... count - 1, facing +z, on bone 0.
Mesh StackedTriangles(const std::string &animName, int count);
// One surface: a flat square of half-width half in the z = 0 plane, two
// triangles facing +z, on bone 0.
Mesh FlatQuad(const std::string &animName, float half);
// A one-bone skeleton whose single frame translates the bone by (x, y, z).
Skeleton TranslatedSkeleton(float x, float y, float z);

}  // namespace mdxw
