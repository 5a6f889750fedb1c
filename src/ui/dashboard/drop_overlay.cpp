#include "ui/dashboard/drop_overlay.h"

#include "ui/dashboard/dashboard_texts.h"
#include "ui/design/standby.h"
#include "ui/design/text_style.h"
#include "ui/design/work_ahead.h"
#include "ui/shell/kavro_asset.h"

#include <algorithm>

#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QPainter>

namespace kavro {

namespace {

// The art is blurred and drawn at this fraction of its frame.
constexpr qreal kArtScale = 0.25;

QLabel* whiteLabel(const QString& text, int pointSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    // The design's text face; its sizes are points of the design, drawn as pixels.
    QFont font = textFont(TextStyle::body, TextSize::medium);
    font.setPixelSize(pointSize);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

QImage blurred(const QPixmap& picture, qreal radius) {
    QGraphicsScene scene;
    auto* item = new QGraphicsPixmapItem(picture); // owned by the scene
    auto* blur = new QGraphicsBlurEffect;          // owned by the item
    blur->setBlurRadius(radius);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    scene.addItem(item);
    QImage image(picture.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    scene.render(&painter, QRectF(image.rect()), QRectF(picture.rect()));
    return image;
}

} // namespace

DropOverlay::DropOverlay(QWidget* parent)
    : QWidget(parent)
    , m_title(whiteLabel(DashboardTexts::dropTitle.toString(), kTitlePointSize, this))
    , m_subtitle(whiteLabel(QString(DashboardTexts::dropSubtitle), kSubtitlePointSize, this)) {
    // The Today panel beneath takes the drag and the drop.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAcceptDrops(false);
    setFocusPolicy(Qt::NoFocus);
    hide();
    m_prepare.setSingleShot(true);
    m_prepare.setInterval(kStandbyDelay);
    connect(&m_prepare, &QTimer::timeout, this, [this] {
        if (isVisible())
            return;
        if (isTransitionRunning())
            m_prepare.start(); // its frames must not wait for this
        else
            WorkAhead::of(*this).add(this, [this] {
                if (!isVisible())
                    paintAhead(*this);
            });
    });
    if (parent != nullptr) {
        parent->installEventFilter(this);
        followParent();
    }
}

DropOverlay::~DropOverlay() = default;

QColor DropOverlay::backgroundColor(ColorScheme scheme) {
    const qreal opacity = scheme == ColorScheme::light ? kLightBackgroundOpacity : kBackgroundOpacity;
    return QColor::fromRgbF(0.38f, 0.5f, 0.82f, static_cast<float>(opacity));
}

bool DropOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        followParent();
    return QWidget::eventFilter(watched, event);
}

void DropOverlay::followParent() {
    setGeometry(parentWidget()->rect());
    if (!isVisible() && !size().isEmpty())
        m_prepare.start();
}

void DropOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The two texts in a centred column at most 500 wide, each wrapped to it.
    const int width = std::min(kTextMaxWidth, this->width());
    const int titleHeight = m_title->heightForWidth(width);
    const int subtitleHeight = m_subtitle->heightForWidth(width);
    const int top = (height() - titleHeight - kTextSpacing - subtitleHeight) / 2;
    const int left = (this->width() - width) / 2;
    m_title->setGeometry(left, top, width, titleHeight);
    m_subtitle->setGeometry(left, top + titleHeight + kTextSpacing, width, subtitleHeight);
}

const QImage& DropOverlay::art() {
    if (m_art.isNull()) {
        const QSize size(qRound(kArtWidth * kArtScale), qRound(kArtHeight * kArtScale));
        // The asset keeps its proportions; stretch it to the frame as the design asks.
        // Drawn for this once: the blurred art is what is kept.
        const QPixmap picture = KavroAsset::Assets::drop.drawn(size);
        if (!picture.isNull())
            m_art = blurred(picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                            kArtBlurRadius * kArtScale * 2);
    }
    return m_art;
}

void DropOverlay::paintEvent(QPaintEvent*) {
    // The turned, scaled art is drawn once per size: the overlay fades in and
    // out, and each frame of that repaints it.
    const qreal ratio = devicePixelRatioF();
    const QColor ground = backgroundColor(colorScheme(*this));
    if (m_frame.size() != size() * ratio || m_frameGround != ground) {
        m_frame = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        m_frame.setDevicePixelRatio(ratio);
        m_frame.fill(Qt::transparent);
        m_frameGround = ground;
        QPainter frame(&m_frame);
        frame.fillRect(rect(), ground);
        const QImage& image = art();
        if (!image.isNull()) {
            frame.setRenderHint(QPainter::SmoothPixmapTransform);
            frame.setOpacity(kArtOpacity);
            frame.translate(QRectF(rect()).center());
            frame.rotate(kArtRotation);
            frame.drawImage(QRectF(-kArtWidth / 2, -kArtHeight / 2, kArtWidth, kArtHeight), image);
        }
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_frame);
}

} // namespace kavro
