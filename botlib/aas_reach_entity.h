// Reachabilities read from the map's entities (the last stage of the
// reachability calculation): teleporters, jump pads with their air-control
// landings, elevators ("func_plat") and bobbing platforms ("func_bobbing").
//
// Threading: one thread, on the loaded area world and the BSP entity store.
// Choices:
// - A jump pad whose target is not above its centre counts as a pad without
//   time ("trigger_push without time\n"): no launch velocity is made.
// - A destination entity is one that has a "targetname" key equal to the name;
//   an entity without the key is never one.
#pragma once

#include "botlib/aas_world.h"

// 1 with the launch point (above the trigger's centre), the trigger's
// absolute box and the launch velocity when the pad has a usable target.
int AAS_GetJumpPadInfo(int ent, vec3_t areastart, vec3_t absmins, vec3_t absmaxs, vec3_t velocity);
// TRAVELTYPE_NOTTEAM1 or _NOTTEAM2 for a "bot_notteam" of 1 or 2, else 0.
int AAS_TravelFlagsForTeam(int ent);
