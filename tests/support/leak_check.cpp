/*
 * Switches leak checking off in two ways: a flag that the sanitizer's exit hook reads in this
 * process, and an environment change that child processes inherit until the destructor undoes it.
 */
#include "tests/support/leak_check.h"

#include <cstdlib>

namespace {
bool skipLeakCheck = false;
}

// LeakSanitizer asks this before its check at exit.
extern "C" int __lsan_is_turned_off() { return skipLeakCheck ? 1 : 0; }

namespace corvane_test {

void SkipLeakCheckInThisProcess() { skipLeakCheck = true; }

ChildLeakCheckOff::ChildLeakCheckOff() {
    const char *old = getenv("ASAN_OPTIONS");
    // Kept apart from old_ so that a variable set to an empty string is restored as empty, not
    // removed.
    had_ = old != nullptr;
    if (old) old_ = old;
    const std::string options = old_.empty() ? "detect_leaks=0" : old_ + ":detect_leaks=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
}

ChildLeakCheckOff::~ChildLeakCheckOff() {
    if (had_)
        setenv("ASAN_OPTIONS", old_.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
}

}  // namespace corvane_test
