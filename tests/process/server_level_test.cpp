// The real binary starting, stopping and restarting a level on a generated
// map: the level-start prints and cvars, "killserver" then "map" again, and
// "map" refusals that keep the process running.
#include "common/common.h"
#include "tests/gamemodule/gamemodule.h"
#include "tests/support/bsp_writer.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

using corvane_test::ServerDirs;
using corvane_test::ServerProcess;

namespace {

// A closed room with a floor at z = 0.
const char kRoom[] = R"(
room 0 -256 -256 0 256 256 256 16
entity { "classname" "worldspawn" }
)";

// Writes kRoom as a loose .bsp under base/maps with the game module beside it, and returns the
// exact bytes written so that a test can compute the checksum the server should report.
std::vector<uint8_t> WriteMap(const ServerDirs &dirs, const std::string &name) {
    std::vector<uint8_t> bytes = bspw::WriteBsp(bspw::ParseMapDescription(kRoom));
    // mkdir creates only the last directory of the path, so base must already exist. Its result is
    // ignored, and a maps directory that is already there does no harm.
    mkdir((dirs.basePath() + "/base/maps").c_str(), 0755);
    bspw::WriteFile(dirs.basePath() + "/base/maps/" + name + ".bsp", bytes);
    // A level needs a game module.
    gamemodule::Install(gamemodule::Variant::Bound, dirs.basePath() + "/base");
    return bytes;
}

// How the console prints a cvar typed as a command.
std::string CvarLine(const std::string &name, const std::string &value) {
    // The closing quote is part of the text, so a match is exact: the line for value 1 is not
    // found in a line printing 10.
    return "Cvar ^7" + name + " = ^9\"^7" + value + "^9\"";
}

// Puts the loopback setting ahead of the test's own arguments, so it comes before any +map among
// them.
std::vector<std::string> ServerArgs(std::vector<std::string> more) {
    std::vector<std::string> args = {"+set", "net_ip", "127.0.0.1"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(ServerLevel, LevelStartPrintsAndSetsItsCvars) {
    ServerDirs dirs;
    std::vector<uint8_t> bytes = WriteMap(dirs, "room");
    ServerProcess server(dirs, ServerArgs({"+map", "room"}));
    ASSERT_TRUE(server.waitForErr("Server: room\n")) << server.errSoFar();

    // The echo comes last, so once its text has arrived the answers to the queries before it are
    // already in the collected output.
    server.writeStdin("mapname\nsv_mapChecksum\nsv_running\necho probe-done\n");
    ASSERT_TRUE(server.waitForErr("probe-done")) << server.errSoFar();
    const std::string &err = server.errSoFar();

    size_t init = err.find("------ Server Initialization ------\n");
    ASSERT_NE(init, std::string::npos) << err;
    // "Server: room" was awaited above, so this find cannot return npos and the comparison really
    // checks the order of the two lines.
    EXPECT_LT(init, err.find("Server: room\n"));
    EXPECT_NE(err.find(CvarLine("mapname", "room")), std::string::npos) << err;
    // The cvar is compared as signed decimal text, hence the cast: a checksum of 0xFFFFFFFF is
    // expected as -1.
    int checksum = (int)Com_BlockChecksum(bytes.data(), (int)bytes.size());
    EXPECT_NE(err.find(CvarLine("sv_mapChecksum", std::to_string(checksum))), std::string::npos)
        << err;
    EXPECT_NE(err.find(CvarLine("sv_running", "1")), std::string::npos) << err;

    server.writeStdin("quit\n");
    EXPECT_EQ(server.wait().exitCode, 0);
}

// A pure server without pk3 files only warns; the level still starts.
TEST(ServerLevel, PureWithoutPaksWarns) {
    ServerDirs dirs;
    WriteMap(dirs, "room");
    // sv_pure goes before +map so that it is set when the level starts. WriteMap leaves only loose
    // files, which is what brings up the warning.
    ServerProcess server(dirs, ServerArgs({"+set", "sv_pure", "1", "+map", "room"}));
    ASSERT_TRUE(server.waitForErr("WARNING: sv_pure set but no PK3 files loaded\n"))
        << server.errSoFar();
    server.writeStdin("sv_running\necho probe-done\n");
    ASSERT_TRUE(server.waitForErr("probe-done")) << server.errSoFar();
    EXPECT_NE(server.errSoFar().find(CvarLine("sv_running", "1")), std::string::npos);
    server.writeStdin("quit\n");
    EXPECT_EQ(server.wait().exitCode, 0);
}

// The server id is the frame time of the level start: non-zero, and new at
// the next level start.
TEST(ServerLevel, ServerIdChangesWithEveryLevelStart) {
    ServerDirs dirs;
    WriteMap(dirs, "room");
    ServerProcess server(dirs, ServerArgs({"+map", "room"}));
    ASSERT_TRUE(server.waitForErr("Server: room\n")) << server.errSoFar();
    server.writeStdin("sv_serverid\necho first-done\n");
    ASSERT_TRUE(server.waitForErr("first-done")) << server.errSoFar();
    // A copy, because its length later marks where the output of the second start begins.
    std::string first = server.errSoFar();
    size_t at = first.rfind("Cvar ^7sv_serverid = ^9\"^7");
    ASSERT_NE(at, std::string::npos) << first;
    // Skipping the whole prefix puts the digits first, and stoi stops at the colour code after
    // them: 1234^9" gives 1234.
    int id1 = std::stoi(first.substr(at + std::string("Cvar ^7sv_serverid = ^9\"^7").size()));
    EXPECT_NE(id1, 0);

    // The map is loaded again over the running level, with no killserver between, and the id is
    // queried only after that.
    server.writeStdin("map room\nsv_serverid\necho second-done\n");
    ASSERT_TRUE(server.waitForErr("second-done")) << server.errSoFar();
    std::string second = server.errSoFar().substr(first.size());
    at = second.rfind("Cvar ^7sv_serverid = ^9\"^7");
    ASSERT_NE(at, std::string::npos) << second;
    int id2 = std::stoi(second.substr(at + std::string("Cvar ^7sv_serverid = ^9\"^7").size()));
    EXPECT_GT(id2, id1);

    server.writeStdin("quit\n");
    EXPECT_EQ(server.wait().exitCode, 0);
}

TEST(ServerLevel, KillserverThenMapAgain) {
    ServerDirs dirs;
    WriteMap(dirs, "room");
    ServerProcess server(dirs, ServerArgs({"+map", "room"}));
    ASSERT_TRUE(server.waitForErr("Server: room\n")) << server.errSoFar();

    server.writeStdin("killserver\nsv_running\nmapname\necho killed\n");
    ASSERT_TRUE(server.waitForErr("killed")) << server.errSoFar();
    std::string afterKill = server.errSoFar();
    EXPECT_NE(afterKill.find(CvarLine("sv_running", "0")), std::string::npos) << afterKill;

    // The game module went down with the level.
    EXPECT_NE(afterKill.find("G_Shutdown 0\n"), std::string::npos) << afterKill;

    server.writeStdin("map room\nsv_running\necho restarted\n");
    ASSERT_TRUE(server.waitForErr("restarted")) << server.errSoFar();
    // The first start printed "Server: room" too, so only the text after the kill is searched;
    // otherwise the old line would satisfy the check.
    std::string again = server.errSoFar().substr(afterKill.size());
    EXPECT_NE(again.find("Server: room\n"), std::string::npos) << again;
    EXPECT_NE(again.find("G_InitGame 0 0\n"), std::string::npos) << again;
    EXPECT_NE(again.find(CvarLine("sv_running", "1")), std::string::npos) << again;

    server.writeStdin("quit\n");
    EXPECT_EQ(server.wait().exitCode, 0);
}

// Refused "map" commands print their text and leave the process (and a
// running level) as they were.
struct MapRefusal {
    const char *command;
    const char *text;
};

// After C++ escaping, the second command is typed as map "sub\room" and its expected text ends in
// a single backslash.
const MapRefusal kRefusals[] = {
    {"map nothere", "Can't find map maps/nothere.bsp\n"},
    {"map \"sub\\room\"", "Can't have mapnames with a \\\n"},
};

TEST(ServerLevel, RefusedMapKeepsTheProcessRunning) {
    ServerDirs dirs;
    WriteMap(dirs, "room");
    ServerProcess server(dirs, ServerArgs({"+map", "room"}));
    ASSERT_TRUE(server.waitForErr("Server: room\n")) << server.errSoFar();
    // All refusals go to one process with a level loaded, so each must leave the console able to
    // take the next. EXPECT lets the loop go on after a failure, and the trace names the command.
    for (const MapRefusal &r : kRefusals) {
        SCOPED_TRACE(r.command);
        server.writeStdin(std::string(r.command) + "\n");
        EXPECT_TRUE(server.waitForErr(r.text)) << server.errSoFar();
    }
    server.writeStdin("mapname\necho still-here\n");
    ASSERT_TRUE(server.waitForErr("still-here")) << server.errSoFar();
    // mapname is queried just once, after the refusals, so this line shows that none of them
    // replaced the running level's name.
    EXPECT_NE(server.errSoFar().find(CvarLine("mapname", "room")), std::string::npos);
    server.writeStdin("quit\n");
    EXPECT_EQ(server.wait().exitCode, 0);
}

// WriteMap is not called here, so the refusal happens with no level ever started, and sv_running
// must answer 0 while the console still takes commands.
TEST(ServerLevel, MissingMapWithoutALevelKeepsRunning) {
    ServerDirs dirs;
    ServerProcess server(dirs, ServerArgs({"+map", "nothere"}));
    ASSERT_TRUE(server.waitForErr("Can't find map maps/nothere.bsp\n")) << server.errSoFar();
    server.writeStdin("sv_running\necho still-here\n");
    ASSERT_TRUE(server.waitForErr("still-here")) << server.errSoFar();
    EXPECT_NE(server.errSoFar().find(CvarLine("sv_running", "0")), std::string::npos);
    server.writeStdin("quit\n");
    EXPECT_EQ(server.wait().exitCode, 0);
}

}  // namespace
