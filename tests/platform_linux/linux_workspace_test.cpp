#include "desktop_fixture.h"

#include "platform/linux/atspi_session.h"
#include "platform/linux/linux_workspace.h"
#include "platform/linux/x11_active_window.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QSignalSpy>

#include <gmock/gmock.h>

#include <algorithm>
#include <csignal>
#include <future>
#include <utility>
#include <vector>

namespace kavro::platform::linux_desktop {
namespace {

using test::desktop::DesktopTest;
using namespace std::chrono_literals;

constexpr auto kWindowProgram = "kavro_platform_linux_window";

bool isWindow(const OptionalApplication& application, ProcessIdentifier pid) {
    return application.has_value() && application->processIdentifier == pid;
}

class LinuxWorkspaceTest : public DesktopTest {
protected:
    void TearDown() override {
        if (!test::desktop::missingDesktop().isEmpty())
            return;
        // Later tests find an X server without window manager again.
        test::desktop::withdrawActiveWindow();
    }

    std::unique_ptr<LinuxWorkspace> makeWorkspace(bool useX11) {
        auto workspace = std::make_unique<LinuxWorkspace>(
            test::desktop::session(), LinuxWorkspace::Options{useX11, std::chrono::milliseconds(200)});
        test::waitUntil([&] { return workspace->isReady(); });
        return workspace;
    }
};

TEST_F(LinuxWorkspaceTest, FollowsTheActiveWindowAWindowManagerAnnounces) {
    test::desktop::announceActiveWindow(windowPid());
    const auto workspace = makeWorkspace(true);
    EXPECT_TRUE(workspace->followsX11());
    const auto front = workspace->frontmostApplication();
    ASSERT_TRUE(isWindow(front, windowPid()));
    EXPECT_EQ(front->bundleIdentifier, QString::fromLatin1(kWindowProgram));
    EXPECT_TRUE(front->localizedName.has_value());

    QSignalSpy activated(workspace.get(), &Workspace::applicationActivated);
    QSignalSpy deactivated(workspace.get(), &Workspace::applicationDeactivated);
    test::desktop::announceActiveWindow(std::nullopt);
    test::waitUntil([&] { return deactivated.count() == 1; });
    EXPECT_TRUE(isWindow(deactivated.at(0).at(0).value<OptionalApplication>(), windowPid()));
    EXPECT_FALSE(workspace->frontmostApplication().has_value());

    test::desktop::announceActiveWindow(windowPid());
    test::waitUntil([&] { return activated.count() == 1; });
    EXPECT_TRUE(isWindow(activated.at(0).at(0).value<OptionalApplication>(), windowPid()));
    EXPECT_TRUE(isWindow(workspace->frontmostApplication(), windowPid()));
}

TEST_F(LinuxWorkspaceTest, WithoutWindowManagerTheActiveAccessibleWindowIsInFront) {
    // A window activates itself when shown, and AT-SPI says so. The suite's
    // window is not used: one shown by an earlier test took that from it.
    test::desktop::TestWindow shown;
    const auto workspace = makeWorkspace(true);
    EXPECT_FALSE(workspace->followsX11());
    test::waitUntil([&] { return isWindow(workspace->frontmostApplication(), shown.pid()); });
}

// A window manager that comes up once the workspace follows AT-SPI's
// activations (one started after Kavro, or the end-to-end test's stand-in
// naming the window late on a busy machine) names first the window in
// front: nothing came forward, so a reader keeps the page it read (dropped,
// it would be classified "none", and the page's offer withdrawn). Another
// application's window named first did come forward, and so does, after
// that, another window of the same application.
TEST_F(LinuxWorkspaceTest, AWindowManagerComingUpNamesTheWindowInFrontWithoutAChange) {
    struct Row {
        const char* what;
        bool windowInFront; // else a window of another application (the suite's)
    };
    for (const Row& row : {Row{"the window in front", true}, Row{"another application's window", false}}) {
        SCOPED_TRACE(row.what);
        test::desktop::withdrawActiveWindow();
        test::desktop::TestWindow shown;
        const auto workspace = makeWorkspace(true);
        ASSERT_FALSE(workspace->followsX11());
        test::waitUntil([&] { return isWindow(workspace->frontmostApplication(), shown.pid()); });
        QSignalSpy changed(workspace.get(), &Workspace::frontWindowChanged);
        QSignalSpy announced(workspace.get(), &Workspace::frontApplicationAnnounced);
        QSignalSpy activated(workspace.get(), &Workspace::applicationActivated);
        const std::uint64_t frontChanges = workspace->frontChanges();

        const ProcessIdentifier named = row.windowInFront ? shown.pid() : windowPid();
        test::desktop::announceActiveWindow(named);
        test::waitUntil([&] { return workspace->followsX11(); });
        test::waitUntil([&] { return isWindow(workspace->frontmostApplication(), named); });
        if (row.windowInFront) {
            EXPECT_EQ(changed.count(), 0);
            EXPECT_EQ(announced.count(), 0);
            EXPECT_EQ(activated.count(), 0);
            EXPECT_EQ(workspace->frontChanges(), frontChanges);

            const test::desktop::WindowOfProcess second(shown.pid());
            second.announceActive();
            test::waitUntil([&] { return changed.count() == 1; });
            EXPECT_GT(workspace->frontChanges(), frontChanges);
        } else {
            test::waitUntil([&] { return activated.count() == 1; });
            EXPECT_EQ(announced.count(), 1);
            EXPECT_GT(workspace->frontChanges(), frontChanges);
        }
    }
}

// Holds a process still, as a machine too busy to run it does, until it ends.
class ProcessHeldUp final {
public:
    explicit ProcessHeldUp(ProcessIdentifier pid)
        : m_pid(pid) {
        ::kill(m_pid, SIGSTOP);
    }
    ~ProcessHeldUp() { ::kill(m_pid, SIGCONT); }
    ProcessHeldUp(const ProcessHeldUp&) = delete;
    ProcessHeldUp& operator=(const ProcessHeldUp&) = delete;

private:
    ProcessIdentifier m_pid;
};

TEST_F(LinuxWorkspaceTest,
       WithoutWindowManagerAnotherApplicationsLateActivationLeavesTheActiveWindowInFront) {
    // A busy application hears late that it had the focus for a moment: its
    // activation and deactivation come after the window active now said so.
    test::desktop::TestWindow shown;
    const auto workspace = makeWorkspace(true);
    test::waitUntil([&] { return isWindow(workspace->frontmostApplication(), shown.pid()); });
    QSignalSpy activated(workspace.get(), &Workspace::applicationActivated);
    QSignalSpy deactivated(workspace.get(), &Workspace::applicationDeactivated);
    const auto heard = [](const QSignalSpy& spy, ProcessIdentifier pid) {
        return std::any_of(spy.begin(), spy.end(), [pid](const QList<QVariant>& arguments) {
            return isWindow(arguments.at(0).value<OptionalApplication>(), pid);
        });
    };
    {
        const ProcessHeldUp busy(windowPid());
        test::desktop::giveFocus(windowPid());
        test::desktop::giveFocus(shown.pid());
    }
    test::waitUntil([&] { return heard(activated, windowPid()) && heard(deactivated, windowPid()); });
    test::waitUntil([&] { return isWindow(workspace->frontmostApplication(), shown.pid()); });
}

TEST_F(LinuxWorkspaceTest, ListsTheRunningApplicationsAndSeesThemQuit) {
    test::desktop::TestWindow second;
    const auto workspace = makeWorkspace(false);
    const auto pids = [&] {
        QList<ProcessIdentifier> result;
        for (const auto& application : workspace->runningApplications())
            result.append(application.processIdentifier);
        return result;
    };
    EXPECT_THAT(pids(), ::testing::IsSupersetOf({windowPid(), second.pid()}));

    QSignalSpy terminated(workspace.get(), &Workspace::applicationTerminated);
    QSignalSpy changed(workspace.get(), &Workspace::runningApplicationsChanged);
    const ProcessIdentifier quitting = second.pid();
    second.quit();
    test::waitUntil([&] { return terminated.count() == 1; });
    EXPECT_EQ(terminated.at(0).at(0).value<RunningApplication>().processIdentifier, quitting);
    EXPECT_GE(changed.count(), 1);
    EXPECT_THAT(pids(), ::testing::Not(::testing::Contains(quitting)));
}

TEST_F(LinuxWorkspaceTest, ASwitchThroughNoWindowEndsWithTheNewWindowInFront) {
    // openbox names no window for a moment between two, then the new one.
    test::desktop::announceActiveWindow(windowPid());
    const auto workspace = makeWorkspace(true);
    ASSERT_TRUE(isWindow(workspace->frontmostApplication(), windowPid()));
    for (int round = 0; round < 20; ++round) {
        test::desktop::announceActiveWindow(std::nullopt);
        test::desktop::announceActiveWindow(windowPid());
        test::waitUntil([&] { return isWindow(workspace->frontmostApplication(), windowPid()); });
    }
    // No window at the end is also what is reported.
    test::desktop::announceActiveWindow(windowPid());
    test::desktop::announceActiveWindow(std::nullopt);
    test::waitUntil([&] { return !workspace->frontmostApplication().has_value(); });
}

TEST_F(LinuxWorkspaceTest, AnotherWindowOfTheApplicationInFrontIsAnnounced) {
    // A browser's private window opened, or brought forward: the application
    // stays in front, so no activation says anything.
    test::desktop::announceActiveWindow(windowPid());
    const auto workspace = makeWorkspace(true);
    ASSERT_TRUE(isWindow(workspace->frontmostApplication(), windowPid()));
    QSignalSpy activated(workspace.get(), &Workspace::applicationActivated);
    QSignalSpy deactivated(workspace.get(), &Workspace::applicationDeactivated);
    QSignalSpy changed(workspace.get(), &Workspace::frontWindowChanged);
    const test::desktop::WindowOfProcess second(windowPid());
    second.announceActive();
    test::waitUntil([&] { return changed.count() == 1; });
    test::desktop::announceActiveWindow(windowPid());
    test::waitUntil([&] { return changed.count() == 2; });
    EXPECT_TRUE(isWindow(workspace->frontmostApplication(), windowPid()));
    EXPECT_EQ(activated.count(), 0);
    EXPECT_EQ(deactivated.count(), 0);
}

// Holds the session thread up, as a busy browser's answers do, until it ends.
class SessionHeldUp final {
public:
    SessionHeldUp() {
        std::promise<void> waiting;
        test::desktop::session()->post([&waiting, release = m_release] {
            waiting.set_value();
            release.wait();
        });
        waiting.get_future().wait();
    }
    ~SessionHeldUp() { m_released.set_value(); }
    SessionHeldUp(const SessionHeldUp&) = delete;
    SessionHeldUp& operator=(const SessionHeldUp&) = delete;

private:
    std::promise<void> m_released;
    std::shared_future<void> m_release = m_released.get_future().share();
};

// A busy browser keeps the session thread waiting on its answers for seconds
// at a time; another of its windows coming to the front is announced all
// the same, while that wait lasts, also when the window manager named no
// window for a moment between the two (openbox does, as a new window opens).
TEST_F(LinuxWorkspaceTest, AnotherWindowInFrontIsAnnouncedWhileTheSessionWaits) {
    for (const bool throughNoWindow : {false, true}) {
        SCOPED_TRACE(throughNoWindow ? "through no window" : "directly");
        test::desktop::announceActiveWindow(windowPid());
        const auto workspace = makeWorkspace(true);
        ASSERT_TRUE(isWindow(workspace->frontmostApplication(), windowPid()));
        QSignalSpy changed(workspace.get(), &Workspace::frontWindowChanged);
        QSignalSpy activated(workspace.get(), &Workspace::applicationActivated);
        QSignalSpy deactivated(workspace.get(), &Workspace::applicationDeactivated);
        const test::desktop::WindowOfProcess second(windowPid());
        {
            const SessionHeldUp heldUp;
            if (throughNoWindow) {
                const std::uint64_t heard = workspace->announcementsHeard();
                test::desktop::announceActiveWindow(std::nullopt);
                // (Heard apart from the window that follows.)
                test::waitUntil([&] { return workspace->announcementsHeard() > heard; });
            }
            second.announceActive();
            test::waitUntil([&] { return changed.count() == 1; });
            EXPECT_TRUE(isWindow(workspace->frontmostApplication(), windowPid()));
        }
        test::desktop::announceActiveWindow(windowPid());
        test::waitUntil([&] { return changed.count() == 2; });
        test::desktop::session()->invoke([] {});
        EXPECT_TRUE(isWindow(workspace->frontmostApplication(), windowPid()));
        // The moment without a window, heard late, is not applied after the
        // window that followed it.
        EXPECT_EQ(activated.count(), 0);
        EXPECT_EQ(deactivated.count(), 0);
    }
}

// Another application's window is announced at once too; which application
// it is, the session thread tells once free, and until then none is in front
// (a reader would read the one behind).
TEST_F(LinuxWorkspaceTest, AnotherApplicationInFrontIsAnnouncedWhileTheSessionWaits) {
    test::desktop::announceActiveWindow(windowPid());
    const auto workspace = makeWorkspace(true);
    ASSERT_TRUE(isWindow(workspace->frontmostApplication(), windowPid()));
    test::desktop::TestWindow other;
    QSignalSpy announced(workspace.get(), &Workspace::frontApplicationAnnounced);
    QSignalSpy activated(workspace.get(), &Workspace::applicationActivated);
    // What a reader asked by the activation finds in front.
    std::vector<OptionalApplication> frontWhenActivated;
    QObject::connect(
        workspace.get(), &Workspace::applicationActivated, workspace.get(),
        [&] { frontWhenActivated.push_back(workspace->frontmostApplication()); }, Qt::DirectConnection);
    QSignalSpy changed(workspace.get(), &Workspace::frontWindowChanged);
    const std::uint64_t frontChanges = workspace->frontChanges();
    {
        const SessionHeldUp heldUp;
        const std::uint64_t heard = workspace->announcementsHeard();
        test::desktop::announceActiveWindow(std::nullopt);
        test::waitUntil([&] { return workspace->announcementsHeard() > heard; });
        test::desktop::announceActiveWindow(other.pid());
        test::waitUntil([&] { return announced.count() == 1; });
        EXPECT_EQ(announced.at(0).at(0).value<ProcessIdentifier>(), other.pid());
        EXPECT_FALSE(workspace->frontmostApplication().has_value());
        EXPECT_GT(workspace->frontChanges(), frontChanges);
        EXPECT_EQ(activated.count(), 0);
    }
    test::waitUntil([&] { return activated.count() == 1; });
    EXPECT_TRUE(isWindow(activated.at(0).at(0).value<OptionalApplication>(), other.pid()));
    ASSERT_EQ(frontWhenActivated.size(), 1u);
    EXPECT_TRUE(isWindow(frontWhenActivated[0], other.pid())) << "named before the activation is told";
    EXPECT_TRUE(isWindow(workspace->frontmostApplication(), other.pid()));

    // Back to the application published in front before it was named: that
    // one is in front again at once.
    {
        const SessionHeldUp heldUp;
        test::desktop::announceActiveWindow(windowPid());
        test::waitUntil([&] { return announced.count() == 2; });
        test::desktop::announceActiveWindow(other.pid());
        test::waitUntil([&] { return changed.count() == 1; });
        EXPECT_TRUE(isWindow(workspace->frontmostApplication(), other.pid()));
    }
    test::desktop::session()->invoke([] {}); // what the session thread was left to do is done
    EXPECT_TRUE(isWindow(workspace->frontmostApplication(), other.pid()));
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(changed.count(), 1);
}

// A window manager's announcements as an X11 library hands them to the
// workspace: a change sets the property and sends a notification, which waits
// on the connection until taken. While the library waits for the reply to a
// read, it pulls the notifications that came meanwhile off the connection
// into its own queue, where the connection no longer shows them.
class ScriptedWindowManager final : public ActiveWindowSource {
public:
    struct Change {
        std::optional<Active> value;
        // The change happens once the follower made this many requests, or as
        // soon as it sits idle after fewer.
        int afterRequests = 0;
    };

    ScriptedWindowManager(std::optional<Active> initial, std::vector<Change> changes)
        : m_value(std::move(initial))
        , m_changes(std::move(changes)) {}

    [[nodiscard]] int fd() const override { return -1; }
    [[nodiscard]] std::optional<Active> read() override {
        serve();
        m_queued += std::exchange(m_onConnection, 0);
        return m_value;
    }
    [[nodiscard]] std::optional<ProcessIdentifier> focusedProcess() override {
        serve();
        m_queued += std::exchange(m_onConnection, 0);
        return std::nullopt;
    }
    [[nodiscard]] bool takeChanged() override {
        serve();
        const bool changed = m_onConnection + m_queued > 0;
        m_onConnection = 0;
        m_queued = 0;
        return changed;
    }

    // Whether the connection shows a notification (the workspace is woken).
    [[nodiscard]] bool readable() const { return m_onConnection > 0; }
    // The follower sits idle: the next change happens now. False when none is left.
    bool changeWhileIdle() {
        if (m_next == m_changes.size())
            return false;
        happen(m_changes[m_next++]);
        return true;
    }
    [[nodiscard]] const std::optional<Active>& value() const { return m_value; }

private:
    // The changes due happen before the server answers the next request.
    void serve() {
        while (m_next < m_changes.size() && m_changes[m_next].afterRequests <= m_requests)
            happen(m_changes[m_next++]);
        ++m_requests;
    }
    void happen(const Change& change) {
        m_value = change.value;
        ++m_onConnection;
    }

    std::optional<Active> m_value;
    std::vector<Change> m_changes;
    std::size_t m_next = 0;
    int m_requests = 0;
    int m_onConnection = 0;
    int m_queued = 0;
};

std::optional<std::uint32_t> windowOf(const std::optional<ActiveWindowSource::Active>& active) {
    if (!active.has_value())
        return std::nullopt;
    return active->window;
}

TEST(ActiveWindowFollowing, EveryChangeEndsWithTheWindowActiveNow) {
    using Active = ActiveWindowSource::Active;
    const Active editor{0x200001, 101, QStringLiteral("Editor"), QStringLiteral("editor")};
    const Active browser{0x400007, 202, QStringLiteral("Chromium"), QStringLiteral("chromium")};
    const Active none{0, 0, {}, {}};
    struct Switch {
        Active first;
        Active second;
        const char* what;
    };
    for (const auto& [first, second, what] : {
             Switch{none, browser, "no window for a moment, then the browser"},
             Switch{browser, none, "the browser, then no window (the desktop in front)"},
         }) {
        // Either change may come at any point of the workspace's work: before
        // it looks, while it reads, between its reads, while it sits idle.
        for (int atFirst = 0; atFirst <= 6; ++atFirst) {
            for (int atSecond = atFirst; atSecond <= 8; ++atSecond) {
                SCOPED_TRACE(testing::Message()
                             << what << ": changes after request " << atFirst << " and " << atSecond);
                ScriptedWindowManager manager(editor, {{first, atFirst}, {second, atSecond}});
                // As the workspace runs it: once at start, then whenever the
                // connection is readable.
                auto reported = currentActiveWindow(manager);
                for (;;) {
                    if (manager.readable())
                        reported = currentActiveWindow(manager);
                    else if (!manager.changeWhileIdle())
                        break;
                }
                EXPECT_EQ(windowOf(reported), second.window);
            }
        }
    }
}

void emitScreenSaver(const QString& path, const QString& interface, bool active) {
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("ActiveChanged"));
    signal << active;
    ASSERT_TRUE(QDBusConnection::sessionBus().send(signal));
}

TEST_F(LinuxWorkspaceTest, TheScreensSleepWhileTheScreenSaverRuns) {
    const auto workspace = makeWorkspace(false);
    QSignalSpy slept(workspace.get(), &Workspace::screensDidSleep);
    QSignalSpy woke(workspace.get(), &Workspace::screensDidWake);
    const QString freedesktop = QStringLiteral("org.freedesktop.ScreenSaver");
    const QString gnome = QStringLiteral("org.gnome.ScreenSaver");

    emitScreenSaver(QStringLiteral("/org/freedesktop/ScreenSaver"), freedesktop, true);
    test::waitUntil([&] { return slept.count() == 1; });
    // A second service saying the same changes nothing.
    emitScreenSaver(QStringLiteral("/org/gnome/ScreenSaver"), gnome, true);
    emitScreenSaver(QStringLiteral("/org/gnome/ScreenSaver"), gnome, false);
    emitScreenSaver(QStringLiteral("/ScreenSaver"), freedesktop, false);
    test::waitUntil([&] { return woke.count() == 1; });
    test::processEventsFor(200ms);
    EXPECT_EQ(slept.count(), 1);
    EXPECT_EQ(woke.count(), 1);
}

TEST(LinuxWorkspaceIdentity, TheTestProgramIsKnownByItsExecutable) {
    // The test window program is no browser: it keeps its executable's name.
    EXPECT_EQ(QFileInfo(QStringLiteral(KAVRO_TEST_WINDOW_PROGRAM)).fileName(),
              QString::fromLatin1(kWindowProgram));
}

TEST(LinuxWorkspaceStartUp, WithoutWindowManagerTheLastActivatedWindowIsInFront) {
    struct Row {
        QList<ProcessIdentifier> active;
        std::optional<ProcessIdentifier> focused;
        std::optional<ProcessIdentifier> front;
        const char* why;
    };
    for (const auto& row : {
             Row{{}, 7, std::nullopt, "no window says it is active"},
             Row{{10, 20, 30}, 20, 20, "the keyboard focus tells the last activation"},
             Row{{10, 20, 30}, std::nullopt, 30, "else the application that came onto the bus last"},
             Row{{10, 20},
                 99,
                 20,
                 "a focused window of an application with no active window counts for nothing"},
         })
        EXPECT_EQ(LinuxWorkspace::chooseFront(row.active, row.focused), row.front) << row.why;
}

} // namespace
} // namespace kavro::platform::linux_desktop
