// Map descriptions the collision tests share.
#pragma once

namespace cmtest {

// A room of six walls (inside x, y in -256..256, z in 0..256, 16 thick), a
// box on the floor (surface flags 4), a monster-clip brush, a ramp whose slope is an
// extra side, and a door as inline model 1.
inline const char *kRoom = R"(
shader textures/wall 0 1
shader textures/monsterclip 0 32
shader textures/slick 4 1
room 0 -256 -256 0 256 256 256 16
brush 2 -32 -32 0 32 32 64
brush 1 100 100 0 200 200 64
brush 0 -200 -200 0 -100 -100 100
side 0.6 0 0.8 -40
brush 0 -64 150 0 -32 200 128 model 1
entity { "classname" "worldspawn" }
)";

// Two rooms side by side (areas 0 and 1, clusters 0 and 1) joined where a
// door would be, and a third cluster in the second room's far half; cluster
// 0 sees 1, 1 sees 2, 0 does not see 2.
inline const char *kTwoRooms = R"(
room 0 -256 -128 0 0 128 128 8
room 0 0 -128 0 256 128 128 8
region 0 0 -256 -128 0 0 128 128
region 1 1 0 -128 0 128 128 128
region 1 2 128 -128 0 256 128 128
vis 3
sees 0 1
sees 1 2
)";

}  // namespace cmtest
