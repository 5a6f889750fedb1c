// Background priority: a worker runs below the main thread however often it
// asks, is never raised, and no other thread changes with it.

#include "foundation/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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
