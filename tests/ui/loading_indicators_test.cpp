#include "ui/design/loading_index_model.h"
#include "ui/design/loading_indicators.h"
#include "ui/design/motion.h"

#include "ui_test_support.h"

#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

struct IndexCase {
    int ticks;
    int index;
};

class LoadingIndexTable : public ::testing::TestWithParam<IndexCase> {};

TEST_P(LoadingIndexTable, CyclesThroughEightAndNeverBackToMinusOne) {
    LoadingIndexModel model;
    for (int i = 0; i < GetParam().ticks; ++i)
        model.tick();
    EXPECT_EQ(model.currentIndex(), GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(Ticks, LoadingIndexTable,
                         ::testing::Values(IndexCase{0, -1}, IndexCase{1, 0}, IndexCase{3, 2},
                                           IndexCase{8, 7}, IndexCase{9, 0}, IndexCase{16, 7},
                                           IndexCase{17, 0}, IndexCase{803, 2}));

TEST(LoadingIndex, ReportsTheDotsItLeavesAndReachesAndResetsToMinusOne) {
    LoadingIndexModel model;
    QSignalSpy changed(&model, &LoadingIndexModel::indexChanged);
    for (int i = 0; i < 9; ++i)
        model.tick();
    ASSERT_EQ(changed.count(), 9);
    EXPECT_EQ(changed.at(0).at(0).toInt(), -1);
    EXPECT_EQ(changed.at(0).at(1).toInt(), 0);
    EXPECT_EQ(changed.at(8).at(0).toInt(), 7);
    EXPECT_EQ(changed.at(8).at(1).toInt(), 0);
    model.reset();
    EXPECT_EQ(model.currentIndex(), -1);
    model.tick();
    EXPECT_EQ(model.currentIndex(), 0);
}

// The ring's dot: ease-in-out steps of 0.5 s.
PhasePulse ringDot() {
    return PhasePulse(Animation::easeInOut(500ms));
}

struct PulseCase {
    const char* name;
    std::vector<int> triggers; // ms
    int at;                    // ms
    double expected;
    double tolerance;
};

class PhasePulseTable : public ::testing::TestWithParam<PulseCase> {};

TEST_P(PhasePulseTable, LookAtATime) {
    const PulseCase& c = GetParam();
    PhasePulse pulse = ringDot();
    for (int t : c.triggers)
        pulse.trigger(ms(t));
    EXPECT_NEAR(pulse.value(ms(c.at)), c.expected, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhasePulseTable,
    ::testing::Values(PulseCase{"RestsUntilTriggered", {}, 300, 0.0, 0.0},
                      PulseCase{"HalfwayUp", {0}, 250, 0.5, 0.01},
                      PulseCase{"FullyActive", {0}, 500, 1.0, 0.0},
                      PulseCase{"HalfwayDown", {0}, 750, 0.5, 0.01},
                      PulseCase{"BackAtRest", {0}, 1000, 0.0, 0.0},
                      PulseCase{"LeavingDuringTheRiseIsAbsorbed", {0, 100}, 500, 1.0, 0.0},
                      PulseCase{"LeavingDuringTheRiseChangesNothingLater", {0, 100}, 1000, 0.0, 0.0},
                      // The next arrival, 0.8 s on, finds the dot sinking and lifts it again from there.
                      PulseCase{"RearrivalStartsFromTheCurrentLook", {0, 100, 800}, 800, 0.332, 0.01},
                      PulseCase{"RearrivalRisesAgain", {0, 100, 800}, 1300, 1.0, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhasePulse, NeverJumpsWhileRunningRoundTheCycle) {
    // One dot of the ring: its index arrives every 800 ms and leaves 100 ms later.
    PhasePulse pulse = ringDot();
    double previous = 0.0;
    for (int t = 0; t < 4000; ++t) {
        if (t % 800 == 0 || t % 800 == 100)
            pulse.trigger(ms(t));
        const double value = pulse.value(ms(t));
        EXPECT_LT(std::abs(value - previous), 0.01) << t;
        EXPECT_GE(value, 0.0);
        EXPECT_LE(value, 1.0);
        previous = value;
    }
}

TEST(PhasePulse, SpringStepsMoveOnAtLogicalCompletion) {
    PhasePulse pulse(Animation::standardSpring());
    pulse.trigger(0ms);
    const auto logical = Animation::standardSpring().logicalDuration();
    EXPECT_NEAR(pulse.value(logical), 1.0, 0.02);
    EXPECT_TRUE(pulse.isRunning(logical));
    EXPECT_FALSE(pulse.isRunning(2 * logical));
    EXPECT_NEAR(pulse.value(2 * logical), 0.0, 0.02);
    EXPECT_FALSE(pulse.isMoving(logical + Animation::standardSpring().duration()));
}

class LoadingIndicatorWidget : public ::testing::Test {
protected:
    test::ManualAnimationDriver driver;
};

TEST_F(LoadingIndicatorWidget, BouncingBubblesHopInTurnInside22By12) {
    QWidget window;
    auto* bubbles = new BouncingBubbles(&window);
    EXPECT_EQ(bubbles->size(), QSize(22, 12));
    EXPECT_EQ(bubbles->dotCount(), 3);
    window.show();
    driver.play(50);
    // Nothing moves before the first tick.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bubbles->dotValue(i), 0.0);
    bubbles->model().tick();
    driver.play(150);
    EXPECT_GT(bubbles->dotValue(0), 0.5);
    EXPECT_EQ(bubbles->dotValue(1), 0.0);
    bubbles->model().tick();
    driver.play(100);
    EXPECT_GT(bubbles->dotValue(1), 0.2);
    EXPECT_GT(bubbles->dotValue(0), bubbles->dotValue(1));

    // Hidden and shown again, it starts anew.
    window.hide();
    window.show();
    EXPECT_EQ(bubbles->model().currentIndex(), -1);
    EXPECT_EQ(bubbles->dotValue(0), 0.0);
}

TEST_F(LoadingIndicatorWidget, BubbleLoadingMeasuresThreeRadiiAndFadesInAfterADelay) {
    QWidget window;
    window.resize(60, 60);
    auto* ring = new BubbleLoading(10, &window);
    EXPECT_EQ(ring->size(), QSize(30, 30));
    EXPECT_EQ(ring->dotCount(), 8);
    window.show();
    EXPECT_EQ(ring->viewOpacity(), 0.0);
    driver.play(100);
    EXPECT_EQ(ring->viewOpacity(), 0.0); // still waiting
    driver.play(290);
    EXPECT_GT(ring->viewOpacity(), 0.0);
    EXPECT_LT(ring->viewOpacity(), 1.0);
    driver.play(400);
    EXPECT_EQ(ring->viewOpacity(), 1.0);

    // Dot 0 sits a radius to the right of the centre, dot 2 a radius below it.
    ring->model().tick();
    ring->model().tick();
    ring->model().tick();
    driver.play(500);
    ring->setDotColor(Color::black());
    const QImage image = ring->grab().toImage();
    const auto darkness = [&](QPoint p) { return qAlpha(image.pixel(p)); };
    EXPECT_GT(darkness(QPoint(25, 15)), 100); // dot 0, shrinking
    EXPECT_GT(darkness(QPoint(15, 25)), 200); // dot 2, fully grown
    EXPECT_EQ(darkness(QPoint(15, 15)), 0);   // the centre stays empty
    EXPECT_EQ(darkness(QPoint(5, 15)), 0);    // dot 4 has not had its turn

    EXPECT_EQ(BubbleLoading(0).size(), QSize(0, 0));
}

} // namespace
} // namespace kavro
