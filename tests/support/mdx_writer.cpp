/*
 * Builds model, skeleton and skin files in memory as byte strings, and can plant one chosen fault
 * in a binary file. The binary writers append to an Out buffer; the mesh and skeleton writers put
 * zeros where an offset is not known yet and patch it once the data's position is reached. Finish
 * then applies the faults that concern the file's end. The builders at the bottom make small
 * meshes and skeletons whose parent and child links agree, ready to be passed to the writers.
 */
#include "tests/support/mdx_writer.h"

#include <cstring>

namespace mdxw {

namespace {

struct Out {
    std::string b;
    int size() const { return (int)b.size(); }
    void I32(int32_t v) {
        for (int i = 0; i < 4; i++) b.push_back((char)((uint32_t)v >> (8 * i)));
    }
    void F32(float f) {
        uint32_t v;
        memcpy(&v, &f, 4);
        I32((int32_t)v);
    }
    void U16(uint16_t v) {
        b.push_back((char)(v & 0xFF));
        b.push_back((char)(v >> 8));
    }
    // Writes a fixed 64-byte field: at most 63 characters, then NULs. With nul false the name is
    // ignored and all 64 bytes are 'x', so a reader finds no terminator in the field.
    void Name(const std::string &s, bool nul = true) {
        std::string f = s.substr(0, 63);
        f.resize(64, nul ? '\0' : 'x');
        if (!nul) f.assign(64, 'x');
        b += f;
    }
    void Bytes(const char *s, int n) { b.append(s, (size_t)n); }
    // Overwrites four bytes already written; it does not grow the buffer, so the placeholder must
    // have been appended before.
    void PutI32(int at, int32_t v) {
        for (int i = 0; i < 4; i++) b[(size_t)at + i] = (char)((uint32_t)v >> (8 * i));
    }
};

// Runs after the end offset has been stored. EndPastFile makes that field point 16 bytes past the
// data; Truncated cuts 8 bytes off and leaves the field at the full length, so the two disagree.
std::string Finish(Out &o, int endOffsetField, Fault fault) {
    if (fault == Fault::EndPastFile) o.PutI32(endOffsetField, o.size() + 16);
    if (fault == Fault::Truncated) o.b.resize(o.b.size() - 8);
    return o.b;
}

}  // namespace

// Computes all offsets up front, as the record sizes are fixed. With 2 frames, 1 tag and 1 surface
// the tags start at 108 + 2 * 56 = 220, the surfaces at 220 + 2 * 112 = 444, and the end is 552.
std::string WriteMd3(const Md3 &md3, Fault fault) {
    Out o;
    const int numFrames = (int)md3.frames.size();
    // The first frame sets the tag count for the file, so every frame must hold the same number of
    // tags or the offsets below no longer match the data.
    const int numTags = numFrames ? (int)md3.frames[0].tags.size() : 0;
    const int numSurfaces = (int)md3.surfaces.size();
    const int ofsFrames = 108, frameSize = 56;
    const int ofsTags = ofsFrames + frameSize * numFrames;
    const int ofsSurfaces = ofsTags + 112 * numFrames * numTags;
    const int surfaceSize = 108;
    const int ofsEnd = ofsSurfaces + surfaceSize * numSurfaces;
    o.Bytes("ZLP3", 4);
    o.I32(md3.version);
    o.Name("md3");
    o.I32(0);
    o.I32(numFrames);
    o.I32(numTags);
    o.I32(numSurfaces);
    o.I32(0);
    o.I32(ofsFrames);
    o.I32(ofsTags);
    o.I32(fault == Fault::HierarchyPastEnd ? ofsEnd + 4 : ofsSurfaces);
    o.I32(ofsEnd);
    for (const Md3Frame &f : md3.frames) {  // bounds, then origin, radius, name
        for (float v : f.mins) o.F32(v);
        for (float v : f.maxs) o.F32(v);
        for (int i = 0; i < 4; i++) o.F32(0);
        o.Bytes("frame\0\0\0\0\0\0\0\0\0\0\0", 16);
    }
    for (const Md3Frame &f : md3.frames)
        for (const Md3Tag &t : f.tags) {
            o.Name(t.name);
            for (float v : t.origin) o.F32(v);
            for (float v : t.axis) o.F32(v);
        }
    for (const Md3Surface &s : md3.surfaces) {
        o.Bytes("IDP3", 4);
        o.Name(s.name);
        o.I32(0);
        o.I32(numFrames);
        o.I32(0);
        o.I32(s.numVerts);
        o.I32(s.numTriangles);
        for (int i = 0; i < 4; i++) o.I32(surfaceSize);  // arrays not written
        // The surface's end offset equals its header size, so the next surface follows directly.
        o.I32(surfaceSize);
    }
    // 104 is the position of the end offset, the last field of the 108-byte header.
    return Finish(o, 104, fault);
}

// Writes the header, the hierarchy with its offset table, then each LOD with its own surface
// table. Faults that need a second or third surface have no effect on a smaller mesh.
std::string WriteMrm(const Mesh &mesh, Fault fault) {
    const int n = (int)mesh.surfaces.size();
    Out o;
    o.Bytes("2RMM", 4);
    o.I32(mesh.version);
    o.Name(mesh.name);
    o.Name(mesh.animName, fault != Fault::NameWithoutNul);
    o.I32(0);  // animIndex
    o.I32(mesh.numBones);
    o.I32(mesh.numLODs);
    int ofsLODsField = o.size();
    o.I32(0);
    o.I32(n);
    int ofsHierField = o.size();
    o.I32(0);
    int ofsEndField = o.size();
    o.I32(0);

    // Hierarchy offset table, then the entries.
    int table = o.size();
    for (int i = 0; i < n; i++) o.I32(0);
    // The field gets the position of the first entry, behind the table, while the table's own
    // values count from the table's start: with two surfaces the first value is 8.
    o.PutI32(ofsHierField, o.size());
    for (int i = 0; i < n; i++) {
        const Surface &s = mesh.surfaces[(size_t)i];
        int at = o.size() - table;
        if (fault == Fault::HierarchyPastEnd && i == n - 1) at = 1 << 20;
        o.PutI32(table + 4 * i, at);
        o.Name(s.name);
        o.I32((int32_t)s.flags);
        o.Name(s.shader);
        o.I32(0);
        int parent = s.parent;
        // Surfaces 0 and 1 name each other as parent, which closes a loop.
        if (fault == Fault::ParentCycle && n >= 2 && i < 2) parent = 1 - i;
        o.I32(parent);
        std::vector<int> children = s.children;
        // Surface 1 also claims surface 2; in a mesh from SimpleMesh the root already lists it, so
        // it is reached twice.
        if (fault == Fault::ChildTwice && n >= 3 && i == 1) children.push_back(2);
        o.I32((int32_t)children.size());
        for (int c : children) o.I32(c);
    }

    o.PutI32(ofsLODsField, o.size());
    for (int lod = 0; lod < mesh.numLODs; lod++) {
        int lodStart = o.size();
        o.I32(0);  // ofsEnd of the LOD
        int surfTable = o.size();
        for (int i = 0; i < n; i++) o.I32(0);
        for (int i = 0; i < n; i++) {
            const Surface &s = mesh.surfaces[(size_t)i];
            int start = o.size();
            // Relative to this LOD's surface table, not to the file or to the start of the LOD.
            o.PutI32(surfTable + 4 * i, start - surfTable);
            int nv = s.numVerts, nt = s.numTriangles, nb = (int)s.boneRefs.size();
            // The 40 bytes per vertex cover two arrays: 32-byte vertex records, then 8 bytes of
            // texture coordinates for each. With 3 vertices, 1 triangle and 1 bone reference the
            // triangles start at 160, the references at 172, and the end is 176.
            int ofsVerts = 40, ofsTris = ofsVerts + nv * 40, ofsRefs = ofsTris + nt * 12, end = ofsRefs + nb * 4;
            o.I32(0);  // ident
            o.I32(i);
            // Negative distance from this surface back to the start of the file.
            o.I32(-start);
            o.I32(nv);
            o.I32(ofsVerts);
            o.I32(nt);
            o.I32(ofsTris);
            o.I32(nb);
            o.I32(ofsRefs);
            o.I32(end);
            for (int v = 0; v < nv; v++) {
                o.F32(0), o.F32(0), o.F32(1);  // normal
                const std::vector<std::array<float, 3>> *pos = &s.positions;
                // Searches down from the current LOD for the nearest one with positions of its
                // own; lodPositions[0] belongs to LOD 1. With one entry, LOD 2 uses that entry
                // too, and LOD 0 uses the base positions.
                for (int l = lod; l > 0; l--)
                    if (l <= (int)s.lodPositions.size()) {
                        pos = &s.lodPositions[(size_t)l - 1];
                        break;
                    }
                // Vertices beyond the given list are spread over a 7 by 7 grid in layers: vertex
                // 52 lands on (3, 0, 1).
                if (v < (int)pos->size())
                    o.F32((*pos)[(size_t)v][0]), o.F32((*pos)[(size_t)v][1]), o.F32((*pos)[(size_t)v][2]);
                else
                    o.F32((float)(v % 7)), o.F32((float)(v / 7 % 7)), o.F32((float)(v / 49));
                uint32_t packed = 0;  // one weight, slot 0
                char bytes[4] = {0, 0, 0, 0};
                if (v < (int)s.weights.size() && !s.weights[(size_t)v].empty()) {
                    const auto &w = s.weights[(size_t)v];
                    int n = (int)w.size() < 4 ? (int)w.size() : 4;
                    // The top two bits hold the weight count less one, so at most four weights fit
                    // and further ones are dropped.
                    packed = (uint32_t)(n - 1) << 30;
                    for (int k = 0; k < n; k++) {
                        packed |= (uint32_t)(w[(size_t)k].first & 31) << (5 * k);
                        // The last bone gets its slot number but no stored weight.
                        if (k == n - 1) break;
                        uint32_t w10 = (uint32_t)(w[(size_t)k].second * 1023.0f + 0.5f) & 0x3FF;
                        bytes[k] = (char)(w10 & 0xFF);
                        // A weight has ten bits: the low eight go to bytes[k], the high two to
                        // bits 20 + 2k of packed. Slots 0 and 1 at 0.5 each give 512 for the first
                        // weight, so bytes[0] is 0 and packed is 0x40200020.
                        packed |= (w10 & 0x300) << (12 + 2 * k);
                    }
                }
                if (fault == Fault::BoneRefOutOfRange && lod == 0 && i == 0 && v == 0) packed = (uint32_t)nb;
                o.I32((int32_t)packed);
                o.Bytes(bytes, 4);
            }
            // Texture coordinates follow all the vertex records as an array of their own; the
            // offsets above rely on this order.
            for (int v = 0; v < nv; v++) o.F32((float)v / (float)(nv ? nv : 1)), o.F32(0.5f);
            for (int t = 0; t < nt; t++)
                for (int c = 0; c < 3; c++) {
                    // Corners not given are made up from the triangle number and wrapped to stay
                    // in range: with 4 vertices, triangle 2 gets 2, 3, 0. Without vertices the
                    // corner is 0.
                    int corner = 3 * t + c < (int)s.corners.size() ? s.corners[(size_t)(3 * t + c)] : nv ? (t + c) % nv : 0;
                    if (fault == Fault::CornerOutOfRange && lod == 0 && i == 0 && t == 0 && c == 0) corner = nv;
                    o.I32(corner);
                }
            for (int r = 0; r < nb; r++) {
                int bone = s.boneRefs[(size_t)r];
                if (fault == Fault::BoneNumberPastSkeleton && lod == 0 && i == 0 && r == 0) bone = 200;
                o.I32(bone);
            }
        }
        // Patched once the surfaces are written, as a length counted from the start of the LOD,
        // which is also the distance to the next one.
        o.PutI32(lodStart, o.size() - lodStart);
    }
    o.PutI32(ofsEndField, o.size());
    return Finish(o, ofsEndField, fault);
}

// Writes the header, the bone offset table and bones, the frame entries and last the pool of
// packed bones that the entries index.
std::string WriteMra(const Skeleton &skel, Fault fault) {
    const int nb = (int)skel.bones.size();
    Out o;
    o.Bytes("2RMA", 4);
    o.I32(skel.version);
    o.Name(skel.name);
    o.F32(1.0f);
    o.I32(skel.numFrames);
    int ofsFramesField = o.size();
    o.I32(0);
    o.I32(nb);
    int ofsPoolField = o.size();
    o.I32(0);
    int ofsSkelField = o.size();
    o.I32(0);
    int ofsEndField = o.size();
    o.I32(0);

    int table = o.size();
    for (int b = 0; b < nb; b++) o.I32(0);
    o.PutI32(ofsSkelField, o.size());
    for (int b = 0; b < nb; b++) {
        const Bone &bone = skel.bones[(size_t)b];
        int at = o.size() - table;
        if (fault == Fault::HierarchyPastEnd && b == nb - 1) at = 1 << 20;
        o.PutI32(table + 4 * b, at);
        o.Name(bone.name, !(fault == Fault::NameWithoutNul && b == 0));
        o.I32((int32_t)bone.flags);
        int parent = bone.parent;
        if (fault == Fault::ParentCycle && nb >= 2 && b < 2) parent = 1 - b;
        o.I32(parent);
        for (float f : bone.basePose) o.F32(f);
        const auto &m = bone.basePose;
        // Writes the inverse of the base pose: the 3x3 part transposed, then the translation
        // turned by it and negated. This is a true inverse only for a rotation without scale. An
        // unrotated pose at (1, 2, 3) gives (-1, -2, -3).
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) o.F32(m[(size_t)(4 * c + r)]);
            o.F32(-(m[(size_t)r] * m[3] + m[(size_t)(4 + r)] * m[7] + m[(size_t)(8 + r)] * m[11]));
        }
        std::vector<int> children = bone.children;
        if (fault == Fault::ChildTwice && nb >= 3 && b == 1) children.push_back(2);
        o.I32((int32_t)children.size());
        for (int c : children) o.I32(c);
    }

    o.PutI32(ofsFramesField, o.size());
    // Entries run bone by bone within each frame, three bytes each with the lowest first, and
    // missing ones point at pool entry 0. The zero bytes after them align the pool to four: 9
    // bytes of entries are padded to 12.
    for (int e = 0; e < skel.numFrames * nb; e++) {
        int entry = e < (int)skel.frameEntries.size() ? skel.frameEntries[(size_t)e] : 0;
        // The pool's size is the first index that is not valid.
        if (fault == Fault::FrameEntryPastPool && e == 0) entry = (int)skel.pool.size();
        o.b.push_back((char)(entry & 0xFF));
        o.b.push_back((char)(entry >> 8 & 0xFF));
        o.b.push_back((char)(entry >> 16 & 0xFF));
    }
    while (o.size() % 4) o.b.push_back('\0');
    o.PutI32(ofsPoolField, o.size());
    for (const auto &bone : skel.pool)
        for (uint16_t w : bone) o.U16(w);
    o.PutI32(ofsEndField, o.size());
    return Finish(o, ofsEndField, fault);
}

// Writes one "first,second" line per pair in the given order; nothing is escaped, so a comma or
// line feed inside a value would change how the line splits.
std::string WriteSkin(const std::vector<std::pair<std::string, std::string>> &lines) {
    std::string text;
    for (const auto &l : lines) text += l.first + "," + l.second + "\n";
    return text;
}

Mesh SimpleMesh(const std::string &animName, const std::vector<std::string> &surfaceNames) {
    Mesh m;
    m.animName = animName;
    // Drops any surfaces a new Mesh starts with, so the result has exactly the names given. The
    // first becomes the root and the others its children.
    m.surfaces.clear();
    for (size_t i = 0; i < surfaceNames.size(); i++) {
        Surface s;
        s.name = surfaceNames[i];
        s.parent = i ? 0 : -1;
        m.surfaces.push_back(s);
    }
    for (size_t i = 1; i < surfaceNames.size(); i++) m.surfaces[0].children.push_back((int)i);
    return m;
}

// Each coordinate is stored in steps of 1/64, offset by 512: 0 becomes 32768 and 1 becomes 32832.
// Values must lie from -512 up to, but not including, 512 to fit 16 bits.
std::array<uint16_t, 7> TranslationBone(float x, float y, float z) {
    auto word = [](float v) { return (uint16_t)((v + 512.0f) * 64.0f); };
    return {49149, 32766, 32766, 32766, word(x), word(y), word(z)};
}

// Triangle i lies flat at height z = i and has its own three vertices, 3i to 3i + 2, so no two
// triangles share one.
Mesh StackedTriangles(const std::string &animName, int count) {
    Mesh m = SimpleMesh(animName);
    Surface &s = m.surfaces[0];
    s.numVerts = 3 * count;
    s.numTriangles = count;
    for (int i = 0; i < count; i++) {
        float z = (float)i;
        s.positions.push_back({-10, -10, z});
        s.positions.push_back({10, -10, z});
        s.positions.push_back({0, 10, z});
        for (int c = 0; c < 3; c++) s.corners.push_back(3 * i + c);
    }
    return m;
}

Mesh FlatQuad(const std::string &animName, float half) {
    Mesh m = SimpleMesh(animName);
    Surface &s = m.surfaces[0];
    s.numVerts = 4;
    s.numTriangles = 2;
    s.positions = {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}};
    // Both triangles share the diagonal from vertex 0 to 2 and turn the same way.
    s.corners = {0, 1, 2, 0, 2, 3};
    return m;
}

Skeleton TranslatedSkeleton(float x, float y, float z) {
    Skeleton s = SimpleSkeleton(1);
    // A single pool entry is enough, since WriteMra uses entry 0 wherever no frame entry is given.
    s.pool = {TranslationBone(x, y, z)};
    return s;
}

// Rearranges four bones so that the root has children 1 and 3, and 2 hangs below 1. Every bone in
// every frame has its own pool entry, f * 4 + b: bone 3 in frame 2 uses entry 11, moved to (2, 3,
// 0).
Skeleton TreeSkeleton(int numFrames) {
    Skeleton s = SimpleSkeleton(4);
    s.bones[0].children = {1, 3};
    s.bones[1].children = {2};
    s.bones[2].parent = 1;
    s.numFrames = numFrames;
    s.pool.clear();
    for (int f = 0; f < numFrames; f++)
        for (int b = 0; b < 4; b++) {
            s.pool.push_back(TranslationBone((float)f, (float)b, 0.0f));
            s.frameEntries.push_back(f * 4 + b);
        }
    return s;
}

Skeleton SimpleSkeleton(int numBones) {
    Skeleton s;
    s.bones.clear();
    for (int b = 0; b < numBones; b++) {
        Bone bone;
        bone.name = b ? "bone" + std::to_string(b) : "root";
        bone.parent = b ? 0 : -1;
        s.bones.push_back(bone);
    }
    // Lists every other bone under the root to match the parents set above; with no bones the loop
    // does not run and bones[0] is not touched.
    for (int b = 1; b < numBones; b++) s.bones[0].children.push_back(b);
    return s;
}

}  // namespace mdxw
