#include "support/window_waits.h"
#include "ui/design/screen_fit.h"

#include "ui_test_support.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace kavro {
namespace {

// A laptop's screen after a 48-pixel panel at the top: 1366 × 720 available.
const QRect kLaptop(0, 48, 1366, 720);
// A second screen to the right of a 1920-pixel one.
const QRect kRightScreen(1920, 0, 1280, 800);
// A window manager's title bar and borders.
const QMargins kFrame(1, 24, 1, 1);

struct FitCase {
    const char* name;
    QRect geometry;
    QRect area;
    bool centre;
    QRect fitted;
};

class FittedGeometry : public ::testing::TestWithParam<FitCase> {};

TEST_P(FittedGeometry, KeepsTheFramedWindowWholeInTheArea) {
    const FitCase& c = GetParam();
    const QRect fitted = ScreenFit::fittedGeometry(c.geometry, kFrame, c.area, c.centre);
    EXPECT_EQ(fitted, c.fitted);
    EXPECT_TRUE(c.area.contains(fitted.marginsAdded(kFrame)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FittedGeometry,
    ::testing::Values(
        FitCase{"AWindowThatFitsStaysAsItIs", {100, 100, 800, 600}, kLaptop, false, {100, 100, 800, 600}},
        // Taller than the screen (the onboarding at 1280 × 1024 on a laptop): as tall as the area allows, at
        // its top.
        FitCase{"ATallWindowShrinksToTheArea", {50, 60, 1280, 1024}, kLaptop, false, {50, 72, 1280, 695}},
        FitCase{"AWindowBelowTheAreaMovesUp", {200, 400, 800, 600}, kLaptop, false, {200, 167, 800, 600}},
        FitCase{"AWindowLeftOfTheAreaMovesRight", {-300, 100, 800, 600}, kLaptop, false, {1, 100, 800, 600}},
        FitCase{
            "AWindowRightOfTheAreaMovesLeft", {1000, 100, 800, 600}, kLaptop, false, {565, 100, 800, 600}},
        FitCase{"AnUnplacedWindowIsCentred", {0, 0, 800, 600}, kLaptop, true, {283, 119, 800, 600}},
        FitCase{
            "AnUnplacedWindowTooLargeFillsTheArea", {0, 0, 1500, 1000}, kLaptop, true, {1, 72, 1364, 695}},
        FitCase{
            "AnotherScreensAreaCounts", {1800, -50, 1000, 900}, kRightScreen, false, {1921, 24, 1000, 775}},
        FitCase{"CentredOnAnotherScreen", {0, 0, 1000, 600}, kRightScreen, true, {2060, 111, 1000, 600}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FittedMinimumSize, IsBoundedByTheRoomInsideTheFrame) {
    // The onboarding's minimum width on a screen narrower than it.
    EXPECT_EQ(ScreenFit::fittedMinimumSize({1065, 600}, kFrame, {0, 0, 1024, 600}), QSize(1022, 575));
    EXPECT_EQ(ScreenFit::fittedMinimumSize({370, 600}, kFrame, kLaptop), QSize(370, 600));
    // A frame larger than the area still leaves a window of one pixel.
    EXPECT_EQ(ScreenFit::fittedMinimumSize({200, 200}, kFrame, {0, 0, 1, 10}), QSize(1, 1));
}

// The room for a window on the test's screen, inside the frame estimate (the
// offscreen platform has no window manager to say what the frame is).
QRect room() {
    return QGuiApplication::primaryScreen()->availableGeometry().marginsRemoved(ScreenFit::kFrameEstimate);
}

TEST(KeepWindowOnScreen, AWindowLargerThanTheScreenOpensWholeOnIt) {
    QWidget window;
    window.setMinimumSize(room().size() + QSize(300, 200));
    window.resize(room().size() + QSize(500, 400));
    keepWindowOnScreen(window);
    window.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&window));
    EXPECT_TRUE(room().contains(window.geometry())) << window.geometry().x() << "," << window.geometry().y();
    EXPECT_EQ(window.geometry(), room());
    EXPECT_EQ(window.minimumSize(), room().size());
}

TEST(KeepWindowOnScreen, AnUnplacedWindowIsCentredAndAPlacedOneKeptWhole) {
    QWidget unplaced;
    unplaced.resize(300, 200);
    keepWindowOnScreen(unplaced);
    unplaced.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&unplaced));
    EXPECT_EQ(unplaced.geometry().center(), room().center());

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget placed;
    placed.setGeometry(area.right() - 100, area.bottom() - 50, 300, 200);
    keepWindowOnScreen(placed);
    keepWindowOnScreen(placed); // twice is once
    placed.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&placed));
    EXPECT_EQ(placed.geometry(), QRect(room().right() - 299, room().bottom() - 199, 300, 200));
}

TEST(KeepWindowOnScreen, AShownWindowWhoseMinimumGrowsPastTheScreenIsFittedAgain) {
    QWidget window;
    window.resize(300, 200);
    keepWindowOnScreen(window);
    window.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&window));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    window.setMinimumWidth(area.width() + 400);
    fitWindowToScreen(window);
    // Shown, the window's own frame counts, not the estimate.
    EXPECT_TRUE(area.contains(window.frameGeometry()));
    EXPECT_EQ(window.frameGeometry().width(), area.width());
}

TEST(KeepWindowOnScreen, ALayoutsMinimumThatFitsStillFollowsItsContent) {
    // Setting a minimum marks it explicit; one that fits must be left to the
    // layout, or a window would not grow with its content (a larger text size).
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(&window);
    content->setMinimumSize(200, 100);
    layout->addWidget(content);
    keepWindowOnScreen(window);
    window.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&window));
    EXPECT_EQ(window.minimumSize(), QSize(200, 100));
    content->setMinimumSize(250, 300);
    layout->activate();
    EXPECT_EQ(window.minimumSize(), QSize(250, 300));
}

} // namespace
} // namespace kavro
