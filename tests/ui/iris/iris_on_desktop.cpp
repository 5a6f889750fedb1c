// The Iris panel on a real X server (Xvfb, started by run_on_desktop.sh),
// inside the floating panel that the panel manager places at the top right:
// real pointer input (xdotool) presses "Create Summary", hovers the loading
// indicator and presses its close button, and a click away from the pill
// reaches the window beneath. Each state is grabbed from the screen into the
// screenshots folder for a person to look at.

#include "iris_test_fixture.h"
#include "platform/window_compositing.h"
#include "support/desktop_test_support.h"
#include "support/window_waits.h"
#include "ui/design/standby.h"
#include "ui/design/styled_button.h"
#include "ui/iris/available_summary_view.h"
#include "ui/iris/close_button.h"
#include "ui/iris/iris_root_view.h"
#include "ui/iris/loading_view.h"
#include "ui/shell/floating_panel.h"
#include "ui/shell/panel_manager.h"

#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>

namespace kavro {
namespace {

using Case = IrisViewState::Case;

using test::clickAt;
using test::moveTo;

// A desktop picture of sorts beneath the panel, counting the presses that reach it.
class Desktop final : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        event->accept();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient sky(0, 0, width(), height());
        sky.setColorAt(0.0, QColor(38, 70, 150));
        sky.setColorAt(0.6, QColor(200, 110, 140));
        sky.setColorAt(1.0, QColor(250, 190, 120));
        painter.fillRect(rect(), sky);
    }
};

class IrisOnDesktop : public test::IrisFixture {
protected:
    // The cross-fade over and the shape on the server.
    static void settle() {
        test::waitUntil([] { return !isTransitionRunning(); });
        QGuiApplication::sync();
        QGuiApplication::sync();
    }

    void grab(const QString& name) {
        settle();
        const QString folder = QStringLiteral(KAVRO_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        screen.copy(QRect(screen.width() - 700, 0, 700, 420))
            .save(QDir(folder).filePath(QStringLiteral("iris_desktop_%1.png").arg(name)));
    }
};

TEST_F(IrisOnDesktop, OfferLoadingAndCancelWithRealPointerInput) {
    KAVRO_SKIP_WITHOUT_DESKTOP();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    Desktop desktop;
    desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    desktop.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&desktop));

    constants = LayoutConstants::forMainScreen();
    FixedWindowCompositing compositing(false);
    IrisRootView* root = nullptr;
    auto panel = std::make_unique<FloatingPanel>(
        [&](QWidget* parent) {
            root = new IrisRootView(environment(), parent);
            return root;
        },
        QRect(QPoint(0, 0), constants.panelSize().toSize()), compositing);
    PanelManager manager(notifications, constants);
    manager.setup(std::move(panel));
    FloatingPanel* window = manager.panel();
    // Nothing offered yet: no window on the desktop at all.
    EXPECT_TRUE(window->isOpen());
    EXPECT_FALSE(window->isVisible());

    // The offer: a real press on "Create Summary" starts the summary.
    script->hold = true;
    offer();
    test::waitUntil([&] { return qobject_cast<AvailableSummaryView*>(root->pageView()) != nullptr; });
    ASSERT_TRUE(kavro::test::waitForExposed(window));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    test::waitUntil([&] { return window->frameGeometry().topRight() == available.topRight(); });
    auto* pill = qobject_cast<AvailableSummaryView*>(root->pageView());
    test::waitUntil([&] {
        return window->visibleRegion().contains(
            window->mapFromGlobal(pill->mapToGlobal(pill->rect().center())));
    });
    grab(QStringLiteral("offer"));
    clickAt(pill->createButton()->mapToGlobal(pill->createButton()->rect().center()));
    test::waitUntil([&] { return irisCase() == Case::generatingSummary; });
    EXPECT_EQ(desktop.presses, 0);

    // Away from the pill the panel lets the click through.
    clickAt(window->mapToGlobal(QPoint(40, window->height() - 40)));
    test::waitUntil([&] { return desktop.presses == 1; });

    // Hovering the indicator shows its close button; pressing it cancels.
    test::waitUntil([&] { return qobject_cast<LoadingView*>(root->pageView()) != nullptr; });
    auto* loading = qobject_cast<LoadingView*>(root->pageView());
    settle();
    moveTo(loading->mapToGlobal(loading->rect().center()));
    test::waitUntil([&] { return !loading->closeButton()->isHidden(); });
    grab(QStringLiteral("loading_hover"));
    clickAt(loading->closeButton()->mapToGlobal(loading->closeButton()->rect().center()));
    test::waitUntil([&] { return irisCase() == Case::none; });
    EXPECT_FALSE(mediator.taskLockHolder());
    test::waitUntil([&] { return window->visibleRegion().isEmpty(); });
    test::waitUntil([&] { return !window->isVisible(); });
    EXPECT_EQ(desktop.presses, 1);
}

} // namespace
} // namespace kavro
