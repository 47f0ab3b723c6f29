// The real binary with the test game module giving its mover a skeletal
// instance: the model registers from the game directory, a bolt on a bone,
// its world matrix on the server clock, and the removal that frees it.
#include "tests/gamemodule/gamemodule.h"
#include "tests/support/mdx_writer.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <string>

using corvane_test::ServerDirs;
using corvane_test::ServerProcess;

namespace {

void WriteGameFile(const ServerDirs &dirs, const std::string &qpath, const std::string &bytes) {
    std::filesystem::path path = dirs.basePath() + "/base/" + qpath;
    std::filesystem::create_directories(path.parent_path());
    bspw::WriteFile(path.string(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// The last line printed by cmd that starts with prefix.
std::string Answer(ServerProcess &server, const std::string &cmd, const std::string &prefix) {
    static int marks;
    const std::string mark = "skeletal-mark-" + std::to_string(++marks) + ".";
    const size_t from = server.errSoFar().size();
    server.writeStdin(cmd + "\necho " + mark + "\n");
    if (!server.waitForErr(mark)) return "";
    std::string err = server.errSoFar().substr(from), found;
    for (size_t at = 0, end; (end = err.find('\n', at)) != std::string::npos; at = end + 1)
        if (err.compare(at, prefix.size(), prefix) == 0) found = err.substr(at, end - at);
    return found;
}

TEST(SkeletalProcess, MoverGetsAnInstanceAndABoltMatrix) {
    ServerDirs dirs;
    gamemodule::Install(gamemodule::Variant::Bound, dirs.basePath() + "/base");
    gamemodule::WriteLevel(dirs.basePath() + "/base", "gamelevel");
    WriteGameFile(dirs, "models/tree.mra", mdxw::WriteMra(mdxw::TreeSkeleton(4)));
    WriteGameFile(dirs, "models/tree.mrm", mdxw::WriteMrm(mdxw::SimpleMesh("models/tree")));
    ServerProcess server(dirs, {"+set", "net_ip", "127.0.0.1", "+map", "gamelevel"});
    ASSERT_TRUE(server.waitForErr("Server: gamelevel\n")) << server.errSoFar();

    const std::string mover = std::to_string(gamemodule::kMoverEntity);
    auto m2 = [&](const std::string &args) { return Answer(server, "gtest m2 " + args, "gtest m2 "); };
    // A file that does not load leaves a free entry; the next model takes it.
    EXPECT_EQ(m2("init " + mover + " models/missing.mrm"), "gtest m2 init -1");
    EXPECT_EQ(m2("init " + mover + " models/tree.mrm"), "gtest m2 init 0");
    EXPECT_EQ(m2("bolt " + mover + " nothing"), "gtest m2 bolt -1");
    EXPECT_EQ(m2("bolt " + mover + " bone1"), "gtest m2 bolt 0");
    // Bone 1 of frame 0 sits at (0, 1, 0) from the root, turned a quarter
    // about Z by the default root; then the bolt axes exchange.
    EXPECT_EQ(m2("boltmatrix " + mover + " 0 10 0 0"), "gtest m2 boltmatrix 1 1 0 0 9 0 1 0 0 0 0 1 0");
    // No bolt 1: false, and the world matrix times the quarter turn.
    EXPECT_EQ(m2("boltmatrix " + mover + " 1 10 0 0"), "gtest m2 boltmatrix 0 0 -1 0 10 1 0 0 0 0 0 1 0");
    // An animation set from the console plays on the skeletal clock, which
    // equals the level time between frames.
    std::string set = m2("anim " + mover + " bone1 10 20 8 1 -1");
    int t0 = 0, t1 = 0, ok = 0, flags = 0;
    float frame = 0;
    ASSERT_EQ(sscanf(set.c_str(), "gtest m2 anim %d %d", &ok, &t0), 2) << set;
    EXPECT_EQ(ok, 1);
    std::string got = m2("getanim " + mover + " bone1");
    ASSERT_EQ(sscanf(got.c_str(), "gtest m2 getanim %d %g 0x%x %d", &ok, &frame, &flags, &t1), 4) << got;
    ASSERT_LT(t1 - t0, 500) << "the animation would have ended";
    EXPECT_EQ(ok, 1);
    EXPECT_FLOAT_EQ(frame, 10.0f + (float)(t1 - t0) / 50.0f);
    EXPECT_EQ(flags, 0x8008);
    EXPECT_EQ(m2("surf " + mover + " body 2"), "gtest m2 surf 1");
    EXPECT_EQ(m2("surf " + mover + " nosuch 2"), "gtest m2 surf 0");

    EXPECT_EQ(m2("init " + mover + " models/tree.mrm"), "gtest m2 init 1");
    EXPECT_EQ(m2("remove " + mover + " 1"), "gtest m2 remove 1 kept");
    EXPECT_EQ(m2("remove " + mover + " 0"), "gtest m2 remove 1 freed");

    server.writeStdin("quit\n");
    EXPECT_EQ(server.wait().exitCode, 0);
}

}  // namespace
