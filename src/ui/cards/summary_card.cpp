#include "ui/cards/summary_card.h"

#include "ui/cards/cards_texts.h"
#include "ui/cards/link_preview_card.h"
#include "ui/cards/summary_source.h"
#include "ui/design/layer_effect.h"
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

constexpr qreal kCornerRadius = 16;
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
constexpr qreal kCardNoticeSpacing = 12;
// A condensed card (a grid cell) is short: tighter, so the cause keeps its lines.
constexpr qreal kCondensedNoticeSpacing = 6;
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

FittedTitle fitTitle(const QString& title, const QFont& font, qreal width, int maxLines, qreal minimumScale) {
    const std::vector<qreal> scales = titleScales(minimumScale);
    const auto scaledFont = [&](qreal scale) { return kavro::scaledFont(font, scale); };
    // A smaller face fits wherever a larger one does, so the largest that fits
    // is found by halving: a few sizes shaped instead of every step (each new
    // size is a font Qt loads and a text it shapes anew).
    std::size_t low = 0;              // the largest scale not known to miss
    std::size_t high = scales.size(); // the largest known to fit; none yet
    std::optional<QStringList> found;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (std::optional<QStringList> lines = wrap(title, scaledFont(scales[middle]), width, maxLines)) {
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
    // Still too long at the smallest scale: the first lines, the last one cut short.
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

// Paints `text` word-wrapped into `box` as far as it fits, the last line
// that fits elided when more would follow; returns the bottom of the last
// line drawn (the box's top when none fits).
qreal paintWrapped(QPainter& painter, const QString& text, const QFont& font, const QRectF& box) {
    if (text.isEmpty())
        return box.top();
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    struct Line {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    std::vector<Line> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.width());
        lines.push_back({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    painter.setFont(font);
    qreal y = box.top();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (y + metrics.height() > box.bottom() + 0.5)
            break;
        const bool lastThatFits = y + 2 * metrics.lineSpacing() > box.bottom() + 0.5 && i + 1 < lines.size();
        const QString shown = lastThatFits ? metrics.elidedText(text.mid(lines[i].start).simplified(),
                                                                Qt::ElideRight, box.width())
                                           : text.mid(lines[i].start, lines[i].length).trimmed();
        painter.drawText(QPointF(box.left(), y + metrics.ascent()), shown);
        y += metrics.lineSpacing();
        if (lastThatFits)
            break;
    }
    return y;
}

// The notice of an entry without a summary, below `top`, and its pill.
void paintNotice(QPainter& painter, const QSizeF& size, const Summary& summary,
                 const SummaryCardPainter::Look& look, const QPalette& palette,
                 const UnsummarizedNotice& notice, qreal top) {
    const qreal padding = SummaryCardSize::padding(look.condensed);
    const qreal width = std::max<qreal>(1, size.width() - 2 * padding);
    const QColor dried = look.theme.dried().resolve(palette);
    QColor divider = dried;
    divider.setAlphaF(divider.alphaF() * 0.2F);
    painter.setPen(QPen(divider, 1));
    painter.drawLine(QPointF(padding, top + 0.5), QPointF(padding + width, top + 0.5));

    const std::optional<QRectF> pill = SummaryCardPainter::retryRect(summary, look, notice, size);
    const qreal spacing = look.condensed ? kCondensedNoticeSpacing : kCardNoticeSpacing;
    const qreal textBottom = (pill ? pill->top() - spacing : size.height() - padding);
    const qreal separator = look.condensed ? kContentSeparatorPadding / 2 : kContentSeparatorPadding;
    QRectF box(padding, top + separator, width, textBottom - top - separator);
    painter.setPen(dried);
    const qreal headingBottom = paintWrapped(painter, notice.heading, noticeHeadingFont(look.textSize), box);
    box.setTop(headingBottom + spacing);
    QColor detail = dried;
    detail.setAlphaF(detail.alphaF() * static_cast<float>(kCardNoticeDetailOpacity));
    painter.setPen(detail);
    if (box.height() > 0)
        paintWrapped(painter, notice.detail, noticeDetailFont(look.textSize), box);

    if (!pill)
        return;
    painter.save();
    if (notice.busy)
        painter.setOpacity(painter.opacity() * kBusyPillOpacity);
    painter.fillPath(continuousRoundedRect(*pill, pill->height() / 2), look.theme.cream().resolve(palette));
    const QFont font = pillFont(look.textSize);
    const QFontMetricsF metrics(font);
    qreal x = pill->left() + kPillPaddingX;
    if (!notice.busy) {
        const qreal side = metrics.height();
        paintSymbol(painter, QRectF(x, pill->center().y() - side / 2, side, side),
                    SFSymbol(SFSymbol::arrow_triangle_2_circlepath), dried);
        x += side + kPillSymbolGap;
    }
    painter.setPen(dried);
    painter.setFont(font);
    painter.drawText(QPointF(x, pill->center().y() - metrics.height() / 2 + metrics.ascent()),
                     pillLabel(notice));
    painter.restore();
}

// The Retry pill for the keyboard and for assistive technology: the card
// paints the pill, this button lies over it. It takes the focus with Tab,
// presses with Space or Return, and draws only a focus ring of its own.
class NoticeRetryButton final : public QAbstractButton {
public:
    explicit NoticeRetryButton(QWidget* parent)
        : QAbstractButton(parent) {
        // Named from the start: a card without a pill keeps it hidden, never nameless.
        setText(QString(CardsTexts::retry));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (isEnabled() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

} // namespace

std::optional<QRectF> SummaryCardPainter::retryRect(const Summary& summary, const Look& look,
                                                    const UnsummarizedNotice& notice, const QSizeF& size) {
    if (!summary.isWithoutSummary() || !(notice.offersRetry || notice.busy))
        return std::nullopt;
    const QFontMetricsF metrics(pillFont(look.textSize));
    qreal width = 2 * kPillPaddingX + metrics.horizontalAdvance(pillLabel(notice));
    if (!notice.busy)
        width += metrics.height() + kPillSymbolGap;
    const qreal height = metrics.height() + 2 * kPillPaddingY;
    const qreal padding = SummaryCardSize::padding(look.condensed);
    return QRectF(padding, size.height() - padding - height, width, height);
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
    connect(&m_hover, &AnimatedValue::valueChanged, this, [this] { updateShadow(); });
    updateShadow();
    updateNoticeAccess();
}

SummaryCard::~SummaryCard() = default;

void SummaryCard::setSummary(Summary summary) {
    m_summary = std::move(summary);
    m_content.setInput({});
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
    updateNoticeAccess();
    if (m_summary.isWithoutSummary())
        update();
}

void SummaryCard::updateNoticeAccess() {
    const UnsummarizedNotice said = notice();
    setAccessibleName(m_summary.title());
    const bool withoutSummary = m_summary.isWithoutSummary();
    setAccessibleDescription(withoutSummary ? QStringList{said.heading, said.detail}.join(u' ').trimmed()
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
    return SummaryCardPainter::retryRect(m_summary, look(), notice(), QSizeF(size()));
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

QRectF SummaryCardPainter::dateRowRect(const Look& look, qreal width) {
    const qreal padding = SummaryCardSize::padding(look.condensed);
    return {padding, padding, std::max<qreal>(1, width - 2 * padding),
            QFontMetricsF(dateFont(look.textSize)).height()};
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
    const QPainterPath shape = continuousRoundedRect(bounds, kCornerRadius);
    painter.fillPath(shape, groundColor(look.theme, palette));
    painter.setClipPath(shape);

    const qreal padding = SummaryCardSize::padding(look.condensed);
    const qreal innerWidth = std::max<qreal>(1, bounds.width() - 2 * padding);
    const QColor dried = look.theme.dried().resolve(palette);

    // The date row.
    QColor rowColor = dried;
    rowColor.setAlphaF(rowColor.alphaF() * kDateRowOpacity);
    painter.setPen(rowColor);
    painter.setFont(dateFont(look.textSize));
    const QRectF row = dateRowRect(look, bounds.width());
    painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, dateText(summary));
    if (!look.condensed)
        painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter, minutesSavedText(summary, look.condensed));

    // The title.
    const FittedTitle fitted = title(summary, look.condensed, bounds.width());
    painter.setPen(dried);
    painter.setFont(fitted.font);
    const QFontMetricsF titleMetrics(fitted.font);
    qreal y = padding + row.height() + kDateRowSpacing;
    for (const QString& line : fitted.lines) {
        painter.drawText(QPointF(padding, y + titleMetrics.ascent()), line);
        y += titleMetrics.lineSpacing();
    }

    // The content, at its natural height, cut off by the card's edge.
    const qreal top = y + kContentSpacing;
    if (summary.isWithoutSummary()) {
        // Laid out to fit the card: nothing runs past its edge to fade.
        paintNotice(painter, size, summary, look, palette,
                    notice ? *notice : unsummarizedNotice(summary, nullptr), top);
        painter.restore();
        return;
    }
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
    return SummaryCardPainter::title(m_summary, m_condensed, width());
}

qreal SummaryCard::contentTop() const {
    return SummaryCardPainter::contentTop(m_summary, look(), width());
}

QRectF SummaryCard::dateRowRect() const {
    return SummaryCardPainter::dateRowRect(look(), width());
}

QRectF SummaryCard::titleRect() const {
    return SummaryCardPainter::titleRect(m_summary, look(), width());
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
