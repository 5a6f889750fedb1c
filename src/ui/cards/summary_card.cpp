#include "ui/cards/summary_card.h"

#include "ui/cards/cards_texts.h"
#include "ui/cards/link_preview_card.h"
#include "ui/cards/summary_source.h"
#include "ui/design/focus_ring.h"
#include "ui/design/layer_effect.h"
#include "ui/design/pressable.h"
#include "ui/design/shapes.h"
#include "ui/design/text_style.h"
#include "ui/design/theme_scope.h"
#include "ui/symbols/sf_symbol.h"
#include "ui/symbols/symbol_painter.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <optional>
#include <vector>

namespace kavro {

namespace {

constexpr qreal kDateRowSpacing = 24;
constexpr qreal kContentSpacing = 16;
constexpr qreal kContentSeparatorPadding = 32;
constexpr int kCondensedTitleSize = 24;
constexpr int kFullTitleSize = 64;
constexpr double kDateRowOpacity = 0.8;
constexpr double kShadowOpacity = 0.32;
constexpr qreal kShadowRadius = 10;
constexpr int kTitleLines = 3;
constexpr qreal kTitleMinimumScale = 0.3;
// The link preview's margin inside the card.
constexpr qreal kLinkPreviewMargin = 8;
// The notice of an entry without a summary: laid as a content section is
// (a divider, its padding, a heading and a text 12 points apart), its pill
// at the card's bottom.
struct NoticeGaps {
    qreal aboveDivider; // between the title and the divider
    qreal separator;    // between the divider and the heading
    qreal spacing;      // between the heading, the detail and the pill
};
constexpr NoticeGaps kCardNoticeGaps{kContentSpacing, kContentSeparatorPadding, 12};
// A condensed card (a grid cell) is short: tighter, so the cause keeps its lines.
constexpr NoticeGaps kCondensedNoticeGaps{kContentSpacing, kContentSeparatorPadding / 2, 6};
// Any card too short for its notice under the smallest title.
constexpr NoticeGaps kTightNoticeGaps{kContentSpacing / 2, kContentSeparatorPadding / 2, 6};
// The shortest cards, with no room for a title.
constexpr NoticeGaps kCrampedNoticeGaps{kContentSpacing / 4, kContentSeparatorPadding / 4, 4};
constexpr double kCardNoticeDetailOpacity = 0.8;
constexpr qreal kPillPaddingX = 14;
constexpr qreal kPillPaddingY = 7;
constexpr qreal kPillSymbolGap = 6;
constexpr double kBusyPillOpacity = 0.6;

// Lines of `text` in `font` at `width`, or none when they need more than `maxLines`.
std::optional<QStringList> wrap(const QString& text, const QFont& font, qreal width, int maxLines) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    bool fits = true;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        if (line.naturalTextWidth() > width + 0.5)
            fits = false; // a word longer than the line
    }
    layout.endLayout();
    if (!fits || lines.size() > maxLines)
        return std::nullopt;
    return lines;
}

} // namespace

QSizeF SummaryCardSize::size(bool condensed, const QSizeF& offered) {
    const QSizeF maximum = maximumSize(condensed);
    const qreal ratio = maximum.width() / maximum.height();
    qreal width = offered.width();
    if (offered.height() > 0) {
        const bool wider = offered.width() / offered.height() > ratio;
        // Filling covers the offered space, fitting stays inside it.
        if (condensed == wider)
            width = offered.width();
        else
            width = offered.height() * ratio;
    }
    width = std::clamp<qreal>(width, 0, maximum.width());
    return {width, width / ratio};
}

namespace {

// The scales a title may take, largest first, in steps of 0.05 down to the smallest.
std::vector<qreal> titleScales(qreal minimumScale) {
    std::vector<qreal> scales;
    for (qreal scale = 1.0;; scale = std::max(minimumScale, scale - 0.05)) {
        scales.push_back(scale);
        if (scale <= minimumScale)
            break;
    }
    return scales;
}

QFont scaledFont(const QFont& font, qreal scale) {
    const qreal base = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    QFont scaled = font;
    scaled.setPixelSize(std::max(1, static_cast<int>(std::lround(base * scale))));
    return scaled;
}

} // namespace

std::vector<QFont> fittingFaces(const QFont& font, qreal minimumScale) {
    std::vector<QFont> faces;
    for (const qreal scale : titleScales(minimumScale))
        faces.push_back(scaledFont(font, scale));
    return faces;
}

FittedTitle fitTitle(const QString& title, const QFont& font, qreal width, int maxLines, qreal minimumScale,
                     qreal maxHeight) {
    const std::vector<qreal> scales = titleScales(minimumScale);
    const auto scaledFont = [&](qreal scale) { return kavro::scaledFont(font, scale); };
    // The lines a face has room for: at most `maxLines`, as many as `maxHeight` holds.
    const auto linesFor = [&](const QFont& face) {
        const qreal spacing = QFontMetricsF(face).lineSpacing();
        if (!std::isfinite(maxHeight) || spacing <= 0)
            return maxLines;
        return std::min(maxLines, static_cast<int>(std::floor((maxHeight + 0.5) / spacing)));
    };
    // A smaller face fits wherever a larger one does, so the largest that fits
    // is found by halving: a few sizes shaped instead of every step (each new
    // size is a font Qt loads and a text it shapes anew).
    std::size_t low = 0;              // the largest scale not known to miss
    std::size_t high = scales.size(); // the largest known to fit; none yet
    std::optional<QStringList> found;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const QFont face = scaledFont(scales[middle]);
        const int room = linesFor(face);
        if (std::optional<QStringList> lines = room > 0 ? wrap(title, face, width, room) : std::nullopt) {
            found = std::move(lines);
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    if (found) // from the last size tried that fitted: the largest that fits
        return {scaledFont(scales[high]), scales[high], *found, false};
    FittedTitle fitted;
    fitted.font = scaledFont(scales.back());
    fitted.scale = scales.back();
    // Still too long at the smallest scale: the first lines it has room for
    // (one at least), the last one cut short.
    maxLines = std::max(1, linesFor(fitted.font));
    QTextLayout layout(title, fitted.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qsizetype lastStart = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (fitted.lines.size() + 1 == maxLines) {
            lastStart = line.textStart();
            break;
        }
        fitted.lines.append(title.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    const QString rest = title.mid(lastStart).simplified();
    fitted.lines.append(QFontMetricsF(fitted.font).elidedText(rest, Qt::ElideRight, width));
    fitted.elided = true;
    return fitted;
}

namespace {

QFont noticeHeadingFont(TextSize size) {
    QFont font = textFont(TextStyle::body, size);
    font.setWeight(QFont::Medium);
    return font;
}

QFont noticeDetailFont(TextSize size) {
    return textFont(TextStyle::body2, size);
}

QFont pillFont(TextSize size) {
    QFont font = textFont(TextStyle::body2, size);
    font.setWeight(QFont::Medium);
    return font;
}

QString pillLabel(const UnsummarizedNotice& notice) {
    return notice.busy ? QString(CardsTexts::summarizing) : QString(CardsTexts::retry);
}

// Every line of `text` word-wrapped at `width`.
QStringList wrappedLines(const QString& text, const QFont& font, qreal width) {
    QStringList lines;
    if (text.isEmpty())
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

// The height of `count` lines: each line's own height, and the leading between them.
qreal blockHeight(qsizetype count, const QFontMetricsF& metrics) {
    return count <= 0 ? 0 : metrics.height() + static_cast<qreal>(count - 1) * metrics.lineSpacing();
}

// As many of `lines` as `height` holds, the last one that fits elided when
// more would follow (`cut` is then set).
QStringList linesThatFit(const QStringList& lines, const QFontMetricsF& metrics, qreal width, qreal height,
                         bool& cut) {
    qsizetype fit = 0;
    while (fit < lines.size() && blockHeight(fit + 1, metrics) <= height + 0.5)
        ++fit;
    if (fit == lines.size())
        return lines;
    cut = true;
    if (fit == 0)
        return {};
    QStringList shown = lines.mid(0, fit - 1);
    shown.append(metrics.elidedText(lines.mid(fit - 1).join(u' '), Qt::ElideRight, width));
    return shown;
}

// Draws `lines` from `top` down, one line spacing apart.
void paintLines(QPainter& painter, const QStringList& lines, const QFont& font, qreal left, qreal top) {
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    qreal y = top;
    for (const QString& line : lines) {
        painter.drawText(QPointF(left, y + metrics.ascent()), line);
        y += metrics.lineSpacing();
    }
}

// The notice of an entry without a summary, as laid out, and its pill.
void paintNotice(QPainter& painter, const SummaryCardPainter::NoticeLayout& layout,
                 const SummaryCardPainter::Look& look, const QPalette& palette,
                 const UnsummarizedNotice& notice) {
    const QColor dried = look.theme.dried().resolve(palette);
    QColor divider = dried;
    divider.setAlphaF(divider.alphaF() * 0.2F);
    painter.setPen(QPen(divider, 1));
    painter.drawLine(QPointF(layout.titleRect.left(), layout.dividerY + 0.5),
                     QPointF(layout.titleRect.right(), layout.dividerY + 0.5));

    painter.setPen(dried);
    paintLines(painter, layout.headingLines, noticeHeadingFont(look.textSize), layout.headingRect.left(),
               layout.headingRect.top());
    QColor detail = dried;
    detail.setAlphaF(detail.alphaF() * static_cast<float>(kCardNoticeDetailOpacity));
    painter.setPen(detail);
    paintLines(painter, layout.detailLines, noticeDetailFont(look.textSize), layout.detailRect.left(),
               layout.detailRect.top());

    if (!layout.pill)
        return;
    const QRectF pill = *layout.pill;
    painter.save();
    if (notice.busy)
        painter.setOpacity(painter.opacity() * kBusyPillOpacity);
    painter.fillPath(continuousRoundedRect(pill, pill.height() / 2), look.theme.cream().resolve(palette));
    const QFont font = pillFont(look.textSize);
    const QFontMetricsF metrics(font);
    qreal x = pill.left() + kPillPaddingX;
    if (!notice.busy) {
        const qreal side = metrics.height();
        paintSymbol(painter, QRectF(x, pill.center().y() - side / 2, side, side),
                    SFSymbol(SFSymbol::arrow_triangle_2_circlepath), dried);
        x += side + kPillSymbolGap;
    }
    painter.setPen(dried);
    painter.setFont(font);
    painter.drawText(QPointF(x, pill.center().y() - metrics.height() / 2 + metrics.ascent()),
                     pillLabel(notice));
    painter.restore();
}

// The Retry pill for the keyboard and for assistive technology: the card
// paints the pill, this button lies over it. It takes the focus with Tab,
// presses with Space or Return, and draws nothing: the focus ring of the
// pill's shape shows where the focus is.
class NoticeRetryButton final : public QAbstractButton {
public:
    explicit NoticeRetryButton(QWidget* parent)
        : QAbstractButton(parent) {
        // Named from the start: a card without a pill keeps it hidden, never nameless.
        setText(QString(CardsTexts::retry));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFocusRingShape(*this, [this] { return FocusRingShape{QRectF(rect()), height() / 2.0}; });
    }

protected:
    void paintEvent(QPaintEvent*) override {}
    void keyPressEvent(QKeyEvent* event) override {
        if (isEnabled() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

} // namespace

namespace {

// The pill of `notice` at the bottom of a card of `size` whose content is `padding` in from its edges.
std::optional<QRectF> pillRect(TextSize textSize, const UnsummarizedNotice& notice, const QSizeF& size,
                               qreal padding) {
    if (!(notice.offersRetry || notice.busy))
        return std::nullopt;
    const QFontMetricsF metrics(pillFont(textSize));
    qreal width = 2 * kPillPaddingX + metrics.horizontalAdvance(pillLabel(notice));
    if (!notice.busy)
        width += metrics.height() + kPillSymbolGap;
    const qreal height = metrics.height() + 2 * kPillPaddingY;
    return QRectF(padding, size.height() - padding - height, width, height);
}

} // namespace

std::optional<QRectF> SummaryCardPainter::retryRect(const Summary& summary, const Look& look,
                                                    const UnsummarizedNotice& notice, const QSizeF& size) {
    if (!summary.isWithoutSummary())
        return std::nullopt;
    return noticeLayout(summary, look, notice, size).pill;
}

SummaryCard::SummaryCard(Summary summary, bool condensed, QWidget* parent)
    : QWidget(parent)
    , m_summary(std::move(summary))
    , m_condensed(condensed)
    , m_retry(new NoticeRetryButton(this)) {
    connect(m_retry, &QAbstractButton::clicked, this, [this] {
        if (notice().offersRetry)
            emit retryRequested(m_summary);
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_Hover);
    // The pointer over a Retry shows the hand.
    setMouseTracking(true);
    setMaximumWidth(static_cast<int>(SummaryCardSize::maximumSize(condensed).width()));
    // From the keyboard too: Tab reaches the card, Space or Return opens it.
    makePressable(*this, [this] { emit summarySelected(m_summary); });
    setFocusRingRadius(*this, kCornerRadius);
    connect(&m_hover, &AnimatedValue::valueChanged, this, [this] { updateShadow(); });
    updateShadow();
    updateNoticeAccess();
}

SummaryCard::~SummaryCard() = default;

void SummaryCard::setSummary(Summary summary) {
    m_summary = std::move(summary);
    m_content.setInput({});
    m_laidOutNotice.reset();
    updateLinkPreview();
    updateNoticeAccess();
    update();
}

UnsummarizedNotice SummaryCard::notice() const {
    return m_notice ? *m_notice : unsummarizedNotice(m_summary, nullptr);
}

void SummaryCard::setNotice(UnsummarizedNotice notice) {
    if (m_notice == notice)
        return;
    m_notice = std::move(notice);
    m_laidOutNotice.reset();
    updateNoticeAccess();
    if (m_summary.isWithoutSummary())
        update();
}

void SummaryCard::updateNoticeAccess() {
    const UnsummarizedNotice said = notice();
    setAccessibleName(m_summary.title());
    const bool withoutSummary = m_summary.isWithoutSummary();
    const QString told = QStringList{said.heading, said.detail}.join(u' ').trimmed();
    setAccessibleDescription(withoutSummary ? told : QString());
    // A card too short to show all it says shows the rest when pointed at.
    const SummaryCardPainter::NoticeLayout laidOut =
        withoutSummary ? noticeLayout() : SummaryCardPainter::NoticeLayout{};
    setToolTip(withoutSummary && (laidOut.cut || laidOut.title.elided)
                   ? m_summary.title() + QLatin1Char('\n') + told
                   : QString());
    const std::optional<QRectF> pill = retryRect();
    m_retry->setVisible(pill.has_value());
    if (!pill)
        return;
    m_retry->setGeometry(pill->toAlignedRect());
    m_retry->setText(said.busy ? QString(CardsTexts::summarizing) : QString(CardsTexts::retry));
    m_retry->setEnabled(said.offersRetry);
}

std::optional<QRectF> SummaryCard::retryRect() const {
    if (!m_summary.isWithoutSummary())
        return std::nullopt;
    return noticeLayout().pill;
}

bool SummaryCard::isOnRetry(const QPointF& point) const {
    const std::optional<QRectF> pill = retryRect();
    return pill && notice().offersRetry && pill->contains(point);
}

namespace {

QFont dateFont(TextSize textSize) {
    QFont font = textFont(TextStyle::caption, textSize);
    font.setWeight(QFont::Medium);
    return font;
}

// The title's face is the same at every text size: the card scales it to fit.
QFont baseTitleFont(bool condensed) {
    QFont font = titleFont(TextStyle::header, TextSize::small);
    font.setPixelSize(condensed ? kCondensedTitleSize : kFullTitleSize);
    return font;
}

} // namespace

QString SummaryCardPainter::dateText(const Summary& summary) {
    return abbreviatedDate(summary.date()).toUpper();
}

QString SummaryCardPainter::minutesSavedText(const Summary& summary, bool condensed) {
    if (condensed)
        return {};
    // It saved no reading yet.
    if (summary.isWithoutSummary())
        return CardsTexts::notSummarizedTag;
    return (QString::number(std::max<qint64>(1, summary.readingTime())) + CardsTexts::minutesSavedSuffix)
        .toUpper();
}

FittedTitle SummaryCardPainter::title(const Summary& summary, bool condensed, qreal width) {
    const qreal padding = SummaryCardSize::padding(condensed);
    return fitTitle(summary.title(), baseTitleFont(condensed), std::max<qreal>(1, width - 2 * padding),
                    kTitleLines, kTitleMinimumScale);
}

namespace {

QRectF dateRowAt(TextSize textSize, qreal width, qreal padding) {
    return {padding, padding, std::max<qreal>(1, width - 2 * padding),
            QFontMetricsF(dateFont(textSize)).height()};
}

} // namespace

QRectF SummaryCardPainter::dateRowRect(const Look& look, qreal width) {
    return dateRowAt(look.textSize, width, SummaryCardSize::padding(look.condensed));
}

QRectF SummaryCardPainter::titleRect(const Summary& summary, const Look& look, qreal width) {
    const QRectF row = dateRowRect(look, width);
    const FittedTitle fitted = title(summary, look.condensed, width);
    return {row.left(), row.bottom() + kDateRowSpacing, row.width(),
            QFontMetricsF(fitted.font).lineSpacing() * static_cast<qreal>(fitted.lines.size())};
}

qreal SummaryCardPainter::contentTop(const Summary& summary, const Look& look, qreal width) {
    return titleRect(summary, look, width).bottom() + kContentSpacing;
}

SummaryCardPainter::NoticeLayout SummaryCardPainter::noticeLayout(const Summary& summary, const Look& look,
                                                                  const UnsummarizedNotice& notice,
                                                                  const QSizeF& size) {
    const QFont headingFont = noticeHeadingFont(look.textSize);
    const QFont detailFont = noticeDetailFont(look.textSize);
    const QFontMetricsF headingMetrics(headingFont);
    const QFontMetricsF detailMetrics(detailFont);
    // Tighter and tighter, as long as the notice does not fit under the
    // smallest title, or leaves the title a single line cut short (which
    // rarely tells one meeting from another): the card's own gaps, then
    // tight ones, then a condensed card's margins, then the pill at the date
    // row's end in place of "NO SUMMARY" (which the heading says too), and
    // at last without the title (the card's name for assistive technology
    // and its tooltip still). Where no layout gives the title two lines
    // beside the whole notice, the first that shows the notice whole wins.
    const qreal ownPadding = SummaryCardSize::padding(look.condensed);
    const qreal tightPadding = SummaryCardSize::padding(true);
    const struct {
        qreal padding;
        NoticeGaps gaps;
        bool pillInDateRow;
        bool title;
    } tries[] = {
        {ownPadding, look.condensed ? kCondensedNoticeGaps : kCardNoticeGaps, false, true},
        {ownPadding, kTightNoticeGaps, false, true},
        {tightPadding, kTightNoticeGaps, false, true},
        {tightPadding, kTightNoticeGaps, true, true},
        {tightPadding, kCrampedNoticeGaps, true, false},
    };
    NoticeLayout layout;
    std::optional<NoticeLayout> wholeNotice;
    for (const auto& [padding, gaps, pillInDateRow, withTitle] : tries) {
        layout = {};
        const qreal width = std::max<qreal>(1, size.width() - 2 * padding);
        layout.dateRow = dateRowAt(look.textSize, size.width(), padding);
        layout.pill = pillRect(look.textSize, notice, size, padding);
        if (pillInDateRow && layout.pill) {
            layout.dateRow.setHeight(std::max(layout.dateRow.height(), layout.pill->height()));
            layout.pill->moveTopRight(
                QPointF(layout.dateRow.right(), layout.dateRow.center().y() - layout.pill->height() / 2));
            layout.showsTag = false;
        }
        const bool pillBelow = layout.pill && !pillInDateRow;
        const qreal titleTop = layout.dateRow.bottom() + (withTitle ? kDateRowSpacing : 0);
        const qreal textBottom = pillBelow ? layout.pill->top() - gaps.spacing : size.height() - padding;
        const QStringList heading = wrappedLines(notice.heading, headingFont, width);
        const QStringList detail = wrappedLines(notice.detail, detailFont, width);

        // The notice first: the title has what its texts leave.
        qreal noticeHeight = blockHeight(heading.size(), headingMetrics);
        if (!detail.isEmpty())
            noticeHeight += gaps.spacing + blockHeight(detail.size(), detailMetrics);
        const qreal titleRoom = textBottom - noticeHeight - gaps.separator - gaps.aboveDivider - titleTop;
        layout.title = fitTitle(summary.title(), baseTitleFont(look.condensed), width, kTitleLines,
                                kTitleMinimumScale, titleRoom);
        if (!withTitle) {
            layout.title.lines.clear();
            layout.title.elided = true;
        }
        layout.titleRect = QRectF(padding, titleTop, width,
                                  QFontMetricsF(layout.title.font).lineSpacing() *
                                      static_cast<qreal>(layout.title.lines.size()));
        layout.dividerY = layout.titleRect.bottom() + gaps.aboveDivider;

        qreal y = layout.dividerY + gaps.separator;
        layout.headingLines = linesThatFit(heading, headingMetrics, width, textBottom - y, layout.cut);
        if (!layout.headingLines.isEmpty()) {
            layout.headingRect =
                QRectF(padding, y, width, blockHeight(layout.headingLines.size(), headingMetrics));
            y = layout.headingRect.bottom() + gaps.spacing;
        }
        // Nothing of the detail goes under a heading cut short.
        if (!layout.cut)
            layout.detailLines = linesThatFit(detail, detailMetrics, width, textBottom - y, layout.cut);
        if (!layout.detailLines.isEmpty())
            layout.detailRect =
                QRectF(padding, y, width, blockHeight(layout.detailLines.size(), detailMetrics));
        if (layout.cut)
            continue;
        const bool titleTells = withTitle && (!layout.title.elided || layout.title.lines.size() >= 2);
        if (titleTells)
            return layout;
        if (!wholeNotice)
            wholeNotice = layout;
    }
    return wholeNotice ? *wholeNotice : layout;
}

std::vector<QFont> SummaryCardPainter::prepareFaces(const Look& look) {
    std::vector<QFont> faces = fittingFaces(baseTitleFont(look.condensed), kTitleMinimumScale);
    faces.push_back(dateFont(look.textSize));
    // Measured as the card measures and shapes its texts (at the screen's
    // resolution: a painter on an image would load another face for a face
    // sized in points), which loads each face into the font held.
    const QString sample = QStringLiteral("The quick brown fox, 2024");
    for (const QFont& face : faces) {
        const QFontMetricsF metrics(face);
        (void)metrics.height();
        (void)metrics.horizontalAdvance(sample);
    }
    return faces;
}

QColor SummaryCardPainter::groundColor(const ThemeFile& theme, const QPalette& palette) {
    return theme.ice().resolve(palette);
}

void SummaryCardPainter::paint(QPainter& painter, const QSizeF& size, const Summary& summary,
                               const Look& look, const QPalette& palette, SummaryContentLayout& content,
                               const QRectF& exposed, qreal groundTop,
                               const std::optional<UnsummarizedNotice>& notice) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bounds(QPointF(0, 0), size);
    const QPainterPath shape = continuousRoundedRect(bounds, SummaryCard::kCornerRadius);
    painter.fillPath(shape, groundColor(look.theme, palette));
    painter.setClipPath(shape);

    const qreal padding = SummaryCardSize::padding(look.condensed);
    const qreal innerWidth = std::max<qreal>(1, bounds.width() - 2 * padding);
    const QColor dried = look.theme.dried().resolve(palette);

    // The date row.
    QColor rowColor = dried;
    rowColor.setAlphaF(rowColor.alphaF() * kDateRowOpacity);
    const auto paintDateRow = [&](const QRectF& row, bool tag) {
        painter.setPen(rowColor);
        painter.setFont(dateFont(look.textSize));
        painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, dateText(summary));
        if (!look.condensed && tag)
            painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter,
                             minutesSavedText(summary, look.condensed));
    };

    if (summary.isWithoutSummary()) {
        // Laid out to fit the card: nothing runs past its edge to fade.
        const UnsummarizedNotice said = notice ? *notice : unsummarizedNotice(summary, nullptr);
        const NoticeLayout layout = noticeLayout(summary, look, said, size);
        paintDateRow(layout.dateRow, layout.showsTag);
        painter.setPen(dried);
        paintLines(painter, layout.title.lines, layout.title.font, layout.titleRect.left(),
                   layout.titleRect.top());
        paintNotice(painter, layout, look, palette, said);
        painter.restore();
        return;
    }
    const QRectF row = dateRowRect(look, bounds.width());
    paintDateRow(row, true);

    // The title.
    const FittedTitle fitted = title(summary, look.condensed, bounds.width());
    painter.setPen(dried);
    const qreal titleTop = row.bottom() + kDateRowSpacing;
    paintLines(painter, fitted.lines, fitted.font, padding, titleTop);

    // The content, at its natural height, cut off by the card's edge.
    const qreal top = titleTop +
                      QFontMetricsF(fitted.font).lineSpacing() * static_cast<qreal>(fitted.lines.size()) +
                      kContentSpacing;
    // A listed summary (the dashboard's) shows its preview: as much as the card's edge lets through.
    if (content.input().pieces != summary.preview() || content.input().textSize != look.textSize)
        content.setInput({summary.preview(), summary.source(), ContentPage::summary, look.textSize,
                          kContentSeparatorPadding});
    content.layout(innerWidth);
    painter.save();
    painter.translate(padding, top);
    SummaryContentLayout::Colors colors{dried, dried, Qt::transparent};
    content.paint(painter, exposed.translated(-padding, -top), colors);
    painter.restore();

    // The fade into the ground over the bottom edge, or over the link
    // preview's top edge while it shows: its translucent ground would let the
    // text show through, and its edge would cut a line in half.
    const QRectF fade(0, groundTop - SummaryCard::kFadeHeight, bounds.width(), SummaryCard::kFadeHeight);
    QLinearGradient gradient(fade.topLeft(), fade.bottomLeft());
    QColor clear = look.theme.ice().resolve(palette);
    clear.setAlphaF(0);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(1, look.theme.ice().resolve(palette));
    painter.fillRect(fade, gradient);
    painter.fillRect(QRectF(0, groundTop, bounds.width(), bounds.height() - groundTop),
                     look.theme.ice().resolve(palette));
    painter.restore();
}

SummaryCardPainter::Look SummaryCard::look() const {
    return {m_condensed, themeFile(*this), textSize(*this)};
}

QString SummaryCard::dateText() const {
    return SummaryCardPainter::dateText(m_summary);
}

QString SummaryCard::minutesSavedText() const {
    return SummaryCardPainter::minutesSavedText(m_summary, m_condensed);
}

FittedTitle SummaryCard::title() const {
    if (m_summary.isWithoutSummary())
        return noticeLayout().title;
    return SummaryCardPainter::title(m_summary, m_condensed, width());
}

qreal SummaryCard::contentTop() const {
    if (m_summary.isWithoutSummary())
        return noticeLayout().dividerY;
    return SummaryCardPainter::contentTop(m_summary, look(), width());
}

QRectF SummaryCard::dateRowRect() const {
    if (m_summary.isWithoutSummary())
        return noticeLayout().dateRow;
    return SummaryCardPainter::dateRowRect(look(), width());
}

QRectF SummaryCard::titleRect() const {
    if (m_summary.isWithoutSummary())
        return noticeLayout().titleRect;
    return SummaryCardPainter::titleRect(m_summary, look(), width());
}

SummaryCardPainter::NoticeLayout SummaryCard::noticeLayout() const {
    // Kept between queries: a pointer moving over the card asks at each step.
    const SummaryCardPainter::Look current = look();
    if (!m_laidOutNotice || m_laidOutNotice->size != size() || m_laidOutNotice->textSize != current.textSize)
        m_laidOutNotice =
            LaidOutNotice{size(), current.textSize,
                          SummaryCardPainter::noticeLayout(m_summary, current, notice(), QSizeF(size()))};
    return m_laidOutNotice->layout;
}

bool SummaryCard::offersLinkPreview() const {
    const SummaryType type = m_summary.summaryType();
    return !m_condensed && (type == SummaryType::article || type == SummaryType::video);
}

bool SummaryCard::castsShadow() const {
    return m_condensed && m_hovering;
}

int SummaryCard::heightForWidth(int width) const {
    return static_cast<int>(std::lround(SummaryCardSize::size(m_condensed, QSizeF(width, 0)).height()));
}

QSize SummaryCard::sizeHint() const {
    return SummaryCardSize::maximumSize(m_condensed).toSize();
}

bool SummaryCard::event(QEvent* event) {
    if (event->type() == textSizeChangeEventType() || event->type() == themeChangeEventType() ||
        event->type() == QEvent::ParentChange) {
        m_content.setInput({});
        m_laidOutNotice.reset();
        updateShadow();
        updateNoticeAccess();
        update();
    }
    return QWidget::event(event);
}

void SummaryCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeLinkPreview();
    updateNoticeAccess();
}

void SummaryCard::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovering(true);
}

void SummaryCard::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovering(false);
}

void SummaryCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    QWidget::mousePressEvent(event);
}

void SummaryCard::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && isOnRetry(event->position()))
        emit retryRequested(m_summary);
    else if (click)
        emit summarySelected(m_summary);
    QWidget::mouseReleaseEvent(event);
}

void SummaryCard::mouseMoveEvent(QMouseEvent* event) {
    if (isOnRetry(event->position()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void SummaryCard::setHovering(bool hovering) {
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_hover.animateTo(hovering ? 1.0 : 0.0, Animation::defaultAnimation());
    updateShadow();
    updateLinkPreview();
}

void SummaryCard::updateShadow() {
    const double opacity = m_condensed ? kShadowOpacity * m_hover.value() : 0.0;
    if (opacity <= 0) {
        if (graphicsEffect() != nullptr)
            layerEffect(*this).setShadows({});
        return;
    }
    layerEffect(*this).setShadows({{StyleColor::role(ThemeRole::juice, opacity), kShadowRadius, {0, 0}}});
}

void SummaryCard::updateLinkPreview() {
    const bool show = m_hovering && offersLinkPreview();
    if (!show) {
        m_linkPreview.reset();
        return;
    }
    if (m_linkPreview != nullptr)
        return;
    m_linkPreview = std::make_unique<LinkPreviewCard>(m_summary.url(), LinkPreviewCard::Look::card, this);
    placeLinkPreview();
    m_linkPreview->show();
}

void SummaryCard::placeLinkPreview() {
    if (m_linkPreview == nullptr)
        return;
    const qreal width = this->width() - 2 * kLinkPreviewMargin;
    m_linkPreview->setFixedWidth(static_cast<int>(width));
    const int height = m_linkPreview->heightForWidth(static_cast<int>(width));
    m_linkPreview->setGeometry(static_cast<int>(kLinkPreviewMargin),
                               static_cast<int>(this->height() - kLinkPreviewMargin - height),
                               static_cast<int>(width), height);
}

void SummaryCard::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const qreal groundTop = m_linkPreview != nullptr ? m_linkPreview->y() : height();
    SummaryCardPainter::paint(painter, size(), m_summary, look(), palette(), m_content, QRectF(event->rect()),
                              groundTop, notice());
}

} // namespace kavro
