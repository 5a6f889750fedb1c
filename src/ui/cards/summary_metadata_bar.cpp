#include "ui/cards/summary_metadata_bar.h"

#include "ui/cards/link_preview_card.h"
#include "ui/design/shapes.h"
#include "ui/design/text_style.h"
#include "ui/design/theme_scope.h"
#include "ui/symbols/sf_symbol.h"
#include "ui/symbols/symbol_painter.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavro {

namespace {

constexpr int kPadding = 8;
// 0.6 by design, which leaves a theme's darkest colour below 4.5:1 on its palest.
constexpr double kOpacity = 0.8;
constexpr double kTint = 0.04;
constexpr qreal kBarCornerRadius = 8;
constexpr qreal kSymbolSpacing = 4;

QFont barFont(const QWidget& widget) {
    return textFont(TextStyle::body2, textSize(widget));
}

// The width `text` takes on one line as the name's lines are laid out
// (QTextLayout), to the whole pixel above: room for it never breaks it.
qreal oneLineWidth(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal width = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::numeric_limits<int>::max() / 128.0);
        width = std::max(width, line.naturalTextWidth());
    }
    layout.endLayout();
    return std::ceil(width);
}

} // namespace

// The source's name with the arrow, tinted while presented; drawn at kOpacity.
// Narrower than its name, the name wraps (between words, or within one too
// long for a line) and the arrow follows its last line.
class SummaryMetaDataBar::SourceButton final : public QAbstractButton {
public:
    SourceButton(QString text, const AnimatedValue& present, QWidget* parent)
        : QAbstractButton(parent)
        , m_present(present) {
        setText(std::move(text));
        setCursor(Qt::OpenHandCursor);
        setAttribute(Qt::WA_Hover);
        QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        connect(&present, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    }

    [[nodiscard]] QSize sizeHint() const override {
        const QFont font = barFont(*this);
        const QFontMetricsF metrics(font);
        return QSize(static_cast<int>(std::ceil(oneLineWidth(text(), font) + chrome(metrics))),
                     static_cast<int>(std::ceil(metrics.height() + 2 * kPadding)));
    }
    [[nodiscard]] QSize minimumSizeHint() const override {
        const QFontMetricsF metrics(barFont(*this));
        return QSizeF(metrics.maxWidth() + chrome(metrics), metrics.height() + 2 * kPadding).toSize();
    }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override {
        const QFontMetricsF metrics(barFont(*this));
        const int lines = static_cast<int>(wrapped(width).size());
        return static_cast<int>(
            std::ceil((lines - 1) * metrics.lineSpacing() + metrics.height() + 2 * kPadding));
    }
    // The widest word of the name, with the button's padding and arrow: the
    // narrowest the button is without breaking a word.
    [[nodiscard]] int widestWordWidth() const {
        const QFont font = barFont(*this);
        qreal widest = 0;
        for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, oneLineWidth(word, font));
        return static_cast<int>(std::ceil(widest + chrome(QFontMetricsF(font))));
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == textSizeChangeEventType())
            updateGeometry();
        return QAbstractButton::event(event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(kOpacity);
        const qreal present = m_present.value();
        const QPainterPath shape = continuousRoundedRect(rect(), kBarCornerRadius);
        if (present > 0)
            painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, kTint * present));
        const QFont font = barFont(*this);
        const QFontMetricsF metrics(font);
        const QColor color = palette().color(QPalette::WindowText);
        painter.setFont(font);
        painter.setPen(color);
        const QRectF inner = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
        const QStringList lines = wrapped(width());
        const qreal height = (lines.size() - 1) * metrics.lineSpacing() + metrics.height();
        qreal top = inner.center().y() - height / 2;
        for (const QString& line : lines) {
            painter.drawText(QRectF(inner.left(), top, inner.width(), metrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, line);
            top += metrics.lineSpacing();
        }
        top -= metrics.lineSpacing();
        // The arrow keeps its place while hidden, so hovering never changes the size.
        const qreal side = metrics.height();
        const QRectF symbol(inner.left() + metrics.horizontalAdvance(lines.back()) + kSymbolSpacing, top,
                            side, side);
        painter.setOpacity(kOpacity * present);
        paintSymbol(painter, symbol, SFSymbol::arrow_up_forward_app, color);
    }

private:
    // What the padding and the arrow take of the width.
    [[nodiscard]] static qreal chrome(const QFontMetricsF& metrics) {
        return kSymbolSpacing + metrics.height() + 2 * kPadding;
    }

    // The name's lines in a button `width` wide, beside the arrow.
    [[nodiscard]] QStringList wrapped(int width) const {
        const QFont font = barFont(*this);
        const QFontMetricsF metrics(font);
        const qreal room = std::max(1.0, width - chrome(metrics));
        QTextLayout layout(text(), font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room);
            lines.append(text().mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        if (lines.isEmpty())
            lines.append(QString());
        return lines;
    }

    const AnimatedValue& m_present;
};

SummaryMetaDataBar::SummaryMetaDataBar(QUrl url, QDateTime date, SummaryType summaryType, QWidget* parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_date(std::move(date))
    , m_summaryType(summaryType) {
    m_dateLabel = new QLabel(dateText(), this);
    m_dateLabel->setTextFormat(Qt::PlainText);
    m_dateLabel->setWordWrap(true);
    m_dateLabel->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    auto* dim = new QGraphicsOpacityEffect(m_dateLabel);
    dim->setOpacity(kOpacity);
    m_dateLabel->setGraphicsEffect(dim);
    m_sourceButton = new SourceButton(sourceText(), m_present, this);
    m_sourceButton->installEventFilter(this);
    connect(m_sourceButton, &QAbstractButton::clicked, this, &SummaryMetaDataBar::openSource);
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    applyTextStyle(*m_dateLabel, TextStyle::body2, textSize(*this));
}

SummaryMetaDataBar::~SummaryMetaDataBar() {
    // The window owns the preview; it goes with the bar that shows it.
    if (m_preview != nullptr) {
        m_preview->hide();
        m_preview->deleteLater();
    }
}

SummaryMetaDataBar::Arrangement SummaryMetaDataBar::arrange(int width) const {
    width = std::max(width, 1);
    const int spacing = std::max(0, style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this));
    const int dateWidth = std::min(m_dateLabel->sizeHint().width(), width);
    const int dateHeight = m_dateLabel->heightForWidth(dateWidth);
    const int sourceWidth = m_sourceButton->sizeHint().width();
    const int beside = width - dateWidth - spacing;
    if (beside >= std::min(sourceWidth, m_sourceButton->widestWordWidth())) {
        // One row, centred on each other.
        const QSize source(std::min(sourceWidth, beside), 0);
        const int sourceHeight = m_sourceButton->heightForWidth(source.width());
        const int height = std::max(dateHeight, sourceHeight);
        return {QRect(0, (height - dateHeight) / 2, dateWidth, dateHeight),
                QRect(dateWidth + spacing, (height - sourceHeight) / 2, source.width(), sourceHeight),
                height};
    }
    // Too narrow beside the date: the source goes below it.
    const int below = std::min(sourceWidth, width);
    const int sourceHeight = m_sourceButton->heightForWidth(below);
    return {QRect(0, 0, dateWidth, dateHeight), QRect(0, dateHeight, below, sourceHeight),
            dateHeight + sourceHeight};
}

QSize SummaryMetaDataBar::sizeHint() const {
    const int spacing = std::max(0, style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this));
    const int width = m_dateLabel->sizeHint().width() + spacing + m_sourceButton->sizeHint().width();
    return {width, arrange(width).height};
}

QSize SummaryMetaDataBar::minimumSizeHint() const {
    const int width =
        std::max(m_dateLabel->minimumSizeHint().width(), m_sourceButton->minimumSizeHint().width());
    return {width, arrange(width).height};
}

int SummaryMetaDataBar::heightForWidth(int width) const {
    return arrange(width).height;
}

void SummaryMetaDataBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const Arrangement arrangement = arrange(width());
    m_dateLabel->setGeometry(arrangement.date);
    m_sourceButton->setGeometry(arrangement.source);
    placePreview();
}

QString SummaryMetaDataBar::dateText() const {
    return abbreviatedDate(m_date);
}

QString SummaryMetaDataBar::sourceText() const {
    return sourceLabel(m_url);
}

bool SummaryMetaDataBar::offersPreview() const {
    return m_summaryType == SummaryType::article || m_summaryType == SummaryType::video;
}

QAbstractButton& SummaryMetaDataBar::sourceButton() const {
    return *m_sourceButton;
}

void SummaryMetaDataBar::openSource() {
    m_opener.open(m_url);
}

void SummaryMetaDataBar::setShouldPresentURL(bool present, bool animated) {
    if (present == m_shouldPresentURL)
        return;
    m_shouldPresentURL = present;
    if (animated)
        m_present.animateTo(present ? 1.0 : 0.0);
    else
        m_present.jumpTo(present ? 1.0 : 0.0);
    if (present && offersPreview() && m_preview == nullptr && window() != nullptr) {
        m_preview = new LinkPreviewCard(m_url, LinkPreviewCard::Look::metadataBar, window());
        m_preview->installEventFilter(this);
        m_preview->setSourceOpener(m_opener);
        placePreview();
        m_preview->show();
        m_preview->raise();
    } else if (!present && m_preview != nullptr) {
        m_preview->deleteLater();
        m_preview = nullptr;
    }
}

void SummaryMetaDataBar::placePreview() {
    if (m_preview == nullptr || m_preview->parentWidget() == nullptr)
        return;
    const QPoint corner = m_sourceButton->mapTo(m_preview->parentWidget(), QPoint(0, kPreviewOffset));
    const int width = LinkPreviewCard::kMetadataBarWidth;
    m_preview->setGeometry(corner.x(), corner.y(), width, m_preview->heightForWidth(width));
}

void SummaryMetaDataBar::checkPointer() {
    const bool over = m_sourceButton->underMouse() || (m_preview != nullptr && m_preview->underMouse());
    setShouldPresentURL(over);
}

bool SummaryMetaDataBar::event(QEvent* event) {
    // The date is a label with its own font; the source button reads the size
    // when it paints. Both follow the size in force, also once the bar has
    // been moved into its window (the event that tells reaches no further).
    if (event->type() == textSizeChangeEventType() || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::Show) {
        applyTextStyle(*m_dateLabel, TextStyle::body2, textSize(*this));
        m_sourceButton->updateGeometry();
        updateGeometry();
        const Arrangement arrangement = arrange(width());
        m_dateLabel->setGeometry(arrangement.date);
        m_sourceButton->setGeometry(arrangement.source);
    }
    return QWidget::event(event);
}

bool SummaryMetaDataBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_sourceButton || watched == m_preview) {
        if (event->type() == QEvent::Enter) {
            setShouldPresentURL(true);
        } else if (event->type() == QEvent::Leave) {
            // Moving from the button onto the preview leaves one before entering the other.
            QTimer::singleShot(0, this, &SummaryMetaDataBar::checkPointer);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SummaryMetaDataBar::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    setShouldPresentURL(false, false);
}

void SummaryMetaDataBar::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placePreview();
}

} // namespace kavro
