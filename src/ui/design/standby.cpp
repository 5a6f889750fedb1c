#include "ui/design/standby.h"

#include <QImage>

#include <cmath>

namespace kavro {

StandbyWidget::StandbyWidget(Build build, QObject* parent)
    : QObject(parent)
    , m_build(std::move(build)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &StandbyWidget::prepareNow);
}

StandbyWidget::~StandbyWidget() {
    delete m_ready.data();
}

QWidget* StandbyWidget::take() {
    m_timer.stop();
    QWidget* widget = m_ready.data();
    m_ready = nullptr;
    return widget != nullptr ? widget : m_build();
}

void StandbyWidget::prepareAfter(std::chrono::milliseconds delay) {
    if (m_ready)
        return;
    m_timer.start(delay);
}

void StandbyWidget::prepareNow() {
    m_timer.stop();
    if (m_ready)
        return;
    QWidget* widget = m_build();
    if (widget == nullptr)
        return;
    widget->hide();
    paintAhead(*widget);
    m_ready = widget;
}

void paintAhead(QWidget& widget) {
    if (widget.width() <= 0 || widget.height() <= 0)
        return;
    const qreal ratio = widget.devicePixelRatioF();
    QImage scratch(static_cast<int>(std::ceil(widget.width() * ratio)),
                   static_cast<int>(std::ceil(widget.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(ratio);
    scratch.fill(Qt::transparent);
    widget.render(&scratch);
}

} // namespace kavro
