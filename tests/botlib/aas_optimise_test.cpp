// Area data optimisation on the test corridor: without ladders nothing of
// the geometry is left; a ladder face shared by two areas is copied once with
// each area's own sign; mover reachabilities keep their fields; a second
// optimisation changes nothing.
#include "tests/botlib/aas_fixture.h"

#include "botlib/aas/aas_route.h"

#include <cstdlib>
#include <vector>

using bottest::AreaWorld;

namespace {

// The tests work directly on the global aasworld that load fills, so a level must be loaded before
// any of it is read or changed.
class Optimise : public AreaWorld {
protected:
    void load(const aasw::Desc &desc) { ASSERT_EQ(loadLevel("opt", desc), 0) << prints(); }
    // A face two areas share.
    int sharedFace() {
        // Index 0 is the null face, which lets 0 stand for "none found". A face against solid
        // space has area 0 on one side and is passed over.
        for (int i = 1; i < aasworld.faces.count; i++) {
            if (aasworld.faces[i].frontarea > 0 && aasworld.faces[i].backarea > 0) return i;
        }
        return 0;
    }
};

}  // namespace

TEST_F(Optimise, WithoutLaddersNoGeometryIsLeft) {
    load(aasw::Corridor());
    const int numareas = AAS_NumAreas();
    AAS_Optimize();
    EXPECT_NE(prints().find("AAS data optimized.\n"), std::string::npos);
    EXPECT_EQ(aasworld.vertexes.count, 0);
    // The edge and the face that remain are the null entries at index 0; the vertexes and the
    // index arrays keep no such entry and drop to zero.
    EXPECT_EQ(aasworld.edges.count, 1);
    EXPECT_EQ(aasworld.faces.count, 1);
    EXPECT_EQ(aasworld.edgeindex.count, 0);
    EXPECT_EQ(aasworld.faceindex.count, 0);
    EXPECT_EQ(AAS_NumAreas(), numareas);
    for (int i = 1; i < AAS_NumAreas(); i++) EXPECT_EQ(aasworld.areas[i].numfaces, 0) << i;
}

TEST_F(Optimise, SharedLadderFaceCopiedOnceAndMoverFieldsKept) {
    aasw::Desc desc = aasw::Corridor();
    // The mover records carry numbers far outside the face and edge arrays, negative ones
    // included, so a remapping that took them for indices would be noticed. The elevator also has
    // a team flag outside the travel type mask.
    desc.reachabilities = {{{128, 128, 50}, {384, 128, 50}, TRAVEL_LADDER, 0, 0, 5},
                           {{384, 128, 50}, {640, 128, 50}, TRAVEL_ELEVATOR | TRAVELTYPE_NOTTEAM1, 0x12345, -77, 5},
                           {{640, 128, 50}, {384, 128, 50}, TRAVEL_JUMPPAD, -5, 0x7FFFFFFF, 5},
                           {{384, 128, 50}, {128, 128, 50}, TRAVEL_FUNCBOB, 0x30003, 99, 5}};
    load(desc);
    const int face = sharedFace();
    ASSERT_NE(face, 0);
    // The corridor has no ladder of its own, so the flag is set on the loaded data, on a face that
    // two areas list.
    aasworld.faces[face].faceflags |= FACE_LADDER;
    // Copied by value, since the optimisation replaces what the arrays hold.
    const aas_face_s old = aasworld.faces[face];
    std::vector<float> oldpoints;
    for (int i = 0; i < old.numedges; i++) {
        // The sign of an edge index gives the direction: a negative one runs the edge backwards
        // and starts at v[1]. For example -7 takes the second vertex of edge 7.
        const int e = aasworld.edgeindex[old.firstedge + i];
        const float *v = aasworld.vertexes[aasworld.edges[std::abs(e)].v[e < 0]];
        oldpoints.insert(oldpoints.end(), v, v + 3);
    }
    // The ladder reachability names the face and its first edge.
    aasworld.reachability[aasworld.areasettings[old.frontarea].firstreachablearea].facenum = -face;
    // Taken after the ladder record got its face number and before the optimisation; record 0 is
    // the null record and is left out.
    std::vector<aas_reachability_s> movers(aasworld.reachability.data + 1,
                                           aasworld.reachability.data + aasworld.reachability.count);
    AAS_Optimize();
    ASSERT_EQ(aasworld.faces.count, 2);
    // A closed face has as many corners as edges, so a four-sided one leaves 5 edges, the null
    // edge included, and 4 vertexes.
    EXPECT_EQ(aasworld.edges.count, 1 + old.numedges);
    EXPECT_EQ(aasworld.vertexes.count, old.numedges);
    const aas_face_s &kept = aasworld.faces[1];
    EXPECT_EQ(kept.frontarea, old.frontarea);
    EXPECT_EQ(kept.backarea, old.backarea);
    EXPECT_EQ(kept.planenum, old.planenum);
    for (int i = 0; i < kept.numedges; i++) {
        const int e = aasworld.edgeindex[kept.firstedge + i];
        const float *v = aasworld.vertexes[aasworld.edges[std::abs(e)].v[e < 0]];
        // Exact comparison is right here because the points are copied and not computed again;
        // their order round the face must hold too.
        for (int a = 0; a < 3; a++) EXPECT_EQ(v[a], oldpoints[i * 3 + a]);
    }
    // Each area lists the one copy, with the sign it had.
    int listed = 0;
    for (int area : {old.frontarea, old.backarea}) {
        ASSERT_EQ(aasworld.areas[area].numfaces, 1) << area;
        // Face indices are signed like edge indices: positive in the front area's list, negative
        // in the back area's.
        const int f = aasworld.faceindex[aasworld.areas[area].firstface];
        EXPECT_EQ(std::abs(f), 1);
        EXPECT_EQ(f > 0, area == old.frontarea) << area;
        listed++;
    }
    EXPECT_EQ(listed, 2);
    for (const aas_reachability_s &before : movers) {
        bool found = false;
        for (int i = 1; i < aasworld.reachability.count; i++) {
            const aas_reachability_s &r = aasworld.reachability[i];
            // Records are matched by their whole travel type, flags included, and not by position.
            // The four types differ, so each one finds its own counterpart.
            if (r.traveltype != before.traveltype) continue;
            found = true;
            const int type = r.traveltype & TRAVELTYPE_MASK;
            if (type == TRAVEL_LADDER) {
                // The ladder's face was renumbered to 1 and the minus sign of -face was kept.
                EXPECT_EQ(r.facenum, -1);
            } else {
                EXPECT_EQ(r.facenum, before.facenum) << type;
                EXPECT_EQ(r.edgenum, before.edgenum) << type;
            }
        }
        EXPECT_TRUE(found);
    }
    // Again: the same arrays.
    std::vector<aas_face_s> faces(aasworld.faces.data, aasworld.faces.data + aasworld.faces.count);
    std::vector<int32_t> edgeindex(aasworld.edgeindex.data, aasworld.edgeindex.data + aasworld.edgeindex.count);
    std::vector<aas_edge_s> edges(aasworld.edges.data, aasworld.edges.data + aasworld.edges.count);
    const int numvertexes = aasworld.vertexes.count;
    // The only real face left is a ladder face, so the second run has nothing to drop and must
    // number everything as before.
    AAS_Optimize();
    ASSERT_EQ(aasworld.faces.count, (int)faces.size());
    EXPECT_EQ(memcmp(aasworld.faces.data, faces.data(), faces.size() * sizeof(aas_face_s)), 0);
    ASSERT_EQ(aasworld.edgeindex.count, (int)edgeindex.size());
    EXPECT_EQ(memcmp(aasworld.edgeindex.data, edgeindex.data(), edgeindex.size() * 4), 0);
    ASSERT_EQ(aasworld.edges.count, (int)edges.size());
    EXPECT_EQ(memcmp(aasworld.edges.data, edges.data(), edges.size() * sizeof(aas_edge_s)), 0);
    EXPECT_EQ(aasworld.vertexes.count, numvertexes);
}
