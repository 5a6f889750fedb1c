#include "ui/design/animated_value.h"
#include "ui/design/motion.h"
#include "ui/design/repeating_timer.h"

#include "support/test_support.h"
#include "ui_test_support.h"

#include <QSignalSpy>
#include <QVariantAnimation>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kavro {
namespace {

using namespace std::chrono_literals;

TEST(StandardSpring, StartsAtRestOvershootsALittleAndSettlesAtOne) {
    const Animation spring = Animation::standardSpring();
    EXPECT_EQ(spring.valueForProgress(0.0), 0.0);
    EXPECT_EQ(spring.valueForProgress(1.0), 1.0);
    EXPECT_EQ(spring.easingCurve().valueForProgress(1.0), 1.0);
    EXPECT_LT(spring.valueForProgress(0.01), 0.05); // starts from rest, not with a jump

    // One peak: rising until it, then never further from 1 than the tolerance at the end.
    const int steps = 1000;
    double peak = 0.0;
    int peakStep = 0;
    double previous = 0.0;
    for (int i = 1; i <= steps; ++i) {
        const double value = spring.valueForProgress(static_cast<double>(i) / steps);
        if (value > peak) {
            peak = value;
            peakStep = i;
        }
        if (peakStep == i) {
            EXPECT_GE(value, previous) << i;
        }
        previous = value;
    }
    EXPECT_GT(peak, 1.005);
    EXPECT_LT(peak, 1.03);
    // The damped period puts the peak at pi / (omega * sqrt(1 - zeta^2)) = 1/3 s.
    const double peakSeconds = static_cast<double>(peakStep) / steps * spring.duration().count() / 1000.0;
    EXPECT_NEAR(peakSeconds, 1.0 / 3.0, 0.01);
    // Settled for good once its duration is over; the snap to exactly 1 at the end is invisible.
    EXPECT_NEAR(spring.valueForProgress(0.999), 1.0, kSpringSettleTolerance);
    for (int ms = static_cast<int>(spring.duration().count()); ms < 3000; ms += 5)
        EXPECT_NEAR(kStandardSpring.position(ms / 1000.0), 1.0, kSpringSettleTolerance) << ms;

    EXPECT_GT(spring.duration(), 400ms);
    EXPECT_LT(spring.duration(), 700ms);
    EXPECT_EQ(spring.blendDuration(), 250ms);
    EXPECT_EQ(Animation::standardSpring().duration(), spring.duration());
}

TEST(Springs, CriticalAndOverdampedSpringsNeverOvershoot) {
    for (const Spring spring : {Spring{0.5, 1.0, 0.0}, Spring{0.5, 1.5, 0.0}}) {
        double previous = 0.0;
        for (int ms = 1; ms < 3000; ++ms) {
            const double value = spring.position(ms / 1000.0);
            EXPECT_GE(value, previous - 1e-12);
            EXPECT_LE(value, 1.0 + 1e-12);
            previous = value;
        }
        EXPECT_NEAR(spring.position(spring.settlingTime().count() / 1000.0), 1.0, kSpringSettleTolerance);
    }
}

TEST(Curves, QuickEaseOutAndTheDefaultAnimation) {
    const Animation easeOut = Animation::quickEaseOut();
    EXPECT_EQ(easeOut.duration(), 200ms);
    EXPECT_EQ(easeOut.blendDuration(), 0ms);
    EXPECT_GT(easeOut.valueForProgress(0.5), 0.65); // fast start, slow finish
    EXPECT_GT(easeOut.valueForProgress(0.1), 0.15);
    const Animation standard = Animation::defaultAnimation();
    EXPECT_EQ(standard.duration(), 350ms);
    EXPECT_NEAR(standard.valueForProgress(0.5), 0.5, 0.01); // symmetric
    EXPECT_LT(standard.valueForProgress(0.1), 0.05);
    for (const Animation& a : {easeOut, standard}) {
        double previous = 0.0;
        for (int i = 0; i <= 100; ++i) {
            const double value = a.valueForProgress(i / 100.0);
            EXPECT_GE(value, previous);
            previous = value;
        }
        EXPECT_EQ(previous, 1.0);
    }

    QVariantAnimation animation;
    Animation::standardSpring().applyTo(animation);
    EXPECT_EQ(animation.duration(), static_cast<int>(Animation::standardSpring().duration().count()));
    EXPECT_EQ(animation.easingCurve().valueForProgress(0.5),
              Animation::standardSpring().valueForProgress(0.5));
}

TEST(Curves, LogicalCompletionCutsOnlyTheSpringsTail) {
    const Animation spring = Animation::standardSpring();
    // Within 1 % of the target for good, about one response (0.4 s) in, well before it settles.
    EXPECT_EQ(spring.logicalDuration(), kStandardSpring.logicalCompletionTime());
    EXPECT_GT(spring.logicalDuration(), 380ms);
    EXPECT_LT(spring.logicalDuration(), 430ms);
    EXPECT_LT(spring.logicalDuration(), spring.duration());
    for (int ms = static_cast<int>(spring.logicalDuration().count()); ms < 2000; ms += 5)
        EXPECT_NEAR(kStandardSpring.position(ms / 1000.0), 1.0, kSpringLogicalTolerance) << ms;
    EXPECT_GT(std::abs(kStandardSpring.position((spring.logicalDuration().count() - 2) / 1000.0) - 1.0),
              kSpringLogicalTolerance);
    // Curves are done when they end.
    const Animation easeInOut = Animation::easeInOut(500ms);
    EXPECT_EQ(easeInOut.duration(), 500ms);
    EXPECT_EQ(easeInOut.logicalDuration(), 500ms);
    EXPECT_NEAR(easeInOut.valueForProgress(0.5), 0.5, 0.01);
    EXPECT_EQ(easeInOut.valueForProgress(0.3), Animation::defaultAnimation().valueForProgress(0.3));
    EXPECT_EQ(Animation::quickEaseOut().logicalDuration(), 200ms);
}

class AnimatedValueTest : public ::testing::Test {
protected:
    test::ManualAnimationDriver driver;

    // Steps 4 ms at a time for `ms`; returns the largest change between two steps.
    double run(AnimatedValue& value, int ms) {
        double largest = 0.0;
        for (int t = 0; t < ms; t += 4) {
            const double before = value.value();
            driver.advanceBy(4);
            largest = std::max(largest, std::abs(value.value() - before));
        }
        return largest;
    }
};

TEST_F(AnimatedValueTest, MovesToItsTargetAndFinishesOnce) {
    AnimatedValue value(0.0);
    QSignalSpy finished(&value, &AnimatedValue::finished);
    value.animateTo(100.0);
    EXPECT_TRUE(value.isAnimating());
    EXPECT_EQ(value.target(), 100.0);
    run(value, 200);
    EXPECT_GT(value.value(), 50.0);
    EXPECT_LT(value.value(), 110.0);
    run(value, 1000);
    EXPECT_EQ(value.value(), 100.0);
    EXPECT_FALSE(value.isAnimating());
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(AnimatedValueTest, RetargetingNeitherJumpsNorJerks) {
    for (const Animation& animation : {Animation::standardSpring(), Animation::quickEaseOut()}) {
        AnimatedValue value(0.0);
        value.animateTo(100.0, animation);
        const double stepBefore = run(value, 100);
        const double atRetarget = value.value();
        value.animateTo(-50.0, animation);
        EXPECT_EQ(value.value(), atRetarget);
        // No step after the hand-over is much larger than the steps before it.
        const double stepAfter = run(value, 60);
        EXPECT_LT(stepAfter, std::max(stepBefore, 2.0) * 1.5);
        run(value, 1500);
        EXPECT_EQ(value.value(), -50.0);
        EXPECT_FALSE(value.isAnimating());
    }
}

TEST_F(AnimatedValueTest, JumpingStopsTheMoveAtOnce) {
    AnimatedValue value(0.0);
    QSignalSpy changed(&value, &AnimatedValue::valueChanged);
    value.animateTo(1.0);
    run(value, 40);
    value.jumpTo(0.25);
    EXPECT_FALSE(value.isAnimating());
    EXPECT_EQ(value.value(), 0.25);
    EXPECT_EQ(value.target(), 0.25);
    const auto changes = changed.count();
    run(value, 200);
    EXPECT_EQ(changed.count(), changes);
    EXPECT_EQ(value.value(), 0.25);
}

TEST(RepeatingTimer, RunsOnlyWhileItsViewIsVisible) {
    QWidget view;
    auto* timer = new RepeatingTimer(5ms, view);
    QSignalSpy fired(timer, &RepeatingTimer::fired);
    EXPECT_EQ(timer->period(), 5ms);
    EXPECT_FALSE(timer->isActive());
    test::processEventsFor(30ms);
    EXPECT_EQ(fired.count(), 0);

    view.show();
    EXPECT_TRUE(timer->isActive());
    test::waitUntil([&] { return fired.count() >= 2; }, 2s);

    view.hide();
    EXPECT_FALSE(timer->isActive());
    const auto count = fired.count();
    test::processEventsFor(30ms);
    EXPECT_EQ(fired.count(), count);

    // A view shown before its timer is made starts it at once.
    QWidget shown;
    shown.show();
    RepeatingTimer late(kLoadingIndicatorPeriod, shown);
    EXPECT_TRUE(late.isActive());
    EXPECT_EQ(late.period(), 100ms);
    EXPECT_EQ(kNotificationPillPeriod, 1s);
}

} // namespace
} // namespace kavro
