#include "ui/iris/corner_shading_view.h"

#include "ui/design/shapes.h"
#include "ui/shell/appearance_manager.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavro {

namespace {

// The glow is drawn at this fraction of its size and scaled up: a blur this
// wide loses nothing at a quarter of the resolution.
constexpr qreal kScale = 0.25;

// One horizontal and one vertical box blur of `radius` over premultiplied ARGB.
void boxBlur(QImage& image, int radius) {
    const int width = image.width();
    const int height = image.height();
    const int window = 2 * radius + 1;
    std::vector<int> sums(4);
    std::vector<QRgb> line(static_cast<std::size_t>(std::max(width, height)));
    auto pass = [&](int count, int length, auto pixel) {
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < length; ++j)
                line[static_cast<std::size_t>(j)] = *pixel(i, j);
            std::fill(sums.begin(), sums.end(), 0);
            auto add = [&](int j, int sign) {
                if (j < 0 || j >= length)
                    return;
                const QRgb value = line[static_cast<std::size_t>(j)];
                sums[0] += sign * qAlpha(value);
                sums[1] += sign * qRed(value);
                sums[2] += sign * qGreen(value);
                sums[3] += sign * qBlue(value);
            };
            for (int j = -radius; j < radius; ++j)
                add(j, 1);
            for (int j = 0; j < length; ++j) {
                add(j + radius, 1);
                *pixel(i, j) = qRgba(sums[1] / window, sums[2] / window, sums[3] / window, sums[0] / window);
                add(j - radius, -1);
            }
        }
    };
    pass(height, width, [&](int y, int x) { return reinterpret_cast<QRgb*>(image.scanLine(y)) + x; });
    pass(width, height, [&](int x, int y) { return reinterpret_cast<QRgb*>(image.scanLine(y)) + x; });
}

QSizeF turnedSize() {
    QTransform turn;
    turn.rotate(CornerShadingView::kRotationDegrees);
    const QRectF capsule(-CornerShadingView::kCapsuleWidth / 2, -CornerShadingView::kCapsuleHeight / 2,
                         CornerShadingView::kCapsuleWidth, CornerShadingView::kCapsuleHeight);
    return turn.mapRect(capsule).size() +
           QSizeF(4 * CornerShadingView::kBlurRadius, 4 * CornerShadingView::kBlurRadius);
}

} // namespace

CornerShadingView::CornerShadingView(qreal offset, AppearanceManager* appearance,
                                     std::optional<QColor> colorOverride, QWidget* parent)
    : QWidget(parent)
    , m_offset(offset)
    , m_appearance(appearance)
    , m_override(std::move(colorOverride)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    if (!m_override && m_appearance)
        connect(m_appearance, &AppearanceManager::averageDesktopColorChanged, this, [this] { update(); });
}

CornerShadingView::~CornerShadingView() = default;

QColor CornerShadingView::glowColor() const {
    if (m_override)
        return *m_override;
    return m_appearance ? m_appearance->averageDesktopColor() : AppearanceManager::initialDesktopColor();
}

QPointF CornerShadingView::glowCentre(const QRectF& callerRect) const {
    return callerRect.center() + QPointF(-m_offset, m_offset);
}

QRect CornerShadingView::geometryFor(const QRectF& callerRect) const {
    const QSizeF size = turnedSize();
    const QPointF centre = glowCentre(callerRect);
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size).toAlignedRect();
}

void CornerShadingView::render() {
    const QColor color = glowColor();
    const QSizeF full = turnedSize();
    const QSize small(static_cast<int>(std::ceil(full.width() * kScale)),
                      static_cast<int>(std::ceil(full.height() * kScale)));
    QImage image(small, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(small.width() / 2.0, small.height() / 2.0);
        painter.scale(kScale, kScale);
        painter.rotate(kRotationDegrees);
        const QRectF capsule(-kCapsuleWidth / 2, -kCapsuleHeight / 2, kCapsuleWidth, kCapsuleHeight);
        painter.fillPath(continuousRoundedRect(capsule, kCapsuleWidth), color);
    }
    // Three box passes come close to a Gaussian of the blur's spread.
    const int radius = std::max(1, static_cast<int>(std::lround(kBlurRadius * kScale / 2)));
    for (int i = 0; i < 3; ++i)
        boxBlur(image, radius);
    m_glow = std::move(image);
    m_renderedColor = color;
}

void CornerShadingView::paintEvent(QPaintEvent*) {
    if (m_glow.isNull() || m_renderedColor != glowColor())
        render();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF full = turnedSize();
    painter.drawImage(QRectF(QPointF((width() - full.width()) / 2, (height() - full.height()) / 2), full),
                      m_glow);
}

} // namespace kavro
