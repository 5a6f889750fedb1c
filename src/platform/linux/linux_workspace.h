#pragma once

// The workspace on a Linux desktop.
//
// The frontmost application is the owner of the active window: with an X11
// window manager, the window it announces (_NET_ACTIVE_WINDOW and the window's
// _NET_WM_PID); without one (a bare X server, Wayland), the application whose
// window AT-SPI last reported activated ("window:activate"). Until the first
// such event, without a window manager several applications may say their
// window is active (nobody deactivates them): the one whose window holds the
// keyboard focus wins, else the one that came onto the bus last. Another
// window of the application in front coming forward (the active X11 window,
// or AT-SPI's activation of a window of the same application) is announced
// as frontWindowChanged; a window manager that comes up later, naming first a
// window of the application AT-SPI had in front, announces nothing (it names
// the window already in front). A window manager's change to a window of
// another application is announced at once as frontApplicationAnnounced,
// while the application is identified on the session thread. The running
// applications are those on the accessibility bus, refreshed on window events
// and every few seconds, which is also when terminations show.
//
// Display sleep and wake follow the session's screensaver (ActiveChanged of
// org.freedesktop.ScreenSaver and org.gnome.ScreenSaver) and logind's
// PrepareForSleep: the screens sleep while either says so.
//
// Signals come from the session thread (the application changes) or the main
// thread (sleep and wake); see Workspace.

#include "platform/workspace.h"

#include <QLatin1String>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace kavro::platform::linux_desktop {

class AtspiSession;

class LinuxWorkspace final : public Workspace {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinuxWorkspace)

public:
    struct Options {
        bool useX11 = true; // false: AT-SPI window events only
        std::chrono::milliseconds refreshInterval{2000};
    };

    static constexpr QLatin1String kScreenSaverInterface{"org.freedesktop.ScreenSaver"};
    static constexpr QLatin1String kScreenSaverPath{"/org/freedesktop/ScreenSaver"};
    static constexpr QLatin1String kKdeScreenSaverPath{"/ScreenSaver"};
    static constexpr QLatin1String kGnomeScreenSaverInterface{"org.gnome.ScreenSaver"};
    static constexpr QLatin1String kGnomeScreenSaverPath{"/org/gnome/ScreenSaver"};
    static constexpr QLatin1String kActiveChangedSignal{"ActiveChanged"};
    static constexpr QLatin1String kLogindInterface{"org.freedesktop.login1.Manager"};
    static constexpr QLatin1String kLogindPath{"/org/freedesktop/login1"};
    static constexpr QLatin1String kPrepareForSleepSignal{"PrepareForSleep"};

    // Returns at once; the applications and the front follow from the session
    // thread (applicationActivated announces the first front).
    LinuxWorkspace(std::shared_ptr<AtspiSession> session, Options options, QObject* parent = nullptr);
    explicit LinuxWorkspace(std::shared_ptr<AtspiSession> session, QObject* parent = nullptr);
    // Waits for the session thread to let go of this workspace (at most one
    // request's time-out).
    ~LinuxWorkspace() override;

    [[nodiscard]] OptionalApplication frontmostApplication() const override;
    [[nodiscard]] QList<RunningApplication> runningApplications() const override;

    // Whether the first look at the desktop is done (the workspace starts
    // without blocking; until then it knows no applications).
    [[nodiscard]] bool isReady() const;
    // Whether an X11 window manager decides the frontmost application.
    [[nodiscard]] bool followsX11() const;
    // How many of the window manager's changes were heard so far (a test
    // waits on it to make two changes in a row heard apart).
    [[nodiscard]] std::uint64_t announcementsHeard() const;

    // The frontmost application at start-up without a window manager: of the
    // applications whose window says it is active (in the bus's order), the
    // one with the keyboard focus, else the last.
    [[nodiscard]] static std::optional<ProcessIdentifier>
    chooseFront(const QList<ProcessIdentifier>& withActiveWindow, std::optional<ProcessIdentifier> focused);

private slots:
    void screenSaverActiveChanged(bool active);
    void prepareForSleep(bool sleeping);

private:
    class Tracker; // lives on the session thread

    void setSleepReason(bool& reason, bool value);

    // Called on the session thread by the tracker.
    // `announcement`: the window manager's change it applies (settled with it).
    void publishFront(const OptionalApplication& application, std::optional<std::uint64_t> announcement);
    void publishRunning(const QList<RunningApplication>& applications);

    // The window manager's announcements, numbered as heard (on the thread
    // that hears them); the session thread applies only the last.
    struct Announcement {
        std::uint64_t number = 0;
        bool otherApplication = false; // a window of another application than the one published
    };
    // Counts an announcement: of a window of `windowProcess` (0: the window
    // names none) in front, or none: no window, or the same one as before.
    // A window of another application than the one published leaves none in
    // front until the session thread has settled the announcement.
    Announcement countAnnouncement(std::optional<ProcessIdentifier> windowProcess);
    [[nodiscard]] bool isLastAnnouncement(std::uint64_t announcement) const;
    // The session thread published what `announcement` said.
    void settleAnnouncement(std::uint64_t announcement);
    void settleAnnouncementLocked(std::uint64_t announcement);

    std::shared_ptr<AtspiSession> m_session;
    std::unique_ptr<Tracker> m_tracker; // session thread only
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_followsX11{false};

    mutable std::mutex m_mutex;
    OptionalApplication m_frontmost;
    QList<RunningApplication> m_running;
    std::uint64_t m_announcements = 0;
    // An application not published yet was announced in front (by the
    // announcement numbered m_unknownFrontSince): none is.
    bool m_frontAnnounced = false;
    std::uint64_t m_unknownFrontSince = 0;

    // Main thread.
    bool m_screenSaverActive = false;
    bool m_systemSleeping = false;
};

} // namespace kavro::platform::linux_desktop
