#include "painted_ink.h"

#include "ui/symbols/symbol_glyphs.h"

#include <QFontInfo>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kavro::screenshots {
namespace {

// A picture larger than this (points, either side) is an illustration, a
// photograph or a cached rendering, not a glyph; so is a stroked figure.
constexpr int kLargestGlyphImage = 96;
constexpr int kLargestStrokedFigure = 40;
// Figures count only in a widget of about a symbol's size (a checkbox, a
// chevron button): in a larger one, strokes are its frame, a divider, a corner.
constexpr int kLargestFigureWidget = 64;
// A picture is a glyph when it has a shape: pixels of solid ink and pixels
// of none. A soft shadow or a glow has no solid pixel; a photograph no empty one.
constexpr int kSolidAlpha = 230;
constexpr int kEmptyAlpha = 16;

bool isSymbolFamily(const QString& family) {
    return family.startsWith(kSymbolFontFamily, Qt::CaseInsensitive) ||
           family.startsWith(kBrandFontFamily, Qt::CaseInsensitive) ||
           family.startsWith(QLatin1String("Font Awesome"), Qt::CaseInsensitive);
}

// Whether a picture is a glyph: it has a shape (pixels of solid ink and
// pixels of none; a soft shadow or a glow has no solid pixel, a photograph no
// empty one) in one colour (a logo or an illustration has several).
bool isGlyphPicture(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    bool empty = false;
    int solid = 0;
    int lowest[3] = {255, 255, 255};
    int highest[3] = {0, 0, 0};
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            empty = empty || qAlpha(line[x]) <= kEmptyAlpha;
            if (qAlpha(line[x]) < kSolidAlpha)
                continue;
            ++solid;
            const int channels[3] = {qRed(line[x]), qGreen(line[x]), qBlue(line[x])};
            for (int c = 0; c < 3; ++c) {
                lowest[c] = std::min(lowest[c], channels[c]);
                highest[c] = std::max(highest[c], channels[c]);
            }
        }
    }
    constexpr int kOneColour = 48;
    return empty && solid > 0 && highest[0] - lowest[0] <= kOneColour &&
           highest[1] - lowest[1] <= kOneColour && highest[2] - lowest[2] <= kOneColour;
}

// Keeps, instead of drawing, what a person reads; everything else is dropped.
class InkEngine final : public QPaintEngine {
public:
    InkEngine(int scale, QSize deviceSize, bool keepsFigures)
        : QPaintEngine(AllFeatures)
        , m_scale(scale)
        , m_bounds(QPoint(), deviceSize)
        , m_keepsFigures(keepsFigures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return User; }

    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        if (item.text().trimmed().isEmpty() || !inks())
            return;
        const QRectF local(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        const QFont& font = item.font();
        const double points =
            (font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize()) *
            std::hypot(painter()->deviceTransform().m11(), painter()->deviceTransform().m12()) / m_scale;
        ElementKind kind = points >= kLargeTextPixels ? ElementKind::largeText : ElementKind::text;
        QString text = item.text();
        if (isSymbolFamily(font.family())) {
            kind = ElementKind::symbol;
            text = QStringLiteral("symbol");
        }
        record(kind, text, local, [&](QPainter& mask) { mask.drawTextItem(p, item); });
    }

    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) override {
        drawPicture(target, pixmap.toImage(), source);
    }

    void drawImage(const QRectF& target, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags) override {
        drawPicture(target, image, source);
    }

    void drawPath(const QPainterPath& path) override {
        const QPen pen = painter()->pen();
        const QRectF bounds = painter()->deviceTransform().mapRect(path.boundingRect());
        if (painter()->brush().style() != Qt::NoBrush)
            m_fills.push_back(bounds);
        if (painter()->brush().style() != Qt::NoBrush) {
            drawFilled(path, bounds);
            return;
        }
        if (!m_keepsFigures || !inks())
            return;
        // The outline of a filled shape (a tile's hairline, a checked box's
        // border) is the shape's edge, not a figure of its own: the filled
        // shape is what shows.
        const qreal reach = pen.widthF() * m_scale + m_scale;
        for (const QRectF& filled : m_fills)
            if (filled.adjusted(-reach, -reach, reach, reach).contains(bounds) &&
                bounds.adjusted(-reach, -reach, reach, reach).contains(filled))
                return;
        if (bounds.width() > kLargestStrokedFigure * m_scale ||
            bounds.height() > kLargestStrokedFigure * m_scale ||
            std::max(bounds.width(), bounds.height()) < 4.0 * m_scale)
            return;
        const qreal half = pen.widthF() / 2 + 1;
        record(ElementKind::symbol, QStringLiteral("figure"),
               path.boundingRect().adjusted(-half, -half, half, half), [&](QPainter& mask) {
                   mask.strokePath(
                       path, QPen(Qt::black, pen.widthF(), pen.style(), pen.capStyle(), pen.joinStyle()));
               });
    }

    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i) {
            QPainterPath path;
            path.addRect(rects[i]);
            drawPath(path);
        }
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        if (mode != PolylineMode)
            return; // a filled polygon is a ground
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        drawPath(path);
    }

    std::vector<InkRun> runs;

private:
    // A small filled shape is a glyph (a symbol's outline, an arrow head)
    // when it fills little of its box; a dot, a tile or a rounded ground
    // fills most of it and is no glyph.
    void drawFilled(const QPainterPath& path, const QRectF& bounds) {
        constexpr double kMostGlyphFill = 0.7;
        const QBrush brush = painter()->brush();
        if (painter()->opacity() < 0.05 ||
            (brush.style() == Qt::SolidPattern && brush.color().alpha() == 0) ||
            bounds.width() > kLargestGlyphImage * m_scale || bounds.height() > kLargestGlyphImage * m_scale ||
            std::max(bounds.width(), bounds.height()) < 4.0 * m_scale)
            return;
        record(ElementKind::symbol, QStringLiteral("symbol"), path.boundingRect(),
               [&](QPainter& mask) { mask.fillPath(path, Qt::black); });
        const InkRun& run = runs.back();
        double covered = 0;
        for (int y = 0; y < run.mask.height(); ++y) {
            const uchar* line = run.mask.constScanLine(y);
            for (int x = 0; x < run.mask.width(); ++x)
                covered += line[x] / 255.0;
        }
        if (covered > kMostGlyphFill * bounds.width() * bounds.height())
            runs.pop_back();
    }

    // Whether the painter leaves a mark: a pen of some colour, not faded out.
    [[nodiscard]] bool inks() const {
        const QPen pen = painter()->pen();
        return pen.style() != Qt::NoPen && pen.brush().style() != Qt::NoBrush && pen.color().alpha() > 0 &&
               painter()->opacity() >= 0.05;
    }

    void drawPicture(const QRectF& target, const QImage& image, const QRectF& source) {
        const QRectF bounds = painter()->deviceTransform().mapRect(target);
        if (bounds.width() > kLargestGlyphImage * m_scale || bounds.height() > kLargestGlyphImage * m_scale)
            return;
        if (painter()->opacity() < 0.05)
            return;
        const QImage part = image.copy(source.toAlignedRect());
        if (part.isNull() || !isGlyphPicture(part))
            return;
        record(ElementKind::symbol, QStringLiteral("picture"), target,
               [&](QPainter& mask) { mask.drawImage(target, part); });
    }

    // Draws the ink of `draw` into a coverage mask of where `local` (the
    // painter's coordinates) lands, clipped as the painter clips.
    template <typename Draw>
    void record(ElementKind kind, const QString& text, const QRectF& local, Draw draw) {
        const QTransform transform = painter()->deviceTransform();
        const QRect rect = transform.mapRect(local).toAlignedRect().adjusted(-1, -1, 1, 1) & m_bounds;
        if (rect.isEmpty())
            return;
        QImage mask(rect.size(), QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter painter(&mask);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                                   QPainter::SmoothPixmapTransform);
            painter.setTransform(transform * QTransform::fromTranslate(-rect.left(), -rect.top()));
            if (this->painter()->hasClipping())
                painter.setClipPath(this->painter()->clipPath());
            painter.setPen(Qt::black);
            painter.setFont(this->painter()->font());
            draw(painter);
        }
        runs.push_back({kind, text, rect, std::move(mask)});
    }

    int m_scale;
    QRect m_bounds;
    bool m_keepsFigures;
    std::vector<QRectF> m_fills; // where the shapes filled so far lie, in device pixels
};

class InkDevice final : public QPaintDevice {
public:
    InkDevice(int scale, QSize size)
        : m_size(size * scale)
        , m_engine(scale, m_size,
                   size.width() <= kLargestFigureWidget && size.height() <= kLargestFigureWidget) {}
    ~InkDevice() override = default;
    Q_DISABLE_COPY_MOVE(InkDevice)

    QPaintEngine* paintEngine() const override { return &m_engine; }
    [[nodiscard]] std::vector<InkRun> takeRuns() { return std::move(m_engine.runs); }

protected:
    int metric(PaintDeviceMetric metric) const override {
        // Fonts given in points measure as they do on the screen the page is on.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const int dpi = screen != nullptr ? qRound(screen->logicalDotsPerInch()) : 96;
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return qRound(m_size.width() * 25.4 / dpi);
        case PdmHeightMM:
            return qRound(m_size.height() * 25.4 / dpi);
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return dpi;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    mutable InkEngine m_engine;
};

} // namespace

std::vector<InkRun> paintedInk(QWidget& widget, int scale) {
    if (widget.size().isEmpty())
        return {};
    InkDevice device(scale, widget.size());
    QGraphicsEffect* effect = widget.graphicsEffect();
    const bool hadEffect = effect != nullptr && effect->isEnabled();
    if (hadEffect)
        effect->setEnabled(false);
    {
        QPainter painter(&device);
        painter.scale(scale, scale);
        widget.render(&painter, QPoint(), QRegion(), {});
    }
    if (hadEffect)
        effect->setEnabled(true);
    return device.takeRuns();
}

} // namespace kavro::screenshots
