// Navigation files: the bytes as maps/fuzz.nav, loaded as the game module
// asks for them (with the checksum the file carries, so the checksum test
// passes), then route queries over whatever was loaded, failed-edge
// rechecks, a recalculation of the ranks of a small graph and a save. A graph
// the loader kept, even from a refused file, must be safe to use.
#include "fuzz/fuzz_harness.h"
#include "navigation/navigator.h"

namespace {

// Queries from the first few nodes to a few goals, the walks included.
void Query(int count) {
    for (int s = 0; s < count && s < 8; s++) {
        for (int goal : {0, count - 1, s + 1}) {
            navigator.GetBestNode(s, goal, -1);
            navigator.GetBestNode(s, goal, navigator.GetNodeEdge(s, 0));
            navigator.GetPathCost(s, goal);
            navigator.Connected(s, goal);
            int cost = 0;
            navigator.GetBestNodeAltRoute(s, goal, &cost, navigator.GetNodeEdge(s, 1));
            navigator.RouteBlocked(s, navigator.GetNodeEdge(s, 0), goal, 1000);
            navigator.EdgeFailed(s, goal);
            vec3_t point = {1, 2, 3};
            navigator.GetProjectedNode(point, s);
        }
    }
    if (count > 0) navigator.ShowPath(0, count - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::StartFilesystem();
    fuzz::WriteGameFile("maps/fuzz.nav", data, size);
    fuzz::Bytes header(data, size);
    header.U32();
    const int checksum = (int)header.U32();
    navigator.Init();
    Cvar_Set2("d_altRoutes", checksum & 1 ? "1" : "0", 0, ktrue);
    fuzz::DataFile([&] {
        navigator.Load("fuzz", checksum);
        const int count = navigator.NumNodes();
        Query(count);
        navigator.pathsCalculated = ktrue;
        navigator.CheckAllFailedEdges();
        navigator.CheckBlockedEdges();
        navigator.ClearAllFailedEdges();
        if (count <= 64) {
            navigator.CalculatePaths(ktrue);
            Query(count);
        }
        navigator.Save("fuzzout", checksum);
    });
    navigator.Free();
    navigator.pathsCalculated = kfalse;
    return 0;
}
