#include "ui/design/cross_fade.h"

#include "ui/design/animated_value.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kavro {

namespace {

// Where the fade of `area` lies: beside the area, right above it, so that
// its own repaints are none of the area's; inside the area when the area is
// a window.
QWidget* hostOf(QWidget& area) {
    return area.isWindow() || area.parentWidget() == nullptr ? &area : area.parentWidget();
}

// A window always paints its background; a widget inside one only when it
// fills its background itself (render() would otherwise fill it too).
QWidget::RenderFlags backgroundFlags(const QWidget& widget) {
    return widget.isWindow() ? QWidget::RenderFlags(QWidget::DrawWindowBackground) : QWidget::RenderFlags();
}

// What `area`'s ancestors paint themselves (backgrounds) within `region`,
// outermost first, each without its children: the area's siblings stay out.
void paintBehind(QPainter& painter, QWidget& area, const QRect& region) {
    QList<QWidget*> ancestors;
    for (QWidget* widget = area.isWindow() ? nullptr : area.parentWidget(); widget != nullptr;
         widget = widget->isWindow() ? nullptr : widget->parentWidget())
        ancestors.prepend(widget);
    for (QWidget* ancestor : ancestors) {
        const QPoint origin = area.mapTo(ancestor, region.topLeft());
        ancestor->render(&painter, QPoint(), QRegion(QRect(origin, region.size())),
                         backgroundFlags(*ancestor));
    }
}

QPixmap blankPicture(const QWidget& area, const QSize& size) {
    const qreal ratio = area.devicePixelRatioF();
    QPixmap picture(QSize(static_cast<int>(std::ceil(size.width() * ratio)),
                          static_cast<int>(std::ceil(size.height() * ratio))));
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    return picture;
}

} // namespace

// Draws the area it is installed on from a picture of it, which it keeps:
// the new look of a fade, taken whenever the area is painted. Qt's pixmap
// cache holds that picture too until anything inside the area asks to be
// repainted; the probe is then left with the only copy and knows the
// picture is stale.
class CrossFadeLayer::RepaintProbe final : public QGraphicsEffect {
public:
    RepaintProbe() = default;

    // The area's own look and its children's (no background behind it), and where it lies in the area.
    [[nodiscard]] const QPixmap& picture() const { return m_picture; }
    [[nodiscard]] QPoint offset() const { return m_offset; }
    // How many times the area was painted since the probe was installed.
    [[nodiscard]] int paints() const { return m_paints; }
    // Whether the area asked to be repainted since it was last painted.
    [[nodiscard]] bool isStale() const { return m_picture.isNull() || m_picture.isDetached(); }

protected:
    void draw(QPainter* painter) override {
        m_picture = sourcePixmap(Qt::LogicalCoordinates, &m_offset, QGraphicsEffect::NoPad);
        ++m_paints;
        painter->drawPixmap(m_offset, m_picture);
    }

private:
    QPixmap m_picture;
    QPoint m_offset;
    int m_paints = 0;
};

CrossFadeLayer::CrossFadeLayer(QWidget& area, const QRect& region, QPixmap picture,
                               const Animation& animation)
    : QWidget(hostOf(area))
    , m_area(&area)
    , m_region(region)
    , m_picture(std::move(picture))
    , m_opacity(new AnimatedValue(1.0, this)) {
    setObjectName(QStringLiteral("CrossFadeLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    QWidget* host = parentWidget();
    setGeometry(host == &area ? region : region.translated(area.pos()));
    area.installEventFilter(this);
    connect(&area, &QObject::destroyed, this, &CrossFadeLayer::finish);
    connect(m_opacity, &AnimatedValue::valueChanged, this, &CrossFadeLayer::onFrame);
    connect(m_opacity, &AnimatedValue::finished, this, &CrossFadeLayer::finish);
    m_opacity->animateTo(0.0, animation);
    if (canBlendPictures()) {
        // The area's next paint, the change laid out, pictures the new look.
        QPixmap behind = blankPicture(area, region.size());
        QPainter painter(&behind);
        paintBehind(painter, area, region);
        painter.end();
        m_behind = std::move(behind);
        m_probe = new RepaintProbe;
        area.setGraphicsEffect(m_probe); // owned by the area
    }
    // Right above the area: under whatever lies over it.
    raise();
    if (host != &area) {
        const QObjectList& siblings = host->children();
        bool above = false;
        for (QObject* sibling : siblings) {
            auto* widget = qobject_cast<QWidget*>(sibling);
            if (widget == &area) {
                above = true;
            } else if (above && widget != nullptr && widget != this && !widget->isWindow()) {
                stackUnder(widget);
                break;
            }
        }
    }
    show();
}

CrossFadeLayer::~CrossFadeLayer() {
    if (m_area && m_probe && m_area->graphicsEffect() == m_probe)
        m_area->setGraphicsEffect(nullptr);
}

qreal CrossFadeLayer::opacity() const {
    return m_finished ? 0.0 : m_opacity->value();
}

void CrossFadeLayer::finish() {
    if (m_finished)
        return;
    m_finished = true;
    if (m_area) {
        m_area->removeEventFilter(this);
        if (m_probe && m_area->graphicsEffect() == m_probe)
            m_area->setGraphicsEffect(nullptr);
    }
    m_current = QPixmap();
    // It may be inside its own animation's signal: it goes once that has returned.
    m_opacity->jumpTo(0.0);
    hide();
    deleteLater();
}

QList<CrossFadeLayer*> CrossFadeLayer::over(const QWidget& area) {
    QList<CrossFadeLayer*> running;
    const auto collect = [&](const QWidget* host) {
        for (CrossFadeLayer* layer : host->findChildren<CrossFadeLayer*>(Qt::FindDirectChildrenOnly))
            if (!layer->m_finished && layer->m_area == &area)
                running.append(layer);
    };
    collect(&area);
    if (area.parentWidget() != nullptr && !area.isWindow())
        collect(area.parentWidget());
    return running;
}

void CrossFadeLayer::finishAll(const QWidget& area) {
    for (CrossFadeLayer* layer : over(area))
        layer->finish();
}

bool CrossFadeLayer::canBlendPictures() const {
    // Over the whole of an area that has no effect of its own, in an opaque
    // window: what lies under the new look's picture is then all in it.
    return m_area && parentWidget() != m_area.data() && m_region == m_area->rect() &&
           !m_area->window()->testAttribute(Qt::WA_TranslucentBackground) &&
           m_area->graphicsEffect() == nullptr;
}

void CrossFadeLayer::onFrame() {
    if (!m_finished && m_probe) {
        if (m_probe->isStale() || m_probe->paints() == 0) {
            // Something under it changed: this frame shows the live widgets,
            // and their paint pictures the new look again.
            if (!m_current.isNull()) {
                m_current = QPixmap();
                setAttribute(Qt::WA_OpaquePaintEvent, false);
            }
        } else if (m_current.isNull() || m_currentFrom != m_probe->paints()) {
            QPixmap current = m_behind;
            QPainter painter(&current);
            painter.drawPixmap(m_probe->offset() - m_region.topLeft(), m_probe->picture());
            painter.end();
            m_current = std::move(current);
            m_currentFrom = m_probe->paints();
            // Nothing under it needs painting while it shows both looks.
            setAttribute(Qt::WA_OpaquePaintEvent, true);
        }
    }
    update();
}

bool CrossFadeLayer::eventFilter(QObject* watched, QEvent* event) {
    // A hidden, moved or resized area would keep a stale picture: the new look shows at once.
    if (watched == m_area.data() &&
        (event->type() == QEvent::Hide || event->type() == QEvent::Resize || event->type() == QEvent::Move))
        finish();
    return QWidget::eventFilter(watched, event);
}

void CrossFadeLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_current.isNull())
        painter.drawPixmap(0, 0, m_current);
    const qreal opacity = this->opacity();
    if (opacity <= 0.0)
        return;
    painter.setOpacity(opacity);
    painter.drawPixmap(0, 0, m_picture);
}

StillPicture::StillPicture(QWidget& widget, QWidget* parent)
    : QWidget(parent)
    , m_picture(widget.grab()) {
    setObjectName(QStringLiteral("StillPicture"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(widget.size());
}

StillPicture::~StillPicture() = default;

void StillPicture::setOpacity(qreal opacity) {
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void StillPicture::paintEvent(QPaintEvent*) {
    if (m_opacity <= 0.0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.drawPixmap(0, 0, m_picture);
}

QPixmap pictureOf(QWidget& area, const QRect& region) {
    QPixmap picture = blankPicture(area, region.size());
    QPainter painter(&picture);
    paintBehind(painter, area, region);
    // The whole area, cut to the region: a child with a graphics effect (a
    // shadow) rendered only in part would be drawn apart from how it shows.
    area.render(&painter, -region.topLeft(), QRegion(area.rect()),
                backgroundFlags(area) | QWidget::DrawChildren);
    // Fades over the area that lie beside it are part of how it looks.
    for (CrossFadeLayer* layer : CrossFadeLayer::over(area)) {
        if (layer->parentWidget() == &area)
            continue; // rendered with the area's children
        const QRect part = layer->region() & region;
        if (!part.isEmpty())
            layer->render(&painter, part.topLeft() - region.topLeft(),
                          QRegion(part.translated(-layer->region().topLeft())), {});
    }
    return picture;
}

QPixmap pictureBehind(QWidget& widget) {
    QPixmap picture = blankPicture(widget, widget.size());
    QPainter painter(&picture);
    paintBehind(painter, widget, widget.rect());
    QWidget* parent = widget.isWindow() ? nullptr : widget.parentWidget();
    if (parent != nullptr) {
        for (QObject* child : parent->children()) {
            if (child == &widget)
                break;
            auto* sibling = qobject_cast<QWidget*>(child);
            if (sibling == nullptr || sibling->isWindow() || !sibling->isVisible())
                continue;
            const QRect part = sibling->geometry() & widget.geometry();
            if (!part.isEmpty())
                sibling->render(&painter, part.topLeft() - widget.pos(),
                                QRegion(part.translated(-sibling->pos())), QWidget::DrawChildren);
        }
    }
    return picture;
}

void crossFade(QWidget& area, const std::optional<Animation>& animation, const std::function<void()>& change,
               QRect region) {
    if (!animation || !area.isVisible()) {
        change();
        return;
    }
    if (region.isEmpty())
        region = area.rect();
    region &= area.rect();
    if (region.isEmpty()) {
        change();
        return;
    }
    // The picture holds any fade still running in the region: those end now.
    QPixmap picture = pictureOf(area, region);
    for (CrossFadeLayer* layer : CrossFadeLayer::over(area))
        if (region.contains(layer->region()))
            layer->finish();
    change();
    new CrossFadeLayer(area, region, std::move(picture), *animation);
}

void fadeVisibility(QWidget& widget, bool visible, const std::optional<Animation>& animation,
                    const QMargins& reach) {
    QWidget* parent = widget.parentWidget();
    if (parent == nullptr || widget.isVisibleTo(parent) == visible) {
        widget.setVisible(visible);
        return;
    }
    crossFade(
        *parent, animation, [&widget, visible] { widget.setVisible(visible); },
        widget.geometry().marginsAdded(reach));
}

} // namespace kavro
