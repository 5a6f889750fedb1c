#pragma once

// Ends a test program that hangs where no wait of the tests can see it (a
// thread joined for ever, a deadlock, a blocking call that never returns) or
// a test that runs away: it prints the threads' stacks (with gdb, when
// installed) and aborts once the program and the processes it started have
// done nothing for kHangLimit (IdleClock), or once the running test has used
// kProcessorBudget of processor time (ten times that in a sanitizer build).
// A busy machine makes a test slower, not idler or costlier, so neither ends
// a slow test; CTest's own time-out for the test programs only ends what
// this cannot.
//
//   HangWatchdog::start();   // once, in main, after GoogleTest's initialisation

#include <chrono>

namespace kavro::test {

class HangWatchdog final {
public:
    // Longer than any wait's limit (the waits fail the test first, with its name).
    static constexpr std::chrono::minutes kHangLimit{5};
    static constexpr std::chrono::seconds kProcessorBudget{600};

    // Starts watching this process from a thread of its own, for its
    // lifetime, and each test's processor time from its start.
    static void start();
};

} // namespace kavro::test
