#pragma once

// crossFade(): makes a change to a widget at once and lets it show gradually.
// Before the change it takes a picture of how the area looks on screen; after
// the change that picture lies over the live widgets and fades out with the
// given curve, so the old look melts into the new one: what appears fades in,
// what goes fades out.
//
//   crossFade(*dashboardContent, Animation::standardSpring(), [&] {
//       popup->show();        // the popup is really there from the first frame
//   });
//
// The live widgets hold the destination state from the first frame: their
// geometry, visibility and focus are exactly what the change alone gives,
// clicks and keys go to them (the picture takes no input), and a widget the
// change removes may be deleted at once. A second change while a fade runs
// takes its picture of what is on screen then, the running fade included,
// and starts from there: it turns back without a jump.
//
// Cost: the old look is copied from the pixels the window last showed (drawn
// anew only where the window holds none yet); the new look is painted once,
// in the first frame, and copied from the window as it is painted. The
// frames after it only blend the two pictures and repaint nothing under
// them. Whenever anything in the window asks to be repainted (a key typed, an
// indicator turning), the next frame shows the live widgets again and
// pictures them anew, so the fade stays live.
//
// Nothing is left half drawn: the picture goes as soon as the area is hidden
// (its window closed or hidden included), moved, resized or deleted, or its
// fade is done; a fade over an area that is not on screen, or without an
// animation, is just the change. Only a running fade ticks a timer.
//
// Threads: the GUI thread.

#include "ui/design/motion.h"

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

namespace kavro {

class AnimatedValue;

// How the two looks of a fade meet.
enum class FadeOrder {
    // The old look melts into the new one: both show, each partly, half way.
    together,
    // The old look fades out over the first half, the new one in over the
    // second, over what lies behind both: for texts that replace each other
    // in the same place, which must never be legible at once.
    oneAfterTheOther,
};

// The fading picture of an area's previous look. It lies right above the
// area (a child of the area's parent, or of the area itself when the area is
// a window).
class CrossFadeLayer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CrossFadeLayer)

public:
    CrossFadeLayer(QWidget& area, const QRect& region, QImage picture, const Animation& animation,
                   FadeOrder order = FadeOrder::together);
    ~CrossFadeLayer() override;

    // The area it fades and the part of it, in the area's coordinates.
    [[nodiscard]] QWidget* area() const { return m_area.data(); }
    [[nodiscard]] QRect region() const { return m_region; }
    // How far the fade still is from its end: 1 at the start, 0 at the end.
    [[nodiscard]] qreal opacity() const;
    // How much of the old and of the new look shows now, 0 to 1 each.
    [[nodiscard]] qreal oldLookOpacity() const;
    [[nodiscard]] qreal newLookOpacity() const;
    // The picture of the old look it fades out.
    [[nodiscard]] const QImage& oldLook() const { return m_picture; }
    // Whether the new look is drawn from a picture of it (else the live widgets show under it).
    [[nodiscard]] bool blendsPictures() const { return testAttribute(Qt::WA_OpaquePaintEvent); }
    // How many frames painted the live widgets under it (the first frame among them).
    [[nodiscard]] int liveFrames() const { return m_liveFrames; }
    // Removes the picture now; the live look stays.
    void finish();

    // The fades running over `area` now.
    [[nodiscard]] static QList<CrossFadeLayer*> over(const QWidget& area);
    // Ends every fade over `area` at once.
    static void finishAll(const QWidget& area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onFrame();
    // Paints at once, telling other fades in the window the repaint is theirs to ignore.
    void repaintNow();

    QPointer<QWidget> m_area;
    QPointer<QWidget> m_window; // whose repaint requests it watches
    QRect m_region;
    // The pictures lie in the window's fade buffers (fade_buffers.h).
    QImage m_picture; // the old look
    QImage m_current; // the new look with what lies under it; null until pictured
    FadeOrder m_order;
    QImage m_behind;       // one after the other: what lies behind both looks
    int m_requests = 0;    // repaint requests of others in the window seen so far
    int m_picturedAt = -1; // m_requests when m_current was taken
    int m_liveFrames = 0;
    AnimatedValue* m_opacity; // a child
    bool m_finished = false;
};

// A still picture of a widget as it looked, standing in for it while it
// leaves (slides or narrows away): it takes no clicks and can fade.
class StillPicture final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StillPicture)

public:
    // Pictures `widget` as it looks now (without what lies behind it).
    StillPicture(QWidget& widget, QWidget* parent);
    ~StillPicture() override;

    void setOpacity(qreal opacity);
    [[nodiscard]] qreal opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    qreal m_opacity = 1.0;
};

// How `area` looks on screen within `region` (its own coordinates), with what
// its ancestors paint behind it: copied from what its window last showed, or
// drawn anew where the window holds no picture of it yet.
// The picture lies in the window's fade buffers.
[[nodiscard]] QImage pictureOf(QWidget& area, const QRect& region);

// How what lies under `widget` looks within its rectangle: what its
// ancestors paint and its siblings below it. A widget that moves over a
// still background draws this instead of having it repainted every frame.
// The picture lies in the window's fade buffers: let it go once the move is done.
[[nodiscard]] QImage pictureBehind(QWidget& widget);

// Runs `change`, then fades `area`'s previous look within `region` (the whole
// area when empty) out over the new one with `animation`, the two looks
// meeting in `order`; without an animation, or while the area is not on
// screen, only runs `change`.
void crossFade(QWidget& area, const std::optional<Animation>& animation, const std::function<void()>& change,
               QRect region = {}, FadeOrder order = FadeOrder::together);

// Shows or hides `widget`, fading it in or out with `animation` over its
// parent; `reach` widens the faded rectangle for what the widget draws
// around itself (a shadow, a glow).
void fadeVisibility(QWidget& widget, bool visible, const std::optional<Animation>& animation,
                    const QMargins& reach = {});

} // namespace kavro
