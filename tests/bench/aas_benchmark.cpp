// Clustering, routing set-up and route queries on a generated area world of
// 3000 areas: six clusters of 500 areas (a 20 x 25 grid of walkable areas
// each) in a row, joined by forced portal areas, every grid neighbour linked
// both ways by a walk. The world is made in memory: clustering and routing
// read only area settings, areas and reachabilities.
#include "botlib/aas_route.h"
#include "botlib/aas_world.h"
#include "botlib/botlib.h"
#include "common/common.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

const int kClusters = 6, kRows = 20, kCols = 25, kPerCluster = kRows * kCols;

void Print(int, const char *, ...) {}
void *GetMemory(int size) { return Z_Malloc(size, TAG_BOTLIB, ktrue); }
void *HunkAlloc(int size) { return Z_Malloc(size, TAG_BOTLIB, ktrue); }
int AvailableMemory(void) { return 64 << 20; }

void StartLibrary() {
    static bool started;
    if (started) return;
    started = true;
    Com_InitZoneMemory();
    botlib_import_s import = {};
    import.Print = Print;
    import.GetMemory = GetMemory;
    import.FreeMemory = Z_Free;
    import.AvailableMemory = AvailableMemory;
    import.HunkAlloc = HunkAlloc;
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
    aasworld.numareas = aasworld.numareasettings = numareas;
    aasworld.areas = areas.data();
    aasworld.areasettings = settings.data();
    aasworld.reachabilitysize = (int)reaches.size();
    aasworld.reachability = reaches.data();
    aasworld.loaded = ktrue;
}

void SetUpRouting() {
    LibVarSet("forceclustering", "1");
    AAS_InitClustering();
    AAS_InitRouting();
    aasworld.initialized = ktrue;
}

void FreeEveryCache() {
    for (int i = 1; i < aasworld.numclusters; i++) AAS_RemoveRoutingCacheInCluster(i);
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
    state.counters["passes"] = aas_clusteringpasses;
    state.counters["clusters"] = aasworld.numclusters;
    state.counters["portals"] = aasworld.numportals;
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

}  // namespace

BENCHMARK_MAIN();
