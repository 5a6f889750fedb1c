#pragma once

// FloatingPanel: the Iris panel's window. A frameless tool window above every
// other window, shown without taking focus; it takes the keyboard only while
// a text control inside wants it (a press on a control that accepts text
// input), and gives it back when it loses activation.
//
//   FloatingPanel panel([](QWidget* parent) { return new IrisRootView(parent); },
//                       QRect(0, 0, 600, constants.panelHeight), compositing);
//
// The panel is mostly transparent: its content decides what is visible (an
// empty view when there is nothing to show). A transparent window still
// swallows clicks on X11, so the window's shape follows the visible content —
// the union of the content's visible children, grown by the shadow margin —
// and clicks anywhere else reach the windows below. Without a compositor the
// transparent pixels would paint black: the panel then lays an opaque dark
// backdrop (the heads-up material's colour, so the white text on it stays
// readable) under exactly the visible content, each child cut to its own
// outline (PanelOutline: a pill's capsule, a card's rounded corners), without
// shadows. The shape is recomputed when the content's children show, hide,
// move or resize, and on invalidateShadow(). A compositor that starts or
// stops while the panel is up switches it between the two looks
// (translucencyChanged()).
//
// The panel stays where place() put it: a window manager that frames the
// panel as it maps can leave Qt with the window's place from before (where
// the accessibility bus then says its controls are), and each showing puts
// it right as its first frame is drawn.
//
// While nothing in it is visible the panel's window is not mapped at all: a
// shaped-away window still showed as a black box where no compositor runs.
// show() and hide() say whether the panel is open; an open panel maps its
// window whenever its content shows something, and unmaps it again when it
// shows nothing (isVisible() tells which).
//
// Thread contract: main thread.

#include <QColor>
#include <QPainterPath>
#include <QPoint>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

namespace kavro {

class WindowCompositing;

// A view shown in the panel that knows its visible outline; without a
// compositor the panel is cut to it. Other views count as their rectangles.
class PanelOutline {
public:
    virtual ~PanelOutline() = default;
    // The outline, in the view's own coordinates.
    [[nodiscard]] virtual QPainterPath panelOutline() const = 0;

protected:
    PanelOutline() = default;
    PanelOutline(const PanelOutline&) = default;
    PanelOutline& operator=(const PanelOutline&) = default;
};

class FloatingPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FloatingPanel)

public:
    using ContentBuilder = std::function<QWidget*(QWidget* parent)>;
    // Room kept around visible content for its shadow, where a compositor shows it.
    static constexpr int kShadowMargin = 24;
    // What lies under the content where nothing composites: the heads-up material, opaque.
    static constexpr QRgb kOpaqueBackdrop = 0xff1e1e20;
    // The window's role on the desktop (WM_WINDOW_ROLE on X11).
    static constexpr char kWindowRole[] = "kavro-iris-panel";

    FloatingPanel(const ContentBuilder& buildContent, const QRect& contentRect,
                  const WindowCompositing& compositing);
    ~FloatingPanel() override;

    [[nodiscard]] QWidget* content() const { return m_content; }
    [[nodiscard]] bool isTranslucent() const { return m_translucent; }
    // Whether the panel was shown (and not hidden since), whatever its content shows.
    [[nodiscard]] bool isOpen() const { return m_open; }
    // Opens or closes the panel; its window is mapped only while open and showing something.
    void setVisible(bool visible) override;

    // The area that is shown and takes clicks, in panel coordinates; empty
    // while nothing is visible.
    [[nodiscard]] QRegion visibleRegion() const { return m_visibleRegion; }
    // Replaces the default (the content's visible children) for content that knows its visible shape.
    void setVisibleContent(std::function<QRegion()> visibleContent);

    // Recomputes the shape from the current content and repaints.
    void invalidateShadow();

    // Moves the panel's top-left corner to `topLeft`: where it stays, and
    // where each showing puts it back should the window system have it elsewhere.
    void place(const QPoint& topLeft);

    [[nodiscard]] bool isMovable() const { return m_movable; }
    // Whether a drag on the panel's background moves it.
    void setMovable(bool movable);

    [[nodiscard]] bool acceptsKeyboard() const { return m_acceptsKeyboard; }
    // Lets the panel take keyboard focus (a text control inside needs it) or not.
    void setAcceptsKeyboard(bool accepts);

signals:
    void visibleRegionChanged(const QRegion& region);
    // A compositor started (true) or stopped (false) while the panel lived.
    void translucencyChanged(bool translucent);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTranslucent(bool translucent);
    [[nodiscard]] QRegion contentRegion() const;
    void applyShape();
    // Maps the window while the panel is open and has something to show, unmaps it otherwise.
    void followContent();
    void setMapped(bool mapped);
    // Puts the panel, and Qt's native window, back where it was placed, should either be elsewhere.
    void keepPlace();
    [[nodiscard]] bool wantsKeyboard(const QWidget* pressed) const;
    [[nodiscard]] bool isBackground(const QObject* pressed) const;

    QWidget* m_content = nullptr; // a child
    QTimer* m_reshape;            // a child: folds bursts of layout changes into one
    bool m_translucent;
    bool m_open = false;
    bool m_movable = false;
    bool m_acceptsKeyboard = false;
    std::function<QRegion()> m_visibleContent;
    QRegion m_visibleRegion;
    bool m_dragging = false;
    QPoint m_dragOffset;
    std::optional<QPoint> m_place; // where place() put it last
    bool m_placePending = false;   // mapped, its first frame not drawn yet
};

} // namespace kavro
