// The runtime pieces the console-language tests stand on (zone, cvars,
// command buffer, commands), started once per test program.
#pragma once

#include "common/common.h"

#include <gtest/gtest.h>

namespace corvane_test {

class ConsoleEnv : public testing::Environment {
public:
    void SetUp() override {
        Com_InitZoneMemory();
        Cvar_Init();
        Cbuf_Init();
        Cmd_Init();
    }
};

}  // namespace corvane_test
