#pragma once

// Soft shadows, cast by whatever an image holds.
//
// A ShadowLayer is what a style names: a colour, a blur radius and an
// offset. The radius is the standard deviation of the Gaussian blur, in
// points, so a shadow fades out about three radii beyond its caster. Layers
// stack in order: each later layer is cast by the image together with the
// shadows already under it, as stacked shadows are in the original design.
//
// shadowsOf() is the one place that blurs. Widgets whose shadows stay
// inside their own rectangle (a glyph's shadow inside a round button) call it
// while painting; shadows that reach outside a widget go through LayerEffect
// (layer_effect.h), which calls it on the widget's rendered pixels.

#include "ui/design/style_color.h"

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPointF>

#include <vector>

class QWidget;

namespace kavro {

struct ShadowLayer {
    StyleColor color = Color::clear();
    qreal radius = 0.0; // blur radius (standard deviation), points
    QPointF offset;     // points; y down

    friend bool operator==(const ShadowLayer&, const ShadowLayer&) = default;
};

using ShadowLayers = std::vector<ShadowLayer>;

// A layer with its colour resolved for painting.
struct ResolvedShadow {
    QColor color;
    qreal radius = 0.0;
    QPointF offset;

    friend bool operator==(const ResolvedShadow&, const ResolvedShadow&) = default;
};

// How far beyond the caster's rectangle the layers reach, side by side, in points.
[[nodiscard]] QMarginsF shadowMargins(const ShadowLayers& layers);
[[nodiscard]] QMarginsF shadowMargins(const std::vector<ResolvedShadow>& layers);

struct ShadowedImage {
    QImage image;      // keeps the caster's device pixel ratio
    QMarginsF margins; // how far, in points, the image grew on each side of the caster
};

// `image` with `layers` cast beneath it, grown so that nothing is cut (by
// about shadowMargins(layers)). Draw it at the caster's position minus the
// returned margins.
[[nodiscard]] ShadowedImage castShadows(const QImage& image, const std::vector<ResolvedShadow>& layers);

// The shadows alone, without the image that casts them. They depend only on
// the image's alpha, so a caller can keep them while only colours inside an
// unchanged shape change (a spinner in a pill), and draw the image over them.
[[nodiscard]] ShadowedImage shadowsOf(const QImage& image, const std::vector<ResolvedShadow>& layers);

// The layers' colours resolved for `widget` (its theme and palette).
[[nodiscard]] std::vector<ResolvedShadow> resolveShadows(const ShadowLayers& layers, const QWidget& widget);

} // namespace kavro
