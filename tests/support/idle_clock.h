#pragma once

// How long a test has done nothing: the time in which none of its threads,
// and none of the processes it started, ran or waited for a processor. Every
// wait of the tests is limited in such time (test_support.h), so a test that
// hangs (it waits for something that never comes, and uses no processor
// meanwhile) runs into its limit, while one that a busy machine slows down
// never does: its threads wait for a processor while they are held up, and
// that waiting counts as activity, as their running does.
//
//   IdleClock idle;                        // starts now
//   while (!done()) {
//       ...                                // wait a little
//       if (idle.idle() > 10s) fail();     // ten seconds without anything running
//   }
//
// Each reading adds the wall time since the last one, less what the process
// and its descendants used meanwhile (processor time and time spent waiting
// for one), never less than nothing. Their threads are read from /proc; where
// the kernel keeps no waiting times, processor time alone counts. A thread or
// process that ended since the last reading takes its waiting since then
// with it (its processor time stays counted), so a clock is read often: the
// waits read theirs every tenth of a second.
//
// The clock's own readings and the waits' own polling are activity too, but a
// sleeping thread that wakes is given a processor at once even on a busy
// machine, so they hold the clock back by a small part only: a hang is still
// caught, a little later. Used on one thread.

#include <chrono>
#include <map>

namespace kavro::test {

class IdleClock final {
public:
    IdleClock();

    // The idle time since construction, read now.
    [[nodiscard]] std::chrono::milliseconds idle();

private:
    // Nanoseconds each thread (by thread id) had waited for a processor until
    // the last reading (this process's threads) or had run and waited (its
    // descendants' threads).
    using ThreadTimes = std::map<long, long long>;
    [[nodiscard]] long long activitySinceLastReading();

    // At most this much of what readings had over their wall time makes up
    // for what the next ones miss.
    static constexpr std::chrono::nanoseconds kMostCredit = std::chrono::milliseconds(100);

    std::chrono::steady_clock::time_point m_lastReading;
    std::chrono::nanoseconds m_idle{0};
    std::chrono::nanoseconds m_credit{0};
    ThreadTimes m_threads;
    long long m_ownProcessorTime = 0; // this process's, exited threads too
    long long m_reapedProcessorTime = 0;
};

} // namespace kavro::test
