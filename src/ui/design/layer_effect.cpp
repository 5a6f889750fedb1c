#include "ui/design/layer_effect.h"

#include "ui/design/shapes.h"

#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kavro {
namespace {

// How far an outline's stroke reaches outside the layer's edge.
qreal outwardReach(const LayerOutline& outline) {
    return std::max(0.0, outline.width / 2.0 - outline.inset);
}

QPainterPath outlinePath(const LayerOutline& outline, const QRectF& edge) {
    const qreal inset = outline.inset;
    const QRectF path = edge.adjusted(inset, inset, -inset, -inset);
    const qreal radius = std::max(0.0, outline.cornerRadius - inset);
    return outline.continuousCorners ? continuousRoundedRect(path, radius)
                                     : circularRoundedRect(path, radius);
}

} // namespace

LayerEffect::LayerEffect(QWidget& widget)
    : m_widget(&widget) {
    widget.setGraphicsEffect(this);
}

LayerEffect::~LayerEffect() = default;

void LayerEffect::setShadows(ShadowLayers shadows) {
    if (shadows == m_shadows)
        return;
    m_shadows = std::move(shadows);
    updateBoundingRect();
    update();
}

void LayerEffect::setClipRadius(std::optional<qreal> radius) {
    if (radius == m_clipRadius)
        return;
    m_clipRadius = radius;
    update();
}

void LayerEffect::setOutline(std::optional<LayerOutline> outline) {
    if (outline == m_outline)
        return;
    m_outline = std::move(outline);
    updateBoundingRect();
    update();
}

void LayerEffect::setScale(qreal scale) {
    if (scale == m_scale)
        return;
    m_scale = scale;
    updateBoundingRect();
    update();
}

void LayerEffect::setOffset(QPointF offset) {
    if (offset == m_offset)
        return;
    m_offset = offset;
    updateBoundingRect();
    update();
}

void LayerEffect::setOpacity(qreal opacity) {
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

QRectF LayerEffect::boundingRectFor(const QRectF& sourceRect) const {
    QRectF rect = sourceRect;
    if (m_outline) {
        const qreal out = outwardReach(*m_outline);
        rect.adjust(-out, -out, out, out);
    }
    rect = rect.marginsAdded(shadowMargins(m_shadows));
    if (m_scale != 1.0) {
        const QPointF centre = sourceRect.center();
        const QTransform scaling = QTransform::fromTranslate(centre.x(), centre.y())
                                       .scale(m_scale, m_scale)
                                       .translate(-centre.x(), -centre.y());
        rect = scaling.mapRect(rect);
    }
    // One pixel of slack for antialiased edges of a scaled or shifted layer.
    return rect.translated(m_offset).adjusted(-1, -1, 1, 1);
}

void LayerEffect::draw(QPainter* painter) {
    if (m_opacity <= 0.0)
        return;
    QPoint position;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &position, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    const qreal dpr = pixmap.devicePixelRatio();
    const QRectF contentRect(position, QSizeF(pixmap.size()) / dpr);

    painter->save();
    painter->setOpacity(painter->opacity() * std::min(m_opacity, 1.0));
    painter->setRenderHint(QPainter::SmoothPixmapTransform, m_scale != 1.0);
    painter->translate(m_offset);
    if (m_scale != 1.0) {
        const QPointF centre = contentRect.center();
        painter->translate(centre);
        painter->scale(m_scale, m_scale);
        painter->translate(-centre);
    }
    if (m_shadows.empty() && !m_clipRadius && !m_outline) {
        painter->drawPixmap(contentRect.topLeft(), pixmap);
    } else {
        QImage content = pixmap.toImage();
        content.setDevicePixelRatio(dpr);
        const ShadowedImage layer = dressed(content, contentRect);
        const QPointF layerOrigin =
            contentRect.topLeft() - QPointF(layer.margins.left(), layer.margins.top());
        if (!m_shadows.empty()) {
            const ShadowedImage& shadows = shadowsFor(layer.image);
            painter->drawImage(layerOrigin - QPointF(shadows.margins.left(), shadows.margins.top()),
                               shadows.image);
        }
        painter->drawImage(layerOrigin, layer.image);
    }
    painter->restore();
}

ShadowedImage LayerEffect::dressed(const QImage& content, const QRectF& contentRect) const {
    if (!m_clipRadius && !m_outline)
        return {content, {}};
    const qreal dpr = content.devicePixelRatio();
    // Room for an outline drawn outside the edge.
    const int pad = m_outline ? static_cast<int>(std::ceil(outwardReach(*m_outline) * dpr)) : 0;
    QImage layer(content.size().grownBy(QMargins(pad, pad, pad, pad)), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    layer.setDevicePixelRatio(dpr);
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF origin(pad / dpr, pad / dpr);
    const QRectF edge(origin, contentRect.size());
    p.drawImage(origin, content);
    if (m_clipRadius) {
        // An antialiased clip: keep the content only where a mask of the shape covers it.
        QImage mask(layer.size(), QImage::Format_Alpha8);
        mask.setDevicePixelRatio(dpr);
        mask.fill(Qt::transparent);
        {
            QPainter maskPainter(&mask);
            maskPainter.setRenderHint(QPainter::Antialiasing);
            maskPainter.fillPath(continuousRoundedRect(edge, *m_clipRadius), Qt::black);
        }
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(QPointF(0, 0), mask);
    }
    if (m_outline && m_outline->width > 0.0 && m_widget) {
        p.setCompositionMode(m_outline->behind ? QPainter::CompositionMode_DestinationOver
                                               : QPainter::CompositionMode_SourceOver);
        p.setPen(QPen(m_outline->color.resolve(*m_widget), m_outline->width, Qt::SolidLine, Qt::FlatCap,
                      Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outlinePath(*m_outline, edge));
    }
    p.end();
    const qreal padPoints = pad / dpr;
    return {layer, QMarginsF(padPoints, padPoints, padPoints, padPoints)};
}

const ShadowedImage& LayerEffect::shadowsFor(const QImage& layer) {
    // Shadows follow the layer's shape, not its colours: a change inside an
    // unchanged outline (a spinner turning in a pill) reuses them.
    const QImage alpha = layer.convertToFormat(QImage::Format_Alpha8);
    std::vector<ResolvedShadow> shadows;
    if (m_widget)
        shadows = resolveShadows(m_shadows, *m_widget);
    if (!m_cache || m_cache->alpha != alpha || m_cache->shadows != shadows)
        m_cache = Cache{alpha, shadows, shadowsOf(layer, shadows)};
    return m_cache->result;
}

LayerEffect& layerEffect(QWidget& widget) {
    if (auto* effect = qobject_cast<LayerEffect*>(widget.graphicsEffect()))
        return *effect;
    return *new LayerEffect(widget); // owned by the widget
}

void applyOutline(QWidget& widget, const OutlinedViewStyle& style) {
    LayerEffect& layer = layerEffect(widget);
    layer.setClipRadius(style.cornerRadius);
    layer.setOutline(LayerOutline{style.outlineColor, style.outlineWidth, style.outlineWidth / 2.0,
                                  style.cornerRadius, true, true});
}

} // namespace kavro
