// The real binary with the test game module giving its mover a skeletal
// instance: the model registers from the game directory, a bolt on a bone,
// its world matrix on the server clock, and the removal that frees it.
#include "tests/gamemodule/gamemodule.h"
#include "tests/support/mdx_writer.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using corvane_test::ServerDirs;
using corvane_test::ServerProcess;

namespace {

void WriteGameFile(const ServerDirs &dirs, const std::string &qpath, const std::string &bytes) {
    std::filesystem::path path = dirs.basePath() + "/base/" + qpath;
    std::filesystem::create_directories(path.parent_path());
    bspw::WriteFile(path.string(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// The lines printed by cmd.
std::vector<std::string> Output(ServerProcess &server, const std::string &cmd) {
    static int marks;
    const std::string mark = "skeletal-mark-" + std::to_string(++marks) + ".";
    const size_t from = server.errSoFar().size();
    server.writeStdin(cmd + "\necho " + mark + "\n");
    std::vector<std::string> lines;
    if (!server.waitForErr(mark)) return lines;
    std::string err = server.errSoFar().substr(from);
    for (size_t at = 0, end; (end = err.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(err.substr(at, end - at));
    return lines;
}

// The last line printed by cmd that starts with prefix.
std::string Answer(ServerProcess &server, const std::string &cmd, const std::string &prefix) {
    std::string found;
    for (const std::string &line : Output(server, cmd))
        if (line.compare(0, prefix.size(), prefix) == 0) found = line;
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
    EXPECT_EQ(server.wait().exitCode, 0) << server.errSoFar();
}

// Server traces with the skeletal flag: the entity's box is refined by the
// triangle of its instance (at the player start, z = 24, in a body box of
// half-width 16).
TEST(SkeletalProcess, SkeletalTracesStopAtTheTriangle) {
    ServerDirs dirs;
    gamemodule::Install(gamemodule::Variant::Bound, dirs.basePath() + "/base");
    gamemodule::WriteLevel(dirs.basePath() + "/base", "gamelevel");
    WriteGameFile(dirs, "models/tri.mrm", mdxw::WriteMrm(mdxw::StackedTriangles("*default", 1)));
    ServerProcess server(dirs, {"+set", "net_ip", "127.0.0.1", "+map", "gamelevel"});
    ASSERT_TRUE(server.waitForErr("Server: gamelevel\n")) << server.errSoFar();

    const std::string ent = std::to_string(MAX_CLIENTS + 40);
    EXPECT_EQ(Answer(server, "gtest m2 box " + ent + " 16", "gtest m2 "), "gtest m2 box " + ent + " 0 0 24");
    EXPECT_EQ(Answer(server, "gtest m2 init " + ent + " models/tri.mrm", "gtest m2 "), "gtest m2 init 0");

    struct Case {
        const char *what, *args;
        int entityNum;  // -1: the skeletal entity
        float endZ;     // -1: not printed
    } cases[] = {
        {"box only, beside the triangle", "0 -14 60 0 -14 10", -1, -1},
        {"skeletal, beside the triangle", "0 -14 60 0 -14 10 1", ENTITYNUM_NONE, 10},
        {"skeletal, through the triangle", "0 0 60 0 0 10 1", -1, 24},
    };
    for (const Case &c : cases) {
        float fraction = -1, end[3] = {-1, -1, -1};
        int entityNum = -2, startsolid = -1, ends = 0;
        for (const std::string &line : Output(server, std::string("gtest trace ") + c.args)) {
            if (sscanf(line.c_str(), "gtest trace end %g %g %g", &end[0], &end[1], &end[2]) == 3) ends++;
            else sscanf(line.c_str(), "gtest trace %g %d %d", &fraction, &entityNum, &startsolid);
        }
        EXPECT_EQ(entityNum, c.entityNum == -1 ? MAX_CLIENTS + 40 : c.entityNum) << c.what;
        EXPECT_EQ(startsolid, 0) << c.what;
        EXPECT_EQ(ends, c.endZ < 0 ? 0 : 1) << c.what;
        if (c.endZ >= 0) {
            EXPECT_NEAR(end[0], 0.0f, 1e-3f) << c.what;
            EXPECT_NEAR(end[2], c.endZ, 1e-3f) << c.what;
        }
        if (c.entityNum == ENTITYNUM_NONE) EXPECT_EQ(fraction, 1.0f) << c.what;
        else EXPECT_LT(fraction, 0.41f) << c.what;  // the box's top at z 40
    }

    server.writeStdin("quit\n");
    EXPECT_EQ(server.wait().exitCode, 0) << server.errSoFar();
}

// The bolt's translation from a "gtest m2 boltmatrix" answer.
bool BoltOrigin(const std::string &answer, float out[3]) {
    float m[12];
    int ok = 0;
    if (sscanf(answer.c_str(), "gtest m2 boltmatrix %d %g %g %g %g %g %g %g %g %g %g %g %g", &ok, &m[0], &m[1], &m[2],
               &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11]) != 13 || !ok)
        return false;
    out[0] = m[3], out[1] = m[7], out[2] = m[11];
    return true;
}

// IK through the game module's imports: bones taken over by name, a goal,
// one update pulls the end bone toward it; the ragdoll start reports 0.
TEST(SkeletalProcess, IKGoalAndInertRagdoll) {
    ServerDirs dirs;
    gamemodule::Install(gamemodule::Variant::Bound, dirs.basePath() + "/base");
    gamemodule::WriteLevel(dirs.basePath() + "/base", "gamelevel");
    mdxw::Skeleton chain = mdxw::TreeSkeleton(1);
    for (int b = 0; b < 4; b++) chain.pool[(size_t)b] = mdxw::TranslationBone(0.0f, 10.0f * (float)b, 0.0f);
    WriteGameFile(dirs, "models/chain.mra", mdxw::WriteMra(chain));
    WriteGameFile(dirs, "models/chain.mrm", mdxw::WriteMrm(mdxw::SimpleMesh("models/chain")));
    ServerProcess server(dirs, {"+set", "net_ip", "127.0.0.1", "+map", "gamelevel"});
    ASSERT_TRUE(server.waitForErr("Server: gamelevel\n")) << server.errSoFar();

    auto m2 = [&](const std::string &args) { return Answer(server, "gtest m2 " + args, "gtest m2 "); };
    const std::string ent = "50";  // an unused entity at the origin
    ASSERT_EQ(m2("init " + ent + " models/chain.mrm"), "gtest m2 init 0");
    ASSERT_EQ(m2("bolt " + ent + " bone2"), "gtest m2 bolt 0");
    float before[3] = {}, after[3] = {};
    ASSERT_TRUE(BoltOrigin(m2("boltmatrix " + ent + " 0 0 0 0"), before));
    EXPECT_EQ(m2("ragdoll " + ent), "gtest m2 ragdoll 0");
    EXPECT_EQ(m2("ik " + ent + " bone1 0"), "gtest m2 ik 0");  // not taken over
    EXPECT_EQ(m2("ik " + ent + " bone1 1"), "gtest m2 ik 1");
    EXPECT_EQ(m2("ik " + ent + " bone2 1"), "gtest m2 ik 1");
    const float goal[3] = {before[0] + 5, before[1], before[2] + 10};
    char move[128];
    snprintf(move, sizeof(move), "ikmove %s %g %g %g 1", ent.c_str(), goal[0], goal[1], goal[2]);
    EXPECT_EQ(m2(move), "gtest m2 ikmove 1");
    EXPECT_EQ(m2("animrag " + ent), "gtest m2 animrag");
    ASSERT_TRUE(BoltOrigin(m2("boltmatrix " + ent + " 0 0 0 0"), after));
    auto dist = [&](const float *p) {
        return sqrtf((p[0] - goal[0]) * (p[0] - goal[0]) + (p[1] - goal[1]) * (p[1] - goal[1]) +
                     (p[2] - goal[2]) * (p[2] - goal[2]));
    };
    EXPECT_LT(dist(after), dist(before) - 1.0f);
    EXPECT_EQ(m2("ik " + ent + " - 0"), "gtest m2 ik 1");
    EXPECT_EQ(m2("ikmove " + ent + " 0 0 0 1"), "gtest m2 ikmove 0");  // no IK bone left

    server.writeStdin("quit\n");
    EXPECT_EQ(server.wait().exitCode, 0) << server.errSoFar();
}

}  // namespace
