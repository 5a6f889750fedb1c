#include "support/test_support.h"

#include "support/idle_clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace kavro::test {

std::chrono::milliseconds forThisBuild(std::chrono::milliseconds limit) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    return limit * 10;
#else
    return limit;
#endif
}

namespace {

// How often a wait reads its idle clock: a hang is seen this much late at most.
constexpr std::chrono::milliseconds kIdleReading{100};
// How often a wait asks its predicate besides when the event loop is idle.
constexpr std::chrono::milliseconds kPoll{5};

// Whether a wait that reads `idle` now has run into `limit`, reading it at
// most every kIdleReading.
class IdleLimit {
public:
    explicit IdleLimit(std::chrono::milliseconds limit)
        : m_limit(limit) {}

    [[nodiscard]] bool reached() {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastReading < kIdleReading)
            return false;
        m_lastReading = now;
        return m_idle.idle() > m_limit;
    }

private:
    std::chrono::milliseconds m_limit;
    IdleClock m_idle;
    std::chrono::steady_clock::time_point m_lastReading = std::chrono::steady_clock::now();
};

// Blocks on `step` (one short blocking wait, true when it succeeded) until it
// succeeds, `hopeless` says it never will, or the test has been idle for `limit`.
bool blockUntil(const std::function<bool(int)>& step, const std::function<bool()>& hopeless,
                std::chrono::milliseconds limit) {
    IdleLimit idle(limit);
    while (!step(static_cast<int>(kIdleReading.count()))) {
        if (hopeless() || idle.reached())
            return false;
    }
    return true;
}

} // namespace

void detail::runLoopUntilDone(const bool& done, QEventLoop& loop, std::chrono::milliseconds limit,
                              CallSite where) {
    IdleLimit idle(limit);
    QTimer reading;
    QObject::connect(&reading, &QTimer::timeout, &loop, [&] {
        if (idle.reached())
            loop.quit();
    });
    reading.start(kIdleReading);
    loop.exec();
    if (!done) {
        ADD_FAILURE_AT(where.file, where.line)
            << "the awaited task did not end, and the test did nothing for " << limit.count()
            << " ms: it hangs";
        throw TimedOut();
    }
}

bool waitFor(const std::function<bool()>& predicate, std::chrono::milliseconds limit) {
    IdleLimit idle(limit);
    while (!predicate()) {
        if (idle.reached())
            return false;
        // Everything pending first, then a short turn of a loop of its own,
        // where objects let go of with deleteLater() go too. The predicate is
        // asked only between such turns, never in the middle of one: a widget
        // it finds has had its layout and show events by the time a test
        // clicks it.
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(kPoll.count()));
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout, CallSite where) {
    if (!waitFor(predicate, timeout)) {
        ADD_FAILURE_AT(where.file, where.line) << "the condition did not come, and the test did nothing for "
                                               << timeout.count() << " ms: it hangs";
        throw TimedOut();
    }
}

bool waitForStarted(QProcess& process, std::chrono::milliseconds limit) {
    return blockUntil([&process](int step) { return process.waitForStarted(step); },
                      [&process] { return process.state() != QProcess::Starting; }, limit);
}

bool waitForFinished(QProcess& process, std::chrono::milliseconds limit) {
    // Unlike QProcess's own wait, one that the event loop has already seen end
    // (while the test awaited something else) has ended.
    if (process.state() == QProcess::NotRunning)
        return process.error() != QProcess::FailedToStart;
    // A step that fails as the process ends (it was reaped meanwhile) still saw it end.
    return blockUntil(
        [&process](int step) {
            return process.waitForFinished(step) || process.state() == QProcess::NotRunning;
        },
        [] { return false; }, limit);
}

bool waitForReadyRead(QProcess& process, std::chrono::milliseconds limit) {
    return blockUntil([&process](int step) { return process.waitForReadyRead(step); },
                      [&process] { return process.state() == QProcess::NotRunning; }, limit);
}

bool waitFor(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
             const std::function<bool()>& predicate, std::chrono::milliseconds limit) {
    return blockUntil(
        [&](int step) { return changed.wait_for(lock, std::chrono::milliseconds(step), predicate); },
        [] { return false; }, limit);
}

bool waitFor(const std::shared_future<void>& opened, std::chrono::milliseconds limit) {
    return blockUntil(
        [&opened](int step) {
            return opened.wait_for(std::chrono::milliseconds(step)) == std::future_status::ready;
        },
        [] { return false; }, limit);
}

QString writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    EXPECT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
    return path;
}

void processEventsFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

void runOnThreadsAtOnce(int threads, int count, const std::function<void(int)>& work) {
    std::atomic<int> next = 0;
    std::latch start(threads);
    std::vector<std::thread> running;
    running.reserve(static_cast<size_t>(threads));
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = next++; i < count; i = next++)
                work(i);
        });
    }
    for (std::thread& thread : running)
        thread.join();
}

void useHome(const QString& path) {
    qputenv("HOME", path.toUtf8());
    for (const char* name :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR"})
        qunsetenv(name);
}

PrivateFolders::PrivateFolders()
    : m_home(QDir::tempPath() + QStringLiteral("/kavro-test-home-XXXXXX"))
    , m_temporary(QDir::tempPath() + QStringLiteral("/kavro-test-tmp-XXXXXX")) {
    if (!isValid())
        return;
    useHome(m_home.path());
    qputenv("TMPDIR", QFile::encodeName(m_temporary.path()));
}

void TempHomeTest::SetUp() {
    m_previousHome = qgetenv("HOME");
    m_home = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_home->isValid());
    useHome(m_home->path());
}

void TempHomeTest::TearDown() {
    useHome(QString::fromUtf8(m_previousHome));
    m_home.reset();
}

} // namespace kavro::test
