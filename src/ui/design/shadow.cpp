#include "ui/design/shadow.h"

#include "ui/design/shapes.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

namespace kavro {
namespace {

// A Gaussian blur is approximated by three box blurs in a row.
constexpr int kBoxPasses = 3;
// A Gaussian is invisible beyond three standard deviations.
constexpr qreal kReachInRadii = 3.0;

// `shade` (a shadow's alpha, as one cast in opaque black) in `color`: the colour at the shade's opacity.
QImage tinted(const QImage& shade, const QColor& color) {
    QImage mask = shade;
    mask.setDevicePixelRatio(1.0); // laid on pixel for pixel
    QImage image(mask.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(QPoint(0, 0), mask);
    }
    image.setDevicePixelRatio(shade.devicePixelRatio());
    return image;
}

qreal reach(qreal radius) {
    return std::ceil(std::max(radius, 0.0) * kReachInRadii);
}

// How many pixels one layer's shadow reaches beyond its caster on each side.
QMargins layerPixels(const ResolvedShadow& layer, qreal dpr) {
    const qreal r = reach(layer.radius);
    return {static_cast<int>(std::ceil(std::max(0.0, r - layer.offset.x()) * dpr)),
            static_cast<int>(std::ceil(std::max(0.0, r - layer.offset.y()) * dpr)),
            static_cast<int>(std::ceil(std::max(0.0, r + layer.offset.x()) * dpr)),
            static_cast<int>(std::ceil(std::max(0.0, r + layer.offset.y()) * dpr))};
}

template <typename Layer>
QMarginsF marginsOf(const std::vector<Layer>& layers) {
    // Each layer blurs and shifts everything before it, so reaches add up.
    QMarginsF margins;
    for (const Layer& layer : layers) {
        const qreal r = reach(layer.radius);
        margins.setLeft(margins.left() + std::max(0.0, r - layer.offset.x()));
        margins.setRight(margins.right() + std::max(0.0, r + layer.offset.x()));
        margins.setTop(margins.top() + std::max(0.0, r - layer.offset.y()));
        margins.setBottom(margins.bottom() + std::max(0.0, r + layer.offset.y()));
    }
    return margins;
}

// Widths of the three boxes whose repeated blur best matches a Gaussian of `sigma` pixels.
std::array<int, kBoxPasses> boxWidths(qreal sigma) {
    const qreal ideal = std::sqrt(12.0 * sigma * sigma / kBoxPasses + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal m =
        (12.0 * sigma * sigma - kBoxPasses * lower * lower - 4.0 * kBoxPasses * lower - 3.0 * kBoxPasses) /
        (-4.0 * lower - 4.0);
    const int lowerCount = static_cast<int>(std::lround(m));
    std::array<int, kBoxPasses> widths{};
    for (int i = 0; i < kBoxPasses; ++i)
        widths.at(static_cast<std::size_t>(i)) = i < lowerCount ? lower : upper;
    return widths;
}

// One box blur of `radius` along rows (`stride` 1) or columns, from `in` to
// `out`; outside the image counts as transparent. The running sum is divided
// by the window through a multiplier that gives the exact rounded quotient
// for every sum the window can hold (below 2^26).
void boxBlur(const std::vector<std::uint16_t>& in, std::vector<std::uint16_t>& out, int width, int height,
             int radius, bool alongRows) {
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const std::ptrdiff_t step = alongRows ? 1 : width;
    const int window = 2 * radius + 1;
    constexpr int kShift = 40;
    const std::uint64_t multiplier = ((std::uint64_t{1} << kShift) / static_cast<std::uint64_t>(window)) + 1;
    const auto divided = [&](int sum) {
        return static_cast<std::uint16_t>((static_cast<std::uint64_t>(sum + window / 2) * multiplier) >>
                                          kShift);
    };
    for (int line = 0; line < lines; ++line) {
        const std::ptrdiff_t first = alongRows ? static_cast<std::ptrdiff_t>(line) * width : line;
        const std::uint16_t* source = in.data() + first;
        std::uint16_t* target = out.data() + first;
        int sum = 0;
        for (int i = 0; i <= std::min(radius, length - 1); ++i)
            sum += source[i * step];
        // The window enters the line, slides through it, and leaves it.
        const int entered = std::min(radius, length);
        const int leaving = std::max(entered, length - radius - 1);
        int i = 0;
        for (; i < entered; ++i) {
            target[i * step] = divided(sum);
            if (i + radius + 1 < length)
                sum += source[(i + radius + 1) * step];
        }
        for (; i < leaving; ++i) {
            target[i * step] = divided(sum);
            sum += source[(i + radius + 1) * step] - source[(i - radius) * step];
        }
        for (; i < length; ++i) {
            target[i * step] = divided(sum);
            if (i + radius + 1 < length)
                sum += source[(i + radius + 1) * step];
            sum -= source[(i - radius) * step];
        }
    }
}

// The alpha of `image` blurred by a Gaussian of `sigma` pixels, as an Alpha8 image of the same size.
QImage blurredAlpha(const QImage& image, qreal sigma) {
    const int width = image.width();
    const int height = image.height();
    // Alpha scaled up by 256 keeps the rounding of six passes invisible.
    std::vector<std::uint16_t> a(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            a[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint16_t>(qAlpha(line[x]) << 8);
    }
    if (sigma > 0.0) {
        std::vector<std::uint16_t> b(a.size());
        for (int w : boxWidths(sigma)) {
            const int radius = (w - 1) / 2;
            boxBlur(a, b, width, height, radius, true);
            boxBlur(b, a, width, height, radius, false);
        }
    }
    QImage alpha(width, height, QImage::Format_Alpha8);
    for (int y = 0; y < height; ++y) {
        uchar* line = alpha.scanLine(y);
        for (int x = 0; x < width; ++x)
            line[x] = static_cast<uchar>(a[static_cast<std::size_t>(y * width + x)] >> 8);
    }
    return alpha;
}

} // namespace

QMarginsF shadowMargins(const ShadowLayers& layers) {
    return marginsOf(layers);
}

QMarginsF shadowMargins(const std::vector<ResolvedShadow>& layers) {
    return marginsOf(layers);
}

std::vector<ResolvedShadow> resolveShadows(const ShadowLayers& layers, const QWidget& widget) {
    std::vector<ResolvedShadow> resolved;
    resolved.reserve(layers.size());
    for (const ShadowLayer& layer : layers)
        resolved.push_back({layer.color.resolve(widget), layer.radius, layer.offset});
    return resolved;
}

ShadowedImage shadowsOf(const QImage& image, const std::vector<ResolvedShadow>& layers) {
    const qreal dpr = image.devicePixelRatio();
    // The caster and the shadows so far, on canvases that grow layer by layer.
    QImage caster = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    caster.setDevicePixelRatio(1.0); // the work below is in pixels
    QImage shadows(caster.size(), QImage::Format_ARGB32_Premultiplied);
    shadows.fill(Qt::transparent);
    QMargins total;
    for (const ResolvedShadow& layer : layers) {
        const QMargins pixels = layerPixels(layer, dpr);
        const QSize grown = shadows.size().grownBy(pixels);
        total += pixels;
        const QPoint inset(pixels.left(), pixels.top());

        // This layer is cast by the caster over the shadows already there,
        // shifted by its offset, then blurred.
        QImage cast(grown, QImage::Format_ARGB32_Premultiplied);
        cast.fill(Qt::transparent);
        {
            QPainter painter(&cast);
            const QPointF shift = QPointF(inset) + layer.offset * dpr;
            painter.drawImage(shift, shadows);
            painter.drawImage(shift, caster);
        }
        const QImage alpha = blurredAlpha(cast, layer.radius * dpr);

        // The new layer lies beneath the earlier ones.
        QImage next = tinted(alpha, layer.color);
        QPainter(&next).drawImage(inset, shadows);
        shadows = std::move(next);

        QImage movedCaster(grown, QImage::Format_ARGB32_Premultiplied);
        movedCaster.fill(Qt::transparent);
        QPainter(&movedCaster).drawImage(inset, caster);
        caster = std::move(movedCaster);
    }
    shadows.setDevicePixelRatio(dpr);
    return {shadows,
            QMarginsF(total.left() / dpr, total.top() / dpr, total.right() / dpr, total.bottom() / dpr)};
}

ShadowPatches& ShadowPatches::of(QWidget& widget) {
    QWidget& window = *widget.window();
    for (QObject* child : window.children())
        if (auto* patches = dynamic_cast<ShadowPatches*>(child))
            return *patches;
    return *new ShadowPatches(&window);
}

ShadowPatches::ShadowPatches(QObject* owner)
    : QObject(owner) {}

QImage ShadowPatches::patch(const QString& key, const std::function<QImage()>& make) {
    const auto found = std::find_if(m_patches.begin(), m_patches.end(),
                                    [&](const Patch& patch) { return patch.key == key; });
    if (found != m_patches.end()) {
        ++found->uses;
        std::rotate(m_patches.begin(), found, found + 1); // the latest used comes first
        return m_patches.front().picture;
    }
    if (m_patches.size() >= kKept) {
        // The least used goes, of those the least recently: a shape met once
        // in passing before one a widget rests in.
        const auto least = std::min_element(m_patches.rbegin(), m_patches.rend(),
                                            [](const Patch& a, const Patch& b) { return a.uses < b.uses; });
        m_patches.erase(std::next(least).base());
    }
    m_patches.insert(m_patches.begin(), Patch{key, make(), 1});
    ++m_made;
    return m_patches.front().picture;
}

bool ShadowPatches::holds(const QString& key) const {
    return std::any_of(m_patches.cbegin(), m_patches.cend(),
                       [&](const Patch& patch) { return patch.key == key; });
}

void RoundedRectShadow::paint(QPainter& painter, QWidget& widget, const QRectF& rect, qreal cornerRadius,
                              const ResolvedShadow& layer, bool underOpaque) {
    const qreal devicePixelRatio = widget.devicePixelRatioF();
    const Key key{cornerRadius, layer, devicePixelRatio};
    if (m_key != key) {
        // Two corners (a continuous corner bends over about 1.53 radii) and,
        // between them, sides straight for as far as the blur and the offset
        // reach, so the middle row and column see what a long side casts.
        constexpr qreal kContinuousCornerReach = 1.53;
        const qreal corner = std::ceil(std::max(cornerRadius, 0.0) * kContinuousCornerReach) + 2.0;
        const qreal shift = std::ceil(std::max(std::abs(layer.offset.x()), std::abs(layer.offset.y())));
        m_core = std::max(corner, reach(layer.radius) + shift);
        const qreal dpr = devicePixelRatio;
        const QMargins pixels = layerPixels(layer, dpr);
        m_margins =
            QMarginsF(pixels.left() / dpr, pixels.top() / dpr, pixels.right() / dpr, pixels.bottom() / dpr);
        // The blur depends on the shape alone: it is kept in black, and each
        // colour (a summary's theme) is laid over it without blurring again.
        const QString shapeKey = QStringLiteral("%1/%2/%3/%4/%5")
                                     .arg(cornerRadius)
                                     .arg(layer.radius)
                                     .arg(layer.offset.x())
                                     .arg(layer.offset.y())
                                     .arg(dpr);
        const QImage shade = ShadowPatches::of(widget).patch(shapeKey, [&] {
            const qreal side = 2.0 * m_core + 1.0;
            QImage caster(
                QSize(static_cast<int>(std::ceil(side * dpr)), static_cast<int>(std::ceil(side * dpr))),
                QImage::Format_ARGB32_Premultiplied);
            caster.setDevicePixelRatio(dpr);
            caster.fill(Qt::transparent);
            {
                QPainter shape(&caster);
                shape.setRenderHint(QPainter::Antialiasing);
                shape.fillPath(continuousRoundedRect(QRectF(0, 0, side, side), cornerRadius), Qt::black);
            }
            return shadowsOf(caster, {ResolvedShadow{Qt::black, layer.radius, layer.offset}}).image;
        });
        m_patch = QPixmap::fromImage(tinted(shade, layer.color));
        m_key = key;
    }
    const QPixmap& image = m_patch;
    const QMarginsF& margins = m_margins;
    const qreal dpr = devicePixelRatio;
    // The patch's columns and rows in pixels: the fixed parts, and the stretched one between them.
    const qreal left = (margins.left() + m_core) * dpr;
    const qreal top = (margins.top() + m_core) * dpr;
    const qreal right = (margins.right() + m_core) * dpr;
    const qreal bottom = (margins.bottom() + m_core) * dpr;
    const qreal middleWidth = image.width() - left - right;
    const qreal middleHeight = image.height() - top - bottom;
    const QRectF outer = rect.marginsAdded(margins);
    if (middleWidth <= 0 || middleHeight <= 0 || outer.width() * dpr < left + right ||
        outer.height() * dpr < top + bottom) {
        painter.drawPixmap(outer, image,
                           QRectF(image.rect())); // too small to slice: the whole picture, scaled
        return;
    }
    const qreal xs[] = {0.0, left, left + middleWidth, static_cast<qreal>(image.width())};
    const qreal ys[] = {0.0, top, top + middleHeight, static_cast<qreal>(image.height())};
    const qreal tx[] = {outer.left(), outer.left() + left / dpr, outer.right() - right / dpr, outer.right()};
    const qreal ty[] = {outer.top(), outer.top() + top / dpr, outer.bottom() - bottom / dpr, outer.bottom()};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (underOpaque && row == 1 && column == 1)
                continue;
            const QRectF source(xs[column], ys[row], xs[column + 1] - xs[column], ys[row + 1] - ys[row]);
            const QRectF target(tx[column], ty[row], tx[column + 1] - tx[column], ty[row + 1] - ty[row]);
            painter.drawPixmap(target, image, source);
        }
    }
}

ShadowedImage castShadows(const QImage& image, const std::vector<ResolvedShadow>& layers) {
    ShadowedImage result = shadowsOf(image, layers);
    QPainter painter(&result.image);
    painter.drawImage(QPointF(result.margins.left(), result.margins.top()), image);
    return result;
}

} // namespace kavro
