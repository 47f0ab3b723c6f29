// Signal handling: deferred hang-up and quit, direct synchronous signals, and
// the double-signal rule.
#include "common/common.h"
#include "platform/sys_process.h"
#include "platform/sys_public.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

// SIGHUP only records the signal; the frame loop's check performs the shutdown.
TEST(SysSignals, HangupIsDeferredToTheFrameLoop) {
    EXPECT_EXIT(
        {
            Sys_SigHandler(SIGHUP);
            fprintf(stderr, "handler returned\n");
            Sys_HandlePendingSignal();
        },
        ::testing::ExitedWithCode(2), "handler returned");
}

TEST(SysSignals, NothingPendingReturns) {
    EXPECT_EXIT(
        {
            Sys_HandlePendingSignal();
            fprintf(stderr, "check returned\n");
            exit(0);
        },
        ::testing::ExitedWithCode(0), "check returned");
}

// The synchronous signals exit from the handler itself, with no shutdown:
// only the message is written.
TEST(SysSignals, SynchronousSignalExitsAtOnce) {
    EXPECT_EXIT(
        {
            Sys_SigHandler(SIGBUS);
            exit(9);  // reached only if the handler returned
        },
        ::testing::ExitedWithCode(2), "^Received signal " + std::to_string(SIGBUS) + ", exiting...\n$");
}

TEST(SysSignals, SecondSignalIsADoubleFault) {
    EXPECT_EXIT(
        {
            Sys_SigHandler(SIGHUP);
            Sys_SigHandler(SIGQUIT);
        },
        ::testing::ExitedWithCode(2), "DOUBLE SIGNAL FAULT: Received signal 3, exiting...\n");
}
