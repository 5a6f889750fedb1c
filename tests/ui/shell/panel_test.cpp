#include "ui/shell/floating_panel.h"
#include "ui/shell/layout_constants.h"
#include "ui/shell/panel_manager.h"
#include "ui/shell/shell_texts.h"

#include "foundation/app_notifications.h"
#include "foundation/log.h"
#include "platform/window_compositing.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace kavro {
namespace {

TEST(LayoutConstants, FollowTheMainScreenAtFirstUse) {
    const LayoutConstants laptop = LayoutConstants::forScreenFrame(QSizeF(1440, 900));
    EXPECT_DOUBLE_EQ(laptop.panelWidth, 600);
    EXPECT_DOUBLE_EQ(laptop.panelHeight, 600);
    EXPECT_DOUBLE_EQ(laptop.panelContentMaxHeight, 536);
    EXPECT_DOUBLE_EQ(laptop.defaultMainWindowWidth, 1152);
    EXPECT_DOUBLE_EQ(laptop.defaultMainWindowHeight, 660);
    EXPECT_DOUBLE_EQ(laptop.panelPadding, 5);

    const LayoutConstants none = LayoutConstants::forScreenFrame(std::nullopt);
    EXPECT_NEAR(none.panelHeight, 666.67, 0.01);
    EXPECT_DOUBLE_EQ(none.defaultMainWindowWidth, 960);
    EXPECT_DOUBLE_EQ(none.defaultMainWindowHeight, 800);
}

TEST(PanelPlacement, TopRightOfTheMainScreensAvailableArea) {
    using Area = PanelManager::ScreenArea;
    const LayoutConstants constants = LayoutConstants::forScreenFrame(QSizeF(1440, 900));
    struct Row {
        const char* name;
        QList<Area> screens;
        QPoint origin;
    };
    const Row rows[] = {
        {"oneScreenBelowATopBar", {Area{QRect(0, 25, 1440, 875), true}}, QPoint(840, 25)},
        {"oneScreenWithADockOnTheRight", {Area{QRect(0, 0, 1380, 900), true}}, QPoint(780, 0)},
        {"twoScreensPrimaryOnTheLeft",
         {Area{QRect(0, 0, 1920, 1050), true}, Area{QRect(1920, 0, 2560, 1440), false}},
         QPoint(1320, 0)},
        {"twoScreensPrimaryOnTheRight",
         {Area{QRect(0, 0, 1920, 1080), false}, Area{QRect(1920, 30, 2560, 1410), true}},
         QPoint(3880, 30)},
        {"primaryScreenRemovedTheOtherTakesOver", {Area{QRect(1920, 0, 2560, 1440), true}}, QPoint(3880, 0)},
        {"noScreenMarkedPrimaryTakesTheFirst",
         {Area{QRect(-1280, 0, 1280, 1024), false}, Area{QRect(0, 0, 800, 600), false}},
         QPoint(-600, 0)},
        {"aPanelSizedScreen", {Area{QRect(100, 50, 600, 600), true}}, QPoint(100, 50)},
        {"noScreen", {}, QPoint(-600, 0)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PanelManager::topRightOrigin(row.screens, constants), row.origin) << row.name;
}

// A tray whose bar reserves no room (trayer, a bare window manager) lies in
// the available area: in the panel's top corner it stays in view, the panel
// starting below it; a tray below a bar that reserves room, or elsewhere, moves nothing.
TEST(PanelPlacement, ATrayInThePanelsCornerStaysInView) {
    using Area = PanelManager::ScreenArea;
    const LayoutConstants constants = LayoutConstants::forScreenFrame(QSizeF(1920, 1080));
    const QList<Area> bare{Area{QRect(0, 0, 1920, 1080), true}};
    const QList<Area> belowABar{Area{QRect(0, 30, 1920, 1050), true}};
    struct Row {
        const char* name;
        QList<Area> screens;
        std::optional<QRect> tray;
        QPoint origin;
    };
    const Row rows[] = {
        {"noTray", bare, std::nullopt, QPoint(1320, 0)},
        {"trayAtTheTopRight", bare, QRect(1880, 2, 22, 22), QPoint(1320, 2 + 22 + 5)},
        {"trayAtTheTopUnderThePanelsLeftEdge", bare, QRect(1310, 0, 24, 24), QPoint(1320, 24 + 5)},
        {"trayAtTheTopLeft", bare, QRect(10, 0, 24, 24), QPoint(1320, 0)},
        {"trayAtTheBottom", bare, QRect(1880, 1056, 24, 24), QPoint(1320, 0)},
        {"trayOnABarThatReservesRoom", belowABar, QRect(1880, 4, 22, 22), QPoint(1320, 30)},
        {"noIconYet", bare, QRect(), QPoint(1320, 0)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PanelManager::topRightOrigin(row.screens, constants, row.tray), row.origin) << row.name;
}

// Log lines of one test.
class LogLines final : public LogSink {
public:
    void write(const LogRecord& record) override {
        const std::lock_guard lock(m_mutex);
        m_lines.append(record.message);
    }
    [[nodiscard]] int count(const QString& line) const {
        const std::lock_guard lock(m_mutex);
        return int(m_lines.count(line));
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// A panel whose content has one visible card, 200 × 100 at the content's top right.
std::unique_ptr<FloatingPanel> panelWithCard(const WindowCompositing& compositing, QWidget** card = nullptr) {
    auto panel = std::make_unique<FloatingPanel>(
        [card](QWidget* parent) {
            auto* content = new QWidget(parent);
            auto* shown = new QLabel(QStringLiteral("card"), content);
            shown->setGeometry(400, 0, 200, 100);
            if (card != nullptr)
                *card = shown;
            return content;
        },
        QRect(0, 0, 600, 400), compositing);
    return panel;
}

class PanelManagerTest : public ::testing::Test {
protected:
    void SetUp() override { Log::addSink(logs); }
    void TearDown() override { Log::removeSink(logs); }

    AppNotifications notifications;
    FixedWindowCompositing compositing{true};
    LayoutConstants constants = LayoutConstants::forScreenFrame(QSizeF(1440, 900));
    std::shared_ptr<LogLines> logs = std::make_shared<LogLines>();
};

TEST_F(PanelManagerTest, SetupShowsAndPlacesThePanelThenFollowsThePosts) {
    PanelManager manager(notifications, constants);
    // Nothing is observed before setup.
    notifications.post(QString::fromLatin1(AppNotificationName::setPanelMovable), true);
    notifications.post(QString::fromLatin1(AppNotificationName::invalidatePanelShadow));
    EXPECT_EQ(logs->count(QString::fromLatin1(ShellTexts::invalidatingPanelShadow)), 0);

    manager.setup(panelWithCard(compositing));
    FloatingPanel* panel = manager.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isOpen());
    EXPECT_TRUE(panel->isVisible()) << "its card shows";
    EXPECT_FALSE(panel->isMovable());
    const QPoint topRight = PanelManager::topRightOrigin(PanelManager::currentScreens(), constants);
    EXPECT_EQ(panel->pos(), topRight);

    const QString movable = QString::fromLatin1(AppNotificationName::setPanelMovable);
    notifications.post(movable, true);
    EXPECT_TRUE(panel->isMovable());
    notifications.post(movable);
    EXPECT_FALSE(panel->isMovable()) << "no object counts as false";
    notifications.post(movable, true);
    notifications.post(movable, QStringLiteral("true"));
    EXPECT_FALSE(panel->isMovable()) << "a text is not a flag";

    panel->move(10, 10);
    notifications.post(QString::fromLatin1(AppNotificationName::resetIrisPosition));
    EXPECT_EQ(panel->pos(), topRight);

    notifications.post(QString::fromLatin1(AppNotificationName::invalidatePanelShadow));
    EXPECT_EQ(logs->count(QString::fromLatin1(ShellTexts::invalidatingPanelShadow)), 1);

    panel->move(10, 10);
    manager.screenResChanged();
    EXPECT_EQ(panel->pos(), topRight);
    EXPECT_EQ(logs->count(QString::fromLatin1(ShellTexts::screenResolutionChanged)), 1);
}

// The window's shape: only what the content shows, grown by the shadow where a compositor shows shadows.
TEST(FloatingPanelShape, FollowsTheVisibleContent) {
    for (const bool composited : {true, false}) {
        FixedWindowCompositing compositing(composited);
        QWidget* card = nullptr;
        auto panel = panelWithCard(compositing, &card);
        panel->show();
        QCoreApplication::processEvents();
        const int margin = composited ? FloatingPanel::kShadowMargin : 0;
        EXPECT_EQ(panel->isTranslucent(), composited);
        EXPECT_EQ(panel->visibleRegion(), QRegion(QRect(400 - margin, 0, 200 + margin, 100 + margin)))
            << "composited " << composited << ": cut to the window";

        card->hide();
        QCoreApplication::processEvents();
        EXPECT_TRUE(panel->visibleRegion().isEmpty()) << "nothing shown, nothing takes clicks";
        EXPECT_FALSE(panel->mask().intersects(panel->rect()));
        EXPECT_FALSE(panel->isVisible()) << "nothing shown, nothing mapped";
        EXPECT_TRUE(panel->isOpen());

        card->setGeometry(0, 300, 100, 50);
        card->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(panel->visibleRegion().boundingRect(),
                  QRect(0, 300 - margin, 100 + margin, 50 + 2 * margin).intersected(panel->rect()));
        EXPECT_EQ(panel->mask(), panel->visibleRegion());
        EXPECT_TRUE(panel->isVisible());
    }
}

// An empty panel is no black box on a desktop without a compositor: its
// window is mapped only while the panel is open and something in it shows.
TEST(FloatingPanelShape, ItsWindowIsMappedOnlyWhileOpenAndShowingSomething) {
    FixedWindowCompositing compositing(false);
    QLabel* card = nullptr;
    FloatingPanel panel(
        [&card](QWidget* parent) {
            auto* content = new QWidget(parent);
            card = new QLabel(QStringLiteral("card"), content);
            card->setGeometry(400, 0, 200, 100);
            card->hide();
            return content;
        },
        QRect(0, 0, 600, 400), compositing);
    panel.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.isOpen());
    EXPECT_FALSE(panel.isVisible()) << "empty from the start";

    card->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(panel.mask(), panel.visibleRegion());

    // A page that goes and a new one that comes in one turn never unmap the window.
    card->hide();
    auto* next = new QLabel(QStringLiteral("next"), panel.content());
    next->setGeometry(300, 0, 300, 100);
    next->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.visibleRegion(), QRegion(300, 0, 300, 100));

    next->hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel.isVisible());

    // Closed, the panel stays unmapped whatever its content shows.
    panel.hide();
    EXPECT_FALSE(panel.isOpen());
    card->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel.isVisible());
    panel.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.isVisible());
}

// A pill that knows it is a capsule.
class Capsule final : public QLabel, public PanelOutline {
public:
    using QLabel::QLabel;
    [[nodiscard]] QPainterPath panelOutline() const override {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        return path;
    }
};

// Without a compositor the panel is cut to its views' outlines and painted
// dark and opaque under them; a compositor coming and going while the panel
// is up switches the look, and says so.
TEST(FloatingPanelShape, WithoutACompositorTheOutlinesAreOpaqueAndDarkAndFollowTheCompositor) {
    FixedWindowCompositing compositing(false);
    Capsule* pill = nullptr;
    FloatingPanel panel(
        [&pill](QWidget* parent) {
            auto* content = new QWidget(parent);
            pill = new Capsule(QStringLiteral("Create Summary"), content);
            pill->setGeometry(450, 5, 140, 32);
            return content;
        },
        QRect(0, 0, 600, 400), compositing);
    QList<bool> switches;
    QObject::connect(&panel, &FloatingPanel::translucencyChanged,
                     [&](bool translucent) { switches.append(translucent); });
    panel.show();
    QCoreApplication::processEvents();

    const QRegion shape = panel.visibleRegion();
    EXPECT_TRUE(shape.contains(QPoint(520, 21))) << "the middle of the pill";
    EXPECT_FALSE(shape.contains(QPoint(451, 6))) << "a square corner would show";
    EXPECT_FALSE(shape.contains(QPoint(589, 36)));
    EXPECT_EQ(panel.mask(), shape);
    const QImage look = panel.grab().toImage();
    EXPECT_EQ(look.pixelColor(520, 35).rgb(), QColor::fromRgba(FloatingPanel::kOpaqueBackdrop).rgb())
        << "the backdrop under the pill's text is the dark material, opaque";

    compositing.setActive(true);
    EXPECT_TRUE(panel.isTranslucent());
    EXPECT_EQ(panel.visibleRegion().boundingRect(),
              QRect(450 - FloatingPanel::kShadowMargin, 0, 140 + 2 * FloatingPanel::kShadowMargin,
                    32 + 5 + FloatingPanel::kShadowMargin)
                  .intersected(panel.rect()))
        << "grown by the shadow, cut to the window";
    compositing.setActive(false);
    EXPECT_FALSE(panel.isTranslucent());
    EXPECT_EQ(panel.visibleRegion(), shape);
    EXPECT_EQ(switches, (QList<bool>{true, false}));
}

TEST(FloatingPanelShape, ContentMayNameItsVisibleShape) {
    FixedWindowCompositing compositing(false);
    auto panel = panelWithCard(compositing);
    panel->setVisibleContent([] { return QRegion(QRect(10, 10, 50, 50), QRegion::Ellipse); });
    EXPECT_EQ(panel->visibleRegion(), QRegion(QRect(10, 10, 50, 50), QRegion::Ellipse));
}

TEST(FloatingPanelKeyboard, TakesTheKeyboardOnlyForATextControl) {
    FixedWindowCompositing compositing(true);
    QLabel* label = nullptr;
    QLineEdit* field = nullptr;
    FloatingPanel panel(
        [&](QWidget* parent) {
            auto* content = new QWidget(parent);
            auto* layout = new QVBoxLayout(content);
            label = new QLabel(QStringLiteral("A summary"), content);
            field = new QLineEdit(content);
            layout->addWidget(label);
            layout->addWidget(field);
            return content;
        },
        QRect(0, 0, 600, 400), compositing);
    panel.show();
    EXPECT_FALSE(panel.acceptsKeyboard());
    EXPECT_TRUE(panel.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));

    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_FALSE(panel.acceptsKeyboard()) << "a press on a label wants no keyboard";
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(panel.acceptsKeyboard());
    EXPECT_FALSE(panel.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel.isVisible()) << "changing the flag does not hide the panel";

    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&panel, &deactivate);
    EXPECT_FALSE(panel.acceptsKeyboard()) << "given back when the panel loses activation";
}

TEST(FloatingPanelDrag, MovesOnlyWhenMovable) {
    FixedWindowCompositing compositing(true);
    auto panel = panelWithCard(compositing);
    panel->move(100, 100);
    panel->show();
    QWidget* background = panel->content();
    const auto drag = [&] {
        QTest::mousePress(background, Qt::LeftButton, {}, QPoint(450, 50));
        QTest::mouseMove(background, QPoint(470, 80));
        QTest::mouseRelease(background, Qt::LeftButton, {}, QPoint(470, 80));
    };
    drag();
    EXPECT_EQ(panel->pos(), QPoint(100, 100));
    panel->setMovable(true);
    drag();
    EXPECT_NE(panel->pos(), QPoint(100, 100));
}

} // namespace
} // namespace kavro
