// The display-sleep inhibitor against a screensaver service on a private
// session bus: a small org.freedesktop.ScreenSaver that this test registers
// on a connection of its own and that records the calls it gets.

#include "foundation/log.h"
#include "platform/linux/screen_saver_inhibitor.h"
#include "support/test_support.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using platform::linux_desktop::ScreenSaverInhibitor;

class FakeScreenSaver final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QList<QPair<QString, QString>> inhibited; // application, reason
    QList<uint> uninhibited;

public slots:
    uint Inhibit(const QString& applicationName, const QString& reason) {
        inhibited.append({applicationName, reason});
        return 1000U + static_cast<uint>(inhibited.size());
    }
    void UnInhibit(uint cookie) { uninhibited.append(cookie); }
};

class ScreenSaverInhibitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus: run under dbus-run-session";
        m_service = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-screensaver")));
        ASSERT_TRUE(m_service->isConnected());
    }

    void TearDown() override {
        if (m_service) {
            m_service->unregisterObject(ScreenSaverInhibitor::kPath);
            m_service->unregisterService(ScreenSaverInhibitor::kService);
            m_service.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-screensaver"));
        }
    }

    void registerScreenSaver() {
        ASSERT_TRUE(m_service->registerObject(ScreenSaverInhibitor::kPath, &m_screenSaver,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_service->registerService(ScreenSaverInhibitor::kService));
    }

    FakeScreenSaver m_screenSaver;
    std::unique_ptr<QDBusConnection> m_service;
};

TEST_F(ScreenSaverInhibitorTest, AnAssertionInhibitsUntilItIsReleased) {
    registerScreenSaver();
    ScreenSaverInhibitor inhibitor;

    auto assertion =
        inhibitor.preventDisplaySleep(QStringLiteral("Kavro is downloading a Large Language Model"));
    test::waitUntil([&] { return !m_screenSaver.inhibited.isEmpty(); });
    EXPECT_EQ(m_screenSaver.inhibited.first().first, QStringLiteral("Kavro"));
    EXPECT_EQ(m_screenSaver.inhibited.first().second,
              QStringLiteral("Kavro is downloading a Large Language Model"));
    // Let the cookie come back before releasing.
    test::processEventsFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(m_screenSaver.uninhibited.isEmpty());

    assertion.reset();
    test::waitUntil([&] { return !m_screenSaver.uninhibited.isEmpty(); });
    EXPECT_EQ(m_screenSaver.uninhibited, QList<uint>{1001U});
}

TEST_F(ScreenSaverInhibitorTest, AnAssertionReleasedBeforeTheReplyIsStillUninhibited) {
    registerScreenSaver();
    ScreenSaverInhibitor inhibitor;

    auto first = inhibitor.preventDisplaySleep(QStringLiteral("one"));
    auto second = inhibitor.preventDisplaySleep(QStringLiteral("two"));
    second.reset(); // before any reply can have arrived
    test::waitUntil([&] { return m_screenSaver.uninhibited.size() == 1; });
    EXPECT_EQ(m_screenSaver.uninhibited, QList<uint>{1002U});
    first.reset();
    test::waitUntil([&] { return m_screenSaver.uninhibited.size() == 2; });
    EXPECT_EQ(m_screenSaver.uninhibited.last(), 1001U);
}

TEST_F(ScreenSaverInhibitorTest, WithoutAScreenSaverTheAssertionDoesNothingAndSaysWhy) {
    LogCapture log;
    ScreenSaverInhibitor inhibitor;

    auto assertion = inhibitor.preventDisplaySleep(QStringLiteral("one"));
    test::waitUntil([&] { return log.countStartingWith(ScreenSaverInhibitor::kInhibitFailed) == 1; });
    assertion.reset();
    test::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(m_screenSaver.inhibited.isEmpty());
}

} // namespace
} // namespace kavro

#include "screen_saver_inhibitor_test.moc"
