#include "ui/design/repeating_timer.h"

#include <QEvent>
#include <QWidget>

namespace kavro {

RepeatingTimer::RepeatingTimer(std::chrono::milliseconds period, QWidget& view)
    : QObject(&view) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(period);
    connect(&m_timer, &QTimer::timeout, this, &RepeatingTimer::fired);
    view.installEventFilter(this);
    if (view.isVisible())
        m_timer.start();
}

bool RepeatingTimer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show)
        m_timer.start();
    else if (event->type() == QEvent::Hide)
        m_timer.stop();
    return QObject::eventFilter(watched, event);
}

} // namespace kavro
