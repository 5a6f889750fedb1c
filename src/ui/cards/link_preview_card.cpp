#include "ui/cards/link_preview_card.h"

#include "ui/design/layer_effect.h"
#include "ui/design/shapes.h"
#include "ui/design/theme_scope.h"
#include "ui/shell/effect_view.h"
#include "ui/shell/open_graph_view.h"

#include <QMouseEvent>
#include <QPainter>

namespace kavro {

namespace {

constexpr qreal kPadding = 16;
constexpr double kGroundOpacity = 0.7;
constexpr double kMaterialOpacity = 0.8;
constexpr double kHairlineOpacity = 0.2;

} // namespace

LinkPreviewCard::LinkPreviewCard(QUrl url, Look look, QWidget* parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_look(look) {
    setCursor(Qt::OpenHandCursor);
    m_content = new OpenGraphView(m_url, QString(), QPixmap(), imageSize(), this);
    // Drawn in the theme's darkest colour: both looks lie on a pale ground in
    // either palette, where a dark palette's light text would vanish.
    QPalette palette = m_content->palette();
    palette.setColor(QPalette::WindowText, themeFile(*this).dried().resolve(palette));
    // The ground the texts lie on: the card's pale ground, whatever the window's.
    palette.setColor(QPalette::Window,
                     m_look == Look::card ? QColor(Qt::white) : themeFile(*this).ice().resolve(palette));
    m_content->setPalette(palette);
    LayerEffect& layer = layerEffect(*this);
    layer.setClipRadius(cornerRadius());
    if (m_look == Look::card)
        layer.setOutline(
            LayerOutline{Color::black().opacity(kHairlineOpacity), 1.0, 0.5, cornerRadius(), true, false});
    if (m_look == Look::metadataBar)
        setFixedWidth(kMetadataBarWidth);
}

LinkPreviewCard::~LinkPreviewCard() = default;

qreal LinkPreviewCard::cornerRadius() const {
    return m_look == Look::card ? 20 : 16;
}

int LinkPreviewCard::imageSize() const {
    return m_look == Look::card ? 50 : 70;
}

int LinkPreviewCard::heightForWidth(int width) const {
    const int inner = std::max(1, width - static_cast<int>(2 * kPadding));
    const int content =
        m_content->hasHeightForWidth() ? m_content->heightForWidth(inner) : m_content->sizeHint().height();
    return std::max(content, imageSize()) + static_cast<int>(2 * kPadding);
}

QSize LinkPreviewCard::sizeHint() const {
    const int width = m_look == Look::metadataBar ? kMetadataBarWidth : 400;
    return {width, heightForWidth(width)};
}

void LinkPreviewCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect inner = contentRect();
    m_content->setGeometry(inner);
}

QRect LinkPreviewCard::contentRect() const {
    const int padding = static_cast<int>(kPadding);
    return rect().adjusted(padding, padding, -padding, -padding);
}

void LinkPreviewCard::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void LinkPreviewCard::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const QPoint at = event->position().toPoint();
    // The page's preview opens the page itself; this is the margin around it.
    if (event->button() == Qt::LeftButton && rect().contains(at) && !contentRect().contains(at))
        m_opener.open(m_url);
}

void LinkPreviewCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ground = m_look == Look::card
                              ? QColor::fromRgbF(1, 1, 1, kGroundOpacity)
                              : themeFile(*this).ice().opacity(kGroundOpacity).resolve(palette());
    const QPainterPath shape = continuousRoundedRect(rect(), cornerRadius());
    painter.fillPath(shape, ground);
    painter.setOpacity(kMaterialOpacity);
    paintEffect(painter, shape, VisualEffectMaterial::contentBackground);
}

} // namespace kavro
