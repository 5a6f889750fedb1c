#pragma once

// FocusRings: draws the keyboard focus ring (focus_ring.h) of whichever
// control holds the focus, in every window of the application. The
// composition root makes one for the application's life:
//
//   FocusRings m_focusRings;   // a member made before the windows
//
// It keeps each window's showsKeyboardFocus() (on at a key press in the
// window, off at a press of the mouse there), follows the focus, and draws
// the ring with a FocusRingFrame: a child of the widget placeFocusRing()
// chose, stacked just above the branch holding the control, so what lies
// above the control lies above its ring too, and following the control as
// it or what holds it moves, resizes, scrolls, shows or hides. It takes no
// input and no focus. Once placed, the ring takes its colours from the
// ground under it: the colour most of it covers in what the widgets
// holding the control paint themselves, found by drawing them there.
// Without a FocusRings nothing draws rings.
//
// Main thread.

#include "ui/design/application_event_filter.h"
#include "ui/design/focus_ring.h"

#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace kavro {

// The drawn ring: a widget as large as the ring, transparent but for it.
class FocusRingFrame final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusRingFrame)

public:
    explicit FocusRingFrame(QWidget& host);
    ~FocusRingFrame() override;

    // The control the ring is round.
    [[nodiscard]] QWidget* control() const { return m_control; }
    // The middle of the ring's stroke, in the host's coordinates.
    [[nodiscard]] const QPainterPath& ring() const { return m_ring; }
    // True when the ring moved, changed shape or went round another control.
    bool setRing(QWidget& control, const QPainterPath& ring);
    [[nodiscard]] const FocusRingColors& colors() const { return m_colors; }
    void setColors(const FocusRingColors& colors);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_control;
    QPainterPath m_ring;
    FocusRingColors m_colors;
};

class FocusRings final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusRings)

public:
    explicit FocusRings(QObject* parent = nullptr);
    ~FocusRings() override;

    // The ring drawn now; null while no control shows one.
    [[nodiscard]] FocusRingFrame* frame() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* focus);
    void place();
    // Colours the ring for the ground under it.
    void colorRing();
    [[nodiscard]] bool isWatched(const QObject* object) const;

    ApplicationEventFilter m_appEvents{*this};
    QPointer<QWidget> m_control;
    // The control and the widgets holding it, whose moves move its ring.
    std::vector<QPointer<QWidget>> m_watched;
    QPointer<FocusRingFrame> m_frame;
    // Colours a ring once it is placed, out of any paint under way.
    QTimer m_colorRing;
    bool m_placing = false;
};

} // namespace kavro
