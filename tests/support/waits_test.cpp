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

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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

// The idle time counted while a thread of the test does `work`, read as a
// wait reads it, every so often while it waits. A thread that has ended
// takes the time it waited for a processor since the last reading with it
// (its processor time stays counted), and on a busy machine one wait can
// outlast the limit: the worker is read once more before it ends.
std::chrono::milliseconds idleWhileAThreadWorks(const std::function<void()>& work) {
    IdleClock clock;
    std::atomic<bool> done = false;
    std::mutex mutex;
    std::condition_variable released;
    bool read = false;
    std::thread worker([&] {
        work();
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
    return idle;
}

// The same while a child process, started, works.
std::chrono::milliseconds idleWhileAProcessWorks(QProcess& child) {
    if (!waitForStarted(child)) {
        ADD_FAILURE() << "the child process did not start";
        return {};
    }
    IdleClock clock;
    while (child.state() != QProcess::NotRunning &&
           !child.waitForFinished(static_cast<int>(kReading.count())))
        (void)clock.idle();
    return clock.idle();
}

// What the calling thread has run and waited for a processor, from the kernel.
struct ThreadTimes {
    std::chrono::nanoseconds ran{0};
    std::chrono::nanoseconds waited{0};
};

ThreadTimes thisThreadsTimes() {
    std::ifstream schedstat("/proc/thread-self/schedstat");
    long long ran = 0;
    long long waited = 0;
    schedstat >> ran >> waited;
    return {std::chrono::nanoseconds(ran), std::chrono::nanoseconds(waited)};
}

int aProcessorOfThisProcess() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    (void)::sched_getaffinity(0, sizeof allowed, &allowed);
    for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
        if (CPU_ISSET(processor, &allowed))
            return processor;
    }
    return 0;
}

// Runs the thread or process `who` (0: the calling one) on `processor` alone.
bool pin(pid_t who, int processor) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    return ::sched_setaffinity(who, sizeof one, &one) == 0;
}

// Lets the calling thread run only when nothing else wants its processor, as
// on a machine busy with other work.
bool yieldToEverythingElse() {
    sched_param none{};
    return ::sched_setscheduler(0, SCHED_IDLE, &none) == 0;
}

// A program outside the test (neither it nor any process it started)
// keeping one processor busy for as long as this lives, as other work on a
// busy machine does. A shell the test starts leaves it behind, so that it
// stays in the test's session: the scheduler weighs sessions against each
// other before their threads, and a thread yielding to everything else in a
// session with nothing else to run on that processor would get half of it.
// It ends with the test's process, should that end first.
class ProcessorHeldOutsideTheTest final {
public:
    explicit ProcessorHeldOutsideTheTest(int processor) {
        QProcess parent;
        parent.setChildProcessModifier([processor] {
            if (!pin(0, processor))
                ::_exit(3);
        });
        parent.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("(while kill -0 %1; do :; done) </dev/null >/dev/null 2>&1 & echo $!")
                          .arg(::getpid())});
        if (waitForFinished(parent) && parent.exitCode() == 0)
            m_program = parent.readAllStandardOutput().trimmed().toInt();
    }
    ~ProcessorHeldOutsideTheTest() {
        if (m_program > 0)
            ::kill(m_program, SIGKILL);
    }
    ProcessorHeldOutsideTheTest(const ProcessorHeldOutsideTheTest&) = delete;
    ProcessorHeldOutsideTheTest& operator=(const ProcessorHeldOutsideTheTest&) = delete;

    [[nodiscard]] bool held() const { return m_program > 0; }

private:
    pid_t m_program = 0;
};

// Waiting for a processor this long in all without a turn kWork apart, a
// thread or process gives up: the machine gives it turns too often.
constexpr int kMostWaits = 20;

// Waits for a processor for kWork in one go, as the kernel shows it only
// once it has ended: the processor it is pinned to is held, and it runs only
// when nothing else wants it. False when it could not.
bool waitForAProcessor(int processor) {
    if (!pin(0, processor) || !yieldToEverythingElse())
        return false;
    const std::chrono::nanoseconds began = thisThreadsTimes().waited;
    for (std::chrono::nanoseconds last = began;;) {
        const std::chrono::nanoseconds waited = thisThreadsTimes().waited;
        if (waited - last >= kWork)
            return true;
        if (waited - began >= kMostWaits * kWork)
            return false;
        last = waited;
    }
}

// The same in a shell, which reads its own waiting from the kernel whenever
// it gets to run, and exits 0 once it waited kWork in one go; made to yield
// once it runs (exec'ing a shell that yields would take many turns).
[[nodiscard]] bool startWaitingForAProcessor(QProcess& child, int processor) {
    child.setChildProcessModifier([processor] {
        if (!pin(0, processor))
            ::_exit(3);
    });
    child.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("read ran waited rest < /proc/$$/schedstat; began=$waited; last=$waited; "
                                "while [ $((waited - last)) -lt $1 ]; do "
                                "[ $((waited - began)) -lt $(($1 * $2)) ] || exit 4; "
                                "last=$waited; read ran waited rest < /proc/$$/schedstat; done"),
                 QStringLiteral("sh"), QString::number(std::chrono::nanoseconds(kWork).count()),
                 QString::number(kMostWaits)});
    if (!waitForStarted(child))
        return false;
    sched_param none{};
    return ::sched_setscheduler(static_cast<pid_t>(child.processId()), SCHED_IDLE, &none) == 0;
}

// Bytes of a file to read back, page by page, from the disk.
constexpr qint64 kReadBack = 4 << 20;
constexpr qint64 kPage = 4096;

// What the calling thread has read from the storage, in blocks.
long blocksRead() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_inblock;
}

// How a thread has a page of a file read back: asking for it, or touching it
// in a mapping of the file, as a program's code or a library's comes back
// once memory has let go of it.
enum class ReadBack { Read, Fault };

// Reads the pages of `file` back from the disk, the page cache emptied of
// them before each round, until the calling thread has spent kWork neither
// running nor waiting for a processor: waiting for the disk. Returns that
// time, short of kWork when the pages came back without a wait worth the
// name (a file system kept in memory; a disk that is memory).
std::chrono::nanoseconds readBackFromTheDisk(int file, ReadBack how) {
    // One page read for each page asked for, none ahead.
    (void)::posix_fadvise(file, 0, 0, POSIX_FADV_RANDOM);
    const auto began = std::chrono::steady_clock::now();
    const ThreadTimes before = thisThreadsTimes();
    const auto blocked = [&] {
        const ThreadTimes now = thisThreadsTimes();
        return std::chrono::steady_clock::now() - began - (now.ran - before.ran) -
               (now.waited - before.waited);
    };
    std::vector<char> page(kPage);
    for (int round = 0; round < 256; ++round) {
        const long blocksBefore = blocksRead();
        // A page mapped anywhere stays in the page cache: the last round's
        // mapping is gone by now.
        (void)::posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
        void* mapping = nullptr;
        if (how == ReadBack::Fault) {
            mapping = ::mmap(nullptr, kReadBack, PROT_READ, MAP_SHARED, file, 0);
            if (mapping == MAP_FAILED)
                return {};
            (void)::madvise(mapping, kReadBack, MADV_RANDOM);
        }
        bool enough = false;
        for (qint64 at = 0; at < kReadBack && !enough; at += kPage) {
            if (mapping != nullptr)
                page[0] = static_cast<const volatile char*>(mapping)[at];
            else
                (void)::pread(file, page.data(), page.size(), at);
            // Now and then: reading the kernel's times costs more than a page read.
            enough = (at / kPage) % 32 == 31 && blocked() >= kWork;
        }
        if (mapping != nullptr)
            ::munmap(mapping, kReadBack);
        if (enough || blocksRead() == blocksBefore)
            break;
    }
    return blocked();
}

} // namespace

TEST(IdleClockTest, CountsTimeWithNothingRunningAndNotTimeSpentWorking) {
    {
        SCOPED_TRACE("asleep");
        // The process's other thread, the watchdog's, is the only activity:
        // it reads its own clock once a second, and a reading of this clock
        // made while it runs or waits for a processor, or while something of
        // the program is paged in, counts the whole sleep as work. Of three
        // sleeps in a row, one at least misses it.
        std::chrono::milliseconds mostIdle{0};
        for (int sleep = 0; sleep < 3 && mostIdle < kWork - kLimit / 2; ++sleep) {
            IdleClock clock;
            std::this_thread::sleep_for(kWork);
            mostIdle = std::max(mostIdle, clock.idle());
        }
        EXPECT_GE(mostIdle, kWork - kLimit / 2);
    }
    {
        SCOPED_TRACE("a thread at work while this one waits for it");
        EXPECT_LT(idleWhileAThreadWorks([] { spin(kWork); }), kLimit / 2);
    }
    {
        SCOPED_TRACE("a child process at work");
        QProcess child;
        child.start(QStringLiteral("sh"), busyShell());
        EXPECT_LT(idleWhileAProcessWorks(child), kLimit / 2);
        EXPECT_EQ(child.exitCode(), 0);
    }
}

// A server of the desktop session the test runs in (its X server, started
// beside the test, not by it) at work while the test waits for its answer:
// the test is not idle.
TEST(IdleClockTest, CountsTheDesktopSessionsServersAtWork) {
    qint64 server = 0;
    ASSERT_TRUE(QProcess::startDetached(QStringLiteral("sh"), busyShell(), QString(), &server));
    const auto running = [server] {
        std::ifstream stat("/proc/" + std::to_string(server) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The state follows the name in brackets; an ended process left unreaped is a zombie.
        const size_t nameEnd = line.rfind(')');
        return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] != 'Z';
    };
    const std::optional<QByteArray> before =
        qEnvironmentVariableIsSet(IdleClock::kDesktopProcessesVariable)
            ? std::optional(qgetenv(IdleClock::kDesktopProcessesVariable))
            : std::nullopt;
    qputenv(IdleClock::kDesktopProcessesVariable, QByteArray::number(server));
    IdleClock clock;
    if (before)
        qputenv(IdleClock::kDesktopProcessesVariable, *before);
    else
        qunsetenv(IdleClock::kDesktopProcessesVariable);
    while (running()) {
        std::this_thread::sleep_for(kReading);
        (void)clock.idle();
    }
    EXPECT_LT(clock.idle(), kLimit / 2);
}

// The kernel counts a thread's wait for a processor only once the thread
// runs: one still waiting, held up by work outside the test, is at work all
// the same, whether a thread of the test or a process it started.
TEST(IdleClockTest, CountsWaitingForAProcessorAsWork) {
    const int processor = aProcessorOfThisProcess();
    const ProcessorHeldOutsideTheTest held(processor);
    ASSERT_TRUE(held.held());
    const std::string heldOff =
        "held off its processor for " + std::to_string(kWork.count()) + " ms in one go";
    {
        SCOPED_TRACE("a thread of the test");
        bool waited = false;
        EXPECT_LT(idleWhileAThreadWorks([&] { waited = waitForAProcessor(processor); }), kLimit / 2);
        EXPECT_TRUE(waited) << "never " << heldOff;
    }
    {
        SCOPED_TRACE("a process it started");
        QProcess child;
        ASSERT_TRUE(startWaitingForAProcessor(child, processor));
        EXPECT_LT(idleWhileAProcessWorks(child), kLimit / 2);
        EXPECT_EQ(child.exitCode(), 0) << "4: never " << heldOff;
    }
}

// A thread that waits for the disk to give back pages (a program or library
// read back after memory ran short of it, a file read) is at work, not hung.
TEST(IdleClockTest, CountsWaitingForTheDiskAsWork) {
    // Beside the test program: on a disk, where a temporary folder may be kept in memory.
    QTemporaryFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/read-back-XXXXXX"));
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write(QByteArray(kReadBack, 'p')), kReadBack);
    ASSERT_TRUE(file.flush());
    // Written to the disk, so that the page cache may let go of its pages.
    ASSERT_EQ(::fdatasync(file.handle()), 0);

    const struct {
        const char* what;
        ReadBack how;
    } readings[] = {{"a file read", ReadBack::Read}, {"the pages of a mapped file touched", ReadBack::Fault}};
    for (const auto& reading : readings) {
        SCOPED_TRACE(reading.what);
        std::chrono::nanoseconds waited{0};
        const std::chrono::milliseconds idle =
            idleWhileAThreadWorks([&] { waited = readBackFromTheDisk(file.handle(), reading.how); });
        if (waited < kWork)
            GTEST_SKIP() << "reading back " << file.fileName().toStdString() << " waited "
                         << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()
                         << " ms for a disk: its pages are kept in memory";
        EXPECT_LT(idle, kLimit / 2);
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
