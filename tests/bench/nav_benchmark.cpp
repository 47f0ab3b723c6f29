// The navigation graph on a 32 x 32 grid of waypoints 64 units apart, each
// joined to its four neighbours: ranking every node (no combat-point
// export), a route cost from corner to corner (62 hops) and one next hop.
// No world is loaded: every edge sweep gets through.
#include <benchmark/benchmark.h>

#include "navigation/navigator.h"

namespace {

constexpr int kSide = 32;

void BuildGrid() {
    navigator.Free();
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            vec3_t p = {64.0f * x, 64.0f * y, 0};
            navigator.AddRawPoint(p, 0, 20);
        }
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const int id = y * kSide + x;
            if (x + 1 < kSide) navigator.HardConnect(id, id + 1);
            if (y + 1 < kSide) navigator.HardConnect(id, id + kSide);
        }
}

void BM_CalculatePaths(benchmark::State &state) {
    BuildGrid();
    for (auto _ : state) navigator.CalculatePaths(ktrue);
    state.counters["nodes"] = navigator.NumNodes();
}
BENCHMARK(BM_CalculatePaths)->Unit(benchmark::kMillisecond);

void BM_GetPathCostCornerToCorner(benchmark::State &state) {
    BuildGrid();
    navigator.CalculatePaths(ktrue);
    const int goal = kSide * kSide - 1;
    int cost = 0;
    for (auto _ : state) {
        cost = navigator.GetPathCost(0, goal);
        benchmark::DoNotOptimize(cost);
    }
    if (cost != 64 * 2 * (kSide - 1)) state.SkipWithError("wrong corner-to-corner cost");
}
BENCHMARK(BM_GetPathCostCornerToCorner);

void BM_GetBestNode(benchmark::State &state) {
    BuildGrid();
    navigator.CalculatePaths(ktrue);
    const int goal = kSide * kSide - 1;
    int hop = 0;
    for (auto _ : state) {
        hop = navigator.GetBestNode(kSide + 1, goal, -1);
        benchmark::DoNotOptimize(hop);
    }
    if (hop != kSide + 2 && hop != 2 * kSide + 1) state.SkipWithError("next hop does not lead toward the goal");
}
BENCHMARK(BM_GetBestNode);

}  // namespace

BENCHMARK_MAIN();
