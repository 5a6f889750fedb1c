#include "foundation/worker_call.h"

#include "foundation/kavro_error.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using namespace kavro;

namespace {

// Holds the worker's task, and so its reference to the future, until the
// caller says so: the task's last copy waits in its destructor. The flag is
// read relaxed on purpose: like Qt's own reference count, it orders nothing
// for the thread sanitizer, so the only order it can see between the two
// sides is the one the result itself marks.
class HoldsTheWorker {
public:
    explicit HoldsTheWorker(std::atomic<bool>* release)
        : m_wait(std::make_shared<Wait>(release)) {}

private:
    struct Wait {
        explicit Wait(std::atomic<bool>* flag)
            : release(flag) {}
        Wait(const Wait&) = delete;
        Wait& operator=(const Wait&) = delete;
        std::atomic<bool>* release;
        ~Wait() {
            while (!release->load(std::memory_order_relaxed))
                std::this_thread::yield();
        }
    };
    std::shared_ptr<Wait> m_wait;
};

enum class LetsGoLast { caller, worker };

struct Case {
    const char* name;
    bool fails;
    LetsGoLast last;
};

// The result and the error are written on the worker, read on the caller and
// destroyed on whichever side lets go last; under the thread sanitizer every
// order of letting go must be free of reports.
TEST(WorkerCall, ResultsAndErrorsCrossWholeWhicheverSideLetsGoLast) {
    constexpr Case kCases[] = {
        {"result, caller last", false, LetsGoLast::caller},
        {"result, worker last", false, LetsGoLast::worker},
        {"error, caller last", true, LetsGoLast::caller},
        {"error, worker last", true, LetsGoLast::worker},
    };
    constexpr int kRounds = 20;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        for (int round = 0; round < kRounds; ++round) {
            std::atomic<bool> release{c.last == LetsGoLast::caller};
            auto future = startOnWorker(&pool, [fails = c.fails, round, holds = HoldsTheWorker(&release)] {
                if (fails)
                    throw Error(QStringLiteral("refused %1").arg(round));
                return std::vector<QString>(64, QString::number(round).repeated(32));
            });
            future.waitForFinished();
            if (c.last == LetsGoLast::caller)
                pool.waitForDone();
            try {
                const std::vector<QString> result = unwrap(future.result());
                ASSERT_FALSE(c.fails);
                ASSERT_EQ(result.size(), 64U);
                EXPECT_EQ(result.back(), QString::number(round).repeated(32));
            } catch (const Error& error) {
                ASSERT_TRUE(c.fails);
                EXPECT_EQ(error.message(), QStringLiteral("refused %1").arg(round));
            }
            future = {};
            release.store(true, std::memory_order_relaxed);
            pool.waitForDone();
        }
    }
}

TEST(WorkerCall, ACancelledCallIsNeverRun) {
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::atomic<bool> release{false};
    std::atomic<bool> blockerRan{false};
    auto blocker =
        startOnWorker(&pool, [&blockerRan, holds = HoldsTheWorker(&release)] { blockerRan = true; });
    std::atomic<bool> ran{false};
    auto cancelled = startOnWorker(&pool, [&ran] { ran = true; });
    cancelled.cancel();
    release.store(true, std::memory_order_relaxed);
    pool.waitForDone();
    EXPECT_TRUE(blockerRan.load());
    EXPECT_FALSE(ran.load());
    EXPECT_TRUE(cancelled.isFinished());
}

} // namespace
