// Stand-in for the collision model until map loading lands.
#include "collision/cm_public.h"

void CM_ClearMap(void) {}
