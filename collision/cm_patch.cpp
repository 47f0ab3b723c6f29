// Curved-patch collision. Until facets are built, patch surfaces load
// without collision data and traces pass through them.
#include "collision/cm_local.h"

patchCollide_s *CM_GeneratePatchCollide(int, int, const vec3_t *) { return nullptr; }
void CM_TraceThroughPatchCollide(traceWork_s *, trace_s &, const patchCollide_s *) {}
kboolean CM_PositionTestInPatchCollide(traceWork_s *, const patchCollide_s *) { return kfalse; }
void CM_ClearLevelPatches(void) {}
void CM_DrawDebugSurface(void (*)(int, int, float *)) {}
