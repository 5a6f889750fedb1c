#include "support/hang_watchdog.h"

#include "support/idle_clock.h"
#include "support/test_support.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace kavro::test {

namespace {

std::chrono::milliseconds processorTimeUsed() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto milliseconds = [](const timeval& time) {
        return std::chrono::seconds(time.tv_sec) + std::chrono::milliseconds(time.tv_usec / 1000);
    };
    return milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
}

// The processor time used when the running test began.
std::atomic<std::chrono::milliseconds::rep> testBegan{0};

class TestStarts final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { testBegan = processorTimeUsed().count(); }
};

[[noreturn]] void stop(const char* why) {
    std::fprintf(stderr, "\nHangWatchdog: %s; the threads were:\n", why);
    std::fflush(stderr);
    // gdb runs as this process's child, which the kernel lets trace its parent only when asked.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const std::string command = "command -v gdb >/dev/null && gdb -batch -p " + std::to_string(::getpid()) +
                                " -ex 'thread apply all bt 30' 1>&2 2>/dev/null";
    (void)std::system(command.c_str());
    std::abort();
}

void watch() {
    IdleClock idle;
    const std::chrono::milliseconds budget = forThisBuild(HangWatchdog::kProcessorBudget);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (idle.idle() > HangWatchdog::kHangLimit)
            stop("the test program and the processes it started did nothing for five minutes: it hangs");
        if (processorTimeUsed() - std::chrono::milliseconds(testBegan.load()) > budget)
            stop("the running test used more processor time than any test needs: it runs away");
    }
}

} // namespace

void HangWatchdog::start() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestStarts);
    std::thread(watch).detach();
}

} // namespace kavro::test
