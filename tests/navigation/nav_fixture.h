// Shared set-up of the navigation graph tests: the server core over a
// generated room (the graph's services are the server's own, filled by
// SV_Init), and a fake game module whose navigation exports (30, 31, 34-38)
// answer as a test scripts them and record every call.
#pragma once

#include "navigation/navigator.h"
#include "server/sv_game.h"
#include "tests/server/core_fixture.h"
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

// One call of a navigation export.
struct ExportCall {
    int exportNum;
    int ent;        // the entity asked about (or asking)
    float point[3]; // export 30's point
    int mask;       // export 30's content mask
    int okToHit;    // export 30's entity that may be hit
};

struct FakeGame {
    std::vector<ExportCall> calls;
    // Export 30's answer; clear by default.
    std::function<int(int ent, const float *point, int mask, int okToHit)> clearPath =
        [](int, const float *, int, int) { return 1; };
    // Export 31's answer; in sight by default.
    std::function<int(int ent, const float *point)> clearLOS = [](int, const float *) { return 1; };
    std::set<int> doors, unlockedDoors, breakables, removables;  // exports 35, 34, 36, 37

    int Count(int exportNum) const {
        int n = 0;
        for (const ExportCall &c : calls) n += c.exportNum == exportNum;
        return n;
    }
};

inline FakeGame &Game() {
    static FakeGame game;
    return game;
}

inline int Judge(int exportNum, const std::set<int> &set, int ent) {
    Game().calls.push_back({exportNum, ent, {0, 0, 0}, 0, 0});
    return set.count(ent) ? 1 : 0;
}

inline gameexport_s &FakeExports() {
    static gameexport_s exports;
    exports.NAV_ClearPathToPoint = [](int ent, vec3_t, vec3_t, vec3_t point, int mask, int okToHit) {
        Game().calls.push_back({30, ent, {point[0], point[1], point[2]}, mask, okToHit});
        return Game().clearPath(ent, point, mask, okToHit);
    };
    exports.NPC_ClearLOS2 = [](int ent, const vec3_t point) {
        Game().calls.push_back({31, ent, {point[0], point[1], point[2]}, 0, 0});
        return Game().clearLOS(ent, point);
    };
    exports.NAV_EntIsUnlockedDoor = [](int n) { return Judge(34, Game().unlockedDoors, n); };
    exports.NAV_EntIsDoor = [](int n) { return Judge(35, Game().doors, n); };
    exports.NAV_EntIsBreakable = [](int n) { return Judge(36, Game().breakables, n); };
    exports.NAV_EntIsRemovableUsable = [](int n) { return Judge(37, Game().removables, n); };
    exports.NAV_FindCombatPointWaypoints = []() { Game().calls.push_back({38, -1, {0, 0, 0}, 0, 0}); };
    return exports;
}

inline void SetCheat(const char *name, const char *value) { Cvar_Set2(name, value, 0, ktrue); }

class NavTest : public ::testing::Test {
protected:
    void SetUp() override {
        svtest::LoadLevel("navroom", kNavRoom);
        savedServices = NAV_Services();
        memset(&vm, 0, sizeof(vm));
        strcpy(vm.name, "zumpgame");
        savedVM = gvm;
        savedGe = ge;
        gvm = &vm;
        ge = &FakeExports();
        Game() = FakeGame();
        navigator.Init();
        navigator.pathsCalculated = 0;
        CNavigator::ClearCheckedNodes();
        SetCheat("d_altRoutes", "0");
        SetCheat("d_patched", "0");
        svs.time = 10000;
    }
    void TearDown() override {
        navigator.Free();
        navigator.pathsCalculated = 0;
        CNavigator::ClearCheckedNodes();
        SetCheat("d_altRoutes", "0");
        SetCheat("d_patched", "0");
        NAV_SetServices(savedServices);
        gvm = savedVM;
        ge = savedGe;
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
    sharedEntity_s *LinkDoor(int num) {
        sharedEntity_s *door = &svtest::Entities()[num];
        SV_SetBrushModel(door, "*1");
        SV_LinkEntity(door);
        return door;
    }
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

    vm_s vm;
    vm_s *savedVM;
    gameexport_s *savedGe;
    navServices_s savedServices;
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
