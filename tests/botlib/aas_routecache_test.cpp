// The route cache file over the corridor of four rooms split into clusters
// by portals in two joints: caches written and read back at the next map
// load, files made for other area data ignored, and corrupt records refused
// whole.
#include "tests/botlib/aas_fixture.h"

#include "botlib/aas/aas_route.h"
#include "tests/support/route_world.h"

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using bottest::AreaWorld;

namespace {

const int kWalk = TRAVELFLAG_WALK | TRAVELFLAG_AIR;
const char *kPath = "maps/t.rcd";

// A cache as the test sees it.
struct CacheCopy {
    int type, areanum, cluster, travelflags;
    float time;
    std::vector<uint16_t> times;
    std::vector<uint8_t> reach;
    bool operator==(const CacheCopy &o) const {
        return type == o.type && areanum == o.areanum && cluster == o.cluster && travelflags == o.travelflags &&
               time == o.time && times == o.times && reach == o.reach;
    }
};

void PrintTo(const CacheCopy &c, std::ostream *os) {
    *os << "{type " << c.type << " goal " << c.areanum << " cluster " << c.cluster << " flags " << c.travelflags
        << " time " << c.time << " times";
    for (uint16_t t : c.times) *os << " " << t;
    *os << " reach";
    for (uint8_t r : c.reach) *os << " " << (int)r;
    *os << "}";
}

CacheCopy Copy(const aas_routingcache_s *c) {
    return {c->type,
            c->areanum,
            c->cluster,
            c->travelflags,
            c->time,
            std::vector<uint16_t>(c->traveltimes, c->traveltimes + c->numentries),
            std::vector<uint8_t>(c->reachabilities, c->reachabilities + c->numentries)};
}

// The caches in the writer's order: portal caches area by area, then area
// caches cluster by cluster and cluster area by cluster area, each goal list
// from its head.
std::vector<CacheCopy> FileOrder() {
    std::vector<CacheCopy> out;
    for (int i = 0; i < AAS_NumAreas(); i++) {
        for (aas_routingcache_s *c = aasroute.portalcache[i]; c; c = c->next) out.push_back(Copy(c));
    }
    for (int i = 0; i < aasworld.clusters.count; i++) {
        for (int j = 0; j < aasworld.clusters[i].numareas; j++) {
            for (aas_routingcache_s *c = aasroute.clusterareacache[i][j]; c; c = c->next) out.push_back(Copy(c));
        }
    }
    return out;
}

std::vector<CacheCopy> TimeOrder() {
    std::vector<CacheCopy> out;
    for (aas_routingcache_s *c = aasroute.oldestcache; c; c = c->time_next) out.push_back(Copy(c));
    return out;
}

int32_t Int(const std::vector<uint8_t> &b, size_t at) {
    return (int32_t)(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24));
}
void SetInt(std::vector<uint8_t> &b, size_t at, int32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)((uint32_t)v >> (8 * i));
}

class RouteCache : public AreaWorld {
protected:
    // The rooms with portals in the first and last joints, the clustered
    // world written back so the next load takes its clusters as they are.
    void SetUp() override {
        AreaWorld::SetUp();
        aasw::Desc desc = routew::Rooms();
        routew::LinkRooms(desc);
        ASSERT_EQ(loadLevel("t", desc), 0) << prints();
        ASSERT_EQ(exports->BotLibStartFrame(1.0f), 0);
        routew::Recluster({joint(0), joint(2)});
        setVar("forceclustering", "0");
        ASSERT_EQ(AAS_WriteAASFile(aasworld.filename), 1);
        written.push_back(kPath);
        Fake().prints.clear();
    }
    static bottest::FakeImport &Fake() { return bottest::Fake(); }
    int room(int i) { return routew::AreaAt(routew::RoomPoint(i)); }
    int joint(int i) { return routew::AreaAt(routew::JointPoint(i)); }
    // Routes between every pair of rooms under two sets of flags: area and
    // portal caches in several goal lists.
    void fillCaches() {
        routew::RouteBetweenRooms(kWalk);
        routew::RouteBetweenRooms(kWalk | TRAVELFLAG_JUMP);
    }
    void reload() {
        ASSERT_EQ(exports->BotLibLoadMap("t"), 0) << prints();
        ASSERT_EQ(exports->BotLibStartFrame(2.0f), 0);
        ASSERT_TRUE(AAS_Initialized()) << prints();
    }
    std::vector<uint8_t> readFile() {
        std::vector<uint8_t> bytes;
        FILE *f = fopen((cmtest::BaseDir() + "/base/" + kPath).c_str(), "rb");
        if (!f) return bytes;
        for (int c; (c = fgetc(f)) != EOF;) bytes.push_back((uint8_t)c);
        fclose(f);
        return bytes;
    }
    // Routing set up again over the given file bytes; what the reader said.
    int readBack(const std::vector<uint8_t> &bytes) {
        writeGameFile(kPath, bytes);
        Fake().prints.clear();
        AAS_InitRouting();
        return aasroute.oldestcache != nullptr;
    }
    int countCaches() { return (int)TimeOrder().size(); }
};

}  // namespace

TEST_F(RouteCache, RoundTripKeepsEveryCacheAndTheFileOrder) {
    fillCaches();
    const std::vector<CacheCopy> before = FileOrder();
    int portalcaches = 0;
    for (const CacheCopy &c : before) portalcaches += c.type == 0;
    ASSERT_GT(portalcaches, 0);
    ASSERT_GT((int)before.size(), portalcaches);
    ASSERT_EQ(AAS_WriteRouteCache(), 1);
    const std::vector<uint8_t> file = readFile();
    size_t expectedBytes = 0;
    for (const CacheCopy &c : before) expectedBytes += 64 + 3 * c.times.size();
    EXPECT_NE(prints().find("1:\nroute cache written to maps/t.rcd\n"), std::string::npos) << prints();
    EXPECT_NE(prints().find("1:written " + std::to_string(expectedBytes) + " bytes of routing cache\n"),
              std::string::npos)
        << prints();
    ASSERT_EQ(file.size(), 32 + expectedBytes);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "MERC");
    EXPECT_EQ(Int(file, 4), 2);
    EXPECT_EQ(Int(file, 8), AAS_NumAreas());
    EXPECT_EQ(Int(file, 12), aasworld.clusters.count);
    EXPECT_EQ(Int(file, 24), portalcaches);
    EXPECT_EQ(Int(file, 28), (int)before.size() - portalcaches);
    // No server addresses in the file: the pointer words are zero.
    for (size_t at = 32; at < file.size(); at += (size_t)Int(file, at + 8)) {
        for (size_t b = 40; b < 60; b++) ASSERT_EQ(file[at + b], 0) << at;
    }

    reload();
    // Read back in file order at the newest end of the time list; nothing
    // computed at set-up.
    EXPECT_EQ(TimeOrder(), before);
    EXPECT_EQ(aasroute.routingcachesize, (int)expectedBytes);
    // Found again by goal and flags, without a computation.
    for (const CacheCopy &c : before) {
        aas_routingcache_s *found = c.type == 1 ? AAS_GetAreaRoutingCache(c.cluster, c.areanum, c.travelflags)
                                                : AAS_GetPortalRoutingCache(c.cluster, c.areanum, c.travelflags);
        ASSERT_NE(found, nullptr);
        CacheCopy again = Copy(found);
        again.time = c.time;  // just used
        EXPECT_EQ(again, c);
    }
    EXPECT_EQ(aasroute.numareacacheupdates, 0);
    EXPECT_EQ(aasroute.numportalcacheupdates, 0);
}

TEST_F(RouteCache, NoCachesGiveAnEmptyFileThatReadsBack) {
    ASSERT_EQ(AAS_WriteRouteCache(), 1);
    const std::vector<uint8_t> file = readFile();
    ASSERT_EQ(file.size(), 32u);
    EXPECT_EQ(Int(file, 24), 0);
    EXPECT_EQ(Int(file, 28), 0);
    EXPECT_NE(prints().find("1:written 0 bytes of routing cache\n"), std::string::npos) << prints();
    AAS_FreeRoutingCaches();
    AAS_InitRouting();  // reads it
    EXPECT_EQ(AAS_ReadRouteCache(), 1);
    EXPECT_EQ(countCaches(), 0);
}

// Files for other area data are ignored silently; a wrong identifier or
// version is reported (the version text has no line end).
TEST_F(RouteCache, MismatchedFilesAreIgnored) {
    fillCaches();
    ASSERT_EQ(AAS_WriteRouteCache(), 1);
    const std::vector<uint8_t> good = readFile();
    ASSERT_EQ(readBack(good), 1);
    struct Case {
        const char *name;
        void (*change)(std::vector<uint8_t> &file);
        const char *print;
    };
    const Case cases[] = {
        {"area record byte", [](std::vector<uint8_t> &) { aasworld.areas[1].mins[0] += 1; }, ""},
        {"numareas", [](std::vector<uint8_t> &f) { SetInt(f, 8, Int(f, 8) + 1); }, ""},
        {"numclusters", [](std::vector<uint8_t> &f) { SetInt(f, 12, Int(f, 12) - 1); }, ""},
        {"identifier", [](std::vector<uint8_t> &f) { f[0] = 'X'; }, "4:maps/t.rcd is not a route cache dump\n"},
        {"version", [](std::vector<uint8_t> &f) { SetInt(f, 4, 3); },
         "4:route cache dump has wrong version 3, should be 2"},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> file = good;
        const aas_area_s saved = aasworld.areas[1];
        c.change(file);
        EXPECT_EQ(readBack(file), 0) << c.name;
        EXPECT_EQ(prints(), c.print) << c.name;
        aasworld.areas[1] = saved;
    }
    EXPECT_EQ(readBack(good), 1);
}

// A record that does not fit the world refuses the whole file: nothing read
// is kept and the reason is printed.
TEST_F(RouteCache, CorruptRecordsRefuseTheFile) {
    fillCaches();
    ASSERT_EQ(AAS_WriteRouteCache(), 1);
    const std::vector<uint8_t> good = readFile();
    const int numportalcaches = Int(good, 24);
    ASSERT_GT(numportalcaches, 0);
    // The first area cache record: behind the portal caches.
    size_t area = 32;
    for (int i = 0; i < numportalcaches; i++) area += (size_t)Int(good, area + 8);
    const int cluster = Int(good, area + 12);
    int otherCluster = 0;  // an area of another cluster
    for (int i = 1; i < AAS_NumAreas(); i++) {
        if (AAS_AreaCluster(i) > 0 && AAS_AreaCluster(i) != cluster) otherCluster = i;
    }
    ASSERT_NE(otherCluster, 0);
    // An entry that can be reached (not the goal's own, of time 1), for a
    // reachability index out of its area's list.
    const int n = (Int(good, area + 8) - 64) / 3;
    int reachable = -1;
    for (int i = 0; i < n && reachable < 0; i++) {
        if ((good[area + 60 + 2 * i] | (good[area + 61 + 2 * i] << 8)) > 1) reachable = i;
    }
    ASSERT_GE(reachable, 0);
    struct Case {
        const char *name;
        std::vector<uint8_t> file;
        const char *reason;
    };
    std::vector<Case> cases;
    auto change = [&](const char *name, const char *reason, auto edit) {
        std::vector<uint8_t> file = good;
        edit(file);
        cases.push_back({name, file, reason});
    };
    change("size below 64", "has a record of a bad size", [&](auto &f) { SetInt(f, area + 8, 60); });
    change("size not 64 + 3n", "has a record of a bad size", [&](auto &f) { SetInt(f, area + 8, Int(f, area + 8) + 1); });
    change("n not the cluster's count", "has a record of a bad size", [&](auto &f) {
        SetInt(f, area + 8, Int(f, area + 8) + 3);
        f.insert(f.begin() + (long)area + 60, {0, 0, 0});
    });
    change("cluster 0", "has a record for an unknown cluster or area", [&](auto &f) { SetInt(f, area + 12, 0); });
    change("cluster past the last", "has a record for an unknown cluster or area",
           [&](auto &f) { SetInt(f, area + 12, aasworld.clusters.count); });
    change("goal past the last", "has a record for an unknown cluster or area",
           [&](auto &f) { SetInt(f, area + 16, AAS_NumAreas()); });
    change("goal outside the cluster", "has a record whose goal is outside its cluster",
           [&](auto &f) { SetInt(f, area + 16, otherCluster); });
    change("area cache among portal caches", "has a record of the wrong type", [&](auto &f) { f[32] = 1; });
    change("portal cache among area caches", "has a record of the wrong type", [&](auto &f) { f[area] = 0; });
    change("reachability index", "has a record with a bad reachability",
           [&](auto &f) { f[area + 64 + 2 * n + reachable] = 200; });
    change("truncated", "is truncated", [&](auto &f) { f.pop_back(); });
    change("counts past the file", "has bad record counts", [&](auto &f) { SetInt(f, 28, Int(f, 28) + 1000); });
    change("negative count", "has bad record counts", [&](auto &f) { SetInt(f, 24, -1); });
    for (const Case &c : cases) {
        EXPECT_EQ(readBack(c.file), 0) << c.name;
        EXPECT_EQ(aasroute.routingcachesize, 0) << c.name;
        EXPECT_EQ(prints(), std::string("2:route cache maps/t.rcd ") + c.reason + "; caches start empty\n")
            << c.name;
    }
    EXPECT_EQ(readBack(good), 1);
}

// A short write is a failure, not a written report.
TEST_F(RouteCache, ShortWriteIsReportedAsAFailure) {
    fillCaches();
    BotImport().FS_Write = [](const void *, int len, fileHandle_t) { return len > 32 ? len - 1 : len; };
    EXPECT_EQ(AAS_WriteRouteCache(), 0);
    BotImport().FS_Write = FS_Write;
    EXPECT_NE(prints().find("3:couldn't write maps/t.rcd\n"), std::string::npos) << prints();
    EXPECT_EQ(prints().find("written"), std::string::npos) << prints();
}
