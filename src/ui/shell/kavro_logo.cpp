#include "ui/shell/kavro_logo.h"

#include "ui/shell/kavro_asset.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

namespace kavro {

namespace {

// How far the shadows reach beyond the square, each shadowing all before it.
QMarginsF shadowReach() {
    double left = 0, top = 0, right = 0, bottom = 0;
    for (const KavroLogo::Shadow& shadow : KavroLogo::kShadows) {
        left = std::max(left, left - shadow.x + shadow.radius);
        right = std::max(right, right + shadow.x + shadow.radius);
        top = std::max(top, top - shadow.y + shadow.radius);
        bottom = std::max(bottom, bottom + shadow.y + shadow.radius);
    }
    return {left, top, right, bottom};
}

// `layer`'s silhouette in `color`, blurred by `radius` (device pixels).
QImage blurredSilhouette(const QImage& layer, const QColor& color, qreal radius) {
    QImage silhouette(layer.size(), QImage::Format_ARGB32_Premultiplied);
    silhouette.fill(Qt::transparent);
    {
        QPainter painter(&silhouette);
        painter.drawImage(0, 0, layer);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(silhouette.rect(), color);
    }
    QGraphicsScene scene;
    auto* item = new QGraphicsPixmapItem(QPixmap::fromImage(silhouette)); // owned by the scene
    auto* blur = new QGraphicsBlurEffect;                                 // owned by the item
    blur->setBlurRadius(radius);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    scene.addItem(item);
    QImage blurred(layer.size(), QImage::Format_ARGB32_Premultiplied);
    blurred.fill(Qt::transparent);
    QPainter painter(&blurred);
    scene.render(&painter, QRectF(blurred.rect()), QRectF(blurred.rect()));
    return blurred;
}

} // namespace

KavroLogo::KavroLogo(int diameter, QWidget* parent)
    : QWidget(parent)
    , m_diameter(std::max(0, diameter)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setContentsMargins(shadowMargins());
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Kavro"));
}

KavroLogo::~KavroLogo() = default;

QMargins KavroLogo::shadowMargins() const {
    if (m_diameter == 0)
        return {};
    const QMarginsF reach = shadowReach();
    return {static_cast<int>(std::ceil(reach.left())), static_cast<int>(std::ceil(reach.top())),
            static_cast<int>(std::ceil(reach.right())), static_cast<int>(std::ceil(reach.bottom()))};
}

QSize KavroLogo::sizeHint() const {
    const QMargins margins = shadowMargins();
    return {m_diameter + margins.left() + margins.right(), m_diameter + margins.top() + margins.bottom()};
}

QSize KavroLogo::minimumSizeHint() const {
    return sizeHint();
}

QImage KavroLogo::render(qreal devicePixelRatio) const {
    const QSize size = sizeHint() * devicePixelRatio;
    if (size.isEmpty())
        return {};
    // Every logo of a size looks the same: its blurred shadows are made once,
    // for all of them (the Today panel builds new ones as its layout changes).
    const QString cacheKey = QStringLiteral("kavro.logo/%1/%2").arg(m_diameter).arg(devicePixelRatio);
    QPixmap cached;
    const bool shared = QPixmapCache::find(cacheKey, &cached);
    if (!m_rendered.isNull() && qFuzzyCompare(m_rendered.devicePixelRatio(), devicePixelRatio)) {
        // Put back for the logos to come, should larger pictures have pushed it out.
        if (!shared)
            QPixmapCache::insert(cacheKey, QPixmap::fromImage(m_rendered));
        return m_rendered;
    }
    if (shared) {
        m_rendered = cached.toImage();
        m_rendered.setDevicePixelRatio(devicePixelRatio);
        return m_rendered;
    }
    ++m_shadowsMade;
    const QMargins margins = shadowMargins();
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        const QPixmap logo =
            KavroAsset::Assets::kavro.pixmap(QSize(m_diameter, m_diameter), devicePixelRatio);
        painter.drawPixmap(QPointF(margins.left(), margins.top()) * devicePixelRatio, logo);
    }
    for (const Shadow& shadow : kShadows) {
        QColor color = QColor::fromRgbF(static_cast<float>(shadow.red), static_cast<float>(shadow.green),
                                        static_cast<float>(shadow.blue), static_cast<float>(shadow.opacity));
        const QImage cast = blurredSilhouette(layer, color, shadow.radius * devicePixelRatio);
        QImage next(size, QImage::Format_ARGB32_Premultiplied);
        next.fill(Qt::transparent);
        QPainter painter(&next);
        painter.drawImage(QPointF(shadow.x, shadow.y) * devicePixelRatio, cast);
        painter.drawImage(0, 0, layer);
        painter.end();
        layer = std::move(next);
    }
    layer.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(cacheKey, QPixmap::fromImage(layer));
    m_rendered = layer;
    return layer;
}

void KavroLogo::setShadowFloor(std::optional<int> floor) {
    if (floor == m_floor)
        return;
    m_floor = floor;
    m_cache = {};
    update();
}

QImage KavroLogo::shown(qreal devicePixelRatio) const {
    QImage image = render(devicePixelRatio);
    if (image.isNull() || !m_floor)
        return image;
    // Below the square only the shadows are drawn: they fade to nothing at the floor.
    const int squareBottom = shadowMargins().top() + m_diameter;
    const qreal end = std::max(*m_floor, squareBottom);
    const qreal start = std::max<qreal>(squareBottom, end - kFloorFade);
    if (end >= height())
        return image;
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QLinearGradient fade(0, start, 0, end);
    fade.setColorAt(0, Qt::black);
    fade.setColorAt(1, Qt::transparent);
    painter.fillRect(QRectF(0, start, width(), height() - start), fade);
    return image;
}

void KavroLogo::paintEvent(QPaintEvent* /*event*/) {
    if (m_diameter == 0)
        return;
    const qreal ratio = devicePixelRatioF();
    if (m_cache.isNull() || !qFuzzyCompare(m_cache.devicePixelRatio(), ratio))
        m_cache = shown(ratio);
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_cache);
}

} // namespace kavro
