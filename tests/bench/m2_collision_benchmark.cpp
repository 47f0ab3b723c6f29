// Skeletal collision on one mesh of 1000 vertices (a 40 x 25 grid, each
// vertex weighted to two of 40 bones) and 1500 triangles, over a 40-bone
// skeleton with 10 frames: a full query (skeleton build on a new frame,
// skinning, segment test) on an animated instance, and the cached query of
// an instance whose pose does not change (segment test only). The segment
// crosses the grid diagonally. The model system runs behind the server's
// own import table over a temporary game directory, removed at exit.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "models/m2_api.h"
#include "models/m2_heap.h"
#include "models/tr_local.h"
#include "server/server.h"
#include "tests/support/bsp_writer.h"
#include "tests/support/mdx_writer.h"
#include "tests/support/server_runtime.h"

namespace {

constexpr int kCols = 40, kRows = 25, kTriangles = 1500, kBones = 40, kFrames = 10;

// Removes the temporary directory tree when the static tempDir is destroyed at normal exit. An
// empty path means Start never set it, so nothing is deleted, and the error_code overload reports
// a failed removal without throwing from the destructor.
struct TempDir {
    std::string path;
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};
TempDir tempDir;

// Needs tempDir.path set first, since qpath is resolved under its base directory; missing parent
// directories such as models are created on the way.
void WriteGameFile(const std::string &qpath, const std::string &bytes) {
    std::filesystem::path p = tempDir.path + "/base/" + qpath;
    std::filesystem::create_directories(p.parent_path());
    bspw::WriteFile(p.string(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

mdxw::Mesh GridMesh() {
    mdxw::Mesh m = mdxw::SimpleMesh("models/benchskel");
    m.numBones = kBones;
    mdxw::Surface &s = m.surfaces[0];
    s.numVerts = kCols * kRows;
    s.numTriangles = kTriangles;
    s.boneRefs.clear();
    // Reference i names bone i, so a weight's index and the bone number agree.
    for (int b = 0; b < kBones; b++) s.boneRefs.push_back(b);
    for (int r = 0; r < kRows; r++)
        for (int c = 0; c < kCols; c++) {
            // The sheet lies in the plane y = 0, with x from -39 to 39 and z from 0 to 48.
            s.positions.push_back({2.0f * (float)c - 39.0f, 0.0f, 2.0f * (float)r});
            // The modulo keeps indices within 0 to 31: column 31 blends bones 31 and 0, column 39
            // bones 7 and 8. The two weights sum to 1.
            s.weights.push_back({{c % 32, 0.6f}, {(c + 1) % 32, 0.4f}});
        }
    // The full grid would give 39 * 24 * 2 = 1872 triangles, so the corner count stops both loops
    // at 1500, nine quads into row 19.
    for (int r = 0; r + 1 < kRows && (int)s.corners.size() < 3 * kTriangles; r++)
        for (int c = 0; c + 1 < kCols && (int)s.corners.size() < 3 * kTriangles; c++) {
            // Matches the order in which the vertices were pushed: row 1, column 2 is vertex 42,
            // giving triangles 42, 43, 83 and 42, 83, 82.
            int a = r * kCols + c;
            s.corners.insert(s.corners.end(), {a, a + 1, a + kCols + 1});
            if ((int)s.corners.size() < 3 * kTriangles) s.corners.insert(s.corners.end(), {a, a + kCols + 1, a + kCols});
        }
    return m;
}

mdxw::Skeleton Skeleton() {
    mdxw::Skeleton s = mdxw::SimpleSkeleton(kBones);
    s.numFrames = kFrames;
    // The pool must start empty, because frameEntries uses f * kBones + b as the position of each
    // pushed bone: frame 2, bone 3 is entry 83.
    s.pool.clear();
    for (int f = 0; f < kFrames; f++)
        for (int b = 0; b < kBones; b++) {
            s.pool.push_back(mdxw::TranslationBone(0.1f * (float)f, 0.05f * (float)b, 0.0f));
            s.frameEntries.push_back(f * kBones + b);
        }
    return s;
}

// Runs its body once per process, however often the library calls the benchmark functions. The
// game files and both path cvars must exist before FS_InitFilesystem, and the renderer calls
// through re come after StartServerCore.
void Start() {
    static bool started;
    if (started) return;
    started = true;
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/corvane-bench-XXXXXX";
    tempDir.path = mkdtemp(tmpl);
    mkdir((tempDir.path + "/base").c_str(), 0755);
    bspw::WriteFile(tempDir.path + "/base/mpdefault.cfg", {'/', '/', '\n'});
    WriteGameFile("models/bench.mrm", mdxw::WriteMrm(GridMesh()));
    WriteGameFile("models/benchskel.mra", mdxw::WriteMra(Skeleton()));
    Com_InitZoneMemory();
    Cvar_Init();
    Cmd_Init();
    Cvar_Get("fs_basepath", tempDir.path.c_str(), CVAR_INIT);
    Cvar_Get("fs_homepath", tempDir.path.c_str(), CVAR_INIT);
    FS_InitFilesystem();
    Cbuf_Init();
    corvane_test::StartServerCore();
    re->RegisterMedia_LevelLoadBegin("bench", eForceReload_NOTHING);
    Hunk_Clear();
    re->InitSkins();
    re->InitShaders(ktrue);
    re->SVModelInit();
}

// Returns null when the model does not load; otherwise the caller releases the instance with
// M2API_CleanMorrow2Models. The animation starts at the current model time, so Run sets the clock
// first.
CMorrow2Info_v *Instance(bool animated) {
    CMorrow2Info_v *h = nullptr;
    if (M2API_InitMorrow2Model(&h, "models/bench.mrm", 0, 0, 0, 0, 0) != 0) return nullptr;
    if (animated)
        M2API_SetBoneAnim(*h, 0, "root", 0, kFrames - 1, 0x10 /* loop */, 1.0f, M2API_GetTime(0), -1.0f, 0);
    return h;
}

// Marks every record unused with hitEntity -1, as a zeroed record would read as a hit on entity 0.
// Run counts hits up to the first -1.
void Clear(CollisionRecord_s *records) {
    for (int i = 0; i < MAX_M2_COLLISIONS; i++) {
        memset(&records[i], 0, sizeof(records[i]));
        records[i].hitEntity = -1;
    }
}

void Report(benchmark::State &state, int hits) {
    // A query that hits nothing would skip the triangle work and give a misleadingly low time, so
    // it is reported as an error.
    if (hits < 1) state.SkipWithError("the segment missed the mesh");
    state.counters["hits"] = hits;
    state.counters["vertices"] = kCols * kRows;
    state.counters["triangles"] = kTriangles;
}

void Run(benchmark::State &state, bool cached) {
    Start();
    M2API_SetTime(1000, 0);
    CMorrow2Info_v *h = Instance(!cached);
    if (!h) {
        state.SkipWithError("the mesh did not load");
        return;
    }
    CollisionRecord_s records[MAX_M2_COLLISIONS];
    vec3_t angles = {0, 0, 0}, origin = {0, 0, 0}, scale = {0, 0, 0};
    // Crosses the undeformed sheet at (0, 0, 25), between columns 19 and 20 and rows 12 and 13,
    // well inside the triangles kept by the cap.
    vec3_t from = {-60, -60, 25}, to = {60, 60, 25};
    int time = 1000, hits = 0;
    auto detect = cached ? M2API_CollisionDetectCache : M2API_CollisionDetect;
    for (auto _ : state) {
        // The cached run keeps time at 1000, so its pose stays the same; the animated run queries
        // at 1050, 1100 and so on.
        if (!cached) {
            time += 50;  // the next frame: the skeleton is built again
            M2API_SetTime(time, 0);
        }
        // Clearing on each pass keeps an earlier pass's hits out of the count, which is taken
        // after the loop from the last query alone.
        Clear(records);
        detect(records, h, angles, origin, time, 1, from, to, scale, M2_VertSpaceSingleton(), 0, 0, 0);
        benchmark::DoNotOptimize(records);
    }
    while (hits < MAX_M2_COLLISIONS && records[hits].hitEntity != -1) hits++;
    Report(state, hits);
    M2API_CleanMorrow2Models(&h);
}

void BM_CollisionDetect(benchmark::State &state) { Run(state, false); }
BENCHMARK(BM_CollisionDetect)->Unit(benchmark::kMicrosecond);

void BM_CollisionDetectCache(benchmark::State &state) { Run(state, true); }
BENCHMARK(BM_CollisionDetectCache)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
