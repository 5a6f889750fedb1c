#include "ui/cards/search_summary_card.h"

#include "summarization/theme_id_provider.h"
#include "ui/cards/summary_source.h"
#include "ui/design/paint_helpers.h"
#include "ui/design/shapes.h"
#include "ui/design/theme_scope.h"
#include "ui/symbols/sf_symbol.h"
#include "ui/symbols/symbol_painter.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace kavro {

namespace {

// The toolkit's default spacing between stacked items.
constexpr qreal kSpacing = 8;

} // namespace

QStringList SearchSummaryCardPainter::wrapLines(const QString& text, const QFont& font, qreal width,
                                                qreal height) {
    const QFontMetricsF metrics(font);
    const int maxLines = std::max(1, static_cast<int>(height / metrics.lineSpacing()));
    // The text layout draws a line feed as nothing: the sentences either side
    // would run together. As line separators they end their lines.
    QString laidOut = text;
    laidOut.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    laidOut.replace(QLatin1Char('\r'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == maxLines) {
            lines.last() = metrics.elidedText(lines.last() + QChar(0x2026), Qt::ElideRight, width);
            break;
        }
        QString shown = laidOut.mid(line.textStart(), line.textLength());
        shown.remove(QChar::LineSeparator);
        lines.append(shown.trimmed());
    }
    layout.endLayout();
    return lines;
}

ThemeFile summaryTheme(const Summary& summary) {
    const auto themes = ThemeFactory::selectableThemes();
    return themes.at(static_cast<std::size_t>(NextThemeIDProvider::themeIndex(summary.themeColor())));
}

QString searchSourceText(const Summary& summary) {
    return sourceLabel(summary.url()).toUpper();
}

QRectF SearchSummaryCardPainter::cardRect(const QRectF& offered) {
    const qreal ratio = kMaximumSize.width() / kMaximumSize.height();
    qreal width = std::min({offered.width(), kMaximumSize.width(), offered.height() * ratio});
    width = std::max<qreal>(0, width);
    const QSizeF size(width, width / ratio);
    return {offered.center() - QPointF(size.width() / 2, size.height() / 2), size};
}

void SearchSummaryCardPainter::paint(QPainter& painter, const QRectF& card, const Summary& summary,
                                     const ThemeFile& theme, const QPalette& palette, TextSize textSize) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPainterPath shape = continuousRoundedRect(card, kCornerRadius);
    painter.fillPath(shape, theme.ice().resolve(palette));
    painter.setClipPath(shape);

    const QRectF inner = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QColor dried = theme.dried().resolve(palette);
    QColor faded = dried;
    faded.setAlphaF(faded.alphaF() * kSourceOpacity);

    const QFont sourceFont = medium(textFont(TextStyle::caption, textSize));
    const QFont titleFace = medium(titleFont(TextStyle::body, textSize));
    const QFont bodyFont = textFont(TextStyle::body3, textSize);
    const QFontMetricsF sourceMetrics(sourceFont);
    const QFontMetricsF titleMetrics(titleFace);
    const QFontMetricsF bodyMetrics(bodyFont);

    // Heights first, so a short stack sits in the middle of the card.
    const qreal sourceHeight = sourceMetrics.height();
    const qreal textTop = sourceHeight + kSpacing;
    const qreal available = std::max<qreal>(0, inner.height() - textTop);
    const QStringList title = wrapLines(summary.title(), titleFace, inner.width(), available);
    qreal used = title.size() * titleMetrics.lineSpacing();
    QStringList body;
    const bool hasContent = !summary.content().isEmpty();
    if (hasContent && available - used - kSpacing >= bodyMetrics.lineSpacing())
        body = wrapLines(summary.content().first().content, bodyFont, inner.width(),
                         available - used - kSpacing);
    if (!body.isEmpty())
        used += kSpacing + body.size() * bodyMetrics.lineSpacing();
    const qreal stackHeight = textTop + used;
    qreal y = inner.top() + std::max<qreal>(0, (inner.height() - stackHeight) / 2);

    // The source line.
    const QRectF mark(inner.left(), y, sourceHeight, sourceHeight);
    paintSymbol(painter, mark, SFSymbol::line_3_horizontal, faded);
    painter.setPen(faded);
    painter.setFont(sourceFont);
    const QRectF sourceRect(mark.right() + kSpacing, y, inner.right() - mark.right() - kSpacing,
                            sourceHeight);
    painter.drawText(sourceRect, Qt::AlignLeft | Qt::AlignVCenter,
                     sourceMetrics.elidedText(searchSourceText(summary), Qt::ElideRight, sourceRect.width()));
    y += textTop;

    // The text block; always plain text.
    painter.setPen(dried);
    painter.setFont(titleFace);
    for (const QString& line : title) {
        painter.drawText(QPointF(inner.left(), y + titleMetrics.ascent()), line);
        y += titleMetrics.lineSpacing();
    }
    if (!body.isEmpty()) {
        y += kSpacing;
        painter.setFont(bodyFont);
        for (const QString& line : body) {
            painter.drawText(QPointF(inner.left(), y + bodyMetrics.ascent()), line);
            y += bodyMetrics.lineSpacing();
        }
    }
    painter.restore();
}

SearchSummaryCard::SearchSummaryCard(Summary summary, QWidget* parent)
    : QWidget(parent)
    , m_summary(std::move(summary)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setThemeFile(*this, summaryTheme(m_summary));
}

SearchSummaryCard::~SearchSummaryCard() = default;

void SearchSummaryCard::setSummary(Summary summary) {
    m_summary = std::move(summary);
    setThemeFile(*this, summaryTheme(m_summary));
    update();
}

QSize SearchSummaryCard::sizeHint() const {
    return SearchSummaryCardPainter::kMaximumSize.toSize();
}

void SearchSummaryCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    SearchSummaryCardPainter::paint(painter, SearchSummaryCardPainter::cardRect(rect()), m_summary,
                                    themeFile(*this), palette(), textSize(*this));
}

void SearchSummaryCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

} // namespace kavro
