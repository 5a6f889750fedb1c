// The tests' waits end a test that hangs, never one that is slow: a wait
// whose condition comes only after more processor time than its whole limit
// (a test slowed down by a busy machine uses its time so) still sees it come,
// while one whose condition never comes, with nothing running, fails.

#include "support/idle_clock.h"
#include "support/test_support.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QProcess>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

using namespace kavro::test;
using namespace std::chrono_literals;

namespace {

// Every limit here is short; the work that a slow test does outlasts it three times.
constexpr auto kLimit = 100ms;
constexpr auto kWork = 3 * kLimit;
constexpr auto kReading = 10ms;

std::chrono::nanoseconds threadProcessorTime() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Keeps a processor busy for `work` of this thread's own processor time.
void spin(std::chrono::nanoseconds work) {
    const auto until = threadProcessorTime() + work;
    while (threadProcessorTime() < until) {
    }
}

// A shell that counts for longer than kWork of processor time, or sleeps.
QStringList busyShell() {
    return {QStringLiteral("-c"), QStringLiteral("i=0; while [ $i -lt 400000 ]; do i=$((i+1)); done")};
}

QCoro::Task<int> afterWorkOnAnotherThread() {
    co_return co_await QtConcurrent::run([] {
        spin(kWork);
        return 7;
    });
}

QCoro::Task<void> never(QTimer* timer) {
    co_await qCoro(timer, &QTimer::timeout);
}

QCoro::Task<void> nextTurn() {
    co_await QCoro::sleepFor(0ms);
}

void awaitATaskThatNeverEnds() {
    QTimer stopped;
    (void)await(never(&stopped), kLimit);
}

void waitUntilAConditionThatNeverComes() {
    waitUntil([] { return false; }, kLimit);
}

} // namespace

TEST(IdleClockTest, CountsTimeWithNothingRunningAndNotTimeSpentWorking) {
    {
        SCOPED_TRACE("asleep");
        IdleClock clock;
        std::this_thread::sleep_for(kWork);
        // The process's other threads (the watchdog's readings) are the only activity.
        EXPECT_GE(clock.idle(), kWork - kLimit / 2);
    }
    // Read as a wait reads it, every so often while it waits. A thread or a
    // process that has ended takes the time it waited for a processor since
    // the last reading with it (its processor time stays counted), and on a
    // busy machine one wait can outlast the limit: the worker is read once
    // more before it ends.
    {
        SCOPED_TRACE("a thread at work while this one waits for it");
        IdleClock clock;
        std::atomic<bool> done = false;
        std::mutex mutex;
        std::condition_variable released;
        bool read = false;
        std::thread worker([&] {
            spin(kWork);
            done = true;
            std::unique_lock lock(mutex);
            released.wait(lock, [&read] { return read; });
        });
        while (!done) {
            std::this_thread::sleep_for(kReading);
            (void)clock.idle();
        }
        const std::chrono::milliseconds idle = clock.idle();
        {
            const std::lock_guard lock(mutex);
            read = true;
        }
        released.notify_one();
        worker.join();
        EXPECT_LT(idle, kLimit / 2);
    }
    {
        SCOPED_TRACE("a child process at work");
        QProcess child;
        child.start(QStringLiteral("sh"), busyShell());
        ASSERT_TRUE(child.waitForStarted());
        IdleClock clock;
        while (!child.waitForFinished(static_cast<int>(kReading.count())))
            (void)clock.idle();
        EXPECT_LT(clock.idle(), kLimit / 2);
    }
}

TEST(WaitsTest, WorkLongerThanTheLimitIsWaitedFor) {
    std::atomic<bool> done = false;
    std::thread worker([&done] {
        spin(kWork);
        done = true;
    });
    EXPECT_TRUE(waitFor([&done] { return done.load(); }, kLimit));
    worker.join();

    EXPECT_EQ(await(afterWorkOnAnotherThread(), kLimit), 7);

    QProcess child;
    child.start(QStringLiteral("sh"), busyShell());
    ASSERT_TRUE(waitForStarted(child, kLimit));
    EXPECT_TRUE(waitForFinished(child, kLimit));
    EXPECT_EQ(child.exitCode(), 0);

    std::mutex mutex;
    std::condition_variable changed;
    bool opened = false;
    std::thread opener([&] {
        spin(kWork);
        const std::lock_guard lock(mutex);
        opened = true;
        changed.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(waitFor(
            changed, lock, [&opened] { return opened; }, kLimit));
    }
    opener.join();
}

TEST(WaitsTest, AWaitForWhatNeverComesFailsOnceNothingRuns) {
    EXPECT_FALSE(waitFor([] { return false; }, kLimit));
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(waitUntilAConditionThatNeverComes(), TimedOut), "it hangs");
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(awaitATaskThatNeverEnds(), TimedOut), "it hangs");

    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(waitForStarted(sleeper, kLimit));
    EXPECT_FALSE(waitForFinished(sleeper, kLimit));
    EXPECT_FALSE(waitForReadyRead(sleeper, kLimit));
    sleeper.kill();
    EXPECT_TRUE(waitForFinished(sleeper));

    std::mutex mutex;
    std::condition_variable changed;
    std::unique_lock lock(mutex);
    EXPECT_FALSE(waitFor(
        changed, lock, [] { return false; }, kLimit));
}

// A predicate may await something itself, running an event loop of its own:
// it is never asked again from inside itself, and its answer stands.
TEST(WaitsTest, APredicateThatAwaitsIsNeverAskedFromInsideItself) {
    int depth = 0;
    int deepest = 0;
    int asked = 0;
    EXPECT_TRUE(waitFor([&] {
        deepest = std::max(deepest, ++depth);
        await(nextTurn());
        --depth;
        return ++asked == 3;
    }));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(asked, 3);
}
