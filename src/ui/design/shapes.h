#pragma once

// Shapes of the design system.
//
// - continuousRoundedRect(): the rounded rectangle most surfaces use. Its
//   corners are "continuous": the curvature eases in from the straight edge
//   instead of jumping to a circular arc, which reads softer than
//   QPainterPath::addRoundedRect at the same radius. The radius is limited
//   to half the shorter side; where the eased corner no longer fits (radius
//   near that limit) the corner falls back to a circular arc, so a large
//   radius gives a capsule or a circle.
// - RoundedCorners: a rectangle whose four corners have their own circular
//   radii (the key hint's bubble, for instance).

#include <QPainterPath>
#include <QRectF>

namespace kavro {

// A rounded rectangle with continuous corners filling `rect`.
[[nodiscard]] QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius);

// `rect` with every corner rounded by a circular arc of `radius`, limited to
// half the shorter side (so a large radius gives a capsule).
[[nodiscard]] QPainterPath circularRoundedRect(const QRectF& rect, qreal radius);

struct RoundedCorners {
    qreal tl = 0; // top-left radius, points
    qreal tr = 0; // top-right
    qreal bl = 0; // bottom-left
    qreal br = 0; // bottom-right

    // The outline of a rectangle of `rect`'s size laid out from (0, 0) (the
    // rectangle's origin is not used: translate the path to place it), from
    // the middle of the top edge clockwise round the corners and closed. Each
    // radius is limited to half the rectangle's height and half its width; a
    // negative radius counts as 0.
    [[nodiscard]] QPainterPath path(const QRectF& rect) const;

    friend bool operator==(const RoundedCorners&, const RoundedCorners&) = default;
};

} // namespace kavro
