// The skinning and surface walk shared by collision queries and gore marks:
// the trace LOD choice, skinning an instance's visible surfaces into the
// scratch heap, and the walk that either fills hit records or, without
// records, projects a gore mark on every surface it reaches.
#pragma once

#include "models/m2_instance.h"

class IHeapAllocator;
struct SSkinGoreData_s;

// Two unit axes across direction D: u = D x (0, 0, 1), or D x (0, 1, 0)
// when that is short; v = D x u.
void M2_SideAxes(const float *D, float *u, float *v);
// The larger of lod and the model's lodBias, capped at its last LOD.
int M2_DecideTraceLod(const CMorrow2Info &m, int lod);
// Skins every valid model's visible surfaces for lod into the heap. Gore
// mode uses lod as it is (a model without that LOD gets no vertices) and,
// while cg_m2MarksAllModels is 0, does only the first model.
void M2_TransformModel(CMorrow2Info_v &ghoul2, int time, const float *scale, IHeapAllocator *heap, int lod,
                       bool goreMode);
// The walk over the skinned surfaces. With records: the segment (or radius)
// test from start to end in model space. Without (gore mode): start is the
// hit point, end the direction, and each visible surface gets the mark of
// gore; with matchLod a model is walked only when lod is its trace LOD.
void M2_TraceModels(CMorrow2Info_v &ghoul2, const float *start, const float *end, CollisionRecord_s *records,
                    int entNum, int flags, int lod, float radius, const SSkinGoreData_s *gore, bool matchLod);

// Segment start->end against triangle A, B, C (n = (B - A) x (C - A), d =
// (end - start) . n, written to normal and denom): false when the segment
// runs along the plane, misses the plane within its length or the point
// lies outside the triangle, and when d > 0 (a back face) without backFaces
// or d < 0 without frontFaces; else true with the hit in point. The trace's
// ray test is this test with both kinds accepted.
bool M2_SegmentTriangleTest(const float *start, const float *end, const float *A, const float *B, const float *C,
                            bool backFaces, bool frontFaces, float *point, float *normal, float *denom);
