// A script's center print reaching a connected client: "!" sends the text
// to every client and prints nothing, "@" sends it whole and prints it.
#include "tests/process/stream_env.h"
#include "tests/support/ksb_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

bool Has(const corvane_test::TestClient &c, const std::string &text) {
    return std::find(c.serverCommands.begin(), c.serverCommands.end(), text) != c.serverCommands.end();
}

TEST(StreamScript, CenterPrintsReachTheClient) {
    stream_env::ActiveGame game({"+set", "developer", "1"});
    game.dirs.writeBaseFile("scripts/hi.KSB", ksbw::Image("print \"!Hello\"\nprint \"@Hi\""));
    ASSERT_TRUE(game.Start()) << game.server->errSoFar();
    game.server->writeStdin("gtest skarn init\ngtest skarn ent 5 speaker\ngtest skarn run 5 scripts/hi\n");
    ASSERT_TRUE(game.server->waitForErr("gtest skarn run 1\n")) << game.server->errSoFar();
    corvane_test::TestClient &c = game.c;
    EXPECT_TRUE(c.WaitFor([&] {
        c.SendMessage({c.MakeCmd()});
        return Has(c, "cp \"Hello\"") && Has(c, "cp \"@Hi\"");
    }));
    ASSERT_TRUE(game.server->waitForErr("^2INFO: @Hi\n")) << game.server->errSoFar();
    EXPECT_EQ(game.server->errSoFar().find("INFO: !Hello"), std::string::npos);
    game.server->writeStdin("quit\n");
}

}  // namespace
