// Shared set-up of the navigation graph tests: a generated room loaded into
// the collision model, and the graph over the fake services of
// tests/support/fake_nav_services.h (traces over that room, an entity array,
// a clock, and a game whose navigation exports (30, 31, 34-38) answer as a
// test scripts them and record every call).
#pragma once

#include "navigation/navigator.h"
#include "tests/collision/cm_fixture.h"
#include "tests/support/fake_nav_services.h"
#include "tests/support/nav_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace navtest {

// An open room (inside x, y -512..512, z -128..256) with a pillar at x
// 200..216, y -64..64 from floor to ceiling, and a small door (inline model
// 1) around 150 150 0.
inline const char *kNavRoom = R"(
room 0 -512 -512 -128 512 512 256 16
brush 0 200 -64 -128 216 64 256
brush 0 142 142 -8 158 158 8 model 1
entity { "classname" "worldspawn" }
)";

using ExportCall = corvane_test::NavExportCall;
using FakeGame = corvane_test::FakeNavGame;

inline FakeGame &Game() { return corvane_test::FakeNav().game; }
// The server clock the graph reads, ms.
inline int &Clock() { return corvane_test::FakeNav().time; }
// The game's entity array.
inline sharedEntity_s *Entities() { return corvane_test::FakeNav().entities; }

inline void SetCheat(const char *name, const char *value) { Cvar_Set2(name, value, 0, ktrue); }

class NavTest : public ::testing::Test {
protected:
    void SetUp() override {
        cmtest::StartFilesystem();
        cmtest::LoadMapText("navroom", kNavRoom);
        corvane_test::FakeNav().Reset();
        NAV_SetServices(corvane_test::FakeNavServices());
        navigator.Init();
        navigator.pathsCalculated = 0;
        CNavigator::ClearCheckedNodes();
        SetCheat("d_altRoutes", "0");
        SetCheat("d_patched", "0");
        Clock() = 10000;
    }
    void TearDown() override {
        navigator.Free();
        navigator.pathsCalculated = 0;
        CNavigator::ClearCheckedNodes();
        SetCheat("d_altRoutes", "0");
        SetCheat("d_patched", "0");
        NAV_SetServices(navServices_s{});
        for (const std::string &name : written) std::remove(MapFile(name).c_str());
    }

    // The OS path of "maps/<name>.nav"; removed after the test.
    std::string MapFile(const std::string &name) { return cmtest::BaseDir() + "/base/maps/" + name + ".nav"; }
    void WriteNavFile(const std::string &name, const std::vector<uint8_t> &bytes) {
        written.push_back(name);
        bspw::WriteFile(MapFile(name), bytes);
    }
    void WillWrite(const std::string &name) { written.push_back(name); }

    // Entity num as the door, linked where the map put it.
    sharedEntity_s *LinkDoor(int num) { return &corvane_test::FakeNav().LinkBrushModel(num, 1); }
    int Add(float x, float y, float z, int radius = 20, int flags = 0) {
        vec3_t p = {x, y, z};
        return navigator.AddRawPoint(p, flags, radius);
    }
    // A node ID's edge cost to a neighbour, -1 when there is no such edge.
    int Cost(int from, int to) {
        for (int i = 0; i < navigator.GetNodeNumEdges(from); i++)
            if (navigator.GetNodeEdge(from, i) == to) return EdgeAt(from, i).cost;
        return -1;
    }
    CNode::edge_s EdgeAt(int from, int n) { return navigator.NodeAt(from)->edges[n]; }
    std::vector<int> Ranks(int node) { return navigator.NodeAt(node)->ranks; }
    int Flags(int node) { return navigator.NodeAt(node)->flags; }

    std::vector<std::string> written;
};

// A scripted sweep: what each trace saw, and one answer for all of them.
struct ScriptedTrace {
    struct Seen {
        float mins[3], maxs[3];
        int pass, mask;
    };
    std::vector<Seen> seen;
    trace_s answer{};
};
inline ScriptedTrace &Sweep() {
    static ScriptedTrace t;
    return t;
}
inline void ScriptTraces(const trace_s &answer) {
    Sweep() = ScriptedTrace();
    Sweep().answer = answer;
    navServices_s services = NAV_Services();
    services.Trace = [](trace_s *tr, const vec3_t, const vec3_t mins, const vec3_t maxs, const vec3_t,
                        int pass, int mask) {
        ScriptedTrace::Seen s{{mins[0], mins[1], mins[2]}, {maxs[0], maxs[1], maxs[2]}, pass, mask};
        Sweep().seen.push_back(s);
        *tr = Sweep().answer;
    };
    NAV_SetServices(services);
}
inline trace_s TraceHit(int entityNum, float fraction = 0.5f, bool startsolid = false) {
    trace_s tr{};
    tr.fraction = fraction;
    tr.entityNum = (short)entityNum;
    tr.startsolid = startsolid;
    return tr;
}

}  // namespace navtest
