// Reachabilities read from the map's entities (the last stage of the
// reachability calculation): teleporters, jump pads with their air-control
// landings, elevators ("func_plat") and bobbing platforms ("func_bobbing").
//
// Threading: one thread, on the loaded area world and the BSP entity store;
// the passes need the calculation's heap and lists (aas_reach_local.h).
// Choices:
// - A jump pad whose target is not above its centre counts as a pad without
//   time ("trigger_push without time\n"): no launch velocity is made.
// - A destination entity is one that has a "targetname" key equal to the name;
//   an entity without the key is never one.
// - Face and edge numbers made from map values (speeds, heights, coordinates)
//   are clamped to the int range before conversion.
// - A teleporter whose destination lies in no area makes no records.
// - An elevator start counts as inside the platform box only strictly inside
//   it on all three axes.
// - Air control tries every ground face of a target area, also after one of
//   them gave records.
#pragma once

#include "botlib/aas/aas_world.h"

struct aas_lreachability_s;

// 1 with the launch point (above the trigger's centre), the trigger's
// absolute box and the launch velocity when the pad has a usable target.
int AAS_GetJumpPadInfo(int ent, vec3_t areastart, vec3_t absmins, vec3_t absmaxs, vec3_t velocity);
// A trigger_push's pad info and the areas its box touches (the caller unlinks
// them); null for any other entity, an unusable pad, or one touching no jump
// pad area ("trigger_push not in any jump pad area\n").
aas_link_s *AAS_JumpPadAreas(int ent, vec3_t areastart, vec3_t absmins, vec3_t absmaxs, vec3_t velocity);
// TRAVELTYPE_NOTTEAM1 or _NOTTEAM2 for a "bot_notteam" of 1 or 2, else 0.
int AAS_TravelFlagsForTeam(int ent);
// Temporary records (from the heap, in no area's list) of the areas that can
// reach the polygon (towardsface 1) or be reached from it (0), each drawn as
// a permanent debug line; the caller gives them back.
aas_lreachability_s *AAS_FindFaceReachabilities(vec3_t *facepoints, int numpoints, aas_plane_s *plane,
                                                int towardsface);
void AAS_Reachability_Teleport(void);
void AAS_Reachability_JumpPad(void);
void AAS_Reachability_Elevator(void);
void AAS_Reachability_FuncBobbing(void);
