// Map files: the bytes as maps/fuzz.bsp, loaded through CM_LoadMap as the
// server loads a level, then a few queries over what was loaded (a map the
// loader accepts must be safe to trace). A clean Com_Error is a refusal.
#include "fuzz/fuzz_harness.h"
#include "collision/cm_local.h"
#include "common/common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::StartFilesystem();
    fuzz::WriteGameFile("maps/fuzz.bsp", data, size);
    CM_ClearMap();
    CM_DeleteCachedMap(ktrue);
    Hunk_Clear();
    fuzz::DataFile([&] {
        int checksum = 0;
        CM_LoadMap("maps/fuzz.bsp", kfalse, &checksum);
        CM_EntityString();
        vec3_t mins, maxs;
        CM_GetWorldBounds(mins, maxs);
        const vec3_t origin = {0, 0, 0}, far = {300, 200, 100};
        const vec3_t boxMins = {-15, -15, -24}, boxMaxs = {15, 15, 32};
        int leaf = CM_PointLeafnum(origin);
        CM_ClusterPVS(CM_LeafCluster(leaf));
        CM_AreasConnected(0, CM_LeafArea(leaf));
        int leaves[64], last = 0;
        CM_BoxLeafnums(mins, maxs, leaves, 64, &last);
        for (int m = 0; m < CM_NumInlineModels() && m < 8; m++) {
            clipHandle_t h = CM_InlineModel(m);
            trace_s tr;
            CM_BoxTrace(&tr, origin, far, boxMins, boxMaxs, h, -1, 0);
            CM_BoxTrace(&tr, far, origin, nullptr, nullptr, h, -1, 1);
            CM_PointContents(origin, h);
        }
    });
    CM_ClearMap();
    CM_DeleteCachedMap(ktrue);
    Hunk_Clear();
    return 0;
}
