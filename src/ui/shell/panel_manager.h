#pragma once

// PanelManager: keeps the one Iris panel at the top right of the main
// screen's available area (QScreen::availableGeometry: without panels and
// docks). It places the panel when handed it, again whenever the screens
// change (a screen added or removed, the primary screen or a resolution
// changed) and on "notification_reset_iris_position"; it refreshes the
// panel's shape on "notification_invalidate_panel_shadow" and lets the panel
// be dragged, or not, on "notification_set_panel_movable" (a bool; anything
// else means not movable).
//
//   PanelManager manager(notifications, constants);
//   manager.setup(std::move(panel)); // shows, places and starts observing
//
// The panel's size never changes here: after a resolution change it only
// moves. Posts made before setup() change nothing.
//
// Thread contract: main thread.

#include "ui/shell/layout_constants.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QScreen;
class QTimer;

namespace kavro {

class AppNotifications;
class FloatingPanel;

class PanelManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelManager)

public:
    // One screen as placement sees it.
    struct ScreenArea {
        QRect available;
        bool primary = false;
    };

    // How far below the top of the area a tray's icon may be and still be on a bar at the top.
    static constexpr double kTrayBarReach = 64.0;
    // Where the application's tray icon is on the screen; none while it shows none.
    using TrayArea = std::function<std::optional<QRect>()>;

    PanelManager(AppNotifications& notifications, LayoutConstants constants, TrayArea tray = {},
                 QObject* parent = nullptr);
    ~PanelManager() override;

    // The panel's top-left corner: the top right of the main (primary) screen's
    // available area, or of the first screen when none is primary; with no
    // screen, the top right of an empty area at (0, 0). A tray that reserves
    // no room on the screen (`tray`: where its icon is) and lies in the
    // panel's top corner stays in view: the panel starts below it.
    [[nodiscard]] static QPoint topRightOrigin(const QList<ScreenArea>& screens,
                                               const LayoutConstants& constants,
                                               std::optional<QRect> tray = std::nullopt);
    // The running application's screens.
    [[nodiscard]] static QList<ScreenArea> currentScreens();

    // Takes the panel, shows it, places it and starts observing.
    void setup(std::unique_ptr<FloatingPanel> panel);
    [[nodiscard]] FloatingPanel* panel() const { return m_panel.get(); }

    void invalidateShadow();
    void screenResChanged();
    void setPanelPosition();
    void setPanelMovable(const QVariant& object);

private:
    void addObservers();
    void followScreen(QScreen* screen);

    AppNotifications& m_notifications;
    TrayArea m_tray;
    LayoutConstants m_constants;
    std::unique_ptr<FloatingPanel> m_panel;
    QTimer* m_screensChanged; // a child: one report per change of arrangement
};

} // namespace kavro
