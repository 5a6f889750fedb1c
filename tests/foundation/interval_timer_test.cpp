#include "foundation/interval_timer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace kavro;
using namespace std::chrono_literals;

namespace {

TEST(IntervalTimer, QtTimerRepeatsUntilStopped) {
    QtIntervalTimer timer;
    int ticks = 0;
    timer.start(5ms, [&] { ++ticks; });
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 5ms);
    test::waitUntil([&] { return ticks >= 3; });
    timer.stop();
    const int stoppedAt = ticks;
    test::processEventsFor(20ms);
    EXPECT_EQ(ticks, stoppedAt);
}

TEST(IntervalTimer, ManualTimerTicksOnlyWhileStarted) {
    ManualIntervalTimer timer;
    int ticks = 0;
    timer.fire();
    timer.start(5s, [&] { ++ticks; });
    timer.fire();
    timer.fire();
    timer.stop();
    timer.fire();
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(timer.interval(), 5s);
}

} // namespace
