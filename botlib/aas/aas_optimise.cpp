// Area data optimisation: before the area file is rewritten, only the ladder
// faces are kept of the area geometry, with the edges and vertices they use,
// renumbered densely in first-use order; area face lists and the face and
// edge numbers of reachabilities follow the new numbering.
#include "botlib/aas/aas_world.h"
#include "botlib/base/lib_local.h"

#include <cstdlib>
#include <cstring>

struct optimized_s {
    int numvertexes;
    vec3_t *vertexes;
    int numedges;
    aas_edge_s *edges;
    int edgeindexsize;
    int32_t *edgeindex;
    int numfaces;
    aas_face_s *faces;
    int faceindexsize;
    int32_t *faceindex;
    int numareas;
    aas_area_s *areas;
    int *vertexoptimizeindex;
    int *edgeoptimizeindex;
    int *faceoptimizeindex;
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
        aas_edge_s *newedge = &optimized->edges[optimized->numedges];
        for (int i = 0; i < 2; i++) {
            const int v = edge->v[i];
            // The vertex map holds the new number + 1, so vertex 0 is copied once too.
            if (optimized->vertexoptimizeindex[v]) {
                newedge->v[i] = optimized->vertexoptimizeindex[v] - 1;
            } else {
                VectorCopy(aasworld.vertexes[v], optimized->vertexes[optimized->numvertexes]);
                newedge->v[i] = optimized->numvertexes;
                optimized->vertexoptimizeindex[v] = ++optimized->numvertexes;
            }
        }
        optedgenum = optimized->numedges++;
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
        aas_face_s *newface = &optimized->faces[optimized->numfaces];
        *newface = *face;
        newface->numedges = 0;
        newface->firstedge = optimized->edgeindexsize;
        for (int i = 0; i < face->numedges; i++) {
            const int edgenum = aasworld.edgeindex[face->firstedge + i];
            optimized->edgeindex[optimized->edgeindexsize++] = AAS_OptimizeEdge(optimized, edgenum);
            newface->numedges++;
        }
        optfacenum = optimized->numfaces++;
        optimized->faceoptimizeindex[absnum] = optfacenum;
    }
    return facenum > 0 ? optfacenum : -optfacenum;
}

static void AAS_OptimizeArea(optimized_s *optimized, int areanum) {
    const aas_area_s *area = &aasworld.areas[areanum];
    aas_area_s *newarea = &optimized->areas[areanum];
    *newarea = *area;
    newarea->numfaces = 0;
    newarea->firstface = optimized->faceindexsize;
    for (int i = 0; i < area->numfaces; i++) {
        const int facenum = aasworld.faceindex[area->firstface + i];
        if (std::abs(facenum) >= aasworld.faces.count || !AAS_KeepFace(&aasworld.faces[std::abs(facenum)])) continue;
        optimized->faceindex[optimized->faceindexsize++] = AAS_OptimizeFace(optimized, facenum);
        newarea->numfaces++;
    }
}

template <typename T>
static T *Cleared(int count) {
    return (T *)GetClearedMemory((size_t)(count > 0 ? count : 0) * sizeof(T) + sizeof(T));
}

static int AAS_OptimizeAlloc(optimized_s *optimized) {
    optimized->numvertexes = 0;
    optimized->vertexes = Cleared<vec3_t>(aasworld.vertexes.count);
    optimized->numedges = 1;  // edge 0 stays zero
    optimized->edges = Cleared<aas_edge_s>(aasworld.edges.count);
    optimized->edgeindexsize = 0;
    optimized->edgeindex = Cleared<int32_t>(aasworld.edgeindex.count);
    optimized->numfaces = 1;  // face 0 stays zero
    optimized->faces = Cleared<aas_face_s>(aasworld.faces.count);
    optimized->faceindexsize = 0;
    optimized->faceindex = Cleared<int32_t>(aasworld.faceindex.count);
    optimized->numareas = aasworld.areas.count;
    optimized->areas = Cleared<aas_area_s>(aasworld.areas.count);
    optimized->vertexoptimizeindex = Cleared<int>(aasworld.vertexes.count);
    optimized->edgeoptimizeindex = Cleared<int>(aasworld.edges.count);
    optimized->faceoptimizeindex = Cleared<int>(aasworld.faces.count);
    return optimized->vertexes && optimized->edges && optimized->edgeindex && optimized->faces &&
           optimized->faceindex && optimized->areas && optimized->vertexoptimizeindex &&
           optimized->edgeoptimizeindex && optimized->faceoptimizeindex;
}

static void FreeIf(void *p) {
    if (p) FreeMemory(p);
}

static void AAS_OptimizeStore(optimized_s *optimized) {
    FreeIf(aasworld.vertexes.data);
    aasworld.vertexes.count = optimized->numvertexes;
    aasworld.vertexes.data = optimized->vertexes;
    FreeIf(aasworld.edges.data);
    aasworld.edges.count = optimized->numedges;
    aasworld.edges.data = optimized->edges;
    FreeIf(aasworld.edgeindex.data);
    aasworld.edgeindex.count = optimized->edgeindexsize;
    aasworld.edgeindex.data = optimized->edgeindex;
    FreeIf(aasworld.faces.data);
    aasworld.faces.count = optimized->numfaces;
    aasworld.faces.data = optimized->faces;
    FreeIf(aasworld.faceindex.data);
    aasworld.faceindex.count = optimized->faceindexsize;
    aasworld.faceindex.data = optimized->faceindex;
    FreeIf(aasworld.areas.data);
    aasworld.areas.count = optimized->numareas;
    aasworld.areas.data = optimized->areas;
    FreeIf(optimized->vertexoptimizeindex);
    FreeIf(optimized->edgeoptimizeindex);
    FreeIf(optimized->faceoptimizeindex);
}

static void AAS_OptimizeFree(optimized_s *optimized) {
    FreeIf(optimized->vertexes);
    FreeIf(optimized->edges);
    FreeIf(optimized->edgeindex);
    FreeIf(optimized->faces);
    FreeIf(optimized->faceindex);
    FreeIf(optimized->areas);
    FreeIf(optimized->vertexoptimizeindex);
    FreeIf(optimized->edgeoptimizeindex);
    FreeIf(optimized->faceoptimizeindex);
}

// A remapped signed number: the map's entry with the old sign, 0 when the old
// number lies outside the map.
static int Remap(const int *map, int count, int num) {
    const int absnum = std::abs(num);
    if (absnum >= count) return 0;
    return num > 0 ? map[absnum] : -map[absnum];
}

void AAS_Optimize(void) {
    optimized_s optimized;
    memset(&optimized, 0, sizeof(optimized));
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
        reach.facenum = Remap(optimized.faceoptimizeindex, aasworld.faces.count, reach.facenum);
        reach.edgenum = Remap(optimized.edgeoptimizeindex, aasworld.edges.count, reach.edgenum);
    }
    AAS_OptimizeStore(&optimized);
    botimport.Print(BOTPRINT_MESSAGE, "AAS data optimized.\n");
}
