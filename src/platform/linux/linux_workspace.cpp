#include "platform/linux/linux_workspace.h"

#include "foundation/log.h"
#include "platform/linux/application_identity.h"
#include "platform/linux/atspi_session.h"
#include "platform/linux/glib_loop_thread.h"
#include "platform/linux/platform_linux_texts.h"
#include "platform/linux/x11_active_window.h"

#include <QDBusConnection>

#include <atspi/atspi.h>
#include <glib-unix.h>

#include <atomic>
#include <map>
#include <vector>

namespace kavro::platform::linux_desktop {

// Follows the applications and the active window on the session thread, and
// publishes what it finds through the workspace. The window manager's
// announcements are heard on a thread of their own: the session thread waits
// on a busy application's answers for seconds at a time, and another window
// coming to the front must be announced at once all the same (a reader
// withdraws what it read of the window behind). Of the announcements queued
// for the session thread meanwhile, only the last is applied: the window
// manager names no window for a moment between two, and applying that late
// would deactivate and activate again the application already announced.
class LinuxWorkspace::Tracker final {
public:
    Tracker(LinuxWorkspace& owner, AtspiSession& session, Options options)
        : m_owner(owner)
        , m_session(session) {
        refreshApplications();
        if (options.useX11)
            watchX11();
        if (!m_x11Decides.load())
            followAtspiWindows();
        if (m_x11 != nullptr)
            hearX11();
        m_refresh = g_timeout_source_new(static_cast<guint>(options.refreshInterval.count()));
        g_source_set_callback(m_refresh, &Tracker::refreshTick, this, nullptr);
        g_source_attach(m_refresh, m_session.thread().context());
        m_owner.m_ready.store(true);
    }

    ~Tracker() {
        for (const auto id : m_listeners)
            m_session.removeListener(id);
        for (GSource* source : {m_refresh, m_x11Source}) {
            if (source != nullptr) {
                g_source_destroy(source);
                g_source_unref(source);
            }
        }
        // An announcement being heard ends first; what it queued here finds
        // the tracker gone (m_alive).
        m_x11Thread.reset();
    }

    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;

    void setX11Decides(bool decides) {
        m_x11Decides.store(decides);
        m_owner.m_followsX11.store(decides);
    }

private:
    void watchX11() {
        m_x11 = X11ActiveWindow::connect();
        if (!m_x11) {
            KLOG(LogLevel::kRecoverable, PlatformLinuxTexts::x11Unavailable);
            return;
        }
        followX11();
        if (!m_x11Decides.load())
            KLOG(LogLevel::kDetail, PlatformLinuxTexts::noActiveWindowProperty);
    }

    // From here on the X11 connection is the announcements thread's alone.
    void hearX11() {
        m_x11Thread = std::make_unique<GLibLoopThread>();
        m_x11Source = g_unix_fd_source_new(m_x11->fd(), G_IO_IN);
        g_source_set_callback(m_x11Source, G_SOURCE_FUNC(&Tracker::x11Readable), this, nullptr);
        g_source_attach(m_x11Source, m_x11Thread->context());
    }

    // (The announcements thread.) Another window of the application in front
    // is announced here and now; the rest waits for the session thread.
    static gboolean x11Readable(gint /*fd*/, GIOCondition /*condition*/, gpointer data) {
        auto& tracker = *static_cast<Tracker*>(data);
        const auto active = currentActiveWindow(*tracker.m_x11);
        const std::uint64_t announcement = tracker.announce(active);
        tracker.m_session.post([&tracker, alive = std::weak_ptr(tracker.m_alive), active, announcement] {
            if (!alive.expired() && tracker.m_owner.isLastAnnouncement(announcement))
                tracker.applyX11(active, announcement);
        });
        return G_SOURCE_CONTINUE;
    }

    void followX11() {
        const auto active = currentActiveWindow(*m_x11);
        applyX11(active, announce(active));
    }

    // Says at once that another window came to the front: of the application
    // published in front (frontWindowChanged), or of another one, which the
    // session thread names later (until then none is in front). No window
    // (the window manager between two) changes nothing yet: the window that
    // follows is compared with the one before it. Returns the announcement's
    // number.
    std::uint64_t announce(const std::optional<ActiveWindowSource::Active>& active) {
        if (!active.has_value() || active->window == 0)
            return m_owner.countAnnouncement(std::nullopt).number;
        const std::uint32_t before = std::exchange(m_frontWindow, active->window);
        if (before == active->window)
            return m_owner.countAnnouncement(std::nullopt).number;
        const ProcessIdentifier pid = active->processIdentifier;
        const Announcement announcement = m_owner.countAnnouncement(pid);
        // A window manager that comes up after the workspace began following
        // AT-SPI's activations first names the window those had in front:
        // of the application published in front, it is no window come
        // forward (a reader would drop the page it holds, and read it again).
        if (before == 0 && !announcement.otherApplication)
            return announcement.number;
        m_owner.countFrontChange();
        if (announcement.otherApplication)
            emit m_owner.frontApplicationAnnounced(pid);
        else
            emit m_owner.frontWindowChanged();
        return announcement.number;
    }

    // Every change ends with the window that is active now. None (the window
    // manager between two windows, or the desktop itself in front) leaves no
    // application in front until the next change; following goes on.
    void applyX11(const std::optional<ActiveWindowSource::Active>& active, std::uint64_t announcement) {
        // (No window manager any more: AT-SPI's activations name the front.)
        setX11Decides(active.has_value());
        if (!active.has_value()) {
            m_owner.settleAnnouncement(announcement);
        } else if (active->window == 0 || active->processIdentifier == 0) {
            setFront(std::nullopt, active->window != 0, announcement);
        } else {
            ApplicationTraits& traits = traitsOf(active->processIdentifier);
            traits.windowClass = active->windowClass;
            traits.windowInstance = active->windowInstance;
            setFront(active->processIdentifier, false, announcement);
        }
    }

    void followAtspiWindows() {
        m_listeners.push_back(m_session.addListener(QStringLiteral("window:activate"),
                                                    [this](AtspiEvent&, ProcessIdentifier sender) {
                                                        if (m_x11Decides.load() || sender <= 0)
                                                            return;
                                                        refreshApplications();
                                                        // Another window of the application in front.
                                                        if (m_front == sender) {
                                                            m_owner.countFrontChange();
                                                            emit m_owner.frontWindowChanged();
                                                        }
                                                        setFront(sender);
                                                    }));
        // Two applications' events reach us in any order: one deactivated may
        // have been heard after the one activated in its place. So the front
        // is then whichever application's window says it is active, if any.
        m_listeners.push_back(m_session.addListener(
            QStringLiteral("window:deactivate"), [this](AtspiEvent&, ProcessIdentifier sender) {
                if (!m_x11Decides.load() && m_front.has_value() && *m_front == sender)
                    setFront(applicationWithActiveWindow(sender));
            }));
        for (const char* type : {"window:create", "window:destroy"}) {
            m_listeners.push_back(
                m_session.addListener(QString::fromLatin1(type),
                                      [this](AtspiEvent&, ProcessIdentifier) { refreshApplications(); }));
        }
        // Until a window is activated, the front is the application whose
        // window says it is active.
        if (!m_front.has_value()) {
            if (const auto pid = applicationWithActiveWindow())
                setFront(*pid);
        }
    }

    // `deactivated`: an application just heard to have no active window, whatever its
    // answer still says.
    std::optional<ProcessIdentifier>
    applicationWithActiveWindow(std::optional<ProcessIdentifier> deactivated = std::nullopt) {
        QList<ProcessIdentifier> candidates;
        for (auto& application : m_session.applications()) {
            if (application.processIdentifier == deactivated) {
                g_object_unref(application.accessible);
                continue;
            }
            m_session.requests().add();
            GError* error = nullptr;
            const gint count = atspi_accessible_get_child_count(application.accessible, &error);
            g_clear_error(&error);
            bool active = false;
            for (gint index = 0; !active && index < std::min(count, 64); ++index) {
                m_session.requests().add(2); // the window and its states
                AtspiAccessible* window =
                    atspi_accessible_get_child_at_index(application.accessible, index, &error);
                g_clear_error(&error);
                if (window == nullptr)
                    continue;
                AtspiStateSet* states = atspi_accessible_get_state_set(window);
                active = states != nullptr && atspi_state_set_contains(states, ATSPI_STATE_ACTIVE);
                if (states != nullptr)
                    g_object_unref(states);
                g_object_unref(window);
            }
            if (active && application.processIdentifier > 0)
                candidates.append(application.processIdentifier);
            g_object_unref(application.accessible);
        }
        std::optional<ProcessIdentifier> focused;
        if (m_x11 != nullptr) {
            focused = m_x11->focusedProcess();
            // A window manager that came up meanwhile may have announced a
            // window while the focus was asked for, out of the connection's sight.
            followX11();
        }
        if (m_x11Decides.load())
            return std::nullopt;
        return LinuxWorkspace::chooseFront(candidates, focused);
    }

    static gboolean refreshTick(gpointer data) {
        static_cast<Tracker*>(data)->refreshApplications();
        return G_SOURCE_CONTINUE;
    }

    void refreshApplications() {
        QList<RunningApplication> running;
        for (auto& application : m_session.applications()) {
            const ProcessIdentifier pid = application.processIdentifier;
            if (pid > 0) {
                traitsOf(pid).toolkitName = application.name;
                running.append(identify(pid));
            }
            g_object_unref(application.accessible);
        }
        if (running == m_running)
            return;
        const QList<RunningApplication> previous = std::exchange(m_running, running);
        for (const auto& application : previous) {
            const bool stillRunning = std::any_of(running.begin(), running.end(), [&](const auto& candidate) {
                return candidate.processIdentifier == application.processIdentifier;
            });
            if (stillRunning)
                continue;
            m_traits.erase(application.processIdentifier);
            if (m_front == application.processIdentifier)
                setFront(std::nullopt);
            emit m_owner.applicationTerminated(application);
        }
        m_owner.publishRunning(m_running);
    }

    // `pid` none: no application is in front; `unnamed`: one is, but the
    // desktop did not say which. `announcement`: the window manager's change
    // this applies, settled as the front is published (before anyone hears
    // of the activation, which then finds the application in front).
    void setFront(std::optional<ProcessIdentifier> pid, bool unnamed = false,
                  std::optional<std::uint64_t> announcement = std::nullopt) {
        if (pid == m_front && !unnamed) {
            if (announcement.has_value())
                m_owner.settleAnnouncement(*announcement);
            return;
        }
        const OptionalApplication previous = m_frontApplication;
        m_front = pid;
        m_frontApplication = pid.has_value() ? OptionalApplication(identify(*pid)) : std::nullopt;
        m_owner.publishFront(m_frontApplication, announcement);
        if (previous.has_value())
            emit m_owner.applicationDeactivated(previous);
        if (m_frontApplication.has_value() || unnamed) {
            m_owner.countFrontChange();
            emit m_owner.applicationActivated(m_frontApplication);
        }
    }

    ApplicationTraits& traitsOf(ProcessIdentifier pid) {
        auto it = m_traits.find(pid);
        if (it == m_traits.end())
            it = m_traits.emplace(pid, processTraits(pid)).first;
        return it->second;
    }

    RunningApplication identify(ProcessIdentifier pid) {
        const ApplicationTraits& traits = traitsOf(pid);
        return {pid, applicationIdentifier(traits), applicationName(traits)};
    }

    LinuxWorkspace& m_owner;
    AtspiSession& m_session;
    std::unique_ptr<X11ActiveWindow> m_x11;
    GSource* m_x11Source = nullptr;
    std::unique_ptr<GLibLoopThread> m_x11Thread; // once the constructor is done with m_x11
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    GSource* m_refresh = nullptr;
    std::vector<AtspiSession::ListenerId> m_listeners;
    std::atomic<bool> m_x11Decides{false};
    std::optional<ProcessIdentifier> m_front;
    // The last X11 window that was in front (0: none yet); the announcements
    // thread's once it runs.
    std::uint32_t m_frontWindow = 0;
    OptionalApplication m_frontApplication;
    QList<RunningApplication> m_running;
    std::map<ProcessIdentifier, ApplicationTraits> m_traits;
};

LinuxWorkspace::LinuxWorkspace(std::shared_ptr<AtspiSession> session, QObject* parent)
    : LinuxWorkspace(std::move(session), Options{}, parent) {}

LinuxWorkspace::LinuxWorkspace(std::shared_ptr<AtspiSession> session, Options options, QObject* parent)
    : Workspace(parent)
    , m_session(std::move(session)) {
    // The first look at the desktop asks the bus: the tracker starts on the
    // session thread and announces what it finds.
    m_session->post([this, options] { m_tracker = std::make_unique<Tracker>(*this, *m_session, options); });

    auto sessionBus = QDBusConnection::sessionBus();
    for (const auto& [path, interface] : {std::pair{kScreenSaverPath, kScreenSaverInterface},
                                          std::pair{kKdeScreenSaverPath, kScreenSaverInterface},
                                          std::pair{kGnomeScreenSaverPath, kGnomeScreenSaverInterface}}) {
        sessionBus.connect(QString(), path, interface, kActiveChangedSignal, this,
                           SLOT(screenSaverActiveChanged(bool)));
    }
    QDBusConnection::systemBus().connect(QString(), kLogindPath, kLogindInterface, kPrepareForSleepSignal,
                                         this, SLOT(prepareForSleep(bool)));
}

LinuxWorkspace::~LinuxWorkspace() {
    m_session->invoke([this] { m_tracker.reset(); });
}

OptionalApplication LinuxWorkspace::frontmostApplication() const {
    const std::lock_guard lock(m_mutex);
    if (m_frontAnnounced)
        return std::nullopt;
    return m_frontmost;
}

LinuxWorkspace::Announcement
LinuxWorkspace::countAnnouncement(std::optional<ProcessIdentifier> windowProcess) {
    const std::lock_guard lock(m_mutex);
    ++m_announcements;
    if (!windowProcess.has_value())
        return {m_announcements, false};
    // The application published in front stays so, also after another one
    // was announced meanwhile (and is not known yet).
    m_frontAnnounced =
        *windowProcess == 0 || !m_frontmost.has_value() || m_frontmost->processIdentifier != *windowProcess;
    if (m_frontAnnounced)
        m_unknownFrontSince = m_announcements;
    return {m_announcements, m_frontAnnounced};
}

std::uint64_t LinuxWorkspace::announcementsHeard() const {
    const std::lock_guard lock(m_mutex);
    return m_announcements;
}

bool LinuxWorkspace::isLastAnnouncement(std::uint64_t announcement) const {
    const std::lock_guard lock(m_mutex);
    return announcement == m_announcements;
}

void LinuxWorkspace::settleAnnouncement(std::uint64_t announcement) {
    const std::lock_guard lock(m_mutex);
    settleAnnouncementLocked(announcement);
}

void LinuxWorkspace::settleAnnouncementLocked(std::uint64_t announcement) {
    // An announcement after the one that left the front unknown names the
    // window in front as well (the same window again, or none).
    if (announcement >= m_unknownFrontSince)
        m_frontAnnounced = false;
}

QList<RunningApplication> LinuxWorkspace::runningApplications() const {
    const std::lock_guard lock(m_mutex);
    return m_running;
}

bool LinuxWorkspace::followsX11() const {
    return m_followsX11.load();
}

std::optional<ProcessIdentifier> LinuxWorkspace::chooseFront(const QList<ProcessIdentifier>& withActiveWindow,
                                                             std::optional<ProcessIdentifier> focused) {
    if (withActiveWindow.isEmpty())
        return std::nullopt;
    if (focused.has_value() && withActiveWindow.contains(*focused))
        return focused;
    // Applications join the bus as they start, and a new window is activated.
    return withActiveWindow.constLast();
}

bool LinuxWorkspace::isReady() const {
    return m_ready.load();
}

void LinuxWorkspace::publishFront(const OptionalApplication& application,
                                  std::optional<std::uint64_t> announcement) {
    const std::lock_guard lock(m_mutex);
    m_frontmost = application;
    if (announcement.has_value())
        settleAnnouncementLocked(*announcement);
}

void LinuxWorkspace::publishRunning(const QList<RunningApplication>& applications) {
    {
        const std::lock_guard lock(m_mutex);
        m_running = applications;
    }
    emit runningApplicationsChanged();
}

void LinuxWorkspace::screenSaverActiveChanged(bool active) {
    setSleepReason(m_screenSaverActive, active);
}

void LinuxWorkspace::prepareForSleep(bool sleeping) {
    setSleepReason(m_systemSleeping, sleeping);
}

void LinuxWorkspace::setSleepReason(bool& reason, bool value) {
    const bool wasAsleep = m_screenSaverActive || m_systemSleeping;
    reason = value;
    const bool asleep = m_screenSaverActive || m_systemSleeping;
    if (asleep && !wasAsleep)
        emit screensDidSleep();
    else if (!asleep && wasAsleep)
        emit screensDidWake();
}

} // namespace kavro::platform::linux_desktop
