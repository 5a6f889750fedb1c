#include "ui/design/overlay_scroll_bar.h"
#include "ui/design/scrim_model.h"
#include "ui/design/scrim_scroll_view.h"
#include "ui/design/scroll_edge_fade.h"

#include "support/window_waits.h"
#include "ui_test_support.h"

#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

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
    // Until anything is measured both enabled scrims are asked for, so the first frame has them.
    EXPECT_TRUE(model.showsTopScrim());
    EXPECT_TRUE(model.showsBottomScrim());
    QSignalSpy changed(&model, &ScrimModel::scrimsChanged);
    model.setViewportHeight(300); // at rest, nothing measured beyond: both go
    EXPECT_FALSE(model.showsTopScrim());
    EXPECT_FALSE(model.showsBottomScrim());
    model.setContentHeight(1000);
    EXPECT_TRUE(model.showsBottomScrim());
    EXPECT_EQ(changed.count(), 2);
    model.setContentHeight(250); // the content shrank; no scrolling happened
    EXPECT_FALSE(model.showsBottomScrim());
    model.setContentHeight(1000);
    model.setViewportHeight(1200); // the view grew past the content
    EXPECT_FALSE(model.showsBottomScrim());
    EXPECT_EQ(changed.count(), 5); // both off, then on, off, on, off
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

// A red window with a scroll view whose content is one opaque blue block,
// scrolled into its middle so both edges fade.
struct FadeFixture {
    FadeFixture() {
        window.setAutoFillBackground(true);
        QPalette red;
        red.setColor(QPalette::Window, Qt::red);
        window.setPalette(red);
        window.resize(200, 300);
        view = new ScrimScrollView(kBoth, Qt::Vertical, true, &window);
        view->setGeometry(0, 50, 200, 200);
        auto content = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(content.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* block = new QWidget;
        block->setAutoFillBackground(true); // opaque: Qt paints nothing of the window beneath it
        QPalette blue;
        blue.setColor(QPalette::Window, Qt::blue);
        block->setPalette(blue);
        block->setMinimumHeight(1000);
        layout->addWidget(block);
        view->setContent(std::move(content));
        window.show();
        QCoreApplication::processEvents();
        view->verticalScrollBar()->setValue(400);
        driver.play(1000);
        QCoreApplication::processEvents();
    }

    test::ManualAnimationDriver driver;
    QWidget window;
    ScrimScrollView* view = nullptr;
};

// Red and blue shares of a pixel, 0...1.
std::pair<double, double> redBlue(const QImage& image, int x, int y) {
    const QColor color = image.pixelColor(x, y);
    return {color.redF(), color.blueF()};
}

TEST(ScrimScrollView, FadesOnlyItsBandsAndBlendsThemIntoTheBackdrop) {
    FadeFixture f;
    ASSERT_EQ(f.view->topScrimStrength(), 1.0);
    ASSERT_EQ(f.view->bottomScrimStrength(), 1.0);
    // Both what Qt composes on screen and what a grab renders.
    const QImage screen = f.window.screen()->grabWindow(f.window.winId()).toImage();
    const QImage grabbed = f.window.grab().toImage();
    for (const QImage& image : {screen, grabbed}) {
        ASSERT_FALSE(image.isNull());
        // Outside the bands the content is untouched, not dimmed.
        EXPECT_EQ(image.pixel(100, 150), QColor(Qt::blue).rgb());
        EXPECT_EQ(image.pixel(100, 50 + 60), QColor(Qt::blue).rgb());
        // At each edge the backdrop shows; halfway into a band it is half and half,
        // never darker: content and backdrop always add up to one.
        for (const int y : {50, 249}) {
            const auto [red, blue] = redBlue(image, 100, y);
            EXPECT_GT(red, 0.95) << y;
            EXPECT_LT(blue, 0.05) << y;
        }
        for (const int y : {50 + 25, 249 - 25}) {
            const auto [red, blue] = redBlue(image, 100, y);
            EXPECT_NEAR(red, 0.5, 0.06) << y;
            EXPECT_NEAR(blue, 0.5, 0.06) << y;
            EXPECT_NEAR(red + blue, 1.0, 0.02) << y;
        }
    }
}

// Each frame of a scrim's fade repaints its band alone: the content under
// the rest of the view (a list of results, say) is not painted again for it.
TEST(ScrimScrollView, AFadingScrimRepaintsOnlyItsBand) {
    struct PaintedRegion final : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    };
    test::ManualAnimationDriver driver;
    ScrimScrollView view(kBoth, Qt::Vertical, false);
    auto content = std::make_unique<QWidget>();
    content->setMinimumHeight(1000);
    QWidget* shown = content.get();
    view.setContent(std::move(content));
    view.resize(300, 300);
    view.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&view));
    driver.play(1000);
    QCoreApplication::processEvents();
    PaintedRegion watch;
    shown->installEventFilter(&watch);

    view.verticalScrollBar()->setValue(100); // the top scrim fades in
    QCoreApplication::processEvents();
    watch.painted = QRegion();
    for (int frame = 0; frame < 5; ++frame) {
        driver.play(30);
        QCoreApplication::processEvents();
    }
    ASSERT_GT(view.topScrimStrength(), 0.0);
    ASSERT_FALSE(watch.painted.isEmpty()) << "the band is painted again as it fades";
    // In the content's coordinates, scrolled by 100: the band is the top 50 points shown.
    const QRect band(0, 100, 300, static_cast<int>(kScrimHeight));
    EXPECT_TRUE(watch.painted.subtracted(QRegion(band)).isEmpty())
        << watch.painted.boundingRect().y() << "+" << watch.painted.boundingRect().height();
}

TEST(ScrimScrollView, FadedOutScrimLeavesTheEdgeOpaque) {
    FadeFixture f;
    f.view->verticalScrollBar()->setValue(0); // at the top: no top scrim
    f.driver.play(1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.view->topScrimStrength(), 0.0);
    const QImage image = f.window.grab().toImage();
    EXPECT_EQ(image.pixel(100, 50), QColor(Qt::blue).rgb());
    EXPECT_GT(redBlue(image, 100, 249).first, 0.95); // the bottom still fades
}

TEST(ScrimScrollView, ScrollIndicatorIsAThinOverlayThatComesAndGoes) {
    FadeFixture f;
    OverlayScrollBar* bar = f.view->verticalIndicator();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(f.view->horizontalIndicator(), nullptr);      // vertical axis only
    EXPECT_FALSE(f.view->verticalScrollBar()->isVisible()); // no platform bar beside the content
    EXPECT_EQ(f.view->viewport()->width(), 200);            // the content keeps the full width
    EXPECT_EQ(bar->geometry(),
              QRect(200 - OverlayScrollBar::kThickness, 0, OverlayScrollBar::kThickness, 200));

    // Shown by the scroll, gone a while after it.
    EXPECT_GT(bar->visibility(), 0.0);
    // The linger is a wall-clock timer; the fade then runs on the test's clock.
    EXPECT_TRUE(kavro::test::waitFor(
        [&] {
            f.driver.advanceBy(16);
            return bar->visibility() == 0.0;
        },
        10s));
    EXPECT_TRUE(bar->testAttribute(Qt::WA_TransparentForMouseEvents)); // clicks reach the content

    // The thumb is thin, proportional and follows the position.
    f.view->verticalScrollBar()->setValue(0);
    f.driver.play(300);
    const QRectF atTop = bar->thumbRect();
    EXPECT_EQ(atTop.width(), OverlayScrollBar::kThumbThickness);
    EXPECT_NEAR(atTop.height(), (200 - 4) * 200.0 / 1000.0, 1.0);
    EXPECT_NEAR(atTop.top(), 2.0, 0.01);
    f.view->verticalScrollBar()->setValue(f.view->verticalScrollBar()->maximum());
    EXPECT_NEAR(bar->thumbRect().bottom(), 198.0, 0.01);
    EXPECT_FALSE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Dragging the thumb to the top scrolls back to the start.
    const QPointF grab = bar->thumbRect().center();
    QMouseEvent press(QEvent::MouseButtonPress, grab, bar->mapToGlobal(grab), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &press);
    const QPointF up(grab.x(), -50.0);
    QMouseEvent move(QEvent::MouseMove, up, bar->mapToGlobal(up), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, up, bar->mapToGlobal(up), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &release);
    EXPECT_EQ(f.view->verticalScrollBar()->value(), 0);
}

} // namespace
} // namespace kavro

namespace kavro {
namespace {

// A list scrolled away from its start thins its rows out toward its top
// edge, into what lies behind it (here a green ground its parent paints),
// and shows them whole at its start.
TEST(ScrollEdgeFade, AListScrolledAwayFadesItsTopIntoWhatLiesBehind) {
    QWidget ground;
    ground.setAutoFillBackground(true);
    QPalette green = ground.palette();
    green.setColor(QPalette::Window, QColor(0, 200, 0));
    ground.setPalette(green);
    auto* layout = new QVBoxLayout(&ground);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new QListWidget(&ground);
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    list->viewport()->setAutoFillBackground(false);
    for (int row = 0; row < 60; ++row) {
        auto* item = new QListWidgetItem(list);
        item->setSizeHint(QSize(200, 20));
        item->setBackground(Qt::black); // rows of solid black
    }
    layout->addWidget(list);
    auto* fade = new ScrollEdgeFade(*list);
    ground.resize(200, 300);
    ground.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&ground));

    const auto greenAt = [&](int y) { return qGreen(ground.grab().toImage().pixel(100, y)); };
    EXPECT_EQ(fade->strength(), 0.0);
    EXPECT_LT(greenAt(1), 40) << "at its start the top row shows whole";

    list->verticalScrollBar()->setValue(200);
    QCoreApplication::processEvents();
    EXPECT_EQ(fade->strength(), 1.0);
    EXPECT_GT(greenAt(1), 160) << "the ground shows at the edge";
    EXPECT_LT(greenAt(kScrimHeight + 10), 40) << "below the band the rows show whole";
    const int halfway = greenAt(static_cast<int>(kScrimHeight / 2));
    EXPECT_GT(halfway, 40);
    EXPECT_LT(halfway, 160);
}

} // namespace
} // namespace kavro
