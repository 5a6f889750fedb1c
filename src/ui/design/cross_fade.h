#pragma once

// crossFade(): makes a change to a widget at once and lets it show gradually.
// Before the change it takes a picture of how the area looks (with what its
// ancestors draw behind it); after the change that picture lies over the
// live widgets and fades out with the given curve, so the old look melts
// into the new one: what appears fades in, what goes fades out.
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
// Cost: over a whole area of an opaque window the new look is pictured too
// as the area paints itself after the change, and each frame only blends the
// two pictures; whenever something under it asks to be repainted (a key
// typed, an indicator turning) one frame shows the live widgets again and
// pictures them anew, so the fade stays live. Elsewhere (part of an area, a
// translucent window) the live widgets are repainted under the fading
// picture each frame.
//
// Nothing is left half drawn: the picture goes as soon as the area is hidden
// (its window closed or hidden included), moved, resized or deleted, or its
// fade is done; a fade over an area that is not on screen, or without an
// animation, is just the change. Only a running fade ticks a timer.
//
// Threads: the GUI thread.

#include "ui/design/motion.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

namespace kavro {

class AnimatedValue;

// The fading picture of an area's previous look. It lies right above the
// area (a child of the area's parent, or of the area itself when the area is
// a window).
class CrossFadeLayer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CrossFadeLayer)

public:
    CrossFadeLayer(QWidget& area, const QRect& region, QPixmap picture, const Animation& animation);
    ~CrossFadeLayer() override;

    // The area it fades and the part of it, in the area's coordinates.
    [[nodiscard]] QWidget* area() const { return m_area.data(); }
    [[nodiscard]] QRect region() const { return m_region; }
    // How much of the previous look still shows: 1 at the start, 0 at the end.
    [[nodiscard]] qreal opacity() const;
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
    class RepaintProbe;

    void onFrame();
    [[nodiscard]] bool canBlendPictures() const;

    QPointer<QWidget> m_area;
    QRect m_region;
    QPixmap m_picture;     // the old look
    QPixmap m_behind;      // what the area's ancestors paint behind it
    QPixmap m_current;     // the new look; null while the live widgets show
    int m_currentFrom = 0; // the probe's paint it was taken from
    QPointer<RepaintProbe> m_probe;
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

// How `area` looks now within `region` (its own coordinates), drawn over
// what its ancestors paint behind it.
[[nodiscard]] QPixmap pictureOf(QWidget& area, const QRect& region);

// How what lies under `widget` looks within its rectangle: what its
// ancestors paint and its siblings below it. A widget that moves over a
// still background draws this instead of having it repainted every frame.
[[nodiscard]] QPixmap pictureBehind(QWidget& widget);

// Runs `change`, then fades `area`'s previous look within `region` (the whole
// area when empty) out over the new one with `animation`; without an
// animation, or while the area is not on screen, only runs `change`.
void crossFade(QWidget& area, const std::optional<Animation>& animation, const std::function<void()>& change,
               QRect region = {});

// Shows or hides `widget`, fading it in or out with `animation` over its
// parent; `reach` widens the faded rectangle for what the widget draws
// around itself (a shadow, a glow).
void fadeVisibility(QWidget& widget, bool visible, const std::optional<Animation>& animation,
                    const QMargins& reach = {});

} // namespace kavro
