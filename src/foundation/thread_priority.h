#pragma once

// Background priority for threads that work ahead of what the user sees
// (pictures drawn before they are shown). Such a thread yields the processor
// to the GUI thread and to the threads the GUI thread waits on (the toolkit
// blends large pictures on a pool of its own while painting): on a machine
// whose cores are all busy, work ahead at the same priority holds up frames.
//
//   startOnWorker(&m_pool, [summary] {
//       lowerToBackgroundPriority();
//       return drawPicture(summary);
//   });
//
// Threads: any; it changes the calling thread alone.

#include <chrono>
#include <optional>

namespace kavro {

// How far below the process's main thread a background thread runs, in nice steps.
inline constexpr int kBackgroundNiceSteps = 10;

// Lowers the calling thread's priority (its nice value; Linux keeps one per
// thread) to the main thread's lowered by kBackgroundNiceSteps, at most the
// lowest there is. It never raises a thread's priority, so calling it again
// changes nothing, and the main thread keeps its own (false there). Whether
// the thread now runs at that priority or below.
bool lowerToBackgroundPriority();

// What a thread has had of the processors: the time it ran and the time it
// waited, ready to run, for one (not asleep, nor waiting for the disk).
struct ProcessorTimes {
    std::chrono::nanoseconds ran{0};
    std::chrono::nanoseconds waited{0};
};

// The calling thread's since it began (the scheduler's statistics); none where
// the kernel keeps none.
std::optional<ProcessorTimes> threadProcessorTimes();

// Whether the work a thread did from `before` to `after` was starved: it
// waited for a processor longer than it ran, that is got less than half of one
// while it had work. None when it neither ran nor waited long enough to tell
// (kStarvedWait): a thread that wakes may wait a few milliseconds for its turn
// on any machine. In the background beside programs that keep every processor
// busy a thread gets about a tenth of one; on a machine with a processor to
// spare it waits next to nothing.
std::optional<bool> wasStarved(const ProcessorTimes& before, const ProcessorTimes& after);

// The least running or waiting that tells whether a thread was starved.
inline constexpr std::chrono::milliseconds kStarvedWait{100};

} // namespace kavro
