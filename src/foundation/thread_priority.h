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

namespace kavro {

// How far below the process's main thread a background thread runs, in nice steps.
inline constexpr int kBackgroundNiceSteps = 10;

// Lowers the calling thread's priority (its nice value; Linux keeps one per
// thread) to the main thread's lowered by kBackgroundNiceSteps, at most the
// lowest there is. It never raises a thread's priority, so calling it again
// changes nothing, and the main thread keeps its own (false there). Whether
// the thread now runs at that priority or below.
bool lowerToBackgroundPriority();

} // namespace kavro
