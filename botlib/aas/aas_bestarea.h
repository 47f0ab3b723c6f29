// The area routing should aim at for a goal point and a box around it: the
// point moved out of walls and dropped towards the floor, an area a box
// touches, the pad area whose launch throws a player through a box, and the
// best area among an entity's links.
//
// Threading: one thread, on the loaded area world. Every temporary area link
// is released before these return.
#pragma once

#include "botlib/aas/aas_world.h"

// Area number (0 when none); the goal point goes to goalorigin (untouched
// when no area world is loaded).
int AAS_BestReachableArea(vec3_t origin, vec3_t mins, vec3_t maxs, vec3_t goalorigin);
int AAS_BestReachableLinkArea(aas_link_s *areas);
int AAS_BestReachableFromJumpPadArea(vec3_t origin, vec3_t mins, vec3_t maxs);
// A number outside the entity mirror gives 0.
int AAS_BestReachableEntityArea(int entnum);
