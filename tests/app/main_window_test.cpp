// The dashboard window's size on a screen too small for what it asks: it
// opens whole on the screen's available area, and its minimum width follows
// the onboarding stage without leaving the screen.

#include "app/main_window.h"

#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "support/test_support.h"
#include "support/window_waits.h"
#include "ui/design/screen_fit.h"
#include "ui/shell/layout_constants.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace kavro {
namespace {

class MainWindowTest : public ::testing::Test {
protected:
    MainWindow* open() {
        m_window =
            new MainWindow(m_defaults, m_constants, [](QWidget* parent) { return new QWidget(parent); });
        m_window->show();
        EXPECT_TRUE(kavro::test::waitForExposed(m_window.data()));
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

// A step forward within the onboarding (the overview to the sign-in, to the
// permissions) leaves the window where it is, even partly off the screen
// where the user dragged it: only the change to the dashboard, or back,
// changes its minimum and fits it again. Each step set the onboarding's
// minimum anew, which the screen bounds, and the window jumped to the top of
// a small screen between two steps.
TEST_F(MainWindowTest, AStepWithinTheOnboardingLeavesTheWindowWhereItIs) {
    MainWindow* window = open();
    // The first move after the window shows has it fitted once its real frame is known.
    window->move(window->pos() + QPoint(1, 1));
    QCoreApplication::sendPostedEvents();
    const QRect dragged = window->geometry().translated(40, area().height() / 3);
    window->setGeometry(dragged);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(window->geometry(), dragged);
    for (const int stage : {1, 2}) {
        SCOPED_TRACE(stage);
        m_defaults.setValue(ViewKey::onboardingStageBeta, stage);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(window->geometry(), dragged);
    }
    m_defaults.setValue(ViewKey::onboardingStageBeta, 4);
    EXPECT_TRUE(area().contains(window->frameGeometry())) << "the dashboard is fitted again";
}

// A page that needs a given height at any width, and says when that changes.
class PageNeeding final : public QWidget {
public:
    using QWidget::QWidget;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int) const override { return need; }
    void setNeed(int height) {
        need = height;
        updateGeometry();
    }
    int need = 0;
};

class MainWindowOnboardingTest : public ::testing::Test {
protected:
    MainWindow* open(int need) {
        m_window = new MainWindow(m_defaults, m_constants, [this, need](QWidget* parent) {
            m_page = new PageNeeding(parent);
            m_page->need = need;
            return m_page;
        });
        m_window->show();
        EXPECT_TRUE(kavro::test::waitForExposed(m_window.data()));
        return m_window;
    }
    void TearDown() override { delete m_window.data(); }

    QTemporaryDir m_folder;
    UserDefaults m_defaults{m_folder.filePath(QStringLiteral("settings.json"))};
    // A laptop's layout, scaled to the test's small screen: the default height is less than the onboarding
    // needs.
    LayoutConstants m_constants = [] {
        LayoutConstants constants = LayoutConstants::forScreenFrame(QSizeF(1366, 768));
        constants.onboardingMinWidth = 500;
        constants.onboardingMinHeight = 250;
        constants.dashboardMinHeight = 250;
        constants.defaultMainWindowWidth = 600;
        constants.defaultMainWindowHeight = 300;
        return constants;
    }();
    QPointer<MainWindow> m_window;
    PageNeeding* m_page = nullptr;
};

// On a first start the onboarding's window opens as tall as its page needs,
// not at its minimum, grows when a later step needs more, and stays within
// the screen's available area, where the page scrolls the rest.
TEST_F(MainWindowOnboardingTest, AFirstStartOpensAsTallAsThePageNeedsWithinTheScreen) {
    MainWindow* window = open(400);
    EXPECT_EQ(window->height(), 400);
    EXPECT_EQ(window->width(), 600);

    m_page->setNeed(450); // the next step, or a note shown
    test::waitUntil([&] { return window->height() == 450; });

    m_page->setNeed(5000);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    test::waitUntil([&] { return window->height() > 450; });
    EXPECT_TRUE(area.contains(window->frameGeometry()));
    EXPECT_LT(window->height(), 5000);

    m_page->setNeed(350); // never shrinks under the user's eyes
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_GT(window->height(), 450);
}

// A shown window that a step needs taller grows where it stands: down into
// the room below it, moving up only as far as showing the whole step needs.
// A step no screen could hold scrolls in any case, so the window does not
// move for it (it jumped to the screen's top when "Grant Access" was pressed,
// the next button no longer under the pointer).
struct Room {
    QRect area;     // the screen's available area
    QMargins frame; // the window's
    int top;        // the window's top before it grows
    // The height that takes the frame's bottom edge to the area's, from `from`.
    [[nodiscard]] int below(int from) const { return area.y() + area.height() - frame.bottom() - from; }
    [[nodiscard]] int screen() const { return area.height() - frame.top() - frame.bottom(); }
};

struct GrowCase {
    const char* name;
    std::function<int(const Room&)> need;
    // The window's top and height then.
    std::function<int(const Room&, int need)> expectedTop;
    std::function<int(const Room&, int need)> expectedHeight;
};

class MainWindowGrowthTest : public MainWindowOnboardingTest,
                             public ::testing::WithParamInterface<GrowCase> {};

TEST_P(MainWindowGrowthTest, AShownWindowGrowsInPlaceAndMovesOnlyToShowTheWholeStep) {
    const GrowCase& c = GetParam();
    MainWindow* window = open(300);
    const QRect before = window->geometry();
    const QRect framed = window->frameGeometry();
    const Room room{QGuiApplication::primaryScreen()->availableGeometry(),
                    QMargins(before.left() - framed.left(), before.top() - framed.top(),
                             framed.right() - before.right(), framed.bottom() - before.bottom()),
                    before.top()};
    ASSERT_LT(before.height() + 40, room.below(before.top())) << "no room below to grow into";
    const int need = c.need(room);
    m_page->setNeed(need);
    test::waitUntil([&] { return window->height() == c.expectedHeight(room, need); });
    EXPECT_EQ(window->geometry().top(), c.expectedTop(room, need));
    EXPECT_EQ(window->geometry().left(), before.left());
    EXPECT_TRUE(room.area.contains(window->frameGeometry()));

    // Asked for more than it can show, it stays as it is.
    const QRect grown = window->geometry();
    m_page->setNeed(std::max(need, room.screen()) + 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (need > room.below(before.top())) {
        EXPECT_EQ(window->geometry(), grown);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, MainWindowGrowthTest,
    ::testing::Values(GrowCase{"FitsBelow", [](const Room& room) { return room.below(room.top) - 20; },
                               [](const Room& room, int) { return room.top; },
                               [](const Room&, int need) { return need; }},
                      GrowCase{"FitsTheScreenNotBelow", [](const Room& room) { return room.screen() - 2; },
                               [](const Room& room, int need) { return room.below(need); },
                               [](const Room&, int need) { return need; }},
                      GrowCase{"TallerThanTheScreen", [](const Room&) { return 5000; },
                               [](const Room& room, int) { return room.top; },
                               [](const Room& room, int) { return room.below(room.top); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A size the user gave is kept; the dashboard opens at its default.
TEST_F(MainWindowOnboardingTest, AStoredHeightOrTheDashboardKeepsItsSize) {
    m_defaults.setValue(WindowKey::mainWindowHeight, 280.0);
    EXPECT_EQ(open(400)->height(), 280);
    delete m_window.data();

    m_defaults.removeValue(WindowKey::mainWindowHeight);
    m_defaults.setValue(ViewKey::onboardingStageBeta, 4);
    EXPECT_EQ(open(400)->height(), 300);
}

} // namespace
} // namespace kavro
