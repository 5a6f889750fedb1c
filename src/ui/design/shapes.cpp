#include "ui/design/shapes.h"

#include <algorithm>

namespace kavro {
namespace {

// The eased corner of a continuous rounded rectangle reaches this many radii
// along each edge; its three Bézier segments, per unit radius, come next.
constexpr qreal kCornerReach = 1.52866483;

struct CornerCurve {
    QPointF control1;
    QPointF control2;
    QPointF end;
};

// The top-right corner, per unit radius, measured from the corner point:
// x to the left, y downwards. The other corners are its mirror images.
constexpr CornerCurve kTopRightCorner[] = {
    {{1.08849323, 0.0}, {0.86840689, 0.0}, {0.66993427, 0.06549600}},
    {{0.37282392, 0.18810178}, {0.18810178, 0.37282392}, {0.06549600, 0.66993427}},
    {{0.0, 0.86840689}, {0.0, 1.08849323}, {0.0, kCornerReach}},
};

qreal limitedRadius(const QRectF& rect, qreal radius) {
    return std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2.0);
}

// Arc of the circle with `centre` and `radius`, from `startDegrees` to
// `endDegrees`, measured with y pointing down (so increasing angles turn
// clockwise on screen). QPainterPath measures with y up, hence the signs.
void arc(QPainterPath& path, QPointF centre, qreal radius, qreal startDegrees, qreal endDegrees) {
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    path.arcTo(box, -startDegrees, -(endDegrees - startDegrees));
}

} // namespace

QPainterPath circularRoundedRect(const QRectF& rect, qreal radius) {
    const qreal r = limitedRadius(rect, radius);
    return RoundedCorners{r, r, r, r}.path(rect).translated(rect.topLeft());
}

QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius) {
    const qreal r = limitedRadius(rect, radius);
    const qreal half = std::min(rect.width(), rect.height()) / 2.0;
    if (r <= 0.0 || r * kCornerReach > half)
        return circularRoundedRect(rect, r);

    // Each corner is the top-right one turned into place: `along` runs from
    // the corner back along the edge the path arrives on, `across` along the
    // edge it leaves by.
    const auto corner = [&](QPainterPath& path, QPointF at, QPointF along, QPointF across) {
        const auto place = [&](QPointF unit) {
            return at + along * (unit.x() * r) + across * (unit.y() * r);
        };
        path.lineTo(place({kCornerReach, 0.0}));
        for (const CornerCurve& c : kTopRightCorner)
            path.cubicTo(place(c.control1), place(c.control2), place(c.end));
    };
    QPainterPath path;
    path.moveTo(rect.center().x(), rect.top());
    corner(path, rect.topRight(), {-1, 0}, {0, 1});
    corner(path, rect.bottomRight(), {0, -1}, {-1, 0});
    corner(path, rect.bottomLeft(), {1, 0}, {0, -1});
    corner(path, rect.topLeft(), {0, 1}, {1, 0});
    path.closeSubpath();
    return path;
}

QPainterPath RoundedCorners::path(const QRectF& rect) const {
    const qreal w = rect.width();
    const qreal h = rect.height();
    const auto limit = [&](qreal r) { return std::min(std::min(std::max(r, 0.0), h / 2.0), w / 2.0); };
    const qreal topLeft = limit(tl);
    const qreal topRight = limit(tr);
    const qreal bottomLeft = limit(bl);
    const qreal bottomRight = limit(br);

    // The shape lays itself out in its own space: only the rectangle's size counts.
    constexpr qreal x = 0.0;
    constexpr qreal y = 0.0;
    QPainterPath path;
    path.moveTo(x + w / 2.0, y);
    path.lineTo(x + w - topRight, y);
    arc(path, {x + w - topRight, y + topRight}, topRight, -90, 0);
    path.lineTo(x + w, y + h - bottomRight);
    arc(path, {x + w - bottomRight, y + h - bottomRight}, bottomRight, 0, 90);
    path.lineTo(x + bottomLeft, y + h);
    arc(path, {x + bottomLeft, y + h - bottomLeft}, bottomLeft, 90, 180);
    path.lineTo(x, y + topLeft);
    arc(path, {x + topLeft, y + topLeft}, topLeft, 180, 270);
    path.closeSubpath();
    return path;
}

} // namespace kavro
