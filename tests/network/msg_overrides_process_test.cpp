// The server reads the override files from its data at its first message
// and keeps running on widths the bit writer would refuse.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"

namespace {

using corvane_test::ProcessResult;
using corvane_test::RunServer;
using corvane_test::ServerDirs;

TEST(MsgOverridesProcess, WarningsOfBothFilesAndAWidthOutOfRange) {
    ServerDirs dirs;
    dirs.writeBaseFile("ext_data/MP/netf_overrides.txt", "weapon,4\nnoSuchField,3\nsolid,40\n");
    dirs.writeBaseFile("ext_data/MP/psf_overrides.txt", "weapon,5\nweapon\n");
    ProcessResult r = RunServer(dirs, {"+set", "net_port", std::to_string(corvane_test::FreeUdpPort()), "+quit"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("WARNING: Value 'noSuchField' from netf_overrides.txt is not valid\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("solid"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("WARNING: Parsing error for psf_overrides.txt\n"), std::string::npos) << r.err;
}

}  // namespace
