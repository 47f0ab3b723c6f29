#pragma once
// Turning the leak check off for one process of a test's own, where that
// process must leak: it ends through the fatal-error exit, which frees the
// zone while pk3 archives that the zone's records point at are still open.
// Everything else in the test run keeps the leak check.
#include <string>

namespace corvane_test {

// In a death test's child: its exit skips the leak check.
void SkipLeakCheckInThisProcess();

// While alive, servers this test starts run without the leak check (the
// sanitizer options of their environment gain detect_leaks=0); the test
// process itself keeps its own check.
class ChildLeakCheckOff {
public:
    ChildLeakCheckOff();
    ~ChildLeakCheckOff();
    ChildLeakCheckOff(const ChildLeakCheckOff &) = delete;
    ChildLeakCheckOff &operator=(const ChildLeakCheckOff &) = delete;

private:
    bool had_ = false;
    std::string old_;
};

}  // namespace corvane_test
