#pragma once

// ScrollEdgeFade: a scroll area that is no ScrimScrollView (a list view)
// fades its content out toward its top edge once it is scrolled away from
// its start, as a ScrimScrollView's top scrim does: what scrolls away under
// the edge (a heading under a bar above the list) thins out instead of
// showing the bottoms of its letters. An overlay over the viewport paints the
// scrim (scrim_painting.h) with what lies behind the area, so it works over
// any ground, the Iris panel's translucent one included; its strength
// follows the scroll position over the first kScrimSafeArea points.
//
//   new ScrollEdgeFade(*chatList);   // a child of the list, over its viewport
//
// The area's ancestors paint the backdrop; the area and its viewport, which
// paint the content, do not (give the area no ground of its own).
//
// Main thread only.

#include <QWidget>

class QAbstractScrollArea;

namespace kavro {

class ScrollEdgeFade final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScrollEdgeFade)

public:
    explicit ScrollEdgeFade(QAbstractScrollArea& area);
    ~ScrollEdgeFade() override;

    // How far the top scrim is in (0...1).
    [[nodiscard]] qreal strength() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractScrollArea& m_area;
    // The viewport it follows, kept from the start: the area destroys its
    // viewport after its own part of itself is gone, and the viewport's last
    // events still reach this filter then.
    QWidget* const m_viewport;
};

} // namespace kavro
