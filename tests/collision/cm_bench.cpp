// Trace and point-contents timings on a generated map of a few hundred
// brushes: a large room holding a grid of pillars and crates.
#include "tests/collision/cm_fixture.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Times box traces and point-contents queries on one generated map. Both benchmarks load it before
// their timed loop, and the static flag makes later calls return at once, so building and loading
// are not measured. Sweeps supplies 1024 start and end points, which the loops go round and round;
// a length of 0 serves as plain points.
void LoadPillarMap() {
    static bool loaded;
    if (loaded) return;
    loaded = true;
    bspw::MapDesc d;
    d.AddRoom(0, {-2048, -2048, 0}, {2048, 2048, 512}, 16);
    for (int i = 0; i < 16; i++)
        for (int j = 0; j < 16; j++) {
            // Pillars stand 256 apart from -1920 to 1920. A crate takes x + 64 to x + 112, clear
            // of its pillar and, at most 2032, still inside the room.
            float x = -1920 + 256.0f * i, y = -1920 + 256.0f * j;
            d.brushes.push_back({{x - 24, y - 24, 0}, {x + 24, y + 24, 384}, 0, 0, {}});
            if ((i + j) % 3 == 0)
                d.brushes.push_back({{x + 64, y + 64, 0}, {x + 112, y + 112, 48}, 0, 0, {}});
        }
    cmtest::LoadMap("pillars", bspw::WriteBsp(d));
}

struct Sweep {
    vec3_t start, end;
};

std::vector<Sweep> Sweeps(float length) {
    // The fixed seed gives every run the same sweeps, so timings can be compared.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-2000, 2000), z(20, 480), ang(0, 6.2831853f);
    std::vector<Sweep> out(1024);
    for (Sweep &s : out) {
        float a = ang(rng);
        s.start[0] = pos(rng);
        s.start[1] = pos(rng);
        s.start[2] = z(rng);
        s.end[0] = s.start[0] + length * cosf(a);
        s.end[1] = s.start[1] + length * sinf(a);
        s.end[2] = s.start[2];
    }
    return out;
}

void BM_BoxTrace64(benchmark::State &state) {
    LoadPillarMap();
    std::vector<Sweep> sweeps = Sweeps(64);
    vec3_t mins = {-15, -15, -24}, maxs = {15, 15, 32};
    size_t i = 0;
    trace_s tr;
    for (auto _ : state) {
        // The mask wraps the index and relies on Sweeps returning exactly 1024 entries.
        const Sweep &s = sweeps[i++ & 1023];
        CM_BoxTrace(&tr, s.start, s.end, mins, maxs, 0, CONTENTFLAG_SOLID, 0);
        benchmark::DoNotOptimize(tr.fraction);
    }
}
BENCHMARK(BM_BoxTrace64);

void BM_PointContents(benchmark::State &state) {
    LoadPillarMap();
    std::vector<Sweep> points = Sweeps(0);
    size_t i = 0;
    for (auto _ : state) {
        int c = CM_PointContents(points[i++ & 1023].start, 0);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_PointContents);

}  // namespace

int main(int argc, char **argv) {
    cmtest::StartFilesystem();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
