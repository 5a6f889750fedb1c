#include "ui/design/scrim_model.h"
#include "ui/design/scrim_scroll_view.h"

#include "ui_test_support.h"

#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kavro {
namespace {

struct ScrimCase {
    const char* name;
    ScrimEdges enabled;
    qreal offset;
    qreal content;
    qreal viewport;
    bool top;
    bool bottom;
};

class ScrimTable : public ::testing::TestWithParam<ScrimCase> {};

TEST_P(ScrimTable, ScrimsByScrollPosition) {
    const ScrimCase& c = GetParam();
    ScrimModel model(c.enabled);
    model.setViewportHeight(c.viewport);
    model.setContentHeight(c.content);
    model.setOffset(c.offset);
    EXPECT_EQ(model.showsTopScrim(), c.top);
    EXPECT_EQ(model.showsBottomScrim(), c.bottom);
}

constexpr ScrimEdges kBoth = ScrimEdge::top | ScrimEdge::bottom;

INSTANTIATE_TEST_SUITE_P(
    Cases, ScrimTable,
    ::testing::Values(ScrimCase{"AtRestOnlyTheBottom", kBoth, 0, 1000, 300, false, true},
                      ScrimCase{"TwentyIsNotEnoughForTheTop", kBoth, 20, 1000, 300, false, true},
                      ScrimCase{"PastTwentyShowsTheTop", kBoth, 21, 1000, 300, true, true},
                      ScrimCase{"PulledDownPastTheTop", kBoth, -40, 1000, 300, false, true},
                      // content − viewport − 20 = 680: at that offset the bottom scrim goes.
                      ScrimCase{"JustBeforeTheEnd", kBoth, 679, 1000, 300, true, true},
                      ScrimCase{"AtTheEnd", kBoth, 680, 1000, 300, true, false},
                      ScrimCase{"ShortContentHasNone", kBoth, 0, 320, 300, false, false},
                      ScrimCase{"ContentJustTallEnough", kBoth, 0, 321, 300, false, true},
                      ScrimCase{"BottomOnlyNeverShowsTheTop", ScrimEdge::bottom, 400, 1000, 300, false, true},
                      ScrimCase{"TopOnly", ScrimEdge::top, 400, 1000, 300, true, false},
                      ScrimCase{"NoneEnabled", ScrimEdges(), 400, 1000, 300, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScrimModel, FollowsSizeChangesNotOnlyScrolling) {
    ScrimModel model(kBoth);
    EXPECT_FALSE(model.showsTopScrim()); // hidden at rest from the start
    EXPECT_FALSE(model.showsBottomScrim());
    QSignalSpy changed(&model, &ScrimModel::scrimsChanged);
    model.setViewportHeight(300);
    model.setContentHeight(1000);
    EXPECT_TRUE(model.showsBottomScrim());
    EXPECT_EQ(changed.count(), 1);
    model.setContentHeight(250); // the content shrank; no scrolling happened
    EXPECT_FALSE(model.showsBottomScrim());
    model.setContentHeight(1000);
    model.setViewportHeight(1200); // the view grew past the content
    EXPECT_FALSE(model.showsBottomScrim());
    EXPECT_EQ(changed.count(), 4); // on, off, on, off
    // Flags still follow the position where the edge is not enabled.
    ScrimModel bottomOnly(ScrimEdge::bottom);
    bottomOnly.setOffset(100);
    EXPECT_TRUE(bottomOnly.isTopMaskVisible());
    EXPECT_FALSE(bottomOnly.showsTopScrim());
}

TEST(ScrimScrollView, FadesTheEdgesThatHaveMoreContentBeyondThem) {
    test::ManualAnimationDriver driver;
    ScrimScrollView view(kBoth, Qt::Vertical, true);
    auto content = std::make_unique<QWidget>();
    content->setMinimumHeight(1000);
    QWidget* shown = content.get();
    view.setContent(std::move(content));
    view.resize(300, 300);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.model().showsTopScrim());
    EXPECT_TRUE(view.model().showsBottomScrim());
    driver.play(1000);
    EXPECT_EQ(view.bottomScrimStrength(), 1.0);
    EXPECT_EQ(view.topScrimStrength(), 0.0);

    view.verticalScrollBar()->setValue(100);
    EXPECT_TRUE(view.model().showsTopScrim());
    driver.play(100);
    EXPECT_GT(view.topScrimStrength(), 0.0); // fading in, not switched
    EXPECT_LT(view.topScrimStrength(), 1.0);

    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    EXPECT_FALSE(view.model().showsBottomScrim());

    // The content shrinks below the view: both scrims go without any scrolling.
    shown->setMinimumHeight(0);
    shown->setFixedHeight(100);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.model().showsBottomScrim());
    EXPECT_FALSE(view.model().showsTopScrim());
}

TEST(ScrimScrollView, ShowsWhatLiesBehindIt) {
    test::ManualAnimationDriver driver;
    QWidget backdrop;
    backdrop.setAutoFillBackground(true);
    QPalette red;
    red.setColor(QPalette::Window, Qt::red);
    backdrop.setPalette(red);
    backdrop.resize(200, 200);
    auto* view = new ScrimScrollView(kBoth, Qt::Vertical, false, &backdrop);
    view->setGeometry(0, 0, 200, 200);
    auto content = std::make_unique<QWidget>();
    content->setMinimumHeight(1000);
    view->setContent(std::move(content));
    backdrop.show();
    QCoreApplication::processEvents();
    driver.play(1000);
    ASSERT_TRUE(view->model().showsBottomScrim());
    const QImage image = backdrop.grab().toImage();
    // The content is clear: the backdrop shows in the middle and, through the fade, at the bottom edge.
    EXPECT_EQ(image.pixel(100, 100), QColor(Qt::red).rgb());
    EXPECT_EQ(image.pixel(100, 198), QColor(Qt::red).rgb());
}

} // namespace
} // namespace kavro
