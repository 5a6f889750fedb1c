#include "desktop_fixture.h"

#include "context/accessibility_client.h"
#include "context/accessibility_receiver.h"
#include "foundation/clock.h"
#include "foundation/interval_timer.h"
#include "foundation/user_defaults.h"
#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/linux_workspace.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace kavro::platform::linux_desktop {
namespace {

using test::desktop::DesktopTest;

class CollectingReceiver final : public AccessibilityReceiver {
public:
    void processScreenContent(QString text) override {
        const std::lock_guard lock(m_mutex);
        m_texts.append(std::move(text));
    }
    [[nodiscard]] QStringList texts() const {
        const std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_texts;
};

class AccessibilityClientOnTheDesktop : public DesktopTest {
protected:
    void TearDown() override {
        if (test::desktop::missingDesktop().isEmpty())
            test::desktop::withdrawActiveWindow();
    }
};

// Kavro's own accessibility client, on the AT-SPI backend and the X11
// workspace, reads the text of the window in front.
TEST_F(AccessibilityClientOnTheDesktop, ReadsTheFrontWindowsText) {
    test::desktop::announceActiveWindow(windowPid());
    QTemporaryDir settings;
    ASSERT_TRUE(settings.isValid());
    UserDefaults defaults(settings.filePath(QStringLiteral("settings.json")));
    defaults.setHasGrantedAccessibility(true);
    SystemClock clock;
    AtspiAccessibility accessibility(test::desktop::session());
    LinuxWorkspace workspace(test::desktop::session());
    test::waitUntil([&] { return workspace.isReady(); });
    ASSERT_TRUE(workspace.followsX11());

    CollectingReceiver receiver;
    AccessibilityClient client({accessibility, workspace, defaults, clock, nullptr});
    client.setAccessibilityReceiver(&receiver);

    client.updateContextEngine();
    test::waitUntil([&] { return !receiver.texts().isEmpty(); }, std::chrono::seconds(20));
    const QString text = receiver.texts().constFirst();
    EXPECT_TRUE(text.contains(QLatin1String("Quarterly report"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Revenue grew in every region"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("initial field text"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("hunter2"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("Hidden notice"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("reportRevenue"))) << "words are kept apart";
    client.setAccessibilityReceiver(nullptr);
}

// Kavro starts while the window is already in front: nobody announces it
// again, yet its changes are heard.
TEST_F(AccessibilityClientOnTheDesktop, FollowsTheApplicationInFrontAtStartUp) {
    test::desktop::announceActiveWindow(windowPid());
    QTemporaryDir settings;
    ASSERT_TRUE(settings.isValid());
    UserDefaults defaults(settings.filePath(QStringLiteral("settings.json")));
    defaults.setHasGrantedAccessibility(true);
    ManualClock clock;
    AtspiAccessibility accessibility(test::desktop::session());
    LinuxWorkspace workspace(test::desktop::session());
    test::waitUntil([&] { return workspace.isReady(); });
    // The workspace's word of the first front is gone before the client listens.
    QCoreApplication::processEvents();
    ASSERT_TRUE(workspace.frontmostApplication().has_value());

    CollectingReceiver receiver;
    // The timer never ticks here: only the start-up activation and the
    // window's own changes ask for scans.
    AccessibilityClient client(
        {accessibility, workspace, defaults, clock, std::make_unique<ManualIntervalTimer>()});
    client.setAccessibilityReceiver(&receiver);
    test::waitUntil([&] { return !receiver.texts().isEmpty(); }, std::chrono::seconds(20));
    EXPECT_TRUE(client.observedProcesses().contains(windowPid()));

    // The observer's registration reaches the window a moment later: change
    // the field until the change is read.
    const auto heard = [&] {
        return receiver.texts().constLast().contains(QLatin1String("changed at start-up"));
    };
    for (int attempt = 0; attempt < 20 && !heard(); ++attempt) {
        clock.advance(std::chrono::seconds(10));
        window().command(QStringLiteral("set changed at start-up %1").arg(attempt));
        test::processEventsFor(std::chrono::milliseconds(250));
        ASSERT_TRUE(client.waitForIdle(std::chrono::seconds(10)));
    }
    EXPECT_TRUE(heard()) << receiver.texts().constLast().toStdString();
    client.setAccessibilityReceiver(nullptr);
    window().command(QStringLiteral("set initial field text"));
}

// Read through AT-SPI's activations (no window manager), the window's text is
// with the classifier when a window manager comes up naming that very window:
// the text stays (an empty one would be classified "none", and the page's
// offer withdrawn). Another window of the application coming forward
// afterwards still empties it at once.
TEST_F(AccessibilityClientOnTheDesktop, AWindowManagerComingUpKeepsTheTextOfTheWindowInFront) {
    test::desktop::withdrawActiveWindow();
    test::desktop::TestWindow shown;
    QTemporaryDir settings;
    ASSERT_TRUE(settings.isValid());
    UserDefaults defaults(settings.filePath(QStringLiteral("settings.json")));
    defaults.setHasGrantedAccessibility(true);
    ManualClock clock;
    AtspiAccessibility accessibility(test::desktop::session());
    LinuxWorkspace workspace(test::desktop::session());
    test::waitUntil([&] { return workspace.isReady(); });
    ASSERT_FALSE(workspace.followsX11());
    test::waitUntil([&] {
        const auto front = workspace.frontmostApplication();
        return front.has_value() && front->processIdentifier == shown.pid();
    });

    CollectingReceiver receiver;
    AccessibilityClient client(
        {accessibility, workspace, defaults, clock, std::make_unique<ManualIntervalTimer>()});
    client.setAccessibilityReceiver(&receiver);
    test::waitUntil([&] { return !receiver.texts().isEmpty(); }, std::chrono::seconds(20));
    ASSERT_TRUE(receiver.texts().constFirst().contains(QLatin1String("Quarterly report")));

    test::desktop::announceActiveWindow(shown.pid());
    test::waitUntil([&] { return workspace.followsX11(); });
    // What the workspace said of it, told before it followed the window manager, is heard.
    QCoreApplication::processEvents();
    EXPECT_FALSE(receiver.texts().contains(QString())) << receiver.texts().join(u'|').toStdString();

    const test::desktop::WindowOfProcess second(shown.pid());
    second.announceActive();
    test::waitUntil([&] { return receiver.texts().constLast().isEmpty(); });
    client.setAccessibilityReceiver(nullptr);
}

} // namespace
} // namespace kavro::platform::linux_desktop
