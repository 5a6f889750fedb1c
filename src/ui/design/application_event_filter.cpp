#include "ui/design/application_event_filter.h"

#include <QCoreApplication>

namespace kavro {

void ApplicationEventFilter::setOn(bool on) {
    // Without an application there is nothing to filter (nor to be taken off).
    if (on == m_on || QCoreApplication::instance() == nullptr)
        return;
    m_on = on;
    if (on)
        QCoreApplication::instance()->installEventFilter(&m_filter);
    else
        QCoreApplication::instance()->removeEventFilter(&m_filter);
}

} // namespace kavro
