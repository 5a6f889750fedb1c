// The Iris panel on a real X server (Xvfb, started by run_on_desktop.sh),
// inside the floating panel that the panel manager places at the top right:
// real pointer input (xdotool) presses "Create Summary", hovers the loading
// indicator and presses its close button, and a click away from the pill
// reaches the window beneath. Each state is grabbed from the screen into the
// screenshots folder for a person to look at.

#include "iris_test_fixture.h"
#include "platform/window_compositing.h"
#include "ui/design/styled_button.h"
#include "ui/iris/available_summary_view.h"
#include "ui/iris/close_button.h"
#include "ui/iris/iris_root_view.h"
#include "ui/iris/loading_view.h"
#include "ui/shell/floating_panel.h"
#include "ui/shell/panel_manager.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

namespace kavro {
namespace {

using Case = IrisViewState::Case;

QString missingDesktop() {
    if (qEnvironmentVariableIsSet("KAVRO_NO_DESKTOP"))
        return qEnvironmentVariable("KAVRO_NO_DESKTOP");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("no DISPLAY (run the tests through run_on_desktop.sh)");
    return {};
}

void xdotool(const QStringList& arguments) {
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool is missing";
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
}
void moveTo(QPoint global) {
    xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}
void clickAt(QPoint global) {
    xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}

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
    void grab(const QString& name) {
        QTest::qWait(300); // the cross-fade and the shape settle
        const QString folder = QStringLiteral(KAVRO_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        screen.copy(QRect(screen.width() - 700, 0, 700, 420))
            .save(QDir(folder).filePath(QStringLiteral("iris_desktop_%1.png").arg(name)));
    }
};

TEST_F(IrisOnDesktop, OfferLoadingAndCancelWithRealPointerInput) {
    if (const QString missing = missingDesktop(); !missing.isEmpty())
        GTEST_SKIP() << "no display server could be started: " << missing.toStdString();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    Desktop desktop;
    desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    desktop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&desktop));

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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    test::waitUntil([&] { return window->frameGeometry().topRight() == available.topRight(); });

    // The offer: a real press on "Create Summary" starts the summary.
    script->hold = true;
    offer();
    test::waitUntil([&] { return qobject_cast<AvailableSummaryView*>(root->pageView()) != nullptr; });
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
    QTest::qWait(300);
    moveTo(loading->mapToGlobal(loading->rect().center()));
    test::waitUntil([&] { return !loading->closeButton()->isHidden(); });
    grab(QStringLiteral("loading_hover"));
    clickAt(loading->closeButton()->mapToGlobal(loading->closeButton()->rect().center()));
    test::waitUntil([&] { return irisCase() == Case::none; });
    EXPECT_FALSE(mediator.taskLockHolder());
    test::waitUntil([&] { return window->visibleRegion().isEmpty(); });
    EXPECT_EQ(desktop.presses, 1);
}

} // namespace
} // namespace kavro

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kavro-test-home-XXXXXX"));
    if (!home.isValid())
        return 2;
    kavro::test::useHome(home.path());
    qputenv("QT_QPA_PLATFORM", kavro::missingDesktop().isEmpty() ? "xcb" : "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
