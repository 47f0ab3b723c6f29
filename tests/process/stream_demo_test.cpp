// Server-side demos end to end: a demo of a playing client, read back through
// the headless client's own message parser, holds exactly the snapshots the
// client was sent live, from its gamestate to the end marker, however the
// recording ends; automatic demos are filed by date, level and client, and
// old levels' folders are pruned.
#include "tests/process/stream_env.h"  // first: its message header pins the entity-number width
#include "tests/gamemodule/gamemodule_protocol.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace stream_env;

namespace {

// The room with the test module's mover (it moves every game frame) and two
// still entities, so snapshots carry entities that change and that stay.
const char kDemoRoom[] = R"(
room 0 -256 -256 0 256 256 256 16
brush 0 84 -16 0 116 16 32 model 1
entity { "classname" "worldspawn" }
entity { "classname" "info_player_start" "origin" "0 0 24" }
entity { "classname" "func_mover" "model" "*1" "targetname" "mover" }
entity { "classname" "marker" "origin" "-120 80 24" }
entity { "classname" "marker" "origin" "-120 -80 24" }
)";

const char kDemoFile[] = "/base/demos/streamdemo.dm_26";
const char kStopped[] = "Stopped demo for client 0.\n";

// Empty when the snapshot read back from the demo equals the one read live.
std::string SnapshotDifference(const corvane_test::ClientSnapshot &live, const corvane_test::ClientSnapshot &demo) {
    std::ostringstream d;
    if (live.serverTime != demo.serverTime) d << " serverTime " << live.serverTime << "/" << demo.serverTime;
    if (live.deltaNum != demo.deltaNum) d << " deltaNum " << live.deltaNum << "/" << demo.deltaNum;
    if (live.flags != demo.flags) d << " flags " << live.flags << "/" << demo.flags;
    if (live.areabits != demo.areabits) d << " areabits";
    if (live.ps.commandTime != demo.ps.commandTime)
        d << " commandTime " << live.ps.commandTime << "/" << demo.ps.commandTime;
    for (int i = 0; i < 3; i++)
        if (live.ps.origin[i] != demo.ps.origin[i])
            d << " origin[" << i << "] " << live.ps.origin[i] << "/" << demo.ps.origin[i];
    if (memcmp(&live.ps, &demo.ps, sizeof(live.ps))) d << " player state";
    for (const auto &[num, ent] : live.entities) {
        auto found = demo.entities.find(num);
        if (found == demo.entities.end())
            d << " entity " << num << " only live";
        else if (memcmp(&ent, &found->second, sizeof(ent)))
            d << " entity " << num << " differs";
    }
    for (const auto &[num, ent] : demo.entities)
        if (!live.entities.count(num)) d << " entity " << num << " only in the demo";
    return d.str();
}

// Every snapshot the live client read (by message sequence) within the span
// of the demo's is in the demo, the same; the number compared.
int ExpectLiveSnapshotsInDemo(const std::map<int, corvane_test::ClientSnapshot> &live,
                              const corvane_test::DemoPlayback &demo) {
    std::map<int, const corvane_test::ClientSnapshot *> recorded;
    for (const corvane_test::ClientSnapshot &s : demo.snapshots) recorded[s.messageNum] = &s;
    if (recorded.empty()) return 0;
    int compared = 0;
    for (const auto &[seq, s] : live) {
        if (seq < recorded.begin()->first || seq > recorded.rbegin()->first) continue;
        auto found = recorded.find(seq);
        if (found == recorded.end()) {
            ADD_FAILURE() << "message " << seq << " read live is not in the demo";
            continue;
        }
        EXPECT_EQ(SnapshotDifference(s, *found->second), "") << "message " << seq;
        compared++;
    }
    return compared;
}

struct DemoEnd {
    const char *name;
    // Ends the recording; the server may be gone afterwards.
    std::function<void(ActiveGame &g)> end;
};

void PrintTo(const DemoEnd &e, std::ostream *os) { *os << e.name; }

class StreamDemo : public ::testing::TestWithParam<DemoEnd> {};

TEST_P(StreamDemo, RecordedDemoParsesBackToTheLiveSnapshotsAndEndsProperly) {
    ActiveGame g({"+set", "sv_floodProtect", "0"}, kDemoRoom);
    ASSERT_TRUE(g.Start()) << g.server->errSoFar();
    std::map<int, corvane_test::ClientSnapshot> live;  // by message sequence
    g.c.onSnapshot = [&](const corvane_test::ClientSnapshot &s) { live[s.messageNum] = s; };

    g.server->writeStdin("svrecord streamdemo 0\n");
    ASSERT_TRUE(g.server->waitForErr("recording to demos/streamdemo.dm_26.\n")) << g.server->errSoFar();
    // moves both players until the live client has read n more snapshots and done holds
    auto play = [&](int n, TestClient *other, const std::function<bool()> &done = [] { return true; }) {
        const int target = g.c.snapshotsRead + n;
        return g.c.WaitFor(
            [&] {
                g.c.SendMessage({g.c.MakeCmd(10)});
                if (other) {
                    other->SendMessage({other->MakeCmd(-10)});
                    other->Poll(0);
                }
                return g.c.snapshotsRead >= target && done();
            },
            10000);
    };
    ASSERT_TRUE(play(8, nullptr)) << g.server->errSoFar();
    // long answers: the messages that carry them go out in fragments, the demo holds them whole
    const std::vector<std::string> answers = {"print \"" + std::string(900, 'a') + "\n\"",
                                              "print \"" + std::string(900, 'b') + "\n\""};
    for (const std::string &a : answers) g.c.AddReliableCommand(GAMEMODULE_ECHO_COMMAND " " + a.substr(7, 900));
    auto heard = [&](const TestClient &c, const std::string &text) {
        return std::find(c.serverCommands.begin(), c.serverCommands.end(), text) != c.serverCommands.end();
    };
    ASSERT_TRUE(play(1, nullptr, [&] { return heard(g.c, answers[0]) && heard(g.c, answers[1]); }))
        << g.server->errSoFar();
    // a second player comes into view and leaves again while recording
    TestClient other;
    ASSERT_TRUE(JoinActive(other, g.server->port())) << g.server->errSoFar();
    auto otherInView = [&] { return g.c.snap.entities.count(other.clientNum) > 0; };
    ASSERT_TRUE(play(8, &other, otherInView)) << g.server->errSoFar();
    other.AddReliableCommand("disconnect");
    ASSERT_TRUE(play(1, &other, [&] { return !otherInView(); })) << g.server->errSoFar();
    ASSERT_TRUE(play(8, nullptr)) << g.server->errSoFar();
    GetParam().end(g);
    g.c.Poll(50);  // what the server sent last

    TestClient viewer;
    const corvane_test::DemoPlayback demo = viewer.PlayDemo(g.dirs.homePath() + kDemoFile);
    ASSERT_TRUE(demo.opened) << demo.error;
    EXPECT_EQ(demo.error, "");
    EXPECT_TRUE(demo.ended);
    EXPECT_EQ(viewer.snapshotsUndecodable, 0);

    // the gamestate, then at once a full snapshot
    ASSERT_GE(demo.records.size(), 2u);
    EXPECT_TRUE(demo.records[0].gamestate);
    EXPECT_FALSE(demo.records[0].snapshot);
    EXPECT_TRUE(demo.records[1].snapshot);
    EXPECT_EQ(demo.records[1].sequence, demo.records[0].sequence + 1);
    EXPECT_EQ(viewer.clientNum, g.c.clientNum);
    EXPECT_EQ(viewer.serverId, g.c.serverId);
    EXPECT_EQ(viewer.checksumFeed, g.c.checksumFeed);
    EXPECT_EQ(viewer.configstrings[GAMEMODULE_CONFIGSTRING], GAMEMODULE_CONFIGSTRING_TEXT);
    ASSERT_GE(demo.snapshots.size(), 20u);
    EXPECT_EQ(demo.snapshots.front().deltaNum, 0);
    for (const std::string &a : answers) EXPECT_TRUE(heard(viewer, a));
    EXPECT_TRUE(std::any_of(demo.records.begin(), demo.records.end(),
                            [](const corvane_test::DemoRecord &r) { return r.length >= FRAGMENT_SIZE; }));

    EXPECT_GE(ExpectLiveSnapshotsInDemo(live, demo), 20);

    // the demo shows the movement, the mover and the second player coming and going
    EXPECT_GT(demo.snapshots.back().ps.origin[0], demo.snapshots.front().ps.origin[0] + 50);
    int withOther = 0;
    for (const corvane_test::ClientSnapshot &s : demo.snapshots) withOther += s.entities.count(other.clientNum);
    EXPECT_GT(withOther, 0);
    EXPECT_EQ(demo.snapshots.back().entities.count(other.clientNum), 0u);
    EXPECT_GE(demo.snapshots.back().entities.size(), 3u);  // the mover and the markers
}

INSTANTIATE_TEST_SUITE_P(
    Ends, StreamDemo,
    ::testing::Values(
        DemoEnd{"StopCommand",
                [](ActiveGame &g) {
                    g.server->writeStdin("svstoprecord 0\n");
                    ASSERT_TRUE(g.server->waitForErr(kStopped)) << g.server->errSoFar();
                }},
        DemoEnd{"ClientLeaves",
                [](ActiveGame &g) {
                    g.c.AddReliableCommand("disconnect");
                    ASSERT_TRUE(g.c.WaitFor([&] {
                        g.c.SendMessage({});
                        return g.server->waitForErr(kStopped, 10);
                    })) << g.server->errSoFar();
                }},
        DemoEnd{"Shutdown",
                [](ActiveGame &g) {
                    g.server->writeStdin("quit\n");
                    g.server->wait();
                }}),
    [](const ::testing::TestParamInfo<DemoEnd> &info) { return std::string(info.param.name); });

// A recording that spans a level change holds the map-change notice and the
// new level's gamestate, and every snapshot of both levels decodes as the
// client read it.
TEST(StreamDemoLevels, DemoGoesOnAcrossALevelChange) {
    ActiveGame g({}, kDemoRoom);
    ASSERT_TRUE(g.Start()) << g.server->errSoFar();
    std::map<int, corvane_test::ClientSnapshot> live;
    g.c.onSnapshot = [&](const corvane_test::ClientSnapshot &s) { live[s.messageNum] = s; };
    g.server->writeStdin("svrecord streamdemo 0\n");
    ASSERT_TRUE(g.server->waitForErr("recording to demos/streamdemo.dm_26.\n")) << g.server->errSoFar();
    auto playUntil = [&](const std::function<bool()> &done) {
        return g.c.WaitFor(
            [&] {
                g.c.SendMessage(g.c.gotGamestate ? std::vector<usercmd_s>{g.c.MakeCmd(10)} : std::vector<usercmd_s>{});
                return done();
            },
            10000);
    };
    int target = g.c.snapshotsRead + 8;
    ASSERT_TRUE(playUntil([&] { return g.c.snapshotsRead >= target; })) << g.server->errSoFar();
    const int firstServerId = g.c.serverId;
    g.c.mapChanged = false;
    g.server->writeStdin("map room\n");
    ASSERT_TRUE(playUntil([&] { return g.c.serverId != firstServerId && ActiveSnapshot(g.c); }))
        << g.server->errSoFar();
    target = g.c.snapshotsRead + 8;
    ASSERT_TRUE(playUntil([&] { return g.c.snapshotsRead >= target; })) << g.server->errSoFar();
    EXPECT_TRUE(g.c.mapChanged);
    g.server->writeStdin("svstoprecord 0\n");
    ASSERT_TRUE(g.server->waitForErr(kStopped)) << g.server->errSoFar();
    g.c.Poll(50);

    TestClient viewer;
    const corvane_test::DemoPlayback demo = viewer.PlayDemo(g.dirs.homePath() + kDemoFile);
    EXPECT_EQ(demo.error, "");
    EXPECT_TRUE(demo.ended);
    EXPECT_EQ(viewer.snapshotsUndecodable, 0);
    EXPECT_TRUE(viewer.mapChanged);
    EXPECT_EQ(viewer.serverId, g.c.serverId);  // the last gamestate is the new level's
    EXPECT_GE(std::count_if(demo.records.begin(), demo.records.end(),
                            [](const corvane_test::DemoRecord &r) { return r.gamestate; }),
              2);
    EXPECT_GE(ExpectLiveSnapshotsInDemo(live, demo), 16);
}

// With sv_autoDemo set, an active client's demo is filed under the date and
// the level start, named after the client with the path characters removed,
// and plays back whole after shutdown. The level start prunes the older level
// folders beyond sv_autoDemoMaxMaps, and the parents they leave empty.
TEST(StreamAutoDemo, ActiveClientIsRecordedUnderItsLevelAndOldLevelsArePruned) {
    ServerDirs dirs;
    InstallGame(dirs);
    WriteMap(dirs, "room", kDemoRoom);
    const std::string autoDir = "demos/autorecord/";
    for (const char *old : {"2020/01/01/room 2020-01-01_10-00-00", "2020/01/02/room 2020-01-02_10-00-00",
                            "2021/05/05/other 2021-05-05_10-00-00"})
        dirs.writeHomeFile(autoDir + old + "/0 someone room 2020-01-01_10-00-01.dm_26", "old");
    ServerProcess server(dirs, Args({"+set", "sv_autoDemo", "1", "+set", "sv_autoDemoMaxMaps", "2", "+map", "room"}));
    ASSERT_TRUE(server.waitForErr("Server: room\n")) << server.errSoFar();

    TestClient c;
    ASSERT_TRUE(c.Connect(server.port(), "de:mo/er.")) << server.errSoFar();
    ASSERT_TRUE(c.WaitFor([&] {
        c.SendMessage(c.gotGamestate ? std::vector<usercmd_s>{c.MakeCmd(10)} : std::vector<usercmd_s>{});
        return ActiveSnapshot(c) && c.snapshotsRead > 10;
    })) << server.errSoFar();
    server.writeStdin("quit\n");
    server.wait();

    const std::string &log = server.errSoFar();
    const size_t at = log.find("recording to demos/autorecord/");
    ASSERT_NE(at, std::string::npos) << log;
    const size_t from = at + strlen("recording to ");
    const std::string path = log.substr(from, log.find(".\n", from + strlen(".dm_26")) - from);
    // every digit as '#': the date folder, the level folder and the file of client 0 "demoer"
    std::string shape = path;
    for (char &ch : shape)
        if (ch >= '0' && ch <= '9') ch = '#';
    EXPECT_EQ(shape, "demos/autorecord/####/##/##/room ####-##-##_##-##-##/# demoer room ####-##-##_##-##-##.dm_##");

    TestClient viewer;
    const corvane_test::DemoPlayback demo = viewer.PlayDemo(dirs.homePath() + "/base/" + path);
    EXPECT_EQ(demo.error, "");
    EXPECT_TRUE(demo.ended);
    EXPECT_EQ(viewer.snapshotsUndecodable, 0);
    EXPECT_GT(demo.snapshots.size(), 5u);

    EXPECT_FALSE(dirs.homeFileExists(autoDir + "2020/01/01")) << "the oldest level and its emptied parent were not removed";
    EXPECT_TRUE(dirs.homeFileExists(autoDir + "2020/01/02/room 2020-01-02_10-00-00/0 someone room 2020-01-01_10-00-01.dm_26"));
    EXPECT_TRUE(dirs.homeFileExists(autoDir + "2021/05/05/other 2021-05-05_10-00-00/0 someone room 2020-01-01_10-00-01.dm_26"));
}

}  // namespace
