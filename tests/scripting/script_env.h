// What the scripting unit tests stand on: the zone (started once per test
// program) and a recorder of the scripting debug print.
#pragma once

#include "common/common.h"
#include "scripting/skarn_core.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

namespace corvane_test {

class ZoneEnv : public testing::Environment {
public:
    void SetUp() override { Com_InitZoneMemory(); }
};

// Records the scripting debug print while it lives.
class ScriptPrints : public LevelPrints {
public:
    ScriptPrints() : saved_(SKARN_GetDebugPrint()) { SKARN_SetDebugPrint(&LevelPrints::Record); }
    ~ScriptPrints() { SKARN_SetDebugPrint(saved_); }

private:
    skarnDebugPrint_t saved_;
};

}  // namespace corvane_test
