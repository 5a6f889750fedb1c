#include "support/window_waits.h"
#include "ui/design/click_off.h"
#include "ui/design/floating_menu.h"
#include "ui/design/floating_menu_model.h"
#include "ui/design/styled_button.h"

#include "ui_test_support.h"

#include <QLabel>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace kavro {
namespace {

// Stand-ins for two windows; isClickOff only compares them.
const QWindow* const kOwn = reinterpret_cast<const QWindow*>(0x1000);
const QWindow* const kOther = reinterpret_cast<const QWindow*>(0x2000);

struct HitCase {
    const char* name;
    ClickOffPress press;
    const QWindow* own;
    bool dismisses;
};

class ClickOffTable : public ::testing::TestWithParam<HitCase> {};

TEST_P(ClickOffTable, InScreenCoordinates) {
    const HitCase& c = GetParam();
    // A panel at (300, 200) on screen, 100 × 50.
    EXPECT_EQ(isClickOff(c.press, c.own, QRectF(300, 200, 100, 50)), c.dismisses);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClickOffTable,
    ::testing::Values(HitCase{"Inside", {{350, 220}, kOwn}, kOwn, false},
                      HitCase{"TopLeftCornerIsInside", {{300, 200}, kOwn}, kOwn, false},
                      HitCase{"RightEdgeIsOutside", {{400, 220}, kOwn}, kOwn, true},
                      HitCase{"BottomEdgeIsOutside", {{350, 250}, kOwn}, kOwn, true},
                      // Where the window-relative test of a window at (300, 200) would have said inside.
                      HitCase{"WindowCoordinatesAreNotScreenCoordinates", {{50, 20}, kOwn}, kOwn, true},
                      HitCase{"AnotherWindowOverThePanel", {{350, 220}, kOther}, kOwn, true},
                      HitCase{"RightButtonNever", {{10, 10}, kOwn, Qt::RightButton}, kOwn, false},
                      HitCase{"NoWindowKnownNever", {{10, 10}, kOwn}, nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

class ClickOffWidget : public ::testing::Test {
protected:
    ClickOffWidget() {
        window.resize(400, 300);
        window.move(120, 80);
        panel = new QWidget(&window);
        panel->setGeometry(100, 100, 100, 50);
        elsewhere = new StyledButton(PlainButtonStyle(), QStringLiteral("Elsewhere"), &window);
        elsewhere->setGeometry(10, 10, 80, 30);
        dismissOnClickOff(*panel, [this] { ++dismissals; });
        window.show();
        EXPECT_TRUE(kavro::test::waitForExposed(&window));
        QCoreApplication::processEvents(); // the window becomes known
    }

    void press(QWindow* target, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(target, button, {}, at);
    }

    QWidget window;
    QWidget* panel;
    StyledButton* elsewhere;
    int dismissals = 0;
};

TEST_F(ClickOffWidget, PressesOutsideDismissAndStillReachWhatIsThere) {
    int clicks = 0;
    QObject::connect(elsewhere, &QAbstractButton::clicked, [&] { ++clicks; });
    press(window.windowHandle(), QPoint(150, 120)); // inside
    EXPECT_EQ(dismissals, 0);
    press(window.windowHandle(), QPoint(30, 20)); // on the other button
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(clicks, 1);
    press(window.windowHandle(), QPoint(300, 250), Qt::RightButton);
    EXPECT_EQ(dismissals, 1);
    press(window.windowHandle(), QPoint(300, 250));
    EXPECT_EQ(dismissals, 2); // no once-only guard

    // After the window moved, the frame is where the panel is now.
    window.move(400, 300);
    QCoreApplication::processEvents();
    press(window.windowHandle(), QPoint(150, 120));
    EXPECT_EQ(dismissals, 2);

    panel->hide();
    press(window.windowHandle(), QPoint(300, 250));
    EXPECT_EQ(dismissals, 2);
}

TEST_F(ClickOffWidget, APressInAnotherWindowIsOutsideEvenOverThePanel) {
    QWidget other;
    // Right over the panel on screen.
    other.setGeometry(QRect(panel->mapToGlobal(QPoint(0, 0)), QSize(100, 50)));
    other.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&other));
    press(other.windowHandle(), QPoint(50, 25));
    EXPECT_EQ(dismissals, 1);
}

TEST(WindowAccessor, ReportsTheWindowOnceShownAndAfterAMove) {
    QWidget first;
    QWidget second;
    auto* view = new QWidget(&first);
    std::vector<QWidget*> reported;
    new WindowAccessor(*view, [&](QWidget* w) { reported.push_back(w); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(reported.empty()); // not in a shown window yet
    first.show();
    QCoreApplication::processEvents();
    view->setParent(&second);
    view->show();
    second.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(reported, (std::vector<QWidget*>{&first, &second}));
}

enum class MenuInput { activate, pressOnButton, pressElsewhere, tap, pressEnds };

struct MenuCase {
    const char* name;
    bool closeAfterClick;
    std::vector<MenuInput> inputs;
    bool open;
    bool disabled;
};

class FloatingMenuModelTable : public ::testing::TestWithParam<MenuCase> {};

TEST_P(FloatingMenuModelTable, States) {
    const MenuCase& c = GetParam();
    FloatingMenuModel model(c.closeAfterClick);
    for (MenuInput input : c.inputs) {
        switch (input) {
        case MenuInput::activate:
            model.activate();
            break;
        case MenuInput::pressOnButton:
            model.clickOff(true);
            break;
        case MenuInput::pressElsewhere:
            model.clickOff(false);
            break;
        case MenuInput::tap:
            model.tapInPanel();
            break;
        case MenuInput::pressEnds:
            model.pressEnded();
            break;
        }
    }
    EXPECT_EQ(model.isOpen(), c.open);
    EXPECT_EQ(model.isDisabled(), c.disabled);
}

using enum MenuInput;
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatingMenuModelTable,
    ::testing::Values(
        MenuCase{"Closed", true, {}, false, false}, MenuCase{"Opens", true, {activate}, true, false},
        MenuCase{"KeyboardClosesWhatItOpened", true, {activate, activate}, false, true},
        // The press on the button closes; its own click must not reopen.
        MenuCase{"ClickOnOwnButtonCloses", true, {activate, pressOnButton, activate, pressEnds}, false, true},
        MenuCase{"ThenTheNextClickOpens",
                 true,
                 {activate, pressOnButton, activate, pressEnds, activate, pressEnds},
                 true,
                 false},
        MenuCase{"PressDraggedOffTheButtonSwallowsNothingLater",
                 true,
                 {activate, pressOnButton, pressEnds, activate},
                 true,
                 false},
        // Closed by a press elsewhere, one click reopens it.
        MenuCase{
            "OneClickReopensAfterClickingElsewhere", true, {activate, pressElsewhere, activate}, true, false},
        MenuCase{"TapClosesWhenAsked", true, {activate, tap}, false, true},
        MenuCase{"TapKeepsOpenOtherwise", false, {activate, tap, tap}, true, false},
        MenuCase{"PressOnButtonWhileClosedOpens", true, {pressOnButton, activate}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

class FloatingMenuWidget : public ::testing::Test {
protected:
    void build(bool closeAfterClick) {
        window.resize(500, 400);
        ViewList rows;
        for (const char* text : {"Most Recent", "A - Z"}) {
            auto row = std::make_unique<StyledButton>(PlainButtonStyle(), QString::fromLatin1(text));
            QObject::connect(row.get(), &QAbstractButton::clicked, [this, text] { chosen.push_back(text); });
            rowButtons.push_back(row.get());
            rows.append(std::move(row));
        }
        menu = new FloatingMenu(closeAfterClick, std::move(rows),
                                std::make_unique<QLabel>(QStringLiteral("Sort")), &window);
        menu->button().setButtonStyle(FloatingMenuStyle(false));
        menu->move(150, 40);
        menu->adjustSize();
        other = new StyledButton(PlainButtonStyle(), QStringLiteral("Other"), &window);
        other->setGeometry(10, 300, 80, 30);
        window.show();
        ASSERT_TRUE(kavro::test::waitForExposed(&window));
        QCoreApplication::processEvents();
    }

    void clickAt(QWidget& target, QPoint at = {}) {
        const QPoint local = at.isNull() ? target.rect().center() : at;
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, target.mapTo(&window, local));
        QCoreApplication::processEvents();
    }
    void clickButton() { clickAt(menu->button()); }
    [[nodiscard]] bool shown() const { return menu->model().isOpen() && menu->panel().isVisible(); }

    test::ManualAnimationDriver driver;
    QWidget window;
    FloatingMenu* menu = nullptr;
    StyledButton* other = nullptr;
    std::vector<StyledButton*> rowButtons;
    std::vector<std::string> chosen;
};

TEST_F(FloatingMenuWidget, OpensBelowTheButtonAndItsOwnButtonClosesIt) {
    build(true);
    clickButton();
    ASSERT_TRUE(shown());
    driver.play(800);
    EXPECT_NEAR(menu->panelOpacity(), 1.0, 1e-3);
    const QRect panel = menu->panel().geometry();
    const QRect button(menu->button().mapTo(&window, QPoint(0, 0)), menu->button().size());
    EXPECT_EQ(panel.top(), button.top() + 45);
    EXPECT_LE(std::abs(panel.center().x() - button.center().x()), 1);
    EXPECT_GE(panel.width(), 133);
    EXPECT_GE(rowButtons[0]->width(), 120);

    clickButton();
    EXPECT_FALSE(menu->model().isOpen());
    driver.play(800);
    EXPECT_FALSE(menu->panel().isVisible());
    clickButton(); // one click opens it again
    EXPECT_TRUE(shown());
}

TEST_F(FloatingMenuWidget, AClickElsewhereClosesAndOneClickReopens) {
    build(true);
    clickButton();
    int others = 0;
    QObject::connect(other, &QAbstractButton::clicked, [&] { ++others; });
    clickAt(*other);
    EXPECT_FALSE(menu->model().isOpen());
    EXPECT_EQ(others, 1); // the press went on to the button under it
    driver.play(800);
    clickButton();
    EXPECT_TRUE(shown());
}

TEST_F(FloatingMenuWidget, ARowClickRunsTheRowAndClosesWhenAsked) {
    build(true);
    clickButton();
    driver.play(800);
    clickAt(*rowButtons[1]);
    EXPECT_EQ(chosen, (std::vector<std::string>{"A - Z"}));
    EXPECT_FALSE(menu->model().isOpen());
    driver.play(800);
    // While closed, the rows take no clicks.
    EXPECT_FALSE(menu->panel().isVisible());
}

TEST_F(FloatingMenuWidget, WithoutCloseAfterClickRowsCanBeClickedAgain) {
    build(false);
    clickButton();
    driver.play(800);
    clickAt(*rowButtons[0]);
    clickAt(*rowButtons[1]);
    clickAt(menu->panel(), QPoint(2, 2)); // the panel's padding
    EXPECT_EQ(chosen, (std::vector<std::string>{"Most Recent", "A - Z"}));
    EXPECT_TRUE(shown());
}

} // namespace
} // namespace kavro
