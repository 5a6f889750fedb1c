#include "ui/design/overlay_scroll_bar.h"

#include "ui/design/motion.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace kavro {

OverlayScrollBar::OverlayScrollBar(QScrollBar& position, QWidget* parent)
    : QWidget(parent)
    , m_position(&position) {
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    m_linger.setSingleShot(true);
    m_linger.setInterval(kLingerMs);
    connect(&m_linger, &QTimer::timeout, this, [this] {
        if (!m_hovered && !m_dragging && !(m_shownWhileScrollable && hasRange()))
            m_shown.animateTo(0.0, Animation::defaultAnimation());
    });
    connect(&m_shown, &AnimatedValue::valueChanged, this, [this] {
        updateMouseTransparency();
        update();
    });
    connect(&position, &QScrollBar::valueChanged, this, &OverlayScrollBar::flash);
    connect(&position, &QScrollBar::rangeChanged, this, [this] {
        keepShownWhileScrollable();
        update();
    });
    updateMouseTransparency();
}

OverlayScrollBar::~OverlayScrollBar() = default;

Qt::Orientation OverlayScrollBar::orientation() const {
    return m_position ? m_position->orientation() : Qt::Vertical;
}

bool OverlayScrollBar::hasRange() const {
    return m_position && m_position->maximum() > m_position->minimum();
}

qreal OverlayScrollBar::length() const {
    return orientation() == Qt::Vertical ? height() : width();
}

qreal OverlayScrollBar::along(QPointF point) const {
    return orientation() == Qt::Vertical ? point.y() : point.x();
}

QRectF OverlayScrollBar::thumbRect() const {
    if (!hasRange())
        return {};
    const qreal range = m_position->maximum() - m_position->minimum();
    const qreal page = std::max(m_position->pageStep(), 1);
    const qreal track = length() - 4.0; // 2 points clear of each end
    const qreal thumb =
        std::clamp(track * page / (range + page), std::min(kMinimumThumbLength, track), track);
    const qreal start = 2.0 + (track - thumb) * (m_position->value() - m_position->minimum()) / range;
    const qreal thickness = m_hovered || m_dragging ? kHoveredThumbThickness : kThumbThickness;
    const qreal across = kThickness - 2.0 - thickness; // 2 points clear of the edge
    return orientation() == Qt::Vertical ? QRectF(across, start, thickness, thumb)
                                         : QRectF(start, across, thumb, thickness);
}

void OverlayScrollBar::flash() {
    if (!hasRange())
        return;
    m_shown.animateTo(1.0, Animation::quickEaseOut());
    lingerThenHide();
}

void OverlayScrollBar::setShownWhileScrollable(bool shown) {
    m_shownWhileScrollable = shown;
    keepShownWhileScrollable();
    if (!shown)
        lingerThenHide();
}

void OverlayScrollBar::keepShownWhileScrollable() {
    if (!m_shownWhileScrollable)
        return;
    if (hasRange())
        m_shown.jumpTo(1.0);
    else
        m_shown.jumpTo(0.0);
}

void OverlayScrollBar::lingerThenHide() {
    m_linger.start();
}

void OverlayScrollBar::updateMouseTransparency() {
    // A hidden bar must not swallow clicks meant for the content under it.
    setAttribute(Qt::WA_TransparentForMouseEvents, m_shown.value() <= 0.0 && !m_dragging);
}

void OverlayScrollBar::paintEvent(QPaintEvent*) {
    const qreal shown = std::clamp(m_shown.value(), 0.0, 1.0);
    if (shown <= 0.0 || !hasRange())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The window text colour follows light and dark appearance.
    QColor thumb = palette().color(QPalette::WindowText);
    thumb.setAlphaF(static_cast<float>((m_hovered || m_dragging ? 0.55 : 0.4) * shown));
    const QRectF rect = thumbRect();
    const qreal radius = std::min(rect.width(), rect.height()) / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(thumb);
    painter.drawRoundedRect(rect, radius, radius);
}

void OverlayScrollBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !hasRange()) {
        event->ignore();
        return;
    }
    const QRectF thumb = thumbRect();
    const qreal at = along(event->position());
    const qreal thumbStart = orientation() == Qt::Vertical ? thumb.top() : thumb.left();
    const qreal thumbEnd = orientation() == Qt::Vertical ? thumb.bottom() : thumb.right();
    if (at >= thumbStart && at <= thumbEnd) {
        m_dragging = true;
        m_grab = at - thumbStart;
    } else {
        // A click on the track pages towards it, as the platform's bars do.
        m_position->triggerAction(at < thumbStart ? QAbstractSlider::SliderPageStepSub
                                                  : QAbstractSlider::SliderPageStepAdd);
    }
    m_shown.animateTo(1.0, Animation::quickEaseOut());
    updateMouseTransparency();
    update();
}

void OverlayScrollBar::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || !hasRange())
        return;
    const QRectF thumb = thumbRect();
    const qreal thumbLength = orientation() == Qt::Vertical ? thumb.height() : thumb.width();
    const qreal travel = length() - 4.0 - thumbLength;
    if (travel <= 0.0)
        return;
    const qreal share = std::clamp((along(event->position()) - m_grab - 2.0) / travel, 0.0, 1.0);
    const qreal range = m_position->maximum() - m_position->minimum();
    m_position->setValue(m_position->minimum() + static_cast<int>(std::lround(share * range)));
}

void OverlayScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    updateMouseTransparency();
    lingerThenHide();
    update();
}

void OverlayScrollBar::enterEvent(QEnterEvent*) {
    m_hovered = true;
    m_linger.stop();
    update();
}

void OverlayScrollBar::leaveEvent(QEvent*) {
    m_hovered = false;
    lingerThenHide();
    update();
}

namespace {

// Keeps an area's overlay indicators on the edges of its viewport.
class OverlayPlacer final : public QObject {
public:
    OverlayPlacer(QAbstractScrollArea& area, OverlayScrollBar* vertical, OverlayScrollBar* horizontal)
        : QObject(&area)
        , m_area(area)
        , m_vertical(vertical)
        , m_horizontal(horizontal) {
        setObjectName(QStringLiteral("kavroOverlayPlacer"));
        area.installEventFilter(this);
        area.viewport()->installEventFilter(this);
        place();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move ||
            event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
            place();
        return QObject::eventFilter(watched, event);
    }

private:
    void place() {
        const QRect area = m_area.viewport()->geometry();
        if (m_vertical != nullptr) {
            m_vertical->setGeometry(area.right() + 1 - OverlayScrollBar::kThickness, area.top(),
                                    OverlayScrollBar::kThickness, area.height());
            m_vertical->raise();
        }
        if (m_horizontal != nullptr) {
            m_horizontal->setGeometry(area.left(), area.bottom() + 1 - OverlayScrollBar::kThickness,
                                      area.width(), OverlayScrollBar::kThickness);
            m_horizontal->raise();
        }
    }

    QAbstractScrollArea& m_area;
    QPointer<OverlayScrollBar> m_vertical;
    QPointer<OverlayScrollBar> m_horizontal;
};

} // namespace

void useOverlayScrollBars(QAbstractScrollArea& area, Qt::Orientations orientations) {
    if (area.findChild<QObject*>(QStringLiteral("kavroOverlayPlacer"), Qt::FindDirectChildrenOnly) != nullptr)
        return;
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* vertical = orientations.testFlag(Qt::Vertical)
                         ? new OverlayScrollBar(*area.verticalScrollBar(), &area)
                         : nullptr;
    auto* horizontal = orientations.testFlag(Qt::Horizontal)
                           ? new OverlayScrollBar(*area.horizontalScrollBar(), &area)
                           : nullptr;
    new OverlayPlacer(area, vertical, horizontal);
}

} // namespace kavro
