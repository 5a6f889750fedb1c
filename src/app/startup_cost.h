#pragma once

// What the launch costs the machine: the process's CPU time (every thread,
// since exec, the dynamic loader's work before main() included) when the user
// first sees a window (the dashboard, or a second start's question whether to
// open another instance), and when the start-up task begins. Each moment is
// logged once per process, at the completion level:
//
//   "Start-up: first window painted after 212 ms of CPU"
//   "Start-up: start-up task began after 371 ms of CPU"
//
// CPU time, not wall time: on a busy machine the wall time is the other
// processes' as much as ours. bench/app/startup_cpu.sh reads these lines.
//
//   StartupCost::watchFirstPaint(*dashboardWindow, [] { prepareTlsInBackground(); });
//   StartupCost::startupTaskBegan();
//
// Main thread only.

#include <chrono>
#include <functional>

class QWidget;

namespace kavro::StartupCost {

// The CPU time this process has used so far, all its threads counted.
[[nodiscard]] std::chrono::microseconds processCpuTime();

// Logs the first moment's line once `window` has painted its first frame;
// nothing when a window of this process was painted before. Then runs
// `afterFirstFrame` (when given) in either case: work the first frame does
// not need waits for it instead of competing with it.
void watchFirstPaint(QWidget& window, std::function<void()> afterFirstFrame = {});

// Logs the second moment's line, the first time it is called.
void startupTaskBegan();

} // namespace kavro::StartupCost
