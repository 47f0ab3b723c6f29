// Bone override lists (the animation and angle setters build on them).
#include "models/m2_instance.h"

void M2_Init_Bone_List(std::vector<boneInfo_t> &blist, int numBones) {
    blist.clear();
    if (numBones > 0) blist.reserve((size_t)numBones);
}
