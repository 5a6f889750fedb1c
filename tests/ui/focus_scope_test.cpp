// The one rule of where Tab takes the focus (focus_scope.h) and of widgets
// made buttons for the keyboard (pressable.h), in plain windows: keys are
// pressed and released where the keyboard sends them.

#include "support/test_support.h"
#include "support/window_waits.h"
#include "ui/design/focus_scope.h"
#include "ui/design/pressable.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace kavro {
namespace {

QWidget* focusNow() {
    return QApplication::focusWidget();
}

void sendKey(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(focusNow() != nullptr ? focusNow() : &window, key, modifiers);
}

void sendTab(QWidget& window, bool forward = true) {
    sendKey(window, forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
}

// A layer over a window, with buttons of its own; hidden until shown.
struct TrapLayer {
    TrapLayer(QWidget& parent, int buttons) {
        area = new QWidget(&parent);
        auto* column = new QVBoxLayout(area);
        for (int i = 0; i < buttons; ++i)
            column->addWidget(controls.emplace_back(new QPushButton(QString::number(i), area)));
        area->hide();
        trap = new FocusTrap(*area);
    }
    QWidget* area;
    FocusTrap* trap;
    std::vector<QPushButton*> controls;
};

class FocusScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(600, 600);
        below = new QPushButton(QStringLiteral("below"), window.get());
        other = new QPushButton(QStringLiteral("other"), window.get());
        other->move(0, 40);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(test::waitForActive(window.get()));
        below->setFocus(Qt::TabFocusReason);
    }

    std::unique_ptr<QWidget> window;
    QPushButton* below = nullptr;
    QPushButton* other = nullptr;
};

// Traps nest: the one shown last holds the focus and its Tab goes round its
// own controls; each gives the focus back where it was as it hides.
TEST_F(FocusScopeTest, TrapsNestAndEachGivesTheFocusBackWhereItWas) {
    TrapLayer outer(*window, 3);
    outer.area->show();
    EXPECT_EQ(focusNow(), outer.controls[0]) << "its first control, the area taking no focus itself";
    EXPECT_EQ(FocusTrap::holding(*window), outer.trap);
    for (int i = 0; i < 7; ++i)
        sendTab(*window, i % 3 != 2);
    EXPECT_TRUE(outer.area->isAncestorOf(focusNow()));
    sendTab(*window);
    QWidget* inOuter = focusNow();

    TrapLayer inner(*window, 2);
    inner.trap->setInitialFocus(inner.controls[1]);
    inner.area->show();
    EXPECT_EQ(focusNow(), inner.controls[1]);
    EXPECT_EQ(FocusTrap::holding(*window), inner.trap);
    sendTab(*window);
    EXPECT_EQ(focusNow(), inner.controls[0]) << "round past the last";
    sendTab(*window, false);
    EXPECT_EQ(focusNow(), inner.controls[1]) << "round past the first";

    inner.area->hide();
    EXPECT_EQ(focusNow(), inOuter);
    EXPECT_EQ(FocusTrap::holding(*window), outer.trap);
    outer.area->hide();
    EXPECT_EQ(focusNow(), below);
    EXPECT_EQ(FocusTrap::holding(*window), nullptr);
}

// Focus that lands outside the area while it shows comes back to the control
// inside that had it; one that goes away takes the focus with it only for a
// moment; a text editor that takes Tab as text keeps its Tab.
TEST_F(FocusScopeTest, FocusComesBackAndATextEditorKeepsItsTab) {
    TrapLayer layer(*window, 2);
    auto* editor = new QPlainTextEdit(layer.area);
    layer.area->layout()->addWidget(editor);
    layer.area->show();
    layer.controls[1]->setFocus(Qt::TabFocusReason);

    other->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(focusNow(), layer.controls[1]) << "back inside";

    delete layer.controls[1];
    test::waitUntil([] { return focusNow() != nullptr; });
    EXPECT_TRUE(layer.area->isAncestorOf(focusNow())) << "the area takes it back";

    editor->setFocus(Qt::TabFocusReason);
    sendKey(*window, Qt::Key_Tab);
    EXPECT_EQ(focusNow(), editor);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("\t"));
}

// A layer shown only to be laid out ahead (its updates off) takes nothing,
// and a trap disarmed does not trap.
TEST_F(FocusScopeTest, ALayerShownAheadOrDisarmedTakesNothing) {
    TrapLayer ahead(*window, 2);
    ahead.area->setUpdatesEnabled(false);
    ahead.area->show();
    ahead.area->hide();
    ahead.area->setUpdatesEnabled(true);
    EXPECT_EQ(focusNow(), below);
    EXPECT_EQ(FocusTrap::holding(*window), nullptr);

    TrapLayer disarmed(*window, 2);
    disarmed.trap->setArmed(false);
    disarmed.area->show();
    EXPECT_EQ(focusNow(), below);
    EXPECT_EQ(FocusTrap::holding(*window), nullptr);
}

// A control Tab reaches inside a scroll area is scrolled into view.
TEST_F(FocusScopeTest, TheControlTabReachesIsScrolledIntoView) {
    TrapLayer layer(*window, 0);
    auto* scroll = new QScrollArea(layer.area);
    layer.area->layout()->addWidget(scroll);
    auto column = std::make_unique<QWidget>();
    auto* rows = new QVBoxLayout(column.get());
    std::vector<QPushButton*> buttons;
    for (int i = 0; i < 40; ++i)
        rows->addWidget(buttons.emplace_back(new QPushButton(QString::number(i), column.get())));
    scroll->setWidgetResizable(true);
    scroll->setWidget(column.release());
    scroll->setFocusPolicy(Qt::NoFocus);
    layer.area->resize(300, 200);
    layer.area->show();
    for (int i = 0; i < 30; ++i)
        sendTab(*window);
    ASSERT_EQ(focusNow(), buttons[30]);
    const QRect place(buttons[30]->mapTo(scroll->viewport(), QPoint(0, 0)), buttons[30]->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(place))
        << "in view, scrolled to " << scroll->verticalScrollBar()->value() << " place " << place.y() << "+"
        << place.height() << " viewport " << scroll->viewport()->height();
}

// A widget made pressable is a button for the keyboard and for screen
// readers: Space presses on its release (a held key once), Return at once,
// a key with Ctrl never; assistive technology presses it by its action.
TEST_F(FocusScopeTest, APressableWidgetIsAButtonForTheKeyboardAndScreenReaders) {
    auto* label = new QLabel(QStringLiteral("Skip"), window.get());
    int presses = 0;
    makePressable(*label, [&presses] { ++presses; });
    label->show();
    EXPECT_TRUE(isPressable(*label));
    EXPECT_EQ(label->focusPolicy(), Qt::TabFocus);
    label->setFocus(Qt::TabFocusReason);

    QTest::keyPress(label, Qt::Key_Space);
    EXPECT_EQ(presses, 0) << "not before the release";
    // Held, the key repeats.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(label, &repeat);
    QTest::keyRelease(label, Qt::Key_Space);
    EXPECT_EQ(presses, 1);
    QTest::keyClick(label, Qt::Key_Return);
    EXPECT_EQ(presses, 2);
    QTest::keyClick(label, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(presses, 2);

    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::Button);
    EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("Skip"));
    ASSERT_NE(access->actionInterface(), nullptr);
    access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 3);
}

} // namespace
} // namespace kavro
