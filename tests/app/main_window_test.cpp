// The dashboard window's size on a screen too small for what it asks: it
// opens whole on the screen's available area, and its minimum width follows
// the onboarding stage without leaving the screen.

#include "app/main_window.h"

#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "ui/shell/layout_constants.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace kavro {
namespace {

class MainWindowTest : public ::testing::Test {
protected:
    MainWindow* open() {
        m_window =
            new MainWindow(m_defaults, m_constants, [](QWidget* parent) { return new QWidget(parent); });
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window));
        return m_window;
    }
    void TearDown() override { delete m_window.data(); }

    // The screen's available area and the room it leaves inside the window's frame.
    static QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    [[nodiscard]] int roomWidth() const {
        return area().width() - (m_window->frameGeometry().width() - m_window->width());
    }

    QTemporaryDir m_folder;
    UserDefaults m_defaults{m_folder.filePath(QStringLiteral("settings.json"))};
    // A large screen's layout on the test's small screen, as after a move to a laptop.
    LayoutConstants m_constants = LayoutConstants::forScreenFrame(QSizeF(2560, 1600));
    QPointer<MainWindow> m_window;
};

TEST_F(MainWindowTest, AStoredSizeLargerThanTheScreenOpensWholeOnIt) {
    m_defaults.setValue(WindowKey::mainWindowWidth, 2400.0);
    m_defaults.setValue(WindowKey::mainWindowHeight, 1500.0);
    MainWindow* window = open();
    EXPECT_TRUE(area().contains(window->frameGeometry()));
    EXPECT_LE(window->minimumHeight(), window->height());
}

TEST_F(MainWindowTest, TheMinimumWidthFollowsTheOnboardingStageWithinTheScreen) {
    m_defaults.setValue(ViewKey::onboardingStageBeta, 4);
    MainWindow* window = open();
    EXPECT_EQ(window->minimumWidth(), qRound(m_constants.dashboardMinWidth));

    // Signed out: the onboarding asks for more than the screen has.
    m_defaults.setValue(ViewKey::onboardingStageBeta, 0);
    EXPECT_EQ(window->minimumWidth(), std::min(qRound(m_constants.onboardingMinWidth), roomWidth()));
    EXPECT_TRUE(area().contains(window->frameGeometry()));

    m_defaults.setValue(ViewKey::onboardingStageBeta, 4);
    EXPECT_EQ(window->minimumWidth(), qRound(m_constants.dashboardMinWidth));
    EXPECT_TRUE(area().contains(window->frameGeometry()));
}

} // namespace
} // namespace kavro
