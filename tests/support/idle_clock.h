#pragma once

// How long a test has done nothing: the time in which none of its threads,
// and none of the processes it started, ran, waited for a processor or
// waited for the disk. Every wait of the tests is limited in such time
// (test_support.h), so a test that hangs (it waits for something that never
// comes, and uses no processor meanwhile) runs into its limit, while one that
// a busy machine slows down never does: its threads wait for a processor, or
// for the disk to give back a page of a program or library that memory was
// short of, while they are held up, and that waiting counts as activity, as
// their running does.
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
// The kernel counts a wait for a processor only once it has ended, and keeps
// no time of waits for the disk (delay accounting, which would, is off by
// default). So a reading adds no idle time at all when one of their threads,
// other than the reading one, is running or waiting for a processor as it is
// made, or is waiting for the disk or was at the last reading, or when one of
// their processes read from the disk since the last reading (a page of a
// program or library read back, a file read from the storage). A thread
// stuck for ever in a wait nothing can end (on an unreachable network file
// system) keeps the clock from running: CTest's time-out ends that.
//
// The desktop session a test runs in (run_on_desktop.sh: its X server and
// accessibility bus, named in KAVRO_DESKTOP_PROCESSES) counts as the test's
// own processes do: a test waiting for its X server's answer while a busy
// machine holds that server up is not idle, and one whose server answers
// nothing, with nothing running, is.
//
// The clock's own readings and the waits' own polling are activity too, but a
// sleeping thread that wakes is given a processor at once even on a busy
// machine, so they hold the clock back by a small part only: a hang is still
// caught, a little later. Used on one thread.

#include <chrono>
#include <map>
#include <vector>

namespace kavro::test {

class IdleClock final {
public:
    // The environment variable that names the desktop session's processes
    // (process ids, separated by spaces), read as the clock is made.
    static constexpr char kDesktopProcessesVariable[] = "KAVRO_DESKTOP_PROCESSES";

    IdleClock();

    // The idle time since construction, read now.
    [[nodiscard]] std::chrono::milliseconds idle();

private:
    struct Activity {
        long long time = 0; // nanoseconds
        // Something was at work, as far as the kernel tells, through the
        // whole time since the last reading.
        bool throughout = false;
    };
    [[nodiscard]] Activity activitySinceLastReading();

    // At most this much of what readings had over their wall time makes up
    // for what the next ones miss.
    static constexpr std::chrono::nanoseconds kMostCredit = std::chrono::milliseconds(100);

    // What the last reading counted of each thread (by thread id): the
    // nanoseconds it had waited for a processor (this process's threads) or
    // had run and waited (its descendants' threads), and whether it was
    // waiting for the disk.
    struct ThreadCount {
        long long counted = 0;
        bool blocked = false;
    };
    using Threads = std::map<long, ThreadCount>;
    // Each process's reads from the disk (by process id) at the last reading.
    using Processes = std::map<long, long long>;

    std::chrono::steady_clock::time_point m_lastReading;
    std::chrono::nanoseconds m_idle{0};
    std::chrono::nanoseconds m_credit{0};
    Threads m_threads;
    Processes m_reads;
    long long m_ownProcessorTime = 0; // this process's, exited threads too
    long long m_reapedProcessorTime = 0;
    // The desktop session's processes (kDesktopProcessesVariable).
    std::vector<long> m_desktopProcesses;
};

} // namespace kavro::test
