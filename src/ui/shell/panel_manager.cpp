#include "ui/shell/panel_manager.h"

#include "foundation/app_notifications.h"
#include "foundation/log.h"
#include "ui/shell/floating_panel.h"
#include "ui/shell/shell_texts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kavro {

PanelManager::PanelManager(AppNotifications& notifications, LayoutConstants constants, TrayArea tray,
                           QObject* parent)
    : QObject(parent)
    , m_notifications(notifications)
    , m_tray(std::move(tray))
    , m_constants(constants)
    , m_screensChanged(new QTimer(this)) {
    m_screensChanged->setSingleShot(true);
    m_screensChanged->setInterval(0);
    connect(m_screensChanged, &QTimer::timeout, this, &PanelManager::screenResChanged);
}

PanelManager::~PanelManager() = default;

QPoint PanelManager::topRightOrigin(const QList<ScreenArea>& screens, const LayoutConstants& constants,
                                    std::optional<QRect> tray) {
    QRect area;
    if (!screens.isEmpty()) {
        const auto primary = std::find_if(screens.cbegin(), screens.cend(),
                                          [](const ScreenArea& screen) { return screen.primary; });
        area = primary != screens.cend() ? primary->available : screens.front().available;
    }
    const int right = area.x() + area.width();
    const int left = right - static_cast<int>(std::lround(constants.panelWidth));
    int top = area.y();
    // A tray whose bar reserves no room lies in the available area; one in the
    // panel's top corner (within a bar's height of the top) would be covered.
    const int barReach = static_cast<int>(std::lround(kTrayBarReach));
    if (tray && tray->isValid() && tray->left() < right && tray->right() >= left && tray->bottom() >= top &&
        tray->top() < top + barReach)
        top = tray->bottom() + 1 + static_cast<int>(std::lround(constants.panelPadding));
    return {left, top};
}

QList<PanelManager::ScreenArea> PanelManager::currentScreens() {
    QList<ScreenArea> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(ScreenArea{screen->availableGeometry(), screen == primary});
    return screens;
}

void PanelManager::setup(std::unique_ptr<FloatingPanel> panel) {
    m_panel = std::move(panel);
    if (!m_panel)
        return;
    m_panel->show();
    m_panel->raise();
    setPanelPosition();
    addObservers();
}

void PanelManager::addObservers() {
    m_notifications.observe(QString::fromLatin1(AppNotificationName::invalidatePanelShadow), this,
                            [this](const QVariant&) { invalidateShadow(); });
    m_notifications.observe(QString::fromLatin1(AppNotificationName::resetIrisPosition), this,
                            [this](const QVariant&) { setPanelPosition(); });
    m_notifications.observe(QString::fromLatin1(AppNotificationName::setPanelMovable), this,
                            [this](const QVariant& object) { setPanelMovable(object); });
    const auto changed = [this] { m_screensChanged->start(); };
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, changed);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, changed);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, changed](QScreen* screen) {
        followScreen(screen);
        changed();
    });
    for (QScreen* screen : QGuiApplication::screens())
        followScreen(screen);
}

void PanelManager::followScreen(QScreen* screen) {
    const auto changed = [this] { m_screensChanged->start(); };
    connect(screen, &QScreen::availableGeometryChanged, this, changed);
    connect(screen, &QScreen::geometryChanged, this, changed);
}

void PanelManager::invalidateShadow() {
    KLOG(LogLevel::kLifecycle, ShellTexts::invalidatingPanelShadow);
    if (m_panel)
        m_panel->invalidateShadow();
}

void PanelManager::screenResChanged() {
    KLOG(LogLevel::kLifecycle, ShellTexts::screenResolutionChanged);
    setPanelPosition();
}

void PanelManager::setPanelPosition() {
    const QPoint origin = topRightOrigin(currentScreens(), m_constants, m_tray ? m_tray() : std::nullopt);
    if (m_panel)
        m_panel->place(origin);
}

void PanelManager::setPanelMovable(const QVariant& object) {
    const bool movable = object.metaType() == QMetaType::fromType<bool>() && object.toBool();
    if (m_panel)
        m_panel->setMovable(movable);
}

} // namespace kavro
