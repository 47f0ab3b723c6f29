// The scripting callbacks of the test game module: each takes its arguments
// from the shared block (at the offsets the engine writes them), prints them
// and answers as a simple game would.
#include "tests/gamemodule/module.h"

#include <cstdio>
#include <cstring>

namespace zumpgame {
namespace {

int32_t BlockInt(int offset) {
    int32_t v;
    memcpy(&v, sharedBlock + offset, 4);
    return v;
}
float BlockFloat(int offset) {
    float v;
    memcpy(&v, sharedBlock + offset, 4);
    return v;
}
void SetBlockFloat(int offset, float v) { memcpy(sharedBlock + offset, &v, 4); }
const char *BlockText(int offset) { return sharedBlock + offset; }

}  // namespace

int G_PlaySound(void) {
    Print("G_PlaySound %d %d \"%s\" \"%s\"\n", BlockInt(0), BlockInt(4), BlockText(8), BlockText(2056));
    return 0;
}
// Finishes at once (answers 1) when the value is "now".
int G_Set(void) {
    Print("G_Set %d %d \"%s\" \"%s\"\n", BlockInt(0), BlockInt(4), BlockText(8), BlockText(2056));
    return !strcmp(BlockText(2056), "now");
}
// The lerp callbacks move what they are given by +1 on every axis.
void G_Lerp2Pos(void) {
    Print("G_Lerp2Pos %d %d %g %d\n", BlockInt(0), BlockInt(4), BlockFloat(32), BlockInt(36));
    for (int i = 0; i < 3; i++) SetBlockFloat(8 + 4 * i, BlockFloat(8 + 4 * i) + 1);
    if (!BlockInt(36))
        for (int i = 0; i < 3; i++) SetBlockFloat(20 + 4 * i, BlockFloat(20 + 4 * i) + 1);
}
void G_Lerp2Vector(const char *which) {
    Print("G_%s %d %d %g\n", which, BlockInt(0), BlockInt(4), BlockFloat(20));
    for (int i = 0; i < 3; i++) SetBlockFloat(8 + 4 * i, BlockFloat(8 + 4 * i) + 1);
}
void G_Lerp2Origin(void) { G_Lerp2Vector("Lerp2Origin"); }
void G_Lerp2Angles(void) { G_Lerp2Vector("Lerp2Angles"); }
int G_GetTag(void) {
    Print("G_GetTag %d \"%s\" %d\n", BlockInt(0), BlockText(4), BlockInt(2052));
    for (int i = 0; i < 3; i++) SetBlockFloat(2056 + 4 * i, BlockFloat(2056 + 4 * i) * 2);
    return 1;
}
int G_Lerp2Start(void) {
    Print("G_Lerp2Start %d %d %g\n", BlockInt(0), BlockInt(4), BlockFloat(8));
    return 1;
}
int G_Lerp2End(void) {
    Print("G_Lerp2End %d %d %g\n", BlockInt(0), BlockInt(4), BlockFloat(8));
    return 1;
}

namespace {
int G_EntityName(const char *which) {
    Print("G_%s %d \"%s\"\n", which, BlockInt(0), BlockText(4));
    return 1;
}
}  // namespace

int G_Use(void) { return G_EntityName("Use"); }
int G_Kill(void) { return G_EntityName("Kill"); }
int G_Remove(void) { return G_EntityName("Remove"); }
int G_Play(void) {
    Print("G_Play %d %d \"%s\" \"%s\"\n", BlockInt(0), BlockInt(4), BlockText(8), BlockText(2056));
    return 1;
}
// Variables named "known..." exist: float 2.5, vector doubled, string "value".
int G_GetFloat(void) {
    if (strncmp(BlockText(8), "known", 5)) return 0;
    SetBlockFloat(2056, 2.5f);
    return 1;
}
int G_GetVector(void) {
    if (strncmp(BlockText(8), "known", 5)) return 0;
    for (int i = 0; i < 3; i++) SetBlockFloat(2056 + 4 * i, BlockFloat(2056 + 4 * i) * 2);
    return 1;
}
int G_GetString(void) {
    if (strncmp(BlockText(8), "known", 5)) return 0;
    char name[256];
    Copy(name, BlockText(8), sizeof(name));
    snprintf(sharedBlock + 2056, GAME_SHARED_TEXT_MAX, "value of %s", name);
    return 1;
}
void G_SoundIndex(void) { Print("G_SoundIndex \"%s\"\n", BlockText(0)); }
int G_GetSetIDForString(void) { return (int)strlen(BlockText(0)); }

}  // namespace zumpgame
