// The skeletal area of the test game module: "gtest m2 <op> <ent> ..." calls
// the skeletal imports on the entity's instance handle, each printing its
// result, and "gtest skin NAME" registers a skin.
#include "tests/gamemodule/module.h"

#include <cstring>

namespace zumpgame {
namespace {

struct GameBoltMatrix {
    float m[3][4];
};

// What every op reads: the entity (argument 3, out of range is 0), its
// instance handle and the text of argument 4.
struct SkeletalArgs {
    int n;
    void **handle;
    char text[256];
};

SkeletalArgs ReadArgs() {
    SkeletalArgs a;
    a.n = ArgInt(3);
    if (a.n < 0 || a.n >= MAX_GENTITIES) a.n = 0;
    a.handle = (void **)&g_entities[a.n].shared.morrow2;
    Argv(4, a.text, sizeof(a.text));
    return a;
}

const float *EntityOrigin(int n) { return g_entities[n].shared.r.currentOrigin; }

// "box <ent> <half>": links the entity (spawned at the player start when
// free, which clears its handle) with a body box of half-width half around
// its origin.
void Box() {
    int n = ReadArgs().n;
    if (n < MAX_CLIENTS || n >= ENTITYNUM_WORLD) n = ENTITYNUM_WORLD - 1;
    gentity_s *ent = &g_entities[n];
    if (!ent->inuse) {
        ent = Spawn(n);
        SetOrigin(ent, spawnOrigin);
    }
    const float half = ArgFloat(4);
    for (int i = 0; i < 3; i++) ent->shared.r.mins[i] = -half, ent->shared.r.maxs[i] = half;
    ent->shared.r.contents = CONTENTFLAG_BODY;
    LinkEntity(&ent->shared);
    const float *o = ent->shared.r.currentOrigin;
    Print("gtest m2 box %d %g %g %g\n", n, o[0], o[1], o[2]);
}

// "init <ent> <file>"
void Init() {
    SkeletalArgs a = ReadArgs();
    Print("gtest m2 init %d\n", M2Init(a.handle, a.text));
}

// "bolt <ent> <bone>"
void Bolt() {
    SkeletalArgs a = ReadArgs();
    Print("gtest m2 bolt %d\n", *a.handle ? M2AddBolt(*a.handle, 0, a.text) : -1);
}

// "boltmatrix <ent> <bolt> <x> <y> <z>": the matrix at that origin, unrotated.
void BoltMatrix() {
    SkeletalArgs a = ReadArgs();
    GameBoltMatrix m = {};
    vec3_t angles = {0, 0, 0}, origin = {ArgFloat(5), ArgFloat(6), ArgFloat(7)}, scale = {0, 0, 0};
    int ok = *a.handle ? M2BoltMatrix(*a.handle, 0, ArgInt(4), (mdxaBone_s *)&m, angles, origin, scale) : 0;
    Print("gtest m2 boltmatrix %d", ok);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++) Print(" %g", m.m[r][c] == 0.0f ? 0.0f : m.m[r][c]);
    Print("\n");
}

// "anim <ent> <bone> <start> <end> <flags> <speed> <setframe>" at the level time.
void Anim() {
    SkeletalArgs a = ReadArgs();
    int ok = *a.handle ? M2SetAnim(*a.handle, a.text, ArgInt(5), ArgInt(6), ArgInt(7), ArgFloat(8), levelTime,
                                   ArgFloat(9))
                       : 0;
    Print("gtest m2 anim %d %d\n", ok, levelTime);
}

// "getanim <ent> <bone>" at the level time.
void GetAnim() {
    SkeletalArgs a = ReadArgs();
    float frame = 0, speed = 0;
    int start = 0, end = 0, flags = 0;
    int ok = *a.handle ? M2GetAnim(*a.handle, a.text, levelTime, &frame, &start, &end, &flags, &speed) : 0;
    Print("gtest m2 getanim %d %g 0x%x %d\n", ok, frame, flags, levelTime);
}

// "surf <ent> <surface> <flags>"
void Surface() {
    SkeletalArgs a = ReadArgs();
    Print("gtest m2 surf %d\n", *a.handle ? M2SurfaceOnOff(*a.handle, a.text, ArgInt(5)) : 0);
}

// "skin <ent> <skin file>"
void Skin() {
    SkeletalArgs a = ReadArgs();
    Print("gtest m2 skin %d\n", *a.handle ? M2SetSkin(*a.handle, RegisterSkin(a.text)) : 0);
}

// "ik <ent> <bone|-> <0|1>": IK at the entity's origin, no limits.
void IkState() {
    SkeletalArgs a = ReadArgs();
    sharedSetBoneIKStateParams_s p = {};
    for (int i = 0; i < 3; i++) p.origin[i] = EntityOrigin(a.n)[i];
    p.radius = 2;
    int ok = *a.handle ? M2SetBoneIKState(*a.handle, levelTime, strcmp(a.text, "-") ? a.text : nullptr, ArgInt(5),
                                          &p)
                       : 0;
    Print("gtest m2 ik %d\n", ok);
}

// "ikmove <ent> <x> <y> <z> <speed>": from the entity's origin to the point.
void IkMove() {
    SkeletalArgs a = ReadArgs();
    sharedIKMoveParams_s p = {};
    for (int i = 0; i < 3; i++) {
        p.origin[i] = EntityOrigin(a.n)[i];
        p.desiredOrigin[i] = ArgFloat(4 + i);
    }
    p.movementSpeed = ArgFloat(7);
    Print("gtest m2 ikmove %d\n", *a.handle ? M2IKMove(*a.handle, levelTime, &p) : 0);
}

// "animrag <ent>": a ragdoll step at the entity's origin.
void AnimateRag() {
    SkeletalArgs a = ReadArgs();
    sharedRagDollUpdateParams_s p = {};
    for (int i = 0; i < 3; i++) p.position[i] = EntityOrigin(a.n)[i];
    p.me = a.n;
    if (*a.handle) M2AnimateRag(*a.handle, levelTime, &p);
    Print("gtest m2 animrag\n");
}

// "ragdoll <ent>": a ragdoll started at the entity's origin; prints what the
// engine left in callRagDollBegin (given 7).
void RagDoll() {
    SkeletalArgs a = ReadArgs();
    sharedRagDollParams_s p = {};
    for (int i = 0; i < 3; i++) p.position[i] = EntityOrigin(a.n)[i];
    p.endFrame = 1;
    p.callRagDollBegin = 7;
    if (*a.handle) M2SetRagDoll(*a.handle, &p);
    Print("gtest m2 ragdoll %d\n", p.callRagDollBegin);
}

// "remove <ent> <model>"
void Remove() {
    SkeletalArgs a = ReadArgs();
    int removed = M2Remove(a.handle, ArgInt(4));
    Print("gtest m2 remove %d %s\n", removed, *a.handle ? "kept" : "freed");
}

const ConsoleCommand kOps[] = {
    {"box", Box},       {"init", Init},         {"bolt", Bolt},     {"boltmatrix", BoltMatrix},
    {"anim", Anim},     {"getanim", GetAnim},   {"surf", Surface},  {"skin", Skin},
    {"ik", IkState},    {"ikmove", IkMove},     {"animrag", AnimateRag},
    {"ragdoll", RagDoll}, {"remove", Remove},
};

void SkeletalCommand() { DispatchCommand("gtest m2", kOps, 2); }

// "gtest skin NAME"
void SkinCommand() {
    char name[256];
    Argv(2, name, sizeof(name));
    Print("gtest skin %d\n", RegisterSkin(name));
}

const ConsoleCommand kCommands[] = {
    {"m2", SkeletalCommand},
    {"skin", SkinCommand},
};

}  // namespace

const CommandTable kSkeletalCommands = kCommands;

}  // namespace zumpgame
