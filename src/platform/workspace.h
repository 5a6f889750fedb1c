#pragma once

// The workspace facility: which applications run, which one is in front, and
// the moments that change it; also whether the displays sleep.
//
// One implementation per host (X11 / AT-SPI window activation on a Linux
// desktop, a fake in tests), created at the composition root.
//
// Threads: the Workspace object lives on the main thread. Its queries may be
// called from any thread. Its signals may be emitted from a backend's own
// thread; connect with the default connection type, so receivers get them on
// their own thread.

#include "platform/accessibility_value.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>

namespace kavro::platform {

struct RunningApplication {
    ProcessIdentifier processIdentifier = 0;
    // The application's identifier ("org.mozilla.firefox"; on Linux from its
    // desktop entry). Absent when the host cannot tell.
    std::optional<QString> bundleIdentifier;
    // The name users see ("Firefox"). Absent when the host cannot tell.
    std::optional<QString> localizedName;

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

using OptionalApplication = std::optional<RunningApplication>;

class Workspace : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Workspace)

public:
    explicit Workspace(QObject* parent = nullptr);
    ~Workspace() override;

    // The application that receives the user's input; none when the host cannot tell.
    [[nodiscard]] virtual OptionalApplication frontmostApplication() const = 0;
    // Every running application the host knows of, in the host's order.
    [[nodiscard]] virtual QList<RunningApplication> runningApplications() const = 0;

    // How often the window in front changed (an application activated, or
    // another window of the one in front), counted when the host saw it,
    // before its signal reaches anyone: a reader compares it before and after
    // reading an application's windows to tell whether what it read comes
    // from before such a change. Any thread.
    [[nodiscard]] std::uint64_t frontChanges() const { return m_frontChanges.load(); }

protected:
    // Backends: the window in front changed (before announcing it).
    void countFrontChange() { m_frontChanges.fetch_add(1); }

signals:
    // An application came to the front. The application is absent when the
    // host announced the change without saying which one.
    void applicationActivated(const kavro::platform::OptionalApplication& application);
    // An application stopped being frontmost; absent as above.
    void applicationDeactivated(const kavro::platform::OptionalApplication& application);
    // Another window of the frontmost application came to the front (a new
    // window, or one brought forward): no application was activated.
    void frontWindowChanged();
    // A window of another application (`processIdentifier`; 0 when the
    // window names none) came to the front, announced before the host knows
    // that application: applicationActivated follows once it does (a busy
    // desktop may take seconds), and until then no application is frontmost.
    void frontApplicationAnnounced(kavro::platform::ProcessIdentifier processIdentifier);
    // An application quit; runningApplicationsChanged follows.
    void applicationTerminated(const kavro::platform::RunningApplication& application);
    // The list of running applications changed (a launch or a termination).
    void runningApplicationsChanged();
    // The displays went to sleep, and woke again.
    void screensDidSleep();
    void screensDidWake();

private:
    std::atomic<std::uint64_t> m_frontChanges{0};
};

} // namespace kavro::platform

Q_DECLARE_METATYPE(kavro::platform::RunningApplication)
Q_DECLARE_METATYPE(kavro::platform::OptionalApplication)
