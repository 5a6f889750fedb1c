#pragma once

// LayerEffect: draws a widget (with its children) as one layer, dressed with
// what may reach beyond the widget's rectangle without changing its layout:
// layered shadows, an outline on or outside its edge, a scale about its
// centre, an offset and an opacity; it can also clip the layer to a
// continuous rounded rectangle. This is the one way our components paint
// outside themselves: Qt clips a widget's own painting to its rectangle, but
// a graphics effect may draw into the area around it, which Qt repaints with
// the parent.
//
//   auto& layer = layerEffect(*button);           // installs one if needed
//   layer.setShadows({{Color::glowIndigo.opacity(0.5), 16, {0, 4}}});
//   layer.setScale(1.01);                          // while pressed
//
// Shadows are cast by everything the layer shows (so a translucent fill casts
// a fainter shadow) and computed again only when the layer's shape (its
// alpha), the layers or their resolved colours change; scale, offset and
// opacity are applied when drawing and cost no blur.

#include "ui/design/shadow.h"
#include "ui/design/style_color.h"

#include <QGraphicsEffect>
#include <QPointer>

#include <optional>

namespace kavro {

// A stroked rounded rectangle along the layer's edge.
struct LayerOutline {
    StyleColor color = Color::clear();
    qreal width = 1.0;
    // How far inside the edge the stroked path runs (negative: outside), points.
    qreal inset = 0.5;
    qreal cornerRadius = 0.0; // at the edge; the path's radius shrinks by the inset
    bool continuousCorners = true;
    // Drawn behind the layer's content (seen only where it is translucent), else over it.
    bool behind = false;

    friend bool operator==(const LayerOutline&, const LayerOutline&) = default;
};

class LayerEffect final : public QGraphicsEffect {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LayerEffect)

public:
    // Installs itself on `widget`, which owns it (replacing any other effect).
    explicit LayerEffect(QWidget& widget);
    ~LayerEffect() override;

    void setShadows(ShadowLayers shadows);
    [[nodiscard]] const ShadowLayers& shadows() const { return m_shadows; }

    // Clips the layer to a continuous rounded rectangle of this corner radius; none: no clip.
    void setClipRadius(std::optional<qreal> radius);

    void setOutline(std::optional<LayerOutline> outline);
    [[nodiscard]] const std::optional<LayerOutline>& outline() const { return m_outline; }

    // Scale about the widget's centre; shadows scale with the layer.
    void setScale(qreal scale);
    [[nodiscard]] qreal scale() const { return m_scale; }

    // Shift of the drawn layer, points.
    void setOffset(QPointF offset);
    [[nodiscard]] QPointF offset() const { return m_offset; }

    // 0 draws nothing at all.
    void setOpacity(qreal opacity);
    [[nodiscard]] qreal opacity() const { return m_opacity; }

    [[nodiscard]] QRectF boundingRectFor(const QRectF& sourceRect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    // The widget's pixels clipped and outlined, grown where the outline reaches outside.
    [[nodiscard]] ShadowedImage dressed(const QImage& content, const QRectF& contentRect) const;
    // The shadows of that layer, kept while its shape and the shadows' colours stay.
    [[nodiscard]] const ShadowedImage& shadowsFor(const QImage& layer);

    QPointer<QWidget> m_widget;
    ShadowLayers m_shadows;
    std::optional<qreal> m_clipRadius;
    std::optional<LayerOutline> m_outline;
    qreal m_scale = 1.0;
    QPointF m_offset;
    qreal m_opacity = 1.0;

    // The last shadows and what they were cast from.
    struct Cache {
        QImage alpha;
        std::vector<ResolvedShadow> shadows;
        ShadowedImage result;
    };
    std::optional<Cache> m_cache;
};

// `widget`'s LayerEffect, installed if it has none.
[[nodiscard]] LayerEffect& layerEffect(QWidget& widget);

// The outline of OutlinedView: the layer is clipped to a continuous rounded
// rectangle and a hairline runs along the inside of that edge, behind it.
struct OutlinedViewStyle {
    qreal cornerRadius = 50.0;
    StyleColor outlineColor = Color::white();
    qreal outlineWidth = 1.0;
};

// Clips `widget` to the style's rounded rectangle and lays the hairline
// behind it (seen where the widget is translucent along its edge).
void applyOutline(QWidget& widget, const OutlinedViewStyle& style = {});

} // namespace kavro
