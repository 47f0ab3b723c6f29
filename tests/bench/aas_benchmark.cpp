// Clustering, routing set-up and route queries on a generated area world of
// 3000 areas: six clusters of 500 areas (a 20 x 25 grid of walkable areas
// each) in a row, joined by forced portal areas, every grid neighbour linked
// both ways by a walk. The world is made in memory: clustering and routing
// read only area settings, areas and reachabilities.
//
// The reachability calculation runs on a level from the area writer: a row
// of modules (a room, a corridor at one of four floor heights, then a drop,
// a pit between platforms, a ladder shaft or a pool) with items, a jump pad,
// a teleporter, a plat and a bobbing platform, its BSP loaded into the
// collision model for the point contents, traces and model bounds. It is
// timed whole (without and with the grapple pass), slice by slice, and per
// pair test over every ordered pair of areas. Routing over the calculated
// level is timed as well: set-up, a warm query and a first query building
// its cluster's area cache.
#include "botlib/aas/aas_reach_local.h"
#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_world.h"
#include "botlib/botlib.h"
#include "collision/cm_public.h"
#include "common/common.h"
#include "filesystem/files.h"
#include "tests/support/aas_writer.h"
#include "tests/support/route_world.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const int kClusters = 6, kRows = 20, kCols = 25, kPerCluster = kRows * kCols;

void Print(int, const char *, ...) {}
void *GetMemory(int size) { return Z_Malloc(size, TAG_BOTLIB, ktrue); }
void *HunkAlloc(int size) { return Z_Malloc(size, TAG_BOTLIB, ktrue); }
int AvailableMemory(void) { return 64 << 20; }
int PointContents(vec3_t point) { return CM_PointContents(point, 0); }
// The world's traces and inline model bounds, for the weapon tests and the
// entity passes.
int Trace(bsp_trace_s *bt, vec3_t start, vec3_t mins, vec3_t maxs, vec3_t end, int, int mask) {
    trace_s tr;
    CM_BoxTrace(&tr, start, end, mins, maxs, 0, mask, 0);
    bt->startsolid = tr.startsolid;
    bt->fraction = tr.fraction;
    VectorCopy(tr.endpos, bt->endpos);
    bt->surface.value = tr.surfaceFlags;
    bt->ent = tr.fraction < 1 ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
    return bt->ent;
}
void ModelBounds(int model, vec3_t, vec3_t mins, vec3_t maxs, vec3_t origin) {
    CM_ModelBounds(CM_InlineModel(model), mins, maxs);
    if (origin) VectorClear(origin);
}
int NoDebugLine(void) { return 0; }

std::string benchDir;

void RemoveBenchDir() {
    std::error_code ec;
    if (!benchDir.empty()) std::filesystem::remove_all(benchDir, ec);
}

// A filesystem over a fresh temporary directory (removed at exit): the
// library's file imports and the level's files go through it.
void StartFilesystem() {
    char tmpl[] = "/tmp/corvane-aasbench-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    benchDir = tmpl;
    atexit(RemoveBenchDir);
    mkdir((benchDir + "/base").c_str(), 0755);
    mkdir((benchDir + "/base/maps").c_str(), 0755);
    bspw::WriteFile(benchDir + "/base/mpdefault.cfg", {'/', '/', '\n'});
    Cvar_Init();
    Cmd_Init();
    Cvar_Get("fs_basepath", benchDir.c_str(), CVAR_INIT);
    Cvar_Get("fs_homepath", benchDir.c_str(), CVAR_INIT);
    FS_InitFilesystem();
}

void StartLibrary() {
    static bool started;
    if (started) return;
    started = true;
    Com_InitZoneMemory();
    StartFilesystem();
    botlib_import_s import = {};
    import.Print = Print;
    import.GetMemory = GetMemory;
    import.FreeMemory = Z_Free;
    import.AvailableMemory = AvailableMemory;
    import.HunkAlloc = HunkAlloc;
    import.PointContents = PointContents;
    import.Trace = Trace;
    import.BSPEntityData = CM_EntityString;
    import.BSPModelMinsMaxsOrigin = ModelBounds;
    import.DebugLineCreate = NoDebugLine;
    import.FS_FOpenFile = FS_FOpenFileByMode;
    import.FS_Read = FS_Read;
    import.FS_Write = FS_Write;
    import.FS_FCloseFile = FS_FCloseFile;
    import.FS_Seek = FS_Seek;
    GetBotLibAPI(BOTLIB_API_VERSION, &import);
}

// Area numbers: cluster k's grid cell (r, c) is 1 + k * (500 + 1) + r * 25 + c;
// the portal after cluster k is 1 + k * 501 + 500.
int GridArea(int k, int r, int c) { return 1 + k * (kPerCluster + 1) + r * kCols + c; }
int PortalArea(int k) { return 1 + k * (kPerCluster + 1) + kPerCluster; }

std::vector<aas_areasettings_s> settings;
std::vector<aas_area_s> areas;
std::vector<aas_reachability_s> reaches;

void BuildWorld() {
    const int numareas = 1 + kClusters * (kPerCluster + 1) - 1;  // no portal after the last cluster
    settings.assign(numareas, aas_areasettings_s{});
    areas.assign(numareas, aas_area_s{});
    std::vector<std::vector<int>> links(numareas);
    auto link = [&](int a, int b) {
        links[a].push_back(b);
        links[b].push_back(a);
    };
    for (int k = 0; k < kClusters; k++) {
        for (int r = 0; r < kRows; r++) {
            for (int c = 0; c < kCols; c++) {
                const int a = GridArea(k, r, c);
                aas_area_s &area = areas[a];
                area.areanum = a;
                area.center[0] = (float)(k * kCols * 64 + c * 64 + 32);
                area.center[1] = (float)(r * 64 + 32);
                settings[a].presencetype = PRESENCE_NORMAL | PRESENCE_CROUCH;
                settings[a].areaflags = AREA_GROUNDED;
                if (c + 1 < kCols) link(a, GridArea(k, r, c + 1));
                if (r + 1 < kRows) link(a, GridArea(k, r + 1, c));
            }
        }
        if (k + 1 < kClusters) {
            const int p = PortalArea(k);
            areas[p].areanum = p;
            settings[p].presencetype = PRESENCE_NORMAL | PRESENCE_CROUCH;
            settings[p].areaflags = AREA_GROUNDED;
            settings[p].contents = AREACONTENTS_CLUSTERPORTAL;
            link(GridArea(k, kRows / 2, kCols - 1), p);
            link(p, GridArea(k + 1, kRows / 2, 0));
        }
    }
    reaches.assign(1, aas_reachability_s{});
    for (int a = 1; a < numareas; a++) {
        settings[a].firstreachablearea = (int)reaches.size();
        settings[a].numreachableareas = (int)links[a].size();
        for (int b : links[a]) {
            aas_reachability_s reach = {};
            reach.areanum = b;
            reach.traveltype = TRAVEL_WALK;
            reach.traveltime = 1;
            for (int i = 0; i < 3; i++) {
                reach.start[i] = (areas[a].center[i] + areas[b].center[i]) / 2;
                reach.end[i] = reach.start[i];
            }
            reaches.push_back(reach);
        }
    }
    aasworld.areas.count = aasworld.areasettings.count = numareas;
    aasworld.areas.data = areas.data();
    aasworld.areasettings.data = settings.data();
    aasworld.reachability.count = (int)reaches.size();
    aasworld.reachability.data = reaches.data();
    aasworld.loaded = ktrue;
}

void SetUpRouting() {
    LibVarSet("forceclustering", "1");
    AAS_InitClustering();
    AAS_InitRouting();
    aasworld.initialized = ktrue;
}

void FreeEveryCache() {
    for (int i = 1; i < aasworld.clusters.count; i++) AAS_RemoveRoutingCacheInCluster(i);
    AAS_RemoveRoutingCacheUsingArea(GridArea(0, 0, 0));
}

double CpuSeconds() { return (double)clock() / CLOCKS_PER_SEC; }

void BM_ClusteringAndRoutingSetUp(benchmark::State &state) {
    StartLibrary();
    for (auto _ : state) {
        BuildWorld();
        const double start = CpuSeconds();
        SetUpRouting();
        state.SetIterationTime(CpuSeconds() - start);
        AAS_FreeRoutingCaches();
    }
    state.counters["passes"] = aasworld.clusteringpasses;
    state.counters["clusters"] = aasworld.clusters.count;
    state.counters["portals"] = aasworld.portals.count;
}
BENCHMARK(BM_ClusteringAndRoutingSetUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TravelTimeWarmCache(benchmark::State &state) {
    StartLibrary();
    BuildWorld();
    SetUpRouting();
    const int from = GridArea(0, 0, 0), to = GridArea(0, kRows - 1, kCols - 1);
    AAS_AreaTravelTimeToGoalArea(from, nullptr, to, TRAVELFLAG_WALK | TRAVELFLAG_AIR);
    for (auto _ : state) {
        benchmark::DoNotOptimize(AAS_AreaTravelTimeToGoalArea(from, nullptr, to, TRAVELFLAG_WALK | TRAVELFLAG_AIR));
    }
    AAS_FreeRoutingCaches();
}
BENCHMARK(BM_TravelTimeWarmCache)->Unit(benchmark::kNanosecond);

void BM_FirstQueryBuildsAreaCache(benchmark::State &state) {
    StartLibrary();
    BuildWorld();
    SetUpRouting();
    const int from = GridArea(0, 0, 0), to = GridArea(0, kRows - 1, kCols - 1);
    for (auto _ : state) {
        FreeEveryCache();
        const double start = CpuSeconds();
        benchmark::DoNotOptimize(AAS_AreaTravelTimeToGoalArea(from, nullptr, to, TRAVELFLAG_WALK | TRAVELFLAG_AIR));
        state.SetIterationTime(CpuSeconds() - start);
    }
    AAS_FreeRoutingCaches();
}
BENCHMARK(BM_FirstQueryBuildsAreaCache)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_ColdQueryAcrossThreePortals(benchmark::State &state) {
    StartLibrary();
    BuildWorld();
    SetUpRouting();
    const int from = GridArea(0, 0, 0), to = GridArea(3, kRows - 1, kCols - 1);
    int t = 0;
    for (auto _ : state) {
        FreeEveryCache();
        const double start = CpuSeconds();
        t = AAS_AreaTravelTimeToGoalArea(from, nullptr, to, TRAVELFLAG_WALK | TRAVELFLAG_AIR);
        state.SetIterationTime(CpuSeconds() - start);
    }
    state.counters["traveltime"] = t;
    AAS_FreeRoutingCaches();
}
BENCHMARK(BM_ColdQueryAcrossThreePortals)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);


// ---- the reachability calculation ----------------------------------------------

const int kModules = 6;  // about 3100 areas

// Items for the weapon jump areas and one of each entity kind, placed so
// that they add no area boundaries: module 0's corridor is a teleporter to
// module 5's room, module 5's corridor a jump pad over its pit (the routes
// timed below keep off both), a plat stands at the foot of module 0's drop,
// a bobbing platform over module 2's room and corridor, a rocket launcher in
// module 4's corridor above its drop.
void AddItemsAndTriggers(aasw::Desc &desc) {
    std::string &e = desc.entities;
    e = "{\n\"classname\" \"worldspawn\"\n}\n";
    auto entity = [&e](const std::string &pairs) { e += "{\n" + pairs + "}\n"; };
    auto pair = [](const char *key, const std::string &value) {
        return "\"" + std::string(key) + "\" \"" + value + "\"\n";
    };
    auto at = [](float x, float y, float z) {
        return std::to_string((int)x) + " " + std::to_string((int)y) + " " + std::to_string((int)z);
    };
    entity(pair("classname", "weapon_rocket_launcher") + pair("origin", at(4 * 640 + 320, 128, 40)));
    entity(pair("classname", "item_health") + pair("origin", at(3 * 640 + 128, 128, 40)));
    entity(pair("classname", "item_armor_body") + pair("origin", at(5 * 640 + 128, 128, 40)));
    auto corridor = [&desc](int k) -> aasw::Box & {
        for (aasw::Box &b : desc.boxes) {
            if (b.mins[0] == (float)k * 640 + 256 && b.mins[1] == 64) return b;
        }
        return desc.boxes[0];
    };
    corridor(0).contents = AREACONTENTS_TELEPORTER;
    desc.models.push_back({{270, 80, 0}, {370, 176, 16}});     // *1
    entity(pair("classname", "trigger_teleport") + pair("model", "*1") + pair("target", "out"));
    entity(pair("classname", "misc_teleporter_dest") + pair("targetname", "out") +
           pair("origin", at(5 * 640 + 60, 200, 100)));
    corridor(5).contents = AREACONTENTS_JUMPPAD;
    desc.models.push_back({{5 * 640 + 270, 80, 10}, {5 * 640 + 370, 176, 26}});  // *2
    entity(pair("classname", "trigger_push") + pair("model", "*2") + pair("target", "apex"));
    entity(pair("classname", "target_position") + pair("targetname", "apex") +
           pair("origin", at(5 * 640 + 560, 128, 218)));
    desc.models.push_back({{385, 98, -99}, {445, 158, -1}});  // *3
    entity(pair("classname", "func_plat") + pair("model", "*3"));
    desc.models.push_back({{2 * 640 + 201, 97, 33}, {2 * 640 + 263, 159, 47}});  // *4
    entity(pair("classname", "func_bobbing") + pair("model", "*4"));
}

aasw::Desc ReachLevel() {
    aasw::Desc desc;
    const float corridorFloors[4] = {0, 10, 25, -10};
    for (int k = 0; k < kModules; k++) {
        const float x0 = (float)k * 640;
        aasw::Box room, corridor;
        room.mins = {x0, 0, 0};
        room.maxs = {x0 + 256, 256, 256};
        corridor.mins = {x0 + 256, 64, corridorFloors[k % 4]};
        corridor.maxs = {x0 + 384, 192, corridorFloors[k % 4] + 128};
        desc.boxes.push_back(room);
        desc.boxes.push_back(corridor);
        aasw::Box a, b;
        switch (k % 4) {
        case 0:  // a drop of 100
            a.mins = {x0 + 384, 0, -100};
            a.maxs = {x0 + 640, 256, 256};
            desc.boxes.push_back(a);
            break;
        case 1:  // a 100-unit pit, then a platform
            a.mins = {x0 + 384, 0, -300};
            a.maxs = {x0 + 484, 256, 256};
            b.mins = {x0 + 484, 0, 0};
            b.maxs = {x0 + 640, 256, 256};
            desc.boxes.push_back(a);
            desc.boxes.push_back(b);
            break;
        case 2:  // a ladder shaft down, then a floor
            a.mins = {x0 + 384, 0, -128};
            a.maxs = {x0 + 512, 128, 256};
            a.ladderSides = aasw::LADDER_POSX;
            b.mins = {x0 + 512, 0, 0};
            b.maxs = {x0 + 640, 256, 256};
            desc.boxes.push_back(a);
            desc.boxes.push_back(b);
            break;
        default:  // a pool with air above
            a.mins = {x0 + 384, 0, -128};
            a.maxs = {x0 + 640, 256, 0};
            a.liquid = CONTENTFLAG_WATER;
            b.mins = {x0 + 384, 0, 0};
            b.maxs = {x0 + 640, 256, 256};
            desc.boxes.push_back(a);
            desc.boxes.push_back(b);
            break;
        }
    }
    AddItemsAndTriggers(desc);
    return desc;
}

// The level's BSP in the collision model and its area file (without
// reachabilities) loaded into the area world.
bool LoadReachLevel() {
    static bool loaded;
    if (loaded) return aasworld.loaded;
    loaded = true;
    StartLibrary();
    if (benchDir.empty()) return false;
    const aasw::Desc desc = ReachLevel();
    aasw::AasData data = aasw::BuildAas(desc);
    data.reachability.clear();
    for (aas_areasettings_s &s : data.areasettings) s.firstreachablearea = s.numreachableareas = 0;
    for (aas_cluster_s &c : data.clusters) c.numreachabilityareas = 0;
    bspw::WriteFile(benchDir + "/base/maps/reachbench.bsp", aasw::WriteBsp(desc));
    bspw::WriteFile(benchDir + "/base/maps/reachbench.aas", aasw::WriteAas(data));
    int checksum = 0;
    CM_LoadMap("maps/reachbench.bsp", kfalse, &checksum);
    AAS_LoadBSPFile();
    memset(&aasworld, 0, sizeof(aasworld));  // the in-memory world of the routing benchmarks
    LibVarSet("sv_mapChecksum", "0");
    if (AAS_LoadAASFile("maps/reachbench.aas") != BOTLIBERR_NOERROR) return false;
    AAS_InitSettings();
    AAS_InitAASLinkHeap();
    AAS_InitAASLinkedEntities();
    return true;
}

// Fresh heap and lists for a calculation from the start.
void PrepareCalculation(int grapplereach = 0) {
    LibVarSet("forcereachability", "1");
    LibVarSet("grapplereach", grapplereach ? "1" : "0");
    AAS_InitReachability();
}

void WorldCounters(benchmark::State &state) {
    vec3_t mins = {99999, 99999, 99999}, maxs = {-99999, -99999, -99999};
    for (int i = 1; i < aasworld.areas.count; i++) {
        for (int a = 0; a < 3; a++) {
            if (aasworld.areas[i].mins[a] < mins[a]) mins[a] = aasworld.areas[i].mins[a];
            if (aasworld.areas[i].maxs[a] > maxs[a]) maxs[a] = aasworld.areas[i].maxs[a];
        }
    }
    state.counters["areas"] = aasworld.areas.count;
    state.counters["extent_x"] = maxs[0] - mins[0];
    state.counters["extent_y"] = maxs[1] - mins[1];
    state.counters["extent_z"] = maxs[2] - mins[2];
}

void BM_ReachabilityCalculation(benchmark::State &state) {
    if (!LoadReachLevel()) {
        state.SkipWithError("the level did not load");
        return;
    }
    double longest = 0;
    int slices = 0;
    for (auto _ : state) {
        PrepareCalculation((int)state.range(0));
        double total = 0;
        slices = 0;
        longest = 0;
        for (;;) {
            const double start = CpuSeconds();
            const int more = AAS_ContinueInitReachability(0);
            const double slice = CpuSeconds() - start;
            if (!more) break;
            total += slice;
            if (slice > longest) longest = slice;
            slices++;
        }
        state.SetIterationTime(total);
    }
    WorldCounters(state);
    state.counters["records"] = aasworld.reachability.count - 1;
    state.counters["slices"] = slices;
    state.counters["longest_slice_ms"] = longest * 1000;
    int kinds[TRAVEL_FUNCBOB + 1] = {};
    for (int i = 1; i < aasworld.reachability.count; i++) {
        const int type = aasworld.reachability[i].traveltype & TRAVELTYPE_MASK;
        if (type <= TRAVEL_FUNCBOB) kinds[type]++;
    }
    const char *names[] = {"walk",      "barrier", "jump",     "ladder", "ledge",      "swim",    "waterjump",
                           "teleport",  "jumppad", "elevator", "funcbob", "rocketjump", "grapple"};
    const int types[] = {TRAVEL_WALK,       TRAVEL_BARRIERJUMP, TRAVEL_JUMP,     TRAVEL_LADDER,  TRAVEL_WALKOFFLEDGE,
                         TRAVEL_SWIM,       TRAVEL_WATERJUMP,   TRAVEL_TELEPORT, TRAVEL_JUMPPAD, TRAVEL_ELEVATOR,
                         TRAVEL_FUNCBOB,    TRAVEL_ROCKETJUMP,  TRAVEL_GRAPPLEHOOK};
    for (int i = 0; i < 13; i++) state.counters[names[i]] = kinds[types[i]];
}
BENCHMARK(BM_ReachabilityCalculation)
    ->ArgName("grapplereach")
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One pair test alone over every ordered pair of areas (records made by it
// stay, so later pairs see the lists it grew); the ledge pass per area.
void BM_ReachabilityTest(benchmark::State &state) {
    if (!LoadReachLevel()) {
        state.SkipWithError("the level did not load");
        return;
    }
    typedef int (*pairtest_t)(int, int);
    const pairtest_t tests[] = {AAS_Reachability_Swim, AAS_Reachability_EqualFloorHeight,
                                AAS_Reachability_Step_Barrier_WaterJump_WalkOffLedge, AAS_Reachability_Ladder,
                                AAS_Reachability_Jump};
    const int kind = (int)state.range(0);
    const int n = aasworld.areas.count;
    double pairs = 0, seconds = 0;
    for (auto _ : state) {
        PrepareCalculation();
        const double start = CpuSeconds();
        pairs = 0;
        if (kind < 5) {
            for (int i = 1; i < n; i++) {
                for (int j = 1; j < n; j++) {
                    if (j != i) tests[kind](i, j);
                }
            }
            pairs = (double)(n - 1) * (n - 2);
        } else {
            for (int i = 1; i < n; i++) AAS_Reachability_WalkOffLedge(i);
            pairs = n - 1;
        }
        seconds = CpuSeconds() - start;
        state.SetIterationTime(seconds);
        state.counters["records"] = aasworld.numlreachabilities;
    }
    state.counters["calls"] = pairs;
    state.counters["ns_per_call"] = pairs > 0 ? seconds * 1e9 / pairs : 0;
    AAS_ShutdownReachability();
}
BENCHMARK(BM_ReachabilityTest)
    ->ArgName("swim_equalfloor_step_ladder_jump_ledge")
    ->DenseRange(0, 5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// ---- routing on the calculated level ------------------------------------------

const int kReachLevelFlags = TRAVELFLAG_WALK | TRAVELFLAG_AIR | TRAVELFLAG_WATER | TRAVELFLAG_JUMP |
                             TRAVELFLAG_LADDER | TRAVELFLAG_WALKOFFLEDGE | TRAVELFLAG_SWIM |
                             TRAVELFLAG_BARRIERJUMP | TRAVELFLAG_WATERJUMP;

// The floor area of module k's room.
int RoomArea(int k) { return routew::AreaAt({(float)k * 640 + 128, 128, 25}); }

// The level's reachabilities calculated once (slices back to back), then
// clustered as the library finds it and routing set up; false when the level
// did not load or routing could not be set up. (The level makes one cluster:
// no area qualifies as a portal, so crossing portals is timed on the grid
// world above.)
bool RouteReachLevel() {
    static int state;  // 0 not tried, 1 ready, -1 failed
    if (state) return state > 0;
    state = -1;
    if (!LoadReachLevel()) return false;
    PrepareCalculation();
    while (AAS_ContinueInitReachability(0)) {
    }
    LibVarSet("forcereachability", "0");
    SetUpRouting();
    state = AAS_RoutingReady() ? 1 : -1;
    return state > 0;
}

void BM_ReachLevelClusteringAndRoutingSetUp(benchmark::State &state) {
    if (!RouteReachLevel()) {
        state.SkipWithError("the level did not load");
        return;
    }
    for (auto _ : state) {
        const double start = CpuSeconds();
        SetUpRouting();
        state.SetIterationTime(CpuSeconds() - start);
    }
    WorldCounters(state);
    state.counters["passes"] = aasworld.clusteringpasses;
    state.counters["clusters"] = aasworld.clusters.count - 1;
    state.counters["portals"] = aasworld.portals.count - 1;
    state.counters["reachability_areas"] = aasworld.clusters[1].numreachabilityareas;
}
BENCHMARK(BM_ReachLevelClusteringAndRoutingSetUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// From the fifth room back to the second (rooms lower down the row are
// reached only by dropping, so the way back climbs ladders, steps and pools).
void BM_ReachLevelTravelTimeWarmCache(benchmark::State &state) {
    if (!RouteReachLevel()) {
        state.SkipWithError("the level did not load");
        return;
    }
    const int from = RoomArea(4), to = RoomArea(1);
    const int t = AAS_AreaTravelTimeToGoalArea(from, nullptr, to, kReachLevelFlags);
    for (auto _ : state) benchmark::DoNotOptimize(AAS_AreaTravelTimeToGoalArea(from, nullptr, to, kReachLevelFlags));
    state.counters["traveltime"] = t;
}
BENCHMARK(BM_ReachLevelTravelTimeWarmCache)->Unit(benchmark::kNanosecond);

// The same query with every cache freed: the goal's area cache over the
// level's one cluster built.
void BM_ReachLevelFirstQueryBuildsAreaCache(benchmark::State &state) {
    if (!RouteReachLevel()) {
        state.SkipWithError("the level did not load");
        return;
    }
    const int from = RoomArea(4), to = RoomArea(1);
    int t = 0;
    for (auto _ : state) {
        for (int i = 1; i < aasworld.clusters.count; i++) AAS_RemoveRoutingCacheInCluster(i);
        AAS_RemoveRoutingCacheUsingArea(from);
        const double start = CpuSeconds();
        t = AAS_AreaTravelTimeToGoalArea(from, nullptr, to, kReachLevelFlags);
        state.SetIterationTime(CpuSeconds() - start);
    }
    state.counters["traveltime"] = t;
    state.counters["cluster_areas"] = aasworld.clusters[1].numreachabilityareas;
}
BENCHMARK(BM_ReachLevelFirstQueryBuildsAreaCache)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
