// Area files: the bytes as maps/fuzz.aas ("sv_mapChecksum" set to the
// header's checksum, so the lumps are reached), loaded by the bot library's
// area file loader; a file it accepts gets point areas and box traces over
// its bounds, the areas along lines and in boxes, the info of every area, a
// few best reachable areas for goal points and a few predicted movements; one
// of at most 16 areas gets its reachabilities computed afresh (the
// calculation is quadratic); then it is clustered (unless it holds clusters),
// routing is set up over its stored reachabilities and a few routes and route
// predictions are asked.
// The engine behind the import table answers "nothing there".
#include "botlib/aas/aas_bestarea.h"
#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_world.h"
#include "common/common.h"
#include "filesystem/files.h"
#include "fuzz/fuzz_harness.h"

#include <cstdarg>
#include <cstring>
#include <vector>

namespace {

std::vector<void *> hunkBlocks;

void Print(int, const char *, ...) {}
void *GetMemory(int size) { return Z_Malloc(size, TAG_BOTLIB, ktrue); }
void *HunkAlloc(int size) {
    void *block = Z_Malloc(size, TAG_BOTLIB, ktrue);
    hunkBlocks.push_back(block);
    return block;
}
int AvailableMemory(void) { return 8 << 20; }
int Trace(bsp_trace_s *trace, vec3_t, vec3_t, vec3_t, vec3_t end, int, int) {
    memset(trace, 0, sizeof(*trace));
    trace->fraction = 1;
    VectorCopy(end, trace->endpos);
    trace->ent = 1023;
    return trace->ent;
}
int PointContents(vec3_t) { return 0; }
char *EntityData(void) {
    static char empty[] = "";
    return empty;
}

void StartLibrary() {
    static bool started;
    if (started) return;
    started = true;
    botlib_import_s import = {};
    import.Print = Print;
    import.Trace = Trace;
    import.EntityTrace = Trace;
    import.PointContents = PointContents;
    import.BSPEntityData = EntityData;
    import.GetMemory = GetMemory;
    import.FreeMemory = Z_Free;
    import.AvailableMemory = AvailableMemory;
    import.HunkAlloc = HunkAlloc;
    import.FS_FOpenFile = FS_FOpenFileByMode;
    import.FS_Read = FS_Read;
    import.FS_Write = FS_Write;
    import.FS_FCloseFile = FS_FCloseFile;
    import.FS_Seek = FS_Seek;
    botlib_export_s *exports = GetBotLibAPI(BOTLIB_API_VERSION, &import);
    exports->BotLibVarSet((char *)"maxentities", (char *)"64");
    exports->BotLibSetup();
}

// The header's checksum, as the loader will read it.
int HeaderChecksum(const uint8_t *data, size_t size) {
    if (size < AAS_HEADER_SIZE) return 0;
    uint8_t header[AAS_HEADER_SIZE];
    memcpy(header, data, sizeof(header));
    if (header[4] == AASVERSION && !header[5] && !header[6] && !header[7]) AAS_DeScrambleHeader(header);
    int32_t checksum;
    memcpy(&checksum, header + 8, 4);
    return checksum;
}

void Probe() {
    AAS_InitAASLinkHeap();
    AAS_InitAASLinkedEntities();
    const int numareas = aasworld.areas.count < 256 ? aasworld.areas.count : 256;
    aas_areainfo_s info;
    for (int i = 0; i < aasworld.areas.count && i < 4096; i++) AAS_AreaInfo(i, &info);
    vec3_t mins = {-64, -64, -64}, maxs = {64, 64, 64};
    for (int i = 1; i < numareas; i++) {
        for (int a = 0; a < 3; a++) {
            if (aasworld.areas[i].mins[a] < mins[a]) mins[a] = aasworld.areas[i].mins[a];
            if (aasworld.areas[i].maxs[a] > maxs[a]) maxs[a] = aasworld.areas[i].maxs[a];
        }
    }
    int areas[32];
    vec3_t points[32];
    for (int i = 0; i < 8; i++) {
        vec3_t start, end;
        for (int a = 0; a < 3; a++) {
            start[a] = mins[a] + (maxs[a] - mins[a]) * (float)((i * 3 + a) % 8) / 7;
            end[a] = maxs[a] - (maxs[a] - mins[a]) * (float)((i * 5 + a) % 8) / 7;
        }
        AAS_PointAreaNum(start);
        AAS_TraceClientBBox(start, end, PRESENCE_NORMAL, 0);
        AAS_TraceClientBBox(end, start, PRESENCE_CROUCH, -1);
        AAS_TraceAreas(start, end, areas, points, 32);
        vec3_t boxmins, boxmaxs;
        for (int a = 0; a < 3; a++) {
            boxmins[a] = start[a] < end[a] ? start[a] : end[a];
            boxmaxs[a] = start[a] < end[a] ? end[a] : start[a];
        }
        AAS_BBoxAreas(boxmins, boxmaxs, areas, 32);
    }
    for (int i = 1; i < numareas; i++) AAS_PointAreaNum(aasworld.areas[i].center);
    // Goal points mapped to best reachable areas: area centres and the bounds' corners.
    vec3_t itemmins = {-15, -15, -15}, itemmaxs = {15, 15, 15}, goal;
    for (int i = 1; i < numareas && i < 8; i++) {
        AAS_BestReachableArea(aasworld.areas[i].center, itemmins, itemmaxs, goal);
    }
    AAS_BestReachableArea(mins, itemmins, itemmaxs, goal);
    AAS_BestReachableArea(maxs, itemmins, itemmaxs, goal);
    // A few short predicted runs and jumps from area centres.
    AAS_InitSettings();
    for (int i = 1; i < numareas && i < 5; i++) {
        aas_clientmove_s move;
        vec3_t velocity = {0, 0, 0}, cmdmove = {400, 100 * (float)i, i & 1 ? 300.0f : 0.0f};
        AAS_PredictClientMovement(&move, -1, aasworld.areas[i].center, PRESENCE_NORMAL, 1, velocity, cmdmove, 3, 6,
                                  0.1f, 0x1fff & ~MOVESTOP_HITBOUNDINGBOX, i, 0);
    }
    AAS_FreeAASLinkedEntities();
    AAS_FreeAASLinkHeap();
}

// The whole reachability calculation, slice by slice, replacing the file's.
void Calculate() {
    if (aasworld.areas.count > 16) return;
    AAS_InitAASLinkHeap();
    AAS_InitAASLinkedEntities();
    LibVarSet("forcereachability", "1");
    AAS_InitReachability();
    LibVarSet("forcereachability", "0");
    for (int slices = 0; slices < 64 && AAS_ContinueInitReachability(0); slices++) {
    }
    AAS_ShutdownReachability();
    AAS_FreeAASLinkedEntities();
    AAS_FreeAASLinkHeap();
}

void Route() {
    AAS_InitClustering();
    AAS_InitRouting();
    aasworld.initialized = ktrue;
    const int numareas = aasworld.areas.count < 64 ? aasworld.areas.count : 64;
    for (int i = 1; i < numareas; i++) {
        const int goal = numareas - i;
        AAS_AreaTravelTimeToGoalArea(i, aasworld.areas[i].center, goal, 0x11c0fbe);
        aas_predictroute_s route;
        AAS_PredictRoute(&route, i, aasworld.areas[i].center, goal, -1, 16, 0, ROUTESTOP_ENTERCONTENTS,
                         AREACONTENTS_LAVA, 0, 0);
        if (i % 7 == 0) AAS_EnableRoutingArea(i, 0);
    }
    for (int i = 1; i < numareas; i++) AAS_AreaTravelTimeToGoalArea(i, nullptr, 1, -1);
    AAS_FreeRoutingCaches();
    aasworld.initialized = kfalse;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::StartFilesystem();
    StartLibrary();
    fuzz::WriteGameFile("maps/fuzz.aas", data, size);
    char checksum[16];
    snprintf(checksum, sizeof(checksum), "%d", HeaderChecksum(data, size));
    LibVarSet("sv_mapChecksum", checksum);
    fuzz::DataFile([&] {
        if (AAS_LoadAASFile("maps/fuzz.aas") == BOTLIBERR_NOERROR) {
            Probe();
            Calculate();
            Route();
        }
    });
    AAS_DumpAASData();
    for (void *block : hunkBlocks) Z_Free(block);
    hunkBlocks.clear();
    return 0;
}
