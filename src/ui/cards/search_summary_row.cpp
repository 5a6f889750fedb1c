#include "ui/cards/search_summary_row.h"

#include "ui/cards/search_summary_card.h"
#include "ui/cards/summary_card.h"
#include "ui/design/color.h"
#include "ui/design/paint_helpers.h"
#include "ui/design/shapes.h"
#include "ui/design/theme_scope.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace kavro {

namespace {

// The toolkit's default spacing between stacked items.
constexpr qreal kStackSpacing = 8;
constexpr qreal kBadgeHorizontalPadding = 4;
constexpr qreal kBadgeVerticalPadding = 2;
constexpr qreal kBadgeRadius = 4;

// At most `maxLines` lines of `text` wrapped at `width`, the last elided when the text goes on.
QStringList wrapLines(const QString& text, const QFont& font, qreal width, int maxLines) {
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    int last = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            last = line.textStart();
            lines.append(metrics.elidedText(text.mid(last).simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace

void SearchSummaryRowPainter::paint(QPainter& painter, const QRectF& rect, const Row& row,
                                    const QPalette& palette, TextSize textSize) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    if (row.highlight > 0) {
        const QColor ground = faded(Color::slateGray.resolve(palette), kHighlightOpacity * row.highlight);
        painter.fillPath(continuousRoundedRect(rect, kHighlightRadius), ground);
    }

    const QRectF inner = rect.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    qreal left = inner.left();
    if (!row.capture.isNull()) {
        // Stretched to the frame, proportions not kept.
        const QRectF picture(left, inner.center().y() - kPictureSize.height() / 2, kPictureSize.width(),
                             kPictureSize.height());
        painter.save();
        painter.setClipPath(continuousRoundedRect(picture, kPictureRadius));
        painter.drawImage(picture, row.capture);
        painter.restore();
        left = picture.right() + kSpacing;
    }
    const qreal width = std::max<qreal>(1, inner.right() - left);
    const QColor text = Color::primary().resolve(palette);

    const QFont titleFace = medium(textFont(TextStyle::body, textSize));
    const QFont badgeFont = medium(textFont(TextStyle::caption, textSize));
    const QFont bodyFont = textFont(TextStyle::body3, textSize);
    const QFontMetricsF titleMetrics(titleFace);
    const QFontMetricsF badgeMetrics(badgeFont);
    const QFontMetricsF bodyMetrics(bodyFont);

    const QStringList body =
        row.summary.content().isEmpty()
            ? QStringList()
            : wrapLines(row.summary.content().first().content, bodyFont, width, kContentLines);
    const qreal badgeHeight = badgeMetrics.height() + 2 * kBadgeVerticalPadding;
    const qreal titleHeight = std::max(titleMetrics.height(), badgeHeight);
    qreal stackHeight = titleHeight;
    if (!body.isEmpty())
        stackHeight += kStackSpacing + body.size() * bodyMetrics.lineSpacing();
    qreal y = inner.center().y() - stackHeight / 2;

    // The badge at the trailing edge, the title in what is left.
    const QString source = searchSourceText(row.summary);
    const qreal badgeWidth =
        std::min(width / 2, badgeMetrics.horizontalAdvance(source) + 2 * kBadgeHorizontalPadding);
    const QRectF badge(left + width - badgeWidth, y + (titleHeight - badgeHeight) / 2, badgeWidth,
                       badgeHeight);
    if (!source.isEmpty()) {
        painter.fillPath(continuousRoundedRect(badge, kBadgeRadius),
                         faded(Color::accentBlue.resolve(palette), kBadgeTintOpacity));
        painter.setPen(faded(text, kFadedOpacity));
        painter.setFont(badgeFont);
        const QRectF badgeText = badge.adjusted(kBadgeHorizontalPadding, 0, -kBadgeHorizontalPadding, 0);
        painter.drawText(badgeText, Qt::AlignCenter,
                         badgeMetrics.elidedText(source, Qt::ElideRight, badgeText.width()));
    }
    const qreal titleWidth = std::max<qreal>(0, badge.left() - kStackSpacing - left);
    painter.setPen(text);
    painter.setFont(titleFace);
    painter.drawText(QRectF(left, y, titleWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(row.summary.title(), Qt::ElideRight, titleWidth));
    y += titleHeight;

    if (!body.isEmpty()) {
        y += kStackSpacing;
        painter.setPen(faded(text, kFadedOpacity));
        painter.setFont(bodyFont);
        for (const QString& line : body) {
            painter.drawText(QPointF(left, y + bodyMetrics.ascent()), line);
            y += bodyMetrics.lineSpacing();
        }
    }
    painter.restore();
}

QImage SearchSummaryRowPainter::renderCardCapture(const Summary& summary) {
    // Outside any window: the card sees only the theme set here and the
    // default (small) text size, whatever the user's.
    SummaryCard card(summary, /*condensed=*/false);
    card.setAttribute(Qt::WA_DontShowOnScreen);
    setThemeFile(card, summaryTheme(summary));
    card.resize(kCaptureSize);
    QImage image(kCaptureSize, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(1.0);
    image.fill(Qt::transparent);
    card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool SearchSummaryRowPainter::isSelected(const Summary& summary, const std::optional<Summary>& selected) {
    return selected.has_value() && *selected == summary;
}

SearchSummaryRow::SearchSummaryRow(Summary summary, QWidget* parent)
    : QWidget(parent)
    , m_summary(std::move(summary)) {
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(SearchSummaryRowPainter::kHeight));
    connect(&m_highlight, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

SearchSummaryRow::~SearchSummaryRow() = default;

void SearchSummaryRow::setSelectedSummary(std::optional<Summary> selected) {
    m_selected = std::move(selected);
    updateHighlight();
}

bool SearchSummaryRow::isSelected() const {
    return SearchSummaryRowPainter::isSelected(m_summary, m_selected);
}

void SearchSummaryRow::renderCardCapture() {
    m_cardCapture = SearchSummaryRowPainter::renderCardCapture(m_summary);
    update();
}

QSize SearchSummaryRow::sizeHint() const {
    return {480, static_cast<int>(SearchSummaryRowPainter::kHeight)};
}

void SearchSummaryRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    SearchSummaryRowPainter::paint(painter, rect(), {m_summary, m_cardCapture, m_highlight.value()},
                                   palette(), textSize(*this));
}

void SearchSummaryRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    renderCardCapture();
}

void SearchSummaryRow::enterEvent(QEnterEvent* event) {
    m_hovering = true;
    updateHighlight();
    QWidget::enterEvent(event);
}

void SearchSummaryRow::leaveEvent(QEvent* event) {
    m_hovering = false;
    updateHighlight();
    QWidget::leaveEvent(event);
}

void SearchSummaryRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void SearchSummaryRow::updateHighlight() {
    const qreal target = (m_hovering || isSelected()) ? 1.0 : 0.0;
    if (isVisible())
        m_highlight.animateTo(target, Animation::defaultAnimation());
    else
        m_highlight.jumpTo(target);
}

} // namespace kavro
