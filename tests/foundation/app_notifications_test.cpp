#include "foundation/app_notifications.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>

using namespace kavro;

namespace {

TEST(AppNotifications, ObserversSeeOnlyTheirNameAndStopWithTheirContext) {
    AppNotifications notifications;
    QStringList seen;
    auto context = std::make_unique<QObject>();
    notifications.observe(AppNotificationName::signOut, context.get(),
                          [&](const QVariant&) { seen << QStringLiteral("signOut"); });
    notifications.observe(AppNotificationName::setPanelMovable, context.get(),
                          [&](const QVariant& object) { seen << object.toString(); });

    notifications.post(AppNotificationName::openMainWindow);
    notifications.post(AppNotificationName::signOut);
    notifications.post(AppNotificationName::setPanelMovable, true);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("signOut"), QStringLiteral("true")}));

    context.reset();
    notifications.post(AppNotificationName::signOut);
    EXPECT_EQ(seen.size(), 2);
}

TEST(AppNotifications, PillTravelsWithItsActionAndIsEqualOnlyByID) {
    AppNotifications notifications;
    QObject context;
    std::optional<NotificationConfig> received;
    notifications.observe(AppNotificationName::dispatchPillView, &context, [&](const QVariant& object) {
        if (object.canConvert<NotificationConfig>())
            received = object.value<NotificationConfig>();
    });
    int undone = 0;
    auto config = NotificationConfig::make(QStringLiteral("Summary Deleted"), NotificationState::undo, 5);
    config.action = [&] { ++undone; };
    notifications.dispatchPill(config);

    ASSERT_TRUE(received);
    EXPECT_EQ(received->message, QStringLiteral("Summary Deleted"));
    EXPECT_EQ(received->state, NotificationState::undo);
    EXPECT_EQ(*received, config);
    received->action();
    EXPECT_EQ(undone, 1);

    auto sameText = NotificationConfig::make(config.message, config.state, config.lifetime);
    EXPECT_NE(sameText, config);
}

TEST(AppNotifications, PostFromAWorkerArrivesOnTheObserversThread) {
    AppNotifications notifications;
    QObject context;
    std::atomic<QThread*> handledOn{nullptr};
    notifications.observe(AppNotificationName::whisperNotInstalled, &context,
                          [&](const QVariant&) { handledOn = QThread::currentThread(); });

    std::unique_ptr<QThread> worker(
        QThread::create([&] { notifications.post(AppNotificationName::whisperNotInstalled); }));
    worker->start();
    test::waitUntil([&] { return handledOn.load() != nullptr; });
    worker->wait();
    EXPECT_EQ(handledOn.load(), QThread::currentThread());
}

} // namespace
