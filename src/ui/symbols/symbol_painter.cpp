#include "ui/symbols/symbol_painter.h"

#include "ui/symbols/sf_symbol.h"
#include "ui/symbols/symbol_glyphs.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QRawFont>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kavro {
namespace {

// Glyph outlines are taken at one size and scaled: paths need no hinting.
constexpr int kReferencePixelSize = 96;
// The stroke that thickens a glyph, as a share of its type size: heavier closes the gaps of outlined icons.
qreal weightStroke(SymbolWeight weight) {
    switch (weight) {
    case SymbolWeight::bold:
        return 1.0 / 36;
    case SymbolWeight::black:
        return 1.0 / 14;
    case SymbolWeight::regular:
        break;
    }
    return 0.0;
}

// Registers a font of symbols once; answers its family as the database knows it.
QString registeredFamily(QLatin1StringView family, QLatin1StringView file) {
    if (QFontDatabase::families().contains(QString(family)))
        return QString(family);
    const int id = QFontDatabase::addApplicationFont(QString(file));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString(family) : families.first();
}

QString symbolFontFamily(SymbolFont font) {
    if (font == SymbolFont::brands) {
        static const QString brands = registeredFamily(kBrandFontFamily, kBrandFontFile);
        return brands;
    }
    static const QString material = registeredFamily(kSymbolFontFamily, kSymbolFontFile);
    return material;
}

// The font a glyph's outline is taken from.
QFont referenceFont(SymbolFont symbolFont) {
    QFont font(symbolFontFamily(symbolFont));
    font.setPixelSize(kReferencePixelSize);
    return font;
}

// The icon font's bytes, read from the file that names it. The font
// database may know the family from a WOFF2 copy as well (Debian installs
// one beside the TrueType file) and pick that one, whose decompression alone
// cost a start 27 M instructions before its first window was painted.
const QByteArray& symbolFontData(SymbolFont font) {
    const auto read = [](QLatin1StringView file) {
        QFile reader{QString(file)};
        return reader.open(QIODevice::ReadOnly) ? reader.readAll() : QByteArray();
    };
    if (font == SymbolFont::brands) {
        static const QByteArray brands = read(kBrandFontFile);
        return brands;
    }
    static const QByteArray material = read(kSymbolFontFile);
    return material;
}

// The glyph's outline in a box of kReferencePixelSize, origin top-left; empty when unavailable.
QPainterPath readGlyphPath(const SymbolGlyph& glyph) {
    const QString family = symbolFontFamily(glyph.font);
    const char32_t codepoint = glyph.codepoint;
    QRawFont raw(symbolFontData(glyph.font), kReferencePixelSize);
    if (!raw.isValid() || raw.familyName() != family)
        raw = QRawFont::fromFont(referenceFont(glyph.font));
    if (!raw.isValid() || raw.familyName() != family || !raw.supportsCharacter(codepoint))
        return {};
    const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&codepoint, 1));
    if (glyphs.size() != 1 || glyphs.first() == 0)
        return {};
    QPainterPath path = raw.pathForGlyph(glyphs.first());
    // The icon font's em box runs from the ascent above the baseline down to the descent.
    const qreal emHeight = raw.ascent() + raw.descent();
    const qreal scale = emHeight > 0 ? kReferencePixelSize / emHeight : 1.0;
    QTransform toBox;
    toBox.scale(scale, scale);
    toBox.translate(0, raw.ascent());
    return toBox.map(path);
}

// Each glyph's outline is read once: a font read from its bytes is an engine
// of its own, not one the font cache keeps.
QPainterPath glyphPath(const SymbolGlyph& glyph) {
    static std::mutex guard;
    static QHash<QPair<int, char32_t>, QPainterPath> outlines;
    const QPair<int, char32_t> key(static_cast<int>(glyph.font), glyph.codepoint);
    const std::lock_guard lock(guard);
    const auto known = outlines.constFind(key);
    if (known != outlines.cend())
        return *known;
    return *outlines.insert(key, readGlyphPath(glyph));
}

QRectF centredSquare(const QRectF& rect) {
    const qreal side = std::min(rect.width(), rect.height());
    return {rect.center().x() - side / 2, rect.center().y() - side / 2, side, side};
}

QString customImagePath(const QString& name, const char* suffix) {
    return kImageResourcePrefix + name + QLatin1String(suffix);
}

// Where an image of `natural` size goes in `rect`: all of it when stretched, else fitted and centred.
QRectF imageTarget(QSizeF natural, const QRectF& rect, SymbolSizing sizing) {
    if (sizing == SymbolSizing::stretch)
        return rect;
    natural.scale(rect.size(), Qt::KeepAspectRatio);
    return {rect.center() - QPointF(natural.width(), natural.height()) / 2, natural};
}

// The custom images drawn as templates: in the colour they are asked for,
// as a symbol is (the sign-out mark beside its label); every other custom
// image (the product's logo, a brand's mark) keeps its own colours.
bool isTemplateImage(const QString& name) {
    return name == QLatin1String("logout");
}

bool paintCustomImage(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color,
                      SymbolSizing sizing) {
    if (name.isEmpty())
        return false;
    QImage picture;
    QRectF target;
    const qreal scale =
        std::max<qreal>(1.0, painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0) *
        std::max<qreal>(1.0, std::hypot(painter.worldTransform().m11(), painter.worldTransform().m12()));
    const QString svgPath = customImagePath(name, ".svg");
    if (QFile::exists(svgPath)) {
        QSvgRenderer renderer(svgPath);
        if (!renderer.isValid())
            return false;
        target = imageTarget(renderer.defaultSize(), rect, sizing);
        picture = QImage((target.size() * scale).toSize().expandedTo(QSize(1, 1)),
                         QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter onto(&picture);
        renderer.render(&onto, QRectF(QPointF(), QSizeF(picture.size())));
    } else {
        const QString pngPath = customImagePath(name, ".png");
        if (!QFile::exists(pngPath))
            return false;
        QPixmap pixmap;
        if (!QPixmapCache::find(pngPath, &pixmap)) {
            if (!pixmap.load(pngPath))
                return false;
            QPixmapCache::insert(pngPath, pixmap);
        }
        target = imageTarget(pixmap.size(), rect, sizing);
        picture = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (isTemplateImage(name)) {
        QPainter tint(&picture);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(picture.rect(), color);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture, QRectF(picture.rect()));
    painter.restore();
    return true;
}

bool paintGlyph(QPainter& painter, const QRectF& rect, SFSymbolName name, const QColor& color,
                SymbolWeight weight, SymbolSizing sizing) {
    const auto glyph = symbolGlyph(name);
    if (!glyph)
        return false;
    const QPainterPath path = glyphPath(*glyph);
    if (path.isEmpty())
        return false;
    // Drawn in the reference box, then mapped: the weight's stroke belongs to the glyph and scales with it.
    const qreal stroke = kReferencePixelSize * weightStroke(weight);
    const QRectF ink = path.boundingRect().adjusted(-stroke / 2, -stroke / 2, stroke / 2, stroke / 2);
    if (ink.isEmpty())
        return false;
    QTransform toTarget;
    if (sizing == SymbolSizing::stretch) {
        toTarget.translate(rect.left(), rect.top());
        toTarget.scale(rect.width() / ink.width(), rect.height() / ink.height());
        toTarget.translate(-ink.left(), -ink.top());
    } else {
        // The icon font pads its glyphs inside the em box by different
        // amounts; the ink itself is scaled to the symbol's size, so a symbol
        // reads as large as the text beside it and every symbol as large as
        // the others.
        const QRectF box = centredSquare(rect);
        const qreal scale = box.width() / std::max(ink.width(), ink.height());
        toTarget.translate(box.center().x(), box.center().y());
        toTarget.scale(scale, scale);
        toTarget.translate(-ink.center().x(), -ink.center().y());
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(toTarget, true);
    painter.fillPath(path, color);
    if (stroke > 0.0)
        painter.strokePath(path, QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.restore();
    return true;
}

class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(SFSymbol symbol, QColor color, SymbolWeight weight)
        : m_symbol(std::move(symbol))
        , m_color(color)
        , m_weight(weight) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor color = m_color;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4f);
        paintSymbol(*painter, rect, m_symbol, color, m_weight);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    [[nodiscard]] QIconEngine* clone() const override {
        return new SymbolIconEngine(m_symbol, m_color, m_weight);
    }
    [[nodiscard]] QString key() const override { return QStringLiteral("kavro-symbol"); }

private:
    SFSymbol m_symbol;
    QColor m_color;
    SymbolWeight m_weight;
};

} // namespace

void paintSymbol(QPainter& painter, const QRectF& rect, const SFSymbol& symbol, const QColor& color,
                 SymbolWeight weight, SymbolSizing sizing) {
    if (rect.isEmpty())
        return;
    const QRectF box = sizing == SymbolSizing::stretch ? rect : centredSquare(rect);
    const bool drawn = symbol.isCustom()
                           ? paintCustomImage(painter, box, symbol.rawValue(), color, sizing)
                           : paintGlyph(painter, box, *symbol.symbolName(), color, weight, sizing);
    if (!drawn) {
        qWarning("%s \"%s\"", kMissingSymbolMessage, qUtf8Printable(symbol.rawValue()));
        paintMissingSymbol(painter, box, color);
    }
}

void paintMissingSymbol(QPainter& painter, const QRectF& rect, const QColor& color) {
    const QRectF box = centredSquare(rect);
    const qreal side = box.width();
    if (side <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, std::max(1.0, side / 16), Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal inset = side / 8;
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), side / 8, side / 8);
    QFont font = painter.font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(side * 0.5))));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
    painter.restore();
}

std::vector<QFont> symbolFaces() {
    return {referenceFont(SymbolFont::material), referenceFont(SymbolFont::brands)};
}

bool hasSymbolImage(const SFSymbol& symbol) {
    if (symbol.isCustom()) {
        const QString name = symbol.rawValue();
        if (name.isEmpty())
            return false;
        if (QFile::exists(customImagePath(name, ".svg")))
            return QSvgRenderer(customImagePath(name, ".svg")).isValid();
        return !QImageReader(customImagePath(name, ".png")).size().isEmpty();
    }
    const auto glyph = symbolGlyph(*symbol.symbolName());
    return glyph && !glyphPath(*glyph).isEmpty();
}

QIcon symbolIcon(const SFSymbol& symbol, const QColor& color, SymbolWeight weight) {
    return QIcon(new SymbolIconEngine(symbol, color, weight));
}

} // namespace kavro
