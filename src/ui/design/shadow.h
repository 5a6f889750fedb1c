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
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QRectF;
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

// The shadow of a rounded rectangle (continuous corners) at any size, drawn
// from one blurred picture of a square with its corners and edges: the
// corners as they are, the edges stretched. The square's sides run straight
// for as far as the blur reaches, so a stretched edge is what a long edge
// casts. The picture is made again only when the corner radius, the layer or
// the pixel ratio changes; the window keeps the last few it used, so every
// widget in it that casts the same shadow (a popup opened again, however long
// after) finds it there, a card that changes its size every frame costs no
// blur, and one of any size no more than its square.
class RoundedRectShadow final {
public:
    // Paints the shadow of a rectangle at `rect`; it reaches shadowMargins({layer}) beyond it.
    // `underOpaque`: the rectangle is filled opaquely over it, so the shadow
    // inside it (the largest part, never seen) is left out.
    // `widget` is the one painted: its pixel ratio is drawn at, its window keeps the picture.
    void paint(QPainter& painter, QWidget& widget, const QRectF& rect, qreal cornerRadius,
               const ResolvedShadow& layer, bool underOpaque = false);

private:
    struct Key {
        qreal cornerRadius = 0.0;
        ResolvedShadow layer;
        qreal devicePixelRatio = 1.0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    std::optional<Key> m_key;
    QPixmap m_patch;
    QMarginsF m_margins; // how far, in points, the patch reaches beyond its square
    qreal m_core = 0.0;  // points from the square's edge to where its sides are straight
};

// The blurred shapes (in black) the rounded shadows of one window are cut
// from, kept for as long as the window lives. Qt's pixmap cache would not
// do: while nothing new goes into it, it lets a quarter of what it holds go
// every half minute, so a popup opened again after two idle minutes blurred
// its shadow anew in its first frame. A window keeps at most kKept; when one
// more comes, the least used goes (of those, the least recently used), so
// the shapes of a card's expansion, each met once in passing, leave the ones
// its widgets rest in.
//
// One per window, a child of it (made on first use). The GUI thread.
class ShadowPatches final : public QObject {
public:
    static constexpr std::size_t kKept = 8;

    // Those of `widget`'s window, made now when it has none.
    [[nodiscard]] static ShadowPatches& of(QWidget& widget);
    explicit ShadowPatches(QObject* owner);

    // The picture kept under `key`, else the one `make` makes, kept from now on.
    [[nodiscard]] QImage patch(const QString& key, const std::function<QImage()>& make);
    [[nodiscard]] bool holds(const QString& key) const;
    // How many pictures `make` has made.
    [[nodiscard]] int made() const { return m_made; }

private:
    struct Patch {
        QString key;
        QImage picture;
        int uses = 0;
    };
    std::vector<Patch> m_patches; // the latest used first
    int m_made = 0;
};

} // namespace kavro
