// A row that scrolls only sideways: the wheel (with Shift too) moves it and
// goes on to what holds it at either end, a keyboard focus brings an item
// whole into view and a click does not, an item out of view is offscreen on
// the accessibility tree; an area that also scrolls up and down keeps the
// wheel for that.

#include "ui/design/scrim_scroll_view.h"
#include "ui/design/sideways_row.h"

#include "support/window_waits.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <memory>

namespace kavro {
namespace {

constexpr int kItemWidth = 120;
constexpr int kPadding = 16;

// Counts the wheel events that reach it: what holds the row.
class Holder final : public QWidget {
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* event) override {
        ++wheels;
        event->accept();
    }
};

// A window holding a row of six items, each with a button, in a view 300
// wide: a plain scroll area, or the design's scrim view, scrolling sideways
// only, or also up and down (its content taller than the view).
class Row {
public:
    Row(bool scrim, bool tall) {
        auto* column = new QVBoxLayout(&holder);
        column->setContentsMargins(40, 40, 40, 40);
        area = scrim ? new ScrimScrollView({}, Qt::Horizontal, false, &holder) : new QScrollArea(&holder);
        area->setFrameShape(QFrame::NoFrame);
        area->setFixedSize(300, 100);
        auto content = std::make_unique<QWidget>();
        auto* line = new QHBoxLayout(content.get());
        line->setContentsMargins(kPadding, 0, kPadding, 0);
        line->setSpacing(8);
        for (int i = 0; i < 6; ++i) {
            auto* item = new QWidget(content.get());
            item->setFixedSize(kItemWidth, tall ? 160 : 80);
            auto* press = new QPushButton(QStringLiteral("Open %1").arg(i), item);
            press->setFocusPolicy(Qt::StrongFocus);
            press->setGeometry(10, 10, 100, 30);
            buttons.push_back(press);
            items.push_back(item);
            line->addWidget(item);
        }
        if (scrim) {
            static_cast<ScrimScrollView*>(area)->setContent(std::move(content));
            area->setWidgetResizable(false);
            area->widget()->adjustSize();
        } else {
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            area->setWidget(content.release());
            scrollSideways(*area);
        }
        column->addWidget(area);
        after = new QPushButton(QStringLiteral("Done"), &holder);
        after->setFocusPolicy(Qt::StrongFocus);
        column->addWidget(after);
        holder.show();
        EXPECT_TRUE(test::waitForExposed(&holder));
    }

    [[nodiscard]] QScrollBar& sideways() const { return *area->horizontalScrollBar(); }
    [[nodiscard]] QRect placeInView(const QWidget& item) const {
        return {item.mapTo(area->viewport(), QPoint(0, 0)), item.size()};
    }
    [[nodiscard]] bool wholeInView(const QWidget& item) const {
        return area->viewport()->rect().contains(placeInView(item));
    }

    // One notch, as the desktop delivers it to the window, over the middle of the view.
    void turnWheel(QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF at = area->viewport()->mapTo(&holder, area->viewport()->rect().center());
        QWheelEvent wheel(at, holder.mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(holder.windowHandle(), &wheel);
    }

    Holder holder;
    QScrollArea* area = nullptr;
    QPushButton* after = nullptr; // past the row in the focus chain
    std::vector<QWidget*> items;
    std::vector<QPushButton*> buttons;
};

struct WheelCase {
    const char* name;
    bool scrim;
    QPoint angle;
    Qt::KeyboardModifiers modifiers;
    // The change of the sideways position from the start, in notches of a plain wheel.
    int notches;
};

class SidewaysWheel : public ::testing::TestWithParam<WheelCase> {};

TEST_P(SidewaysWheel, MovesTheRowAStep) {
    const WheelCase& c = GetParam();
    Row row(c.scrim, false);
    ASSERT_GT(row.sideways().maximum(), 0);
    const int step = QApplication::wheelScrollLines() * row.sideways().singleStep();
    row.turnWheel(c.angle, c.modifiers);
    EXPECT_EQ(row.sideways().value(), c.notches * step);
    EXPECT_EQ(row.holder.wheels, 0) << "the row took it";
}

INSTANTIATE_TEST_SUITE_P(
    Wheels, SidewaysWheel,
    ::testing::Values(WheelCase{"Down", false, {0, -120}, Qt::NoModifier, 1},
                      WheelCase{"ShiftDownIsNoPage", false, {0, -120}, Qt::ShiftModifier, 1},
                      WheelCase{"Sideways", false, {-120, 0}, Qt::NoModifier, 1},
                      WheelCase{"DownInTheScrimView", true, {0, -120}, Qt::NoModifier, 1},
                      WheelCase{"ShiftDownInTheScrimView", true, {0, -120}, Qt::ShiftModifier, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// At either end the wheel goes on to what holds the row, and a row whose
// content is taller than its view scrolls up and down with it, as before.
TEST(SidewaysRowWheel, AtAnEndOrWithRoomUpAndDownTheWheelIsNotTurned) {
    Row row(false, false);
    row.turnWheel({0, 120});
    EXPECT_EQ(row.sideways().value(), 0);
    EXPECT_EQ(row.holder.wheels, 1) << "at the start, up goes on";
    row.sideways().setValue(row.sideways().maximum());
    row.turnWheel({0, -120});
    EXPECT_EQ(row.sideways().value(), row.sideways().maximum());
    EXPECT_EQ(row.holder.wheels, 2) << "at the end, down goes on";

    Row tall(false, true);
    tall.turnWheel({0, -120});
    EXPECT_EQ(tall.sideways().value(), 0);
    EXPECT_GT(tall.area->verticalScrollBar()->value(), 0);
}

// Shift+Tab from past the row, then through it, and Tab back, bring the
// item of the focused button whole into view; so does a screen reader's
// focus action; a click on a button cut by the edge moves nothing under the
// pointer.
TEST(SidewaysFocus, TheKeyboardBringsTheFocusedItemIntoViewAndAClickDoesNot) {
    Row row(false, false);
    row.holder.activateWindow();
    ASSERT_TRUE(test::waitForActive(&row.holder));
    row.after->setFocus(Qt::TabFocusReason);
    for (std::size_t i = row.items.size(); i-- > 0;) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        ASSERT_EQ(QApplication::focusWidget(), row.buttons[i]);
        EXPECT_TRUE(row.wholeInView(*row.items[i])) << "Shift+Tab to item " << i;
    }
    for (std::size_t i = 1; i < row.items.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), row.buttons[i]);
        EXPECT_TRUE(row.wholeInView(*row.items[i])) << "Tab to item " << i;
    }

    row.sideways().setValue(0);
    row.after->setFocus(Qt::TabFocusReason);
    QAccessibleInterface* third = QAccessible::queryAccessibleInterface(row.buttons[3]);
    ASSERT_NE(third, nullptr);
    ASSERT_NE(third->actionInterface(), nullptr);
    third->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    ASSERT_EQ(QApplication::focusWidget(), row.buttons[3]);
    EXPECT_TRUE(row.wholeInView(*row.items[3])) << "a screen reader's focus";

    row.sideways().setValue(0);
    QPushButton& cut = *row.buttons[2];
    ASSERT_FALSE(row.wholeInView(*row.items[2]));
    const QPoint seen = cut.mapFrom(row.area->viewport(), QPoint(299, 0)) + QPoint(-2, cut.height() / 2);
    QTest::mouseClick(&cut, Qt::LeftButton, {}, seen);
    EXPECT_EQ(QApplication::focusWidget(), &cut);
    EXPECT_EQ(row.sideways().value(), 0);
}

// The items wholly outside the view are offscreen (AT-SPI: not showing), a
// widget inside one too; an item cut by the edge is on screen.
TEST(SidewaysAccessibility, AnItemOutOfViewIsOffscreen) {
    for (bool scrim : {false, true}) {
        Row row(scrim, false);
        for (int value : {0, row.sideways().maximum()}) {
            row.sideways().setValue(value);
            for (QWidget* item : row.items) {
                const bool outside = !row.area->viewport()->rect().intersects(row.placeInView(*item));
                QAccessibleInterface* access = QAccessible::queryAccessibleInterface(item);
                ASSERT_NE(access, nullptr);
                EXPECT_EQ(access->state().offscreen, outside) << "at " << value << ", " << item->x();
                EXPECT_EQ(isOutsideSidewaysView(*row.buttons[static_cast<std::size_t>(
                              std::find(row.items.begin(), row.items.end(), item) - row.items.begin())]),
                          outside);
            }
        }
        EXPECT_FALSE(isOutsideSidewaysView(row.holder));
    }
}

} // namespace
} // namespace kavro
