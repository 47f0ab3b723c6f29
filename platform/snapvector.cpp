// Rounds a vector to whole numbers the way the network snapshot code relies
// on: to nearest, halves to the even neighbour, whatever rounding mode the
// caller (or a game module) left selected.
#include "platform/sys_public.h"

#include <cfenv>
#include <cmath>

void Sys_SnapVector(float *v) {
    int oldMode = fegetround();
    fesetround(FE_TONEAREST);
    v[0] = nearbyintf(v[0]);
    v[1] = nearbyintf(v[1]);
    v[2] = nearbyintf(v[2]);
    fesetround(oldMode);
}
