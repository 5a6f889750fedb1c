#include "desktop_fixture.h"

#include "platform/linux/atspi_session.h"
#include "platform/linux/linux_workspace.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QSignalSpy>

#include <gmock/gmock.h>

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
    const auto workspace = makeWorkspace(true);
    EXPECT_FALSE(workspace->followsX11());
    // The window activated itself when shown; AT-SPI says so.
    test::waitUntil([&] { return isWindow(workspace->frontmostApplication(), windowPid()); });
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
