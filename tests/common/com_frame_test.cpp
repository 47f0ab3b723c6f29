// Frame-time rules.
#include "common/common.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <string>

using corvane_test::PrintCapture;

// Runs Com_ModifyMsec on rows of cvar settings and frame times, checking the returned time and
// whether a hitch warning was printed. The function gets its settings through the comCvars
// pointers, so these are bound once and each row then changes the cvars behind them by name.
TEST(ComModifyMsec, Table) {
    struct Case {
        const char *timescale, *fixedtime, *cameraMode, *svRunning;
        int msec, want;
        bool hitch;
    } cases[] = {
        {"1", "0", "0", "0", 50, 50, false},
        {"0.5", "0", "0", "0", 50, 25, false},
        {"0.5", "0", "0", "0", 1, 1, false},  // 0 is raised to 1
        {"1", "7", "0", "0", 300, 7, false},
        {"0", "0", "1", "0", 50, 0, false},  // a 0 ms frame is allowed with timescale 0
        {"0", "0", "0", "0", 50, 50, false},  // timescale 0 alone leaves the time unchanged
        {"1", "0", "0", "1", 600, 600, true},
        {"1", "0", "0", "1", 6000, 5000, true},
        {"1", "0", "0", "0", 6000, 5000, false},
        {"1", "0", "0", "1", 500, 500, false},
    };
    Com_InitZoneMemory();
    Cvar_Init();
    comCvars.timescale = Cvar_Get("timescale", "1", 0);
    comCvars.fixedtime = Cvar_Get("fixedtime", "0", 0);
    comCvars.cameraMode = Cvar_Get("com_cameraMode", "0", 0);
    comCvars.sv_running = Cvar_Get("sv_running", "0", 0);
    for (const Case &c : cases) {
        Cvar_Set("timescale", c.timescale);
        Cvar_Set("fixedtime", c.fixedtime);
        Cvar_Set("com_cameraMode", c.cameraMode);
        Cvar_Set("sv_running", c.svRunning);
        // A new capture for each row keeps one row's warning out of the next.
        PrintCapture capture;
        EXPECT_EQ(Com_ModifyMsec(c.msec), c.want) << "timescale " << c.timescale << " msec " << c.msec;
        // The warning names the time passed in, not the result: 6000 is reported although 5000 is
        // returned.
        std::string hitch = "Hitch warning: " + std::to_string(c.msec) + " msec frame time\n";
        EXPECT_EQ(capture.text() == hitch, c.hitch) << capture.text();
    }
}

