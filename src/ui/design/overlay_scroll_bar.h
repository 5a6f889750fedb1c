#pragma once

// OverlayScrollBar: the thin scroll indicator of the design's scroll views,
// drawn over the edge of the scrolled area instead of beside it.
//
// It shows a rounded thumb while the content scrolls and fades away a moment
// after scrolling stops; while it shows, the pointer can grab the thumb or
// page by clicking the track, and resting on it keeps it shown (and a little
// wider). While hidden it lets every click through to the content beneath.
// It follows and drives a QScrollBar, which stays the scroll position's single
// source (the scroll area's own bar, kept out of sight).
//
//   auto* bar = new OverlayScrollBar(*area->verticalScrollBar(), area);
//   bar->setGeometry(area->viewport()->width() - OverlayScrollBar::kThickness, 0,
//                    OverlayScrollBar::kThickness, area->viewport()->height());
//
// Any scroll area (a list, a text editor, a plain QScrollArea) takes the
// design's indicators in place of the platform's bars with one call:
//
//   useOverlayScrollBars(*chatList);
//
// Main thread only.

#include "ui/design/animated_value.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QAbstractScrollArea;
class QScrollBar;

namespace kavro {

class OverlayScrollBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverlayScrollBar)

public:
    // Width of the strip it takes along the edge (the thumb's hit area), points.
    static constexpr int kThickness = 12;
    // The thumb's thickness at rest and under the pointer, points.
    static constexpr qreal kThumbThickness = 6.0;
    static constexpr qreal kHoveredThumbThickness = 8.0;
    // The shortest thumb, points.
    static constexpr qreal kMinimumThumbLength = 24.0;
    // How long the bar stays after the last scroll, milliseconds.
    static constexpr int kLingerMs = 1000;

    OverlayScrollBar(QScrollBar& position, QWidget* parent);
    ~OverlayScrollBar() override;

    [[nodiscard]] Qt::Orientation orientation() const;
    // Whether there is anything to scroll at all.
    [[nodiscard]] bool hasRange() const;
    // How far the bar has faded in (0...1).
    [[nodiscard]] qreal visibility() const { return m_shown.value(); }
    // Where the thumb is drawn, in the bar's coordinates.
    [[nodiscard]] QRectF thumbRect() const;

    // Shows the bar as a scroll would, then lets it fade after the usual pause.
    void flash();
    // Keeps the bar shown for as long as there is anything to scroll, so
    // content cut at an edge never looks complete (off: shown while scrolling).
    void setShownWhileScrollable(bool shown);
    [[nodiscard]] bool isShownWhileScrollable() const { return m_shownWhileScrollable; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    [[nodiscard]] qreal length() const;
    [[nodiscard]] qreal along(QPointF point) const;
    void lingerThenHide();
    void updateMouseTransparency();
    // Shows the bar at once while it is to stay shown.
    void keepShownWhileScrollable();

    QPointer<QScrollBar> m_position;
    AnimatedValue m_shown;
    QTimer m_linger;
    bool m_hovered = false;
    bool m_dragging = false;
    bool m_shownWhileScrollable = false;
    qreal m_grab = 0.0; // where on the thumb the drag started, along the bar
};

// Puts the design's overlay indicators on `area` for `orientations` and
// keeps the platform's bars out of sight: they stay the scroll position, but
// take no room and show no arrow buttons. The indicators lie over the
// viewport's trailing and bottom edges and follow its size. Calling it again
// on the same area changes nothing.
void useOverlayScrollBars(QAbstractScrollArea& area, Qt::Orientations orientations = Qt::Vertical);

} // namespace kavro
