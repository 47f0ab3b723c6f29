// Area data optimisation: before the area file is rewritten, only the ladder
// faces are kept of the area geometry, with the edges and vertices they use,
// renumbered densely in first-use order; area face lists and the face and
// edge numbers of reachabilities follow the new numbering.
#include "botlib/aas/aas_world.h"
#include "botlib/base/lib_local.h"

#include <cstdlib>
#include <cstring>

// The kept geometry, filled in first-use order, and the maps from old to new
// numbers (the vertex map holds the new number + 1).
struct optimized_s {
    LibArray<vec3_t> vertexes;
    LibArray<aas_edge_s> edges;
    LibArray<int32_t> edgeindex;
    LibArray<aas_face_s> faces;
    LibArray<int32_t> faceindex;
    LibArray<aas_area_s> areas;
    LibArray<int> vertexoptimizeindex;
    LibArray<int> edgeoptimizeindex;
    LibArray<int> faceoptimizeindex;
};

static int AAS_KeepEdge(aas_edge_s *) { return 1; }

static int AAS_KeepFace(aas_face_s *face) { return (face->faceflags & FACE_LADDER) ? 1 : 0; }

static int AAS_OptimizeEdge(optimized_s *optimized, int edgenum) {
    const int absnum = std::abs(edgenum);
    if (absnum >= aasworld.edges.count) return 0;
    aas_edge_s *edge = &aasworld.edges[absnum];
    if (!AAS_KeepEdge(edge)) return 0;
    int optedgenum = optimized->edgeoptimizeindex[absnum];
    if (!optedgenum) {
        aas_edge_s *newedge = &optimized->edges[optimized->edges.count];
        for (int i = 0; i < 2; i++) {
            const int v = edge->v[i];
            // The vertex map holds the new number + 1, so vertex 0 is copied once too.
            if (optimized->vertexoptimizeindex[v]) {
                newedge->v[i] = optimized->vertexoptimizeindex[v] - 1;
            } else {
                VectorCopy(aasworld.vertexes[v], optimized->vertexes[optimized->vertexes.count]);
                newedge->v[i] = optimized->vertexes.count;
                optimized->vertexoptimizeindex[v] = ++optimized->vertexes.count;
            }
        }
        optedgenum = optimized->edges.count++;
        optimized->edgeoptimizeindex[absnum] = optedgenum;
    }
    return edgenum > 0 ? optedgenum : -optedgenum;
}

static int AAS_OptimizeFace(optimized_s *optimized, int facenum) {
    const int absnum = std::abs(facenum);
    if (absnum >= aasworld.faces.count) return 0;
    aas_face_s *face = &aasworld.faces[absnum];
    if (!AAS_KeepFace(face)) return 0;
    int optfacenum = optimized->faceoptimizeindex[absnum];
    if (!optfacenum) {
        aas_face_s *newface = &optimized->faces[optimized->faces.count];
        *newface = *face;
        newface->numedges = 0;
        newface->firstedge = optimized->edgeindex.count;
        for (int i = 0; i < face->numedges; i++) {
            const int edgenum = aasworld.edgeindex[face->firstedge + i];
            optimized->edgeindex[optimized->edgeindex.count++] = AAS_OptimizeEdge(optimized, edgenum);
            newface->numedges++;
        }
        optfacenum = optimized->faces.count++;
        optimized->faceoptimizeindex[absnum] = optfacenum;
    }
    return facenum > 0 ? optfacenum : -optfacenum;
}

static void AAS_OptimizeArea(optimized_s *optimized, int areanum) {
    const aas_area_s *area = &aasworld.areas[areanum];
    aas_area_s *newarea = &optimized->areas[areanum];
    *newarea = *area;
    newarea->numfaces = 0;
    newarea->firstface = optimized->faceindex.count;
    for (int i = 0; i < area->numfaces; i++) {
        const int facenum = aasworld.faceindex[area->firstface + i];
        if (std::abs(facenum) >= aasworld.faces.count || !AAS_KeepFace(&aasworld.faces[std::abs(facenum)])) continue;
        optimized->faceindex[optimized->faceindex.count++] = AAS_OptimizeFace(optimized, facenum);
        newarea->numfaces++;
    }
}

// A cleared array with room for `count` records and one more, `used` in use.
template <typename T> static int Cleared(LibArray<T> &array, int count, int used) {
    return array.Allocate((size_t)(count > 0 ? count : 0) + 1, used);
}

static void AAS_OptimizeFree(optimized_s *optimized) {
    optimized->vertexes.Free();
    optimized->edges.Free();
    optimized->edgeindex.Free();
    optimized->faces.Free();
    optimized->faceindex.Free();
    optimized->areas.Free();
    optimized->vertexoptimizeindex.Free();
    optimized->edgeoptimizeindex.Free();
    optimized->faceoptimizeindex.Free();
}

static int AAS_OptimizeAlloc(optimized_s *optimized) {
    return Cleared(optimized->vertexes, aasworld.vertexes.count, 0) &&
           Cleared(optimized->edges, aasworld.edges.count, 1) &&  // edge 0 stays zero
           Cleared(optimized->edgeindex, aasworld.edgeindex.count, 0) &&
           Cleared(optimized->faces, aasworld.faces.count, 1) &&  // face 0 stays zero
           Cleared(optimized->faceindex, aasworld.faceindex.count, 0) &&
           Cleared(optimized->areas, aasworld.areas.count, aasworld.areas.count) &&
           Cleared(optimized->vertexoptimizeindex, aasworld.vertexes.count, aasworld.vertexes.count) &&
           Cleared(optimized->edgeoptimizeindex, aasworld.edges.count, aasworld.edges.count) &&
           Cleared(optimized->faceoptimizeindex, aasworld.faces.count, aasworld.faces.count);
}

// The kept geometry replaces the world's; the maps go.
static void AAS_OptimizeStore(optimized_s *optimized) {
    aasworld.vertexes.Replace(optimized->vertexes);
    aasworld.edges.Replace(optimized->edges);
    aasworld.edgeindex.Replace(optimized->edgeindex);
    aasworld.faces.Replace(optimized->faces);
    aasworld.faceindex.Replace(optimized->faceindex);
    aasworld.areas.Replace(optimized->areas);
    AAS_OptimizeFree(optimized);
}

// A remapped signed number: the map's entry with the old sign, 0 when the old
// number lies outside the map.
static int Remap(const LibArray<int> &map, int num) {
    const int absnum = std::abs(num);
    if (absnum >= map.count) return 0;
    return num > 0 ? map[absnum] : -map[absnum];
}

void AAS_Optimize(void) {
    optimized_s optimized = {};
    if (!AAS_OptimizeAlloc(&optimized)) {
        AAS_OptimizeFree(&optimized);
        AAS_Error("AAS_Optimize: no memory\n");
        return;
    }
    for (int i = 1; i < aasworld.areas.count; i++) AAS_OptimizeArea(&optimized, i);
    for (int i = 0; i < aasworld.reachability.count; i++) {
        aas_reachability_s &reach = aasworld.reachability[i];
        const int type = reach.traveltype & TRAVELTYPE_MASK;
        if (type == TRAVEL_ELEVATOR || type == TRAVEL_JUMPPAD || type == TRAVEL_FUNCBOB) continue;
        reach.facenum = Remap(optimized.faceoptimizeindex, reach.facenum);
        reach.edgenum = Remap(optimized.edgeoptimizeindex, reach.edgenum);
    }
    AAS_OptimizeStore(&optimized);
    BotImport().Print(BOTPRINT_MESSAGE, "AAS data optimized.\n");
}
