// One instance per user: the lock, the hand-over of a request, and a lock
// left behind by an instance that died.

#include "app/app_texts.h"
#include "app/single_instance.h"
#include "support/test_support.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace kavro {
namespace {

TEST(SingleInstance, TheFirstHoldsTheLockAndReceivesALaterInstancesRequest) {
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.tryBecomeFirst());
    QSignalSpy received(&first, &SingleInstance::requestReceived);

    SingleInstance second(folder.path());
    EXPECT_FALSE(second.tryBecomeFirst());
    EXPECT_FALSE(second.tryBecomeFirst());
    EXPECT_TRUE(second.sendToFirst(AppTexts::openDashboardRequest));

    test::waitUntil([&] { return received.count() == 1; });
    EXPECT_EQ(received.front().front().toString(), AppTexts::openDashboardRequest);
}

TEST(SingleInstance, NothingAnswersWhenNoInstanceRuns) {
    QTemporaryDir folder;
    SingleInstance alone(folder.path());
    EXPECT_FALSE(alone.sendToFirst(AppTexts::openDashboardRequest, std::chrono::milliseconds(200)));
}

TEST(SingleInstance, TheLockReturnsWhenTheFirstEnds) {
    QTemporaryDir folder;
    {
        SingleInstance first(folder.path());
        ASSERT_TRUE(first.tryBecomeFirst());
    }
    SingleInstance next(folder.path());
    EXPECT_TRUE(next.tryBecomeFirst());
}

TEST(SingleInstance, ALockOfAProcessThatNoLongerExistsIsTakenOver) {
    QTemporaryDir folder;
    // A process number that is not in use: what a crashed instance leaves behind.
    qint64 deadPid = 4'000'000;
    while (::kill(static_cast<pid_t>(deadPid), 0) == 0 || errno == EPERM)
        --deadPid;
    QFile lock(QDir(folder.path()).filePath(AppTexts::instanceLockFileName));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(deadPid) + "\nkavro\n\n");
    lock.close();

    SingleInstance next(folder.path());
    EXPECT_TRUE(next.tryBecomeFirst());
}

TEST(SingleInstance, AnOverlongRequestIsDropped) {
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.tryBecomeFirst());
    QSignalSpy received(&first, &SingleInstance::requestReceived);

    SingleInstance second(folder.path());
    EXPECT_TRUE(second.sendToFirst(QString(SingleInstance::kMaximumRequestBytes + 10, QLatin1Char('x'))));
    EXPECT_TRUE(second.sendToFirst(AppTexts::openDashboardRequest));
    test::waitUntil([&] { return received.count() >= 1; });
    for (const QList<QVariant>& request : received)
        EXPECT_EQ(request.front().toString(), AppTexts::openDashboardRequest);
}

} // namespace
} // namespace kavro
