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

#include <memory>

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

    PanelManager(AppNotifications& notifications, LayoutConstants constants, QObject* parent = nullptr);
    ~PanelManager() override;

    // The panel's top-left corner: the top right of the main (primary) screen's
    // available area, or of the first screen when none is primary; with no
    // screen, the top right of an empty area at (0, 0).
    [[nodiscard]] static QPoint topRightOrigin(const QList<ScreenArea>& screens,
                                               const LayoutConstants& constants);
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
    LayoutConstants m_constants;
    std::unique_ptr<FloatingPanel> m_panel;
    QTimer* m_screensChanged; // a child: one report per change of arrangement
};

} // namespace kavro
