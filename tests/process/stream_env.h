// What the client-stream process tests share: a one-room map, the test game
// module installed into generated data, joining with a headless client, and a
// running game whose first client is already active.
#pragma once

#include "tests/support/test_client.h"  // first: its message header pins the entity-number width
#include "server/sv_protocol.h"
#include "tests/gamemodule/gamemodule.h"
#include "tests/support/bsp_writer.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace stream_env {

using corvane_test::ServerDirs;
using corvane_test::ServerProcess;
using corvane_test::TestClient;

inline const char kRoom[] = R"(
room 0 -256 -256 0 256 256 256 16
entity { "classname" "worldspawn" }
)";

// The same room with a player start above the floor.
inline const char kRoomWithStart[] = R"(
room 0 -256 -256 0 256 256 256 16
entity { "classname" "worldspawn" }
entity { "classname" "info_player_start" "origin" "0 0 24" }
)";

inline void InstallGame(const ServerDirs &dirs) {
    mkdir((dirs.basePath() + "/base/maps").c_str(), 0755);
    gamemodule::Install(gamemodule::Variant::Bound, dirs.basePath() + "/base");
}

inline void WriteMap(const ServerDirs &dirs, const std::string &name, const std::string &description) {
    bspw::WriteFile(dirs.basePath() + "/base/maps/" + name + ".bsp",
                    bspw::WriteBsp(bspw::ParseMapDescription(description)));
}

// Server arguments for a test: the loopback address, no pure check, then more.
inline std::vector<std::string> Args(std::vector<std::string> more) {
    std::vector<std::string> args = {"+set", "net_ip", "127.0.0.1", "+set", "sv_pure", "0"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Connects and takes the gamestate.
inline void Join(TestClient &c, int port) {
    ASSERT_TRUE(c.Connect(port));
    ASSERT_TRUE(c.WaitFor([&] {
        if (!c.gotGamestate) c.SendMessage({});
        return c.gotGamestate;
    }));
}

// The latest snapshot shows the client in the world.
inline bool ActiveSnapshot(const TestClient &c) {
    return c.snap.valid && !(c.snap.flags & SNAPSHOTFLAG_NOT_ACTIVE) && c.snap.ps.clientNum == c.clientNum;
}

// Joins and sends moves until the client is in the world; false when it never gets there.
inline bool JoinActive(TestClient &c, int port) {
    if (!c.Connect(port)) return false;
    if (!c.WaitFor([&] {
            if (!c.gotGamestate) c.SendMessage({});
            return c.gotGamestate;
        }))
        return false;
    return c.WaitFor([&] {
        c.SendMessage({c.MakeCmd()});
        return ActiveSnapshot(c);
    });
}

// The server on a map (the one-room map by default) with the first client active after Start().
struct ActiveGame {
    ServerDirs dirs;
    std::unique_ptr<ServerProcess> server;
    TestClient c;
    explicit ActiveGame(std::vector<std::string> more = {}, const std::string &description = kRoom) {
        InstallGame(dirs);
        WriteMap(dirs, "room", description);
        more.push_back("+map");
        more.push_back("room");
        server = std::make_unique<ServerProcess>(dirs, Args(more));
    }
    bool Start() { return server->waitForErr("Server: room\n") && JoinActive(c, server->port()); }
};

}  // namespace stream_env
