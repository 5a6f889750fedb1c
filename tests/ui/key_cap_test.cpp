#include "foundation/interval_timer.h"
#include "support/window_waits.h"
#include "ui/design/key_cap_model.h"
#include "ui/design/key_hint.h"
#include "ui/design/key_hint_model.h"
#include "ui/design/keyboard_key_view.h"
#include "ui/design/theme_scope.h"

#include "ui_test_support.h"

#include <QKeyEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using Kind = KeyCapEvent::Kind;
constexpr ModifierFlags kCommandFlag = static_cast<ModifierFlags>(ModifierFlag::command);
constexpr ModifierFlags kShiftFlag = static_cast<ModifierFlags>(ModifierFlag::shift);
constexpr ModifierFlags kCapsFlag = static_cast<ModifierFlags>(ModifierFlag::capsLock);

struct CapCase {
    const char* name;
    KeyCode character;
    std::vector<KeyCapEvent> events;
    bool pressed;
};

class KeyCapTable : public ::testing::TestWithParam<CapCase> {};

TEST_P(KeyCapTable, PressedAfterEvents) {
    const CapCase& c = GetParam();
    KeyCapModel model(c.character);
    for (const KeyCapEvent& event : c.events)
        model.handle(event);
    EXPECT_EQ(model.isPressed(), c.pressed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyCapTable,
    ::testing::Values(
        CapCase{"OrdinaryKeyDown", Key::d, {{Kind::keyDown, Key::d}}, true},
        CapCase{"RepeatedDownStaysDown", Key::d, {{Kind::keyDown, Key::d}, {Kind::keyDown, Key::d}}, true},
        CapCase{"OrdinaryKeyUp", Key::d, {{Kind::keyDown, Key::d}, {Kind::keyUp, Key::d}}, false},
        CapCase{"OtherKeysDoNothing", Key::d, {{Kind::keyDown, Key::d}, {Kind::keyUp, Key::s}}, true},
        CapCase{"CommandHeld", Key::command, {{Kind::flagsChanged, Key::command, kCommandFlag}}, true},
        CapCase{"RightCommandPressesTheLeftCap",
                Key::command,
                {{Kind::flagsChanged, Key::rightCommand, kCommandFlag}},
                true},
        CapCase{"CommandReleased",
                Key::command,
                {{Kind::flagsChanged, Key::command, kCommandFlag}, {Kind::flagsChanged, Key::command, 0}},
                false},
        CapCase{
            "RightShiftFoldsToShift", Key::shift, {{Kind::flagsChanged, Key::rightShift, kShiftFlag}}, true},
        CapCase{"ARightHandCapNeverPresses",
                Key::rightCommand,
                {{Kind::flagsChanged, Key::rightCommand, kCommandFlag}, {Kind::keyDown, Key::rightCommand}},
                false},
        CapCase{
            "CapsLockShowsItsFlag", Key::capsLock, {{Kind::flagsChanged, Key::capsLock, kCapsFlag}}, true},
        CapCase{"FunctionNeverPresses", Key::function, {{Kind::flagsChanged, Key::function, ~0U}}, false},
        CapCase{"AnotherModifiersFlagIsNotOurs",
                Key::command,
                {{Kind::flagsChanged, Key::shift, kCommandFlag}},
                false}),
    [](const auto& info) { return std::string(info.param.name); });

struct QtKeyCase {
    const char* name;
    int key;
    quint32 native;
    bool keypad;
    std::optional<KeyCode> code;
};

class QtKeyTable : public ::testing::TestWithParam<QtKeyCase> {};

TEST_P(QtKeyTable, MapsOntoOurCodes) {
    const QtKeyCase& c = GetParam();
    const QKeyEvent event(QEvent::KeyPress, c.key, c.keypad ? Qt::KeypadModifier : Qt::NoModifier, 0,
                          c.native, 0);
    const std::optional<KeyCapEvent> mapped = keyCapEventFromQt(event);
    EXPECT_EQ(mapped ? std::optional(mapped->code) : std::nullopt, c.code);
    if (!c.keypad) {
        EXPECT_EQ(keyCodeFromQt(c.key, c.native), c.code);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QtKeyTable,
    ::testing::Values(QtKeyCase{"LetterD", Qt::Key_D, 0, false, Key::d},
                      QtKeyCase{"DigitOne", Qt::Key_1, 0, false, Key::digit1},
                      QtKeyCase{"ShiftedOneIsStillTheOneKey", Qt::Key_Exclam, 0, false, Key::digit1},
                      QtKeyCase{"KeypadOne", Qt::Key_1, 0, true, Key::keypad1},
                      QtKeyCase{"Escape", Qt::Key_Escape, 0, false, Key::escape},
                      QtKeyCase{"Backspace", Qt::Key_Backspace, 0, false, Key::deleteKey},
                      QtKeyCase{"CtrlIsCommand", Qt::Key_Control, 0, false, Key::command},
                      QtKeyCase{"RightCtrl", Qt::Key_Control, 0xffe4, false, Key::rightCommand},
                      QtKeyCase{"SuperIsControl", Qt::Key_Meta, 0, false, Key::control},
                      QtKeyCase{"AltIsOption", Qt::Key_Alt, 0, false, Key::option},
                      QtKeyCase{"AltGrIsRightOption", Qt::Key_AltGr, 0, false, Key::rightOption},
                      QtKeyCase{"F12", Qt::Key_F12, 0, false, Key::f12},
                      QtKeyCase{"UpArrow", Qt::Key_Up, 0, false, Key::upArrow},
                      QtKeyCase{"UnknownKey", Qt::Key_Launch0, 0, false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyCapEventFromQt, ModifierKeysBecomeFlagChangesOfTheirOwnFlag) {
    // Qt may report a modifier's press without its flag yet, and its release with it still set.
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier | Qt::ShiftModifier);
    const auto down = keyCapEventFromQt(press);
    const auto up = keyCapEventFromQt(release);
    ASSERT_TRUE(down && up);
    EXPECT_EQ(down->kind, Kind::flagsChanged);
    EXPECT_EQ(down->flags, kCommandFlag);
    EXPECT_EQ(up->flags, kShiftFlag);
    // The release half of an auto-repeat is no release.
    const QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_D, Qt::NoModifier, QString(), true);
    EXPECT_EQ(keyCapEventFromQt(repeat), std::nullopt);
}

TEST(KeyboardKeyView, PressesWithTheUsersKeysAndRestsWhenTheAppLosesFocus) {
    test::ManualAnimationDriver driver;
    QWidget window;
    auto* command = new KeyboardKeyView(Key::command, &window);
    auto* d = new KeyboardKeyView(Key::d, &window);
    d->move(20, 0);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(kavro::test::waitForActive(&window));
    EXPECT_EQ(d->size(), QSize(15, 15));

    QTest::keyPress(&window, Qt::Key_Control);
    QTest::keyPress(&window, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(command->isPressed());
    EXPECT_TRUE(d->isPressed());
    driver.play(600);
    EXPECT_NEAR(d->pressProgress(), 1.0, 1e-3);
    QTest::keyRelease(&window, Qt::Key_D); // Ctrl stays held
    EXPECT_FALSE(d->isPressed());
    EXPECT_TRUE(command->isPressed());

    // The release will go to another application.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(command->isPressed());

    // Hidden, it hears nothing.
    d->hide();
    QTest::keyPress(&window, Qt::Key_D);
    EXPECT_FALSE(d->isPressed());
}

// The label reads on the cap's face in every theme, light and dark: the Hud
// theme's dried follows the palette's text, white on a dark window, and left
// the label white on the pale face.
TEST(KeyboardKeyView, TheLabelReadsOnTheFaceInEveryThemeAndPalette) {
    std::vector<ThemeFile> themes{ThemeFactory::hud()};
    for (const ThemeFile& theme : ThemeFactory::selectableThemes())
        themes.push_back(theme);
    for (const QPalette& desktop : {test::lightThemePalette(), test::darkThemePalette()}) {
        const test::ScopedAppPalette applied(desktop);
        for (const ThemeFile& theme : themes) {
            QWidget window;
            setThemeFile(window, theme);
            auto* g = new KeyboardKeyView(Key::g, &window);
            window.show();
            // Drawn four times larger, so the small label's strokes hold pixels of its own colour.
            QImage large(g->size() * 4, QImage::Format_ARGB32_Premultiplied);
            large.fill(Qt::transparent);
            {
                QPainter painter(&large);
                painter.scale(4, 4);
                g->render(&painter, QPoint(), QRegion(), {});
            }
            EXPECT_GE(test::inkContrast(large.copy(QRect(12, 8, 36, 32))), 4.5)
                << theme.id().toStdString() << " on " << desktop.color(QPalette::Window).name().toStdString();
        }
    }
}

// Shortcuts here are Ctrl and Alt, so those caps name the keys the user presses, and widen for the word.
TEST(KeyboardKeyView, CapsNameTheKeysPressedOnThisDesktop) {
    const std::pair<KeyCode, const char*> labels[] = {
        {Key::command, "Ctrl"}, {Key::rightCommand, "Ctrl"}, {Key::option, "Alt"}, {Key::shift, "\u21E7"},
        {Key::d, "D"},          {Key::escape, "\u238B"},
    };
    for (const auto& [code, label] : labels)
        EXPECT_EQ(keyCapLabel(code), QString::fromUtf8(label)) << "key code " << code;

    QWidget window;
    const KeyboardKeyView ctrl(Key::command, &window);
    const KeyboardKeyView d(Key::d, &window);
    EXPECT_EQ(d.sizeHint(), QSize(15, 15));
    EXPECT_GT(ctrl.sizeHint().width(), 15); // "Ctrl" does not fit a square cap
    EXPECT_EQ(ctrl.sizeHint().height(), 15);
}

TEST(KeyHintModel, OnlyAnUninterruptedRestShowsTheHint) {
    auto owned = std::make_unique<ManualIntervalTimer>();
    ManualIntervalTimer* timer = owned.get();
    KeyHintModel model(std::move(owned));
    QSignalSpy shown(&model, &KeyHintModel::hoveringChanged);

    model.pointerEntered();
    EXPECT_TRUE(model.isHoveringHold());
    EXPECT_EQ(timer->interval(), kKeyHintDelay);
    model.pointerLeft();
    EXPECT_FALSE(timer->isActive());
    timer->fire(); // a stopped delay shows nothing
    EXPECT_FALSE(model.isHovering());

    model.pointerEntered();
    timer->fire();
    EXPECT_TRUE(model.isHovering());
    EXPECT_FALSE(model.isHoveringHold());
    EXPECT_FALSE(timer->isActive());
    model.pointerLeft();
    EXPECT_FALSE(model.isHovering());
    ASSERT_EQ(shown.count(), 2);
}

TEST(KeyHintModel, OpensTowardsTheWindowsMiddle) {
    const QRectF window(1000, 0, 800, 600); // a window away from the screen's origin
    EXPECT_FALSE(KeyHintModel::opensToLeft(QRectF(1100, 50, 40, 20), window));
    EXPECT_FALSE(KeyHintModel::opensToLeft(QRectF(1360, 50, 40, 20), window)); // right edge on the middle
    EXPECT_TRUE(KeyHintModel::opensToLeft(QRectF(1361, 50, 40, 20), window));

    // A 100 × 30 control, d = 30: on the right the bubble reaches 30 points back over the
    // control; on the left its corner lies the control's width plus 30 left of the control.
    EXPECT_EQ(KeyHintModel::bubbleOrigin({100, 30}, false), QPointF(70, 0));
    EXPECT_EQ(KeyHintModel::bubbleOrigin({100, 30}, true), QPointF(-130, 0));
    EXPECT_EQ(KeyHintModel::bubbleOrigin({40, 20}, true), QPointF(-52, 8));
}

TEST(KeyHintModel, TheBubbleStaysInsideTheWindow) {
    struct Case {
        const char* what;
        QRectF bubble;
        QPointF placed;
    };
    const QSizeF window(400, 300);
    const Case cases[] = {
        {"inside", {50, 60, 80, 25}, {50, 60}},
        {"past the left edge", {-56, 60, 80, 25}, {0, 60}},
        {"past the right edge", {350, 60, 80, 25}, {320, 60}},
        {"past the bottom", {50, 290, 80, 25}, {50, 275}},
        {"wider than the window", {-10, 60, 500, 25}, {0, 60}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyHintModel::keptInside(c.bubble, window), c.placed) << c.what;
}

TEST(KeyHint, ShowsCapsBesideTheControlAfterTheDelayAndHidesOnLeave) {
    test::ManualAnimationDriver driver;
    QWidget window;
    window.resize(600, 300);
    auto* left = new QWidget(&window);
    left->setGeometry(20, 20, 100, 30);
    auto* right = new QWidget(&window);
    right->setGeometry(450, 20, 100, 30);
    auto timerLeft = std::make_unique<ManualIntervalTimer>();
    ManualIntervalTimer* delay = timerLeft.get();
    KeyHint& hint = keyHint(*left, {Key::command, Key::shift, Key::c}, std::move(timerLeft));
    auto timerRight = std::make_unique<ManualIntervalTimer>();
    ManualIntervalTimer* delayRight = timerRight.get();
    KeyHint& hintRight = keyHint(*right, {}, std::move(timerRight));
    window.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&window));

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(left, &enter);
    EXPECT_FALSE(hint.bubble().isVisible());
    delay->fire();
    ASSERT_TRUE(hint.bubble().isVisible());
    EXPECT_FALSE(hint.bubble().opensToLeft());
    EXPECT_EQ(hint.bubble().findChildren<KeyboardKeyView*>().size(), 3U);
    // Three caps 5 apart, padded 10 and 5: 15-point squares, and the Ctrl cap as wide as its word.
    int capsWidth = 0;
    for (const KeyboardKeyView* cap : hint.bubble().findChildren<KeyboardKeyView*>())
        capsWidth += cap->sizeHint().width();
    EXPECT_GT(capsWidth, 3 * 15);
    EXPECT_EQ(hint.bubble().size(), QSize(capsWidth + 2 * 5 + 20, 15 + 10));
    EXPECT_EQ(hint.bubble().pos(), QPoint(20 + 70, 20 + 0));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(left, &leave);
    driver.play(600);
    EXPECT_FALSE(hint.bubble().isVisible());

    QCoreApplication::sendEvent(right, &enter);
    delayRight->fire();
    ASSERT_TRUE(hintRight.bubble().isVisible());
    EXPECT_TRUE(hintRight.bubble().opensToLeft());
    EXPECT_EQ(hintRight.bubble().size(), QSize(20, 10)); // no keys: the padding alone
    EXPECT_EQ(hintRight.bubble().pos(), QPoint(450 - 130, 20));
    QCoreApplication::sendEvent(right, &leave);
    driver.play(600);

    // Opening to the left of a control near the window's left edge, the bubble stays in the window.
    right->setGeometry(250, 20, 60, 30);
    window.resize(300, 300);
    QCoreApplication::sendEvent(right, &enter);
    delayRight->fire();
    ASSERT_TRUE(hintRight.bubble().isVisible());
    EXPECT_TRUE(hintRight.bubble().opensToLeft());
    EXPECT_EQ(hintRight.bubble().pos(), QPoint(250 - 78, 20 + 30 - 18)); // d = 18
    right->move(40, 20);
    EXPECT_GE(hintRight.bubble().x(), 0) << "the bubble hangs out of the window";
}

TEST(KeyHint, BubbleMovesWithItsControl) {
    test::ManualAnimationDriver driver;
    QWidget window;
    window.resize(900, 400);
    auto* box = new QWidget(&window);
    box->setGeometry(0, 0, 400, 200);
    auto* control = new QWidget(box);
    control->setGeometry(20, 20, 100, 30);
    auto owned = std::make_unique<ManualIntervalTimer>();
    ManualIntervalTimer* delay = owned.get();
    KeyHint& hint = keyHint(*control, {Key::escape}, std::move(owned));
    window.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&window));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(control, &enter);
    delay->fire();
    ASSERT_TRUE(hint.bubble().isVisible());
    EXPECT_EQ(hint.bubble().pos(), QPoint(20 + 70, 20));

    control->move(200, 100); // the control moves
    EXPECT_EQ(hint.bubble().pos(), QPoint(200 + 70, 100));
    control->resize(200, 30); // and grows: d is now 60
    EXPECT_EQ(hint.bubble().pos(), QPoint(200 + 140, 100 - 30));
    box->move(300, 50); // an ancestor moves it
    EXPECT_EQ(hint.bubble().pos(), QPoint(300 + 200 + 140, 50 + 100 - 30));
}

} // namespace
} // namespace kavro
