#include "ui/design/scroll_edge_fade.h"

#include "ui/design/overlay_scroll_bar.h"
#include "ui/design/scrim_model.h"
#include "ui/design/scrim_painting.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace kavro {

ScrollEdgeFade::ScrollEdgeFade(QAbstractScrollArea& area)
    : QWidget(&area)
    , m_area(area)
    , m_viewport(area.viewport()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Over the viewport, not in it: the viewport's children scroll with the content.
    setGeometry(m_viewport->geometry());
    m_viewport->installEventFilter(this);
    // The band changes with the position, and only the band.
    connect(area.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        update(QRect(0, 0, width(), static_cast<int>(std::ceil(std::min(kScrimHeight, height() / 2.0)))));
    });
    // Over the content, under the scroll indicator, which stays whole.
    raise();
    for (OverlayScrollBar* indicator : area.findChildren<OverlayScrollBar*>(Qt::FindDirectChildrenOnly))
        indicator->raise();
}

ScrollEdgeFade::~ScrollEdgeFade() = default;

qreal ScrollEdgeFade::strength() const {
    const QScrollBar* bar = m_area.verticalScrollBar();
    return std::clamp((bar->value() - bar->minimum()) / kScrimSafeArea, 0.0, 1.0);
}

bool ScrollEdgeFade::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_viewport && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        setGeometry(m_viewport->geometry());
    return QWidget::eventFilter(watched, event);
}

void ScrollEdgeFade::paintEvent(QPaintEvent* event) {
    if (isDrawingScrimBackdrop())
        return;
    const qreal top = strength();
    const qreal band = std::min(kScrimHeight, height() / 2.0);
    if (top <= 0.0 || band <= 0.0)
        return;
    QWidget* behind = m_area.parentWidget();
    if (behind == nullptr)
        return;
    QPainter painter(this);
    painter.setClipRegion(event->region());
    fadeScrimBand(painter, *this, *behind, QRectF(0.0, 0.0, width(), band), top, true);
}

} // namespace kavro
