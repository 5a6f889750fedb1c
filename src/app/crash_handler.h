#pragma once

// Writes a crash report when the process dies of a fatal signal (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT): the signal, the time, the version and a
// backtrace, into the crash folder the bug reporter attaches from, as
// "kavro-crash-<seconds since 1970>-<pid>.txt" (mode 0600). The signal then
// takes its default course, so the process still ends as it would have.
//
//   CrashHandler::install(Utilities::diagnosticReportsDirectory(),
//                         BuildInfo::shortVersion(), BuildInfo::buildVersion());
//
// The handler only makes async-signal-safe calls: everything it writes is
// prepared at installation, the backtrace library is loaded then, and it runs
// on a stack of its own so a stack overflow is reported too. Signal handlers
// are process-wide, so the prepared texts are the one piece of process-wide
// state; installing again replaces them. Install from the main thread, before
// other threads start.

#include <QString>

namespace kavro::CrashHandler {

// Creates `folder` when missing and installs the handler; false (nothing
// installed) when the folder cannot be made.
[[nodiscard]] bool install(const QString& folder, const QString& version, const QString& build);

} // namespace kavro::CrashHandler
