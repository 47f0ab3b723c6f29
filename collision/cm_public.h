// The collision model of the level's BSP map. Queries are not re-entrant:
// each trace finishes before the next begins.
#pragma once

#include "common/k_shared.h"

void CM_ClearMap(void);
