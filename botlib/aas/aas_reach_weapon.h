// The weapon tests of the reachability calculation: grapple hook pulls up to
// solid faces (only when "grapplereach" was set at preparation) and rocket
// jumps into the areas marked AREA_WEAPONJUMP, which this part marks when
// the calculation is prepared.
//
// Threading: one thread; the tests need the calculation's heap and lists.
// Choices:
// - The grapple's sky test reads the hit surface's flags from the trace's
//   surface value (where the engine's trace service puts them) of a cleared
//   trace record.
#pragma once

#include "botlib/aas/aas_world.h"

void AAS_SetWeaponJumpAreaFlags(void);
int AAS_Reachability_Grapple(int area1num, int area2num);     // always 0
int AAS_Reachability_WeaponJump(int area1num, int area2num);  // 1 when it added a rocket jump
