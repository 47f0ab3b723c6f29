// Windings: convex polygons in 3D given by their corner points in order. The
// curved-patch builder chops a huge square on a facet's plane by the facet's
// border planes and looks at what is left.
//
// Memory: a winding is one zone block (TAG_BSP) owned by the caller that
// allocated it; ChopWindingInPlace replaces or frees the winding it is given.
// A winding released twice is an ERROR_FATAL, detected from a record of the
// windings alive, never by reading the released block.
// Threading: one thread.
#pragma once

#include "common/k_shared.h"

#define MAX_POINTS_ON_WINDING 64
#define MAX_MAP_BOUNDS 65535

struct winding_s {
    int numpoints;
    vec3_t p[];  // numpoints corners (room for the allocated count)
};
typedef winding_s winding_t;

winding_s *AllocWinding(int points);
void FreeWinding(winding_s *w);
winding_s *CopyWinding(const winding_s *w);
void WindingBounds(const winding_s *w, vec3_t mins, vec3_t maxs);
winding_s *BaseWindingForPlane(const vec3_t normal, float dist);
// Keeps the part of *inout in front of the plane (points within epsilon of it
// count as on it); sets *inout to null when nothing is left.
void ChopWindingInPlace(winding_s **inout, const vec3_t normal, float dist, float epsilon);
void pw(const winding_s *w);  // prints the points to standard output
