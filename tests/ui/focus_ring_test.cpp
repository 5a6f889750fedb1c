// The keyboard focus ring: drawn round every kind of control once the
// keyboard moved the focus there, gone at a click (but round a field clicked
// into), whole where the control's parent leaves no room round it, moving
// with a control its view scrolls, and clear of the ground it lies on.

#include "support/window_waits.h"
#include "ui/design/button_style.h"
#include "ui/design/checkboxes.h"
#include "ui/design/floating_menu.h"
#include "ui/design/focus_ring.h"
#include "ui/design/focus_rings.h"
#include "ui/design/styled_button.h"
#include "ui/design/switchers.h"

#include "ui_test_support.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtMath>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace kavro {
namespace {

ViewList optionLabels(const QStringList& texts) {
    ViewList options;
    int tag = 0;
    for (const QString& text : texts) {
        auto label = std::make_unique<QLabel>(text);
        switcherTag(*label, tag++);
        options.append(std::move(label));
    }
    return options;
}

// Shows `window` and gives it the focus, as the desktop gives a window the user opens.
void openWindow(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(test::waitForActive(&window));
}

// Presses and releases `key` where the focus is, as the user does.
void pressKey(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr ? focus : &window, key, modifiers);
}

// Tab, once at least (the focus a window gives as it opens was no key's)
// and at most once round the window, until `control` holds the focus.
bool tabToControl(QWidget& window, const QWidget& control) {
    for (int i = 0; i < 40 && (i == 0 || QApplication::focusWidget() != &control); ++i)
        pressKey(window, Qt::Key_Tab);
    return QApplication::focusWidget() == &control;
}

// The share of the ring's middle line, as the window shows it, beside which
// the ring stands out 3:1 from the colour its edge takes (none shows: 0):
// of the four pixels round each point of the line, the one most like the ring.
double ringShownIn(QWidget& window, const FocusRings& rings) {
    const FocusRingFrame* frame = rings.frame();
    if (frame == nullptr)
        return 0.0;
    const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPainterPath ring = frame->ring().translated(frame->parentWidget()->mapTo(&window, QPoint()));
    const QColor edge = frame->colors().edge;
    int standing = 0;
    constexpr int kSamples = 200;
    for (int i = 0; i < kSamples; ++i) {
        const QPointF at = ring.pointAtPercent(static_cast<qreal>(i) / kSamples) - QPointF(0.5, 0.5);
        double best = 1.0;
        for (const QPoint pixel :
             {QPoint(qFloor(at.x()), qFloor(at.y())), QPoint(qCeil(at.x()), qFloor(at.y())),
              QPoint(qFloor(at.x()), qCeil(at.y())), QPoint(qCeil(at.x()), qCeil(at.y()))})
            if (shown.rect().contains(pixel))
                best = std::max(best, test::contrastRatio(QColor(shown.pixel(pixel)), edge));
        standing += best >= 3.0 ? 1 : 0;
    }
    return static_cast<double>(standing) / kSamples;
}

// A kind of control, made in `parent` after a plain button the focus starts
// on; `reach` brings it to where Tab takes it (a menu opened first).
struct ControlKind {
    const char* name;
    std::function<QWidget*(QWidget& parent)> make;
    bool field = false;
    std::function<void(QWidget& window)> reach = {};
};

const ControlKind kControlKinds[] = {
    {"a styled button",
     [](QWidget& parent) {
         return new StyledButton(SettingsPermissionsButtonStyle(false),
                                 ButtonLabel(QStringLiteral("Export Logs")), &parent);
     }},
    {"a round button",
     [](QWidget& parent) {
         return new StyledButton(CircularGlowingButton(56), ButtonLabel(SFSymbol(SFSymbol::paperplane)),
                                 &parent);
     }},
    {"a switcher option",
     [](QWidget& parent) {
         auto* sizes = new RoundedSwitcher(QVariant(0), optionLabels({"Small", "Medium", "Large"}), &parent);
         return &sizes->button(2);
     }},
    {"a checkbox", [](QWidget& parent) { return new AdvancedCheckbox({}, &parent); }},
    {"a round checkbox", [](QWidget& parent) { return new CircularCheckbox({}, &parent); }},
    {"a menu row",
     [](QWidget& parent) -> QWidget* {
         ViewList rows;
         rows.append(
             std::make_unique<StyledButton>(PlainButtonStyle(), ButtonLabel(QStringLiteral("Most Recent"))));
         auto* menu = new FloatingMenu(true, std::move(rows),
                                       std::make_unique<QLabel>(QStringLiteral("Sort")), &parent);
         return menu->panel().findChild<StyledButton*>();
     },
     false,
     [](QWidget& window) {
         // The menu opened from the keyboard: Tab to its button, Space.
         auto* menu = window.findChild<FloatingMenu*>();
         ASSERT_TRUE(tabToControl(window, menu->button()));
         pressKey(window, Qt::Key_Space);
         ASSERT_TRUE(test::waitFor([menu] { return menu->model().isOpen() && menu->panelOpacity() >= 1.0; }));
     }},
    {"a text field", [](QWidget& parent) { return new QLineEdit(&parent); }, true},
};

QWidget* makeRingWindow(QWidget& window, const ControlKind& kind) {
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(24, 24, 24, 140);
    column->addWidget(new StyledButton(PlainButtonStyle(), ButtonLabel(QStringLiteral("Before")), &window), 0,
                      Qt::AlignLeft);
    QWidget* control = kind.make(window);
    // What the window lays out: the control, or what holds it (a switcher, a menu).
    QWidget* placed = control;
    while (placed->parentWidget() != nullptr && placed->parentWidget() != &window)
        placed = placed->parentWidget();
    column->addWidget(placed, 0, Qt::AlignLeft);
    window.resize(420, 320);
    return control;
}

TEST(FocusRing, ShowsOnceTheKeyboardMovesTheFocusAndGoesAtAClick) {
    for (const ControlKind& kind : kControlKinds) {
        SCOPED_TRACE(kind.name);
        FocusRings rings;
        QWidget window;
        QWidget* control = makeRingWindow(window, kind);
        ASSERT_NO_FATAL_FAILURE(openWindow(window));
        // The window opened: nothing moved by the keyboard shows a ring.
        EXPECT_EQ(rings.frame(), nullptr);
        if (kind.reach)
            ASSERT_NO_FATAL_FAILURE(kind.reach(window));
        ASSERT_TRUE(tabToControl(window, *control));
        ASSERT_NE(rings.frame(), nullptr);
        EXPECT_EQ(rings.frame()->control(), control);
        EXPECT_GE(ringShownIn(window, rings), 0.9);
        // A click elsewhere in the window: the mouse has taken over.
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(4, 300));
        EXPECT_EQ(rings.frame() != nullptr, kind.field);
        // The keyboard again: the ring comes back where the focus is.
        pressKey(window, Qt::Key_Tab);
        pressKey(window, Qt::Key_Tab, Qt::ShiftModifier);
        if (QApplication::focusWidget() == control)
            EXPECT_GE(ringShownIn(window, rings), 0.9);
    }
}

TEST(FocusRing, AFieldClickedIntoShowsItsRingAndAButtonNever) {
    FocusRings rings;
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(24, 24, 24, 24);
    auto* field = new QLineEdit(&window);
    auto* box = new AdvancedCheckbox({}, &window);
    box->setFocusPolicy(Qt::StrongFocus); // a click gives it the focus too
    row->addWidget(field);
    row->addWidget(box);
    ASSERT_NO_FATAL_FAILURE(openWindow(window));
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), box);
    EXPECT_EQ(rings.frame(), nullptr);
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), field);
    ASSERT_NE(rings.frame(), nullptr);
    EXPECT_GE(ringShownIn(window, rings), 0.9);
}

// A container that takes the focus only to hear its shortcuts says it has
// no shape: Tab reaching it draws nothing, the control after it its ring.
TEST(FocusRing, AContainerWithoutAShapeWearsNone) {
    FocusRings rings;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(24, 24, 24, 24);
    auto* container = new QWidget(&window);
    container->setFocusPolicy(Qt::StrongFocus);
    container->setMinimumSize(200, 80);
    setFocusRingShape(*container, [] { return FocusRingShape{}; });
    auto* button = new StyledButton(SettingsPermissionsButtonStyle(false),
                                    ButtonLabel(QStringLiteral("After")), &window);
    column->addWidget(container);
    column->addWidget(button, 0, Qt::AlignLeft);
    ASSERT_NO_FATAL_FAILURE(openWindow(window));
    ASSERT_TRUE(tabToControl(window, *container));
    EXPECT_EQ(rings.frame(), nullptr);
    ASSERT_TRUE(tabToControl(window, *button));
    ASSERT_NE(rings.frame(), nullptr);
    EXPECT_GE(ringShownIn(window, rings), 0.9);
}

// A control flush with the edge of what holds it: its ring is not cut there.
TEST(FocusRing, IsWholeWhereTheControlsParentLeavesNoRoom) {
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget& window)> build;
        bool inside; // drawn just inside the control's edge
    };
    const Case cases[] = {
        {"a row without margins in a window with room",
         [](QWidget& window) {
             auto* outer = new QVBoxLayout(&window);
             outer->setContentsMargins(20, 20, 20, 20);
             auto* holder = new QWidget(&window);
             auto* row = new QHBoxLayout(holder);
             row->setContentsMargins(0, 0, 0, 0);
             auto* button = new StyledButton(SettingsPermissionsButtonStyle(false),
                                             ButtonLabel(QStringLiteral("Flush")), holder);
             row->addWidget(button);
             row->addStretch();
             outer->addWidget(holder);
             outer->addStretch();
             return button;
         },
         false},
        {"the top of a scroll view's column",
         [](QWidget& window) {
             auto* outer = new QVBoxLayout(&window);
             outer->setContentsMargins(20, 20, 20, 20);
             auto* area = new QScrollArea(&window);
             area->setFrameShape(QFrame::NoFrame);
             area->setWidgetResizable(true);
             auto* column = new QWidget;
             auto* layout = new QVBoxLayout(column);
             layout->setContentsMargins(0, 0, 0, 0);
             auto* button = new StyledButton(SettingsPermissionsButtonStyle(false),
                                             ButtonLabel(QStringLiteral("First")), column);
             layout->addWidget(button, 0, Qt::AlignLeft);
             layout->addStretch();
             area->setWidget(column);
             outer->addWidget(area);
             return button;
         },
         true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FocusRings rings;
        QWidget window;
        QWidget* control = test.build(window);
        window.resize(360, 240);
        ASSERT_NO_FATAL_FAILURE(openWindow(window));
        ASSERT_TRUE(tabToControl(window, *control));
        const std::optional<FocusRingPlacement> placement = placeFocusRing(*control);
        ASSERT_TRUE(placement);
        EXPECT_EQ(placement->inside, test.inside);
        EXPECT_GE(ringShownIn(window, rings), 0.97);
    }
}

// Scrolled by the wheel, the control moves and its ring with it.
TEST(FocusRing, MovesWithAControlItsViewScrolls) {
    FocusRings rings;
    QWidget window;
    auto* outer = new QVBoxLayout(&window);
    auto* area = new QScrollArea(&window);
    area->setWidgetResizable(true);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addSpacing(60);
    auto* button =
        new StyledButton(SettingsPermissionsButtonStyle(false), ButtonLabel(QStringLiteral("Keep")), column);
    layout->addWidget(button, 0, Qt::AlignLeft);
    layout->addSpacing(600);
    area->setWidget(column);
    outer->addWidget(area);
    window.resize(300, 260);
    ASSERT_NO_FATAL_FAILURE(openWindow(window));
    ASSERT_TRUE(tabToControl(window, *button));
    const auto ringAround = [&] {
        const FocusRingFrame* frame = rings.frame();
        return frame == nullptr
                   ? QRectF()
                   : frame->ring().boundingRect().translated(frame->parentWidget()->mapTo(&window, QPoint()));
    };
    const QRectF before = ringAround();
    const QPoint at = area->viewport()->rect().center();
    QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &wheel);
    const int scrolled = area->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    EXPECT_EQ(ringAround(), before.translated(0, -scrolled));
    EXPECT_GE(ringShownIn(window, rings), 0.9);
}

// Whatever the control lies on, the ring keeps 3:1 against it.
TEST(FocusRing, KeepsItsContrastOnEveryGround) {
    const QColor grounds[] = {Qt::white,
                              QColor(0xf6, 0xf6, 0xf6),
                              QColor(0x22, 0x20, 0x20),
                              QColor(245, 250, 250),
                              QColor(242, 235, 255),
                              QColor(90, 110, 160),
                              QColor(82, 131, 255),
                              QColor(128, 128, 128),
                              Qt::black};
    for (const QColor& ground : grounds) {
        SCOPED_TRACE(ground.name().toStdString());
        const FocusRingColors colors = focusRingColors(ground);
        EXPECT_GE(test::contrastRatio(colors.ring, colors.edge), 3.0);
        EXPECT_EQ(colors.edge, ground);
    }
}

} // namespace
} // namespace kavro
