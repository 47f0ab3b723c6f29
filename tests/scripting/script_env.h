// What the scripting unit tests stand on: the zone (started once per test
// program) and a recorder in place of the scripting debug print.
#pragma once

#include "common/common.h"
#include "scripting/skarn_core.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace corvane_test {

class ZoneEnv : public testing::Environment {
public:
    void SetUp() override { Com_InitZoneMemory(); }
};

// The texts printed through the scripting debug print while it lives, with
// their levels ("<level>:<text>").
class ScriptPrints {
public:
    ScriptPrints() {
        Lines().clear();
        saved_ = skarn_debugPrint;
        skarn_debugPrint = &Record;
    }
    ~ScriptPrints() { skarn_debugPrint = saved_; }
    const std::vector<std::string> &lines() const { return Lines(); }
    void clear() { Lines().clear(); }
    static void Record(int level, const char *fmt, ...) {
        char text[2048];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(text, sizeof(text), fmt, ap);
        va_end(ap);
        Lines().push_back(std::to_string(level) + ":" + text);
    }

private:
    static std::vector<std::string> &Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    skarnDebugPrint_t saved_;
};

}  // namespace corvane_test
