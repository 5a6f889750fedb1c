// The panel on a real X server (Xvfb, started by run_on_desktop.sh): its
// transparent area must let clicks through to the window beneath, with and
// without translucency. Clicks are real X input events (xdotool), so the
// server's own window shapes decide who gets them.

#include "support/window_waits.h"
#include "ui/shell/floating_panel.h"

#include "platform/linux/x11_window_compositing.h"
#include "platform/window_compositing.h"

#include "support/desktop_test_support.h"
#include "support/test_support.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kavro {
namespace {

using test::clickAt;

// Counts the presses it receives, where they landed.
template <typename Base>
class PressCounter final : public Base {
public:
    using Base::Base;
    int presses = 0;
    QPoint last;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        last = event->position().toPoint();
        event->accept();
    }
};

TEST(FloatingPanelOnX11, NoCompositorRunsOnABareServer) {
    KAVRO_SKIP_WITHOUT_DESKTOP();
    EXPECT_FALSE(platform::linux_desktop::X11WindowCompositing().isActive());
}

// The panel's new shape applied and the X server caught up with it, before a
// click tests it: a turn of the event loop applies the shape (it waits for a
// zero timer), and a round trip to the server makes sure the server has it.
void serverHasTheShape() {
    QGuiApplication::sync();
    QGuiApplication::sync();
}

TEST(FloatingPanelOnX11, AClickOnTheTransparentAreaReachesTheWindowBeneath) {
    KAVRO_SKIP_WITHOUT_DESKTOP();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    for (const bool translucent : {false, true}) {
        SCOPED_TRACE(translucent ? "translucent" : "opaque, no compositor");
        PressCounter<QWidget> beneath;
        beneath.setGeometry(0, 0, 1000, 800);
        beneath.show();
        ASSERT_TRUE(kavro::test::waitForExposed(&beneath));

        FixedWindowCompositing compositing(translucent);
        PressCounter<QLabel>* card = nullptr;
        FloatingPanel panel(
            [&card](QWidget* parent) {
                auto* content = new QWidget(parent);
                card = new PressCounter<QLabel>(QStringLiteral("A summary"), content);
                card->setGeometry(400, 0, 200, 100);
                return content;
            },
            QRect(200, 100, 600, 400), compositing);
        panel.show();
        ASSERT_TRUE(kavro::test::waitForExposed(&panel));
        test::waitUntil([&] { return panel.pos() == QPoint(200, 100) && !panel.visibleRegion().isEmpty(); });
        serverHasTheShape();

        // Inside the panel's rectangle but outside its card.
        clickAt(QPoint(300, 300));
        test::waitUntil([&] { return beneath.presses == 1; });
        EXPECT_EQ(beneath.last, QPoint(300, 300));
        EXPECT_EQ(card->presses, 0);

        // On the card: the panel takes it.
        clickAt(QPoint(700, 150));
        test::waitUntil([&] { return card->presses == 1; });
        EXPECT_EQ(beneath.presses, 1);

        // Nothing shown: the whole panel lets clicks through.
        card->hide();
        test::waitUntil([&] { return panel.visibleRegion().isEmpty(); });
        serverHasTheShape();
        clickAt(QPoint(700, 150));
        test::waitUntil([&] { return beneath.presses == 2; });
        EXPECT_EQ(beneath.last, QPoint(700, 150));
    }
}

// A window filled with one colour, as another application's window would lie under the panel.
class FilledWindow final : public QWidget {
public:
    explicit FilledWindow(QColor colour)
        : m_colour(colour) {
        setWindowFlag(Qt::FramelessWindowHint);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// What the screen shows at a global position (the server's pixels, as a user sees them).
QColor shownAt(QPoint global) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, global.x(), global.y(), 1, 1)
        .toImage()
        .pixelColor(0, 0);
}

// Where no compositor runs, a window's transparent pixels show black: the
// panel over another application's window shows that window around its card
// and its dark backdrop under the card, and no black box. A plain translucent
// window shows the box: the known-bad sample the look is told from.
TEST(FloatingPanelOnX11, WithoutACompositorThePanelShowsNoBoxOverAnotherWindow) {
    KAVRO_SKIP_WITHOUT_DESKTOP();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_FALSE(platform::linux_desktop::X11WindowCompositing().isActive());
    const QColor beneathColour(0x3a, 0x7b, 0xd5);
    FilledWindow beneath(beneathColour);
    beneath.setGeometry(0, 0, 1000, 800);
    beneath.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&beneath));
    test::waitUntil([&] { return shownAt(QPoint(300, 300)) == beneathColour; });

    // Inside the panel's rectangle, beside its card; and on the card.
    const QPoint besideCard(300, 300);
    const QPoint onCard(700, 150);
    {
        QWidget bad;
        bad.setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
        bad.setAttribute(Qt::WA_TranslucentBackground);
        bad.setAttribute(Qt::WA_ShowWithoutActivating);
        (new QLabel(QStringLiteral("A summary"), &bad))->setGeometry(400, 0, 200, 100);
        bad.setGeometry(200, 100, 600, 400);
        bad.show();
        ASSERT_TRUE(kavro::test::waitForExposed(&bad));
        test::waitUntil([&] { return shownAt(besideCard) != beneathColour; });
        EXPECT_EQ(shownAt(besideCard), QColor(Qt::black)) << "the known-bad sample shows its box";
    }
    test::waitUntil([&] { return shownAt(besideCard) == beneathColour; });

    FixedWindowCompositing compositing(false);
    FloatingPanel panel(
        [](QWidget* parent) {
            auto* content = new QWidget(parent);
            (new QLabel(QStringLiteral("A summary"), content))->setGeometry(400, 0, 200, 100);
            return content;
        },
        QRect(200, 100, 600, 400), compositing);
    panel.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&panel));
    test::waitUntil([&] { return shownAt(onCard) == QColor::fromRgb(FloatingPanel::kOpaqueBackdrop); });
    EXPECT_EQ(shownAt(besideCard), beneathColour);
    // Just outside the card, where a compositor would show its shadow.
    EXPECT_EQ(shownAt(QPoint(595, 150)), beneathColour);
    EXPECT_EQ(shownAt(QPoint(700, 205)), beneathColour);
}

} // namespace
} // namespace kavro
