#include "painted_ink.h"

#include "ui/symbols/symbol_glyphs.h"

#include <QFontInfo>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QHash>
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

// A picture larger than this (points, either side) is no glyph of its own:
// an illustration, a photograph or a cached rendering (whose marks are
// measured from its pixels). Neither is a larger filled shape or stroked figure.
constexpr int kLargestGlyphImage = 96;
constexpr int kLargestStrokedFigure = 40;
// A picture is a glyph when it has a shape: pixels of solid ink and pixels
// of none. A soft shadow or a glow has no solid pixel; a photograph no empty one.
constexpr int kSolidAlpha = 230;
constexpr int kEmptyAlpha = 16;
// A picture drawn from a cache has a ground when this share of its opaque
// pixels shows one colour; a photograph or a gradient has none.
constexpr double kGroundShare = 0.4;
// A pixel of such a picture is part of a mark when one of its channels
// differs from the ground by this much (pale text on white does by 30 and more).
constexpr int kMarkDifference = 16;
// A mark lower than this (points) is a rule or a divider, not text or a symbol.
constexpr double kLowestMark = 3.0;
// Marks from a picture this high (points) are large text, as a line of
// 18-pixel text is about this high from its capitals' tops to its descenders.
constexpr double kLargeMarkHeight = 16.0;
// Marks taller than this are a drawing's shapes, not a line of text.
constexpr double kTallestMark = 48.0;
// A line of text is several separate glyphs; a bar, a blob or a drawing's
// single shape is one.
constexpr int kFewestGlyphs = 3;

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
    InkEngine(int scale, QSize deviceSize)
        : QPaintEngine(AllFeatures)
        , m_scale(scale)
        , m_bounds(QPoint(), deviceSize) {}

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
        InkRun* run = record(kind, text, local, [&](QPainter& mask) { mask.drawTextItem(p, item); });
        if (run != nullptr && kind != ElementKind::symbol)
            run->pointSize = points;
    }

    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) override {
        drawPicture(target, pixmap.toImage(), source);
    }

    void drawImage(const QRectF& target, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags) override {
        drawPicture(target, image, source);
    }

    void drawPath(const QPainterPath& path) override {
        drawShape(path, painter()->brush().style() != Qt::NoBrush);
    }

    // A filled shape, or (not `filled`) a stroked one.
    void drawShape(const QPainterPath& path, bool filled) {
        const QPen pen = painter()->pen();
        const QRectF bounds = painter()->deviceTransform().mapRect(path.boundingRect());
        if (filled) {
            dimWhatLiesUnder(path);
            m_fills.push_back(bounds);
            drawFilled(path, bounds);
            return;
        }
        if (!inks())
            return;
        // The outline of a filled shape (a tile's hairline, a checked box's
        // border) is the shape's edge, not a figure of its own: the filled
        // shape is what shows.
        const qreal reach = pen.widthF() * m_scale + m_scale;
        for (const QRectF& filled : m_fills)
            if (filled.adjusted(-reach, -reach, reach, reach).contains(bounds) &&
                bounds.adjusted(-reach, -reach, reach, reach).contains(filled))
                return;
        // A figure is small (a ring, a chevron, an arrow), wherever it lies
        // and however large the widget drawing it: a larger stroke is a
        // frame or a card's edge, and a straight one a divider or a rule.
        if (bounds.width() > kLargestStrokedFigure * m_scale ||
            bounds.height() > kLargestStrokedFigure * m_scale ||
            std::max(bounds.width(), bounds.height()) < 4.0 * m_scale ||
            std::min(bounds.width(), bounds.height()) < 1.0 * m_scale)
            return;
        // A piece of the widget's own frame (a rounded corner of a field's
        // border, half of one, a side with its corners) runs along an edge,
        // its stroke on it, or reaches two edges, without going round the
        // whole widget; the outline of a whole small widget (a checkbox's)
        // is its figure, and so is a figure that only comes near one edge
        // (a checkbox's ring 2 points from the side of a small row).
        const QRectF device(m_bounds);
        const auto edgesWithin = [&](qreal distance) {
            return int(bounds.left() <= device.left() + distance) +
                   int(bounds.top() <= device.top() + distance) +
                   int(bounds.right() >= device.right() - distance) +
                   int(bounds.bottom() >= device.bottom() - distance);
        };
        const qreal edge = pen.widthF() * m_scale + 2 * m_scale;
        const qreal onEdge = (pen.widthF() / 2 + 1) * m_scale;
        const bool whole =
            bounds.width() >= device.width() - 2 * edge && bounds.height() >= device.height() - 2 * edge;
        if (!whole && (edgesWithin(onEdge) >= 1 || edgesWithin(edge) >= 2))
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

    // A polyline is a stroked figure; a filled polygon (an arrow head, a
    // caption's arrow drawn as one shape) a filled one, judged as any fill is.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        if (mode == PolylineMode) {
            drawShape(path, false);
            return;
        }
        path.closeSubpath();
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        drawShape(path, painter()->brush().style() != Qt::NoBrush);
    }

    std::vector<InkRun> runs;

private:
    // What a widget fills over an ink it drew before (a scrim over a picture
    // of what lies behind, a fade over a card's last lines) hides or dims it
    // on purpose, as something drawn above it by another widget does: those
    // pixels of the ink no longer count.
    void dimWhatLiesUnder(const QPainterPath& path) {
        const QRect bounds = painter()->deviceTransform().mapRect(path.boundingRect()).toAlignedRect();
        for (InkRun& run : runs) {
            const QRect overlap = run.rect & bounds.adjusted(-1, -1, 1, 1);
            if (overlap.isEmpty())
                continue;
            QImage cover(run.rect.size(), QImage::Format_ARGB32_Premultiplied);
            cover.fill(Qt::transparent);
            {
                QPainter onto(&cover);
                onto.setRenderHint(QPainter::Antialiasing);
                onto.setTransform(painter()->deviceTransform() *
                                  QTransform::fromTranslate(-run.rect.left(), -run.rect.top()));
                if (painter()->hasClipping())
                    onto.setClipPath(painter()->clipPath());
                onto.setOpacity(painter()->opacity());
                onto.fillPath(path, painter()->brush());
            }
            for (int y = 0; y < cover.height(); ++y) {
                const auto* covering = reinterpret_cast<const QRgb*>(cover.constScanLine(y));
                uchar* ink = run.mask.scanLine(y);
                for (int x = 0; x < cover.width(); ++x)
                    if (qAlpha(covering[x]) >= kCoveringAlpha)
                        ink[x] = 0;
            }
        }
    }

    // A small filled shape is a glyph (a symbol's outline, an arrow head)
    // when it fills little of its box; a tile or a rounded ground fills most
    // of it and is no glyph. A dot (a radio's mark, a page's) is small
    // enough to be read however much of its box it fills.
    void drawFilled(const QPainterPath& path, const QRectF& bounds) {
        constexpr double kMostGlyphFill = 0.7;
        constexpr double kLargestDot = 12.0;
        const QBrush brush = painter()->brush();
        if (painter()->opacity() < 0.05 ||
            (brush.style() == Qt::SolidPattern && brush.color().alpha() == 0) ||
            bounds.width() > kLargestGlyphImage * m_scale || bounds.height() > kLargestGlyphImage * m_scale ||
            std::max(bounds.width(), bounds.height()) < 4.0 * m_scale)
            return;
        const InkRun* run = record(ElementKind::symbol, QStringLiteral("symbol"), path.boundingRect(),
                                   [&](QPainter& mask) { mask.fillPath(path, Qt::black); });
        if (run == nullptr)
            return;
        double covered = 0;
        for (int y = 0; y < run->mask.height(); ++y) {
            const uchar* line = run->mask.constScanLine(y);
            for (int x = 0; x < run->mask.width(); ++x)
                covered += line[x] / 255.0;
        }
        const bool dot = std::max(bounds.width(), bounds.height()) <= kLargestDot * m_scale;
        if (!dot && covered > kMostGlyphFill * bounds.width() * bounds.height())
            runs.pop_back();
    }

    // Whether the painter leaves a mark: a pen of some colour, not faded out.
    [[nodiscard]] bool inks() const {
        const QPen pen = painter()->pen();
        return pen.style() != Qt::NoPen && pen.brush().style() != Qt::NoBrush && pen.color().alpha() > 0 &&
               painter()->opacity() >= 0.05;
    }

    void drawPicture(const QRectF& target, const QImage& image, const QRectF& source) {
        if (painter()->opacity() < 0.05)
            return;
        const QImage part = image.copy(source.toAlignedRect());
        if (part.isNull())
            return;
        const QRectF bounds = painter()->deviceTransform().mapRect(target);
        if (bounds.width() <= kLargestGlyphImage * m_scale &&
            bounds.height() <= kLargestGlyphImage * m_scale && isGlyphPicture(part)) {
            record(ElementKind::symbol, QStringLiteral("picture"), target,
                   [&](QPainter& mask) { mask.drawImage(target, part); });
            return;
        }
        drawMarksOf(target, part);
    }

    // A picture drawn from a cache (a card rendered once, a result row's
    // picture) holds its text and symbols as pixels: its marks are what
    // differs from its ground, the colour most of its opaque pixels show,
    // each line of them (split where it has a wide gap) a run of its own. A
    // photograph or a gradient has no such ground; a picture mostly of
    // nothing (a logo, a drawing) is no cached rendering: neither holds marks.
    void drawMarksOf(const QRectF& target, const QImage& part) {
        const QImage argb = part.convertToFormat(QImage::Format_ARGB32);
        const int width = argb.width();
        const int height = argb.height();
        QHash<QRgb, int> counts;
        int opaque = 0;
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < width; ++x)
                if (qAlpha(line[x]) >= kSolidAlpha) {
                    ++opaque;
                    ++counts[line[x] | 0xff000000u];
                }
        }
        if (opaque < width * height / 2)
            return;
        QRgb ground = 0;
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                ground = it.key();
            }
        if (most < kGroundShare * opaque)
            return;
        // How far each pixel differs from the ground; 0 for the ground and for what is nearly clear.
        std::vector<int> difference(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        std::vector<int> rowMarks(static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                if (qAlpha(line[x]) < 128)
                    continue;
                const int d = std::max({std::abs(qRed(line[x]) - qRed(ground)),
                                        std::abs(qGreen(line[x]) - qGreen(ground)),
                                        std::abs(qBlue(line[x]) - qBlue(ground))});
                if (d < kMarkDifference)
                    continue;
                difference[static_cast<std::size_t>(y * width + x)] = d;
                ++rowMarks[static_cast<std::size_t>(y)];
            }
        }
        const double across = target.width() / width;
        const double down = target.height() / height;
        const QTransform& device = painter()->deviceTransform();
        const double points = std::hypot(device.m22(), device.m21()) * down / m_scale;
        const auto at = [&](int x, int y) { return difference[static_cast<std::size_t>(y * width + x)]; };
        int y = 0;
        while (y < height) {
            if (rowMarks[static_cast<std::size_t>(y)] == 0) {
                ++y;
                continue;
            }
            // A line: rows of marks, a single clear row inside it allowed.
            const int top = y;
            int bottom = y;
            while (y < height && (rowMarks[static_cast<std::size_t>(y)] > 0 ||
                                  (y + 1 < height && rowMarks[static_cast<std::size_t>(y + 1)] > 0))) {
                if (rowMarks[static_cast<std::size_t>(y)] > 0)
                    bottom = y;
                ++y;
            }
            const int gap = std::max(6, bottom - top + 1);
            int x = 0;
            while (x < width) {
                bool marked = false;
                for (int row = top; row <= bottom && !marked; ++row)
                    marked = at(x, row) > 0;
                if (!marked) {
                    ++x;
                    continue;
                }
                const int left = x;
                int right = x;
                for (int clear = 0; x < width && clear < gap; ++x) {
                    bool column = false;
                    for (int row = top; row <= bottom && !column; ++row)
                        column = at(x, row) > 0;
                    clear = column ? 0 : clear + 1;
                    if (column)
                        right = x;
                }
                addMark(target, QRect(QPoint(left, top), QPoint(right, bottom)), at, across, down, points);
            }
        }
    }

    // How many separate shapes (8-connected) the marks in `box` make, counted up to kFewestGlyphs.
    template <typename Difference>
    static int glyphsIn(const QRect& box, const Difference& at) {
        std::vector<char> seen(static_cast<std::size_t>(box.width()) *
                               static_cast<std::size_t>(box.height()));
        const auto index = [&](int x, int y) {
            return static_cast<std::size_t>((y - box.top()) * box.width() + x - box.left());
        };
        int glyphs = 0;
        std::vector<QPoint> stack;
        for (int y = box.top(); y <= box.bottom() && glyphs < kFewestGlyphs; ++y)
            for (int x = box.left(); x <= box.right() && glyphs < kFewestGlyphs; ++x) {
                if (at(x, y) == 0 || seen[index(x, y)] != 0)
                    continue;
                ++glyphs;
                stack.push_back({x, y});
                seen[index(x, y)] = 1;
                while (!stack.empty()) {
                    const QPoint p = stack.back();
                    stack.pop_back();
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const QPoint q(p.x() + dx, p.y() + dy);
                            if (!box.contains(q) || at(q.x(), q.y()) == 0 || seen[index(q.x(), q.y())] != 0)
                                continue;
                            seen[index(q.x(), q.y())] = 1;
                            stack.push_back(q);
                        }
                }
            }
        return glyphs;
    }

    template <typename Difference>
    void addMark(const QRectF& target, QRect box, const Difference& at, double across, double down,
                 double pointsPerPixel) {
        // The box's own top and bottom: the rows of this stretch that hold marks.
        int top = box.bottom();
        int bottom = box.top();
        int marks = 0;
        int strongest = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (const int d = at(x, y); d > 0) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    ++marks;
                    strongest = std::max(strongest, d);
                }
        box.setTop(top);
        box.setBottom(bottom);
        const double high = box.height() * pointsPerPixel;
        if (marks < 8 || high < kLowestMark || high > kTallestMark || glyphsIn(box, at) < kFewestGlyphs)
            return;
        QImage coverage(box.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < box.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(coverage.scanLine(y));
            for (int x = 0; x < box.width(); ++x)
                line[x] = qRgba(0, 0, 0, std::min(255, at(box.left() + x, box.top() + y) * 255 / strongest));
        }
        const QRectF local(target.x() + box.x() * across, target.y() + box.y() * down, box.width() * across,
                           box.height() * down);
        if (InkRun* run = record(high >= kLargeMarkHeight ? ElementKind::largeText : ElementKind::text,
                                 QStringLiteral("picture"), local,
                                 [&](QPainter& mask) { mask.drawImage(local, coverage); }))
            run->fromPicture = true;
    }

    // Draws the ink of `draw` into a coverage mask of where `local` (the
    // painter's coordinates) lands, clipped as the painter clips.
    // Returns the run recorded; none when it lies outside the device.
    template <typename Draw>
    InkRun* record(ElementKind kind, const QString& text, const QRectF& local, Draw draw) {
        const QTransform transform = painter()->deviceTransform();
        const QRect rect = transform.mapRect(local).toAlignedRect().adjusted(-1, -1, 1, 1) & m_bounds;
        if (rect.isEmpty())
            return nullptr;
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
        return &runs.back();
    }

    int m_scale;
    QRect m_bounds;
    std::vector<QRectF> m_fills; // where the shapes filled so far lie, in device pixels
};

class InkDevice final : public QPaintDevice {
public:
    InkDevice(int scale, QSize size)
        : m_size(size * scale)
        , m_engine(scale, m_size) {}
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
