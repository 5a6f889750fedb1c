#pragma once

// Helpers shared by every test executable.
//
//   auto value = kavro::test::await(someTask());      // runs the event loop until done
//   kavro::test::waitUntil([&] { return spy.count() == 1; });
//   ASSERT_TRUE(kavro::test::waitFor([&] { return model.isReady(); }));
//   ASSERT_TRUE(kavro::test::waitForFinished(process));   // a child process, without the event loop
//
// Every wait here ends a test that hangs, never one that is slow: its limit
// is idle time (IdleClock), the time in which neither the test nor any
// process it started ran, waited for a processor or waited for the disk. A
// busy machine stretches a wait, a hang runs into its limit. So a test never
// bounds a wait by the wall clock (QSignalSpy::wait, QTest::qWaitFor,
// QProcess::waitForFinished(ms), a deadline of its own): it waits here, for
// the state it needs.
//
// Each test executable runs with HOME and TMPDIR pointed at private temporary
// folders (see test_main.cpp), so nothing touches the real user's files nor
// another program's temporary ones; TempHomeTest
// gives a single test a fresh, empty HOME of its own.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

class QProcess;

namespace kavro::test {

using namespace std::chrono_literals;

// Thrown when a wait runs into its limit; the test fails at that point.
class TimedOut : public std::runtime_error {
public:
    TimedOut()
        : std::runtime_error("the test did nothing for the whole of a wait's limit: it hangs") {}
};

// A limit of wall time for this build (a client's own time-out that a test
// sets): code built for a sanitizer runs several times slower
// (ThreadSanitizer five to fifteen times), so there it is ten times longer.
// The waits below need none of this: their limits are idle time.
[[nodiscard]] std::chrono::milliseconds forThisBuild(std::chrono::milliseconds limit);

// Where a test waited, for its failure to name the line: filled in where the
// wait is called (std::source_location, but clang 14 has none with libstdc++).
struct CallSite {
    constexpr CallSite(const char* callerFile = __builtin_FILE(), int callerLine = __builtin_LINE())
        : file(callerFile)
        , line(callerLine) {}
    const char* file;
    int line;
};

namespace detail {

template <typename T>
struct AwaitState {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    QEventLoop* loop = nullptr;
};

template <>
struct AwaitState<void> {
    bool done = false;
    std::exception_ptr error;
    QEventLoop* loop = nullptr;
};

template <typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop != nullptr)
        state->loop->quit();
}

void runLoopUntilDone(const bool& done, QEventLoop& loop, std::chrono::milliseconds limit, CallSite where);

} // namespace detail

// Runs the event loop until `task` finishes; returns its value or rethrows its
// error. Fails the test (and throws TimedOut) once the test has done nothing
// for `timeout`, naming the line that waited.
template <typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds timeout = 20s, CallSite where = {}) {
    auto state = std::make_shared<detail::AwaitState<T>>();
    QEventLoop loop;
    auto runner = detail::runInto<T>(std::move(task), state);
    if (!state->done) {
        state->loop = &loop;
        // Also when the wait times out: the task may still end later, and must
        // not quit a loop that is gone by then.
        const std::unique_ptr<QEventLoop*, void (*)(QEventLoop**)> forget(
            &state->loop, [](QEventLoop** at) { *at = nullptr; });
        detail::runLoopUntilDone(state->done, loop, timeout, where);
    }
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// The error `task` fails with, or null when it succeeds.
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task, std::chrono::milliseconds timeout = 20s,
                             CallSite where = {}) {
    try {
        (void)await(std::move(task), timeout, where);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Runs the event loop until `predicate` holds; false once the test has done
// nothing for `limit` (a hang) without it. The predicate is asked after each
// turn of the event loop, a few milliseconds apart at most (for state that
// other threads or processes change).
[[nodiscard]] bool waitFor(const std::function<bool()>& predicate, std::chrono::milliseconds limit = 10s);

// The same, failing the test (and throwing TimedOut) when it does not hold,
// at the line that waited.
void waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = 10s,
               CallSite where = {});

// A child process's waits, as QProcess's own but limited in idle time. They
// block without running the event loop, as QProcess's do.
// True once `process` runs (false when it failed to start).
[[nodiscard]] bool waitForStarted(QProcess& process, std::chrono::milliseconds limit = 30s);
// True once `process` has ended, also when it ended before (false when it failed to start).
[[nodiscard]] bool waitForFinished(QProcess& process, std::chrono::milliseconds limit = 30s);
// True once `process` has written something new to read.
[[nodiscard]] bool waitForReadyRead(QProcess& process, std::chrono::milliseconds limit = 30s);

// Blocks the calling thread until `predicate` holds under `lock`, woken
// through `changed`, or until `opened` is ready: a fake's gate that a test
// opens. False once the test has done nothing for `limit`.
[[nodiscard]] bool waitFor(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                           const std::function<bool()>& predicate, std::chrono::milliseconds limit);
[[nodiscard]] bool waitFor(const std::shared_future<void>& opened, std::chrono::milliseconds limit);

// Writes `bytes` to `path`, making its folder first; the test fails when it
// cannot. Returns `path`.
QString writeFile(const QString& path, const QByteArray& bytes = "data");

// Runs the event loop for `duration`.
void processEventsFor(std::chrono::milliseconds duration);

// Runs work(i) for every i below `count` on `threads` threads that start
// together, each taking the next i, and waits for them all: code meant for
// many threads at once meets them at once (a pool may leave a short piece of
// work to the first thread that comes).
void runOnThreadsAtOnce(int threads, int count, const std::function<void(int)>& work);

// A test with its own empty HOME (and XDG folders under it) for its duration.
class TempHomeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    [[nodiscard]] QString homePath() const { return m_home->path(); }

private:
    std::unique_ptr<QTemporaryDir> m_home;
    QByteArray m_previousHome;
};

// Points HOME at `path` and clears the XDG variables so every standard folder derives from it.
void useHome(const QString& path);

// HOME and TMPDIR pointed at fresh folders of this process for its lifetime,
// both removed at its end; made before anything asks Qt for a standard folder.
// The temporary folder matters as much as HOME: the tests wipe "the temporary
// files" and sweep the folders of ended runs, and on a shared /tmp they would
// take those of the test programs running beside them.
class PrivateFolders final {
public:
    PrivateFolders();
    [[nodiscard]] bool isValid() const { return m_home.isValid() && m_temporary.isValid(); }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_temporary;
};

} // namespace kavro::test
