// What a client sees: two clients on a two-room map whose rooms are two areas
// joined only by a door portal. The rooms' clusters see each other, so the
// potentially visible set never hides anything here; what hides the other
// room is the area rule, and the door entity opens and closes it.
#include "tests/process/stream_env.h"  // first: its message header pins the entity-number width

#include <cstdio>
#include <string>

using namespace stream_env;

namespace {

// West of x = 0 is area 0 / cluster 0, east of it area 1 / cluster 1. The door
// is inline model 1 in the doorway; grown by the link margin its box reaches
// into both areas, so it links with two areas and can join them.
const char kTwoRooms[] = R"(
room 0 -512 -256 0 512 256 256 16
brush 0 -8 -256 0 8 -32 256
brush 0 -8 32 0 8 256 256
brush 0 -8 -32 128 8 32 256
brush 0 -8 -32 0 8 32 128 model 1
region 0 0 -512 -256 0 0 256 256
region 1 1 0 -256 0 512 256 256
vis 2
sees 0 1
entity { "classname" "worldspawn" }
entity { "classname" "info_player_start" "origin" "-256 0 64" }
entity { "classname" "func_door" "model" "*1" }
)";

constexpr float kRoomBX = 256;  // where the second client stops, well inside area 1

// Area bits as sent: one byte for two areas, a set bit = an area not visible.
constexpr unsigned char kSeesOnlyArea0 = 0xFE;
constexpr unsigned char kSeesOnlyArea1 = 0xFD;
constexpr unsigned char kSeesBoth = 0xFC;

bool Sees(const TestClient &viewer, int entityNum) { return viewer.snap.entities.count(entityNum) != 0; }

int AreaByte(const TestClient &c) { return c.snap.areabits.size() == 1 ? c.snap.areabits[0] : -1; }

// Both clients send a move and read what arrives until pred holds: the first
// stands still, the second walks east until it reaches room B when walk is set.
template <class Pred> bool Play(TestClient &a, TestClient &b, bool walk, Pred pred, int timeoutMs = 5000) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (pred()) return true;
        a.SendMessage({a.MakeCmd()});
        const bool step = walk && b.snap.ps.origin[0] < kRoomBX;
        b.SendMessage({b.MakeCmd(step ? 32 : 0)});
        a.Poll(10);
        b.Poll(10);
    }
    return pred();
}

// Runs a console command and returns the first whole line that starts with
// prefix among what it printed; "" when none did.
std::string ConsoleLine(ServerProcess &server, const std::string &cmd, const std::string &prefix) {
    static int marks;
    const std::string mark = "visibility-mark-" + std::to_string(++marks) + ".";
    const size_t from = server.errSoFar().size();
    server.writeStdin(cmd + "\necho " + mark + "\n");
    if (!server.waitForErr(mark)) return "";
    const std::string &err = server.errSoFar();
    for (size_t at = from; at < err.size();) {
        size_t end = err.find('\n', at);
        if (end == std::string::npos) break;
        const std::string line = err.substr(at, end - at);
        if (line.compare(0, prefix.size(), prefix) == 0) return line;
        at = end + 1;
    }
    return "";
}

TEST(StreamVisibility, SecondClientInTheOtherRoomIsInvisibleUntilTheDoorPortalOpens) {
    ActiveGame g({}, kTwoRooms);
    ASSERT_TRUE(g.Start()) << g.server->errSoFar();
    TestClient &a = g.c;
    ASSERT_EQ(AreaByte(a), kSeesOnlyArea0);

    // the door: the one entity with inline model 1, seen from room A through the closed portal
    int door = -1;
    for (const auto &e : a.snap.entities)
        if (e.second.modelindex == 1) door = e.first;
    ASSERT_GE(door, MAX_CLIENTS) << "the door is missing from the first client's snapshot";

    TestClient b;
    ASSERT_TRUE(JoinActive(b, g.server->port())) << g.server->errSoFar();
    const int bNum = b.clientNum;
    ASSERT_NE(bNum, a.clientNum);
    // in the same room it is seen: what hides it later is where it stands
    ASSERT_TRUE(Play(a, b, false, [&] { return Sees(a, bNum); })) << g.server->errSoFar();

    // the second client walks into room B and drops out of the first client's snapshots
    ASSERT_TRUE(Play(a, b, true, [&] {
        return ActiveSnapshot(b) && b.snap.ps.origin[0] >= kRoomBX && !Sees(a, bNum) && !Sees(b, a.clientNum);
    })) << "second client at " << b.snap.ps.origin[0] << "\n" << g.server->errSoFar();
    const int aSnaps = a.snapshotsRead;
    bool seenAgain = false;
    EXPECT_TRUE(Play(a, b, false, [&] {
        seenAgain = seenAgain || Sees(a, bNum);
        return a.snapshotsRead >= aSnaps + 5;
    }));
    EXPECT_FALSE(seenAgain) << "seen while the portal is closed";
    EXPECT_EQ(AreaByte(a), kSeesOnlyArea0);
    EXPECT_EQ(AreaByte(b), kSeesOnlyArea1);
    EXPECT_TRUE(Sees(b, door)) << "the door touches both areas";

    // clusters see each other; only the area test says no
    char pvsCmd[128];
    snprintf(pvsCmd, sizeof(pvsCmd), "gtest pvs %g %g %g %g %g %g", a.snap.ps.origin[0], a.snap.ps.origin[1],
             a.snap.ps.origin[2], b.snap.ps.origin[0], b.snap.ps.origin[1], b.snap.ps.origin[2]);
    EXPECT_EQ(ConsoleLine(*g.server, pvsCmd, "gtest pvs "), "gtest pvs 0 1");

    // open: both see each other and their area bits show the joined areas
    ASSERT_EQ(ConsoleLine(*g.server, "gtest portal " + std::to_string(door) + " 1", "gtest portal "),
              "gtest portal 1");
    ASSERT_TRUE(Play(a, b, false, [&] { return Sees(a, bNum) && Sees(b, a.clientNum); }))
        << g.server->errSoFar();
    EXPECT_GE(a.snap.entities[bNum].pos.trBase[0], kRoomBX);
    EXPECT_EQ(AreaByte(a), kSeesBoth);
    EXPECT_EQ(AreaByte(b), kSeesBoth);
    EXPECT_EQ(ConsoleLine(*g.server, pvsCmd, "gtest pvs "), "gtest pvs 1 1");

    // closed again: gone again
    ASSERT_EQ(ConsoleLine(*g.server, "gtest portal " + std::to_string(door) + " 0", "gtest portal "),
              "gtest portal 0");
    ASSERT_TRUE(Play(a, b, false, [&] { return !Sees(a, bNum) && !Sees(b, a.clientNum); }))
        << g.server->errSoFar();
    EXPECT_EQ(AreaByte(a), kSeesOnlyArea0);
    EXPECT_EQ(AreaByte(b), kSeesOnlyArea1);
    EXPECT_EQ(ConsoleLine(*g.server, pvsCmd, "gtest pvs "), "gtest pvs 0 1");
}

}  // namespace
