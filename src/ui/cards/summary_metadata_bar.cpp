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
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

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

} // namespace

// The source's name with the arrow, tinted while presented; drawn at kOpacity.
class SummaryMetaDataBar::SourceButton final : public QAbstractButton {
public:
    SourceButton(QString text, const AnimatedValue& present, QWidget* parent)
        : QAbstractButton(parent)
        , m_present(present) {
        setText(std::move(text));
        setCursor(Qt::OpenHandCursor);
        setAttribute(Qt::WA_Hover);
        connect(&present, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    }

    [[nodiscard]] QSize sizeHint() const override {
        const QFontMetricsF metrics(barFont(*this));
        const qreal symbol = metrics.height();
        return QSizeF(metrics.horizontalAdvance(text()) + kSymbolSpacing + symbol + 2 * kPadding,
                      metrics.height() + 2 * kPadding)
            .toSize();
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
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, text());
        // The arrow keeps its place while hidden, so hovering never changes the width.
        const qreal side = metrics.height();
        const QRectF symbol(inner.left() + metrics.horizontalAdvance(text()) + kSymbolSpacing,
                            inner.center().y() - side / 2, side, side);
        painter.setOpacity(kOpacity * present);
        paintSymbol(painter, symbol, SFSymbol::arrow_up_forward_app, color);
    }

private:
    const AnimatedValue& m_present;
};

SummaryMetaDataBar::SummaryMetaDataBar(QUrl url, QDateTime date, SummaryType summaryType, QWidget* parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_date(std::move(date))
    , m_summaryType(summaryType) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_dateLabel = new QLabel(dateText(), this);
    m_dateLabel->setTextFormat(Qt::PlainText);
    m_dateLabel->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    auto* dim = new QGraphicsOpacityEffect(m_dateLabel);
    dim->setOpacity(kOpacity);
    m_dateLabel->setGraphicsEffect(dim);
    layout->addWidget(m_dateLabel);
    m_sourceButton = new SourceButton(sourceText(), m_present, this);
    m_sourceButton->installEventFilter(this);
    connect(m_sourceButton, &QAbstractButton::clicked, this, &SummaryMetaDataBar::openSource);
    layout->addWidget(m_sourceButton);
    layout->addStretch(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    applyTextStyle(*m_dateLabel, TextStyle::body2, textSize(*this));
}

SummaryMetaDataBar::~SummaryMetaDataBar() {
    // The window owns the preview; it goes with the bar that shows it.
    if (m_preview != nullptr) {
        m_preview->hide();
        m_preview->deleteLater();
    }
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
