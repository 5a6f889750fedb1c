// Background priority: a worker runs below the main thread however often it
// asks, is never raised, and no other thread changes with it; and what a
// thread got of the processors tells whether it was starved.

#include "foundation/thread_priority.h"

#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

using namespace kavro;

namespace {

int niceOf(pid_t thread) {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
}

} // namespace

TEST(ThreadPriority, AWorkerRunsBelowTheMainThreadWhichKeepsItsOwn) {
    const int main = niceOf(getpid());
    const int background = std::min(19, main + kBackgroundNiceSteps);
    const struct {
        const char* name;
        std::optional<int> startingAt; // none: as the main thread, which made it
        int expected;
    } cases[] = {{"a new thread", std::nullopt, background}, {"a thread already lower", 19, 19}};
    for (const auto& c : cases) {
        bool lowered = false;
        int first = 0;
        int second = 0;
        std::thread worker([&] {
            if (c.startingAt)
                (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), *c.startingAt);
            lowered = lowerToBackgroundPriority();
            first = niceOf(gettid());
            // Asked again with each job on a pool's thread: nothing more changes.
            (void)lowerToBackgroundPriority();
            second = niceOf(gettid());
        });
        worker.join();
        EXPECT_TRUE(lowered) << c.name;
        EXPECT_EQ(first, c.expected) << c.name;
        EXPECT_EQ(second, c.expected) << c.name;
        EXPECT_EQ(niceOf(getpid()), main) << c.name << ": the main thread keeps its priority";
    }
    EXPECT_FALSE(lowerToBackgroundPriority()) << "asked on the main thread";
    EXPECT_EQ(niceOf(getpid()), main);
}

namespace {

// Burns `work` of the calling thread's own processor time.
void burn(std::chrono::nanoseconds work) {
    const auto spent = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    const auto until = spent() + work;
    while (spent() < until) {
    }
}

} // namespace

TEST(ProcessorTimes, StarvedIsWaitingLongerThanRunningOnceEitherIsLongEnoughToTell) {
    using std::chrono::milliseconds;
    const struct {
        const char* name;
        ProcessorTimes after; // from nothing
        std::optional<bool> starved;
    } cases[] = {
        {"ran alone", {milliseconds(500), milliseconds(3)}, false},
        {"shared a processor evenly", {milliseconds(500), milliseconds(500)}, false},
        {"got a tenth of one", {milliseconds(500), milliseconds(4500)}, true},
        {"ran only a little, waiting longer", {milliseconds(1), kStarvedWait}, true},
        {"ran long enough to tell, waiting less", {kStarvedWait, milliseconds(99)}, false},
        {"too short to tell, however long the wait against the work",
         {milliseconds(1), milliseconds(99)},
         std::nullopt},
        {"nothing at all", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wasStarved({}, c.after), c.starved) << c.name;
    const ProcessorTimes before{milliseconds(1000), milliseconds(5000)};
    EXPECT_EQ(wasStarved(before, {milliseconds(1500), milliseconds(5100)}), false)
        << "only what happened between";
}

// Read from the kernel: a background thread sharing its processor with one
// that never sleeps gets about a tenth of it (more load only starves it
// more), while a thread that sleeps waits for nothing.
TEST(ProcessorTimes, ABackgroundThreadBesideABusyOneOnItsProcessorIsStarved) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int processor = 0;
    while (!CPU_ISSET(processor, &allowed))
        ++processor;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);

    std::atomic<bool> done = false;
    std::thread busy([&] {
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        while (!done) {
        }
    });
    std::optional<ProcessorTimes> before;
    std::optional<ProcessorTimes> after;
    std::thread background([&] {
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        ASSERT_TRUE(lowerToBackgroundPriority());
        before = threadProcessorTimes();
        burn(std::chrono::milliseconds(50));
        after = threadProcessorTimes();
    });
    background.join();
    done = true;
    busy.join();
    ASSERT_TRUE(before && after);
    EXPECT_GE(after->ran - before->ran, std::chrono::milliseconds(50));
    EXPECT_EQ(wasStarved(*before, *after), true)
        << "ran " << (after->ran - before->ran).count() << " ns, waited "
        << (after->waited - before->waited).count() << " ns";

    std::thread sleeper([&] {
        before = threadProcessorTimes();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        after = threadProcessorTimes();
    });
    sleeper.join();
    ASSERT_TRUE(before && after);
    EXPECT_NE(wasStarved(*before, *after), true) << "asleep is not waiting for a processor";
}
