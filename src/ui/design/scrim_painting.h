#pragma once

// How a scrim is painted, for every view that fades its content out toward
// an edge (ScrimScrollView's bands, ScrollEdgeFade over a list): painted by
// an overlay over the content, it keeps a share of what lies under the band
// (all of it at the band's inner side, 1 − strength at the edge) and adds
// back the same share of the backdrop it replaces, a premultiplied blend of
// content and backdrop that is right over opaque and translucent windows
// alike.
//
//   // in the overlay's paintEvent:
//   fadeScrimBand(painter, *this, backdropRoot, QRectF(0, 0, width(), band), strength, true);
//
// The backdrop is what `backdropFrom` and its ancestors up to the window paint
// under the band, without their children (an ancestor drawn through a
// graphics effect lends none: it stops there).
//
// Threads: the GUI thread, inside the overlay's paint event.

#include <QRectF>

class QPainter;
class QWidget;

namespace kavro {

void fadeScrimBand(QPainter& painter, QWidget& overlay, QWidget& backdropFrom, const QRectF& band,
                   qreal strength, bool topEdge);

// True while a backdrop is being drawn: an overlay asked to paint then paints nothing.
[[nodiscard]] bool isDrawingScrimBackdrop();

} // namespace kavro
